// CopyCut: at most capacity - 1 bytes, always terminated, the source read
// no further than what is kept, the bytes after the terminator untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/os/text_cut.h"

namespace text_cut_test {

TEST(TextCutTest, CopiesWhatFitsAndTerminates) {
  struct Case {
    const char* name;
    const char* from;
    size_t capacity;
    const char* kept;
  };
  const Case cases[] = {
      {"shorter than the buffer", "abc", 8, "abc"},
      {"exactly capacity - 1", "abcdefg", 8, "abcdefg"},
      {"cut to capacity - 1", "abcdefghij", 8, "abcdefg"},
      {"a 15-byte kernel thread name", "ViEChannelDecodeThread", 16, "ViEChannelDecod"},
      {"empty source", "", 8, ""},
      {"null source", nullptr, 8, ""},
      {"only the terminator fits", "abc", 1, ""},
  };
  for (const Case& c : cases) {
    char to[32];
    std::memset(to, 'x', sizeof(to));
    const size_t copied = platform::os::CopyCut(to, c.capacity, c.from);
    EXPECT_STREQ(to, c.kept) << c.name;
    EXPECT_EQ(copied, std::strlen(c.kept)) << c.name;
    // Nothing is written past the terminator, let alone past the capacity.
    for (size_t i = copied + 1; i < sizeof(to); ++i) {
      ASSERT_EQ(to[i], 'x') << c.name << ": byte " << i << " written";
    }
  }
}

TEST(TextCutTest, ReadsAnUnterminatedFieldOnlyAsFarAsItKeeps) {
  // A fixed-size name field that fills its array without a terminator: the
  // copy stops at what the buffer keeps (AddressSanitizer fails a read of
  // the heap block's next byte).
  char* field = new char[6];
  std::memcpy(field, "camera", 6);
  char name[7];
  EXPECT_EQ(platform::os::CopyCut(name, field), 6u);
  EXPECT_STREQ(name, "camera");
  char shorter[4];
  EXPECT_EQ(platform::os::CopyCut(shorter, field), 3u);
  EXPECT_STREQ(shorter, "cam");
  delete[] field;
}

}  // namespace text_cut_test

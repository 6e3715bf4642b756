// The text stream, its masking appenders, the log glue and the tokenizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_text_stream.h"
#include "dataconf/mcs/split_util.h"
#include "dataconf/mcs/testing/mc_log_capture.h"
#include "support/testing/wait_until.h"

namespace mc_text_stream_test {

// Checks the text stream by appending values and comparing the text, length and capacity, then the
// log calls through a capture, the tokenizer and the error store. The stream runs in three modes
// that differ in who owns the storage: a fixed caller buffer that cuts text, an owned buffer that
// grows, and a caller buffer that gives way to the heap when full. The masking appenders go
// through the Streamed helpers, which return a copy of the text because the stream ends with the
// call.
std::string Streamed(const mc_mask_text& v) { MC_Text_Stream s; s << v; return s.text(); }
std::string Streamed(const mc_mask_addr& v) { MC_Text_Stream s; s << v; return s.text(); }
std::string Streamed(const mc_mask_utf8& v) { MC_Text_Stream s; s << v; return s.text(); }

struct TextCase {
  const char* name;
  // Holds its own copy, since the streams built inside the table rows are gone by the time the
  // rows are compared.
  std::string got;
  std::string want;
};

TEST(McTextStreamTest, AppendersAndMaskingAsOneTable) {
  const unsigned char bytes[] = {0x0A, 0xFF};
  MC_Text_Stream null_text;
  null_text << static_cast<const char*>(nullptr);
  MC_Text_Stream numbers;
  // The cast keeps the low 16 bits, so 0x12345 becomes 0x2345, which prints as 9029. Floating
  // values print with six decimals.
  numbers << -5 << " " << 7u << " " << -9L << " " << 10UL << " " << 11ULL << " "
          << static_cast<unsigned short>(0x12345) << " " << 1.5 << " " << 2.5f;
  // Masks keep the ends and put one star for each hidden byte, not each character: the six-byte
  // name of two characters keeps its first three bytes and gets three stars. With 3 and 3 kept,
  // eight letters hide two and six letters hide none. Addresses work by group instead, with a
  // fixed number of stars whatever the group's length.
  const TextCase cases[] = {
      {"null text", null_text.text(), "NULL"},
      {"numbers", numbers.text(), "-5 7 -9 10 11 9029 1.500000 2.500000"},
      {"hex bytes", [&] { MC_Text_Stream s; s << mc_hex_bytes{bytes, 2}; return std::string(s.text()); }(), "0AFF"},
      {"mask 3/3 long", Streamed(mc_mask_text{"abcdefgh", 3, 3}), "abc**fgh"},
      {"mask 3/3 short", Streamed(mc_mask_text{"abcdef", 3, 3}), "abcdef"},
      {"mask null", Streamed(mc_mask_text{nullptr, 3, 3}), "NULL"},
      {"ipv4", Streamed(mc_mask_addr{"192.168.1.100", 128}), "192.168.1.***"},
      {"ipv6", Streamed(mc_mask_addr{"2001:0db8:85a3:0000:0000:8a2e:0370:7334", 128}),
       "2001:0db8:****:****:****:****:****:****"},
      {"addr of 3", Streamed(mc_mask_addr{"abc", 128}), "abc"},
      {"name", Streamed(mc_mask_utf8{"Alice", 1}), "A****"},
      {"3-byte first char", Streamed(mc_mask_utf8{"\xE4\xB8\xAD\xE6\x96\x87", 1}), "\xE4\xB8\xAD***"},
      {"name of 1", Streamed(mc_mask_utf8{"A", 1}), "A"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(McTextStreamTest, CallerBufferKeepsWhatFitsAndNeverGrows) {
  char buffer[64];
  MC_Text_Stream stream(buffer, sizeof(buffer));
  const std::string hundred(100, 'x');
  stream << hundred.c_str();
  // One of the 64 bytes is kept for the terminator, so 63 of the 100 characters fit and the later
  // append adds nothing.
  EXPECT_EQ(stream.length(), 63u);
  EXPECT_EQ(buffer[63], '\0');
  stream << "more";
  EXPECT_EQ(stream.length(), 63u);
  EXPECT_EQ(stream.capacity(), 64u);
}

TEST(McTextStreamTest, OwnedBufferStartsExactAndGrowsByTheStep) {
  MC_Text_Stream stream;
  stream << "ab";
  // The first append takes exactly two characters and the terminator. The next one needs 4 bytes,
  // and the capacity goes up by 32 to 35, which leaves room for 31 more characters without another
  // allocation.
  EXPECT_EQ(stream.capacity(), 3u);
  stream << "c";
  EXPECT_EQ(stream.capacity(), 35u);
  EXPECT_STREQ(stream.text(), "abc");
  // A single growth above 10 MiB is refused: the text is cut to the room left.
  EXPECT_FALSE(stream.grow(MC_TEXT_STREAM_MAX_GROWTH + 1));
  // With false the text goes but the buffer stays for reuse; with true the buffer is given up too
  // and the capacity drops to 0.
  stream.clear(false);
  EXPECT_EQ(stream.length(), 0u);
  EXPECT_EQ(stream.capacity(), 35u);
  stream.clear(true);
  EXPECT_EQ(stream.capacity(), 0u);
}

TEST(McTextStreamTest, StackStartedLineMovesToTheHeapWhenLong) {
  char storage[8];
  // The third argument lets the stream grow, unlike the two-argument form above, which cuts. Seven
  // characters and the terminator fill the 8 bytes exactly, and the next append needs 10, so the
  // text moves. A pointer taken from text() before an append may therefore no longer point at the
  // current text.
  MC_Text_Stream stream(storage, sizeof(storage), 32);
  stream << "1234567";
  EXPECT_EQ(stream.text(), storage);
  stream << "89";
  EXPECT_NE(stream.text(), storage);
  EXPECT_STREQ(stream.text(), "123456789");
}

TEST(McTextStreamTest, MaskingNeverReadsPastTheTerminator) {
  // A lead byte promising 6 bytes with 2 left: the copy is bounded by the
  // terminator (AddressSanitizer guards the heap copy).
  const char* texts[] = {"\xFC\x61", "\xF8", "\xC3", "ab\xFC"};
  for (const char* text : texts) {
    const size_t len = strlen(text);
    // The copy has no spare byte after its terminator, so reading even one byte too far leaves the
    // allocation and is reported.
    char* exact = new char[len + 1];
    memcpy(exact, text, len + 1);
    MC_Text_Stream s;
    s << mc_mask_utf8{exact, 1} << mc_mask_utf8{exact, 3} << mc_mask_addr{exact, 128}
      << mc_mask_text{exact, 0, 1};
    EXPECT_GT(s.length(), 0u);
    delete[] exact;
  }
}

TEST(McTextStreamTest, AssertionRecordAndRawLogGoToAuxNormal) {
  mc_testing::LogCapture capture;
  // The record keeps only the file name from the path and is logged as a warning, while a raw line
  // keeps the level it is given. Both reach the capture because it was created first.
  mc_assert_record("m_magic == 5621", "/some/where/mc_object.cc", 42);
  mc_write_log(MC_LOG_ERROR, "plain");
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].module, "aux_normal");
  EXPECT_EQ(lines[0].level, MC_LOG_WARNING);
  EXPECT_EQ(lines[0].text, "[mc_object.cc: 42] failed m_magic == 5621");
  EXPECT_EQ(lines[1].level, MC_LOG_ERROR);
  EXPECT_EQ(lines[1].text, "plain");
}

TEST(McTextStreamTest, CaptureMayEndWhileAnotherThreadLogs) {
  std::atomic<bool> stop{false};
  std::thread logger([&] {
    while (!stop.load()) mc_write_log(MC_LOG_DEBUG, "busy");
  });
  for (int round = 0; round < 200; ++round) {
    auto* capture = new mc_testing::LogCapture();
    // The round means something only if the logger has already written into this capture, so the
    // deletion waits for a first line.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capture->Count("busy") > 0; }))
        << "the other thread's lines reach the capture";
    delete capture;  // the logger is still logging: nothing may reach it now
  }
  // The flag has to be set before the join, because the logger's loop has no other way to end.
  stop = true;
  logger.join();
}

TEST(McTextStreamTest, SplitKeepsNonEmptyPieces) {
  // Empty pieces between, before or after delimiters are dropped, so "..a..b." gives two items,
  // and a null delimiter splits at '#'.
  struct SplitCase {
    const char* text;
    const char* delimiter;
    std::vector<std::string> items;
  } cases[] = {
      {"10.1.2.3", ".", {"10", "1", "2", "3"}},
      {"..a..b.", ".", {"a", "b"}},
      {"", ".", {}},
      {"a#b", nullptr, {"a", "b"}},
      {"a::b::", "::", {"a", "b"}},
  };
  for (const SplitCase& c : cases) {
    Split_Util split;
    split.set_delimiter(c.delimiter);
    ASSERT_EQ(split.split(c.text), static_cast<int>(c.items.size())) << c.text;
    for (size_t i = 0; i < c.items.size(); ++i) EXPECT_EQ(split.get_item(static_cast<int>(i)), c.items[i]);
    // An index one past the last item gives an empty string and not null, so a caller must use the
    // count to tell the end.
    EXPECT_STREQ(split.get_item(static_cast<int>(c.items.size())), "");
  }
  Split_Util split;
  EXPECT_EQ(split.split(nullptr), 0);
}

TEST(McTextStreamTest, ErrorStoreReadsNullAfterReset) {
  ResetErrorMsg();
  // The loop also asks for the index equal to MC_ERROR_MSG_SLOTS, one past the last slot, which
  // reads as null just like an empty slot.
  for (uint32_t n = 0; n < MC_ERROR_MSG_SLOTS + 1; ++n) EXPECT_EQ(GetErrorMsgSlot(n), nullptr) << n;
  set_log_config(7);
  EXPECT_EQ(get_log_config(), 7u);
}

}  // namespace mc_text_stream_test

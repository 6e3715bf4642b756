// Base64 text against RFC 4648 section 10 and the refusals of the encoder.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/commonlib/base64.h"

namespace {

TEST(Base64, EncodesRfc4648Vectors) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Groups of three input bytes become four characters. One byte left over ends in "==", two in
  // "=", none in no padding: "foob" is a full group plus one byte, hence "Zm9vYg==".
  const Case cases[] = {{"f", "Zg=="},     {"fo", "Zm8="},         {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                        {"Man", "TWFu"},   {"Ma", "TWE="},         {"M", "TQ=="}};
  for (const Case& c : cases) {
    char* text = nullptr;
    const std::string in = c.in;
    const int32_t n = Base64Encode(reinterpret_cast<const uint8_t*>(in.data()),
                                   static_cast<int32_t>(in.size()), &text);
    ASSERT_NE(text, nullptr) << c.in;
    EXPECT_EQ(std::string(text), c.out) << c.in;
    // The count returned leaves out the terminating NUL.
    EXPECT_EQ(n, static_cast<int32_t>(std::string(c.out).size())) << c.in;
    Base64Free(&text);
    EXPECT_EQ(text, nullptr);
  }
}

TEST(Base64, EveryByteValueMapsThroughTheStandardAlphabet) {
  uint8_t all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  char* text = nullptr;
  // 256 bytes are 85 groups of three and one byte over, so 86 groups of four characters: 344.
  ASSERT_EQ(Base64Encode(all, 256, &text), 344);
  const std::string s = text;
  Base64Free(&text);
  EXPECT_EQ(s.substr(0, 8), "AAECAwQF");
  // Character 324 starts group 81, which is byte 243 (0xF3). This tail holds both '+' and '/', the
  // alphabet's last two characters.
  EXPECT_EQ(s.substr(324), "8/T19vf4+fr7/P3+/w==");
}

TEST(Base64, RefusesEmptyInput) {
  const uint8_t byte = 1;
  char* text = reinterpret_cast<char*>(0x1);  // must be reset to null
  EXPECT_EQ(Base64Encode(nullptr, 3, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Base64Encode(&byte, 0, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Base64Encode(&byte, -4, &text), 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Base64Encode(&byte, 1, nullptr), 0);
  // Freeing takes a null argument as well as a pointer that is already null.
  Base64Free(nullptr);
  Base64Free(&text);
}

}  // namespace

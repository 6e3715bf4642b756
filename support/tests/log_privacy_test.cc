/*
 * Pins down the log masking rules by comparing exact output text. A table pairs a rule number and
 * a value with the expected mask, and a loop sends each row through both the string form and the
 * caller-buffer form, so the two cannot drift apart. Separate tests cover null input, a buffer
 * that is too small, masks longer than the value and the caller's text staying unchanged. The
 * keyword filter is reached through a shared instance, so its test empties the dictionary before
 * and after use.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/commonlib/loghelper/log_privacy.h"

namespace {

struct MaskCase {
  const char* name;
  int32_t rule;
  const char* value;
  const char* expected;
};

// Lengths around each threshold matter here. Under rule 0, five characters keep only the first,
// six to thirteen keep the first and last, and fourteen keep two and three: 14 - 2 - 3 leaves nine
// stars. Values of one to three bytes become all stars whatever the rule.
const MaskCase kMaskCases[] = {
    {"empty value", 0, "", ""},
    {"one byte any rule", 8, "a", "*"},
    {"two bytes any rule", 3, "ab", "**"},
    {"three bytes any rule", 14, "abc", "***"},
    {"rule0 five chars keeps first", 0, "abcde", "a****"},
    {"rule0 six chars keeps first and last", 0, "abcdef", "a****f"},
    {"rule0 thirteen chars", 0, "abcdefghijklm", "a***********m"},
    {"rule0 fourteen chars keeps 2+3", 0, "abcdefghijklmn", "ab*********lmn"},
    {"rule0 multibyte six chars", 0, "\xE5\xBC\xA0\xE4\xB8\x89\xE6\x9D\x8E\xE5\x9B\x9B\xE7\x8E\x8B\xE4\xBA\x94",
     "\xE5\xBC\xA0****\xE4\xBA\x94"},
    {"rule0 invalid utf8 counts bytes as chars", 0, "\xFF\xFE\xFD\xFC\xFB\xFA", "\xFF****\xFA"},
    {"rule4 as rule0", 4, "abcdef", "a****f"},
    {"rule5 as rule0", 5, "abcdef", "a****f"},
    {"rule out of range as rule0", 99, "abcdef", "a****f"},
    {"negative rule as rule0", -1, "abcdef", "a****f"},
    {"rule1 32 hex id unchanged", 1, "0123456789abcdef0123456789abcdef",
     "0123456789abcdef0123456789abcdef"},
    {"rule1 email keeps first", 1, "john@example.com", "j***************"},
    {"rule2 keeps first char", 2, "secret", "s*****"},
    {"rule3 ip and host with port", 3, "192.168.1.20;host.example.com:8080",
     "192.168.1.*;host.example.com:****"},
    {"rule3 not ipv4 middle mask", 3, "256.1.1.1", "2*******1"},
    {"rule3 empty parts keep separators", 3, "10.0.0.1;;abcdef", "10.0.0.*;;a****f"},
    {"rule6 path drops leading slash", 6, "/var/mobile/logs/a.txt", "var/mobile/l***/a****"},
    {"rule6 url keeps scheme and host", 6, "https://host.com/path/file",
     "https://host.com/p***/f***"},
    {"rule7 domain fifteen bytes", 7, "abc.defghijklmn", "*bc.de******lmn"},
    {"rule7 no dot as rule0", 7, "abcdefgh", "a******h"},
    {"rule7 short value as rule0", 7, "ab.cdefg", "a******g"},
    {"rule8 keeps twelve bytes", 8, "1234567890123456", "123456789012****"},
    {"rule8 twelve bytes unchanged", 8, "123456789012", "123456789012"},
    {"rule11 eleven digits", 11, "13812345678", "138****5678"},
    {"rule11 other length", 11, "12345", "not regular phone number"},
    {"rule12 date", 12, "1990-05-12", "1990-**-**"},
    {"rule12 one dash unchanged", 12, "1990-05", "1990-05"},
    {"rule13 email", 13, "john.doe@example.com", "********@*******.com"},
    {"rule13 at first unchanged", 13, "@example.com", "@example.com"},
    {"rule14 signature value only", 14, "a=1&Signature=abcd&b=2", "a=1&Signature=****&b=2"},
    {"rule14 key directly before amp", 14, "a=1&Signature=&b=2", "a=1&Signature=&b=2"},
    {"rule14 token to end", 14, "x-kvt-security-token=xyz", "x-kvt-security-token=***"},
    {"rule14 both keys", 14, "Signature=ab&x-kvt-security-token=cd",
     "Signature=**&x-kvt-security-token=**"},
    {"rule15 middle by bytes", 15, "abcdefghijklmn", "ab*********lmn"},
};

TEST(LogPrivacyTest, RulesGiveTheirMasks) {
  for (const MaskCase& c : kMaskCases) {
    EXPECT_EQ(LogPrivacyMaskString(c.value, c.rule), c.expected) << c.name;
    // Must exceed the longest expected text plus its NUL, because the buffer form gives an empty
    // string when the result does not fit.
    char out[256];
    LogPrivacyMask(c.value, c.rule, out, sizeof(out));
    EXPECT_STREQ(out, c.expected) << c.name << " (buffer form)";
  }
}

TEST(LogPrivacyTest, NullValueIsEmpty) {
  EXPECT_EQ(LogPrivacyMaskString(nullptr, 0), "");
  // Starts non-empty, so the check fails if a null value leaves the buffer untouched.
  char out[8] = "x";
  LogPrivacyMask(nullptr, 0, out, sizeof(out));
  EXPECT_STREQ(out, "");
}

TEST(LogPrivacyTest, ShortOutputBufferIsLeftEmpty) {
  char out[6] = "xxxxx";
  LogPrivacyMask("abcdef", 0, out, sizeof(out));  // "a****f" needs 7 bytes
  EXPECT_STREQ(out, "");
  char fits[7];
  LogPrivacyMask("abcdef", 0, fits, sizeof(fits));
  EXPECT_STREQ(fits, "a****f");
}

// A mask may outgrow its input: "host:1" has 6 characters and "host:****" has 9, since the port
// becomes four stars whatever its length. "h:1" has only three bytes, so the short-value rule wins
// and the host stays hidden too.
TEST(LogPrivacyTest, StringFormKeepsMasksLongerThanTheValue) {
  EXPECT_EQ(LogPrivacyMaskString("h:1", 3), "***");
  EXPECT_EQ(LogPrivacyMaskString("host:1", 3), "host:****");
  EXPECT_EQ(LogPrivacyMaskString("1234", 11), "not regular phone number");
}

TEST(LogPrivacyTest, MaskingNeverChangesTheCallersText) {
  char value[] = "john.doe@example.com";
  const std::string before = value;
  // Runs past both ends of the table's ordinary rules and also takes in 9 and 10, which have no
  // row there.
  for (int32_t rule = -1; rule <= 16; ++rule) (void)LogPrivacyMaskString(value, rule);
  EXPECT_EQ(before, value);
}

TEST(LogPrivacyTest, KeywordReplacement) {
  LogPrivacyFilter& filter = LogPrivacyFilter::Instance();
  filter.ClearKeywords();
  EXPECT_EQ(filter.ReplaceKeywords("password=abc"), "password=abc") << "empty dictionary";
  EXPECT_EQ(filter.ReplaceKeywords(""), "");

  filter.AddKeyword("Secret", "[x]");
  // One key is the beginning of the other, and the cases differ. The longer match has to win;
  // otherwise "secretive" would come out as "[x]ive".
  filter.AddKeyword("secretive", "[long]");
  EXPECT_EQ(filter.ReplaceKeywords("a SECRET and a secretive b"), "a [x] and a [long] b");
  filter.ClearKeywords();
  EXPECT_EQ(filter.ReplaceKeywords("a secret"), "a secret");
}

}  // namespace

// Formatted input: sscanf_s and the scanning engine. Worked
// examples, the stored value for every integer target on in-range, cut,
// saturated and overflowing input, the character-array conversions with
// their sizes, and the result rules. Destinations carry guard bytes.
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/securec/securec.h"
#include "support/tests/securec_guard.h"

namespace securec_scan_test {
namespace {

using securec_test::Guarded;

// ---------------------------------------------------------------------------
// Worked examples.

TEST(SecurecScanExamples, Ipv4AddressWithTrailingText) {
  int a = 0, b = 0, c = 0, d = 0;
  Guarded<char> rest(16);
  // A %s takes two arguments, the pointer and then its size in elements as an unsigned int. The
  // result counts assigned fields, so the trailing "x" makes it 5.
  EXPECT_EQ(sscanf_s("192.168.1.20x", "%d.%d.%d.%d%s", &a, &b, &c, &d, rest.data(), 16u), 5);
  EXPECT_EQ(a, 192);
  EXPECT_EQ(b, 168);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 20);
  EXPECT_EQ(rest.Text(), "x");
  EXPECT_TRUE(rest.GuardsIntact());

  // The privacy filter's test: nothing after the four numbers.
  rest = Guarded<char>(16);
  // The input ends after the fourth number, so %s assigns nothing and exactly 4 means a bare
  // address. In the next call the third %d meets "x" and the count stops at 2.
  EXPECT_EQ(sscanf_s("10.0.0.1", "%d.%d.%d.%d%s", &a, &b, &c, &d, rest.data(), 16u), 4);
  EXPECT_EQ(sscanf_s("10.0.x.1", "%d.%d.%d.%d%s", &a, &b, &c, &d, rest.data(), 16u), 2);
}

TEST(SecurecScanExamples, SkippedPrefixThenThreeNumbers) {
  unsigned long long id = 0;
  unsigned x = 0, page = 0;
  // %*[^_] consumes "doc" without storing it, so it takes neither a pointer nor a size and is left
  // out of the count of 3.
  EXPECT_EQ(sscanf_s("doc_123_7/Page3", "%*[^_]_%llu_%u/Page%u", &id, &x, &page), 3);
  EXPECT_EQ(id, 123u);
  EXPECT_EQ(x, 7u);
  EXPECT_EQ(page, 3u);
}

TEST(SecurecScanExamples, EmptyTextGivesMinusOne) {
  int n = 5;
  EXPECT_EQ(sscanf_s("", "%d", &n), -1);
  EXPECT_EQ(n, 5) << "nothing assigned";
}

// An empty input clears the first element of the first s, c or [ destination.
TEST(SecurecScanExamples, EmptyTextClearsFirstCharArray) {
  int n = 5;
  Guarded<char> text(8, 'q');
  Guarded<char> second(8, 'q');
  // The %d is where the input runs out, yet the destination of the later %s is still cleared. Only
  // its first element changes, and the second %s is left alone.
  EXPECT_EQ(sscanf_s("", "%d%s%s", &n, text.data(), 8u, second.data(), 8u), -1);
  EXPECT_EQ(text.data()[0], '\0');
  EXPECT_EQ(text.data()[1], 'q');
  EXPECT_EQ(second.data()[0], 'q') << "only the first one";
  EXPECT_TRUE(text.GuardsIntact());

  Guarded<wchar_t> wide(4, 0x71);
  // A suppressed %*s has no arguments, so the first destination belongs to %ls, and a whole wide
  // element is cleared there.
  EXPECT_EQ(sscanf_s("", "%*s%ls", wide.data(), 4u), -1);
  EXPECT_EQ(wide.data()[0], L'\0') << "the suppressed one has no destination";
  EXPECT_TRUE(wide.GuardsIntact());

  Guarded<char> zero(4, 'q');
  EXPECT_EQ(sscanf_s("", "%c", zero.data(), 0u), -1);
  EXPECT_TRUE(zero.AllBytes('q')) << "a size of 0 is not written";
  EXPECT_TRUE(zero.GuardsIntact());
}

TEST(SecurecScanExamples, NullArguments) {
  int n = 0;
  EXPECT_EQ(sscanf_s(nullptr, "%d", &n), -1);
  EXPECT_EQ(sscanf_s("1", nullptr), -1);
  EXPECT_EQ(sscanf_s("1", "%d", static_cast<int*>(nullptr)), -1) << "null destination";
  // A null destination turns the whole result into -1, unlike a mismatch, which would have kept
  // the count of 1 from the first field.
  EXPECT_EQ(sscanf_s("1 2", "%d %d", &n, static_cast<int*>(nullptr)), -1)
      << "fails the call even after a field";
  EXPECT_EQ(sscanf_s("ab", "%s", static_cast<char*>(nullptr), 4u), -1);
}

// ---------------------------------------------------------------------------
// The overflow table: the value stored for each integer target.

enum class Target { kS64, kU64, kS32, kU32, kS16, kU16, kS8, kU8 };

struct IntCase {
  const char* name;
  const char* format;
  Target target;
  const char* input;
  // For example, -42 in a 32-bit target is written as 0xFFFFFFD6, without sign extension to 64
  // bits.
  uint64_t want;  // the stored bits, zero-extended from the target's width
};

void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

constexpr uint64_t kAll = ~0ULL;
constexpr uint64_t kS64Max = 0x7FFFFFFFFFFFFFFFULL;
constexpr uint64_t kS64Min = 0x8000000000000000ULL;

// All rows fit one rule: form a 64-bit value, then keep the low bits of the target. Signed input
// saturates at kS64Max or kS64Min, so a too large %d stores the low half of kS64Max, 0xFFFFFFFF,
// and a too small one stores 0. Unsigned input that overflows becomes all ones, and a minus sign
// negates modulo 2^64: -4294967297 is 0xFFFFFFFEFFFFFFFF, cut to 0xFFFFFFFF for %u.
const IntCase kIntCases[] = {
    // signed 64-bit
    {"s64_in_range", "%lld", Target::kS64, "-5", static_cast<uint64_t>(-5LL)},
    {"s64_max", "%lld", Target::kS64, "9223372036854775807", kS64Max},
    {"s64_above_max_saturates", "%lld", Target::kS64, "9223372036854775808", kS64Max},
    {"s64_overflow_saturates", "%lld", Target::kS64, "99999999999999999999", kS64Max},
    {"s64_min", "%lld", Target::kS64, "-9223372036854775808", kS64Min},
    {"s64_below_min_saturates", "%lld", Target::kS64, "-9223372036854775809", kS64Min},
    {"s64_negative_overflow", "%lld", Target::kS64, "-99999999999999999999", kS64Min},
    {"s64_I64", "%I64d", Target::kS64, "-12", static_cast<uint64_t>(-12LL)},
    {"s64_l", "%ld", Target::kS64, "9223372036854775808", kS64Max},
    {"s64_i_hex", "%lli", Target::kS64, "-0x10", static_cast<uint64_t>(-16LL)},
    // unsigned 64-bit
    {"u64_max", "%llu", Target::kU64, "18446744073709551615", kAll},
    {"u64_overflow_all_ones", "%llu", Target::kU64, "18446744073709551616", kAll},
    {"u64_negative_is_negation", "%llu", Target::kU64, "-1", kAll},
    {"u64_negative_max", "%llu", Target::kU64, "-18446744073709551615", 1},
    {"u64_negative_overflow", "%llu", Target::kU64, "-99999999999999999999", kAll},
    {"u64_hex", "%llx", Target::kU64, "0xFFFFFFFFFFFFFFFF", kAll},
    {"u64_hex_overflow", "%llx", Target::kU64, "10000000000000000", kAll},
    {"u64_octal", "%llo", Target::kU64, "1777777777777777777777", kAll},
    {"u64_pointer", "%p", Target::kU64, "0xdeadbeef", 0xdeadbeef},
    {"u64_z", "%zu", Target::kU64, "123", 123},
    // signed 32-bit
    {"s32_max", "%d", Target::kS32, "2147483647", 0x7FFFFFFF},
    {"s32_cut", "%d", Target::kS32, "2147483648", 0x80000000},
    {"s32_cut_above_2_32", "%d", Target::kS32, "4294967297", 1},
    {"s32_2_63_gives_minus_1", "%d", Target::kS32, "9223372036854775808", 0xFFFFFFFF},
    {"s32_overflow_gives_minus_1", "%d", Target::kS32, "99999999999999999999", 0xFFFFFFFF},
    {"s32_negative", "%d", Target::kS32, "-42", 0xFFFFFFD6},
    {"s32_negative_cut", "%d", Target::kS32, "-2147483649", 0x7FFFFFFF},
    {"s32_negative_2_63_cut", "%d", Target::kS32, "-9223372036854775808", 0},
    {"s32_negative_above_2_63_gives_0", "%d", Target::kS32, "-9223372036854775809", 0},
    {"s32_negative_overflow_gives_0", "%d", Target::kS32, "-99999999999999999999", 0},
    {"s32_I32", "%I32d", Target::kS32, "-1", 0xFFFFFFFF},
    // unsigned 32-bit
    {"u32_max", "%u", Target::kU32, "4294967295", 0xFFFFFFFF},
    {"u32_cut", "%u", Target::kU32, "4294967296", 0},
    {"u32_overflow_all_ones", "%u", Target::kU32, "99999999999999999999", 0xFFFFFFFF},
    {"u32_negative_1", "%u", Target::kU32, "-1", 0xFFFFFFFF},
    {"u32_negative_2_32_cut", "%u", Target::kU32, "-4294967296", 0},
    {"u32_negative_above_2_32_all_ones", "%u", Target::kU32, "-4294967297", 0xFFFFFFFF},
    {"u32_negative_overflow", "%u", Target::kU32, "-99999999999999999999", 0xFFFFFFFF},
    {"u32_hex_prefix", "%x", Target::kU32, "0x1F", 0x1F},
    {"u32_hex_cut", "%x", Target::kU32, "100000001", 1},
    {"u32_octal", "%o", Target::kU32, "017", 15},
    // signed 16-bit
    {"s16_cut", "%hd", Target::kS16, "32768", 0x8000},
    {"s16_cut_wrap", "%hd", Target::kS16, "65537", 1},
    {"s16_negative_cut", "%hd", Target::kS16, "-32769", 0x7FFF},
    {"s16_overflow_minus_1", "%hd", Target::kS16, "99999999999999999999", 0xFFFF},
    {"s16_negative_overflow_0", "%hd", Target::kS16, "-99999999999999999999", 0},
    // unsigned 16-bit
    {"u16_cut", "%hu", Target::kU16, "65536", 0},
    {"u16_negative_1", "%hu", Target::kU16, "-1", 0xFFFF},
    {"u16_negative_cut", "%hu", Target::kU16, "-65537", 0xFFFF},
    {"u16_overflow", "%hu", Target::kU16, "99999999999999999999", 0xFFFF},
    // signed 8-bit
    {"s8_cut", "%hhd", Target::kS8, "128", 0x80},
    {"s8_cut_wrap", "%hhd", Target::kS8, "257", 1},
    {"s8_negative_cut", "%hhd", Target::kS8, "-129", 0x7F},
    {"s8_overflow_minus_1", "%hhd", Target::kS8, "99999999999999999999", 0xFF},
    // unsigned 8-bit
    {"u8_cut", "%hhu", Target::kU8, "256", 0},
    {"u8_negative_1", "%hhu", Target::kU8, "-1", 0xFF},
    {"u8_overflow", "%hhu", Target::kU8, "99999999999999999999", 0xFF},
};

size_t TargetBytes(Target t) {
  switch (t) {
    case Target::kS64:
    case Target::kU64:
      return 8;
    case Target::kS32:
    case Target::kU32:
      return 4;
    case Target::kS16:
    case Target::kU16:
      return 2;
    // Both 8-bit targets end up here; a new enumerator would too, and be given one byte.
    default:
      return 1;
  }
}

class SecurecScanInteger : public ::testing::TestWithParam<IntCase> {};

TEST_P(SecurecScanInteger, StoredValue) {
  const IntCase& c = GetParam();
  const size_t bytes = TargetBytes(c.target);
  // The buffer is exactly as wide as the target, so storing 4 bytes for %hd would run into the
  // guard behind it.
  Guarded<unsigned char> dest(bytes, 0xEE);
  // This has to stop the test on failure, because without an assigned field the buffer holds only
  // its fill.
  ASSERT_EQ(sscanf_s(c.input, c.format, dest.data()), 1) << c.name;
  // Starting from 0 supplies the zero extension, as the copy below sets only the low bytes: a
  // stored 0x80 reads back as 0x80.
  uint64_t got = 0;
  std::memcpy(&got, dest.data(), bytes);  // little-endian host
  EXPECT_EQ(got, c.want) << c.name << ": " << c.format << " of " << c.input;
  EXPECT_TRUE(dest.GuardsIntact()) << c.name << " stored beyond the target's width";
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecScanInteger, ::testing::ValuesIn(kIntCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Fields, widths and the result rules.

struct ResultCase {
  const char* name;
  // Each row has its own argument list, so the call is wrapped here and runs in the test body, not
  // while the table is being built.
  std::function<int()> call;
  int want;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

// These have to be at namespace scope: the lambdas made by SCAN capture nothing and could not use
// local variables.
int g_a, g_b;  // scratch targets for the table below
// One row stores a 64-bit value through %Ix here, which needs 8 of the 16 bytes.
char g_text[16];

#define SCAN(...) [] { return sscanf_s(__VA_ARGS__); }

// The result is -1 when the input ends before a first conversion is complete, and 0 when a
// mismatch comes first. A suppressed conversion counts as complete, so "1" with "%*d%d" gives 0.
// An ordinary literal that differs keeps the count ("1;2" gives 1), but a mismatch on %% or on a
// percent sign before an unknown letter fails the call with -1, even after an assigned field.
const ResultCase kResultCases[] = {
    {"white_space_skipped", SCAN(" 1 \t\n 2", "%d%d", &g_a, &g_b), 2},
    {"format_white_space_any_amount", SCAN("1    ,2", "%d , %d", &g_a, &g_b), 2},
    {"literal_mismatch_stops", SCAN("1;2", "%d,%d", &g_a, &g_b), 1},
    {"literal_mismatch_first", SCAN("x1", "y%d", &g_a), 0},
    {"no_digits_stops", SCAN("abc", "%d", &g_a), 0},
    {"sign_without_digits", SCAN("-x", "%d", &g_a), 0},
    {"end_before_first_conversion", SCAN("   ", "%d", &g_a), -1},
    {"end_in_literal_before_first", SCAN("ab", "abc%d", &g_a), -1},
    {"end_after_first_conversion", SCAN("1", "%d,%d", &g_a, &g_b), 1},
    {"end_after_suppressed_conversion", SCAN("1", "%*d%d", &g_a), 0},
    {"percent_literal_matches", SCAN("5%", "%d%%", &g_a), 1},
    {"percent_literal_mismatch_fails", SCAN("5#", "%d%%", &g_a), -1},
    {"other_letter_matches_itself", SCAN("5y", "%d%y", &g_a), 1},
    {"other_letter_mismatch_fails", SCAN("5z", "%d%y", &g_a), -1},
    {"width_zero_ends_scan", SCAN("12 34", "%d%0d", &g_a, &g_b), 1},
    {"width_limits_digits", SCAN("12345", "%2d%d", &g_a, &g_b), 2},
    {"width_counts_sign", SCAN("-123", "%2d", &g_a), 1},
    {"width_one_only_sign", SCAN("-123", "%1d", &g_a), 0},
    {"suppressed_not_counted", SCAN("1 2 3", "%*d %d %*d", &g_a), 1},
    {"n_is_not_a_field", SCAN("ab 12", "%*s %d%n", &g_a, &g_b), 1},
    {"I_before_x_is_64", SCAN("7", "%Ix", &g_text), 1},
    {"upper_case_D_is_d", SCAN("7", "%D", &g_a), 1},
    {"F_and_N_ignored", SCAN("7 8", "%Fd %Nd", &g_a, &g_b), 2},
    {"input_with_only_literals", SCAN("abc", "abc"), 0},
};

class SecurecScanResult : public ::testing::TestWithParam<ResultCase> {};

// Only the return value is checked. The scratch targets keep what earlier rows stored, so their
// contents say nothing about a single row.
TEST_P(SecurecScanResult, FieldsAssigned) {
  const ResultCase& c = GetParam();
  EXPECT_EQ(c.call(), c.want) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecScanResult, ::testing::ValuesIn(kResultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecurecScanDetail, ValuesOfMixedFields) {
  int a = 0, b = 0, c = 0, n = 0;
  // %i takes its base from the prefix: 0x1F is hexadecimal 31, 017 is octal 15, and 12 is decimal.
  EXPECT_EQ(sscanf_s("0x1F 017 12", "%i %i %i", &a, &b, &c), 3);
  EXPECT_EQ(a, 31);
  EXPECT_EQ(b, 15);
  EXPECT_EQ(c, 12);
  EXPECT_EQ(sscanf_s("12345", "%2d%d", &a, &b), 2);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 345);
  EXPECT_EQ(sscanf_s("ab 12", "%*s %d%n", &a, &n), 1);
  // The position includes suppressed and skipped text: "ab" is 2, the space 1 and "12" 2.
  EXPECT_EQ(n, 5) << "characters consumed";
  signed char n8 = 0;
  long long n64 = 0;
  // %n is not counted, so the result is 0 although two values are stored. The length prefixes
  // choose the width of each store, and the positions are 2 after "xy" and 3 after "z".
  EXPECT_EQ(sscanf_s("xyz", "xy%hhnz%lln", &n8, &n64), 0);
  EXPECT_EQ(n8, 2);
  EXPECT_EQ(n64, 3);
  void* p = nullptr;
  EXPECT_EQ(sscanf_s("0x7fff0000abcd", "%p", &p), 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p), 0x7fff0000abcdu);
  // "0x" with no hex digit after it reads as 0.
  unsigned u = 9;
  EXPECT_EQ(sscanf_s("0xg", "%x", &u), 1);
  // The variable started at 9, so 0 shows that a value was really stored.
  EXPECT_EQ(u, 0u);
}

TEST(SecurecScanDetail, Floating) {
  float f = 0;
  double d = 0;
  EXPECT_EQ(sscanf_s("3.5e2 -0.25", "%lf %f", &d, &f), 2);
  EXPECT_EQ(d, 350.0);
  EXPECT_EQ(f, -0.25f);
  EXPECT_EQ(sscanf_s("-.5E-1", "%le", &d), 1);
  EXPECT_EQ(d, -0.05);
  // A width of 3 hands only "1.2" to the conversion.
  EXPECT_EQ(sscanf_s("1.2345", "%3lf", &d), 1);
  EXPECT_EQ(d, 1.2) << "width limits the text";
  // An exponent letter without digits does not spoil the number before it, so the field is
  // assigned as 1.0.
  EXPECT_EQ(sscanf_s("1e", "%lg", &d), 1);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(sscanf_s("7.", "%LG", &d), 1) << "L stores a double";
  EXPECT_EQ(d, 7.0);
  EXPECT_EQ(sscanf_s(".e1", "%lf", &d), 0) << "no digit";
  EXPECT_EQ(sscanf_s("x", "%f", &f), 0);
  // A text longer than the first 350-byte buffer.
  const std::string longText = "1" + std::string(999, '0') + "e-999";
  // The text has 1005 characters and means 10^999 times 10^-999, which is 1. Cut off at 350
  // characters it would be 1 followed by 349 zeros, too large for a double, so 1.0 shows that the
  // whole text was converted.
  EXPECT_EQ(sscanf_s(longText.c_str(), "%lf", &d), 1);
  EXPECT_EQ(d, 1.0);
}

// ---------------------------------------------------------------------------
// Character arrays: sizes, terminators and the clearing rule.

TEST(SecurecScanChars, TextFitsExactlyOrIsTooLong) {
  Guarded<char> buf(4, 'q');
  int after = 0;
  // Three characters and the terminator use all 4 elements, the longest text that fits.
  EXPECT_EQ(sscanf_s("abc 1", "%s %d", buf.data(), 4u, &after), 2);
  EXPECT_EQ(buf.Text(), "abc");
  EXPECT_EQ(after, 1);

  // "abcd" needs 5 elements with its terminator. The text is not shortened to fit: the scan stops,
  // and the %d after it is not reached.
  EXPECT_EQ(sscanf_s("abcd 1", "%s %d", buf.data(), 4u, &after), 0)
      << "a run longer than the space ends the scan";
  EXPECT_EQ(buf.data()[0], '\0') << "and clears the first element";
  EXPECT_TRUE(buf.GuardsIntact());

  int before = 0;
  // A text that is too long ends the scan like a mismatch, so the result is the count so far and
  // not -1.
  EXPECT_EQ(sscanf_s("7 abcd", "%d %s", &before, buf.data(), 4u), 1)
      << "fields before the failing one stay counted";
  EXPECT_EQ(before, 7);
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(SecurecScanChars, SizeZeroAndHugeSizesEndTheScan) {
  Guarded<char> buf(4, 'q');
  int n = 0;
  // With size 0 there is no room even for a terminator, so the usual clearing of the first element
  // is left out.
  EXPECT_EQ(sscanf_s("ab 1", "%s %d", buf.data(), 0u, &n), 0);
  EXPECT_TRUE(buf.AllBytes('q')) << "nothing written for a size of 0";
  // "ab" would fit in the real buffer, but the stated size is refused before anything is stored,
  // and nothing is cleared either.
  EXPECT_EQ(sscanf_s("ab 1", "%s %d", buf.data(), 0x80000000u, &n), 0);
  EXPECT_TRUE(buf.AllBytes('q'));
  Guarded<wchar_t> wide(4, 0x71);
  // The wide size is smaller because it counts elements: where wchar_t has 4 bytes, 0x20000000 of
  // them make the same 0x80000000 bytes as in the narrow call.
  EXPECT_EQ(sscanf_s("ab 1", "%ls %d", wide.data(), 0x20000000u, &n), 0);
  EXPECT_TRUE(wide.AllBytes(0x71));
  EXPECT_TRUE(buf.GuardsIntact());
  EXPECT_TRUE(wide.GuardsIntact());
}

TEST(SecurecScanChars, CharConversionTakesExactlyWidth) {
  Guarded<char> buf(3, 'q');
  EXPECT_EQ(sscanf_s(" a b", "%3c", buf.data(), 3u), 1);
  // %c stores no terminator, so the string is built with an explicit length; Text() would read on
  // into the guard bytes.
  EXPECT_EQ(std::string(buf.data(), 3), " a ") << "white space included, no terminator";
  EXPECT_EQ(sscanf_s("xyz", "%c", buf.data(), 3u), 1);
  // Only the first element was replaced; "a " is left from the call before.
  EXPECT_EQ(std::string(buf.data(), 3), "xa ") << "one character by default";
  // Four characters do not fit in 3 elements, so the field fails and the first element is cleared,
  // as for %s.
  EXPECT_EQ(sscanf_s("abcd", "%4c", buf.data(), 3u), 0);
  EXPECT_EQ(buf.data()[0], '\0');
  EXPECT_TRUE(buf.GuardsIntact());
}

struct SetCase {
  const char* name;
  const char* format;
  const char* input;
  int want;
  // Expected contents afterwards; empty for rows where the field fails.
  const char* text;
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

// In a set, "]" is a member when it comes first or right after the caret, and a dash is a member
// at either end. A descending pair is no range: %[c-a] accepts c, dash and a, so "a-cb" stops at
// b. Unlike %s, a set does not skip leading white space.
const SetCase kSetCases[] = {
    {"range", "%[a-c]", "abcd", 1, "abc"},
    {"negated", "%[^,],", "ab c,d", 1, "ab c"},
    {"bracket_first_is_member", "%[]a]", "]a]b", 1, "]a]"},
    {"bracket_after_caret_is_member", "%[^]]", "ab]c", 1, "ab"},
    {"descending_pair_is_three_members", "%[c-a]", "a-cb", 1, "a-c"},
    {"dash_first_is_member", "%[-a]", "-a-b", 1, "-a-"},
    {"dash_last_is_member", "%[a-]", "a--b", 1, "a--"},
    {"no_space_skipping", "%[a]", " a", 0, ""},
    {"width_limits", "%2[a-z]", "abcd", 1, "ab"},
    {"run_too_long_clears", "%[a-z]", "abcdefghijklmnop", 0, ""},
};

class SecurecScanSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(SecurecScanSet, Run) {
  const SetCase& c = GetParam();
  // The zero fill lets Text() find an end even when nothing is stored, as in no_space_skipping. In
  // run_too_long_clears, 16 letters cannot fit in 8 elements.
  Guarded<char> buf(8, 0);
  EXPECT_EQ(sscanf_s(c.input, c.format, buf.data(), 8u), c.want) << c.name;
  EXPECT_EQ(buf.Text(), c.text) << c.name;
  EXPECT_TRUE(buf.GuardsIntact()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecScanSet, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecurecScanChars, WideForms) {
  Guarded<wchar_t> buf(8, 0x71);
  // The size counts wide elements, not bytes; 8 bytes could not hold "there" in the next call.
  EXPECT_EQ(sscanf_s("hi there", "%ls", buf.data(), 8u), 1);
  EXPECT_EQ(std::wstring(buf.data()), L"hi");
  EXPECT_EQ(sscanf_s("there", "%S", buf.data(), 8u), 1);
  EXPECT_EQ(std::wstring(buf.data()), L"there");
  EXPECT_EQ(sscanf_s("xy", "%C", buf.data(), 8u), 1);
  // Only the first element is compared, since %C takes a single character just as %c does.
  EXPECT_EQ(buf.data()[0], L'x');
  EXPECT_EQ(sscanf_s("abc,", "%l[a-c]", buf.data(), 8u), 1);
  EXPECT_EQ(std::wstring(buf.data()), L"abc");
  // Bytes the locale cannot convert are stored as '?'.
  EXPECT_EQ(sscanf_s("a\xC3\xA9", "%ls", buf.data(), 8u), 1);
  // The two bytes after "a" form one character in UTF-8, but each is replaced separately, giving
  // two question marks.
  EXPECT_EQ(std::wstring(buf.data()), L"a??");
  // Eleven characters do not fit in 8 elements, so the wide form follows the narrow rule: the
  // field fails and the first element is cleared.
  EXPECT_EQ(sscanf_s("toolongtext", "%ls", buf.data(), 8u), 0);
  EXPECT_EQ(buf.data()[0], L'\0');
  EXPECT_TRUE(buf.GuardsIntact());

  char narrow[8];
  EXPECT_EQ(sscanf_s("hs", "%hS", narrow, 8u), 1) << "h makes S narrow";
  EXPECT_STREQ(narrow, "hs");
}

}  // namespace
}  // namespace securec_scan_test

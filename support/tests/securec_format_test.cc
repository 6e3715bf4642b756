// Formatted output: sprintf_s, snprintf_s, vsnprintf_s and the
// formatting engine behind them. Tables give the result and the destination
// text; guard bytes prove nothing is written past the stated size; a grid of
// flags, widths and precisions shows the engine agrees with the C library's
// snprintf on every conversion both support.
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/securec/securec.h"
#include "support/tests/securec_guard.h"

// Some cases pass formats the compiler's printf checker does not know (I64,
// w) or that are invalid on purpose.
#pragma GCC diagnostic ignored "-Wformat"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#pragma GCC diagnostic ignored "-Wformat-zero-length"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#if !defined(__clang__)  // GCC's own warnings: clang does not know them
#pragma GCC diagnostic ignored "-Wformat-truncation"
#pragma GCC diagnostic ignored "-Wformat-overflow"
#endif

namespace {

using securec_test::Guarded;

// Packs its arguments into a va_list for the core. Tests go through it when the cause of a failure
// matters: the core answers -2 for a text that does not fit and -1 for an invalid format or
// argument, while sprintf_s gives -1 for both.
int CallCore(char* buf, size_t cap, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = vsnprintf_s_core(buf, cap, fmt, ap);
  va_end(ap);
  return r;
}

// ---------------------------------------------------------------------------
// The engine through sprintf_s: a format and its arguments give a text.

struct EngineCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  // Arguments of different types and number are bound inside the callable, which lets one table
  // hold calls that share no signature.
  std::function<int(char*, size_t)> call;  // formats into (dest, size)
  // Number of characters without the terminator, or -1 for a format the engine refuses.
  int want;
  // Null skips the comparison of the text, as the rows with very long results do;
  // LongTextsAreExact checks such texts in full. A refused format expects an empty text here, even
  // where plain characters came before the fault.
  const char* text;
};

// googletest finds this overload by argument-dependent lookup and prints the case's name instead
// of the raw bytes of the struct.
void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.name; }

// Makes a lambda without captures, so its arguments must be literals or objects with static
// storage. They are passed on at the call itself and undergo the usual variadic promotions there,
// as in a direct call of sprintf_s.
#define FMT(...) [](char* d, size_t n) { return sprintf_s(d, n, __VA_ARGS__); }

// At namespace scope, so that the lambdas made by FMT can name it without a capture.
const wchar_t kWideText[] = L"wide";

// Results follow from the order in which the engine applies its rules. For "%05.3d" and 7, the
// precision gives 007, switches zero padding off, and the width adds two blanks. Size marks cut
// the promoted argument: "%hhd" with 200 keeps the byte 0xC8 and extends its sign to -56, and
// "%hd" with 40000 gives 40000 - 65536 = -25536. A negative star width means left alignment, and a
// negative star precision counts as none.
const EngineCase kEngineCases[] = {
    // Edge cases.
    {"width5_minus42", FMT("%5d", -42), 5, "  -42"},
    {"width5_left_minus42", FMT("%-5d|", -42), 6, "-42  |"},
    {"width5_zero_minus42", FMT("%05d", -42), 5, "-0042"},
    {"precision3_of_7", FMT("%.3d", 7), 3, "007"},
    {"precision0_of_0", FMT("%.0d", 0), 0, ""},
    {"alt_hex_0", FMT("%#x", 0), 1, "0"},
    {"alt_hex_255", FMT("%#x", 255), 4, "0xff"},
    {"alt_octal_8", FMT("%#o", 8), 3, "010"},
    {"alt_octal_0_precision0", FMT("%#.0o", 0), 1, "0"},
    {"null_pointer", FMT("%p", nullptr), 5, "(nil)"},
    {"null_text", FMT("%s", static_cast<char*>(nullptr)), 6, "(null)"},
    {"null_text_precision", FMT("%.3s", static_cast<char*>(nullptr)), 3, "(nu"},
    {"conversion_a_invalid", FMT("%a", 1.0), -1, ""},
    {"conversion_n_invalid", FMT("x%n", static_cast<int*>(nullptr)), -1, ""},
    {"ends_after_width", FMT("ab%5"), -1, ""},
    // Other state-table paths.
    {"percent_percent", FMT("100%%"), 4, "100%"},
    {"lone_percent_at_end", FMT("abc%"), -1, ""},
    {"ends_after_flag", FMT("%-"), -1, ""},
    {"ends_after_dot", FMT("%5."), -1, ""},
    {"ends_after_size", FMT("%ll"), -1, ""},
    {"unknown_letter", FMT("%y"), -1, ""},
    {"capital_D_invalid", FMT("%D", 1), -1, ""},
    {"size_then_flag_invalid", FMT("%h-d", 1), -1, ""},
    {"two_stars_invalid", FMT("%**d", 1, 2, 3), -1, ""},
    {"star_after_width_invalid", FMT("%5*d", 1, 2), -1, ""},
    {"dot_dot_invalid", FMT("%..3d", 1), -1, ""},
    {"non_ascii_in_spec_invalid", FMT("%\xC3\xA9"), -1, ""},
    {"non_ascii_text_passes", FMT("caf\xC3\xA9 %d", 1), 7, "caf\xC3\xA9 1"},
    {"star_width", FMT("%*d|", 4, 7), 5, "   7|"},
    {"star_negative_width_left", FMT("%*d|", -4, 7), 5, "7   |"},
    {"star_precision", FMT("%.*d", 3, 7), 3, "007"},
    {"star_negative_precision_none", FMT("%.*d", -3, 7), 1, "7"},
    {"star_width_and_precision_text", FMT("%*.*s|", 6, 2, "abc"), 7, "    ab|"},
    {"precision_cancels_zero_pad", FMT("%05.3d", 7), 5, "  007"},
    {"zero_pad_not_for_text", FMT("%05s", "ab"), 5, "   ab"},
    {"zero_pad_not_for_char", FMT("%03c", 'x'), 3, "  x"},
    {"zero_pad_pointer", FMT("%010p", reinterpret_cast<void*>(0xabc)), 10, "0x00000abc"},
    {"pointer", FMT("%p", reinterpret_cast<void*>(0x1234abcd)), 10, "0x1234abcd"},
    {"precision_capped_at_512", FMT("%.600d", 1), 512, nullptr},
    // Size marks.
    {"I64X", FMT("P:%I64X", 0x123456789ABCDEFULL), 17, "P:123456789ABCDEF"},
    {"I64d_negative", FMT("%I64d", -5000000000LL), 11, "-5000000000"},
    {"I32x", FMT("%I32x", 0xdeadbeefU), 8, "deadbeef"},
    {"I_before_u_is_64", FMT("%Iu", 18446744073709551615ULL), 20, "18446744073709551615"},
    {"I_before_other_is_text", FMT("%Iz|", 1), 3, "Iz|"},
    {"I_at_end_is_text", FMT("%I"), 1, "I"},
    {"N_and_Z_accepted", FMT("%Nd %Zd", 1, 2), 3, "1 2"},
    {"q_is_64", FMT("%qd", -1LL), 2, "-1"},
    {"j_t_z_are_64", FMT("%jd %td %zu", INT64_MIN, static_cast<ptrdiff_t>(-2), SIZE_MAX), 44,
     "-9223372036854775808 -2 18446744073709551615"},
    {"hh_sign_extends", FMT("%hhd", 200), 3, "-56"},
    {"hh_zero_extends", FMT("%hhu %hhx", -1, 0x1ff), 6, "255 ff"},
    {"h_sign_extends", FMT("%hd", 40000), 6, "-25536"},
    {"h_zero_extends", FMT("%hu", -1), 5, "65535"},
    {"default_32_bit", FMT("%u", 0xFFFFFFFFU), 10, "4294967295"},
    // Characters and texts, narrow and wide.
    {"char_low_byte", FMT("%c", 0x141), 1, "A"},
    {"wide_char_l", FMT("%lc", static_cast<wint_t>(L'w')), 1, "w"},
    {"wide_char_C", FMT("%C", static_cast<wint_t>(L'W')), 1, "W"},
    {"narrow_char_hC", FMT("%hC", 'n'), 1, "n"},
    {"wide_text_l", FMT("%ls", kWideText), 4, "wide"},
    {"wide_text_w", FMT("%ws", kWideText), 4, "wide"},
    {"wide_text_S", FMT("%S", kWideText), 4, "wide"},
    {"wide_text_precision_in_chars", FMT("%.2ls", kWideText), 2, "wi"},
    {"wide_text_width", FMT("%-6ls|%6S", kWideText, kWideText), 13, "wide  |  wide"},
    {"narrow_text_hS", FMT("%hS", "narrow"), 6, "narrow"},
    {"null_wide_text", FMT("%ls", static_cast<wchar_t*>(nullptr)), 6, "(null)"},
    // Floating conversions delegate to the C library.
    {"float_f", FMT("%f", 3.14159), 8, "3.141590"},
    {"float_e", FMT("%e", 2.5e10), 12, "2.500000e+10"},
    {"float_g", FMT("%g", 0.0001), 6, "0.0001"},
    {"float_E_width", FMT("%10.3E", 1234.5), 10, " 1.234E+03"},
    {"float_left_plus", FMT("%-+9.2f|", 2.0), 10, "+2.00    |"},
    {"float_long_double", FMT("%.3Lf", 1.5L), 5, "1.500"},
    {"float_star", FMT("%*.*f", 8, 2, 1.0), 8, "    1.00"},
    {"float_precision_limit_outputs_nothing", FMT("[%.*f]", 2147483299, 1.0), 2, "[]"},
    {"float_long_precision_limit", FMT("[%.*Lf]", 2147478676, 1.0L), 2, "[]"},
    {"float_long_text", FMT("%.520f", 1.0), 522, nullptr},
};

// Runs the engine table as one test for each row, so a failing format is reported by its name.
class SecurecFormatEngine : public ::testing::TestWithParam<EngineCase> {};

TEST_P(SecurecFormatEngine, TextAndResult) {
  const EngineCase& c = GetParam();
  // 1024 bytes exceed the longest expected text, 522 characters, so no row can fail for lack of
  // room. The filler is not zero, so a missing terminator would not pass unnoticed.
  Guarded<char> buf(1024, 'Z');
  const int got = c.call(buf.data(), buf.size());
  EXPECT_EQ(got, c.want) << c.name;
  if (c.text != nullptr) {
    EXPECT_EQ(buf.Text(), c.text) << c.name;
  }
  if (got >= 0) {
    // The result must equal the length up to the first zero byte. This also covers rows without an
    // expected text: "%.600d" has to leave exactly 512 characters.
    EXPECT_EQ(buf.Text().size(), static_cast<size_t>(got)) << c.name;
  }
  EXPECT_TRUE(buf.GuardsIntact()) << c.name;
}

// The generator replaces the default numeric suffix by the row's name.
INSTANTIATE_TEST_SUITE_P(Securec, SecurecFormatEngine, ::testing::ValuesIn(kEngineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecurecFormatEngineDetail, LongTextsAreExact) {
  char buf[1024];
  ASSERT_EQ(sprintf_s(buf, sizeof buf, "%.600d", 1), 512);
  // The precision of 600 is capped, so the value 1 gets 511 leading zeros and not 599.
  EXPECT_EQ(std::string(buf), std::string(511, '0') + "1") << "precision counts as 512";

  char want[1024];
  std::snprintf(want, sizeof want, "%.520f", 1.0);
  // One digit, the point and 520 decimals make 522 characters. The expected text comes from
  // snprintf, since it is too long to write out.
  ASSERT_EQ(sprintf_s(buf, sizeof buf, "%.520f", 1.0), 522);
  EXPECT_STREQ(buf, want);

  std::snprintf(want, sizeof want, "%700.3e", -1.0);
  // The number itself takes 10 characters, -1.000e+00, so 690 blanks go in front of it.
  ASSERT_EQ(sprintf_s(buf, sizeof buf, "%700.3e", -1.0), 700);
  EXPECT_STREQ(buf, want);
}

TEST(SecurecFormatEngineDetail, WidthDigitLimit) {
  // The digits are gathered from left to right, and the value reached so far is tested before the
  // next one is added. The two widths differ by one and lie on either side of that limit; both are
  // far wider than this buffer.
  char buf[16];
  // 21474837 before the ninth digit: invalid.
  EXPECT_EQ(sprintf_s(buf, sizeof buf, "%214748370d", 1), -1);
  // 21474836 before the last digit is still accepted: the text is just too
  // long, which the core tells apart from an invalid format.
  EXPECT_EQ(CallCore(buf, sizeof buf, "%214748369d", 1), -2);
  // Repeated through the core, because the -1 of sprintf_s above could equally mean a text that is
  // too long.
  EXPECT_EQ(CallCore(buf, sizeof buf, "%214748370d", 1), -1);
  EXPECT_EQ(CallCore(buf, sizeof buf, "%.214748370d", 1), -1) << "precision digits share the limit";
}

// Wide characters the locale cannot convert: %lc outputs nothing, %ls fails.
TEST(SecurecFormatEngineDetail, UnconvertibleWideCharacters) {
  char buf[32];
  // The first character converts without trouble, so the failure comes in the middle of the text.
  // The destination must be empty all the same, without the bracket and the letter already
  // formatted.
  const wchar_t bad[] = {L'a', static_cast<wchar_t>(0x110000), 0};  // beyond Unicode
  // The two brackets are the whole output, hence 2: the character that cannot be converted adds
  // nothing and is not an error.
  EXPECT_EQ(sprintf_s(buf, sizeof buf, "[%lc]", static_cast<wint_t>(0x110000)), 2);
  EXPECT_STREQ(buf, "[]");
  EXPECT_EQ(sprintf_s(buf, sizeof buf, "[%ls]", bad), -1);
  EXPECT_STREQ(buf, "");
}

// ---------------------------------------------------------------------------
// Results and destination contents of the public functions: the cuts.

enum class Fn { kSprintf, kSnprintf };

// One call of sprintf_s or snprintf_s with a single text argument. The rows cover texts that fit,
// texts that are cut and arguments that are refused.
struct CutCase {
  const char* name;
  Fn fn;
  size_t destMax;  // stated size (the buffer is 64 bytes unless smaller)
  bool nullDest;
  // Limit on the characters written, used by snprintf_s alone; the sprintf_s rows carry 0 here and
  // it is not passed on.
  size_t count;
  const char* format;  // nullptr: null format
  const char* arg;     // the single %s argument
  int want;
  // An empty string and a null pointer differ: the first expects a terminator at the front, the
  // second expects the bytes to be exactly as before.
  const char* after;  // destination text afterwards; nullptr: untouched
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

// As a count this value asks for no cut at all: a text that fits gives its length, and one that
// does not gives -1 and an empty destination. It is accepted although it exceeds
// SECUREC_STRING_MAX_LEN, whereas SIZE_MAX - 1 is refused.
constexpr size_t kNoLimit = SIZE_MAX;

// A return of -1 goes with three different states of the destination. If the text exceeds a count
// that is below the size, the first count characters stay: "abcdef" with count 3 leaves "abc". If
// the text exceeds the size, or the format, count or size is refused, the destination becomes
// empty. With a null destination or a size of zero nothing is written. The count applies to the
// finished text, so "%5s" with "ab" and count 3 leaves three blanks.
const CutCase kCutCases[] = {
    {"sprintf_fits", Fn::kSprintf, 8, false, 0, "%s", "abc", 3, "abc"},
    {"sprintf_4_chars_into_4", Fn::kSprintf, 4, false, 0, "%s", "abcd", -1, ""},
    {"sprintf_3_chars_into_4", Fn::kSprintf, 4, false, 0, "%s", "abc", 3, "abc"},
    {"sprintf_empty_into_1", Fn::kSprintf, 1, false, 0, "%s", "", 0, ""},
    {"sprintf_invalid_format", Fn::kSprintf, 8, false, 0, "ab%y", "", -1, ""},
    {"sprintf_null_format", Fn::kSprintf, 8, false, 0, nullptr, "", -1, ""},
    {"sprintf_null_dest", Fn::kSprintf, 8, true, 0, "%s", "a", -1, nullptr},
    {"sprintf_size_zero", Fn::kSprintf, 0, false, 0, "%s", "a", -1, nullptr},
    {"sprintf_size_above_max", Fn::kSprintf, SECUREC_STRING_MAX_LEN + 1, false, 0, "%s", "a", -1,
     ""},
    {"snprintf_6_letters_count_3", Fn::kSnprintf, 8, false, 3, "%s", "abcdef", -1, "abc"},
    {"snprintf_fits_under_count", Fn::kSnprintf, 8, false, 5, "%s", "abc", 3, "abc"},
    {"snprintf_exactly_count", Fn::kSnprintf, 8, false, 3, "%s", "abc", 3, "abc"},
    {"snprintf_count_0_empty_text", Fn::kSnprintf, 8, false, 0, "%s", "", 0, ""},
    {"snprintf_count_0_cuts_all", Fn::kSnprintf, 8, false, 0, "%s", "abc", -1, ""},
    {"snprintf_count_at_size_too_long", Fn::kSnprintf, 4, false, 4, "%s", "abcdef", -1, ""},
    {"snprintf_no_limit_fits", Fn::kSnprintf, 8, false, kNoLimit, "%s", "abcdefg", 7, "abcdefg"},
    {"snprintf_no_limit_too_long", Fn::kSnprintf, 8, false, kNoLimit, "%s", "abcdefgh", -1, ""},
    {"snprintf_count_above_size_fits", Fn::kSnprintf, 8, false, 100, "%s", "ab", 2, "ab"},
    {"snprintf_count_at_max_refused", Fn::kSnprintf, 8, false, SECUREC_STRING_MAX_LEN, "%s", "ab",
     -1, ""},
    {"snprintf_count_above_max_refused", Fn::kSnprintf, 8, false, SIZE_MAX - 1, "%s", "ab", -1, ""},
    {"snprintf_invalid_format_under_count", Fn::kSnprintf, 8, false, 3, "ab%5", "", -1, ""},
    {"snprintf_cut_inside_conversion", Fn::kSnprintf, 8, false, 3, "%5s", "ab", -1, "   "},
    {"snprintf_null_dest", Fn::kSnprintf, 8, true, 3, "%s", "a", -1, nullptr},
    {"snprintf_size_zero", Fn::kSnprintf, 0, false, 3, "%s", "a", -1, nullptr},
    {"snprintf_null_format", Fn::kSnprintf, 8, false, 3, nullptr, "a", -1, ""},
};

// Runs the table of cuts, one test for each row.
class SecurecFormatCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(SecurecFormatCut, ResultAndDestination) {
  const CutCase& c = GetParam();
  // A stated size of zero still gets 8 real bytes, so there is something to compare when nothing
  // may be written. Sizes above 64 get 64 real bytes, which works because the row with such a size
  // expects a refusal that touches no more than the front of the buffer.
  const size_t real = c.destMax == 0 ? 8 : (c.destMax < 64 ? c.destMax : 64);
  Guarded<char> buf(real, 'Z');
  // Taken before the call, for the rows that must leave the bytes as they were.
  std::vector<char> snapshot(buf.data(), buf.data() + real);
  char* dest = c.nullDest ? nullptr : buf.data();
  // The real buffer can differ from c.destMax, so the function has to go by the stated size; the
  // guards then show whether it kept to it.
  const int got = c.fn == Fn::kSprintf ? sprintf_s(dest, c.destMax, c.format, c.arg)
                                       : snprintf_s(dest, c.destMax, c.count, c.format, c.arg);
  EXPECT_EQ(got, c.want) << c.name;
  EXPECT_TRUE(buf.GuardsIntact()) << c.name << " wrote outside the destination";
  if (c.after == nullptr) {
    EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), buf.data()))
        << c.name << " must leave the destination untouched";
  } else {
    EXPECT_EQ(buf.Text(), c.after) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecFormatCut, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Turns a variadic call into the va_list form, so vsnprintf_s can be tested with ordinary
// arguments.
int CallVsnprintf(char* buf, size_t size, size_t count, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = vsnprintf_s(buf, size, count, fmt, ap);
  va_end(ap);
  return r;
}

TEST(SecurecFormatCore, CapacityExhaustedOrInvalid) {
  // The real size equals the capacity passed below, so the first byte past the capacity is already
  // a guard.
  Guarded<char> buf(6, 'Z');
  EXPECT_EQ(CallCore(buf.data(), 6, "%s", "abcde"), 5);
  EXPECT_EQ(buf.Text(), "abcde");
  EXPECT_EQ(CallCore(buf.data(), 6, "%s", "abcdef"), -2) << "no unit left for the terminator";
  // Compared by its six bytes, because Text ends at the terminator. The core leaves the truncated
  // text in place; emptying the destination is done by functions such as sprintf_s.
  EXPECT_EQ(std::string(buf.data(), 6), std::string("abcde\0", 6))
      << "the characters that fit stay, the last byte is the terminator";
  // The room runs out in the first conversion, and the second one must neither write further nor
  // change the result.
  EXPECT_EQ(CallCore(buf.data(), 6, "%s%s", "abcdefgh", "ij"), -2);
  EXPECT_EQ(buf.data()[5], '\0');
  EXPECT_EQ(CallCore(buf.data(), 6, "ab%q"), -1) << "invalid format";
  // The last byte is a terminator after an invalid format too, so the buffer stays readable as a
  // string whichever error came back.
  EXPECT_EQ(buf.data()[5], '\0');
  EXPECT_EQ(CallCore(buf.data(), 0, "x"), -1) << "no capacity: nothing written";
  EXPECT_EQ(CallCore(nullptr, 6, "x"), -1);
  EXPECT_EQ(CallCore(buf.data(), 6, nullptr), -1);
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(SecurecFormatCore, VsnprintfPassesTheArgumentList) {
  Guarded<char> buf(16, 'Z');
  // The count is one below the size, the largest count that still leaves room for the terminator.
  EXPECT_EQ(CallVsnprintf(buf.data(), 16, 15, "%d-%s", 12, "ab"), 5);
  EXPECT_EQ(buf.Text(), "12-ab");
  EXPECT_TRUE(buf.GuardsIntact());
}

// The log facility's use: 16,384 bytes, count limit 16,383; a
// longer message is cut to its first 16,383 characters.
TEST(SecurecFormatCore, LogBufferCut) {
  // The 32 bytes beyond the stated size keep the filler, so a write past the end shows at index
  // 16384 and stays inside the vector.
  std::vector<char> buf(16384 + 32, 'Z');
  const std::string longText(20000, 'm');
  // The count is below the size, so the cut keeps the text. A count of 16384 would leave an empty
  // destination, as the row snprintf_count_at_size_too_long shows on a small scale. The result is
  // -1 even though a usable text was written.
  EXPECT_EQ(snprintf_s(buf.data(), 16384, 16383, "%s", longText.c_str()), -1);
  EXPECT_EQ(std::strlen(buf.data()), 16383u);
  EXPECT_EQ(buf[16384], 'Z');
}

// ---------------------------------------------------------------------------
// Agreement with the C library on the conversions both support.

const char* const kFlags[] = {"",   "-",  "+",  " ",  "#",  "0", "-+",
                              "+0", " 0", "#0", "-#", "-0", "+ "};
// 13 flag sets, 5 widths and 7 precisions make 455 formats for each conversion before the skips.
const char* const kWidths[] = {"", "1", "5", "12", "25"};
// A point without digits means precision 0 and must behave like ".0".
const char* const kPrecisions[] = {"", ".", ".0", ".1", ".3", ".10", ".30"};

// Kept for the report at the end, so one run shows many failing formats instead of stopping at the
// first.
struct Disagreement {
  std::string format;
  std::string want;
  std::string got;
};

// Formats one value with both functions and records a difference in length or text. The value
// keeps its type T up to both variadic calls, so T must be the type the conversion reads after
// promotion; hh and h conversions therefore use int.
template <typename T>
void Compare(const std::string& format, T value, std::vector<Disagreement>* bad, int* checked) {
  char want[1024];
  char got[1024];
  const int wantLen = std::snprintf(want, sizeof want, format.c_str(), value);
  const int gotLen = sprintf_s(got, sizeof got, format.c_str(), value);
  // Counted so that the test can tell a clean result from a grid that ran hardly any formats.
  ++*checked;
  if (wantLen != gotLen || std::strcmp(want, got) != 0) {
    // After a failure the destination holds no useful text, so the report shows a marker instead.
    bad->push_back({format, want, gotLen < 0 ? "<-1>" : got});
  }
}

// One family of conversions that read the same argument type, with the values to try and the parts
// of the grid to leave out.
struct AgreementRow {
  const char* family;
  std::vector<std::string> conversions;  // size mark and letter
  std::function<void(const std::string&, std::vector<Disagreement>*, int*)> run;
  bool skipAlternate = false;  // '#' undefined in C for these
  bool skipPrecision = false;
  bool skipSign = false;
};

// Wraps a list of values into a callable whose type no longer depends on T, so rows for int,
// double and pointers fit in one table. The list is captured by copy, because the callable
// outlives the parameter.
template <typename T>
std::function<void(const std::string&, std::vector<Disagreement>*, int*)> With(
    std::vector<T> values) {
  return [values](const std::string& fmt, std::vector<Disagreement>* bad, int* checked) {
    for (const T& v : values) Compare(fmt, v, bad, checked);
  };
}

TEST(SecurecFormatAgreement, MatchesTheCLibrary) {
  // The values sit at the edges of their types. In the hh and h rows many are too large on
  // purpose, so that the engine has to cut them as the library does: 300 becomes 44 for "hhd",
  // -129 becomes 127, and 70000 becomes 4464 for "hd". The double row adds negative zero, both
  // infinities and a NaN, whose texts follow rules of their own.
  const std::vector<AgreementRow> rows = {
      {"int", {"d", "i"}, With<int>({0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN})},
      {"unsigned", {"u", "o", "x", "X"}, With<unsigned>({0, 1, 8, 255, 0xdeadbeef, UINT_MAX})},
      {"hh", {"hhd", "hhu", "hhx", "hho"}, With<int>({0, 1, -1, 127, 128, 200, 300, -129})},
      {"h", {"hd", "hu", "hx", "hX", "ho"}, With<int>({0, -1, 32767, 40000, 70000, -70000})},
      {"l", {"ld", "li"}, With<long>({0L, -1L, LONG_MAX, LONG_MIN, 5000000000L})},
      {"l_unsigned", {"lu", "lx", "lo"}, With<unsigned long>({0UL, 1UL, ULONG_MAX})},
      {"ll", {"lld", "lli"}, With<long long>({0LL, -7LL, LLONG_MAX, LLONG_MIN})},
      {"ll_unsigned", {"llu", "llx", "llX", "llo"}, With<unsigned long long>({0ULL, ULLONG_MAX})},
      {"z", {"zu", "zx"}, With<size_t>({0, 1, SIZE_MAX})},
      {"z_signed", {"zd"}, With<ptrdiff_t>({0, -3, PTRDIFF_MAX})},
      {"j", {"jd"}, With<intmax_t>({0, INTMAX_MIN, INTMAX_MAX})},
      {"pointer",
       {"p"},
       With<void*>({reinterpret_cast<void*>(1), reinterpret_cast<void*>(0xdeadbeefcafe)}),
       true,
       true,
       true},
      {"char", {"c"}, With<int>({'a', 'Z', ' ', '0'}), true, false, true},
      {"text",
       {"s"},
       With<const char*>({"", "a", "hello", "a longer text here"}),
       true,
       false,
       true},
      {"wide_char", {"lc"}, With<wint_t>({L'a', L'7'}), true, false, true},
      {"wide_text", {"ls"}, With<const wchar_t*>({L"", L"wide text"}), true, false, true},
      {"double",
       {"e", "E", "f", "F", "g", "G"},
       With<double>({0.0, -0.0, 1.0, -1.5, 3.14159265358979, 1e-7, 123456789.0, 1e300, DBL_MIN,
                     HUGE_VAL, -HUGE_VAL, NAN})},
      {"long_double", {"Le", "Lf", "Lg"}, With<long double>({0.0L, -2.5L, 1e100L, 1e-20L})},
  };

  std::vector<Disagreement> bad;
  int checked = 0;
  for (const AgreementRow& row : rows) {
    for (const std::string& conv : row.conversions) {
      for (const char* flags : kFlags) {
        // strchr looks through the whole flag set, so combined sets such as "-#" and "#0" are left
        // out too.
        if (row.skipAlternate && std::strchr(flags, '#')) continue;
        if (row.skipSign && (std::strchr(flags, '+') || std::strchr(flags, ' '))) continue;
        // '0' with c, s and p is undefined in C; this engine pads texts with blanks.
        for (const char* width : kWidths) {
          for (const char* precision : kPrecisions) {
            if (row.skipPrecision && *precision) continue;
            // The brackets make padding visible in a report and check that plain text after a
            // conversion lands in the right place. Flags "-", width "5", precision ".3" and "d"
            // give "[%-5.3d]", which prints 42 as "[042  ]".
            row.run(std::string("[%") + flags + width + precision + conv + "]", &bad, &checked);
          }
        }
      }
    }
  }
  // A null pointer prints "(nil)" in both, padded with blanks.
  for (const char* f : {"%p", "%10p", "%-10p|"}) Compare<void*>(f, nullptr, &bad, &checked);
  // Several conversions and plain text in one format.
  Compare<int>("a %d b %% c", 5, &bad, &checked);

  std::string report;
  // At most 20 differences are listed, since one fault in the engine can break thousands of
  // formats; the total is printed beside them.
  for (size_t i = 0; i < bad.size() && i < 20; ++i) {
    report += bad[i].format + ": libc [" + bad[i].want + "] ours [" + bad[i].got + "]\n";
  }
  EXPECT_TRUE(bad.empty()) << bad.size() << " of " << checked << " disagree:\n" << report;
  // Guards against a grid that was skipped by mistake. The unsigned row alone, which has no skips,
  // makes 4 x 455 x 6 = 10,920 comparisons.
  EXPECT_GT(checked, 10000);
}

}  // namespace

namespace {

// Widths above 512 are padded by the engine itself and precisions beyond
// the exact digits of a finite value are completed with zeros by it; the
// text must still be the C library's, byte for byte.
TEST(SecurecFormatAgreement, LargeWidthsAndPrecisionsMatchTheCLibrary) {
  // Room for the longest text: 1e4000L with 17,000 decimals takes 4001 + 1 + 17,000 = 21,002
  // characters. Both buffers are on the heap and are reused for the whole test.
  std::vector<char> want(40000), got(40000);
  int checked = 0;
  std::string report;
  // The value's type is deduced, so a double and a long double each reach the variadic calls
  // unchanged, as the conversion requires.
  auto compare = [&](const std::string& fmt, auto value) {
    const int wantLen = std::snprintf(want.data(), want.size(), fmt.c_str(), value);
    const int gotLen = sprintf_s(got.data(), got.size(), fmt.c_str(), value);
    ++checked;
    if (wantLen != gotLen || std::strcmp(want.data(), got.data()) != 0) {
      // Stops collecting at about 2000 characters; the texts themselves can be thousands of
      // characters long, so their lengths are reported instead.
      if (report.size() < 2000)
        report += fmt + " disagrees (lengths " + std::to_string(wantLen) + ", " +
                  std::to_string(gotLen) + ")\n";
    }
  };
  // The tiny value is the smallest double, 2 to the power -1074, which has 1074 decimals. With
  // ".3000" and "f" the last 1926 digits are therefore zeros that carry no information, but they
  // must still be there. The infinities and the NaN have no digits to complete, so precision must
  // not lengthen them.
  const double doubles[] = {0.0, -1.5, 1e300, -4.9e-324, 123.456, HUGE_VAL, -HUGE_VAL, NAN};
  for (const char* flags : {"", "-", "0", "+0", " 0", "-+", "#", "#0", "+"}) {
    for (const char* conv : {"e", "E", "f", "F", "g", "G"}) {
      // Some entries are a large width, some a large precision, and "2000.1500" is both, so that
      // padding and completion with zeros meet in one text. The last one starts with a minus sign,
      // which is read as one more flag.
      for (const char* wp : {"600", "1500.3", ".1101", ".3000", "2000.1500", "-1.1200"}) {
        for (double v : doubles) compare(std::string("%") + flags + wp + conv, v);
      }
    }
  }
  // 1e4000L is beyond the range of double, so a detour through double would turn it into infinity.
  // On x86 the last value is the smallest long double, 2 to the power -16445, with 16,445
  // decimals; the precisions above are chosen to go past that.
  const long double longs[] = {0.0L, -2.5L, 1e4000L, 3.6e-4951L};
  for (const char* flags : {"", "-", "0", "#"}) {
    for (const char* conv : {"Le", "Lf", "Lg"}) {
      for (const char* wp : {"700", ".16501", ".17000", "18000.16600"}) {
        for (long double v : longs) compare(std::string("%") + flags + wp + conv, v);
      }
    }
  }
  EXPECT_TRUE(report.empty()) << report;
  // The loops make 9 x 6 x 6 x 8 = 2592 and 4 x 3 x 4 x 4 = 192 comparisons, 2784 in all.
  EXPECT_GT(checked, 2500);
}

// A precision or width from an argument that would need gigabytes from the
// C library's formatter costs only the capacity here.
TEST(SecurecFormatAgreement, HugeStarPrecisionAndWidthStayCheap) {
  char buf[64];
  // The full text would have 2,000,000,002 characters, which still fits an int, so the failure
  // comes from the 64-byte destination, and sprintf_s leaves it empty.
  EXPECT_EQ(sprintf_s(buf, sizeof buf, "%.*f", 2000000000, 1.0), -1);
  EXPECT_STREQ(buf, "");
  // With a count below the size the front of the text is kept: sign, digit, point and seven zeros
  // make the ten characters. They must be right although the rest is not produced.
  EXPECT_EQ(snprintf_s(buf, sizeof buf, 10, "%.*e", 1500000000, -2.0), -1);
  EXPECT_STREQ(buf, "-2.0000000");
  // The number stands at the far right of its field, so the five characters that are kept are
  // padding.
  EXPECT_EQ(snprintf_s(buf, sizeof buf, 5, "%*g", 2000000000, 1.0), -1);
  EXPECT_STREQ(buf, "     ");
  EXPECT_EQ(snprintf_s(buf, sizeof buf, 5, "%0*.*f", 2000000000, 2000000000, -1.0), -1);
  EXPECT_STREQ(buf, "-0000");
}

}  // namespace

// Bounded string functions: strcpy_s, strncpy_s, strcat_s, strncat_s, wcscpy_s and
// strtok_s. Each table row states the call, the result and the destination's
// text afterwards; guard bytes prove nothing is written outside the size.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/securec/securec.h"
#include "support/tests/securec_guard.h"

namespace {

using securec_test::Guarded;

constexpr size_t kNull = SIZE_MAX;  // marks a null pointer in the tables

// A row drives one of four functions: count reaches the two n-functions and stays 0 in the other
// rows. The before text must fit the real buffer together with its terminator, because the test
// copies it in with memcpy; that is why the rows of size 3 start from "xy" and those of size 1
// from "".
struct StrCase {
  const char* name;
  const char* fn;      // "strcpy_s", "strncpy_s", "strcat_s", "strncat_s"
  const char* before;  // destination text before the call (nullptr: all 'Z', no terminator)
  size_t destMax;      // stated size; the buffer has max(destMax, 64) real bytes
  bool nullDest;
  const char* src;  // nullptr: null source
  size_t count;     // for the n-functions
  errno_t want;
  const char* after;  // destination text afterwards; nullptr: untouched
};

// These stand before the table because its initializer takes their c_str() pointers, and objects
// in one source file are initialized in order of definition. With its terminator k31 needs exactly
// 32 bytes and k32 needs 33, so the two fall on either side of a size of 32.
const std::string k31(31, 'a');
const std::string k32(32, 'b');
const std::string k40(40, 'c');

// Refusals come in two kinds. With a usable destination and size the call empties the text (after
// is ""); with a null destination, a zero size or a size above the maximum it writes nothing
// (after is nullptr). The terminator counts against the size: four characters copied by strncpy_s
// need 5, so size 4 is refused, and "abc" plus "def" needs 7, so size 6 is refused.
const StrCase kStrCases[] = {
    // strcpy_s
    {"cpy_fits", "strcpy_s", "xyz", 16, false, "hello", 0, EOK, "hello"},
    {"cpy_empty_source", "strcpy_s", "xyz", 16, false, "", 0, EOK, ""},
    {"cpy_31_into_32", "strcpy_s", "", 32, false, k31.c_str(), 0, EOK, k31.c_str()},
    {"cpy_32_into_32", "strcpy_s", "xyz", 32, false, k32.c_str(), 0, ERANGE_AND_RESET, ""},
    {"cpy_40_long_copy", "strcpy_s", "", 64, false, k40.c_str(), 0, EOK, k40.c_str()},
    {"cpy_exact_fit_size_one", "strcpy_s", "", 1, false, "", 0, EOK, ""},
    {"cpy_one_into_size_one", "strcpy_s", "", 1, false, "q", 0, ERANGE_AND_RESET, ""},
    {"cpy_size_zero", "strcpy_s", "xyz", 0, false, "q", 0, SECUREC_ERANGE, nullptr},
    {"cpy_size_above_max", "strcpy_s", "xyz", SECUREC_STRING_MAX_LEN + 1, false, "q", 0,
     SECUREC_ERANGE, nullptr},
    {"cpy_null_dest", "strcpy_s", "xyz", 16, true, "q", 0, SECUREC_EINVAL, nullptr},
    {"cpy_null_src", "strcpy_s", "xyz", 16, false, nullptr, 0, EINVAL_AND_RESET, ""},
    // strncpy_s
    {"ncpy_count_zero", "strncpy_s", "xyz", 16, false, "hello", 0, EOK, ""},
    {"ncpy_10_count4_size5", "strncpy_s", "xyz", 5, false, "abcdefghij", 4, EOK, "abcd"},
    {"ncpy_10_count4_size4", "strncpy_s", "xyz", 4, false, "abcdefghij", 4, ERANGE_AND_RESET, ""},
    {"ncpy_short_source", "strncpy_s", "xyz", 16, false, "ab", 10, EOK, "ab"},
    {"ncpy_source_fills_exactly", "strncpy_s", "xy", 3, false, "ab", 10, EOK, "ab"},
    {"ncpy_source_too_long", "strncpy_s", "xy", 3, false, "abc", 10, ERANGE_AND_RESET, ""},
    {"ncpy_count_above_max", "strncpy_s", "xyz", 16, false, "ab", SECUREC_STRING_MAX_LEN + 1,
     ERANGE_AND_RESET, ""},
    {"ncpy_null_src", "strncpy_s", "xyz", 16, false, nullptr, 3, EINVAL_AND_RESET, ""},
    {"ncpy_null_dest", "strncpy_s", "xyz", 16, true, "ab", 3, SECUREC_EINVAL, nullptr},
    {"ncpy_size_zero", "strncpy_s", "xyz", 0, false, "ab", 3, SECUREC_ERANGE, nullptr},
    // strcat_s
    {"cat_appends", "strcat_s", "abc", 16, false, "def", 0, EOK, "abcdef"},
    {"cat_fills_exactly", "strcat_s", "abc", 7, false, "def", 0, EOK, "abcdef"},
    {"cat_one_too_many", "strcat_s", "abc", 6, false, "def", 0, ERANGE_AND_RESET, ""},
    {"cat_empty_source", "strcat_s", "abc", 4, false, "", 0, EOK, "abc"},
    {"cat_no_terminator", "strcat_s", nullptr, 10, false, "d", 0, EINVAL_AND_RESET, ""},
    {"cat_null_src", "strcat_s", "abc", 16, false, nullptr, 0, EINVAL_AND_RESET, ""},
    {"cat_null_dest", "strcat_s", "abc", 16, true, "d", 0, SECUREC_EINVAL, nullptr},
    {"cat_size_zero", "strcat_s", "abc", 0, false, "d", 0, SECUREC_ERANGE, nullptr},
    {"cat_size_above_max", "strcat_s", "abc", SIZE_MAX, false, "d", 0, SECUREC_ERANGE, nullptr},
    // strncat_s
    {"ncat_count_limits", "strncat_s", "abc", 16, false, "defgh", 2, EOK, "abcde"},
    {"ncat_source_ends_first", "strncat_s", "abc", 16, false, "de", 10, EOK, "abcde"},
    {"ncat_count_zero", "strncat_s", "abc", 16, false, "de", 0, EOK, "abc"},
    {"ncat_fills_exactly", "strncat_s", "abc", 6, false, "defgh", 2, EOK, "abcde"},
    {"ncat_too_long", "strncat_s", "abc", 5, false, "defgh", 2, ERANGE_AND_RESET, ""},
    {"ncat_count_above_max", "strncat_s", "abc", 16, false, "de", SECUREC_STRING_MAX_LEN + 1,
     ERANGE_AND_RESET, ""},
    {"ncat_no_terminator", "strncat_s", nullptr, 10, false, "d", 1, EINVAL_AND_RESET, ""},
    {"ncat_null_src", "strncat_s", "abc", 16, false, nullptr, 1, EINVAL_AND_RESET, ""},
    {"ncat_null_dest", "strncat_s", "abc", 16, true, "d", 1, SECUREC_EINVAL, nullptr},
    {"ncat_size_zero", "strncat_s", "abc", 0, false, "d", 1, SECUREC_ERANGE, nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StrCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const StrCase& c, std::ostream* os) { *os << c.name; }

class SecurecStr : public ::testing::TestWithParam<StrCase> {};

TEST_P(SecurecStr, ResultAndDestination) {
  const StrCase& c = GetParam();
  // Sizes 1 to 64 are used as they are, so the guard begins right after the last byte the call may
  // write. Size 0 gets 16 real bytes, which gives the untouched check something to compare. Sizes
  // above 64 get 64 bytes, so those rows depend on the call refusing before it writes.
  const size_t real = c.destMax <= 64 ? (c.destMax == 0 ? 16 : c.destMax) : 64;
  Guarded<char> buf(real, 'Z');
  if (c.before != nullptr) std::memcpy(buf.data(), c.before, std::strlen(c.before) + 1);
  // Taken after the starting text is in place and before the call, so it holds exactly what an
  // untouched destination must still contain.
  std::vector<char> snapshot(buf.data(), buf.data() + real);
  char* dest = c.nullDest ? nullptr : buf.data();
  // A std::string makes the tests below compare contents; two const char* would be compared by
  // address.
  const std::string fn = c.fn;
  // If fn matches none of the four names, got stays -1 and the comparison with want fails, so a
  // misspelt row cannot pass unnoticed.
  errno_t got = -1;
  if (fn == "strcpy_s") got = strcpy_s(dest, c.destMax, c.src);
  if (fn == "strncpy_s") got = strncpy_s(dest, c.destMax, c.src, c.count);
  if (fn == "strcat_s") got = strcat_s(dest, c.destMax, c.src);
  if (fn == "strncat_s") got = strncat_s(dest, c.destMax, c.src, c.count);
  EXPECT_EQ(got, c.want) << c.name;
  EXPECT_TRUE(buf.GuardsIntact()) << c.name << " wrote outside the destination";
  if (c.after == nullptr) {
    // Covers all real bytes and not just the text, so a stray write behind the terminator is
    // caught too.
    EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), buf.data()))
        << c.name << " must leave the destination untouched";
  } else {
    EXPECT_EQ(buf.Text(), c.after) << c.name;
  }
}

// The row name becomes part of the test name, so names must be unique within the table and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Securec, SecurecStr, ::testing::ValuesIn(kStrCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A source longer than the destination is read only as far as the
// destination could take it: here it has no terminator at all past that.
TEST(SecurecStrBounds, LongSourceIsNotReadToItsEnd) {
  char src[8];
  std::memset(src, 'q', sizeof src);  // no terminator anywhere
  char dest[4] = {'x', 'x', 'x', 'x'};
  // None of the first 4 source bytes is a terminator, which already settles that the text cannot
  // fit.
  EXPECT_EQ(strcpy_s(dest, 4, src), ERANGE_AND_RESET);
  EXPECT_EQ(dest[0], '\0');
  EXPECT_EQ(strncpy_s(dest, 4, src, 3), EOK);
  EXPECT_STREQ(dest, "qqq");
  // The count of 8 exceeds the size and no terminator turns up in time, so this is refused. The
  // emptied destination is also the starting point of the strncat_s call below.
  EXPECT_EQ(strncpy_s(dest, 4, src, 8), ERANGE_AND_RESET);
  EXPECT_EQ(strncat_s(dest, 4, src, 2), EOK);  // dest "" -> "qq"
  EXPECT_STREQ(dest, "qq");
}

// Overlapping string copies and concatenations are refused with 182.
TEST(SecurecStrOverlap, CopiesAndConcatenationsRefuseOverlap) {
  char buf[32];

  // The text is written anew before each strcpy_s call because a refusal puts a terminator into
  // the shared buffer: after the first one buf reads "ab".
  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strcpy_s(buf + 2, 16, buf), EOVERLAP_AND_RESET) << "dest inside source";
  EXPECT_EQ(buf[2], '\0');

  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strcpy_s(buf, 16, buf + 2), EOVERLAP_AND_RESET) << "source inside dest range";
  EXPECT_EQ(buf[0], '\0');

  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strcpy_s(buf, 16, buf), EOK) << "same address is success";
  EXPECT_STREQ(buf, "abcdef");

  std::strcpy(buf, "abcdef");
  // The source fills buf[0] to buf[6] including its terminator, so a destination at buf + 7 shares
  // no byte with it.
  EXPECT_EQ(strcpy_s(buf + 7, 16, buf), EOK) << "adjacent, not overlapping";
  EXPECT_STREQ(buf + 7, "abcdef");

  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strncpy_s(buf + 1, 16, buf, 3), EOVERLAP_AND_RESET);
  std::strcpy(buf, "abcdef");
  EXPECT_EQ(strncpy_s(buf + 4, 16, buf, 3), EOK) << "L+1 = 4 bytes end where dest begins";
  EXPECT_STREQ(buf, "abcdabc");
  std::strcpy(buf, "abcdef");
  // The same address does not make this a no-op: a terminator is still written at index 3.
  EXPECT_EQ(strncpy_s(buf, 16, buf, 3), EOK) << "same address cuts the text at count";
  EXPECT_STREQ(buf, "abc");

  // strcat_s: destination before source, search reaches the source first.
  std::memset(buf, 'z', sizeof buf);
  // The single terminator lies within the stated 32 bytes, so the refusal comes from the overlap
  // and not from an unterminated destination. The search for it runs over buf + 10, where the
  // source starts.
  buf[20] = '\0';
  EXPECT_EQ(strcat_s(buf, 32, buf + 10), EOVERLAP_AND_RESET);
  EXPECT_EQ(buf[0], '\0');

  // strcat_s: destination before source, the write reaches the source.
  std::memset(buf, 0, sizeof buf);
  std::strcpy(buf, "ab");
  std::strcpy(buf + 4, "cdef");
  // The appended "cdef" and its terminator would occupy buf[2] to buf[6], while the source begins
  // at buf[4].
  EXPECT_EQ(strcat_s(buf, 32, buf + 4), EOVERLAP_AND_RESET);
  EXPECT_EQ(buf[0], '\0');

  // strcat_s: source before destination, the read reaches the destination.
  std::memset(buf, 0, sizeof buf);
  std::strcpy(buf, "abcd");  // source "abcd..." runs into the destination at buf+2
  EXPECT_EQ(strcat_s(buf + 2, 16, buf), EOVERLAP_AND_RESET);
  EXPECT_EQ(buf[2], '\0');

  // strcat_s: source before destination but ending before it: fine.
  std::memset(buf, 0, sizeof buf);
  std::strcpy(buf, "xy");
  std::strcpy(buf + 8, "ab");
  EXPECT_EQ(strcat_s(buf + 8, 16, buf), EOK);
  EXPECT_STREQ(buf + 8, "abxy");

  // strncat_s watches the same.
  std::memset(buf, 0, sizeof buf);
  std::strcpy(buf, "ab");
  std::strcpy(buf + 4, "cdef");
  // Two characters from buf[2] put the terminator on buf[4], the first source byte. With a count
  // of 1, as below, the terminator lands on buf[3] and the call goes through.
  EXPECT_EQ(strncat_s(buf, 32, buf + 4, 2), EOVERLAP_AND_RESET);
  std::memset(buf, 0, sizeof buf);
  std::strcpy(buf, "ab");
  std::strcpy(buf + 4, "cdef");
  EXPECT_EQ(strncat_s(buf, 32, buf + 4, 1), EOK) << "one character stops short of the source";
  EXPECT_STREQ(buf, "abc");
}

// A concatenation whose destination has no terminator within its size: 150
// and an empty text, and nothing past the size is read or written.
TEST(SecurecStrCat, TenNonTerminatorBytesGive150) {
  Guarded<char> buf(10, 'k');
  EXPECT_EQ(strcat_s(buf.data(), 10, "x"), EINVAL_AND_RESET);
  EXPECT_EQ(buf.data()[0], '\0');
  // Emptying the text means one terminator at the front; the remaining bytes keep their old
  // values.
  for (int i = 1; i < 10; ++i) EXPECT_EQ(buf.data()[i], 'k');
  EXPECT_TRUE(buf.GuardsIntact());
}

struct WcsCase {
  const char* name;
  const wchar_t* src;
  size_t destMax;
  bool nullDest;
  errno_t want;
  const wchar_t* after;  // nullptr: untouched
};

// Sizes count wide characters, not bytes, so "abcd" with its terminator needs 5. A text that is
// too long returns plain SECUREC_ERANGE here and still empties the destination, unlike the narrow
// functions, which return ERANGE_AND_RESET for that case.
const WcsCase kWcsCases[] = {
    {"fits", L"abcd", 5, false, EOK, L"abcd"},
    {"five_into_five_is_34_and_empty", L"abcde", 5, false, SECUREC_ERANGE, L""},
    {"empty_source", L"", 1, false, EOK, L""},
    {"null_source", nullptr, 5, false, EINVAL_AND_RESET, L""},
    {"null_dest", L"ab", 5, true, SECUREC_EINVAL, nullptr},
    {"size_zero", L"ab", 0, false, SECUREC_ERANGE, nullptr},
    {"size_above_wide_max", L"ab", SECUREC_WCHAR_STRING_MAX_LEN + 1, false, SECUREC_ERANGE,
     nullptr},
};

void PrintTo(const WcsCase& c, std::ostream* os) { *os << c.name; }

class SecurecWcs : public ::testing::TestWithParam<WcsCase> {};

TEST_P(SecurecWcs, ResultAndDestination) {
  const WcsCase& c = GetParam();
  // The non-zero fill means the buffer starts without a terminator, so an empty text afterwards
  // must have been written by the call.
  Guarded<wchar_t> buf(8, 0x77);
  std::vector<wchar_t> snapshot(buf.data(), buf.data() + 8);
  const errno_t got = wcscpy_s(c.nullDest ? nullptr : buf.data(), c.destMax, c.src);
  EXPECT_EQ(got, c.want) << c.name;
  EXPECT_TRUE(buf.GuardsIntact()) << c.name;
  if (c.after == nullptr) {
    EXPECT_TRUE(std::equal(snapshot.begin(), snapshot.end(), buf.data())) << c.name;
  } else {
    // Wrapped in std::wstring to compare the characters; the bare pointers would be compared by
    // address.
    EXPECT_EQ(std::wstring(buf.data()), std::wstring(c.after)) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecWcs, ::testing::ValuesIn(kWcsCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SecurecWcsOverlap, RefusedBothWays) {
  wchar_t buf[16] = L"abcdef";
  EXPECT_EQ(wcscpy_s(buf + 2, 8, buf), EOVERLAP_AND_RESET);
  EXPECT_EQ(buf[2], L'\0');
  std::wcscpy(buf, L"abcdef");
  EXPECT_EQ(wcscpy_s(buf, 8, buf + 2), EOVERLAP_AND_RESET);
  EXPECT_EQ(buf[0], L'\0');
  std::wcscpy(buf, L"abcdef");
  EXPECT_EQ(wcscpy_s(buf, 8, buf), EOK);
  EXPECT_EQ(std::wstring(buf), L"abcdef");
}

TEST(SecurecStrtok, CommaSeparatedTokens) {
  // This has to be a writable array, since strtok_s overwrites delimiters with terminators. The
  // two commas in a row act as one separator, so no empty token appears between "a" and "b".
  char text[] = "a,,b";
  char* ctx = nullptr;
  char* t = strtok_s(text, ",", &ctx);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "a");
  t = strtok_s(nullptr, ",", &ctx);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "b");
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr);
  EXPECT_EQ(strtok_s(nullptr, ",", &ctx), nullptr) << "stays at the end";
}

TEST(SecurecStrtok, EdgeCases) {
  char* ctx = nullptr;
  char text[] = "  x y  ";
  // The two refused calls must leave text alone, because the same array is split further down and
  // still has to yield "x" and "y".
  EXPECT_EQ(strtok_s(text, nullptr, &ctx), nullptr) << "null delimiter set";
  EXPECT_EQ(strtok_s(text, " ", nullptr), nullptr) << "null context";
  ctx = nullptr;
  EXPECT_EQ(strtok_s(nullptr, " ", &ctx), nullptr) << "null text and null saved position";

  EXPECT_STREQ(strtok_s(text, " ", &ctx), "x");
  EXPECT_STREQ(strtok_s(nullptr, " ", &ctx), "y");
  EXPECT_EQ(strtok_s(nullptr, " ", &ctx), nullptr);
  // At the end the context points at the terminator instead of becoming null, so a further call
  // finds an empty rest.
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(*ctx, '\0') << "the end is saved";

  char all[] = "one,two";
  // A non-null text starts afresh, whatever position ctx still holds from the previous string.
  EXPECT_STREQ(strtok_s(all, "", &ctx), "one,two") << "empty set: the whole rest is one token";
  EXPECT_EQ(*ctx, '\0');

  char only[] = ",,,";
  EXPECT_EQ(strtok_s(only, ",", &ctx), nullptr);
  // All three delimiters are skipped, which leaves the saved position on the terminator at index
  // 3.
  EXPECT_EQ(ctx, only + 3);

  char tail[] = "k;";
  EXPECT_STREQ(strtok_s(tail, ";", &ctx), "k");
  EXPECT_EQ(ctx, tail + 2) << "position after the overwritten delimiter";
  EXPECT_EQ(strtok_s(nullptr, ";", &ctx), nullptr);
}

}  // namespace

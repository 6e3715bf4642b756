// Bounded memory functions: memcpy_s, memmove_s and memset_s. Each case states the call,
// the result and what the destination holds afterwards; guard bytes around
// every destination prove nothing is written outside the stated size.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/securec/securec.h"
#include "support/tests/securec_guard.h"

namespace {

using securec_test::Guarded;

// This value occurs nowhere in kSource and is not 0, so a byte left alone can be told from a
// copied byte and from a zeroed one.
constexpr unsigned char kFill = 0xEE;  // destination contents before a call

enum class After {
  kUntouched,  // every byte still kFill
  kZeroed,     // every byte 0
  kCopied,     // first `count` bytes are the source, the rest untouched
};

enum class Src { kNormal, kNull };
enum class Dst { kNormal, kNull };

// One row of the copy table. The stated size and the real size are separate, so a row can pass a
// size the function has to refuse while the buffer behind it stays small.
struct CopyCase {
  const char* name;
  size_t destMax;  // stated size
  size_t real;     // real size of the destination buffer (<= destMax only when equal)
  Src src;
  Dst dst;
  size_t count;
  errno_t want;
  After after;
};

// Elements without an initialiser are 0, but the successful copies take at most the first 16,
// which are 1 to 16. A copied byte therefore never looks like a zeroed one.
const unsigned char kSource[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                   12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                   23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};

// Rows with two bad arguments pin the order of the checks: stated size, null destination, null
// source, then count. Size 0 with a null destination gives SECUREC_ERANGE, and a null source with
// count 99 gives EINVAL_AND_RESET rather than ERANGE_AND_RESET. The destination is zeroed only
// once its size and pointer have been accepted.
const CopyCase kCopyCases[] = {
    {"copies_count_bytes", 16, 16, Src::kNormal, Dst::kNormal, 10, EOK, After::kCopied},
    {"copies_whole_size", 16, 16, Src::kNormal, Dst::kNormal, 16, EOK, After::kCopied},
    {"count_zero_copies_nothing", 16, 16, Src::kNormal, Dst::kNormal, 0, EOK, After::kUntouched},
    {"size_zero", 0, 16, Src::kNormal, Dst::kNormal, 0, SECUREC_ERANGE, After::kUntouched},
    {"size_above_max", SECUREC_STRING_MAX_LEN + 1, 16, Src::kNormal, Dst::kNormal, 4,
     SECUREC_ERANGE, After::kUntouched},
    {"size_all_ones", SIZE_MAX, 16, Src::kNormal, Dst::kNormal, 4, SECUREC_ERANGE,
     After::kUntouched},
    {"size_checked_before_null_dest", 0, 16, Src::kNormal, Dst::kNull, 4, SECUREC_ERANGE,
     After::kUntouched},
    {"null_dest", 16, 16, Src::kNormal, Dst::kNull, 4, SECUREC_EINVAL, After::kUntouched},
    {"null_dest_and_src", 16, 16, Src::kNull, Dst::kNull, 4, SECUREC_EINVAL, After::kUntouched},
    {"null_src_zeroes_16_bytes", 16, 16, Src::kNull, Dst::kNormal, 8, EINVAL_AND_RESET,
     After::kZeroed},
    {"null_src_count_zero_still_150", 16, 16, Src::kNull, Dst::kNormal, 0, EINVAL_AND_RESET,
     After::kZeroed},
    {"null_src_before_count_check", 16, 16, Src::kNull, Dst::kNormal, 99, EINVAL_AND_RESET,
     After::kZeroed},
    {"count_17_into_16", 16, 16, Src::kNormal, Dst::kNormal, 17, ERANGE_AND_RESET, After::kZeroed},
    {"count_above_max", 16, 16, Src::kNormal, Dst::kNormal, SIZE_MAX, ERANGE_AND_RESET,
     After::kZeroed},
    {"size_one", 1, 1, Src::kNormal, Dst::kNormal, 1, EOK, After::kCopied},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class SecurecMemCopy : public ::testing::TestWithParam<CopyCase> {};

// Both functions run through the same row, since they differ only for overlapping ranges and no
// row has any.
TEST_P(SecurecMemCopy, ResultAndDestination) {
  const CopyCase& c = GetParam();
  for (int which = 0; which < 2; ++which) {
    const char* fn = which == 0 ? "memcpy_s" : "memmove_s";
    // A fresh buffer for each function, otherwise the bytes left by memcpy_s would be judged as
    // the result of memmove_s.
    Guarded<unsigned char> buf(c.real, kFill);
    unsigned char* dest = c.dst == Dst::kNull ? nullptr : buf.data();
    const unsigned char* src = c.src == Src::kNull ? nullptr : kSource;
    const errno_t got = which == 0 ? memcpy_s(dest, c.destMax, src, c.count)
                                   : memmove_s(dest, c.destMax, src, c.count);
    EXPECT_EQ(got, c.want) << fn << " " << c.name;
    EXPECT_TRUE(buf.GuardsIntact()) << fn << " " << c.name << " wrote outside the destination";
    switch (c.after) {
      case After::kUntouched:
        EXPECT_TRUE(buf.AllBytes(kFill)) << fn << " " << c.name << " must leave it untouched";
        break;
      case After::kZeroed:
        EXPECT_TRUE(buf.AllBytes(0)) << fn << " " << c.name << " must zero all size bytes";
        break;
      case After::kCopied:
        EXPECT_EQ(0, std::memcmp(buf.data(), kSource, c.count)) << fn << " " << c.name;
        // The tail beyond the count must keep its fill: with count 10 and size 16, bytes 10 to 15
        // are still kFill.
        for (size_t i = c.count; i < c.real; ++i) {
          EXPECT_EQ(buf.data()[i], kFill) << fn << " " << c.name << " byte " << i;
        }
        break;
    }
  }
}

// The row name becomes part of the test name, so it has to be unique in the table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Securec, SecurecMemCopy, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Overlap: memcpy_s refuses and zeroes, memmove_s moves.
TEST(SecurecMemOverlap, CopyToFourBytesHigherIsRefusedMoveWorks) {
  unsigned char block[16];
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
  // Destination block+4 of size 8, source block, count 8: ranges overlap.
  EXPECT_EQ(memcpy_s(block + 4, 8, block, 8), EOVERLAP_AND_RESET);
  // The destination is block[4] to block[11] and the source block[0] to block[7]. Only the
  // destination is cleared, so the source loses its shared half, block[4] to block[7], and keeps 1
  // to 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], i + 1) << "source head must stay";
  for (int i = 4; i < 12; ++i) EXPECT_EQ(block[i], 0) << "destination must be zeroed at " << i;
  for (int i = 12; i < 16; ++i) EXPECT_EQ(block[i], i + 1) << "bytes past the size untouched";

  // The refused copy zeroed part of the block, so the pattern is written again before each further
  // call.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(memmove_s(block + 4, 8, block, 8), EOK);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(block[i], i + 1);
  // block[i] receives the old block[i - 4], which held i - 3. At i = 8 that is 5; a plain forward
  // byte loop would have overwritten block[4] first and delivered 1.
  for (int i = 4; i < 12; ++i) EXPECT_EQ(block[i], i - 3) << "memmove_s must move at " << i;

  // Downward overlap as well.
  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
  // Clearing covers the stated size of 16, not the count of 8, so the whole source is wiped too.
  EXPECT_EQ(memcpy_s(block, 16, block + 4, 8), EOVERLAP_AND_RESET);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], 0) << "all 16 destination bytes zeroed";

  for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
  EXPECT_EQ(memmove_s(block, 16, block + 4, 8), EOK);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], i + 5);
}

// Ranges are half-open: bytes 0 to 7 and 8 to 15 touch but share nothing, in either direction.
TEST(SecurecMemOverlap, AdjacentRangesAreNotOverlap) {
  unsigned char block[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(memcpy_s(block + 8, 8, block, 8), EOK);
  EXPECT_EQ(0, std::memcmp(block, block + 8, 8));
  EXPECT_EQ(memcpy_s(block, 8, block + 8, 8), EOK);
}

// Equal pointers are the exception to the overlap rule: all 8 bytes are shared, yet memcpy_s
// returns EOK and does not zero them.
TEST(SecurecMemOverlap, SameAddressIsSuccessAndUntouched) {
  unsigned char block[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  EXPECT_EQ(memcpy_s(block, 8, block, 8), EOK);
  EXPECT_EQ(memmove_s(block, 8, block, 8), EOK);
  EXPECT_EQ(block[0], 9);
  EXPECT_EQ(block[7], 2);
}

struct SetCase {
  const char* name;
  size_t destMax;
  bool nullDest;
  size_t count;
  errno_t want;
  size_t filled;  // bytes holding the fill value afterwards; the rest untouched
};

// Size 0 is accepted only with count 0 and a non-null destination. A count above the size still
// fills the whole stated size with the requested value, not with zeros, and reports
// ERANGE_AND_RESET: 9 into 8 sets 8 bytes.
const SetCase kSetCases[] = {
    {"fills_count", 8, false, 5, EOK, 5},
    {"fills_size", 8, false, 8, EOK, 8},
    {"count_zero", 8, false, 0, EOK, 0},
    {"size_zero_count_zero_succeeds", 0, false, 0, EOK, 0},
    {"size_zero_count_one", 0, false, 1, SECUREC_ERANGE, 0},
    {"size_above_max", SECUREC_STRING_MAX_LEN + 1, false, 9, SECUREC_ERANGE, 0},
    {"null_dest", 8, true, 4, SECUREC_EINVAL, 0},
    {"null_dest_size_zero", 0, true, 0, SECUREC_ERANGE, 0},
    {"count_9_into_8_fills_8", 8, false, 9, ERANGE_AND_RESET, 8},
    {"count_all_ones", 8, false, SIZE_MAX, ERANGE_AND_RESET, 8},
};

void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SecurecMemSet : public ::testing::TestWithParam<SetCase> {};

TEST_P(SecurecMemSet, ResultAndDestination) {
  const SetCase& c = GetParam();
  // The buffer has 8 bytes whatever size the row states, so filling 9 bytes in the size_above_max
  // row would hit a guard.
  Guarded<unsigned char> buf(8, kFill);
  const errno_t got = memset_s(c.nullDest ? nullptr : buf.data(), c.destMax, 0x3C, c.count);
  EXPECT_EQ(got, c.want) << c.name;
  EXPECT_TRUE(buf.GuardsIntact()) << c.name << " wrote outside the destination";
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(buf.data()[i], i < c.filled ? 0x3C : kFill) << c.name << " byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Securec, SecurecMemSet, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fast path (inline moves up to 64 bytes, the block copy above) must
// give the same bytes as memcpy at every short size and alignment, and write
// nothing outside [dest, dest + count).
TEST(SecurecMemCopyBlock, MatchesMemcpyAcrossSizesAndAlignments) {
  std::vector<unsigned char> src(1600);
  // The step 31 is odd, so the byte values repeat only after 256 positions and a copy from a
  // slightly wrong offset shows up.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 31 + 7);
  std::vector<size_t> sizes;
  for (size_t n = 1; n <= 100; ++n) sizes.push_back(n);
  sizes.push_back(1500);
  for (size_t n : sizes) {
    for (size_t off = 0; off < 16; ++off) {
      std::vector<unsigned char> want(1600 + 32, 0xC3), got(1600 + 32, 0xC3);
      // The two offsets add up to 15, so they are never equal: 0 pairs with 15, 7 with 8. The
      // furthest byte read is 15 + 1500 - 1 = 1514, inside the source.
      std::memcpy(want.data() + off, src.data() + (15 - off), n);
      ASSERT_EQ(memcpy_s(got.data() + off, n, src.data() + (15 - off), n), EOK);
      // Whole vectors are compared, so a stray write before or after the copied range fails as
      // well as a wrong byte inside it.
      ASSERT_EQ(want, got) << "size " << n << " offset " << off;
    }
  }
}

}  // namespace

// The vector rows (NEON, x86-64) of the analysis tables (SATD, CTU gradient planes, non-zero
// count, mean absolute deviation, skin test, histogram sorts, half-resolution
// picture, 8x8 gradient sums) against the plain row: random and extreme
// inputs, every shape or argument value the slot takes, outputs between
// guard bytes, and inputs that end exactly where the plain kernel stops
// reading, so that AddressSanitizer reports any read beyond it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/neon/analysis_neon.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/kernels/x86/distortion_avx2.h"
#include "codecs/screen_encoder/kernels/x86/distortion_sse2.h"
#include "support/simd/cpu_features.h"

namespace kernel_analysis_neon_test {
namespace {

using namespace qze;

constexpr int kPlain = 0;
// Each vector row (1 NEON, 2 x86-64) against the plain row: the tests
// take the row as their parameter.
class KernelAnalysisRowTest : public ::testing::TestWithParam<int> {};
constexpr uint8_t kGuard = 0x5A;

struct Rng {
  uint32_t s = 0xA54FF53Au;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// A w x h byte block at the very end of its allocation (the last sample of
// the last row is the allocation's last byte), `misalign` bytes off the
// allocator's alignment.
struct Tight {
  int stride;
  std::vector<uint8_t> mem;
  uint8_t* at;
  Tight(int w, int h, int extraStride, int misalign) : stride(w + extraStride) {
    mem.assign(static_cast<size_t>(misalign) + static_cast<size_t>(h - 1) * stride + w, 0);
    at = mem.data() + misalign;
  }
};

enum class Pattern { kRandom, kAll0, kAll255, kChecker, kOneDiff };

uint8_t SampleOf(Pattern p, Rng* rng, int x, int y, bool second) {
  switch (p) {
    case Pattern::kRandom: return static_cast<uint8_t>(rng->Range(0, 255));
    case Pattern::kAll0: return second ? 255 : 0;
    case Pattern::kAll255: return second ? 0 : 255;
    // Differences of +-255 in a checkerboard drive Hadamard coefficients to
    // their extremes.
    case Pattern::kChecker: return static_cast<uint8_t>(((x + y) & 1) != second ? 255 : 0);
    case Pattern::kOneDiff: return static_cast<uint8_t>(second && x == 3 && y == 2 ? 101 : 100);
  }
  return 0;
}

// Every SATD shape and input pattern through `satd` (a table entry `entry`
// when it is a table's, else the same function for every shape) against
// the plain row.
void CheckSatdAgainstPlain(const CalSadFn* row, const char* name) {
  struct Shape {
    int w, h;
  };
  const Shape shapes[kSatdShapes] = {{4, 4},  {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},  {8, 4},
                                     {8, 16}, {16, 8},  {16, 32}, {32, 16}, {32, 64}, {64, 32}};
  Rng rng;
  for (int e = 0; e < kSatdShapes; ++e) {
    const int w = shapes[e].w, h = shapes[e].h;
    for (Pattern p : {Pattern::kRandom, Pattern::kAll0, Pattern::kAll255, Pattern::kChecker, Pattern::kOneDiff}) {
      Tight a(w, h, rng.Range(0, 5), rng.Range(0, 15));
      Tight b(w, h, rng.Range(0, 5), rng.Range(0, 15));
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          a.at[y * a.stride + x] = SampleOf(p, &rng, x, y, false);
          b.at[y * b.stride + x] = SampleOf(p, &rng, x, y, true);
        }
      }
      const uint32_t want = g_wrapCalSatdKernel[kPlain][e](a.at, a.stride, b.at, b.stride, w, h);
      const uint32_t got = row[e](a.at, a.stride, b.at, b.stride, w, h);
      ASSERT_EQ(got, want) << name << " SATD entry " << e << " (" << w << "x" << h << "), pattern "
                           << static_cast<int>(p);
    }
  }
}

TEST_P(KernelAnalysisRowTest, SatdEntriesEqualThePlainRow) {
  const int kVector = GetParam();
  CheckSatdAgainstPlain(g_wrapCalSatdKernel[kVector], "table row");
  // One difference of 1: the whole 8x8 transform is 64 coefficients of 1,
  // the 4x4 one 16.
  uint8_t x[64], y[64];
  std::memset(x, 100, sizeof(x));
  std::memset(y, 100, sizeof(y));
  y[9] = 101;
  EXPECT_EQ(g_wrapCalSatdKernel[kVector][1](x, 8, y, 8, 8, 8), 16u) << "one difference in an 8x8 tile";
  EXPECT_EQ(g_wrapCalSatdKernel[kVector][6](x, 8, y, 8, 8, 4), 8u) << "one difference in the 4x4 tiles of 8x4";
}

// CTUs at every distance from the right and bottom picture edges that
// changes what is written, with planes between guard words that start out
// holding garbage the kernel must clear.
TEST_P(KernelAnalysisRowTest, CtuGradientPlanesEqualThePlainRow) {
  const int kVector = GetParam();
  Rng rng;
  const int spans[] = {1, 2, 3, 4, 9, 10, 17, 58, 63, 64, 65, 200};
  constexpr int kPlane = 64 * 64;
  constexpr int kPad = 16;
  for (int spanX : spans) {
    for (int spanY : {2, 3, 11, 64, 100}) {
      std::vector<uint8_t> org(kPlane);  // exactly the CTU copy: reads past it leave the buffer
      for (auto& v : org) v = static_cast<uint8_t>(spanX == 58 ? (rng.Range(0, 1) * 255) : rng.Range(0, 255));
      std::vector<int16_t> planes[kKernelRows][3];
      for (int row = 0; row < kKernelRows; ++row) {
        SobelGradientArgs args;
        args.orgY = org.data();
        args.pelX = 64 * rng.Range(0, 3);
        args.pelY = 64 * rng.Range(0, 3);
        args.picWidth = args.pelX + spanX;
        args.picHeight = args.pelY + spanY;
        for (auto& p : planes[row]) p.assign(kPlane + 2 * kPad, static_cast<int16_t>(0x7A7A));
        args.gradientX = planes[row][0].data() + kPad;
        args.gradientY = planes[row][1].data() + kPad;
        args.gradientP = planes[row][2].data() + kPad;
        g_wrapCalcCtuSobelGradient[row][0](&args);
      }
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(planes[kVector][k], planes[kPlain][k])
            << "gradient plane " << k << " (with its guard words) differs, CTU reaching " << spanX << " x " << spanY
            << " samples into the picture";
      }
    }
  }
}

TEST_P(KernelAnalysisRowTest, NonZeroCountEqualsThePlainRow) {
  const int kVector = GetParam();
  Rng rng;
  for (int idx = 0; idx < kSquareSizes; ++idx) {
    const int n = 4 << idx;
    for (int density : {0, 1, 50, 100}) {
      std::vector<int16_t> c(static_cast<size_t>(n) * n);
      for (auto& v : c) {
        const bool set = rng.Range(1, 100) <= density;
        v = set ? static_cast<int16_t>(rng.Range(0, 1) != 0 ? -32768 + rng.Range(0, 3) : rng.Range(1, 32767)) : 0;
      }
      EXPECT_EQ(g_wrapStatNonZeroKernel[kVector][idx](c.data(), n), g_wrapStatNonZeroKernel[kPlain][idx](c.data(), n))
          << "non-zero count of a " << n << "x" << n << " block, " << density << "% set";
    }
  }
}

TEST_P(KernelAnalysisRowTest, MeanDeviationAndSkinTestEqualThePlainRow) {
  const int kVector = GetParam();
  Rng rng;
  for (int trial = 0; trial < 64; ++trial) {
    Tight b(16, 16, rng.Range(0, 9), rng.Range(0, 15));
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        uint8_t v = static_cast<uint8_t>(rng.Range(0, 255));
        if (trial == 0) v = 77;                                      // constant: 0
        if (trial == 1) v = static_cast<uint8_t>(y < 8 ? 0 : 255);  // mean 128, deviation 128
        if (trial == 2) v = static_cast<uint8_t>((x + y) % 2 ? 255 : 254);
        b.at[y * b.stride + x] = v;
      }
    }
    const uint32_t want = g_wrapPREProcGetCuMadi[kPlain][0](b.at, b.stride);
    ASSERT_EQ(g_wrapPREProcGetCuMadi[kVector][0](b.at, b.stride), want) << "mean absolute deviation, trial " << trial;
    if (trial == 0) {
      EXPECT_EQ(want, 0u) << "constant block";
    }
    if (trial == 1) {
      EXPECT_EQ(want, 128u) << "half 0, half 255";
    }
  }
  // Values at and around the skin range's limits, and exact counts of 31
  // and 32 qualifying positions.
  const uint8_t us[] = {99, 100, 101, 126, 127, 128};
  const uint8_t vs[] = {134, 135, 136, 159, 160, 161};
  for (int trial = 0; trial < 64; ++trial) {
    const int stride = 8 + rng.Range(0, 5);
    Tight u(8, 8, stride - 8, rng.Range(0, 7));
    Tight v(8, 8, stride - 8, rng.Range(0, 7));
    const int exact = trial == 0 ? 31 : (trial == 1 ? 32 : -1);
    for (int i = 0; i < 64; ++i) {
      const int p = (i / 8) * stride + i % 8;
      if (exact >= 0) {
        u.at[p] = static_cast<uint8_t>(i < exact ? 110 : 128);
        v.at[p] = 150;
      } else {
        u.at[p] = us[rng.Range(0, 5)];
        v.at[p] = vs[rng.Range(0, 5)];
      }
    }
    uint32_t wantCount = 0xFFFF, gotCount = 0xEEEE;
    const uint32_t want = g_wrapPREProcSkinDetection[kPlain][0](u.at, stride, v.at, &wantCount);
    const uint32_t got = g_wrapPREProcSkinDetection[kVector][0](u.at, stride, v.at, &gotCount);
    ASSERT_EQ(gotCount, wantCount) << "skin count, trial " << trial;
    ASSERT_EQ(got, want) << "skin decision, trial " << trial;
    if (exact >= 0) {
      EXPECT_EQ(got, exact >= 32 ? 1u : 0u) << exact << " qualifying positions";
    }
  }
}

// Lists of every length up to the 256 sample values, keys from a small range
// so that ties are common; stability shows in the colours that move with the
// counts. Guard bytes on both sides of each array.
TEST_P(KernelAnalysisRowTest, HistogramSortsEqualThePlainRow) {
  const int kVector = GetParam();
  Rng rng;
  std::vector<int> lengths;
  for (int n = 0; n <= 40; ++n) lengths.push_back(n);
  for (int n : {63, 64, 65, 127, 128, 129, 200, 255, 256}) lengths.push_back(n);
  for (int n : lengths) {
    for (int range : {1, 4, 255}) {
      std::vector<uint8_t> arrays[kKernelRows][3];
      for (int k = 0; k < 3; ++k) {
        arrays[0][k].assign(static_cast<size_t>(n) + 2, kGuard);
        for (int i = 1; i <= n; ++i) arrays[0][k][static_cast<size_t>(i)] = static_cast<uint8_t>(k == 1 ? i : rng.Range(0, range));
        for (int row = 1; row < kKernelRows; ++row) arrays[row][k] = arrays[0][k];
      }
      for (int row = 0; row < kKernelRows; ++row) {
        g_wrapBubbleSortToNewHistColorAndHistCountQ4[row][0](arrays[row][0].data() + 1, arrays[row][1].data() + 1,
                                                            arrays[row][2].data() + 1, n);
      }
      const char* names[3] = {"third keys", "colours", "counts"};
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(arrays[kVector][k], arrays[kPlain][k]) << names[k] << " after sorting " << n << " entries, keys 0.." << range;
      }
    }
  }
  uint8_t keys[3] = {5, 7, 5};
  uint8_t values[3] = {'a', 'b', 'c'};
  BubbleSort2AryNeon(keys, values, 3);
  EXPECT_TRUE(keys[0] == 7 && keys[1] == 5 && keys[2] == 5 && values[0] == 'b' && values[1] == 'a' && values[2] == 'c')
      << "5, 7, 5 with a, b, c sorts to 7, 5, 5 with b, a, c";
  uint8_t many[9] = {5, 7, 5, 1, 9, 5, 0, 9, 2};
  uint8_t tags[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  BubbleSort2AryNeon(many, tags, 9);
  const uint8_t wantKeys[9] = {9, 9, 7, 5, 5, 5, 2, 1, 0};
  const uint8_t wantTags[9] = {4, 7, 1, 0, 2, 5, 8, 3, 6};
  EXPECT_EQ(std::memcmp(many, wantKeys, 9), 0) << "nine keys in descending order";
  EXPECT_EQ(std::memcmp(tags, wantTags, 9), 0) << "equal keys keep their order";
}

// The destination rows are followed by guard bytes right after the output
// width, and the source ends with the last sample the plain kernel reads.
TEST_P(KernelAnalysisRowTest, HalfResolutionPictureEqualsThePlainRowAndStaysInsideItsRows) {
  const int kVector = GetParam();
  Rng rng;
  for (int outW = 1; outW <= 40; ++outW) {
    for (int outH : {1, 2, 5}) {
      Tight src(2 * outW, 2 * outH, rng.Range(0, 5), rng.Range(0, 15));
      for (auto& v : src.mem) v = static_cast<uint8_t>(outW == 17 ? 255 : rng.Range(0, 255));
      const int dstStride = outW + 16;
      std::vector<uint8_t> dst[kKernelRows];
      for (int row = 0; row < kKernelRows; ++row) {
        dst[row].assign(static_cast<size_t>(dstStride) * outH, kGuard);
        const uint32_t size[2] = {static_cast<uint32_t>(outW), static_cast<uint32_t>(outH)};
        g_wrapFrameInitLowresCoreNew[row][0](src.at, dst[row].data(), src.stride, dstStride, size);
      }
      ASSERT_EQ(dst[kVector], dst[kPlain]) << "half-resolution picture " << outW << "x" << outH
                                           << " (bytes past the output width must stay untouched)";
    }
  }
}

// Entries start at arbitrary values, some close to the 16-bit wrap; the
// block sits at the start of its allocation, so the horizontal sum with a
// start column of 1 or more would leave it if it read the column to its left.
TEST_P(KernelAnalysisRowTest, CuGradientSumsEqualThePlainRow) {
  const int kVector = GetParam();
  Rng rng;
  for (int trial = 0; trial < 200; ++trial) {
    const int stride = 8 + rng.Range(1, 6);
    std::vector<uint8_t> mem(static_cast<size_t>(stride) * 9);
    for (auto& v : mem) v = static_cast<uint8_t>(trial % 5 == 0 ? (rng.Range(0, 1) * 255) : rng.Range(0, 255));
    const uint8_t* block = mem.data() + stride;  // one row above for the vertical sums
    const uint8_t* topRow = mem.data();
    for (int first : {0, 1, 2, 7, 8}) {
      const uint8_t* b = first == 0 ? block : topRow;
      uint16_t acc[kKernelRows][10];
      for (int i = 0; i < 10; ++i) acc[0][i] = acc[1][i] = acc[2][i] = static_cast<uint16_t>(trial % 3 == 0 ? 65530 + rng.Range(0, 5) : rng.Range(0, 900));
      uint32_t total[kKernelRows];
      for (int row = 0; row < kKernelRows; ++row) total[row] = g_wrapCalGradInHorDirForCu8x8[row][0](b, stride, first, acc[row] + 1);
      ASSERT_EQ(total[kVector], total[kPlain]) << "horizontal total, start column " << first;
      ASSERT_EQ(std::memcmp(acc[kVector], acc[kPlain], sizeof(acc[0])), 0) << "horizontal entries, start column " << first;
    }
    for (int edge : {0, 1, 5}) {
      uint16_t acc[kKernelRows][10];
      for (int i = 0; i < 10; ++i) acc[0][i] = acc[1][i] = acc[2][i] = static_cast<uint16_t>(trial % 3 == 0 ? 65530 + rng.Range(0, 5) : rng.Range(0, 900));
      uint32_t total[kKernelRows];
      for (int row = 0; row < kKernelRows; ++row) total[row] = g_wrapCalGradInVerDirForCu8x8[row][0](block, stride, edge, acc[row] + 1);
      ASSERT_EQ(total[kVector], total[kPlain]) << "vertical total, edge flag " << edge;
      ASSERT_EQ(std::memcmp(acc[kVector], acc[kPlain], sizeof(acc[0])), 0) << "vertical entries, edge flag " << edge;
    }
    EXPECT_EQ(g_wrapCalGradInHorDirForCu1x8[kVector][0](block, 0), g_wrapCalGradInHorDirForCu1x8[kPlain][0](block, 0))
        << "one-row gradient";
  }
}

// The x86 row's SATD slots pick AVX2 or SSE2 once by the processor: both
// kernels against the plain row whatever this processor or RTC_SIMD picks.
TEST(KernelSatdX86Test, SseAndAvx2KernelsEqualThePlainRow) {
  CalSadFn sse2[kSatdShapes];
  CalSadFn avx2[kSatdShapes];
  for (int e = 0; e < kSatdShapes; ++e) {
    sse2[e] = CalSatdSse2;
    avx2[e] = CalSatdAvx2;
  }
  CheckSatdAgainstPlain(sse2, "SSE2");
  if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), rtc_simd::kSimdAvx2)) {
    GTEST_SKIP() << "no AVX2 on this processor";
  }
  CheckSatdAgainstPlain(avx2, "AVX2");
}

INSTANTIATE_TEST_SUITE_P(VectorRows, KernelAnalysisRowTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Neon" : "X86");
                         });

}  // namespace
}  // namespace kernel_analysis_neon_test

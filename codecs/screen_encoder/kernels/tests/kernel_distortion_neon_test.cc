// The vector rows (NEON, x86-64) of the distortion tables (SAD, SAD at search positions,
// squared-difference sums, sample sums, bilinear SAD) against the plain row,
// entry by entry: every shape an entry serves and other heights besides,
// random and extreme samples, odd strides, misaligned pointers, and blocks
// that end exactly where the plain kernel stops reading, so that
// AddressSanitizer reports any read beyond it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/neon/distortion_neon.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/testing/alloc_counter.h"

namespace kernel_distortion_neon_test {
namespace {

using namespace qze;

constexpr int kPlain = 0;
// Each vector row (1 NEON, 2 x86-64) against the plain row: the tests
// take the row as their parameter.
class KernelDistortionRowTest : public ::testing::TestWithParam<int> {};

struct Shape {
  int w;
  int h;
};
constexpr Shape kShapes[kBlockShapes] = {{4, 4},   {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},
                                         {8, 4},   {8, 16},  {16, 8},  {16, 32}, {32, 16}, {32, 64},
                                         {64, 32}, {2, 2},   {2, 4},   {4, 2}};

struct Rng {
  uint32_t s = 0x3C6EF372u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

// How a test block's samples are drawn.
enum class Fill { kRandom, kAll0, kAll255, kNearby };

// A w x h block with `margin` samples on every side, in an allocation that
// ends with the last sample of the bottom margin row's right margin, so a
// read past what the block and its margins cover leaves the heap buffer.
// `misalign` shifts the whole block off the allocator's alignment.
struct Plane {
  int w, h, margin, stride;
  std::vector<uint8_t> mem;
  uint8_t* origin;
  Plane(int width, int height, int marginSamples, int extraStride, int misalign)
      : w(width), h(height), margin(marginSamples), stride(width + 2 * marginSamples + extraStride) {
    const int rows = h + 2 * margin;
    const size_t size = static_cast<size_t>(misalign) + static_cast<size_t>(rows > 0 ? rows - 1 : 0) * stride +
                        static_cast<size_t>(w + 2 * margin);
    mem.assign(size, 0);
    origin = mem.data() + misalign + static_cast<ptrdiff_t>(margin) * stride + margin;
  }
  void Draw(Rng* rng, Fill fill, const Plane* near = nullptr) {
    for (size_t i = 0; i < mem.size(); ++i) {
      switch (fill) {
        case Fill::kRandom: mem[i] = static_cast<uint8_t>(rng->Range(0, 255)); break;
        case Fill::kAll0: mem[i] = 0; break;
        case Fill::kAll255: mem[i] = 255; break;
        case Fill::kNearby: {
          const int base = near != nullptr && i < near->mem.size() ? near->mem[i] : 128;
          const int v = base + rng->Range(-3, 3);
          mem[i] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
          break;
        }
      }
    }
  }
};

std::string Case(const char* what, int entry, int w, int h) {
  return std::string(what) + " entry " + std::to_string(entry) + " at " + std::to_string(w) + "x" + std::to_string(h);
}

constexpr Fill kFills[][2] = {{Fill::kRandom, Fill::kRandom},
                              {Fill::kAll255, Fill::kAll0},
                              {Fill::kAll0, Fill::kAll255},
                              {Fill::kRandom, Fill::kNearby}};

// Heights beyond the entry's own: the vector kernels of a width take any
// height, and callers index by width.
std::vector<int> HeightsFor(const Shape& s) {
  std::vector<int> hs = {s.h, 1, 2, 3, 5, 12, 63, 64};
  return hs;
}

TEST_P(KernelDistortionRowTest, SadEntriesEqualThePlainRowForEveryHeight) {
  const int kVector = GetParam();
  Rng rng;
  for (int e = 0; e < kBlockShapes; ++e) {
    const int w = kShapes[e].w;
    for (int h : HeightsFor(kShapes[e])) {
      for (const auto& fill : kFills) {
        const int misalign = rng.Range(0, 15);
        Plane src(w, h, 0, rng.Range(0, 5), misalign);
        Plane ref(w, h, 0, rng.Range(0, 5), 15 - misalign);
        src.Draw(&rng, fill[0]);
        ref.Draw(&rng, fill[1], &src);
        const uint32_t want = g_wrapCalSadKernel[kPlain][e](src.origin, src.stride, ref.origin, ref.stride, w, h);
        const uint32_t got = g_wrapCalSadKernel[kVector][e](src.origin, src.stride, ref.origin, ref.stride, w, h);
        ASSERT_EQ(got, want) << Case("SAD", e, w, h);
      }
    }
  }
}

TEST_P(KernelDistortionRowTest, SadKeepsEveryLaneExactAtTheLargestBlocks) {
  const int kVector = GetParam();
  struct Extreme {
    int entry, w, h;
    uint32_t sad;
  };
  // Every difference 255: each 16-bit lane is at or near its limit before it
  // is widened.
  const Extreme cases[] = {{4, 64, 64, 1044480u}, {12, 64, 32, 522240u}, {11, 32, 64, 522240u},
                           {9, 16, 32, 130560u},  {7, 8, 16, 32640u},    {5, 4, 8, 8160u}};
  for (const Extreme& c : cases) {
    Plane a(c.w, c.h, 0, 0, 0);
    Plane b(c.w, c.h, 0, 0, 0);
    Rng rng;
    a.Draw(&rng, Fill::kAll255);
    b.Draw(&rng, Fill::kAll0);
    EXPECT_EQ(g_wrapCalSadKernel[kVector][c.entry](a.origin, a.stride, b.origin, b.stride, c.w, c.h), c.sad)
        << Case("largest SAD", c.entry, c.w, c.h);
  }
}

TEST_P(KernelDistortionRowTest, SearchPositionSadsEqualThePlainRowInPatternOrder) {
  const int kVector = GetParam();
  Rng rng;
  const int counts[3] = {4, 6, 8};
  for (int pattern = 0; pattern < 3; ++pattern) {
    for (int e = 0; e < kBlockShapes; ++e) {
      const int w = kShapes[e].w;
      for (int h : {kShapes[e].h, 3, 64}) {
        for (const auto& fill : kFills) {
          // The patterns reach two samples out on every side: the reference
          // plane holds exactly that margin.
          Plane src(w, h, 0, rng.Range(0, 3), rng.Range(0, 7));
          Plane ref(w, h, 2, rng.Range(0, 3), rng.Range(0, 7));
          src.Draw(&rng, fill[0]);
          ref.Draw(&rng, fill[1]);
          uint32_t want[8 + 2];
          uint32_t got[8 + 2];
          for (int k = 0; k < 10; ++k) want[k] = got[k] = 0xDEADBEEFu;
          g_wrapCalSadCostPosKernel[kPlain][pattern][e](src.origin, src.stride, ref.origin, ref.stride, want + 1, w, h);
          g_wrapCalSadCostPosKernel[kVector][pattern][e](src.origin, src.stride, ref.origin, ref.stride, got + 1, w, h);
          for (int k = 0; k < counts[pattern] + 2; ++k) {
            ASSERT_EQ(got[k], want[k]) << Case("search positions", e, w, h) << ", pattern " << pattern
                                       << ", slot " << k - 1 << " (-1 and the one past the end are guards)";
          }
        }
      }
    }
  }
}

TEST_P(KernelDistortionRowTest, SquareSumsEqualThePlainRowAndAddToTheirOutputs) {
  const int kVector = GetParam();
  Rng rng;
  for (int idx = 0; idx < kSquareSizes; ++idx) {
    const int n = 4 << idx;
    // The entry's own size, then shapes a caller might pass by mistake: the
    // vector row must still give the plain answer.
    const Shape shapes[] = {{n, n}, {n, n / 2}, {n / 2, n}};
    for (const Shape& s : shapes) {
      for (const auto& fill : kFills) {
        Plane a(s.w, s.h, 0, rng.Range(0, 5), rng.Range(0, 15));
        Plane b(s.w, s.h, 0, rng.Range(0, 5), rng.Range(0, 15));
        a.Draw(&rng, fill[0]);
        b.Draw(&rng, fill[1], &a);
        EXPECT_EQ(g_wrapCalResiSquareSumKernel[kVector][idx](a.origin, a.stride, b.origin, b.stride, s.w, s.h),
                  g_wrapCalResiSquareSumKernel[kPlain][idx](a.origin, a.stride, b.origin, b.stride, s.w, s.h))
            << Case("squared differences", idx, s.w, s.h);
        uint32_t wantSum = 1000u + static_cast<uint32_t>(idx), wantSq = 0xFFFFFF00u;  // the square sum wraps
        uint32_t gotSum = wantSum, gotSq = wantSq;
        g_wrapCalSquareSumAndSumKernel[kPlain][idx](a.origin, a.stride, &wantSum, &wantSq, s.w, s.h);
        g_wrapCalSquareSumAndSumKernel[kVector][idx](a.origin, a.stride, &gotSum, &gotSq, s.w, s.h);
        EXPECT_EQ(gotSum, wantSum) << Case("sample sum", idx, s.w, s.h);
        EXPECT_EQ(gotSq, wantSq) << Case("sum of squares", idx, s.w, s.h);
      }
    }
  }
  Plane full(64, 64, 0, 0, 0), empty(64, 64, 0, 0, 0);
  full.Draw(&rng, Fill::kAll255);
  empty.Draw(&rng, Fill::kAll0);
  EXPECT_EQ(g_wrapCalResiSquareSumKernel[kVector][4](full.origin, 64, empty.origin, 64, 64, 64), 266342400u)
      << "64x64 of differences 255";
  uint32_t sum = 0, sumSq = 0;
  g_wrapCalSquareSumAndSumKernel[kVector][4](full.origin, 64, &sum, &sumSq, 64, 64);
  EXPECT_EQ(sum, 1044480u) << "sum of a 64x64 block of 255";
  EXPECT_EQ(sumSq, 266342400u) << "sum of squares of a 64x64 block of 255";
}

// Every quarter position, vectors pointing left and up, widths that are not
// a multiple of 8 and odd heights: the reference plane ends exactly one
// column right of and one row below the interpolated block, as far as the
// plain kernel reads.
TEST_P(KernelDistortionRowTest, BilinearSadEqualsThePlainRowForAnyWidthHeightAndFraction) {
  const int kVector = GetParam();
  Rng rng;
  const int widths[] = {1, 2, 3, 4, 6, 7, 8, 9, 12, 15, 16, 24, 31, 32, 40, 63, 64};
  const int heights[] = {1, 2, 3, 4, 5, 7, 8, 16, 33, 64};
  for (int w : widths) {
    for (int h : heights) {
      for (int frac = 0; frac < 16; ++frac) {
        const int ix = rng.Range(-2, 1);
        const int iy = rng.Range(-2, 1);
        const int mvx = 4 * ix + (frac >> 2);
        const int mvy = 4 * iy + (frac & 3);
        const Fill fill = frac == 5 ? Fill::kAll255 : (frac == 6 ? Fill::kAll0 : Fill::kRandom);
        // A reference plane of (w + 1) x (h + 1) samples from the vector's
        // integer origin, placed 2 samples in from the plane's top-left so
        // the block origin (2 + ix, 2 + iy) is inside it.
        const int stride = 2 + w + 1 + rng.Range(0, 3);
        const int misalign = rng.Range(0, 15);
        const size_t last = static_cast<size_t>(2 + iy + h) * stride + static_cast<size_t>(2 + ix + w);
        std::vector<uint8_t> mem(static_cast<size_t>(misalign) + last + 1);
        for (auto& v : mem) v = fill == Fill::kRandom ? static_cast<uint8_t>(rng.Range(0, 255)) : (fill == Fill::kAll255 ? 255 : 0);
        const uint8_t* refPoint = mem.data() + misalign + 2 * stride + 2;
        Plane src(w, h, 0, rng.Range(0, 3), rng.Range(0, 15));
        src.Draw(&rng, fill == Fill::kAll0 ? Fill::kAll255 : Fill::kRandom);
        const uint32_t want = g_wrapBilinearSadKernel[kPlain][0](refPoint, stride, src.origin, src.stride, w, h, mvx, mvy);
        const uint32_t got = g_wrapBilinearSadKernel[kVector][0](refPoint, stride, src.origin, src.stride, w, h, mvx, mvy);
        ASSERT_EQ(got, want) << Case("bilinear SAD", 0, w, h) << ", mv (" << mvx << ", " << mvy << ")";
      }
    }
  }
  uint8_t one = 0;
  EXPECT_EQ(g_wrapBilinearSadKernel[kVector][0](&one, 1, &one, 1, 0, 8, 1, 1), 0u) << "zero width";
  EXPECT_EQ(g_wrapBilinearSadKernel[kVector][0](&one, 1, &one, 1, 8, 0, 1, 1), 0u) << "zero height";
}

// The vector kernels run per block of every search step and mode decision:
// they take nothing from the heap.
TEST_P(KernelDistortionRowTest, VectorRowAllocatesNothing) {
  const int kVector = GetParam();
  Rng rng;
  Plane a(64, 64, 2, 3, 1);
  Plane b(64, 64, 2, 5, 2);
  a.Draw(&rng, Fill::kRandom);
  b.Draw(&rng, Fill::kRandom);
  std::vector<int16_t> coef(64 * 64, 3);
  std::vector<int16_t> planes(3 * 64 * 64);
  std::vector<uint8_t> org(64 * 64, 9);
  std::vector<uint8_t> half(64 * 32);
  uint8_t keys[64], colours[64], counts[64];
  for (int i = 0; i < 64; ++i) keys[i] = colours[i] = counts[i] = static_cast<uint8_t>(rng.Range(0, 9));
  uint16_t acc[8] = {};
  uint32_t out[8], sum = 0, sumSq = 0, skin = 0;
  const uint32_t size[2] = {32, 8};
  SobelGradientArgs args{org.data(), 0, 0, 640, 480, planes.data(), planes.data() + 4096, planes.data() + 8192};
  rtc_testing::AllocScope scope;
  for (int e = 0; e < kBlockShapes; ++e) {
    const int w = kShapes[e].w, h = kShapes[e].h;
    g_wrapCalSadKernel[kVector][e](a.origin, a.stride, b.origin, b.stride, w, h);
    for (int p = 0; p < 3; ++p) g_wrapCalSadCostPosKernel[kVector][p][e](a.origin, a.stride, b.origin, b.stride, out, w, h);
    if (e < kSatdShapes) g_wrapCalSatdKernel[kVector][e](a.origin, a.stride, b.origin, b.stride, w, h);
  }
  for (int idx = 0; idx < kSquareSizes; ++idx) {
    const int n = 4 << idx;
    g_wrapCalResiSquareSumKernel[kVector][idx](a.origin, a.stride, b.origin, b.stride, n, n);
    g_wrapCalSquareSumAndSumKernel[kVector][idx](a.origin, a.stride, &sum, &sumSq, n, n);
    g_wrapStatNonZeroKernel[kVector][idx](coef.data(), n);
  }
  g_wrapBilinearSadKernel[kVector][0](b.origin, b.stride, a.origin, a.stride, 12, 7, -3, 5);
  g_wrapCalcCtuSobelGradient[kVector][0](&args);
  g_wrapPREProcGetCuMadi[kVector][0](a.origin, a.stride);
  g_wrapPREProcSkinDetection[kVector][0](a.origin, a.stride, b.origin, &skin);
  g_wrapBubbleSortToNewHistColorAndHistCountQ4[kVector][0](keys, colours, counts, 64);
  g_wrapFrameInitLowresCoreNew[kVector][0](a.origin, half.data(), a.stride, 64, size);
  g_wrapCalGradInHorDirForCu8x8[kVector][0](a.origin, a.stride, 0, acc);
  g_wrapCalGradInVerDirForCu8x8[kVector][0](a.origin, a.stride, 0, acc);
  g_wrapCalGradInHorDirForCu1x8[kVector][0](a.origin, 0);
  EXPECT_EQ(scope.Count(), 0u) << "a vector kernel allocated";
}

INSTANTIATE_TEST_SUITE_P(VectorRows, KernelDistortionRowTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 1 ? "Neon" : "X86");
                         });

}  // namespace
}  // namespace kernel_distortion_neon_test

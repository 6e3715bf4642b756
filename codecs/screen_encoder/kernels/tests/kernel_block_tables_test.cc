// The remaining block kernel tables (SAD at search positions, bilinear SAD,
// variance and square sums, averages, bi-prediction target, transpose,
// 16-bit copy, the byte copies and fills, dequantisation with scaling
// lists) checked entry by entry, in both rows, against loops written here
// from the kernels' contracts: random inputs, odd strides, each entry at
// the shape its slot stands for, guard bytes around every output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace {

using namespace qze;

// Width and height in samples of one block shape. The tests use one index both for kShapes and for
// the kernel tables, so the order of kShapes must match the order of the table entries.
struct Shape {
  int w;
  int h;
};
constexpr Shape kShapes[kBlockShapes] = {{4, 4},   {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},
                                         {8, 4},   {8, 16},  {16, 8},  {16, 32}, {32, 16}, {32, 64},
                                         {64, 32}, {2, 2},   {2, 4},   {4, 2}};
// Margin in elements. It must cover how far outside the block the tests read: the search patterns
// go 2 samples out, and so does bilinear interpolation (vector 6 gives 6 >> 2 = 1, plus one
// neighbour).
constexpr int kPad = 8;
constexpr uint8_t kGuard = 0xA5;

// Xorshift generator with a fixed seed, so a failing case comes back on each run. The state must
// not be zero, since the shifts and XORs would keep it there.
struct Rng {
  uint32_t s = 0xBB67AE85u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 11); }
  // Both ends are included: Range(-40, 40) takes the remainder modulo 81 and adds it to -40.
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

std::string Where(int row, int index) { return "row " + std::to_string(row) + " entry " + std::to_string(index); }

// A w x h block of T inside kPad elements on every side, with an odd stride.
template <typename T>
struct Block {
  // Counted in elements, not bytes. The stride is the width plus 19, so every even width gives an
  // odd one (4 gives 23). It is declared before data because data's initialiser uses it.
  int w, h, stride;
  std::vector<T> data;
  Block(int width, int height) : w(width), h(height), stride(width + 2 * kPad + 3),
                                 data(static_cast<size_t>(stride) * (height + 2 * kPad)) {
    // Fills by bytes, so an int16_t element holds 0xA5A5.
    std::memset(data.data(), kGuard, data.size() * sizeof(T));
  }
  // Coordinates are relative to the block's corner and may be negative or run past its edge, as
  // far as the margin goes. With width 4, at(0, 0) is element 8 * 23 + 8 = 192.
  T* at(int x, int y) { return data.data() + static_cast<ptrdiff_t>(y + kPad) * stride + x + kPad; }
  // Compares everything but the inner w x h block with a snapshot, including the three spare
  // columns that make the stride odd. The snapshot must have the same dimensions, because this
  // block's indices are used on it.
  bool OutsideUnchanged(const Block& before) const {
    for (int y = 0; y < h + 2 * kPad; ++y) {
      for (int x = 0; x < stride; ++x) {
        if (y >= kPad && y < kPad + h && x >= kPad && x < kPad + w) continue;
        const size_t i = static_cast<size_t>(y) * stride + x;
        if (std::memcmp(&data[i], &before.data[i], sizeof(T)) != 0) return false;
      }
    }
    return true;
  }
};

// Fills the margin as well as the block, since displaced and interpolated reads take samples from
// there. This overwrites the guard values, so it is applied to inputs and not to blocks checked
// with OutsideUnchanged.
template <typename T>
void Fill(Rng* rng, Block<T>* b, int lo, int hi) {
  for (auto& v : b->data) v = static_cast<T>(rng->Range(lo, hi));
}

// Moves only b by (dx, dy); positive offsets go right and down. The largest sum, 64 * 64 * 255 =
// 1044480, fits easily in 32 bits.
uint32_t Sad(Block<uint8_t>& a, Block<uint8_t>& b, int dx, int dy, int w, int h) {
  uint32_t s = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s += static_cast<uint32_t>(std::abs(*a.at(x, y) - *b.at(x + dx, y + dy)));
  return s;
}

TEST(KernelBlockTablesTest, SearchPositionSadsFollowThePatternOrder) {
  // (dx, dy) of each position in the order of the output array.
  const int diamond[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  const int hexagon[6][2] = {{-2, 0}, {-1, 2}, {1, 2}, {2, 0}, {1, -2}, {-1, -2}};
  const int square[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  // Pointers to pairs let tables of different lengths share one array; the lengths are lost that
  // way, so counts carries them.
  const int (*patterns[3])[2] = {diamond, hexagon, square};
  const int counts[3] = {4, 6, 8};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int p = 0; p < 3; ++p) {
      for (int shape = 0; shape < kBlockShapes; ++shape) {
        const Shape s = kShapes[shape];
        Block<uint8_t> src(s.w, s.h), ref(s.w, s.h);
        Fill(&rng, &src, 0, 255);
        Fill(&rng, &ref, 0, 255);
        // Room for the longest pattern plus one sentinel at each end. For shorter patterns the
        // sentinel checked is the one right after the last cost, such as out[5] for the diamond.
        // The fill value is far above any possible SAD, so a cost left unwritten cannot match by
        // chance.
        uint32_t out[8 + 2];
        std::fill(std::begin(out), std::end(out), 0xDEADBEEFu);
        g_wrapCalSadCostPosKernel[row][p][shape](src.at(0, 0), src.stride, ref.at(0, 0), ref.stride, out + 1, s.w,
                                                 s.h);
        for (int k = 0; k < counts[p]; ++k) {
          EXPECT_EQ(out[1 + k], Sad(src, ref, patterns[p][k][0], patterns[p][k][1], s.w, s.h))
              << "position " << k << " of pattern " << p << ", " << Where(row, shape);
        }
        EXPECT_TRUE(out[0] == 0xDEADBEEFu && out[1 + counts[p]] == 0xDEADBEEFu)
            << "wrote outside the cost array, pattern " << p << ", " << Where(row, shape);
      }
    }
  }
}

TEST(KernelBlockTablesTest, BilinearSadInterpolatesAtEveryQuarterPosition) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int shape = 0; shape < kBlockShapes; ++shape) {
      const Shape s = kShapes[shape];
      Block<uint8_t> src(s.w, s.h), ref(s.w, s.h);
      Fill(&rng, &src, 0, 255);
      Fill(&rng, &ref, 0, 255);
      // Steps of 3 still reach all four vertical fractions: -6, -3, 0 and 3 give 2, 1, 0 and 3.
      // Horizontally, each vector from -5 to 6 is tried.
      for (int mvy = -6; mvy <= 6; mvy += 3) {
        for (int mvx = -5; mvx <= 6; ++mvx) {
          // Splits a quarter-sample vector into a floored whole part and a fraction from 0 to 3,
          // also for negative values: -5 gives -2 and 3, as -2 * 4 + 3 = -5.
          const int fx = mvx & 3, fy = mvy & 3, ox = mvx >> 2, oy = mvy >> 2;
          uint32_t want = 0;
          for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
              const int p00 = *ref.at(ox + x, oy + y), p01 = *ref.at(ox + x + 1, oy + y);
              const int p10 = *ref.at(ox + x, oy + y + 1), p11 = *ref.at(ox + x + 1, oy + y + 1);
              // The four weights add up to 16, so adding 8 before the shift rounds to nearest.
              // With fx = 2, fy = 0 and samples 10 and 13, this is (80 + 104 + 8) >> 4 = 12.
              const int pred = ((4 - fx) * (4 - fy) * p00 + fx * (4 - fy) * p01 + (4 - fx) * fy * p10 +
                                fx * fy * p11 + 8) >> 4;
              want += static_cast<uint32_t>(std::abs(*src.at(x, y) - pred));
            }
          }
          // The reference comes first here, unlike in the search position kernels, and its pointer
          // is not displaced: the kernel applies the vector itself. Entry 0 serves all shapes
          // through the width and height arguments.
          ASSERT_EQ(g_wrapBilinearSadKernel[row][0](ref.at(0, 0), ref.stride, src.at(0, 0), src.stride, s.w, s.h,
                                                     mvx, mvy),
                    want)
              << "bilinear SAD at (" << mvx << "," << mvy << ") for " << s.w << "x" << s.h << ", row " << row;
        }
      }
    }
  }
}

TEST(KernelBlockTablesTest, VarianceAndSquareSumsMatchTheirDefinitions) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int idx = 0; idx < kSquareSizes; ++idx) {
      const int n = 4 << idx;
      for (int trial = 0; trial < 4; ++trial) {
        Block<uint8_t> a(n, n), b(n, n);
        // Extreme blocks too: all differences 255 in one direction.
        Fill(&rng, &a, trial == 3 ? 255 : 0, 255);
        Fill(&rng, &b, 0, trial == 3 ? 0 : 255);
        // Signed, because differences may cancel out, and 64 bits wide for the squaring below: a
        // 32x32 block of 255s sums to 261120, whose square does not fit in 32 bits.
        int64_t sum = 0;
        uint64_t sse = 0, sumSq = 0, sampleSum = 0;
        for (int y = 0; y < n; ++y) {
          for (int x = 0; x < n; ++x) {
            const int d = *a.at(x, y) - *b.at(x, y);
            sum += d;
            sse += static_cast<uint64_t>(d * d);
            sampleSum += *a.at(x, y);
            sumSq += static_cast<uint64_t>(*a.at(x, y) * *a.at(x, y));
          }
        }
        uint32_t gotSse = 0;
        const uint32_t var = g_wrapCalVarianceKernel[row][idx](a.at(0, 0), a.stride, b.at(0, 0), b.stride, &gotSse, n, n);
        EXPECT_EQ(gotSse, sse) << "variance's SSE, " << Where(row, idx);
        // This variance is not divided by the sample count, and the mean term is truncated before
        // the subtraction. In the extreme 4x4 block the SSE is 16 * 65025 = 1040400 and the sum
        // 4080; 4080 * 4080 / 16 is also 1040400, so the result is 0.
        EXPECT_EQ(var, static_cast<uint32_t>(sse - static_cast<uint64_t>(sum * sum) / static_cast<uint64_t>(n * n)))
            << "variance, " << Where(row, idx);

        uint32_t s = 7, ss = 9;  // the kernel adds to what it is given
        g_wrapCalSquareSumAndSumKernel[row][idx](a.at(0, 0), a.stride, &s, &ss, n, n);
        EXPECT_EQ(s, 7 + sampleSum) << "sample sum, " << Where(row, idx);
        EXPECT_EQ(ss, 9 + sumSq) << "sum of squares, " << Where(row, idx);

        Block<int16_t> c(n, n);
        // The range of differences between 8-bit samples.
        Fill(&rng, &c, -255, 255);
        uint32_t want = 0;
        for (int y = 0; y < n; ++y)
          for (int x = 0; x < n; ++x) want += static_cast<uint32_t>(*c.at(x, y) * *c.at(x, y));
        EXPECT_EQ(g_wrapCalSquareSumKernel[row][idx](c.at(0, 0), c.stride, n, n), want)
            << "square sum of 16-bit values, " << Where(row, idx);
      }
    }
    // A non-zero start value, so that even writing a zero SSE for the empty block would show. The
    // null pointers also require the kernel to return before it reads any sample.
    uint32_t untouched = 123;
    EXPECT_EQ(g_wrapCalVarianceKernel[row][0](nullptr, 0, nullptr, 0, &untouched, 0, 4), 0u) << "empty block";
    EXPECT_EQ(untouched, 123u) << "an empty block leaves the SSE output alone";
  }
}

TEST(KernelBlockTablesTest, AveragesTargetsTransposeAndCopiesWriteExactlyTheirBlock) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int shape = 0; shape < kBlockShapes; ++shape) {
      const Shape s = kShapes[shape];
      const std::string at = Where(row, shape);
      Block<uint8_t> a(s.w, s.h), b(s.w, s.h);
      Fill(&rng, &a, 0, 255);
      Fill(&rng, &b, 0, 255);

      Block<uint8_t> dst(s.w, s.h);
      // Snapshot of the untouched guards. It is the reference for the outside check and also
      // resets dst before each further kernel, so that no result can pass on output left by the
      // previous one.
      Block<uint8_t> clean = dst;
      g_wrapCalPixelAverageKernel[row][shape](a.at(0, 0), a.stride, b.at(0, 0), b.stride, dst.at(0, 0), dst.stride,
                                              s.w, s.h);
      ASSERT_TRUE(dst.OutsideUnchanged(clean)) << "average wrote outside its block, " << at;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          ASSERT_EQ(*dst.at(x, y), (*a.at(x, y) + *b.at(x, y) + 1) >> 1) << "average, " << at;

      // 16-bit intermediates (14-bit samples - 8192) averaged to 8 bits.
      Block<int16_t> a16(s.w, s.h), b16(s.w, s.h);
      // Wide enough for sums from -20000 to 32000, which reach both clamping limits below.
      Fill(&rng, &a16, -10000, 16000);
      Fill(&rng, &b16, -10000, 16000);
      dst = clean;
      g_wrapCalPixelAverageS16Kernel[row][shape](a16.at(0, 0), a16.stride, b16.at(0, 0), b16.stride, dst.at(0, 0),
                                                 dst.stride, s.w, s.h);
      ASSERT_TRUE(dst.OutsideUnchanged(clean)) << "16-bit average wrote outside its block, " << at;
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          const int c = *a16.at(x, y) + *b16.at(x, y);
          // 16448 is twice the 8192 offset plus 64 for rounding. The limits join the formula
          // without a jump: a sum of -16320 gives 128 >> 7 = 1 and anything lower gives 0, while
          // 16191 gives 254 and 16192 gives 255.
          const int want = c < -16320 ? 0 : (c >= 16192 ? 255 : (c + 16448) >> 7);
          ASSERT_EQ(*dst.at(x, y), want) << "16-bit average of " << c << ", " << at;
        }
      }

      dst = clean;
      // The first input is the one doubled, so the argument order matters: 200 and 100 give 300,
      // clamped to 255, and 10 and 50 give -30, clamped to 0.
      g_wrapCalcBiPredResdualKernel[row][shape](a.at(0, 0), a.stride, b.at(0, 0), b.stride, dst.at(0, 0), dst.stride,
                                                s.w, s.h);
      ASSERT_TRUE(dst.OutsideUnchanged(clean)) << "bi-prediction target wrote outside its block, " << at;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          ASSERT_EQ(*dst.at(x, y), std::clamp(2 * *a.at(x, y) - *b.at(x, y), 0, 255)) << "bi-prediction target, " << at;

      // The guard pattern reads as -23131 in 16 bits, outside the range a16 was filled with, so an
      // element that was not copied cannot pass as a copied one.
      Block<int16_t> d16(s.w, s.h);
      const Block<int16_t> clean16 = d16;
      g_wrapCopyPixelS16Kernel[row][shape](a16.at(0, 0), a16.stride, d16.at(0, 0), d16.stride, s.w, s.h);
      ASSERT_TRUE(d16.OutsideUnchanged(clean16)) << "16-bit copy wrote outside its block, " << at;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) ASSERT_EQ(*d16.at(x, y), *a16.at(x, y)) << "16-bit copy, " << at;
    }
    for (int idx = 0; idx < kSquareSizes; ++idx) {
      const int n = 4 << idx;
      Block<uint8_t> src(n, n), dst(n, n);
      Fill(&rng, &src, 0, 255);
      const Block<uint8_t> clean = dst;
      g_wrapTransposeMatKernel[row][idx](src.at(0, 0), src.stride, dst.at(0, 0), dst.stride, n);
      ASSERT_TRUE(dst.OutsideUnchanged(clean)) << "transpose wrote outside its block, " << Where(row, idx);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) ASSERT_EQ(*dst.at(x, y), *src.at(y, x)) << "transpose, " << Where(row, idx);
    }
  }
}

TEST(KernelBlockTablesTest, ByteCopiesAndFillsCoverExactlyTheirCount) {
  const uint32_t partBytes[6] = {64, 32, 16, 8, 4, 0};  // 0: the count argument decides
  const uint32_t zBytes[5] = {256, 64, 16, 4, 1};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    // Runs one copy and fill pair over the whole destination buffer. The callables hide the
    // kernels' different signatures. A failing ASSERT leaves only this lambda, so the loops around
    // it go on with the next case.
    auto check = [&](uint32_t count, const std::string& what, auto&& copy, auto&& set) {
      // 16-byte aligned buffers with guards after the count.
      alignas(16) uint8_t src[256 + 32];
      alignas(16) uint8_t dst[256 + 32];
      for (auto& v : src) v = rng.Byte();
      std::memset(dst, kGuard, sizeof(dst));
      copy(dst, src, count);
      for (uint32_t i = 0; i < sizeof(dst); ++i) {
        ASSERT_EQ(dst[i], i < count ? src[i] : kGuard) << what << " copy of " << count << " bytes at byte " << i;
      }
      // The guards must be restored after the copy; otherwise the fill would be checked against
      // copied bytes.
      std::memset(dst, kGuard, sizeof(dst));
      set(dst, static_cast<uint8_t>(0x3C), count);
      for (uint32_t i = 0; i < sizeof(dst); ++i) {
        ASSERT_EQ(dst[i], i < count ? 0x3C : kGuard) << what << " fill of " << count << " bytes at byte " << i;
      }
    };
    for (int e = 0; e < 6; ++e) {
      for (uint32_t count : {partBytes[e], 1u, 7u, 13u, 37u}) {
        // Entries with a fixed size run once, with their own size. The last entry has size 0, so
        // it passes the filter for every count in the list: 0, 1, 7, 13 and 37.
        if (partBytes[e] != 0 && count != partBytes[e]) continue;
        check(count, "part entry " + std::to_string(e) + " " + Where(row, e),
              [&](void* d, const void* s, uint32_t c) { g_wrapPartCopyKernel[row][e](d, s, c); },
              [&](void* d, uint8_t v, uint32_t c) { g_wrapPartSetKernel[row][e](d, v, c); });
      }
    }
    for (int e = 0; e < 5; ++e) {
      // These kernels take no count: the entry alone fixes the size, and the count given here only
      // sets what check expects.
      check(zBytes[e], "z-size " + Where(row, e),
            [&](void* d, const void* s, uint32_t) { g_wrapZsizeCopyKernel[row][e](d, s); },
            [&](void* d, uint8_t v, uint32_t) { g_wrapZsizeSetKernel[row][e](d, v); });
    }
    // Includes an empty copy, which must leave the destination alone, and 256, which equals the
    // size argument passed to the kernels.
    for (uint32_t count : {0u, 1u, 9u, 194u, 256u}) {
      check(count, "big-data " + Where(row, 0),
            [&](void* d, const void* s, uint32_t c) { g_wrapBigDataCopyKernel[row][0](d, 256, s, c); },
            [&](void* d, uint8_t v, uint32_t c) { g_wrapBigDataSetKernel[row][0](d, 256, v, c); });
      check(count, "entropy-state " + Where(row, 0),
            [&](void* d, const void* s, uint32_t c) { g_wrapEbacCopyKernel[row][0](d, 256, s, c); },
            [&](void* d, uint8_t v, uint32_t c) { g_wrapBigDataSetKernel[row][0](d, 256, v, c); });
    }
  }
}

TEST(KernelBlockTablesTest, ScalingListDequantisationMatchesTheScalarDefinition) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int idx = 0; idx < kIntraSizes; ++idx) {
      const int n = 4 << idx;
      // Covers both branches below: zero and negative shifts scale up, positive ones round and
      // scale down.
      for (int shift : {-2, 0, 1, n == 32 ? 4 : 3, 9}) {
        // Only the levels have a stride wider than the block; scales and coefficients are packed n
        // to a row.
        const int levelStride = n + 5;
        std::vector<int16_t> level(static_cast<size_t>(levelStride) * n);
        // About one level in eight spans the full 16-bit range to provoke saturation; the others
        // stay small.
        for (auto& v : level) v = static_cast<int16_t>(rng.Range(0, 7) == 0 ? rng.Range(-32768, 32767) : rng.Range(-40, 40));
        std::vector<int16_t> scales(static_cast<size_t>(n) * n);
        for (auto& s : scales) s = static_cast<int16_t>(rng.Range(16, 72 * 16));
        // Eight guard elements on each side of the block, which is why the kernel gets data() + 8.
        std::vector<int16_t> coef(static_cast<size_t>(n) * n + 16, static_cast<int16_t>(0x5A5A));
        g_wrapInvQuantizeScalingKernel[row][idx](level.data(), levelStride, coef.data() + 8, scales.data(), shift, n);
        for (int y = 0; y < n; ++y) {
          for (int x = 0; x < n; ++x) {
            const int64_t p = static_cast<int64_t>(level[y * levelStride + x]) * scales[y * n + x];
            int64_t want;
            if (shift > 0) {
              // Halves round upwards: level 5 with scale 20 and shift 3 gives (100 + 4) >> 3 = 13,
              // while level -5 gives -96 >> 3 = -12.
              want = std::clamp<int64_t>((p + (int64_t{1} << (shift - 1))) >> shift, -32768, 32767);
            } else {
              // The product saturates before scaling and again after it: 40000 with shift -2
              // becomes 32767, then 131068, then 32767. Multiplying by the power of two avoids
              // left-shifting a negative value.
              want = std::clamp<int64_t>(std::clamp<int64_t>(p, -32768, 32767) * (int64_t{1} << -shift), -32768, 32767);
            }
            ASSERT_EQ(coef[8 + y * n + x], want) << "coefficient (" << x << "," << y << ") shift " << shift << ", "
                                                 << Where(row, idx);
          }
        }
        for (int i = 0; i < 8; ++i) {
          ASSERT_TRUE(coef[i] == 0x5A5A && coef[coef.size() - 1 - i] == 0x5A5A)
              << "dequantiser wrote outside its block, " << Where(row, idx);
        }
      }
    }
  }
}

}  // namespace

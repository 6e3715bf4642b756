// Every row of the kernel tables against a plain reference written here
// from the H.265 definitions (transforms, intra prediction) or from the
// kernel's contract (distortions, copies, residuals): random inputs with odd
// strides, guard bytes around every output, and each entry at the block
// shape its slot stands for. A vector row that lands later must pass the
// same checks; a slot wired to the wrong shape or size fails them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace kernel_tables_test {
namespace {

using namespace qze;

// Block size in samples. The first five entries of kShapes are the squares 4 << i, which is the
// size the loops over kSquareSizes compute for the same index, so reordering the table would break
// that agreement.
struct Shape {
  int w;
  int h;
};
// The block shapes by table index.
constexpr Shape kShapes[kBlockShapes] = {{4, 4},   {8, 8},   {16, 16}, {32, 32}, {64, 64}, {4, 8},
                                         {8, 4},   {8, 16},  {16, 8},  {16, 32}, {32, 16}, {32, 64},
                                         {64, 32}, {2, 2},   {2, 4},   {4, 2}};

// Guards are set and compared byte by byte, so a guard element of type int16_t holds 0xA5A5.
constexpr uint8_t kGuard = 0xA5;
// Counted in elements, not bytes: a Guarded<int16_t> has 32 guard bytes on each side of a row.
constexpr int kPad = 16;

// A xorshift generator with a constant seed. Each test makes its own, so a failing case comes back
// on the next run. The state must not start at 0, because xorshift would then return 0 for ever.
struct Rng {
  uint32_t s = 12345;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint8_t Byte() { return static_cast<uint8_t>(Next() >> 11); }
  // Uniform over -range..range, both ends included. Range 32767 takes the remainder by 65535,
  // giving -32767..32767, so -32768 is not drawn; range 0 gives only 0.
  int16_t Resi(int range) { return static_cast<int16_t>(static_cast<int>(Next() % (2 * range + 1)) - range); }
};

// A block of T with `kPad` guard elements on every side.
template <typename T>
struct Guarded {
  int w, h, stride;
  std::vector<T> data;
  // The stride counts elements, and `extra` makes it odd or different from that of another block.
  // A 4 wide block with extra 1 has stride 4 + 32 + 1 = 37. Callers give the blocks of one kernel
  // call different extras, so a kernel that uses one stride for the other block reads or writes
  // the wrong rows.
  Guarded(int width, int height, int extra = 3)
      : w(width), h(height), stride(width + 2 * kPad + extra),
        data(static_cast<size_t>(stride) * (height + 2 * kPad)) {
    // Fills the block itself as well as the guards. Samples a kernel forgets to write therefore
    // keep the guard pattern and are caught by the value comparison, not by GuardsIntact.
    std::memset(data.data(), kGuard, data.size() * sizeof(T));
  }
  // Coordinates are relative to the block, so those from -kPad up to -1 address the guards above
  // and to the left.
  T* at(int x, int y) { return data.data() + static_cast<size_t>(y + kPad) * stride + x + kPad; }
  T* origin() { return at(0, 0); }
  // True when nothing outside the w x h block changed.
  bool GuardsIntact() const {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(data.data());
    for (int y = 0; y < h + 2 * kPad; ++y) {
      for (int x = 0; x < stride; ++x) {
        const bool inside = y >= kPad && y < kPad + h && x >= kPad && x < kPad + w;
        if (inside) continue;
        // Turns the element position into a byte offset, since `b` looks at the storage as bytes
        // whatever T is.
        const size_t i = (static_cast<size_t>(y) * stride + x) * sizeof(T);
        for (size_t k = 0; k < sizeof(T); ++k) {
          if (b[i + k] != kGuard) return false;
        }
      }
    }
    return true;
  }
};

// Draws samples inside the block only and leaves the guards as the constructor set them. `range`
// matters only for 16-bit elements; with its default of 0 they would all become 0.
template <typename T>
void FillRandom(Guarded<T>* g, Rng* rng, int range = 0) {
  for (int y = 0; y < g->h; ++y) {
    for (int x = 0; x < g->w; ++x) {
      if constexpr (sizeof(T) == 1) {
        *g->at(x, y) = rng->Byte();
      } else {
        *g->at(x, y) = rng->Resi(range);
      }
    }
  }
}

std::string Where(int row, int index) {
  return "row " + std::to_string(row) + " entry " + std::to_string(index);
}

// ---------------------------------------------------------- distortions

uint32_t RefSad(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
  // 32 bits are enough for the largest shape: 64 * 64 * 255 = 1044480.
  uint32_t s = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) s += static_cast<uint32_t>(std::abs(a[y * as + x] - b[y * bs + x]));
  return s;
}

uint32_t RefSse(const uint8_t* a, int as, const uint8_t* b, int bs, int w, int h) {
  uint32_t s = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Both samples are promoted to int, so the difference is signed. The largest total, 64 * 64
      // * 255 * 255 = 266342400, still fits the 32-bit sum.
      const int d = a[y * as + x] - b[y * bs + x];
      s += static_cast<uint32_t>(d * d);
    }
  return s;
}

// Sum of absolute Hadamard coefficients of one n x n difference block
// (n 4 or 8), halved (rounded) as encoders conventionally scale SATD.
uint32_t RefHadamard(const int* d, int n) {
  // The butterflies work in place, so they run on a copy and the caller's differences stay as they
  // were.
  int m[64];
  for (int i = 0; i < n * n; ++i) m[i] = d[i];
  // Pass 0 transforms each row, pass 1 each column. Within a line, `len` doubles from 1 to n / 2
  // and pairs elements `len` apart. The coefficients come out in no particular frequency order,
  // which a sum of magnitudes does not notice.
  for (int pass = 0; pass < 2; ++pass) {
    for (int line = 0; line < n; ++line) {
      for (int len = 1; len < n; len <<= 1) {
        for (int i = 0; i < n; i += 2 * len) {
          for (int j = i; j < i + len; ++j) {
            int* a = pass == 0 ? &m[line * n + j] : &m[j * n + line];
            int* b = pass == 0 ? &m[line * n + j + len] : &m[(j + len) * n + line];
            // Both results are taken before either is stored, because *a and *b are inputs to
            // both.
            const int s = *a + *b;
            const int t = *a - *b;
            *a = s;
            *b = t;
          }
        }
      }
    }
  }
  uint32_t sum = 0;
  for (int i = 0; i < n * n; ++i) sum += static_cast<uint32_t>(std::abs(m[i]));
  // The sum is returned unscaled and the SATD test scales it. A 4x4 block whose differences are
  // all 1 has one coefficient of 16, so 16 is returned and the test makes it (16 + 1) >> 1 = 8.
  return sum;
}

TEST(KernelTablesTest, DistortionEntriesMatchTheirShapes) {
  // The generator runs on from row to row, so the rows see different samples. Each row is compared
  // with the plain reference, not with another row.
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int i = 0; i < kBlockShapes; ++i) {
      const Shape s = kShapes[i];
      Guarded<uint8_t> a(s.w, s.h, 1), b(s.w, s.h, 5);
      FillRandom(&a, &rng);
      FillRandom(&b, &rng);
      EXPECT_EQ(g_wrapCalSadKernel[row][i](a.origin(), a.stride, b.origin(), b.stride, s.w, s.h),
                RefSad(a.origin(), a.stride, b.origin(), b.stride, s.w, s.h))
          << "SAD " << Where(row, i);
    }
    for (int i = 0; i < kSquareSizes; ++i) {
      // This table has entries for square blocks only, indexed by size.
      const int n = 4 << i;
      Guarded<uint8_t> a(n, n, 7), b(n, n, 1);
      FillRandom(&a, &rng);
      FillRandom(&b, &rng);
      EXPECT_EQ(g_wrapCalResiSquareSumKernel[row][i](a.origin(), a.stride, b.origin(), b.stride, n, n),
                RefSse(a.origin(), a.stride, b.origin(), b.stride, n, n))
          << "SSE " << Where(row, i);
    }
  }
}

TEST(KernelTablesTest, SatdEntriesAreHadamardSumsOverTheWholeShape) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int i = 0; i < kSatdShapes; ++i) {
      const Shape s = kShapes[i];
      Guarded<uint8_t> a(s.w, s.h, 3), b(s.w, s.h, 9);
      FillRandom(&a, &rng);
      FillRandom(&b, &rng);
      // A shape with a side of 4 is tiled with 4x4 transforms, any larger one with 8x8. Thus 4x8
      // is two 4x4 blocks and 8x16 is two 8x8 blocks.
      const int n = (s.w < 5 || s.h < 5) ? 4 : 8;
      uint32_t expected = 0;
      for (int y = 0; y < s.h; y += n) {
        for (int x = 0; x < s.w; x += n) {
          int d[64];
          for (int yy = 0; yy < n; ++yy)
            for (int xx = 0; xx < n; ++xx) d[yy * n + xx] = *a.at(x + xx, y + yy) - *b.at(x + xx, y + yy);
          const uint32_t h = RefHadamard(d, n);
          // Rounding happens per transform block, before adding. Two 8x8 sums of 66 would give 17
          // + 17 = 34, while rounding their total of 132 would give 33, so a kernel has to round
          // at the same point to match.
          expected += n == 4 ? (h + 1) >> 1 : (h + 2) >> 2;
        }
      }
      EXPECT_EQ(g_wrapCalSatdKernel[row][i](a.origin(), a.stride, b.origin(), b.stride, s.w, s.h), expected)
          << "SATD " << Where(row, i) << " (" << s.w << "x" << s.h << ")";
    }
  }
}

// ------------------------------------------------------------- sample-wise

TEST(KernelTablesTest, CopiesAndResidualsWriteExactlyTheirBlock) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int i = 0; i < kBlockShapes; ++i) {
      const Shape s = kShapes[i];
      Guarded<uint8_t> src(s.w, s.h, 1), dst(s.w, s.h, 3);
      FillRandom(&src, &rng);
      g_wrapCopyPixelKernel[row][i](src.origin(), src.stride, dst.origin(), dst.stride, s.w, s.h);
      // Samples are gathered into one flag, so a broken entry reports one failure naming its row
      // and index instead of one per sample.
      bool same = true;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) same = same && *dst.at(x, y) == *src.at(x, y);
      EXPECT_TRUE(same) << "copy " << Where(row, i);
      EXPECT_TRUE(dst.GuardsIntact()) << "copy wrote outside its block, " << Where(row, i);
    }
    for (int i = 0; i < kSquareSizes; ++i) {
      const int n = 4 << i;
      Guarded<uint8_t> a(n, n, 1), b(n, n, 5), rec(n, n, 2);
      Guarded<int16_t> resi(n, n, 3), add(n, n, 1);
      FillRandom(&a, &rng);
      FillRandom(&b, &rng);
      // Residuals up to the ends of 16 bits in the larger blocks: the sum
      // with the prediction must still clip, not wrap.
      FillRandom(&add, &rng, i >= 2 ? 32767 : 300);
      // The residual and the reconstruction are checked independently: the add kernel gets the
      // random `add` block, not `resi`. A wrong subtraction cannot upset the second check, and
      // sums leave 0..255 at both ends.
      g_wrapSubPixelKernel[row][i](a.origin(), a.stride, b.origin(), b.stride, resi.origin(), resi.stride, n, n);
      g_wrapAddPixelKernel[row][i](b.origin(), b.stride, add.origin(), add.stride, rec.origin(), rec.stride, n, n);
      bool subOk = true;
      bool addOk = true;
      for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
          subOk = subOk && *resi.at(x, y) == *a.at(x, y) - *b.at(x, y);
          // Computed in int, where 255 + 32767 = 33022 does not wrap as it would in 16 bits.
          const int v = *b.at(x, y) + *add.at(x, y);
          addOk = addOk && *rec.at(x, y) == (v < 0 ? 0 : (v > 255 ? 255 : v));
        }
      }
      EXPECT_TRUE(subOk) << "residual " << Where(row, i);
      EXPECT_TRUE(addOk) << "reconstruction (clipped) " << Where(row, i);
      EXPECT_TRUE(resi.GuardsIntact()) << "residual wrote outside its block, " << Where(row, i);
      EXPECT_TRUE(rec.GuardsIntact()) << "reconstruction wrote outside its block, " << Where(row, i);
      Guarded<int16_t> fill(n, n, 1);
      // The two bytes of -77 differ (0xFF and 0xB3), so a fill that repeats a single byte would be
      // noticed.
      g_wrapInitBlockKernel[row][i](fill.origin(), fill.stride, -77, n, n);
      bool fillOk = true;
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) fillOk = fillOk && *fill.at(x, y) == -77;
      EXPECT_TRUE(fillOk && fill.GuardsIntact()) << "block fill " << Where(row, i);
    }
  }
}

TEST(KernelTablesTest, PlaneCopyAndMarginFillHandleOddSizes) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    // No width is a multiple of 16: 33 and 81 leave one sample over after whole groups of 16,
    // while 1 and 7 never fill one group. This exercises the tail handling of a vector loop.
    for (const Shape s : {Shape{1, 1}, Shape{7, 3}, Shape{33, 5}, Shape{81, 2}}) {
      Guarded<uint8_t> src(s.w, s.h, 1), dst(s.w, s.h, 4);
      FillRandom(&src, &rng);
      // This kernel takes the destination first, the reverse of g_wrapCopyPixelKernel above.
      g_wrapCopyPlaneKernel[row][0](dst.origin(), dst.stride, src.origin(), src.stride, s.w, s.h);
      bool same = true;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) same = same && *dst.at(x, y) == *src.at(x, y);
      EXPECT_TRUE(same && dst.GuardsIntact()) << "plane copy " << s.w << "x" << s.h << " row " << row;

      const int margin = 5;
      // The margins belong to the guarded block, so the kernel may write them, while one sample
      // further out lands in a guard and fails the check.
      Guarded<uint8_t> pic(s.w + 2 * margin, s.h, 2);
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) *pic.at(margin + x, y) = rng.Byte();
      // The pointer is to the first picture sample, not to the start of the margin; the kernel
      // writes `margin` samples to the left of it and to the right of the row's end.
      g_wrapFillVerticalMarginKernel[row][0](pic.at(margin, 0), pic.stride, margin, s.w, s.h);
      bool filled = true;
      for (int y = 0; y < s.h; ++y) {
        for (int k = 0; k < margin; ++k) {
          // Each margin must repeat the nearest picture sample of its own row. With width 1, both
          // sides repeat the same sample.
          filled = filled && *pic.at(k, y) == *pic.at(margin, y);
          filled = filled && *pic.at(margin + s.w + k, y) == *pic.at(margin + s.w - 1, y);
        }
      }
      EXPECT_TRUE(filled && pic.GuardsIntact()) << "margin fill " << s.w << "x" << s.h << " row " << row;
    }
  }
}

// ------------------------------------------------------------ transforms

// Element [k][n] of the N-point H.265 core transform, built from the 32
// distinct magnitudes by the angle k (2n + 1) pi / 64.
int DctCoef(int N, int k, int n) {
  // Magnitudes for the first quarter turn, indexed in steps of pi / 64. They are the standard's
  // integers, not rounded cosines, so they must not be recomputed.
  static const int kU[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                             61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};
  if (k == 0) return 64;
  // Scales the angle to 32-point steps and wraps it at a full turn of 128; the branches below fold
  // it into the first quarter with the cosine's sign. For N 4 and k 1, n = 0..3 gives angles 8,
  // 24, 40, 56 and so 83, 36, -36, -83.
  const int a = (k * (2 * n + 1) * (32 / N)) % 128;
  if (a < 32) return kU[a];
  if (a <= 64) return -kU[64 - a];
  if (a < 96) return -kU[a - 64];
  return kU[128 - a];
}

// `k` selects the basis function and `n` the sample position, the same order as in DctCoef, so the
// transforms can use either through one lambda.
int DstCoef(int k, int n) {
  static const int kDst[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};
  return kDst[k][n];
}

// Takes 64 bits so that clipping comes before narrowing: 40000 becomes 32767, where a bare cast
// would wrap to -25536.
int16_t Clip16(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Adds half a step, then shifts, so ties go upwards: -3 with shift 1 gives -1. `shift` must be at
// least 1; the smallest used is log2(4) - 1 = 1.
int64_t Round(int64_t v, int shift) { return (v + (int64_t{1} << (shift - 1))) >> shift; }

// Forward: rows then columns of c * x with the shifts log2(N) - 1 and
// log2(N) + 6 (8-bit samples).
std::vector<int16_t> RefForward(const std::vector<int16_t>& in, int N, bool dst) {
  const int log2 = N == 4 ? 2 : (N == 8 ? 3 : (N == 16 ? 4 : 5));
  auto c = [&](int k, int n) { return dst ? DstCoef(k, n) : DctCoef(N, k, n); };
  std::vector<int64_t> tmp(static_cast<size_t>(N) * N);
  for (int y = 0; y < N; ++y)
    for (int u = 0; u < N; ++u) {
      int64_t s = 0;
      for (int x = 0; x < N; ++x) s += c(u, x) * in[y * N + x];
      // The first pass stores its result transposed, with horizontal frequency u as the row, and
      // the second reads it the same way. A flat 4x4 block of 1s gives 256, rounded to 128, then
      // 32768, rounded to a DC coefficient of 128.
      tmp[u * N + y] = Clip16(Round(s, log2 - 1));
    }
  std::vector<int16_t> out(static_cast<size_t>(N) * N);
  for (int u = 0; u < N; ++u)
    for (int v = 0; v < N; ++v) {
      int64_t s = 0;
      for (int y = 0; y < N; ++y) s += c(v, y) * tmp[u * N + y];
      out[v * N + u] = Clip16(Round(s, log2 + 6));
    }
  return out;
}

// Inverse as the standard decodes: columns with shift 7 and clipping to 16
// bits, then rows with shift 12.
std::vector<int16_t> RefInverse(const std::vector<int16_t>& in, int N, bool dst) {
  auto c = [&](int k, int n) { return dst ? DstCoef(k, n) : DctCoef(N, k, n); };
  std::vector<int16_t> mid(static_cast<size_t>(N) * N);
  for (int x = 0; x < N; ++x)
    for (int y = 0; y < N; ++y) {
      int64_t s = 0;
      for (int k = 0; k < N; ++k) s += c(k, y) * in[k * N + x];
      // The clip between the passes makes their order matter: on large coefficients, rows first or
      // wider intermediates would give other samples. A lone 4x4 DC of 128 becomes 64 here and 1
      // after the second pass, which returns the flat block of RefForward's example.
      mid[y * N + x] = Clip16(Round(s, 7));
    }
  std::vector<int16_t> out(static_cast<size_t>(N) * N);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      int64_t s = 0;
      for (int k = 0; k < N; ++k) s += c(k, x) * mid[y * N + k];
      out[y * N + x] = Clip16(Round(s, 12));
    }
  return out;
}

TEST(KernelTablesTest, TransformsMatchTheStandardMatrices) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    // One turn more than there are DCT sizes: the last one tests the 4x4 DST, whose tables have
    // the single entry 0. A failure there still prints kIntraSizes as its entry number.
    for (int i = 0; i <= kIntraSizes; ++i) {
      const bool dst = i == kIntraSizes;
      const int N = dst ? 4 : 4 << i;
      const TransformFn fwd = dst ? g_wrapTrDst4x4Kernel[row][0] : g_wrapTrDctKernel[row][i];
      const TransformFn inv = dst ? g_wrapInvTrDst4x4Kernel[row][0] : g_wrapInvTrDctKernel[row][i];
      for (int trial = 0; trial < 5; ++trial) {
        // Trial 0 covers the full residual range of 8-bit samples, trial 1 small values, trial 2
        // nearly all of 16 bits to force the inverse to clip, and trials 3 and 4 moderate values
        // that are thinned out below.
        const int range = trial == 0 ? 255 : (trial == 1 ? 20 : (trial == 2 ? 32767 : 600));
        Guarded<int16_t> in(N, N, 1), out(N, N, 3);
        FillRandom(&in, &rng, range);
        if (trial >= 3) {
          // Sparse blocks as quantisation leaves them: levels only in a
          // corner (trial 3) or in one far row and column (trial 4).
          const int keep = 1 + static_cast<int>(rng.Next() % static_cast<uint32_t>(N));
          for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
              // Trial 4 keeps column keep - 1 and the last row, so a kernel that skips zero
              // coefficients must still find those at the far edge.
              const bool kept = trial == 3 ? (x < keep && y < keep) : (x == keep - 1 || y == N - 1);
              if (!kept) *in.at(x, y) = 0;
            }
        }
        // The references take contiguous N x N blocks, while the kernels read `in` with its
        // stride.
        std::vector<int16_t> dense(static_cast<size_t>(N) * N);
        for (int y = 0; y < N; ++y)
          for (int x = 0; x < N; ++x) dense[y * N + x] = *in.at(x, y);
        // The forward transform is checked only on trials 0 and 1, whose inputs are possible
        // differences of 8-bit samples. The inverse below runs on every trial.
        if (range <= 255) {
          fwd(in.origin(), in.stride, out.origin(), out.stride, 8);
          const std::vector<int16_t> expected = RefForward(dense, N, dst);
          bool same = true;
          for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) same = same && *out.at(x, y) == expected[y * N + x];
          EXPECT_TRUE(same) << "forward " << (dst ? "DST" : "DCT") << " " << N << " " << Where(row, i);
          EXPECT_TRUE(out.GuardsIntact()) << "forward wrote outside, " << Where(row, i);
        }
        Guarded<int16_t> rec(N, N, 2);
        inv(in.origin(), in.stride, rec.origin(), rec.stride, 8);
        const std::vector<int16_t> expected = RefInverse(dense, N, dst);
        bool same = true;
        for (int y = 0; y < N; ++y)
          for (int x = 0; x < N; ++x) same = same && *rec.at(x, y) == expected[y * N + x];
        EXPECT_TRUE(same) << "inverse " << (dst ? "DST" : "DCT") << " " << N << " range " << range << " "
                          << Where(row, i);
        EXPECT_TRUE(rec.GuardsIntact()) << "inverse wrote outside, " << Where(row, i);
      }
    }
  }
}

TEST(KernelTablesTest, DequantisationMatchesTheStandardScaling) {
  static const int kLevelScale[6] = {40, 45, 51, 57, 64, 72};
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int i = 0; i < kIntraSizes; ++i) {
      const int N = 4 << i;
      for (int qp : {0, 22, 37, 51}) {
        // The step size doubles every 6 qp: qp 22 gives 64 << 3 = 512, and qp 51 gives 57 << 8 =
        // 14592, large enough for many levels to reach the 16-bit clip.
        const int scale = static_cast<int>(kLevelScale[qp % 6]) << (qp / 6);
        Guarded<int16_t> lv(N, N, 1), out(N, N, 2);
        FillRandom(&lv, &rng, 3000);
        // The kernel takes no output stride and writes N contiguous samples per row, which the
        // comparison reads as y * N + x. Those rows run through the guard columns of `out`, so
        // GuardsIntact does not apply here.
        g_wrapInvQuantizeKernel[row][i](lv.origin(), lv.stride, out.origin(), scale, i + 1, N);
        // The decoder's scaling with a flat matrix (m = 16) and bdShift =
        // log2(N) + 3, folded into shift i + 1.
        bool same = true;
        for (int y = 0; y < N; ++y) {
          for (int x = 0; x < N; ++x) {
            const int64_t v = static_cast<int64_t>(*lv.at(x, y)) * 16 * kLevelScale[qp % 6] * (int64_t{1} << (qp / 6));
            // The factor 16 accounts for 4 of these bits, leaving the kernel's i + 1, and the
            // rounding agrees too. Level 3 at qp 22 and N 4 gives (24576 + 16) >> 5 = 768, the
            // same as (1536 + 1) >> 1.
            const int shift = i + 2 + 3;
            same = same && out.origin()[y * N + x] == Clip16((v + (int64_t{1} << (shift - 1))) >> shift);
          }
        }
        EXPECT_TRUE(same) << "dequantisation N " << N << " qp " << qp << " " << Where(row, i);
      }
    }
  }
}

// ---------------------------------------------------------- intra prediction

// The H.265 intra predictor of an N x N block from its references
// (ref[-1] corner, top[0..2N-1], left[0..2N-1]).
void RefIntra(int mode, int N, bool chroma, const uint8_t* top, const uint8_t* left, uint8_t* out) {
  const int log2 = N == 4 ? 2 : (N == 8 ? 3 : (N == 16 ? 4 : 5));
  auto clip = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
  // Smoothing along the block edge applies to luma below 32x32 only; it affects DC, pure
  // horizontal and pure vertical prediction.
  const bool edge = !chroma && N < 32;
  if (mode == 0) {
    // top[N] and left[N], the first samples past the block, stand in for the right column and
    // bottom row. The four weights add up to 2N: at x = y = 0 with N 4 they are 3, 1, 3 and 1,
    // hence the shift by log2 + 1.
    for (int y = 0; y < N; ++y)
      for (int x = 0; x < N; ++x)
        out[y * N + x] = static_cast<uint8_t>(((N - 1 - x) * left[y] + (x + 1) * top[N] + (N - 1 - y) * top[x] +
                                               (y + 1) * left[N] + N) >> (log2 + 1));
    return;
  }
  if (mode == 1) {
    // Starts at N, half of the 2N samples averaged, to round. With N 4 and all references 100, (4
    // + 800) >> 3 = 100.
    int sum = N;
    for (int i = 0; i < N; ++i) sum += top[i] + left[i];
    const int dc = sum >> (log2 + 1);
    for (int i = 0; i < N * N; ++i) out[i] = static_cast<uint8_t>(dc);
    if (edge) {
      out[0] = static_cast<uint8_t>((left[0] + 2 * dc + top[0] + 2) >> 2);
      for (int x = 1; x < N; ++x) out[x] = static_cast<uint8_t>((top[x] + 3 * dc + 2) >> 2);
      for (int y = 1; y < N; ++y) out[y * N] = static_cast<uint8_t>((left[y] + 3 * dc + 2) >> 2);
    }
    return;
  }
  static const int kAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,   5,   2,   0,  -2,
                                 -5,  -9,  -13, -17, -21, -26, -32, -26, -21, -17, -13, -9,
                                 -5,  -2,  0,   2,   5,   9,   13,  17,  21,  26,  32};
  static const int kInv[35] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -4096, -1638, -910, -630, -482, -390,
                               -315, -256, -315, -390, -482, -630, -910, -1638, -4096};
  const int angle = kAngle[mode];
  const bool vertical = mode >= 18;
  const uint8_t* mainArr = vertical ? top : left;
  const uint8_t* sideArr = vertical ? left : top;
  int refBuf[3 * 64 + 1];
  // Leaves 64 entries for negative indices; the steepest angle, -32, needs N of them, at most 32.
  int* ref = refBuf + 64;  // ref[0] is the corner
  for (int x = 0; x <= 2 * N; ++x) ref[x] = x == 0 ? top[-1] : mainArr[x - 1];
  // Negative angles look behind the corner, so samples of the other array are projected there. In
  // mode 18, x = -1 gives (256 + 128) >> 8 = 1 and takes sideArr[0]. When the furthest offset is
  // -1, the lowest index read is ref[0] and nothing needs projecting.
  if (angle < 0 && ((N * angle) >> 5) < -1) {
    for (int x = (N * angle) >> 5; x <= -1; ++x) ref[x] = sideArr[-1 + ((x * kInv[mode] + 128) >> 8)];
  }
  for (int j = 0; j < N; ++j) {
    // `j` is the distance from the main array: the row for vertical modes, the column for
    // horizontal ones. The shift floors and the mask gives the matching positive fraction, so an
    // offset of -5 becomes idx -1 with fact 27, as -32 + 27 = -5.
    const int idx = ((j + 1) * angle) >> 5;
    const int fact = ((j + 1) * angle) & 31;
    for (int i = 0; i < N; ++i) {
      const int v = ((32 - fact) * ref[i + idx + 1] + fact * ref[i + idx + 2] + 16) >> 5;
      if (vertical) {
        out[j * N + i] = static_cast<uint8_t>(v);
      } else {
        out[i * N + j] = static_cast<uint8_t>(v);
      }
    }
  }
  // Angle 0 has just copied the top row downwards; the first column now gets half the left
  // neighbour's difference from the corner. With top[0] 100, left[y] 120 and corner 110, it
  // becomes 105. The sum can leave 0..255, so it is clipped.
  if (edge && mode == 26) {
    for (int y = 0; y < N; ++y) out[y * N] = clip(top[0] + ((left[y] - top[-1]) >> 1));
  }
  if (edge && mode == 10) {
    for (int x = 0; x < N; ++x) out[x] = clip(left[0] + ((top[x] - top[-1]) >> 1));
  }
}

TEST(KernelTablesTest, IntraPredictionMatchesTheStandardForEveryModeAndSize) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int i = 0; i < kIntraSizes; ++i) {
      const int N = 4 << i;
      for (int chroma = 0; chroma < 2; ++chroma) {
        for (int mode = 0; mode < 35; ++mode) {
          // Reference arrays with room in front for the projected samples.
          uint8_t topBuf[64 + 1 + 64 + 8];
          uint8_t leftBuf[64 + 1 + 64 + 8];
          // The corner sits at index 64, with 64 bytes in front of it and room behind for 2N
          // samples, 64 at the largest size. RefIntra projects into its own buffer, so it does not
          // depend on what that front room holds.
          uint8_t* top = topBuf + 65;
          uint8_t* left = leftBuf + 65;
          for (int k = -1; k < 2 * N; ++k) top[k] = rng.Byte();
          for (int k = 0; k < 2 * N; ++k) left[k] = rng.Byte();
          // Both arrays must hold the same corner: RefIntra takes it from `top` even for
          // horizontal modes, while a kernel may read it from either.
          left[-1] = top[-1];
          std::vector<uint8_t> expected(static_cast<size_t>(N) * N);
          RefIntra(mode, N, chroma != 0, top, left, expected.data());
          Guarded<uint8_t> out(N, N, 3);
          const uint32_t stride = static_cast<uint32_t>(out.stride);
          // Planar, DC, pure horizontal, pure vertical and the three diagonals 2, 18 and 34 have
          // tables of their own. The other modes share the general angular kernel, the only one
          // that is passed the mode.
          switch (mode) {
            case 0: g_wrapPlanarPredKernel[row][i](top, left, stride, out.origin()); break;
            case 1: g_wrapDCPredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            case 2: g_wrapAngle2PredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            case 10: g_wrapHorPredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            case 18: g_wrapAngle18PredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            case 26: g_wrapVerPredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            case 34: g_wrapAngle34PredKernel[row][i](chroma, top, left, stride, out.origin()); break;
            default: g_wrapAnglePredKernel[row][i](chroma, mode, top, left, stride, out.origin()); break;
          }
          bool same = true;
          for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) same = same && *out.at(x, y) == expected[y * N + x];
          EXPECT_TRUE(same) << "mode " << mode << " size " << N << (chroma ? " chroma " : " luma ")
                            << Where(row, i);
          EXPECT_TRUE(out.GuardsIntact()) << "prediction wrote outside, mode " << mode << " " << Where(row, i);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kernel_tables_test

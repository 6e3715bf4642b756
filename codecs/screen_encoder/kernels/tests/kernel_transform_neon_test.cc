// The vector rows (NEON, x86) of the transform and quantisation tables
// against the plain row, element for element: forward and inverse DCT of every size and the
// 4x4 DST on residuals, full-range and saturating inputs, in place and
// between strided buffers; the quantisers and dequantisers at every QP the
// encoder uses and at the edges of their arithmetic (extreme coefficients,
// scales, offsets and shifts, sizes that leave a partial group). Every
// output has guard elements around it.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/testing/alloc_counter.h"

namespace kernel_transform_neon_test {
namespace {

using namespace qze;

constexpr int kPlain = 0;
constexpr int kVector = 1;
constexpr int kX86 = 2;
constexpr int kGuardElems = 8;
constexpr int16_t kGuard16 = 0x3C5A;

struct Rng {
  uint32_t s = 0x9E3779B9u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int16_t Any() { return static_cast<int16_t>(Next() >> 7); }
  int16_t Within(int range) { return static_cast<int16_t>(static_cast<int>(Next() % (2 * range + 1)) - range); }
};

enum class Input { kZero, kResidual, kFullRange, kMax, kMin, kCheckerboard, kSparse, kDcOnly };
constexpr Input kInputs[] = {Input::kZero, Input::kResidual,     Input::kFullRange, Input::kMax,
                             Input::kMin,  Input::kCheckerboard, Input::kSparse,    Input::kDcOnly};

const char* Name(Input in) {
  switch (in) {
    case Input::kZero: return "zero";
    case Input::kResidual: return "residual within 255";
    case Input::kFullRange: return "full 16-bit range";
    case Input::kMax: return "all 32767";
    case Input::kMin: return "all -32768";
    case Input::kCheckerboard: return "checkerboard of extremes";
    case Input::kSparse: return "sparse";
    case Input::kDcOnly: return "DC only";
  }
  return "?";
}

int16_t Draw(Input in, int x, int y, Rng* rng) {
  switch (in) {
    case Input::kZero: return 0;
    case Input::kResidual: return rng->Within(255);
    case Input::kFullRange: return rng->Any();
    case Input::kMax: return 32767;
    case Input::kMin: return -32768;
    case Input::kCheckerboard: return ((x + y) & 1) ? 32767 : -32768;
    case Input::kSparse: return (rng->Next() % 11 == 0) ? rng->Within(4000) : 0;
    case Input::kDcOnly: return (x == 0 && y == 0) ? rng->Within(3000) : 0;
  }
  return 0;
}

// An n x n block of 16-bit elements at the given stride with guard elements
// in front, behind and in the gaps between rows.
struct Block {
  int n, stride;
  std::vector<int16_t> data;
  Block(int size, int rowStride)
      : n(size), stride(rowStride), data(static_cast<size_t>(rowStride) * size + 2 * kGuardElems, kGuard16) {}
  int16_t* origin() { return data.data() + kGuardElems; }
  int16_t& at(int x, int y) { return origin()[y * stride + x]; }
};

struct Transform {
  const char* name;
  int n;
  TransformFn plain, vec;
};

// The transforms of a vector row (1 NEON, 2 x86-64) beside the plain row's.
std::vector<Transform> Transforms(bool inverse, int row) {
  std::vector<Transform> t;
  for (int s = 0; s < kIntraSizes; ++s) {
    const auto& table = inverse ? g_wrapInvTrDctKernel : g_wrapTrDctKernel;
    t.push_back({inverse ? "inverse DCT" : "DCT", 4 << s, table[kPlain][s], table[row][s]});
  }
  const auto& dst = inverse ? g_wrapInvTrDst4x4Kernel : g_wrapTrDst4x4Kernel;
  t.push_back({inverse ? "inverse DST" : "DST", 4, dst[kPlain][0], dst[row][0]});
  return t;
}

TEST(KernelTransformNeonTest, TransformsMatchThePlainRowOnEveryInputKind) {
  Rng rng;
  for (int row : {kVector, kX86}) {
    for (bool inverse : {false, true}) {
      for (const Transform& t : Transforms(inverse, row)) {
        for (Input in : kInputs) {
          for (int bitDepth : {8, 10}) {
            for (bool inPlace : {true, false}) {
              const int n = t.n;
              const int srcStride = inPlace ? n : n + 5;
              const int dstStride = inPlace ? n : n + 3;
              Block src(n, srcStride);
              for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) src.at(x, y) = Draw(in, x, y, &rng);
              Block srcCopy = src;
              Block plain(n, dstStride), vec(n, dstStride);
              if (inPlace) {
                plain = src;
                vec = src;
                t.plain(plain.origin(), n, plain.origin(), n, bitDepth);
                t.vec(vec.origin(), n, vec.origin(), n, bitDepth);
              } else {
                t.plain(src.origin(), srcStride, plain.origin(), dstStride, bitDepth);
                t.vec(src.origin(), srcStride, vec.origin(), dstStride, bitDepth);
                ASSERT_EQ(src.data, srcCopy.data) << t.name << " changed its source";
              }
              ASSERT_EQ(plain.data, vec.data)
                  << (row == kX86 ? "x86 " : "NEON ") << t.name << " " << n << "x" << n << " on " << Name(in)
                  << ", bit depth " << bitDepth << (inPlace ? ", in place" : ", strided")
                  << ": vector output (or its guards) differs";
            }
          }
        }
      }
    }
  }
}

// The QP-dependent parameters of the encoder's quantisation step.
constexpr int32_t kQuantScales[6] = {26214, 23302, 20560, 18396, 16384, 14564};
constexpr int32_t kLevelScales[6] = {40, 45, 51, 57, 64, 72};

int Log2(int n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

struct QuantCall {
  int32_t scale, offset, shift;
};

const char* RowName(int row) { return row == kX86 ? "x86 row, " : "NEON row, "; }

// Runs the vector rows of the flat quantiser over one block against the
// plain kernel and compares levels, guards and counts.
void CompareQuantize(const std::vector<int16_t>& coef, int coefStride, int n, const QuantCall& q,
                     const std::string& what) {
  const int idx = n == 4 ? 0 : (n == 8 ? 1 : (n == 16 ? 2 : 3));
  for (int row : {kVector, kX86}) {
    std::vector<int16_t> lp(static_cast<size_t>(n) * n + 2 * kGuardElems, kGuard16), lv = lp;
    uint32_t np = 5, nv = 5;  // both kernels add to what the counter holds
    Quantize(coef.data(), coefStride, lp.data() + kGuardElems, q.scale, q.offset, q.shift, &np, n);
    g_wrapQuantizeKernel[row][idx](coef.data(), coefStride, lv.data() + kGuardElems, q.scale, q.offset,
                                   q.shift, &nv, n);
    ASSERT_EQ(lp, lv) << "levels differ: " << RowName(row) << what;
    ASSERT_EQ(np, nv) << "non-zero counts differ: " << RowName(row) << what;
  }
}

std::vector<int16_t> Coefficients(Input in, int n, int stride, Rng* rng) {
  std::vector<int16_t> c(static_cast<size_t>(stride) * n, kGuard16);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) c[y * stride + x] = Draw(in, x, y, rng);
  return c;
}

TEST(KernelTransformNeonTest, FlatQuantiserMatchesThePlainRowAtEveryEncoderQp) {
  Rng rng;
  for (int s = 0; s < kIntraSizes; ++s) {
    const int n = 4 << s;
    for (int qp = 0; qp <= 51; ++qp) {
      for (int intra = 0; intra < 2; ++intra) {
        for (Input in : {Input::kFullRange, Input::kResidual, Input::kCheckerboard, Input::kSparse}) {
          const int per = qp / 6;
          const int shift = 21 + per - Log2(n);
          const QuantCall q{kQuantScales[qp % 6], (intra ? 171 : 85) << (shift - 9), shift};
          const int stride = n + (qp & 3);
          CompareQuantize(Coefficients(in, n, stride, &rng), stride, n, q,
                          std::to_string(n) + "x" + std::to_string(n) + " qp " + std::to_string(qp) + " " + Name(in));
        }
      }
    }
  }
}

TEST(KernelTransformNeonTest, FlatQuantiserMatchesThePlainRowAtTheEdgesOfItsArithmetic) {
  struct Case {
    const char* name;
    int16_t coef;
    QuantCall q;
  };
  const Case cases[] = {
      {"-1 rounds to 0 and is not counted", -1, {16384, 85 << 9, 19}},
      {"product plus offset exactly 1 << shift", 2048, {16384, 1 << 19, 25}},
      {"negative coefficient at exactly 1 << shift", -2048, {16384, 1 << 19, 25}},
      {"-32768 saturates to -32767", -32768, {32767, 0, 0}},
      {"32767 at the largest scale", 32767, {32767, 1 << 30, 1}},
      {"negative scale", 1234, {-32768, 1 << 30, 3}},
      {"zero coefficient with an offset of 1 << shift", 0, {100, 1 << 10, 10}},
      {"scale beyond 16 bits", 30000, {70000, 17, 6}},
      {"offset beyond 2^30", -30000, {26214, 0x7FFF0000, 31}},
      {"shift 0", -7, {3, 5, 0}},
  };
  for (const Case& c : cases) {
    for (int s = 0; s < kIntraSizes; ++s) {
      const int n = 4 << s;
      std::vector<int16_t> coef(static_cast<size_t>(n) * n, c.coef);
      coef[n - 1] = static_cast<int16_t>(-c.coef);  // both signs in every block
      CompareQuantize(coef, n, n, c.q, std::string(c.name) + " " + std::to_string(n) + "x" + std::to_string(n));
    }
  }
  // Sizes outside the table's own still take whole groups and a tail.
  Rng rng;
  for (int n : {1, 3, 5, 6, 12}) {
    const QuantCall q{20560, 171 << 10, 19};
    const int idx = 0;
    std::vector<int16_t> coef = Coefficients(Input::kFullRange, n, n + 1, &rng);
    for (int row : {kVector, kX86}) {
      std::vector<int16_t> lp(static_cast<size_t>(n) * n + 2 * kGuardElems, kGuard16), lv = lp;
      uint32_t np = 0, nv = 0;
      Quantize(coef.data(), n + 1, lp.data() + kGuardElems, q.scale, q.offset, q.shift, &np, n);
      g_wrapQuantizeKernel[row][idx](coef.data(), n + 1, lv.data() + kGuardElems, q.scale, q.offset, q.shift,
                                     &nv, n);
      EXPECT_EQ(lp, lv) << "levels differ for a block of " << n << ", " << RowName(row);
      EXPECT_EQ(np, nv) << "counts differ for a block of " << n << ", " << RowName(row);
    }
  }
  // The worked case: -1 with scale 16384, offset 85 << 9 and shift 19.
  for (int row : {kVector, kX86}) {
    int16_t coef[16] = {-1};
    int16_t level[16];
    uint32_t nz = 0;
    g_wrapQuantizeKernel[row][0](coef, 4, level, 16384, 85 << 9, 19, &nz, 4);
    EXPECT_EQ(level[0], 0) << "-1 must quantise to 0, " << RowName(row);
    EXPECT_EQ(nz, 0u) << "a zero level must not be counted, " << RowName(row);
  }
}

TEST(KernelTransformNeonTest, ScalingListQuantiserMatchesThePlainRow) {
  Rng rng;
  struct Case {
    const char* name;
    Input coef;
    int scaleRange;  // scales drawn from 1 .. scaleRange, or the full 16-bit range when 0
    int32_t offset;
    int32_t shift;
  };
  const Case cases[] = {
      {"encoder-like", Input::kResidual, 8000, 171 << 12, 21},
      {"full-range coefficients", Input::kFullRange, 32767, 85 << 16, 25},
      {"extremes, any scale", Input::kCheckerboard, 0, 1 << 30, 30},
      {"smallest vector shift", Input::kFullRange, 300, 0, 8},
      {"shift past the vector range", Input::kFullRange, 0, 1 << 30, 31},
      {"offset past the vector range", Input::kFullRange, 20000, 0x50000000, 29},
      {"sparse", Input::kSparse, 16, 85 << 10, 19},
  };
  for (const Case& c : cases) {
    for (int n : {4, 8, 16, 32, 6}) {
      const int idx = n == 4 ? 0 : (n == 8 ? 1 : (n == 16 ? 2 : (n == 32 ? 3 : 0)));
      const int stride = n + 2;
      std::vector<int16_t> coef = Coefficients(c.coef, n, stride, &rng);
      std::vector<int16_t> scales(static_cast<size_t>(n) * n);
      for (int16_t& sc : scales) {
        sc = c.scaleRange == 0 ? rng.Any() : static_cast<int16_t>(1 + rng.Next() % c.scaleRange);
      }
      const size_t count = static_cast<size_t>(n) * n + 2 * kGuardElems;
      std::vector<int16_t> lp(count, kGuard16), lv = lp;
      std::vector<int32_t> rp(count, 0x5A5A5A5A), rv = rp;
      uint32_t np = 3, nv = 3;
      QuantizeScaling(coef.data(), stride, lp.data() + kGuardElems, rp.data() + kGuardElems, scales.data(),
                      c.offset, c.shift, &np, n);
      g_wrapQuantizeScalingKernel[kVector][idx](coef.data(), stride, lv.data() + kGuardElems,
                                                rv.data() + kGuardElems, scales.data(), c.offset, c.shift, &nv, n);
      const std::string what = std::string(c.name) + " " + std::to_string(n) + "x" + std::to_string(n);
      EXPECT_EQ(lp, lv) << "levels differ: " << what;
      EXPECT_EQ(rp, rv) << "remainders differ: " << what;
      EXPECT_EQ(np, nv) << "non-zero counts differ: " << what;
    }
  }
  // A coefficient quantised to 0 leaves tmp >> (shift - 8) as its remainder.
  int16_t coef[16] = {3};
  int16_t scales[16];
  for (int16_t& s : scales) s = 1000;
  int16_t level[16];
  int32_t rem[16];
  uint32_t nz = 0;
  g_wrapQuantizeScalingKernel[kVector][0](coef, 4, level, rem, scales, 0, 16, &nz, 4);
  EXPECT_EQ(level[0], 0) << "3 x 1000 >> 16 must quantise to 0";
  EXPECT_EQ(rem[0], 3000 >> 8) << "the remainder of a zero level is tmp >> (shift - 8)";
}

TEST(KernelTransformNeonTest, DequantisersMatchThePlainRow) {
  Rng rng;
  struct Case {
    const char* name;
    int32_t scale;  // flat scale; the scaling-list variant draws its own
    int32_t shift;
  };
  std::vector<Case> cases;
  for (int qp = 0; qp <= 51; qp += 5) {
    for (int shift = 1; shift <= 4; ++shift) cases.push_back({"encoder QP", kLevelScales[qp % 6] << (qp / 6), shift});
  }
  const Case edges[] = {{"shift 0 multiplies without rounding", 32767, 0},
                        {"left shift by 15", -32768, -15},
                        {"left shift by 3", 40, -3},
                        {"largest vector shift", -32768, 30},
                        {"scale beyond 16 bits", 40000, 5},
                        {"shift beyond the vector range", 1000, 31}};
  cases.insert(cases.end(), std::begin(edges), std::end(edges));
  for (const Case& c : cases) {
    for (Input in : {Input::kFullRange, Input::kCheckerboard, Input::kSparse, Input::kMax}) {
      for (int n : {4, 8, 16, 32, 7}) {
        const int idx = n == 4 ? 0 : (n == 8 ? 1 : (n == 16 ? 2 : (n == 32 ? 3 : 0)));
        const int stride = n + 3;
        std::vector<int16_t> level = Coefficients(in, n, stride, &rng);
        std::vector<int16_t> scales(static_cast<size_t>(n) * n);
        for (int16_t& sc : scales) sc = rng.Any();
        const size_t count = static_cast<size_t>(n) * n + 2 * kGuardElems;
        std::vector<int16_t> cp(count, kGuard16), cv = cp;
        const std::string what = std::string(c.name) + ", scale " + std::to_string(c.scale) + ", shift " +
                                 std::to_string(c.shift) + ", " + Name(in) + ", " + std::to_string(n) + "x" +
                                 std::to_string(n);
        InvQuantize(level.data(), stride, cp.data() + kGuardElems, c.scale, c.shift, n);
        for (int row : {kVector, kX86}) {
          cv.assign(count, kGuard16);
          g_wrapInvQuantizeKernel[row][idx](level.data(), stride, cv.data() + kGuardElems, c.scale, c.shift, n);
          ASSERT_EQ(cp, cv) << "flat dequantisation differs: " << RowName(row) << what;
        }
        if (c.shift < -15) continue;
        std::fill(cp.begin(), cp.end(), kGuard16);
        cv = cp;
        InvQuantizeScaling(level.data(), stride, cp.data() + kGuardElems, scales.data(), c.shift, n);
        g_wrapInvQuantizeScalingKernel[kVector][idx](level.data(), stride, cv.data() + kGuardElems, scales.data(),
                                                     c.shift, n);
        ASSERT_EQ(cp, cv) << "scaling-list dequantisation differs: " << what;
      }
    }
  }
  // Shift 0: a product above 32767 gives 32767, below -32768 gives -32768.
  for (int row : {kVector, kX86}) {
    const int16_t level[16] = {300, -300, 1, -1};
    int16_t coef[16];
    g_wrapInvQuantizeKernel[row][0](level, 4, coef, 200, 0, 4);
    EXPECT_EQ(coef[0], 32767) << "60000 must saturate to 32767, " << RowName(row);
    EXPECT_EQ(coef[1], -32768) << "-60000 must saturate to -32768, " << RowName(row);
    EXPECT_EQ(coef[2], 200) << "shift 0 must not round, " << RowName(row);
  }
}

// The residual coder runs these per transform unit: the vector kernels work
// on the stack only.
TEST(KernelTransformNeonTest, VectorKernelsAllocateNothing) {
  alignas(16) int16_t block[32 * 32] = {1, -2, 3};
  alignas(16) int16_t out[32 * 32];
  int32_t rem[32 * 32];
  int16_t scales[32 * 32];
  for (int16_t& s : scales) s = 16;
  uint32_t nz = 0;
  rtc_testing::AllocScope scope;
  for (int s = 0; s < kIntraSizes; ++s) {
    const int n = 4 << s;
    g_wrapTrDctKernel[kVector][s](block, n, out, n, 8);
    g_wrapInvTrDctKernel[kVector][s](out, n, out, n, 8);
    g_wrapQuantizeKernel[kVector][s](block, n, out, 16384, 85 << 10, 19, &nz, n);
    g_wrapQuantizeScalingKernel[kVector][s](block, n, out, rem, scales, 85 << 10, 19, &nz, n);
    g_wrapInvQuantizeKernel[kVector][s](block, n, out, 64, 2, n);
    g_wrapInvQuantizeScalingKernel[kVector][s](block, n, out, scales, 2, n);
  }
  g_wrapTrDst4x4Kernel[kVector][0](block, 4, out, 4, 8);
  g_wrapInvTrDst4x4Kernel[kVector][0](out, 4, out, 4, 8);
  EXPECT_EQ(scope.Count(), 0u) << "a vector transform or quantisation kernel allocated";
}

}  // namespace
}  // namespace kernel_transform_neon_test

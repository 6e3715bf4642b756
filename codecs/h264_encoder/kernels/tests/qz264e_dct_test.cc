// Transforms and scans: forward then inverse transforms reconstruct the
// residual within the quantiser's rounding, the DC Hadamards invert each
// other, the column-by-column layout and block orders hold, and the scans
// are the standard's.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/kernels/qz264e_dct.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e {
namespace {

using qz264e_test::Rng;

// The standard's frame zig-zag scans in raster order (row-major, index
// 4y + x or 8y + x), as printed in the standard.
constexpr uint8_t kStdZigzag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
constexpr uint8_t kStdZigzag8x8[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quantiser and scaling tables at QP 0 (qp % 6 == 0), from the standard's
// normAdjust values and the matching forward multipliers.
constexpr int32_t kNormAdjust4[3] = {10, 16, 13};
// Base multiplier, normAdjust and transform gain cancel in each class. The 4x4 forward and inverse
// pair has gains 16, 25 and 20 for classes 0, 1 and 2, and 16 * 13107 * 10, 25 * 5243 * 16 and 20
// * 8066 * 13 all come out close to 2^21, which the 15 bits of the quantiser and the 6 bits of the
// inverse transform shift away again.
constexpr int32_t kMf4[3] = {13107, 5243, 8066};
constexpr int32_t kNormAdjust8[6] = {20, 18, 32, 19, 25, 24};
// The 8x8 counterpart: for class 0 the gain is 64, and 64 * 13107 * 20 is close to 2^24. The
// shifts that remove it are 16 bits in the quantiser, 2 in the dequantiser at QP 0 and 6 in the
// inverse transform.
constexpr int32_t kMf8[6] = {13107, 11428, 20972, 12222, 16777, 15481};

// Picks the row of the 4x4 tables from the parity of both frequencies: both even gives 0, both odd
// 1, mixed 2. Element 6 has u = 1 and v = 2, so class 2. The result is the same with u and v
// swapped, so the column-by-column storage needs no special care here.
int32_t Class4(int32_t i) {
  const int32_t u = i >> 2, v = i & 3;
  if ((u & 1) == 0 && (v & 1) == 0) return 0;
  if ((u & 1) == 1 && (v & 1) == 1) return 1;
  return 2;
}

// Sorts an 8x8 element into one of six classes by how u and v divide by 4 and 2. What falls
// through to class 5 is one odd frequency with one that is 2 modulo 4, as in element 10 with u = 1
// and v = 2. It is symmetric in u and v like Class4.
int32_t Class8(int32_t i) {
  const int32_t u = i >> 3, v = i & 7;
  if (u % 4 == 0 && v % 4 == 0) return 0;
  if (u % 2 == 1 && v % 2 == 1) return 1;
  if (u % 4 == 2 && v % 4 == 2) return 2;
  if ((u % 4 == 0 && v % 2 == 1) || (u % 2 == 1 && v % 4 == 0)) return 3;
  if ((u % 4 == 0 && v % 4 == 2) || (u % 4 == 2 && v % 4 == 0)) return 4;
  return 5;
}

// Source and prediction keep their own strides, so an offset computed for one buffer must not be
// used on the other.
struct Macroblock {
  uint8_t fenc[16 * FENC_STRIDE];
  uint8_t fdec[16 * FDEC_STRIDE];
};

void RandomMacroblock(Rng& rng, Macroblock* mb, int32_t spread) {
  rng.FillNear(mb->fenc, sizeof(mb->fenc), spread);
  rng.FillNear(mb->fdec, sizeof(mb->fdec), spread);
}

TEST(Qz264eDct, Forward4x4ThenInverseReconstructsTheResidualAtQp0) {
  Rng rng(1);
  uint16_t mf[16], bias[16];
  int32_t dequant[6][16] = {};
  for (int32_t i = 0; i < 16; ++i) {
    mf[i] = static_cast<uint16_t>(2 * kMf4[Class4(i)]);  // QP 0..5 use twice the base
    // The largest offset the quantiser's rule allows, which brings the rounding close to nearest.
    // With mf 26214 the offset is 1: a coefficient of 1 gives 2 * 26214 >> 16 = 0, and one of 2
    // gives 3 * 26214 >> 16 = 1.
    bias[i] = static_cast<uint16_t>(32768 / mf[i]);
    // Row 0 is the only one filled because the test dequantises at qp 0; another qp with a
    // non-zero qp % 6 would read a row of zeros.
    dequant[0][i] = 16 * kNormAdjust4[Class4(i)];
  }
  for (int32_t trial = 0; trial < 500; ++trial) {
    Macroblock mb;
    RandomMacroblock(rng, &mb, trial % 2 ? 40 : 120);
    uint8_t recon[4 * FDEC_STRIDE];
    // The inverse adds onto its destination, so the reconstruction has to start as a copy of the
    // prediction that the forward transform subtracted.
    std::memcpy(recon, mb.fdec, sizeof(recon));
    int16_t dct[16];
    QZ264E_SubDct4x4K4(dct, mb.fenc, mb.fdec);
    QZ264E_Quant4x4(dct, mf, bias);
    QZ264E_Dequant4x4(dct, dequant, 0);
    QZ264E_AddIDct4x4K4(recon, dct);
    for (int32_t y = 0; y < 4; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        const int32_t err = recon[y * FDEC_STRIDE + x] - mb.fenc[y * FENC_STRIDE + x];
        ASSERT_LE(std::abs(err), 1) << "4x4 round trip off at (" << x << "," << y << ") trial " << trial;
      }
    }
  }
}

TEST(Qz264eDct, Forward8x8ThenInverseReconstructsTheResidualAtQp0) {
  Rng rng(2);
  int32_t dequant[6][64] = {};
  for (int32_t i = 0; i < 64; ++i) dequant[0][i] = 16 * kNormAdjust8[Class8(i)];
  for (int32_t trial = 0; trial < 500; ++trial) {
    Macroblock mb;
    RandomMacroblock(rng, &mb, trial % 2 ? 40 : 120);
    uint8_t recon[8 * FDEC_STRIDE];
    std::memcpy(recon, mb.fdec, sizeof(recon));
    int16_t dct[64];
    QZ264E_SubDct8x8K8(dct, mb.fenc, mb.fdec);
    for (int32_t i = 0; i < 64; ++i) {
      const int32_t w = dct[i];
      // Quantises the magnitude and restores the sign, which makes rounding symmetric around zero.
      // The half is added after the multiply, so it is exact; an integer offset before it would
      // reach only 2 * 13107 = 26214 of the 32768 for class 0.
      const int32_t q = (std::abs(w) * kMf8[Class8(i)] + (1 << 15)) >> 16;
      dct[i] = static_cast<int16_t>(w < 0 ? -q : q);
    }
    QZ264E_Dequant8x8(dct, dequant, 0);
    QZ264E_AddIDct8x8K8(recon, dct);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        const int32_t err = recon[y * FDEC_STRIDE + x] - mb.fenc[y * FENC_STRIDE + x];
        ASSERT_LE(std::abs(err), 1) << "8x8 round trip off at (" << x << "," << y << ") trial " << trial;
      }
    }
  }
}

TEST(Qz264eDct, CoefficientsAreStoredColumnByColumn) {
  // A residual that varies only from left to right has only horizontal
  // frequencies: the elements with v == 0 (4u + 0, 8u + 0).
  Macroblock mb;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      // The ramp ends at 100 + 7 * 15 = 205, so no sample wraps, and the residual against the flat
      // prediction is 7 * x in each row.
      mb.fenc[y * FENC_STRIDE + x] = static_cast<uint8_t>(100 + 7 * x);
      mb.fdec[y * FDEC_STRIDE + x] = 100;
    }
  }
  int16_t d4[16];
  QZ264E_SubDct4x4K4(d4, mb.fenc, mb.fdec);
  for (int32_t i = 0; i < 16; ++i) {
    if ((i & 3) != 0) {
      EXPECT_EQ(d4[i], 0) << "4x4 element " << i << " should carry no vertical frequency";
    }
  }
  // Guards against an all-zero result, which would satisfy the loop above without showing where
  // horizontal frequencies are stored.
  EXPECT_NE(d4[4], 0) << "first horizontal frequency missing";
  int16_t d8[64];
  QZ264E_SubDct8x8K8(d8, mb.fenc, mb.fdec);
  for (int32_t i = 0; i < 64; ++i) {
    if ((i & 7) != 0) {
      EXPECT_EQ(d8[i], 0) << "8x8 element " << i << " should carry no vertical frequency";
    }
  }
  EXPECT_NE(d8[8], 0) << "first horizontal frequency missing";
}

TEST(Qz264eDct, MultiBlockKernelsFollowTheBlockOrder) {
  Rng rng(3);
  Macroblock mb;
  RandomMacroblock(rng, &mb, 100);
  int16_t all[16][16];
  QZ264E_SubDct16x16K4(all, mb.fenc, mb.fdec);
  // 8x8 order: quadrants TL, TR, BL, BR, each TL, TR, BL, BR.
  for (int32_t k = 0; k < 16; ++k) {
    // Bits 0 and 2 of k give the column, bits 1 and 3 the row. Block 6 gives x = 2 and y = 1: the
    // top right quadrant, lower left block within it.
    const int32_t x = ((k >> 2) & 1) * 2 + (k & 1);
    const int32_t y = ((k >> 3) & 1) * 2 + ((k >> 1) & 1);
    int16_t one[16];
    QZ264E_SubDct4x4K4(one, mb.fenc + 4 * x + 4 * y * FENC_STRIDE, mb.fdec + 4 * x + 4 * y * FDEC_STRIDE);
    EXPECT_EQ(std::memcmp(one, all[k], sizeof(one)), 0) << "16x16 block " << k << " out of order";
  }
  int16_t all8[4][64];
  QZ264E_SubDct16x16K8(all8, mb.fenc, mb.fdec);
  for (int32_t b = 0; b < 4; ++b) {
    int16_t one[64];
    const int32_t x = b & 1, y = b >> 1;
    QZ264E_SubDct8x8K8(one, mb.fenc + 8 * x + 8 * y * FENC_STRIDE, mb.fdec + 8 * x + 8 * y * FDEC_STRIDE);
    EXPECT_EQ(std::memcmp(one, all8[b], sizeof(one)), 0) << "8x8 block " << b << " out of order";
  }
  // The inverse side: adding the sixteen blocks equals adding each alone.
  uint8_t a[16 * FDEC_STRIDE], b[16 * FDEC_STRIDE];
  std::memcpy(a, mb.fdec, sizeof(a));
  std::memcpy(b, mb.fdec, sizeof(b));
  int16_t coefs[16][16];
  for (int32_t k = 0; k < 16; ++k) {
    for (int32_t i = 0; i < 16; ++i) coefs[k][i] = static_cast<int16_t>(rng.Uniform(-300, 300));
  }
  int16_t copy[16][16];
  // An inverse kernel overwrites its coefficient block, so the block-by-block run needs
  // coefficients that the 16x16 call has not consumed.
  std::memcpy(copy, coefs, sizeof(copy));
  QZ264E_AddIDct16x16K4(a, coefs);
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t x = ((k >> 2) & 1) * 2 + (k & 1);
    const int32_t y = ((k >> 3) & 1) * 2 + ((k >> 1) & 1);
    QZ264E_AddIDct4x4K4(b + 4 * x + 4 * y * FDEC_STRIDE, copy[k]);
  }
  // The whole strided buffer is compared, so a write beside the 16 columns of the macroblock fails
  // as well.
  EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "add16x16_idct differs from sixteen add4x4_idct";
}

TEST(Qz264eDct, ZeroResidualGivesZeroCoefficientsAndLeavesFdecAlone) {
  Macroblock mb;
  std::memset(mb.fdec, 77, sizeof(mb.fdec));
  for (int32_t y = 0; y < 16; ++y) std::memset(mb.fenc + y * FENC_STRIDE, 77, 16);
  int16_t d16[16][16], d8[4][64], dc[4];
  QZ264E_SubDct16x16K4(d16, mb.fenc, mb.fdec);
  QZ264E_SubDct16x16K8(d8, mb.fenc, mb.fdec);
  QZ264E_sub8x8_dct_dc(dc, mb.fenc, mb.fdec);
  for (int32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(d16[i / 16][i % 16], 0);
    ASSERT_EQ(d8[i / 64][i % 64], 0);
  }
  for (int16_t v : dc) ASSERT_EQ(v, 0);
  uint8_t before[16 * FDEC_STRIDE];
  std::memcpy(before, mb.fdec, sizeof(before));
  // The blocks just checked to be zero serve as input here, so the forward transforms must run
  // first. Rounding a zero coefficient block gives (0 + 32) >> 6 = 0 and must change no sample.
  QZ264E_AddIDct16x16K4(mb.fdec, d16);
  QZ264E_AddIDct16x16K8(mb.fdec, d8);
  EXPECT_EQ(std::memcmp(before, mb.fdec, sizeof(before)), 0) << "zero coefficients changed fdec";
}

TEST(Qz264eDct, InverseSaturatesAndLeavesTheRoundedResidual) {
  uint8_t fdec[4 * FDEC_STRIDE];
  std::memset(fdec, 200, sizeof(fdec));
  int16_t dct[16] = {};
  dct[0] = 6400;  // (6400 + 32) >> 6 = 100 in every sample
  QZ264E_AddIDct4x4K4(fdec, dct);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(fdec[y * FDEC_STRIDE + x], 255) << "no saturation";
  }
  for (int16_t v : dct) EXPECT_EQ(v, 100) << "coefficient block should hold the rounded residual";
  // Negative side clips at 0.
  std::memset(fdec, 10, sizeof(fdec));
  int16_t neg[16] = {};
  // (-6400 + 32) >> 6 is -100 with the shift rounding down, so a sample of 10 would become -90 and
  // has to clip at 0.
  neg[0] = -6400;
  QZ264E_AddIDct4x4K4(fdec, neg);
  EXPECT_EQ(fdec[0], 0);
}

TEST(Qz264eDct, DcHadamardPaths) {
  // Sixteen equal DCs: element 0 = (16v + 1) >> 1, the rest 0.
  int16_t d[16];
  for (auto& v : d) v = 21;
  QZ264E_Dct4x4Dc(d);
  EXPECT_EQ(d[0], (16 * 21 + 1) >> 1);
  for (int32_t i = 1; i < 16; ++i) EXPECT_EQ(d[i], 0) << "element " << i;
  // DC-only inverse: sixteen equal values.
  int16_t w[16] = {};
  // The inverse Hadamard has no halving: a lone DC reaches all sixteen outputs unchanged, sign
  // included.
  w[0] = -37;
  QZ264E_IDct4x4Dc(w);
  for (int16_t v : w) EXPECT_EQ(v, -37);
  // Forward then inverse gives 8x the input within the halving's rounding.
  Rng rng(4);
  for (int32_t trial = 0; trial < 200; ++trial) {
    int16_t in[16], t[16];
    // The range keeps both passes inside 16 bits: the forward sum is at most 16 * 2000 / 2 = 16000
    // and the inverse result about 8 * 2000.
    for (int32_t i = 0; i < 16; ++i) in[i] = t[i] = static_cast<int16_t>(rng.Uniform(-2000, 2000));
    QZ264E_Dct4x4Dc(t);
    QZ264E_IDct4x4Dc(t);
    // The two passes together have a gain of 16, halved once. The halving can be off by one half
    // in each of sixteen coefficients, and the inverse sums them all, so the error can reach 16 *
    // 0.5 = 8.
    for (int32_t i = 0; i < 16; ++i) ASSERT_LE(std::abs(t[i] - 8 * in[i]), 8) << "trial " << trial;
  }
  // Layout: DCs varying only with the block column give only horizontal
  // frequencies (elements 4u + 0), and the inverse returns raster order.
  int16_t ramp[16];
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) ramp[4 * y + x] = static_cast<int16_t>(10 * x);
  }
  int16_t f[16];
  std::memcpy(f, ramp, sizeof(f));
  QZ264E_Dct4x4Dc(f);
  for (int32_t i = 0; i < 16; ++i) {
    if ((i & 3) != 0) {
      EXPECT_EQ(f[i], 0) << "vertical frequency in element " << i;
    }
  }
  QZ264E_IDct4x4Dc(f);
  // Exact equality holds here, unlike in the random trials, because the sums over the ramp are
  // even and the halving drops nothing. The DC, for instance, is 4 * (0 + 10 + 20 + 30) = 240,
  // stored as 120.
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(f[i], 8 * ramp[i]) << "raster element " << i;
}

TEST(Qz264eDct, ChromaDcTransformAndDcOnlyKernels) {
  int16_t d[4] = {1, 2, 3, 4};
  QZ264E_Dct2x2Dc(d);
  EXPECT_EQ(d[0], 10);
  // The vertical difference comes before the horizontal one, the same column-by-column storage as
  // in the larger blocks. The 2x2 DC scan swaps the middle two elements to make up for it.
  EXPECT_EQ(d[1], 1 + 2 - 3 - 4);  // top minus bottom
  EXPECT_EQ(d[2], 1 - 2 + 3 - 4);  // left minus right
  EXPECT_EQ(d[3], 1 - 2 - 3 + 4);

  Rng rng(5);
  Macroblock mb;
  RandomMacroblock(rng, &mb, 60);
  int16_t dc[4];
  QZ264E_sub8x8_dct_dc(dc, mb.fenc, mb.fdec);
  int16_t full[4][16];
  QZ264E_SubDct8x8K4(full, mb.fenc, mb.fdec);
  // The combined kernel must equal the full transform's four DCs followed by the 2x2 transform, so
  // callers can take either path and get the same levels.
  int16_t expect[4] = {full[0][0], full[1][0], full[2][0], full[3][0]};
  QZ264E_Dct2x2Dc(expect);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(dc[i], expect[i]) << "sub8x8_dct_dc " << i;

  // DC-only adds: block order for 8x8, raster block order for 16x16.
  uint8_t fdec[16 * FDEC_STRIDE];
  std::memset(fdec, 100, sizeof(fdec));
  // The DC-only path rounds like the full inverse: (64 + 32) >> 6 = 1, and (-64 + 32) >> 6 = -1
  // because the shift rounds down.
  int16_t dc4[4] = {64, 128, 192, -64};  // +1, +2, +3, -1
  QZ264E_add8x8_idct_dc(fdec, dc4);
  EXPECT_EQ(fdec[0], 101);
  EXPECT_EQ(fdec[4], 102);
  EXPECT_EQ(fdec[4 * FDEC_STRIDE], 103);
  EXPECT_EQ(fdec[4 * FDEC_STRIDE + 4], 99);
  std::memset(fdec, 100, sizeof(fdec));
  int16_t dc16[16];
  // DC i adds exactly i, so each sample tells which block's DC it received. The check reads the
  // last sample of each 4x4 block, which also shows that the addition reached its far corner.
  for (int32_t i = 0; i < 16; ++i) dc16[i] = static_cast<int16_t>(64 * i);
  QZ264E_add16x16_idct_dc(fdec, dc16);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(fdec[4 * y * FDEC_STRIDE + 4 * x + 3 * FDEC_STRIDE + 3], 100 + 4 * y + x)
          << "16x16 DC of block column " << x << " row " << y;
    }
  }
}

TEST(Qz264eDct, ScansAreTheStandardsFrameZigzag) {
  // The store is the transpose of raster order: raster 4y + x is element 4x + y.
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t r = kStdZigzag4x4[k];
    // Scan position 1 is raster 1, that is x = 1 and y = 0, so the stored element is 4 * 1 + 0 =
    // 4; position 2 is raster 4 and becomes element 1.
    EXPECT_EQ(ZIGZAG_4x4[k], 4 * (r & 3) + (r >> 2)) << "4x4 scan position " << k;
  }
  for (int32_t k = 0; k < 64; ++k) {
    const int32_t r = kStdZigzag8x8[k];
    EXPECT_EQ(ZIGZAG_8x8[k], 8 * (r & 7) + (r >> 3)) << "8x8 scan position " << k;
  }
  int16_t coef[64], level[64];
  // Each value carries its own index, so a wrong scan entry shows directly which element was read.
  for (int32_t i = 0; i < 64; ++i) coef[i] = static_cast<int16_t>(1000 + i);
  int16_t keep[64];
  std::memcpy(keep, coef, sizeof(keep));
  QZ264E_ZigzagScan8x8Frame(level, coef);
  for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(level[k], 1000 + ZIGZAG_8x8[k]);
  // This overwrites the first 16 entries of level, and the AC comparison below relies on them
  // holding the 4x4 scan rather than the 8x8 one.
  QZ264E_ZigzagScan4x4Frame(level, coef);
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(level[k], 1000 + ZIGZAG_4x4[k]);
  int16_t ac[15];
  QZ264E_ZigzagScan4x4AcFrame(ac, coef);
  for (int32_t k = 0; k < 15; ++k) EXPECT_EQ(ac[k], level[k + 1]) << "AC scan is the full scan without its DC";
  EXPECT_EQ(std::memcmp(keep, coef, sizeof(keep)), 0) << "a scan modified its source";
  const int16_t dc[4] = {1, 2, 3, 4};
  int16_t out[4];
  QZ264E_ZigzagScan2x2DcFrame(out, dc);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 3);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], 4);
}

}  // namespace
}  // namespace qz264e

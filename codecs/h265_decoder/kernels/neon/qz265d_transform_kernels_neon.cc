// NEON residual kernels: dequantisation, the inverse DST/DCTs with the
// reconstruction and the transform-skip residual. Every product and sum of
// the transforms is an exact integer in 32 bits, so evaluating them in
// vector lanes (with the even/odd symmetry of the DCT matrices) gives the
// plain kernels' samples bit for bit. Each kernel reads the N x N
// coefficient block and writes exactly the N x N destination block; the
// intermediate stage lives in a scratch block on the kernel's own stack, so
// the coefficient block is left as it was (callers treat it as undefined).
#include <cstddef>
#include <cstring>

#include "codecs/h265_decoder/kernels/qz265d_transform_kernels.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace {

// Adds eight (four) residual values to the prediction with the clip to 0..255.
inline uint8x8_t AddClip(uint8x8_t pred, int16x8_t residual) {
  const int16x8_t sum = vqaddq_s16(vreinterpretq_s16_u16(vmovl_u8(pred)), residual);
  return vqmovun_s16(sum);
}

// Number of leading rows (columns) of an N x N block that hold a nonzero
// value; rows and columns past them contribute nothing to any sum.
template <int N>
void UsedExtent(const int16_t* coeffs, int32_t* rowsUsed, int32_t* colsUsed) {
  int32_t rows = 0;
  int16x8_t columnsAny[N / 8 > 0 ? N / 8 : 1];
  for (int i = 0; i < (N >= 8 ? N / 8 : 1); ++i) {
    columnsAny[i] = vdupq_n_s16(0);
  }
  for (int k = 0; k < N; ++k) {
    const int16_t* row = coeffs + k * N;
    if (N >= 8) {
      int16x8_t any = vdupq_n_s16(0);
      for (int x = 0; x < N; x += 8) {
        const int16x8_t v = vld1q_s16(row + x);
        columnsAny[x / 8] = vorrq_s16(columnsAny[x / 8], v);
        any = vorrq_s16(any, v);
      }
      if (vmaxvq_u16(vreinterpretq_u16_s16(any)) != 0) {
        rows = k + 1;
      }
    } else {
      const int16x4_t v = vld1_s16(row);
      columnsAny[0] = vorrq_s16(columnsAny[0], vcombine_s16(v, vdup_n_s16(0)));
      if (vmaxv_u16(vreinterpret_u16_s16(v)) != 0) {
        rows = k + 1;
      }
    }
  }
  int32_t cols = 0;
  for (int x = 0; x < N; ++x) {
    int16_t lanes[8];
    vst1q_s16(lanes, columnsAny[x / 8]);
    if (lanes[x % 8] != 0) {
      cols = x + 1;
    }
  }
  *rowsUsed = rows;
  *colsUsed = cols;
}

// Four-point transforms (the DST and the 4-point DCT) with their matrix
// given as T[k][n]: basis function k at position n.
void ItransRecon4(const int16_t (&t)[4][4], int32_t stride, const int16_t* coeffs, uint8_t* dst) {
  int16x4_t basis[4];
  for (int k = 0; k < 4; ++k) {
    basis[k] = vld1_s16(t[k]);
  }
  int16x4_t rows[4];
  for (int k = 0; k < 4; ++k) {
    rows[k] = vld1_s16(coeffs + 4 * k);
  }
  // First stage: g[y][x] = Sat16((sum_k T[k][y] d[k][x] + 64) >> 7).
  int16x4_t g[4];
  for (int y = 0; y < 4; ++y) {
    int32x4_t acc = vmull_n_s16(rows[0], t[0][y]);
    acc = vmlal_n_s16(acc, rows[1], t[1][y]);
    acc = vmlal_n_s16(acc, rows[2], t[2][y]);
    acc = vmlal_n_s16(acc, rows[3], t[3][y]);
    g[y] = vqrshrn_n_s32(acc, 7);
  }
  // Second stage along each row, then the reconstruction.
  for (int y = 0; y < 4; ++y) {
    int32x4_t acc = vmull_lane_s16(basis[0], g[y], 0);
    acc = vmlal_lane_s16(acc, basis[1], g[y], 1);
    acc = vmlal_lane_s16(acc, basis[2], g[y], 2);
    acc = vmlal_lane_s16(acc, basis[3], g[y], 3);
    const int16x4_t r = vqrshrn_n_s32(acc, 12);
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    rtc_neon::Store4(out, AddClip(rtc_neon::Load4Dup(out), vcombine_s16(r, vdup_n_s16(0))));
  }
}

constexpr int16_t kDst4[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};
constexpr int16_t kDct4[4][4] = {{64, 64, 64, 64}, {83, 36, -36, -83}, {64, -64, -64, 64}, {36, -83, 83, -36}};

// Eight matrix entries T_N[k][x..x+7] widened to 16 bits (row k * 32 / N of
// the 32-point matrix; every row holds 32 entries, so the load stays inside).
inline int16x8_t BasisRow8(int32_t row, int32_t x) { return vmovl_s8(vld1_s8(&kQz265dDctMatrix[row][x])); }

// Reverses the eight lanes.
inline int16x8_t Reverse8(int16x8_t v) {
  const int16x8_t r = vrev64q_s16(v);
  return vextq_s16(r, r, 4);
}

// N = 8, 16, 32: both stages use the symmetry T[k][N-1-n] = (-1)^k T[k][n],
// so each pass computes the even and odd partial sums once for two outputs.
template <int N>
void ItransReconDct(int32_t stride, const int16_t* coeffs, uint8_t* dst) {
  constexpr int kStep = 32 / N;
  int32_t rowsUsed = 0;
  int32_t colsUsed = 0;
  UsedExtent<N>(coeffs, &rowsUsed, &colsUsed);
  if (rowsUsed == 0) {
    return;  // no residual
  }
  int16_t g[N * N];
  // First stage, eight columns at a time; output rows y and N-1-y together.
  for (int x = 0; x < colsUsed; x += 8) {
    for (int y = 0; y < N / 2; ++y) {
      int32x4_t evenLo = vdupq_n_s32(0);
      int32x4_t evenHi = vdupq_n_s32(0);
      int32x4_t oddLo = vdupq_n_s32(0);
      int32x4_t oddHi = vdupq_n_s32(0);
      for (int k = 0; k < rowsUsed; k += 2) {
        const int16x8_t d = vld1q_s16(coeffs + k * N + x);
        const int16_t c = kQz265dDctMatrix[k * kStep][y];
        evenLo = vmlal_n_s16(evenLo, vget_low_s16(d), c);
        evenHi = vmlal_n_s16(evenHi, vget_high_s16(d), c);
      }
      for (int k = 1; k < rowsUsed; k += 2) {
        const int16x8_t d = vld1q_s16(coeffs + k * N + x);
        const int16_t c = kQz265dDctMatrix[k * kStep][y];
        oddLo = vmlal_n_s16(oddLo, vget_low_s16(d), c);
        oddHi = vmlal_n_s16(oddHi, vget_high_s16(d), c);
      }
      vst1q_s16(g + y * N + x, vcombine_s16(vqrshrn_n_s32(vaddq_s32(evenLo, oddLo), 7),
                                            vqrshrn_n_s32(vaddq_s32(evenHi, oddHi), 7)));
      vst1q_s16(g + (N - 1 - y) * N + x, vcombine_s16(vqrshrn_n_s32(vsubq_s32(evenLo, oddLo), 7),
                                                      vqrshrn_n_s32(vsubq_s32(evenHi, oddHi), 7)));
    }
  }
  // Second stage along each row: outputs x and N-1-x together. Only the
  // first colsUsed intermediate columns can be nonzero.
  constexpr int kLanes = N >= 16 ? 8 : 4;
  for (int y = 0; y < N; ++y) {
    const int16_t* gRow = g + y * N;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N / 2; x += kLanes) {
      int32x4_t evenLo = vdupq_n_s32(0);
      int32x4_t evenHi = vdupq_n_s32(0);
      int32x4_t oddLo = vdupq_n_s32(0);
      int32x4_t oddHi = vdupq_n_s32(0);
      for (int k = 0; k < colsUsed; k += 2) {
        const int16x8_t t = BasisRow8(k * kStep, x);
        evenLo = vmlal_n_s16(evenLo, vget_low_s16(t), gRow[k]);
        evenHi = vmlal_n_s16(evenHi, vget_high_s16(t), gRow[k]);
      }
      for (int k = 1; k < colsUsed; k += 2) {
        const int16x8_t t = BasisRow8(k * kStep, x);
        oddLo = vmlal_n_s16(oddLo, vget_low_s16(t), gRow[k]);
        oddHi = vmlal_n_s16(oddHi, vget_high_s16(t), gRow[k]);
      }
      const int16x8_t front =
          vcombine_s16(vqrshrn_n_s32(vaddq_s32(evenLo, oddLo), 12), vqrshrn_n_s32(vaddq_s32(evenHi, oddHi), 12));
      const int16x8_t back =
          vcombine_s16(vqrshrn_n_s32(vsubq_s32(evenLo, oddLo), 12), vqrshrn_n_s32(vsubq_s32(evenHi, oddHi), 12));
      if (kLanes == 8) {
        // back holds outputs N-1-x .. N-8-x, highest position first.
        vst1_u8(out + x, AddClip(vld1_u8(out + x), front));
        uint8_t* tail = out + N - 8 - x;
        vst1_u8(tail, AddClip(vld1_u8(tail), Reverse8(back)));
      } else {
        // N = 8: the low four lanes are the valid ones.
        rtc_neon::Store4(out + x, AddClip(rtc_neon::Load4Dup(out + x), front));
        const int16x4_t low = vget_low_s16(back);
        const int16x4_t reversed = vrev64_s16(low);
        uint8_t* tail = out + N - 4 - x;
        rtc_neon::Store4(tail, AddClip(rtc_neon::Load4Dup(tail), vcombine_s16(reversed, vdup_n_s16(0))));
      }
    }
  }
}

// Rows of n samples (n a multiple of 4) plus the rounded, shifted residual.
template <int kShift>
void TransformSkipRows(int32_t stride, const int16_t* coeffs, uint8_t* dst, int32_t n) {
  // (c + 2^(s-1)) >> s computed as ((c >> (s-1)) + 1) >> 1, which cannot
  // overflow 16 bits for any coefficient.
  for (int32_t y = 0; y < n; ++y) {
    const int16_t* c = coeffs + y * n;
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    int32_t x = 0;
    for (; x + 8 <= n; x += 8) {
      const int16x8_t r = vrshrq_n_s16(vshrq_n_s16(vld1q_s16(c + x), kShift - 1), 1);
      vst1_u8(out + x, AddClip(vld1_u8(out + x), r));
    }
    for (; x < n; x += 4) {
      const int16x4_t r = vrshr_n_s16(vshr_n_s16(vld1_s16(c + x), kShift - 1), 1);
      rtc_neon::Store4(out + x, AddClip(rtc_neon::Load4Dup(out + x), vcombine_s16(r, vdup_n_s16(0))));
    }
  }
}

// Scaling-list dequantisation, four values per step; the products are exact
// in 32 bits for every 16-bit level and factor (|c * f| < 2^31).
template <int kLog2Size>
void DequantScalingListNeon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  constexpr int32_t kBdShift = kLog2Size + 3;
  const int32_t vectorCount = count > 0 ? count & ~3 : 0;
  if (per < kBdShift) {
    const int32_t shift = kBdShift - per;
    const int32x4_t round = vdupq_n_s32(1 << (shift - 1));
    const int32x4_t right = vdupq_n_s32(-shift);
    for (int32_t i = 0; i < vectorCount; i += 4) {
      const int32x4_t c = vmovl_s16(vld1_s16(coeffs + i));
      const int32x4_t f = vreinterpretq_s32_u32(vmovl_u16(vld1_u16(factors + i)));
      // |c * f| + round stays below 2^31: 32768 * 65535 + 2^9 < 2^31.
      const int32x4_t p = vaddq_s32(vmulq_s32(c, f), round);
      vst1_s16(coeffs + i, vqmovn_s32(vshlq_s32(p, right)));
    }
  } else {
    // Sat16(p * 2^shift) = Sat16(Sat16(p) * 2^shift); from a shift of 15 on
    // every nonzero value saturates, so 15 stands for any larger shift.
    const int32_t shift = per - kBdShift;
    const int32_t scale = 1 << (shift > 15 ? 15 : shift);
    for (int32_t i = 0; i < vectorCount; i += 4) {
      const int32x4_t c = vmovl_s16(vld1_s16(coeffs + i));
      const int32x4_t f = vreinterpretq_s32_u32(vmovl_u16(vld1_u16(factors + i)));
      const int32x4_t clamped = vmovl_s16(vqmovn_s32(vmulq_s32(c, f)));
      vst1_s16(coeffs + i, vqmovn_s32(vmulq_n_s32(clamped, scale)));
    }
  }
  if (count > vectorCount) {
    // The last one to three values follow the plain arithmetic.
    static constexpr DequantScalingListKernel kPlain[4] = {DequantScalingList4x4, DequantScalingList8x8,
                                                           DequantScalingList16x16, DequantScalingList32x32};
    kPlain[kLog2Size - 2](count - vectorCount, factors + vectorCount, per, coeffs + vectorCount);
  }
}

// Flat dequantisation: 16 x 16-bit products (exact: |c * scale| < 2^30)
// with a saturating rounding narrow by log2Size - 1.
template <int kLog2Size>
void DequantFlatNeon(int32_t count, int32_t scale, int16_t* coeffs) {
  static constexpr DequantFlatKernel kPlain[4] = {DequantFlat4x4, DequantFlat8x8, DequantFlat16x16, DequantFlat32x32};
  if (scale < -32768 || scale > 32767) {
    // Outside every quantisation parameter's range; keep the exact answer.
    kPlain[kLog2Size - 2](count, scale, coeffs);
    return;
  }
  const int16_t s = static_cast<int16_t>(scale);
  const int32_t vectorCount = count > 0 ? count & ~7 : 0;
  for (int32_t i = 0; i < vectorCount; i += 8) {
    const int16x8_t c = vld1q_s16(coeffs + i);
    const int16x4_t lo = vqrshrn_n_s32(vmull_n_s16(vget_low_s16(c), s), kLog2Size - 1);
    const int16x4_t hi = vqrshrn_n_s32(vmull_n_s16(vget_high_s16(c), s), kLog2Size - 1);
    vst1q_s16(coeffs + i, vcombine_s16(lo, hi));
  }
  if (count > vectorCount) {
    kPlain[kLog2Size - 2](count - vectorCount, scale, coeffs + vectorCount);
  }
}

}  // namespace

void DequantScalingList4x4Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingListNeon<2>(count, factors, per, coeffs);
}
void DequantScalingList8x8Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingListNeon<3>(count, factors, per, coeffs);
}
void DequantScalingList16x16Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingListNeon<4>(count, factors, per, coeffs);
}
void DequantScalingList32x32Neon(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingListNeon<5>(count, factors, per, coeffs);
}
void DequantFlat4x4Neon(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlatNeon<2>(count, scale, coeffs); }
void DequantFlat8x8Neon(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlatNeon<3>(count, scale, coeffs); }
void DequantFlat16x16Neon(int32_t count, int32_t scale, int16_t* coeffs) {
  DequantFlatNeon<4>(count, scale, coeffs);
}
void DequantFlat32x32Neon(int32_t count, int32_t scale, int16_t* coeffs) {
  DequantFlatNeon<5>(count, scale, coeffs);
}

void ItransReconDst4x4Neon(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon4(kDst4, stride, coeffs, dst); }
void ItransRecon4x4Neon(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon4(kDct4, stride, coeffs, dst); }
void ItransRecon8x8Neon(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransReconDct<8>(stride, coeffs, dst); }
void ItransRecon16x16Neon(int32_t stride, int16_t* coeffs, uint8_t* dst) {
  ItransReconDct<16>(stride, coeffs, dst);
}
void ItransRecon32x32Neon(int32_t stride, int16_t* coeffs, uint8_t* dst) {
  ItransReconDct<32>(stride, coeffs, dst);
}

void TransformSkipReconNeon(int32_t stride, int16_t* coeffs, uint8_t* dst, int32_t unused, int32_t n) {
  switch (n) {
    case 4:
      TransformSkipRows<5>(stride, coeffs, dst, n);
      return;
    case 8:
      TransformSkipRows<4>(stride, coeffs, dst, n);
      return;
    case 16:
      TransformSkipRows<3>(stride, coeffs, dst, n);
      return;
    case 32:
      TransformSkipRows<2>(stride, coeffs, dst, n);
      return;
    default:
      // Sizes no transform block has keep the plain arithmetic.
      TransformSkipRecon(stride, coeffs, dst, unused, n);
      return;
  }
}

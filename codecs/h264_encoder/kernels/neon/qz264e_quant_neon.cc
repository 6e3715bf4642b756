#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"
#include "support/simd/neon.h"

namespace qz264e {

namespace {

constexpr uint32_t kLevelAboveOne = 0xFFFFFFFFu;

// Bit i of the result is set when level i (of 16) is non-zero;
// kLevelAboveOne marks a block with a level of magnitude above 1.
uint32_t NonZeroMask16(int16x8_t lo, int16x8_t hi) {
  // Saturating narrowing keeps every magnitude above 1 above 1.
  const int8x16_t n = vcombine_s8(vqmovn_s16(lo), vqmovn_s16(hi));
  if (vmaxvq_u8(vreinterpretq_u8_s8(vqabsq_s8(n))) > 1) return kLevelAboveOne;
  static const uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bits = vandq_u8(vtstq_s8(n, n), vld1q_u8(kBits));
  return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) |
         (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}

// Walks the set bits from the highest down, adding the weight of the zero run
// below each (down to bit `first`).
int32_t ScoreMask(uint32_t mask, int32_t first, const uint8_t* table) {
  if (mask == kLevelAboveOne) return 9;
  int32_t score = 0;
  while (mask != 0) {
    const int32_t i = 31 - __builtin_clz(mask);
    mask &= ~(1u << i);
    const int32_t below = mask != 0 ? 31 - __builtin_clz(mask) : first - 1;
    score += table[i - below - 1];
  }
  return score;
}

// Quantises eight coefficients: sign(x) * (((|x| + f) * m) >> 16) with the
// sum and the product in unsigned 32 bits, kept to 16 bits as the plain
// kernel keeps them.
inline int16x8_t Quant8(int16x8_t x, uint16x8_t mf, uint16x8_t bias) {
  const uint16x8_t mag = vreinterpretq_u16_s16(vabsq_s16(x));  // |-32768| reads as 32768
  const uint32x4_t lo = vmulq_u32(vaddl_u16(vget_low_u16(mag), vget_low_u16(bias)), vmovl_u16(vget_low_u16(mf)));
  const uint32x4_t hi = vmulq_u32(vaddl_u16(vget_high_u16(mag), vget_high_u16(bias)), vmovl_u16(vget_high_u16(mf)));
  const int16x8_t q = vreinterpretq_s16_u16(vcombine_u16(vshrn_n_u32(lo, 16), vshrn_n_u32(hi, 16)));
  return vbslq_s16(vcgtq_s16(x, vdupq_n_s16(0)), q, vnegq_s16(q));
}

// Quantises n (a multiple of 8) coefficients in place against rows of
// multipliers and offsets; answers the OR of the levels.
inline uint16x8_t QuantRows(int16_t* dct, const uint16_t* mf, const uint16_t* bias, int32_t n) {
  uint16x8_t any = vdupq_n_u16(0);
  for (int32_t i = 0; i < n; i += 8) {
    const int16x8_t q = Quant8(vld1q_s16(dct + i), vld1q_u16(mf + i), vld1q_u16(bias + i));
    vst1q_s16(dct + i, q);
    any = vorrq_u16(any, vreinterpretq_u16_s16(q));
  }
  return any;
}

inline int32_t AnyNonZero(uint16x8_t any) { return vmaxvq_u16(any) != 0 ? 1 : 0; }

// One scalar multiplier and offset for every coefficient of a DC block.
inline uint16x8_t QuantDcRows(int16_t* dct, int32_t mf, int32_t bias, int32_t n) {
  const uint16x8_t m = vdupq_n_u16(static_cast<uint16_t>(mf));
  const uint16x8_t f = vdupq_n_u16(static_cast<uint16_t>(bias));
  uint16x8_t any = vdupq_n_u16(0);
  for (int32_t i = 0; i < n; i += 8) {
    const int16x8_t q = Quant8(vld1q_s16(dct + i), m, f);
    vst1q_s16(dct + i, q);
    any = vorrq_u16(any, vreinterpretq_u16_s16(q));
  }
  return any;
}

// c * scale shifted left, or rounded and shifted right, over eight values:
// 32-bit products kept to their low 16 bits as the plain kernel keeps them.
inline int16x8_t Dequant8(int16x8_t c, int32x4_t scaleLo, int32x4_t scaleHi, int32_t shift) {
  int32x4_t lo = vmulq_s32(vmovl_s16(vget_low_s16(c)), scaleLo);
  int32x4_t hi = vmulq_s32(vmovl_s16(vget_high_s16(c)), scaleHi);
  if (shift < 0) {
    const int32x4_t round = vdupq_n_s32(1 << (-shift - 1));
    lo = vaddq_s32(lo, round);
    hi = vaddq_s32(hi, round);
  }
  const int32x4_t sh = vdupq_n_s32(shift);
  if (shift >= 0) {
    // Left shifts in unsigned lanes: the low bits are those of the exact
    // product, with no signed overflow.
    lo = vreinterpretq_s32_u32(vshlq_u32(vreinterpretq_u32_s32(lo), sh));
    hi = vreinterpretq_s32_u32(vshlq_u32(vreinterpretq_u32_s32(hi), sh));
  } else {
    lo = vshlq_s32(lo, sh);
    hi = vshlq_s32(hi, sh);
  }
  return vcombine_s16(vmovn_s32(lo), vmovn_s32(hi));
}

inline void DequantRows(int16_t* dct, const int32_t* scale, int32_t n, int32_t shift) {
  for (int32_t i = 0; i < n; i += 8) {
    vst1q_s16(dct + i, Dequant8(vld1q_s16(dct + i), vld1q_s32(scale + i), vld1q_s32(scale + i + 4), shift));
  }
}

// QP / 6 for QP 0..51 without a division.
inline int32_t Div6(int32_t qp) { return (qp * 43) >> 8; }

}  // namespace

int32_t qzenc_quant_4x4_neon_arch64(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]) {
  return AnyNonZero(QuantRows(dct, mf, bias, 16));
}

int32_t qzenc_quant_8x8_neon_arch64(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]) {
  return AnyNonZero(QuantRows(dct, mf, bias, 64));
}

int32_t qzenc_quant_4x4x4_neon_arch64(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]) {
  const uint16x8_t m0 = vld1q_u16(mf), m1 = vld1q_u16(mf + 8);
  const uint16x8_t f0 = vld1q_u16(bias), f1 = vld1q_u16(bias + 8);
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    const int16x8_t q0 = Quant8(vld1q_s16(dct[k]), m0, f0);
    const int16x8_t q1 = Quant8(vld1q_s16(dct[k] + 8), m1, f1);
    vst1q_s16(dct[k], q0);
    vst1q_s16(dct[k] + 8, q1);
    mask |= AnyNonZero(vreinterpretq_u16_s16(vorrq_s16(q0, q1))) << k;
  }
  return mask;
}

int32_t qzenc_quant_4x4_dc_neon_arch64(int16_t dct[16], int32_t mf, int32_t bias) {
  return AnyNonZero(QuantDcRows(dct, mf, bias, 16));
}

int32_t qzenc_quant_2x2_dc_neon_arch64(int16_t dct[4], int32_t mf, int32_t bias) {
  // Four values: one half-register load and store, the upper lanes zero.
  const int16x8_t x = vcombine_s16(vld1_s16(dct), vdup_n_s16(0));
  const int16x8_t q = Quant8(x, vdupq_n_u16(static_cast<uint16_t>(mf)), vdupq_n_u16(static_cast<uint16_t>(bias)));
  vst1_s16(dct, vget_low_s16(q));
  return vmaxv_u16(vreinterpret_u16_s16(vget_low_s16(q))) != 0 ? 1 : 0;
}

void qzenc_dequant_4x4_neon_arch64(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp) {
  const int32_t q6 = Div6(qp);
  DequantRows(dct, dequant_mf[qp - 6 * q6], 16, q6 - 4);
}

void qzenc_dequant_8x8_neon_arch64(int16_t dct[64], const int32_t dequant_mf[6][64], int32_t qp) {
  const int32_t q6 = Div6(qp);
  DequantRows(dct, dequant_mf[qp - 6 * q6], 64, q6 - 6);
}

void qzenc_dequant_4x4_dc_neon_arch64(int16_t dct[16], const int32_t dequant_mf[6][16], int32_t qp) {
  const int32_t q6 = Div6(qp);
  const int32x4_t d = vdupq_n_s32(dequant_mf[qp - 6 * q6][0]);
  for (int32_t i = 0; i < 16; i += 8) vst1q_s16(dct + i, Dequant8(vld1q_s16(dct + i), d, d, q6 - 6));
}

int32_t qzenc_decimate_score15_neon_arch64(const int16_t* levels, const uint8_t table[16]) {
  // The DC at entry 0 is coded apart and never scored, whatever it holds.
  const int16x8_t lo = vsetq_lane_s16(0, vld1q_s16(levels), 0);
  return ScoreMask(NonZeroMask16(lo, vld1q_s16(levels + 8)), 1, table);
}

int32_t qzenc_decimate_score16_neon_arch64(const int16_t* levels, const uint8_t table[16]) {
  return ScoreMask(NonZeroMask16(vld1q_s16(levels), vld1q_s16(levels + 8)), 0, table);
}

int32_t qzenc_decimate_score15_arch64(const int16_t* levels) {
  return qzenc_decimate_score15_neon_arch64(levels, decimate_table4);
}

int32_t qzenc_decimate_score16_arch64(const int16_t* levels) {
  return qzenc_decimate_score16_neon_arch64(levels, decimate_table4);
}

void armneon_InitQuantFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  t->quant.quant_4x4 = qzenc_quant_4x4_neon_arch64;
  t->quant.quant_8x8 = qzenc_quant_8x8_neon_arch64;
  t->quant.quant_4x4x4 = qzenc_quant_4x4x4_neon_arch64;
  t->quant.quant_4x4_dc = qzenc_quant_4x4_dc_neon_arch64;
  t->quant.quant_2x2_dc = qzenc_quant_2x2_dc_neon_arch64;
  t->quant.dequant_4x4 = qzenc_dequant_4x4_neon_arch64;
  t->quant.dequant_8x8 = qzenc_dequant_8x8_neon_arch64;
  t->quant.dequant_4x4_dc = qzenc_dequant_4x4_dc_neon_arch64;
  t->quant.decimate_score15 = qzenc_decimate_score15_arch64;
  t->quant.decimate_score16 = qzenc_decimate_score16_arch64;
}

}  // namespace qz264e

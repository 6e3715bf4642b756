// Four-lane forms of the element functions of audio_vqe_voice_math_inl.h,
// with the same operation order lane by lane (so the same bits), for the NEON
// kernels. Comparisons and selects stand in for branches; NaN inputs take
// the same path as in the plain element functions.
#ifndef VOICE_ENHANCE_KERNELS_NEON_AUDIO_VQE_VOICE_NEON_INL_H
#define VOICE_ENHANCE_KERNELS_NEON_AUDIO_VQE_VOICE_NEON_INL_H

#include <cstdint>

#include "support/simd/neon.h"

namespace vqe_neon {

inline float32x4_t Const(float v) { return vdupq_n_f32(v); }

// NaN fails the first comparison and is replaced by lo, so the result is a number even for NaN
// input.
inline float32x4_t ClampLowHigh(float32x4_t x, float lo, float hi) {
  x = vbslq_f32(vcgtq_f32(x, Const(lo)), x, Const(lo));
  return vbslq_f32(vcltq_f32(x, Const(hi)), x, Const(hi));
}

// Subtracting the bits from a constant roughly negates the exponent, giving a first estimate that
// three Newton steps refine. For x = 1 the estimate is about 0.949, and the error shrinks from
// 0.05 to 0.0026 to 6.5e-6 to rounding level. Zero overflows to infinity in the second step and
// ends as NaN, so callers must pass a nonzero x.
inline float32x4_t Recip(float32x4_t x) {
  float32x4_t r = vreinterpretq_f32_u32(
      vsubq_u32(vdupq_n_u32(0x7EF311C3u), vreinterpretq_u32_f32(x)));
  for (int i = 0; i < 3; ++i) {
    const float32x4_t t = vmulq_f32(x, r);
    const float32x4_t u = vsubq_f32(Const(2.0f), t);
    r = vmulq_f32(r, u);
  }
  return r;
}

// Multiply and add round separately; a fused form would round once and change the bits.
inline float32x4_t MulAdd(float32x4_t p, float32x4_t c, float k) {
  return vaddq_f32(vmulq_f32(p, c), Const(k));
}

// Splits x into m * 2^e with m in [0.5, 1) and evaluates a polynomial around 1. For x = 8, e is 4
// and m is 0.5; doubling m makes c = 0 and e = 3, giving 3 * 0.693147. Infinity is read as 2^128
// and gives about 88.72.
inline float32x4_t LnL2(float32x4_t x) {
  const uint32x4_t valid = vcgtq_f32(x, Const(0.0f));
  const uint32x4_t b = vreinterpretq_u32_f32(x);
  int32x4_t e = vsubq_s32(
      vreinterpretq_s32_u32(vandq_u32(vshrq_n_u32(b, 23), vdupq_n_u32(0xFFu))),
      vdupq_n_s32(126));
  const float32x4_t m = vreinterpretq_f32_u32(
      vorrq_u32(vandq_u32(b, vdupq_n_u32(0x007FFFFFu)), vdupq_n_u32(0x3F000000u)));
  const uint32x4_t lt = vcltq_f32(m, Const(0.70710677f));
  const float32x4_t cLow = vsubq_f32(vaddq_f32(m, m), Const(1.0f));
  const float32x4_t cHigh = vsubq_f32(m, Const(1.0f));
  const float32x4_t c = vbslq_f32(lt, cLow, cHigh);
  // A true lane of lt is -1 as an integer, so e drops by one exactly where m was doubled.
  e = vaddq_s32(e, vreinterpretq_s32_u32(lt));
  const float32x4_t c2 = vmulq_f32(c, c);
  float32x4_t q = Const(0.070376836f);
  q = MulAdd(q, c, -0.1151461f);
  q = MulAdd(q, c, 0.116769984f);
  q = MulAdd(q, c, -0.12420141f);
  q = MulAdd(q, c, 0.14249323f);
  q = MulAdd(q, c, -0.16668057f);
  q = MulAdd(q, c, 0.20000714f);
  q = MulAdd(q, c, -0.24999994f);
  q = MulAdd(q, c, 0.3333333f);
  const float32x4_t fe = vcvtq_f32_s32(e);
  float32x4_t y = vmulq_f32(vmulq_f32(c2, c), q);
  y = vaddq_f32(y, vmulq_f32(fe, Const(-0.00021219444f)));
  y = vsubq_f32(y, vmulq_f32(Const(0.5f), c2));
  float32x4_t r = vaddq_f32(c, y);
  r = vaddq_f32(r, vmulq_f32(fe, Const(0.6933594f)));
  const float32x4_t nan = vreinterpretq_f32_u32(vdupq_n_u32(0x7FC00000u));
  return vbslq_f32(valid, r, nan);
}

// Computes 2^k * e^r with k the nearest integer to x / ln 2. For x = 1, k = 1 and r = 0.30685, so
// 1.35914 * 2 = 2.71828. NaN is clamped to -18.
inline float32x4_t ExpE2(float32x4_t x) {
  x = ClampLowHigh(x, -18.0f, 18.0f);
  const float32x4_t t = vaddq_f32(vmulq_f32(Const(1.442695f), x), Const(0.5f));
  int32x4_t k = vcvtq_s32_f32(t);
  // The conversion truncates toward zero; this correction turns it into a floor, so t = -0.94
  // gives -1 and not 0.
  const uint32x4_t above = vcgtq_f32(vcvtq_f32_s32(k), t);
  k = vaddq_s32(k, vreinterpretq_s32_u32(above));
  const float32x4_t fk = vcvtq_f32_s32(k);
  const float32x4_t r = vaddq_f32(vsubq_f32(x, vmulq_f32(Const(0.6933594f), fk)),
                                  vmulq_f32(Const(0.00021219444f), fk));
  float32x4_t p = vaddq_f32(vmulq_f32(Const(0.00019875691f), r), Const(0.0013981999f));
  p = MulAdd(p, r, 0.008333452f);
  p = MulAdd(p, r, 0.041665796f);
  p = MulAdd(p, r, 0.16666666f);
  p = MulAdd(p, r, 0.5f);
  const float32x4_t y = vaddq_f32(vaddq_f32(Const(1.0f), r), vmulq_f32(vmulq_f32(r, r), p));
  // The clamp keeps k within -26 to 26, so k + 127 is a valid exponent field.
  const float32x4_t scale = vreinterpretq_f32_u32(
      vshlq_n_u32(vreinterpretq_u32_s32(vaddq_s32(k, vdupq_n_s32(127))), 23));
  return vmulq_f32(y, scale);
}

inline float32x4_t Sigmoid(float32x4_t x) {
  const float32x4_t e = ExpE2(vsubq_f32(Const(0.0f), x));
  return Recip(vaddq_f32(Const(1.0f), e));
}

// For NaN both exponentials are equal and the limit tests below fail, so the result is 0.
inline float32x4_t Tanh(float32x4_t x) {
  const float32x4_t ep = ExpE2(x);
  const float32x4_t en = ExpE2(vsubq_f32(Const(0.0f), x));
  float32x4_t t = vmulq_f32(vsubq_f32(ep, en), Recip(vaddq_f32(ep, en)));
  t = vbslq_f32(vcleq_f32(x, Const(-10.0f)), Const(-1.0f), t);
  t = vbslq_f32(vcgeq_f32(x, Const(10.0f)), Const(1.0f), t);
  return t;
}

}  // namespace vqe_neon

#endif  // VOICE_ENHANCE_KERNELS_NEON_AUDIO_VQE_VOICE_NEON_INL_H

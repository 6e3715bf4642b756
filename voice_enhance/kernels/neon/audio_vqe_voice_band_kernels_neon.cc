// NEON versions of the sample and band kernels. Each computes exactly the
// operation sequence of its plain version (separate multiplies and adds, no
// fused forms), so both give the same bits; the elements after the last group
// of four run the plain formula.
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

void Int16ToFloatNeon(const int16_t* in, uint32_t count, float* out) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Widening to 32 bits comes first because the conversion takes 32-bit lanes. The floats are
    // exact, since 16-bit values fit well inside a 24-bit mantissa.
    vst1q_f32(out + i, vcvtq_f32_s32(vmovl_s16(vld1_s16(in + i))));
  }
  for (; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

// Each group is loaded before it is stored, so out may be the same array as x or w.
void WindowMulNeon(const float* x, const float* w, float* out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    vst1q_f32(out + i, vmulq_f32(vld1q_f32(x + i), vld1q_f32(w + i)));
  }
  for (; i < count; ++i) out[i] = x[i] * w[i];
}

// Adds the windowed block to what acc already holds; the caller has to clear or carry over acc
// between blocks.
void OverlapAddNeon(float* acc, const float* y, const float* w, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const float32x4_t p = vmulq_f32(vld1q_f32(y + i), vld1q_f32(w + i));
    vst1q_f32(acc + i, vaddq_f32(vld1q_f32(acc + i), p));
  }
  for (; i < count; ++i) acc[i] = acc[i] + y[i] * w[i];
}

void ScaleNeon(float* x, float g, uint32_t count) {
  const float32x4_t gv = vdupq_n_f32(g);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) vst1q_f32(x + i, vmulq_f32(vld1q_f32(x + i), gv));
  for (; i < count; ++i) x[i] = x[i] * g;
}

void ScaleAddNeon(float* acc, float g, const float* y, uint32_t count) {
  const float32x4_t gv = vdupq_n_f32(g);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    vst1q_f32(acc + i, vaddq_f32(vld1q_f32(acc + i), vmulq_f32(gv, vld1q_f32(y + i))));
  }
  for (; i < count; ++i) acc[i] = acc[i] + g * y[i];
}

// The sum is formed as (a + b) + c in both loops. Regrouping one of them would change the rounding
// and make the result depend on the element's position.
void Mix3Neon(const float* a, const float* b, const float* c, float g0,
              float g1, float g2, float* out, uint32_t count) {
  const float32x4_t v0 = vdupq_n_f32(g0);
  const float32x4_t v1 = vdupq_n_f32(g1);
  const float32x4_t v2 = vdupq_n_f32(g2);
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const float32x4_t s = vaddq_f32(vmulq_f32(v0, vld1q_f32(a + i)),
                                    vmulq_f32(v1, vld1q_f32(b + i)));
    vst1q_f32(out + i, vaddq_f32(s, vmulq_f32(v2, vld1q_f32(c + i))));
  }
  for (; i < count; ++i) out[i] = (g0 * a[i] + g1 * b[i]) + g2 * c[i];
}

// Four taps spaced four samples apart: y[k] is the sum of h[i] * ext[16 - 4i - j + k]. With j = 3,
// y[0] reads ext[13], ext[9], ext[5] and ext[1].
void SparseFirNeon(const float* ext, float* y, const float* h, uint32_t j,
                   uint32_t count) {
  const float* e0 = ext + 16 - j;
  const float* e1 = ext + 12 - j;
  const float* e2 = ext + 8 - j;
  // This is the lowest address read, so j may be at most 4. At the other end, ext must hold 16 - j
  // + count values.
  const float* e3 = ext + 4 - j;
  const float32x4_t h0 = vdupq_n_f32(h[0]);
  const float32x4_t h1 = vdupq_n_f32(h[1]);
  const float32x4_t h2 = vdupq_n_f32(h[2]);
  const float32x4_t h3 = vdupq_n_f32(h[3]);
  uint32_t k = 0;
  for (; k + 4 <= count; k += 4) {
    float32x4_t s = vaddq_f32(vmulq_f32(h0, vld1q_f32(e0 + k)),
                              vmulq_f32(h1, vld1q_f32(e1 + k)));
    s = vaddq_f32(s, vmulq_f32(h2, vld1q_f32(e2 + k)));
    s = vaddq_f32(s, vmulq_f32(h3, vld1q_f32(e3 + k)));
    // y must not overlap the part of ext still to be read, or later groups would filter output
    // instead of input.
    vst1q_f32(y + k, s);
  }
  for (; k < count; ++k) {
    y[k] = ((h[0] * e0[k] + h[1] * e1[k]) + h[2] * e2[k]) + h[3] * e3[k];
  }
}

// Converts by dropping the fraction, so -1.7 becomes -1.
void FloatToInt32Neon(const float* in, int32_t* out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) vst1q_s32(out + i, vcvtq_s32_f32(vld1q_f32(in + i)));
  for (; i < count; ++i) {
    const float v = in[i];
    // The vector conversion gives 0 for NaN and saturates out-of-range values. The tail spells out
    // the same rules because a plain cast is undefined for such inputs.
    out[i] = (v != v) ? 0
             : v >= 2147483648.0f ? INT32_MAX
             : v <= -2147483648.0f ? INT32_MIN
                                   : static_cast<int32_t>(v);
  }
}

void Int32ToInt16SatNeon(const int32_t* in, int16_t* out, uint32_t count) {
  uint32_t i = 0;
  // The narrowing saturates instead of dropping high bits: 40000 becomes 32767, as in the tail.
  for (; i + 4 <= count; i += 4) vst1_s16(out + i, vqmovn_s32(vld1q_s32(in + i)));
  for (; i < count; ++i) {
    const int32_t v = in[i];
    out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
}

}  // namespace

void AudioVqeVoiceFillBandKernelsNeon(AudioVqeVoiceBandKernelTable* t) {
  t->int16ToFloat = Int16ToFloatNeon;
  t->windowMul = WindowMulNeon;
  t->overlapAdd = OverlapAddNeon;
  t->scale = ScaleNeon;
  t->scaleAdd = ScaleAddNeon;
  t->mix3 = Mix3Neon;
  t->sparseFir = SparseFirNeon;
  t->floatToInt32 = FloatToInt32Neon;
  t->int32ToInt16Sat = Int32ToInt16SatNeon;
}

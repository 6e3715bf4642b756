// Plain versions of the sample and band kernels (see the band family in
// audio_vqe_voice_kernel_table.h).
#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

// Element-wise loops for the path from 16-bit samples to float and back: conversion, windowing,
// overlap-add, gains, mixing and a four-tap filter. They hold no state, and the output conversion
// takes two steps, float to int32 and then int32 to int16, with limiting in both.
void Int16ToFloatPlain(const int16_t* in, uint32_t count, float* out) {
  for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]);
}

void WindowMulPlain(const float* x, const float* w, float* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) out[i] = x[i] * w[i];
}

void OverlapAddPlain(float* acc, const float* y, const float* w, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) acc[i] = acc[i] + y[i] * w[i];
}

void ScalePlain(float* x, float g, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) x[i] = x[i] * g;
}

void ScaleAddPlain(float* acc, float g, const float* y, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) acc[i] = acc[i] + g * y[i];
}

void Mix3Plain(const float* a, const float* b, const float* c, float g0,
               float g1, float g2, float* out, uint32_t count) {
  // The brackets fix the order of the additions; float sums grouped differently can differ in the
  // last bits.
  for (uint32_t i = 0; i < count; ++i) out[i] = (g0 * a[i] + g1 * b[i]) + g2 * c[i];
}

void SparseFirPlain(const float* ext, float* y, const float* h, uint32_t j,
                    uint32_t count) {
  // Four taps spaced 4 samples apart, shifted back by j. With j = 1, y[0] reads ext[15], ext[11],
  // ext[7] and ext[3]. j must not exceed 4, or the last tap reads before ext.
  const float* e0 = ext + 16 - j;
  const float* e1 = ext + 12 - j;
  const float* e2 = ext + 8 - j;
  const float* e3 = ext + 4 - j;
  for (uint32_t k = 0; k < count; ++k) {
    y[k] = ((h[0] * e0[k] + h[1] * e1[k]) + h[2] * e2[k]) + h[3] * e3[k];
  }
}

void FloatToInt32Plain(const float* in, int32_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const float v = in[i];
    int32_t r;
    // Only NaN differs from itself. It has to be caught first, as it would fail both range tests
    // and reach the cast.
    if (v != v) {
      r = 0;
    } else if (v >= 2147483648.0f) {
      r = INT32_MAX;
    } else if (v <= -2147483648.0f) {
      r = INT32_MIN;
    } else {
      // Drops the fraction towards zero, so -2.7 becomes -2. The range tests above matter because
      // casting an out-of-range float is undefined.
      r = static_cast<int32_t>(v);
    }
    out[i] = r;
  }
}

void Int32ToInt16SatPlain(const int32_t* in, int16_t* out, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t v = in[i];
    // Limits before narrowing: 40000 becomes 32767, where a bare cast would wrap to -25536.
    out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
  }
}

}  // namespace

void AudioVqeVoiceFillBandKernelsPlain(AudioVqeVoiceBandKernelTable* t) {
  t->int16ToFloat = Int16ToFloatPlain;
  t->windowMul = WindowMulPlain;
  t->overlapAdd = OverlapAddPlain;
  t->scale = ScalePlain;
  t->scaleAdd = ScaleAddPlain;
  t->mix3 = Mix3Plain;
  t->sparseFir = SparseFirPlain;
  t->floatToInt32 = FloatToInt32Plain;
  t->int32ToInt16Sat = Int32ToInt16SatPlain;
}

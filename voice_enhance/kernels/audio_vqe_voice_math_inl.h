// Element-wise building blocks shared by the plain kernels. Each function is
// the exact operation sequence that the NEON version performs per lane, so
// the two give identical bits; change one only together with the other.
#ifndef VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_INL_H
#define VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_INL_H

#include <cstdint>
#include <cstring>
#include <limits>

namespace vqe_kernel {

inline uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof(b));
  return b;
}

inline float FromBits(uint32_t b) {
  float x;
  std::memcpy(&x, &b, sizeof(x));
  return x;
}

// Clamp that maps NaN to the lower bound (the comparison fails for NaN).
inline float ClampLowHigh(float x, float lo, float hi) {
  x = (x > lo) ? x : lo;
  return (x < hi) ? x : hi;
}

// Shared form of the L1 logarithm and the base-10 logarithm: exponent term
// plus a degree-5 polynomial of the mantissa m in 1..2, evaluated in pairs.
// The vector versions evaluate the same expression tree per lane.
struct LogCoefficients {
  float log2;
  float a1, a0, b1, b0, c1, c0, d1, d0;
};

constexpr LogCoefficients kLnL1 = {0.6931472f, 5.1759124f, -2.295615f,
                                   4.584459f,  -5.686926f, 0.014127822f,
                                   -0.16525355f, 0.844007f, -2.4707117f};

inline float LogForm(float x, const LogCoefficients& k) {
  const uint32_t b = Bits(x);
  const int32_t e = static_cast<int32_t>((b >> 23) & 0xFFu) - 127;
  const float m = FromBits((b & 0x007FFFFFu) | 0x3F800000u);
  const float m2 = m * m;
  const float m4 = m2 * m2;
  const float p = (k.a1 * m + k.a0) + (k.b1 * m + k.b0) * m2 +
                  ((k.c1 * m + k.c0) * m2 + (k.d1 * m + k.d0)) * m4;
  return k.log2 * static_cast<float>(e) + p;
}

// Reciprocal: integer estimate, then r <- r (2 - x r) three times.
inline float RecipElement(float x) {
  float r = FromBits(0x7EF311C3u - Bits(x));
  for (int i = 0; i < 3; ++i) {
    const float t = x * r;
    const float u = 2.0f - t;
    r = r * u;
  }
  return r;
}

// Natural logarithm, polynomial L2 (mantissa in 0.5..1).
inline float LnL2Element(float x) {
  if (!(x > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
  const uint32_t b = Bits(x);
  int32_t e = static_cast<int32_t>((b >> 23) & 0xFFu) - 126;
  const float m = FromBits((b & 0x007FFFFFu) | 0x3F000000u);
  float c;
  if (m < 0.70710677f) {
    c = (m + m) - 1.0f;
    e -= 1;
  } else {
    c = m - 1.0f;
  }
  const float c2 = c * c;
  float q = 0.070376836f;
  q = q * c + -0.1151461f;
  q = q * c + 0.116769984f;
  q = q * c + -0.12420141f;
  q = q * c + 0.14249323f;
  q = q * c + -0.16668057f;
  q = q * c + 0.20000714f;
  q = q * c + -0.24999994f;
  q = q * c + 0.3333333f;
  const float fe = static_cast<float>(e);
  float y = (c2 * c) * q;
  y = y + fe * -0.00021219444f;
  y = y - 0.5f * c2;
  float r = c + y;
  r = r + fe * 0.6933594f;
  return r;
}

// Exponential, polynomial E2, input clamped to -18..18.
inline float ExpE2Element(float x) {
  x = ClampLowHigh(x, -18.0f, 18.0f);
  const float t = 1.442695f * x + 0.5f;
  int32_t k = static_cast<int32_t>(t);
  if (static_cast<float>(k) > t) k -= 1;
  const float fk = static_cast<float>(k);
  const float r = (x - 0.6933594f * fk) + 0.00021219444f * fk;
  float p = 0.00019875691f * r + 0.0013981999f;
  p = p * r + 0.008333452f;
  p = p * r + 0.041665796f;
  p = p * r + 0.16666666f;
  p = p * r + 0.5f;
  const float y = (1.0f + r) + (r * r) * p;
  const float scale = FromBits(static_cast<uint32_t>(k + 127) << 23);
  return y * scale;
}

// Sigmoid of the vector path: 1 / (1 + e^-x) with E2 and the reciprocal.
inline float SigmoidVecElement(float x) {
  const float e = ExpE2Element(0.0f - x);
  return RecipElement(1.0f + e);
}

// tanh of the vector path: saturated outside -10..10, else by E2.
inline float TanhVecElement(float x) {
  const float ep = ExpE2Element(x);
  const float en = ExpE2Element(0.0f - x);
  float t = (ep - en) * RecipElement(ep + en);
  if (x <= -10.0f) t = -1.0f;
  if (x >= 10.0f) t = 1.0f;
  return t;
}

}  // namespace vqe_kernel

#endif  // VOICE_ENHANCE_KERNELS_AUDIO_VQE_VOICE_MATH_INL_H

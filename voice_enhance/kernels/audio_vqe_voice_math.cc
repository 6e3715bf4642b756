/*
 * Approximates logarithm, exponential, power, square root and sine with bit manipulation and short
 * polynomials, and adds saturating shifts, fills and copies. Scalar and Vec4 functions run the
 * element formulas directly, while the array logarithm, activation and sample conversion go
 * through AudioVqeVoiceKernels(). The plain logarithm, sigmoid and tanh loops use the element
 * formulas for whole groups of four and library functions for the rest, so a value's last bits can
 * depend on its position in the array.
 */
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

using vqe_kernel::Bits;
using vqe_kernel::ClampLowHigh;
using vqe_kernel::FromBits;

namespace {

using vqe_kernel::LogCoefficients;
using vqe_kernel::kLnL1;

// These are the kLnL1 values times 0.4342945 (log10 of e), so the two tables must change together:
// 0.6931472 becomes 0.30103 and 5.1759124 becomes 2.2478702.
constexpr LogCoefficients kLog10 = {0.30103f,     2.2478702f, -0.99697286f,
                                    1.9910052f,   -2.4698007f, 0.006135635f,
                                    -0.0717687f, 0.36654758f, -1.0730164f};

using vqe_kernel::LogForm;

// Exponential E1. The clamp keeps the exponent arithmetic inside the normal
// float range and the integer conversion defined.
float ExpE1(float x) {
  x = ClampLowHigh(x, -87.33654f, 88.72283f);
  // Truncation toward zero gives r the sign of x and a size up to ln 2, the range p has to cover.
  // For x = 1, k = 1, r = 0.3068528 and p is about 1.35914.
  const int32_t k = static_cast<int32_t>(x * 1.442695f);
  const float r = x - 0.6931472f * static_cast<float>(k);
  const float r2 = r * r;
  const float r4 = r2 * r2;
  const float p = (1.0f + 1.0000001f * r) + (0.5000006f + 0.1666657f * r) * r2 +
                  ((0.04165989f + 0.008336937f * r) +
                   (0.0014122663f + 0.00019578093f * r) * r2) *
                      r4;
  // Adding k to the exponent field multiplies p by 2^k, so 1.35914 becomes 2.71828. A negative k
  // works because the unsigned sum wraps.
  return FromBits(Bits(p) + (static_cast<uint32_t>(k) << 23));
}

// Tail rules of the activations (the values after the last group of four).
float SigmoidTail(float x) {
  // NaN fails both comparisons and comes out of the last line as NaN.
  if (x < -20.0f) return 0.0f;
  if (x > 20.0f) return 1.0f;
  return 1.0f / (1.0f + std::exp(-x));
}

void LnArrayPlain(const float* in, float* out, uint32_t count) {
  // Clearing the low two bits leaves whole groups: a count of 10 sends 0..7 through L2 and 8..9
  // through std::log.
  const uint32_t groups = count & ~3u;
  for (uint32_t i = 0; i < groups; ++i) out[i] = vqe_kernel::LnL2Element(in[i]);
  for (uint32_t i = groups; i < count; ++i) out[i] = std::log(in[i]);
}

void ActivationPlain(const float* in, int32_t type, uint32_t count, float* out,
                     float slope) {
  const uint32_t groups = count & ~3u;
  switch (type) {
    case kAudioVqeVoiceActSigmoid:
      for (uint32_t i = 0; i < groups; ++i)
        out[i] = vqe_kernel::SigmoidVecElement(in[i]);
      for (uint32_t i = groups; i < count; ++i) out[i] = SigmoidTail(in[i]);
      break;
    case kAudioVqeVoiceActRelu:
      for (uint32_t i = 0; i < count; ++i) out[i] = in[i] > 0.0f ? in[i] : 0.0f;
      break;
    case kAudioVqeVoiceActTanh:
      for (uint32_t i = 0; i < groups; ++i)
        out[i] = vqe_kernel::TanhVecElement(in[i]);
      for (uint32_t i = groups; i < count; ++i) out[i] = std::tanh(in[i]);
      break;
    case kAudioVqeVoiceActLeakyRelu:
      for (uint32_t i = 0; i < count; ++i) {
        // Taking the larger of x and slope * x selects the branch, which needs a slope of at most
        // 1: with 0.1, x = -2 gives -0.2 and x = 2 stays 2.
        const float s = slope * in[i];
        out[i] = in[i] > s ? in[i] : s;
      }
      break;
    case kAudioVqeVoiceActTanhSigmoid:
      for (uint32_t i = 0; i < groups; ++i) {
        // Uses tanh(x) = 2 sigmoid(2x) - 1: x = 0.5 gives 2 * 0.73106 - 1 = 0.46212.
        const float x2 = in[i] + in[i];
        out[i] = 2.0f * vqe_kernel::SigmoidVecElement(x2) - 1.0f;
      }
      for (uint32_t i = groups; i < count; ++i) {
        const float x2 = in[i] + in[i];
        out[i] = 2.0f * SigmoidTail(x2) - 1.0f;
      }
      break;
    default:
      if (out != in) std::memmove(out, in, count * sizeof(float));
      break;
  }
}

}  // namespace

void AudioVqeVoiceFillMathKernelsPlain(AudioVqeVoiceMathKernelTable* t) {
  t->lnArray = LnArrayPlain;
  t->activation = ActivationPlain;
}

// LogForm has no domain check: it ignores the sign bit, and x = 0 gives about -88.03 instead of
// minus infinity. For x = 8, e = 3 and m = 1, so the result is 3 * 0.6931472.
float AudioVqeVoiceLn(float x) { return LogForm(x, kLnL1); }

AudioVqeVoiceVec4 AudioVqeVoiceLnVec4(AudioVqeVoiceVec4 x) {
  AudioVqeVoiceVec4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = LogForm(x.v[i], kLnL1);
  return r;
}

void AudioVqeVoiceLnArray(const float* in, float* out, uint32_t count) {
  AudioVqeVoiceKernels().math.lnArray(in, out, count);
}

float AudioVqeVoiceLog10(float x) { return LogForm(x, kLog10); }

float AudioVqeVoiceExp(float x) { return ExpE1(x); }

AudioVqeVoiceVec4 AudioVqeVoiceExpE1Vec4(AudioVqeVoiceVec4 x) {
  AudioVqeVoiceVec4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = ExpE1(x.v[i]);
  return r;
}

AudioVqeVoiceVec4 AudioVqeVoiceExpVec4(AudioVqeVoiceVec4 x) {
  AudioVqeVoiceVec4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = vqe_kernel::ExpE2Element(x.v[i]);
  return r;
}

// b = 0 gives exactly 1, since ExpE1(0) has k = 0 and r = 0.
float AudioVqeVoicePow(float a, float b) { return ExpE1(b * LogForm(a, kLnL1)); }

AudioVqeVoiceVec4 AudioVqeVoiceRecipVec4(AudioVqeVoiceVec4 x) {
  AudioVqeVoiceVec4 r;
  // A zero input ends as infinity, because x * r stays 0 and each Newton step doubles r.
  for (int i = 0; i < 4; ++i) r.v[i] = vqe_kernel::RecipElement(x.v[i]);
  return r;
}

AudioVqeVoiceVec4 AudioVqeVoiceDivVec4(AudioVqeVoiceVec4 a, AudioVqeVoiceVec4 x) {
  AudioVqeVoiceVec4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] * vqe_kernel::RecipElement(x.v[i]);
  return r;
}

float AudioVqeVoiceSqrt(float x) {
  // Zero, negative and NaN inputs have no useful inverse square root; the
  // root of silence must be exactly 0.
  if (!(x > 0.0f)) return 0.0f;
  // The bit estimate and two Newton steps give y, close to 1/sqrt(x); the rest inverts y without a
  // division.
  float y = FromBits(0x5F3759DFu - (Bits(x) >> 1));
  for (int i = 0; i < 2; ++i) y = y * (3.0f - x * y * y) * 0.5f;
  // y = m 2^e; start the reciprocal at (24/17 - 8/17 m) 2^-e.
  const uint32_t yb = Bits(y);
  const int32_t e = static_cast<int32_t>((yb >> 23) & 0xFFu) - 127;
  const float m = FromBits((yb & 0x007FFFFFu) | 0x3F800000u);
  const float inv2e = FromBits(static_cast<uint32_t>(127 - e) << 23);
  float r = (24.0f / 17.0f - (8.0f / 17.0f) * m) * inv2e;
  // The starting error is at most 1/17 and each step squares it, to 1/289 and then about 1.2e-5.
  for (int i = 0; i < 2; ++i) r = r * (2.0f - y * r);
  return r;
}

float AudioVqeVoiceSin(float x) {
  constexpr float kHalfPi = 1.5707963f;
  const float ax = x < 0.0f ? -x : x;
  // Beyond 2^24 quarter turns the phase has no precision left; cap the count
  // so the integer conversion stays defined.
  float qf = ax * (2.0f / 3.14159265f);
  // The negated test sends NaN to the cap as well; r is still NaN afterwards, and so is the
  // result.
  if (!(qf < 16777216.0f)) qf = 16777216.0f;
  const int32_t q = static_cast<int32_t>(qf);
  // An odd q removes one more quarter turn, so the total removed is a whole multiple of pi. For x
  // = 2, q = 1 and r = 2 - pi = -1.14159.
  const float r = ax - static_cast<float>(q) * kHalfPi -
                  static_cast<float>(q & 1) * kHalfPi;
  const float r2 = r * r;
  float s = r * (0.9999966f + r2 * (-0.16664831f + r2 * (0.00830636f - 0.00018365f * r2)));
  // (q >> 1) + q has the parity of the number of half turns removed, and a negative x adds one
  // because sine is odd. For x = 2 flip is 1, turning -0.9093 into 0.9093.
  const int32_t flip = (q >> 1) + q + (x < 0.0f ? 1 : 0);
  if (flip & 1) s = -s;
  return s;
}

float AudioVqeVoiceAbs(float x) { return FromBits(Bits(x) & 0x7FFFFFFFu); }

void AudioVqeVoiceActivation(const float* in, int32_t type, uint32_t count,
                             float* out, float slope) {
  AudioVqeVoiceKernels().math.activation(in, type, count, out, slope);
}

int32_t AudioVqeVoiceShr32(int32_t v, int32_t s) {
  if (v == 0 || s == 0) return v;
  if (s > 30) return v < 0 ? -1 : 0;
  if (s > 0) return v >> s;
  // -s is at most 30 here; lower counts, INT32_MIN included, saturate below without being negated.
  if (s >= -30) return AudioVqeVoiceShl32(v, -s);
  return v < 0 ? INT32_MIN : INT32_MAX;
}

int32_t AudioVqeVoiceShl32(int32_t v, int32_t s) {
  // Zero is tested first because it must stay 0 rather than reach the saturating returns.
  if (v == 0 || s == 0) return v;
  if (s < 0) {
    if (s < -30) return v < 0 ? -1 : 0;
    return v >> (-s);
  }
  if (s > 30) return v < 0 ? INT32_MIN : INT32_MAX;
  for (int32_t i = 0; i < s; ++i) {
    // Doubling keeps the sign only while |v| fits in 30 bits.
    if (v > 0x3FFFFFFF) return INT32_MAX;
    // -0x40000000 itself may still double, to exactly INT32_MIN. On the positive side, v =
    // 0x30000000 with s = 2 becomes 0x60000000 and then returns INT32_MAX.
    if (v < -0x40000000) return INT32_MIN;
    v *= 2;
  }
  return v;
}

void AudioVqeVoiceFill8(uint8_t* dst, uint32_t count, uint8_t value) {
  const uint32_t blocks = count >> 4;
  for (uint32_t b = 0; b < blocks; ++b) std::memset(dst + 16 * b, value, 16);
  for (uint32_t i = blocks * 16; i < count; ++i) dst[i] = value;
}

void AudioVqeVoiceFill16(int16_t* dst, uint32_t count, int16_t value) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = value;
}

void AudioVqeVoiceFillFloat(float* dst, uint32_t count, float value) {
  for (uint32_t i = 0; i < count; ++i) dst[i] = value;
}

void AudioVqeVoiceMemset(void* dst, int32_t count, uint8_t value) {
  // The guard keeps a negative count from turning into a huge size_t.
  if (count > 0) std::memset(dst, value, static_cast<size_t>(count));
}

void AudioVqeVoiceCopyFloat(float* dst, const float* src, uint32_t count) {
  std::memmove(dst, src, count * sizeof(float));
}

void AudioVqeVoiceCopy16(int16_t* dst, const int16_t* src, uint32_t count) {
  std::memmove(dst, src, count * sizeof(int16_t));
}

// The ranges must not overlap, unlike for the memmove copies above.
void AudioVqeVoiceCopyBytes(void* dst, const void* src, uint32_t count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  const uint32_t blocks = count >> 4;
  for (uint32_t b = 0; b < blocks; ++b) std::memcpy(d + 16 * b, s + 16 * b, 16);
  for (uint32_t i = blocks * 16; i < count; ++i) d[i] = s[i];
}

void AudioVqeVoiceInt16ToFloat(const int16_t* in, uint32_t count, float* out) {
  AudioVqeVoiceKernels().band.int16ToFloat(in, count, out);
}

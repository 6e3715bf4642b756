// NEON versions of the array logarithm and the activations: the groups of
// four run the lane forms of vqe_neon, the elements after the last group the
// same tail rules as the plain versions.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/neon/audio_vqe_voice_neon_inl.h"

namespace {

using vqe_neon::Const;

// Beyond plus or minus 20 the result is exactly 0 or 1 without calling exp. NaN fails both
// comparisons and comes out as NaN. The lane form clamps its exponent instead, so -25 gives 0 here
// but about 1.5e-8 inside a group of four.
float SigmoidTail(float x) {
  if (x < -20.0f) return 0.0f;
  if (x > 20.0f) return 1.0f;
  return 1.0f / (1.0f + std::exp(-x));
}

// With count 7, elements 0 to 3 go through LnL2 and 4 to 6 through std::log. The two differ at
// zero (NaN from the lanes, minus infinity from std::log), so bit equality needs the same split
// point as the plain version.
void LnArrayNeon(const float* in, float* out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4) vst1q_f32(out + i, vqe_neon::LnL2(vld1q_f32(in + i)));
  for (; i < count; ++i) out[i] = std::log(in[i]);
}

void ActivationNeon(const float* in, int32_t type, uint32_t count, float* out,
                    float slope) {
  const uint32_t groups = count & ~3u;
  uint32_t i = 0;
  switch (type) {
    case kAudioVqeVoiceActSigmoid:
      for (; i < groups; i += 4) vst1q_f32(out + i, vqe_neon::Sigmoid(vld1q_f32(in + i)));
      for (; i < count; ++i) out[i] = SigmoidTail(in[i]);
      break;
    case kAudioVqeVoiceActRelu:
      for (; i < groups; i += 4) {
        const float32x4_t x = vld1q_f32(in + i);
        // Negative zero and NaN fail the comparison and become +0.0, as in the tail below.
        vst1q_f32(out + i, vbslq_f32(vcgtq_f32(x, Const(0.0f)), x, Const(0.0f)));
      }
      for (; i < count; ++i) out[i] = in[i] > 0.0f ? in[i] : 0.0f;
      break;
    case kAudioVqeVoiceActTanh:
      for (; i < groups; i += 4) vst1q_f32(out + i, vqe_neon::Tanh(vld1q_f32(in + i)));
      for (; i < count; ++i) out[i] = std::tanh(in[i]);
      break;
    case kAudioVqeVoiceActLeakyRelu:
      for (; i < groups; i += 4) {
        const float32x4_t x = vld1q_f32(in + i);
        const float32x4_t s = vmulq_f32(Const(slope), x);
        // Takes the larger of x and slope * x: with slope 0.125, -8 gives -1 and 8 stays 8.
        vst1q_f32(out + i, vbslq_f32(vcgtq_f32(x, s), x, s));
      }
      for (; i < count; ++i) {
        const float s = slope * in[i];
        out[i] = in[i] > s ? in[i] : s;
      }
      break;
    case kAudioVqeVoiceActTanhSigmoid:
      for (; i < groups; i += 4) {
        const float32x4_t x = vld1q_f32(in + i);
        // Uses tanh(x) = 2 * sigmoid(2x) - 1, hence the doubled input.
        const float32x4_t sig = vqe_neon::Sigmoid(vaddq_f32(x, x));
        vst1q_f32(out + i, vsubq_f32(vmulq_f32(Const(2.0f), sig), Const(1.0f)));
      }
      for (; i < count; ++i) {
        const float x2 = in[i] + in[i];
        out[i] = 2.0f * SigmoidTail(x2) - 1.0f;
      }
      break;
    default:
      // An unlisted type copies the input; memmove allows the ranges to overlap.
      if (out != in) std::memmove(out, in, count * sizeof(float));
      break;
  }
}

}  // namespace

void AudioVqeVoiceFillMathKernelsNeon(AudioVqeVoiceMathKernelTable* t) {
  t->lnArray = LnArrayNeon;
  t->activation = ActivationNeon;
}

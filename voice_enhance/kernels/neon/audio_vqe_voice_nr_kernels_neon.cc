// NEON versions of the noise reduction gain kernels: four bins per step with
// the same operations as the plain versions (the shared reciprocal estimate
// with its Newton steps, then the clamps), so the results agree bit for bit.
#include <algorithm>
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"
#include "voice_enhance/kernels/neon/audio_vqe_voice_neon_inl.h"

namespace {

void WienerGainNeon(const float* xi, float floor, float* g, uint32_t bins) {
  const float32x4_t one = vdupq_n_f32(1.0f);
  const float32x4_t zero = vdupq_n_f32(0.0f);
  const float32x4_t lo = vdupq_n_f32(floor);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4_t t = vmaxq_f32(vld1q_f32(xi + k), zero);
    const float32x4_t r = vmulq_f32(t, vqe_neon::Recip(vaddq_f32(one, t)));
    vst1q_f32(g + k, vminq_f32(vmaxq_f32(r, lo), one));
  }
  for (; k < bins; ++k) {
    const float t = std::max(xi[k], 0.0f);
    g[k] = std::min(std::max(t * vqe_kernel::RecipElement(1.0f + t), floor), 1.0f);
  }
}

void ApplyGainNeon(float* spec, const float* g, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    float32x4x2_t x = vld2q_f32(spec + 2 * k);
    const float32x4_t gain = vld1q_f32(g + k);
    x.val[0] = vmulq_f32(x.val[0], gain);
    x.val[1] = vmulq_f32(x.val[1], gain);
    vst2q_f32(spec + 2 * k, x);
  }
  for (; k < bins; ++k) {
    spec[2 * k] *= g[k];
    spec[2 * k + 1] *= g[k];
  }
}

}  // namespace

void AudioVqeVoiceFillNrKernelsNeon(AudioVqeVoiceNrKernelTable* t) {
  t->wienerGain = WienerGainNeon;
  t->applyGain = ApplyGainNeon;
}

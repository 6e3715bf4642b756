// Plain versions of the noise reduction gain kernels.
#include <algorithm>
#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

namespace {

// Computes xi / (1 + xi), so xi = 3 gives 0.75. A negative xi is raised to 0 first, which keeps
// the divisor at 1 or more.
void WienerGainPlain(const float* xi, float floor, float* g, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float t = std::max(xi[k], 0.0f);
    g[k] = std::min(std::max(t * vqe_kernel::RecipElement(1.0f + t), floor), 1.0f);
  }
}

// One real gain scales both parts of a bin, which keeps its phase.
void ApplyGainPlain(float* spec, const float* g, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    spec[2 * k] *= g[k];
    spec[2 * k + 1] *= g[k];
  }
}

}  // namespace

void AudioVqeVoiceFillNrKernelsPlain(AudioVqeVoiceNrKernelTable* t) {
  t->wienerGain = WienerGainPlain;
  t->applyGain = ApplyGainPlain;
}

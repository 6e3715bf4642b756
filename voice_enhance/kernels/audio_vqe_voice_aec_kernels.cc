// Plain versions of the echo canceller's filter kernels.
#include <cstdint>

#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

void ComplexMulAccPlain(const float* w, const float* x, float* y, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    y[2 * k] = y[2 * k] + (wr * xr - wi * xi);
    y[2 * k + 1] = y[2 * k + 1] + (wr * xi + wi * xr);
  }
}

void ConjMulAccPlain(const float* e, const float* x, float* w, uint32_t bins) {
  for (uint32_t k = 0; k < bins; ++k) {
    const float er = e[2 * k], ei = e[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    w[2 * k] = w[2 * k] + (er * xr + ei * xi);
    w[2 * k + 1] = w[2 * k + 1] + (ei * xr - er * xi);
  }
}

}  // namespace

void AudioVqeVoiceFillAecKernelsPlain(AudioVqeVoiceAecKernelTable* t) {
  t->complexMulAcc = ComplexMulAccPlain;
  t->conjMulAcc = ConjMulAccPlain;
}

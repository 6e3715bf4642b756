// NEON versions of the echo canceller's filter kernels: four bins per step,
// real and imaginary parts split on load, the same products and sums in the
// same order as the plain versions so the results agree bit for bit.
#include <cstddef>
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

namespace {

// Adds w * x to y for complex bins. y is read as well as written, so it must hold valid values on
// entry.
void ComplexMulAccNeon(const float* w, const float* x, float* y, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4x2_t a = vld2q_f32(w + 2 * k);
    const float32x4x2_t b = vld2q_f32(x + 2 * k);
    float32x4x2_t acc = vld2q_f32(y + 2 * k);
    // Multiply and subtract stay separate instructions; a fused form would round once instead of
    // twice and break bit equality with the scalar formula below.
    const float32x4_t re = vsubq_f32(vmulq_f32(a.val[0], b.val[0]), vmulq_f32(a.val[1], b.val[1]));
    const float32x4_t im = vaddq_f32(vmulq_f32(a.val[0], b.val[1]), vmulq_f32(a.val[1], b.val[0]));
    acc.val[0] = vaddq_f32(acc.val[0], re);
    acc.val[1] = vaddq_f32(acc.val[1], im);
    vst2q_f32(y + 2 * k, acc);
  }
  // With 257 bins the vector loop makes 64 steps and this loop handles bin 256.
  for (; k < bins; ++k) {
    const float wr = w[2 * k], wi = w[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    y[2 * k] = y[2 * k] + (wr * xr - wi * xi);
    y[2 * k + 1] = y[2 * k + 1] + (wr * xi + wi * xr);
  }
}

// Adds e * conj(x) to w. The conjugate is what distinguishes the signs here from
// ComplexMulAccNeon: e = i and x = i add 1, not -1.
void ConjMulAccNeon(const float* e, const float* x, float* w, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4x2_t a = vld2q_f32(e + 2 * k);
    const float32x4x2_t b = vld2q_f32(x + 2 * k);
    float32x4x2_t acc = vld2q_f32(w + 2 * k);
    const float32x4_t re = vaddq_f32(vmulq_f32(a.val[0], b.val[0]), vmulq_f32(a.val[1], b.val[1]));
    const float32x4_t im = vsubq_f32(vmulq_f32(a.val[1], b.val[0]), vmulq_f32(a.val[0], b.val[1]));
    acc.val[0] = vaddq_f32(acc.val[0], re);
    acc.val[1] = vaddq_f32(acc.val[1], im);
    vst2q_f32(w + 2 * k, acc);
  }
  for (; k < bins; ++k) {
    const float er = e[2 * k], ei = e[2 * k + 1];
    const float xr = x[2 * k], xi = x[2 * k + 1];
    w[2 * k] = w[2 * k] + (er * xr + ei * xi);
    w[2 * k + 1] = w[2 * k + 1] + (ei * xr - er * xi);
  }
}

// Sums the products of the parts into y without clearing it, so the caller must zero y for a fresh
// sum. stride counts floats, not bins, so separate weight rows need at least 2 * bins.
void FilterSumNeon(const float* weights, uint32_t stride, const float* const* x, uint32_t parts,
                   float* y, uint32_t bins) {
  for (uint32_t p = 0; p < parts; ++p) {
    // The cast makes the row offset a size_t product, so it is not limited to 32 bits where size_t
    // is wider.
    ComplexMulAccNeon(weights + static_cast<size_t>(p) * stride, x[p], y, bins);
  }
}

}  // namespace

void AudioVqeVoiceFillAecKernelsNeon(AudioVqeVoiceAecKernelTable* t) {
  t->complexMulAcc = ComplexMulAccNeon;
  t->conjMulAcc = ConjMulAccNeon;
  t->filterSum = FilterSumNeon;
}

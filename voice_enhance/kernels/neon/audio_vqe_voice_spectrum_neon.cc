// NEON versions of the spectrum routines: four bins per step (real and
// imaginary parts split on load), the remaining bins by the plain formula.
#include <cstdint>

#include "support/simd/neon.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/neon/audio_vqe_voice_neon_inl.h"

namespace {

using vqe_neon::Const;

// Reads eight floats, four interleaved re, im pairs, so the caller must have four whole bins left.
inline float32x4_t Power4(const float* spec) {
  const float32x4x2_t x = vld2q_f32(spec);
  return vaddq_f32(vmulq_f32(x.val[0], x.val[0]), vmulq_f32(x.val[1], x.val[1]));
}

// Keeps the operation order of Power4: the pair 3, 4 gives 25 either way.
inline float Power1(const float* spec) { return spec[0] * spec[0] + spec[1] * spec[1]; }

// The index k counts bins while spec holds two floats per bin, hence spec + 2 * k. With 129 bins,
// 32 groups run and one bin is left for the tail.
void PowerNeon(const float* spec, float* pow, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) vst1q_f32(pow + k, Power4(spec + 2 * k));
  for (; k < bins; ++k) pow[k] = Power1(spec + 2 * k);
}

// The added constant keeps a silent bin's power above zero.
void PowerEpsNeon(const float* spec, float* pow, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    vst1q_f32(pow + k, vaddq_f32(Power4(spec + 2 * k), Const(kAudioVqeVoiceEps)));
  }
  for (; k < bins; ++k) pow[k] = Power1(spec + 2 * k) + kAudioVqeVoiceEps;
}

// Alpha is the weight of the old value: with alpha 0.93, an old value of 10 and a new power of 0
// give 9.3. The array is read before it is written, so the caller must have initialised it.
void SmoothPowerNeon(const float* spec, float* smoothed, uint32_t bins,
                     float alpha) {
  const float32x4_t a = Const(alpha);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4_t p = Power4(spec + 2 * k);
    const float32x4_t d = vsubq_f32(vld1q_f32(smoothed + k), p);
    vst1q_f32(smoothed + k, vaddq_f32(p, vmulq_f32(a, d)));
  }
  for (; k < bins; ++k) {
    const float p = Power1(spec + 2 * k);
    smoothed[k] = p + alpha * (smoothed[k] - p);
  }
}

// Smooths x times the conjugate of y, in place in cross. For x = 1 + 2j and y = 3 + 4j the new
// term is 11 + 2j.
void SmoothCrossNeon(const float* x, const float* y, float* cross,
                     uint32_t bins, float alpha) {
  const float32x4_t a = Const(alpha);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4x2_t xv = vld2q_f32(x + 2 * k);
    const float32x4x2_t yv = vld2q_f32(y + 2 * k);
    const float32x4x2_t sv = vld2q_f32(cross + 2 * k);
    const float32x4_t dr =
        vaddq_f32(vmulq_f32(xv.val[0], yv.val[0]), vmulq_f32(xv.val[1], yv.val[1]));
    const float32x4_t di =
        vsubq_f32(vmulq_f32(xv.val[1], yv.val[0]), vmulq_f32(xv.val[0], yv.val[1]));
    float32x4x2_t out;
    out.val[0] = vaddq_f32(dr, vmulq_f32(a, vsubq_f32(sv.val[0], dr)));
    out.val[1] = vaddq_f32(di, vmulq_f32(a, vsubq_f32(sv.val[1], di)));
    vst2q_f32(cross + 2 * k, out);
  }
  for (; k < bins; ++k) {
    const float xr = x[2 * k], xi = x[2 * k + 1];
    const float yr = y[2 * k], yi = y[2 * k + 1];
    const float dr = xr * yr + xi * yi;
    const float di = xi * yr - xr * yi;
    cross[2 * k] = dr + alpha * (cross[2 * k] - dr);
    cross[2 * k + 1] = di + alpha * (cross[2 * k + 1] - di);
  }
}

// Groups floor a * b at the epsilon and multiply by the estimated reciprocal; the tail adds the
// epsilon and divides. A bin's exact bits therefore depend on whether it falls in a group or in
// the tail.
void NormPowerNeon(float* out, const float* spec, const float* a,
                   const float* b, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const float32x4_t p = Power4(spec + 2 * k);
    float32x4_t d = vmulq_f32(vld1q_f32(a + k), vld1q_f32(b + k));
    // Zero, negative and NaN products fail the comparison and take the epsilon, which keeps Recip
    // away from its NaN result at zero.
    d = vbslq_f32(vcgtq_f32(d, Const(kAudioVqeVoiceEps)), d, Const(kAudioVqeVoiceEps));
    vst1q_f32(out + k, vmulq_f32(p, vqe_neon::Recip(d)));
  }
  for (; k < bins; ++k) {
    out[k] = Power1(spec + 2 * k) / (a[k] * b[k] + kAudioVqeVoiceEps);
  }
}

}  // namespace

// Sets these five entries and leaves anything else in the table as the caller had it.
void AudioVqeVoiceFillSpectrumKernelsNeon(AudioVqeVoiceSpectrumKernelTable* t) {
  t->power = PowerNeon;
  t->powerEps = PowerEpsNeon;
  t->smoothPower = SmoothPowerNeon;
  t->smoothCross = SmoothCrossNeon;
  t->normPower = NormPowerNeon;
}

// AVX2 version of the spectrum family's power entry (the other entries keep
// what the dispatch chose before): eight bins per step, compiled for AVX2
// through a target attribute. Each lane computes re * re + im * im as the
// plain version does, so the results agree bit for bit.
#include <cstdint>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace {

RTC_TARGET_AVX2 void PowerAvx2(const float* spec, float* pow, uint32_t bins) {
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const __m256 a = _mm256_loadu_ps(spec + 2 * k);
    const __m256 b = _mm256_loadu_ps(spec + 2 * k + 8);
    const __m256 re = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 p = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
    // Lanes hold bins 0 1 4 5 | 2 3 6 7: swap the middle pairs.
    _mm256_storeu_ps(pow + k, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(p),
                                                                     _MM_SHUFFLE(3, 1, 2, 0))));
  }
  for (; k < bins; ++k) {
    const float re = spec[2 * k];
    const float im = spec[2 * k + 1];
    pow[k] = re * re + im * im;
  }
}

}  // namespace

void AudioVqeVoiceFillSpectrumKernelsAvx2(AudioVqeVoiceSpectrumKernelTable* t) {
  t->power = PowerAvx2;
}

#else  // not x86-64

void AudioVqeVoiceFillSpectrumKernelsAvx2(AudioVqeVoiceSpectrumKernelTable*) {}

#endif

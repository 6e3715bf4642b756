// AVX2 versions of the noise reduction gain kernels: eight bins per step,
// compiled for AVX2 through a target attribute (the dispatch decides whether
// they run). The same operations as the plain versions in the same order
// (the reciprocal estimate and its three Newton steps, then the clamps, with
// min and max operands ordered to give std::min / std::max's answer for NaN
// as well), so the results agree bit for bit.
#include <algorithm>
#include <cstdint>

#include "support/simd/cpu_features.h"
#include "voice_enhance/kernels/audio_vqe_voice_kernel_table.h"
#include "voice_enhance/kernels/audio_vqe_voice_math_inl.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace {

RTC_TARGET_AVX2 inline __m256 Recip8(__m256 x) {
  __m256 r =
      _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(0x7EF311C3), _mm256_castps_si256(x)));
  for (int i = 0; i < 3; ++i) {
    const __m256 t = _mm256_mul_ps(x, r);
    const __m256 u = _mm256_sub_ps(_mm256_set1_ps(2.0f), t);
    r = _mm256_mul_ps(r, u);
  }
  return r;
}

RTC_TARGET_AVX2 void WienerGainAvx2(const float* xi, float floor, float* g, uint32_t bins) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 lo = _mm256_set1_ps(floor);
  uint32_t k = 0;
  for (; k + 8 <= bins; k += 8) {
    const __m256 t = _mm256_max_ps(zero, _mm256_loadu_ps(xi + k));
    const __m256 r = _mm256_mul_ps(t, Recip8(_mm256_add_ps(one, t)));
    _mm256_storeu_ps(g + k, _mm256_min_ps(one, _mm256_max_ps(lo, r)));
  }
  for (; k < bins; ++k) {
    const float t = std::max(xi[k], 0.0f);
    g[k] = std::min(std::max(t * vqe_kernel::RecipElement(1.0f + t), floor), 1.0f);
  }
}

RTC_TARGET_AVX2 void ApplyGainAvx2(float* spec, const float* g, uint32_t bins) {
  const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  uint32_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const __m256 gain =
        _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(g + k)), pairs);
    _mm256_storeu_ps(spec + 2 * k, _mm256_mul_ps(_mm256_loadu_ps(spec + 2 * k), gain));
  }
  for (; k < bins; ++k) {
    spec[2 * k] *= g[k];
    spec[2 * k + 1] *= g[k];
  }
}

}  // namespace

void AudioVqeVoiceFillNrKernelsAvx2(AudioVqeVoiceNrKernelTable* t) {
  t->wienerGain = WienerGainAvx2;
  t->applyGain = ApplyGainAvx2;
}

#else  // not x86-64

void AudioVqeVoiceFillNrKernelsAvx2(AudioVqeVoiceNrKernelTable*) {}

#endif

// The x86-64 baseline's entry of the round-pen coverage loop.
#include "dataconf/drawsurface/round_stroke_kernels.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>

#include <cstring>

namespace drawsurface {

// Four pixels a step, as the plain loop does them one by one (its min and
// max differ only in the sign of a zero, which no result keeps); the last
// one to three go through the plain loop.
void round_stroke_cover_sse2(const RoundStrokeRow& row, uint8_t* cover, int32_t count) {
  const __m128 ex = _mm_set1_ps(row.ex);
  const __m128 ey = _mm_set1_ps(row.ey);
  const __m128 dy = _mm_set1_ps(row.dy);
  const __m128 along_dy = _mm_set1_ps(row.dy * row.ey);
  const __m128 inverse = _mm_set1_ps(row.inverse_length2);
  const __m128 outer = _mm_set1_ps(row.outer);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 full = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 four = _mm_set1_ps(4.0f);
  const __m128 dx0 = _mm_set1_ps(row.dx0);
  // Lane offsets counted in floats, exact for any run (as the plain loop's
  // conversion of its index).
  __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, lanes = _mm_add_ps(lanes, four)) {
    const __m128 dx = _mm_add_ps(dx0, lanes);
    const __m128 along = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, ex), along_dy), inverse);
    const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, along));
    const __m128 ox = _mm_sub_ps(dx, _mm_mul_ps(t, ex));
    const __m128 oy = _mm_sub_ps(dy, _mm_mul_ps(t, ey));
    const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)));
    const __m128 level = _mm_min_ps(
        full, _mm_max_ps(zero, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(outer, distance), full), half)));
    const __m128i words = _mm_cvttps_epi32(level);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), _mm_setzero_si128());
    int32_t packed = _mm_cvtsi128_si32(bytes);
    int32_t old = 0;
    std::memcpy(&old, cover + i, 4);
    packed = _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(old), _mm_cvtsi32_si128(packed)));
    std::memcpy(cover + i, &packed, 4);
  }
  round_stroke_cover_plain_from(row, cover, i, count);
}

}  // namespace drawsurface

#endif  // RTC_SIMD_X86

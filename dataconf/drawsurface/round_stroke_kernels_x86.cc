// The x86 entries of the round-pen coverage loop: the x86-64 baseline's
// (SSE2, four pixels a step) and AVX2's (eight). They do the plain loop's
// operations lane by lane (its min and max differ only in the sign of a
// zero, which no result keeps).
#include "dataconf/drawsurface/round_stroke_kernels.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

#include <cstring>

namespace drawsurface {
namespace {

// Merges four levels (0 to 255, in 32-bit lanes) into cover[0..3].
inline void MergeFour(__m128i levels, uint8_t* cover) {
  // Both packs saturate, but levels of 0 to 255 pass unchanged. The levels land in the low four
  // bytes, with a second copy above them that the 32-bit extraction below drops.
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels, levels), _mm_setzero_si128());
  int32_t old = 0;
  // memcpy moves exactly four bytes and needs no alignment, so neighbours past the run are not
  // touched and cover may start at any address.
  std::memcpy(&old, cover, 4);
  const int32_t merged = _mm_cvtsi128_si32(_mm_max_epu8(_mm_cvtsi32_si128(old), bytes));
  std::memcpy(cover, &merged, 4);
}

// Pixels [first, first + 4) of the run.
inline void CoverFour(const RoundStrokeRow& row, uint8_t* cover, int32_t first) {
  const __m128 ex = _mm_set1_ps(row.ex);
  const __m128 ey = _mm_set1_ps(row.ey);
  const __m128 zero = _mm_setzero_ps();
  const __m128 full = _mm_set1_ps(255.0f);
  // The index is added as integers and then converted, as the plain loop does with its own i, so
  // both round a large index alike.
  const __m128 index =
      _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3)));
  const __m128 dx = _mm_add_ps(_mm_set1_ps(row.dx0), index);
  // Product and sum are rounded separately. Fusing them would round once and could change a byte
  // against the plain loop.
  const __m128 along = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(dx, ex), _mm_set1_ps(row.dy * row.ey)),
                                  _mm_set1_ps(row.inverse_length2));
  const __m128 t = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(zero, along));
  const __m128 ox = _mm_sub_ps(dx, _mm_mul_ps(t, ex));
  const __m128 oy = _mm_sub_ps(_mm_set1_ps(row.dy), _mm_mul_ps(t, ey));
  const __m128 distance = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), _mm_mul_ps(oy, oy)));
  const __m128 level = _mm_min_ps(
      full,
      _mm_max_ps(zero, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(row.outer), distance), full),
                                  _mm_set1_ps(0.5f))));
  // The level is already within 0 to 255, so the conversion cannot overflow, and it truncates like
  // the plain loop's cast: 128.9 becomes 128.
  MergeFour(_mm_cvttps_epi32(level), cover + first);
}

}  // namespace

void round_stroke_cover_sse2(const RoundStrokeRow& row, uint8_t* cover, int32_t count) {
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) CoverFour(row, cover, i);
  // For a count of 11 the steps cover pixels 0 to 7, and the plain loop does 8 to 10.
  round_stroke_cover_plain_from(row, cover, i, count);
}

// Runs AVX2 instructions, so it may be called only after the processor check that fills the table.
RTC_TARGET_AVX2 void round_stroke_cover_avx2(const RoundStrokeRow& row, uint8_t* cover,
                                             int32_t count) {
  const __m256 ex = _mm256_set1_ps(row.ex);
  const __m256 ey = _mm256_set1_ps(row.ey);
  const __m256 dy = _mm256_set1_ps(row.dy);
  const __m256 along_dy = _mm256_set1_ps(row.dy * row.ey);
  const __m256 inverse = _mm256_set1_ps(row.inverse_length2);
  const __m256 outer = _mm256_set1_ps(row.outer);
  const __m256 dx0 = _mm256_set1_ps(row.dx0);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 full = _mm256_set1_ps(255.0f);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256 dx =
        _mm256_add_ps(dx0, _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(i), lanes)));
    const __m256 along = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(dx, ex), along_dy), inverse);
    const __m256 t = _mm256_min_ps(one, _mm256_max_ps(zero, along));
    const __m256 ox = _mm256_sub_ps(dx, _mm256_mul_ps(t, ex));
    const __m256 oy = _mm256_sub_ps(dy, _mm256_mul_ps(t, ey));
    const __m256 distance =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(ox, ox), _mm256_mul_ps(oy, oy)));
    const __m256 level = _mm256_min_ps(
        full, _mm256_max_ps(
                  zero, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(outer, distance), full), half)));
    const __m256i words = _mm256_cvttps_epi32(level);
    // The low half holds pixels i to i + 3 and the high half the next four; swapping them would
    // exchange the two groups in the row.
    MergeFour(_mm256_castsi256_si128(words), cover + i);
    MergeFour(_mm256_extracti128_si256(words, 1), cover + i + 4);
  }
  // Fewer than eight pixels are left here, so one step of four is enough. A count of 15 splits
  // into eight pixels, then four, then three in the plain loop.
  if (i + 4 <= count) {
    CoverFour(row, cover, i);
    i += 4;
  }
  round_stroke_cover_plain_from(row, cover, i, count);
}

}  // namespace drawsurface

#endif  // RTC_SIMD_X86

// x86 kernels of the pre-analysis' whole-picture shift: the row and column
// sums of a half-size plane, and the capped distance between two profiles
// at one shift (the search tries every shift within a third of the
// picture, so this loop is most of the shift's cost). Integer sums, so the
// results are those of the plain kernels exactly.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {

// Both outputs are overwritten: rows needs room for h sums and cols for w. The column sums build
// up in memory across the rows, so cols has to be cleared before the first row is added. Loads are
// unaligned, so neither the plane nor the arrays need alignment.
void PlaneProfilesX86Sse2(const uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t* rows,
                          int32_t* cols) {
  const int32_t w16 = w & ~15;
  for (int32_t x = 0; x < w; ++x) cols[x] = 0;
  const __m128i zero = _mm_setzero_si128();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* p = plane + static_cast<int64_t>(y) * stride;
    __m128i rowSum = zero;
    for (int32_t x = 0; x < w16; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      // The absolute difference from zero is the pixel itself, so this adds eight pixels into each
      // 64-bit half; eight pixels of 255 give 2040.
      rowSum = _mm_add_epi64(rowSum, _mm_sad_epu8(v, zero));
      const __m128i lo = _mm_unpacklo_epi8(v, zero);
      const __m128i hi = _mm_unpackhi_epi8(v, zero);
      __m128i* c = reinterpret_cast<__m128i*>(cols + x);
      // Two rounds of unpacking with zero widen 16 bytes to 32-bit values in column order: c + 0
      // holds columns x to x + 3, c + 3 columns x + 12 to x + 15.
      _mm_storeu_si128(c + 0, _mm_add_epi32(_mm_loadu_si128(c + 0), _mm_unpacklo_epi16(lo, zero)));
      _mm_storeu_si128(c + 1, _mm_add_epi32(_mm_loadu_si128(c + 1), _mm_unpackhi_epi16(lo, zero)));
      _mm_storeu_si128(c + 2, _mm_add_epi32(_mm_loadu_si128(c + 2), _mm_unpacklo_epi16(hi, zero)));
      _mm_storeu_si128(c + 3, _mm_add_epi32(_mm_loadu_si128(c + 3), _mm_unpackhi_epi16(hi, zero)));
    }
    int32_t sum = _mm_cvtsi128_si32(rowSum) + _mm_cvtsi128_si32(_mm_srli_si128(rowSum, 8));
    // Columns past the last multiple of 16 are added singly, so nothing beyond w is read; with w =
    // 40 these are columns 32 to 39.
    for (int32_t x = w16; x < w; ++x) {
      sum += p[x];
      cols[x] += p[x];
    }
    rows[y] = sum;
  }
}

// Sums min(|a[i] - b[i]|, cap) over n entries; n = 0 gives 0. The vector part adds up in 32-bit
// lanes and is widened only after folding, so its total must fit in an int32_t.
int64_t ProfileErrorX86Sse2(const int32_t* a, const int32_t* b, int32_t n, int32_t cap) {
  const __m128i capV = _mm_set1_epi32(cap);
  __m128i acc = _mm_setzero_si128();
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i d = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
    const __m128i s = _mm_srai_epi32(d, 31);
    // Absolute value without a branch: s is 0 or -1, so d = -5 becomes 4 after the xor and 5 after
    // subtracting -1.
    const __m128i e = _mm_sub_epi32(_mm_xor_si128(d, s), s);
    const __m128i over = _mm_cmpgt_epi32(e, capV);
    // A per-lane minimum built from masks: with cap 500, a difference of 900 contributes 500 and
    // one of 300 stays 300.
    acc = _mm_add_epi32(acc, _mm_or_si128(_mm_andnot_si128(over, e), _mm_and_si128(over, capV)));
  }
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
  acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
  int64_t err = _mm_cvtsi128_si32(acc);
  for (; i < n; ++i) {
    const int32_t d = a[i] - b[i];
    const int32_t e = d < 0 ? -d : d;
    err += e < cap ? e : cap;
  }
  return err;
}

RTC_TARGET_AVX2 int64_t ProfileErrorX86Avx2(const int32_t* a, const int32_t* b, int32_t n, int32_t cap) {
  const __m256i capV = _mm256_set1_epi32(cap);
  __m256i acc = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i d = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
    acc = _mm256_add_epi32(acc, _mm256_min_epi32(_mm256_abs_epi32(d), capV));
  }
  // The upper four lanes are added onto the lower four, then folded to one sum as in the SSE2
  // kernel.
  __m128i s = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 8));
  s = _mm_add_epi32(s, _mm_srli_si128(s, 4));
  int64_t err = _mm_cvtsi128_si32(s);
  // With n = 21 the vector loop covers 16 entries and this one the last five.
  for (; i < n; ++i) {
    const int32_t d = a[i] - b[i];
    const int32_t e = d < 0 ? -d : d;
    err += e < cap ? e : cap;
  }
  return err;
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

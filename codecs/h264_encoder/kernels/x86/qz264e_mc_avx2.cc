// x86 (AVX2) centre half-sample filter of the H.264 encoder: the SSE2
// kernel's arithmetic sixteen outputs at a time. The vertical six-tap sums
// of a row stay 16-bit (-2550..10710); the horizontal pass over them
// multiplies pairs into 32-bit lanes (pmaddwd) exactly as the plain kernel
// does. Groups of sixteen overlap at the end of a row and rewrite the same
// bytes; rows narrower than sixteen take the SSE2 kernel, so no byte is read
// or written that the plain kernel does not touch.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "codecs/h264_encoder/kernels/qz264e_mc.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {
// Named apart from the other interpolation helpers, which may share a unity batch.
namespace mc_avx2 {

RTC_TARGET_AVX2 inline __m256i Load16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The six-tap sums of sixteen positions, samples `step` bytes apart.
RTC_TARGET_AVX2 inline __m256i Taps16(const uint8_t* s, int32_t step) {
  const __m256i a = _mm256_add_epi16(Load16(s - 2 * step), Load16(s + 3 * step));
  const __m256i b = _mm256_add_epi16(Load16(s - step), Load16(s + 2 * step));
  const __m256i c = _mm256_add_epi16(Load16(s), Load16(s + step));
  const __m256i m = _mm256_sub_epi16(_mm256_slli_epi16(c, 2), b);  // a - 5b + 20c = a + 5 (4c - b)
  return _mm256_add_epi16(a, _mm256_add_epi16(m, _mm256_slli_epi16(m, 2)));
}

// Sixteen centre outputs from the 16-bit sums b[0..20].
RTC_TARGET_AVX2 inline void Centre16(uint8_t* dst, const int16_t* b) {
  const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
  const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 1));
  const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2));
  const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 3));
  const __m256i b4 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4));
  const __m256i b5 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 5));
  const __m256i w01 = _mm256_set1_epi32(static_cast<int32_t>(0xFFFB0001u));  // (1, -5) pairs
  const __m256i w23 = _mm256_set1_epi16(20);
  const __m256i w45 = _mm256_set1_epi32(0x0001FFFB);  // (-5, 1) pairs
  const __m256i round = _mm256_set1_epi32(512);
  // Within each 128-bit half, lo holds outputs 0-3 and hi outputs 4-7.
  __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(b0, b1), w01),
                                _mm256_madd_epi16(_mm256_unpacklo_epi16(b2, b3), w23));
  lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(b4, b5), w45));
  __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(b0, b1), w01),
                                _mm256_madd_epi16(_mm256_unpackhi_epi16(b2, b3), w23));
  hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(b4, b5), w45));
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 10);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 10);
  const __m256i v = _mm256_packs_epi32(lo, hi);  // outputs 0-7 | 8-15
  const __m256i p = _mm256_permute4x64_epi64(_mm256_packus_epi16(v, v), 0x08);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(p));
}

constexpr int32_t kMaxWidth = 64;

}  // namespace mc_avx2
}  // namespace

RTC_TARGET_AVX2 void McX86Avx2_Hv22(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                                    int32_t width, int32_t height) {
  using namespace mc_avx2;
  if (width < 16 || width > kMaxWidth) {
    McX86Sse2_Hv22(src, src_stride, dst, dst_stride, width, height);
    return;
  }
  alignas(32) int16_t v[kMaxWidth + 5 + 16];
  const int32_t n = width + 5;  // vertical sums at x = -2 .. width + 2
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    for (int32_t i = 0;; i += 16) {
      if (i > n - 16) i = n - 16;
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(v + i), Taps16(src + i - 2, src_stride));
      if (i == n - 16) break;
    }
    for (int32_t x = 0;; x += 16) {
      if (x > width - 16) x = width - 16;
      Centre16(dst + x, v + x);
      if (x == width - 16) break;
    }
  }
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

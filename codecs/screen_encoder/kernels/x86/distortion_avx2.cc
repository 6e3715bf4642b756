// AVX2 SATD (see distortion_avx2.h). A 256-bit register holds one row of
// two neighbouring 8x8 difference blocks, the left block in its low half
// and the right one in its high half; the butterflies and the lane-wise
// unpacks of the transpose never cross the halves, so each half goes
// through exactly the network of the SSE2 kernel. Every coefficient stays
// within 16 bits (at most 64 x 255 in magnitude).
#include "codecs/screen_encoder/kernels/x86/distortion_avx2.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/kernels/x86/distortion_sse2.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Sixteen differences of one row: the left block's eight in the low half.
RTC_TARGET_AVX2 inline __m256i SatdDiffRow16(const uint8_t* s, const uint8_t* r) {
  const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
  return _mm256_sub_epi16(a, b);
}

RTC_TARGET_AVX2 inline void SatdButterflies(__m256i* m) {
  for (int32_t span = 4; span >= 1; span >>= 1) {
    for (int32_t base = 0; base < 8; base += 2 * span) {
      for (int32_t k = base; k < base + span; ++k) {
        const __m256i a = m[k];
        const __m256i b = m[k + span];
        m[k] = _mm256_add_epi16(a, b);
        m[k + span] = _mm256_sub_epi16(a, b);
      }
    }
  }
}

RTC_TARGET_AVX2 inline void SatdTranspose(__m256i* m) {
  const __m256i a0 = _mm256_unpacklo_epi16(m[0], m[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(m[0], m[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(m[2], m[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(m[2], m[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(m[4], m[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(m[4], m[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(m[6], m[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(m[6], m[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  m[0] = _mm256_unpacklo_epi64(b0, b4);
  m[1] = _mm256_unpackhi_epi64(b0, b4);
  m[2] = _mm256_unpacklo_epi64(b1, b5);
  m[3] = _mm256_unpackhi_epi64(b1, b5);
  m[4] = _mm256_unpacklo_epi64(b2, b6);
  m[5] = _mm256_unpackhi_epi64(b2, b6);
  m[6] = _mm256_unpacklo_epi64(b3, b7);
  m[7] = _mm256_unpackhi_epi64(b3, b7);
}

// The two 8x8 SATDs of a 16x8 block, each rounded as the plain kernel
// rounds it, summed.
RTC_TARGET_AVX2 uint32_t Satd16x8Avx2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                      int32_t refStride) {
  __m256i m[8];
  for (int32_t y = 0; y < 8; ++y) m[y] = SatdDiffRow16(src + y * srcStride, ref + y * refStride);
  SatdButterflies(m);
  SatdTranspose(m);
  SatdButterflies(m);
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  for (int32_t y = 0; y < 8; ++y) acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_abs_epi16(m[y]), ones));
  // Each half's four 32-bit sums on their own.
  acc = _mm256_add_epi32(acc, _mm256_srli_si256(acc, 8));
  acc = _mm256_add_epi32(acc, _mm256_srli_si256(acc, 4));
  const uint32_t left = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(acc)));
  const uint32_t right = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(acc, 1)));
  return ((left + 2) >> 2) + ((right + 2) >> 2);
}

using SatdFn = uint32_t (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t);

SatdFn PickSatdX86() {
  return rtc_simd::SimdHas(rtc_simd::SimdFeatures(), rtc_simd::kSimdAvx2) ? CalSatdAvx2 : CalSatdSse2;
}

}  // namespace

RTC_TARGET_AVX2 uint32_t CalSatdAvx2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                     int32_t refStride, int32_t width, int32_t height) {
  if (width < 16 || width % 16 != 0 || height < 8 || height % 8 != 0) {
    return CalSatdSse2(src, srcStride, ref, refStride, width, height);
  }
  uint32_t sum = 0;
  for (int32_t y = 0; y < height; y += 8) {
    for (int32_t x = 0; x < width; x += 16) {
      sum += Satd16x8Avx2(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
    }
  }
  return sum;
}

uint32_t CalSatdX86(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    int32_t width, int32_t height) {
  static const SatdFn satd = PickSatdX86();
  return satd(src, srcStride, ref, refStride, width, height);
}

#else  // !RTC_SIMD_X86: the x86 row holds the plain kernels.

uint32_t CalSatdAvx2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height) {
  return CalSatd(src, srcStride, ref, refStride, width, height);
}

uint32_t CalSatdX86(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    int32_t width, int32_t height) {
  return CalSatd(src, srcStride, ref, refStride, width, height);
}

#endif  // RTC_SIMD_X86

}  // namespace qze

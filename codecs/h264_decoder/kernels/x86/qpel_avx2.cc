// x86 (AVX2) luma quarter-sample kernels of the decoder, width 16: the SSE2
// kernels' half-sample planes and averages sixteen samples per vector. The
// six-tap sums fit 16-bit lanes (-2550 to 10710); the centre plane keeps
// its unrounded horizontal sums in 16 bits and runs the vertical taps in
// 32-bit lanes (pmaddwd), as the plain kernel does. AVX2 packs work within
// each 128-bit half, so packed results are put back in order with one
// 64-bit permute. Every kernel writes only its 16 x 16 block and reads only
// the rows and columns -2 to 18 the plain one reads.
#include <cstdint>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264d {
namespace {
// Named apart from the SSE2 kernels' helpers, which may share a unity batch.
namespace qpel_avx2 {

RTC_TARGET_AVX2 inline __m256i Widen16(const uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

RTC_TARGET_AVX2 inline __m128i Load16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

RTC_TARGET_AVX2 inline void Store16(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Unrounded six-tap sums of sixteen positions, samples `step` bytes apart.
RTC_TARGET_AVX2 inline __m256i SixTap16(const uint8_t* s, int32_t step) {
  const __m256i a = _mm256_add_epi16(Widen16(s - 2 * step), Widen16(s + 3 * step));
  const __m256i b = _mm256_add_epi16(Widen16(s - step), Widen16(s + 2 * step));
  const __m256i c = _mm256_add_epi16(Widen16(s), Widen16(s + step));
  const __m256i m = _mm256_sub_epi16(_mm256_slli_epi16(c, 2), b);  // a - 5b + 20c = a + 5 (4c - b)
  return _mm256_add_epi16(a, _mm256_add_epi16(m, _mm256_slli_epi16(m, 2)));
}

// Sixteen 16-bit lanes to bytes with unsigned saturation, in order.
RTC_TARGET_AVX2 inline __m128i PackBytes(__m256i v) {
  const __m256i packed = _mm256_packus_epi16(v, v);  // per half: bytes 0-7 twice, 8-15 twice
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(packed, 0x08));
}

RTC_TARGET_AVX2 inline __m128i RoundHalf(__m256i sum) {
  return PackBytes(_mm256_srai_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(16)), 5));
}

RTC_TARGET_AVX2 void HPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < 16; ++y) Store16(dst + y * ds, RoundHalf(SixTap16(src + y * ss, 1)));
}

RTC_TARGET_AVX2 void VPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < 16; ++y) Store16(dst + y * ds, RoundHalf(SixTap16(src + y * ss, ss)));
}

// Vertical taps over six rows of 16-bit sums, sixteen outputs.
RTC_TARGET_AVX2 inline __m128i CentreTaps(__m256i r0, __m256i r1, __m256i r2, __m256i r3, __m256i r4,
                                          __m256i r5) {
  const __m256i w01 = _mm256_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1);
  const __m256i w23 = _mm256_set1_epi16(20);
  const __m256i w45 = _mm256_set_epi16(1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5, 1, -5);
  const __m256i round = _mm256_set1_epi32(512);
  __m256i lo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r1), w01),
                                _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, r3), w23));
  lo = _mm256_add_epi32(lo, _mm256_madd_epi16(_mm256_unpacklo_epi16(r4, r5), w45));
  __m256i hi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r1), w01),
                                _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, r3), w23));
  hi = _mm256_add_epi32(hi, _mm256_madd_epi16(_mm256_unpackhi_epi16(r4, r5), w45));
  lo = _mm256_srai_epi32(_mm256_add_epi32(lo, round), 10);
  hi = _mm256_srai_epi32(_mm256_add_epi32(hi, round), 10);
  // Per half, lo holds positions 0-3 and hi 4-7 of that half: the pack
  // restores their order within the half.
  return PackBytes(_mm256_packs_epi32(lo, hi));
}

RTC_TARGET_AVX2 void CPlane(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  // A sliding window of six rows of horizontal sums, rows -2..18.
  __m256i r0 = SixTap16(src - 2 * ss, 1), r1 = SixTap16(src - ss, 1), r2 = SixTap16(src, 1);
  __m256i r3 = SixTap16(src + ss, 1), r4 = SixTap16(src + 2 * ss, 1);
  for (int32_t y = 0; y < 16; ++y) {
    const __m256i r5 = SixTap16(src + (y + 3) * ss, 1);
    Store16(dst + y * ds, CentreTaps(r0, r1, r2, r3, r4, r5));
    r0 = r1;
    r1 = r2;
    r2 = r3;
    r3 = r4;
    r4 = r5;
  }
}

RTC_TARGET_AVX2 void Copy(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < 16; ++y) Store16(dst + y * ds, Load16(src + y * ss));
}

RTC_TARGET_AVX2 void Avg(uint8_t* dst, int32_t ds, const uint8_t* a, int32_t as, const uint8_t* b, int32_t bs) {
  for (int32_t y = 0; y < 16; ++y) Store16(dst + y * ds, _mm_avg_epu8(Load16(a + y * as), Load16(b + y * bs)));
}

// One position kernel, X horizontal and Y vertical quarter phase: the
// plain kernel's choice of planes and averages.
template <int X, int Y>
RTC_TARGET_AVX2 void Mc16(uint8_t* dst, const uint8_t* src, int32_t stride) {
  alignas(32) uint8_t a[256];
  alignas(32) uint8_t b[256];
  if (X == 0 && Y == 0) {
    Copy(dst, src, stride, stride);
  } else if (Y == 0) {
    if (X == 2) {
      HPlane(dst, src, stride, stride);
    } else {
      HPlane(a, src, 16, stride);
      Avg(dst, stride, a, 16, src + (X == 3 ? 1 : 0), stride);
    }
  } else if (X == 0) {
    if (Y == 2) {
      VPlane(dst, src, stride, stride);
    } else {
      VPlane(a, src, 16, stride);
      Avg(dst, stride, a, 16, src + (Y == 3 ? stride : 0), stride);
    }
  } else if (X != 2 && Y != 2) {
    HPlane(a, src + (Y == 3 ? stride : 0), 16, stride);
    VPlane(b, src + (X == 3 ? 1 : 0), 16, stride);
    Avg(dst, stride, a, 16, b, 16);
  } else if (X == 2 && Y == 2) {
    CPlane(dst, src, stride, stride);
  } else if (X == 2) {
    CPlane(a, src, 16, stride);
    HPlane(b, src + (Y == 3 ? stride : 0), 16, stride);
    Avg(dst, stride, a, 16, b, 16);
  } else {
    CPlane(a, src, 16, stride);
    VPlane(b, src + (X == 3 ? 1 : 0), 16, stride);
    Avg(dst, stride, a, 16, b, 16);
  }
}

}  // namespace qpel_avx2
}  // namespace

int32_t init_mc_avx2(QZ264D_KernelTable* kt) {
  using namespace qpel_avx2;
  kt->qpel[0][0] = Mc16<0, 0>;
  kt->qpel[0][1] = Mc16<1, 0>;
  kt->qpel[0][2] = Mc16<2, 0>;
  kt->qpel[0][3] = Mc16<3, 0>;
  kt->qpel[0][4] = Mc16<0, 1>;
  kt->qpel[0][5] = Mc16<1, 1>;
  kt->qpel[0][6] = Mc16<2, 1>;
  kt->qpel[0][7] = Mc16<3, 1>;
  kt->qpel[0][8] = Mc16<0, 2>;
  kt->qpel[0][9] = Mc16<1, 2>;
  kt->qpel[0][10] = Mc16<2, 2>;
  kt->qpel[0][11] = Mc16<3, 2>;
  kt->qpel[0][12] = Mc16<0, 3>;
  kt->qpel[0][13] = Mc16<1, 3>;
  kt->qpel[0][14] = Mc16<2, 3>;
  kt->qpel[0][15] = Mc16<3, 3>;
  return 16;
}

}  // namespace qz264d

#else

namespace qz264d {
int32_t init_mc_avx2(QZ264D_KernelTable* /*kt*/) { return 0; }
}  // namespace qz264d

#endif  // RTC_SIMD_X86

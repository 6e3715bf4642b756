// x86 (SSE2) luma quarter-sample kernels of the decoder, widths 16 and 8:
// the same half-sample planes and averages as the plain position kernels,
// eight samples per vector. The six-tap sums fit 16-bit lanes (-2550 to
// 10710); the centre plane keeps its unrounded horizontal sums in 16 bits
// and runs the vertical taps in 32-bit lanes (pmaddwd), as the plain kernel
// does; (a + b + 1) >> 1 is pavgb. Every kernel writes only its W x W block
// and reads only the rows and columns -2 to W + 2 the plain one reads.
#include <cstdint>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264d {
namespace {

inline __m128i Widen8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Unrounded six-tap sums of eight positions, samples `step` bytes apart.
inline __m128i SixTap8(const uint8_t* s, int32_t step) {
  const __m128i a = _mm_add_epi16(Widen8(s - 2 * step), Widen8(s + 3 * step));
  const __m128i b = _mm_add_epi16(Widen8(s - step), Widen8(s + 2 * step));
  const __m128i c = _mm_add_epi16(Widen8(s), Widen8(s + step));
  const __m128i m = _mm_sub_epi16(_mm_slli_epi16(c, 2), b);  // a - 5b + 20c = a + 5 (4c - b)
  return _mm_add_epi16(a, _mm_add_epi16(m, _mm_slli_epi16(m, 2)));
}

inline void StoreHalf(uint8_t* dst, __m128i sum) {
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
}

template <int W>
void HPlaneX(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) StoreHalf(dst + y * ds + x, SixTap8(src + y * ss + x, 1));
  }
}

template <int W>
void VPlaneX(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) StoreHalf(dst + y * ds + x, SixTap8(src + y * ss + x, ss));
  }
}

// Vertical taps over six rows of 16-bit sums, eight outputs.
inline __m128i CentreTaps(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i r4, __m128i r5) {
  const __m128i w01 = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1);
  const __m128i w23 = _mm_set1_epi16(20);
  const __m128i w45 = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
  const __m128i round = _mm_set1_epi32(512);
  __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r0, r1), w01),
                             _mm_madd_epi16(_mm_unpacklo_epi16(r2, r3), w23));
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(r4, r5), w45));
  __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r0, r1), w01),
                             _mm_madd_epi16(_mm_unpackhi_epi16(r2, r3), w23));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(r4, r5), w45));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 10);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 10);
  const __m128i v = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(v, v);
}

template <int W>
void CPlaneX(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t x = 0; x < W; x += 8) {
    // A sliding window of six rows of horizontal sums, rows -2..W+2.
    const uint8_t* s = src + x;
    __m128i r0 = SixTap8(s - 2 * ss, 1), r1 = SixTap8(s - ss, 1), r2 = SixTap8(s, 1);
    __m128i r3 = SixTap8(s + ss, 1), r4 = SixTap8(s + 2 * ss, 1);
    for (int32_t y = 0; y < W; ++y) {
      const __m128i r5 = SixTap8(s + (y + 3) * ss, 1);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * ds + x), CentreTaps(r0, r1, r2, r3, r4, r5));
      r0 = r1;
      r1 = r2;
      r2 = r3;
      r3 = r4;
      r4 = r5;
    }
  }
}

template <int W>
void CopyX(uint8_t* dst, const uint8_t* src, int32_t ds, int32_t ss) {
  for (int32_t y = 0; y < W; ++y) {
    if (W == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * ds),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + y * ss)));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * ds),
                       _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + y * ss)));
    }
  }
}

template <int W>
void AvgX(uint8_t* dst, int32_t ds, const uint8_t* a, int32_t as, const uint8_t* b, int32_t bs) {
  for (int32_t y = 0; y < W; ++y) {
    if (W == 16) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + y * as));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + y * bs));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + y * ds), _mm_avg_epu8(va, vb));
    } else {
      const __m128i va = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + y * as));
      const __m128i vb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + y * bs));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * ds), _mm_avg_epu8(va, vb));
    }
  }
}

// One position kernel, X horizontal and Y vertical quarter phase: the
// plain kernel's choice of planes and averages.
template <int W, int X, int Y>
void McX(uint8_t* dst, const uint8_t* src, int32_t stride) {
  alignas(16) uint8_t a[W * W];
  alignas(16) uint8_t b[W * W];
  if (X == 0 && Y == 0) {
    CopyX<W>(dst, src, stride, stride);
  } else if (Y == 0) {
    if (X == 2) {
      HPlaneX<W>(dst, src, stride, stride);
    } else {
      HPlaneX<W>(a, src, W, stride);
      AvgX<W>(dst, stride, a, W, src + (X == 3 ? 1 : 0), stride);
    }
  } else if (X == 0) {
    if (Y == 2) {
      VPlaneX<W>(dst, src, stride, stride);
    } else {
      VPlaneX<W>(a, src, W, stride);
      AvgX<W>(dst, stride, a, W, src + (Y == 3 ? stride : 0), stride);
    }
  } else if (X != 2 && Y != 2) {
    HPlaneX<W>(a, src + (Y == 3 ? stride : 0), W, stride);
    VPlaneX<W>(b, src + (X == 3 ? 1 : 0), W, stride);
    AvgX<W>(dst, stride, a, W, b, W);
  } else if (X == 2 && Y == 2) {
    CPlaneX<W>(dst, src, stride, stride);
  } else if (X == 2) {
    CPlaneX<W>(a, src, W, stride);
    HPlaneX<W>(b, src + (Y == 3 ? stride : 0), W, stride);
    AvgX<W>(dst, stride, a, W, b, W);
  } else {
    CPlaneX<W>(a, src, W, stride);
    VPlaneX<W>(b, src + (X == 3 ? 1 : 0), W, stride);
    AvgX<W>(dst, stride, a, W, b, W);
  }
}

template <int W>
void FillRow(QZ264D_KernelTable* kt, int32_t row) {
  kt->qpel[row][0] = McX<W, 0, 0>;
  kt->qpel[row][1] = McX<W, 1, 0>;
  kt->qpel[row][2] = McX<W, 2, 0>;
  kt->qpel[row][3] = McX<W, 3, 0>;
  kt->qpel[row][4] = McX<W, 0, 1>;
  kt->qpel[row][5] = McX<W, 1, 1>;
  kt->qpel[row][6] = McX<W, 2, 1>;
  kt->qpel[row][7] = McX<W, 3, 1>;
  kt->qpel[row][8] = McX<W, 0, 2>;
  kt->qpel[row][9] = McX<W, 1, 2>;
  kt->qpel[row][10] = McX<W, 2, 2>;
  kt->qpel[row][11] = McX<W, 3, 2>;
  kt->qpel[row][12] = McX<W, 0, 3>;
  kt->qpel[row][13] = McX<W, 1, 3>;
  kt->qpel[row][14] = McX<W, 2, 3>;
  kt->qpel[row][15] = McX<W, 3, 3>;
}

}  // namespace

int32_t init_mc_sse2(QZ264D_KernelTable* kt) {
  FillRow<16>(kt, 0);
  FillRow<8>(kt, 1);
  return 32;
}

}  // namespace qz264d

#else

namespace qz264d {
int32_t init_mc_sse2(QZ264D_KernelTable* /*kt*/) { return 0; }
}  // namespace qz264d

#endif  // RTC_SIMD_X86

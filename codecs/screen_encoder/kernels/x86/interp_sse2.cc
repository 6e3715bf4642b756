// SSE2 luma interpolation (see interp_sse2.h). Eight outputs per step. The
// first pass stays within 16 bits as the plain kernel's first pass does (a
// filtered 8-bit sample lies in [-6120, 22440]); the second pass of the
// two-dimensional positions multiplies pairs of 16-bit samples into 32-bit
// sums, which it needs (up to 22440 x 88), then shifts them as the plain
// kernel does. Saturating packs give the clip to [0, 255].
#include "codecs/screen_encoder/kernels/x86/interp_sse2.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Taps whose coefficient is zero are not read, as in the plain kernel.
constexpr int32_t FirstTap(int32_t f) { return f == 3 ? 1 : 0; }
constexpr int32_t LastTap(int32_t f) { return f == 1 ? 6 : 7; }

inline __m128i InterpLoad8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// Eight 16-bit sums of the filter of fraction F at p, p + 1, ... p + 7.
template <int32_t F>
inline __m128i InterpTaps8(const uint8_t* p, int32_t step) {
  __m128i sum = _mm_setzero_si128();
  for (int32_t k = FirstTap(F); k <= LastTap(F); ++k) {
    const __m128i c = _mm_set1_epi16(g_lumaFilter[F][k]);
    sum = _mm_add_epi16(sum, _mm_mullo_epi16(InterpLoad8(p + (k - 3) * step), c));
  }
  return sum;
}

inline void InterpStore8(uint8_t* d, __m128i v16) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(v16, v16));
}

// Eight outputs of the second pass over the first pass's rows at t (row
// pitch 64): four 32-bit sums for each half, two taps per multiply.
template <int32_t F>
inline __m128i InterpSecondPass8(const int16_t* t) {
  __m128i lo = _mm_setzero_si128();
  __m128i hi = _mm_setzero_si128();
  for (int32_t k = 0; k < 8; k += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + (k - 3) * 64));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + (k - 2) * 64));
    const __m128i c = _mm_set1_epi32(static_cast<int32_t>(
        static_cast<uint32_t>(static_cast<uint16_t>(g_lumaFilter[F][k])) |
        static_cast<uint32_t>(static_cast<uint16_t>(g_lumaFilter[F][k + 1])) << 16));
    lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), c));
    hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), c));
  }
  const __m128i r = _mm_set1_epi32(32);
  lo = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(lo, 6), r), 6);
  hi = _mm_srai_epi32(_mm_add_epi32(_mm_srai_epi32(hi, 6), r), 6);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace

template <int32_t FX, int32_t FY>
void LumaInterpPosSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width % 8 != 0 || width > 64) {
    LumaInterpPos<FX, FY>(src, srcStride, dst, dstStride, width, height);
    return;
  }
  const __m128i round = _mm_set1_epi16(32);
  if (FX == 0 && FY == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; x += 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + y * dstStride + x),
                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + y * srcStride + x)));
      }
    }
  } else if (FY == 0 || FX == 0) {
    constexpr int32_t kF = FY == 0 ? FX : FY;
    const int32_t step = FY == 0 ? 1 : srcStride;
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; x += 8) {
        const __m128i s = InterpTaps8<kF>(src + y * srcStride + x, step);
        InterpStore8(dst + y * dstStride + x, _mm_srai_epi16(_mm_add_epi16(s, round), 6));
      }
    }
  } else {
    alignas(16) int16_t tmp[71 * 64];
    for (int32_t y = -3; y < height + 4; ++y) {
      for (int32_t x = 0; x < width; x += 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(tmp + (y + 3) * 64 + x),
                         InterpTaps8<FX>(src + y * srcStride + x, 1));
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; x += 8) {
        InterpStore8(dst + y * dstStride + x, InterpSecondPass8<FY>(tmp + (y + 3) * 64 + x));
      }
    }
  }
}

#else

template <int32_t FX, int32_t FY>
void LumaInterpPosSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t width, int32_t height) {
  LumaInterpPos<FX, FY>(src, srcStride, dst, dstStride, width, height);
}

#endif

#define QZE_LUMA_POS_SSE2(FX, FY)                                                                \
  template void LumaInterpPosSse2<FX, FY>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t, \
                                          int32_t);
QZE_LUMA_POS_SSE2(0, 0)
QZE_LUMA_POS_SSE2(0, 1)
QZE_LUMA_POS_SSE2(0, 2)
QZE_LUMA_POS_SSE2(0, 3)
QZE_LUMA_POS_SSE2(1, 0)
QZE_LUMA_POS_SSE2(1, 1)
QZE_LUMA_POS_SSE2(1, 2)
QZE_LUMA_POS_SSE2(1, 3)
QZE_LUMA_POS_SSE2(2, 0)
QZE_LUMA_POS_SSE2(2, 1)
QZE_LUMA_POS_SSE2(2, 2)
QZE_LUMA_POS_SSE2(2, 3)
QZE_LUMA_POS_SSE2(3, 0)
QZE_LUMA_POS_SSE2(3, 1)
QZE_LUMA_POS_SSE2(3, 2)
QZE_LUMA_POS_SSE2(3, 3)
#undef QZE_LUMA_POS_SSE2

}  // namespace qze

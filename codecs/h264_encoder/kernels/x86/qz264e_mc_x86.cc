// x86 interpolation kernels of the H.264 encoder: the half-sample planes of
// the motion search (horizontal, vertical and centre six-tap filters) and
// the chroma eighth-sample interpolation. Every sum of the plain kernels
// fits a 16-bit lane (six-tap sums lie in -2550..10710, chroma sums below
// 64 * 256), except the centre filter's second pass, which multiplies
// 16-bit first-pass sums in 32-bit lanes (pmaddwd) as the plain kernel
// does. Eight outputs at a time, the last group of a row overlapping the
// one before it; rows narrower than a group take the plain arithmetic, so
// no kernel reads or writes a byte the plain one does not.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "codecs/h264_encoder/kernels/qz264e_mc.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {

inline uint8_t ClipByte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline int32_t Taps(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5) {
  return s0 - 5 * s1 + 20 * s2 + 20 * s3 - 5 * s4 + s5;
}

inline int32_t TapsAt(const uint8_t* s, int32_t step) {
  return Taps(s[-2 * step], s[-step], s[0], s[step], s[2 * step], s[3 * step]);
}

inline __m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

// The six-tap sum of eight positions, samples `step` bytes apart.
inline __m128i Taps8(const uint8_t* s, int32_t step) {
  const __m128i a = _mm_add_epi16(Load8(s - 2 * step), Load8(s + 3 * step));
  const __m128i b = _mm_add_epi16(Load8(s - step), Load8(s + 2 * step));
  const __m128i c = _mm_add_epi16(Load8(s), Load8(s + step));
  // a - 5b + 20c = a + 5 * (4c - b)
  const __m128i m = _mm_sub_epi16(_mm_slli_epi16(c, 2), b);
  return _mm_add_epi16(a, _mm_add_epi16(m, _mm_slli_epi16(m, 2)));
}

inline void Store8Rounded5(uint8_t* dst, __m128i sum) {
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
}

inline void SixTapRows(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                       int32_t height, int32_t step) {
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    if (width < 8) {
      for (int32_t x = 0; x < width; ++x) dst[x] = ClipByte((TapsAt(src + x, step) + 16) >> 5);
      continue;
    }
    // The last group overlaps the one before it and rewrites the same bytes.
    for (int32_t x = 0;; x += 8) {
      if (x > width - 8) x = width - 8;
      Store8Rounded5(dst + x, Taps8(src + x, step));
      if (x == width - 8) break;
    }
  }
}

// Second pass of the centre filter: eight outputs from the 16-bit sums b[0..12].
inline void Centre8(uint8_t* dst, const int16_t* b) {
  const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 1));
  const __m128i b2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 2));
  const __m128i b3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 3));
  const __m128i b4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4));
  const __m128i b5 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 5));
  const __m128i w01 = _mm_set_epi16(-5, 1, -5, 1, -5, 1, -5, 1);
  const __m128i w23 = _mm_set1_epi16(20);
  const __m128i w45 = _mm_set_epi16(1, -5, 1, -5, 1, -5, 1, -5);
  const __m128i round = _mm_set1_epi32(512);
  __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b0, b1), w01),
                             _mm_madd_epi16(_mm_unpacklo_epi16(b2, b3), w23));
  lo = _mm_add_epi32(lo, _mm_madd_epi16(_mm_unpacklo_epi16(b4, b5), w45));
  __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b0, b1), w01),
                             _mm_madd_epi16(_mm_unpackhi_epi16(b2, b3), w23));
  hi = _mm_add_epi32(hi, _mm_madd_epi16(_mm_unpackhi_epi16(b4, b5), w45));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 10);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 10);
  const __m128i v = _mm_packs_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, v));
}

// Widths of the centre filter one row buffer holds; wider calls take the
// plain kernel.
constexpr int32_t kCentreMaxWidth = 64;

// Chroma: eight (or four) U and V outputs of one row from interleaved
// samples; s and t are the row and the row below at the output's position.
inline __m128i ChromaSum(__m128i s0, __m128i s1, __m128i t0, __m128i t1, __m128i a, __m128i b, __m128i c,
                         __m128i d) {
  __m128i v = _mm_add_epi16(_mm_mullo_epi16(s0, a), _mm_mullo_epi16(s1, b));
  v = _mm_add_epi16(v, _mm_add_epi16(_mm_mullo_epi16(t0, c), _mm_mullo_epi16(t1, d)));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(32)), 6);
}

}  // namespace

void McX86Sse2_Hv20(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                    int32_t height) {
  SixTapRows(src, src_stride, dst, dst_stride, width, height, 1);
}

void McX86Sse2_Hv02(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                    int32_t height) {
  SixTapRows(src, src_stride, dst, dst_stride, width, height, src_stride);
}

void McX86Sse2_Hv22(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride, int32_t width,
                    int32_t height) {
  if (width > kCentreMaxWidth) {
    McHorVer22_c(src, src_stride, dst, dst_stride, width, height);
    return;
  }
  alignas(16) int16_t v[kCentreMaxWidth + 5 + 8];
  const int32_t n = width + 5;  // vertical sums at x = -2 .. width + 2
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    // n >= 8 once width >= 3; the last group of each pass overlaps the one
    // before it and rewrites the same values.
    if (n < 8) {
      for (int32_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(TapsAt(src + i - 2, src_stride));
    } else {
      for (int32_t i = 0;; i += 8) {
        if (i > n - 8) i = n - 8;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), Taps8(src + i - 2, src_stride));
        if (i == n - 8) break;
      }
    }
    if (width < 8) {
      for (int32_t x = 0; x < width; ++x) {
        const int16_t* b = v + x;
        dst[x] = ClipByte((Taps(b[0], b[1], b[2], b[3], b[4], b[5]) + 512) >> 10);
      }
      continue;
    }
    for (int32_t x = 0;; x += 8) {
      if (x > width - 8) x = width - 8;
      Centre8(dst + x, v + x);
      if (x == width - 8) break;
    }
  }
}

void McX86Sse2_Chroma(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                      int32_t mvx, int32_t mvy, int32_t width, int32_t height) {
  src += (mvy >> 3) * src_stride + 2 * (mvx >> 3);
  const int32_t dx = mvx & 7;
  const int32_t dy = mvy & 7;
  const int32_t cA = (8 - dx) * (8 - dy);
  const int32_t cB = dx * (8 - dy);
  const int32_t cC = (8 - dx) * dy;
  const int32_t cD = dx * dy;
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(cA));
  const __m128i b = _mm_set1_epi16(static_cast<int16_t>(cB));
  const __m128i c = _mm_set1_epi16(static_cast<int16_t>(cC));
  const __m128i d = _mm_set1_epi16(static_cast<int16_t>(cD));
  const __m128i low = _mm_set1_epi32(0xFFFF);
  for (int32_t y = 0; y < height; ++y, src += src_stride, dstu += dst_stride, dstv += dst_stride) {
    const uint8_t* s = src;
    const uint8_t* t = src + src_stride;
    int32_t x = 0;
    for (; x + 4 <= width; x += 4) {
      // Four U/V pairs: 16-bit lanes U0 V0 U1 V1 ... U3 V3.
      const __m128i r = ChromaSum(Load8(s + 2 * x), Load8(s + 2 * x + 2), Load8(t + 2 * x), Load8(t + 2 * x + 2),
                                  a, b, c, d);
      const __m128i u = _mm_packs_epi32(_mm_and_si128(r, low), _mm_setzero_si128());
      const __m128i vv = _mm_packs_epi32(_mm_srli_epi32(r, 16), _mm_setzero_si128());
      const int32_t ub = _mm_cvtsi128_si32(_mm_packus_epi16(u, u));
      const int32_t vb = _mm_cvtsi128_si32(_mm_packus_epi16(vv, vv));
      __builtin_memcpy(dstu + x, &ub, 4);
      __builtin_memcpy(dstv + x, &vb, 4);
    }
    for (; x < width; ++x) {
      dstu[x] = static_cast<uint8_t>((cA * s[2 * x] + cB * s[2 * x + 2] + cC * t[2 * x] + cD * t[2 * x + 2] + 32) >> 6);
      dstv[x] = static_cast<uint8_t>(
          (cA * s[2 * x + 1] + cB * s[2 * x + 3] + cC * t[2 * x + 1] + cD * t[2 * x + 3] + 32) >> 6);
    }
  }
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

// x86 (SSE2) bi-prediction averages of the H.264 encoder, widths 16, 8 and
// 4. Weight 32 is the rounded mean, (a + b + 1) >> 1, which is pavgb. Other
// weights from 0 to 64 give a convex sum of at most 64 * 255 + 32 in 16-bit
// lanes that never leaves 0..255 after the shift, so no clip is needed;
// weights outside that range take the plain kernel, whose wrap-around
// results are its own.
#include <cstring>

#include "codecs/h264_encoder/kernels/qz264e_mc.h"
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {
// Named apart from the plain kernels' helpers, which may share a unity batch.
namespace avg_sse2 {

typedef void (*AvgFxn)(uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t);

template <int W>
inline __m128i LoadW(const uint8_t* p) {
  if (W == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (W == 8) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

template <int W>
inline void StoreW(uint8_t* p, __m128i v) {
  if (W == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  } else if (W == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  } else {
    const int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
  }
}

inline __m128i Weigh8(__m128i a, __m128i b, __m128i wa, __m128i wb, __m128i k32) {
  const __m128i s = _mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb));
  return _mm_srli_epi16(_mm_add_epi16(s, k32), 6);
}

template <int W, int H, AvgFxn Plain>
void WAvgSse2(uint8_t* dst, int32_t ds, const uint8_t* s1, int32_t ss1, const uint8_t* s2, int32_t ss2,
              int32_t weight) {
  if (weight == 32) {
    for (int32_t y = 0; y < H; ++y, dst += ds, s1 += ss1, s2 += ss2) {
      StoreW<W>(dst, _mm_avg_epu8(LoadW<W>(s1), LoadW<W>(s2)));
    }
    return;
  }
  if (weight < 0 || weight > 64) {
    Plain(dst, ds, s1, ss1, s2, ss2, weight);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(weight));
  const __m128i wb = _mm_set1_epi16(static_cast<int16_t>(64 - weight));
  const __m128i k32 = _mm_set1_epi16(32);
  for (int32_t y = 0; y < H; ++y, dst += ds, s1 += ss1, s2 += ss2) {
    const __m128i a = LoadW<W>(s1);
    const __m128i b = LoadW<W>(s2);
    const __m128i lo = Weigh8(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wa, wb, k32);
    __m128i hi = zero;
    if (W == 16) hi = Weigh8(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wa, wb, k32);
    StoreW<W>(dst, _mm_packus_epi16(lo, hi));
  }
}

}  // namespace avg_sse2
}  // namespace

void AvgFillX86Sse2(PixelMcFxn* m) {
  using avg_sse2::WAvgSse2;
  m->avg[PIXEL_16x16] = WAvgSse2<16, 16, PixelWAvg16x16>;
  m->avg[PIXEL_16x8] = WAvgSse2<16, 8, PixelWAvg16x8>;
  m->avg[PIXEL_8x16] = WAvgSse2<8, 16, PixelWAvg8x16>;
  m->avg[PIXEL_8x8] = WAvgSse2<8, 8, PixelWAvg8x8>;
  m->avg[PIXEL_8x4] = WAvgSse2<8, 4, PixelWAvg8x4>;
  m->avg[PIXEL_4x8] = WAvgSse2<4, 8, PixelWAvg4x8>;
  m->avg[PIXEL_4x4] = WAvgSse2<4, 4, PixelWAvg4x4>;
  m->avg[PIXEL_4x2] = WAvgSse2<4, 2, PixelWAvg4x2>;
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

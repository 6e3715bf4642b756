// x86 (SSE2) chroma interpolation of the decoder, widths 8 and 4: the same
// bilinear weights as the plain kernel, in 16-bit lanes (a weighted sum is
// at most 64 * 255 + 32). Like the plain kernel it reads the second row or
// column only when its weight is not zero, and writes only the W x h block.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264d {
namespace {
// Named apart from the plain kernel's helpers, which may share a unity batch.
namespace chroma_sse2 {

template <int W>
inline __m128i LoadRow(const uint8_t* p) {
  if (W == 8) return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

template <int W>
inline void StoreRow(uint8_t* p, __m128i v) {
  const __m128i b = _mm_packus_epi16(v, v);
  if (W == 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), b);
  } else {
    const int32_t x = _mm_cvtsi128_si32(b);
    std::memcpy(p, &x, 4);
  }
}

template <int W>
void ChromaMcSse2(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h, int32_t mx, int32_t my) {
  const __m128i k32 = _mm_set1_epi16(32);
  if (mx == 0 && my == 0) {
    for (int32_t y = 0; y < h; ++y) std::memcpy(dst + y * stride, src + y * stride, W);
    return;
  }
  if (mx * my == 0) {
    const int32_t m = mx + my;
    const int32_t step = mx != 0 ? 1 : stride;
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(64 - 8 * m));
    const __m128i b = _mm_set1_epi16(static_cast<int16_t>(8 * m));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src + y * stride;
      const __m128i v = _mm_add_epi16(_mm_mullo_epi16(a, LoadRow<W>(s)), _mm_mullo_epi16(b, LoadRow<W>(s + step)));
      StoreRow<W>(dst + y * stride, _mm_srli_epi16(_mm_add_epi16(v, k32), 6));
    }
    return;
  }
  const __m128i w00 = _mm_set1_epi16(static_cast<int16_t>((8 - mx) * (8 - my)));
  const __m128i w10 = _mm_set1_epi16(static_cast<int16_t>(mx * (8 - my)));
  const __m128i w01 = _mm_set1_epi16(static_cast<int16_t>((8 - mx) * my));
  const __m128i w11 = _mm_set1_epi16(static_cast<int16_t>(mx * my));
  // Each source row serves as the lower row of one output row and the upper
  // row of the next: weight it once per role.
  __m128i top = _mm_add_epi16(_mm_mullo_epi16(w00, LoadRow<W>(src)), _mm_mullo_epi16(w10, LoadRow<W>(src + 1)));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + (y + 1) * stride;
    const __m128i l0 = LoadRow<W>(s);
    const __m128i l1 = LoadRow<W>(s + 1);
    const __m128i v = _mm_add_epi16(top, _mm_add_epi16(_mm_mullo_epi16(w01, l0), _mm_mullo_epi16(w11, l1)));
    StoreRow<W>(dst + y * stride, _mm_srli_epi16(_mm_add_epi16(v, k32), 6));
    top = _mm_add_epi16(_mm_mullo_epi16(w00, l0), _mm_mullo_epi16(w10, l1));
  }
}

}  // namespace chroma_sse2

void qzdec_put_h264_chroma_mc8_sse2(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h, int32_t mx,
                                    int32_t my) {
  chroma_sse2::ChromaMcSse2<8>(dst, src, stride, h, mx, my);
}

void qzdec_put_h264_chroma_mc4_sse2(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h, int32_t mx,
                                    int32_t my) {
  chroma_sse2::ChromaMcSse2<4>(dst, src, stride, h, mx, my);
}

}  // namespace

int32_t init_chroma_mc_sse2(QZ264D_KernelTable* kt) {
  kt->chroma_mc[0] = qzdec_put_h264_chroma_mc8_sse2;
  kt->chroma_mc[1] = qzdec_put_h264_chroma_mc4_sse2;
  return 2;
}

}  // namespace qz264d

#else

namespace qz264d {
int32_t init_chroma_mc_sse2(QZ264D_KernelTable* /*kt*/) { return 0; }
}  // namespace qz264d

#endif  // RTC_SIMD_X86

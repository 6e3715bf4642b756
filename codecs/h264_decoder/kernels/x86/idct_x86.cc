// x86 (SSE2) inverse 4x4 and 8x8 transforms that add the residual to the
// prediction. They keep the plain kernels' 32-bit arithmetic (four lanes of
// 32 bits), so every coefficient block, a corrupt stream's included, gives
// the same samples: the final sums stay far inside 16 bits, so packing with
// signed then unsigned saturation is exactly the plain clip to 0..255.
#include <cstdint>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264d {
namespace {
// Named apart from the plain transforms' helpers, which may share a unity batch.
namespace idct_sse2 {

inline __m128i Load4x16(const int16_t* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
}

inline void Transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a, b);
  const __m128i t1 = _mm_unpacklo_epi32(c, d);
  const __m128i t2 = _mm_unpackhi_epi32(a, b);
  const __m128i t3 = _mm_unpackhi_epi32(c, d);
  a = _mm_unpacklo_epi64(t0, t1);
  b = _mm_unpackhi_epi64(t0, t1);
  c = _mm_unpacklo_epi64(t2, t3);
  d = _mm_unpackhi_epi64(t2, t3);
}

// The 4-point inverse transform over four vectors (frequency k in d_k).
inline void Idct4(__m128i& d0, __m128i& d1, __m128i& d2, __m128i& d3) {
  const __m128i e0 = _mm_add_epi32(d0, d2);
  const __m128i e1 = _mm_sub_epi32(d0, d2);
  const __m128i e2 = _mm_sub_epi32(_mm_srai_epi32(d1, 1), d3);
  const __m128i e3 = _mm_add_epi32(d1, _mm_srai_epi32(d3, 1));
  d0 = _mm_add_epi32(e0, e3);
  d1 = _mm_add_epi32(e1, e2);
  d2 = _mm_sub_epi32(e1, e2);
  d3 = _mm_sub_epi32(e0, e3);
}

// Adds (r + 32) >> 6 to four samples and clips.
inline void AddRow4(uint8_t* dst, __m128i r) {
  const __m128i zero = _mm_setzero_si128();
  int32_t px;
  __builtin_memcpy(&px, dst, 4);
  const __m128i s = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(px), zero), zero);
  const __m128i v = _mm_add_epi32(s, _mm_srai_epi32(_mm_add_epi32(r, _mm_set1_epi32(32)), 6));
  const __m128i w = _mm_packus_epi16(_mm_packs_epi32(v, v), zero);
  px = _mm_cvtsi128_si32(w);
  __builtin_memcpy(dst, &px, 4);
}

inline void Idct8(__m128i* d) {
  const __m128i e0 = _mm_add_epi32(d[0], d[4]);
  const __m128i e1 = _mm_sub_epi32(_mm_sub_epi32(_mm_sub_epi32(d[5], d[3]), d[7]), _mm_srai_epi32(d[7], 1));
  const __m128i e2 = _mm_sub_epi32(d[0], d[4]);
  const __m128i e3 = _mm_sub_epi32(_mm_sub_epi32(_mm_add_epi32(d[1], d[7]), d[3]), _mm_srai_epi32(d[3], 1));
  const __m128i e4 = _mm_sub_epi32(_mm_srai_epi32(d[2], 1), d[6]);
  const __m128i e5 = _mm_add_epi32(_mm_add_epi32(_mm_sub_epi32(d[7], d[1]), d[5]), _mm_srai_epi32(d[5], 1));
  const __m128i e6 = _mm_add_epi32(d[2], _mm_srai_epi32(d[6], 1));
  const __m128i e7 = _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(d[3], d[5]), d[1]), _mm_srai_epi32(d[1], 1));
  const __m128i f0 = _mm_add_epi32(e0, e6);
  const __m128i f1 = _mm_add_epi32(e1, _mm_srai_epi32(e7, 2));
  const __m128i f2 = _mm_add_epi32(e2, e4);
  const __m128i f3 = _mm_add_epi32(e3, _mm_srai_epi32(e5, 2));
  const __m128i f4 = _mm_sub_epi32(e2, e4);
  const __m128i f5 = _mm_sub_epi32(_mm_srai_epi32(e3, 2), e5);
  const __m128i f6 = _mm_sub_epi32(e0, e6);
  const __m128i f7 = _mm_sub_epi32(e7, _mm_srai_epi32(e1, 2));
  d[0] = _mm_add_epi32(f0, f7);
  d[1] = _mm_add_epi32(f2, f5);
  d[2] = _mm_add_epi32(f4, f3);
  d[3] = _mm_add_epi32(f6, f1);
  d[4] = _mm_sub_epi32(f6, f1);
  d[5] = _mm_sub_epi32(f4, f3);
  d[6] = _mm_sub_epi32(f2, f5);
  d[7] = _mm_sub_epi32(f0, f7);
}

// Adds (r + 32) >> 6 to eight samples (r in two vectors) and clips.
inline void AddRow8(uint8_t* dst, __m128i lo, __m128i hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i k32 = _mm_set1_epi32(32);
  lo = _mm_srai_epi32(_mm_add_epi32(lo, k32), 6);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, k32), 6);
  // An 8x8 residual can leave 16 bits on a corrupt stream: add in 32 bits,
  // then saturate (which keeps the side of the 0..255 clip).
  const __m128i s = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dst)), zero);
  lo = _mm_add_epi32(lo, _mm_unpacklo_epi16(s, zero));
  hi = _mm_add_epi32(hi, _mm_unpackhi_epi16(s, zero));
  const __m128i v = _mm_packs_epi32(lo, hi);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(v, zero));
}

}  // namespace idct_sse2
}  // namespace

namespace {
void qzdec_idct_4x4_add_sse2(uint8_t* dst, int16_t* coef, int32_t stride) {
  using namespace idct_sse2;
  // coef[4u + v]: vector u holds horizontal frequency u of rows v = 0..3.
  __m128i c0 = Load4x16(coef), c1 = Load4x16(coef + 4), c2 = Load4x16(coef + 8), c3 = Load4x16(coef + 12);
  Idct4(c0, c1, c2, c3);  // horizontal: c_j holds column j of every row
  Transpose4(c0, c1, c2, c3);  // c_v: vertical frequency v of columns 0..3
  Idct4(c0, c1, c2, c3);  // vertical: c_i holds row i
  AddRow4(dst, c0);
  AddRow4(dst + stride, c1);
  AddRow4(dst + 2 * stride, c2);
  AddRow4(dst + 3 * stride, c3);
}

void qzdec_idct_8x8_add_sse2(uint8_t* dst, int16_t* coef, int32_t stride) {
  using namespace idct_sse2;
  // coef[8u + v]; lo covers rows v = 0..3, hi rows 4..7.
  __m128i lo[8], hi[8];
  for (int32_t u = 0; u < 8; ++u) {
    lo[u] = Load4x16(coef + 8 * u);
    hi[u] = Load4x16(coef + 8 * u + 4);
  }
  Idct8(lo);  // horizontal: lo[j] holds column j of rows 0..3
  Idct8(hi);
  // Transpose into vertical-frequency vectors over columns 0..3 (r) and 4..7 (s).
  __m128i r[8];
  r[0] = lo[0], r[1] = lo[1], r[2] = lo[2], r[3] = lo[3];
  Transpose4(r[0], r[1], r[2], r[3]);  // r[i]: row i, columns 0..3
  r[4] = hi[0], r[5] = hi[1], r[6] = hi[2], r[7] = hi[3];
  Transpose4(r[4], r[5], r[6], r[7]);  // row 4 + i, columns 0..3
  __m128i s[8];
  s[0] = lo[4], s[1] = lo[5], s[2] = lo[6], s[3] = lo[7];
  Transpose4(s[0], s[1], s[2], s[3]);  // row i, columns 4..7
  s[4] = hi[4], s[5] = hi[5], s[6] = hi[6], s[7] = hi[7];
  Transpose4(s[4], s[5], s[6], s[7]);  // row 4 + i, columns 4..7
  Idct8(r);  // vertical over columns 0..3: r[i] holds output row i
  Idct8(s);
  for (int32_t i = 0; i < 8; ++i) AddRow8(dst + i * stride, r[i], s[i]);
}
}  // namespace

int32_t init_idct_sse2(QZ264D_KernelTable* kt) {
  kt->idct4x4_add = qzdec_idct_4x4_add_sse2;
  kt->idct8x8_add = qzdec_idct_8x8_add_sse2;
  return 2;
}

}  // namespace qz264d

#else

namespace qz264d {
int32_t init_idct_sse2(QZ264D_KernelTable* /*kt*/) { return 0; }
}  // namespace qz264d

#endif  // RTC_SIMD_X86

// x86 (SSE2) normal loop filters of the H.264 encoder across horizontal
// edges: the sixteen bytes of a row (sixteen luma lines, or eight Cb/Cr
// pairs) filtered at once in 16-bit lanes with the plain kernels'
// arithmetic. Lines the plain kernel leaves (segment off, edge test
// failed, p1/q1 condition false) keep their bytes: the vector computes
// every line and keeps the old byte where the plain kernel would not write.
// Every new value lies between old sample values, so packing back to bytes
// needs no clip beyond the plain one.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {
// Named apart from the plain filters' helpers, which may share a unity batch.
namespace deblock_sse2 {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i AbsDiff(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi16(a, b);
  return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
}

inline __m128i Clip(__m128i v, __m128i lo, __m128i hi) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The edge test of eight lines, with `on` (lines whose segment filters).
inline __m128i EdgeMask(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i alpha, __m128i beta, __m128i on) {
  __m128i m = _mm_and_si128(_mm_cmplt_epi16(AbsDiff(p0, q0), alpha), _mm_cmplt_epi16(AbsDiff(p1, p0), beta));
  m = _mm_and_si128(m, _mm_cmplt_epi16(AbsDiff(q1, q0), beta));
  return _mm_and_si128(m, on);
}

inline __m128i Delta(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc) {
  const __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(d, _mm_set1_epi16(4)), 3);
  return Clip(v, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

struct Rows {
  __m128i p2, p1, p0, q0, q1, q2;
};

// Eight luma lines (one half of the row); tc0 per lane, `on` where tc0 >= 0.
inline void LumaHalf(Rows& r, __m128i alpha, __m128i beta, __m128i tc0, __m128i on) {
  const __m128i m = EdgeMask(r.p1, r.p0, r.q0, r.q1, alpha, beta, on);
  const __m128i ap = _mm_and_si128(m, _mm_cmplt_epi16(AbsDiff(r.p2, r.p0), beta));
  const __m128i aq = _mm_and_si128(m, _mm_cmplt_epi16(AbsDiff(r.q2, r.q0), beta));
  const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(r.p0, r.q0), _mm_set1_epi16(1)), 1);
  const __m128i ntc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
  const __m128i p1n = _mm_add_epi16(
      r.p1, Clip(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(r.p2, avg), 1), r.p1), ntc0, tc0));
  const __m128i q1n = _mm_add_epi16(
      r.q1, Clip(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(r.q2, avg), 1), r.q1), ntc0, tc0));
  const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);  // masks are -1
  const __m128i delta = Delta(r.p1, r.p0, r.q0, r.q1, tc);
  const __m128i p0n = _mm_add_epi16(r.p0, delta);
  const __m128i q0n = _mm_sub_epi16(r.q0, delta);
  r.p1 = Select(ap, p1n, r.p1);
  r.q1 = Select(aq, q1n, r.q1);
  r.p0 = Select(m, p0n, r.p0);  // the byte pack clips to 0..255
  r.q0 = Select(m, q0n, r.q0);
}

inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }

// Per-lane tc of one half (lanes 0-7) from segment `first` on: `lanes_per_seg` lanes share a segment.
inline __m128i SegmentTc(const int8_t tc[4], int32_t first, int32_t lanes_per_seg) {
  int16_t v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = tc[first + i / lanes_per_seg];
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
}

}  // namespace deblock_sse2
}  // namespace

void DeblockX86Sse2_VLuma(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t tc0[4]) {
  using namespace deblock_sse2;
  if ((tc0[0] & tc0[1] & tc0[2] & tc0[3]) < 0) return;  // every segment off
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
  const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
  const __m128i r2 = Load(pix - 3 * stride), r1 = Load(pix - 2 * stride), r0 = Load(pix - stride);
  const __m128i s0 = Load(pix), s1 = Load(pix + stride), s2 = Load(pix + 2 * stride);
  Rows lo{Lo(r2), Lo(r1), Lo(r0), Lo(s0), Lo(s1), Lo(s2)};
  Rows hi{Hi(r2), Hi(r1), Hi(r0), Hi(s0), Hi(s1), Hi(s2)};
  const __m128i tlo = SegmentTc(tc0, 0, 4), thi = SegmentTc(tc0, 2, 4);
  LumaHalf(lo, a, b, tlo, _mm_cmpgt_epi16(tlo, _mm_set1_epi16(-1)));
  LumaHalf(hi, a, b, thi, _mm_cmpgt_epi16(thi, _mm_set1_epi16(-1)));
  Store(pix - 2 * stride, _mm_packus_epi16(lo.p1, hi.p1));
  Store(pix - stride, _mm_packus_epi16(lo.p0, hi.p0));
  Store(pix, _mm_packus_epi16(lo.q0, hi.q0));
  Store(pix + stride, _mm_packus_epi16(lo.q1, hi.q1));
}

void DeblockX86Sse2_VChroma(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t tc[4]) {
  using namespace deblock_sse2;
  if (tc[0] <= 0 && tc[1] <= 0 && tc[2] <= 0 && tc[3] <= 0) return;
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
  const __m128i b = _mm_set1_epi16(static_cast<int16_t>(beta));
  const __m128i r1 = Load(pix - 2 * stride), r0 = Load(pix - stride);
  const __m128i s0 = Load(pix), s1 = Load(pix + stride);
  // Bytes are Cb/Cr pairs of eight positions: four bytes per segment.
  __m128i out0[2], out1[2];
  for (int32_t h = 0; h < 2; ++h) {
    const __m128i p1 = h ? Hi(r1) : Lo(r1), p0 = h ? Hi(r0) : Lo(r0);
    const __m128i q0 = h ? Hi(s0) : Lo(s0), q1 = h ? Hi(s1) : Lo(s1);
    const __m128i t = SegmentTc(tc, 2 * h, 4);
    const __m128i m = EdgeMask(p1, p0, q0, q1, a, b, _mm_cmpgt_epi16(t, _mm_setzero_si128()));
    const __m128i delta = Delta(p1, p0, q0, q1, t);
    out0[h] = Select(m, _mm_add_epi16(p0, delta), p0);
    out1[h] = Select(m, _mm_sub_epi16(q0, delta), q0);
  }
  Store(pix - stride, _mm_packus_epi16(out0[0], out0[1]));
  Store(pix, _mm_packus_epi16(out1[0], out1[1]));
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

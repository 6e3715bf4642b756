// x86 (SSE2) loop filters of the decoder: the normal filters (bS 1 to 3)
// and the strong ones (bS 4), a whole luma edge of 16 lines or chroma edge
// of 8 lines per call, with the plain kernels' arithmetic in 16-bit lanes
// (every sum stays below 8 * 255). A line the plain kernel leaves (segment
// off, edge test failed, a side's condition false) keeps its old value in
// its lane. Vertical edges are transposed into the lane layout of
// horizontal ones and back; only the rows or columns a filter can change
// are stored (p1..q1 for the normal luma filter, p0 and q0 for chroma,
// p2..q2 for the strong luma filter), never the samples it only reads.
// Every new value lies between old sample values, so packing back to bytes
// needs no clip beyond the plain one.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264d {
namespace {
// Named apart from the plain filters' helpers, which may share a unity batch.
namespace lf_sse2 {

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Lo(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
inline __m128i Hi(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
inline __m128i Splat(int32_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }

inline __m128i AbsDiff(__m128i a, __m128i b) {
  const __m128i d = _mm_sub_epi16(a, b);
  return _mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d));
}
inline __m128i Clip(__m128i v, __m128i lo, __m128i hi) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }
inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
inline __m128i Less(__m128i a, __m128i b) { return _mm_cmplt_epi16(a, b); }

// The edge test of eight lines: |p0 - q0| < alpha, |p1 - p0| < beta, |q1 - q0| < beta.
inline __m128i EdgeMask(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i alpha, __m128i beta) {
  const __m128i m = _mm_and_si128(Less(AbsDiff(p0, q0), alpha), Less(AbsDiff(p1, p0), beta));
  return _mm_and_si128(m, Less(AbsDiff(q1, q0), beta));
}

inline __m128i Delta(__m128i p1, __m128i p0, __m128i q0, __m128i q1, __m128i tc) {
  const __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(d, Splat(4)), 3);
  return Clip(v, _mm_sub_epi16(_mm_setzero_si128(), tc), tc);
}

// Per-lane value of one half (8 lanes) from segment `first` on, `per_seg` lanes a segment.
inline __m128i SegmentTc(const int8_t tc[4], int32_t first, int32_t per_seg) {
  alignas(16) int16_t v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = tc[first + i / per_seg];
  return _mm_load_si128(reinterpret_cast<const __m128i*>(v));
}

// Eight lines p3..q3 across an edge, one line per 16-bit lane.
struct Lines {
  __m128i p3, p2, p1, p0, q0, q1, q2, q3;
};

inline Lines Half(const __m128i v[8], bool high) {
  if (high) return Lines{Hi(v[0]), Hi(v[1]), Hi(v[2]), Hi(v[3]), Hi(v[4]), Hi(v[5]), Hi(v[6]), Hi(v[7])};
  return Lines{Lo(v[0]), Lo(v[1]), Lo(v[2]), Lo(v[3]), Lo(v[4]), Lo(v[5]), Lo(v[6]), Lo(v[7])};
}

inline void Pack(const Lines& lo, const Lines& hi, __m128i v[8]) {
  v[1] = _mm_packus_epi16(lo.p2, hi.p2);
  v[2] = _mm_packus_epi16(lo.p1, hi.p1);
  v[3] = _mm_packus_epi16(lo.p0, hi.p0);
  v[4] = _mm_packus_epi16(lo.q0, hi.q0);
  v[5] = _mm_packus_epi16(lo.q1, hi.q1);
  v[6] = _mm_packus_epi16(lo.q2, hi.q2);
}

// Normal luma filter of eight lines; tc0 per lane, lanes with tc0 < 0 off.
inline void NormalLuma(Lines& r, __m128i alpha, __m128i beta, __m128i tc0) {
  const __m128i on = _mm_cmpgt_epi16(tc0, Splat(-1));
  const __m128i m = _mm_and_si128(EdgeMask(r.p1, r.p0, r.q0, r.q1, alpha, beta), on);
  const __m128i ap = _mm_and_si128(m, Less(AbsDiff(r.p2, r.p0), beta));
  const __m128i aq = _mm_and_si128(m, Less(AbsDiff(r.q2, r.q0), beta));
  const __m128i avg = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(r.p0, r.q0), Splat(1)), 1);
  const __m128i ntc0 = _mm_sub_epi16(_mm_setzero_si128(), tc0);
  const __m128i p1n =
      _mm_add_epi16(r.p1, Clip(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(r.p2, avg), 1), r.p1), ntc0, tc0));
  const __m128i q1n =
      _mm_add_epi16(r.q1, Clip(_mm_sub_epi16(_mm_srai_epi16(_mm_add_epi16(r.q2, avg), 1), r.q1), ntc0, tc0));
  const __m128i tc = _mm_sub_epi16(_mm_sub_epi16(tc0, ap), aq);  // the masks are -1
  const __m128i delta = Delta(r.p1, r.p0, r.q0, r.q1, tc);
  const __m128i p0n = _mm_add_epi16(r.p0, delta);
  const __m128i q0n = _mm_sub_epi16(r.q0, delta);
  r.p1 = Select(ap, p1n, r.p1);
  r.q1 = Select(aq, q1n, r.q1);
  r.p0 = Select(m, p0n, r.p0);  // the byte pack clips to 0..255
  r.q0 = Select(m, q0n, r.q0);
}

// Strong luma filter of eight lines.
inline void StrongLuma(Lines& r, __m128i alpha, __m128i beta) {
  const __m128i m = EdgeMask(r.p1, r.p0, r.q0, r.q1, alpha, beta);
  const __m128i small_gap =
      _mm_and_si128(m, Less(AbsDiff(r.p0, r.q0), _mm_add_epi16(_mm_srai_epi16(alpha, 2), Splat(2))));
  const __m128i sp = _mm_and_si128(small_gap, Less(AbsDiff(r.p2, r.p0), beta));
  const __m128i sq = _mm_and_si128(small_gap, Less(AbsDiff(r.q2, r.q0), beta));
  const __m128i two = Splat(2), four = Splat(4);
  const __m128i pq = _mm_add_epi16(r.p0, r.q0);
  // p side, strong: (p2 + 2p1 + 2p0 + 2q0 + q1 + 4) >> 3, (p2 + p1 + p0 + q0 + 2) >> 2,
  // (2p3 + 3p2 + p1 + p0 + q0 + 4) >> 3; weak: (2p1 + p0 + q1 + 2) >> 2.
  const __m128i sum_p = _mm_add_epi16(_mm_add_epi16(r.p2, r.p1), pq);  // p2 + p1 + p0 + q0
  const __m128i p0s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(sum_p, _mm_add_epi16(r.p1, pq)), _mm_add_epi16(r.q1, four)),
      3);
  const __m128i p1s = _mm_srai_epi16(_mm_add_epi16(sum_p, two), 2);
  const __m128i p2s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(r.p3, r.p2), 1), sum_p), four), 3);
  const __m128i p0w = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(r.p1, 1), r.p0), _mm_add_epi16(r.q1, two)), 2);
  const __m128i sum_q = _mm_add_epi16(_mm_add_epi16(r.q2, r.q1), pq);  // q2 + q1 + q0 + p0
  const __m128i q0s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(sum_q, _mm_add_epi16(r.q1, pq)), _mm_add_epi16(r.p1, four)),
      3);
  const __m128i q1s = _mm_srai_epi16(_mm_add_epi16(sum_q, two), 2);
  const __m128i q2s = _mm_srai_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(_mm_add_epi16(r.q3, r.q2), 1), sum_q), four), 3);
  const __m128i q0w = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(r.q1, 1), r.q0), _mm_add_epi16(r.p1, two)), 2);
  r.p2 = Select(sp, p2s, r.p2);
  r.p1 = Select(sp, p1s, r.p1);
  r.p0 = Select(m, Select(sp, p0s, p0w), r.p0);
  r.q2 = Select(sq, q2s, r.q2);
  r.q1 = Select(sq, q1s, r.q1);
  r.q0 = Select(m, Select(sq, q0s, q0w), r.q0);
}

// Normal chroma filter of eight lines; tc (tc0 + 1) per lane, lanes with tc <= 0 off.
inline void NormalChroma(__m128i p1, __m128i& p0, __m128i& q0, __m128i q1, __m128i alpha, __m128i beta,
                         __m128i tc) {
  const __m128i m = _mm_and_si128(EdgeMask(p1, p0, q0, q1, alpha, beta), _mm_cmpgt_epi16(tc, _mm_setzero_si128()));
  const __m128i delta = Delta(p1, p0, q0, q1, tc);
  p0 = Select(m, _mm_add_epi16(p0, delta), p0);
  q0 = Select(m, _mm_sub_epi16(q0, delta), q0);
}

inline void StrongChroma(__m128i p1, __m128i& p0, __m128i& q0, __m128i q1, __m128i alpha, __m128i beta) {
  const __m128i m = EdgeMask(p1, p0, q0, q1, alpha, beta);
  const __m128i two = Splat(2);
  const __m128i p0n = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
  const __m128i q0n = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0), _mm_add_epi16(p1, two)), 2);
  p0 = Select(m, p0n, p0);
  q0 = Select(m, q0n, q0);
}

// 16 rows of the 8 samples pix - 4 .. pix + 3 into v[column], a row per byte lane.
inline void LoadColumns(const uint8_t* pix, int32_t stride, __m128i v[8]) {
  __m128i t[8];
  for (int32_t i = 0; i < 8; ++i) {
    t[i] = _mm_unpacklo_epi8(Load8(pix - 4 + 2 * i * stride), Load8(pix - 4 + (2 * i + 1) * stride));
  }
  __m128i u[8];  // u[k]: rows 4k..4k+3 of columns 0-3; u[4 + k]: of columns 4-7
  for (int32_t k = 0; k < 4; ++k) {
    u[k] = _mm_unpacklo_epi16(t[2 * k], t[2 * k + 1]);
    u[4 + k] = _mm_unpackhi_epi16(t[2 * k], t[2 * k + 1]);
  }
  for (int32_t g = 0; g < 2; ++g) {  // columns 4g .. 4g + 3
    const __m128i a = _mm_unpacklo_epi32(u[4 * g], u[4 * g + 1]);      // c0, c1 of rows 0-7
    const __m128i b = _mm_unpackhi_epi32(u[4 * g], u[4 * g + 1]);      // c2, c3 of rows 0-7
    const __m128i c = _mm_unpacklo_epi32(u[4 * g + 2], u[4 * g + 3]);  // c0, c1 of rows 8-15
    const __m128i d = _mm_unpackhi_epi32(u[4 * g + 2], u[4 * g + 3]);  // c2, c3 of rows 8-15
    v[4 * g] = _mm_unpacklo_epi64(a, c);
    v[4 * g + 1] = _mm_unpackhi_epi64(a, c);
    v[4 * g + 2] = _mm_unpacklo_epi64(b, d);
    v[4 * g + 3] = _mm_unpackhi_epi64(b, d);
  }
}

// The inverse of LoadColumns, storing only columns first .. first + count - 1
// (of pix - 4 .. pix + 3) of each row.
inline void StoreColumns(uint8_t* pix, int32_t stride, const __m128i v[8], int32_t first, int32_t count) {
  for (int32_t half = 0; half < 2; ++half) {
    __m128i a[4];
    for (int32_t k = 0; k < 4; ++k) {
      a[k] = half ? _mm_unpackhi_epi8(v[2 * k], v[2 * k + 1]) : _mm_unpacklo_epi8(v[2 * k], v[2 * k + 1]);
    }
    const __m128i b0 = _mm_unpacklo_epi16(a[0], a[1]);  // rows 0-3, columns 0-3
    const __m128i b1 = _mm_unpackhi_epi16(a[0], a[1]);  // rows 4-7, columns 0-3
    const __m128i b2 = _mm_unpacklo_epi16(a[2], a[3]);  // rows 0-3, columns 4-7
    const __m128i b3 = _mm_unpackhi_epi16(a[2], a[3]);
    const __m128i rows[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                             _mm_unpackhi_epi32(b1, b3)};
    for (int32_t k = 0; k < 4; ++k) {
      alignas(16) uint8_t bytes[16];
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes), rows[k]);
      uint8_t* row = pix - 4 + (8 * half + 2 * k) * stride;
      std::memcpy(row + first, bytes + first, static_cast<size_t>(count));
      std::memcpy(row + stride + first, bytes + 8 + first, static_cast<size_t>(count));
    }
  }
}

inline bool AllOff(const int8_t tc[4], int32_t off_at_or_below) {
  return tc[0] <= off_at_or_below && tc[1] <= off_at_or_below && tc[2] <= off_at_or_below &&
         tc[3] <= off_at_or_below;
}

// Eight rows of pix - 2 .. pix + 1 (one chroma plane) into p1, p0, q0, q1, a row per 16-bit lane.
inline void LoadChromaColumns(const uint8_t* pix, int32_t stride, __m128i& p1, __m128i& p0, __m128i& q0,
                              __m128i& q1) {
  __m128i t[4];
  for (int32_t i = 0; i < 4; ++i) {
    int32_t a, b;
    std::memcpy(&a, pix - 2 + 2 * i * stride, 4);
    std::memcpy(&b, pix - 2 + (2 * i + 1) * stride, 4);
    t[i] = _mm_unpacklo_epi8(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
  }
  const __m128i u0 = _mm_unpacklo_epi16(t[0], t[1]);  // columns 0-3 of rows 0-3
  const __m128i u1 = _mm_unpacklo_epi16(t[2], t[3]);  // of rows 4-7
  const __m128i v0 = _mm_unpacklo_epi32(u0, u1);      // p1, p0 of rows 0-7
  const __m128i v1 = _mm_unpackhi_epi32(u0, u1);      // q0, q1
  p1 = Lo(v0);
  p0 = Hi(v0);
  q0 = Lo(v1);
  q1 = Hi(v1);
}

// Stores p0 and q0 of eight rows (pix - 1 and pix).
inline void StoreChromaColumns(uint8_t* pix, int32_t stride, __m128i p0, __m128i q0) {
  const __m128i packed = _mm_packus_epi16(p0, q0);
  const __m128i pairs = _mm_unpacklo_epi8(packed, _mm_srli_si128(packed, 8));
  alignas(16) uint8_t bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), pairs);
  for (int32_t r = 0; r < 8; ++r) std::memcpy(pix - 1 + r * stride, bytes + 2 * r, 2);
}

}  // namespace lf_sse2

using namespace lf_sse2;

// Across a horizontal edge: lanes are the 16 columns.
void qzdec_lf_luma_hedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t* tc0) {
  if (AllOff(tc0, -1)) return;
  __m128i v[8];
  for (int32_t i = 1; i < 7; ++i) v[i] = Load16(pix + (i - 4) * stride);
  v[0] = v[7] = _mm_setzero_si128();
  Lines lo = Half(v, false), hi = Half(v, true);
  NormalLuma(lo, Splat(alpha), Splat(beta), SegmentTc(tc0, 0, 4));
  NormalLuma(hi, Splat(alpha), Splat(beta), SegmentTc(tc0, 2, 4));
  Pack(lo, hi, v);
  for (int32_t i = 2; i < 6; ++i) Store16(pix + (i - 4) * stride, v[i]);
}

// Across a vertical edge: lanes are the 16 rows.
void qzdec_lf_luma_vedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t* tc0) {
  if (AllOff(tc0, -1)) return;
  __m128i v[8];
  LoadColumns(pix, stride, v);
  Lines lo = Half(v, false), hi = Half(v, true);
  NormalLuma(lo, Splat(alpha), Splat(beta), SegmentTc(tc0, 0, 4));
  NormalLuma(hi, Splat(alpha), Splat(beta), SegmentTc(tc0, 2, 4));
  Pack(lo, hi, v);
  StoreColumns(pix, stride, v, 2, 4);
}

void qzdec_lf_luma_strong_hedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  __m128i v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = Load16(pix + (i - 4) * stride);
  Lines lo = Half(v, false), hi = Half(v, true);
  StrongLuma(lo, Splat(alpha), Splat(beta));
  StrongLuma(hi, Splat(alpha), Splat(beta));
  Pack(lo, hi, v);
  for (int32_t i = 1; i < 7; ++i) Store16(pix + (i - 4) * stride, v[i]);
}

void qzdec_lf_luma_strong_vedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  __m128i v[8];
  LoadColumns(pix, stride, v);
  Lines lo = Half(v, false), hi = Half(v, true);
  StrongLuma(lo, Splat(alpha), Splat(beta));
  StrongLuma(hi, Splat(alpha), Splat(beta));
  Pack(lo, hi, v);
  StoreColumns(pix, stride, v, 1, 6);
}

// Chroma across a horizontal edge: lanes are the 8 columns, two a segment.
void qzdec_lf_chroma_hedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t* tc) {
  if (AllOff(tc, 0)) return;
  const __m128i p1 = Lo(Load8(pix - 2 * stride));
  __m128i p0 = Lo(Load8(pix - stride));
  __m128i q0 = Lo(Load8(pix));
  const __m128i q1 = Lo(Load8(pix + stride));
  NormalChroma(p1, p0, q0, q1, Splat(alpha), Splat(beta), SegmentTc(tc, 0, 2));
  Store8(pix - stride, _mm_packus_epi16(p0, p0));
  Store8(pix, _mm_packus_epi16(q0, q0));
}

void qzdec_lf_chroma_vedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t* tc) {
  if (AllOff(tc, 0)) return;
  __m128i p1, p0, q0, q1;
  LoadChromaColumns(pix, stride, p1, p0, q0, q1);
  NormalChroma(p1, p0, q0, q1, Splat(alpha), Splat(beta), SegmentTc(tc, 0, 2));
  StoreChromaColumns(pix, stride, p0, q0);
}

void qzdec_lf_chroma_strong_hedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  const __m128i p1 = Lo(Load8(pix - 2 * stride));
  __m128i p0 = Lo(Load8(pix - stride));
  __m128i q0 = Lo(Load8(pix));
  const __m128i q1 = Lo(Load8(pix + stride));
  StrongChroma(p1, p0, q0, q1, Splat(alpha), Splat(beta));
  Store8(pix - stride, _mm_packus_epi16(p0, p0));
  Store8(pix, _mm_packus_epi16(q0, q0));
}

void qzdec_lf_chroma_strong_vedge_sse2(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  __m128i p1, p0, q0, q1;
  LoadChromaColumns(pix, stride, p1, p0, q0, q1);
  StrongChroma(p1, p0, q0, q1, Splat(alpha), Splat(beta));
  StoreChromaColumns(pix, stride, p0, q0);
}

}  // namespace

int32_t init_loop_filter_sse2(QZ264D_KernelTable* kt) {
  kt->lf_luma_vedge = qzdec_lf_luma_vedge_sse2;
  kt->lf_luma_hedge = qzdec_lf_luma_hedge_sse2;
  kt->lf_chroma_vedge = qzdec_lf_chroma_vedge_sse2;
  kt->lf_chroma_hedge = qzdec_lf_chroma_hedge_sse2;
  kt->lf_luma_strong_vedge = qzdec_lf_luma_strong_vedge_sse2;
  kt->lf_luma_strong_hedge = qzdec_lf_luma_strong_hedge_sse2;
  kt->lf_chroma_strong_vedge = qzdec_lf_chroma_strong_vedge_sse2;
  kt->lf_chroma_strong_hedge = qzdec_lf_chroma_strong_hedge_sse2;
  return 8;
}

}  // namespace qz264d

#else

namespace qz264d {
int32_t init_loop_filter_sse2(QZ264D_KernelTable* /*kt*/) { return 0; }
}  // namespace qz264d

#endif  // RTC_SIMD_X86

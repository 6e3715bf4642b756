// NEON intra predictors of the encoder. The 4x4, 16x16 and chroma members
// read their neighbours from the reconstruction buffer (row above at -32,
// left column at -1 of each row, corner at -33); the 8x8 members read only
// the filtered edge array. The three-tap filter (a + 2b + c + 2) >> 2 is
// computed exactly as the rounding halving add of b with the truncating
// halving add of a and c.
#include <cstring>

#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qz264e {

namespace {

inline uint8x16_t Avg3q(uint8x16_t a, uint8x16_t b, uint8x16_t c) { return vrhaddq_u8(b, vhaddq_u8(a, c)); }
inline uint8x8_t Avg3(uint8x8_t a, uint8x8_t b, uint8x8_t c) { return vrhadd_u8(b, vhadd_u8(a, c)); }

inline uint32_t LeftSum(const uint8_t* p, int32_t from, int32_t n) {
  uint32_t s = 0;
  for (int32_t y = from; y < from + n; ++y) s += p[y * FDEC_STRIDE - 1];
  return s;
}

inline void Fill16(uint8_t* p, uint8x16_t v) {
  for (int32_t y = 0; y < 16; ++y) vst1q_u8(p + y * FDEC_STRIDE, v);
}

inline void Fill8(uint8_t* p, uint8x8_t v, int32_t rows) {
  for (int32_t y = 0; y < rows; ++y) vst1_u8(p + y * FDEC_STRIDE, v);
}

}  // namespace

// ------------------------------------------------------------------ 16x16

void qzenc_predict_16x16_v_neon_arch64(uint8_t* p) { Fill16(p, vld1q_u8(p - FDEC_STRIDE)); }

void qzenc_predict_16x16_h_neon_arch64(uint8_t* p) {
  for (int32_t y = 0; y < 16; ++y) vst1q_u8(p + y * FDEC_STRIDE, vdupq_n_u8(p[y * FDEC_STRIDE - 1]));
}

void qzenc_predict_16x16_dc_neon_arch64(uint8_t* p) {
  const uint32_t s = vaddlvq_u8(vld1q_u8(p - FDEC_STRIDE)) + LeftSum(p, 0, 16);
  Fill16(p, vdupq_n_u8(static_cast<uint8_t>((s + 16) >> 5)));
}

void qzenc_predict_16x16_dc_left_neon_arch64(uint8_t* p) {
  Fill16(p, vdupq_n_u8(static_cast<uint8_t>((LeftSum(p, 0, 16) + 8) >> 4)));
}

void qzenc_predict_16x16_dc_top_neon_arch64(uint8_t* p) {
  Fill16(p, vdupq_n_u8(static_cast<uint8_t>((vaddlvq_u8(vld1q_u8(p - FDEC_STRIDE)) + 8) >> 4)));
}

// ------------------------------------------------------------------ 4x4

void qzenc_predict_4x4_v_arch64(uint8_t* p) {
  uint32_t top;
  std::memcpy(&top, p - FDEC_STRIDE, 4);
  for (int32_t y = 0; y < 4; ++y) std::memcpy(p + y * FDEC_STRIDE, &top, 4);
}

void qzenc_predict_4x4_h_arch64(uint8_t* p) {
  for (int32_t y = 0; y < 4; ++y) {
    const uint32_t row = 0x01010101u * p[y * FDEC_STRIDE - 1];
    std::memcpy(p + y * FDEC_STRIDE, &row, 4);
  }
}

namespace {

inline uint8x8_t Top4(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p - FDEC_STRIDE, 4);
  return vreinterpret_u8_u32(vdup_n_u32(w));
}

inline void Fill4(uint8_t* p, uint8_t v) {
  const uint32_t row = 0x01010101u * v;
  for (int32_t y = 0; y < 4; ++y) std::memcpy(p + y * FDEC_STRIDE, &row, 4);
}

}  // namespace

void qzenc_predict_4x4_dc_neon_arch64(uint8_t* p) {
  const uint32_t top = vaddlv_u8(vreinterpret_u8_u32(vset_lane_u32(0, vreinterpret_u32_u8(Top4(p)), 1)));
  Fill4(p, static_cast<uint8_t>((top + LeftSum(p, 0, 4) + 4) >> 3));
}

void qzenc_predict_4x4_dc_top_neon_arch64(uint8_t* p) {
  const uint32_t top = vaddlv_u8(vreinterpret_u8_u32(vset_lane_u32(0, vreinterpret_u32_u8(Top4(p)), 1)));
  Fill4(p, static_cast<uint8_t>((top + 2) >> 2));
}

void qzenc_predict_4x4_ddl_neon_arch64(uint8_t* p) {
  // Eight samples above (the top-right four already substituted by the
  // analysis when unavailable); the last one repeats past the end, which
  // makes the final output (t6 + 3 t7 + 2) >> 2.
  const uint8x8_t t = vld1_u8(p - FDEC_STRIDE);
  const uint8x8_t last = vdup_lane_u8(t, 7);
  const uint8x8_t f = Avg3(t, vext_u8(t, last, 1), vext_u8(t, last, 2));
  rtc_neon::Store4(p, f);
  rtc_neon::Store4(p + FDEC_STRIDE, vext_u8(f, f, 1));
  rtc_neon::Store4(p + 2 * FDEC_STRIDE, vext_u8(f, f, 2));
  rtc_neon::Store4(p + 3 * FDEC_STRIDE, vext_u8(f, f, 3));
}

void qzenc_predict_4x4_ddr_neon_arch64(uint8_t* p) {
  // The line l3 l2 l1 l0 corner t0 t1 t2 t3; output (x, y) is its filtered
  // sample x - y + 3.
  const uint8_t* top = p - FDEC_STRIDE;
  uint8_t line[16] = {p[3 * FDEC_STRIDE - 1], p[2 * FDEC_STRIDE - 1], p[FDEC_STRIDE - 1], p[-1], top[-1],
                      top[0], top[1], top[2], top[3]};
  const uint8x16_t s = vld1q_u8(line);
  const uint8x8_t a = vget_low_u8(s), b = vget_low_u8(vextq_u8(s, s, 1)), c = vget_low_u8(vextq_u8(s, s, 2));
  const uint8x8_t d = Avg3(a, b, c);
  rtc_neon::Store4(p, vext_u8(d, d, 3));
  rtc_neon::Store4(p + FDEC_STRIDE, vext_u8(d, d, 2));
  rtc_neon::Store4(p + 2 * FDEC_STRIDE, vext_u8(d, d, 1));
  rtc_neon::Store4(p + 3 * FDEC_STRIDE, d);
}

// ------------------------------------------------------------------ chroma

void qzenc_predict_8x8c_v_neon_arch64(uint8_t* p) { Fill8(p, vld1_u8(p - FDEC_STRIDE), 8); }

void qzenc_predict_8x8c_h_neon_arch64(uint8_t* p) {
  for (int32_t y = 0; y < 8; ++y) vst1_u8(p + y * FDEC_STRIDE, vdup_n_u8(p[y * FDEC_STRIDE - 1]));
}

namespace {

// Sums of the left and right four samples of the row above.
inline void TopHalves(const uint8_t* p, uint32_t& t0, uint32_t& t1) {
  const uint16x4_t pairs = vpaddl_u8(vld1_u8(p - FDEC_STRIDE));  // t0+t1, t2+t3, t4+t5, t6+t7
  const uint16x4_t quads = vpadd_u16(pairs, pairs);
  t0 = vget_lane_u16(quads, 0);
  t1 = vget_lane_u16(quads, 1);
}

inline uint8x8_t Split(uint8_t left, uint8_t right) {
  return vreinterpret_u8_u32(vset_lane_u32(0x01010101u * right, vdup_n_u32(0x01010101u * left), 1));
}

}  // namespace

void qzenc_predict_8x8c_dc_neon_arch64(uint8_t* p) {
  uint32_t t0, t1;
  TopHalves(p, t0, t1);
  const uint32_t l0 = LeftSum(p, 0, 4), l1 = LeftSum(p, 4, 4);
  Fill8(p, Split(static_cast<uint8_t>((t0 + l0 + 4) >> 3), static_cast<uint8_t>((t1 + 2) >> 2)), 4);
  Fill8(p + 4 * FDEC_STRIDE, Split(static_cast<uint8_t>((l1 + 2) >> 2), static_cast<uint8_t>((t1 + l1 + 4) >> 3)), 4);
}

void qzenc_predict_8x8c_dc_left_neon_arch64(uint8_t* p) {
  Fill8(p, vdup_n_u8(static_cast<uint8_t>((LeftSum(p, 0, 4) + 2) >> 2)), 4);
  Fill8(p + 4 * FDEC_STRIDE, vdup_n_u8(static_cast<uint8_t>((LeftSum(p, 4, 4) + 2) >> 2)), 4);
}

void qzenc_predict_8x8c_dc_top_neon_arch64(uint8_t* p) {
  uint32_t t0, t1;
  TopHalves(p, t0, t1);
  Fill8(p, Split(static_cast<uint8_t>((t0 + 2) >> 2), static_cast<uint8_t>((t1 + 2) >> 2)), 8);
}

// ------------------------------------------------------------------ 8x8 luma

void qzenc_predict_8x8_v_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  Fill8(p, vld1_u8(edge + PRED8x8_EDGE_TOP), 8);
}

void qzenc_predict_8x8_h_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  for (int32_t y = 0; y < 8; ++y) vst1_u8(p + y * FDEC_STRIDE, vdup_n_u8(edge[14 - y]));
}

void qzenc_predict_8x8_dc_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Left samples at edge[7..14], top at edge[16..23].
  const uint32_t s = vaddlv_u8(vld1_u8(edge + 7)) + vaddlv_u8(vld1_u8(edge + PRED8x8_EDGE_TOP));
  Fill8(p, vdup_n_u8(static_cast<uint8_t>((s + 8) >> 4)), 8);
}

void qzenc_predict_8x8_ddl_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Top and top-right t0..t15; t15 repeats past the end, which makes the
  // last output (t14 + 3 t15 + 2) >> 2. Row y is filtered samples y..y+7.
  const uint8x16_t t = vld1q_u8(edge + PRED8x8_EDGE_TOP);
  const uint8x16_t last = vdupq_laneq_u8(t, 15);
  const uint8x16_t f = Avg3q(t, vextq_u8(t, last, 1), vextq_u8(t, last, 2));
  vst1_u8(p, vget_low_u8(f));
  vst1_u8(p + FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 1)));
  vst1_u8(p + 2 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 2)));
  vst1_u8(p + 3 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 3)));
  vst1_u8(p + 4 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 4)));
  vst1_u8(p + 5 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 5)));
  vst1_u8(p + 6 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 6)));
  vst1_u8(p + 7 * FDEC_STRIDE, vget_low_u8(vextq_u8(f, f, 7)));
}

void qzenc_predict_8x8_ddr_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // edge[7..23] is the line l7 ... l0 corner t0 ... t7; output (x, y) is its
  // filtered sample x - y + 7, so row y starts at filtered sample 7 - y.
  const uint8x16_t a = vld1q_u8(edge + 7), b = vld1q_u8(edge + 8), c = vld1q_u8(edge + 9);
  const uint8x16_t d = Avg3q(a, b, c);
  vst1_u8(p, vget_low_u8(vextq_u8(d, d, 7)));
  vst1_u8(p + FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 6)));
  vst1_u8(p + 2 * FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 5)));
  vst1_u8(p + 3 * FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 4)));
  vst1_u8(p + 4 * FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 3)));
  vst1_u8(p + 5 * FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 2)));
  vst1_u8(p + 6 * FDEC_STRIDE, vget_low_u8(vextq_u8(d, d, 1)));
  vst1_u8(p + 7 * FDEC_STRIDE, vget_low_u8(d));
}

void qzenc_predict_8x8_vl_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Even rows take the two-tap average of t[k], t[k+1], odd rows the
  // three-tap filter of t[k..k+2], with k = x + y / 2 (at most 12 here).
  const uint8x16_t t = vld1q_u8(edge + PRED8x8_EDGE_TOP);
  const uint8x16_t t1 = vextq_u8(t, t, 1), t2 = vextq_u8(t, t, 2);
  const uint8x16_t a2 = vrhaddq_u8(t, t1);
  const uint8x16_t a3 = Avg3q(t, t1, t2);
  vst1_u8(p, vget_low_u8(a2));
  vst1_u8(p + FDEC_STRIDE, vget_low_u8(a3));
  vst1_u8(p + 2 * FDEC_STRIDE, vget_low_u8(vextq_u8(a2, a2, 1)));
  vst1_u8(p + 3 * FDEC_STRIDE, vget_low_u8(vextq_u8(a3, a3, 1)));
  vst1_u8(p + 4 * FDEC_STRIDE, vget_low_u8(vextq_u8(a2, a2, 2)));
  vst1_u8(p + 5 * FDEC_STRIDE, vget_low_u8(vextq_u8(a3, a3, 2)));
  vst1_u8(p + 6 * FDEC_STRIDE, vget_low_u8(vextq_u8(a2, a2, 3)));
  vst1_u8(p + 7 * FDEC_STRIDE, vget_low_u8(vextq_u8(a3, a3, 3)));
}

void qzenc_predict_8x8_vr_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Row 0 is the two-tap average of the corner..t7 pairs, row 1 the filtered
  // corner..t6; every later row is the row two above moved one sample right,
  // with a filtered left-column sample entering at x = 0: l0, l2, l4 for
  // the even rows, l1, l3, l5 for the odd ones.
  const uint8x16_t d = Avg3q(vld1q_u8(edge + 8), vld1q_u8(edge + 9), vld1q_u8(edge + 10));  // centred on 9..24
  const uint8x8_t even = vrhadd_u8(vld1_u8(edge + 15), vld1_u8(edge + 16));
  const uint8x8_t odd = vget_low_u8(vextq_u8(d, d, 6));  // centred on 15..22
  // Lanes 5..7: filtered samples centred on 10, 12, 14 (even rows) and on
  // 9, 11, 13 (odd rows).
  const uint8x8_t evenLeft = vext_u8(vget_low_u8(d), vget_low_u8(vuzp2q_u8(d, d)), 3);
  const uint8x8_t oddLeft = vext_u8(vget_low_u8(d), vget_low_u8(vuzp1q_u8(d, d)), 3);
  vst1_u8(p, even);
  vst1_u8(p + FDEC_STRIDE, odd);
  vst1_u8(p + 2 * FDEC_STRIDE, vext_u8(evenLeft, even, 7));
  vst1_u8(p + 3 * FDEC_STRIDE, vext_u8(oddLeft, odd, 7));
  vst1_u8(p + 4 * FDEC_STRIDE, vext_u8(evenLeft, even, 6));
  vst1_u8(p + 5 * FDEC_STRIDE, vext_u8(oddLeft, odd, 6));
  vst1_u8(p + 6 * FDEC_STRIDE, vext_u8(evenLeft, even, 5));
  vst1_u8(p + 7 * FDEC_STRIDE, vext_u8(oddLeft, odd, 5));
}

void qzenc_predict_8x8_hd_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // Along the left column the output alternates the two-tap average of
  // l[k], l[k-1] with the three-tap filter centred on l[k-1]; past the
  // corner it continues with the filtered top row. Row y starts two samples
  // further into that sequence than row y + 1.
  const uint8x8_t a2 = vrhadd_u8(vld1_u8(edge + 7), vld1_u8(edge + 8));                         // pairs 7..14
  const uint8x16_t a3 = Avg3q(vld1q_u8(edge + 7), vld1q_u8(edge + 8), vld1q_u8(edge + 9));  // centred on 8..23
  const uint8x8_t lo = vzip1_u8(a2, vget_low_u8(a3));
  const uint8x8_t hi = vzip2_u8(a2, vget_low_u8(a3));
  const uint8x8_t top = vget_high_u8(a3);
  vst1_u8(p, vext_u8(hi, top, 6));
  vst1_u8(p + FDEC_STRIDE, vext_u8(hi, top, 4));
  vst1_u8(p + 2 * FDEC_STRIDE, vext_u8(hi, top, 2));
  vst1_u8(p + 3 * FDEC_STRIDE, hi);
  vst1_u8(p + 4 * FDEC_STRIDE, vext_u8(lo, hi, 6));
  vst1_u8(p + 5 * FDEC_STRIDE, vext_u8(lo, hi, 4));
  vst1_u8(p + 6 * FDEC_STRIDE, vext_u8(lo, hi, 2));
  vst1_u8(p + 7 * FDEC_STRIDE, lo);
}

void qzenc_predict_8x8_hu_neon_arch64(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]) {
  // The left column l0..l7 with l7 repeated past the end; the output
  // sequence alternates its two-tap averages and three-tap filters, and row
  // y is that sequence from sample 2y. The repetition yields the
  // (l6 + 3 l7 + 2) >> 2 sample and the plain l7 tail.
  const uint8x8_t l = vrev64_u8(vld1_u8(edge + 7));  // l0..l7
  const uint8x16_t lx = vcombine_u8(l, vdup_lane_u8(l, 7));
  const uint8x16_t l1 = vextq_u8(lx, lx, 1), l2 = vextq_u8(lx, lx, 2);
  const uint8x16_t a2 = vrhaddq_u8(lx, l1);
  const uint8x16_t a3 = Avg3q(lx, l1, l2);
  const uint8x16_t lo = vzip1q_u8(a2, a3);
  const uint8x16_t hi = vzip2q_u8(a2, a3);
  vst1_u8(p, vget_low_u8(lo));
  vst1_u8(p + FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 2)));
  vst1_u8(p + 2 * FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 4)));
  vst1_u8(p + 3 * FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 6)));
  vst1_u8(p + 4 * FDEC_STRIDE, vget_high_u8(lo));
  vst1_u8(p + 5 * FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 10)));
  vst1_u8(p + 6 * FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 12)));
  vst1_u8(p + 7 * FDEC_STRIDE, vget_low_u8(vextq_u8(lo, hi, 14)));
}

void armneon_InitPredictFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  PredictFxn& pr = t->predict;
  pr.predict_16x16[I_PRED_16x16_V] = qzenc_predict_16x16_v_neon_arch64;
  pr.predict_16x16[I_PRED_16x16_H] = qzenc_predict_16x16_h_neon_arch64;
  pr.predict_16x16[I_PRED_16x16_DC] = qzenc_predict_16x16_dc_neon_arch64;
  pr.predict_16x16[I_PRED_16x16_DC_LEFT] = qzenc_predict_16x16_dc_left_neon_arch64;
  pr.predict_16x16[I_PRED_16x16_DC_TOP] = qzenc_predict_16x16_dc_top_neon_arch64;
  pr.predict_4x4[I_PRED_4x4_V] = qzenc_predict_4x4_v_arch64;
  pr.predict_4x4[I_PRED_4x4_H] = qzenc_predict_4x4_h_arch64;
  pr.predict_4x4[I_PRED_4x4_DC] = qzenc_predict_4x4_dc_neon_arch64;
  pr.predict_4x4[I_PRED_4x4_DDL] = qzenc_predict_4x4_ddl_neon_arch64;
  pr.predict_4x4[I_PRED_4x4_DDR] = qzenc_predict_4x4_ddr_neon_arch64;
  pr.predict_4x4[I_PRED_4x4_DC_TOP] = qzenc_predict_4x4_dc_top_neon_arch64;
  pr.predict_8x8c[I_PRED_CHROMA_DC] = qzenc_predict_8x8c_dc_neon_arch64;
  pr.predict_8x8c[I_PRED_CHROMA_H] = qzenc_predict_8x8c_h_neon_arch64;
  pr.predict_8x8c[I_PRED_CHROMA_V] = qzenc_predict_8x8c_v_neon_arch64;
  pr.predict_8x8c[I_PRED_CHROMA_DC_LEFT] = qzenc_predict_8x8c_dc_left_neon_arch64;
  pr.predict_8x8c[I_PRED_CHROMA_DC_TOP] = qzenc_predict_8x8c_dc_top_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_V] = qzenc_predict_8x8_v_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_H] = qzenc_predict_8x8_h_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_DC] = qzenc_predict_8x8_dc_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_DDL] = qzenc_predict_8x8_ddl_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_DDR] = qzenc_predict_8x8_ddr_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_VR] = qzenc_predict_8x8_vr_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_HD] = qzenc_predict_8x8_hd_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_VL] = qzenc_predict_8x8_vl_neon_arch64;
  pr.predict_8x8[I_PRED_4x4_HU] = qzenc_predict_8x8_hu_neon_arch64;
}

}  // namespace qz264e

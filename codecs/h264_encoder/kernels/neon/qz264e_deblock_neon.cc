// NEON deblocking filters of the encoder: one whole macroblock edge per call
// (16 luma lines, or 8 chroma positions of both interleaved planes), every
// decision a lane mask. Vertical edges are transposed in registers into the
// lane layout of horizontal edges, filtered the same way and transposed
// back; lanes a filter leaves alone are stored back unchanged.
#include <cstring>

#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/simd/neon.h"
#include "support/simd/neon_h264_deblock.h"

namespace qz264e {

namespace {

using rtc_neon::h264_deblock::AllSegmentsOff;
using rtc_neon::h264_deblock::ApplyDelta;
using rtc_neon::h264_deblock::Below;
using rtc_neon::h264_deblock::EdgeMask;
using rtc_neon::h264_deblock::LoadColumns;
using rtc_neon::h264_deblock::NormalLuma;
using rtc_neon::h264_deblock::StoreColumns;

// Four per-segment bytes spread over 16 lanes, four lanes each.
inline int8x16_t SpreadSegments(const int8_t v[4]) {
  return rtc_neon::h264_deblock::Spread(v, rtc_neon::h264_deblock::kFourLinesPerSegment);
}

// (a + b + c + d + 2) >> 2 and friends in 16-bit lanes, one half at a time.
struct Wide {
  uint16x8_t lo, hi;
};
inline Wide Widen(uint8x16_t a) { return {vmovl_u8(vget_low_u8(a)), vmovl_u8(vget_high_u8(a))}; }
inline Wide Add(Wide a, Wide b) { return {vaddq_u16(a.lo, b.lo), vaddq_u16(a.hi, b.hi)}; }
inline uint8x16_t Round(Wide a, int32_t shift) {
  return shift == 2 ? vcombine_u8(vrshrn_n_u16(a.lo, 2), vrshrn_n_u16(a.hi, 2))
                    : vcombine_u8(vrshrn_n_u16(a.lo, 3), vrshrn_n_u16(a.hi, 3));
}

// Luma, bS 4, on the lines p3..q3.
inline bool StrongLuma(uint8x16_t v[8], int32_t alpha, int32_t beta) {
  const uint8x16_t p3 = v[0], p2 = v[1], p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5], q2 = v[6], q3 = v[7];
  const uint8x16_t mask = EdgeMask(p1, p0, q0, q1, alpha, beta);
  if (vmaxvq_u8(mask) == 0) return false;
  const uint8x16_t small = vandq_u8(Below(vabdq_u8(p0, q0), (alpha >> 2) + 2), mask);
  const uint8x16_t strongP = vandq_u8(Below(vabdq_u8(p2, p0), beta), small);
  const uint8x16_t strongQ = vandq_u8(Below(vabdq_u8(q2, q0), beta), small);
  const Wide wp3 = Widen(p3), wp2 = Widen(p2), wp1 = Widen(p1), wp0 = Widen(p0);
  const Wide wq0 = Widen(q0), wq1 = Widen(q1), wq2 = Widen(q2), wq3 = Widen(q3);
  const Wide centre = Add(Add(wp1, wp0), Add(wq0, wq1));  // p1 + p0 + q0 + q1
  // p side: p0' = (p2 + 2p1 + 2p0 + 2q0 + q1 + 4) >> 3, p1' = (p2 + p1 + p0 +
  // q0 + 2) >> 2, p2' = (2p3 + 3p2 + p1 + p0 + q0 + 4) >> 3.
  const Wide pq = Add(Add(wp1, wp0), wq0);  // p1 + p0 + q0
  const uint8x16_t sp0 = Round(Add(Add(wp2, centre), Add(Add(wp1, wp0), wq0)), 3);
  const uint8x16_t sp1 = Round(Add(wp2, Add(Add(wp1, wp0), wq0)), 2);
  const uint8x16_t sp2 = Round(Add(Add(Add(wp3, wp3), Add(Add(wp2, wp2), wp2)), pq), 3);
  const Wide qp = Add(Add(wq1, wq0), wp0);  // q1 + q0 + p0
  const uint8x16_t sq0 = Round(Add(Add(wq2, centre), Add(Add(wq1, wq0), wp0)), 3);
  const uint8x16_t sq1 = Round(Add(wq2, Add(Add(wq1, wq0), wp0)), 2);
  const uint8x16_t sq2 = Round(Add(Add(Add(wq3, wq3), Add(Add(wq2, wq2), wq2)), qp), 3);
  // The weak forms: (2p1 + p0 + q1 + 2) >> 2 and (2q1 + q0 + p1 + 2) >> 2.
  const uint8x16_t wpx = Round(Add(Add(wp1, wp1), Add(wp0, wq1)), 2);
  const uint8x16_t wqx = Round(Add(Add(wq1, wq1), Add(wq0, wp1)), 2);
  v[1] = vbslq_u8(strongP, sp2, p2);
  v[2] = vbslq_u8(strongP, sp1, p1);
  v[3] = vbslq_u8(strongP, sp0, vbslq_u8(mask, wpx, p0));
  v[4] = vbslq_u8(strongQ, sq0, vbslq_u8(mask, wqx, q0));
  v[5] = vbslq_u8(strongQ, sq1, q1);
  v[6] = vbslq_u8(strongQ, sq2, q2);
  return true;
}

// Chroma, bS below 4, on p1, p0, q0, q1 (16 lanes of interleaved samples).
inline void NormalChroma(uint8x16_t& p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t& q1, int32_t alpha,
                         int32_t beta, const int8_t tc[4]) {
  const int8x16_t tcs = SpreadSegments(tc);
  const uint8x16_t mask = vandq_u8(EdgeMask(p1, p0, q0, q1, alpha, beta), vcgtq_s8(tcs, vdupq_n_s8(0)));
  ApplyDelta(p1, p0, q0, q1, vandq_u8(vreinterpretq_u8_s8(tcs), mask));
}

// Chroma, bS 4.
inline void StrongChroma(uint8x16_t p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t q1, int32_t alpha, int32_t beta) {
  const uint8x16_t mask = EdgeMask(p1, p0, q0, q1, alpha, beta);
  const Wide wp1 = Widen(p1), wp0 = Widen(p0), wq0 = Widen(q0), wq1 = Widen(q1);
  const uint8x16_t np0 = Round(Add(Add(wp1, wp1), Add(wp0, wq1)), 2);
  const uint8x16_t nq0 = Round(Add(Add(wq1, wq1), Add(wq0, wp1)), 2);
  p0 = vbslq_u8(mask, np0, p0);
  q0 = vbslq_u8(mask, nq0, q0);
}

// The p1, p0, q0, q1 bytes of the 8 rows of a vertical chroma edge (each row
// Cb p1, Cr p1, Cb p0, Cr p0, Cb q0, ...), de-interleaved by pairs so that
// lane 2r + c holds row r, plane c.
inline uint16x8x4_t LoadChromaColumns(const uint8_t* pix, int32_t stride) {
  uint8_t rows[64];
  for (int32_t r = 0; r < 8; ++r) std::memcpy(rows + 8 * r, pix - 4 + r * stride, 8);
  return vld4q_u16(reinterpret_cast<const uint16_t*>(rows));
}

inline void StoreChromaColumns(uint8_t* pix, int32_t stride, uint16x8x4_t c) {
  uint8_t rows[64];
  vst4q_u16(reinterpret_cast<uint16_t*>(rows), c);
  for (int32_t r = 0; r < 8; ++r) std::memcpy(pix - 4 + r * stride, rows + 8 * r, 8);
}

}  // namespace

void qzenc_deblock_v_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                      const int8_t tc0[4]) {
  if (alpha == 0 || beta == 0 || AllSegmentsOff(tc0)) return;
  uint8x16_t v[8];
  for (int32_t i = 1; i < 7; ++i) v[i] = vld1q_u8(pix + (i - 4) * stride);
  v[0] = v[7] = vdupq_n_u8(0);
  NormalLuma(v, alpha, beta, tc0);
  for (int32_t i = 2; i < 6; ++i) vst1q_u8(pix + (i - 4) * stride, v[i]);
}

void qzenc_deblock_h_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                      const int8_t tc0[4]) {
  if (alpha == 0 || beta == 0 || AllSegmentsOff(tc0)) return;
  uint8x16_t v[8];
  LoadColumns(pix, stride, v);
  NormalLuma(v, alpha, beta, tc0);
  StoreColumns(pix, stride, v);
}

void qzenc_deblock_v_luma_intra_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  if (alpha == 0 && beta == 0) return;
  uint8x16_t v[8];
  for (int32_t i = 0; i < 8; ++i) v[i] = vld1q_u8(pix + (i - 4) * stride);
  if (!StrongLuma(v, alpha, beta)) return;
  for (int32_t i = 1; i < 7; ++i) vst1q_u8(pix + (i - 4) * stride, v[i]);
}

void qzenc_deblock_h_luma_intra_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  if (alpha == 0 && beta == 0) return;
  uint8x16_t v[8];
  LoadColumns(pix, stride, v);
  if (!StrongLuma(v, alpha, beta)) return;
  StoreColumns(pix, stride, v);
}

void qzenc_deblock_v_chroma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                        const int8_t tc0[4]) {
  if (alpha == 0 || beta == 0) return;
  uint8x16_t p1 = vld1q_u8(pix - 2 * stride), p0 = vld1q_u8(pix - stride);
  uint8x16_t q0 = vld1q_u8(pix), q1 = vld1q_u8(pix + stride);
  NormalChroma(p1, p0, q0, q1, alpha, beta, tc0);
  vst1q_u8(pix - stride, p0);
  vst1q_u8(pix, q0);
}

void qzenc_deblock_h_chroma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                        const int8_t tc0[4]) {
  if (alpha == 0 || beta == 0) return;
  uint16x8x4_t c = LoadChromaColumns(pix, stride);
  uint8x16_t p1 = vreinterpretq_u8_u16(c.val[0]), p0 = vreinterpretq_u8_u16(c.val[1]);
  uint8x16_t q0 = vreinterpretq_u8_u16(c.val[2]), q1 = vreinterpretq_u8_u16(c.val[3]);
  // Lane 2r + c is row r: the segment of two rows is lane / 4, as for a
  // horizontal edge.
  NormalChroma(p1, p0, q0, q1, alpha, beta, tc0);
  c.val[1] = vreinterpretq_u16_u8(p0);
  c.val[2] = vreinterpretq_u16_u8(q0);
  StoreChromaColumns(pix, stride, c);
}

void qzenc_deblock_v_chroma_intra_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  if (alpha == 0 && beta == 0) return;
  const uint8x16_t p1 = vld1q_u8(pix - 2 * stride), q1 = vld1q_u8(pix + stride);
  uint8x16_t p0 = vld1q_u8(pix - stride), q0 = vld1q_u8(pix);
  StrongChroma(p1, p0, q0, q1, alpha, beta);
  vst1q_u8(pix - stride, p0);
  vst1q_u8(pix, q0);
}

void qzenc_deblock_h_chroma_intra_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta) {
  if (alpha == 0 && beta == 0) return;
  uint16x8x4_t c = LoadChromaColumns(pix, stride);
  uint8x16_t p0 = vreinterpretq_u8_u16(c.val[1]), q0 = vreinterpretq_u8_u16(c.val[2]);
  StrongChroma(vreinterpretq_u8_u16(c.val[0]), p0, q0, vreinterpretq_u8_u16(c.val[3]), alpha, beta);
  c.val[1] = vreinterpretq_u16_u8(p0);
  c.val[2] = vreinterpretq_u16_u8(q0);
  StoreChromaColumns(pix, stride, c);
}

void armneon_InitDeblockFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  DeblockFxn& d = t->deblock;
  d.deblock_h_luma = qzenc_deblock_h_luma_neon_arch64;
  d.deblock_v_luma = qzenc_deblock_v_luma_neon_arch64;
  d.deblock_h_chroma = qzenc_deblock_h_chroma_neon_arch64;
  d.deblock_v_chroma = qzenc_deblock_v_chroma_neon_arch64;
  d.deblock_h_luma_intra = qzenc_deblock_h_luma_intra_neon_arch64;
  d.deblock_v_luma_intra = qzenc_deblock_v_luma_intra_neon_arch64;
  d.deblock_h_chroma_intra = qzenc_deblock_h_chroma_intra_neon_arch64;
  d.deblock_v_chroma_intra = qzenc_deblock_v_chroma_intra_neon_arch64;
}

}  // namespace qz264e

// NEON normal (bS 1 to 3) loop filters of the decoder: a whole luma edge of
// 16 lines or chroma edge of 8 lines per call, every decision a lane mask.
// Vertical edges are transposed in registers into the lane layout of
// horizontal edges and back. Only the samples a normal filter can change
// are stored (p1 to q1 for luma, p0 and q0 for chroma), never those it
// only reads; within them, lanes left alone keep their values. The strong
// filters keep their plain kernels.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"
#include "support/simd/neon_h264_deblock.h"

namespace qz264d {

namespace {

using rtc_neon::h264_deblock::AllSegmentsOff;
using rtc_neon::h264_deblock::ApplyDelta;
using rtc_neon::h264_deblock::EdgeMask;
using rtc_neon::h264_deblock::NormalLuma;
using rtc_neon::h264_deblock::Spread;

// Chroma: two lines per segment in the low eight lanes; the high lanes are
// padding and filter nothing.
const uint8_t kChromaSegments[16] = {0, 0, 1, 1, 2, 2, 3, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline void NormalChroma(uint8x16_t p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t q1, int32_t alpha,
                         int32_t beta, const int8_t tc[4]) {
  const int8x16_t tcs = Spread(tc, kChromaSegments);
  const uint8x16_t mask = vandq_u8(EdgeMask(p1, p0, q0, q1, alpha, beta), vcgtq_s8(tcs, vdupq_n_s8(0)));
  ApplyDelta(p1, p0, q0, q1, vandq_u8(vreinterpretq_u8_s8(tcs), mask));
}

// Stores p1, p0, q0, q1 (one row per lane of each) of 16 rows at pix - 2.
inline void StoreInnerColumns(uint8_t* pix, int32_t stride, uint8x16_t p1, uint8x16_t p0, uint8x16_t q0,
                              uint8x16_t q1) {
  const uint16x8_t pl = vreinterpretq_u16_u8(vzip1q_u8(p1, p0));
  const uint16x8_t ph = vreinterpretq_u16_u8(vzip2q_u8(p1, p0));
  const uint16x8_t ql = vreinterpretq_u16_u8(vzip1q_u8(q0, q1));
  const uint16x8_t qh = vreinterpretq_u16_u8(vzip2q_u8(q0, q1));
  uint8_t rows[64];  // four bytes per row
  vst1q_u8(rows, vreinterpretq_u8_u16(vzip1q_u16(pl, ql)));
  vst1q_u8(rows + 16, vreinterpretq_u8_u16(vzip2q_u16(pl, ql)));
  vst1q_u8(rows + 32, vreinterpretq_u8_u16(vzip1q_u16(ph, qh)));
  vst1q_u8(rows + 48, vreinterpretq_u8_u16(vzip2q_u16(ph, qh)));
  for (int32_t r = 0; r < 16; ++r) std::memcpy(pix - 2 + r * stride, rows + 4 * r, 4);
}

}  // namespace

void qzdec_h264_v_loop_filter_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                               const int8_t* tc0) {
  if (AllSegmentsOff(tc0)) return;
  uint8x16_t v[8];
  v[0] = v[7] = vdupq_n_u8(0);
  for (int32_t i = 1; i < 7; ++i) v[i] = vld1q_u8(pix + (i - 4) * stride);
  NormalLuma(v, alpha, beta, tc0);
  for (int32_t i = 2; i < 6; ++i) vst1q_u8(pix + (i - 4) * stride, v[i]);
}

void qzdec_h264_h_loop_filter_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                               const int8_t* tc0) {
  if (AllSegmentsOff(tc0)) return;
  uint8x16_t v[8];
  rtc_neon::h264_deblock::LoadColumns(pix, stride, v);
  NormalLuma(v, alpha, beta, tc0);
  StoreInnerColumns(pix, stride, v[2], v[3], v[4], v[5]);
}

void qzdec_h264_v_loop_filter_chroma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                                 const int8_t* tc) {
  if (AllSegmentsOff(tc)) return;
  const uint8x8_t zero = vdup_n_u8(0);
  const uint8x16_t p1 = vcombine_u8(vld1_u8(pix - 2 * stride), zero);
  uint8x16_t p0 = vcombine_u8(vld1_u8(pix - stride), zero);
  uint8x16_t q0 = vcombine_u8(vld1_u8(pix), zero);
  const uint8x16_t q1 = vcombine_u8(vld1_u8(pix + stride), zero);
  NormalChroma(p1, p0, q0, q1, alpha, beta, tc);
  vst1_u8(pix - stride, vget_low_u8(p0));
  vst1_u8(pix, vget_low_u8(q0));
}

void qzdec_h264_h_loop_filter_chroma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                                 const int8_t* tc) {
  if (AllSegmentsOff(tc)) return;
  // Each of the 8 rows holds p1 p0 q0 q1 at pix - 2 .. pix + 1.
  uint8_t rows[32];
  for (int32_t r = 0; r < 8; ++r) std::memcpy(rows + 4 * r, pix - 2 + r * stride, 4);
  uint8x8x4_t c = vld4_u8(rows);
  const uint8x8_t zero = vdup_n_u8(0);
  uint8x16_t p0 = vcombine_u8(c.val[1], zero), q0 = vcombine_u8(c.val[2], zero);
  NormalChroma(vcombine_u8(c.val[0], zero), p0, q0, vcombine_u8(c.val[3], zero), alpha, beta, tc);
  c.val[1] = vget_low_u8(p0);
  c.val[2] = vget_low_u8(q0);
  vst4_u8(rows, c);
  for (int32_t r = 0; r < 8; ++r) std::memcpy(pix - 1 + r * stride, rows + 4 * r + 1, 2);
}

int32_t init_deblock_neon_arch64(QZ264D_KernelTable* kt) {
  kt->lf_luma_vedge = qzdec_h264_h_loop_filter_luma_neon_arch64;
  kt->lf_chroma_vedge = qzdec_h264_h_loop_filter_chroma_neon_arch64;
  kt->lf_luma_hedge = qzdec_h264_v_loop_filter_luma_neon_arch64;
  kt->lf_chroma_hedge = qzdec_h264_v_loop_filter_chroma_neon_arch64;
  return 4;
}

}  // namespace qz264d

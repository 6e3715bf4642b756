// NEON normal (bS 1 to 3) loop filters of the decoder: a whole luma edge of
// 16 lines or chroma edge of 8 lines per call, every decision a lane mask.
// Vertical edges are transposed in registers into the lane layout of
// horizontal edges and back; lanes left alone are stored back unchanged.
// The strong filters keep their plain kernels.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"

namespace qz264d {

namespace {

// Lanes where a < limit, for a limit given as a plain integer.
inline uint8x16_t Below(uint8x16_t a, int32_t limit) {
  if (limit > 255) return vdupq_n_u8(0xFF);
  if (limit <= 0) return vdupq_n_u8(0);
  return vcltq_u8(a, vdupq_n_u8(static_cast<uint8_t>(limit)));
}

inline uint8x16_t EdgeMask(uint8x16_t p1, uint8x16_t p0, uint8x16_t q0, uint8x16_t q1, int32_t alpha,
                           int32_t beta) {
  return vandq_u8(Below(vabdq_u8(p0, q0), alpha),
                  vandq_u8(Below(vabdq_u8(p1, p0), beta), Below(vabdq_u8(q1, q0), beta)));
}

// Four segment values over 16 lanes by the lane-to-segment map `index`
// (an index of 16 or more gives 0).
inline int8x16_t Spread(const int8_t v[4], const uint8_t index[16]) {
  uint32_t word;
  std::memcpy(&word, v, 4);
  return vreinterpretq_s8_u8(vqtbl1q_u8(vreinterpretq_u8_u32(vdupq_n_u32(word)), vld1q_u8(index)));
}

const uint8_t kLumaSegments[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
// Chroma: two lines per segment in the low eight lanes; the high lanes are
// padding and filter nothing.
const uint8_t kChromaSegments[16] = {0, 0, 1, 1, 2, 2, 3, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline int16x8_t Delta(uint8x8_t p1, uint8x8_t p0, uint8x8_t q0, uint8x8_t q1, int16x8_t tc) {
  const int16x8_t d0 = vreinterpretq_s16_u16(vsubl_u8(q0, p0));
  const int16x8_t d1 = vreinterpretq_s16_u16(vsubl_u8(p1, q1));
  const int16x8_t raw = vshrq_n_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(d0, 2), d1), vdupq_n_s16(4)), 3);
  return vmaxq_s16(vminq_s16(raw, tc), vnegq_s16(tc));
}

// p0 + delta and q0 - delta saturated, with tc zero outside the filtered lanes.
inline void ApplyDelta(uint8x16_t p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t q1, uint8x16_t tc) {
  const int16x8_t tcLo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(tc)));
  const int16x8_t tcHi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(tc)));
  const int16x8_t dLo = Delta(vget_low_u8(p1), vget_low_u8(p0), vget_low_u8(q0), vget_low_u8(q1), tcLo);
  const int16x8_t dHi = Delta(vget_high_u8(p1), vget_high_u8(p0), vget_high_u8(q0), vget_high_u8(q1), tcHi);
  const int16x8_t p0Lo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(p0)));
  const int16x8_t p0Hi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(p0)));
  const int16x8_t q0Lo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(q0)));
  const int16x8_t q0Hi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(q0)));
  p0 = vcombine_u8(vqmovun_s16(vaddq_s16(p0Lo, dLo)), vqmovun_s16(vaddq_s16(p0Hi, dHi)));
  q0 = vcombine_u8(vqmovun_s16(vsubq_s16(q0Lo, dLo)), vqmovun_s16(vsubq_s16(q0Hi, dHi)));
}

// Luma on the lines p2..q2 held in v[1]..v[6].
inline void NormalLuma(uint8x16_t v[8], int32_t alpha, int32_t beta, const int8_t tc0[4]) {
  const uint8x16_t p2 = v[1], p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5], q2 = v[6];
  const int8x16_t tcs = Spread(tc0, kLumaSegments);
  const uint8x16_t mask = vandq_u8(EdgeMask(p1, p0, q0, q1, alpha, beta), vcgeq_s8(tcs, vdupq_n_s8(0)));
  const uint8x16_t tc0u = vandq_u8(vreinterpretq_u8_s8(tcs), mask);
  const uint8x16_t ap = vandq_u8(Below(vabdq_u8(p2, p0), beta), mask);
  const uint8x16_t aq = vandq_u8(Below(vabdq_u8(q2, q0), beta), mask);
  const uint8x16_t avg = vrhaddq_u8(p0, q0);
  const uint8x16_t p1n = vminq_u8(vmaxq_u8(vhaddq_u8(p2, avg), vqsubq_u8(p1, tc0u)), vqaddq_u8(p1, tc0u));
  const uint8x16_t q1n = vminq_u8(vmaxq_u8(vhaddq_u8(q2, avg), vqsubq_u8(q1, tc0u)), vqaddq_u8(q1, tc0u));
  const uint8x16_t tc = vsubq_u8(vsubq_u8(tc0u, ap), aq);  // a set mask lane reads as -1
  uint8x16_t np0 = p0, nq0 = q0;
  ApplyDelta(p1, np0, nq0, q1, vandq_u8(tc, mask));
  v[2] = vbslq_u8(ap, p1n, p1);
  v[3] = np0;
  v[4] = nq0;
  v[5] = vbslq_u8(aq, q1n, q1);
}

inline void NormalChroma(uint8x16_t p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t q1, int32_t alpha,
                         int32_t beta, const int8_t tc[4]) {
  const int8x16_t tcs = Spread(tc, kChromaSegments);
  const uint8x16_t mask = vandq_u8(EdgeMask(p1, p0, q0, q1, alpha, beta), vcgtq_s8(tcs, vdupq_n_s8(0)));
  ApplyDelta(p1, p0, q0, q1, vandq_u8(vreinterpretq_u8_s8(tcs), mask));
}

// 16 rows of 8 bytes held as v[r] = row r | row r + 8 become v[c] = column c
// of rows 0-7 | of rows 8-15 (and back: the transpose is its own inverse).
inline void Transpose8x16(uint8x16_t v[8]) {
  uint8x16_t a[8];
  for (int32_t i = 0; i < 8; i += 2) {
    a[i] = vtrn1q_u8(v[i], v[i + 1]);
    a[i + 1] = vtrn2q_u8(v[i], v[i + 1]);
  }
  uint16x8_t b[8];
  for (int32_t i = 0; i < 8; i += 4) {
    for (int32_t j = 0; j < 2; ++j) {
      b[i + j] = vtrn1q_u16(vreinterpretq_u16_u8(a[i + j]), vreinterpretq_u16_u8(a[i + j + 2]));
      b[i + j + 2] = vtrn2q_u16(vreinterpretq_u16_u8(a[i + j]), vreinterpretq_u16_u8(a[i + j + 2]));
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    v[j] = vreinterpretq_u8_u32(vtrn1q_u32(vreinterpretq_u32_u16(b[j]), vreinterpretq_u32_u16(b[j + 4])));
    v[j + 4] = vreinterpretq_u8_u32(vtrn2q_u32(vreinterpretq_u32_u16(b[j]), vreinterpretq_u32_u16(b[j + 4])));
  }
}

inline bool AllNegative(const int8_t v[4]) { return (v[0] & v[1] & v[2] & v[3]) < 0; }

}  // namespace

void qzdec_h264_v_loop_filter_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                               const int8_t* tc0) {
  if (AllNegative(tc0)) return;
  uint8x16_t v[8];
  v[0] = v[7] = vdupq_n_u8(0);
  for (int32_t i = 1; i < 7; ++i) v[i] = vld1q_u8(pix + (i - 4) * stride);
  NormalLuma(v, alpha, beta, tc0);
  for (int32_t i = 2; i < 6; ++i) vst1q_u8(pix + (i - 4) * stride, v[i]);
}

void qzdec_h264_h_loop_filter_luma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                               const int8_t* tc0) {
  if (AllNegative(tc0)) return;
  uint8x16_t v[8];
  for (int32_t r = 0; r < 8; ++r) {
    v[r] = vcombine_u8(vld1_u8(pix - 4 + r * stride), vld1_u8(pix - 4 + (r + 8) * stride));
  }
  Transpose8x16(v);
  NormalLuma(v, alpha, beta, tc0);
  Transpose8x16(v);
  for (int32_t r = 0; r < 8; ++r) {
    vst1_u8(pix - 4 + r * stride, vget_low_u8(v[r]));
    vst1_u8(pix - 4 + (r + 8) * stride, vget_high_u8(v[r]));
  }
}

void qzdec_h264_v_loop_filter_chroma_neon_arch64(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                                                 const int8_t* tc) {
  if (AllNegative(tc)) return;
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
  if (AllNegative(tc)) return;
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
  for (int32_t r = 0; r < 8; ++r) std::memcpy(pix - 2 + r * stride, rows + 4 * r, 4);
}

int32_t init_deblock_neon_arch64(QZ264D_KernelTable* kt) {
  kt->lf_luma_vedge = qzdec_h264_h_loop_filter_luma_neon_arch64;
  kt->lf_chroma_vedge = qzdec_h264_h_loop_filter_chroma_neon_arch64;
  kt->lf_luma_hedge = qzdec_h264_v_loop_filter_luma_neon_arch64;
  kt->lf_chroma_hedge = qzdec_h264_v_loop_filter_chroma_neon_arch64;
  return 4;
}

}  // namespace qz264d

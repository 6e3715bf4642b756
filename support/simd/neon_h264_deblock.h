// The H.264 normal (bS 1 to 3) edge filter in NEON lanes, shared by the
// decoder's loop filter and the encoder's reconstruction deblocking, which
// must filter identically: one line of an edge per lane, every decision a
// lane mask, lanes a filter leaves alone carried through unchanged.
#ifndef SUPPORT_SIMD_NEON_H264_DEBLOCK_H
#define SUPPORT_SIMD_NEON_H264_DEBLOCK_H

#include <cstdint>
#include <cstring>

#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace rtc_neon {
namespace h264_deblock {

// Lanes where a < limit; the limits are plain integers (table values), so
// one above the byte range passes every lane and one at or below 0 none.
inline uint8x16_t Below(uint8x16_t a, int32_t limit) {
  if (limit > 255) return vdupq_n_u8(0xFF);
  if (limit <= 0) return vdupq_n_u8(0);
  return vcltq_u8(a, vdupq_n_u8(static_cast<uint8_t>(limit)));
}

// The filter-on mask of every line: |p0 - q0| < alpha, |p1 - p0| < beta,
// |q1 - q0| < beta.
inline uint8x16_t EdgeMask(uint8x16_t p1, uint8x16_t p0, uint8x16_t q0, uint8x16_t q1, int32_t alpha,
                           int32_t beta) {
  return vandq_u8(Below(vabdq_u8(p0, q0), alpha),
                  vandq_u8(Below(vabdq_u8(p1, p0), beta), Below(vabdq_u8(q1, q0), beta)));
}

// Four lines per segment: a 16-line edge of four 4-line segments.
constexpr uint8_t kFourLinesPerSegment[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};

// Four segment values over 16 lanes by the lane-to-segment map `index` (an
// index of 16 or more gives 0).
inline int8x16_t Spread(const int8_t v[4], const uint8_t index[16]) {
  uint32_t word;
  std::memcpy(&word, v, 4);
  return vreinterpretq_s8_u8(vqtbl1q_u8(vreinterpretq_u8_u32(vdupq_n_u32(word)), vld1q_u8(index)));
}

// True when every segment's tc0 is negative (no line of the edge filtered).
inline bool AllSegmentsOff(const int8_t tc0[4]) { return (tc0[0] & tc0[1] & tc0[2] & tc0[3]) < 0; }

// Clip3(-tc, tc, ((q0 - p0) * 4 + (p1 - q1) + 4) >> 3) in 16-bit lanes.
inline int16x8_t Delta(uint8x8_t p1, uint8x8_t p0, uint8x8_t q0, uint8x8_t q1, int16x8_t tc) {
  const int16x8_t d0 = vreinterpretq_s16_u16(vsubl_u8(q0, p0));
  const int16x8_t d1 = vreinterpretq_s16_u16(vsubl_u8(p1, q1));
  const int16x8_t raw = vshrq_n_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(d0, 2), d1), vdupq_n_s16(4)), 3);
  return vmaxq_s16(vminq_s16(raw, tc), vnegq_s16(tc));
}

// p0 + delta and q0 - delta, saturated to 0..255; tc is zero outside the
// filtered lanes, so the other lanes keep their samples.
inline void ApplyDelta(uint8x16_t p1, uint8x16_t& p0, uint8x16_t& q0, uint8x16_t q1, uint8x16_t tcMasked) {
  const int16x8_t tcLo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(tcMasked)));
  const int16x8_t tcHi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(tcMasked)));
  const int16x8_t dLo = Delta(vget_low_u8(p1), vget_low_u8(p0), vget_low_u8(q0), vget_low_u8(q1), tcLo);
  const int16x8_t dHi = Delta(vget_high_u8(p1), vget_high_u8(p0), vget_high_u8(q0), vget_high_u8(q1), tcHi);
  const int16x8_t p0Lo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(p0)));
  const int16x8_t p0Hi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(p0)));
  const int16x8_t q0Lo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(q0)));
  const int16x8_t q0Hi = vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(q0)));
  p0 = vcombine_u8(vqmovun_s16(vaddq_s16(p0Lo, dLo)), vqmovun_s16(vaddq_s16(p0Hi, dHi)));
  q0 = vcombine_u8(vqmovun_s16(vsubq_s16(q0Lo, dLo)), vqmovun_s16(vsubq_s16(q0Hi, dHi)));
}

// Luma, bS below 4, on the lines p2..q2 held in v[1]..v[6] (v[0], v[7] are
// not read), 16 lines of four segments.
inline void NormalLuma(uint8x16_t v[8], int32_t alpha, int32_t beta, const int8_t tc0[4]) {
  const uint8x16_t p2 = v[1], p1 = v[2], p0 = v[3], q0 = v[4], q1 = v[5], q2 = v[6];
  const int8x16_t tcs = Spread(tc0, kFourLinesPerSegment);
  const uint8x16_t mask = vandq_u8(EdgeMask(p1, p0, q0, q1, alpha, beta), vcgeq_s8(tcs, vdupq_n_s8(0)));
  const uint8x16_t tc0u = vandq_u8(vreinterpretq_u8_s8(tcs), mask);
  const uint8x16_t ap = vandq_u8(Below(vabdq_u8(p2, p0), beta), mask);
  const uint8x16_t aq = vandq_u8(Below(vabdq_u8(q2, q0), beta), mask);
  const uint8x16_t avg = vrhaddq_u8(p0, q0);
  const uint8x16_t p1n = vminq_u8(vmaxq_u8(vhaddq_u8(p2, avg), vqsubq_u8(p1, tc0u)), vqaddq_u8(p1, tc0u));
  const uint8x16_t q1n = vminq_u8(vmaxq_u8(vhaddq_u8(q2, avg), vqsubq_u8(q1, tc0u)), vqaddq_u8(q1, tc0u));
  // tc = tc0 + 1 for each side whose second sample is filtered (a set mask
  // lane reads as -1).
  const uint8x16_t tc = vsubq_u8(vsubq_u8(tc0u, ap), aq);
  uint8x16_t np0 = p0, nq0 = q0;
  ApplyDelta(p1, np0, nq0, q1, vandq_u8(tc, mask));
  v[2] = vbslq_u8(ap, p1n, p1);
  v[3] = np0;
  v[4] = nq0;
  v[5] = vbslq_u8(aq, q1n, q1);
}

// The eight columns p3..q3 of a 16-line vertical edge at pix, as the lane
// layout of a horizontal edge; StoreColumns writes them back.
inline void LoadColumns(const uint8_t* pix, int32_t stride, uint8x16_t v[8]) {
  for (int32_t r = 0; r < 8; ++r) {
    v[r] = vcombine_u8(vld1_u8(pix - 4 + r * stride), vld1_u8(pix - 4 + (r + 8) * stride));
  }
  Transpose8x16(v);
}

inline void StoreColumns(uint8_t* pix, int32_t stride, uint8x16_t v[8]) {
  Transpose8x16(v);
  for (int32_t r = 0; r < 8; ++r) {
    vst1_u8(pix - 4 + r * stride, vget_low_u8(v[r]));
    vst1_u8(pix - 4 + (r + 8) * stride, vget_high_u8(v[r]));
  }
}

}  // namespace h264_deblock
}  // namespace rtc_neon

#endif  // SUPPORT_SIMD_NEON_H264_DEBLOCK_H

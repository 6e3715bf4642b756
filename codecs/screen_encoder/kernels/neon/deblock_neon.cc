// NEON deblocking edge filters: the decisions of all lines are evaluated at
// once and become lane masks that pick filtered or unfiltered samples, so no
// line takes a branch. Luma works in signed 16-bit lanes, one lane per line
// (8 lines); vertical edges are transposed in registers into that layout
// and back. Chroma works on the 4 lines of a segment in the low lanes.
#include "codecs/screen_encoder/kernels/neon/deblock_neon.h"

#include <cstring>

#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qze {

namespace {

// Byte indexes that spread the first line (a) or the last line (b) of each
// 4-line segment over the segment's four 16-bit lanes.
constexpr uint8_t kFirstLine[16] = {0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9};
constexpr uint8_t kLastLine[16] = {6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15};

inline int16x8_t Spread(int16x8_t v, const uint8_t* index) {
  return vreinterpretq_s16_u8(vqtbl1q_u8(vreinterpretq_u8_s16(v), vld1q_u8(index)));
}
inline uint16x8_t Spread(uint16x8_t v, const uint8_t* index) {
  return vreinterpretq_u16_u8(vqtbl1q_u8(vreinterpretq_u8_u16(v), vld1q_u8(index)));
}

inline int16x8_t Clamp(int16x8_t v, int16x8_t lo, int16x8_t hi) { return vminq_s16(vmaxq_s16(v, lo), hi); }

inline int32_t ClampScalar(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Filters the 8 lines of one luma edge. s[0..7] hold p3, p2, p1, p0, q0,
// q1, q2, q3, one line per lane; s[1..6] are replaced by their results.
// beta and the two tc values are clamped beforehand to ranges in which
// every comparison and clip gives what the unclamped value gives, so all
// arithmetic fits 16-bit lanes.
void FilterLumaLines(uint8x8_t s[8], int32_t beta, int32_t tc0, int32_t tc1) {
  const int16x8_t p3 = rtc_neon::Widen(s[0]), p2 = rtc_neon::Widen(s[1]), p1 = rtc_neon::Widen(s[2]), p0 = rtc_neon::Widen(s[3]);
  const int16x8_t q0 = rtc_neon::Widen(s[4]), q1 = rtc_neon::Widen(s[5]), q2 = rtc_neon::Widen(s[6]), q3 = rtc_neon::Widen(s[7]);
  const int16x8_t tc = vcombine_s16(vdup_n_s16(static_cast<int16_t>(tc0)), vdup_n_s16(static_cast<int16_t>(tc1)));
  const int16x8_t zero = vdupq_n_s16(0);
  const int16x8_t maxSample = vdupq_n_s16(255);

  // Second differences of each line and the per-segment decisions.
  const int16x8_t dp = vabsq_s16(vaddq_s16(vsubq_s16(p2, vshlq_n_s16(p1, 1)), p0));
  const int16x8_t dq = vabsq_s16(vaddq_s16(vsubq_s16(q2, vshlq_n_s16(q1, 1)), q0));
  const int16x8_t dpSeg = vaddq_s16(Spread(dp, kFirstLine), Spread(dp, kLastLine));
  const int16x8_t dqSeg = vaddq_s16(Spread(dq, kFirstLine), Spread(dq, kLastLine));
  const uint16x8_t on = vcltq_s16(vaddq_s16(dpSeg, dqSeg), vdupq_n_s16(static_cast<int16_t>(beta)));
  const int16x8_t sideThr = vdupq_n_s16(static_cast<int16_t>((beta + (beta >> 1)) >> 3));
  const uint16x8_t dEp = vcltq_s16(dpSeg, sideThr);
  const uint16x8_t dEq = vcltq_s16(dqSeg, sideThr);

  const uint16x8_t strongLine = vandq_u16(
      vandq_u16(vcltq_s16(vshlq_n_s16(vaddq_s16(dp, dq), 1), vdupq_n_s16(static_cast<int16_t>(beta >> 2))),
                vcltq_s16(vaddq_s16(vabdq_s16(p3, p0), vabdq_s16(q0, q3)),
                          vdupq_n_s16(static_cast<int16_t>(beta >> 3)))),
      vcltq_s16(vabdq_s16(p0, q0), vshrq_n_s16(vaddq_s16(vmulq_n_s16(tc, 5), vdupq_n_s16(1)), 1)));
  const uint16x8_t strong = vandq_u16(Spread(strongLine, kFirstLine), Spread(strongLine, kLastLine));

  // Strong filter, each result within twice tc of its input.
  const int16x8_t tc2 = vshlq_n_s16(tc, 1);
  const int16x8_t four = vdupq_n_s16(4);
  const int16x8_t two = vdupq_n_s16(2);
  const int16x8_t pq0 = vaddq_s16(p0, q0);
  const int16x8_t sp0 = vshrq_n_s16(
      vaddq_s16(vaddq_s16(vaddq_s16(p2, q1), vshlq_n_s16(vaddq_s16(p1, pq0), 1)), four), 3);
  const int16x8_t sp1 = vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(p2, p1), pq0), two), 2);
  const int16x8_t sp2 = vshrq_n_s16(
      vaddq_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(p3, 1), vmulq_n_s16(p2, 3)), vaddq_s16(p1, pq0)), four), 3);
  const int16x8_t sq0 = vshrq_n_s16(
      vaddq_s16(vaddq_s16(vaddq_s16(p1, q2), vshlq_n_s16(vaddq_s16(q1, pq0), 1)), four), 3);
  const int16x8_t sq1 = vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(q2, q1), pq0), two), 2);
  const int16x8_t sq2 = vshrq_n_s16(
      vaddq_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(q3, 1), vmulq_n_s16(q2, 3)), vaddq_s16(q1, pq0)), four), 3);
  auto nearTo = [&](int16x8_t v, int16x8_t centre) {
    return Clamp(v, vsubq_s16(centre, tc2), vaddq_s16(centre, tc2));
  };

  // Normal filter.
  const int16x8_t raw = vshrq_n_s16(
      vaddq_s16(vsubq_s16(vmulq_n_s16(vsubq_s16(q0, p0), 9), vmulq_n_s16(vsubq_s16(q1, p1), 3)),
                vdupq_n_s16(8)),
      4);
  const uint16x8_t normalOn = vcltq_s16(vabsq_s16(raw), vmulq_n_s16(tc, 10));
  const int16x8_t delta = Clamp(raw, vnegq_s16(tc), tc);
  const int16x8_t np0 = Clamp(vaddq_s16(p0, delta), zero, maxSample);
  const int16x8_t nq0 = Clamp(vsubq_s16(q0, delta), zero, maxSample);
  const int16x8_t half = vshrq_n_s16(tc, 1);
  const int16x8_t one = vdupq_n_s16(1);
  const int16x8_t deltaP = Clamp(
      vshrq_n_s16(vaddq_s16(vsubq_s16(vshrq_n_s16(vaddq_s16(vaddq_s16(p2, p0), one), 1), p1), delta), 1),
      vnegq_s16(half), half);
  const int16x8_t deltaQ = Clamp(
      vshrq_n_s16(vsubq_s16(vsubq_s16(vshrq_n_s16(vaddq_s16(vaddq_s16(q2, q0), one), 1), q1), delta), 1),
      vnegq_s16(half), half);
  const int16x8_t np1 = Clamp(vaddq_s16(p1, deltaP), zero, maxSample);
  const int16x8_t nq1 = Clamp(vaddq_s16(q1, deltaQ), zero, maxSample);

  const uint16x8_t useStrong = vandq_u16(on, strong);
  const uint16x8_t useNormal = vandq_u16(vbicq_u16(on, strong), normalOn);
  const int16x8_t rp0 = vbslq_s16(useStrong, nearTo(sp0, p0), vbslq_s16(useNormal, np0, p0));
  const int16x8_t rq0 = vbslq_s16(useStrong, nearTo(sq0, q0), vbslq_s16(useNormal, nq0, q0));
  const int16x8_t rp1 = vbslq_s16(useStrong, nearTo(sp1, p1), vbslq_s16(vandq_u16(useNormal, dEp), np1, p1));
  const int16x8_t rq1 = vbslq_s16(useStrong, nearTo(sq1, q1), vbslq_s16(vandq_u16(useNormal, dEq), nq1, q1));
  const int16x8_t rp2 = vbslq_s16(useStrong, nearTo(sp2, p2), p2);
  const int16x8_t rq2 = vbslq_s16(useStrong, nearTo(sq2, q2), q2);
  s[1] = vqmovun_s16(rp2);
  s[2] = vqmovun_s16(rp1);
  s[3] = vqmovun_s16(rp0);
  s[4] = vqmovun_s16(rq0);
  s[5] = vqmovun_s16(rq1);
  s[6] = vqmovun_s16(rq2);
}

// beta beyond 32767 behaves like 32767 (every decision already passes at
// that value); a value that reads negative as a signed word filters nothing,
// like 0. tc at or below 0 filters nothing, and from 1000 on no clip or
// threshold can bind.
struct LumaParams {
  int32_t beta;
  int32_t tc0;
  int32_t tc1;
};
inline LumaParams ClampLumaParams(const uint32_t* beta, const int32_t* tc) {
  return {ClampScalar(static_cast<int32_t>(beta[0]), 0, 32767), ClampScalar(tc[0], 0, 1000),
          ClampScalar(tc[1], 0, 1000)};
}

// The chroma delta, Clip3(-tc, tc, ((q0 - p0) * 4 + p1 - q1 + 4) >> 3), and
// the two filtered samples, in the low lanes.
inline void FilterChromaLines(int16x8_t p1, int16x8_t p0, int16x8_t q0, int16x8_t q1, int32_t tc,
                              uint8x8_t* np0, uint8x8_t* nq0) {
  const int16x8_t t = vdupq_n_s16(static_cast<int16_t>(tc));
  const int16x8_t raw = vshrq_n_s16(
      vaddq_s16(vaddq_s16(vshlq_n_s16(vsubq_s16(q0, p0), 2), vsubq_s16(p1, q1)), vdupq_n_s16(4)), 3);
  const int16x8_t delta = Clamp(raw, vnegq_s16(t), t);
  *np0 = vqmovun_s16(vaddq_s16(p0, delta));
  *nq0 = vqmovun_s16(vsubq_s16(q0, delta));
}

template <int kLane>
inline void Store2(uint8_t* p, uint8x8_t v) {
  const uint16_t w = vget_lane_u16(vreinterpret_u16_u8(v), kLane);
  std::memcpy(p, &w, 2);
}

// Deltas of the chroma filter never exceed 159 in magnitude, so larger tc
// values clip nothing more than 255 does.
inline int32_t ChromaTc(int32_t tc) { return tc > 255 ? 255 : tc; }

}  // namespace

void DeblockingFilterLumaVer8x8NeonAArch64(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                           const int32_t* tc, const int32_t* /*noFilterP*/,
                                           const int32_t* /*noFilterQ*/) {
  const LumaParams k = ClampLumaParams(beta, tc);
  uint8x8_t s[8];
  uint8_t* first = pix - 4;
  for (int32_t line = 0; line < 8; ++line) s[line] = vld1_u8(first + line * stride);
  rtc_neon::Transpose8x8(s);
  FilterLumaLines(s, k.beta, k.tc0, k.tc1);
  rtc_neon::Transpose8x8(s);
  for (int32_t line = 0; line < 8; ++line) vst1_u8(first + line * stride, s[line]);
}

void DeblockingFilterLumaHor8x8NeonAArch64(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                           const int32_t* tc, const int32_t* /*noFilterP*/,
                                           const int32_t* /*noFilterQ*/) {
  const LumaParams k = ClampLumaParams(beta, tc);
  uint8x8_t s[8];
  for (int32_t row = 0; row < 8; ++row) s[row] = vld1_u8(pix + (row - 4) * stride);
  FilterLumaLines(s, k.beta, k.tc0, k.tc1);
  for (int32_t row = 1; row < 7; ++row) vst1_u8(pix + (row - 4) * stride, s[row]);
}

void DeblockingFilterChromaVer4x4NeonAArch64(uint8_t* pix, int32_t stride, int32_t tc,
                                             uint8_t /*filterP*/, uint8_t /*filterQ*/) {
  if (tc <= 0) return;
  // Lines as 4-byte words p1 p0 q0 q1, regrouped into p1 | p0 | q0 | q1 of
  // the 4 lines.
  uint8_t* first = pix - 2;
  uint32_t words[4];
  for (int32_t line = 0; line < 4; ++line) std::memcpy(&words[line], first + line * stride, 4);
  static constexpr uint8_t kRegroup[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  const uint8x16_t byPosition = vqtbl1q_u8(vreinterpretq_u8_u32(vld1q_u32(words)), vld1q_u8(kRegroup));
  const int16x8_t p1p0 = rtc_neon::Widen(vget_low_u8(byPosition));
  const int16x8_t q0q1 = rtc_neon::Widen(vget_high_u8(byPosition));
  uint8x8_t np0, nq0;
  FilterChromaLines(p1p0, vextq_s16(p1p0, p1p0, 4), q0q1, vextq_s16(q0q1, q0q1, 4), ChromaTc(tc), &np0, &nq0);
  // p0 and q0 of line i land in bytes 2i and 2i + 1.
  const uint8x8_t pairs = vzip1_u8(np0, nq0);
  Store2<0>(pix - 1, pairs);
  Store2<1>(pix - 1 + stride, pairs);
  Store2<2>(pix - 1 + 2 * stride, pairs);
  Store2<3>(pix - 1 + 3 * stride, pairs);
}

void DeblockingFilterChromaHor4x4NeonAArch64(uint8_t* pix, int32_t stride, int32_t tc,
                                             uint8_t filterP, uint8_t filterQ) {
  if (tc <= 0) return;
  const int16x8_t p1 = rtc_neon::Widen(rtc_neon::Load4Dup(pix - 2 * stride));
  const int16x8_t p0 = rtc_neon::Widen(rtc_neon::Load4Dup(pix - stride));
  const int16x8_t q0 = rtc_neon::Widen(rtc_neon::Load4Dup(pix));
  const int16x8_t q1 = rtc_neon::Widen(rtc_neon::Load4Dup(pix + stride));
  uint8x8_t np0, nq0;
  FilterChromaLines(p1, p0, q0, q1, ChromaTc(tc), &np0, &nq0);
  if (filterP != 0) rtc_neon::Store4(pix - stride, np0);
  if (filterQ != 0) rtc_neon::Store4(pix, nq0);
}

}  // namespace qze

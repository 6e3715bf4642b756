// NEON deblocking of one 8-line edge unit, luma and chroma, vertical and
// horizontal. The eight lines are the eight lanes of a vector: a vertical
// edge is loaded as eight rows and transposed so that each vector holds one
// column across the edge; a horizontal edge's rows are those vectors
// already. The per-segment decisions (filter or not, strong or weak, the
// second samples of the weak filter) use lines 0 and 3 of a segment only
// and are taken in scalar code from the vector measures; the filters run
// on all eight lines at once and masks pick the result per lane.
//
// Each kernel gives the plain kernel's samples for every input, the
// protection flags and per-segment beta included, reads only the samples
// the plain kernel reads and writes only samples the plain kernel may
// change in that segment (a side it filters), never a protected side.
#include <cstddef>
#include <cstring>

#include "codecs/h265_decoder/kernels/qz265d_loop_filter_kernels.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

namespace {

// Beyond this tc every comparison and clip with tc behaves alike for 8-bit
// samples, so the vector lanes hold tc clamped to it (and a negative tc
// filters nothing, like 0).
constexpr int32_t kTcCeiling = 1000;
constexpr uint16_t kLaneOn = 0xFFFF;

inline int32_t ClampTc(int32_t tc) { return tc < 0 ? 0 : (tc > kTcCeiling ? kTcCeiling : tc); }



inline int16x8_t Clamp(int16x8_t v, int16x8_t lo, int16x8_t hi) { return vminq_s16(vmaxq_s16(v, lo), hi); }

// Filters c[0..7] = p3, p2, p1, p0, q0, q1, q2, q3 (lane = line). Sets
// writeP[k] / writeQ[k] to the number of samples next to the edge that
// segment k may have changed on each side (0, 2 or 3).
void LumaCore(uint8x8_t* c, const int32_t* beta, const int32_t* tc, const int32_t* noP, const int32_t* noQ,
              int32_t* writeP, int32_t* writeQ) {
  const int16x8_t p3 = rtc_neon::Widen(c[0]), p2 = rtc_neon::Widen(c[1]), p1 = rtc_neon::Widen(c[2]), p0 = rtc_neon::Widen(c[3]);
  const int16x8_t q0 = rtc_neon::Widen(c[4]), q1 = rtc_neon::Widen(c[5]), q2 = rtc_neon::Widen(c[6]), q3 = rtc_neon::Widen(c[7]);
  // Second differences and the strong-filter measures of every line.
  int16_t dp[8], dq[8], flat[8], step[8];
  vst1q_s16(dp, vabsq_s16(vaddq_s16(vsubq_s16(p2, vshlq_n_s16(p1, 1)), p0)));
  vst1q_s16(dq, vabsq_s16(vaddq_s16(vsubq_s16(q2, vshlq_n_s16(q1, 1)), q0)));
  vst1q_s16(flat, vaddq_s16(vabdq_s16(p3, p0), vabdq_s16(q0, q3)));
  vst1q_s16(step, vabdq_s16(p0, q0));

  uint16_t strongLane[8], weakLane[8], p1Lane[8], q1Lane[8], pLane[8], qLane[8];
  int16_t tcLane[8];
  for (int k = 0; k < 2; ++k) {
    const int32_t a = 4 * k;
    const int32_t b = 4 * k + 3;
    const int32_t betaK = beta[k];
    const int32_t tcK = ClampTc(tc[k]);
    const int32_t dpq0 = dp[a] + dq[a];
    const int32_t dpq3 = dp[b] + dq[b];
    bool on = dpq0 + dpq3 < betaK;
    bool strong = false;
    bool filterP1 = false;
    bool filterQ1 = false;
    if (on) {
      const int32_t strongStep = (5 * tcK + 1) >> 1;
      strong = 2 * dpq0 < (betaK >> 2) && flat[a] < (betaK >> 3) && step[a] < strongStep &&
               2 * dpq3 < (betaK >> 2) && flat[b] < (betaK >> 3) && step[b] < strongStep;
      const int32_t sideThreshold = (betaK + (betaK >> 1)) >> 3;
      filterP1 = dp[a] + dp[b] < sideThreshold;
      filterQ1 = dq[a] + dq[b] < sideThreshold;
    }
    const bool sideP = on && noP[k] == 0;
    const bool sideQ = on && noQ[k] == 0;
    writeP[k] = sideP ? (strong ? 3 : 2) : 0;
    writeQ[k] = sideQ ? (strong ? 3 : 2) : 0;
    for (int32_t lane = a; lane <= b; ++lane) {
      strongLane[lane] = on && strong ? kLaneOn : 0;
      weakLane[lane] = on && !strong ? kLaneOn : 0;
      p1Lane[lane] = filterP1 ? kLaneOn : 0;
      q1Lane[lane] = filterQ1 ? kLaneOn : 0;
      pLane[lane] = sideP ? kLaneOn : 0;
      qLane[lane] = sideQ ? kLaneOn : 0;
      tcLane[lane] = static_cast<int16_t>(tcK);
    }
  }
  if ((writeP[0] | writeP[1] | writeQ[0] | writeQ[1]) == 0) {
    return;
  }
  const uint16x8_t strongM = vld1q_u16(strongLane);
  const uint16x8_t pM = vld1q_u16(pLane);
  const uint16x8_t qM = vld1q_u16(qLane);
  const int16x8_t tcv = vld1q_s16(tcLane);
  const int16x8_t four = vdupq_n_s16(4);
  const int16x8_t two = vdupq_n_s16(2);

  // Strong filter.
  const int16x8_t t2 = vshlq_n_s16(tcv, 1);
  const int16x8_t p0p1q0 = vaddq_s16(vaddq_s16(p0, p1), q0);
  const int16x8_t q0q1p0 = vaddq_s16(vaddq_s16(q0, q1), p0);
  const int16x8_t p0s = Clamp(
      vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(p2, vshlq_n_s16(p0p1q0, 1)), q1), four), 3),
      vsubq_s16(p0, t2), vaddq_s16(p0, t2));
  const int16x8_t p1s = Clamp(vshrq_n_s16(vaddq_s16(vaddq_s16(p2, p0p1q0), two), 2), vsubq_s16(p1, t2),
                              vaddq_s16(p1, t2));
  const int16x8_t p2s = Clamp(
      vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(p3, 1), vmulq_n_s16(p2, 3)), p0p1q0), four), 3),
      vsubq_s16(p2, t2), vaddq_s16(p2, t2));
  const int16x8_t q0s = Clamp(
      vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(q2, vshlq_n_s16(q0q1p0, 1)), p1), four), 3),
      vsubq_s16(q0, t2), vaddq_s16(q0, t2));
  const int16x8_t q1s = Clamp(vshrq_n_s16(vaddq_s16(vaddq_s16(q2, q0q1p0), two), 2), vsubq_s16(q1, t2),
                              vaddq_s16(q1, t2));
  const int16x8_t q2s = Clamp(
      vshrq_n_s16(vaddq_s16(vaddq_s16(vaddq_s16(vshlq_n_s16(q3, 1), vmulq_n_s16(q2, 3)), q0q1p0), four), 3),
      vsubq_s16(q2, t2), vaddq_s16(q2, t2));

  // Weak filter: lines whose step is below 10 tc.
  int16x8_t delta = vshrq_n_s16(
      vaddq_s16(vsubq_s16(vmulq_n_s16(vsubq_s16(q0, p0), 9), vmulq_n_s16(vsubq_s16(q1, p1), 3)), vdupq_n_s16(8)), 4);
  const uint16x8_t lineM = vandq_u16(vld1q_u16(weakLane), vcltq_s16(vabsq_s16(delta), vmulq_n_s16(tcv, 10)));
  delta = Clamp(delta, vnegq_s16(tcv), tcv);
  const int16x8_t tcHalf = vshrq_n_s16(tcv, 1);
  const int16x8_t p0w = vaddq_s16(p0, delta);
  const int16x8_t q0w = vsubq_s16(q0, delta);
  const int16x8_t p1w = vaddq_s16(
      p1, Clamp(vshrq_n_s16(vaddq_s16(vsubq_s16(vrhaddq_s16(p2, p0), p1), delta), 1), vnegq_s16(tcHalf), tcHalf));
  const int16x8_t q1w = vaddq_s16(
      q1, Clamp(vshrq_n_s16(vsubq_s16(vsubq_s16(vrhaddq_s16(q2, q0), q1), delta), 1), vnegq_s16(tcHalf), tcHalf));

  const uint16x8_t sp = vandq_u16(strongM, pM);
  const uint16x8_t sq = vandq_u16(strongM, qM);
  const uint16x8_t wp = vandq_u16(lineM, pM);
  const uint16x8_t wq = vandq_u16(lineM, qM);
  const uint16x8_t wp1 = vandq_u16(wp, vld1q_u16(p1Lane));
  const uint16x8_t wq1 = vandq_u16(wq, vld1q_u16(q1Lane));
  c[1] = vqmovun_s16(vbslq_s16(sp, p2s, p2));
  c[2] = vqmovun_s16(vbslq_s16(sp, p1s, vbslq_s16(wp1, p1w, p1)));
  c[3] = vqmovun_s16(vbslq_s16(sp, p0s, vbslq_s16(wp, p0w, p0)));
  c[4] = vqmovun_s16(vbslq_s16(sq, q0s, vbslq_s16(wq, q0w, q0)));
  c[5] = vqmovun_s16(vbslq_s16(sq, q1s, vbslq_s16(wq1, q1w, q1)));
  c[6] = vqmovun_s16(vbslq_s16(sq, q2s, q2));
}

// delta of the chroma filter for 8 lines; tc per lane (0 where the segment
// is off).
inline int16x8_t ChromaDelta(uint8x8_t p1, uint8x8_t p0, uint8x8_t q0, uint8x8_t q1, int16x8_t tcv) {
  const int16x8_t d = vshrq_n_s16(
      vaddq_s16(vsubq_s16(vaddq_s16(vshlq_n_s16(vsubq_s16(rtc_neon::Widen(q0), rtc_neon::Widen(p0)), 2), rtc_neon::Widen(p1)), rtc_neon::Widen(q1)),
                vdupq_n_s16(4)),
      3);
  return Clamp(d, vnegq_s16(tcv), tcv);
}

inline int16x8_t ChromaTc(const int32_t* tc) {
  int16_t lanes[8];
  for (int32_t lane = 0; lane < 8; ++lane) {
    lanes[lane] = static_cast<int16_t>(ClampTc(tc[lane >> 2]));
  }
  return vld1q_s16(lanes);
}

}  // namespace

void DeblockingFilterLumaVerNeon(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc,
                                 const int32_t* noP, const int32_t* noQ) {
  uint8x8_t c[8];
  for (int32_t line = 0; line < 8; ++line) {
    c[line] = vld1_u8(q0 + Off(line, stride) - 4);
  }
  rtc_neon::Transpose8x8(c);
  int32_t writeP[2], writeQ[2];
  LumaCore(c, beta, tc, noP, noQ, writeP, writeQ);
  if ((writeP[0] | writeP[1] | writeQ[0] | writeQ[1]) == 0) {
    return;
  }
  rtc_neon::Transpose8x8(c);
  for (int32_t line = 0; line < 8; ++line) {
    const int32_t k = line >> 2;
    uint8_t row[8];
    vst1_u8(row, c[line]);
    uint8_t* q = q0 + Off(line, stride);
    std::memcpy(q - writeP[k], row + 4 - writeP[k], static_cast<size_t>(writeP[k]));
    std::memcpy(q, row + 4, static_cast<size_t>(writeQ[k]));
  }
}

void DeblockingFilterLumaHorNeon(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc,
                                 const int32_t* noP, const int32_t* noQ) {
  uint8x8_t c[8];
  for (int32_t i = 0; i < 8; ++i) {
    c[i] = vld1_u8(q0 + Off(i - 4, stride));
  }
  int32_t writeP[2], writeQ[2];
  LumaCore(c, beta, tc, noP, noQ, writeP, writeQ);
  for (int32_t j = 0; j < 3; ++j) {
    uint8_t rowP[8], rowQ[8];
    vst1_u8(rowP, c[3 - j]);
    vst1_u8(rowQ, c[4 + j]);
    for (int32_t k = 0; k < 2; ++k) {
      if (j < writeP[k]) {
        std::memcpy(q0 + Off(-1 - j, stride) + 4 * k, rowP + 4 * k, 4);
      }
      if (j < writeQ[k]) {
        std::memcpy(q0 + Off(j, stride) + 4 * k, rowQ + 4 * k, 4);
      }
    }
  }
}

void DeblockingFilterChromaVerNeon(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                                   const int32_t* noQ) {
  if (tc[0] <= 0 && tc[1] <= 0) {
    return;
  }
  // Four samples per line (p1, p0, q0, q1), deinterleaved into four vectors.
  // Lines of a segment that is off are not read.
  uint8_t lines[32] = {};
  for (int32_t line = 0; line < 8; ++line) {
    if (tc[line >> 2] > 0) {
      std::memcpy(lines + 4 * line, q0 + Off(line, stride) - 2, 4);
    }
  }
  uint8x8x4_t v = vld4_u8(lines);
  const int16x8_t delta = ChromaDelta(v.val[0], v.val[1], v.val[2], v.val[3], ChromaTc(tc));
  v.val[1] = vqmovun_s16(vaddq_s16(rtc_neon::Widen(v.val[1]), delta));
  v.val[2] = vqmovun_s16(vsubq_s16(rtc_neon::Widen(v.val[2]), delta));
  vst4_u8(lines, v);
  for (int32_t line = 0; line < 8; ++line) {
    const int32_t k = line >> 2;
    if (tc[k] <= 0) {
      continue;
    }
    uint8_t* q = q0 + Off(line, stride);
    if (noP[k] == 0) {
      q[-1] = lines[4 * line + 1];
    }
    if (noQ[k] == 0) {
      q[0] = lines[4 * line + 2];
    }
  }
}

void DeblockingFilterChromaHorNeon(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                                   const int32_t* noQ) {
  if (tc[0] <= 0 && tc[1] <= 0) {
    return;
  }
  uint8_t* rowP0 = q0 - stride;
  // Rows p1, p0, q0, q1; the half of a segment that is off is not read.
  uint8_t rows[4][8] = {};
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t k = 0; k < 2; ++k) {
      if (tc[k] > 0) {
        std::memcpy(rows[i] + 4 * k, q0 + Off(i - 2, stride) + 4 * k, 4);
      }
    }
  }
  const uint8x8_t p1 = vld1_u8(rows[0]);
  const uint8x8_t p0 = vld1_u8(rows[1]);
  const uint8x8_t q0v = vld1_u8(rows[2]);
  const uint8x8_t q1 = vld1_u8(rows[3]);
  const int16x8_t delta = ChromaDelta(p1, p0, q0v, q1, ChromaTc(tc));
  uint8_t newP[8], newQ[8];
  vst1_u8(newP, vqmovun_s16(vaddq_s16(rtc_neon::Widen(p0), delta)));
  vst1_u8(newQ, vqmovun_s16(vsubq_s16(rtc_neon::Widen(q0v), delta)));
  for (int32_t k = 0; k < 2; ++k) {
    if (tc[k] <= 0) {
      continue;
    }
    if (noP[k] == 0) {
      std::memcpy(rowP0 + 4 * k, newP + 4 * k, 4);
    }
    if (noQ[k] == 0) {
      std::memcpy(q0 + 4 * k, newQ + 4 * k, 4);
    }
  }
}

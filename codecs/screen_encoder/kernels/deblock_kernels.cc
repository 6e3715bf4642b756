// The deblocking edge filters of H.265 for 8-bit samples (one 8-line luma
// edge of two 4-line segments, one 4-line chroma edge at a time, boundary
// parameters already derived) and the smoothing of intra reference samples.
#include <algorithm>
#include <cstdlib>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

// Smooths samples across block edges and along the reference arrays used for intra prediction. The
// public deblocking functions differ only in the two steps they pass: one crosses the edge, the
// other moves to the next line, so a single routine serves both directions. FilterLumaEdge decides
// per segment whether to filter and how strongly, while FilterChromaEdge applies one fixed filter.
// All work is done in place, so samples needed later are read before they are overwritten.
inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }
inline uint8_t Clip1(int32_t v) { return static_cast<uint8_t>(Clip3(0, 255, v)); }

// across: step to the neighbour across the edge; along: step to the next line.
void FilterLumaEdge(uint8_t* pix, int32_t across, int32_t along, const uint32_t* beta,
                    const int32_t* tc, const int32_t* noFilterP, const int32_t* noFilterQ) {
  // Each 4-line segment has its own beta, tc and side flags, and is decided independently.
  for (int32_t seg = 0; seg < 2; ++seg) {
    uint8_t* base = pix + seg * 4 * along;
    const int32_t b = static_cast<int32_t>(beta[seg]);
    const int32_t t = tc[seg];
    // k counts away from the edge on either side, and pix addresses the first sample on the Q
    // side.
    auto P = [&](int32_t line, int32_t k) -> int32_t { return base[line * along - (k + 1) * across]; };
    auto Q = [&](int32_t line, int32_t k) -> int32_t { return base[line * along + k * across]; };
    const int32_t dp0 = std::abs(P(0, 2) - 2 * P(0, 1) + P(0, 0));
    const int32_t dq0 = std::abs(Q(0, 2) - 2 * Q(0, 1) + Q(0, 0));
    const int32_t dp3 = std::abs(P(3, 2) - 2 * P(3, 1) + P(3, 0));
    const int32_t dq3 = std::abs(Q(3, 2) - 2 * Q(3, 1) + Q(3, 0));
    const int32_t d = dp0 + dq0 + dp3 + dq3;
    // Textured segments are left alone. With beta 0 this is always taken, because d is never
    // negative.
    if (d >= b) continue;
    const bool filterP = noFilterP[seg] == 0;
    const bool filterQ = noFilterQ[seg] == 0;
    // Asks for little curvature, nearly flat sides and a small step at the edge. With tc 0 the
    // last test cannot pass.
    auto strongLine = [&](int32_t line, int32_t dpq) {
      return 2 * dpq < (b >> 2) &&
             std::abs(P(line, 3) - P(line, 0)) + std::abs(Q(line, 0) - Q(line, 3)) < (b >> 3) &&
             std::abs(P(line, 0) - Q(line, 0)) < ((5 * t + 1) >> 1);
    };
    // Decided once before any sample is written; evaluating it inside the loop would mix filtered
    // and unfiltered lines.
    const bool strong = strongLine(0, dp0 + dq0) && strongLine(3, dp3 + dq3);
    // The limit is three sixteenths of beta, rounded down: beta 40 gives 60 >> 3 = 7. It decides
    // whether a side is smooth enough to change its second sample as well.
    const int32_t sideThr = (b + (b >> 1)) >> 3;
    const bool adjustP = dp0 + dp3 < sideThr;
    const bool adjustQ = dq0 + dq3 < sideThr;
    for (int32_t line = 0; line < 4; ++line) {
      uint8_t* q = base + line * along;
      // All eight samples are copied first, because every formula below needs unfiltered values.
      const int32_t p0 = q[-across], p1 = q[-2 * across], p2 = q[-3 * across], p3 = q[-4 * across];
      const int32_t q0 = q[0], q1 = q[across], q2 = q[2 * across], q3 = q[3 * across];
      // With P at 100, Q at 110 and tc 5, the samples become 100, 101, 103, 104 and 106, 108, 109,
      // 110. Each result is a weighted mean held within 2 * tc of the old sample, so it needs no
      // Clip1.
      if (strong) {
        if (filterP) {
          q[-across] = static_cast<uint8_t>(
              Clip3(p0 - 2 * t, p0 + 2 * t, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3));
          q[-2 * across] =
              static_cast<uint8_t>(Clip3(p1 - 2 * t, p1 + 2 * t, (p2 + p1 + p0 + q0 + 2) >> 2));
          q[-3 * across] = static_cast<uint8_t>(
              Clip3(p2 - 2 * t, p2 + 2 * t, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3));
        }
        if (filterQ) {
          q[0] = static_cast<uint8_t>(
              Clip3(q0 - 2 * t, q0 + 2 * t, (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3));
          q[across] =
              static_cast<uint8_t>(Clip3(q1 - 2 * t, q1 + 2 * t, (p0 + q0 + q1 + q2 + 2) >> 2));
          q[2 * across] = static_cast<uint8_t>(
              Clip3(q2 - 2 * t, q2 + 2 * t, (p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
        }
        continue;
      }
      int32_t delta = (9 * (q0 - p0) - 3 * (q1 - p1) + 8) >> 4;
      // A step this large is treated as picture content and kept. With tc 0 the test always holds,
      // so such a segment stays unchanged.
      if (std::abs(delta) >= t * 10) continue;
      delta = Clip3(-t, t, delta);
      if (filterP) {
        q[-across] = Clip1(p0 + delta);
        if (adjustP) {
          // Pulls p1 towards the mean of its neighbours plus the edge correction, with half the
          // limit. For flat P at 100, Q at 108 and tc 4, delta is 56 >> 4 = 3, so p0 becomes 103
          // and p1 becomes 101.
          const int32_t dP = Clip3(-(t >> 1), t >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1);
          q[-2 * across] = Clip1(p1 + dP);
        }
      }
      if (filterQ) {
        q[0] = Clip1(q0 - delta);
        if (adjustQ) {
          const int32_t dQ = Clip3(-(t >> 1), t >> 1, (((q2 + q0 + 1) >> 1) - q1 - delta) >> 1);
          q[across] = Clip1(q1 + dQ);
        }
      }
    }
  }
}

// Changes at most one sample on each side of the edge, and nothing when tc is not positive. Two
// samples per side are read: 100, 100 against 108, 108 give 28 >> 3 = 3 before limiting.
void FilterChromaEdge(uint8_t* pix, int32_t across, int32_t along, int32_t tc,
                      const uint8_t* filter) {
  if (tc <= 0) return;
  for (int32_t line = 0; line < 4; ++line) {
    uint8_t* q = pix + line * along;
    const int32_t p0 = q[-across], p1 = q[-2 * across];
    const int32_t q0 = q[0], q1 = q[across];
    // Times four rather than a left shift: the difference is often negative.
    const int32_t delta = Clip3(-tc, tc, (((q0 - p0) * 4 + p1 - q1 + 4) >> 3));
    if (filter[0] != 0) q[-across] = Clip1(p0 + delta);
    if (filter[1] != 0) q[0] = Clip1(q0 - delta);
  }
}

// Smoothing of the 2N reference samples of each array and their shared
// corner (element -1), in place, every input taken before filtering.
void FilterRefPixel(int32_t n, uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                    uint8_t* top) {
  const int32_t mode = static_cast<int32_t>(intraMode);
  // The distance is to modes 10 and 26, and smoothing needs more than the threshold. Mode 26
  // itself is never smoothed, while mode 0 has distance 10 and passes at every size.
  const int32_t dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
  const int32_t threshold = n == 8 ? 7 : (n == 16 ? 1 : 0);
  if (dist <= threshold) return;
  const int32_t last = 2 * n - 1;
  // Applies only when corner, middle and end lie almost on a line in both arrays. The samples are
  // then replaced by interpolation: corner 100 and end 164 give 132 at index 31. Corner and last
  // sample stay as they are.
  if (n == 32 && strongSmoothing != 0 &&
      std::abs(top[-1] + top[last] - 2 * top[n - 1]) < 8 &&
      std::abs(left[-1] + left[last] - 2 * left[n - 1]) < 8) {
    const int32_t corner = top[-1];
    const int32_t topEnd = top[last];
    const int32_t leftEnd = left[last];
    for (int32_t i = 0; i < last; ++i) {
      top[i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * topEnd + 32) >> 6);
      left[i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * leftEnd + 32) >> 6);
    }
    return;
  }
  // The corner is taken from top but used for both arrays, so left[-1] must hold the same value.
  // The first samples are saved because the loops overwrite them before the corner is filtered.
  const int32_t corner = top[-1];
  const int32_t left0 = left[0];
  const int32_t top0 = top[0];
  uint8_t* arrays[2] = {left, top};
  for (uint8_t* a : arrays) {
    int32_t prev = corner;
    // The last sample has no neighbour beyond it and is left unfiltered. prev carries the old
    // value of the sample just overwritten.
    for (int32_t i = 0; i < last; ++i) {
      const int32_t cur = a[i];
      a[i] = static_cast<uint8_t>((prev + 2 * cur + a[i + 1] + 2) >> 2);
      prev = cur;
    }
  }
  const uint8_t filteredCorner = static_cast<uint8_t>((left0 + 2 * corner + top0 + 2) >> 2);
  left[-1] = filteredCorner;
  top[-1] = filteredCorner;
}

}  // namespace

// The edge is vertical, so neighbours across it are one byte apart and lines are a stride apart.
// Four samples on each side must be readable.
void DeblockingFilterLumaVer8x8(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                const int32_t* tc, const int32_t* noFilterP,
                                const int32_t* noFilterQ) {
  FilterLumaEdge(pix, 1, stride, beta, tc, noFilterP, noFilterQ);
}

// Here the two steps swap, so the rows above and below pix are the two sides.
void DeblockingFilterLumaHor8x8(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                const int32_t* tc, const int32_t* noFilterP,
                                const int32_t* noFilterQ) {
  FilterLumaEdge(pix, stride, 1, beta, tc, noFilterP, noFilterQ);
}

// A non-zero flag enables filtering of its side, the opposite sense of the luma noFilterP and
// noFilterQ.
void DeblockingFilterChromaVer4x4(uint8_t* pix, int32_t stride, int32_t tc, uint8_t filterP,
                                  uint8_t filterQ) {
  const uint8_t flags[2] = {filterP, filterQ};
  FilterChromaEdge(pix, 1, stride, tc, flags);
}

void DeblockingFilterChromaHor4x4(uint8_t* pix, int32_t stride, int32_t tc, uint8_t filterP,
                                  uint8_t filterQ) {
  const uint8_t flags[2] = {filterP, filterQ};
  FilterChromaEdge(pix, stride, 1, tc, flags);
}

// strongSmoothing has no effect at this size or at 16, since the interpolation branch requires n
// to be 32.
void QzeFilterRefPixel8x8(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                          uint8_t* top) {
  FilterRefPixel(8, strongSmoothing, intraMode, left, top);
}

void QzeFilterRefPixel16x16(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                            uint8_t* top) {
  FilterRefPixel(16, strongSmoothing, intraMode, left, top);
}

// Each array must provide 64 samples plus the corner at index -1.
void QzeFilterRefPixel32x32(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                            uint8_t* top) {
  FilterRefPixel(32, strongSmoothing, intraMode, left, top);
}

}  // namespace qze

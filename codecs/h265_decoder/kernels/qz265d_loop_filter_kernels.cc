// Plain in-loop filter kernels: these define the samples the NEON versions
// must reproduce. The vertical and horizontal deblocking kernels share one
// body with the step along the edge and the step across it as parameters.
#include "codecs/h265_decoder/kernels/qz265d_loop_filter_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

#include <cstddef>

namespace {


void DeblockLuma(uint8_t* q0, ptrdiff_t along, ptrdiff_t across, const int32_t* betaIn, const int32_t* tcIn,
                 const int32_t* noP, const int32_t* noQ) {
  for (int k = 0; k < 2; ++k) {
    const int32_t beta = betaIn[k];
    const int32_t tc = tcIn[k];
    uint8_t* seg = q0 + 4 * k * along;
    // P and Q count outward from the edge, so index 0 is the sample touching it. Both return
    // references, so an assignment through them writes the picture.
    auto P = [&](int line, int i) -> uint8_t& { return seg[line * along - (i + 1) * across]; };
    auto Q = [&](int line, int i) -> uint8_t& { return seg[line * along + i * across]; };
    // A second difference measures texture: an even ramp such as 10, 12, 14 gives 0, while 10, 20,
    // 10 gives 20.
    const int32_t dp0 = Abs(P(0, 2) - 2 * P(0, 1) + P(0, 0));
    const int32_t dp3 = Abs(P(3, 2) - 2 * P(3, 1) + P(3, 0));
    const int32_t dq0 = Abs(Q(0, 2) - 2 * Q(0, 1) + Q(0, 0));
    const int32_t dq3 = Abs(Q(3, 2) - 2 * Q(3, 1) + Q(3, 0));
    const int32_t dpq0 = dp0 + dq0;
    const int32_t dpq3 = dp3 + dq3;
    if (dpq0 + dpq3 >= beta) {
      continue;
    }
    // The strong filter needs low texture, flat sides and a small step. With beta 32 and tc 4, 2 *
    // dpq must be below 8, the two side differences together below 4, and the step across the edge
    // below 10.
    auto strongLine = [&](int line, int32_t dpq) {
      return 2 * dpq < (beta >> 2) && Abs(P(line, 3) - P(line, 0)) + Abs(Q(line, 0) - Q(line, 3)) < (beta >> 3) &&
             Abs(P(line, 0) - Q(line, 0)) < ((5 * tc + 1) >> 1);
    };
    const bool strong = strongLine(0, dpq0) && strongLine(3, dpq3);
    const bool filterP = noP[k] == 0;
    const bool filterQ = noQ[k] == 0;
    if (strong) {
      for (int line = 0; line < 4; ++line) {
        // All samples are read before the first write, because the Q formulas need the unfiltered
        // P values.
        const int32_t p0 = P(line, 0), p1 = P(line, 1), p2 = P(line, 2), p3 = P(line, 3);
        const int32_t q0v = Q(line, 0), q1 = Q(line, 1), q2 = Q(line, 2), q3 = Q(line, 3);
        const int32_t t2 = 2 * tc;
        if (filterP) {
          // No clip to 8 bits is needed: the result lies between the old sample and an average of
          // 8-bit samples, so it stays in 0..255.
          P(line, 0) = static_cast<uint8_t>(Clip3(p0 - t2, p0 + t2, (p2 + 2 * p1 + 2 * p0 + 2 * q0v + q1 + 4) >> 3));
          P(line, 1) = static_cast<uint8_t>(Clip3(p1 - t2, p1 + t2, (p2 + p1 + p0 + q0v + 2) >> 2));
          P(line, 2) = static_cast<uint8_t>(Clip3(p2 - t2, p2 + t2, (2 * p3 + 3 * p2 + p1 + p0 + q0v + 4) >> 3));
        }
        if (filterQ) {
          Q(line, 0) = static_cast<uint8_t>(Clip3(q0v - t2, q0v + t2, (p1 + 2 * p0 + 2 * q0v + 2 * q1 + q2 + 4) >> 3));
          Q(line, 1) = static_cast<uint8_t>(Clip3(q1 - t2, q1 + t2, (p0 + q0v + q1 + q2 + 2) >> 2));
          Q(line, 2) = static_cast<uint8_t>(Clip3(q2 - t2, q2 + t2, (p0 + q0v + q1 + 3 * q2 + 2 * q3 + 4) >> 3));
        }
      }
      continue;
    }
    // Decides for each side whether its second sample changes too. Beta 32 gives a threshold of 6,
    // compared with that side's own texture.
    const int32_t sideThreshold = (beta + (beta >> 1)) >> 3;
    const bool filterP1 = dp0 + dp3 < sideThreshold;
    const bool filterQ1 = dq0 + dq3 < sideThreshold;
    for (int line = 0; line < 4; ++line) {
      const int32_t p0 = P(line, 0), p1 = P(line, 1), p2 = P(line, 2);
      const int32_t q0v = Q(line, 0), q1 = Q(line, 1), q2 = Q(line, 2);
      // With both P samples at 100 and both Q samples at 108, delta is (72 - 24 + 8) >> 4 = 3.
      int32_t delta = (9 * (q0v - p0) - 3 * (q1 - p1) + 8) >> 4;
      // The test is per line and uses the unclipped delta: a step this large is taken as picture
      // content and the line stays as it is.
      if (Abs(delta) >= tc * 10) {
        continue;
      }
      delta = Clip3(-tc, tc, delta);
      if (filterP) {
        P(line, 0) = Clip8(p0 + delta);
        if (filterP1) {
          // The second sample moves by at most half of tc and uses the clipped delta. With p0, p1
          // and p2 at 100 and tc 2, a delta of 3 is clipped to 2, so p0 becomes 102 and p1 becomes
          // 101.
          P(line, 1) = Clip8(p1 + Clip3(-(tc >> 1), tc >> 1, (((p2 + p0 + 1) >> 1) - p1 + delta) >> 1));
        }
      }
      if (filterQ) {
        Q(line, 0) = Clip8(q0v - delta);
        if (filterQ1) {
          Q(line, 1) = Clip8(q1 + Clip3(-(tc >> 1), tc >> 1, (((q2 + q0v + 1) >> 1) - q1 - delta) >> 1));
        }
      }
    }
  }
}

// Chroma has no texture decision: tc alone switches a segment on, two samples per side are read
// and only the one next to the edge changes.
void DeblockChroma(uint8_t* q0, ptrdiff_t along, ptrdiff_t across, const int32_t* tcIn, const int32_t* noP,
                   const int32_t* noQ) {
  for (int k = 0; k < 2; ++k) {
    const int32_t tc = tcIn[k];
    // A negative tc would also turn the clip bounds below upside down.
    if (tc <= 0) {
      continue;
    }
    for (int line = 4 * k; line < 4 * k + 4; ++line) {
      uint8_t* q = q0 + line * along;
      const int32_t p0 = q[-across], p1 = q[-2 * across];
      const int32_t q0v = q[0], q1 = q[across];
      const int32_t delta = Clip3(-tc, tc, ((((q0v - p0) * 4) + p1 - q1 + 4) >> 3));
      if (noP[k] == 0) {
        q[-across] = Clip8(p0 + delta);
      }
      if (noQ[k] == 0) {
        q[0] = Clip8(q0v - delta);
      }
    }
  }
}

inline int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Indexed by edge class, then neighbour, then x and y step. The two neighbours lie on opposite
// sides of the sample.
constexpr int8_t kEoNeighbour[4][2][2] = {
    {{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{-1, -1}, {1, 1}}, {{1, -1}, {-1, 1}}};
// Maps the sign sum 0..4 to an offset entry. A sample equal to both neighbours, or between them on
// a slope, gives 2 and lands on entry 0.
constexpr uint8_t kEdgeIdxMap[5] = {1, 2, 0, 3, 4};

// True when either component differs by 4 or more, which is one whole luma sample in
// quarter-sample units.
bool TwoMvDiffer(const int16_t* a, const int16_t* b) { return Abs(a[0] - b[0]) > 3 || Abs(a[1] - b[1]) > 3; }

}  // namespace

// Successive lines of a vertical edge are one stride apart, and the samples across it are
// adjacent.
void DeblockingFilterLumaVer(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc, const int32_t* noP,
                             const int32_t* noQ) {
  DeblockLuma(q0, stride, 1, beta, tc, noP, noQ);
}

void DeblockingFilterLumaHor(uint8_t* q0, int32_t stride, const int32_t* beta, const int32_t* tc, const int32_t* noP,
                             const int32_t* noQ) {
  DeblockLuma(q0, 1, stride, beta, tc, noP, noQ);
}

void DeblockingFilterChromaVer(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                               const int32_t* noQ) {
  DeblockChroma(q0, stride, 1, tc, noP, noQ);
}

void DeblockingFilterChromaHor(uint8_t* q0, int32_t stride, const int32_t* tc, const int32_t* noP,
                               const int32_t* noQ) {
  DeblockChroma(q0, 1, stride, tc, noP, noQ);
}

// Swapping q and p gives the same result. The prediction flags must be exactly 0 or 1, because
// their sum is used as the number of motion vectors.
int32_t MotionBoundaryStrength(const PuMotion* q, const PuMotion* p) {
  const int32_t countQ = q->predFlagL0 + q->predFlagL1;
  const int32_t countP = p->predFlagL0 + p->predFlagL1;
  if (countQ != countP) {
    return 1;
  }
  if (countQ == 1) {
    // The two sides may use different lists, so slots are compared across L0 and L1; a slot must
    // therefore mean the same picture in both.
    const int8_t refQ = q->predFlagL0 != 0 ? q->refSlotL0 : q->refSlotL1;
    const int8_t refP = p->predFlagL0 != 0 ? p->refSlotL0 : p->refSlotL1;
    if (refQ != refP) {
      return 1;
    }
    const int16_t* mvQ = q->predFlagL0 != 0 ? q->mvL0 : q->mvL1;
    const int16_t* mvP = p->predFlagL0 != 0 ? p->mvL0 : p->mvL1;
    return TwoMvDiffer(mvQ, mvP) ? 1 : 0;
  }
  if (countQ != 2) {
    return 0;
  }
  const int8_t refQ0 = q->refSlotL0, refQ1 = q->refSlotL1;
  const int8_t refP0 = p->refSlotL0, refP1 = p->refSlotL1;
  const bool straight = TwoMvDiffer(q->mvL0, p->mvL0) || TwoMvDiffer(q->mvL1, p->mvL1);
  const bool crossed = TwoMvDiffer(q->mvL0, p->mvL1) || TwoMvDiffer(q->mvL1, p->mvL0);
  // With one picture used for all four vectors, either pairing may match, so both must differ.
  // This case has to come before the next one, which would look at the straight pairing only.
  if (refQ0 == refQ1 && refQ0 == refP0 && refQ0 == refP1) {
    return straight && crossed ? 1 : 0;
  }
  if (refQ0 == refP0 && refQ1 == refP1) {
    return straight ? 1 : 0;
  }
  if (refQ0 == refP1 && refQ1 == refP0) {
    return crossed ? 1 : 0;
  }
  // The two sides use different pictures, for example slots 1 and 2 against 1 and 3.
  return 1;
}

void SaoBandOffset(uint8_t* plane, int32_t stride, const SaoParams* params, int32_t width, int32_t height,
                   int32_t cIdx) {
  // The 256 sample values fall into 32 bands of 8, so a sample of 100 is in band 12. Bands not set
  // below keep offset 0.
  int8_t offsetOfBand[32] = {};
  for (int k = 0; k < 4; ++k) {
    // The four bands wrap round: position 30 covers bands 30, 31, 0 and 1.
    offsetOfBand[(params->SaoBandPosition[cIdx] + k) & 31] = params->SaoOffsetVal[cIdx][k + 1];
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      row[x] = Clip8(row[x] + offsetOfBand[row[x] >> 3]);
    }
  }
}

// The source and destination must not overlap, since a sample already changed would alter the
// class of its neighbours.
void SaoEdgeOffset(uint8_t* dst, const uint8_t* src, int32_t stride, const SaoParams* params, int32_t edgeFlags,
                   int32_t width, int32_t height, int32_t cIdx) {
  const int32_t eoClass = params->SaoEoClass[cIdx] & 3;
  const ptrdiff_t offA = kEoNeighbour[eoClass][0][1] * static_cast<ptrdiff_t>(stride) + kEoNeighbour[eoClass][0][0];
  const ptrdiff_t offB = kEoNeighbour[eoClass][1][1] * static_cast<ptrdiff_t>(stride) + kEoNeighbour[eoClass][1][0];
  const int8_t* offsets = params->SaoOffsetVal[cIdx];
  // Columns and rows whose class would reach outside the picture stay.
  const bool horizontalUse = eoClass != 1;
  const bool verticalUse = eoClass != 0;
  // Only the directions a class looks in are cut: the horizontal class still filters the top row,
  // and the vertical class still filters the first column.
  const int32_t x0 = horizontalUse && (edgeFlags & kQz265dSaoLeftEdge) != 0 ? 1 : 0;
  const int32_t x1 = horizontalUse && (edgeFlags & kQz265dSaoRightEdge) != 0 ? width - 1 : width;
  const int32_t y0 = verticalUse && (edgeFlags & kQz265dSaoTopEdge) != 0 ? 1 : 0;
  const int32_t y1 = verticalUse && (edgeFlags & kQz265dSaoBottomEdge) != 0 ? height - 1 : height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x) {
      if (y < y0 || y >= y1 || x < x0 || x >= x1) {
        d[x] = s[x];
        continue;
      }
      const int32_t v = s[x];
      // A sample of 10 between two of 12 gives 2 - 1 - 1 = 0, a local minimum, and takes offset
      // entry 1.
      const int32_t edgeIdx = 2 + Sign(v - s[x + offA]) + Sign(v - s[x + offB]);
      d[x] = Clip8(v + offsets[kEdgeIdxMap[edgeIdx]]);
    }
  }
}

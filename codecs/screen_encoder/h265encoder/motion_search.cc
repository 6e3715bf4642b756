#include "codecs/screen_encoder/h265encoder/motion_search.h"

#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

constexpr int32_t kMaxDiamondRounds = 32;
constexpr int32_t kScrollVerReach = 192;
constexpr int32_t kScrollHorReach = 96;
constexpr uint32_t kListEmptyCost = 2147483647u;
// Rows of a block summed between two looks at a bounded candidate's cost.
constexpr int32_t kMeBoundStripRows = 8;

// Costs at or below which the scroll search stops, by partition and depth.
constexpr uint32_t kScrollExit[3][4] = {{0, 0, 350, 200}, {0, 0, 0, 80}, {0, 0, 0, 80}};

inline uint32_t RateBits(uint32_t lambda, uint32_t bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(lambda) * bits) >> 16);
}

inline int32_t RoundToInteger(int32_t mv) {
  return PackMv(((MvX(mv) + 2) >> 2) * 4, ((MvY(mv) + 2) >> 2) * 4);
}

// One scroll candidate (integer offset along one axis); 1 when it ends the
// search.
int32_t ScrollCandidate(MeSearchInfo* info, int32_t dx, int32_t dy, uint32_t exitCost,
                        uint32_t costs[5], int32_t offsets[5], int32_t offset) {
  if (dy != 0 && (info->puY + dy < 0 || info->puY + dy >= info->picHeight)) return 0;
  if (dx != 0 && (info->puX + dx < 0 || info->puX + dx >= info->picWidth)) return 0;
  const int32_t mv = PackMv(4 * dx, 4 * dy);
  // The line may leave the padded reference for tall or wide blocks near
  // the picture's far edge: such candidates are not read.
  if (!MvInside(info->limits, mv)) return 0;
  // A candidate that cannot become the best, enter the five best lines or
  // end the search changes nothing: its cost is needed only below that.
  uint32_t bound = info->bestCost > exitCost ? info->bestCost : exitCost + 1;
  if (costs != nullptr && costs[4] > bound) bound = costs[4];
  const uint32_t cost = TryIntegerMvBelow(info, mv, bound);
  if (costs != nullptr && cost < costs[4]) UpdateHVSearchCand(cost, offset, costs, offsets);
  return cost <= exitCost ? 1 : 0;
}

uint32_t ExitCost(const MeSearchInfo* info) {
  const int32_t part = info->partMode <= 2 ? info->partMode : 0;
  return kScrollExit[part][info->depth & 3];
}

int32_t LinePass(MeSearchInfo* info, bool vertical) {
  const int32_t step = info->width == 16 ? 8 : 4;
  const int32_t reach = vertical ? kScrollVerReach : kScrollHorReach;
  const uint32_t exitCost = ExitCost(info);
  uint32_t costs[5];
  int32_t offsets[5];
  for (int32_t i = 0; i < 5; ++i) {
    costs[i] = kListEmptyCost;
    offsets[i] = 0;
  }
  for (int32_t d = 0; d <= reach; d += step) {
    for (int32_t sign = 1; sign >= -1; sign -= 2) {
      const int32_t o = sign * d;
      if (ScrollCandidate(info, vertical ? 0 : o, vertical ? o : 0, exitCost, costs, offsets, o) != 0) {
        return 1;
      }
    }
  }
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t sign = 1; sign >= -1; sign -= 2) {
      for (int32_t k = 1; k <= step; ++k) {
        const int32_t o = offsets[i] + sign * k;
        if (ScrollCandidate(info, vertical ? 0 : o, vertical ? o : 0, exitCost, nullptr, nullptr, o) != 0) {
          return 1;
        }
      }
    }
  }
  return 0;
}

}  // namespace

uint32_t TryIntegerMv(MeSearchInfo* info, int32_t mv) { return TryIntegerMvBelow(info, mv, kMeNoResult); }

uint32_t TryIntegerMvBelow(MeSearchInfo* info, int32_t mv, uint32_t bound) {
  if (!MvInside(info->limits, mv)) return kMeNoResult;
  ++info->candidatesTried;
  const uint8_t* ref = info->refOrigin + static_cast<int64_t>(MvY(mv) >> 2) * info->refStride + (MvX(mv) >> 2);
  const CalSadFn sad = g_wrapCalSadKernel[QZE_GetKernelType()][info->sizeIdx];
  const uint32_t rate = RateBits(info->lambda, MvdBits(mv, info->mvp));
  uint32_t dist = 0;
  // A SAD only grows row by row: once a part of it plus the rate reaches
  // the bound, the whole cost would too, and the caller does nothing with
  // such a candidate. Most candidates of a long search stop after their
  // first strips (8 rows, or half of an 8-row block).
  const int32_t strip = info->height >= 2 * kMeBoundStripRows ? kMeBoundStripRows : info->height / 2;
  if (bound >= kMeNoResult || strip < 4) {
    dist = sad(info->org, info->orgStride, ref, info->refStride, info->width, info->height);
  } else {
    for (int32_t y = 0; y < info->height; y += strip) {
      dist += sad(info->org + y * info->orgStride, info->orgStride, ref + static_cast<int64_t>(y) * info->refStride,
                  info->refStride, info->width, strip);
      if (dist + rate >= bound) return dist + rate;
    }
  }
  const uint32_t cost = dist + rate;
  if (cost < info->bestCost) {
    info->bestCost = cost;
    info->bestDist = dist;
    info->bestMv = mv;
  }
  return cost;
}

void UpdateHVSearchCand(uint32_t cost, int32_t offset, uint32_t costs[5], int32_t offsets[5]) {
  int32_t pos = 0;
  while (pos < 5 && costs[pos] <= cost) ++pos;
  if (pos >= 5) return;
  for (int32_t i = 4; i > pos; --i) {
    costs[i] = costs[i - 1];
    offsets[i] = offsets[i - 1];
  }
  costs[pos] = cost;
  offsets[pos] = offset;
}

int32_t DoVerSearch(MeSearchInfo* info) { return LinePass(info, true); }
int32_t DoHorSearch(MeSearchInfo* info) { return LinePass(info, false); }

int32_t VerHorSearch(MeSearchInfo* info) {
  if (DoVerSearch(info) != 0) return 1;
  return DoHorSearch(info);
}

void ImeEstimation(MeSearchInfo* info, int32_t method, int32_t searchRange, const int32_t* starts,
                   int32_t startCount) {
  info->bestCost = kMeNoResult;
  info->bestDist = kMeNoResult;
  info->bestMv = 0;
  info->candidatesTried = 0;
  // From here on only the best candidate matters: a cost at or above the
  // best so far is not needed in full.
  TryIntegerMv(info, 0);
  for (int32_t i = 0; i < startCount; ++i) {
    TryIntegerMvBelow(info, ClampMv(info->limits, RoundToInteger(starts[i])), info->bestCost);
  }
  if (info->bestDist == 0) return;  // an exact match: nothing can be cheaper by much
  if (method == kMeScroll && VerHorSearch(info) != 0) return;
  // Window around the rounded predictor.
  const int32_t cx = MvX(RoundToInteger(info->mvp));
  const int32_t cy = MvY(RoundToInteger(info->mvp));
  const int32_t range = 4 * searchRange;
  auto inWindow = [&](int32_t mv) {
    const int32_t x = MvX(mv);
    const int32_t y = MvY(mv);
    return x >= cx - range && x <= cx + range && y >= cy - range && y <= cy + range;
  };
  if (method != kMeScroll) {
    // Expanding star around the best start: finds motions far from every
    // predictor (a window dragged across the screen).
    const int32_t centre = info->bestMv;
    for (int32_t step = 4; step <= range; step *= 2) {
      static const int32_t kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      for (const auto& d : kDir) {
        const int32_t mv = PackMv(MvX(centre) + d[0] * step, MvY(centre) + d[1] * step);
        if (inWindow(mv)) TryIntegerMvBelow(info, mv, info->bestCost);
      }
    }
  }
  // Small diamond until it settles.
  for (int32_t round = 0; round < kMaxDiamondRounds; ++round) {
    const int32_t centre = info->bestMv;
    static const int32_t kSmall[4][2] = {{4, 0}, {-4, 0}, {0, 4}, {0, -4}};
    for (const auto& d : kSmall) {
      const int32_t mv = PackMv(MvX(centre) + d[0], MvY(centre) + d[1]);
      if (inWindow(mv)) TryIntegerMvBelow(info, mv, info->bestCost);
    }
    if (info->bestMv == centre) break;
  }
}

void FmeSearch(MeSearchInfo* info, uint8_t* scratch) {
  const uint32_t row = QZE_GetKernelType();
  const CalSadFn satd = g_wrapCalSatdKernel[row][info->sizeIdx];
  // The SATD of an 8-row strip is the sum of its 8x8 transforms, as in the
  // whole block; a candidate whose part already costs the best so far
  // cannot replace it and is not summed further.
  const bool strips = info->width >= 8 && info->height >= 2 * kMeBoundStripRows;
  auto rate = [&](int32_t mv, uint32_t bits, uint32_t bound) -> uint32_t {
    PredInterLuma(row, info->refOrigin, info->refStride, scratch, info->width, info->sizeIdx,
                  info->width, info->height, mv);
    if (!strips) return satd(info->org, info->orgStride, scratch, info->width, info->width, info->height);
    uint32_t d = 0;
    for (int32_t y = 0; y < info->height && d + bits < bound; y += kMeBoundStripRows) {
      d += satd(info->org + y * info->orgStride, info->orgStride, scratch + y * info->width, info->width,
                info->width, kMeBoundStripRows);
    }
    return d;
  };
  int32_t best = info->bestMv;
  const uint32_t bestBits = RateBits(info->lambda, MvdBits(best, info->mvp));
  uint32_t bestDist = rate(best, bestBits, kMeNoResult);
  uint32_t bestCost = bestDist + bestBits;
  for (int32_t step = 2; step >= 1; --step) {
    const int32_t centre = best;
    for (int32_t dy = -step; dy <= step; dy += step) {
      for (int32_t dx = -step; dx <= step; dx += step) {
        if (dx == 0 && dy == 0) continue;
        const int32_t mv = PackMv(MvX(centre) + dx, MvY(centre) + dy);
        if (!MvInside(info->limits, mv)) continue;
        const uint32_t bits = RateBits(info->lambda, MvdBits(mv, info->mvp));
        const uint32_t d = rate(mv, bits, bestCost);
        const uint32_t c = d + bits;
        if (c < bestCost) {
          bestCost = c;
          bestDist = d;
          best = mv;
        }
      }
    }
  }
  info->bestMv = best;
  info->bestCost = bestCost;
  info->bestDist = bestDist;
}

}  // namespace qze

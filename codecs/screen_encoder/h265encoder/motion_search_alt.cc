/*
 * Refines an integer motion vector to quarter-sample precision by one of two patterns, each rating
 * positions as SATD plus lambda-weighted vector bits. AltFmeSearch picks the pattern: two nested
 * rings of eight (half, then quarter samples), or a quarter-sample walk that starts from the four
 * direct neighbours and can stop early by two cost rules. Both patterns rate through one
 * PositionCoster and track the winner as an offset from the whole-sample base. The search info is
 * only read; the result goes to the output struct. The caller's prediction buffer is overwritten
 * at each interpolated position, so afterwards it need not hold the winner's prediction.
 */
#include "codecs/screen_encoder/h265encoder/motion_search_alt.h"

#include <cstdlib>

#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

// Marks a position outside the vector limits. Being the largest uint32_t it can't win a minimum,
// but it would distort a sum or a maximum, so users of the costs must allow for it.
constexpr uint32_t kNotCosted = 0xFFFFFFFFu;
// In quarter samples per axis: at 3 the walk stays short of the next whole sample.
constexpr int32_t kWalkReach = 3;

// Unit steps by direction, and the three directions a step may take next
// (never straight back).
constexpr int32_t kUnitStep[5][2] = {{0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}};
// Row 1 (left), for example, lists down, left, up. Row 0 is never used by the walk, which begins
// only after a neighbour has won and set a direction.
constexpr int32_t kNextDir[5][3] = {{0, 0, 0}, {4, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 1}};
// Half-sample and quarter-sample rings (entry 0 is the centre); the
// quarter ring puts the upper diagonals before the horizontal neighbours.
constexpr int32_t kHalfRing[9][2] = {{0, 0},   {0, -2}, {0, 2},  {-2, 0}, {2, 0},
                                     {-2, -2}, {2, -2}, {-2, 2}, {2, 2}};
constexpr int32_t kQuarterRing[9][2] = {{0, 0},   {0, -1}, {0, 1},  {-1, -1}, {1, -1},
                                        {-1, 0}, {1, 0},  {-1, 1}, {1, 1}};
constexpr float kSpreadThreshold[2][4] = {{0.05f, 0.05f, 0.05f, 0.05f}, {0.05f, 0.09f, 0.09f, 0.05f}};
constexpr int32_t kAverageThresholdPercent[4] = {10, 7, 7, 5};

inline int32_t Offset(int32_t mv, int32_t dx, int32_t dy) { return PackMv(MvX(mv) + dx, MvY(mv) + dy); }

// Keeps references to the input and its search info, so both must outlive it. The SATD kernel is
// looked up once, by block size.
class PositionCoster {
 public:
  PositionCoster(const AltFmeInput& in, bool chromaTaps, AltFmeResult* out)
      : in_(in), info_(*in.info), chromaTaps_(chromaTaps), out_(out),
        satd_(g_wrapCalSatdKernel[QZE_GetKernelType()][in.info->sizeIdx]) {}

  // The product is taken in 64 bits before the 16.16 fraction is dropped: lambda 0x28000 (2.5)
  // with 6 bits gives 15.
  uint32_t Rate(int32_t mv) const {
    const uint32_t bits = MvdComponentBits(MvX(mv) - MvX(info_.mvp)) + MvdComponentBits(MvY(mv) - MvY(info_.mvp));
    return static_cast<uint32_t>((static_cast<uint64_t>(info_.lambda) * bits) >> 16);
  }

  // The integer position itself, without interpolation.
  FmeCostEntry Integer(int32_t mv) const {
    const uint8_t* ref = info_.refOrigin + static_cast<int64_t>(MvY(mv) >> 2) * info_.refStride + (MvX(mv) >> 2);
    FmeCostEntry e;
    e.dist = satd_(info_.org, info_.orgStride, ref, info_.refStride, info_.width, info_.height);
    e.cost = e.dist + Rate(mv);
    return e;
  }

  // An interpolated position; one the reference window cannot supply is
  // not costed.
  FmeCostEntry At(int32_t mv) const {
    FmeCostEntry e = {kNotCosted, kNotCosted};
    if (!MvInside(info_.limits, mv)) return e;
    const uint32_t row = QZE_GetKernelType();
    if (chromaTaps_) {
      PredInterLumaWithChromaTaps(row, info_.refOrigin, info_.refStride, in_.pred, in_.predStride, info_.sizeIdx,
                                  info_.width, info_.height, mv);
    } else {
      PredInterLuma(row, info_.refOrigin, info_.refStride, in_.pred, in_.predStride, info_.sizeIdx, info_.width,
                    info_.height, mv);
    }
    ++out_->positionsCosted;
    e.dist = satd_(info_.org, info_.orgStride, in_.pred, in_.predStride, info_.width, info_.height);
    e.cost = e.dist + Rate(mv);
    return e;
  }

 private:
  const AltFmeInput& in_;
  const MeSearchInfo& info_;
  bool chromaTaps_;
  AltFmeResult* out_;
  CalSadFn satd_;
};

// Four ring entries from first (1 or 5) around centre: all costed, then
// compared in order; a winner sets the offset to centreOffset + entry.
void CompareRing(const PositionCoster& coster, const int32_t (*ring)[2], int32_t first, int32_t base,
                 int32_t centreOffset, FmeCostEntry* best, int32_t* offset) {
  FmeCostEntry cand[4];
  int32_t offs[4];
  for (int32_t i = 0; i < 4; ++i) {
    // Offsets add up in quarter samples: around a half-sample winner at (2, 0), ring entry (-1,
    // -1) gives (1, -1).
    offs[i] = Offset(centreOffset, ring[first + i][0], ring[first + i][1]);
    cand[i] = coster.At(Offset(base, MvX(offs[i]), MvY(offs[i])));
  }
  for (int32_t i = 0; i < 4; ++i) {
    // Strictly less, so on a tie the earlier position stays and the ring order matters.
    if (cand[i].cost != kNotCosted && cand[i].cost < best->cost) {
      *best = cand[i];
      *offset = offs[i];
    }
  }
}

int32_t BaseOf(const MeSearchInfo& info) {
  // Whole samples in quarter units.
  return PackMv((MvX(info.bestMv) >> 2) * 4, (MvY(info.bestMv) >> 2) * 4);
}

void Store(AltFmeResult* out, int32_t base, int32_t offset, const FmeCostEntry& best, int32_t direction) {
  out->meMv = Offset(base, MvX(offset), MvY(offset));
  out->meDist = best.dist;
  out->meCost = best.cost;
  out->offset = offset;
  out->direction = direction;
}

}  // namespace

// Needs largest >= best, as the difference is unsigned. With best 1000 and largest 1060 the ratio
// is 0.06, which fires only in the second threshold row at depth 1 or 2.
bool FmeSpreadRuleFires(uint32_t largest, uint32_t best, int32_t depth, int32_t qp, bool chromaTaps) {
  if (depth == 3 && qp >= 30 && qp <= 34) return false;
  // A best cost of 0 gives no finite ratio: the rule stays silent.
  if (best == 0) return false;
  const float r = static_cast<float>(largest - best) / static_cast<float>(best);
  return r < kSpreadThreshold[chromaTaps ? 1 : 0][depth & 3];
}

// All four entries must be costed, or the sum would wrap. Costs 1000, 1040, 1060 and 1100 average
// 1050; against best 1000 that is 50 * 100 / 1050 = 4 percent, below the limit at every depth.
bool FmeAverageRuleFires(const FmeCostEntry* c, uint32_t best, int32_t depth) {
  const uint32_t average = (c[0].cost + c[1].cost + c[2].cost + c[3].cost + 2) >> 2;
  const int32_t a = static_cast<int32_t>(average);
  const int32_t b = static_cast<int32_t>(best);
  const int32_t larger = a > b ? a : b;
  const uint32_t divisor = larger == 0 ? 1u : static_cast<uint32_t>(larger);
  const uint32_t p = static_cast<uint32_t>(std::abs(a - b) * 100) / divisor;
  return static_cast<int32_t>(p) < kAverageThresholdPercent[depth & 3];
}

void OldFmeSearch(const AltFmeInput& in, AltFmeResult* out) {
  const PositionCoster coster(in, false, out);
  const int32_t base = BaseOf(*in.info);
  FmeCostEntry best = coster.Integer(base);
  int32_t offset = 0;
  CompareRing(coster, kHalfRing, 1, base, 0, &best, &offset);
  CompareRing(coster, kHalfRing, 5, base, 0, &best, &offset);
  // Fixed before the quarter stage, so both quarter groups surround the half-sample winner even if
  // the first group has already moved offset.
  const int32_t half = offset;
  CompareRing(coster, kQuarterRing, 1, base, half, &best, &offset);
  CompareRing(coster, kQuarterRing, 5, base, half, &best, &offset);
  Store(out, base, offset, best, in.startKind);
}

void NewFmeSearch(const AltFmeInput& in, AltFmeResult* out) {
  const bool chromaTaps = in.chromaTapsForLuma && in.depth <= 1;
  const PositionCoster coster(in, chromaTaps, out);
  const int32_t base = BaseOf(*in.info);
  const FmeCostEntry integer = coster.Integer(base);
  FmeCostEntry best = integer;
  int32_t offset = 0;
  // The start direction does not steer the search: a winning neighbour replaces it, and without
  // one it is just handed back in the result.
  int32_t dir = (in.startKind >= kFmeDirNone && in.startKind <= kFmeDirDown) ? in.startKind : kFmeDirNone;
  // First step: the four neighbours, left, up, right, down.
  FmeCostEntry cand[4];
  bool allCosted = true;
  for (int32_t i = 0; i < 4; ++i) {
    cand[i] = coster.At(Offset(base, kUnitStep[i + 1][0], kUnitStep[i + 1][1]));
    allCosted = allCosted && cand[i].cost != kNotCosted;
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (cand[i].cost != kNotCosted && cand[i].cost < best.cost) {
      best = cand[i];
      offset = PackMv(kUnitStep[i + 1][0], kUnitStep[i + 1][1]);
      dir = i + 1;
    }
  }
  bool stop = offset == 0;
  if (!stop && in.spreadSkip) {
    uint32_t largest = integer.cost;
    // An uncosted neighbour enters here as the largest cost, which makes the ratio huge and in
    // practice keeps the spread rule from firing.
    for (const FmeCostEntry& c : cand) largest = c.cost > largest ? c.cost : largest;
    stop = FmeSpreadRuleFires(largest, best.cost, in.depth, in.qp, in.chromaTapsForLuma);
  }
  if (!stop && in.averageSkip && allCosted) stop = FmeAverageRuleFires(cand, best.cost, in.depth);
  if (!stop) {
    // The walk: each pass tries the three directions that do not turn
    // back, around the same offset; the cheapest strictly better one moves.
    for (;;) {
      // Centre and direction are held for the whole pass, so a win in one slot does not shift the
      // positions of the remaining slots.
      const int32_t centre = offset;
      const int32_t centreDir = dir;
      for (int32_t slot = 0; slot < 3; ++slot) {
        const int32_t nd = kNextDir[centreDir][slot];
        const int32_t ox = MvX(centre) + kUnitStep[nd][0];
        const int32_t oy = MvY(centre) + kUnitStep[nd][1];
        if (ox < -kWalkReach || ox > kWalkReach || oy < -kWalkReach || oy > kWalkReach) continue;
        const FmeCostEntry e = coster.At(Offset(base, ox, oy));
        if (e.cost != kNotCosted && e.cost < best.cost) {
          best = e;
          offset = PackMv(ox, oy);
          dir = nd;
        }
      }
      // Each move strictly lowers the best cost within a bounded area, so the loop must end.
      if (offset == centre) break;
    }
  }
  Store(out, base, offset, best, dir);
}

bool AltFmeSearch(int32_t fmeMethod, const AltFmeInput& in, AltFmeResult* out) {
  // An unknown method leaves the output untouched.
  if (fmeMethod != kFmeOld && fmeMethod != kFmeNew) return false;
  // The searches only increment this counter, so it has to be cleared before either runs.
  out->positionsCosted = 0;
  if (fmeMethod == kFmeOld) {
    OldFmeSearch(in, out);
  } else {
    NewFmeSearch(in, out);
  }
  return true;
}

}  // namespace qze

// Alternative fractional searches: which one the method selects, where the
// old and new searches end on a reference whose best match lies at a known
// quarter-sample offset (the source is the interpolated reference there),
// how far the new search's walk may go, and its two early-stop rules.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/motion_search_alt.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace motion_search_alt_test {

using namespace qze;

// A 16x16 PU at (64, 64) of a smooth 192x192 reference with margins; the
// integer search left the vector (4, -2) whole samples.
class FracPu {
 public:
  // All positions below count from the picture's own top-left sample. The 32-sample margin on each
  // side makes a row 192 + 2 x 32 = 256 samples long.
  static constexpr int32_t kPic = 192;
  static constexpr int32_t kPad = 32;
  static constexpr int32_t kStride = kPic + 2 * kPad;
  static constexpr int32_t kN = 16;
  FracPu() : plane_(static_cast<size_t>(kStride * kStride)) {
    InitTable();
    // The margins get the same formula as the picture, not repeated border samples, so the signal
    // stays continuous wherever an interpolation filter reads past the PU.
    for (int32_t y = -kPad; y < kPic + kPad; ++y) {
      for (int32_t x = -kPad; x < kPic + kPad; ++x) {
        // The sum stays between 128 - 110 = 18 and 128 + 110 = 238, so the cast to eight bits
        // cannot wrap.
        const double v = 128 + 70 * std::sin(x / 7.0) + 40 * std::cos(y / 9.0 + x / 23.0);
        plane_[static_cast<size_t>((y + kPad) * kStride + x + kPad)] = static_cast<uint8_t>(v);
      }
    }
    info_ = MeSearchInfo{};
    // The reference origin is the PU's own position, not the picture's corner: row 32 + 64, column
    // 32 + 64. Vectors are therefore relative to (64, 64).
    info_.refOrigin = plane_.data() + (kPad + 64) * kStride + kPad + 64;
    info_.refStride = kStride;
    info_.org = org_;
    info_.orgStride = 64;
    info_.puX = info_.puY = 64;
    info_.width = info_.height = kN;
    info_.sizeIdx = 2;
    info_.depth = 2;
    // A zero lambda gives the vector's rate no weight, so distortion alone ranks the positions and
    // the true offset has to win.
    info_.lambda = 0;
    // Limits and vectors are in quarter samples: 4 x 60 is 60 whole samples each way, far from the
    // start vector (16, -8), so clipping plays no part in these tests.
    info_.limits = {-4 * 60, 4 * 60, -4 * 60, 4 * 60};
    info_.bestMv = PackMv(16, -8);
  }
  // The source: the reference predicted at the integer vector plus offset.
  void TargetAt(int32_t qx, int32_t qy) {
    // This writes the 16 used columns of each 64-sample row of org_, which the constructor leaves
    // unset. Call it before any search and before AddCheckerboard, which reads the same samples.
    PredInterLuma(0, info_.refOrigin, kStride, org_, 64, 2, kN, kN, PackMv(16 + qx, -8 + qy));
  }
  // A strong checkerboard over the source: every position costs nearly
  // the same.
  void AddCheckerboard() {
    for (int32_t y = 0; y < kN; ++y) {
      for (int32_t x = 0; x < kN; ++x) {
        // Even squares drop by 60 and odd ones rise by 60. The source lies between about 18 and
        // 238, so results such as -42 or 298 do occur and need the clamp on the next line.
        const int32_t v = org_[y * 64 + x] + (((x + y) & 1) != 0 ? 60 : -60);
        org_[y * 64 + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  // The returned input points at info_ and pred_ of this object, and info_ in turn points into
  // plane_ and org_. The FracPu must therefore outlive the search, and a copy of it would still
  // refer to the first object's buffers.
  AltFmeInput Input() {
    AltFmeInput in;
    in.info = &info_;
    in.pred = pred_;
    in.predStride = kN;
    in.depth = 2;
    in.qp = 32;
    in.startKind = kFmeDirRight;
    in.chromaTapsForLuma = false;
    in.spreadSkip = false;
    in.averageSkip = false;
    return in;
  }
  MeSearchInfo* info() { return &info_; }

 private:
  std::vector<uint8_t> plane_;
  MeSearchInfo info_;
  uint8_t org_[64 * kN];
  uint8_t pred_[kN * kN];
};

TEST(AltFme, MethodSelectsTheSearch) {
  // Each of these values must be refused by the return value and also leave the result untouched.
  for (int32_t method : {-1, 2, 7}) {
    FracPu pu;
    pu.TargetAt(1, 0);
    AltFmeResult r;
    // The fill gives meMv the known pattern 0xA5A5A5A5, so an unchanged field shows that a refused
    // method wrote no vector.
    std::memset(&r, 0xA5, sizeof(r));
    EXPECT_FALSE(AltFmeSearch(method, pu.Input(), &r)) << "method " << method << " runs no alternative search";
    EXPECT_EQ(r.meMv, static_cast<int32_t>(0xA5A5A5A5)) << "method " << method << " wrote a result";
  }
}

TEST(AltFme, SearchesEndAtTheTrueOffset) {
  struct Case {
    const char* name;
    int32_t method;
    int32_t qx, qy;      // the true offset
    int32_t ex, ey;      // the offset found
    // Zero means the count is not checked, as for the walk that turns.
    uint32_t positions;  // interpolated positions costed
  };
  // The old search costs 16 positions wherever the match lies, while the new one's count depends
  // on its path: 4 + 3 + 3 + 2 = 12 for an offset of +3, but 4 when the first step finds nothing
  // better.
  const Case cases[] = {
      {"old: integer best, quarter ring around it", kFmeOld, 0, 0, 0, 0, 16},
      {"old: half then quarter", kFmeOld, 2, -1, 2, -1, 16},
      {"old: diagonal half position", kFmeOld, -2, 2, -2, 2, 16},
      // Nothing cheaper than the integer position: four neighbours only.
      {"new: integer best, no walk", kFmeNew, 0, 0, 0, 0, 4},
      // Right three times: four neighbours, then passes of 3, 3 and 2 (the
      // next integer position, +4, is never costed).
      {"new: walk stops at +3", kFmeNew, 3, 0, 3, 0, 12},
      {"new: walk turns", kFmeNew, -1, 2, -1, 2, 0},
  };
  for (const Case& c : cases) {
    FracPu pu;
    pu.TargetAt(c.qx, c.qy);
    AltFmeResult r;
    ASSERT_TRUE(AltFmeSearch(c.method, pu.Input(), &r)) << c.name;
    EXPECT_EQ(r.offset, PackMv(c.ex, c.ey)) << c.name << ": offset (" << MvX(r.offset) << ", " << MvY(r.offset) << ")";
    // The offset is relative to the integer vector and meMv is absolute: offset (2, -1) must give
    // the vector (18, -9).
    EXPECT_EQ(r.meMv, PackMv(16 + c.ex, -8 + c.ey)) << c.name << ": vector";
    // The source was made by interpolating this same reference, so the right position has a
    // distortion of exactly zero, with no rounding left over.
    if (c.ex == c.qx && c.ey == c.qy) { EXPECT_EQ(r.meDist, 0u) << c.name << ": the true offset predicts exactly"; }
    if (c.positions != 0) { EXPECT_EQ(r.positionsCosted, c.positions) << c.name << ": positions costed"; }
    if (c.method == kFmeNew && c.ex == 0 && c.ey == 0) {
      EXPECT_EQ(r.direction, kFmeDirRight) << c.name << ": the start direction stays";
    }
  }
}

TEST(AltFme, EarlyStopRulesEndTheNewSearchAfterItsFirstStep) {
  struct Case {
    const char* name;
    bool spread, average;
    bool stopsEarly;
  };
  const Case cases[] = {
      {"no rule: the walk runs", false, false, false},
      {"spread rule: costs within 5 % stop it", true, false, true},
      {"average rule: neighbours' mean close to the best stops it", false, true, true},
  };
  for (const Case& c : cases) {
    FracPu pu;
    // The true offset is three quarter samples to the right, so a search that ends after its first
    // step can only have reached +1. The expected offset thus tells an early stop from a full
    // walk.
    pu.TargetAt(3, 0);
    // The checkerboard adds a large error that is common to all positions. Without it the costs
    // would differ widely in proportion, and neither ratio rule would have a reason to fire.
    pu.AddCheckerboard();
    AltFmeInput in = pu.Input();
    // Each case turns on at most one rule, so a stop can be traced to that rule.
    in.spreadSkip = c.spread;
    in.averageSkip = c.average;
    AltFmeResult r;
    ASSERT_TRUE(AltFmeSearch(kFmeNew, in, &r)) << c.name;
    if (c.stopsEarly) {
      EXPECT_EQ(r.positionsCosted, 4u) << c.name << ": only the first step";
      EXPECT_EQ(r.offset, PackMv(1, 0)) << c.name << ": the first step's winner";
    } else {
      EXPECT_GT(r.positionsCosted, 4u) << c.name;
    }
  }
}

TEST(AltFme, SpreadRule) {
  struct Case {
    const char* name;
    uint32_t largest, best;
    int32_t depth, qp;
    bool chromaTaps, fires;
  };
  // The spread is the largest cost's excess over the best: 108 against 100 is 8 %, which fires
  // under the 9 % limit but not under the 5 % one. A best cost of 0 must give false instead of a
  // division by zero.
  const Case cases[] = {
      {"4 % spread at depth 0", 104, 100, 0, 20, false, true},
      {"6 % spread at depth 0", 106, 100, 0, 20, false, false},
      {"8 % at depth 1 with chroma taps (9 %)", 108, 100, 1, 20, true, true},
      {"8 % at depth 1 without chroma taps (5 %)", 108, 100, 1, 20, false, false},
      {"8 % at depth 3 with chroma taps (5 %)", 108, 100, 3, 20, true, false},
      {"no spread at depth 3, QP 32: never", 100, 100, 3, 32, false, false},
      {"no spread at depth 3, QP 35", 100, 100, 3, 35, false, true},
      {"best cost 0: no ratio, never", 50, 0, 0, 20, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FmeSpreadRuleFires(c.largest, c.best, c.depth, c.qp, c.chromaTaps), c.fires) << c.name;
  }
}

TEST(AltFme, AverageRule) {
  struct Case {
    const char* name;
    uint32_t c[4];
    uint32_t best;
    int32_t depth;
    bool fires;
  };
  // A mean of 100 is about 5.3 % above 95, inside the 10 % limit of depth 0 but outside the 5 % of
  // depth 3. The sum 41 averages to 10 in whole numbers, equal to the best. Unlike the spread
  // rule, this one fires when all costs are zero.
  const Case cases[] = {
      {"average 5 % above the best at depth 0 (10 %)", {100, 100, 100, 100}, 95, 0, true},
      {"the same at depth 3 (5 %)", {100, 100, 100, 100}, 95, 3, false},
      {"average 20 % above", {100, 100, 100, 100}, 80, 1, false},
      {"rounded average", {10, 10, 10, 11}, 10, 2, true},
      {"all zero: divided by 1", {0, 0, 0, 0}, 0, 0, true},
  };
  for (const Case& c : cases) {
    FmeCostEntry e[4];
    // Both fields of an entry get the same cost, so the expected result does not depend on which
    // of them the rule reads.
    for (int32_t i = 0; i < 4; ++i) e[i] = {c.c[i], c.c[i]};
    EXPECT_EQ(FmeAverageRuleFires(e, c.best, c.depth), c.fires) << c.name;
  }
}

}  // namespace motion_search_alt_test

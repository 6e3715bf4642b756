// The inter stages of the screen encoder on their own: vector scaling and
// difference bits as the decoder reads them, whole-sample rounding of merge
// candidates that refer to the picture being coded, the block-vector
// validity rule that keeps wavefront rows race-free, the scroll search on a
// scrolled picture, the luma interpolation against the H.265 filter, and
// P pictures with moving content coded without a single allocation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"
#include "codecs/screen_encoder/h265encoder/merge_skip.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/motion_search.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "support/testing/alloc_counter.h"

namespace inter_prediction_test {
namespace {

using qze::MvX;
using qze::MvY;
using qze::PackMv;

TEST(InterPrediction, VectorScalingFollowsPocDistances) {
  struct Case {
    const char* name;
    int32_t mv, td, tb, expected;
  };
  const Case cases[] = {
      {"equal distances keep the vector", 37, 1, 1, 37},
      {"equal larger distances keep it too", -37, 3, 3, -37},
      {"half the distance halves it, a half rounding toward zero", 9, 2, 1, 4},
      {"above a half it rounds up", 11, 2, 1, 5},
      {"negative vectors mirror positive ones", -11, 2, 1, -5},
      {"twice the distance doubles it", 21, 1, 2, 42},
      {"opposite direction negates it", 16, 1, -1, -16},
      {"a zero distance leaves it alone", 11, 0, 4, 11},
      {"the result is clipped to 16 bits", 30000, 1, 4, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qze::ScaleMvByDistance(c.mv, c.td, c.tb), c.expected) << c.name;
  }
}

TEST(InterPrediction, DifferenceBitsAreSignedExpGolombLengths) {
  const int32_t values[] = {0, 1, -1, 2, -2, 3, -3, 4, -4, 100, -100};
  const uint32_t bits[] = {1, 3, 3, 5, 5, 5, 5, 7, 7, 15, 15};
  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
    EXPECT_EQ(qze::GetComponentBits(values[i], 0), bits[i]) << "component " << values[i];
  }
  EXPECT_EQ(qze::MvdBits(PackMv(5, -3), PackMv(4, -3)), 3u + 1u + 1u) << "x differs by one, y equal";
  // The search's closed form against the depth decisions' table over every
  // difference two vectors of a picture can have, and past the table.
  for (int32_t v = -20000; v <= 20000; ++v) {
    ASSERT_EQ(qze::MvdComponentBits(v), qze::GetComponentBits(v, 0)) << "component " << v;
  }
  EXPECT_EQ(qze::MvdBits(PackMv(-32768, 32767), PackMv(32767, -32768)),
            qze::GetComponentBits(-65535, 0) + qze::GetComponentBits(65535, 0) + 1u)
      << "the widest difference";
}

// A CTU context on a picture of the given size whose POC is 7.
struct Picture {
  std::unique_ptr<qze::CtuEncodeContext> ctu{new qze::CtuEncodeContext()};
  std::unique_ptr<qze::FrameEncCtx> frame{new qze::FrameEncCtx()};
  Picture(int32_t w, int32_t h) {
    qze::InitTable();
    ctu->frame = frame.get();
    ctu->picWidth = w;
    ctu->picHeight = h;
    frame->pocRel = 7;
  }
};

TEST(InterPrediction, MergeCandidatesOfTheCurrentPictureAreRoundedToWholeSamples) {
  Picture pic(256, 256);
  qze::MvField list[3];
  for (qze::MvField& m : list) qze::InitMergeCand(&m);
  list[0].refIdx[0] = 1;
  list[0].refPoc[0] = 7;  // the picture being coded
  list[0].mv[0] = PackMv(-5, 6);
  list[1].refIdx[0] = 0;
  list[1].refPoc[0] = 6;  // a temporal reference keeps its quarter samples
  list[1].mv[0] = PackMv(-5, 6);
  list[2].refIdx[0] = 1;
  list[2].refPoc[0] = 7;
  list[2].mv[0] = PackMv(3, -1);
  qze::RoundMergeIBCMvCand(pic.ctu.get(), list, 3);
  EXPECT_EQ(MvX(list[0].mv[0]), -8) << "low bits cleared, as the decoder does, not rounded to nearest";
  EXPECT_EQ(MvY(list[0].mv[0]), 4);
  EXPECT_EQ(MvX(list[1].mv[0]), -5) << "a temporal candidate must stay as it is";
  EXPECT_EQ(MvY(list[1].mv[0]), 6);
  EXPECT_EQ(MvX(list[2].mv[0]), 0);
  EXPECT_EQ(MvY(list[2].mv[0]), -4);
}

TEST(InterPrediction, BlockVectorsPointOnlyWhereAWavefrontDecoderHasFinished) {
  Picture pic(512, 256);
  struct Case {
    const char* name;
    int32_t x, y, w, h, bx, by, zpos;
    bool valid;
  };
  // The block at (128, 64) is the first of CTU (2, 1) unless zpos says more.
  const Case cases[] = {
      {"left neighbour in the same CTU row", 128, 64, 16, 16, -16, 0, 0, true},
      {"left of the picture", 8, 64, 16, 16, -16, 0, 0, false},
      {"above the picture", 128, 8, 16, 16, 0, -16, 0, false},
      {"overlapping the block itself", 128, 64, 16, 16, -8, -8, 0, false},
      {"an odd component keeps the chroma margin clear", 128, 64, 16, 16, -19, 0, 0, true},
      {"an odd component inside the chroma margin", 128, 64, 16, 16, -17, 0, 0, false},
      {"odd component touching the block", 128, 64, 16, 16, -17, 1, 0, false},
      {"row above, one CTU to the right", 128, 64, 16, 16, 64, -64, 0, true},
      {"row above, two CTUs to the right", 128, 64, 16, 16, 128, -64, 0, false},
      {"two rows above, two CTUs to the right", 128, 128, 16, 16, 128, -128, 0, true},
      {"same CTU row, CTU to the right", 128, 64, 16, 16, 64, 0, 0, false},
      {"same CTU, earlier in z-order", 144, 64, 16, 16, -16, 0, 16, true},
      {"same CTU, later in z-order", 144, 64, 16, 16, -16, 16, 16, false},
      {"same CTU, the block above-right coded earlier", 128, 80, 16, 16, 16, -16, 32, true},
      {"past the right edge of the picture", 480, 64, 16, 16, 24, -64, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qze::IsIBCMvValid(pic.ctu.get(), c.x, c.y, c.w, c.h, c.bx, c.by, c.zpos), c.valid) << c.name;
  }
}

TEST(InterPrediction, FiveBestListKeepsTiesInOrderAndDropsTheWorst) {
  uint32_t costs[5] = {2147483647u, 2147483647u, 2147483647u, 2147483647u, 2147483647u};
  int32_t offsets[5] = {0, 0, 0, 0, 0};
  const uint32_t in[] = {50, 20, 50, 10, 30, 40, 5};
  for (int32_t i = 0; i < 7; ++i) qze::UpdateHVSearchCand(in[i], i, costs, offsets);
  const uint32_t wantCosts[5] = {5, 10, 20, 30, 40};
  const int32_t wantOffsets[5] = {6, 3, 1, 4, 5};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(costs[i], wantCosts[i]) << "entry " << i;
    EXPECT_EQ(offsets[i], wantOffsets[i]) << "entry " << i;
  }
  uint32_t tie[5] = {10, 10, 2147483647u, 2147483647u, 2147483647u};
  int32_t tieOff[5] = {1, 2, 0, 0, 0};
  qze::UpdateHVSearchCand(10, 3, tie, tieOff);
  EXPECT_EQ(tieOff[2], 3) << "an equal cost goes after the earlier ones";
}

// A reference plane with the encoder's margins: random samples, or (for
// the scroll search) a pattern that, like a page of text, is similar at
// nearby offsets and equal only at the right one.
struct Plane {
  int32_t w, h, stride;
  std::vector<uint8_t> buf;
  uint8_t* origin;
  Plane(int32_t width, int32_t height, uint32_t seed, bool smooth = false)
      : w(width), h(height), stride(width + 2 * qze::kPicMargin) {
    buf.assign(static_cast<size_t>(stride) * (height + 2 * qze::kPicMargin), 200);
    origin = buf.data() + static_cast<size_t>(qze::kPicMargin) * stride + qze::kPicMargin;
    qze_testing::Lcg rng(seed);
    std::vector<int32_t> rowNoise(static_cast<size_t>(h));
    std::vector<int32_t> colNoise(static_cast<size_t>(w));
    for (int32_t& n : rowNoise) n = static_cast<int32_t>(rng.Next() % 21) - 10;
    for (int32_t& n : colNoise) n = static_cast<int32_t>(rng.Next() % 21) - 10;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t v = 40 + (2 * y) / 5 + rowNoise[static_cast<size_t>(y)] + (3 * x) / 10 + colNoise[static_cast<size_t>(x)];
        origin[static_cast<size_t>(y) * stride + x] =
            smooth ? static_cast<uint8_t>(v) : static_cast<uint8_t>((rng.Next() % 3 == 0) ? 30 : 220);
      }
    }
  }
};

TEST(InterPrediction, ScrollSearchFindsAScrollOfNLines) {
  Picture pic(192, 256);
  const Plane ref(192, 256, 3, true);
  struct Case {
    const char* name;
    int32_t depth, dx, dy;
  };
  const Case cases[] = {
      {"16x16, 13 lines up", 2, 0, 13},
      {"16x16, 6 lines down", 2, 0, -6},
      {"8x8, 21 lines up", 3, 0, 21},
      {"32x32, horizontal pan of 9 columns", 1, 9, 0},
  };
  for (const Case& c : cases) {
    const int32_t n = 64 >> c.depth;
    const int32_t px = 64;
    const int32_t py = 96;
    std::vector<uint8_t> org(static_cast<size_t>(n) * n);
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) {
        org[static_cast<size_t>(y) * n + x] = ref.origin[static_cast<size_t>(py + y + c.dy) * ref.stride + px + x + c.dx];
      }
    }
    qze::MeSearchInfo info{};
    info.refOrigin = ref.origin + static_cast<size_t>(py) * ref.stride + px;
    info.refStride = ref.stride;
    info.org = org.data();
    info.orgStride = n;
    info.puX = px;
    info.puY = py;
    info.width = n;
    info.height = n;
    info.sizeIdx = qze::GetBlockSize(n, n);
    info.depth = c.depth;
    info.partMode = 0;
    info.picWidth = 192;
    info.picHeight = 256;
    info.mvp = 0;
    info.lambda = 1 << 16;
    info.limits = qze::GetMvLimits(pic.ctu.get(), px, py, n, n);
    info.bestCost = qze::kMeNoResult;
    qze::VerHorSearch(&info);
    EXPECT_EQ(MvX(info.bestMv), 4 * c.dx) << c.name;
    EXPECT_EQ(MvY(info.bestMv), 4 * c.dy) << c.name;
    EXPECT_EQ(info.bestDist, 0u) << c.name << ": the scrolled block matches exactly";
  }
}

// The run sums the encoder keeps of every reference picture.
struct PlaneSums {
  std::vector<uint16_t> col, row;
  qze::LineSumPlanes planes{};
  explicit PlaneSums(const Plane& p) {
    planes.margin = qze::kMvReach;
    planes.colStride = p.h + 2 * qze::kMvReach;
    planes.rowStride = p.w + 2 * qze::kMvReach;
    col.assign(static_cast<size_t>(p.w / 8) * planes.colStride, 0);
    row.assign(static_cast<size_t>(p.h / 8) * planes.rowStride, 0);
    planes.colRuns = col.data();
    planes.rowRuns = row.data();
    qze::BuildLineSumPlanes(p.origin, p.stride, p.w, p.h, &planes);
  }
};

TEST(InterPrediction, RunSumPlanesHoldEveryRunOfEightWithTheMargins) {
  const Plane ref(200, 96, 5);  // an odd number of column groups
  PlaneSums sums(ref);
  ASSERT_EQ(sums.planes.valid, 1);
  const int32_t m = qze::kMvReach;
  for (int32_t g = 0; g < ref.w / 8; ++g) {
    for (int32_t y = -m; y < ref.h + m; ++y) {
      uint32_t want = 0;
      for (int32_t x = 0; x < 8; ++x) want += ref.origin[static_cast<ptrdiff_t>(y) * ref.stride + 8 * g + x];
      ASSERT_EQ(sums.planes.colRuns[g * sums.planes.colStride + m + y], want) << "group " << g << " row " << y;
    }
  }
  for (int32_t b = 0; b < ref.h / 8; ++b) {
    for (int32_t x = -m; x < ref.w + m; ++x) {
      uint32_t want = 0;
      for (int32_t y = 0; y < 8; ++y) want += ref.origin[static_cast<ptrdiff_t>(8 * b + y) * ref.stride + x];
      ASSERT_EQ(sums.planes.rowRuns[b * sums.planes.rowStride + m + x], want) << "band " << b << " column " << x;
    }
  }
  qze::LineSumPlanes tooSmall = sums.planes;
  tooSmall.colStride = ref.h;
  qze::BuildLineSumPlanes(ref.origin, ref.stride, ref.w, ref.h, &tooSmall);
  EXPECT_EQ(tooSmall.valid, 0) << "a picture whose margins do not fit the planes is not summed";
}

// The line passes skip the SAD of candidates whose row or column sums
// already rule them out (sums of the block's own rows or columns, or of
// the reference's run-sum planes), and sum 8x8 and 16-wide blocks in
// place: the search must end exactly where rating every candidate in full
// ends (vector, cost, distortion), for every block size, at the picture's
// corners (where the lines leave the padded reference) and inside, for a
// block that is a noisy copy of a shifted area and one that matches
// nothing, cheap and dear vectors.
TEST(InterPrediction, ScrollSearchShortcutsEndWhereTheFullSearchEnds) {
  const int32_t w = 256;
  const int32_t h = 320;
  Picture pic(w, h);
  const Plane textLike(w, h, 11, true);
  const Plane noise(w, h, 12);
  const PlaneSums textLikeSums(textLike);
  const PlaneSums noiseSums(noise);
  struct Shift {
    int32_t dx, dy;
  };
  const Shift shifts[] = {{0, 5}, {3, 0}, {0, -40}};
  for (const Plane* ref : {&textLike, &noise}) {
    for (int32_t depth = 0; depth < 4; ++depth) {
      const int32_t n = 64 >> depth;
      const int32_t positions[][2] = {{0, 0}, {w - n, h - n}, {64, 128}, {w - n, 0}};
      for (const auto& at : positions) {
        for (const Shift& s : shifts) {
          for (uint32_t lambda : {1u << 16, 12u << 16}) {
            const int32_t px = at[0];
            const int32_t py = at[1];
            // A noisy copy of the area the shift points at (clamped into
            // the picture), or for the noise plane the textLike samples.
            std::vector<uint8_t> org(static_cast<size_t>(n) * n);
            qze_testing::Lcg rng(static_cast<uint32_t>(7 + px + 3 * py + n));
            for (int32_t y = 0; y < n; ++y) {
              for (int32_t x = 0; x < n; ++x) {
                const int32_t sy = std::min(std::max(py + y + s.dy, 0), h - 1);
                const int32_t sx = std::min(std::max(px + x + s.dx, 0), w - 1);
                const Plane* from = ref == &noise && s.dy < 0 ? &textLike : ref;
                const int32_t v = from->origin[static_cast<size_t>(sy) * from->stride + sx] +
                                  static_cast<int32_t>(rng.Next() % 7) - 3;
                org[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
              }
            }
            // Rated in full, with the shortcuts, with them and the planes.
            qze::MeSearchInfo result[3];
            for (int32_t variant = 0; variant < 3; ++variant) {
              qze::MeSearchInfo& info = result[variant];
              info = qze::MeSearchInfo{};
              info.refOrigin = ref->origin + static_cast<size_t>(py) * ref->stride + px;
              info.refStride = ref->stride;
              info.org = org.data();
              info.orgStride = n;
              info.puX = px;
              info.puY = py;
              info.width = n;
              info.height = n;
              info.sizeIdx = qze::GetBlockSize(n, n);
              info.depth = depth;
              info.partMode = 0;
              info.picWidth = w;
              info.picHeight = h;
              info.mvp = PackMv(4, -8);
              info.lambda = lambda;
              info.limits = qze::GetMvLimits(pic.ctu.get(), px, py, n, n);
              info.everyLineCandidateInFull = variant == 0;
              if (variant == 2) info.lineSums = ref == &noise ? &noiseSums.planes : &textLikeSums.planes;
              qze::ImeEstimation(&info, qze::kMeScroll, 32, nullptr, 0);
            }
            const std::string where = std::to_string(n) + "x" + std::to_string(n) + " at " +
                                      std::to_string(px) + "," + std::to_string(py) + " shift " +
                                      std::to_string(s.dx) + "," + std::to_string(s.dy) +
                                      (ref == &noise ? " noise" : " text-like") + " lambda " +
                                      std::to_string(lambda >> 16);
            for (int32_t variant = 1; variant < 3; ++variant) {
              const std::string how = where + (variant == 2 ? " with the planes" : " without the planes");
              EXPECT_EQ(result[0].bestMv, result[variant].bestMv) << how;
              EXPECT_EQ(result[0].bestCost, result[variant].bestCost) << how;
              EXPECT_EQ(result[0].bestDist, result[variant].bestDist) << how;
            }
          }
        }
      }
    }
  }
}

// The fractional refinement as it is meant to run: the eight half-sample
// positions around the whole-sample start, then the eight quarter-sample
// positions around the best of them, each predicted on its own by the plain
// kernels and rated by its whole SATD plus the vector's rate.
struct FmeModelResult {
  int32_t mv;
  uint32_t cost, dist;
};
FmeModelResult ModelFme(const qze::MeSearchInfo& info) {
  std::vector<uint8_t> pred(static_cast<size_t>(info.width) * info.height);
  auto rate = [&](int32_t mv, uint32_t* dist) {
    qze::PredInterLuma(0, info.refOrigin, info.refStride, pred.data(), info.width, info.sizeIdx, info.width,
                       info.height, mv);
    *dist = qze::g_wrapCalSatdKernel[0][info.sizeIdx](info.org, info.orgStride, pred.data(), info.width,
                                                       info.width, info.height);
    return *dist + static_cast<uint32_t>((static_cast<uint64_t>(info.lambda) * qze::MvdBits(mv, info.mvp)) >> 16);
  };
  FmeModelResult best{info.bestMv, 0, 0};
  best.cost = rate(best.mv, &best.dist);
  for (int32_t step = 2; step >= 1; --step) {
    const int32_t centre = best.mv;
    for (int32_t dy = -step; dy <= step; dy += step) {
      for (int32_t dx = -step; dx <= step; dx += step) {
        const int32_t mv = PackMv(MvX(centre) + dx, MvY(centre) + dy);
        if ((dx == 0 && dy == 0) || !qze::MvInside(info.limits, mv)) continue;
        uint32_t dist = 0;
        const uint32_t cost = rate(mv, &dist);
        if (cost < best.cost) best = {mv, cost, dist};
      }
    }
  }
  return best;
}

// The search shares the half-sample stage's interpolations between the
// positions and stops rating a position that cannot win: it must end
// where the model ends, for every block size (64 wide ones without the
// sharing), whole-sample starts inside the picture and at its edges (the
// right one, where the shared area would leave the margin, included).
TEST(InterPrediction, FractionalSearchEndsWhereRatingEachPositionEnds) {
  const int32_t w = 256;
  const int32_t h = 192;
  Picture pic(w, h);
  const Plane smooth(w, h, 21, true);
  const Plane noise(w, h, 22);
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{8, 8}, {16, 16}, {32, 32}, {64, 64}, {16, 8}, {8, 16}};
  for (const Plane* ref : {&smooth, &noise}) {
    for (const Size& size : sizes) {
      const int32_t n = size.w;
      const int32_t m = size.h;
      struct At {
        int32_t x, y, mvx, mvy;
      };
      const qze::MvLimits inner = qze::GetMvLimits(pic.ctu.get(), 64, 64, n, m);
      const At ats[] = {
          {64, 64, 12, -8},
          {64, 64, inner.maxX, 4},            // the right limit: no sharing
          {64, 64, inner.maxX - 16, 0},       // the last start that shares
          {64, 64, inner.maxX - 12, 0},       // one sample further: no sharing
          {0, 0, -4 * 40, 0},                 // left of the picture
          {w - n, h - m, 0, qze::GetMvLimits(pic.ctu.get(), w - n, h - m, n, m).maxY},
          {0, 0, -4 * 72, -4 * 72},           // the top-left limit
      };
      for (const At& at : ats) {
        for (uint32_t lambda : {1u << 16, 9u << 16}) {
          std::vector<uint8_t> org(static_cast<size_t>(n) * m);
          qze_testing::Lcg rng(static_cast<uint32_t>(3 + at.x + 5 * at.y + n + 7 * m));
          for (int32_t y = 0; y < m; ++y) {
            for (int32_t x = 0; x < n; ++x) {
              const int32_t sy = std::min(std::max(at.y + y + at.mvy / 4, 0), h - 1);
              const int32_t sx = std::min(std::max(at.x + x + at.mvx / 4 + 1, 0), w - 1);
              const int32_t v = smooth.origin[static_cast<size_t>(sy) * smooth.stride + sx] +
                                static_cast<int32_t>(rng.Next() % 9) - 4;
              org[static_cast<size_t>(y) * n + x] = static_cast<uint8_t>(std::min(std::max(v, 0), 255));
            }
          }
          qze::MeSearchInfo info{};
          info.refOrigin = ref->origin + static_cast<size_t>(at.y) * ref->stride + at.x;
          info.refStride = ref->stride;
          info.org = org.data();
          info.orgStride = n;
          info.puX = at.x;
          info.puY = at.y;
          info.width = n;
          info.height = m;
          info.sizeIdx = qze::GetBlockSize(n, m);
          info.picWidth = w;
          info.picHeight = h;
          info.mvp = PackMv(-6, 10);
          info.lambda = lambda;
          info.limits = qze::GetMvLimits(pic.ctu.get(), at.x, at.y, n, m);
          info.bestMv = qze::ClampMv(info.limits, PackMv(at.mvx, at.mvy));
          ASSERT_EQ(MvX(info.bestMv) & 3, 0);
          const FmeModelResult want = ModelFme(info);
          const std::string where = std::to_string(n) + "x" + std::to_string(m) + " at " + std::to_string(at.x) +
                                    "," + std::to_string(at.y) + " from " + std::to_string(MvX(info.bestMv)) + "," +
                                    std::to_string(MvY(info.bestMv)) + (ref == &noise ? " noise" : " smooth") +
                                    " lambda " + std::to_string(lambda >> 16);
          std::vector<uint8_t> scratch(64 * 64);
          qze::FmeSearch(&info, scratch.data());
          EXPECT_EQ(info.bestMv, want.mv) << where;
          EXPECT_EQ(info.bestCost, want.cost) << where;
          EXPECT_EQ(info.bestDist, want.dist) << where;
        }
      }
    }
  }
}

TEST(InterPrediction, LumaInterpolationIsTheEightTapFilter) {
  const Plane ref(64, 64, 9);
  static const int32_t kTaps[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                      {-1, 4, -10, 58, 17, -5, 1, 0},
                                      {-1, 4, -11, 40, 40, -11, 4, -1},
                                      {0, 1, -5, 17, 58, -10, 4, -1}};
  for (int32_t mvx : {-1, 1, 2, 3, 6, -7}) {
    uint8_t dst[8 * 8];
    const uint8_t* at = ref.origin + 20 * ref.stride + 20;
    qze::PredInterLuma(0, at, ref.stride, dst, 8, qze::GetBlockSize(8, 8), 8, 8, PackMv(mvx, 0));
    const int32_t ix = mvx >> 2;
    const int32_t fx = mvx & 3;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        int32_t sum = 0;
        for (int32_t t = 0; t < 8; ++t) sum += kTaps[fx][t] * at[y * ref.stride + x + ix - 3 + t];
        int32_t v = (sum + 32) >> 6;
        v = v < 0 ? 0 : (v > 255 ? 255 : v);
        ASSERT_EQ(dst[y * 8 + x], v) << "mvx " << mvx << " at (" << x << ", " << y << ")";
      }
    }
  }
}

int g_interAllocCalls = 0;
void* CountingInterAlloc(uint32_t, uint64_t size) {
  ++g_interAllocCalls;

  return std::malloc(size);
}
void CountingInterFree(uint32_t, void* block) { std::free(block); }

// Moving content makes every inter stage run (merge, AMVP, the integer,
// scroll and fractional searches, the residual): after warm-up none of it
// allocates.
TEST(InterPrediction, MovingContentAfterWarmUpAllocatesNothing) {
  const int w = 192;
  const int h = 128;
  const qze_testing::Yuv420 desk = qze_testing::MakeDesktop(w, h, 3, 12);
  std::vector<qze_testing::Yuv420> moving;
  for (int k = 0; k < 7; ++k) {
    qze_testing::Yuv420 p = desk;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        p.y[static_cast<size_t>(y) * w + x] = desk.y[static_cast<size_t>((y + 3 * k) % h) * w + (x + k) % w];
      }
    }
    moving.push_back(p);
  }
  for (uint32_t set : {2u, 3u}) {
    qze_testing::EncoderDriver d;
    QZE_CreateParams p = qze_testing::EncoderDriver::Defaults(w, h);
    p.qualitySet = set;
    p.wppThreadNum = 2;
    p.memAlloc = CountingInterAlloc;
    p.memFree = CountingInterFree;
    ASSERT_EQ(d.Open(p), 0);
    // Warm-up: the reconstructed-picture pool reaches its size once the
    // references of a few P pictures are held.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(d.Encode(moving[k]), 0);
    static int user = 0;
    ASSERT_EQ(QZE_RegisterEncodeDoneCallback(d.handle(), &user,
                                             [](uint32_t, void*, QZE_OutputFrame*) -> int32_t { return 0; }),
              0);
    g_interAllocCalls = 0;
    size_t heap = 0;
    {
      rtc_testing::AllocScope scope;
      for (int k = 4; k < 7; ++k) {
        QZE_InputFrame in = qze_testing::InputOf(moving[k]);
        in.pts = 100 + k;
        ASSERT_EQ(QZE_Process(d.handle(), &in), 0);
      }
      heap = scope.Count();
    }
    EXPECT_EQ(heap, 0u) << "heap allocations while coding P pictures, set " << set;
    EXPECT_EQ(g_interAllocCalls, 0) << "allocator calls while coding P pictures, set " << set;
  }
}

}  // namespace
}  // namespace inter_prediction_test

// The thresholds that keep a cheap 16x16 inter CU whole: which row and
// column of the QP table a CU reads (picture height, reference or not, the
// temporal layer count at low QPs, the clamp at the last column); and when
// a merge residual is small enough that a CU needs no intra trial.
#include <cstdint>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/enc_types.h"
#include "codecs/screen_encoder/h265encoder/inter_decision.h"
#include "codecs/screen_encoder/h265encoder/skip_depth_faster.h"

namespace inter_decisions_test {
namespace {

TEST(InterDecisions, SixteenBySixteenThresholdFollowsQpHeightAndLayers) {
  struct Case {
    const char* name;
    int32_t picHeight;
    int32_t qp;
    uint32_t layers;
    bool reference;
    int32_t qpOffset;
    bool splitMargin;
    float expected;
  };
  const Case cases[] = {
      {"1080p reference picture at QP 30 reads row 2, column 30", 1080, 30, 0, true, 0, true, 15000},
      {"1080p non-reference picture at QP 30 reads row 3", 1080, 30, 0, false, 0, true, 18500},
      {"720p pictures read three columns lower", 720, 30, 0, true, 0, true, 7312},
      {"721 rows count as large", 721, 30, 0, true, 0, true, 15000},
      {"QP offset moves the column", 1080, 30, 0, true, 2, true, 22000},
      {"high QPs stop at column 45", 1080, 51, 0, true, 0, true, 50000},
      {"a negative column lands on column 45", 720, 0, 0, true, -1, true, 50000},
      {"QP 20 is past the low range", 1080, 20, 0, true, 0, true, 2200},
      {"low QP without hierarchy reads row 0, three columns up", 1080, 15, 0, true, 0, true, 1350},
      {"low QP with three layers reads row 3", 1080, 15, 3, true, 0, true, 2186},
      {"low QP at 720p shifts back down", 720, 11, 2, false, 0, true, 541},
      {"low QP without split margin reads by reference", 1080, 15, 3, false, 0, false, 1282},
  };
  for (const Case& c : cases) {
    qze::ToolSwitches tools{};
    tools.depth2SkipQpOffset = c.qpOffset;
    tools.splitMarginOn = c.splitMargin ? 1 : 0;
    EXPECT_EQ(qze::Depth2SkipThreshold(tools, c.picHeight, c.qp, c.layers, c.reference), c.expected) << c.name;
  }
}

TEST(InterDecisions, SmallMergeResidualLeavesOutTheIntraTrial) {
  // Thresholds: luma AC 10, luma DC 20, chroma DC 16, chroma AC 8. At depth
  // 2 luma values are compared after >> 4 and chroma after >> 3; at depth 1
  // after >> 5 and >> 4.
  struct Case {
    const char* name;
    int32_t depth;
    qze::SkipResidual r;
    bool expected;
  };
  const Case cases[] = {
      {"small in every plane", 2, {320, 1120, 0, 0, 0, 0}, true},
      {"luma DC at three times its threshold", 2, {320, 1280, 0, 0, 0, 0}, false},
      {"luma AC at three times its threshold", 2, {480, 480, 0, 0, 0, 0}, false},
      {"chroma AC at half its threshold", 2, {320, 1120, 32, 32, 0, 0}, false},
      {"chroma AC just below half", 2, {320, 1120, 24, 24, 0, 0}, true},
      {"chroma DC at half its threshold", 2, {320, 1120, 0, 0, 0, 64}, false},
      {"chroma DC just below half", 2, {320, 1120, 0, 0, 0, 56}, true},
      {"32x32: small chroma and little luma AC suffice", 1, {320, 3520, 0, 0, 0, 0}, true},
      {"32x32: too much luma AC", 1, {2240, 2240, 0, 0, 0, 0}, false},
      {"16x16: small chroma alone is not enough", 2, {320, 3520, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qze::SkipIntraVerdict(c.r, c.depth, 10, 20, 16, 8), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace inter_decisions_test

// Block classification rules on hand-made 8x8 blocks: how many luma levels a
// block has, over what range, with which edges and how bright, decides
// whether it is flat, text, natural or photographic texture; four child types
// merge into their parent's.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/h265encoder/block_classification.h"

namespace qze_block_classification_test {
namespace {

using qze::BlockHistStat;

constexpr int kStride = 8;
using Block = std::vector<uint8_t>;

Block MakeBlock(const std::function<uint8_t(int x, int y)>& f) {
  Block b(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) b[y * kStride + x] = f(x, y);
  }
  return b;
}

struct TypeCase {
  const char* name;
  Block block;
  uint8_t halfResType;  // the 16x16 rules on a half-resolution block
  uint8_t fullResType;  // the 8x8 rules on a full-resolution block
};

TEST(BlockClassificationTest, BlockTypesFollowLevelsRangeEdgesAndBrightness) {
  qze::QZE_InitKernelType(1);
  // Two halves a given distance apart, left half one level, right the other.
  auto twoLevels = [](int a, int b) { return MakeBlock([a, b](int x, int) { return static_cast<uint8_t>(x < 4 ? a : b); }); };
  // 64 distinct levels rising by one along the raster: no strong edges.
  auto ramp = [](int base) { return MakeBlock([base](int x, int y) { return static_cast<uint8_t>(base + 8 * y + x); }); };
  const TypeCase cases[] = {
      {"one level is flat", MakeBlock([](int, int) { return uint8_t{90}; }), qze::kBlockTypeFlat, qze::kBlockTypeFlat},
      {"two levels 4 apart are flat", twoLevels(100, 104), qze::kBlockTypeFlat, qze::kBlockTypeFlat},
      {"two levels 10 apart are natural", twoLevels(100, 110), qze::kBlockTypeNatural, qze::kBlockTypeNatural},
      {"two levels 11 apart are text", twoLevels(100, 111), qze::kBlockTypeText, qze::kBlockTypeText},
      {"black strokes on white are text", twoLevels(16, 235), qze::kBlockTypeText, qze::kBlockTypeText},
      {"64 levels without edges are texture (8x8: natural)", ramp(60), qze::kBlockTypeTexture,
       qze::kBlockTypeNatural},
      {"64 levels with 26 above 229 are text (8x8: natural)", ramp(192), qze::kBlockTypeText, qze::kBlockTypeNatural},
  };
  for (const TypeCase& c : cases) {
    BlockHistStat stat;
    qze::PreCuBlockHistAnalyzeQ3(c.block.data(), kStride, &stat);
    EXPECT_EQ(qze::PreBlockTypeDecision(&stat), c.halfResType) << c.name << " (half-resolution rules)";
    qze::PreCuBlockHistAnalyzeQ4(c.block.data(), kStride, &stat);
    EXPECT_EQ(qze::PreBlockTypeDecisionQ4(&stat), c.fullResType) << c.name << " (full-resolution rules)";
  }
}

TEST(BlockClassificationTest, StatisticsCountLevelsEdgesAndMajorLevels) {
  qze::QZE_InitKernelType(1);
  // Dark text strokes (columns 2 and 5) on a white background.
  const Block b = MakeBlock([](int x, int) { return static_cast<uint8_t>((x == 2 || x == 5) ? 20 : 235); });
  BlockHistStat stat;
  qze::PreCuBlockHistAnalyzeQ3(b.data(), kStride, &stat);
  EXPECT_EQ(stat.numColors, 2) << "two distinct levels";
  EXPECT_EQ(stat.sortedColor[0], 235) << "the most frequent level first";
  EXPECT_EQ(stat.sortedCount[0], 48);
  EXPECT_EQ(stat.sortedCount[1], 16);
  EXPECT_EQ(stat.colorByLuma[0], 235) << "levels by value, highest first";
  EXPECT_EQ(stat.colorByLuma[1], 20);
  EXPECT_EQ(stat.brightCount, 48) << "pixels above 229";
  // Each stroke column has a strong step on its left and on its right,
  // except where the row begins.
  EXPECT_EQ(stat.edgeCount, 8 * 4) << "steps above 60 against the left neighbour";
  EXPECT_EQ(stat.majorColorNum, 1) << "both levels have at least 10 pixels";
  EXPECT_EQ(stat.majorMaxLuma, 235);
  EXPECT_EQ(stat.majorMinLuma, 20);
  EXPECT_EQ(qze::TopFourCount(&stat), 64);
}

TEST(BlockClassificationTest, FourChildrenMergeIntoTheirParentsType) {
  struct MergeCase {
    uint8_t a, b, c, d, parent;
  };
  const uint8_t T = qze::kBlockTypeTexture, N = qze::kBlockTypeNatural, X = qze::kBlockTypeText,
                F = qze::kBlockTypeFlat;
  const MergeCase cases[] = {
      {F, F, F, N, N}, {F, X, T, N, T}, {F, F, F, F, F}, {N, X, F, F, X}, {N, N, N, N, N}, {F, F, X, F, X},
  };
  for (const MergeCase& m : cases) {
    EXPECT_EQ(qze::MergeBlockTypes(m.a, m.b, m.c, m.d), m.parent)
        << "children " << int{m.a} << "," << int{m.b} << "," << int{m.c} << "," << int{m.d};
  }
}

}  // namespace
}  // namespace qze_block_classification_test

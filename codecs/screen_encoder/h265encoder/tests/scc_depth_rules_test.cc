// Screen-content depth rules of intra pictures: the rough angle class of a
// 4x4 block, the 8x8 gradient verdicts (with the strong-edge mark), the
// text and image rule sets on 16x16 and 32x32 blocks, and the node
// decisions the quadtree search reads from them.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_rules.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace scc_depth_rules_test {

using namespace qze;

constexpr uint8_t kT = kBlockTypeTexture;
constexpr uint8_t kN = kBlockTypeNatural;
constexpr uint8_t kX = kBlockTypeText;
constexpr uint8_t kF = kBlockTypeFlat;

// The CTU at the picture's origin of a 128x128 intra picture in quality
// set 4, its source plane with margins and the picture's screen type.
class IntraCtu {
 public:
  static constexpr int32_t kPic = 128;
  static constexpr int32_t kPad = 16;
  static constexpr int32_t kStride = kPic + 2 * kPad;
  explicit IntraCtu(int32_t sccType)
      : enc_(new Qz265EncoderObject()), frame_(new FrameEncCtx()), ctu_(new CtuEncodeContext()),
        src_(new EncFrameBuffer()), pre_(new PreProcessState()),
        plane_(static_cast<size_t>(kStride * kStride), 200) {
    InitTable();
    enc_->tools.effectiveQualitySet = 4;
    enc_->tools.noRdoFlag = 1;
    // The picture's screen type is read through the encoder's pre-processing state. It selects the
    // text or the image behaviour in the tests below.
    pre_->frameSccType = sccType;
    enc_->preState = pre_.get();
    frame_->enc = enc_.get();
    frame_->encFrame = src_.get();
    frame_->frameType = kFrameIdr;
    src_->stride[0] = kStride;
    // The origin skips 16 margin rows of 128 + 2 x 16 = 160 samples and 16 margin columns.
    src_->origin[0] = plane_.data() + kPad * kStride + kPad;
    CtuEncodeContext* c = ctu_.get();
    c->enc = enc_.get();
    c->frame = frame_.get();
    c->frameType = kFrameIdr;
    // All node flags start set, so a 0 found later was written by the code under test.
    std::memset(c->sccNodeFlag, 1, sizeof(c->sccNodeFlag));
  }
  // Members are destroyed in reverse order, so pre_ goes before enc_. Clearing the borrowed
  // pointer keeps the encoder from holding a dangling one while its own destructor runs.
  ~IntraCtu() { enc_->preState = nullptr; }
  CtuEncodeContext* ctu() { return ctu_.get(); }
  // Coordinates count from the picture's corner. The margin allows values down to -16.
  uint8_t* Sample(int32_t x, int32_t y) { return plane_.data() + (kPad + y) * kStride + kPad + x; }
  // The CTU is moved to (x, y) of the picture.
  void MoveTo(int32_t x, int32_t y) {
    ctu_->pelX = x;
    ctu_->pelY = y;
  }

 private:
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<FrameEncCtx> frame_;
  std::unique_ptr<CtuEncodeContext> ctu_;
  std::unique_ptr<EncFrameBuffer> src_;
  std::unique_ptr<PreProcessState> pre_;
  std::vector<uint8_t> plane_;
};

TEST(SccDepthRules, RoughAngleClassOfA4x4Block) {
  struct Case {
    const char* name;
    int32_t hor, ver, cls;
  };
  // Unequal differences go by the larger size: 5 against -2 is mostly left-right although the
  // signs differ. The sign decides between the two diagonals when the sizes are equal.
  const Case cases[] = {
      {"no difference: flat", 0, 0, kAngFlat},
      {"left-right difference only", -3, 0, kAngHorizontalOnly},
      {"top-bottom difference only", 0, 2, kAngVerticalOnly},
      {"equal differences of one sign", 2, 2, kAngDiagonalSame},
      {"equal sizes, opposite signs", 2, -2, kAngDiagonalOpposite},
      {"mostly left-right", 5, -2, kAngMoreHorizontal},
      {"mostly top-bottom", -1, 4, kAngMoreVertical},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FastGetIntraRoughAng(c.hor, c.ver), c.cls) << c.name;
  }
}

TEST(SccDepthRules, EightByEightGradientVerdicts) {
  struct Case {
    const char* name;
    // One gradient per line of the 8x8 block in each direction. The verdict compares the strongest
    // lines with the weakest, so single strong lines matter more than the total.
    uint16_t hor[8], ver[8];
    bool topRow;
    uint8_t split;
  };
  const Case cases[] = {
      {"flat block: no spread, kept whole", {0}, {0}, false, 0},
      {"even gradients: kept whole", {9, 9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9, 9}, false, 0},
      {"few strong lines both ways (large spread): split",
       {0, 0, 0, 0, 0, 40, 40, 40}, {0, 0, 0, 0, 0, 50, 50, 50}, false, 1},
      {"small spread, ratios 3 and over 2: split", {1, 1, 1, 0, 0, 0, 10, 10}, {2, 2, 2, 0, 0, 0, 9, 9}, false, 1},
      {"small spread, vertical ratio too low: whole", {0, 0, 0, 0, 0, 10, 10, 10}, {2, 2, 2, 2, 2, 3, 3, 3}, false, 0},
      {"one direction spread, ratios 2 and over 1: split",
       {0, 0, 0, 0, 0, 60, 60, 60}, {3, 3, 3, 3, 3, 3, 9, 9}, false, 1},
      // On the first row the zero line is not among the largest three.
      {"first row reads the fifth to seventh smallest", {0, 0, 0, 0, 0, 10, 10, 10}, {0, 2, 2, 2, 2, 2, 2, 30}, true, 0},
      {"same lines off the first row", {0, 0, 0, 0, 0, 10, 10, 10}, {0, 2, 2, 2, 2, 2, 2, 30}, false, 1},
  };
  for (const Case& c : cases) {
    // The call gets copies, so any reordering of the lines inside it cannot touch the constant
    // case table.
    uint16_t h[8], v[8];
    std::memcpy(h, c.hor, sizeof(h));
    std::memcpy(v, c.ver, sizeof(v));
    // The last two cases differ only in topRow. Of the vertical gradients, the fifth to seventh
    // smallest are 2 + 2 + 2 = 6, whereas the three largest are 2 + 2 + 30 = 34. Leaving out the
    // 30 turns the split into a whole block.
    EXPECT_EQ(Cu8SplitFromGradients(h, v, c.topRow), c.split) << c.name;
  }
}

TEST(SccDepthRules, QuietBlockBesideAStrongEdgeIsMarked) {
  struct Case {
    const char* name;
    int32_t sccType;
    bool edgeLeft;  // a strong edge in the column left of 8x8 block 1
    uint8_t nodeFlag, pre;
  };
  const Case cases[] = {
      {"text picture, edge to the left: marked, partitions tried", kFrameSccScreen, true, 0, 1},
      {"text picture, no edge: quiet block kept whole", kFrameSccScreen, false, 1, 0},
      {"image picture: no edge test", kFrameSccNatural, true, 1, 0},
  };
  for (const Case& c : cases) {
    IntraCtu t(c.sccType);
    // Block 1 (x 8..15, y 0..7) is flat but has a faint vertical stripe,
    // so its horizontal gradient exceeds its vertical one.
    for (int32_t y = 0; y < 64; ++y) *t.Sample(12, y) = 203;
    if (c.edgeLeft) {
      // Column 7 is the last of block 0, directly beside block 1. Changing every second row from
      // 200 to 20 makes a strong gradient along the column without altering a sample of block 1.
      for (int32_t y = 1; y < 8; y += 2) *t.Sample(7, y) = 20;
    }
    CtuEncodeContext* ctu = t.ctu();
    // Cleared first, so the activity checked below comes from this one call.
    std::memset(ctu->sccDepth.activity8, 0, sizeof(ctu->sccDepth.activity8));
    CalculateCtuLumaActivityInHorVerDir(ctu);
    // Flags are stored at 4 x block + depth: block 1 at depth 3 is entry 7, just as the 32x32 test
    // reads entry 1 for block 0 at depth 1.
    EXPECT_EQ(ctu->sccNodeFlag[4 * 1 + 3], c.nodeFlag) << c.name << ": node flag of the 8x8";
    EXPECT_EQ(ctu->sccDepth.split8Pre[1], c.pre) << c.name << ": 8x8 pre-verdict";
    // The activity must stay low in all cases, so the mark in the first one comes from the edge
    // outside the block and not from the block's own content.
    EXPECT_LE(ctu->sccDepth.activity8[1], 49) << c.name << ": the block is quiet";
  }
}

// One 16x16 (index 0) of the rules: its four 8x8 types, pre-verdicts,
// activities and texture measure.
struct Block16 {
  uint8_t t[4];
  bool anyPre;
  bool busy;
  uint16_t cost;
};

// Maps cleared, every 4x4 angled (so no text 8x8 turns flat).
void ClearMaps(CtuEncodeContext* ctu) {
  // Run this before Fill16 and before any change to the angles, because it wipes the whole set of
  // maps.
  std::memset(&ctu->sccDepth, 0, sizeof(ctu->sccDepth));
  for (int32_t& a : ctu->sccDepth.angleClass) a = kAngMoreHorizontal;
}

// Writes the four 8x8 entries of 16x16 block k, which lie at 4k to 4k + 3.
void Fill16(CtuEncodeContext* ctu, int32_t k, const Block16& b) {
  for (int32_t i = 0; i < 4; ++i) {
    ctu->sccDepth.type8[4 * k + i] = b.t[i];
    // Only the third 8x8 gets the pre-verdict and only the fourth the high activity. A rule that
    // looked at the first block alone, or needed all four, would miss them.
    ctu->sccDepth.split8Pre[4 * k + i] = (b.anyPre && i == 2) ? 1 : 0;
    ctu->sccDepth.activity8[4 * k + i] = (b.busy && i == 3) ? 200 : 10;
    // An equal background count everywhere keeps differing backgrounds out of the 16x16 cases. The
    // 32x32 test overwrites it.
    ctu->sccDepth.bgCount8[4 * k + i] = 40;
  }
}

TEST(SccDepthRules, SixteenBySixteenTypesAndSplits) {
  struct Case {
    const char* name;
    Block16 b;
    uint8_t textType, textSplit;  // text rules
    uint8_t imgType, imgSplit;    // image rules
    bool smoothAngles = false;    // every 4x4 flat or straight
  };
  // The natural rows enclose the texture limit: a measure of 47 stays whole although one 8x8 is
  // busy, while 48 together with a pre-verdict splits. The texture row shows the rule sets
  // disagreeing, as text splits it and image does not.
  const Case cases[] = {
      {"text and flat, no pre-verdict", {{kX, kF, kX, kF}, false, false, 10}, kX, 0, kX, 0},
      {"text and flat with a pre-verdict: never split as text, split as image",
       {{kX, kF, kX, kX}, true, false, 10}, kX, 0, kX, 1},
      {"all flat with a pre-verdict", {{kF, kF, kF, kF}, true, false, 10}, kF, 1, kF, 1},
      {"texture among them", {{kX, kT, kX, kX}, false, false, 10}, kT, 1, kT, 0},
      {"natural, textured and busy", {{kN, kN, kF, kN}, false, true, 60}, kN, 1, kN, 1},
      {"natural, busy but smooth measure", {{kN, kN, kF, kN}, false, true, 47}, kN, 0, kN, 0},
      {"natural after flat first", {{kF, kN, kN, kN}, true, false, 48}, kN, 1, kN, 1},
      {"text mixed with natural", {{kX, kN, kX, kX}, false, false, 10}, kT, 1, kT, 1},
      {"text of straight strokes only: flat in an image picture", {{kX, kX, kX, kX}, false, false, 10}, kX, 0, kF, 0,
       true},
  };
  for (const Case& c : cases) {
    // The same block goes through both rule sets, each time on a new CTU, so nothing written by
    // one is seen by the other.
    for (bool text : {true, false}) {
      IntraCtu t(text ? kFrameSccScreen : kFrameSccNatural);
      CtuEncodeContext* ctu = t.ctu();
      ClearMaps(ctu);
      // All 16 blocks of the CTU are filled alike, although only block 0 is checked, so no
      // neighbour brings in another type.
      for (int32_t k = 0; k < 16; ++k) Fill16(ctu, k, c.b);
      if (c.smoothAngles) {
        // Replaces the angles that ClearMaps set, and so has to come after it. With straight
        // strokes only, an image picture takes text for flat.
        for (int32_t& a : ctu->sccDepth.angleClass) a = kAngVerticalOnly;
      }
      uint16_t cost[16];
      for (uint16_t& v : cost) v = c.b.cost;
      if (text) {
        DecideCuTypeForTextFrame(ctu, cost);
      } else {
        DecideCuTypeForImgFrame(ctu, cost);
      }
      EXPECT_EQ(ctu->sccDepth.type16[0], text ? c.textType : c.imgType)
          << c.name << (text ? ", text rules" : ", image rules") << ": type";
      EXPECT_EQ(ctu->sccDepth.split16[0], text ? c.textSplit : c.imgSplit)
          << c.name << (text ? ", text rules" : ", image rules") << ": split";
    }
  }
}

TEST(SccDepthRules, ThirtyTwoByThirtyTwoTypesAndSplits) {
  struct Case {
    const char* name;
    bool text;
    // The test does not write these types to the map. It gives all four 8x8 blocks the type, and
    // the 16x16 rules called below have to derive it before the 32x32 rule can use it.
    uint8_t t16[4];       // the types the 16x16 rules will give
    uint16_t cost[4];     // texture measures of the four 16x16 blocks
    uint8_t bg[4];        // background counts (all-flat 16x16 blocks)
    uint8_t type32, split32, nodeFlag;
  };
  // One block's measure moving from 64 to 65 is enough to split the natural 32x32. In the text
  // rows the flat blocks' counts 2, 1 and 60 pass as one background, but 30 in place of 1 makes a
  // second one and forces a split.
  const Case cases[] = {
      {"four smooth natural blocks: whole", false, {kN, kN, kN, kN}, {10, 20, 64, 0}, {0}, kN, 0, 1},
      {"one natural block at 65: split", false, {kN, kN, kN, kN}, {10, 20, 65, 0}, {0}, kN, 1, 1},
      {"text picture, text beside flat blocks of one background", true, {kX, kF, kF, kF}, {0}, {0, 2, 1, 60}, kX, 0, 1},
      {"text picture, text beside flat blocks of two backgrounds", true, {kX, kF, kF, kF}, {0}, {0, 2, 30, 60}, kX, 1,
       1},
      {"text picture, texture beside text: node flag cleared", true, {kT, kX, kX, kX}, {0}, {0}, kT, 1, 0},
      {"image picture, texture beside text: node flag kept", false, {kT, kX, kX, kX}, {0}, {0}, kT, 0, 1},
  };
  for (const Case& c : cases) {
    IntraCtu t(c.text ? kFrameSccScreen : kFrameSccNatural);
    CtuEncodeContext* ctu = t.ctu();
    ClearMaps(ctu);
    // Only the first four 16x16 blocks, which form 32x32 block 0, are given data. The other twelve
    // keep a zero measure and cleared maps, and their results are not checked.
    uint16_t cost[16] = {0};
    for (int32_t k = 0; k < 4; ++k) {
      const uint8_t ty = c.t16[k];
      Fill16(ctu, k, {{ty, ty, ty, ty}, false, false, 0});
      // Must follow Fill16, which would otherwise leave its uniform count of 40 in place.
      for (int32_t i = 0; i < 4; ++i) ctu->sccDepth.bgCount8[4 * k + i] = c.bg[k];
      cost[k] = c.cost[k];
    }
    if (c.text) {
      DecideCuTypeForTextFrame(ctu, cost);
    } else {
      DecideCuTypeForImgFrame(ctu, cost);
    }
    EXPECT_EQ(ctu->sccDepth.type32[0], c.type32) << c.name << ": type";
    EXPECT_EQ(ctu->sccDepth.split32[0], c.split32) << c.name << ": split";
    // All flags start at 1, so the text row expecting 0 proves an explicit clear, and the image
    // row with the same block types proves that its rules leave the flag alone.
    EXPECT_EQ(ctu->sccNodeFlag[1], c.nodeFlag) << c.name << ": node flag of the 32x32";
  }
}

TEST(SccDepthRules, NodeDecisionsFollowTheMaps) {
  struct Case {
    const char* name;
    int32_t depth;
    uint8_t type, split;
    int32_t sccType;
    bool inside;
    int32_t doCurrent, splitWanted;
  };
  // The two 32x32 text rows have the same map entries and differ only in the picture type, which
  // alone decides whether the block is tried at its own size. The last row shows that a block
  // outside the picture is split even when the map keeps it whole.
  const Case cases[] = {
      {"8x8 with its verdict set: partitions tried", 3, kX, 1, kFrameSccScreen, true, 1, 1},
      {"8x8 kept whole", 3, kF, 0, kFrameSccScreen, true, 1, 0},
      {"16x16 natural to split: only the split", 2, kN, 1, kFrameSccScreen, true, 0, 1},
      {"16x16 kept whole: no split", 2, kN, 0, kFrameSccScreen, true, 1, 0},
      {"16x16 text: split searched too", 2, kX, 0, kFrameSccScreen, true, 1, 1},
      {"32x32 text of an image picture: only the split", 1, kX, 0, kFrameSccNatural, true, 0, 1},
      {"32x32 text of a text picture: both", 1, kX, 0, kFrameSccScreen, true, 1, 1},
      {"32x32 kept whole but outside the picture", 1, kN, 0, kFrameSccScreen, false, 0, 1},
  };
  for (const Case& c : cases) {
    IntraCtu t(c.sccType);
    CtuEncodeContext* ctu = t.ctu();
    std::memset(&ctu->sccDepth, 0, sizeof(ctu->sccDepth));
    // Type and split are written to entry 0 of all three sizes, so the depth passed in is the only
    // thing that selects the map that is read.
    ctu->sccDepth.type8[0] = ctu->sccDepth.type16[0] = ctu->sccDepth.type32[0] = c.type;
    ctu->sccDepth.split8[0] = ctu->sccDepth.split16[0] = ctu->sccDepth.split32[0] = c.split;
    int32_t doCurrent = -1;
    int32_t splitWanted = -1;
    GetBoundaryCurrentDepthAndSplitFlagScc(ctu, c.depth, 0, c.inside, &doCurrent, &splitWanted);
    EXPECT_EQ(doCurrent, c.doCurrent) << c.name << ": doCurrent";
    EXPECT_EQ(splitWanted, c.splitWanted) << c.name << ": splitWanted";
    // Besides the two verdicts, the call records the node's type in the CTU's type map, and this
    // holds at each depth tested.
    EXPECT_EQ(ctu->sccTypeMap[0], c.type) << c.name << ": the node's type";
  }
}

}  // namespace scc_depth_rules_test

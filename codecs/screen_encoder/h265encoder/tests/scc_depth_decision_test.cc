// Depth pruning of the quadtree search: the SVM score of a node from its
// gradient statistics, the verdicts it gives at each depth, nodes outside
// the picture, inter pictures, and the Exp-Golomb lengths.
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"

namespace scc_depth_decision_test {

using namespace qze;

// Holds one CTU with just the links and settings the depth decision needs. Cases that set no
// gradients rely on the statistics starting at zero, which makes a flat node.
class DepthNode {
 public:
  DepthNode() : enc_(new Qz265EncoderObject()), slice_(new SliceEncCtx()), ctu_(new CtuEncodeContext()) {
    enc_->tools.effectiveQualitySet = 2;
    // This value enters the score directly: it is the 20000 in the hand computation below.
    slice_->lambdaSqrt = 20000;
    ctu_->enc = enc_.get();
    ctu_->slice = slice_.get();
    ctu_->frameType = kFrameIdr;
  }
  CtuEncodeContext* ctu() { return ctu_.get(); }

 private:
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<SliceEncCtx> slice_;
  std::unique_ptr<CtuEncodeContext> ctu_;
};

TEST(SccDepthDecision, SvmScoreOfAHandComputedNode) {
  DepthNode n;
  CtuEncodeContext* c = n.ctu();
  // The inputs give whole numbers after the shift and the roots, and each weight gets a different
  // factor: 6 (which is 10 - 4), 4, 2 and 3. Exchanging two weights would therefore change the
  // sum.
  c->gx8[0] = 640;  // >> 6: 10
  c->gy8[0] = 256;  // 4
  for (int32_t i = 0; i < 4; ++i) c->gradVar4[i] = 4;  // mean 4, root 2
  c->gradVar8[0] = 9;                                  // root 3
  // (20000 - 11404) + 7279 x 6 - 27972 x 4 + 58605 x 2 - 79727 x 3
  EXPECT_EQ(SvmDepthScore(c, 3, 0), int64_t{-181589});
}

TEST(SccDepthDecision, VerdictsByDepthAndPlace) {
  struct Case {
    const char* name;
    int32_t depth;
    bool textured;  // a large gradient variance of the node
    bool inside;
    int32_t frameType;
    int32_t doCurrent, splitWanted;
  };
  // A node outside the picture cannot be coded at its own size, so it is split however flat it is.
  // A P picture is not pruned here: the same flat 16x16 keeps both searches.
  const Case cases[] = {
      {"flat 8x8: no 4x4 split", 3, false, true, kFrameIdr, 1, 0},
      {"flat 16x16: not split", 2, false, true, kFrameIdr, 1, 0},
      {"flat 32x32: not split", 1, false, true, kFrameIdr, 1, 0},
      {"textured 16x16: split searched", 2, true, true, kFrameIdr, 1, 1},
      {"textured 32x32: only its split", 1, true, true, kFrameIdr, 0, 1},
      {"flat node outside the picture", 2, false, false, kFrameIdr, 0, 1},
      {"flat node of a P picture", 2, false, true, kFrameP, 1, 1},
  };
  for (const Case& t : cases) {
    DepthNode n;
    CtuEncodeContext* c = n.ctu();
    if (t.textured) {
      // The statistics of all three block sizes are raised, so the node is textured whichever of
      // them its depth reads.
      for (uint32_t& v : c->gradVar8) v = 1000000;
      for (uint32_t& v : c->gradVar16) v = 1000000;
      for (uint32_t& v : c->gradVar32) v = 1000000;
    }
    c->frameType = t.frameType;
    // Neither output may end as -1, so one that is left unwritten fails the comparison.
    int32_t doCurrent = -1;
    int32_t splitWanted = -1;
    GetBoundaryCurrentDepthAndSplitFlag(c, t.depth, 0, t.inside, &doCurrent, &splitWanted);
    EXPECT_EQ(doCurrent, t.doCurrent) << t.name << ": doCurrent";
    EXPECT_EQ(splitWanted, t.splitWanted) << t.name << ": splitWanted";
    if (t.frameType == kFrameP) { EXPECT_EQ(c->sccTypeMap[0], kBlockTypeNatural) << t.name; }
  }
}

TEST(SccDepthDecision, ExpGolombLengths) {
  struct Case {
    int32_t v, flag;
    uint32_t bits;
  };
  // With flag 0, v maps to 2v - 1 if positive and -2v otherwise, and a code k takes 2 x
  // floor(log2(k + 1)) + 1 bits: -4096 becomes 8192 and takes 27, 4095 becomes 8189 and takes 25.
  // With flag 1 a 3 takes 3 bits, where the signed form would take 5.
  for (const Case c : {Case{0, 0, 1}, Case{1, 0, 3}, Case{-1, 0, 3}, Case{2, 0, 5}, Case{-4096, 0, 27},
                       Case{4095, 0, 25}, Case{5000, 0, 27}, Case{3, 1, 3}}) {
    // Both functions must agree on every value, so a change to one has to be made in the other
    // too.
    EXPECT_EQ(CalcBits(c.v, c.flag), c.bits) << "CalcBits(" << c.v << ", " << c.flag << ")";
    EXPECT_EQ(GetComponentBits(c.v, c.flag), c.bits) << "GetComponentBits(" << c.v << ", " << c.flag << ")";
  }
}

}  // namespace scc_depth_decision_test

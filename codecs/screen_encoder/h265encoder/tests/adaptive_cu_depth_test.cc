// Adaptive CU depth of inter pictures: the best merge vector is found by
// its 64x64 SAD, a CTU predicted (almost) exactly is coded whole at depth 0,
// a CTU without a usable candidate keeps the full range, and the rules on
// the quadrant and 16x16 SADs fix or open the depth ranges.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/adaptive_cu_depth.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace adaptive_cu_depth_test {

using namespace qze;

// The CTU at (64, 64) of a 192x192 P picture; the reference holds the
// source pattern moved right by 3 and down by 2 samples.
class InterCtu {
 public:
  static constexpr int32_t kW = 192;
  static constexpr int32_t kPad = 80;
  InterCtu()
      : enc_(new Qz265EncoderObject()), frame_(new FrameEncCtx()), slice_(new SliceEncCtx()),
        ctu_(new CtuEncodeContext()), ref_(new RecFrameBuffer()) {
    InitTable();
    enc_->tools.effectiveQualitySet = 2;
    refPlane_.assign(static_cast<size_t>((kW + 2 * kPad) * (kW + 2 * kPad)), 0);
    ref_->planes.stride[0] = kW + 2 * kPad;
    ref_->planes.origin[0] = refPlane_.data() + kPad * ref_->planes.stride[0] + kPad;
    for (int32_t y = -kPad; y < kW + kPad; ++y) {
      for (int32_t x = -kPad; x < kW + kPad; ++x) {
        ref_->planes.origin[0][y * ref_->planes.stride[0] + x] = Pattern(x - 3, y - 2);
      }
    }
    frame_->refList[0][0] = ref_.get();
    slice_->lambdaSqrt2 = 4 << 16;
    CtuEncodeContext* c = ctu_.get();
    c->enc = enc_.get();
    c->frame = frame_.get();
    c->slice = slice_.get();
    c->frameType = kFrameP;
    c->pelX = c->pelY = 64;
    c->picWidth = c->picHeight = kW;
    c->lambdaSqrt = 20 << 16;
    c->lambdaSqrt2 = 4 << 16;
    for (int32_t y = 0; y < 64; ++y) {
      for (int32_t x = 0; x < 64; ++x) c->orgY[y * 64 + x] = Pattern(64 + x, 64 + y);
    }
  }
  static uint8_t Pattern(int32_t x, int32_t y) {
    return static_cast<uint8_t>(((x * 37) ^ (y * 91)) + (x * y) % 13);
  }
  static MvField Candidate(int32_t refIdx, int32_t qx, int32_t qy) {
    MvField m;
    std::memset(&m, 0, sizeof(m));
    m.refIdx[0] = static_cast<int8_t>(refIdx);
    m.refIdx[1] = -1;
    m.mv[0] = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(qy)) << 16) |
                                   static_cast<uint16_t>(qx));
    return m;
  }
  CtuEncodeContext* ctu() { return ctu_.get(); }
  // Makes reference 0 the picture being coded (as with block copy on).
  void RefIsPictureBeingCoded() { frame_->recBeforeLF = ref_.get(); }

 private:
  std::unique_ptr<Qz265EncoderObject> enc_;
  std::unique_ptr<FrameEncCtx> frame_;
  std::unique_ptr<SliceEncCtx> slice_;
  std::unique_ptr<CtuEncodeContext> ctu_;
  std::unique_ptr<RecFrameBuffer> ref_;
  std::vector<uint8_t> refPlane_;
};

bool AllRange(const CtuEncodeContext* c, int32_t first, int32_t n, uint8_t lo, uint8_t hi) {
  for (int32_t i = first; i < first + n; ++i) {
    if (c->minDepth[i] != lo || c->maxDepth[i] != hi) return false;
  }
  return true;
}

TEST(AdaptiveCuDepth, MergeCandidatesDecideTheRange) {
  struct Case {
    const char* name;
    std::vector<MvField> cands;
    bool whole;
    uint8_t lo, hi;  // the range of unit 0
    bool refIsCurrent = false;
  };
  const Case cases[] = {
      {"exact candidate: static, whole CTU at depth 0", {InterCtu::Candidate(0, 12, 8)}, true, 0, 0},
      {"exact candidate after a poor one",
       {InterCtu::Candidate(0, 0, 0), InterCtu::Candidate(0, 12, 8)}, true, 0, 0},
      {"no candidate: full range", {}, true, 0, 3},
      {"list-1 only candidate: full range",
       {[] {
         MvField m = InterCtu::Candidate(-1, 0, 0);
         m.refIdx[1] = 0;
         return m;
       }()},
       true, 0, 3},
      // Its samples are being written while the CTU is decided.
      {"candidate into the picture being coded: not measured, full range",
       {InterCtu::Candidate(0, 12, 8)}, true, 0, 3, true},
  };
  for (const Case& c : cases) {
    InterCtu t;
    if (c.refIsCurrent) t.RefIsPictureBeingCoded();
    AdapthDepthDecide(t.ctu(), c.cands.data(), static_cast<int32_t>(c.cands.size()));
    EXPECT_EQ(t.ctu()->wholeCtuAtDepth0, c.whole ? 1 : 0) << c.name;
    EXPECT_TRUE(AllRange(t.ctu(), 0, kUnitsPerCtu, c.lo, c.hi)) << c.name << ": depth range";
  }
  InterCtu poor;
  const MvField wrong = InterCtu::Candidate(0, 0, 0);
  AdapthDepthDecide(poor.ctu(), &wrong, 1);
  EXPECT_FALSE(AllRange(poor.ctu(), 0, kUnitsPerCtu, 0, 0)) << "a badly predicted CTU must not be static";
}

TEST(AdaptiveCuDepth, QuadrantRules) {
  InterCtu t;
  CtuEncodeContext* c = t.ctu();
  AdaptDepthSads s;
  std::memset(&s, 0, sizeof(s));
  // Quadrant 1: one 8x8 of each 16x16 predicted well, the others not: the
  // range opens to 2..3; its 16x16 block 2 is below T2 and fixed at 2.
  for (int32_t i = 0; i < 64; ++i) s.sad8[i] = 4000;
  for (int32_t j = 0; j < 4; ++j) s.sad8[16 + 4 * j] = 0;
  s.sad8[16 + 8] = s.sad8[16 + 9] = s.sad8[16 + 10] = s.sad8[16 + 11] = 1;
  for (int32_t b = 0; b < 16; ++b) s.sad16[b] = s.sad8[4 * b] + s.sad8[4 * b + 1] + s.sad8[4 * b + 2] + s.sad8[4 * b + 3];
  for (int32_t q = 0; q < 4; ++q) s.sad32[q] = s.sad16[4 * q] + s.sad16[4 * q + 1] + s.sad16[4 * q + 2] + s.sad16[4 * q + 3];
  SelectDepth1ToDepth3(c, s, 1, 100, c->lambdaSqrt);
  EXPECT_TRUE(AllRange(c, 64, 32, 2, 3)) << "16x16 blocks 0 and 1 of the quadrant search 2..3";
  EXPECT_TRUE(AllRange(c, 96, 16, 2, 2)) << "16x16 block 2, below T2, is fixed at depth 2";
  EXPECT_TRUE(AllRange(c, 112, 16, 2, 3)) << "16x16 block 3";
  // Quadrant 0: every 8x8 alike, so 4 x the best 8x8 of each 16x16 equals
  // the quadrant: kept at depth 1 or 2 exactly.
  SelectDepth1ToDepth3(c, s, 0, 100, c->lambdaSqrt);
  EXPECT_TRUE(AllRange(c, 0, 64, 1, 1) || AllRange(c, 0, 64, 2, 2)) << "uniform quadrant gets one depth";
}

TEST(AdaptiveCuDepth, ActivityOfAnEightByEightCu) {
  struct Case {
    const char* name;
    uint8_t (*sample)(int32_t x, int32_t y);
    int32_t whole;  // -1: any positive value
    bool upperV, lowerV, upperH, lowerH;  // which half activities are non-zero
  };
  const Case cases[] = {
      {"flat", [](int32_t, int32_t) -> uint8_t { return 90; }, 0, false, false, false, false},
      {"columns vary, rows alike: flat vertically", [](int32_t x, int32_t) -> uint8_t { return x * 20; }, 0, false,
       false, true, true},
      {"rows vary, columns alike: flat horizontally", [](int32_t, int32_t y) -> uint8_t { return y * 20; }, 0, true,
       true, false, false},
      {"a step between rows 3 and 4 counts in the lower half",
       [](int32_t, int32_t y) -> uint8_t { return y < 4 ? 10 : 200; }, 0, false, true, false, false},
      {"checkerboard: active both ways", [](int32_t x, int32_t y) -> uint8_t { return ((x + y) & 1) * 100; }, -1,
       true, true, true, true},
  };
  for (const Case& c : cases) {
    InterCtu t;
    CtuEncodeContext* ctu = t.ctu();
    // The 8x8 CU at (8, 16) of the CTU: 4x4 units z .. z + 3.
    CuContext cu;
    std::memset(&cu, 0, sizeof(cu));
    cu.pelX = ctu->pelX + 8;
    cu.pelY = ctu->pelY + 16;
    cu.width = cu.height = 8;
    const int32_t z = g_rasterToZscan[4 * 16 + 2];
    cu.zpos = static_cast<uint8_t>(z);
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) ctu->orgY[(16 + y) * 64 + 8 + x] = c.sample(x, y);
    }
    std::memset(ctu->ibc.activity, 0xFF, sizeof(ctu->ibc.activity));
    const int32_t whole = CalcMiniHVLumaActivity(ctu, &cu);
    if (c.whole >= 0) {
      EXPECT_EQ(whole, c.whole) << c.name;
    } else {
      EXPECT_GT(whole, 0) << c.name;
    }
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(ctu->ibc.activity[0][z + k], whole) << c.name << ": whole, unit " << k;
    EXPECT_EQ(ctu->ibc.activity[1][z] != 0, c.upperV) << c.name << ": vertical activity of the upper 8x4";
    EXPECT_EQ(ctu->ibc.activity[1][z + 2] != 0, c.lowerV) << c.name << ": vertical activity of the lower 8x4";
    EXPECT_EQ(ctu->ibc.activity[2][z] != 0, c.upperH) << c.name << ": horizontal activity of the upper rows";
    EXPECT_EQ(ctu->ibc.activity[2][z + 1] != 0, c.lowerH) << c.name << ": horizontal activity of the lower rows";
  }
}

}  // namespace adaptive_cu_depth_test

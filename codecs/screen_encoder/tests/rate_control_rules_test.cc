// The rules of rate control on its own context: the layer bit shares, the
// old intra CRF mode, the CU QP offsets of the threshold rows and of skin,
// CQP's fixed QP, the first CBR pictures, the model's reaction to a
// picture that overshot, the pay-back of an old spike (also through the CU
// QP cap) and the budget bound on the screen-content I picture.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/common/qze_common.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"

namespace qze_rate_control_rules_test {
namespace {

using qze::AnalysisFrameBuffer;
using qze::FrameQpInfo;
using qze::ParcCreateParams;
using qze::RateControlObject;

struct Rc {
  RateControlObject rc{};
  std::vector<int8_t> qpMap = std::vector<int8_t>(64, 0);
  std::vector<int8_t> staticMap = std::vector<int8_t>(64, 0);
  std::vector<uint8_t> skin = std::vector<uint8_t>(64, 0);

  Rc(uint32_t rcMode, uint32_t hierarchyRatioMode = 0, uint8_t oldIntraCrf = 0, uint8_t crf = 30,
     uint32_t width = 128, uint32_t height = 64) {
    ParcCreateParams p;
    std::memset(&p, 0, sizeof(p));
    p.picWidth = width;  // the maps above cover 128x64
    p.picHeight = height;
    p.rcMode = rcMode;
    p.bitRate = 300;
    p.initQP = 27;
    p.crf = crf;
    p.minQp = 15;
    p.maxQp = 42;
    p.frameRate = 10;
    p.qualitySet = 2;
    qze::SetRcCreateParams(&rc, &p, hierarchyRatioMode, oldIntraCrf);
    qze::H265ERcInit(&rc);
    qze::InitRcCrfParams(&rc);
  }
  AnalysisFrameBuffer Frame(int32_t type, uint32_t layer = 0) {
    AnalysisFrameBuffer f;
    std::memset(&f, 0, sizeof(f));
    f.frameType = type;
    f.temporalLayerIdx = layer;
    f.frameQpInfo.blockQpMap = qpMap.data();
    f.frameQpInfo.staticBlockQpMap = staticMap.data();
    f.frameQpInfo.isSkinCu = skin.data();
    return f;
  }
};

TEST(RateControlRulesTest, LayerShareFollowsTheRatioModeRow) {
  struct Case {
    uint32_t mode;
    float share[3];
  };
  for (const Case& c : {Case{0, {1.0f, 1.0f, 1.0f}}, Case{1, {1.2f, 1.2f, 0.8f}}, Case{2, {1.6f, 1.2f, 0.6f}},
                        Case{3, {2.0f, 1.0f, 0.5f}}, Case{7, {1.0f, 1.0f, 1.0f}}}) {
    Rc r(QZE_RC_CBR, c.mode);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(r.rc.layerBitRatio[k], c.share[k]) << "mode " << c.mode << ", layer " << k;
    AnalysisFrameBuffer f = r.Frame(qze::kParcFrameP, 2);
    f.encodedSize = 100;
    uint32_t target = 0;
    ASSERT_EQ(qze::SetFrameEncStatInfo(&r.rc, &f, &target), 0);
    EXPECT_EQ(target, static_cast<uint32_t>(c.share[2] * (300000 / 10))) << "mode " << c.mode << ": layer 2 target";
  }
}

TEST(RateControlRulesTest, CqpAndOldIntraCrfGiveTheirFixedQps) {
  Rc cqp(QZE_RC_CQP);
  AnalysisFrameBuffer f = cqp.Frame(qze::kParcFrameP);
  ASSERT_EQ(qze::GetFrameQpInfo(&cqp.rc, &f, nullptr), 0);
  EXPECT_EQ(f.frameQpInfo.frameQp, 27) << "CQP codes at the initial QP";
  EXPECT_EQ(cqp.rc.isFixedQp, 1);
  Rc crf(QZE_RC_CRF, 0, 1, 30);
  for (int i = 0; i < 3; ++i) {
    AnalysisFrameBuffer g = crf.Frame(qze::kParcFrameI);
    ASSERT_EQ(qze::GetFrameQpInfo(&crf.rc, &g, nullptr), 0);
    EXPECT_EQ(g.frameQpInfo.frameQp, 32) << "the old intra CRF mode codes every I picture at crf + 2";
  }
}

TEST(RateControlRulesTest, BlockOffsetsFollowTextureThresholdsAndSkin) {
  Rc r(QZE_RC_CBR);
  AnalysisFrameBuffer f = r.Frame(qze::kParcFrameP);
  ASSERT_EQ(qze::GetFrameQpInfo(&r.rc, &f, nullptr), 0);
  ASSERT_EQ(qze::GetQpThreshInfo(&r.rc, &f, nullptr), 0);
  const FrameQpInfo& info = f.frameQpInfo;
  ASSERT_EQ(info.cuQpThreshNum, 5);
  struct Case {
    uint32_t measure;
    int32_t offset;
  };
  for (const Case& c : {Case{0, -5}, Case{1, -4}, Case{6, -2}, Case{10, 0}, Case{16, 1}, Case{300, 11}}) {
    EXPECT_EQ(qze::CalCuQp(info, c.measure), c.offset) << "P block with texture measure " << c.measure;
  }
  AnalysisFrameBuffer i = r.Frame(qze::kParcFrameI);
  ASSERT_EQ(qze::GetQpThreshInfo(&r.rc, &i, nullptr), 0);
  EXPECT_EQ(i.frameQpInfo.cuQpThreshNum, 8);
  EXPECT_EQ(qze::CalCuQp(i.frameQpInfo, 0), -8) << "I block with texture measure 0";

  // A picture whose chroma is skin-coloured everywhere: measure 0 (no
  // texture known) and skin give -5 - 3.
  std::vector<uint8_t> cb(64 * 32, 110);
  std::vector<uint8_t> cr(64 * 32, 150);
  std::vector<uint8_t> y(128 * 64, 100);
  QZE_PicBuffer pic;
  std::memset(&pic, 0, sizeof(pic));
  pic.origin[0] = y.data();
  pic.origin[1] = cb.data();
  pic.origin[2] = cr.data();
  pic.stride[0] = 128;
  pic.stride[1] = pic.stride[2] = 64;
  f.picBuffer = &pic;
  f.frameQpInfo.cuQpAdaptOn = 1;
  f.frameQpInfo.skinQpOn = 1;
  ASSERT_EQ(qze::GetCuQp(&r.rc, &f, nullptr), 0);
  for (int b = 0; b < 32; ++b) {
    EXPECT_EQ(f.frameQpInfo.isSkinCu[b], 1) << "block " << b << " is skin";
    EXPECT_EQ(f.frameQpInfo.blockQpMap[b], -8) << "block " << b;
  }
}

TEST(RateControlRulesTest, CrfQpFallsFasterOnlyWhileTheRateGoesUnused) {
  // P pictures of no complexity after a picture coded at QP 40: the QP
  // steps down by the picture offset (1) each picture while the pictures
  // spend the rate; when they leave it unused the buffer fills and the QP
  // falls faster, and it never falls in one picture by more than the offset
  // plus 6.
  struct Case {
    const char* name;
    uint32_t bytes;  // of every picture coded
    int lastQp;      // after eight pictures; 0: below the spent case's
  };
  const uint32_t perPicture = 300000 / 10 / 8;  // the rate's share of a picture
  for (const Case& c : {Case{"spending the rate", perPicture, 32}, Case{"spending a tenth", perPicture / 10, 0}}) {
    Rc r(QZE_RC_CRF);
    r.rc.prevFrameQp = 40;
    int previous = 40, qp = 0;
    for (int n = 0; n < 8; ++n) {
      AnalysisFrameBuffer f = r.Frame(qze::kParcFrameP);
      ASSERT_EQ(qze::GetFrameQpInfo(&r.rc, &f, nullptr), 0);
      qp = f.frameQpInfo.frameQp;
      EXPECT_LE(qp, previous - 1) << c.name << ", picture " << n;
      EXPECT_GE(qp, previous - 7) << c.name << ", picture " << n;
      previous = qp;
      f.encodedSize = c.bytes;
      uint32_t target = 0;
      ASSERT_EQ(qze::SetFrameEncStatInfo(&r.rc, &f, &target), 0);
    }
    if (c.lastQp != 0) {
      EXPECT_EQ(qp, c.lastQp) << c.name;
    } else {
      EXPECT_LE(qp, 32 - 5) << c.name << ": the unused rate must lower the QP faster";
      EXPECT_GE(qp, 15) << c.name;
    }
  }
}

TEST(RateControlRulesTest, CbrRaisesTheQpAfterAnOvershootAndLowersItAfterAnUndershoot) {
  struct Case {
    const char* name;
    uint32_t bytes;  // of every picture coded
    bool rises;
  };
  for (const Case& c : {Case{"ten times the target", 37500, true}, Case{"a tenth of the target", 375, false}}) {
    // A picture size where the bit rate gives a mid-range first QP; only
    // the frame QP is asked for, not the block maps.
    Rc r(QZE_RC_CBR, 0, 0, 30, 640, 360);
    int first = 0;
    int last = 0;
    for (int n = 0; n < 12; ++n) {
      AnalysisFrameBuffer f = r.Frame(n == 0 ? qze::kParcFrameI : qze::kParcFrameP);
      ASSERT_EQ(qze::GetFrameQpInfo(&r.rc, &f, nullptr), 0);
      const int qp = f.frameQpInfo.frameQp;
      ASSERT_GE(qp, 15) << c.name;
      ASSERT_LE(qp, 51) << c.name;
      if (n == 1) first = qp;
      last = qp;
      f.encodedSize = c.bytes;
      uint32_t target = 0;
      ASSERT_EQ(qze::SetFrameEncStatInfo(&r.rc, &f, &target), 0);
    }
    if (c.rises) {
      EXPECT_GT(last, first) << c.name << ": the QP must rise";
    } else {
      EXPECT_LT(last, first) << c.name << ": the QP must fall";
    }
  }
}

// One picture of the stream under CBR: asks for its QP and reports it coded
// at `bytes`; returns the picture's target bits.
uint32_t CodeCbrPicture(Rc* r, bool intra, uint32_t bytes, int* qp = nullptr) {
  AnalysisFrameBuffer f = r->Frame(intra ? qze::kParcFrameI : qze::kParcFrameP);
  if (qze::GetFrameQpInfo(&r->rc, &f, nullptr) != 0) return 0;
  if (qp != nullptr) *qp = f.frameQpInfo.frameQp;
  const uint32_t target = f.frameQpInfo.targetBits;
  f.encodedSize = bytes;
  uint32_t layerTarget = 0;
  qze::SetFrameEncStatInfo(&r->rc, &f, &layerTarget);
  return target;
}

TEST(RateControlRulesTest, CbrPaysBackASpikeAfterItLeavesTheOneSecondWindow) {
  // 300 kbit/s at 10 pictures a second: 3,750 bytes a picture. One stream
  // stays on budget; the other has a picture twenty times over it (a new
  // document on the screen) early on. Two seconds later the window holds
  // the same sizes for both, yet the second must still be spending less.
  constexpr uint32_t kBudgetBytes = 3750;
  Rc steady(QZE_RC_CBR, 0, 0, 30, 640, 360);
  Rc spiked(QZE_RC_CBR, 0, 0, 30, 640, 360);
  uint32_t steadyTarget = 0;
  uint32_t spikedTarget = 0;
  for (int n = 0; n < 25; ++n) {
    steadyTarget = CodeCbrPicture(&steady, n == 0, kBudgetBytes);
    spikedTarget = CodeCbrPicture(&spiked, n == 0, n == 3 ? 20 * kBudgetBytes : kBudgetBytes);
  }
  EXPECT_LT(spikedTarget, steadyTarget) << "a spike older than one second was forgotten, never paid back";
  EXPECT_GE(spikedTarget, 30000u / 4) << "the pay-back must leave a picture at least a quarter of its budget";
}

TEST(RateControlRulesTest, CuQpCapRisesWhileAnOldSpikeIsStillOwed) {
  // Two streams at 300 kbit/s, 10 pictures a second, whose last second is
  // exactly on budget and whose QPs sit near the top (the cap rule's
  // precondition). One had a picture twenty times its budget two seconds
  // ago and has not paid it back: its CU QPs may go to 51, like a stream
  // whose last second overspent; the other keeps the default cap of 45.
  struct Case {
    const char* name;
    uint32_t spikeBytes;
    uint8_t maxCuQp;
    uint8_t staticBlockQp;
  };
  const Case cases[] = {
      {"on budget all along", 3750, 45, 38},
      {"an old spike still owed", 20 * 3750, 51, 44},
  };
  for (const Case& c : cases) {
    Rc r(QZE_RC_CBR, 0, 0, 30, 640, 360);
    for (int n = 0; n < 25; ++n) CodeCbrPicture(&r, n == 0, n == 3 ? c.spikeBytes : 3750);
    r.rc.qpSum = 5 * 48;
    AnalysisFrameBuffer f = r.Frame(qze::kParcFrameP);
    ASSERT_EQ(qze::GetQpThreshInfo(&r.rc, &f, nullptr), 0) << c.name;
    EXPECT_EQ(f.frameQpInfo.maxCuQp, c.maxCuQp) << c.name << ": largest CU QP";
    EXPECT_EQ(f.frameQpInfo.staticBlockQp, c.staticBlockQp) << c.name << ": static block QP";
  }
}

TEST(RateControlRulesTest, CbrScreenContentIntraPictureRespectsItsBudget) {
  // A 1080p I picture at 300 kbit/s can afford only a high QP. The screen
  // content sets start from the CRF QP, which knows nothing of the rate
  // (without analysis it is the lowest QP); under CBR the budget's QP,
  // the one quality set 2 takes, must bound it.
  Rc main(QZE_RC_CBR, 0, 0, 30, 1920, 1080);
  Rc screen(QZE_RC_CBR, 0, 0, 30, 1920, 1080);
  screen.rc.qualitySet = 3;
  int mainQp = 0;
  int screenQp = 0;
  CodeCbrPicture(&main, true, 3750, &mainQp);
  CodeCbrPicture(&screen, true, 3750, &screenQp);
  EXPECT_GT(mainQp, 30) << "the budget's QP of the test picture should be high";
  EXPECT_GE(screenQp, mainQp) << "the screen-content I picture spent beyond its bit budget";
}

}  // namespace
}  // namespace qze_rate_control_rules_test

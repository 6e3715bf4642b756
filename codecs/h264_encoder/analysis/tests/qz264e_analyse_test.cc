// Intra analysis: the modes tried where neighbours are missing, the order
// that settles equal costs, the bound that rules intra out, and the stages
// the settings switch off.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/analysis/qz264e_analyse.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_encoder_fixture.h"

namespace qz264e_test {
namespace {

using namespace qz264e;

class Qz264eAnalyse : public PreparedEncoder {
 protected:
  // Sets up macroblock (x, y) of a 320-wide picture in a slice that starts
  // at 0, with a flat source and flat neighbours.
  void FlatMacroblock(int32_t x, int32_t y, uint8_t value) {
    enc_->stNal.stSlice.iFirstMb = 0;
    QZ264E_MBUpdateInfo(enc_, x, y, y * 20 + x, 26, 26);
    FillBlock(Fenc(0), FENC_STRIDE, 16, 24, value);
    FillBlock(enc_->stMb.pRecY - 2 * enc_->stGeom.iRecStride - 2, enc_->stGeom.iRecStride, 24, 18, value);
    FillBlock(enc_->stMb.pRecUV - enc_->stGeom.iRecStride - 4, enc_->stGeom.iRecStride, 24, 9, value);
    // Neighbours coded with DC modes, so every predicted mode is DC.
    MbCodingCache& c = enc_->stCache;
    for (int32_t i = 0; i < 4; ++i) {
      if (x > 0) c.aIntraMode[LUMA_SCAN[0] - 1 + 6 * i] = I_PRED_4x4_DC;
      if (y > 0) c.aIntraMode[LUMA_SCAN[0] - 6 + i] = I_PRED_4x4_DC;
    }
  }
};

TEST_F(Qz264eAnalyse, TheFirstMacroblockPredictsFromNothing) {
  Prepare(320, 240, 100, 1, 1);
  FlatMacroblock(0, 0, 90);
  QZ264E_AnalyseMB(enc_);
  const QZ264E_IntraResult& r = enc_->stAnalysis.stIntra;
  EXPECT_EQ(r.iI16x16Mode, I_PRED_16x16_DC_128);
  EXPECT_EQ(r.iChromaMode, I_PRED_CHROMA_DC_128);
  EXPECT_EQ(r.aI4x4Mode[0], I_PRED_4x4_DC_128);
  EXPECT_EQ(r.aI8x8Mode[0], I_PRED_4x4_DC_128);
  // The rest of the top row has only its left neighbour; equal costs go to
  // the mode equal to the predicted one (DC, as DC-left).
  for (int32_t b : {1, 4, 5}) EXPECT_EQ(r.aI4x4Mode[b], I_PRED_4x4_DC_LEFT) << "4x4 block " << b;
  EXPECT_EQ(r.aI8x8Mode[1], I_PRED_4x4_DC_LEFT);
  // The left column has only its top neighbour.
  for (int32_t b : {2, 8, 10}) EXPECT_EQ(r.aI4x4Mode[b], I_PRED_4x4_DC_TOP) << "4x4 block " << b;
  EXPECT_EQ(r.aI8x8Mode[2], I_PRED_4x4_DC_TOP);
}

TEST_F(Qz264eAnalyse, EqualCostsFavourVerticalIn16x16AndDcInSmallerBlocks) {
  Prepare(320, 240, 100, 1, 1);
  FlatMacroblock(5, 5, 90);
  QZ264E_AnalyseMB(enc_);
  const QZ264E_IntraResult& r = enc_->stAnalysis.stIntra;
  EXPECT_EQ(enc_->stMbAna.iPartition, INTRA_PART_16x16) << "flat content is cheapest as one block";
  EXPECT_EQ(enc_->stMb.iType, I_16x16);
  EXPECT_EQ(r.iI16x16Mode, I_PRED_16x16_V) << "vertical costs one bit, horizontal and DC three";
  // The 4x4 and 8x8 stages give up after their first block here (one block
  // with its overhead already costs more than 16x16): that block decides.
  EXPECT_EQ(r.aI4x4Mode[0], I_PRED_4x4_DC) << "DC beats H beats V for equal 4x4 costs";
  EXPECT_EQ(r.aI8x8Mode[0], I_PRED_4x4_DC);
  EXPECT_EQ(enc_->stMbAna.iCost4x4, INTRA_COST_NONE);
  EXPECT_EQ(enc_->stMbAna.iCost8x8, INTRA_COST_NONE);
  EXPECT_EQ(r.iChromaMode, I_PRED_CHROMA_DC) << "DC is the one-bit chroma mode";
}

TEST_F(Qz264eAnalyse, ASmallBoundRulesIntraOut) {
  Prepare(320, 240);
  Rng rng(2);
  enc_->stNal.stSlice.iFirstMb = 0;
  QZ264E_MBUpdateInfo(enc_, 5, 5, 105, 26, 26);
  FillNear(rng, Fenc(0), FENC_STRIDE, 16, 16, 128, 60);
  QZ264E_MBUpdateInfo_UpLeftEdge(enc_, 5);
  EXPECT_EQ(QZ264E_FastILumaAnalyse(enc_, 10), INTRA_COST_NONE) << "16x16 costs more than twice the bound";
  EXPECT_EQ(enc_->stMbAna.iPartition, INTRA_PART_NONE);
  EXPECT_NE(QZ264E_FastILumaAnalyse(enc_, INTRA_BOUND_I_SLICE), INTRA_COST_NONE);
  EXPECT_NE(enc_->stMbAna.iPartition, INTRA_PART_NONE);
}

TEST_F(Qz264eAnalyse, WithoutThe8x8TransformNo8x8StageRuns) {
  Prepare(320, 240, 100, 1, 0);
  Rng rng(4);
  for (int32_t i = 0; i < 20; ++i) {
    enc_->stNal.stSlice.iFirstMb = 0;
    QZ264E_MBUpdateInfo(enc_, 5, 5, 105, 26, 26);
    FillNear(rng, Fenc(0), FENC_STRIDE, 16, 16, 128, 40);
    QZ264E_AnalyseMB(enc_);
    EXPECT_EQ(enc_->stMbAna.iCost8x8, INTRA_COST_NONE);
    EXPECT_NE(enc_->stMb.iType, I_8x8);
  }
}

TEST(Qz264eAnalyseTables, UeLengths) {
  const int32_t v[] = {0, 1, 2, 3, 6, 7, 14, 15, 254};
  const int32_t len[] = {1, 3, 3, 5, 5, 7, 7, 9, 15};
  for (size_t i = 0; i < sizeof(v) / sizeof(v[0]); ++i) EXPECT_EQ(BS_SIZE_UE_LESS255[v[i]], len[i]) << "v " << v[i];
}

}  // namespace
}  // namespace qz264e_test

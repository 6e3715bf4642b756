// The macroblock coding cache: where the save functions put the analysis's
// decisions, what they leave alone, and the predicted 4x4 mode.
#include <cstdint>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {
namespace {

// Gives each test a zeroed encoder on the heap whose intra mode grid is filled with 0x55. The
// zeroing has to come first, since it would wipe the marker. 0x55 is 85, far from the modes the
// tests store, so a stray write to a neighbour entry shows up.
std::unique_ptr<QZ264ENCODER> NewEncoder() {
  auto enc = std::make_unique<QZ264ENCODER>();
  std::memset(enc.get(), 0, sizeof(QZ264ENCODER));
  // Neighbour entries the save functions must never touch.
  std::memset(enc->stCache.aIntraMode, 0x55, sizeof(enc->stCache.aIntraMode));
  return enc;
}

// Walks the 30 grid entries and skips those LUMA_SCAN lists as the macroblock's own blocks; any
// other entry must still hold the marker set by NewEncoder.
bool NeighbourModesUntouched(const MbCodingCache& c) {
  for (int32_t pos = 0; pos < 30; ++pos) {
    bool inside = false;
    for (uint8_t p : LUMA_SCAN) inside = inside || p == pos;
    if (!inside && c.aIntraMode[pos] != 0x55) return false;
  }
  return true;
}

TEST(Qz264eMbCache, IntraSaveWritesTheChosenModesByType) {
  auto enc = NewEncoder();
  QZ264E_IntraResult& a = enc->stAnalysis.stIntra;
  // Blocks 0 to 11 get modes 0 to 11 and blocks 12 to 15 wrap to 0 to 3, so adjacent blocks differ
  // and a wrong block order is noticed.
  for (int32_t k = 0; k < 16; ++k) a.aI4x4Mode[k] = static_cast<int8_t>(k % 12);
  const int8_t m8[4] = {4, 9, 0, 8};
  std::memcpy(a.aI8x8Mode, m8, sizeof(m8));
  a.iI16x16Mode = I_PRED_16x16_P;
  a.iChromaMode = I_PRED_CHROMA_DC_TOP;

  // All three candidate results are filled beforehand, so the type argument alone decides which
  // one is stored. The same encoder serves all three saves, and each must overwrite all 16 modes
  // left by the one before.
  QZ264E_IMBSaveCache(enc.get(), I_4x4);
  EXPECT_EQ(enc->stMb.iType, I_4x4);
  EXPECT_EQ(enc->stMb.iChromaPredMode, I_PRED_CHROMA_DC_TOP);
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(enc->stCache.aIntraMode[LUMA_SCAN[k]], k % 12) << "4x4 block " << k;
  EXPECT_TRUE(NeighbourModesUntouched(enc->stCache));

  QZ264E_IMBSaveCache(enc.get(), I_8x8);
  // Each 8x8 mode is repeated over four consecutive blocks in scan order: blocks 0 to 3 expect 4,
  // blocks 4 to 7 expect 9.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(enc->stCache.aIntraMode[LUMA_SCAN[k]], m8[k / 4]) << "8x8 group of block " << k;

  QZ264E_IMBSaveCache(enc.get(), I_16x16);
  for (int32_t k = 0; k < 16; ++k) {
    EXPECT_EQ(enc->stCache.aIntraMode[LUMA_SCAN[k]], I_PRED_16x16_P) << "16x16 mode in position " << k;
  }
  EXPECT_TRUE(NeighbourModesUntouched(enc->stCache));
}

TEST(Qz264eMbCache, InterSaveByPartition) {
  auto enc = NewEncoder();
  QZ264E_InterResult& a = enc->stAnalysis.stInter;
  auto part = [](int16_t x, int16_t y, int16_t px, int16_t py, int32_t ref) {
    QZ264E_PartResult p{};
    p.aMv[0] = x;
    p.aMv[1] = y;
    p.aMvp[0] = px;
    p.aMvp[1] = py;
    p.iRef = ref;
    return p;
  };
  a.iType = P_L0;
  a.iPartition = D_16x8;
  a.bTransform8x8 = 1;
  // The 16x16 vector differs from every partition vector, so picking the wrong candidate changes
  // the results below.
  a.st16x16 = part(9, 9, 0, 0, 1);
  a.st16x8[0] = part(4, -8, 1, -1, 1);
  a.st16x8[1] = part(-20, 6, -2, 2, 1);
  QZ264E_PMBSaveCache(enc.get(), 1);
  const MbCodingCache& c = enc->stCache;
  EXPECT_EQ(enc->stMb.iType, P_L0);
  EXPECT_EQ(enc->stMb.iPartition, D_16x8);
  EXPECT_EQ(enc->stMb.bTransform8x8, 1);
  EXPECT_EQ(c.iRef, 1) << "the 16x16 choice";
  EXPECT_EQ(c.aMv[MV_POS_0][0], 4);
  EXPECT_EQ(c.aMv[MV_POS_1][1], -8) << "upper pair holds partition 0";
  // The difference is vector minus predictor: 4 - 1 = 3 here, and 6 - 2 = 4 for the lower
  // partition's vertical part.
  EXPECT_EQ(c.aMvd[MV_POS_1][0], 3);
  EXPECT_EQ(c.aMv[MV_POS_2][0], -20) << "lower pair holds partition 1";
  EXPECT_EQ(c.aMvd[MV_POS_3][1], 4);
  // An inter macroblock stores DC for its blocks because H.264 treats it as DC when a neighbour
  // predicts a 4x4 mode from it.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(c.aIntraMode[LUMA_SCAN[k]], I_PRED_4x4_DC);

  a.iPartition = D_8x16;
  a.st8x16[0] = part(1, 2, 0, 0, 1);
  a.st8x16[1] = part(3, 4, 0, 0, 1);
  QZ264E_PMBSaveCache(enc.get(), 1);
  EXPECT_EQ(c.aMv[MV_POS_0][0], 1);
  EXPECT_EQ(c.aMv[MV_POS_2][0], 1) << "left pair holds partition 0";
  EXPECT_EQ(c.aMv[MV_POS_1][0], 3);
  EXPECT_EQ(c.aMv[MV_POS_3][1], 4) << "right pair holds partition 1";

  // Reuses the 16x16 result set at the start; with a zero predictor, the difference equals the
  // vector, 9.
  a.iPartition = D_16x16;
  QZ264E_PMBSaveCache(enc.get(), 1);
  for (int32_t pos : {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3}) {
    EXPECT_EQ(c.aMv[pos][0], 9);
    EXPECT_EQ(c.aMvd[pos][1], 9);
  }

  a.iType = P_8x8;
  a.iPartition = D_8x8;
  enc->stCache.iRef = 1;
  // Horizontal vectors are 0, 10, 20 and 30 with predictor 1, so block 2 has difference 20 - 1 =
  // 19. The parts carry reference 0, so copying it from them would replace the stored 1.
  for (int32_t b = 0; b < 4; ++b) a.st8x8[b] = part(static_cast<int16_t>(10 * b), 0, 1, 0, 0);
  QZ264E_PMBSaveCache(enc.get(), 1);
  EXPECT_EQ(c.iRef, 1) << "P_8x8 keeps the reference the analysis stored";
  EXPECT_EQ(c.aMv[MV_POS_3][0], 30);
  EXPECT_EQ(c.aMvd[MV_POS_2][0], 19);

  a.iType = P_SKIP;
  a.aMvSkip[0] = -7;
  a.aMvSkip[1] = 5;
  // The partition is still D_8x8, so the skip type must take precedence. The previous save left
  // nonzero differences and reference 1, which this one has to overwrite with zeros.
  QZ264E_PMBSaveCache(enc.get(), 1);
  EXPECT_EQ(c.iRef, 0);
  for (int32_t pos : {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3}) {
    EXPECT_EQ(c.aMv[pos][0], -7);
    EXPECT_EQ(c.aMv[pos][1], 5);
    EXPECT_EQ(c.aMvd[pos][0], 0) << "a skipped macroblock has no vector difference";
    EXPECT_EQ(c.aMvd[pos][1], 0);
  }
}

TEST(Qz264eMbCache, IntraChosenInAPSlice) {
  auto enc = NewEncoder();
  enc->stCache.iRef = 1;
  // Every difference starts nonzero, which separates entries the save clears from those it leaves
  // alone.
  for (auto& d : enc->stCache.aMvd) d[0] = d[1] = 3;
  enc->stAnalysis.stIntra.iType = I_16x16;
  enc->stAnalysis.stIntra.iI16x16Mode = I_PRED_16x16_H;
  // A zero second argument selects the intra result, whose type is read from the analysis.
  // Reference -1 then marks the macroblock as having no inter reference.
  QZ264E_PMBSaveCache(enc.get(), 0);
  EXPECT_EQ(enc->stCache.iRef, -1);
  for (int32_t pos : {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3}) EXPECT_EQ(enc->stCache.aMvd[pos][0], 0);
  EXPECT_EQ(enc->stCache.aMvd[MV_POS_0 - 1][0], 3) << "the left neighbour's difference stays";
  EXPECT_EQ(enc->stMb.iType, I_16x16);
  EXPECT_EQ(enc->stCache.aIntraMode[LUMA_SCAN[5]], I_PRED_16x16_H);
}

TEST(Qz264eMbCache, PredictedIntraMode) {
  MbCodingCache c;
  std::memset(&c, 0, sizeof(c));
  std::memset(c.aIntraMode, 0, sizeof(c.aIntraMode));
  // In this grid the left neighbour is one entry back and the top neighbour six back, the width of
  // a row.
  c.aIntraMode[LUMA_SCAN[0] - 1] = -1;  // left of block 0 unavailable
  c.aIntraMode[LUMA_SCAN[0] - 6] = I_PRED_4x4_VL;
  EXPECT_EQ(QZ264E_GetPredPredModeI4x4(&c, 0), I_PRED_4x4_DC) << "a missing neighbour predicts DC";
  c.aIntraMode[LUMA_SCAN[0] - 1] = I_PRED_4x4_HU;
  EXPECT_EQ(QZ264E_GetPredPredModeI4x4(&c, 0), I_PRED_4x4_VL) << "the smaller of the two";
  c.aIntraMode[LUMA_SCAN[0] - 1] = I_PRED_4x4_DC_128;
  // The DC variant is folded into plain DC before the comparison: DC is 2 and VL is 7, so DC wins.
  EXPECT_EQ(QZ264E_GetPredPredModeI4x4(&c, 0), I_PRED_4x4_DC) << "DC forms count as DC";
  // Block 5 (top-right quadrant, top-right block): left is block 4, top is
  // the neighbour row above.
  c.aIntraMode[LUMA_SCAN[4]] = I_PRED_4x4_HD;
  c.aIntraMode[LUMA_SCAN[5] - 6] = I_PRED_4x4_HU;
  EXPECT_EQ(LUMA_SCAN[5] - 6, 4) << "block 5's top neighbour lies in the row above the macroblock";
  EXPECT_EQ(QZ264E_GetPredPredModeI4x4(&c, 5), I_PRED_4x4_HD);
  // Block 3's neighbours are blocks 2 (left) and 1 (top).
  c.aIntraMode[LUMA_SCAN[2]] = I_PRED_4x4_V;
  c.aIntraMode[LUMA_SCAN[1]] = I_PRED_4x4_DDR;
  // Both neighbours lie inside the macroblock, so their modes must be in the cache before block 3
  // is predicted. V is 0 and DDR is 4, giving V.
  EXPECT_EQ(QZ264E_GetPredPredModeI4x4(&c, 3), I_PRED_4x4_V);
}

}  // namespace
}  // namespace qz264e

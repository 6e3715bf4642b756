/*
 * Copies the coding decision taken for one macroblock into the state and neighbour grids that the
 * entropy writers read, and predicts intra modes from those grids. A P-slice decision enters
 * through QZ264E_PMBSaveCache, which hands over to QZ264E_IMBSaveCache when inter was not chosen.
 * Both write just the macroblock's own grid positions, so the neighbour entries beside them stay
 * as they were loaded. Mode prediction needs those neighbour entries and the saved modes in place
 * before it runs.
 */
#include "codecs/h264_encoder/entropy/qz264e_mb_cache.h"

#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

// Internal numbers above the standard's range fold to DC, which the standard numbers 2 for luma
// and 0 for chroma.
const int8_t I4x4_PRED_MODE_TABLE[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 2, 2};
const int8_t I16x16_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 2, 2, 2};
const int8_t CHROMA_PRED_MODE_TABLE[7] = {0, 1, 2, 3, 0, 0, 0};

const uint8_t SCAN[28] = {
    20, 21, 28, 29, 22, 23, 30, 31, 36, 37, 44, 45, 38, 39, 46, 47,  // luma 4x4, 8x8 order
    9,  10, 17, 18,                                                  // Cb AC
    33, 34, 41, 42,                                                  // Cr AC
    11, 0,  24,                                                      // luma DC, Cb DC, Cr DC
    0};

const uint8_t LUMA_SCAN[16] = {7, 8, 13, 14, 9, 10, 15, 16, 19, 20, 25, 26, 21, 22, 27, 28};

int32_t QZ264E_GetPredPredModeI4x4(const MbCodingCache* cache, int32_t block) {
  const int32_t pos = LUMA_SCAN[block];
  const int32_t left = cache->aIntraMode[pos - 1];
  const int32_t top = cache->aIntraMode[pos - 6];
  // This test has to come before the lookups, because a negative entry would index in front of the
  // tables.
  if (left < 0 || top < 0) return I_PRED_4x4_DC;
  const int32_t a = I4x4_PRED_MODE_TABLE[left];
  const int32_t b = I4x4_PRED_MODE_TABLE[top];
  return a < b ? a : b;
}

namespace {

constexpr int32_t kMvPos[4] = {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3};

void SetMv(MbCodingCache* cache, int32_t pos, const int16_t mv[2], const int16_t mvp[2]) {
  cache->aMv[pos][0] = mv[0];
  cache->aMv[pos][1] = mv[1];
  // The subtraction runs in int and is narrowed afterwards, so a difference must fit 16 bits to be
  // exact.
  cache->aMvd[pos][0] = static_cast<int16_t>(mv[0] - mvp[0]);
  cache->aMvd[pos][1] = static_cast<int16_t>(mv[1] - mvp[1]);
}

void SetPart(MbCodingCache* cache, int32_t pos, const QZ264E_PartResult& part) {
  SetMv(cache, pos, part.aMv, part.aMvp);
}

}  // namespace

}  // namespace qz264e

void QZ264E_IMBSaveCache(QZ264ENCODER* enc, int32_t type) {
  using namespace qz264e;
  const QZ264E_IntraResult& a = enc->stAnalysis.stIntra;
  MbCodingCache& c = enc->stCache;
  enc->stMb.iType = type;
  enc->stMb.iChromaPredMode = a.iChromaMode;
  for (int32_t k = 0; k < 16; ++k) {
    int32_t mode;
    if (type == I_4x4) {
      mode = a.aI4x4Mode[k];
    } else if (type == I_8x8) {
      // In 8x8 order four consecutive 4x4 blocks share one 8x8 block, so k = 4 to 7 take entry 1.
      mode = a.aI8x8Mode[k >> 2];
    } else {
      mode = a.iI16x16Mode;
    }
    c.aIntraMode[LUMA_SCAN[k]] = static_cast<int8_t>(mode);
  }
}

void QZ264E_PMBSaveCache(QZ264ENCODER* enc, int32_t interChosen) {
  using namespace qz264e;
  MbCodingCache& c = enc->stCache;
  if (interChosen != 1) {
    c.iRef = -1;
    for (int32_t pos : kMvPos) c.aMvd[pos][0] = c.aMvd[pos][1] = 0;
    QZ264E_IMBSaveCache(enc, enc->stAnalysis.stIntra.iType);
    return;
  }
  const QZ264E_InterResult& a = enc->stAnalysis.stInter;
  enc->stMb.iType = a.iType;
  enc->stMb.iPartition = a.iPartition;
  enc->stMb.bTransform8x8 = a.bTransform8x8;
  // Partitions no smaller than 8x8 may use the 8x8 transform; the writers
  // signal the choice only where it is allowed.
  enc->stMb.bAllowTransform8x8 = a.iType == P_L0 ? 1 : 0;
  // An inter macroblock counts as DC when intra modes are predicted from it.
  for (int32_t k = 0; k < 16; ++k) c.aIntraMode[LUMA_SCAN[k]] = I_PRED_4x4_DC;
  switch (a.iType) {
    case P_L0:
      c.iRef = static_cast<int8_t>(a.st16x16.iRef);
      if (a.iPartition == D_16x8) {
        SetPart(&c, MV_POS_0, a.st16x8[0]);
        SetPart(&c, MV_POS_1, a.st16x8[0]);
        SetPart(&c, MV_POS_2, a.st16x8[1]);
        SetPart(&c, MV_POS_3, a.st16x8[1]);
      } else if (a.iPartition == D_8x16) {
        // The left partition covers blocks 0 and 2, the right one blocks 1 and 3.
        SetPart(&c, MV_POS_0, a.st8x16[0]);
        SetPart(&c, MV_POS_2, a.st8x16[0]);
        SetPart(&c, MV_POS_1, a.st8x16[1]);
        SetPart(&c, MV_POS_3, a.st8x16[1]);
      } else {
        for (int32_t pos : kMvPos) SetPart(&c, pos, a.st16x16);
      }
      break;
    case P_SKIP: {
      c.iRef = 0;
      // Passing the skip vector as its own predictor makes the stored difference zero.
      for (int32_t pos : kMvPos) SetMv(&c, pos, a.aMvSkip, a.aMvSkip);
      break;
    }
    case P_8x8:
      // One reference index for the whole macroblock: the cache keeps the
      // 16x16 choice the analysis stored there.
      for (int32_t b = 0; b < 4; ++b) SetPart(&c, kMvPos[b], a.st8x8[b]);
      break;
    default:
      break;
  }
}

/*
 * Picks the intra prediction modes of a macroblock and routes it between intra and inter analysis.
 * Luma is tried as one 16x16 block, then as 8x8 and 4x4 blocks, each stage giving up once its
 * running cost passes the best so far; chroma is chosen separately. A cost is a SAD plus lambda
 * times an estimate of the mode bits. The stages share the encoder context: block descriptors,
 * mode cache and one reconstruction buffer, which each trial overwrites, so a winning 8x8 or 4x4
 * choice is saved aside. QZ264E_InitAnalysis and QZ264E_InitIntraBlock must run, after the pixel
 * kernels are set, before QZ264E_AnalyseMB is called per macroblock.
 */
#include "codecs/h264_encoder/analysis/qz264e_analyse.h"

#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb_common.h"
#include "support/securec/securec.h"

namespace qz264e {

// Columns the analysis does not read are 0.
const int32_t ANALYSE_LEVEL_TABLE[3][LEVEL_COLUMNS] = {
    {16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    {16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
    {16, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
};

namespace {

// Equal to kModeBits, so a block that takes its predicted mode pays nothing net. With lambda 4, a
// SAD of 100 is adjusted to 88 and the stage adds 12 back.
constexpr int32_t kPredictedModeBonus = 3;  // lambdas off a mode equal to the predicted one
constexpr int32_t kModeBits = 3;            // lambdas per 4x4 or 8x8 block for its mode
// Together with kModeBits for 16 blocks, a 4x4 macroblock carries 40 + 48 = 88 lambdas on top of
// its SADs; the 8x8 choice carries 4 + 12 = 16.
constexpr int32_t kI4x4Overhead = 40;       // lambdas an intra 4x4 macroblock pays up front
constexpr int32_t kI8x8Overhead = 4;        // the same for intra 8x8

}  // namespace

// 2 * floor(log2(v + 1)) + 1.
const uint8_t BS_SIZE_UE_LESS255[255] = {
    1, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    9, 9, 9, 9, 9, 9, 9, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11,
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 13,
    13, 13, 13, 13, 13, 13, 13, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
};


namespace {

// Bit length of an unsigned Exp-Golomb code: v = 0 takes 1 bit, v = 3 takes 5. There is no range
// check, so v must lie in 0..254.
int32_t UeLen(int32_t v) { return BS_SIZE_UE_LESS255[v]; }

bool DesktopMode(const QZ264E_CtrlParam& c) { return c.eRcType == 1 && c.iDesktopShare == 1; }

// The working cost kernel of a block: SAD against its reconstruction.
int32_t BlockCost(const QZ264E_IntraBlock& d) { return d.pfCost(d.pSrc, FENC_STRIDE, d.pRec, FDEC_STRIDE); }

// Mode search of one 4x4 or 8x8 block (descriptor d, neighbour mask), as
// described by the availability of its neighbours. `is8x8` selects the 8x8
// predictors, which read the filtered edge.
struct BlockSearch {
  QZ264ENCODER* enc;
  QZ264E_IntraBlock* d;
  int32_t block;  // 4x4 or 8x8 block number
  bool is8x8;
  // Given in the numbering of I4x4_PRED_MODE_TABLE, not that of the working modes, which is why
  // Adjust maps a mode before comparing.
  int32_t predicted;
  int32_t lambda;
  int32_t stop;  // the search ends once the best adjusted cost is below this

  // The result can be negative: a SAD of 5 with lambda 4 on the predicted mode becomes -7.
  int32_t Adjust(int32_t mode, int32_t sad) const {
    return I4x4_PRED_MODE_TABLE[mode] == predicted ? sad - kPredictedModeBonus * lambda : sad;
  }
  // The prediction lands in the reconstruction buffer, where BlockCost reads it. After a search
  // the buffer holds the last mode tried, not necessarily the best, so the stages predict the
  // winner again before coding.
  void Predict(int32_t mode) const {
    if (is8x8) {
      PredictI8x8(enc, block, mode);
    } else {
      enc->stKernel.predict.predict_4x4[mode](d->pRec);
    }
  }
  // Tries `mode`; keeps it when strictly cheaper.
  void Try(int32_t mode) const {
    Predict(mode);
    const int32_t cost = Adjust(mode, BlockCost(*d));
    if (cost < d->iBestCost) {
      d->iBestCost = cost;
      d->ucBestMode = static_cast<uint8_t>(mode);
    }
  }
  // The stop test follows each trial, so the first mode of a list is tried in any case.
  void TryList(const int32_t* modes, int32_t n, bool earlyEnd) const {
    for (int32_t i = 0; i < n; ++i) {
      Try(modes[i]);
      if (earlyEnd && d->iBestCost < stop) return;
    }
  }
};

// Leaves the best mode and its adjusted cost in the descriptor. The mask decides which modes have
// the neighbour samples they read; with no neighbour at all, the constant DC_128 prediction is the
// one candidate.
void SearchBlock(const BlockSearch& s, uint8_t mask) {
  QZ264E_IntraBlock* d = s.d;
  d->iBestCost = INTRA_COST_NONE;
  d->ucBestMode = I_PRED_4x4_DC;
  const bool left = (mask & MB_LEFT) != 0;
  const bool top = (mask & MB_TOP) != 0;
  if (left && top) {
    int32_t sad[3];
    // The 8x8 kernel takes the edge buffer instead of the reconstruction, so Edge8x8 must have run
    // for this block first.
    if (s.is8x8) {
      s.enc->stKernel.pixel.intra_sel_x3[INTRA_COST_8x8](d->pSrc, s.enc->stMbBuf.aEdge, sad);
    } else {
      s.enc->stKernel.pixel.intra_sel_x3[INTRA_COST_4x4](d->pSrc, d->pRec, sad);
    }
    const int32_t v = s.Adjust(I_PRED_4x4_V, sad[0]);
    const int32_t h = s.Adjust(I_PRED_4x4_H, sad[1]);
    // The kernel returns its SADs in the order V, H, DC. DC is the starting point and the
    // comparisons are strict, so DC wins a tie with H, and H a tie with V.
    d->iBestCost = s.Adjust(I_PRED_4x4_DC, sad[2]);
    d->ucBestMode = I_PRED_4x4_DC;
    if (h < d->iBestCost) {
      d->iBestCost = h;
      d->ucBestMode = I_PRED_4x4_H;
    }
    if (v < d->iBestCost) {
      d->iBestCost = v;
      d->ucBestMode = I_PRED_4x4_V;
    }
    // For 4x4 blocks stop is 1, so a cost of 0 or less ends the search; for 8x8 blocks it is 0 and
    // the cost must be negative.
    if (d->iBestCost < s.stop) return;
    // Compares the raw SADs, without the predicted-mode bonus, to guess the dominant direction.
    // Only the diagonal modes near that direction are tried, and equal SADs go to the horizontal
    // side.
    const bool vBetter = sad[0] < sad[1];
    // DDR, VR and HD read the corner sample, so they drop out when the top-left neighbour is
    // missing.
    if ((mask & MB_TOPLEFT) == 0) {
      if (vBetter) {
        const int32_t list[] = {I_PRED_4x4_DDL, I_PRED_4x4_VL};
        s.TryList(list, 2, true);
      } else {
        const int32_t list[] = {I_PRED_4x4_HU};
        s.TryList(list, 1, true);
      }
    } else if (vBetter) {
      const int32_t list[] = {I_PRED_4x4_DDL, I_PRED_4x4_DDR, I_PRED_4x4_VR, I_PRED_4x4_VL};
      s.TryList(list, 4, true);
    } else {
      const int32_t list[] = {I_PRED_4x4_DDR, I_PRED_4x4_HD, I_PRED_4x4_HU};
      s.TryList(list, 3, true);
    }
    return;
  }
  // 8x8 blocks end their list early; 4x4 blocks try every listed mode.
  if (left) {
    const int32_t list[] = {I_PRED_4x4_DC_LEFT, I_PRED_4x4_H, I_PRED_4x4_HU};
    s.TryList(list, 3, s.is8x8);
  } else if (top) {
    const int32_t list[] = {I_PRED_4x4_DC_TOP, I_PRED_4x4_V, I_PRED_4x4_DDL, I_PRED_4x4_VL};
    s.TryList(list, 4, s.is8x8);
  } else {
    const int32_t list[] = {I_PRED_4x4_DC_128};
    s.TryList(list, 1, s.is8x8);
  }
}

// Needs blocks 0 to k - 1 already coded and their modes in the cache: the samples predicted from
// and the predicted mode both come from them. The returned cost includes the bonus but not
// kModeBits, which the stage adds.
int32_t Search4x4(QZ264ENCODER* enc, int32_t k) {
  QZ264E_IntraBlock* d = &enc->astIntraBlock[INTRA_DESC_4x4 + k];
  // Must precede the search, because DDL and VL read samples above and to the right of the block.
  SubstituteTopRight4x4(enc, k);
  const BlockSearch s{enc, d, k, false, QZ264E_GetPredPredModeI4x4(&enc->stCache, k), enc->stMbAna.iLambda, 1};
  SearchBlock(s, enc->stMb.aIntraMask4x4[k]);
  return d->iBestCost;
}

int32_t Search8x8(QZ264ENCODER* enc, int32_t b) {
  QZ264E_IntraBlock* d = &enc->astIntraBlock[INTRA_DESC_8x8 + b];
  Edge8x8(enc, b, PRED_EDGE_LEFT | PRED_EDGE_TOP | PRED_EDGE_TOPRIGHT);
  // 4 * b is the first 4x4 block inside 8x8 block b, for example 8 for b = 2. Its cache slot
  // stands for the whole 8x8 block.
  const BlockSearch s{enc, d, b, true, QZ264E_GetPredPredModeI4x4(&enc->stCache, 4 * b), enc->stMbAna.iLambda, 0};
  SearchBlock(s, enc->stMb.aIntraMask8x8[b]);
  return d->iBestCost;
}

void SetMode4x4(QZ264ENCODER* enc, int32_t k, int32_t mode) {
  enc->stCache.aIntraMode[LUMA_SCAN[k]] = static_cast<int8_t>(mode);
}

// Keeps the reconstruction, counts and pattern of an I_NxN choice.
void SaveChoice(QZ264ENCODER* enc, uint8_t* rec, uint32_t nnz[4], int32_t* cbp) {
  // The next stage reuses this same buffer, so a choice not copied here would be lost. The stages
  // search their last block without coding it, so for that block the copy holds a trial
  // prediction, not a reconstruction.
  enc->stKernel.mc.memcpy_aligned(rec, enc->stMbBuf.aFdec + FDEC_Y, 16 * FDEC_STRIDE);
  for (int32_t r = 0; r < 4; ++r) {
    const uint8_t* row = NnzRow(enc, r);
    // Packs a row of four counts with the leftmost in the low byte: 1, 0, 2, 0 becomes 0x00020001.
    nnz[r] = static_cast<uint32_t>(row[0]) | static_cast<uint32_t>(row[1]) << 8 |
             static_cast<uint32_t>(row[2]) << 16 | static_cast<uint32_t>(row[3]) << 24;
  }
  *cbp = enc->stMb.iCbpLuma;
}

int32_t AnalyseI16x16Modes(QZ264ENCODER* enc) {
  QZ264E_IntraBlock* d = &enc->astIntraBlock[INTRA_DESC_16x16];
  const int32_t a = enc->stMb.iNeighbour;
  const int32_t lambda = enc->stMbAna.iLambda;
  // The table gives the mode's syntax number, whose code length is charged. At lambda 4, number 0
  // adds 4 and number 2 adds 12.
  auto cost = [&](int32_t mode, int32_t sad) { return sad + lambda * UeLen(I16x16_PRED_MODE_TABLE[mode]); };
  auto tryMode = [&](int32_t mode) {
    enc->stKernel.predict.predict_16x16[mode](d->pRec);
    const int32_t c = cost(mode, BlockCost(*d));
    if (c < d->iBestCost) {
      d->iBestCost = c;
      d->ucBestMode = static_cast<uint8_t>(mode);
    }
  };
  d->iBestCost = INTRA_COST_NONE;
  d->ucBestMode = I_PRED_16x16_DC;
  if ((a & MB_LEFT) && (a & MB_TOP)) {
    int32_t sad[3];
    enc->stKernel.pixel.intra_sel_x3[INTRA_COST_16x16](d->pSrc, d->pRec, sad);
    // Must match the order in which the kernel fills sad. Here an equal cost keeps the earlier
    // entry, so V wins ties, unlike in SearchBlock.
    const int32_t order[3] = {I_PRED_16x16_V, I_PRED_16x16_H, I_PRED_16x16_DC};
    for (int32_t i = 0; i < 3; ++i) {
      const int32_t c = cost(order[i], sad[i]);
      if (c < d->iBestCost) {
        d->iBestCost = c;
        d->ucBestMode = static_cast<uint8_t>(order[i]);
      }
    }
    // Plane prediction reads the corner sample as well as both edges.
    if (a & MB_TOPLEFT) tryMode(I_PRED_16x16_P);
  } else if (a & MB_LEFT) {
    tryMode(I_PRED_16x16_DC_LEFT);
    tryMode(I_PRED_16x16_H);
  } else if (a & MB_TOP) {
    tryMode(I_PRED_16x16_DC_TOP);
    tryMode(I_PRED_16x16_V);
  } else {
    tryMode(I_PRED_16x16_DC_128);
  }
  return d->iBestCost;
}

bool PSlice(const QZ264ENCODER* enc) { return enc->iSliceType == SLICE_TYPE_P; }

bool Run8x8Stage(const QZ264ENCODER* enc) {
  const QZ264E_AnalysisSettings& s = enc->stAnaSet;
  if (!PSlice(enc)) return s.bIntra8x8ISlice != 0;
  const QZ264E_PreState& pre = enc->stPre;
  return s.bIntra8x8PSlice && (!pre.bMotionFlag || pre.bSceneFlag || enc->stRef.bRefBaseLtr);
}

bool Run4x4Stage(const QZ264ENCODER* enc) {
  if (!PSlice(enc)) return true;
  const QZ264E_PreState& pre = enc->stPre;
  // At quality 0 a P slice reaches the 4x4 stage on a scene change alone; a still macroblock or
  // desktop mode is not enough.
  if (enc->stParam.stCtrl.iQuality == 0) return pre.bSceneFlag != 0;
  return !pre.bMotionFlag || pre.bSceneFlag || enc->stAnaSet.bDesktop || enc->stRef.bRefBaseLtr;
}

// The 8x8 stage: each block searched, then coded, while the running total
// stays within the threshold.
int32_t Stage8x8(QZ264ENCODER* enc, int32_t threshold) {
  const int32_t lambda = enc->stMbAna.iLambda;
  const int32_t qp = enc->stMb.iQp;
  // Summed in 64 bits so that no addition overflows. A total that survives the threshold test is
  // at most threshold, so the final cast fits.
  int64_t total = kI8x8Overhead * static_cast<int64_t>(lambda);
  enc->stMb.iCbpLuma = 0;
  for (int32_t b = 0; b < 4; ++b) {
    const int32_t best = Search8x8(enc, b);
    const int32_t mode = enc->astIntraBlock[INTRA_DESC_8x8 + b].ucBestMode;
    // The mode cache works in 4x4 units, so all four slots are filled; block 2 writes slots 8 to
    // 11. Later blocks derive their predicted mode from them.
    for (int32_t i = 0; i < 4; ++i) SetMode4x4(enc, 4 * b + i, mode);
    total += best + kModeBits * static_cast<int64_t>(lambda);
    if (total > threshold) return INTRA_COST_NONE;
    // No later block of this macroblock predicts from block 3, so coding it here would gain
    // nothing.
    if (b == 3) break;
    // The search may have left another mode's prediction in the buffer. The winner is restored and
    // coded because the next block predicts from this reconstruction.
    PredictI8x8(enc, b, mode);
    QZ264E_EncodeI8x8(enc, b, qp);
  }
  return static_cast<int32_t>(total);
}

int32_t Stage4x4(QZ264ENCODER* enc, int32_t threshold) {
  const int32_t lambda = enc->stMbAna.iLambda;
  const int32_t qp = enc->stMb.iQp;
  enc->stMb.iCbpLuma = 0;
  // Charges the overhead and block 0's mode bits together, 43 lambdas, so a low threshold can end
  // the stage before anything is coded.
  int64_t total = Search4x4(enc, 0) + (kI4x4Overhead + kModeBits) * static_cast<int64_t>(lambda);
  if (total > threshold) return INTRA_COST_NONE;
  // Each turn codes block k and then searches k + 1, whose neighbours are complete by then. The
  // last turn searches block 15, which is why its mode is stored after the loop.
  for (int32_t k = 0; k < 15; ++k) {
    const int32_t mode = enc->astIntraBlock[INTRA_DESC_4x4 + k].ucBestMode;
    SetMode4x4(enc, k, mode);
    PredictI4x4(enc, k, mode);
    QZ264E_EncodeI4x4(enc, k, qp);
    total += Search4x4(enc, k + 1) + kModeBits * static_cast<int64_t>(lambda);
    if (total > threshold) return INTRA_COST_NONE;
  }
  SetMode4x4(enc, 15, enc->astIntraBlock[INTRA_DESC_4x4 + 15].ucBestMode);
  return static_cast<int32_t>(total);
}

// Copies the modes of all three luma sizes whichever won; iType tells which set applies. Sets from
// a stage that was skipped or cut short can hold values of an earlier macroblock.
void FillIntraResult(QZ264ENCODER* enc) {
  QZ264E_IntraResult& r = enc->stAnalysis.stIntra;
  r.iType = enc->stMbAna.iPartition;
  r.iI16x16Mode = enc->astIntraBlock[INTRA_DESC_16x16].ucBestMode;
  for (int32_t b = 0; b < 4; ++b) r.aI8x8Mode[b] = static_cast<int8_t>(enc->astIntraBlock[INTRA_DESC_8x8 + b].ucBestMode);
  for (int32_t k = 0; k < 16; ++k) r.aI4x4Mode[k] = static_cast<int8_t>(enc->astIntraBlock[INTRA_DESC_4x4 + k].ucBestMode);
  r.iChromaMode = enc->stMbAna.iChromaMode;
}

// Motion limits along one axis, in quarter samples, where a macroblock is 64 units. out receives
// three min/max pairs: the raw limits, those clipped to the search range, and the clipped ones
// narrowed by 20. At position 2 of 10 the raw pair is -224 and 544. The raw values fit int16_t for
// a count up to 511.
void MvLimits(int16_t* out, int32_t pos, int32_t count) {
  constexpr int32_t kReach = 96;  // the block may reach 24 samples past the edge
  constexpr int32_t kClip = 4 * MV_SEARCH_RANGE;
  constexpr int32_t kInside = 20;
  const int32_t rawMin = -64 * pos - kReach;
  const int32_t rawMax = 64 * (count - 1 - pos) + kReach;
  const int32_t lo = rawMin < -kClip ? -kClip : rawMin;
  const int32_t hi = rawMax > kClip ? kClip : rawMax;
  out[0] = static_cast<int16_t>(rawMin);
  out[1] = static_cast<int16_t>(rawMax);
  out[2] = static_cast<int16_t>(lo);
  out[3] = static_cast<int16_t>(hi);
  out[4] = static_cast<int16_t>(lo + kInside);
  out[5] = static_cast<int16_t>(hi - kInside);
}

void AnalyseMbInit(QZ264ENCODER* enc) {
  QZ264E_MbAnalysis& a = enc->stMbAna;
  const QZ264E_MbState& mb = enc->stMb;
  a.iLambda = QP_LAMBDA_TABLE[mb.iQp < 0 ? 0 : (mb.iQp > QP_MAX ? QP_MAX : mb.iQp)];
  if (enc->stRef.iFrameType != FRAME_TYPE_IDR) {
    MvLimits(a.aMvRange, mb.iMbX, enc->stGeom.iMbWidth);
    // The vertical limits are the same along a row, so they are computed at column 0 and reused.
    // This relies on each row being analysed from its first macroblock.
    if (mb.iMbX == 0) MvLimits(a.aMvRange + 6, mb.iMbY, enc->stGeom.iMbHeight);
  }
  const int32_t period = enc->stParam.iIntraRefreshPeriod;
  // A period of -1 turns refresh off. Otherwise every period-th macroblock is forced to intra:
  // period 10 with counter 3 picks 3, 13, 23 and so on. Any other period is a divisor and must not
  // be 0.
  a.bForceIntra = period != -1 && (mb.iMbIdx % period) == enc->stParam.iIntraRefreshCounter ? 1 : 0;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

int32_t QZ264E_InitAnalysis(QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_AnalysisSettings& s = enc->stAnaSet;
  // A quality outside 0..2 uses the last row of the table.
  const int32_t level = c.iQuality >= 0 && c.iQuality <= 2 ? c.iQuality : 2;
  for (int32_t i = 0; i < LEVEL_COLUMNS; ++i) s.aiLevel[i] = ANALYSE_LEVEL_TABLE[level][i];
  s.bDesktop = DesktopMode(c) ? 1 : 0;
  if (s.bDesktop) {
    for (int32_t i = 1; i <= 4; ++i) s.aiLevel[i] = 0;
  }
  s.iSearchRange = MV_SEARCH_RANGE;
  s.bIntra8x8ISlice = c.bDct8x8;
  s.bIntra8x8PSlice = c.bDct8x8 && c.iQuality != 0 ? 1 : 0;
  s.bWide4x4PSlice = s.aiLevel[LEVEL_COL_WIDE4x4_P];
  PixelFxn& p = enc->stKernel.pixel;
  // The selection tables are copies of the SAD tables, so the SAD kernels must be in place before
  // this call and a later change to them is not seen. The first failing copy stops the rest, and
  // its code is returned.
  errno_t r = memcpy_s(p.sel_x3, sizeof(p.sel_x3), p.sad_x3, sizeof(p.sad_x3));
  if (r == EOK) r = memcpy_s(p.sel_x4, sizeof(p.sel_x4), p.sad_x4, sizeof(p.sad_x4));
  if (r == EOK) r = memcpy_s(p.intra_sel_x3, sizeof(p.intra_sel_x3), p.intra_sad_x3, sizeof(p.intra_sad_x3));
  return static_cast<int32_t>(r);
}

// Descriptors keep raw pointers into the macroblock buffers and a copy of the SAD function
// pointer. They stay valid as long as the buffers do not move, and must be set again if the
// kernels change.
void QZ264E_InitIntraBlock(QZ264ENCODER* enc) {
  uint8_t* fenc = enc->stMbBuf.aFenc;
  uint8_t* fdec = enc->stMbBuf.aFdec;
  const PixelFxn& p = enc->stKernel.pixel;
  auto set = [](QZ264E_IntraBlock* d, int32_t cls, const uint8_t* src, uint8_t* rec, int32_t size, uint8_t modePos,
                uint8_t nnzPos, PixelCmpFxnPtr cost) {
    d->iSizeClass = cls;
    d->pSrc = src;
    d->pRec = rec;
    d->iWidth = size;
    d->iHeight = size;
    d->ucModePos = modePos;
    // Luma blocks use scan positions 0 to 15; Cb and Cr start at 16 and 20.
    d->ucNnzPos = nnzPos;
    d->pfCost = cost;
    d->iBestCost = INTRA_COST_NONE;
    d->ucBestMode = 0;
  };
  QZ264E_IntraBlock* d = enc->astIntraBlock;
  set(&d[INTRA_DESC_16x16], BLOCK_CLASS_16x16, fenc + FENC_Y, fdec + FDEC_Y, 16, LUMA_SCAN[0], SCAN[0],
      p.sad[PIXEL_16x16]);
  for (int32_t b = 0; b < 4; ++b) {
    set(&d[INTRA_DESC_8x8 + b], BLOCK_CLASS_8x8, fenc + FENC_Y + FencOffset8x8(b), fdec + FDEC_Y + BlockOffset8x8(b),
        8, LUMA_SCAN[4 * b], SCAN[4 * b], p.sad[PIXEL_8x8]);
  }
  for (int32_t k = 0; k < 16; ++k) {
    set(&d[INTRA_DESC_4x4 + k], BLOCK_CLASS_4x4, fenc + FENC_Y + FencOffset4x4(k), fdec + FDEC_Y + BlockOffset4x4(k),
        4, LUMA_SCAN[k], SCAN[k], p.sad[PIXEL_4x4]);
  }
  set(&d[INTRA_DESC_CB], BLOCK_CLASS_8x8, fenc + FENC_U, fdec + FDEC_U, 8, 0, SCAN[16], p.sad[PIXEL_8x8]);
  set(&d[INTRA_DESC_CR], BLOCK_CLASS_8x8, fenc + FENC_V, fdec + FDEC_V, 8, 0, SCAN[20], p.sad[PIXEL_8x8]);
}

// Returns the best luma cost, with the winner in iPartition. bound is the cost to compete with: a
// 16x16 cost beyond twice the bound ends the analysis with INTRA_PART_NONE.
int32_t QZ264E_FastILumaAnalyse(QZ264ENCODER* enc, int32_t bound) {
  QZ264E_MbAnalysis& a = enc->stMbAna;
  a.iCost16x16 = INTRA_COST_NONE;
  a.iCost8x8 = INTRA_COST_NONE;
  a.iCost4x4 = INTRA_COST_NONE;
  a.iPartition = INTRA_PART_NONE;
  const int32_t i16 = AnalyseI16x16Modes(enc);
  a.iCost16x16 = i16;
  if (static_cast<int64_t>(i16) > 2 * static_cast<int64_t>(bound)) return INTRA_COST_NONE;
  a.iPartition = INTRA_PART_16x16;
  QZ264E_IntraSave& save = enc->stMbBuf.stIntraSave;
  int32_t best = i16;
  if (Run8x8Stage(enc)) {
    // The tighter of the two limits applies, so the 8x8 stage stops as soon as it can no longer
    // help.
    const int32_t i8 = Stage8x8(enc, bound < i16 ? bound : i16);
    a.iCost8x8 = i8;
    if (i8 < i16) {
      a.iPartition = INTRA_PART_8x8;
      SaveChoice(enc, save.aRec8x8, save.aNnz8x8, &save.iCbp8x8);
    }
    best = i8 < i16 ? i8 : i16;
    // With a bound of 1000, a best cost above 1250 skips the 4x4 stage.
    if (static_cast<int64_t>(best) > 5 * static_cast<int64_t>(bound) / 4) return best;
  }
  if (Run4x4Stage(enc)) {
    int32_t threshold = best < bound ? best : bound;
    const int32_t i4 = Stage4x4(enc, threshold);
    a.iCost4x4 = i4;
    // On an equal cost 4x4 replaces 8x8 but not 16x16.
    if (i4 < best || (i4 == best && i4 != INTRA_COST_NONE && a.iPartition == INTRA_PART_8x8)) {
      a.iPartition = INTRA_PART_4x4;
      SaveChoice(enc, save.aRec4x4, save.aNnz4x4, &save.iCbp4x4);
      return i4;
    }
  }
  return best;
}

// Cb and Cr share one mode in the bitstream, so each candidate is costed on both planes together.
// An equal cost keeps the earlier entry in the list, and the buffers are left with the last
// candidate's prediction.
void QZ264E_FastIChromaAnalyse(QZ264ENCODER* enc) {
  QZ264E_MbAnalysis& a = enc->stMbAna;
  const int32_t av = enc->stMb.iNeighbour;
  const QZ264E_IntraBlock& cb = enc->astIntraBlock[INTRA_DESC_CB];
  const QZ264E_IntraBlock& cr = enc->astIntraBlock[INTRA_DESC_CR];
  int32_t list[4];
  int32_t n = 0;
  const bool left = (av & MB_LEFT) != 0;
  const bool top = (av & MB_TOP) != 0;
  if (left && top) {
    list[n++] = I_PRED_CHROMA_V;
    list[n++] = I_PRED_CHROMA_H;
    list[n++] = I_PRED_CHROMA_DC;
    if (av & MB_TOPLEFT) list[n++] = I_PRED_CHROMA_P;
  } else if (left) {
    list[n++] = I_PRED_CHROMA_DC_LEFT;
    list[n++] = I_PRED_CHROMA_H;
  } else if (top) {
    list[n++] = I_PRED_CHROMA_DC_TOP;
    list[n++] = I_PRED_CHROMA_V;
  } else {
    list[n++] = I_PRED_CHROMA_DC_128;
  }
  a.iChromaCost = INTRA_COST_NONE;
  a.iChromaMode = list[0];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t mode = list[i];
    enc->stKernel.predict.predict_8x8c[mode](cb.pRec);
    enc->stKernel.predict.predict_8x8c[mode](cr.pRec);
    const int32_t cost = BlockCost(cb) + BlockCost(cr) + a.iLambda * UeLen(CHROMA_PRED_MODE_TABLE[mode]);
    if (cost < a.iChromaCost) {
      a.iChromaCost = cost;
      a.iChromaMode = mode;
    }
  }
}

// The edge update comes first because the predictors read the neighbouring samples. The result is
// filled after the chroma search since it copies the chroma mode too, and the cache is saved last.
void QZ264E_AnalyseIMB(QZ264ENCODER* enc) {
  QZ264E_MBUpdateInfo_UpLeftEdge(enc, enc->stMb.iMbX);
  QZ264E_FastILumaAnalyse(enc, INTRA_BOUND_I_SLICE);
  QZ264E_FastIChromaAnalyse(enc);
  FillIntraResult(enc);
  QZ264E_IMBSaveCache(enc, enc->stMbAna.iPartition);
}

void QZ264E_AnalyseMB(QZ264ENCODER* enc) {
  // Sets lambda and the forced-intra flag, which the code below depends on.
  AnalyseMbInit(enc);
  if (enc->iSliceType == SLICE_TYPE_I) {
    QZ264E_AnalyseIMB(enc);
  } else if (enc->iSliceType == SLICE_TYPE_P) {
    if (enc->stMbAna.bForceIntra || enc->stPre.bSceneFlag) {
      QZ264E_AnalyseIMB(enc);
    } else {
      const int32_t inter = QZ264E_AnalysePMB(enc);
      // A return of 0 means no inter choice was made, so the intra result is published before the
      // cache is saved.
      if (inter == 0) FillIntraResult(enc);
      QZ264E_PMBSaveCache(enc, inter);
    }
  }
}

// P macroblock analysis: the motion blocks, the motion-vector predictors
// (the standard's median rule and the P_Skip vector), the start candidates
// of the motion search, and the decision between P_Skip, P_L0_16x16 and
// intra. Only the 16x16 partition is searched.
#include <cstdint>
#include <cstdlib>

#include "codecs/h264_encoder/analysis/qz264e_analyse.h"
#include "codecs/h264_encoder/analysis/qz264e_me.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"

namespace qz264e {

namespace {

// A late-skip candidate may differ from the skip vector by this much.
constexpr int32_t kLateSkipReach = 3;
constexpr int32_t kFmeQpOffset = 10;
// Bits an intra macroblock of a P slice spends on mb_type beyond those of
// P_L0_16x16 (ue(v) of 5 and more against ue(v) of 0).
constexpr int32_t kIntraInPBits = 6;
// How far (quarter samples) the skip vector may lie from the pre-analysis
// vector for the skip shortcut.
constexpr int32_t kSkipMotionReach = 8;

struct Neighbour {
  bool available;
  int32_t ref;  // -1 intra or unavailable
  int16_t mv[2];
};

Neighbour Load(const MbCodingCache* c, int32_t nb, int32_t pos) {
  Neighbour n;
  n.available = c->aNbRef[nb] != REF_UNAVAILABLE;
  n.ref = n.available ? c->aNbRef[nb] : -1;
  const bool inter = n.ref >= 0;
  n.mv[0] = inter ? c->aMv[pos][0] : int16_t{0};
  n.mv[1] = inter ? c->aMv[pos][1] : int16_t{0};
  return n;
}

int16_t Median(int16_t a, int16_t b, int16_t c) {
  const int16_t lo = a < b ? a : b;
  const int16_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

bool IsSkip(const MbCodingCache* c, int32_t nb) { return c->aNbType[nb] == P_SKIP; }

// Neighbour nb is available and was not skipped.
bool Searched(const MbCodingCache* c, int32_t nb) {
  return c->aNbRef[nb] != REF_UNAVAILABLE && !IsSkip(c, nb);
}

// Signalling cost of reference index r among `active` references:
// te(v) is one bit with two references, ue(v) with more, none with one.
int32_t RefBits(int32_t r, int32_t active) {
  if (active <= 1) return 0;
  if (active == 2) return 1;
  return BS_SIZE_UE_LESS255[r];
}

void FillBlock(QZ264ENCODER* enc, QZ264E_MotionBlock* b, int32_t kind, int32_t w, int32_t h, int32_t x, int32_t y) {
  const KernelFxnTable& k = enc->stKernel;
  uint8_t* fenc = enc->stMbBuf.aFenc;
  uint8_t* fdec = enc->stMbBuf.aFdec;
  const int32_t stride = enc->stGeom.iRecStride;
  int32_t size = PIXEL_16x16;
  int32_t chromaSize = PIXEL_8x8;
  if (w == 16 && h == 8) {
    size = PIXEL_16x8;
    chromaSize = PIXEL_8x4;
  } else if (w == 8 && h == 16) {
    size = PIXEL_8x16;
    chromaSize = PIXEL_4x8;
  } else if (w == 8) {
    size = PIXEL_8x8;
    chromaSize = PIXEL_4x4;
  }
  *b = QZ264E_MotionBlock{};
  b->iPartKind = kind;
  b->pSrc = fenc + FENC_Y + x + FENC_STRIDE * y;
  b->pSrcCb = fenc + FENC_U + x / 2 + FENC_STRIDE * (y / 2);
  b->pSrcCr = fenc + FENC_V + x / 2 + FENC_STRIDE * (y / 2);
  b->pRec = fdec + FDEC_Y + x + FDEC_STRIDE * y;
  b->pRecCb = fdec + FDEC_U + x / 2 + FDEC_STRIDE * (y / 2);
  b->pRecCr = fdec + FDEC_V + x / 2 + FDEC_STRIDE * (y / 2);
  b->iWidth = w;
  b->iHeight = h;
  b->iStride = stride;
  b->iChromaStride = stride;
  b->iLumaOffset = x + y * stride;
  b->iChromaOffset = x + (y / 2) * stride;
  b->pMvRange = enc->stMbAna.aMvRange;
  b->iCacheIdx = MV_POS_0 + (x / 8) + 4 * (y / 8);
  b->pfSad = k.pixel.sad[size];
  b->pfSadX3 = k.pixel.sad_x3[size];
  b->pfSadX4 = k.pixel.sad_x4[size];
  b->pfSelX4 = k.pixel.sel_x4[size];
  b->pfSatd = k.pixel.satd[size];
  b->pfSatdChroma = k.pixel.satd[chromaSize];
  b->pfFpelCost = k.pixel.sad[size];
  b->pfAvg = k.mc.avg[size];
  b->pfAvgChroma = k.mc.avg[chromaSize];
  b->pfMcChroma = k.mc.mc_chroma;
  b->pfCopy = k.mc.copy[w == 16 ? 0 : 1];
  b->iRef = 0;
}

// The searched vector of a neighbour for reference r, from a row array.
void RowMv(const int32_t* row, int32_t index, int16_t* out) {
  out[0] = MvX(row[index]);
  out[1] = MvY(row[index]);
}

// Whether the skip vector moves the macroblock as the pre-analysis found it
// moving (its half-size vector, doubled, within a sample). At high QPs the
// probe accepts a skip whose prediction is far off (the residual quantises
// away), and skipped neighbours hand their vector on: without this check a
// pan or a scrolling page froze, whole areas repeating the previous
// picture, and the macroblocks where the error grew too large became
// costly intra blocks.
bool SkipFollowsTheMotion(QZ264ENCODER* enc, const int16_t skip[2]) {
  const QZ264E_DecFrame* cur = QZ264E_ReconFrame(enc);
  const int32_t v = cur->stLowres.pMv != nullptr ? cur->stLowres.pMv[enc->stMb.iMbIdx] : 0;
  return std::abs(2 * MvX(v) - skip[0]) <= kSkipMotionReach && std::abs(2 * MvY(v) - skip[1]) <= kSkipMotionReach;
}

void SetSkipResult(QZ264ENCODER* enc) {
  QZ264E_InterResult& a = enc->stAnalysis.stInter;
  a.iType = P_SKIP;
  a.iPartition = D_16x16;
  a.bTransform8x8 = 0;
  a.st16x16.iRef = 0;
  a.st16x16.aMv[0] = a.aMvSkip[0];
  a.st16x16.aMv[1] = a.aMvSkip[1];
  a.st16x16.aMvp[0] = a.aMvSkip[0];
  a.st16x16.aMvp[1] = a.aMvSkip[1];
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitInterBlock(QZ264ENCODER* enc) {
  QZ264E_MotionBlock* b = enc->astMotionBlock;
  FillBlock(enc, &b[MOTION_BLOCK_16x16], PART_KIND_16x16, 16, 16, 0, 0);
  for (int32_t i = 0; i < 2; ++i) {
    FillBlock(enc, &b[MOTION_BLOCK_16x8 + i], PART_KIND_16x8, 16, 8, 0, 8 * i);
    FillBlock(enc, &b[MOTION_BLOCK_8x16 + i], PART_KIND_8x16, 8, 16, 8 * i, 0);
  }
  for (int32_t i = 0; i < 4; ++i) {
    FillBlock(enc, &b[MOTION_BLOCK_8x8 + i], PART_KIND_8x8, 8, 8, 8 * (i & 1), 8 * (i >> 1));
  }
}

void QZ264E_Get16x16MVP(const MbCodingCache* c, int32_t ref, int16_t mvp[2]) {
  const Neighbour a = Load(c, NB_LEFT, MV_POS_LEFT);
  Neighbour b = Load(c, NB_TOP, MV_POS_TOP);
  Neighbour cc = Load(c, NB_TOPRIGHT, MV_POS_TOPRIGHT);
  if (!cc.available) cc = Load(c, NB_TOPLEFT, MV_POS_TOPLEFT);
  if (!b.available && !cc.available && a.available) {
    b = a;
    cc = a;
  }
  const int32_t matches = (a.ref == ref) + (b.ref == ref) + (cc.ref == ref);
  if (matches == 1) {
    const Neighbour& n = a.ref == ref ? a : (b.ref == ref ? b : cc);
    mvp[0] = n.mv[0];
    mvp[1] = n.mv[1];
    return;
  }
  mvp[0] = Median(a.mv[0], b.mv[0], cc.mv[0]);
  mvp[1] = Median(a.mv[1], b.mv[1], cc.mv[1]);
}

void QZ264E_GetMVP(QZ264ENCODER* enc, int32_t ref, QZ264E_MotionBlock* b) {
  QZ264E_Get16x16MVP(&enc->stCache, ref, b->aMvp);
}

void QZ264E_GetSkipMv(const MbCodingCache* c, int16_t mv[2]) {
  const Neighbour a = Load(c, NB_LEFT, MV_POS_LEFT);
  const Neighbour b = Load(c, NB_TOP, MV_POS_TOP);
  const bool zeroA = a.ref == 0 && a.mv[0] == 0 && a.mv[1] == 0;
  const bool zeroB = b.ref == 0 && b.mv[0] == 0 && b.mv[1] == 0;
  if (!a.available || !b.available || zeroA || zeroB) {
    mv[0] = 0;
    mv[1] = 0;
    return;
  }
  QZ264E_Get16x16MVP(c, 0, mv);
}

int32_t GetCandidateMvs(QZ264ENCODER* enc, const int16_t mvp[2], int32_t r, int16_t (*out)[2]) {
  const MbCodingCache* c = &enc->stCache;
  const QZ264E_MbState& mb = enc->stMb;
  const int32_t w = enc->stGeom.iMbWidth;
  int32_t n = 0;
  out[n][0] = mvp[0];
  out[n++][1] = mvp[1];
  out[n][0] = 0;
  out[n++][1] = 0;
  const QZ264E_DecFrame* cur = QZ264E_ReconFrame(enc);
  const int32_t lowres = cur->stLowres.pMv != nullptr ? cur->stLowres.pMv[mb.iMbIdx] : 0;
  if (lowres != 0) {
    out[n][0] = static_cast<int16_t>(2 * MvX(lowres));
    out[n++][1] = static_cast<int16_t>(2 * MvY(lowres));
  }
  const int32_t base = r * w;
  if (Searched(c, NB_LEFT)) RowMv(enc->pMvRowCur, base + mb.iMbX - 1, out[n++]);
  if (c->aNbRef[NB_TOP] != REF_UNAVAILABLE) {
    if (!IsSkip(c, NB_TOP)) RowMv(enc->pMvRowPrev, base + mb.iMbX, out[n++]);
    if (Searched(c, NB_TOPLEFT)) RowMv(enc->pMvRowPrev, base + mb.iMbX - 1, out[n++]);
  }
  // Temporal candidates: the co-located macroblock of the first reference
  // and the one below it, their vectors scaled by the distances.
  QZ264E_DecFrame* ref0 = QZ264E_RefFrame(enc);
  const QZ264E_DecFrame* refR = QZ264E_RefFrameAt(enc, r);
  if (ref0 == nullptr || refR == nullptr || ref0->iFrameType == FRAME_TYPE_IDR) return n;
  const int64_t d = static_cast<int64_t>(enc->stRef.iPoc - refR->iPoc) * 256;
  const int32_t last = enc->stGeom.iMbHeight - 1;
  for (int32_t k = 0; k < 2; ++k) {
    if (k == 1 && mb.iMbY >= last) break;
    const int32_t m = mb.iMbIdx + k * w;
    const int32_t i = ref0->pMbRef[m];
    if (i < 0 || i >= ref0->iRefCount) continue;
    const int64_t den = static_cast<int64_t>(ref0->iPoc) - ref0->aiRefPoc[i];
    const int64_t s = den != 0 ? d / den : 0;
    out[n][0] = static_cast<int16_t>((s * ref0->pMbMv[m][0][0]) >> 8);
    out[n++][1] = static_cast<int16_t>((s * ref0->pMbMv[m][0][1]) >> 8);
  }
  return n;
}

void QZ264E_CopySkipRecData(QZ264ENCODER* enc) {
  QZ264E_MotionBlock* b = &enc->astMotionBlock[MOTION_BLOCK_16x16];
  const int16_t* r = enc->stMbAna.aMvRange;
  const int16_t* skip = enc->stAnalysis.stInter.aMvSkip;
  for (int32_t k = 0; k < 2; ++k) {
    const int16_t lo = r[MVR_Y * k + MVR_RAW_MIN];
    const int16_t hi = r[MVR_Y * k + MVR_RAW_MAX];
    b->aMv[k] = skip[k] < lo ? lo : (skip[k] > hi ? hi : skip[k]);
  }
  QZ264E_DecFrame* ref = QZ264E_RefFrame(enc);
  if (ref != nullptr) {
    QZ264E_SetRefPlanes(enc, b, ref);
    QZ264E_MbMcP(enc);
  }
  b->aMv[0] = skip[0];
  b->aMv[1] = skip[1];
}

int32_t QZ264E_AnalysePMB(QZ264ENCODER* enc) {
  QZ264E_MbState& mb = enc->stMb;
  QZ264E_MbAnalysis& ana = enc->stMbAna;
  MbCodingCache& c = enc->stCache;
  QZ264E_InterResult& res = enc->stAnalysis.stInter;
  QZ264E_MotionBlock* b = &enc->astMotionBlock[MOTION_BLOCK_16x16];
  const int32_t qp = mb.iQp < 0 ? 0 : (mb.iQp > QP_MAX ? QP_MAX : mb.iQp);
  const uint16_t* costTable = enc->stQuant.apMvCost[qp];
  QZ264E_DecFrame* ref0 = QZ264E_RefFrame(enc);
  if (ref0 == nullptr) {
    // No picture to predict from: the macroblock is coded intra.
    QZ264E_MBUpdateInfo_UpLeftEdge(enc, mb.iMbX);
    QZ264E_FastILumaAnalyse(enc, INTRA_BOUND_I_SLICE);
    QZ264E_FastIChromaAnalyse(enc);
    return 0;
  }

  // 1. Predictor of reference 0 and the skip vector.
  ana.iCost16x16 = INT32_MAX;
  int16_t mvp0[2];
  QZ264E_Get16x16MVP(&c, 0, mvp0);
  QZ264E_GetSkipMv(&c, res.aMvSkip);

  // 2. Skip shortcut next to skipped neighbours, or in skip mode.
  const bool skipMode = enc->stParam.stCtrl.iSkipMode == 1;
  const bool anySkip = IsSkip(&c, NB_TOPLEFT) || IsSkip(&c, NB_TOP) || IsSkip(&c, NB_TOPRIGHT) || IsSkip(&c, NB_LEFT);
  const bool allSkip = IsSkip(&c, NB_LEFT) && IsSkip(&c, NB_TOP) && IsSkip(&c, NB_TOPRIGHT);
  int32_t skipFlag = 0;
  if (anySkip || skipMode) {
    skipFlag = QZ264E_ProbeSkipMbP(enc);
    if (skipFlag == 1 && (skipMode || (allSkip && SkipFollowsTheMotion(enc, res.aMvSkip)))) {
      SetSkipResult(enc);
      c.iRef = 0;
      return 1;
    }
  }

  // 3. Full-sample search on each reference.
  const int32_t active = enc->iNumRefIdxL0Active;
  int32_t bestRef = 0;
  int32_t bestCost = INT32_MAX;
  int32_t bestRefCost = 0;
  int16_t bestMv[2] = {0, 0};
  int16_t bestMvp[2] = {mvp0[0], mvp0[1]};
  int32_t bestMvCost = 0;
  int16_t cands[ME_MAX_CANDIDATES][2];
  for (int32_t r = 0; r < active; ++r) {
    QZ264E_DecFrame* ref = QZ264E_RefFrameAt(enc, r);
    if (ref == nullptr) break;
    const int32_t refCost = ana.iLambda * RefBits(r, active);
    int16_t mvp[2] = {mvp0[0], mvp0[1]};
    if (r > 0) QZ264E_Get16x16MVP(&c, r, mvp);
    SetMvCost(b, costTable, mvp);
    QZ264E_SetRefPlanes(enc, b, ref);
    b->iRef = static_cast<int8_t>(r);
    const int32_t n = GetCandidateMvs(enc, mvp, r, cands);
    QZ264E_MeSearch(enc, b, n, cands);
    const int32_t cost = b->iCost + refCost;
    if (cost < bestCost) {
      bestCost = cost;
      bestRef = r;
      bestRefCost = refCost;
      bestMv[0] = b->aMv[0];
      bestMv[1] = b->aMv[1];
      bestMvp[0] = mvp[0];
      bestMvp[1] = mvp[1];
      bestMvCost = b->iMvCost;
    }
    enc->pMvRowCur[r * enc->stGeom.iMbWidth + mb.iMbX] = PackMv(b->aMv[0], b->aMv[1]);
  }

  // 4. The winner stays in the 16x16 block.
  QZ264E_SetRefPlanes(enc, b, QZ264E_RefFrameAt(enc, bestRef));
  SetMvCost(b, costTable, bestMvp);
  b->iRef = static_cast<int8_t>(bestRef);
  b->aMv[0] = bestMv[0];
  b->aMv[1] = bestMv[1];
  b->iCost = bestCost;
  b->iMvCost = bestMvCost;
  c.iRef = static_cast<int8_t>(bestRef);
  const int32_t c16 = bestCost;
  ana.iCost16x16 = c16;

  // 5. Late skip: the probe accepted and the search found nearly the skip
  // vector (a skip is then the cheaper coding of the same prediction).
  if (skipFlag == 1 && std::abs(b->aMv[0] - res.aMvSkip[0]) <= kLateSkipReach &&
      std::abs(b->aMv[1] - res.aMvSkip[1]) <= kLateSkipReach) {
    SetSkipResult(enc);
    c.iRef = 0;
    QZ264E_CopySkipRecData(enc);
    return 1;
  }

  // 6. Sub-sample refinement of the winner unless already cheap: the
  // intra check compares with the cost of the vector the macroblock will
  // be coded with (the full-sample cost of a sub-sample motion let intra
  // win where it cost more bits than the inter macroblock).
  int32_t interCost = c16;
  if (c16 >= enc->stParam.stCtrl.iFmeThresh * (qp + kFmeQpOffset)) {
    b->iCost -= bestRefCost;
    QZ264E_SubPelRefine(enc, b);
    interCost = b->iCost + bestRefCost;
  }

  // 7. Intra, bounded by the inter cost; an intra macroblock of a P slice
  // also pays its longer mb_type.
  QZ264E_MBUpdateInfo_UpLeftEdge(enc, mb.iMbX);
  const int32_t intraExtra = kIntraInPBits * ana.iLambda;
  const int32_t intra = QZ264E_FastILumaAnalyse(enc, interCost - intraExtra);
  if (intra != INTRA_COST_NONE && intra + intraExtra < interCost) {
    QZ264E_FastIChromaAnalyse(enc);
    return 0;
  }

  // 8. P_L0_16x16.
  res.iType = P_L0;
  res.iPartition = D_16x16;
  res.st16x16.iRef = bestRef;
  res.st16x16.aMv[0] = b->aMv[0];
  res.st16x16.aMv[1] = b->aMv[1];
  res.st16x16.aMvp[0] = b->aMvp[0];
  res.st16x16.aMvp[1] = b->aMvp[1];
  res.st16x16.pRefLeft = c.aNbRef[NB_LEFT] != REF_UNAVAILABLE ? &c.aNbRef[NB_LEFT] : nullptr;
  res.st16x16.pRefTop = c.aNbRef[NB_TOP] != REF_UNAVAILABLE ? &c.aNbRef[NB_TOP] : nullptr;

  // 9. Transform size by the Hadamard costs of the prediction.
  res.bTransform8x8 = 0;
  if (enc->stParam.bDct8x8) {
    mb.iType = P_L0;
    mb.iPartition = D_16x16;
    QZ264E_MbMcP(enc);
    const PixelFxn& p = enc->stKernel.pixel;
    const uint8_t* fenc = enc->stMbBuf.aFenc + FENC_Y;
    const uint8_t* fdec = enc->stMbBuf.aFdec + FDEC_Y;
    const int32_t sa8d = p.sa8d[PIXEL_16x16](fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
    const int32_t satd = p.satd[PIXEL_16x16](fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
    res.bTransform8x8 = sa8d < satd ? 1 : 0;
  }
  return 1;
}

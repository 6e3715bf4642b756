// Macroblock context: the set-up of each macroblock from its neighbours, the
// reconstructed border for intra prediction, the write step, and what a
// coded macroblock leaves for later macroblocks and the loop filter.
#include "codecs/h264_encoder/entropy/qz264e_cabac_mb.h"
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Carries each macroblock's context from its neighbours in and its results out. QZ264E_InitMB
// allocates two rows of records; for each macroblock QZ264E_MBUpdateInfo loads the cache from
// them, and after coding QZ264E_WriteMb and then QZ264E_MBSaveInfo emit and store the result.
// QZ264E_MBLineUpdate must swap the rows after each macroblock row, because the row above is read
// through the previous-row pointer. Intra borders come from the reconstructed picture itself, so
// the loop filter has to wait until the picture is coded.
constexpr uint8_t kAllNeighbours = MB_LEFT | MB_TOP | MB_TOPRIGHT | MB_TOPLEFT;

// Grid positions (see SCAN and LUMA_SCAN): the current luma counts start at
// 20 in rows of 8, the current luma modes at 7 in rows of 6.
constexpr int32_t kNnzLuma = 20;
constexpr int32_t kModeLuma = 7;
// Chroma count positions of the current macroblock, Cb then Cr, in the
// order of QZ264E_MbInfo::aNnzChroma.
constexpr int32_t kNnzChroma[8] = {9, 10, 17, 18, 33, 34, 41, 42};

// Row 1, column 2 is 20 + 8 + 2 = 30. The left neighbour of a position is 1 lower and the one
// above 8 lower.
inline int32_t NnzPos(int32_t r, int32_t c) { return kNnzLuma + 8 * r + c; }
// The same scheme with rows of 6: row 1, column 2 is 15, with the mode above it at 9.
inline int32_t ModePos(int32_t r, int32_t c) { return kModeLuma + 6 * r + c; }

int32_t ClipQp(int32_t q) { return q < 0 ? 0 : (q > QP_MAX ? QP_MAX : q); }

// The offset can push the sum out of the table, so it is clipped first: QP 1 with offset -2 reads
// entry 0.
int32_t ChromaQp(const QZ264ENCODER* enc, int32_t qp) {
  return CHROMA_QP_TABLE[ClipQp(qp + enc->stNal.stPps.iChromaQpIndexOffset)];
}

// The neighbour entries of the cache: from the left and top macroblocks'
// records, or the unavailable values.
// The P-slice entries of one neighbour: type, reference index and the
// vector next to the macroblock (8x8 block `block` of the neighbour).
void LoadInterNeighbour(MbCodingCache* c, int32_t nb, const QZ264E_MbInfo* info, int32_t pos, int32_t block) {
  c->aNbType[nb] = info != nullptr ? info->iType : MB_TYPE_NONE;
  // A missing neighbour differs from an intra one, which is present and was saved with reference
  // -1.
  c->aNbRef[nb] = info != nullptr ? info->iRef : REF_UNAVAILABLE;
  for (int32_t k = 0; k < 2; ++k) c->aMv[pos][k] = info != nullptr ? info->aMv[block][k] : int16_t{0};
}

// A null record means the neighbour is outside the picture or slice. Every entry is written in
// either case, so nothing of the previous macroblock's neighbours stays in the cache.
void LoadNeighbours(QZ264ENCODER* enc, const QZ264E_MbInfo* left, const QZ264E_MbInfo* top,
                    const QZ264E_MbInfo* topLeft, const QZ264E_MbInfo* topRight) {
  MbCodingCache& c = enc->stCache;
  c.iLeftType = left != nullptr ? left->iType : MB_TYPE_NONE;
  c.iTopType = top != nullptr ? top->iType : MB_TYPE_NONE;
  c.bLeftSkip = left != nullptr && left->bSkip != 0;
  c.bTopSkip = top != nullptr && top->bSkip != 0;
  for (int32_t r = 0; r < 4; ++r) {
    // Records are in raster order, so 4 * r + 3 is the right column, the one touching this
    // macroblock.
    c.aNonZeroCount[NnzPos(r, 0) - 1] = left != nullptr ? left->aNnzLuma[4 * r + 3] : NNZ_UNAVAILABLE;
    c.aIntraMode[ModePos(r, 0) - 1] = left != nullptr ? left->aIntraMode[4 * r + 3] : int8_t{-1};
  }
  for (int32_t col = 0; col < 4; ++col) {
    // Entries 12 to 15 are the bottom row of the macroblock above.
    c.aNonZeroCount[NnzPos(0, col) - 8] = top != nullptr ? top->aNnzLuma[12 + col] : NNZ_UNAVAILABLE;
    c.aIntraMode[ModePos(0, col) - 6] = top != nullptr ? top->aIntraMode[12 + col] : int8_t{-1};
  }
  // Chroma: each plane's left column takes the neighbour's right column,
  // its top row the neighbour's bottom row.
  for (int32_t plane = 0; plane < 2; ++plane) {
    // For Cb (9, 10, 17, 18) the left entries are 8 and 16 and the top ones 1 and 2; for Cr they
    // are 32 and 40, and 25 and 26.
    const int32_t* pos = kNnzChroma + 4 * plane;
    const uint8_t* ln = left != nullptr ? left->aNnzChroma + 4 * plane : nullptr;
    const uint8_t* tn = top != nullptr ? top->aNnzChroma + 4 * plane : nullptr;
    c.aNonZeroCount[pos[0] - 1] = ln != nullptr ? ln[1] : NNZ_UNAVAILABLE;
    c.aNonZeroCount[pos[2] - 1] = ln != nullptr ? ln[3] : NNZ_UNAVAILABLE;
    c.aNonZeroCount[pos[0] - 8] = tn != nullptr ? tn[2] : NNZ_UNAVAILABLE;
    c.aNonZeroCount[pos[1] - 8] = tn != nullptr ? tn[3] : NNZ_UNAVAILABLE;
  }
  // Motion: the left neighbour's right-hand vectors and differences, the
  // top neighbour's bottom ones.
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t k = 0; k < 2; ++k) {
      // The vector grid has rows of 4. Blocks 1 and 3 are the left neighbour's right-hand 8x8
      // blocks, blocks 2 and 3 the top neighbour's lower ones.
      c.aMv[MV_POS_0 - 1 + 4 * i][k] = left != nullptr ? left->aMv[2 * i + 1][k] : int16_t{0};
      c.aMvd[MV_POS_0 - 1 + 4 * i][k] = left != nullptr ? left->aMvd[2 * i + 1][k] : int16_t{0};
      c.aMv[MV_POS_0 - 4 + i][k] = top != nullptr ? top->aMv[2 + i][k] : int16_t{0};
      c.aMvd[MV_POS_0 - 4 + i][k] = top != nullptr ? top->aMvd[2 + i][k] : int16_t{0};
    }
  }
  // Each neighbour gives the 8x8 block nearest the point vector prediction looks at: bottom right
  // for top-left, bottom left for top and top-right, top right for left.
  LoadInterNeighbour(&c, NB_TOPLEFT, topLeft, MV_POS_TOPLEFT, 3);
  LoadInterNeighbour(&c, NB_TOP, top, MV_POS_TOP, 2);
  LoadInterNeighbour(&c, NB_TOPRIGHT, topRight, MV_POS_TOPRIGHT, 2);
  LoadInterNeighbour(&c, NB_LEFT, left, MV_POS_LEFT, 1);
}

// Sets the masks only of blocks in the top row or left column of the macroblock, the ones that
// depend on iNeighbour. It must run again whenever iNeighbour changes.
void SetEdgeIntraMasks(QZ264E_MbState* mb) {
  const int32_t a = mb->iNeighbour;
  const bool top = (a & MB_TOP) != 0;
  const bool left = (a & MB_LEFT) != 0;
  // Block 0's top-right samples lie in the macroblock above; block 5's in
  // the one above and to the right.
  const uint8_t m0 = static_cast<uint8_t>((a & (MB_LEFT | MB_TOP | MB_TOPLEFT)) | (top ? MB_TOPRIGHT : 0));
  const uint8_t m5 = static_cast<uint8_t>(MB_LEFT | (a & MB_TOPRIGHT) | (top ? MB_TOP | MB_TOPLEFT : 0));
  // For blocks 2, 8 and 10 the rows above lie inside this macroblock, but the left and top-left
  // samples belong to the left one.
  const uint8_t m2 = left ? kAllNeighbours : static_cast<uint8_t>(MB_TOP | MB_TOPRIGHT);
  // Blocks 1 and 4 always have a left block here; everything above them comes from the macroblock
  // above.
  const uint8_t m1 = top ? kAllNeighbours : static_cast<uint8_t>(MB_LEFT);
  mb->aIntraMask8x8[0] = m0;
  mb->aIntraMask4x4[0] = m0;
  mb->aIntraMask8x8[1] = m5;
  mb->aIntraMask4x4[5] = m5;
  mb->aIntraMask8x8[2] = m2;
  mb->aIntraMask4x4[2] = m2;
  mb->aIntraMask4x4[8] = m2;
  mb->aIntraMask4x4[10] = m2;
  mb->aIntraMask4x4[1] = m1;
  mb->aIntraMask4x4[4] = m1;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitMB(QZ264ENCODER* enc) {
  // Rounds up to whole macroblocks: 1080 samples give (1080 + 15) / 16 = 68.
  const int32_t cols = (enc->iMaxWidth + 15) / 16;
  const int32_t rows = (enc->iMaxHeight + 15) / 16;
  const int32_t r = cols > rows ? cols : rows;
  enc->iMbInfoLength = r;
  // Both rows share one allocation. If it fails, both pointers are null instead of the second
  // being an offset from null.
  QZ264E_MbInfo* info = static_cast<QZ264E_MbInfo*>(
      QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(2 * r * sizeof(QZ264E_MbInfo)), 16));
  enc->pMbInfoCur = info;
  enc->pMbInfoPrev = info != nullptr ? info + r : nullptr;
  // The searched vector of every macroblock and reference, for the current
  // and the upper row (start candidates of the motion search).
  const int32_t rowEntries = (MAX_REFS_PER_PICTURE + 1) * cols;
  int32_t* mvRows = static_cast<int32_t*>(
      QZ264E_MmMalloc(&enc->stMM, static_cast<uint32_t>(2 * rowEntries * sizeof(int32_t)), 16));
  enc->pMvRowCur = mvRows;
  enc->pMvRowPrev = mvRows != nullptr ? mvRows + rowEntries : nullptr;
  // These point into the encoder object itself, so it must stay at the same address afterwards.
  uint8_t* fenc = enc->stMbBuf.aFenc;
  enc->pFenc[0] = fenc + FENC_Y;
  enc->pFenc[1] = fenc + FENC_U;
  enc->pFenc[2] = fenc + FENC_V;
}

// Must precede analysis and the intra border load, which rely on the positions and availability
// set here. The slice state has to be current, since iFirstMb decides which neighbours count.
void QZ264E_MBUpdateInfo(QZ264ENCODER* enc, int32_t x, int32_t y, int32_t idx, int32_t qp, int32_t rcQp) {
  QZ264E_MbState& mb = enc->stMb;
  const QZ264E_FrameGeom& g = enc->stGeom;
  const QZ264E_PicState& pic = enc->stPic;
  const QZ264E_SliceState& sl = enc->stNal.stSlice;
  const int32_t w = g.iMbWidth;
  mb.iMbX = x;
  mb.iMbY = y;
  mb.iMbIdx = idx;
  mb.iFirstMb = sl.iFirstMb;
  // Widened to 64 bits before multiplying, so that a large stride cannot overflow the row offset.
  mb.pInput[0] = pic.apInput[0] + static_cast<int64_t>(16 * y) * pic.aiInputStride[0] + 16 * x;
  mb.pInput[1] = pic.apInput[1] + static_cast<int64_t>(8 * y) * pic.aiInputStride[1] + 8 * x;
  mb.pInput[2] = pic.apInput[2] + static_cast<int64_t>(8 * y) * pic.aiInputStride[2] + 8 * x;
  const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  const int32_t stride = g.iRecStride;
  mb.pRecY = f->apLuma[0] + static_cast<int64_t>(16 * y + LUMA_BORDER) * stride + 16 * x + LUMA_BORDER;
  // Cb and Cr samples alternate in one plane, so a macroblock is 16 bytes wide but 8 rows high.
  mb.pRecUV = f->pChroma + static_cast<int64_t>(8 * y + CHROMA_BORDER_ROWS) * stride + 16 * x + LUMA_BORDER;

  // Availability: in the picture and in the current slice.
  const int32_t first = sl.iFirstMb;
  int32_t a = 0;
  // With 4 macroblocks per row and a slice starting at 5, macroblock 9 (x = 1) has left (8), top
  // (5) and top-right (6), but not top-left (4), which belongs to an earlier slice.
  if (x >= 1 && idx > first) a |= MB_LEFT;
  if (idx - w >= first) a |= MB_TOP;
  if (x < w - 1 && idx - w + 1 >= first) a |= MB_TOPRIGHT;
  if (x >= 1 && idx - w - 1 >= first) a |= MB_TOPLEFT;
  mb.iNeighbour = a;
  const QZ264E_MbInfo* left = (a & MB_LEFT) ? &enc->pMbInfoCur[x - 1] : nullptr;
  const QZ264E_MbInfo* top = (a & MB_TOP) ? &enc->pMbInfoPrev[x] : nullptr;
  const QZ264E_MbInfo* topLeft = (a & MB_TOPLEFT) ? &enc->pMbInfoPrev[x - 1] : nullptr;
  const QZ264E_MbInfo* topRight = (a & MB_TOPRIGHT) ? &enc->pMbInfoPrev[x + 1] : nullptr;

  // A slice starts with no predecessor, and its first QP change is measured from the slice QP.
  // This has to come before iDQp is derived: slice QP 30 and qp 32 give 2.
  if (idx == first) {
    mb.iLastType = MB_TYPE_NONE;
    mb.iLastQp = sl.iQp;
    mb.iLastCbp = 0;
    mb.iLastDQp = 0;
  }
  mb.iQp = qp;
  mb.iDQp = qp - mb.iLastQp;
  mb.iChromaQp = ChromaQp(enc, qp);
  mb.iRcQp = rcQp;
  // The rate control's QP may lie above the codable range; the flag notes this, except in desktop
  // sharing mode.
  mb.bQpAbove51 = rcQp > QP_MAX && enc->stParam.stCtrl.iDesktopShare == 0 ? 1 : 0;
  mb.iTopQp = top != nullptr ? top->iQp : 0;
  // Ranges from 0 to 2 and selects the CABAC context of the transform size flag.
  mb.iTransform8x8CtxInc = (left != nullptr && left->bTransform8x8) + (top != nullptr && top->bTransform8x8);
  enc->stMbAna.iLambda = QP_LAMBDA_TABLE[ClipQp(qp)];

  LoadNeighbours(enc, left, top, topLeft, topRight);
  SetEdgeIntraMasks(&mb);

  const PixelMcFxn& mc = enc->stKernel.mc;
  uint8_t* fenc = enc->stMbBuf.aFenc;
  // The coders then work on a fixed stride whatever the input's strides are. Cr goes beside Cb in
  // the same rows.
  mc.copy[0](fenc + FENC_Y, FENC_STRIDE, mb.pInput[0], pic.aiInputStride[0], 16);
  mc.copy[1](fenc + FENC_U, FENC_STRIDE, mb.pInput[1], pic.aiInputStride[1], 8);
  mc.copy[1](fenc + FENC_V, FENC_STRIDE, mb.pInput[2], pic.aiInputStride[2], 8);
}

// Needs pRecY, pRecUV and iNeighbour from QZ264E_MBUpdateInfo, and neighbours whose samples
// QZ264E_MBSaveInfo has already put into the picture.
void QZ264E_MBUpdateInfo_UpLeftEdge(QZ264ENCODER* enc, int32_t x) {
  const QZ264E_MbState& mb = enc->stMb;
  const int32_t stride = enc->stGeom.iRecStride;
  uint8_t* fdec = enc->stMbBuf.aFdec;
  uint8_t* y0 = fdec + FDEC_Y;
  uint8_t* u0 = fdec + FDEC_U;
  uint8_t* v0 = fdec + FDEC_V;
  const uint8_t* recY = mb.pRecY;
  const uint8_t* recUV = mb.pRecUV;
  // Read without a test of availability: at x = 0 these samples are in the picture's left border,
  // and the intra masks mark them as unusable.
  for (int32_t i = 0; i < 16; ++i) y0[i * FDEC_STRIDE - 1] = recY[i * stride - 1];
  for (int32_t i = 0; i < 8; ++i) {
    // In the interleaved plane the pair left of the macroblock is Cb at -2 and Cr at -1.
    u0[i * FDEC_STRIDE - 1] = recUV[i * stride - 2];
    v0[i * FDEC_STRIDE - 1] = recUV[i * stride - 1];
  }
  // Only neighbours of the slice are read above: the row above a band's
  // first row belongs to another band, which another slice thread may be
  // writing at this moment, and prediction never uses it anyway.
  const int32_t a = mb.iNeighbour;
  // The corner: the sample above when the macroblock starts a row.
  const int32_t cornerY = x == 0 ? 0 : -1;
  const int32_t corner = x == 0 ? static_cast<int32_t>(MB_TOP) : static_cast<int32_t>(MB_TOPLEFT);
  if ((a & corner) != 0) {
    y0[-FDEC_STRIDE - 1] = recY[-stride + cornerY];
    // Chroma columns are 2 bytes apart: cornerY -1 reads bytes -2 and -1, cornerY 0 reads bytes 0
    // and 1.
    u0[-FDEC_STRIDE - 1] = recUV[-stride + 2 * cornerY];
    v0[-FDEC_STRIDE - 1] = recUV[-stride + 2 * cornerY + 1];
  }
  if ((a & MB_TOP) == 0) return;
  if (memcpy_s(y0 - FDEC_STRIDE, 16, recY - stride, 16) != EOK) return;
  for (int32_t i = 0; i < 8; ++i) {
    u0[i - FDEC_STRIDE] = recUV[-stride + 2 * i];
    v0[i - FDEC_STRIDE] = recUV[-stride + 2 * i + 1];
  }
  if (x < enc->stGeom.iMbWidth - 1 && (a & MB_TOPRIGHT) != 0) {
    // Serves the blocks at the top right corner. Without that neighbour the 8 samples stay stale,
    // and SubstituteTopRight4x4 replaces them for 4x4 prediction.
    if (memcpy_s(y0 - FDEC_STRIDE + 16, 8, recY - stride + 16, 8) != EOK) return;
  }
}

void QZ264E_WriteMb(QZ264ENCODER* enc) {
  QZ264E_MbState& mb = enc->stMb;
  // Both types share one syntax and differ by the transform flag. QZ264E_MBSaveInfo keeps the
  // intra modes only for I_4x4, so it must run after this.
  if (mb.iType == I_8x8) mb.iType = I_4x4;
  const bool skip = mb.iType == P_SKIP || mb.iType == B_SKIP;
  if (enc->stNal.stPps.bEntropyCodingMode) {
    // The end-of-slice bin of the previous macroblock is written only once another one follows, so
    // the closing 1 is not written here.
    if (mb.iMbIdx != enc->stNal.stSlice.iFirstMb) QZ264E_CabacEncodeTerminal(&enc->stCabac, 0);
    if (skip) {
      QZ264E_CabacWriteMbSkip(enc, 1);
      return;
    }
    // Intra slices have no skip flag in the syntax.
    if (enc->iSliceType != SLICE_TYPE_I) QZ264E_CabacWriteMbSkip(enc, 0);
    QZ264E_CabacWriteMB(enc, &enc->stCabac);
    return;
  }
  // In CAVLC a skipped macroblock writes no bits itself; the run sent before the next coded one
  // accounts for it.
  if (skip) return;
  if (enc->iSliceType != SLICE_TYPE_I) {
    QZ264E_BitWriterPutUe(&enc->stBs, static_cast<uint32_t>(enc->stNal.stSlice.iSkipRun));
  }
  QZ264E_CavlcWriteMb(enc, &enc->stBs);
}

// Takes the final state of the macroblock, so it runs after coding and writing. It feeds three
// readers: the row records for neighbours, the picture slot for the loop filter and later
// prediction, and the iLast fields for the next macroblock.
void QZ264E_MBSaveInfo(QZ264ENCODER* enc) {
  QZ264E_MbState& mb = enc->stMb;
  const MbCodingCache& c = enc->stCache;
  QZ264E_MbInfo& info = enc->pMbInfoCur[mb.iMbX];
  const int32_t type = mb.iType;
  const bool intra = type == I_4x4 || type == I_8x8 || type == I_16x16 || type == I_PCM;
  info.iType = type;
  info.iCbp = mb.iCbp;
  info.iQp = static_cast<int8_t>(mb.iQp);
  // Without luma levels an inter macroblock sends no transform flag and a decoder infers 0, so an
  // iCbpLuma of 0 saves 0 even if 8x8 was chosen.
  if (enc->iSliceType == SLICE_TYPE_I || (type == I_4x4 && mb.bTransform8x8)) {
    info.bTransform8x8 = static_cast<uint8_t>(mb.bTransform8x8 != 0);
  } else {
    info.bTransform8x8 = static_cast<uint8_t>(mb.iCbpLuma != 0 && mb.bTransform8x8 != 0);
  }
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t col = 0; col < 4; ++col) {
      // The standard predicts modes as if any neighbour without 4x4 or 8x8 intra modes used DC.
      info.aIntraMode[4 * r + col] = type == I_4x4 ? c.aIntraMode[ModePos(r, col)] : int8_t{I_PRED_4x4_DC};
      info.aNnzLuma[4 * r + col] = c.aNonZeroCount[NnzPos(r, col)];
    }
  }
  for (int32_t i = 0; i < 8; ++i) info.aNnzChroma[i] = c.aNonZeroCount[kNnzChroma[i]];
  const int32_t mvPos[4] = {MV_POS_0, MV_POS_1, MV_POS_2, MV_POS_3};
  // For these types the cache may still hold differences from other candidates, so zeros are
  // stored instead.
  const bool noMvd = intra || type == P_SKIP || type == B_SKIP || type == 7;
  info.iRef = intra ? int8_t{-1} : c.iRef;
  for (int32_t b = 0; b < 4; ++b) {
    for (int32_t k = 0; k < 2; ++k) {
      info.aMv[b][k] = intra ? int16_t{0} : c.aMv[mvPos[b]][k];
      info.aMvd[b][k] = noMvd ? int16_t{0} : c.aMvd[mvPos[b]][k];
    }
  }
  info.iChromaPredMode = intra && type != I_PCM ? CHROMA_PRED_MODE_TABLE[mb.iChromaPredMode] : 0;
  info.bSkip = type == P_SKIP ? 1 : 0;

  const PixelMcFxn& mc = enc->stKernel.mc;
  const int32_t stride = enc->stGeom.iRecStride;
  const uint8_t* fdec = enc->stMbBuf.aFdec;
  // The right and lower neighbours load their intra borders from these samples, so the copy must
  // be done before the next macroblock is set up.
  mc.copy[0](mb.pRecY, stride, fdec + FDEC_Y, FDEC_STRIDE, 16);
  mc.store_interleave_chroma(mb.pRecUV, stride, fdec + FDEC_U, fdec + FDEC_V, 8);

  // The loop filter's records.
  QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  // Indexed by address, not by column: the filter needs the whole picture, while the row records
  // are reused after two rows.
  const int32_t idx = mb.iMbIdx;
  f->pMbType[idx] = static_cast<int8_t>(type);
  f->pMbQp[idx] = static_cast<int8_t>(mb.iQp);
  f->pMbTransform8x8[idx] = static_cast<int8_t>(mb.bTransform8x8 != 0);
  f->pMbNeighbour[idx] = static_cast<uint8_t>(mb.iNeighbour);
  f->pMbRef[idx] = info.iRef;
  for (int32_t b = 0; b < 4; ++b) {
    f->pMbMv[idx][b][0] = info.aMv[b][0];
    f->pMbMv[idx][b][1] = info.aMv[b][1];
  }
  for (int32_t i = 0; i < 16; ++i) f->pMbNnz[idx][i] = info.aNnzLuma[i];
  f->pMbCbp[idx] = static_cast<uint8_t>(mb.iCbp & 0xFF);

  // What the next macroblock of the slice sees as its predecessor.
  mb.iLastDQp = mb.iQp - mb.iLastQp;
  mb.iLastType = type;
  // iLastDQp is computed from the old value, so this assignment must follow it. From 30 to 32 the
  // stored change is 2, then 32 becomes the reference.
  mb.iLastQp = mb.iQp;
  mb.iLastCbp = mb.iCbp;
}

// Only pointers move. The new current row still holds old records, which do no harm, as its
// entries are read only left of the current macroblock, after being rewritten.
void QZ264E_MBLineUpdate(QZ264ENCODER* enc) {
  QZ264E_MbInfo* t = enc->pMbInfoCur;
  enc->pMbInfoCur = enc->pMbInfoPrev;
  enc->pMbInfoPrev = t;
  int32_t* r = enc->pMvRowCur;
  enc->pMvRowCur = enc->pMvRowPrev;
  enc->pMvRowPrev = r;
}

// Repeats the part of QZ264E_MBUpdateInfo that depends on the slice. Sample pointers and the
// source copy stay valid, as the macroblock keeps its position.
void QZ264E_InvalidLeftMbInfo(QZ264ENCODER* enc, int32_t qp) {
  QZ264E_MbState& mb = enc->stMb;
  // The slice state must already describe the new slice.
  mb.iFirstMb = enc->stNal.stSlice.iFirstMb;
  mb.iLastType = MB_TYPE_NONE;
  mb.iLastQp = qp;
  mb.iLastCbp = 0;
  mb.iLastDQp = 0;
  mb.iDQp = 0;
  // QP and predecessor QP are equal, so the change to be sent is 0.
  mb.iQp = qp;
  mb.iChromaQp = ChromaQp(enc, qp);
  // Has to be cleared before SetEdgeIntraMasks, which derives the masks from it.
  mb.iNeighbour = 0;
  SetEdgeIntraMasks(&mb);
  mb.iTransform8x8CtxInc = 0;
  mb.iTopQp = 0;
  enc->stMbAna.iLambda = QP_LAMBDA_TABLE[ClipQp(qp)];
  // Four null records put the unavailable values into every neighbour entry, so nothing is
  // predicted across the slice boundary.
  LoadNeighbours(enc, nullptr, nullptr, nullptr, nullptr);
}

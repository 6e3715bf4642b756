// Slice start and end: the slice state, the SVC prefix unit, the slice
// header with its reference-list modification and reference marking, and
// the entropy coder's set-up and termination.
#include "codecs/h264_encoder/bitstream/qz264e_nal.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

namespace {

// Operations past MAX_MMCO_OPS are dropped silently. FillMarking resets the count before it adds
// any.
void AddMmco(QZ264E_SliceHeader* h, int32_t op, int32_t diff, int32_t ltIdx, int32_t maxIdxPlus1 = 0) {
  if (h->iMmcoCount >= MAX_MMCO_OPS) return;
  QZ264E_MmcoOp& o = h->astMmco[h->iMmcoCount++];
  o = QZ264E_MmcoOp{};
  o.iOp = op;
  o.iDiffPicNumsMinus1 = diff;
  o.iLongTermFrameIdx = ltIdx;
  o.iMaxLongTermFrameIdxPlus1 = maxIdxPlus1;
}

void FillReorder(const QZ264ENCODER* enc, QZ264E_SliceHeader* h) {
  const QZ264E_RefState& rs = enc->stRef;
  h->bRefPicListModification = 0;
  h->iReorderCount = 0;
  const int32_t count = rs.iRefCountHeader < MAX_REORDER_OPS ? rs.iRefCountHeader : MAX_REORDER_OPS;
  if (rs.bUseLtr && rs.iLongCount > 0 && rs.iLtrRef >= 0) {
    h->bRefPicListModification = 1;
    // The branch condition keeps iLongCount above zero, which this modulo and the next need. With
    // two long-term pictures, an iLtrRef of 3 picks entry 1.
    const int32_t ltIdx = rs.astLong[rs.iLtrRef % rs.iLongCount].iLongTermIdx;
    for (int32_t i = 0; i < count; ++i) {
      h->astReorder[h->iReorderCount++] = QZ264E_ReorderOp{2, 0, ltIdx % rs.iLongCount};
    }
  } else if (rs.bTemporalReorder) {
    // The base picture predicts from the previous base picture, two
    // reference pictures back.
    h->bRefPicListModification = 1;
    // Operation 0 subtracts its value plus one from the predicted picture number, so 1 means two
    // back. A second operation starts from the first one's result: from picture number 6 they name
    // 4, then 2.
    for (int32_t i = 0; i < count; ++i) h->astReorder[h->iReorderCount++] = QZ264E_ReorderOp{0, 1, 0};
  }
}

void FillMarking(const QZ264ENCODER* enc, QZ264E_SliceHeader* h) {
  const QZ264E_RefState& rs = enc->stRef;
  const bool longTermOn = enc->iLongTermRefFrmCnt > 0;
  h->bNoOutputOfPriorPics = 0;
  h->bLongTermReference = 0;
  h->bAdaptiveRefPicMarking = 0;
  h->iMmcoCount = 0;
  if (rs.iFrameType == FRAME_TYPE_IDR) {
    h->bNoOutputOfPriorPics = longTermOn ? 1 : 0;
    h->bLongTermReference = longTermOn ? 1 : 0;
    return;
  }
  // Leaving the adaptive flag at 0 hands the marking to the decoder's sliding window.
  if (!longTermOn || rs.iMarking == MARK_UNUSED || !rs.bRefFlag) return;
  // The operations were planned once for the picture against what the
  // decoder holds (QZ264E_PlanMarking): every slice repeats them.
  h->bAdaptiveRefPicMarking = 1;
  // An empty plan still leaves the adaptive flag set, which tells the decoder to unmark nothing
  // and not to slide its window.
  for (int32_t i = 0; i < rs.iMarkOpCount; ++i) {
    const QZ264E_MarkOp& op = rs.astMarkOp[i];
    if (op.iOp == 1) AddMmco(h, 1, op.iArg, 0);
    if (op.iOp == 4) AddMmco(h, 4, 0, 0, op.iArg);
    if (op.iOp == 6) AddMmco(h, 6, 0, op.iArg);
  }
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_StartSlice(QZ264ENCODER* enc, int32_t firstX, int32_t firstY, int32_t sliceNum, int32_t qp) {
  QZ264E_NalState& n = enc->stNal;
  QZ264E_SliceState& sl = n.stSlice;
  const QZ264E_RefState& rs = enc->stRef;
  const bool idr = rs.iFrameType == FRAME_TYPE_IDR;
  sl.iSliceType = idr ? SLICE_TYPE_I : SLICE_TYPE_P;
  sl.iSliceNum = sliceNum;
  sl.iQp = qp;
  sl.iFirstX = firstX;
  sl.iFirstY = firstY;
  sl.iFirstMb = firstY * enc->stGeom.iMbWidth + firstX;
  sl.iSkipRun = 0;
  sl.iLastMb = -1;
  enc->iSliceType = sl.iSliceType;
  // At least 1, because the syntax codes this count minus one.
  enc->iNumRefIdxL0Active = rs.iRefCountHeader > 1 ? rs.iRefCountHeader : 1;
  enc->bTransform8x8Mode = n.stPps.bTransform8x8Mode;

  if (enc->stParam.stCtrl.svc_extension_flag == 1) {
    // The prefix unit is opened and closed before the slice unit starts, since both are written
    // through the same bit writer. They share one nal_ref_idc.
    QZ264E_StartNal(enc, NAL_PREFIX, rs.iNalRefIdc);
    QZ264E_Prefix_Nal_Unit(&enc->stBs, idr ? 1 : 0, rs.iTemporalId, rs.iNalRefIdc);
    enc->stPic.llPicBits += QZ264E_EndNal(enc, NAL_MODE_OTHER);
  }
  QZ264E_StartNal(enc, idr ? NAL_SLICE_IDR : NAL_SLICE, rs.iNalRefIdc);

  QZ264E_SliceHeader& h = n.stSliceHeader;
  h.iFirstMb = sl.iFirstMb;
  h.iSliceType = sl.iSliceType;
  h.iPpsId = n.stPps.iPpsId;
  h.iFrameNum = rs.iFrameNum;
  h.iIdrPicId = rs.iIdrPicId;
  // Keeps the low bits of the POC. With 16 bits, a POC of 65538 is sent as 2.
  h.iPocLsb = rs.iPoc & ((1 << n.stSps.iLog2MaxPocLsb) - 1);
  h.bNumRefIdxOverride = idr ? 0 : 1;
  h.iNumRefIdxL0Active = enc->iNumRefIdxL0Active;
  // Must equal the last argument of QZ264E_CabacContextInit below, or the decoder starts from
  // other context states.
  h.iCabacInitIdc = 0;
  h.iSliceQpDelta = qp - n.stPps.iPicInitQp;
  h.iDisableDeblockingFilterIdc = enc->stLoopFilter.iDisableDeblockingFilterIdc;
  h.iSliceAlphaC0OffsetDiv2 = enc->stLoopFilter.iSliceAlphaC0OffsetDiv2;
  h.iSliceBetaOffsetDiv2 = enc->stLoopFilter.iSliceBetaOffsetDiv2;
  if (idr) {
    h.bRefPicListModification = 0;
    h.iReorderCount = 0;
  } else {
    FillReorder(enc, &h);
  }
  FillMarking(enc, &h);
  QZ264E_WriteSliceHeader(enc);

  if (n.stPps.bEntropyCodingMode) {
    // cabac_alignment_one_bit up to the byte boundary.
    QZ264E_BitWriter* bs = &enc->stBs;
    if (bs->iFreeBits < 8) QZ264E_BitWriterPut(bs, bs->iFreeBits, 0xFFu);
    QZ264E_CabacContextInit(&enc->stCabac, sl.iSliceType, qp, 0);
    // The arithmetic coder takes over at the writer's byte position, so the header has to be
    // complete and aligned by now. The bit writer stays still until QZ264E_EndSlice copies the
    // position back.
    QZ264E_CabacEncodeInit(&enc->stCabac, bs->pCur, n.pPayload + n.iCapacity);
  }
}

void QZ264E_EndSlice(QZ264ENCODER* enc) {
  QZ264E_BitWriter* bs = &enc->stBs;
  if (enc->stNal.stPps.bEntropyCodingMode) {
    // In CABAC mode the flush that follows this terminating bin also writes the stop bit, so no
    // trailing bits are added. The writer is then set to an empty byte at the coder's position.
    QZ264E_CabacEncodeTerminal(&enc->stCabac, 1);
    QZ264E_CabacEncodeFlush(&enc->stCabac);
    bs->pCur = enc->stCabac.pCur;
    bs->uiCurByte = 0;
    bs->iFreeBits = 8;
    return;
  }
  // Skipped macroblocks at the end of a CAVLC slice have no later macroblock to carry their run,
  // so it is written here, ahead of the stop bit.
  if (enc->stNal.stSlice.iSkipRun > 0) QZ264E_BitWriterPutUe(bs, static_cast<uint32_t>(enc->stNal.stSlice.iSkipRun));
  QZ264E_BitWriterPut(bs, 1, 1);
  QZ264E_BitWriterAlignZero(bs);
}

// IQZ264E_Encode: one input picture through the checks, the input copy, the
// picture type and reference decisions, the parameter sets, the slice bands,
// the loop filter and the out record.
#include <cstdint>

#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/frame/qz264e_threadpool.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/interface/qz264e_internal.h"
#include "support/securec/securec.h"

namespace qz264e {

namespace {

// Upper bound on the regions of interest one picture may carry; CheckInArgs refuses a larger
// uiROINum.
constexpr int32_t kMaxRoi = 5;
// idr_pic_id runs from 0 to 65535, so the counter wraps here: 65535 is followed by 0.
constexpr int32_t kIdrPicIdModulo = 65536;

// Either switch alone turns temporal layering on.
bool LayeringOn(const QZ264E_CtrlParam& c) { return c.iHierarchical_flag == 1 || c.svc_extension_flag == 1; }

// Gives 1 while layering is off, whatever temporallayer_num holds, so callers need not test the
// switches themselves.
int32_t TemporalLayers(const QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  return LayeringOn(c) ? c.temporallayer_num : 1;
}

// Runs before any per-picture state moves, so a refused picture leaves the counters and the
// reference slots as they were. The checks go from the pointers to the values: `in` is
// dereferenced only once it is known not to be null.
QZ264_ErrorCode CheckInArgs(QZ264ENCODER* enc, const QZ264E_InArgs* in, const QZ264E_OutArgs* out) {
  if (in == nullptr || out == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : input/output args is NULL!\n");
    return QZ264E_ERR_ARG;
  }
  if (in->pucY == nullptr || in->pucU == nullptr || in->pucV == nullptr) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : input YUV Addresses is NULL!\n");
    return QZ264E_ERR_NULL_PLANE;
  }
  if (in->bForceIdr > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : input args bForceIdr =%d is error!\n", in->bForceIdr);
    return QZ264E_ERR_ARG;
  }
  if (in->uiROINum > kMaxRoi) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : uiROINum is invalidate: %d !\n", in->uiROINum);
    return QZ264E_ERR_ROI_NUM;
  }
  if (in->bCurFrmMarkLTR > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : bCurFrmMarkLTR:%d invalid!\n", in->bCurFrmMarkLTR);
    return QZ264E_ERR_ARG;
  }
  if (in->bRefBaseLTRF > 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : bRefBaseLTRF:%d invalid!\n", in->bRefBaseLTRF);
    return QZ264E_ERR_ARG;
  }
  // Marking or using a long-term picture needs at least one long-term slot, so either request is
  // an error when the encoder was set up with none.
  if ((in->bCurFrmMarkLTR != 0 || in->bRefBaseLTRF != 0) && enc->iLongTermRefFrmCnt < 1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : iLongTermRefFrmCnt:%d  bCurFrmMarkLTR:%d  bCurFrmUseLTR:%d  invalid!\n",
               enc->iLongTermRefFrmCnt, in->bCurFrmMarkLTR, in->bRefBaseLTRF);
    return QZ264E_ERR_ARG;
  }
  // -1 is the lowest value accepted in the first entry, which DecidePicture takes as the wanted
  // long-term reference.
  if (in->iLTRFIdxArray[0] < -1) {
    QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : iLTRFIdxArray:%d !\n", in->iLTRFIdxArray[0]);
    return QZ264E_ERR_ARG;
  }
  return QZ264E_OK;
}

// Copies one plane of w x h samples (rows `stride` apart) into rows of
// `codedW`, repeating the last sample of each row and then the last row.
void CopyPadded(uint8_t* dst, int32_t codedW, int32_t codedH, const uint8_t* src, int32_t stride, int32_t w,
                int32_t h) {
  // The picture rows come first, because the loop below repeats the last of them. Widths and
  // heights must be at least 1, since s[w - 1] and row h - 1 are read. Luma of 1920x1080 coded as
  // 1920x1088 gets no extra columns and 8 extra rows.
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst + static_cast<int64_t>(y) * codedW;
    const uint8_t* s = src + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) d[x] = s[x];
    for (int32_t x = w; x < codedW; ++x) d[x] = s[w - 1];
  }
  for (int32_t y = h; y < codedH; ++y) {
    uint8_t* d = dst + static_cast<int64_t>(y) * codedW;
    // The source is the already padded row in dst, not the caller's row, so the bottom right
    // corner is filled too.
    const uint8_t* s = dst + static_cast<int64_t>(h - 1) * codedW;
    for (int32_t x = 0; x < codedW; ++x) d[x] = s[x];
  }
}

// Brings the input into the layout the macroblock loop reads: in place, or
// copied into the object's planes.
QZ264_ErrorCode TakeInput(QZ264ENCODER* enc, const QZ264E_InArgs* in) {
  // There are three outcomes: a padded copy when the sizes or the stride do not fit 16, the
  // caller's own planes when they fit and are aligned, and a tight copy when only the addresses
  // are misaligned. Whichever is taken, apInput and aiInputStride describe the planes to read
  // afterwards.
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  const QZ264E_FrameGeom& g = enc->stGeom;
  QZ264E_PicState& pic = enc->stPic;
  const int32_t w = c.iImgWidth;
  const int32_t h = c.iImgHeight;
  const int32_t s = c.iImgStride;
  const uint8_t* src[3] = {in->pucY, in->pucU, in->pucV};
  if (g.bCopy) {
    QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : copy frame\n");
    CopyPadded(pic.apCopy[0], g.iCodedWidth, g.iCodedHeight, src[0], s, w, h);
    // Chroma is 4:2:0, so the sizes and the stride are halved: a 1920x1080 picture has 540 chroma
    // rows, padded to 544.
    for (int32_t p = 1; p < 3; ++p) {
      CopyPadded(pic.apCopy[p], g.iCodedWidth / 2, g.iCodedHeight / 2, src[p], s / 2, w / 2, h / 2);
    }
    for (int32_t p = 0; p < 3; ++p) {
      pic.apInput[p] = pic.apCopy[p];
      pic.aiInputStride[p] = p == 0 ? g.iCodedWidth : g.iCodedWidth / 2;
    }
    return QZ264E_OK;
  }
  // In-place reading asks for 16-byte alignment of luma and 8-byte alignment of both chroma
  // planes. Nothing is copied then, so the caller's planes must stay unchanged until the call
  // returns.
  const bool aligned = (reinterpret_cast<uintptr_t>(src[0]) & 15) == 0 && (reinterpret_cast<uintptr_t>(src[1]) & 7) == 0 &&
                       (reinterpret_cast<uintptr_t>(src[2]) & 7) == 0;
  if (aligned) {
    for (int32_t p = 0; p < 3; ++p) {
      pic.apInput[p] = src[p];
      pic.aiInputStride[p] = p == 0 ? s : s / 2;
    }
    return QZ264E_OK;
  }
  // Misaligned planes are copied row by row into rows of the picture width,
  // whatever the caller's stride.
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t pw = p == 0 ? w : w / 2;
    const int32_t ph = p == 0 ? h : h / 2;
    const int32_t ps = p == 0 ? s : s / 2;
    // The copy planes are sized for the largest aligned picture, a chroma plane being a quarter of
    // the luma. cap - offset is the room left from this row on, and memcpy_s refuses a row that
    // does not fit in it.
    const size_t cap = static_cast<size_t>(enc->iMaxWidthAligned) * enc->iMaxHeightAligned / (p == 0 ? 1 : 4);
    for (int32_t y = 0; y < ph; ++y) {
      const size_t offset = static_cast<size_t>(y) * pw;
      if (memcpy_s(pic.apCopy[p] + offset, cap - offset, src[p] + static_cast<int64_t>(y) * ps,
                   static_cast<size_t>(pw)) != EOK) {
        return QZ264E_ERR_MEMORY;
      }
    }
    pic.apInput[p] = pic.apCopy[p];
    pic.aiInputStride[p] = pw;
  }
  return QZ264E_OK;
}

// Picture type, POC and the per-picture reference values (steps up to the
// reconstruction slot).
void DecidePicture(QZ264ENCODER* enc, const QZ264E_InArgs* in) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_PicState& pic = enc->stPic;
  QZ264E_RefState& rs = enc->stRef;
  rs.bRefBaseLtr = in->bRefBaseLTRF != 0 ? 1 : 0;
  // The pointer is kept, not a copy of the record, and PrepareClones hands it on to the clones, so
  // the record must stay valid while the bands are coded.
  enc->pInArgs = in;
  // The counter stands at -1 before the first picture, so this step makes it 0 and the test below
  // yields an IDR picture. With iKeyInterval 30 the pictures after an IDR count 1 to 29, and the
  // next one reaches 30 and becomes IDR. An interval below 1 leaves only the first picture and
  // forced ones.
  pic.llKeyFrameCnt += 1;
  const bool idr = (c.iKeyInterval >= 1 && pic.llKeyFrameCnt == c.iKeyInterval) || in->bForceIdr == 1 ||
                   pic.llKeyFrameCnt == 0;
  if (idr) {
    pic.llKeyFrameCnt = 0;
    pic.llIdrPicCnt = pic.llPicCnt;
  }
  rs.iFrameType = idr ? FRAME_TYPE_IDR : FRAME_TYPE_P;
  // POC advances by 2 per picture and restarts at 0 with an IDR picture: if the last IDR was
  // picture 30, picture 33 gets 2 * (33 - 30) = 6.
  rs.iPoc = static_cast<int32_t>(2 * (pic.llPicCnt - pic.llIdrPicCnt));
  // After a layer change the temporal pattern starts again at this picture. The flag is cleared at
  // the end of IQZ264E_Encode, so later pictures keep this origin.
  if (enc->stParam.bLayerChange) rs.iLayerOrigin = rs.iPoc;

  pic.iMaxSlicesPerBand = MAX_SLICES_PER_BAND;
  // Defaults for a base-layer reference picture. They stand unless QZ264E_CalcTemporalId changes
  // them at the end, which happens for P pictures with more than one layer.
  rs.iTemporalId = 0;
  rs.bRefFlag = 1;
  rs.iNalRefIdc = 2;
  rs.bTemporalReorder = 0;
  rs.bUseLtr = in->bRefBaseLTRF != 0 ? 1 : 0;
  rs.bMarkLtr = in->bCurFrmMarkLTR != 0 ? 1 : 0;
  for (int32_t i = 0; i < 32; ++i) rs.aiLtrIdx[i] = in->iLTRFIdxArray[i];
  rs.iLtrRef = in->iLTRFIdxArray[0];
  // An IDR picture cannot predict from earlier pictures, so a request to use a long-term one is
  // dropped, as are requests deferred from earlier pictures. Both slot lists are emptied and the
  // long-term ring starts again at slot 0. The long-term mark is set whatever the caller asked,
  // but it takes effect in TakeSlots only when long-term slots exist.
  if (idr) {
    rs.bUseLtr = 0;
    rs.bDeferMark = 0;
    rs.bMarkLtr = 1;
    rs.bDeferUse = 0;
    rs.iDeferRef = -1;
    QZ264E_RefListReset(rs.astShort, rs.iShortCount);
    QZ264E_RefListReset(rs.astLong, rs.iLongCount);
    rs.iRing = 0;
  }
  const int32_t layers = LayeringOn(c) ? c.temporallayer_num : 1;
  if (LayeringOn(c) && layers != 1 && !idr) QZ264E_CalcTemporalId(&rs, layers, c.iSmallPFrame_num);
}

// Picks the reconstruction slot and the picture's marking. It follows DecidePicture, whose type,
// POC, reference flag and long-term requests it reads.
void TakeSlots(QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_RefState& rs = enc->stRef;
  const bool idr = rs.iFrameType == FRAME_TYPE_IDR;
  const int32_t layers = LayeringOn(c) ? c.temporallayer_num : 1;
  if (enc->iLongTermRefFrmCnt >= 1) {
    // The long-term requests are settled before the slot is taken, and bMarkLtr is read after both
    // calls. IDR pictures skip this, as DecidePicture has already fixed their values.
    if (!idr) CheckLTRParam(&rs, layers, c.iSmallPFrame_num);
    rs.iReconIdx = QZ264E_LTRF_GetDecFrm(&rs);
  } else {
    rs.iReconIdx = QZ264E_RefListGetBuf(rs.astShort, rs.iPoc, rs.bRefFlag, rs.iShortCount, &rs.iRefCount);
  }
  // A long-term mark wins over the reference flag. Without it the flag decides between short-term
  // and unused.
  if (enc->iLongTermRefFrmCnt >= 1 && rs.bMarkLtr) {
    rs.iMarking = MARK_LONG_TERM;
  } else {
    rs.iMarking = rs.bRefFlag ? MARK_SHORT_TERM : MARK_UNUSED;
  }
}

// SPS and PPS before an IDR picture; frame_num and idr_pic_id.
int64_t WriteParameterSets(QZ264ENCODER* enc) {
  QZ264E_RefState& rs = enc->stRef;
  int64_t bits = 0;
  if (rs.iFrameType == FRAME_TYPE_IDR) {
    QZ264E_StartNal(enc, NAL_SPS, 3);
    QZ264E_WriteSPS(&enc->stBs, &enc->stNal.stSps);
    bits += QZ264E_EndNal(enc, NAL_MODE_OTHER);
    QZ264E_StartNal(enc, NAL_PPS, 3);
    QZ264E_WritePPS(&enc->stBs, &enc->stNal.stPps);
    bits += QZ264E_EndNal(enc, NAL_MODE_OTHER);
    rs.iNalRefIdc = 2;
    // P pictures set the id back to -1, so an IDR after a P picture gets 0, while IDR pictures in
    // a row get 0, 1, 2. Two neighbouring IDR pictures must not share an id, or a decoder could
    // take them for one picture.
    rs.iIdrPicId = (rs.iIdrPicId + 1) % kIdrPicIdModulo;
    rs.iFrameNum = 0;
    rs.iPrevRefFrameNum = 0;
    // Overrides the count the slot search may have left, since an IDR picture has no references.
    rs.iRefCount = 0;
  } else {
    // Every picture after a reference picture takes the next frame_num,
    // non-reference pictures too: a frame may not repeat the previous
    // reference picture's number.
    rs.iFrameNum = (rs.iPrevRefFrameNum + 1) % (1 << enc->stPic.iLog2MaxFrameNum);
    // Only a reference picture moves the base. After reference number 4, a non-reference picture
    // takes 5 and leaves the base at 4, so the next picture takes 5 as well.
    if (rs.bRefFlag) rs.iPrevRefFrameNum = rs.iFrameNum;
    rs.iIdrPicId = -1;
    // The sliding window may offer more earlier pictures than a P picture is set to search, so the
    // count is cut to iRefNum.
    if (rs.iRefCount > enc->iRefNum) rs.iRefCount = enc->iRefNum;
  }
  return bits;
}

// Sets the first reference and the count announced in the slice headers. It needs iReconIdx from
// TakeSlots and the iRefCount that WriteParameterSets has limited.
void FirstReference(QZ264ENCODER* enc) {
  QZ264E_RefState& rs = enc->stRef;
  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : get list buffer and update frame\n");
  if (rs.iFrameType == FRAME_TYPE_IDR) {
    rs.iRef0Long = 0;
    rs.iRef0Idx = -1;
    rs.iRefCountHeader = 0;
    return;
  }
  if (enc->iLongTermRefFrmCnt >= 1) {
    QZ264E_LTRF_GetRefList(&rs);
    return;
  }
  rs.iRef0Long = 0;
  // The short-term list runs from newest to oldest behind the reconstruction slot, so the next
  // slot holds the latest picture. With reordering the one after it is taken: from slot 0 that is
  // slot 2 instead of 1.
  rs.iRef0Idx = rs.iReconIdx + (rs.bTemporalReorder ? 2 : 1);
  rs.iRefCountHeader = rs.iRefCount;
}

int32_t PictureQp(QZ264ENCODER* enc, const QZ264E_InArgs* in, int64_t startBits) {
  const QZ264E_RefState& rs = enc->stRef;
  // In skip mode rate control does not run and the QP already stored is kept. IQZ264E_Encode
  // leaves out the matching frame end under the same condition.
  if (enc->stParam.stCtrl.iSkipMode != 0) return enc->stPic.iPicQp;
  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : frame RC starting!\n");
  const int32_t qp = QZ264E_RcFrameStart(enc, rs.iFrameType, rs.iNalRefIdc, startBits);
  // 0 means that no QP is forced, so a caller reaches QP 0 through a negative value: -3 becomes 0,
  // 60 becomes 51, and 0 keeps the rate control's choice.
  if (in->iForceQP == 0) return qp;
  // The caller's QP holds for every macroblock of the picture; the frame
  // start above still ran, so that the model learns from the frame's bits.
  // A QP outside the standard's range would index past every quantiser
  // table: the caller's value is clipped into 0 to 51.
  const int32_t forced = in->iForceQP < 0 ? 0 : (in->iForceQP > QP_MAX ? QP_MAX : in->iForceQP);
  QZ264E_RcForceQp(enc, forced);
  return forced;
}

// Gives each clone what its band needs of this picture (the rate-control
// state came with the frame start).
void PrepareClones(QZ264ENCODER* enc, bool deferred) {
  // Starts at 1 because entry 0 is the main object itself. The reference and picture state are
  // copied whole, so they must be final before this runs.
  for (int32_t i = 1; i < enc->iThreadNum; ++i) {
    QZ264ENCODER* t = enc->apThread[i];
    t->stRef = enc->stRef;
    t->stPic = enc->stPic;
    // The copy brought the main object's totals along. They are cleared so that adding up the
    // bands later counts the parameter sets once.
    t->stPic.llPicBits = 0;
    t->stPic.iFrmBytes = 0;
    t->stPre = enc->stPre;
    t->pInArgs = enc->pInArgs;
    t->iThreadIdx = i;
    t->stNal.bDeferred = deferred ? 1 : 0;
    t->stNal.iOutLen = 0;
    t->stNal.iUnits = 0;
    t->stNal.iDropped = 0;
  }
}

// Adapts the band coder to the pool's job signature; the argument is the thread object.
void* EncodeSlicesJob(void* arg) {
  QZ264E_EncodeSlices(static_cast<QZ264ENCODER*>(arg));
  return nullptr;
}

void* FillHalfPelJob(void* arg) {
  QZ264ENCODER* t = static_cast<QZ264ENCODER*>(arg);
  QZ264E_FillHalfPelRows(t, t->pFillFrame, t->iFillFirst, t->iFillEnd);
  return nullptr;
}

// With slice threads the half-sample planes of every reference the picture
// may use are filled whole before the bands start, row ranges split over
// the pool: bands then only read them, where filling them on demand would
// have two bands write the same bytes.
void FillReferenceHalfPels(QZ264ENCODER* enc) {
  if (enc->stRef.iFrameType != FRAME_TYPE_P) return;
  const int32_t n = enc->iThreadNum;
  const int32_t first = -HALF_PEL_MARGIN;
  const int32_t rows = enc->stGeom.iCodedHeight + 2 * HALF_PEL_MARGIN;
  for (int32_t r = 0; r < MAX_REFS_PER_PICTURE; ++r) {
    QZ264E_DecFrame* f = QZ264E_RefFrameAt(enc, r);
    // A reference filled for an earlier picture is still complete and is not filled again.
    if (f == nullptr || f->bHalfPelFull) continue;
    for (int32_t k = 0; k < n; ++k) {
      QZ264ENCODER* t = enc->apThread[k];
      t->pFillFrame = f;
      // Multiplying before dividing makes the ranges meet without gap or overlap. For 1088 coded
      // rows there are 1144 rows from -28, and four threads get -28 to 258, 258 to 544, 544 to 830
      // and 830 to 1116, each end exclusive.
      t->iFillFirst = first + rows * k / n;
      t->iFillEnd = first + rows * (k + 1) / n;
    }
    for (int32_t k = 1; k < n; ++k) qz264_threadpool_run(enc->pPool, FillHalfPelJob, enc->apThread[k]);
    FillHalfPelJob(enc);
    // All ranges must be done before the flag is set, and before the next reference overwrites the
    // fill fields of the thread objects.
    for (int32_t k = 1; k < n; ++k) qz264_threadpool_wait(enc->pPool, enc->apThread[k]);
    f->bHalfPelFull = 1;
  }
}

// Codes the picture's bands: on the pool (band 0 on this thread), or one
// after another here. Slices reach the stream function band by band.
void CodeBands(QZ264ENCODER* enc) {
  const bool pooled = enc->iThreadNum >= 2 && enc->pPool != nullptr && !enc->bSerialBands;
  // Before the clones copy the slots, so that they see the planes complete.
  if (pooled) FillReferenceHalfPels(enc);
  PrepareClones(enc, pooled);
  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : slices encoding!\n");
  enc->iThreadIdx = 0;
  // Without the pool the bands run here in ascending order and their output is not deferred, so
  // the slices come out in picture order with no flush.
  if (!pooled) {
    int32_t delivered = 0;
    for (int32_t k = 0; k < enc->iThreadNum; ++k) {
      QZ264ENCODER* t = enc->apThread[k];
      QZ264E_EncodeSlices(t);
      if (enc->iThreadNum >= 2) {
        delivered += t->stPic.iFrmBytes;
        QZ264E_LOG(enc, QZ264E_LOG_INFO, "Debug log : frame size %d\n", delivered);
      }
    }
    return;
  }
  for (int32_t k = 1; k < enc->iThreadNum; ++k) qz264_threadslice_cond_broadcast(enc->apThread[k], 0);
  // Bands 1 and up are queued before this thread starts on band 0, so they can run side by side.
  for (int32_t k = 1; k < enc->iThreadNum; ++k) qz264_threadpool_run(enc->pPool, EncodeSlicesJob, enc->apThread[k]);
  QZ264E_EncodeSlices(enc);
  // The clones' output and counters may be read only after their jobs have ended.
  for (int32_t k = 1; k < enc->iThreadNum; ++k) qz264_threadpool_wait(enc->pPool, enc->apThread[k]);
  int32_t delivered = enc->stPic.iFrmBytes;
  QZ264E_LOG(enc, QZ264E_LOG_INFO, "Debug log : frame size %d\n", delivered);
  for (int32_t k = 1; k < enc->iThreadNum; ++k) {
    QZ264ENCODER* t = enc->apThread[k];
    if (t->stNal.iDropped != 0) {
      QZ264E_LOG(enc, QZ264E_LOG_ERROR, "IQZ264E_Encode : band %d lost %d NAL units, its buffer was full!\n", k,
                 t->stNal.iDropped);
    }
    // Flushing in ascending band order puts the slices into the stream in picture order, whichever
    // band finished first.
    QZ264E_FlushBand(t);
    delivered += t->stPic.iFrmBytes;
    QZ264E_LOG(enc, QZ264E_LOG_INFO, "Debug log : frame size %d\n", delivered);
  }
}

// The last band takes the rows left over by the division: 68 rows on 3 threads give 0 to 22, 22 to
// 44 and 44 to 68, each end exclusive.
void SplitBands(QZ264ENCODER* enc) {
  const int32_t rows = enc->stGeom.iMbHeight;
  const int32_t per = rows / enc->iThreadNum;
  for (int32_t k = 0; k < enc->iThreadNum; ++k) {
    QZ264ENCODER* t = enc->apThread[k];
    t->iFirstRow = k * per;
    t->iEndRow = k == enc->iThreadNum - 1 ? rows : (k + 1) * per;
  }
}

// The POCs of the pictures the P picture may reference, newest first.
void RecordReferencePocs(QZ264ENCODER* enc, QZ264E_DecFrame* f) {
  const QZ264E_RefState& rs = enc->stRef;
  int32_t n = 0;
  // A long-term first reference is recorded alone. Otherwise the walk starts at the first
  // reference's slot and stops at the end of the list, at the reference count or when the array is
  // full. A start of -1 records nothing.
  if (rs.iRef0Long) {
    const QZ264E_DecFrame* ref = QZ264E_RefFrame(enc);
    if (ref != nullptr) f->aiRefPoc[n++] = ref->iPoc;
  } else {
    for (int32_t i = rs.iRef0Idx; i >= 0 && i < rs.iShortCount && n < rs.iRefCount && n < MAX_REF_POCS; ++i) {
      f->aiRefPoc[n++] = rs.astShort[i].iPoc;
    }
  }
  f->iRefCount = n;
}

// Reports the finished picture. It runs after the band totals are merged, because iFrmBytes must
// cover all bands.
void FillOutArgs(QZ264ENCODER* enc, QZ264E_OutArgs* out) {
  const QZ264E_RefState& rs = enc->stRef;
  const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  const int32_t stride = enc->stGeom.iRecStride;
  out->pUserData = enc->pUserData;
  out->eFrmType = rs.iFrameType;
  out->iFrmBytes = enc->stPic.iFrmBytes;
  out->bIsMarkedLTR = rs.iMarking == MARK_LONG_TERM ? 1 : 0;
  // The POC is how the caller names this picture later when it asks for a long-term reference; -1
  // says it was not kept as one.
  out->iLTRFPoc = out->bIsMarkedLTR ? rs.iPoc : -1;
  out->bUsedLTRF = rs.iFrameType == FRAME_TYPE_P && rs.bUseLtr ? 1 : 0;
  out->dIntraRatio = enc->stPre.dIntraRatio;
  out->dMotion = enc->stPre.dMotion;
  // The planes begin with their border, so the first visible luma sample lies 32 rows and 32 bytes
  // in, and the first chroma pair 16 rows and 32 bytes in. The pointers lead into the encoder's
  // own slot, not to a copy.
  out->pucRecY = f->apLuma[0] + LUMA_BORDER * stride + LUMA_BORDER;
  out->pucRecUV = f->pChroma + CHROMA_BORDER_ROWS * stride + LUMA_BORDER;
  out->iRecStrideY = stride;
  out->iRecStrideUV = stride;
  out->iNalRefIdc = rs.iNalRefIdc;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_SetFrame(QZ264ENCODER* enc) {
  const QZ264E_CtrlParam& c = enc->stParam.stCtrl;
  QZ264E_FrameGeom& g = enc->stGeom;
  // The macroblock loop can read the caller's planes directly only if both sizes and the stride
  // are multiples of 16; otherwise TakeInput pads a copy.
  const bool inPlace = (c.iImgWidth & 15) == 0 && (c.iImgHeight & 15) == 0 && (c.iImgStride & 15) == 0;
  g.bCopy = inPlace ? 0 : 1;
  // Rounds up to whole macroblocks: 1080 becomes 1088, and 1920 stays as it is.
  g.iCodedWidth = (c.iImgWidth + 15) & -16;
  g.iCodedHeight = (c.iImgHeight + 15) & -16;
  g.iInputStride = inPlace ? c.iImgStride : g.iCodedWidth;
  g.iChromaWidth = g.iCodedWidth / 2;
  g.iMbWidth = g.iCodedWidth / 16;
  g.iMbHeight = g.iCodedHeight / 16;
  // Adds the two 32-sample borders and rounds up to iAlign, which must be a power of two for the
  // mask to work. Width 1920 with alignment 16 gives 1999 & -16 = 1984.
  g.iRecStride = (g.iCodedWidth + enc->iAlign + 63) & -enc->iAlign;
  QZ264E_PicState& pic = enc->stPic;
  pic.llPicCnt = 0;
  pic.llIdrPicCnt = 0;
  QZ264E_RefState& rs = enc->stRef;
  // WriteParameterSets adds 1 before use, so the first IDR picture gets id 0.
  rs.iIdrPicId = -1;
  rs.iFrameNum = 0;
  rs.iPrevRefFrameNum = 0;
  // The view of what a decoder holds starts empty, matching the slot lists reset below.
  rs.stHeld.iCount = 0;
  rs.stHeld.iMaxLongIdx = -1;
  rs.iMarkOpCount = 0;
  rs.iLayerOrigin = 0;
  enc->stParam.bLayerChange = 0;
  QZ264E_RefListReset(rs.astShort, rs.iShortCount);
  QZ264E_RefListReset(rs.astLong, rs.iLongCount);
}

// Prepares the reconstruction slot. It must follow FirstReference, whose first slot and count the
// POC record uses, and precede CodeBands, whose clones copy the slots.
void QZ264E_UpdateFrame(QZ264ENCODER* enc, int64_t startBits) {
  QZ264E_RefState& rs = enc->stRef;
  QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  enc->stPic.llPicBits = startBits;
  if (rs.iFrameType == FRAME_TYPE_P) {
    RecordReferencePocs(enc, f);
  }
  f->iFrameType = rs.iFrameType;
  // A new picture in the slot: its half samples are those of no picture.
  f->bHalfPelFull = 0;
}

QZ264_ErrorCode IQZ264E_Encode(IQZ264E_HANDLE hEncoder, const QZ264E_InArgs* pstInArgs, QZ264E_OutArgs* pstOutArgs) {
  QZ264ENCODER* enc = hEncoder;
  if (enc == nullptr) return QZ264E_ERR_HANDLE_NULL;
  // Pending parameters are applied before the state check and before this picture is looked at, so
  // they already hold for it.
  if (enc->bPending) {
    IQZ264E_DoCtrlParam(enc);
    enc->bPending = 0;
  }
  if (!IsConfigured(enc->uiState)) return QZ264E_ERR_NOT_CONFIGURED;
  QZ264_ErrorCode r = CheckInArgs(enc, pstInArgs, pstOutArgs);
  if (r != QZ264E_OK) return r;
  // The last step that can refuse the picture. From DecidePicture on, the counters and slots
  // change and the call runs through to its end.
  r = TakeInput(enc, pstInArgs);
  if (r != QZ264E_OK) return r;

  DecidePicture(enc, pstInArgs);
  TakeSlots(enc);
  QZ264E_RefState& rs = enc->stRef;
  QZ264E_PicState& pic = enc->stPic;
  pic.llPicBits = 0;
  pic.iFrmBytes = 0;
  const int64_t startBits = WriteParameterSets(enc);
  const int32_t maxFrameNum = 1 << pic.iLog2MaxFrameNum;
  // The marking plan needs this picture's frame_num, so it comes after WriteParameterSets. It must
  // also be ready before the clones copy the reference state.
  if (enc->iLongTermRefFrmCnt >= 1) {
    QZ264E_PlanMarking(&rs, TemporalLayers(enc), maxFrameNum, enc->stNal.stSps.iNumRefFrames);
  }
  FirstReference(enc);
  SplitBands(enc);
  QZ264E_UpdateFrame(enc, startBits);
  QZ264E_PreAnalyse(enc);
  // Comes after the pre-analysis and before the bands, so that the clones receive the final QP
  // with the picture state.
  pic.iPicQp = PictureQp(enc, pstInArgs, startBits);

  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : slices encoding!\n");
  CodeBands(enc);
  QZ264E_LOG(enc, QZ264E_LOG_DEBUG, "Debug log : frame RC end!\n");
  // Runs on the whole picture once all bands are coded, and before FillOutArgs hands out the
  // reconstruction.
  QZ264E_LoopFilterFrame(enc);
  // Adds the clones' shares to band 0's, which the main object has counted itself. Rate control
  // below must see the sum of all bands, or it would learn from a part of the picture.
  for (int32_t k = 1; k < enc->iThreadNum; ++k) {
    const QZ264ENCODER* t = enc->apThread[k];
    pic.llPicBits += t->stPic.llPicBits;
    pic.iFrmBytes += t->stPic.iFrmBytes;
    enc->stRc.fQpSum += t->stRc.fQpSum;
  }
  if (enc->stParam.stCtrl.iSkipMode == 0) QZ264E_RcFrameEnd(enc, pic.llPicBits);

  // Moves on only after the picture is complete, since the POC was derived from the old value.
  pic.llPicCnt += 1;
  enc->stParam.bLayerChange = 0;
  enc->uiState = STATE_ENCODED;
  FillOutArgs(enc, pstOutArgs);
  if (enc->iLongTermRefFrmCnt >= 1) {
    // The long-term bookkeeping closes the picture: the slots are updated first, then the decoder
    // view that the next picture's marking is planned against.
    QZ264E_LTRF_SaveDecFrm(&rs);
    QZ264E_KeepHeld(&rs, maxFrameNum);
  }
  return QZ264E_OK;
}

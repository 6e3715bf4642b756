// The slice loop of one thread object's band of macroblock rows: slices are
// cut when they reach the slice size limit or fill their buffer, the
// macroblock that overflows is coded again at the start of the next slice.
#include <cstdint>
#include <initializer_list>

#include "codecs/h264_encoder/frame/qz264e_frame.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

namespace {

// The slice's entropy-coder state after a macroblock, so that a macroblock
// that overflows the slice can be dropped. A CABAC carry may still change
// the bytes before the coder's write position; they are kept too.
struct WriterCheckpoint {
  QZ264E_BitWriter bs;
  CabacCoder cabac;
  uint8_t prev[2];
  int32_t prevCount;
};

bool Cabac(const QZ264ENCODER* enc) { return enc->stNal.stPps.bEntropyCodingMode != 0; }

void SaveWriter(const QZ264ENCODER* enc, WriterCheckpoint* cp) {
  cp->bs = enc->stBs;
  cp->prevCount = 0;
  cp->prev[0] = cp->prev[1] = 0;
  if (!Cabac(enc)) return;
  cp->cabac = enc->stCabac;
  const uint8_t* start = enc->stNal.pPayload;
  for (int32_t i = 1; i <= 2; ++i) {
    const uint8_t* p = enc->stCabac.pCur - i;
    if (p >= start) {
      cp->prev[i - 1] = *p;
      cp->prevCount = i;
    }
  }
}

void RestoreWriter(QZ264ENCODER* enc, const WriterCheckpoint& cp) {
  enc->stBs = cp.bs;
  if (!Cabac(enc)) return;
  enc->stCabac = cp.cabac;
  for (int32_t i = 1; i <= cp.prevCount; ++i) enc->stCabac.pCur[-i] = cp.prev[i - 1];
}

// Bytes of the slice's payload written so far.
int64_t PayloadBytes(const QZ264ENCODER* enc) {
  const uint8_t* cur = Cabac(enc) ? enc->stCabac.pCur : enc->stBs.pCur;
  return cur - enc->stNal.pPayload;
}

int64_t SliceBitPos(const QZ264ENCODER* enc) {
  if (Cabac(enc)) return QZ264E_CabacPos(&enc->stCabac);
  return QZ264E_BitWriterPos(&enc->stBs, enc->stNal.pPayload);
}

// Intra masks of the 8x8 and 4x4 blocks whose neighbours lie inside the
// macroblock (the others follow the macroblock's neighbours).
void SetFixedIntraMasks(QZ264ENCODER* enc) {
  constexpr uint8_t kNoTopRight = MB_LEFT | MB_TOP | MB_TOPLEFT;
  constexpr uint8_t kAll = MB_LEFT | MB_TOP | MB_TOPRIGHT | MB_TOPLEFT;
  QZ264E_MbState& mb = enc->stMb;
  mb.aIntraMask8x8[3] = kNoTopRight;
  for (int32_t b : {3, 7, 11, 13, 15}) mb.aIntraMask4x4[b] = kNoTopRight;
  for (int32_t b : {6, 9, 12, 14}) mb.aIntraMask4x4[b] = kAll;
}

// After the band: the desktop-share re-encode decides whether the band is
// coded again at a higher QP (once per picture and band).
bool NeedsReencode(QZ264ENCODER* enc, int32_t sliceNum, bool reencoded) {
  const QZ264E_Params& s = enc->stParam;
  if (s.stCtrl.iDesktopShare != 1 || s.stCtrl.iSliceBytes != 0 || reencoded) return false;
  // Slices already delivered cannot be taken back: only a band that is
  // still one slice is coded again.
  if (sliceNum != 0) return false;
  const int64_t rate = s.iBitRate > 160000 ? s.iBitRate : 160000;
  int64_t limit = static_cast<int64_t>(s.stCtrl.fPeakRatio) * rate * 11 / 10;
  const int64_t size = 8 * PayloadBytes(enc) + 8;
  if (size <= limit) return false;
  const int32_t lo = static_cast<int32_t>(s.fQpMin);
  const int32_t hi = static_cast<int32_t>(s.fQpMax);
  int32_t q = enc->stPic.iPicQp;
  while (q > lo && q < hi) {
    limit = limit * 9 / 8;
    ++q;
    if (size <= limit) break;
  }
  q = q < lo ? lo : (q > hi ? hi : q);
  if (q <= enc->stPic.iPicQp) return false;
  enc->stPic.iPicQp = q;
  enc->stRc.iFrameQp = q;
  enc->stRc.fRowQp = static_cast<float>(q);
  return true;
}

void FinishBand(QZ264ENCODER* enc) {
  QZ264E_RefState& rs = enc->stRef;
  QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  f->iFrameNum = rs.iFrameNum;
  f->iMarking = rs.iMarking;
  QZ264E_Params& s = enc->stParam;
  if (s.stCtrl.iMIR >= 1) {
    s.iIntraRefreshCounter += 1;
    const int32_t mbs = enc->stGeom.iMbWidth * enc->stGeom.iMbHeight;
    if (s.iIntraRefreshCounter == s.iIntraRefreshPeriod || s.iIntraRefreshCounter == mbs ||
        enc->stNal.stSlice.iSliceType == SLICE_TYPE_I) {
      s.iIntraRefreshCounter = 0;
    }
  }
}

// One pass over the band; returns the number of the slice left open.
int32_t CodeBand(QZ264ENCODER* enc) {
  const QZ264E_FrameGeom& g = enc->stGeom;
  QZ264E_SliceState& sl = enc->stNal.stSlice;
  const int64_t sizeLimit = enc->stParam.iSliceSizeLimit;
  int32_t n = 0;
  int32_t qp = enc->stPic.iPicQp;
  SetFixedIntraMasks(enc);
  QZ264E_StartSlice(enc, 0, enc->iFirstRow, n, qp);
  WriterCheckpoint cp;
  SaveWriter(enc, &cp);
  int32_t mbsInSlice = 0;
  for (int32_t y = enc->iFirstRow; y < enc->iEndRow; ++y) {
    for (int32_t x = 0; x < g.iMbWidth; ++x) {
      const int32_t idx = y * g.iMbWidth + x;
      int32_t rcQp = qp;
      const int32_t mbQp = QZ264E_RcMBStart(enc, &rcQp, enc->stRef.bRefFlag, 0.0f);
      QZ264E_MBUpdateInfo(enc, x, y, idx, mbQp, rcQp);
      int64_t before = 0;
      QZ264E_EncodeSlices_first(enc, &before);
      const int64_t size = PayloadBytes(enc);
      const bool full = size >= QZ264E_SliceRoom(enc) && mbsInSlice >= 1;
      const bool sized = size >= sizeLimit && n < MAX_SLICES_PER_BAND - 1 && mbsInSlice >= 2;
      if (full || sized) {
        RestoreWriter(enc, cp);
        QZ264E_EndSlice(enc);
        enc->stPic.llPicBits += QZ264E_EndNal(enc, NAL_MODE_SLICE);
        ++n;
        qp = enc->stPic.iPicQp;
        QZ264E_StartSlice(enc, x, y, n, qp);
        QZ264E_InvalidLeftMbInfo(enc, qp);
        mbsInSlice = 0;
        QZ264E_EncodeSlices_first(enc, &before);
      }
      const int64_t bits = SliceBitPos(enc) - before;
      QZ264E_RcMBEnd(enc, bits, x, y);
      QZ264E_MBSaveInfo(enc);
      sl.iLastMb = idx;
      ++mbsInSlice;
      SaveWriter(enc, &cp);
      const int32_t type = enc->stMb.iType;
      sl.iSkipRun = type == P_SKIP ? sl.iSkipRun + 1 : 0;
    }
    QZ264E_MBLineUpdate(enc);
  }
  QZ264E_EndSlice(enc);
  return n;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_EncodeSlices_first(QZ264ENCODER* enc, int64_t* bitPos) {
  QZ264E_AnalyseMB(enc);
  QZ264E_EncodeMB(enc);
  *bitPos = SliceBitPos(enc);
  QZ264E_WriteMb(enc);
}

int32_t QZ264E_EncodeSlices(QZ264ENCODER* enc) {
  const QZ264E_RcState savedRc = enc->stRc;
  bool reencoded = false;
  for (;;) {
    const int32_t n = CodeBand(enc);
    if (!NeedsReencode(enc, n, reencoded)) break;
    // The open slice is dropped unsent and the band starts again.
    const int32_t qp = enc->stPic.iPicQp;
    enc->stRc = savedRc;
    enc->stRc.iFrameQp = qp;
    enc->stRc.fRowQp = static_cast<float>(qp);
    // The first attempt's row statistics go with it.
    QZ264E_RcRows& rows = enc->stRc.stCur;
    for (int32_t r = enc->iFirstRow; r < enc->iEndRow && r < enc->stRc.iMbRows; ++r) {
      if (rows.piBits != nullptr) rows.piBits[r] = 0;
    }
    reencoded = true;
  }
  enc->stPic.llPicBits += QZ264E_EndNal(enc, NAL_MODE_SLICE);
  FinishBand(enc);
  return 0;
}

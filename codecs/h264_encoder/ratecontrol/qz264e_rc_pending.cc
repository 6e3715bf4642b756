// Rate control and pre-analysis have not landed. Until they do, every
// picture is coded at one QP: the caller's iForceQP when it sets one, else
// RC_PENDING_QP clipped into the parameters' QP range (with iSkipMode 1 the
// QP the encoder last used, 0 in a new encoder). The bit rate is not
// followed, and the pre-analysis measures stay 0, so analysis sees neither
// motion nor a scene change.
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_rc.h"

using namespace qz264e;

void QZ264E_InitRc(QZ264ENCODER* enc) { enc->stRc = QZ264E_RcState{}; }

void QZ264E_ResetRc(QZ264ENCODER* enc) {
  enc->stRc.llFrameBits = 0;
  enc->stRc.iSkipMode = enc->stParam.stCtrl.iSkipMode;
  QZ264E_SetBitRate(enc, 1);
}

void QZ264E_SetBitRate(QZ264ENCODER* enc, int32_t /*refill*/) { enc->stRc.iSkipMode = enc->stParam.stCtrl.iSkipMode; }

int32_t QZ264E_RcFrameStart(QZ264ENCODER* enc, int32_t /*frameType*/, int32_t /*nalRefIdc*/, int64_t /*startBits*/) {
  const int32_t lo = static_cast<int32_t>(enc->stParam.fQpMin);
  const int32_t hi = static_cast<int32_t>(enc->stParam.fQpMax);
  int32_t qp = RC_PENDING_QP;
  if (qp < lo) qp = lo;
  if (qp > hi) qp = hi;
  enc->stRc.iFrameQp = qp;
  enc->stRc.iRowQp = qp;
  return qp;
}

void QZ264E_RcFrameEnd(QZ264ENCODER* enc, int64_t frameBits) { enc->stRc.llFrameBits = frameBits; }

int32_t QZ264E_RcMBStart(QZ264ENCODER* /*enc*/, int32_t* qpOut, int32_t qp, int32_t /*refFlag*/, float /*qpOffset*/) {
  *qpOut = qp;
  return qp;
}

void QZ264E_RcMBEnd(QZ264ENCODER* /*enc*/, int64_t /*mbBits*/, int32_t /*mbX*/, int32_t /*mbY*/) {}

void QZ264E_InitPreProc(QZ264ENCODER* enc) { enc->stPre = QZ264E_PreState{}; }

void QZ264E_SetPreProc(QZ264ENCODER* enc) {
  enc->stPre = QZ264E_PreState{};
  enc->stPic.llKeyFrameCnt = -1;
}

void QZ264E_PreAnalyse(QZ264ENCODER* enc) {
  enc->stPre.dIntraRatio = 0.0;
  enc->stPre.dMotion = 0.0;
  enc->stPre.bSceneFlag = 0;
  enc->stPre.bMotionFlag = 0;
}

// The encoder's rate control and pre-analysis as the picture pipeline calls
// them: frame and macroblock QPs, the per-picture intra-ratio and motion
// measures, and the flags analysis reads from them.
//
// Neither has landed yet: until it does the frame QP is fixed (see
// qz264e_rc_pending.cc) and the measures are zero, which leaves the motion
// and scene flags clear.
#ifndef CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H
#define CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

// The frame QP the pending rate control gives, clipped into the QP range.
constexpr int32_t RC_PENDING_QP = 26;

struct QZ264E_RcState {
  int32_t iFrameQp;
  int32_t iRowQp;
  int64_t llFrameBits;
  int32_t iSkipMode;
};

struct QZ264E_PreState {
  double dIntraRatio;
  double dMotion;
  int32_t bSceneFlag;   // the picture's intra ratio is above 0.85
  int32_t bMotionFlag;  // four-picture sums above their limits
};

}  // namespace qz264e

void QZ264E_InitRc(QZ264ENCODER* enc);
void QZ264E_ResetRc(QZ264ENCODER* enc);
void QZ264E_SetBitRate(QZ264ENCODER* enc, int32_t refill);
// The frame QP for a picture of type frameType (0 P, else IDR).
int32_t QZ264E_RcFrameStart(QZ264ENCODER* enc, int32_t frameType, int32_t nalRefIdc, int64_t startBits);
void QZ264E_RcFrameEnd(QZ264ENCODER* enc, int64_t frameBits);
// The macroblock QP from the current QP; stored into *qpOut as well.
int32_t QZ264E_RcMBStart(QZ264ENCODER* enc, int32_t* qpOut, int32_t qp, int32_t refFlag, float qpOffset);
void QZ264E_RcMBEnd(QZ264ENCODER* enc, int64_t mbBits, int32_t mbX, int32_t mbY);

void QZ264E_InitPreProc(QZ264ENCODER* enc);
// Makes the next picture an IDR picture (at every full parameter change).
void QZ264E_SetPreProc(QZ264ENCODER* enc);
void QZ264E_PreAnalyse(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H

// The encoder's rate control and pre-analysis as the picture pipeline calls
// them.
//
// Rate control turns each frame's complexity (the frame cost the
// pre-analysis measures on a half-size picture) into a qscale through a
// running ratio of spent bits to complexity, corrects it with a leaky-bucket
// buffer model, a sliding window of frame sizes and per-frame-kind size
// predictors, clips it to the QP limits and converts it to a QP
// (qscale(QP) = 0.85 * 2^((QP - 12) / 6)). Inside the frame the QP of each
// macroblock row follows the bits the rows already coded. Three types:
// 0 a sliding-window constant bit rate with a per-row nudge, 1 a variable
// bit rate blended by motion without row control, 2 a buffer model with
// full row control against each slice's plan.
//
// The frame-level steps run on the thread of the encode call; the
// macroblock steps on every slice thread against that thread's own copy of
// the state, which the frame start refreshes from the handle's. The row
// arrays and predictors are shared: a thread writes only its own rows.
#ifndef CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H
#define CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

// Frame kinds of rate control.
enum : int32_t {
  RC_KIND_P = 0,
  RC_KIND_I = 2,
  RC_KINDS = 3,
  RC_PREDICTORS = 5,
  RC_WINDOW_RING = 60,
};

// A size predictor: bits of a block of complexity c at qscale q are
// (coefficient * c + offset) / (q * count).
struct QZ264E_RcPredictor {
  double dCoeff;
  double dCount;
  double dDecay;
  double dOffset;
  double dCoeffMin;
};

// Per-row statistics of one frame; the current and the previous frame's
// blocks are exchanged at every frame end.
struct QZ264E_RcRows {
  int32_t iKind;
  int32_t* piComplexity;
  int32_t* piBits;
  float* pfQp;
};

struct QZ264E_RcState {
  double dFrameRate;
  double dBitRate;      // bit/s
  double dPeakBitRate;  // bit/s
  int32_t iMbCols;
  int32_t iMbRows;
  int32_t iMbCount;
  int32_t iFrameQp;
  float fRowQp;
  float fQpSum;        // over the frame's macroblocks; the average after frame end
  float fPreBufferQp;  // the model's QP before the buffer corrections
  int64_t llBufferFill;
  double dBufferSize;
  double dFillForFrame;
  double dBitsPerFrame;
  QZ264E_RcPredictor* pPred;  // RC_PREDICTORS, shared with the clones
  int32_t bSingleFrameBuffer;
  int32_t iComplexity;
  double dLastModelTerm;
  double dCplxToBits;
  double dWantedBits;
  double dDecay;
  double dShortCplxSum;
  double dShortCplxCount;
  double adLastQscale[RC_KINDS];
  int32_t iLastKind;
  double dAvgQpSum;
  double dAvgQpWeight;
  int32_t eRcType;
  double dPeakWantedBits;
  double dMotion;
  int32_t iMaxFrameSize;
  double dPlannedFrameBits;
  int32_t iRowPredKind;  // the row predictor pair in use: aRowPred[iRowPredKind]
  QZ264E_RcPredictor aRowPred[RC_KINDS][2];
  int32_t iIntFrameRate;
  int32_t iWindowLen;
  int32_t iWindowBudget;
  int32_t iWindowBits;
  int32_t aiWindowRing[RC_WINDOW_RING];
  double dPeakRatio;
  int64_t llFrameNum;
  int32_t iKeyInterval;
  int32_t iFrameKind;
  QZ264E_RcRows stCur;
  QZ264E_RcRows stPrev;
  float fQpMin;
  float fQpMax;
  int32_t iSkipMode;
  int32_t bLongTermRef;
  int32_t iPrevComplexity;
  int32_t iPlanBits;
  int64_t llWindowFrameNum;
  int32_t iSlicePlannedBits;
  // The variable-bit-rate limits of desktop sharing: the static relief and
  // whether the frame is the first since the last full reset.
  float fStaticRelief;
  int32_t bFirstAfterReset;
  // The caller fixed this picture's QP: every macroblock takes it.
  int32_t bForcedQp;
};

// The pre-analysis measures of the current picture and their histories.
struct QZ264E_PreState {
  int32_t iFrameCost;
  double dIntraRatio;
  double dMotion;
  double adIntraHistory[4];  // newest first
  double dIntraSum;
  double adMotionHistory[4];
  double dMotionSum;
  int32_t bSceneFlag;   // the picture's intra ratio is above 0.85
  int32_t bMotionFlag;  // four-picture sums above their limits
};

// qscale of a QP and the QP of a qscale.
double QZ264E_Qscale(double qp);
double QZ264E_QpOfQscale(double qscale);
// A predictor's bits for complexity c at qscale q.
double QZ264E_RcPredict(const QZ264E_RcPredictor& p, double c, double q);

}  // namespace qz264e

// Allocates the predictors and the row arrays (creation).
void QZ264E_InitRc(QZ264ENCODER* enc);
// Full reset from the current parameters (a new sequence).
void QZ264E_ResetRc(QZ264ENCODER* enc);
// Re-derives what depends on the rates; refill 1 refills the buffer to half.
void QZ264E_SetBitRate(QZ264ENCODER* enc, int32_t refill);
// Frame QP for a picture of type frameType (0 P, else IDR) with nal_ref_idc
// and the bits of the parameter sets sent before it; copies the state into
// the clones and gives each band its share of the plan.
int32_t QZ264E_RcFrameStart(QZ264ENCODER* enc, int32_t frameType, int32_t nalRefIdc, int64_t startBits);
// The picture's QP fixed by the caller: the frame start runs for the model,
// then every macroblock takes qp.
void QZ264E_RcForceQp(QZ264ENCODER* enc, int32_t qp);
void QZ264E_RcFrameEnd(QZ264ENCODER* enc, int64_t frameBits);
// The macroblock QP from the thread's row QP (refFlag: the picture is a
// reference picture); *qpOut receives it before the QP limits apply.
int32_t QZ264E_RcMBStart(QZ264ENCODER* enc, int32_t* qpOut, int32_t refFlag, float qpOffset);
void QZ264E_RcMBEnd(QZ264ENCODER* enc, int64_t mbBits, int32_t mbX, int32_t mbY);
// Predicted bits of the thread's slice with row QP trialQp from row mbY on.
double GetPredSliceBits(QZ264ENCODER* enc, int32_t mbY, double trialQp);
// The variable-bit-rate QP limits from the pre-analysis (type 1).
void GetQpLimit(QZ264ENCODER* enc);
void GetMaxFrmSize(QZ264ENCODER* enc, int32_t layers, int32_t level, int64_t cap);
void GetPlanFrameBits(QZ264ENCODER* enc, int32_t layers, int32_t level);

// Pre-analysis (qz264e_preproc.cc).
void QZ264E_InitPreProc(QZ264ENCODER* enc);
// Configures the half-size analysis for the current picture size; the next
// picture is an IDR picture.
void QZ264E_SetPreProc(QZ264ENCODER* enc);
// Measures the current picture (before rate control); returns the number of
// pictures since the last IDR picture.
int64_t QZ264E_PreAnalyse(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_RATECONTROL_QZ264E_RC_H

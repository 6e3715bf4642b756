// The encoder's pre-processing: before rate control, each picture is
// measured on the half-size copy of its luma plane against the half-size
// copy of its first reference picture. The frame cost, intra ratio and
// motion feed rate control and the out record; four-picture histories
// raise the motion flag (macroblock analysis then skips its finer intra
// stages), a high intra ratio raises the scene flag (every macroblock is
// analysed as intra).
#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_lowres.h"
#include "codecs/h264_encoder/ratecontrol/qz264e_rc.h"

namespace qz264e {

namespace {

constexpr int32_t kHistory = 4;
constexpr double kIntraSumLimit = 3.0;
constexpr double kMotionSumLimit = 30.0;
constexpr double kSceneRatio = 0.85;
constexpr double kCostJump = 1.8;
constexpr float kType0QpMax = 48.0f;
constexpr float kType0QpJump = 5.0f;

// Shifts value v into a four-entry history (newest first) and its sum.
void Push(double* history, double* sum, double v) {
  *sum -= history[kHistory - 1];
  for (int32_t i = kHistory - 1; i > 0; --i) history[i] = history[i - 1];
  history[0] = v;
  *sum += v;
}

// The sliding-window type's QP maximum: raised for a frame much more
// complex than its predecessor, else back to its default.
void Type0QpMax(QZ264ENCODER* enc, int32_t cost) {
  QZ264E_RcState& rc = enc->stRc;
  const QZ264E_Params& p = enc->stParam;
  if (rc.eRcType != 0) return;
  const int32_t prev = rc.iPrevComplexity;
  if (p.bExplicitQpLimits) {
    rc.fQpMax = static_cast<float>(p.stCtrl.iMaxQP);
  } else if (prev != 0 && kCostJump * prev < cost) {
    const float raised = rc.fQpMax + kType0QpJump;
    rc.fQpMax = raised < QP_MAX ? raised : static_cast<float>(QP_MAX);
  } else {
    rc.fQpMax = kType0QpMax;
  }
  rc.iPrevComplexity = cost;
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitPreProc(QZ264ENCODER* enc) {
  const uint32_t mbs =
      static_cast<uint32_t>(((enc->iMaxWidth + 15) / 16) * ((enc->iMaxHeight + 15) / 16));
  enc->stLowres.piMbCost = static_cast<int32_t*>(QZ264E_MmMalloc(&enc->stMM, mbs * 4, 16));
  enc->stPre = QZ264E_PreState{};
}

void QZ264E_SetPreProc(QZ264ENCODER* enc) {
  // The half-size plane of the coded picture: one 8x8 block per macroblock.
  const QZ264E_FrameGeom& g = enc->stGeom;
  QZ264E_SetLowresCtx(&enc->stLowres, &enc->stKernel, &enc->stQuant, g.iCodedWidth / 2, g.iCodedHeight / 2);
  enc->stPic.llKeyFrameCnt = -1;
}

int64_t QZ264E_PreAnalyse(QZ264ENCODER* enc) {
  QZ264E_LowresCtx& ctx = enc->stLowres;
  QZ264E_PreState& pre = enc->stPre;
  const QZ264E_PicState& pic = enc->stPic;
  QZ264E_DecFrame* cur = QZ264E_ReconFrame(enc);
  const QZ264E_DecFrame* ref = enc->stRef.iFrameType == FRAME_TYPE_P ? QZ264E_RefFrame(enc) : nullptr;
  cur->stLowres.bSums = 0;  // the slot's sums were another picture's
  ctx.stCur = cur->stLowres;
  if (ref != nullptr) ctx.stRef = ref->stLowres;
  if (ctx.stCur.pPlane == nullptr || ctx.stCur.pMv == nullptr) return pic.llKeyFrameCnt;
  GetLowreFrame(&enc->stKernel, pic.apInput[0], pic.aiInputStride[0], &ctx);
  const int32_t noRef = pic.llKeyFrameCnt == 0 || ref == nullptr ? 1 : 0;
  FrameCost(&ctx, &enc->stKernel, noRef);
  // The picture keeps whether its full-size sums were taken, for when it
  // is the reference.
  cur->stLowres.bSums = ctx.stCur.bSums;
  pre.iFrameCost = ctx.iFrameCost;
  pre.dIntraRatio = ctx.dIntraRatio;
  pre.dMotion = ctx.dMotion;
  Push(pre.adIntraHistory, &pre.dIntraSum, pre.dIntraRatio);
  Push(pre.adMotionHistory, &pre.dMotionSum, pre.dMotion);
  Type0QpMax(enc, pre.iFrameCost);
  pre.bMotionFlag = pre.dIntraSum > kIntraSumLimit || pre.dMotionSum > kMotionSumLimit ? 1 : 0;
  pre.bSceneFlag = pre.dIntraRatio > kSceneRatio ? 1 : 0;
  GetQpLimit(enc);
  return pic.llKeyFrameCnt;
}

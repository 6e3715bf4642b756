// What the stages that have not landed do meanwhile:
// - picture change analysis and block classification: every picture is
//   natural content that changed (no skipped pictures, no scene cuts, no
//   player windows, content class 0); the window inputs are checked and kept;
// - screen-content depth rules: every node inside the picture is tried at
//   its depth and split further;
// - inter decisions: P pictures are searched with the intra decisions (a
//   correct stream, at intra cost); intra block copy and palette are tried in
//   intra pictures only;
// - deblocking and SAO: declared off in the parameter sets and slice
//   headers, so the reconstruction is the unfiltered one on both sides.
// Rate control waits in preanalysis_ratecontrol/ratecontrol_pending.cc.
#include "codecs/screen_encoder/h265encoder/screen_encoder_pending.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

int32_t BackupLastFramePreProcessingResult(Qz265EncoderObject* enc, const QZE_InputFrame* input) {
  if (input->isForegroundWindowMoving > 1) {
    QZE_LOGE(enc->params.logCallback,
             "H265E_Process: Input parameter isForegroundWindowMoving illegal! "
             "isForegroundWindowMoving %d\n",
             static_cast<int32_t>(input->isForegroundWindowMoving));
    return 1;
  }
  enc->fgWindowMoving[1] = enc->fgWindowMoving[0];
  enc->fgWindowMoving[0] = input->isForegroundWindowMoving;
  if (input->iPlayerWindowsIdx >= -1) {
    enc->playerWindowIdx = input->iPlayerWindowsIdx;
    enc->playerWindow[0] = input->stPlayerWindow.left;
    enc->playerWindow[1] = input->stPlayerWindow.top;
    enc->playerWindow[2] = input->stPlayerWindow.right;
    enc->playerWindow[3] = input->stPlayerWindow.bottom;
  }
  enc->foregroundWindow[0] = input->stForegroundWindow.left;
  enc->foregroundWindow[1] = input->stForegroundWindow.top;
  enc->foregroundWindow[2] = input->stForegroundWindow.right;
  enc->foregroundWindow[3] = input->stForegroundWindow.bottom;
  return 0;
}

int32_t PreProcessingAndBlockClassificationToCurFrame(Qz265EncoderObject* /*enc*/,
                                                      FrameEncCtx* frame) {
  frame->skipFrameFlag = 0;
  frame->sceneChangeFlag = 0;
  frame->contentClass = 0;
  frame->complexityJumpCountdown = 0;
  return 0;
}

int32_t GetFrameSccType(const FrameEncCtx* /*frame*/) { return kFrameSccNatural; }

void GetBoundaryCurrentDepthAndSplitFlag(CtuEncodeContext* ctu, int32_t /*depth*/, int32_t zpos,
                                         bool inside, int32_t* doCurrent, int32_t* splitWanted) {
  *doCurrent = inside ? 1 : 0;
  *splitWanted = 1;
  ctu->sccTypeMap[zpos] = kBlockTypeNatural;
}

void CalAngIndexFor32x32Block(CtuEncodeContext* /*ctu*/) {}

void SelCuDepth(CtuEncodeContext* ctu) {
  for (int32_t i = 0; i < kUnitsPerCtu; ++i) ctu->sccNodeFlag[i] = 1;
}

int32_t DeblockingFilterCtu(CtuEncodeContext* ctu) {
  QZE_LOGE(ctu->enc->params.logCallback, "DeblockingFilterCtu: not available\n");
  return 1;
}

int32_t SampleAdaptiveOffsetCtu(CtuEncodeContext* ctu) {
  QZE_LOGE(ctu->enc->params.logCallback, "SampleAdaptiveOffsetCtu: not available\n");
  return 1;
}

}  // namespace qze

// Inter prediction (motion search, the P skip probe, the inter partitions and
// their motion compensation) has not landed. Until it does, every macroblock
// of a P picture is analysed and coded as an intra macroblock: the stream
// stays correct, P pictures just cost what intra pictures cost.
#include "codecs/h264_encoder/analysis/qz264e_analyse.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/macroblock/qz264e_mb.h"

using namespace qz264e;

void QZ264E_InitInterBlock(QZ264ENCODER* /*enc*/) {}

int32_t QZ264E_AnalysePMB(QZ264ENCODER* enc) {
  QZ264E_MBUpdateInfo_UpLeftEdge(enc, enc->stMb.iMbX);
  QZ264E_FastILumaAnalyse(enc, INTRA_BOUND_I_SLICE);
  QZ264E_FastIChromaAnalyse(enc);
  return 0;
}

// Never reached: analysis chooses no inter macroblock yet.
void QZ264E_MbMcP(QZ264ENCODER* /*enc*/) {}

// What the stages that have not landed do meanwhile:
// - screen-content depth rules: every node inside the picture is tried at
//   its depth and split further;
// - inter, intra-block-copy and palette decisions: P pictures are searched
//   with the intra decisions (a correct stream, at intra cost), no palette or
//   block-vector CU is chosen, and the palette syntax is never reached;
// - deblocking and SAO: declared off in the parameter sets and slice
//   headers, so the reconstruction is the unfiltered one on both sides.
#include "codecs/screen_encoder/h265encoder/screen_encoder_pending.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

void CabacCuSccPLT(CtuEncodeContext* ctu, CuContext* /*cu*/) {
  QZE_LOGE(ctu->enc->params.logCallback, "value check error!\n");
}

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

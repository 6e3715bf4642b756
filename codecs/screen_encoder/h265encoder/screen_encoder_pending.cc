// What the stages that have not landed do meanwhile:
// - screen-content depth rules of intra pictures: the angle classes and the
//   block-type split verdicts do not run; natural content is pruned by the
//   gradient SVM;
// - intra block copy and palette are tried in intra pictures only (P
//   pictures are coded with skip, merge and searched motion,
//   inter_decision.cc).
#include "codecs/screen_encoder/h265encoder/screen_encoder_pending.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

void CalAngIndexFor32x32Block(CtuEncodeContext* /*ctu*/) {}

void SelCuDepth(CtuEncodeContext* ctu) {
  for (int32_t i = 0; i < kUnitsPerCtu; ++i) ctu->sccNodeFlag[i] = 1;
}

}  // namespace qze

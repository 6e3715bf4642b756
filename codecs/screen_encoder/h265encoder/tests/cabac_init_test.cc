// The encoder's context initialisation against the standard's tables
// (codecs/h265_decoder/testing/h265_init_values.h, written from the
// standard's text): every context of every syntax element the encoder
// keeps starts, for I, P and B slices at every slice QP, from the state
// the standard's initValue gives. The encoder writes cabac_init_flag 0
// (its PPS has cabac_init_present_flag 0), so the slice type alone selects
// the initType.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/testing/h265_init_values.h"
#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace {

using h265w::ContextPlace;

// The encoder's context layout (enc_types.h). The eight palette_run_prefix
// contexts are kept in two groups; all of them start from 154.
const std::vector<ContextPlace>& EncoderPlaces() {
  static const std::vector<ContextPlace> kPlaces = {
      {h265w::kInitSplitCu, qze::CTX_SPLIT_FLAG, -1},
      {h265w::kInitSkip, qze::CTX_SKIP_FLAG, -1},
      {h265w::kInitMergeFlag, qze::CTX_MERGE_FLAG, -1},
      {h265w::kInitMergeIdx, qze::CTX_MERGE_IDX, -1},
      {h265w::kInitPartMode, qze::CTX_PART_SIZE, -1},
      {h265w::kInitPredMode, qze::CTX_PRED_MODE, -1},
      {h265w::kInitPrevIntraLuma, qze::CTX_INTRA_PRED, -1},
      {h265w::kInitIntraChroma, qze::CTX_CHROMA_PRED, -1},
      {h265w::kInitMvdGreater0, qze::CTX_MVD, -1},
      {h265w::kInitMvdGreater1, qze::CTX_MVD + 1, -1},
      {h265w::kInitCuQpDeltaAbs, qze::CTX_DQP, -1},
      {h265w::kInitCbfLuma, qze::CTX_QT_CBF, -1},
      {h265w::kInitCbfChroma, qze::CTX_QT_CBF + 5, -1},
      {h265w::kInitRqtRootCbf, qze::CTX_QT_ROOT_CBF, -1},
      {h265w::kInitCodedSubBlock, qze::CTX_SIG_CG, -1},
      {h265w::kInitSigCoeff, qze::CTX_SIG, 42},
      {h265w::kInitLastXPrefix, qze::CTX_LAST_X, -1},
      {h265w::kInitMvpFlag, qze::CTX_MVP_IDX, -1},
      {h265w::kInitLastYPrefix, qze::CTX_LAST_Y, -1},
      {h265w::kInitRefIdx, qze::CTX_REF_PIC, -1},
      {h265w::kInitGreater1, qze::CTX_ONE, -1},
      {h265w::kInitGreater2, qze::CTX_ABS, -1},
      {h265w::kInitSplitTransform, qze::CTX_TRANS_SUBDIV, -1},
      {h265w::kInitInterPredIdc, qze::CTX_INTER_DIR, -1},
      {h265w::kInitResidualAct, qze::CTX_COLOUR_TRANS, -1},
      {h265w::kInitPaletteMode, qze::CTX_PALETTE_MODE, -1},
      {h265w::kInitCopyAbove, qze::CTX_SPOINT, -1},
      {h265w::kInitPaletteRunPrefix, qze::CTX_TOP_RUN, 3},
      {h265w::kInitPaletteRunPrefix, qze::CTX_RUN, 5},
      {h265w::kInitPaletteTranspose, qze::CTX_SCAN_ROT, -1},
      {h265w::kInitSaoMerge, qze::CTX_SAO_MERGE, -1},
      {h265w::kInitSaoType, qze::CTX_SAO_TYPE, -1},
  };
  return kPlaces;
}

TEST(EncoderCabacInit, EveryContextStartsFromTheStandardsInitValue) {
  struct Slice {
    const char* name;
    int32_t sliceType;
  };
  const Slice slices[] = {{"I", qze::kSliceI}, {"P", qze::kSliceP}, {"B", qze::kSliceB}};
  for (const Slice& s : slices) {
    const int initType = h265w::InitTypeOf(s.sliceType, 0);
    for (int qp = 0; qp <= 51; ++qp) {
      uint8_t ctx[qze::kCtxBytes] = {};
      qze::CabacEngine engine = {};
      qze::InitContexModel(qp, s.sliceType, ctx, &engine);
      for (const ContextPlace& place : EncoderPlaces()) {
        const h265w::InitTable& table = h265w::InitTableOf(place.element);
        int n = table.Contexts(initType);
        if (place.contexts >= 0 && place.contexts < n) n = place.contexts;
        for (int inc = 0; inc < n; ++inc) {
          const int initValue = table.Value(initType, inc);
          ASSERT_EQ(ctx[place.base + inc], h265w::InitState(initValue, qp))
              << s.name << " slice, " << table.name << ", ctxInc " << inc << ", QP " << qp
              << ": the standard's initValue is " << initValue;
        }
      }
    }
  }
}

}  // namespace

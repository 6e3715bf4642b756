// The initialisation of H.265's CABAC context variables as the standard
// lays it out, for tests: per syntax element its initValue by ctxIdx (all
// initTypes one after the other, as the standard's tables list them), the
// ctxIdx range each initType uses, the initType a slice selects and the
// state an initValue gives at a slice QP. Written from the standard's text,
// not from the decoder's or the encoder's tables, so that the tests can
// hold both of them to it. Header-only.
#ifndef CODECS_H265_DECODER_TESTING_H265_INIT_VALUES_H
#define CODECS_H265_DECODER_TESTING_H265_INIT_VALUES_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace h265w {

// One syntax element's table. `first[t]` is the first ctxIdx of initType
// t and `count[t]` how many contexts it has there (0: the element does not
// occur in slices of that initType). A few elements have one more context
// per initType after the three main ranges (`extraFirst`, `extraCount`).
struct InitTable {
  const char* name;
  std::vector<uint8_t> values;
  int first[3];
  int count[3];
  int extraFirst[3];
  int extraCount;
  // initValue of ctxInc `inc` (0 .. count + extraCount - 1) for initType t.
  int Value(int t, int inc) const {
    if (inc < count[t]) return values[static_cast<size_t>(first[t] + inc)];
    return values[static_cast<size_t>(extraFirst[t] + inc - count[t])];
  }
  int Contexts(int t) const { return count[t] == 0 ? 0 : count[t] + extraCount; }
};

// Element names used by the tests to map the tables onto a codec's layout.
enum InitElement {
  kInitSaoMerge,
  kInitSaoType,
  kInitSplitCu,
  kInitTransquantBypass,
  kInitSkip,
  kInitPaletteMode,
  kInitPredMode,
  kInitPartMode,
  kInitPrevIntraLuma,
  kInitIntraChroma,
  kInitRqtRootCbf,
  kInitMergeFlag,
  kInitMergeIdx,
  kInitInterPredIdc,
  kInitRefIdx,
  kInitMvpFlag,
  kInitSplitTransform,
  kInitCbfLuma,
  kInitCbfChroma,
  kInitMvdGreater0,
  kInitMvdGreater1,
  kInitCuQpDeltaAbs,
  kInitTransformSkipLuma,
  kInitTransformSkipChroma,
  kInitLastXPrefix,
  kInitLastYPrefix,
  kInitCodedSubBlock,
  kInitSigCoeff,
  kInitGreater1,
  kInitGreater2,
  kInitResidualAct,
  kInitPaletteRunPrefix,
  kInitCopyAbove,
  kInitPaletteTranspose,
  kInitElements
};

inline const InitTable& InitTableOf(InitElement e) {
  // Three contexts per initType in one row: the common shape.
  static const std::vector<InitTable> kTables = [] {
    auto per = [](const char* name, std::vector<uint8_t> v, int n, bool intra = true) {
      InitTable t{name, std::move(v), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0};
      int at = 0;
      for (int type = intra ? 0 : 1; type < 3; ++type) {
        t.first[type] = at;
        t.count[type] = n;
        at += n;
      }
      return t;
    };
    std::vector<InitTable> t(kInitElements);
    t[kInitSaoMerge] = per("sao_merge_left_flag, sao_merge_up_flag", {153, 153, 153}, 1);
    t[kInitSaoType] = per("sao_type_idx_luma, sao_type_idx_chroma", {200, 185, 160}, 1);
    t[kInitSplitCu] = per("split_cu_flag", {139, 141, 157, 107, 139, 126, 107, 139, 126}, 3);
    t[kInitTransquantBypass] = per("cu_transquant_bypass_flag", {154, 154, 154}, 1);
    t[kInitSkip] = per("cu_skip_flag", {197, 185, 201, 197, 185, 201}, 3, false);
    t[kInitPaletteMode] = per("palette_mode_flag", {154, 154, 154}, 1);
    t[kInitPredMode] = per("pred_mode_flag", {149, 134}, 1, false);
    {
      InitTable p{"part_mode", {184, 154, 139, 154, 154, 154, 139, 154, 154}, {0, 1, 5}, {1, 4, 4}, {0, 0, 0}, 0};
      t[kInitPartMode] = p;
    }
    t[kInitPrevIntraLuma] = per("prev_intra_luma_pred_flag", {184, 154, 183}, 1);
    t[kInitIntraChroma] = per("intra_chroma_pred_mode", {63, 152, 152}, 1);
    t[kInitRqtRootCbf] = per("rqt_root_cbf", {79, 79}, 1, false);
    t[kInitMergeFlag] = per("merge_flag", {110, 154}, 1, false);
    t[kInitMergeIdx] = per("merge_idx", {122, 137}, 1, false);
    t[kInitInterPredIdc] = per("inter_pred_idc", {95, 79, 63, 31, 31, 95, 79, 63, 31, 31}, 5, false);
    t[kInitRefIdx] = per("ref_idx_l0, ref_idx_l1", {153, 153, 153, 153}, 2, false);
    t[kInitMvpFlag] = per("mvp_l0_flag, mvp_l1_flag", {168, 168}, 1, false);
    t[kInitSplitTransform] =
        per("split_transform_flag", {153, 138, 138, 124, 138, 94, 224, 167, 122}, 3);
    t[kInitCbfLuma] = per("cbf_luma", {111, 141, 153, 111, 153, 111}, 2);
    {
      InitTable c{"cbf_cb, cbf_cr",
                  {94, 138, 182, 154, 149, 107, 167, 154, 149, 92, 167, 154, 154, 154, 154},
                  {0, 4, 8},
                  {4, 4, 4},
                  {12, 13, 14},
                  1};
      t[kInitCbfChroma] = c;
    }
    t[kInitMvdGreater0] = per("abs_mvd_greater0_flag", {140, 169}, 1, false);
    t[kInitMvdGreater1] = per("abs_mvd_greater1_flag", {198, 198}, 1, false);
    t[kInitCuQpDeltaAbs] = per("cu_qp_delta_abs", {154, 154, 154, 154, 154, 154}, 2);
    t[kInitTransformSkipLuma] = per("transform_skip_flag (luma)", {139, 139, 139}, 1);
    t[kInitTransformSkipChroma] = per("transform_skip_flag (chroma)", {139, 139, 139}, 1);
    const std::vector<uint8_t> last = {
        110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79,  108, 123, 63,
        125, 110, 94,  110, 95,  79,  125, 111, 110, 78,  110, 111, 111, 95,  94,  108, 123, 108,
        125, 110, 124, 110, 95,  94,  125, 111, 111, 79,  125, 126, 111, 111, 79,  108, 123, 93};
    t[kInitLastXPrefix] = per("last_sig_coeff_x_prefix", last, 18);
    t[kInitLastYPrefix] = per("last_sig_coeff_y_prefix", last, 18);
    t[kInitCodedSubBlock] =
        per("coded_sub_block_flag", {91, 171, 134, 141, 121, 140, 61, 154, 121, 140, 61, 154}, 4);
    {
      InitTable s{"sig_coeff_flag",
                  {111, 111, 125, 110, 110, 94,  124, 108, 124, 107, 125, 141, 179, 153, 125, 107, 125, 141, 179,
                   153, 125, 107, 125, 141, 179, 153, 125, 140, 139, 182, 182, 152, 136, 152, 136, 153, 136, 139,
                   111, 136, 139, 111,
                   155, 154, 139, 153, 139, 123, 123, 63,  153, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136,
                   153, 154, 166, 183, 140, 136, 153, 154, 170, 153, 123, 123, 107, 121, 107, 121, 167, 151, 183,
                   140, 151, 183, 140,
                   170, 154, 139, 153, 139, 123, 123, 63,  124, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136,
                   153, 154, 166, 183, 140, 136, 153, 154, 170, 153, 138, 138, 122, 121, 122, 121, 167, 151, 183,
                   140, 151, 183, 140,
                   141, 111, 140, 140, 140, 140},
                  {0, 42, 84},
                  {42, 42, 42},
                  {126, 128, 130},
                  2};
      t[kInitSigCoeff] = s;
    }
    t[kInitGreater1] = per("coeff_abs_level_greater1_flag",
                           {140, 92,  137, 138, 140, 152, 138, 139, 153, 74,  149, 92,  139, 107, 122, 152, 140, 179,
                            166, 182, 140, 227, 122, 197,
                            154, 196, 196, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 137, 169, 194,
                            166, 167, 154, 167, 137, 182,
                            154, 196, 167, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 122, 169, 208,
                            166, 167, 154, 152, 167, 182},
                           24);
    t[kInitGreater2] = per("coeff_abs_level_greater2_flag",
                           {138, 153, 136, 167, 152, 152, 107, 167, 91, 122, 107, 167, 107, 167, 91, 107, 107, 167}, 6);
    t[kInitResidualAct] = per("tu_residual_act_flag", {154, 154, 154}, 1);
    t[kInitPaletteRunPrefix] = per("palette_run_prefix", std::vector<uint8_t>(24, 154), 8);
    t[kInitCopyAbove] = per("copy_above_palette_indices_flag", {154, 154, 154}, 1);
    t[kInitPaletteTranspose] = per("palette_transpose_flag", {154, 154, 154}, 1);
    return t;
  }();
  return kTables[static_cast<size_t>(e)];
}

// initType of a slice: 0 for I slices; P slices 1, or 2 with
// cabac_init_flag; B slices 2, or 1 with cabac_init_flag. slice_type: 0 B,
// 1 P, 2 I.
inline int InitTypeOf(int sliceType, int cabacInitFlag) {
  if (sliceType == 2) return 0;
  if (sliceType == 1) return cabacInitFlag != 0 ? 2 : 1;
  return cabacInitFlag != 0 ? 1 : 2;
}

// The context state an initValue gives at SliceQpY, as 2 * pStateIdx +
// valMps (the form both codecs keep).
inline uint8_t InitState(int initValue, int sliceQpY) {
  const int slopeIdx = initValue >> 4;
  const int offsetIdx = initValue & 15;
  const int m = slopeIdx * 5 - 45;
  const int n = (offsetIdx << 3) - 16;
  const int qp = sliceQpY < 0 ? 0 : (sliceQpY > 51 ? 51 : sliceQpY);
  int preCtxState = ((m * qp) >> 4) + n;
  preCtxState = preCtxState < 1 ? 1 : (preCtxState > 126 ? 126 : preCtxState);
  const int valMps = preCtxState <= 63 ? 0 : 1;
  const int pStateIdx = valMps != 0 ? preCtxState - 64 : 63 - preCtxState;
  return static_cast<uint8_t>(2 * pStateIdx + valMps);
}

// Where a codec keeps an element's contexts: the index of ctxInc 0 in its
// state array; `contexts` limits the ctxIncs it keeps (-1: all the
// standard's, else the first `contexts`).
struct ContextPlace {
  InitElement element;
  int base;
  int contexts;
};

// Fills `states` (a codec's context array) for a slice from the standard's
// tables, at the places given; the rest of the array is left as it is.
inline void FillInitialStates(const ContextPlace* places, size_t count, int initType, int sliceQpY,
                              uint8_t* states) {
  for (size_t i = 0; i < count; ++i) {
    const InitTable& t = InitTableOf(places[i].element);
    int n = t.Contexts(initType);
    if (places[i].contexts >= 0 && places[i].contexts < n) n = places[i].contexts;
    for (int inc = 0; inc < n; ++inc) states[places[i].base + inc] = InitState(t.Value(initType, inc), sliceQpY);
  }
}

// The decoder's context layout (qz265d_cabac.h), which the test CABAC
// writer shares.
inline const std::vector<ContextPlace>& DecoderContextPlaces() {
  static const std::vector<ContextPlace> kPlaces = {
      {kInitSaoMerge, 0, -1},          {kInitSaoType, 1, -1},           {kInitSplitCu, 2, -1},
      {kInitTransquantBypass, 5, -1},  {kInitSkip, 6, -1},              {kInitCuQpDeltaAbs, 9, -1},
      {kInitPaletteMode, 11, -1},      {kInitPredMode, 12, -1},         {kInitPartMode, 13, -1},
      {kInitPrevIntraLuma, 17, -1},    {kInitIntraChroma, 18, -1},      {kInitMergeFlag, 20, -1},
      {kInitMergeIdx, 21, -1},         {kInitInterPredIdc, 22, -1},     {kInitRefIdx, 27, -1},
      {kInitMvdGreater0, 31, -1},      {kInitMvdGreater1, 34, -1},      {kInitMvpFlag, 35, -1},
      {kInitRqtRootCbf, 36, -1},       {kInitSplitTransform, 37, -1},   {kInitCbfLuma, 40, -1},
      {kInitCbfChroma, 42, 4},         {kInitTransformSkipLuma, 46, -1}, {kInitTransformSkipChroma, 47, -1},
      {kInitLastXPrefix, 48, -1},      {kInitLastYPrefix, 66, -1},      {kInitCodedSubBlock, 84, -1},
      {kInitSigCoeff, 88, 42},         {kInitGreater1, 130, -1},        {kInitGreater2, 154, -1},
      {kInitPaletteRunPrefix, 160, -1}, {kInitCopyAbove, 168, -1},      {kInitPaletteTranspose, 169, -1},
  };
  return kPlaces;
}

}  // namespace h265w

#endif  // CODECS_H265_DECODER_TESTING_H265_INIT_VALUES_H

// Motion compensation of one inter prediction unit: the motion is derived
// (merge or AMVP), stored for its neighbours and for the deblocking filter,
// and the prediction is written into the picture: uni-prediction from one
// 8-bit kernel, default bi-prediction from a 16-bit intermediate and a fused
// second-list kernel, or explicit weighted prediction from intermediates.
// Motion vectors are clamped for prediction so that every filter tap falls
// inside the reference planes' margins.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Clip3;
using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;

namespace {

constexpr int32_t kScratch = kQz265dPredScratchStride;
// A scratch block is a square of kScratch by kScratch 16-bit samples. Chroma blocks use the same
// stride although they are half as wide.
constexpr int32_t kScratchBlock = kQz265dPredScratchStride * kQz265dPredScratchStride;

// Position and size in luma samples of the picture. The chroma code halves all four values, which
// fits 4:2:0 pictures.
struct PuGeometry {
  int32_t x;
  int32_t y;
  int32_t w;
  int32_t h;
};

// Blocks 0 to 3 are used in this file, so predScratch has to hold four of them.
int16_t* Scratch(QZ265D_DecCtx* ctx, int32_t i) { return ctx->predScratch + i * kScratchBlock; }

// Limits a quarter-sample vector so that the block starts between 71 samples before the picture
// and 7 samples past its far edge. With pb.x = 64 and a width of 1920 the range is -540 to 7452,
// which puts the start between -71 and 1927. Both bounds are multiples of 4, so a vector cut to
// one of them has no luma fraction left in that direction.
void ClampMv(const QZ265D_PicGeometry* g, const PuGeometry& pb, const int16_t* mv, int32_t* out) {
  out[0] = Clip3(-4 * (pb.x + 71), 4 * (g->PicWidthInSamplesY - pb.x + 7), mv[0]);
  out[1] = Clip3(-4 * (pb.y + 71), 4 * (g->PicHeightInSamplesY - pb.y + 7), mv[1]);
}

// The shift rounds towards minus infinity and so pairs with the & 3 in LumaIndex: a component of
// -3 gives whole sample -1 and fraction 1, and -4 + 1 is -3 again. A division would round towards
// zero and break the pair.
const uint8_t* LumaSource(const QZ265D_Picture* ref, const QZ265D_PicGeometry* g, const PuGeometry& pb,
                          const int32_t* mv) {
  return ref->planes.origin[kQz265dPlaneY] + static_cast<ptrdiff_t>(pb.y + (mv[1] >> 2)) * g->lumaStride + pb.x +
         (mv[0] >> 2);
}

// A quarter luma sample is an eighth of a chroma sample at half resolution, hence the shift by 3
// and the & 7 at the kernel calls. A component of 13 means 1 whole chroma sample and 5 eighths.
const uint8_t* ChromaSource(const QZ265D_Picture* ref, const QZ265D_PicGeometry* g, int32_t c, const PuGeometry& pb,
                            const int32_t* mv) {
  return ref->planes.origin[c] + static_cast<ptrdiff_t>(pb.y / 2 + (mv[1] >> 3)) * g->chromaStride + pb.x / 2 +
         (mv[0] >> 3);
}

// Kernel number 0 to 15, with the horizontal fraction as the high part: the vector (5, -2) has
// fractions 1 and 2 and selects kernel 6. The inter tables must be filled in this order.
int32_t LumaIndex(const int32_t* mv) { return 4 * (mv[0] & 3) + (mv[1] & 3); }
// Tells the kernel that consumes an intermediate block whether both directions were fractional. It
// must therefore be computed from the vector that produced that block.
int32_t Is2D(const int32_t* mv) { return (mv[0] & 3) != 0 && (mv[1] & 3) != 0 ? 1 : 0; }
// Bit 0 is set for a horizontal fraction and bit 1 for a vertical one, giving 0 to 3. The vector
// (8, 4) is whole horizontally and fractional vertically, so it selects 2.
int32_t ChromaKind(const int32_t* mv) { return ((mv[0] & 7) != 0 ? 1 : 0) | ((mv[1] & 7) != 0 ? 2 : 0); }

uint8_t* Dest(QZ265D_Picture* pic, const QZ265D_PicGeometry* g, int32_t c, const PuGeometry& pb) {
  if (c == kQz265dPlaneY) {
    return pic->planes.origin[c] + static_cast<ptrdiff_t>(pb.y) * g->lumaStride + pb.x;
  }
  return pic->planes.origin[c] + static_cast<ptrdiff_t>(pb.y / 2) * g->chromaStride + pb.x / 2;
}

// Writes 8-bit samples straight into the picture and uses no scratch block. The luma fraction is
// implied by the chosen kernel, whereas a chroma kernel covers a whole kind and still needs the
// exact eighths as arguments.
void PredictUni(QZ265D_DecCtx* ctx, const QZ265D_Picture* ref, const PuGeometry& pb, const int32_t* mv) {
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const QZ265D_PicGeometry* g = Geo(ctx);
  QZ265D_Picture* cur = ReconPicture(ctx->dec);
  k->inter.LumaInterPredFxn[LumaIndex(mv)](Dest(cur, g, kQz265dPlaneY, pb), g->lumaStride, LumaSource(ref, g, pb, mv),
                                           g->lumaStride, pb.w, pb.h);
  const int32_t kind = ChromaKind(mv);
  for (int32_t c = kQz265dPlaneU; c <= kQz265dPlaneV; ++c) {
    k->inter.ChromaInterPredFxn[kind](Dest(cur, g, c, pb), g->chromaStride, ChromaSource(ref, g, c, pb, mv),
                                      g->chromaStride, pb.w / 2, pb.h / 2, mv[0] & 7, mv[1] & 7);
  }
}

// List 0 is predicted into 16-bit scratch, then the list 1 kernel interpolates its own block,
// combines the two and writes the picture in one pass.
void PredictBi(QZ265D_DecCtx* ctx, const QZ265D_Picture* ref0, const QZ265D_Picture* ref1, const PuGeometry& pb,
               const int32_t* mv0, const int32_t* mv1) {
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const QZ265D_PicGeometry* g = Geo(ctx);
  QZ265D_Picture* cur = ReconPicture(ctx->dec);
  int16_t* s0 = Scratch(ctx, 0);
  int16_t* s1 = Scratch(ctx, 1);
  k->inter.LumaInterPredW16Fxn[LumaIndex(mv0)](s0, kScratch, LumaSource(ref0, g, pb, mv0), g->lumaStride, pb.w, pb.h);
  // The kernel index comes from mv1 but the flag from mv0, because the flag describes the block
  // already waiting in s0.
  k->inter.LumaBiPredFxn[LumaIndex(mv1)](Dest(cur, g, kQz265dPlaneY, pb), g->lumaStride, LumaSource(ref1, g, pb, mv1),
                                         g->lumaStride, s0, pb.w, pb.h, Is2D(mv0));
  const int32_t kind0 = ChromaKind(mv0);
  const int32_t kind1 = ChromaKind(mv1);
  // s0 is reused for the first chroma plane, which is possible only because the luma result has
  // been written by now.
  int16_t* first[2] = {s0, s1};
  for (int32_t c = 0; c < 2; ++c) {
    k->inter.ChromaInterPredW16Fxn[kind0](first[c], kScratch, ChromaSource(ref0, g, kQz265dPlaneU + c, pb, mv0),
                                          g->chromaStride, pb.w / 2, pb.h / 2, mv0[0] & 7, mv0[1] & 7);
  }
  for (int32_t c = 0; c < 2; ++c) {
    k->inter.ChromaBiPredFxn[kind1](Dest(cur, g, kQz265dPlaneU + c, pb), g->chromaStride,
                                    ChromaSource(ref1, g, kQz265dPlaneU + c, pb, mv1), g->chromaStride, first[c],
                                    pb.w / 2, pb.h / 2, mv1[0] & 7, mv1[1] & 7);
  }
}

// One list's luma and chroma intermediates into the scratch blocks
// (luma, Cb, Cr); answers the luma is2D flag.
int32_t FetchW16(QZ265D_DecCtx* ctx, const QZ265D_Picture* ref, const PuGeometry& pb, const int32_t* mv,
                 int16_t* luma, int16_t* cb, int16_t* cr) {
  // All three blocks are still in use when this returns, so the caller must pass three different
  // ones.
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const QZ265D_PicGeometry* g = Geo(ctx);
  k->inter.LumaInterPredW16Fxn[LumaIndex(mv)](luma, kScratch, LumaSource(ref, g, pb, mv), g->lumaStride, pb.w, pb.h);
  const int32_t kind = ChromaKind(mv);
  int16_t* chroma[2] = {cb, cr};
  for (int32_t c = 0; c < 2; ++c) {
    k->inter.ChromaInterPredW16Fxn[kind](chroma[c], kScratch, ChromaSource(ref, g, kQz265dPlaneU + c, pb, mv),
                                         g->chromaStride, pb.w / 2, pb.h / 2, mv[0] & 7, mv[1] & 7);
  }
  return Is2D(mv);
}

// Uses the weight table of the given list and the entry refIdx within it, so the two must belong
// to the same reference as ref.
void PredictWeightedUni(QZ265D_DecCtx* ctx, const QZ265D_Picture* ref, const PuGeometry& pb, int32_t list,
                        int32_t refIdx, const int32_t* mv) {
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_PredWeights* w = &sh->weights[list];
  QZ265D_Picture* cur = ReconPicture(ctx->dec);
  int16_t* luma = Scratch(ctx, 0);
  int16_t* chroma[2] = {Scratch(ctx, 1), Scratch(ctx, 2)};
  const int32_t is2D = FetchW16(ctx, ref, pb, mv, luma, chroma[0], chroma[1]);
  k->WeightedPredLuma(static_cast<int32_t>(sh->luma_log2_weight_denom), w->LumaWeight[refIdx], w->LumaOffset[refIdx],
                      Dest(cur, g, kQz265dPlaneY, pb), g->lumaStride, luma, kScratch, pb.w, pb.h, is2D);
  // Chroma has its own denominator and a weight and offset for each plane. The last argument is 0
  // here whatever the chroma fraction is.
  for (int32_t c = 0; c < 2; ++c) {
    k->WeightedPredChroma(sh->ChromaLog2WeightDenom, w->ChromaWeight[refIdx][c], w->ChromaOffset[refIdx][c],
                          Dest(cur, g, kQz265dPlaneU + c, pb), g->chromaStride, chroma[c], kScratch, pb.w / 2,
                          pb.h / 2, 0);
  }
}

void PredictWeightedBi(QZ265D_DecCtx* ctx, const QZ265D_Picture* ref0, const QZ265D_Picture* ref1,
                       const PuGeometry& pb, const PuMotion* m, const int32_t* mv0, const int32_t* mv1) {
  const QZ265D_KernelTable* k = &ctx->dec->kernels;
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_PredWeights* w0 = &sh->weights[0];
  const QZ265D_PredWeights* w1 = &sh->weights[1];
  // Each list looks up its weights with its own index; the two indexes may differ and can still
  // name the same picture.
  const int32_t r0 = m->refIdxL0;
  const int32_t r1 = m->refIdxL1;
  QZ265D_Picture* cur = ReconPicture(ctx->dec);
  int16_t* s0 = Scratch(ctx, 0);
  int16_t* s1 = Scratch(ctx, 1);
  int16_t* s2 = Scratch(ctx, 2);
  int16_t* s3 = Scratch(ctx, 3);
  // Luma of both lists first, then chroma (the four blocks are reused).
  const int32_t is2D0 = Is2D(mv0);
  const int32_t is2D1 = Is2D(mv1);
  k->inter.LumaInterPredW16Fxn[LumaIndex(mv0)](s0, kScratch, LumaSource(ref0, g, pb, mv0), g->lumaStride, pb.w, pb.h);
  k->inter.LumaInterPredW16Fxn[LumaIndex(mv1)](s1, kScratch, LumaSource(ref1, g, pb, mv1), g->lumaStride, pb.w, pb.h);
  // This call must come before the chroma fetches below, which overwrite s0 and s1.
  k->WeightedBiPredLuma(static_cast<int32_t>(sh->luma_log2_weight_denom), w0->LumaWeight[r0], w1->LumaWeight[r1],
                        w0->LumaOffset[r0], w1->LumaOffset[r1], Dest(cur, g, kQz265dPlaneY, pb), g->lumaStride, s0,
                        s1, kScratch, pb.w, pb.h, is2D0, is2D1);
  const int32_t kind0 = ChromaKind(mv0);
  const int32_t kind1 = ChromaKind(mv1);
  int16_t* list0[2] = {s0, s1};
  int16_t* list1[2] = {s2, s3};
  // Both lists of both planes are fetched here, so four blocks are in use at once, which is why
  // this path needs more scratch than PredictBi.
  for (int32_t c = 0; c < 2; ++c) {
    k->inter.ChromaInterPredW16Fxn[kind0](list0[c], kScratch, ChromaSource(ref0, g, kQz265dPlaneU + c, pb, mv0),
                                          g->chromaStride, pb.w / 2, pb.h / 2, mv0[0] & 7, mv0[1] & 7);
    k->inter.ChromaInterPredW16Fxn[kind1](list1[c], kScratch, ChromaSource(ref1, g, kQz265dPlaneU + c, pb, mv1),
                                          g->chromaStride, pb.w / 2, pb.h / 2, mv1[0] & 7, mv1[1] & 7);
  }
  for (int32_t c = 0; c < 2; ++c) {
    k->WeightedBiPredChroma(sh->ChromaLog2WeightDenom, w0->ChromaWeight[r0][c], w1->ChromaWeight[r1][c],
                            w0->ChromaOffset[r0][c], w1->ChromaOffset[r1][c], Dest(cur, g, kQz265dPlaneU + c, pb),
                            g->chromaStride, list0[c], list1[c], kScratch, pb.w / 2, pb.h / 2, 0, 0);
  }
}

// The reference picture of a list entry, or none for an index that names
// no usable slot.
const QZ265D_Picture* RefPicture(QZ265D_DecCtx* ctx, int32_t list, int32_t refIdx, int8_t* slot) {
  // On each null return *slot is left untouched, so the caller's starting value of -1 remains and
  // marks the reference as missing.
  const QZ265D_RefPicList* l = qz265d::RefList(ctx, list);
  if (refIdx < 0 || refIdx >= l->numActive || refIdx > kQz265dMaxRefIdx) {
    return nullptr;
  }
  const int32_t s = l->slot[refIdx];
  if (s >= ctx->dec->numPictures) {
    return nullptr;
  }
  *slot = static_cast<int8_t>(s);
  const QZ265D_Picture* pic = &ctx->dec->pictures[s];
  // The current picture as its own reference is read before in-loop
  // filtering: its reconstruction planes.
  return pic == ctx->dec->curPic ? ReconPicture(ctx->dec) : pic;
}

// Appends the motion to the record pool and points the 4x4 blocks of the unit at it. The pool is
// split into one region per CTU row, each with its own counter, so rows do not share write
// positions.
void StoreMotion(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const PuGeometry& pb, const PuMotion* m) {
  QZ265D_WorkBuffers* w = &ctx->dec->work;
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t row = ctu->ctbAddrY;
  if (row < 0 || row >= w->rowCount) {
    return;
  }
  // Room for one record per 4x4 block of the CTU row. With 64x64 CTUs and a width of 480 blocks
  // that is 16 * 480 = 7680 records, so index 5 of row 2 is record 15365.
  const int64_t regionRecords = static_cast<int64_t>(ctu->ctbSize / 4) * g->widthIn4x4;
  int64_t index = w->rowMotionCount[row];
  if (index >= regionRecords) {
    // A full region reuses its last record instead of running into the region of the next row.
    index = regionRecords - 1;
  } else {
    ++w->rowMotionCount[row];
  }
  const int64_t record = row * regionRecords + index;
  if ((record + 1) * static_cast<int64_t>(sizeof(PuMotion)) > static_cast<int64_t>(w->motionFieldBytes)) {
    return;
  }
  PuMotion* pool = reinterpret_cast<PuMotion*>(w->motionField);
  (void)memcpy_s(&pool[record], sizeof(PuMotion), m, sizeof(PuMotion));
  for (int32_t y = pb.y; y < pb.y + pb.h; y += 4) {
    uint32_t* map = w->motionIndexMap + static_cast<size_t>(y >> 2) * static_cast<size_t>(g->widthIn4x4);
    for (int32_t x = pb.x; x < pb.x + pb.w; x += 4) {
      // The map holds the index within the row's region, not the position in the pool. A reader
      // has to add the start of the row that the block lies in.
      map[x >> 2] = static_cast<uint32_t>(index);
    }
  }
}

}  // namespace

// Derives the motion, resolves the reference pictures, stores the motion and then writes the
// prediction. Storing comes before the early return and before clamping, so neighbouring units see
// the unclamped vectors even when nothing could be predicted.
void PredictInterPu(QZ265D_DecCtx* ctx, CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                    int32_t nPbW, int32_t nPbH, int32_t partIdx) {
  const PredictionUnitInfo* pu = &cu->pu[partIdx & 3];
  const QZ265D_SliceHeader* sh = Slice(ctx);
  PuMotion m = {};
  // Zero is a valid reference index, so zero-initialising is not enough; -1 marks a list that the
  // derivation leaves unused.
  m.refIdxL0 = -1;
  m.refIdxL1 = -1;
  const QZ265D_ModelHooks* hooks = ctx->dec->modelHooks;
  QZ265D_ModelSlice modelSlice;
  if (hooks != nullptr) {
    FillModelSlice(ctx, &modelSlice);
  }
  if (pu->merge_flag != 0) {
    DeriveMergeMotion(ctx, ctu, cu, xPb, yPb, nPbW, nPbH, partIdx, pu->merge_idx, &m);
    if (hooks != nullptr && hooks->mergeMotion != nullptr) {
      const QZ265D_ModelPu modelPu = {cu->x0,  cu->y0, 1 << cu->log2CbSize, cu->PartMode, xPb, yPb, nPbW, nPbH,
                                      partIdx, pu->merge_idx};
      // The hook reads a copy because it writes its answer into m, and input and output must not
      // overlap.
      const PuMotion derived = m;
      hooks->mergeMotion(hooks->user, &modelSlice, &modelPu, &derived, &m);
    }
  } else {
    // Testing against the opposite list lets bi-prediction pass both conditions, so list 0 and
    // then list 1 are derived.
    if (pu->inter_pred_idc != kPredL1) {
      DeriveAmvpMotion(ctx, ctu, cu, xPb, yPb, nPbW, nPbH, partIdx, pu, &m, 0);
    }
    if (pu->inter_pred_idc != kPredL0) {
      DeriveAmvpMotion(ctx, ctu, cu, xPb, yPb, nPbW, nPbH, partIdx, pu, &m, 1);
    }
    if (pu->inter_pred_idc == kPredBi && nPbW == 8 && nPbH == 8) {
      const QZ265D_PPS* pps = Pps(ctx);
      // True when the current picture may be its own reference and SAO or deblocking can alter it,
      // so that samples before and after filtering may both be needed.
      const bool twoVersions = pps->pps_curr_pic_ref_enabled_flag != 0 &&
                               (ctx->dec->curSps->sample_adaptive_offset_enabled_flag != 0 ||
                                pps->pps_deblocking_filter_disabled_flag == 0 ||
                                pps->deblocking_filter_override_enabled_flag != 0);
      // One fractional component is enough: (8, 2) counts as fractional, (8, 4) does not.
      const bool fractional0 = (m.mvL0[0] & 3) != 0 || (m.mvL0[1] & 3) != 0;
      const bool fractional1 = (m.mvL1[0] & 3) != 0 || (m.mvL1[1] & 3) != 0;
      if (twoVersions && fractional0 && fractional1 && !IsIdenticalBi(ctx, &m)) {
        // An 8x8 bi-predicted unit falls back to list 0 alone. This happens before the references
        // are resolved and the motion is stored, so neighbours and the puMotion hook see the
        // reduced motion too.
        m.predFlagL1 = 0;
        m.refIdxL1 = -1;
      }
    }
  }
  int8_t slot0 = -1;
  int8_t slot1 = -1;
  const QZ265D_Picture* ref0 = m.predFlagL0 != 0 ? RefPicture(ctx, 0, m.refIdxL0, &slot0) : nullptr;
  const QZ265D_Picture* ref1 = m.predFlagL1 != 0 ? RefPicture(ctx, 1, m.refIdxL1, &slot1) : nullptr;
  m.refSlotL0 = slot0;
  m.refSlotL1 = slot1;
  const PuGeometry pb = {xPb, yPb, nPbW, nPbH};
  StoreMotion(ctx, ctu, pb, &m);
  if (hooks != nullptr && hooks->puMotion != nullptr) {
    hooks->puMotion(hooks->user, &modelSlice, xPb, yPb, nPbW, nPbH, &m);
  }
  // From here on the choice depends on the pictures found, not on the prediction flags. A
  // bi-predicted unit with one missing reference is predicted from the other one.
  if (ReconPicture(ctx->dec) == nullptr || (ref0 == nullptr && ref1 == nullptr)) {
    return;
  }
  const QZ265D_PPS* pps = Pps(ctx);
  const bool weighted = (sh->slice_type == kQz265dSliceP && pps->weighted_pred_flag != 0) ||
                        (sh->slice_type == kQz265dSliceB && pps->weighted_bipred_flag != 0);
  const QZ265D_PicGeometry* g = Geo(ctx);
  int32_t mv0[2] = {0, 0};
  int32_t mv1[2] = {0, 0};
  // Both vectors are clamped even if a list is unused; the result for such a list is never read.
  ClampMv(g, pb, m.mvL0, mv0);
  ClampMv(g, pb, m.mvL1, mv1);
  if (weighted) {
    // There is no shortcut for identical motion here, since each list carries its own weights and
    // offsets.
    if (ref0 != nullptr && ref1 != nullptr) {
      PredictWeightedBi(ctx, ref0, ref1, pb, &m, mv0, mv1);
    } else if (ref0 != nullptr) {
      PredictWeightedUni(ctx, ref0, pb, 0, m.refIdxL0, mv0);
    } else {
      PredictWeightedUni(ctx, ref1, pb, 1, m.refIdxL1, mv1);
    }
    return;
  }
  // Averaging two equal predictions gives the same samples as one, so a single pass is enough: for
  // 8-bit video (2a + 64) >> 7 equals (a + 32) >> 6.
  if (ref0 != nullptr && (ref1 == nullptr || IsIdenticalBi(ctx, &m))) {
    PredictUni(ctx, ref0, pb, mv0);
  } else if (ref0 == nullptr) {
    PredictUni(ctx, ref1, pb, mv1);
  } else {
    PredictBi(ctx, ref0, ref1, pb, mv0, mv1);
  }
}

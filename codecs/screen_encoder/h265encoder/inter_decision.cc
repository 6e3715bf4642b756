/*
 * Decides how a CU is coded as inter 2Nx2N at one depth. DoInterCurrentDepth rates the merge
 * candidates, prices the best one as a skip, searches motion unless skip or merge already looks
 * good enough, prices one version with residual, and offers the cheaper result to ctu->bestCu. The
 * steps share ctu->inter: RateMergeCands fills the list that SearchMotion reuses, and PriceSkip
 * leaves its prediction in testY, testU and testV for PassesFastSkip and the final copy, so their
 * order matters. The depth's start, work and best engines carry the entropy state. The other
 * functions answer shortcut questions and count coded CUs.
 */
#include "codecs/screen_encoder/h265encoder/inter_decision.h"

#include <cstring>

#include "codecs/screen_encoder/h265encoder/cu_search.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/h265encoder/intra.h"
#include "codecs/screen_encoder/h265encoder/lambda.h"
#include "codecs/screen_encoder/h265encoder/merge_skip.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/motion_search.h"
#include "codecs/screen_encoder/h265encoder/motion_search_alt.h"
#include "codecs/screen_encoder/h265encoder/rdo.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

constexpr uint64_t kNoCost = kImpossibleCost;
// Largest transform block of the stream (32x32).
constexpr int32_t kMaxInterTbLog2 = 5;

inline int32_t Log2Of(int32_t n) { return 31 - __builtin_clz(static_cast<uint32_t>(n)); }

// Plane pointers for one CU. The org pointers lead into the CTU's source and keep the CTU stride;
// pred and rec are the CU's own buffers, packed at the CU's width.
struct CuBuffers {
  const uint8_t* orgY;
  const uint8_t* orgU;
  const uint8_t* orgV;
  uint8_t* predY;
  uint8_t* predU;
  uint8_t* predV;
  uint8_t* recY;
  uint8_t* recU;
  uint8_t* recV;
};

CuBuffers Buffers(CtuEncodeContext* ctu, CuContext* cu) {
  const int32_t x = cu->pelX - ctu->pelX;
  const int32_t y = cu->pelY - ctu->pelY;
  const int32_t luma = cu->width * cu->height;
  const int32_t chroma = cu->cwidth * cu->cheight;
  CuBuffers b;
  b.orgY = ctu->orgY + y * kCtuSize + x;
  b.orgU = ctu->orgU + (y >> 1) * (kCtuSize / 2) + (x >> 1);
  b.orgV = ctu->orgV + (y >> 1) * (kCtuSize / 2) + (x >> 1);
  // Y, U and V follow one another without gaps: for a 16x16 CU with 8x8 chroma, U starts at 256
  // and V at 320.
  b.predY = cu->pred;
  b.predU = cu->pred + luma;
  b.predV = cu->pred + luma + chroma;
  b.recY = cu->rec;
  b.recU = cu->rec + luma;
  b.recV = cu->rec + luma + chroma;
  return b;
}

// The kernel table is indexed by log2(n) - 2, so n must be a power of two from 4 up: 4 picks entry
// 0, 64 picks entry 4.
uint64_t Sse(const uint8_t* org, int32_t orgStride, const uint8_t* rec, int32_t recStride,
             int32_t n) {
  return g_wrapCalResiSquareSumKernel[QZE_GetKernelType()][Log2Of(n) - 2](org, orgStride, rec,
                                                                         recStride, n, n);
}

// Q16 weight with rounding: 65536 leaves the error unchanged, 32768 turns 101 into 51.
uint64_t WeightedChroma(const CtuEncodeContext* ctu, uint64_t sse) {
  return (uint64_t{ctu->slice->chromaDistWeightQ16} * sse + 0x8000) >> 16;
}

// Residual of one component of the CU: transform, quantisation and the
// decoder's reconstruction into rec (pred and rec laid out at the component's
// CU size n). With quadrants the component is coded as four transform blocks
// of n / 2 in z-order (a 64x64 CU: no transform is larger than 32x32); each
// quadrant's flag then carries its own levels in bit 1 and, in bit 0, whether
// any quadrant of the component has levels. Answers the number of non-zero
// levels of the component.
uint32_t CodeInterComponent(CtuEncodeContext* ctu, CuContext* cu, const uint8_t* org,
                            int32_t orgStride, const uint8_t* pred, uint8_t* rec, int32_t comp,
                            int32_t n, bool quadrants, uint8_t* cbf) {
  const uint32_t k = QZE_GetKernelType();
  int16_t* resi = ctu->inter.resi;
  const int32_t tb = quadrants ? n / 2 : n;
  const int32_t s = Log2Of(tb) - 2;
  const int32_t blocks = quadrants ? 4 : 1;
  uint32_t total = 0;
  uint8_t own[4] = {0, 0, 0, 0};
  for (int32_t q = 0; q < blocks; ++q) {
    const int32_t ox = (q & 1) * tb;
    const int32_t oy = (q >> 1) * tb;
    const uint8_t* o = org + oy * orgStride + ox;
    // Source blocks step by the source stride, pred and rec by n, while resi holds one block at a
    // time with stride tb.
    const uint8_t* p = pred + oy * n + ox;
    uint8_t* r = rec + oy * n + ox;
    g_wrapSubPixelKernel[k][s](o, orgStride, p, n, resi, tb, tb, tb);
    const uint32_t nonZero =
        TransformAndQuantizeTu(cu, resi, CuCoeffMutable(cu, comp, q), false, false, comp, tb);
    // When there are levels, resi is read back after the call as the residual to add to the
    // prediction. Without levels the prediction itself is the reconstruction.
    if (nonZero != 0) {
      g_wrapAddPixelKernel[k][s](p, n, resi, tb, r, n, tb, tb);
    } else {
      g_wrapCopyPixelKernel[k][GetBlockSize(tb, tb)](p, n, r, n, tb, tb);
    }
    own[q] = nonZero != 0 ? 1 : 0;
    total += nonZero;
  }
  const uint8_t any = total != 0 ? 1 : 0;
  // Levels in quadrant 2 alone give the flags 1, 1, 3, 1. Without quadrants the four entries are
  // equal, so entry 0 tells in both cases whether the component has levels; CountInterCus relies
  // on that.
  for (int32_t q = 0; q < 4; ++q) cbf[q] = quadrants ? static_cast<uint8_t>((own[q] << 1) | any) : any;
  return total;
}

// Takes the list-0 motion and blanks list 1, so nothing left there from m can be mistaken for a
// second prediction.
void SetMotion(CuContext* cu, const MvField& m) {
  cu->mvField[0] = m;
  cu->mvField[0].refIdx[1] = -1;
  cu->mvField[0].refPoc[1] = -1;
  cu->mvField[0].mv[1] = 0;
}

// The residual trial writes its flags into the same record, so a CU that ends as a skip has to
// drop them.
void ClearCbf(CuContext* cu) {
  std::memset(cu->cbfY, 0, sizeof(cu->cbfY));
  std::memset(cu->cbfU, 0, sizeof(cu->cbfU));
  std::memset(cu->cbfV, 0, sizeof(cu->cbfV));
}

// The merge candidate with the lowest prediction error plus index rate;
// -1 when none is usable.
int32_t RateMergeCands(CtuEncodeContext* ctu, CuContext* cu, const CuBuffers& b, uint32_t* bestCost) {
  InterScratch& s = ctu->inter;
  const uint32_t k = QZE_GetKernelType();
  // The CU's rough distortion: SAD in set 4, and in the other sets SATD only
  // where the picture's prediction matters most (intra-rich pictures, the
  // lowest temporal layer), bound per picture by the row encoder.
  const CalSadFn dist = cu->distFunc != nullptr ? cu->distFunc : g_wrapCalSadKernel[k][cu->sizeIdx];
  // The list stays in the scratch area after this call: PriceSkip, SearchMotion and
  // DoInterCurrentDepth index into it.
  s.mergeCount = BuildMergeCandList(ctu, cu, false, s.mergeCand);
  int32_t best = -1;
  *bestCost = kMeNoResult;
  for (int32_t i = 0; i < s.mergeCount; ++i) {
    // Unusable candidates are passed over but not removed, because i is also the merge index that
    // gets coded.
    if (!IsCandValid(ctu, cu, false, s.mergeCand, i)) continue;
    if (!CompensationY(ctu, cu, s.mergeCand[i], s.testY)) continue;
    const uint32_t d = dist(b.orgY, kCtuSize, s.testY, cu->width, cu->width, cu->height);
    // lambdaSqrt is Q16 and the index stands for its own rate: with 262144 (4.0), candidate 2 adds
    // 8. On equal cost the lower index stays.
    const uint32_t cost = d + static_cast<uint32_t>((static_cast<uint64_t>(i) * ctu->lambdaSqrt) >> 16);
    if (cost < *bestCost) {
      *bestCost = cost;
      best = i;
    }
  }
  return best;
}

// Skip with merge candidate idx: prediction in the scratch buffers, the
// estimation state after it in skipState. Answers the RD cost.
uint64_t PriceSkip(CtuEncodeContext* ctu, CuContext* cu, const CuBuffers& b, int32_t idx,
                   uint64_t* distOut, uint32_t* bitsOut) {
  InterScratch& s = ctu->inter;
  const MvField& m = s.mergeCand[idx];
  // Luma is predicted again because testY holds the last candidate tried, not necessarily the
  // best, and RateMergeCands made no chroma. These buffers must stay untouched until the final
  // choice.
  CompensationY(ctu, cu, m, s.testY);
  CompensationC(ctu, cu, m, s.testU, s.testV);
  const uint64_t dist = Sse(b.orgY, kCtuSize, s.testY, cu->width, cu->width) +
                        WeightedChroma(ctu, Sse(b.orgU, kCtuSize / 2, s.testU, cu->cwidth, cu->cwidth)) +
                        WeightedChroma(ctu, Sse(b.orgV, kCtuSize / 2, s.testV, cu->cwidth, cu->cwidth));
  cu->skipFlag = 1;
  cu->mergeFlag[0] = 1;
  cu->mergeIdx[0] = static_cast<uint8_t>(idx);
  SetMotion(cu, m);
  // The estimate runs on a copy of the start state. It is kept apart from the work slot, which
  // PriceResidual overwrites before the choice is made.
  CopyFromRd(&s.skipState, &ctu->engines[cu->depth][kStartEngine]);
  uint32_t after = 0;
  const uint32_t bits = EstimateEncodeInterCuBitsZeroRd(ctu, &s.skipState, cu, &after);
  *distOut = dist;
  *bitsOut = bits;
  return RdCost(dist, cu->integerLambda, bits);
}

// The CU coded with motion m and its residual; the estimation state ends in
// the depth's work slot. kNoCost when the result would be a skip in
// disguise (merge 2Nx2N without any level).
uint64_t PriceResidual(CtuEncodeContext* ctu, CuContext* cu, const CuBuffers& b, const MvField& m,
                       bool merge, int32_t mergeIdx, int32_t mvpIdx, int32_t mvp) {
  // Works on the same record that PriceSkip filled, so the skip settings are replaced first; if
  // skip wins later, the caller writes them back.
  cu->skipFlag = 0;
  cu->tuSplit = 0;
  cu->mergeFlag[0] = merge ? 1 : 0;
  cu->mergeIdx[0] = static_cast<uint8_t>(merge ? mergeIdx : 0);
  SetMotion(cu, m);
  cu->mvpIdx[0][0] = static_cast<uint8_t>(mvpIdx);
  cu->mvpIdx[0][1] = 0;
  cu->mvd[0][0][0] = static_cast<int16_t>(MvX(m.mv[0]) - MvX(mvp));
  cu->mvd[0][0][1] = static_cast<int16_t>(MvY(m.mv[0]) - MvY(mvp));
  // In merge mode the decoder takes the vector from the candidate, so there is no difference to
  // code.
  if (merge) cu->mvd[0][0][0] = cu->mvd[0][0][1] = 0;
  // Predicts into the CU's own pred buffer, which leaves the skip prediction in the scratch
  // buffers intact.
  if (!CompensationY(ctu, cu, m, b.predY) || !CompensationC(ctu, cu, m, b.predU, b.predV)) return kNoCost;
  // A 64x64 CU carries its residual in four 32x32 transform blocks (the
  // split is inferred by the decoder, nothing is coded for it).
  const bool quadrants = cu->width > (1 << kMaxInterTbLog2);
  cu->tuSplit = quadrants ? 1 : 0;
  const uint32_t nzY =
      CodeInterComponent(ctu, cu, b.orgY, kCtuSize, b.predY, b.recY, 0, cu->width, quadrants, cu->cbfY);
  const uint32_t nzU =
      CodeInterComponent(ctu, cu, b.orgU, kCtuSize / 2, b.predU, b.recU, 1, cu->cwidth, quadrants, cu->cbfU);
  const uint32_t nzV =
      CodeInterComponent(ctu, cu, b.orgV, kCtuSize / 2, b.predV, b.recV, 2, cu->cwidth, quadrants, cu->cbfV);
  // The same motion without levels was already priced by PriceSkip, with cheaper syntax. Leaving
  // here keeps distortion, bits and the work engine unset, so the caller must not use them when
  // the answer is kNoCost.
  if (merge && nzY == 0 && nzU == 0 && nzV == 0) return kNoCost;
  cu->distortion = Sse(b.orgY, kCtuSize, b.recY, cu->width, cu->width) +
                   WeightedChroma(ctu, Sse(b.orgU, kCtuSize / 2, b.recU, cu->cwidth, cu->cwidth)) +
                   WeightedChroma(ctu, Sse(b.orgV, kCtuSize / 2, b.recV, cu->cwidth, cu->cwidth));
  EbacState* work = &ctu->engines[cu->depth][kWorkEngine];
  // Starts from the depth's start state, as PriceSkip does, so that the two bit counts can be
  // compared.
  CopyFromRd(work, &ctu->engines[cu->depth][kStartEngine]);
  cu->bits = EstimateEncodeInterCuBitsRd(ctu, work, cu);
  return RdCost(cu->distortion, cu->integerLambda, cu->bits);
}

// AMVP predictor and motion search; answers the rough cost (kMeNoResult
// when nothing was found) and the vector, the predictor and its index.
uint32_t SearchMotion(CtuEncodeContext* ctu, CuContext* cu, const CuBuffers& b, int32_t* mvOut,
                      int32_t* mvpOut, int32_t* mvpIdxOut) {
  const ToolSwitches& tools = ctu->enc->tools;
  RefPlanes ref;
  // The search covers reference index 0 alone, and gives up when that index names the picture
  // being coded.
  if (!GetRefPlanes(ctu, 0, &ref) || RefPocOf(ctu, 0) == ctu->frame->pocRel) return kMeNoResult;
  int32_t cands[2];
  GetAmvpCands(ctu, cu, 0, cands);
  MeSearchInfo info;
  // The reference sample at the CU's own position, so that a vector is a plain offset from it.
  info.refOrigin = ref.y + static_cast<int64_t>(cu->pelY) * ref.strideY + cu->pelX;
  info.refStride = ref.strideY;
  info.org = b.orgY;
  info.orgStride = kCtuSize;
  info.puX = cu->pelX;
  info.puY = cu->pelY;
  info.width = cu->width;
  info.height = cu->height;
  info.sizeIdx = cu->sizeIdx;
  info.depth = cu->depth;
  info.partMode = cu->partMode;
  info.picWidth = ctu->picWidth;
  info.picHeight = ctu->picHeight;
  info.lambda = ctu->lambdaSqrt;
  info.limits = GetMvLimits(ctu, cu->pelX, cu->pelY, cu->width, cu->height);
  info.lineSums = &ctu->frame->refList[0][0]->lineSums;
  // Predictor: the candidate with the cheaper SAD at its whole-sample
  // position (the second only when strictly cheaper).
  info.mvp = 0;
  info.candidatesTried = 0;
  info.bestMv = 0;
  info.bestDist = kMeNoResult;
  int32_t mvpIdx = 0;
  uint32_t bestPredCost = kMeNoResult;
  for (int32_t c = 0; c < 2; ++c) {
    if (c == 1 && cands[1] == cands[0]) break;
    info.mvp = cands[c];
    // Reset so that the second candidate is not held against the first one's cost; the two meet in
    // bestPredCost.
    info.bestCost = kMeNoResult;
    const int32_t at = ClampMv(info.limits, cands[c]);
    // Vectors are in quarter samples, and this rounds to the nearest whole one: 5 becomes 4, 6
    // becomes 8. Clamping comes first, to start from a vector within the limits.
    const uint32_t cost = TryIntegerMv(&info, PackMv(((MvX(at) + 2) >> 2) * 4, ((MvY(at) + 2) >> 2) * 4));
    if (c == 0 || cost < bestPredCost) {
      bestPredCost = cost;
      mvpIdx = c;
    }
  }
  info.mvp = cands[mvpIdx];
  // Room for both predictors and a full merge list. The merge vectors come from RateMergeCands,
  // which must have run for this CU.
  int32_t starts[2 + kMaxMergeCand];
  int32_t n = 0;
  starts[n++] = cands[0];
  starts[n++] = cands[1];
  for (int32_t i = 0; i < ctu->inter.mergeCount; ++i) {
    // A vector to another reference would point into the wrong picture, as the search reads index
    // 0.
    if (IsCandValid(ctu, cu, false, ctu->inter.mergeCand, i) && ctu->inter.mergeCand[i].refIdx[0] == 0) {
      starts[n++] = ctu->inter.mergeCand[i].mv[0];
    }
  }
  // Block copy from the current picture or palette being switched on selects the scroll search,
  // whatever meMethod says.
  const int32_t method = (tools.sccCurPicRefOn != 0 || tools.paletteOn != 0) ? kMeScroll : tools.meMethod;
  ImeEstimation(&info, method, tools.meSearchRange, starts, n);
  if (info.bestCost >= kMeNoResult) return kMeNoResult;
  // A whole-sample match without error cannot be improved by fractional positions, so refinement
  // is left out.
  if (info.bestDist != 0) {
    AltFmeInput alt;
    alt.info = &info;
    alt.pred = ctu->inter.fracY;
    alt.predStride = cu->width;
    alt.depth = cu->depth;
    alt.qp = cu->qp;
    alt.startKind = kFmeDirNone;
    alt.chromaTapsForLuma = tools.chromaTapsForLuma != 0;
    alt.spreadSkip = tools.fmeSpreadSkip != 0;
    alt.averageSkip = tools.fmeAverageSkip != 0;
    AltFmeResult r;
    // When AltFmeSearch answers false, its result is ignored and FmeSearch refines info in place.
    if (AltFmeSearch(tools.fmeMethod, alt, &r)) {
      info.bestMv = r.meMv;
      info.bestDist = r.meDist;
      info.bestCost = r.meCost;
    } else {
      FmeSearch(&info, ctu->inter.fracY);
    }
  }
  // The predictor that makes the final difference cheapest.
  const uint32_t bits0 = MvdBits(info.bestMv, cands[0]);
  const uint32_t bits1 = MvdBits(info.bestMv, cands[1]);
  *mvpIdxOut = bits1 < bits0 ? 1 : 0;
  *mvpOut = cands[*mvpIdxOut];
  *mvOut = info.bestMv;
  // The rate uses the cheaper predictor plus one more bit, weighted by the Q16 lambdaSqrt, so it
  // is on the same scale as the merge cost it is compared with.
  return info.bestDist + static_cast<uint32_t>((static_cast<uint64_t>(ctu->lambdaSqrt) *
                                                 ((bits1 < bits0 ? bits1 : bits0) + 1)) >> 16);
}

}  // namespace

namespace {

// Every picture without a hierarchy; with one, the pictures of its lowest
// layer.
bool LowestTemporalLayer(const CtuEncodeContext* ctu) {
  const auto& params = ctu->enc->params;
  const FrameEncCtx* frame = ctu->frame;
  if (params.isHierarchical == 0) return true;
  if (params.temporallayerNum == 3) return frame->hierType == 5 && frame->prevHierType == 4;
  if (params.temporallayerNum == 2) return frame->isRef != 0;
  // With any other layer count no picture qualifies, and FastSkipScale answers 1.3 throughout.
  return false;
}

}  // namespace

float FastSkipScale(const CtuEncodeContext* ctu, const CuContext* cu, int32_t candMv) {
  if (!LowestTemporalLayer(ctu)) return 1.3f;
  const RecFrameBuffer* rec = ctu->frame->recFrame;
  auto markAt = [&](int32_t x, int32_t y) -> int32_t {
    const int64_t index = static_cast<int64_t>((y >> kCtuLog2) * ctu->widthInCtus + (x >> kCtuLog2)) * kUnitsPerCtu +
                          g_rasterToZscan[((y & (kCtuSize - 1)) >> 2) * 16 + ((x & (kCtuSize - 1)) >> 2)];
    const uint8_t mode = rec->predMode[index];
    return mode == kPredIntra ? 1 : (mode == kPredPalette ? 2 : 0);
  };
  const int32_t left = cu->pelX > 0 ? markAt(cu->pelX - 1, cu->pelY) : 0;
  const int32_t above = cu->pelY > 0 ? markAt(cu->pelX, cu->pelY - 1) : 0;
  // A sum of 2 means that both neighbours are intra, or that one is palette and the other neither;
  // a neighbour outside the picture counts 0. candMv is a packed vector, so 0 means no motion in
  // both directions.
  if (left + above == 2 && ctu->frame->intra8x8Percent <= 6 && candMv == 0) return 1.3f;
  return 1.0f;
}

// True in P-type pictures when neither the left nor the upper neighbour is inter. It reads
// predMode of the picture being built, so the neighbours' modes must already be stored.
bool Depth3IntraShortcut(const CtuEncodeContext* ctu, int32_t zpos) {
  if (ctu->enc->tools.depth3IntraShortcutOn == 0) return false;
  if (ctu->frameType != kFrameP && ctu->frameType != kFrameAltP) return false;
  const int32_t raster = g_zscanToRaster[zpos];
  const int32_t x = ctu->pelX + g_rasterToPelX[raster];
  const int32_t y = ctu->pelY + g_rasterToPelY[raster];
  const RecFrameBuffer* rec = ctu->frame->recFrame;
  auto modeAt = [&](int32_t px, int32_t py) -> uint8_t {
    const int64_t index = static_cast<int64_t>((py >> kCtuLog2) * ctu->widthInCtus + (px >> kCtuLog2)) * kUnitsPerCtu +
                          g_rasterToZscan[((py & (kCtuSize - 1)) >> 2) * 16 + ((px & (kCtuSize - 1)) >> 2)];
    return rec->predMode[index];
  };
  // A missing left neighbour counts as not inter.
  const bool leftInter = x > 0 && modeAt(x - 1, y) == kPredInter;
  const bool aboveInter = y > 0 && modeAt(x, y - 1) == kPredInter;
  // The first CU of the picture has neither neighbour and therefore answers true.
  return !leftInter && !aboveInter;
}

// Tests whether the skip prediction is close enough to end the search. It reads testY, testU and
// testV, so PriceSkip must have run last on these buffers for the chosen candidate.
bool PassesFastSkip(CtuEncodeContext* ctu, CuContext* cu, int32_t depth, float scale) {
  const InterScratch& s = ctu->inter;
  const CuBuffers b = Buffers(ctu, cu);
  const uint32_t k = QZE_GetKernelType();
  const int32_t ls = Log2Of(cu->width) - 2;
  const int32_t cs = Log2Of(cu->cwidth) - 2;
  uint32_t sseY = 0;
  uint32_t sseU = 0;
  uint32_t sseV = 0;
  const uint32_t acY = g_wrapCalVarianceKernel[k][ls](b.orgY, kCtuSize, s.testY, cu->width, &sseY, cu->width, cu->height);
  const uint32_t acU = g_wrapCalVarianceKernel[k][cs](b.orgU, kCtuSize / 2, s.testU, cu->cwidth, &sseU, cu->cwidth, cu->cheight);
  const uint32_t acV = g_wrapCalVarianceKernel[k][cs](b.orgV, kCtuSize / 2, s.testV, cu->cwidth, &sseV, cu->cwidth, cu->cheight);
  const uint32_t qp = cu->qp > 51 ? 51 : cu->qp;
  uint32_t acThY = 0;
  uint32_t acThUV = 0;
  const uint32_t dcY = GetSkipYTh(qp, static_cast<uint32_t>(depth), &acThY, scale);
  const uint32_t dcUV = GetSkipUVTh(qp, static_cast<uint32_t>(depth), &acThUV, scale);
  // The shifts drop by one with each depth, 6 to 3 for luma, which scales the sums to the CU's
  // size before they meet the thresholds.
  const int32_t sY = 6 - depth;
  const int32_t sC = 5 - depth;
  // sse minus ac is taken as the error of the mean. At depth 1 (luma shift 5), ac 320 and sse 480
  // give 10 against acTh and 15 - 10 = 5 against dcTh. A zero part passes even if its threshold is
  // 0.
  auto pass = [](uint32_t ac, uint32_t sse, int32_t shift, uint32_t acTh, uint32_t dcTh) {
    const bool acOk = ac == 0 || (ac >> shift) < acTh;
    const bool dcOk = sse == ac || (sse >> shift) - (ac >> shift) < dcTh;
    return acOk && dcOk;
  };
  const bool passes = pass(acY, sseY, sY, acThY, dcY) && pass(acU, sseU, sC, acThUV, dcUV) &&
                      pass(acV, sseV, sC, acThUV, dcUV);
  // The verdict is written on failure below depth 0 alone; DoInterCurrentDepth clears the flag
  // beforehand, so an earlier CU's answer cannot linger.
  if (!passes && depth > 0) {
    const SkipResidual r = {acY, sseY, acU, sseU, acV, sseV};
    ctu->inter.skipIntraFlag = SkipIntraVerdict(r, depth, acThY, dcY, dcUV, acThUV) ? 1 : 0;
  }
  return passes;
}

// Decides from a residual that failed the fast skip whether it is still small enough to leave
// intra out. It uses the same shifts as PassesFastSkip, so the thresholds keep their scale.
bool SkipIntraVerdict(const SkipResidual& r, int32_t depth, uint32_t acThY, uint32_t dcY, uint32_t dcUV,
                      uint32_t acThUV) {
  const int32_t sY = 6 - depth;
  const int32_t sC = 5 - depth;
  // Luma may reach three times the skip thresholds, while chroma below has to stay under half of
  // its own.
  const bool smallY = (r.acY >> sY) < 3 * acThY && (r.sseY >> sY) - (r.acY >> sY) < 3 * dcY;
  auto smallChroma = [&](uint32_t ac, uint32_t sse) {
    return (ac == 0 || (ac >> sC) < (acThUV >> 1)) && (sse == ac || (sse >> sC) - (ac >> sC) < (dcUV >> 1));
  };
  const bool smallU = smallChroma(r.acU, r.sseU);
  const bool smallV = smallChroma(r.acV, r.sseV);
  if (smallY && smallU && smallV) return true;
  // Second way in for large CUs: with quiet chroma, the luma mean no longer matters and the scaled
  // AC has to stay below 128 at depth 0 or 64 at depth 1.
  return smallU && smallV && depth <= 1 && (r.acY >> sY) < static_cast<uint32_t>((64 >> depth) * 2);
}

// Compares the rough merge cost with a limit that follows lambda and shrinks with depth. With
// sqrtLambda 262144 (4.0 in Q16) unit is 300, so the limit is 1500 at depth 0 and 300 at depth 3.
bool MergeGoodEnoughToSkipMe(uint32_t mergeCost, uint32_t sqrtLambda, int32_t depth) {
  static const uint32_t kT[4] = {50, 25, 12, 10};
  const uint32_t unit = static_cast<uint32_t>((static_cast<uint64_t>(sqrtLambda) * 75) >> 16);
  return mergeCost <= kT[depth & 3] * unit / 10;
}

// Tries inter for one CU and answers 1 when the caller may stop splitting. The depth's start
// engine must be set before the call; bestCu and the best engine change when this CU is cheaper
// than what they hold.
int32_t DoInterCurrentDepth(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  CuContext* cu = GetCuPtr(ctu, depth, 0, zpos, kRecordInter);
  InitCu(ctu, cu, zpos, kPredInter);
  cu->partMode = kPart2Nx2N;
  const CuBuffers b = Buffers(ctu, cu);
  InterScratch& s = ctu->inter;

  uint32_t mergeRough = kMeNoResult;
  s.skipIntraFlag = 0;
  // Runs first, since the later steps depend on the candidate list it builds.
  const int32_t mergeIdx = RateMergeCands(ctu, cu, b, &mergeRough);
  uint64_t skipDist = 0;
  uint32_t skipBits = 0;
  const uint64_t skipCost = mergeIdx >= 0 ? PriceSkip(ctu, cu, b, mergeIdx, &skipDist, &skipBits) : kNoCost;
  // A residual below what the quantiser would keep is not worth searching
  // or coding: the CU is a skip.
  const bool fastSkip =
      mergeIdx >= 0 && ctu->enc->tools.fastSkipOn != 0 &&
      PassesFastSkip(ctu, cu, depth, FastSkipScale(ctu, cu, s.mergeCand[mergeIdx].mv[0]));

  int32_t meMv = 0;
  int32_t mvp = 0;
  int32_t mvpIdx = 0;
  uint32_t meRough = kMeNoResult;
  const bool skipMe = fastSkip || (ctu->enc->tools.fastMeSkipOn != 0 && mergeIdx >= 0 &&
                                    MergeGoodEnoughToSkipMe(mergeRough, ctu->lambdaSqrt, depth));
  if (!skipMe) meRough = SearchMotion(ctu, cu, b, &meMv, &mvp, &mvpIdx);
  const uint32_t rough = meRough < mergeRough ? meRough : mergeRough;
  // Stored even if no candidate was found, in which case it is kMeNoResult.
  ctu->bestInterCost = rough;

  uint64_t residualCost = kNoCost;
  if (!fastSkip && (meRough < kMeNoResult || mergeIdx >= 0)) {
    // One of the two motions gets its residual coded, merge on a tie. Without a merge candidate
    // mergeRough is kMeNoResult, so a found vector is below it and the else branch is not reached
    // with index -1.
    if (meRough < mergeRough) {
      MvField m;
      InitMergeCand(&m);
      m.refIdx[0] = 0;
      m.refPoc[0] = RefPocOf(ctu, 0);
      m.mv[0] = meMv;
      residualCost = PriceResidual(ctu, cu, b, m, false, 0, mvpIdx, mvp);
    } else {
      residualCost = PriceResidual(ctu, cu, b, s.mergeCand[mergeIdx], true, mergeIdx, 0, 0);
    }
  }
  // Nothing usable was found, so the best CU of this depth stays as it was.
  if (residualCost >= kNoCost && skipCost >= kNoCost) return 0;

  EbacState* work = &ctu->engines[depth][kWorkEngine];
  bool exactSkip = false;
  // Coding a residual has to beat skip by (4 - depth) lambda-weighted bits,
  // a margin that grows with the CU: a large skip keeps static content
  // exactly as it was in the reference.
  const uint64_t skipBias =
      (cu->integerLambda * static_cast<uint64_t>(4 - depth) + 0x8000) >> 16;
  // With lambda 10.0 in Q16 the bias at depth 0 is 40: a residual cost of 970 against a skip cost
  // of 1000 makes 1010, and skip is taken. At depth 3 the bias is 10, and the residual wins with
  // 980.
  if (skipCost < kNoCost && (residualCost >= kNoCost || residualCost + skipBias > skipCost)) {
    // PriceResidual may have rewritten this record, so the skip's fields are set once more, with
    // differences and coefficient flags cleared.
    cu->skipFlag = 1;
    cu->tuSplit = 0;
    cu->mergeFlag[0] = 1;
    cu->mergeIdx[0] = static_cast<uint8_t>(mergeIdx);
    SetMotion(cu, s.mergeCand[mergeIdx]);
    std::memset(cu->mvd, 0, sizeof(cu->mvd));
    ClearCbf(cu);
    const int32_t luma = cu->width * cu->height;
    const int32_t chroma = cu->cwidth * cu->cheight;
    // The scratch prediction becomes both the reconstruction and the prediction of the CU, because
    // the next CU tried will overwrite the scratch buffers.
    std::memcpy(b.recY, s.testY, static_cast<size_t>(luma));
    std::memcpy(b.recU, s.testU, static_cast<size_t>(chroma));
    std::memcpy(b.recV, s.testV, static_cast<size_t>(chroma));
    std::memcpy(b.predY, s.testY, static_cast<size_t>(luma));
    std::memcpy(b.predU, s.testU, static_cast<size_t>(chroma));
    std::memcpy(b.predV, s.testV, static_cast<size_t>(chroma));
    cu->distortion = skipDist;
    cu->bits = skipBits;
    cu->cost = skipCost;
    // Replaces whatever the residual trial left in the work slot, so that the state copied to the
    // best slot below belongs to the chosen coding.
    CopyFromRd(work, &s.skipState);
    // A fast skip counts as exact even when some distortion remains.
    exactSkip = skipDist == 0 || fastSkip;
  } else {
    // Distortion, bits and the work engine are already those of PriceResidual.
    cu->cost = residualCost;
  }
  cu->auxCost0 = rough;
  cu->auxCost1 = rough;
  // Done before the comparison and the engine copy below, so that both include the split flag's
  // effect.
  if (depth == 0) AddSplitCost(ctu, work, cu, depth);
  CuContext* best = ctu->bestCu[depth];
  // On equal cost the earlier mode stays. Engine state, buffers and pointer change together, since
  // later steps take them as one result.
  if (best == nullptr || best->cost > cu->cost) {
    CopyFromRd(&ctu->engines[depth][kBestEngine], work);
    UpdateBestCuBuffer(ctu, cu);
    ctu->bestCu[depth] = cu;
  }
  return exactSkip && ctu->enc->tools.skipStopsSplitOn != 0 ? 1 : 0;
}

// Adds this CTU's 64x64 inter CUs with residual to the encoder-wide counter.
void CountInterCus(const CtuEncodeContext* ctu) {
  uint64_t residual64 = 0;
  for (int32_t i = 0; i < ctu->codedCuCount; ++i) {
    const CuContext* cu = ctu->codedCuList[i];
    // Entry 0 is enough: bit 0 is set there when any quadrant of the component has levels, so
    // flags 1, 1, 3, 1 count although quadrant 0 is empty.
    if (cu->predMode == kPredInter && cu->depth == 0 && cu->skipFlag == 0 &&
        ((cu->cbfY[0] | cu->cbfU[0] | cu->cbfV[0]) & 1) != 0) {
      ++residual64;
    }
  }
  // One atomic addition per CTU instead of one per CU. Relaxed order suffices for a plain count,
  // but it makes no other data visible to a thread that reads it.
  if (residual64 != 0) ctu->enc->interCus64WithResidual.fetch_add(residual64, std::memory_order_relaxed);
}

}  // namespace qze

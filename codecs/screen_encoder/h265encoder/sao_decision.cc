/*
 * Chooses one CTU's SAO parameters in up to two passes over three local statistics records, one
 * per component. GetSaoCtuInfo zeroes and primes the records, prices the neighbours' parameters,
 * then decides fresh offsets from the types that this pricing gathered; if neither result is good
 * enough, it gathers the remaining types and decides again. Gathering fills counts and difference
 * sums, the Cal steps turn them into offsets and costs, and the Pk steps write the cheapest type
 * into ctu->sao. The gathered and decided flags let both passes call the same functions without
 * repeating work, which is why the records must start zeroed.
 */
#include "codecs/screen_encoder/h265encoder/sao_decision.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"

namespace qze {

namespace {

constexpr int32_t kEdgeCategories = 4;
constexpr int32_t kBands = 32;
// A window covers four consecutive bands, so it can start at bands 0 to 28: 32 - 4 + 1 = 29
// positions.
constexpr int32_t kBandWindows = 29;

bool ComponentOn(const CtuEncodeContext* ctu, int32_t comp) {
  return comp == 0 ? ctu->slice->sliceSaoLuma != 0 : ctu->slice->sliceSaoChroma != 0;
}

double LumaLambda(const CtuEncodeContext* ctu) { return ctu->lambdaFloat; }
double ChromaLambda(const CtuEncodeContext* ctu) { return ctu->lambdaDiv; }

const EbacState* RdEngine(const CtuEncodeContext* ctu) { return ctu->baseEngine; }

// The rate is scaled by lambda and truncated to whole distortion units, so it can be added
// directly to the integer distortion sums.
int64_t BinCost(const CtuEncodeContext* ctu, double lambda, int32_t ctx, uint32_t bin) {
  const EbacState* e = RdEngine(ctu);
  return static_cast<int64_t>(lambda * BitsCodeRd(e->ctx[ctx], bin, e->engine.fracBits));
}

// Distortion change of offset o on n samples whose error sum is d.
inline int64_t OffsetDist(int32_t n, int32_t d, int32_t o) {
  // Summing (e - o)^2 - e^2 over n errors e with sum d gives n*o*o - 2*d*o. With n = 10, d = 15
  // and o = 1 this is (10 - 30) * 1 = -20, an improvement of 20.
  return (static_cast<int64_t>(n) * o - 2 * static_cast<int64_t>(d)) * o;
}

// The four edge-category offsets of one edge type; returns the summed
// distortion and fills offsets[1..4] of the stats.
int64_t DecideEdgeOffsets(SaoStatsInfo* s, int32_t type, double lambda, int32_t* out) {
  int64_t dist = 0;
  for (int32_t c = 1; c <= kEdgeCategories; ++c) {
    // The sign of an edge offset follows from its category and is not coded: categories 1 and 2
    // may only raise samples, 3 and 4 only lower them. The clipping range enforces this.
    const int32_t lo = c <= 2 ? 0 : -3;
    const int32_t hi = c <= 2 ? 3 : 0;
    if (s->counts[type][c] == 0) s->diffs[type][c] = 0;
    int64_t dd = 0;
    // SaoBestOffset's own cost only serves to pick the offset; the callers price all four offsets
    // together with the CABAC estimate.
    double unused = 0;
    const int32_t o = SaoBestOffset(s->counts[type][c], s->diffs[type][c], lo, hi, false, lambda, &dd,
                                    &unused);
    s->offsets[type][c] = o;
    out[c - 1] = o;
    dist += dd;
  }
  return dist;
}

// Per band offsets and the best window of one component; fills offsets
// [1..32] and bandPosition, returns the window's distortion and its four
// offsets in out.
int64_t DecideBandOffsets(SaoStatsInfo* s, double lambda, int32_t* out) {
  int64_t dists[kBands];
  double costs[kBands];
  for (int32_t b = 0; b < kBands; ++b) {
    if (s->counts[kSaoBand][b + 1] == 0) s->diffs[kSaoBand][b + 1] = 0;
    s->offsets[kSaoBand][b + 1] = SaoBestOffset(s->counts[kSaoBand][b + 1], s->diffs[kSaoBand][b + 1],
                                                -7, 7, true, lambda, &dists[b], &costs[b]);
  }
  int64_t dist = 0;
  // An empty band counts with cost lambda and distortion 0, so a window may include empty bands
  // without special handling.
  s->bandPosition = CalBestBOClass(dists, costs, &dist);
  for (int32_t i = 0; i < 4; ++i) out[i] = s->offsets[kSaoBand][s->bandPosition + 1 + i];
  return dist;
}

void ClearComponent(SaoCtuParam* p, int32_t comp) {
  p->type[comp] = kSaoOff;
  p->typeAux[comp] = 0;
  std::memset(p->offset[comp], 0, sizeof(p->offset[comp]));
  std::memset(p->bandTable[comp], 0, sizeof(p->bandTable[comp]));
  std::memset(p->edgeTable[comp], 0, sizeof(p->edgeTable[comp]));
}

void SaveEOCtuSaoParams(SaoCtuParam* p, int32_t comp, int32_t type, const SaoStatsInfo* s) {
  ClearComponent(p, comp);
  p->type[comp] = type;
  p->typeAux[comp] = type;
  for (int32_t c = 0; c < kEdgeCategories; ++c) {
    p->offset[comp][c] = static_cast<int8_t>(s->offsets[type][c + 1]);
  }
  // The table has five entries for four offsets: the middle one belongs to samples in no category
  // and stays 0, so categories 3 and 4 move up to entries 3 and 4.
  p->edgeTable[comp][0] = p->offset[comp][0];
  p->edgeTable[comp][1] = p->offset[comp][1];
  p->edgeTable[comp][2] = 0;
  p->edgeTable[comp][3] = p->offset[comp][2];
  p->edgeTable[comp][4] = p->offset[comp][3];
}

void SaveBOCtuSaoParams(SaoCtuParam* p, int32_t comp, const SaoStatsInfo* s) {
  ClearComponent(p, comp);
  p->type[comp] = kSaoBand;
  p->typeAux[comp] = s->bandPosition;
  // bandPosition is at most 28, so the table index ends at 31 and the statistics index, which is
  // shifted by one, at 32.
  for (int32_t i = 0; i < 4; ++i) {
    const int8_t o = static_cast<int8_t>(s->offsets[kSaoBand][s->bandPosition + 1 + i]);
    p->offset[comp][i] = o;
    p->bandTable[comp][s->bandPosition + i] = o;
  }
}

// Picks the cheapest decided type among the costs; kSaoOff when none is
// below kSaoNoCost.
int32_t CheapestType(const SaoStatsInfo* s, int64_t* best) {
  *best = kSaoNoCost;
  int32_t type = kSaoOff;
  for (int32_t t = 0; t < kSaoTypes; ++t) {
    // Undecided types still hold the price of "off" from InitSaoStatsInfo, so the flag has to be
    // tested before the cost. On a tie the lower type number wins.
    if (s->decided[t] != 0 && s->cost[t + 1] < *best) {
      *best = s->cost[t + 1];
      type = t;
    }
  }
  return type;
}

void GatherAll(CtuEncodeContext* ctu, SaoStatsInfo* stats) {
  for (int32_t comp = 0; comp < 3; ++comp) {
    for (int32_t t = 0; t < kSaoTypes; ++t) GetBOEOInfo(ctu, stats, comp, t);
  }
}

// Gathers only the type each component of the merge candidate uses. An off component passes -1,
// which GetBOEOInfo ignores.
void GatherFor(CtuEncodeContext* ctu, SaoStatsInfo* stats, const SaoCtuParam* candidate) {
  for (int32_t comp = 0; comp < 3; ++comp) GetBOEOInfo(ctu, stats, comp, candidate->type[comp]);
}

}  // namespace

int32_t SaoBestOffset(int32_t n, int32_t d, int32_t lo, int32_t hi, bool bandRate, double lambda,
                      int64_t* dist, double* cost) {
  *dist = 0;
  *cost = lambda;
  if (n == 0) return 0;
  const float q = static_cast<float>(d) / static_cast<float>(n);
  // Rounds halves away from zero on both sides: 1.5 becomes 2 and -1.5 becomes -2.
  int32_t o0 = static_cast<int32_t>(q < 0 ? -std::floor(-q + 0.5f) : std::floor(q + 0.5f));
  o0 = o0 < lo ? lo : (o0 > hi ? hi : o0);
  int32_t best = 0;
  const int32_t step = o0 > 0 ? -1 : 1;
  // Walks from the clipped mean towards 0, as a smaller offset costs fewer bits. For n = 10, d =
  // 15, an edge range of 0 to 3 and lambda 5, it starts at 2 with 5*3 - 20 = -5, then tries 1 with
  // 5*2 - 20 = -10. Both beat the 5 that offset 0 costs, so 1 is returned. If the mean rounds to 0
  // the loop does not run and 0 stands.
  for (int32_t o = o0; o != 0; o += step) {
    const int32_t a = std::abs(o);
    const int32_t rate = bandRate ? a + 2 - (a == 7 ? 1 : 0) : a + 1 - (a == 3 ? 1 : 0);
    const int64_t dd = OffsetDist(n, d, o);
    const double c = lambda * rate + static_cast<double>(dd);
    if (c < *cost) {
      *cost = c;
      *dist = dd;
      best = o;
    }
  }
  return best;
}

int32_t CalBestBOClass(const int64_t* distortions, const double* costs, int64_t* dist) {
  int32_t best = 0;
  double bestCost = 0;
  for (int32_t k = 0; k < kBandWindows; ++k) {
    const double c = costs[k] + costs[k + 1] + costs[k + 2] + costs[k + 3];
    if (k == 0 || c < bestCost) {
      bestCost = c;
      best = k;
    }
  }
  *dist = distortions[best] + distortions[best + 1] + distortions[best + 2] + distortions[best + 3];
  return best;
}

// Zero is a valid type, the horizontal edge class, so clearing the memory is not enough to switch
// SAO off.
void ResetSaoParam(SaoCtuParam* param) {
  std::memset(param, 0, sizeof(*param));
  param->type[0] = param->type[1] = param->type[2] = kSaoOff;
}

// Expects zeroed records: it sets geometry and costs but leaves the gathered, decided and
// residualDone flags as they are.
void InitSaoStatsInfo(CtuEncodeContext* ctu, SaoStatsInfo* stats, int32_t count) {
  const FrameBuffer* pre = ctu->frame->recBeforeSAO;
  const Qz265EncoderObject* enc = ctu->enc;
  for (int32_t comp = 0; comp < count; ++comp) {
    SaoStatsInfo* s = &stats[comp];
    const uint32_t sx = comp == 0 ? 0 : enc->chromaShiftX;
    const uint32_t sy = comp == 0 ? 0 : enc->chromaShiftY;
    s->recStride = pre->stride[comp];
    s->rec = pre->origin[comp] + (ctu->pelY >> sy) * s->recStride + (ctu->pelX >> sx);
    s->leftEdge = ctu->pelX == 0 ? 1 : 0;
    s->topEdge = ctu->pelY == 0 ? 1 : 0;
    s->rightEdge = ctu->pelX + kCtuSize >= ctu->picWidth ? 255 : 0;
    s->bottomEdge = ctu->pelY + kCtuSize >= ctu->picHeight ? 255 : 0;
    s->width = static_cast<uint8_t>(ctu->validWidth >> sx);
    s->height = static_cast<uint8_t>(ctu->validHeight >> sy);
    const double lambda = comp == 0 ? LumaLambda(ctu) : ChromaLambda(ctu);
    // The price of "off" is one type bin of 0. For chroma it is charged once for Cb and Cr
    // together, because they share the coded type.
    const int64_t off = BinCost(ctu, lambda, CTX_SAO_TYPE, 0);
    for (int64_t& c : s->cost) c = off;
    s->chosenType = kSaoOff;
  }
}

// Leaves gathered[type] at 0 whenever it declines to collect, and the later steps read that as
// "type not available". It may be called repeatedly for the same type; only the first successful
// call adds to the sums.
void GetBOEOInfo(CtuEncodeContext* ctu, SaoStatsInfo* stats, int32_t comp, int32_t type) {
  if (type < 0 || type >= kSaoTypes || !ComponentOn(ctu, comp)) return;
  SaoStatsInfo* s = &stats[comp];
  if (s->gathered[type] != 0) return;
  const uint32_t k = QZE_GetKernelType();
  const uint8_t* org = comp == 0 ? ctu->orgY : (comp == 1 ? ctu->orgU : ctu->orgV);
  int16_t* resi = comp == 0 ? ctu->resiY : (comp == 1 ? ctu->resiU : ctu->resiV);
  const int32_t size = comp == 0 ? kCtuSize : kCtuSize / 2;
  const int32_t sizeIdx = comp == 0 ? 4 : 3;
  // The residual and SAD do not depend on the type, so they are computed on the first request and
  // kept for the others.
  if (s->residualDone == 0) {
    g_wrapSubPixelKernel[k][sizeIdx](org, size, s->rec, s->recStride, resi, size, size, size);
    s->ctuSad = g_wrapCalSadKernel[k][sizeIdx](org, size, s->rec, s->recStride, size, size);
    s->residualDone = 1;
  }
  if (s->ctuSad < kSaoMinCtuSad) return;
  const int32_t w = s->width;
  const int32_t h = s->height;
  if (type == kSaoBand) {
    // Outside intra pictures band offset stays ungathered, so it can never be decided there.
    if (!IsIntraFrame(ctu->frameType)) return;
    g_wrapStatSaoBandKernel[k][0](resi, size, s->rec, s->recStride, s->diffs[type], s->counts[type],
                                  w, h);
  } else if (type == kSaoEdge90) {
    // The vertical class compares each sample with those above and below. The last row is left out
    // because the row below is not final yet or lies outside the picture; on the top border the
    // first row goes too. A height of 64 gives 63 rows, or 62 starting at row 1 on the top border.
    const int32_t t = s->topEdge;
    g_wrapStatSaoEdge90Kernel[k][0](org + t * size, size, s->rec + t * s->recStride, s->recStride,
                                    s->diffs[type], s->counts[type], w, h - t - 1);
  } else if (type == kSaoEdge0) {
    // The same rule for columns: the last one lacks a final right neighbour, and the first one
    // lacks a left neighbour on the picture's left border.
    const int32_t l = s->leftEdge;
    g_wrapStatSaoEdge0Kernel[k][0](org + l, size, s->rec + l, s->recStride, s->diffs[type],
                                   s->counts[type], w - l - 1, h);
  } else {
    return;  // the diagonal classes are never gathered
  }
  s->gathered[type] = 1;
}

void CalSaoLumaRdo(CtuEncodeContext* ctu, SaoStatsInfo* luma) {
  const double lambda = LumaLambda(ctu);
  const EbacState* e = RdEngine(ctu);
  for (int32_t t = 0; t < kSaoTypes; ++t) {
    // In the second pass this skips the types settled in the first, whose offsets and costs remain
    // valid because their statistics are gathered only once.
    if (luma->gathered[t] == 0 || luma->decided[t] != 0) continue;
    int32_t offs[4];
    int64_t dist;
    uint32_t bits;
    if (t == kSaoBand) {
      dist = DecideBandOffsets(luma, lambda, offs);
      bits = EstimateEncodeSaoOffsetBoBitsRd(offs, 0, e);
    } else {
      dist = DecideEdgeOffsets(luma, t, lambda, offs);
      bits = EstimateEncodeSaoOffsetEoBitsRd(offs, 0, e);
    }
    luma->cost[t + 1] = dist + static_cast<int64_t>(lambda * bits);
    luma->decided[t] = 1;
  }
}

void CalSaoChromaRdo(CtuEncodeContext* ctu, SaoStatsInfo* stats) {
  const double lambda = ChromaLambda(ctu);
  const EbacState* e = RdEngine(ctu);
  SaoStatsInfo* cb = &stats[1];
  SaoStatsInfo* cr = &stats[2];
  for (int32_t t = 0; t < kSaoTypes; ++t) {
    // Cb's flags stand for the pair. If Cr gathered nothing, its counts are zero, so its offsets
    // come out as 0 with no distortion change.
    if (cb->gathered[t] == 0 || cb->decided[t] != 0) continue;
    int32_t offCb[4];
    int32_t offCr[4];
    int64_t dist;
    uint32_t bits;
    if (t == kSaoBand) {
      // Cb and Cr must use the same type but keep their own offsets and band positions, so each is
      // optimised alone and only the sum is compared.
      dist = DecideBandOffsets(cb, lambda, offCb) + DecideBandOffsets(cr, lambda, offCr);
      bits = EstimateEncodeSaoOffsetBoBitsRd(offCb, 1, e) + EstimateEncodeSaoOffsetBoBitsRd(offCr, 2, e);
    } else {
      dist = DecideEdgeOffsets(cb, t, lambda, offCb) + DecideEdgeOffsets(cr, t, lambda, offCr);
      bits = EstimateEncodeSaoOffsetEoBitsRd(offCr, 2, e) + EstimateEncodeSaoOffsetEoBitsRd(offCb, 1, e);
    }
    cb->cost[t + 1] = dist + static_cast<int64_t>(lambda * bits);
    cr->cost[t + 1] = cb->cost[t + 1];
    cb->decided[t] = 1;
    cr->decided[t] = 1;
  }
}

int64_t SaoRdoPk(CtuEncodeContext* ctu, SaoStatsInfo* luma) {
  int64_t best;
  const int32_t type = CheapestType(luma, &best);
  // SAO must be strictly cheaper than "off"; on a tie the component is cleared.
  if (type != kSaoOff && best < luma->cost[0]) {
    luma->chosenType = type;
    if (type == kSaoBand) {
      SaveBOCtuSaoParams(ctu->sao, 0, luma);
    } else {
      SaveEOCtuSaoParams(ctu->sao, 0, type, luma);
    }
    return best;
  }
  luma->chosenType = kSaoOff;
  ClearComponent(ctu->sao, 0);
  return luma->cost[0];
}

int64_t SaoChromaRdoPk(CtuEncodeContext* ctu, SaoStatsInfo* stats) {
  int64_t best;
  const int32_t type = CheapestType(&stats[1], &best);
  if (type != kSaoOff && best < stats[1].cost[0]) {
    for (int32_t comp = 1; comp < 3; ++comp) {
      stats[comp].chosenType = type;
      if (type == kSaoBand) {
        SaveBOCtuSaoParams(ctu->sao, comp, &stats[comp]);
      } else {
        SaveEOCtuSaoParams(ctu->sao, comp, type, &stats[comp]);
      }
    }
    return best;
  }
  for (int32_t comp = 1; comp < 3; ++comp) {
    stats[comp].chosenType = kSaoOff;
    ClearComponent(ctu->sao, comp);
  }
  return stats[1].cost[0];
}

int64_t CalSaoMergeDist(const SaoCtuParam* param, const SaoStatsInfo* stats) {
  int64_t dist = 0;
  for (int32_t comp = 0; comp < 3; ++comp) {
    const int32_t t = param->type[comp];
    if (t == kSaoOff) continue;
    // A candidate type without statistics cannot be judged, so the whole candidate gets a cost far
    // above real ones instead of counting as free.
    if (t < 0 || t >= kSaoTypes || stats[comp].gathered[t] == 0) return kSaoNoCost;
    // Bands are stored one place up, so a candidate starting at band 5 reads entries 6 to 9. Edge
    // offsets always belong to entries 1 to 4.
    const int32_t first = t == kSaoBand ? param->typeAux[comp] + 1 : 1;
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t at = first + i;
      if (at > 32) break;
      dist += OffsetDist(stats[comp].counts[t][at], stats[comp].diffs[t][at], param->offset[comp][i]);
    }
  }
  return dist;
}

// Leaves the better neighbour's parameters in ctu->sao and returns their cost. ctu->sao must point
// into an array laid out by CTU, as the neighbours are found at cur - 1 and cur - widthInCtus.
int64_t CalSaoMergeRdo(CtuEncodeContext* ctu, SaoStatsInfo* stats) {
  SaoCtuParam* cur = ctu->sao;
  cur->mergeMode = 0;
  if (ctu->ctuAddr == 0) return kSaoNoMerge;
  const double lambda = LumaLambda(ctu);
  const int64_t f1 = BinCost(ctu, lambda, CTX_SAO_MERGE, 1);
  const int64_t f0 = BinCost(ctu, lambda, CTX_SAO_MERGE, 0);
  const SaoCtuParam* above = ctu->ctuY > 0 ? cur - ctu->widthInCtus : nullptr;
  // In the first column no merge-left flag is coded, so merge-up costs a single bin. The CTU at
  // address 0 has already returned, so a row above exists.
  if (ctu->ctuX == 0) {
    GatherFor(ctu, stats, above);
    const int64_t cost = f1 + CalSaoMergeDist(above, stats);
    *cur = *above;
    // Has to follow the copy, which brings along the neighbour's own merge mode.
    cur->mergeMode = 2;
    return cost;
  }
  const SaoCtuParam* left = cur - 1;
  GatherFor(ctu, stats, left);
  int64_t cost = f1 + CalSaoMergeDist(left, stats);
  if (above == nullptr) {
    *cur = *left;
    cur->mergeMode = 1;
    return cost;
  }
  if (cost < kSaoNoMerge) {
    *cur = *left;
    cur->mergeMode = 1;
  } else {
    cost = kSaoNoMerge;
  }
  GatherFor(ctu, stats, above);
  // Merge-up comes after a declined merge-left: one bin of 0, then one bin of 1.
  const int64_t upCost = f0 + f1 + CalSaoMergeDist(above, stats);
  if (upCost < cost) {
    *cur = *above;
    cur->mergeMode = 2;
    cost = upCost;
  }
  return cost;
}

void RefreshFrameCtrlSAOPara(CtuEncodeContext* ctu) {
  FrameEncCtx* frame = ctu->frame;
  if (ctu->slice->sliceSaoLuma != 0 && ctu->sao->type[0] < 0) {
    // Row threads add concurrently, so the addition must be atomic; it orders no other data, so
    // relaxed is enough.
    frame->saoLumaOffCount.fetch_add(1, std::memory_order_relaxed);
  }
  if (ctu->slice->sliceSaoChroma != 0 && ctu->sao->type[1] < 0) {
    frame->saoChromaOffCount.fetch_add(1, std::memory_order_relaxed);
  }
}

void GetSaoCtuInfo(CtuEncodeContext* ctu) {
  SaoStatsInfo stats[3];
  std::memset(stats, 0, sizeof(stats));
  InitSaoStatsInfo(ctu, stats, 3);
  const int64_t merge = CalSaoMergeRdo(ctu, stats);
  // SaoRdoPk and SaoChromaRdoPk overwrite ctu->sao, so the merge result is saved first.
  const SaoCtuParam merged = *ctu->sao;
  CalSaoLumaRdo(ctu, &stats[0]);
  int64_t fresh = SaoRdoPk(ctu, &stats[0]);
  CalSaoChromaRdo(ctu, stats);
  fresh += SaoChromaRdoPk(ctu, stats);
  const double lambda = LumaLambda(ctu);
  // Early exit for a clearly good merge: it must be no worse than the fresh result and gain more
  // than 100 lambda. With lambda 10, a merge cost of -1000 is not enough but -1001 is.
  if (merged.mergeMode != 0 && merge <= fresh && static_cast<double>(merge) < -100.0 * lambda) {
    *ctu->sao = merged;
    return;
  }
  // Early exit for fresh parameters that beat both the unfiltered picture and the merge, with SAO
  // on for luma or chroma.
  if (fresh < 0 && fresh < merge && (ctu->sao->type[0] >= 0 || ctu->sao->type[1] >= 0)) {
    // The fresh decision rewrites only the component fields, so the mode left by the merge step
    // has to be reset.
    ctu->sao->mergeMode = 0;
    return;
  }
  // Neither shortcut held, so the types not yet gathered are added and the choice is made again
  // among all decided ones.
  GatherAll(ctu, stats);
  CalSaoLumaRdo(ctu, &stats[0]);
  fresh = SaoRdoPk(ctu, &stats[0]);
  CalSaoChromaRdo(ctu, stats);
  fresh += SaoChromaRdoPk(ctu, stats);
  if (merged.mergeMode != 0 && merge <= fresh) {
    *ctu->sao = merged;
  } else {
    ctu->sao->mergeMode = 0;
  }
  RefreshFrameCtrlSAOPara(ctu);
}

}  // namespace qze

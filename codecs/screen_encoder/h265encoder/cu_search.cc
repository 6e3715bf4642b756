/*
 * Runs the recursive CU search of a CTU and the gradient statistics that precede it.
 * CompressCtuForIframePframe picks the entry depth; from there CompressIFrameCtu tries a node's
 * own candidates and then, through DoNextDepthIntra, calls itself on the four quarters. The levels
 * talk through the CTU context: bestCu holds each depth's winner, codedCuList the chosen CUs in
 * coding order, and the engines of each depth the entropy state at the start, after the best
 * candidate and after the split. A node's winner is written to the CTU maps and the picture before
 * the next node starts, since later nodes predict from them.
 */
#include "codecs/screen_encoder/h265encoder/cu_search.h"

#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/adaptive_cu_depth.h"
#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/inter_decision.h"
#include "codecs/screen_encoder/h265encoder/intra.h"
#include "codecs/screen_encoder/h265encoder/merge_skip.h"
#include "codecs/screen_encoder/h265encoder/rdo.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc_inter.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"
#include "codecs/screen_encoder/h265encoder/scc_pal_reuse.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_rules.h"
#include "codecs/screen_encoder/h265encoder/skip_depth_faster.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

// One entropy state per depth and role: the start slot is loaded by the parent before the node is
// searched, the best slot holds the state after the node's winner, the split slot the state after
// its four quarters.
inline EbacState* Engine(CtuEncodeContext* ctu, int32_t depth, int32_t slot) {
  return &ctu->engines[depth][slot];
}

// A best CU of the depth exists and costs less than thr.
inline bool BestBelow(const CtuEncodeContext* ctu, int32_t depth, uint64_t thr) {
  const CuContext* best = ctu->bestCu[depth];
  return best != nullptr && best->cost < thr;
}

// The whole node lies inside the picture: its last unit's flag is set.
inline bool NodeInside(const CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  // One flag is enough because the last unit in z-order is the bottom-right one, and the picture
  // is a rectangle: if that corner is inside, so is the rest. At depth 2 and zpos 48 the flag read
  // is 48 + 4 * 4 - 1 = 63.
  return ctu->boundaryFlg[zpos + 4 * QuarterUnits(depth) - 1] != 0;
}

// Lays out the PUs of a CU. puX and puY are offsets from the CTU corner, not picture positions,
// and puZ is the z-order index of each PU's first unit. For an 8x8 CU at zpos 20 (four units, q =
// 1), 2NxN gives puZ 20 and 22, Nx2N gives 20 and 21, with two units per PU in both.
void SetPuGeometry(CuContext* cu, int32_t cuX, int32_t cuY) {
  const int32_t s = cu->width;
  const int32_t q = cu->unitCount / 4;
  switch (cu->partMode) {
    case kPart2NxN:
      cu->puCount = 2;
      cu->puWidth = s;
      cu->puHeight = s / 2;
      cu->puX[0] = cuX;
      cu->puY[0] = cuY;
      cu->puX[1] = cuX;
      cu->puY[1] = cuY + s / 2;
      cu->puZ[0] = cu->zpos;
      // The lower half starts at the third quarter in z-order, hence 2 * q, while the right half
      // of an Nx2N CU starts at the second.
      cu->puZ[1] = static_cast<uint8_t>(cu->zpos + 2 * q);
      break;
    case kPartNx2N:
      cu->puCount = 2;
      cu->puWidth = s / 2;
      cu->puHeight = s;
      cu->puX[0] = cuX;
      cu->puY[0] = cuY;
      cu->puX[1] = cuX + s / 2;
      cu->puY[1] = cuY;
      cu->puZ[0] = cu->zpos;
      cu->puZ[1] = static_cast<uint8_t>(cu->zpos + q);
      break;
    case kPartNxN:
      cu->puCount = 4;
      cu->puWidth = s / 2;
      cu->puHeight = s / 2;
      for (int32_t k = 0; k < 4; ++k) {
        cu->puX[k] = cuX + (k & 1) * s / 2;
        cu->puY[k] = cuY + (k >> 1) * s / 2;
        cu->puZ[k] = static_cast<uint8_t>(cu->zpos + k * q);
      }
      break;
    default:
      cu->puCount = 1;
      cu->puWidth = s;
      cu->puHeight = s;
      cu->puX[0] = cuX;
      cu->puY[0] = cuY;
      cu->puZ[0] = cu->zpos;
      break;
  }
  cu->unitsPerPu = cu->unitCount / cu->puCount;
}

// The node's result was abandoned or lost: the coded-CU list keeps what
// precedes the node and, when there is one, its current-depth candidate.
void TruncateToNode(CtuEncodeContext* ctu, int32_t depth, int32_t mark) {
  // Relies on the node's own candidate sitting exactly at index mark, ahead of any sub-CU entries,
  // so cutting the count drops the sub-CUs and nothing else.
  ctu->codedCuCount = mark + (ctu->bestCu[depth] != nullptr ? 1 : 0);
}

// Adds a sub-CU's result to the split record; 1 when the split must stop.
int32_t UpdateNextCuData(CtuEncodeContext* ctu, int32_t depth, CuContext* split, bool intra) {
  // Depth 3 has no level below it, so the guard keeps the index within bestCu. A sub-CU that ended
  // without a winner makes the whole split impossible, since part of the node would stay uncoded.
  CuContext* child = depth + 1 <= 3 ? ctu->bestCu[depth + 1] : nullptr;
  if (child == nullptr) {
    split->cost = kImpossibleCost;
    return 1;
  }
  split->cost += child->cost;
  split->distortion += child->distortion;
  split->bits += child->bits;
  split->counter0 += child->counter0;
  split->counter1 += child->counter1;
  // With intra set, the comparison against the current-depth candidate is left to the caller;
  // otherwise it is made here after each sub-CU.
  if (intra) return 0;
  // Summed in 64 bits and clamped to kFreshCost, so that adding an unset auxiliary cost cannot
  // wrap the 32-bit field round to a small value.
  split->auxCost0 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{split->auxCost0} + child->auxCost0, kFreshCost));
  split->auxCost1 = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{split->auxCost1} + child->auxCost1, kFreshCost));
  CuContext* current = ctu->bestCu[depth];
  if (current == nullptr) return 0;
  if (split->cost >= current->cost) {
    split->cost = kImpossibleCost;
    return 1;
  }
  // With the margin on, a split of a 32x32 node must be more than 2% cheaper: against a current
  // cost of 1000, a running total of 985 already ends it, while 979 lets it go on.
  if (depth == 1 && ctu->enc->tools.splitMarginOn != 0 &&
      !(0.98 * static_cast<double>(current->cost) > static_cast<double>(split->cost))) {
    split->cost = kImpossibleCost;
    return 1;
  }
  return 0;
}

// Searches the four quarters and lets them replace the node's own candidate if their total is
// cheaper. Returns 1 when the split was abandoned part way, 0 otherwise, including when it was not
// tried. Expects cuListMark[depth] to hold the list length from before the node's first candidate.
int32_t DoNextDepthIntra(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, bool allowed,
                         bool wanted) {
  const int32_t mark = ctu->cuListMark[depth];
  ctu->cuListMark[depth] = mark + 1;
  if (!allowed || !wanted) return 0;
  const bool noRdo = ctu->enc->tools.noRdoFlag != 0;
  // The split record is picked by the node's place in the coded-CU list; the clamp keeps the index
  // inside the pool when the list is full.
  CuContext* split = &ctu->splitPool[depth][std::min(mark, kMaxCodedCus - 1)];
  InitNextCuData(ctu, split, zpos, depth + 1);
  const int32_t q = QuarterUnits(depth);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t zk = zpos + k * q;
    // A quarter whose first unit is outside the picture has nothing to code and adds no cost.
    if (ctu->boundaryFlg[zk] == 0) continue;
    // Sub-CUs are coded one after the other, so the first starts from the parent's entry state and
    // each later one from the state left by the winner before it. Starting them all from the
    // parent's state would misjudge their bits.
    CopyFromRd(Engine(ctu, depth + 1, kStartEngine),
               k == 0 ? Engine(ctu, depth, kStartEngine) : Engine(ctu, depth + 1, kBestEngine));
    ctu->subCuIdx = static_cast<uint8_t>(k);
    CompressIFrameCtu(ctu, depth + 1, zk);
    CuContext* current = ctu->bestCu[depth];
    // Costs only add up, so a partial sum that reaches the current cost can't recover: with a
    // current cost of 900 and 950 after two sub-CUs, the last two are not searched. The sub-CUs
    // already listed are removed.
    if (UpdateNextCuData(ctu, depth, split, true) != 0 ||
        (current != nullptr && split->cost >= current->cost)) {
      TruncateToNode(ctu, depth, mark);
      return 1;
    }
  }
  if (!noRdo) {
    CopyFromRd(Engine(ctu, depth, kSplitEngine), Engine(ctu, depth + 1, kBestEngine));
    // A node that crosses the picture edge has its split inferred by the standard, with no flag in
    // the stream, so no flag cost is charged.
    if (NodeInside(ctu, depth, zpos)) {
      AddSplitCost(ctu, Engine(ctu, depth, kSplitEngine), split, depth);
    }
  }
  CuContext* current = ctu->bestCu[depth];
  // A tie goes to the undivided CU. The sub-CUs have overwritten the maps and the reconstruction
  // by now; CompressIFrameCtu puts the winner's data back afterwards.
  if (current != nullptr && split->cost >= current->cost) {
    TruncateToNode(ctu, depth, mark);
    return 0;
  }
  // The split won, so its end state becomes the node's best state, from which the next sibling
  // starts.
  CopyFromRd(Engine(ctu, depth, kBestEngine), Engine(ctu, depth, kSplitEngine));
  if (current != nullptr) {
    // The current-depth candidate (at index mark) leaves the list.
    for (int32_t i = mark; i + 1 < ctu->codedCuCount; ++i) {
      // With mark 2 and the list a, b, current, s0 to s3, the entries from s0 on move down one
      // place and the count goes from 7 to 6, which keeps coding order.
      ctu->codedCuList[i] = ctu->codedCuList[i + 1];
    }
    --ctu->codedCuCount;
  }
  ctu->bestCu[depth] = split;
  return 0;
}

// The further trials of an 8x8 node after its 2Nx2N candidates: four intra PUs, then pairs of
// block-copy PUs on screen frames. An already cheap best skips the NxN intra trial but can still
// reach the block-copy ones.
void DoCurrentDepth3Intra(CtuEncodeContext* ctu, int32_t zpos) {
  const int32_t t = ctu->sccTypeMap[zpos];
  const int32_t c = GetFrameSccType(ctu->frame);
  const CuContext* best = ctu->bestCu[3];
  uint64_t cur;
  if (best != nullptr && best->cost < ctu->slice->earlyExitThrC[3]) {
    cur = best->cost;
  } else {
    if (t != 5 || c == 1) DoIntraPredict(ctu, 3, kPartNxN, zpos);
    best = ctu->bestCu[3];
    // Without any candidate the cost counts as the largest 32-bit value, so the bar below cannot
    // be met by it.
    cur = best != nullptr ? best->cost : 0xFFFFFFFFu;
  }
  if (ctu->ibcOn == 0 || c != kFrameSccScreen || ctu->enc->tools.ibcDepth3On == 0) return;
  // Two block-copy PUs are tried only where the best so far is worth more
  // than a few vector bits; the 8x4 pair only when the 4x8 pair did not
  // already beat that bar.
  const uint64_t lambda = ctu->slice->lambdaInt;
  // Works out as the larger of 56 and (lambda * 15) >> 13, because the tested value is that same
  // product shifted by three more bits. A lambda of 65536 tests as 15 and gives 120; a lambda of
  // 20000 tests as 4 and gives 56, where the formula alone would give 36.
  const uint64_t bar = ((lambda * 120) >> 19) > 6 ? (lambda * 15) >> 13 : 56;
  if (best != nullptr && cur < bar) return;
  const uint64_t nx2n = DoIBCNx2N(ctu, zpos);
  if (std::min(nx2n, cur) >= bar) DoIBC2NxN(ctu, zpos);
}

// The current-depth decisions of an intra-picture node; 1 when the split may
// still be searched.
int32_t DoCurrentDepthIntra(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, bool splitWanted) {
  const int32_t t = ctu->sccTypeMap[zpos];
  const int32_t c = GetFrameSccType(ctu->frame);
  if (t != 5 || c == 1) DoIntraPredict(ctu, depth, kPart2Nx2N, zpos);
  // A block-copy skip settles the CU: no palette, no partitions, no split.
  int32_t stop = 0;
  // Block copy of a whole CU is tried for 16x16 and 8x8 nodes only, and not when the best so far
  // is under the slice's early-exit threshold.
  if (ctu->ibcOn != 0 && c == kFrameSccScreen && depth >= 2 &&
      !BestBelow(ctu, depth, ctu->slice->earlyExitThrA[depth])) {
    stop = DoIBC2Nx2N(ctu, depth, zpos);
  }
  // A cheap palette CU ends the node: no NxN trial, no split.
  const bool paletteStop = stop == 0 && ctu->ibcOn != 0 && ctu->enc->tools.paletteOn != 0 && depth >= 1 &&
                           CallDoPaletteMode(ctu, depth, zpos) != 0;
  if (stop == 0 && !paletteStop && splitWanted && depth == 3) {
    DoCurrentDepth3Intra(ctu, zpos);
    // No split can fill an 8x8 node, so if the trials left it empty, NxN intra is run whatever the
    // type map says.
    if (ctu->bestCu[3] == nullptr) DoIntraPredict(ctu, 3, kPartNxN, zpos);
  }
  if (ctu->bestCu[depth] != nullptr) {
    // The split flag costs the same whichever candidate wins, so it is charged once, to the
    // winner, after the trials have been compared.
    AddSplitCost(ctu, Engine(ctu, depth, kBestEngine), ctu->bestCu[depth], depth);
  }
  return (stop == 0 && !paletteStop) ? 1 : 0;
}

// Runs IntraRdo on the node's winner, PU by PU and then once more with the last argument set.
// Winners that are not intra are left as they are.
void SaveCompressResultForQ4(CtuEncodeContext* ctu, int32_t depth) {
  CuContext* q = ctu->bestCu[depth];
  if (q == nullptr || q->predMode != kPredIntra) return;
  for (int32_t pu = 0; pu < q->puCount; ++pu) IntraRdo(q, pu, false);
  IntraRdo(q, 0, true);
}

// Counterpart of DoCurrentDepthIntra when noRdoFlag is set: candidates are chosen first and
// IntraRdo follows for the winner alone. It returns 1 when the split may still be searched and
// does not charge a split flag.
int32_t DoCurrentDepthIntraNoRdo(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  const int32_t t = ctu->sccTypeMap[zpos];
  const int32_t c = GetFrameSccType(ctu->frame);
  // The flags of all four depths share one array: the smallest node spans four units, so zpos +
  // depth never collides. A 16x16 node at zpos 32 reads entry 34, the 8x8 node at the same place
  // entry 35.
  const int32_t node = ctu->sccNodeFlag[zpos + depth];
  if (depth <= 2) {
    if (c == 1 || t != 5) DoIntraPredict(ctu, depth, kPart2Nx2N, zpos);
  } else {
    if (node == 1 && (c == 1 || t != 5)) DoIntraPredict(ctu, 3, kPart2Nx2N, zpos);
    // Makes sure an 8x8 node is not left without a candidate when the type or node flag ruled the
    // first trial out.
    if (ctu->bestCu[3] == nullptr) DoIntraPredict(ctu, 3, kPart2Nx2N, zpos);
  }
  // Block copy where the node looks like text (or the depth rules left it
  // whole), unless the best so far is already cheap.
  int32_t stop = 0;
  const bool textLike = t == 5 || node == 0;
  const bool ibcHere = depth == 2 ? textLike : (depth == 3 && (textLike || t == 0));
  if (ctu->ibcOn != 0 && c == kFrameSccScreen && ibcHere &&
      !BestBelow(ctu, depth, ctu->slice->earlyExitThrB[depth])) {
    stop = DoIBC2Nx2N(ctu, depth, zpos);
  }
  bool paletteStop = false;
  if (stop == 0 && ctu->ibcOn != 0 && ctu->enc->tools.paletteOn != 0 && depth >= 1) {
    // Only the trials above depth 3 may end the node early.
    if (depth <= 2) {
      paletteStop = CallDoPaletteMode(ctu, depth, zpos) != 0;
    } else {
      DoPaletteMode(ctu, depth, zpos);
    }
  }
  // Placed after the block-copy and palette trials, so that an intra CU that lost to them costs no
  // further work.
  if (ctu->bestCu[depth] != nullptr) SaveCompressResultForQ4(ctu, depth);
  return ((stop != 0 && depth <= 2) || paletteStop) ? 0 : 1;
}

}  // namespace

// Finds a record in the pools laid out by InitCuContextInfo: four records per CU position,
// positions counted in CUs of that depth. At depth 2, zpos 48 is position 48 >> 4 = 3, so record 1
// is entry 13. A non-zero poolOffset is meant for depth 3, whose partitions have pools 4 to 6.
CuContext* GetCuPtr(CtuEncodeContext* ctu, int32_t depth, int32_t poolOffset, int32_t zpos,
                    int32_t record) {
  const int32_t position = zpos >> (8 - 2 * depth);
  return &ctu->cuPool[depth + poolOffset][position * 4 + record];
}

// Fills in what stays fixed for a record, so InitCu can leave it alone for each trial. Pools 0 to
// 3 hold the 2Nx2N CUs of the four depths, pools 4 to 6 the 8x8 partitions. The order must match
// GetCuPtr and the pool offsets in the header. The largest zpos is 63 * 4 = 252, which still fits
// its byte.
void InitCuContextInfo(CtuEncodeContext* ctu) {
  const Qz265EncoderObject* enc = ctu->enc;
  static const int32_t kPositions[7] = {1, 4, 16, 64, 64, 64, 64};
  static const uint8_t kPartOfPool[7] = {kPart2Nx2N, kPart2Nx2N, kPart2Nx2N, kPart2Nx2N,
                                         kPart2NxN,  kPartNx2N,  kPartNxN};
  for (int32_t pool = 0; pool < 7; ++pool) {
    const int32_t depth = pool < 4 ? pool : 3;
    const int32_t units = 256 >> (2 * depth);
    for (int32_t p = 0; p < kPositions[pool]; ++p) {
      for (int32_t r = 0; r < 4; ++r) {
        CuContext* cu = &ctu->cuPool[pool][p * 4 + r];
        cu->depth = static_cast<uint8_t>(depth);
        cu->zpos = static_cast<uint8_t>(p * units);
        cu->partMode = kPartOfPool[pool];
        cu->unitCount = static_cast<uint16_t>(units);
        cu->width = kCtuSize >> depth;
        cu->height = cu->width;
        cu->cwidth = cu->width >> enc->chromaShiftX;
        cu->cheight = cu->height >> enc->chromaShiftY;
        cu->sizeIdx = GetBlockSize(cu->width, cu->height);
        cu->chromaSizeIdx = GetBlockSize(cu->cwidth, cu->cheight);
        const int32_t raster = g_zscanToRaster[cu->zpos];
        SetPuGeometry(cu, g_rasterToPelX[raster], g_rasterToPelY[raster]);
      }
    }
  }
}

// Clears what an earlier trial left in a record and places it in the current CTU. Depth, partition
// and sizes are not touched; they come from InitCuContextInfo. The cost starts at kFreshCost,
// which marks the record as not yet evaluated, and a reference index of -1 means no motion.
void InitCu(CtuEncodeContext* ctu, CuContext* cu, int32_t zpos, uint8_t predMode) {
  const int32_t raster = g_zscanToRaster[zpos];
  cu->predMode = predMode;
  cu->pelX = ctu->pelX + g_rasterToPelX[raster];
  cu->pelY = ctu->pelY + g_rasterToPelY[raster];
  cu->skipFlag = 0;
  cu->estimateMode = 1;
  cu->tuSplit = 0;
  cu->hasResidual = 0;
  std::memset(cu->cbfY, 0, sizeof(cu->cbfY));
  std::memset(cu->cbfU, 0, sizeof(cu->cbfU));
  std::memset(cu->cbfV, 0, sizeof(cu->cbfV));
  for (MvField& m : cu->mvField) {
    m.refIdx[0] = m.refIdx[1] = -1;
    m.refPoc[0] = m.refPoc[1] = 0;
    m.mv[0] = m.mv[1] = 0;
  }
  std::memset(cu->mergeFlag, 0, sizeof(cu->mergeFlag));
  std::memset(cu->mergeIdx, 0, sizeof(cu->mergeIdx));
  std::memset(cu->mvd, 0, sizeof(cu->mvd));
  std::memset(cu->mvpIdx, 0, sizeof(cu->mvpIdx));
  cu->qp = ctu->ctuQp[zpos];
  cu->qpDelta = 0;
  cu->cost = kFreshCost;
  cu->distortion = 0;
  cu->bits = 0;
  cu->modeBits = 0;
  cu->resiBits = 0;
  cu->skipFlagBits = 0;
  cu->auxCost0 = static_cast<uint32_t>(kFreshCost);
  cu->auxCost1 = static_cast<uint32_t>(kFreshCost);
  cu->counter0 = 0;
  cu->counter1 = 0;
  cu->chromaMode = 36;
  cu->paletteUsed = 0;
  cu->integerLambda = ctu->lambdaInt;
  cu->sqrtLambda = ctu->lambdaSqrt;
}

// Prepares the record that sums up four sub-CUs, so its costs start at 0 rather than at
// kFreshCost. The depth passed is that of the sub-CUs, one more than the node's; CompressIFrameCtu
// later tells a split winner from an undivided one by it.
void InitNextCuData(CtuEncodeContext* ctu, CuContext* split, int32_t zpos, int32_t depth) {
  const int32_t raster = g_zscanToRaster[zpos];
  split->depth = static_cast<uint8_t>(depth);
  split->zpos = static_cast<uint8_t>(zpos);
  split->pelX = ctu->pelX + g_rasterToPelX[raster];
  split->pelY = ctu->pelY + g_rasterToPelY[raster];
  split->cost = 0;
  split->distortion = 0;
  split->bits = 0;
  split->counter0 = 0;
  split->counter1 = 0;
  split->auxCost0 = 0;
  split->auxCost1 = 0;
  split->integerLambda = ctu->lambdaInt;
  split->sqrtLambda = ctu->lambdaSqrt;
}

// Finds which neighbouring samples exist and are already coded. Left and above only need the
// picture edge checked; the two corners also depend on z-order, where a unit with a lower index
// than the block's was coded earlier.
void InitCuNeighborBlockAvail(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, bool wholeCu) {
  const int32_t x = wholeCu ? cu->puX[0] : cu->puX[pu];  // offsets in the CTU
  const int32_t y = wholeCu ? cu->puY[0] : cu->puY[pu];
  const int32_t w = wholeCu ? cu->width : cu->puWidth;
  const int32_t h = wholeCu ? cu->height : cu->puHeight;
  const int32_t z = g_rasterToZscan[(y >> 2) * 16 + (x >> 2)];
  const bool left = ctu->pelX + x > 0;
  const bool above = ctu->pelY + y > 0;
  cu->leftAvail = left ? 1 : 0;
  cu->aboveAvail = above ? 1 : 0;
  cu->aboveLeftAvail = (left && above) ? 1 : 0;
  // Above-right: inside the picture and already coded.
  bool aboveRight = false;
  if (above && ctu->pelX + x + w < ctu->picWidth) {
    if (y == 0) {
      // The row above: the CTU above, or the one above-right when the block
      // reaches the CTU's right edge.
      aboveRight = x + w < kCtuSize || ctu->aboveRightAvail != 0;
    } else if (x + w < kCtuSize) {
      // A 16x16 block at (0, 16) has z 32 and its above-right unit z 26, so it is available. For
      // the block at (16, 16), z is 48 and the unit's z is 74, so it is not. A block at the CTU's
      // right edge below the top row has no above-right, as the next CTU is not coded yet.
      const int32_t zn = g_rasterToZscan[((y - 1) >> 2) * 16 + ((x + w) >> 2)];
      aboveRight = zn < z;
    }
  }
  cu->aboveRightAvail = aboveRight ? 1 : 0;
  bool belowLeft = false;
  // At the CTU's bottom edge the below-left samples belong to the next CTU row, which comes later,
  // so they count as missing.
  if (left && y + h < kCtuSize && ctu->pelY + y + h < ctu->picHeight) {
    if (x == 0) {
      belowLeft = true;  // the CTU to the left is complete
    } else {
      // A 16x16 block at (32, 0) has z 64 and its below-left unit z 53: available. At (16, 0) the
      // figures are 16 and 37: not yet coded.
      const int32_t zn = g_rasterToZscan[((y + h) >> 2) * 16 + ((x - 1) >> 2)];
      belowLeft = zn < z;
    }
  }
  cu->belowLeftAvail = belowLeft ? 1 : 0;
}

// Records a new best candidate of a node. If the last entry is the same node at the same depth it
// is replaced, so a node keeps a single entry however often its best changes, which
// DoNextDepthIntra and TruncateToNode count on.
void UpdateBestCuBuffer(CtuEncodeContext* ctu, CuContext* cu) {
  const int32_t n = ctu->codedCuCount;
  if (n > 0) {
    CuContext* last = ctu->codedCuList[n - 1];
    if (last->zpos == cu->zpos && last->depth == cu->depth) {
      ctu->codedCuList[n - 1] = cu;
      return;
    }
  }
  if (n < kMaxCodedCus) ctu->codedCuList[ctu->codedCuCount++] = cu;
}

// Publishes a CU to the CTU maps and the unfiltered picture, where later CUs read it as a
// neighbour. A CU's units are consecutive in z-order, so each map is filled as one run from zpos.
int32_t CopyCuData2CtuData(CtuEncodeContext* ctu, CuContext* cu) {
  const int32_t z = cu->zpos;
  const int32_t n = cu->unitCount;
  std::memset(ctu->predModeMap + z, cu->predMode, n);
  std::memset(ctu->depthMap + z, cu->depth, n);
  std::memset(ctu->skipMap + z, cu->skipFlag, n);
  std::memset(ctu->tuSplitMap + z, cu->tuSplit, n);
  cu->hasResidual = ((cu->cbfY[0] | cu->cbfU[0] | cu->cbfV[0]) & 1) != 0 ? 1 : 0;
  // Per unit: whether its luma transform block has coefficients (the
  // deblocking strengths read it for every kind of CU).
  for (int32_t k = 0; k < 4; ++k) {
    // With split transforms, bit 1 of each quarter's cbf says whether that quarter has
    // coefficients; without, bit 0 of the first entry holds for the whole CU.
    std::memset(ctu->cbfMap + z + k * (n / 4), cu->tuSplit ? (cu->cbfY[k] >> 1) & 1 : cu->cbfY[0] & 1,
                n / 4);
  }
  if (cu->predMode == kPredIntra) {
    const int32_t q = n / 4;
    for (int32_t k = 0; k < 4; ++k) {
      const uint8_t mode = cu->partMode == kPartNxN ? cu->lumaMode[k] : cu->lumaMode[0];
      std::memset(ctu->lumaDirMap + z + k * q, mode, q);
    }
    // Intra units get reference indices of -1, which overwrites any motion a losing inter
    // candidate or sub-CU left in the map.
    MvField none;
    std::memset(&none, 0, sizeof(none));
    none.refIdx[0] = none.refIdx[1] = -1;
    for (int32_t i = 0; i < n; ++i) ctu->mvMap[z + i] = none;
  } else {
    std::memset(ctu->lumaDirMap + z, 1, n);  // DC for neighbours' candidate lists
    for (int32_t i = 0; i < n; ++i) ctu->mvMap[z + i] = cu->mvField[0];
    if (cu->partMode != kPart2Nx2N) {
      const int32_t q = n / 4;
      for (int32_t k = 0; k < 4; ++k) {
        // In z-order the lower PU of a 2NxN CU covers quarters 2 and 3, while the right PU of an
        // Nx2N CU covers quarters 1 and 3.
        const bool second = cu->partMode == kPart2NxN ? k >= 2 : (k & 1) != 0;
        for (int32_t i = 0; i < q; ++i) ctu->mvMap[z + k * q + i] = cu->mvField[second ? 1 : 0];
      }
    }
  }
  const uint32_t kernel = QZE_GetKernelType();
  const int32_t x = cu->pelX - ctu->pelX;
  const int32_t y = cu->pelY - ctu->pelY;
  const int32_t cx = x >> ctu->enc->chromaShiftX;
  const int32_t cy = y >> ctu->enc->chromaShiftY;
  g_wrapCopyPixelKernel[kernel][cu->sizeIdx](cu->rec, cu->width, ctu->recY + y * ctu->recStrideY + x,
                                             ctu->recStrideY, cu->width, cu->height);
  // The record keeps its three planes back to back. For a 16x16 CU with chroma halved both ways, U
  // starts at byte 256 and V at 320.
  const uint8_t* recU = cu->rec + cu->width * cu->height;
  const uint8_t* recV = recU + cu->cwidth * cu->cheight;
  g_wrapCopyPixelKernel[kernel][cu->chromaSizeIdx](recU, cu->cwidth, ctu->recU + cy * ctu->recStrideC + cx,
                                                   ctu->recStrideC, cu->cwidth, cu->cheight);
  g_wrapCopyPixelKernel[kernel][cu->chromaSizeIdx](recV, cu->cwidth, ctu->recV + cy * ctu->recStrideC + cx,
                                                   ctu->recStrideC, cu->cwidth, cu->cheight);
  return 0;
}

// Searches one node in intra and inter pictures alike. The caller must have loaded the start
// engine of this depth. On return bestCu[depth] is the winner or null, and the coded-CU list, the
// maps and the picture match it.
void CompressIFrameCtu(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  int32_t doCurrent = 1;
  int32_t splitWanted = 1;
  // Cleared so the previous sibling's winner at this depth is not taken for a candidate of this
  // node.
  ctu->bestCu[depth] = nullptr;
  if (depth == 1) ResetPalReuseMemory(ctu);
  ctu->cuListMark[depth] = ctu->codedCuCount;
  const bool inside = NodeInside(ctu, depth, zpos);
  GetBoundaryCurrentDepthAndSplitFlag(ctu, depth, zpos, inside, &doCurrent, &splitWanted);
  const ToolSwitches& tools = ctu->enc->tools;
  const bool inter = !IsIntraFrame(ctu->frameType);
  // Inter pictures: the adaptive depth range of the unit decides which
  // depths are tried at all.
  if (inter && depth > 0 && ctu->minDepth[zpos] > depth) doCurrent = 0;
  int32_t interStop = 0;
  // Reset for each node, as the test further down would otherwise act on a flag set for an earlier
  // CU.
  ctu->inter.skipIntraFlag = 0;
  if (inter && doCurrent != 0 && depth == 3 && Depth3IntraShortcut(ctu, zpos)) {
    // Intra neighbours on both sides: no merge, skip or motion search for
    // the 8x8 CU; the screen-content tools and intra remain.
    if (DoCurrentDepthOfSccInter(ctu, depth, zpos) != 0) interStop = 1;
  } else if (inter && doCurrent != 0) {
    // Counts luma samples: 4096 for a 64x64 CU, then 1024, 256 and 64 for the smaller ones.
    ctu->enc->interCuSamplesSearched.fetch_add(uint64_t{4096} >> (2 * depth), std::memory_order_relaxed);
    interStop = DoInterCurrentDepth(ctu, depth, zpos);
    if (interStop == 0 && DoCurrentDepthOfSccInter(ctu, depth, zpos) != 0) interStop = 1;
  }
  if (interStop != 0 && depth > 0 && ctu->bestCu[depth] != nullptr) {
    // A skip that leaves nothing worth coding: no intra mode can pay.
    AddSplitCost(ctu, Engine(ctu, depth, kBestEngine), ctu->bestCu[depth], depth);
  } else if (depth > 0 && doCurrent != 0 && inter && ctu->inter.skipIntraFlag != 0 &&
             ctu->bestCu[depth] != nullptr) {
    // The merge residual is small: no intra mode is tried for this CU.
    ctu->enc->intraTrialsLeftOut.fetch_add(1, std::memory_order_relaxed);
    AddSplitCost(ctu, Engine(ctu, depth, kBestEngine), ctu->bestCu[depth], depth);
  } else if (depth > 0 && doCurrent != 0) {
    const int32_t r = tools.noRdoFlag != 0 ? DoCurrentDepthIntraNoRdo(ctu, depth, zpos)
                                           : DoCurrentDepthIntra(ctu, depth, zpos, splitWanted != 0);
    splitWanted = (splitWanted != 0 && r != 0) ? 1 : 0;
  }
  if (inter && doCurrent != 0) {
    const CuContext* current = ctu->bestCu[depth];
    SetAdaptDepthCost(ctu, depth, zpos,
                      interStop != 0 || (current != nullptr && current->skipFlag != 0 &&
                                         current->predMode == kPredInter));
  }
  if (depth == 0) splitWanted = 1;
  CuContext* best = ctu->bestCu[depth];
  const uint32_t thr = tools.effectiveQualitySet <= 2 ? ctu->slice->earlyExitThrC[depth]
                                                     : ctu->slice->earlyExitThrA[depth];
  if (!inter && best != nullptr && best->cost < thr) splitWanted = 0;
  // Inter pictures: only the screen-content sets stop early on a cheap
  // current-depth CU; set 2 prunes 16x16 CUs by their own thresholds below.
  if (inter && tools.effectiveQualitySet >= 3 && best != nullptr &&
      best->cost <= ctu->slice->earlyExitThrA[depth]) {
    splitWanted = 0;
  }
  // splitWanted counts only below depth 0 and only if the node has a candidate. At depth 0, or
  // with no candidate, the split goes ahead unless the inter search has stopped the node.
  bool wanted = interStop == 0 && ((best != nullptr && depth > 0) ? splitWanted != 0 : true);
  // A node with a candidate of its own stops at the unit's largest depth;
  // one without a candidate still splits, so the CTU is always covered.
  if (inter && doCurrent != 0 && best != nullptr && ctu->maxDepth[zpos] <= depth) wanted = false;
  if (inter && depth == 2 && tools.depth2SkipCheckOn != 0 && tools.effectiveQualitySet <= 2) {
    const bool enable = ctu->frameType == kFrameP || ctu->frameType == kFrameAltP || tools.depth2SkipPOnly == 0;
    SkipDepthFaster(ctu, zpos, enable, !inside, &wanted);
  }
  // 8x8 is the smallest CU, so depth 3 is passed as not allowed. The call is made even when no
  // split is wanted, and then returns without a search.
  DoNextDepthIntra(ctu, depth, zpos, depth != 3, wanted);
  best = ctu->bestCu[depth];
  // A split winner carries the depth of its sub-CUs, which have already written their own data. An
  // undivided winner is copied only now, so that it also overwrites whatever the losing sub-CUs
  // wrote.
  if (best != nullptr && best->depth == depth) {
    if (CopyCuData2CtuData(ctu, best) != 0) {
      QZE_LOGE(ctu->enc->params.logCallback, "CopyCuData2CtuData: CopyCuCommonData err!\n");
    }
  }
}

void CompressCtuFaster(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  CompressIFrameCtu(ctu, depth, zpos);
}

void CompressCtuForIframePframe(CtuEncodeContext* ctu) {
  if (IsIntraFrame(ctu->frameType)) {
    if (ctu->enc->tools.noRdoFlag != 0) {
      CalAngIndexFor32x32Block(ctu);
      SelCuDepth(ctu);
    }
    CompressIFrameCtu(ctu, 0, 0);
  } else {
    // Comes before the depth decision and the search, because each node records its cost through
    // SetAdaptDepthCost as it is searched.
    ResetAdaptDepthCosts(ctu);
    if (ctu->enc->tools.adaptCuDepthOn != 0) {
      AdaptDepthForCtu(ctu);
    } else {
      ctu->wholeCtuAtDepth0 = 1;
    }
    if (ctu->wholeCtuAtDepth0 != 0) {
      CompressCtuFaster(ctu, 0, 0);
    } else {
      CompressCtuSpeed(ctu);
    }
  }
}

// Borrows the 64x64 inter record to collect merge candidates before any search has run; its
// earlier contents are reset here.
void AdaptDepthForCtu(CtuEncodeContext* ctu) {
  CuContext* cu = GetCuPtr(ctu, 0, 0, 0, kRecordInter);
  InitCu(ctu, cu, 0, kPredInter);
  cu->partMode = kPart2Nx2N;
  MvField cands[kMaxMergeCand];
  const int32_t count = GetMergeCands(ctu, cu, cands);
  AdapthDepthDecide(ctu, cands, count);
}

// Leaves depth 0 out altogether: no 64x64 candidate, no split record and no summed cost. The
// result is the coded-CU list and the maps, and the last entropy state is in the best engine of
// depth 1.
void CompressCtuSpeed(CtuEncodeContext* ctu) {
  const int32_t q = QuarterUnits(0);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t zk = k * q;
    if (ctu->boundaryFlg[zk] == 0) continue;
    // Each quadrant starts from the state the previous one left.
    CopyFromRd(Engine(ctu, 1, kStartEngine),
               k == 0 ? Engine(ctu, 0, kStartEngine) : Engine(ctu, 1, kBestEngine));
    ctu->subCuIdx = static_cast<uint8_t>(k);
    CompressCtuFaster(ctu, 1, zk);
  }
}

// Computes gradient variances and directional gradient sums for blocks of 4x4 up to 32x32. Only
// the 4x4 level reads samples; larger blocks add up sums and squared sums, since a block's
// variance can't be had from its quarters' variances alone.
void PreAnalyseCtu(CtuEncodeContext* ctu) {
  const uint32_t k = QZE_GetKernelType();
  int32_t s4[kUnitsPerCtu];
  uint32_t ss4[kUnitsPerCtu];
  int32_t gx4[kUnitsPerCtu];
  int32_t gy4[kUnitsPerCtu];
  for (int32_t z = 0; z < kUnitsPerCtu; ++z) {
    const int32_t r = g_zscanToRaster[z];
    // The gradient planes hold just this CTU, 64 samples to a row.
    const int32_t offset = g_rasterToPelY[r] * 64 + g_rasterToPelX[r];
    g_wrapCalcSumAndSS4x4[k][0](ctu->gradientP + offset, &s4[z], &ss4[z]);
    g_wrapCalcSum4x4[k][0](ctu->gradientX + offset, &gx4[z]);
    g_wrapCalcSum4x4[k][0](ctu->gradientY + offset, &gy4[z]);
    // N times the squared sum minus the sum squared, over N squared, is the variance; for 16
    // samples the divisor is 256, a shift by 8. Eight samples of 0 and eight of 8 give (16 * 512 -
    // 64 * 64) >> 8 = 16.
    const int64_t var = (16 * static_cast<int64_t>(ss4[z]) - static_cast<int64_t>(s4[z]) * s4[z]) >> 8;
    ctu->gradVar4[z] = static_cast<uint32_t>(var);
  }
  // Larger blocks combine their four quarters in z-order.
  int64_t s8[64], ss8[64];
  for (int32_t b = 0; b < 64; ++b) {
    s8[b] = ss8[b] = 0;
    ctu->gx8[b] = ctu->gy8[b] = 0;
    for (int32_t i = 0; i < 4; ++i) {
      s8[b] += s4[4 * b + i];
      ss8[b] += ss4[4 * b + i];
      ctu->gx8[b] += gx4[4 * b + i];
      ctu->gy8[b] += gy4[4 * b + i];
    }
    // The same formula for 64 samples, where N squared is 4096 and the shift 12; the 16x16 and
    // 32x32 levels shift by 16 and 20 for 256 and 1024 samples.
    ctu->gradVar8[b] = static_cast<uint32_t>((64 * ss8[b] - s8[b] * s8[b]) >> 12);
  }
  int64_t s16[16], ss16[16];
  for (int32_t b = 0; b < 16; ++b) {
    s16[b] = ss16[b] = 0;
    ctu->gx16[b] = ctu->gy16[b] = 0;
    for (int32_t i = 0; i < 4; ++i) {
      s16[b] += s8[4 * b + i];
      ss16[b] += ss8[4 * b + i];
      ctu->gx16[b] += ctu->gx8[4 * b + i];
      ctu->gy16[b] += ctu->gy8[4 * b + i];
    }
    ctu->gradVar16[b] = static_cast<uint32_t>((256 * ss16[b] - s16[b] * s16[b]) >> 16);
  }
  for (int32_t b = 0; b < 4; ++b) {
    int64_t s = 0, ss = 0;
    ctu->gx32[b] = ctu->gy32[b] = 0;
    for (int32_t i = 0; i < 4; ++i) {
      s += s16[4 * b + i];
      ss += ss16[4 * b + i];
      ctu->gx32[b] += ctu->gx16[4 * b + i];
      ctu->gy32[b] += ctu->gy16[4 * b + i];
    }
    // Needs 64 bits: with samples of 255 throughout, 1024 * ss is about 68 billion.
    ctu->gradVar32[b] = static_cast<uint32_t>((1024 * ss - s * s) >> 20);
  }
}

}  // namespace qze

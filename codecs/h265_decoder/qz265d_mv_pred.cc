// Motion vector prediction: the merge and AMVP candidate lists of a
// prediction unit from its spatial neighbours and the collocated picture,
// with the screen-content rules for integer motion and the current picture
// as a reference. Neighbour motion is reached through the 4x4 index map into
// the motion records of the CTU row that holds it.
#include <cstddef>
#include <cstdlib>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Clip3;
using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;
using qz265d::Sps;

namespace {

// Produces the motion of one prediction unit by either of two routes. DeriveMergeMotion copies a
// whole record from a candidate list, while DeriveAmvpMotion predicts the vector of one list and
// adds the coded difference. Both test a neighbour with PbAvailable before reading it through
// MotionAt, and both can fall back on DeriveTemporalMv, which reads the collocated picture.
// Neighbour records are therefore valid only once the earlier units have stored their motion and
// prediction mode. References are mostly compared by picture order count rather than by index,
// because the two lists can hold the same picture at different positions.
constexpr int32_t kMaxMergeCand = 5;

struct Mv {
  int32_t x;
  int32_t y;
};

bool SameMv(const int16_t* a, const int16_t* b) { return a[0] == b[0] && a[1] == b[1]; }

// An index outside the active list, including the -1 of an unused list, reads as 0 instead of
// running past the array. Since 0 is also a real picture order count, test the prediction flag
// before giving the result a meaning.
int32_t RefPoc(QZ265D_DecCtx* ctx, int32_t list, int32_t refIdx) {
  const QZ265D_RefPicList* l = qz265d::RefList(ctx, list);
  return refIdx >= 0 && refIdx < l->numActive && refIdx <= kQz265dMaxRefIdx ? l->poc[refIdx] : 0;
}

int32_t RefLongTerm(QZ265D_DecCtx* ctx, int32_t list, int32_t refIdx) {
  const QZ265D_RefPicList* l = qz265d::RefList(ctx, list);
  return refIdx >= 0 && refIdx < l->numActive && refIdx <= kQz265dMaxRefIdx ? l->longTerm[refIdx] : 0;
}

int32_t CurrentPoc(QZ265D_DecCtx* ctx) { return ctx->dec->curPic != nullptr ? ctx->dec->curPic->PicOrderCntVal : 0; }

// Whether the neighbour CTB holding (xNb, yNb) may be used by the CTU.
bool NeighbourCtbAvailable(const CtuRecord* ctu, int32_t xNb, int32_t yNb) {
  const int32_t left = xNb < ctu->x;
  const int32_t right = xNb >= ctu->x + ctu->ctbSize;
  const int32_t above = yNb < ctu->y;
  const int32_t below = yNb >= ctu->y + ctu->ctbSize;
  // CTBs are decoded row by row within a tile, so nothing below this CTU exists yet, and to the
  // right only the row above can be ready. The four flags of the CTU record cover the remaining
  // neighbours.
  if (below) {
    return false;
  }
  if (above) {
    if (left) {
      return ctu->availableAL != 0;
    }
    if (right) {
      return ctu->availableAR != 0;
    }
    return ctu->availableB != 0;
  }
  if (left) {
    return ctu->availableA != 0;
  }
  return !right;
}

// Availability of a neighbouring position in decoding order (slice and
// tile through the CTB flags), whatever its prediction mode.
bool ZscanAvailable(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t xCurr, int32_t yCurr, int32_t xNb,
                    int32_t yNb) {
  if (!qz265d::IsPictureInside(ctx, xNb, yNb) || !NeighbourCtbAvailable(ctu, xNb, yNb)) {
    return false;
  }
  // A z-scan address no greater than the current one means the position comes earlier in decoding
  // order, or in the same smallest unit. The picture bounds were tested first, so the address
  // lookup never sees a position outside the picture.
  return ZscanAddress(ctx, xNb, yNb) <= ZscanAddress(ctx, xCurr, yCurr);
}

// Prediction block availability (inter neighbours only).
bool PbAvailable(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                 int32_t nPbW, int32_t nPbH, int32_t partIdx, int32_t xNb, int32_t yNb) {
  const int32_t nCbS = 1 << cu->log2CbSize;
  const bool sameCb = xNb >= cu->x0 && yNb >= cu->y0 && xNb < cu->x0 + nCbS && yNb < cu->y0 + nCbS;
  bool available;
  if (!sameCb) {
    available = ZscanAvailable(ctx, ctu, xPb, yPb, xNb, yNb);
  } else {
    // Inside the same CU the earlier partitions count as available, with one exception: the second
    // of four square partitions looks down-left into the third, which is not decoded yet. In a
    // 16x16 CU at (0,0), partition 1 sits at (8,0) and its lower-left neighbour (7,8) satisfies
    // 0+8 <= 8 and 0+8 > 7, so it is refused.
    available = !((nPbW << 1) == nCbS && (nPbH << 1) == nCbS && partIdx == 1 && cu->y0 + nPbH <= yNb &&
                  cu->x0 + nPbW > xNb);
  }
  // The mode map is read only after availability is established, since an undecoded position would
  // hold stale data. Intra neighbours carry no motion and are refused here, so callers may read
  // the motion record without a further test.
  return available && qz265d::IntraModeAt(ctx, xNb, yNb) == kQz265dNotIntra;
}

bool SameMotion(const PuMotion* a, const PuMotion* b) {
  if (a->predFlagL0 != b->predFlagL0 || a->predFlagL1 != b->predFlagL1) {
    return false;
  }
  // Two records that use neither list are reported as different, so an empty record never prunes a
  // candidate. The vector and index of an unused list are not compared below, because they may
  // hold leftovers.
  if (a->predFlagL0 == 0 && a->predFlagL1 == 0) {
    return false;
  }
  if (a->predFlagL0 != 0 && (a->refIdxL0 != b->refIdxL0 || !SameMv(a->mvL0, b->mvL0))) {
    return false;
  }
  if (a->predFlagL1 != 0 && (a->refIdxL1 != b->refIdxL1 || !SameMv(a->mvL1, b->mvL1))) {
    return false;
  }
  return true;
}

// Saturates, unlike the final addition in DeriveAmvpMotion, which wraps to 16 bits. The two must
// not be exchanged, or vectors near the limits would differ from those of the encoder.
int16_t ClipMv(int64_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }

// Scales a vector by tb/td in fixed point, where td is the distance the vector spans and tb the
// distance wanted. With td = 4 and tb = 2, tx is 16386/4 = 4096 and scale is 8224 >> 6 = 128, that
// is one half in units of 1/256. A component of 10 gives (1280 + 127) >> 8 = 5, and -10 gives -5,
// because the magnitude is rounded and the sign put back afterwards.
void ScaleWith(int32_t td, int32_t tb, int16_t* mv) {
  td = Clip3(-128, 127, td);
  tb = Clip3(-128, 127, tb);
  // A reference with the same picture order count as its own picture gives a distance of zero,
  // which would divide by zero below.
  if (td == 0) {
    td = 1;
  }
  const int32_t tx = (16384 + (std::abs(td) >> 1)) / td;
  const int32_t scale = Clip3(-4096, 4095, (tb * tx + 32) >> 6);
  for (int32_t i = 0; i < 2; ++i) {
    const int64_t p = static_cast<int64_t>(scale) * mv[i];
    const int64_t mag = (std::llabs(p) + 127) >> 8;
    mv[i] = ClipMv(p < 0 ? -mag : mag);
  }
}

// Spatial scaling of a neighbour's vector to the target reference.
void ScaleMv(QZ265D_DecCtx* ctx, int16_t* mv, int32_t nbRefPoc, int32_t targetPoc) {
  // Equal targets must return the vector untouched: the fixed-point path need not reproduce its
  // input exactly, and it would also clip the distances.
  if (nbRefPoc == targetPoc) {
    return;
  }
  const int32_t cur = CurrentPoc(ctx);
  ScaleWith(cur - nbRefPoc, cur - targetPoc, mv);
}

const ColMotion* ColMotionAt(const QZ265D_Picture* col, const QZ265D_PicGeometry* g, int32_t x, int32_t y) {
  const ColMotion* field = reinterpret_cast<const ColMotion*>(col->motion);
  // Stored motion has one record per 16x16 block, so every position within a block shares it.
  // Position (35,20) reads row 1, column 2.
  return &field[static_cast<size_t>(y >> 4) * static_cast<size_t>(g->widthIn16x16) + static_cast<size_t>(x >> 4)];
}

// The collocated vector of one candidate position (H.265 8.5.3.2.9).
bool CollocatedMv(QZ265D_DecCtx* ctx, const QZ265D_Picture* colPic, int32_t x, int32_t y, int32_t refIdx,
                  int32_t listX, int16_t* out) {
  const ColMotion* m = ColMotionAt(colPic, Geo(ctx), x, y);
  if (m->predFlagL0 == 0 && m->predFlagL1 == 0) {
    return false;
  }
  const QZ265D_SliceHeader* sh = Slice(ctx);
  int32_t listCol;
  if (m->predFlagL0 == 0) {
    listCol = 1;
  } else if (m->predFlagL1 == 0) {
    listCol = 0;
  } else {
    const int32_t cur = CurrentPoc(ctx);
    // When both lists of the collocated block are used, the choice depends on the current slice.
    // If no active reference of either list follows the current picture in output order, the
    // vector of the list being predicted is taken; otherwise collocated_from_l0_flag itself is the
    // list number. A single later reference settles it, hence the early exit from both loops.
    bool noBackward = true;
    for (int32_t l = 0; l < 2 && noBackward; ++l) {
      const QZ265D_RefPicList* list = qz265d::RefList(ctx, l);
      for (int32_t i = 0; i < list->numActive && i <= kQz265dMaxRefIdx; ++i) {
        if (list->poc[i] > cur) {
          noBackward = false;
          break;
        }
      }
    }
    listCol = noBackward ? listX : static_cast<int32_t>(sh->collocated_from_l0_flag);
  }
  const int16_t* mvCol = listCol == 0 ? m->mvL0 : m->mvL1;
  const int32_t colRefPoc = listCol == 0 ? m->refPocL0 : m->refPocL1;
  const int32_t colLongTerm = listCol == 0 ? m->refIsLongTermL0 : m->refIsLongTermL1;
  const int32_t targetLongTerm = RefLongTerm(ctx, listX, refIdx);
  // A long-term reference has no meaningful temporal distance, so a long-term vector cannot
  // predict a short-term one or the reverse. When both are long-term, the vector is passed on
  // unscaled.
  if ((targetLongTerm != 0) != (colLongTerm != 0)) {
    return false;
  }
  out[0] = mvCol[0];
  out[1] = mvCol[1];
  const int32_t colPocDiff = colPic->PicOrderCntVal - colRefPoc;
  const int32_t currPocDiff = CurrentPoc(ctx) - RefPoc(ctx, listX, refIdx);
  if (targetLongTerm != 0 || colPocDiff == currPocDiff) {
    return true;
  }
  ScaleWith(colPocDiff, currPocDiff, out);
  return true;
}

bool DeriveTemporalMv(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t xPb, int32_t yPb, int32_t nPbW,
                      int32_t nPbH, int32_t refIdx, int32_t listX, int16_t* out) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  if (sh->slice_temporal_mvp_enabled_flag == 0) {
    return false;
  }
  // P slices have only list 0, so the flag counts only in B slices.
  const int32_t colList = (sh->slice_type == kQz265dSliceB && sh->collocated_from_l0_flag == 0) ? 1 : 0;
  const QZ265D_RefPicList* list = qz265d::RefList(ctx, colList);
  const int32_t colIdx = static_cast<int32_t>(sh->collocated_ref_idx);
  // An index beyond the list names no picture: no temporal candidate.
  if (colIdx >= list->numActive || colIdx > kQz265dMaxRefIdx) {
    return false;
  }
  const int32_t slot = list->slot[colIdx];
  if (slot >= ctx->dec->numPictures) {
    return false;
  }
  const QZ265D_Picture* colPic = &ctx->dec->pictures[slot];
  // The current picture can stand in its own reference list when it is used as a reference, but
  // its motion is still being written, so it cannot serve as the collocated picture. A picture
  // without stored motion or not yet decoded gives no candidate either.
  if (colPic->motion == nullptr || colPic == ctx->dec->curPic || colPic->decoded == 0) {
    return false;
  }
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t xBr = xPb + nPbW;
  const int32_t yBr = yPb + nPbH;
  // The bottom-right position is tried first, but only within the same CTB row, which bounds how
  // much collocated motion a row needs. With 64x64 CTBs, a 16-high unit at y = 48 has yBr = 64,
  // and 48 >> 6 differs from 64 >> 6, so the centre is used. The centre also serves when the
  // bottom-right block yields no vector.
  if ((yPb >> ctu->log2CtbSize) == (yBr >> ctu->log2CtbSize) && yBr < g->PicHeightInSamplesY &&
      xBr < g->PicWidthInSamplesY) {
    if (CollocatedMv(ctx, colPic, xBr, yBr, refIdx, listX, out)) {
      return true;
    }
  }
  return CollocatedMv(ctx, colPic, xPb + (nPbW >> 1), yPb + (nPbH >> 1), refIdx, listX, out);
}

// True when in-loop filtering may run while the picture refers to itself: the unfiltered samples
// used for reference then have to exist beside the filtered ones.
bool TwoVersionsOfCurrDecPic(QZ265D_DecCtx* ctx) {
  const QZ265D_PPS* pps = Pps(ctx);
  return pps->pps_curr_pic_ref_enabled_flag != 0 &&
         (Sps(ctx)->sample_adaptive_offset_enabled_flag != 0 || pps->pps_deblocking_filter_disabled_flag == 0 ||
          pps->deblocking_filter_override_enabled_flag != 0);
}

// Vectors are in quarter samples, so the low two bits are the fractional part.
bool Fractional(const int16_t* mv) { return (mv[0] & 3) != 0 || (mv[1] & 3) != 0; }

void DropList1(PuMotion* m) {
  m->predFlagL1 = 0;
  m->refIdxL1 = -1;
}

// The screen-content and small-block restrictions and the integer rules
// applied to a selected merge candidate.
void FinishMergeCandidate(QZ265D_DecCtx* ctx, int32_t origW, int32_t origH, PuMotion* m) {
  // An 8x8 unit loses its second list only if both vectors are fractional and the two predictions
  // differ. Identical ones are spared because they need just one block to be fetched.
  if (TwoVersionsOfCurrDecPic(ctx) && origW == 8 && origH == 8 && m->predFlagL0 != 0 && m->predFlagL1 != 0 &&
      Fractional(m->mvL0) && Fractional(m->mvL1) && !IsIdenticalBi(ctx, m)) {
    DropList1(m);
  }
  // A sum of 12 means 8x4 or 4x8, the sizes for which bi-prediction is not allowed. The sizes must
  // be those of the real unit, not of the 8x8 unit that may have supplied the shared list.
  if (m->predFlagL0 != 0 && m->predFlagL1 != 0 && origW + origH == 12) {
    DropList1(m);
  }
  const int32_t cur = CurrentPoc(ctx);
  const bool integer = Slice(ctx)->use_integer_mv_flag != 0;
  // A reference whose picture order count equals the current one is the current picture itself,
  // which is addressed in whole samples. Clearing the low bits rounds towards minus infinity: 7
  // becomes 4 and -5 becomes -8.
  if (integer || (m->predFlagL0 != 0 && RefPoc(ctx, 0, m->refIdxL0) == cur)) {
    m->mvL0[0] = static_cast<int16_t>(m->mvL0[0] & ~3);
    m->mvL0[1] = static_cast<int16_t>(m->mvL0[1] & ~3);
  }
  if (integer || (m->predFlagL1 != 0 && RefPoc(ctx, 1, m->refIdxL1) == cur)) {
    m->mvL1[0] = static_cast<int16_t>(m->mvL1[0] & ~3);
    m->mvL1[1] = static_cast<int16_t>(m->mvL1[1] & ~3);
  }
}

// The candidate list being built for one prediction unit. Building stops
// as soon as the candidate merge_idx names is in the list: later ones never
// change it.
struct MergeList {
  PuMotion cand[kMaxMergeCand];
  int32_t count;
  int32_t mergeIdx;
  int32_t maxCand;
  bool Done() const { return count > mergeIdx; }
  bool Full() const { return count >= maxCand; }
  // Does no bounds check. It relies on mergeIdx being clipped below maxCand: a list that is not
  // Done holds at most mergeIdx entries and so has a free slot. Callers must test Done between
  // pushes.
  void Push(const PuMotion& m) { cand[count++] = m; }
};

// The prediction unit the list is derived for (after the single-list rule
// of small CUs) and what the derivation reads of its CU.
struct MergePu {
  QZ265D_DecCtx* ctx;
  const CtuRecord* ctu;
  const CodingUnitInfo* cu;
  int32_t xPb;
  int32_t yPb;
  int32_t nPbW;
  int32_t nPbH;
  int32_t partIdx;
  // Log2 of the side of the merge estimation region; 2 stands for 4x4 regions.
  int32_t log2Mer;
  bool singleMcl;
};

// The motion at a spatial neighbour whose position is available for
// merging (H.265 8.5.3.2.3: prediction block availability, less the
// positions inside the merge estimation region and those the partition
// excludes), or null.
const PuMotion* MergeNeighbour(const MergePu& pu, int32_t xNb, int32_t yNb, bool excluded) {
  const int32_t l = pu.log2Mer;
  // Units within one region must be derivable independently of each other, so a neighbour in the
  // same region is treated as missing. With log2Mer = 4, a unit at (8,8) may not use (7,8), since
  // both fall in region (0,0).
  const bool sameRegion = (pu.xPb >> l) == (xNb >> l) && (pu.yPb >> l) == (yNb >> l);
  if (excluded || sameRegion ||
      !PbAvailable(pu.ctx, pu.ctu, pu.cu, pu.xPb, pu.yPb, pu.nPbW, pu.nPbH, pu.partIdx, xNb, yNb)) {
    return nullptr;
  }
  return MotionAt(pu.ctx, xNb, yNb);
}

// A missing neighbour equals nothing, so it never causes another candidate to be pruned.
bool SamePosition(const PuMotion* a, const PuMotion* b) { return a != nullptr && b != nullptr && SameMotion(a, b); }

// A1, B1, B0, A0, B2. Each candidate is compared with the motion at the
// positions the standard names whenever those positions are available, even
// when the candidate there was itself pruned: B0 with B1, A0 with A1, B2
// with A1 and B1. B2 is considered only while fewer than four of the others
// made the list.
void AddSpatialCandidates(const MergePu& pu, MergeList* list) {
  const int32_t pm = pu.cu->PartMode;
  // Marks the second part of a CU split in two. Merging it with the first part would give the
  // motion of an unsplit CU, which has a cheaper coding, so that neighbour is excluded: A1 for
  // vertical splits, B1 for horizontal ones.
  const bool second = !pu.singleMcl && pu.partIdx == 1;
  const int32_t x = pu.xPb;
  const int32_t y = pu.yPb;
  const PuMotion* a1 = MergeNeighbour(
      pu, x - 1, y + pu.nPbH - 1, second && (pm == kPartNx2N || pm == kPartnLx2N || pm == kPartnRx2N));
  if (a1 != nullptr) {
    list->Push(*a1);
    if (list->Done()) return;
  }
  const PuMotion* b1 = MergeNeighbour(
      pu, x + pu.nPbW - 1, y - 1, second && (pm == kPart2NxN || pm == kPart2NxnU || pm == kPart2NxnD));
  const bool flagB1 = b1 != nullptr && !SamePosition(a1, b1);
  if (flagB1) {
    list->Push(*b1);
    if (list->Done()) return;
  }
  const PuMotion* b0 = MergeNeighbour(pu, x + pu.nPbW, y - 1, false);
  const bool flagB0 = b0 != nullptr && !SamePosition(b1, b0);
  if (flagB0) {
    list->Push(*b0);
    if (list->Done()) return;
  }
  const PuMotion* a0 = MergeNeighbour(pu, x - 1, y + pu.nPbH, false);
  const bool flagA0 = a0 != nullptr && !SamePosition(a1, a0);
  if (flagA0) {
    list->Push(*a0);
    if (list->Done()) return;
  }
  if (a1 != nullptr && flagB1 && flagB0 && flagA0) {
    return;
  }
  const PuMotion* b2 = MergeNeighbour(pu, x - 1, y - 1, false);
  if (b2 != nullptr && !SamePosition(a1, b2) && !SamePosition(b1, b2)) {
    list->Push(*b2);
  }
}

// The temporal candidate with reference index 0 in each list the slice uses.
void AddTemporalCandidate(const MergePu& pu, MergeList* list) {
  const QZ265D_SliceHeader* sh = Slice(pu.ctx);
  if (sh->slice_temporal_mvp_enabled_flag == 0 || list->Full()) {
    return;
  }
  PuMotion col = {};
  col.refIdxL0 = -1;
  col.refIdxL1 = -1;
  // The two lists are derived independently, so the candidate may use one list or both. It is
  // added without comparison against the spatial ones.
  if (DeriveTemporalMv(pu.ctx, pu.ctu, pu.xPb, pu.yPb, pu.nPbW, pu.nPbH, 0, 0, col.mvL0)) {
    col.predFlagL0 = 1;
    col.refIdxL0 = 0;
  }
  if (sh->slice_type == kQz265dSliceB &&
      DeriveTemporalMv(pu.ctx, pu.ctu, pu.xPb, pu.yPb, pu.nPbW, pu.nPbH, 0, 1, col.mvL1)) {
    col.predFlagL1 = 1;
    col.refIdxL1 = 0;
  }
  if (col.predFlagL0 != 0 || col.predFlagL1 != 0) {
    list->Push(col);
  }
}

// Combined bi-predictive candidates of B slices (H.265 8.5.3.2.4).
void AddCombinedCandidates(QZ265D_DecCtx* ctx, MergeList* list) {
  if (Slice(ctx)->slice_type != kQz265dSliceB || list->count < 2 || list->Full()) {
    return;
  }
  static constexpr int8_t kL0[12] = {0, 1, 0, 2, 1, 2, 0, 3, 1, 3, 2, 3};
  static constexpr int8_t kL1[12] = {1, 0, 2, 0, 2, 1, 3, 0, 3, 1, 3, 2};
  // The count is frozen so that combined candidates are never combined again. The list is not
  // full, so orig is at most 4 and orig * (orig - 1) at most 12, the length of the tables. The
  // pairs are ordered so that the first orig * (orig - 1) name only entries below orig: for 2 they
  // are (0,1) and (1,0).
  const int32_t orig = list->count;
  for (int32_t combIdx = 0; combIdx < orig * (orig - 1) && !list->Full() && !list->Done(); ++combIdx) {
    const PuMotion& l0 = list->cand[kL0[combIdx]];
    const PuMotion& l1 = list->cand[kL1[combIdx]];
    if (l0.predFlagL0 == 0 || l1.predFlagL1 == 0) {
      continue;
    }
    // Same picture and same vector would predict the same block twice, which adds nothing over a
    // single-list candidate.
    if (RefPoc(ctx, 0, l0.refIdxL0) == RefPoc(ctx, 1, l1.refIdxL1) && SameMv(l0.mvL0, l1.mvL1)) {
      continue;
    }
    PuMotion comb = {};
    comb.mvL0[0] = l0.mvL0[0];
    comb.mvL0[1] = l0.mvL0[1];
    comb.refIdxL0 = l0.refIdxL0;
    comb.mvL1[0] = l1.mvL1[0];
    comb.mvL1[1] = l1.mvL1[1];
    comb.refIdxL1 = l1.refIdxL1;
    comb.predFlagL0 = 1;
    comb.predFlagL1 = 1;
    list->Push(comb);
  }
}

// Zero candidates up to the list's size (H.265 8.5.3.2.5).
void AddZeroCandidates(QZ265D_DecCtx* ctx, MergeList* list) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const int32_t numRef = sh->slice_type == kQz265dSliceP
                             ? static_cast<int32_t>(sh->num_ref_idx_l0_active)
                             : static_cast<int32_t>(sh->num_ref_idx_l0_active < sh->num_ref_idx_l1_active
                                                        ? sh->num_ref_idx_l0_active
                                                        : sh->num_ref_idx_l1_active);
  for (int32_t zeroIdx = 0; !list->Done() && !list->Full(); ++zeroIdx) {
    PuMotion zero = {};
    // Reference indices count up while both lists have them, then stay at 0. With numRef = 2 the
    // successive candidates use 0, 1, 0, 0.
    const int8_t ref = static_cast<int8_t>(zeroIdx < numRef ? zeroIdx : 0);
    zero.refIdxL0 = ref;
    zero.predFlagL0 = 1;
    if (sh->slice_type == kQz265dSliceP) {
      zero.refIdxL1 = -1;
    } else {
      zero.refIdxL1 = ref;
      zero.predFlagL1 = 1;
    }
    list->Push(zero);
  }
}

}  // namespace

// Finds the record in two steps: the CTU row selects a region of the motion field, and the 4x4 map
// gives the index within that region. With 64x64 CTBs and 480 units across, a region has 16 * 480
// = 7680 records, so y = 130 lies in row 2, starting at record 15360. The pointer refers to the
// shared field, not to a copy.
const PuMotion* MotionAt(QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_WorkBuffers* w = &ctx->dec->work;
  const int32_t log2Ctb = static_cast<int32_t>(Sps(ctx)->CtbLog2SizeY);
  const int64_t regionRecords = static_cast<int64_t>(1 << (log2Ctb - 2)) * g->widthIn4x4;
  const int64_t row = y >> log2Ctb;
  int64_t index = w->motionIndexMap[qz265d::Unit4Index(ctx, x, y)];
  // An index outside its region falls back to the region's first record, and a record past the
  // buffer to record 0, so a damaged map entry yields wrong motion rather than a read outside the
  // field.
  if (index < 0 || index >= regionRecords) {
    index = 0;
  }
  const int64_t record = row * regionRecords + index;
  const int64_t capacity = w->motionFieldBytes / static_cast<int64_t>(sizeof(PuMotion));
  return reinterpret_cast<const PuMotion*>(w->motionField) + (record < capacity ? record : 0);
}

void FillModelSlice(QZ265D_DecCtx* ctx, QZ265D_ModelSlice* out) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_SPS* sps = Sps(ctx);
  (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
  out->poc = CurrentPoc(ctx);
  out->sliceType = static_cast<int32_t>(sh->slice_type);
  out->sliceAddrRs = sh->SliceAddrRs;
  out->cabacInitFlag = static_cast<int32_t>(sh->cabac_init_flag);
  out->sliceQpY = sh->SliceQpY;
  out->maxNumMergeCand = static_cast<int32_t>(sh->MaxNumMergeCand);
  out->log2ParMrgLevel = static_cast<int32_t>(Pps(ctx)->Log2ParMrgLevel);
  out->temporalMvp = static_cast<int32_t>(sh->slice_temporal_mvp_enabled_flag);
  out->collocatedFromL0 = static_cast<int32_t>(sh->collocated_from_l0_flag);
  out->collocatedRefIdx = static_cast<int32_t>(sh->collocated_ref_idx);
  for (int32_t l = 0; l < 2; ++l) {
    const QZ265D_RefPicList* list = qz265d::RefList(ctx, l);
    // The count is held to 0..16 before it bounds the copy; entries beyond it keep the zeros set
    // above.
    const int32_t n = list->numActive < 0 ? 0 : (list->numActive > 16 ? 16 : list->numActive);
    out->numRef[l] = n;
    for (int32_t i = 0; i < n; ++i) {
      out->refPoc[l][i] = list->poc[i];
      out->refLongTerm[l][i] = list->longTerm[i];
    }
  }
  out->picWidth = static_cast<int32_t>(sps->pic_width_in_luma_samples);
  out->picHeight = static_cast<int32_t>(sps->pic_height_in_luma_samples);
  out->log2CtbSize = static_cast<int32_t>(sps->CtbLog2SizeY);
  out->currPicRef = static_cast<int32_t>(Pps(ctx)->pps_curr_pic_ref_enabled_flag);
}

// Both flags must be set, and the references are compared as pictures, so different indices naming
// one picture still count as identical.
bool IsIdenticalBi(QZ265D_DecCtx* ctx, const PuMotion* m) {
  return m->predFlagL0 + m->predFlagL1 == 2 && RefPoc(ctx, 0, m->refIdxL0) == RefPoc(ctx, 1, m->refIdxL1) &&
         SameMv(m->mvL0, m->mvL1);
}

// The merge candidate list of H.265 8.5.3.2.2 up to merge_idx: spatial,
// temporal, combined bi-predictive and zero candidates in that order.
void DeriveMergeMotion(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                       int32_t nPbW, int32_t nPbH, int32_t partIdx, int32_t mergeIdx, PuMotion* out) {
  const int32_t log2Mer = static_cast<int32_t>(Pps(ctx)->Log2ParMrgLevel);
  // All prediction units of an 8x8 CU share the list of its 2Nx2N unit
  // when the merge estimation region is larger than 4x4.
  const bool singleMcl = log2Mer > 2 && cu->log2CbSize == 3;
  // With a shared list, the position, size and partition number are replaced by those of the whole
  // CU. The second 4x8 unit of a CU at x = 16 starts at x = 20, yet its neighbours are taken
  // around the 8x8 block at 16.
  const MergePu pu = {ctx,
                      ctu,
                      cu,
                      singleMcl ? cu->x0 : xPb,
                      singleMcl ? cu->y0 : yPb,
                      singleMcl ? 8 : nPbW,
                      singleMcl ? 8 : nPbH,
                      singleMcl ? 0 : partIdx,
                      log2Mer,
                      singleMcl};
  MergeList list;
  list.count = 0;
  // Both values are clipped so that the chosen entry always lies inside the array: a maximum of 0
  // becomes 1, and an index beyond the list becomes its last entry. The maximum has to be settled
  // first, as it bounds the index.
  list.maxCand = Clip3(1, kMaxMergeCand, static_cast<int32_t>(Slice(ctx)->MaxNumMergeCand));
  list.mergeIdx = Clip3(0, list.maxCand - 1, mergeIdx);
  AddSpatialCandidates(pu, &list);
  if (!list.Done()) {
    AddTemporalCandidate(pu, &list);
  }
  if (!list.Done()) {
    AddCombinedCandidates(ctx, &list);
  }
  AddZeroCandidates(ctx, &list);
  (void)memcpy_s(out, sizeof(*out), &list.cand[list.Done() ? list.mergeIdx : list.count - 1], sizeof(*out));
  // A candidate copied from a neighbour or built from zeros may carry an index for a list it does
  // not use; -1 makes that list unmistakably unused before the restrictions are applied.
  if (out->predFlagL0 == 0) {
    out->refIdxL0 = -1;
  }
  if (out->predFlagL1 == 0) {
    out->refIdxL1 = -1;
  }
  // Takes the real unit's size even when the list came from the 8x8 CU; with the replaced size,
  // the rule for 8x4 and 4x8 units would never apply.
  FinishMergeCandidate(ctx, nPbW, nPbH, out);
}

namespace {

// Spatial candidate of one side (A: A0, A1; B: B0, B1, B2) for list X and
// the target reference; `scaled` takes the long-term-equal pass.
bool SpatialAmvp(QZ265D_DecCtx* ctx, const PuMotion* const* nbs, int32_t count, int32_t listX, int32_t refIdx,
                 bool scaled, int16_t* out) {
  const int32_t targetPoc = RefPoc(ctx, listX, refIdx);
  const int32_t targetLongTerm = RefLongTerm(ctx, listX, refIdx);
  for (int32_t k = 0; k < count; ++k) {
    const PuMotion* m = nbs[k];
    if (m == nullptr) {
      continue;
    }
    // Each neighbour offers the vector of the wanted list first, then that of the other list. The
    // first match wins, so the order of nbs is the order of preference.
    for (int32_t pass = 0; pass < 2; ++pass) {
      const int32_t list = pass == 0 ? listX : 1 - listX;
      const uint8_t used = list == 0 ? m->predFlagL0 : m->predFlagL1;
      if (used == 0) {
        continue;
      }
      const int32_t idx = list == 0 ? m->refIdxL0 : m->refIdxL1;
      const int16_t* mv = list == 0 ? m->mvL0 : m->mvL1;
      const int32_t poc = RefPoc(ctx, list, idx);
      if (!scaled) {
        // Without scaling, a vector fits only if it points at the target picture, whichever list
        // or index names it.
        if (poc == targetPoc) {
          out[0] = mv[0];
          out[1] = mv[1];
          return true;
        }
        continue;
      }
      const int32_t longTerm = RefLongTerm(ctx, list, idx);
      if ((longTerm != 0) != (targetLongTerm != 0)) {
        continue;
      }
      out[0] = mv[0];
      out[1] = mv[1];
      // Only short-term vectors are scaled; a long-term pair is used as it stands.
      if (longTerm == 0 && targetLongTerm == 0) {
        ScaleMv(ctx, out, poc, targetPoc);
      }
      return true;
    }
  }
  return false;
}

}  // namespace

void DeriveAmvpMotion(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                      int32_t nPbW, int32_t nPbH, int32_t partIdx, const PredictionUnitInfo* pu, PuMotion* motion,
                      int32_t listX) {
  const int32_t refIdx = listX == 0 ? pu->ref_idx_l0 : pu->ref_idx_l1;
  const int32_t mvpFlag = listX == 0 ? pu->mvp_l0_flag : pu->mvp_l1_flag;
  const int16_t* mvd = listX == 0 ? pu->MvdL0 : pu->MvdL1;
  auto nb = [&](int32_t xNb, int32_t yNb) -> const PuMotion* {
    return PbAvailable(ctx, ctu, cu, xPb, yPb, nPbW, nPbH, partIdx, xNb, yNb) ? MotionAt(ctx, xNb, yNb) : nullptr;
  };
  const PuMotion* sideA[2] = {nb(xPb - 1, yPb + nPbH), nb(xPb - 1, yPb + nPbH - 1)};
  const PuMotion* sideB[3] = {nb(xPb + nPbW, yPb - 1), nb(xPb + nPbW - 1, yPb - 1), nb(xPb - 1, yPb - 1)};
  // Records whether side A has any inter neighbour, not whether it gave a vector. It decides below
  // if side B may be scaled, so at most one side goes through the scaling pass.
  const bool isScaled = sideA[0] != nullptr || sideA[1] != nullptr;
  int16_t mvA[2] = {0, 0};
  int16_t mvB[2] = {0, 0};
  // Both A neighbours are tried unscaled before either is scaled, so an exact match at A1 beats a
  // scaled vector from A0.
  bool availA = SpatialAmvp(ctx, sideA, 2, listX, refIdx, false, mvA);
  if (!availA) {
    availA = SpatialAmvp(ctx, sideA, 2, listX, refIdx, true, mvA);
  }
  bool availB = SpatialAmvp(ctx, sideB, 3, listX, refIdx, false, mvB);
  // With no neighbour on the left, the exact B vector takes the place of A, and B is searched
  // again with scaling allowed. The second search may stop at an earlier neighbour and so supply a
  // different vector; if it finds the same one, the duplicate is dropped below.
  if (!isScaled) {
    if (availB) {
      availA = true;
      mvA[0] = mvB[0];
      mvA[1] = mvB[1];
    }
    availB = SpatialAmvp(ctx, sideB, 3, listX, refIdx, true, mvB);
  }
  int16_t candidates[3][2];
  int32_t count = 0;
  if (availA) {
    candidates[count][0] = mvA[0];
    candidates[count][1] = mvA[1];
    ++count;
  }
  if (availB && !(availA && SameMv(mvA, mvB))) {
    candidates[count][0] = mvB[0];
    candidates[count][1] = mvB[1];
    ++count;
  }
  // The temporal vector is looked up only when the spatial sides left fewer than two distinct
  // candidates.
  if (count < 2 && !(availA && availB && !SameMv(mvA, mvB))) {
    int16_t col[2];
    if (DeriveTemporalMv(ctx, ctu, xPb, yPb, nPbW, nPbH, refIdx, listX, col)) {
      candidates[count][0] = col[0];
      candidates[count][1] = col[1];
      ++count;
    }
  }
  // Padding with zero vectors keeps both values of the predictor flag valid, even when no
  // neighbour has motion.
  while (count < 2) {
    candidates[count][0] = 0;
    candidates[count][1] = 0;
    ++count;
  }
  const int16_t* mvp = candidates[mvpFlag != 0 ? 1 : 0];
  int16_t* mv = listX == 0 ? motion->mvL0 : motion->mvL1;
  const bool integer =
      Slice(ctx)->use_integer_mv_flag != 0 || RefPoc(ctx, listX, refIdx) == CurrentPoc(ctx);
  for (int32_t i = 0; i < 2; ++i) {
    // In integer mode the difference is coded in whole samples, so the predictor is reduced to
    // whole samples before the addition and the sum is scaled back. A predictor of 13 with a
    // difference of 2 gives (3 + 2) * 4 = 20, against 15 in quarter-sample mode.
    const uint32_t sum = integer ? static_cast<uint32_t>(((mvp[i] >> 2) + mvd[i]) * 4)
                                 : static_cast<uint32_t>(mvp[i] + mvd[i]);
    // The sum wraps modulo 65536 as the standard requires: 32767 + 1 becomes -32768.
    mv[i] = static_cast<int16_t>(static_cast<uint16_t>(sum & 0xFFFFu));
  }
  // Only the fields of list X are written, so a bi-predicted unit takes one call per list, and the
  // flag of an unused list must be set by the caller.
  if (listX == 0) {
    motion->predFlagL0 = 1;
    motion->refIdxL0 = static_cast<int8_t>(refIdx);
  } else {
    motion->predFlagL1 = 1;
    motion->refIdxL1 = static_cast<int8_t>(refIdx);
  }
}

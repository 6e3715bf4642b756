#include "codecs/screen_encoder/h265encoder/merge_skip.h"

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

// Same reference indices and vectors in both lists (two absent lists
// compare equal).
bool SameMotion(const MvField& a, const MvField& b) {
  for (int32_t l = 0; l < 2; ++l) {
    if (a.refIdx[l] != b.refIdx[l]) return false;
    if (a.refIdx[l] >= 0 && a.mv[l] != b.mv[l]) return false;
  }
  return true;
}

void Push(const CtuEncodeContext* ctu, MvField* list, int32_t* count, const MvField& m) {
  MvField& c = list[(*count)++];
  c.refIdx[0] = m.refIdx[0];
  c.refIdx[1] = -1;
  c.mv[0] = m.mv[0];
  c.mv[1] = 0;
  c.refPoc[0] = RefPocOf(ctu, m.refIdx[0]);
  c.refPoc[1] = -1;
}

}  // namespace

void InitMergeCand(MvField* cand) {
  cand->refIdx[0] = cand->refIdx[1] = -1;
  cand->refPoc[0] = cand->refPoc[1] = -1;
  cand->mv[0] = cand->mv[1] = 0;
}

int32_t GetMergeCands(const CtuEncodeContext* ctu, const CuContext* cu, MvField* list) {
  for (int32_t i = 0; i < kMaxMergeCand; ++i) InitMergeCand(&list[i]);
  int32_t maxCand = static_cast<int32_t>(ctu->slice->maxNumMergeCand);
  if (maxCand < 1) maxCand = 1;
  if (maxCand > kMaxMergeCand) maxCand = kMaxMergeCand;
  const int32_t x = cu->pelX;
  const int32_t y = cu->pelY;
  const int32_t w = cu->width;
  const int32_t h = cu->height;
  int32_t count = 0;
  // a1, b1, b0, a0 and b2 are the motion at available positions; a
  // candidate is pruned against the motion at the position the standard
  // names whenever that position is available, even if its own candidate
  // was pruned (B0 against B1 when B1 equalled A1), as every decoder does.
  const MvField* a1 = InterNeighbour(ctu, cu, x - 1, y + h - 1);
  if (a1 != nullptr) Push(ctu, list, &count, *a1);
  const MvField* b1 = count < maxCand ? InterNeighbour(ctu, cu, x + w - 1, y - 1) : nullptr;
  if (b1 != nullptr && !(a1 != nullptr && SameMotion(*a1, *b1))) Push(ctu, list, &count, *b1);
  const MvField* b0 = count < maxCand ? InterNeighbour(ctu, cu, x + w, y - 1) : nullptr;
  if (b0 != nullptr && !(b1 != nullptr && SameMotion(*b1, *b0))) Push(ctu, list, &count, *b0);
  const MvField* a0 = count < maxCand ? InterNeighbour(ctu, cu, x - 1, y + h) : nullptr;
  if (a0 != nullptr && !(a1 != nullptr && SameMotion(*a1, *a0))) Push(ctu, list, &count, *a0);
  // B2 only while fewer than four of A1, B1, B0 and A0 made the list.
  if (count < maxCand && count < 4) {
    const MvField* b2 = InterNeighbour(ctu, cu, x - 1, y - 1);
    if (b2 != nullptr && !(a1 != nullptr && SameMotion(*a1, *b2)) && !(b1 != nullptr && SameMotion(*b1, *b2))) {
      Push(ctu, list, &count, *b2);
    }
  }
  if (count < maxCand) {
    MvField col;
    InitMergeCand(&col);
    if (GetTemporalMv(ctu, x, y, w, h, 0, &col.mv[0])) {
      col.refIdx[0] = 0;
      Push(ctu, list, &count, col);
    }
  }
  const int32_t numRef = ctu->slice->numRefIdxActive[0];
  for (int32_t zeroIdx = 0; count < maxCand; ++zeroIdx) {
    MvField zero;
    InitMergeCand(&zero);
    zero.refIdx[0] = static_cast<int8_t>(zeroIdx < numRef ? zeroIdx : 0);
    Push(ctu, list, &count, zero);
  }
  return count;
}

void RoundMergeIBCMvCand(const CtuEncodeContext* ctu, MvField* list, int32_t count) {
  const int32_t cur = ctu->frame->pocRel;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i].refIdx[0] < 0 || list[i].refPoc[0] != cur) continue;
    list[i].mv[0] = PackMv(MvX(list[i].mv[0]) & ~3, MvY(list[i].mv[0]) & ~3);
  }
}

int32_t BuildMergeCandList(const CtuEncodeContext* ctu, const CuContext* cu, bool ibcCu,
                           MvField* list) {
  const int32_t count = GetMergeCands(ctu, cu, list);
  // A decoder takes a candidate that refers to the picture being coded in
  // whole samples; an inter CU cannot use such a candidate at all, so only
  // an IBC CU needs the rounded form.
  if (ibcCu) RoundMergeIBCMvCand(ctu, list, count);
  return count;
}

bool IsIBCMvValid(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t bx, int32_t by, int32_t cuZIdx) {
  const int32_t mx = (bx & 1) != 0 ? 2 : 0;
  const int32_t my = (by & 1) != 0 ? 2 : 0;
  if (x + bx < mx || y + by < my) return false;
  if (!(bx + w + mx <= 0 || by + h + my <= 0)) return false;
  const int32_t xr = x + bx + w + mx - 1;
  const int32_t yb = y + by + h + my - 1;
  if (xr >= ctu->picWidth || yb >= ctu->picHeight) return false;
  const int32_t rowCur = y >> kCtuLog2;
  const int32_t rowRef = yb >> kCtuLog2;
  const int32_t colCur = x >> kCtuLog2;
  const int32_t colRef = xr >> kCtuLog2;
  if (rowRef < rowCur) return rowCur - rowRef >= colRef - colCur;
  if (rowRef > rowCur) return false;
  if (colRef < colCur) return true;
  if (colRef > colCur) return false;
  const int32_t z = g_rasterToZscan[((yb & (kCtuSize - 1)) >> 2) * 16 + ((xr & (kCtuSize - 1)) >> 2)];
  return z < cuZIdx;
}

bool IsCandValid(const CtuEncodeContext* ctu, const CuContext* cu, bool ibcCu,
                 const MvField* list, int32_t i) {
  const MvField& c = list[i];
  if (c.refIdx[0] < 0) return false;
  const bool refersToCurrent = c.refPoc[0] == ctu->frame->pocRel;
  if (ibcCu) {
    if (!refersToCurrent) return false;
    if (!IsIBCMvValid(ctu, cu->pelX, cu->pelY, cu->width, cu->height, MvX(c.mv[0]) >> 2,
                      MvY(c.mv[0]) >> 2, cu->zpos)) {
      return false;
    }
  } else {
    if (refersToCurrent) return false;
    // The decoder pads without limit; the reference here has finite
    // margins, so a candidate reaching past them cannot be predicted.
    if (!MvInside(GetMvLimits(ctu, cu->pelX, cu->pelY, cu->width, cu->height), c.mv[0])) {
      return false;
    }
  }
  if (i > 0 && SameMotion(list[i - 1], c)) return false;
  return true;
}

}  // namespace qze

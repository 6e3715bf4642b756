/*
 * Builds the two vector predictors of a CU from motion already stored in picture buffers, and
 * answers the questions this raises: which picture an index names, whether a unit is coded yet,
 * how a vector changes with POC distance. GetAmvpCands gathers neighbours through InterNeighbour,
 * runs SpatialAmvp over the left and the upper side, and turns to GetTemporalMv while the list is
 * still short. Results leave through return values and output pointers. The current picture's
 * predMode and motion arrays are read here, so CUs earlier in coding order must have stored theirs
 * first.
 */
#include "codecs/screen_encoder/h265encoder/inter_amvp.h"

#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"

#include <cstdlib>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/motion_compensation.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

inline int32_t Clip3(int32_t lo, int32_t hi, int32_t v) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t CtuAddrAt(const CtuEncodeContext* ctu, int32_t x, int32_t y) {
  return (y >> kCtuLog2) * ctu->widthInCtus + (x >> kCtuLog2);
}

// Z-order index of a 4x4 unit inside its CTU, 16 units to a row: position (7, 8) is column 1, row
// 2, so raster index 33 and z-index 9.
int32_t ZIndexAt(int32_t x, int32_t y) {
  return g_rasterToZscan[((y & (kCtuSize - 1)) >> 2) * 16 + ((x & (kCtuSize - 1)) >> 2)];
}

// A collocated vector at one position (read at its 16x16 grid point).
bool CollocatedMv(const CtuEncodeContext* ctu, const RecFrameBuffer* col, int32_t x, int32_t y,
                  int32_t refIdx, int32_t* out) {
  // Rounding down to multiples of 16 lets one vector stand for a whole 16x16 area: x = 37 reads
  // the unit at 32.
  const MvField* m = MotionAtPos(ctu, col, (x >> 4) << 4, (y >> 4) << 4);
  if (m->refIdx[0] < 0) return false;  // intra, palette or not inter
  // The POC stored with the motion is used, because the stored index belongs to the reference list
  // the collocated picture had, not to the current one.
  const int32_t colRefPoc = m->refPoc[0];
  // A block vector of the collocated picture refers to that picture itself,
  // which counts as a long-term reference.
  const bool colLongTerm = colRefPoc == col->pocRel;
  const bool targetLongTerm = RefIsLongTerm(ctu, refIdx);
  // The POC distance of a long-term reference is no measure of motion, so a vector of one kind is
  // not converted into the other.
  if (colLongTerm != targetLongTerm) return false;
  const int32_t colPocDiff = col->pocRel - colRefPoc;
  const int32_t currPocDiff = ctu->frame->pocRel - RefPocOf(ctu, refIdx);
  if (targetLongTerm || colPocDiff == currPocDiff) {
    *out = m->mv[0];
    return true;
  }
  *out = PackMv(ScaleMvByDistance(MvX(m->mv[0]), colPocDiff, currPocDiff),
                ScaleMvByDistance(MvY(m->mv[0]), colPocDiff, currPocDiff));
  return true;
}

// One side of the spatial AMVP candidates: the first neighbour whose list-0
// reference is the target picture (first pass), or the first whose
// long-term kind matches, scaled between short-term pictures (second pass).
bool SpatialAmvp(const CtuEncodeContext* ctu, const MvField* const* nbs, int32_t count,
                 int32_t refIdx, bool scaled, int32_t* out) {
  const int32_t targetPoc = RefPocOf(ctu, refIdx);
  const bool targetLongTerm = RefIsLongTerm(ctu, refIdx);
  for (int32_t i = 0; i < count; ++i) {
    const MvField* m = nbs[i];
    if (m == nullptr || m->refIdx[0] < 0) continue;
    const int32_t poc = RefPocOf(ctu, m->refIdx[0]);
    if (!scaled) {
      // Compared by POC and not by index, so two indices that name the same picture match.
      if (poc == targetPoc) {
        *out = m->mv[0];
        return true;
      }
      continue;
    }
    const bool longTerm = RefIsLongTerm(ctu, m->refIdx[0]);
    if (longTerm != targetLongTerm) continue;
    *out = m->mv[0];
    // Both distances count from the current picture: at POC 8, a neighbour referring to POC 4 and
    // a target at POC 6 give td 4 and tb 2, which halves the vector.
    if (!longTerm && poc != targetPoc) {
      const int32_t cur = ctu->frame->pocRel;
      *out = PackMv(ScaleMvByDistance(MvX(m->mv[0]), cur - poc, cur - targetPoc),
                    ScaleMvByDistance(MvY(m->mv[0]), cur - poc, cur - targetPoc));
    }
    return true;
  }
  return false;
}

}  // namespace

int32_t RefPocOf(const CtuEncodeContext* ctu, int32_t refIdx) {
  const FrameEncCtx* frame = ctu->frame;
  if (refIdx < 0 || refIdx >= frame->refNum[0] || refIdx >= kMaxRefList) return 0;
  const RecFrameBuffer* ref = frame->refList[0][refIdx];
  if (ref == nullptr || ref == frame->recBeforeLF) return frame->pocRel;
  return ref->pocRel;
}

bool RefIsLongTerm(const CtuEncodeContext* ctu, int32_t refIdx) {
  const FrameEncCtx* frame = ctu->frame;
  if (refIdx < 0 || refIdx >= frame->refNum[0] || refIdx >= kMaxRefList) return false;
  const RecFrameBuffer* ref = frame->refList[0][refIdx];
  // A null entry and the picture being coded are treated alike, by the same test as in RefPocOf;
  // the two must stay in step.
  if (ref == nullptr || ref == frame->recBeforeLF) return true;
  return ref->isLtr != 0;
}

const MvField* MotionAtPos(const CtuEncodeContext* ctu, const RecFrameBuffer* pic, int32_t x,
                           int32_t y) {
  // Motion lies CTU after CTU, in z-order inside each. There is no bounds test, so the caller
  // keeps x and y inside the picture.
  const int64_t index = static_cast<int64_t>(CtuAddrAt(ctu, x, y)) * kUnitsPerCtu + ZIndexAt(x, y);
  return pic->motion + index;
}

const MvField* InterNeighbour(const CtuEncodeContext* ctu, const CuContext* cu, int32_t xNb,
                              int32_t yNb) {
  if (xNb < 0 || yNb < 0 || xNb >= ctu->picWidth || yNb >= ctu->picHeight) return nullptr;
  const int32_t addr = CtuAddrAt(ctu, xNb, yNb);
  const int32_t cur = static_cast<int32_t>(ctu->ctuAddr);
  // A higher CTU address is still to be coded, and prediction may not reach back across the start
  // of the slice.
  if (addr > cur || addr < static_cast<int32_t>(ctu->slice->firstCtuAddr)) return nullptr;
  const int32_t z = ZIndexAt(xNb, yNb);
  // For an 8x8 CU at (8, 0) of its CTU, zpos 4, the unit below left at (7, 8) has z-index 9 and is
  // refused.
  if (addr == cur && z >= cu->zpos) return nullptr;
  const RecFrameBuffer* pic = ctu->frame->recFrame;
  const int64_t index = static_cast<int64_t>(addr) * kUnitsPerCtu + z;
  if (pic->predMode[index] != kPredInter) return nullptr;
  return pic->motion + index;
}

// Fixed-point tb / td with 8 fractional bits, rounded on the magnitude so that opposite vectors
// give opposite results. For mv 8, td 2, tb 1: tx is 8192, scale 128, p 1024, and (1024 + 127) >>
// 8 gives 4.
int32_t ScaleMvByDistance(int32_t mv, int32_t td, int32_t tb) {
  td = Clip3(-128, 127, td);
  tb = Clip3(-128, 127, tb);
  if (td == 0) return mv;
  const int32_t tx = (16384 + (std::abs(td) >> 1)) / td;
  const int32_t scale = Clip3(-4096, 4095, (tb * tx + 32) >> 6);
  const int64_t p = static_cast<int64_t>(scale) * mv;
  const int64_t mag = (std::llabs(p) + 127) >> 8;
  const int64_t v = p < 0 ? -mag : mag;
  return static_cast<int32_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

bool GetTemporalMv(const CtuEncodeContext* ctu, int32_t xPb, int32_t yPb, int32_t w, int32_t h,
                   int32_t refIdx, int32_t* mv) {
  if (ctu->slice->sliceTemporalMvpEnabled == 0 || IsIntraFrame(ctu->frameType)) return false;
  const FrameEncCtx* frame = ctu->frame;
  if (frame->refNum[0] <= 0) return false;
  const RecFrameBuffer* col = frame->refList[0][0];
  if (col == nullptr || col == frame->recBeforeLF || col->motion == nullptr) return false;
  const int32_t xBr = xPb + w;
  const int32_t yBr = yPb + h;
  // A bottom-right position in the next CTU row is passed over, as H.265 requires; the centre is
  // tried instead.
  if ((yPb >> kCtuLog2) == (yBr >> kCtuLog2) && yBr < ctu->picHeight && xBr < ctu->picWidth) {
    if (CollocatedMv(ctu, col, xBr, yBr, refIdx, mv)) return true;
  }
  return CollocatedMv(ctu, col, xPb + (w >> 1), yPb + (h >> 1), refIdx, mv);
}

void GetAmvpCands(const CtuEncodeContext* ctu, const CuContext* cu, int32_t refIdx,
                  int32_t cands[2]) {
  const int32_t x = cu->pelX;
  const int32_t y = cu->pelY;
  const int32_t w = cu->width;
  const int32_t h = cu->height;
  const MvField* sideA[2] = {InterNeighbour(ctu, cu, x - 1, y + h),
                             InterNeighbour(ctu, cu, x - 1, y + h - 1)};
  const MvField* sideB[3] = {InterNeighbour(ctu, cu, x + w, y - 1),
                             InterNeighbour(ctu, cu, x + w - 1, y - 1),
                             InterNeighbour(ctu, cu, x - 1, y - 1)};
  // The mere presence of an inter neighbour on the left sets this, even if its vector proves
  // unusable.
  const bool isScaled = sideA[0] != nullptr || sideA[1] != nullptr;
  int32_t mvA = 0;
  int32_t mvB = 0;
  bool availA = SpatialAmvp(ctu, sideA, 2, refIdx, false, &mvA);
  if (!availA) availA = SpatialAmvp(ctu, sideA, 2, refIdx, true, &mvA);
  bool availB = SpatialAmvp(ctu, sideB, 3, refIdx, false, &mvB);
  // Without a left neighbour the upper side may fill both places: its unscaled vector moves to A,
  // and the scaled pass looks for B anew. With one, B gets no scaled pass, so at most one spatial
  // candidate is scaled.
  if (!isScaled) {
    if (availB) {
      availA = true;
      mvA = mvB;
    }
    availB = SpatialAmvp(ctu, sideB, 3, refIdx, true, &mvB);
  }
  int32_t count = 0;
  if (availA) cands[count++] = mvA;
  // Equal vectors take one place. If A and B are both (4, 0) and there is no temporal vector, the
  // list is (4, 0), (0, 0).
  if (availB && !(availA && mvA == mvB)) cands[count++] = mvB;
  if (count < 2 && !(availA && availB && mvA != mvB)) {
    int32_t col = 0;
    if (GetTemporalMv(ctu, x, y, w, h, refIdx, &col)) cands[count++] = col;
  }
  while (count < 2) cands[count++] = 0;
}

}  // namespace qze

/*
 * Turns a CTU's inter prediction error into the range of CU depths worth trying. AdapthDepthDecide
 * opens the full range, measures the merge candidates, tests for a static CTU, then compares the
 * 64x64 SAD with what its best-predicted parts suggest: evenly spread error favours large blocks,
 * error gathered in a few places favours splitting. The Select functions read the sums built by
 * CalcCuCostInCtu, so that call has to come before them, and write their answer into the depth
 * maps and flag of the CTU. CalcMiniHVLumaActivity stands apart and fills the activity tables in
 * ctu->ibc.
 */
#include "codecs/screen_encoder/h265encoder/adaptive_cu_depth.h"

#include "codecs/screen_encoder/h265encoder/block_classification.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

constexpr int32_t kUnitsPerQuadrant = 64;
constexpr int32_t kUnitsPer16 = 16;

// (x >> 16) of an unsigned 64-bit product, as the signed 32-bit value the
// comparisons use.
inline int32_t Scaled(uint64_t k, uint32_t lambda, int32_t shift) {
  // The 64-bit k keeps the product from wrapping before the shift. With a 16.16 lambda of 10.0
  // (655360), k 500 and shift 16 give 5000. A smaller shift folds a power of two into k: 5 with
  // shift 11 equals 160 with shift 16.
  return static_cast<int32_t>((k * lambda) >> shift);
}

// Units are in z-order, so an aligned square block is one unbroken run and a memset covers it:
// quadrant 2 is units 128 to 191.
void SetRange(CtuEncodeContext* ctu, int32_t firstUnit, int32_t units, uint8_t lo, uint8_t hi) {
  std::memset(ctu->minDepth + firstUnit, lo, static_cast<size_t>(units));
  std::memset(ctu->maxDepth + firstUnit, hi, static_cast<size_t>(units));
}

int32_t Min4(const int32_t* v) { return std::min(std::min(v[0], v[1]), std::min(v[2], v[3])); }

bool SamePart(const MvField& a, const MvField& b, int32_t list) {
  if (a.refIdx[list] < 0 && b.refIdx[list] < 0) return true;
  return a.refIdx[list] == b.refIdx[list] && a.mv[list] == b.mv[list];
}

// A CTU without a record counts as natural, which gives it the larger t1 and t2 in
// AdapthDepthDecide.
bool CtuIsNatural(const CtuEncodeContext* ctu) {
  const LcuTypeRecord* record = GetLcuTypeRecord(ctu->frame, static_cast<int32_t>(ctu->ctuAddr));
  return ctu->frame->contentClass == 1 || record == nullptr || record->ctuType == kBlockTypeNatural;
}

}  // namespace

bool InitAdapthDepthCost(CtuEncodeContext* ctu, const MvField* cands, int32_t count,
                         AdaptDepthSads* sads) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t x0 = ctu->pelX;
  const int32_t y0 = ctu->pelY;
  bool found = false;
  uint32_t best = 0;
  const uint8_t* bestRef = nullptr;
  int32_t refStride = 0;
  for (int32_t i = 0; i < count; ++i) {
    const MvField& m = cands[i];
    // Dropping a repeat of the preceding candidate loses nothing: its SAD would be the same, and
    // the strict comparison below keeps the earlier one on a tie.
    if (i > 0 && SamePart(m, cands[i - 1], 0) && SamePart(m, cands[i - 1], 1)) continue;
    if (m.refIdx[0] < 0 || m.refIdx[0] >= kMaxRefList) continue;
    const RecFrameBuffer* ref = ctu->frame->refList[0][m.refIdx[0]];
    // The picture being coded is no reference for this estimate: its
    // samples are still being written (by other rows, with wavefronts).
    if (ref == nullptr || ref == ctu->frame->recBeforeLF) continue;
    // x is in the low and y in the high 16 bits, in quarter samples. The casts restore the sign
    // and the shift rounds down, so -5 becomes -2.
    const int32_t mvx = static_cast<int16_t>(m.mv[0] & 0xFFFF) >> 2;
    const int32_t mvy = static_cast<int16_t>((static_cast<uint32_t>(m.mv[0]) >> 16) & 0xFFFF) >> 2;
    // With picWidth 1920 and x0 1856 the upper limit is 0, so a vector of 20 becomes 0. For a CTU
    // that crosses the border the limit is negative and moves the block back inside.
    const int32_t x = std::max(-x0, std::min(ctu->picWidth - x0 - kCtuSize, mvx));
    const int32_t y = std::max(-y0, std::min(ctu->picHeight - y0 - kCtuSize, mvy));
    const int32_t stride = ref->planes.stride[0];
    const uint8_t* block = ref->planes.origin[0] + (y0 + y) * stride + x0 + x;
    const uint32_t sad = g_wrapCalSadKernel[k][4](ctu->orgY, kCtuSize, block, stride, kCtuSize, kCtuSize);
    if (!found || sad < best) {
      found = true;
      best = sad;
      bestRef = block;
      refStride = stride;
    }
  }
  if (!found) return false;
  sads->sad64 = static_cast<int32_t>(best);
  for (int32_t by = 0; by < 8; ++by) {
    for (int32_t bx = 0; bx < 8; ++bx) {
      // The raster index counts 4x4 units, 16 to a row; four units make one 8x8 block, hence the
      // shift. Block (1, 1) is raster 34, z-order 12, so sad8[3].
      const int32_t z = g_rasterToZscan[(by * 2) * 16 + bx * 2] >> 2;
      sads->sad8[z] = static_cast<int32_t>(g_wrapCalSadKernel[k][1](
          ctu->orgY + by * 8 * kCtuSize + bx * 8, kCtuSize, bestRef + by * 8 * refStride + bx * 8,
          refStride, 8, 8));
    }
  }
  return true;
}

int32_t CalcCuCostInCtu(CtuEncodeContext* ctu, AdaptDepthSads* sads, uint32_t pictureQ,
                        bool screenContent) {
  const int32_t t0 = Scaled(screenContent ? 500 : 3115, pictureQ, 16);
  // On this exit the sums and estimate8 are not computed, so the caller must stop at -1.
  if (sads->sad64 < t0) {
    ctu->wholeCtuAtDepth0 = 1;
    SetRange(ctu, 0, kUnitsPerCtu, 0, 0);
    return -1;
  }
  for (int32_t b = 0; b < 16; ++b) {
    sads->sad16[b] = sads->sad8[4 * b] + sads->sad8[4 * b + 1] + sads->sad8[4 * b + 2] + sads->sad8[4 * b + 3];
  }
  for (int32_t q = 0; q < 4; ++q) {
    sads->sad32[q] =
        sads->sad16[4 * q] + sads->sad16[4 * q + 1] + sads->sad16[4 * q + 2] + sads->sad16[4 * q + 3];
  }
  sads->estimate8 = 0;
  // Prices a 16x16 block as if its four parts were predicted as well as the best one. Parts of 10,
  // 40, 50 and 60 add 40 here but 160 to sad16; that gap measures how uneven the error is.
  for (int32_t b = 0; b < 16; ++b) sads->estimate8 += 4 * Min4(&sads->sad8[4 * b]);
  return 0;
}

void SelectDepth1ToDepth2(CtuEncodeContext* ctu, const int32_t* min16, const AdaptDepthSads& sads,
                          int32_t t1, uint32_t s) {
  ctu->wholeCtuAtDepth0 = 0;
  for (int32_t q = 0; q < 4; ++q) {
    // Depth 1 when the quadrant's error is small, or when its 16x16 blocks are about equally well
    // predicted, so that splitting would gain little. (s >> 8) is 256 times the 16.16 lambda.
    const bool depth1 = sads.sad32[q] < t1 || sads.sad32[q] < static_cast<int32_t>(s >> 8) + 4 * min16[q];
    const uint8_t d = depth1 ? 1 : 2;
    SetRange(ctu, q * kUnitsPerQuadrant, kUnitsPerQuadrant, d, d);
  }
}

void SelectDepth0ToDepth2(CtuEncodeContext* ctu, const AdaptDepthSads& sads, int32_t t1, uint32_t s) {
  ctu->wholeCtuAtDepth0 = 1;
  int32_t m16[4];
  for (int32_t q = 0; q < 4; ++q) m16[q] = Min4(&sads.sad16[4 * q]);
  // The same evenness test across both levels: when the 16x16 blocks hardly differ, one depth
  // serves the whole CTU and the quadrants are not judged one by one.
  if (sads.sad64 < Scaled(320, s, 16) + 4 * (m16[0] + m16[1] + m16[2] + m16[3])) {
    // Depth 0 is kept only while sad64 stays below 160 lambdas plus four times the best quadrant;
    // one clearly better quadrant moves the whole CTU to depth 1.
    if (Scaled(5, s, 11) + 4 * Min4(sads.sad32) <= sads.sad64) {
      ctu->wholeCtuAtDepth0 = 0;
      SetRange(ctu, 0, kUnitsPerCtu, 1, 1);
    } else {
      ctu->wholeCtuAtDepth0 = 1;
      SetRange(ctu, 0, kUnitsPerCtu, 0, 0);
    }
    return;
  }
  SelectDepth1ToDepth2(ctu, m16, sads, t1, s);
}

void SelectDepth1ToDepth3(CtuEncodeContext* ctu, const AdaptDepthSads& sads, int32_t q, int32_t t2,
                          uint32_t s) {
  int32_t m8[4];
  for (int32_t j = 0; j < 4; ++j) m8[j] = Min4(&sads.sad8[16 * q + 4 * j]);
  const int32_t first = q * kUnitsPerQuadrant;
  // Even error among the 8x8 blocks rules out depth 3; what remains is a choice between depth 1
  // and 2 by the best 16x16 block.
  if (sads.sad32[q] < Scaled(3, s, 10) + 4 * (m8[0] + m8[1] + m8[2] + m8[3])) {
    const int32_t m = Min4(&sads.sad16[4 * q]);
    const uint8_t d = sads.sad32[q] < Scaled(176, s, 16) + 4 * m ? 1 : 2;
    SetRange(ctu, first, kUnitsPerQuadrant, d, d);
    return;
  }
  // Uneven error leaves 16x16 and 8x8 CUs open. The loop must follow this call, since it narrows
  // the 16x16 blocks that are already good enough to depth 2.
  SetRange(ctu, first, kUnitsPerQuadrant, 2, 3);
  for (int32_t j = 0; j < 4; ++j) {
    if (sads.sad16[4 * q + j] < t2) SetRange(ctu, first + j * kUnitsPer16, kUnitsPer16, 2, 2);
  }
}

int32_t CalcMiniHVLumaActivity(CtuEncodeContext* ctu, const CuContext* cu) {
  const int32_t w = cu->width;
  const uint8_t* s = ctu->orgY + (cu->pelY - ctu->pelY) * kCtuSize + (cu->pelX - ctu->pelX);
  auto at = [&](int32_t r, int32_t i) { return static_cast<int32_t>(s[r * kCtuSize + i]); };
  int32_t hUpper = 0, hLower = 0, vUpper = 0, vLower = 0;
  for (int32_t r = 0; r < 8; ++r) {
    int32_t h = 0;
    for (int32_t i = 1; i < w; ++i) h += std::abs(at(r, i) - at(r, i - 1));
    (r < 4 ? hUpper : hLower) += h;
  }
  for (int32_t i = 0; i < w; ++i) {
    for (int32_t r = 1; r < 4; ++r) vUpper += std::abs(at(r, i) - at(r - 1, i));
    // Starting at row 4 counts the step from row 3 to row 4 in the lower half, so the halves hold
    // three and four row steps and together cover the seven of the CU.
    for (int32_t r = 4; r < 8; ++r) vLower += std::abs(at(r, i) - at(r - 1, i));
  }
  const int32_t z = cu->zpos;
  int32_t (*a)[kUnitsPerCtu] = ctu->ibc.activity;
  a[IBC_SIZE_8X4][z] = vUpper;
  a[IBC_SIZE_8X4][z + 2] = vLower;
  a[IBC_SIZE_4X8][z] = hUpper;
  a[IBC_SIZE_4X8][z + 1] = hLower;
  // Vertical stripes have no vertical activity, so their whole activity is 0 however strong the
  // stripes are.
  const int32_t whole = std::min(vUpper + vLower, hUpper + hLower);
  for (int32_t k = 0; k < 4; ++k) a[IBC_SIZE_2NX2N][z + k] = whole;
  return whole;
}

void AdapthDepthDecide(CtuEncodeContext* ctu, const MvField* cands, int32_t count) {
  AdaptDepthSads sads;
  std::memset(&sads, 0, sizeof(sads));
  SetRange(ctu, 0, kUnitsPerCtu, 0, 3);
  ctu->wholeCtuAtDepth0 = 1;
  // Without a measured candidate nothing is known: the full range stays.
  if (!InitAdapthDepthCost(ctu, cands, count, &sads)) return;
  const uint32_t contentMode = ctu->enc->tools.effectiveQualitySet;
  const bool natural = CtuIsNatural(ctu) || contentMode < 3;
  // The stricter static threshold only for screen content of set 3.
  const bool screenStatic = contentMode == 3 && !CtuIsNatural(ctu);
  const uint32_t s = ctu->lambdaSqrt;
  const uint32_t q = ctu->lambdaSqrt2;
  const int32_t t1 = Scaled(natural ? 1313 : 250, q, 16);
  const int32_t t2 = Scaled(natural ? 546 : 100, q, 16);
  // The static test uses the slice's lambda, while t1, t2 and the evenness margins use the CTU's
  // own.
  if (CalcCuCostInCtu(ctu, &sads, ctu->slice->lambdaSqrt2, screenStatic) != 0) return;
  // sad64 close to the estimate means no 8x8 part stands out, so depth 3 is not offered on this
  // path.
  if (sads.sad64 < sads.estimate8 + Scaled(500, s, 16)) {
    SelectDepth0ToDepth2(ctu, sads, t1, s);
    return;
  }
  ctu->wholeCtuAtDepth0 = 0;
  for (int32_t quadrant = 0; quadrant < 4; ++quadrant) {
    if (sads.sad32[quadrant] < t1) {
      SetRange(ctu, quadrant * kUnitsPerQuadrant, kUnitsPerQuadrant, 1, 1);
    } else {
      SelectDepth1ToDepth3(ctu, sads, quadrant, t2, s);
    }
  }
}

}  // namespace qze

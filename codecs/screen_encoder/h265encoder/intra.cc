/*
 * Searches the intra coding of one CU and offers it as the best candidate of its depth. For each
 * luma PU, DoIntraPredict gathers the reference samples, derives the probable modes, rates a list
 * of modes roughly and prices the winner; chroma follows once, for the whole CU. The order
 * matters, because the rating reads the references, candidates and flag bits from the CU, and an
 * NxN PU predicts from the PUs written back before it. Entropy state moves per depth from the
 * start engine to the work engine, and to the best engine if the candidate wins. The judge
 * functions compare rough costs left in the CTU.
 */
#include "codecs/screen_encoder/h265encoder/intra.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/cu_search.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/rdo.h"
#include "codecs/screen_encoder/h265encoder/table.h"

namespace qze {

namespace {

// The largest 32-bit value, so a mode that was not rated loses every "less than" comparison in the
// final scan over all 35 modes.
constexpr uint32_t kUntried = 0xFFFFFFFFu;
constexpr uint32_t kNearExact = 21;  // a rough distortion below this ends a pass
constexpr uint64_t kUnusableDistortion = 0x11FFFFEF;
constexpr uint32_t kUnusableBits = 1000;

// n must be positive, since the count of leading zeros is undefined for 0. For n = 16 there are 27
// leading zeros, and 31 - 27 = 4.
inline int32_t Log2Of(int32_t n) { return 31 - __builtin_clz(static_cast<uint32_t>(n)); }

// Fills the 2n + 1 references of a block of size n at (x, y) in a plane
// (x, y and the limits in the plane's samples).
void FillRefs(const uint8_t* rec, int32_t stride, int32_t n, int32_t x, int32_t y,
              int32_t picWidth, int32_t picHeight, bool left, bool above, bool aboveLeft,
              bool aboveRight, bool belowLeft, bool interior, uint8_t* top, uint8_t* leftArr) {
  // No block is empty (4 to 32 samples a side): with n positive every copy
  // below is 1 to 2n + 1 bytes.
  if (n <= 0) return;
  // Neighbours are reached by negative offsets from here: p[-1] is the left column and p[-stride]
  // the row above.
  const uint8_t* p = rec;  // the block's first sample
  if (!left && !above) {
    // With no neighbour on either side, all references take mid-grey for 8-bit samples. The fill
    // starts at element -1 so that the corner is covered too.
    std::memset(top - 1, 128, 2 * n + 1);
    std::memset(leftArr - 1, 128, 2 * n + 1);
    return;
  }
  if (left) {
    for (int32_t i = 0; i < n; ++i) leftArr[i] = p[i * stride - 1];
    if (belowLeft) {
      // Only rows inside the picture are read; the rest repeat the last valid sample. With n = 16,
      // y = 48 and a picture height of 72, count is 8: eight samples are copied and the other
      // eight repeat leftArr[23].
      int32_t count = picHeight - (y + n);
      if (count > n) count = n;
      for (int32_t i = 0; i < count; ++i) leftArr[n + i] = p[(n + i) * stride - 1];
      // If count is 0 this is leftArr[n - 1], so the extension then continues the block's own left
      // column.
      const uint8_t last = leftArr[n + count - 1];
      for (int32_t i = count; i < n; ++i) leftArr[n + i] = last;
    } else {
      std::memset(leftArr + n, leftArr[n - 1], n);
    }
  }
  if (above) {
    for (int32_t i = 0; i < n; ++i) top[i] = p[-stride + i];
    if (aboveRight) {
      // An interior CTU needs no clamp against the picture width; elsewhere the samples past the
      // right edge repeat the last one inside.
      int32_t count = interior ? n : picWidth - (x + n);
      if (count > n) count = n;
      for (int32_t i = 0; i < count; ++i) top[n + i] = p[-stride + n + i];
      const uint8_t last = top[n + count - 1];
      for (int32_t i = count; i < n; ++i) top[n + i] = last;
    } else {
      std::memset(top + n, top[n - 1], n);
    }
  }
  if (left && above) {
    // A missing corner takes the sample just below it, as H.265 substitution runs up the left
    // column and then along the top row.
    const uint8_t corner = aboveLeft ? p[-stride - 1] : leftArr[0];
    top[-1] = corner;
    leftArr[-1] = corner;
  } else if (left) {
    // Only the left side exists: its topmost sample is the last one met before the corner, so it
    // fills the corner and the whole row above.
    const uint8_t v = leftArr[0];
    top[-1] = v;
    leftArr[-1] = v;
    std::memset(top, v, 2 * n);
  } else {
    // Only the row above exists: its first sample fills the corner and the whole left column,
    // including the below-left half.
    const uint8_t v = top[0];
    top[-1] = v;
    leftArr[-1] = v;
    std::memset(leftArr, v, 2 * n);
  }
}

const uint8_t* PuOrg(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu) {
  // The source luma of the CTU is a block with a stride of 64, and puX and puY are sample offsets
  // inside that CTU.
  return ctu->orgY + cu->puX[pu] + cu->puY[pu] * 64;
}

int32_t PuSize(const CuContext* cu) { return cu->partMode == kPartNxN ? cu->width / 2 : cu->width; }

// Rough cost of one mode of PU pu: prediction into the mode cache, the CU's
// rough distortion and the mode's estimated bits.
uint32_t EvaluateMode(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t mode) {
  // Each mode is predicted at most once per PU. The flags must be cleared for a new PU, or costs
  // and predictions made from other references would be reused.
  if (ctu->modeTried[mode] != 0) return cu->intraModeCost[mode];
  const int32_t n = PuSize(cu);
  // The prediction stays in the cache after rating, and the path without RDO later reads the
  // winner's samples from it.
  uint8_t* dst = ctu->intraPredCache[mode];
  const bool filt = IntraFilterOn(mode, n);
  PredIntraPixel(mode, n, dst, static_cast<uint32_t>(n), RefTop(filt ? cu->refAboveFilt : cu->refAbove),
                 RefTop(filt ? cu->refLeftFilt : cu->refLeft), false);
  const uint32_t dist = cu->distFunc(PuOrg(ctu, cu, pu), 64, dst, n, n, n);
  uint32_t bits;
  // The first candidate costs one index bit after the flag and the other two cost two bits. Any
  // other mode pays the flag plus five bits.
  if (mode == cu->mpmCand[pu][0]) {
    bits = cu->mpmFlagBits + 1;
  } else if (mode == cu->mpmCand[pu][1] || mode == cu->mpmCand[pu][2]) {
    bits = cu->mpmFlagBits + 2;
  } else {
    bits = cu->nonMpmBits;
  }
  // sqrtLambda has 16 fraction bits, and 0x8000 rounds to nearest. With 0x28000 (2.5) and 3 bits
  // the rate term is 7.5, rounded to 8. The 64-bit product avoids overflow before the shift.
  const uint32_t cost = dist + static_cast<uint32_t>((uint64_t{bits} * cu->sqrtLambda + 0x8000) >> 16);
  cu->intraModeCost[mode] = cost;
  cu->intraModeSatd[mode] = dist;
  cu->intraModeBits[mode] = bits;
  ctu->modeTried[mode] = 1;
  return cost;
}

// Ends both rough searches. The mode must have been rated already, since its cost and distortion
// are read from the arrays. The costs left in the CTU feed the early stops and the judge
// functions.
void TakeRoughChoice(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, int32_t mode) {
  cu->lumaMode[pu] = static_cast<uint8_t>(mode);
  cu->roughDist = cu->intraModeSatd[mode];
  ctu->bestIntraCost = cu->intraModeCost[mode];
  ctu->bestIntraCost2 = cu->intraModeCost[mode];
}

// Gives an abandoned candidate a very high but finite cost that is consistent with its distortion
// and bits. DoIntraPredict returns right after the call, so the candidate is never offered as the
// best of its depth.
void MarkUnusable(CtuEncodeContext* ctu, CuContext* cu) {
  cu->bits = kUnusableBits;
  cu->modeBits = kUnusableBits;
  cu->distortion = kUnusableDistortion;
  cu->cost = kUnusableDistortion + ((ctu->slice->lambdaInt * kUnusableBits + 0x8000) >> 16);
}

// Writes a finished NxN PU into the CTU so that the next PU sees it.
void CommitNxNPu(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t n = PuSize(cu);
  // Bit 0 of pu selects the column and bit 1 the row: in an 8x8 CU, PU 3 starts at (4, 4).
  const int32_t bx = (pu & 1) * n;
  const int32_t by = (pu >> 1) * n;
  // The next PU's references are read from the CTU's reconstruction, not from the CU's own buffer,
  // so the samples must be there before that PU starts.
  g_wrapCopyPixelKernel[k][GetBlockSize(n, n)](cu->rec + by * cu->width + bx, cu->width,
                                             ctu->recY + cu->puY[pu] * ctu->recStrideY + cu->puX[pu],
                                             ctu->recStrideY, n, n);
  // GetIntraMpmCands looks up these two maps for the left and above neighbours of the following
  // PUs.
  const int32_t z = cu->puZ[pu];
  ctu->predModeMap[z] = kPredIntra;
  ctu->lumaDirMap[z] = cu->lumaMode[pu];
}

}  // namespace

// Measures how far the mode lies from pure vertical (26) and pure horizontal (10); larger blocks
// need less distance. At n = 16, mode 9 has distance 1 and stays unfiltered, while mode 8 is
// filtered. Planar (0) has distance 10 and passes at each size from 8 up; DC never does.
bool IntraFilterOn(int32_t mode, int32_t n) {
  if (n < 8 || mode == 1) return false;
  const int32_t dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
  const int32_t threshold = n == 8 ? 7 : (n == 16 ? 1 : 0);
  return dist > threshold;
}

void PredIntraPixel(int32_t mode, int32_t n, uint8_t* dst, uint32_t stride, uint8_t* top,
                    uint8_t* left, bool chroma) {
  const uint32_t k = QZE_GetKernelType();
  // Kernel tables are indexed by size from 4x4 upwards: 4 gives 0 and 32 gives 3.
  const int32_t s = Log2Of(n) - 2;
  const int32_t c = chroma ? 1 : 0;
  // Planar, DC and the pure horizontal, vertical and diagonal directions have kernels of their
  // own; the other angles share one that takes the mode as an argument.
  switch (mode) {
    case 0:
      g_wrapPlanarPredKernel[k][s](top, left, stride, dst);
      break;
    case 1:
      g_wrapDCPredKernel[k][s](c, top, left, stride, dst);
      break;
    case 2:
      g_wrapAngle2PredKernel[k][s](c, top, left, stride, dst);
      break;
    case 10:
      g_wrapHorPredKernel[k][s](c, top, left, stride, dst);
      break;
    case 18:
      g_wrapAngle18PredKernel[k][s](c, top, left, stride, dst);
      break;
    case 26:
      g_wrapVerPredKernel[k][s](c, top, left, stride, dst);
      break;
    case 34:
      g_wrapAngle34PredKernel[k][s](c, top, left, stride, dst);
      break;
    default:
      g_wrapAnglePredKernel[k][s](c, mode, top, left, stride, dst);
      break;
  }
}

void FillAndFilterIntraLumaRefPixel(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  // Must come first: the availability flags passed to FillRefs below are read from the CU after
  // this call.
  InitCuNeighborBlockAvail(ctu, cu, pu, false);
  const int32_t n = PuSize(cu);
  const int32_t x = cu->puX[pu];
  const int32_t y = cu->puY[pu];
  FillRefs(ctu->recY + y * ctu->recStrideY + x, ctu->recStrideY, n, ctu->pelX + x, ctu->pelY + y,
           ctu->picWidth, ctu->picHeight, cu->leftAvail != 0, cu->aboveAvail != 0,
           cu->aboveLeftAvail != 0, cu->aboveRightAvail != 0, cu->belowLeftAvail != 0,
           ctu->ctuFlags == kCtuInterior, RefTop(cu->refAbove), RefTop(cu->refLeft));
  // The copy is made for every size, so the filtered arrays hold valid samples even for 4x4.
  // Smoothing then works on the copy alone, because modes without filtering still need the plain
  // references.
  std::memcpy(cu->refAboveFilt, cu->refAbove, sizeof(cu->refAbove));
  std::memcpy(cu->refLeftFilt, cu->refLeft, sizeof(cu->refLeft));
  if (n >= 8) {
    const uint32_t strong = ctu->enc->sps.strong_intra_smoothing_enabled_flag;
    // The smoothing kernels start at 8x8, hence the 3 subtracted from the logarithm.
    g_wrapIntraPredModeKernel[QZE_GetKernelType()][Log2Of(n) - 3](strong, 0, RefTop(cu->refLeftFilt),
                                                                 RefTop(cu->refAboveFilt));
  }
}

void FillIntraChromaRefPixel(CtuEncodeContext* ctu, CuContext* cu) {
  // Chroma is handled as one block even when luma is split into NxN, so availability is taken for
  // PU 0 with the chroma flag set.
  InitCuNeighborBlockAvail(ctu, cu, 0, true);
  const uint32_t sx = ctu->enc->chromaShiftX;
  const uint32_t sy = ctu->enc->chromaShiftY;
  const int32_t n = cu->cwidth;
  const int32_t x = cu->puX[0] >> sx;
  const int32_t y = cu->puY[0] >> sy;
  // Position and limits must be in chroma samples. With both shifts at 1, pelX = 64 and puX = 8
  // give 32 + 4 = 36.
  const int32_t px = (ctu->pelX >> sx) + x;
  const int32_t py = (ctu->pelY >> sy) + y;
  const int32_t w = ctu->picWidth >> sx;
  const int32_t h = ctu->picHeight >> sy;
  const bool interior = ctu->ctuFlags == kCtuInterior;
  FillRefs(ctu->recU + y * ctu->recStrideC + x, ctu->recStrideC, n, px, py, w, h, cu->leftAvail != 0,
           cu->aboveAvail != 0, cu->aboveLeftAvail != 0, cu->aboveRightAvail != 0,
           cu->belowLeftAvail != 0, interior, RefTop(cu->refAboveCb), RefTop(cu->refLeftCb));
  FillRefs(ctu->recV + y * ctu->recStrideC + x, ctu->recStrideC, n, px, py, w, h, cu->leftAvail != 0,
           cu->aboveAvail != 0, cu->aboveLeftAvail != 0, cu->aboveRightAvail != 0,
           cu->belowLeftAvail != 0, interior, RefTop(cu->refAboveCr), RefTop(cu->refLeftCr));
}

void GetIntraMpmCands(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const int16_t* nb = ctu->frame->neighborTable;
  const int32_t z = cu->puZ[pu];
  // DC (1) stands in for a neighbour that is outside the picture or not intra.
  int32_t a = 1;
  int32_t b = 1;
  if (ctu->pelX + cu->puX[pu] > 0) {
    const int32_t i = nb[kNbLeft + z];
    if (ctu->predModeMap[i] == kPredIntra) a = ctu->lumaDirMap[i];
  }
  // This tests the position inside the CTU, not the picture: as in H.265, a neighbour in the CTU
  // row above counts as DC, so its mode is never looked up.
  if (cu->puY[pu] > 0) {
    const int32_t i = nb[kNbAbove + z];
    if (ctu->predModeMap[i] == kPredIntra) b = ctu->lumaDirMap[i];
  }
  uint8_t* c = cu->mpmCand[pu];
  if (a == b) {
    if (a < 2) {
      c[0] = 0;
      c[1] = 1;
      c[2] = 26;
    } else {
      c[0] = static_cast<uint8_t>(a);
      // The two angular neighbours of a, wrapping within 2 to 34. For a = 10 they are 9 and 11;
      // for a = 2 they are 33 and 3.
      c[1] = static_cast<uint8_t>(2 + ((a + 29) % 32));
      c[2] = static_cast<uint8_t>(2 + ((a - 2 + 1) % 32));
    }
  } else {
    c[0] = static_cast<uint8_t>(a);
    c[1] = static_cast<uint8_t>(b);
    // The third candidate is the first of planar, DC and vertical that neither neighbour uses,
    // which keeps all three distinct. Modes 0 and 10 give DC; modes 0 and 1 give 26.
    if (a != 0 && b != 0) {
      c[2] = 0;
    } else if (a != 1 && b != 1) {
      c[2] = 1;
    } else {
      c[2] = 26;
    }
  }
  // The flag is priced with the contexts as they stood at the start of the CU. The 32 modes
  // outside the candidates need five further bits.
  const EbacState& state = ctu->engines[cu->depth][kStartEngine];
  cu->mpmFlagBits = BitsCodeRd(state.ctx[CTX_INTRA_PRED], 1, state.engine.fracBits);
  cu->nonMpmBits = BitsCodeRd(state.ctx[CTX_INTRA_PRED], 0, state.engine.fracBits) + 5;
  cu->mpmMask = (uint64_t{1} << c[0]) | (uint64_t{1} << c[1]) | (uint64_t{1} << c[2]);
}

// Rates exactly four modes in the given order and stops once a distortion is 20 or less. A tie
// keeps the earlier mode.
void IntraMpmModeSatd(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, const uint8_t* modes) {
  int32_t best = modes[0];
  uint32_t bestCost = EvaluateMode(ctu, cu, pu, best);
  if (cu->intraModeSatd[best] > 20) {
    for (int32_t i = 1; i < 4; ++i) {
      const int32_t m = modes[i];
      // The list may hold duplicates, for example planar both as the fixed first entry and as a
      // probable mode.
      if (ctu->modeTried[m] != 0) continue;
      const uint32_t cost = EvaluateMode(ctu, cu, pu, m);
      if (cost < bestCost) {
        best = m;
        bestCost = cost;
      }
      if (cu->intraModeSatd[m] <= 20) break;
    }
  }
  TakeRoughChoice(ctu, cu, pu, best);
}

void IntraLumaAngModeSatd(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  const ToolSwitches& tools = ctu->enc->tools;
  static const uint8_t kPass0[11] = {0, 1, 2, 6, 10, 14, 18, 22, 26, 30, 34};
  static const uint8_t kPass0Fast[4] = {0, 1, 10, 26};
  const bool fastList = !IsIntraFrame(ctu->frameType) && tools.effectiveQualitySet >= 3 && cu->depth == 1;
  const uint8_t* list = fastList ? kPass0Fast : kPass0;
  const int32_t listLen = fastList ? 4 : 11;
  // Only quality set 2 refines around the best angle; the others stop after the first list.
  const int32_t passes = tools.effectiveQualitySet == 2 ? 3 : 1;
  int32_t bestAngular = -1;
  uint32_t bestAngularCost = kUntried;
  // Remembers the best angular mode separately, since planar or DC may be cheaper overall and
  // gives no direction to refine.
  auto visit = [&](int32_t mode) -> bool {  // true ends the pass
    const uint32_t cost = EvaluateMode(ctu, cu, pu, mode);
    if (mode >= 2 && cost < bestAngularCost) {
      bestAngular = mode;
      bestAngularCost = cost;
    }
    return cu->intraModeSatd[mode] < kNearExact;
  };
  for (int32_t i = 0; i < listLen; ++i) {
    if (visit(list[i])) break;
  }
  bool refine = passes > 1 && bestAngular >= 2;
  // Refinement is dropped when planar is clearly ahead: a planar cost of 100 against a best angle
  // of 121 ends the search.
  if (refine && tools.effectiveQualitySet == 2 && ctu->modeTried[0] != 0 &&
      static_cast<double>(cu->intraModeCost[0]) * 1.2 < static_cast<double>(bestAngularCost)) {
    refine = false;
  }
  // The full list samples angles four apart, so steps of 2 and then 1 can reach those between.
  // From 14 the first pass tries 12 and 16; if 16 wins, the second tries 15 and 17.
  for (int32_t pass = 1; refine && pass < passes; ++pass) {
    const int32_t step = pass == 1 ? 2 : 1;
    // Fixed for the pass, because visit may move bestAngular while the two sides are being rated.
    const int32_t centre = bestAngular;
    int32_t candidates[2];
    int32_t count = 0;
    if (centre - step >= 2) candidates[count++] = centre - step;
    if (centre + step <= 34) candidates[count++] = centre + step;
    for (int32_t i = 0; i < count; ++i) {
      if (visit(candidates[i])) break;
    }
  }
  // Planar and DC compete here again. The scan relies on the caller having set all costs to
  // kUntried before the PU.
  int32_t best = 0;
  for (int32_t m = 1; m < 35; ++m) {
    if (cu->intraModeCost[m] < cu->intraModeCost[best]) best = m;
  }
  TakeRoughChoice(ctu, cu, pu, best);
}

void IntraLumaRdo(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  IntraRdo(cu, pu, false);
  // The bit estimate runs on the work engine, leaving the start state of the depth intact for
  // other candidates.
  ctu->curEngine = &ctu->engines[cu->depth][kWorkEngine];
  const uint32_t bits = EstimateEncodeIntraBitsQTRd(ctu, cu, pu, false);
  const uint64_t c = RdCost(cu->lumaSse, cu->integerLambda, bits);
  // PU 0 overwrites what the CU held before; later PUs add to it, so the PUs must be coded in
  // order from 0.
  if (pu == 0) {
    cu->bits = bits;
    cu->cost = c;
  } else {
    cu->bits += bits;
    cu->cost += c;
  }
  if (cu->partMode == kPartNxN) {
    CommitNxNPu(ctu, cu, pu);
    ctu->intraPuCost[pu] = c;
  }
}

void IntraChromaRdo(CtuEncodeContext* ctu, CuContext* cu) {
  cu->chromaMode = 36;
  FillIntraChromaRefPixel(ctu, cu);
  const int32_t n = cu->cwidth;
  // The CU's prediction buffer holds luma, then Cb, then Cr. For a 16x16 CU with 8x8 chroma the
  // planes start at 0, 256 and 320.
  uint8_t* predU = cu->pred + cu->width * cu->height;
  uint8_t* predV = predU + n * n;
  // PU 0's luma mode is used for the whole chroma block, also in an NxN CU.
  PredIntraPixel(cu->lumaMode[0], n, predU, static_cast<uint32_t>(n), RefTop(cu->refAboveCb),
                 RefTop(cu->refLeftCb), true);
  PredIntraPixel(cu->lumaMode[0], n, predV, static_cast<uint32_t>(n), RefTop(cu->refAboveCr),
                 RefTop(cu->refLeftCr), true);
  const uint32_t k = QZE_GetKernelType();
  const int32_t cx = cu->puX[0] >> ctu->enc->chromaShiftX;
  const int32_t cy = cu->puY[0] >> ctu->enc->chromaShiftY;
  cu->sadCb = g_wrapCalSadKernel[k][cu->chromaSizeIdx](ctu->orgU + cy * 32 + cx, 32, predU, n, n, n);
  cu->sadCr = g_wrapCalSadKernel[k][cu->chromaSizeIdx](ctu->orgV + cy * 32 + cx, 32, predV, n, n, n);
  // Without RDO the chroma SADs are recorded, but the CU's cost remains that of luma.
  if (ctu->enc->tools.noRdoFlag != 0) return;
  IntraRdo(cu, 0, true);
  ctu->curEngine = &ctu->engines[cu->depth][kWorkEngine];
  const uint32_t bits = EstimateEncodeIntraBitsQTRd(ctu, cu, 0, true);
  cu->bits += bits;
  // Replaces the sum of the luma costs with one computed from the whole CU's distortion and bits.
  cu->cost = RdCost(cu->distortion, cu->integerLambda, cu->bits);
}

void DoIntraChromaPredict(CtuEncodeContext* ctu, CuContext* cu, int32_t depth) {
  IntraChromaRdo(ctu, cu);
  CuContext* best = ctu->bestCu[depth];
  // A tie keeps the earlier candidate. On a win the engine state, the buffers and the pointer must
  // change together, so that the best record and its entropy state describe the same CU.
  if (best == nullptr || best->cost > cu->cost) {
    CopyFromRd(&ctu->engines[depth][kBestEngine], &ctu->engines[depth][kWorkEngine]);
    cu->auxCost0 = ctu->bestIntraCost2;
    cu->auxCost1 = ctu->bestIntraCost2;
    UpdateBestCuBuffer(ctu, cu);
    ctu->bestCu[depth] = cu;
  }
}

void DoIntraPredict(CtuEncodeContext* ctu, int32_t depth, int32_t partMode, int32_t zpos) {
  const ToolSwitches& tools = ctu->enc->tools;
  const bool nxn = partMode == kPartNxN;
  CuContext* cu = GetCuPtr(ctu, depth, nxn ? kPoolNxN : 0, zpos, kRecordIntra);
  InitCu(ctu, cu, zpos, kPredIntra);
  // A 64x64 CU has to split its transform, as the largest in H.265 is 32x32; NxN splits it to
  // match its four PUs.
  cu->tuSplit = (nxn || depth == 0) ? 1 : 0;
  ctu->intraLumaCost = 0;
  uint64_t sum = 0;
  uint64_t minCost = kImpossibleCost;
  const bool noRdo = tools.noRdoFlag != 0;
  const bool interFrame = !IsIntraFrame(ctu->frameType);
  // Done once before the loop rather than per PU, so every candidate begins from the same state of
  // the depth.
  CopyFromRd(&ctu->engines[depth][kWorkEngine], &ctu->engines[depth][kStartEngine]);
  for (int32_t pu = 0; pu < cu->puCount; ++pu) {
    if (pu > 0 && tools.intraEarlyStopOn != 0) {
      sum += ctu->intraPuCost[pu - 1];
      minCost = std::min(minCost, ctu->intraPuCost[pu - 1]);
      CuContext* best3 = ctu->bestCu[3];
      // Projects the final NxN cost from the finished PUs, charging the remaining ones a share of
      // the cheapest so far: 1.8 times it after one PU, 1.4 after two and 0.8 after three. With a
      // first PU of 1000 the projection is 2800, and the trial ends if the best at depth 3 costs
      // less.
      if (best3 != nullptr &&
          sum + (static_cast<uint64_t>(pu + 5) * (4 - pu) * minCost) / 10 > best3->cost) {
        MarkUnusable(ctu, cu);
        return;
      }
    }
    FillAndFilterIntraLumaRefPixel(ctu, cu, pu);
    GetIntraMpmCands(ctu, cu, pu);
    std::memset(ctu->modeTried, 0, sizeof(ctu->modeTried));
    for (uint32_t& c : cu->intraModeCost) c = kUntried;
    bool shortList;
    if (tools.effectiveQualitySet >= 3) {
      shortList = depth == 1;
    } else {
      // zpos counts 4x4 units, so the shifts give the index of the enclosing 32x32, 16x16 or 8x8
      // block: zpos 80 maps to 1, 5 and 20. A low value for the block selects the four-mode list.
      shortList = (depth == 1 && ctu->gradVar32[zpos >> 6] < 2) ||
                  (depth == 2 && ctu->gradVar16[zpos >> 4] < 3) ||
                  (depth == 3 && ctu->gradVar8[zpos >> 2] < 7);
    }
    if (shortList) {
      static const uint8_t kShort[4] = {0, 1, 10, 26};
      IntraMpmModeSatd(ctu, cu, pu, kShort);
    } else {
      IntraLumaAngModeSatd(ctu, cu, pu);
    }
    if (tools.intraEarlyStopOn != 0) {
      if (tools.effectiveQualitySet == 3 && !nxn) {
        // Limits on the rough cost by depth; the entry for depth 0 is the 32-bit maximum and never
        // stops the trial.
        static const uint32_t kStop[4] = {0xFFFFFFFFu, 20000, 16000, 12000};
        if (ctu->bestIntraCost > kStop[depth]) {
          MarkUnusable(ctu, cu);
          return;
        }
      }
      CuContext* best = ctu->bestCu[depth];
      if (interFrame && best != nullptr) {
        // Gives up when both rough costs stored with the current best are below nine tenths of
        // this one: for 1000, both must be under 900.
        const uint64_t limit = (uint64_t{9} * ctu->bestIntraCost2) / 10;
        if (best->auxCost0 < limit && best->auxCost1 < limit) {
          MarkUnusable(ctu, cu);
          return;
        }
      }
    }
    if (noRdo) {
      const int32_t n = PuSize(cu);
      const uint32_t k = QZE_GetKernelType();
      const uint32_t sad = g_wrapCalSadKernel[k][GetBlockSize(n, n)](
          PuOrg(ctu, cu, pu), 64, ctu->intraPredCache[cu->lumaMode[pu]], n, n, n);
      // The cost is approximated from the cached prediction's SAD, scaled by 1.4, plus a flat five
      // bits at the square-root lambda, without coding a residual.
      cu->distortion = static_cast<uint64_t>(1.4 * static_cast<double>(sad));
      cu->bits = 5;
      cu->cost = cu->distortion + ((uint64_t{5} * cu->sqrtLambda + 0x8000) >> 16);
      ctu->intraLumaCost = cu->cost;
    } else {
      IntraLumaRdo(ctu, cu, pu);
    }
    if (pu == 0 && interFrame) {
      CuContext* best = ctu->bestCu[depth];
      const uint64_t c = ctu->intraLumaCost;
      if (best != nullptr &&
          (best->cost < c || (tools.intraCostTolOn != 0 && best->depth == depth && best->cost < c + c / 10))) {
        MarkUnusable(ctu, cu);
        return;
      }
    }
  }
  if (nxn && !noRdo) {
    // If any PU has bit 1 set in its luma flags, bit 0 is set in all four, so the entries agree on
    // that bit.
    const uint8_t any = (cu->cbfY[0] | cu->cbfY[1] | cu->cbfY[2] | cu->cbfY[3]) & 2;
    if (any != 0) {
      for (uint8_t& f : cu->cbfY) f |= 1;
    }
  }
  DoIntraChromaPredict(ctu, cu, depth);
}

// Runs the rough stage alone, for PU 0, with planar and the three probable modes. Nothing is coded
// and no best CU is replaced; the result is the rough cost in the CTU, which the judge functions
// compare with the inter cost.
void DoIntraLumaDCandMpmPredict(CtuEncodeContext* ctu, int32_t depth, int32_t partMode,
                                int32_t zpos) {
  CuContext* cu = GetCuPtr(ctu, depth, partMode == kPartNxN ? kPoolNxN : 0, zpos, kRecordIntra);
  InitCu(ctu, cu, zpos, kPredIntra);
  FillAndFilterIntraLumaRefPixel(ctu, cu, 0);
  GetIntraMpmCands(ctu, cu, 0);
  std::memset(ctu->modeTried, 0, sizeof(ctu->modeTried));
  for (uint32_t& c : cu->intraModeCost) c = kUntried;
  const uint8_t modes[4] = {0, cu->mpmCand[0][0], cu->mpmCand[0][1], cu->mpmCand[0][2]};
  IntraMpmModeSatd(ctu, cu, 0, modes);
}

// Answers -1 when inter is ahead by more than a tenth, 1 when intra is, and 0 when they are too
// close to call. Intra 1000 against inter 950 gives 0, since 950 is not below 900 and 1000 is not
// below 855. The early returns leave both thresholds as they were.
int32_t JudgeDoIntraOrInter(CtuEncodeContext* ctu, int32_t depthFlag, bool intraOnly) {
  if (depthFlag == 0) return -1;
  if (intraOnly) return 1;
  const int32_t intraCost = static_cast<int32_t>(ctu->bestIntraCost);
  const int32_t interCost = static_cast<int32_t>(ctu->bestInterCost);
  if (ctu->enc->tools.intraEarlyStopOn != 0) {
    ctu->intraThr = 9 * intraCost / 10;
    if (interCost < ctu->intraThr) return -1;
  } else {
    // With early stopping off, the costs alone can no longer give -1.
    ctu->intraThr = 0x7FFFFFFF;
  }
  ctu->interThr = 9 * interCost / 10;
  return intraCost < ctu->interThr ? 1 : 0;
}

// The final form has no undecided answer. Intra is charged three square-root lambdas more, and a
// tie goes to inter. With lambdaSqrt at 0x28000 (2.5) the charge is 7 after truncation, so an
// intra cost of 1000 needs an inter cost above 1007 to win.
int32_t JudgeDoLastIntraOrInter(CtuEncodeContext* ctu, int32_t depthFlag, bool intraOnly) {
  if (depthFlag == 0) return -1;
  if (intraOnly) return 1;
  const int32_t intraCost = static_cast<int32_t>(ctu->bestIntraCost) +
                            static_cast<int32_t>((3 * uint64_t{ctu->lambdaSqrt}) >> 16);
  return intraCost < static_cast<int32_t>(ctu->bestInterCost) ? 1 : -1;
}

int32_t LumaRdoJudgeSkipChroma(CtuEncodeContext* ctu, int32_t depth) {
  CuContext* best = ctu->bestCu[depth];
  const uint64_t c = ctu->intraLumaCost;
  if (best == nullptr) return 0;
  if (best->cost < c) return 1;
  // With the tolerance on, a best of the same depth wins even when slightly dearer: for c = 1000,
  // any cost below 1100 makes the answer 1.
  if (ctu->enc->tools.intraCostTolOn != 0 && best->depth == depth && best->cost < c + c / 10) return 1;
  return 0;
}

}  // namespace qze

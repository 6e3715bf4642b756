#include "codecs/screen_encoder/h265encoder/scc_ibc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/adaptive_cu_depth.h"
#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/cu_search.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/h265encoder/intra.h"
#include "codecs/screen_encoder/h265encoder/merge_skip.h"
#include "codecs/screen_encoder/h265encoder/rdo.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

// Early-stop thresholds by part mode and depth: a cost at or below ends a
// search.
constexpr uint32_t kStopThr[3][5] = {
    {0, 0, 350, 200, 0},
    {0, 0, 0, 80, 0},
    {0, 0, 0, 80, 0},
};
// Fast-mode chroma check thresholds by depth (SAD of one chroma plane).
constexpr uint32_t kChromaThr[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 300, 100};
// Costs above these (by depth and QP) are not worth a rate-distortion pass.
constexpr uint32_t kQpThrDepth2[21] = {1100, 1200, 1300, 1300, 1400, 1450, 1500,
                                       1550, 1600, 1650, 1700, 1750, 1800, 1900,
                                       2000, 2100, 2200, 2500, 2900, 3400, 4100};
constexpr uint32_t kQpThrDepth3[21] = {800,  800,  850,  900,  900,  1000, 1000,
                                       1050, 1050, 1100, 1200, 1250, 1250, 1250,
                                       1300, 1400, 1450, 1500, 1550, 1650, 1750};
constexpr int32_t kVerReachFast = 192;
constexpr int32_t kHorReachFast = 256;
constexpr int32_t kLineReach = 512;

inline bool FastDecision(const CtuEncodeContext* ctu) { return ctu->enc->tools.noRdoFlag != 0; }

inline int32_t ZIndexInCtu(int32_t xInCtu, int32_t yInCtu) {
  return g_rasterToZscan[(yInCtu >> 2) * 16 + (xInCtu >> 2)];
}

inline int32_t PuPicX(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu) {
  return ctu->pelX + cu->puX[pu];
}
inline int32_t PuPicY(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu) {
  return ctu->pelY + cu->puY[pu];
}

const uint8_t* RefLuma(const CtuEncodeContext* ctu, int32_t px, int32_t py) {
  return ctu->recY + (py - ctu->pelY) * ctu->recStrideY + (px - ctu->pelX);
}

uint32_t QpThreshold(int32_t depth, int32_t qp) {
  if (qp < 20 || qp > 40) return 0xFFFFFFFFu;
  if (depth == 2) return kQpThrDepth2[qp - 20];
  if (depth == 3) return kQpThrDepth3[qp - 20];
  return 0xFFFFFFFFu;
}

bool SameRecord(const MvField& a, const MvField& b) { return a.refIdx[0] == b.refIdx[0] && a.mv[0] == b.mv[0]; }

// Appends a non-zero vector to the row's list unless it is already there.
void AppendBv(IbcSearchState* s, const MvField& m) {
  if (m.mv[0] == 0) return;
  for (int32_t i = 0; i < s->bvCount; ++i) {
    if (SameRecord(s->bvList[i], m)) return;
  }
  if (s->bvCount < kIbcBvListSize) s->bvList[s->bvCount++] = m;
}

// --------------------------------------------------------- vector predictors

// Motion and mode of the 4x4 unit holding picture position (x, y), when a
// decoder would have it when coding the block whose first unit is (curX,
// curY): inside the picture, in this CTU before the block in z-order, or in
// a CTU already coded (left, or the row above up to one CTU to the right).
const MvField* NeighbourMotion(const CtuEncodeContext* ctu, int32_t curX, int32_t curY, int32_t x,
                               int32_t y) {
  if (x < 0 || y < 0 || x >= ctu->picWidth || y >= ctu->picHeight) return nullptr;
  const int32_t cx = x >> kCtuLog2;
  const int32_t cy = y >> kCtuLog2;
  const int32_t z = ZIndexInCtu(x & 63, y & 63);
  const uint8_t* modes;
  const MvField* motion;
  if (cx == ctu->ctuX && cy == ctu->ctuY) {
    if (z >= ZIndexInCtu(curX & 63, curY & 63)) return nullptr;
    modes = ctu->predModeMap;
    motion = ctu->mvMap;
  } else {
    const bool above = cy < ctu->ctuY && cx <= ctu->ctuX + 1;
    const bool left = cy == ctu->ctuY && cx < ctu->ctuX;
    if (!above && !left) return nullptr;
    const uint32_t base = static_cast<uint32_t>(cy * ctu->widthInCtus + cx) * kUnitsPerCtu;
    modes = ctu->frame->recFrame->predMode + base;
    motion = ctu->frame->recFrame->motion + base;
  }
  if (modes[z] != kPredInter || motion[z].refIdx[0] < 0) return nullptr;
  return &motion[z];
}

}  // namespace

uint32_t IbcStopThreshold(int32_t partMode, int32_t depth) {
  if (partMode < 0 || partMode > 2 || depth < 0 || depth > 4) return 0;
  return kStopThr[partMode][depth];
}

bool IsIBCMvValid(int32_t picWidth, int32_t picHeight, int32_t x, int32_t y, int32_t w, int32_t h,
                  int32_t bx, int32_t by, int32_t cuZ) {
  const int32_t mx = (bx & 1) != 0 ? 2 : 0;
  const int32_t my = (by & 1) != 0 ? 2 : 0;
  const int32_t left = x + bx - mx;
  const int32_t top = y + by - my;
  const int32_t right = x + bx + w - 1 + mx;
  const int32_t bottom = y + by + h - 1 + my;
  if (left < 0 || top < 0) return false;
  if (!(bx <= -(w + mx) || by <= -(h + my))) return false;
  if (right >= picWidth || bottom >= picHeight) return false;
  const int32_t refCtuX = right >> kCtuLog2;
  const int32_t refCtuY = bottom >> kCtuLog2;
  const int32_t curCtuX = x >> kCtuLog2;
  const int32_t curCtuY = y >> kCtuLog2;
  if (refCtuY < curCtuY) return refCtuX - curCtuX <= curCtuY - refCtuY;
  if (refCtuY > curCtuY) return false;
  if (refCtuX < curCtuX) return true;
  if (refCtuX > curCtuX) return false;
  return ZIndexInCtu(right & 63, bottom & 63) < cuZ;
}

bool IsIBCMvValidCtu(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t bx, int32_t by, int32_t cuZ) {
  return IsIBCMvValid(ctu->picWidth, ctu->picHeight, x, y, w, h, bx, by, cuZ);
}

void GetIbcAmvpCands(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t out[2]) {
  const int32_t x = PuPicX(ctu, cu, pu);
  const int32_t y = PuPicY(ctu, cu, pu);
  const int32_t w = cu->puWidth;
  const int32_t h = cu->puHeight;
  // Inside the CU the only usable block is PU 0, for PU 1 of a two-PU CU.
  const int32_t cuX = PuPicX(ctu, cu, 0);
  const int32_t cuY = PuPicY(ctu, cu, 0);
  auto at = [&](int32_t nx, int32_t ny) -> const MvField* {
    const bool inCu = nx >= cuX && ny >= cuY && nx < cuX + cu->width && ny < cuY + cu->height;
    if (!inCu) return NeighbourMotion(ctu, x, y, nx, ny);
    const bool inPu0 = nx < cuX + cu->puWidth && ny < cuY + cu->puHeight;
    return (pu == 1 && inPu0 && cu->mvField[0].refIdx[0] >= 0) ? &cu->mvField[0] : nullptr;
  };
  const MvField* a[2] = {at(x - 1, y + h), at(x - 1, y + h - 1)};
  const MvField* b[3] = {at(x + w, y - 1), at(x + w - 1, y - 1), at(x - 1, y - 1)};
  // Every inter block of an intra picture refers to the picture itself, so
  // the first available neighbour of each side is its candidate.
  const MvField* firstA = a[0] != nullptr ? a[0] : a[1];
  const MvField* firstB = b[0] != nullptr ? b[0] : (b[1] != nullptr ? b[1] : b[2]);
  bool availA = firstA != nullptr;
  int32_t mvA = availA ? firstA->mv[0] : 0;
  const bool availB = firstB != nullptr;
  const int32_t mvB = availB ? firstB->mv[0] : 0;
  if (!availA && availB) {
    availA = true;
    mvA = mvB;
  }
  int32_t count = 0;
  if (availA) out[count++] = mvA;
  if (availB && mvB != mvA) out[count++] = mvB;
  while (count < 2) out[count++] = 0;
}

uint32_t IbcComponentBits(int32_t v) {
  const uint32_t a = static_cast<uint32_t>(std::abs(v));
  if (a == 0) return 1;
  if (a == 1) return 3;
  // greater-than-0, greater-than-1, sign and the first-order Exp-Golomb
  // code of a - 2: k - 1 prefix ones, the stop bit and k suffix bits, where
  // 2^k <= a - 2 + 2 < 2^(k+1). Every candidate of the block-copy searches
  // prices two vectors this way, so it is not counted out bit by bit.
  const uint32_t k = 31u - static_cast<uint32_t>(__builtin_clz(a));
  return 2 * k + 3;
}

// -------------------------------------------------------------- the search

void InitIBCCandParams(CtuEncodeContext* ctu) {
  IbcSearchState* s = &ctu->ibc;
  s->candCost[0] = s->candCost[1] = kIbcEmptySlot;
  std::memset(s->cand, 0, sizeof(s->cand));
  s->candMvpIdx[0] = s->candMvpIdx[1] = 0;
}

void SetIBCSearchRange(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t w, int32_t h) {
  IbcSearchState* s = &ctu->ibc;
  const int32_t x = PuPicX(ctu, cu, pu);
  const int32_t y = PuPicY(ctu, cu, pu);
  const int32_t pw = ctu->picWidth;
  const int32_t ph = ctu->picHeight;
  int32_t span;
  int32_t hx;
  int32_t hy;
  if (cu->partMode == kPart2Nx2N && w == 16) {
    span = pw - x;
    hx = x;
    hy = y;
  } else {
    const int32_t g = w == 8 ? 1 : -1;
    span = 64 - x % 64;
    hx = (x % 64 + 64 * std::min(x / 64, g)) & ~4;
    hy = (y % 64) & ~4;
  }
  s->minX = -hx;
  s->minY = -hy;
  s->maxX = (pw < x + span ? pw % 64 - x % 64 : span) - w;
  s->maxY = (ph < y - y % 64 + 64 ? ph % 64 : 64) - y % 64 - h;
}

uint32_t CalcSadCost(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t bx, int32_t by,
                     int32_t* mvpIdx) {
  const IbcSearchState* s = &ctu->ibc;
  const int32_t w = cu->puWidth;
  const int32_t h = cu->puHeight;
  const int32_t x = PuPicX(ctu, cu, pu);
  const int32_t y = PuPicY(ctu, cu, pu);
  const uint8_t* org = ctu->orgY + cu->puY[pu] * kCtuSize + cu->puX[pu];
  const uint32_t d = g_wrapCalSadKernel[QZE_GetKernelType()][GetBlockSize(w, h)](
      org, kCtuSize, RefLuma(ctu, x + bx, y + by), ctu->recStrideY, w, h);
  if (s->mvp[0][0] == s->mvp[1][0] && s->mvp[0][1] == s->mvp[1][1]) {
    *mvpIdx = 0;
    return d;
  }
  const uint32_t b0 = IbcComponentBits(bx - s->mvp[0][0]) + IbcComponentBits(by - s->mvp[0][1]);
  const uint32_t b1 = IbcComponentBits(bx - s->mvp[1][0]) + IbcComponentBits(by - s->mvp[1][1]);
  const bool second = b0 > b1;
  *mvpIdx = second ? 1 : 0;
  const uint64_t rate = (static_cast<uint64_t>(ctu->lambdaSqrt) * (second ? b1 : b0)) >> 16;
  return static_cast<uint32_t>(d + rate);
}

int32_t CheckSadBestCand(CtuEncodeContext* ctu, const CuContext* cu, uint32_t cost, int32_t bx,
                         int32_t by, int32_t mvpIdx) {
  IbcSearchState* s = &ctu->ibc;
  const int32_t mv = PackBv(bx, by);
  if (cost < s->candCost[1] && !(cost == s->candCost[0] && mv == s->cand[0].mv[0])) {
    MvField m;
    m.refIdx[0] = static_cast<int8_t>(s->refIdx);
    m.refIdx[1] = -1;
    m.refPoc[0] = m.refPoc[1] = 0;
    m.mv[0] = mv;
    m.mv[1] = 0;
    if (cost < s->candCost[0]) {
      s->candCost[1] = s->candCost[0];
      s->cand[1] = s->cand[0];
      s->candMvpIdx[1] = s->candMvpIdx[0];
      s->candCost[0] = cost;
      s->cand[0] = m;
      s->candMvpIdx[0] = mvpIdx;
    } else {
      s->candCost[1] = cost;
      s->cand[1] = m;
      s->candMvpIdx[1] = mvpIdx;
    }
  }
  return s->candCost[0] <= IbcStopThreshold(cu->partMode, cu->depth) ? 1 : 0;
}

namespace {

int32_t CheckMvCost(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t bx, int32_t by) {
  int32_t idx = 0;
  const uint32_t cost = CalcSadCost(ctu, cu, pu, bx, by, &idx);
  return CheckSadBestCand(ctu, cu, cost, bx, by, idx);
}

bool ValidFor(const CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, int32_t bx, int32_t by) {
  return IsIBCMvValidCtu(ctu, PuPicX(ctu, cu, pu), PuPicY(ctu, cu, pu), cu->puWidth, cu->puHeight, bx,
                         by, cu->zpos);
}

// Tries the row's recently used vectors that land in the window.
int32_t FindBestAMVPMv(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu) {
  IbcSearchState* s = &ctu->ibc;
  const int32_t x = PuPicX(ctu, cu, pu);
  const int32_t y = PuPicY(ctu, cu, pu);
  const int32_t w = cu->puWidth;
  const int32_t h = cu->puHeight;
  const int32_t ph = ctu->picHeight;
  const int32_t lowX = -x;
  const int32_t lowY = -y;
  const int32_t highX = ctu->picWidth - x - w;
  const int32_t highY = (ph < y - y % 64 + 64 ? ph % 64 : 64) - y % 64 - h;
  const int32_t puZ = ZIndexInCtu(x & 63, y & 63);
  for (int32_t i = 0; i < s->bvCount; ++i) {
    const int32_t bx = MvX(s->bvList[i].mv[0]) >> 2;
    const int32_t by = MvY(s->bvList[i].mv[0]) >> 2;
    if (bx < lowX || bx > highX || by < lowY || by > highY) continue;
    if (bx == 0 && by == 0) continue;
    if (!ValidFor(ctu, cu, pu, bx, by)) continue;
    const int32_t rx = w + x % 64 + bx;
    const int32_t ry = h + y % 64 + by;
    if (!(rx <= 64 || ry <= 0)) continue;
    const bool outside = rx - 1 < 0 || ry - 1 < 0;
    if (!outside && ZIndexInCtu(rx - 1, ry - 1) >= puZ) continue;
    if (CheckMvCost(ctu, cu, pu, bx, by) != 0) return 1;
  }
  return 0;
}

int32_t IBCAMVPSearch(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu) {
  IbcSearchState* s = &ctu->ibc;
  const int32_t w = cu->puWidth;
  const int32_t h = cu->puHeight;
  if (w > 8 || h > 8) {
    s->bvCount = 0;
  } else if (w + h == 16) {
    s->bvCount = s->bvSavedCount;
  }
  AppendBv(s, s->lastMv[0]);
  AppendBv(s, s->lastMv[1]);
  return FindBestAMVPMv(ctu, cu, pu);
}

// A five-entry list of (cost, offset) kept sorted by cost.
struct LineBest {
  uint32_t cost[5];
  int32_t pos[5];
};

void LineBestInit(LineBest* b) {
  for (int32_t i = 0; i < 5; ++i) {
    b->cost[i] = kIbcNoCost;
    b->pos[i] = 0;
  }
}

void LineBestInsert(LineBest* b, uint32_t cost, int32_t pos) {
  if (cost >= b->cost[4]) return;
  int32_t i = 4;
  while (i > 0 && b->cost[i - 1] > cost) {
    b->cost[i] = b->cost[i - 1];
    b->pos[i] = b->pos[i - 1];
    --i;
  }
  b->cost[i] = cost;
  b->pos[i] = pos;
}

// Scans one axis (vertical when vertical is set) and refines around the
// five best; 1 on early stop.
int32_t IBCLineSearch(CtuEncodeContext* ctu, const CuContext* cu, int32_t pu, bool vertical) {
  const IbcSearchState* s = &ctu->ibc;
  const bool fast = FastDecision(ctu);
  const int32_t side = vertical ? cu->puHeight : cu->puWidth;
  const int32_t step = side == 16 ? 8 : 4;
  const bool secondPu = pu == 1 && cu->partMode == (vertical ? kPart2NxN : kPartNx2N);
  const int32_t start = secondPu ? -2 * side : -side;
  const int32_t pos = vertical ? PuPicY(ctu, cu, pu) : PuPicX(ctu, cu, pu);
  const int32_t reach = vertical ? (fast ? kVerReachFast : kLineReach) : (fast ? kHorReachFast : kLineReach);
  const int32_t bound = std::max(std::max(vertical ? s->minY : s->minX, -pos), -reach);
  LineBest best;
  LineBestInit(&best);
  for (int32_t d = start; d >= bound; d -= step) {
    const int32_t bx = vertical ? 0 : d;
    const int32_t by = vertical ? d : 0;
    if (!ValidFor(ctu, cu, pu, bx, by)) continue;
    int32_t idx = 0;
    const uint32_t cost = CalcSadCost(ctu, cu, pu, bx, by, &idx);
    LineBestInsert(&best, cost, d);
    if (CheckSadBestCand(ctu, cu, cost, bx, by, idx) != 0) return 1;
  }
  for (int32_t i = 0; i < 5; ++i) {
    if (best.pos[i] == 0) continue;
    for (int32_t dir = 1; dir >= -1; dir -= 2) {
      for (int32_t k = 1; k <= step; ++k) {
        const int32_t d = best.pos[i] + dir * k;
        const int32_t bx = vertical ? 0 : d;
        const int32_t by = vertical ? d : 0;
        if (!ValidFor(ctu, cu, pu, bx, by)) continue;
        if (CheckMvCost(ctu, cu, pu, bx, by) != 0) return 1;
      }
    }
  }
  return 0;
}

// Chroma motion compensation of a whole-sample vector (4:2:0: an odd luma
// component is a half chroma sample).
void CompensateChroma(const CtuEncodeContext* ctu, int32_t px, int32_t py, int32_t cw, int32_t ch,
                      int32_t bx, int32_t by, uint8_t* dstU, uint8_t* dstV, int32_t dstStride) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t shiftX = static_cast<int32_t>(ctu->enc->chromaShiftX);
  const int32_t shiftY = static_cast<int32_t>(ctu->enc->chromaShiftY);
  const int32_t mvx = bx * 4;
  const int32_t mvy = by * 4;
  const int32_t unitsX = 4 << shiftX;  // chroma vector units per chroma sample
  const int32_t unitsY = 4 << shiftY;
  const int32_t fx = (mvx & (unitsX - 1)) << (1 - shiftX);
  const int32_t fy = (mvy & (unitsY - 1)) << (1 - shiftY);
  const int32_t cx = (px >> shiftX) + (mvx >> (2 + shiftX));
  const int32_t cy = (py >> shiftY) + (mvy >> (2 + shiftY));
  const int32_t ctuCx = ctu->pelX >> shiftX;
  const int32_t ctuCy = ctu->pelY >> shiftY;
  const int32_t shape = GetBlockSize(cw, ch);
  for (int32_t c = 0; c < 2; ++c) {
    const uint8_t* src = (c == 0 ? ctu->recU : ctu->recV) + (cy - ctuCy) * ctu->recStrideC + (cx - ctuCx);
    uint8_t* dst = c == 0 ? dstU : dstV;
    if (fx == 0 && fy == 0) {
      g_wrapChromaInterpPos00Kernel[k][shape](src, ctu->recStrideC, dst, dstStride, cw, ch);
    } else if (fy == 0) {
      g_wrapChromaInterpPosX0Kernel[k][shape](src, ctu->recStrideC, dst, dstStride, fx, cw, ch);
    } else if (fx == 0) {
      g_wrapChromaInterpPos0YKernel[k][shape](src, ctu->recStrideC, dst, dstStride, fy, cw, ch);
    } else {
      g_wrapChromaInterpPosXYKernel[k][shape](src, ctu->recStrideC, dst, dstStride, fx, fy, cw, ch);
    }
  }
}

// Fast mode: a vector whose chroma misses by more than the depth's threshold
// keeps only a fixed, high cost.
void RefineIBCSrchMvChroma(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  IbcSearchState* s = &ctu->ibc;
  const int32_t shiftX = static_cast<int32_t>(ctu->enc->chromaShiftX);
  const int32_t shiftY = static_cast<int32_t>(ctu->enc->chromaShiftY);
  const int32_t cw = cu->puWidth >> shiftX;
  const int32_t ch = cu->puHeight >> shiftY;
  const int32_t lumaArea = cu->width * cu->height;
  uint8_t* predU = cu->pred + lumaArea;
  uint8_t* predV = predU + cu->cwidth * cu->cheight;
  const int32_t bx = MvX(s->cand[0].mv[0]) >> 2;
  const int32_t by = MvY(s->cand[0].mv[0]) >> 2;
  CompensateChroma(ctu, PuPicX(ctu, cu, pu), PuPicY(ctu, cu, pu), cw, ch, bx, by, predU, predV,
                   cu->cwidth);
  const uint32_t k = QZE_GetKernelType();
  const int32_t shape = GetBlockSize(cw, ch);
  const int32_t ox = cu->puX[pu] >> shiftX;
  const int32_t oy = cu->puY[pu] >> shiftY;
  const uint32_t thr = kChromaThr[cu->depth & 3];
  const uint32_t sadU =
      g_wrapCalSadKernel[k][shape](ctu->orgU + oy * (kCtuSize / 2) + ox, kCtuSize / 2, predU, cu->cwidth, cw, ch);
  bool pass = sadU <= thr;
  if (pass) {
    const uint32_t sadV = g_wrapCalSadKernel[k][shape](ctu->orgV + oy * (kCtuSize / 2) + ox, kCtuSize / 2,
                                                       predV, cu->cwidth, cw, ch);
    pass = sadV <= thr;
  }
  if (!pass) {
    s->candCost[0] = kIbcChromaRejectCost;
    s->puCost[0] = 20000;
  }
}

}  // namespace

void UpdatelastIBCMv(CtuEncodeContext* ctu, const MvField* mv) {
  if (mv->mv[0] == 0) return;
  ctu->ibc.lastMv[1] = ctu->ibc.lastMv[0];
  ctu->ibc.lastMv[0] = *mv;
}

void SaveIBCSearchResult(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  IbcSearchState* s = &ctu->ibc;
  if (s->candCost[1] < kIbcNoCost && cu->partMode == kPart2Nx2N && FastDecision(ctu)) {
    RefineIBCSrchMvChroma(ctu, cu, pu);
  }
  if (s->candCost[0] < kIbcNoCost && s->candCost[0] < s->puCost[pu]) {
    const int32_t idx = s->candMvpIdx[0];
    s->puCost[pu] = s->candCost[0];
    MvField m = s->cand[0];
    m.refIdx[1] = -1;
    m.mv[1] = 0;
    m.refPoc[0] = ctu->frame->pocRel;
    m.refPoc[1] = -1;
    cu->mvField[pu] = m;
    cu->mergeFlag[pu] = 0;
    cu->mvpIdx[pu][0] = static_cast<uint8_t>(idx);
    cu->mvpIdx[pu][1] = 0;
    const int32_t mvx = MvX(m.mv[0]);
    const int32_t mvy = MvY(m.mv[0]);
    cu->mvd[pu][0][0] = static_cast<int16_t>(mvx - 4 * s->mvp[idx][0]);
    cu->mvd[pu][0][1] = static_cast<int16_t>(mvy - 4 * s->mvp[idx][1]);
    cu->mvd[pu][1][0] = cu->mvd[pu][1][1] = 0;
  }
  if (s->candCost[0] < kIbcNoCost && cu->partMode != kPart2Nx2N) {
    // The second PU's predictors and the next CUs read the first PU's
    // motion from the CTU maps.
    const int32_t q = cu->unitCount / 4;
    const int32_t first = cu->partMode == kPart2NxN ? (pu == 0 ? 0 : 2) : (pu == 0 ? 0 : 1);
    const int32_t second = cu->partMode == kPart2NxN ? first + 1 : first + 2;
    for (int32_t part : {first, second}) {
      for (int32_t i = 0; i < q; ++i) {
        ctu->mvMap[cu->zpos + part * q + i] = cu->mvField[pu];
        ctu->predModeMap[cu->zpos + part * q + i] = kPredInter;
      }
    }
  }
  if (cu->puWidth + cu->puHeight > 8) {
    AppendBv(s, s->cand[0]);
    AppendBv(s, s->cand[1]);
    if (cu->puWidth + cu->puHeight == 32) s->bvSavedCount = s->bvCount;
  }
}

void PredIBCSearch(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  IbcSearchState* s = &ctu->ibc;
  const ToolSwitches& tools = ctu->enc->tools;
  InitIBCCandParams(ctu);
  s->refIdx = ctu->slice->numRefIdxActive[0] - 1;
  int32_t cands[2];
  if (IsIntraFrame(ctu->frameType)) {
    GetIbcAmvpCands(ctu, cu, pu, cands);
  } else {
    // Neighbours of a P picture refer to other pictures too: the predictors
    // come from the whole candidate process a decoder runs for the index
    // of the current picture (a long-term reference). A predictor taken
    // unscaled from a long-term neighbour may carry fractional bits; its
    // rounding is where the two sides could part, so such a CU is not
    // coded as a block copy.
    GetAmvpCands(ctu, cu, s->refIdx, cands);
    if (((MvX(cands[0]) | MvY(cands[0]) | MvX(cands[1]) | MvY(cands[1])) & 3) != 0) return;
  }
  for (int32_t i = 0; i < 2; ++i) {
    s->mvp[i][0] = static_cast<int16_t>(MvX(cands[i]) >> 2);
    s->mvp[i][1] = static_cast<int16_t>(MvY(cands[i]) >> 2);
  }
  SetIBCSearchRange(ctu, cu, pu, cu->puWidth, cu->puHeight);
  int32_t stop = 0;
  if (tools.ibcAmvpSearchOn != 0) stop = IBCAMVPSearch(ctu, cu, pu);
  const int32_t w = cu->puWidth;
  if (stop == 0 && cu->partMode == kPart2Nx2N && tools.ibcLineSearchOn != 0 &&
      (w == 16 || (w == 8 && tools.ibcHashOn == 0))) {
    if (IBCLineSearch(ctu, cu, pu, true) == 0) IBCLineSearch(ctu, cu, pu, false);
  }
  SaveIBCSearchResult(ctu, cu, pu);
}

// ----------------------------------------------------------- CU evaluation

namespace {

uint64_t CodeIbcBlock(CuContext* cu, const uint8_t* org, int32_t orgStride, const uint8_t* pred,
                      int32_t predStride, uint8_t* rec, int32_t recStride, int16_t* resi,
                      int16_t* levels, int32_t comp, int32_t w, int32_t h, uint32_t* nonZero) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t s = 31 - __builtin_clz(static_cast<uint32_t>(w)) - 2;
  g_wrapSubPixelKernel[k][s](org, orgStride, pred, predStride, resi, w, w, h);
  *nonZero = TransformAndQuantizeTu(cu, resi, levels, false, false, comp, w);
  if (*nonZero != 0) {
    g_wrapAddPixelKernel[k][s](pred, predStride, resi, w, rec, recStride, w, h);
  } else {
    g_wrapCopyPixelKernel[k][GetBlockSize(w, h)](pred, predStride, rec, recStride, w, h);
  }
  return g_wrapCalResiSquareSumKernel[k][s](org, orgStride, rec, recStride, w, h);
}

// Prediction, residual, reconstruction, distortion and bits of an IBC CU
// whose PU vectors are set; answers the rate-distortion cost.
uint64_t IbcInterRdo(CtuEncodeContext* ctu, CuContext* cu) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t shiftX = static_cast<int32_t>(ctu->enc->chromaShiftX);
  const int32_t shiftY = static_cast<int32_t>(ctu->enc->chromaShiftY);
  const int32_t lumaArea = cu->width * cu->height;
  const int32_t chromaArea = cu->cwidth * cu->cheight;
  uint8_t* predU = cu->pred + lumaArea;
  uint8_t* predV = predU + chromaArea;
  for (int32_t pu = 0; pu < cu->puCount; ++pu) {
    const int32_t bx = MvX(cu->mvField[pu].mv[0]) >> 2;
    const int32_t by = MvY(cu->mvField[pu].mv[0]) >> 2;
    const int32_t x = PuPicX(ctu, cu, pu);
    const int32_t y = PuPicY(ctu, cu, pu);
    const int32_t ox = cu->puX[pu] - cu->puX[0];
    const int32_t oy = cu->puY[pu] - cu->puY[0];
    g_wrapCopyPixelKernel[k][GetBlockSize(cu->puWidth, cu->puHeight)](
        RefLuma(ctu, x + bx, y + by), ctu->recStrideY, cu->pred + oy * cu->width + ox, cu->width,
        cu->puWidth, cu->puHeight);
    const int32_t coff = (oy >> shiftY) * cu->cwidth + (ox >> shiftX);
    CompensateChroma(ctu, x, y, cu->puWidth >> shiftX, cu->puHeight >> shiftY, bx, by, predU + coff,
                     predV + coff, cu->cwidth);
  }
  cu->tuSplit = 0;
  uint32_t nz = 0;
  const uint8_t* orgY = ctu->orgY + cu->puY[0] * kCtuSize + cu->puX[0];
  uint64_t dist = CodeIbcBlock(cu, orgY, kCtuSize, cu->pred, cu->width, cu->rec, cu->width, ctu->resiY,
                               CuCoeffMutable(cu, 0, 0), 0, cu->width, cu->height, &nz);
  std::memset(cu->cbfY, 0, sizeof(cu->cbfY));
  cu->cbfY[0] = nz != 0 ? 1 : 0;
  const uint32_t weight = ctu->slice->chromaDistWeightQ16;
  const int32_t cx = cu->puX[0] >> shiftX;
  const int32_t cy = cu->puY[0] >> shiftY;
  for (int32_t comp = 1; comp <= 2; ++comp) {
    const uint8_t* org = (comp == 1 ? ctu->orgU : ctu->orgV) + cy * (kCtuSize / 2) + cx;
    const uint8_t* pred = comp == 1 ? predU : predV;
    uint8_t* rec = cu->rec + lumaArea + (comp - 1) * chromaArea;
    const uint64_t sse = CodeIbcBlock(cu, org, kCtuSize / 2, pred, cu->cwidth, rec, cu->cwidth,
                                      comp == 1 ? ctu->resiU : ctu->resiV, CuCoeffMutable(cu, comp, 0),
                                      comp, cu->cwidth, cu->cheight, &nz);
    uint8_t* cbf = comp == 1 ? cu->cbfU : cu->cbfV;
    for (int32_t i = 0; i < 4; ++i) cbf[i] = nz != 0 ? 1 : 0;
    dist += (weight * sse + 0x8000) >> 16;
  }
  cu->distortion = dist;
  EbacState* work = &ctu->engines[cu->depth][kWorkEngine];
  CopyFromRd(work, &ctu->engines[cu->depth][kStartEngine]);
  cu->bits = EstimateEncodeInterCuBitsRd(ctu, work, cu);
  return RdCost(dist, cu->integerLambda, cu->bits);
}

void AdoptIbcCu(CtuEncodeContext* ctu, CuContext* cu, int32_t depth) {
  CuContext* best = ctu->bestCu[depth];
  if (best != nullptr && cu->cost >= best->cost) return;
  CopyFromRd(&ctu->engines[depth][kBestEngine], &ctu->engines[depth][kWorkEngine]);
  UpdateBestCuBuffer(ctu, cu);
  ctu->bestCu[depth] = cu;
  UpdatelastIBCMv(ctu, &cu->mvField[0]);
  if (cu->puCount == 2) UpdatelastIBCMv(ctu, &cu->mvField[1]);
}

// The CU's cost from the search alone (distortion weighted up, vector bits
// weighted down), used in fast decision mode.
uint64_t FastIbcCost(const CtuEncodeContext* ctu, const CuContext* cu, uint32_t searchCost,
                     int32_t pu) {
  if (searchCost == kIbcChromaRejectCost) return kIbcChromaRejectCost;
  if (cu->mergeFlag[pu] != 0) {
    // A merged vector costs its index alone, counted as two bits.
    const uint32_t mergeDist = static_cast<uint32_t>(static_cast<double>(searchCost) * 1.4);
    return mergeDist + ((uint64_t{ctu->lambdaSqrt} * 2 + 0x8000) >> 16);
  }
  const IbcSearchState* s = &ctu->ibc;
  const int32_t idx = cu->mvpIdx[pu][0];
  const int32_t bx = MvX(cu->mvField[pu].mv[0]) >> 2;
  const int32_t by = MvY(cu->mvField[pu].mv[0]) >> 2;
  const uint32_t bits = IbcComponentBits(bx - s->mvp[idx][0]) + IbcComponentBits(by - s->mvp[idx][1]);
  const bool samePred = s->mvp[0][0] == s->mvp[1][0] && s->mvp[0][1] == s->mvp[1][1];
  const uint32_t bitsCost = samePred ? 0 : static_cast<uint32_t>((uint64_t{bits} * ctu->lambdaSqrt) >> 16);
  const uint32_t dist = searchCost - std::min(searchCost, bitsCost);
  const uint32_t cuBits = static_cast<uint32_t>(static_cast<double>(bits) / 1.1);
  const uint32_t cuDist = static_cast<uint32_t>(static_cast<double>(dist) * 1.4);
  return cuDist + ((uint64_t{ctu->lambdaSqrt} * cuBits + 0x8000) >> 16);
}

// Search cost per depth above which, in fast decision mode, a block-copy CU
// over a flat 8x8 unit is not priced: flat areas code cheaper in other modes,
// so only its vector is kept as a start for the blocks that follow.
constexpr uint32_t kIbcFlatUnitCostThr[4] = {2000, 1024, 128, 64};

// Whether any 8x8 unit under the CU was classified flat.
bool HoldsFlatUnit(const CtuEncodeContext* ctu, const CuContext* cu) {
  const LcuTypeRecord* types = GetLcuTypeRecord(ctu->frame, static_cast<int32_t>(ctu->ctuAddr));
  if (types == nullptr) return false;
  const int32_t units = (cu->width / 8) * (cu->height / 8);
  for (int32_t i = 0; i < units; ++i) {
    if (types->type8[cu->zpos / 4 + i] == kBlockTypeFlat) return true;
  }
  return false;
}

// The merge candidates of an IBC CU: those that refer to the picture being
// coded, with whole-sample vectors into the area a wavefront decoder has
// finished. The cheapest by luma SAD and index bins becomes the CU's
// motion; coded without residual it is a skip CU, adopted at once (1).
// Otherwise its rough cost is the bar the vector search must beat (0).
int32_t IbcMergeSkipEstimation(CtuEncodeContext* ctu, CuContext* cu, int32_t depth) {
  IbcSearchState* s = &ctu->ibc;
  MvField list[kMaxMergeCand];
  const int32_t count = BuildMergeCandList(ctu, cu, true, list);
  const uint8_t* org = ctu->orgY + cu->puY[0] * kCtuSize + cu->puX[0];
  const int32_t x = PuPicX(ctu, cu, 0);
  const int32_t y = PuPicY(ctu, cu, 0);
  const uint32_t k = QZE_GetKernelType();
  int32_t best = -1;
  uint32_t bestCost = kIbcNoCost;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsCandValid(ctu, cu, true, list, i)) continue;
    const int32_t bx = MvX(list[i].mv[0]) >> 2;
    const int32_t by = MvY(list[i].mv[0]) >> 2;
    const uint32_t sad = g_wrapCalSadKernel[k][cu->sizeIdx](org, kCtuSize, RefLuma(ctu, x + bx, y + by),
                                                            ctu->recStrideY, cu->width, cu->height);
    const uint32_t bins = static_cast<uint32_t>(i + 1 < count ? i + 1 : i);
    const uint64_t cost = sad + ((uint64_t{bins} * ctu->lambdaSqrt) >> 16);
    if (cost < bestCost) {
      bestCost = static_cast<uint32_t>(cost);
      best = i;
    }
  }
  if (best < 0) return 0;
  MvField m = list[best];
  m.refIdx[1] = -1;
  m.mv[1] = 0;
  m.refPoc[0] = ctu->frame->pocRel;
  m.refPoc[1] = -1;
  cu->mvField[0] = m;
  cu->mergeFlag[0] = 1;
  cu->mergeIdx[0] = static_cast<uint8_t>(best);
  std::memset(cu->mvd, 0, sizeof(cu->mvd));
  cu->mvpIdx[0][0] = cu->mvpIdx[0][1] = 0;
  s->puCost[0] = bestCost;
  cu->cost = IbcInterRdo(ctu, cu);
  if (((cu->cbfY[0] | cu->cbfU[0] | cu->cbfV[0]) & 1) != 0) return 0;
  // A merged 2Nx2N CU without coefficients can only be coded as a skip: the
  // decoder infers a residual for a merged CU that is not skipped.
  cu->skipFlag = 1;
  cu->tuSplit = 0;
  EbacState* work = &ctu->engines[depth][kWorkEngine];
  CopyFromRd(work, &ctu->engines[depth][kStartEngine]);
  cu->bits = EstimateEncodeInterCuBitsRd(ctu, work, cu);
  cu->cost = RdCost(cu->distortion, cu->integerLambda, cu->bits);
  AdoptIbcCu(ctu, cu, depth);
  return 1;
}

}  // namespace

int32_t DoIBC2Nx2N(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  CuContext* cu = GetCuPtr(ctu, depth, 0, zpos, kRecordIbc);
  const int32_t w = cu->width;
  if (w < 8 || w > 16) return 0;
  InitCu(ctu, cu, zpos, kPredInter);
  const bool fast = FastDecision(ctu);
  CuContext* best = ctu->bestCu[depth];
  if (best != nullptr && !fast) {
    const double limit = std::max(120.0 * ctu->lambdaFloat, 48.0);
    if (static_cast<double>(best->cost) < limit) return 0;
  }
  IbcSearchState* s = &ctu->ibc;
  s->puCost[0] = s->puCost[1] = kIbcNoCost;
  if (IsIntraFrame(ctu->frameType) && IbcMergeSkipEstimation(ctu, cu, depth) != 0) return 1;
  PredIBCSearch(ctu, cu, 0);
  const int32_t activity = w == 8 ? CalcMiniHVLumaActivity(ctu, cu) : -1;
  if (w == 8 && ctu->enc->tools.ibcHashOn != 0 && ctu->frame->ibc != nullptr &&
      s->puCost[0] > IbcStopThreshold(kPart2Nx2N, depth)) {
    IBCHashSearch(ctu, cu, 0, activity);
  }
  const uint32_t c = s->puCost[0];
  if (c >= kIbcNoCost) return 0;
  if (!fast && c > QpThreshold(depth, cu->qp)) return 0;
  const uint64_t rd = IbcInterRdo(ctu, cu);
  if (fast && w != 8 && c > kIbcFlatUnitCostThr[depth] && HoldsFlatUnit(ctu, cu)) {
    // Keeps the fresh cost: adopted only where nothing else was.
    ctu->enc->ibcFlatUnitShortcuts.fetch_add(1, std::memory_order_relaxed);
    UpdatelastIBCMv(ctu, &cu->mvField[0]);
  } else {
    cu->cost = fast ? FastIbcCost(ctu, cu, c, 0) : rd;
  }
  AdoptIbcCu(ctu, cu, depth);
  return 0;
}

namespace {

// The merge candidates of PU pu of a two-PU block-copy CU: the list a
// decoder builds for the PU (its own neighbours; the other PU, inside the
// CU, is never one), of which only whole-sample vectors into the finished
// area count. The cheapest by luma SAD and index bins becomes the PU's
// motion, and its rough cost the bar the vector searches must beat.
void PuMergeEstimation(CtuEncodeContext* ctu, CuContext* cu, int32_t pu) {
  CuContext view{};
  view.pelX = PuPicX(ctu, cu, pu);
  view.pelY = PuPicY(ctu, cu, pu);
  view.width = cu->puWidth;
  view.height = cu->puHeight;
  view.zpos = cu->zpos;
  MvField list[kMaxMergeCand];
  const int32_t count = BuildMergeCandList(ctu, &view, true, list);
  const uint8_t* org = ctu->orgY + cu->puY[pu] * kCtuSize + cu->puX[pu];
  const uint32_t k = QZE_GetKernelType();
  const int32_t shape = GetBlockSize(cu->puWidth, cu->puHeight);
  int32_t best = -1;
  uint32_t bestCost = kIbcNoCost;
  for (int32_t i = 0; i < count; ++i) {
    if (!IsCandValid(ctu, &view, true, list, i)) continue;
    const int32_t bx = MvX(list[i].mv[0]) >> 2;
    const int32_t by = MvY(list[i].mv[0]) >> 2;
    const uint32_t sad = g_wrapCalSadKernel[k][shape](org, kCtuSize, RefLuma(ctu, view.pelX + bx, view.pelY + by),
                                                      ctu->recStrideY, cu->puWidth, cu->puHeight);
    const uint32_t bins = static_cast<uint32_t>(i + 1 < count ? i + 1 : i);
    const uint64_t cost = sad + ((uint64_t{bins} * ctu->lambdaSqrt) >> 16);
    if (cost < bestCost) {
      bestCost = static_cast<uint32_t>(cost);
      best = i;
    }
  }
  if (best < 0) return;
  MvField m = list[best];
  m.refIdx[1] = -1;
  m.mv[1] = 0;
  m.refPoc[0] = ctu->frame->pocRel;
  m.refPoc[1] = -1;
  cu->mvField[pu] = m;
  cu->mergeFlag[pu] = 1;
  cu->mergeIdx[pu] = static_cast<uint8_t>(best);
  cu->mvd[pu][0][0] = cu->mvd[pu][0][1] = cu->mvd[pu][1][0] = cu->mvd[pu][1][1] = 0;
  cu->mvpIdx[pu][0] = cu->mvpIdx[pu][1] = 0;
  ctu->ibc.puCost[pu] = bestCost;
}

uint64_t DoIbcTwoPu(CtuEncodeContext* ctu, int32_t zpos, int32_t partMode) {
  const int32_t pool = partMode == kPartNx2N ? kPoolNx2N : kPool2NxN;
  CuContext* cu = GetCuPtr(ctu, 3, pool, zpos, kRecordIbc);
  InitCu(ctu, cu, zpos, kPredInter);
  IbcSearchState* s = &ctu->ibc;
  s->puCost[0] = s->puCost[1] = kIbcNoCost;
  // The maps under the CU may hold an earlier candidate's motion; the second
  // PU's predictors must see only the first PU.
  const uint8_t savedModes[4] = {ctu->predModeMap[zpos], ctu->predModeMap[zpos + 1],
                                 ctu->predModeMap[zpos + 2], ctu->predModeMap[zpos + 3]};
  MvField savedMv[4];
  for (int32_t i = 0; i < 4; ++i) savedMv[i] = ctu->mvMap[zpos + i];
  for (int32_t i = 0; i < 4; ++i) ctu->predModeMap[zpos + i] = kPredIntra;
  const uint32_t thr = IbcStopThreshold(partMode, 3);
  bool found = true;
  for (int32_t pu = 0; pu < 2 && found; ++pu) {
    // A merge candidate close enough stands without a vector search.
    PuMergeEstimation(ctu, cu, pu);
    if (s->puCost[pu] > thr) PredIBCSearch(ctu, cu, pu);
    if (ctu->enc->tools.ibcHashOn != 0 && ctu->frame->ibc != nullptr && s->puCost[pu] > thr) {
      if (partMode == kPartNx2N) {
        IBCHashSearch4x8(ctu, cu, pu);
      } else {
        IBCHashSearch8x4(ctu, cu, pu);
      }
    }
    found = s->puCost[pu] < kIbcNoCost;
  }
  // Two PUs are always priced by the full rate-distortion pass: the sum of
  // two search costs says nothing of the shared residual.
  if (found) cu->cost = IbcInterRdo(ctu, cu);
  for (int32_t i = 0; i < 4; ++i) {
    ctu->predModeMap[zpos + i] = savedModes[i];
    ctu->mvMap[zpos + i] = savedMv[i];
  }
  if (!found) return kIbcNoCost;
  AdoptIbcCu(ctu, cu, 3);
  return cu->cost;
}

}  // namespace

uint64_t DoIBCNx2N(CtuEncodeContext* ctu, int32_t zpos) { return DoIbcTwoPu(ctu, zpos, kPartNx2N); }
void DoIBC2NxN(CtuEncodeContext* ctu, int32_t zpos) { DoIbcTwoPu(ctu, zpos, kPart2NxN); }

}  // namespace qze

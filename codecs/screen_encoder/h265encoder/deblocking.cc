#include "codecs/screen_encoder/h265encoder/deblocking.h"

#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

// beta' by Q = 0..51.
constexpr uint8_t kBetaTable[52] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  7,
    8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30, 32,
    34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64};
// tc' by Q = 0..53.
constexpr uint8_t kTcTable[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2,  3,  3,  3,  3,  4,
                                  4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};
// QpC of the 4:2:0 chroma mapping for qPi = 30..43.
constexpr uint8_t kChromaQp30[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};

constexpr int32_t kUnitsPerRow = 16;  // 4x4 units per CTU row

struct Planes {
  uint8_t* origin[3];
  int32_t stride[3];
};

// The picture the filters write: the SAO input when the CTU has SAO, else
// the final reconstruction (see the header).
Planes TargetPlanes(const CtuEncodeContext* ctu) {
  Planes p;
  if (ctu->saoOn != 0) {
    const FrameBuffer* b = ctu->frame->recBeforeSAO;
    for (int32_t c = 0; c < 3; ++c) {
      p.origin[c] = b->origin[c];
      p.stride[c] = b->stride[c];
    }
  } else {
    const FrameBuffer& b = ctu->frame->recFrame->planes;
    for (int32_t c = 0; c < 3; ++c) {
      p.origin[c] = b.origin[c];
      p.stride[c] = b.stride[c];
    }
  }
  return p;
}

// Index in the picture's per-unit maps of the 4x4 unit at picture unit
// coordinates (ux, uy).
inline uint32_t PicUnit(const CtuEncodeContext* ctu, int32_t ux, int32_t uy) {
  const uint32_t addr = static_cast<uint32_t>((uy >> 4) * ctu->widthInCtus + (ux >> 4));
  return addr * kUnitsPerCtu + g_rasterToZscan[(uy & 15) * kUnitsPerRow + (ux & 15)];
}

// The motion vectors of a unit with the pictures they point to.
struct UnitMotion {
  int32_t count;
  int32_t pic[2];
  int32_t mv[2];
};

UnitMotion MotionOf(const MvField& m) {
  UnitMotion u;
  u.count = 0;
  for (int32_t list = 0; list < 2; ++list) {
    if (m.refIdx[list] < 0) continue;
    u.pic[u.count] = m.refPoc[list];
    u.mv[u.count] = m.mv[list];
    ++u.count;
  }
  return u;
}

// True when the two vectors differ by four quarter samples or more in a
// component.
bool FarApart(int32_t a, int32_t b) {
  const int32_t ax = static_cast<int16_t>(a & 0xFFFF);
  const int32_t ay = static_cast<int16_t>((static_cast<uint32_t>(a) >> 16) & 0xFFFF);
  const int32_t bx = static_cast<int16_t>(b & 0xFFFF);
  const int32_t by = static_cast<int16_t>((static_cast<uint32_t>(b) >> 16) & 0xFFFF);
  return std::abs(ax - bx) >= 4 || std::abs(ay - by) >= 4;
}

// The motion part of the strength rule between two inter units: 1 when they
// use different pictures, a different number of vectors, or vectors four
// quarter samples apart for the same picture.
uint8_t MotionStrength(const MvField& p, const MvField& q) {
  const UnitMotion a = MotionOf(p);
  const UnitMotion b = MotionOf(q);
  if (a.count != b.count) return 1;
  if (a.count == 1) {
    if (a.pic[0] != b.pic[0]) return 1;
    return FarApart(a.mv[0], b.mv[0]) ? 1 : 0;
  }
  if (a.count == 0) return 0;
  const bool samePair = (a.pic[0] == b.pic[0] && a.pic[1] == b.pic[1]);
  const bool crossPair = (a.pic[0] == b.pic[1] && a.pic[1] == b.pic[0]);
  if (!samePair && !crossPair) return 1;
  if (a.pic[0] != a.pic[1]) {
    // Two different pictures: compare the vectors that point to the same one.
    if (samePair) return (FarApart(a.mv[0], b.mv[0]) || FarApart(a.mv[1], b.mv[1])) ? 1 : 0;
    return (FarApart(a.mv[0], b.mv[1]) || FarApart(a.mv[1], b.mv[0])) ? 1 : 0;
  }
  // Both vectors of both units point to one picture: strong only when
  // neither pairing keeps the vectors close.
  const bool straight = FarApart(a.mv[0], b.mv[0]) || FarApart(a.mv[1], b.mv[1]);
  const bool crossed = FarApart(a.mv[0], b.mv[1]) || FarApart(a.mv[1], b.mv[0]);
  return (straight && crossed) ? 1 : 0;
}

uint8_t EdgeStrength(const RecFrameBuffer* rec, uint32_t q, uint32_t p, bool transformEdge) {
  if (rec->predMode[q] != kPredInter || rec->predMode[p] != kPredInter) return 2;
  if (transformEdge && (rec->cbf[q] != 0 || rec->cbf[p] != 0)) return 1;
  return MotionStrength(rec->motion[p], rec->motion[q]);
}

// Writes the strengths of one vertical edge at CTU sample column x (a
// multiple of 8) from row y0 over len samples.
void MarkVerticalEdge(CtuEncodeContext* ctu, uint8_t* bsVer, int32_t x, int32_t y0, int32_t len,
                      bool transformEdge) {
  const RecFrameBuffer* rec = ctu->frame->recFrame;
  const int32_t ux = (ctu->pelX + x) >> 2;
  for (int32_t y = y0; y < y0 + len; y += 4) {
    const int32_t uy = (ctu->pelY + y) >> 2;
    const uint8_t bs = EdgeStrength(rec, PicUnit(ctu, ux, uy), PicUnit(ctu, ux - 1, uy), transformEdge);
    bsVer[(y >> 2) * kUnitsPerRow + (x >> 2)] = bs;
  }
}

void MarkHorizontalEdge(CtuEncodeContext* ctu, uint8_t* bsHor, int32_t y, int32_t x0, int32_t len,
                        bool transformEdge) {
  const RecFrameBuffer* rec = ctu->frame->recFrame;
  const int32_t uy = (ctu->pelY + y) >> 2;
  for (int32_t x = x0; x < x0 + len; x += 4) {
    const int32_t ux = (ctu->pelX + x) >> 2;
    const uint8_t bs = EdgeStrength(rec, PicUnit(ctu, ux, uy), PicUnit(ctu, ux, uy - 1), transformEdge);
    bsHor[(y >> 2) * kUnitsPerRow + (x >> 2)] = bs;
  }
}

void MarkCuEdges(CtuEncodeContext* ctu, const CuContext* cu, uint8_t* bsVer, uint8_t* bsHor) {
  const int32_t x = cu->pelX - ctu->pelX;
  const int32_t y = cu->pelY - ctu->pelY;
  const int32_t w = cu->width;
  const int32_t h = cu->height;
  // Inner edges lie on the 8x8 grid only in CUs of 16 and more.
  const bool inner = w >= 16;
  const bool tuSplit = cu->tuSplit != 0 && inner;
  const bool puHor = inner && cu->predMode == kPredInter && cu->partMode == kPart2NxN;
  const bool puVer = inner && cu->predMode == kPredInter && cu->partMode == kPartNx2N;
  const bool fourPu = inner && cu->predMode == kPredInter && cu->partMode == kPartNxN;
  if (cu->pelY > 0) MarkHorizontalEdge(ctu, bsHor, y, x, w, true);
  if (tuSplit || puHor || fourPu) MarkHorizontalEdge(ctu, bsHor, y + h / 2, x, w, tuSplit);
  if (cu->pelX > 0) MarkVerticalEdge(ctu, bsVer, x, y, h, true);
  if (tuSplit || puVer || fourPu) MarkVerticalEdge(ctu, bsVer, x + w / 2, y, h, tuSplit);
}

bool IsPalette(const RecFrameBuffer* rec, uint32_t unit) { return rec->predMode[unit] == kPredPalette; }

// Fills the luma and chroma parameters of an edge between units p and q with
// the strengths of its two segments. False when nothing is to be filtered.
bool PrepareEdge(const CtuEncodeContext* ctu, uint32_t q, uint32_t p, uint8_t bs0, uint8_t bs1,
                 EdgeFilterParams* e) {
  if (bs0 == 0 && bs1 == 0) return false;
  const RecFrameBuffer* rec = ctu->frame->recFrame;
  const bool palQ = IsPalette(rec, q);
  const bool palP = IsPalette(rec, p);
  if (palQ && palP) return false;
  const int32_t qpl = (rec->qp4x4[q] + rec->qp4x4[p] + 1) >> 1;
  const uint32_t beta = DeblockBeta(qpl);
  const uint8_t bs[2] = {bs0, bs1};
  for (int32_t s = 0; s < 2; ++s) {
    e->beta[s] = beta;
    e->tc[s] = bs[s] == 0 ? 0 : DeblockTc(qpl + 2 * (bs[s] - 1));
    e->noFilterP[s] = palP ? 1 : 0;
    e->noFilterQ[s] = palQ ? 1 : 0;
  }
  e->chromaTc = DeblockTc(DeblockChromaQp(qpl) + 2);
  e->chromaFilterP = palP ? 0 : 1;
  e->chromaFilterQ = palQ ? 0 : 1;
  return true;
}

// Filters one edge at CTU-relative luma sample (x, y) of the CTU whose
// origin is (pelX, pelY); dir 0 vertical, 1 horizontal.
void FilterEdge(const CtuEncodeContext* ctu, const Planes& planes, int32_t pelX, int32_t pelY,
                int32_t x, int32_t y, int32_t dir, bool chroma, const EdgeFilterParams& e) {
  const bool palette = e.noFilterP[0] != 0 || e.noFilterQ[0] != 0;
  // The vector kernels do not take the keep-a-side flags.
  const uint32_t k = palette ? 0 : QZE_GetKernelType();
  uint8_t* luma = planes.origin[0] + (pelY + y) * planes.stride[0] + pelX + x;
  g_wrapDeblockingFilterLumaKernel[k][dir](luma, planes.stride[0], e.beta, e.tc, e.noFilterP,
                                           e.noFilterQ);
  if (!chroma) return;
  const Qz265EncoderObject* enc = ctu->enc;
  const int32_t cx = (pelX + x) >> enc->chromaShiftX;
  const int32_t cy = (pelY + y) >> enc->chromaShiftY;
  for (int32_t c = 1; c < 3; ++c) {
    uint8_t* pix = planes.origin[c] + cy * planes.stride[c] + cx;
    g_wrapDeblockingFilterChromaKernel[k][dir](pix, planes.stride[c], e.chromaTc, e.chromaFilterP,
                                               e.chromaFilterQ);
  }
}

// One horizontal edge of the CTU at origin (pelX, pelY) at its columns x..x+7.
void FilterHorizontalEdgeAt(const CtuEncodeContext* ctu, const Planes& planes, const uint8_t* bsHor,
                            int32_t pelX, int32_t pelY, int32_t x, int32_t y, EdgeFilterParams* e) {
  const uint8_t bs0 = bsHor[(y >> 2) * kUnitsPerRow + (x >> 2)];
  const uint8_t bs1 = bsHor[(y >> 2) * kUnitsPerRow + (x >> 2) + 1];
  const int32_t ux = (pelX + x) >> 2;
  const int32_t uy = (pelY + y) >> 2;
  if (!PrepareEdge(ctu, PicUnit(ctu, ux, uy), PicUnit(ctu, ux, uy - 1), bs0, bs1, e)) return;
  FilterEdge(ctu, planes, pelX, pelY, x, y, 1, (y & 15) == 0 && bs0 == 2, *e);
}

}  // namespace

uint32_t DeblockBeta(int32_t q) { return kBetaTable[q < 0 ? 0 : (q > 51 ? 51 : q)]; }

int32_t DeblockTc(int32_t q) { return kTcTable[q < 0 ? 0 : (q > 53 ? 53 : q)]; }

int32_t DeblockChromaQp(int32_t qpi) {
  if (qpi < 30) return qpi;
  if (qpi > 43) return qpi - 6;
  return kChromaQp30[qpi - 30];
}

void DeriveBoundaryStrengthCtu(CtuEncodeContext* ctu, uint8_t* bsVer, uint8_t* bsHor) {
  std::memset(bsVer, 0, kUnitsPerCtu);
  std::memset(bsHor, 0, kUnitsPerCtu);
  for (int32_t i = 0; i < ctu->codedCuCount; ++i) MarkCuEdges(ctu, ctu->codedCuList[i], bsVer, bsHor);
}

void EdgeFilterLumaChromaVer(CtuEncodeContext* ctu, const uint8_t* bsVer, EdgeFilterParams* e) {
  const Planes planes = TargetPlanes(ctu);
  for (int32_t y = 0; y < kCtuSize; y += 8) {
    for (int32_t x = 0; x < kCtuSize; x += 8) {
      const uint8_t bs0 = bsVer[(y >> 2) * kUnitsPerRow + (x >> 2)];
      const uint8_t bs1 = bsVer[((y >> 2) + 1) * kUnitsPerRow + (x >> 2)];
      const int32_t ux = (ctu->pelX + x) >> 2;
      const int32_t uy = (ctu->pelY + y) >> 2;
      if (!PrepareEdge(ctu, PicUnit(ctu, ux, uy), PicUnit(ctu, ux - 1, uy), bs0, bs1, e)) continue;
      FilterEdge(ctu, planes, ctu->pelX, ctu->pelY, x, y, 0, (x & 15) == 0 && bs0 == 2, *e);
    }
  }
}

void EdgeFilterLumaChromaHorFirstRow(CtuEncodeContext* ctu, const uint8_t* bsHorLeft,
                                     EdgeFilterParams* e) {
  if (ctu->ctuX == 0) return;
  const Planes planes = TargetPlanes(ctu);
  const int32_t leftX = ctu->pelX - kCtuSize;
  for (int32_t y = ctu->ctuY == 0 ? 8 : 0; y < kCtuSize; y += 8) {
    FilterHorizontalEdgeAt(ctu, planes, bsHorLeft, leftX, ctu->pelY, kCtuSize - 8, y, e);
  }
}

void EdgeFilterLumaChromaHor(CtuEncodeContext* ctu, const uint8_t* bsHor, EdgeFilterParams* e) {
  const Planes planes = TargetPlanes(ctu);
  const int32_t lastX = ctu->ctuX == ctu->widthInCtus - 1 ? kCtuSize - 8 : kCtuSize - 16;
  for (int32_t y = ctu->ctuY == 0 ? 8 : 0; y < kCtuSize; y += 8) {
    for (int32_t x = 0; x <= lastX; x += 8) {
      FilterHorizontalEdgeAt(ctu, planes, bsHor, ctu->pelX, ctu->pelY, x, y, e);
    }
  }
}

int32_t DeblockingFilterCtu(CtuEncodeContext* ctu) {
  if (ctu->slice->sliceDeblockingDisabled != 0) return QZE_OK;
  RecFrameBuffer* rec = ctu->frame->recFrame;
  uint8_t* bsVer = rec->bsVer + ctu->ctuAddr * kUnitsPerCtu;
  uint8_t* bsHor = rec->bsHor + ctu->ctuAddr * kUnitsPerCtu;
  DeriveBoundaryStrengthCtu(ctu, bsVer, bsHor);
  EdgeFilterParams params;
  EdgeFilterLumaChromaVer(ctu, bsVer, &params);
  // The map of the CTU to the left precedes this one (none in the first column).
  if (ctu->ctuX > 0) EdgeFilterLumaChromaHorFirstRow(ctu, bsHor - kUnitsPerCtu, &params);
  EdgeFilterLumaChromaHor(ctu, bsHor, &params);
  return QZE_OK;
}

}  // namespace qze

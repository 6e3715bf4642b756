#include "codecs/h264_encoder/loopfilter/qz264e_loopfilter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "codecs/h264_encoder/interface/qz264e_context.h"

namespace qz264e {

const uint8_t LOOPFILTER_ALPHA_TABLE[52] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,   0,   4,   4,   5,   6,   7,   8,   9,   10,  12,  13,
    15, 17, 20, 22, 25, 28, 32, 36, 40, 45, 50, 56, 63, 71, 80, 90, 101, 113, 127, 144, 162, 182, 203, 226, 255, 255,
};
const uint8_t LOOPFILTER_BETA_TABLE[52] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0,  2,  2,  2,  3,  3,  3,  3,  4,  4,  4,
    6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 17, 17, 18, 18,
};
// Entry 0 of each row (bS 0) is -1: the luma kernels leave such a segment
// untouched, and the chroma kernels receive it as 0.
const int32_t LOOPFILTER_TC0_TABLE[52][4] = {
    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},    {-1, 0, 0, 0},    {-1, 0, 0, 0},
    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},    {-1, 0, 0, 0},    {-1, 0, 0, 0},
    {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},   {-1, 0, 0, 0},    {-1, 0, 0, 0},    {-1, 0, 0, 1},
    {-1, 0, 0, 1},   {-1, 0, 0, 1},   {-1, 0, 0, 1},   {-1, 0, 1, 1},    {-1, 0, 1, 1},    {-1, 1, 1, 1},
    {-1, 1, 1, 1},   {-1, 1, 1, 1},   {-1, 1, 1, 1},   {-1, 1, 1, 2},    {-1, 1, 1, 2},    {-1, 1, 1, 2},
    {-1, 1, 1, 2},   {-1, 1, 2, 3},   {-1, 1, 2, 3},   {-1, 2, 2, 3},    {-1, 2, 2, 4},    {-1, 2, 3, 4},
    {-1, 2, 3, 4},   {-1, 3, 3, 5},   {-1, 3, 4, 6},   {-1, 3, 4, 6},    {-1, 4, 5, 7},    {-1, 4, 5, 8},
    {-1, 4, 6, 9},   {-1, 5, 7, 10},  {-1, 6, 8, 11},  {-1, 6, 8, 13},   {-1, 7, 10, 14},  {-1, 8, 11, 16},
    {-1, 9, 12, 18}, {-1, 10, 13, 20}, {-1, 11, 15, 23}, {-1, 13, 17, 25},
};

namespace {

constexpr int32_t kBsIntraEdge = 4;
constexpr int32_t kBsIntraInside = 3;
constexpr int32_t kBsCoefficients = 2;
constexpr int32_t kBsMotion = 1;
constexpr int32_t kMvThreshold = 4;  // quarter samples

inline int32_t Clip51(int32_t v) { return v < 0 ? 0 : (v > 51 ? 51 : v); }

// The picture's per-macroblock records.
struct Picture {
  const QZ264E_DecFrame* f;
  int32_t width;  // macroblocks
  int32_t chromaOffset;
};

bool Intra(const Picture& p, int32_t mb) { return p.f->pMbType[mb] < P_L0; }

bool MvDiffers(const int16_t a[2], const int16_t b[2]) {
  return std::abs(a[0] - b[0]) >= kMvThreshold || std::abs(a[1] - b[1]) >= kMvThreshold;
}

// What the strengths need of one macroblock, gathered once per edge pair
// rather than per segment: whether it is intra, its 4x4 blocks holding
// coefficients (bit 4 * row + column; an 8x8-transform macroblock answers
// for each whole 8x8 block), and whether its four vectors are one (skipped
// and 16x16 macroblocks, most of a call's picture).
struct MbEdgeInfo {
  bool intra;
  bool uniform;
  uint32_t coded;
  const int16_t (*mv)[2];
  int8_t ref;
};

MbEdgeInfo EdgeInfo(const Picture& p, int32_t mb) {
  MbEdgeInfo m;
  m.intra = Intra(p, mb);
  m.mv = p.f->pMbMv[mb];
  m.ref = p.f->pMbRef[mb];
  m.uniform = true;
  for (int32_t b = 1; b < 4; ++b) m.uniform = m.uniform && m.mv[b][0] == m.mv[0][0] && m.mv[b][1] == m.mv[0][1];
  uint32_t coded = 0;
  if (p.f->pMbTransform8x8[mb]) {
    static const uint16_t kBlock8x8[4] = {0x0033, 0x00CC, 0x3300, 0xCC00};
    for (int32_t b = 0; b < 4; ++b) {
      if ((p.f->pMbCbp[mb] >> b) & 1) coded |= kBlock8x8[b];
    }
  } else {
    // One bit per non-zero count byte, eight bytes at a time: each byte
    // folded onto its low bit, then the eight low bits gathered by one
    // multiply into the top byte.
    uint64_t half[2];
    std::memcpy(half, p.f->pMbNnz[mb], sizeof(half));
    for (int32_t k = 0; k < 2; ++k) {
      uint64_t v = half[k];
      v |= v >> 4;
      v |= v >> 2;
      v |= v >> 1;
      v &= 0x0101010101010101ull;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      const uint32_t bits = static_cast<uint32_t>((v * 0x0102040810204080ull) >> 56);
#else
      const uint32_t bits = static_cast<uint32_t>((v * 0x8040201008040201ull) >> 56);
#endif
      coded |= bits << (8 * k);
    }
  }
  m.coded = coded;
  return m;
}

// Strengths of the four segments of an edge of macroblock q. `vertical`:
// an edge between columns, at 4-sample column `e` (0 the left edge, against
// macroblock n); otherwise between rows.
void Strengths(const MbEdgeInfo& q, const MbEdgeInfo& n, bool vertical, int32_t e, int32_t bs[4]) {
  const bool mbEdge = e == 0;
  if (q.intra || (mbEdge && n.intra)) {
    for (int32_t i = 0; i < 4; ++i) bs[i] = mbEdge ? kBsIntraEdge : kBsIntraInside;
    return;
  }
  const MbEdgeInfo& pm = mbEdge ? n : q;
  // Motion across the edge is the same for every segment when both sides
  // carry one vector each (inside a macroblock: one and the same).
  const bool sameForAll = q.uniform && (!mbEdge || n.uniform);
  const bool motionAll =
      sameForAll && mbEdge && (MvDiffers(q.mv[0], n.mv[0]) || q.ref != n.ref);
  for (int32_t i = 0; i < 4; ++i) {
    // The two 4x4 blocks on either side of segment i.
    const int32_t rq = vertical ? i : e;
    const int32_t cq = vertical ? e : i;
    const int32_t rp = vertical ? i : (mbEdge ? 3 : e - 1);
    const int32_t cp = vertical ? (mbEdge ? 3 : e - 1) : i;
    if (((q.coded >> (4 * rq + cq)) | (pm.coded >> (4 * rp + cp))) & 1) {
      bs[i] = kBsCoefficients;
      continue;
    }
    bool motion = motionAll;
    if (!sameForAll) {
      const int32_t bq = 2 * (rq >> 1) + (cq >> 1);
      const int32_t bp = 2 * (rp >> 1) + (cp >> 1);
      motion = MvDiffers(q.mv[bq], pm.mv[bp]) || (mbEdge && q.ref != n.ref);
    }
    bs[i] = motion ? kBsMotion : 0;
  }
}

struct EdgeQp {
  int32_t luma;
  int32_t chroma;
};

void FilterLuma(const DeblockFxn& d, uint8_t* pix, int32_t stride, bool vertical, int32_t qp, const int32_t bs[4],
                int32_t alphaOff, int32_t betaOff) {
  if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
  const int32_t ia = Clip51(qp + alphaOff);
  const int32_t alpha = LOOPFILTER_ALPHA_TABLE[ia];
  const int32_t beta = LOOPFILTER_BETA_TABLE[Clip51(qp + betaOff)];
  if (alpha == 0 || beta == 0) return;
  if (bs[0] == kBsIntraEdge) {
    (vertical ? d.deblock_h_luma_intra : d.deblock_v_luma_intra)(pix, stride, alpha, beta);
    return;
  }
  int8_t tc0[4];
  for (int32_t i = 0; i < 4; ++i) tc0[i] = static_cast<int8_t>(LOOPFILTER_TC0_TABLE[ia][bs[i]]);
  (vertical ? d.deblock_h_luma : d.deblock_v_luma)(pix, stride, alpha, beta, tc0);
}

void FilterChroma(const DeblockFxn& d, uint8_t* pix, int32_t stride, bool vertical, int32_t qp, const int32_t bs[4],
                  int32_t alphaOff, int32_t betaOff) {
  if ((bs[0] | bs[1] | bs[2] | bs[3]) == 0) return;
  const int32_t ia = Clip51(qp + alphaOff);
  const int32_t alpha = LOOPFILTER_ALPHA_TABLE[ia];
  const int32_t beta = LOOPFILTER_BETA_TABLE[Clip51(qp + betaOff)];
  if (alpha == 0 || beta == 0) return;
  if (bs[0] == kBsIntraEdge) {
    (vertical ? d.deblock_h_chroma_intra : d.deblock_v_chroma_intra)(pix, stride, alpha, beta);
    return;
  }
  int8_t tc[4];
  for (int32_t i = 0; i < 4; ++i) tc[i] = static_cast<int8_t>(LOOPFILTER_TC0_TABLE[ia][bs[i]] + 1);
  (vertical ? d.deblock_h_chroma : d.deblock_v_chroma)(pix, stride, alpha, beta, tc);
}

}  // namespace

}  // namespace qz264e

using namespace qz264e;

void QZ264E_InitLoopFilter(QZ264ENCODER* enc) {
  enc->stLoopFilter.iDisableDeblockingFilterIdc = 0;
  enc->stLoopFilter.iSliceAlphaC0OffsetDiv2 = 0;
  enc->stLoopFilter.iSliceBetaOffsetDiv2 = 0;
}

void QZ264E_LoopFilterFrame(QZ264ENCODER* enc) {
  const QZ264E_FrameGeom& g = enc->stGeom;
  // With every picture an IDR picture nothing is ever referenced.
  if (enc->stRef.iNalRefIdc == 0 || enc->stParam.stCtrl.iKeyInterval == 1 || g.iMbHeight < 1) return;
  const QZ264E_LoopFilterState& lf = enc->stLoopFilter;
  if (lf.iDisableDeblockingFilterIdc == 1) return;
  const DeblockFxn& d = enc->stKernel.deblock;
  const QZ264E_DecFrame* f = QZ264E_ReconFrame(enc);
  const int32_t stride = g.iRecStride;
  const int32_t alphaOff = 2 * lf.iSliceAlphaC0OffsetDiv2;
  const int32_t betaOff = 2 * lf.iSliceBetaOffsetDiv2;
  const int32_t chromaOffset = enc->stNal.stPps.iChromaQpIndexOffset;
  const Picture pic{f, g.iMbWidth, chromaOffset};
  auto chromaQp = [&](int32_t mb) { return static_cast<int32_t>(CHROMA_QP_TABLE[Clip51(f->pMbQp[mb] + chromaOffset)]); };
  for (int32_t y = 0; y < g.iMbHeight; ++y) {
    MbEdgeInfo previous{};
    for (int32_t x = 0; x < g.iMbWidth; ++x) {
      const int32_t mb = y * g.iMbWidth + x;
      uint8_t* luma = f->apLuma[0] + static_cast<int64_t>(16 * y + LUMA_BORDER) * stride + 16 * x + LUMA_BORDER;
      uint8_t* chroma = f->pChroma + static_cast<int64_t>(8 * y + CHROMA_BORDER_ROWS) * stride + 16 * x + LUMA_BORDER;
      const int32_t qp = f->pMbQp[mb];
      const int32_t cqp = chromaQp(mb);
      const bool t8 = f->pMbTransform8x8[mb] != 0;
      const MbEdgeInfo self = EdgeInfo(pic, mb);
      // The left neighbour's summary is the previous macroblock's.
      const MbEdgeInfo leftInfo = previous;
      previous = self;
      // Inner edges of an inter macroblock with one vector and no
      // coefficients all have strength 0.
      const bool inner = f->pMbType[mb] != P_SKIP && (self.intra || !self.uniform || self.coded != 0);
      int32_t bs[4];
      for (int32_t dir = 0; dir < 2; ++dir) {
        const bool vertical = dir == 0;
        const bool hasNeighbour = vertical ? x > 0 : y > 0;
        const int32_t n = vertical ? mb - 1 : mb - g.iMbWidth;
        const int32_t step = vertical ? 1 : stride;
        if (hasNeighbour) {
          Strengths(self, vertical ? leftInfo : EdgeInfo(pic, n), vertical, 0, bs);
          const int32_t lq = (qp + f->pMbQp[n] + 1) >> 1;
          const int32_t cq = (cqp + chromaQp(n) + 1) >> 1;
          FilterLuma(d, luma, stride, vertical, lq, bs, alphaOff, betaOff);
          FilterChroma(d, chroma, stride, vertical, cq, bs, alphaOff, betaOff);
        }
        if (!inner) continue;
        for (int32_t e = 1; e < 4; ++e) {
          if (t8 && e != 2) continue;
          Strengths(self, self, vertical, e, bs);
          FilterLuma(d, luma + 4 * e * step, stride, vertical, qp, bs, alphaOff, betaOff);
          if (e == 2) {
            const int32_t chromaStep = vertical ? 2 : stride;
            FilterChroma(d, chroma + 4 * chromaStep, stride, vertical, cqp, bs, alphaOff, betaOff);
          }
        }
      }
    }
    QZ264E_FilterHPelRaw(enc, y);
  }
}

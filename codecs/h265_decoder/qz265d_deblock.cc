// Deblocking of one CTU: boundary strengths of the CTU's edges on the 8x8
// grid, then all its vertical edges and the horizontal edges of a region 8
// luma columns to its left. The lag, with the strengths of each CTU's last
// 8 columns handed to the next CTU of the row, gives the standard's order
// (every vertical edge before any horizontal edge) while each CTU is
// touched once.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"

using qz265d::Clip3;
using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;
using qz265d::Sps;

namespace {

// beta' of H.265 by Q + 12 (Q = -12..63).
constexpr uint8_t kBetaTable[76] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                    0,  0,  0,  0,  0,  0,  0,  0,  0,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                    16, 17, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40, 42, 44, 46, 48, 50,
                                    52, 54, 56, 58, 60, 62, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
// tC' of H.265 by Q + 14 (Q = -14..65).
constexpr uint8_t kTcTableLuma[80] = {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                      0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
                                      1,  1,  1,  1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  3,  3,  3,
                                      3,  4,  4,  4,  5,  5,  6,  6,  7,  8,  9,  10, 11, 13, 14, 16,
                                      18, 20, 22, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24, 24};
// tC' by Q = 0..53.
constexpr uint8_t kTcTable[54] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  1,  1,  1,  1,  1,  1,  1, 1, 1,
                                  2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 8, 9, 10, 11, 13, 14, 16, 18, 20, 22, 24};

// Maps the chroma QP index to the chroma QP for 4:2:0. Up to 29 it is unchanged, 30 to 43 come
// from the table (35 gives 33), and above that 6 is subtracted. The table ends at 37 for 43, so
// the last range continues it without a jump.
int32_t ChromaQp(int32_t qPi) {
  static constexpr int8_t kMid[14] = {29, 30, 31, 32, 33, 33, 34, 34, 35, 35, 36, 36, 37, 37};
  if (qPi < 30) {
    return qPi;
  }
  return qPi > 43 ? qPi - 6 : kMid[qPi - 30];
}

// Tells which maps Protected has to consult. It is worked out once per CTU, so streams with none
// of these tools skip the lookups.
enum ProtectionMode { kProtectNone, kProtectLossless, kProtectPalette };

bool IsIntraAt(QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return qz265d::IntraModeAt(ctx, x, y) != kQz265dNotIntra;
}

bool IsCodedAt(QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return ctx->dec->work.codedBlockMap[qz265d::Unit4Index(ctx, x, y)] != 0;
}

// Motion test for P slices, where list 0 alone is in use. Vectors are in quarter samples, so the
// limit is one full sample: a difference of 3 gives 0 and a difference of 4 gives 1. Different
// reference slots also give 1.
int32_t InlineP(const PuMotion* q, const PuMotion* p) {
  const int32_t dx = q->mvL0[0] - p->mvL0[0];
  const int32_t dy = q->mvL0[1] - p->mvL0[1];
  return (dx > 3 || dx < -3 || dy > 3 || dy < -3 || q->refSlotL0 != p->refSlotL0) ? 1 : 0;
}

// The order of the tests sets the priority: intra on either side gives 2, coefficients on either
// side give 1, and motion is compared only when neither applies. The Q side flags come from the
// caller, as they hold for the whole block.
uint8_t EdgeStrength(QZ265D_DecCtx* ctx, bool intraQ, bool codedQ, int32_t xq, int32_t yq, int32_t xp, int32_t yp) {
  if (intraQ || IsIntraAt(ctx, xp, yp)) {
    return 2;
  }
  if (codedQ || IsCodedAt(ctx, xp, yp)) {
    return 1;
  }
  return static_cast<uint8_t>(ctx->dec->kernels.MvBoundaryStrength(MotionAt(ctx, xq, yq), MotionAt(ctx, xp, yp)));
}

// Top and left edges of a square block at (x, y).
void DeriveEdgeBs(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t size, uint8_t* bsVer,
                  uint8_t* bsHor) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  const int32_t rowLength = ctu->ctbSize >> 2;
  const int32_t log2Row = ctu->log2CtbSize - 2;
  const bool intraQ = IsIntraAt(ctx, x, y);
  const bool codedQ = IsCodedAt(ctx, x, y);
  const bool acrossTiles = pps->loop_filter_across_tiles_enabled_flag != 0;
  const bool acrossSlices = sh->slice_loop_filter_across_slices_enabled_flag != 0;
  // Row 0 is the picture border and has no edge to filter. Blocks that do not start on the 8x8
  // grid, such as the lower 4x4 blocks of an 8x8 CU, are passed over.
  if (y > 0 && (y & 7) == 0) {
    const bool ctuTop = y == ctu->y;
    // Slices and tiles consist of whole CTUs, so an edge can cross into another one only on the
    // CTU's own border. For inner edges both conditions hold at once.
    const bool sliceOk = acrossSlices || ctu->aboveOtherSlice == 0 || !ctuTop;
    const bool tileOk = ctu->aboveOtherTile == 0 || !ctuTop || acrossTiles;
    if (sliceOk && tileOk) {
      const int32_t y4 = (y - ctu->y) >> 2;
      for (int32_t i = 0; i < size >> 2; ++i) {
        const int32_t xs = x + 4 * i;
        const int32_t x4 = (xs - ctu->x) >> 2;
        if (x4 >= rowLength) {
          break;
        }
        // bsHor is stored row by row and bsVer column by column, so neighbouring entries follow
        // the edge in both. In a 64x64 CTU, log2Row is 4; the unit at offset (24, 8) is bsHor[(2
        // << 4) + 6] = 38 and bsVer[(6 << 4) + 2] = 98.
        bsHor[(y4 << log2Row) + x4] = EdgeStrength(ctx, intraQ, codedQ, xs, y, xs, y - 1);
      }
    }
  }
  if (x > 0 && (x & 7) == 0) {
    const bool ctuLeft = x == ctu->x;
    const bool sliceOk = acrossSlices || ctu->leftOtherSlice == 0 || !ctuLeft;
    const bool tileOk = ctu->leftOtherTile == 0 || !ctuLeft || acrossTiles;
    if (sliceOk && tileOk) {
      const int32_t x4 = (x - ctu->x) >> 2;
      for (int32_t i = 0; i < size >> 2; ++i) {
        const int32_t ys = y + 4 * i;
        const int32_t y4 = (ys - ctu->y) >> 2;
        if (y4 >= rowLength) {
          break;
        }
        bsVer[(x4 << log2Row) + y4] = EdgeStrength(ctx, intraQ, codedQ, x, ys, x - 1, ys);
      }
    }
  }
}

// The top and left edges, and the prediction-block edges on the 8x8 grid
// inside the block (motion only).
void DeriveEdgeAndInnerBs(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t size,
                          uint8_t* bsVer, uint8_t* bsHor) {
  DeriveEdgeBs(ctx, ctu, x, y, size, bsVer, bsHor);
  // A block of 8 or less has no inner line on the 8x8 grid, and the inner edges of an intra CU are
  // transform edges, which the calls for its transform units cover.
  if (size <= 8 || IsIntraAt(ctx, x, y)) {
    return;
  }
  const int32_t log2Row = ctu->log2CtbSize - 2;
  const bool pSlice = Slice(ctx)->slice_type == kQz265dSliceP;
  const MvBoundaryStrengthFxn compare = ctx->dec->kernels.MvBoundaryStrength;
  // Tests each inner grid line without looking at the partition shape. Where no prediction edge
  // lies, both sides belong to one prediction unit with equal motion and the result is 0.
  // Coefficients are not consulted, because these lines are not transform edges.
  for (int32_t e = 8; e < size; e += 8) {
    const int32_t ye = y + e;
    const int32_t y4 = (ye - ctu->y) >> 2;
    for (int32_t i = 0; i < size >> 2; ++i) {
      const int32_t xs = x + 4 * i;
      const PuMotion* q = MotionAt(ctx, xs, ye);
      const PuMotion* p = MotionAt(ctx, xs, ye - 4);
      // Both sides lie in the same block and thus the same slice, so the slice type can pick the
      // shorter test. EdgeStrength cannot do this, since its P side may belong to a slice of
      // another type.
      bsHor[(y4 << log2Row) + ((xs - ctu->x) >> 2)] = static_cast<uint8_t>(pSlice ? InlineP(q, p) : compare(q, p));
    }
    const int32_t xe = x + e;
    const int32_t x4 = (xe - ctu->x) >> 2;
    for (int32_t i = 0; i < size >> 2; ++i) {
      const int32_t ys = y + 4 * i;
      const PuMotion* q = MotionAt(ctx, xe, ys);
      const PuMotion* p = MotionAt(ctx, xe - 4, ys);
      bsVer[(x4 << log2Row) + ((ys - ctu->y) >> 2)] = static_cast<uint8_t>(pSlice ? InlineP(q, p) : compare(q, p));
    }
  }
}

// Lossless mode takes precedence when palette is enabled too; Protected still checks the palette
// map in that mode, so no palette unit is missed.
ProtectionMode ProtectionFor(const QZ265D_SPS* sps, const QZ265D_PPS* pps) {
  if ((sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0) ||
      pps->transquant_bypass_enabled_flag != 0) {
    return kProtectLossless;
  }
  return sps->palette_mode_enabled_flag != 0 ? kProtectPalette : kProtectNone;
}

// Whether the samples of the 8x8 unit holding luma (x, y) keep their values.
int32_t Protected(QZ265D_DecCtx* ctx, ProtectionMode mode, int32_t x, int32_t y) {
  if (mode == kProtectNone) {
    return 0;
  }
  const size_t unit = qz265d::Unit8Index(ctx, x, y);
  const QZ265D_WorkBuffers* w = &ctx->dec->work;
  // Palette CUs are never filtered, in either mode.
  const bool palette = Sps(ctx)->palette_mode_enabled_flag != 0 && w->paletteMap[unit] != 0;
  if (mode == kProtectPalette) {
    return palette ? 1 : 0;
  }
  const uint8_t lossless = w->losslessMap[unit];
  const bool pcmFixed = Sps(ctx)->pcm_loop_filter_disabled_flag != 0;
  // A map value above 1 protects the unit in either case, while a value of 1 counts only if
  // pcm_loop_filter_disabled_flag is set.
  return (pcmFixed ? lossless != 0 : lossless > 1) || palette ? 1 : 0;
}

// Values that stay the same for the edges of one CTU, gathered so that LumaUnit and ChromaUnit
// need not look them up again.
struct EdgeContext {
  QZ265D_DecCtx* ctx;
  QZ265D_Picture* pic;
  const QZ265D_PicGeometry* g;
  ProtectionMode mode;
  const QZ265D_KernelTable* k;
  int32_t cbOffset;
  int32_t crOffset;
};

int32_t QpAt(QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return static_cast<int8_t>(ctx->dec->work.qpMap[qz265d::MinCbIndex(ctx, x, y)]);
}

// One 8-line luma unit; (xp, yp) is a sample on the P side.
void LumaUnit(const EdgeContext& e, bool vertical, int32_t x, int32_t y, int32_t xp, int32_t yp, uint8_t b0,
              uint8_t b1, int32_t betaOffset, int32_t tcOffset) {
  if ((b0 | b1) == 0) {
    return;
  }
  // One average QP serves both 4-line segments, which holds because the QP map has one entry per
  // minimum coding block and those are at least 8x8.
  const int32_t qpL = (QpAt(e.ctx, x, y) + QpAt(e.ctx, xp, yp) + 1) >> 1;
  const int32_t beta = kBetaTable[Clip3(0, 75, qpL + betaOffset + 12)];
  int32_t tc[2] = {0, 0};
  const uint8_t bs[2] = {b0, b1};
  for (int32_t k = 0; k < 2; ++k) {
    if (bs[k] != 0) {
      // The standard's index is Q = qpL + 2 * (bS - 1) + tcOffset and the table starts at Q = -14,
      // which leaves + 12 here. With qpL 30, strength 2 and zero offsets, tc is entry 46 = 3, and
      // beta is entry 42 = 22.
      tc[k] = kTcTableLuma[Clip3(0, 79, qpL + 2 * bs[k] + tcOffset + 12)];
    }
  }
  // A tc of 0 permits no change to a sample, so the kernel call is spared when both segments have
  // it.
  if ((tc[0] | tc[1]) == 0) {
    return;
  }
  const int32_t betas[2] = {beta, beta};
  const int32_t noP = Protected(e.ctx, e.mode, xp, yp);
  const int32_t noQ = Protected(e.ctx, e.mode, x, y);
  const int32_t np[2] = {noP, noP};
  const int32_t nq[2] = {noQ, noQ};
  uint8_t* q0 = e.pic->planes.origin[kQz265dPlaneY] + static_cast<ptrdiff_t>(y) * e.g->lumaStride + x;
  DeblockLumaFxn f;
  // The Plain kernels are taken throughout in lossless mode, even if neither side is protected
  // here. In the other modes they are taken only when a side must keep its samples.
  if (e.mode == kProtectLossless || noP != 0 || noQ != 0) {
    f = vertical ? e.k->DeblockLumaVerPlain : e.k->DeblockLumaHorPlain;
  } else {
    f = vertical ? e.k->DeblockLumaVer : e.k->DeblockLumaHor;
  }
  f(q0, e.g->lumaStride, betas, tc, np, nq);
}

// One chroma unit (8 chroma lines as two segments); (x[k], y[k]) and
// (xp[k], yp[k]) the luma positions of the Q and P sides of segment k.
void ChromaUnit(const EdgeContext& e, bool vertical, const int32_t* x, const int32_t* y, const int32_t* xp,
                const int32_t* yp, const uint8_t* bs, const int32_t* tcOffset, bool* valid) {
  // Chroma is filtered at strength 2 alone, that is, next to intra blocks.
  if (bs[0] != 2 && bs[1] != 2) {
    return;
  }
  int32_t noP[2] = {0, 0};
  int32_t noQ[2] = {0, 0};
  bool anyProtected = false;
  for (int32_t k = 0; k < 2; ++k) {
    // The valid test comes before the map lookups, since an invalid segment may have a position
    // outside the picture. Its tc also stays 0.
    if (bs[k] == 2 && valid[k]) {
      noP[k] = Protected(e.ctx, e.mode, xp[k], yp[k]);
      noQ[k] = Protected(e.ctx, e.mode, x[k], y[k]);
      anyProtected = anyProtected || noP[k] != 0 || noQ[k] != 0;
    }
  }
  const int32_t planeOffset[2] = {e.cbOffset, e.crOffset};
  for (int32_t c = 0; c < 2; ++c) {
    int32_t tc[2] = {0, 0};
    for (int32_t k = 0; k < 2; ++k) {
      if (bs[k] == 2 && valid[k]) {
        const int32_t qpAvg = (QpAt(e.ctx, x[k], y[k]) + QpAt(e.ctx, xp[k], yp[k]) + 1) >> 1;
        // tc is worked out per plane because the Cb and Cr offsets can differ. For an average QP
        // of 37 and zero offsets, ChromaQp gives 34, the 2 for strength 2 makes 36, and the table
        // yields 4.
        const int32_t qpC = ChromaQp(Clip3(-12, 63, qpAvg + planeOffset[c]));
        tc[k] = kTcTable[Clip3(0, 53, qpC + 2 + tcOffset[k])];
      }
    }
    if ((tc[0] | tc[1]) == 0) {
      continue;
    }
    uint8_t* q0 = e.pic->planes.origin[kQz265dPlaneU + c] + static_cast<ptrdiff_t>(y[0] / 2) * e.g->chromaStride +
                  x[0] / 2;
    DeblockChromaFxn f;
    if (e.mode == kProtectLossless || anyProtected) {
      f = vertical ? e.k->DeblockChromaVerPlain : e.k->DeblockChromaHorPlain;
    } else {
      f = vertical ? e.k->DeblockChromaVer : e.k->DeblockChromaHor;
    }
    f(q0, e.g->chromaStride, tc, noP, noQ);
  }
}

}  // namespace

// Fills the strengths that DeblockCtu reads for this CTU. Entries are written only where a block
// edge or an inner grid line is visited, so both arrays must arrive cleared. With deblocking
// disabled for the slice nothing is written, and cleared arrays then mean no filtering.
void MarkCtuDeblockEdges(QZ265D_DecCtx* ctx, const CtuRecord* ctu, uint8_t* bsVer, uint8_t* bsHor) {
  if (Slice(ctx)->slice_deblocking_filter_disabled_flag != 0) {
    return;
  }
  int32_t tuIndex = 0;
  for (int32_t i = 0; i < ctu->numCu; ++i) {
    const CodingUnitInfo* cu = &ctu->cu[i];
    const int32_t size = 1 << cu->log2CbSize;
    const bool whole = cu->PartMode == kPart2Nx2N;
    if (cu->cu_skip_flag != 0) {
      // A skipped CU is a single prediction unit without residual, so its outer edges are enough.
      DeriveEdgeBs(ctx, ctu, cu->x0, cu->y0, size, bsVer, bsHor);
    } else if (cu->rqt_root_cbf == 0 || cu->pcm_flag != 0 || cu->palette_mode_flag != 0 || cu->numTu == 0) {
      if (whole) {
        DeriveEdgeBs(ctx, ctu, cu->x0, cu->y0, size, bsVer, bsHor);
      } else {
        // Without transform units to walk, the CU acts as one block, and its partition edges are
        // found by comparing motion.
        DeriveEdgeAndInnerBs(ctx, ctu, cu->x0, cu->y0, size, bsVer, bsHor);
      }
    } else {
      for (int32_t t = 0; t < cu->numTu && tuIndex + t < ctu->numTu; ++t) {
        const TransformUnitInfo* tu = &ctu->tu[tuIndex + t];
        const int32_t n = 1 << tu->log2TrafoSize;
        if (whole) {
          DeriveEdgeBs(ctx, ctu, tu->x0, tu->y0, n, bsVer, bsHor);
        } else {
          DeriveEdgeAndInnerBs(ctx, ctu, tu->x0, tu->y0, n, bsVer, bsHor);
        }
      }
    }
    // Runs for skipped and uncoded CUs too, so that tuIndex stays at the first transform unit of
    // the next CU.
    tuIndex += cu->numTu;
  }
}

// Filters a CTU in two passes: vertical edges up to its right border, then horizontal edges in a
// region moved 8 columns left. The CTUs of a row must come from left to right, since each one uses
// the strengths its left neighbour saved. Luma goes before chroma in both passes, but the planes
// do not depend on each other.
void DeblockCtu(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t ctuX, int32_t ctuY, const uint8_t* bsVer,
                const uint8_t* bsHor) {
  QZ265D_DecObj* dec = ctx->dec;
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  QZ265D_Picture* pic = FilterPicture(dec);
  if (pic == nullptr || sps->BitDepthY != 8) {
    return;
  }
  const int32_t s = ctu->ctbSize;
  const int32_t log2Row = ctu->log2CtbSize - 2;
  const int32_t w = g->PicWidthInSamplesY;
  const int32_t h = g->PicHeightInSamplesY;
  const int32_t rs = ctu->ctbAddrRs;
  const int8_t* offsets = dec->work.ctuDeblockOffsets;
  const int32_t betaOffset = offsets[2 * rs];
  const int32_t tcOffset = offsets[2 * rs + 1];
  // The columns taken over from the left CTU keep that CTU's offsets, as the offsets belong to the
  // slice holding the Q side.
  const int32_t leftBeta = ctuX > 0 ? offsets[2 * (rs - 1)] : 0;
  const int32_t leftTc = ctuX > 0 ? offsets[2 * (rs - 1) + 1] : 0;
  // Each CTB row has 32 entries: two per 4-line unit, enough for the 16 units of a 64x64 CTU.
  uint8_t* saved = dec->work.savedBsHor + static_cast<ptrdiff_t>(ctu->ctbAddrY) * 32;
  EdgeContext e = {ctx, pic, g, ProtectionFor(sps, pps), &dec->kernels, pps->pps_cb_qp_offset, pps->pps_cr_qp_offset};
  const int32_t xLimit = w < ctuX + s ? w : ctuX + s;
  const int32_t yLimit = h < ctuY + s ? h : ctuY + s;

  // Vertical edges of the CTU.
  for (int32_t x = ctuX == 0 ? 8 : ctuX; x < xLimit; x += 8) {
    const int32_t column = ((x - ctuX) >> 2) << log2Row;
    for (int32_t y = ctuY; y < yLimit; y += 8) {
      const int32_t y4 = (y - ctuY) >> 2;
      LumaUnit(e, true, x, y, x - 1, y, bsVer[column + y4], bsVer[column + y4 + 1], betaOffset, tcOffset);
    }
  }
  if (sps->BitDepthC == 8) {
    // Chroma edges lie on a grid of 8 chroma samples, which is 16 luma samples.
    for (int32_t x = ctuX == 0 ? 16 : ctuX; x < xLimit; x += 16) {
      const int32_t column = ((x - ctuX) >> 2) << log2Row;
      for (int32_t y = ctuY; y < yLimit; y += 16) {
        const int32_t y4 = (y - ctuY) >> 2;
        // One strength stands for 8 luma lines, or 4 chroma lines. Strength 2 depends on intra
        // coding alone, which cannot change within an 8x8 coding block. The second segment may
        // fall below the picture and is then marked invalid.
        const uint8_t bs[2] = {bsVer[column + y4], y + 8 < yLimit ? bsVer[column + y4 + 2] : uint8_t{0}};
        const int32_t xs[2] = {x, x};
        const int32_t ys[2] = {y, y + 8};
        const int32_t xps[2] = {x - 1, x - 1};
        const int32_t tcs[2] = {tcOffset, tcOffset};
        bool valid[2] = {true, y + 8 < yLimit};
        ChromaUnit(e, true, xs, ys, xps, ys, bs, tcs, valid);
      }
    }
  }

  // Horizontal edges, 8 columns behind the vertical ones.
  const int32_t xEnd = ctuX + s < w ? ctuX + s - 8 : w;
  // The next CTU's left edge can still change the samples just before it, so the last 8 columns
  // wait for that CTU unless this one reaches the picture's right border. For ctuX 64, size 64 and
  // a wider picture, columns 56 to 119 are filtered now.
  for (int32_t y = ctuY == 0 ? 8 : ctuY; y < yLimit; y += 8) {
    const int32_t y4 = (y - ctuY) >> 2;
    for (int32_t x = ctuX == 0 ? 0 : ctuX - 8; x < xEnd; x += 8) {
      uint8_t b0;
      uint8_t b1;
      int32_t bo = betaOffset;
      int32_t to = tcOffset;
      // These columns belong to the left CTU, whose strengths are no longer in bsHor, so they come
      // from the saved copy.
      if (x < ctuX) {
        b0 = saved[2 * y4];
        b1 = saved[2 * y4 + 1];
        bo = leftBeta;
        to = leftTc;
      } else {
        b0 = bsHor[(y4 << log2Row) + ((x - ctuX) >> 2)];
        b1 = bsHor[(y4 << log2Row) + ((x - ctuX) >> 2) + 1];
      }
      LumaUnit(e, false, x, y, x, y - 1, b0, b1, bo, to);
    }
  }
  if (sps->BitDepthC == 8) {
    for (int32_t y = ctuY == 0 ? 16 : ctuY; y < yLimit; y += 16) {
      const int32_t y4 = (y - ctuY) >> 2;
      // Starting at ctuX - 8 pairs the left CTU's last 8 columns with this CTU's first 8. At ctuX
      // 0 the first segment would begin at -8; it stays invalid with strength 0, and only the
      // second is filtered.
      for (int32_t x = ctuX - 8; x < xEnd; x += 16) {
        uint8_t bs[2] = {0, 0};
        int32_t tcs[2] = {tcOffset, tcOffset};
        bool valid[2] = {false, false};
        for (int32_t k = 0; k < 2; ++k) {
          const int32_t xs = x + 8 * k;
          if (xs < 0 || xs >= xEnd) {
            continue;
          }
          valid[k] = true;
          if (xs < ctuX) {
            bs[k] = saved[2 * y4];
            tcs[k] = leftTc;
          } else {
            bs[k] = bsHor[(y4 << log2Row) + ((xs - ctuX) >> 2)];
          }
        }
        const int32_t xq[2] = {x, x + 8};
        const int32_t yq[2] = {y, y};
        const int32_t yp[2] = {y - 1, y - 1};
        ChromaUnit(e, false, xq, yq, xq, yp, bs, tcs, valid);
      }
    }
  }
  // Must follow both horizontal passes, which still read the left CTU's values from these entries.
  // The last two 4-column units of each row are kept, the 8 columns left for the next CTU.
  for (int32_t y4 = 0; y4 < (s >> 2); ++y4) {
    saved[2 * y4] = bsHor[(y4 << log2Row) + (s >> 2) - 2];
    saved[2 * y4 + 1] = bsHor[(y4 << log2Row) + (s >> 2) - 1];
  }
}

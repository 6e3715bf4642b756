// Sample adaptive offset: the per-CTU syntax and its application to the
// deblocked picture, one CTU at a time, one CTU behind the deblocking in
// each direction. Before a CTU's offsets are applied its deblocked samples
// are kept in the copy planes, so that edge offset always classifies
// deblocked values: those of neighbours already offset come from the copy,
// the others from the picture. Samples that H.265 leaves alone (next to a
// slice or tile boundary that in-loop filtering may not cross, in lossless
// CUs) get their deblocked value back from the copy.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"

using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;
using qz265d::Sps;

namespace {

SaoParams* ParamsAt(QZ265D_DecCtx* ctx, int32_t rs) {
  return reinterpret_cast<SaoParams*>(ctx->dec->work.saoParams) + rs;
}

uint32_t Bin(QZ265D_DecCtx* ctx, int32_t index) { return CabacDecodeBin(ctx->cabac, &ctx->cabac->ctxState[index]); }

void CopyMergedParams(SaoParams* dst, const SaoParams* src, int32_t c) {
  dst->SaoTypeIdx[c] = src->SaoTypeIdx[c];
  dst->SaoEoClass[c] = src->SaoEoClass[c];
  dst->SaoBandPosition[c] = src->SaoBandPosition[c];
  for (int32_t i = 0; i < 5; ++i) {
    dst->SaoOffsetVal[c][i] = src->SaoOffsetVal[c][i];
  }
}

// The plane of component c of a picture and the SAO copy planes share the
// picture geometry: origins at the same offsets.
uint8_t* PlaneOrigin(QZ265D_Picture* pic, int32_t c) { return pic->planes.origin[c]; }

uint8_t* CopyOrigin(QZ265D_DecObj* dec, QZ265D_Picture* pic, int32_t c) {
  const ptrdiff_t offset = pic->planes.origin[c] - pic->planes.buffer[c];
  uint8_t* base = dec->work.saoCopyPlanes;
  if (c == kQz265dPlaneY) {
    return base + offset;
  }
  const uint64_t lumaBytes = dec->PlaneBytes;
  return base + lumaBytes + (c == kQz265dPlaneV ? lumaBytes / 4 : 0) + offset;
}

struct CtuPlace {
  int32_t rs;
  int32_t ts;
  int32_t sliceAddr;
  int32_t tileId;
};

}  // namespace

uint32_t ParseSaoSyntax(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_SPS* sps = Sps(ctx);
  SaoParams* p = ParamsAt(ctx, ctu->ctbAddrRs);
  for (int32_t c = 0; c < 3; ++c) {
    p->SaoTypeIdx[c] = kQz265dSaoNotApplied;
    for (int32_t i = 0; i < 5; ++i) {
      p->SaoOffsetVal[c][i] = 0;
    }
  }
  if (sps->sample_adaptive_offset_enabled_flag == 0 || (sh->slice_sao_luma_flag == 0 && sh->slice_sao_chroma_flag == 0)) {
    return QZ265D_OK;
  }
  CabacDecoder* cabac = ctx->cabac;
  bool mergeLeft = false;
  bool mergeUp = false;
  if (ctu->availableA != 0) {
    mergeLeft = Bin(ctx, kCtxSaoMerge) != 0;
  }
  if (!mergeLeft && ctu->availableB != 0) {
    mergeUp = Bin(ctx, kCtxSaoMerge) != 0;
  }
  const int32_t widthIn = Geo(ctx)->PicWidthInCtbsY;
  const SaoParams* source = mergeLeft ? ParamsAt(ctx, ctu->ctbAddrRs - 1)
                                      : (mergeUp ? ParamsAt(ctx, ctu->ctbAddrRs - widthIn) : nullptr);
  for (int32_t c = 0; c < 3; ++c) {
    const bool enabled = c == 0 ? sh->slice_sao_luma_flag != 0 : sh->slice_sao_chroma_flag != 0;
    if (!enabled) {
      p->SaoTypeIdx[c] = kQz265dSaoNotApplied;
      continue;
    }
    if (source != nullptr) {
      CopyMergedParams(p, source, c);
      // A merge source is parsed before its SAO is applied, but keep the
      // unapplied type in any case.
      if (p->SaoTypeIdx[c] == kQz265dSaoBandDone) {
        p->SaoTypeIdx[c] = kQz265dSaoBand;
      } else if (p->SaoTypeIdx[c] == kQz265dSaoEdgeDone) {
        p->SaoTypeIdx[c] = kQz265dSaoEdge;
      }
      continue;
    }
    if (c == 2) {
      p->SaoTypeIdx[2] = p->SaoTypeIdx[1];
      p->SaoEoClass[2] = p->SaoEoClass[1];
    } else {
      uint8_t type = kQz265dSaoNotApplied;
      if (Bin(ctx, kCtxSaoTypeIdx) != 0) {
        type = CabacDecodeBypass(cabac) != 0 ? kQz265dSaoEdge : kQz265dSaoBand;
      }
      p->SaoTypeIdx[c] = type;
    }
    if (p->SaoTypeIdx[c] == kQz265dSaoNotApplied) {
      continue;
    }
    const int32_t bitDepth = static_cast<int32_t>(c == 0 ? sps->BitDepthY : sps->BitDepthC);
    const int32_t capped = bitDepth < 10 ? bitDepth : 10;
    const uint32_t cMax = (1u << (capped - 5)) - 1;
    int32_t offsets[4];
    for (int32_t i = 0; i < 4; ++i) {
      offsets[i] = static_cast<int32_t>(CabacDecodeTruncUnaryBypass(cabac, cMax));
    }
    const int32_t scale = bitDepth - capped;
    if (p->SaoTypeIdx[c] == kQz265dSaoBand) {
      for (int32_t i = 0; i < 4; ++i) {
        if (offsets[i] != 0 && CabacDecodeBypass(cabac) != 0) {
          offsets[i] = -offsets[i];
        }
      }
      p->SaoBandPosition[c] = static_cast<uint8_t>(CabacDecodeBypass5(cabac));
    } else {
      offsets[2] = -offsets[2];
      offsets[3] = -offsets[3];
      if (c < 2) {
        p->SaoEoClass[c] = static_cast<uint8_t>(CabacDecodeBypass2(cabac));
      }
    }
    p->SaoOffsetVal[c][0] = 0;
    for (int32_t i = 0; i < 4; ++i) {
      p->SaoOffsetVal[c][i + 1] = static_cast<int8_t>(offsets[i] * (1 << scale));
    }
  }
  return QZ265D_OK;
}

namespace {

struct SaoContext {
  QZ265D_DecCtx* ctx;
  QZ265D_DecObj* dec;
  const QZ265D_PicGeometry* g;
  const QZ265D_PPS* pps;
  int32_t ctbSize;
  int32_t log2Ctb;
  int32_t widthInCtbs;
  int32_t heightInCtbs;
};

CtuPlace PlaceOf(const SaoContext& s, int32_t cx, int32_t cy) {
  CtuPlace p;
  p.rs = cy * s.widthInCtbs + cx;
  p.ts = s.pps->CtbAddrRsToTs[p.rs];
  p.sliceAddr = s.dec->work.ctuSliceAddr[p.rs];
  p.tileId = s.pps->TileId[p.ts];
  return p;
}

// Whether in-loop filtering may not use samples of CTU `b` for samples of
// CTU `a` (slice and tile boundaries).
bool Blocked(const SaoContext& s, const CtuPlace& a, const CtuPlace& b) {
  if (a.rs == b.rs) {
    return false;
  }
  if (s.pps->tiles_enabled_flag != 0 && s.pps->loop_filter_across_tiles_enabled_flag == 0 && a.tileId != b.tileId) {
    return true;
  }
  if (a.sliceAddr == b.sliceAddr) {
    return false;
  }
  // The slice later in decoding order decides.
  const CtuPlace& later = a.ts > b.ts ? a : b;
  return s.dec->work.ctuSliceLoopFilter[later.rs] == 0;
}

bool InCopy(const SaoParams* p, int32_t c) {
  return p->SaoTypeIdx[c] == kQz265dSaoBandDone || p->SaoTypeIdx[c] == kQz265dSaoEdgeDone;
}

// Copies one sample's deblocked value into the copy plane: from the picture
// unless the CTU holding it has already been offset (then it is in the
// copy already).
void CopyRingSample(const SaoContext& s, int32_t c, int32_t px, int32_t py, uint8_t* pic, uint8_t* copy,
                    int32_t stride) {
  const int32_t shift = c == 0 ? 0 : 1;
  const int32_t cx = (px << shift) >> s.log2Ctb;
  const int32_t cy = (py << shift) >> s.log2Ctb;
  const SaoParams* p = reinterpret_cast<const SaoParams*>(s.dec->work.saoParams) + cy * s.widthInCtbs + cx;
  if (!InCopy(p, c)) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(py) * stride + px;
    copy[o] = pic[o];
  }
}

// Restores the samples of the block whose edge class would use a sample of
// a blocked neighbouring CTU, or of a protected (lossless) CU.
void RestoreBlockedSamples(const SaoContext& s, int32_t c, const CtuPlace& cur, int32_t bx, int32_t by,
                           int32_t bw, int32_t bh, int32_t eoClass, uint8_t* pic, const uint8_t* copy,
                           int32_t stride) {
  static constexpr int8_t kNb[4][2][2] = {{{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{-1, -1}, {1, 1}}, {{1, -1}, {-1, 1}}};
  const int32_t shift = c == 0 ? 0 : 1;
  const int32_t planeW = s.g->PicWidthInSamplesY >> shift;
  const int32_t planeH = s.g->PicHeightInSamplesY >> shift;
  auto check = [&](int32_t x, int32_t y) {
    for (int32_t k = 0; k < 2; ++k) {
      const int32_t nx = x + kNb[eoClass][k][0];
      const int32_t ny = y + kNb[eoClass][k][1];
      if (nx >= bx && nx < bx + bw && ny >= by && ny < by + bh) {
        continue;
      }
      if (nx < 0 || ny < 0 || nx >= planeW || ny >= planeH) {
        continue;  // the kernel leaves picture-edge samples alone
      }
      const CtuPlace nb = PlaceOf(s, (nx << shift) >> s.log2Ctb, (ny << shift) >> s.log2Ctb);
      if (Blocked(s, cur, nb)) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y) * stride + x;
        pic[o] = copy[o];
        return;
      }
    }
  };
  for (int32_t x = bx; x < bx + bw; ++x) {
    check(x, by);
    if (bh > 1) {
      check(x, by + bh - 1);
    }
  }
  for (int32_t y = by + 1; y < by + bh - 1; ++y) {
    check(bx, y);
    if (bw > 1) {
      check(bx + bw - 1, y);
    }
  }
}

void RestoreLossless(const SaoContext& s, int32_t c, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* pic,
                     const uint8_t* copy, int32_t stride) {
  const QZ265D_SPS* sps = s.dec->curSps;
  const bool pcmFixed = sps->pcm_enabled_flag != 0 && sps->pcm_loop_filter_disabled_flag != 0;
  if (!pcmFixed && s.pps->transquant_bypass_enabled_flag == 0) {
    return;
  }
  const int32_t shift = c == 0 ? 0 : 1;
  const int32_t unit = 8 >> shift;
  for (int32_t uy = 0; uy + unit <= h; uy += unit) {
    for (int32_t ux = 0; ux + unit <= w; ux += unit) {
      const int32_t lumaX = (x + ux) << shift;
      const int32_t lumaY = (y + uy) << shift;
      const uint8_t v = s.dec->work.losslessMap[qz265d::Unit8Index(s.ctx, lumaX, lumaY)];
      if (v > 1 || (v == 1 && sps->pcm_loop_filter_disabled_flag != 0)) {
        const ptrdiff_t o = static_cast<ptrdiff_t>(y + uy) * stride + x + ux;
        s.dec->kernels.Copy2dAny(copy + o, pic + o, unit, unit, stride);
      }
    }
  }
}

}  // namespace

void SaoCtu(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y) {
  QZ265D_DecObj* dec = ctx->dec;
  const QZ265D_SPS* sps = Sps(ctx);
  if (sps->sample_adaptive_offset_enabled_flag == 0) {
    return;
  }
  QZ265D_Picture* pic = FilterPicture(dec);
  if (pic == nullptr) {
    return;
  }
  SaoContext s;
  s.ctx = ctx;
  s.dec = dec;
  s.g = Geo(ctx);
  s.pps = Pps(ctx);
  s.ctbSize = ctu->ctbSize;
  s.log2Ctb = ctu->log2CtbSize;
  s.widthInCtbs = s.g->PicWidthInCtbsY;
  s.heightInCtbs = s.g->PicHeightInCtbsY;
  const int32_t cx = x >> s.log2Ctb;
  const int32_t cy = y >> s.log2Ctb;
  const CtuPlace cur = PlaceOf(s, cx, cy);
  SaoParams* params = ParamsAt(ctx, cur.rs);
  int32_t edgeFlags = 0;
  edgeFlags |= cx == 0 ? kQz265dSaoLeftEdge : 0;
  edgeFlags |= cy == 0 ? kQz265dSaoTopEdge : 0;
  edgeFlags |= cx == s.widthInCtbs - 1 ? kQz265dSaoRightEdge : 0;
  edgeFlags |= cy == s.heightInCtbs - 1 ? kQz265dSaoBottomEdge : 0;
  for (int32_t c = 0; c < 3; ++c) {
    const uint8_t type = params->SaoTypeIdx[c];
    if (type != kQz265dSaoBand && type != kQz265dSaoEdge) {
      continue;
    }
    const uint32_t depth = c == 0 ? sps->BitDepthY : sps->BitDepthC;
    if (depth != 8) {
      continue;
    }
    const int32_t shift = c == 0 ? 0 : 1;
    const int32_t stride = c == 0 ? s.g->lumaStride : s.g->chromaStride;
    const int32_t size = s.ctbSize >> shift;
    const int32_t bx = x >> shift;
    const int32_t by = y >> shift;
    const int32_t planeW = s.g->PicWidthInSamplesY >> shift;
    const int32_t planeH = s.g->PicHeightInSamplesY >> shift;
    const int32_t bw = size < planeW - bx ? size : planeW - bx;
    const int32_t bh = size < planeH - by ? size : planeH - by;
    uint8_t* picPlane = PlaneOrigin(pic, c);
    uint8_t* copyPlane = CopyOrigin(dec, pic, c);
    const ptrdiff_t blockOffset = static_cast<ptrdiff_t>(by) * stride + bx;
    // The CTU's deblocked samples go to the copy first.
    dec->kernels.Copy2dAny(picPlane + blockOffset, copyPlane + blockOffset, bw, bh, stride);
    if (type == kQz265dSaoBand) {
      dec->kernels.SaoBand(picPlane + blockOffset, stride, params, bw, bh, c);
      params->SaoTypeIdx[c] = kQz265dSaoBandDone;
    } else {
      // The ring of one sample around the block, deblocked.
      const int32_t x0 = bx > 0 ? bx - 1 : bx;
      const int32_t x1 = bx + bw < planeW ? bx + bw : bx + bw - 1;
      const int32_t y0 = by > 0 ? by - 1 : by;
      const int32_t y1 = by + bh < planeH ? by + bh : by + bh - 1;
      for (int32_t px = x0; px <= x1; ++px) {
        if (y0 < by) {
          CopyRingSample(s, c, px, y0, picPlane, copyPlane, stride);
        }
        if (y1 >= by + bh) {
          CopyRingSample(s, c, px, y1, picPlane, copyPlane, stride);
        }
      }
      for (int32_t py = by; py < by + bh; ++py) {
        if (x0 < bx) {
          CopyRingSample(s, c, x0, py, picPlane, copyPlane, stride);
        }
        if (x1 >= bx + bw) {
          CopyRingSample(s, c, x1, py, picPlane, copyPlane, stride);
        }
      }
      dec->kernels.SaoEdge(picPlane + blockOffset, copyPlane + blockOffset, stride, params, edgeFlags, bw, bh, c);
      RestoreBlockedSamples(s, c, cur, bx, by, bw, bh, params->SaoEoClass[c] & 3, picPlane, copyPlane, stride);
      params->SaoTypeIdx[c] = kQz265dSaoEdgeDone;
    }
    RestoreLossless(s, c, bx, by, bw, bh, picPlane, copyPlane, stride);
  }
}

// The per-CTU steps and their order: entropy decoder set-up (contexts,
// substream starts, palette predictor), neighbour flags, the CTU syntax,
// the wavefront storage; then reconstruction of every CU, the intra line
// buffer, the copy into the filtered plane set (screen content), the motion
// kept for temporal prediction, and the in-loop filters with their lag.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Geo;
using qz265d::Pps;
using qz265d::Slice;
using qz265d::Sps;

namespace {

constexpr int32_t kMaxBs = 256;

// A slice header gives its first CTB in raster order while parsing counts in tile scan, hence the
// conversion. A CTU whose tile-scan address equals the result opens the slice segment.
int32_t FirstTsOfSliceSegment(QZ265D_DecCtx* ctx) {
  return Pps(ctx)->CtbAddrRsToTs[Slice(ctx)->slice_segment_address];
}

// First CTB of a CTB row of the picture or of a tile.
bool RowStart(QZ265D_DecCtx* ctx, int32_t rs, int32_t ts) {
  // The column test comes first because it covers rs 0 and keeps rs - 1 in the same CTB row for
  // the tile comparison. In a picture 10 CTBs wide with a tile boundary at column 4, rs 10 passes
  // the first test and rs 14 the second, since rs 13 lies in another tile.
  const QZ265D_PPS* pps = Pps(ctx);
  const int32_t w = Geo(ctx)->PicWidthInCtbsY;
  if (rs % w == 0) {
    return true;
  }
  return pps->tiles_enabled_flag != 0 && pps->TileId[ts] != pps->TileId[pps->CtbAddrRsToTs[rs - 1]];
}

// Address 0 gives false, which keeps ts - 1 from indexing before the table; the picture's first
// CTB is handled as a slice segment start instead.
bool TileStart(QZ265D_DecCtx* ctx, int32_t ts) {
  const QZ265D_PPS* pps = Pps(ctx);
  return pps->tiles_enabled_flag != 0 && ts > 0 && pps->TileId[ts] != pps->TileId[ts - 1];
}

// The above-right CTB of a row start exists and lies in the same slice and
// tile, so its stored contexts may be taken.
bool AboveRightUsable(QZ265D_DecCtx* ctx, int32_t rs, int32_t ts) {
  const QZ265D_PPS* pps = Pps(ctx);
  const int32_t w = Geo(ctx)->PicWidthInCtbsY;
  const int32_t x = rs % w;
  // The first CTB row has nothing above it, and the last column has no CTB to its above-right.
  // With w = 10 and rs = 20 the candidate is rs 11, the second CTB of the row above, which is
  // where SaveWppContexts takes its copy.
  if (rs < w || x + 1 >= w) {
    return false;
  }
  const int32_t tr = rs - w + 1;
  const int32_t trTs = pps->CtbAddrRsToTs[tr];
  // In a tile one CTB wide the above-right CTB belongs to another tile, so this fails and
  // SyncCtuContexts initialises the contexts instead.
  if (trTs > ts || pps->TileId[trTs] != pps->TileId[ts]) {
    return false;
  }
  // SetCtuNeighbours fills this map as each CTU is reached, so the entry is read only after the
  // tile-scan test has ruled out a later CTB.
  return ctx->dec->work.ctuSliceAddr[tr] == Slice(ctx)->SliceAddrRs;
}

void InitContexts(QZ265D_DecCtx* ctx) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_ModelHooks* hooks = ctx->dec->modelHooks;
  // An installed hook writes the context states itself, and the return keeps the built-in
  // initialisation from overwriting them.
  if (hooks != nullptr && hooks->initContexts != nullptr) {
    QZ265D_ModelSlice slice;
    FillModelSlice(ctx, &slice);
    hooks->initContexts(hooks->user, &slice, ctx->cabac->ctxState);
    return;
  }
  InitCabacContexts(ctx->cabac, CabacInitType(sh->slice_type, sh->cabac_init_flag), sh->SliceQpY);
}

// Both x and stride are added to a byte pointer, so x addresses a sample only where samples are
// one byte wide; SaveIntraLineBuffer skips other bit depths before it calls this.
uint8_t* PlaneRow(QZ265D_Picture* pic, int32_t c, int32_t stride, int32_t x, int32_t y) {
  return pic->planes.origin[c] + static_cast<ptrdiff_t>(y) * stride + x;
}

}  // namespace

QZ265D_Picture* ReconPicture(const QZ265D_DecObj* dec) { return dec->curPic; }

QZ265D_Picture* FilterPicture(const QZ265D_DecObj* dec) {
  if (dec->curPic == nullptr) {
    return nullptr;
  }
  // Without a spare picture the filters work in place on the picture being reconstructed, so
  // anything that needs unfiltered samples must be saved before they run.
  return dec->sparePic != nullptr ? dec->sparePic : dec->curPic;
}

// The PPS list takes precedence over the SPS list even when it is empty: a present flag with a
// count of 0 gives an empty predictor. With neither list the size becomes 0 and the entries are
// left as they are. The caller must have checked that ctx->palettePredictor is not null.
void InitPalettePredictor(QZ265D_DecCtx* ctx) {
  const QZ265D_SPS* sps = Sps(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  PalettePredictor* p = &ctx->palettePredictor->current;
  int32_t size = 0;
  const int32_t(*source)[kQz265dMaxPaletteInit] = nullptr;
  if (pps->pps_palette_predictor_initializers_present_flag != 0) {
    size = static_cast<int32_t>(pps->pps_num_palette_predictor_initializers);
    source = pps->pps_palette_predictor_initializer;
  } else if (sps->sps_palette_predictor_initializers_present_flag != 0) {
    size = static_cast<int32_t>(sps->sps_num_palette_predictor_initializers_minus1) + 1;
    source = sps->sps_palette_predictor_initializer;
  }
  // The count comes from the stream's parameter sets; the clamp bounds the writes into entries,
  // which holds kQz265dPaletteMaxEntries values per component.
  size = size > kQz265dPaletteMaxEntries ? kQz265dPaletteMaxEntries : size;
  p->PredictorPaletteSize = static_cast<uint8_t>(size);
  for (int32_t c = 0; c < 3 && source != nullptr; ++c) {
    for (int32_t i = 0; i < size; ++i) {
      p->entries[c][i] = static_cast<uint8_t>(source[c][i] & 0xFF);
    }
  }
}

// At a segment start the position comes from the slice header's bit reader, at a tile start from
// where the CABAC decoder stopped. The early return in the first case keeps a CTU that opens both
// a segment and a tile from being started twice.
void StartCtuSubstream(QZ265D_DecCtx* ctx, int32_t ctbAddrTs) {
  CabacDecoder* c = ctx->cabac;
  const QZ265D_PPS* pps = Pps(ctx);
  if (ctbAddrTs == FirstTsOfSliceSegment(ctx)) {
    // Slice data begins after the header's byte_alignment(): a one bit and
    // zeros up to the byte boundary.
    const QZ265D_BitReader* br = &ctx->dec->bitReader;
    // Adding 8 before the shift skips the alignment bits in either case. A header ending at bit 13
    // gives 21 >> 3 = byte 2; one ending on a boundary, at bit 16, gives byte 3, because the one
    // bit and its seven zeros fill a whole byte.
    const int64_t start = (static_cast<int64_t>(BitReaderPosition(br)) + 8) >> 3;
    const uint8_t* end = br->data + br->size;
    // A header that uses up the data yields an empty range at the end, not a pointer beyond it.
    const uint8_t* p = start < br->size ? br->data + start : end;
    CabacStart(c, p, end);
    return;
  }
  const int32_t rs = pps->CtbAddrTsToRs[ctbAddrTs];
  if (TileStart(ctx, ctbAddrTs)) {
    const uint8_t* p = CabacBytePosition(c);
    if (p >= c->start && p <= c->end) {
      CabacStart(c, p, c->end);
    }
  }
  if (pps->entropy_coding_sync_enabled_flag != 0 && RowStart(ctx, rs, ctbAddrTs)) {
    (void)CabacDecodeTerminate(c);
    const uint8_t* p = CabacBytePosition(c);
    if (p >= c->start && p <= c->end) {
      CabacStart(c, p, c->end);
    }
  }
}

// Chooses between initialising the contexts, restoring the wavefront copy and keeping the current
// ones. A dependent segment that opens neither a tile nor a wavefront row falls in the last group:
// it continues with the states the previous segment left in ctx->cabac.
void SyncCtuContexts(QZ265D_DecCtx* ctx, int32_t ctbAddrTs) {
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_PPS* pps = Pps(ctx);
  const int32_t rs = pps->CtbAddrTsToRs[ctbAddrTs];
  const bool sliceStart = ctbAddrTs == FirstTsOfSliceSegment(ctx);
  const bool palette = Sps(ctx)->palette_mode_enabled_flag != 0 && ctx->palettePredictor != nullptr;
  if (sliceStart) {
    // A dependent segment continues its slice, so it does not restart QP prediction by itself.
    ctx->cabac->firstQgInSlice = sh->dependent_slice_segment_flag == 0 ? 1 : 0;
    if (pps->cu_qp_delta_enabled_flag == 0) {
      ctx->cabac->qpY = ctx->dec->sliceState.QpY;
    }
  }
  bool init = false;
  bool restoreWpp = false;
  if (sliceStart && sh->dependent_slice_segment_flag == 0) {
    init = true;
  } else if (TileStart(ctx, ctbAddrTs)) {
    // Tested before the wavefront rule because a tile's first CTB also counts as a row start, and
    // a tile begins with fresh contexts.
    init = true;
  } else if (pps->entropy_coding_sync_enabled_flag != 0 && RowStart(ctx, rs, ctbAddrTs)) {
    // Exactly one of the two flags ends up set, so a wavefront row never inherits the states left
    // at the end of the row above.
    restoreWpp = AboveRightUsable(ctx, rs, ctbAddrTs);
    init = !restoreWpp;
  }
  if (init) {
    InitContexts(ctx);
    if (palette) {
      InitPalettePredictor(ctx);
    }
  } else if (restoreWpp) {
    (void)memcpy_s(ctx->cabac->ctxState, kQz265dCabacStateBytes, ctx->wppCtxStore, kQz265dCabacStateBytes);
    // The palette predictor follows the contexts through both branches; restoring one without the
    // other would desynchronise palette parsing.
    if (palette) {
      ctx->palettePredictor->current = ctx->palettePredictor->wpp;
    }
  }
  StartCtuSubstream(ctx, ctbAddrTs);
}

// Must run after ParseCtu, so that the copy holds the states as adapted by this CTU, and before
// the next row's first CTU asks for them in SyncCtuContexts. There is a single store, so each
// row's copy replaces the last.
void SaveWppContexts(QZ265D_DecCtx* ctx, int32_t ctbAddrTs) {
  const QZ265D_PPS* pps = Pps(ctx);
  if (pps->entropy_coding_sync_enabled_flag == 0) {
    return;
  }
  // With tiles the test below also holds for a tile's first CTB. For a tile starting at column 4,
  // columns 4 and 5 both look back into the previous tile, while column 6 does not; the copy made
  // after column 5 replaces the one from column 4.
  const int32_t rs = pps->CtbAddrTsToRs[ctbAddrTs];
  const int32_t w = Geo(ctx)->PicWidthInCtbsY;
  // After the second CTB of a row (of the picture or of a tile).
  const bool second = rs % w == 1 || (rs % w > 1 && pps->tiles_enabled_flag != 0 &&
                                      pps->TileId[ctbAddrTs] != pps->TileId[pps->CtbAddrRsToTs[rs - 2]]);
  if (!second) {
    return;
  }
  (void)memcpy_s(ctx->wppCtxStore, kQz265dCabacStateBytes, ctx->cabac->ctxState, kQz265dCabacStateBytes);
  if (ctx->palettePredictor != nullptr) {
    ctx->palettePredictor->wpp = ctx->palettePredictor->current;
  }
}

void SetCtuGeometry(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t ctbAddrRs, int32_t ctbAddrTs) {
  const QZ265D_SliceState* s = &ctx->dec->sliceState;
  const QZ265D_PicGeometry* g = Geo(ctx);
  ctu->ctbAddrRs = ctbAddrRs;
  ctu->ctbAddrTs = ctbAddrTs;
  // With 10 CTBs per row and 64x64 CTBs, rs 23 gives column 3 and row 2, so the luma position is
  // (192, 128).
  ctu->ctbAddrX = ctbAddrRs % g->PicWidthInCtbsY;
  ctu->ctbAddrY = ctbAddrRs / g->PicWidthInCtbsY;
  ctu->log2CtbSize = s->CtbLog2SizeY;
  ctu->ctbSize = s->CtbSizeY;
  ctu->x = ctu->ctbAddrX << s->CtbLog2SizeY;
  ctu->y = ctu->ctbAddrY << s->CtbLog2SizeY;
  ctu->log2MinCbSize = s->MinCbLog2SizeY;
  ctu->log2MinTbSize = s->Log2MinTrafoSize;
  ctu->ctbWidthC = s->chromaCtbWidth;
  ctu->ctbHeightC = s->chromaCtbHeight;
}

void SetCtuNeighbours(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  QZ265D_DecObj* dec = ctx->dec;
  const QZ265D_PPS* pps = Pps(ctx);
  const QZ265D_SliceHeader* sh = Slice(ctx);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const int32_t w = g->PicWidthInCtbsY;
  const int32_t rs = ctu->ctbAddrRs;
  const int32_t ts = ctu->ctbAddrTs;
  int32_t* sliceAddr = dec->work.ctuSliceAddr;
  // Recorded before any neighbour is examined and kept per CTU, because later CTUs compare their
  // own slice address with this entry.
  dec->work.ctuSliceAddr[rs] = sh->SliceAddrRs;
  dec->work.ctuSliceLoopFilter[rs] = sh->slice_loop_filter_across_slices_enabled_flag;
  const bool tiles = pps->tiles_enabled_flag != 0;
  auto sameTile = [&](int32_t other) { return pps->TileId[pps->CtbAddrRsToTs[other]] == pps->TileId[ts]; };
  // All three conditions must hold: same slice address, same tile, and earlier in tile scan. A
  // decoded neighbour from another slice or tile therefore counts as unavailable.
  auto usable = [&](int32_t other) {
    // A CTU of this slice, or of an earlier one that is already decoded.
    return sliceAddr[other] == sh->SliceAddrRs && sameTile(other) && pps->CtbAddrRsToTs[other] < ts;
  };
  // Cleared first because the record is reused. At a picture edge the flags stay 0, so a zero
  // "other slice" or "other tile" flag does not prove that the neighbour exists.
  ctu->availableA = ctu->availableB = ctu->availableAL = ctu->availableAR = 0;
  ctu->leftOtherTile = ctu->aboveOtherTile = ctu->leftOtherSlice = ctu->aboveOtherSlice = 0;
  if (ctu->ctbAddrX > 0) {
    ctu->leftOtherSlice = sliceAddr[rs - 1] != sh->SliceAddrRs ? 1 : 0;
    ctu->leftOtherTile = tiles && !sameTile(rs - 1) ? 1 : 0;
    ctu->availableA = usable(rs - 1) ? 1 : 0;
  }
  if (ctu->ctbAddrY > 0) {
    ctu->aboveOtherSlice = sliceAddr[rs - w] != sh->SliceAddrRs ? 1 : 0;
    ctu->aboveOtherTile = tiles && !sameTile(rs - w) ? 1 : 0;
    ctu->availableB = usable(rs - w) ? 1 : 0;
    if (ctu->ctbAddrX > 0) {
      ctu->availableAL = usable(rs - w - 1) ? 1 : 0;
    }
    if (ctu->ctbAddrX < w - 1) {
      ctu->availableAR = usable(rs - w + 1) ? 1 : 0;
    }
  }
  if (tiles) {
    // Finds the last column boundary at or before this CTB. With boundaries 0, 4, 10 and two
    // columns, CTB column 5 stops at col 1, giving a left edge of 256 and a right edge of 640 for
    // 64x64 CTBs, the latter cut to the picture width.
    int32_t col = 0;
    while (col + 1 < static_cast<int32_t>(pps->num_tile_columns) && pps->colBd[col + 1] <= ctu->ctbAddrX) {
      ++col;
    }
    ctu->tileLeftX = pps->colBd[col] << ctu->log2CtbSize;
    const int32_t right = pps->colBd[col + 1] << ctu->log2CtbSize;
    ctu->tileRightX = right < g->PicWidthInSamplesY ? right : g->PicWidthInSamplesY;
  } else {
    ctu->tileLeftX = 0;
    ctu->tileRightX = g->PicWidthInSamplesY;
  }
  const int32_t bottom = ctu->y + ctu->ctbSize;
  // For a height of 1080 and 64x64 CTBs the last row starts at 1024 and ends at 1080, not 1088.
  ctu->bottomY = bottom < g->PicHeightInSamplesY ? bottom : g->PicHeightInSamplesY;
  // The QP predictor restarts at each CTB row with wavefronts and at tiles.
  if ((pps->entropy_coding_sync_enabled_flag != 0 && RowStart(ctx, rs, ts)) || TileStart(ctx, ts)) {
    // This only raises the flag. SyncCtuContexts clears it at the start of a dependent segment, so
    // it has to run first; in the reverse order a dependent segment opening a wavefront row would
    // lose its restart.
    ctx->cabac->firstQgInSlice = 1;
  }
}

uint32_t ParseCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  QZ265D_DecObj* dec = ctx->dec;
  // DecodeCodingQuadtree is not passed the record, so the context must point at it before parsing
  // begins.
  ctx->ctu = ctu;
  uint32_t r = ParseSaoSyntax(ctx, ctu);
  if (r != QZ265D_OK) {
    return r;
  }
  const QZ265D_SliceHeader* sh = Slice(ctx);
  // The offsets are kept per CTU as a beta and tc pair at twice the raster address, since
  // neighbouring CTUs may come from slices with different values.
  dec->work.ctuDeblockOffsets[2 * ctu->ctbAddrRs] = static_cast<int8_t>(sh->slice_beta_offset);
  dec->work.ctuDeblockOffsets[2 * ctu->ctbAddrRs + 1] = static_cast<int8_t>(sh->slice_tc_offset);
  // ReconstructCtu walks exactly these counts, so they must restart at zero for each CTU in the
  // reused record.
  ctu->numCu = 0;
  ctu->numTu = 0;
  int32_t zOffset = 0;
  r = DecodeCodingQuadtree(ctx, ctu->x, ctu->y, ctu->log2CtbSize, 0, &zOffset);
  if (r != QZ265D_OK) {
    return r;
  }
  CabacDecoder* c = ctx->cabac;
  ctu->endOfSliceSegment = static_cast<int32_t>(CabacDecodeTerminate(c));
  if (ctu->endOfSliceSegment == 0) {
    const QZ265D_PPS* pps = Pps(ctx);
    const int32_t nextTs = ctu->ctbAddrTs + 1;
    // Guards the address tables when the picture's last CTU does not signal the end of its
    // segment.
    if (nextTs < Geo(ctx)->PicSizeInCtbsY) {
      const int32_t nextRs = pps->CtbAddrTsToRs[nextTs];
      if ((pps->tiles_enabled_flag != 0 && pps->TileId[nextTs] != pps->TileId[ctu->ctbAddrTs]) ||
          (pps->entropy_coding_sync_enabled_flag != 0 && RowStart(ctx, nextRs, nextTs))) {
        (void)CabacDecodeTerminate(c);
      }
    }
  }
  return QZ265D_OK;
}

// Keeps the CTU's bottom sample row as it was before deblocking and SAO, so it has to run before
// InLoopFilterCtu. Each CTB row has its own line per component.
void SaveIntraLineBuffer(QZ265D_DecCtx* ctx, const CtuRecord* ctu) {
  QZ265D_DecObj* dec = ctx->dec;
  QZ265D_Picture* pic = ReconPicture(dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  const QZ265D_SPS* sps = Sps(ctx);
  if (pic == nullptr) {
    return;
  }
  uint8_t* buffers[3] = {dec->work.intraLineY, dec->work.intraLineCb, dec->work.intraLineCr};
  for (int32_t c = 0; c < 3; ++c) {
    if ((c == 0 ? sps->BitDepthY : sps->BitDepthC) != 8) {
      continue;
    }
    const int32_t shift = c == 0 ? 0 : 1;
    const int32_t stride = c == 0 ? g->lumaStride : g->chromaStride;
    const int32_t s = ctu->ctbSize >> shift;
    const int32_t x = ctu->x >> shift;
    const int32_t lastRow = ((ctu->y + ctu->ctbSize) >> shift) - 1;
    // A line is one entry longer than the stride, and the extra entry at the front stands for x =
    // -1. A CTU at x = 128 therefore starts at entry 129.
    uint8_t* line = buffers[c] + static_cast<ptrdiff_t>(ctu->ctbAddrY) * (stride + 1);
    (void)memcpy_s(line + 1 + x, static_cast<size_t>(s), PlaneRow(pic, c, stride, x, lastRow), static_cast<size_t>(s));
  }
}

void ReconstructCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  QZ265D_DecObj* dec = ctx->dec;
  ctx->ctu = ctu;
  int32_t lumaOffset = 0;
  int32_t tuIndex = 0;
  // CUs are visited in parse order, and both running totals must advance for every CU, including
  // palette CUs, which need no work here. After a 32x32 and a 16x16 CU the next one's levels start
  // at 1024 + 256 = 1280.
  for (int32_t i = 0; i < ctu->numCu; ++i) {
    const CodingUnitInfo* cu = &ctu->cu[i];
    if (cu->CuPredMode == kModeInter || cu->CuPredMode == kModeSkip) {
      ReconstructInterCu(ctx, ctu, i, lumaOffset, tuIndex);
    } else if (cu->CuPredMode == kModeIntra) {
      ReconstructIntraCu(ctx, ctu, i, lumaOffset, tuIndex);
    }
    lumaOffset += 1 << (2 * cu->log2CbSize);
    tuIndex += cu->numTu;
  }
  SaveIntraLineBuffer(ctx, ctu);
  if (dec->sparePic == nullptr || dec->curPic == nullptr) {
    return;
  }
  // The filters work on the second plane set; the first keeps the
  // unfiltered samples that the current picture's own references read.
  const QZ265D_PicGeometry* g = Geo(ctx);
  // At the right edge only samples inside the picture are copied: with a width of 1080 and x =
  // 1024, w is 56 and the chroma width 28.
  const int32_t w = ctu->x + ctu->ctbSize <= g->PicWidthInSamplesY ? ctu->ctbSize : g->PicWidthInSamplesY - ctu->x;
  const int32_t h = ctu->bottomY - ctu->y;
  QZ265D_Picture* src = dec->curPic;
  QZ265D_Picture* dst = dec->sparePic;
  const ptrdiff_t lumaOffsetBytes = static_cast<ptrdiff_t>(ctu->y) * g->lumaStride + ctu->x;
  const ptrdiff_t chromaOffsetBytes = static_cast<ptrdiff_t>(ctu->y / 2) * g->chromaStride + ctu->x / 2;
  // Whole CTUs take the square kernels and clipped ones the general kernel. The argument order
  // differs: CopySquare and CopyChromaPair take the destination first, Copy2dAny the source.
  if (w == ctu->ctbSize && h == ctu->ctbSize) {
    dec->kernels.CopySquare(dst->planes.origin[kQz265dPlaneY] + lumaOffsetBytes, g->lumaStride, ctu->ctbSize,
                            src->planes.origin[kQz265dPlaneY] + lumaOffsetBytes);
    dec->kernels.CopyChromaPair(dst->planes.origin[kQz265dPlaneU] + chromaOffsetBytes,
                                dst->planes.origin[kQz265dPlaneV] + chromaOffsetBytes, g->chromaStride,
                                ctu->ctbSize / 2, src->planes.origin[kQz265dPlaneU] + chromaOffsetBytes,
                                src->planes.origin[kQz265dPlaneV] + chromaOffsetBytes);
    return;
  }
  dec->kernels.Copy2dAny(src->planes.origin[kQz265dPlaneY] + lumaOffsetBytes,
                         dst->planes.origin[kQz265dPlaneY] + lumaOffsetBytes, w, h, g->lumaStride);
  for (int32_t c = kQz265dPlaneU; c <= kQz265dPlaneV; ++c) {
    dec->kernels.Copy2dAny(src->planes.origin[c] + chromaOffsetBytes, dst->planes.origin[c] + chromaOffsetBytes,
                           w / 2, h / 2, g->chromaStride);
  }
}

// Keeps one motion record per 16x16 luma area, taken from its top-left position. The reference
// lists must still be the ones this CTU was decoded with.
void StoreCtuColMotion(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  QZ265D_DecObj* dec = ctx->dec;
  QZ265D_Picture* pic = dec->curPic;
  if (pic == nullptr || pic->motion == nullptr) {
    return;
  }
  const QZ265D_PicGeometry* g = Geo(ctx);
  ColMotion* field = reinterpret_cast<ColMotion*>(pic->motion);
  const int32_t xEnd = ctu->x + ctu->ctbSize < g->PicWidthInSamplesY ? ctu->x + ctu->ctbSize : g->PicWidthInSamplesY;
  for (int32_t y = ctu->y; y < ctu->bottomY; y += 16) {
    for (int32_t x = ctu->x; x < xEnd; x += 16) {
      ColMotion* out = &field[static_cast<size_t>(y >> 4) * static_cast<size_t>(g->widthIn16x16) + (x >> 4)];
      // Clearing both prediction flags marks the area as having no motion; the other fields keep
      // their old contents and mean nothing then.
      if (qz265d::IntraModeAt(ctx, x, y) != kQz265dNotIntra) {
        out->predFlagL0 = 0;
        out->predFlagL1 = 0;
        continue;
      }
      const PuMotion* m = MotionAt(ctx, x, y);
      out->mvL0[0] = m->mvL0[0];
      out->mvL0[1] = m->mvL0[1];
      out->mvL1[0] = m->mvL1[0];
      out->mvL1[1] = m->mvL1[1];
      out->predFlagL0 = m->predFlagL0;
      out->predFlagL1 = m->predFlagL1;
      const QZ265D_RefPicList* l0 = qz265d::RefList(ctx, 0);
      const QZ265D_RefPicList* l1 = qz265d::RefList(ctx, 1);
      if (m->predFlagL0 != 0 && m->refIdxL0 >= 0 && m->refIdxL0 < l0->numActive) {
        // The picture order count is stored instead of the index, because an index only has
        // meaning within the lists of its own slice.
        out->refPocL0 = l0->poc[m->refIdxL0];
        out->refIsLongTermL0 = l0->longTerm[m->refIdxL0];
      }
      if (m->predFlagL1 != 0 && m->refIdxL1 >= 0 && m->refIdxL1 < l1->numActive) {
        out->refPocL1 = l1->poc[m->refIdxL1];
        out->refIsLongTermL1 = l1->longTerm[m->refIdxL1];
      }
    }
  }
}

// Deblocks this CTU, then applies SAO one CTU to the left and above, because deblocking later
// neighbours still changes samples along a CTU's right and bottom edges. The edge cases catch up
// where no later neighbour follows. In a picture of 2x2 CTUs the first three calls run no SAO and
// the fourth runs all four.
void InLoopFilterCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu) {
  const QZ265D_PicGeometry* g = Geo(ctx);
  uint8_t bsVer[kMaxBs] = {};
  uint8_t bsHor[kMaxBs] = {};
  MarkCtuDeblockEdges(ctx, ctu, bsVer, bsHor);
  DeblockCtu(ctx, ctu, ctu->x, ctu->y, bsVer, bsHor);
  const int32_t s = ctu->ctbSize;
  const int32_t x = ctu->x;
  const int32_t y = ctu->y;
  // Also true for a partial last column: with a width of 1080 and 64x64 CTUs, x = 1024 is at least
  // 1016, while x = 960 is not.
  const bool lastColumn = x >= g->PicWidthInSamplesY - s;
  const bool lastRow = y >= g->PicHeightInSamplesY - s;
  if (x > 0 && y > 0) {
    SaoCtu(ctx, ctu, x - s, y - s);
  }
  if (lastColumn && y > 0) {
    SaoCtu(ctx, ctu, x, y - s);
  }
  if (lastRow && x > 0) {
    SaoCtu(ctx, ctu, x - s, y);
  }
  if (lastRow && lastColumn) {
    SaoCtu(ctx, ctu, x, y);
  }
}

uint32_t DecodeCtuSerial(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t ctbAddrRs, int32_t* endOfSliceSegment) {
  QZ265D_DecCtx* ctx = &dec->mainCtx;
  *endOfSliceSegment = 0;
  if (dec->curPic == nullptr || ctx->ctu == nullptr) {
    return QZ265D_ERR_SLICE_DATA;
  }
  const QZ265D_SPS* sps = dec->curSps;
  // The mask tests divisibility by the minimum coding block size. A height of 1080 passes with 8x8
  // blocks, but with 16x16 blocks the remainder is 8 and the CTU is refused.
  const int32_t minCbMask = (1 << sps->MinCbLog2SizeY) - 1;
  if ((dec->geometry.PicWidthInSamplesY & minCbMask) != 0 || (dec->geometry.PicHeightInSamplesY & minCbMask) != 0) {
    // Coding blocks would reach past the picture and its maps.
    return QZ265D_ERR_SLICE_DATA;
  }
  CtuRecord* ctu = ctx->ctu;
  SetCtuGeometry(ctx, ctu, ctbAddrRs, ctbAddrTs);
  SyncCtuContexts(ctx, ctbAddrTs);
  SetCtuNeighbours(ctx, ctu);
  ctx->errorFlag = 0;
  // A failed parse returns before the wavefront store, the picture and the motion field are
  // touched, since the record may be only partly filled.
  const uint32_t r = ParseCtu(ctx, ctu);
  if (r != QZ265D_OK) {
    return r;
  }
  SaveWppContexts(ctx, ctbAddrTs);
  ReconstructCtu(ctx, ctu);
  StoreCtuColMotion(ctx, ctu);
  InLoopFilterCtu(ctx, ctu);
  *endOfSliceSegment = ctu->endOfSliceSegment;
  return QZ265D_OK;
}

// Palette-coded CUs of screen-content streams: the palette built from the
// predictor and signalled entries, the index map coded in runs along a
// horizontal snake scan, the escape values, the reconstruction into the
// current picture (done while the CU is parsed) and the predictor update.
#include <cstddef>

#include "codecs/h265_decoder/qz265d_ctu_internal.h"
#include "support/securec/securec.h"

using qz265d::Geo;
using qz265d::Pps;
using qz265d::Sps;

namespace {

constexpr int32_t kMaxPaletteQpDelta = 26;
constexpr int32_t kEscapeExpGolombOrder = 3;
// Caps the prefix so the shift in DecodeEscapeValue stays defined: starting from order 3, the 29th
// one bit adds 1u << 31, the largest shift a 32-bit value allows.
constexpr int32_t kEscapeMaxPrefix = 29;

// Marks the context as failed and hands back the slice-data error, so a caller can return the
// result directly and both signals stay in step.
uint32_t PaletteError(QZ265D_DecCtx* ctx) {
  ctx->errorFlag = 1;
  return QZ265D_ERR_SLICE_DATA;
}

uint32_t Bin(QZ265D_DecCtx* ctx, int32_t index) { return CabacDecodeBin(ctx->cabac, &ctx->cabac->ctxState[index]); }

// Fills the first n * n scan positions, running even rows left to right and odd rows right to
// left. With n = 8, position 7 is (7, 0) and position 8 is (7, 1), so consecutive positions are
// always neighbours. The index map relies on this when it compares an index with the one before
// it.
void BuildTraverseScan(PaletteInfo* pal, int32_t n) {
  int32_t s = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t i = 0; i < n; ++i, ++s) {
      const int32_t x = (y & 1) == 0 ? i : n - 1 - i;
      pal->traverseScan[s][0] = static_cast<uint8_t>(x);
      pal->traverseScan[s][1] = static_cast<uint8_t>(y);
    }
  }
}

// Clears the per-CU maps first, because the PaletteInfo still holds the previous palette CU's
// data, then reads runs that mark which predictor entries are reused. The loop also ends without a
// terminating code once palette_max_size entries are marked, so DecodePaletteEntries never copies
// more than that many.
uint32_t DecodePalettePredictorReuse(QZ265D_DecCtx* ctx, PaletteInfo* pal, int32_t* reused) {
  (void)memset_s(pal->reuseFlags, sizeof(pal->reuseFlags), 0, sizeof(pal->reuseFlags));
  (void)memset_s(pal->copyAboveMap, sizeof(pal->copyAboveMap), 0, sizeof(pal->copyAboveMap));
  (void)memset_s(pal->indexMap, sizeof(pal->indexMap), 0, sizeof(pal->indexMap));
  (void)memset_s(pal->PaletteIndexIdc, sizeof(pal->PaletteIndexIdc), 0, sizeof(pal->PaletteIndexIdc));
  (void)memset_s(pal->escapeFlags, sizeof(pal->escapeFlags), 0, sizeof(pal->escapeFlags));
  const int32_t predictorSize = ctx->palettePredictor->current.PredictorPaletteSize;
  const int32_t maxSize = static_cast<int32_t>(Sps(ctx)->palette_max_size);
  int32_t count = 0;
  for (int32_t i = 0; i < predictorSize && count < maxSize; ++i) {
    const uint32_t run = CabacDecodeExpGolomb0(ctx->cabac);
    // A run of 1 is the end marker. A run of 0 reuses the entry at i, and a larger run first skips
    // run - 1 entries: at i = 2, a run of 4 marks entry 5 and leaves 2 to 4 unused.
    if (run == 1) {
      break;
    }
    if (run > 1) {
      // The sum is made in 64 bits because run comes unchecked from the stream. Capping it at the
      // table size lets the test below reject it before reuseFlags is indexed.
      const int64_t next = static_cast<int64_t>(i) + run - 1;
      i = next > kQz265dPaletteMaxEntries ? kQz265dPaletteMaxEntries : static_cast<int32_t>(next);
    }
    if (i >= kQz265dPaletteMaxEntries) {
      QZ265D_LOG(ctx->dec, kQz265dLogError, "predictorEntryIdx is %d, should not been larger than 128 !\n", i);
      return PaletteError(ctx);
    }
    pal->reuseFlags[i] = 1;
    ++count;
  }
  *reused = count;
  return QZ265D_OK;
}

// Reads the CU's QP delta as up to five context-coded ones, with an Exp-Golomb suffix after the
// fifth, then a bypass sign for a nonzero value. It must run before the index runs are parsed,
// since the bits come in that order, and it updates the luma QP used later for the escape samples.
uint32_t DecodeEscapeQpDelta(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  CabacDecoder* c = ctx->cabac;
  uint32_t value = 0;
  while (value < 5 && Bin(ctx, value == 0 ? kCtxCuQpDeltaAbs : kCtxCuQpDeltaAbs + 1) != 0) {
    ++value;
  }
  if (value == 5) {
    const uint32_t suffix = CabacDecodeExpGolomb0(c);
    // An oversized suffix is kept as it is, since adding 5 could wrap round to a small value and
    // pass the check below. A suffix of 21 gives 26 and is accepted; 22 gives 27 and is rejected.
    value = suffix > kMaxPaletteQpDelta ? suffix : value + suffix;
  }
  if (value > kMaxPaletteQpDelta) {
    QZ265D_LOG(ctx->dec, kQz265dLogError, "Palette Mode's cu_qp_delta is %d, should not been larger than 26 ! \n",
               static_cast<int32_t>(value));
    return PaletteError(ctx);
  }
  int32_t delta = static_cast<int32_t>(value);
  if (delta != 0 && CabacDecodeBypass(c) != 0) {
    delta = -delta;
  }
  c->cuQpDeltaVal = delta;
  c->isCuQpDeltaCoded = 1;
  DeriveQpY(ctx, cu->x0, cu->y0, cu->log2CbSize, delta, 1);
  return QZ265D_OK;
}

// Reads all the coded indices of the CU ahead of the runs that place them, then the final-run and
// transpose flags. With MaxPaletteIndex at 0 nothing is read: the count stays at one index of
// value 0, and DecodePaletteIndexMap spreads it over the whole CU.
uint32_t DecodePaletteIndexSyntax(QZ265D_DecCtx* ctx, PaletteInfo* pal) {
  CabacDecoder* c = ctx->cabac;
  pal->num_palette_indices_minus1 = 0;
  pal->copy_above_indices_for_final_run_flag = 0;
  pal->palette_transpose_flag = 0;
  const int32_t maxIndex = pal->MaxPaletteIndex;
  if (maxIndex <= 0) {
    return QZ265D_OK;
  }
  // The Rice parameter grows with the palette: a maxIndex of 6 gives 3, and 7 gives 3 + (8 >> 3) =
  // 4.
  const uint32_t rice = 3 + ((static_cast<uint32_t>(maxIndex) + 1) >> 3);
  const uint32_t count = CabacDecodeCoeffRemain(c, rice);
  if (count > static_cast<uint32_t>(kQz265dPaletteMaxIndices - 1)) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "pstCU->pstPaletteInfo->num_palette_indices_minus1 is %d,should not bigger than  1024 !\n",
               static_cast<int32_t>(count > 0x7FFFFFFF ? 0x7FFFFFFF : count));
    return PaletteError(ctx);
  }
  pal->num_palette_indices_minus1 = static_cast<int32_t>(count);
  // Only the first index can take all maxIndex + 1 values. Each later one is known to differ from
  // a reference index, so it is coded with one value fewer and DecodePaletteIndexMap restores the
  // gap. When maxIndex is 1 that leaves a single possible value, so no bits are read.
  pal->PaletteIndexIdc[0] = static_cast<uint16_t>(CabacDecodeTruncBinary(c, static_cast<uint32_t>(maxIndex) + 1));
  for (int32_t i = 1; i <= pal->num_palette_indices_minus1; ++i) {
    pal->PaletteIndexIdc[i] =
        maxIndex > 1 ? static_cast<uint16_t>(CabacDecodeTruncBinary(c, static_cast<uint32_t>(maxIndex))) : 0;
  }
  pal->copy_above_indices_for_final_run_flag = static_cast<uint8_t>(Bin(ctx, kCtxCopyAbove));
  pal->palette_transpose_flag = static_cast<uint8_t>(Bin(ctx, kCtxPaletteTranspose));
  return QZ265D_OK;
}

// Builds the current palette with the reused predictor entries first, in predictor order, and the
// signalled ones after them. It then continues through the rest of the syntax that precedes the
// runs: escape flag, indices and QP delta. The order of the calls is the bitstream order and
// cannot change.
uint32_t DecodePaletteEntries(QZ265D_DecCtx* ctx, CodingUnitInfo* cu, PaletteInfo* pal, int32_t reused) {
  const QZ265D_SPS* sps = Sps(ctx);
  CabacDecoder* c = ctx->cabac;
  int32_t n = 0;
  for (int32_t i = 0; i < ctx->palettePredictor->current.PredictorPaletteSize && i < kQz265dPaletteMaxEntries; ++i) {
    if (pal->reuseFlags[i] != 0) {
      for (int32_t comp = 0; comp < 3; ++comp) {
        pal->currentPalette[comp][n] = ctx->palettePredictor->current.entries[comp][i];
      }
      ++n;
    }
  }
  (void)reused;
  uint32_t signalled = 0;
  if (n < static_cast<int32_t>(sps->palette_max_size)) {
    signalled = CabacDecodeExpGolomb0(c);
  }
  // Checked while still unsigned, so a huge count cannot turn negative in the cast below and slip
  // under the size limits.
  if (signalled >= static_cast<uint32_t>(kQz265dPaletteMaxEntries)) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "the num_signalled_palette_entries is %d, should not been larger than 128 !\n",
               static_cast<int32_t>(signalled > 0x7FFFFFFF ? 0x7FFFFFFF : signalled));
    return PaletteError(ctx);
  }
  // The size is checked before any signalled entry is appended, so the
  // 128-entry palette can never overflow.
  const int32_t size = n + static_cast<int32_t>(signalled);
  const int32_t limit = static_cast<int32_t>(sps->palette_max_size + sps->delta_palette_max_predictor_size);
  if (size > limit || size > kQz265dPaletteMaxEntries) {
    QZ265D_LOG(ctx->dec, kQz265dLogError,
               "the Current Palette Size is %d, should not been larger than palette_max_size + "
               "delta_palette_max_predictor_size: %d !\n",
               size, limit);
    return PaletteError(ctx);
  }
  pal->num_signalled_palette_entries = static_cast<uint8_t>(signalled);
  // Signalled entries arrive one component at a time, all values of component 0 before any of
  // component 1, so the loops cannot be swapped.
  for (int32_t comp = 0; comp < 3; ++comp) {
    for (uint32_t i = 0; i < signalled; ++i) {
      const uint8_t v = static_cast<uint8_t>(CabacDecodeBypass8(c));
      pal->signalledEntries[comp][i] = v;
      pal->currentPalette[comp][n + static_cast<int32_t>(i)] = v;
    }
  }
  pal->CurrentPaletteSize = static_cast<uint8_t>(size);
  // An empty palette has no entry to refer to, so the flag is inferred as 1 without reading a bit.
  // The escape index is the one after the last entry: 4 entries with escapes give a
  // MaxPaletteIndex of 4, where 4 means escape; without escapes it is 3. An empty palette gives 0,
  // making every sample an escape.
  pal->palette_escape_val_present_flag = size > 0 ? static_cast<uint8_t>(CabacDecodeBypass(c)) : 1;
  pal->MaxPaletteIndex = static_cast<int16_t>(size - 1 + pal->palette_escape_val_present_flag);
  uint32_t r = DecodePaletteIndexSyntax(ctx, pal);
  if (r != QZ265D_OK) {
    return r;
  }
  // The delta is read only if this CU may hold escape samples and no delta has been coded yet, as
  // tracked by isCuQpDeltaCoded.
  if (pal->palette_escape_val_present_flag != 0 && Pps(ctx)->cu_qp_delta_enabled_flag != 0 &&
      c->isCuQpDeltaCoded == 0) {
    r = DecodeEscapeQpDelta(ctx, cu);
  }
  return r;
}

// Decodes how many positions follow the first one of a run, so 0 means a run of one sample. The
// prefix selects a power-of-two range and the suffix the place in it. For maxRun = 10, cMax is 4:
// prefixes 0 and 1 are the value itself, prefix 3 covers 4 to 7 with two bits, and prefix 4 covers
// 8 to 10.
uint32_t DecodePaletteRun(QZ265D_DecCtx* ctx, uint32_t maxRun, bool copy, uint32_t codedIndex) {
  if (maxRun == 0) {
    return 0;
  }
  uint32_t cMax = 1;
  while ((2u << (cMax - 1)) <= maxRun) {
    ++cMax;
  }
  // cMax = Floor(Log2(maxRun)) + 1.
  static constexpr int8_t kCopyCtx[5] = {5, 6, 6, 7, 7};
  static constexpr int8_t kIndexCtx[5] = {0, 3, 3, 4, 4};
  uint32_t prefix = 0;
  while (prefix < cMax) {
    uint32_t bin;
    if (prefix < 5) {
      int32_t inc = copy ? kCopyCtx[prefix] : kIndexCtx[prefix];
      if (!copy && prefix == 0) {
        // The first bin of an index run takes its context from the index as coded, before the
        // adjustment against the reference: 0, then 1 or 2, then 3 and above.
        inc = codedIndex == 0 ? 0 : (codedIndex < 3 ? 1 : 2);
      }
      bin = Bin(ctx, kCtxPaletteRunPrefix + inc);
    } else {
      bin = CabacDecodeBypass(ctx->cabac);
    }
    if (bin == 0) {
      break;
    }
    ++prefix;
  }
  if (prefix < 2) {
    return prefix;
  }
  const uint32_t base = 1u << (prefix - 1);
  // The last range is cut off by maxRun, so its suffix is truncated binary over just the values
  // left, 3 of them in the example with maxRun = 10.
  if (prefix == cMax) {
    return base + CabacDecodeTruncBinary(ctx->cabac, maxRun - base + 1);
  }
  return base + CabacDecodeBypassBits(ctx->cabac, static_cast<int32_t>(prefix - 1));
}

// Fills indexMap in scan order, one run at a time, each run either repeating one index or copying
// the row above. The transpose flag is not applied here: the maps stay in scan coordinates and the
// flag travels in the PaletteInfo to the reconstruction kernel.
uint32_t DecodePaletteIndexMap(QZ265D_DecCtx* ctx, PaletteInfo* pal, int32_t n) {
  const int32_t total = n * n;
  const int32_t maxIndex = pal->MaxPaletteIndex;
  int32_t remaining = pal->num_palette_indices_minus1 + 1;
  int32_t s = 0;
  int32_t prevCopy = 0;
  while (s < total) {
    const int32_t x = pal->traverseScan[s][0];
    const int32_t y = pal->traverseScan[s][1];
    int32_t copy = 0;
    // Copying needs a row above, hence s >= n, and a copy run never directly follows another,
    // since the two would have been one run. When the flag is not coded, it is inferred: copy if
    // no indices remain, a new index if the last position still has one to place.
    if (maxIndex > 0 && s >= n && prevCopy == 0) {
      if (remaining > 0 && s < total - 1) {
        copy = static_cast<int32_t>(Bin(ctx, kCtxCopyAbove));
      } else {
        copy = (s == total - 1 && remaining > 0) ? 0 : 1;
      }
    }
    uint32_t codedIndex = 0;
    int32_t index = 0;
    if (copy == 0) {
      const int32_t used = pal->num_palette_indices_minus1 + 1 - remaining;
      if (used < 0 || used >= kQz265dPaletteMaxIndices) {
        // Every coded index has been taken: nothing in the stream says what
        // this position holds.
        return PaletteError(ctx);
      }
      codedIndex = pal->PaletteIndexIdc[used];
      int32_t reference;
      if (s == 0) {
        // No neighbour exists at the first position, so the reference is set above every valid
        // index and the adjustment below has no effect.
        reference = maxIndex + 1;
      } else if (prevCopy == 0) {
        const int32_t px = pal->traverseScan[s - 1][0];
        const int32_t py = pal->traverseScan[s - 1][1];
        reference = pal->indexMap[py][px];
      } else {
        reference = pal->indexMap[y - 1][x];
      }
      index = static_cast<int32_t>(codedIndex);
      // Undoes the removal of the reference value from the coded range. With a reference of 2,
      // coded 0 and 1 stay as they are, while coded 2 becomes 3.
      if (index >= reference) {
        ++index;
      }
    }
    uint32_t run = static_cast<uint32_t>(total - s - 1);
    if (maxIndex > 0) {
      if (copy == 0) {
        --remaining;
      }
      // The run length is coded unless this is the final run, which is recognised by no indices
      // remaining and a type matching the final-run flag. That run keeps the default length, up to
      // the end of the CU.
      if (remaining > 0 || copy != pal->copy_above_indices_for_final_run_flag) {
        // Leaves one position for each index still to be placed and one for a final copy run. In
        // an 8x8 CU at s = 10 with 3 indices left and the flag set, maxRun is 64 - 10 - 1 - 3 - 1
        // = 49. Holding run to this bound also keeps the fill loop inside the scan.
        const int32_t maxRun = total - s - 1 - remaining - pal->copy_above_indices_for_final_run_flag;
        if (maxRun < 0) {
          QZ265D_LOG(ctx->dec, kQz265dLogError, "PaletteMaxRun  is %d, should  been larger than 0 \n", maxRun);
          return PaletteError(ctx);
        }
        run = DecodePaletteRun(ctx, static_cast<uint32_t>(maxRun), copy != 0, codedIndex);
        if (run > static_cast<uint32_t>(maxRun)) {
          return PaletteError(ctx);
        }
      }
    }
    pal->run = static_cast<uint16_t>(run);
    for (uint32_t k = 0; k <= run; ++k, ++s) {
      const int32_t cx = pal->traverseScan[s][0];
      const int32_t cy = pal->traverseScan[s][1];
      pal->copyAboveMap[cy][cx] = static_cast<uint8_t>(copy);
      // The row above is complete before this row starts, so a copy always reads an index already
      // set, even if the run itself spans several rows.
      pal->indexMap[cy][cx] = copy != 0 ? pal->indexMap[cy - 1][cx] : static_cast<uint16_t>(index);
    }
    prevCopy = copy;
  }
  return QZ265D_OK;
}

// Reads a raw 8-bit sample for a lossless CU, otherwise a third-order Exp-Golomb level. Each
// leading one adds the size of the range it skips: two ones add 8 + 16 = 24, and the five bits
// that follow give 24 to 55.
uint32_t DecodeEscapeValue(CabacDecoder* c, int32_t bypass) {
  if (bypass != 0) {
    return CabacDecodeBypass8(c);
  }
  uint32_t value = 0;
  int32_t k = kEscapeExpGolombOrder;
  int32_t ones = 0;
  while (ones < kEscapeMaxPrefix && CabacDecodeBypass(c) != 0) {
    value += 1u << k;
    ++k;
    ++ones;
  }
  return value + CabacDecodeBypassBits(c, k);
}

// Reads the escape values once the whole index map is known, one full scan per component as the
// stream orders them. Chroma values are present only where x and y are both even, one for each 2x2
// luma block.
void DecodeEscapeValues(QZ265D_DecCtx* ctx, const CodingUnitInfo* cu, PaletteInfo* pal, int32_t n) {
  const int32_t total = n * n;
  for (int32_t comp = 0; comp < 3; ++comp) {
    for (int32_t s = 0; s < total; ++s) {
      const int32_t x = pal->traverseScan[s][0];
      const int32_t y = pal->traverseScan[s][1];
      if (pal->indexMap[y][x] != pal->MaxPaletteIndex) {
        continue;
      }
      pal->escapeFlags[y][x] = 1;
      if (comp == 0 || ((x & 1) == 0 && (y & 1) == 0)) {
        // Only the low 8 bits of a decoded value are kept.
        pal->escapeValues[comp][y][x] =
            static_cast<uint8_t>(DecodeEscapeValue(ctx->cabac, cu->cu_transquant_bypass_flag) & 0xFFu);
      }
    }
  }
}

// Hands the parsed CU to the kernel for its size; slots 0 to 2 serve 8, 16 and 32 samples. The QPs
// must be final by now, so DeriveChromaQp has to run first. Chroma offsets are half the luma ones.
void ReconstructPaletteCu(QZ265D_DecCtx* ctx, const CodingUnitInfo* cu, const PaletteInfo* pal) {
  QZ265D_Picture* pic = ReconPicture(ctx->dec);
  const QZ265D_PicGeometry* g = Geo(ctx);
  if (pic == nullptr || cu->log2CbSize < 3 || cu->log2CbSize > 5) {
    return;
  }
  uint8_t* y = pic->planes.origin[kQz265dPlaneY] + static_cast<ptrdiff_t>(cu->y0) * g->lumaStride + cu->x0;
  const ptrdiff_t chromaOffset = static_cast<ptrdiff_t>(cu->y0 / 2) * g->chromaStride + cu->x0 / 2;
  uint8_t* cb = pic->planes.origin[kQz265dPlaneU] + chromaOffset;
  uint8_t* cr = pic->planes.origin[kQz265dPlaneV] + chromaOffset;
  const int32_t qp[3] = {cu->QpPrimeY, cu->QpPrimeCb, cu->QpPrimeCr};
  ctx->dec->kernels.PaletteRecon[cu->log2CbSize - 3](g->lumaStride, g->chromaStride, pal, cu->cu_transquant_bypass_flag,
                                                     qp, y, cb, cr);
}

// Puts the current palette first and then the old predictor entries that were not reused, until
// the limit is reached. A palette of 5 that reused 3 of 10 old entries gives 5 + 7 = 12. The
// result is built in a local copy because the old entries are still being read while the new list
// grows.
void UpdatePalettePredictor(QZ265D_DecCtx* ctx, const PaletteInfo* pal) {
  const QZ265D_SPS* sps = Sps(ctx);
  const int32_t maxPredictor = static_cast<int32_t>(sps->palette_max_size + sps->delta_palette_max_predictor_size);
  const int32_t limit = maxPredictor < kQz265dPaletteMaxEntries ? maxPredictor : kQz265dPaletteMaxEntries;
  PalettePredictor next;
  int32_t count = 0;
  for (int32_t i = 0; i < pal->CurrentPaletteSize && count < limit; ++i, ++count) {
    for (int32_t comp = 0; comp < 3; ++comp) {
      next.entries[comp][count] = pal->currentPalette[comp][i];
    }
  }
  for (int32_t i = 0; i < ctx->palettePredictor->current.PredictorPaletteSize && count < limit; ++i) {
    if (pal->reuseFlags[i] != 0) {
      continue;
    }
    for (int32_t comp = 0; comp < 3; ++comp) {
      next.entries[comp][count] = ctx->palettePredictor->current.entries[comp][i];
    }
    ++count;
  }
  next.PredictorPaletteSize = static_cast<uint8_t>(count);
  PalettePredictor* current = &ctx->palettePredictor->current;
  current->PredictorPaletteSize = next.PredictorPaletteSize;
  for (int32_t comp = 0; comp < 3; ++comp) {
    (void)memcpy_s(current->entries[comp], sizeof(current->entries[comp]), next.entries[comp],
                   static_cast<size_t>(count));
  }
}

}  // namespace

// Parses, reconstructs and finishes one palette CU. Any parsing failure returns before the picture
// or the predictor is touched. The CU points at the context's single PaletteInfo, whose contents
// last only until the next palette CU is decoded.
uint32_t DecodePaletteCu(QZ265D_DecCtx* ctx, CodingUnitInfo* cu) {
  PaletteInfo* pal = ctx->palette;
  // The size limit keeps n at 32 or less, so a scan has at most 1024 positions.
  if (pal == nullptr || ctx->palettePredictor == nullptr || cu->log2CbSize > 5) {
    return PaletteError(ctx);
  }
  cu->pstPaletteInfo = pal;
  const int32_t n = 1 << cu->log2CbSize;
  BuildTraverseScan(pal, n);
  int32_t reused = 0;
  uint32_t r = DecodePalettePredictorReuse(ctx, pal, &reused);
  if (r == QZ265D_OK) {
    r = DecodePaletteEntries(ctx, cu, pal, reused);
  }
  if (r == QZ265D_OK) {
    r = DecodePaletteIndexMap(ctx, pal, n);
  }
  if (r != QZ265D_OK) {
    return r;
  }
  if (pal->palette_escape_val_present_flag != 0) {
    DecodeEscapeValues(ctx, cu, pal, n);
  }
  // Done after parsing because a QP delta read with this CU may have changed the luma QP.
  DeriveChromaQp(ctx, cu);
  ReconstructPaletteCu(ctx, cu, pal);
  // Must come last: it replaces the predictor that reuseFlags and the palette were built from, and
  // the next palette CU starts from the result.
  UpdatePalettePredictor(ctx, pal);
  return QZ265D_OK;
}

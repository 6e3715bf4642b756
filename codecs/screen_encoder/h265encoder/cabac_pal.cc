// The palette_coding syntax of a palette CU. Two contexts are shared where
// the decoder of this system shares them: the run-type flag and the
// final-run flag use one context.
#include <cstring>

#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/scc_pal.h"

namespace qze {

namespace {

constexpr uint32_t kEscapeGolombOrder = 3;
constexpr uint8_t kCopyRunCtxInc[5] = {0, 1, 1, 2, 2};

inline EntropyBinding* B(CtuEncodeContext* ctu) { return &ctu->binding; }
inline uint8_t* Ctx(CtuEncodeContext* ctu, int32_t idx) { return ctu->binding.ctxModels + idx; }

// Zero is caught because __builtin_clz is undefined for it.
inline int32_t FloorLog2(uint32_t v) { return v == 0 ? 0 : 31 - __builtin_clz(v); }
// Number of significant bits (0 for 0).
inline uint32_t MsbP1(uint32_t v) { return v == 0 ? 0 : static_cast<uint32_t>(FloorLog2(v) + 1); }

// Map position of traverse scan position s in an n x n map.
inline int32_t ScanToMap(int32_t s, int32_t n) {
  // Odd rows run right to left, so consecutive scan positions stay neighbours in the map. With n =
  // 8, position 7 is map 7, position 8 is map 15 just below it, and position 9 is map 14.
  const int32_t y = s / n;
  const int32_t i = s % n;
  return y * n + ((y & 1) == 0 ? i : n - 1 - i);
}

// Reorders the palette so that the entries found in the row's predictor
// come first, in predictor order, and remaps the index map. Answers the
// number of reused entries; reuse[i] marks predictor entry i.
int32_t ReorderByPredictor(const RowEncCtx* row, PaletteCuData* pal, int32_t n, uint8_t* reuse,
                           int32_t* lastReused) {
  // With palette A, B, C and predictor C, X, A the new order is C, A, B, reuse is 1, 0, 1 and
  // lastReused is 2. The palette and map are changed in place, but a second call with the same
  // predictor leaves them as they are.
  const int32_t predSize = row->predPalSize;
  int32_t newIndex[kPaletteMaxEntries];
  bool matched[kPaletteMaxEntries] = {};
  int32_t reused = 0;
  *lastReused = -1;
  std::memset(reuse, 0, kPaletteMaxEntries);
  for (int32_t i = 0; i < predSize && i < kPaletteMaxEntries && reused < kPaletteMaxSize; ++i) {
    const uint8_t y = row->predPalEntry[i];
    const uint8_t u = row->predPalEntry[kPaletteMaxEntries + i];
    const uint8_t v = row->predPalEntry[2 * kPaletteMaxEntries + i];
    for (int32_t e = 0; e < pal->size; ++e) {
      // An entry can be claimed once, so equal colours in the predictor or palette still give each
      // entry its own new index.
      if (!matched[e] && pal->entry[0][e] == y && pal->entry[1][e] == u && pal->entry[2][e] == v) {
        matched[e] = true;
        newIndex[e] = reused++;
        reuse[i] = 1;
        *lastReused = i;
        break;
      }
    }
  }
  int32_t next = reused;
  for (int32_t e = 0; e < pal->size; ++e) {
    // New colours follow the reused ones in their old relative order; CabacCuSccPLT relies on this
    // when it sends the entries from the reused count upward.
    if (!matched[e]) newIndex[e] = next++;
  }
  // Goes through a copy because moving entries in place would overwrite ones not yet moved.
  uint8_t entry[3][kPaletteMaxEntries];
  for (int32_t e = 0; e < pal->size; ++e) {
    for (int32_t c = 0; c < 3; ++c) entry[c][newIndex[e]] = pal->entry[c][e];
  }
  for (int32_t c = 0; c < 3; ++c) std::memcpy(pal->entry[c], entry[c], static_cast<size_t>(pal->size));
  for (int32_t m = 0; m < n * n; ++m) {
    // The map must follow the palette's new order. The remapping is one to one, so equal
    // neighbours stay equal and the stored runs remain valid.
    if (pal->indexMap[m] != kPaletteEscape) pal->indexMap[m] = static_cast<int16_t>(newIndex[pal->indexMap[m]]);
  }
  return reused;
}

// Puts the current palette first, then the old entries it did not reuse, until the predictor is
// full. Predictor C, X, A after palette C, A, B becomes C, A, B, X. reuse must come from
// ReorderByPredictor on this same predictor.
void UpdatePredictor(RowEncCtx* row, const PaletteCuData* pal, const uint8_t* reuse) {
  uint8_t next[kPalettePredBytes];
  int32_t count = 0;
  for (int32_t e = 0; e < pal->size && count < kPaletteMaxPredictorSize; ++e, ++count) {
    for (int32_t c = 0; c < 3; ++c) next[c * kPaletteMaxEntries + count] = pal->entry[c][e];
  }
  for (int32_t i = 0; i < row->predPalSize && count < kPaletteMaxPredictorSize; ++i) {
    if (reuse[i] != 0) continue;
    for (int32_t c = 0; c < 3; ++c) next[c * kPaletteMaxEntries + count] = row->predPalEntry[c * kPaletteMaxEntries + i];
    ++count;
  }
  std::memcpy(row->predPalEntry, next, sizeof(next));
  row->predPalSize = static_cast<uint16_t>(count);
}

// Escape samples take the highest index, one past the palette entries, as maxIndex includes the
// escape when one is present.
inline int32_t IndexAt(const PaletteCuData* pal, int32_t m, int32_t maxIndex) {
  return pal->indexMap[m] == kPaletteEscape ? maxIndex : pal->indexMap[m];
}

}  // namespace

// Codes value, which must be below n, in k or k + 1 bits. For n = 5, k is 2 and u is 3: 0 to 2
// take two bits, while 3 and 4 go out as 6 and 7 in three. An n of 1 leaves no choice and writes
// nothing.
void WriteTruncBinCode(CtuEncodeContext* ctu, uint32_t value, uint32_t n) {
  if (n <= 1) return;
  const int32_t k = FloorLog2(n);
  const uint32_t u = (1u << (k + 1)) - n;
  if (value < u) {
    if (k > 0) EncodeBinsEP(B(ctu), value, k);
  } else {
    EncodeBinsEP(B(ctu), value + u, k + 1);
  }
}

// Sends the bit length of r in unary, then the bits below its leading 1. r = 5 with maxRun = 9
// gives 1110 and then 01. r must not exceed maxRun.
void WriteTruncMsbP1RefinementBits(CtuEncodeContext* ctu, uint32_t r, int32_t ctxBase, uint32_t maxRun,
                                   const uint8_t ctxInc[5]) {
  if (maxRun == 0) return;
  const uint32_t cMax = MsbP1(maxRun);
  const uint32_t prefix = MsbP1(r);
  for (uint32_t b = 0; b < prefix; ++b) {
    if (b < 5) {
      EncodeBin(B(ctu), 1, Ctx(ctu, ctxBase + ctxInc[b]));
    } else {
      EncodeBinEP(B(ctu), 1);
    }
  }
  // At the longest possible length the closing 0 is implied and left out.
  if (prefix < cMax) {
    if (prefix < 5) {
      EncodeBin(B(ctu), 0, Ctx(ctu, ctxBase + ctxInc[prefix]));
    } else {
      EncodeBinEP(B(ctu), 0);
    }
  }
  if (prefix < 2) return;
  const uint32_t base = 1u << (prefix - 1);
  if (prefix < cMax) {
    EncodeBinsEP(B(ctu), r - base, static_cast<int32_t>(prefix - 1));
  } else {
    // The top length may be only partly used: with maxRun = 6 the values 4 to 6 remain, so 5 is
    // coded as 1 out of 3.
    WriteTruncBinCode(ctu, r - base, maxRun + 1 - base);
  }
}

// Sends all indices before the run types and lengths, so the map is walked twice. Even in estimate
// mode the CU's palette is reordered in place.
void CabacCuSccPLT(CtuEncodeContext* ctu, CuContext* cu) {
  PaletteCuData* pal = cu->pal;
  EncodeBin(B(ctu), 1, Ctx(ctu, CTX_PALETTE_MODE));
  if (pal == nullptr) {
    QZE_LOGE(ctu->enc->params.logCallback, "value check error!\n");
    return;
  }
  RowEncCtx* row = ctu->row;
  const int32_t n = cu->width;
  const int32_t total = n * n;
  uint8_t reuse[kPaletteMaxEntries];
  int32_t lastReused = -1;
  const int32_t predicted = ReorderByPredictor(row, pal, n, reuse, &lastReused);
  const int32_t predSize = row->predPalSize;
  // Predictor reuse: the distance to each reused entry, then the end mark
  // unless the list ran out or the palette is full.
  if (predSize > 0) {
    int32_t previous = -1;
    for (int32_t i = 0; i <= lastReused; ++i) {
      if (reuse[i] == 0) continue;
      const int32_t skipped = i - previous - 1;
      // The value 1 is kept for the end mark, so a nonzero gap is sent one higher. With entries 0
      // and 3 reused the codes are 0 and then 3, for a gap of two.
      WriteEpExGolomb(B(ctu), skipped == 0 ? 0u : static_cast<uint32_t>(skipped + 1), 0);
      previous = i;
    }
    if (predicted < kPaletteMaxSize && lastReused + 1 < predSize) WriteEpExGolomb(B(ctu), 1, 0);
  }
  if (predicted < kPaletteMaxSize) WriteEpExGolomb(B(ctu), static_cast<uint32_t>(pal->size - predicted), 0);
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t e = predicted; e < pal->size; ++e) EncodeBinsEP(B(ctu), pal->entry[c][e], 8);
  }
  // An empty palette can only hold escapes, so the flag is implied there.
  if (pal->size > 0) EncodeBinEP(B(ctu), pal->escapePresent);
  // Four entries give 3, or 4 with escapes. At 0 there is a single possible index, and neither
  // indices nor runs are sent.
  const int32_t maxIndex = pal->size - 1 + pal->escapePresent;
  // Sized for a 32x32 CU, the largest width this function can take.
  uint8_t codedIndex[1024];
  int32_t indexRuns = 0;
  uint8_t lastCopy = 0;
  if (maxIndex > 0) {
    // runLength holds the run's samples less one and is read at its start position, hence the step
    // of one more.
    for (int32_t s = 0; s < total; s += pal->runLength[s] + 1) {
      if (pal->runCopy[s] == 0) ++indexRuns;
      lastCopy = pal->runCopy[s];
    }
    // The count is sent less one, which relies on the map having at least one index run.
    XWriteCoefRemainExGolomb(ctu, static_cast<uint32_t>(indexRuns - 1), 3u + ((static_cast<uint32_t>(maxIndex) + 1) >> 3));
    bool prevCopy = false;
    for (int32_t s = 0; s < total; s += pal->runLength[s] + 1) {
      const int32_t m = ScanToMap(s, n);
      if (pal->runCopy[s] == 0) {
        const int32_t idx = IndexAt(pal, m, maxIndex);
        if (s == 0) {
          codedIndex[s] = static_cast<uint8_t>(idx);
          WriteTruncBinCode(ctu, static_cast<uint32_t>(idx), static_cast<uint32_t>(maxIndex + 1));
        } else {
          // The reference is the sample above when the previous position
          // was copied from above, else the previous sample. Neither side
          // has a sample above in the first row: a map with a copy-above run
          // there is inconsistent, and its index goes out unadjusted rather
          // than read outside the map.
          int32_t coded = idx;
          if (prevCopy && ScanToMap(s - 1, n) < n) {
            QZE_LOGE(ctu->enc->params.logCallback, "error PALETTE_RUN_ABOVE traIdxLeft < width err\n");
          }
          if (prevCopy && m < n) {
            QZE_LOGE(ctu->enc->params.logCallback, "traIdx < width[%u] < [%u]\n", static_cast<uint32_t>(m),
                     static_cast<uint32_t>(n));
          } else {
            const int32_t ref = prevCopy ? IndexAt(pal, m - n, maxIndex) : IndexAt(pal, ScanToMap(s - 1, n), maxIndex);
            if (ref == idx) {
              QZE_LOGE(ctu->enc->params.logCallback, "error writePaletteIndex curLevel=leftLevel=%d\n", idx);
            }
            // An index equal to its reference would have extended the run before it, so that value
            // is skipped. With reference 2, index 3 is sent as 2 and index 1 stays 1, which leaves
            // maxIndex choices; when that is a single choice, nothing is written.
            if (idx > ref) coded = idx - 1;
          }
          codedIndex[s] = static_cast<uint8_t>(coded);
          if (maxIndex > 1) WriteTruncBinCode(ctu, static_cast<uint32_t>(coded), static_cast<uint32_t>(maxIndex));
        }
      }
      prevCopy = pal->runCopy[s] != 0;
    }
    EncodeBin(B(ctu), lastCopy, Ctx(ctu, CTX_SPOINT));
    EncodeBin(B(ctu), pal->transpose, Ctx(ctu, CTX_SCAN_ROT));
  }
  // The delta QP has its place between the indices and the runs, and is needed only for escapes,
  // as palette entries are sent unquantised.
  if (pal->escapePresent != 0) GetCodeDQPInfo(ctu, cu, cu->zpos);
  if (maxIndex > 0) {
    int32_t remaining = indexRuns;
    bool prevCopy = false;
    for (int32_t s = 0; s < total; s += pal->runLength[s] + 1) {
      const uint8_t copy = pal->runCopy[s];
      // The type is sent only where both are possible: the first row has nothing above, a copy run
      // cannot follow another, and without indices left the run must be a copy.
      if (s >= n && !prevCopy && remaining > 0 && s < total - 1) EncodeBin(B(ctu), copy, Ctx(ctu, CTX_SPOINT));
      if (copy == 0) --remaining;
      // The last run fills the rest of the block, so its length is omitted. With no index left and
      // lastCopy set, an index run still has a copy run after it and needs its length.
      if (remaining > 0 || copy != lastCopy) {
        // Each later index run, and a final copy run, needs at least one sample. In an 8x8 block
        // at position 10 with 3 index runs left and lastCopy 1, the limit is 64 - 10 - 1 - 3 - 1 =
        // 49.
        const int32_t maxRun = total - s - 1 - remaining - lastCopy;
        if (copy != 0) {
          WriteTruncMsbP1RefinementBits(ctu, pal->runLength[s], CTX_TOP_RUN, static_cast<uint32_t>(maxRun),
                                        kCopyRunCtxInc);
        } else {
          // The first bin's context depends on the index as sent, after the reference adjustment,
          // not on the index in the map.
          const uint8_t c0 = codedIndex[s] == 0 ? 0 : (codedIndex[s] < 3 ? 1 : 2);
          const uint8_t inc[5] = {c0, 3, 3, 4, 4};
          WriteTruncMsbP1RefinementBits(ctu, pal->runLength[s], CTX_RUN, static_cast<uint32_t>(maxRun), inc);
        }
      }
      prevCopy = copy != 0;
    }
  }
  if (pal->escapePresent != 0 && pal->escapeCount > 0) {
    for (int32_t c = 0; c < 3; ++c) {
      for (int32_t s = 0; s < total; ++s) {
        const int32_t m = ScanToMap(s, n);
        if (pal->indexMap[m] != kPaletteEscape) continue;
        const int32_t x = m % n;
        const int32_t y = m / n;
        // Chroma escapes exist only at even x and y, as in 4:2:0: position (2, 2) sends three
        // values, (3, 2) only luma.
        if (c == 0 || ((x & 1) == 0 && (y & 1) == 0)) {
          WriteEpExGolomb(B(ctu), pal->escapeLevel[c][m], kEscapeGolombOrder);
        }
      }
    }
  }
  // Trial coding must leave the row's predictor alone, or the next palette CU would be coded
  // against colours that were never sent.
  if (cu->estimateMode == 0) {
    UpdatePredictor(row, pal, reuse);
    if (pal->mapReused != 0) ctu->enc->paletteReusedMapCusCoded.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace qze

/*
 * Sorts luma blocks into flat, text, texture and natural by their histograms, and derives from
 * them a type for each CTU and for the picture. ClassifyBlocksByBlockHistAnalyze classifies intra
 * pictures completely; for other pictures it refreshes a region when enough has changed and
 * otherwise keeps the records of earlier pictures. Block types are merged upwards from 8x8 or
 * 16x16 to the CTU. BlockTypeDecideDoAllCtu then combines these records with motion and static
 * flags into lcuTypeArray, so it has to run after the classification. The results live in the
 * encoder's PreProcessState, and the getters at the end read them there.
 */
#include "codecs/screen_encoder/h265encoder/block_classification.h"

#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

constexpr int32_t kEdgeStep = 60;
constexpr int32_t kBrightLevel = 229;
constexpr int32_t kMajorCount = 10;
constexpr int32_t kMaxColorsQ3 = 51;  // this many levels or more: too many to analyse
// Unlike the Q3 limit this one is inclusive: a block with 40 levels is still analysed, one with 41
// is not.
constexpr int32_t kMaxColorsQ4 = 40;

// z-order index of (column c, row r) in a 2^bits x 2^bits grid.
int32_t ZIndex(int32_t c, int32_t r, int32_t bits) {
  // Column bits go to the even and row bits to the odd positions: column 3, row 1 gives 1 + 4 + 2
  // = 7.
  int32_t z = 0;
  for (int32_t b = 0; b < bits; ++b) {
    z |= ((c >> b) & 1) << (2 * b);
    z |= ((r >> b) & 1) << (2 * b + 1);
  }
  return z;
}

void ClearStat(BlockHistStat* s) {
  std::memset(s->hist, 0, sizeof(s->hist));
  // TopFourCount adds the first four counts whatever numColors is, so they must be zero for a
  // block with fewer levels or one that is not analysed. The level arrays keep values of the
  // previous block and are valid only up to numColors.
  std::memset(s->sortedCount, 0, 4);
  s->numColors = 0;
  s->majorColorNum = 0;
  s->colorsAtLeast5 = 0;
  s->edgeCount = 0;
  s->brightCount = 0;
  s->flatCount = 0;
  s->fewColors = 0;
  s->majorMaxLuma = 0;
  s->majorMinLuma = 0;
}

// Steps shared by both statistics once the levels are counted: sorted
// levels and counts, the major levels and their luma span.
void FinishStat(BlockHistStat* s) {
  const int32_t n = s->numColors;
  for (int32_t i = 0; i < n; ++i) {
    s->sortedColor[i] = s->colorByLuma[i];
    s->sortedCount[i] = static_cast<uint8_t>(s->hist[s->colorByLuma[i]]);
  }
  // The code from here on relies on colorByLuma running from the brightest level to the darkest,
  // and on sortedCount falling, with sortedColor in step with it.
  g_wrapBubbleSortToNewHistColorAndHistCountQ4[QZE_GetKernelType()][0](s->colorByLuma, s->sortedColor,
                                                                      s->sortedCount, n);
  // This is the index of the last level with at least 10 pixels, not their number: counts 30, 20,
  // 10, 4 give 2. It is also 0 when no level is that common.
  s->majorColorNum = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    if (s->sortedCount[i] > kMajorCount - 1) {
      s->majorColorNum = i;
      break;
    }
  }
  int32_t hi = -1;
  int32_t lo = 256;
  for (int32_t i = 0; i <= s->majorColorNum && i < n; ++i) {
    if (s->sortedCount[i] < kMajorCount) continue;
    hi = std::max<int32_t>(hi, s->sortedColor[i]);
    lo = std::min<int32_t>(lo, s->sortedColor[i]);
  }
  // Without a major level hi is still -1, and both ends become 0 so that the span is 0 instead of
  // a negative number.
  if (hi <= 0) {
    s->majorMaxLuma = 0;
    s->majorMinLuma = 0;
  } else {
    s->majorMaxLuma = hi;
    s->majorMinLuma = lo;
  }
  // Counts fall, so the first one below 5 is also the number of levels that reach it: 30, 20, 10,
  // 4 give 3.
  s->colorsAtLeast5 = n;
  for (int32_t i = 0; i < n; ++i) {
    if (s->sortedCount[i] < 5) {
      s->colorsAtLeast5 = i;
      break;
    }
  }
}

// Needs the order made by FinishStat; before it colorByLuma is in order of appearance and the
// difference means nothing.
int32_t LevelRange(const BlockHistStat* s) {
  return s->numColors == 0 ? 0 : s->colorByLuma[0] - s->colorByLuma[s->numColors - 1];
}

// Relies on the edge and bright counts, which only the Q3 analysis fills.
uint8_t FinalRule(const BlockHistStat* s) {
  if (s->edgeCount > 5) return kBlockTypeText;
  if (s->brightCount > 24) return kBlockTypeText;
  return kBlockTypeTexture;
}

// Few levels (2..4): a narrow span is flat, a wide one text.
uint8_t GetCuSccTypeForHistColorCountGt1Le4(int32_t n, int32_t range) {
  if (range <= n + 4) return kBlockTypeFlat;
  if (range > n + 8) return kBlockTypeText;
  return kBlockTypeNatural;
}

// 11..30 levels within a narrow span: natural unless a smooth background
// dominates (few well-filled levels and many flat pixels), which is text.
uint8_t UpdateBlockTypeUseSmoothBG(const BlockHistStat* s) {
  return (s->colorsAtLeast5 >= 4 || s->flatCount < 16) ? kBlockTypeNatural : kBlockTypeText;
}

uint8_t ClassifyQ3Block(const PreProcessState* st, int32_t bx, int32_t by, BlockHistStat* stat) {
  // An 8x8 block of the low-resolution picture stands for a 16x16 block of the source, which is
  // why the result is stored as a 16x16 type.
  const uint8_t* b = st->lowres[st->cur] + static_cast<int64_t>(by) * 8 * st->lowresStride + bx * 8;
  PreCuBlockHistAnalyzeQ3(b, st->lowresStride, stat);
  return PreBlockTypeDecision(stat);
}

// Texture is left out of the counts, so their sum can be smaller than the number of blocks.
void CountType(uint8_t t, int32_t* c1, int32_t* c5, int32_t* c7) {
  if (t == kBlockTypeNatural) ++*c1;
  if (t == kBlockTypeText) ++*c5;
  if (t == kBlockTypeFlat) ++*c7;
}

void Store16(PreProcessState* st, int32_t bx, int32_t by, uint8_t type, int32_t numColors) {
  st->interLcu16RasterType[by * st->blocksPerRow + bx] = type;
  LcuTypeRecord& rec = st->stLcuType[(by >> 2) * st->ctuCols + (bx >> 2)];
  rec.type16[ZIndex(bx & 3, by & 3, 2)] = type;
  rec.numColors16 = static_cast<uint16_t>(numColors);
}

// Children are in z-order, so four consecutive entries form one parent. With from8 the 16x16 types
// must be made first, as the 32x32 step reads them; otherwise Store16 has already written them.
void MergeCtuRecords(PreProcessState* st, bool from8) {
  const int32_t ctus = st->ctuCols * st->ctuRows;
  for (int32_t c = 0; c < ctus; ++c) {
    LcuTypeRecord& r = st->stLcuType[c];
    if (from8) {
      for (int32_t k = 0; k < 16; ++k) {
        r.type16[k] = MergeBlockTypes(r.type8[4 * k], r.type8[4 * k + 1], r.type8[4 * k + 2], r.type8[4 * k + 3]);
      }
    }
    for (int32_t k = 0; k < 4; ++k) {
      r.type32[k] = MergeBlockTypes(r.type16[4 * k], r.type16[4 * k + 1], r.type16[4 * k + 2], r.type16[4 * k + 3]);
    }
    r.ctuType = MergeBlockTypes(r.type32[0], r.type32[1], r.type32[2], r.type32[3]);
  }
}

int32_t SccTypeFromCounts(int32_t total, int32_t share, int32_t c1, int32_t c5, int32_t c7) {
  // With 8160 blocks and share 80 the allowance is 102: 1000 natural against 1000 text blocks
  // passes, and 1000 is below 6120, so the picture is screen content.
  if (c1 < total / share + c5) return c1 < total * 75 / 100 ? kFrameSccScreen : kFrameSccNatural;
  // Here natural blocks prevail, yet text still decides if it is more than about a quarter of the
  // counted blocks: 3000 natural, 1500 text and 500 flat give 3500 < 3750, screen.
  return c1 + c7 < (c1 + c5 + c7) * 75 / 100 ? kFrameSccScreen : kFrameSccNatural;
}

void ClassifyIntraQ3(PreProcessState* st) {
  BlockHistStat stat;
  int32_t c1 = 0, c5 = 0, c7 = 0;
  for (int32_t by = 0; by < st->blockRows; ++by) {
    for (int32_t bx = 0; bx < st->blocksPerRow; ++bx) {
      uint8_t t = ClassifyQ3Block(st, bx, by, &stat);
      // The left, upper and upper-left neighbours already hold their corrected types, because
      // blocks are stored in raster order. The first row and column lack a neighbour and keep
      // their own decision.
      if (bx > 0 && by > 0) {
        const uint8_t* row = st->interLcu16RasterType;
        const int32_t w = st->blocksPerRow;
        const int32_t c = (row[(by - 1) * w + bx - 1] == kBlockTypeNatural) + (row[(by - 1) * w + bx] == kBlockTypeNatural) +
                          (row[by * w + bx - 1] == kBlockTypeNatural);
        const int32_t top4 = TopFourCount(&stat);
        const int32_t n = stat.numColors;
        if (t == kBlockTypeNatural && c <= 1) {
          // An isolated natural block turns into texture if four levels fill 30 of its 64 pixels
          // and it has few levels or a wide range.
          if (top4 >= 30 && (n < 11 || LevelRange(&stat) > 24)) t = kBlockTypeTexture;
        } else if (t != kBlockTypeNatural && c >= 2 && n > 20) {
          // A block with too many levels has a top4 of 0, so between natural neighbours it becomes
          // natural here.
          if (top4 <= 24) t = kBlockTypeNatural;
        }
      }
      Store16(st, bx, by, t, stat.numColors);
      CountType(t, &c1, &c5, &c7);
    }
  }
  MergeCtuRecords(st, false);
  st->frameSccType = SccTypeFromCounts(st->blockCount, 80, c1, c5, c7);
}

void ClassifyIntraQ4(PreProcessState* st) {
  BlockHistStat stat;
  int32_t c1 = 0, c5 = 0, c7 = 0;
  const int32_t w8 = 2 * st->blocksPerRow;
  const int32_t h8 = 2 * st->blockRows;
  uint8_t* types = st->interLcu8RasterType;
  for (int32_t y = 0; y < h8; ++y) {
    for (int32_t x = 0; x < w8; ++x) {
      // This path reads 8x8 blocks of the full-size luma, four for each 16x16 block of the Q3
      // path.
      const uint8_t* b = st->pcY[st->cur] + static_cast<int64_t>(y) * 8 * st->pcStrideY + x * 8;
      PreCuBlockHistAnalyzeQ4(b, st->pcStrideY, &stat);
      uint8_t t = PreBlockTypeDecisionQ4(&stat);
      const int32_t n = stat.numColors;
      if (x > 0 && y > 0) {
        const int32_t c = (types[(y - 1) * w8 + x - 1] == kBlockTypeNatural) + (types[(y - 1) * w8 + x] == kBlockTypeNatural) +
                          (types[y * w8 + x - 1] == kBlockTypeNatural);
        const int32_t top4 = TopFourCount(&stat);
        if ((t == kBlockTypeTexture || t == kBlockTypeText) && c >= 2) {
          // Between natural neighbours, a block turns natural only with 21 or more levels of which
          // the top four cover at most 24 pixels.
          if (!(top4 > 24 || n < 21)) t = kBlockTypeNatural;
        } else if (t == kBlockTypeNatural && c <= 1) {
          const bool narrow = stat.fewColors != 0 && LevelRange(&stat) < 25;
          if (n > 10 || narrow) {
            // With 12 levels, a range of 40 and a top4 of 45 the block becomes texture; with a
            // range of 20 it is narrow and stays natural.
            t = (top4 < 30 || (narrow && n > 10)) ? kBlockTypeNatural : kBlockTypeTexture;
          } else {
            t = kBlockTypeText;
          }
        }
      }
      types[y * w8 + x] = t;
      LcuTypeRecord& rec = st->stLcuType[(y >> 3) * st->ctuCols + (x >> 3)];
      const int32_t z = ZIndex(x & 7, y & 7, 3);
      rec.type8[z] = t;
      rec.bgCount8[z] = stat.fewColors != 0 ? stat.sortedCount[0] : 0;
      rec.edgeCount8[z] = 0;
      rec.numColors8 = static_cast<uint16_t>(n);
      CountType(t, &c1, &c5, &c7);
    }
  }
  MergeCtuRecords(st, true);
  // Copies the merged types into the raster map that Store16 fills on the Q3 path. It has to
  // follow MergeCtuRecords, which makes type16 here.
  for (int32_t by = 0; by < st->blockRows; ++by) {
    for (int32_t bx = 0; bx < st->blocksPerRow; ++bx) {
      const LcuTypeRecord& rec = st->stLcuType[(by >> 2) * st->ctuCols + (bx >> 2)];
      st->interLcu16RasterType[by * st->blocksPerRow + bx] = rec.type16[ZIndex(bx & 3, by & 3, 2)];
    }
  }
  const int32_t total = (st->width / 8) * (st->height / 8);
  st->frameSccType = SccTypeFromCounts(total, 40, c1, c5, c7);
}

bool ReclassifyDecision(PreProcessState* st, const FrameEncCtx* frame) {
  const bool moving = st->movingWindowFlag != 0;
  bool trigger = false;
  if (st->contentClass != 0 || moving) {
    trigger = st->textureChangeFlag != 0 || st->sceneChangeFlag != 0 ||
              (st->regionArea > 0.2 * st->prevRegionArea && st->changedBlockRatio > 0.2 * st->prevChangedBlockRatio);
  }
  if (st->contentClass == 0 && (!moving || st->frameSccType == kFrameSccScreen)) trigger = true;
  // However strong the trigger, at most a tenth of the blocks changed means the old classification
  // is kept.
  const bool v = st->changedBlockRatio > 0.1 && trigger;
  if (frame->isHierarchical == 0) return v;
  // The vote is stored before the reference check so that a picture which is not a reference can
  // still pass it on: a vote at poc 5 stays in slot 1, and a reference picture at poc 8 finds it
  // there.
  st->reclassifyRing[frame->poc & 3] = v ? 1 : 0;
  if (frame->isRef == 0) return false;
  return (st->reclassifyRing[0] | st->reclassifyRing[1] | st->reclassifyRing[2] | st->reclassifyRing[3]) != 0;
}

void ReclassifyRegion(PreProcessState* st, const FrameEncCtx* frame) {
  int32_t* reg = st->classRegion;
  if (frame->isHierarchical != 0 && frame->temporallayerNum == 3) {
    // Starts from an inverted rectangle so that the first remembered region replaces it; the
    // result is the bounding box of the whole history.
    reg[kLeft] = reg[kTop] = INT32_MAX;
    reg[kRight] = reg[kBottom] = 0;
    for (const auto& h : st->regionHistory) {
      reg[kLeft] = std::max(0, std::min(reg[kLeft], h[kLeft]));
      reg[kTop] = std::max(0, std::min(reg[kTop], h[kTop]));
      reg[kRight] = std::max(reg[kRight], h[kRight]);
      reg[kBottom] = std::max(reg[kBottom], h[kBottom]);
    }
  } else {
    std::memcpy(reg, st->changedRegion, sizeof(st->changedRegion));
  }
  // Bounded by the current picture (the remembered regions may come from a
  // larger one).
  reg[kRight] = std::min(reg[kRight], st->blocksPerRow - 1);
  reg[kBottom] = std::min(reg[kBottom], st->blockRows - 1);
  BlockHistStat stat;
  int32_t c1 = 0, c5 = 0, c7 = 0;
  // Both bounds are inclusive. An empty region skips the loops, and its span then fails the size
  // test below, so the picture type stays as it was.
  for (int32_t by = reg[kTop]; by <= reg[kBottom]; ++by) {
    for (int32_t bx = reg[kLeft]; bx <= reg[kRight]; ++bx) {
      const uint8_t t = ClassifyQ3Block(st, bx, by, &stat);
      Store16(st, bx, by, t, stat.numColors);
      CountType(t, &c1, &c5, &c7);
    }
  }
  const int32_t spanX = reg[kRight] - reg[kLeft] + 1;
  const int32_t spanY = reg[kBottom] - reg[kTop] + 1;
  // Only a region more than 20 blocks wide and high may change the picture's type; a smaller one
  // updates just the block records.
  if (spanX > 20 && spanY > 20) {
    const int32_t r = spanX * spanY;
    const int32_t l = c1 + c5 + c7;
    // For a 40x30 region r is 1200: natural blocks may exceed text blocks by less than 75, and
    // must stay below 780 for screen content.
    if (c1 < c5 + r / 16) {
      st->frameSccType = c1 < r * 65 / 100 ? kFrameSccScreen : kFrameSccNatural;
    } else {
      st->frameSccType = c7 + c1 < l * 65 / 100 ? kFrameSccScreen : kFrameSccNatural;
    }
    // The region is judged by its text share only if texture is at most about a fifth of it. With
    // 300 natural, 500 text and 300 flat blocks, l is 1100, text is above 110 and natural below
    // text, so the picture becomes screen content.
    if (l >= r * 80 / 100) {
      const bool fewText = l * 10 / 100 >= c5;
      const bool mostlyText = c7 > l * 50 / 100 ? (c1 * 80 / 100 < c5) : (c1 < c5 || l * 20 / 100 >= c1);
      if (fewText) {
        st->sccRegionFlag = 1;
      } else if (mostlyText) {
        st->frameSccType = kFrameSccScreen;
        st->sccRegionFlag = kFrameSccScreen;
      } else {
        st->sccRegionFlag = 1;
      }
    } else {
      st->sccRegionFlag = 1;
    }
  }
  // Goes over all CTUs, though only the region has new types; for the others it merges the types
  // they already had.
  MergeCtuRecords(st, false);
  st->reclassifiedRegion = 1;
}

}  // namespace

// The order of the tests is the priority: one texture block decides, then one text block, while
// flat needs all four. Three flat blocks and a natural one are natural.
uint8_t MergeBlockTypes(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  if (a == kBlockTypeTexture || b == kBlockTypeTexture || c == kBlockTypeTexture || d == kBlockTypeTexture) {
    return kBlockTypeTexture;
  }
  if (a == kBlockTypeText || b == kBlockTypeText || c == kBlockTypeText || d == kBlockTypeText) return kBlockTypeText;
  if (a == kBlockTypeFlat && b == kBlockTypeFlat && c == kBlockTypeFlat && d == kBlockTypeFlat) return kBlockTypeFlat;
  return kBlockTypeNatural;
}

int32_t TopFourCount(const BlockHistStat* stat) {
  return stat->sortedCount[0] + stat->sortedCount[1] + stat->sortedCount[2] + stat->sortedCount[3];
}

void PreCuBlockHistAnalyzeQ3(const uint8_t* block, int32_t stride, BlockHistStat* s) {
  ClearStat(s);
  int32_t n = 0;
  for (int32_t y = 0; y < 8; ++y) {
    const uint8_t* row = block + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < 8; ++x) {
      const uint8_t v = row[x];
      if (s->hist[v]++ == 0) s->colorByLuma[n++] = v;
      // Counted before the neighbour tests, so the first pixel of the block is included.
      if (v > kBrightLevel) ++s->brightCount;
      if (y == 0 && x == 0) continue;
      // Pixels of the first row have only a left neighbour and those of the first column only an
      // upper one, so no sample outside the block is read.
      if (y == 0 || x == 0) {
        const int32_t other = y == 0 ? row[x - 1] : row[x - stride];
        const int32_t d = std::abs(v - other);
        if (d > kEdgeStep) {
          ++s->edgeCount;
        } else if (d == 0) {
          ++s->flatCount;
        }
        continue;
      }
      const int32_t left = row[x - 1];
      const int32_t up = row[x - stride];
      // One step above 60 in either direction makes an edge, and a pixel counts once even if both
      // steps are large. A step of exactly 60 is no edge.
      if (std::abs(v - left) > kEdgeStep || std::abs(v - up) > kEdgeStep) {
        ++s->edgeCount;
      } else if (v == left || v == up) {
        ++s->flatCount;
      }
    }
  }
  s->numColors = n;
  // The edge, bright and flat counts are complete at this point, which FinalRule needs for blocks
  // with too many levels.
  if (n >= kMaxColorsQ3) return;
  s->fewColors = 1;
  FinishStat(s);
}

void PreCuBlockHistAnalyzeQ4(const uint8_t* block, int32_t stride, BlockHistStat* s) {
  ClearStat(s);
  int32_t n = 0;
  for (int32_t y = 0; y < 8; ++y) {
    const uint8_t* row = block + static_cast<int64_t>(y) * stride;
    for (int32_t x = 0; x < 8; ++x) {
      if (s->hist[row[x]]++ == 0) s->colorByLuma[n++] = row[x];
    }
  }
  s->numColors = n;
  if (n > kMaxColorsQ4) return;
  s->fewColors = 1;
  FinishStat(s);
  if (s->sortedCount[0] <= 4) s->colorsAtLeast5 = 0;
}

uint8_t PreBlockTypeDecision(const BlockHistStat* s) {
  if (s->fewColors == 0) return FinalRule(s);
  const int32_t n = s->numColors;
  const int32_t range = LevelRange(s);
  const int32_t majorRange = s->majorMaxLuma - s->majorMinLuma;
  if (n == 1) return kBlockTypeFlat;
  if (n <= 4) return GetCuSccTypeForHistColorCountGt1Le4(n, range);
  // The allowed range grows with the number of levels: with 8 levels a range of 18 is natural and
  // 19 is text.
  if (n <= 10) return range > n + 10 ? kBlockTypeText : kBlockTypeNatural;
  if (n <= 30) {
    if (range >= 101) return kBlockTypeText;
    if (range <= 59) return UpdateBlockTypeUseSmoothBG(s);
    if (s->majorColorNum <= 5) {
      // The range is 60 to 100 here. Major levels more than 4 apart mean text; otherwise edges and
      // brightness decide.
      if (majorRange > 4) return kBlockTypeText;
    } else if (s->majorColorNum <= 10) {
      if (majorRange >= 100) return kBlockTypeText;
    } else {
      if (majorRange < 19) return kBlockTypeNatural;
      if (majorRange >= 90) return kBlockTypeText;
    }
    return FinalRule(s);
  }
  if (range <= 89) return kBlockTypeNatural;
  if (range <= 120) return FinalRule(s);
  if (s->majorColorNum > 11) return kBlockTypeNatural;
  if (majorRange > 10) return kBlockTypeText;
  return FinalRule(s);
}

uint8_t PreBlockTypeDecisionQ4(const BlockHistStat* s) {
  // Too many levels means natural here, whereas the Q3 decision falls back on edges and
  // brightness.
  if (s->fewColors == 0) return kBlockTypeNatural;
  const int32_t n = s->numColors;
  const int32_t range = LevelRange(s);
  if (n == 1) return kBlockTypeFlat;
  if (n <= 4) return GetCuSccTypeForHistColorCountGt1Le4(n, range);
  if (n <= 10) return range > n + 10 ? kBlockTypeText : kBlockTypeNatural;
  if (n <= 30) {
    if (range >= 101) return kBlockTypeText;
    // True when the two commonest levels do not dominate, or the range is small. Counts 20 and 15
    // at range 45 make it false and the block text; 12 and 10 make it true and the block natural.
    const bool twoTop = s->sortedCount[0] + s->sortedCount[1] < 30 || range < 30;
    if (range < 60) return twoTop ? kBlockTypeNatural : kBlockTypeText;
    return twoTop ? kBlockTypeTexture : kBlockTypeText;
  }
  if (range <= 120 || s->majorColorNum > 11) return kBlockTypeNatural;
  return s->majorMaxLuma - s->majorMinLuma <= 10 ? kBlockTypeTexture : kBlockTypeText;
}

void ClassifyBlocksByBlockHistAnalyze(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  PreProcessState* st = enc->preState;
  // Cleared first because BlockTypeDecideBeforeRc reads it to tell whether the block types were
  // refreshed for this picture.
  st->reclassifiedRegion = 0;
  if (IsIntraFrame(frame->frameType)) {
    std::memset(st->stLcuType, 0, static_cast<size_t>(st->ctuCols * st->ctuRows) * sizeof(LcuTypeRecord));
    if (enc->tools.effectiveQualitySet == QZE_QUALITY_SET_3) {
      ClassifyIntraQ3(st);
    } else {
      ClassifyIntraQ4(st);
    }
    st->reclassifiedRegion = 1;
    return;
  }
  if (st->iPlayerWindowsIdx == 0) {
    st->frameSccType = kFrameSccNatural;
    return;
  }
  // The region is classified from the low-resolution picture whatever the quality set, even if the
  // intra picture used the 8x8 path.
  if (ReclassifyDecision(st, frame)) ReclassifyRegion(st, frame);
  if (st->sceneChangeCountdown >= 1 && st->sceneChangeCountdown <= 5) {
    if (st->frameSccType == kFrameSccScreen) ++st->textFrameCount;
  } else {
    st->textFrameCount = 0;
  }
}

int32_t BlockTypeDecideBeforeRc(Qz265EncoderObject* enc, FrameEncCtx* frame, int32_t ctuAddr) {
  (void)frame;
  PreProcessState* st = enc->preState;
  const int32_t x = ctuAddr % st->ctuCols;
  const int32_t y = ctuAddr / st->ctuCols;
  // With a width that is not a multiple of 64 the last column reaches past the picture, and it is
  // partial without further tests.
  if (st->width % 64 != 0 && x == st->ctuCols - 1) return kCtuTypePartial;
  const int32_t bx0 = std::min(4 * x, st->blocksPerRow);
  const int32_t by0 = std::min(4 * y, st->blockRows);
  int32_t s = 0;
  int32_t m = 0;
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      const int32_t bx = bx0 + c;
      const int32_t by = by0 + r;
      s += frame->isCu16Static[ctuAddr * 16 + r * 4 + c] != 0 ? 1 : 0;
      // The bounds test keeps blocks below the picture's last row out of the motion map.
      if (bx < st->blocksPerRow && by < st->blockRows &&
          (st->lowresCtuType[by * st->blocksPerRow + bx] & kChangeMoving) != 0) {
        ++m;
      }
    }
  }
  const int32_t* reg = st->changedRegion;
  const double ratio = st->changedBlockRatio;
  const bool busyRatio = ratio < 0.1 || ratio > 0.9;
  bool active = false;
  if (st->iPlayerWindowsIdx != 0 || st->fgWindowMovingState == 1) {
    const bool inside = bx0 >= reg[kLeft] && bx0 + 3 <= reg[kRight] && by0 >= reg[kTop] && by0 + 3 <= reg[kBottom];
    const bool overlap = bx0 <= reg[kRight] && bx0 + 3 >= reg[kLeft] && by0 <= reg[kBottom] && by0 + 3 >= reg[kTop];
    const LcuTypeRecord& rec = st->stLcuType[ctuAddr];
    int32_t nText = 0, nNat = 0, nFlat = 0;
    for (uint8_t t : rec.type16) {
      nText += t == kBlockTypeText;
      nNat += t == kBlockTypeNatural;
      nFlat += t == kBlockTypeFlat;
    }
    // The CTU must lie wholly inside the changed region, with more than half of its 16 blocks
    // moving or a picture that changed almost nowhere or almost everywhere.
    const bool busy = inside && (m > 8 || busyRatio);
    if (st->frameSccType == kFrameSccNatural && st->movingWindowFlag != 0) {
      active = (overlap && st->reclassifiedRegion != 0) ? (busy && (nText < 5 || nNat > 3)) : busy;
    } else if (st->frameSccType == kFrameSccScreen && st->movingWindowFlag != 0) {
      if (st->reclassifiedRegion != 0) {
        const int32_t* cr = st->classRegion;
        const bool inClass = 4 * x >= cr[kLeft] && 4 * x <= cr[kRight] && 4 * y >= cr[kTop] && 4 * y <= cr[kBottom];
        // In a reclassified screen picture the content decides instead of the motion. Inside the
        // classified region with the flag at 1, 12 flat and text blocks still make the CTU active,
        // 13 do not.
        active = (inClass && st->sccRegionFlag == 1) ? (nFlat + nText <= 12) : (nText < 5 || nNat > 3);
      } else {
        active = busy;
      }
    }
  } else {
    active = m > 8;
  }
  if (active) return kCtuTypeActive;
  // Activity takes precedence over the static flags, and a single block that is not static makes
  // the CTU partial.
  return s == 16 ? kCtuTypeStatic : kCtuTypePartial;
}

void BlockTypeDecideDoAllCtu(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  PreProcessState* st = enc->preState;
  const int32_t ctus = st->ctuCols * st->ctuRows;
  for (int32_t c = 0; c < ctus; ++c) st->lcuTypeArray[c] = BlockTypeDecideBeforeRc(enc, frame, c);
}

int32_t GetFrameSccType(const FrameEncCtx* frame) {
  const PreProcessState* st = GetPreProcessState(frame);
  return st == nullptr ? kFrameSccNatural : st->frameSccType;
}

const LcuTypeRecord* GetLcuTypeRecord(const FrameEncCtx* frame, int32_t ctuAddr) {
  const PreProcessState* st = GetPreProcessState(frame);
  // The limit is maxCtus, not the CTU count of the current picture, so callers must pass an
  // address that belongs to the picture.
  if (st == nullptr || ctuAddr < 0 || ctuAddr >= st->maxCtus) return nullptr;
  return &st->stLcuType[ctuAddr];
}

int32_t GetCtuTypeBeforeRc(const FrameEncCtx* frame, int32_t ctuAddr) {
  const PreProcessState* st = GetPreProcessState(frame);
  if (st == nullptr || ctuAddr < 0 || ctuAddr >= st->maxCtus) return kCtuTypePartial;
  return st->lcuTypeArray[ctuAddr];
}

}  // namespace qze

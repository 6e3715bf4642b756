#include "codecs/screen_encoder/h265encoder/preprocess.h"

#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/preanalysis_ratecontrol/parc.h"
#include "codecs/screen_encoder/qze_codes.h"

namespace qze {

namespace {

constexpr int32_t kBlock = 16;
constexpr int32_t kLumaMargin = 80;
constexpr int32_t kChromaMargin = 40;
constexpr int32_t kLowresMargin = 80;
constexpr uint32_t kChangedSad = 4;
constexpr double kStillRatio = 0.0001;
constexpr double kLowMotionRatio = 0.0025;
constexpr int32_t kMaxPlayerWindowIdx = 10;
constexpr int32_t kWindowAlign = 64;
constexpr int32_t kSceneChangeCountdown = 6;
constexpr int32_t kJumpCountdown = 10;
constexpr int64_t kJumpMaxPtsGap = 90089;
constexpr int64_t kSceneCutMinPtsGap = 26999;
// Share of changed 16x16 blocks from which a change that begins at a
// picture makes it a scene cut (a slide change, a new page).
constexpr double kSceneBaseRatio = 0.3;
// Share of the changed region's rows found as they were in the previous
// picture from which the region counts as moved rather than new.
constexpr double kMovedRowShare = 0.5;
constexpr int32_t kMaxStillCount = 20;
constexpr int32_t kSkipLogEvery = 100;
// Scroll search.
constexpr int32_t kScrollBands = 5;
constexpr int32_t kScrollCandidates = 3;
constexpr uint32_t kScrollMinTexture = 32;
constexpr uint32_t kScrollEarlySad = 10;
constexpr uint32_t kScrollGoodSad = 18433;
constexpr int32_t kScrollAreaW = 32;
constexpr int32_t kScrollAreaH = 64;

int32_t AlignUp(int32_t v, int32_t a) { return (v + a - 1) / a * a; }
int32_t AlignDown(int32_t v, int32_t a) { return v / a * a; }
int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

int32_t PcStrideY(int32_t maxW) { return AlignDown(AlignUp(maxW, 8) + 223, 64); }
int32_t LowresStride(int32_t maxW) {
  int32_t s = AlignDown(AlignUp(maxW, 8) / 2 + 223, 64);
  if (s % 1024 == 0) s += 64;
  return s;
}

uint8_t* AllocPlane(Qz265EncoderObject* enc, int32_t stride, int32_t rows, int32_t marginRows,
                    int32_t marginCols, const char* name) {
  auto* base = static_cast<uint8_t*>(
      EncAlloc(enc, static_cast<uint64_t>(stride) * static_cast<uint64_t>(rows), name));
  if (base == nullptr) return nullptr;
  return base + static_cast<int64_t>(marginRows) * stride + marginCols;
}

// ------------------------------------------------------- picture preparation

// Repeats the last column of each of the rows up to padW, then the last row
// down to padH.
void PadPlane(uint8_t* origin, int32_t stride, int32_t w, int32_t h, int32_t padW, int32_t padH) {
  if (padW > w) {
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* row = origin + static_cast<int64_t>(y) * stride;
      std::memset(row + w, row[w - 1], static_cast<size_t>(padW - w));
    }
  }
  const uint8_t* last = origin + static_cast<int64_t>(h - 1) * stride;
  for (int32_t y = h; y < padH; ++y) {
    std::memcpy(origin + static_cast<int64_t>(y) * stride, last, static_cast<size_t>(padW));
  }
}

// Repeats the edge samples of a w x h plane into margins of m on every side.
void ExtendPlane(uint8_t* origin, int32_t stride, int32_t w, int32_t h, int32_t m) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = origin + static_cast<int64_t>(y) * stride;
    std::memset(row - m, row[0], static_cast<size_t>(m));
    std::memset(row + w, row[w - 1], static_cast<size_t>(m));
  }
  const uint8_t* first = origin - m;
  const uint8_t* last = origin + static_cast<int64_t>(h - 1) * stride - m;
  for (int32_t y = 1; y <= m; ++y) {
    std::memcpy(origin - static_cast<int64_t>(y) * stride - m, first, static_cast<size_t>(w + 2 * m));
    std::memcpy(origin + static_cast<int64_t>(h - 1 + y) * stride - m, last,
                static_cast<size_t>(w + 2 * m));
  }
}

void FrameOrgCopyToPcPlane(PreProcessState* st, const FrameEncCtx* frame) {
  const EncFrameBuffer* pic = frame->encFrame;
  const CopyPlaneFn copy = g_wrapCopyPlaneKernel[QZE_GetKernelType()][0];
  const int32_t w = st->width;
  const int32_t h = st->height;
  copy(st->pcY[st->cur], st->pcStrideY, pic->origin[0], pic->stride[0], w, h);
  PadPlane(st->pcY[st->cur], st->pcStrideY, w, h, AlignUp(w, kBlock), AlignUp(h, kBlock));
  if (st->pcU[st->cur] == nullptr) return;  // only the texture measure runs
  copy(st->pcU[st->cur], st->pcStrideC, pic->origin[1], pic->stride[1], w / 2, h / 2);
  PadPlane(st->pcU[st->cur], st->pcStrideC, w / 2, h / 2, AlignUp(w, kBlock) / 2,
           AlignUp(h, kBlock) / 2);
}

void InitLowresFrame(PreProcessState* st) {
  const int32_t w16 = AlignUp(st->width, kBlock);
  const int32_t h16 = AlignUp(st->height, kBlock);
  uint8_t* y = st->pcY[st->cur];
  // One more column and row, so that the half-resolution kernel may read a
  // pair past the padded picture.
  for (int32_t r = 0; r < h16; ++r) y[static_cast<int64_t>(r) * st->pcStrideY + w16] = y[static_cast<int64_t>(r) * st->pcStrideY + w16 - 1];
  std::memcpy(y + static_cast<int64_t>(h16) * st->pcStrideY, y + static_cast<int64_t>(h16 - 1) * st->pcStrideY,
              static_cast<size_t>(w16 + 1));
  const uint32_t outSize[2] = {static_cast<uint32_t>(w16 / 2),
                               static_cast<uint32_t>(AlignUp(st->height, 8) / 2)};
  g_wrapFrameInitLowresCoreNew[QZE_GetKernelType()][0](y, st->lowres[st->cur], st->pcStrideY,
                                                       st->lowresStride, outSize);
  ExtendPlane(st->lowres[st->cur], st->lowresStride, w16 / 2, static_cast<int32_t>(outSize[1]),
              kLowresMargin);
}

// ---------------------------------------------------- block change detection

bool WhollyOutside(int32_t bx, int32_t by, const int32_t* win) {
  const int32_t top = kBlock * by;
  const int32_t bottom = top + kBlock;
  const int32_t left = kBlock * bx;
  const int32_t right = left + kBlock;
  return bottom < win[kTop] || right < win[kLeft] || win[kBottom] < top || win[kRight] < left;
}

void DetectChangedBlocks(PreProcessState* st, FrameEncCtx* frame, bool first) {
  const CalSadFn sad8 = g_wrapCalSadKernel[QZE_GetKernelType()][1];
  st->changedCount = 0;
  std::memcpy(st->prevChangedRegion, st->changedRegion, sizeof(st->changedRegion));
  st->changedRegion[kLeft] = st->blocksPerRow - 1;
  st->changedRegion[kTop] = st->blockRows - 1;
  st->changedRegion[kRight] = 0;
  st->changedRegion[kBottom] = 0;
  const int32_t ls = st->lowresStride;
  const int32_t cs = st->pcStrideC;
  for (int32_t by = st->blockRows - 1; by >= 0; --by) {
    for (int32_t bx = st->blocksPerRow - 1; bx >= 0; --bx) {
      uint16_t word = 0;
      uint32_t sad = 0;
      bool changed = false;
      if (!first) {
        const int64_t lo = static_cast<int64_t>(by) * 8 * ls + bx * 8;
        sad = sad8(st->lowres[st->cur] + lo, ls, st->lowres[st->prev] + lo, ls, 8, 8);
        changed = sad >= kChangedSad;
        if (!changed) {
          const int64_t co = static_cast<int64_t>(by) * 8 * cs + bx * 8;
          changed = sad8(st->pcU[st->cur] + co, cs, st->pcU[st->prev] + co, cs, 8, 8) >= kChangedSad;
        }
        if (changed) {
          st->changedRegion[kLeft] = std::min(st->changedRegion[kLeft], bx);
          st->changedRegion[kTop] = std::min(st->changedRegion[kTop], by);
          st->changedRegion[kRight] = std::max(st->changedRegion[kRight], bx);
          st->changedRegion[kBottom] = std::max(st->changedRegion[kBottom], by);
          ++st->changedCount;
          word = kChangeChanged;
        } else {
          word = kChangeUnchanged;
        }
      }
      if (st->iPlayerWindowsIdx == 0 && !WhollyOutside(bx, by, st->stPlayerWindow)) {
        word = static_cast<uint16_t>(word | kChangeMoving);
      }
      st->lowresCtuType[by * st->blocksPerRow + bx] = word;
      st->frameSad += (sad + 32) / 64;
      st->rawSad += sad;
      uint8_t& isStatic = frame->isCu16Static[Cu16MapIndex(bx, by, st->ctuCols)];
      isStatic = (isStatic != 0 && !first && !changed) ? 1 : 0;
    }
  }
}

bool IsChanged(const PreProcessState* st, int32_t bx, int32_t by) {
  return (st->lowresCtuType[by * st->blocksPerRow + bx] & kChangeChanged) != 0;
}

void RefineChangedRegion(PreProcessState* st) {
  int32_t* r = st->changedRegion;
  if (r[kRight] == 0 || r[kBottom] == 0) return;
  const int32_t left = r[kLeft];
  const int32_t right = r[kRight];
  const int32_t top0 = r[kTop];
  const int32_t bottom0 = r[kBottom];
  const int32_t qw = (right - left + 1) / 4;
  auto rowCount = [&](int32_t y) {
    int32_t n = 0;
    for (int32_t x = left; x <= right; ++x) n += IsChanged(st, x, y) ? 1 : 0;
    return n;
  };
  for (int32_t y = top0; y <= bottom0; ++y) {
    if (rowCount(y) >= qw) {
      r[kTop] = y;
      break;
    }
  }
  for (int32_t y = bottom0; y >= r[kTop]; --y) {
    if (rowCount(y) >= qw) {
      r[kBottom] = y;
      break;
    }
  }
  const int32_t qh = (bottom0 - top0 + 1) / 4;
  auto colCount = [&](int32_t x) {
    int32_t n = 0;
    for (int32_t y = r[kTop]; y <= r[kBottom]; ++y) n += IsChanged(st, x, y) ? 1 : 0;
    return n;
  };
  for (int32_t x = left; x <= right; ++x) {
    if (colCount(x) >= qh) {
      r[kLeft] = x;
      break;
    }
  }
  for (int32_t x = right; x >= r[kLeft]; --x) {
    if (colCount(x) >= qh) {
      r[kRight] = x;
      break;
    }
  }
}

void MarkMovingRegion(PreProcessState* st) {
  const int32_t* r = st->changedRegion;
  const int32_t* fg = st->stForegroundWindow;
  st->changedInRegion = 0;
  const bool insideFg = r[kLeft] * kBlock >= fg[kLeft] && r[kTop] * kBlock >= fg[kTop] &&
                        (r[kRight] + 1) * kBlock <= fg[kRight] && (r[kBottom] + 1) * kBlock <= fg[kBottom];
  for (int32_t y = r[kTop]; y <= r[kBottom]; ++y) {
    for (int32_t x = r[kLeft]; x <= r[kRight]; ++x) {
      uint16_t& word = st->lowresCtuType[y * st->blocksPerRow + x];
      bool mark = true;
      if (st->iPlayerWindowsIdx != 0 && !insideFg) {
        const int32_t rowTop = y * kBlock;
        const int32_t blockLeft = x * kBlock;
        mark = rowTop < fg[kTop] || blockLeft < fg[kLeft] || blockLeft > fg[kRight] ||
               rowTop > fg[kBottom];
      }
      if (mark) word = static_cast<uint16_t>(word | kChangeMoving);
      if (st->iPlayerWindowsIdx != 0 && insideFg) {
        ++st->changedInRegion;
      } else if ((word & kChangeChanged) != 0) {
        ++st->changedInRegion;
      }
    }
  }
}

// ------------------------------------------------------- picture statistics

bool DensityTrend(const PreProcessState* st) {
  int32_t n = 0;
  for (int32_t i = 1; i <= 5; ++i) {
    const int32_t k = (st->historyIndex - i + kPreHistoryLen) % kPreHistoryLen;
    if (st->densityHistory[k] > 0.5) ++n;
  }
  return n > 2;
}

void ComputePictureStatistics(PreProcessState* st) {
  const int32_t h = st->historyIndex;
  st->prevChangedBlockRatio = st->changedBlockRatio;
  st->changedBlockRatio =
      st->blockCount == 0 ? 0.0 : static_cast<double>(st->changedCount) / st->blockCount;
  st->changedRatioHistory[h] = st->changedBlockRatio;
  st->stillRun = st->changedBlockRatio < kStillRatio ? st->stillRun + 1 : 0;
  const int32_t* r = st->changedRegion;
  st->prevRegionArea = st->regionArea;
  st->regionArea = (r[kRight] - r[kLeft] + 1) * (r[kBottom] - r[kTop] + 1);
  st->prevContentClass = st->contentClass;
  st->prevRegionDensity = st->regionDensity;
  if (r[kBottom] - r[kTop] < 10 || r[kRight] - r[kLeft] < 10) {
    st->windowUnchanged = 0;
    st->movingFlagHistory[h] = 0;
    st->regionDensity = 0;
    st->densityHistory[h] = 0;
    st->densityTrendFlag = DensityTrend(st) ? 1 : 0;
  } else {
    st->regionDensity = st->regionArea <= 0 ? 0.0 : static_cast<double>(st->changedInRegion) / st->regionArea;
    st->densityHistory[h] = st->regionDensity;
    st->windowUnchanged = JudgeMovingWindowUnchanged(st);
    if (st->regionDensity >= 0.6 && st->windowUnchanged != 0) {
      st->movingWindowFlag = 1;
      st->movingFlagHistory[h] = st->frameSccType == kFrameSccNatural ? 1 : st->prevContentClass;
    } else {
      const int32_t* p = st->prevChangedRegion;
      if (r[kRight] != 0 && r[kBottom] != 0 && p[kRight] != 0 && p[kBottom] != 0) {
        st->movingFlagHistory[h] = st->frameSccType == kFrameSccScreen ? 0 : st->prevContentClass;
        st->movingWindowFlag = 0;
      }
      st->densityTrendFlag = DensityTrend(st) ? 1 : 0;
    }
  }
  // A picture with little change carries the class on (a video window
  // small on the screen stays video), except a picture in which next to
  // nothing changed: its type is that of the last region reclassified,
  // which a still screen never gives again, so a natural picture carrying
  // the class on kept a screen that had shown video (or scrolled a
  // photograph) in the video class, and in CBR, for as long as it stood
  // still. Such a picture shows no motion; the class then leaves with the
  // history.
  if (st->changedBlockRatio < 0.05) {
    const bool noMotion = st->changedBlockRatio < kLowMotionRatio;
    st->movingFlagHistory[h] = (st->frameSccType == kFrameSccScreen || noMotion) ? 0 : st->prevContentClass;
  }
  if (st->prevRegionDensity >= 0.75 && st->changedBlockRatio >= 0.15 && st->regionDensity >= 0.75) {
    st->movingWindowFlag = 1;
  } else if (st->prevRegionDensity < 0.6 && st->regionDensity < 0.6) {
    st->movingWindowFlag = 0;
  }
  if (st->stillRun <= 1) std::memcpy(st->regionHistory[st->regionSlot], r, sizeof(st->changedRegion));
}

// --------------------------------------------------------- texture measure

bool InRegion(const int32_t* r, int32_t bx, int32_t by) {
  return bx >= r[kLeft] && bx <= r[kRight] && by >= r[kTop] && by <= r[kBottom];
}

void CalAndSaveTextureInformation(PreProcessState* st) {
  const CuMadiFn madi = g_wrapPREProcGetCuMadi[QZE_GetKernelType()][0];
  const int32_t ctus = st->ctuCols * st->ctuRows;
  for (int32_t c = 0; c < ctus; ++c) {
    const int32_t cx = c % st->ctuCols;
    const int32_t cy = c / st->ctuCols;
    for (int32_t pos = 0; pos < 16; ++pos) {
      const int32_t bx = cx * 4 + (pos & 3);
      const int32_t by = cy * 4 + (pos >> 2);
      const int32_t idx = c * 16 + pos;
      uint32_t m = 0;
      if (bx < st->blocksPerRow && by < st->blockRows) {
        m = madi(st->pcY[st->cur] + static_cast<int64_t>(by) * kBlock * st->pcStrideY + bx * kBlock,
                 st->pcStrideY);
        st->textureTotal += m;
        if (InRegion(st->changedRegion, bx, by)) {
          st->textureInRegion += m;
          st->prevTextureInRegion += st->prevTextureInfo[idx];
        }
      }
      st->textureInfoCu16Buf[idx] = m;
      st->prevTextureInfo[idx] = m;
    }
  }
}

// changeKnown: the change analysis ran. Without it (quality set 2) the
// changed-block ratio stays 0 and cannot tell a changed picture from a still
// one, so every picture is measured: the measure sets each block's QP
// offset, and the last I picture's measure would give a block that was flat
// then, and holds text now, the offset of a flat block (five QP finer).
void UpdateTextureMeasure(PreProcessState* st, const FrameEncCtx* frame, uint8_t prevFixedQp, bool changeKnown) {
  const bool intra = IsIntraFrame(frame->frameType);
  if (!changeKnown || st->changedBlockRatio >= kStillRatio || (intra && prevFixedQp == 0)) {
    st->prevTextureTotal = st->textureTotal;
    st->textureTotal = 0;
    st->textureInRegion = 0;
    st->prevTextureInRegion = 0;
    CalAndSaveTextureInformation(st);
  }
}

// ------------------------------------------------------------ video content

void DetectVideoContent(PreProcessState* st) {
  int32_t a = 0;
  int32_t b = 0;
  int32_t s = 0;
  for (int32_t i = 0; i < kPreHistoryLen; ++i) {
    if (st->changedRatioHistory[i] > 0.2 && st->densityHistory[i] > 0.45) ++a;
    if (st->changedRatioHistory[i] > 0.35) ++b;
    s += st->movingFlagHistory[i];
  }
  if (s >= 30) {
    st->contentClass = 1;
  } else {
    for (int32_t i = 0; i < 30; ++i) s += st->movingFlagHistory[(st->historyIndex + i) % kPreHistoryLen];
    if (s <= 20) st->contentClass = 0;
  }
  if (st->textFrameCount >= 4) st->contentClass = 0;
  st->highMotionFlag = (a > 45 || b > 45) ? 1 : 0;
  if (st->prevContentClass == 1 && st->contentClass == 0) {
    std::memset(st->movingFlagHistory, 0, sizeof(st->movingFlagHistory));
  }
}

// ------------------------------------------------------------ scroll search

struct ScrollCandidate {
  uint32_t measure;
  int32_t bx;
  int32_t by;
  bool searched;
  bool vertical;
  int32_t offset;
  uint32_t bestSad;
};

void PickBandCandidates(const PreProcessState* st, int32_t rowStart, int32_t rowEnd, ScrollCandidate* out) {
  for (int32_t k = 0; k < kScrollCandidates; ++k) out[k] = ScrollCandidate{0, 0, rowStart, false, false, 0, 0};
  bool any[kScrollCandidates] = {false, false, false};
  for (int32_t by = rowStart; by < rowEnd; ++by) {
    for (int32_t bx = 0; bx < st->blocksPerRow; ++bx) {
      const uint32_t m = st->textureInfoCu16Buf[Cu16MapIndex(bx, by, st->ctuCols)];
      for (int32_t k = 0; k < kScrollCandidates; ++k) {
        if (!any[k] || m > out[k].measure) {
          for (int32_t j = kScrollCandidates - 1; j > k; --j) {
            out[j] = out[j - 1];
            any[j] = any[j - 1];
          }
          out[k] = ScrollCandidate{m, bx, by, false, false, 0, 0};
          any[k] = true;
          break;
        }
      }
    }
  }
}

void SearchScrollCandidate(const PreProcessState* st, ScrollCandidate* c) {
  if (c->measure <= kScrollMinTexture) return;
  c->searched = true;
  const CalSadFn sad = g_wrapCalSadKernel[QZE_GetKernelType()][11];  // 32x64
  const int32_t stride = st->lowresStride;
  const int32_t halfW = AlignUp(st->width, kBlock) / 2;
  const int32_t halfH = AlignUp(st->height, 8) / 2;
  const int32_t maxX = std::max(0, halfW - kScrollAreaH);
  const int32_t maxY = std::max(0, halfH - kScrollAreaH);
  const int32_t x0 = std::min(c->bx * 8, maxX);
  const int32_t y0 = std::min(c->by * 8, maxY);
  const int32_t rx = st->width / 5;
  const int32_t ry = st->height / 5;
  const int32_t xs = Clamp(x0 - rx, 0, maxX);
  const int32_t xe = Clamp(x0 + rx, 0, maxX);
  int32_t ys = Clamp(y0 - ry, 0, maxY);
  const int32_t ye = Clamp(y0 + ry, 0, maxY);
  // The grid of 2 passes through the candidate's own position.
  ys += (y0 - ys) & 1;
  const int32_t xg = xs + ((x0 - xs) & 1);
  const uint8_t* cur = st->lowres[st->cur] + static_cast<int64_t>(y0) * stride + x0;
  uint32_t best = UINT32_MAX;
  int32_t bestX = x0;
  int32_t bestY = y0;
  for (int32_t y = ys; y <= ye; y += 2) {
    for (int32_t x = xg; x <= xe; x += 2) {
      bool visit = y == y0 || x == x0;
      if (!visit && xe > xs) {
        // Within one row of either diagonal of the rectangle.
        const int32_t d1 = ys + (x - xs) * (ye - ys) / (xe - xs);
        const int32_t d2 = ye - (x - xs) * (ye - ys) / (xe - xs);
        visit = std::abs(y - d1) <= 1 || std::abs(y - d2) <= 1;
      }
      if (!visit) continue;
      const uint32_t s = sad(cur, stride, st->lowres[st->prev] + static_cast<int64_t>(y) * stride + x, stride,
                             kScrollAreaW, kScrollAreaH);
      if (s < kScrollEarlySad) {
        c->bestSad = s;
        c->offset = y - y0;
        c->vertical = std::abs(x - x0) < 2;
        return;
      }
      if (s < best) {
        best = s;
        bestX = x;
        bestY = y;
      }
    }
  }
  c->bestSad = best;
  c->vertical = std::abs(bestX - x0) <= 2;
  c->offset = bestY - y0;
}

void DetectScroll(PreProcessState* st) {
  if (st->changedBlockRatio <= 0.3) {
    st->scrollFlag = 0;
    return;
  }
  const int32_t band = st->blockRows / kScrollBands;
  ScrollCandidate cand[3 * kScrollCandidates];
  for (int32_t b = 1; b <= 3; ++b) {
    PickBandCandidates(st, band * b, band * (b + 1), cand + (b - 1) * kScrollCandidates);
  }
  int32_t good = 0;
  int32_t vertical = 0;
  for (ScrollCandidate& c : cand) {
    if (band > 0) SearchScrollCandidate(st, &c);
    if (c.searched && c.bestSad < kScrollGoodSad) ++good;
    if (c.searched && c.vertical) ++vertical;
  }
  const int32_t h = st->historyIndex;
  if (good > 4 && st->contentClass != 0) {
    int32_t moving = 0;
    for (int32_t i = 0; i < 5; ++i) moving += st->movingFlagHistory[(h - i + kPreHistoryLen) % kPreHistoryLen];
    if (moving == 0) {
      int32_t n = 0;
      int32_t sum = 0;
      int32_t vals[5];
      for (int32_t i = 0; i < 5; ++i) {
        if (!cand[i].searched) continue;
        vals[n++] = st->scrollOffsetHistory[(h - i + kPreHistoryLen) % kPreHistoryLen];
        sum += vals[n - 1];
      }
      if (n == 0) {
        st->contentClass = 0;
      } else {
        const int32_t m = sum / n + (sum % n != 0 ? 1 : 0);
        int32_t var = 0;
        for (int32_t i = 0; i < n; ++i) var += (vals[i] - m) * (vals[i] - m);
        if (var / n >= 101) st->contentClass = 0;
      }
    }
  }
  if (vertical < 8 || st->contentClass != 0) {
    st->scrollFlag = 0;
    return;
  }
  int32_t held[2] = {0, 0};
  int32_t count[2] = {0, 0};
  for (const ScrollCandidate& c : cand) {
    if (!(c.searched && c.vertical)) continue;
    if (count[0] > 0 && c.offset == held[0]) {
      ++count[0];
    } else if (count[1] > 0 && c.offset == held[1]) {
      ++count[1];
    } else if (count[0] == 0) {
      held[0] = c.offset;
      count[0] = 1;
    } else if (count[1] == 0) {
      held[1] = c.offset;
      count[1] = 1;
    } else {
      --count[0];
      --count[1];
    }
  }
  int32_t exact[2] = {0, 0};
  for (const ScrollCandidate& c : cand) {
    if (!(c.searched && c.vertical)) continue;
    for (int32_t k = 0; k < 2; ++k) exact[k] += c.offset == held[k] ? 1 : 0;
  }
  const int32_t top = exact[1] > exact[0] ? 1 : 0;
  if (exact[top] <= 3) {
    st->scrollFlag = 0;
    st->scrollOffsetHistory[h] = 0;
    return;
  }
  const int32_t d = held[top];
  const int32_t d2 = held[1 - top];
  const int32_t o1 = (std::abs(d - d2) < 3 ? d2 : d) * 2;
  const int32_t o2 = d * 2;
  if (d == 0) {
    st->scrollOffsetHistory[h] = 1;
    return;
  }
  st->scrollOffsetHistory[h] = (o1 + o2) / 2;
  st->scrollFlag = d > 0 ? 1 : 2;
}

// ------------------------------------------------------------ scene change

double SafeRatio(double num, double den) { return den == 0 ? 1.0 : num / den; }

// A hash of `n` samples, eight at a time; flat runs (every sample equal)
// are told apart by the caller. Every picture whose region changes much is
// hashed (a scroll or a video hashes each of its pictures), so the rows are
// not taken a sample at a time.
uint64_t RowHash(const uint8_t* p, int32_t n) {
  uint64_t h = 1469598103934665603ull ^ static_cast<uint64_t>(n);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof(w));
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

bool FlatRow(const uint8_t* p, int32_t n) {
  const uint64_t all = 0x0101010101010101ull * p[0];
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, sizeof(w));
    if (w != all) return false;
  }
  for (; i < n; ++i) {
    if (p[i] != p[0]) return false;
  }
  return true;
}

// The share of the changed region's rows (flat rows aside) that the
// previous picture holds as they are, at any height: near 1 when the region
// scrolled, near 0 when it shows new content. The region's columns are
// compared whole, so a scroll inside a window is found and a new page is
// not taken for one because its blank lines match.
double MovedRowShare(PreProcessState* st) {
  const int32_t* r = st->changedRegion;
  const int32_t x0 = r[kLeft] * kBlock;
  const int32_t x1 = std::min(st->width, (r[kRight] + 1) * kBlock);
  const int32_t y0 = r[kTop] * kBlock;
  const int32_t y1 = std::min(st->height, (r[kBottom] + 1) * kBlock);
  if (x1 <= x0 || y1 <= y0) return 0.0;
  const int32_t n = x1 - x0;
  const uint8_t* prev = st->pcY[st->prev] + x0;
  const uint8_t* cur = st->pcY[st->cur] + x0;
  int32_t rows = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* p = prev + static_cast<int64_t>(y) * st->pcStrideY;
    if (!FlatRow(p, n)) st->rowHashes[rows++] = RowHash(p, n);
  }
  std::sort(st->rowHashes, st->rowHashes + rows);
  int32_t textRows = 0;
  int32_t found = 0;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* c = cur + static_cast<int64_t>(y) * st->pcStrideY;
    if (FlatRow(c, n)) continue;
    ++textRows;
    found += std::binary_search(st->rowHashes, st->rowHashes + rows, RowHash(c, n)) ? 1 : 0;
  }
  return textRows == 0 ? 0.0 : static_cast<double>(found) / textRows;
}

void DetectSceneChange(Qz265EncoderObject* enc, PreProcessState* st, FrameEncCtx* frame, bool first) {
  const double b = st->changedBlockRatio;
  const double tr = SafeRatio(static_cast<double>(st->textureInRegion), static_cast<double>(st->prevTextureInRegion));
  st->textureChangeFlag = (b >= 0.25 && (tr > 1.2 || tr < 0.8)) ? 1 : 0;
  st->textureRatio = static_cast<float>(SafeRatio(static_cast<double>(st->textureTotal),
                                                  static_cast<double>(st->prevTextureTotal)));
  const double r = st->textureRatio;
  bool scene = false;
  if (enc->params.enableAdaptiveLTR != 0 && st->prevChangedBlockRatio < 0.01) {
    scene = static_cast<double>(st->textureTotal) * 1.5 < st->frameSad || r < 0.7 || r > 1.3;
  } else if (b >= 0.75) {
    scene = r < 0.85 || r > 1.15;
  } else if (b >= 0.65) {
    scene = r < 0.7 || r > 1.3;
  } else if (b >= 0.5) {
    scene = r < 0.5 || r > 1.6;
  } else if (b >= 0.4) {
    scene = r < 0.3 || r > 2;
  }
  const int32_t ctus = std::max(1, st->ctuCols * st->ctuRows);
  if (b >= 0.6) {
    const uint64_t tex = st->textureTotal / static_cast<uint64_t>(ctus);
    const uint64_t sad = st->rawSad / static_cast<uint64_t>(ctus);
    if (tex >= 80 && sad >= 20000 && sad >= 160 * tex) scene = true;
  }
  if (b < kStillRatio) {
    scene = false;
    st->textureChangeFlag = 0;
    st->textureRatio = 1.0f;
  }
  st->sceneChangeFlag = scene ? 1 : 0;

  const uint32_t prevSad = st->frameSadRing[(st->frameSadIndex + 4) % 5];
  if (b < 0.1) {
    st->complexityJumpCountdown = std::max(0, st->complexityJumpCountdown - 1);
  } else {
    const double k = b > 0.8 ? 5 : (b > 0.6 ? 4 : 3);
    const double q = tr;
    const double tir = static_cast<double>(st->textureInRegion);
    bool jump;
    if (st->lowMotionRun < 5) {
      jump = (q < 0.8 || q > 1.2) && (k * tir < st->frameSad || k * prevSad < st->frameSad);
    } else {
      jump = q < 0.9 || q > 1.1 || k * tir < st->frameSad;
    }
    if (jump && !(st->complexityJumpCountdown > 0 && frame->pts - frame->prevPts <= kJumpMaxPtsGap)) {
      st->complexityJumpCountdown = kJumpCountdown;
    } else {
      // A jump while one is still being followed, or no jump: the
      // countdown runs on, so that one jump restarts it only once.
      st->complexityJumpCountdown = std::max(0, st->complexityJumpCountdown - 1);
    }
  }
  st->lowMotionRun = (!first && b < kLowMotionRatio) ? st->lowMotionRun + 1 : 0;
  st->sceneChangeCountdown = scene ? kSceneChangeCountdown : std::max(0, st->sceneChangeCountdown - 1);

  if (enc->params.enableSceneCutIntra != 0 && !IsIntraFrame(frame->frameType)) {
    const double pb = st->prevChangedBlockRatio;
    const int32_t prevMoving = st->movingFlagHistory[(st->historyIndex + kPreHistoryLen - 1) % kPreHistoryLen];
    bool big = pb > 0.1 && ((2 * st->prevRegionArea < st->regionArea && b > 2 * pb) ||
                            (prevMoving == 1 && st->frameSccType == kFrameSccScreen && b > 0.5));
    if (st->contentClass == 0 && st->densityTrendFlag == 0) {
      big = st->scrollFlag != 0 ? false : st->iPlayerWindowsIdx != 0;
    }
    bool allowed = true;
    if (enc->params.enableAdaptiveLTR != 0 && st->contentClass == 0) allowed = false;
    const bool gap = frame->pts - frame->prevPts > kSceneCutMinPtsGap;
    const bool hier = frame->hierType != 1 && frame->prevHierType != 1 && big;
    if (allowed && scene && (gap || hier)) {
      frame->frameType = kFrameIdr;
      st->sceneCutFlag = 1;
    }
  }
  // A large change that begins here (after a quieter picture, or right after
  // an intra picture made for another reason, such as the black picture
  // before a new page) is what the next pictures will show. Left to the
  // temporal layers it often landed on a picture nothing refers to (or that
  // only the next one does), and the next base-layer picture coded it again
  // from the base before the change: two or three times, each coarsely. It
  // is coded once, as an I picture where scene cuts may force one (no
  // search among the pictures before the cut, which no longer resemble it:
  // half the time of a P picture, as many bits, and a picture a viewer can
  // start from), else as a base-layer picture referring to the previous
  // one; either way the hierarchy restarts from it. A change that goes on
  // (a scroll, a video) keeps the hierarchy: the picture after a cut does
  // not begin a change. But new content where a region was moving (a slide
  // shown right after a scroll) begins one: left to the layers, it came out
  // on a picture nothing at the base refers to and again at the next base
  // picture. A region that moved (a scroll starting) is predicted by motion
  // at a fraction of an I picture's cost: only new content makes the cut
  // one.
  const bool large = !first && !IsIntraFrame(frame->frameType) && b >= kSceneBaseRatio;
  const bool moved = large && MovedRowShare(st) >= kMovedRowShare;
  const bool afterOtherIntra = st->prevWasIntra != 0 && st->prevWasSceneCut == 0;
  const bool afterMove = st->prevChangeMoved != 0 && !moved;
  const bool begins = st->prevChangedBlockRatio < kSceneBaseRatio || afterOtherIntra || afterMove;
  const bool cut = large && begins;
  st->prevWasSceneCut = cut ? 1 : 0;
  st->prevChangeMoved = moved ? 1 : 0;
  if (cut && enc->params.enableSceneCutIntra != 0 && enc->params.enableAdaptiveLTR == 0 && !moved) {
    frame->frameType = kFrameIdr;
    st->sceneCutFlag = 1;
  } else {
    frame->sceneCutBase = cut ? 1 : 0;
  }
  st->historyIndex = (st->historyIndex + 1) % kPreHistoryLen;
  st->regionSlot = (st->regionSlot + 1) % 4;
}

// ------------------------------------------------------- still picture skip

void DecideStillSkip(Qz265EncoderObject* enc, PreProcessState* st, const FrameEncCtx* frame) {
  st->skipFrameFlag = 0;
  if (IsIntraFrame(frame->frameType)) {
    st->stillCount = 0;
    st->skipRun = 0;
    st->skippedTotal = 0;
    return;
  }
  const int32_t fps = enc->parcHandle != nullptr ? static_cast<int32_t>(enc->parcHandle->params.frameRate) : 30;
  if (enc->tools.skipStaticFrameOn == 1 && st->stillSkipEnable == 1 && st->changedBlockRatio < kStillRatio &&
      (frame->hierType != 1 || st->skippedTotal != 0)) {
    if (st->stillCount <= std::min(fps, kMaxStillCount)) {
      ++st->stillCount;
    } else if (st->skipRun <= fps) {
      if (st->skippedTotal % kSkipLogEvery == 0) {
        QZE_LOGE(enc->params.logCallback, "find still image, skip Frame");
      }
      ++st->skipRun;
      ++st->skippedTotal;
      st->skipFrameFlag = 1;
    } else {
      st->skipRun = 0;
    }
  } else {
    st->stillCount = 0;
  }
}

void PrepareGeometry(PreProcessState* st, const Qz265EncoderObject* enc) {
  st->width = enc->picWidth;
  st->height = enc->picHeight;
  st->blocksPerRow = (st->width + kBlock - 1) / kBlock;
  st->blockRows = (st->height + kBlock - 1) / kBlock;
  st->blockCount = st->blocksPerRow * st->blockRows;
  st->ctuCols = enc->ctuCols;
  st->ctuRows = enc->ctuRows;
}

}  // namespace

PreProcessState* GetPreProcessState(const FrameEncCtx* frame) {
  return frame == nullptr || frame->enc == nullptr ? nullptr : frame->enc->preState;
}

int32_t MallocForPreProcess(Qz265EncoderObject* enc) {
  QZE_LogCallback log = enc->params.logCallback;
  auto* st = static_cast<PreProcessState*>(EncAlloc(enc, sizeof(PreProcessState), "PreProcessState"));
  if (st == nullptr) return QZE_NO_MEMORY;
  enc->preState = st;
  const int32_t maxW = static_cast<int32_t>(enc->params.picMaxWidth);
  const int32_t maxH = static_cast<int32_t>(enc->params.picMaxHeight);
  st->pcStrideY = PcStrideY(maxW);
  st->pcStrideC = st->pcStrideY / 2;
  const int32_t rowsY = AlignUp(maxH, 8) + 2 * kLumaMargin;
  st->lowresStride = LowresStride(maxW);
  const int32_t lowRows = AlignUp(maxH, 8) / 2 + 2 * kLowresMargin;
  // Without the screen-content tools only the texture measure of the
  // current picture runs: one padded luma copy is all it reads.
  const bool scc = enc->tools.paletteOn != 0 || enc->tools.sccCurPicRefOn != 0;
  st->pcY[0] = AllocPlane(enc, st->pcStrideY, rowsY, kLumaMargin, kLumaMargin, "preBlockTypeFra.pcBuffer[0]");
  if (st->pcY[0] == nullptr) return QZE_NO_MEMORY;
  for (int32_t i = 0; i < 2 && scc; ++i) {
    if (i > 0) {
      st->pcY[i] = AllocPlane(enc, st->pcStrideY, rowsY, kLumaMargin, kLumaMargin, "preBlockTypeFra.pcBuffer[0]");
    }
    st->pcU[i] = AllocPlane(enc, st->pcStrideC, rowsY / 2, kChromaMargin, kChromaMargin,
                            "preBlockTypeFra.pcBuffer[i]");
    st->lowres[i] = AllocPlane(enc, st->lowresStride, lowRows, kLowresMargin, kLowresMargin, "lowResBuf");
    if (st->pcY[i] == nullptr || st->pcU[i] == nullptr) return QZE_NO_MEMORY;
    if (st->lowres[i] == nullptr) {
      QZE_LOGE(log, "MallocForFrameLowRes err!\n");
      return QZE_NO_MEMORY;
    }
  }
  const int32_t blocks = ((maxW + kBlock - 1) / kBlock) * ((maxH + kBlock - 1) / kBlock);
  st->maxBlocks16 = blocks;
  st->maxCtus = enc->maxCtuCount;
  const uint64_t perCtu16 = static_cast<uint64_t>(enc->maxCtuCount) * 16;
  st->lowresCtuType = static_cast<uint16_t*>(EncAlloc(enc, (blocks + 3) * sizeof(uint16_t), "lowresCtuType"));
  st->lastLowresCtuType =
      static_cast<uint16_t*>(EncAlloc(enc, (blocks + 3) * sizeof(uint16_t), "lastLowresCtuType"));
  st->textureInfoCu16Buf = static_cast<uint32_t*>(EncAlloc(enc, perCtu16 * sizeof(uint32_t), "textureInfoCu16Buf"));
  st->prevTextureInfo = static_cast<uint32_t*>(EncAlloc(enc, perCtu16 * sizeof(uint32_t), "textureInfoCu16Buf"));
  st->isAtSearchLine[0] = static_cast<int32_t*>(EncAlloc(enc, maxW * sizeof(int32_t), "isAtSearchLine"));
  st->isAtSearchLine[1] = static_cast<int32_t*>(EncAlloc(enc, maxW * sizeof(int32_t), "isAtSearchLine"));
  st->lcuTypeArray = static_cast<int32_t*>(
      EncAlloc(enc, perCtu16 * sizeof(int32_t), "encObj->preBlockTypeEnc.lcuTypeArray"));
  st->stLcuType = static_cast<LcuTypeRecord*>(
      EncAlloc(enc, static_cast<uint64_t>(enc->maxCtuCount) * sizeof(LcuTypeRecord), "preBlockTypeEnc.stLcuType"));
  st->interLcu16RasterType = static_cast<uint8_t*>(EncAlloc(enc, blocks + 3, "interLcu16RasterType"));
  st->interLcu8RasterType = static_cast<uint8_t*>(EncAlloc(enc, 4 * (blocks + 3), "interLcu8RasterType"));
  st->rowHashes = static_cast<uint64_t*>(EncAlloc(enc, static_cast<uint64_t>(maxH) * sizeof(uint64_t), "rowHashes"));
  if (st->rowHashes == nullptr) return QZE_NO_MEMORY;
  if (st->lowresCtuType == nullptr || st->lastLowresCtuType == nullptr || st->textureInfoCu16Buf == nullptr ||
      st->prevTextureInfo == nullptr || st->isAtSearchLine[0] == nullptr || st->isAtSearchLine[1] == nullptr ||
      st->lcuTypeArray == nullptr || st->stLcuType == nullptr || st->interLcu16RasterType == nullptr ||
      st->interLcu8RasterType == nullptr) {
    return QZE_NO_MEMORY;
  }
  st->iPlayerWindowsIdx = -1;
  st->cur = 0;
  st->prev = 1;
  st->frameSccType = kFrameSccNatural;
  st->textureRatio = 1.0f;
  // The still-picture skip follows the control parameter skipStaticFrameOn
  // alone: nothing else would ever open this gate.
  st->stillSkipEnable = 1;
  return QZE_OK;
}

// ------------------------------------------------------------ window inputs

void ClipInputPlayerWindowPosParams(Qz265EncoderObject* enc, const QZE_InputFrame* input) {
  PreProcessState* st = enc->preState;
  const int32_t w = enc->picWidth;
  const int32_t h = enc->picHeight;
  if (input->iPlayerWindowsIdx < -1) {
    QZE_LOGE(enc->params.logCallback,
             "H265E_Process: Input parameter iPlayerWindowsIdx illegal! iPlayerWindowsIdx %d\n",
             input->iPlayerWindowsIdx);
    return;
  }
  if (input->iPlayerWindowsIdx > kMaxPlayerWindowIdx) {
    std::memset(st->stPlayerWindow, 0, sizeof(st->stPlayerWindow));
    return;
  }
  st->iPlayerWindowsIdx = input->iPlayerWindowsIdx;
  const QZE_Window& in = input->stPlayerWindow;
  if (in.left >= 0 && in.right <= w && in.top >= 0 && in.bottom <= h) {
    st->stPlayerWindow[kLeft] = in.left;
    st->stPlayerWindow[kTop] = in.top;
    st->stPlayerWindow[kRight] = in.right;
    st->stPlayerWindow[kBottom] = in.bottom;
    return;
  }
  st->stPlayerWindow[kLeft] = Clamp(in.left, 0, w);
  st->stPlayerWindow[kRight] = Clamp(in.right, 0, w);
  st->stPlayerWindow[kTop] = Clamp(in.top, 0, h);
  st->stPlayerWindow[kBottom] = Clamp(in.bottom, 0, h);
  if (std::min(in.left, w) <= 0 && std::min(in.right, w) <= 0) {
    st->iPlayerWindowsIdx = -1;
    QZE_LOGE(enc->params.logCallback, "H265E_Process:  stPlayerWindow pos illegal!\n");
  }
}

void ClipInputForegroundWindowParams(Qz265EncoderObject* enc, const QZE_InputFrame* input) {
  PreProcessState* st = enc->preState;
  const int32_t w = enc->picWidth;
  const int32_t h = enc->picHeight;
  const QZE_Window& in = input->stForegroundWindow;
  st->stForegroundWindow[kLeft] = Clamp(in.left, 0, w);
  st->stForegroundWindow[kTop] = Clamp(in.top, 0, h);
  st->stForegroundWindow[kRight] = Clamp(in.right, 0, w);
  st->stForegroundWindow[kBottom] = Clamp(in.bottom, 0, h);
}

void AlignInputForegroundWindowPlayerWindow(Qz265EncoderObject* enc) {
  PreProcessState* st = enc->preState;
  for (int32_t i = 0; i < 4; ++i) {
    st->stForegroundWindow[i] = AlignUp(st->stForegroundWindow[i], kWindowAlign);
    st->stPlayerWindow[i] = AlignDown(st->stPlayerWindow[i], kWindowAlign);
  }
}

int32_t BackupLastFramePreProcessingResult(Qz265EncoderObject* enc, const QZE_InputFrame* input) {
  if (input->isForegroundWindowMoving > 1) {
    QZE_LOGE(enc->params.logCallback,
             "H265E_Process: Input parameter isForegroundWindowMoving illegal! "
             "isForegroundWindowMoving %d\n",
             static_cast<int32_t>(input->isForegroundWindowMoving));
    return QZE_FAIL;
  }
  PreProcessState* st = enc->preState;
  st->prevForegroundWindowMoving = st->isForegroundWindowMoving;
  st->isForegroundWindowMoving = input->isForegroundWindowMoving;
  if (st->isForegroundWindowMoving != 0 && st->prevForegroundWindowMoving != 0) {
    st->fgWindowMovingState = 1;
  } else if (st->isForegroundWindowMoving == 0 && st->prevForegroundWindowMoving == 0) {
    st->fgWindowMovingState = 0;
  }
  ClipInputPlayerWindowPosParams(enc, input);
  ClipInputForegroundWindowParams(enc, input);
  AlignInputForegroundWindowPlayerWindow(enc);
  return QZE_OK;
}

uint8_t JudgeMovingWindowUnchanged(const PreProcessState* st) {
  const int32_t* r = st->changedRegion;
  for (const auto& h : st->regionHistory) {
    if (std::abs(r[kLeft] - h[kLeft]) <= 2 && std::abs(r[kTop] - h[kTop]) <= 2 &&
        std::abs(r[kRight] - h[kRight]) <= 2 && std::abs(r[kBottom] - h[kBottom]) <= 2) {
      return 1;
    }
  }
  return 0;
}

// ------------------------------------------------------------ the analysis

int32_t PreProcessingAndBlockClassificationToCurFrame(Qz265EncoderObject* enc, FrameEncCtx* frame) {
  PreProcessState* st = enc->preState;
  frame->skipFrameFlag = 0;
  frame->sceneChangeFlag = 0;
  frame->sceneCutBase = 0;
  if (st == nullptr || frame->encFrame == nullptr) return QZE_OK;
  PrepareGeometry(st, enc);
  const bool first = st->picCount == 0;
  ++st->picCount;
  st->sceneCutFlag = 0;
  st->frameSadRing[st->frameSadIndex] = st->frameSad;
  st->frameSadIndex = (st->frameSadIndex + 1) % 5;
  st->frameSad = 0;
  st->rawSad = 0;
  const bool scc = enc->tools.paletteOn != 0 || enc->tools.sccCurPicRefOn != 0;
  if (scc) std::swap(st->cur, st->prev);
  if (first) {
    st->lowMotionRun = 0;
    st->sceneChangeCountdown = 0;
  }
  const uint8_t prevFixedQp =
      enc->parcHandle != nullptr && enc->parcHandle->rateControl != nullptr ? enc->parcHandle->rateControl->isFixedQp : 1;
  FrameOrgCopyToPcPlane(st, frame);
  if (!scc) {
    // Only the texture measure, which rate control reads.
    UpdateTextureMeasure(st, frame, prevFixedQp, false);
    frame->complexityJumpCountdown = 0;
    frame->contentClass = 0;
    return QZE_OK;
  }
  const int32_t words = st->blockCount + 3;
  if (st->prevWasIntra != 0) {
    std::memset(st->lastLowresCtuType, 0, static_cast<size_t>(words) * sizeof(uint16_t));
  } else {
    std::memcpy(st->lastLowresCtuType, st->lowresCtuType, static_cast<size_t>(words) * sizeof(uint16_t));
  }
  InitLowresFrame(st);
  DetectChangedBlocks(st, frame, first);
  RefineChangedRegion(st);
  MarkMovingRegion(st);
  ComputePictureStatistics(st);
  UpdateTextureMeasure(st, frame, prevFixedQp, true);
  DetectVideoContent(st);
  DetectScroll(st);
  DetectSceneChange(enc, st, frame, first);
  DecideStillSkip(enc, st, frame);

  ClassifyBlocksByBlockHistAnalyze(enc, frame);
  // Little change, or a changed region that holds natural content: block
  // copies within the picture are not worth searching. The frame's own
  // sccCurPicRefOn stays: the parameter sets declare the current picture a
  // reference, so the decoder lists it whatever this picture searches, and
  // the encoder's reference list must match.
  st->curPicRefSearchOn = frame->sccCurPicRefOn;
  if ((frame->frameType == kFrameAltP || frame->frameType == kFrameP) &&
      (st->changedBlockRatio < 0.35 || (st->reclassifiedRegion != 0 && st->frameSccType == kFrameSccNatural))) {
    st->curPicRefSearchOn = 0;
  }
  BlockTypeDecideDoAllCtu(enc, frame);

  frame->skipFrameFlag = st->skipFrameFlag;
  frame->sceneChangeFlag = st->sceneChangeFlag;
  frame->contentClass = st->contentClass;
  frame->complexityJumpCountdown = st->complexityJumpCountdown;
  st->prevWasIntra = IsIntraFrame(frame->frameType) ? 1 : 0;
  return QZE_OK;
}

}  // namespace qze

#include "codecs/screen_encoder/h265encoder/scc_pal.h"

#include <algorithm>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/cabac.h"
#include "codecs/screen_encoder/h265encoder/cu_search.h"
#include "codecs/screen_encoder/h265encoder/ebac_rdo.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/entropy.h"
#include "codecs/screen_encoder/h265encoder/frame.h"
#include "codecs/screen_encoder/h265encoder/intra.h"
#include "codecs/screen_encoder/h265encoder/scc_ibc.h"
#include "codecs/screen_encoder/h265encoder/scc_pal_reuse.h"
#include "codecs/screen_encoder/h265encoder/slice.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

constexpr uint64_t kPaletteRefusedCost = 0xFFFFFFFFu;
constexpr int32_t kEscapeScale[6] = {40, 45, 51, 57, 64, 72};
constexpr int32_t kQuantScale[6] = {26214, 23302, 20560, 18396, 16384, 14564};

inline int32_t Sq(int32_t v) { return v * v; }

inline int32_t ColourDistance(int32_t y0, int32_t u0, int32_t v0, int32_t y1, int32_t u1, int32_t v1) {
  return Sq(y0 - y1) + Sq(u0 - u1) + Sq(v0 - v1);
}

int32_t ChromaQpOf(const CtuEncodeContext* ctu, int32_t qp, int32_t comp) {
  const PpsRecord& pps = ctu->enc->pps;
  int32_t q = qp + (comp == 1 ? pps.pps_cb_qp_offset : pps.pps_cr_qp_offset);
  q = q < 0 ? 0 : (q > 57 ? 57 : q);
  return ChromaQpFromLuma(q);
}

// One cluster of similar colours: its first colour, how many luma samples
// joined, and the sums of their colours (chroma weighted towards the
// co-sited samples).
struct Cluster {
  int32_t repY, repU, repV;
  int32_t count, weight;
  int32_t sumY, sumU, sumV;
};

struct PaletteWork {
  Cluster cluster[kPaletteMaxClusters];
  int32_t clusterCount;
  int16_t sampleCluster[1024];
  int32_t rank[kPaletteMaxClusters];
  int32_t entryOf[kPaletteMaxClusters];  // palette entry of each cluster, -1 when dropped
  int16_t raster[1024];                    // index map in raster order
  int16_t transposed[1024];
  uint8_t copyH[1024], copyV[1024];
  uint16_t lengthH[1024], lengthV[1024];
};

// Squared error and escape levels of one sample at (x, y) in the CU.
struct EscapeChoice {
  uint8_t level[3];
  int32_t sse;
  int32_t bins;
};

EscapeChoice PriceEscape(int32_t y, int32_t u, int32_t v, bool chroma, int32_t qp) {
  EscapeChoice e{};
  const int32_t s[3] = {y, u, v};
  for (int32_t c = 0; c < (chroma ? 3 : 1); ++c) {
    e.level[c] = QuantizeEscape(s[c], qp);
    e.sse += Sq(s[c] - ReconstructEscape(e.level[c], qp));
    e.bins += g_escapeNumBins[e.level[c]];
  }
  return e;
}

// Clusters the CU's colours, keeps the most frequent ones as the palette
// and assigns every sample an entry or an escape. Answers false when the CU
// has too many colours.
bool DerivePalette(CtuEncodeContext* ctu, CuContext* cu, PaletteWork* w) {
  PaletteCuData* pal = cu->pal;
  const int32_t n = cu->width;
  const int32_t ox = cu->puX[0];
  const int32_t oy = cu->puY[0];
  // Set 4 pictures the classification did not find to be screen content
  // cluster with the next QP's error limit: fewer, broader clusters where
  // colours vary smoothly.
  const bool broader = ctu->enc->tools.effectiveQualitySet == 4 && GetFrameSccType(ctu->frame) != kFrameSccScreen;
  const int32_t e = g_errLimit[std::min<int32_t>(cu->qp + (broader ? 1 : 0), 51)];
  const int64_t e3sq = 3 * static_cast<int64_t>(e) * e;
  // Only the co-sited sample's chroma is reconstructed: with the
  // rate-distortion search of set 3 its weight all but decides a cluster's
  // chroma.
  const int32_t cositedWeight = ctu->enc->tools.effectiveQualitySet == 3 ? 32 : 4;
  w->clusterCount = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t Y = ctu->orgY[(oy + y) * kCtuSize + ox + x];
      const int32_t ci = ((oy + y) >> 1) * (kCtuSize / 2) + ((ox + x) >> 1);
      const int32_t U = ctu->orgU[ci];
      const int32_t V = ctu->orgV[ci];
      const bool cosited = (x & 1) == 0 && (y & 1) == 0;
      const int32_t cw = cosited ? cositedWeight : 1;
      int32_t k = 0;
      for (; k < w->clusterCount; ++k) {
        const Cluster& c = w->cluster[k];
        if (std::abs(Y - c.repY) < e && std::abs(U - c.repU) < e && std::abs(V - c.repV) < e) break;
      }
      if (k == w->clusterCount) {
        if (w->clusterCount == kPaletteMaxClusters) return false;
        w->cluster[k] = Cluster{Y, U, V, 0, 0, 0, 0, 0};
        ++w->clusterCount;
      }
      Cluster& c = w->cluster[k];
      ++c.count;
      c.sumY += Y;
      c.sumU += cw * U;
      c.sumV += cw * V;
      c.weight += cw;
      w->sampleCluster[y * n + x] = static_cast<int16_t>(k);
    }
  }
  // Most frequent first; equal counts keep their order.
  int32_t order[kPaletteMaxClusters];
  for (int32_t k = 0; k < w->clusterCount; ++k) order[k] = k;
  // An insertion sort: stable, in place (no temporary buffer), and short
  // for the at most 125 clusters.
  for (int32_t i = 1; i < w->clusterCount; ++i) {
    const int32_t k = order[i];
    int32_t j = i;
    while (j > 0 && w->cluster[order[j - 1]].count < w->cluster[k].count) {
      order[j] = order[j - 1];
      --j;
    }
    order[j] = k;
  }
  const RowEncCtx* row = ctu->row;
  pal->size = 0;
  for (int32_t r = 0; r < w->clusterCount; ++r) {
    const int32_t k = order[r];
    w->entryOf[k] = -1;
    if (r >= kPaletteMaxSize) continue;
    const Cluster& c = w->cluster[k];
    int32_t Y = (c.sumY + c.count / 2) / c.count;
    int32_t U = (c.sumU + c.weight / 2) / c.weight;
    int32_t V = (c.sumV + c.weight / 2) / c.weight;
    // A predictor colour close enough is taken as it is: reusing it costs
    // far fewer bits than sending a new entry.
    int32_t best = e;
    int32_t bestIdx = -1;
    for (int32_t i = 0; i < row->predPalSize && i < kPaletteMaxEntries; ++i) {
      const int32_t d = ColourDistance(Y, U, V, row->predPalEntry[i], row->predPalEntry[kPaletteMaxEntries + i],
                                       row->predPalEntry[2 * kPaletteMaxEntries + i]);
      if (d < best) {
        best = d;
        bestIdx = i;
        if (d <= 1) break;
      }
    }
    if (bestIdx >= 0) {
      Y = row->predPalEntry[bestIdx];
      U = row->predPalEntry[kPaletteMaxEntries + bestIdx];
      V = row->predPalEntry[2 * kPaletteMaxEntries + bestIdx];
    }
    int32_t entry = 0;
    for (; entry < pal->size; ++entry) {
      if (pal->entry[0][entry] == Y && pal->entry[1][entry] == U && pal->entry[2][entry] == V) break;
    }
    if (entry == pal->size) {
      pal->entry[0][entry] = static_cast<uint8_t>(Y);
      pal->entry[1][entry] = static_cast<uint8_t>(U);
      pal->entry[2][entry] = static_cast<uint8_t>(V);
      ++pal->size;
    }
    w->entryOf[k] = entry;
  }
  if (pal->size == 0 || pal->size > kPaletteMaxSize) return false;
  pal->escapePresent = 0;
  const int32_t qp = cu->qp;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t k = w->sampleCluster[y * n + x];
      if (w->entryOf[k] >= 0) {
        w->raster[y * n + x] = static_cast<int16_t>(w->entryOf[k]);
        continue;
      }
      const int32_t Y = ctu->orgY[(oy + y) * kCtuSize + ox + x];
      const int32_t ci = ((oy + y) >> 1) * (kCtuSize / 2) + ((ox + x) >> 1);
      const int32_t U = ctu->orgU[ci];
      const int32_t V = ctu->orgV[ci];
      int32_t nearest = 0;
      int32_t dist = 0x7FFFFFFF;
      for (int32_t i = 0; i < pal->size; ++i) {
        const int32_t d = ColourDistance(Y, U, V, pal->entry[0][i], pal->entry[1][i], pal->entry[2][i]);
        if (d < dist) {
          dist = d;
          nearest = i;
          if (d < e / 2) break;
        }
      }
      int16_t index = static_cast<int16_t>(nearest);
      if (dist > e3sq) {
        const EscapeChoice esc = PriceEscape(Y, U, V, (x & 1) == 0 && (y & 1) == 0, qp);
        const uint64_t rate = (cu->integerLambda * static_cast<uint64_t>(esc.bins) + 0x8000) >> 16;
        if (static_cast<uint64_t>(esc.sse) + rate < static_cast<uint64_t>(dist)) {
          index = kPaletteEscape;
          pal->escapePresent = 1;
        }
      }
      w->raster[y * n + x] = index;
    }
  }
  return true;
}

// Quantises the escapes of the chosen map and reconstructs the CU into its
// reconstruction buffer (Y, then U and V).
void ReconstructPalette(CtuEncodeContext* ctu, CuContext* cu) {
  PaletteCuData* pal = cu->pal;
  const int32_t n = cu->width;
  const int32_t ox = cu->puX[0];
  const int32_t oy = cu->puY[0];
  const int32_t cn = n / 2;
  uint8_t* recY = cu->rec;
  uint8_t* recU = recY + n * n;
  uint8_t* recV = recU + cn * cn;
  const int32_t qp[3] = {cu->qp, ChromaQpOf(ctu, cu->qp, 1), ChromaQpOf(ctu, cu->qp, 2)};
  pal->escapeCount = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t m = pal->transpose != 0 ? x * n + y : y * n + x;
      const int32_t index = pal->indexMap[m];
      const bool cosited = (x & 1) == 0 && (y & 1) == 0;
      const int32_t ci = ((oy + y) >> 1) * (kCtuSize / 2) + ((ox + x) >> 1);
      if (index != kPaletteEscape) {
        recY[y * n + x] = pal->entry[0][index];
        if (cosited) {
          recU[(y / 2) * cn + x / 2] = pal->entry[1][index];
          recV[(y / 2) * cn + x / 2] = pal->entry[2][index];
        }
        continue;
      }
      ++pal->escapeCount;
      const int32_t s[3] = {ctu->orgY[(oy + y) * kCtuSize + ox + x], ctu->orgU[ci], ctu->orgV[ci]};
      for (int32_t c = 0; c < (cosited ? 3 : 1); ++c) {
        pal->escapeLevel[c][m] = QuantizeEscape(s[c], qp[c]);
        const uint8_t r = ReconstructEscape(pal->escapeLevel[c][m], qp[c]);
        if (c == 0) {
          recY[y * n + x] = r;
        } else {
          (c == 1 ? recU : recV)[(y / 2) * cn + x / 2] = r;
        }
      }
    }
  }
}

uint32_t CountReusable(const RowEncCtx* row, const PaletteCuData* pal) {
  uint32_t reused = 0;
  for (int32_t e = 0; e < pal->size; ++e) {
    for (int32_t i = 0; i < row->predPalSize && i < kPaletteMaxEntries; ++i) {
      if (row->predPalEntry[i] == pal->entry[0][e] && row->predPalEntry[kPaletteMaxEntries + i] == pal->entry[1][e] &&
          row->predPalEntry[2 * kPaletteMaxEntries + i] == pal->entry[2][e]) {
        ++reused;
        break;
      }
    }
  }
  return reused;
}

// A palette flattens what it cannot hold: on an 8x8 block the classification
// found flat (one level or a few close ones, such as a soft gradient), a
// palette that leaves a visible error there is refused.
constexpr uint64_t kFlatBlockMaxSadY = 40;
constexpr uint64_t kFlatBlockMaxSadC = 18;

bool SpoilsFlatBlock(const CtuEncodeContext* ctu, const CuContext* cu) {
  const LcuTypeRecord* types = GetLcuTypeRecord(ctu->frame, static_cast<int32_t>(ctu->ctuAddr));
  if (types == nullptr || cu->width < 8) return false;
  const uint32_t k = QZE_GetKernelType();
  const int32_t n = cu->width;
  const int32_t cn = n / 2;
  const int32_t size8 = GetBlockSize(8, 8);
  const int32_t size4 = GetBlockSize(4, 4);
  const int32_t blocks = (n / 8) * (n / 8);
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t z = cu->zpos + 4 * i;  // first 4x4 unit of the i-th 8x8
    if (types->type8[z / 4] != kBlockTypeFlat) continue;
    const int32_t raster = g_zscanToRaster[z];
    const int32_t x = g_rasterToPelX[raster];
    const int32_t y = g_rasterToPelY[raster];
    const int32_t lx = x - cu->puX[0];
    const int32_t ly = y - cu->puY[0];
    const uint8_t* recY = cu->rec + ly * n + lx;
    const uint8_t* recU = cu->rec + n * n + (ly / 2) * cn + lx / 2;
    const uint8_t* recV = recU + cn * cn;
    const int32_t coff = (y / 2) * (kCtuSize / 2) + x / 2;
    const uint64_t sadY = g_wrapCalSadKernel[k][size8](ctu->orgY + y * kCtuSize + x, kCtuSize, recY, n, 8, 8);
    const uint64_t sadU = g_wrapCalSadKernel[k][size4](ctu->orgU + coff, kCtuSize / 2, recU, cn, 4, 4);
    const uint64_t sadV = g_wrapCalSadKernel[k][size4](ctu->orgV + coff, kCtuSize / 2, recV, cn, 4, 4);
    if (sadY > kFlatBlockMaxSadY || sadU > kFlatBlockMaxSadC || sadV > kFlatBlockMaxSadC) return true;
  }
  return false;
}

// The cost from sums of absolute differences and a count of the bits the
// palette, the runs and the escapes take.
uint64_t FastPaletteCost(CtuEncodeContext* ctu, CuContext* cu) {
  const PaletteCuData* pal = cu->pal;
  const uint32_t k = QZE_GetKernelType();
  const int32_t n = cu->width;
  const int32_t cn = n / 2;
  const uint8_t* orgY = ctu->orgY + cu->puY[0] * kCtuSize + cu->puX[0];
  const int32_t coff = (cu->puY[0] / 2) * (kCtuSize / 2) + cu->puX[0] / 2;
  uint64_t sad = g_wrapCalSadKernel[k][cu->sizeIdx](orgY, kCtuSize, cu->rec, n, n, n);
  sad += g_wrapCalSadKernel[k][cu->chromaSizeIdx](ctu->orgU + coff, kCtuSize / 2, cu->rec + n * n, cn, cn, cn);
  sad += g_wrapCalSadKernel[k][cu->chromaSizeIdx](ctu->orgV + coff, kCtuSize / 2, cu->rec + n * n + cn * cn, cn,
                                                  cn, cn);
  uint32_t runs = 0;
  uint32_t runBits = 0;
  for (int32_t s = 0; s < n * n; s += pal->runLength[s] + 1) {
    ++runs;
    runBits += IbcComponentBits(pal->runLength[s]);
  }
  const uint32_t reused = CountReusable(ctu->row, pal);
  double bits = runs + runBits + pal->escapeCount + 8.0 * pal->size - 7.0 * reused;
  if (IsIntraFrame(ctu->frameType)) bits = static_cast<double>(static_cast<uint32_t>(bits * 1.3));
  cu->bits = static_cast<uint32_t>(bits);
  uint64_t cost = static_cast<uint64_t>(static_cast<double>(sad) * 1.4 +
                                        static_cast<double>((cu->sqrtLambda * uint64_t{cu->bits} + 0x8000) >> 16));
  // Few colours favour the palette, except in pictures of natural content.
  if (pal->size <= 4 && ctu->frame->contentClass != 1) cost /= 2;
  cu->distortion = sad;
  return cost;
}

uint64_t FullPaletteCost(CtuEncodeContext* ctu, CuContext* cu) {
  const uint32_t k = QZE_GetKernelType();
  const int32_t n = cu->width;
  const int32_t cn = n / 2;
  const uint8_t* orgY = ctu->orgY + cu->puY[0] * kCtuSize + cu->puX[0];
  const int32_t coff = (cu->puY[0] / 2) * (kCtuSize / 2) + cu->puX[0] / 2;
  const int32_t s = 31 - __builtin_clz(static_cast<uint32_t>(n)) - 2;
  const uint64_t sseY = g_wrapCalResiSquareSumKernel[k][s](orgY, kCtuSize, cu->rec, n, n, n);
  const uint64_t sseU = g_wrapCalResiSquareSumKernel[k][s - 1](ctu->orgU + coff, kCtuSize / 2, cu->rec + n * n, cn, cn, cn);
  const uint64_t sseV =
      g_wrapCalResiSquareSumKernel[k][s - 1](ctu->orgV + coff, kCtuSize / 2, cu->rec + n * n + cn * cn, cn, cn, cn);
  const uint64_t weight = ctu->slice->chromaDistWeightQ16;
  cu->distortion = sseY + ((sseU * weight + 0x8000) >> 16) + ((sseV * weight + 0x8000) >> 16);
  EbacState* work = &ctu->engines[cu->depth][kWorkEngine];
  CopyFromRd(work, &ctu->engines[cu->depth][kStartEngine]);
  BindEstimation(ctu, work);
  ResetBits(ctu->binding.engine);
  if (ctu->sliceType != kSliceI) {
    EncodeBin(&ctu->binding, 0, ctu->binding.ctxModels + CTX_SKIP_FLAG + SkipFlagCtxInc(ctu, cu));
    CabacPredModeFlag(ctu, 1);
  }
  CabacCuSccPLT(ctu, cu);
  cu->bits = GetNumberOfBitsRd(ctu->binding.engine);
  return RdCost(cu->distortion, cu->integerLambda, cu->bits);
}

}  // namespace

uint8_t QuantizeEscape(int32_t sample, int32_t qp) {
  const int32_t per = qp / 6;
  const int32_t level = (sample * kQuantScale[qp % 6] + (8192 << per)) >> (per + 14);
  return static_cast<uint8_t>(level < 0 ? 0 : (level > 255 ? 255 : level));
}

uint8_t ReconstructEscape(int32_t level, int32_t qp) {
  const int32_t v = (((level * kEscapeScale[qp % 6]) << (qp / 6)) + 32) >> 6;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int32_t BuildPaletteRuns(const int16_t* map, int32_t n, uint8_t* runCopy, uint16_t* runLength) {
  const int32_t total = n * n;
  // Palette CUs are 8 to 32 wide: the traverse scan's row and column come
  // from shifts (any other width by division).
  const bool power = n > 0 && (n & (n - 1)) == 0;
  const int32_t shift = power ? 31 - __builtin_clz(static_cast<uint32_t>(n)) : 0;
  auto at = [n, power, shift](int32_t s) {
    const int32_t y = power ? s >> shift : s / n;
    const int32_t i = power ? s & (n - 1) : s % n;
    return y * n + ((y & 1) == 0 ? i : n - 1 - i);
  };
  int32_t sum = 0;
  for (int32_t s = 0; s < total;) {
    const int32_t m = at(s);
    const int16_t v = map[m];
    int32_t indexRun = 0;
    while (s + indexRun + 1 < total && map[at(s + indexRun + 1)] == v) ++indexRun;
    int32_t copyRun = 0;
    if (m >= n) {
      while (s + copyRun < total) {
        const int32_t mm = at(s + copyRun);
        if (map[mm] != map[mm - n]) break;
        ++copyRun;
      }
    }
    if (indexRun < copyRun) {
      runCopy[s] = 1;
      runLength[s] = static_cast<uint16_t>(copyRun - 1);
    } else {
      runCopy[s] = 0;
      runLength[s] = static_cast<uint16_t>(indexRun);
    }
    sum += runLength[s];
    s += runLength[s] + 1;
  }
  return sum;
}

int32_t DoPaletteMode(CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  CuContext* cu = GetCuPtr(ctu, depth, 0, zpos, kRecordPalette);
  if (cu->pal == nullptr || cu->width < 8 || cu->width > 32) return -1;
  InitCu(ctu, cu, zpos, kPredPalette);
  PaletteCuData* pal = cu->pal;
  pal->palDone = 0;
  pal->mapReused = 0;
  const int32_t n = cu->width;
  // Inside a palette CU just derived, its map is taken over: the CU keeps
  // the enclosing CU's scan and its runs are measured on that map alone.
  bool reused = false;
  if (ctu->enc->tools.paletteMapReuseOn != 0) {
    const int32_t src = JudgeLastCuPltAvail(ctu, cu);
    reused = src != kPalReuseNone && MapPalIndexPerPixelFromLastCuOrCu32(ctu, cu, src) == 0;
  }
  if (reused) {
    ctu->enc->paletteMapReuses.fetch_add(1, std::memory_order_relaxed);
    BuildPaletteRuns(pal->indexMap, n, pal->runCopy, pal->runLength);
  } else {
    PaletteWork w;
    if (!DerivePalette(ctu, cu, &w)) return -1;
    for (int32_t y = 0; y < n; ++y) {
      for (int32_t x = 0; x < n; ++x) w.transposed[x * n + y] = w.raster[y * n + x];
    }
    // The scan whose runs cover the map with fewer, longer runs: the smaller
    // sum of run lengths means more runs, so the larger sum wins; ties keep
    // the horizontal scan.
    const int32_t sumH = BuildPaletteRuns(w.raster, n, w.copyH, w.lengthH);
    const int32_t sumV = BuildPaletteRuns(w.transposed, n, w.copyV, w.lengthV);
    pal->transpose = sumV > sumH ? 1 : 0;
    const size_t bytes = static_cast<size_t>(n) * n;
    std::memcpy(pal->indexMap, pal->transpose != 0 ? w.transposed : w.raster, bytes * sizeof(int16_t));
    std::memcpy(pal->runCopy, pal->transpose != 0 ? w.copyV : w.copyH, bytes);
    std::memcpy(pal->runLength, pal->transpose != 0 ? w.lengthV : w.lengthH, bytes * sizeof(uint16_t));
  }
  RecordLastPalCu(ctu, cu);
  ReconstructPalette(ctu, cu);
  pal->escapePresent = pal->escapeCount > 0 ? 1 : 0;
  cu->paletteUsed = 1;
  const bool fast = ctu->enc->tools.noRdoFlag != 0;
  if (fast && SpoilsFlatBlock(ctu, cu)) {
    // Costed and refused: it never becomes the depth's best.
    cu->cost = kPaletteRefusedCost;
    pal->palDone = 1;
    ctu->enc->paletteFlatRefusals.fetch_add(1, std::memory_order_relaxed);
    return 0;
  }
  cu->cost = fast ? FastPaletteCost(ctu, cu) : FullPaletteCost(ctu, cu);
  cu->palSyntaxBits = static_cast<uint16_t>(cu->bits > 0xFFFFu ? 0xFFFFu : cu->bits);
  pal->palDone = 1;
  CuContext* best = ctu->bestCu[depth];
  if (best != nullptr && best->cost <= cu->cost) return 0;
  if (!fast) CopyFromRd(&ctu->engines[depth][kBestEngine], &ctu->engines[depth][kWorkEngine]);
  UpdateBestCuBuffer(ctu, cu);
  ctu->bestCu[depth] = cu;
  return 0;
}

}  // namespace qze

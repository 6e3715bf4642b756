/*
 * Settles, before a CTU is searched, which of its blocks stay whole and which split, from block
 * types and luma gradients. SelCuDepth resets the maps in ctu->sccDepth, loads the picture's
 * classification, takes the 8x8 gradient verdicts and runs one of two rule sets. Both work
 * upwards, 8x8 then 16x16 then 32x32, each level reading the types and splits just written below
 * it. GetBoundaryCurrentDepthAndSplitFlagScc later only looks the results up, so with noRdoFlag
 * set the maps must already belong to this CTU. The image rules also read angleClass, which
 * CalAngIndexFor32x32Block has to fill beforehand.
 */
#include "codecs/screen_encoder/h265encoder/scc_depth_rules.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/h265encoder/block_classification.h"
#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/preprocess.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"
#include "codecs/screen_encoder/h265encoder/table.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

// Gradient limits of the 8x8 verdicts.
constexpr int32_t kEdgeTestMaxActivity = 49;
constexpr uint32_t kStrongEdge = 51;
// The two spread limits are adjacent integers, so every spread is either low or high; the case
// left over in Cu8SplitFromGradients is one direction of each kind.
constexpr int32_t kLowSpread = 79;
constexpr int32_t kHighSpread = 80;
// In quality set 4 this activity or less cancels the split; set 3 uses the higher limit below, but
// only for blocks without counted edges.
constexpr int32_t kSet4FlatActivity = 29;
constexpr int32_t kSet3FlatActivity = 49;
constexpr int32_t kBusyActivity = 134;
// Texture measure at or above which a natural 16x16 may split; below which
// all four of a natural 32x32 keep it whole.
constexpr uint32_t kTexturedCu16 = 48;
constexpr uint32_t kSmoothCu16 = 65;
// Background counts that differ by less than this, or by more than the
// second value, count as one background.
constexpr int32_t kBgNear = 5;
constexpr int32_t kBgFar = 50;

bool IsTextOrFlat(uint8_t t) { return t == kBlockTypeText || t == kBlockTypeFlat; }
bool IsNaturalOrFlat(uint8_t t) { return t == kBlockTypeNatural || t == kBlockTypeFlat; }

// Compares each count with the first one only, not with one another: 10, 6, 14 and 70 pass with
// differences 4, 4 and 60, while a difference from 5 to 50 fails.
bool SameBackground(const uint8_t* counts) {
  for (int32_t i = 1; i < 4; ++i) {
    const int32_t d = std::abs(static_cast<int32_t>(counts[i]) - static_cast<int32_t>(counts[0]));
    if (!(d < kBgNear || d > kBgFar)) return false;
  }
  return true;
}

uint32_t Sum3(const uint16_t* v) { return uint32_t{v[0]} + v[1] + v[2]; }

// The 16x16 rule shared by both rule sets for the mixed, natural and
// textured cases; answers true when it handled the block.
struct Cu16Facts {
  uint8_t t[4];
  bool anyPre;   // any 8x8 gradient verdict set
  bool busy;     // any 8x8 activity above the busy limit
  uint32_t cost; // texture measure
};

// The four 8x8 blocks of 16x16 block k sit at 4k to 4k + 3 in z-order, so k = 5 reads entries 20
// to 23.
Cu16Facts FactsOf16(const SccDepthMaps& m, int32_t k, const uint16_t* intraDirCost16) {
  Cu16Facts f;
  f.anyPre = false;
  f.busy = false;
  for (int32_t i = 0; i < 4; ++i) {
    f.t[i] = m.type8[4 * k + i];
    f.anyPre = f.anyPre || m.split8Pre[4 * k + i] != 0;
    f.busy = f.busy || m.activity8[4 * k + i] > kBusyActivity;
  }
  f.cost = intraDirCost16[k];
  return f;
}

bool AnyOf(const uint8_t* t, uint8_t v) { return t[0] == v || t[1] == v || t[2] == v || t[3] == v; }
bool AllOf(const uint8_t* t, uint8_t v) { return t[0] == v && t[1] == v && t[2] == v && t[3] == v; }
bool AllTextOrFlat(const uint8_t* t) {
  return IsTextOrFlat(t[0]) && IsTextOrFlat(t[1]) && IsTextOrFlat(t[2]) && IsTextOrFlat(t[3]);
}
// Four flat blocks pass here too, as they do in AllTextOrFlat, so callers must test for all flat
// first.
bool NaturalGroup(const uint8_t* t) {
  return IsNaturalOrFlat(t[0]) && IsNaturalOrFlat(t[1]) && IsNaturalOrFlat(t[2]) && IsNaturalOrFlat(t[3]);
}

// A 32x32 of four natural 16x16 blocks stays whole only when all four are
// smooth.
uint8_t Natural32Split(const uint16_t* intraDirCost16, int32_t j) {
  for (int32_t i = 0; i < 4; ++i) {
    if (intraDirCost16[4 * j + i] >= kSmoothCu16) return 1;
  }
  return 0;
}

}  // namespace

// Signs matter only when the magnitudes are equal and not zero: (5, 5) is the same diagonal, (5,
// -5) the opposite one, (5, -3) more horizontal and (0, 0) flat.
int32_t FastGetIntraRoughAng(int32_t hor, int32_t ver) {
  const int32_t a = std::abs(hor);
  const int32_t b = std::abs(ver);
  if (a != 0 && b != 0) {
    if (a == b) return hor == ver ? kAngDiagonalSame : kAngDiagonalOpposite;
    return a > b ? kAngMoreHorizontal : kAngMoreVertical;
  }
  if (a > 0) return kAngHorizontalOnly;
  return b == 0 ? kAngFlat : kAngVerticalOnly;
}

// Results are stored in z-order, so 8x8 block b finds its four classes at 4b to 4b + 3.
void CalAngIndexFor32x32Block(CtuEncodeContext* ctu) {
  const FastAngFn ang = g_wrapCalcFastAng4x4[QZE_GetKernelType()][0];
  for (int32_t z = 0; z < kUnitsPerCtu; ++z) {
    const int32_t r = g_zscanToRaster[z];
    int32_t hor = 0;
    int32_t ver = 0;
    ang(ctu->orgY + g_rasterToPelY[r] * kCtuSize + g_rasterToPelX[r], kCtuSize, &hor, &ver);
    ctu->sccDepth.angleClass[z] = FastGetIntraRoughAng(hor, ver);
  }
}

// Compares the three smallest gradients of a direction with large ones. The 1 added to each low
// sum keeps the divisions defined when those gradients are zero. Lows of 1, 2, 3 and highs of 20,
// 30, 40 give 7 and 90: spread 83, ratio 12.
uint8_t Cu8SplitFromGradients(uint16_t* hor, uint16_t* ver, bool topRow) {
  std::sort(hor, hor + 8);
  std::sort(ver, ver + 8);
  const uint32_t lowH = Sum3(hor) + 1;
  const uint32_t highH = Sum3(hor + 5);
  const uint32_t lowV = Sum3(ver) + 1;
  // On the first row one line has no gradient (a zero among the eight).
  const uint32_t highV = topRow ? Sum3(ver + 4) : Sum3(ver + 5);
  // Signed: a flat block (lows above highs) has no spread at all.
  const int32_t dH = static_cast<int32_t>(highH) - static_cast<int32_t>(lowH);
  const int32_t dV = static_cast<int32_t>(highV) - static_cast<int32_t>(lowV);
  // The quotients are integers, so >= 3 and > 2 ask the same of both directions. With little
  // spread each ratio must reach 3; with one direction spread, 2 is enough; with both spread the
  // block splits whatever the ratios.
  if (dH <= kLowSpread && dV <= kLowSpread) return (highH / lowH >= 3 && highV / lowV > 2) ? 1 : 0;
  if (dH >= kHighSpread && dV >= kHighSpread) return 1;
  return (highH / lowH >= 2 && highV / lowV > 1) ? 1 : 0;
}

void CalculateCtuLumaActivityInHorVerDir(CtuEncodeContext* ctu) {
  const uint32_t k = QZE_GetKernelType();
  SccDepthMaps& m = ctu->sccDepth;
  const EncFrameBuffer* src = ctu->frame->encFrame;
  const int32_t stride = src->stride[0];
  const uint32_t qualitySet = ctu->enc->tools.effectiveQualitySet;
  const bool screen = GetFrameSccType(ctu->frame) == kFrameSccScreen;
  for (int32_t by = 0; by < 8; ++by) {
    for (int32_t bx = 0; bx < 8; ++bx) {
      // The raster index of the block's first 4x4 unit becomes an 8x8 z-order index: bx = 1, by =
      // 0 is unit 2 in raster, 4 in z-order, block 1.
      const int32_t z = g_rasterToZscan[(by * 2) * 16 + bx * 2] >> 2;
      const int32_t x = ctu->pelX + 8 * bx;
      const int32_t y = ctu->pelY + 8 * by;
      // On the picture's first column or row no pixels lie outside on that side, so the kernels
      // are told and the edge test below skips it.
      const bool leftEdge = x == 0;
      const bool topRow = y == 0;
      const uint8_t* block = src->origin[0] + static_cast<int64_t>(y) * stride + x;
      uint16_t hor[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      uint16_t ver[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      const int32_t h = static_cast<int32_t>(g_wrapCalGradInHorDirForCu8x8[k][0](block, stride, leftEdge ? 1 : 0, hor));
      const int32_t v = static_cast<int32_t>(
          g_wrapCalGradInVerDirForCu8x8[k][0](topRow ? block + stride : block, stride, topRow ? 1 : 0, ver));
      // The smaller total counts, so a block that changes strongly in one direction only still
      // passes as quiet.
      const int32_t act = std::min(h, v);
      if (act <= kEdgeTestMaxActivity && screen) {
        // A quiet block against a strong edge just outside it: keep it
        // whole-able for the block tools and let its partitions be tried.
        uint32_t s = 0;
        if (h > v && !leftEdge) {
          // Each pixel of the column to the left is compared with its topmost one, so a step
          // counts once for every row below it: a step of 10 from row 2 on gives 6 x 10 = 60, over
          // the limit.
          for (int32_t r = 1; r < 8; ++r) s += static_cast<uint32_t>(std::abs(block[r * stride - 1] - block[-1]));
        } else if (h <= v && !topRow) {
          s = g_wrapCalGradInHorDirForCu1x8[k][0](block - stride, 0);
        }
        if (s >= kStrongEdge) {
          // A node's flag sits at its first unit plus its depth, here 3. SelCuDepth sets all flags
          // to 1 beforehand, so 0 is the mark.
          ctu->sccNodeFlag[4 * z + 3] = 0;
          m.split8Pre[z] = 1;
          m.activity8[z] = act;
          // Leaving here keeps the split verdict from being cleared by the quality set limits
          // below.
          continue;
        }
      }
      m.activity8[z] = act;
      uint8_t split = Cu8SplitFromGradients(hor, ver, topRow);
      if (qualitySet == 4 && act <= kSet4FlatActivity) split = 0;
      // edgeCount8 comes from the classification record, so it must be loaded before this function
      // runs.
      if (qualitySet == 3 && act <= kSet3FlatActivity && m.edgeCount8[z] == 0) split = 0;
      m.split8Pre[z] = split;
    }
  }
}

void DecideCuTypeForImgFrame(CtuEncodeContext* ctu, const uint16_t* intraDirCost16) {
  SccDepthMaps& m = ctu->sccDepth;
  for (int32_t b = 0; b < 64; ++b) {
    const uint8_t t = m.type8[b];
    if (t == kBlockTypeTexture || t == kBlockTypeNatural) {
      m.split8[b] = m.split8Pre[b];
    } else if (t == kBlockTypeText) {
      m.split8[b] = m.split8Pre[b];
      // Text without a gradient split whose four 4x4 units hold no diagonal or mixed angle is
      // retyped as flat. This must happen before the 16x16 pass, which reads the types.
      if (m.split8Pre[b] == 0) {
        bool smooth = true;
        for (int32_t i = 0; i < 4; ++i) {
          const int32_t a = m.angleClass[4 * b + i];
          smooth = smooth && (a == kAngHorizontalOnly || a == kAngVerticalOnly || a == kAngFlat);
        }
        if (smooth) m.type8[b] = kBlockTypeFlat;
      }
    } else if (t == kBlockTypeFlat) {
      m.split8[b] = 0;
    }
  }
  for (int32_t k = 0; k < 16; ++k) {
    const Cu16Facts f = FactsOf16(m, k, intraDirCost16);
    // A high texture measure alone does not split: with 60, no 8x8 verdict and activities up to
    // 134, the block stays whole.
    const uint8_t textured = (f.cost >= kTexturedCu16 && (f.anyPre || f.busy)) ? 1 : 0;
    if (AnyOf(f.t, kBlockTypeTexture)) {
      m.type16[k] = kBlockTypeTexture;
      m.split16[k] = textured;
    } else if (AllOf(f.t, kBlockTypeFlat)) {
      m.type16[k] = kBlockTypeFlat;
      m.split16[k] = f.anyPre ? 1 : 0;
    } else if (IsTextOrFlat(f.t[0]) && AllTextOrFlat(f.t)) {
      m.type16[k] = kBlockTypeText;
      m.split16[k] = f.anyPre ? 1 : 0;
    } else if (NaturalGroup(f.t)) {
      m.type16[k] = kBlockTypeNatural;
      m.split16[k] = textured;
    } else {
      // Text mixed with natural content ends up here and is split without looking at gradients.
      m.type16[k] = kBlockTypeTexture;
      m.split16[k] = 1;
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    const uint8_t* u = &m.type16[4 * j];
    const bool anySplit = m.split16[4 * j] == 1 || m.split16[4 * j + 1] == 1 || m.split16[4 * j + 2] == 1 ||
                          m.split16[4 * j + 3] == 1;
    if (AnyOf(u, kBlockTypeTexture)) {
      m.type32[j] = kBlockTypeTexture;
      m.split32[j] = anySplit ? 1 : 0;
    } else if (AllOf(u, kBlockTypeFlat)) {
      m.type32[j] = kBlockTypeFlat;
      m.split32[j] = anySplit ? 1 : 0;
    } else if (AllTextOrFlat(u)) {
      m.type32[j] = kBlockTypeText;
      m.split32[j] = anySplit ? 1 : 0;
    } else if (AllOf(u, kBlockTypeNatural)) {
      m.type32[j] = kBlockTypeNatural;
      // Only the texture measure decides here, not the splits below. Four blocks at 50 may each be
      // marked to split, yet the 32x32 stays whole because all are under 65.
      m.split32[j] = Natural32Split(intraDirCost16, j);
    } else {
      // Unlike at 16x16, natural beside flat is no natural group at this level: it becomes texture
      // and splits.
      m.type32[j] = kBlockTypeTexture;
      m.split32[j] = 1;
    }
  }
}

// Differs from the image rules in that 16x16 texture always splits, 16x16 text never does, text is
// not retyped by angle, and background counts can split a 32x32 of text.
void DecideCuTypeForTextFrame(CtuEncodeContext* ctu, const uint16_t* intraDirCost16) {
  SccDepthMaps& m = ctu->sccDepth;
  for (int32_t b = 0; b < 64; ++b) {
    const uint8_t t = m.type8[b];
    if (t == kBlockTypeTexture || t == kBlockTypeNatural || t == kBlockTypeText) {
      m.split8[b] = m.split8Pre[b];
    } else if (t == kBlockTypeFlat) {
      m.split8[b] = 0;
    }
  }
  for (int32_t k = 0; k < 16; ++k) {
    const Cu16Facts f = FactsOf16(m, k, intraDirCost16);
    if (AnyOf(f.t, kBlockTypeTexture)) {
      m.type16[k] = kBlockTypeTexture;
      m.split16[k] = 1;
    } else if (AllOf(f.t, kBlockTypeFlat)) {
      m.type16[k] = kBlockTypeFlat;
      m.split16[k] = f.anyPre ? 1 : 0;
      // The count is passed up only when the four agree; otherwise, and for blocks of other types,
      // bgCount16 keeps the 0 set by SelCuDepth.
      if (SameBackground(&m.bgCount8[4 * k])) m.bgCount16[k] = m.bgCount8[4 * k];
    } else if (IsTextOrFlat(f.t[0]) && AllTextOrFlat(f.t)) {
      // Text keeps its 16x16 whole: palette and block copy code it best.
      m.type16[k] = kBlockTypeText;
      // The 0 also keeps text blocks from counting in anySplit at 32x32.
      m.split16[k] = 0;
    } else if (NaturalGroup(f.t)) {
      m.type16[k] = kBlockTypeNatural;
      m.split16[k] = (f.cost >= kTexturedCu16 && (f.anyPre || f.busy)) ? 1 : 0;
    } else {
      m.type16[k] = kBlockTypeTexture;
      m.split16[k] = 1;
    }
  }
  for (int32_t j = 0; j < 4; ++j) {
    const uint8_t* u = &m.type16[4 * j];
    const bool anySplit = m.split16[4 * j] == 1 || m.split16[4 * j + 1] == 1 || m.split16[4 * j + 2] == 1 ||
                          m.split16[4 * j + 3] == 1;
    if (AnyOf(u, kBlockTypeTexture)) {
      m.type32[j] = kBlockTypeTexture;
      m.split32[j] = anySplit ? 1 : 0;
      // Marks the depth 1 node (first unit 64j, plus 1) where texture meets text or flat content.
      if (AnyOf(u, kBlockTypeText) || AnyOf(u, kBlockTypeFlat)) ctu->sccNodeFlag[64 * j + 1] = 0;
    } else if (AllOf(u, kBlockTypeFlat)) {
      m.type32[j] = kBlockTypeFlat;
      m.split32[j] = anySplit ? 1 : 0;
    } else if (AllTextOrFlat(u)) {
      m.type32[j] = kBlockTypeText;
      // Text blocks enter with count 0, so a flat neighbour with count 20 forces the split, while
      // one with 60 counts as the same background.
      m.split32[j] = (anySplit || !SameBackground(&m.bgCount16[4 * j])) ? 1 : 0;
    } else if (AllOf(u, kBlockTypeNatural)) {
      m.type32[j] = kBlockTypeNatural;
      m.split32[j] = Natural32Split(intraDirCost16, j);
    } else {
      m.type32[j] = kBlockTypeTexture;
      m.split32[j] = 1;
    }
  }
}

void IntraDirCostOfCtu(const CtuEncodeContext* ctu, uint16_t* out16) {
  const PreProcessState* st = ctu->enc->preState;
  for (int32_t k = 0; k < 16; ++k) {
    // z-order index k of a 16x16 inside the CTU: bits x0 y0 x1 y1.
    const int32_t c = (k & 1) | ((k >> 1) & 2);
    // The buffer runs row by row within the CTU: k = 4 gives column 2 and row 0, so entry 2.
    const int32_t r = ((k >> 1) & 1) | ((k >> 2) & 2);
    // Without a buffer the measure stays 0, which the rules take as smooth: a 32x32 of natural
    // blocks is kept whole.
    uint32_t v = 0;
    // The measure is stored CTU by CTU: the CTU's own entries.
    if (st != nullptr && st->textureInfoCu16Buf != nullptr) {
      v = st->textureInfoCu16Buf[ctu->ctuAddr * 16 + 4 * r + c];
    }
    out16[k] = static_cast<uint16_t>(v & 0xFFFF);
  }
}

void SelCuDepth(CtuEncodeContext* ctu) {
  SccDepthMaps& m = ctu->sccDepth;
  std::memset(m.split32, kSplitUndecided, sizeof(m.split32));
  std::memset(m.split16, kSplitUndecided, sizeof(m.split16));
  std::memset(m.split8, kSplitUndecided, sizeof(m.split8));
  // Every map the rules read is this CTU's own (nothing left from the CTU
  // this context coded before).
  std::memset(m.bgCount16, 0, sizeof(m.bgCount16));
  std::memset(m.type16, 0, sizeof(m.type16));
  std::memset(m.type32, 0, sizeof(m.type32));
  // Has to precede the gradient pass and the text rules, which clear single flags.
  std::memset(ctu->sccNodeFlag, 1, sizeof(ctu->sccNodeFlag));
  const LcuTypeRecord* record = GetLcuTypeRecord(ctu->frame, static_cast<int32_t>(ctu->ctuAddr));
  if (record != nullptr) {
    std::memcpy(m.type8, record->type8, sizeof(m.type8));
    std::memcpy(m.bgCount8, record->bgCount8, sizeof(m.bgCount8));
    std::memcpy(m.edgeCount8, record->edgeCount8, sizeof(m.edgeCount8));
  } else {
    // Without a record the whole CTU counts as natural, with no edges and no background counts.
    std::memset(m.type8, kBlockTypeNatural, sizeof(m.type8));
    std::memset(m.bgCount8, 0, sizeof(m.bgCount8));
    std::memset(m.edgeCount8, 0, sizeof(m.edgeCount8));
  }
  // Needs the edge counts loaded above and supplies split8Pre and activity8 to the rules below.
  CalculateCtuLumaActivityInHorVerDir(ctu);
  uint16_t cost16[16];
  IntraDirCostOfCtu(ctu, cost16);
  if (GetFrameSccType(ctu->frame) == kFrameSccScreen) {
    DecideCuTypeForTextFrame(ctu, cost16);
  } else {
    DecideCuTypeForImgFrame(ctu, cost16);
  }
}

void GetBoundaryCurrentDepthAndSplitFlagScc(CtuEncodeContext* ctu, int32_t depth, int32_t zpos,
                                            bool inside, int32_t* doCurrent, int32_t* splitWanted) {
  *doCurrent = inside ? 1 : 0;
  *splitWanted = 1;
  const int32_t index = depth == 0 ? 0 : zpos >> (8 - 2 * depth);
  // With noRdoFlag clear the maps are not consulted: the type comes from the classification record
  // and the split stays open.
  if (ctu->enc->tools.noRdoFlag == 0) {
    ZorderCuSccTypeFromCuIndex(ctu, depth, zpos, index);
    return;
  }
  const SccDepthMaps& m = ctu->sccDepth;
  // Depth 0 matches no branch below, so it records type 0 and keeps the choices set above.
  uint8_t type = 0;
  if (depth == 3) {
    type = m.type8[index];
    *splitWanted = m.split8[index] != 0 ? 1 : 0;
  } else if (depth == 2 || depth == 1) {
    type = depth == 2 ? m.type16[index] : m.type32[index];
    const uint8_t split = depth == 2 ? m.split16[index] : m.split32[index];
    // A verdict of 1 drops the node's own size and 0 drops the split, the latter only inside the
    // picture, since a node across the edge must still be able to split. kSplitUndecided matches
    // neither and leaves both open.
    if (type != kBlockTypeText && split == 1) {
      *doCurrent = 0;
    } else if (split == 0 && inside) {
      *splitWanted = 0;
    }
    // Text overrides the verdict and always tries the split; in pictures not classed as screen
    // content a 32x32 of text is not tried whole at all.
    if (type == kBlockTypeText) {
      *splitWanted = 1;
      if (depth == 1 && GetFrameSccType(ctu->frame) != kFrameSccScreen) *doCurrent = 0;
    }
  }
  ctu->sccTypeMap[zpos] = type;
}

}  // namespace qze

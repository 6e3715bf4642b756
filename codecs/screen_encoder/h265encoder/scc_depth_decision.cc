/*
 * Chooses, for a CU quadtree node, whether its own depth and its split are worth trying, and
 * prices signed values in Exp-Golomb bits. GetBoundaryCurrentDepthAndSplitFlag opens both choices
 * for a node inside the picture, then narrows them by content: inter pictures keep both, intra
 * pictures with a natural CTU or a low quality set go to a linear SVM, and the rest go to the
 * block-type rules. The SVM reads gradient sums and variances from the CTU context, so these must
 * be filled first.
 */
#include "codecs/screen_encoder/h265encoder/scc_depth_decision.h"

#include "codecs/screen_encoder/h265encoder/block_classification.h"

#include <cmath>
#include <cstdlib>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/h265encoder/scc_depth_rules.h"

namespace qze {

namespace {

// SVM weights per depth (index 1 = 32x32, 2 = 16x16, 3 = 8x8).
struct SvmWeights {
  uint32_t gradShift;
  int64_t w1;  // abs(gx - gy)
  int64_t w2;  // min(gx, gy)
  double w3;   // sqrt of the mean 4x4 gradient variance
  double w4;   // sqrt of the node's gradient variance
  int64_t threshold;
};
// Entry 0 only keeps the index equal to the depth; PreSelDepthBySVM turns depth 0 away. The shifts
// 10, 8 and 6 are the base-2 logarithms of the pixel counts 1024, 256 and 64.
constexpr SvmWeights kSvm[4] = {
    {0, 0, 0, 0, 0, 0},
    {10, 144347, 198949, 872667.0, -1000135.0, -2063459},
    {8, 22059, -14506, 249439.0, -285394.0, -1037417},
    {6, 7279, -27972, 58605.0, -79727.0, -756121},
};
constexpr int64_t kSvmBias = 11404;

// Adds w x v, the product formed in 32-bit unsigned arithmetic from |w|.
int64_t WeightedTerm(int64_t w, uint32_t v) {
  const uint32_t product = static_cast<uint32_t>(std::llabs(w)) * v;
  return w < 0 ? -static_cast<int64_t>(product) : static_cast<int64_t>(product);
}

// The classification record of the CTU: byte 0 the CTU's type, bytes 1..4
// the 32x32 types, 5..20 the 16x16 types. Without one every block counts as
// natural content.
uint8_t RecordType(const CtuEncodeContext* ctu, int32_t byte) {
  const LcuTypeRecord* record = GetLcuTypeRecord(ctu->frame, static_cast<int32_t>(ctu->ctuAddr));
  if (record == nullptr) return kBlockTypeNatural;
  return byte == 0 ? record->ctuType : byte < 5 ? record->type32[byte - 1] : record->type16[byte - 5];
}

uint8_t NodeRecordType(const CtuEncodeContext* ctu, int32_t depth, int32_t zpos, int32_t index) {
  switch (depth) {
    case 0:
      return RecordType(ctu, 0);
    case 1:
      return RecordType(ctu, 1 + index);
    case 2:
      return RecordType(ctu, 5 + index);
    case 3:
      // An 8x8 node takes the type of the 16x16 around it: zpos 36 gives 36 >> 4 = 2, so byte 7.
      return RecordType(ctu, 5 + (zpos >> 4));
    default:
      return 0;
  }
}

// Exp-Golomb lengths of -4096..4095 for GetComponentBits.
struct ComponentBitsTable {
  uint8_t bits[8192];
  ComponentBitsTable() {
    for (int32_t v = -4096; v < 4096; ++v) bits[v + 4096] = static_cast<uint8_t>(CalcBits(v, 0));
  }
};

}  // namespace

int64_t SvmDepthScore(const CtuEncodeContext* ctu, int32_t depth, int32_t zpos) {
  const SvmWeights& w = kSvm[depth];
  // At depth 2, zpos 48 is 16x16 block 3 and covers 16 units.
  const int32_t index = zpos >> (8 - 2 * depth);
  const int32_t units = kUnitsPerCtu >> (2 * depth);
  int32_t gxRaw, gyRaw;
  uint32_t varBlock;
  if (depth == 3) {
    gxRaw = ctu->gx8[index];
    gyRaw = ctu->gy8[index];
    varBlock = ctu->gradVar8[index];
  } else if (depth == 2) {
    gxRaw = ctu->gx16[index];
    gyRaw = ctu->gy16[index];
    varBlock = ctu->gradVar16[index];
  } else {
    gxRaw = ctu->gx32[index];
    gyRaw = ctu->gy32[index];
    varBlock = ctu->gradVar32[index];
  }
  const uint32_t gx = static_cast<uint32_t>(gxRaw) >> w.gradShift;
  const uint32_t gy = static_cast<uint32_t>(gyRaw) >> w.gradShift;
  uint32_t sumVar = 0;
  for (int32_t i = 0; i < units; ++i) sumVar += ctu->gradVar4[zpos + i];
  const uint32_t meanVar = sumVar >> (2 * (4 - depth));
  const int32_t diff = static_cast<int32_t>(gx - gy);
  const uint32_t absDiff = static_cast<uint32_t>(diff < 0 ? -static_cast<int64_t>(diff) : diff);
  const uint32_t minG = gx < gy ? gx : gy;
  // The subtraction wraps and the cast makes it signed, so a lambdaSqrt of 10000 starts the score
  // at -1404.
  const int32_t s = static_cast<int32_t>(ctu->slice->lambdaSqrt - static_cast<uint32_t>(kSvmBias));
  int64_t score = s;
  score += WeightedTerm(w.w1, absDiff);
  score += WeightedTerm(w.w2, minG);
  // Each square-root term is cut to an integer on its own; adding the doubles first could change
  // the score by one.
  score += static_cast<int64_t>(w.w3 * std::sqrt(static_cast<double>(meanVar)));
  score += static_cast<int64_t>(w.w4 * std::sqrt(static_cast<double>(varBlock)));
  return score;
}

void PreSelDepthBySVM(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, int32_t* doCurrent,
                      int32_t* splitWanted) {
  if (depth < 1 || depth > 3) return;
  const int64_t score = SvmDepthScore(ctu, depth, zpos);
  // A score equal to the threshold already rules out the split. Below it only depth 1 drops its
  // own size, so one call never closes both choices.
  if (score >= kSvm[depth].threshold) {
    *splitWanted = 0;
  } else if (depth == 1) {
    *doCurrent = 0;
  }
}

void ZorderCuSccTypeFromCuIndex(CtuEncodeContext* ctu, int32_t depth, int32_t zpos, int32_t index) {
  ctu->sccTypeMap[zpos] = NodeRecordType(ctu, depth, zpos, index);
}

void GetBoundaryCurrentDepthAndSplitFlag(CtuEncodeContext* ctu, int32_t depth, int32_t zpos,
                                         bool inside, int32_t* doCurrent, int32_t* splitWanted) {
  *doCurrent = inside ? 1 : 0;
  *splitWanted = 1;
  const int32_t index = depth == 0 ? 0 : zpos >> (8 - 2 * depth);
  if (!IsIntraFrame(ctu->frameType)) {
    ZorderCuSccTypeFromCuIndex(ctu, depth, zpos, index);
    return;
  }
  const uint32_t qualitySet = ctu->enc->tools.effectiveQualitySet;
  if (RecordType(ctu, 0) == kBlockTypeNatural || qualitySet <= 2) {
    // A node across the picture edge must stay free to split, so the SVM, which can close the
    // split, sees only nodes inside.
    if (inside) PreSelDepthBySVM(ctu, depth, zpos, doCurrent, splitWanted);
    if (qualitySet == 3) ZorderCuSccTypeFromCuIndex(ctu, depth, zpos, index);
    return;
  }
  // Screen content in the screen-content sets: the block-type rules.
  GetBoundaryCurrentDepthAndSplitFlagScc(ctu, depth, zpos, inside, doCurrent, splitWanted);
}

// Maps v to 1 - 2v when v is at most 0 and to 2v otherwise, then counts halvings down to 1. For v
// = 3, 6 halves twice: 5 bits with flag 0, 3 otherwise; v = 0 costs 1 bit.
uint32_t CalcBits(int32_t v, int32_t flag) {
  uint32_t c = v < 1 ? static_cast<uint32_t>(1 - 2 * static_cast<int64_t>(v)) : static_cast<uint32_t>(2 * static_cast<int64_t>(v));
  uint32_t bits = 1;
  while (c > 1) {
    bits += flag == 0 ? 2 : 1;
    c >>= 1;
  }
  return bits;
}

uint32_t GetComponentBits(int32_t v, int32_t flag) {
  // Built on the first call; C++ makes that initialisation thread-safe, and the table is only read
  // afterwards.
  static const ComponentBitsTable table;
  if (flag == 0 && v >= -4096 && v <= 4095) return table.bits[v + 4096];
  return CalcBits(v, flag);
}

}  // namespace qze

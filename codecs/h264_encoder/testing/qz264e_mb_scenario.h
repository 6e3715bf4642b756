// Random, self-consistent macroblock scenarios for the entropy writers'
// tests: a current macroblock (type, modes, vectors, patterns, QP, levels)
// with left and top neighbours described the way the standard's context
// rules see them. A scenario is loaded into an encoder context through the
// save functions, written by a writer, and parsed back by a reader written
// from the standard, which derives every context from the scenario's own
// description rather than from the encoder's cache.
#ifndef CODECS_H264_ENCODER_TESTING_QZ264E_MB_SCENARIO_H
#define CODECS_H264_ENCODER_TESTING_QZ264E_MB_SCENARIO_H

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"

namespace qz264e_test {

using namespace qz264e;

// What the current macroblock's contexts can see of one neighbour.
struct NeighbourMb {
  // An unavailable neighbour keeps these defaults, except that RandomNeighbour sets its modes to
  // -1. Its type then stays MB_TYPE_NONE, so Skipped() and Intra() need no test of this flag.
  bool available = false;
  int32_t type = MB_TYPE_NONE;
  bool transform8x8 = false;
  int32_t cbpLuma = 0;
  int32_t cbpChroma = 0;
  bool lumaDc = false;  // Intra 16x16 luma DC coded
  bool cbDc = false;
  bool crDc = false;
  int32_t chromaModeStd = 0;  // coded chroma mode; 0 for inter, skipped, PCM
  // Along the shared edge (the left neighbour's right column top to bottom,
  // the top neighbour's bottom row left to right):
  int8_t mode[4] = {2, 2, 2, 2};  // standard 4x4 modes; 2 unless I_NxN
  // RandomNeighbour sets these only for PCM. For other coded types FillNeighbourCounts does it
  // afterwards, because the counts depend on which edge of the neighbour is shared.
  uint8_t nnz[4] = {};             // luma 4x4 coefficient counts
  uint8_t nnzCb[2] = {};
  uint8_t nnzCr[2] = {};
  int16_t mvd[2][2] = {};  // the two edge 8x8 blocks
  int8_t ref[2] = {-1, -1};

  bool Skipped() const { return type == P_SKIP; }
  bool Intra() const { return type == I_4x4 || type == I_8x8 || type == I_16x16 || type == I_PCM; }
  // Packs the patterns and DC flags in the same layout LoadedEncoder builds for the current
  // macroblock's iCbp, so the encoder reads both alike.
  int32_t CbpWord() const {
    return cbpLuma | (cbpChroma << CBP_CHROMA_SHIFT) | (lumaDc ? CBP_LUMA_DC : 0) | (cbDc ? CBP_CB_DC : 0) |
           (crDc ? CBP_CR_DC : 0);
  }
};

// RandomScenario fills this, LoadedEncoder turns it into encoder state, and ExpectParsed compares
// it with what a reader recovered. Modes are held in the encoder's internal numbering and are
// mapped to the standard's only at the comparison.
struct MbScenario {
  int32_t sliceType = SLICE_TYPE_P;
  int32_t numRefActive = 1;
  bool transform8x8Mode = false;
  NeighbourMb left, top;

  int32_t type = P_L0;  // I_4x4 (with transform8x8 for I_8x8), I_16x16, I_PCM, P_L0, P_8x8
  int32_t partition = D_16x16;
  bool transform8x8 = false;
  // Drawn only for inter macroblocks and left true for intra. When false, an inter macroblock must
  // not use the 8x8 transform, and ExpectParsed does not compare the flag.
  bool allowTransform8x8 = true;
  int8_t modes[16] = {};  // internal modes of the 4x4 blocks (8x8 order); per 8x8 in entries 0,4,8,12
  int32_t mode16 = 0;     // internal
  int32_t chromaMode = 0;  // internal
  // One index serves every partition, which lets LoadDecision point all references inside the
  // macroblock at a single value.
  int32_t ref = 0;
  int16_t mvd[4][2] = {};  // per 8x8 block (only the partitions' first blocks are coded)
  int32_t cbpLuma = 0;
  int32_t cbpChroma = 0;
  int32_t qp = 26;
  int32_t lastQp = 26;
  // The previous macroblock in coding order is drawn independently of the left neighbour, so the
  // two need not agree.
  int32_t lastType = MB_TYPE_NONE;
  int32_t lastCbp = 0;
  int32_t lastDQp = 0;
  // Indexed by the LEVEL_ offsets. Whatever is not coded must stay zero, since ExpectParsed
  // compares the whole store.
  int16_t levels[LEVEL_STORE_SIZE] = {};
  uint8_t pcm[384] = {};

  bool Intra() const { return type == I_4x4 || type == I_16x16 || type == I_PCM; }
  // The QP delta a decoder reads: the difference brought into -26..25.
  int32_t CodedDQp() const { return ((qp - lastQp + 26 + 104) % 52) - 26; }
};

// What a reader parsed.
struct ParsedMb {
  int32_t type = MB_TYPE_NONE;
  int32_t partition = 0;
  bool transform8x8 = false;
  int32_t modes[16] = {};  // standard modes of the coded 4x4 (or 8x8) blocks
  // The -1 here and in chromaMode matches no standard mode, so a reader that forgets to parse one
  // fails the comparison.
  int32_t mode16 = -1;     // standard
  int32_t chromaMode = -1;  // standard
  // Indexed by partition order, whereas mvd is indexed by 8x8 block. For D_16x8 the lower
  // partition is therefore ref[1] but mvd[2].
  int32_t ref[4] = {};
  int16_t mvd[4][2] = {};
  int32_t cbpLuma = 0;
  int32_t cbpChroma = 0;
  int32_t dqp = 0;
  bool dqpCoded = false;
  int16_t levels[LEVEL_STORE_SIZE] = {};
  uint8_t pcm[384] = {};
};

// Geometry of the 4x4 luma blocks in 8x8 order.
inline int32_t BlockX(int32_t k) { return ((k >> 2) & 1) * 2 + (k & 1); }
inline int32_t BlockY(int32_t k) { return ((k >> 3) & 1) * 2 + ((k >> 1) & 1); }
// The inverse of BlockX and BlockY. Block 6 lies at x = 2, y = 1, and BlockAt(2, 1) gives 0 + 4 +
// 2 + 0 = 6.
inline int32_t BlockAt(int32_t x, int32_t y) { return (y >> 1) * 8 + (x >> 1) * 4 + (y & 1) * 2 + (x & 1); }

// The result is never zero, which RandomBlock relies on when it forces a level. About 60% of the
// magnitudes are 1, 25% are 2 to 5, 10% reach 40 and the last 5% reach 3000.
inline int16_t RandomLevel(Rng& rng) {
  const int32_t kind = rng.Uniform(0, 99);
  int32_t mag;
  if (kind < 60) {
    mag = 1;
  } else if (kind < 85) {
    mag = rng.Uniform(2, 5);
  } else if (kind < 95) {
    mag = rng.Uniform(6, 40);
  } else {
    mag = rng.Uniform(41, 3000);
  }
  return static_cast<int16_t>(rng.Uniform(0, 1) ? mag : -mag);
}

// count levels, each non-zero with the given percentage; `atLeastOne` forces
// one non-zero level.
inline void RandomBlock(Rng& rng, int16_t* dst, int32_t count, int32_t percent, bool atLeastOne) {
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    dst[i] = rng.Uniform(0, 99) < percent ? RandomLevel(rng) : 0;
    any = any || dst[i] != 0;
  }
  // Reached only when all entries came out zero, so the forced level overwrites nothing. The count
  // must be at least 1 here.
  if (atLeastOne && !any) dst[rng.Uniform(0, count - 1)] = RandomLevel(rng);
}

inline int32_t CountNonZero(const int16_t* l, int32_t n) {
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i) c += l[i] != 0;
  return c;
}

// Draws a neighbour whose fields agree with its type, leaving the luma counts of non-PCM types at
// zero. The caller must run FillNeighbourCounts next to complete them.
inline NeighbourMb RandomNeighbour(Rng& rng, int32_t sliceType, int32_t numRefActive) {
  NeighbourMb n;
  n.available = rng.Uniform(0, 3) != 0;
  if (!n.available) {
    // LoadCache copies the modes without looking at availability, so the mark for a missing
    // neighbour has to be in the modes themselves.
    n.mode[0] = n.mode[1] = n.mode[2] = n.mode[3] = -1;
    return n;
  }
  const int32_t intraTypes[4] = {I_4x4, I_8x8, I_16x16, I_PCM};
  const int32_t interTypes[3] = {P_L0, P_8x8, P_SKIP};
  n.type = (sliceType == SLICE_TYPE_I || rng.Uniform(0, 2) == 0) ? intraTypes[rng.Uniform(0, 3)]
                                                                   : interTypes[rng.Uniform(0, 2)];
  // A skipped macroblock has no residual and no vector difference, and its reference index is
  // inferred as 0, so the remaining defaults already describe it.
  if (n.type == P_SKIP) {
    n.ref[0] = n.ref[1] = 0;
    return n;
  }
  // The standard's contexts treat PCM as fully coded: all pattern bits and DC flags are set and
  // each 4x4 block counts 16 coefficients.
  if (n.type == I_PCM) {
    n.cbpLuma = 15;
    n.cbpChroma = 2;
    n.lumaDc = n.cbDc = n.crDc = true;
    for (auto& v : n.nnz) v = 16;
    n.nnzCb[0] = n.nnzCb[1] = n.nnzCr[0] = n.nnzCr[1] = 16;
    return n;
  }
  n.cbpChroma = rng.Uniform(0, 2);
  if (n.cbpChroma != 0) {
    n.cbDc = rng.Uniform(0, 1) != 0;
    n.crDc = rng.Uniform(0, 1) != 0;
  }
  // Chroma AC is present only with pattern 2. The DC coefficient is coded separately, so a block
  // has at most 15 here.
  if (n.cbpChroma == 2) {
    for (int32_t i = 0; i < 2; ++i) {
      n.nnzCb[i] = static_cast<uint8_t>(rng.Uniform(0, 15));
      n.nnzCr[i] = static_cast<uint8_t>(rng.Uniform(0, 15));
    }
  }
  // Intra 16x16 codes luma AC for all blocks or for none. Its DC block is sent either way, so
  // lumaDc is drawn independently of the pattern.
  if (n.type == I_16x16) {
    n.cbpLuma = rng.Uniform(0, 1) ? 15 : 0;
    n.lumaDc = rng.Uniform(0, 1) != 0;
  } else {
    n.cbpLuma = rng.Uniform(0, 15);
  }
  // An inter macroblock signals the 8x8 transform only when it has luma residual, hence the
  // pattern test. I_8x8 implies the transform and the other intra types exclude it.
  n.transform8x8 = n.type == I_8x8 || (!n.Intra() && n.cbpLuma != 0 && rng.Uniform(0, 1) != 0);
  if (n.Intra()) n.chromaModeStd = rng.Uniform(0, 3);
  if (n.type == I_4x4) {
    for (auto& m : n.mode) m = static_cast<int8_t>(rng.Uniform(0, 8));
  } else if (n.type == I_8x8) {
    // An 8x8 block spans two 4x4 places along the edge, so the entries must be equal in pairs.
    n.mode[0] = n.mode[1] = static_cast<int8_t>(rng.Uniform(0, 8));
    n.mode[2] = n.mode[3] = static_cast<int8_t>(rng.Uniform(0, 8));
  }
  if (!n.Intra()) {
    for (auto& v : n.mvd) {
      v[0] = static_cast<int16_t>(rng.Uniform(-40, 40));
      // Nine in ten vertical differences are small and the rest are wide, so the sums that select
      // the CABAC context fall on both sides of the standard's limits of 3 and 32.
      v[1] = static_cast<int16_t>(rng.Uniform(0, 9) ? rng.Uniform(-5, 5) : rng.Uniform(-300, 300));
    }
    const int8_t r = static_cast<int8_t>(rng.Uniform(0, numRefActive - 1));
    n.ref[0] = n.ref[1] = r;
  }
  return n;
}

// Fills the edge counts of a neighbour consistently with its pattern: which
// 8x8 block of the neighbour each edge 4x4 block lies in.
inline void FillNeighbourCounts(Rng& rng, NeighbourMb& n, const int32_t edge8x8[4]) {
  // These neighbours are already complete: PCM holds its counts of 16, and unavailable or skipped
  // ones keep zero.
  if (!n.available || n.type == I_PCM || n.Skipped()) return;
  for (int32_t i = 0; i < 4; ++i) {
    // With the left edge map {1, 1, 3, 3} and a pattern of 2, rows 0 and 1 are coded and rows 2
    // and 3 are not.
    const bool coded = n.type == I_16x16 ? n.cbpLuma != 0 : ((n.cbpLuma >> edge8x8[i]) & 1) != 0;
    if (!coded) {
      n.nnz[i] = 0;
    } else if (n.transform8x8) {
      // The count starts at 1 because an 8x8 transform block whose pattern bit is set is inferred
      // to be coded in CABAC. A zero would contradict the reader's derivation.
      n.nnz[i] = static_cast<uint8_t>(rng.Uniform(1, 16));
    } else {
      n.nnz[i] = static_cast<uint8_t>(rng.Uniform(0, n.type == I_16x16 ? 15 : 16));
    }
  }
}

// All draws come from one generator, so adding, removing or reordering a call to rng changes every
// scenario that follows for a given seed.
inline MbScenario RandomScenario(Rng& rng, int32_t sliceType, bool allowPcm = true) {
  MbScenario s;
  s.sliceType = sliceType;
  // Must be set before the neighbours are drawn, since their reference indices are limited by it.
  s.numRefActive = sliceType == SLICE_TYPE_P ? rng.Uniform(1, 4) : 1;
  s.transform8x8Mode = rng.Uniform(0, 1) != 0;
  s.left = RandomNeighbour(rng, sliceType, s.numRefActive);
  s.top = RandomNeighbour(rng, sliceType, s.numRefActive);
  // Blocks 1 and 3 form the right column of the left macroblock, and blocks 2 and 3 the bottom row
  // of the top one.
  const int32_t leftEdge8x8[4] = {1, 1, 3, 3};
  const int32_t topEdge8x8[4] = {2, 2, 3, 3};
  FillNeighbourCounts(rng, s.left, leftEdge8x8);
  FillNeighbourCounts(rng, s.top, topEdge8x8);

  // In P slices about 35% of macroblocks are intra, 45% P_L0 and 20% P_8x8.
  const int32_t pick = rng.Uniform(0, 99);
  if (sliceType == SLICE_TYPE_I || pick < 35) {
    const int32_t k = rng.Uniform(0, 99);
    // With PCM allowed the shares are about 6% PCM, 39% intra 16x16 and 55% I_4x4. Without it, the
    // PCM share goes to intra 16x16.
    s.type = (allowPcm && k < 6) ? I_PCM : (k < 45 ? I_16x16 : I_4x4);
  } else if (pick < 80) {
    s.type = P_L0;
    const int32_t parts[3] = {D_16x16, D_16x8, D_8x16};
    s.partition = parts[rng.Uniform(0, 2)];
  } else {
    s.type = P_8x8;
    s.partition = D_8x8;
  }
  s.qp = rng.Uniform(0, 51);
  // Three times in four the previous QP is within 3 of the current one, otherwise it is arbitrary.
  // The next line clamps it to 0..51, so qp 50 with an offset of 3 gives 51 and not 53.
  s.lastQp = rng.Uniform(0, 3) ? s.qp + rng.Uniform(-3, 3) : rng.Uniform(0, 51);
  s.lastQp = s.lastQp < 0 ? 0 : (s.lastQp > 51 ? 51 : s.lastQp);
  const int32_t lastTypes[6] = {MB_TYPE_NONE, I_16x16, I_4x4, P_L0, P_SKIP, I_PCM};
  s.lastType = lastTypes[rng.Uniform(0, sliceType == SLICE_TYPE_I ? 2 : 5)];
  // The excluded types keep a zero pattern and a zero QP delta.
  if (s.lastType != MB_TYPE_NONE && s.lastType != P_SKIP && s.lastType != I_PCM) {
    s.lastCbp = rng.Uniform(0, 15) | (rng.Uniform(0, 2) << CBP_CHROMA_SHIFT);
    s.lastDQp = rng.Uniform(0, 1) ? 0 : rng.Uniform(-5, 5);
  }
  // PCM carries raw samples only, so the scenario ends here with no modes, patterns or levels.
  if (s.type == I_PCM) {
    for (auto& b : s.pcm) b = rng.Byte();
    return s;
  }
  // Internal modes outnumber the four standard chroma modes. Several therefore map to one coded
  // value, and ExpectParsed compares after the table lookup. The 16x16 and 4x4 modes below work
  // the same way.
  s.chromaMode = rng.Uniform(0, 6);
  s.cbpChroma = rng.Uniform(0, 2);
  const int32_t density = rng.Uniform(5, 60);
  if (s.type == I_16x16) {
    s.mode16 = rng.Uniform(0, 6);
    s.cbpLuma = rng.Uniform(0, 1) ? 15 : 0;
    RandomBlock(rng, s.levels + LEVEL_LUMA_DC, 16, density, false);
    if (s.cbpLuma) {
      // With the DC coefficient held apart, each AC block fills the first 15 entries of its
      // 16-entry slot.
      for (int32_t k = 0; k < 16; ++k) RandomBlock(rng, s.levels + LEVEL_LUMA_4x4 + 16 * k, 15, density, false);
    }
  } else {
    s.cbpLuma = rng.Uniform(0, 15);
    if (s.type == I_4x4) {
      s.transform8x8 = s.transform8x8Mode && rng.Uniform(0, 1) != 0;
      for (int32_t k = 0; k < 16; ++k) s.modes[k] = static_cast<int8_t>(rng.Uniform(0, 11));
      if (s.transform8x8) {
        // Clearing the low two bits finds the first block of the 8x8 group, so entries 4 to 7 all
        // take modes[4]. That first entry maps to itself, which makes the in-place copy correct.
        for (int32_t k = 0; k < 16; ++k) s.modes[k] = s.modes[k & ~3];
      }
    } else {
      s.ref = rng.Uniform(0, s.numRefActive - 1);
      for (auto& v : s.mvd) {
        v[0] = static_cast<int16_t>(rng.Uniform(0, 5) ? rng.Uniform(-12, 12) : rng.Uniform(-2000, 2000));
        v[1] = static_cast<int16_t>(rng.Uniform(0, 5) ? rng.Uniform(-12, 12) : rng.Uniform(-2000, 2000));
      }
      s.allowTransform8x8 = rng.Uniform(0, 4) != 0;
      // Unlike I_4x4, an inter macroblock sends the flag only with luma residual and when the
      // transform is allowed. Setting it otherwise would describe something the stream cannot
      // carry.
      s.transform8x8 = s.transform8x8Mode && s.allowTransform8x8 && s.cbpLuma != 0 && rng.Uniform(0, 1) != 0;
    }
    for (int32_t b = 0; b < 4; ++b) {
      if (!((s.cbpLuma >> b) & 1)) continue;
      if (s.transform8x8) {
        // A set pattern bit implies a coded 8x8 block, so at least one level is forced. The 4x4
        // blocks below may all be zero under a set bit, because their own coding can say so.
        RandomBlock(rng, s.levels + LEVEL_LUMA_8x8 + 64 * b, 64, density / 2 + 1, true);
      } else {
        for (int32_t k = 4 * b; k < 4 * b + 4; ++k) {
          RandomBlock(rng, s.levels + LEVEL_LUMA_4x4 + 16 * k, 16, density, false);
        }
      }
    }
  }
  if (s.cbpChroma != 0) {
    RandomBlock(rng, s.levels + LEVEL_CB_DC, 4, density, false);
    RandomBlock(rng, s.levels + LEVEL_CR_DC, 4, density, false);
  }
  if (s.cbpChroma == 2) {
    // Blocks 0 to 3 belong to Cb and 4 to 7 to Cr, the order in which LoadCache counts them.
    for (int32_t j = 0; j < 8; ++j) RandomBlock(rng, s.levels + LEVEL_CHROMA_AC + 16 * j, 15, density, false);
  }
  return s;
}

// An encoder context loaded with a scenario: the state the macroblock loop
// and the analysis would leave before the write step.
class LoadedEncoder {
 public:
  // The context keeps pointers into this object's info_, prevRow_ and fenc_ arrays, so it is
  // usable only while this object lives and stays at the same address. The zero fill must come
  // first, since everything after it sets fields.
  explicit LoadedEncoder(const MbScenario& s) : enc_(new QZ264ENCODER) {
    std::memset(enc_.get(), 0, sizeof(QZ264ENCODER));
    QZ264ENCODER& e = *enc_;
    e.iSliceType = s.sliceType;
    e.iNumRefIdxL0Active = s.numRefActive;
    e.bTransform8x8Mode = s.transform8x8Mode;
    info_[0] = Info(s.left);
    info_[1] = Info(s.top);
    e.pMbInfoCur = info_;       // column 0 of the current row: the left neighbour
    e.pMbInfoPrev = info_;      // column 1 of the previous row: the top one
    prevRow_[1] = info_[1];
    e.pMbInfoPrev = prevRow_;
    e.stMb.iMbX = 1;
    e.stMb.iNeighbour = (s.left.available ? MB_LEFT : 0) | (s.top.available ? MB_TOP : 0);
    LoadCache(s);
    LoadDecision(s);
    // The writers' view of the state.
    QZ264E_MbState& mb = e.stMb;
    // Assigned after LoadDecision so that these values stand whatever the save functions left. PCM
    // depends on this, because it was saved as I_16x16 and gets its real type here.
    mb.iType = s.type;  // I_8x8 has become I_4x4 with the transform flag
    mb.iPartition = s.partition;
    mb.bTransform8x8 = s.transform8x8;
    mb.bAllowTransform8x8 = s.allowTransform8x8;
    // Gives 0, 1 or 2: the number of available neighbours using the 8x8 transform, which is the
    // context increment for the flag.
    mb.iTransform8x8CtxInc = (s.left.available && s.left.transform8x8) + (s.top.available && s.top.transform8x8);
    mb.iCbpLuma = s.cbpLuma;
    mb.iCbpChroma = s.cbpChroma;
    mb.iCbp = s.cbpLuma | (s.cbpChroma << CBP_CHROMA_SHIFT);
    // The DC bits follow the actual levels, because a random DC block can turn out all zero even
    // when its kind of residual is present.
    if (CountNonZero(s.levels + LEVEL_LUMA_DC, 16)) mb.iCbp |= CBP_LUMA_DC;
    if (CountNonZero(s.levels + LEVEL_CB_DC, 4)) mb.iCbp |= CBP_CB_DC;
    if (CountNonZero(s.levels + LEVEL_CR_DC, 4)) mb.iCbp |= CBP_CR_DC;
    mb.iQp = s.qp;
    mb.iLastQp = s.lastQp;
    mb.iLastType = s.lastType;
    mb.iLastCbp = s.lastCbp;
    mb.iLastDQp = s.lastDQp;
    std::memcpy(e.aLevels, s.levels, sizeof(s.levels));
    // The PCM samples are planar: 256 luma, then 64 Cb and 64 Cr. In the source buffer chroma sits
    // below luma, with Cb and Cr side by side, so Cr starts 8 bytes to the right.
    for (int32_t y = 0; y < 16; ++y) std::memcpy(fenc_ + y * FENC_STRIDE, s.pcm + 16 * y, 16);
    for (int32_t y = 0; y < 8; ++y) {
      std::memcpy(fenc_ + 16 * FENC_STRIDE + y * FENC_STRIDE, s.pcm + 256 + 8 * y, 8);
      std::memcpy(fenc_ + 16 * FENC_STRIDE + y * FENC_STRIDE + 8, s.pcm + 320 + 8 * y, 8);
    }
    e.pFenc[0] = fenc_;
    e.pFenc[1] = fenc_ + 16 * FENC_STRIDE;
    e.pFenc[2] = fenc_ + 16 * FENC_STRIDE + 8;
  }

  QZ264ENCODER* get() { return enc_.get(); }

 private:
  static QZ264E_MbInfo Info(const NeighbourMb& n) {
    QZ264E_MbInfo info{};
    info.iType = n.type;
    info.iCbp = n.CbpWord();
    info.iChromaPredMode = n.chromaModeStd;
    return info;
  }

  // Lays the neighbours' edge values around the current macroblock's places in the cache grids and
  // then fills the inner counts from the levels.
  void LoadCache(const MbScenario& s) {
    MbCodingCache& c = enc_->stCache;
    c.iLeftType = s.left.available ? s.left.type : MB_TYPE_NONE;
    c.iTopType = s.top.available ? s.top.type : MB_TYPE_NONE;
    c.bLeftSkip = s.left.available && s.left.Skipped();
    c.bTopSkip = s.top.available && s.top.Skipped();
    std::memset(c.aNonZeroCount, 0, sizeof(c.aNonZeroCount));
    const uint8_t na = NNZ_UNAVAILABLE;
    for (int32_t i = 0; i < 4; ++i) {
      // In the count grid the left place is one entry back and the place above is eight back. The
      // mode grid has rows of six. BlockAt(0, i) yields blocks 0, 2, 8, 10 and BlockAt(i, 0)
      // yields 0, 1, 4, 5.
      c.aNonZeroCount[SCAN[BlockAt(0, i)] - 1] = s.left.available ? s.left.nnz[i] : na;
      c.aNonZeroCount[SCAN[BlockAt(i, 0)] - 8] = s.top.available ? s.top.nnz[i] : na;
      c.aIntraMode[LUMA_SCAN[BlockAt(0, i)] - 1] = s.left.mode[i];
      c.aIntraMode[LUMA_SCAN[BlockAt(i, 0)] - 6] = s.top.mode[i];
    }
    for (int32_t i = 0; i < 2; ++i) {
      c.aNonZeroCount[SCAN[16 + 2 * i] - 1] = s.left.available ? s.left.nnzCb[i] : na;
      c.aNonZeroCount[SCAN[20 + 2 * i] - 1] = s.left.available ? s.left.nnzCr[i] : na;
      c.aNonZeroCount[SCAN[16 + i] - 8] = s.top.available ? s.top.nnzCb[i] : na;
      c.aNonZeroCount[SCAN[20 + i] - 8] = s.top.available ? s.top.nnzCr[i] : na;
      // This grid has one entry per 8x8 block in rows of four. No availability test is needed,
      // because missing and intra neighbours hold zero differences, which is what the contexts
      // expect.
      c.aMvd[MV_POS_0 - 1 + 4 * i][0] = s.left.mvd[i][0];
      c.aMvd[MV_POS_0 - 1 + 4 * i][1] = s.left.mvd[i][1];
      c.aMvd[MV_POS_0 - 4 + i][0] = s.top.mvd[i][0];
      c.aMvd[MV_POS_0 - 4 + i][1] = s.top.mvd[i][1];
    }
    // The current macroblock's own counts, from its levels.
    const int16_t* l = s.levels;
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t n = s.type == I_16x16 ? CountNonZero(l + 16 * k, 15) : CountNonZero(l + 16 * k, 16);
      c.aNonZeroCount[SCAN[k]] = static_cast<uint8_t>(n);
    }
    // Must follow the loop above, whose counts it replaces.
    if (s.transform8x8) {
      // CABAC sees an 8x8 block as coded in each of its four 4x4 places.
      for (int32_t k = 0; k < 16; ++k) {
        c.aNonZeroCount[SCAN[k]] = static_cast<uint8_t>(CountNonZero(l + LEVEL_LUMA_8x8 + 64 * (k >> 2), 64) ? 1 : 0);
      }
    }
    for (int32_t j = 0; j < 8; ++j) {
      c.aNonZeroCount[SCAN[16 + j]] = static_cast<uint8_t>(CountNonZero(l + LEVEL_CHROMA_AC + 16 * j, 15));
    }
    c.aNonZeroCount[SCAN[BLOCK_LUMA_DC]] = static_cast<uint8_t>(CountNonZero(l + LEVEL_LUMA_DC, 16));
    c.aNonZeroCount[SCAN[BLOCK_CB_DC]] = static_cast<uint8_t>(CountNonZero(l + LEVEL_CB_DC, 4));
    c.aNonZeroCount[SCAN[BLOCK_CR_DC]] = static_cast<uint8_t>(CountNonZero(l + LEVEL_CR_DC, 4));
  }

  // The analysis's decision, through the save functions.
  void LoadDecision(const MbScenario& s) {
    QZ264ENCODER& e = *enc_;
    QZ264E_IntraResult& intra = e.stAnalysis.stIntra;
    QZ264E_InterResult& inter = e.stAnalysis.stInter;
    intra.iChromaMode = s.chromaMode;
    intra.iI16x16Mode = s.mode16;
    for (int32_t k = 0; k < 16; ++k) intra.aI4x4Mode[k] = s.modes[k];
    for (int32_t b = 0; b < 4; ++b) intra.aI8x8Mode[b] = s.modes[4 * b];
    if (s.Intra()) {
      intra.iType = s.type == I_16x16 ? I_16x16 : (s.transform8x8 ? I_8x8 : I_4x4);
      // The save functions receive PCM as an intra 16x16 decision. The constructor restores the
      // true type afterwards.
      if (s.type == I_PCM) intra.iType = I_16x16;
      if (s.sliceType == SLICE_TYPE_P) {
        QZ264E_PMBSaveCache(&e, 0);
      } else {
        QZ264E_IMBSaveCache(&e, intra.iType);
      }
      return;
    }
    // Neighbour partitions' references: inside the macroblock its own index;
    // outside the neighbour's edge 8x8 block (none when unavailable).
    ownRef_ = static_cast<int8_t>(s.ref);
    // The partition results stored in the context keep pointers to these values, so they are
    // members and not locals.
    leftRef_[0] = s.left.ref[0];
    leftRef_[1] = s.left.ref[1];
    topRef_[0] = s.top.ref[0];
    topRef_[1] = s.top.ref[1];
    // Blocks 1 and 3 have their left neighbour inside the macroblock, and blocks 2 and 3 their top
    // one. Those entries point to the shared own index.
    const int8_t* leftOf[4] = {s.left.available ? &leftRef_[0] : nullptr, &ownRef_,
                               s.left.available ? &leftRef_[1] : nullptr, &ownRef_};
    const int8_t* topOf[4] = {s.top.available ? &topRef_[0] : nullptr, s.top.available ? &topRef_[1] : nullptr,
                              &ownRef_, &ownRef_};
    auto part = [&](int32_t b) {
      QZ264E_PartResult p{};
      // The predictors are arbitrary but differ by block, so a mix-up of partitions shows. Block 2
      // gets (1, 5), and a difference of (10, -3) becomes the vector (11, 2), from which
      // subtracting the predictor gives the difference back.
      p.aMvp[0] = static_cast<int16_t>(3 * b - 5);
      p.aMvp[1] = static_cast<int16_t>(7 - b);
      p.aMv[0] = static_cast<int16_t>(s.mvd[b][0] + p.aMvp[0]);
      p.aMv[1] = static_cast<int16_t>(s.mvd[b][1] + p.aMvp[1]);
      p.iRef = s.ref;
      p.pRefLeft = leftOf[b];
      p.pRefTop = topOf[b];
      return p;
    };
    inter.iType = s.type;
    inter.iPartition = s.partition;
    inter.bTransform8x8 = s.transform8x8;
    // All shapes are filled whichever one is chosen. The block passed for each second partition
    // must match PartitionBlocks: 2 for 16x8 and 1 for 8x16.
    inter.st16x16 = part(0);
    inter.st16x8[0] = part(0);
    inter.st16x8[1] = part(2);
    inter.st8x16[0] = part(0);
    inter.st8x16[1] = part(1);
    for (int32_t b = 0; b < 4; ++b) inter.st8x8[b] = part(b);
    e.stCache.iRef = static_cast<int8_t>(s.ref);  // the analysis's 16x16 choice
    QZ264E_PMBSaveCache(&e, 1);
  }

  std::unique_ptr<QZ264ENCODER> enc_;
  QZ264E_MbInfo info_[2] = {};
  QZ264E_MbInfo prevRow_[2] = {};
  uint8_t fenc_[24 * FENC_STRIDE] = {};
  int8_t ownRef_ = 0;
  int8_t leftRef_[2] = {};
  int8_t topRef_[2] = {};
};

// Partitions of an inter macroblock: the 8x8 block holding each one's first
// (top-left) sample.
inline std::vector<int32_t> PartitionBlocks(int32_t type, int32_t partition) {
  // Blocks are listed in coding order, and ExpectParsed uses the position in the list as the
  // partition number.
  if (type == P_8x8) return {0, 1, 2, 3};
  if (partition == D_16x8) return {0, 2};
  if (partition == D_8x16) return {0, 1};
  return {0};
}

// The syntax a scenario must produce, compared with what was parsed.
inline void ExpectParsed(const MbScenario& s, const ParsedMb& p, int32_t index) {
  const int32_t expectType = s.type;
  // A wrong type makes the other comparisons meaningless, so this assertion leaves the function at
  // once.
  ASSERT_EQ(p.type, expectType) << "mb_type of macroblock " << index;
  if (s.type == I_PCM) {
    EXPECT_EQ(std::memcmp(p.pcm, s.pcm, sizeof(s.pcm)), 0) << "PCM samples of macroblock " << index;
    return;
  }
  if (s.type == P_L0) {
    EXPECT_EQ(p.partition, s.partition) << "partition of macroblock " << index;
  }
  EXPECT_EQ(p.cbpLuma, s.cbpLuma) << "luma pattern of macroblock " << index;
  EXPECT_EQ(p.cbpChroma, s.cbpChroma) << "chroma pattern of macroblock " << index;
  // Compares the flag only where the scenario defines it. For I_4x4 with the 8x8 mode off nothing
  // is coded, and both sides are false.
  if (s.type == I_4x4 || (s.type != I_16x16 && s.cbpLuma != 0 && s.transform8x8Mode && s.allowTransform8x8)) {
    EXPECT_EQ(p.transform8x8, s.transform8x8) << "transform_size_8x8_flag of macroblock " << index;
  }
  if (s.type == I_4x4) {
    const int32_t step = s.transform8x8 ? 4 : 1;
    for (int32_t k = 0; k < 16; k += step) {
      EXPECT_EQ(p.modes[k], I4x4_PRED_MODE_TABLE[s.modes[k]]) << "intra mode of block " << k << ", mb " << index;
    }
  }
  if (s.type == I_16x16) {
    EXPECT_EQ(p.mode16, I16x16_PRED_MODE_TABLE[s.mode16]) << "16x16 mode, mb " << index;
  }
  if (s.type == I_4x4 || s.type == I_16x16) {
    EXPECT_EQ(p.chromaMode, CHROMA_PRED_MODE_TABLE[s.chromaMode]) << "chroma mode, mb " << index;
  }
  if (s.type == P_L0 || s.type == P_8x8) {
    const std::vector<int32_t> blocks = PartitionBlocks(s.type, s.partition);
    for (size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(p.ref[i], s.ref) << "ref_idx of partition " << i << ", mb " << index;
      EXPECT_EQ(p.mvd[blocks[i]][0], s.mvd[blocks[i]][0]) << "mvd x of partition " << i << ", mb " << index;
      EXPECT_EQ(p.mvd[blocks[i]][1], s.mvd[blocks[i]][1]) << "mvd y of partition " << i << ", mb " << index;
    }
  }
  // The QP delta is sent only with residual, except that intra 16x16 always carries it.
  const bool residual = s.cbpLuma != 0 || s.cbpChroma != 0 || s.type == I_16x16;
  EXPECT_EQ(p.dqpCoded, residual) << "mb_qp_delta presence, mb " << index;
  if (residual) {
    // The delta wraps around the 52 QP values. From lastQp 2 to qp 50 the difference 48 becomes
    // (48 + 130) % 52 - 26 = -4.
    EXPECT_EQ(p.dqp, s.CodedDQp()) << "mb_qp_delta, mb " << index;
  }
  // Covers uncoded entries too, so a level parsed into the wrong place is caught even where the
  // scenario has zero.
  for (int32_t i = 0; i < LEVEL_STORE_SIZE; ++i) {
    ASSERT_EQ(p.levels[i], s.levels[i]) << "level at element " << i << " of macroblock " << index;
  }
}

}  // namespace qz264e_test

#endif  // CODECS_H264_ENCODER_TESTING_QZ264E_MB_SCENARIO_H

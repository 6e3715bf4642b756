// The CABAC macroblock writer: random macroblocks with random neighbours are
// written and parsed back by a macroblock parser written from the standard's
// syntax and context-selection rules (on the independent decoding engine),
// which derives every context from the scenario's description of the
// neighbours, not from the encoder's cache. Plus the edge cases whose bins
// are known by heart.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/entropy/qz264e_cabac.h"
#include "codecs/h264_encoder/entropy/qz264e_cabac_mb.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_cabac_reader.h"
#include "codecs/h264_encoder/testing/qz264e_mb_scenario.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"
#include "support/testing/alloc_counter.h"

namespace qz264e_test {
namespace {

// The standard's context increments of significance and last flags by
// position in a frame-coded 8x8 block.
constexpr uint8_t kSig8x8[63] = {0,  1,  2,  3,  4,  5,  5,  4,  4,  3,  3,  4,  4,  4,  5,  5,
                                 4,  4,  4,  4,  3,  3,  6,  7,  7,  7,  8,  9,  10, 9,  8,  7,
                                 7,  6,  11, 12, 13, 11, 6,  7,  8,  9,  14, 10, 9,  8,  6,  11,
                                 12, 13, 11, 6,  9,  14, 10, 9,  11, 12, 13, 11, 14, 10, 12};
// Both tables stop at 63 entries because position 63 has no flags of its own: when the scan gets
// that far, its coefficient is implied.
constexpr uint8_t kLast8x8[63] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                                  2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4,
                                  4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8};
// ctxIdxOffset of coded_block_flag, significant_coeff_flag,
// last_significant_coeff_flag and coeff_abs_level_minus1 per ctxBlockCat.
constexpr int32_t kCbfOffset = 85;
// Indexed by ctxBlockCat: 0 I_16x16 DC, 1 I_16x16 AC, 2 luma 4x4, 3 chroma DC, 4 chroma AC, 5 luma
// 8x8. The first five entries are one base plus 0, 15, 29, 44 and 47, so category 2 gives 105 + 29
// = 134; the 8x8 contexts lie in a range apart.
constexpr int32_t kSigOffset[6] = {105, 120, 134, 149, 152, 402};
constexpr int32_t kLastOffset[6] = {166, 181, 195, 210, 213, 417};
constexpr int32_t kAbsOffset[6] = {227, 237, 247, 257, 266, 426};

// Parses one macroblock. The reader is shared, so engine state and adapted contexts carry on from
// macroblock to macroblock, while the modes, vector differences and reference kept here must start
// from zero: use a new parser for each macroblock. Both references have to outlive it.
class CabacMbParser {
 public:
  CabacMbParser(CabacReader& r, const MbScenario& s) : r_(r), s_(s) {}

  // Reads the elements in the syntax's order. Each decode changes the engine, and most conditions
  // depend on values read earlier, so no step can move without desynchronising the rest.
  ParsedMb Parse() {
    ParsedMb p;
    ParseMbType(p);
    if (p.type == I_PCM) {
      // PCM samples are raw bytes outside the arithmetic code. The engine is started again after
      // them, but the contexts keep their adapted values.
      r_.SkipToByteBoundary();
      for (auto& b : p.pcm) b = r_.ReadByte();
      r_.InitEngine();
      return p;
    }
    if (p.type == I_4x4) {
      // For I_NxN the transform flag precedes the modes because it decides whether 4 or 16 of them
      // follow. For inter types it comes after the coded block pattern and depends on a non-zero
      // luma part.
      if (s_.transform8x8Mode) p.transform8x8 = r_.DecodeDecision(399 + TransformInc());
      ParseIntraModes(p);
    }
    if (p.type == I_4x4 || p.type == I_16x16) p.chromaMode = ParseChromaMode();
    if (p.type == P_L0 || p.type == P_8x8) ParseInterPred(p);
    // I_16x16 carries its pattern inside mb_type, so nothing is read for it here.
    if (p.type != I_16x16) {
      ParseCbp(p);
      if (p.cbpLuma > 0 && s_.transform8x8Mode && (p.type == P_L0 || p.type == P_8x8) && s_.allowTransform8x8) {
        p.transform8x8 = r_.DecodeDecision(399 + TransformInc());
      }
    }
    // I_16x16 has a QP delta and residual even with an empty pattern, since its luma DC block is
    // still signalled.
    if (p.cbpLuma > 0 || p.cbpChroma > 0 || p.type == I_16x16) {
      p.dqp = ParseQpDelta();
      p.dqpCoded = true;
      ParseResidual(p);
    }
    return p;
  }

 private:
  // ---------------------------------------------------------------- mb_type
  void ParseMbType(ParsedMb& p) {
    if (s_.sliceType == SLICE_TYPE_I) {
      // condTermFlagN: the neighbour exists and is not I_NxN.
      auto cond = [](const NeighbourMb& n) { return n.available && n.type != I_4x4 && n.type != I_8x8 ? 1 : 0; };
      ParseIntraMbType(p, 3, 3 + cond(s_.left) + cond(s_.top), false);
      return;
    }
    // In P slices a first bin of 1 announces an intra type, whose own bins then start at context
    // 17 without any neighbour increment.
    if (r_.DecodeDecision(14)) {
      ParseIntraMbType(p, 17, 17, true);
      return;
    }
    // After the leading 0, the bin pairs mean 00 16x16, 01 P_8x8, 10 8x16 and 11 16x8. The first
    // bin of the pair also selects the context of the second.
    const int32_t b1 = r_.DecodeDecision(15);
    const int32_t b2 = r_.DecodeDecision(b1 != 1 ? 16 : 17);
    if (b1 == 0) {
      p.type = b2 ? P_8x8 : P_L0;
      p.partition = b2 ? D_8x8 : D_16x16;
    } else {
      p.type = P_L0;
      p.partition = b2 ? D_16x8 : D_8x16;
    }
  }

  // mb_type of an I macroblock: prefix offset 3 in I slices (bin 0 with the
  // neighbour increment), suffix offset 17 in P slices.
  void ParseIntraMbType(ParsedMb& p, int32_t offset, int32_t ctx0, bool suffix) {
    if (r_.DecodeDecision(ctx0) == 0) {
      p.type = I_4x4;
      return;
    }
    // I_PCM is told apart from I_16x16 by a terminate bin, not by a context-coded one.
    if (r_.DecodeTerminate()) {
      p.type = I_PCM;
      return;
    }
    p.type = I_16x16;
    // The remaining bins give luma on or off, chroma 0 to 2 and two mode bits. For example 1, 1,
    // 0, 1, 0 is luma pattern 15, chroma 1 and mode 2. The P-slice suffix has fewer contexts, so
    // chroma's two bins share one and so do the two mode bits.
    const int32_t luma = r_.DecodeDecision(offset + (suffix ? 1 : 3));
    const int32_t b3 = r_.DecodeDecision(offset + (suffix ? 2 : 4));
    int32_t chroma = 0;
    if (b3) chroma = r_.DecodeDecision(offset + (suffix ? 2 : 5)) ? 2 : 1;
    const int32_t ctxA = suffix ? offset + 3 : offset + (b3 ? 6 : 6);
    const int32_t ctxB = suffix ? offset + 3 : offset + 7;
    const int32_t hi = r_.DecodeDecision(ctxA);
    const int32_t lo = r_.DecodeDecision(ctxB);
    p.mode16 = 2 * hi + lo;
    p.cbpLuma = luma ? 15 : 0;
    p.cbpChroma = chroma;
  }

  // Yields 0 to 2, which selects one of contexts 399 to 401.
  int32_t TransformInc() const {
    return (s_.left.available && s_.left.transform8x8) + (s_.top.available && s_.top.transform8x8);
  }

  // ---------------------------------------------------------------- intra
  // The standard's predicted mode of the 4x4 block at (x, y) (for an 8x8
  // block, its top-left 4x4 block).
  int32_t PredMode(int32_t x, int32_t y) const {
    auto neighbour = [&](bool inside, int32_t insideMode, const NeighbourMb& n, int32_t edge) {
      if (inside) return insideMode;
      if (!n.available) return -1;
      return static_cast<int32_t>(n.mode[edge]);  // 2 unless the neighbour is I_NxN
    };
    // The inside mode is evaluated before the lambda can look at its flag, so the argument repeats
    // the x > 0 test to keep BlockAt from being asked for column -1.
    const int32_t a = neighbour(x > 0, x > 0 ? modes_[BlockAt(x - 1, y)] : 0, s_.left, y);
    const int32_t b = neighbour(y > 0, y > 0 ? modes_[BlockAt(x, y - 1)] : 0, s_.top, x);
    // One unavailable side is enough to force DC, whatever the other side holds.
    if (a < 0 || b < 0) return 2;
    return a < b ? a : b;
  }

  void ParseIntraModes(ParsedMb& p) {
    // With the 8x8 transform one mode is read per four 4x4 blocks, at k = 0, 4, 8 and 12.
    const int32_t step = p.transform8x8 ? 4 : 1;
    for (int32_t k = 0; k < 16; k += step) {
      const int32_t pred = PredMode(BlockX(k), BlockY(k));
      int32_t mode;
      if (r_.DecodeDecision(68)) {
        mode = pred;
      } else {
        int32_t rem = 0;
        for (int32_t bit = 0; bit < 3; ++bit) rem |= r_.DecodeDecision(69) << bit;
        // The three bits arrive least significant first and skip the predicted mode, which the
        // flag would have signalled. With a prediction of 2, a remainder of 1 means mode 1 and a
        // remainder of 2 means mode 3.
        mode = rem < pred ? rem : rem + 1;
      }
      p.modes[k] = mode;
      // The mode is spread over the 4x4 blocks it covers, because PredMode looks up neighbours at
      // 4x4 positions.
      for (int32_t j = k; j < k + step; ++j) modes_[j] = mode;
    }
  }

  // Truncated unary with at most three bins: 0, 10, 110 and 111 stand for modes 0 to 3. Only the
  // first bin depends on the neighbours.
  int32_t ParseChromaMode() {
    auto cond = [](const NeighbourMb& n) {
      return n.available && n.Intra() && n.type != I_PCM && n.chromaModeStd != 0 ? 1 : 0;
    };
    if (!r_.DecodeDecision(64 + cond(s_.left) + cond(s_.top))) return 0;
    if (!r_.DecodeDecision(67)) return 1;
    return r_.DecodeDecision(67) ? 3 : 2;
  }

  // ---------------------------------------------------------------- inter
  void ParseInterPred(ParsedMb& p) {
    if (p.type == P_8x8) {
      for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(r_.DecodeDecision(21), 1) << "sub_mb_type P_L0_8x8";
    }
    // The reference indices of all partitions come before the first vector difference, hence two
    // loops over the same blocks.
    const std::vector<int32_t> blocks = PartitionBlocks(p.type, p.partition);
    for (size_t i = 0; i < blocks.size(); ++i) {
      // With a single active reference the index is not coded and is taken as 0.
      p.ref[i] = s_.numRefActive > 1 ? ParseRefIdx(blocks[i]) : 0;
      // From the second partition on, neighbours inside the macroblock are judged by this one
      // index, since the macroblock has one reference throughout.
      refKnown_ = true;
      ownRef_ = p.ref[0];
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      const int32_t b = blocks[i];
      for (int32_t comp = 0; comp < 2; ++comp) p.mvd[b][comp] = static_cast<int16_t>(ParseMvd(b, comp));
      // A partition covers its 8x8 blocks: later partitions see its mvd there.
      for (int32_t c : CoveredBlocks(p, b)) {
        mvd_[c][0] = p.mvd[b][0];
        mvd_[c][1] = p.mvd[b][1];
      }
    }
  }

  // Here b is the first 8x8 block of the partition, so a 16x8 partition at b = 2 covers blocks 2
  // and 3.
  std::vector<int32_t> CoveredBlocks(const ParsedMb& p, int32_t b) const {
    if (p.type == P_8x8) return {b};
    if (p.partition == D_16x8) return {b, b + 1};
    if (p.partition == D_8x16) return {b, b + 2};
    return {0, 1, 2, 3};
  }

  int32_t ParseRefIdx(int32_t b) {
    // condTermFlagN: the neighbouring partition is in an available, inter,
    // not skipped macroblock and its reference index is above 0.
    auto outside = [](const NeighbourMb& n, int32_t edge) {
      return n.available && !n.Intra() && !n.Skipped() && n.ref[edge] > 0 ? 1 : 0;
    };
    // Odd blocks have their left neighbour inside the macroblock, and blocks 2 and 3 their top
    // neighbour. Block 0 looks outside on both sides, so it needs no known reference.
    const int32_t condA = (b & 1) ? (refKnown_ && ownRef_ > 0) : outside(s_.left, b >> 1);
    const int32_t condB = (b & 2) ? (refKnown_ && ownRef_ > 0) : outside(s_.top, b & 1);
    int32_t ref = 0;
    int32_t ctx = 54 + condA + 2 * condB;
    // A unary code: index 2 is read as 1, 1, 0 with contexts 54 plus the increment, 58 and 59. The
    // limit ends the loop when a damaged stream keeps delivering ones.
    while (r_.DecodeDecision(ctx)) {
      ++ref;
      ctx = ref == 1 ? 58 : 59;
      if (ref > 32) break;
    }
    return ref;
  }

  // Unavailable and intra neighbours count as 0. The row y picks the entry of the left macroblock,
  // the column x that of the top one.
  int32_t AbsMvdNeighbour(int32_t b, int32_t comp, bool left) const {
    const int32_t x = b & 1;
    const int32_t y = b >> 1;
    if (left) {
      if (x == 1) return std::abs(mvd_[b - 1][comp]);
      return s_.left.available && !s_.left.Intra() ? std::abs(s_.left.mvd[y][comp]) : 0;
    }
    if (y == 1) return std::abs(mvd_[b - 2][comp]);
    return s_.top.available && !s_.top.Intra() ? std::abs(s_.top.mvd[x][comp]) : 0;
  }

  int32_t ParseMvd(int32_t b, int32_t comp) {
    const int32_t base = comp == 0 ? 40 : 47;
    const int32_t sum = AbsMvdNeighbour(b, comp, true) + AbsMvdNeighbour(b, comp, false);
    // Sums 0 to 2 give increment 0, 3 to 32 give 1 and larger ones 2. Neighbours of 2 and 1 add up
    // to 3 and so select increment 1.
    const int32_t inc = sum < 3 ? 0 : (sum > 32 ? 2 : 1);
    // UEG3: TU prefix with cMax 9, bins 1.. at increments 3, 4, 5, 6, 6, ...
    int32_t prefix = 0;
    while (prefix < 9) {
      const int32_t ctx = prefix == 0 ? base + inc : base + (prefix < 4 ? prefix + 2 : 6);
      if (!r_.DecodeDecision(ctx)) break;
      ++prefix;
    }
    int32_t value = prefix;
    // A full prefix of nine ones has no closing zero and is followed by an order-3 suffix: 12 is
    // nine ones and a suffix of 3. The sign bin exists only for non-zero values.
    if (prefix == 9) value += static_cast<int32_t>(r_.DecodeExpGolombBypass(3));
    if (value != 0 && r_.DecodeBypass()) value = -value;
    return value;
  }

  // ---------------------------------------------------------------- cbp
  void ParseCbp(ParsedMb& p) {
    // The pattern grows bit by bit, and later blocks take their conditions from the bits already
    // set, so the blocks must be read in order 0 to 3.
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      auto outside = [](const NeighbourMb& n, int32_t nb8) {
        // The condition is 1 when the neighbouring block has no luma coefficients. An unavailable
        // or PCM neighbour therefore gives 0, and a skipped one gives 1.
        if (!n.available || n.type == I_PCM) return 0;
        if (n.Skipped()) return 1;
        return ((n.cbpLuma >> nb8) & 1) ? 0 : 1;
      };
      // The touching blocks of the left macroblock are 1 and 3, reached as b8 + 1; those of the
      // top macroblock are 2 and 3, reached as b8 + 2.
      const int32_t condA = (b8 & 1) ? !((p.cbpLuma >> (b8 - 1)) & 1) : outside(s_.left, b8 + 1);
      const int32_t condB = (b8 & 2) ? !((p.cbpLuma >> (b8 - 2)) & 1) : outside(s_.top, b8 + 2);
      p.cbpLuma |= r_.DecodeDecision(73 + condA + 2 * condB) << b8;
    }
    // Chroma conditions have the opposite sense to luma: 1 means that the neighbour does have
    // chroma, which includes PCM. The second bin asks for a pattern of exactly 2.
    auto chroma = [](const NeighbourMb& n, int32_t need) {
      if (!n.available) return 0;
      if (n.type == I_PCM) return 1;
      if (n.Skipped()) return 0;
      return need == 1 ? (n.cbpChroma != 0 ? 1 : 0) : (n.cbpChroma == 2 ? 1 : 0);
    };
    if (r_.DecodeDecision(77 + chroma(s_.left, 1) + 2 * chroma(s_.top, 1))) {
      p.cbpChroma = r_.DecodeDecision(77 + 4 + chroma(s_.left, 2) + 2 * chroma(s_.top, 2)) ? 2 : 1;
    }
  }

  int32_t ParseQpDelta() {
    // The first context depends on whether the previous macroblock of the slice really coded a
    // non-zero delta. The mask 0x3F keeps the four luma bits and the two chroma bits of its
    // coded-block word and ignores the DC flags.
    const bool prevCounts = s_.lastType != MB_TYPE_NONE && s_.lastType != P_SKIP && s_.lastType != I_PCM &&
                            (s_.lastType == I_16x16 || (s_.lastCbp & 0x3F) != 0) && s_.lastDQp != 0;
    int32_t v = 0;
    int32_t ctx = 60 + (prevCounts ? 1 : 0);
    while (r_.DecodeDecision(ctx)) {
      ++v;
      ctx = v == 1 ? 62 : 63;
      // The coded range ends at -26, which is v = 52, so this limit is reached only by a damaged
      // stream.
      if (v > 60) break;
    }
    // Odd counts are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
    return (v & 1) ? (v + 1) / 2 : -(v / 2);
  }

  // ---------------------------------------------------------------- residual
  // coded_block_flag increment: cat 0/3 by macroblock, cat 1/2/4 by block.
  int32_t CbfCond(const NeighbourMb& n, bool intra, int32_t cat, int32_t comp, int32_t edge) const {
    // Outside the slice or picture, a missing neighbour counts as coded for intra macroblocks and
    // as not coded for inter ones.
    if (!n.available) return intra ? 1 : 0;
    if (n.type == I_PCM) return 1;
    if (n.Skipped()) return 0;
    switch (cat) {
      // Luma DC blocks exist in I_16x16 alone, so a neighbour of another type contributes 0.
      case 0: return n.type == I_16x16 && n.lumaDc ? 1 : 0;
      case 3: return n.cbpChroma != 0 && (comp == 0 ? n.cbDc : n.crDc) ? 1 : 0;
      case 4: return n.cbpChroma == 2 && (comp == 0 ? n.nnzCb[edge] : n.nnzCr[edge]) != 0 ? 1 : 0;
      default: return n.nnz[edge] != 0 ? 1 : 0;
    }
  }

  // Decodes one block in three stages: the coded flag, the significance map in scan order, then
  // the levels from the highest position down. An uncoded block leaves out as it was, so the
  // caller has to start from zeroed levels.
  void ParseBlock(int32_t cat, int16_t* out, int32_t maxNumCoeff, int32_t cbfInc, bool* codedFlag) {
    if (cat != 5) {
      const int32_t coded = r_.DecodeDecision(kCbfOffset + 4 * cat + cbfInc);
      if (codedFlag) *codedFlag = coded != 0;
      if (!coded) return;
    }
    bool sig[64] = {};
    int32_t numCoeff = maxNumCoeff;
    int32_t i = 0;
    while (i < numCoeff - 1) {
      const int32_t sigInc = cat == 5 ? kSig8x8[i] : (cat == 3 ? (i < 2 ? i : 2) : i);
      const int32_t lastInc = cat == 5 ? kLast8x8[i] : (cat == 3 ? (i < 2 ? i : 2) : i);
      sig[i] = r_.DecodeDecision(kSigOffset[cat] + sigInc) != 0;
      // A last flag follows only a significant position. Shrinking numCoeff to i + 1 both ends
      // this loop and tells the level loop where to start.
      if (sig[i] && r_.DecodeDecision(kLastOffset[cat] + lastInc)) numCoeff = i + 1;
      ++i;
    }
    // If no last flag was set, the final position is significant by implication and had no bins. A
    // lone coefficient at position 15 of 16 is thus fifteen zero flags and nothing more.
    sig[numCoeff - 1] = true;
    int32_t eq1 = 0;
    int32_t gt1 = 0;
    for (int32_t k = numCoeff - 1; k >= 0; --k) {
      if (!sig[k]) continue;
      // Until a level above 1 has been seen, the first bin's context moves with the number of
      // ones, up to 4. After that it stays at 0.
      const int32_t inc0 = gt1 != 0 ? 0 : (1 + eq1 < 4 ? 1 + eq1 : 4);
      int32_t prefix = r_.DecodeDecision(kAbsOffset[cat] + inc0);
      if (prefix) {
        const int32_t limit = 4 - (cat == 3 ? 1 : 0);
        const int32_t incN = 5 + (gt1 < limit ? gt1 : limit);
        while (prefix < 14 && r_.DecodeDecision(kAbsOffset[cat] + incN)) ++prefix;
      }
      int32_t absMinus1 = prefix;
      // Fourteen prefix ones call for an order-0 suffix. Level 15 is prefix 14 with suffix 0, and
      // level 16 is the same prefix with suffix 1.
      if (prefix == 14) absMinus1 += static_cast<int32_t>(r_.DecodeExpGolombBypass(0));
      const int32_t level = absMinus1 + 1;
      out[k] = static_cast<int16_t>(r_.DecodeBypass() ? -level : level);
      if (level == 1) {
        ++eq1;
      } else {
        ++gt1;
      }
    }
  }

  void ParseResidual(ParsedMb& p) {
    const bool intra = p.type == I_4x4 || p.type == I_16x16;
    // Coded flags of this macroblock's own blocks, used as left and top conditions. Blocks of an
    // 8x8 block absent from the pattern stay false and so count as 0.
    bool lumaCoded[16] = {};
    if (p.type == I_16x16) {
      ParseBlock(0, p.levels + LEVEL_LUMA_DC, 16,
                 CbfCond(s_.left, intra, 0, 0, 0) + 2 * CbfCond(s_.top, intra, 0, 0, 0), nullptr);
    }
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      if (!((p.cbpLuma >> b8) & 1)) continue;
      if (p.transform8x8) {
        // No coded flag is read for an 8x8 block, as its bit in the pattern already says that it
        // has coefficients.
        ParseBlock(5, p.levels + LEVEL_LUMA_8x8 + 64 * b8, 64, 0, nullptr);
        continue;
      }
      for (int32_t k = 4 * b8; k < 4 * b8 + 4; ++k) {
        const int32_t x = BlockX(k), y = BlockY(k);
        const int32_t condA = x > 0 ? lumaCoded[BlockAt(x - 1, y)] : CbfCond(s_.left, intra, 2, 0, y);
        const int32_t condB = y > 0 ? lumaCoded[BlockAt(x, y - 1)] : CbfCond(s_.top, intra, 2, 0, x);
        const bool ac = p.type == I_16x16;
        // I_16x16 AC blocks have 15 levels because the DC level went into the block read above;
        // other luma blocks have 16.
        ParseBlock(ac ? 1 : 2, p.levels + LEVEL_LUMA_4x4 + 16 * k, ac ? 15 : 16, condA + 2 * condB, &lumaCoded[k]);
      }
    }
    if (p.cbpChroma == 0) return;
    for (int32_t comp = 0; comp < 2; ++comp) {
      ParseBlock(3, p.levels + (comp ? LEVEL_CR_DC : LEVEL_CB_DC), 4,
                 CbfCond(s_.left, intra, 3, comp, 0) + 2 * CbfCond(s_.top, intra, 3, comp, 0), nullptr);
    }
    if (p.cbpChroma != 2) return;
    for (int32_t comp = 0; comp < 2; ++comp) {
      // Cb and Cr keep separate flags, so a Cb block does not influence the context of a Cr block.
      bool coded[4] = {};
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t x = j & 1, y = j >> 1;
        const int32_t condA = x > 0 ? coded[j - 1] : CbfCond(s_.left, intra, 4, comp, y);
        const int32_t condB = y > 0 ? coded[j - 2] : CbfCond(s_.top, intra, 4, comp, x);
        // The store continues from Cb into Cr: block 2 of Cr lands at 256 + 16 * 6 = 352.
        ParseBlock(4, p.levels + LEVEL_CHROMA_AC + 16 * (4 * comp + j), 15, condA + 2 * condB, &coded[j]);
      }
    }
  }

  CabacReader& r_;
  const MbScenario& s_;
  // Standard mode numbers per 4x4 block in 8x8 order, filled as the modes are parsed.
  int32_t modes_[16] = {};
  int16_t mvd_[4][2] = {};
  bool refKnown_ = false;
  int32_t ownRef_ = 0;
};

// Writes `count` random macroblocks into one slice (with end_of_slice_flag
// 0 between them, as the slice loop does) and parses them back.
void RoundTrip(uint32_t seed, int32_t sliceType, int32_t count) {
  // The seed fixes the scenarios and the slice QP, so a reported failure can be repeated. Each
  // scenario brings its own neighbours, which are unrelated to the macroblocks written before it
  // in the slice.
  Rng rng(seed);
  std::vector<MbScenario> scenarios;
  for (int32_t i = 0; i < count; ++i) scenarios.push_back(RandomScenario(rng, sliceType));
  const int32_t qp = rng.Uniform(0, 51);
  std::vector<uint8_t> buf(1 << 20);
  CabacCoder cb;
  // Contexts are set up once for the slice, on both sides with the same type and QP. Their
  // adaptation across macroblocks is therefore tested too.
  QZ264E_CabacContextInit(&cb, sliceType, qp, 0);
  QZ264E_CabacEncodeInit(&cb, buf.data() + 1, buf.data() + buf.size());
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) QZ264E_CabacEncodeTerminal(&cb, 0);
    LoadedEncoder enc(scenarios[i]);
    QZ264E_CabacWriteMB(enc.get(), &cb);
  }
  QZ264E_CabacEncodeTerminal(&cb, 1);
  QZ264E_CabacEncodeFlush(&cb);

  CabacReader r(buf.data() + 1, static_cast<size_t>(cb.pCur - (buf.data() + 1)));
  r.InitContexts(sliceType, qp, 0);
  r.InitEngine();
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) {
      ASSERT_EQ(r.DecodeTerminate(), 0) << "end_of_slice_flag before macroblock " << i;
    }
    CabacMbParser parser(r, scenarios[i]);
    const ParsedMb p = parser.Parse();
    ExpectParsed(scenarios[i], p, i);
    // A mismatch usually leaves the engine out of step, so later macroblocks would add only noise.
    // Stopping here reports the seed and the first bad macroblock.
    if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) {
      FAIL() << "seed " << seed << " macroblock " << i << " type " << scenarios[i].type;
    }
  }
  ASSERT_EQ(r.DecodeTerminate(), 1) << "end_of_slice_flag";
  EXPECT_FALSE(r.Overrun());
}

TEST(Qz264eCabacMb, RandomISliceMacroblocksParseBack) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    RoundTrip(seed, SLICE_TYPE_I, 12);
    // A fatal failure inside RoundTrip returns from that function alone, so the loop has to check
    // for itself.
    if (HasFailure()) return;
  }
}

// Seeds 100 to 160 are 61 slices of 12, or 732 macroblocks.
TEST(Qz264eCabacMb, RandomPSliceMacroblocksParseBack) {
  for (uint32_t seed = 100; seed <= 160; ++seed) {
    RoundTrip(seed, SLICE_TYPE_P, 12);
    if (HasFailure()) return;
  }
}

// Bins of one macroblock, written alone, as a list of (context, bin) pairs
// recovered by decoding with a coder of known contexts.
struct Written {
  // The first byte lies before the coder's start, so readers take data() + 1 and size() - 1.
  std::vector<uint8_t> bytes;
};

// Codes the macroblock as a complete slice, with the end flag and flush, so that its last bins can
// be decoded.
Written WriteAlone(const MbScenario& s, int32_t qp) {
  Written w;
  w.bytes.resize(4096);
  CabacCoder cb;
  QZ264E_CabacContextInit(&cb, s.sliceType, qp, 0);
  QZ264E_CabacEncodeInit(&cb, w.bytes.data() + 1, w.bytes.data() + w.bytes.size());
  LoadedEncoder enc(s);
  QZ264E_CabacWriteMB(enc.get(), &cb);
  QZ264E_CabacEncodeTerminal(&cb, 1);
  QZ264E_CabacEncodeFlush(&cb);
  w.bytes.resize(static_cast<size_t>(cb.pCur - w.bytes.data()));
  return w;
}

// A base case for the tests to modify. With neither neighbour available, no context increment
// comes from outside.
MbScenario PlainP16x16() {
  MbScenario s;
  s.sliceType = SLICE_TYPE_P;
  s.type = P_L0;
  s.partition = D_16x16;
  s.numRefActive = 1;
  s.left.available = s.top.available = false;
  s.left.mode[0] = s.left.mode[1] = s.left.mode[2] = s.left.mode[3] = -1;
  s.top.mode[0] = s.top.mode[1] = s.top.mode[2] = s.top.mode[3] = -1;
  return s;
}

TEST(Qz264eCabacMb, KnownBinSequences) {
  // P_L0 16x16 with one reference: mb_type 000, no ref_idx, mvd, cbp 0.
  MbScenario s = PlainP16x16();
  s.mvd[0][0] = 9;  // nine prefix ones, no closing zero, suffix 0 in four bypass bins, sign
  s.mvd[0][1] = 0;
  const Written w = WriteAlone(s, 26);
  CabacReader r(w.bytes.data() + 1, w.bytes.size() - 1);
  r.InitContexts(SLICE_TYPE_P, 26, 0);
  r.InitEngine();
  // The bins are read by hand with explicit contexts, so this test does not rely on CabacMbParser
  // being right.
  EXPECT_EQ(r.DecodeDecision(14), 0);
  EXPECT_EQ(r.DecodeDecision(15), 0);
  EXPECT_EQ(r.DecodeDecision(16), 0) << "16x16 mb_type";
  EXPECT_EQ(r.DecodeDecision(40), 1) << "mvd x prefix, first bin (no ref_idx with one reference)";
  for (int32_t i = 1; i < 9; ++i) EXPECT_EQ(r.DecodeDecision(40 + (i < 4 ? i + 2 : 6)), 1) << "prefix bin " << i;
  // An order-3 code for 0 is one bin that ends the unary part and three zero bits.
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(r.DecodeBypass(), 0) << "Exp-Golomb suffix of 0, bin " << i;
  EXPECT_EQ(r.DecodeBypass(), 0) << "positive sign";
  EXPECT_EQ(r.DecodeDecision(47), 0) << "mvd y of 0: one bin, no sign";
  for (int32_t b8 = 0; b8 < 4; ++b8) r.DecodeDecision(73);  // cbp luma (contexts checked elsewhere)
}

TEST(Qz264eCabacMb, QpDeltaWrapsIntoTheCodedRange) {
  struct Case {
    const char* name;
    int32_t qp, lastQp, coded;
  };
  // Differences wrap modulo 52 into -26 to 25: 40 - 14 = 26 becomes -26, 14 - 41 = -27 becomes 25,
  // and 51 becomes -1.
  const Case cases[] = {{"+26 is coded as -26", 40, 14, -26}, {"-26 as is", 14, 40, -26},
                        {"+27 as -25", 41, 14, -25},          {"-27 as +25", 14, 41, 25},
                        {"+51 as -1", 51, 0, -1},             {"0", 20, 20, 0}};
  for (const Case& c : cases) {
    MbScenario s = PlainP16x16();
    s.type = I_16x16;  // always codes mb_qp_delta
    s.sliceType = SLICE_TYPE_I;
    s.qp = c.qp;
    s.lastQp = c.lastQp;
    // The scenario's own expectation is checked first, then the value parsed from the stream.
    EXPECT_EQ(s.CodedDQp(), c.coded) << c.name;
    const Written w = WriteAlone(s, 26);
    CabacReader r(w.bytes.data() + 1, w.bytes.size() - 1);
    r.InitContexts(SLICE_TYPE_I, 26, 0);
    r.InitEngine();
    CabacMbParser parser(r, s);
    const ParsedMb p = parser.Parse();
    EXPECT_EQ(p.dqp, c.coded) << c.name;
  }
}

TEST(Qz264eCabacMb, LevelsAndSignificanceEdgeCases) {
  struct Case {
    const char* name;
    int32_t position;
    int16_t level;
  };
  // Level 15 is the smallest that fills the prefix, and 2900 leaves 2899 - 14 = 2885 for the
  // suffix.
  const Case cases[] = {{"only the last position: no last flag", 15, 1},
                        {"level 15: one escape-free suffix of 0", 3, 15},
                        {"level 16", 0, -16},
                        {"large level", 7, 2900}};
  for (const Case& c : cases) {
    MbScenario s = PlainP16x16();
    // Marks 8x8 block 0 as coded; the one level sits in its first 4x4 block, and the other three
    // have a coded flag of 0.
    s.cbpLuma = 1;
    s.levels[LEVEL_LUMA_4x4 + c.position] = c.level;
    const Written w = WriteAlone(s, 30);
    CabacReader r(w.bytes.data() + 1, w.bytes.size() - 1);
    r.InitContexts(SLICE_TYPE_P, 30, 0);
    r.InitEngine();
    CabacMbParser parser(r, s);
    const ParsedMb p = parser.Parse();
    ExpectParsed(s, p, 0);
    // Finding the end flag right here shows that the parser consumed exactly the bins that were
    // written.
    EXPECT_EQ(r.DecodeTerminate(), 1) << c.name;
  }
}

TEST(Qz264eCabacMb, IntraModesMatchingTheirPredictionsCostOneBinEach) {
  MbScenario s = PlainP16x16();
  s.sliceType = SLICE_TYPE_I;
  s.type = I_4x4;
  for (auto& m : s.modes) m = I_PRED_4x4_DC;  // no neighbours: every prediction is DC
  const Written w = WriteAlone(s, 26);
  CabacReader r(w.bytes.data() + 1, w.bytes.size() - 1);
  r.InitContexts(SLICE_TYPE_I, 26, 0);
  r.InitEngine();
  EXPECT_EQ(r.DecodeDecision(3), 0) << "I_NxN";
  // A flag of 1 means that no remainder follows, so sixteen flags in a row are the whole mode
  // syntax.
  for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(r.DecodeDecision(68), 1) << "prev_intra4x4_pred_mode_flag " << k;
}

// A neighbour partition inside the macroblock takes the macroblock's own
// reference index even when the left macroblock is skipped.
TEST(Qz264eCabacMb, InsidePartitionsIgnoreTheNeighboursSkipFlag) {
  MbScenario s = PlainP16x16();
  s.numRefActive = 3;
  // The left partition sees the skipped macroblock and starts at context 54. The right one sees
  // the left partition with reference 2 and starts at 55.
  s.partition = D_8x16;
  s.ref = 2;
  s.left.available = true;
  s.left.type = P_SKIP;
  s.left.ref[0] = s.left.ref[1] = 0;
  for (auto& m : s.left.mode) m = 2;
  const Written w = WriteAlone(s, 26);
  CabacReader r(w.bytes.data() + 1, w.bytes.size() - 1);
  r.InitContexts(SLICE_TYPE_P, 26, 0);
  r.InitEngine();
  CabacMbParser parser(r, s);
  const ParsedMb p = parser.Parse();
  ExpectParsed(s, p, 0);
  EXPECT_EQ(r.DecodeTerminate(), 1);
}

TEST(Qz264eCabacMb, PcmWithoutRoomWritesNothingMore) {
  MbScenario s = PlainP16x16();
  s.sliceType = SLICE_TYPE_I;
  s.type = I_PCM;
  // An 8-bit 4:2:0 macroblock has 256 + 128 = 384 sample bytes, more than the 300 offered.
  GuardedBytes out(300);
  CabacCoder cb;
  QZ264E_CabacContextInit(&cb, SLICE_TYPE_I, 26, 0);
  QZ264E_CabacEncodeInit(&cb, out.get() + 1, out.get() + 300);
  LoadedEncoder enc(s);
  QZ264E_CabacWriteMB(enc.get(), &cb);
  EXPECT_TRUE(out.GuardsIntact());
  // The few bytes allowed cover mb_type and the alignment before the samples.
  EXPECT_LT(cb.pCur - out.get(), 10) << "no sample may be written without room for all of them";
}

TEST(Qz264eCabacMb, WritingAllocatesNothing) {
  Rng rng(7);
  std::vector<MbScenario> scenarios;
  for (int32_t i = 0; i < 20; ++i) scenarios.push_back(RandomScenario(rng, SLICE_TYPE_P));
  std::vector<std::unique_ptr<LoadedEncoder>> encs;
  for (const auto& s : scenarios) encs.push_back(std::make_unique<LoadedEncoder>(s));
  // Each context codes into its own coder, as the write step does.
  std::vector<uint8_t> buf(1 << 18);
  // Equal slices of the buffer, 262144 / 20 = 13107 bytes per context, keep the coders from
  // overlapping.
  const size_t share = buf.size() / encs.size();
  for (size_t i = 0; i < encs.size(); ++i) {
    CabacCoder* cb = &encs[i]->get()->stCabac;
    QZ264E_CabacContextInit(cb, SLICE_TYPE_P, 26, 0);
    QZ264E_CabacEncodeInit(cb, buf.data() + i * share + 1, buf.data() + (i + 1) * share);
  }
  // Counting starts after the scenarios, contexts and buffer have been built, so their allocations
  // are left out.
  rtc_testing::AllocScope scope;
  for (auto& e : encs) {
    // In a P slice a skip flag of 0 precedes each coded macroblock, so that path is counted as
    // well.
    QZ264E_CabacWriteMbSkip(e->get(), 0);
    QZ264E_CabacWriteMB(e->get(), &e->get()->stCabac);
    QZ264E_CabacEncodeTerminal(&e->get()->stCabac, 0);
  }
  EXPECT_EQ(scope.Count(), 0u) << "the CABAC writer allocated";
}

}  // namespace
}  // namespace qz264e_test

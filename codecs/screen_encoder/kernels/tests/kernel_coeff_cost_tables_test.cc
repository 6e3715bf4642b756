// The coefficient-coding cost kernel tables checked entry by entry, in both
// rows, against references written here from the H.265 residual coding
// syntax (which flags are coded, which are inferred, which context each
// uses, the binarisation of coeff_abs_level_remaining) and the CABAC state
// transitions, with the encoder's Q15 bin-cost table as the only shared
// data. Random transform blocks and groups, every scan, guard elements
// around every output.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace {

using namespace qze;

struct Rng {
  uint32_t s = 0x6A09E667u;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

std::string Row(int row) { return "row " + std::to_string(row); }

// The standard's LPS transition by probability state.
constexpr int kTransIdxLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                  13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                  24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                  33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// A context byte (2 x pStateIdx + valMps) after coding `bin`.
uint8_t RefNext(uint8_t ctx, int bin) {
  const int state = ctx >> 1;
  const int mps = ctx & 1;
  // States 62 and 63 do not advance on an MPS.
  if (bin == mps) return static_cast<uint8_t>((state >= 62 ? state : state + 1) << 1 | mps);
  const int newMps = state == 0 ? 1 - mps : mps;
  return static_cast<uint8_t>(kTransIdxLps[state] << 1 | newMps);
}

// The encoder's Q15 cost of coding `bin` in context byte `ctx`.
uint32_t BinCost(uint8_t ctx, int bin) { return g_estimateEncodeBits[ctx ^ bin]; }

// Costs one bin and advances its context.
uint32_t CodeBin(uint8_t* ctx, int bin) {
  const uint32_t c = BinCost(*ctx, bin);
  *ctx = RefNext(*ctx, bin);
  return c;
}

TEST(KernelCoeffCostTablesTest, CabacTransitionTablesFollowTheStandard) {
  for (int m = 0; m < 128; ++m) {
    const int mps = m & 1;
    EXPECT_EQ(g_nextState[m][mps], RefNext(static_cast<uint8_t>(m), mps)) << "MPS successor of " << m;
    EXPECT_EQ(g_nextState[m][1 - mps], RefNext(static_cast<uint8_t>(m), 1 - mps)) << "LPS successor of " << m;
    EXPECT_EQ(g_nextStateMps[m], g_nextState[m][mps]) << "MPS table entry " << m;
    EXPECT_EQ(g_nextStateLps[m], g_nextState[m][1 - mps]) << "LPS table entry " << m;
    // The packed table: the same cost below, the successor state x 2 above
    // (the context byte XOR bin indexes it, so odd entries are LPS).
    EXPECT_EQ(g_entropyBits[m] & 0xFFFFFFu, g_estimateEncodeBits[m]) << "packed cost " << m;
    if (m != 1) {
      const int state = m >> 1;
      const int next = (m & 1) ? kTransIdxLps[state] : (state >= 62 ? state : state + 1);
      EXPECT_EQ(g_entropyBits[m] >> 24, static_cast<uint32_t>(next << 1)) << "packed successor " << m;
    }
  }
}

// A random N x N level block with `nonZero` levels somewhere in it.
std::vector<int16_t> RandomLevels(Rng* rng, int n, int* nonZero) {
  std::vector<int16_t> levels(static_cast<size_t>(n) * n, 0);
  const int density = rng->Range(1, 6);
  *nonZero = 0;
  for (auto& v : levels) {
    if (rng->Range(0, 15) < density) {
      v = static_cast<int16_t>(rng->Range(1, 20) * (rng->Range(0, 1) ? 1 : -1));
      ++*nonZero;
    }
  }
  if (*nonZero == 0) {
    levels[rng->Range(0, n * n - 1)] = 1;
    *nonZero = 1;
  }
  return levels;
}

// The scan of an N x N block: the 4x4 scan of the groups, and within each
// the same 4x4 scan of positions.
std::vector<uint16_t> BlockScan(int scanIdx, int n) {
  const int groups = n / 4;
  std::vector<int> groupOrder;
  if (groups == 1) {
    groupOrder = {0};
  } else if (groups == 2) {
    // The 2x2 group scans of 8x8 blocks.
    groupOrder = scanIdx == 0 ? std::vector<int>{0, 2, 1, 3}
                              : (scanIdx == 1 ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 2, 1, 3});
  } else {
    // Up-right diagonal over the groups of larger blocks.
    for (int line = 0; line < 2 * groups - 1; ++line) {
      for (int y = std::min(line, groups - 1); y >= 0; --y) {
        const int x = line - y;
        if (x < groups) groupOrder.push_back(y * groups + x);
      }
    }
  }
  std::vector<uint16_t> scan;
  for (int g : groupOrder) {
    const int gx = g % groups, gy = g / groups;
    for (int p = 0; p < 16; ++p) {
      const int r = g_scan4x4[scanIdx][p];
      scan.push_back(static_cast<uint16_t>((gy * 4 + r / 4) * n + gx * 4 + r % 4));
    }
  }
  return scan;
}

TEST(KernelCoeffCostTablesTest, SignificanceSearchRecordsEachGroupUpToTheLastLevel) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 300; ++trial) {
      const int n = 4 << rng.Range(0, 3);
      const int scanIdx = n <= 8 ? rng.Range(0, 2) : 0;
      int nonZero = 0;
      const std::vector<int16_t> levels = RandomLevels(&rng, n, &nonZero);
      const std::vector<uint16_t> scan = BlockScan(scanIdx, n);
      // The caller may pass fewer than all non-zero levels: the search
      // stops at the count it is given.
      const int count = trial % 4 == 0 ? 0 : (trial % 4 == 1 ? rng.Range(1, nonZero) : nonZero);

      ResidualCodingInfo want{};
      int wantLast = -1;
      for (int i = 0, found = 0; found < count; ++i) {
        const int v = levels[scan[i]];
        const int g = i >> 4;
        if (v < 0) want.cgSignBits[g] = static_cast<uint16_t>(want.cgSignBits[g] | 1u << want.cgNonZero[g]);
        want.cgSigBits[g] = static_cast<uint16_t>(want.cgSigBits[g] << 1 | (v != 0 ? 1 : 0));
        if (v != 0) {
          ++want.cgNonZero[g];
          ++found;
        }
        wantLast = i;
      }

      ResidualCodingInfo info;
      std::memset(&info, 0x5C, sizeof(info));  // stale state it must clear
      info.scan = scan.data();
      const int got = g_wrapSearchNonZeroOldKernel[row][0](scan.data(), levels.data(), &info, count);
      const std::string at = Row(row) + " size " + std::to_string(n) + " scan " + std::to_string(scanIdx) +
                             " count " + std::to_string(count);
      ASSERT_EQ(got, wantLast) << "last scan position, " << at;
      for (int g = 0; g < 64; ++g) {
        ASSERT_EQ(info.cgNonZero[g], want.cgNonZero[g]) << "group " << g << " non-zero count, " << at;
        ASSERT_EQ(info.cgSigBits[g], want.cgSigBits[g]) << "group " << g << " significance, " << at;
        ASSERT_EQ(info.cgSignBits[g], want.cgSignBits[g]) << "group " << g << " signs, " << at;
      }
    }
  }
}

// The significance flags of one coefficient group as the residual syntax
// codes them, costed: positions from `from` down to 0; the flag at 0 of a
// group between the DC group and the last group is inferred when no flag
// of the group was 1; the DC of the block uses context 0, every other
// position ctxOffset + ctxMap[raster]. `already` counts the significant
// level known before the walk (the last one of the block).
struct GroupCost {
  uint32_t cost = 0;
  std::vector<uint16_t> absLevels;
};
GroupCost RefGroupCost(const int16_t* group, int stride, int scanIdx, int from, bool dcGroup, bool middle,
                       const uint8_t* ctxMap, int ctxOffset, uint8_t* states) {
  GroupCost out;
  bool anySig = !middle;
  for (int p = from; p >= 0; --p) {
    const int r = g_scan4x4[scanIdx][p];
    const int v = group[(r / 4) * stride + r % 4];
    const int sig = v != 0 ? 1 : 0;
    const bool inferred = p == 0 && middle && !anySig;
    if (!inferred) {
      const int ctx = (p == 0 && dcGroup) ? 0 : ctxOffset + ctxMap[r];
      out.cost += CodeBin(&states[ctx], sig);
    }
    if (sig) {
      out.absLevels.push_back(static_cast<uint16_t>(std::abs(v)));
      anySig = true;
    }
  }
  return out;
}

TEST(KernelCoeffCostTablesTest, GroupSignificanceCostMatchesTheCodedFlags) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 400; ++trial) {
      const int size = 4 << rng.Range(0, 3);
      const int scanIdx = rng.Range(0, 2);
      // Which group: the last one of the block (walk from just below the
      // last level), a middle one, or the DC group when it is not last.
      const int kind = rng.Range(0, 2);  // 0 last, 1 middle, 2 DC
      const bool last = kind == 0;
      const bool dcGroup = kind == 2 || (last && rng.Range(0, 1) == 0);
      const bool middle = kind == 1;
      const int from = last ? rng.Range(0, 15) - 1 : 15;

      std::vector<int16_t> block(static_cast<size_t>(size) * 4 + 4, 0);
      int16_t* group = block.data();
      const int density = rng.Range(0, 8);
      for (int p = 0; p < 16; ++p) {
        const int r = g_scan4x4[scanIdx][p];
        int v = rng.Range(0, 15) < density ? rng.Range(1, 12) * (rng.Range(0, 1) ? 1 : -1) : 0;
        if (last && p > from + 1) v = 0;                   // beyond the last level
        if (last && p == from + 1) v = v == 0 ? 3 : v;     // the last level itself
        group[(r / 4) * size + r % 4] = static_cast<int16_t>(v);
      }
      if (middle) {
        // A coded middle group has at least one level; sometimes only at
        // position 0, so its flag is inferred.
        bool any = false;
        for (int p = 0; p < 16; ++p) any = any || group[(g_scan4x4[scanIdx][p] / 4) * size + g_scan4x4[scanIdx][p] % 4];
        if (!any || trial % 7 == 0) {
          for (int p = 1; p < 16; ++p) group[(g_scan4x4[scanIdx][p] / 4) * size + g_scan4x4[scanIdx][p] % 4] = 0;
          group[0] = static_cast<int16_t>(rng.Range(1, 5));
        }
      }

      uint8_t ctxMap[16];
      for (auto& c : ctxMap) c = static_cast<uint8_t>(rng.Range(0, 8));
      const int ctxOffset = rng.Range(0, 18);
      uint8_t states[44];
      for (auto& s : states) s = static_cast<uint8_t>(rng.Range(0, 125));
      uint8_t wantStates[44];
      std::memcpy(wantStates, states, sizeof(states));
      const GroupCost want =
          RefGroupCost(group, size, scanIdx, from, dcGroup, middle, ctxMap, ctxOffset, wantStates + 2);

      ResidualCodingInfo info{};
      info.size = size;
      info.scan4x4 = g_scan4x4[scanIdx];
      info.sigCtx = states + 2;
      info.scanPosInCg = from;
      info.cgBase = dcGroup ? 0 : 16 * rng.Range(1, 10);
      info.sigBitsLeft = 0;
      for (int p = from, bit = 0; p >= 0; --p, ++bit) {
        const int r = g_scan4x4[scanIdx][p];
        if (group[(r / 4) * size + r % 4] != 0) info.sigBitsLeft |= 1u << bit;
      }
      uint16_t absOut[16 + 4];
      for (auto& a : absOut) a = 0xBEEF;
      const uint32_t cost = g_wrapCostCoeffNxNKernel[row][0](&info, group, absOut + 2, ctxMap, ctxOffset);

      const std::string at = Row(row) + " size " + std::to_string(size) + " scan " + std::to_string(scanIdx) +
                             (last ? " last group" : (middle ? " middle group" : " DC group")) + " from " +
                             std::to_string(from);
      ASSERT_EQ(cost, want.cost & 0xFFFFFFu) << "significance cost, " << at;
      for (int i = 0; i < 44; ++i) ASSERT_EQ(states[i], wantStates[i]) << "context byte " << i - 2 << ", " << at;
      for (size_t i = 0; i < want.absLevels.size(); ++i) {
        ASSERT_EQ(absOut[2 + i], want.absLevels[i]) << "absolute level " << i << ", " << at;
      }
      ASSERT_TRUE(absOut[0] == 0xBEEF && absOut[1] == 0xBEEF && absOut[18] == 0xBEEF && absOut[19] == 0xBEEF)
          << "wrote outside the level list, " << at;
      ASSERT_EQ(info.scanPosInCg, -1) << "scan position left behind, " << at;
    }
  }
}

TEST(KernelCoeffCostTablesTest, GreaterFlagCostFollowsTheContextEvolution) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 500; ++trial) {
      const int n = trial == 0 ? 0 : rng.Range(1, 8);
      uint16_t levels[8];
      const int big = rng.Range(0, 3);
      for (auto& v : levels) v = static_cast<uint16_t>(rng.Range(0, 3) < big ? rng.Range(2, 9) : 1);
      // Four greater1 contexts of the set and, elsewhere, the greater2 one.
      uint8_t ctx[16];
      for (auto& c : ctx) c = static_cast<uint8_t>(rng.Range(0, 125));
      const int g2Index = rng.Range(5, 10);
      uint8_t want[16];
      std::memcpy(want, ctx, sizeof(ctx));
      uint8_t* g1 = want + 1;
      uint32_t cost = 0;
      int greater1Ctx = 1;
      int firstIdx = 8;
      for (int i = 0; i < n; ++i) {
        const int flag = levels[i] > 1 ? 1 : 0;
        cost += CodeBin(&g1[greater1Ctx], flag);
        if (flag && firstIdx == 8) firstIdx = i;
        // The standard's greater1Ctx: 0 for good after a 1, else up to 3.
        if (flag) {
          greater1Ctx = 0;
        } else if (greater1Ctx > 0) {
          greater1Ctx = std::min(greater1Ctx + 1, 3);
        }
      }
      if (firstIdx < 8) cost += CodeBin(&g1[g2Index], levels[firstIdx] > 2 ? 1 : 0);

      const uint32_t packed = g_wrapCostC1C2FlagKernel[row][0](levels, n, ctx + 1, g2Index);
      const std::string at = Row(row) + " n " + std::to_string(n);
      EXPECT_EQ(packed & 0xFFFFFFu, cost & 0xFFFFFFu) << "greater flag cost, " << at;
      EXPECT_EQ((packed >> 24) & 3u, 0u) << "bits 24-25 must stay clear, " << at;
      EXPECT_EQ((packed >> 26) & 3u, static_cast<uint32_t>(greater1Ctx)) << "final greater1 context, " << at;
      EXPECT_EQ(packed >> 28, static_cast<uint32_t>(firstIdx)) << "first greater1 index, " << at;
      for (int i = 0; i < 16; ++i) ASSERT_EQ(ctx[i], want[i]) << "context byte " << i - 1 << ", " << at;
    }
  }
}

// Bins of coeff_abs_level_remaining: a truncated Rice prefix of at most
// four ones with cRiceParam suffix bits, beyond that order-(k+1) Exp-Golomb
// of what exceeds 4 << k.
uint32_t RemainingBins(uint32_t value, uint32_t k) {
  if ((value >> k) < 4) return (value >> k) + 1 + k;
  uint32_t v = value - (4u << k);
  uint32_t eg = k + 1;
  uint32_t bins = 4;
  while (v >= (1u << eg)) {
    v -= 1u << eg;
    ++eg;
    ++bins;
  }
  return bins + 1 + eg;
}

TEST(KernelCoeffCostTablesTest, RemainingLevelCostCountsTheStandardBinarisation) {
  Rng rng;
  for (int row = 0; row < kKernelRows; ++row) {
    for (int trial = 0; trial < 500; ++trial) {
      const int n = rng.Range(1, 16);
      uint16_t levels[16 + 1];
      const int scale = rng.Range(0, 3);
      for (int i = 0; i < n; ++i) {
        const int v = rng.Range(1, 4) == 1 ? 1 : rng.Range(1, 3 + (scale == 3 ? 200 : 10 * scale));
        levels[i] = static_cast<uint16_t>(v);
      }
      // First index with greater1 = 1 among the first eight, as the flag
      // kernel reports it (8 when none).
      int firstIdx = 8;
      for (int i = 0; i < std::min(n, 8); ++i) {
        if (levels[i] > 1) {
          firstIdx = i;
          break;
        }
      }
      uint32_t want = 0;
      uint32_t rice = 0;
      for (int i = firstIdx; i < n; ++i) {
        // baseLevel = 1 + greater1 + greater2 where those flags are coded;
        // the remainder is coded when the level reaches the base the
        // syntax expects.
        const int base = i >= 8 ? 1 : (i == firstIdx ? 3 : 2);
        if (levels[i] < base) continue;
        want += RemainingBins(static_cast<uint32_t>(levels[i] - base), rice);
        if (levels[i] > (3 << rice)) rice = std::min(rice + 1, 4u);
      }
      EXPECT_EQ(g_wrapCostCoeffRemainKernel[row][0](levels, n, firstIdx), want)
          << "remaining bins of " << n << " levels from " << firstIdx << ", " << Row(row);
    }
    EXPECT_EQ(g_wrapCostCoeffRemainKernel[row][0](nullptr, 3, 8), 0u) << "nothing from an index past the count";
  }
}

}  // namespace

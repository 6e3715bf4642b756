// Coefficient coding cost: the scan that records each coefficient group's
// significance pattern, signs and non-zero count, and the estimated cost
// (Q15, 32768 = one bit) of a group's significance flags, of the greater-1
// and greater-2 flags and of the remaining levels. The significance and
// greater flags advance their context states exactly as coding would.
#include <cstring>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

namespace {

// The standard's transIdxLps by probability state.
constexpr uint8_t kTransIdxLps[64] = {
    0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12, 13, 13, 15, 15, 16, 16,
    18, 18, 19, 19, 21, 21, 22, 22, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30,
    31, 32, 32, 33, 33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// Lookup tables for context states that hold the probability index in the upper bits and the most
// probable value in bit 0. The two cost tables are indexed by state ^ bin, where a clear bit 0
// means the bin had its probable value; next is indexed by state and then bin.
struct CabacTables {
  uint32_t estimate[128];
  uint32_t entropy[128];
  uint8_t nextMps[128];
  uint8_t nextLps[128];
  uint8_t next[128][2];
};

// The braces fill only the costs. The four other arrays start at zero and are derived by the
// loops, so costs and transitions share one indexing.
constexpr CabacTables BuildCabacTables() {
  CabacTables t = {{
      31523, 34297,  29856, 36028,  28388, 37716,  26612, 39963,  24752, 42538,  23196, 44891,
      21645, 47445,  20310, 49833,  19079, 52215,  17878, 54723,  16708, 57371,  15752, 59703,
      14816, 62157,  13923, 64670,  13127, 67072,  12368, 69525,  11597, 72194,  10963, 74547,
      10350, 76973,  9732,  79583,  9253,  81736,  8692,  84420,  8254,  86651,  7757,  89344,
      7321,  91870,  6936,  94231,  6565,  96648,  6209,  99111,  5855,  101712, 5593,  103751,
      5244,  106627, 5006,  108707, 4689,  111640, 4454,  113959, 4200,  116603, 3967,  119182,
      3802,  121114, 3609,  123476, 3407,  126106, 3216,  128736, 3073,  130808, 2911,  133297,
      2742,  136034, 2581,  138822, 2440,  141405, 2356,  143016, 2216,  145842, 2077,  148855,
      1993,  150758, 1891,  153187, 1808,  155279, 1696,  158246, 1650,  159523, 1512,  163576,
      1466,  165045, 1374,  168023, 1292,  170923, 1217,  173684, 1191,  174686, 1135,  176943,
      1055,  180397, 999,   182925, 954,   185123, 268,   245691,
  }, {}, {}, {}, {}};
  for (int32_t m = 0; m < 128; ++m) {
    const int32_t s = m >> 1;
    const int32_t mps = m & 1;
    // The probability index stops rising at 62, and 63 maps to itself.
    const int32_t sMps = s >= 62 ? s : s + 1;
    t.nextMps[m] = static_cast<uint8_t>((sMps << 1) | mps);
    // Only at index 0 does an improbable bin swap the probable value, so state 0 goes to 1.
    // Elsewhere it is kept: state 20 has index 10, kTransIdxLps[10] is 8, and the next state is
    // 16.
    const int32_t mpsAfterLps = s == 0 ? 1 - mps : mps;
    t.nextLps[m] = static_cast<uint8_t>((kTransIdxLps[s] << 1) | mpsAfterLps);
    t.next[m][mps] = t.nextMps[m];
    t.next[m][1 - mps] = t.nextLps[m];
  }
  for (int32_t i = 0; i < 128; ++i) {
    const int32_t s = i >> 1;
    const bool lps = (i & 1) != 0;
    const int32_t nextState = lps ? kTransIdxLps[s] : (s >= 62 ? s : s + 1);
    // The upper byte holds the next index already doubled, without the probable value, which
    // cannot be known from state ^ bin. Entry 1 is the case where that value flips, so
    // CoeffNxNCost handles it apart and ignores this byte.
    const uint32_t high = i == 1 ? 0u : static_cast<uint32_t>(nextState << 1);
    t.entropy[i] = (high << 24) | t.estimate[i];
  }
  return t;
}

constexpr CabacTables kCabacTables = BuildCabacTables();

}  // namespace

// These names are references into the one constant table, not copies.
const uint32_t (&g_estimateEncodeBits)[128] = kCabacTables.estimate;
const uint32_t (&g_entropyBits)[128] = kCabacTables.entropy;
const uint8_t (&g_nextStateMps)[128] = kCabacTables.nextMps;
const uint8_t (&g_nextStateLps)[128] = kCabacTables.nextLps;
const uint8_t (&g_nextState)[128][2] = kCabacTables.next;

// Entries are raster positions, row times four plus column. The three orders are up-right
// diagonal, row by row and column by column.
const uint16_t g_scan4x4[3][16] = {
    {0, 4, 1, 8, 5, 2, 12, 9, 6, 3, 13, 10, 7, 14, 11, 15},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
};

// Returns the scan position of the last non-zero level, or -1 when nonZero is 0. The loop ends
// only once nonZero levels have been found, so the count must not exceed what the block holds.
// Levels 5, 0, -2 in scan order with a count of 2 give significance bits 101, sign bits 10 and a
// return value of 2.
int32_t SearchNonZero(const uint16_t* scan, const int16_t* levels, ResidualCodingInfo* info,
                      int32_t nonZero) {
  // The masks below are built by OR and shift, so leftovers from an earlier block would corrupt
  // them.
  std::memset(info->cgNonZero, 0, sizeof(info->cgNonZero));
  std::memset(info->cgSignBits, 0, sizeof(info->cgSignBits));
  std::memset(info->cgSigBits, 0, sizeof(info->cgSigBits));
  int32_t i = -1;
  int32_t remaining = nonZero;
  while (remaining > 0) {
    ++i;
    const int32_t v = levels[scan[i]];
    const int32_t g = i >> 4;
    if (v < 0) {
      // The sign bit index is the number of non-zero levels seen so far in the group, so this must
      // run before the counter is raised.
      info->cgSignBits[g] = static_cast<uint16_t>(info->cgSignBits[g] | (1u << info->cgNonZero[g]));
    }
    // Shifting left puts the latest scan position in bit 0, which suits a reader going backwards
    // through the scan, as CoeffNxNCost does with its mask.
    info->cgSigBits[g] = static_cast<uint16_t>((info->cgSigBits[g] << 1) | (v != 0 ? 1u : 0u));
    if (v != 0) {
      ++info->cgNonZero[g];
      --remaining;
    }
  }
  return i;
}

// Prices the significance flags from scanPosInCg down to 0 and writes the non-zero magnitudes to
// absOut in that order. It uses up sigBitsLeft and updates the states in sigCtx, so a repeated
// trial needs these restored first.
uint32_t CoeffNxNCost(ResidualCodingInfo* info, const int16_t* group, uint16_t* absOut,
                      const uint8_t* ctxMap, int32_t ctxOffset) {
  uint16_t absValues[16];
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const int32_t v = group[y * info->size + x];
      absValues[y * 4 + x] = static_cast<uint16_t>(v < 0 ? -v : v);
    }
  }
  if (info->scanPosInCg < 0) return 0;
  // A start below position 15 counts as one significant coefficient already dealt with. That rules
  // out the inference below, and subtracting start keeps absOut filled from index 0.
  const int32_t start = info->scanPosInCg < 15 ? 1 : 0;
  int32_t count = start;
  uint32_t cost = 0;
  uint8_t* states = info->sigCtx;
  for (int32_t p = info->scanPosInCg; p >= 0; --p) {
    const int32_t r = info->scan4x4[p];
    const uint32_t sig = info->sigBitsLeft & 1u;
    info->sigBitsLeft >>= 1;
    // In a group other than the first, if all the other flags were zero, the one at position 0
    // must be set. It then costs nothing and leaves its context alone.
    const bool inferred = p == 0 && info->cgBase != 0 && count == 0;
    if (!inferred) {
      const int32_t ctx = (p == 0 && info->cgBase == 0) ? 0 : ctxOffset + ctxMap[r];
      const uint32_t s = states[ctx];
      const uint32_t e = g_entropyBits[s ^ sig];
      cost += e & 0xFFFFFFu;
      // Index 1 means probability index 0 with an improbable bin: the new state is simply the bin.
      // Otherwise the probable value is added back to the stored index, so state 21 with a zero
      // flag becomes 16 + 1 = 17.
      states[ctx] = (s ^ sig) == 1 ? static_cast<uint8_t>(sig)
                                   : static_cast<uint8_t>((s & 1u) + (e >> 24));
    }
    // The magnitude is stored before it is known to count; a zero is overwritten by the next one.
    // absOut therefore needs a spare slot after the last kept value, up to sixteen in total.
    absOut[count - start] = absValues[r];
    count += static_cast<int32_t>(sig);
  }
  info->scanPosInCg = -1;
  return cost & 0xFFFFFFu;
}

// Packs three results: the cost in bits 0 to 23, the final c1 from bit 26 and the index of the
// first level above one from bit 28, where 8 means there is none. Levels 1, 3, 1 use contexts 1, 2
// and 0 and return c1 = 0 with index 1.
uint32_t C1C2FlagCost(const uint16_t* absLevels, int32_t count, uint8_t* g1States,
                      int32_t g2Index) {
  if (count <= 0) return (1u << 26) | (8u << 28);
  uint32_t cost = 0;
  uint32_t c1 = 1;
  // Read two bits at a time this yields 2, 3, 3 and so on, the contexts after the initial 1.
  // Clearing it at the first level above one keeps the context at 0 from then on.
  uint32_t progression = 0xFFFFFFFEu;
  int32_t firstIdx = 8;
  int32_t greater2 = -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t bin = absLevels[i] > 1 ? 1u : 0u;
    uint8_t& state = g1States[c1];
    cost += g_estimateEncodeBits[state ^ bin];
    state = g_nextState[state][bin];
    if (bin != 0) {
      progression = 0;
      if (firstIdx == 8) firstIdx = i;
      // Only the first level above one decides the greater-2 flag; the sign test blocks later
      // ones.
      if (greater2 < 0) greater2 = absLevels[i] > 2 ? 1 : 0;
    }
    c1 = progression & 3u;
    progression >>= 2;
  }
  if (c1 == 0) {
    uint8_t& state = g1States[g2Index];
    const uint32_t bin = static_cast<uint32_t>(greater2);
    cost += g_estimateEncodeBits[state ^ bin];
    state = g_nextState[state][bin];
  }
  return (cost & 0xFFFFFFu) | (c1 << 26) | (static_cast<uint32_t>(firstIdx) << 28);
}

namespace {

inline uint32_t FloorLog2(uint32_t v) {
  uint32_t n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

// Returns whole bits, not the fixed-point cost of the flag functions. Levels 7 and 5 with firstIdx
// 0 cost 6 bits, then 3 bits with k = 1, in total 9.
uint32_t CoeffRemainCost(const uint16_t* absLevels, int32_t count, int32_t firstIdx) {
  if (firstIdx >= count) return 0;
  uint32_t bits = 0;
  uint32_t k = 0;
  {
    const int32_t level = absLevels[firstIdx];
    // The flags already tell levels 1, 2 and "3 or more" apart here, so only the excess over 3 is
    // priced. From the ninth level on there are no flags and the excess is over 1.
    const int32_t s = level - (firstIdx < 8 ? 3 : 1);
    if (s >= 0) {
      bits += s < 3 ? static_cast<uint32_t>(s + 1) : 2 * FloorLog2(static_cast<uint32_t>(s - 2)) + 4;
    }
    if (level > 3) k = 1;
  }
  for (int32_t i = firstIdx + 1; i < count; ++i) {
    const int32_t level = absLevels[i];
    // Later levels among the first eight have only a greater-1 flag, so their excess starts at 2.
    const int32_t s = level - (i < 8 ? 2 : 1);
    if (s >= 0) {
      const uint32_t u = static_cast<uint32_t>(s) >> k;
      bits += k + (u < 3 ? u + 1 : 2 * FloorLog2(u - 2) + 4);
      // The parameter changes after the level has been priced and is compared with the full level,
      // not the excess. With k = 1 a level of 7 exceeds 6 and raises it to 2; it stops at 4.
      if (static_cast<uint32_t>(level) > (3u << k) && k < 4) ++k;
    }
  }
  return bits;
}

}  // namespace qze

/*
 * Turns arithmetic-coded slice bytes into bins and bins into H.265 syntax values. CabacStart loads
 * the register, and InitCabacContexts separately fills the context states that CabacDecodeBin
 * reads and adapts. Context, bypass and terminate decoding share low and range, and pull in two
 * more bytes whenever the marker bit shows that the look-ahead is used up. The binarisations
 * further down are built from bypass bins alone and report hopeless codes as huge values, not as
 * errors. After a terminating bin of 1, CabacBytePosition has to be asked before another bin is
 * decoded, and CabacStart then resumes at a later byte.
 */
#include "codecs/h265_decoder/qz265d_cabac.h"

namespace {

// Rows go by pStateIdx, columns by which 64-wide quarter of 256..510 the range lies in.
// StateTables swaps the two dimensions, so that a bin needs one lookup by state byte.
constexpr uint8_t kRangeTabLps[64][4] = {
    {128, 176, 208, 240}, {128, 167, 197, 227}, {128, 158, 187, 216}, {123, 150, 178, 205}, {116, 142, 169, 195},
    {111, 135, 160, 185}, {105, 128, 152, 175}, {100, 122, 144, 166}, {95, 116, 137, 158},  {90, 110, 130, 150},
    {85, 104, 123, 142},  {81, 99, 117, 135},   {77, 94, 111, 128},   {73, 89, 105, 122},   {69, 85, 100, 116},
    {66, 80, 95, 110},    {62, 76, 90, 104},    {59, 72, 86, 99},     {56, 69, 81, 94},     {53, 65, 77, 89},
    {51, 62, 73, 85},     {48, 59, 69, 80},     {46, 56, 66, 76},     {43, 53, 63, 72},     {41, 50, 59, 69},
    {39, 48, 56, 65},     {37, 45, 54, 62},     {35, 43, 51, 59},     {33, 41, 48, 56},     {32, 39, 46, 53},
    {30, 37, 43, 50},     {29, 35, 41, 48},     {27, 33, 39, 45},     {26, 31, 37, 43},     {24, 30, 35, 41},
    {23, 28, 33, 39},     {22, 27, 32, 37},     {21, 26, 30, 35},     {20, 24, 29, 33},     {19, 23, 27, 31},
    {18, 22, 26, 30},     {17, 21, 25, 28},     {16, 20, 23, 27},     {15, 19, 22, 25},     {14, 18, 21, 24},
    {14, 17, 20, 23},     {13, 16, 19, 22},     {12, 15, 18, 21},     {12, 14, 17, 20},     {11, 14, 16, 19},
    {11, 13, 15, 18},     {10, 12, 15, 17},     {10, 12, 14, 16},     {9, 11, 13, 15},      {9, 11, 12, 14},
    {8, 10, 12, 14},      {8, 9, 11, 13},       {7, 9, 11, 12},       {7, 9, 10, 12},       {7, 8, 10, 11},
    {6, 8, 9, 11},        {6, 7, 9, 10},        {6, 7, 8, 9},         {2, 2, 2, 2}};

// pStateIdx after an LPS. No entry is above its own index, so an LPS moves the state towards 0,
// and state 63 stays where it is.
constexpr uint8_t kTransIdxLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                      13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                      24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                      33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};

// Next state byte (2 * pStateIdx + valMps) after an LPS (index s) and after
// an MPS (index 128 + s).
struct StateTables {
  // Example for state byte 21 (pStateIdx 10, valMps 1): next[21] is 2 * 8 + 1 = 17 after an LPS,
  // next[149] is 2 * 11 + 1 = 23 after an MPS.
  uint8_t next[256];
  uint8_t lps[4][128];  // rangeTabLps by (range >> 6) & 3 and state byte
  uint8_t renorm[512];
  constexpr StateTables() : next(), lps(), renorm() {
    for (int s = 0; s < 128; ++s) {
      const int state = s >> 1;
      const int mps = s & 1;
      const int lpsState = kTransIdxLps[state];
      // Only an LPS in state 0, where both values are about equally likely, flips the most
      // probable value.
      const int lpsMps = state == 0 ? 1 - mps : mps;
      next[s] = static_cast<uint8_t>(2 * lpsState + lpsMps);
      // The MPS path saturates at 62, so adaptation does not enter state 63 from below.
      const int mpsState = state < 62 ? state + 1 : state;
      next[128 + s] = static_cast<uint8_t>(2 * mpsState + mps);
      for (int q = 0; q < 4; ++q) {
        lps[q][s] = kRangeTabLps[state][q];
      }
    }
    // Zero can't be shifted up to 256; it gets a fixed entry because the loop below would not end
    // for it.
    renorm[0] = 9;
    for (int v = 1; v < 512; ++v) {
      int n = 0;
      // Shift that brings v back to 256 or more: v = 6 gives 6, as 6 << 6 = 384, and v from 256 up
      // gives 0.
      while ((v << n) < 256) {
        ++n;
      }
      renorm[v] = static_cast<uint8_t>(n);
    }
  }
};
constexpr StateTables kTables;

// When these 16 bits are all zero, the marker has reached bit 16 or higher and the look-ahead
// below the offset is spent.
constexpr uint32_t kLookaheadMask = 0xFFFFu;

// Adds 16 bits at the marker position (shifted by s when the marker has
// gone past bit 16), supplying zero bits at the end of the data.
inline void Refill(CabacDecoder* c, int32_t s) {
  uint32_t b0 = 0;
  uint32_t b1 = 0;
  // The steps below take cur no further than end, so this holds only for an engine started with p
  // past end; low is then left as it is.
  if (c->cur > c->end) {
    return;
  }
  // With one byte left b1 stays 0, with none left both do. The marker is renewed in either case,
  // so decoding runs on with zero bits.
  if (c->cur < c->end - 1) {
    b0 = c->cur[0];
    b1 = c->cur[1];
    c->cur += 2;
  } else if (c->cur == c->end - 1) {
    b0 = c->cur[0];
    c->cur += 1;
  }
  // Subtracting 0xFFFF turns the old marker 0x10000 into a new one at bit 0 while the data lands
  // in bits 16..1. Bytes 0xAB, 0xCD: 0x1579A - 0xFFFF + 0x10000 = 0x1579B. The sum may be
  // negative, which works out in the modulo 2^32 addition to low.
  const int32_t add = static_cast<int32_t>((b0 << 9) | (b1 << 1)) - 0xFFFF;
  c->low += static_cast<uint32_t>(add) << s;
}

// A bypass bin has equal odds: the offset is doubled in place of halving the range, so range keeps
// its value and no renormalisation follows.
inline uint32_t ReadBypassBit(CabacDecoder* c) {
  c->low <<= 1;
  if ((c->low & kLookaheadMask) == 0) {
    Refill(c, 0);
  }
  // The low 17 bits of scaled are zero, so the look-ahead and the marker can't influence the
  // comparison.
  const uint32_t scaled = c->range << 17;
  if (c->low >= scaled) {
    c->low -= scaled;
    return 1;
  }
  return 0;
}

}  // namespace

// Columns: the context layout of qz265d_cabac.h; rows: initType 0, 1, 2.
const uint8_t kQz265dCabacInitValues[3][kQz265dCabacContexts] = {
    {
        // 0 sao_merge, 1 sao_type_idx, 2..4 split_cu_flag, 5 bypass, 6..8 skip
        153, 200, 139, 141, 157, 154, 154, 154, 154,
        // 9, 10 cu_qp_delta_abs, 11 palette_mode_flag, 12 pred_mode_flag
        154, 154, 154, 154,
        // 13..16 part_mode, 17 prev_intra_luma_pred_flag, 18..19 chroma mode
        184, 154, 154, 154, 184, 63, 139,
        // 20 merge_flag, 21 merge_idx, 22..26 inter_pred_idc
        154, 154, 154, 154, 154, 154, 154,
        // 27..30 ref_idx, 31..34 mvd, 35 mvp flag, 36 rqt_root_cbf
        154, 154, 154, 154, 154, 154, 154, 154, 154, 154,
        // 37..39 split_transform_flag, 40..41 cbf_luma, 42..45 cbf_cb/cr
        153, 138, 138, 111, 141, 94, 138, 182, 154,
        // 46..47 transform_skip_flag
        139, 139,
        // 48..65 last_sig_coeff_x_prefix
        110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63,
        // 66..83 last_sig_coeff_y_prefix
        110, 110, 124, 125, 140, 153, 125, 127, 140, 109, 111, 143, 127, 111, 79, 108, 123, 63,
        // 84..87 coded_sub_block_flag
        91, 171, 134, 141,
        // 88..129 sig_coeff_flag
        111, 111, 125, 110, 110, 94, 124, 108, 124, 107, 125, 141, 179, 153, 125, 107, 125, 141, 179, 153, 125,
        107, 125, 141, 179, 153, 125, 140, 139, 182, 182, 152, 136, 152, 136, 153, 136, 139, 111, 136, 139, 111,
        // 130..153 coeff_abs_level_greater1_flag
        140, 92, 137, 138, 140, 152, 138, 139, 153, 74, 149, 92, 139, 107, 122, 152, 140, 179, 166, 182, 140, 227,
        122, 197,
        // 154..159 coeff_abs_level_greater2_flag
        138, 153, 136, 167, 152, 152,
        // 160..169 palette
        154, 154, 154, 154, 154, 154, 154, 154, 154, 154,
        // 170..182 spare
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    },
    {
        153, 185, 107, 139, 126, 154, 197, 185, 201,
        154, 154, 154, 149,
        154, 139, 154, 154, 154, 152, 139,
        110, 122, 95, 79, 63, 31, 31,
        153, 153, 153, 153, 140, 198, 140, 198, 168, 79,
        124, 138, 94, 153, 111, 149, 107, 167, 154,
        139, 139,
        125, 110, 94, 110, 95, 79, 125, 111, 110, 78, 110, 111, 111, 95, 94, 108, 123, 108,
        125, 110, 94, 110, 95, 79, 125, 111, 110, 78, 110, 111, 111, 95, 94, 108, 123, 108,
        121, 140, 61, 154,
        155, 154, 139, 153, 139, 123, 123, 63, 153, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,
        166, 183, 140, 136, 153, 154, 170, 153, 123, 123, 107, 121, 107, 121, 167, 151, 183, 140, 151, 183, 140,
        154, 196, 196, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 137, 169, 194, 166, 167, 154, 167,
        137, 182,
        107, 167, 91, 122, 107, 167,
        154, 154, 154, 154, 154, 154, 154, 154, 154, 154,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    },
    {
        153, 160, 107, 139, 126, 154, 197, 185, 201,
        154, 154, 154, 134,
        154, 139, 154, 154, 183, 152, 139,
        154, 137, 95, 79, 63, 31, 31,
        153, 153, 153, 153, 169, 198, 169, 198, 168, 79,
        224, 167, 122, 153, 111, 149, 92, 167, 154,
        139, 139,
        125, 110, 124, 110, 95, 94, 125, 111, 111, 79, 125, 126, 111, 111, 79, 108, 123, 93,
        125, 110, 124, 110, 95, 94, 125, 111, 111, 79, 125, 126, 111, 111, 79, 108, 123, 93,
        121, 140, 61, 154,
        170, 154, 139, 153, 139, 123, 123, 63, 124, 166, 183, 140, 136, 153, 154, 166, 183, 140, 136, 153, 154,
        166, 183, 140, 136, 153, 154, 170, 153, 138, 138, 122, 121, 122, 121, 167, 151, 183, 140, 151, 183, 140,
        154, 196, 167, 167, 154, 152, 167, 182, 182, 134, 149, 136, 153, 121, 136, 122, 169, 208, 166, 167, 154, 152,
        167, 182,
        107, 167, 91, 107, 107, 167,
        154, 154, 154, 154, 154, 154, 154, 154, 154, 154,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    },
};

// Leaves ctxState and the QP fields alone, so the engine can be restarted within a slice, as after
// PCM samples, without losing the adapted contexts.
void CabacStart(CabacDecoder* c, const uint8_t* p, const uint8_t* end) {
  c->start = p;
  c->end = end;
  // A truncated substream loads zeros in place of the missing bytes.
  const int64_t available = end > p ? end - p : 0;
  const uint32_t b0 = available > 0 ? p[0] : 0;
  const uint32_t b1 = available > 1 ? p[1] : 0;
  const uint32_t b2 = available > 2 ? p[2] : 0;
  // The 24 bits fill the 9-bit offset and 15 look-ahead bits, with the marker at bit 1. The first
  // refill is therefore due after 15 shifts, later ones after 16.
  c->low = (b0 << 18) | (b1 << 10) | (b2 << 2) | 2;
  c->cur = p + (available < 3 ? available : 3);
  c->range = 510;
}

// Splits the range into an MPS part at the bottom and an LPS part at the top. With range 510 and
// state byte 0, rLps is 240: an offset below 270 gives bin 0 and state byte 2; otherwise 270 is
// subtracted, the bin is 1, the range 240 becomes 480 by one shift, and the state byte becomes 1.
uint32_t CabacDecodeBin(CabacDecoder* c, uint8_t* ctx) {
  const uint32_t s = *ctx & 127u;
  const uint32_t rLps = kTables.lps[(c->range >> 6) & 3][s];
  c->range -= rLps;
  const uint32_t scaled = c->range << 17;
  uint32_t bin;
  if (c->low < scaled) {
    bin = s & 1;
    *ctx = kTables.next[128 + s];
  } else {
    bin = (s & 1) ^ 1;
    c->low -= scaled;
    c->range = rLps;
    *ctx = kTables.next[s];
  }
  // After an LPS the range can be far below 256, so several shifts may be due at once, unlike in
  // the bypass and terminate paths.
  const uint32_t n = kTables.renorm[c->range & 511];
  c->range <<= n;
  c->low <<= n;
  // A shift of several bits can carry the marker beyond bit 16. It is the lowest set bit, so its
  // position tells how far the new bytes must be shifted: marker at bit 21 means Refill by 5. The
  // test for zero is needed because __builtin_ctz(0) is undefined.
  if ((c->low & kLookaheadMask) == 0 && c->low != 0) {
    const int32_t lowest = __builtin_ctz(c->low);
    if (lowest <= 23) {
      Refill(c, lowest - 16);
    }
  }
  return bin;
}

uint32_t CabacDecodeBypass(CabacDecoder* c) { return ReadBypassBit(c); }

uint32_t CabacDecodeBypassBits(CabacDecoder* c, int32_t n) {
  uint32_t value = 0;
  for (int32_t i = 0; i < n; ++i) {
    value = (value << 1) | ReadBypassBit(c);
  }
  return value;
}

uint32_t CabacDecodeBypass2(CabacDecoder* c) { return CabacDecodeBypassBits(c, 2); }
uint32_t CabacDecodeBypass5(CabacDecoder* c) { return CabacDecodeBypassBits(c, 5); }
uint32_t CabacDecodeBypass8(CabacDecoder* c) { return CabacDecodeBypassBits(c, 8); }

// Reserves the top 2 of the range for the bin value 1. On 1 it returns without renormalising, and
// CabacBytePosition relies on low being left that way. On 0 the range is at least 254, so one
// shift is enough.
uint32_t CabacDecodeTerminate(CabacDecoder* c) {
  c->range -= 2;
  const uint32_t scaled = c->range << 17;
  if (c->low >= scaled) {
    return 1;
  }
  if (c->range < 256) {
    c->range <<= 1;
    c->low <<= 1;
    if ((c->low & kLookaheadMask) == 0) {
      Refill(c, 0);
    }
  }
  return 0;
}

// Gives back whole bytes that were loaded but not yet used. A marker at bit 0 means 16 unread
// bits, so two bytes are taken off; at bits 1 to 8 one byte; from bit 9 up none. Straight after
// CabacStart on three or more bytes the marker is at bit 1 and the answer is p + 2, since the
// offset covers p[0] and one bit of p[1].
const uint8_t* CabacBytePosition(const CabacDecoder* c) {
  return c->cur - ((c->low & 1u) != 0 ? 1 : 0) - ((c->low & 0x1FFu) != 0 ? 1 : 0);
}

// A run that reaches cMax has no closing zero bin, and cMax = 0 reads nothing.
uint32_t CabacDecodeTruncUnaryBypass(CabacDecoder* c, uint32_t cMax) {
  uint32_t value = 0;
  while (value < cMax && ReadBypassBit(c) != 0) {
    ++value;
  }
  return value;
}

// k ones, a zero, then k suffix bits: bins 1 1 0 0 1 give k = 2 and 3 + 1 = 4. The limit of 32
// ends the loop on broken data and keeps the shift by k defined.
uint32_t CabacDecodeExpGolomb0(CabacDecoder* c) {
  int32_t k = 0;
  while (k < 32 && ReadBypassBit(c) != 0) {
    ++k;
  }
  if (k >= 32) {
    return 0xFFFFFFFFu;
  }
  const uint32_t suffix = k > 0 ? CabacDecodeBypassBits(c, k) : 0;
  return ((1u << k) - 1) + suffix;
}

// The smallest magnitude is 2, since 0 and 1 are coded by flags in DecodeMvd. Bins 1 0 0 1 give k
// = 1, suffix 1 and magnitude 2 + 1 + 2 = 5; the sign bin follows. Stopping at k = 31 keeps the
// suffix within 32 bits.
int32_t CabacDecodeExpGolomb1Signed(CabacDecoder* c) {
  int32_t k = 0;
  while (k < 31 && ReadBypassBit(c) != 0) {
    ++k;
  }
  // Prefix of k ones with first order: 2^(k+1) - 2 plus k + 1 suffix bits.
  const int64_t suffix = CabacDecodeBypassBits(c, k + 1);
  const int64_t magnitude = ((int64_t{1} << (k + 1)) - 2) + suffix + 2;
  const uint32_t sign = ReadBypassBit(c);
  const int64_t value = sign != 0 ? -magnitude : magnitude;
  // Out-of-range magnitudes stay out of range for the caller's check.
  if (value > 0x7FFFFFFF) {
    return 0x7FFFFFFF;
  }
  if (value < -0x7FFFFFFF) {
    return -0x7FFFFFFF;
  }
  return static_cast<int32_t>(value);
}

// With n = 5, k is 2 and u is 3: values 0 to 2 take two bits, while a first reading of 3 takes one
// more bit and becomes 2 * 3 + bit - 3, that is 3 or 4. For a power of two u equals n and no extra
// bit is read.
uint32_t CabacDecodeTruncBinary(CabacDecoder* c, uint32_t n) {
  if (n <= 1) {
    return 0;
  }
  uint32_t k = 0;
  while ((2u << k) <= n) {
    ++k;
  }
  const uint32_t u = (1u << (k + 1)) - n;
  uint32_t v = k > 0 ? CabacDecodeBypassBits(c, static_cast<int32_t>(k)) : 0;
  if (v >= u) {
    v = 2 * v + ReadBypassBit(c) - u;
  }
  return v;
}

uint32_t CabacDecodeCoeffRemain(CabacDecoder* c, uint32_t k) {
  uint32_t prefix = 0;
  while (prefix < 32 && ReadBypassBit(c) != 0) {
    ++prefix;
  }
  // Up to three ones the prefix counts steps of 2^k. Longer prefixes also widen the suffix. For k
  // = 1, prefix 3 covers 6..7, prefix 4 covers 8..11 and prefix 5 covers 12..19, without gaps.
  if (prefix <= 3) {
    const uint32_t suffix = k > 0 ? CabacDecodeBypassBits(c, static_cast<int32_t>(k)) : 0;
    return (prefix << k) + suffix;
  }
  const uint32_t suffixBits = prefix - 3 + k;
  if (suffixBits > 24) {
    // Far beyond any valid level: consume the bits and report a value that
    // fails every range check.
    (void)CabacDecodeBypassBits(c, static_cast<int32_t>(suffixBits > 32 ? 32 : suffixBits));
    return 0xFFFFFFFFu;
  }
  const uint32_t suffix = CabacDecodeBypassBits(c, static_cast<int32_t>(suffixBits));
  return (((1u << (prefix - 3)) + 2) << k) + suffix;
}

int32_t CabacInitType(uint32_t sliceType, uint32_t cabacInitFlag) {
  // slice_type: 0 B, 1 P, 2 I.
  if (sliceType == 2) {
    return 0;
  }
  const int32_t type = sliceType == 1 ? 1 : 2;
  return cabacInitFlag != 0 ? 3 - type : type;
}

void InitCabacContexts(CabacDecoder* c, int32_t initType, int32_t sliceQpY) {
  const int32_t qp = sliceQpY < 0 ? 0 : (sliceQpY > 51 ? 51 : sliceQpY);
  // An initType outside 0..2 falls back to row 0, so the table is not indexed out of bounds.
  const uint8_t* values = kQz265dCabacInitValues[initType < 0 || initType > 2 ? 0 : initType];
  for (int32_t i = 0; i < kQz265dCabacContexts; ++i) {
    const int32_t v = values[i];
    // The high four bits of the initial value give a slope over QP, the low four an offset. Value
    // 154 has slope 0 and offset 64, so t = 1 (state 0, MPS 1) at every QP.
    const int32_t m = (v >> 4) * 5 - 45;
    const int32_t n = ((v & 15) << 3) - 16;
    int32_t t = 2 * (((m * qp) >> 4) + n) - 127;
    // A negative t means the most probable value is 0. Value 63 at QP 32 gives t = 2 * (-60 + 104)
    // - 127 = -39, stored as 38: state 19, MPS 0.
    if (t < 0) {
      t = -t - 1;
    }
    // Caps the state at 62 but keeps the lowest bit, which is the most probable value.
    if (t > 124) {
      t = 124 + (t & 1);
    }
    c->ctxState[i] = static_cast<uint8_t>(t);
  }
}

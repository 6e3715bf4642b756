// CAVLC code tables (coeff_token, total_zeros, run_before) and their
// lookup structures. The codes are held as the standard's bit strings; the
// lookup tables are built from them once, on first use (thread-safe), so
// the strings stay the one source of truth.
//
// Lookup: codes of up to 8 bits by the window's first byte; longer ones by
// the leading zeros of a 16-bit window, which select a row, and the bits
// after the first 1, which index it. Tables whose codes include an all-zero code are
// looked up directly over their longest code length instead.
#ifndef CODECS_H264_DECODER_MACROBLOCK_CAVLC_TABLES_H
#define CODECS_H264_DECODER_MACROBLOCK_CAVLC_TABLES_H

#include <cstdint>

namespace qz264d {

// One decoded code: two values (coeff_token: TrailingOnes and TotalCoeff;
// other tables: the value in `b`) and the code length; length 0 = no code.
// Four bytes, so a lookup is one load. `invalid` marks a code that names
// no valid coeff_token (a fixed-length code with TrailingOnes above
// TotalCoeff).
struct alignas(4) VlcEntry {
  uint8_t a;
  uint8_t b;
  uint8_t len;
  uint8_t invalid;
};

// A code of the standard: its bits as text and the two values.
struct VlcCode {
  const char* bits;
  uint8_t a;
  uint8_t b;
};

// Prefix-code table looked up by leading zeros (no all-zero code), with
// the codes of up to 8 bits (the frequent ones) also looked up directly by
// the window's first byte (length 0 there: a longer code).
struct VlcLzTable {
  VlcEntry first8[256];
  uint8_t suffix_bits[17];
  uint16_t offset[17];
  VlcEntry entries[512];
};

// Table looked up directly over `bits` bits; its 2^bits entries lie in
// the set's shared pool.
struct VlcDirectTable {
  uint8_t bits;
  const VlcEntry* entries;
};

// Entries of every direct table of a set, packed one after another: the
// tables are mostly 3 to 9 bits wide, so the whole set stays within a few
// kilobytes of cache (tables of a fixed 2,048 entries, one every 8 KB,
// all fell on the same cache sets).
constexpr int32_t kVlcDirectPool = 4096;

// Every lookup table: coeff_token by class (below, chroma DC included),
// total_zeros by TotalCoeff (1 to 15, chroma DC 1 to 3), run_before by
// zerosLeft (1 to 6, 7 for more).
struct CavlcTableSet {
  VlcLzTable token[5];
  VlcDirectTable token_dc;
  VlcDirectTable tz[16];
  VlcDirectTable tz_dc[4];
  VlcDirectTable rb[8];
  VlcEntry pool[kVlcDirectPool];
};
// The tables, built on the first call (thread-safe); a caller decoding
// many blocks keeps the reference rather than asking per code.
const CavlcTableSet& cavlc_table_set();

// coeff_token tables: 0 for 0 <= nC < 2, 1 for 2 <= nC < 4, 2 for 4 <= nC < 8,
// 3 for 8 <= nC (the 6-bit fixed-length code) and 4 for chroma DC (nC = -1),
// all looked up alike (classes 3 and 4 have codes of up to 8 bits only); and
// the chroma DC table as a direct table too.
const VlcLzTable& coeff_token_table(int32_t cls);
const VlcDirectTable& coeff_token_chroma_dc_table();
// total_zeros for TotalCoeff 1 to 15, and for chroma DC TotalCoeff 1 to 3.
const VlcDirectTable& total_zeros_table(int32_t total_coeff);
const VlcDirectTable& total_zeros_chroma_dc_table(int32_t total_coeff);
// run_before for zerosLeft 1 to 6 and 7 or more (index 7).
const VlcDirectTable& run_before_table(int32_t zeros_left);

// The standard's code lists (for the tables' own checks).
const VlcCode* coeff_token_codes(int32_t cls, int32_t* count);  // cls 0-2, 3 = chroma DC
const VlcCode* total_zeros_codes(int32_t total_coeff, int32_t* count);
const VlcCode* total_zeros_chroma_dc_codes(int32_t total_coeff, int32_t* count);
const VlcCode* run_before_codes(int32_t zeros_left, int32_t* count);

// Decodes with a table from a 16-bit window (MSB first).
inline VlcEntry vlc_lz_lookup(const VlcLzTable& t, uint32_t window16) {
  const VlcEntry short_code = t.first8[window16 >> 8];
  if (short_code.len != 0) {
    return short_code;
  }
  const uint32_t lz = window16 == 0 ? 16 : static_cast<uint32_t>(__builtin_clz(window16) - 16);
  if (lz >= 16) {
    return VlcEntry{0, 0, 0, 0};
  }
  const uint32_t k = t.suffix_bits[lz];
  const uint32_t rest = (window16 << (lz + 1)) & 0xFFFF;
  return t.entries[t.offset[lz] + (rest >> (16 - k))];
}

inline VlcEntry vlc_direct_lookup(const VlcDirectTable& t, uint32_t window16) {
  return t.entries[window16 >> (16 - t.bits)];
}

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_CAVLC_TABLES_H

/*
 * Turns code words written out as strings of 0s and 1s into the lookup tables that the CAVLC
 * residual reader indexes with the bits ahead of it. The coeff_token classes become tables
 * addressed by the count of leading zeros plus a first-byte shortcut, while total_zeros and
 * run_before become direct tables indexed by as many bits as their longest code. A code shorter
 * than its index is copied into every slot it begins, so one lookup gives both value and length,
 * and a slot left at length 0 means no code matches. The whole set is built on first use and is
 * constant afterwards. The accessors at the end hand out either the built tables or the source
 * lists.
 */
#include "codecs/h264_decoder/macroblock/cavlc_tables.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace qz264d {
namespace {

// coeff_token (TrailingOnes, TotalCoeff): 0 <= nC < 2, 2 <= nC < 4,
// 4 <= nC < 8 and chroma DC (nC = -1).
const VlcCode kCoeffToken0[] = {
    {"1", 0, 0},
    {"000101", 0, 1},
    {"01", 1, 1},
    {"00000111", 0, 2},
    {"000100", 1, 2},
    {"001", 2, 2},
    {"000000111", 0, 3},
    {"00000110", 1, 3},
    {"0000101", 2, 3},
    {"00011", 3, 3},
    {"0000000111", 0, 4},
    {"000000110", 1, 4},
    {"00000101", 2, 4},
    {"000011", 3, 4},
    {"00000000111", 0, 5},
    {"0000000110", 1, 5},
    {"000000101", 2, 5},
    {"0000100", 3, 5},
    {"0000000001111", 0, 6},
    {"00000000110", 1, 6},
    {"0000000101", 2, 6},
    {"00000100", 3, 6},
    {"0000000001011", 0, 7},
    {"0000000001110", 1, 7},
    {"00000000101", 2, 7},
    {"000000100", 3, 7},
    {"0000000001000", 0, 8},
    {"0000000001010", 1, 8},
    {"0000000001101", 2, 8},
    {"0000000100", 3, 8},
    {"00000000001111", 0, 9},
    {"00000000001110", 1, 9},
    {"0000000001001", 2, 9},
    {"00000000100", 3, 9},
    {"00000000001011", 0, 10},
    {"00000000001010", 1, 10},
    {"00000000001101", 2, 10},
    {"0000000001100", 3, 10},
    {"000000000001111", 0, 11},
    {"000000000001110", 1, 11},
    {"00000000001001", 2, 11},
    {"00000000001100", 3, 11},
    {"000000000001011", 0, 12},
    {"000000000001010", 1, 12},
    {"000000000001101", 2, 12},
    {"00000000001000", 3, 12},
    {"0000000000001111", 0, 13},
    {"000000000000001", 1, 13},
    {"000000000001001", 2, 13},
    {"000000000001100", 3, 13},
    {"0000000000001011", 0, 14},
    {"0000000000001110", 1, 14},
    {"0000000000001101", 2, 14},
    {"000000000001000", 3, 14},
    {"0000000000000111", 0, 15},
    {"0000000000001010", 1, 15},
    {"0000000000001001", 2, 15},
    {"0000000000001100", 3, 15},
    {"0000000000000100", 0, 16},
    {"0000000000000110", 1, 16},
    {"0000000000000101", 2, 16},
    {"0000000000001000", 3, 16},
};
// The longest code here has 14 bits, and ReadCoeffToken skips that many (kWindow[1]) when nothing
// matches, so the two must change together.
const VlcCode kCoeffToken1[] = {
    {"11", 0, 0},
    {"001011", 0, 1},
    {"10", 1, 1},
    {"000111", 0, 2},
    {"00111", 1, 2},
    {"011", 2, 2},
    {"0000111", 0, 3},
    {"001010", 1, 3},
    {"001001", 2, 3},
    {"0101", 3, 3},
    {"00000111", 0, 4},
    {"000110", 1, 4},
    {"000101", 2, 4},
    {"0100", 3, 4},
    {"00000100", 0, 5},
    {"0000110", 1, 5},
    {"0000101", 2, 5},
    {"00110", 3, 5},
    {"000000111", 0, 6},
    {"00000110", 1, 6},
    {"00000101", 2, 6},
    {"001000", 3, 6},
    {"00000001111", 0, 7},
    {"000000110", 1, 7},
    {"000000101", 2, 7},
    {"000100", 3, 7},
    {"00000001011", 0, 8},
    {"00000001110", 1, 8},
    {"00000001101", 2, 8},
    {"0000100", 3, 8},
    {"000000001111", 0, 9},
    {"00000001010", 1, 9},
    {"00000001001", 2, 9},
    {"000000100", 3, 9},
    {"000000001011", 0, 10},
    {"000000001110", 1, 10},
    {"000000001101", 2, 10},
    {"00000001100", 3, 10},
    {"000000001000", 0, 11},
    {"000000001010", 1, 11},
    {"000000001001", 2, 11},
    {"00000001000", 3, 11},
    {"0000000001111", 0, 12},
    {"0000000001110", 1, 12},
    {"0000000001101", 2, 12},
    {"000000001100", 3, 12},
    {"0000000001011", 0, 13},
    {"0000000001010", 1, 13},
    {"0000000001001", 2, 13},
    {"0000000001100", 3, 13},
    {"0000000000111", 0, 14},
    {"00000000001011", 1, 14},
    {"0000000000110", 2, 14},
    {"0000000001000", 3, 14},
    {"00000000001001", 0, 15},
    {"00000000001000", 1, 15},
    {"00000000001010", 2, 15},
    {"0000000000001", 3, 15},
    {"00000000000111", 0, 16},
    {"00000000000110", 1, 16},
    {"00000000000101", 2, 16},
    {"00000000000100", 3, 16},
};
// Longest code 10 bits, matched by kWindow[2] in ReadCoeffToken.
const VlcCode kCoeffToken2[] = {
    {"1111", 0, 0},
    {"001111", 0, 1},
    {"1110", 1, 1},
    {"001011", 0, 2},
    {"01111", 1, 2},
    {"1101", 2, 2},
    {"001000", 0, 3},
    {"01100", 1, 3},
    {"01110", 2, 3},
    {"1100", 3, 3},
    {"0001111", 0, 4},
    {"01010", 1, 4},
    {"01011", 2, 4},
    {"1011", 3, 4},
    {"0001011", 0, 5},
    {"01000", 1, 5},
    {"01001", 2, 5},
    {"1010", 3, 5},
    {"0001001", 0, 6},
    {"001110", 1, 6},
    {"001101", 2, 6},
    {"1001", 3, 6},
    {"0001000", 0, 7},
    {"001010", 1, 7},
    {"001001", 2, 7},
    {"1000", 3, 7},
    {"00001111", 0, 8},
    {"0001110", 1, 8},
    {"0001101", 2, 8},
    {"01101", 3, 8},
    {"00001011", 0, 9},
    {"00001110", 1, 9},
    {"0001010", 2, 9},
    {"001100", 3, 9},
    {"000001111", 0, 10},
    {"00001010", 1, 10},
    {"00001101", 2, 10},
    {"0001100", 3, 10},
    {"000001011", 0, 11},
    {"000001110", 1, 11},
    {"00001001", 2, 11},
    {"00001100", 3, 11},
    {"000001000", 0, 12},
    {"000001010", 1, 12},
    {"000001101", 2, 12},
    {"00001000", 3, 12},
    {"0000001101", 0, 13},
    {"000000111", 1, 13},
    {"000001001", 2, 13},
    {"000001100", 3, 13},
    {"0000001001", 0, 14},
    {"0000001100", 1, 14},
    {"0000001011", 2, 14},
    {"0000001010", 3, 14},
    {"0000000101", 0, 15},
    {"0000001000", 1, 15},
    {"0000000111", 2, 15},
    {"0000000110", 3, 15},
    {"0000000001", 0, 16},
    {"0000000100", 1, 16},
    {"0000000011", 2, 16},
    {"0000000010", 3, 16},
};
// Seven zeros is a real code here (three trailing ones, four coefficients), so this list has no
// leading 1 to count up to and must not go through BuildLz. All codes fit in 8 bits, which
// BuildFirstByteOnly requires.
const VlcCode kCoeffTokenChromaDc[] = {
    {"01", 0, 0},
    {"000111", 0, 1},
    {"1", 1, 1},
    {"000100", 0, 2},
    {"000110", 1, 2},
    {"001", 2, 2},
    {"000011", 0, 3},
    {"0000011", 1, 3},
    {"0000010", 2, 3},
    {"000101", 3, 3},
    {"000010", 0, 4},
    {"00000011", 1, 4},
    {"00000010", 2, 4},
    {"0000000", 3, 4},
};

// total_zeros by TotalCoeff 1 to 15 (value in b).
const VlcCode kTz1[] = {{"1", 0, 0},         {"011", 0, 1},       {"010", 0, 2},
                        {"0011", 0, 3},      {"0010", 0, 4},      {"00011", 0, 5},
                        {"00010", 0, 6},     {"000011", 0, 7},    {"000010", 0, 8},
                        {"0000011", 0, 9},   {"0000010", 0, 10},  {"00000011", 0, 11},
                        {"00000010", 0, 12}, {"000000011", 0, 13}, {"000000010", 0, 14},
                        {"000000001", 0, 15}};
// With n coefficients in a 16-position block at most 16 - n zeros remain, so each list is one
// entry shorter than the one before: 0 to 14 here, 0 or 1 in kTz15. Blocks of 15 coefficients use
// the same lists, so a total can be one too large for them. One coefficient with 15 zeros and
// start 1 gives top 16, which ReadBlock rejects.
const VlcCode kTz2[] = {{"111", 0, 0},  {"110", 0, 1},  {"101", 0, 2},    {"100", 0, 3},
                        {"011", 0, 4},  {"0101", 0, 5}, {"0100", 0, 6},   {"0011", 0, 7},
                        {"0010", 0, 8}, {"00011", 0, 9}, {"00010", 0, 10}, {"000011", 0, 11},
                        {"000010", 0, 12}, {"000001", 0, 13}, {"000000", 0, 14}};
const VlcCode kTz3[] = {{"0101", 0, 0},  {"111", 0, 1},    {"110", 0, 2},    {"101", 0, 3},
                        {"0100", 0, 4},  {"0011", 0, 5},   {"100", 0, 6},    {"011", 0, 7},
                        {"0010", 0, 8},  {"00011", 0, 9},  {"00010", 0, 10}, {"000001", 0, 11},
                        {"00001", 0, 12}, {"000000", 0, 13}};
const VlcCode kTz4[] = {{"00011", 0, 0}, {"111", 0, 1},   {"0101", 0, 2},  {"0100", 0, 3},
                        {"110", 0, 4},   {"101", 0, 5},   {"100", 0, 6},   {"0011", 0, 7},
                        {"011", 0, 8},   {"0010", 0, 9},  {"00010", 0, 10}, {"00001", 0, 11},
                        {"00000", 0, 12}};
const VlcCode kTz5[] = {{"0101", 0, 0}, {"0100", 0, 1}, {"0011", 0, 2}, {"111", 0, 3},
                        {"110", 0, 4},  {"101", 0, 5},  {"100", 0, 6},  {"011", 0, 7},
                        {"0010", 0, 8}, {"00001", 0, 9}, {"0001", 0, 10}, {"00000", 0, 11}};
const VlcCode kTz6[] = {{"000001", 0, 0}, {"00001", 0, 1}, {"111", 0, 2}, {"110", 0, 3},
                        {"101", 0, 4},    {"100", 0, 5},   {"011", 0, 6}, {"010", 0, 7},
                        {"0001", 0, 8},   {"001", 0, 9},   {"000000", 0, 10}};
const VlcCode kTz7[] = {{"000001", 0, 0}, {"00001", 0, 1}, {"101", 0, 2}, {"100", 0, 3},
                        {"011", 0, 4},    {"11", 0, 5},    {"010", 0, 6}, {"0001", 0, 7},
                        {"001", 0, 8},    {"000000", 0, 9}};
const VlcCode kTz8[] = {{"000001", 0, 0}, {"0001", 0, 1}, {"00001", 0, 2}, {"011", 0, 3},
                        {"11", 0, 4},     {"10", 0, 5},   {"010", 0, 6},   {"001", 0, 7},
                        {"000000", 0, 8}};
const VlcCode kTz9[] = {{"000001", 0, 0}, {"000000", 0, 1}, {"0001", 0, 2}, {"11", 0, 3},
                        {"10", 0, 4},     {"001", 0, 5},    {"01", 0, 6},   {"00001", 0, 7}};
const VlcCode kTz10[] = {{"00001", 0, 0}, {"00000", 0, 1}, {"001", 0, 2}, {"11", 0, 3},
                         {"10", 0, 4},    {"01", 0, 5},    {"0001", 0, 6}};
const VlcCode kTz11[] = {{"0000", 0, 0}, {"0001", 0, 1}, {"001", 0, 2},
                         {"010", 0, 3},  {"1", 0, 4},    {"011", 0, 5}};
const VlcCode kTz12[] = {{"0000", 0, 0}, {"0001", 0, 1}, {"01", 0, 2}, {"1", 0, 3}, {"001", 0, 4}};
const VlcCode kTz13[] = {{"000", 0, 0}, {"001", 0, 1}, {"1", 0, 2}, {"01", 0, 3}};
const VlcCode kTz14[] = {{"00", 0, 0}, {"01", 0, 1}, {"1", 0, 2}};
const VlcCode kTz15[] = {{"0", 0, 0}, {"1", 0, 1}};

// total_zeros of chroma DC by TotalCoeff 1 to 3.
const VlcCode kTzDc1[] = {{"1", 0, 0}, {"01", 0, 1}, {"001", 0, 2}, {"000", 0, 3}};
// A chroma DC block has four positions, so two coefficients leave at most two zeros. With all four
// present ReadRuns reads no total, hence no fourth list.
const VlcCode kTzDc2[] = {{"1", 0, 0}, {"01", 0, 1}, {"00", 0, 2}};
const VlcCode kTzDc3[] = {{"1", 0, 0}, {"0", 0, 1}};

// run_before by zerosLeft 1 to 6, and above 6.
const VlcCode kRb1[] = {{"1", 0, 0}, {"0", 0, 1}};
const VlcCode kRb2[] = {{"1", 0, 0}, {"01", 0, 1}, {"00", 0, 2}};
const VlcCode kRb3[] = {{"11", 0, 0}, {"10", 0, 1}, {"01", 0, 2}, {"00", 0, 3}};
const VlcCode kRb4[] = {{"11", 0, 0}, {"10", 0, 1}, {"01", 0, 2}, {"001", 0, 3}, {"000", 0, 4}};
const VlcCode kRb5[] = {{"11", 0, 0}, {"10", 0, 1}, {"011", 0, 2}, {"010", 0, 3},
                        {"001", 0, 4}, {"000", 0, 5}};
// The codes do not follow the order of the runs: 000 is a run of 1 and 100 a run of 6. The values
// cannot be computed from the bits.
const VlcCode kRb6[] = {{"11", 0, 0},  {"000", 0, 1}, {"001", 0, 2}, {"011", 0, 3},
                        {"010", 0, 4}, {"101", 0, 5}, {"100", 0, 6}};
// One list serves every count above 6, so a code can give a longer run than there are zeros left,
// such as 00001 (8) with 7 left. ReadRuns then holds a negative count and takes row 0 from there
// on.
const VlcCode kRb7[] = {{"111", 0, 0},         {"110", 0, 1},        {"101", 0, 2},
                        {"100", 0, 3},         {"011", 0, 4},        {"010", 0, 5},
                        {"001", 0, 6},         {"0001", 0, 7},       {"00001", 0, 8},
                        {"000001", 0, 9},      {"0000001", 0, 10},   {"00000001", 0, 11},
                        {"000000001", 0, 12},  {"0000000001", 0, 13}, {"00000000001", 0, 14}};

// A borrowed view of one of the static arrays above. Index 0 of the lists chosen by coefficient or
// zero count is a null pointer with count 0, so loops bounded by count never touch it.
struct CodeList {
  const VlcCode* codes;
  int32_t count;
};

// Takes the count from sizeof, so x must be the array itself; a pointer would give a wrong count.
#define QZ_LIST(x) CodeList{x, static_cast<int32_t>(sizeof(x) / sizeof(x[0]))}

// Index 3 is chroma DC here, but in the built token tables 3 is the fixed-length class and chroma
// DC sits at 4.
const CodeList kTokenLists[4] = {QZ_LIST(kCoeffToken0), QZ_LIST(kCoeffToken1),
                                 QZ_LIST(kCoeffToken2), QZ_LIST(kCoeffTokenChromaDc)};
const CodeList kTzLists[16] = {CodeList{nullptr, 0}, QZ_LIST(kTz1), QZ_LIST(kTz2), QZ_LIST(kTz3),
                               QZ_LIST(kTz4),  QZ_LIST(kTz5),  QZ_LIST(kTz6),  QZ_LIST(kTz7),
                               QZ_LIST(kTz8),  QZ_LIST(kTz9),  QZ_LIST(kTz10), QZ_LIST(kTz11),
                               QZ_LIST(kTz12), QZ_LIST(kTz13), QZ_LIST(kTz14), QZ_LIST(kTz15)};
const CodeList kTzDcLists[4] = {CodeList{nullptr, 0}, QZ_LIST(kTzDc1), QZ_LIST(kTzDc2),
                                QZ_LIST(kTzDc3)};
const CodeList kRbLists[8] = {CodeList{nullptr, 0}, QZ_LIST(kRb1), QZ_LIST(kRb2), QZ_LIST(kRb3),
                              QZ_LIST(kRb4),        QZ_LIST(kRb5), QZ_LIST(kRb6), QZ_LIST(kRb7)};
#undef QZ_LIST

// Reads a code as a binary number, first character highest. The length is returned as well because
// leading zeros vanish from the value: 011 and 0011 both give 3.
uint32_t CodeValue(const char* bits, int32_t* len) {
  uint32_t v = 0;
  int32_t n = 0;
  for (; bits[n] != '\0'; ++n) {
    v = (v << 1) | static_cast<uint32_t>(bits[n] == '1');
  }
  *len = n;
  return v;
}

// Builds one row per number of leading zeros, indexed by the bits after the first 1. The first
// pass finds each row's widest suffix, then the rows are laid out end to end, and the second pass
// fills them. Every code must contain a 1: an all-zero code would give a suffix length of -1 and
// negative shifts. No code may begin another, since the later one would overwrite slots of the
// earlier.
void BuildLz(const CodeList& list, VlcLzTable* t) {
  std::memset(t, 0, sizeof(*t));
  for (int32_t i = 0; i < list.count; ++i) {
    int32_t len = 0;
    CodeValue(list.codes[i].bits, &len);
    int32_t lz = 0;
    while (list.codes[i].bits[lz] == '0') {
      ++lz;
    }
    const int32_t suffix = len - lz - 1;
    if (suffix > t->suffix_bits[lz]) {
      t->suffix_bits[lz] = static_cast<uint8_t>(suffix);
    }
  }
  // Each row takes 2 to the power of its suffix width, so even a row without codes has one slot,
  // left at length 0. For kCoeffToken0 the widths of rows 0 to 3 are 0, 0, 0 and 2, giving offsets
  // 0, 1, 2, 3 and then 7 for row 4.
  uint16_t offset = 0;
  for (int32_t lz = 0; lz < 17; ++lz) {
    t->offset[lz] = offset;
    offset = static_cast<uint16_t>(offset + (1u << t->suffix_bits[lz]));
  }
  for (int32_t i = 0; i < list.count; ++i) {
    const VlcCode& c = list.codes[i];
    int32_t len = 0;
    const uint32_t value = CodeValue(c.bits, &len);
    int32_t lz = 0;
    while (c.bits[lz] == '0') {
      ++lz;
    }
    const int32_t suffix = len - lz - 1;
    const int32_t k = t->suffix_bits[lz];
    const uint32_t suffix_value = value & ((1u << suffix) - 1);
    // A suffix narrower than the row is moved to the top and copied over all values of the bits
    // below it. In row 3 of kCoeffToken0 the width is 2: 000100 and 000101 take slots 0 and 1, and
    // 00011, with the single suffix bit 1, takes 2 and 3.
    const uint32_t first = suffix_value << (k - suffix);
    for (uint32_t j = 0; j < (1u << (k - suffix)); ++j) {
      t->entries[t->offset[lz] + first + j] =
          VlcEntry{c.a, c.b, static_cast<uint8_t>(len), 0};
    }
    // Codes of up to 8 bits are entered a second time under the byte they begin. For 01 the value
    // 1 moves up 6 places and fills bytes 64 to 127. Longer codes are found only through the rows.
    if (len <= 8) {
      const uint32_t byte = value << (8 - len);
      for (uint32_t j = 0; j < (1u << (8 - len)); ++j) {
        t->first8[byte + j] = VlcEntry{c.a, c.b, static_cast<uint8_t>(len), 0};
      }
    }
  }
}

// Builds a direct table at `*pool_used` in `pool` and advances it.
void BuildDirect(const CodeList& list, VlcDirectTable* t, VlcEntry* pool, int32_t* pool_used) {
  // The longest code sets the index width. Only value and length are used, so all-zero codes are
  // fine here, unlike in BuildLz.
  int32_t max_len = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    int32_t len = 0;
    CodeValue(list.codes[i].bits, &len);
    max_len = len > max_len ? len : max_len;
  }
  // Tested before any entry is written, so a table that does not fit leaves both the pool and the
  // used count untouched.
  if (*pool_used + (1 << max_len) > kVlcDirectPool) {
    // Cannot happen with the standard's tables (the pool holds them with
    // room to spare); a table left without codes fails the tables' test.
    t->bits = 0;
    t->entries = pool;
    return;
  }
  VlcEntry* entries = pool + *pool_used;
  *pool_used += 1 << max_len;
  t->bits = static_cast<uint8_t>(max_len);
  t->entries = entries;
  for (int32_t i = 0; i < list.count; ++i) {
    int32_t len = 0;
    const uint32_t value = CodeValue(list.codes[i].bits, &len);
    // For kRb4 the width is 3: 11 fills slots 6 and 7, 10 fills 4 and 5, 01 fills 2 and 3, and 001
    // and 000 take one slot each.
    const uint32_t first = value << (max_len - len);
    for (uint32_t j = 0; j < (1u << (max_len - len)); ++j) {
      entries[first + j] = VlcEntry{list.codes[i].a, list.codes[i].b, static_cast<uint8_t>(len), 0};
    }
  }
}

// coeff_token for 8 <= nC: six bits, TotalCoeff - 1 in the first four and
// TrailingOnes in the last two, except 000011 for no coefficient; codes
// with TrailingOnes above TotalCoeff are marked invalid.
void BuildFixedLengthToken(VlcLzTable* t) {
  // All 256 first-byte slots are filled below, so a lookup in this class always finds a 6-bit code
  // and the rows can stay zero.
  std::memset(t, 0, sizeof(*t));
  for (uint32_t c = 0; c < 64; ++c) {
    // 000101 gives one trailing one of two coefficients. Only 000010 (two of one) and 000111
    // (three of two) come out invalid. They keep their length of 6, so ReadCoeffToken consumes
    // them before it returns the error.
    const uint8_t ones = c == 3 ? 0 : static_cast<uint8_t>(c & 3);
    const uint8_t total = c == 3 ? 0 : static_cast<uint8_t>((c >> 2) + 1);
    const uint8_t invalid = ones > total ? 1 : 0;
    // The six code bits are the top of the byte; the two below belong to whatever follows, so all
    // four of their values get the same entry.
    for (uint32_t j = 0; j < 4; ++j) {
      t->first8[(c << 2) + j] = VlcEntry{ones, total, 6, invalid};
    }
  }
}

// A table of codes of at most 8 bits (chroma DC's, one of them all
// zeros, which the leading-zero rows cannot hold): its first-byte lookup
// alone; the rows stay empty.
void BuildFirstByteOnly(const CodeList& list, VlcLzTable* t) {
  std::memset(t, 0, sizeof(*t));
  for (int32_t i = 0; i < list.count; ++i) {
    int32_t len = 0;
    const uint32_t value = CodeValue(list.codes[i].bits, &len);
    if (len > 8) {
      continue;  // none in the lists given here; such a table fails the tables' test
    }
    const uint32_t byte = value << (8 - len);
    // The seven-zero code takes bytes 0 and 1, and the one-bit code 1 takes 128 to 255.
    for (uint32_t j = 0; j < (1u << (8 - len)); ++j) {
      t->first8[byte + j] = VlcEntry{list.codes[i].a, list.codes[i].b, static_cast<uint8_t>(len), 0};
    }
  }
}

// Fills the inherited table set in its constructor. The direct tables hold pointers into this
// object's own pool, so a copy would still point into the original; it is handed out by reference
// only.
struct AllTables : CavlcTableSet {
  AllTables() {
    for (int32_t i = 0; i < 3; ++i) {
      BuildLz(kTokenLists[i], &token[i]);
    }
    BuildFixedLengthToken(&token[3]);
    // List 3 goes to slot 4, because slot 3 holds the fixed-length class, which has no list. This
    // matches kClass in ReadCoeffToken, where chroma DC selects 4.
    BuildFirstByteOnly(kTokenLists[3], &token[4]);
    // Must come before any BuildDirect call, which writes only the slots its codes cover.
    // Untouched slots then read as length 0, as with nine zeros in the table for one coefficient,
    // and ReadRuns turns that into a bitstream error.
    std::memset(pool, 0, sizeof(pool));
    // Entry 0 of the pool stays empty: the unused slots (index 0) of the
    // table arrays point at it with 0 bits, so a lookup there finds no code.
    int32_t used = 1;
    // ReadRuns looks up rb[0] on purpose once no zeros are left, and needs both length and run to
    // be 0 there.
    for (VlcDirectTable* t : {&tz[0], &tz_dc[0], &rb[0]}) {
      t->bits = 0;
      t->entries = pool;
    }
    BuildDirect(kTokenLists[3], &token_dc, pool, &used);
    for (int32_t i = 1; i < 16; ++i) {
      BuildDirect(kTzLists[i], &tz[i], pool, &used);
    }
    for (int32_t i = 1; i < 4; ++i) {
      BuildDirect(kTzDcLists[i], &tz_dc[i], pool, &used);
    }
    for (int32_t i = 1; i < 8; ++i) {
      BuildDirect(kRbLists[i], &rb[i], pool, &used);
    }
  }
};

// A function-local static is constructed once, on the first call, even when several threads arrive
// together. Later calls only read it.
const AllTables& Tables() {
  static const AllTables tables;
  return tables;
}

}  // namespace

const CavlcTableSet& cavlc_table_set() { return Tables(); }

// cls is 0 to 2 for the variable-length classes, 3 for fixed length and 4 for chroma DC; it is not
// range-checked.
const VlcLzTable& coeff_token_table(int32_t cls) { return Tables().token[cls]; }
// The same chroma DC codes as token[4], in direct form; ReadCoeffToken uses token[4].
const VlcDirectTable& coeff_token_chroma_dc_table() { return Tables().token_dc; }
// Meaningful for 1 to 15; 0 gives the empty table. A full block of 16 has no total_zeros, so there
// is no slot 16.
const VlcDirectTable& total_zeros_table(int32_t total_coeff) { return Tables().tz[total_coeff]; }
const VlcDirectTable& total_zeros_chroma_dc_table(int32_t total_coeff) {
  return Tables().tz_dc[total_coeff];
}
// Folds every count above 6 onto table 7, but does not clamp below: a negative count would index
// before the array. ReadRuns clamps its own row for that reason.
const VlcDirectTable& run_before_table(int32_t zeros_left) {
  return Tables().rb[zeros_left > 6 ? 7 : zeros_left];
}

// Takes list numbers, not the class numbers of coeff_token_table: 3 returns the chroma DC codes
// here. The array is static, so the caller must not free it.
const VlcCode* coeff_token_codes(int32_t cls, int32_t* count) {
  *count = kTokenLists[cls].count;
  return kTokenLists[cls].codes;
}
// For 0 the result is a null pointer and a count of 0.
const VlcCode* total_zeros_codes(int32_t total_coeff, int32_t* count) {
  *count = kTzLists[total_coeff].count;
  return kTzLists[total_coeff].codes;
}
const VlcCode* total_zeros_chroma_dc_codes(int32_t total_coeff, int32_t* count) {
  *count = kTzDcLists[total_coeff].count;
  return kTzDcLists[total_coeff].codes;
}
// Folds counts as run_before_table does, so 9 gives list 7 and the codes match the table returned
// for the same argument.
const VlcCode* run_before_codes(int32_t zeros_left, int32_t* count) {
  const int32_t i = zeros_left > 6 ? 7 : zeros_left;
  *count = kRbLists[i].count;
  return kRbLists[i].codes;
}

}  // namespace qz264d

// The CAVLC macroblock writer: residual blocks for every coeff_token entry
// and every level_prefix length, and random macroblocks with random
// neighbours, read back by a table-driven reader built from the standard's
// code tables (as code strings, matched bit by bit) and syntax; plus the
// bit writer and the edge cases whose bits are known by heart.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"
#include "codecs/h264_encoder/entropy/qz264e_cavlc_mb.h"
#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/testing/qz264e_mb_scenario.h"
#include "codecs/h264_encoder/testing/qz264e_test_util.h"
#include "support/testing/alloc_counter.h"

namespace qz264e_test {
namespace qz264e_cavlc_mb_test {
namespace {

// The standard's coeff_token codes: TrailingOnes, TotalCoeff, then the code
// for 0 <= nC < 2, 2 <= nC < 4, 4 <= nC < 8, 8 <= nC and nC == -1.
struct CoeffTokenRow {
  int32_t t1, tc;
  // One code string per nC class, in the column order that ReadResidualBlock selects. Chroma DC
  // has at most four coefficients, so its column has codes only up to TotalCoeff 4.
  const char* code[5];
};
// Match returns a row number, and the row then gives t1 and tc. The writer's own table is indexed
// by 4 * tc + t1 instead, so the two must not be indexed alike.
const CoeffTokenRow kCoeffToken[] = {
    {0, 0, {"1", "11", "1111", "000011", "01"}},
    {0, 1, {"000101", "001011", "001111", "000000", "000111"}},
    {1, 1, {"01", "10", "1110", "000001", "1"}},
    {0, 2, {"00000111", "000111", "001011", "000100", "000100"}},
    {1, 2, {"000100", "00111", "01111", "000101", "000110"}},
    {2, 2, {"001", "011", "1101", "000110", "001"}},
    {0, 3, {"000000111", "0000111", "001000", "001000", "000011"}},
    {1, 3, {"00000110", "001010", "01100", "001001", "0000011"}},
    {2, 3, {"0000101", "001001", "01110", "001010", "0000010"}},
    {3, 3, {"00011", "0101", "1100", "001011", "000101"}},
    {0, 4, {"0000000111", "00000111", "0001111", "001100", "000010"}},
    {1, 4, {"000000110", "000110", "01010", "001101", "00000011"}},
    {2, 4, {"00000101", "000101", "01011", "001110", "00000010"}},
    {3, 4, {"000011", "0100", "1011", "001111", "0000000"}},
    {0, 5, {"00000000111", "00000100", "0001011", "010000", ""}},
    {1, 5, {"0000000110", "0000110", "01000", "010001", ""}},
    {2, 5, {"000000101", "0000101", "01001", "010010", ""}},
    {3, 5, {"0000100", "00110", "1010", "010011", ""}},
    {0, 6, {"0000000001111", "000000111", "0001001", "010100", ""}},
    {1, 6, {"00000000110", "00000110", "001110", "010101", ""}},
    {2, 6, {"0000000101", "00000101", "001101", "010110", ""}},
    {3, 6, {"00000100", "001000", "1001", "010111", ""}},
    {0, 7, {"0000000001011", "00000001111", "0001000", "011000", ""}},
    {1, 7, {"0000000001110", "000000110", "001010", "011001", ""}},
    {2, 7, {"00000000101", "000000101", "001001", "011010", ""}},
    {3, 7, {"000000100", "000100", "1000", "011011", ""}},
    {0, 8, {"0000000001000", "00000001011", "00001111", "011100", ""}},
    {1, 8, {"0000000001010", "00000001110", "0001110", "011101", ""}},
    {2, 8, {"0000000001101", "00000001101", "0001101", "011110", ""}},
    {3, 8, {"0000000100", "0000100", "01101", "011111", ""}},
    {0, 9, {"00000000001111", "000000001111", "00001011", "100000", ""}},
    {1, 9, {"00000000001110", "00000001010", "00001110", "100001", ""}},
    {2, 9, {"0000000001001", "00000001001", "0001010", "100010", ""}},
    {3, 9, {"00000000100", "000000100", "001100", "100011", ""}},
    {0, 10, {"00000000001011", "000000001011", "000001111", "100100", ""}},
    {1, 10, {"00000000001010", "000000001110", "00001010", "100101", ""}},
    {2, 10, {"00000000001101", "000000001101", "00001101", "100110", ""}},
    {3, 10, {"0000000001100", "00000001100", "0001100", "100111", ""}},
    {0, 11, {"000000000001111", "000000001000", "000001011", "101000", ""}},
    {1, 11, {"000000000001110", "000000001010", "000001110", "101001", ""}},
    {2, 11, {"00000000001001", "000000001001", "00001001", "101010", ""}},
    {3, 11, {"00000000001100", "00000001000", "00001100", "101011", ""}},
    {0, 12, {"000000000001011", "0000000001111", "000001000", "101100", ""}},
    {1, 12, {"000000000001010", "0000000001110", "000001010", "101101", ""}},
    {2, 12, {"000000000001101", "0000000001101", "000001101", "101110", ""}},
    {3, 12, {"00000000001000", "000000001100", "00001000", "101111", ""}},
    {0, 13, {"0000000000001111", "0000000001011", "0000001101", "110000", ""}},
    {1, 13, {"000000000000001", "0000000001010", "000000111", "110001", ""}},
    {2, 13, {"000000000001001", "0000000001001", "000001001", "110010", ""}},
    {3, 13, {"000000000001100", "0000000001100", "000001100", "110011", ""}},
    {0, 14, {"0000000000001011", "0000000000111", "0000001001", "110100", ""}},
    {1, 14, {"0000000000001110", "00000000001011", "0000001100", "110101", ""}},
    {2, 14, {"0000000000001101", "0000000000110", "0000001011", "110110", ""}},
    {3, 14, {"000000000001000", "0000000001000", "0000001010", "110111", ""}},
    {0, 15, {"0000000000000111", "00000000001001", "0000000101", "111000", ""}},
    {1, 15, {"0000000000001010", "00000000001000", "0000001000", "111001", ""}},
    {2, 15, {"0000000000001001", "00000000001010", "0000000111", "111010", ""}},
    {3, 15, {"0000000000001100", "0000000000001", "0000000110", "111011", ""}},
    {0, 16, {"0000000000000100", "00000000000111", "0000000001", "111100", ""}},
    {1, 16, {"0000000000000110", "00000000000110", "0000000100", "111101", ""}},
    {2, 16, {"0000000000000101", "00000000000101", "0000000011", "111110", ""}},
    {3, 16, {"0000000000001000", "00000000000100", "0000000010", "111111", ""}},
};

// total_zeros for 4x4 blocks by TotalCoeff 1..15, and for chroma DC by
// TotalCoeff 1..3.
const char* const kTotalZeros[15][16] = {
    {"1", "011", "010", "0011", "0010", "00011", "00010", "000011", "000010", "0000011", "0000010", "00000011",
     "00000010", "000000011", "000000010", "000000001"},
    {"111", "110", "101", "100", "011", "0101", "0100", "0011", "0010", "00011", "00010", "000011", "000010",
     "000001", "000000"},
    {"0101", "111", "110", "101", "0100", "0011", "100", "011", "0010", "00011", "00010", "000001", "00001",
     "000000"},
    {"00011", "111", "0101", "0100", "110", "101", "100", "0011", "011", "0010", "00010", "00001", "00000"},
    {"0101", "0100", "0011", "111", "110", "101", "100", "011", "0010", "00001", "0001", "00000"},
    {"000001", "00001", "111", "110", "101", "100", "011", "010", "0001", "001", "000000"},
    {"000001", "00001", "101", "100", "011", "11", "010", "0001", "001", "000000"},
    {"000001", "0001", "00001", "011", "11", "10", "010", "001", "000000"},
    {"000001", "000000", "0001", "11", "10", "001", "01", "00001"},
    {"00001", "00000", "001", "11", "10", "01", "0001"},
    {"0000", "0001", "001", "010", "1", "011"},
    {"0000", "0001", "01", "1", "001"},
    {"000", "001", "1", "01"},
    {"00", "01", "1"},
    {"0", "1"},
};
// The row is TotalCoeff - 1 and the column is total_zeros. Three levels in a block of four leave
// room for at most one zero, hence two codes in the last row. Elements without an initialiser are
// null pointers.
const char* const kTotalZerosDc[3][4] = {{"1", "01", "001", "000"}, {"1", "01", "00"}, {"1", "0"}};
// run_before by zerosLeft 1..6 and above 6.
const char* const kRunBefore[7][15] = {
    {"1", "0"},
    {"1", "01", "00"},
    {"11", "10", "01", "00"},
    {"11", "10", "01", "001", "000"},
    {"11", "10", "011", "010", "001", "000"},
    {"11", "000", "001", "011", "010", "101", "100"},
    {"111", "110", "101", "100", "011", "010", "001", "0001", "00001", "000001", "0000001", "00000001",
     "000000001", "0000000001", "00000000001"},
};
// coded_block_pattern by codeNum (the standard's mapping) for Intra_4x4 and
// Intra_8x8, and for inter macroblocks.
constexpr uint8_t kCbpIntra[48] = {47, 31, 15, 0,  23, 27, 29, 30, 7,  11, 13, 14, 39, 43, 45, 46,
                                   16, 3,  5,  10, 12, 19, 21, 26, 28, 35, 37, 42, 44, 1,  2,  4,
                                   8,  17, 18, 20, 24, 6,  9,  22, 25, 32, 33, 34, 36, 40, 38, 41};
// Each value holds the luma pattern in its low four bits and the chroma pattern above them:
// codeNum 1 gives 16, chroma 1 with no luma, and codeNum 12 gives 47, chroma 2 with all four luma
// blocks.
constexpr uint8_t kCbpInter[48] = {0,  16, 1,  2,  4,  8,  32, 3,  5,  10, 12, 15, 47, 7,  11, 13,
                                   14, 6,  9,  31, 35, 37, 42, 44, 33, 34, 36, 40, 39, 43, 45, 46,
                                   17, 18, 20, 24, 19, 21, 26, 28, 23, 27, 29, 30, 22, 25, 38, 41};

// Reads bits from the most significant end of each byte. It borrows the data, which must outlive
// it. Past the end it returns zeros, remembers the overrun and still advances, so a stream that is
// too short shows up both in Overrun and in Pos.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Bit() {
    if (pos_ >= 8 * size_) {
      overrun_ = true;
      ++pos_;
      return 0;
    }
    const uint32_t b = (data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1;
    ++pos_;
    return b;
  }
  uint32_t Bits(int32_t n) {
    uint32_t v = 0;
    for (int32_t i = 0; i < n; ++i) v = (v << 1) | Bit();
    return v;
  }
  // Unsigned Exp-Golomb. The loop also consumes the 1 that ends the zeros, so for 00100 it counts
  // two zeros, reads two more bits of value 0 and returns 3 + 0 = 3.
  uint32_t Ue() {
    int32_t zeros = 0;
    while (Bit() == 0 && zeros < 32) ++zeros;
    return ((1u << zeros) - 1) + Bits(zeros);
  }
  int32_t Se() {
    const uint32_t k = Ue();
    // Odd code numbers are positive and even ones zero or negative: 5 gives 3, 4 gives -2 and 0
    // gives 0.
    return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
  }
  // Reads bits until they spell one of the codes; -1 when none can.
  int32_t Match(const std::vector<std::string>& codes) {
    std::string got;
    // The longest code in the tables has 16 bits, so 20 bits without a hit mean that the stream
    // holds no valid code. The tables are prefix-free, so the first hit is the only possible one.
    while (got.size() < 20) {
      got += Bit() ? '1' : '0';
      for (size_t i = 0; i < codes.size(); ++i) {
        if (!codes[i].empty() && codes[i] == got) return static_cast<int32_t>(i);
      }
    }
    return -1;
  }
  // Rounds up to a byte boundary and leaves an aligned position alone: 9 becomes 16, and 16 stays
  // 16.
  void Align() { pos_ = (pos_ + 7) & ~size_t{7}; }
  size_t Pos() const { return pos_; }
  bool Overrun() const { return overrun_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Records what a parsed block used. The two sets grow over all blocks read with the same object,
// while the last values are overwritten by each block.
struct ResidualStats {
  std::set<int32_t> prefixes;
  std::set<int32_t> suffixLengths;
  int32_t lastTotalCoeff = -1;
  int32_t lastTrailingOnes = -1;
};

// residual_block_cavlc: returns TotalCoeff, writes maxNumCoeff levels.
int32_t ReadResidualBlock(BitReader& r, int32_t nC, int32_t maxNumCoeff, int16_t* out, ResidualStats* stats) {
  // Picks the coeff_token column: nC 0 and 1 use column 0, 2 and 3 column 1, 4 to 7 column 2, 8
  // and up column 3, and -1, for chroma DC, column 4.
  const int32_t column = nC < 0 ? 4 : (nC < 2 ? 0 : (nC < 4 ? 1 : (nC < 8 ? 2 : 3)));
  std::vector<std::string> codes;
  for (const CoeffTokenRow& row : kCoeffToken) codes.push_back(row.code[column]);
  const int32_t tokenIndex = r.Match(codes);
  // The function returns a value, so a fatal assertion cannot be used here; the failure is
  // recorded and the block is given up below.
  EXPECT_GE(tokenIndex, 0) << "no coeff_token matches";
  if (tokenIndex < 0) return 0;
  const int32_t t1 = kCoeffToken[tokenIndex].t1;
  const int32_t tc = kCoeffToken[tokenIndex].tc;
  if (stats) {
    stats->lastTotalCoeff = tc;
    stats->lastTrailingOnes = t1;
  }
  for (int32_t i = 0; i < maxNumCoeff; ++i) out[i] = 0;
  if (tc == 0) return 0;
  int32_t levelVal[16] = {};
  // Blocks with many levels and fewer than three trailing ones are expected to hold larger values,
  // so they start with one suffix bit.
  int32_t suffixLength = tc > 10 && t1 < 3 ? 1 : 0;
  for (int32_t i = 0; i < tc; ++i) {
    if (i < t1) {
      // Levels arrive from the highest frequency down. A trailing one has magnitude 1 by
      // definition, so only its sign bit is coded.
      levelVal[i] = r.Bit() ? -1 : 1;
      continue;
    }
    int32_t prefix = 0;
    while (r.Bit() == 0 && prefix < 32) ++prefix;
    if (stats) {
      stats->prefixes.insert(prefix);
      stats->suffixLengths.insert(suffixLength);
    }
    int32_t levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
    // The suffix normally has suffixLength bits. Prefix 14 with suffixLength 0 takes 4 bits, and
    // from prefix 15 on the size is prefix - 3, so 12 bits at 15 and 13 bits at 16.
    const int32_t suffixSize = prefix == 14 && suffixLength == 0 ? 4 : (prefix >= 15 ? prefix - 3 : suffixLength);
    if (suffixSize > 0) levelCode += static_cast<int32_t>(r.Bits(suffixSize));
    if (prefix >= 15 && suffixLength == 0) levelCode += 15;
    // Prefix 15 covers 4096 codes with its 12-bit suffix, and each longer prefix continues where
    // the one before ended. For prefix 16 the offset is 8192 - 4096 = 4096.
    if (prefix >= 16) levelCode += (1 << (prefix - 3)) - 4096;
    // With fewer than three trailing ones the next level cannot be 1 or -1, or it would have been
    // counted among them. The writer leaves those two codes out, so code 0 here means 2 and gives
    // level 2.
    if (i == t1 && t1 < 3) levelCode += 2;
    // Even codes are positive and odd ones negative: 0, 1, 2, 3 give 1, -1, 2, -2.
    levelVal[i] = (levelCode % 2 == 0) ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
    // This step comes before the growth test, whose shift needs a suffixLength of at least 1. A
    // first level of 4 thus takes the length from 0 to 1 and, since 4 > 3, on to 2.
    if (suffixLength == 0) suffixLength = 1;
    if (std::abs(levelVal[i]) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }
  int32_t totalZeros = 0;
  // A block with every position filled has no zeros to place, and total_zeros is then not in the
  // stream.
  if (tc < maxNumCoeff) {
    std::vector<std::string> tz;
    if (nC == -1) {
      // A std::string must not be built from a null pointer, so missing table entries become empty
      // strings, which Match passes over.
      for (int32_t z = 0; z < 4; ++z) tz.push_back(kTotalZerosDc[tc - 1][z] ? kTotalZerosDc[tc - 1][z] : "");
    } else {
      for (int32_t z = 0; z < 16; ++z) tz.push_back(kTotalZeros[tc - 1][z] ? kTotalZeros[tc - 1][z] : "");
    }
    totalZeros = r.Match(tz);
    EXPECT_GE(totalZeros, 0) << "no total_zeros matches";
  }
  int32_t runVal[16] = {};
  int32_t zerosLeft = totalZeros;
  for (int32_t i = 0; i < tc - 1; ++i) {
    if (zerosLeft > 0) {
      std::vector<std::string> rb;
      // Rows 0 to 5 serve 1 to 6 zeros left and the last row serves 7 or more, so 3 zeros use row
      // 2 and 9 zeros use row 6.
      const int32_t cls = (zerosLeft < 7 ? zerosLeft : 7) - 1;
      for (int32_t k = 0; k < 15; ++k) rb.push_back(kRunBefore[cls][k] ? kRunBefore[cls][k] : "");
      runVal[i] = r.Match(rb);
      EXPECT_GE(runVal[i], 0) << "no run_before matches";
    }
    zerosLeft -= runVal[i];
  }
  // The lowest-frequency level has no run_before of its own; it takes whatever zeros remain.
  runVal[tc - 1] = zerosLeft;
  int32_t coeffNum = -1;
  for (int32_t i = tc - 1; i >= 0; --i) {
    // Walks up from the lowest frequency. With two levels, three zeros and a coded run of 1, the
    // last level gets run 2 and lands at -1 + 3 = 2, and the first lands at 2 + 2 = 4.
    coeffNum += runVal[i] + 1;
    // A damaged stream can give runs that leave the block, and the range check keeps such a level
    // from being written outside out.
    if (coeffNum >= 0 && coeffNum < maxNumCoeff) out[coeffNum] = static_cast<int16_t>(levelVal[i]);
  }
  return tc;
}

// The macroblock syntax, with nC derived from the scenario's neighbours and
// the blocks already read.
class CavlcMbParser {
 public:
  // Use one parser per macroblock, as modes_ and totals_ describe the current macroblock only. The
  // bit reader is shared, so consecutive parsers continue where the last one stopped. Both
  // arguments are held by reference.
  CavlcMbParser(BitReader& r, const MbScenario& s) : r_(r), s_(s) {}

  ParsedMb Parse() {
    ParsedMb p;
    uint32_t mbType = r_.Ue();
    if (s_.sliceType == SLICE_TYPE_P) {
      if (mbType < 5) {
        ParseInter(p, mbType);
        return p;
      }
      mbType -= 5;
    }
    if (mbType == 25) {
      p.type = I_PCM;
      r_.Align();
      for (auto& b : p.pcm) b = static_cast<uint8_t>(r_.Bits(8));
      return p;
    }
    if (mbType == 0) {
      p.type = I_4x4;
      // The flag must be read before the prediction modes, because it decides whether there are
      // four modes or sixteen.
      if (s_.transform8x8Mode) p.transform8x8 = r_.Bit() != 0;
      ParseIntraModes(p);
      p.chromaMode = static_cast<int32_t>(r_.Ue());
      const uint32_t code = r_.Ue();
      EXPECT_LT(code, 48u);
      // The remainder keeps the lookup inside the table when the check above has failed but the
      // test runs on.
      p.cbpLuma = kCbpIntra[code % 48] & 15;
      p.cbpChroma = kCbpIntra[code % 48] >> 4;
    } else {
      p.type = I_16x16;
      // The type number packs the prediction mode, the chroma pattern and the luma flag. Type 18
      // gives mode 17 % 4 = 1, chroma (17 / 4) % 3 = 1 and, being at least 13, luma 15.
      p.mode16 = static_cast<int32_t>((mbType - 1) % 4);
      p.cbpChroma = static_cast<int32_t>(((mbType - 1) / 4) % 3);
      p.cbpLuma = mbType >= 13 ? 15 : 0;
      p.chromaMode = static_cast<int32_t>(r_.Ue());
    }
    // Intra 16x16 always sends a QP delta, since its luma DC block is coded even when both
    // patterns are zero. Other types without coefficients send neither delta nor residual.
    if (p.cbpLuma > 0 || p.cbpChroma > 0 || p.type == I_16x16) {
      p.dqp = r_.Se();
      p.dqpCoded = true;
      ParseResidual(p);
    }
    return p;
  }

 private:
  void ParseInter(ParsedMb& p, uint32_t mbType) {
    bool ref0 = false;
    if (mbType <= 2) {
      p.type = P_L0;
      p.partition = mbType == 0 ? D_16x16 : (mbType == 1 ? D_16x8 : D_8x16);
    } else {
      p.type = P_8x8;
      p.partition = D_8x8;
      // Type 4 states that all four reference indices are 0, so none of them follows in the
      // stream.
      ref0 = mbType == 4;
      for (int32_t b = 0; b < 4; ++b) EXPECT_EQ(r_.Ue(), 0u) << "sub_mb_type P_L0_8x8";
    }
    const std::vector<int32_t> blocks = PartitionBlocks(p.type, p.partition);
    // All reference indices come before the first motion vector difference, which is why there are
    // two loops over the partitions.
    for (size_t i = 0; i < blocks.size(); ++i) {
      if (ref0 || s_.numRefActive == 1) {
        p.ref[i] = 0;
      } else if (s_.numRefActive == 2) {
        p.ref[i] = r_.Bit() ? 0 : 1;  // te(v) with range 1: the inverted bit
      } else {
        p.ref[i] = static_cast<int32_t>(r_.Ue());
      }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
      // Differences are stored under the partition's block number from PartitionBlocks, while the
      // references above are stored by partition order.
      p.mvd[blocks[i]][0] = static_cast<int16_t>(r_.Se());
      p.mvd[blocks[i]][1] = static_cast<int16_t>(r_.Se());
    }
    const uint32_t code = r_.Ue();
    EXPECT_LT(code, 48u);
    p.cbpLuma = kCbpInter[code % 48] & 15;
    p.cbpChroma = kCbpInter[code % 48] >> 4;
    // For inter macroblocks the transform flag follows the coded block pattern and is present only
    // when some luma is coded.
    if (p.cbpLuma > 0 && s_.transform8x8Mode && s_.allowTransform8x8) p.transform8x8 = r_.Bit() != 0;
    if (p.cbpLuma > 0 || p.cbpChroma > 0) {
      p.dqp = r_.Se();
      p.dqpCoded = true;
      ParseResidual(p);
    }
  }

  int32_t PredMode(int32_t x, int32_t y) const {
    // Gives the mode of the block beside or above: from this macroblock when inside it, otherwise
    // from the neighbour's edge, indexed by row on the left and by column on top. A missing
    // neighbour gives -1.
    auto neighbour = [&](bool inside, int32_t insideMode, const NeighbourMb& n, int32_t edge) {
      if (inside) return insideMode;
      if (!n.available) return -1;
      return static_cast<int32_t>(n.mode[edge]);
    };
    const int32_t a = neighbour(x > 0, x > 0 ? modes_[BlockAt(x - 1, y)] : 0, s_.left, y);
    const int32_t b = neighbour(y > 0, y > 0 ? modes_[BlockAt(x, y - 1)] : 0, s_.top, x);
    // If either neighbour is missing the prediction is mode 2, DC, whatever the other one says.
    if (a < 0 || b < 0) return 2;
    return a < b ? a : b;
  }

  void ParseIntraModes(ParsedMb& p) {
    const int32_t step = p.transform8x8 ? 4 : 1;
    for (int32_t k = 0; k < 16; k += step) {
      const int32_t pred = PredMode(BlockX(k), BlockY(k));
      int32_t mode = pred;
      if (!r_.Bit()) {
        const int32_t rem = static_cast<int32_t>(r_.Bits(3));
        // There are nine modes and three bits. The predicted mode is never sent this way, so the
        // values from it upwards move by one: with prediction 2, rem 1 means 1 and rem 2 means 3.
        mode = rem < pred ? rem : rem + 1;
      }
      p.modes[k] = mode;
      // With the 8x8 transform one mode covers four blocks. All four entries are filled because
      // later blocks predict from whichever of them they touch, while p.modes gets only the first.
      for (int32_t j = k; j < k + step; ++j) modes_[j] = mode;
    }
  }

  // nN of a neighbouring block: -1 when unavailable.
  int32_t NeighbourCount(const NeighbourMb& n, int32_t edge, int32_t plane) const {
    if (!n.available) return -1;
    // A PCM macroblock has no coefficient counts of its own and counts as full, 16 per block; a
    // skipped one counts as empty.
    if (n.type == I_PCM) return 16;
    if (n.Skipped()) return 0;
    if (plane == 0) return n.nnz[edge];
    return plane == 1 ? n.nnzCb[edge] : n.nnzCr[edge];
  }

  static int32_t Nc(int32_t nA, int32_t nB) {
    // With both neighbours the mean is rounded up, so 4 and 5 give 5. With one, its count is used
    // as it is, and with none the result is 0.
    if (nA >= 0 && nB >= 0) return (nA + nB + 1) >> 1;
    if (nA >= 0) return nA;
    if (nB >= 0) return nB;
    return 0;
  }

  int32_t LumaNc(int32_t k) const {
    const int32_t x = BlockX(k), y = BlockY(k);
    // Blocks inside the macroblock use the totals read so far. This works because the left and
    // upper neighbours of a block come earlier in the coding order.
    const int32_t nA = x > 0 ? totals_[BlockAt(x - 1, y)] : NeighbourCount(s_.left, y, 0);
    const int32_t nB = y > 0 ? totals_[BlockAt(x, y - 1)] : NeighbourCount(s_.top, x, 0);
    return Nc(nA, nB);
  }

  void ParseResidual(ParsedMb& p) {
    // The DC block takes the nC of block 0. Its own count is not kept in totals_, so it does not
    // influence the blocks after it.
    if (p.type == I_16x16) ReadResidualBlock(r_, LumaNc(0), 16, p.levels + LEVEL_LUMA_DC, nullptr);
    for (int32_t b8 = 0; b8 < 4; ++b8) {
      for (int32_t k = 4 * b8; k < 4 * b8 + 4; ++k) {
        if (!((p.cbpLuma >> b8) & 1)) {
          // An 8x8 block without coefficients still has to leave zero counts, because its
          // neighbours derive their nC from them.
          totals_[k] = 0;
          continue;
        }
        if (p.type == I_16x16) {
          // The DC level has been sent separately, so only 15 levels remain; they are stored from
          // the start of the block's 16 places.
          totals_[k] = ReadResidualBlock(r_, LumaNc(k), 15, p.levels + LEVEL_LUMA_4x4 + 16 * k, nullptr);
        } else if (!p.transform8x8) {
          totals_[k] = ReadResidualBlock(r_, LumaNc(k), 16, p.levels + LEVEL_LUMA_4x4 + 16 * k, nullptr);
        } else {
          // Four interleaved 4x4 blocks make the 8x8 block.
          int16_t part[16];
          totals_[k] = ReadResidualBlock(r_, LumaNc(k), 16, part, nullptr);
          // Level i of the n-th 4x4 block belongs at 4 * i + n of the 8x8 block. For k = 6 that is
          // block 2 of 8x8 block 1, and its level 3 goes to 64 + 12 + 2 = 78.
          for (int32_t i = 0; i < 16; ++i) p.levels[LEVEL_LUMA_8x8 + 64 * b8 + 4 * i + (k - 4 * b8)] = part[i];
        }
      }
    }
    if (p.cbpChroma == 0) return;
    // Both chroma DC blocks precede any chroma AC block. Pattern 1 ends after them, and only
    // pattern 2 goes on to AC.
    ReadResidualBlock(r_, -1, 4, p.levels + LEVEL_CB_DC, nullptr);
    ReadResidualBlock(r_, -1, 4, p.levels + LEVEL_CR_DC, nullptr);
    if (p.cbpChroma != 2) return;
    for (int32_t plane = 1; plane <= 2; ++plane) {
      // The counts are kept per plane, so Cr blocks never take their nC from Cb blocks.
      int32_t totals[4] = {};
      for (int32_t j = 0; j < 4; ++j) {
        const int32_t x = j & 1, y = j >> 1;
        const int32_t nA = x > 0 ? totals[j - 1] : NeighbourCount(s_.left, y, plane);
        const int32_t nB = y > 0 ? totals[j - 2] : NeighbourCount(s_.top, x, plane);
        // The AC blocks of both planes lie one after another, 16 places each: block 3 of plane 2
        // starts at 16 * (4 + 3) = 112.
        totals[j] = ReadResidualBlock(r_, Nc(nA, nB), 15, p.levels + LEVEL_CHROMA_AC + 16 * (4 * (plane - 1) + j),
                                      nullptr);
      }
    }
  }

  BitReader& r_;
  const MbScenario& s_;
  int32_t modes_[16] = {};
  int32_t totals_[16] = {};
};

// Pads the last byte with zeros and copies everything up to the write position. The writer must
// have been started at buf.data(). Take the bit position before calling this, as the padding moves
// it.
std::vector<uint8_t> Finish(QZ264E_BitWriter* bs, std::vector<uint8_t>& buf) {
  QZ264E_BitWriterAlignZero(bs);
  return std::vector<uint8_t>(buf.data(), bs->pCur);
}

TEST(Qz264eCavlc, CodeTablesArePrefixFreeAndMatchTheWriter) {
  for (int32_t column = 0; column < 5; ++column) {
    std::vector<std::string> codes;
    for (const CoeffTokenRow& row : kCoeffToken) {
      if (*row.code[column]) codes.push_back(row.code[column]);
    }
    for (size_t i = 0; i < codes.size(); ++i)
      for (size_t j = 0; j < codes.size(); ++j)
        if (i != j) {
          // With start position 0, rfind returns 0 only if the second code begins with the first.
          // Two equal codes in different rows are caught as well.
          ASSERT_NE(codes[j].rfind(codes[i], 0), 0u) << "coeff_token " << codes[i] << " prefixes " << codes[j];
        }
  }
  // The writer's (value, length) pairs spell the standard's strings.
  for (const CoeffTokenRow& row : kCoeffToken) {
    for (int32_t column = 0; column < 5; ++column) {
      // Spells the low length bits of the value from the top down, so a wrong length shows even
      // where the value is right.
      const VlcCode& c = COEFF_TOKEN_TABLE[column][4 * row.tc + row.t1];
      std::string s;
      for (int32_t b = c.length - 1; b >= 0; --b) s += ((c.value >> b) & 1) ? '1' : '0';
      EXPECT_EQ(s, row.code[column]) << "coeff_token T1 " << row.t1 << " TC " << row.tc << " column " << column;
    }
  }
  for (int32_t cbp = 0; cbp < 48; ++cbp) {
    // The writer maps pattern to codeNum and the reader's table maps back. Returning to cbp for
    // all 48 patterns shows that the two are inverse to each other.
    EXPECT_EQ(kCbpIntra[INTRA4x4_CBP_TO_GOLOMB_TABLE[cbp]], cbp) << "intra pattern " << cbp;
    EXPECT_EQ(kCbpInter[INTER_CBP_TO_GOLOMB_TABLE[cbp]], cbp) << "inter pattern " << cbp;
  }
}

// A block with TotalCoeff levels and TrailingOnes trailing ones, for every
// entry of every coeff_token table.
TEST(Qz264eCavlc, EveryCoeffTokenEntryRoundTrips) {
  Rng rng(301);
  std::vector<uint8_t> buf(4096);
  MbCodingCache cache;
  std::memset(&cache, 0, sizeof(cache));
  // These values touch both ends of each coeff_token class: 0 and 1, 2 and 3, 4 and 7, then 8 to
  // 16, and -1 for chroma DC.
  for (int32_t nC : {0, 1, 2, 3, 4, 7, 8, 13, 16, -1}) {
    const int32_t count = nC < 0 ? 4 : 16;
    const int32_t block = nC < 0 ? CAVLC_BLOCK_CHROMA_DC : 0;
    if (nC >= 0) {
      // The count cache has rows of 8, so -1 is the left neighbour of block 0 and -8 the one
      // above. With equal counts the rounded mean is that count itself, which gives exactly the
      // wanted nC.
      cache.aNonZeroCount[SCAN[0] - 1] = static_cast<uint8_t>(nC);
      cache.aNonZeroCount[SCAN[0] - 8] = static_cast<uint8_t>(nC);
    }
    for (int32_t tc = 0; tc <= count; ++tc) {
      for (int32_t t1 = 0; t1 <= (tc < 3 ? tc : 3); ++t1) {
        for (int32_t rep = 0; rep < 3; ++rep) {
          int16_t levels[16] = {};
          std::vector<int32_t> pos;
          for (int32_t i = 0; i < count; ++i) pos.push_back(i);
          // Shuffles the positions so that the first tc of them are a random choice without
          // repeats.
          for (int32_t i = count - 1; i > 0; --i) std::swap(pos[i], pos[rng.Uniform(0, i)]);
          pos.resize(tc);
          // Sorted from the highest position down, the order in which trailing ones are counted,
          // so that k below is the coding order of the level.
          std::sort(pos.begin(), pos.end(), [](int32_t a, int32_t b) { return a > b; });
          for (int32_t k = 0; k < tc; ++k) {
            int32_t v;
            if (k < t1) {
              v = 1;
            } else if (k == t1) {
              // The magnitude must be at least 2 here. A 1 would lengthen the run of trailing
              // ones, and the block would then use another table entry than the one under test.
              v = rng.Uniform(2, 30);  // ends the run of trailing ones
            } else {
              v = rng.Uniform(1, 60);
            }
            levels[pos[k]] = static_cast<int16_t>(rng.Uniform(0, 1) ? v : -v);
          }
          QZ264E_BitWriter bs;
          QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
          QZ264E_CavlcWriteResidualBlock(&cache, &bs, block, levels, count);
          // Taken before Finish, whose padding would hide a difference of a few bits from the
          // length check below.
          const int64_t bits = QZ264E_BitWriterPos(&bs, buf.data());
          const std::vector<uint8_t> out = Finish(&bs, buf);
          BitReader r(out.data(), out.size());
          int16_t got[16];
          ResidualStats stats;
          ReadResidualBlock(r, nC, count, got, &stats);
          ASSERT_EQ(stats.lastTotalCoeff, tc) << "nC " << nC << " TC " << tc << " T1 " << t1;
          ASSERT_EQ(stats.lastTrailingOnes, t1) << "nC " << nC << " TC " << tc << " T1 " << t1;
          ASSERT_EQ(std::memcmp(got, levels, sizeof(int16_t) * count), 0) << "nC " << nC << " TC " << tc << " T1 " << t1;
          ASSERT_EQ(static_cast<int64_t>(r.Pos()), bits) << "reader and writer disagree on the length";
        }
      }
    }
  }
}

TEST(Qz264eCavlc, EveryLevelPrefixLengthRoundTrips) {
  Rng rng(302);
  std::vector<uint8_t> buf(4096);
  MbCodingCache cache;
  std::memset(&cache, 0, sizeof(cache));
  ResidualStats stats;
  // Magnitudes spread over every scale, and runs of growing magnitudes that
  // walk the suffix length from 0 to 6 and out to the longest escapes.
  const int32_t ladder[16] = {1, 2, 3, 5, 7, 12, 20, 30, 47, 90, 200, 700, 2100, 4500, 15000, 32767};
  for (int32_t trial = 0; trial < 3000; ++trial) {
    int16_t levels[16] = {};
    for (int32_t i = 0; i < 16; ++i) {
      if (trial % 5 == 0) {
        // The ladder is laid out backwards, so the 1 at position 15 is coded first and each later
        // level is larger. The levels 5, 7, 20, 30 and 90 each raise the suffix length, up to 6. A
        // positive 15000 then has levelCode 29998, which takes prefix 18 with suffix 366.
        levels[i] = static_cast<int16_t>((rng.Uniform(0, 1) ? 1 : -1) * ladder[15 - i]);
      } else if (rng.Uniform(0, 99) < 60) {
        // Choosing the scale first gives small and large magnitudes similar weight; a plain
        // uniform draw would hardly ever produce the short prefixes.
        const int32_t scale = 1 << rng.Uniform(0, 14);
        const int32_t v = rng.Uniform(1, scale < 32767 ? scale : 32767);
        levels[i] = static_cast<int16_t>(rng.Uniform(0, 1) ? v : -v);
      }
    }
    const int32_t nC = rng.Uniform(0, 16);
    cache.aNonZeroCount[SCAN[0] - 1] = static_cast<uint8_t>(nC);
    cache.aNonZeroCount[SCAN[0] - 8] = static_cast<uint8_t>(nC);
    QZ264E_BitWriter bs;
    QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
    QZ264E_CavlcWriteResidualBlock(&cache, &bs, 0, levels, 16);
    const std::vector<uint8_t> out = Finish(&bs, buf);
    BitReader r(out.data(), out.size());
    int16_t got[16];
    ReadResidualBlock(r, nC, 16, got, &stats);
    ASSERT_EQ(std::memcmp(got, levels, sizeof(got)), 0) << "trial " << trial;
  }
  // The round trip alone would also pass if the random levels never reached some prefix, so the
  // collected sets prove that each one was used.
  for (int32_t prefix = 0; prefix <= 18; ++prefix) {
    EXPECT_TRUE(stats.prefixes.count(prefix)) << "level_prefix " << prefix << " never written";
  }
  for (int32_t sl = 0; sl <= 6; ++sl) EXPECT_TRUE(stats.suffixLengths.count(sl)) << "suffixLength " << sl << " never used";
}

// Writes count random macroblocks into one stream without padding between them and parses them
// back in the same order. Each scenario brings its own neighbours, so a macroblock does not depend
// on the one before it, only on its bit position.
void RoundTrip(uint32_t seed, int32_t sliceType, int32_t count) {
  Rng rng(seed);
  std::vector<MbScenario> scenarios;
  for (int32_t i = 0; i < count; ++i) scenarios.push_back(RandomScenario(rng, sliceType));
  std::vector<uint8_t> buf(1 << 18);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  for (int32_t i = 0; i < count; ++i) {
    LoadedEncoder enc(scenarios[i]);
    QZ264E_CavlcWriteMb(enc.get(), &bs);
  }
  const std::vector<uint8_t> out = Finish(&bs, buf);
  BitReader r(out.data(), out.size());
  for (int32_t i = 0; i < count; ++i) {
    CavlcMbParser parser(r, scenarios[i]);
    const ParsedMb p = parser.Parse();
    ExpectParsed(scenarios[i], p, i);
    // After one misread macroblock the reader stands at a wrong bit and all later ones would fail
    // too, so the run stops here and names the seed that reproduces it.
    if (::testing::Test::HasFailure()) {
      FAIL() << "seed " << seed << " macroblock " << i << " type " << scenarios[i].type;
    }
  }
  EXPECT_FALSE(r.Overrun());
  // Only the padding of the last byte may remain. The difference is unsigned, so a reader that
  // went too far would give a huge number and fail as well.
  EXPECT_LE(out.size() * 8 - r.Pos(), 7u) << "bits left over after the last macroblock";
}

TEST(Qz264eCavlc, RandomISliceMacroblocksParseBack) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    RoundTrip(seed, SLICE_TYPE_I, 12);
    // A fatal failure inside RoundTrip leaves only that function, so the loop has to check for
    // itself.
    if (HasFailure()) return;
  }
}

TEST(Qz264eCavlc, RandomPSliceMacroblocksParseBack) {
  for (uint32_t seed = 100; seed <= 160; ++seed) {
    RoundTrip(seed, SLICE_TYPE_P, 12);
    if (HasFailure()) return;
  }
}

// A minimal scenario with one active reference and edge modes of -1; each test then sets just the
// fields it is about.
MbScenario Plain(int32_t sliceType, int32_t type) {
  MbScenario s;
  s.sliceType = sliceType;
  s.type = type;
  s.numRefActive = 1;
  for (auto& m : s.left.mode) m = -1;
  for (auto& m : s.top.mode) m = -1;
  return s;
}

std::string WriteBits(const MbScenario& s) {
  std::vector<uint8_t> buf(4096);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  LoadedEncoder enc(s);
  QZ264E_CavlcWriteMb(enc.get(), &bs);
  // The position is read before the padding, so the string holds exactly the bits the macroblock
  // produced.
  const int64_t bits = QZ264E_BitWriterPos(&bs, buf.data());
  Finish(&bs, buf);
  std::string out;
  for (int64_t i = 0; i < bits; ++i) out += ((buf[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1) ? '1' : '0';
  return out;
}

TEST(Qz264eCavlc, KnownBitPatterns) {
  // P_8x8 with reference 0: mb_type 4 (00101), four sub_mb_type 0, no ref_idx.
  MbScenario s = Plain(SLICE_TYPE_P, P_8x8);
  s.partition = D_8x8;
  // Three active references would normally call for a ref_idx per partition; with every reference
  // at 0 the writer can use mb_type 4 and leave them out.
  s.numRefActive = 3;
  std::string bits = WriteBits(s);
  EXPECT_EQ(bits.substr(0, 9), "001011111") << "P_8x8ref0 and its sub-macroblock types";
  EXPECT_EQ(bits.substr(9, 8), "11111111") << "four zero mvd pairs, no ref_idx";

  // Two references: index 1 is the single bit 0, index 0 the bit 1.
  MbScenario two = Plain(SLICE_TYPE_P, P_L0);
  two.numRefActive = 2;
  two.ref = 1;
  EXPECT_EQ(WriteBits(two).substr(0, 2), "10") << "mb_type 0, then te(1) = 0";
  two.ref = 0;
  EXPECT_EQ(WriteBits(two).substr(0, 2), "11") << "mb_type 0, then te(0) = 1";

  // QP deltas wrap into -26..25.
  struct Case {
    int32_t qp, lastQp, coded;
  };
  // 40 - 14 is 26, one above the largest delta, and becomes 26 - 52 = -26. 14 - 41 is -27 and
  // becomes -27 + 52 = 25.
  for (const Case& c : {Case{40, 14, -26}, Case{14, 41, 25}, Case{20, 20, 0}}) {
    // Intra 16x16 is used because it sends the QP delta even without any coefficients.
    MbScenario q = Plain(SLICE_TYPE_I, I_16x16);
    q.qp = c.qp;
    q.lastQp = c.lastQp;
    const std::string b = WriteBits(q);
    std::vector<uint8_t> bytes((b.size() + 7) / 8);
    for (size_t i = 0; i < b.size(); ++i)
      if (b[i] == '1') bytes[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    BitReader r(bytes.data(), bytes.size());
    r.Ue();  // mb_type
    r.Ue();  // chroma mode
    EXPECT_EQ(r.Se(), c.coded) << "qp " << c.qp << " after " << c.lastQp;
  }
}

TEST(Qz264eCavlc, AllOnesBlockAndNeighbourCounts) {
  std::vector<uint8_t> buf(256);
  MbCodingCache cache;
  std::memset(&cache, 0, sizeof(cache));
  // With both neighbours marked unavailable, nC falls back to 0.
  cache.aNonZeroCount[SCAN[0] - 1] = NNZ_UNAVAILABLE;
  cache.aNonZeroCount[SCAN[0] - 8] = NNZ_UNAVAILABLE;
  int16_t ones[16];
  for (auto& v : ones) v = 1;
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  QZ264E_CavlcWriteResidualBlock(&cache, &bs, 0, ones, 16);
  // coeff_token (16, 3) at nC 0 is 0000 0000 0000 1000 (16 bits), three sign
  // bits, then thirteen levels of 1 (levelCode 0): the first with
  // suffixLength 0 is the single bit 1, the rest with suffixLength 1 are
  // "1" and a zero suffix bit; no total_zeros.
  std::string bits;
  const int64_t n = QZ264E_BitWriterPos(&bs, buf.data());
  Finish(&bs, buf);
  for (int64_t i = 0; i < n; ++i) bits += ((buf[static_cast<size_t>(i >> 3)] >> (7 - (i & 7))) & 1) ? '1' : '0';
  EXPECT_EQ(bits.substr(0, 16), "0000000000001000") << "coeff_token (16, 3) with no neighbours: nC 0";
  EXPECT_EQ(bits.substr(16, 3), "000") << "three positive trailing ones";
  EXPECT_EQ(static_cast<int64_t>(bits.size()), 16 + 3 + 1 + 12 * 2) << "thirteen level codes, then nothing";

  // Only the left neighbour, with count 5: nC 5 (the 4-7 table).
  cache.aNonZeroCount[SCAN[0] - 1] = 5;
  int16_t one[16] = {};
  // A single 1 in the block is one level that is also a trailing one, so the token is (1, 1).
  one[0] = 1;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  QZ264E_CavlcWriteResidualBlock(&cache, &bs, 0, one, 16);
  QZ264E_BitWriterAlignZero(&bs);
  BitReader r(buf.data(), buf.size());
  EXPECT_EQ(r.Bits(4), 0xEu) << "coeff_token (1, 1) of the 4-7 table is 1110";
}

TEST(Qz264eCavlc, EightByEightBlockSplitsIntoInterleavedFourByFours) {
  MbScenario s = Plain(SLICE_TYPE_P, P_L0);
  s.transform8x8Mode = true;
  s.allowTransform8x8 = true;
  s.transform8x8 = true;
  s.cbpLuma = 1;
  s.levels[LEVEL_LUMA_8x8] = 7;  // only the first level of 8x8 block 0
  LoadedEncoder enc(s);
  std::vector<uint8_t> buf(1024);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  QZ264E_CavlcWriteMb(enc.get(), &bs);
  // The writer splits the 8x8 levels into the 4x4 area of the encoder's own store, so the result
  // can be inspected there after the call.
  const int16_t* store = enc.get()->aLevels;
  EXPECT_EQ(store[LEVEL_LUMA_4x4 + 0], 7) << "level 0 goes to 4x4 block 0";
  for (int32_t i = 1; i < 64; ++i) EXPECT_EQ(store[LEVEL_LUMA_4x4 + i], 0) << "split element " << i;
  // The counts are kept per 4x4 block even with the 8x8 transform, since later nC derivations use
  // them. Only block 0 received a level.
  EXPECT_EQ(enc.get()->stCache.aNonZeroCount[SCAN[0]], 1);
  EXPECT_EQ(enc.get()->stCache.aNonZeroCount[SCAN[1]], 0);
  EXPECT_EQ(enc.get()->stCache.aNonZeroCount[SCAN[3]], 0);
  const std::vector<uint8_t> out = Finish(&bs, buf);
  BitReader r(out.data(), out.size());
  CavlcMbParser parser(r, s);
  ExpectParsed(s, parser.Parse(), 0);
}

TEST(Qz264eCavlc, BitWriterCodesAndBufferEnd) {
  std::vector<uint8_t> buf(64);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  QZ264E_BitWriterPutUe(&bs, 0);      // 1
  QZ264E_BitWriterPutUe(&bs, 3);      // 00100
  QZ264E_BitWriterPutSe(&bs, -2);     // ue(4) = 00101
  QZ264E_BitWriterPutSe(&bs, 3);      // ue(5) = 00110
  QZ264E_BitWriterPut(&bs, 5, 0x15);  // 10101
  // 1 + 5 + 5 + 5 + 5 bits. The alignment then adds three zero bits, which fills the third byte.
  EXPECT_EQ(QZ264E_BitWriterPos(&bs, buf.data()), 21);
  QZ264E_BitWriterAlignZero(&bs);
  EXPECT_EQ(buf[0], 0x90);  // 1001 0000
  EXPECT_EQ(buf[1], 0xA6);  // 1010 0110
  EXPECT_EQ(buf[2], 0xA8);  // 1010 1000
  BitReader r(buf.data(), 3);
  EXPECT_EQ(r.Ue(), 0u);
  EXPECT_EQ(r.Ue(), 3u);
  EXPECT_EQ(r.Se(), -2);
  EXPECT_EQ(r.Se(), 3);
  // Large values need more than 32 bits of Exp-Golomb.
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  // The value plus one is 2 to the power 18, so the code has 18 zeros, a 1 and 18 more bits, 37 in
  // all.
  QZ264E_BitWriterPutUe(&bs, 0x3FFFFu);
  QZ264E_BitWriterAlignZero(&bs);
  BitReader big(buf.data(), buf.size());
  EXPECT_EQ(big.Ue(), 0x3FFFFu);

  // Near the end whole codes are dropped and nothing is written past it.
  GuardedBytes small(6);
  QZ264E_BitWriterInit(&bs, small.get(), small.get() + 6);
  // 1300 bits are offered to 48 bits of space, and since 13 does not divide into bytes the end is
  // met in the middle of one.
  for (int32_t i = 0; i < 100; ++i) QZ264E_BitWriterPut(&bs, 13, 0x1ABC);
  QZ264E_BitWriterAlignZero(&bs);
  EXPECT_TRUE(small.GuardsIntact());
  EXPECT_LE(bs.pCur, small.get() + 6);
  EXPECT_GE(small.get() + 6 - bs.pCur, 0);
}

TEST(Qz264eCavlc, PcmIsByteAlignedAndStopsShortOfTheEnd) {
  MbScenario s = Plain(SLICE_TYPE_P, I_PCM);
  // Neighbouring samples always differ with this step, so a shifted or dropped byte makes the
  // comparison fail.
  for (size_t i = 0; i < sizeof(s.pcm); ++i) s.pcm[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> buf(1024);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  QZ264E_BitWriterPut(&bs, 3, 5);  // a partial byte before the macroblock
  LoadedEncoder enc(s);
  QZ264E_CavlcWriteMb(enc.get(), &bs);
  const std::vector<uint8_t> out = Finish(&bs, buf);
  BitReader r(out.data(), out.size());
  // Skips the three leading bits, so that the parser starts at mb_type and has to align from a
  // position inside a byte.
  r.Bits(3);
  CavlcMbParser parser(r, s);
  ExpectParsed(s, parser.Parse(), 0);
  EXPECT_EQ(out.size(), 2u + 384u) << "3 bits, mb_type ue(30) in 9 bits and the alignment fill two bytes";

  // 200 bytes cannot hold the 384 samples, so the copy has to stop early without touching the
  // guards.
  GuardedBytes tight(200);
  QZ264E_BitWriterInit(&bs, tight.get(), tight.get() + 200);
  LoadedEncoder enc2(s);
  QZ264E_CavlcWriteMb(enc2.get(), &bs);
  EXPECT_TRUE(tight.GuardsIntact());
  EXPECT_GE(tight.get() + 200 - bs.pCur, 3) << "the last sample byte goes in 4 bytes before the end";
}

TEST(Qz264eCavlc, WritingAllocatesNothing) {
  Rng rng(9);
  std::vector<std::unique_ptr<LoadedEncoder>> encs;
  // The encoders, the buffer and the writer are all set up before the counting scope opens,
  // because building them allocates and would be counted.
  for (int32_t i = 0; i < 20; ++i) encs.push_back(std::make_unique<LoadedEncoder>(RandomScenario(rng, SLICE_TYPE_P)));
  std::vector<uint8_t> buf(1 << 16);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  rtc_testing::AllocScope scope;
  for (auto& e : encs) QZ264E_CavlcWriteMb(e->get(), &bs);
  EXPECT_EQ(scope.Count(), 0u) << "the CAVLC writer allocated";
}

}  // namespace
}  // namespace qz264e_cavlc_mb_test
}  // namespace qz264e_test

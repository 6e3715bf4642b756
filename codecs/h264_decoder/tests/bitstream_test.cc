// Bit reader, Exp-Golomb codes, emulation prevention and the start-code
// search.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_decoder/bitstream/bit_reader.h"
#include "codecs/h264_decoder/bitstream/nal_unit.h"
#include "codecs/h264_decoder/testing/h264_test_writer.h"

namespace qz264d {
namespace {

// Checks the bit reader on short hand-made inputs, the emulation-prevention copy against a plain
// byte loop, and the start-code search on small buffers. Rbsp keeps its own copy of the data with
// kRbspPadding zero bytes behind it, yet starts the reader with the unpadded size, so overruns are
// judged against the real end. The reader works on that vector's storage, so the bytes must not be
// resized once it is set up. FromBits turns a string of 0s and 1s into whole bytes for it.
struct Rbsp {
  std::vector<uint8_t> bytes;
  BitReader br;
  explicit Rbsp(const std::vector<uint8_t>& data) : bytes(data) {
    bytes.resize(data.size() + kRbspPadding, 0);
    bs_init(&br, bytes.data(), static_cast<uint32_t>(data.size()));
  }
};

std::vector<uint8_t> FromBits(const char* bits) {
  h264_test::BitWriter w;
  w.Bits(bits);
  w.AlignZero();
  return w.Bytes();
}

// A code with n leading zeros is worth 2^n - 1 plus the n bits after its first 1. So 0001000 gives
// 7 + 0 = 7, fifteen zeros start at 32767 and end at 32767 + 32767 = 65534, and thirty-one zeros
// with all ones reach 0xFFFFFFFE.
TEST(BitReaderTest, ExpGolombEdgeCodes) {
  struct Case {
    const char* name;
    const char* bits;
    uint32_t ue;
  } cases[] = {
      {"one bit", "1", 0},
      {"value 7", "0001000", 7},
      {"fifteen zeros", "0000000000000001000000000000000", 32767},
      {"fifteen zeros, longest", "0000000000000001111111111111111", 65534},
      {"sixteen zeros", "000000000000000010000000000000000", 65535},
      {"thirty-one zeros", "00000000000000000000000000000001" "1111111111111111111111111111111",
       0xFFFFFFFEu},
  };
  for (const Case& c : cases) {
    Rbsp r(FromBits(c.bits));
    EXPECT_EQ(ue_v(&r.br), c.ue) << c.name;
    // The longest code takes 63 of the 64 bits in its eight bytes, so reading right up to the end
    // must not count as an overrun.
    EXPECT_EQ(r.br.overrun, 0u) << c.name;
  }
}

TEST(BitReaderTest, ThirtyTwoLeadingZerosAreRefused) {
  Rbsp r(FromBits("000000000000000000000000000000001" "0000000000000000000000000000000"));
  EXPECT_EQ(ue_v(&r.br), kUeInvalid) << "a 32-zero code must be refused";
  EXPECT_EQ(r.br.overrun, 1u);
  Rbsp empty(std::vector<uint8_t>{0x00, 0x00});
  EXPECT_EQ(ue_v(&empty.br), kUeInvalid) << "zeros to the end give the invalid value";
}

TEST(BitReaderTest, SignedCodesMapAlternately) {
  h264_test::BitWriter w;
  // A positive v is sent as code 2v - 1 and any other as -2v, so 1 becomes 1, -1 becomes 2 and
  // -65535 becomes 131070, a code with 16 leading zeros.
  const int32_t values[] = {0, 1, -1, 2, -2, 1000, -1000, 65535, -65535};
  for (int32_t v : values) {
    w.Se(v);
  }
  w.Trailing();
  Rbsp r(w.Bytes());
  for (int32_t v : values) {
    EXPECT_EQ(se_v(&r.br), v);
  }
}

TEST(BitReaderTest, FixedReadsAndTheEnd) {
  Rbsp r(std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x80});
  uint32_t v = 0;
  EXPECT_EQ(bs_read_n_bits(&r.br, 32, &v), IQZ264D_OK);
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_EQ(bs_read_1_bits(&r.br, &v), IQZ264D_OK);
  EXPECT_EQ(v, 1u) << "the 33rd bit follows a 32-bit read";
  // The failing read still moves the position: 33 + 8 would be 41, and pos must end at 40.
  EXPECT_EQ(bs_read_n_bits(&r.br, 8, &v), IQZ264D_ERR_BITSTREAM) << "only 7 bits were left";
  EXPECT_EQ(r.br.pos, 40u) << "a short read stops at the end";
}

TEST(BitReaderTest, MoreRbspDataStopsAtTheStopBit) {
  Rbsp a(std::vector<uint8_t>{0x80});
  EXPECT_EQ(more_rbsp_data(&a.br), 0);
  Rbsp b(std::vector<uint8_t>{0x80, 0x00});
  EXPECT_EQ(more_rbsp_data(&b.br), 0) << "zero bytes behind the stop bit are not data";
  // 0xC0 is 11 followed by zeros: the first 1 is data and the second is the stop bit, so skipping
  // one bit leaves nothing to read.
  Rbsp c(std::vector<uint8_t>{0xC0});
  EXPECT_EQ(more_rbsp_data(&c.br), 1);
  bs_skip(&c.br, 1);
  EXPECT_EQ(more_rbsp_data(&c.br), 0);
}

TEST(BitReaderTest, EmulationPreventionGoesToACopy) {
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
  } cases[] = {
      {"00 00 03 01", {0, 0, 3, 1}, {0, 0, 1}},
      {"03 after a reset count stays", {0, 0, 3, 3}, {0, 0, 3}},
      {"three zeros keep their 03", {0, 0, 0, 3}, {0, 0, 0, 3}},
      {"no pattern", {1, 2, 3}, {1, 2, 3}},
      {"pattern after a whole word", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 3, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}},
      {"03 opening a word after two zeros", {1, 2, 3, 4, 5, 6, 0, 0, 3, 9, 9, 9, 9, 9, 9, 9, 9},
       {1, 2, 3, 4, 5, 6, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}},
      {"zeros across a word boundary", {9, 9, 9, 9, 9, 9, 9, 0, 0, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7},
       {9, 9, 9, 9, 9, 9, 9, 0, 0, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    // The 0xEE fill makes a byte that was never written differ from the expected output.
    std::vector<uint8_t> dst(c.in.size() + kRbspPadding, 0xEE);
    const std::vector<uint8_t> original = c.in;
    const uint32_t n =
        remove_emulation_prevention(dst.data(), c.in.data(), static_cast<uint32_t>(c.in.size()));
    dst.resize(n);
    EXPECT_EQ(dst, c.out) << c.name;
    EXPECT_EQ(c.in, original) << c.name << ": the source must stay untouched";
  }
}

// Random payloads rich in zeros and 03 bytes against the rule applied a
// byte at a time: a 03 that follows exactly two zero bytes of the output
// (counted since the last non-zero byte or dropped 03) is dropped.
TEST(BitReaderTest, EmulationPreventionMatchesTheByteRuleOnRandomPayloads) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    // Lengths run from 0 to 79, so empty input is allowed too.
    std::vector<uint8_t> in(rng() % 80);
    const uint32_t zero_share = 1 + trial % 6;  // of 16: long zero-free stretches to dense zeros
    for (auto& b : in) {
      const uint32_t r = rng() % 16;
      b = static_cast<uint8_t>(r < zero_share ? 0 : (r < zero_share + 2 ? 3 : 1 + rng() % 255));
    }
    std::vector<uint8_t> expected;
    int zeros = 0;
    for (const uint8_t b : in) {
      // The test is for exactly two zeros, and a dropped 03 restarts the count: 0 0 3 0 3 becomes
      // 0 0 0 3, because just one zero precedes the second 03.
      if (zeros == 2 && b == 3) {
        zeros = 0;
        continue;
      }
      expected.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    std::vector<uint8_t> dst(in.size() + kRbspPadding, 0xEE);
    const uint32_t n = remove_emulation_prevention(dst.data(), in.data(), static_cast<uint32_t>(in.size()));
    ASSERT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + n), expected) << "trial " << trial;
    // The buffer held 0xEE, so zeros here show that the function itself clears the kRbspPadding
    // bytes behind its output.
    for (uint32_t k = 0; k < kRbspPadding; ++k) ASSERT_EQ(dst[n + k], 0) << "padding byte " << k;
  }
}

TEST(NalUnitTest, StartCodeSearch) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool found;
    int32_t offset;
    int32_t length;
  } cases[] = {
      {"five bytes, short code", {0, 0, 1, 0x65, 0x88}, true, 0, 3},
      {"four-byte code after junk", {7, 0, 0, 0, 1, 9}, true, 1, 4},
      {"code at the very end", {5, 6, 0, 0, 1}, true, 2, 3},
      {"none", {1, 2, 3, 4, 5, 6}, false, 3, 0},
      {"four bytes", {0, 0, 1, 9}, true, 0, 3},
      {"too short", {0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    // No case expects -1, so an output that is left unset fails the comparison.
    int32_t offset = -1;
    int32_t len = -1;
    const uint8_t* p = find_nal_start_code(c.bytes.data(), static_cast<int32_t>(c.bytes.size()),
                                           &offset, &len);
    // A miss still reports an offset: 3 for six bytes without a code and 0 for two bytes. The
    // length is compared only after a hit.
    EXPECT_EQ(p != nullptr, c.found) << c.name;
    EXPECT_EQ(offset, c.offset) << c.name;
    if (c.found) {
      EXPECT_EQ(len, c.length) << c.name;
    }
  }
}

}  // namespace
}  // namespace qz264d

// The slice bit writer: codes of every length from 1 to 32 at every bit
// phase come out as the same bit string a one-bit-at-a-time writer makes,
// bits above a code's length are ignored, and a writer near the end of
// its buffer drops whole codes without writing past the end.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"

namespace qz264e {
namespace {

// The expected stream, one bit at a time, most significant first.
struct BitString {
  std::vector<uint8_t> bytes;
  int64_t bits = 0;
  void Put(int32_t n, uint32_t value) {
    for (int32_t i = n - 1; i >= 0; --i) {
      if (bits % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits % 8));
      ++bits;
    }
  }
};

TEST(Qz264eBitWriter, CodesOfEveryLengthAtEveryPhaseMatchABitByBitWriter) {
  std::mt19937 rng(7);
  std::vector<uint8_t> buf(4096, 0xA5);
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + buf.size());
  BitString want;
  for (int32_t k = 0; k < 600; ++k) {
    // Lengths 1..32 in turn, so each meets each phase of the partial byte;
    // random values with junk above the code's length.
    const int32_t n = 1 + (k * 7) % 32;
    const uint32_t value = static_cast<uint32_t>(rng());
    QZ264E_BitWriterPut(&bs, n, value);
    want.Put(n, n == 32 ? value : value & ((1u << n) - 1));
    ASSERT_EQ(QZ264E_BitWriterPos(&bs, buf.data()), want.bits) << "code " << k << ", " << n << " bits";
  }
  QZ264E_BitWriterAlignZero(&bs);
  const std::vector<uint8_t> got(buf.data(), bs.pCur);
  EXPECT_EQ(got, want.bytes);
}

// Near the end a code is dropped whole: nothing at or past the end changes,
// and the position stops short of it.
TEST(Qz264eBitWriter, AFullBufferDropsCodesAndNeverWritesPastItsEnd) {
  std::vector<uint8_t> buf(64, 0xEE);
  const size_t usable = 40;
  QZ264E_BitWriter bs;
  QZ264E_BitWriterInit(&bs, buf.data(), buf.data() + usable);
  for (int32_t k = 0; k < 200; ++k) QZ264E_BitWriterPut(&bs, 1 + k % 32, 0xFFFFFFFFu);
  EXPECT_LE(bs.pCur, buf.data() + usable);
  for (size_t i = usable; i < buf.size(); ++i) EXPECT_EQ(buf[i], 0xEE) << "byte " << i << " past the end written";
}

}  // namespace
}  // namespace qz264e

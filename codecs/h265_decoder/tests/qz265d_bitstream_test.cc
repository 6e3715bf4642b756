// Start codes, emulation prevention and the bit reader: the byte-stream
// edge cases one by one, and long random sequences of fixed-length and
// Exp-Golomb codes written by the test writer and read back across every
// refill boundary.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/h265_decoder/qz265d_bit_reader.h"
#include "codecs/h265_decoder/qz265d_start_code.h"
#include "codecs/h265_decoder/testing/h265_syntax_writer.h"

namespace {

// Checks the byte-stream layer from start code search through escape removal to single bit reads,
// first on literal bytes and then on random data. The start code and escape tests call free
// functions on raw buffers. The reader tests build a fresh QZ265D_BitReader through Reader() and
// look at the values returned and at the state left behind. The random tests use h265w's writer as
// the source of expected values and fixed seeds, so a reported round can be repeated.
struct StartCodeCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t offset;
  int32_t length;
};

TEST(StartCodes, TheFirstCodeIsFoundWithItsLength) {
  const std::vector<StartCodeCase> cases = {
      {"4-byte code at the start", {0, 0, 0, 1, 0x40}, 0, 4},
      {"exactly 00 00 01", {0, 0, 1}, 0, 3},
      {"4-byte code ending the buffer", {0x12, 0, 0, 0, 1}, 1, 4},
      {"3-byte code after one byte", {0x01, 0, 0, 1, 0, 0, 0, 1}, 1, 3},
      {"an extra zero stays in front", {0, 0, 0, 0, 1}, 1, 4},
      {"3-byte code at the last position", {0x55, 0x55, 0, 0, 1}, 2, 3},
      {"00 00 02 is no code", {0, 0, 2, 0, 0}, -1, 0},
      {"too short", {0, 0}, -1, 0},
  };
  for (const StartCodeCase& c : cases) {
    // Both outputs start at 99, a value no case expects, so the cases without a code also prove
    // that the function writes -1 and 0 itself.
    int32_t offset = 99;
    int32_t length = 99;
    const uint8_t* found = FindStartCode(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &offset, &length);
    EXPECT_EQ(offset, c.offset) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
    EXPECT_EQ(found, c.offset < 0 ? nullptr : c.bytes.data() + c.offset) << c.name;
  }
}

// One NAL unit and the payload left once its two header bytes are skipped and the escapes dropped.
// In {0x40, 1, 0, 0, 3, 3} the first 3 follows two zeros and goes; the second no longer directly
// follows zeros in the input, so it stays and the payload is {0, 0, 3}.
struct EscapeCase {
  const char* name;
  std::vector<uint8_t> nal;  // header included
  std::vector<uint8_t> payload;
};

TEST(EmulationPrevention, ThreeAfterExactlyTwoZerosIsDropped) {
  const std::vector<EscapeCase> cases = {
      {"two escapes", {0x40, 1, 0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
      {"only the first of 03 03", {0x40, 1, 0, 0, 3, 3}, {0, 0, 3}},
      {"start-code emulation", {0x40, 1, 0, 0, 3, 1}, {0, 0, 1}},
      {"not after three zeros", {0x40, 1, 0, 0, 0, 3}, {0, 0, 0, 3}},
      {"the header is not counted", {0, 0, 3, 9}, {3, 9}},
      {"too short", {0x40, 1}, {}},
  };
  for (const EscapeCase& c : cases) {
    std::vector<uint8_t> out(c.nal.size() + 1, 0xEE);
    const uint32_t n = RemoveEmulationPrevention(c.nal.data(), static_cast<uint32_t>(c.nal.size()), out.data());
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + n), c.payload) << c.name;
    // In place, as the driver uses it.
    std::vector<uint8_t> inPlace = c.nal;
    // The payload is written back right behind the header, over its own input. Removal can only
    // shorten the data, so the write position does not pass the read position.
    const uint32_t m = RemoveEmulationPrevention(inPlace.data(), static_cast<uint32_t>(inPlace.size()),
                                                 inPlace.data() + (inPlace.size() >= 2 ? 2 : 0));
    ASSERT_EQ(m, n) << c.name;
    if (m > 0) {
      EXPECT_EQ(std::vector<uint8_t>(inPlace.begin() + 2, inPlace.begin() + 2 + m), c.payload) << c.name;
    }
  }
}

TEST(EmulationPrevention, WriterEscapesAreUndoneExactly) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> rbsp(1 + random() % 64);
    for (uint8_t& b : rbsp) {
      b = static_cast<uint8_t>(random() % 5 == 0 ? random() % 4 : 0);  // many zeros and small bytes
    }
    rbsp.push_back(0x80);
    const std::vector<uint8_t> nal = h265w::Nal(1, rbsp);
    std::vector<uint8_t> body(nal.begin() + 4, nal.end());
    const uint32_t n = RemoveEmulationPrevention(body.data(), static_cast<uint32_t>(body.size()), body.data() + 2);
    EXPECT_EQ(std::vector<uint8_t>(body.begin() + 2, body.begin() + 2 + n), rbsp) << "round " << round;
  }
}

QZ265D_BitReader Reader(const std::vector<uint8_t>& bytes) {
  QZ265D_BitReader r;
  InitBitReader(&r, bytes.data(), static_cast<int32_t>(bytes.size()));
  return r;
}

TEST(BitReader, WholeWordsAndEmptyReads) {
  const std::vector<uint8_t> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x12, 0x34, 0x56};
  QZ265D_BitReader r = Reader(bytes);
  EXPECT_EQ(ReadBits(&r, 0), 0u);
  EXPECT_EQ(r.position, 0);
  EXPECT_EQ(ReadBits(&r, 32), 0xDEADBEEFu);
  EXPECT_EQ(ReadBits(&r, 4), 0x1u);
  EXPECT_EQ(ReadBits(&r, 20), 0x23456u);
  EXPECT_EQ(r.position, 56);
  EXPECT_EQ(ReadBits(&r, 8), 0u) << "past the end only zero bits";
  // Reading too far is not refused: it returns zeros and still moves the position, and a negative
  // cacheBits records that more bits were taken than the data had.
  EXPECT_GT(r.position, 56);
  EXPECT_LT(r.cacheBits, 0);
}

TEST(BitReader, ExpGolombCodes) {
  struct Code {
    const char* bits;
    uint32_t ue;
    int32_t se;
  };
  // A code with n leading zeros has the value 2^n - 1 plus the n bits after the first 1, so 00111
  // gives 3 + 3 = 6. The signed reading maps an odd k to (k + 1) / 2 and an even k to -k / 2: 3
  // becomes 2 and 6 becomes -3.
  const Code codes[] = {{"1", 0, 0}, {"010", 1, 1}, {"011", 2, -1}, {"00111", 6, -3}, {"00100", 3, 2}};
  for (const Code& c : codes) {
    h265w::BitWriter w;
    for (const char* p = c.bits; *p != 0; ++p) {
      w.Bit(*p == '1' ? 1 : 0);
    }
    w.Trailing();
    QZ265D_BitReader r = Reader(w.Data());
    EXPECT_EQ(ReadUe(&r), c.ue) << c.bits;
    QZ265D_BitReader s = Reader(w.Data());
    EXPECT_EQ(ReadSe(&s), c.se) << c.bits;
  }
}

TEST(BitReader, CodesThatRunPastTheEndGiveOutOfRangeValues) {
  const std::vector<uint8_t> zeros = {0, 0, 0};
  QZ265D_BitReader r = Reader(zeros);
  EXPECT_EQ(ReadUe(&r), kQz265dUeExhausted);
  QZ265D_BitReader s = Reader(zeros);
  EXPECT_EQ(ReadSe(&s), kQz265dSeExhausted) << "a prefix bit past the end";
  const std::vector<uint8_t> one = {0xFF};
  QZ265D_BitReader t = Reader(one);
  // Puts the reader exactly at the end, so the prefix has no real bit at all. ReadSe answers this
  // differently from a prefix that starts inside the data and runs out.
  SkipBits(&t, 8);
  EXPECT_EQ(ReadSe(&t), -1) << "a prefix that begins past the end";
  EXPECT_EQ(ReadUe(&t), kQz265dUeExhausted);
}

TEST(BitReader, MoreRbspDataFindsTheStopBit) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t skip;
    int32_t expected;
  };
  // The answer is 1 while the last 1 bit of the data lies after the read position. In {0xAB, 0x88}
  // that is bit 12, counted from 0, so position 8 gives 1 and position 12 gives 0.
  const Case cases[] = {
      {{0x80}, 0, 0},          // only the stop bit is left
      {{0xC0}, 0, 1},          // a data bit before the stop bit
      {{0xAB, 0x80}, 0, 1},    // two bytes not loaded yet
      {{0xAB, 0x80}, 8, 0},
      {{0xAB, 0x88}, 8, 1},
      {{0xAB, 0x88}, 12, 0},   // 1000 left
      {{0xAB, 0x81}, 15, 0},   // the stop bit is the last bit
      {{0xAB, 0x81}, 16, 0},   // nothing left
  };
  for (const Case& c : cases) {
    QZ265D_BitReader r = Reader(c.bytes);
    SkipBits(&r, c.skip);
    EXPECT_EQ(MoreRbspData(&r), c.expected) << "bytes " << c.bytes.size() << " skip " << c.skip;
  }
}

TEST(BitReader, AlignmentStopsAtTheEndOfTheData) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFF};
  QZ265D_BitReader r = Reader(bytes);
  SkipBits(&r, 3);
  AlignToByte(&r);
  EXPECT_EQ(r.position, 8);
  AlignToByte(&r);
  EXPECT_EQ(r.position, 8) << "aligned already";
  SkipBits(&r, 8);
  AlignToByte(&r);
  EXPECT_EQ(r.position, 16);
}

// Random mixtures of u(n), ue(v) and se(v) over every alignment.
TEST(BitReader, RandomCodesReadBackExactly) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    struct Item {
      int kind;
      int bits;
      uint64_t value;
    };
    std::vector<Item> items;
    h265w::BitWriter w;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      Item item{static_cast<int>(random() % 3), 0, 0};
      if (item.kind == 0) {
        item.bits = static_cast<int>(random() % 33);
        // Width 32 has its own mask because shifting a 32-bit 1 by 32 is undefined in C++.
        item.value = item.bits == 0 ? 0 : (random() & ((item.bits == 32) ? 0xFFFFFFFFu : ((1u << item.bits) - 1)));
        w.U(item.bits, item.value);
      } else if (item.kind == 1) {
        item.value = random() >> (random() % 32);
        // ue(v) ends at 2^32 - 2, because the code is built from value + 1, which has to fit in 32
        // bits.
        if (item.value == 0xFFFFFFFFu) {
          item.value = 0;
        }
        w.Ue(item.value);
      } else {
        // The shift of at least 1 keeps the magnitude at or below 2^31 - 1, so neither the cast
        // nor the change of sign overflows.
        const int32_t v = static_cast<int32_t>(random() >> (1 + random() % 31)) * ((random() & 1) ? 1 : -1);
        item.value = static_cast<uint64_t>(static_cast<int64_t>(v));
        w.Se(v);
      }
      items.push_back(item);
    }
    w.Trailing();
    QZ265D_BitReader r = Reader(w.Data());
    // The checks in this loop are ASSERTs because a code read with the wrong length shifts all
    // reads after it.
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.kind == 0) {
        ASSERT_EQ(ReadBits(&r, item.bits), item.value) << "round " << round << " item " << i;
      } else if (item.kind == 1) {
        ASSERT_EQ(ReadUe(&r), item.value) << "round " << round << " item " << i;
      } else {
        ASSERT_EQ(ReadSe(&r), static_cast<int32_t>(static_cast<int64_t>(item.value))) << "round " << round;
      }
    }
    EXPECT_EQ(MoreRbspData(&r), 0) << "round " << round << ": only the trailing bits are left";
    EXPECT_FALSE(BitReaderExhausted(&r)) << "round " << round;
  }
}

}  // namespace

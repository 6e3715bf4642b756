/*
 * Pins the exact results of the wire helpers with tables of inputs and expected values: sequence
 * and timestamp distances, big-endian access, NTP conversion, key-frame classes and the search for
 * NAL units. Many rows sit on edges, such as the 16-bit and 32-bit wraps, half-range ties and
 * inputs that are too short. Two sweeps add broader properties: the sequence distance over a grid
 * of pairs, and FindNal over every short buffer of a small alphabet. The table and sweep tests of
 * FindNal go through FindNalExact, which gives each input a heap copy of its own.
 */
#include "transport/trox/wire_helpers.h"

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/trox_log_capture.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace {

using trox_test::ScopedLogCapture;

TEST(WireHelpersTest, SeqNumDiffAcrossEveryWrapBoundary) {
  struct Case {
    uint16_t a;
    uint16_t b;
    int32_t expected;
  };
  // The distance is a minus b the short way round, so {0, 65535} gives 1. At exactly half the
  // space both ways are equally long and the sign follows the plain comparison: {32768, 0} gives
  // 32768 and {0, 32768} gives -32768.
  const Case cases[] = {
      {0, 0, 0},
      {100, 100, 0},
      {0, 65535, 1},           // forward across the wrap
      {65535, 0, -1},          // backward across the wrap
      {1, 65535, 2},
      {65534, 1, -3},
      {32768, 0, 32768},       // half the space ahead counts forward
      {0, 32768, -32768},      // half the space behind counts backward
      {32767, 0, 32767},
      {0, 32767, -32767},
      {32769, 0, -32767},      // just past half: the short way round
      {0, 32769, 32767},
      {65535, 32767, 32768},
      {32767, 65535, -32768},
      {65535, 32768, 32767},
      {32768, 65535, -32767},
      {1, 0, 1},
      {0, 1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SeqNumDiff(c.a, c.b), c.expected) << "a=" << c.a << " b=" << c.b;
  }
}

TEST(WireHelpersTest, SeqNumDiffStaysInRangeAndIsAntisymmetric) {
  // The counters are 32 bits wide because a uint16_t would wrap before reaching 65536 and the loop
  // would not end. The steps 251 and 257 keep the grid to 262 by 256 pairs while varying both
  // bytes.
  for (uint32_t a = 0; a < 65536; a += 251) {
    for (uint32_t b = 0; b < 65536; b += 257) {
      int32_t d = SeqNumDiff(static_cast<uint16_t>(a), static_cast<uint16_t>(b));
      ASSERT_GE(d, -32768);
      ASSERT_LE(d, 32768);
      // Adding the distance to b must lead back to a modulo 65536: for a=0, b=65535 the distance
      // is 1 and 65536 truncates to 0.
      ASSERT_EQ(static_cast<uint16_t>(b + d), static_cast<uint16_t>(a));
      int32_t back = SeqNumDiff(static_cast<uint16_t>(b), static_cast<uint16_t>(a));
      if (d != 32768 && d != -32768) {
        ASSERT_EQ(back, -d) << a << " " << b;
      }
    }
  }
}

TEST(WireHelpersTest, TimestampDiffAcrossThe32BitEdge) {
  struct Case {
    uint32_t a;
    uint32_t b;
    int32_t expected;
  };
  // Unlike the 16-bit distance, the tie at half the range does not depend on the order of the
  // arguments: 0x80000000 against 0 gives INT32_MIN both ways, as no positive int32_t can hold it.
  const Case cases[] = {
      {5, 4294967295u, 6},
      {4294967295u, 5, -6},
      {0, 4294967295u, 1},
      {4294967295u, 0, -1},
      {0x7FFFFFFFu, 0, INT32_MAX},
      {0x80000000u, 0, INT32_MIN},
      {0, 0x80000000u, INT32_MIN},
      {90000, 87000, 3000},
      {7, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimestampDiff(c.a, c.b), c.expected) << "a=" << c.a << " b=" << c.b;
  }
}

TEST(WireHelpersTest, IsNextSeqNumWraps) {
  struct Case {
    uint16_t a;
    uint16_t b;
    bool expected;
  };
  // The earlier number comes first here: the answer is true only when b is a plus 1 modulo 65536,
  // so {65535, 0} passes while equal numbers and steps backwards fail.
  const Case cases[] = {
      {65535, 0, true}, {0, 1, true},        {32767, 32768, true},
      {0, 0, false},    {1, 0, false},       {0, 65535, false},
      {65535, 1, false}, {32768, 32767, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNextSeqNum(c.a, c.b), c.expected) << "a=" << c.a << " b=" << c.b;
  }
}

TEST(WireHelpersTest, BigEndianWritersTouchOnlyTheirBytes) {
  uint8_t buf[12];
  // The 0xAA fill makes a stray write visible: each check below reads one byte before and one byte
  // after the written field and expects both unchanged.
  auto fresh = [&buf] { std::memset(buf, 0xAA, sizeof(buf)); };
  auto bytes = [&buf](size_t from, size_t n) {
    return std::vector<uint8_t>(buf + from, buf + from + n);
  };

  fresh();
  // The writer returns the pointer it was given, not one advanced past the field, so calls can't
  // be chained through the result.
  EXPECT_EQ(WriteBigEndian16(buf + 2, 0x1234), buf + 2);
  EXPECT_EQ(bytes(1, 4), (std::vector<uint8_t>{0xAA, 0x12, 0x34, 0xAA}));
  EXPECT_EQ(ReadBigEndian16(buf + 2), 0x1234);

  fresh();
  // Only the low 24 bits are written; the 0xFF on top must vanish rather than spill into a
  // neighbouring byte.
  WriteBigEndian24(buf + 2, 0xFF123456u);
  EXPECT_EQ(bytes(1, 5), (std::vector<uint8_t>{0xAA, 0x12, 0x34, 0x56, 0xAA}));

  fresh();
  WriteBigEndian32(buf + 2, 0x89ABCDEFu);
  EXPECT_EQ(bytes(1, 6),
            (std::vector<uint8_t>{0xAA, 0x89, 0xAB, 0xCD, 0xEF, 0xAA}));
  EXPECT_EQ(ReadBigEndian32(buf + 2), 0x89ABCDEFu);

  fresh();
  WriteBigEndian64(buf + 2, 0x0102030405060708ull);
  EXPECT_EQ(bytes(1, 10), (std::vector<uint8_t>{0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA}));

  // Null is an accepted input: writers hand it back and readers yield 0.
  EXPECT_EQ(WriteBigEndian16(nullptr, 1), nullptr);
  EXPECT_EQ(WriteBigEndian24(nullptr, 1), nullptr);
  EXPECT_EQ(WriteBigEndian32(nullptr, 1), nullptr);
  EXPECT_EQ(WriteBigEndian64(nullptr, 1), nullptr);
  EXPECT_EQ(ReadBigEndian16(nullptr), 0);
  EXPECT_EQ(ReadBigEndian32(nullptr), 0u);
}

TEST(WireHelpersTest, NtpTimeFromTheSteadyClock) {
  struct Case {
    uint64_t ms;
    uint32_t seconds;
    uint32_t fraction;
  };
  // The seconds count from 1900, hence the offset 2208988800 for 0 ms. The fraction is in units of
  // 1/2^32 second: 1500 ms leaves half a second, which is 2147483648.
  const Case cases[] = {
      {0, 2208988800u, 0},
      {1500, 2208988801u, 2147483648u},
      {250, 2208988800u, 1073741824u},
      // The seconds wrap at 32 bits (the NTP era rollover).
      {(4294967296ull - 2208988800ull) * 1000ull + 500, 0, 2147483648u},
  };
  for (const Case& c : cases) {
    // Starting from 1 shows that an expected 0 was really written.
    uint32_t s = 1;
    uint32_t f = 1;
    NtpFromMs(c.ms, &s, &f);
    EXPECT_EQ(s, c.seconds) << c.ms;
    EXPECT_EQ(f, c.fraction) << c.ms;
  }
  uint32_t s = 0;
  uint32_t f = 0;
  NtpFromMs(999, &s, &f);
  EXPECT_GT(f, 4280000000u) << "999 ms is nearly a whole second";
  // Readings taken before and after bracket the call, so the test still holds when a second ticks
  // over in between.
  uint64_t before = platform::os::Clock::Process()->NowMs() / 1000 + 2208988800u;
  NtpNow(&s, &f);
  uint64_t after = platform::os::Clock::Process()->NowMs() / 1000 + 2208988800u;
  EXPECT_GE(s, static_cast<uint32_t>(before));
  EXPECT_LE(s, static_cast<uint32_t>(after));
}

TEST(WireHelpersTest, NtpToMs) {
  struct Case {
    uint32_t seconds;
    uint32_t fraction;
    uint32_t expected;
  };
  // The fraction is scaled to milliseconds and added to the seconds: {2, 1073741824} is 2000 +
  // 250. For 4294968 seconds the product 4294968000 exceeds 2^32 by 704.
  const Case cases[] = {
      {0, 0, 0},
      {1, 0, 1000},
      {0, 2147483648u, 500},
      {2, 1073741824u, 2250},
      // Single precision rounds the largest fraction up to a whole second.
      {0, 0xFFFFFFFFu, 1000},
      // The sum wraps at 32 bits.
      {4294968, 0, 704},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NtpToMs(c.seconds, c.fraction), c.expected)
        << c.seconds << "." << c.fraction;
  }
  // Round trip through NtpFromMs within a millisecond.
  for (uint64_t ms : {1ull, 123ull, 999ull, 65432ull}) {
    uint32_t s = 0;
    uint32_t f = 0;
    NtpFromMs(ms, &s, &f);
    // Both terms have wrapped at 32 bits, but unsigned subtraction cancels the wrap and leaves the
    // original milliseconds.
    uint32_t back = NtpToMs(s, f) - NtpToMs(2208988800u, 0);
    EXPECT_NEAR(static_cast<double>(back), static_cast<double>(ms), 1.0) << ms;
  }
}

TEST(WireHelpersTest, KeyFramePacketKindsAndClass) {
  for (uint32_t kind = 0; kind <= 8; ++kind) {
    // With classes 0 and 2 the kind alone decides, and only 1, 2, 3 and 6 count as key; class 3
    // makes every kind tested here a key packet.
    bool key = kind == 1 || kind == 2 || kind == 3 || kind == 6;
    EXPECT_EQ(IsKeyFramePacket(kind, 0), key) << kind;
    EXPECT_EQ(IsKeyFramePacket(kind, 2), key) << kind;
    EXPECT_TRUE(IsKeyFramePacket(kind, 3)) << kind;
  }
}

// Runs FindNal over an exact-size heap copy, so any read past the end is
// caught by the address sanitizer.
int32_t FindNalExact(const std::vector<uint8_t>& bytes, std::vector<NalInfo>& out,
                     std::unique_ptr<uint8_t[]>& storage) {
  // The units in `out` point into this copy, so the caller must keep `storage` alive while it
  // reads them. An empty input still gets one byte, so the pointer passed on is real and the
  // length alone is what FindNal refuses.
  storage.reset(new uint8_t[bytes.empty() ? 1 : bytes.size()]);
  if (!bytes.empty()) {
    std::memcpy(storage.get(), bytes.data(), bytes.size());
  }
  return VideoStreamInfo::FindNal(storage.get(), static_cast<uint32_t>(bytes.size()),
                                  out);
}

TEST(FindNalTest, StartCodesOfThreeAndFourBytes) {
  ScopedLogCapture log(kLogDebug);
  struct Unit {
    size_t offset;
    uint32_t length;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t result;
    std::vector<Unit> units;
  };
  // Offsets name the first byte after a start code. In the first row the units are bytes 4 to 5
  // and 10 to 11; byte 6 is the extra zero of the second four-byte code and is counted in neither.
  const Case cases[] = {
      {"four-byte codes; the zero before the second belongs to neither",
       {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE},
       0,
       {{4, 2}, {10, 2}}},
      {"three-byte codes",
       {0, 0, 1, 0x67, 0x42, 0x11, 0, 0, 1, 0x68, 0xCE, 0x33},
       0,
       {{3, 3}, {9, 3}}},
      {"three then four",
       {0, 0, 1, 0x41, 0x9A, 0, 0, 0, 1, 0x41, 0x9B},
       0,
       {{3, 2}, {9, 2}}},
      {"four then three at an even offset",
       {0, 0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 1, 0x41, 0x9A},
       0,
       {{4, 3}, {10, 2}}},
      {"leading garbage before the first code",
       {0x12, 0x34, 0, 0, 1, 0x65, 0x88},
       0,
       {{5, 2}}},
      {"one-byte units are dropped", {0, 0, 1, 0x09}, 0, {}},
      {"one-byte unit then a real one",
       {0, 0, 0, 1, 0x09, 0, 0, 0, 1, 0x67, 0x42},
       0,
       {{9, 2}}},
      {"no start code", {0x67, 0x42, 0x00, 0x1E, 0x95, 0x00, 0x02}, -2, {}},
      {"zeros without a one", {0, 0, 0, 0, 0, 0}, -2, {}},
      {"three bytes are too short", {0, 0, 1}, -1, {}},
      {"empty is too short", {}, -1, {}},
  };
  for (const Case& c : cases) {
    std::vector<NalInfo> nals;
    std::unique_ptr<uint8_t[]> storage;
    EXPECT_EQ(FindNalExact(c.bytes, nals, storage), c.result) << c.name;
    ASSERT_EQ(nals.size(), c.units.size()) << c.name;
    for (size_t i = 0; i < nals.size(); ++i) {
      EXPECT_EQ(nals[i].data - storage.get(),
                static_cast<ptrdiff_t>(c.units[i].offset))
          << c.name << " unit " << i;
      EXPECT_EQ(nals[i].length, c.units[i].length) << c.name << " unit " << i;
      // FindNal only locates units: type and kind stay 0 even for a unit that starts with 0x67.
      EXPECT_EQ(nals[i].nalType, 0u);
      EXPECT_EQ(nals[i].kind, 0u);
    }
  }
  // The count matches the two rows that return -2; inputs that are too short or hold only one-byte
  // units must not log this line.
  EXPECT_EQ(ScopedLogCapture::Count("]No nal"), 2u);
}

TEST(FindNalTest, NullDataIsRefused) {
  std::vector<NalInfo> nals;
  // The length of 100 is long enough to pass the size check, so -1 here comes from the null
  // pointer.
  EXPECT_EQ(VideoStreamInfo::FindNal(nullptr, 100, nals), -1);
  EXPECT_TRUE(nals.empty());
}

TEST(FindNalTest, AppendsWithoutTouchingEarlierEntries) {
  std::vector<NalInfo> nals(1);
  nals[0].length = 99;
  nals[0].kind = 7;
  const uint8_t frame[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE};
  ASSERT_EQ(VideoStreamInfo::FindNal(frame, sizeof(frame), nals), 0);
  ASSERT_EQ(nals.size(), 3u);
  EXPECT_EQ(nals[0].length, 99u);
  EXPECT_EQ(nals[0].kind, 7u);
  EXPECT_EQ(nals[1].data, frame + 4);
  EXPECT_EQ(nals[2].data, frame + 10);
}

// Every buffer of up to 9 bytes over {0, 1, 0x65}: units lie inside the
// buffer, in order, without overlap, each at least 2 bytes, each right after
// a start code; nothing is read outside the buffer.
TEST(FindNalTest, EveryShortBufferStaysInBounds) {
  ScopedLogCapture log(kLogError, false, false);
  const uint8_t alphabet[] = {0, 1, 0x65};
  for (size_t length = 0; length <= 9; ++length) {
    size_t combos = 1;
    for (size_t i = 0; i < length; ++i) {
      combos *= 3;
    }
    // Each `code` is read as a base-3 number, lowest digit first, so every combination appears
    // once: code 5 starts the buffer with 0x65, 1. Length 9 alone gives 19683 buffers.
    for (size_t code = 0; code < combos; ++code) {
      std::vector<uint8_t> bytes(length);
      size_t rest = code;
      for (size_t i = 0; i < length; ++i) {
        bytes[i] = alphabet[rest % 3];
        rest /= 3;
      }
      std::vector<NalInfo> nals;
      std::unique_ptr<uint8_t[]> storage;
      int32_t result = FindNalExact(bytes, nals, storage);
      ASSERT_TRUE(result == 0 || result == -1 || result == -2);
      const uint8_t* begin = storage.get();
      const uint8_t* end = begin + length;
      const uint8_t* previousEnd = begin;
      for (const NalInfo& nal : nals) {
        ASSERT_GE(nal.data, previousEnd);
        // This must hold before the three reads below, which would otherwise reach in front of the
        // buffer.
        ASSERT_GE(nal.data - begin, 3);
        ASSERT_EQ(nal.data[-1], 1);
        ASSERT_EQ(nal.data[-2], 0);
        ASSERT_EQ(nal.data[-3], 0);
        ASSERT_GE(nal.length, 2u);
        ASSERT_LE(nal.data + nal.length, end);
        previousEnd = nal.data + nal.length;
      }
    }
  }
}

}  // namespace
}  // namespace trox

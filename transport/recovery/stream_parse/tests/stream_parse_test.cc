/*
 * Checks the NAL classifiers and the slice parsers against small hand-built byte strings. Most
 * tests walk a table of cases and print the case name on failure; those for payload kinds also
 * check the error log, since a refused payload must log once and an accepted one not at all. Later
 * tests drive InitBitstream and BitReader directly, below the parsers. The last one feeds seeded
 * random bytes through both codecs and looks at memory bounds rather than results.
 */
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "transport/recovery/stream_parse/nal_classify.h"
#include "transport/recovery/stream_parse/stream_parse.h"
#include "transport/trox/tests/trox_log_capture.h"

namespace trox {
namespace {

using Bytes = std::vector<uint8_t>;
using trox_test::ScopedLogCapture;

// Copies into an exactly-sized heap block so AddressSanitizer sees any read
// past the bytes.
class Exact {
 public:
  explicit Exact(const Bytes& bytes) : size_(uint32_t(bytes.size())), block_(new uint8_t[size_ + 1]) {
    if (size_ != 0) memcpy(block_.get(), bytes.data(), size_);
  }
  // An empty payload comes out as a null pointer, so the empty cases take the null branch of the
  // code under test.
  const uint8_t* data() const { return size_ != 0 ? block_.get() : nullptr; }
  uint32_t size() const { return size_; }

 private:
  // Must stay declared before block_, whose initialiser reads it.
  uint32_t size_;
  std::unique_ptr<uint8_t[]> block_;
};

struct KindCase {
  const char* name;
  Bytes payload;
  VideoStreamNalType kind;
  // May be just part of the logged line, as "Error Type 10" is below.
  const char* log;  // "" when nothing is logged
};

TEST(NalClassifyTest, H264PayloadKinds) {
  // The low five bits of the first byte are the type: 0x7C is 28, 0x78 is 24 and 0x41 is 1. The
  // two truncated cases stop one byte short of the inner type, so the outer type is what gets
  // logged.
  const KindCase cases[] = {
      {"FU-A start of an IDR", {0x7C, 0x85, 0x11}, kVideoNalIdrSlice, ""},
      {"FU-A of length 1", {0x7C}, kVideoNalNone, "Error Type 28, len 1"},
      {"STAP-A, first unit SPS", {0x78, 0x00, 0x0A, 0x67, 0x42}, kVideoNalSps, ""},
      {"STAP-A of length 3", {0x78, 0x00, 0x0A}, kVideoNalNone, "Error Type 24, len 3"},
      {"non-IDR slice", {0x41, 0x9A}, kVideoNalSlice, ""},
      {"SEI", {0x06, 0x05}, kVideoNalSei, ""},
      {"PPS", {0x68}, kVideoNalPps, ""},
      {"type 30", {0x1E, 0x00}, kVideoNalH264Type30, ""},
      {"AUD", {0x09, 0xF0}, kVideoNalNone, "Error Type 9, len 2"},
      {"empty", {}, kVideoNalNone, "Empty data"},
  };
  for (const KindCase& c : cases) {
    // Each case needs its own capture: cases that expect no lines follow cases that log one.
    ScopedLogCapture capture(kLogError);
    const Exact bytes(c.payload);
    EXPECT_EQ(H264Info::ParseNalType(bytes.data(), bytes.size()), c.kind) << c.name;
    if (c.log[0] != '\0') {
      EXPECT_EQ(ScopedLogCapture::Count(c.log), 1u) << c.name << ": " << c.log;
    } else {
      EXPECT_EQ(ScopedLogCapture::Lines().size(), 0u) << c.name;
    }
  }
}

TEST(NalClassifyTest, H265PayloadKinds) {
  // The type sits in bits 1 to 6 of the first byte, so 0x62 is 49 and 0x60 is 48. In the FU case
  // the third byte, 0x93, masked with 0x3F gives 19, an IDR. Types 16 and 21 pin down that other
  // random access pictures are reported as plain slices.
  const KindCase cases[] = {
      {"FU start of IDR_W_RADL", {0x62, 0x01, 0x93}, kVideoNalIdrSlice, ""},
      {"FU of length 2", {0x62, 0x01}, kVideoNalNone, "Error Type 49, len 2"},
      {"AP, first unit VPS", {0x60, 0x01, 0x00, 0x18, 0x40, 0x01}, kVideoNalVps, ""},
      {"AP of length 4", {0x60, 0x01, 0x00, 0x18}, kVideoNalNone, "Error Type 48, len 4"},
      {"TRAIL_R", {0x02, 0x01}, kVideoNalSlice, ""},
      {"BLA_W_LP (16) is not IDR", {0x20, 0x01}, kVideoNalSlice, ""},
      {"CRA (21) is not IDR", {0x2A, 0x01}, kVideoNalSlice, ""},
      {"IDR_N_LP (20)", {0x28, 0x01}, kVideoNalIdrSlice, ""},
      {"SPS", {0x42, 0x01}, kVideoNalSps, ""},
      {"PPS", {0x44, 0x01}, kVideoNalPps, ""},
      {"suffix SEI", {0x50, 0x01}, kVideoNalSei, ""},
      {"AUD (35)", {0x46, 0x01}, kVideoNalNone, "Error Type 35, len 2"},
      {"reserved 10", {0x14, 0x01}, kVideoNalNone, "Error Type 10"},
  };
  for (const KindCase& c : cases) {
    ScopedLogCapture capture(kLogError);
    const Exact bytes(c.payload);
    EXPECT_EQ(H265Info::ParseNalType(bytes.data(), bytes.size()), c.kind) << c.name;
    if (c.log[0] != '\0') {
      EXPECT_EQ(ScopedLogCapture::Count(c.log), 1u) << c.name << ": " << c.log;
    } else {
      EXPECT_EQ(ScopedLogCapture::Lines().size(), 0u) << c.name;
    }
  }
}

TEST(NalClassifyTest, FrameUnitListsLeaveOutAudAndSei) {
  // AUD, SPS, PPS, SEI, IDR, FU-A-looking unit, type 30.
  const Bytes h264 = {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x67, 0x42, 0xC0, 0, 0, 1, 0x68, 0xCE,
                      0, 0, 1, 0x06, 0x05, 0x01, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 1, 0x7C,
                      0x85, 0, 0, 1, 0x1E, 0x01};
  std::vector<NalInfo> list(3);  // stale entries are cleared
  ASSERT_EQ(H264Info::GetNalInfo(h264.data(), uint32_t(h264.size()), list), 0);
  ASSERT_EQ(list.size(), 5u);
  // Seven units go in and five stay. The 0x7C unit keeps type 28 and kind 5 although its next byte
  // names an IDR, because frame units are not looked through. Type 30 gets kind 0 here, while the
  // payload classifier has a kind of its own for it.
  const uint32_t types[] = {7, 8, 5, 28, 30};
  const uint32_t kinds[] = {2, 3, 6, 5, 0};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].nalType, types[i]) << i;
    EXPECT_EQ(list[i].kind, kinds[i]) << i;
  }
  // The IDR follows a four-byte start code at offsets 23 to 26, so its data begins at 27, on the
  // NAL header, and spans 65 88 84. The pointer leads into the frame itself, which must therefore
  // outlive the list.
  EXPECT_EQ(list[2].length, 3u);
  EXPECT_EQ(list[2].data, h264.data() + 27);

  // VPS, SPS, PPS, prefix SEI, IDR, suffix SEI, TRAIL_N, AUD.
  const Bytes h265 = {0, 0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x42, 0x01, 0x01, 0, 0, 1, 0x44,
                      0x01, 0xC1, 0, 0, 1, 0x4E, 0x01, 0x05, 0, 0, 1, 0x26, 0x01, 0xAF, 0, 0,
                      1, 0x50, 0x01, 0x05, 0, 0, 1, 0x00, 0x01, 0xD0, 0, 0, 1, 0x46, 0x01, 0x10};
  // Reuses the list with the five H.264 entries still in it, so leftovers would show in the size.
  ASSERT_EQ(H265Info::GetNalInfo(h265.data(), uint32_t(h265.size()), list), 0);
  ASSERT_EQ(list.size(), 5u) << "the AUD is left out as in H.264";
  // The last 0 is a real type, TRAIL_N, and maps to kind 7, a slice. Both SEI forms, 39 and 40,
  // are gone as well.
  const uint32_t types265[] = {32, 33, 34, 19, 0};
  const uint32_t kinds265[] = {1, 2, 3, 6, 7};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].nalType, types265[i]) << i;
    EXPECT_EQ(list[i].kind, kinds265[i]) << i;
  }

  // Five bytes without a start code and an input of three bytes give different failure codes. The
  // list must be empty afterwards, although it held five units before.
  const Bytes noStartCode = {1, 2, 3, 4, 5};
  EXPECT_EQ(H264Info::GetNalInfo(noStartCode.data(), 5, list), VideoStreamInfo::kFindNalNone);
  EXPECT_EQ(H265Info::GetNalInfo(noStartCode.data(), 3, list), VideoStreamInfo::kFindNalTooShort);
  EXPECT_TRUE(list.empty());
}

TEST(NalClassifyTest, LayerIds) {
  struct Case {
    const char* name;
    bool h265;
    Bytes header;
    uint8_t layer;
  };
  // H.264 takes the layer from bits 5 and 6: 0x41 has NRI 2, and 0x61 has NRI 3, which is reported
  // as 2 because 3 is kept for key units. H.265 takes it from the low three bits of the second
  // byte: 0x01 gives 3 - 1 = 2 and 0x03 gives 0. A value of 4 also ends at 0 instead of going
  // negative.
  const Case cases[] = {
      {"H.264 NRI 2 slice", false, {0x41}, 2}, {"H.264 NRI 3 slice", false, {0x61}, 2},
      {"H.264 NRI 1", false, {0x21}, 1},       {"H.264 NRI 0", false, {0x01}, 0},
      {"H.264 IDR", false, {0x65}, 3},         {"H.264 SPS", false, {0x67}, 3},
      {"H.264 PPS NRI 0", false, {0x08}, 3},   {"H.265 TRAIL_R TID 0", true, {0x02, 0x01}, 2},
      {"H.265 TID 1", true, {0x02, 0x02}, 1},  {"H.265 TID 2", true, {0x02, 0x03}, 0},
      {"H.265 TID 3", true, {0x02, 0x04}, 0},  {"H.265 IDR", true, {0x26, 0x01}, 3},
      {"H.265 VPS", true, {0x40, 0x01}, 3},    {"H.265 CRA", true, {0x2A, 0x01}, 2},
  };
  for (const Case& c : cases) {
    const Exact bytes(c.header);
    const uint8_t layer = c.h265 ? H265Info::AnalysisLayerId(bytes.data(), bytes.size(), 0)
                                 : H264Info::AnalysisLayerId(bytes.data(), bytes.size(), 0);
    EXPECT_EQ(layer, c.layer) << c.name;
  }
  // Opened after the loop so that it counts just the three failing calls below.
  ScopedLogCapture capture(kLogError);
  const Exact one(Bytes{0x26});
  EXPECT_EQ(H265Info::AnalysisLayerId(one.data(), 1, 0), 0);
  // The full stop matters: only the H.265 message ends with one. The shorter text further down
  // matches both messages, hence one H.265 line plus two H.264 lines.
  EXPECT_EQ(ScopedLogCapture::Count("No enough data."), 1u);
  EXPECT_EQ(H264Info::AnalysisLayerId(one.data(), 1, 1), 0);
  EXPECT_EQ(H264Info::AnalysisLayerId(nullptr, 0, 0), 0);
  EXPECT_EQ(ScopedLogCapture::Count("No enough data"), 3u);
}

TEST(NalClassifyTest, FindNalHeaderThenLayer) {
  const Bytes four = {0, 0, 0, 1, 0x67, 0x42};
  const Bytes three = {0, 0, 1, 0x41};
  EXPECT_EQ(FindNalHeader(four.data(), 6), 4);
  EXPECT_EQ(FindNalHeader(three.data(), 4), 3);
  EXPECT_EQ(FindNalHeader(three.data(), 2), -1);
  // These two bytes are both zero, the beginning of a start code cut off by the length.
  EXPECT_EQ(FindNalHeader(four.data() + 1, 2), -1);
  EXPECT_EQ(FindNalHeader(four.data(), 3), -1) << "00 00 00 is no start code";
  EXPECT_EQ(FindNalHeader(nullptr, 4), -1);
  // The position feeds straight into the layer lookup: byte 3 is 0x41, so the layer is 2. A result
  // of -1 would turn into a huge unsigned position, which AnalysisLayerId refuses.
  const int32_t pos = FindNalHeader(three.data(), 4);
  EXPECT_EQ(H264Info::AnalysisLayerId(three.data(), 4, uint32_t(pos)), 2);
}

TEST(StreamParseTest, CreateByCodec) {
  // The temporary parser dies at the end of the statement, so the cast pointer is only compared
  // with null and not kept.
  EXPECT_NE(dynamic_cast<StreamParseH264*>(StreamParse::Create(TROX_CODEC_H264).get()), nullptr);
  EXPECT_NE(dynamic_cast<StreamParseH265*>(StreamParse::Create(TROX_CODEC_H265).get()), nullptr);
  EXPECT_EQ(StreamParse::Create(TROX_CODEC_NONE), nullptr);
  EXPECT_EQ(StreamParse::Create(static_cast<TroxCodecType>(9)), nullptr);
}

TEST(StreamParseTest, H264FirstMbInSlice) {
  struct Case {
    const char* name;
    Bytes payload;
    int32_t result;
    uint32_t value;
  };
  // 0x88 starts with a 1 bit, so the prefix is empty and the value 0. In the longest code the
  // prefix adds 32767 and the fifteen 1 bits another 32767, which makes 65534. One more leading
  // zero is refused.
  const Case cases[] = {
      {"first_mb 0", {0x88, 0x84, 0x11, 0x22, 0x33}, 0, 0},
      {"first_mb 1 (010)", {0x40, 0, 0, 0, 0}, 0, 1},
      {"4-byte payload", {0x88, 0x84, 0x11, 0x22}, -1, 0},
      {"16 leading zeros", {0, 0, 0x01, 0xFF, 0xFF}, -1, 0},
      // 15 zeros then 1 then 15 bits: the longest code read.
      {"15 leading zeros", {0x00, 0x01, 0xFF, 0xFE, 0x55}, 0, 65534},
  };
  auto parser = StreamParse::Create(TROX_CODEC_H264);
  for (const Case& c : cases) {
    const Exact bytes(c.payload);
    uint32_t value = 12345;
    EXPECT_EQ(parser->ParseFirstMb(bytes.data(), int32_t(bytes.size()), value), c.result)
        << c.name;
    // What value holds after a failure is deliberately not checked.
    if (c.result == 0) {
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
  // first_mb_in_slice 3600 = ue prefix of 11 zeros: 3601 = 0b111000010001.
  const Bytes mb3600 = {0x00, 0x1C, 0x22, 0x00, 0x03, 0x00};
  // The prefix contributes 2047 and the 11 bits behind the marker 1553, together 3600. The code
  // ends within the first three bytes, and the later 03 follows a single zero, so it is not an
  // emulation byte.
  uint32_t value = 0;
  ASSERT_EQ(parser->ParseFirstMb(mb3600.data(), int32_t(mb3600.size()), value), 0);
  EXPECT_EQ(value, 3600u);
}

TEST(StreamParseTest, H265FirstSliceSegmentFlag) {
  auto parser = StreamParse::Create(TROX_CODEC_H265);
  // Starts at 7, which is neither flag value, so a call that reported success without writing
  // would be noticed.
  uint32_t value = 7;
  const Bytes first = {0xAF, 0x00};
  ASSERT_EQ(parser->ParseFirstMb(first.data(), 2, value), 0);
  EXPECT_EQ(value, 1u);
  const Bytes notFirst = {0x2F};
  ASSERT_EQ(parser->ParseFirstMb(notFirst.data(), 1, value), 0);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(parser->ParseFirstMb(first.data(), 0, value), -1);
  EXPECT_EQ(parser->ParseFirstMb(nullptr, 4, value), -1);
  // Twice the 1500 bytes the parser copies, to show that a long payload is cut and not refused.
  // The flag was 0 before, so the 1 must come from this call.
  Bytes big(3000, 0x80);
  ASSERT_EQ(parser->ParseFirstMb(big.data(), int32_t(big.size()), value), 0);
  EXPECT_EQ(value, 1u);
}

TEST(StreamParseTest, EmulationPreventionIsRemovedBeforeReading) {
  StreamParseH264 parser;
  // The first and second 03 each follow two zeros and go. The third comes right after a dropped
  // byte, when the zero run has restarted, and stays; the last follows one zero and stays too. Ten
  // bytes become eight.
  Bytes bytes = {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x03, 0x00, 0x03};
  BitReader reader;
  parser.InitBitstream(reader, bytes.data(), uint32_t(bytes.size()));
  ASSERT_EQ(reader.size, 8u);
  // Compares eight bytes only, since the tail of the buffer still holds old input.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8),
            (Bytes{0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0x00, 0x03}));
}

TEST(StreamParseTest, BitReaderYieldsZerosPastTheEnd) {
  // Five bytes make one full word and a one-byte tail, so both ways of refilling are used.
  const Bytes bytes = {0xA5, 0xFF, 0x01, 0x80, 0xC3};
  BitReader reader;
  reader.Init(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(reader.ReadBits(8), 0xA5u);
  EXPECT_EQ(reader.ReadBits(16), 0xFF01u);
  EXPECT_EQ(reader.ReadBits(4), 0x8u);
  // Crosses from the first word into the tail: four zero bits left of 0x80, then 0xC3.
  EXPECT_EQ(reader.ReadBits(12), 0x0C3u);
  EXPECT_EQ(reader.ReadBits(32), 0u);
  // 8 + 16 + 4 + 12 + 32 = 72, although the buffer holds just 40 bits.
  EXPECT_EQ(reader.consumed, 72u);
}

// Random and truncated payloads through every classifier and parser, each
// from an exactly-sized block.
TEST(StreamParseTest, RandomBytesNeverReadOutside) {
  // The fixed seed repeats the same payloads in every run, so a failure can be reproduced.
  std::mt19937 rng(11);
  auto h264 = StreamParse::Create(TROX_CODEC_H264);
  auto h265 = StreamParse::Create(TROX_CODEC_H265);
  std::vector<NalInfo> list;
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes(rng() % 64);
    // About a quarter of the bytes are forced to zero, which makes start codes and emulation
    // sequences far more frequent than in uniform noise.
    for (uint8_t& b : bytes) b = uint8_t(rng() % 4 == 0 ? 0 : rng());
    // Every other round begins with a start code when there is room, so that the unit scanner
    // finds something to list.
    if (bytes.size() > 4 && round % 2 == 0) {
      bytes[0] = 0;
      bytes[1] = 0;
      bytes[2] = 1;
    }
    const Exact exact(bytes);
    H264Info::ParseNalType(exact.data(), exact.size());
    H265Info::ParseNalType(exact.data(), exact.size());
    H264Info::GetNalInfo(exact.data(), exact.size(), list);
    for (const NalInfo& nal : list) {
      // Each unit must lie wholly inside the block it was found in.
      ASSERT_GE(nal.data, exact.data());
      ASSERT_LE(nal.data + nal.length, exact.data() + exact.size());
    }
    H265Info::GetNalInfo(exact.data(), exact.size(), list);
    // Sizes end at 63 and positions at 69, so positions beyond the data occur as well.
    H264Info::AnalysisLayerId(exact.data(), exact.size(), rng() % 70);
    H265Info::AnalysisLayerId(exact.data(), exact.size(), rng() % 70);
    FindNalHeader(exact.data(), exact.size());
    uint32_t value = 0;
    h264->ParseFirstMb(exact.data(), int32_t(exact.size()), value);
    h265->ParseFirstMb(exact.data(), int32_t(exact.size()), value);
  }
}

}  // namespace
}  // namespace trox

#include "transport/trox/rtp_header_parser.h"

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/tests/rtcp_test_util.h"
#include "transport/trox/tests/trox_log_capture.h"

namespace trox {
namespace rtp_header_parser_test {
namespace {

using rtcp_test::Bytes;
using trox_test::ScopedLogCapture;

// The fixed header: marker set, payload type 96, sequence 0x1234, timestamp
// 9000, SSRC 0xCAFEBABE; `first` is byte 0.
Bytes Fixed(uint8_t first) {
  Bytes b;
  b.U8(first).U8(0xE0).U16(0x1234).U32(9000).U32(0xCAFEBABE);
  return b;
}

// Parses from an exactly-sized heap block, so any read past the packet is
// caught by AddressSanitizer.
struct Parsed {
  int32_t result;
  RTPHeader header;
  std::vector<uint8_t> after;  // the bytes after the parse
  size_t payloadOffset;
  size_t paddingOffset;
};

Parsed ParseExact(const std::vector<uint8_t>& bytes, const RtpHeaderParseInfo& info,
                  bool clearPadding) {
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() == 0 ? 1 : bytes.size()]);
  if (!bytes.empty()) memcpy(block.get(), bytes.data(), bytes.size());
  Parsed p;
  p.result = RtpReceiver::ParseRtpHeader(block.get(), uint32_t(bytes.size()), p.header, info,
                                         clearPadding);
  p.after.assign(block.get(), block.get() + bytes.size());
  p.payloadOffset = p.header.payload ? size_t(p.header.payload - block.get()) : 0;
  p.paddingOffset = p.header.padding ? size_t(p.header.padding - block.get()) : 0;
  p.header.data = nullptr;  // the block is gone
  p.header.payload = nullptr;
  p.header.padding = nullptr;
  return p;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

RtpHeaderParseInfo DefaultInfo() {
  RtpHeaderParseInfo info;
  info.bweId = 1;
  info.refId = 4;
  info.enableServiceStreamId = true;
  info.serviceStreamId = 5;
  return info;
}

struct HeaderCase {
  const char* name;
  std::vector<uint8_t> bytes;
  int32_t result;
  uint32_t payloadOffset, payloadLength, extLength;
  const char* log;  // a line that must be written, or ""
};

TEST(RtpHeaderParserTest, AnswersEachMalformedHeaderWithItsCode) {
  const uint8_t payload[] = {0x41, 0x9A};
  const HeaderCase cases[] = {
      {"11 bytes", Cut(Fixed(0x80).data, 11), -1, 0, 0, 0, "invalid length 11"},
      {"empty", {}, -1, 0, 0, 0, "invalid length 0"},
      {"12 bytes: empty payload", Fixed(0x80).data, 0, 12, 0, 0, ""},
      {"2 CSRCs, 8 bytes after the header", Fixed(0x82).U32(1).U32(2).data, -1, 0, 0, 0,
       "invalid length 8, csrcLen 8"},
      {"2 CSRCs, 9 bytes after the header", Fixed(0x82).U32(1).U32(2).U8(0x41).data, 0, 20, 1,
       0, ""},
      {"15 CSRCs, 4 bytes", Fixed(0x8F).U32(1).data, -1, 0, 0, 0, "csrcLen 60"},
      {"padding with 1 byte left", Fixed(0xA0).U8(1).data, -2, 0, 0, 0, "invalid length 1"},
      {"padding equal to what is left", Fixed(0xA0).U8(0x41).U8(0).U8(3).data, -3, 0, 0, 0,
       "invalid length 3, paddingLen 3"},
      {"padding beyond what is left", Fixed(0xA0).U8(0x41).U8(200).data, -3, 0, 0, 0,
       "paddingLen 200"},
      {"padding of 2", Fixed(0xA0).U8(0x41).U8(0x42).U8(0).U8(2).data, 0, 12, 2, 0, ""},
      {"extension bit, 3 bytes left", Fixed(0x90).Raw({0xBE, 0xDE, 0}).data, 0, 12, 3, 0,
       "ParseExtHeader failed, ret -4"},
      {"extension of 1501 words", Fixed(0x90).U16(0xBEDE).U16(1501).data, 0, 12, 4, 0,
       "ParseExtHeader failed, ret -5"},
      {"extension longer than the data", Fixed(0x90).U16(0xBEDE).U16(2).U32(0).data, 0, 12, 8,
       0, "ParseExtHeader failed, ret -6"},
      // Without the padding the 12-byte block would fit.
      {"extension cut by padding", Fixed(0xB0).U16(0xBEDE).U16(2).U32(0).U32(0).U8(4).data, 0,
       12, 9, 0, "ParseExtHeader failed, ret -6"},
      {"other profile skipped", Fixed(0x90).U16(0x1000).U16(1).U8(0x1A).U24(0).Raw({0x41})
       .data, 0, 20, 1, 8, ""},
      {"send information with L 9",
       Fixed(0x90).U16(0xBEDE).U16(3).U8(0x19).U32(0).U32(0).U24(0).Raw({0x41}).data, 0, 28,
       1, 16, "ParseExtHeader failed, ret -7, ts 9000, sn 4660"},
      {"frame reference with L 5",
       Fixed(0x90).U16(0xBEDE).U16(2).U8(0x45).U32(0).U24(0).Raw({0x41}).data, 0, 24, 1, 12,
       "ParseExtHeader failed, ret -8"},
      {"CSRC and extension",
       Fixed(0x91).U32(7).U16(0xBEDE).U16(1).U32(0).Raw({payload[0], payload[1]}).data, 0, 24,
       2, 8, ""},
  };
  for (const HeaderCase& c : cases) {
    ScopedLogCapture capture(kLogError);
    const Parsed p = ParseExact(c.bytes, DefaultInfo(), false);
    EXPECT_EQ(p.result, c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(p.payloadOffset, c.payloadOffset) << c.name;
      EXPECT_EQ(p.header.payloadLength, c.payloadLength) << c.name;
      EXPECT_EQ(p.header.extLength, c.extLength) << c.name;
      EXPECT_EQ(p.header.length, c.bytes.size()) << c.name;
    }
    if (c.log[0] != '\0') {
      EXPECT_EQ(ScopedLogCapture::Count(c.log), 1u) << c.name << ": expected log " << c.log;
    } else {
      EXPECT_EQ(ScopedLogCapture::Lines().size(), 0u) << c.name;
    }
  }
}

TEST(RtpHeaderParserTest, ReadsTheFixedHeaderAndDefaults) {
  const Parsed p = ParseExact(Fixed(0x80).U8(0x41).data, DefaultInfo(), false);
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.header.marker, 1);
  EXPECT_EQ(p.header.payloadType, 96);
  EXPECT_EQ(p.header.sequenceNumber, 0x1234);
  EXPECT_EQ(p.header.timestamp, 9000u);
  EXPECT_EQ(p.header.ssrc, 0xCAFEBABEu);
  EXPECT_EQ(p.header.hasSendInfo, 0u);
  EXPECT_EQ(p.header.sendInfoSeq, 0x1234) << "without send information: the RTP sequence";
  EXPECT_EQ(p.header.sendTimeMs, 100u) << "without send information: timestamp / 90";
  EXPECT_EQ(p.header.padding, nullptr);
}

TEST(RtpHeaderParserTest, PaddingIsCutAndItsBitClearedOnlyWhenAsked) {
  const std::vector<uint8_t> bytes = Fixed(0xA0).U8(0x41).U8(0x42).U8(0).U8(0).U8(3).data;
  for (bool clear : {false, true}) {
    const Parsed p = ParseExact(bytes, DefaultInfo(), clear);
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.header.paddingLength, 3u);
    EXPECT_EQ(p.paddingOffset, 14u);
    EXPECT_EQ(p.header.payloadLength, 2u);
    EXPECT_EQ(p.after[0], clear ? 0x80 : 0xA0) << "clearPadding " << clear;
  }
  // The read-only form never writes.
  RTPHeader header;
  ASSERT_EQ(RtpReceiver::ParseRtpHeader(static_cast<const uint8_t*>(bytes.data()),
                                        uint32_t(bytes.size()), header, DefaultInfo()),
            0);
  EXPECT_EQ(bytes[0], 0xA0);
}

TEST(RtpHeaderParserTest, ReadsTheElements) {
  // CVO, send information (with sequence), frame reference of an H.265
  // marked LTR, service stream id.
  const std::vector<uint8_t> bytes = Fixed(0x90)
                                         .U16(0xBEDE)
                                         .U16(9)
                                         .Raw({0x32, 0x01, 0, 0})
                                         .U8(0x1A).U8(0x21).U16(77).U32(5000).U32(1234)
                                         .U8(0x46).U32(0x01020304).U8(0x26).U16(0)
                                         .U8(0x5A).U32(0x11223344).U32(0x55667788).U24(0)
                                         .Raw({0x26, 0x01})
                                         .data;
  const Parsed p = ParseExact(bytes, DefaultInfo(), false);
  ASSERT_EQ(p.result, 0);
  EXPECT_EQ(p.header.extLength, 40u);
  EXPECT_EQ(p.payloadOffset, 52u);
  EXPECT_EQ(p.header.payloadLength, 2u);
  EXPECT_EQ(p.header.hasSendInfo, 1u);
  EXPECT_EQ(p.header.frameMark, 2u);
  EXPECT_EQ(p.header.sendInfoSeq, 77);
  EXPECT_EQ(p.header.sendTimeMs, 5000u);
  EXPECT_EQ(p.header.byteCount, 1234u);
  EXPECT_EQ(p.header.refTimestamp, 0x01020304u);
  EXPECT_EQ(p.header.refExtOffset, 33u);
  EXPECT_EQ(p.header.isLtrfStream, 1);
  EXPECT_EQ(p.header.isMarkLtrf, 1);
  EXPECT_EQ(p.header.isUseLtrf, 0);
  EXPECT_EQ(p.header.ltrfTimestamp, 0x01020304u) << "H.265: the reference timestamp";
  EXPECT_EQ(p.header.hasServiceStreamId, 1u);
  EXPECT_EQ(p.header.serviceStreamId, 0x1122334455667788ull);
  EXPECT_EQ(p.header.serviceStreamIdOffset, 24u);
}

TEST(RtpHeaderParserTest, FrameReferenceFlags) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t stream, mark, use;
    uint32_t ltrfTimestamp;
  };
  const Case cases[] = {
      {"H.264 marked: its own timestamp", 0x16, 1, 1, 0, 9000},
      {"H.265 marked: the reference", 0x26, 1, 1, 0, 0x0A0B0C0D},
      {"H.265 used", 0x25, 1, 0, 1, 0},
      {"no LTR stream bit: flags ignored", 0x23, 0, 0, 0, 0},
      {"other codec, marked", 0x36, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes =
        Fixed(0x90).U16(0xBEDE).U16(2).U8(0x46).U32(0x0A0B0C0D).U8(c.flags).U16(0).Raw({1})
            .data;
    const Parsed p = ParseExact(bytes, DefaultInfo(), false);
    ASSERT_EQ(p.result, 0) << c.name;
    EXPECT_EQ(p.header.isLtrfStream, c.stream) << c.name;
    EXPECT_EQ(p.header.isMarkLtrf, c.mark) << c.name;
    EXPECT_EQ(p.header.isUseLtrf, c.use) << c.name;
    EXPECT_EQ(p.header.ltrfTimestamp, c.ltrfTimestamp) << c.name;
  }
}

TEST(RtpHeaderParserTest, ServiceStreamIdNeedsItsSettingAndRoom) {
  const std::vector<uint8_t> full =
      Fixed(0x90).U16(0xBEDE).U16(3).U8(0x5A).U32(1).U32(2).U24(0).Raw({1}).data;
  struct Case {
    const char* name;
    bool enabled;
    bool cvoSameId;
    std::vector<uint8_t> bytes;
    uint32_t found;
  };
  const Case cases[] = {
      {"enabled", true, false, full, 1},
      {"disabled", false, false, full, 0},
      {"its id is the enabled CVO id", true, true, full, 0},
      // An L 0 element near the block's end: its 8 bytes would run past it.
      {"element too short for the id", true, false,
       Fixed(0x90).U16(0xBEDE).U16(1).U16(0).U8(0x50).U8(0).Raw({1}).data, 0},
  };
  for (const Case& c : cases) {
    RtpHeaderParseInfo info = DefaultInfo();
    info.enableServiceStreamId = c.enabled;
    info.enableCvo = c.cvoSameId;
    info.cvoId = c.cvoSameId ? 5 : 0;
    const Parsed p = ParseExact(c.bytes, info, false);
    ASSERT_EQ(p.result, 0) << c.name;
    EXPECT_EQ(p.header.hasServiceStreamId, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(p.header.serviceStreamId, 0x0000000100000002ull) << c.name;
    }
  }
}

TEST(RtpHeaderParserTest, ReceiverCopiesIntoPacket) {
  TroxPacketId id;
  RtpReceiver receiver(id);
  TroxRtpParams params;
  params.enableBwe = 1;
  params.bweId = 1;
  params.refId = 4;
  ASSERT_EQ(receiver.SetRtpParams(params), 0);
  EXPECT_TRUE(receiver.IsBweEnabled());
  EXPECT_EQ(receiver.GetBweId(), 1);
  EXPECT_FALSE(receiver.IsServiceStreamIdEnabled());

  std::vector<uint8_t> bytes = Fixed(0xB0)
                                   .U16(0xBEDE).U16(3)
                                   .U8(0x1A).U8(0x31).U16(9).U32(777).U32(0)
                                   .Raw({0x65, 0x88, 0x84, 0, 0, 3})
                                   .data;
  RtpPacket packet;
  ASSERT_EQ(receiver.InputPacket(bytes.data(), uint32_t(bytes.size()), packet), 0);
  EXPECT_EQ(bytes[0], 0x90) << "padding bit cleared in the caller's bytes";
  EXPECT_EQ(packet.buffer[0], 0x90);
  EXPECT_EQ(packet.length, bytes.size() - 3);
  EXPECT_EQ(packet.payload, packet.buffer + 28);
  EXPECT_EQ(packet.payloadLength, 3u);
  EXPECT_EQ(packet.padding, packet.buffer + 31);
  EXPECT_EQ(packet.paddingLength, 3u);
  EXPECT_EQ(packet.extLength, 16u);
  EXPECT_EQ(packet.mark, 1u);
  EXPECT_EQ(packet.payloadType, 96);
  EXPECT_EQ(packet.frameMark, 3);
  EXPECT_EQ(packet.sequenceNumber, 0x1234);
  EXPECT_EQ(packet.sendTimeMs, 777u);
  EXPECT_EQ(packet.ssrc, 0xCAFEBABEu);

  ScopedLogCapture capture(kLogError);
  std::vector<uint8_t> shortBytes(11, 0x80);
  RtpPacket untouched;
  EXPECT_EQ(receiver.InputPacket(shortBytes.data(), 11, untouched), -1);
  EXPECT_EQ(ScopedLogCapture::Count("ParseRtpHeader failed."), 1u);

  std::vector<uint8_t> huge = Fixed(0x80).data;
  huge.resize(1501, 0x41);
  EXPECT_EQ(receiver.InputPacket(huge.data(), 1501, untouched), -1);
  EXPECT_EQ(untouched.length, 0u);
}

TEST(RtpHeaderParserTest, CopyRtpPacketCopiesNamedFieldsAndRebases) {
  RtpPacket source;
  for (uint32_t i = 0; i < kRtpPacketCapacity; ++i) source.buffer[i] = uint8_t(i);
  source.length = 300;
  source.payload = source.buffer + 36;
  source.payloadLength = 264;
  source.extLength = 24;
  source.hasSendInfoExt = 1;
  source.mark = 1;
  source.payloadType = 96;
  source.frameMark = 3;
  source.sequenceNumber = 77;
  source.timestamp = 9000;
  source.isFec = 1;
  source.ssrc = 5;
  source.sendTimeMs = 12;
  source.frameType = 6;
  source.firstPkt = 1;
  source.idConnectionId = 2;
  source.idStreamId = 3;
  source.refTimestamp = 99;  // not copied

  RtpPacket destination;
  destination.refTimestamp = 1;
  destination.streamIndex = 4;
  ASSERT_EQ(CopyRtpPacket(source, destination), 0);
  EXPECT_EQ(memcmp(source.buffer, destination.buffer, kRtpPacketCapacity), 0);
  EXPECT_EQ(destination.payload, destination.buffer + 36);
  EXPECT_EQ(destination.padding, nullptr);
  EXPECT_EQ(destination.length, 300u);
  EXPECT_EQ(destination.payloadLength, 264u);
  EXPECT_EQ(destination.extLength, 24u);
  EXPECT_EQ(destination.hasSendInfoExt, 1u);
  EXPECT_EQ(destination.sequenceNumber, 77);
  EXPECT_EQ(destination.isFec, 1u);
  EXPECT_EQ(destination.frameType, 6u);
  EXPECT_EQ(destination.firstPkt, 1u);
  EXPECT_EQ(destination.idConnectionId, 2u);
  EXPECT_EQ(destination.idStreamId, 3u);
  EXPECT_EQ(destination.refTimestamp, 1u) << "fields not named keep their values";
  EXPECT_EQ(destination.streamIndex, 4u);
}

// Random and truncated bytes: every parse ends with a listed code and
// leaves its pointers inside the packet; ASan guards the reads.
TEST(RtpHeaderParserTest, RandomAndTruncatedBytesNeverReadOutside) {
  std::mt19937 rng(7);
  const std::vector<uint8_t> valid = Fixed(0xB1)
                                         .U32(1)
                                         .U16(0xBEDE).U16(6)
                                         .Raw({0x32, 0x01, 0, 0})
                                         .U8(0x1A).U8(0x21).U16(77).U32(5000).U32(1234)
                                         .U8(0x46).U32(1).U8(0x26).U16(0)
                                         .Raw({0x41, 0x42, 0, 2})
                                         .data;
  RtpHeaderParseInfo info = DefaultInfo();
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bytes;
    if (round % 2 == 0) {
      bytes.assign(valid.begin(), valid.begin() + rng() % (valid.size() + 1));
      if (!bytes.empty() && round % 4 == 0) bytes[rng() % bytes.size()] ^= uint8_t(1 << (rng() % 8));
    } else {
      bytes.resize(rng() % 80);
      for (uint8_t& b : bytes) b = uint8_t(rng());
      if (!bytes.empty()) bytes[0] = uint8_t((bytes[0] & 0x3F) | 0x80);
    }
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes.size() + 1]);
    if (!bytes.empty()) memcpy(block.get(), bytes.data(), bytes.size());
    RTPHeader header;
    const int32_t result = RtpReceiver::ParseRtpHeader(block.get(), uint32_t(bytes.size()),
                                                       header, info, round % 3 == 0);
    ASSERT_TRUE(result == 0 || result == -1 || result == -2 || result == -3) << result;
    if (result == 0) {
      ASSERT_GE(header.payload, block.get());
      ASSERT_LE(header.payload + header.payloadLength + header.paddingLength,
                block.get() + bytes.size());
      ASSERT_LE(header.refExtOffset, bytes.size());
    }
  }
}

}  // namespace
}  // namespace rtp_header_parser_test
}  // namespace trox

#include "transport/trox/rtp_header_writer.h"

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transport/trox/rtp_header_parser.h"
#include "transport/trox/tests/trox_log_capture.h"
#include "transport/trox/wire_helpers.h"

namespace trox {
namespace rtp_header_writer_test {
namespace {

using trox_test::ScopedLogCapture;

std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) continue;
    value = value * 16 + unsigned(d);
    if (++digits == 2) {
      out.push_back(uint8_t(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

std::string ToHex(const uint8_t* data, size_t length) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < length; ++i) {
    snprintf(b, sizeof(b), "%02x ", data[i]);
    s += b;
  }
  return s;
}

TroxRtpParams Params(bool cvo, bool bwe, bool ref, uint16_t initSeq = 100) {
  TroxRtpParams p;
  p.payloadType = 96;
  p.enableCvo = cvo;
  p.cvoId = 3;
  p.enableBwe = bwe;
  p.bweId = 1;
  p.enableRef = ref;
  p.refId = 4;
  p.initSeq = initSeq;
  return p;
}

// The last packet of a key frame rotated by 270 degrees, class 2, marked as
// a long-term reference.
VideoRawPacket KeyFrameLastPacket(const std::vector<uint8_t>& payload) {
  VideoRawPacket raw;
  raw.AddSegment(payload.data(), uint32_t(payload.size()));
  raw.timestamp = 0xAABBCCDD;
  raw.refTimestamp = 0x01020304;
  raw.marker = 1;
  raw.keyFrame = 1;
  raw.rotation = 270;
  raw.frameMark = 2;
  raw.nalKind = 6;
  raw.markLtrf = 1;
  return raw;
}

class RtpSenderTest : public ::testing::Test {
 protected:
  RtpSenderTest() : sender_(0) {
    sender_.SetLocalSsrc(0x11223344);
    sender_.SetCodecType(TROX_CODEC_H265);
  }
  RtpSender sender_;
  RtpPacket packet_;
};

struct LayoutCase {
  const char* name;
  bool cvo, bwe, ref;
  const char* header;  // every byte in front of the payload
  uint32_t refExtOffset;
};

TEST_F(RtpSenderTest, WritesEachExtensionCombinationByteExact) {
  const LayoutCase cases[] = {
      {"none", false, false, false, "80 e0 0065 aabbccdd 11223344", 0},
      {"send information", false, true, false,
       "90 e0 0065 aabbccdd 11223344 bede 0003 1a 23 00000000000000000000", 0},
      {"frame reference", false, false, true,
       "90 e0 0065 aabbccdd 11223344 bede 0002 46 01020304 22 0000", 17},
      {"orientation", true, false, false,
       "90 e0 0065 aabbccdd 11223344 bede 0001 32 03 0000", 0},
      {"send information + frame reference", false, true, true,
       "90 e0 0065 aabbccdd 11223344 bede 0005 1a 23 00000000000000000000"
       " 46 01020304 22 0000", 29},
      {"orientation + send information", true, true, false,
       "90 e0 0065 aabbccdd 11223344 bede 0004 32 03 0000 1a 23 00000000000000000000", 0},
      {"orientation + frame reference", true, false, true,
       "90 e0 0065 aabbccdd 11223344 bede 0003 32 03 0000 46 01020304 22 0000", 21},
      {"all three", true, true, true,
       "90 e0 0065 aabbccdd 11223344 bede 0006 32 03 0000 1a 23 00000000000000000000"
       " 46 01020304 22 0000", 33},
  };
  const std::vector<uint8_t> payload = Hex("7c 85 de ad");
  for (const LayoutCase& c : cases) {
    RtpSender sender(0);
    sender.SetLocalSsrc(0x11223344);
    sender.SetCodecType(TROX_CODEC_H265);
    sender.SetRtpParams(Params(c.cvo, c.bwe, c.ref));
    RtpPacket packet;
    ASSERT_EQ(sender.BuildRtpPacket(KeyFrameLastPacket(payload), packet), 0) << c.name;
    std::vector<uint8_t> expected = Hex(c.header);
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(ToHex(packet.buffer, packet.length), ToHex(expected.data(), expected.size()))
        << c.name;
    const uint32_t headerLength = uint32_t(expected.size() - payload.size());
    EXPECT_EQ(packet.extLength, headerLength - 12) << c.name;
    EXPECT_EQ(packet.payload, packet.buffer + headerLength) << c.name;
    EXPECT_EQ(packet.payloadLength, payload.size()) << c.name;
    EXPECT_EQ(packet.hasSendInfoExt, c.bwe ? 1u : 0u) << c.name;
    EXPECT_EQ(packet.refExtOffset, c.refExtOffset) << c.name;
    EXPECT_EQ(packet.sequenceNumber, 101) << c.name;
    EXPECT_EQ(packet.timestamp, 0xAABBCCDDu) << c.name;
    EXPECT_EQ(packet.ssrc, 0x11223344u) << c.name;
    EXPECT_EQ(packet.mark, 1u) << c.name;
    EXPECT_EQ(packet.frameMark, 2) << c.name;
    EXPECT_EQ(packet.refTimestamp, 0x01020304u) << c.name;
    EXPECT_EQ(packet.frameType, 6u) << c.name;
  }
}

TEST_F(RtpSenderTest, HeaderWithoutElementsLogsEveryPacket) {
  ScopedLogCapture capture(kLogError);
  sender_.SetRtpParams(Params(false, false, false));
  const std::vector<uint8_t> payload = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(sender_.BuildRtpPacket(KeyFrameLastPacket(payload), packet_), 0);
    EXPECT_EQ(packet_.length, 15u);
  }
  EXPECT_EQ(ScopedLogCapture::Count("extBufferLength == 0"), 3u);
}

TEST_F(RtpSenderTest, SequenceNumbersStartAfterInitSeqAndRestartOnEveryParams) {
  const std::vector<uint8_t> payload = {1};
  VideoRawPacket raw = KeyFrameLastPacket(payload);
  sender_.SetRtpParams(Params(false, true, false, 65535));
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 0) << "65535 + 1 wraps to 0";
  EXPECT_EQ(ReadBigEndian16(packet_.buffer + 2), 0);
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 1);

  sender_.SetRtpParams(Params(false, true, false, 500));
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 501);
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 502);
  // The same initSeq again in mid-stream restarts the numbering.
  sender_.SetRtpParams(Params(false, true, false, 500));
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 501);

  // Parity packets take numbers from the same counter.
  RtpPacket parity;
  parity.length = 40;
  sender_.FillFecRtpHeader(parity);
  EXPECT_EQ(parity.sequenceNumber, 502);
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.sequenceNumber, 503);
}

TEST_F(RtpSenderTest, OrientationGoesOnLastPacketWhenChangedOrKey) {
  sender_.SetRtpParams(Params(true, false, false));
  const std::vector<uint8_t> payload = {1};
  struct Step {
    const char* name;
    int32_t marker, keyFrame;
    uint16_t rotation;
    bool cvo;
  };
  const Step steps[] = {
      {"not the last packet", 0, 1, 90, false},
      {"last packet, rotation changed", 1, 0, 90, true},
      {"same rotation, not key", 1, 0, 90, false},
      {"same rotation, key frame", 1, 1, 90, true},
      {"back to upright", 1, 0, 0, true},
      {"upright again", 1, 0, 0, false},
      {"450 degrees", 1, 0, 450, true},
  };
  for (const Step& s : steps) {
    VideoRawPacket raw;
    raw.AddSegment(payload.data(), 1);
    raw.marker = s.marker;
    raw.keyFrame = s.keyFrame;
    raw.rotation = s.rotation;
    packet_.Reset();
    ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0) << s.name;
    EXPECT_EQ(packet_.extLength, s.cvo ? 8u : 0u) << s.name;
    if (s.cvo) {
      EXPECT_EQ(packet_.buffer[16], 0x32) << s.name;
      EXPECT_EQ(packet_.buffer[17], (s.rotation % 360) / 90) << s.name;
    }
  }
}

TEST_F(RtpSenderTest, ParityHeaderComesFromThePacketRecord) {
  TroxRtpParams params = Params(true, true, true);
  sender_.SetRtpParams(params);
  const std::vector<uint8_t> payload = {1};
  // A rotated frame leaves 90 degrees as the last rotation sent.
  VideoRawPacket raw = KeyFrameLastPacket(payload);
  raw.rotation = 90;
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  ASSERT_EQ(sender_.lastRotation(), 90);

  RtpPacket parity;
  parity.mark = 1;
  parity.timestamp = 0x01000000;
  parity.frameMark = 3;
  parity.refTimestamp = 0x0A0B0C0D;
  parity.isLtrfStream = 1;
  parity.isUseLtrf = 1;
  parity.length = 100;  // the encoder's
  sender_.FillFecRtpHeader(parity);
  const std::vector<uint8_t> expected = Hex(
      "90 e0 0066 01000000 11223344 bede 0006 32 00 0000 1a 33 00000000000000000000"
      " 46 0a0b0c0d 25 0000");
  EXPECT_EQ(ToHex(parity.buffer, expected.size()), ToHex(expected.data(), expected.size()));
  EXPECT_EQ(parity.length, 100u);
  EXPECT_EQ(sender_.lastRotation(), 0) << "the parity packet reset the orientation";

  // With the orientation upright, parity carries no orientation.
  RtpPacket next;
  next.mark = 1;
  sender_.FillFecRtpHeader(next);
  EXPECT_EQ(next.extLength, 4u + 12u + 8u);
  EXPECT_EQ(next.buffer[16], 0x1a);
}

TEST_F(RtpSenderTest, E2eeAndLtrfChooseElementsByThemselves) {
  const std::vector<uint8_t> payload = {1};
  VideoRawPacket raw;
  raw.AddSegment(payload.data(), 1);
  struct Case {
    const char* name;
    bool e2ee, ltrf;
    uint8_t isLtrf;
    uint32_t extLength;
    uint8_t refFlags;
  };
  const Case cases[] = {
      {"nothing", false, false, 0, 0, 0},
      {"E2EE: send information and frame reference", true, false, 0, 24, 0x20},
      {"LTRF enabled: frame reference, LTR stream", false, true, 0, 12, 0x24},
      {"frame is LTR stream", false, false, 1, 12, 0x24},
  };
  for (const Case& c : cases) {
    RtpSender sender(0);
    sender.SetCodecType(TROX_CODEC_H265);
    sender.SetRtpParams(Params(false, false, false));
    sender.enableE2EE(c.e2ee);
    sender.EnableLtrf(c.ltrf);
    raw.isLtrf = c.isLtrf;
    RtpPacket packet;
    ASSERT_EQ(sender.BuildRtpPacket(raw, packet), 0) << c.name;
    EXPECT_EQ(packet.extLength, c.extLength) << c.name;
    if (c.extLength != 0) {
      EXPECT_EQ(packet.buffer[packet.refExtOffset + 4], c.refFlags) << c.name;
    }
  }
}

TEST_F(RtpSenderTest, CodecTypeOnlyTakesH264OrH265) {
  sender_.SetRtpParams(Params(false, false, true));
  sender_.SetCodecType(TROX_CODEC_H264);
  sender_.SetCodecType(static_cast<TroxCodecType>(7));
  const std::vector<uint8_t> payload = {1};
  VideoRawPacket raw;
  raw.AddSegment(payload.data(), 1);
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.buffer[packet_.refExtOffset + 4] >> 4, 1);
}

TEST_F(RtpSenderTest, SegmentsAreJoinedAndOversizePayloadIsRefused) {
  sender_.SetRtpParams(Params(false, true, true));
  const std::vector<uint8_t> a = {0x7c, 0x85}, b = {1, 2, 3, 4, 5};
  VideoRawPacket raw;
  raw.AddSegment(a.data(), 2);
  raw.AddSegment(b.data(), 5);
  ASSERT_EQ(sender_.BuildRtpPacket(raw, packet_), 0);
  EXPECT_EQ(packet_.length, 12u + 24u + 7u);
  EXPECT_EQ(ToHex(packet_.payload, packet_.payloadLength), "7c 85 01 02 03 04 05 ");

  // 1500 - 36 bytes fit exactly; one more does not.
  const std::vector<uint8_t> big(1500 - 36 + 1, 0xAB);
  VideoRawPacket fits;
  fits.AddSegment(big.data(), uint32_t(big.size() - 1));
  RtpPacket packet;
  ASSERT_EQ(sender_.BuildRtpPacket(fits, packet), 0);
  EXPECT_EQ(packet.length, 1500u);
  VideoRawPacket over;
  over.AddSegment(big.data(), uint32_t(big.size()));
  RtpPacket refused;
  EXPECT_EQ(sender_.BuildRtpPacket(over, refused), -1);
  EXPECT_EQ(refused.length, 0u);
  EXPECT_EQ(refused.payloadLength, 0u);
}

// The writer's packets read back through the parser, with the pacer's
// stamp at bytes 18..27 landing in the send-information fields.
TEST_F(RtpSenderTest, WrittenHeaderParsesBack) {
  sender_.SetRtpParams(Params(false, true, true));
  sender_.EnableLtrf(true);
  const std::vector<uint8_t> payload = {0x26, 0x01, 0xAA};
  ASSERT_EQ(sender_.BuildRtpPacket(KeyFrameLastPacket(payload), packet_), 0);
  WriteBigEndian16(packet_.buffer + 18, 777);
  WriteBigEndian32(packet_.buffer + 20, 123456);
  WriteBigEndian32(packet_.buffer + 24, 4242);

  RtpHeaderParseInfo info;
  RTPHeader header;
  ASSERT_EQ(RtpReceiver::ParseRtpHeader(static_cast<const uint8_t*>(packet_.buffer),
                                        packet_.length, header, info),
            0);
  EXPECT_EQ(header.sequenceNumber, 101);
  EXPECT_EQ(header.marker, 1);
  EXPECT_EQ(header.payloadType, 96);
  EXPECT_EQ(header.hasSendInfo, 1u);
  EXPECT_EQ(header.frameMark, 2u);
  EXPECT_EQ(header.sendInfoSeq, 777);
  EXPECT_EQ(header.sendTimeMs, 123456u);
  EXPECT_EQ(header.byteCount, 4242u);
  EXPECT_EQ(header.refTimestamp, 0x01020304u);
  EXPECT_EQ(header.refExtOffset, packet_.refExtOffset);
  EXPECT_EQ(header.isLtrfStream, 1);
  EXPECT_EQ(header.isMarkLtrf, 1);
  EXPECT_EQ(header.ltrfTimestamp, 0x01020304u) << "H.265: the reference timestamp";
  EXPECT_EQ(header.payloadLength, 3u);
  EXPECT_EQ(header.payload, packet_.payload);
}

}  // namespace
}  // namespace rtp_header_writer_test
}  // namespace trox

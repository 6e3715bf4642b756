// Audio RTP packing and parsing: byte-exact packets, the extension elements,
// malformed input, and an independent dissection of the packed packets.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netate/rtp/oxe_rtp_info.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace {

using netate_test::Bytes;
using netate_test::NewPacket;

constexpr uint32_t kLocalSsrc = 0x0A0B0C0D;
constexpr uint32_t kReportSsrc = 0x01020304;

// Each test gets a fresh session with fixed starting numbers, so the expected packets can be
// written as literals. Tests that need other starting values change them before the first pack.
class RtpPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates the session through the out pointer. TearDown hands the same pointer to the release
    // call, so tests must not release session_ themselves.
    ASSERT_EQ(GenerateCNAME(&session_, kLocalSsrc, kReportSsrc), 0);
    // Fixed values replace whatever the new session holds. The first packed packet takes usBaseSeq
    // and uiBaseTs as they are, so this has to happen before any pack call.
    session_->pstLocal->usBaseSeq = 1000;
    session_->pstLocal->usMaxSeq = 1000;
    session_->pstLocal->uiBaseTs = 5000;
  }
  void TearDown() override { OXE_RtpSession_Release(session_); }

  // An engine frame: payload at the start of the data area.
  std::unique_ptr<OXE_Packet> Frame(uint32_t mediaTs, uint32_t newSeq = 1, uint32_t length = 20) {
    auto p = NewPacket();
    // Bytes count up from 0xA0, so a shifted or truncated payload shows. The cast wraps after 96
    // bytes, which only matters for the oversized frames.
    for (uint32_t i = 0; i < length; ++i) p->aucData[i] = static_cast<uint8_t>(0xA0 + i);
    // The payload begins at the very start of the buffer with no room left for a header. Packing
    // has to move it back, and pucPayload then points behind the header.
    p->pucPayload = p->aucData;
    p->uiPayloadLen = length;
    p->uiDataLen = length;
    p->ucPayloadType = 111;
    // The set marker is why the expected second header byte is 0x80 | 111.
    p->ucMarker = 1;
    p->uiNewSeq = newSeq;
    p->uiMediaTimeStamp = mediaTs;
    p->ucAudioLevel = 33;
    // All eight bytes differ, so a swapped half or wrong byte order in the user id element cannot
    // go unnoticed.
    p->ullUserId = 0x0102030405060708ull;
    return p;
  }

  netate_test::VirtualClock clock_;
  OXE_RTP_SESSION_STRU* session_ = nullptr;
};

TEST_F(RtpPackTest, PlainPacketIsByteExact) {
  auto p = Frame(0, 1, 4);
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
  // With the extension left off the header is 12 bytes, and the first byte 0x80 carries version 2
  // with no padding, extension or CSRC bits.
  const std::vector<uint8_t> want = Bytes()
                                        .U8(0x80)
                                        .U8(0x80 | 111)
                                        .U16(1000)
                                        .U32(5000)
                                        .U32(kLocalSsrc)
                                        .U8(0xA0)
                                        .U8(0xA1)
                                        .U8(0xA2)
                                        .U8(0xA3)
                                        .data;
  EXPECT_EQ(netate_test::Wire(p.get()), want);
  EXPECT_EQ(p->pucPayload, p->aucData + 12);
  EXPECT_EQ(p->uiSendTime, clock_.Now());
}

TEST_F(RtpPackTest, ExtensionElementsAreByteExact) {
  OXE_RtpSession_EnableRtpExtension(session_, 1);
  struct Case {
    const char* name;
    uint8_t muteMark, forced, embFlag;
    // The expected area includes its zero padding to a multiple of four. The first case has 3 + 10
    // + 4 = 17 bytes of elements and needs three zeros; the others come to 24 and 20 bytes and
    // need none.
    std::vector<uint8_t> area;
  } cases[] = {
      {"level, user id, sequence copy", 0, 0, 0,
       Bytes()
           .U8(16)
           .U8(1)
           .U8(33)
           .U8(17)
           .U8(8)
           .U32(0x01020304)
           .U32(0x05060708)
           .U8(19)
           .U8(2)
           .U16(1000)
           .U8(0)
           .U8(0)
           .U8(0)
           .data},
      {"level source and embedded data", 2, 0, 1,
       Bytes()
           .U8(16)
           .U8(1)
           .U8(33)
           .U8(17)
           .U8(8)
           .U32(0x01020304)
           .U32(0x05060708)
           .U8(19)
           .U8(2)
           .U16(1000)
           .U8(20)
           .U8(1)
           .U8(2)
           .U8(22)
           .U8(2)
           .U8(0x5A)
           .U8(0xC3)
           .data},
      {"forced forwarding sends 0 and the true level", 3, 1, 0,
       Bytes()
           .U8(16)
           .U8(1)
           .U8(0)
           .U8(17)
           .U8(8)
           .U32(0x01020304)
           .U32(0x05060708)
           .U8(19)
           .U8(2)
           .U16(1000)
           .U8(21)
           .U8(1)
           .U8(33)
           .data},
  };
  for (const Case& c : cases) {
    // Marks the stream as not yet started, so every case begins again at sequence 1000 and
    // timestamp 5000 although the session is shared.
    session_->pstLocal->ucFirstSend = 1;
    auto p = Frame(0, 1, 3);
    // A mark of 2 adds element 20 and a mark of 0 adds none. In the forced case the mark is 3, yet
    // element 21 with the true level appears and element 20 does not.
    p->ucMuteMark = c.muteMark;
    p->ucLevelOff = c.forced;
    OXE_RtpInfo_SetEmbFlag(p.get(), c.embFlag);
    // The two bytes are set in every case, but element 22 is expected only where the flag is 1.
    OXE_RtpInfo_SetEmbBytes(p.get(), 0x5A, 0xC3);
    ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0) << c.name;
    Bytes want;
    // 0x90 is version 2 plus the extension bit. The extension length counts 32-bit words without
    // its own four-byte header, so a 20-byte area gives 5.
    want.U8(0x90)
        .U8(0x80 | 111)
        .U16(1000)
        .U32(5000)
        .U32(kLocalSsrc)
        .U16(0x1000)
        .U16(static_cast<uint32_t>(c.area.size() / 4));
    want.data.insert(want.data.end(), c.area.begin(), c.area.end());
    want.U8(0xA0).U8(0xA1).U8(0xA2);
    EXPECT_EQ(netate_test::Wire(p.get()), want.data) << c.name;
  }
}

TEST_F(RtpPackTest, SequenceAndTimestampFollowTheFrames) {
  // Timestamps follow the distance between media times, not their absolute value: 320 maps to
  // 5000, so 1920 maps to 5000 + 1600 = 6600. A frame with newSeq 0 repeats the sequence number
  // while its timestamp still advances.
  struct Step {
    uint32_t mediaTs, newSeq;
    uint16_t wantSeq;
    uint32_t wantTs;
  } steps[] = {
      {320, 1, 1000, 5000},   // first packet: the base values
      {640, 1, 1001, 5320},   // +320
      {960, 0, 1001, 5640},   // no new sequence number
      {1920, 1, 1002, 6600},  // a longer step
  };
  for (const Step& s : steps) {
    auto p = Frame(s.mediaTs, s.newSeq);
    ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
    EXPECT_EQ(p->usSeqNum, s.wantSeq) << s.mediaTs;
    EXPECT_EQ(p->uiTimeStamp, s.wantTs) << s.mediaTs;
  }
  // Start again: the next packet continues after the packet size.
  OXE_RtpSession_RestartLocal(session_, 960);
  // The media time jumps from 1920 to 50000, and the jump must not reach the wire. Only the 960
  // given to the restart is added, while the sequence simply goes on from 1002 to 1003.
  auto p = Frame(50000);
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
  EXPECT_EQ(p->usSeqNum, 1003);
  EXPECT_EQ(p->uiTimeStamp, 6600u + 960u);
}

TEST_F(RtpPackTest, SequenceWrapsAt65536) {
  session_->pstLocal->usBaseSeq = 65535;
  auto a = Frame(0);
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, a.get()), 0);
  auto b = Frame(160);
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, b.get()), 0);
  EXPECT_EQ(a->usSeqNum, 65535);
  EXPECT_EQ(b->usSeqNum, 0);
}

TEST_F(RtpPackTest, OversizedFrameIsRefusedAndNullArgumentsAnswer2) {
  // 1989 bytes plus the 12-byte header make 2001, one over the limit; the 1988-byte frame below
  // lands exactly on 2000.
  auto p = Frame(0, 1, 1989);
  EXPECT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), OXE_RTP_ERR_PACKET);
  // The flag still being set means a refused first frame leaves the next good one to start at the
  // base values.
  EXPECT_EQ(session_->pstLocal->ucFirstSend, 1) << "nothing was consumed";
  EXPECT_EQ(PrepareInfoBeforePackRtp(nullptr, p.get()), OXE_RTP_ERR_ARG);
  EXPECT_EQ(PrepareInfoBeforePackRtp(session_, nullptr), OXE_RTP_ERR_ARG);
  auto q = Frame(0, 1, 1988);
  EXPECT_EQ(PrepareInfoBeforePackRtp(session_, q.get()), 0);
  EXPECT_EQ(q->uiDataLen, 2000u);
}

TEST_F(RtpPackTest, ParseReadsBackWhatWasPacked) {
  OXE_RtpSession_EnableRtpExtension(session_, 1);
  auto p = Frame(0, 1, 20);
  p->ucMuteMark = 1;
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
  auto r = NewPacket();
  netate_test::Load(r.get(), netate_test::Wire(p.get()));
  // A second session plays the receiver, with SSRCs of its own, so the sender's SSRC can only have
  // come from the packet.
  OXE_RTP_SESSION_STRU* rx = nullptr;
  ASSERT_EQ(GenerateCNAME(&rx, 0x999, 0x998), 0);
  ASSERT_EQ(ParseRtpUpdateSource(rx, r.get()), 0);
  EXPECT_EQ(r->usSeqNum, 1000);
  EXPECT_EQ(r->uiTimeStamp, 5000u);
  EXPECT_EQ(r->uiSsrc, kLocalSsrc);
  EXPECT_EQ(r->ucMarker, 1);
  EXPECT_EQ(r->ucPayloadType, 111);
  EXPECT_EQ(r->uiPayloadLen, 20u);
  EXPECT_EQ(r->pucPayload[0], 0xA0);
  EXPECT_EQ(r->ucAudioLevel, 33);
  EXPECT_EQ(r->ullUserId, 0x0102030405060708ull);
  EXPECT_EQ(r->usCarriedSeq, 1000);
  EXPECT_EQ(r->ucMuteMark, 1);
  EXPECT_EQ(rx->uiRemoteSsrc, kLocalSsrc);
  // The count of 1 shows that parsing registered the sender as a source and counted this packet
  // for it.
  OXE_RTP_SOURCE_STRU* src = LookupSource(rx, kLocalSsrc, clock_.Now());
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(src->uiRecvPackets, 1u);
  OXE_RtpSession_Release(rx);
}

// Builds a 12-byte header from the given first byte, then optional middle bytes such as a CSRC
// list or extension, then the payload. The caller must keep first byte and middle consistent, or
// break them on purpose.
std::vector<uint8_t> Rtp(uint8_t first, size_t payload, std::vector<uint8_t> middle = {}) {
  Bytes b;
  b.U8(first).U8(0).U16(7).U32(1234).U32(0x55);
  b.data.insert(b.data.end(), middle.begin(), middle.end());
  b.Fill(payload, 0x11);
  return b.data;
}

TEST(RtpParseTest, MalformedPacketsAreRefusedWith4) {
  // The last byte of a padded packet is its padding count: of four trailing bytes, 4 leaves
  // nothing and is refused, while 2 leaves two payload bytes and passes. First byte 0x8F announces
  // 15 CSRC entries, 60 bytes, where only 20 follow.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t want;
  } cases[] = {
      {"11 bytes", std::vector<uint8_t>(11, 0x80), OXE_RTP_ERR_PACKET},
      {"header only, no payload", Rtp(0x80, 0), OXE_RTP_ERR_PACKET},
      {"2000 bytes, payload 1988", Rtp(0x80, 1988), OXE_RTP_OK},
      {"version 1", Rtp(0x40, 10), OXE_RTP_ERR_PACKET},
      {"version 3", Rtp(0xC0, 10), OXE_RTP_ERR_PACKET},
      {"padding covers the payload",
       Bytes().U8(0xA0).U8(0).U16(7).U32(1).U32(2).U8(1).U8(2).U8(3).U8(4).data,
       OXE_RTP_ERR_PACKET},
      {"padding count beyond the packet",
       Bytes().U8(0xA0).U8(0).U16(7).U32(1).U32(2).U8(1).U8(2).U8(3).U8(200).data,
       OXE_RTP_ERR_PACKET},
      {"padding leaves payload",
       Bytes().U8(0xA0).U8(0).U16(7).U32(1).U32(2).U8(1).U8(2).U8(0).U8(2).data, OXE_RTP_OK},
      {"CSRC list beyond the packet", Rtp(0x8F, 20), OXE_RTP_ERR_PACKET},
      {"CSRC list then payload", Rtp(0x81, 4, Bytes().U32(9).data), OXE_RTP_OK},
      {"extension header cut", Rtp(0x90, 0, Bytes().U16(0x1000).data), OXE_RTP_ERR_PACKET},
      {"extension longer than the packet", Rtp(0x90, 4, Bytes().U16(0x1000).U16(5).data),
       OXE_RTP_ERR_PACKET},
      {"extension leaves no payload", Rtp(0x90, 0, Bytes().U16(0x1000).U16(1).U32(0).data),
       OXE_RTP_ERR_PACKET},
  };
  OXE_RTP_SESSION_STRU* s = nullptr;
  ASSERT_EQ(GenerateCNAME(&s, 1, 2), 0);
  for (const Case& c : cases) {
    auto p = NewPacket();
    netate_test::Load(p.get(), c.bytes);
    EXPECT_EQ(ParseRtpUpdateSource(s, p.get()), c.want) << c.name;
  }
  auto p = NewPacket();
  netate_test::Load(p.get(), Rtp(0x80, 1989));
  // 12 + 1989 = 2001 bytes, one more than the longest packet accepted in the table.
  p->uiDataLen = 2001;
  EXPECT_EQ(ParseRtpUpdateSource(s, p.get()), OXE_RTP_ERR_PACKET) << "2001 bytes";
  EXPECT_EQ(ParseRtpUpdateSource(nullptr, p.get()), OXE_RTP_ERR_ARG);
  EXPECT_EQ(ParseRtpUpdateSource(s, nullptr), OXE_RTP_ERR_ARG);
  OXE_RtpSession_Release(s);
}

TEST(RtpParseTest, ExtensionElementsAreReadSkippedAndBounded) {
  // Level 0x85 reads as 5 because the top bit is dropped. Where no element is read, the level is
  // 127 and the sequence copy 0. In the skipping case the opaque data itself looks like a level
  // element of 2, so a parser that ignored lengths would not report 4.
  struct Case {
    const char* name;
    uint16_t profile;
    std::vector<uint8_t> area;
    uint8_t wantLevel;
    uint16_t wantSeqCopy;
  } cases[] = {
      {"level and sequence copy", 0x1000,
       Bytes().U8(16).U8(1).U8(0x85).U8(19).U8(2).U16(77).U8(0).data, 5, 77},
      {"zero bytes between elements", 0x1000,
       Bytes().U8(0).U8(0).U8(16).U8(1).U8(9).U8(0).U8(19).U8(2).U16(78).U8(0).U8(0).data, 9, 78},
      {"unknown and opaque types skipped by length", 0x1000,
       Bytes().U8(1).U8(3).U8(16).U8(1).U8(2).U8(99).U8(1).U8(16).U8(16).U8(1).U8(4).U8(0).data, 4,
       0},
      {"other profile skipped as a whole", 0xBEDE, Bytes().U8(16).U8(1).U8(9).U8(0).data, 127, 0},
      {"element running past the area", 0x1000,
       Bytes().U8(16).U8(1).U8(6).U8(19).U8(7).U16(1).U8(0).data, 6, 0},
      {"type byte alone at the end", 0x1000, Bytes().U8(16).U8(1).U8(6).U8(17).data, 6, 0},
      {"user id too short is not read", 0x1000,
       Bytes().U8(17).U8(2).U8(1).U8(2).U8(16).U8(1).U8(3).U8(0).data, 3, 0},
  };
  for (const Case& c : cases) {
    Bytes b;
    // The word count is a plain division, so each area must be a multiple of four bytes; a
    // remainder would be taken for payload.
    b.U8(0x90).U8(8).U16(1).U32(2).U32(3).U16(c.profile).U16(
        static_cast<uint32_t>(c.area.size() / 4));
    b.data.insert(b.data.end(), c.area.begin(), c.area.end());
    b.Fill(5, 0x33);
    auto p = NewPacket();
    netate_test::Load(p.get(), b.data);
    // Calls the header parser directly, which needs no session. A damaged element ends or skips
    // element reading but does not fail the packet.
    ASSERT_EQ(OXE_Rtp_ParseHeader(p.get()), 0) << c.name;
    EXPECT_EQ(p->ucAudioLevel, c.wantLevel) << c.name;
    EXPECT_EQ(p->usCarriedSeq, c.wantSeqCopy) << c.name;
    // The payload stays at five bytes in every case, since its start depends on the extension
    // length and not on the elements inside.
    EXPECT_EQ(p->uiPayloadLen, 5u) << c.name;
  }
}

TEST_F(RtpPackTest, PackAndParseAllocateNothingAfterWarmUp) {
  OXE_RtpSession_EnableRtpExtension(session_, 1);
  auto p = Frame(0);
  auto r = NewPacket();
  OXE_RTP_SESSION_STRU* rx = nullptr;
  ASSERT_EQ(GenerateCNAME(&rx, 0x999, 0x998), 0);
  ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
  netate_test::Load(r.get(), netate_test::Wire(p.get()));
  ASSERT_EQ(ParseRtpUpdateSource(rx, r.get()), 0);  // creates the source
  // Counting starts only after one full pack and parse, so first-use allocations stay out of the
  // result.
  rtc_testing::AllocScope scope;
  for (uint32_t i = 1; i < 100; ++i) {
    // The previous pack moved the payload behind the header, so pointer and length are reset each
    // round. The payload bytes are then old header bytes, which does not matter when only
    // allocations are counted.
    p->pucPayload = p->aucData;
    p->uiPayloadLen = 20;
    p->uiMediaTimeStamp = 160 * i;
    PrepareInfoBeforePackRtp(session_, p.get());
    // Copies directly between the two existing buffers, because going through a byte vector would
    // itself allocate and spoil the count.
    std::memcpy(r->aucData, p->aucData, p->uiDataLen);
    r->uiDataLen = p->uiDataLen;
    ParseRtpUpdateSource(rx, r.get());
  }
  EXPECT_EQ(scope.Count(), 0u);
  OXE_RtpSession_Release(rx);
}

TEST_F(RtpPackTest, DissectorAgreesOnPackedPackets) {
  if (!netate_test::HaveTshark()) GTEST_SKIP() << "tshark not installed";
  OXE_RtpSession_EnableRtpExtension(session_, 1);
  rtc_testing::TempDir dir("netate_rtp_pcap");
  const std::string file = dir.File("rtp.pcap");
  {
    // The writer lives in an inner scope, so it is destroyed before the dissector opens the file.
    netate_test::PcapWriter pcap(file);
    ASSERT_TRUE(pcap.ok());
    // Starting at 65534 makes four packets cross the wrap: 65534, 65535, 0, 1.
    session_->pstLocal->usBaseSeq = 65534;
    for (uint32_t i = 0; i < 4; ++i) {
      auto p = Frame(160 * i);
      p->ucMarker = i == 0 ? 1 : 0;
      // Only the last packet carries a mute mark, which is why its line alone lists element 20
      // with length 1.
      p->ucMuteMark = i == 3 ? 2 : 0;
      ASSERT_EQ(PrepareInfoBeforePackRtp(session_, p.get()), 0);
      // The port has to match the decode rule passed to the dissector below, or the packets would
      // not be read as RTP.
      pcap.Add(netate_test::Wire(p.get()), 40000);
    }
  }
  const auto lines =
      netate_test::Dissect(file, "-d udp.port==40000,rtp",
                           {"rtp.seq", "rtp.timestamp", "rtp.marker", "rtp.p_type", "rtp.ssrc",
                            "rtp.ext.profile", "rtp.ext.rfc5285.id", "rtp.ext.rfc5285.len"});
  ASSERT_EQ(lines.size(), 4u);
  // Columns follow the order of the requested fields. The padding zeros after the elements do not
  // show up as elements of their own.
  EXPECT_EQ(lines[0], "65534|5000|1|111|0x0a0b0c0d|0x1000|16,17,19|1,8,2");
  EXPECT_EQ(lines[1], "65535|5160|0|111|0x0a0b0c0d|0x1000|16,17,19|1,8,2");
  EXPECT_EQ(lines[2], "0|5320|0|111|0x0a0b0c0d|0x1000|16,17,19|1,8,2");
  EXPECT_EQ(lines[3], "1|5480|0|111|0x0a0b0c0d|0x1000|16,17,19,20|1,8,2,1");
}

}  // namespace

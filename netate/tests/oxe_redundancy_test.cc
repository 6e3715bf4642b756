// Redundancy: RED encoding from the send history, decoding into the reorder
// buffer, in-order release, and an independent dissection of the RED layout.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_redundancy.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace oxe_redundancy_test {
namespace {

using netate_test::Bytes;
using netate_test::NewPacket;

// No test passes this number to the encoder, and one test alone changes the receiver's, so it has
// to match the payload type that OXE_Red_Create sets by default.
constexpr uint8_t kRedPt = 127;
constexpr uint8_t kOpusPt = 111;

// Sender and receiver share nothing but bytes: tx_ numbers a frame, red_ turns it into RED from
// its history, and rx_ rebuilds frames from the wire. A value seen on the rx_ side has therefore
// crossed the wire.
class RedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GenerateCNAME(&tx_, 0x1234, 0x5678), 0);
    // With these bases Send(i) yields sequence number 100 + i and timestamp 10000 + tsStep * i, so
    // Send(10) is 110 at 13200. The expectations below are worked out from them.
    tx_->pstLocal->usBaseSeq = 100;
    tx_->pstLocal->uiBaseTs = 10000;
    ASSERT_EQ(OXE_Red_Create(&red_), 0);
    ASSERT_EQ(OXE_Red_Create(&rx_), 0);
    // The receiver holds a frame behind a gap for depth times this duration, so 20 ms at depth 2
    // gives the 40 ms that the gap test measures.
    OXE_Red_SetPacketDuration(rx_, 20);
  }
  void TearDown() override {
    OXE_Red_Destroy(red_);
    OXE_Red_Destroy(rx_);
    OXE_RtpSession_Release(tx_);
  }
  // Packs frame i (payload of `length` bytes, each byte = i) and encodes it.
  std::unique_ptr<OXE_Packet> Send(uint32_t i, uint32_t length = 10, uint32_t tsStep = 320) {
    // Payload bytes, media timestamp and audio level all derive from i, so a block found in a
    // later packet can be traced to the frame it came from.
    auto p = NewPacket();
    std::memset(p->aucData, static_cast<int>(i), length);
    p->pucPayload = p->aucData;
    p->uiPayloadLen = length;
    p->ucPayloadType = kOpusPt;
    p->uiNewSeq = 1;
    p->uiMediaTimeStamp = tsStep * i;
    p->ucAudioLevel = static_cast<uint8_t>(i);
    // Numbering has to come before encoding, because the RED offsets are differences between the
    // timestamps set here.
    EXPECT_EQ(PrepareInfoBeforePackRtp(tx_, p.get()), 0);
    uint32_t length2 = 0;
    EXPECT_EQ(OXE_Red_Encode(red_, p.get(), &length2), 0);
    EXPECT_EQ(length2, p->uiDataLen);
    return p;
  }
  // The receive side: parse and decode.
  int32_t Receive(const std::vector<uint8_t>& wire) {
    auto p = NewPacket();
    netate_test::Load(p.get(), wire);
    if (OXE_Rtp_ParseHeader(p.get()) != 0) return -1;
    // The arrival time is handed in here, while OXE_Red_Release takes none and follows the virtual
    // clock, so a test moves the hold along with clock_.Advance.
    return OXE_Red_Decode(rx_, p.get(), p->uiDataLen, clock_.Now());
  }
  std::vector<uint16_t> ReleaseAll() {
    // Each call releases at most one frame into the same packet, so its sequence number is copied
    // out before the next call. A ready value of 0 means that nothing more may leave at this clock
    // reading.
    std::vector<uint16_t> out;
    auto p = NewPacket();
    uint32_t length = 0, ready = 0;
    for (;;) {
      OXE_Red_Release(rx_, p.get(), &length, &ready);
      if (ready == 0) break;
      out.push_back(p->usSeqNum);
    }
    return out;
  }

  netate_test::VirtualClock clock_{7000000};
  OXE_RTP_SESSION_STRU* tx_ = nullptr;
  OXE_RED_STRU* red_ = nullptr;
  OXE_RED_STRU* rx_ = nullptr;
};

TEST_F(RedTest, DepthTwoCarriesTheTwoPreviousFramesOnceTheHistoryIsFull) {
  OXE_Red_SetDepth(red_, 2);
  // Ten plain frames fill the history. Each is the 12-byte RTP header plus 10 payload bytes, which
  // makes 22.
  for (uint32_t i = 0; i < 10; ++i) {
    auto p = Send(i);
    EXPECT_EQ(p->ucPayloadType, kOpusPt) << "mode 0 sends plain packets until the history fills";
    EXPECT_EQ(p->uiDataLen, 22u);
  }
  auto p = Send(10);
  // Blocks go oldest first. Each 4-byte header holds a set top bit, 7 bits of payload type, a
  // 14-bit timestamp offset and a 10-bit length. Frame 8 lies 13200 - 12560 = 640 back and frame 9
  // lies 320 back. The one-byte primary header has its top bit clear and ends the header list.
  const std::vector<uint8_t> want = Bytes()
                                        .U8(0x80)
                                        .U8(kRedPt)
                                        .U16(110)
                                        .U32(10000 + 3200)
                                        .U32(0x1234)
                                        .U32(0x80000000u | 111u << 24 | 640u << 10 | 10u)
                                        .U32(0x80000000u | 111u << 24 | 320u << 10 | 10u)
                                        .U8(kOpusPt)
                                        .Fill(10, 8)
                                        .Fill(10, 9)
                                        .Fill(10, 10)
                                        .data;
  EXPECT_EQ(netate_test::Wire(p.get()), want);
  EXPECT_EQ(OXE_Red_GetMaxDepth(red_), 2u);
}

TEST_F(RedTest, FramesTooFarBackAreLeftOut) {
  OXE_Red_SetDepth(red_, 2);
  for (uint32_t i = 0; i < 10; ++i) Send(i);  // media timestamps 0 .. 2880
  // The next frame lies 16384 after frame 8 and 16064 after frame 9.
  auto q = NewPacket();
  std::memset(q->aucData, 0xEE, 10);
  q->pucPayload = q->aucData;
  q->uiPayloadLen = 10;
  q->ucPayloadType = kOpusPt;
  q->uiNewSeq = 1;
  // The offset field has 14 bits and ends at 16383. Frame 8 at 2560 is 16384 back, one too many,
  // while frame 9 at 2880 is 16064 back and still fits.
  q->uiMediaTimeStamp = 2560 + 16384;
  ASSERT_EQ(PrepareInfoBeforePackRtp(tx_, q.get()), 0);
  ASSERT_EQ(OXE_Red_Encode(red_, q.get(), nullptr), 0);
  ASSERT_EQ(q->ucPayloadType, kRedPt);
  // No extension is enabled in this test, so the RED payload starts right after the fixed 12-byte
  // header.
  const uint8_t* payload = q->aucData + 12;
  // Shifting by 10 drops the block length, and the mask keeps the offset without the payload type
  // above it.
  EXPECT_EQ((NetATE_Read32(payload) >> 10) & 0x3FFF, 16064u) << "only frame 9 remains";
  EXPECT_EQ(payload[4], kOpusPt) << "then the primary header";
}

TEST_F(RedTest, ModeOneSendsPrimaryOnlyRedUntilTheHistoryFills) {
  // Mode 1 uses the RED payload type from the first frame on, even with no history: the payload is
  // then a one-byte primary header and the 10 bytes of the frame.
  OXE_Red_SetMode(red_, 1);
  auto p = Send(0);
  const std::vector<uint8_t> want =
      Bytes().U8(0x80).U8(kRedPt).U16(100).U32(10000).U32(0x1234).U8(kOpusPt).Fill(10, 0).data;
  EXPECT_EQ(netate_test::Wire(p.get()), want);
  OXE_Red_SetMode(red_, 0);
  auto q = Send(1);
  EXPECT_EQ(q->ucPayloadType, kOpusPt) << "mode 0 without depth: untouched";
}

TEST_F(RedTest, ExtensionIsRebuiltWithOneLevelPerBlock) {
  OXE_RtpSession_EnableRtpExtension(tx_, 1);
  OXE_Red_SetDepth(red_, 1);
  for (uint32_t i = 0; i < 10; ++i) Send(i);
  auto p = Send(10);
  ASSERT_EQ(p->ucPayloadType, kRedPt);
  auto r = NewPacket();
  // The packet is parsed again from its bytes into a fresh one, so the checks read what was sent
  // and not fields the encoder left behind.
  netate_test::Load(r.get(), netate_test::Wire(p.get()));
  ASSERT_EQ(OXE_Rtp_ParseHeader(r.get()), 0);
  EXPECT_EQ(r->pucExtData[0], 16);
  EXPECT_EQ(r->pucExtData[1], 2) << "level of the block, then of the primary";
  // Send uses the frame number as level, hence 9 for the redundant frame and 10 for the primary.
  EXPECT_EQ(r->pucExtData[2], 9);
  EXPECT_EQ(r->pucExtData[3], 10);
  EXPECT_EQ(r->ucAudioLevel, 9) << "the first level byte is the packet's level";
}

TEST_F(RedTest, DecodeRestoresLostFramesInOrder) {
  OXE_Red_SetDepth(red_, 2);
  std::vector<std::vector<uint8_t>> wire;
  for (uint32_t i = 0; i < 20; ++i) wire.push_back(netate_test::Wire(Send(i).get()));
  // Frames 10.. carry two earlier ones. Lose 13 and 14: 15 and 16 restore them.
  std::vector<uint16_t> released;
  for (uint32_t i = 10; i < 20; ++i) {
    clock_.Advance(20);
    // The clock has already moved, so a lost packet still costs its 20 ms. Packet 15 carries
    // frames 13 and 14; packet 16 repeats 14, which must not come out twice.
    if (i == 13 || i == 14) continue;
    ASSERT_EQ(Receive(wire[i]), 0);
    for (uint16_t s : ReleaseAll()) released.push_back(s);
  }
  // One second is far beyond the 40 ms hold, so whatever is still buffered has to leave now.
  clock_.Advance(1000);
  for (uint16_t s : ReleaseAll()) released.push_back(s);
  std::vector<uint16_t> want;
  // The list starts at 108 because the first packet received, 110, brings frames 8 and 9 with it.
  for (uint16_t s = 108; s < 120; ++s) want.push_back(s);
  EXPECT_EQ(released, want) << "every frame once, in sequence order";
  // Nobody sets a depth on rx_; it learns 2 from the blocks it receives.
  EXPECT_EQ(OXE_Red_GetRecvDepth(rx_), 2u);
}

TEST_F(RedTest, NextFrameInSequenceLeavesAtOnceAFrameAfterAGapWaits) {
  OXE_Red_SetPacketDuration(rx_, 20);
  OXE_Red_SetDepth(red_, 2);
  std::vector<std::vector<uint8_t>> wire;
  for (uint32_t i = 0; i < 16; ++i) wire.push_back(netate_test::Wire(Send(i).get()));
  // The first packet brings 108 and 109 as well: 108, back-dated by the
  // whole hold (depth 2 x 20 ms), leaves, and the others follow in sequence.
  ASSERT_EQ(Receive(wire[10]), 0);
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{108, 109, 110}));
  // From then on each frame in sequence leaves in the round it arrived.
  for (uint32_t i = 11; i < 14; ++i) {
    clock_.Advance(20);
    ASSERT_EQ(Receive(wire[i]), 0);
    EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{static_cast<uint16_t>(100 + i)})) << i;
  }
  // A plain frame behind a gap (114 not yet here) waits for the hold, unless
  // the missing frame comes first.
  auto plain = [](uint16_t seq) {
    return Bytes().U8(0x80).U8(kOpusPt).U16(seq).U32(320u * seq).U32(0x1234).U8(1).data;
  };
  // The last frame released was 113, so 115 leaves a gap of one.
  ASSERT_EQ(Receive(plain(115)), 0);
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{})) << "115 waits for 114";
  clock_.Advance(5);
  ASSERT_EQ(Receive(plain(114)), 0);
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{114, 115})) << "the gap closed";
  ASSERT_EQ(Receive(plain(117)), 0);
  // The hold is 2 x 20 = 40 ms even though the latest packets were plain: at 39 ms frame 117 still
  // waits, and one millisecond later it leaves.
  clock_.Advance(39);
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{})) << "116 may still come";
  clock_.Advance(1);
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{117})) << "the hold is over";
}

TEST_F(RedTest, WithoutRedundancyEveryPacketIsReleasedAtOnce) {
  // With 100 as the RED type, neither 111 nor 127 is unpacked, so the learned depth stays 0 and
  // there is no hold.
  OXE_Red_SetPayloadType(rx_, 100);  // nothing received is RED
  // The timestamps are all 1, so the order of release can come only from the sequence numbers.
  for (uint16_t seq : {5, 7, 6}) {
    ASSERT_EQ(Receive(Bytes().U8(0x80).U8(kOpusPt).U16(seq).U32(1).U32(2).U8(1).data), 0);
  }
  // Zero depth: released at once in list order; 5 goes before 7 and 6 arrive.
  EXPECT_EQ(ReleaseAll(), (std::vector<uint16_t>{5, 6, 7}));
  // 6 again, released moments ago: dropped.
  ASSERT_EQ(Receive(Bytes().U8(0x80).U8(kOpusPt).U16(6).U32(1).U32(2).U8(1).data), 0);
  // The late duplicate was accepted with 0 but not stored. The maximum keeps its peak of 3 from
  // before the release.
  EXPECT_EQ(OXE_Red_GetOccupancy(rx_), 0u);
  EXPECT_EQ(OXE_Red_GetMaxOccupancy(rx_), 3u);
}

TEST_F(RedTest, InconsistentRedHeadersAreRefused) {
  // A set top bit promises another 4-byte header, and the blocks must leave at least one byte for
  // the primary. In the first case a block of 4 uses up all 4 bytes after the headers; in the last
  // a block of 2 out of 3 leaves 1.
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
    int32_t want;
  } cases[] = {
      {"block lengths reach the payload length",
       Bytes().U32(0x80000000u | 111u << 24 | 320u << 10 | 4u).U8(111).Fill(4, 1).data,
       OXE_NETATE_ERR_PARSE},
      {"block header cut short", Bytes().U8(0x80).U8(111).data, OXE_NETATE_ERR_PARSE},
      {"only block headers", Bytes().U32(0x80000000u | 1u).U32(0x80000000u | 1u).data,
       OXE_NETATE_ERR_PARSE},
      {"primary only", Bytes().U8(111).U8(1).U8(2).data, OXE_NETATE_OK},
      {"one block and a primary",
       Bytes().U32(0x80000000u | 111u << 24 | 320u << 10 | 2u).U8(111).U8(1).U8(2).U8(3).data,
       OXE_NETATE_OK},
  };
  for (const Case& c : cases) {
    Bytes b;
    b.U8(0x80).U8(kRedPt).U16(50).U32(5000).U32(9);
    b.data.insert(b.data.end(), c.payload.begin(), c.payload.end());
    EXPECT_EQ(Receive(b.data), c.want) << c.name;
  }
}

TEST_F(RedTest, EncodeDecodeReleaseAllocateNothing) {
  OXE_Red_SetDepth(red_, 3);
  std::vector<std::unique_ptr<OXE_Packet>> frames;
  // Send allocates packets, so the history is filled before the scope starts counting, and the two
  // packets used in the loop are made beforehand too.
  for (uint32_t i = 0; i < 12; ++i) frames.push_back(Send(i));
  auto p = NewPacket();
  auto out = NewPacket();
  rtc_testing::AllocScope scope;
  for (uint32_t i = 12; i < 200; ++i) {
    // One packet goes through encoding, parsing and decoding in place. Encoding changes its
    // payload type, so the input fields are set again in each round.
    std::memset(p->aucData, 1, 10);
    p->pucPayload = p->aucData;
    p->uiPayloadLen = 10;
    p->ucPayloadType = kOpusPt;
    p->uiNewSeq = 1;
    p->uiMediaTimeStamp = 320 * i;
    PrepareInfoBeforePackRtp(tx_, p.get());
    OXE_Red_Encode(red_, p.get(), nullptr);
    OXE_Rtp_ParseHeader(p.get());
    OXE_Red_Decode(rx_, p.get(), p->uiDataLen, clock_.Now());
    uint32_t length = 0, ready = 1;
    while (ready != 0) OXE_Red_Release(rx_, out.get(), &length, &ready);
    clock_.Advance(20);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

TEST_F(RedTest, DissectorAgreesOnTheRedLayout) {
  if (!netate_test::HaveTshark()) GTEST_SKIP() << "tshark not installed";
  OXE_Red_SetDepth(red_, 2);
  for (uint32_t i = 0; i < 10; ++i) Send(i);
  rtc_testing::TempDir dir("netate_red_pcap");
  const std::string file = dir.File("red.pcap");
  {
    // The inner block destroys the writer before the dissector opens the file.
    netate_test::PcapWriter pcap(file);
    // The last frame has 7 bytes against 10 in the history, so the block lengths 10,10 cannot be
    // mistaken for the primary's.
    pcap.Add(netate_test::Wire(Send(10, 7).get()), 42000);
  }
  const auto lines =
      netate_test::Dissect(file, "-d udp.port==42000,rtp -d rtp.pt==127,rtp_rfc2198",
                           {"rtp.seq", "rtp.p_type", "rtp.timestamp-offset", "rtp.block-length"});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "110|127,111,111,111|640,320|10,10") << lines[0];
}

}  // namespace
}  // namespace oxe_redundancy_test

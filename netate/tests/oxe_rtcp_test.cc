// RTCP of the network adaptation: the report schedule, SR/RR/SDES packing,
// the walk over received compound packets, round-trip times, BYE and
// timeouts, the feedback APP packet, and an independent dissection.
#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_net_stat.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtcp_app.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"
#include "platform/os/secure_random.h"
#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace {

using netate_test::Bytes;
using netate_test::NewPacket;

// A session has two SSRCs of its own: sender reports go out under kLocal, receiver reports and
// feedback under kReport. Blocks from the peer speak about kLocal, the one that sends media.
constexpr uint32_t kLocal = 0x0000AAAA;
constexpr uint32_t kReport = 0x0000BBBB;
constexpr uint32_t kRemote = 0x00005555;

// A receiver report from kRemote with one block about kLocal: fraction and
// cumulative lost in one word, extended highest sequence, jitter, LSR and
// DLSR. More packets of a compound may follow.
Bytes RemoteRr(uint32_t lost, uint32_t extHighest, uint32_t jitter, uint32_t lsr, uint32_t dlsr) {
  Bytes b;
  // 0x81 is version 2 with one report block. The length counts 32-bit words less one: 8 words, or
  // 32 bytes, give 7.
  b.U8(0x81).U8(201).U16(7).U32(kRemote).U32(kLocal);
  b.U32(lost).U32(extHighest).U32(jitter).U32(lsr).U32(dlsr);
  return b;
}

// The session keeps the pointer to net_ and reads loss and send counts from it when it builds
// reports. Tests feed packets in, step the virtual clock and ask the RTCP decision what to send
// into out_.
class RtcpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_RtpRtcp_SetIntervalCounter(2000000000u);
    // The statistics are a plain structure without a constructor, so they are cleared before the
    // session can read them.
    std::memset(&net_, 0, sizeof(net_));
    ASSERT_EQ(GenerateCNAME(&s_, kLocal, kReport), 0);
    OXE_RtpSession_Attach(s_, &net_, this, nullptr);
    out_ = NewPacket();
  }
  void TearDown() override { OXE_RtpSession_Release(s_); }

  // A remote RTP packet as the receive front handles it.
  void RecvRtp(uint16_t seq, uint32_t ts) {
    auto p = NewPacket();
    // The packet is 16 bytes, a 12-byte header and 4 of payload, which the statistics test counts
    // on.
    netate_test::Load(p.get(), Bytes().U8(0x80).U8(0).U16(seq).U32(ts).U32(kRemote).U32(0).data);
    // The receive time has to be set before the statistics run, since they work out gaps and
    // durations from it.
    p->uiRecvTime = clock_.Now();
    OXE_NetStat_Update_Statistics(&net_, p.get(), 0);
    // This step makes the SSRC known as the session's remote. Reports stay off until some packet
    // from the peer has done so.
    ASSERT_EQ(ParseRtpUpdateSource(s_, p.get()), 0);
  }
  int32_t Parse(const std::vector<uint8_t>& bytes) {
    auto p = NewPacket();
    netate_test::Load(p.get(), bytes);
    return OXE_RtpRtcp_ParseRtcpPacket(s_, p.get());
  }
  // Calls the RTCP decision every 20 ms until it answers `want` (at most
  // `limitMs`): the time it took, or -1.
  int64_t RunUntil(int32_t want, uint32_t limitMs, bool withRtp, uint16_t* seq = nullptr) {
    // The elapsed time is an unsigned difference, so it keeps growing when the clock wraps. A
    // start at 0xFFFFF000 wraps after 4096 ms, well inside a 10 s limit.
    const uint32_t start = clock_.Now();
    while (clock_.Now() - start <= limitMs) {
      if (withRtp) {
        // With withRtp set, seq must not be null. It is advanced after every packet, so on return
        // seq - 1 is the highest number received.
        RecvRtp(*seq, static_cast<uint32_t>(*seq) * 160u + 1);
        ++*seq;
      }
      // The clock is not moved after a match, so it still reads the time of the report and out_
      // still holds it. Results are multiples of the 20 ms step.
      if (OXE_RtpRtcp_RTCPCtrl(s_, out_.get()) == want) return clock_.Now() - start;
      clock_.Advance(20);
    }
    return -1;
  }
  // The look-up passes the current time and so counts as hearing from the source. Tests of
  // timeouts have to use Present instead, or they would keep the source alive.
  OXE_RTP_SOURCE_STRU* Remote() { return LookupSource(s_, kRemote, clock_.Now()); }
  // Finds a source without counting the look-up as hearing from it.
  bool Present(uint32_t ssrc) const {
    // Sources hang in hash buckets by SSRC modulo the table size, chained through pstNext, so one
    // bucket is enough to search.
    for (OXE_RTP_SOURCE_STRU* it = s_->apstBucket[ssrc % OXE_RTP_HASH_SIZE]; it != nullptr;
         it = it->pstNext) {
      if (it->uiSsrc == ssrc) return true;
    }
    return false;
  }

  netate_test::VirtualClock clock_{5000000};
  OXE_NETSTAT_STRU net_;
  OXE_RTP_SESSION_STRU* s_ = nullptr;
  std::unique_ptr<OXE_Packet> out_;
};

TEST_F(RtcpTest, NothingIsSentWhileTheRemoteIsUnknownOrRtcpIsOff) {
  // A session fresh from SetUp has heard from nobody, so the decision is to send nothing rather
  // than to report an error.
  EXPECT_EQ(OXE_RtpRtcp_RTCPCtrl(s_, out_.get()), OXE_RTP_NOTHING);
  EXPECT_EQ(OXE_RtpRtcp_RTCPCtrl(nullptr, out_.get()), OXE_RTP_ERR_ARG);
  EXPECT_EQ(OXE_RtpRtcp_RTCPCtrl(s_, nullptr), OXE_RTP_ERR_ARG);
}

TEST_F(RtcpTest, ReceiverReportScheduleAndBlocks) {
  uint16_t seq = 100;
  // RTP flows all the time, so a report block is there when the report falls due; without one no
  // receiver report would go out.
  const int64_t first = RunUntil(0, 10000, true, &seq);
  // Creation was at the start: the first report is due 2.93 to 3.08 s later.
  EXPECT_GE(first, 2930);
  EXPECT_LE(first, 3080);
  std::vector<uint8_t> wire = netate_test::Wire(out_.get());
  // A receiver report with one block takes 8 bytes of header and SSRC plus 24 of block, so the
  // SDES packet starts at byte 32.
  ASSERT_GE(wire.size(), 32u);
  EXPECT_EQ(wire[0], 0x81);
  EXPECT_EQ(wire[1], 201) << "no RTP sent: a receiver report";
  EXPECT_EQ(NetATE_Read32(&wire[4]), kReport);
  // Bytes 8 to 11 open the report block and name the source it is about.
  EXPECT_EQ(NetATE_Read32(&wire[8]), kRemote);
  EXPECT_EQ(wire[32 + 1], 202) << "SDES follows";
  // RunUntil raises seq after its last packet, hence seq - 1. The numbers have not wrapped, so the
  // cycle count in the upper half is 0.
  EXPECT_EQ(NetATE_Read32(&wire[16]), static_cast<uint32_t>(seq - 1)) << "extended highest";

  clock_.Advance(20);
  const int64_t second = RunUntil(0, 10000, true, &seq);
  // Later reports come at twice the first interval: 2 x 2930 = 5860, and 2 x 3080 plus one 20 ms
  // step = 6180.
  EXPECT_GE(second, 5860);
  EXPECT_LE(second, 6180);
}

// The millisecond clock is the wall clock truncated to 32 bits, so a
// session can be made at any reading, past 2^31 half of the time and just
// before the wrap now and then: its first report is due 2.93 to 3.08 s
// after creation whatever the reading (a next-report time left at 0 is
// never "before" a reading past 2^31, and no report, no block and no round
// trip ever came).
TEST_F(RtcpTest, TheFirstReportIsDueWhateverTheClockReads) {
  // The readings lie below 2^31, above it, and 4096 ms before the wrap to 0.
  for (uint32_t start : {5000000u, 2249642914u, 0xFFFFF000u}) {
    // The session from SetUp was created at another clock reading, so it is replaced by one made
    // after clock_.Set.
    OXE_RtpSession_Release(s_);
    s_ = nullptr;
    clock_.Set(start);
    OXE_RtpRtcp_SetIntervalCounter(2000000000u);
    std::memset(&net_, 0, sizeof(net_));
    ASSERT_EQ(GenerateCNAME(&s_, kLocal, kReport), 0);
    OXE_RtpSession_Attach(s_, &net_, this, nullptr);
    uint16_t seq = 100;
    // If no report came within 10 s the result would be -1, which fails the lower bound below.
    const int64_t first = RunUntil(0, 10000, true, &seq);
    EXPECT_GE(first, 2930) << "made at " << start;
    EXPECT_LE(first, 3080) << "made at " << start;
  }
}

TEST_F(RtcpTest, NoReportBlockMeansNoReceiverReport) {
  uint16_t seq = 1;
  RecvRtp(seq++, 1);
  ASSERT_GE(RunUntil(0, 4000, true, &seq), 0);
  // No RTP since: the next decision finds no report block and sends nothing.
  EXPECT_EQ(RunUntil(0, 12000, false), -1);
}

TEST_F(RtcpTest, ReportBlockCarriesLossFromTheStatistics) {
  uint16_t seq = 1000;
  for (int i = 0; i < 100; ++i, ++seq) {
    // Of the numbers 1000 to 1099, those ending in 3 are skipped, so 10 are missing.
    if (i % 10 != 3) RecvRtp(seq, 1 + 160u * seq);
    clock_.Advance(20);
  }
  clock_.Advance(2000);
  // Packet 1100 ends the run: 101 numbers expected from 1000 on, 91 received, 10 lost.
  RecvRtp(seq, 1 + 160u * seq);
  OXE_RTCP_REPORT_BLOCK blocks[OXE_RTCP_MAX_BLOCKS];
  ASSERT_EQ(BuildReportBlocks(s_, blocks, OXE_RTCP_MAX_BLOCKS, clock_.Now()), 1u);
  EXPECT_EQ(blocks[0].uiSsrc, kRemote);
  EXPECT_EQ(blocks[0].iCumLost, 10);
  // The fraction is in 1/256: 2560 / 101 = 25 after truncation. The percentage further down
  // truncates the same way, 1000 / 101 = 9.
  EXPECT_EQ(blocks[0].ucFraction, 10u * 256u / 101u);
  EXPECT_EQ(blocks[0].uiExtHighest, 1100u);
  // No sender report has come from the remote, so there is none to refer to and the field is 0.
  EXPECT_EQ(blocks[0].uiLsr, 0u);
  EXPECT_EQ(Remote()->ucRtpLosMea, 9) << "10 of 101";
}

TEST_F(RtcpTest, SenderReportAfterSendingRtp) {
  for (uint32_t i = 0; i < 10; ++i) {
    auto p = NewPacket();
    p->pucPayload = p->aucData;
    p->uiPayloadLen = 30;
    p->uiNewSeq = 1;
    p->uiMediaTimeStamp = 320 * i;
    ASSERT_EQ(PrepareInfoBeforePackRtp(s_, p.get()), 0);
    // Sent packets are counted in net_, not by the numbering above, and the sender report takes
    // its totals from there.
    OXE_NetStat_UpdateSendStatistics(&net_, p.get());
  }
  // The peer's RR makes its SSRC known.
  ASSERT_EQ(Parse(Bytes().U8(0x80).U8(201).U16(1).U32(kRemote).data), 0);
  EXPECT_EQ(s_->uiRemoteSsrc, kRemote);
  // No RTP has come in, yet a report goes out: having sent media makes it a sender report, which
  // needs no block.
  ASSERT_GE(RunUntil(0, 4000, false), 0);
  std::vector<uint8_t> wire = netate_test::Wire(out_.get());
  ASSERT_GE(wire.size(), 28u);
  // 0x80 is version 2 with a block count of 0.
  EXPECT_EQ(wire[0], 0x80);
  EXPECT_EQ(wire[1], 200);
  EXPECT_EQ(NetATE_Read32(&wire[4]), kLocal);
  EXPECT_EQ(NetATE_Read32(&wire[16]), s_->uiLastSentTs);
  EXPECT_EQ(NetATE_Read32(&wire[20]), 10u);
  // The octet count covers payload only, 10 x 30 = 300, without RTP headers.
  EXPECT_EQ(NetATE_Read32(&wire[24]), 300u);
}

TEST_F(RtcpTest, RoundTripFromReportBlocks) {
  const uint32_t now = clock_.Now();
  // Compact NTP is the middle 32 bits of the timestamp, in units of 1/65536 s. This value stands
  // for a sender report of ours that left 300 ms ago.
  const uint32_t lsr = OXE_RtpRtcp_CompactNtp(now - 300);
  // In those units 100 ms is 6553 after truncation. The round trip is now - LSR - DLSR = 300 - 100
  // = 200 ms, and the tolerance of 2 below absorbs the rounding.
  const uint32_t dlsr = 100 * 65536 / 1000;  // 100 ms
  struct Case {
    const char* name;
    uint32_t lsr, dlsr;
    bool wantRtt;
  } cases[] = {
      {"300 ms since our SR, held 100 ms", lsr, dlsr, true},
      {"DLSR 0 leaves the round trip", lsr, 0, false},
      {"LSR in the future", OXE_RtpRtcp_CompactNtp(now + 1000), dlsr, false},
  };
  for (const Case& c : cases) {
    // A new session for each case starts the round-trip count at 0. The clock does not move in
    // between, so now and lsr stay valid.
    TearDown();
    SetUp();
    // The first word packs the fraction 0x20 in its top byte and the cumulative loss 5 in the low
    // 24 bits.
    ASSERT_EQ(Parse(RemoteRr(0x20000005, 3000, 12, c.lsr, c.dlsr).data), 0) << c.name;
    OXE_RTP_SOURCE_STRU* src = Remote();
    ASSERT_NE(src, nullptr);
    EXPECT_EQ(src->ucRbFraction, 0x20) << c.name;
    if (c.wantRtt) {
      EXPECT_NEAR(src->uiRttLast, 200u, 2u) << c.name;
      EXPECT_EQ(src->uiRttCount, 1u);
    } else {
      // The case still parses with 0 and its loss fraction is taken over; only the round trip is
      // left out.
      EXPECT_EQ(src->uiRttCount, 0u) << c.name;
    }
  }
}

TEST_F(RtcpTest, SenderReportBeforeTheRemoteIsKnownEndsTheWalk) {
  // The words 1 to 5 are, in order, NTP seconds, NTP fraction, RTP timestamp, packet count and
  // octet count. The checks below look for 1 and 5 in their fields.
  const std::vector<uint8_t> sr =
      Bytes().U8(0x80).U8(200).U16(6).U32(kRemote).U32(1).U32(2).U32(3).U32(4).U32(5).data;
  // The walk stops without an error, and the unknown sender gets no entry in the source table.
  EXPECT_EQ(Parse(sr), 0);
  EXPECT_EQ(s_->uiSourceCount, 1u) << "only the table source of creation";
  RecvRtp(1, 1);
  // The same bytes are now taken in, because the RTP packet has made the remote known.
  EXPECT_EQ(Parse(sr), 0);
  EXPECT_EQ(Remote()->uiSrNtpSec, 1u);
  EXPECT_EQ(Remote()->uiSrOctets, 5u);
  EXPECT_EQ(Remote()->ucSrReceived, 1);
}

TEST_F(RtcpTest, SenderReportBlockAboutUsFillsTheRemoteFigures) {
  RecvRtp(1, 1);
  // Jitter arrives in timestamp units of the stream we send, so our send rate turns it into time:
  // 1600 / 16000 s = 100 ms.
  OXE_RtpSession_SetSendRate(s_, 16000);
  // Length 12 means 13 words, 52 bytes: 28 of sender report and 24 for the one block, which is
  // about kLocal.
  ASSERT_EQ(Parse(Bytes()
                      .U8(0x81)
                      .U8(200)
                      .U16(12)
                      .U32(kRemote)
                      .U32(0x10)
                      .U32(0x20)
                      .U32(0x30)
                      .U32(0x40)
                      .U32(0x50)
                      .U32(kLocal)
                      .U32(0x40FFFFFE)
                      .U32(70000)
                      .U32(1600)
                      .U32(0)
                      .U32(0)
                      .data),
            0);
  OXE_RTP_SOURCE_STRU* src = Remote();
  EXPECT_EQ(src->ucRbFraction, 0x40);
  // The low 24 bits are 0xFFFFFE. Their top bit is the sign, so they widen to -2 and not to
  // 16777214.
  EXPECT_EQ(src->iRbCumLost, -2) << "24-bit signed";
  EXPECT_EQ(src->uiRbExtHighest, 70000u);
  EXPECT_EQ(src->uiRbJitterMs, 100u) << "1600 units at 16 kHz";
  EXPECT_EQ(s_->uiSrBlocksAboutLocal, 1u);
  EXPECT_EQ(s_->stLastSr.uiPackets, 0x40u);
  // With a block about us in the last SR, RR blocks are not evaluated.
  ASSERT_EQ(Parse(RemoteRr(0x10000000, 1, 2, 0, 0).data), 0);
  EXPECT_EQ(Remote()->ucRbFraction, 0x40);
}

TEST_F(RtcpTest, SdesItemsAndPrivRoundTrip) {
  RecvRtp(1, 1);
  // Item type 1 holds the name. Type 8 is a private item of 7 bytes: a prefix length of 3, the
  // prefix RTT and the value 250. Zero bytes then end the chunk and pad the packet to 28 bytes,
  // which is length 6.
  ASSERT_EQ(Parse(Bytes()
                      .U8(0x81)
                      .U8(202)
                      .U16(6)
                      .U32(kRemote)
                      .U8(1)
                      .U8(5)
                      .Text("alice")
                      .U8(8)
                      .U8(7)
                      .U8(3)
                      .Text("RTT")
                      .Text("250")
                      .U8(0)
                      .U8(0)
                      .U8(0)
                      .U8(0)
                      .data),
            0);
  EXPECT_STREQ(Remote()->aacSdes[0], "alice");
  // The text 250 behind the RTT prefix is read as a number of milliseconds and becomes the
  // source's latest round trip.
  EXPECT_EQ(Remote()->uiRttLast, 250u);
}

TEST_F(RtcpTest, MalformedCompoundPacketsEndWith1) {
  // The remote must be known first: a sender report from an unknown peer ends the walk with 0, and
  // the case with missing SR blocks would not get its error.
  RecvRtp(1, 1);
  // Each length is checked against the bytes present. Two RR blocks need 8 + 48 = 56 bytes where
  // 32 are given, and one SR block needs 52 where 28 are given. Fewer than 4 bytes cannot hold an
  // RTCP header, so such a rest is ignored instead of refused.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t want;
  } cases[] = {
      {"3 bytes are ignored", {0x80, 201, 0}, OXE_RTP_OK},
      {"unknown type", Bytes().U8(0x80).U8(205).U16(1).U32(1).data, OXE_RTP_ERR_RTCP},
      {"bad version", Bytes().U8(0x40).U8(201).U16(1).U32(1).data, OXE_RTP_ERR_RTCP},
      {"RR blocks beyond the packet", Bytes().U8(0x82).U8(201).U16(13).U32(1).Fill(24, 0).data,
       OXE_RTP_ERR_RTCP},
      {"SR blocks beyond the packet", Bytes().U8(0x81).U8(200).U16(12).U32(1).Fill(20, 0).data,
       OXE_RTP_ERR_RTCP},
      {"SDES longer than the packet", Bytes().U8(0x81).U8(202).U16(9).U32(1).data,
       OXE_RTP_ERR_RTCP},
      {"SDES item beyond its packet",
       Bytes().U8(0x81).U8(202).U16(2).U32(1).U8(1).U8(9).U8('a').U8('b').data, OXE_RTP_ERR_RTCP},
      {"SDES unknown item type",
       Bytes().U8(0x81).U8(202).U16(2).U32(1).U8(9).U8(1).U8(0).U8(0).data, OXE_RTP_ERR_RTCP},
      {"BYE longer than the packet", Bytes().U8(0x81).U8(203).U16(4).U32(1).data, OXE_RTP_ERR_RTCP},
      {"APP shorter than its SSRC", Bytes().U8(0x80).U8(204).U16(0).data, OXE_RTP_ERR_RTCP},
      {"good RR then garbage", Bytes().U8(0x80).U8(201).U16(1).U32(7).U8(0x80).U8(99).U16(0).data,
       OXE_RTP_ERR_RTCP},
      {"trailing 3 bytes ignored", Bytes().U8(0x80).U8(201).U16(1).U32(7).U8(1).U8(2).U8(3).data,
       OXE_RTP_OK},
  };
  // The cases run one after the other on the same session, so a refused packet must not spoil the
  // parsing of the next one.
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), c.want) << c.name;
  EXPECT_EQ(OXE_RtpRtcp_ParseRtcpPacket(nullptr, out_.get()), OXE_RTP_ERR_ARG);
}

TEST_F(RtcpTest, PeerNamedSourcesAreBounded) {
  for (uint32_t ssrc = 1; ssrc <= OXE_RTP_MAX_SOURCES + 10; ++ssrc) {
    // The result is ignored on purpose, since the last calls go past the limit and fail.
    Parse(Bytes().U8(0x80).U8(201).U16(1).U32(0x10000 + ssrc).data);
  }
  // The entry made at creation counts too, so one peer fewer than the limit gets a place.
  EXPECT_EQ(s_->uiSourceCount, static_cast<uint32_t>(OXE_RTP_MAX_SOURCES));
  EXPECT_EQ(Parse(Bytes().U8(0x80).U8(201).U16(1).U32(0x90000).data), OXE_RTP_ERR_RTCP)
      << "a source that cannot be created ends the walk";
}

TEST_F(RtcpTest, ByeAndSilentSourcesTimeOut) {
  RecvRtp(1, 1);
  // A receiver report without blocks is enough to create a source for its sender.
  ASSERT_EQ(Parse(Bytes().U8(0x80).U8(201).U16(1).U32(0x777).data), 0);
  ASSERT_EQ(Parse(Bytes().U8(0x81).U8(203).U16(1).U32(0x777).data), 0);
  EXPECT_EQ(s_->uiByeCount, 1u);
  clock_.Advance(2100);
  // Sources are timed out inside the RTCP decision, so it is called for that effect and its result
  // does not matter here.
  OXE_RtpRtcp_RTCPCtrl(s_, out_.get());
  EXPECT_FALSE(Present(0x777)) << "BYE and 2001 ms of silence";
  // The remote has been silent for the same 2.1 s but sent no BYE, so the short limit does not
  // apply to it.
  ASSERT_TRUE(Present(kRemote));
  // The remote source stays while heard from; silent for more than five
  // intervals it goes, the creation source (first SSRC) stays.
  uint32_t start = clock_.Now();
  // At intervals of about 6 s, five of them take some 30 s, which 40 s without any packet exceeds.
  while (clock_.Now() - start < 40000) {
    clock_.Advance(1001);
    OXE_RtpRtcp_RTCPCtrl(s_, out_.get());
  }
  EXPECT_FALSE(Present(kRemote));
  EXPECT_TRUE(Present(kLocal));
}

// The network-adaptation core's hooks: it claims APP packets and supplies
// feedback, which is wrapped for versions below 28.
struct FakeCore {
  uint32_t version = 26;
  int claimed = 0;
  std::vector<uint8_t> lastApp;
};

int32_t PutRtcp(void* core, const uint8_t* app, uint32_t length, int32_t* claimed) {
  auto* c = static_cast<FakeCore*>(core);
  OXE_RTCP_FEEDBACK fb;
  // The bytes are copied, because the pointer leads into the packet being parsed.
  c->lastApp.assign(app, app + length);
  *claimed = OXE_RtcpApp_ParseFeedback(app, length, &fb);
  // The parser answers 0 or 1, so the sum is the number of packets claimed.
  c->claimed += *claimed;
  return 0;
}

int32_t GetFeedback(void* core, OXE_Packet* packet, uint32_t* version) {
  auto* c = static_cast<FakeCore*>(core);
  OXE_RTCP_FEEDBACK fb = {};
  // Version goes into the packet as its subtype and also back through the out parameter, by which
  // the session decides whether to wrap it.
  fb.ucVersion = static_cast<uint8_t>(c->version);
  fb.ucName = 'S';
  fb.uiMediaSsrc = kRemote;
  // Categories count from 0 for a length of 1, so this reads as three bursts of a single packet
  // with a share of 60 per mille. Index 9 gathers lengths of 10 and more.
  fb.ausBurstCount[0] = 3;
  fb.ausBurstShare[0] = 60;
  fb.ausRunCount[9] = 1;
  fb.ausRunShare[9] = 900;
  fb.ucDuration = 20;
  fb.usLastSeq = 4321;
  // The APP packet is written at the start of the buffer. Below version 28 the session sends it
  // behind a receiver report and an SDES packet.
  packet->uiDataLen = OXE_RtcpApp_PackFeedback(&fb, packet->aucData, OXE_PACKET_DATA_SIZE);
  *version = c->version;
  return 1;
}

TEST(RtcpAppTest, FeedbackWordsRoundTripPerVersion) {
  OXE_RTCP_FEEDBACK fb = {};
  fb.ucVersion = 26;
  fb.ucName = 'S';
  fb.uiMediaSsrc = 0x1234;
  fb.ausBurstCount[0] = 4;
  fb.ausBurstShare[0] = 80;
  fb.ausBurstCount[9] = 1;
  fb.ausBurstShare[9] = 240;
  fb.ausRunCount[8] = 2;  // runs of 9: arrive as category 0
  fb.ausRunShare[8] = 360;
  fb.ausRunCount[9] = 1;  // runs of 10 or more: arrive as category 1
  fb.ausRunShare[9] = 500;
  fb.ucDuration = 20;
  fb.usLastSeq = 65000;
  uint8_t buf[64];
  // The 12 bytes are the RTCP header, the SSRC and the name. Four categories have a count, and
  // each takes a word; the trailer is the fifth.
  const uint32_t n = OXE_RtcpApp_PackFeedback(&fb, buf, sizeof(buf));
  ASSERT_EQ(n, 12u + 5u * 4u);
  // The top two bits tell the words apart: 0 burst, 1 run, 2 trailer. Count starts at bit 14,
  // share fills the bits below. A burst category has four bits from 26, a run category three from
  // 27, so 8 << 27 falls onto the tag bit, already set, and reads back as 0, while 9 reads back as
  // 1. Words are ordered by category, burst before run.
  const std::vector<uint8_t> want = Bytes()
                                        .U8(0x80 | 26)
                                        .U8(204)
                                        .U16(7)
                                        .U32(0x1234)
                                        .U8('S')
                                        .Fill(3, 0)
                                        .U32((0u << 30) | (0u << 26) | (4u << 14) | 80u)
                                        .U32((1u << 30) | (8u << 27) | (2u << 14) | 360u)
                                        .U32((0u << 30) | (9u << 26) | (1u << 14) | 240u)
                                        .U32((1u << 30) | (9u << 27) | (1u << 14) | 500u)
                                        .U32((2u << 30) | (20u << 22) | (65000u << 6))
                                        .data;
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + n), want);
  OXE_RTCP_FEEDBACK back;
  ASSERT_EQ(OXE_RtcpApp_ParseFeedback(buf, n, &back), 1);
  EXPECT_EQ(back.ausBurstCount[0], 4);
  EXPECT_EQ(back.ausBurstCount[9], 1);
  EXPECT_EQ(back.ausRunCount[0], 2) << "category 8 folds onto 0";
  EXPECT_EQ(back.ausRunCount[1], 1) << "category 9 folds onto 1";
  EXPECT_EQ(back.usLastSeq, 65000);
  EXPECT_EQ(back.ucDuration, 20);

  fb.ucVersion = 27;  // three categories with 13-bit counts
  // 5000 fits into 13 bits, which end at 8191.
  fb.ausBurstCount[2] = 5000;
  const uint32_t m = OXE_RtcpApp_PackFeedback(&fb, buf, sizeof(buf));
  ASSERT_EQ(OXE_RtcpApp_ParseFeedback(buf, m, &back), 1);
  EXPECT_EQ(back.ucVersion, 27);
  // The single burst left in category 9 from above is added to the 5000. The runs add up likewise,
  // 2 from category 8 and 1 from category 9.
  EXPECT_EQ(back.ausBurstCount[2], 5001) << "categories 2..9 summed";
  EXPECT_EQ(back.ausRunCount[2], 3);
}

TEST(RtcpAppTest, OnlyFeedbackPacketsAreClaimed) {
  // The first byte is 0x80 plus the subtype: 0x9A is 26, 0x9F is 31 and 0x99 is 25. Length 3 means
  // 16 bytes, one word after the name; length 2 leaves no word, and length 9 asks for 40 bytes
  // where 16 exist.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t want;
  } cases[] = {
      {"short term",
       Bytes().U8(0x9A).U8(204).U16(3).U32(1).U8('S').Fill(3, 0).U32(0x80000000u).data, 1},
      {"long term", Bytes().U8(0x9F).U8(204).U16(3).U32(1).U8('L').Fill(3, 0).U32(0).data, 1},
      {"subtype 25", Bytes().U8(0x99).U8(204).U16(3).U32(1).U8('S').Fill(3, 0).U32(0).data, 0},
      {"other name", Bytes().U8(0x9A).U8(204).U16(3).U32(1).Text("QOS ").U32(0).data, 0},
      {"no payload", Bytes().U8(0x9A).U8(204).U16(2).U32(1).U8('S').Fill(3, 0).data, 0},
      {"payload beyond the bytes",
       Bytes().U8(0x9A).U8(204).U16(9).U32(1).U8('S').Fill(3, 0).U32(0).data, 0},
  };
  for (const Case& c : cases) {
    OXE_RTCP_FEEDBACK fb;
    EXPECT_EQ(OXE_RtcpApp_ParseFeedback(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &fb),
              c.want)
        << c.name;
  }
}

TEST_F(RtcpTest, FeedbackIsWrappedBelowVersion28AndClaimedOnReceipt) {
  FakeCore core;
  const OXE_RTP_CORE_HOOKS hooks = {&PutRtcp, &GetFeedback};
  OXE_RtpSession_Attach(s_, &net_, &core, &hooks);
  // Feedback too needs a known remote, so one RTP packet comes first.
  RecvRtp(1, 1);
  // The clock has not moved since creation, so feedback does not wait for the report schedule.
  ASSERT_EQ(OXE_RtpRtcp_RTCPCtrl(s_, out_.get()), OXE_RTP_FEEDBACK_READY);
  std::vector<uint8_t> wire = netate_test::Wire(out_.get());
  EXPECT_EQ(wire[1], 201);
  // The leading report is the shortest there is: no blocks, type 201 and length 1, thus 8 bytes.
  // The SDES packet therefore starts at byte 8.
  EXPECT_EQ(NetATE_Read32(&wire[0]), 0x80C90001u);
  EXPECT_EQ(NetATE_Read32(&wire[4]), kReport);
  EXPECT_EQ(wire[9], 202);
  // The length field counts words less one, so 4 * n + 4 is the full size and leads to the APP
  // packet.
  const uint32_t sdesLen = 4u * NetATE_Read16(&wire[10]) + 4u;
  EXPECT_EQ(wire[8 + sdesLen + 1], 204);
  // The session parses its own output, and the hook then gets the APP packet from the end of the
  // compound.
  EXPECT_EQ(Parse(wire), 0);
  EXPECT_EQ(core.claimed, 1);

  core.version = 28;
  ASSERT_EQ(OXE_RtpRtcp_RTCPCtrl(s_, out_.get()), OXE_RTP_FEEDBACK_READY);
  EXPECT_EQ(out_->aucData[1], 204) << "sent alone from version 28";
}

TEST_F(RtcpTest, StatisticsFromTheSessionAndTheNetwork) {
  uint16_t seq = 10;
  for (int i = 0; i < 50; ++i, ++seq) {
    // One packet out of 50 is left out, which gives 49 received, one lost, and a loss run of
    // length 1 in the first histogram slot.
    if (i != 20) RecvRtp(seq, 1 + 160u * seq);
    clock_.Advance(20);
  }
  // Round trips are entered directly: the latest is 80, the mean (120 + 80) / 2 = 100, and the
  // extremes are the two values themselves.
  OXE_RtpSession_NoteRtt(s_, Remote(), 120);
  OXE_RtpSession_NoteRtt(s_, Remote(), 80);
  NetATEStatistics st = {};
  OXE_RtpRtcpGetStats(s_, &st, 0);
  EXPECT_EQ(st.PktRecv, 49u);
  // Each packet counts with its 16 bytes and 42 more, so the total is 49 x 58 = 2842.
  EXPECT_EQ(st.ByteRecv, 49u * (16u + 42u));
  EXPECT_EQ(st.NetPktLos, 1u);
  EXPECT_EQ(st.PktLosHistogram[0], 1u);
  // The clock moves once more after the last packet, so 50 steps of 20 ms, 1000 ms, have passed
  // since the first.
  EXPECT_EQ(st.ActTime, 49u * 20u + 20u);
  EXPECT_EQ(st.Rtt, 80u);
  EXPECT_EQ(st.rttMea, 100u);
  EXPECT_EQ(st.RttMax, 120u);
  EXPECT_EQ(st.RttMin, 80u);
  // Packets 19 and 21 arrive 40 ms apart because 20 is missing; the other gaps are 20 ms.
  EXPECT_EQ(st.RxTtlMaxPktInrMs, 40u);
  NetATEStatistics off = {};
  // With 1 as the last argument the jitter is reported as 0.
  OXE_RtpRtcpGetStats(s_, &off, 1);
  EXPECT_EQ(off.Jitr, 0u);
}

TEST_F(RtcpTest, DissectorAgreesOnReportsAndFeedback) {
  if (!netate_test::HaveTshark()) GTEST_SKIP() << "tshark not installed";
  rtc_testing::TempDir dir("netate_rtcp_pcap");
  const std::string file = dir.File("rtcp.pcap");
  netate_test::PcapWriter pcap(file);
  ASSERT_TRUE(pcap.ok());
  // The CNAME is random for each session, so a fixed one is put in its place before the first
  // report to give the dissection a known text.
  std::strcpy(s_->pstLocal->aacSdes[0], "user@host");
  // 1: RR + SDES.
  uint16_t seq = 300;
  for (int i = 0; i < 20; ++i, ++seq) {
    // One packet is lost, which appears as the cumulative loss of 1 in the first line.
    if (i != 7) RecvRtp(seq, 1 + 160u * seq);
    clock_.Advance(20);
  }
  ASSERT_GE(RunUntil(0, 4000, true, &seq), 0);
  // The value is kept now, because seq moves on while later reports are awaited.
  const uint16_t highest = static_cast<uint16_t>(seq - 1);
  pcap.Add(netate_test::Wire(out_.get()), 41000);
  // 2: compound feedback (RR, SDES CNAME, APP).
  FakeCore core;
  const OXE_RTP_CORE_HOOKS hooks = {&PutRtcp, &GetFeedback};
  OXE_RtpSession_Attach(s_, &net_, &core, &hooks);
  ASSERT_EQ(OXE_RtpRtcp_RTCPCtrl(s_, out_.get()), OXE_RTP_FEEDBACK_READY);
  pcap.Add(netate_test::Wire(out_.get()), 41000);
  // 3: SR after sending.
  OXE_RtpSession_Attach(s_, &net_, nullptr, nullptr);
  auto p = NewPacket();
  p->pucPayload = p->aucData;
  p->uiPayloadLen = 40;
  ASSERT_EQ(PrepareInfoBeforePackRtp(s_, p.get()), 0);
  OXE_NetStat_UpdateSendStatistics(&net_, p.get());
  // The first report has already gone out, so the next is due about 6 s later and a limit of 4 s
  // would be too short.
  ASSERT_GE(RunUntil(0, 8000, true, &seq), 0);
  pcap.Add(netate_test::Wire(out_.get()), 41000);
  // The file is closed before the dissector reads it, since the writer lives on to the end of the
  // test.
  pcap.Close();

  const auto lines = netate_test::Dissect(
      file, "-d udp.port==41000,rtcp",
      {"rtcp.pt", "rtcp.senderssrc", "rtcp.ssrc.identifier", "rtcp.ssrc.cum_nr",
       "rtcp.ssrc.ext_high", "rtcp.sdes.text", "rtcp.app.name", "rtcp.app.subtype",
       "rtcp.sender.packetcount", "rtcp.sender.octetcount", "rtcp.app.data"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "201,202|0x0000bbbb|0x00005555,0x0000aaaa|1|" + std::to_string(highest) +
                          "|user@host|||||");
  // The APP name is "S" and three zero bytes, which the dissector does not
  // show as a name; the SSRC is the reported media sender's.
  // Payload: burst word (3 of 1, 60 per mille), run word of category 9
  // (folded onto 1), trailer (20 ms, window end 4321).
  EXPECT_EQ(lines[1],
            "201,202,204|0x0000bbbb|0x0000aaaa,0x00005555|||user@host||26|||"
            "0000c03c4800438485043840");
  EXPECT_EQ(lines[2].substr(0, 8), "200,202|");
  // One packet with 40 payload bytes was sent. Only this part is compared, because the other
  // fields of the sender report depend on when it was made.
  EXPECT_NE(lines[2].find("|1|40"), std::string::npos) << lines[2];
}

TEST_F(RtcpTest, ReceivedRtpAndRtcpAllocateNothingOnceSourcesExist) {
  // The first packet creates the source, and the allocation for it falls outside the scope.
  RecvRtp(1, 1);
  const std::vector<uint8_t> rr = RemoteRr(0x20000005, 3000, 12, 0, 0)
                                      .U8(0x81)
                                      .U8(202)
                                      .U16(3)
                                      .U32(kRemote)
                                      .U8(1)
                                      .U8(3)
                                      .Text("bob")
                                      .U8(0)
                                      .U8(0)
                                      .U8(0)
                                      .data;
  auto p = NewPacket();
  auto q = NewPacket();
  netate_test::Load(q.get(), rr);
  rtc_testing::AllocScope scope;
  // These 198 rounds of 20 ms last 3960 ms, so the first scheduled report decision, due by 3080
  // ms, is counted as well.
  for (uint16_t seq = 2; seq < 200; ++seq) {
    const uint8_t bytes[16] = {0x80,
                               0,
                               static_cast<uint8_t>(seq >> 8),
                               static_cast<uint8_t>(seq),
                               0,
                               0,
                               1,
                               0,
                               0,
                               0,
                               0x55,
                               0x55,
                               1,
                               2,
                               3,
                               4};
    // The bytes are copied straight into the packet, since building a vector for Load would itself
    // allocate.
    std::memcpy(p->aucData, bytes, sizeof(bytes));
    p->uiDataLen = sizeof(bytes);
    ParseRtpUpdateSource(s_, p.get());
    // The same compound packet is parsed in every round without being loaded again.
    OXE_RtpRtcp_ParseRtcpPacket(s_, q.get());
    OXE_RtpRtcp_RTCPCtrl(s_, out_.get());
    clock_.Advance(20);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace

namespace {

// Two sessions on virtual time: A sends audio to B over a path with 60 ms of
// delay each way; their reports give A the round trip.
TEST(RtcpPairTest, RoundTripBetweenTwoSessions) {
  netate_test::VirtualClock clock(9000000);
  OXE_RtpRtcp_SetIntervalCounter(2000000000u);
  OXE_RTP_SESSION_STRU* a = nullptr;
  OXE_RTP_SESSION_STRU* b = nullptr;
  ASSERT_EQ(GenerateCNAME(&a, 0xA1, 0xA2), 0);
  ASSERT_EQ(GenerateCNAME(&b, 0xB1, 0xB2), 0);
  OXE_NETSTAT_STRU netA, netB;
  std::memset(&netA, 0, sizeof(netA));
  std::memset(&netB, 0, sizeof(netB));
  OXE_RtpSession_Attach(a, &netA, nullptr, nullptr);
  OXE_RtpSession_Attach(b, &netB, nullptr, nullptr);
  // Timestamps grow by 160 every 20 ms, which is 8000 per second, so B has to measure jitter at
  // that rate.
  OXE_RtpSession_SetRecvRate(b, 8000);
  a->pstLocal->usBaseSeq = 10;

  struct InFlight {
    // Packets wait in this list until the clock reaches due, which is how the 60 ms path is
    // modelled.
    uint32_t due;
    bool toB;
    bool rtcp;
    std::vector<uint8_t> bytes;
  };
  std::vector<InFlight> flight;
  auto frame = NewPacket();
  auto buf = NewPacket();
  uint32_t srSeen = 0;
  for (uint32_t tick = 0; tick < 1000; ++tick) {  // 20 s
    const uint32_t now = clock.Now();
    std::memset(frame.get(), 0, sizeof(OXE_Packet));
    frame->pucPayload = frame->aucData;
    frame->uiPayloadLen = 20;
    frame->uiNewSeq = 1;
    frame->uiMediaTimeStamp = 160u * tick;
    ASSERT_EQ(PrepareInfoBeforePackRtp(a, frame.get()), 0);
    OXE_NetStat_UpdateSendStatistics(&netA, frame.get());
    // The bytes are copied into the list, so frame and buf can be reused while packets are still
    // under way.
    flight.push_back({now + 60, true, false, netate_test::Wire(frame.get())});
    if (OXE_RtpRtcp_RTCPCtrl(a, buf.get()) == 0) {
      flight.push_back({now + 60, true, true, netate_test::Wire(buf.get())});
    }
    if (OXE_RtpRtcp_RTCPCtrl(b, buf.get()) == 0) {
      flight.push_back({now + 60, false, true, netate_test::Wire(buf.get())});
    }
    for (size_t k = 0; k < flight.size();) {
      // The signed difference tells whether the due time is still ahead, even if the 32-bit clock
      // wraps between the two.
      if (static_cast<int32_t>(flight[k].due - now) > 0) {
        ++k;
        continue;
      }
      OXE_RTP_SESSION_STRU* to = flight[k].toB ? b : a;
      std::memset(buf.get(), 0, sizeof(OXE_Packet));
      netate_test::Load(buf.get(), flight[k].bytes);
      buf->uiRecvTime = now;
      if (flight[k].rtcp) {
        // Type 200 is a sender report. Only A sends RTP, so these are A's reports on their way to
        // B.
        srSeen += flight[k].bytes[1] == 200 ? 1 : 0;
        EXPECT_EQ(OXE_RtpRtcp_ParseRtcpPacket(to, buf.get()), 0);
      } else {
        // RTP flows only towards B, so its statistics are the only ones updated on receipt.
        OXE_NetStat_Update_Statistics(&netB, buf.get(), 0);
        EXPECT_EQ(ParseRtpUpdateSource(to, buf.get()), 0);
      }
      // The next packet slides into slot k, so k is not advanced here; doing so would skip it.
      flight.erase(flight.begin() + static_cast<long>(k));
    }
    clock.Advance(20);
  }
  // A's reports fall due at about 3, 9 and 15 s. B needs one of them before its own report can
  // name it, and only then can A work out a round trip.
  EXPECT_GE(srSeen, 2u);
  OXE_RTP_SOURCE_STRU* fromB = LookupSource(a, 0xB2, clock.Now());
  ASSERT_NE(fromB, nullptr) << "B reports with its reporting SSRC";
  EXPECT_GE(fromB->uiRttCount, 1u);
  // The time B holds the sender report before it answers is taken off through DLSR, which leaves
  // 60 + 60 = 120 ms.
  EXPECT_NEAR(fromB->uiRttLast, 120u, 2u) << "60 ms each way";
  EXPECT_EQ(fromB->ucRbFraction, 0) << "nothing lost";
  OXE_RtpSession_Release(a);
  OXE_RtpSession_Release(b);
}

// The CNAME every report carries: 96 random bits as 16 base64 characters,
// new for every session, never the user's or the machine's name (sent to
// every peer, and readable in any unencrypted capture). The library's own
// generator stands in when the secure one fails.
TEST(RtcpCnameTest, EachSessionHasARandomCnameThatNamesNobody) {
  struct passwd* entry = getpwuid(getuid());
  // The buffer is zeroed and one byte is kept back, so the name ends in a zero even if it is cut
  // off.
  char host[256] = {0};
  ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
  // No virtual clock is set here, because under one the names would come from the fixed sequence.
  // The second pass makes the secure source fail to reach the fallback.
  for (const bool failing : {false, true}) {
    platform::SecureRandomSetFailing(failing);
    OXE_RTP_SESSION_STRU* a = nullptr;
    OXE_RTP_SESSION_STRU* b = nullptr;
    ASSERT_EQ(GenerateCNAME(&a, 0xA1, 0xA2), 0);
    ASSERT_EQ(GenerateCNAME(&b, 0xB1, 0xB2), 0);
    for (OXE_RTP_SESSION_STRU* s : {a, b}) {
      const std::string cname = s->pstLocal->aacSdes[0];
      // Twelve bytes make four groups of three, so there are 16 characters and no padding sign.
      EXPECT_EQ(cname.size(), 16u) << cname << (failing ? " (fallback)" : "");
      EXPECT_EQ(cname.find_first_not_of(
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                std::string::npos)
          << cname;
      EXPECT_EQ(cname.find('@'), std::string::npos) << cname;
      // Short names turn up in random text by chance; longer ones must not.
      for (const char* name : {entry != nullptr ? entry->pw_name : "", static_cast<const char*>(host)}) {
        // A missing passwd entry gives an empty string. It would be found in any text, and the
        // length check keeps it out as well.
        if (std::strlen(name) >= 5) {
          EXPECT_EQ(cname.find(name), std::string::npos) << cname;
        }
      }
    }
    EXPECT_NE(std::string(a->pstLocal->aacSdes[0]), std::string(b->pstLocal->aacSdes[0]))
        << "two sessions share a CNAME" << (failing ? " (fallback)" : "");
    OXE_RtpSession_Release(a);
    OXE_RtpSession_Release(b);
  }
  // The switch applies to the whole process, so it is put back for the tests that follow.
  platform::SecureRandomSetFailing(false);
}

// The 96 bits under a CNAME: 16 base64 characters back to 12 bytes, read
// as three little-endian words.
std::vector<uint32_t> CnameWords(const std::string& cname) {
  static const std::string kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 4 <= cname.size(); i += 4) {
    uint32_t group = 0;
    // The position of a character in the alphabet is its 6-bit value. AQID gives 0, 16, 8 and 3,
    // joined to 0x010203 and split into the bytes 1, 2, 3.
    for (size_t k = 0; k < 4; ++k) group = group << 6 | static_cast<uint32_t>(kAlphabet.find(cname[i + k]));
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    bytes.push_back(static_cast<uint8_t>(group >> 8));
    bytes.push_back(static_cast<uint8_t>(group));
  }
  std::vector<uint32_t> words;
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    // The lowest byte comes first, so 1, 2, 3, 4 become 0x04030201. A rest of fewer than 4 bytes
    // is dropped, though 12 bytes leave none.
    words.push_back(uint32_t{bytes[i]} | uint32_t{bytes[i + 1]} << 8 | uint32_t{bytes[i + 2]} << 16 |
                    uint32_t{bytes[i + 3]} << 24);
  }
  return words;
}

// A call simulated on virtual time repeats byte for byte: its CNAMEs are
// steps of the library's one fixed-sequence generator, drawn one after the
// other across sessions.
TEST(RtcpCnameTest, OnVirtualTimeCnamesAreStepsOfTheFixedSequence) {
  platform::os::ResetVirtualClockUs(1000000);
  OXE_RTP_SESSION_STRU* a = nullptr;
  OXE_RTP_SESSION_STRU* b = nullptr;
  ASSERT_EQ(GenerateCNAME(&a, 0xA1, 0xA2), 0);
  ASSERT_EQ(GenerateCNAME(&b, 0xB1, 0xB2), 0);
  // The names are fixed once the sessions exist, so the virtual clock can go before the checks.
  platform::os::ClearVirtualClock();
  std::vector<uint32_t> words = CnameWords(a->pstLocal->aacSdes[0]);
  const std::vector<uint32_t> second = CnameWords(b->pstLocal->aacSdes[0]);
  // Joining both lists also checks the step from the last word of the first session to the first
  // word of the second, so a draw in between or a restart would show.
  words.insert(words.end(), second.begin(), second.end());
  ASSERT_EQ(words.size(), 6u);
  for (size_t i = 1; i < words.size(); ++i) {
    // The first word has no predecessor to compare with; each later one must be exactly one
    // generator step after the word before it.
    EXPECT_EQ(words[i], NetATE_XorShift32(words[i - 1])) << "word " << i;
  }
  OXE_RtpSession_Release(a);
  OXE_RtpSession_Release(b);
}

}  // namespace

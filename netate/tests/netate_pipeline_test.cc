// Modelled audio streams on virtual time through the library's units as the
// fronts chain them: packing, redundancy, a lossy network, parsing, network
// statistics, redundancy decoding, in-order release and the recovered-gap
// statistics.
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_redundancy.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"

namespace {

// Two-state loss model: bursts of loss start rarely and end with probability
// `leave` per packet.
class GilbertModel {
 public:
  GilbertModel(double enter, double leave, uint32_t seed)
      : enter_(enter), leave_(leave), rng_(seed) {}
  bool Lost() {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // The state moves first and is then reported. In a burst, a draw below `leave` ends it, so
    // leave = 0.4 gives bursts of 1 / 0.4 = 2.5 packets on average.
    bad_ = bad_ ? u(rng_) >= leave_ : u(rng_) < enter_;
    return bad_;
  }

 private:
  double enter_, leave_;
  std::mt19937 rng_;
  bool bad_ = false;
};

TEST(NetATEPipelineTest, LossFiguresOfAModelledStreamAcrossTheWrap) {
  OXE_NETSTAT_STRU stat;
  std::memset(&stat, 0, sizeof(stat));
  auto p = netate_test::NewPacket();
  GilbertModel model(0.03, 0.4, 11);
  uint32_t histogram[11] = {0};
  uint32_t received = 0, longest = 0, run = 0;
  const uint16_t first = 64000;
  const int count = 3000;  // crosses 65535
  bool seenFirst = false;
  // The first and last packets always get through: a loss before the first would be invisible to
  // the receiver, and a run after the last would not be closed by a later number.
  for (int i = 0; i < count; ++i) {
    // Packet i = 1536 gets number 0, since 64000 + 1536 = 65536, and joins the current run as a
    // loss.
    const uint16_t seq = static_cast<uint16_t>(first + i);
    // Packet 0 is never sent (its number is passed over by the statistics).
    if ((i > 0 && i < count - 1 && model.Lost()) || seq == 0) {
      ++run;
      continue;
    }
    if (seenFirst && run > 0) {
      // A run of 1 goes to bucket 0 and a run of 10 to bucket 9; 11 and longer share bucket 10.
      ++histogram[run <= 10 ? run - 1 : 10];
      if (run > longest) longest = run;
    }
    run = 0;
    seenFirst = true;
    ++received;
    // 160 timestamp units are 20 ms at 8 kHz and the arrival time also moves 20 ms per packet, so
    // the transit time is constant. The + 1 keeps the first timestamp from being 0, which the
    // statistics ignore.
    netate_test::Load(
        p.get(),
        netate_test::Bytes().U8(0x80).U8(0).U16(seq).U32(160u * i + 1).U32(7).Fill(20, 0).data);
    p->uiRecvTime = 5000u + 20u * i;
    OXE_NetStat_Update_Statistics(&stat, p.get(), 0);
  }
  EXPECT_EQ(stat.uiRecvPackets, received);
  EXPECT_EQ(stat.iCumLost, static_cast<int32_t>(count - received));
  EXPECT_EQ(stat.uiWrapCount, 1u);
  EXPECT_EQ(stat.uiMaxRunTotal, longest);
  for (int b = 0; b < 11; ++b) EXPECT_EQ(stat.auiNetHistogram[b], histogram[b]) << "bucket " << b;
  EXPECT_FLOAT_EQ(stat.fJitter, 0.0f) << "packets arrive on time";
  OXE_NETSTAT_RESULT_STRU r;
  OXE_NetStat_GetStatistics(&stat, &r, 1);
  EXPECT_EQ(r.uiFraction, (count - received) * 256u / count);
}

TEST(NetATEPipelineTest, RedundancyRecoversShortBurstsOfAModelledStream) {
  netate_test::VirtualClock clock(3000000);
  OXE_RTP_SESSION_STRU* tx = nullptr;
  OXE_RTP_SESSION_STRU* rx = nullptr;
  ASSERT_EQ(GenerateCNAME(&tx, 0x111, 0x222), 0);
  ASSERT_EQ(GenerateCNAME(&rx, 0x333, 0x444), 0);
  tx->pstLocal->usBaseSeq = 1000;  // the random start could be 0, which statistics pass over
  tx->pstLocal->uiBaseTs = 77777;
  OXE_NETSTAT_STRU stat;
  std::memset(&stat, 0, sizeof(stat));
  OXE_RtpSession_Attach(rx, &stat, nullptr, nullptr);
  OXE_RtpSession_SetRecvRate(rx, 16000);
  OXE_RED_STRU* enc = nullptr;
  OXE_RED_STRU* dec = nullptr;
  ASSERT_EQ(OXE_Red_Create(&enc), 0);
  ASSERT_EQ(OXE_Red_Create(&dec), 0);
  OXE_Red_SetDepth(enc, 2);
  OXE_Red_SetPacketDuration(dec, 20);

  auto frame = netate_test::NewPacket();
  auto wire = netate_test::NewPacket();
  auto out = netate_test::NewPacket();
  GilbertModel model(0.05, 0.5, 3);
  std::vector<uint16_t> released;
  uint32_t netLost = 0;
  uint32_t run = 0;
  uint32_t unrecoverable = 0;  // depth 2 restores the last two of each run
  for (uint32_t i = 0; i < 600; ++i) {
    std::memset(frame.get(), 0, sizeof(OXE_Packet));
    std::memset(frame->aucData, static_cast<int>(i), 40);
    frame->pucPayload = frame->aucData;
    frame->uiPayloadLen = 40;
    frame->ucPayloadType = 111;
    frame->uiNewSeq = 1;
    frame->uiMediaTimeStamp = 320u * i;
    ASSERT_EQ(PrepareInfoBeforePackRtp(tx, frame.get()), 0);
    // Encoding comes before the loss draw, so a frame whose packet is lost still enters the
    // encoder's history and can travel in the next two packets.
    ASSERT_EQ(OXE_Red_Encode(enc, frame.get(), nullptr), 0);
    clock.Advance(20);
    // The last ten packets arrive, so the final run is closed and enters the expected figures.
    const bool lost = i >= 20 && i < 590 && model.Lost();
    if (lost) {
      ++netLost;
      ++run;
    } else {
      // A run is settled when the next packet arrives: a run of 5 leaves 5 - 2 = 3 frames lost for
      // good, a run of 2 leaves none.
      unrecoverable += run > 2 ? run - 2 : 0;
      run = 0;
      std::memset(wire.get(), 0, sizeof(OXE_Packet));
      // Only the bytes cross over; the receiver has to recover sequence number and payload by
      // parsing.
      netate_test::Load(wire.get(), netate_test::Wire(frame.get()));
      wire->uiRecvTime = clock.Now();
      ASSERT_EQ(ParseRtpUpdateSource(rx, wire.get()), 0);
      OXE_NetStat_Update_Statistics(&stat, wire.get(), 0);
      ASSERT_EQ(OXE_Red_Decode(dec, wire.get(), wire->uiDataLen, clock.Now()), 0);
    }
    uint32_t length = 0, ready = 1;
    while (true) {
      OXE_Red_Release(dec, out.get(), &length, &ready);
      if (ready == 0) break;
      released.push_back(out->usSeqNum);
      OXE_NetStat_UpdateRecoveredGap(&stat, out->usSeqNum);
    }
  }
  ASSERT_GT(netLost, 10u);
  // Released once each, in strictly increasing order, with only the frames
  // that no later packet carried left out.
  for (size_t k = 1; k < released.size(); ++k) {
    ASSERT_GT(static_cast<int16_t>(released[k] - released[k - 1]), 0) << k;
  }
  // Counts both ends: 1000 to 1599 spans 600 numbers, and what was not released of them are the
  // holes.
  const uint32_t span = static_cast<uint16_t>(released.back() - released.front()) + 1u;
  EXPECT_EQ(span - released.size(), unrecoverable);
  uint32_t missing = 0;
  // Bucket b stands for a hole of exactly b + 1 frames. Bucket 9 also takes longer holes and
  // bucket 10 takes late frames, so neither can be weighted this way.
  for (int b = 0; b < 9; ++b) missing += (b + 1) * stat.auiRecoveredHistogram[b];
  EXPECT_EQ(missing, unrecoverable) << "the recovered-gap histogram sees the same holes";
  EXPECT_LT(unrecoverable, netLost / 2) << "most losses were short";
  EXPECT_EQ(static_cast<uint32_t>(stat.iCumLost), netLost) << "the network figures see every loss";

  OXE_Red_Destroy(enc);
  OXE_Red_Destroy(dec);
  OXE_RtpSession_Release(tx);
  OXE_RtpSession_Release(rx);
}

}  // namespace

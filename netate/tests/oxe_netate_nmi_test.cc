// Network-model identification: loss bursts and received runs per window,
// short- and long-term reports, the delay analyses and the send-side window
// measurement.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_netate_nmi.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"

namespace oxe_netate_nmi_test {
namespace {

constexpr uint32_t kSsrc = 0xCAFE;

class NmiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_NetATE_NMI_Init(&nmi_);
    packet_ = netate_test::NewPacket();
    // The first packet only fixes the stream; the windows lie on the grid of
    // multiples of 50, and the one after 65535's (65500..65535) starts at 0.
    Recv(65535);
  }
  // Moves the timestamp by 320 and the arrival by 20 ms per sequence number, so the default
  // transit stays constant. An arrival of 0 means the default.
  int32_t Recv(uint16_t seq, uint32_t arrival = 0) {
    packet_->usSeqNum = seq;
    packet_->uiSsrc = kSsrc;
    packet_->uiTimeStamp = 320u * seq;
    return OXE_NetATE_NMI_Recv(&nmi_, packet_.get(), arrival == 0 ? 20u * seq : arrival);
  }
  // Receives [from, to) except `lost`, then one packet of the next window.
  void Window(uint16_t from, const std::vector<uint16_t>& lost) {
    // The cast lets the loop cross 65535: from 65500 it ends before 14. The lost list holds
    // sequence numbers, not offsets, and the window stays open until the caller sends a packet of
    // the next one.
    for (uint16_t s = from; s != static_cast<uint16_t>(from + 50); ++s) {
      bool drop = false;
      for (uint16_t l : lost) drop |= l == s;
      if (!drop) Recv(s);
    }
  }
  // The answer is the report kind: 'S' for short-term, 'L' for long-term, or -1 when none is
  // waiting.
  int32_t Report(OXE_NMI_PAIR* table, uint16_t* end) {
    int32_t kind = 0;
    OXE_NetATE_NMI_GetReport(&nmi_, table, end, &kind);
    return kind;
  }

  OXE_NETATE_NMI_STRU nmi_;
  std::unique_ptr<OXE_Packet> packet_;
};

TEST_F(NmiTest, WindowTablesForTheExamples) {
  struct Case {
    const char* name;
    std::vector<uint16_t> lost;
    // Pairs 0..9 count lost runs of 1 to 10 or more packets, pairs 10..19 received runs alike. The
    // share is in thousandths, 20 per packet: with 10 and 11 lost, received runs of 10 and 38 give
    // {2, 960}.
    std::vector<std::pair<int, OXE_NMI_PAIR>> want;  // pairs that are not zero
  } cases[] = {
      {"all 50 received", {}, {{19, {1, 1000}}}},
      {"10 and 11 lost", {10, 11}, {{1, {1, 40}}, {19, {2, 960}}}},
      {"first and last lost", {0, 49}, {{0, {2, 40}}, {19, {1, 960}}}},
      {"every other lost at the start", {1, 3, 5}, {{0, {3, 60}}, {10, {3, 60}}, {19, {1, 880}}}},
      {"12 lost in a row",
       {20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31},
       {{9, {1, 240}}, {19, {2, 760}}}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh record, since its sequence numbers start at 0 again.
    SetUp();
    Window(0, c.lost);
    Recv(50);  // closes the window
    OXE_NMI_PAIR table[OXE_NMI_PAIRS];
    uint16_t end = 0;
    ASSERT_EQ(Report(table, &end), 'S') << c.name;
    EXPECT_EQ(end, 49) << c.name;
    for (int k = 0; k < OXE_NMI_PAIRS; ++k) {
      // Pairs that a case does not name must be zero, so a stray run fails too.
      OXE_NMI_PAIR want = {0, 0};
      for (const auto& w : c.want) {
        if (w.first == k) want = w.second;
      }
      EXPECT_EQ(table[k].uiCount, want.uiCount) << c.name << " pair " << k;
      EXPECT_EQ(table[k].uiShare, want.uiShare) << c.name << " pair " << k;
    }
    EXPECT_EQ(Report(table, &end), -1) << "handed out once";
  }
}

TEST_F(NmiTest, JumpClosesOneWindowAndRecordsInTheNext) {
  for (uint16_t s = 0; s < 21; ++s) Recv(s);
  // 120 lies in 100..149, yet this one packet moves the window on by only 50. The closed window
  // holds 21 received (420) and 29 lost (580).
  Recv(120);
  OXE_NMI_PAIR table[OXE_NMI_PAIRS];
  uint16_t end = 0;
  ASSERT_EQ(Report(table, &end), 'S');
  EXPECT_EQ(table[19].uiCount, 1u);
  EXPECT_EQ(table[19].uiShare, 420u);
  EXPECT_EQ(table[9].uiCount, 1u) << "29 lost at the end";
  EXPECT_EQ(table[9].uiShare, 580u);
  EXPECT_EQ(nmi_.usWindowStart, 50);
  EXPECT_EQ(nmi_.uiNodes, 1u);
}

TEST_F(NmiTest, LongReportIsHandedOutThreeTimesThenShortReportsResume) {
  for (uint16_t w = 0; w < 20; ++w) {
    Window(static_cast<uint16_t>(50 * w), {static_cast<uint16_t>(50 * w + 7)});
  }
  // Packets 50, 100 and so on up to 950 have closed the first 19 windows already.
  Recv(1000);  // closes window 20
  OXE_NMI_PAIR table[OXE_NMI_PAIRS];
  uint16_t end = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(Report(table, &end), 'L') << i;
    // 20 losses over 20 windows average to one, and one packet of 50 is 20 thousandths.
    EXPECT_EQ(table[0].uiCount, 1u) << "one lone loss per window on average";
    EXPECT_EQ(table[0].uiShare, 20u);
  }
  EXPECT_EQ(Report(table, &end), 'S');
  // The short report of the last window waited behind the long one; no report of an earlier window
  // follows it.
  EXPECT_EQ(end, 999);
  EXPECT_EQ(Report(table, &end), -1);
}

TEST_F(NmiTest, StreamChangeAndZeroRate) {
  Window(0, {});
  packet_->uiSsrc = 0xBEEF;
  packet_->usSeqNum = 7;
  EXPECT_EQ(OXE_NetATE_NMI_Recv(&nmi_, packet_.get(), 0), 0);
  EXPECT_EQ(nmi_.uiSsrc, 0xBEEFu);
  EXPECT_EQ(nmi_.uiNodes, 0u) << "the record starts again";
  EXPECT_EQ(nmi_.usWindowStart, 50) << "the next window of the grid, as the sender counts";
  OXE_NetATE_NMI_SetRecvRate(&nmi_, 0);
  EXPECT_EQ(OXE_NetATE_NMI_Recv(&nmi_, packet_.get(), 0), OXE_NETATE_ERR_PARAM);
}

TEST_F(NmiTest, GrowingTransitGivesABlockMarkerOnTheSendSide) {
  // 20-ms frames at 16 kHz arriving 25 ms apart: ten deltas of 5 ms.
  for (uint16_t s = 1; s <= 11; ++s) {
    packet_->usSeqNum = s;
    packet_->uiSsrc = kSsrc;
    packet_->uiTimeStamp = 320u * s;
    OXE_NetATE_NMI_Recv(&nmi_, packet_.get(), 1000u + 25u * s);
  }
  ASSERT_EQ(nmi_.ucBlockReady, 1);
  // Ten steps between packets 1 and 11 make 50; the setup packet adds nothing.
  EXPECT_EQ(nmi_.usBlockTotal, 50);
  auto p = netate_test::NewPacket();
  netate_test::Load(p.get(),
                    netate_test::Bytes().U8(0x80).U8(111).U16(9).U32(1).U32(2).U8(0xAB).data);
  uint32_t length = 0, rate = 0;
  uint16_t end = 0;
  OXE_NetATE_NMI_Send(&nmi_, p.get(), &length, &rate, &end);
  // 12 header bytes, 4 of an extension and 1 of payload. 0x90 sets the extension bit; the block
  // total of 50 takes the 16-bit profile field, and the extension length is 0 words.
  EXPECT_EQ(length, 17u);
  EXPECT_EQ(
      netate_test::Wire(p.get()),
      netate_test::Bytes().U8(0x90).U8(111).U16(9).U32(1).U32(2).U16(50).U16(0).U8(0xAB).data);
}

TEST_F(NmiTest, LateIntervalsInMode29) {
  OXE_NetATE_NMI_SetMode(&nmi_, 29);
  // Seven 20-ms frames arriving 30, 31, ... 36 ms apart; expected 21 ms.
  uint32_t arrival = 1000;
  for (uint16_t s = 1; s <= 8; ++s) {
    packet_->usSeqNum = s;
    packet_->uiSsrc = kSsrc;
    packet_->uiTimeStamp = 320u * s;
    OXE_NetATE_NMI_Recv(&nmi_, packet_.get(), arrival);
    // Adds 30 after the first packet and 36 after the seventh; the step after the eighth is not
    // used.
    arrival += 29 + s;
  }
  ASSERT_EQ(nmi_.ucBlockReady, 1);
  // Smallest excess 9 (30 - 21): the cap 21 + 45 leaves all seven as they are.
  EXPECT_EQ(nmi_.usBlockTotal, 30 + 31 + 32 + 33 + 34 + 35 + 36);
}

TEST_F(NmiTest, SendWindowRate) {
  netate_test::VirtualClock clock(100000);
  auto p = netate_test::NewPacket();
  p->uiDataLen = 100;
  uint32_t rate = 0;
  uint16_t end = 0;
  int closed = 0;
  // The first packet (49) only notes the time; the window is 50..99.
  for (uint16_t s = 49; s < 160; ++s) {
    p->usSeqNum = s;
    closed += OXE_NetATE_NMI_Send(&nmi_, p.get(), nullptr, &rate, &end);
    // Stops at the close, so that rate and end still belong to window 50..99.
    if (closed == 1 && end == 99) break;
    clock.Advance(20);
  }
  ASSERT_EQ(closed, 1);
  EXPECT_EQ(end, 99);
  // Packets 49 and 99 are 50 steps of 20 ms apart.
  EXPECT_EQ(rate, 5000u) << "50 packets of 100 bytes in one second";
}

TEST_F(NmiTest, ReceiveAllocatesNothing) {
  const std::vector<uint16_t> lost = {3, 4, 20};
  // Opened after the vector is built, so that allocation is not counted.
  rtc_testing::AllocScope scope;
  for (uint16_t w = 0; w < 30; ++w) Window(static_cast<uint16_t>(50 * w), lost);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace oxe_netate_nmi_test

// The network-adaptation core and its adapter functions: parameter checks and
// the OXE_NETATE_ADAPT_CODE mapping, which APP packets are claimed, the feedback
// version's effect on what is sent, and two cores exchanging feedback over
// their RTP sessions on a modelled network in virtual time.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "netate/core/oxe_net_stat.h"
#include "netate/core/oxe_netate.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtcp_app.h"
#include "netate/rtp/oxe_rtp_pack.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"
#include "support/testing/alloc_counter.h"

namespace oxe_netate_test {
namespace {

using netate_test::Bytes;
using netate_test::NewPacket;

constexpr uint32_t kSenderSsrc = 0x1111AAAA;
constexpr uint32_t kReceiverSsrc = 0x2222BBBB;
constexpr int32_t kOpusPt = 111;

// Stands in for the codec behind the callbacks. The user pointer carries the object, so Get and
// Set share info: a rate the core sets is what it reads back next, and the tests watch it in
// info.iRate.
struct FakeCodec {
  OXE_SendCodecInfo info{};
  int setCalls = 0;
  FakeCodec(int32_t freq, int32_t rate, int32_t packet) {
    std::strcpy(info.cCodecName, "opus");
    info.iSampleFreq = freq;
    info.iRate = rate;
    info.iPacketSize = packet;
    info.iPayloadType = kOpusPt;
  }
  static int32_t Get(void* user, OXE_SendCodecInfo* out) {
    *out = static_cast<FakeCodec*>(user)->info;
    return 0;
  }
  static int32_t Set(void* user, const OXE_SendCodecInfo* in) {
    auto* f = static_cast<FakeCodec*>(user);
    f->setCalls++;
    f->info = *in;
    return 0;
  }
};

// The struct is filled by position, so a changed field order in OXE_NETATE_PARAMS_STRU would alter
// the meaning here. The leading 1 is the automatic mode, and 30000 is the start rate that the
// climbing tests expect.
OXE_NETATE_PARAMS_STRU AutoParams(int32_t depth = 0) {
  return OXE_NETATE_PARAMS_STRU{1, 30000, 7000, 100000, 640, 320, depth, 6, 950, 50};
}

struct Handle {
  OXE_ADAPT_NETATE_HANDLE* h = nullptr;
  // EXPECT is used because ASSERT returns from the function it stands in, which does not work in a
  // constructor.
  Handle() { EXPECT_EQ(OXE_AdaptNetATE_Create(&h), 0); }
  ~Handle() { OXE_AdaptNetATE_Delete(h); }
};

TEST(AdaptNetATETest, ResultCodesOfTheAdapterFunctions) {
  netate_test::VirtualClock clock;
  Handle a;
  FakeCodec codec(16000, 20000, 320);
  auto pkt = NewPacket();
  OXE_NETATE_PARAMS_STRU params = AutoParams();
  OXE_NETATE_PARAMS_STRU manual4 = AutoParams(4);
  manual4.iMode = 0;
  OXE_NETATE_PARAMS_STRU manual3 = AutoParams(3);
  manual3.iMode = 0;
  OXE_NETATE_PARAMS_STRU mode2 = AutoParams();
  mode2.iMode = 2;
  uint32_t u1 = 0;
  uint32_t u2 = 0;
  int32_t flag = 0;
  struct Case {
    const char* name;
    int32_t got;
    int32_t want;
  };
  // Before the codec callback: parameters need the codec.
  const int32_t noCodec = OXE_AdaptNetATE_SetParams(a.h, &params);
  ASSERT_EQ(OXE_AdaptNetATE_RegCodecCallback(a.h, &FakeCodec::Set, &FakeCodec::Get, &codec), 0);
  netate_test::Load(pkt.get(), std::vector<uint8_t>(5, 0x80));
  const int32_t shortPacket = OXE_AdaptNetATE_Parse(a.h, pkt.get());
  pkt->uiDataLen = 0;
  const int32_t emptyPack = OXE_AdaptNetATE_Pack(a.h, pkt.get());
  pkt->uiDataLen = 1201;
  const int32_t longPack = OXE_AdaptNetATE_Pack(a.h, pkt.get());
  const int32_t longParse = OXE_AdaptNetATE_Parse(a.h, pkt.get());
  std::memset(pkt->aucData, 0x40, 1200);  // RTP version 1
  // 1200 bytes pass the size check, so the answer is a parse error and not the parameter error
  // that 1201 bytes give.
  pkt->uiDataLen = 1200;
  const int32_t maxParse = OXE_AdaptNetATE_Parse(a.h, pkt.get());
  // The calls sit inside a braced list, which C++ evaluates from top to bottom. The rows build on
  // each other: manual depth 3 is set before the automatic parameters, and the read-back further
  // down depends on it.
  const Case cases[] = {
      {"params without codec", noCodec, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_GET_CODEC)},
      {"manual depth 4", OXE_AdaptNetATE_SetParams(a.h, &manual4),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"manual depth 3", OXE_AdaptNetATE_SetParams(a.h, &manual3), 0},
      {"mode 2", OXE_AdaptNetATE_SetParams(a.h, &mode2),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"null params", OXE_AdaptNetATE_SetParams(a.h, nullptr),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
      {"automatic", OXE_AdaptNetATE_SetParams(a.h, &params), 0},
      {"SetMode 2", OXE_AdaptNetATE_SetMode(a.h, 2), OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"SetMode -1", OXE_AdaptNetATE_SetMode(a.h, -1), OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"RED pt 128", OXE_AdaptNetATE_SetREDPt(a.h, 128),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"RED pt 127", OXE_AdaptNetATE_SetREDPt(a.h, 127), 0},
      {"RED mode 2", OXE_AdaptNetATE_SetREDMode(a.h, 2),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"RED mode 1", OXE_AdaptNetATE_SetREDMode(a.h, 1), 0},
      {"delay -1 answers the core code", OXE_AdaptNetATE_SetNetDelay(a.h, -1),
       OXE_NETATE_ERR_PARAM},
      {"delay 80", OXE_AdaptNetATE_SetNetDelay(a.h, 80), 0},
      {"delay on null handle", OXE_AdaptNetATE_SetNetDelay(nullptr, 80),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
      {"parse of 5 bytes", shortPacket, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARSE)},
      {"pack of 0 bytes", emptyPack, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"pack of 1201 bytes", longPack, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"parse of 1201 bytes", longParse, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"parse of 1200 bytes of garbage", maxParse, OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARSE)},
      {"nothing to release", OXE_AdaptNetATE_GetPacket(a.h, pkt.get()),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING)},
      {"no report yet", OXE_AdaptNetATE_GetRtcpApp(a.h, pkt.get(), 1, &flag),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING)},
      {"null outputs", OXE_AdaptNetATE_GetRedDepth(a.h, nullptr, &u2),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
      {"null handle", OXE_AdaptNetATE_GetRedDepth(nullptr, &u1, &u2),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
      {"null packet", OXE_AdaptNetATE_Pack(a.h, nullptr),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
      {"oversized APP", OXE_AdaptNetATE_PutRtcpForIdentify(a.h, pkt->aucData, 1201, &flag),
       OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_PARAM)},
      {"null create", OXE_AdaptNetATE_Create(nullptr), OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NULL)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  OXE_NETATE_PARAMS_STRU back = {};
  ASSERT_EQ(OXE_AdaptNetATE_GetParams(a.h, &back), 0);
  // The last parameters set carried depth 0; the 3 was left by the manual depth 3 row.
  EXPECT_EQ(back.iRedDepth, 3) << "the depth reported is the redundancy module's";
  EXPECT_EQ(back.iMode, 1);
  EXPECT_EQ(back.iStartBitRate, 30000);

  // Clears the flag by hand to reach the not-initialised answers. SetMode maps the code, while
  // SetNetDelay returns it unmapped.
  a.h->pstInst->ucInit = 0;
  EXPECT_EQ(OXE_AdaptNetATE_SetMode(a.h, 1), OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOT_INIT));
  EXPECT_EQ(OXE_AdaptNetATE_SetNetDelay(a.h, 1), OXE_NETATE_ERR_NOT_INIT);
  // Put back before the Handle destructor deletes the core.
  a.h->pstInst->ucInit = 1;
}

// An APP packet of the feedback kind with the given subtype, name and words.
std::vector<uint8_t> App(uint32_t subtype, char name, std::vector<uint32_t> words) {
  Bytes b;
  // 0x80 is RTCP version 2 with the subtype in the low five bits, and 204 is the APP type. The
  // length counts 32-bit words minus one: first word, SSRC and name give 2, so one payload word
  // makes 3, or 16 bytes in all.
  b.U8(0x80 | subtype).U8(204).U16(2 + static_cast<uint32_t>(words.size())).U32(kSenderSsrc);
  b.U8(static_cast<uint8_t>(name)).U8(0).U8(0).U8(0);
  for (uint32_t w : words) b.U32(w);
  return b.data;
}

TEST(AdaptNetATETest, OnlyFeedbackAppsAreClaimed) {
  Handle a;
  const uint32_t trailer = 2u << 30 | 20u << 22 | 149u << 6;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t wantClaimed;
    int32_t wantVersion;
  };
  std::vector<uint8_t> badName = App(26, 'S', {trailer});
  // Byte 9 follows the name letter and has to be zero in a feedback packet.
  badName[9] = 'X';
  std::vector<uint8_t> truncated = App(26, 'S', {trailer, trailer});
  // Two payload words make 20 bytes and a length field of 4; only 16 bytes remain.
  truncated.resize(truncated.size() - 4);
  // The rows share one core, so their order counts: the stored version stays 0 through the four
  // unclaimed packets, then becomes 31, then goes back to 26.
  const Case cases[] = {
      {"S with subtype 25", App(25, 'S', {trailer}), 0, 0},
      {"S with subtype 26 and no payload", App(26, 'S', {}), 0, 0},
      {"name with trailing bytes", badName, 0, 0},
      {"Q name", App(26, 'Q', {trailer}), 0, 0},
      {"L with subtype 31", App(31, 'L', {trailer}), 1, 31},
      {"S with subtype 26", App(26, 'S', {trailer}), 1, 26},
      {"length field past the bytes", truncated, 0, 26},
  };
  for (const Case& c : cases) {
    // 7 is neither answer, so a call that leaves the flag unwritten fails.
    int32_t claimed = 7;
    EXPECT_EQ(OXE_AdaptNetATE_PutRtcpForIdentify(a.h, c.bytes.data(),
                                                 static_cast<uint32_t>(c.bytes.size()), &claimed),
              0)
        << c.name;
    EXPECT_EQ(claimed, c.wantClaimed) << c.name;
    EXPECT_EQ(a.h->pstInst->iFeedbackVersion.load(), c.wantVersion) << c.name;
  }
}

// Two ends of one audio stream: the sender's core packs, the receiver's core
// parses and reports, and feedback travels back through the RTP sessions.
class TwoCoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_RtpRtcp_SetIntervalCounter(2000000000u);
    std::memset(&netA_, 0, sizeof(netA_));
    std::memset(&netB_, 0, sizeof(netB_));
    ASSERT_EQ(OXE_AdaptNetATE_Create(&a_), 0);
    ASSERT_EQ(OXE_AdaptNetATE_Create(&b_), 0);
    // Despite its name, this call fills in the session pointer, so the links can be made only
    // after it.
    ASSERT_EQ(GenerateCNAME(&sa_, kSenderSsrc, kSenderSsrc), 0);
    ASSERT_EQ(GenerateCNAME(&sb_, kReceiverSsrc, kReceiverSsrc), 0);
    linkA_ = OXE_NETATE_RTP_LINK{a_, sa_};
    linkB_ = OXE_NETATE_RTP_LINK{b_, sb_};
    // Both sessions get the same hooks and are told apart by the link, which pairs a core with its
    // session.
    OXE_RtpSession_Attach(sa_, &netA_, &linkA_, OXE_AdaptNetATE_RtpHooks());
    OXE_RtpSession_Attach(sb_, &netB_, &linkB_, OXE_AdaptNetATE_RtpHooks());
    // The codec has to be known before SetParams, which fails without it. Core b_ only reports, so
    // it gets the feedback mode but no codec.
    ASSERT_EQ(OXE_AdaptNetATE_RegCodecCallback(a_, &FakeCodec::Set, &FakeCodec::Get, &codec_), 0);
    const OXE_NETATE_PARAMS_STRU p = AutoParams();
    ASSERT_EQ(OXE_AdaptNetATE_SetParams(a_, &p), 0);
    ASSERT_EQ(OXE_AdaptNetATE_SetMode(b_, 1), 0);
    send_ = NewPacket();
    recv_ = NewPacket();
    out_ = NewPacket();
    rtcp_ = NewPacket();
  }
  void TearDown() override {
    // The sessions were attached with links that point to the cores, so they are released before
    // the cores are deleted.
    OXE_RtpSession_Release(sa_);
    OXE_RtpSession_Release(sb_);
    OXE_AdaptNetATE_Delete(a_);
    OXE_AdaptNetATE_Delete(b_);
  }

  // One 20-ms frame through the modelled network; `lost` drops it.
  void Frame(bool lost) {
    // Runs one frame round the whole loop: pack, copy, session, parse, release, then feedback to
    // the sender. An ASSERT that fails here ends only this frame, not the test.
    uint8_t* b = send_->aucData;
    b[0] = 0x80;
    b[1] = kOpusPt;
    NetATE_Write16(b + 2, seq_);
    NetATE_Write32(b + 4, 160u * seq_);
    NetATE_Write32(b + 8, kSenderSsrc);
    std::memset(b + 12, static_cast<uint8_t>(seq_), 40);
    send_->uiDataLen = 52;
    // Packs in place and may change uiDataLen, so the length is read again afterwards for the
    // copy.
    ASSERT_EQ(OXE_AdaptNetATE_Pack(a_, send_.get()), 0);
    sentBytes_ += send_->uiDataLen;
    // Moves on for a lost frame too, which leaves the gap that the receiver counts.
    ++seq_;
    if (!lost) {
      std::memcpy(recv_->aucData, send_->aucData, send_->uiDataLen);
      recv_->uiDataLen = send_->uiDataLen;
      recv_->uiArrivalTime = clock_.Now();
      ASSERT_EQ(ParseRtpUpdateSource(sb_, recv_.get()), 0);
      ASSERT_EQ(OXE_AdaptNetATE_Parse(b_, recv_.get()), 0);
    }
    while (releaseInFrame_ && OXE_AdaptNetATE_GetPacket(b_, out_.get()) == 0) released_++;
    // This branch returns early, so it advances the clock itself; a frame lasts 20 ms on both
    // paths.
    if (!autoRtcp_) {
      clock_.Advance(20);
      return;
    }
    // Only the receiver's session is polled. With either of the two results tested below, the
    // packet in rtcp_ goes to the sender at once, before it packs the next frame; the way back has
    // no loss or delay.
    const int32_t rtcp = OXE_RtpRtcp_RTCPCtrl(sb_, rtcp_.get());
    if (rtcp == OXE_RTP_FEEDBACK_READY) feedbacks_++;
    if (rtcp == OXE_RTP_OK || rtcp == OXE_RTP_FEEDBACK_READY) {
      OXE_RtpRtcp_ParseRtcpPacket(sa_, rtcp_.get());
    }
    clock_.Advance(20);
  }
  // `windows` windows of 50 frames; `lostAt` are the offsets lost in each.
  void Run(int windows, const std::vector<int>& lostAt, std::vector<uint32_t>* depths = nullptr) {
    // Offsets count from the current seq_. From the default start of 1000, a multiple of 50, they
    // match the windows of the receiver's grid; a start such as 37 shifts them.
    for (int w = 0; w < windows; ++w) {
      for (int i = 0; i < 50; ++i) {
        bool lost = false;
        for (int at : lostAt) lost = lost || at == i;
        Frame(lost);
      }
      // Sampled after the last frame of a window, whose own report leaves only when the next
      // window begins.
      if (depths != nullptr) depths->push_back(NeededRed());
    }
  }
  uint32_t NeededRed() { return OXE_NetATE_NetCtrl_GetNeededRed(&a_->pstInst->stCtrl); }
  OXE_NETATE_NETCTRL_STRU& Ctrl() { return a_->pstInst->stCtrl; }

  netate_test::VirtualClock clock_;
  FakeCodec codec_{16000, 20000, 320};
  OXE_ADAPT_NETATE_HANDLE* a_ = nullptr;
  OXE_ADAPT_NETATE_HANDLE* b_ = nullptr;
  OXE_RTP_SESSION_STRU* sa_ = nullptr;
  OXE_RTP_SESSION_STRU* sb_ = nullptr;
  OXE_NETSTAT_STRU netA_;
  OXE_NETSTAT_STRU netB_;
  OXE_NETATE_RTP_LINK linkA_{};
  OXE_NETATE_RTP_LINK linkB_{};
  std::unique_ptr<OXE_Packet> send_, recv_, out_, rtcp_;
  uint16_t seq_ = 1000;
  uint64_t sentBytes_ = 0;
  int released_ = 0;
  int feedbacks_ = 0;
  // Off when a test fetches the reports itself instead of letting the session do it.
  bool autoRtcp_ = true;
  bool releaseInFrame_ = true;
};

// Gives the position of a rate on the 16 kHz ladder, so that a change can be counted in steps. A
// rate that is not on the ladder gives -1, which counts as one step below position 0.
int32_t LadderIndex(int32_t rate) {
  const int32_t* ladder = OXE_NetATE_NetCtrl_Ladder(16000);
  for (int32_t i = 0; i < OXE_NETCTRL_LADDER_STEPS; ++i) {
    if (ladder[i] == rate) return i;
  }
  return -1;
}

TEST_F(TwoCoresTest, FeedbackTravelsAndTheRateFollowsTheNetwork) {
  // Clean network: every window raises, the level climbs to 6 and the rate
  // climbs to the start rate, never more than one step per window.
  std::vector<int32_t> rates;
  for (int w = 0; w < 30; ++w) {
    Run(1, {});
    rates.push_back(codec_.info.iRate);
  }
  EXPECT_GT(feedbacks_, 25) << "one short-term report per window reached the sender";
  EXPECT_EQ(released_, 1500);
  EXPECT_EQ(Ctrl().iLevel, 6);
  EXPECT_EQ(NeededRed(), 0u);
  EXPECT_EQ(rates.back(), 30000);
  for (size_t i = 1; i < rates.size(); ++i) {
    const int32_t step = LadderIndex(rates[i]) - LadderIndex(rates[i - 1]);
    EXPECT_TRUE(step == 0 || step == 1)
        << "window " << i << ": " << rates[i - 1] << " -> " << rates[i];
  }

  // Two bursts of three lost packets per window: the depth rises one block
  // per window to 3, and the rate per stream drops to pay for it.
  std::vector<uint32_t> bursty;
  Run(30, {10, 11, 12, 30, 31, 32}, &bursty);
  // The leading 0 comes from the reporting: the losses of a window are reported once the next
  // window starts, so the first bursty report reaches the sender after the first sample was taken.
  EXPECT_EQ(std::vector<uint32_t>(bursty.begin(), bursty.begin() + 4),
            (std::vector<uint32_t>{0, 1, 2, 3}));
  for (uint32_t d : bursty) EXPECT_LE(d, 3u);
  EXPECT_EQ(NeededRed(), 3u);
  EXPECT_EQ(Ctrl().iLongRed, 3);
  EXPECT_LT(codec_.info.iRate, 30000);
  uint32_t largest = 0;
  uint32_t current = 0;
  ASSERT_EQ(OXE_AdaptNetATE_GetRedDepth(a_, &largest, &current), 0);
  EXPECT_EQ(current, 3u) << "the packing path follows the control";
  uint32_t seen = 0;
  ASSERT_EQ(OXE_AdaptNetATE_GetRecvRedDepth(b_, &seen), 0);
  EXPECT_EQ(seen, 3u) << "the receiver sees the depth in the RED packets";
  OXE_NETATE_LOSS_HISTORY history = {};
  ASSERT_EQ(OXE_AdaptNetATE_GetLossHistory(a_, &history), 0);
  // ucIndex is the slot after the newest report. Adding the size before subtracting keeps the
  // result from going negative: at index 0 it gives the last slot.
  const int last = (history.ucIndex + OXE_NETCTRL_LAST_REPORTS - 1) % OXE_NETCTRL_LAST_REPORTS;
  // The loss is in thousandths, 20 per packet, and burst index 2 stands for runs of three.
  EXPECT_EQ(history.ausLoss[last], 120) << "6 of 50 lost";
  EXPECT_EQ(history.aaucBursts[last][2], 2) << "two bursts of three";
  EXPECT_EQ(history.aucRed[last], 3);

  // Clean again: the depth is held while the loss history still calls for
  // redundancy, then steps down to 0, and the rate returns to the start rate.
  std::vector<uint32_t> recovery;
  Run(60, {}, &recovery);
  // Deterministic for this model: 15 windows pass before the average over
  // all reports falls below the threshold and no 5 recent ones sum above it.
  for (int w = 0; w < 15; ++w) EXPECT_EQ(recovery[w], 3u) << "held in window " << w;
  EXPECT_LT(recovery[15], 3u);
  for (size_t i = 1; i < recovery.size(); ++i) EXPECT_LE(recovery[i], recovery[i - 1]) << i;
  EXPECT_EQ(recovery.back(), 0u);
  EXPECT_EQ(codec_.info.iRate, 30000);
}

// A sender picks its first sequence number at random, anywhere in the 16-bit
// range (and a long call passes 65535). On a clean network no start may read
// as loss: the rate climbs to the start rate and no redundancy is asked for.
class FirstSequenceTest : public TwoCoresTest, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(FirstSequenceTest, CleanNetworkReportsNoLossWhereverTheStreamStarts) {
  seq_ = GetParam();
  uint32_t lowest = codec_.info.iRate;
  uint32_t deepest = 0;
  // 40 windows are 2000 frames, so the starts from 64000 up cross 65535 during the run.
  for (int w = 0; w < 40; ++w) {
    Run(1, {});
    // The extremes are kept because a brief dip in the rate, or a depth that came and went, would
    // not show in the final values.
    lowest = std::min<uint32_t>(lowest, static_cast<uint32_t>(codec_.info.iRate));
    deepest = std::max(deepest, NeededRed());
  }
  EXPECT_EQ(codec_.info.iRate, 30000) << "first sequence number " << GetParam();
  EXPECT_GE(lowest, 20000u) << "the rate fell below where it started";
  EXPECT_EQ(deepest, 0u) << "redundancy asked for on a clean network";
  OXE_NETATE_LOSS_HISTORY history = {};
  ASSERT_EQ(OXE_AdaptNetATE_GetLossHistory(a_, &history), 0);
  for (uint32_t i = 0; i < OXE_NETCTRL_LAST_REPORTS; ++i) {
    EXPECT_EQ(history.ausLoss[i], 0) << "report " << i << " carried loss";
  }
  // Without reports, the zeros checked above would prove nothing.
  EXPECT_GT(feedbacks_, 30) << "the reports kept coming, across the wrap too";
}

// The starts gather round the edges of the 50-packet grid, the middle of a window, half the range
// and the wrap. 65449 and 65499 end a window, and 65500 opens the short last one of 36 numbers.
INSTANTIATE_TEST_SUITE_P(AcrossTheSequenceSpace, FirstSequenceTest,
                         ::testing::Values(0, 1, 24, 25, 26, 37, 49, 1000, 12345, 23456, 32767,
                                           32768, 40037, 51249, 64000, 65000, 65449, 65499,
                                           65500, 65511, 65535));

TEST_F(TwoCoresTest, FeedbackVersionShapesWhatTheReceiverSends) {
  autoRtcp_ = false;
  auto app = NewPacket();
  int32_t compound = -1;
  // Feedback mode 0 builds nothing, ever.
  ASSERT_EQ(OXE_AdaptNetATE_SetMode(b_, 0), 0);
  for (int w = 0; w < 3; ++w) {
    Run(1, {5, 6, 7, 8});
    EXPECT_EQ(OXE_AdaptNetATE_GetRtcpApp(b_, app.get(), kSenderSsrc, &compound),
              OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_NOTHING));
  }
  ASSERT_EQ(OXE_AdaptNetATE_SetMode(b_, 1), 0);
  Run(3, {5, 6, 7, 8});  // the first packet only sets the window up
  ASSERT_EQ(OXE_AdaptNetATE_GetRtcpApp(b_, app.get(), kSenderSsrc, &compound), 0);
  EXPECT_EQ(app->aucData[0] & 0x1F, 26) << "no version heard yet";
  EXPECT_EQ(compound, 1);
  OXE_RTCP_FEEDBACK fb;
  ASSERT_EQ(OXE_RtcpApp_ParseFeedback(app->aucData, app->uiDataLen, &fb), 1);
  EXPECT_EQ(fb.ucName, 'S');
  EXPECT_EQ(fb.uiMediaSsrc, kSenderSsrc);
  EXPECT_EQ(fb.ausBurstCount[3], 1) << "ten categories: one burst of four";
  EXPECT_EQ(fb.ucDuration, 20);
  EXPECT_EQ(fb.usLastSeq % 50, 49);

  struct Case {
    uint32_t heard;
    uint32_t wantSubtype;
    int32_t wantCompound;
  };
  // The receiver answers in the version it heard. Version 26 above sorts bursts into ten
  // categories, the versions here into three. The compound flag is 1 for 27 and 0 for 28 and 31,
  // where the APP may travel alone.
  const Case cases[] = {{27, 27, 1}, {28, 28, 0}, {31, 31, 0}};
  const uint32_t trailer = 2u << 30 | 20u << 22 | 49u << 6;
  for (const Case& c : cases) {
    const std::vector<uint8_t> heard = App(c.heard, 'L', {trailer});
    int32_t claimed = 0;
    ASSERT_EQ(OXE_AdaptNetATE_PutRtcpForIdentify(b_, heard.data(),
                                                 static_cast<uint32_t>(heard.size()), &claimed),
              0);
    ASSERT_EQ(claimed, 1);
    // The previous report was handed out already, so another window has to close first.
    Run(1, {5, 6, 7, 8});
    ASSERT_EQ(OXE_AdaptNetATE_GetRtcpApp(b_, app.get(), kSenderSsrc, &compound), 0) << c.heard;
    EXPECT_EQ(app->aucData[0] & 0x1Fu, c.wantSubtype);
    EXPECT_EQ(compound, c.wantCompound) << c.heard;
    ASSERT_EQ(OXE_RtcpApp_ParseFeedback(app->aucData, app->uiDataLen, &fb), 1);
    EXPECT_EQ(fb.ausBurstCount[2], 1) << "three categories: four lost counts as 3 or more";
    EXPECT_EQ(fb.ausBurstCount[3], 0);
  }
  // Through the session from version 28 on, the APP goes out alone.
  Run(1, {5, 6, 7, 8});
  ASSERT_EQ(OXE_RtpRtcp_RTCPCtrl(sb_, rtcp_.get()), OXE_RTP_FEEDBACK_READY);
  // 204 in the second byte means that the APP comes first; a compound packet would open with a
  // sender or receiver report.
  EXPECT_EQ(rtcp_->aucData[1], 204);
}

TEST_F(TwoCoresTest, ReleasedPacketsKeepTheirNetworkArrivalTime) {
  autoRtcp_ = false;
  releaseInFrame_ = false;
  // Packets arrive every 20 ms; the receive rounds that release them run
  // late and irregularly (they follow the render pulls), yet each packet
  // leaves with the time it arrived.
  const uint32_t lateness[] = {0, 7, 33, 2, 45, 0, 11};
  std::vector<uint32_t> arrivals;
  std::vector<uint32_t> seen;
  for (uint32_t late : lateness) {
    Frame(false);  // parsed at the current time, then the clock moves 20 ms
    arrivals.push_back(clock_.Now() - 20);
    // The delay also puts back the next frame: the arrivals are 0, 20, 47, 100, 122, 187 and 207
    // ms after the first. Release comes after it, so a stamp taken at release would differ from
    // the arrival.
    clock_.Advance(late);
    while (OXE_AdaptNetATE_GetPacket(b_, out_.get()) == 0) seen.push_back(out_->uiArrivalTime);
  }
  // Gives the receiver time to let go of anything it still holds, so that no packet is missing
  // from the comparison.
  clock_.Advance(1000);
  while (OXE_AdaptNetATE_GetPacket(b_, out_.get()) == 0) seen.push_back(out_->uiArrivalTime);
  EXPECT_EQ(seen, arrivals);
}

TEST_F(TwoCoresTest, SteadyStateAllocatesNothing) {
  const std::vector<int> lost = {10, 11, 12, 30};
  // Allocations in these first windows are not counted; the scope opens after them.
  Run(4, lost);
  rtc_testing::AllocScope scope;
  Run(6, lost);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_GT(feedbacks_, 6);
}

TEST(AdaptNetATETest, ArbitraryBytesNeverFault) {
  netate_test::VirtualClock clock;
  Handle a;
  FakeCodec codec(16000, 20000, 320);
  ASSERT_EQ(OXE_AdaptNetATE_RegCodecCallback(a.h, &FakeCodec::Set, &FakeCodec::Get, &codec), 0);
  const OXE_NETATE_PARAMS_STRU p = AutoParams();
  ASSERT_EQ(OXE_AdaptNetATE_SetParams(a.h, &p), 0);
  auto pkt = NewPacket();
  auto out = NewPacket();
  // A fixed seed makes a failure repeatable. The shift drops the low bits, which repeat after a
  // short period in a generator of this kind.
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int i = 0; i < 3000; ++i) {
    const uint32_t len = next() % 1300;
    for (uint32_t k = 0; k < len; ++k) pkt->aucData[k] = static_cast<uint8_t>(next());
    // Plain random bytes would seldom get past the first checks, so every third packet, if long
    // enough, is given a valid first byte, type 204 and the name S or L. The subtypes run from 26
    // to 31.
    if (i % 3 == 0 && len >= 12) {
      pkt->aucData[0] = static_cast<uint8_t>(0x80 | (next() % 6 + 26));  // feedback-like
      pkt->aucData[1] = 204;
      pkt->aucData[8] = (i & 1) != 0 ? 'S' : 'L';
      pkt->aucData[9] = pkt->aucData[10] = pkt->aucData[11] = 0;
    } else if (len > 0) {
      // Keeps version 2 and a clear padding bit, with the extension bit and the CSRC count left
      // random.
      pkt->aucData[0] = static_cast<uint8_t>(0x80 | (next() & 0x1F));  // RTP-like
    }
    int32_t claimed = 0;
    const int32_t put = OXE_AdaptNetATE_PutRtcpForIdentify(a.h, pkt->aucData, len, &claimed);
    // Accepts 0 or a mapped adapter code, with that of ERR_GET_CODEC as the highest allowed.
    EXPECT_TRUE(put == 0 || (put > OXE_NETATE_ADAPT_BASE &&
                             put <= OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_GET_CODEC)))
        << put;
    pkt->uiDataLen = len;
    pkt->uiArrivalTime = clock.Now();
    const int32_t parse = OXE_AdaptNetATE_Parse(a.h, pkt.get());
    EXPECT_TRUE(parse == 0 || (parse > OXE_NETATE_ADAPT_BASE &&
                               parse <= OXE_NETATE_ADAPT_CODE(OXE_NETATE_ERR_GET_CODEC)))
        << parse;
    while (OXE_AdaptNetATE_GetPacket(a.h, out.get()) == 0) {
      EXPECT_LE(out->uiDataLen, static_cast<uint32_t>(OXE_PACKET_DATA_SIZE));
    }
    clock.Advance(7);
  }
}

}  // namespace
}  // namespace oxe_netate_test

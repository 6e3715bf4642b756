// The network-adaptation fronts: a send front and a receive front joined by
// a modelled network on virtual time (in-order delivery, redundancy recovery,
// the receiver's feedback steering the encoder), the refusals of both fronts,
// the receive front's packet-duration detection, pool exhaustion and the
// steady state's allocations.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "netate/log/netate_log_file.h"
#include "netate/osbase/oxe_string.h"
#include "netate/rtp/oxe_rtcp.h"
#include "netate/rtp/oxe_rtp_session.h"
#include "netate/tests/netate_test_util.h"
#include "netate/varn_netate.h"
#include "netate/varn_netate_down.h"
#include "netate/varn_netate_up.h"
#include "support/commonlib/loghelper/log_assister.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace varn_netate_front_test {
namespace {

// Drives both fronts through their public calls with the test itself acting as the network.
// FrameSource builds encoded frames, the send front turns them into packets that one Collector
// keeps, and Frame() moves these by hand into the receive front, whose RTCP goes back the same way
// and ends in FakeCodec. Virtual time moves forward in Frame() and Settle(), so rates, intervals
// and durations come out as exact numbers. Tests that need no network call a front directly with
// hand-built packets. Each front has to be initialised, given its callback and then started, in
// that order, because the callback is refused once the front runs.
constexpr uint32_t kSendSsrc = 0x51A0C001;
constexpr uint32_t kPeerSsrc = 0x7E3E0002;  // the receiving session's own send SSRC
// Shared by the fake codec, the source's frames and the hand-built RTP packets. The refusal test
// also offers it as the redundancy type, which has to clash with the codec's own type.
constexpr int32_t kOpusPt = 111;

// The encoder as the send stream shows it to the front.
class FakeCodec final : public NetATECodecEventCallback {
 public:
  // The record is zeroed first, so settings not named here read as 0. Packet size is in samples:
  // 320 at 16,000 Hz is 20 ms.
  FakeCodec(int32_t freq, int32_t rate, int32_t packet) {
    std::memset(&info, 0, sizeof(info));
    std::strcpy(info.cCodecName, "opus");
    info.iPayloadType = kOpusPt;
    info.iSampleFreq = freq;
    info.iChannels = 1;
    info.iRate = rate;
    info.iPacketSize = packet;
    // Room for 1,000 rate changes up front, so that recording one does not allocate inside the
    // steady-state test.
    rates.reserve(1000);
  }
  // Replaces the whole record, so the next GetSendCodec answers with what the front last set and
  // `info.iRate` is the current rate. `rates` keeps the history.
  int32_t SetSendCodec(const OXE_SendCodecInfo* codec) override {
    info = *codec;
    rates.push_back(codec->iRate);
    return 0;
  }
  int32_t GetSendCodec(OXE_SendCodecInfo* codec) override {
    // Refuses before writing, so the caller's record stays untouched on failure.
    if (failGet) return -1;
    *codec = info;
    return 0;
  }
  OXE_SendCodecInfo info;
  std::vector<int32_t> rates;
  bool failGet = false;
};

struct Packet {
  std::vector<uint8_t> bytes;
  int32_t kind;
};

// What a front hands out, kept for the test to carry on. The slots are
// allocated once, so keeping a packet allocates nothing.
class Collector final : public DataCallback {
 public:
  Collector() {
    for (Packet& slot : slots_) slot.bytes.reserve(OXE_PACKET_DATA_SIZE);
    // The longest test releases 1,500 packets, so these vectors do not grow during a run and the
    // allocation count stays that of the fronts.
    processed.reserve(4000);
    processedKinds.reserve(4000);
  }
  // Runs under the receive front's processing lock, so it just records and makes no call into the
  // front.
  int32_t OnProcessedData(OXE_Packet* p) override {
    processed.push_back(p->usSeqNum);
    processedKinds.push_back(static_cast<int32_t>(p->enPackType));
    return 0;
  }
  int32_t OnSendData(const uint8_t* data, uint64_t lengthAndKind) override {
    // The cast keeps the low 32 bits. An RTCP packet of 52 bytes arrives as 0x0000000100000034:
    // length 0x34 = 52, kind 1.
    const uint32_t length = static_cast<uint32_t>(lengthAndKind);
    const int32_t kind = static_cast<int32_t>(lengthAndKind >> 32);
    // Once 32 packets wait undrained, further ones are dropped without an error. Frame() drains
    // after every input, so the slots need to hold one step's output.
    if (used_ < kSlots) {
      slots_[used_].bytes.assign(data, data + length);
      slots_[used_].kind = kind;
      ++used_;
    }
    // Called after the packet is stored and `used_` has moved on, because the hook may feed the
    // front again and re-enter this method; the nested packet then takes the next slot.
    if (onSend) onSend();
    return 0;
  }
  // Checks the hook's copy against the newest kept packet, so it relies on the hook following its
  // own OnSendData directly. Another packet sent in between would make the comparison fail.
  // Mismatches are counted rather than asserted, and the test reads the count at the end.
  int32_t OnPacketHook(OXE_Packet* p) override {
    ++hooks;
    const Packet* last = used_ > 0 ? &slots_[used_ - 1] : nullptr;
    const bool payloadInside = p->pucPayload >= p->aucData &&
                               p->pucPayload + p->uiPayloadLen <= p->aucData + p->uiDataLen;
    const bool sameBytes = last != nullptr && last->bytes.size() == p->uiDataLen &&
                           std::memcmp(last->bytes.data(), p->aucData, p->uiDataLen) == 0;
    // A good copy has its payload pointer inside its own data area, the same bytes as the packet
    // sent, kind RTP and no owning pool.
    if (!payloadInside || !sameBytes || p->enPackType != OXE_PACK_RTP || p->pstOwner != nullptr) {
      ++badHooks;
    }
    return 0;
  }
  // Hands the packets kept since the last call to `f`, oldest first.
  template <typename F>
  void Drain(F f) {
    const size_t n = used_;
    // Cleared before the loop, so `f` must not make this same collector receive packets: they
    // would be written from slot 0 over the ones still being read. The two directions use separate
    // collectors for that reason.
    used_ = 0;
    for (size_t i = 0; i < n; ++i) f(slots_[i]);
  }
  size_t Kept() const { return used_; }

  std::vector<uint16_t> processed;
  std::vector<int32_t> processedKinds;
  int hooks = 0;
  int badHooks = 0;
  // Optional; empty in most tests. It runs on whichever thread is sending.
  std::function<void()> onSend;

 private:
  static constexpr size_t kSlots = 32;
  Packet slots_[kSlots];
  size_t used_ = 0;
};

// Encoded frames as the engine's send thread hands them over.
class FrameSource {
 public:
  // `samples` is the timestamp advance per frame and has to match the codec's packet size, or the
  // stream's durations would not fit its rate.
  explicit FrameSource(uint32_t samples) : samples_(samples), payload_(netate_test::NewPacket()) {
    std::memset(&frame_, 0, sizeof(frame_));
  }
  // Returns the same record and payload buffer each time, so a frame is valid until the next call.
  // The fill byte follows the counter, which gives neighbouring frames different contents. `bytes`
  // must fit the packet's data area.
  const OXE_SendFrameInfo* Next(uint32_t bytes = 40) {
    std::memset(payload_->aucData, static_cast<int>(count_ & 0xFF), bytes);
    frame_.uiPayloadType = kOpusPt;
    frame_.uiNewSeq = 1;
    // Uses the counter before it is advanced: with 320 samples the timestamps run 0, 320, 640.
    frame_.uiMediaTimeStamp = samples_ * count_;
    frame_.pstPacket = payload_.get();
    frame_.uiPayloadLen = bytes;
    frame_.ucAudioLevel = 30;
    frame_.ullUserId = 4242;
    ++count_;
    return &frame_;
  }

 private:
  uint32_t samples_;
  uint32_t count_ = 0;
  std::unique_ptr<OXE_Packet> payload_;
  OXE_SendFrameInfo frame_;
};

// Filled by position, so a change in the struct's field order would shift these values silently.
// The leading 1 is the automatic mode, and 30000 is the start rate the clean-network test expects
// to end at.
OXE_NETATE_PARAMS_STRU AutoParams() {
  return OXE_NETATE_PARAMS_STRU{1, 30000, 7000, 100000, 640, 320, 0, 6, 950, 50};
}

// Borrows the packet's bytes, so the result must not outlive the slot it was made from.
NetATEInputPacket Input(const Packet& p) {
  return NetATEInputPacket{p.bytes.data(), static_cast<uint32_t>(p.bytes.size()), p.kind};
}

// Walks the packets of an RTCP compound by their length fields, looking at each type byte.
bool HasRtcpType(const std::vector<uint8_t>& compound, uint8_t type) {
  size_t at = 0;
  while (at + 4 <= compound.size()) {
    if (compound[at + 1] == type) return true;
    // RTCP gives a packet's length in 32-bit words minus one: a field of 1 means 4 * (1 + 1) = 8
    // bytes. The added one also moves the walk forward when the field is 0.
    at += 4u * (((compound[at + 2] << 8) | compound[at + 3]) + 1u);
  }
  return false;
}

// One send front and one receive front of the same stream.
class FrontPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OXE_RtpRtcp_SetIntervalCounter(2000000000u);
    // Create() returns the interface; the cast gives the tests the accessors it lacks, such as
    // PoolFreeCount, State and StoredParams.
    up_.reset(static_cast<VarnNetATEUpImpl*>(VarnNetATEUp::Create()));
    down_.reset(static_cast<VarnNetATEDownImpl*>(VarnNetATEDown::Create()));
    ASSERT_NE(up_, nullptr);
    ASSERT_NE(down_, nullptr);
  }
  // The collectors are declared after the fronts and so destroyed before them, while the fronts
  // hold pointers to them. Shutting the fronts down here comes ahead of both. The result is
  // ignored because a test may have left a front uninitialised, which answers ERR_STATE.
  void TearDown() override {
    if (up_) up_->UnInit();
    if (down_) down_->UnInit();
  }
  // A failed ASSERT in this helper leaves the helper, not the test that called it.
  void StartUp() {
    ASSERT_EQ(up_->Init(kSendSsrc, &codec_, netate_test::LogDir()), VARN_NETATE_OK);
    ASSERT_EQ(up_->RegisterDataOutputCallback(&upOut_), VARN_NETATE_OK);
    ASSERT_EQ(up_->Start(), VARN_NETATE_OK);
    ASSERT_EQ(up_->EnableRtpExtension(1), VARN_NETATE_OK);
  }
  void StartDown(int32_t rate) {
    const int32_t automatic = 1;
    ASSERT_EQ(down_->Init(kSendSsrc, kPeerSsrc, netate_test::LogDir()), VARN_NETATE_OK);
    ASSERT_EQ(down_->RegisterDataOutputCallback(&downOut_), VARN_NETATE_OK);
    // Mode and callback are refused once the front is started, so both come before Start; the
    // decoding rate is set after it.
    ASSERT_EQ(down_->SetNetATEParams(&automatic), VARN_NETATE_OK);
    ASSERT_EQ(down_->Start(), VARN_NETATE_OK);
    ASSERT_EQ(down_->SetDecFrequency(rate), VARN_NETATE_OK);
  }
  // One 20 ms frame: sent, carried (unless `lost`), processed in two 10 ms
  // render pulls, and the receiver's RTCP carried back.
  void Frame(bool lost = false) {
    ASSERT_EQ(up_->InputFrame(source_.Next()), VARN_NETATE_OK);
    upOut_.Drain([&](const Packet& p) {
      if (p.kind == VARN_NETATE_RTCP) ++upRtcp_;
      if (p.kind == VARN_NETATE_RTCP && HasRtcpType(p.bytes, 200)) ++upSr_;
      // A lost frame loses its RTP packet alone; RTCP still gets through. The sequence number is
      // used up all the same, which is what the receiver sees as a gap.
      if (lost && p.kind == VARN_NETATE_RTP) return;
      const NetATEInputPacket in = Input(p);
      EXPECT_EQ(down_->InputFrame(&in), VARN_NETATE_OK);
    });
    // Two pulls of 10 ms match one frame of 320 samples at 16,000 Hz. The packet is queued before
    // the clock moves, so it is processed 10 ms after it was sent.
    for (int pull = 0; pull < 2; ++pull) {
      clock_.Advance(10);
      down_->PacketProcess();
    }
    CarryBack();
  }
  // The receiver's RTCP back to the sender.
  void CarryBack() {
    downOut_.Drain([&](const Packet& p) {
      EXPECT_EQ(p.kind, VARN_NETATE_RTCP) << "the receive front sends RTCP only";
      // 204 is RTCP's application-defined packet type, which carries the loss feedback here.
      if (HasRtcpType(p.bytes, 204)) ++feedbacks_;
      const NetATEInputPacket in = Input(p);
      EXPECT_EQ(up_->InputFrame(&in), VARN_NETATE_OK);
    });
  }

  // Render pulls without new packets: what the reorder buffer still holds for
  // a late packet comes out.
  void Settle() {
    // Thirty pulls of 10 ms add 300 ms, a figure the active-time check includes: 30,000 + 300 - 10
    // = 30,290 ms.
    for (int pull = 0; pull < 30; ++pull) {
      clock_.Advance(10);
      down_->PacketProcess();
    }
    CarryBack();
  }

  // Declared first, so it is built before the fronts and outlives them.
  netate_test::VirtualClock clock_;
  // Has to stand before `up_`: the send front keeps a pointer to the codec without owning it, and
  // members are destroyed in reverse order.
  FakeCodec codec_{16000, 20000, 320};
  std::unique_ptr<VarnNetATEUpImpl> up_;
  std::unique_ptr<VarnNetATEDownImpl> down_;
  Collector upOut_;
  Collector downOut_;
  FrameSource source_{320};
  int upRtcp_ = 0;
  int upSr_ = 0;
  int feedbacks_ = 0;
};

TEST_F(FrontPairTest, OrderedDeliveryAndFeedbackRaiseTheSendRate) {
  StartUp();
  StartDown(16000);
  const OXE_NETATE_PARAMS_STRU params = AutoParams();
  ASSERT_EQ(up_->SetNetATEParams(&params), VARN_NETATE_OK);
  for (int i = 0; i < 1500; ++i) Frame();
  Settle();

  ASSERT_EQ(downOut_.processed.size(), 1500u) << "every frame reaches OnProcessedData";
  for (size_t i = 1; i < downOut_.processed.size(); ++i) {
    // The cast back to 16 bits keeps the check right across the wrap: 0 after 65535 gives -65535,
    // which becomes 1. The first sequence number is random, so a run may cross it.
    ASSERT_EQ(static_cast<uint16_t>(downOut_.processed[i] - downOut_.processed[i - 1]), 1u)
        << "released out of order at " << i;
  }
  for (int32_t kind : downOut_.processedKinds) ASSERT_EQ(kind, OXE_PACK_RTP);
  // 1,500 frames make about 30 windows of 50; the bound of 20 leaves room for where the first
  // number falls.
  EXPECT_GT(feedbacks_, 20) << "one loss report per window of 50 reached the sender";
  ASSERT_FALSE(codec_.rates.empty()) << "the feedback never reached SetSendCodec";
  // (The control's first decisions depend on where the random first sequence
  // number falls in its windows of 50; the end does not.)
  EXPECT_EQ(codec_.info.iRate, 30000) << "on a clean network the rate ends at the start rate";
  EXPECT_GT(upSr_, 0) << "once the receiver reported, the sender sends sender reports";
  EXPECT_EQ(upOut_.badHooks, 0);
  // One hook call per RTP packet, with none for RTCP.
  EXPECT_EQ(upOut_.hooks, 1500);

  NetATEStatistics sent;
  std::memset(&sent, 0, sizeof(sent));
  ASSERT_EQ(up_->GetNetStatistics(&sent), VARN_NETATE_OK);
  EXPECT_EQ(sent.PktSnt, 1500u);
  NetATEStatistics got;
  std::memset(&got, 0, sizeof(got));
  ASSERT_EQ(down_->GetNetStatistics(&got), VARN_NETATE_OK);
  EXPECT_EQ(got.PktRecv, 1500u);
  EXPECT_EQ(got.NetPktLos, 0u);
  EXPECT_EQ(got.uiRecPktCnt, 1500u);
  // Arrivals are exactly one frame apart on virtual time, so the largest gap equals the 20 ms
  // frame.
  EXPECT_EQ(got.uiRecPktMaxInterval, 20u);
  NetATERemoteReport report;
  std::memset(&report, 0, sizeof(report));
  ASSERT_EQ(up_->GetRemoteReport(&report), VARN_NETATE_OK);
  // From the first packet processed (10 ms in) to the end of 1,500 frames and
  // the settling pulls.
  EXPECT_EQ(down_->GetActiveTime(), 1500 * 20 + 300 - 10);
}

TEST_F(FrontPairTest, RedundancyRecoversIsolatedLossesInOrder) {
  StartUp();
  StartDown(16000);
  OXE_NETATE_PARAMS_STRU manual = AutoParams();
  manual.iMode = 0;
  manual.iRedDepth = 2;
  ASSERT_EQ(up_->SetRedundancyPT(127), VARN_NETATE_OK);
  ASSERT_EQ(up_->SetNetATEParams(&manual), VARN_NETATE_OK);
  // Two of the losses are pairs, the longest run that depth 2 can restore: with 17 and 18 gone,
  // packet 19 carries both. The last loss is well before frame 200, so later packets are there to
  // restore it.
  const std::vector<int> lostAt = {17, 18, 40, 77, 120, 121, 180};
  for (int i = 0; i < 200; ++i) {
    bool lost = false;
    for (int at : lostAt) lost = lost || at == i;
    Frame(lost);
  }
  Settle();
  ASSERT_EQ(downOut_.processed.size(), 200u);
  for (size_t i = 1; i < downOut_.processed.size(); ++i) {
    ASSERT_EQ(static_cast<uint16_t>(downOut_.processed[i] - downOut_.processed[i - 1]), 1u)
        << "a frame restored from redundancy is released in its place, at " << i;
  }
  // Losses leave timestamp steps of 640 or 960 samples between arrivals, and these must not be
  // taken for packets of 40 or 60 ms.
  EXPECT_EQ(down_->AppliedPacketMs(), 20u);
  NetATEStatistics got;
  std::memset(&got, 0, sizeof(got));
  ASSERT_EQ(down_->GetNetStatistics(&got), VARN_NETATE_OK);
  // Restored frames still count as lost on the network, so this is 7 although all 200 frames came
  // out.
  EXPECT_EQ(got.NetPktLos, lostAt.size()) << "the network figures see every loss";
  EXPECT_EQ(got.RecvRedDph, 2u);
}

TEST_F(FrontPairTest, RefusalsOfTheFronts) {
  const OXE_SendFrameInfo* frame = source_.Next();
  // One byte more than a front copies.
  const std::vector<uint8_t> big(VARN_NETATE_MAX_INPUT + 1, 0x80);
  // The smallest receiver report: no report blocks, length field 1, 8 bytes in all. The same bytes
  // are offered as kinds 0, 1 and 2, so the kind alone decides the answer.
  const std::vector<uint8_t> rtcp = netate_test::Bytes().U8(0x80).U8(201).U16(1).U32(7).data;
  const NetATEInputPacket bigRtcp{big.data(), static_cast<uint32_t>(big.size()), 1};
  const NetATEInputPacket rtpIn{rtcp.data(), static_cast<uint32_t>(rtcp.size()), 0};
  const NetATEInputPacket kind2{rtcp.data(), static_cast<uint32_t>(rtcp.size()), 2};
  const NetATEInputPacket rtcpIn{rtcp.data(), static_cast<uint32_t>(rtcp.size()), 1};
  const int32_t automatic = 1;
  OXE_NETATE_PARAMS_STRU depth0 = AutoParams();
  depth0.iRedDepth = 0;
  struct Case {
    const char* what;
    int32_t got;
    int32_t want;
  };
  // Each call runs while its row is added, so the order of the rows is the life cycle under test
  // and must be kept. Comparing waits until the end, which lets one run show every wrong answer.
  std::vector<Case> cases;
  cases.push_back({"send front: frame before Init", up_->InputFrame(frame), VARN_NETATE_ERR_STATE});
  cases.push_back({"send front: params before Init", up_->SetNetATEParams(&depth0),
                   VARN_NETATE_ERR_STATE});
  ASSERT_EQ(up_->Init(kSendSsrc, &codec_, netate_test::LogDir()), VARN_NETATE_OK);
  cases.push_back({"send front: second Init", up_->Init(kSendSsrc, &codec_, netate_test::LogDir()),
                   VARN_NETATE_ERR_STATE});
  cases.push_back({"send front: frame before Start", up_->InputFrame(frame), VARN_NETATE_ERR_STATE});
  cases.push_back({"send front: null callback", up_->RegisterDataOutputCallback(nullptr),
                   VARN_NETATE_ERR_PARAM});
  cases.push_back({"send front: callback before Start", up_->RegisterDataOutputCallback(&upOut_),
                   VARN_NETATE_OK});
  // A null report would also be a bad parameter; ERR_STATE shows that the state is checked first.
  cases.push_back({"send front: remote report before Start", up_->GetRemoteReport(nullptr),
                   VARN_NETATE_ERR_STATE});
  cases.push_back({"send front: Stop before Start", up_->Stop(), VARN_NETATE_ERR_STATE});
  ASSERT_EQ(up_->Start(), VARN_NETATE_OK);
  cases.push_back({"send front: callback after Start", up_->RegisterDataOutputCallback(&upOut_),
                   VARN_NETATE_ERR_STATE});
  cases.push_back({"send front: own payload type as RED type", up_->SetRedundancyPT(kOpusPt),
                   VARN_NETATE_ERR_PARAM});
  // An RTP payload type has 7 bits, so 127 is the largest that fits and 128 is refused.
  cases.push_back({"send front: RED type 128", up_->SetRedundancyPT(128), VARN_NETATE_FAIL});
  cases.push_back({"send front: RED type 127", up_->SetRedundancyPT(127), VARN_NETATE_OK});
  cases.push_back({"send front: RED mode 2", up_->SetRedundancyPTMode(2), VARN_NETATE_ERR_PARAM});
  // Accepted rather than refused; the depth is raised to 1 when stored, which is checked below.
  cases.push_back({"send front: mode 1 depth 0", up_->SetNetATEParams(&depth0), VARN_NETATE_OK});
  cases.push_back({"send front: received RTP", up_->InputFrame(&rtpIn), VARN_NETATE_FAIL});
  cases.push_back({"send front: received kind 2", up_->InputFrame(&kind2), VARN_NETATE_OK});
  cases.push_back({"send front: received RTCP", up_->InputFrame(&rtcpIn), VARN_NETATE_OK});
  cases.push_back({"send front: RTCP over 2,000 bytes", up_->InputFrame(&bigRtcp),
                   VARN_NETATE_ERR_COPY});
  cases.push_back({"send front: log path null", up_->SetLogPath(nullptr, 1), VARN_NETATE_ERR_PARAM});
  cases.push_back({"send front: log path off", up_->SetLogPath(nullptr, 0), VARN_NETATE_OK});

  cases.push_back({"receive front: mode before Init", down_->SetNetATEParams(&automatic),
                   VARN_NETATE_ERR_STATE});
  ASSERT_EQ(down_->Init(kSendSsrc, kPeerSsrc, netate_test::LogDir()), VARN_NETATE_OK);
  cases.push_back({"receive front: packet before Start", down_->InputFrame(&rtcpIn),
                   VARN_NETATE_ERR_STATE});
  const int32_t mode2 = 2;
  cases.push_back({"receive front: mode 2", down_->SetNetATEParams(&mode2), VARN_NETATE_FAIL});
  cases.push_back({"receive front: active time before Start", down_->GetActiveTime(),
                   VARN_NETATE_ERR_STATE});
  ASSERT_EQ(down_->Start(), VARN_NETATE_OK);
  // Unlike the send front, which takes frames with no callback, the receive front refuses packets
  // until one is registered.
  cases.push_back({"receive front: packet without callback", down_->InputFrame(&rtcpIn),
                   VARN_NETATE_FAIL});
  cases.push_back({"receive front: callback after Start", down_->RegisterDataOutputCallback(&downOut_),
                   VARN_NETATE_ERR_STATE});
  cases.push_back({"receive front: mode after Start", down_->SetNetATEParams(&automatic),
                   VARN_NETATE_ERR_STATE});
  cases.push_back({"receive front: statistics into null", down_->GetNetStatistics(nullptr),
                   VARN_NETATE_ERR_PARAM});
  // Registering needs the initialised state, so the front is stopped, given its callback and
  // started again for the size check.
  ASSERT_EQ(down_->Stop(), VARN_NETATE_OK);
  ASSERT_EQ(down_->RegisterDataOutputCallback(&downOut_), VARN_NETATE_OK);
  ASSERT_EQ(down_->Start(), VARN_NETATE_OK);
  cases.push_back({"receive front: over 2,000 bytes", down_->InputFrame(&bigRtcp),
                   VARN_NETATE_ERR_COPY});
  ASSERT_EQ(down_->Stop(), VARN_NETATE_OK);
  cases.push_back({"receive front: packet after Stop", down_->InputFrame(&rtcpIn),
                   VARN_NETATE_ERR_STATE});

  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // The valid frame was offered before Init and before Start, and the collector was registered all
  // through the started phase, so nothing may have reached it.
  EXPECT_EQ(upOut_.Kept(), 0u) << "a refused frame sends nothing";
  OXE_NETATE_PARAMS_STRU stored;
  ASSERT_TRUE(up_->StoredParams(&stored));
  EXPECT_EQ(stored.iRedDepth, 1) << "automatic mode keeps at least depth 1";
  EXPECT_EQ(up_->UnInit(), VARN_NETATE_OK) << "UnInit stops a started front";
  EXPECT_EQ(up_->State(), VARN_NETATE_CREATED);
  EXPECT_EQ(up_->UnInit(), VARN_NETATE_ERR_STATE);
}

// A Start that cannot read the codec leaves the front initialised, so the same front can be
// started later without a new Init.
TEST_F(FrontPairTest, StartNeedsTheCodec) {
  codec_.failGet = true;
  ASSERT_EQ(up_->Init(VARN_NETATE_RANDOM_SSRC, &codec_, netate_test::LogDir()), VARN_NETATE_OK);
  EXPECT_NE(up_->Ssrc(), VARN_NETATE_RANDOM_SSRC);
  EXPECT_EQ(up_->Start(), VARN_NETATE_FAIL);
  EXPECT_EQ(up_->State(), VARN_NETATE_INITIALISED);
  codec_.failGet = false;
  EXPECT_EQ(up_->Start(), VARN_NETATE_OK);
}

TEST_F(FrontPairTest, FramesWithoutCallbackArePackedCountedAndReleased) {
  ASSERT_EQ(up_->Init(kSendSsrc, &codec_, netate_test::LogDir()), VARN_NETATE_OK);
  ASSERT_EQ(up_->Start(), VARN_NETATE_OK);
  // 25 frames are more than the pool's 10 packets: if packets were not given back, the 11th frame
  // would already fail.
  for (int i = 0; i < 25; ++i) ASSERT_EQ(up_->InputFrame(source_.Next()), VARN_NETATE_OK);
  NetATEStatistics s;
  std::memset(&s, 0, sizeof(s));
  ASSERT_EQ(up_->GetNetStatistics(&s), VARN_NETATE_OK);
  EXPECT_EQ(s.PktSnt, 25u);
  EXPECT_EQ(up_->PoolFreeCount(), static_cast<uint32_t>(VARN_NETATE_UP_POOL))
      << "every packet went back to the pool";
}

TEST_F(FrontPairTest, ExhaustedPoolsDropAndSayWhy) {
  // A log directory of its own, so the message searched for at the end comes from this test.
  rtc_testing::TempDir logs("netate_front");
  ASSERT_EQ(up_->Init(kSendSsrc, &codec_, logs.path().c_str()), VARN_NETATE_OK);
  ASSERT_EQ(up_->RegisterDataOutputCallback(&upOut_), VARN_NETATE_OK);
  ASSERT_EQ(up_->Start(), VARN_NETATE_OK);
  // A send function that feeds the front again before returning keeps each
  // level's packet out of the pool: the pool of 10 runs dry.
  std::vector<int32_t> results;
  // Each result is stored when its nested call returns, so the deepest call's answer comes first
  // and `results.front()` is the one that met the empty pool. The size check bounds further calls
  // made while the levels unwind.
  upOut_.onSend = [this, &results]() {
    if (results.size() < 20) results.push_back(up_->InputFrame(source_.Next()));
  };
  ASSERT_EQ(up_->InputFrame(source_.Next()), VARN_NETATE_OK);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front(), VARN_NETATE_FAIL) << "the deepest call found the pool empty";
  EXPECT_EQ(up_->PoolFreeCount(), static_cast<uint32_t>(VARN_NETATE_UP_POOL));

  ASSERT_EQ(down_->Init(kSendSsrc, kPeerSsrc, netate_test::LogDir()), VARN_NETATE_OK);
  ASSERT_EQ(down_->RegisterDataOutputCallback(&downOut_), VARN_NETATE_OK);
  ASSERT_EQ(down_->Start(), VARN_NETATE_OK);
  const std::vector<uint8_t> rtp =
      netate_test::Bytes().U8(0x80).U8(kOpusPt).U16(1).U32(320).U32(kSendSsrc).Fill(20, 1).data;
  const NetATEInputPacket in{rtp.data(), static_cast<uint32_t>(rtp.size()), 0};
  // The same packet is queued 120 times: duplicates are not sorted out on input, so each copy
  // holds a pool packet until PacketProcess runs.
  for (int i = 0; i < VARN_NETATE_DOWN_POOL; ++i) ASSERT_EQ(down_->InputFrame(&in), VARN_NETATE_OK);
  EXPECT_EQ(down_->InputFrame(&in), VARN_NETATE_FAIL) << "the 121st packet before processing";
  down_->PacketProcess();
  EXPECT_EQ(down_->QueuedCount(), 0u);
  EXPECT_EQ(down_->InputFrame(&in), VARN_NETATE_OK) << "processing frees the pool";

  // The log is flushed before the file is read, so that a message still on its way is not missed.
  ASSERT_TRUE(LogFlushForTest(5000));
  const std::string log = rtc_testing::ReadFile(NetATE_Log_GetFilePath(0));
  EXPECT_NE(log.find("NetSend Packetpool is full!"), std::string::npos) << log;
}

// Packets of one source whose timestamps advance by `samples` per number.
class DurationFeed {
 public:
  explicit DurationFeed(VarnNetATEDownImpl* down) : down_(down) {}
  // Number and timestamp move together, so the step per packet is `samples`. The clock stands
  // still, which means the duration has to come from timestamps and the decoding rate, not from
  // arrival times. Processing after every packet keeps the pool from filling.
  void Send(uint32_t samples, int count) {
    for (int i = 0; i < count; ++i) {
      ++seq_;
      ts_ += samples;
      const std::vector<uint8_t> rtp =
          netate_test::Bytes().U8(0x80).U8(kOpusPt).U16(seq_).U32(ts_).U32(kSendSsrc).Fill(30, 7).data;
      const NetATEInputPacket in{rtp.data(), static_cast<uint32_t>(rtp.size()), 0};
      ASSERT_EQ(down_->InputFrame(&in), VARN_NETATE_OK);
      down_->PacketProcess();
    }
  }

 private:
  VarnNetATEDownImpl* down_;
  uint16_t seq_ = 100;
  uint32_t ts_ = 5000;
};

TEST_F(FrontPairTest, PacketDurationLongerAtOnceShorterAfterFiftyOne) {
  StartDown(48000);
  DurationFeed feed(down_.get());
  // At 48,000 Hz there are 48 samples per ms: 960 samples are 20 ms, and 2,880 are 60 ms.
  feed.Send(960, 5);
  EXPECT_EQ(down_->AppliedPacketMs(), 20u);
  feed.Send(2880, 1);
  EXPECT_EQ(down_->AppliedPacketMs(), 60u) << "a longer duration is applied at once";
  feed.Send(960, 50);
  EXPECT_EQ(down_->AppliedPacketMs(), 60u) << "50 shorter measurements are not enough";
  feed.Send(960, 1);
  EXPECT_EQ(down_->AppliedPacketMs(), 20u) << "the 51st shorter measurement applies it";
}

TEST_F(FrontPairTest, PacketDurationNeedsARateOfWholeKilohertzSteps) {
  StartDown(44100);
  DurationFeed feed(down_.get());
  // 882 samples at 44,100 Hz are exactly 20 ms, so the missing duration is due to the rate and not
  // to a fraction of a millisecond.
  feed.Send(882, 20);
  EXPECT_EQ(down_->AppliedPacketMs(), 0u) << "44,100 Hz is not a multiple of 8,000";
}

// The receiver report leaves through the receive stream's send function,
// which hands it to the application; the application may call the layer
// back from there at once, while its other threads call the same front.
// Held in its send, the report leaves the front free: another thread reads
// the statistics and sets the decoding rate (operations mutex, then
// processing mutex) meanwhile. Then the held send hands a packet to the
// front and reads its statistics on its own thread, and returns.
TEST_F(FrontPairTest, AReceiverReportHeldInItsSendLeavesTheFrontFree) {
  StartUp();
  StartDown(16000);
  // `entered` tells the test that a report is inside its send; `release` lets that send go on.
  rtc_testing::Latch entered(1);
  rtc_testing::Latch release(1);
  std::atomic<bool> armed{true};
  // Starts at a marker value, so a call that never ran shows up in the comparison at the end.
  std::atomic<int32_t> insideInput{-12345};
  std::atomic<int32_t> insideStats{-12345};
  // A receiver report of the sender's own source, as a looped-back network
  // would hand it in.
  const uint8_t handedBack[8] = {0x80, 0xC9, 0x00, 0x01, 0x51, 0xA0, 0xC0, 0x01};
  downOut_.onSend = [&] {
    // The exchange lets the first send alone be held; later ones pass straight through. Clearing
    // `armed` also ends the processor's loop after the current frame.
    if (!armed.exchange(false)) return;
    entered.CountDown();
    // Longer than the other thread's bound below, so that a front that
    // waits for the send is seen waiting.
    release.Wait(3 * rtc_testing::kPatienceMs);
    const NetATEInputPacket in{handedBack, sizeof(handedBack), VARN_NETATE_RTCP};
    insideInput.store(down_->InputFrame(&in));
    NetATEStatistics stats;
    std::memset(&stats, 0, sizeof(stats));
    insideStats.store(down_->GetNetStatistics(&stats));
  };
  std::atomic<bool> stop{false};
  std::thread processor([&] {
    for (int i = 0; i < 3000 && !stop.load() && armed.load(); ++i) Frame();
  });
  // The thread is joined before FAIL leaves the test, since destroying a joinable std::thread ends
  // the program and the thread still uses these locals.
  if (!entered.Wait(rtc_testing::kPatienceMs)) {
    stop.store(true);
    processor.join();
    FAIL() << "no receiver report was sent in 3000 frames";
  }
  std::atomic<int32_t> statsAnswer{-12345};
  std::atomic<int32_t> rateAnswer{-12345};
  std::atomic<bool> othersReturned{false};
  std::thread others([&] {
    NetATEStatistics stats;
    std::memset(&stats, 0, sizeof(stats));
    statsAnswer.store(down_->GetNetStatistics(&stats));
    rateAnswer.store(down_->SetDecFrequency(16000));
    // Set last, so that seeing it true means both calls have returned.
    othersReturned.store(true);
  });
  // Read while the report is still held. The release follows whatever the outcome, because a front
  // that did block would let `others` finish only after the send returns.
  const bool freeWhileHeld = rtc_testing::WaitUntil([&] { return othersReturned.load(); });
  release.CountDown();
  others.join();
  stop.store(true);
  processor.join();
  // Checked after both threads are joined, so a failing check leaves none running.
  EXPECT_TRUE(freeWhileHeld) << "the statistics and the rate waited for the report's send";
  EXPECT_EQ(statsAnswer.load(), VARN_NETATE_OK);
  EXPECT_EQ(rateAnswer.load(), VARN_NETATE_OK);
  EXPECT_EQ(insideInput.load(), VARN_NETATE_OK) << "the packet handed back from the send";
  EXPECT_EQ(insideStats.load(), VARN_NETATE_OK) << "the statistics read from the send";
}

TEST_F(FrontPairTest, SteadyStateAllocatesNothing) {
  StartUp();
  StartDown(16000);
  const OXE_NETATE_PARAMS_STRU params = AutoParams();
  ASSERT_EQ(up_->SetNetATEParams(&params), VARN_NETATE_OK);
  // A warm-up of the same traffic, so that one-time allocations fall before the count starts. The
  // pattern loses frames 5, 42, 79 and so on, 8 in 300, to keep the loss paths busy too.
  for (int i = 0; i < 300; ++i) Frame(i % 37 == 5);
  const int before = feedbacks_;
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 300; ++i) Frame(i % 37 == 5);
  EXPECT_EQ(scope.Count(), 0u) << "sending, queueing, processing and feedback allocate";
  // 300 frames span about 6 windows of 50; more than 3 reports prove that the feedback path ran
  // inside the counted part.
  EXPECT_GT(feedbacks_ - before, 3);
}

}  // namespace
}  // namespace varn_netate_front_test

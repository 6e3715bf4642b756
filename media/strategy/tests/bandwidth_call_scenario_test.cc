// The demo's bandwidth call (a cap of 1,000 kbit/s, 300 from 10 s, none from
// 20 s) at the level of the algorithms that decide the picture size, on
// virtual time in 1 ms steps:
//   link (cap, 20 ms each way, a drop-tail queue of 300 ms; 80 kbit/s of
//   audio and RTCP share it)
//   -> the receiver's bandwidth estimator, whose estimate the receiving
//      application passes on as the TMMBR (when it falls or rises by 5 %)
//   -> the sender's TMMBR controller (a rise above 512 kbit/s waits for the
//      sending application's raise) and the send strategy, which keeps part
//      of the TMMBR for loss, parity (the FEC's redundancy) and headers
//   -> the encoder's size selector over the example's two levels
//      (320x180 at 100-300 kbit/s, 640x360 at 300-800 kbit/s).
// Receiver reports come every second with the loss of that second and the
// round trip through the queue; the FEC's rate control takes each of them,
// and each new send bandwidth, as the transport stream does. The sender
// puts on the wire what its TMMBR allows, or less when the encoder's level
// caps the video (its parity and headers on top).
//
// The figures checked are those the README quotes for the demo: the
// picture steps down about 2 s after the cap falls, and comes back only
// once the FEC has dropped its parity (7 s after the lift here) and the
// encoder's selector has looked often enough at a sustainable target.
#include <algorithm>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "media/common/media_bandwidth_control.h"
#include "media/strategy/svc_strategy_up.h"
#include "platform/os/step_clock.h"
#include "transport/recovery/bwe/bandwidth_estimator.h"
#include "transport/recovery/bwe/tests/bwe_link_model.h"
#include "transport/recovery/fec/fec_enc_base.h"
#include "video_engine/video_coding/select_resolution.h"

namespace bandwidth_call_scenario_test {
namespace {

constexpr uint32_t kOneWayMs = 20;
constexpr uint32_t kQueueLimitMs = 300;
constexpr uint32_t kPacketBytes = 1200;
constexpr uint32_t kMaxKbps = 736;  // the example's 800 kbit/s less the 64 the layer keeps
constexpr uint32_t kHeaderKbps = 30;
// The call's other traffic through the same cap: audio with its redundancy,
// and RTCP (the NACKs of a lossy second among it).
constexpr uint32_t kOtherKbps = 80;
constexpr uint32_t kHysteresisPercent = 5;
constexpr uint64_t kCapFallsMs = 10000;
constexpr uint64_t kLiftMs = 20000;
constexpr uint64_t kCallMs = 40000;

struct Timeline {
  uint64_t downMs = 0;       // 320x180 first chosen after the cap fell
  uint64_t upMs = 0;         // 640x360 chosen again after the lift
  uint64_t parityGoneMs = 0; // the FEC's redundancy back to 0 after the lift
  uint64_t estimateRiseMs = 0;  // the estimate first above its post-fall level
  uint32_t estimateKbps = 0;  // at the end
  uint32_t inForceKbps = 0;   // the TMMBR the send strategy works with, at the end
};

class Call {
 public:
  explicit Call(bool applicationRaises)
      : raises_(applicationRaises),
        rxClock_(kStartMs * 1000),
        estimator_(1, 0, &rxClock_),
        selectorClock_(kStartMs * 1000),
        selector_(&selectorClock_) {
    TroxBweParams p;
    p.curBw = kMaxKbps;
    p.minBw = 64;
    p.maxBw = kMaxKbps;
    p.extId = trox::bwe_test::kExtId;
    estimator_.RegisterBweChangedCallback(&reports_);
    estimator_.SetParams(p);
    TroxPacketId id;
    fec_ = trox::FecEncBase::Create(TROX_FEC_SEC3, 0, id);
    fec_->SetFecType(TROX_FEC_SEC3, 1);
    fec_->SetFecInfo(25, true, 0, 0);  // what the up stream's parameters start with
    oxe_engine::VideoScopeTable levels;
    levels.rows = 2;
    const uint32_t w[] = {320, 640}, h[] = {180, 360}, lo[] = {100, 300}, hi[] = {300, 800};
    for (uint32_t i = 0; i < 2; ++i) {
      levels.width[i] = w[i];
      levels.height[i] = h[i];
      levels.minFrameRate[i] = 10;
      levels.maxFrameRate[i] = 20;
      levels.minBitRate[i] = lo[i];
      levels.maxBitRate[i] = hi[i];
    }
    selector_.SetMaxResolution(640, 360);
    selector_.SetScopeTable(levels, 1);
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  }

  Timeline Run() {
    Timeline t;
    uint32_t postFallKbps = 0;
    for (uint64_t ms = 0; ms < kCallMs; ++ms) {
      const uint64_t now = kStartMs + ms;
      capKbps_ = ms < kCapFallsMs ? 1000 : ms < kLiftMs ? 300 : 0;
      Deliver(now);
      Send(now);
      if (now % 3 == 0) ProcessReceiver(now);
      if (ms % 1000 == 999) ReceiverReport(now);
      if (raises_ && ms % 1000 == 500) ApplicationRaise(now);
      const bool big = width_ == 640;
      if (ms >= kCapFallsMs && ms < kLiftMs && !big && t.downMs == 0) t.downMs = ms;
      if (ms >= kLiftMs && big && t.upMs == 0) t.upMs = ms;
      if (ms >= kLiftMs && fecRate_ == 0 && t.parityGoneMs == 0) t.parityGoneMs = ms;
      if (ms >= kCapFallsMs + 4000 && ms < kLiftMs) postFallKbps = estimateKbps_;
      if (ms >= kLiftMs && estimateKbps_ > postFallKbps && t.estimateRiseMs == 0) {
        t.estimateRiseMs = ms;
      }
    }
    t.estimateKbps = estimateKbps_;
    t.inForceKbps = inForceKbps_;
    return t;
  }

 private:
  static constexpr uint64_t kStartMs = 100000;
  static constexpr uint32_t kRing = 1 << 14;

  struct InFlight {
    uint64_t arrivalMs;
    uint16_t seq;
    uint32_t sendMs;
    uint32_t sentBytes;
  };

  // What the sender puts on the wire: its TMMBR, or the video its level
  // caps with that video's parity and headers.
  uint32_t SendKbps() const {
    const uint32_t video = std::min(encoderKbps_, levelMaxKbps_);
    const uint32_t wire = video + video * fecRate_ / 100 + kHeaderKbps;
    return std::min(inForceKbps_, wire);
  }

  // The other traffic takes its place in the queue and is not counted by
  // the video's estimator.
  void SendOther(uint64_t now) {
    otherBits_ += kOtherKbps;
    while (otherBits_ >= kPacketBytes * 8) {
      otherBits_ -= kPacketBytes * 8;
      const double start = std::max(busyUntilMs_, static_cast<double>(now));
      if (start - static_cast<double>(now) > kQueueLimitMs) continue;
      busyUntilMs_ = start + (capKbps_ == 0 ? 0.0 : kPacketBytes * 8.0 / capKbps_);
    }
  }

  void Send(uint64_t now) {
    SendOther(now);
    budgetBits_ += SendKbps();
    while (budgetBits_ >= kPacketBytes * 8) {
      budgetBits_ -= kPacketBytes * 8;
      sentBytes_ += kPacketBytes;
      ++sentInSecond_;
      const double serviceMs = capKbps_ == 0 ? 0.0 : kPacketBytes * 8.0 / capKbps_;
      const double start = std::max(busyUntilMs_, static_cast<double>(now));
      if (start - static_cast<double>(now) > kQueueLimitMs || count_ == kRing) {
        ++droppedInSecond_;
        ++seq_;
        continue;
      }
      busyUntilMs_ = start + serviceMs;
      InFlight& f = ring_[(head_ + count_) % kRing];
      f.arrivalMs = static_cast<uint64_t>(busyUntilMs_) + kOneWayMs;
      f.seq = seq_++;
      f.sendMs = static_cast<uint32_t>(now);
      f.sentBytes = sentBytes_;
      ++count_;
    }
  }

  void Deliver(uint64_t now) {
    while (count_ > 0 && ring_[head_].arrivalMs <= now) {
      const InFlight& f = ring_[head_];
      trox::bwe_test::WriteRtpWithSendInfo(packet_, kPacketBytes, f.seq, f.seq, f.sendMs,
                                           f.sentBytes);
      TroxPacketInfo info;
      info.data = packet_;
      info.length = kPacketBytes;
      info.length2 = kPacketBytes;
      estimator_.IncomingPacket(info, 0, now, false);
      head_ = (head_ + 1) % kRing;
      --count_;
    }
  }

  // The receiver's estimate, passed on as the TMMBR when it falls or rises
  // by more than a little; the sender's controller applies a fall at once
  // and a rise as far as 512 kbit/s.
  void ProcessReceiver(uint64_t now) {
    rxClock_.SetMs(now);
    estimator_.Process(now);
    if (reports_.estimate == 0 || reports_.estimate == estimateKbps_) return;
    estimateKbps_ = reports_.estimate;
    const bool move = estimateKbps_ < askedKbps_ ||
                      uint64_t{estimateKbps_} * 100 > uint64_t{askedKbps_} * (100 + kHysteresisPercent);
    if (!move) return;
    askedKbps_ = estimateKbps_;
    const bool effect = control_.JudgeRemoteTmmbrEffect(askedKbps_) == 1;
    control_.SetBaseTmmbr(askedKbps_);
    if (effect) NewSendTmmbr(now, askedKbps_);
  }

  // The sending application's check: below the far receiver's request,
  // with sends going through, it asks for a rise.
  void ApplicationRaise(uint64_t now) {
    uint32_t status = 0;
    uint32_t rate = 0;
    const MediaTmmbrAdjustRequest check = {1, kTmmbrAdjustCheckBase, kTmmbrAdjustUp};
    control_.AdjustTmmbr(&check, &rate, &status);
    if (status != kTmmbrStatusBelowBase) return;
    const MediaTmmbrAdjustRequest raise = {1, kTmmbrAdjustSendFail, kTmmbrAdjustUp};
    if (control_.AdjustTmmbr(&raise, &rate, &status) == kTmmbrChanged) NewSendTmmbr(now, rate);
  }

  void NewSendTmmbr(uint64_t now, uint32_t kbps) {
    inForceKbps_ = kbps;
    UpdateFec(now);  // the stream's new send bandwidth
    Replan(now);
  }

  // Once a second: the loss of the second and the round trip as the
  // receiver report gives them; the send strategy re-plans with the figures
  // of the report before (it appends the new ones after the re-plan).
  void ReceiverReport(uint64_t now) {
    lossPercent_ = sentInSecond_ == 0 ? 0 : droppedInSecond_ * 100 / sentInSecond_;
    sentInSecond_ = droppedInSecond_ = 0;
    const double queued = std::max(0.0, busyUntilMs_ - static_cast<double>(now));
    const uint32_t rtt = 2 * kOneWayMs + static_cast<uint32_t>(queued);
    smoothedRttMs_ = smoothedRttMs_ == 0 ? rtt : (rtt + smoothedRttMs_) / 2;
    UpdateFec(now);
    CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(previous_.loss, previous_.rtt,
                                                          previous_.red, kHeaderKbps);
    previous_ = {lossPercent_, smoothedRttMs_, fecRate_};
    Replan(now);
    UpdateFec(now);  // the re-plan's new send bandwidth
  }

  void UpdateFec(uint64_t now) {
    trox::NetworkStatus status;
    status.bandwidth = inForceKbps_;
    status.lostRate = lossPercent_;
    status.rtt = smoothedRttMs_;
    status.timeMs = now;
    fec_->UpdateNetworkStatus(status, fecRate_);
  }

  // The strategy's share for the one layer, and the selector's answer.
  void Replan(uint64_t now) {
    encoderKbps_ = CRTCSvcStrategyUp::DeductBandwidthForTesting(inForceKbps_);
    selectorClock_.SetMs(static_cast<int64_t>(now));
    uint32_t rate = std::min<uint32_t>(encoderKbps_, 800);
    uint32_t height = 0;
    uint32_t frameRate = 0;
    selector_.GetResolution(&rate, &width_, &height, &frameRate, 0);
    levelMaxKbps_ = width_ == 640 ? 800 : 300;
  }

  struct Figures {
    uint32_t loss = 0, rtt = 0, red = 0;
  };

  const bool raises_;
  platform::os::ManualClock rxClock_;
  trox::bwe_test::Callback reports_;
  trox::BandwidthEstimator estimator_;
  std::unique_ptr<trox::FecEncBase> fec_;
  MediaBandWidthControl control_;
  platform::os::ManualClock selectorClock_;
  oxe_engine::SelectResolution selector_;

  uint32_t capKbps_ = 1000;
  double busyUntilMs_ = 0;
  uint64_t budgetBits_ = 0;
  uint64_t otherBits_ = 0;
  uint32_t sentBytes_ = 0;
  uint16_t seq_ = 0;
  uint32_t sentInSecond_ = 0;
  uint32_t droppedInSecond_ = 0;
  InFlight ring_[kRing] = {};
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint8_t packet_[kPacketBytes] = {};

  uint32_t estimateKbps_ = 0;
  uint32_t askedKbps_ = 0;
  uint32_t inForceKbps_ = kMaxKbps;
  uint32_t encoderKbps_ = kMaxKbps;
  uint32_t levelMaxKbps_ = 800;
  uint32_t width_ = 640;
  uint32_t lossPercent_ = 0;
  uint32_t smoothedRttMs_ = 0;
  uint32_t fecRate_ = 25;
  Figures previous_;
};

// The sending application either raises the rate in force towards the far
// receiver's request once a second (as the example does), or never does.
// Without the raise the send strategy keeps the last request the controller
// let through: above 512 kbit/s a request only sets the base. Its target
// then stays the same from report to report, and the encoder's selector
// looks again at an unchanged target only every 6 s.
// The strategy's loss, round-trip and redundancy averages are process-wide:
// none of this call's figures may reach the tests that run after it.
class BandwidthCallScenario : public ::testing::Test {
 protected:
  void SetUp() override { CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting(); }
  void TearDown() override { CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting(); }
};

TEST_F(BandwidthCallScenario, PictureStepsDownAndComesBackAfterTheLift) {
  struct Case {
    const char* name;
    bool applicationRaises;
    bool backWithin15s;
  } cases[] = {
      {"the application raises the rate in force", true, true},
      {"the application never raises it", false, false},
  };
  for (const Case& c : cases) {
    // The packets in flight make the call too large for the stack.
    const Timeline t = std::make_unique<Call>(c.applicationRaises)->Run();
    // The step down: the estimator reduces after its periods of loss and
    // the strategy keeps a parity share as large as the video; the selector
    // steps down at once.
    ASSERT_NE(t.downMs, 0u) << c.name << ": never stepped down to 320x180";
    EXPECT_LE(t.downMs - kCapFallsMs, 2500u) << c.name << ": slow step down";
    // After the lift: the FEC holds its full parity while the reports of the
    // lossy seconds are in its history and for 6 s after (the strategy gives
    // the encoder half of what is left); the estimate stays at the rate of
    // its last reduction for 20 rising periods after the hold-off.
    ASSERT_NE(t.parityGoneMs, 0u) << c.name;
    EXPECT_GE(t.parityGoneMs - kLiftMs, 5000u) << c.name;
    EXPECT_LE(t.parityGoneMs - kLiftMs, 9000u) << c.name;
    ASSERT_NE(t.estimateRiseMs, 0u) << c.name;
    EXPECT_GE(t.estimateRiseMs - kLiftMs, 8000u) << c.name;
    EXPECT_EQ(t.estimateKbps, kMaxKbps) << c.name;
    ASSERT_NE(t.upMs, 0u) << c.name << ": 640x360 never came back";
    EXPECT_GE(t.upMs, t.parityGoneMs) << c.name;
    EXPECT_EQ(t.upMs - kLiftMs <= 15000, c.backWithin15s)
        << c.name << ": 640x360 came back " << t.upMs - kLiftMs << " ms after the lift";
    if (c.applicationRaises) {
      EXPECT_EQ(t.inForceKbps, t.estimateKbps) << c.name;
    } else {
      EXPECT_LT(t.inForceKbps, t.estimateKbps) << c.name;
    }
  }
}

}  // namespace
}  // namespace bandwidth_call_scenario_test

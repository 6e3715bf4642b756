/*
 * Exercises the estimator in two ways. The unit cases push hand-made packets through Feeder, where
 * the test picks sequence numbers, send times and arrival times, then read the callback's counters
 * or GetStatistics. The link cases close the loop: LinkSimulation sends at the rate last reported,
 * passes the packets through a modelled bottleneck and feeds the survivors back, so each estimate
 * shapes the traffic behind the next one. Time is virtual and loss comes from a seeded generator,
 * so results do not depend on the speed of the machine. Link results are mostly checked as bands
 * around the capacity, and exactly where a configured bound pins the rate.
 */
#include "transport/recovery/bwe/bandwidth_estimator.h"

#include <cstdint>
#include <cstdio>
#include <memory>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "transport/recovery/bwe/tests/bwe_link_model.h"

namespace trox {
namespace {

using bwe_test::Callback;
using bwe_test::LinkConfig;
using bwe_test::LinkSimulation;

TroxBweParams Params(uint32_t cur, uint32_t min, uint32_t max, int32_t type = 0,
                     bool sensitive = false) {
  TroxBweParams p;
  p.curBw = cur;
  p.minBw = min;
  p.maxBw = max;
  p.type = type;
  // Must be the id that WriteRtpWithSendInfo puts into the packets, since the send information is
  // carried in the element with this id.
  p.extId = bwe_test::kExtId;
  p.bDelaySensitiveNetwork = sensitive;
  return p;
}

// Direct packet input for the unit cases.
class Feeder {
 public:
  // The clock takes microseconds, hence the factor 1000. It then stands still: later times reach
  // the estimator only as the nowMs arguments. clock_ and callback_ are declared before
  // estimator_, so they are built first and destroyed after it, and the pointers it holds stay
  // valid.
  explicit Feeder(uint64_t startMs = 10000) : clock_(startMs * 1000), estimator_(1, 0, &clock_) {
    estimator_.RegisterBweChangedCallback(&callback_);
  }
  int32_t Packet(uint16_t seq, uint32_t sendMs, uint64_t nowMs, bool sub = false) {
    // One number serves as both RTP and network sequence, so a jump in seq shows up in both.
    bwe_test::WriteRtpWithSendInfo(buf_, bwe_test::kPacketBytes, seq, seq, sendMs);
    TroxPacketInfo info;
    info.data = buf_;
    info.length = bwe_test::kPacketBytes;
    info.length2 = bwe_test::kPacketBytes;
    return estimator_.IncomingPacket(info, 0, nowMs, sub);
  }
  // `seconds` of 10 ms-spaced packets; a Process every `processEveryMs`.
  void Steady(uint64_t& now, uint16_t& seq, int seconds, bool withSub = false,
              uint64_t processEveryMs = 10) {
    // now and seq are references, so a second call continues the same stream without a gap.
    // Processing depends on the absolute time: with 1010 and a start at 10000, the first turn
    // comes at 10100, not 1010 ms after the start.
    for (int i = 0; i < seconds * 100; ++i, now += 10) {
      Packet(seq, static_cast<uint32_t>(now), now);
      if (withSub) Packet(seq, static_cast<uint32_t>(now), now, true);
      ++seq;
      if (now % processEveryMs == 0) estimator_.Process(now);
    }
  }
  platform::os::ManualClock clock_;
  Callback callback_;
  BandwidthEstimator estimator_;
  uint8_t buf_[bwe_test::kPacketBytes] = {};
};

TEST(BandwidthEstimatorTest, UnchangedEstimateReportedEveryEleventhPeriod) {
  Feeder f;
  f.estimator_.SetParams(Params(800, 64, 5000, /*type=*/3));
  uint64_t now = 10000;
  uint16_t seq = 0;
  // A turn every 1010 ms ends one period per turn: periods 1, 12 and 23 report.
  f.Steady(now, seq, 25 * 1010 / 1000 + 1, false, 1010);
  // 25 * 1010 / 1000 + 1 is 26 s, so now runs from 10000 to 35990 and meets the multiples of 1010
  // from 10100 to 35350, which is 26 turns. A fourth report would be due only in period 34.
  EXPECT_EQ(f.callback_.reports, 3u);
  EXPECT_EQ(f.callback_.estimate, 800u);
  EXPECT_EQ(f.callback_.last.maxBw, 5000u);
  // New parameters: the next period reports again.
  f.estimator_.SetParams(Params(800, 64, 5000, 3));
  // Two more turns, at 36360 and 37370, but only one more report: the new parameters bring a
  // single early report, and the eleven-period spacing applies again after it.
  f.Steady(now, seq, 2, false, 1010);
  EXPECT_EQ(f.callback_.reports, 4u);
}

TEST(BandwidthEstimatorTest, LearnedModelTypesOnlyPrepareTheModelInput) {
  for (int32_t type : {1, 2}) {
    Feeder f;
    f.estimator_.SetParams(Params(700, 64, 5000, type));
    uint64_t now = 10000;
    uint16_t seq = 0;
    f.Steady(now, seq, 3);
    EXPECT_EQ(f.callback_.reports, 0u) << type;
    EXPECT_GE(f.callback_.rlCalls, 2u) << type;
    // 1200 bytes are 9600 bits, and one packet every 10 ms makes 960 kbit/s. The margin of 50 is
    // about five packets per second.
    EXPECT_NEAR(f.callback_.rlState.recvBR, 960, 50) << type;  // 1200 bytes / 10 ms
    EXPECT_EQ(f.estimator_.currentEstimate(), 700u) << type;
  }
}

// Six packets in a row with a sequence jump mark the input abnormal, which
// the receiver judges as 10.
void Abnormal(Feeder& f, uint64_t now, uint16_t& seq) {
  // Gives the jumps a number to start from. On a repeated call seq still holds the last number
  // sent, so this packet repeats it and the six jumps of 100 follow from there.
  f.Packet(seq, static_cast<uint32_t>(now), now);
  for (int i = 0; i < 6; ++i) {
    seq = static_cast<uint16_t>(seq + 100);
    f.Packet(seq, static_cast<uint32_t>(now), now);
  }
  f.estimator_.Process(now + 1);
}

TEST(BandwidthEstimatorTest, SevereVerdictsAtLeastTwoSecondsApart) {
  Feeder f(10000);
  f.estimator_.SetParams(Params(1000, 64, 5000));
  uint16_t seq = 0;
  TroxConnectionBweStatistics st;
  Abnormal(f, 11000, seq);  // within 2 s of construction
  f.estimator_.GetStatistics(st);
  EXPECT_EQ(st.netState, 0u);
  Abnormal(f, 12500, seq);
  f.estimator_.GetStatistics(st);
  EXPECT_EQ(st.netState, 10u);
  Abnormal(f, 13500, seq);  // 1 s later
  f.estimator_.GetStatistics(st);
  EXPECT_EQ(st.netState, 0u);
  // This is 2.1 s after the verdict at 12500 but only 1.1 s after the suppressed one at 13500, so
  // it also shows that a suppressed verdict does not restart the wait.
  Abnormal(f, 14600, seq);
  f.estimator_.GetStatistics(st);
  EXPECT_EQ(st.netState, 10u);
}

TEST(BandwidthEstimatorTest, SubStreamRatesAreSummed) {
  Feeder f;
  f.estimator_.SetParams(Params(3000, 64, 5000));
  uint64_t now = 10000;
  uint16_t seq = 0;
  f.Steady(now, seq, 4, /*withSub=*/true);
  TroxConnectionBweStatistics st;
  f.estimator_.GetStatistics(st);
  // Both streams carry the same sequence numbers and times at 960 kbit/s each. Reporting just one
  // of them would give about 960 and fail.
  EXPECT_NEAR(st.recvBR, 2 * 960, 100);
}

TEST(BandwidthEstimatorTest, MalformedPacketsAreNotCounted) {
  Feeder f;
  f.estimator_.SetParams(Params(1000, 64, 5000));
  // Eight bytes with a valid version field, but less than the 12 bytes of a fixed RTP header.
  uint8_t shortHeader[8] = {0x80};
  TroxPacketInfo info;
  info.data = shortHeader;
  info.length = sizeof(shortHeader);
  info.length2 = sizeof(shortHeader);
  EXPECT_EQ(f.estimator_.IncomingPacket(info, 0, 10000, false), -1);
  info.data = nullptr;
  EXPECT_EQ(f.estimator_.IncomingPacket(info, 0, 10000, false), -1);
  // A good packet is still accepted after the refusals. It also fills buf_, which the last check
  // below reuses as its well-formed input, so it has to come first.
  EXPECT_EQ(f.Packet(1, 10000, 10000), 0);
  EXPECT_EQ(f.estimator_.RecvRtpSnWithInvalidSsrc(shortHeader, sizeof(shortHeader)), -1);
  EXPECT_EQ(f.estimator_.RecvRtpSnWithInvalidSsrc(nullptr, 100), -1);
  EXPECT_EQ(f.estimator_.RecvRtpSnWithInvalidSsrc(f.buf_, bwe_test::kPacketBytes), 0);
}

// --- On a modelled bottleneck ---

struct RateWindow {
  // Starts at the largest value so that the first sample replaces it. A window without samples
  // keeps it, while Mean gives 0 instead of dividing by zero.
  uint32_t min = UINT32_MAX;
  uint32_t max = 0;
  uint64_t sum = 0;
  uint32_t n = 0;
  uint32_t Mean() const { return n == 0 ? 0 : static_cast<uint32_t>(sum / n); }
};

// Advances the simulation itself, so consecutive windows cover consecutive stretches of time. The
// rate is read after each 100 ms step: 30000 ms give 300 samples, and a length of 250 would run
// 300 ms.
RateWindow Observe(LinkSimulation& sim, uint64_t ms) {
  RateWindow w;
  for (uint64_t t = 0; t < ms; t += 100) {
    sim.Run(100);
    w.min = std::min(w.min, sim.rate());
    w.max = std::max(w.max, sim.rate());
    w.sum += sim.rate();
    ++w.n;
  }
  return w;
}

TEST(BandwidthEstimatorLinkTest, ConvergesDropsAndRecoversWithCapacity) {
  LinkConfig link;
  link.capacityKbps = 2000;
  // On the heap because the simulation holds its ring of 16384 in-flight records by value, several
  // hundred kilobytes.
  auto sim = std::make_unique<LinkSimulation>(link, Params(500, 64, 5000));
  sim->Run(20000);
  EXPECT_GE(sim->rate(), 1600u) << "no rise to the capacity within 20 s";
  RateWindow steady = Observe(*sim, 30000);
  EXPECT_GE(steady.Mean(), 1700u);
  EXPECT_LE(steady.Mean(), 2200u);
  EXPECT_LE(steady.max, 2400u);

  sim->SetCapacity(1000);
  RateWindow drop = Observe(*sim, 6000);
  // Read before the next window, which moves the simulation on by another 30 s.
  const uint32_t afterDrop = sim->rate();
  EXPECT_LE(afterDrop, 1150u) << "no reduction within 6 s of the capacity halving";
  RateWindow settled = Observe(*sim, 30000);
  EXPECT_GE(settled.Mean(), 800u);
  EXPECT_LE(settled.Mean(), 1300u);
  EXPECT_GE(drop.min, 64u);

  sim->SetCapacity(2000);
  uint64_t recoveryMs = 0;
  // The time limit ends the loop if the rate never recovers; the check after it then reports the
  // failure.
  while (recoveryMs < 40000 && sim->rate() < 1600) {
    sim->Run(100);
    recoveryMs += 100;
  }
  EXPECT_GE(sim->rate(), 1600u) << "no recovery within 40 s";
  std::printf("2000 kbit/s link: steady mean %u (min %u, max %u); halved: %u after 6 s, settled "
              "mean %u (min %u, max %u); restored: 1600 reached after %llu ms\n",
              steady.Mean(), steady.min, steady.max, afterDrop,
              settled.Mean(), settled.min, settled.max,
              static_cast<unsigned long long>(recoveryMs));
}

TEST(BandwidthEstimatorLinkTest, DelaySensitiveNetworkSettlesNearCapacity) {
  LinkConfig link;
  link.capacityKbps = 1500;
  auto sim = std::make_unique<LinkSimulation>(link, Params(1000, 64, 5000, 0, true));
  sim->Run(30000);
  RateWindow steady = Observe(*sim, 20000);
  EXPECT_GE(steady.Mean(), 1000u);
  EXPECT_LE(steady.Mean(), 1700u);
}

TEST(BandwidthEstimatorLinkTest, LossDrivenDecrease) {
  struct Case {
    const char* name;
    uint32_t lossPerMille;
    bool reduces;
  };
  const Case cases[] = {
      {"light random loss is tolerated", 50, false},
      {"loss of 45 % reduces", 450, true},
  };
  for (const Case& c : cases) {
    LinkConfig link;
    link.capacityKbps = 10000;  // far above the rate: only random loss
    // Start and maximum are both 1000, so the rate has no room to rise and a lower value can only
    // come from a reduction.
    auto sim = std::make_unique<LinkSimulation>(link, Params(1000, 64, 1000));
    sim->Run(10000);
    ASSERT_EQ(sim->rate(), 1000u) << c.name;
    sim->SetLoss(c.lossPerMille);
    sim->Run(15000);
    if (c.reduces) {
      EXPECT_LT(sim->rate(), 1000u) << c.name;
      EXPECT_GE(sim->rate(), 64u) << c.name;
    } else {
      EXPECT_EQ(sim->rate(), 1000u) << c.name;
    }
  }
}

TEST(BandwidthEstimatorLinkTest, EstimateStaysWithinConfiguredBounds) {
  // A fast link never pushes the estimate above the maximum.
  LinkConfig fast;
  fast.capacityKbps = 20000;
  auto up = std::make_unique<LinkSimulation>(fast, Params(300, 200, 900));
  RateWindow w = Observe(*up, 60000);
  EXPECT_LE(w.max, 900u);
  EXPECT_EQ(up->rate(), 900u);
  // A near-dead link never pushes it below the minimum.
  LinkConfig slow;
  // The capacity is below the minimum of 300, so the link stays overloaded. Even at the minimum
  // about two of three packets are dropped, and the estimate still has to stop at 300.
  slow.capacityKbps = 100;
  slow.queueLimitMs = 500;
  auto down = std::make_unique<LinkSimulation>(slow, Params(2000, 300, 5000));
  RateWindow d = Observe(*down, 60000);
  EXPECT_GE(d.min, 300u);
  EXPECT_EQ(down->rate(), 300u);
}

TEST(BandwidthEstimatorLinkTest, CountersWrapWithoutFalseReductions) {
  LinkConfig link;
  link.capacityKbps = 10000;
  auto sim = std::make_unique<LinkSimulation>(link, Params(800, 64, 1200));
  // The sequence number wraps after 536 packets, within about 6.5 s at 800 kbit/s. The send time
  // starts 10000 below its largest value, because the simulation's own 10000 ms are added to the
  // base, and wraps after about 10 s.
  sim->SetCounters(65000, 0xFFFFFFFFu - 20000);  // both wrap within the run
  RateWindow w = Observe(*sim, 40000);
  EXPECT_GE(w.min, 800u);
  EXPECT_EQ(sim->rate(), 1200u);
}

TEST(BandwidthEstimatorLinkTest, NoAllocationPerPacketAfterWarmUp) {
  LinkConfig link;
  link.capacityKbps = 1500;
  link.lossPerMille = 20;
  auto sim = std::make_unique<LinkSimulation>(link, Params(1000, 64, 5000));
  sim->Run(5000);
  // Counting starts only here, so construction and the first 5 s are left out. The 2 % loss keeps
  // gaps in the sequence during the counted stretch.
  rtc_testing::AllocScope scope;
  sim->Run(10000);
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace trox

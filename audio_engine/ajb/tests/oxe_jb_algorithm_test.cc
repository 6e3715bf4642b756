#include <stdint.h>
#include <string.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/oxe_jb_algorithm.h"
#include "audio_engine/ajb/oxe_jb_estimate_jitter.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kStep = 320;  // 20 ms

// One packet's outcome as the buffer would see it.
struct Step {
  int32_t netDelay;
  int32_t target;
  int32_t total;
  int32_t decision;
  int32_t jitter;  // the estimator's current jitter
  int32_t ideal;   // smoothed delay + window jitter
};

// A sender emitting a 20 ms packet every 20 ms through a network whose
// one-way delay for packet n is delay(n), into a buffer holding `heldMs` of
// decoded audio with the newest packet next in line. Virtual time only.
class ModelledNetwork {
 public:
  explicit ModelledNetwork(int32_t heldMs = 40, uint32_t plcMode = 0) : heldMs_(heldMs) {
    algm_ = OXE_JB_Algm_Create();
    memset(&timing_, 0, sizeof(timing_));
    OXE_JB_Timing_Init(&timing_, kRate);
    timing_.iSamplesPerPacket = kStep;
    OXE_JB_Algm_Init(algm_, &timing_, plcMode);
  }
  ~ModelledNetwork() { OXE_JB_Algm_Free(algm_); }
  ModelledNetwork(const ModelledNetwork&) = delete;
  ModelledNetwork& operator=(const ModelledNetwork&) = delete;

  // Sends packet n arriving `delayMs` after its send time.
  Step Send(int32_t delayMs) {
    const uint32_t ts = 160000u + static_cast<uint32_t>(n_) * kStep;
    const uint32_t arrival = 5000u + static_cast<uint32_t>(n_) * 20u + static_cast<uint32_t>(delayMs);
    timing_.uiPlayoutTs = ts - kStep;
    algm_->usSeq = static_cast<uint16_t>(n_);
    algm_->iPacketNum = 2;
    Step s{};
    s.decision = decision_;
    OXE_JB_Algm_Update(algm_, arrival, ts, heldMs_ * 16, 1, &s.decision, &s.netDelay, &s.target,
                       &s.total);
    decision_ = s.decision;
    s.jitter = algm_->stEstimator.iCurJitter;
    s.ideal = static_cast<int32_t>(algm_->dSmoothDelay + algm_->dJitter);
    ++n_;
    return s;
  }
  void SetHeldMs(int32_t ms) { heldMs_ = ms; }
  OXE_JB_Algm* algm() { return algm_; }
  OXE_JB_Timing* timing() { return &timing_; }

 private:
  OXE_JB_Algm* algm_;
  OXE_JB_Timing timing_;
  int32_t heldMs_;
  int32_t n_ = 0;
  int32_t decision_ = 0;
};

TEST(OxeJbAlgorithmTest, ConstantDelaySettlesTheTargetOnTheDelay) {
  ModelledNetwork net(40);
  std::vector<Step> steps;
  for (int32_t n = 0; n < 400; ++n) {
    steps.push_back(net.Send(70));
  }
  for (size_t n = 100; n < steps.size(); ++n) {
    EXPECT_EQ(steps[n].netDelay, 0) << n;
    EXPECT_EQ(steps[n].jitter, 0) << "no delay range left in the history at " << n;
    EXPECT_EQ(steps[n].target, 0) << "target equals the constant delay at " << n;
    EXPECT_EQ(steps[n].total, 40) << n;
  }
  EXPECT_EQ(net.algm()->iStartUp, 0) << "start-up ends after 300 ms of stream time";
  EXPECT_EQ(net.algm()->iJitterWeight, 150);
  // Every closed window had a range of 0; all closed after start-up.
  EXPECT_NEAR(net.algm()->dJitter, 40.0 * std::pow(0.85, net.algm()->uiWindowsDone), 1e-6);
}

TEST(OxeJbAlgorithmTest, TotalDelayAboveTargetDecidesCompressionAfterTheWindow) {
  ModelledNetwork net(60);  // 60 ms buffered over a steady network
  int32_t firstCompress = -1;
  int32_t startUpEnd = -1;
  int32_t threshold = 0;
  for (int32_t n = 0; n < 200 && firstCompress < 0; ++n) {
    if (startUpEnd < 0 && net.algm()->iStartUp == 0) {
      startUpEnd = n;
    }
    threshold = static_cast<int32_t>(net.algm()->dJitter) / 10 + 50;
    const Step s = net.Send(30);
    if (s.decision == OXE_JB_ADJUST_COMPRESS) {
      firstCompress = n;
    }
  }
  ASSERT_GT(firstCompress, 0);
  ASSERT_GT(startUpEnd, 0);
  // Counting runs while the counter is at most the threshold; the packet
  // after that decides.
  EXPECT_EQ(firstCompress - startUpEnd, threshold + 1);
  EXPECT_EQ(net.timing()->iTsmRateLimit, 10) << "60 ms minimum buffering keeps the 10 % limit";
  // Still above: the decision holds while the next window counts.
  EXPECT_EQ(net.Send(30).decision, OXE_JB_ADJUST_COMPRESS);
  // Total delay below the target (buffer drained, delay jumps up): back to 0.
  net.SetHeldMs(0);
  EXPECT_EQ(net.Send(30).decision, OXE_JB_ADJUST_NONE);
}

TEST(OxeJbAlgorithmTest, LargeBufferingRaisesTheCompressRateLimit) {
  const struct {
    int32_t heldMs;
    int32_t limit;
  } cases[] = {{60, 10}, {100, 12}, {200, 15}};
  for (const auto& c : cases) {
    ModelledNetwork net(c.heldMs);
    int32_t decision = 0;
    for (int32_t n = 0; n < 200 && decision != OXE_JB_ADJUST_COMPRESS; ++n) {
      decision = net.Send(30).decision;
    }
    EXPECT_EQ(decision, OXE_JB_ADJUST_COMPRESS) << c.heldMs;
    EXPECT_EQ(net.timing()->iTsmRateLimit, c.limit) << c.heldMs;
  }
}

TEST(OxeJbAlgorithmTest, JitterBurstRaisesTheTargetAtOnceThenItDecays) {
  ModelledNetwork net(40);
  for (int32_t n = 0; n < 300; ++n) {
    net.Send(50);
  }
  const int32_t settled = net.Send(50).target;
  EXPECT_EQ(settled, 0);
  // The network stalls for 200 ms: ten packets arrive together at the end.
  std::vector<Step> burst;
  for (int32_t k = 0; k < 10; ++k) {
    burst.push_back(net.Send(50 + 200 - 20 * k));
  }
  EXPECT_EQ(burst[0].netDelay, 200);
  EXPECT_EQ(burst[0].target, 200) << "the spike's delay becomes the target at once";
  for (size_t k = 1; k < burst.size(); ++k) {
    EXPECT_LE(burst[k].target, burst[k - 1].target) << "the burst drains the target, " << k;
  }
  // Back to a steady network: the target never rises and steps down by at
  // most 1 ms per packet unless a cap of the current delay applies.
  std::vector<Step> after;
  for (int32_t n = 0; n < 600; ++n) {
    after.push_back(net.Send(50));
  }
  int32_t previous = burst.back().target;
  for (size_t n = 0; n < after.size(); ++n) {
    const Step& s = after[n];
    const int32_t capJitter = s.netDelay + std::min(s.jitter + 60, 3 * s.jitter);
    const bool allowed = s.target == previous || s.target == previous - 1 ||
                         s.target == s.ideal || s.target == s.total + 40 ||
                         s.target == capJitter;
    EXPECT_TRUE(allowed) << "packet " << n << ": " << previous << " -> " << s.target;
    EXPECT_LE(s.target, previous) << n;
    previous = s.target;
  }
  EXPECT_LE(after.back().target, settled + 5) << "target returns close to the settled depth";
}

TEST(OxeJbAlgorithmTest, RecurringPeaksHoldTheTargetUp) {
  ModelledNetwork net(40);
  for (int32_t n = 0; n < 300; ++n) {
    net.Send(50);
  }
  // A 200 ms stall every 2 s.
  std::vector<int32_t> targetsBeforeStall;
  for (int32_t cycle = 0; cycle < 5; ++cycle) {
    for (int32_t k = 0; k < 10; ++k) {
      net.Send(50 + 200 - 20 * k);
    }
    Step last{};
    for (int32_t n = 0; n < 90; ++n) {
      last = net.Send(50);
    }
    targetsBeforeStall.push_back(last.target);
  }
  int32_t peakDelay = 0;
  EXPECT_NE(OXE_JB_DelayEstimate_GetPeak(&net.algm()->stEstimator, &peakDelay), OXE_JB_PEAK_NONE);
  EXPECT_EQ(peakDelay, 200);
  EXPECT_LT(targetsBeforeStall[0], 200) << "one stall alone decays away";
  for (size_t c = 1; c < targetsBeforeStall.size(); ++c) {
    EXPECT_EQ(targetsBeforeStall[c], peakDelay) << "recurring stalls keep the target at the peak, "
                                                << c;
  }
}

TEST(OxeJbEstimatorTest, SequenceJumpOfThreeEntersTheHistogramAtOneInterval) {
  OXE_JB_DelayEstimator est;
  OXE_JB_DelayEstimate_Reset(&est);
  OXE_JB_DelayEstimate_Update(&est, 0, 10, 1000, kRate);
  est.iLastArrivalInterval = 60;  // three packet times
  OXE_JB_DelayEstimate_Update(&est, 0, 13, 1000 + 3 * kStep, kRate);
  EXPECT_EQ(est.aiInterArrival[1], OXE_JB_EST_Q30);
  EXPECT_EQ(est.iBaseTarget, 1);
  // A repeated sequence number counts one interval more than measured.
  est.iLastArrivalInterval = 20;
  OXE_JB_DelayEstimate_Update(&est, 0, 13, 1000 + 3 * kStep, kRate);
  EXPECT_GT(est.aiInterArrival[2], 0);
}

TEST(OxeJbEstimatorTest, HistogramStaysAProbabilityAndFindsThe95PercentPoint) {
  OXE_JB_DelayEstimator est;
  OXE_JB_DelayEstimate_Reset(&est);
  OXE_JB_DelayEstimate_Update(&est, 0, 0, 0, kRate);
  for (int32_t n = 1; n < 2000; ++n) {
    // Every tenth packet arrives three intervals late.
    est.iLastArrivalInterval = n % 10 == 0 ? 60 : 20;
    OXE_JB_DelayEstimate_Update(&est, 0, static_cast<uint16_t>(n), n * kStep, kRate);
    int64_t sum = 0;
    for (int32_t b = 0; b < OXE_JB_EST_HIST_BINS; ++b) {
      ASSERT_GE(est.aiInterArrival[b], 0);
      sum += est.aiInterArrival[b];
    }
    ASSERT_LE(sum, OXE_JB_EST_Q30 + 64) << n;
  }
  EXPECT_GE(est.iForgetFactor, 32745) << "forgetting factor settles just under its top";
  EXPECT_LE(est.iForgetFactor, 32748);
  EXPECT_EQ(est.iBaseTarget, 3) << "10 % of arrivals at 3 intervals puts the 95 % point there";
}

TEST(OxeJbEstimatorTest, PeakStoreFollowsThePeriodLimits) {
  OXE_JB_PeakList list;
  memset(&list, 0, sizeof(list));
  list.iClock = -1;
  const OXE_JB_Peak peak = {0, 150, 200};
  ASSERT_EQ(OXE_JB_DelayEstimate_LayerPeakStore(&list, 10000, &peak), 0);
  EXPECT_EQ(list.iCount, 1);
  EXPECT_EQ(list.astPeaks[0].iPeriod, -1);
  for (int32_t k = 0; k < 9; ++k) {
    list.iClock = 2000;
    ASSERT_EQ(OXE_JB_DelayEstimate_LayerPeakStore(&list, 10000, &peak), 0);
  }
  EXPECT_EQ(list.iCount, 8) << "at most eight peaks";
  EXPECT_EQ(list.astPeaks[0].iPeriod, 2000) << "the oldest was dropped";
  list.iClock = 15000;  // beyond the limit, within twice it
  EXPECT_NE(OXE_JB_DelayEstimate_LayerPeakStore(&list, 10000, &peak), 0);
  EXPECT_EQ(list.iCount, 8);
  EXPECT_EQ(list.iClock, 0);
  list.iClock = 20001;  // beyond twice the limit
  EXPECT_NE(OXE_JB_DelayEstimate_LayerPeakStore(&list, 10000, &peak), 0);
  EXPECT_EQ(list.iCount, 0);
  EXPECT_EQ(list.iClock, -1);
}

// Received timestamps are untrusted: any of them may lie up to 2^31 samples
// from the playout point or the previous packet. Each update must stay
// defined (the sanitizer build stops on signed overflow) and keep the delays
// it reports inside the bound the algorithm keeps.
TEST(OxeJbAlgorithmTest, TimestampsHalfTheClockAwayKeepTheDelaysBounded) {
  constexpr int64_t kBound = 1LL << 30;  // network delay plus buffered delay, both bounded
  const struct {
    const char* name;
    uint32_t fromPlayout;  // packet timestamp minus the playout timestamp
    uint32_t fromLast;     // packet timestamp minus the previous packet's
  } cases[] = {
      {"2^31 ahead of playout (difference INT_MIN)", 0x80000000u, kStep},
      {"2^31 - 1 ahead of playout", 0x7FFFFFFFu, kStep},
      {"2^31 + 1 ahead of playout", 0x80000001u, kStep},
      {"2^31 from the previous packet", kStep, 0x80000000u},
      {"2^31 from both", 0x80000000u, 0x80000000u},
      {"just behind playout", 0xFFFFFFFFu, 0x7FFFFFFFu},
  };
  for (const auto& c : cases) {
    for (const uint32_t rate : {8000u, 16000u, 48000u}) {
      OXE_JB_Timing timing;
      memset(&timing, 0, sizeof(timing));
      OXE_JB_Timing_Init(&timing, rate);
      OXE_JB_Algm* algm = OXE_JB_Algm_Create();
      ASSERT_NE(algm, nullptr);
      OXE_JB_Algm_Init(algm, &timing, 0);
      const uint32_t first = 0x12345678u;
      timing.uiPlayoutTs = first;
      int32_t decision = 0, net = 0, target = 0, total = 0;
      OXE_JB_Algm_Update(algm, 1000, first, 320, 1, &decision, &net, &target, &total);
      const uint32_t ts = first + c.fromLast;
      timing.uiPlayoutTs = ts - c.fromPlayout;
      for (int32_t n = 0; n < 3; ++n) {  // the far packet, then two steady ones after it
        algm->usSeq = static_cast<uint16_t>(n + 1);
        OXE_JB_Algm_Update(algm, 1020u + 20u * static_cast<uint32_t>(n), ts + kStep * n, 320, 1,
                           &decision, &net, &target, &total);
        EXPECT_LE(std::abs(static_cast<int64_t>(net)), kBound) << c.name << " at " << rate;
        EXPECT_LE(std::abs(static_cast<int64_t>(total)), kBound) << c.name << " at " << rate;
        EXPECT_LE(std::abs(static_cast<int64_t>(target)), kBound) << c.name << " at " << rate;
        EXPECT_GE(algm->iLastBufDelay, 0) << c.name << ": buffered delay wrapped negative at " << rate;
      }
      OXE_JB_Algm_Free(algm);
    }
  }
}

TEST(OxeJbAlgorithmTest, ParamsAndPlcModeWeights) {
  ModelledNetwork net;
  EXPECT_EQ(net.algm()->iWeightLow, 2);
  EXPECT_EQ(net.algm()->iWeightHigh, 20);
  OXE_JB_Algm_SetPlcMode(net.algm(), 1);
  EXPECT_EQ(net.algm()->iWeightLow, 5);
  EXPECT_EQ(net.algm()->iWeightHigh, 10);
  OXE_JB_SetParamsRecord record = {30, 0, 5000, 0, 0};
  OXE_JB_Algm_SetParams(net.algm(), 1, &record);
  OXE_JB_SetParamsRecord back;
  uint32_t mode = 9;
  OXE_JB_Algm_GetParams(net.algm(), &mode, &back);
  EXPECT_EQ(mode, 1u);
  EXPECT_EQ(back.minDelay, 30);
  EXPECT_EQ(back.peakStoreLimit, 5000);
  OXE_JB_Algm_SetParams(net.algm(), 0, &record);
  OXE_JB_Algm_GetParams(net.algm(), &mode, &back);
  EXPECT_EQ(back.minDelay, 0);
  EXPECT_EQ(OXE_JB_Algm_Init(nullptr, net.timing(), 0), -2);
}

}  // namespace

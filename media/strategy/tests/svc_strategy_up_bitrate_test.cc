/*
 * Tests how the up-stream strategy turns a bandwidth into one bit rate per layer. A bandwidth
 * enters directly with a layer table, or as a remote TMMBR that is first reduced for loss,
 * redundancy and headers. Where a test expects a plan from a TMMBR, it places a watch request
 * first, since that supplies the layers. Results are read from the caller's table, from getters or
 * from the callbacks kept by CallbackRecorder. Loss and RTT figures are process-wide, so they
 * outlive a strategy object.
 */
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "media/strategy/svc_strategy_up.h"
#include "media/strategy/tests/svc_strategy_test_util.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/testing/alloc_counter.h"

namespace {

// Global config and the loss and RTT statistics are shared by the whole process, so both are reset
// before and after each test; otherwise a config item or a smoothed RTT left behind could change
// the rates of the next one.
class SvcBitrateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WujGlobalCfgReset();
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  }
  void TearDown() override {
    WujGlobalCfgReset();
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  }
};

SvcResolutionTable Layers(std::initializer_list<std::pair<uint16_t, uint16_t>> sizes) {
  SvcResolutionTable t{};
  uint32_t ssrc = 1;
  for (const auto& s : sizes) {
    t.rows[t.rowCount++] = MakeRequestRow(ssrc++, s.first, s.second, 0);
  }
  return t;
}

TEST_F(SvcBitrateTest, DeductionOfTheRemoteTmmbr) {
  struct Case {
    const char* name;
    // The result is tmmbr less the loss percentage p, then less the headers: in the first case
    // 1000 loses 13 percent to 870, then 50 for headers to 820. Headers take at most a fifth, so
    // 500 costs only 200, and 16 is the floor.
    uint32_t loss, rtt, red, head, tmmbr, expected;
  } cases[] = {
      {"rtt 200 loss 30 header 50: p 13", 30, 200, 0, 50, 1000, 820},
      {"rtt 100 loss 40: p capped at 25", 40, 100, 0, 0, 1000, 750},
      {"rtt 140 is not high: loss capped", 30, 140, 0, 0, 1000, 750},
      {"rtt 141 is high: p 13", 30, 141, 0, 0, 1000, 870},
      {"high rtt loss 20: p 0", 20, 200, 0, 0, 1000, 1000},
      {"high rtt loss 21: p 5", 21, 200, 0, 0, 1000, 950},
      {"high rtt loss 50: p 30", 50, 200, 0, 0, 1000, 700},
      {"high rtt loss 51: p 30", 51, 200, 0, 0, 1000, 700},
      {"redundancy 100 halves", 0, 0, 100, 0, 1000, 500},
      {"header capped at 20 percent", 0, 0, 0, 500, 1000, 800},
      {"below 16 after headers", 0, 0, 0, 0, 10, 16},
      {"zero bandwidth", 0, 0, 0, 0, 0, 16},
      {"huge figures do not overflow", 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 80},
  };
  for (const Case& c : cases) {
    // Needed in each round because the RTT is averaged with the previous one: after the 200 of the
    // first case, the 100 of the second would count as 150, which is a high RTT, and the loss of
    // 40 would no longer be capped at 25.
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
    CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(c.loss, c.rtt, c.red, c.head);
    EXPECT_EQ(CRTCSvcStrategyUp::DeductBandwidthForTesting(c.tmmbr), c.expected) << c.name;
  }
  // The RTT is smoothed over successive deductions: 200, then (200 + 60) / 2
  // = 130, which is no longer a high RTT.
  CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(30, 200, 0, 0);
  EXPECT_EQ(CRTCSvcStrategyUp::DeductBandwidthForTesting(1000), 870u);
  CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(30, 60, 0, 0);
  EXPECT_EQ(CRTCSvcStrategyUp::DeductBandwidthForTesting(1000), 750u);
}

// Type 8 table, big-little P: 720p max 1638 (class 3 minimum 468), 360p max
// 640 (class 2 minimum 195), 180p max 195 (minimum 160).
TEST_F(SvcBitrateTest, AssignmentAcrossTheRanges) {
  struct Case {
    const char* name;
    uint32_t bandwidth;
    // The maxima add up to 2473. With 3000 the surplus of 527 is split by maxima: 527 x 1638 /
    // 2473 = 349 gives 1987 for 720p. Below the sum 720p gives first, down to its middle of (468 +
    // 1638) / 2 = 1053, then 360p: 1500 - 1053 - 195 = 252. At 1000 the smaller layers drop to
    // their minima and 720p gets 1000 - 195 - 160 = 645. At 500 that would leave 145, less than
    // 468, so 720p closes and 360p gets 500 - 160 = 340.
    std::vector<uint16_t> expected;  // 720p, 360p, 180p
  } cases[] = {
      {"surplus shared by maxima", 3000, {1987, 776, 236}},
      {"just above the sum of maxima", 2474, {1638, 640, 195}},
      {"at the sum of maxima", 2473, {1638, 640, 195}},
      {"just below the sum of maxima", 2472, {1637, 640, 195}},
      {"720p just above its middle", 1889, {1054, 640, 195}},
      {"720p at its middle", 1888, {1053, 640, 195}},
      {"720p just below its middle: 360p gives", 1887, {1053, 639, 195}},
      {"360p covers the raise", 1500, {1053, 252, 195}},
      {"smaller layers at minima, 720p gives back", 1000, {645, 195, 160}},
      {"720p closed, 360p raised", 500, {0, 340, 160}},
      {"only 180p, below its minimum", 100, {0, 0, 100}},
      {"one kbit/s", 1, {0, 0, 1}},
      {"zero bandwidth", 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    CallbackRecorder rec;
    rec.Attach(&up);
    SvcResolutionTable t = Layers({{1280, 720}, {640, 360}, {320, 180}});
    // The bandwidth also goes in as the undeducted figure, so both shares must come out equal. The
    // third argument returns as value1 of the callback.
    up.SvcStrategyUpdateResolutionBandwidth(c.bandwidth, 0, 1, &t, c.bandwidth);
    const CallbackRecorder::Event* e = rec.Last(kStrategyCbUpBitrates);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->value1, 1u) << c.name;
    ASSERT_EQ(e->tmmbr.layerCount, 3u) << c.name;
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(e->tmmbr.layers[i].bitrate, c.expected[i]) << c.name << " layer " << i;
      EXPECT_EQ(t.rows[i].bandwidth, c.expected[i]) << c.name << " written back, layer " << i;
      EXPECT_EQ(e->tmmbr.layers[i].undeductedShare, c.expected[i]) << c.name;
      EXPECT_EQ(e->tmmbr.layers[i].flowCtrlRate, 0u) << c.name << ": no flow control known";
    }
  }
}

TEST_F(SvcBitrateTest, ShortfallWhenTheRemoteTmmbrFell) {
  // 360p and 180p with 340: the raised 360p cannot give the shortfall within
  // its margin. Rising or steady TMMBR: it gives it anyway; falling: it closes
  // and its rest fills 180p, the surplus follows the remaining layer.
  struct Case {
    const char* name;
    bool falling;
    uint32_t disableDeduction;
    // In the steady case 180p keeps its minimum of 160 and 360p gets the other 180, although its
    // own minimum is 195. In the other two 180p takes all 340, above its maximum of 195.
    std::vector<uint16_t> expected;
  } cases[] = {
      {"steady TMMBR", false, 0, {180, 160}},
      {"falling TMMBR", true, 0, {0, 340}},
      {"deduction disabled", false, 1, {0, 340}},
  };
  for (const Case& c : cases) {
    WujSetGlobalInt32Cfg(136, static_cast<int32_t>(c.disableDeduction));
    CRTCSvcStrategyUp up(nullptr);
    if (c.falling) {
      // Two values are needed because a fall shows only against an earlier TMMBR. They are sent
      // before the recorder is attached, so they add no events.
      up.SvcStrategyRecvRemoteTmmbrProcess(1000, 0, true);
      up.SvcStrategyRecvRemoteTmmbrProcess(500, 0, true);
    }
    CallbackRecorder rec;
    rec.Attach(&up);
    SvcResolutionTable t = Layers({{640, 360}, {320, 180}});
    up.SvcStrategyUpdateResolutionBandwidth(340, 0, 0, &t, 340);
    EXPECT_EQ(t.rows[0].bandwidth, c.expected[0]) << c.name;
    EXPECT_EQ(t.rows[1].bandwidth, c.expected[1]) << c.name;
  }
}

TEST_F(SvcBitrateTest, SharesOfUndeductedAndFlowControl) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcResolutionTable t = Layers({{640, 360}, {320, 180}});
  // 835 is the sum of both maxima (640 + 195), so the rates are the maxima themselves. The
  // undeducted 1670 is twice that and doubles the shares, 640 to 1280; the flow control rate of
  // 1035 is 200 above the plan and adds 100 to each layer.
  up.SvcStrategyUpdateResolutionBandwidth(835, 1035, 1, &t, 1670);
  const CallbackRecorder::Event* e = rec.Last(kStrategyCbUpBitrates);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->tmmbr.layers[0].bitrate, 640u);
  EXPECT_EQ(e->tmmbr.layers[1].bitrate, 195u);
  EXPECT_EQ(e->tmmbr.layers[0].undeductedShare, 1280u);
  EXPECT_EQ(e->tmmbr.layers[0].flowCtrlRate, 740u) << "even share of the 200 excess";
  EXPECT_EQ(e->tmmbr.layers[1].flowCtrlRate, 295u);
  up.SvcStrategyUpdateResolutionBandwidth(835, 417, 1, &t, 835);
  // 417 is under the plan, so the layers shrink in proportion: 640 x 417 / 835 = 319. The event is
  // fetched again because the new callback may have moved the vector's storage.
  e = rec.Last(kStrategyCbUpBitrates);
  EXPECT_EQ(e->tmmbr.layers[0].flowCtrlRate, 319u) << "below the plan: scaled down";

  rec.events.clear();
  SvcResolutionTable empty{};
  up.SvcStrategyUpdateResolutionBandwidth(835, 0, 1, &empty, 835);
  up.SvcStrategyUpdateResolutionBandwidth(835, 0, 1, nullptr, 835);
  SvcResolutionTable unknown = Layers({{333, 111}});
  up.SvcStrategyUpdateResolutionBandwidth(835, 0, 1, &unknown, 835);
  EXPECT_EQ(rec.CountOf(kStrategyCbUpBitrates), 1u) << "only the unknown-size layer is planned";
  EXPECT_EQ(unknown.rows[0].bandwidth, 0) << "a size outside the table has no range";
}

TEST_F(SvcBitrateTest, AdjustResolutionModeSharesByMaxima) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  // The last argument turns on the adjust-resolution mode, which the strategy keeps for later
  // calls. The table planned below need not match this one-layer request.
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)}, 1);
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  SvcResolutionTable t = Layers({{640, 360}, {320, 180}});
  up.SvcStrategyUpdateResolutionBandwidth(835, 0, 0, &t, 835);
  EXPECT_EQ(t.rows[0].bandwidth, 640);  // 835 x 640 / 835
  EXPECT_EQ(t.rows[1].bandwidth, 195);

  // A remote TMMBR below the minima of the sent layers is raised to them.
  rec.events.clear();
  // Only the requested 360p layer is sent, so the floor is 195 and not the 355 of both sizes.
  // Without this mode a TMMBR below a minimum can close the layer instead, as
  // LayerClosedByBandwidthIsAnswered shows.
  up.SvcStrategyRecvRemoteTmmbrProcess(100, 0, true);
  EXPECT_EQ(up.RemoteTmmbr(), 195u) << "the 360p class minimum";
  EXPECT_EQ(up.DeductedBandwidth(), 195u);
  ASSERT_NE(rec.Last(kStrategyCbUpBitrates), nullptr);
  EXPECT_EQ(rec.Last(kStrategyCbUpBitrates)->tmmbr.layers[0].bitrate, 195u);
}

TEST_F(SvcBitrateTest, RemoteTmmbrOfZeroKeepsRatesWithAHighEncodeBandwidth) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  up.SvcStrategyRecvRemoteTmmbrProcess(0, 0, true);
  rec.events.clear();
  SvcResolutionTable t = Layers({{640, 360}});
  // A marker value: a plan would overwrite it, so finding 123 afterwards shows that the table was
  // left alone.
  t.rows[0].bandwidth = 123;
  up.SvcStrategySetResolutionBandwidth(&t);
  EXPECT_EQ(rec.CountOf(kStrategyCbUpBitrates), 0u);
  EXPECT_EQ(t.rows[0].bandwidth, 123);

  StrategyParamsRecord p{};
  p.encodeBandwidth = 1000;
  p.pFrameType = kPFrameBigLittle;
  up.Params()->StrategyParamsSetParams(&p);
  // With 1000 to hand out, 360p passes its maximum of 640 because it is the only layer and takes
  // the whole surplus of 360.
  up.SvcStrategySetResolutionBandwidth(&t);
  EXPECT_EQ(t.rows[0].bandwidth, 1000) << "a lower encode bandwidth stands in";
}

TEST_F(SvcBitrateTest, SrRrFiguresTriggerReEvaluations) {
  struct Case {
    const char* name;
    uint32_t layers;
    // A figure leads to a re-plan when its index is a non-zero multiple of the layer count:
    // indexes 1, 2 and 3 for one layer, 2 and 4 for two.
    std::vector<uint32_t> replansAfterFigure;  // cumulative type 1 count after each figure
  } cases[] = {
      {"one layer: every figure after the first", 1, {0, 1, 2, 3}},
      {"two layers: every second figure", 2, {0, 0, 1, 1, 2}},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    CallbackRecorder rec;
    rec.Attach(&up);
    SvcWatchRequest req =
        c.layers == 1
            ? MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)})
            : MakeRequest("1", {MakeRequestRow(1, 640, 360, 0), MakeRequestRow(2, 320, 180, 0)});
    ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u) << c.name;
    ASSERT_EQ(up.RawChosenTable().rowCount, c.layers) << c.name;
    up.SvcStrategyRecvRemoteTmmbrProcess(1000, 0, true);
    rec.events.clear();
    for (size_t i = 0; i < c.replansAfterFigure.size(); ++i) {
      up.StrategyUpdateSrRrStatistics(10, 100, 0, 10);
      EXPECT_EQ(rec.CountOf(kStrategyCbUpBitrates), c.replansAfterFigure[i])
          << c.name << " after figure " << i;
    }
    const CallbackRecorder::Event* e = rec.Last(kStrategyCbUpBitrates);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value1, 1u) << "a re-plan comes from a bandwidth update";
    // loss 10, header sum 10 x layers: 1000 -> 900 - 10 x layers.
    EXPECT_EQ(up.DeductedBandwidth(), 900u - 10u * c.layers) << c.name;
    EXPECT_EQ(up.RemoteTmmbr(), 1000u) << "a re-evaluation keeps the remote TMMBR";
  }
}

TEST_F(SvcBitrateTest, CeilingAppliesToReEvaluationsOnly) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  rec.events.clear();
  // With one layer the first figure triggers nothing and the second does. All figures are zero, so
  // nothing is deducted and the full 8192 meets the ceiling.
  up.StrategyUpdateSrRrStatistics(0, 0, 0, 0);
  up.StrategyUpdateSrRrStatistics(0, 0, 0, 0);  // re-evaluates 8192: above 7782
  EXPECT_EQ(rec.CountOf(kStrategyCbUpBitrates), 0u);
  up.SvcStrategyRecvRemoteTmmbrProcess(8192, 0, true);
  EXPECT_EQ(rec.CountOf(kStrategyCbUpBitrates), 1u) << "a remote TMMBR is applied";

  up.SvcStrategyResetParams();
  EXPECT_EQ(up.RemoteTmmbr(), 8192u);
}

TEST_F(SvcBitrateTest, DisabledDeductionIgnoresFiguresAndKeepsTheTmmbr) {
  WujSetGlobalInt32Cfg(136, 1);
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  CRTCSvcStrategyUp::SetProcessWideStatisticsForTesting(50, 300, 50, 100);
  up.SvcStrategyRecvRemoteTmmbrProcess(1000, 0, true);
  EXPECT_EQ(up.DeductedBandwidth(), 1000u);
  rec.events.clear();
  for (int i = 0; i < 5; ++i) {
    // With deduction on, five figures for one layer would cause four re-plans.
    up.StrategyUpdateSrRrStatistics(10, 100, 0, 10);
  }
  EXPECT_TRUE(rec.events.empty());
}

TEST_F(SvcBitrateTest, LayerClosedByBandwidthIsAnswered) {
  CRTCSvcStrategyUp up(nullptr);
  CallbackRecorder rec;
  rec.Attach(&up);
  SvcWatchRequest req =
      MakeRequest("1", {MakeRequestRow(1, 640, 360, 0), MakeRequestRow(2, 320, 180, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  rec.events.clear();
  // 150 is under the 360p minimum of 195, so 360p closes, while 180p stays open even though it
  // gets less than its minimum of 160.
  up.SvcStrategyRecvRemoteTmmbrProcess(150, 0, true);  // 360p loses its share
  const CallbackRecorder::Event* rsp = rec.Last(kStrategyCbWatchResponse);
  ASSERT_NE(rsp, nullptr);
  EXPECT_STREQ(rsp->response.seqNo, "");
  ASSERT_EQ(rsp->response.table.rowCount, 2u);
  EXPECT_EQ(rsp->response.table.rows[0].status, 1) << "360p is no longer sent";
  EXPECT_EQ(rsp->response.table.rows[1].status, 0);
  rec.events.clear();
  up.SvcStrategyRecvRemoteTmmbrProcess(140, 0, true);  // same layers open
  EXPECT_EQ(rec.CountOf(kStrategyCbWatchResponse), 0u);
}

TEST_F(SvcBitrateTest, ReEvaluationAllocatesNothing) {
  // No recorder is attached, since its growing event vector would itself allocate.
  CRTCSvcStrategyUp up(nullptr);
  SvcWatchRequest req =
      MakeRequest("1", {MakeRequestRow(1, 1280, 720, 0), MakeRequestRow(2, 320, 180, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  up.SvcStrategyRecvRemoteTmmbrProcess(1500, 0, true);
  up.StrategyUpdateSrRrStatistics(5, 50, 0, 10);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 50; ++i) {
    up.StrategyUpdateSrRrStatistics(5, 50, 0, 10);
    up.SvcStrategyRecvRemoteTmmbrProcess(1500 + i, 1600, true);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

TEST_F(SvcBitrateTest, FiguresWithoutLayersStayBounded) {
  CRTCSvcStrategyUp up(nullptr);
  // With no layers no average is due, so figures could pile up without end; the strategy must keep
  // only a bounded number.
  for (int i = 0; i < 1000; ++i) {
    up.StrategyUpdateSrRrStatistics(static_cast<uint32_t>(i), 0, 0, 0);
  }
  uint32_t sum = 0;
  EXPECT_EQ(up.GetSumOfMinDataRateOfAllUpStreams(&sum), 1u) << "no layers";
  SvcWatchRequest req = MakeRequest("1", {MakeRequestRow(1, 640, 360, 0)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&req), 0u);
  up.StrategyUpdateSrRrStatistics(0, 0, 0, 0);  // averages the oldest kept figure
  EXPECT_EQ(up.GetSumOfMinDataRateOfAllUpStreams(&sum), 0u);
  EXPECT_EQ(sum, 195u);
}

}  // namespace

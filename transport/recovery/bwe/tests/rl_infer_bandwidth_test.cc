/*
 * Checks the learned bandwidth estimator at two levels: alone, with a plain function plugged in as
 * the model runner, and inside a connection that reports the result through a notify callback. A
 * runner must be set before an inference can succeed; until then the call fails and leaves the
 * output as it was. Successful calls add to a bounded history, from which BuildInput lays out the
 * input rows checked here.
 */
#include "transport/recovery/bwe/rl_infer_bandwidth.h"

#include <gtest/gtest.h>

#include "transport/trox/tests/trox_log_capture.h"
#include "transport/trox/trox_connection_impl.h"

namespace trox {
namespace {

// The pointer given to SetModelRunner comes back as the first argument and serves as a call
// counter. Returning 0 counts as success, and the output echoes the send rate of the state being
// inferred.
int32_t RunsFine(void* calls, const RLInputFormat& input, float* output) {
  ++*static_cast<int*>(calls);
  *output = input.values[7];
  return 0;
}

// The two rates differ by 10, so a swapped row shows up: 900 sent gives 890 received. A send value
// below 10 would wrap in the cast.
NetRecvStateForRl State(uint16_t send) {
  NetRecvStateForRl s;
  s.sendBR = send;
  s.recvBR = static_cast<uint16_t>(send - 10);
  s.lostRate = 3;
  s.jitter4RL = 7;
  return s;
}

TEST(RlInferBandWidthTest, WithoutAModelNothingIsInferred) {
  trox_test::ScopedLogCapture log(kLogError);
  RlInferBandWidth rl;
  uint32_t bandwidth = 1234;
  EXPECT_EQ(rl.InferBandWidth(State(800), bandwidth), -1);
  EXPECT_EQ(bandwidth, 1234u) << "untouched";
  EXPECT_EQ(rl.HistorySize(), 0u);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("No model"), 1u);
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("CallTflite error."), 1u);
}

TEST(RlInferBandWidthTest, ARunningModelGivesTheConfiguredBandwidthWithinItsBounds) {
  RlInferBandWidth rl;
  int calls = 0;
  rl.SetModelRunner(&RunsFine, &calls);
  // The runner returns 800 in all three cases, yet the results are 1000, 100 and 600: the clamped
  // curBw decides, not the model's output.
  struct Case {
    uint32_t cur, min, max, want;
  } cases[] = {{1500, 100, 1000, 1000}, {50, 100, 1000, 100}, {600, 100, 1000, 600}};
  for (const Case& c : cases) {
    TroxBweParams p;
    p.curBw = c.cur;
    p.minBw = c.min;
    p.maxBw = c.max;
    rl.SetParams(p);
    uint32_t bandwidth = 0;
    ASSERT_EQ(rl.InferBandWidth(State(800), bandwidth), 0);
    EXPECT_EQ(bandwidth, c.want) << "cur " << c.cur;
    EXPECT_EQ(rl.CurrentBandwidth(), c.want);
  }
  EXPECT_EQ(calls, 3);
}

TEST(RlInferBandWidthTest, InputRowsHoldTheStateAndEightRecordsAtMost) {
  RlInferBandWidth rl;
  int calls = 0;
  rl.SetModelRunner(&RunsFine, &calls);
  uint32_t bandwidth = 0;
  // After nine calls 100 is gone and 200 to 900 remain. The last of a row's eight columns belongs
  // to the current state, so just the seven newest records, 300 to 900, appear in it.
  for (uint16_t i = 1; i <= 9; ++i) ASSERT_EQ(rl.InferBandWidth(State(100 * i), bandwidth), 0);
  EXPECT_EQ(rl.HistorySize(), 8u) << "the ninth drops the oldest";
  RLInputFormat in;
  rl.BuildInput(State(5000), in);
  EXPECT_EQ(in.values[7], 5000.0f) << "row 0, column 7: the state inferred";
  EXPECT_EQ(in.values[6], 900.0f) << "row 0, column 6: the newest record";
  EXPECT_EQ(in.values[0], 300.0f) << "row 0, column 0: the 7th newest";
  EXPECT_EQ(in.values[8 + 6], 890.0f) << "row 1: receive rate";
  EXPECT_EQ(in.values[16 + 7], 7.0f) << "row 2: jitter";
  EXPECT_EQ(in.values[24 + 7], 3.0f) << "row 3: loss";
}

TEST(RlInferBandWidthTest, ConnectionReportsTheModelsBandwidthOnlyWhenItRan) {
  trox_test::ScopedLogCapture log(kLogError);
  struct Notify : ConnectionNotifyCallback {
    void NotifyBandwidth(const BweChangeInfo& info, uint32_t, uint32_t bandwidth) override {
      last = bandwidth;
      lost = info.lostRate;
      ++count;
    }
    uint32_t last = 0, lost = 0, count = 0;
  } notify;
  platform::os::ManualClock clock(1000 * 1000);
  TroxConnectionImpl conn(2, TROX_CONNECTION_RECV, false, &clock);
  ConnectionEventEnabled enabled;
  enabled.bandwidthNotify = 1;
  conn.RegisterEventCallback(enabled, &notify);
  TroxBweParams p;
  p.curBw = 1500;
  p.minBw = 100;
  p.maxBw = 2000;
  p.type = 2;
  conn.SetBweParams(p);
  // learnedModel() is dereferenced further down, so the test must stop here if type 2 did not
  // select the model.
  ASSERT_TRUE(conn.UsesLearnedModel());
  RecvNetState state;
  state.lostRate = 4;
  conn.OnRlBweParamPrepared(&state, State(900));
  EXPECT_EQ(notify.count, 0u) << "no model: nothing reported";
  EXPECT_EQ(trox_test::ScopedLogCapture::Count("Infer bandwidth failed"), 1u);
  int calls = 0;
  conn.learnedModel()->SetModelRunner(&RunsFine, &calls);
  conn.OnRlBweParamPrepared(&state, State(900));
  EXPECT_EQ(notify.count, 1u);
  EXPECT_EQ(notify.last, 1500u) << "the configured bandwidth within its bounds";
  EXPECT_EQ(notify.lost, 4u) << "the receive state goes with it";
}

}  // namespace
}  // namespace trox

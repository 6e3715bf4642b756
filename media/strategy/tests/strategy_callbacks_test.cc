// The strategies' decisions reach the session's callback (and the CPU track
// hook) with no strategy lock held: the session takes its own locks there
// and, elsewhere, calls into the strategies while holding them. Each path
// below is probed from inside its first callback; a decision a callback
// makes by calling back into the strategy is delivered after it returns.
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "media/strategy/svc_strategy_down.h"
#include "media/strategy/svc_strategy_up.h"
#include "media/strategy/tests/svc_strategy_test_util.h"
#include "media/testing/callback_lock_probe.h"
#include "platform/config_store/wuj_global_cfg.h"

namespace strategy_callbacks_test {
namespace {

// The type under which the CPU track hook's reports are recorded.
constexpr uint32_t kCpuTrackSeen = 1000;

// Records the order of the callbacks and, inside the first one, probes whether the strategy can be
// entered. One sink serves one strategy and one probe.
struct ProbeSink {
  media_testing::CallbackLockProbe probe;
  std::function<void()> callerOperation;  // enters the strategy (takes its lock)
  std::function<void(uint32_t)> reenter;  // optional: calls back into the strategy
  bool armed = true;
  std::vector<uint32_t> types;

  // The type is recorded before the probe and the re-entry, so whatever a nested decision delivers
  // comes later in `types`.
  void Seen(uint32_t type) {
    types.push_back(type);
    if (armed) {
      // Cleared before the probe runs, so a callback arriving during it cannot start a second one.
      // This is why the tests expect Passed() to be exactly 1.
      armed = false;
      probe.InsideCallback(callerOperation);
    }
    if (reenter) {
      // The function is moved out and the member emptied before the call. A callback caused by the
      // nested decision then finds no `reenter` and cannot recurse, and the local keeps the
      // callable alive while it runs. The explicit nullptr is needed because a moved-from
      // std::function is not guaranteed to be empty.
      std::function<void(uint32_t)> once = std::move(reenter);
      reenter = nullptr;
      once(type);
    }
  }
  static void OnCallback(void* user, uint32_t type, StrategyCallbackPayload*) {
    static_cast<ProbeSink*>(user)->Seen(type);
  }
};

// The CPU track hook carries no user pointer, so it reaches its sink through this global, which
// must be set before the hook is installed.
ProbeSink* g_trackSink = nullptr;
void OnCpuTrack(uint32_t, uint32_t, uint32_t) { g_trackSink->Seen(kCpuTrackSeen); }

SvcVideoWndEntry Window(uint32_t ssrc, uint32_t width, uint32_t height) {
  SvcVideoWndEntry w{};
  w.renderId = ssrc;
  w.ssrc = ssrc;
  w.width = width;
  w.height = height;
  return w;
}

class StrategyCallbacksTest : public ::testing::Test {
 protected:
  // The configuration and the send strategy's statistics are process-wide, so values left by an
  // earlier test could change the decisions compared here.
  void SetUp() override {
    WujGlobalCfgReset();
    CRTCSvcStrategyUp::ResetProcessWideStatisticsForTesting();
  }
  void TearDown() override {
    // The hook goes first: with the order reversed, a report in between would dereference a null
    // sink.
    SvcStrategySetCpuTrackReporter(nullptr);
    g_trackSink = nullptr;
    WujGlobalCfgReset();
  }
};

TEST_F(StrategyCallbacksTest, ReceiveStrategyDecidesUnlocked) {
  struct Case {
    const char* name;
    std::function<void(SvcStrategyDown&)> decide;
    std::vector<uint32_t> types;
  };
  // Each list is the whole sequence for its case, set-up included. The last two cases begin with
  // the watch windows and the TMMBR that the watch list itself causes; what follows belongs to the
  // decision named.
  const Case cases[] = {
      {"a new watch list",
       [](SvcStrategyDown& d) {
         SvcVideoWndEntry w[2] = {Window(1, 1280, 720), Window(2, 320, 180)};
         d.SvcStrategySetAllSvcDownStream(w, 2, 0);
       },
       {kStrategyCbWatchWindows, kStrategyCbDownTmmbr}},
      {"a received share takes its part",
       [](SvcStrategyDown& d) {
         SvcVideoWndEntry w[1] = {Window(1, 1280, 720)};
         d.SvcStrategySetAllSvcDownStream(w, 1, 0);
         DataStrategyRecord data{};
         data.state = kDataStateRemote;
         d.SvcStrategySetDataStrategy(&data);
         d.DataStrategyRedistributeVideoDataTmmbr(1000, nullptr, 0);
       },
       {kStrategyCbWatchWindows, kStrategyCbDownTmmbr, kStrategyCbDataTmmbr, kStrategyCbDownTmmbr}},
      {"a window changes protocol",
       [](SvcStrategyDown& d) {
         SvcVideoWndEntry w[1] = {Window(1, 1280, 720)};
         d.SvcStrategySetAllSvcDownStream(w, 1, 0);
         d.RedistributeAfterProtocolChange(1, 1);
       },
       {kStrategyCbWatchWindows, kStrategyCbDownTmmbr, kStrategyCbDownTmmbr}},
  };
  for (const Case& c : cases) {
    SvcStrategyDown down;
    ProbeSink sink;
    // Only the entry into the strategy matters here, so the returned value is dropped.
    sink.callerOperation = [&down] { (void)down.DetectedTmmbr(); };
    down.SvcStrategyRegisterCallback(&sink, ProbeSink::OnCallback);
    c.decide(down);
    sink.probe.Finish();
    EXPECT_EQ(sink.types, c.types) << c.name;
    // Zero would also mean that no callback came at all, so this proves both that the probe ran
    // and that it succeeded.
    EXPECT_EQ(sink.probe.Passed(), 1)
        << c.name << ": the session could not take its lock (the strategy held its own)";
  }
}

TEST_F(StrategyCallbacksTest, SendStrategyDecidesUnlocked) {
  // Declared ahead of the cases because their lambdas hold it by reference.
  const SvcWatchRequest request = MakeRequest("5", {MakeRequestRow(1, 1280, 720, 2000)});
  struct Case {
    const char* name;
    std::function<void(CRTCSvcStrategyUp&)> decide;
    std::vector<uint32_t> types;
  };
  // The order is part of the check. A watch request answers before it reports the layers, while an
  // empty one reports the layers first and sends no bitrates. The CPU case shows the four
  // callbacks of its request, the same four again for the limited layers, and the track hook last,
  // nine in all.
  const Case cases[] = {
      {"a watch request",
       [&](CRTCSvcStrategyUp& up) { up.SvcStrategySetAllSvcUpStream(&request); },
       {kStrategyCbUpBitrates, kStrategyCbWatchResponse, kStrategyCbUpLayers,
        kStrategyCbUpBitrates}},
      {"an empty request closes the layers",
       [](CRTCSvcStrategyUp& up) {
         const SvcWatchRequest empty = MakeRequest("6", {});
         up.SvcStrategyUpdataSvcUpStream(&empty, true);
       },
       {kStrategyCbUpLayers, kStrategyCbWatchResponse}},
      {"the shared data's frame rate",
       [](CRTCSvcStrategyUp& up) {
         DataStrategyRecord local{};
         local.state = kDataStateLocal;
         local.currentFrameRate = 10;
         local.maxFrameRate = 15;
         up.SvcStrategySetDataStrategy(&local);
         uint16_t rate = 0;
         up.SvcStrategyUpdataMaxUpShare(true, &rate);
       },
       {kStrategyCbShareFrameRate}},
      {"a CPU fall limits the layers",
       [&](CRTCSvcStrategyUp& up) {
         up.SvcStrategySetAllSvcUpStream(&request);
         up.SvcStrategySetCpuAapterVideoParams(1);
         uint16_t level = 0;
         up.SvcStrategyUpdataMaxUpVideo(kCpuResultFall, &level);
       },
       {kStrategyCbUpBitrates, kStrategyCbWatchResponse, kStrategyCbUpLayers, kStrategyCbUpBitrates,
        kStrategyCbUpBitrates, kStrategyCbWatchResponse, kStrategyCbUpLayers, kStrategyCbUpBitrates,
        kCpuTrackSeen}},
  };
  for (const Case& c : cases) {
    CRTCSvcStrategyUp up(nullptr);
    ProbeSink sink;
    sink.callerOperation = [&up] { (void)up.RemoteTmmbr(); };
    up.SvcStrategyRegisterCallback(&sink, ProbeSink::OnCallback);
    // Both are set again on every pass, since each case has a new sink, and the sink is in place
    // before the hook can fire.
    g_trackSink = &sink;
    SvcStrategySetCpuTrackReporter(OnCpuTrack);
    c.decide(up);
    sink.probe.Finish();
    EXPECT_EQ(sink.types, c.types) << c.name;
    EXPECT_EQ(sink.probe.Passed(), 1)
        << c.name << ": the session could not take its lock (the strategy held its own)";
  }
}

TEST_F(StrategyCallbacksTest, ACallbackMayDecideAgainThroughTheStrategy) {
  CRTCSvcStrategyUp up(nullptr);
  ProbeSink sink;
  // The first callback runs this probe and then `reenter`, so the strategy is entered twice before
  // that callback returns.
  sink.callerOperation = [&up] { (void)up.RemoteTmmbr(); };
  // The session answers the first decision with a remote TMMBR, as a
  // receiver's feedback arriving on the same thread would.
  sink.reenter = [&up](uint32_t) { up.SvcStrategyRecvRemoteTmmbrProcess(900, 0, true); };
  up.SvcStrategyRegisterCallback(&sink, ProbeSink::OnCallback);
  const SvcWatchRequest request = MakeRequest("5", {MakeRequestRow(1, 1280, 720, 2000)});
  ASSERT_EQ(up.SvcStrategySetAllSvcUpStream(&request), 0u);
  sink.probe.Finish();
  // The first four match the plain watch request above. The fifth comes from the nested TMMBR of
  // 900 and stands at the end, although it was asked for during the first callback.
  EXPECT_EQ(sink.types, (std::vector<uint32_t>{kStrategyCbUpBitrates, kStrategyCbWatchResponse,
                                               kStrategyCbUpLayers, kStrategyCbUpBitrates,
                                               kStrategyCbUpBitrates}))
      << "the nested decision follows the ones the request made, none lost";
  // The nested value must also outlast the rest of the request's own processing.
  EXPECT_EQ(up.RemoteTmmbr(), 900u);
}

}  // namespace
}  // namespace strategy_callbacks_test

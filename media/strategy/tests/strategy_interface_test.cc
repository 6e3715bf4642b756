/*
 * Drives a Strategy object through its public calls and checks the outcome in return codes, in the
 * rates written into the caller's windows and in the callbacks it sends. A Recorder registered as
 * callback target copies the reported values, and a test then asks it for the newest event of a
 * type. Timer hooks that do nothing keep the bandwidth detection from advancing by itself.
 * Strategy keeps state between calls, so the order in which windows, share state and bandwidth are
 * set matters, and the table-driven tests build a new Strategy for each case.
 */
#include "media/strategy/strategy_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "media/testing/media_test_support.h"

namespace strategy_interface_test {
namespace {

// Holds copies of the payload's values instead of the payload pointer, so a record can still be
// read after the callback has returned.
struct Seen {
  uint32_t type;
  uint32_t value0;
  uint32_t value1;
  std::vector<uint32_t> tmmbr;  // type 5: the rates per SSRC
};

struct Recorder {
  std::vector<Seen> events;
  // Static so that it fits a plain function pointer; user brings the Recorder back in.
  // payload->data is read as a TMMBR table only for kStrategyCbDownTmmbr, because the cast is
  // unchecked and depends on the type alone.
  static void On(void* user, uint32_t type, StrategyCallbackPayload* payload) {
    Seen seen{type, payload->value0, payload->value1, {}};
    if (type == kStrategyCbDownTmmbr) {
      const auto* table = static_cast<const SvcDownTmmbrTable*>(payload->data);
      for (uint32_t i = 0; i < table->count; ++i) {
        seen.tmmbr.push_back(table->entries[i].tmmbr);
      }
    }
    static_cast<Recorder*>(user)->events.push_back(seen);
  }
  // Searches from the newest event backwards, so a repeated type yields its latest report; null
  // means the type was not reported since the last clear. The pointer refers into events and is
  // invalid after the next push_back or clear, so use it before the strategy is called again.
  const Seen* Last(uint32_t type) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->type == type) {
        return &*it;
      }
    }
    return nullptr;
  }
};

// Timers that never fire: the detection is driven by the tests themselves.
QARN_RelTimer g_timer{};
platform::os::ManualClock g_idleClock(int64_t{1000} * 1000);
// Every create returns the same static timer, and free has nothing to release. Start drops the
// callback's argument and returns 0, so no callback can arrive later. The table lives at namespace
// scope because each Strategy is given its address.
const BandwidthDetectHooks kIdleTimers = {
    .createTimer = [](QARN_RelTimerCallback, int32_t, const char*) { return &g_timer; },
    .startTimer = [](QARN_RelTimer*, uint32_t, void*) { return int32_t{0}; },
    .stopTimer = [](QARN_RelTimer*) { return int32_t{0}; },
    .freeTimer = [](QARN_RelTimer*) { return int32_t{0}; },
    .clock = &g_idleClock,
};

// Fills only rate slot 0, the slot for the zero-initialized protocol. The minimum is half the
// maximum: 2000 gives 1000. A maxRate of 0 leaves both at 0, which makes the strategy derive the
// rates from width and height.
SvcVideoWndEntry Window(uint32_t ssrc, uint32_t width, uint32_t height, uint32_t maxRate) {
  SvcVideoWndEntry w{};
  w.renderId = ssrc;
  w.ssrc = ssrc;
  w.width = width;
  w.height = height;
  w.maxDataRate[0] = maxRate;
  w.minDataRate[0] = maxRate / 2;
  return w;
}

class StrategyTest : public ::testing::Test {
 protected:
  StrategyTest() : strategy(nullptr, &kIdleTimers) {
    strategy.Strategy_RegisterCallBack(&recorder, Recorder::On);
  }
  // A remote share received with `bandwidth` as the receive TMMBR; answers
  // the (video sum, data) split the strategy reported.
  std::pair<uint32_t, uint32_t> Split(std::vector<SvcVideoWndEntry> windows, uint32_t bandwidth,
                                      uint32_t maxData) {
    // An empty list skips the call, so a window list set earlier stays in force.
    if (!windows.empty()) {
      StrategyDownStream down{0, windows.data(), static_cast<uint32_t>(windows.size())};
      EXPECT_EQ(strategy.StrategySetAllDownStream(&down), kStrategyOk);
    }
    const DataShareStateInfo share{kDataStateRemote, 64, maxData, 0, 0};
    EXPECT_EQ(strategy.StrategyDataAction(&share), kStrategyOk);
    // Setting the windows and the share can already report rates. Clearing here leaves only the
    // events of the redistribution below to be summed.
    recorder.events.clear();
    EXPECT_EQ(strategy.StrategyRedistributeDataTmmbr(bandwidth), kStrategyOk);
    uint32_t video = 0;
    if (const Seen* s = recorder.Last(kStrategyCbDownTmmbr)) {
      for (uint32_t r : s->tmmbr) {
        video += r;
      }
    }
    const Seen* data = recorder.Last(kStrategyCbDataTmmbr);
    // A missing data report counts as 0, so a caller cannot tell it from a reported rate of 0.
    return {video, data != nullptr ? data->value1 : 0};
  }

  // Declared before strategy, so it is constructed first and destroyed last; the strategy holds
  // its address as callback target for its whole life.
  Recorder recorder;
  Strategy strategy;
};

TEST_F(StrategyTest, ReceiveSplitBetweenVideoAndARemoteShare) {
  struct Case {
    const char* name;
    std::vector<SvcVideoWndEntry> windows;
    uint32_t bandwidth;
    uint32_t maxData;
    uint32_t video;
    uint32_t data;
  };
  // Traced: 1000 halves to 500 and 500, but windows limited to 200 + 100 take only 300 and leave
  // 700. At 300 the video keeps 64 and the data gets 236. With a data maximum of 1000, 3000 is
  // past twice that, so the data gets 1000 and the video 2000. At 4000 the video could have 3000
  // but its window stops at 1710, and the surplus lifts the data to 2290, above its own maximum.
  const Case cases[] = {
      {"halves from 768 up to twice the default data maximum",
       {Window(1, 1280, 720, 2000)}, 1000, 0, 500, 500},
      {"video beyond the windows' maxima goes to the data",
       {Window(1, 640, 360, 200), Window(2, 320, 180, 100)}, 1000, 0, 300, 700},
      {"below 448 video keeps 64", {Window(1, 1280, 720, 2000)}, 300, 0, 64, 236},
      {"from twice the data maximum the data takes its maximum",
       {Window(1, 1280, 720, 4000)}, 3000, 1000, 2000, 1000},
      {"a window without rates is sized by its resolution (1280x720: 1710)",
       {Window(1, 1280, 720, 0)}, 4000, 1000, 1710, 2290},
  };
  for (const Case& c : cases) {
    Strategy fresh(nullptr, &kIdleTimers);
    Recorder r;
    fresh.Strategy_RegisterCallBack(&r, Recorder::On);
    // The cases are const, while the strategy takes a mutable pointer and writes the distributed
    // rates into the entries, so it works on a copy.
    std::vector<SvcVideoWndEntry> windows = c.windows;
    StrategyDownStream down{0, windows.data(), static_cast<uint32_t>(windows.size())};
    fresh.StrategySetAllDownStream(&down);
    const DataShareStateInfo share{kDataStateRemote, 64, c.maxData, 0, 0};
    ASSERT_EQ(fresh.StrategyDataAction(&share), kStrategyOk) << c.name;
    r.events.clear();
    ASSERT_EQ(fresh.StrategyRedistributeDataTmmbr(c.bandwidth), kStrategyOk) << c.name;
    uint32_t video = 0;
    if (const Seen* s = r.Last(kStrategyCbDownTmmbr)) {
      for (uint32_t v : s->tmmbr) {
        video += v;
      }
    }
    const Seen* data = r.Last(kStrategyCbDataTmmbr);
    EXPECT_EQ(video, c.video) << c.name;
    EXPECT_EQ(data != nullptr ? data->value1 : 0u, c.data) << c.name;
  }
  // The same size-to-rate calculation called directly, which ties the 1710 of the last case to its
  // source. The minimum is 40 percent of the maximum here: 1710 * 0.4 = 684.
  uint32_t minRate = 0;
  uint32_t maxRate = 0;
  SvcStrategyDown::SvcStrategyReCalcuResMaxMinDatarate(1280, 720, &minRate, &maxRate);
  EXPECT_EQ(maxRate, 1710u);
  EXPECT_EQ(minRate, 684u);
}

TEST_F(StrategyTest, DownStreamWindowsReceiveTheirShare) {
  std::vector<SvcVideoWndEntry> windows = {Window(7, 640, 360, 600), Window(8, 640, 360, 200)};
  // The bandwidth arrives before any window exists. It has to be remembered, because setting the
  // list afterwards distributes exactly these 400.
  strategy.StrategyRedistributeDataTmmbr(400);
  StrategyDownStream down{0, windows.data(), 2};
  ASSERT_EQ(strategy.StrategySetAllDownStream(&down), kStrategyOk);
  EXPECT_EQ(windows[0].distributedBandwidth + windows[1].distributedBandwidth, 400u);
  // Both windows have the same resolution, so only the maxima of 600 and 200 can cause the
  // difference.
  EXPECT_GT(windows[0].distributedBandwidth, windows[1].distributedBandwidth)
      << "the larger maximum gets the larger share";
  EXPECT_EQ(strategy.StrategySetAllDownStream(nullptr), kStrategyErr);
}

TEST_F(StrategyTest, LargeWindowMaximaDoNotWrapTheirSum) {
  // 40000 + 30000 passes 65535: a 16-bit sum would wrap to 4464.
  std::vector<SvcVideoWndEntry> windows = {Window(1, 1920, 1080, 40000),
                                           Window(2, 1920, 1080, 30000)};
  strategy.StrategyRedistributeDataTmmbr(7000);
  // The first field is 1 here and 0 in the other tests. In this mode each window gets bandwidth *
  // own maximum / sum of maxima: 7000 * 40000 / 70000 = 4000, and 7000 * 30000 / 70000 = 3000.
  StrategyDownStream down{1, windows.data(), 2};  // split by maxima
  ASSERT_EQ(strategy.StrategySetAllDownStream(&down), kStrategyOk);
  EXPECT_EQ(windows[0].distributedBandwidth, 4000u);
  EXPECT_EQ(windows[1].distributedBandwidth, 3000u);
}

TEST_F(StrategyTest, EndOfARemoteShareGivesItsBandwidthBackToVideo) {
  // Used only for its side effect: it leaves a remote share active with 1000 split between video
  // and data.
  Split({Window(1, 1280, 720, 2000)}, 1000, 0);
  recorder.events.clear();
  const DataShareStateInfo none{kDataStateNone, 0, 0, 0, 0};
  ASSERT_EQ(strategy.StrategyDataAction(&none), kStrategyOk);
  const Seen* s = recorder.Last(kStrategyCbDownTmmbr);
  ASSERT_NE(s, nullptr) << "the receive side redistributes without the share";
  // The window gets the default video bandwidth of 4096, not the 1000 that was split while the
  // share ran.
  EXPECT_EQ(s->tmmbr, std::vector<uint32_t>{4096}) << "the whole video bandwidth goes to the window";
  EXPECT_EQ(recorder.Last(kStrategyCbDataTmmbr), nullptr);
  EXPECT_EQ(strategy.DataState(), kDataStateNone);
}

TEST_F(StrategyTest, UnknownDataStateFailsAndClearsTheState) {
  // A valid local share comes first, so that the state has something to lose; otherwise
  // kDataStateNone after the failure would prove nothing.
  const DataShareStateInfo local{kDataStateLocal, 64, 500, 10, 15};
  ASSERT_EQ(strategy.StrategyDataAction(&local), kStrategyOk);
  const DataShareStateInfo odd{9, 0, 0, 0, 0};
  EXPECT_EQ(strategy.StrategyDataAction(&odd), kStrategyErr);
  EXPECT_EQ(strategy.DataState(), kDataStateNone);
  EXPECT_EQ(strategy.StrategyDataAction(nullptr), kStrategyErr);
}

TEST_F(StrategyTest, ShareFrameRateFollowsCpuResults) {
  struct Case {
    const char* name;
    uint16_t current;
    bool rise;
    uint16_t expected;
  };
  // The rise adds 30 percent: 10 becomes 13, and 14 would pass 15, the maximum given in the share
  // info, so it stops there. The fall is an integer division by two, so 3 becomes 1.
  const Case cases[] = {
      {"rise by 30 percent rounded up", 10, true, 13},
      {"rise capped at the maximum", 14, true, 15},
      {"fall halves", 10, false, 5},
      {"fall from 3 goes to 1", 3, false, 1},
  };
  for (const Case& c : cases) {
    Strategy s(nullptr, &kIdleTimers);
    Recorder r;
    s.Strategy_RegisterCallBack(&r, Recorder::On);
    const DataShareStateInfo local{kDataStateLocal, 64, 500, c.current, 15};
    ASSERT_EQ(s.StrategyDataAction(&local), kStrategyOk);
    uint16_t level = 0;
    // The new rate must show up twice: in level, which the call fills, and in the callback checked
    // below.
    ASSERT_EQ(s.Up()->CpuAdapter()->ReportForTesting(kCpuAdapterItemShare,
                                                     c.rise ? kCpuOperationRise : 0, &level),
              kCpuAdapterOk)
        << c.name;
    EXPECT_EQ(level, c.expected) << c.name;
    const Seen* seen = r.Last(kStrategyCbShareFrameRate);
    ASSERT_NE(seen, nullptr) << c.name;
    EXPECT_EQ(seen->value0, c.expected) << c.name << ": reported as callback type 7";
  }
}

TEST_F(StrategyTest, ShareResultWithoutALocalShareFails) {
  // The capture has to exist before the call whose message it should hold. No share was set, so
  // the state in the message is 0.
  media_testing::LogCapture log;
  uint16_t rate = 0;
  EXPECT_EQ(strategy.Up()->SvcStrategyUpdataMaxUpShare(true, &rate), kCpuAdapterErr);
  EXPECT_TRUE(log.Contains("invalid dataState[0]!"));
}

TEST_F(StrategyTest, CpuLevelsAreBuiltFromTheTableAndFallsStopAt360p) {
  media_testing::LogCapture log;
  // Besides raising the level, this call is what fills the level table that is read next.
  strategy.StrategyCpuAutoControl(kCpuResultRiseToMax);
  // This is a copy, so later steps fetch the table again to see a changed currentLevel.
  SvcCpuLevelTable t = strategy.Up()->CpuLevelTable();
  ASSERT_EQ(t.count, 4u);
  const uint16_t expected[4][3] = {{160, 90, 15}, {320, 180, 20}, {640, 360, 20}, {1280, 720, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.levels[i].width, expected[i][0]) << "level " << i + 1;
    EXPECT_EQ(t.levels[i].height, expected[i][1]) << "level " << i + 1;
    EXPECT_EQ(t.levels[i].frameRate, expected[i][2]) << "level " << i + 1;
  }
  // Levels count from 1 while the array counts from 0: level 4 is levels[3], 1280x720.
  EXPECT_EQ(t.currentLevel, 4u);

  strategy.StrategyCpuAutoControl(kCpuResultFall);
  EXPECT_EQ(strategy.Up()->CpuLevelTable().currentLevel, 3u) << "720p falls to 360p";
  // Puts the level straight to 2 to reach the refusal. Levels 2 and 1 both refuse a fall but log
  // different messages, so each is checked by its own text.
  strategy.Up()->SetCpuCurrentLevelForTesting(2);
  strategy.StrategyCpuAutoControl(kCpuResultFall);
  EXPECT_EQ(strategy.Up()->CpuLevelTable().currentLevel, 2u) << "a fall at 320x180 is refused";
  EXPECT_TRUE(log.Contains("[CPU]reached 360p level, return. current level: 2"));
  strategy.Up()->SetCpuCurrentLevelForTesting(1);
  strategy.StrategyCpuAutoControl(kCpuResultFall);
  EXPECT_TRUE(log.Contains("[CPU]reached min level, return. current level: 1"));
  // Continues from level 1 set above: one rise is one step, to 2, whereas kCpuResultRiseToMax
  // jumps from there to 4.
  strategy.StrategyCpuAutoControl(kCpuResultRise);
  EXPECT_EQ(strategy.Up()->CpuLevelTable().currentLevel, 2u);
  strategy.StrategyCpuAutoControl(kCpuResultRiseToMax);
  EXPECT_EQ(strategy.Up()->CpuLevelTable().currentLevel, 4u);
}

TEST_F(StrategyTest, EmptyWatchRequestPausesDetectionAndClosesEncoders) {
  CRTCStrategyBandWidthDetect* detect = strategy.Detect();
  ASSERT_NE(detect, nullptr);
  // Detection must be running first, or the pause below could not be observed.
  ASSERT_EQ(detect->StartDetect(), kDetectOk);
  // A request without streams is valid and means that nobody watches; a null request is an error
  // instead, as the last check shows.
  SvcWatchRequest empty{};
  strategy.StrategySetAllUpStream(&empty);
  EXPECT_EQ(detect->Status(), kDetectPaused);
  const Seen* layers = recorder.Last(kStrategyCbUpLayers);
  ASSERT_NE(layers, nullptr) << "all encoders close";
  EXPECT_EQ(layers->value0, 0u);
  EXPECT_EQ(strategy.StrategySetAllUpStream(nullptr), kStrategyErr);
}

TEST_F(StrategyTest, ParamsSetChannelAndStartDetectionOnRequest) {
  StrategyParamsRecord params{};
  // The two bandwidths differ so that their targets can be told apart: 3000 goes to the send side,
  // where detection starts from it, and 2500 becomes the receive side's video bandwidth.
  params.encodeBandwidth = 3000;
  params.bweBandwidth = 2500;
  params.startDetect = 1;
  ASSERT_EQ(strategy.StrategySetParams(&params), kStrategyOk);
  EXPECT_EQ(strategy.Detect()->Status(), kDetectRunning);
  EXPECT_EQ(strategy.Detect()->CurTmmbr(), 3000u) << "no TMMBR yet: starts at the channel";
  EXPECT_EQ(strategy.Down()->VideoBandwidth(), 2500u);
  EXPECT_EQ(strategy.StrategySetParams(nullptr), kStrategyErr);
  MediaDatarateTable table{};
  EXPECT_EQ(strategy.StrategyGetParams(kSvcProtocolH264, &table), kStrategyOk);
  EXPECT_GT(table.rowCount, 0u);
  EXPECT_EQ(strategy.StrategyGetParams(kSvcProtocolH264, nullptr), kStrategyErr);
}

TEST_F(StrategyTest, DetectedBandwidthReachesTheSendStrategyAsRemoteTmmbr) {
  // Called as a static function with the object as first argument, the form a C-style callback
  // needs. Of the two numbers, the first one, 1200, becomes the remote TMMBR.
  Strategy::RtcStrategyDetectBandwidth(&strategy, 1200, 1000);
  EXPECT_EQ(strategy.Up()->RemoteTmmbr(), 1200u);
  media_testing::LogCapture log;
  // A null object is logged and the call returns without touching a strategy.
  Strategy::RtcStrategyDetectBandwidth(nullptr, 1200, 1000);
  EXPECT_TRUE(log.Contains("obj is null"));
}

TEST_F(StrategyTest, NullCallbackIsRefused) {
  EXPECT_EQ(strategy.Strategy_RegisterCallBack(nullptr, nullptr), kStrategyErr);
  // The array really has 13 rows, so the descriptor is honest and the refusal comes from the row
  // count alone; 12 is the largest accepted table.
  SvcDatarateRow rows[13]{};
  const SvcDatarateTableDesc tooBig{3, 13, rows};
  EXPECT_EQ(strategy.StrategySetDatarateTable(&tooBig), kStrategyErr)
      << "a table that was not stored is not reported as stored";
  EXPECT_EQ(strategy.StrategySetDatarateTable(nullptr), kStrategyErr);
}

}  // namespace
}  // namespace strategy_interface_test

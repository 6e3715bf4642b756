// The audio statistics' inspection runs: which runs raise which events with
// the default periods, and the period rates computed from cumulative
// counters (bit rates, increments, losses, the logged total bit rate).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/audio/rtc_audio.h"
#include "media/audio/rtc_audio_control.h"
#include "media/audio/rtc_audio_stats.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "media/session/rtc_media_callback.h"
#include "support/testing/alloc_counter.h"

namespace rtc_audio_stats_test {

using rtc_audio_testing::EventRecorder;

// One receive stream on channel 3 whose byte counter rises 2,500 a run and
// whose loss counter rises 1 a run; one send stream on channel 1.
uint32_t g_run = 0;
uint8_t g_lossPercent = 0;
bool g_withSend = true;
void GatherOneOfEach(CRTCAudio*, AUDIO_DOTDATA_STATISTICS* r) {
  ++g_run;
  if (g_withSend) {
    r->ECount = 1;
    r->ChannelId = 1;
    r->SrcAudioBytesCount = 4000 * g_run;
    r->PktSnd = 50 * g_run;
  }
  r->DownCount = 1;
  r->Down[0].ChannelId = 3;
  r->Down[0].DstBytesReceived = 2500 * g_run;
  r->Down[0].CumulativeLost = g_run;
  r->Down[0].DstAudioRealLostRate = g_lossPercent;
}

class AudioStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_run = 0;
    g_lossPercent = 0;
    g_withSend = true;
    RtcAudioStatsResetForTesting();
    RtcAudioSetStatsGatherer(GatherOneOfEach);
    CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  }
  void TearDown() override {
    RtcAudioSetStatsGatherer(nullptr);
    CRTCAudio::RTCAudioSetEventCallback(nullptr);
  }
  EventRecorder events_;
};

TEST_F(AudioStatsTest, DefaultPeriodsRaiseUiEveryTwoRunsAndDotDataEveryFive) {
  CRTCAudioStatistcs stats(nullptr);
  for (int run = 1; run <= 10; ++run) stats.AudioInspectProcess();
  // Runs 2, 4: 10; run 5: 5, 6; runs 6, 8: 10; run 10: 5, 6, then 10.
  const std::vector<uint32_t> expected = {10, 10, 5, 6, 10, 10, 5, 6, 10};
  std::vector<uint32_t> got;
  for (const auto& e : events_.All()) {
    if (e.id == 5 || e.id == 6 || e.id == 10) got.push_back(e.id);
  }
  EXPECT_EQ(got, expected) << "runs 2,4,6,8,10 raise 10; runs 5 and 10 raise 5 then 6";
  for (const auto& e : events_.All()) {
    EXPECT_EQ(e.data.size(), sizeof(AUDIO_DOTDATA_STATISTICS)) << "event " << e.id;
  }
}

TEST_F(AudioStatsTest, BytesOverAFiveTickPeriodGiveTheReceiveBitRate) {
  struct Case {
    const char* name;
    uint8_t loss;
    uint32_t total;
  } const cases[] = {{"no loss", 0, 20}, {"20 percent", 20, 25}, {"all lost", 100, 0}};
  for (const Case& c : cases) {
    RtcAudioStatsResetForTesting();
    g_run = 0;
    g_lossPercent = c.loss;
    EventRecorder events;
    CRTCAudioStatistcs stats(nullptr);
    for (int run = 1; run <= 5; ++run) stats.AudioInspectProcess();
    auto qos = events.Of(MEDIA_EVENT_AUDIO_QOS_DOTDATA);
    ASSERT_EQ(qos.size(), 1u) << c.name;
    AUDIO_DOTDATA_STATISTICS record;
    memcpy(&record, qos[0].data.data(), sizeof(record));
    EXPECT_EQ(record.Down[0].DstAudioBitRate, 20u) << c.name << ": 12,500 bytes over 5 s";
    EXPECT_EQ(record.Down[0].DstIncBytes, 12500u) << c.name;
    EXPECT_EQ(record.Down[0].PktLoss, 5u) << c.name << ": first report counts from zero";
    EXPECT_EQ(record.DownBitRateTotal, 20u) << c.name;
    EXPECT_EQ(record.SrcAudioBitRate, 32u) << c.name << ": 20,000 bytes over 5 s";
    EXPECT_EQ(record.PktRate, 50u) << c.name;
    EXPECT_EQ(record.UpBitRateTotal, 32u) << c.name;
    EXPECT_EQ(stats.GetTotalBitrate(), c.total) << c.name << ": scaled up by the loss";
  }
}

TEST_F(AudioStatsTest, SecondReportUsesTheSavedCountersAndOnlyEveryOtherOneIsLogged) {
  CRTCAudioStatistcs stats(nullptr);
  for (int run = 1; run <= 10; ++run) stats.AudioInspectProcess();
  auto qos = events_.Of(MEDIA_EVENT_AUDIO_QOS_DOTDATA);
  ASSERT_EQ(qos.size(), 2u);
  AUDIO_DOTDATA_STATISTICS second;
  memcpy(&second, qos[1].data.data(), sizeof(second));
  EXPECT_EQ(second.Down[0].DstIncBytes, 12500u) << "the difference since the first report";
  EXPECT_EQ(second.Down[0].PktLoss, 5u);
  EXPECT_EQ(stats.GetTotalBitrate(), 20u) << "the unlogged report leaves the total as it was";
}

TEST_F(AudioStatsTest, WithoutASendStreamTheUpSideStaysZero) {
  g_withSend = false;
  CRTCAudioStatistcs stats(nullptr);
  for (int run = 1; run <= 5; ++run) stats.AudioInspectProcess();
  auto qos = events_.Of(MEDIA_EVENT_AUDIO_QOS_DOTDATA);
  ASSERT_EQ(qos.size(), 1u);
  for (size_t at = 208; at < 432; ++at) {
    ASSERT_EQ(qos[0].data[at], 0) << "byte " << at;
  }
}

TEST_F(AudioStatsTest, RunsAfterTheFirstSightOfTheChannelsAllocateNothing) {
  CRTCAudio::RTCAudioSetEventCallback([](uint32_t, uint32_t, void*, uint32_t) -> int32_t {
    return 0;
  });
  CRTCAudioStatistcs stats(nullptr);
  stats.AudioInspectProcess();  // the channels' map entries are made here
  rtc_testing::AllocScope scope;
  for (int run = 2; run <= 20; ++run) stats.AudioInspectProcess();
  EXPECT_EQ(scope.Count(), 0u) << "runs after warm-up, reports and log lines included";
}

}  // namespace rtc_audio_stats_test

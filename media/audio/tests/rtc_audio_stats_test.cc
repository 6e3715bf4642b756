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
#include "media/session/rtc_statistics.h"
#include "media/testing/media_test_support.h"
#include "support/testing/alloc_counter.h"

namespace rtc_audio_stats_test {

using rtc_audio_testing::EventRecorder;

// One receive stream on channel 3 whose byte counter rises 2,500 a run and
// whose loss counter rises 1 a run; one send stream on channel 1.
uint32_t g_run = 0;
// Read at gather time, so a case sets it before the inspection runs it is meant to affect.
uint8_t g_lossPercent = 0;
bool g_withSend = true;
// Stands in for the real gatherer. The counters are cumulative and follow the number of calls
// since g_run was last cleared: the fifth call reports 20,000 bytes and 250 packets sent, 12,500
// bytes received and 5 packets lost. The loss rate is a plain percentage, not a counter.
void GatherOneOfEach(CRTCAudio*, AUDIO_DOTDATA_STATISTICS* r) {
  ++g_run;
  // Without a send stream nothing is written to the send fields, so they keep what the record held
  // when it was passed in.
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
  // The globals outlive a case, so they are cleared here. If g_run stayed at 10 from an earlier
  // case, the first report, which counts from zero, would show 15 lost packets instead of 5.
  void SetUp() override {
    g_run = 0;
    g_lossPercent = 0;
    g_withSend = true;
    RtcAudioStatsResetForTesting();
    // The cases count reports by the default dot periods, process-wide and
    // read when a statistics object is made.
    MediaDotCfgResetForTesting();
    // The statistics objects below are made with a null argument; their figures come from this
    // gatherer.
    RtcAudioSetStatsGatherer(GatherOneOfEach);
    CRTCAudio::RTCAudioSetEventCallback(MediaAudioEventCallback);
  }
  // Both hooks are global and are taken out while events_ still exists, since gtest destroys the
  // fixture only after TearDown.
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
    // Events with other ids are left out of the order comparison, but the size check below covers
    // them too.
    if (e.id == 5 || e.id == 6 || e.id == 10) got.push_back(e.id);
  }
  EXPECT_EQ(got, expected) << "runs 2,4,6,8,10 raise 10; runs 5 and 10 raise 5 then 6";
  for (const auto& e : events_.All()) {
    EXPECT_EQ(e.data.size(), sizeof(AUDIO_DOTDATA_STATISTICS)) << "event " << e.id;
  }
}

// The expected figures come from five runs taken as 5 s: 12,500 bytes * 8 / 5 s is 20 kbit/s
// received, 20,000 bytes * 8 / 5 s is 32 kbit/s sent, and 250 packets / 5 s is 50 a second.
TEST_F(AudioStatsTest, BytesOverAFiveTickPeriodGiveTheReceiveBitRate) {
  struct Case {
    const char* name;
    uint8_t loss;
    // The receive rate scaled up to what it would be without loss: 20 * 100 / (100 - 20) = 25. At
    // 100 percent that divisor would be zero, and the expected total is 0.
    uint32_t total;
  } const cases[] = {{"no loss", 0, 20}, {"20 percent", 20, 25}, {"all lost", 100, 0}};
  for (const Case& c : cases) {
    // Each row starts over with cleared state, a zero run counter and a new statistics object, so
    // its only report is a first report.
    RtcAudioStatsResetForTesting();
    g_run = 0;
    g_lossPercent = c.loss;
    // A recorder for this row alone, so that the count of one report is not mixed with the reports
    // of earlier rows.
    EventRecorder events;
    CRTCAudioStatistcs stats(nullptr);
    for (int run = 1; run <= 5; ++run) stats.AudioInspectProcess();
    auto qos = events.Of(MEDIA_EVENT_AUDIO_QOS_DOTDATA);
    ASSERT_EQ(qos.size(), 1u) << c.name;
    AUDIO_DOTDATA_STATISTICS record;
    // The event data is a byte buffer; copying it into a record avoids reading the fields through
    // a possibly misaligned pointer.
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

// Reports fall on runs 5 and 10. The second has to subtract what the first one saw: 25,000 -
// 12,500 = 12,500 bytes and 10 - 5 = 5 losses. Counted from zero again, it would show 25,000 and
// 10.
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
  // The send side is checked by byte offset, so padding and fields without a check of their own
  // are covered too. The bounds follow the record's layout and have to move with it.
  for (size_t at = 208; at < 432; ++at) {
    ASSERT_EQ(qos[0].data[at], 0) << "byte " << at;
  }
}

TEST_F(AudioStatsTest, RunsAfterTheFirstSightOfTheChannelsAllocateNothing) {
  // This callback replaces the recorder, whose stored copies of the events would be counted as
  // allocations.
  CRTCAudio::RTCAudioSetEventCallback([](uint32_t, uint32_t, void*, uint32_t) -> int32_t {
    return 0;
  });
  CRTCAudioStatistcs stats(nullptr);
  stats.AudioInspectProcess();  // the channels' map entries are made here
  rtc_testing::AllocScope scope;
  // These 19 runs include the reports of runs 5, 10, 15 and 20, so the reporting path is measured
  // as well as the plain runs.
  for (int run = 2; run <= 20; ++run) stats.AudioInspectProcess();
  EXPECT_EQ(scope.Count(), 0u) << "runs after warm-up, reports and log lines included";
}

// A session's streams as the statistics see them (at most 18, ascending
// SSRC): optionally a send stream and an idle receive stream, then active
// receive streams on channels 1, 2, ..., one of which has lost its network
// adaptation.
constexpr uint32_t kSendSsrc = 0x100;
// The idle stream uses the value just below this one, 0x1FF, which keeps the list ascending: send
// 0x100, idle 0x1FF, then the active streams from 0x200.
constexpr uint32_t kFirstRecvSsrc = 0x200;
constexpr uint32_t kNoAdaptationSsrc = kFirstRecvSsrc + 3;
constexpr uint8_t kRtpLossPercent = 7;
class StatsStreamMgr : public media_testing::FakeStreamMgr {
 public:
  StatsStreamMgr(bool withSendAndIdle, uint32_t recvStreams)
      : withSendAndIdle_(withSendAndIdle), recvStreams_(recvStreams) {}
  void RTCAudioGetAllStreamInfo(AllStreamsInfo* info) override {
    info->ucCount = 0;
    if (withSendAndIdle_) {
      info->astStream[info->ucCount++] =
          RTCAudioStreamInfoEntry{RTC_AUDIO_DIR_SEND, kSendSsrc, 0, 1};
      // Channel -1 is what marks this stream as idle. The last field cannot tell, because it is 0
      // for the active receive streams as well.
      info->astStream[info->ucCount++] =
          RTCAudioStreamInfoEntry{RTC_AUDIO_DIR_RECV, kFirstRecvSsrc - 1, -1, 0};
    }
    // With the send and idle entries in place, 16 receive streams fill the table exactly; the
    // second condition keeps a larger request from writing past it.
    for (uint32_t i = 0; i < recvStreams_ && info->ucCount < RTC_AUDIO_MAX_STREAM_INFO; ++i) {
      info->astStream[info->ucCount++] = RTCAudioStreamInfoEntry{
          RTC_AUDIO_DIR_RECV, kFirstRecvSsrc + i, static_cast<int32_t>(i + 1), 0};
    }
  }
  int32_t GetStreamNetStatistics(uint32_t ssrc, NetATEStatistics* stats,
                                 int32_t* activeTime) override {
    // Cleared before the failure return, so a stream without adaptation leaves zeros behind and
    // not the previous stream's figures.
    memset(stats, 0, sizeof(*stats));
    *activeTime = 0;
    if (ssrc == kNoAdaptationSsrc) return kRtcAudioErr;
    // Figures derived from the SSRC show up any mix-up between entries: stream 0x200 has 512
    // packets and 5,120 bytes, stream 0x201 has 513 and 5,130.
    stats->PktSnt = ssrc;
    stats->PktRecv = ssrc;
    stats->ByteRecv = ssrc * 10;
    stats->RtpLos = kRtpLossPercent;
    return 0;
  }

 private:
  bool withSendAndIdle_;
  uint32_t recvStreams_;
};

TEST(AudioStatsGatherTest, StreamsFillTheSendSideAndTheActiveReceiveStreams) {
  StatsStreamMgr mgr(true, 16);
  AUDIO_DOTDATA_STATISTICS record;
  memset(&record, 0, sizeof(record));
  RtcAudioGatherStreamStatistics(&mgr, &record);

  EXPECT_EQ(record.ECount, 1u) << "the send stream is reported";
  EXPECT_EQ(record.Ssrc, kSendSsrc);
  EXPECT_EQ(record.PktSnd, kSendSsrc) << "the send stream's packets come from its adaptation";
  ASSERT_EQ(record.DownCount, 16u) << "the idle receive stream is skipped";
  for (uint32_t k = 0; k < record.DownCount; ++k) {
    const AUDIO_DOWN_STREAM_STATISTICS& e = record.Down[k];
    const uint32_t ssrc = kFirstRecvSsrc + k;
    EXPECT_EQ(e.Ssrc, ssrc) << "entry " << k << " follows the stream information's order";
    EXPECT_EQ(e.ChannelId, static_cast<int32_t>(k + 1)) << "entry " << k;
    EXPECT_EQ(e.CodecType, 1u) << "entry " << k;
    // Entry 3 (SSRC 0x203) has no adaptation. It still takes its place with its SSRC, channel and
    // codec, and only the network figures are zero.
    const bool adapted = ssrc != kNoAdaptationSsrc;
    EXPECT_EQ(e.PktRecd, adapted ? ssrc : 0u) << "entry " << k << ": network figures";
    EXPECT_EQ(e.DstBytesReceived, adapted ? ssrc * 10 : 0u) << "entry " << k;
    EXPECT_EQ(e.DstAudioRealLostRate, adapted ? kRtpLossPercent : 0) << "entry " << k;
  }
}

// The manager offers 18 active receive streams, one more than the record holds, so the one with
// SSRC 0x211 is left out.
TEST(AudioStatsGatherTest, OnlyTheFirst17ReceiveStreamsAreReported) {
  StatsStreamMgr mgr(false, RTC_AUDIO_MAX_STREAM_INFO);
  AUDIO_DOTDATA_STATISTICS record;
  memset(&record, 0, sizeof(record));
  RtcAudioGatherStreamStatistics(&mgr, &record);
  EXPECT_EQ(record.ECount, 0u) << "no send stream, no send side";
  ASSERT_EQ(record.DownCount, kAudioStatsMaxDownStreams) << "17 entries fit the record";
  EXPECT_EQ(record.Down[16].Ssrc, kFirstRecvSsrc + 16) << "the 17th in order is the last";
}

TEST(AudioStatsGatherTest, WithoutAStreamManagerTheRecordStaysEmpty) {
  AUDIO_DOTDATA_STATISTICS record;
  // Zeroed by the caller, so the zero counts below mean that nothing was added for a null manager.
  memset(&record, 0, sizeof(record));
  RtcAudioGatherStreamStatistics(nullptr, &record);
  EXPECT_EQ(record.ECount, 0u);
  EXPECT_EQ(record.DownCount, 0u);
}

}  // namespace rtc_audio_stats_test

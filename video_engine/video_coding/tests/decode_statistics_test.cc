// Decoder statistics over virtual time: the frame-rate window, freeze
// classification and the network's share, the periodic check of an ongoing
// freeze, and the bounded diagnostic lists.
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/decode_statistics.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

// Feeds VCMDecodeStatistics with decoded-frame facts at times set by a manual clock, then checks
// the counters, frame rates, freeze classes and text lists it reports. Two time lines matter: the
// clock says when a frame was decoded, its 90 kHz time stamp says when it was captured, and the
// difference decides the network's share of a freeze. Some tests use the fixture's shared state,
// while the table tests build a new clock and object per row so that no case affects the next.
// Decodes and periodic checks both move the freeze reference, so the order of calls and clock
// steps is part of each scenario.
constexpr int64_t kStartMs = 1700000000000;  // far from 0, like a date

class DecodeStatisticsTest : public ::testing::Test {
 protected:
  DecodeStatisticsTest() : clock_(kStartMs * 1000), stats_(7, &clock_) {}

  // A successful decode now, the frame captured `senderGapMs` after the
  // previous one.
  void Decode(uint32_t senderGapMs = 33, int32_t codecType = 1, uint32_t width = 640) {
    // 33 ms become 2970 ticks, and the unsigned sum may wrap. Only the sender's time line moves
    // here: a test that wants time to pass on the receiver must advance clock_ itself.
    ts_ += senderGapMs * 90u;
    VCMDecodedFrameFacts f;
    f.timestamp = ts_;
    f.lengthBytes = 1000;
    f.sizeBytes = 1000;
    f.codecType = codecType;
    f.decodedWidth = width;
    f.decodedHeight = 360;
    stats_.OnDecodeSucceeded(f);
  }
  // Returns a snapshot; a test that changes the state afterwards has to call it again.
  VCMDecodeStatisticsCounts Counts() {
    VCMDecodeStatisticsCounts c;
    stats_.GetCounts(&c);
    return c;
  }
  // Starting from -1, which no frame rate can be, shows up an output that was left unwritten.
  float Stat(int32_t kind) {
    float v = -1.0f;
    EXPECT_EQ(VCM_OK, stats_.DecoderStatistic(kind, &v));
    return v;
  }
  std::string FreezeList() {
    char out[VCMDecodeStatistics::kListSize];
    EXPECT_EQ(VCM_OK, stats_.GetFreezeFrameList(out, sizeof(out)));
    return out;
  }

  // Declared ahead of stats_, which is constructed with its address; members are initialised in
  // declaration order and destroyed in reverse.
  platform::os::ManualClock clock_;
  VCMDecodeStatistics stats_;
  uint32_t ts_ = 90000;
};

struct WindowCase {
  const char* name;
  uint32_t frames;
  int64_t windowMs;
  float expectedFps;  // -1: the window must not close yet
};

// The expected rate is frames * 1000 / elapsed ms, plus 0.2, cut to a whole number. 29 frames in
// 1010 ms give 28.71 + 0.2 = 28.91, hence 28, while 1001 ms give 29.17, hence 29. A window closes
// at 1000 ms, not at 999.
TEST_F(DecodeStatisticsTest, FrameRateWindow) {
  const WindowCase kWindowCases[] = {
      {"29_in_1000", 29, 1000, 29.0f},
      {"29_in_1001_rounds_by_0.2", 29, 1001, 29.0f},  // 28.97 + 0.2
      {"29_in_1010", 29, 1010, 28.0f},                // 28.71 + 0.2
      {"15_in_2000", 15, 2000, 7.0f},                 // 7.5 + 0.2
      {"no_frames", 0, 1000, 0.0f},
      {"window_still_open", 30, 999, -1.0f},
  };
  for (const WindowCase& c : kWindowCases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    VCMDecodeStatistics stats(1, &clock);
    VCMDecodedFrameFacts f;
    // The frames all arrive at the same instant: the rate depends on their number and on when the
    // window closes, not on their spacing.
    for (uint32_t i = 0; i < c.frames; ++i) stats.OnDecodeSucceeded(f);
    clock.AdvanceMs(c.windowMs);
    stats.UpdateFrameRateStatistics();
    float fps = -1.0f;
    stats.DecoderStatistic(VCMDecodeStatistics::kCurrentFps, &fps);
    // An open window is expected to report 0, the value from before any window closed. With 30
    // frames waiting, closing at 999 ms would give 30 and fail.
    EXPECT_FLOAT_EQ(c.expectedFps == -1.0f ? 0.0f : c.expectedFps, fps) << c.name;
  }
}

TEST_F(DecodeStatisticsTest, MinimumMaximumAndAverage) {
  // The lowest and highest rates come before the last window, so the current rate of 25 differs
  // from both and a mix-up of the kinds would show.
  const uint32_t perWindow[] = {30, 20, 25};
  for (uint32_t frames : perWindow) {
    for (uint32_t i = 0; i < frames; ++i) Decode();
    clock_.AdvanceMs(1000);
    stats_.UpdateFrameRateStatistics();
  }
  EXPECT_FLOAT_EQ(25.0f, Stat(VCMDecodeStatistics::kCurrentFps));
  EXPECT_FLOAT_EQ(20.0f, Stat(VCMDecodeStatistics::kMinFps));
  EXPECT_FLOAT_EQ(30.0f, Stat(VCMDecodeStatistics::kMaxFps));
  EXPECT_FLOAT_EQ(25.0f, Stat(VCMDecodeStatistics::kAverageFps)) << "75 frames in 3000 ms";
  float untouched = 123.0f;
  stats_.DecoderStatistic(9, &untouched);
  EXPECT_FLOAT_EQ(123.0f, untouched) << "an unknown kind must leave the output alone";
  EXPECT_EQ(VCM_OK, stats_.DecoderStatistic(0, nullptr)) << "a null output must be refused quietly";
}

TEST_F(DecodeStatisticsTest, ZeroMinimumIsReplacedByTheNextWindow) {
  clock_.AdvanceMs(1000);
  stats_.UpdateFrameRateStatistics();  // first window: 0 fps
  // An ordinary minimum of 0 and 12 would stay at 0 for good; the second window has to replace it.
  for (int i = 0; i < 12; ++i) Decode();
  clock_.AdvanceMs(1000);
  stats_.UpdateFrameRateStatistics();
  EXPECT_FLOAT_EQ(12.0f, Stat(VCMDecodeStatistics::kMinFps)) << "a minimum of 0 means none yet";
}

TEST_F(DecodeStatisticsTest, AverageWithoutElapsedTimeIsZero) {
  Decode();
  EXPECT_FLOAT_EQ(0.0f, Stat(VCMDecodeStatistics::kAverageFps)) << "no time passed: no division";
}

TEST_F(DecodeStatisticsTest, WindowsSurviveTheMillisecondClockWrap) {
  // The start is 2^32 - 401 ms. After 1000 ms the low 32 bits read 599, and 599 - (2^32 - 401) in
  // unsigned 32-bit arithmetic is 1000 again, which is what the window length relies on.
  platform::os::ManualClock clock((int64_t{0xFFFFFFFF} - 400) *
                                  1000);  // the 32-bit window times wrap in 401 ms
  VCMDecodeStatistics stats(1, &clock);
  VCMDecodedFrameFacts f;
  stats.OnDecodeSucceeded(f);
  for (int i = 1; i < 30; ++i) {
    clock.AdvanceMs(33);
    stats.OnDecodeSucceeded(f);
  }
  // The 29 steps of 33 ms cover 957 ms; this jump closes the window at exactly 1000 ms, so 30
  // frames make 30 fps.
  clock.SetMs(int64_t{0xFFFFFFFF} - 400 + 1000);
  stats.UpdateFrameRateStatistics();
  float fps = 0.0f;
  stats.DecoderStatistic(VCMDecodeStatistics::kCurrentFps, &fps);
  EXPECT_FLOAT_EQ(30.0f, fps) << "the window across the wrap must last 1000 ms, not 4 billion";
  stats.DecoderStatistic(VCMDecodeStatistics::kAverageFps, &fps);
  EXPECT_FLOAT_EQ(30.0f, fps) << "the average across the wrap";
}

// kind indexes the counts and times arrays in the test. listed is kept apart from it because a gap
// can appear in the text list without falling into any class.
struct FreezeCase {
  const char* name;
  uint32_t threshold;
  int64_t gapMs;
  int kind;  // 0 none, 1 little, 2 middle, 3 long
  bool listed;
};

// The rows fix the class limits: up to 200 ms is smooth, 201 to 600 little, 601 to just below the
// threshold middle, and from the threshold on long. A threshold under 1000 acts as 1000, so 900 ms
// with a threshold of 800 is still middle. At 12000 ms the gap is listed but no longer counted.
TEST_F(DecodeStatisticsTest, FreezeClassification) {
  const FreezeCase kFreezeCases[] = {
      {"200_is_smooth", 1000, 200, 0, false},
      {"201_little", 1000, 201, 1, true},
      {"600_little", 1000, 600, 1, true},
      {"601_middle", 1000, 601, 2, true},
      {"999_middle", 1000, 999, 2, true},
      {"1000_long", 1000, 1000, 3, true},
      {"threshold_800_acts_as_1000", 800, 900, 2, true},
      {"threshold_1500_middle", 1500, 1200, 2, true},
      {"threshold_1500_long", 1500, 1500, 3, true},
      {"10000_long", 1000, 10000, 3, true},
      {"12000_listed_not_counted", 1000, 12000, 0, true},
  };
  for (const FreezeCase& c : kFreezeCases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    VCMDecodeStatistics stats(1, &clock);
    stats.SetCalculateFreezeTimeFlag(1);
    stats.SetLongFreezeTimeThreshold(c.threshold);
    VCMDecodedFrameFacts f;
    f.timestamp = 1000;
    // The first decode only sets the reference; the gap is measured when the second one arrives.
    stats.OnDecodeSucceeded(f);
    clock.AdvanceMs(c.gapMs);
    f.timestamp += static_cast<uint32_t>(c.gapMs) * 90u;  // the sender paused as long
    stats.OnDecodeSucceeded(f);
    VCMDecodeStatisticsCounts n;
    stats.GetCounts(&n);
    // Slot 0 is a filler so that kind can be the index. The loop starts at 1, and for kind 0 it
    // therefore expects all three classes to be empty.
    const int64_t counts[4] = {0, n.littleFreezeCount, n.middleFreezeCount, n.longFreezeCount};
    const int64_t times[4] = {0, n.littleFreezeMs, n.middleFreezeMs, n.longFreezeMs};
    for (int k = 1; k <= 3; ++k) {
      EXPECT_EQ(k == c.kind ? 1 : 0, counts[k]) << c.name << ": freeze class " << k;
      EXPECT_EQ(k == c.kind ? c.gapMs : 0, times[k]) << c.name << ": time of class " << k;
    }
    EXPECT_EQ(0, n.totalNetworkFreezeMs) << c.name << ": the sender caused the pause";
    char list[VCMDecodeStatistics::kListSize];
    stats.GetFreezeFrameList(list, sizeof(list));
    // An entry reads previous stamp, current stamp, gap in ms. For 201 ms the stamp grows by 201 *
    // 90 = 18090, which gives "1000-19090:201;".
    const std::string expected =
        std::to_string(1000) + "-" + std::to_string(f.timestamp) + ":" + std::to_string(c.gapMs) + ";";
    EXPECT_EQ(c.listed ? expected : std::string(), std::string(list)) << c.name;
  }
}

struct NetworkCase {
  const char* name;
  int64_t decoderGapMs;
  uint32_t senderGapMs;
  int64_t expectedNetworkMs;
};

// The network's share is the decoder gap minus the sender gap, and it counts from 600 ms on: 900 -
// 300 = 600 is taken, 899 - 300 = 599 is dropped. A sender that paused as long as the receiver
// waited leaves nothing for the network.
TEST_F(DecodeStatisticsTest, NetworkShareOfAFreeze) {
  const NetworkCase kNetworkCases[] = {
      {"700_not_sent_by_sender", 1000, 300, 700},
      {"exactly_600", 900, 300, 600},
      {"599_ignored", 899, 300, 0},
      {"sender_paused", 2000, 2000, 0},
      {"time_stamp_went_back", 2000, 0xFFFFFFFFu / 90u, 0},  // unsigned gap is huge
  };
  for (const NetworkCase& c : kNetworkCases) {
    platform::os::ManualClock clock(kStartMs * 1000);
    VCMDecodeStatistics stats(1, &clock);
    stats.SetCalculateFreezeTimeFlag(1);
    VCMDecodedFrameFacts f;
    f.timestamp = 5000;
    stats.OnDecodeSucceeded(f);
    clock.AdvanceMs(c.decoderGapMs);
    // In the last row the product is 4294967220, so the stamp wraps from 5000 to 4924, a step back
    // of 76 ticks. Read as unsigned, the sender gap is 47721858 ms, far above the 2000 ms at the
    // decoder, so no network time results.
    f.timestamp += c.senderGapMs * 90u;
    stats.OnDecodeSucceeded(f);
    VCMDecodeStatisticsCounts n;
    stats.GetCounts(&n);
    EXPECT_EQ(c.expectedNetworkMs, n.totalNetworkFreezeMs) << c.name;
  }
}

// Each row differs in one respect from a frame that would count, and the 3000 ms gap would
// otherwise be a long freeze.
TEST_F(DecodeStatisticsTest, FramesThatNeverCountAsFreezes) {
  struct Skip {
    const char* name;
    uint32_t flag;
    int32_t codecType;
    uint32_t width;
  } const kSkips[] = {
      {"switch_off", 0, 1, 640},
      {"jpeg", 1, VCMDecodeStatistics::kCodecTypeJpeg, 640},
      {"thumbnail_96", 1, 1, 96},
  };
  for (const Skip& s : kSkips) {
    platform::os::ManualClock clock(kStartMs * 1000);
    VCMDecodeStatistics stats(1, &clock);
    stats.SetCalculateFreezeTimeFlag(s.flag);
    VCMDecodedFrameFacts f;
    f.codecType = s.codecType;
    f.decodedWidth = s.width;
    f.decodedHeight = 360;
    stats.OnDecodeSucceeded(f);
    clock.AdvanceMs(3000);
    stats.OnDecodeSucceeded(f);
    VCMDecodeStatisticsCounts n;
    stats.GetCounts(&n);
    EXPECT_EQ(0, n.longFreezeCount) << s.name;
    EXPECT_EQ(0, n.lastDecodeMs) << s.name << ": the freeze state must be cleared";
    EXPECT_EQ(2u, n.decodedFrames) << s.name << ": the frames still count as decoded";
  }
}

TEST_F(DecodeStatisticsTest, PeriodicCheckCountsAnOngoingFreeze) {
  stats_.SetCalculateFreezeTimeFlag(1);
  Decode();
  stats_.PeriodCheckFreezeTimeStatInfo();  // first check only starts the clock
  // This check must leave the reference alone. If it moved it, the next check would see 501 ms and
  // not 999 + 501 = 1500, and no long freeze would be counted.
  clock_.AdvanceMs(999);
  stats_.PeriodCheckFreezeTimeStatInfo();  // too soon
  EXPECT_EQ(0, Counts().middleFreezeCount + Counts().longFreezeCount) << "checks under 1 s apart";
  clock_.AdvanceMs(501);
  stats_.PeriodCheckFreezeTimeStatInfo();
  clock_.AdvanceMs(1500);
  stats_.PeriodCheckFreezeTimeStatInfo();
  EXPECT_EQ(2, Counts().longFreezeCount) << "each check must count the time since the previous one";
  EXPECT_EQ(3000, Counts().longFreezeMs);
  // The decode that ends the freeze counts only the rest of it.
  clock_.AdvanceMs(300);
  // 3300 ms is the whole pause, 999 + 501 + 1500 + 300, so the sender is silent as long as the
  // receiver. The checks have already accounted for 3000 ms of it, which leaves 300 for the little
  // class.
  Decode(3300);
  EXPECT_EQ(1, Counts().littleFreezeCount) << "the last 300 ms after the last check";
  EXPECT_EQ(300, Counts().littleFreezeMs);
}

TEST_F(DecodeStatisticsTest, SuspensionRestartsTheFreezeClock) {
  stats_.SetCalculateFreezeTimeFlag(1);
  Decode();
  stats_.PeriodCheckFreezeTimeStatInfo();
  clock_.AdvanceMs(12000);  // the process slept
  stats_.PeriodCheckFreezeTimeStatInfo();
  EXPECT_EQ(0, Counts().lastDecodeMs) << "a suspension must forget the last decode";
  // These checks are 1000 ms apart, enough for a long freeze each if a last decode were still
  // remembered. With that time at 0 there is nothing to measure from.
  for (int i = 0; i < 4; ++i) {
    clock_.AdvanceMs(1000);
    stats_.PeriodCheckFreezeTimeStatInfo();
  }
  const VCMDecodeStatisticsCounts n = Counts();
  EXPECT_EQ(0, n.littleFreezeCount + n.middleFreezeCount + n.longFreezeCount)
      << "neither the sleep nor the checks after it may count as freezes";
  // The clock set back by an hour behaves as a suspension, not as an hour
  // without checks.
  clock_.AdvanceMs(-3600 * 1000);
  // Takes the earlier time as the new base for the check interval; otherwise the next check would
  // have to wait for the clock to catch up an hour.
  stats_.PeriodCheckFreezeTimeStatInfo();
  clock_.AdvanceMs(1500);
  Decode();
  // The interval since the last check has passed, but the decode happened at this very moment, so
  // nothing is counted. The check 1500 ms later finds the one long freeze.
  stats_.PeriodCheckFreezeTimeStatInfo();
  clock_.AdvanceMs(1500);
  stats_.PeriodCheckFreezeTimeStatInfo();
  EXPECT_EQ(1, Counts().longFreezeCount) << "checks must resume after the clock went back";
}

TEST_F(DecodeStatisticsTest, SwitchOffKeepsTheDecodeTimeCurrent) {
  stats_.PeriodCheckFreezeTimeStatInfo();
  EXPECT_EQ(kStartMs, Counts().lastDecodeMs) << "without the switch a check stamps the time";
  // A real change of the switch clears the time stamped while it was off, so the first decode
  // afterwards is not measured against it.
  stats_.SetCalculateFreezeTimeFlag(1);
  EXPECT_EQ(0, Counts().lastDecodeMs) << "turning the switch on must start afresh";
  Decode();
  stats_.SetCalculateFreezeTimeFlag(1);
  EXPECT_EQ(kStartMs, Counts().lastDecodeMs) << "an unchanged switch must keep the state";
}

TEST_F(DecodeStatisticsTest, ErrorListReadsAndClears) {
  stats_.OnDecodeFailed(3000);
  stats_.OnDecodeFailed(6000);
  char out[VCMDecodeStatistics::kListSize];
  EXPECT_EQ(VCM_OK, stats_.GetDecErrorFrameList(out, sizeof(out)));
  EXPECT_STREQ("3000;6000;", out);
  EXPECT_EQ(VCM_OK, stats_.GetDecErrorFrameList(out, sizeof(out)));
  EXPECT_STREQ("", out) << "a second read must find the list empty";
  // Reading empties the list but not the error counter, which still holds both failures.
  EXPECT_EQ(2u, Counts().decodeErrors);
}

TEST_F(DecodeStatisticsTest, ListsStayBoundedAndSmallBuffersAreRefused) {
  stats_.SetCalculateFreezeTimeFlag(1);
  for (int i = 0; i < 200; ++i) {
    // Every value has ten digits, so an entry with its semicolon takes 11 characters. 46 entries
    // make 506, and a 47th would need 517, more than 511; this is why the length must end up
    // between 501 and 511.
    stats_.OnDecodeFailed(0xFFFFFFFFu - static_cast<uint32_t>(i));
    // 700 ms is above the 200 ms limit, so from the second round on each decode also adds a freeze
    // entry and fills the other list.
    clock_.AdvanceMs(700);
    Decode(700);
  }
  char out[VCMDecodeStatistics::kListSize];
  ASSERT_EQ(VCM_OK, stats_.GetDecErrorFrameList(out, sizeof(out)));
  EXPECT_LE(std::strlen(out), 511u) << "the error list must stop at 511 characters";
  EXPECT_GT(std::strlen(out), 500u) << "the error list must fill up to its room";
  EXPECT_EQ(';', out[std::strlen(out) - 1]) << "only whole entries may be appended";
  EXPECT_LE(FreezeList().size(), 511u);
  // The previous read emptied the list, so it now holds "42;": three characters and a terminator,
  // one byte more than small has.
  stats_.OnDecodeFailed(42);
  char small[3];
  EXPECT_EQ(VCM_GENERAL_ERROR, stats_.GetDecErrorFrameList(small, sizeof(small)))
      << "a list that does not fit must be refused";
  EXPECT_STREQ("", small) << "a refused copy leaves an empty string";
  EXPECT_EQ(VCM_GENERAL_ERROR, stats_.GetDecErrorFrameList(nullptr, 100));
}

TEST_F(DecodeStatisticsTest, CountsByFrameKindAndRestart) {
  stats_.OnKeyFrameReceived();
  VCMDecodedFrameFacts key;
  key.keyFrame = true;
  key.lengthBytes = 5000;
  // Length and size differ on purpose. The total of 7000 can only come from the lengths 5000 +
  // 1000 + 1000, and the key bytes of 4900 only from the size.
  key.sizeBytes = 4900;
  stats_.OnDecodeSucceeded(key);
  Decode();
  Decode();
  VCMDecodeStatisticsCounts n = Counts();
  EXPECT_EQ(3u, n.decodedFrames);
  EXPECT_EQ(1u, n.keyFramesReceived);
  EXPECT_EQ(7000u, n.totalBytes) << "total bytes by the length given to the decoder";
  EXPECT_EQ(1u, n.keyFrames);
  EXPECT_EQ(4900u, n.keyBytes) << "key bytes by the frame's size";
  EXPECT_EQ(2u, n.deltaFrames);
  EXPECT_EQ(2000u, n.deltaBytes);
  EXPECT_EQ(7000u, stats_.ReceivedBytes());
  stats_.OnDecodeFailed(1);
  stats_.Restart();
  n = Counts();
  EXPECT_EQ(0u, n.decodedFrames + n.decodeErrors + n.keyFramesReceived);
  EXPECT_EQ(0u, n.totalBytes + n.keyBytes + n.deltaBytes);
  char out[VCMDecodeStatistics::kListSize];
  stats_.GetDecErrorFrameList(out, sizeof(out));
  EXPECT_STREQ("", out) << "a restart must clear the lists";
}

TEST_F(DecodeStatisticsTest, PerFramePathAllocatesNothing) {
  stats_.SetCalculateFreezeTimeFlag(1);
  Decode();
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 100; ++i) {
    stats_.PeriodCheckFreezeTimeStatInfo();
    // The steps add up to 10 * 700 + 90 * 33 = 9970 ms, so rate windows close and periodic checks
    // fall due several times while counting. A 700 ms step against a sender gap of 33 also leaves
    // 667 ms for the network, which takes the freeze branches in too.
    clock_.AdvanceMs(i % 10 == 0 ? 700 : 33);
    Decode(33);
    if (i % 7 == 0) stats_.OnDecodeFailed(static_cast<uint32_t>(i));
    stats_.UpdateFrameRateStatistics();
  }
  EXPECT_EQ(0u, scope.Count()) << "the per-frame statistics must not allocate";
}

}  // namespace
}  // namespace oxe_engine

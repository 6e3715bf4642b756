// The viewer's expected-frame-rate feedback on virtual time.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/screenshare/ss_viewer_frame_rate.h"

namespace viewer_frame_rate_test {

// Feeds CSsExpectFrameRate tick values chosen by the test, so no case waits on a real clock.
// Decode time is set first, then Process receives the render time and the current tick, and the
// callback stores whatever rate is reported. Taking the reports also empties the store, so each
// expectation covers only what happened since the last one.
class SsExpectFrameRateTest : public ::testing::Test {
 protected:
  static void Record(void* context, uint32_t, uint32_t reported) {
    static_cast<SsExpectFrameRateTest*>(context)->reports_.push_back(reported);
  }
  // One 10-second decision with the feedback switched on.
  void Decide(uint32_t render_ms) {
    now_ += 10000;
    feedback_.Process(1, render_ms, now_);
  }
  std::vector<uint32_t> TakeReports() {
    std::vector<uint32_t> taken;
    taken.swap(reports_);
    return taken;
  }

  std::vector<uint32_t> reports_;
  // The wrap is 65536 ticks ahead, so a seventh step of 10000 within one case would cross it.
  uint32_t now_ = 0xFFFF0000u;  // close to the wrap of the tick clock
  CSsExpectFrameRate feedback_{&SsExpectFrameRateTest::Record, this};
};

TEST_F(SsExpectFrameRateTest, SlowDecodeAndDrawAreReportedScaledAndSmallChangesAreNot) {
  feedback_.SetDecodeAverageTime(30);
  Decide(20);
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{18}) << "1000 / 50 = 20, times 0.9";
  feedback_.SetDecodeAverageTime(25);  // 1000 / 45 = 22: a change of 2
  Decide(20);
  EXPECT_TRUE(TakeReports().empty());
  feedback_.SetDecodeAverageTime(23);  // 1000 / 43 = 23: a change of 3
  Decide(20);
  // 23 x 0.9 = 20.7 is cut to 20. The change counts from the last reported unscaled rate, 20;
  // measured from the skipped 22 it would be only 1.
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{20});
}

TEST_F(SsExpectFrameRateTest, AViewThatKeepsUpFromTheStartReportsNothing) {
  feedback_.SetDecodeAverageTime(13);
  // 1000 / 33 is 30 in whole numbers.
  Decide(20);  // 33 ms: keeps up
  EXPECT_EQ(feedback_.GetExpectFrameRate(20), 30u);
  EXPECT_TRUE(TakeReports().empty());
  EXPECT_EQ(feedback_.GetExpectFrameRate(0) , 30u) << "no measurement counts as keeping up";
}

TEST_F(SsExpectFrameRateTest, AFullJitterBufferReportsAtOnceAndTheFactorClimbsBack) {
  feedback_.SetDecodeAverageTime(30);
  Decide(20);
  TakeReports();
  feedback_.UpdateJBFrameBufferUsedLevel(SS_JB_LEVEL_FULL, now_);
  // The factor applies to the unscaled 20, not to the 18 reported before, which would give 9.
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{10}) << "0.5 x 20 at once";

  feedback_.UpdateJBFrameBufferUsedLevel(SS_JB_LEVEL_LOW, now_);
  const uint32_t low_since = now_;
  now_ = low_since + 10000;
  feedback_.Process(1, 20, now_);
  EXPECT_TRUE(TakeReports().empty()) << "10.000 s at level 1 is not yet enough";
  now_ = low_since + 10001;
  feedback_.Process(1, 20, now_);
  // The factor has climbed from 0.5 to 0.7, and 0.7 x 20 = 14.
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{14});
  EXPECT_FLOAT_EQ(feedback_.GetFactor(), 0.7f);
  now_ = low_since + 30001;
  feedback_.Process(1, 20, now_);
  // The factor is back at 0.9, which ends the recovery.
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{18});
  EXPECT_FALSE(feedback_.IsRecovering());
  now_ += 10000;
  feedback_.Process(1, 20, now_);
  EXPECT_TRUE(TakeReports().empty()) << "recovered: back to reporting changes only";
}

TEST_F(SsExpectFrameRateTest, ARateNeverDropsBelowOne) {
  feedback_.UpdateJBFrameBufferUsedLevel(SS_JB_LEVEL_FULL, now_);
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{1}) << "before any report the last rate is 0";
  feedback_.UpdateExpectFrameRate(1);
  // 0.5 would be cut to 0, so the floor of 1 applies.
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{1}) << "0.5 x 1";
}

TEST_F(SsExpectFrameRateTest, SwitchingTheFeedbackOffReportsZeroOnce) {
  feedback_.SetDecodeAverageTime(30);
  Decide(20);
  TakeReports();
  feedback_.Process(0, 20, now_ += 10000);
  EXPECT_EQ(TakeReports(), std::vector<uint32_t>{0});
  feedback_.Process(0, 20, now_ += 10000);
  // 1000 / 320 is 3, a large change that must stay unreported while the feedback is off.
  feedback_.SetDecodeAverageTime(300);
  feedback_.Process(0, 20, now_ += 10000);
  EXPECT_TRUE(TakeReports().empty());
}

}  // namespace viewer_frame_rate_test

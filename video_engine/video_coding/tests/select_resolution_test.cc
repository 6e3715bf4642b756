// The resolution selector's choices: the table's linear rule and the size
// model at their boundaries, stepping down at once and up only after a hold,
// caps, and tables that are empty, too long or degenerate.
#include <cstdint>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/select_resolution.h"

namespace oxe_engine {
namespace {

// Drives the resolution selector with small hand-made tables and a manual clock, and compares its
// answers with worked numbers. A test sets the capture size, then the table, then asks for a bit
// rate; the first question after a new table re-evaluates the row from scratch, and later ones
// move from the current row. The current row, the up counter and the time of the last examination
// persist between questions, so the order of calls and clock steps is part of each test. The
// second argument of SetScopeTable picks the frame-rate source: 1 for the table's linear rule, 0
// for the size model.
constexpr int64_t kT0 = 1700000000000;

struct Row {
  uint32_t width, height, fmin, fmax, bmin, bmax;
};

// Turns rows into the table's column arrays. The row count doubles as the write index, so it
// starts from an empty table and ends at the number of rows given, which must not exceed kMaxRows.
VideoScopeTable MakeTable(std::initializer_list<Row> rows) {
  VideoScopeTable t;
  for (const Row& r : rows) {
    const uint32_t i = t.rows++;
    t.width[i] = r.width;
    t.height[i] = r.height;
    t.minFrameRate[i] = r.fmin;
    t.maxFrameRate[i] = r.fmax;
    t.minBitRate[i] = r.bmin;
    t.maxBitRate[i] = r.bmax;
  }
  return t;
}

// The two bit-rate ranges meet at 300 kbit/s, and both rows cost 25 kbit/s per extra frame: 200 /
// 8 and 500 / 20.
const Row kSmall = {320, 180, 7, 15, 100, 300};
const Row kLarge = {640, 360, 10, 30, 300, 800};

// bitRate goes in as the target and comes back capped to the row. frameRate is clamped to the
// row's range, while unclamped keeps the value from before that step.
struct Answer {
  uint32_t bitRate, width, height, frameRate, unclamped;
};

class SelectResolutionTest : public ::testing::Test {
 protected:
  // kT0 is in milliseconds and the clock takes microseconds, hence the factor 1000. clock_ is
  // declared first so that it exists before the selector gets its address.
  SelectResolutionTest() : clock_(kT0 * 1000), selector_(&clock_) {}

  Answer Ask(uint32_t bitRate, int32_t allowStepUp = 0) {
    Answer a{bitRate, 0, 0, 0, 0};
    a.unclamped = selector_.GetResolution(&a.bitRate, &a.width, &a.height, &a.frameRate, allowStepUp);
    return a;
  }
  // Two rows, the table's rule, capture size known; starts in the row the
  // re-evaluation picks for `bitRate`.
  void TwoRows(uint32_t bitRate) {
    // The capture size has to be known before the first question, or the re-evaluation would start
    // at row 0 whatever the bit rate.
    selector_.SetMaxResolution(640, 360);
    selector_.SetScopeTable(MakeTable({kSmall, kLarge}), 1);
    // This question uses up the re-evaluation, so the questions a test asks afterwards meet the
    // normal step rules.
    Ask(bitRate);
  }

  platform::os::ManualClock clock_;
  SelectResolution selector_;
};

TEST_F(SelectResolutionTest, EmptyTableAnswersNothingToSend) {
  const Answer a = Ask(500);
  EXPECT_EQ(0u, a.width);
  EXPECT_EQ(0u, a.height);
  EXPECT_EQ(0u, a.frameRate);
  EXPECT_EQ(0u, a.bitRate) << "an empty row caps the bit rate to 0, which stops encoding";
}

// Inside the range the rate is (bitRate - bmin) / ((bmax - bmin) / (fmax - fmin)) + fmin; outside
// it scales with the cost per frame at the nearer end. Results are cut, not rounded, and not
// clamped to the row: 37.5 gives 37 although the row stops at 30.
TEST_F(SelectResolutionTest, LinearRuleAtTheRangeBoundaries) {
  // The later rows are degenerate: equal frame rates or equal bit rates make a span of the formula
  // zero, and the all-zero row has no cost to divide by. Each must still give a defined answer.
  selector_.SetScopeTable(MakeTable({kLarge, {1280, 720, 15, 15, 1000, 1500}, {0, 0, 0, 0, 0, 0},
                                     {0, 0, 10, 30, 500, 500}}),
                          1);
  struct {
    const char* name;
    uint32_t row;
    double bitRate;
    uint32_t fps;
  } const kRuleCases[] = {
      {"below_min_scales_min_cost", 0, 299, 9},        // 299 x 10 / 300 = 9.97
      {"at_min_is_min_plus_one", 0, 300, 11},          // v = 10, not above fmin
      {"inside", 0, 550, 20},                          // 250 / 25 + 10
      {"at_max", 0, 800, 30},
      {"above_max_scales_max_cost", 0, 1000, 37},      // 1000 x 30 / 800 = 37.5
      {"zero_rate", 0, 0, 0},
      {"huge_rate_no_overflow", 0, 4294967295.0, 161061273},
      {"fixed_rate_row", 1, 1200, 18},                 // 1200 x 15 / 1000
      {"all_zero_row", 2, 0, 0},
      {"all_zero_row_with_rate", 2, 500, 0},
      {"one_bit_rate_range", 3, 500, 30},              // fully funded
      {"row_beyond_table", 11, 500, 0},
  };
  for (const auto& c : kRuleCases) {
    EXPECT_EQ(c.fps, selector_.FrameRateFromRow(c.row, c.bitRate)) << c.name;
  }
}

// The plain rate, bitRate / cost, picks a band, and lower bands raise the cost per frame. Band
// edges are exclusive: 660 / 30 = 22 is not above 22, so the cost becomes 34.5, and 660 / 34.5 +
// 0.5 = 19.6 is cut to 19.
TEST_F(SelectResolutionTest, SizeModelAtItsCostBands) {
  // 640 x 480 is exactly its class's reference: 900 kbit/s at 30 fps for
  // H.264 (30 kbit per frame), 700 for H.265.
  struct {
    const char* name;
    int32_t codecClass;
    uint32_t width, height;
    double bitRate;
    uint32_t fps;
  } const kModelCases[] = {
      {"full_rate", 0, 640, 480, 900, 30},
      {"band_above_22", 0, 640, 480, 750, 24},  // 750 / 31.5 + 0.5
      {"band_above_18", 0, 640, 480, 660, 19},  // 660 / 34.5
      {"band_above_13", 0, 640, 480, 540, 14},  // 540 / 37.5
      {"band_above_7", 0, 640, 480, 390, 10},   // 390 / 40.5 + 0.5 = 10.1
      {"lowest_band", 0, 640, 480, 210, 5},     // 210 / 42 + 0.5
      {"nothing", 0, 640, 480, 0, 0},
      {"h265_full_rate", 1, 640, 480, 700, 30},
      {"hd_reference", 0, 1280, 720, 1488, 30},
      // 640 x 360: 230400 / 225280 = 1.02, no correction: 735 -> 24.5 per frame.
      {"widescreen", 0, 640, 360, 735, 30},
      // 320 x 180: 57600 / 56300, class 0: 420 -> 14 per frame.
      {"small", 0, 320, 180, 420, 30},
      // 4096 x 2048: class 8, ratio 4.05 capped at 1.5: 4800 -> 160 per frame.
      {"capped_correction", 0, 4096, 2048, 4800, 30},
      {"zero_size", 0, 0, 0, 210, 30},          // factor 0.5: 210 -> 7 per frame
      {"huge_everything", 0, UINT32_MAX, UINT32_MAX, 4294967295.0, 26843546},
  };
  for (const auto& c : kModelCases) {
    // Set for each row because the selector is shared by the loop and would otherwise keep the
    // H.265 class for the rows that follow. No table is needed, as the model works from the size
    // alone.
    selector_.SetCodecClass(c.codecClass, 0);
    EXPECT_EQ(c.fps, selector_.FrameRateForBitrate(c.width, c.height, c.bitRate)) << c.name;
  }
}

TEST_F(SelectResolutionTest, StepsDownAtOnceWhenTheRowCannotHoldItsMinimum) {
  TwoRows(600);
  ASSERT_EQ(1u, selector_.CurrentRow()) << "600 kbit/s sustains the large row";
  // The clock has not moved since the previous question: a changed target is examined at once, and
  // a step down waits for nothing.
  const Answer a = Ask(200);
  EXPECT_EQ(0u, selector_.CurrentRow()) << "200 kbit/s gives the large row 6 fps < 10";
  EXPECT_EQ(320u, a.width);
  EXPECT_EQ(180u, a.height);
  EXPECT_EQ(11u, a.frameRate) << "(200 - 100) / (200 / 8) + 7";
  EXPECT_EQ(200u, a.bitRate);
}

TEST_F(SelectResolutionTest, StepsUpOnlyAfterAHold) {
  TwoRows(200);
  ASSERT_EQ(0u, selector_.CurrentRow());
  // Each question that finds the next row sustainable adds one to the counter. The first one
  // brings a new target and is examined at once; the seventh comes 6 s later, so the count and the
  // examination interval are both met on that call.
  for (int call = 1; call <= 6; ++call) {
    clock_.AdvanceMs(1000);
    Ask(600);
    EXPECT_EQ(0u, selector_.CurrentRow()) << "call " << call << " must not step up yet";
    EXPECT_EQ(static_cast<uint32_t>(call), selector_.UpCounter()) << "call " << call;
  }
  clock_.AdvanceMs(1000);
  const Answer a = Ask(600);
  EXPECT_EQ(1u, selector_.CurrentRow()) << "the seventh sustainable look steps up";
  EXPECT_EQ(640u, a.width);
  EXPECT_EQ(22u, a.frameRate) << "(600 - 300) / 25 + 10";
  EXPECT_EQ(0u, selector_.UpCounter());
}

TEST_F(SelectResolutionTest, UnchangedTargetIsExaminedAtMostEverySixSeconds) {
  TwoRows(200);
  for (int i = 0; i < 7; ++i) {  // up counter reaches 7 within 600 ms
    clock_.AdvanceMs(100);
    Ask(600);
  }
  EXPECT_EQ(0u, selector_.CurrentRow()) << "the same target within 6 s is not examined again";
  // The target was last examined at 100 ms, when it changed, and the loop ended at 700 ms. Another
  // 5400 ms leads to 6100 ms, exactly 6 s after that, so the limit is inclusive.
  clock_.AdvanceMs(6000 - 600);
  Ask(600);
  EXPECT_EQ(1u, selector_.CurrentRow()) << "6 s after the last examination it is";
}

TEST_F(SelectResolutionTest, AllowedStepUpNeedsNoHold) {
  TwoRows(200);
  clock_.AdvanceMs(10);
  // The comma operator finishes the question before the row is read. 290 x 10 / 300 = 9.67 is cut
  // to 9, below the row's minimum of 10.
  EXPECT_EQ(0u, (Ask(290, 1), selector_.CurrentRow()))
      << "290 kbit/s gives the large row 9 fps: not sustainable even when allowed";
  clock_.AdvanceMs(10);
  Ask(600, 1);
  EXPECT_EQ(1u, selector_.CurrentRow()) << "an allowed step up to a sustainable row is immediate";
}

TEST_F(SelectResolutionTest, TargetAboveTheTopRowIsCapped) {
  TwoRows(5000);
  const Answer a = Ask(5000);
  EXPECT_EQ(1u, selector_.CurrentRow());
  EXPECT_EQ(800u, a.bitRate) << "the bit rate is capped to the row's maximum";
  EXPECT_EQ(30u, a.frameRate) << "the frame rate is clamped to the row's maximum";
  EXPECT_EQ(187u, a.unclamped) << "5000 x 30 / 800 before clamping";
}

TEST_F(SelectResolutionTest, NewTableStartsAtRowZeroWithoutCaptureSize) {
  selector_.SetScopeTable(MakeTable({kSmall, kLarge}), 1);
  // With the capture size set, 600 kbit/s picks the large row, so the missing size alone keeps the
  // answer at row 0.
  Ask(600);
  EXPECT_EQ(0u, selector_.CurrentRow()) << "without a capture size the re-evaluation starts at 0";
}

TEST_F(SelectResolutionTest, TableLongerThanElevenRowsIsCut) {
  VideoScopeTable t;
  for (uint32_t i = 0; i < VideoScopeTable::kMaxRows; ++i) {
    t.width[i] = 160 * (i + 1);
    t.height[i] = 90 * (i + 1);
    t.minFrameRate[i] = 5;
    t.maxFrameRate[i] = 30;
    t.minBitRate[i] = 100 * (i + 1);
    t.maxBitRate[i] = 300 * (i + 1);
  }
  // Set after the fill, so the count claims more rows than the arrays hold.
  t.rows = 14;
  // The capture size is larger than the widest row, 1760 x 990, so that only the number of rows
  // can stop the selection.
  selector_.SetMaxResolution(1920, 1080);
  selector_.SetScopeTable(t, 1);
  const Answer a = Ask(UINT32_MAX);
  EXPECT_EQ(10u, selector_.CurrentRow()) << "only 11 rows exist";
  EXPECT_EQ(1760u, a.width);
  EXPECT_EQ(3300u, a.bitRate);
  // More than 6 s pass so that the unchanged target is examined again and the end of the table is
  // really put to the test.
  clock_.AdvanceMs(7000);
  Ask(UINT32_MAX, 1);
  EXPECT_EQ(10u, selector_.CurrentRow()) << "no step past the last row";
}

// Judging the current row at 11/10 and the next one at 9/10 of the target leaves a gap that stops
// flapping: 700 keeps the large row when it is current, but is not enough to enter it.
TEST_F(SelectResolutionTest, SizeModelLeansTowardsTheCurrentRow) {
  // 640 x 360 (24.5 kbit per frame at 30 fps) and 1280 x 720 (49.6), both
  // with a minimum of 10 fps, frame rates from the size model.
  selector_.SetMaxResolution(1280, 720);
  selector_.SetScopeTable(MakeTable({{640, 360, 10, 30, 0, 1000}, {1280, 720, 10, 30, 0, 3000}}), 0);
  Ask(2000);
  ASSERT_EQ(1u, selector_.CurrentRow());
  // At 600 the large row alone gives 9 fps, but the current row is judged
  // at 660: 660 / 62 + 0.5 = 11.
  clock_.AdvanceMs(1000);
  Ask(600);
  EXPECT_EQ(1u, selector_.CurrentRow()) << "the current row is judged at 11/10 of the target";
  clock_.AdvanceMs(1000);
  Ask(570);  // judged at 627: 627 / 66.96 + 0.5 = 9.86
  EXPECT_EQ(0u, selector_.CurrentRow()) << "below the minimum even at 11/10: step down";
  // The next row is judged at 9/10 of the target: at 700, 630 gives 9.9.
  clock_.AdvanceMs(1000);
  // Stepping up is allowed here, so no hold is involved and only the 9/10 rule can refuse the row.
  Ask(700, 1);
  EXPECT_EQ(0u, selector_.CurrentRow()) << "the next row is judged at 9/10 of the target";
  clock_.AdvanceMs(1000);
  Ask(800, 1);  // judged at 720: 720 / 62 + 0.5 = 12.1 > 10
  EXPECT_EQ(1u, selector_.CurrentRow());
}

TEST_F(SelectResolutionTest, NullOutputsAreRefused) {
  TwoRows(600);
  uint32_t b = 600, w = 0, h = 0, f = 0;
  // A valid question at 600 kbit/s would return 22 in the large row, so the 0 comes from the
  // refusal.
  EXPECT_EQ(0u, selector_.GetResolution(nullptr, &w, &h, &f, 0));
  EXPECT_EQ(0u, selector_.GetResolution(&b, &w, nullptr, &f, 0));
  EXPECT_EQ(600u, b) << "a refused call must change nothing";
}

TEST_F(SelectResolutionTest, SelectionAllocatesNothing) {
  TwoRows(600);
  selector_.AddMotionValue(1);
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 100; ++i) {
    clock_.AdvanceMs(500);
    // Targets spread over 100 to 999 kbit/s and every second call allows a step up, so the loop
    // steps in both directions while allocations are counted.
    Ask(100 + (i * 37) % 900, static_cast<int32_t>(i % 2));
  }
  EXPECT_EQ(0u, scope.Count()) << "choosing a row must not allocate";
}

}  // namespace
}  // namespace oxe_engine

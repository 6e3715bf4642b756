// The frame dropper's bucket, drop ratio and drop pattern, against values
// worked by hand from its formulas (300 kbit/s at 15 fps drains 20 kbit per
// frame; a byte is 8/1000 kbit).
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/frame_dropper.h"

namespace oxe_engine {
namespace {

constexpr uint32_t kBytesPerKbit = 125;

class FrameDropperTest : public ::testing::Test {
 protected:
  FrameDropperTest() { dropper_.SetRates(300.0f, 15.0f); }

  // One frame interval: a delta frame of `kbit`, then one drain at 15 fps.
  void Frame(float kbit) {
    dropper_.Fill(static_cast<uint32_t>(kbit * kBytesPerKbit), true);
    dropper_.Leak(15);
  }

  VCMFrameDropper dropper_;
};

TEST_F(FrameDropperTest, DeltaFrameUnderTheBucketIsNotDropped) {
  dropper_.Fill(20000, true);  // 160 kbit
  dropper_.Leak(15);           // - 20 kbit
  EXPECT_FLOAT_EQ(140.0f, dropper_.Accumulator()) << "160 kbit in, one 20-kbit interval out";
  EXPECT_FLOAT_EQ(300.0f, dropper_.AccumulatorMax());
  EXPECT_FLOAT_EQ(0.0f, dropper_.DropRatio()) << "no overflow may raise the drop ratio";
  EXPECT_FALSE(dropper_.DropFrame()) << "a bucket below its limit must keep the frame";
}

TEST_F(FrameDropperTest, BucketNeverGoesNegative) {
  Frame(5.0f);  // 5 in, 20 out
  EXPECT_FLOAT_EQ(0.0f, dropper_.Accumulator()) << "a drained bucket must stop at zero";
}

TEST_F(FrameDropperTest, DropRatioFollowsOverflowWithFasterWeightFarAbove) {
  // 370 kbit leaves 350 (over 300, under 1.3 x 300): weight 0.9 each time.
  // 1 - 0.9^n after n overflowing intervals.
  Frame(370.0f);
  EXPECT_NEAR(0.1f, dropper_.DropRatio(), 1e-5f);
  Frame(20.0f);
  EXPECT_NEAR(0.19f, dropper_.DropRatio(), 1e-5f);
  Frame(20.0f);
  EXPECT_NEAR(0.271f, dropper_.DropRatio(), 1e-5f);
  // 100 kbit more leaves 430 > 390: this step weighs 0.8.
  Frame(100.0f);
  EXPECT_NEAR(0.8f * 0.271f + 0.2f, dropper_.DropRatio(), 1e-5f);
  // Back under the limit the ratio decays with weight 0.9.
  dropper_.SetRates(1000.0f, 15.0f);
  const float before = dropper_.DropRatio();
  Frame(0.0f);
  EXPECT_NEAR(0.9f * before, dropper_.DropRatio(), 1e-5f) << "a kept interval must decay the ratio";
}

TEST_F(FrameDropperTest, SustainedOverflowCapsTheRatio) {
  Frame(370.0f);
  for (int i = 0; i < 200; ++i) Frame(20.0f);
  EXPECT_FLOAT_EQ(0.99f, dropper_.DropRatio()) << "the drop ratio must never exceed 0.99";
}

struct PatternCase {
  const char* name;
  int overflowingIntervals;  // drop ratio 1 - 0.9^n
  const char* pattern;
};

TEST_F(FrameDropperTest, DropPatternsFromTheRatio) {
  const PatternCase kPatternCases[] = {
      {"no_overflow_keeps_all", 0, "KKKKKKKK"},
      {"ratio_0.271_limit_minus3", 3, "DKKKDKKK"},   // 1/0.271 - 1 + 0.5 = 3.19
      {"ratio_0.522_limit_1", 7, "DKDKDKDK"},       // 1/0.478 - 0.5 = 1.59
      {"ratio_0.746_limit_3", 13, "DDDKDDDK"},      // 1/0.254 - 0.5 = 3.43
      {"ratio_capped_drops_all", 200, "DDDDDDDD"},  // limit 99
  };
  for (const PatternCase& c : kPatternCases) {
    VCMFrameDropper dropper;
    dropper.SetRates(300.0f, 15.0f);
    if (c.overflowingIntervals > 0) {
      dropper.Fill(370 * kBytesPerKbit, true);
      dropper.Leak(15);
      for (int i = 1; i < c.overflowingIntervals; ++i) {
        dropper.Fill(20 * kBytesPerKbit, true);
        dropper.Leak(15);
      }
    }
    std::string got;
    for (int i = 0; i < 8; ++i) got += dropper.DropFrame() ? 'D' : 'K';
    EXPECT_EQ(c.pattern, got) << c.name << " (drop ratio " << dropper.DropRatio() << ")";
  }
}

TEST_F(FrameDropperTest, KeyFrameAverageIsSpreadOverFollowingFrames) {
  // First key frame of 400 kbit: the average becomes 400, nothing exceeds
  // it, so nothing enters at once. The key-frame ratio is then
  // 0.99/300 + 0.01 = 0.0133 (1/ratio = 75 > spread 7.5): 8 frames carry
  // 400/7.5 = 53.33 kbit each, which drains 20 - 53.33 = -33.33 per interval.
  dropper_.Fill(400 * kBytesPerKbit, false);
  EXPECT_FLOAT_EQ(0.0f, dropper_.Accumulator()) << "a key frame at its average must not enter at once";
  for (int i = 1; i <= 8; ++i) {
    dropper_.Leak(15);
    EXPECT_NEAR(33.3333f * i, dropper_.Accumulator(), 1e-3f) << "interval " << i;
  }
  dropper_.Leak(15);
  EXPECT_NEAR(266.6667f - 20.0f, dropper_.Accumulator(), 1e-3f)
      << "after the spread the bucket must drain at the plain rate again";
  // A second key frame of 800 kbit: average 0.9 x 400 + 0.1 x 800 = 440,
  // excess 360 enters at once.
  const float before = dropper_.Accumulator();
  dropper_.Fill(800 * kBytesPerKbit, false);
  EXPECT_NEAR(before + 360.0f, dropper_.Accumulator(), 1e-3f) << "only the excess may enter at once";
}

struct RatesCase {
  const char* name;
  float fillKbit;
  float newRate;
  float expectedAccumulator;
};

TEST_F(FrameDropperTest, SetRatesScalesAFullBucketOnlyWhenLowered) {
  const RatesCase kRatesCases[] = {
      {"lowered_full_bucket_scaled", 300.0f, 100.0f, 280.0f * 100.0f / 300.0f},
      {"lowered_bucket_within_new_limit_kept", 100.0f, 100.0f, 80.0f},
      {"raised_kept", 300.0f, 600.0f, 280.0f},
  };
  for (const RatesCase& c : kRatesCases) {
    VCMFrameDropper dropper;
    dropper.SetRates(300.0f, 15.0f);
    dropper.Fill(static_cast<uint32_t>(c.fillKbit * kBytesPerKbit), true);
    dropper.Leak(15);
    dropper.SetRates(c.newRate, 15.0f);
    EXPECT_NEAR(c.expectedAccumulator, dropper.Accumulator(), 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(c.newRate, dropper.AccumulatorMax()) << c.name << ": one window of the new rate";
  }
}

TEST_F(FrameDropperTest, ResetRestoresInitialBucket) {
  Frame(370.0f);
  dropper_.SetRates(50.0f, 30.0f);
  dropper_.Reset();
  EXPECT_FLOAT_EQ(0.0f, dropper_.Accumulator());
  EXPECT_FLOAT_EQ(300.0f, dropper_.AccumulatorMax());
  EXPECT_FLOAT_EQ(0.0f, dropper_.DropRatio());
  EXPECT_FALSE(dropper_.DropFrame());
}

TEST_F(FrameDropperTest, ExtremeNetworkValuesStayFinite) {
  VCMFrameDropper dropper;
  dropper.SetRates(0.0f, 0.0f);
  dropper.Leak(0);
  dropper.Leak(-30);
  dropper.Leak(INT32_MIN);
  dropper.Fill(UINT32_MAX, false);
  dropper.Fill(UINT32_MAX, true);
  dropper.Leak(1);
  dropper.Leak(INT32_MAX);
  dropper.SetRates(3.0e38f, 3.0e38f);
  dropper.Leak(INT32_MAX);
  dropper.Fill(0, false);
  dropper.Leak(1);
  dropper.DropFrame();
  EXPECT_TRUE(std::isfinite(dropper.Accumulator())) << "accumulator " << dropper.Accumulator();
  EXPECT_GE(dropper.Accumulator(), 0.0f);
  EXPECT_TRUE(std::isfinite(dropper.DropRatio()));
  dropper.SetRates(300.0f, 15.0f);
  EXPECT_TRUE(std::isfinite(dropper.Accumulator())) << "lowering from a huge rate must scale finitely";
}

TEST_F(FrameDropperTest, PerFramePathAllocatesNothing) {
  auto frames = [this] {
    for (int i = 0; i < 200; ++i) {
      dropper_.Fill(static_cast<uint32_t>(i * 397), (i % 30) != 0);
      dropper_.Leak(15);
      dropper_.DropFrame();
      if (i % 50 == 0) dropper_.SetRates(200.0f + i, 15.0f);
    }
  };
  frames();  // warm-up: every branch once, including the first trace line
  ASSERT_GE(dropper_.DropRatio(), 0.5f) << "the warm-up must reach the dropping branch";
  rtc_testing::AllocScope scope;
  frames();
  EXPECT_EQ(0u, scope.Count()) << "Fill, Leak, DropFrame and SetRates must not allocate";
}

}  // namespace
}  // namespace oxe_engine

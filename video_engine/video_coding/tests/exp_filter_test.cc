// The exponential filter against values worked by hand from its formula.
#include <cmath>

#include <gtest/gtest.h>

#include "video_engine/video_coding/exp_filter.h"

namespace oxe_engine {
namespace {

// Feeds the filter short runs of samples and compares each result with a value computed by hand.
// Every table row builds its own filter, fills it with a first sample that is taken unweighted,
// then mixes in a second one with the old value weighted by alpha to the power of the exponent. A
// max of -1 means no upper bound, and -1 from Value means an empty filter.
struct FilterCase {
  const char* name;
  float alpha;
  float max;
  float first;      // sample that fills the empty filter
  float exponent;
  float second;     // sample filtered against it
  float expected;   // filtered value after the second sample
};

// 0.9 x 100 + 0.1 x 200 = 110; 0.81 x 100 + 0.19 x 200 = 119;
// 0.5^0.5 ~ 0.7071: 0.7071 x 100 + 0.2929 x 0 = 70.71.
const FilterCase kFilterCases[] = {
    {"plain_step", 0.9f, -1.0f, 100.0f, 1.0f, 200.0f, 110.0f},
    {"exponent_two", 0.9f, -1.0f, 100.0f, 2.0f, 200.0f, 119.0f},
    {"fractional_exponent", 0.5f, -1.0f, 100.0f, 0.5f, 0.0f, 70.710678f},
    {"capped_by_max", 0.9f, 105.0f, 100.0f, 1.0f, 200.0f, 105.0f},
    {"below_max_untouched", 0.9f, 115.0f, 100.0f, 1.0f, 200.0f, 110.0f},
    {"alpha_zero_follows_sample", 0.0f, -1.0f, 100.0f, 1.0f, 7.0f, 7.0f},
    {"alpha_one_holds_value", 1.0f, -1.0f, 100.0f, 1.0f, 7.0f, 100.0f},
    {"exponent_zero_keeps_value", 0.9f, -1.0f, 100.0f, 0.0f, 7.0f, 100.0f},
};

TEST(ExpFilterTest, WorkedCases) {
  for (const FilterCase& c : kFilterCases) {
    VCMExpFilter filter(c.alpha, c.max);
    // The || binds tighter than the ?:, so the first sample is expected back unless a real max
    // lies below it.
    EXPECT_FLOAT_EQ(c.first <= c.max || c.max == -1.0f ? c.first : c.max, filter.Apply(1.0f, c.first))
        << c.name << ": an empty filter must take its first sample";
    // In capped_by_max the mean of 110 is cut to 105. With exponent 0 the old value weighs 0.9^0 =
    // 1, so the sample 7 changes nothing.
    EXPECT_NEAR(c.expected, filter.Apply(c.exponent, c.second), 1e-4f) << c.name;
    EXPECT_NEAR(c.expected, filter.Value(), 1e-4f) << c.name << ": Value must hold the last result";
  }
}

TEST(ExpFilterTest, EmptyFilterTakesSampleWhateverAlphaOrExponent) {
  for (float alpha : {0.0f, 0.5f, 0.99f}) {
    for (float exponent : {1.0f, 3.0f}) {
      VCMExpFilter filter(alpha);
      EXPECT_FLOAT_EQ(-1.0f, filter.Value()) << "a new filter must be empty";
      EXPECT_FLOAT_EQ(100.0f, filter.Apply(exponent, 100.0f)) << "alpha " << alpha;
    }
  }
}

TEST(ExpFilterTest, ResetEmptiesAndUpdateBaseKeepsValue) {
  VCMExpFilter filter(0.9f);
  filter.Apply(1.0f, 100.0f);
  filter.UpdateBase(0.5f);
  EXPECT_FLOAT_EQ(100.0f, filter.Value()) << "UpdateBase must keep the filtered value";
  // 0.5 x 100 + 0.5 x 200 = 150; the old weight of 0.9 would give 110.
  EXPECT_FLOAT_EQ(150.0f, filter.Apply(1.0f, 200.0f)) << "UpdateBase must change the weight";
  filter.Reset(0.9f);
  EXPECT_FLOAT_EQ(-1.0f, filter.Value()) << "Reset must empty the filter";
  EXPECT_FLOAT_EQ(40.0f, filter.Apply(1.0f, 40.0f)) << "after Reset the next sample fills it";
}

TEST(ExpFilterTest, ExtremeSamplesStayFinite) {
  VCMExpFilter filter(0.9f);
  filter.Apply(1.0f, 3.0e38f);
  // 3.0e38 is close to the largest float, so adding the two samples before weighting them would
  // overflow to infinity.
  const float v = filter.Apply(1.0f, 3.0e38f);
  EXPECT_TRUE(std::isfinite(v)) << "a weighted mean of two finite samples must stay finite";
  // The samples of 1 lie above the max, so without the bound the value would settle at 1.
  VCMExpFilter capped(0.99f, 0.99f);
  capped.Apply(1.0f, 1.0f);
  for (int i = 0; i < 1000; ++i) capped.Apply(1.0f, 1.0f);
  EXPECT_FLOAT_EQ(0.99f, capped.Value()) << "max must bound the value however long it is pushed";
}

}  // namespace
}  // namespace oxe_engine

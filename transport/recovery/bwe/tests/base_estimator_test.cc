/*
 * Pins down the connection-only log identity and the static slope calculation the estimators run
 * over their histories. Histories are stored newest first, so a positive slope means growth toward
 * the present. The cases cover sign, normalisation, limits on length and count, refused arguments
 * and the element types in use.
 */
#include "transport/recovery/bwe/base_estimator.h"

#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace trox {
namespace {

TEST(BaseEstimatorTest, LogIdentityIsTheConnectionAlone) {
  BaseEstimator estimator(42);
  // The two checks after this one hold the stream fields at their neutral values, -1 and false.
  EXPECT_EQ(estimator.packetId().connectionId, 42u);
  EXPECT_EQ(estimator.packetId().streamId, -1);
  EXPECT_FALSE(estimator.packetId().isDataConf);
}

TEST(BaseEstimatorTest, CalcSlopeOfHistories) {
  struct Case {
    const char* name;
    std::vector<int32_t> values;  // newest first
    uint32_t length;
    uint32_t count;
    bool normalise;
    int32_t result;
    float slope;
  };
  const Case cases[] = {
      {"rising toward the present", {30, 20, 10}, 24, 3, false, 0, 10.0f},
      {"falling toward the present", {10, 20, 30}, 24, 3, false, 0, -10.0f},
      {"flat", {7, 7, 7, 7}, 24, 4, false, 0, 0.0f},
      {"only the newest count values", {30, 20, 10, 5000}, 4, 3, false, 0, 10.0f},
      {"normalised below a mean of 1200", {1100, 1000, 900}, 24, 3, true, 0, 100.0f},
      {"not normalised at a mean of 1200", {1300, 1200, 1100}, 24, 3, true, 0, 100.0f},
      {"per mille truncated toward zero", {1001, 1000, 999}, 24, 3, true, 0, 1.0f},
      {"a zero mean is left unscaled", {0, 0, 0}, 24, 3, true, 0, 0.0f},
      {"count equal to length", {4, 3, 2, 1}, 4, 4, false, 0, 1.0f},
      {"a single value has no slope", {5}, 24, 1, false, -1, -1.0f},
  };
  for (const Case& c : cases) {
    // An exact-size copy: reading past `count` values would be caught.
    std::unique_ptr<int32_t[]> values(new int32_t[c.count]);
    for (uint32_t i = 0; i < c.count; ++i) {
      values[i] = c.values[i];
    }
    // An unlikely start value shows that the slope is written even for the single value, where the
    // call returns -1 and also stores -1.
    float slope = 12345.0f;
    EXPECT_EQ(BaseEstimator::CalcSlope(values.get(), c.length, c.count,
                                       c.normalise, &slope),
              c.result)
        << c.name;
    EXPECT_FLOAT_EQ(slope, c.slope) << c.name;
  }
}

TEST(BaseEstimatorTest, CalcSlopeRefusesBadArguments) {
  const uint16_t values[3] = {1, 2, 3};
  float slope = 9.0f;
  // The element type is spelled out because it cannot be deduced from nullptr.
  EXPECT_EQ(BaseEstimator::CalcSlope<uint16_t>(nullptr, 24, 3, false, &slope), -1);
  EXPECT_EQ(BaseEstimator::CalcSlope(values, 2, 3, false, &slope), -1)
      << "more values asked for than the history holds";
  EXPECT_EQ(BaseEstimator::CalcSlope(values, 3, 0, false, &slope), -1);
  EXPECT_EQ(BaseEstimator::CalcSlope(values, 3, 3, false, nullptr), -1);
  EXPECT_FLOAT_EQ(slope, 9.0f) << "a refused call leaves the slope alone";
}

TEST(BaseEstimatorTest, CalcSlopeReadsEveryHistoryType) {
  const uint16_t rates[] = {1100, 1000, 900};
  const int16_t delays[] = {-10, -20, -30};
  const uint32_t ceilings[] = {3000, 2000, 1000, 0};
  const float slopes[] = {0.5f, 0.25f, 0.0f};
  float slope = 0.0f;
  // Asserted rather than expected: slope is shared by the four calls, and a refused one would
  // leave the previous result to be compared.
  ASSERT_EQ(BaseEstimator::CalcSlope(rates, 24, 3, true, &slope), 0);
  EXPECT_FLOAT_EQ(slope, 100.0f);
  // From -30 up to -10 is growth, so the slope is +10 although every value is negative.
  ASSERT_EQ(BaseEstimator::CalcSlope(delays, 24, 3, false, &slope), 0);
  EXPECT_FLOAT_EQ(slope, 10.0f);
  // The count of 3 leaves out the trailing zero. The mean is then 2000, and scaling to per mille
  // of it would give 500 instead of 1000.
  ASSERT_EQ(BaseEstimator::CalcSlope(ceilings, 4, 3, true, &slope), 0);
  EXPECT_FLOAT_EQ(slope, 1000.0f) << "mean 2000: not normalised";
  ASSERT_EQ(BaseEstimator::CalcSlope(slopes, 24, 3, false, &slope), 0);
  EXPECT_FLOAT_EQ(slope, 0.25f);
}

}  // namespace
}  // namespace trox

// Quality-mode state: image types at their boundaries, the bit-rate ratio,
// the virtual buffer, argument checks, content classes, the size table.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/video_coding/qm_select.h"
#include "video_engine/video_coding/video_coding_errors.h"

namespace oxe_engine {
namespace {

// Checks the quality-mode classes against numbers worked by hand. The fixture holds one manual
// clock and one qm_ built on it, and gtest makes a new fixture for each test, so no member state
// passes between tests. State does build up inside a qm_: Initialize sets the size type, the frame
// budget and the buffer, encoded sizes then move the buffer, and Reset clears it. Case loops that
// change such state build a new object per row for that reason.
class QmSelectTest : public ::testing::Test {
 protected:
  // clock_ must stay declared above qm_: members are built in declaration order and destroyed in
  // reverse, so the clock outlives the object that was given its address.
  QmSelectTest() : clock_(1000000), qm_(&clock_) {}
  platform::os::ManualClock clock_;
  VCMQmResolution qm_;
};

// Rows come in pairs, the last pixel count of one type and the first of the next. Lower bounds are
// inclusive: 57599 is type 0, 57600 is type 1.
TEST_F(QmSelectTest, ImageTypeBoundaries) {
  struct {
    uint32_t pixels;
    uint8_t type;
  } const kTypeCases[] = {
      {0, 0},        {57599, 0},   {57600, 1},    {137087, 1},   {137088, 2},
      {239999, 2},   {240000, 3},  {356351, 3},   {356352, 4},   {548351, 4},
      {548352, 5},   {806399, 5},  {806400, 6},   {1151999, 6},  {1152000, 7},
      {1919999, 7},  {1920000, 8}, {UINT32_MAX, 8},
  };
  for (const auto& c : kTypeCases) {
    // With height 1 the width is the pixel count itself, so the table can hit a boundary exactly.
    EXPECT_EQ(c.type, qm_.GetImageType(c.pixels, 1)) << c.pixels << " pixels";
  }
  // The square of UINT32_MAX is 1 modulo 2^32, so a 32-bit product would give type 0 instead of 8.
  EXPECT_EQ(8, qm_.GetImageType(UINT32_MAX, UINT32_MAX)) << "the pixel count must not wrap";
  EXPECT_EQ(6, qm_.GetImageType(1280, 720));
}

// The factor starts as the pixel count over the reference count of the size's type. Close to 1 it
// becomes exactly 1; further above it is multiplied by 0.9, further below by 1.2, and the result
// is kept within 0.5 to 1.5.
TEST_F(QmSelectTest, BitRateRatioOfASizeAgainstItsClass) {
  struct {
    uint32_t width, height;
    uint8_t type;
    float factor;
  } const kRatioCases[] = {
      {1280, 720, 6, 1.0f},    // exactly the reference
      {400, 384, 2, 1.0f},     // 153600 / 168960 = 0.91: within the band
      {640, 360, 2, 1.2273f},  // 230400 / 168960 = 1.364, x 0.9
      {176, 144, 0, 1.188f},   // 25344 / 19200 = 1.32, x 0.9
      {320, 180, 1, 0.9f},     // 57600 / 76800 = 0.75, x 1.2
      {96, 96, 0, 0.576f},     // 9216 / 19200 = 0.48, x 1.2
      {60, 60, 0, 0.5f},       // 0.1875 x 1.2 = 0.225, raised to 0.5
      {4096, 2048, 8, 1.5f},   // 4.05 x 0.9 = 3.6, capped at 1.5
      {480, 400, 2, 1.0227f},  // 192000 / 168960 = 1.136, x 0.9
  };
  for (const auto& c : kRatioCases) {
    VCMQmResolution qm(&clock_);
    const uint8_t type = qm.UpdateBitrateRation(c.width, c.height);
    EXPECT_EQ(c.type, type) << c.width << "x" << c.height;
    // The expected factors are rounded (230400 / 168960 x 0.9 is 1.22727...), hence a tolerance
    // instead of equality.
    EXPECT_NEAR(c.factor, qm.MaxBitrateRatio(), 1e-3f) << c.width << "x" << c.height;
  }
}

TEST_F(QmSelectTest, InitializeSetsBufferAndBudget) {
  ASSERT_EQ(VCM_OK, qm_.Initialize(1280, 720, 0, 0, 1000.0f, 30.0f));
  EXPECT_EQ(6, qm_.ImageType());
  EXPECT_FLOAT_EQ(1.0f, qm_.MaxBitrateRatio());
  EXPECT_FLOAT_EQ(500.0f, qm_.BufferLevel()) << "the buffer starts half full";
  EXPECT_NEAR(33.333f, qm_.PerFrameBandwidth(), 1e-3f);
  EXPECT_EQ(30, qm_.QmRecord().temporalFact);
  EXPECT_EQ(0u, qm_.QmRecord().using360pA);
  // A later rate change averages the budget with the first rate's.
  ASSERT_EQ(VCM_OK, qm_.Initialize(640, 360, 0, 1, 600.0f, 15.0f));
  // The object remembers the 30 fps of the first call: 600 / 15 = 40 and 600 / 30 = 20 average to
  // 30. This has to run on the same qm_, since a new one has no earlier rate to mix in.
  EXPECT_NEAR(30.0f, qm_.PerFrameBandwidth(), 1e-3f) << "mean of 600/15 and 600/30";
  EXPECT_EQ(1u, qm_.QmRecord().using360pA);
  EXPECT_EQ(1u, qm_.QmRecord().using360pB);
}

TEST_F(QmSelectTest, InitializeRefusesOutOfRangeArguments) {
  // NaN makes every ordered comparison false, so a check for values below 1 or above 30 would let
  // it through; it needs a row of its own.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    const char* name;
    uint32_t width, height;
    float fps;
    int32_t result;
  } const kArgCases[] = {
      {"fps_31", 640, 360, 31.0f, VCM_PARAMETER_ERROR},
      {"fps_0.5", 640, 360, 0.5f, VCM_PARAMETER_ERROR},
      {"fps_nan", 640, 360, nan, VCM_PARAMETER_ERROR},
      {"width_95", 95, 360, 30.0f, VCM_PARAMETER_ERROR},
      {"width_4097", 4097, 360, 30.0f, VCM_PARAMETER_ERROR},
      {"height_95", 640, 95, 30.0f, VCM_PARAMETER_ERROR},
      {"height_2049", 640, 2049, 30.0f, VCM_PARAMETER_ERROR},
      {"smallest", 96, 96, 1.0f, VCM_OK},
      {"largest", 4096, 2048, 30.0f, VCM_OK},
  };
  // Both ends of each range are accepted: width 96 to 4096, height 96 to 2048, frame rate 1 to 30.
  for (const auto& c : kArgCases) {
    // A new object per row makes Initialized() report on this call and not on an earlier success.
    VCMQmResolution qm(&clock_);
    EXPECT_EQ(c.result, qm.Initialize(c.width, c.height, 0, 0, 500.0f, c.fps)) << c.name;
    EXPECT_EQ(c.result == VCM_OK ? 1 : 0, qm.Initialized()) << c.name;
  }
}

// Each frame adds one frame budget to the level and takes off its own size in kbit, which is bytes
// x 8 / 1000.
TEST_F(QmSelectTest, VirtualBufferFollowsEncodedFrames) {
  ASSERT_EQ(VCM_OK, qm_.Initialize(1280, 720, 0, 0, 1000.0f, 25.0f));  // 40 kbit per frame
  qm_.UpdateEncodedSize(5000);  // 40 kbit: level unchanged at 500
  EXPECT_NEAR(500.0f, qm_.BufferLevel(), 1e-3f);
  EXPECT_EQ(0, qm_.LowBufferCount());
  qm_.UpdateEncodedSize(60000);  // 480 kbit: 500 + 40 - 480 = 60 <= 0.06 x 1000
  EXPECT_NEAR(60.0f, qm_.BufferLevel(), 1e-3f);
  EXPECT_EQ(1, qm_.LowBufferCount()) << "a level at 6 % of the rate is low";
  // An empty frame still earns its 40 kbit, 60 + 40 = 100, and still counts as a frame: the count
  // below is 3 while the byte sum stays 65000.
  qm_.UpdateEncodedSize(0);  // 100: not low
  EXPECT_EQ(1, qm_.LowBufferCount());
  EXPECT_EQ(3, qm_.EncodedFrameCount());
  EXPECT_EQ(65000, qm_.SumEncodedBytes());
  qm_.UpdateEncodedSize(UINT32_MAX);
  EXPECT_TRUE(std::isfinite(qm_.BufferLevel())) << "an absurd frame size must stay finite";
  // The sum is now 4295032295, which no longer fits in 32 bits.
  EXPECT_EQ(65000 + int64_t{UINT32_MAX}, qm_.SumEncodedBytes());
  qm_.Reset();
  // Reset leaves the level at 0, not at half the rate as Initialize does.
  EXPECT_FLOAT_EQ(0.0f, qm_.BufferLevel());
  EXPECT_FLOAT_EQ(0.0f, qm_.PerFrameBandwidth());
  EXPECT_EQ(0, qm_.EncodedFrameCount());
  EXPECT_EQ(0, qm_.LowBufferCount());
}

// A value must be strictly below the low bound to be low and strictly above the high bound to be
// high; a value equal to either bound gets the default class.
TEST_F(QmSelectTest, ContentClasses) {
  struct {
    const char* name;
    uint32_t width, height;  // picks the image type
    float motion;
    float spatial;  // each of the three errors
    int32_t motionLevel;
    int32_t spatialLevel;
  } const kClassCases[] = {
      {"zeros", 320, 240, 0.0f, 0.0f, kQmLow, kQmLow},
      {"just_below_low", 320, 240, 0.0399f, 0.0249f, kQmLow, kQmLow},
      {"at_low_bounds", 320, 240, 0.04f, 0.025f, kQmDefault, kQmDefault},
      {"at_high_bounds", 320, 240, 0.075f, 0.035f, kQmDefault, kQmDefault},
      {"above_high", 320, 240, 0.0751f, 0.0351f, kQmHigh, kQmHigh},
      // Large pictures: spatial bounds 0.0225 and 0.0315.
      {"large_low", 1280, 720, 0.0f, 0.022f, kQmLow, kQmLow},
      {"large_middle", 1280, 720, 0.0f, 0.023f, kQmLow, kQmDefault},
      {"large_high", 1280, 720, 0.0f, 0.032f, kQmLow, kQmHigh},
  };
  for (const auto& c : kClassCases) {
    VCMQmResolution qm(&clock_);
    // The picture size matters here because the spatial bounds depend on it: 0.023 is low at 320 x
    // 240 but default at 1280 x 720.
    ASSERT_EQ(VCM_OK, qm.Initialize(c.width, c.height, 0, 0, 500.0f, 15.0f)) << c.name;
    VideoContentMetrics m;
    m.motion_magnitude = c.motion;
    m.spatial_pred_err = m.spatial_pred_err_h = m.spatial_pred_err_v = c.spatial;
    qm.UpdateContentMetrics(m);
    qm.MotionNFD();
    qm.Spatial();
    EXPECT_EQ(c.motionLevel, qm.Motion().level) << c.name;
    EXPECT_EQ(c.spatialLevel, qm.SpatialClass().level) << c.name;
    qm.Reset();
    // A value of 0 would class as low, as the first row shows, so the default level here means
    // that nothing has been classed since Reset.
    EXPECT_EQ(kQmDefault, qm.Motion().level) << c.name << ": Reset restores the default class";
    EXPECT_FLOAT_EQ(0.0f, qm.SpatialClass().value) << c.name;
  }
}

TEST_F(QmSelectTest, RobustnessSuppliesClassesAndKeepsTheFactor) {
  VCMQmRobustness robustness;
  EXPECT_EQ(1, robustness.HasContent()) << "a new method owns a zeroed metrics record";
  EXPECT_EQ(kQmDefault, robustness.Motion().level) << "before any update the class is default";
  // No metrics were supplied, yet the level moves from default to low: the update classes the
  // zeroed record that the object owns.
  EXPECT_EQ(77, robustness.UpdateContent(77, 12, 3, 500.0f)) << "the factor passes unchanged";
  EXPECT_EQ(kQmLow, robustness.Motion().level) << "zero metrics give low motion";
  EXPECT_EQ(kQmLow, robustness.SpatialClass().level) << "zero metrics give low spatial detail";
  robustness.Reset();
  EXPECT_EQ(kQmDefault, robustness.SpatialClass().level);
}

TEST_F(QmSelectTest, ComplementRangeNeedsFrameRateControl) {
  EXPECT_EQ(30u, qm_.ComplementMaxFrameRate());
  EXPECT_EQ(1u, qm_.ComplementMinFrameRate());
  // The range itself is valid, so only the switched-off control can be the reason that the minimum
  // stays 1.
  qm_.SetQmComplementParams(30, 15);
  EXPECT_EQ(1u, qm_.ComplementMinFrameRate()) << "ignored while frame-rate control is off";
  qm_.EnableARSCtrlFrameRate(1);
  qm_.SetQmComplementParams(10, 15);
  EXPECT_EQ(1u, qm_.ComplementMinFrameRate()) << "a minimum above the maximum is refused";
  qm_.SetQmComplementParams(20, 15);
  EXPECT_EQ(20u, qm_.ComplementMaxFrameRate());
  EXPECT_EQ(15u, qm_.ComplementMinFrameRate());
}

TEST_F(QmSelectTest, FrameSizeTableIsCutToItsRows) {
  VCMQmResolutionNew table;
  EXPECT_EQ(0, table.Table().rows) << "a new table is empty";
  VCMFrameSizeTable in;
  in.rows = 14;
  // The loop fills every row the arrays have and does not run to in.rows, which is set to 14 on
  // purpose and would index past their end.
  for (uint16_t i = 0; i < VCMFrameSizeTable::kMaxRows; ++i) {
    in.width[i] = static_cast<uint16_t>(160 * (i + 1));
    in.height[i] = static_cast<uint16_t>(90 * (i + 1));
    in.value3[i] = i;
    in.value4[i] = static_cast<uint16_t>(100 + i);
  }
  table.SetFrameSizeTable(in);
  EXPECT_EQ(11, table.Table().rows) << "only 11 rows exist";
  // Rows are numbered 0 to 10, so an index equal to the row count points at no row.
  EXPECT_EQ(11, table.CurrentIndex()) << "a new table forces a re-evaluation";
  EXPECT_EQ(1760, table.Table().width[10]);
  EXPECT_EQ(110, table.Table().value4[10]) << "further columns are kept unchanged";
  // The input still holds 640 in width[3]. Reading 0 there shows that the row was not taken over
  // and that the previous table's row is gone too.
  in.rows = 3;
  table.SetFrameSizeTable(in);
  EXPECT_EQ(0, table.Table().width[3]) << "rows beyond the count are not kept";
  table.SetResolution(640, 360);
  EXPECT_EQ(640, table.Width());
  EXPECT_EQ(360, table.Height());
  EXPECT_EQ(3, table.CurrentIndex());
}

TEST_F(QmSelectTest, PerFrameUpdatesAllocateNothing) {
  ASSERT_EQ(VCM_OK, qm_.Initialize(640, 360, 0, 0, 600.0f, 30.0f));
  VCMQmRobustness robustness;
  robustness.UpdateContent(1, 0, 0, 600.0f);
  // Counting starts after Initialize and a first UpdateContent, so set-up allocations stay outside
  // the scope.
  rtc_testing::AllocScope scope;
  for (uint32_t i = 0; i < 100; ++i) {
    // The budget is 600 / 30 = 20 kbit, or 2500 bytes. Sizes run from 0 to 4950 bytes, so frames
    // both below and above the budget are covered.
    qm_.UpdateEncodedSize(i * 50);
    robustness.UpdateContent(1, static_cast<int32_t>(i), 0, 600.0f);
  }
  EXPECT_EQ(0u, scope.Count()) << "per-frame quality-mode updates must not allocate";
}

}  // namespace
}  // namespace oxe_engine

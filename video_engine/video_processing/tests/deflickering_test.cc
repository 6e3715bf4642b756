// Frame statistics and the deflicker: the sub-sampling by picture size,
// the flicker decision from changes of brightness side against the frame
// rate's aliases (corrected at 20 changes, left alone at 30, off from 32
// frames per second), refused frames, and colour enhancement leaving the
// picture as it is.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_processing/color_enhancement.h"
#include "video_engine/video_processing/deflickering.h"
#include "video_engine/video_processing/frame_stats.h"
#include "video_engine/video_processing/video_processing_errors.h"

namespace deflickering_test {
namespace {

using namespace oxe_engine;

// A grey I420 frame whose luma is `mean` plus a small ramp.
void GreyFrame(VideoFrame& frame, uint32_t w, uint32_t h, int mean) {
  // An I420 picture takes one byte per pixel of luma and a quarter of that for each chroma plane,
  // so 64 x 48 needs 3,072 + 768 + 768 = 4,608 bytes. Filling everything with 128 leaves the
  // chroma neutral; the loop below rewrites only the luma.
  std::vector<uint8_t> bytes(w * h * 3 / 2, 128);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      // The ramp adds -8 to +8 around the mean, so a mean of 100 gives luma from 92 to 108. The
      // clamp matters only for means within 8 of either end of the byte range.
      const int v = mean - 8 + static_cast<int>((x + y) % 17);
      bytes[y * w + x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
  // CopyBuffer is given bytes and a length but no dimensions, so width and height have to be set
  // separately. A failed ASSERT here leaves only this helper; the calling test runs on.
  ASSERT_EQ(frame.CopyBuffer(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  frame.width = w;
  frame.height = h;
}

TEST(FrameStatsTest, SubSamplingFollowsThePictureSize) {
  struct Case {
    const char* name;
    uint32_t w, h;
    uint8_t shift;
  };
  // The sizes sit on both sides of a threshold where it matters: losing one column from 640 x 480
  // already moves the shift from 3 to 2.
  const Case cases[] = {
      {"VGA and up", 640, 480, 3},   {"just below VGA", 639, 480, 2}, {"CIF", 352, 288, 2},
      {"QCIF", 176, 144, 1},         {"below QCIF", 100, 100, 0},     {"one row", 64, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VideoFrame frame;
    GreyFrame(frame, c.w, c.h, 100);
    FrameStats stats;
    ASSERT_EQ(ComputeFrameStats(&stats, frame), kVpmOk);
    EXPECT_EQ(stats.subSamplingWidth, c.shift);
    EXPECT_EQ(stats.subSamplingHeight, c.shift);
    const uint32_t step = 1u << c.shift;
    // numPixels comes from the area, not from the samples visited. For 639 x 480 with step 4 it is
    // 306,720 / 16 = 19,170, while the loops below visit 160 x 120 = 19,200 positions because a
    // partial step still yields a sample. The histogram total therefore has to match the visited
    // count, not numPixels.
    EXPECT_EQ(stats.numPixels, c.w * c.h / (step * step));
    uint64_t counted = 0;
    uint64_t sum = 0;
    for (uint32_t y = 0; y < c.h; y += step) {
      for (uint32_t x = 0; x < c.w; x += step) {
        ++counted;
        sum += frame.Buffer()[y * c.w + x];
      }
    }
    uint64_t hist_total = 0;
    for (uint32_t v : stats.hist) hist_total += v;
    EXPECT_EQ(hist_total, counted);
    EXPECT_EQ(stats.sum, sum);
    // The divisor is numPixels even where more samples were summed, so the expected mean has to be
    // built the same way.
    EXPECT_EQ(stats.mean, stats.numPixels > 1 ? stats.sum / stats.numPixels : stats.sum);
    EXPECT_EQ(FrameStatsValid(&stats), 1);
  }
}

TEST(FrameStatsTest, BadFramesAreRefused) {
  vci_testing::TraceLines trace;
  FrameStats stats;
  VideoFrame empty;
  EXPECT_EQ(ComputeFrameStats(&stats, empty), kVpmParameterError);
  EXPECT_TRUE(trace.Saw("Null frame pointer"));
  VideoFrame frame;
  GreyFrame(frame, 64, 48, 90);
  frame.height = 0;
  EXPECT_EQ(ComputeFrameStats(&stats, frame), kVpmParameterError);
  EXPECT_TRUE(trace.Saw("Invalid frame size"));
  // A size whose luma plane the buffer does not hold.
  frame.height = 48;
  // The buffer still holds the 4,608 bytes of a 64 x 48 picture, but 640 x 48 would need 30,720
  // bytes for luma alone.
  frame.width = 640;
  EXPECT_EQ(ComputeFrameStats(&stats, frame), kVpmParameterError);
  ClearFrameStats(&stats);
  EXPECT_EQ(FrameStatsValid(&stats), 0);
}

class DeflickerTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kW = 64;
  static constexpr uint32_t kH = 48;

  // Feeds one frame of the given mean at time stamp `t`; the corrected
  // frame stays in frame_.
  int32_t Feed(int mean, uint32_t t) {
    // The statistics must describe the very frame that is passed on, so they are computed after
    // the frame is filled and before ProcessFrame, which corrects the buffer in place.
    GreyFrame(frame_, kW, kH, mean);
    FrameStats stats;
    EXPECT_EQ(ComputeFrameStats(&stats, frame_), kVpmOk);
    return deflicker_.ProcessFrame(frame_.Buffer(), kW, kH, t, &stats);
  }

  // 40 frames `ticks` apart whose last 30 change side `changes` times
  // (newest first: alternating bright and dark, then dark).
  void FeedWindow(int changes, uint32_t ticks) {
    // The index is the frame's age, 0 being the newest. With 20 changes, entries 0, 2, ... 18 are
    // bright (150) and all others dark (100); with 0 changes the whole history is dark.
    std::vector<int> newest_first(40, 100);
    for (int i = 0; i < changes; ++i) newest_first[i] = i % 2 == 0 ? 150 : 100;
    // Walking the ages backwards feeds the oldest frame first, with time stamps rising from 1 to
    // 39 times `ticks`; the newest follows at 40 times `ticks`.
    for (int i = 39; i >= 1; --i) ASSERT_EQ(Feed(newest_first[i], (40 - i) * ticks), kVpmOk);
    // The last frame does not go through Feed, because its luma must be saved between filling and
    // correction for Changed to have something to compare.
    GreyFrame(frame_, kW, kH, newest_first[0]);
    before_ = std::vector<uint8_t>(frame_.Buffer(), frame_.Buffer() + kW * kH);
    FrameStats stats;
    ASSERT_EQ(ComputeFrameStats(&stats, frame_), kVpmOk);
    ASSERT_EQ(deflicker_.ProcessFrame(frame_.Buffer(), kW, kH, 40 * ticks, &stats), kVpmOk);
    EXPECT_EQ(FrameStatsValid(&stats), 0) << "statistics not cleared for the next frame";
  }

  bool Changed() const { return std::memcmp(before_.data(), frame_.Buffer(), kW * kH) != 0; }

  Deflickering deflicker_;
  VideoFrame frame_;
  std::vector<uint8_t> before_;
};

TEST_F(DeflickerTest, TwentyChangesAtThirtyFramesPerSecondAreFlicker) {
  FeedWindow(20, 3000);
  EXPECT_EQ(deflicker_.window(), 30);
  // At 90,000 ticks a second, 3,000 ticks are 30 frames per second, held with four fraction bits:
  // 30 x 16 = 480.
  EXPECT_EQ(deflicker_.frame_rate(), 480);
  // 20 x 720,000 / 87,000; aliases 315, 645, 795, 1,125, 1,275, 1,605.
  EXPECT_EQ(deflicker_.oscillation_q4(), 165);
  EXPECT_EQ(deflicker_.CheckFlicker(), kDeflickerFlicker);
  EXPECT_TRUE(Changed()) << "the flicker frame was not corrected";
}

TEST_F(DeflickerTest, ThirtyChangesAreLeftAlone) {
  FeedWindow(30, 3000);
  // 248: the aliases pass 1,960 without landing near 100 or 120 Hz.
  EXPECT_EQ(deflicker_.oscillation_q4(), 248);
  EXPECT_EQ(deflicker_.CheckFlicker(), kDeflickerNoFlicker);
  EXPECT_FALSE(Changed());
}

TEST_F(DeflickerTest, ThirtyTwoFramesPerSecondDisableDetection) {
  // 90,000 / 2,812 is just above 32 frames per second. The brightness pattern is the one that
  // counts as flicker at 3,000 ticks, so only the rate makes the difference.
  FeedWindow(20, 2812);
  EXPECT_EQ(deflicker_.window(), 0);
  EXPECT_EQ(deflicker_.CheckFlicker(), kDeflickerUndecided);
  EXPECT_FALSE(Changed());
}

TEST_F(DeflickerTest, SteadyLightAndFewFramesDecideNothing) {
  FeedWindow(0, 3000);
  // Either "no flicker" or "undecided" is acceptable for steady light, so the test excludes only
  // the flicker verdict.
  EXPECT_NE(deflicker_.CheckFlicker(), kDeflickerFlicker);
  EXPECT_FALSE(Changed());
  Deflickering fresh;
  EXPECT_EQ(fresh.CheckFlicker(), kDeflickerUndecided);
}

TEST_F(DeflickerTest, BadFramesAreRefused) {
  vci_testing::TraceLines trace;
  VideoFrame frame;
  GreyFrame(frame, kW, kH, 90);
  FrameStats stats;
  ASSERT_EQ(ComputeFrameStats(&stats, frame), kVpmOk);
  struct Case {
    const char* name;
    uint8_t* plane;
    uint32_t w, h;
    bool clear_stats;
    const char* line;
  };
  const Case cases[] = {
      {"null plane", nullptr, kW, kH, false, "Null frame pointer"},
      {"height 1", frame.Buffer(), kW, 1, false, "Invalid frame size"},
      {"width 0", frame.Buffer(), 0, kH, false, "Invalid frame size"},
      {"empty statistics", frame.Buffer(), kW, kH, true, "Invalid frame stats"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case works on its own copy, so statistics cleared in one case cannot cause the refusal
    // in the next.
    FrameStats copy = stats;
    if (c.clear_stats) ClearFrameStats(&copy);
    // Two cases expect the same trace line, so an earlier one must not be left to satisfy the
    // later check.
    trace.Clear();
    EXPECT_EQ(deflicker_.ProcessFrame(c.plane, c.w, c.h, 3000, &copy), kVpmGeneralError);
    EXPECT_TRUE(trace.Saw(c.line)) << c.line;
  }
  // A frame too large to sub-sample is refused before it is read.
  FeedWindow(20, 3000);
  // The plane is a single byte, so any read of the claimed 2,097,152 x 8 picture would run out of
  // bounds. The window fed before it holds the flicker pattern, and the statistics are made valid
  // again, which leaves the width as the reason for refusal.
  std::vector<uint8_t> row(1);
  ASSERT_EQ(ComputeFrameStats(&stats, frame), kVpmOk);
  EXPECT_EQ(deflicker_.ProcessFrame(row.data(), 1u << 21, 8, 41 * 3000, &stats), kVpmGeneralError);
}

TEST_F(DeflickerTest, CorrectionAllocatesNothing) {
  FeedWindow(20, 3000);
  GreyFrame(frame_, kW, kH, 150);
  FrameStats stats;
  ASSERT_EQ(ComputeFrameStats(&stats, frame_), kVpmOk);
  // Counting starts only now because GreyFrame itself allocates a vector, and the window has
  // already been filled.
  rtc_testing::AllocScope scope;
  deflicker_.ProcessFrame(frame_.Buffer(), kW, kH, 41 * 3000, &stats);
  EXPECT_EQ(scope.Count(), 0u);
}

TEST(ColorEnhancementTest, LeavesThePictureAsItIs) {
  VideoFrame frame;
  GreyFrame(frame, 32, 16, 77);
  const std::vector<uint8_t> before(frame.Buffer(), frame.Buffer() + frame.Length());
  EXPECT_EQ(ColorEnhancement(frame.Buffer(), 32, 16), kVpmOk);
  EXPECT_EQ(0, std::memcmp(before.data(), frame.Buffer(), before.size()));
  EXPECT_EQ(ColorEnhancement(nullptr, 32, 16), kVpmGeneralError);
  EXPECT_EQ(ColorEnhancement(frame.Buffer(), 0, 16), kVpmGeneralError);
  VPMDenoising denoiser;
  // Non-zero starting values show that GetInfo really writes both results.
  int32_t a = 5, b = 6;
  denoiser.GetInfo(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(denoiser.ProcessFrame(frame.Buffer(), 32, 16), kVpmOk);
  EXPECT_EQ(0, std::memcmp(before.data(), frame.Buffer(), before.size()));
}

}  // namespace
}  // namespace deflickering_test

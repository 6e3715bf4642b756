#include "transport/lumora/lmr_video_frame_rate.h"

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"

namespace lmr_video_frame_rate_test {
namespace {

struct Case {
  const char* name;
  int64_t startMs;
  uint32_t frames;
  int64_t spanMs;   // first to last frame, evenly spread
  int64_t laterMs;  // time between the last frame and the query
  uint16_t expected;
};

TEST(LmrVideoFrameRateTest, RateOverTheWindow) {
  const Case cases[] = {
      {"30 frames over 966 ms", 5000, 30, 966, 0, 31},
      {"one frame", 5000, 1, 0, 0, 1},
      {"no frame", 5000, 0, 0, 0, 0},
      {"frames older than the window", 5000, 30, 966, 1001, 0},
      {"only the frames inside the window count", 5000, 61, 2000, 0, 31},
      {"only the last 90 frames are kept (90 x 1000 / 741)", 5000, 120, 990, 0, 121},
      {"the 32-bit millisecond wrap", (int64_t{1} << 32) - 400, 30, 966, 0, 31},
  };
  for (const Case& c : cases) {
    platform::os::ManualClock clock{c.startMs * 1000, platform::os::ManualClock::kSleepAdvances};
    Lumora::VideoFrameRate rate(1000, &clock);
    for (uint32_t i = 0; i < c.frames; ++i) {
      clock.SetMs(c.startMs + (c.frames > 1 ? c.spanMs * i / (c.frames - 1) : 0));
      rate.Update();
    }
    clock.AdvanceMs(c.laterMs);
    EXPECT_EQ(rate.GetFrameRate(), c.expected) << c.name;
  }
}

TEST(LmrVideoFrameRateTest, CountingAllocatesNothing) {
  platform::os::ManualClock clock{1000, platform::os::ManualClock::kSleepAdvances};
  Lumora::VideoFrameRate rate(1000, &clock);
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 200; ++i) {
    clock.AdvanceMs(33);
    rate.Update();
    rate.GetFrameRate();
  }
  EXPECT_EQ(scope.Count(), 0u) << "a frame must not allocate";
}

}  // namespace
}  // namespace lmr_video_frame_rate_test

/*
 * Checks the bandwidth controller from outside: the tests feed it remote TMMBRs and then compare
 * the current value, the base, the results, the written outputs or the log. The table tests build
 * a fresh controller for each row, so rows do not affect one another. The last test runs two
 * threads against one controller.
 */
#include "media/common/media_bandwidth_control.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "media/testing/media_test_support.h"
#include "support/testing/wait_until.h"

namespace media_bandwidth_control_test {
namespace {

// A controller brought to a state by the remote TMMBRs it received.
void Receive(MediaBandWidthControl* control, std::initializer_list<uint32_t> remotes) {
  // Order matters: 600 then 2000 leaves 600 current with base 2000, while 2000 then 600 leaves
  // both at 600.
  for (uint32_t r : remotes) {
    control->SetBaseTmmbr(r);
  }
}

TEST(MediaBandWidthControlTest, RemoteTmmbrSetsBaseAndCurrent) {
  struct Case {
    const char* name;
    std::vector<uint32_t> remotes;
    uint32_t current;
    uint32_t base;
  };
  // In each row the base ends as the latest TMMBR, with 50 raised to 100; the current value is
  // what the rules decide. After 400, a TMMBR of 900 brings it to 512 and not to 900.
  const Case cases[] = {
      {"a tiny TMMBR is raised to 100", {50}, 100, 100},
      {"the first TMMBR is taken whole", {3000}, 3000, 3000},
      {"a lower TMMBR applies at once", {3000, 900}, 900, 900},
      {"a higher TMMBR above 512 leaves the current value", {600, 2000, 3000}, 600, 3000},
      {"a higher TMMBR below 512 lifts the current value to 512", {400, 900}, 512, 900},
      {"a higher TMMBR below 512 lifts it to the TMMBR", {300, 450}, 450, 450},
  };
  for (const Case& c : cases) {
    MediaBandWidthControl control;
    for (uint32_t r : c.remotes) {
      control.SetBaseTmmbr(r);
    }
    EXPECT_EQ(control.CurrentTmmbr(), c.current) << c.name;
    EXPECT_EQ(control.BaseTmmbr(), c.base) << c.name;
  }
}

TEST(MediaBandWidthControlTest, JudgeAsksForImmediateEffectOnlyWhenNeeded) {
  struct Case {
    const char* name;
    std::vector<uint32_t> remotes;
    uint32_t remote;
    int32_t expected;
  };
  // The remotes set the state, and the single remote value is then judged against it. After 600
  // and 2000 the current value is 600, so 500 is below both it and the base, while 3000 is above
  // both.
  const Case cases[] = {
      {"nothing yet", {}, 50, kTmmbrChanged},
      {"current below 512", {400}, 900, kTmmbrChanged},
      {"a lower remote value", {600, 2000}, 500, kTmmbrChanged},
      {"a higher remote value over 512", {600, 2000}, 3000, kTmmbrNoChange},
      {"the same value", {600}, 600, kTmmbrNoChange},
  };
  for (const Case& c : cases) {
    MediaBandWidthControl control;
    for (uint32_t r : c.remotes) {
      control.SetBaseTmmbr(r);
    }
    EXPECT_EQ(control.JudgeRemoteTmmbrEffect(c.remote), c.expected) << c.name;
  }
}

TEST(MediaBandWidthControlTest, NotEffectedTmmbrIsLogged) {
  media_testing::LogCapture log;
  MediaBandWidthControl control;
  // Leaves current 600 below base 2000. The line expected below still names base 2000, so it has
  // to be written before the base moves to 3000.
  Receive(&control, {600, 2000});
  control.SetBaseTmmbr(3000);
  EXPECT_TRUE(log.Contains("new tmmbr not effected(3000), base(2000), current(600)"));
}

TEST(MediaBandWidthControlTest, AdjustmentsFollowTheStepRules) {
  struct Case {
    const char* name;
    std::vector<uint32_t> remotes;
    uint32_t dir;
    uint32_t type;
    int32_t result;
    uint32_t current;  // after the adjustment
    // 99 in a row means the status must stay unwritten. This does not follow the result: the check
    // below the base changes nothing yet reports a status.
    uint32_t status;   // written out (the in value is 99)
  };
  // 732 and 733 sit on either side of a limit: 30 percent off gives 512.4 and 513.1, so the first
  // ends at the floor and the second just above it. 1500 less 30 percent would be 1050, but the
  // row expects 1024. A raise of 26 percent from 1000 would give 1260 and is held at the base of
  // 1100. With 400 and 450 the current value is already 450 before the raise, and the row still
  // expects a change to be reported.
  const Case cases[] = {
      {"raise capped at the base", {1000, 1100}, kTmmbrAdjustUp, kTmmbrAdjustSendFail,
       kTmmbrChanged, 1100, kTmmbrStatusAtBase},
      {"raise at or below 512", {400, 450}, kTmmbrAdjustUp, kTmmbrAdjustSendFail, kTmmbrChanged,
       450, kTmmbrStatusAtFloor},
      {"raise by 26 percent", {600, 2000}, kTmmbrAdjustUp, kTmmbrAdjustSendFail, kTmmbrChanged,
       756, kTmmbrStatusRaised},
      {"raise without a value is invalid", {}, kTmmbrAdjustUp, kTmmbrAdjustSendFail,
       kTmmbrNoChange, 0, 99},
      {"unsent buffer low changes nothing", {600, 2000}, kTmmbrAdjustUp, kTmmbrAdjustUnsentBuf,
       kTmmbrNoChange, 600, 99},
      {"check below the base reports status 5", {600, 2000}, kTmmbrAdjustUp,
       kTmmbrAdjustCheckBase, kTmmbrNoChange, 600, kTmmbrStatusBelowBase},
      {"check at the base leaves the status", {2000}, kTmmbrAdjustUp, kTmmbrAdjustCheckBase,
       kTmmbrNoChange, 2000, 99},
      {"send fail high at 512 cannot drop", {512}, kTmmbrAdjustDown, kTmmbrAdjustSendFail,
       kTmmbrNoChange, 512, 99},
      {"732 lands on 512", {732}, kTmmbrAdjustDown, kTmmbrAdjustSendFail, kTmmbrChanged, 512,
       kTmmbrStatusAtFloor},
      {"733 drops 30 percent to 513", {733}, kTmmbrAdjustDown, kTmmbrAdjustSendFail,
       kTmmbrChanged, 513, kTmmbrStatusLowered},
      {"1463 drops 30 percent", {1463}, kTmmbrAdjustDown, kTmmbrAdjustSendFail, kTmmbrChanged,
       1024, kTmmbrStatusLowered},
      {"1500 lands on 1024", {1500}, kTmmbrAdjustDown, kTmmbrAdjustSendFail, kTmmbrChanged, 1024,
       kTmmbrStatusLowered},
      {"4000 halves", {4000}, kTmmbrAdjustDown, kTmmbrAdjustSendFail, kTmmbrChanged, 2000,
       kTmmbrStatusLowered},
      {"unsent buffer high at 700 lands on 512", {700}, kTmmbrAdjustDown, kTmmbrAdjustUnsentBuf,
       kTmmbrChanged, 512, kTmmbrStatusAtFloor},
      {"unsent buffer high at 4000 drops only 30 percent", {4000}, kTmmbrAdjustDown,
       kTmmbrAdjustUnsentBuf, kTmmbrChanged, 2800, kTmmbrStatusLowered},
      {"unsent buffer high at 400 cannot drop", {400}, kTmmbrAdjustDown, kTmmbrAdjustUnsentBuf,
       kTmmbrNoChange, 400, 99},
      {"unsent buffer very high drops to 160", {3000}, kTmmbrAdjustDown,
       kTmmbrAdjustUnsentBufHigh, kTmmbrChanged, 160, kTmmbrStatusAtFloor},
      {"very high also lifts 100 to 160", {100}, kTmmbrAdjustDown, kTmmbrAdjustUnsentBufHigh,
       kTmmbrChanged, 160, kTmmbrStatusAtFloor},
      {"unknown down type", {3000}, kTmmbrAdjustDown, 7, kTmmbrNoChange, 3000, 99},
      {"unknown direction", {3000}, 2, kTmmbrAdjustSendFail, kTmmbrNoChange, 3000, 99},
  };
  for (const Case& c : cases) {
    MediaBandWidthControl control;
    for (uint32_t r : c.remotes) {
      control.SetBaseTmmbr(r);
    }
    // The fields are filled by position, type before direction, while the rows list direction
    // first.
    const MediaTmmbrAdjustRequest request{1, c.type, c.dir};
    uint32_t out = 0;
    uint32_t status = 99;
    EXPECT_EQ(control.AdjustTmmbr(&request, &out, &status), c.result) << c.name;
    EXPECT_EQ(control.CurrentTmmbr(), c.current) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(out, c.result == kTmmbrChanged ? c.current : 0u)
        << c.name << ": the out value is written only on a change";
  }
}

TEST(MediaBandWidthControlTest, RepeatedRaisesNeverPassTheBase) {
  MediaBandWidthControl control;
  Receive(&control, {600, 2000});
  const MediaTmmbrAdjustRequest up{1, kTmmbrAdjustSendFail, kTmmbrAdjustUp};
  uint32_t out = 0;
  uint32_t status = 0;
  // At 26 percent a step, 600 would pass 2000 on the sixth raise (about 1905 after the fifth), so
  // the remaining ones test the cap.
  for (int i = 0; i < 10; ++i) {
    control.AdjustTmmbr(&up, &out, &status);
  }
  EXPECT_EQ(control.CurrentTmmbr(), 2000u);
  EXPECT_EQ(status, kTmmbrStatusAtBase);
  const MediaTmmbrAdjustRequest down{1, kTmmbrAdjustSendFail, kTmmbrAdjustDown};
  // Even at 30 percent a drop, 2000 would fall below 512 on the fourth, so ten are enough to test
  // the floor.
  for (int i = 0; i < 10; ++i) {
    control.AdjustTmmbr(&down, &out, &status);
  }
  EXPECT_EQ(control.CurrentTmmbr(), kTmmbrFloor) << "ordinary drops stop at 512";
}

TEST(MediaBandWidthControlTest, NullArgumentsAreRefusedOrSkipped) {
  media_testing::LogCapture log;
  MediaBandWidthControl control;
  Receive(&control, {3000});
  // Only the request is needed: without it nothing changes, while the null outputs further down do
  // not stop an adjustment.
  EXPECT_EQ(control.AdjustTmmbr(nullptr, nullptr, nullptr), kTmmbrNoChange);
  EXPECT_TRUE(log.Contains("Invalid tmmbr adjust dir."));
  const MediaTmmbrAdjustRequest down{1, kTmmbrAdjustSendFail, kTmmbrAdjustDown};
  EXPECT_EQ(control.AdjustTmmbr(&down, nullptr, nullptr), kTmmbrChanged)
      << "missing outputs are not written";
  EXPECT_EQ(control.CurrentTmmbr(), 1500u);
  control.Reset();
  EXPECT_EQ(control.CurrentTmmbr(), 0u);
  EXPECT_EQ(control.BaseTmmbr(), 0u);
}

// The application adjusts the value on its own thread while the layer
// resets it (a stream opened again) and sets its base from received
// TMMBRs on another: ThreadSanitizer reported the unguarded value in a
// call. Only the sanitizer can fail this; the value stays one the rules
// give.
TEST(MediaBandWidthControlTest, AdjustmentsBesideResetsAndReceivedTmmbrsAreRaceFree) {
  MediaBandWidthControl control;
  rtc_testing::Latch receiving(1);
  std::atomic<bool> running{true};
  std::thread layer([&] {
    // The body runs at least once and the main thread waits for that first pass, so the layer's
    // thread is at work before the first adjustment.
    do {
      control.Reset();
      control.SetBaseTmmbr(2000);
      receiving.CountDown();
    } while (running.load());
  });
  ASSERT_TRUE(receiving.Wait(rtc_testing::kPatienceMs));
  MediaTmmbrAdjustRequest down{};
  down.AdjustDir = kTmmbrAdjustDown;
  down.AdjustType = kTmmbrAdjustSendFail;
  MediaTmmbrAdjustRequest up{};
  up.AdjustDir = kTmmbrAdjustUp;
  up.AdjustType = kTmmbrAdjustSendFail;
  for (int i = 0; i < 500; ++i) {
    uint32_t value = 0;
    uint32_t status = 0;
    // Even rounds lower the value and odd rounds raise it.
    control.AdjustTmmbr((i & 1) != 0 ? &up : &down, &value, &status);
  }
  running = false;
  layer.join();
  // Adjustments may come after the last reset, so only the upper limit is certain here. Each pass
  // sets the base to 2000 after its reset, and the join waits for the pass to finish, so the base
  // is exact.
  EXPECT_LE(control.CurrentTmmbr(), 2000u);
  EXPECT_EQ(control.BaseTmmbr(), 2000u);
}

}  // namespace
}  // namespace media_bandwidth_control_test

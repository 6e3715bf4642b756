// Hand-overs marked served while the process exits: perpetual threads (a
// serial queue's thread runs until the process ends) keep serving after
// main has returned and the static destructors run. The thread sanitizer
// build shows a use of anything those destructors tore down.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace step_clock_exit_test {

[[noreturn]] void ExitWhileAThreadServes() {
  // Leaked on purpose: the thread uses them until the process is gone.
  auto* running = new std::atomic<bool>(false);
  auto* count = new platform::os::HandOverCount();
  std::thread([running, count] {
    for (;;) {
      count->Posted();
      count->ServedOne();  // the last outstanding one: wakes the waiters
      running->store(true);
    }
  }).detach();
  if (!rtc_testing::WaitUntil([running] { return running->load(); }, 10000)) std::_Exit(2);
  std::exit(0);
}

TEST(StepClockExit, HandOversServedWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAThreadServes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace step_clock_exit_test

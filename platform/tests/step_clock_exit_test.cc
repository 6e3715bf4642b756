// Hand-overs marked served while the process exits: perpetual threads (a
// serial queue's thread runs until the process ends) keep serving after
// main has returned and the static destructors run. The thread sanitizer
// build shows a use of anything those destructors tore down.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/os/step_clock.h"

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
  // Until the thread serves (bounded: 10 s).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!running->load()) {
    if (std::chrono::steady_clock::now() > deadline) std::_Exit(2);
    std::this_thread::yield();
  }
  std::exit(0);
}

TEST(StepClockExit, HandOversServedWhileTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ExitWhileAThreadServes(), ::testing::ExitedWithCode(0), "");
}

}  // namespace step_clock_exit_test

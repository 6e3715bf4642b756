// The idle test of the virtual-time step: the state letter of /proc stat
// lines (names with spaces and parentheses), and a thread counted busy
// while it computes and idle once it waits.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "examples/loopback_call/process_idle.h"
#include "support/testing/wait_until.h"

namespace loopback {
namespace process_idle_test {
namespace {

TEST(ProcessIdleTest, StateFollowsTheLastParenthesis) {
  struct Case {
    const char* line;
    char state;
  };
  const Case cases[] = {
      {"123 (rtc_m_v) S 1 2 3", 'S'},
      {"124 (a) b) (c) R 1 2", 'R'},
      {"125 (name with spaces) D 0", 'D'},
      {"126 (cut", 0},
      {"127 (x)", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StatState(c.line, std::strlen(c.line)), c.state) << c.line;
}

TEST(ProcessIdleTest, AComputingThreadIsBusyAWaitingOneIsNot) {
  std::mutex lock;
  std::condition_variable wake;
  std::atomic<bool> spin{true};
  std::atomic<bool> spinning{false};
  bool done = false;
  std::thread worker([&] {
    spinning = true;
    while (spin.load()) {
    }
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return done; });
  });
  // A thread still being set up may wait on the library's locks: judge it
  // once it computes.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return spinning.load(); }));
  EXPECT_GE(BusyThreads(), 1) << "the spinning thread runs or waits for a processor";
  EXPECT_FALSE(WaitUntilIdle(20000, 500)) << "it never goes idle while it spins";
  spin = false;
  EXPECT_TRUE(WaitUntilIdle(30000000, 500)) << "waiting on its condition, it is idle";
  {
    std::lock_guard<std::mutex> hold(lock);
    done = true;
  }
  wake.notify_all();
  worker.join();
}

}  // namespace
}  // namespace process_idle_test
}  // namespace loopback

/*
 * Checks that the library's locks let the right threads in and keep the others out, and that the
 * manual clock moves only on command. The exclusion tests raise a plain int from four threads, so
 * an update lost to a missing lock would show in the final count.
 */
#include "transport/trox/critical_section.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"

namespace trox {
namespace {

TEST(CriticalSectionTest, OwnerMayLockAgain) {
  CriticalSection section;
  section.Lock();
  {
    CriticalSectionLock again(&section);  // must not deadlock
  }
  section.Unlock();
  CriticalSectionLock none(nullptr);  // a null section is a no-op holder
}

TEST(CriticalSectionTest, GuardsCountersAcrossThreads) {
  CriticalSection section;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        CriticalSectionLock hold(&section);
        ++counter;
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  EXPECT_EQ(counter, 40000);
}

TEST(RwLockTest, ReadersShareWritersExclude) {
  RwLock lock;
  {
    ReadLockGuard a(lock);
    std::atomic<bool> readerIn{false};
    // Joined while a is still held: if readers excluded each other, the join would hang.
    std::thread([&] {
      ReadLockGuard b(lock);  // a second reader gets in while one holds it
      readerIn = true;
    }).join();
    EXPECT_TRUE(readerIn.load());
  }
  int value = 0;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        WriteLockGuard w(lock);
        ++value;
      }
    });
  }
  for (std::thread& th : writers) {
    th.join();
  }
  EXPECT_EQ(value, 20000);
}

TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
  // The constructor takes microseconds, the other calls milliseconds.
  platform::os::ManualClock clock(100 * 1000);
  EXPECT_EQ(clock.NowMs(), 100u);
  clock.AdvanceMs(3);
  EXPECT_EQ(clock.NowMs(), 103u);
  // Setting may also move the time backwards, here from 103 to 7.
  clock.SetMs(7);
  EXPECT_EQ(clock.NowMs(), 7u);
  platform::os::Clock* steady = platform::os::Clock::Process();
  uint64_t a = steady->NowMs();
  // Equality is allowed, since both reads may fall in the same millisecond.
  EXPECT_GE(steady->NowMs(), a);
}

}  // namespace
}  // namespace trox

// A clock for tests of threads that pace themselves with mc_sleep_ms: the
// tick stands still until the test advances it, and a sleeping thread
// stays asleep until the tick reaches its wake-up time. The test sees how
// many threads sleep and for how long they asked, so it can step a paced
// loop one cycle at a time without depending on the scheduler. Release()
// lets every sleep return at once (advancing the tick by the time slept),
// so a thread that must leave its loop, to be stopped and joined, is never
// held back by the clock.
#ifndef DATACONF_CAPTURE_TESTING_STEPPED_CLOCK_H
#define DATACONF_CAPTURE_TESTING_STEPPED_CLOCK_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dataconf/mcs/mc_misc.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"

namespace cap_testing {

class SteppedClock : public platform::os::Clock {
 public:
  explicit SteppedClock(uint32_t start) : m_now(start) { mc_use_clock(this); }
  ~SteppedClock() override {
    Release();
    mc_use_clock(nullptr);
  }
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  uint32_t Now() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_now;
  }
  int64_t NowUs() const override { return static_cast<int64_t>(Now()) * 1000; }
  void SleepUs(int64_t us) override { Sleep(static_cast<uint32_t>(us / 1000)); }
  void Advance(uint32_t ms) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_now += ms;
    m_cond.notify_all();
  }
  // Every sleep, now and later, returns at once.
  void Release() {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_released = true;
    m_cond.notify_all();
  }
  // Waits (real time, bounded) until `count` sleeps have begun in total.
  bool WaitSleeps(size_t count) {
    std::unique_lock<std::mutex> hold(m_mutex);
    return m_cond.wait_for(hold, std::chrono::milliseconds(rtc_testing::kPatienceMs),
                           [&] { return m_sleeps.size() >= count; });
  }
  // The durations asked for, in order.
  std::vector<uint32_t> Sleeps() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sleeps;
  }
  size_t SleepCount() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sleeps.size();
  }
  // Advances to the wake-up time of the latest sleep and waits until the
  // sleeper has come back for its next sleep: one paced cycle.
  bool Step() {
    size_t next = 0;
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      if (m_sleeps.empty()) return false;
      m_now = m_lastWake;
      next = m_sleeps.size() + 1;
      m_cond.notify_all();
    }
    return WaitSleeps(next);
  }

 private:
  void Sleep(uint32_t ms) {
    std::unique_lock<std::mutex> hold(m_mutex);
    const uint32_t wake = m_now + ms;
    m_sleeps.push_back(ms);
    m_lastWake = wake;
    m_cond.notify_all();
    if (m_released) {
      m_now = wake;
      return;
    }
    m_cond.wait(hold, [&] { return m_released || static_cast<int32_t>(m_now - wake) >= 0; });
  }

  mutable std::mutex m_mutex;
  std::condition_variable m_cond;
  uint32_t m_now;
  uint32_t m_lastWake = 0;
  bool m_released = false;
  std::vector<uint32_t> m_sleeps;
};

}  // namespace cap_testing

#endif  // DATACONF_CAPTURE_TESTING_STEPPED_CLOCK_H

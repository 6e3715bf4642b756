// The platform's time, as the dispatch queues, semaphores and codec sessions
// of the stand-ins see it: wall-clock milliseconds, and timed waits bounded on
// that clock.
//
// In the default real mode the clock reads CLOCK_REALTIME and a timed wait
// sleeps on the monotonic clock for the time left. Tests switch the clock to
// virtual mode: time then stands still until a test advances it, and a wait
// with a deadline ends only when the test has moved the clock past it (or the
// waiter's condition came true). A test can wait (in real time, with a
// generous bound) until a given number of threads sleep on the virtual clock,
// read their earliest deadline and advance exactly to it, so "a hang costs at
// most N ms" is checked without sleeps and without depending on how fast the
// machine is.
//
// All functions may be called from any thread. Switching modes while threads
// wait is a test's own business: it wakes them so they re-read the clock.
#ifndef PLATFORM_OS_PLATFORM_CLOCK_H
#define PLATFORM_OS_PLATFORM_CLOCK_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Deadline of a wait without time limit.
constexpr int64_t kPlatformWaitForever = INT64_MAX;

// Milliseconds of the platform clock.
int64_t PlatformNowMs();

// Waits on `cv`, with `lock` held on entry and on return, until
// ready(context) is true or the platform clock reaches `deadline_ms`.
// Answers ready(context) as it stands on return. Whoever makes the condition
// true must notify `cv` while holding the lock's mutex.
bool PlatformWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       int64_t deadline_ms, bool (*ready)(void*), void* context);

// The same with any callable condition (no allocation: the callable stays on
// the caller's stack).
template <typename Ready>
bool PlatformWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       int64_t deadline_ms, Ready ready) {
  return PlatformWaitUntil(
      lock, cv, deadline_ms, [](void* p) { return (*static_cast<Ready*>(p))(); }, &ready);
}

// Test controls.
// Virtual mode starting at `start_ms`; every waiting thread is woken.
void PlatformClockSetVirtual(int64_t start_ms);
// Back to the real clock; every waiting thread is woken.
void PlatformClockSetReal();
bool PlatformClockIsVirtual();
// Moves the virtual clock forward and wakes every waiter whose deadline has
// come. Ignored in real mode or for a negative step.
void PlatformClockAdvanceMs(int64_t ms);
// Threads waiting with a deadline on the virtual clock, and the earliest of
// their deadlines (kPlatformWaitForever when none).
int32_t PlatformClockSleepers();
int64_t PlatformClockNextDeadlineMs();
// Blocks the caller, at most `real_timeout_ms` of real time, until at least
// `count` threads wait with a deadline on the virtual clock; answers whether
// they do.
bool PlatformClockAwaitSleepers(int32_t count, int64_t real_timeout_ms);
// Blocks the caller, at most `real_timeout_ms` of real time, until a thread
// waits on the virtual clock with exactly the deadline `deadline_ms`.
bool PlatformClockAwaitSleeperUntil(int64_t deadline_ms, int64_t real_timeout_ms);

}  // namespace platform

#endif  // PLATFORM_OS_PLATFORM_CLOCK_H

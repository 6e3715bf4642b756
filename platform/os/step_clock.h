// The process's one clock: what every layer's timed logic reads and waits
// on, and the bookkeeping that lets a step-mode driver run the whole process
// (audio, video, transport, data conference) on virtual time.
//
// Clock: ClockNowUs() is the monotonic clock, or, while a virtual clock is
// set (the virtual audio device in step mode, the example caller's
// virtual-time call, tests), a value that only the driver moves, so every
// time stamp, interval and delay measured inside follows the driver. Objects
// that take a clock for their tests take a `platform::os::Clock*` (the one
// interface; null or Clock::Process() means this clock) and tests pass a
// ManualClock. The data conference alone keeps real time under a step
// driver: its default is Clock::Monotonic().
//
// Waits: a thread that waits for a time (a period, a timer, a time-out)
// waits through ClockWaitUntilUs / ClockSleepUs / ClockCondition. On the
// monotonic clock that is an ordinary timed wait. On virtual time the thread
// sleeps until the driver moves the clock to its deadline: the driver wakes
// the sleepers one at a time, earliest deadline first, and lets each finish
// what it set off before it wakes the next, so threads that are due at one
// instant run in one order on every run.
//
// Hand-overs: a thread that wakes another to work on what it produced counts
// the hand-over (HandOverCount, or implicitly through ClockCondition and the
// product's events); the woken thread holds it until it blocks again. A
// driver that ran one step then waits with WaitForHandOversServed until
// everything the step set off, thread after thread, has run: the step is
// over, and what happens next depends only on the next step. Outside step
// mode nobody waits; a hand-over costs two atomic operations.
#ifndef PLATFORM_OS_STEP_CLOCK_H
#define PLATFORM_OS_STEP_CLOCK_H

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/wake_count.h"

namespace platform {
namespace os {

// A deadline that never comes: the wait ends only on its condition.
constexpr int64_t kClockNoDeadline = INT64_MAX;

// Microseconds: the virtual clock while one is set, else CLOCK_MONOTONIC.
int64_t ClockNowUs();
inline int64_t ClockNowMs() { return ClockNowUs() / 1000; }
// Wall-clock microseconds since 1970 for what is stamped with the date
// (capture times, NTP times, seeds): CLOCK_REALTIME, or on virtual time a
// fixed date plus the virtual clock, the same on every run.
int64_t ClockWallUs();
// True while a virtual clock is set.
bool ClockIsVirtual();
// Sets the virtual clock (turning it on) to `nowUs`, which must not be
// behind its current value (a smaller value is ignored; 0 on success, -1
// when ignored). Sleepers whose deadline it passes are woken all at once
// (drivers that want them in order use RunVirtualClockUntilUs). Any thread.
int SetVirtualClockUs(int64_t nowUs);
// Turns virtual time on at `nowUs` whatever it was (tests that start over).
void ResetVirtualClockUs(int64_t nowUs);
// Back to the monotonic clock; every thread waiting on the clock is woken
// and reads it again.
void ClearVirtualClock();

// The local date and time, field by field, for stamps people read (log
// lines).
struct ClockLocalTime {
  uint32_t year = 0;
  uint32_t month = 0;    // 1..12
  uint32_t weekDay = 0;  // 0..6, Sunday 0
  uint32_t day = 0;      // 1..31
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t millisecond = 0;
};

// The one clock interface: what an object reads, sleeps on and stamps with
// when tests hand it a clock of their own. Any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowUs() const = 0;
  int64_t NowMs() const { return NowUs() / 1000; }
  // Suspends the calling thread for `us` of this clock (nothing when
  // `us` <= 0). By default a sleep on the process clock (ClockSleepUs): on
  // virtual time it lasts until the driver moves the clock past it.
  virtual void SleepUs(int64_t us);
  // The local date and time; false, `out` untouched, when it cannot be
  // converted. By default the machine's real local time, on virtual time
  // too: a log stamped with it lines up with the logs of other programs.
  virtual bool LocalTime(ClockLocalTime* out) const;

  // The process clock above; never null, never destroyed.
  static Clock* Process();
  // CLOCK_MONOTONIC and real sleeps whatever the process clock does, for a
  // layer that keeps real time while a step driver runs the rest on virtual
  // time (the data conference); never null, never destroyed.
  static Clock* Monotonic();
  // The date, ClockWallUs (CLOCK_REALTIME, or on virtual time the fixed
  // date plus the virtual clock), for what has always been timed with the
  // date; sleeps on the process clock. Never null, never destroyed.
  static Clock* Wall();
};

// A clock that moves only when told to (tests, simulations). Any thread.
// A sleep on it is a sleep on the process clock, or, made with
// kSleepAdvances, moves this clock forward by the time asked, counts it
// (SleptUs) and yields the processor: a thread's idle waits then cost no
// real time.
class ManualClock : public Clock {
 public:
  enum SleepMode { kSleepOnProcessClock, kSleepAdvances };
  explicit ManualClock(int64_t startUs = 0, SleepMode sleep = kSleepOnProcessClock)
      : nowUs_(startUs), sleep_(sleep) {}
  int64_t NowUs() const override { return nowUs_.load(); }
  void SleepUs(int64_t us) override;
  void SetUs(int64_t us) { nowUs_.store(us); }
  void SetMs(int64_t ms) { nowUs_.store(ms * 1000); }
  void AdvanceUs(int64_t us) { nowUs_.fetch_add(us); }
  void AdvanceMs(int64_t ms) { nowUs_.fetch_add(ms * 1000); }
  // Microseconds slept on it with kSleepAdvances.
  int64_t SleptUs() const { return sleptUs_.load(); }

 private:
  std::atomic<int64_t> nowUs_;
  std::atomic<int64_t> sleptUs_{0};
  const SleepMode sleep_;
};

// ---- waiting on the clock ----

// Waits on `cv`, with `lock` held on entry and on return, until ready(context)
// or the clock reaches `deadlineUs` (kClockNoDeadline: no time limit).
// Answers ready(context) as it stands on return. Whoever makes the condition
// true notifies `cv` holding the lock's mutex (or counts a hand-over first).
bool ClockWaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      int64_t deadlineUs, bool (*ready)(void*), void* context);
template <typename Ready>
bool ClockWaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      int64_t deadlineUs, Ready ready) {
  return ClockWaitUntilUs(
      lock, cv, deadlineUs, [](void* p) { return (*static_cast<Ready*>(p))(); }, &ready);
}
// The same over a POSIX mutex (held once by the caller) and a condition that
// reads CLOCK_MONOTONIC.
bool ClockWaitUntilUs(pthread_mutex_t* mutex, pthread_cond_t* cond, int64_t deadlineUs,
                      bool (*ready)(void*), void* context);
// Sleeps `us` on the clock.
void ClockSleepUs(int64_t us);
// A deadline `ms` from now on the clock (saturating).
int64_t ClockDeadlineAfterMs(int64_t ms);

// A condition variable whose waits follow the clock and whose notifications
// count as hand-overs while a waiter sleeps, so a driver waits for the work
// they set off. Used with a std::mutex, like std::condition_variable.
class ClockCondition {
 public:
  void notify_one();
  void notify_all();
  // Until ready() or the deadline; answers ready().
  template <typename Ready>
  bool WaitUntilUs(std::unique_lock<std::mutex>& lock, int64_t deadlineUs, Ready ready) {
    return WaitImpl(lock, deadlineUs, [](void* p) { return (*static_cast<Ready*>(p))(); },
                    &ready);
  }
  template <typename Ready>
  bool WaitForMs(std::unique_lock<std::mutex>& lock, int64_t ms, Ready ready) {
    return WaitUntilUs(lock, ClockDeadlineAfterMs(ms), ready);
  }
  template <typename Ready>
  void Wait(std::unique_lock<std::mutex>& lock, Ready ready) {
    WaitUntilUs(lock, kClockNoDeadline, ready);
  }
  // One wait of at most `ms` (a loop around it checks its own condition).
  void WaitOnceForMs(std::unique_lock<std::mutex>& lock, int64_t ms);

 private:
  bool WaitImpl(std::unique_lock<std::mutex>& lock, int64_t deadlineUs, bool (*ready)(void*),
                void* context);
  std::condition_variable cv_;
  WakeCount wakes_;
};

// Millisecond forms, for the dispatch queues and codec sessions whose
// deadlines are counted in milliseconds (kClockNoDeadline: none).
template <typename Ready>
bool ClockWaitUntilMs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      int64_t deadlineMs, Ready ready) {
  const int64_t deadlineUs =
      deadlineMs >= kClockNoDeadline / 1000 ? kClockNoDeadline : deadlineMs * 1000;
  return ClockWaitUntilUs(lock, cv, deadlineUs, ready);
}

// ---- hand-overs ----

// One consumer's count of hand-overs not yet taken.
class HandOverCount {
 public:
  // Producer: call before waking the consumer.
  void Posted();
  // Consumer: call when it wakes, before it looks for work; answers the
  // hand-overs it now serves (possibly 0).
  uint32_t Take();
  // Consumer: call once the work found after Take() is done.
  static void Served(uint32_t taken);
  // For a queue that serves its hand-overs one at a time (a message queue):
  // call once one of them is done, instead of Take() and Served().
  void ServedOne();

 private:
  std::atomic<uint32_t> posted_{0};
};

// Counts one hand-over for a thread that will hold it (HoldHandOvers(1)):
// a thread being started, for instance.
void PostHandOver();
// pthread_create, the new thread's first run counting as a hand-over it
// holds until it first blocks on the clock (or ends): a step driver waits
// for what a thread started in a step does first. For threads whose waits
// go through the clock (or a FIFO semaphore).
int ClockThreadCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                      void* arg);
// The calling thread holds `count` hand-overs (it was woken to work): they
// are served the next time it blocks on the clock (ClockWaitUntilUs and the
// waits built on it), or when it ends.
void HoldHandOvers(uint32_t count);
// Serves what the calling thread holds (a thread about to block outside the
// clock's waits, for instance on a queue of its own).
void ServeHeldHandOvers();

// Waits until every hand-over of the process was served, for at most
// `boundMs` milliseconds of real time: true when they all were. The
// caller's own hand-overs are served first: it blocks here, and a driver
// woken to work (by a latch, say) would otherwise wait for itself.
bool WaitForHandOversServed(int64_t boundMs);
// Hand-overs posted and not yet served (diagnostics and tests).
uint32_t HandOversOutstanding();
// Hand-overs the calling thread holds (diagnostics and tests).
uint32_t HandOversHeld();

// ---- the driver ----

// Moves the virtual clock to `targetUs`: the sleepers due by then are woken
// one at a time, earliest deadline first (ties in the order of their
// threads' names, then in the order they began to sleep), the clock standing at each one's deadline, and each wake-up's
// hand-overs are served before the next. False when virtual time is off,
// `targetUs` is behind the clock, or a wake-up's work did not finish within
// `boundMs` of real time.
bool RunVirtualClockUntilUs(int64_t targetUs, int64_t boundMs);
// Tests: moves the virtual clock `ms` forward, waking every sleeper due by
// then at once. Ignored in real time or for a negative step.
void AdvanceVirtualClockMs(int64_t ms);
// Threads sleeping with a deadline on the virtual clock, and the earliest
// deadline (kClockNoDeadline when none; the millisecond form too).
int32_t ClockSleepers();
int64_t ClockNextDeadlineUs();
int64_t ClockNextDeadlineMs();
// Blocks the caller (serving what it holds, as a driver), at most
// `realTimeoutMs` of real time, until at least `count` threads sleep with a
// deadline on the virtual clock.
bool ClockAwaitSleepers(int32_t count, int64_t realTimeoutMs);
// The same until a thread sleeps with exactly the deadline `deadlineUs`.
bool ClockAwaitSleeperUntilUs(int64_t deadlineUs, int64_t realTimeoutMs);

}  // namespace os
}  // namespace platform

#endif  // PLATFORM_OS_STEP_CLOCK_H

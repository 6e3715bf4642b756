// Named worker threads of the video network layer.
//
// A ThreadWrapper calls its run function in a loop on a POSIX thread of its
// own until the function returns false or the thread is told to stop. The
// layer runs one per connection (the 3 ms process turn), per down stream
// (frame output, packet input) and per timed event (lmr_event.h).
//
// These are the layer's names over the product's one thread family
// (support/thread/rtc_thread.h), which absorbs the Linux facts: 15-byte
// kernel names, priorities clamped to the time-sharing policy's range (so
// starting never needs privileges), scheduling applied by the new thread
// to itself. The layer's own log texts go through its log.
#ifndef TRANSPORT_LUMORA_LMR_THREAD_H
#define TRANSPORT_LUMORA_LMR_THREAD_H

#include <cstdint>

#include "platform/os/step_clock.h"
#include "support/thread/rtc_thread.h"

namespace Lumora {

// Called in a loop on the thread; true asks to be called again.
typedef rtc_thread::RunFunction ThreadRunFunction;

enum ThreadPriority : uint32_t {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};

// Longest name kept (a 64-byte field); the kernel sees the first 15 bytes.
constexpr uint32_t kThreadNameMax = rtc_thread::kThreadNameMax;
// Stop polls the end of the loop this often, sleeping between polls.
constexpr uint32_t kThreadStopPolls = rtc_thread::kThreadStopPolls;
constexpr uint32_t kThreadStopPollUs = rtc_thread::kThreadStopPollUs;
constexpr uint32_t kThreadStartWaitMs = rtc_thread::kThreadStartWaitMs;
constexpr uint32_t kThreadStackBytes = rtc_thread::kThreadStackBytes;

class ThreadWrapper {
 public:
  // A new, stopped thread object, or null. `name` may be null (no name).
  // `clock` paces Stop's polling; null uses platform::os::Clock::Process().
  static ThreadWrapper* CreateThread(ThreadRunFunction runFunction, void* argument,
                                     uint32_t priority, const char* name,
                                     platform::os::Clock* clock = nullptr);

  // Does not stop the thread: stop it first.
  virtual ~ThreadWrapper() = default;
  // Ends the loop after the current call of the run function.
  virtual void SetNotAlive() = 0;
  // Starts the thread and waits (up to 10 s) until it runs; false when
  // there is no run function or the thread could not be created.
  virtual bool Start() = 0;
  // Ends the loop and waits for it: true once it has ended, false after
  // about 10 s (5000 polls 2 ms apart) when the run function never returns.
  virtual bool Stop() = 0;
  // True when called from the thread's own loop.
  virtual bool IsCallingThread() const = 0;
};

// Ends `thread`'s loop and waits until it has ended, however long that
// takes. A loop still running when Stop gives up is late, not gone: its
// owner must not free what the loop uses, so it is reported (`owner` names
// it in the log) and waited for again. True when it ended within Stop's
// first bound. Called from the loop itself it only ends the loop (after
// the current call) and answers false.
bool StopWaitingForLate(ThreadWrapper* thread, const char* owner);

// Tests: while one lives, the layer's threads on the system clock give a
// loop `realMs` of real time to end before Stop gives up (10 s otherwise),
// so a late loop is seen without waiting 10 s.
class ScopedStopBoundForTesting {
 public:
  explicit ScopedStopBoundForTesting(uint32_t realMs);
  ~ScopedStopBoundForTesting();
  ScopedStopBoundForTesting(const ScopedStopBoundForTesting&) = delete;
  ScopedStopBoundForTesting& operator=(const ScopedStopBoundForTesting&) = delete;

 private:
  uint32_t previous_;
};

class ThreadLinux : public ThreadWrapper {
 public:
  ThreadLinux(ThreadRunFunction runFunction, void* argument, uint32_t priority,
              const char* name, platform::os::Clock* clock);
  ~ThreadLinux() override = default;
  ThreadLinux(const ThreadLinux&) = delete;
  ThreadLinux& operator=(const ThreadLinux&) = delete;

  // Second step of creation; nothing can fail in it any more.
  bool Construct() { return true; }

  void SetNotAlive() override { thread_.SetNotAlive(); }
  bool Start() override { return thread_.Start(); }
  bool Stop() override;
  bool IsCallingThread() const override { return thread_.IsCallingThread(); }

  // Whether the run loop has ended (or never started).
  bool IsDead() const { return thread_.IsDead(); }
  // However fast the clock runs, Stop gives the loop 10 s of real time to
  // end before it gives up; a test whose loop never ends by itself may
  // shorten that wait.
  void SetStopRealMsForTesting(uint32_t realMs) { stopRealMs_ = realMs; }
  const char* Name() const { return thread_.Name(); }

  // Where the layer's threads write their lines (the layer's log).
  static const rtc_thread::ThreadLog* Log();

 private:
  static void SleepOnClock(void* clock, uint32_t us);

  rtc_thread::Thread thread_;
  platform::os::Clock* clock_;
  uint32_t stopRealMs_ = rtc_thread::kThreadStopRealMs;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_THREAD_H

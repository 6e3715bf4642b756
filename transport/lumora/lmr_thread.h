// Named worker threads of the video network layer.
//
// A ThreadWrapper calls its run function in a loop on a POSIX thread of its
// own until the function returns false or the thread is told to stop. The
// layer runs one per connection (the 3 ms process turn), per down stream
// (frame output, packet input) and per timed event (lmr_event.h).
//
// Scheduling on Linux: the thread asks for the default time-sharing policy
// and a priority clamped to that policy's range, so starting never needs
// privileges; the priority levels 1 to 5 are accepted and logged, and with
// the time-sharing policy they all land on its one priority.
#ifndef TRANSPORT_LUMORA_LMR_THREAD_H
#define TRANSPORT_LUMORA_LMR_THREAD_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "transport/lumora/lmr_clock.h"

namespace Lumora {

class EventWrapper;

// Called in a loop on the thread; true asks to be called again.
typedef bool (*ThreadRunFunction)(void* argument);

enum ThreadPriority : uint32_t {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};

// Longest name kept (a 64-byte field); the kernel sees the first 15 bytes.
constexpr uint32_t kThreadNameMax = 63;
// Stop polls the end of the loop this often, sleeping between polls.
constexpr uint32_t kThreadStopPolls = 5000;
constexpr uint32_t kThreadStopPollUs = 2000;
constexpr uint32_t kThreadStartWaitMs = 10000;
constexpr uint32_t kThreadStackBytes = 1024 * 1024;

class ThreadWrapper {
 public:
  // A new, stopped thread object, or null. `name` may be null (no name).
  // `clock` paces Stop's polling; null uses LmrClock::System().
  static ThreadWrapper* CreateThread(ThreadRunFunction runFunction, void* argument,
                                     uint32_t priority, const char* name,
                                     LmrClock* clock = nullptr);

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
  // Cancels the thread; false only when the cancel fails.
  virtual bool Kill() = 0;
};

class ThreadLinux : public ThreadWrapper {
 public:
  ThreadLinux(ThreadRunFunction runFunction, void* argument, uint32_t priority,
              const char* name, LmrClock* clock);
  ~ThreadLinux() override;
  ThreadLinux(const ThreadLinux&) = delete;
  ThreadLinux& operator=(const ThreadLinux&) = delete;

  // Second step of creation: the start event and the attributes.
  bool Construct();

  void SetNotAlive() override;
  bool Start() override;
  bool Stop() override;
  bool Kill() override;

  // Whether the run loop has ended (or never started).
  bool IsDead() const { return dead_.load(); }
  const char* Name() const { return name_; }

 private:
  static void* StartRoutine(void* self);
  // The loop on the new thread.
  void Run();
  // Applies the scheduling on the new thread; its pthread result.
  int ApplyScheduling();

  ThreadRunFunction runFunction_;
  void* argument_;
  std::atomic<bool> alive_{false};
  std::atomic<bool> dead_{true};
  uint32_t priority_;
  EventWrapper* startEvent_ = nullptr;
  char name_[kThreadNameMax + 1] = {};
  bool hasName_ = false;
  pthread_attr_t attributes_;
  bool attributesReady_ = false;
  pthread_t handle_ = 0;
  bool hasHandle_ = false;
  LmrClock* clock_;
  // Written by the new thread before it signals the start event.
  int schedResult_ = 0;
  int policy_ = SCHED_OTHER;
  int schedPriority_ = 0;
  int minPriority_ = 0;
  int maxPriority_ = 0;
};

}  // namespace Lumora

#endif  // TRANSPORT_LUMORA_LMR_THREAD_H

// Relative timers: call a function after a delay in milliseconds, once or
// periodically. All timers of the process share one facility, a wheel of 100
// slots of 10 ms that the thread "Timer_DoThreadFunc" advances, so one
// revolution is one second; longer delays count down whole revolutions
// ("laps"). A delay of d ms is ceil(d / 10) steps (0 counts as 1 ms).
//
// Callbacks run on the timer thread with no lock of the facility held, so a
// callback may take its own locks and may start, stop, test and free timers
// (its own included) while other threads do the same. Stopping or freeing a
// timer from another thread while its callback runs waits for that callback
// to return (no call of a timer starts or is still running once its stop or
// free returned, so its user data may go right then): the thread that stops
// or frees a timer must not hold a lock that timer's callback takes.
//
// The QARN_ functions work on the process-wide wheel, whose thread reads the
// process clock. RelTimerWheel itself takes any clock and can be driven
// without a thread (Poll/Tick), which is how tests and benchmarks run timers
// on virtual time.
#ifndef SUPPORT_MSG_REL_TIMER_H
#define SUPPORT_MSG_REL_TIMER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Timer kinds.
#define QARN_RELTIMER_PERIODIC 0
#define QARN_RELTIMER_ONESHOT 1
#define QARN_RELTIMER_ONESHOT_FREE 2  // released by the facility after firing

typedef void (*QARN_RelTimerCallback)(void* user);

// Entry of a timer in one slot list of the wheel (internal to the wheel).
typedef struct QARN_RelTimerLink {
  struct QARN_RelTimerLink* prev;
  struct QARN_RelTimerLink* next;
} QARN_RelTimerLink;

// One timer, made by QARN_CreateRelTimer and owned by its creator until
// freed. Read its fields only for diagnostics; the wheel changes them under
// its lock.
typedef struct QARN_RelTimer {
  QARN_RelTimerCallback callback;
  int32_t kind;         // 0 periodic, 1 one-shot, 2 one-shot freed after firing
  uint32_t delay;       // ms of the last start, 0 replaced by 1
  void* user;           // given to the last start, passed to the callback
  int32_t laps;         // whole revolutions still to pass before firing
  int32_t slot;         // slot of the last arming, 101 while never started
  const char* name;     // the caller's text, not copied: it must outlive the timer
  QARN_RelTimerLink link;  // armed when linked into its slot's list
} QARN_RelTimer;

// A new timer, not armed; null for a null callback or name, a kind outside
// 0..2, or short memory. The first call starts the facility's thread.
QARN_RelTimer* QARN_CreateRelTimer(QARN_RelTimerCallback callback, int32_t kind, const char* name);
// Arms (or re-arms) the timer with `delayMs` and `user`. 0; -1 for null; -2
// while the facility's thread is not started.
int32_t QARN_StartRelTimer(QARN_RelTimer* timer, uint32_t delayMs, void* user);
// Disarms it; safe from inside its own callback. 0; -1 for null or a timer
// that was never started.
int32_t QARN_StopRelTimer(QARN_RelTimer* timer);
// 1 while armed (also inside its own callback, unless stopped there); else 0.
// Other threads see a periodic timer whose callback runs as armed, a
// one-shot one as not.
int32_t QARN_IsRelTimerRunning(QARN_RelTimer* timer);
// Disarms and releases the timer; from inside its own callback the release
// waits until the callback returned. 0; -1 for null. The handle is dead after.
int32_t QARN_FreeRelTimer(QARN_RelTimer* timer);

#ifdef __cplusplus
}  // extern "C"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "platform/os/step_clock.h"

// The timer facility: 100 slot lists, the current slot, and the calls in
// flight. Every operation holds one lock, which a batch of steps lets go
// around each callback; one thread at a time (the driver: the timer thread,
// or a test's) processes batches.
class RelTimerWheel {
 public:
  static constexpr int32_t kSlots = 100;
  static constexpr uint32_t kStepMs = 10;
  static constexpr int32_t kNeverStarted = 101;

  // A facility reading `clock` in milliseconds (null: the process clock; a
  // clock given outlives the wheel). It starts in the not-started state:
  // creating fails and starting gives -2 until MarkStarted or StartThread.
  explicit RelTimerWheel(platform::os::Clock* clock = nullptr);
  // Ends its thread, if any, and releases nothing but its lock: timers
  // belong to their creators.
  ~RelTimerWheel();
  RelTimerWheel(const RelTimerWheel&) = delete;
  RelTimerWheel& operator=(const RelTimerWheel&) = delete;

  // The wheel of the process, created on first use with the process clock
  // and its thread started; never destroyed. Its thread, once stopped by
  // StopProcessThread, starts again when a timer is next started.
  static RelTimerWheel& Process();
  // Ends the process wheel's thread and waits for it (a library unload
  // leaves no thread); nothing when the wheel was never made. Timers still
  // armed fire once the thread is back. Not from a timer callback.
  static void StopProcessThread();

  // Leaves the not-started state without a thread; the caller then drives
  // the wheel with Poll or Tick. Also resets the reference time to now.
  void MarkStarted();
  // Leaves the not-started state and starts "Timer_DoThreadFunc". 0 or the
  // thread creation's error.
  int StartThread();

  QARN_RelTimer* Create(QARN_RelTimerCallback callback, int32_t kind, const char* name);
  int32_t Start(QARN_RelTimer* timer, uint32_t delayMs, void* user);
  int32_t Stop(QARN_RelTimer* timer);
  int32_t IsRunning(QARN_RelTimer* timer);
  int32_t Free(QARN_RelTimer* timer);

  // One round of the timer thread: reads the clock, processes the whole
  // steps that passed since the reference time (firing due timers), and
  // answers how many ms to wait before the next round.
  uint32_t Poll();
  // Processes `steps` steps at once (a batch). A batch started on another
  // thread is waited for; one started from a callback runs within the
  // batch that called it.
  void Tick(uint32_t steps);

  // Slot of the last processed step (0..99).
  uint32_t CurrentSlot();
  // Timers created and not yet released (diagnostics and tests).
  uint32_t LiveTimers();
  // Steps processed since the facility was made (diagnostics, drift checks).
  uint64_t StepsProcessed();

 private:
  struct Slot {
    QARN_RelTimerLink head;  // circular list; head.next is the first entry
    uint32_t count;
  };

  static uint32_t StepsOf(uint32_t delayMs);
  uint64_t NowMs() const;
  static void* ThreadMain(void* self);
  void ThreadLoop();
  // Starts the thread again after StopThread (a wheel that had one).
  void ResumeThread();
  void StopThread();
  void Arm(QARN_RelTimer* timer, uint32_t slot, int32_t laps);
  void Unlink(QARN_RelTimer* timer);
  void StopLocked(QARN_RelTimer* timer);
  void Release(QARN_RelTimer* timer);
  void WalkSlot(uint32_t base, uint32_t batch);

  // One callback in flight, on the driver's stack (nested batches stack
  // them). Stop and Free mark it; the walk reads the marks once the
  // callback returned.
  struct Firing {
    QARN_RelTimer* timer = nullptr;
    bool stop = false;  // not re-armed: stopped or restarted meanwhile
    bool free = false;  // released once the callback returned
    Firing* outer = nullptr;
  };
  Firing* FiringOf(const QARN_RelTimer* timer) const;
  bool OnDriver() const;
  // Lock held: waits until `timer`'s callback returned, unless it runs on
  // the calling thread (a callback acting on itself or on an outer call).
  void WaitFiringDone(const QARN_RelTimer* timer);

  // Read in milliseconds.
  platform::os::Clock* const clock_;

  pthread_mutex_t lock_;
  // Broadcast when a callback returned and when a batch ended.
  pthread_cond_t changed_;
  bool notStarted_ = true;
  uint32_t current_ = 0;
  uint64_t reference_ = 0;  // the timer thread's reference time R
  Slot slots_[kSlots];
  uint32_t tickDepth_ = 0;  // batches in progress on the driver (nested from callbacks)
  pthread_t driver_{};      // valid while tickDepth_ > 0
  uint32_t live_ = 0;
  uint64_t stepsProcessed_ = 0;

  Firing* firing_ = nullptr;  // innermost call in flight

  pthread_t thread_{};
  // The thread's stop: asked under waitMutex_, which its waits release.
  std::mutex threadMutex_;  // serialises start and stop of the thread
  std::mutex waitMutex_;
  platform::os::ClockCondition wake_;
  bool threadStop_ = false;  // under waitMutex_
  bool threadRuns_ = false;  // under threadMutex_
  std::atomic<bool> threadStopped_{false};
};

#endif  // __cplusplus

#endif  // SUPPORT_MSG_REL_TIMER_H

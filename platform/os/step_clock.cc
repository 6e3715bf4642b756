#include "platform/os/step_clock.h"

#include <errno.h>
#include <sched.h>
#include <time.h>

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace platform {
namespace os {

namespace {

// -1: no virtual clock.
std::atomic<int64_t> g_virtualUs{-1};
// Moves on every switch between real and virtual time: a wait that began in
// the other mode ends and lets its caller read the clock again.
std::atomic<uint64_t> g_epoch{0};

std::atomic<uint32_t> g_outstanding{0};

// Static storage, never destroyed: perpetual threads (the "main queue" among
// them) mark hand-overs served while the process exits, after the static
// destructors have run.
struct ServedSignal {
  std::mutex lock;
  std::condition_variable cv;
};
ServedSignal& TheServedSignal() {
  alignas(ServedSignal) static unsigned char storage[sizeof(ServedSignal)];
  static ServedSignal* const signal = new (storage) ServedSignal();
  return *signal;
}

int64_t MonotonicUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Sleeps `us` of real time, serving first what the thread holds (it
// blocks).
void RealSleepUs(int64_t us) {
  if (us <= 0) return;
  ServeHeldHandOvers();
  struct timespec left;
  left.tv_sec = static_cast<time_t>(us / 1000000);
  left.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// ---- sleepers on virtual time ----

// One thread waiting with a deadline on the virtual clock. `pins` counts
// wake-ups in flight: the record (and the waiter's mutex and condition it
// reaches through `wake`) must stay until they are done.
struct Sleeper {
  int64_t deadline = 0;
  const char* thread = "";  // the sleeping thread's name
  uint64_t seq = 0;
  void (*wake)(void*) = nullptr;
  void* context = nullptr;
  int32_t pins = 0;
  bool woken = false;   // by the clock: the deadline came
  bool posted = false;  // the wake-up counted a hand-over for the sleeper
  Sleeper* next = nullptr;
  Sleeper* prev = nullptr;
};

struct SleeperList {
  std::mutex mutex;  // a leaf: never held while a waiter's mutex is taken
  std::condition_variable changed;
  Sleeper* head = nullptr;
  int32_t count = 0;
  uint64_t seq = 0;
};

SleeperList& Sleepers() {
  static SleeperList* list = new SleeperList;  // outlives every static user
  return *list;
}

void AddSleeper(SleeperList& s, Sleeper* sleeper) {
  sleeper->seq = ++s.seq;
  sleeper->next = s.head;
  if (s.head != nullptr) s.head->prev = sleeper;
  s.head = sleeper;
  ++s.count;
  s.changed.notify_all();
}

void RemoveSleeper(SleeperList& s, Sleeper* sleeper) {
  if (sleeper->prev != nullptr) {
    sleeper->prev->next = sleeper->next;
  } else {
    s.head = sleeper->next;
  }
  if (sleeper->next != nullptr) sleeper->next->prev = sleeper->prev;
  sleeper->next = sleeper->prev = nullptr;
  --s.count;
  s.changed.notify_all();
}

void PostOne() { g_outstanding.fetch_add(1, std::memory_order_acq_rel); }

// Wakes the chosen sleepers without holding the list's lock while their
// mutexes are taken (a waiter takes its own mutex, then the list's).
void WakeChosen(SleeperList& s, std::unique_lock<std::mutex>& listLock,
                const std::vector<Sleeper*>& chosen) {
  listLock.unlock();
  for (Sleeper* sleeper : chosen) sleeper->wake(sleeper->context);
  listLock.lock();
  for (Sleeper* sleeper : chosen) --sleeper->pins;
  s.changed.notify_all();
}

// Marks `sleeper` woken by the clock; when `post`, the wake-up counts as a
// hand-over the sleeper holds until it blocks again.
void Choose(Sleeper* sleeper, bool post, std::vector<Sleeper*>* chosen) {
  if (sleeper->woken) return;
  sleeper->woken = true;
  ++sleeper->pins;
  if (post) {
    sleeper->posted = true;
    PostOne();
  }
  chosen->push_back(sleeper);
}

void WakeAll(bool post, int64_t dueBy) {
  SleeperList& s = Sleepers();
  std::unique_lock<std::mutex> hold(s.mutex);
  std::vector<Sleeper*> chosen;
  for (Sleeper* it = s.head; it != nullptr; it = it->next) {
    if (it->deadline <= dueBy) Choose(it, post, &chosen);
  }
  WakeChosen(s, hold, chosen);
}

// ---- what a thread holds ----

struct Held {
  uint32_t count = 0;
  ~Held() {
    // A thread that ends serves what it held.
    HandOverCount::Served(count);
    count = 0;
  }
};
thread_local Held t_held;

// The calling thread's name, read once it has one: sleepers due at one
// instant wake in the order of their threads' names, which does not depend
// on which of them lay down first.
const char* ThreadName() {
  thread_local char name[16] = {};
  if (name[0] == '\0') pthread_getname_np(pthread_self(), name, sizeof(name));
  return name;
}

// The order in which sleepers due by one target wake: earliest deadline,
// then thread name, then the order they began to sleep.
bool WakesBefore(const Sleeper& a, const Sleeper& b) {
  if (a.deadline != b.deadline) return a.deadline < b.deadline;
  const int byName = std::strcmp(a.thread, b.thread);
  if (byName != 0) return byName < 0;
  return a.seq < b.seq;
}

// One wait on virtual time: registers, serves what the thread held, blocks
// through `block` until woken, and leaves the list. `waiterUnlock` and
// `waiterLock` release and retake the waiter's own mutex while a wake-up in
// flight finishes.
struct VirtualWait {
  void (*wake)(void*);
  void* wakeContext;
  void (*unlockWaiter)(void*);
  void (*lockWaiter)(void*);
  void* waiterContext;
};

}  // namespace

// ---- the clock ----

int64_t ClockNowUs() {
  const int64_t virtualUs = g_virtualUs.load(std::memory_order_acquire);
  if (virtualUs >= 0) return virtualUs;
  return MonotonicUs();
}

int64_t ClockWallUs() {
  // 2024-01-01T00:00:00Z: a date far from every wrap of the stamps made
  // from it.
  constexpr int64_t kVirtualWallEpochUs = INT64_C(1704067200) * 1000000;
  const int64_t virtualUs = g_virtualUs.load(std::memory_order_acquire);
  if (virtualUs >= 0) return kVirtualWallEpochUs + virtualUs;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

bool ClockIsVirtual() { return g_virtualUs.load(std::memory_order_acquire) >= 0; }

int SetVirtualClockUs(int64_t nowUs) {
  if (nowUs < 0) return -1;
  int64_t current = g_virtualUs.load(std::memory_order_acquire);
  while (current <= nowUs) {
    if (g_virtualUs.compare_exchange_weak(current, nowUs, std::memory_order_acq_rel)) {
      if (current < 0) g_epoch.fetch_add(1, std::memory_order_acq_rel);
      WakeAll(true, nowUs);
      return 0;
    }
  }
  return -1;
}

void ResetVirtualClockUs(int64_t nowUs) {
  if (nowUs < 0) return;
  g_virtualUs.store(nowUs, std::memory_order_release);
  g_epoch.fetch_add(1, std::memory_order_acq_rel);
  WakeAll(false, kClockNoDeadline);
}

void ClearVirtualClock() {
  g_virtualUs.store(-1, std::memory_order_release);
  g_epoch.fetch_add(1, std::memory_order_acq_rel);
  WakeAll(false, kClockNoDeadline);
}

void Clock::SleepUs(int64_t us) { ClockSleepUs(us); }

bool Clock::LocalTime(ClockLocalTime* out) const {
  if (out == nullptr) return false;
  timespec ts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
  const time_t seconds = ts.tv_sec;
  struct tm local;
  if (localtime_r(&seconds, &local) == nullptr) return false;
  out->year = static_cast<uint32_t>(local.tm_year + 1900);
  out->month = static_cast<uint32_t>(local.tm_mon + 1);
  out->weekDay = static_cast<uint32_t>(local.tm_wday);
  out->day = static_cast<uint32_t>(local.tm_mday);
  out->hour = static_cast<uint32_t>(local.tm_hour);
  out->minute = static_cast<uint32_t>(local.tm_min);
  out->second = static_cast<uint32_t>(local.tm_sec);
  out->millisecond = static_cast<uint32_t>(ts.tv_nsec / 1000000);
  return true;
}

Clock* Clock::Process() {
  class ProcessClock : public Clock {
   public:
    int64_t NowUs() const override { return ClockNowUs(); }
  };
  static ProcessClock* clock = new ProcessClock;  // never destroyed
  return clock;
}

Clock* Clock::Monotonic() {
  class MonotonicClock : public Clock {
   public:
    int64_t NowUs() const override { return MonotonicUs(); }
    void SleepUs(int64_t us) override { RealSleepUs(us); }
  };
  static MonotonicClock* clock = new MonotonicClock;  // never destroyed
  return clock;
}

Clock* Clock::Wall() {
  class WallClock : public Clock {
   public:
    int64_t NowUs() const override { return ClockWallUs(); }
  };
  static WallClock* clock = new WallClock;  // never destroyed
  return clock;
}

void ManualClock::SleepUs(int64_t us) {
  if (sleep_ == kSleepOnProcessClock) {
    ClockSleepUs(us);
    return;
  }
  if (us <= 0) return;
  nowUs_.fetch_add(us);
  sleptUs_.fetch_add(us);
  // A loop that sleeps between its turns lets the other threads run.
  sched_yield();
}

int64_t ClockDeadlineAfterMs(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t now = ClockNowUs();
  if (ms >= (kClockNoDeadline - now) / 1000) return kClockNoDeadline;
  return now + ms * 1000;
}

// ---- waits ----

namespace {

// Blocks on virtual time until woken by the clock, by the waiter's own
// condition (checked by `blockOnce` before it blocks), or by a switch of
// mode. `blockOnce` waits once on the waiter's condition with its mutex held
// and answers whether the condition is true.
template <typename BlockOnce, typename Ready>
void WaitVirtual(const VirtualWait& w, int64_t deadlineUs, uint64_t epoch, BlockOnce blockOnce,
                 Ready ready) {
  SleeperList& s = Sleepers();
  Sleeper sleeper;
  sleeper.deadline = deadlineUs;
  sleeper.thread = ThreadName();
  sleeper.wake = w.wake;
  sleeper.context = w.wakeContext;
  {
    std::lock_guard<std::mutex> hold(s.mutex);
    AddSleeper(s, &sleeper);
    // The clock passed the deadline before the sleeper was registered.
    if (ClockNowUs() >= deadlineUs) sleeper.woken = true;
  }
  for (;;) {
    bool woken = false;
    {
      std::lock_guard<std::mutex> hold(s.mutex);
      woken = sleeper.woken;
    }
    // Once registered, only the clock ends the wait on time (a driver wakes
    // the sleepers in order): a sleeper that saw the clock pass its deadline
    // on its own would run beside the one the driver woke.
    if (woken || ready() || g_epoch.load(std::memory_order_acquire) != epoch) break;
    // Registered first: a driver that sees the hand-overs served also sees
    // this deadline.
    ServeHeldHandOvers();
    blockOnce();
  }
  // Leave the list only once no wake-up is under way: it may be about to
  // take this waiter's mutex, so that mutex is released meanwhile.
  w.unlockWaiter(w.waiterContext);
  bool posted = false;
  {
    std::unique_lock<std::mutex> hold(s.mutex);
    RemoveSleeper(s, &sleeper);
    s.changed.wait(hold, [&sleeper] { return sleeper.pins == 0; });
    posted = sleeper.posted;
  }
  w.lockWaiter(w.waiterContext);
  if (posted) HoldHandOvers(1);
}

struct StdWaiter {
  std::unique_lock<std::mutex>* lock;
  std::condition_variable* cv;
};
void StdWake(void* p) {
  StdWaiter* w = static_cast<StdWaiter*>(p);
  std::lock_guard<std::mutex> hold(*w->lock->mutex());
  w->cv->notify_all();
}
void StdUnlock(void* p) { static_cast<StdWaiter*>(p)->lock->unlock(); }
void StdLock(void* p) { static_cast<StdWaiter*>(p)->lock->lock(); }

struct PosixWaiter {
  pthread_mutex_t* mutex;
  pthread_cond_t* cond;
};
void PosixWake(void* p) {
  PosixWaiter* w = static_cast<PosixWaiter*>(p);
  pthread_mutex_lock(w->mutex);
  pthread_cond_broadcast(w->cond);
  pthread_mutex_unlock(w->mutex);
}
void PosixUnlock(void* p) { pthread_mutex_unlock(static_cast<PosixWaiter*>(p)->mutex); }
void PosixLock(void* p) { pthread_mutex_lock(static_cast<PosixWaiter*>(p)->mutex); }

struct timespec MonotonicAt(int64_t us) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(us / 1000000);
  ts.tv_nsec = static_cast<long>(us % 1000000) * 1000;
  return ts;
}

}  // namespace

bool ClockWaitUntilUs(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                      int64_t deadlineUs, bool (*ready)(void*), void* context) {
  const uint64_t epoch = g_epoch.load(std::memory_order_acquire);
  for (;;) {
    if (ready(context)) return true;
    if (g_epoch.load(std::memory_order_acquire) != epoch) return false;
    const int64_t now = ClockNowUs();
    if (now >= deadlineUs) return false;
    if (deadlineUs == kClockNoDeadline) {
      ServeHeldHandOvers();
      cv.wait(lock);
      continue;
    }
    if (!ClockIsVirtual()) {
      ServeHeldHandOvers();
      cv.wait_for(lock, std::chrono::microseconds(deadlineUs - now));
      continue;
    }
    StdWaiter waiter{&lock, &cv};
    const VirtualWait w{&StdWake, &waiter, &StdUnlock, &StdLock, &waiter};
    WaitVirtual(
        w, deadlineUs, epoch, [&] { cv.wait(lock); }, [&] { return ready(context); });
    return ready(context);
  }
}

bool ClockWaitUntilUs(pthread_mutex_t* mutex, pthread_cond_t* cond, int64_t deadlineUs,
                      bool (*ready)(void*), void* context) {
  const uint64_t epoch = g_epoch.load(std::memory_order_acquire);
  for (;;) {
    if (ready(context)) return true;
    if (g_epoch.load(std::memory_order_acquire) != epoch) return false;
    const int64_t now = ClockNowUs();
    if (now >= deadlineUs) return false;
    if (deadlineUs == kClockNoDeadline) {
      ServeHeldHandOvers();
      pthread_cond_wait(cond, mutex);
      continue;
    }
    if (!ClockIsVirtual()) {
      ServeHeldHandOvers();
      const struct timespec at = MonotonicAt(MonotonicUs() + (deadlineUs - now));
      pthread_cond_timedwait(cond, mutex, &at);
      continue;
    }
    PosixWaiter waiter{mutex, cond};
    const VirtualWait w{&PosixWake, &waiter, &PosixUnlock, &PosixLock, &waiter};
    WaitVirtual(
        w, deadlineUs, epoch, [&] { pthread_cond_wait(cond, mutex); },
        [&] { return ready(context); });
    return ready(context);
  }
}

void ClockSleepUs(int64_t us) {
  if (us <= 0) return;
  if (!ClockIsVirtual()) {
    RealSleepUs(us);
    return;
  }
  std::mutex mutex;
  std::condition_variable cv;
  std::unique_lock<std::mutex> hold(mutex);
  ClockWaitUntilUs(hold, cv, ClockNowUs() + us, [] { return false; });
}

// ---- WakeCount ----

namespace {
// WakeCount's word: bit 0 marks a posted hand-over no waiter took yet, the
// next 20 bits count the sleepers, the rest is the generation.
constexpr uint64_t kWakePosted = 1;
constexpr uint64_t kWakeSleeperOne = uint64_t{1} << 1;
constexpr uint64_t kWakeSleeperMask = ((uint64_t{1} << 20) - 1) << 1;
constexpr int kWakeGenerationShift = 21;
constexpr uint64_t kWakeGenerationOne = uint64_t{1} << kWakeGenerationShift;
}  // namespace

uint64_t WakeCount::Sleep() {
  return state_.fetch_add(kWakeSleeperOne, std::memory_order_acq_rel) >> kWakeGenerationShift;
}

void WakeCount::Leave(uint64_t generation) {
  uint64_t state = state_.load(std::memory_order_acquire);
  for (;;) {
    // Only a waiter a notification woke takes the post: one that timed out
    // before any notification leaves it to the waiter that was woken, who
    // is still counted (the post is made only while one sleeps, and the
    // first woken waiter to leave takes it).
    const bool woken = (state >> kWakeGenerationShift) != generation;
    const bool take = woken && (state & kWakePosted) != 0;
    uint64_t next = state - kWakeSleeperOne;
    if (take) next &= ~kWakePosted;
    if (state_.compare_exchange_weak(state, next, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      if (take) HoldHandOvers(1);
      return;
    }
  }
}

void WakeCount::Notify() {
  uint64_t state = state_.load(std::memory_order_acquire);
  bool counted = false;
  for (;;) {
    const bool post = (state & kWakeSleeperMask) != 0 && (state & kWakePosted) == 0;
    // Counted before it can be taken: a waiter may serve it the moment the
    // word changes.
    if (post && !counted) {
      PostOne();
      counted = true;
    }
    const uint64_t next = (state + kWakeGenerationOne) | (post ? kWakePosted : 0);
    if (state_.compare_exchange_weak(state, next, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
      // The word changed under a first try that meant to post.
      if (counted && !post) HandOverCount::Served(1);
      return;
    }
  }
}

uint64_t WakeCount::Generation() const {
  return state_.load(std::memory_order_acquire) >> kWakeGenerationShift;
}

// ---- ClockCondition ----

void ClockCondition::notify_one() {
  wakes_.Notify();
  cv_.notify_one();
}

void ClockCondition::notify_all() {
  wakes_.Notify();
  cv_.notify_all();
}

void ClockCondition::WaitOnceForMs(std::unique_lock<std::mutex>& lock, int64_t ms) {
  const uint64_t generation = wakes_.Generation();
  WaitUntilUs(lock, ClockDeadlineAfterMs(ms),
              [this, generation] { return wakes_.Generation() != generation; });
}

bool ClockCondition::WaitImpl(std::unique_lock<std::mutex>& lock, int64_t deadlineUs,
                              bool (*ready)(void*), void* context) {
  // Counted a sleeper around each time the wait blocks: from a check of the
  // condition that found it false (a notification from then on wakes it to
  // work) to the next check.
  struct Asleep {
    WakeCount* wakes;
    bool (*ready)(void*);
    void* context;
    bool counted;
    uint64_t generation;
  } a{&wakes_, ready, context, false, 0};
  auto check = [](void* p) {
    Asleep* a = static_cast<Asleep*>(p);
    if (a->counted) {
      a->counted = false;
      a->wakes->Leave(a->generation);
    }
    if (a->ready(a->context)) return true;
    a->counted = true;
    a->generation = a->wakes->Sleep();
    return false;
  };
  const bool done = ClockWaitUntilUs(lock, cv_, deadlineUs, check, &a);
  if (a.counted) wakes_.Leave(a.generation);
  return done;
}

// ---- hand-overs ----

void HandOverCount::Posted() {
  g_outstanding.fetch_add(1, std::memory_order_acq_rel);
  posted_.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t HandOverCount::Take() { return posted_.exchange(0, std::memory_order_acq_rel); }

void HandOverCount::Served(uint32_t taken) {
  if (taken == 0) return;
  if (g_outstanding.fetch_sub(taken, std::memory_order_acq_rel) == taken) {
    // Taking the lock orders the notification after a waiter's check.
    ServedSignal& served = TheServedSignal();
    std::lock_guard<std::mutex> hold(served.lock);
    served.cv.notify_all();
  }
}

void HandOverCount::ServedOne() {
  posted_.fetch_sub(1, std::memory_order_acq_rel);
  Served(1);
}

void PostHandOver() { PostOne(); }

namespace {
struct ThreadStart {
  void* (*start)(void*);
  void* arg;
};
void* TrackedThreadMain(void* p) {
  ThreadStart begin = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  HoldHandOvers(1);
  return begin.start(begin.arg);
}
}  // namespace

int ClockThreadCreate(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                      void* arg) {
  ThreadStart* begin = new (std::nothrow) ThreadStart{start, arg};
  if (begin == nullptr) return ENOMEM;
  PostOne();
  const int created = pthread_create(thread, attr, &TrackedThreadMain, begin);
  if (created != 0) {
    delete begin;
    HandOverCount::Served(1);
  }
  return created;
}

void HoldHandOvers(uint32_t count) { t_held.count += count; }

void ServeHeldHandOvers() {
  const uint32_t count = t_held.count;
  t_held.count = 0;
  HandOverCount::Served(count);
}

bool WaitForHandOversServed(int64_t boundMs) {
  ServeHeldHandOvers();
  ServedSignal& served = TheServedSignal();
  std::unique_lock<std::mutex> hold(served.lock);
  return served.cv.wait_for(hold, std::chrono::milliseconds(boundMs), [] {
    return g_outstanding.load(std::memory_order_acquire) == 0;
  });
}

uint32_t HandOversOutstanding() { return g_outstanding.load(std::memory_order_acquire); }

uint32_t HandOversHeld() { return t_held.count; }

// ---- the driver ----

bool RunVirtualClockUntilUs(int64_t targetUs, int64_t boundMs) {
  if (!ClockIsVirtual() || targetUs < ClockNowUs()) return false;
  SleeperList& s = Sleepers();
  for (;;) {
    if (!WaitForHandOversServed(boundMs)) return false;
    std::unique_lock<std::mutex> hold(s.mutex);
    Sleeper* first = nullptr;
    for (Sleeper* it = s.head; it != nullptr; it = it->next) {
      if (it->woken || it->deadline > targetUs) continue;
      if (first == nullptr || WakesBefore(*it, *first)) first = it;
    }
    if (first == nullptr) break;
    int64_t current = g_virtualUs.load(std::memory_order_acquire);
    if (first->deadline > current) g_virtualUs.store(first->deadline, std::memory_order_release);
    std::vector<Sleeper*> chosen;
    Choose(first, true, &chosen);
    WakeChosen(s, hold, chosen);
  }
  return SetVirtualClockUs(targetUs) == 0 && WaitForHandOversServed(boundMs);
}

void AdvanceVirtualClockMs(int64_t ms) {
  if (!ClockIsVirtual() || ms < 0) return;
  SetVirtualClockUs(ClockNowUs() + ms * 1000);
}

int64_t ClockNextDeadlineMs() {
  const int64_t us = ClockNextDeadlineUs();
  return us == kClockNoDeadline ? kClockNoDeadline : us / 1000;
}

int32_t ClockSleepers() {
  SleeperList& s = Sleepers();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.count;
}

int64_t ClockNextDeadlineUs() {
  SleeperList& s = Sleepers();
  std::lock_guard<std::mutex> hold(s.mutex);
  int64_t earliest = kClockNoDeadline;
  for (Sleeper* it = s.head; it != nullptr; it = it->next) {
    if (!it->woken && it->deadline < earliest) earliest = it->deadline;
  }
  return earliest;
}

bool ClockAwaitSleepers(int32_t count, int64_t realTimeoutMs) {
  ServeHeldHandOvers();
  SleeperList& s = Sleepers();
  std::unique_lock<std::mutex> hold(s.mutex);
  return s.changed.wait_for(hold, std::chrono::milliseconds(realTimeoutMs),
                            [&s, count] { return s.count >= count; });
}

bool ClockAwaitSleeperUntilUs(int64_t deadlineUs, int64_t realTimeoutMs) {
  ServeHeldHandOvers();
  SleeperList& s = Sleepers();
  std::unique_lock<std::mutex> hold(s.mutex);
  return s.changed.wait_for(hold, std::chrono::milliseconds(realTimeoutMs), [&s, deadlineUs] {
    for (Sleeper* it = s.head; it != nullptr; it = it->next) {
      if (it->deadline == deadlineUs && !it->woken) return true;
    }
    return false;
  });
}

}  // namespace os
}  // namespace platform

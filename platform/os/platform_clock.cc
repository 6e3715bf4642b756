#include "platform/os/platform_clock.h"

#include <chrono>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// One thread waiting with a deadline on the virtual clock. `pins` counts
// wake-ups in flight: the record (and the waiter's mutex and condition
// variable it points at) must stay until they are done.
struct Sleeper {
  int64_t deadline = 0;
  std::mutex* mutex = nullptr;
  std::condition_variable* cv = nullptr;
  int32_t pins = 0;
  Sleeper* next = nullptr;
  Sleeper* prev = nullptr;
};

struct ClockState {
  std::mutex mutex;  // a leaf: never held while a waiter's mutex is taken
  std::condition_variable changed;
  bool is_virtual = false;
  int64_t virtual_now = 0;
  Sleeper* sleepers = nullptr;
  int32_t sleeper_count = 0;
};

ClockState& State() {
  static ClockState* state = new ClockState;  // outlives every static user
  return *state;
}

int64_t RealNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void AddSleeper(ClockState& s, Sleeper* sleeper) {
  sleeper->next = s.sleepers;
  if (s.sleepers != nullptr) s.sleepers->prev = sleeper;
  s.sleepers = sleeper;
  ++s.sleeper_count;
  s.changed.notify_all();
}

void RemoveSleeper(ClockState& s, Sleeper* sleeper) {
  if (sleeper->prev != nullptr) {
    sleeper->prev->next = sleeper->next;
  } else {
    s.sleepers = sleeper->next;
  }
  if (sleeper->next != nullptr) sleeper->next->prev = sleeper->prev;
  --s.sleeper_count;
  s.changed.notify_all();
}

// Wakes the sleepers chosen by `due` without holding the clock's lock while
// their mutexes are taken (a waiter takes its own mutex, then the clock's).
template <typename Due>
void WakeSleepers(ClockState& s, std::unique_lock<std::mutex>& clock_lock, Due due) {
  std::vector<Sleeper*> woken;
  for (Sleeper* it = s.sleepers; it != nullptr; it = it->next) {
    if (due(*it)) {
      ++it->pins;
      woken.push_back(it);
    }
  }
  clock_lock.unlock();
  for (Sleeper* sleeper : woken) {
    std::lock_guard<std::mutex> waiter_lock(*sleeper->mutex);
    sleeper->cv->notify_all();
  }
  clock_lock.lock();
  for (Sleeper* sleeper : woken) --sleeper->pins;
  s.changed.notify_all();
}

bool VirtualMode(ClockState& s, int64_t* now) {
  std::lock_guard<std::mutex> lock(s.mutex);
  *now = s.is_virtual ? s.virtual_now : RealNowMs();
  return s.is_virtual;
}

bool WaitVirtual(ClockState& s, std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 int64_t deadline_ms, bool (*ready)(void*), void* context) {
  Sleeper sleeper;
  sleeper.deadline = deadline_ms;
  sleeper.mutex = lock.mutex();
  sleeper.cv = &cv;
  {
    std::lock_guard<std::mutex> clock_lock(s.mutex);
    AddSleeper(s, &sleeper);
  }
  for (;;) {
    int64_t now = 0;
    const bool still_virtual = VirtualMode(s, &now);
    if (ready(context) || !still_virtual || now >= deadline_ms) break;
    cv.wait(lock);
  }
  // Leave the list only once no wake-up is under way: it may be about to
  // take this waiter's mutex, so that mutex is released meanwhile.
  lock.unlock();
  {
    std::unique_lock<std::mutex> clock_lock(s.mutex);
    RemoveSleeper(s, &sleeper);
    s.changed.wait(clock_lock, [&sleeper] { return sleeper.pins == 0; });
  }
  lock.lock();
  return ready(context);
}

}  // namespace

int64_t PlatformNowMs() {
  int64_t now = 0;
  VirtualMode(State(), &now);
  return now;
}

bool PlatformWaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                       int64_t deadline_ms, bool (*ready)(void*), void* context) {
  ClockState& s = State();
  for (;;) {
    if (ready(context)) return true;
    if (deadline_ms == kPlatformWaitForever) {
      cv.wait(lock);
      continue;
    }
    int64_t now = 0;
    if (VirtualMode(s, &now)) {
      if (now >= deadline_ms) return ready(context);
      // Returns when ready, at the deadline, or when the mode changed.
      if (WaitVirtual(s, lock, cv, deadline_ms, ready, context)) return true;
      int64_t after = 0;
      if (VirtualMode(s, &after)) return false;
      continue;  // switched to real time: wait out what is left there
    }
    if (now >= deadline_ms) return ready(context);
    cv.wait_for(lock, std::chrono::milliseconds(deadline_ms - now));
  }
}

void PlatformClockSetVirtual(int64_t start_ms) {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.is_virtual = true;
  s.virtual_now = start_ms;
  WakeSleepers(s, lock, [](const Sleeper&) { return true; });
}

void PlatformClockSetReal() {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  s.is_virtual = false;
  WakeSleepers(s, lock, [](const Sleeper&) { return true; });
}

bool PlatformClockIsVirtual() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.is_virtual;
}

void PlatformClockAdvanceMs(int64_t ms) {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (!s.is_virtual || ms < 0) return;
  s.virtual_now += ms;
  const int64_t now = s.virtual_now;
  WakeSleepers(s, lock, [now](const Sleeper& sleeper) { return sleeper.deadline <= now; });
}

int32_t PlatformClockSleepers() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.sleeper_count;
}

int64_t PlatformClockNextDeadlineMs() {
  ClockState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  int64_t earliest = kPlatformWaitForever;
  for (Sleeper* it = s.sleepers; it != nullptr; it = it->next) {
    if (it->deadline < earliest) earliest = it->deadline;
  }
  return earliest;
}

bool PlatformClockAwaitSleepers(int32_t count, int64_t real_timeout_ms) {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms),
                            [&s, count] { return s.sleeper_count >= count; });
}

bool PlatformClockAwaitSleeperUntil(int64_t deadline_ms, int64_t real_timeout_ms) {
  ClockState& s = State();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.changed.wait_for(lock, std::chrono::milliseconds(real_timeout_ms), [&s, deadline_ms] {
    for (Sleeper* it = s.sleepers; it != nullptr; it = it->next) {
      if (it->deadline == deadline_ms) return true;
    }
    return false;
  });
}

}  // namespace platform

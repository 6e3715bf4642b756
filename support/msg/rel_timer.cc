#include "support/msg/rel_timer.h"

#include <chrono>
#include <cstddef>
#include <new>

#include "platform/os/step_clock.h"
#include "support/msg/qarn_os.h"

namespace {

QARN_RelTimer* TimerOf(QARN_RelTimerLink* link) {
  return reinterpret_cast<QARN_RelTimer*>(reinterpret_cast<char*>(link) -
                                          offsetof(QARN_RelTimer, link));
}

void InsertAfter(QARN_RelTimerLink* pos, QARN_RelTimerLink* link) {
  link->prev = pos;
  link->next = pos->next;
  pos->next->prev = link;
  pos->next = link;
}

void Remove(QARN_RelTimerLink* link) {
  link->prev->next = link->next;
  link->next->prev = link->prev;
  link->prev = nullptr;
  link->next = nullptr;
}

// A walk's place in a slot's list: linked after the list's head when made,
// unlinked when it goes out of scope, so no list keeps the address of a
// walk that ended. Callbacks run during the walk may remove any entry (the
// next one included) or append to the list; the cursor stays valid.
class WalkCursor {
 public:
  explicit WalkCursor(QARN_RelTimerLink* head) : head_(head) { InsertAfter(head_, &link_); }
  ~WalkCursor() { Remove(&link_); }
  WalkCursor(const WalkCursor&) = delete;
  WalkCursor& operator=(const WalkCursor&) = delete;

  // The entry after the cursor, or null at the list's end.
  QARN_RelTimerLink* Next() const { return link_.next != head_ ? link_.next : nullptr; }
  // Steps over `link` (the entry after the cursor).
  void StepOver(QARN_RelTimerLink* link) {
    Remove(&link_);
    InsertAfter(link, &link_);
  }

 private:
  QARN_RelTimerLink* const head_;
  QARN_RelTimerLink link_;
};

// Set once the process wheel exists.
std::atomic<RelTimerWheel*> g_processWheel{nullptr};

// Holds the facility lock for one scope.
class Hold {
 public:
  explicit Hold(pthread_mutex_t* lock) : lock_(lock) { pthread_mutex_lock(lock_); }
  ~Hold() { pthread_mutex_unlock(lock_); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  pthread_mutex_t* lock_;
};

}  // namespace

RelTimerWheel::RelTimerWheel(platform::os::Clock* clock)
    : clock_(clock != nullptr ? clock : platform::os::Clock::Process()) {
  pthread_mutex_init(&lock_, nullptr);
  pthread_cond_init(&changed_, nullptr);
  for (Slot& slot : slots_) {
    slot.head.prev = &slot.head;
    slot.head.next = &slot.head;
    slot.count = 0;
  }
}

RelTimerWheel::~RelTimerWheel() {
  StopThread();
  {
    Hold hold(&lock_);
    for (Slot& slot : slots_) {
      while (slot.head.next != &slot.head) Remove(slot.head.next);
      slot.count = 0;
    }
  }
  pthread_cond_destroy(&changed_);
  pthread_mutex_destroy(&lock_);
}

RelTimerWheel& RelTimerWheel::Process() {
  // Static storage, never destroyed: a late caller still finds it.
  alignas(RelTimerWheel) static unsigned char storage[sizeof(RelTimerWheel)];
  static RelTimerWheel* const wheel = [] {
    RelTimerWheel* w = new (storage) RelTimerWheel();
    w->StartThread();
    g_processWheel.store(w);
    return w;
  }();
  return *wheel;
}

void RelTimerWheel::StopProcessThread() {
  RelTimerWheel* wheel = g_processWheel.load();
  if (wheel != nullptr) wheel->StopThread();
}

void RelTimerWheel::ResumeThread() {
  if (!threadStopped_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(threadMutex_);
  if (!threadStopped_.load()) return;
  {
    std::lock_guard<std::mutex> wait(waitMutex_);
    threadStop_ = false;
  }
  if (QARN_PthreadCreate(&thread_, nullptr, &RelTimerWheel::ThreadMain, this) != 0) return;
  threadRuns_ = true;
  threadStopped_.store(false, std::memory_order_release);
}

void RelTimerWheel::StopThread() {
  std::lock_guard<std::mutex> guard(threadMutex_);
  if (!threadRuns_) return;
  {
    std::lock_guard<std::mutex> wait(waitMutex_);
    threadStop_ = true;
  }
  wake_.notify_all();
  pthread_join(thread_, nullptr);
  threadRuns_ = false;
  threadStopped_.store(true, std::memory_order_release);
}

void RelTimerWheel::MarkStarted() {
  Hold hold(&lock_);
  reference_ = NowMs();
  notStarted_ = false;
}

int RelTimerWheel::StartThread() {
  {
    Hold hold(&lock_);
    if (!notStarted_) return 0;
    notStarted_ = false;
  }
  std::lock_guard<std::mutex> guard(threadMutex_);
  int rc = QARN_PthreadCreate(&thread_, nullptr, &RelTimerWheel::ThreadMain, this);
  if (rc != 0) {
    Hold hold(&lock_);
    notStarted_ = true;
  } else {
    threadRuns_ = true;
  }
  return rc;
}

void* RelTimerWheel::ThreadMain(void* self) {
  static_cast<RelTimerWheel*>(self)->ThreadLoop();
  return nullptr;
}

void RelTimerWheel::ThreadLoop() {
  reference_ = NowMs();
  QARN_PthreadSetName("Timer_DoThreadFunc");
  for (;;) {
    const uint32_t waitMs = Poll();
    // A wait on the process clock, so a change of the wall clock neither
    // stalls nor rushes the wheel, and in step mode the wheel turns with
    // virtual time. Only the thread's stop ends it early.
    std::unique_lock<std::mutex> wait(waitMutex_);
    if (wake_.WaitForMs(wait, waitMs, [this] { return threadStop_; })) return;
  }
}

uint32_t RelTimerWheel::Poll() {
  const uint64_t now = NowMs();
  // A clock that went back (the process switched to virtual time) starts
  // the count again from where it stands.
  if (now < reference_) reference_ = now;
  const uint64_t elapsed = now - reference_;
  if (elapsed < kStepMs) return static_cast<uint32_t>(kStepMs - elapsed);
  const uint64_t steps = elapsed / kStepMs;
  const uint32_t rest = static_cast<uint32_t>(elapsed % kStepMs);
  reference_ = now - rest;
  // Whole revolutions beyond the first only count laps down; a batch that
  // large (the process was suspended) is still processed in one go.
  Tick(steps > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(steps));
  const uint64_t after = NowMs();
  const uint64_t took = after >= now ? after - now : 0;
  if (took <= 9 && took + rest <= 9) return static_cast<uint32_t>(kStepMs - took - rest);
  return 1;
}

uint64_t RelTimerWheel::NowMs() const { return static_cast<uint64_t>(clock_->NowMs()); }

uint32_t RelTimerWheel::StepsOf(uint32_t delayMs) {
  if (delayMs == 0) delayMs = 1;
  return delayMs / kStepMs + (delayMs % kStepMs != 0 ? 1 : 0);
}

void RelTimerWheel::Arm(QARN_RelTimer* timer, uint32_t slot, int32_t laps) {
  timer->laps = laps;
  timer->slot = static_cast<int32_t>(slot);
  Slot& list = slots_[slot];
  InsertAfter(list.head.prev, &timer->link);  // at the end: fires after earlier arms
  ++list.count;
}

void RelTimerWheel::Unlink(QARN_RelTimer* timer) {
  if (timer->link.next == nullptr) return;
  Remove(&timer->link);
  if (timer->slot >= 0 && timer->slot < kSlots) --slots_[timer->slot].count;
}

void RelTimerWheel::StopLocked(QARN_RelTimer* timer) {
  // The firing entry itself is dropped by the step that runs it; the mark
  // keeps a periodic timer from being re-armed there.
  if (Firing* f = FiringOf(timer)) f->stop = true;
  Unlink(timer);
}

RelTimerWheel::Firing* RelTimerWheel::FiringOf(const QARN_RelTimer* timer) const {
  for (Firing* f = firing_; f != nullptr; f = f->outer) {
    if (f->timer == timer) return f;
  }
  return nullptr;
}

bool RelTimerWheel::OnDriver() const {
  return tickDepth_ > 0 && pthread_equal(driver_, pthread_self()) != 0;
}

void RelTimerWheel::WaitFiringDone(const QARN_RelTimer* timer) {
  if (OnDriver()) return;
  while (FiringOf(timer) != nullptr) pthread_cond_wait(&changed_, &lock_);
}

QARN_RelTimer* RelTimerWheel::Create(QARN_RelTimerCallback callback, int32_t kind,
                                     const char* name) {
  if (callback == nullptr || name == nullptr || kind < QARN_RELTIMER_PERIODIC ||
      kind > QARN_RELTIMER_ONESHOT_FREE) {
    return nullptr;
  }
  {
    Hold hold(&lock_);
    if (notStarted_) return nullptr;
  }
  QARN_RelTimer* timer = new (std::nothrow) QARN_RelTimer{};
  if (timer == nullptr) return nullptr;
  {
    Hold hold(&lock_);
    ++live_;
  }
  timer->callback = callback;
  timer->kind = kind;
  timer->name = name;
  timer->slot = kNeverStarted;
  return timer;
}

int32_t RelTimerWheel::Start(QARN_RelTimer* timer, uint32_t delayMs, void* user) {
  // An armed timer needs the thread: the process wheel's comes back after
  // a library unload stopped it.
  ResumeThread();
  Hold hold(&lock_);
  if (notStarted_) return -2;
  if (timer == nullptr) return -1;
  if (timer->slot != kNeverStarted) StopLocked(timer);
  timer->delay = delayMs == 0 ? 1 : delayMs;
  timer->user = user;
  const uint32_t steps = StepsOf(delayMs);
  int32_t laps = static_cast<int32_t>(steps / kSlots);
  // Outside a step the current slot was already processed, so a whole number
  // of revolutions is reached one lap early. Inside a step (from a callback,
  // or from another thread while one runs), an entry appended to the slot
  // being walked is visited once more in this very walk, which counts that
  // lap down.
  if (tickDepth_ == 0 && steps % kSlots == 0) --laps;
  Arm(timer, (current_ + steps) % kSlots, laps);
  return 0;
}

int32_t RelTimerWheel::Stop(QARN_RelTimer* timer) {
  Hold hold(&lock_);
  if (timer == nullptr || timer->slot >= kSlots) return -1;
  StopLocked(timer);
  WaitFiringDone(timer);
  return 0;
}

int32_t RelTimerWheel::IsRunning(QARN_RelTimer* timer) {
  if (timer == nullptr) return 0;
  Hold hold(&lock_);
  if (timer->link.next != nullptr) return 1;
  // Inside its own callback a timer counts as armed until it is stopped.
  // Other threads see a periodic timer whose callback runs as armed (it is
  // re-armed once the callback returned) and a one-shot one as done.
  const Firing* f = FiringOf(timer);
  if (f == nullptr || f->stop) return 0;
  return OnDriver() || timer->kind == QARN_RELTIMER_PERIODIC ? 1 : 0;
}

int32_t RelTimerWheel::Free(QARN_RelTimer* timer) {
  Hold hold(&lock_);
  if (timer == nullptr) return -1;
  if (timer->slot != kNeverStarted) StopLocked(timer);
  if (Firing* f = FiringOf(timer)) {
    f->free = true;  // the walk releases it once its callback returned
    WaitFiringDone(timer);
    return 0;
  }
  Release(timer);
  return 0;
}

void RelTimerWheel::Release(QARN_RelTimer* timer) {
  Unlink(timer);
  delete timer;
  --live_;
}

uint32_t RelTimerWheel::LiveTimers() {
  Hold hold(&lock_);
  return live_;
}

uint64_t RelTimerWheel::StepsProcessed() {
  Hold hold(&lock_);
  return stepsProcessed_;
}

uint32_t RelTimerWheel::CurrentSlot() {
  Hold hold(&lock_);
  return current_;
}

void RelTimerWheel::Tick(uint32_t steps) {
  Hold hold(&lock_);
  while (tickDepth_ > 0 && !OnDriver()) pthread_cond_wait(&changed_, &lock_);
  if (tickDepth_ == 0) driver_ = pthread_self();
  ++tickDepth_;
  const uint32_t base = current_;
  for (uint32_t i = 0; i < steps; ++i) {
    current_ = (current_ + 1) % kSlots;
    ++stepsProcessed_;
    WalkSlot(base, steps);
  }
  if (--tickDepth_ == 0) pthread_cond_broadcast(&changed_);
}

void RelTimerWheel::WalkSlot(uint32_t base, uint32_t batch) {
  Slot& slot = slots_[current_];
  WalkCursor cursor(&slot.head);
  while (QARN_RelTimerLink* link = cursor.Next()) {
    cursor.StepOver(link);
    QARN_RelTimer* timer = TimerOf(link);
    if (timer->laps > 0) {
      --timer->laps;
      continue;
    }
    Unlink(timer);
    Firing firing;
    firing.timer = timer;
    firing.outer = firing_;
    firing_ = &firing;
    const QARN_RelTimerCallback callback = timer->callback;
    void* const user = timer->user;
    // The callback runs without the lock: it may take locks of its own that
    // other threads hold while they start or stop timers. The cursor stays
    // in the list meanwhile, so the walk goes on wherever the list changed.
    pthread_mutex_unlock(&lock_);
    if (callback != nullptr) callback(user);
    pthread_mutex_lock(&lock_);
    firing_ = firing.outer;
    if (timer->kind == QARN_RELTIMER_PERIODIC && !firing.stop) {
      const uint64_t steps = StepsOf(timer->delay);
      Arm(timer, static_cast<uint32_t>((base + static_cast<uint64_t>(batch) + steps) % kSlots),
          static_cast<int32_t>((batch - 1 + steps) / kSlots));
    }
    if (timer->kind == QARN_RELTIMER_ONESHOT_FREE || firing.free) {
      Release(timer);  // also drops a start made meanwhile
    }
    pthread_cond_broadcast(&changed_);
  }
}

// ---- the flat interface ----

extern "C" QARN_RelTimer* QARN_CreateRelTimer(QARN_RelTimerCallback callback, int32_t kind,
                                              const char* name) {
  return RelTimerWheel::Process().Create(callback, kind, name);
}

extern "C" int32_t QARN_StartRelTimer(QARN_RelTimer* timer, uint32_t delayMs, void* user) {
  return RelTimerWheel::Process().Start(timer, delayMs, user);
}

extern "C" int32_t QARN_StopRelTimer(QARN_RelTimer* timer) {
  return RelTimerWheel::Process().Stop(timer);
}

extern "C" int32_t QARN_IsRelTimerRunning(QARN_RelTimer* timer) {
  return RelTimerWheel::Process().IsRunning(timer);
}

extern "C" int32_t QARN_FreeRelTimer(QARN_RelTimer* timer) {
  return RelTimerWheel::Process().Free(timer);
}

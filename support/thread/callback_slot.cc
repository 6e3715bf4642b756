#include "support/thread/callback_slot.h"

namespace rtc_thread {

namespace {
using callback_slot_internal::t_callsInFlight;

// Puts `call` of `gate` on this thread's list and counts it in `begun`,
// whose begins are all made under one lock: a plain increment. Relaxed:
// that lock orders the count with a waiter that reads it after taking it.
void BeginCounted(const CallbackGate* gate, CallbackGate::Call* call,
                  std::atomic<uint32_t>& begun) {
  call->owner = gate;
  call->next = t_callsInFlight;
  t_callsInFlight = call;
  begun.store(begun.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
}  // namespace

CallbackGate::CallbackGate() {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_cond_init(&idle_, nullptr);
}

CallbackGate::~CallbackGate() {
  pthread_cond_destroy(&idle_);
  pthread_mutex_destroy(&mutex_);
}

void CallbackGate::BeginLocked(Call* call) { BeginCounted(this, call, begunLocked_); }

void CallbackGate::BeginUnderOwnerLock(Call* call) { BeginCounted(this, call, begunUnderOwner_); }

void CallbackGate::End(Call* call) {
  // Calls end in the reverse order of their start on one thread.
  t_callsInFlight = call->next;
  uint32_t ended = ended_.load(std::memory_order_relaxed);
  while ((ended & kWaiting) == 0) {
    // Release: what the call did happens before a waiter's return. A
    // waiter that marks itself in between makes the exchange fail.
    if (ended_.compare_exchange_weak(ended, (ended + 1) & kCount, std::memory_order_release,
                                     std::memory_order_relaxed)) {
      return;
    }
  }
  // A waiter holds the lock from its test of the count to its sleep, and
  // cannot end its wait (the count still holds this call) before this
  // end, counted under the lock: the broadcast cannot be lost, and the
  // gate is not freed under it.
  Lock();
  uint32_t marked = ended_.load(std::memory_order_relaxed);
  while (!ended_.compare_exchange_weak(marked, (marked & kWaiting) | ((marked + 1) & kCount),
                                       std::memory_order_release, std::memory_order_relaxed)) {
  }
  pthread_cond_broadcast(&idle_);
  Unlock();
}

uint32_t CallbackGate::InFlight() const {
  // The ends first, with acquire: every call counted there has its begin
  // seen below, so the difference never goes below zero.
  const uint32_t ended = ended_.load(std::memory_order_acquire) & kCount;
  const uint32_t begun = begunLocked_.load(std::memory_order_relaxed) +
                         begunUnderOwner_.load(std::memory_order_relaxed);
  return (begun - ended) & kCount;
}

uint32_t CallbackGate::OwnCalls() const {
  uint32_t own = 0;
  for (const Call* call = t_callsInFlight; call != nullptr; call = call->next) {
    if (call->owner == this) ++own;
  }
  return own;
}

void CallbackGate::WaitIdleLocked() {
  const uint32_t own = OwnCalls();
  if (InFlight() <= own) return;
  // Marked before the count is tested again: an End either counted before
  // the mark (the test sees it) or finds the mark and takes the lock to
  // count and wake.
  if (waiters_++ == 0) ended_.fetch_or(kWaiting, std::memory_order_relaxed);
  while (InFlight() > own) pthread_cond_wait(&idle_, &mutex_);
  if (--waiters_ == 0) ended_.fetch_and(kCount, std::memory_order_relaxed);
}

bool CallbackGate::BusyElsewhereLocked() const { return InFlight() > OwnCalls(); }

}  // namespace rtc_thread

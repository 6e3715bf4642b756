#include "support/thread/callback_slot.h"

namespace rtc_thread {

namespace {
// The calls in flight on this thread, innermost first.
thread_local CallbackGate::Call* t_callsInFlight = nullptr;
}  // namespace

bool InsideCallOut() { return t_callsInFlight != nullptr; }

CallOutMark::CallOutMark() {
  call_.next = t_callsInFlight;
  t_callsInFlight = &call_;
}

CallOutMark::~CallOutMark() { t_callsInFlight = call_.next; }

CallbackGate::CallbackGate() {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_cond_init(&idle_, nullptr);
}

CallbackGate::~CallbackGate() {
  pthread_cond_destroy(&idle_);
  pthread_mutex_destroy(&mutex_);
}

void CallbackGate::BeginLocked(Call* call) {
  call->gate = this;
  call->next = t_callsInFlight;
  t_callsInFlight = call;
  ++inFlight_;
}

void CallbackGate::End(Call* call) {
  // Calls end in the reverse order of their start on one thread.
  t_callsInFlight = call->next;
  Lock();
  --inFlight_;
  pthread_cond_broadcast(&idle_);
  Unlock();
}

uint32_t CallbackGate::OwnCalls() const {
  uint32_t own = 0;
  for (const Call* call = t_callsInFlight; call != nullptr; call = call->next) {
    if (call->gate == this) ++own;
  }
  return own;
}

void CallbackGate::WaitIdleLocked() {
  const uint32_t own = OwnCalls();
  while (inFlight_ > own) pthread_cond_wait(&idle_, &mutex_);
}

bool CallbackGate::BusyElsewhereLocked() const { return inFlight_ > OwnCalls(); }

}  // namespace rtc_thread

#include "video_engine/system/call_gate.h"

#include "video_engine/system/condition_variable_wrapper.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/sleep_ms.h"

namespace oxe_engine {
namespace {

// The innermost call the running thread is inside, whatever its gate; each
// call links to the one enclosing it.
thread_local const CallGate::Call* t_innermost_call = nullptr;

// Pause between two looks when no condition variable could be made.
constexpr int kCallGatePollMs = 1;

}  // namespace

CallGate::CallGate()
    : lock_(CriticalSectionWrapper::Create()),
      idle_(ConditionVariableWrapper::Create()) {}

CallGate::~CallGate() {
  delete idle_;
  delete lock_;
}

CallGate::Call::Call(CallGate& gate) : gate_(gate), outer_(t_innermost_call) {
  gate_.Enter();
  t_innermost_call = this;
}

CallGate::Call::~Call() {
  t_innermost_call = outer_;
  gate_.Leave();
}

void CallGate::Enter() {
  CriticalSectionScoped hold(lock_);
  ++in_flight_;
}

void CallGate::Leave() {
  CriticalSectionScoped hold(lock_);
  --in_flight_;
  if (waiting_ > 0 && idle_ != nullptr) {
    idle_->WakeAll();
  }
}

int CallGate::OwnCalls() const {
  int own = 0;
  for (const Call* call = t_innermost_call; call != nullptr; call = call->outer_) {
    if (&call->gate_ == this) {
      ++own;
    }
  }
  return own;
}

void CallGate::WaitForCallsElsewhere() {
  const int own = OwnCalls();
  CriticalSectionScoped hold(lock_);
  ++waiting_;
  while (in_flight_ > own) {
    if (idle_ != nullptr) {
      idle_->SleepCS(*lock_);
    } else {
      lock_->Leave();
      SleepMS(kCallGatePollMs);
      lock_->Enter();
    }
  }
  --waiting_;
}

bool CallGate::BusyElsewhere() {
  const int own = OwnCalls();
  CriticalSectionScoped hold(lock_);
  return in_flight_ > own;
}

int CallGate::WaitingForTesting() {
  CriticalSectionScoped hold(lock_);
  return waiting_;
}

}  // namespace oxe_engine

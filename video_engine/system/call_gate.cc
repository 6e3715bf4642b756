#include "video_engine/system/call_gate.h"

#include <utility>

namespace oxe_engine {

namespace {
// The outermost scope of this thread: it takes the deferred waits.
thread_local DeferredGateWaits* t_deferring = nullptr;
}  // namespace

CallGate::CallGate() = default;

CallGate::~CallGate() {
  DeferredGateWaits::WaitNowFor(this);
  std::unique_lock<std::mutex> hold(pin_mutex_);
  unpinned_.wait(hold, [this] { return pins_ == 0; });
}

CallGate::Call::Call(CallGate& gate) : gate_(gate) {
  gate_.gate_.Lock();
  gate_.gate_.BeginLocked(&call_);
  gate_.gate_.Unlock();
}

CallGate::Call::~Call() { gate_.gate_.End(&call_); }

void CallGate::WaitForCallsElsewhere() {
  gate_.Lock();
  ++waiting_;
  gate_.WaitIdleLocked();
  --waiting_;
  gate_.Unlock();
}

void CallGate::WaitForCallsElsewhereOrDefer() { WaitForCallsElsewhereOrDefer(nullptr); }

void CallGate::WaitForCallsElsewhereOrDefer(std::shared_ptr<const void> owner) {
  DeferredGateWaits* scope = DeferredGateWaits::Current();
  if (scope != nullptr && scope->Defer(this, std::move(owner))) return;
  WaitForCallsElsewhere();
}

bool CallGate::BusyElsewhere() {
  gate_.Lock();
  const bool busy = gate_.BusyElsewhereLocked();
  gate_.Unlock();
  return busy;
}

int CallGate::WaitingForTesting() {
  gate_.Lock();
  const int waiting = waiting_;
  gate_.Unlock();
  return waiting;
}

void CallGate::Pin() {
  std::lock_guard<std::mutex> hold(pin_mutex_);
  ++pins_;
}

void CallGate::Unpin() {
  std::lock_guard<std::mutex> hold(pin_mutex_);
  --pins_;
  unpinned_.notify_all();
}

DeferredGateWaits::DeferredGateWaits() : joined_(t_deferring != nullptr) {
  if (!joined_) t_deferring = this;
}

DeferredGateWaits::~DeferredGateWaits() {
  if (joined_) return;
  Wait();
  t_deferring = nullptr;
}

DeferredGateWaits* DeferredGateWaits::Current() { return t_deferring; }

bool DeferredGateWaits::Deferring() { return t_deferring != nullptr; }

bool DeferredGateWaits::Defer(CallGate* gate, std::shared_ptr<const void> owner) {
  for (int i = 0; i < gateCount_; ++i) {
    if (gates_[i].gate == gate) return true;
  }
  if (gateCount_ == kMaxGates) return false;
  Deferred& entry = gates_[gateCount_++];
  entry.gate = gate;
  entry.owner = std::move(owner);
  if (entry.owner == nullptr) gate->Pin();
  return true;
}

void DeferredGateWaits::Wait() {
  if (joined_) return;
  // Taken from the scope first: a wait may run code that defers again
  // (the scope takes it for its next Wait).
  while (gateCount_ > 0 || releaseCount_ > 0) {
    Deferred gates[kMaxGates];
    const int gateCount = gateCount_;
    for (int i = 0; i < gateCount; ++i) gates[i] = std::move(gates_[i]);
    gateCount_ = 0;
    Release releases[kMaxReleases];
    const int releaseCount = releaseCount_;
    for (int i = 0; i < releaseCount; ++i) releases[i] = releases_[i];
    releaseCount_ = 0;
    for (int i = 0; i < gateCount; ++i) {
      gates[i].gate->WaitForCallsElsewhere();
      if (gates[i].owner == nullptr) gates[i].gate->Unpin();
      gates[i].owner.reset();
    }
    for (int i = 0; i < releaseCount; ++i) releases[i].release(releases[i].object);
  }
}

void DeferredGateWaits::ReleaseAfterWaits(void (*release)(void*), void* object) {
  DeferredGateWaits* scope = t_deferring;
  if (scope == nullptr) {
    release(object);
    return;
  }
  if (scope->releaseCount_ == kMaxReleases) {
    // Full: the waits are made now, under whatever the caller holds (as
    // without a scope), so that nothing is released while in use.
    scope->Wait();
    release(object);
    return;
  }
  scope->releases_[scope->releaseCount_++] = Release{release, object};
}

void DeferredGateWaits::WaitNowFor(CallGate* gate) {
  DeferredGateWaits* scope = t_deferring;
  if (scope == nullptr) return;
  for (int i = 0; i < scope->gateCount_; ++i) {
    Deferred& entry = scope->gates_[i];
    if (entry.gate != gate || entry.owner != nullptr) continue;
    gate->WaitForCallsElsewhere();
    gate->Unpin();
    // The last entry takes the freed place.
    entry = std::move(scope->gates_[--scope->gateCount_]);
    return;
  }
}

}  // namespace oxe_engine

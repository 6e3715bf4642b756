/*
 * Counts the calls out that are in flight on a gate and lets a thread wait for those of other
 * threads: at once, when a scope ends, or on a completion thread. WaitForCallsElsewhereOrDefer
 * finds the thread's scope through t_deferring and stores the gate in its fixed array. Wait drains
 * that array before running the releases, or, inside a call out, moves both into a heap block
 * queued through CallOutCompletions::Leave. A gate kept without an owner stays pinned until its
 * wait was made, and its destructor blocks on that pin count.
 */
#include "video_engine/system/call_gate.h"

#include <new>
#include <utility>

#include "video_engine/system/thread_wrapper.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

namespace {
// The outermost scope of this thread: it takes the deferred waits.
thread_local DeferredGateWaits* t_deferring = nullptr;
}  // namespace

CallGate::CallGate() = default;

CallGate::~CallGate() {
  // This must come before the wait on pins_: a pin held by this thread's own scope could not be
  // dropped while the thread blocks below.
  DeferredGateWaits::WaitNowFor(this);
  std::unique_lock<std::mutex> hold(pin_mutex_);
  unpinned_.wait(hold, [this] { return pins_ == 0; });
}

CallGate::Call::Call(CallGate& gate) : gate_(gate) {
  gate_.gate_.Lock();
  gate_.gate_.BeginLocked(&call_);
  gate_.gate_.Unlock();
}

CallGate::Call::Call(CallGate& gate, UnderOwnerLock) : gate_(gate) {
  gate_.gate_.BeginUnderOwnerLock(&call_);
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
  // Notified with pin_mutex_ held: the destructor cannot leave its wait before the mutex is
  // released, so unpinned_ still exists during this call.
  unpinned_.notify_all();
}

DeferredGateWaits::DeferredGateWaits() : joined_(t_deferring != nullptr) {
  if (!joined_) t_deferring = this;
}

DeferredGateWaits::~DeferredGateWaits() {
  if (joined_) return;
  // t_deferring is cleared after the waits, so that a release which defers again still finds this
  // scope.
  Wait();
  t_deferring = nullptr;
}

DeferredGateWaits* DeferredGateWaits::Current() { return t_deferring; }

bool DeferredGateWaits::Deferring() { return t_deferring != nullptr; }

bool DeferredGateWaits::Defer(CallGate* gate, std::shared_ptr<const void> owner) {
  // A gate already kept needs no second entry or pin, since its one wait comes after both stores.
  // Checking this before the limit lets a full scope still accept a gate it holds.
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

// Heap copy of a scope's arrays, because the scope itself may end before the completion thread
// gets to them. MakeHandOver deletes it.
struct DeferredGateWaits::HandOver {
  Deferred gates[kMaxGates];
  int gateCount = 0;
  Release releases[kMaxReleases];
  int releaseCount = 0;
};

void DeferredGateWaits::MakeHandOver(void* handOver) {
  HandOver* h = static_cast<HandOver*>(handOver);
  for (int i = 0; i < h->gateCount; ++i) {
    h->gates[i].gate->WaitForCallsElsewhere();
    // Unpin is the last use of a pinned gate: its destructor may be waiting for this and finish
    // right after. The owner is tested before the reset below, which may destroy an owned gate.
    if (h->gates[i].owner == nullptr) h->gates[i].gate->Unpin();
    h->gates[i].owner.reset();
  }
  // Releases do not record which gate protects their object, so they start after the last gate was
  // waited on.
  for (int i = 0; i < h->releaseCount; ++i) h->releases[i].release(h->releases[i].object);
  delete h;
}

void DeferredGateWaits::Wait() {
  if (joined_) return;
  if (rtc_thread::InsideCallOut() && (gateCount_ > 0 || releaseCount_ > 0)) {
    // The thread is in a delivery: a call in flight elsewhere may be
    // waiting for it. The gates stay pinned (or their owners kept) until
    // the completion thread waited on them.
    HandOver* h = new (std::nothrow) HandOver();
    if (h != nullptr) {
      // Pins are not dropped here; they travel with the entries and MakeHandOver drops them.
      // Zeroing the count makes the stale gate pointers left behind unreachable.
      for (int i = 0; i < gateCount_; ++i) h->gates[i] = std::move(gates_[i]);
      h->gateCount = gateCount_;
      gateCount_ = 0;
      for (int i = 0; i < releaseCount_; ++i) h->releases[i] = releases_[i];
      h->releaseCount = releaseCount_;
      releaseCount_ = 0;
      // From here h belongs to MakeHandOver and may already be deleted when Leave returns.
      CallOutCompletions::Leave(&MakeHandOver, h);
      return;
    }
    OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "no memory to leave a wait: waiting here");
  }
  // Taken from the scope first: a wait may run code that defers again
  // (the scope takes it for its next Wait).
  while (gateCount_ > 0 || releaseCount_ > 0) {
    // Example: 2 gates and 1 release are taken and both counts become 0. If that release defers a
    // gate, gateCount_ is 1 again and the loop makes a second round.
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
    // Entries with an owner hold no pin, so they do not block the gate's destructor.
    if (entry.gate != gate || entry.owner != nullptr) continue;
    gate->WaitForCallsElsewhere();
    gate->Unpin();
    // The last entry takes the freed place.
    entry = std::move(scope->gates_[--scope->gateCount_]);
    return;
  }
}

namespace {

struct Work {
  void (*run)(void*) = nullptr;
  void* object = nullptr;
  Work* next = nullptr;
};

// Never destroyed: the thread may still be ending while the process does.
struct Completions {
  std::mutex lock;
  std::condition_variable changed;
  // Singly linked queue, oldest first; head and tail are both null when it is empty.
  Work* head = nullptr;
  Work* tail = nullptr;
  int pending = 0;  // left and not yet run to its end
  bool stopping = false;
  ThreadWrapper* thread = nullptr;
};

Completions& CompletionState() {
  static Completions* state = new Completions();
  return *state;
}

constexpr char kCompletionThreadName[] = "OXEV_CallOutEnd";

bool RunLeftWork(void*) {
  Completions& c = CompletionState();
  std::unique_lock<std::mutex> hold(c.lock);
  c.changed.wait(hold, [&c] { return c.head != nullptr || c.stopping; });
  // An empty queue here means stopping is set, so queued work is finished before the thread is
  // told to end.
  if (c.head == nullptr) return false;
  Work* work = c.head;
  c.head = work->next;
  if (c.head == nullptr) c.tail = nullptr;
  // The work runs unlocked because it may call Leave, which takes this same non-recursive mutex.
  hold.unlock();
  work->run(work->object);
  delete work;
  hold.lock();
  // Counted down after the run, so that Finish also waits for an item already taken off the queue.
  --c.pending;
  c.changed.notify_all();
  return true;
}

}  // namespace

void CallOutCompletions::Leave(void (*run)(void*), void* object) {
  Completions& c = CompletionState();
  Work* work = new (std::nothrow) Work();
  bool queued = false;
  if (work != nullptr) {
    work->run = run;
    work->object = object;
    std::lock_guard<std::mutex> hold(c.lock);
    // Checked and started under the lock, so that two first callers cannot create two threads.
    // After a failed start the pointer is null again and the next Leave retries.
    if (c.thread == nullptr) {
      c.thread = ThreadWrapper::Create(&RunLeftWork, nullptr, kNormalPriority,
                                       kCompletionThreadName);
      unsigned int id = 0;
      if (c.thread != nullptr && !c.thread->Start(id)) {
        delete c.thread;
        c.thread = nullptr;
      }
    }
    if (c.thread != nullptr) {
      if (c.tail != nullptr) {
        c.tail->next = work;
      } else {
        c.head = work;
      }
      c.tail = work;
      ++c.pending;
      queued = true;
    }
  }
  if (queued) {
    // Finish waits on the same condition variable, so waking a single waiter could miss the
    // completion thread.
    c.changed.notify_all();
    return;
  }
  delete work;
  OXEV_TRACE(kTraceTypeModule, kTraceError, -1, "no completion thread: the work runs at once");
  run(object);
}

void CallOutCompletions::Finish() {
  Completions& c = CompletionState();
  ThreadWrapper* thread = nullptr;
  {
    std::unique_lock<std::mutex> hold(c.lock);
    // Left work must not call Finish: its own item is still counted in pending, so this wait would
    // never end.
    c.changed.wait(hold, [&c] { return c.pending == 0; });
    thread = c.thread;
    if (thread == nullptr) return;
    c.stopping = true;
  }
  c.changed.notify_all();
  // Stopped without the lock, which the thread needs to see stopping and return.
  const bool ended = thread->Stop();
  std::lock_guard<std::mutex> hold(c.lock);
  // Reset so that a thread started by a later Leave does not end as soon as its queue is empty.
  c.stopping = false;
  // A thread that never returned from its run function keeps its object.
  if (ended) delete thread;
  c.thread = nullptr;
}

int CallOutCompletions::PendingForTesting() {
  Completions& c = CompletionState();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.pending;
}

}  // namespace oxe_engine

// Calls out of an engine object without holding its locks.
//
// An engine object that hands something to a receiver it does not own (the
// application's sink or hook, a registered callback, a listener) copies what
// the call needs under its own lock, releases the lock and then calls. Two
// things must still hold:
// - a receiver that is replaced or removed is not called any more once the
//   replacing call has returned (the application may free it right after);
// - a receiver may call back into the object from inside the call (a setter,
//   a key-frame request, its own removal) without deadlocking.
//
// The object marks each such call with a CallGate::Call on the calling
// thread's stack (taken while the receiver is read, so that a replacement
// either sees the call or the call sees the replacement), and whoever
// replaces or removes a receiver calls WaitForCallsElsewhere after storing
// the new one: it returns once every call in flight on other threads has
// ended. Calls of the waiting thread itself (a receiver removing itself from
// inside its call) are not waited for, so that case cannot deadlock.
//
// The waiter must not hold a lock that a receiver in flight may take (the
// usual rule for calling out); the gate's own lock is held only to count.
// A registration that has to store the new receiver under such a lock (the
// flat interface's family locks: a receiver on an engine thread may call a
// function of the same family, which takes that lock shared) opens a
// DeferredGateWaits scope before it takes the lock: the setters it reaches
// then store and leave their wait (WaitForCallsElsewhereOrDefer) to the
// scope, which makes it once the registration released its locks, and what
// a replaced receiver in flight may still use is freed after that wait
// (DeferredGateWaits::ReleaseAfterWaits). The registration still returns
// only once the replaced receiver is not running on another thread.
//
// Inside a call out (rtc_thread::InsideCallOut(): the thread is in one of
// the engine's deliveries, and the application calls back from there)
// nothing may wait for another thread: the delivery this thread is in may
// be what that thread waits for (two decoder hooks stopping each other's
// channel). There a DeferredGateWaits scope makes no wait when it ends: it
// leaves its gates and releases to CallOutCompletions, whose thread makes
// the waits and then the releases, in order, with no lock held. What was
// replaced or removed inside the call out is then no longer reached by a
// new call (the store was made), and is freed once the calls in flight
// elsewhere, the caller's own included, have ended.
//
// Nothing here allocates after construction, save a scope's hand-over
// from inside a call out. It is the engine's name for the support
// library's callback gate (the network layer's callback slots use the
// same one), with a count of waiters the tests sequence on.
#ifndef VIDEO_ENGINE_SYSTEM_CALL_GATE_H
#define VIDEO_ENGINE_SYSTEM_CALL_GATE_H

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/thread/callback_slot.h"

namespace oxe_engine {

class DeferredGateWaits;

class CallGate {
 public:
  CallGate();
  // Returns once no DeferredGateWaits scope keeps the gate for a wait it
  // has still to make (that wait ends at once: the gate's owner is going,
  // so no call of it is in flight).
  ~CallGate();
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  // Tag of a Call begun under its owner's lock (see Call).
  struct UnderOwnerLock {};
  static constexpr UnderOwnerLock kUnderOwnerLock{};

  // One call in flight for its lifetime, on the constructing thread. Calls
  // nest (a receiver may call out again through the same or another gate).
  // Whoever waits for the calls may free what they reach once the wait
  // returned (a receiver, or the gate's owner itself): a delivery touches
  // none of it once its Call ended. A lock guard, counter or scope of that
  // object declared before the Call would end after it, on freed memory.
  class Call {
   public:
    explicit Call(CallGate& gate);
    // The same, taking no lock of the gate: for an owner that read the
    // receiver under a lock of its own, held here, which whoever replaces
    // or removes a receiver of this gate takes to store before it waits
    // (rtc_thread::CallbackGate::BeginUnderOwnerLock): the frame fan-out
    // marks itself so inside the one hold in which it reads its consumers.
    Call(CallGate& gate, UnderOwnerLock);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    CallGate& gate_;
    rtc_thread::CallbackGate::Call call_;
  };

  // Waits until no call is in flight on a thread other than this one.
  void WaitForCallsElsewhere();
  // The same, except inside a DeferredGateWaits scope of this thread: then
  // the scope keeps the gate and makes the wait when it waits. For setters
  // that store a receiver and may be reached under a lock a receiver in
  // flight may take; their callers must not free what the replaced
  // receiver uses before the wait (ReleaseAfterWaits does it after).
  void WaitForCallsElsewhereOrDefer();
  // The same for a gate whose owner is shared: the scope keeps `owner`
  // (and with it the gate) instead of holding the gate's destruction back.
  void WaitForCallsElsewhereOrDefer(std::shared_ptr<const void> owner);
  // True when a call is in flight on another thread (no wait).
  bool BusyElsewhere();
  // Threads waiting in WaitForCallsElsewhere now (tests sequence on it).
  int WaitingForTesting();

 private:
  friend class DeferredGateWaits;
  void Pin();
  void Unpin();

  // The engine's name for the support library's gate, plus the count of
  // waiters the tests sequence on.
  rtc_thread::CallbackGate gate_;
  int waiting_ = 0;  // under gate_'s lock
  // Deferred waits still to be made on this gate (a leaf lock).
  std::mutex pin_mutex_;
  std::condition_variable unpinned_;
  int pins_ = 0;
};

// The waits for receivers in flight that the setters reached inside the
// scope left to it, made by Wait (or at the end of the scope) on the
// thread that opened it, or, when that thread is inside a call out, left
// to CallOutCompletions. Open it before taking the locks the registration
// holds while it stores, so that it ends after they are released. A scope
// opened inside another one of the same thread joins it: the outermost
// scope takes every wait and release and makes them at its end, once every
// lock taken inside it is released (an inner scope's Wait does nothing).
// A scope holds at most 16 gates and 32 releases (a channel's deletion
// leaves several of each); a setter that finds it full waits at once (as
// without a scope).
class DeferredGateWaits {
 public:
  DeferredGateWaits();
  ~DeferredGateWaits();
  DeferredGateWaits(const DeferredGateWaits&) = delete;
  DeferredGateWaits& operator=(const DeferredGateWaits&) = delete;

  // Waits on every gate left to the scope so far, then runs the releases
  // left to it (inside a call out: hands both to CallOutCompletions and
  // returns at once). To be called with no lock held that a receiver in
  // flight may take; the scope takes further waits afterwards.
  void Wait();
  // Runs `release(object)` once the waits left to this thread's scope were
  // made (at once outside any scope): what a receiver replaced inside the
  // scope may still be using while its call is in flight.
  static void ReleaseAfterWaits(void (*release)(void*), void* object);
  template <typename T>
  static void DeleteAfterWaits(T* object) {
    // Deleting an incomplete type runs no destructor: the type's definition
    // must be included where this is called.
    static_assert(sizeof(T) > 0, "T is complete");
    if (object == nullptr) return;
    ReleaseAfterWaits([](void* p) { delete static_cast<T*>(p); }, object);
  }
  // True while a scope of this thread takes the waits.
  static bool Deferring();
  // True when opened inside another scope of its thread (which then makes
  // this one's waits and releases).
  bool JoinsAnother() const { return joined_; }

 private:
  friend class CallGate;
  static constexpr int kMaxGates = 16;
  static constexpr int kMaxReleases = 32;
  struct Deferred {
    CallGate* gate = nullptr;
    std::shared_ptr<const void> owner;  // null: the gate is pinned
  };
  struct Release {
    void (*release)(void*) = nullptr;
    void* object = nullptr;
  };

  friend class CallOutCompletions;
  struct HandOver;
  static void MakeHandOver(void* handOver);

  static DeferredGateWaits* Current();
  // False when the scope is full (the caller waits at once).
  bool Defer(CallGate* gate, std::shared_ptr<const void> owner);
  // A gate that is being destroyed on this thread while a scope of the
  // thread still keeps it: its wait is made now.
  static void WaitNowFor(CallGate* gate);

  // True when opened inside another scope of the thread, which it joins.
  const bool joined_;
  Deferred gates_[kMaxGates];
  int gateCount_ = 0;
  Release releases_[kMaxReleases];
  int releaseCount_ = 0;
};

// One pass of an engine object that raises several of the application's
// callbacks one after the other on this thread (a captured picture: the
// capture's hooks, then its delivery to the renders and encoders it
// feeds), for the mark's lifetime. `ended` is the object's mark, which its
// stop sets before anything else of it (a deletion stops first). The
// trampolines into the application ask Ended() before each callback and
// skip it when a pass it is raised in was ended meanwhile: by an earlier
// callback of the same pass (which may not wait for it) or by another
// thread. Passes nest: a callback of the application that calls the
// engine from inside starts passes of its own, and a pass begun before
// that callback is not asked about (the callback the caller is in may go
// on calling whatever it likes). Nothing is locked or allocated.
class PassMark {
 public:
  explicit PassMark(const std::atomic<bool>& ended)
      : ended_(ended),
        outer_(t_passes),
        calls_(rtc_thread::callback_slot_internal::t_callsInFlight) {
    t_passes = this;
  }
  ~PassMark() { t_passes = outer_; }
  PassMark(const PassMark&) = delete;
  PassMark& operator=(const PassMark&) = delete;

  // True when a pass of this thread was ended and no callback of the
  // application has been entered on this thread since that pass began.
  static bool Ended() {
    const rtc_thread::CallOutRecord* call = rtc_thread::callback_slot_internal::t_callsInFlight;
    for (const PassMark* pass = t_passes; pass != nullptr; pass = pass->outer_) {
      // The calls out begun since the pass began: gates of the engine's
      // own, or (a mark of no kind) a callback of the application, inside
      // which what runs now is the application's own call.
      for (; call != nullptr && call != pass->calls_; call = call->next) {
        if (call->owner == nullptr) return false;
      }
      if (pass->ended_.load()) return true;
    }
    return false;
  }

 private:
  // The passes of this thread, innermost first (initial-exec, as the calls
  // out: read on every callback of a picture).
  static inline thread_local PassMark* t_passes __attribute__((tls_model("initial-exec"))) =
      nullptr;
  const std::atomic<bool>& ended_;
  PassMark* const outer_;
  const rtc_thread::CallOutRecord* const calls_;
};

// What calls made inside a call out leave because it would wait for
// another thread: a scope's waits and releases, and teardowns that wait
// for threads or free what a delivery runs in (a channel deleted from
// inside its own callback). One engine thread, started with the first
// piece of work and ended by the engine's teardown, runs them in the order
// they were left; it holds no lock while it runs one, and is itself never
// inside a call out, so each wait ends once the delivery it waits for
// (the caller's own included) has returned.
class CallOutCompletions {
 public:
  // Runs `run(object)` on the completion thread after everything left
  // before it. When the thread cannot be started or the work recorded (no
  // memory), runs it at once, as without the rule (traced).
  static void Leave(void (*run)(void*), void* object);
  // Returns once everything left so far has run, and ends the thread (the
  // next Leave starts another). Called outside any call out, with no lock
  // held that left work may take: the engine's teardown.
  static void Finish();
  // Work left and not yet run (tests sequence on it).
  static int PendingForTesting();
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CALL_GATE_H

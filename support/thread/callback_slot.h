// A registered callback that is called without any lock held.
//
// A layer that calls out (into the layer above or the application) copies
// the callback and what goes with it under the slot's own mutex, releases
// it, and then calls: the callee may take its own locks or call back into
// the caller. Replacing or clearing the callback waits for calls of it in
// flight on other threads, so a callback object is never called after its
// deregistration returned and may be freed right then. A callback that
// clears its own slot from inside the call does not wait for itself.
//
// The deregistering thread must not hold a lock that a call in flight
// waits for (it would wait for that call forever): deregister from the
// owner's thread, outside its own locks.
#ifndef SUPPORT_THREAD_CALLBACK_SLOT_H
#define SUPPORT_THREAD_CALLBACK_SLOT_H

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace rtc_thread {

// One call out in flight, on the stack of the calling thread: of a gate, or
// of a CallOutMark (whose kind, if it has one, stands where the gate does).
struct CallOutRecord {
  const void* owner = nullptr;  // the gate, or the mark's kind; null: none
  CallOutRecord* next = nullptr;
};

namespace callback_slot_internal {
// The calls out in flight on this thread, innermost first. Defined in the
// header (constant-initialised, so read without a guard or a call) so that
// the per-frame deliveries push and pop their mark inline. Initial-exec:
// the shared library is loaded with the application, and in its code the
// default model would make each push and pop a call into the dynamic
// linker (__tls_get_addr) instead of one thread-pointer-relative access.
inline thread_local CallOutRecord* t_callsInFlight __attribute__((tls_model("initial-exec"))) =
    nullptr;
}  // namespace callback_slot_internal

// True while the calling thread is inside a call out of the layer: a call
// through any CallbackGate, or the scope of a CallOutMark. Such a call may
// be a delivery to the application, which may call the layer back from
// there; a flat function that would wait for other threads' calls out, or
// tear down the layer, asks this first so that it never waits for a thread
// that may be waiting for the delivery this thread is in.
inline bool InsideCallOut() { return callback_slot_internal::t_callsInFlight != nullptr; }

// True while the calling thread is inside a CallOutMark of `kind` (not
// null): for a layer that tells its own kind of call out from the others
// without a thread-local of its own to keep on its per-frame path.
inline bool InsideCallOutOf(const void* kind) {
  for (const CallOutRecord* call = callback_slot_internal::t_callsInFlight; call != nullptr;
       call = call->next) {
    if (call->owner == kind) return true;
  }
  return false;
}

// The waiting part of a slot, independent of the callback's type.
class CallbackGate {
 public:
  CallbackGate();
  ~CallbackGate();
  CallbackGate(const CallbackGate&) = delete;
  CallbackGate& operator=(const CallbackGate&) = delete;

  // One call in flight, on the stack of the calling thread.
  using Call = CallOutRecord;

  void Lock() { pthread_mutex_lock(&mutex_); }
  void Unlock() { pthread_mutex_unlock(&mutex_); }
  // Under the lock: `call` begins on this thread.
  void BeginLocked(Call* call);
  // `call` begins on this thread without the gate's lock. For an owner that
  // read the receiver under a lock of its own, still held here, which
  // every waiter of this gate takes after it stored the new receiver and
  // before it waits: that lock orders the begin with the wait as the
  // gate's lock does (a waiter either finds the call in flight or the call
  // found the new receiver). All such begins of one gate are made under
  // that one lock (it serialises their count, which is why they cost no
  // atomic read-modify-write); they may be mixed with BeginLocked.
  void BeginUnderOwnerLock(Call* call);
  // `call` ended. Takes the lock only when a thread waits on the gate.
  void End(Call* call);
  // Under the lock: waits until the only calls in flight are the calling
  // thread's own.
  void WaitIdleLocked();
  // Under the lock: true when a call is in flight on another thread.
  bool BusyElsewhereLocked() const;

 private:
  // Calls in flight are those begun less those ended. Each begin count has
  // one writer at a time (the lock its begins are made under); the end
  // count, with kWaiting while a thread waits in WaitIdleLocked, is shared
  // by every thread that ends a call. An End with no waiter only bumps it;
  // with one it bumps it under the lock, so that the waiter cannot find
  // the gate idle (and its owner free it) before that End is done with it.
  static constexpr uint32_t kWaiting = 1u << 31;
  static constexpr uint32_t kCount = kWaiting - 1;
  pthread_mutex_t mutex_;
  pthread_cond_t idle_;
  std::atomic<uint32_t> begunLocked_{0};
  std::atomic<uint32_t> begunUnderOwner_{0};
  std::atomic<uint32_t> ended_{0};
  uint32_t waiters_ = 0;  // under the lock

  uint32_t InFlight() const;
  uint32_t OwnCalls() const;
};

// Marks, for InsideCallOut, a call out that goes through no gate (a plain
// function the application registered, called on a layer thread or inside
// one of the layer's functions). Scoped; marks nest with gate calls. A
// mark of a `kind` (the address of any object of the caller's, never a
// gate) answers InsideCallOutOf(kind) as well.
class CallOutMark {
 public:
  CallOutMark() : CallOutMark(nullptr) {}
  explicit CallOutMark(const void* kind) : call_{kind, callback_slot_internal::t_callsInFlight} {
    callback_slot_internal::t_callsInFlight = &call_;
  }
  ~CallOutMark() { callback_slot_internal::t_callsInFlight = call_.next; }
  CallOutMark(const CallOutMark&) = delete;
  CallOutMark& operator=(const CallOutMark&) = delete;

 private:
  CallOutRecord call_;  // a call of no gate, owned by its kind if any
};

// `T` is the callback interface; `Extra` a small copyable value stored and
// handed over with it (enable flags, an id).
template <typename T, typename Extra = bool>
class CallbackSlot {
 public:
  CallbackSlot() = default;
  CallbackSlot(const CallbackSlot&) = delete;
  CallbackSlot& operator=(const CallbackSlot&) = delete;

  // Stores `callback` (null clears) and `extra`; returns once no call made
  // before it is in flight on another thread.
  void Set(T* callback, const Extra& extra = Extra()) {
    gate_.Lock();
    callback_ = callback;
    extra_ = extra;
    gate_.WaitIdleLocked();
    gate_.Unlock();
  }

  // Set, when `admit()` answers true; else nothing is stored and nothing
  // waited for. `admit` runs under the slot's lock, so no other Set or
  // SetIf comes between its answer and the store: an owner keeps state
  // that must change in step with the callback (whose request is the
  // latest) there. `admit` must not call the slot.
  template <typename Admit>
  bool SetIf(T* callback, const Extra& extra, Admit&& admit) {
    gate_.Lock();
    if (!admit()) {
      gate_.Unlock();
      return false;
    }
    callback_ = callback;
    extra_ = extra;
    gate_.WaitIdleLocked();
    gate_.Unlock();
    return true;
  }

  // Runs `fn()` under the slot's lock (read or change the state SetIf's
  // `admit` reads) and nothing else. `fn` must not call the slot.
  template <typename F>
  void UnderLock(F&& fn) {
    gate_.Lock();
    fn();
    gate_.Unlock();
  }

  // Calls `fn(callback, extra)` with no lock held; false (nothing called)
  // when no callback is set.
  template <typename F>
  bool Call(F&& fn) {
    CallbackGate::Call call;
    gate_.Lock();
    T* callback = callback_;
    const Extra extra = extra_;
    if (callback == nullptr) {
      gate_.Unlock();
      return false;
    }
    gate_.BeginLocked(&call);
    gate_.Unlock();
    fn(callback, extra);
    gate_.End(&call);
    return true;
  }

  // The callback now and, when `extra` is given, its value (for filters,
  // logs and tests; either may change at once).
  T* Peek(Extra* extra = nullptr) {
    gate_.Lock();
    T* callback = callback_;
    if (extra != nullptr) *extra = extra_;
    gate_.Unlock();
    return callback;
  }

 private:
  CallbackGate gate_;
  T* callback_ = nullptr;
  Extra extra_{};
};

}  // namespace rtc_thread

#endif  // SUPPORT_THREAD_CALLBACK_SLOT_H

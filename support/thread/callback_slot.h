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

#include <cstdint>

namespace rtc_thread {

// True while the calling thread is inside a call out of the layer: a call
// through any CallbackGate, or the scope of a CallOutMark. Such a call may
// be a delivery to the application, which may call the layer back from
// there; a flat function that would wait for other threads' calls out, or
// tear down the layer, asks this first so that it never waits for a thread
// that may be waiting for the delivery this thread is in.
bool InsideCallOut();

// The waiting part of a slot, independent of the callback's type.
class CallbackGate {
 public:
  CallbackGate();
  ~CallbackGate();
  CallbackGate(const CallbackGate&) = delete;
  CallbackGate& operator=(const CallbackGate&) = delete;

  // One call in flight, on the stack of the calling thread.
  struct Call {
    const CallbackGate* gate = nullptr;
    Call* next = nullptr;
  };

  void Lock() { pthread_mutex_lock(&mutex_); }
  void Unlock() { pthread_mutex_unlock(&mutex_); }
  // Under the lock: `call` begins on this thread.
  void BeginLocked(Call* call);
  // Takes the lock: `call` ended.
  void End(Call* call);
  // Under the lock: waits until the only calls in flight are the calling
  // thread's own.
  void WaitIdleLocked();
  // Under the lock: true when a call is in flight on another thread.
  bool BusyElsewhereLocked() const;

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t idle_;
  uint32_t inFlight_ = 0;

  uint32_t OwnCalls() const;
};

// Marks, for InsideCallOut, a call out that goes through no gate (a plain
// function the application registered, called on a layer thread or inside
// one of the layer's functions). Scoped; marks nest with gate calls.
class CallOutMark {
 public:
  CallOutMark();
  ~CallOutMark();
  CallOutMark(const CallOutMark&) = delete;
  CallOutMark& operator=(const CallOutMark&) = delete;

 private:
  CallbackGate::Call call_;  // a call of no gate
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

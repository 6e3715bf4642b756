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
// Nothing here allocates after construction. It is the engine's name for
// the support library's callback gate (the network layer's callback slots
// use the same one), with a count of waiters the tests sequence on.
#ifndef VIDEO_ENGINE_SYSTEM_CALL_GATE_H
#define VIDEO_ENGINE_SYSTEM_CALL_GATE_H

#include "support/thread/callback_slot.h"

namespace oxe_engine {

class CallGate {
 public:
  CallGate();
  ~CallGate();
  CallGate(const CallGate&) = delete;
  CallGate& operator=(const CallGate&) = delete;

  // One call in flight for its lifetime, on the constructing thread. Calls
  // nest (a receiver may call out again through the same or another gate).
  class Call {
   public:
    explicit Call(CallGate& gate);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    CallGate& gate_;
    rtc_thread::CallbackGate::Call call_;
  };

  // Waits until no call is in flight on a thread other than this one.
  void WaitForCallsElsewhere();
  // True when a call is in flight on another thread (no wait).
  bool BusyElsewhere();
  // Threads waiting in WaitForCallsElsewhere now (tests sequence on it).
  int WaitingForTesting();

 private:
  // The engine's name for the support library's gate, plus the count of
  // waiters the tests sequence on.
  rtc_thread::CallbackGate gate_;
  int waiting_ = 0;  // under gate_'s lock
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CALL_GATE_H

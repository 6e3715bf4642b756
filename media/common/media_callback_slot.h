// The object a callback reaches, held so that the callback runs with no lock
// of its caller held.
//
// A network-layer notice or a frame arrives on another layer's thread and is
// handed to a session object (a receive track, an encoder, a decoder) that
// the owner may detach at any time. Holding the owner's lock across the call
// would make every lock the callee takes an order the whole call chain must
// respect (and a callee that detaches itself from inside the call would lock
// the owner's mutex twice). Instead the callback takes a Use: the current
// target plus a count of calls in progress. The call goes out with no lock
// held; Set, which replaces the target, waits until the calls that took the
// old one have returned, so the old target may be deleted as soon as Set
// returns.
//
// Rules for the owner: Set must not be called while holding a lock that the
// target's callbacks take (it would wait for a call that waits for it). A
// call in progress on the thread that calls Set (a target detaching itself
// from inside its own callback) is not waited for; such a target must not
// delete the object that holds the slot from there.
//
// Cost: one short hold of the gate's mutex at the start and the end of a
// call, no allocation. The waiting is the support library's callback gate,
// the one implementation of this rule the layers share.
#ifndef MEDIA_COMMON_MEDIA_CALLBACK_SLOT_H
#define MEDIA_COMMON_MEDIA_CALLBACK_SLOT_H

#include "support/thread/callback_slot.h"

// The untyped core of MediaCallbackSlot.
class MediaCallbackGate {
 public:
  MediaCallbackGate() = default;
  ~MediaCallbackGate();
  MediaCallbackGate(const MediaCallbackGate&) = delete;
  MediaCallbackGate& operator=(const MediaCallbackGate&) = delete;

  // One call through the gate, on the caller's stack. Uses on one thread
  // nest (they are scoped objects).
  class Use {
   public:
    explicit Use(MediaCallbackGate* gate);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    void* Target() const { return m_target; }

   private:
    MediaCallbackGate* m_gate;
    void* m_target = nullptr;
    rtc_thread::CallbackGate::Call m_call;
  };

  // Replaces the target; returns once no other thread is inside a call that
  // took the old one.
  void Set(void* target);
  // The target now, for a check or a log line; not for calling through.
  void* Peek() const;

 private:
  mutable rtc_thread::CallbackGate m_gate;
  void* m_target = nullptr;  // under m_gate's lock
};

template <typename T>
class MediaCallbackSlot {
 public:
  class Use {
   public:
    explicit Use(MediaCallbackSlot* slot) : m_use(&slot->m_gate) {}
    T* get() const { return static_cast<T*>(m_use.Target()); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

   private:
    MediaCallbackGate::Use m_use;
  };

  explicit MediaCallbackSlot(T* target = nullptr) { m_gate.Set(target); }
  // Takes the current target for one call (null when none is set).
  Use Acquire() { return Use(this); }
  void Set(T* target) { m_gate.Set(target); }
  T* Peek() const { return static_cast<T*>(m_gate.Peek()); }

 private:
  MediaCallbackGate m_gate;
};

#endif  // MEDIA_COMMON_MEDIA_CALLBACK_SLOT_H

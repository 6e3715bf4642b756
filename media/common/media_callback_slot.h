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
// Cost: two atomic operations per call (a mutex only while a Set waits),
// no allocation.
#ifndef MEDIA_COMMON_MEDIA_CALLBACK_SLOT_H
#define MEDIA_COMMON_MEDIA_CALLBACK_SLOT_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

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
    friend class MediaCallbackGate;
    MediaCallbackGate* m_gate;
    void* m_target = nullptr;
    Use* m_outer = nullptr;  // the thread's enclosing Use of any gate
  };

  // Replaces the target; returns once no other thread is inside a call that
  // took the old one.
  void Set(void* target);
  // The target now, for a check or a log line; not for calling through.
  void* Peek() const;

 private:
  // Calls through this gate that are in progress on the calling thread.
  uint32_t CallsOnThisThread() const;
  // Ends one counted call and wakes a waiting Set.
  void Leave();

  std::mutex m_lock;
  std::condition_variable m_idle;
  std::atomic<void*> m_target{nullptr};
  std::atomic<uint32_t> m_calls{0};    // calls counted (with or without a target)
  std::atomic<uint32_t> m_waiters{0};  // Sets waiting for calls to end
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

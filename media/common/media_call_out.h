// Calls of the application's own functions: its event callback, send
// function, frame outputs, payload hooks, capture outputs and audio data
// callbacks.
//
// The application may call the layer back from inside any of them. Each such
// call is made inside a CallOutMark, so that a flat function reached from
// there knows it runs inside a delivery (rtc_thread::InsideCallOut) and never
// waits for a thread that may be waiting for this one: MEDIA_Uninit refuses,
// and work that belongs to a media queue is handed to that queue instead of
// being done in place. The mark costs a thread-local push and pop and
// allocates nothing, so it also frames the per-packet and per-frame calls.
//
// A delivery of one object of a session (a stream, a capture) goes through
// MediaDeliver with the object's MediaDeliveryMark, which the application's
// close of that object stops in the close's own call; the delivery is
// announced in its thread's record, so that the close's work can wait for
// the deliveries let through before the close (MediaWaitForDeliveriesElsewhere).
#ifndef MEDIA_COMMON_MEDIA_CALL_OUT_H
#define MEDIA_COMMON_MEDIA_CALL_OUT_H

#include <atomic>
#include <cstdint>
#include <utility>

#include "support/thread/callback_slot.h"

namespace media_call_out_internal {
// The kind of the call-out marks of the application's functions: the
// thread's one list of calls out tells them from the others, so that a
// delivery pushes and pops one record and nothing else.
inline constexpr char kApplicationCall = 0;
}  // namespace media_call_out_internal

// True while the calling thread is inside one of the application's
// functions called through MediaCallApplication: a MEDIA_ function called
// from there is the application's call from inside a delivery. (The
// layer's own threads are inside call outs of other kinds too, the
// engine's callbacks and the gates of the layer's internal slots, where
// the layer's own code runs and keeps its ways.)
inline bool MediaInsideApplicationCall() {
  return rtc_thread::InsideCallOutOf(&media_call_out_internal::kApplicationCall);
}

// Whether one object of a session (its video or auxiliary stream, its
// capture, its audio) still delivers to the application.
//
// The MEDIA_ closes and the session's deletion finish on the media queues,
// after the call returned (and, from inside a delivery, after that
// delivery); until then the object's threads keep running. The close
// stops the object's mark in its own call, and every delivery of the object
// reads the mark right before it calls the application: from the close's
// return on nothing of the object starts (save a delivery another thread
// had already let through, and the one the caller is in). An open lets the
// object deliver again; a deleted session's objects never do. The close's
// work on the media queue waits for the deliveries let through before it
// (MediaWaitForDeliveriesElsewhere) before it reports the object closed.
class MediaDeliveryMark {
 public:
  MediaDeliveryMark() = default;
  MediaDeliveryMark(const MediaDeliveryMark&) = delete;
  MediaDeliveryMark& operator=(const MediaDeliveryMark&) = delete;

  // The application closed the object.
  void Stop() { m_state.fetch_or(kStopped); }
  // The application opened it again (no effect once ended).
  void Resume() { m_state.fetch_and(~kStopped); }
  // The session was deleted: never again.
  void End() { m_state.fetch_or(kEnded); }
  bool Delivers() const { return m_state.load() == 0; }

 private:
  static constexpr uint32_t kStopped = 1;
  static constexpr uint32_t kEnded = 2;
  std::atomic<uint32_t> m_state{0};
};

namespace media_call_out_internal {

// Deliveries nested deeper than this on one thread are not announced.
constexpr uint32_t kAnnouncedDepth = 4;

enum : uint32_t { kUnregistered = 0, kRegistered = 1, kLeft = 2 };

// One thread's record: which objects it is delivering now, one slot per
// nesting depth. A slot's generation counts the deliveries made in it, so
// that a close waiting for one of them is not held up by the next. Written
// by its thread only (plain stores); read by the closes. Trivially
// constructible: the thread-local needs no initialisation guard.
struct ThreadDeliveries {
  std::atomic<const MediaDeliveryMark*> marks[kAnnouncedDepth];
  std::atomic<uint32_t> generations[kAnnouncedDepth];
  uint32_t depth;          // this thread only
  uint32_t state;          // this thread only
  uint64_t serial;         // under the registry's lock
  ThreadDeliveries* next;  // under the registry's lock
  ThreadDeliveries* prev;  // under the registry's lock
};
// In the header, as the per-frame deliveries announce themselves inline;
// initial-exec for the reason rtc_thread's list of calls out is.
inline thread_local ThreadDeliveries t_deliveries __attribute__((tls_model("initial-exec")));

// Whether the deliveries fence themselves (no process-wide barrier for the
// closes to use). Decided before any thread's first announcement (its
// registration), and never changed after.
inline bool g_deliveriesFence = true;
// The closes inside MediaWaitForDeliveriesElsewhere.
inline std::atomic<uint32_t> g_waiting{0};

// Orders a delivery's announcement before its read of the mark (and its
// end before its look for a waiting close).
inline void DeliveryFence() {
  if (g_deliveriesFence) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}

// Whether the thread announces its next delivery in place: registered,
// and not nested too deep.
inline bool AnnouncesInPlace(const ThreadDeliveries& own) {
  return own.state == kRegistered && own.depth < kAnnouncedDepth;
}

// Announces the delivery of `of` in the thread's next slot (when
// AnnouncesInPlace) and answers the slot.
inline uint32_t Announce(ThreadDeliveries& own, const MediaDeliveryMark* of) {
  const uint32_t slot = own.depth++;
  own.generations[slot].store(own.generations[slot].load(std::memory_order_relaxed) + 1,
                              std::memory_order_relaxed);
  // Release: a close that sees this mark sees this slot's generation too.
  own.marks[slot].store(of, std::memory_order_release);
  DeliveryFence();
  return slot;
}

// The slow sides: a thread's first announcement (which registers it) or
// one nested too deep (kAnnouncedDepth: not announced), and an end that
// wakes a waiting close.
uint32_t AnnounceSlow(const MediaDeliveryMark* of);
void WakeCloses();

}  // namespace media_call_out_internal

// One delivery of an object (`of`, may be null: none) on this thread, for
// its scope: announced where the object's close looks for deliveries still
// running, then the object's mark is read. The announcement is a few plain
// stores to the thread's own record (the close side makes them visible with
// a process-wide barrier), no lock and no read-modify-write, made inline; a
// thread's first one registers the thread (once, allocating nothing).
// Deliveries nested deeper than four on one thread are not announced.
class MediaDeliveryScope {
 public:
  // Deliveries nested deeper than this on one thread are not announced.
  static constexpr uint32_t kAnnouncedDepth = media_call_out_internal::kAnnouncedDepth;

  MediaDeliveryScope() = default;  // of no object
  explicit MediaDeliveryScope(const MediaDeliveryMark* of) {
    if (of != nullptr) Begin(of);
  }
  ~MediaDeliveryScope() {
    if (m_slot != kAnnouncedDepth) End();
  }
  MediaDeliveryScope(const MediaDeliveryScope&) = delete;
  MediaDeliveryScope& operator=(const MediaDeliveryScope&) = delete;
  // False when the object has stopped delivering: call nothing.
  bool Delivers() const { return m_delivers; }

 private:
  void Begin(const MediaDeliveryMark* of) {
    using namespace media_call_out_internal;
    ThreadDeliveries& own = t_deliveries;
    m_slot = AnnouncesInPlace(own) ? Announce(own, of) : AnnounceSlow(of);
    m_delivers = of->Delivers();
  }
  void End() {
    using namespace media_call_out_internal;
    ThreadDeliveries& own = t_deliveries;
    // Release: what the delivery did happens before the close that sees
    // it ended (and frees what the delivery used).
    own.marks[m_slot].store(nullptr, std::memory_order_release);
    --own.depth;
    DeliveryFence();
    if (media_call_out_internal::g_waiting.load(std::memory_order_relaxed) != 0) WakeCloses();
  }

  uint32_t m_slot = kAnnouncedDepth;  // the thread's slot announcing it; none
  bool m_delivers = true;
};

// Returns once no delivery of `mark`'s object that had been let through on
// another thread is still running (call it once the mark was stopped or
// ended: a delivery that starts later finds it so and calls nothing). For
// the close's work on a media queue and the session's teardown, so that
// once MEDIA_Is...Closed answers 1 (or the session is gone) the application
// may free what its callbacks used. Inside a call out it returns at once:
// the delivery running elsewhere may be waiting for this thread.
void MediaWaitForDeliveriesElsewhere(const MediaDeliveryMark& mark);
// Test control: the closes inside MediaWaitForDeliveriesElsewhere now.
uint32_t MediaClosesWaitingForTesting();

// The scope of one call of the application's function, for
// MediaInsideApplicationCall and rtc_thread::InsideCallOut: one record
// pushed and popped inline on the thread's list.
class MediaApplicationCall {
 public:
  MediaApplicationCall() = default;
  MediaApplicationCall(const MediaApplicationCall&) = delete;
  MediaApplicationCall& operator=(const MediaApplicationCall&) = delete;

 private:
  rtc_thread::CallOutMark m_mark{&media_call_out_internal::kApplicationCall};
};

// The same, with the delivery of the object it belongs to (`of`) announced
// inside it.
class MediaApplicationCallScope {
 public:
  explicit MediaApplicationCallScope(const MediaDeliveryMark* of) : m_delivery(of) {}
  MediaApplicationCallScope(const MediaApplicationCallScope&) = delete;
  MediaApplicationCallScope& operator=(const MediaApplicationCallScope&) = delete;
  bool Delivers() const { return m_delivery.Delivers(); }

 private:
  MediaApplicationCall m_call;
  MediaDeliveryScope m_delivery;  // inside the call-out mark
};

// Calls the application's `fn` with `args` inside a call-out mark and
// answers what it answers.
template <typename Fn, typename... Args>
auto MediaCallApplication(Fn fn, Args&&... args) -> decltype(fn(std::forward<Args>(args)...)) {
  MediaApplicationCall call;
  return fn(std::forward<Args>(args)...);
}

// Calls the application's `fn` as MediaCallApplication does unless the
// object of `mark` has stopped delivering; true when it was called.
template <typename Fn, typename... Args>
bool MediaDeliver(const MediaDeliveryMark& mark, Fn fn, Args&&... args) {
  MediaApplicationCallScope scope(&mark);
  if (!scope.Delivers()) return false;
  fn(std::forward<Args>(args)...);
  return true;
}

// MediaDeliver for a delivery that the close's own work waits for anyway:
// one made from inside an engine channel the close deletes (a decoder's
// output), whose deletion returns only once no callback of the channel is
// running. The mark is read, the delivery not announced: the per-frame
// path stays as cheap as a plain call.
template <typename Fn, typename... Args>
bool MediaDeliverFromChannel(const MediaDeliveryMark& mark, Fn fn, Args&&... args) {
  if (!mark.Delivers()) return false;
  MediaApplicationCall call;
  fn(std::forward<Args>(args)...);
  return true;
}

// The same with `fn`'s answer, or `stopped` when nothing was called.
template <typename R, typename Fn, typename... Args>
R MediaDeliverOr(R stopped, const MediaDeliveryMark& mark, Fn fn, Args&&... args) {
  MediaApplicationCallScope scope(&mark);
  if (!scope.Delivers()) return stopped;
  return static_cast<R>(fn(std::forward<Args>(args)...));
}

#endif  // MEDIA_COMMON_MEDIA_CALL_OUT_H

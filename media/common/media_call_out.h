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
#ifndef MEDIA_COMMON_MEDIA_CALL_OUT_H
#define MEDIA_COMMON_MEDIA_CALL_OUT_H

#include <utility>

#include "support/thread/callback_slot.h"

// True while the calling thread is inside one of the application's
// functions called through MediaCallApplication: a MEDIA_ function called
// from there is the application's call from inside a delivery. (The
// layer's own threads are inside call outs of other kinds too, the
// engine's callbacks and the gates of the layer's internal slots, where
// the layer's own code runs and keeps its ways.)
bool MediaInsideApplicationCall();

// The scope of one call of the application's function, for
// MediaInsideApplicationCall and rtc_thread::InsideCallOut.
class MediaApplicationCallScope {
 public:
  MediaApplicationCallScope();
  ~MediaApplicationCallScope();
  MediaApplicationCallScope(const MediaApplicationCallScope&) = delete;
  MediaApplicationCallScope& operator=(const MediaApplicationCallScope&) = delete;

 private:
  rtc_thread::CallOutMark m_mark;
};

// Calls the application's `fn` with `args` inside a call-out mark and
// answers what it answers.
template <typename Fn, typename... Args>
auto MediaCallApplication(Fn fn, Args&&... args) -> decltype(fn(std::forward<Args>(args)...)) {
  MediaApplicationCallScope scope;
  return fn(std::forward<Args>(args)...);
}

#endif  // MEDIA_COMMON_MEDIA_CALL_OUT_H

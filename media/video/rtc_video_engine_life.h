// The closes of the media layer's engine channels against the engine's
// teardown.
//
// Up streams, receive tracks, the capture and the renders end what the
// video engine's channels deliver into them (an encoder's frames into an
// up stream, a decoder's pictures into a track, the capture's hooks into
// the video object) by the engine's stop, removal and delete calls, each of
// which returns only once no delivery of what it ended still runs; then
// they free or reuse what the deliveries used. While the engine is being
// torn down (MEDIA_Uninit, a reload) those calls answer "not initialised"
// at once, before the teardown has ended the channels: a close made then
// would free what a channel still delivers into.
//
// So the closes run inside a RtcEngineChannelEnd scope and the teardown
// inside a RtcEngineTeardown scope: a close waits for a teardown under way
// (and, once past it, finds every channel's deliveries ended by it), and a
// teardown waits for the closes under way. The scopes are a shared and an
// exclusive hold of one process-wide lock, so ThreadSanitizer sees the
// order too. Nothing a delivery runs takes them (the deliveries never close
// in place), so neither side waits for a delivery that waits for it.
#ifndef MEDIA_VIDEO_RTC_VIDEO_ENGINE_LIFE_H
#define MEDIA_VIDEO_RTC_VIDEO_ENGINE_LIFE_H

#include <cstdint>

// The close of one of the layer's engine channels and the freeing of what
// it delivered into. Scopes nest on one thread (a track's close closes its
// render): only the outermost holds the lock; one opened inside a delivery
// holds none.
class RtcEngineChannelEnd {
 public:
  RtcEngineChannelEnd();
  ~RtcEngineChannelEnd();
  RtcEngineChannelEnd(const RtcEngineChannelEnd&) = delete;
  RtcEngineChannelEnd& operator=(const RtcEngineChannelEnd&) = delete;

  // Test control: closes that are waiting for a teardown now (or about to:
  // counted from right before they take the hold).
  static uint32_t WaitingForTesting();

 private:
  bool m_holds;
};

// The engine's teardown (its exit on an unload or a reload). Never inside
// a RtcEngineChannelEnd scope of the same thread, nor inside a delivery.
class RtcEngineTeardown {
 public:
  RtcEngineTeardown();
  ~RtcEngineTeardown();
  RtcEngineTeardown(const RtcEngineTeardown&) = delete;
  RtcEngineTeardown& operator=(const RtcEngineTeardown&) = delete;
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_ENGINE_LIFE_H

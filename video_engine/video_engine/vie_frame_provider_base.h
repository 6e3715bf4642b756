// Frame producers of the engine (the capturer, the decode channel) derive
// from ViEFrameProviderBase. The base keeps the consumers registered with
// the producer (ViEFrameCallback: encoder objects, renderers, snapshots) and
// fans every frame out to all of them, in ascending order of the callback
// objects' addresses, each frame kind through its own operation.
//
// Fan-out hands every callback the same frame object; nothing is copied.
// A raw frame also comes with the provider's extra frame: one scratch
// VideoFrame (raw type unset, no buffer until a callback gives it one),
// kept for the provider's life and reused for every frame, that the
// callbacks share for work of their own (a consumer that needs a
// converted or scaled picture fills it instead of allocating). After the
// first frame a delivery allocates nothing.
//
// Locking: the provider lock (recursive) is held for registration, the
// queries, and, in the fan-out, only while the next callback is looked up;
// each callback is called with no lock of the provider held, the fan-out
// marked with the provider's call gate from its first look-up to its end
// (the consumers hand the frame on to
// the application's hooks and size reports, which may call the flat
// functions that (de)register on this provider: a lock held across the
// call would be taken in the reverse order there). Once
// DeregisterFrameCallback has returned outside any call out, the callback
// is never called again and its owner may delete it: the deregistration
// waits for the calls in flight on other threads. Inside a DeferredGateWaits
// scope that wait is the scope's (made once the caller's locks are
// released; inside a call out, on the completion thread), and the owner
// frees the callback after it (DeferredGateWaits::DeleteAfterWaits).
// DelayChanged and FrameCallbackChanged run after the lock is released.
//
// A callback removed during a delivery (by itself, by another consumer on
// the delivering thread, or by another thread) receives nothing more, not
// even the rest of that frame, and the iteration never touches a removed
// entry; a callback added during a delivery gets the frame when its
// address sorts after the one being served. The fan-out goes by key and
// the map's generation, as before: nothing is allocated per frame.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

#include <cstdint>
#include <optional>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/map_wrapper.h"
#include "video_engine/system/video_frame.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class PixelBufferFrame;
struct ViECodedFrame;
struct ViETextureFrame;

// A consumer of a provider's frames. The frame operations run on the
// provider's delivering thread with no provider lock held; the queries
// (observer value, preferred settings) under the provider lock;
// DelayChanged after registration, outside the lock; ProviderDestroyed from
// the provider's destructor. `motion` points at the provider's motion value for the frame
// (-1 when unknown); a callback may read and update it.
class ViEFrameCallback {
 public:
  virtual void DeliverFrame(int32_t provider_id, VideoFrame& frame, VideoFrame& extra_frame,
                            int32_t source_count, int32_t reserved, int32_t* motion) = 0;
  // Never called by the providers' fan-out; consumers that have no use for
  // it keep the empty body.
  virtual void DeliverFrameReserved() {}
  virtual void DeliverTextureFrame(int32_t provider_id, const ViETextureFrame& frame,
                                   int32_t arg1, int32_t arg2, int32_t* motion) = 0;
  virtual void DeliverPixelBufferFrame(int32_t provider_id, PixelBufferFrame& frame,
                                       int32_t arg1, int32_t arg2, int32_t* motion) = 0;
  virtual void DeliverCodedFrame(int32_t provider_id, const ViECodedFrame& frame,
                                 int32_t arg1, int32_t arg2) = 0;
  virtual void DelayChanged(int32_t provider_id, int32_t delay) = 0;
  virtual int32_t GetObserverValue(int32_t* value) = 0;
  // 0 when the outputs hold the callback's preferred size and frame rate.
  virtual int32_t GetPreferedFrameSettings(int32_t* width, int32_t* height,
                                           int32_t* frame_rate) = 0;
  virtual void ProviderDestroyed(int32_t provider_id) = 0;

 protected:
  virtual ~ViEFrameCallback() {}
};

class ViEFrameProviderBase {
 public:
  ViEFrameProviderBase(int32_t provider_id, int32_t engine_id);
  // Tells every callback still registered that the provider is gone
  // (ProviderDestroyed) and forgets it.
  virtual ~ViEFrameProviderBase();
  ViEFrameProviderBase(const ViEFrameProviderBase&) = delete;
  ViEFrameProviderBase& operator=(const ViEFrameProviderBase&) = delete;

  // 0; -1 for null or a callback already registered.
  virtual int32_t RegisterFrameCallback(int32_t observer_id, ViEFrameCallback* callback);
  // 0; -1 for null or a callback that is not registered. Returns once the
  // callback is not in flight on another thread (see above for a scope).
  virtual int32_t DeregisterFrameCallback(const ViEFrameCallback* callback);
  // Waits now for every callback call in flight on another thread (a
  // caller whose callback lives on its stack, whatever scope is open).
  void WaitForDeliveries();
  virtual bool IsFrameCallbackRegistered(const ViEFrameCallback* callback);
  // Runs after every successful (de)registration, outside the lock.
  virtual int32_t FrameCallbackChanged() = 0;

  // Fan-out of one frame to every registered callback.
  void DeliverFrame(VideoFrame& frame, int32_t source_count, int32_t reserved);
  void DeliverTextureFrame(const ViETextureFrame& frame, int32_t arg1, int32_t arg2);
  void DeliverPixelBufferFrame(PixelBufferFrame& frame, int32_t arg1, int32_t arg2);
  void DeliverCodedFrame(const ViECodedFrame& frame, int32_t arg1, int32_t arg2);

  // The largest width, height and frame rate, each over every callback whose
  // own query answers 0 (so they may come from different callbacks); all 0
  // without such callbacks. Always 0.
  int32_t GetPreferedFrameSettings(int32_t* width, int32_t* height, int32_t* frame_rate);
  // The largest value the callbacks report (0 without callbacks).
  int32_t GetLargestObserverValue(int32_t* value);

  int32_t Id() const { return provider_id_; }
  int32_t NumberOfRegisteredFrameCallbacks();

 protected:
  int32_t TraceId() const;

  const int32_t provider_id_;
  const int32_t engine_id_;

 private:
  // The item after the one keyed `key`, valid even when callbacks were
  // (de)registered since `item` was read.
  MapItem* NextAfter(MapItem* item, int64_t key, uint32_t generation) const;
  // Where a fan-out stands: the entry served last (valid while the map's
  // generation is the one read with it) and the fan-out's call on the gate.
  struct FanOutPlace {
    MapItem* item = nullptr;
    int64_t key = 0;
    uint32_t generation = 0;
    bool started = false;
    std::optional<CallGate::Call> call;
  };
  // Under the provider lock: the next callback of the fan-out (the fan-out
  // marked in `place` from the first one on), or null at the end.
  ViEFrameCallback* NextCallback(FanOutPlace* place);

  MapWrapper frame_callbacks_;
  CriticalSectionWrapper* provider_cs_;
  // A member rather than a lazily made object: it then cannot fail to
  // exist when the first frame arrives.
  VideoFrame extra_frame_;
  // Bumped by every change of the map, so a fan-out notices when the entry
  // it stands on may be gone.
  uint32_t map_generation_ = 0;
  // Every fan-out in flight (from its first callback to its end).
  CallGate deliveries_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

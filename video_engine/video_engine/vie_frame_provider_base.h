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
// queries and the whole fan-out of a frame, so a (de)registration from
// another thread waits until the frame in flight has reached every callback;
// once DeregisterFrameCallback has returned, the callback is never called
// again and its owner may delete it. DelayChanged and FrameCallbackChanged
// run after the lock is released.
//
// Consumers should not (de)register on the provider that is delivering to
// them. If one does anyway (same thread, so the recursive lock lets it in),
// the fan-out stays sound: a callback removed during a delivery receives
// nothing more, not even the rest of that frame, and the iteration never
// touches a removed entry; a callback added during a delivery gets the frame
// when its address sorts after the one being served.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

#include <cstdint>

#include "video_engine/system/map_wrapper.h"
#include "video_engine/system/video_frame.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class PixelBufferFrame;
struct ViECodedFrame;
struct ViETextureFrame;

// A consumer of a provider's frames. Every operation runs on the provider's
// delivering thread under the provider lock, except DelayChanged (after
// registration, outside the lock) and ProviderDestroyed (from the provider's
// destructor). `motion` points at the provider's motion value for the frame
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
  // 0; -1 for null or a callback that is not registered.
  virtual int32_t DeregisterFrameCallback(const ViEFrameCallback* callback);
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

  MapWrapper frame_callbacks_;
  CriticalSectionWrapper* provider_cs_;
  // A member rather than a lazily made object: it then cannot fail to
  // exist when the first frame arrives.
  VideoFrame extra_frame_;
  // Bumped by every change of the map, so a fan-out notices when the entry
  // it stands on may be gone.
  uint32_t map_generation_ = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

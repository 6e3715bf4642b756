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
// queries, and, in the fan-out, only while it reads the callbacks (up to
// kCallbacksReadAtOnce at a time, once per frame when no more are
// registered and nothing changes); each callback is called with no lock of
// the provider held, the fan-out marked with the provider's call gate from
// that first read, inside the same hold, to its end (the consumers hand
// the frame on to the application's hooks and size reports, which may
// call the flat functions that (de)register on this provider: a lock held
// across the call would be taken in the reverse order there). Once
// DeregisterFrameCallback has returned outside any call out, the callback
// is never called again and its owner may delete it: the deregistration
// waits for the calls in flight on other threads. Inside a DeferredGateWaits
// scope that wait is the scope's (made once the caller's locks are
// released; inside a call out, on the completion thread), and the owner
// frees the callback after it (DeferredGateWaits::DeleteAfterWaits).
// DelayChanged and FrameCallbackChanged run after the lock is released.
//
// A callback removed during a delivery receives nothing more, not even the
// rest of that frame, once its removal is seen: at once when the removal
// is made on the delivering thread (by itself or another consumer); when
// another thread removes it, from the moment its deregistration returned
// at the latest (that return waits for the frame in flight). A callback
// added during a delivery gets the frame when its address sorts
// after the one being served. The fan-out keeps the keys it read (never a
// map entry, which a removal frees) and the map's generation with them;
// before each further callback it compares the generation, and when the
// map changed it reads again, under the lock, the callbacks after the key
// it served last. Nothing is allocated per frame.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

#include <atomic>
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
  // Callbacks a fan-out reads in one hold of the provider lock; with more
  // registered it reads the next ones when it has served these.
  static constexpr int kCallbacksReadAtOnce = 8;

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
  // Threads waiting for a callback call in flight (tests sequence on it).
  int DeliveryWaitersForTesting() { return deliveries_.WaitingForTesting(); }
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
  // Where a fan-out stands: the keys (callback addresses) it read last,
  // ascending, the map's generation it read them with, and the fan-out's
  // call on the gate, begun in its first read.
  struct FanOut {
    int64_t keys[kCallbacksReadAtOnce];
    int count = 0;     // keys read
    int next = 0;      // the next key to serve
    bool more = true;  // the map held callbacks after keys[count - 1]
    bool served = false;
    int64_t last_served = 0;  // when `served`
    uint32_t generation = 0;
    std::optional<CallGate::Call> call;
  };
  // The next callback of the fan-out, or null at its end.
  ViEFrameCallback* NextCallback(FanOut* fan_out);
  // Under the provider lock: reads the callbacks after the last one served
  // (from the first when none was).
  void ReadCallbacks(FanOut* fan_out);
  // Under the provider lock, after every change of the map.
  void MapChanged();

  MapWrapper frame_callbacks_;
  CriticalSectionWrapper* provider_cs_;
  // A member rather than a lazily made object: it then cannot fail to
  // exist when the first frame arrives.
  VideoFrame extra_frame_;
  // Bumped under the provider lock by every change of the map, read by the
  // fan-outs without it: a fan-out that finds it changed reads its next
  // callbacks again.
  std::atomic<uint32_t> map_generation_{0};
  // The map's first keys, kept by MapChanged (under the provider lock): a
  // frame's first read copies them instead of walking the map.
  int64_t first_keys_[kCallbacksReadAtOnce] = {};
  int first_count_ = 0;
  bool first_more_ = false;
  // Every fan-out in flight (from its first callback to its end).
  CallGate deliveries_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_PROVIDER_BASE_H

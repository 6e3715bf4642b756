#include "video_engine/video_engine/vie_frame_provider_base.h"

#include <cstdint>

#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_errors.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace oxe_engine {

namespace {

unsigned long long CallbackAddress(const ViEFrameCallback* callback) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(callback));
}

int64_t CallbackKey(const ViEFrameCallback* callback) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(callback));
}

// The key is the callback's address; the value carries the observer id the
// owner gave at registration.
ViEFrameCallback* CallbackOfKey(int64_t key) {
  return reinterpret_cast<ViEFrameCallback*>(static_cast<uintptr_t>(key));
}

ViEFrameCallback* CallbackOf(const MapItem* item) { return CallbackOfKey(item->GetId()); }

}  // namespace

ViEFrameProviderBase::ViEFrameProviderBase(int32_t provider_id, int32_t engine_id)
    : provider_id_(provider_id),
      engine_id_(engine_id),
      provider_cs_(CriticalSectionWrapper::Create()) {}

ViEFrameProviderBase::~ViEFrameProviderBase() {
  provider_cs_->Enter();
  if (frame_callbacks_.Size() > 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(),
               "FramCallbacks still exist when Provider deleted %d", frame_callbacks_.Size());
  }
  // Each callback is erased before it is told, so one that reacts by
  // deregistering finds itself gone instead of invalidating this loop.
  while (MapItem* item = frame_callbacks_.First()) {
    ViEFrameCallback* callback = CallbackOf(item);
    frame_callbacks_.Erase(item);
    MapChanged();
    callback->ProviderDestroyed(provider_id_);
  }
  provider_cs_->Leave();
  delete provider_cs_;
}

int32_t ViEFrameProviderBase::TraceId() const { return ViETraceId(engine_id_, provider_id_); }

int32_t ViEFrameProviderBase::RegisterFrameCallback(int32_t observer_id,
                                                    ViEFrameCallback* callback) {
  if (callback == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), " No argument");
    return kViEError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "(0x%08llx)", CallbackAddress(callback));
  {
    CriticalSectionScoped cs(provider_cs_);
    if (frame_callbacks_.Find(CallbackKey(callback)) != nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), "0x%08llx already registered",
                 CallbackAddress(callback));
      return kViEError;
    }
    if (frame_callbacks_.Insert(CallbackKey(callback),
                                reinterpret_cast<void*>(static_cast<intptr_t>(observer_id))) !=
        0) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "0x%08llx could not be registered",
                 CallbackAddress(callback));
      return kViEError;
    }
    MapChanged();
  }
  callback->DelayChanged(provider_id_, 0);
  FrameCallbackChanged();
  return kViEOk;
}

int32_t ViEFrameProviderBase::DeregisterFrameCallback(const ViEFrameCallback* callback) {
  if (callback == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), " No argument");
    return kViEError;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "(0x%08llx)", CallbackAddress(callback));
  {
    CriticalSectionScoped cs(provider_cs_);
    if (frame_callbacks_.EraseById(CallbackKey(callback)) != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, TraceId(), "0x%08llx not found",
                 CallbackAddress(callback));
      return kViEError;
    }
    MapChanged();
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "0x%08llx deregistered",
               CallbackAddress(callback));
  }
  // A fan-out in flight on another thread may be inside the callback (and
  // through it in the application, which may call the function that is
  // deregistering): the wait is left to the caller's scope when one is
  // open, made once its locks are released.
  deliveries_.WaitForCallsElsewhereOrDefer();
  FrameCallbackChanged();
  return kViEOk;
}

void ViEFrameProviderBase::WaitForDeliveries() { deliveries_.WaitForCallsElsewhere(); }

bool ViEFrameProviderBase::IsFrameCallbackRegistered(const ViEFrameCallback* callback) {
  if (callback == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, TraceId(), "No argument");
    return false;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "(0x%08llx)", CallbackAddress(callback));
  CriticalSectionScoped cs(provider_cs_);
  if (frame_callbacks_.Find(CallbackKey(callback)) != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), "0x%08llx is registered",
               CallbackAddress(callback));
    return true;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, TraceId(), " 0x%08llx not registered",
             CallbackAddress(callback));
  return false;
}

void ViEFrameProviderBase::MapChanged() {
  first_count_ = frame_callbacks_.CopyIds(true, 0, first_keys_, kCallbacksReadAtOnce, &first_more_);
  map_generation_.fetch_add(1, std::memory_order_release);
}

void ViEFrameProviderBase::ReadCallbacks(FanOut* fan_out) {
  if (fan_out->next > 0) {
    fan_out->served = true;
    fan_out->last_served = fan_out->keys[fan_out->next - 1];
  }
  if (fan_out->served) {
    fan_out->count = frame_callbacks_.CopyIds(false, fan_out->last_served, fan_out->keys,
                                              kCallbacksReadAtOnce, &fan_out->more);
  } else {
    // A frame's first read: the first keys as the last change left them.
    for (int i = 0; i < first_count_; ++i) fan_out->keys[i] = first_keys_[i];
    fan_out->count = first_count_;
    fan_out->more = first_more_;
  }
  fan_out->next = 0;
  fan_out->generation = map_generation_.load(std::memory_order_relaxed);
  // The fan-out is marked from its first read under the provider lock to
  // its end, in the same hold: a deregistration either removed its entry
  // before (it is not read) or waits for the rest of this fan-out.
  if (fan_out->count > 0 && !fan_out->call) {
    fan_out->call.emplace(deliveries_, CallGate::kUnderOwnerLock);
  }
}

ViEFrameCallback* ViEFrameProviderBase::NextCallback(FanOut* fan_out) {
  // A change of the map since the read (a consumer on this thread
  // (de)registered, or another thread did) may have freed what the rest of
  // the keys name, or added a callback after the one served: read again,
  // from the last key served. Acquire: what the change stored is seen with
  // it (the read itself is made under the lock).
  const bool changed =
      fan_out->next > 0 &&
      map_generation_.load(std::memory_order_acquire) != fan_out->generation;
  if (changed || fan_out->next == fan_out->count) {
    if (!changed && !fan_out->more) return nullptr;
    {
      CriticalSectionScoped cs(provider_cs_);
      ReadCallbacks(fan_out);
    }
    if (fan_out->count == 0) return nullptr;
  }
  return CallbackOfKey(fan_out->keys[fan_out->next++]);
}

void ViEFrameProviderBase::DeliverFrame(VideoFrame& frame, int32_t source_count,
                                        int32_t reserved) {
  int32_t motion = -1;
  FanOut fan_out;
  while (ViEFrameCallback* callback = NextCallback(&fan_out)) {
    // A consumer that throws must not take the provider's thread down; the
    // rest of this frame's fan-out is dropped.
    try {
      callback->DeliverFrame(provider_id_, frame, extra_frame_, source_count, reserved, &motion);
    } catch (...) {
      fan_out.call.reset();
      Trace::AddMessage(__FILE__, __LINE__, "DeliverFrame", kTraceTypeModule, kTraceError,
                        TraceId(), "crash. ");
      return;
    }
  }
}

void ViEFrameProviderBase::DeliverTextureFrame(const ViETextureFrame& frame, int32_t arg1,
                                               int32_t arg2) {
  int32_t motion = -1;
  FanOut fan_out;
  while (ViEFrameCallback* callback = NextCallback(&fan_out)) {
    callback->DeliverTextureFrame(provider_id_, frame, arg1, arg2, &motion);
  }
}

void ViEFrameProviderBase::DeliverPixelBufferFrame(PixelBufferFrame& frame, int32_t arg1,
                                                   int32_t arg2) {
  int32_t motion = -1;
  FanOut fan_out;
  while (ViEFrameCallback* callback = NextCallback(&fan_out)) {
    callback->DeliverPixelBufferFrame(provider_id_, frame, arg1, arg2, &motion);
  }
}

void ViEFrameProviderBase::DeliverCodedFrame(const ViECodedFrame& frame, int32_t arg1,
                                             int32_t arg2) {
  FanOut fan_out;
  ViEFrameCallback* callback = NextCallback(&fan_out);
  if (callback == nullptr) {
    Trace::AddMessage(__FILE__, __LINE__, "DeliverCodedFrame", kTraceTypeModule, kTraceWarning,
                      TraceId(), "_frameCallbackMap.Size() == 0");
    return;
  }
  do {
    callback->DeliverCodedFrame(provider_id_, frame, arg1, arg2);
  } while ((callback = NextCallback(&fan_out)) != nullptr);
}

int32_t ViEFrameProviderBase::GetPreferedFrameSettings(int32_t* width, int32_t* height,
                                                       int32_t* frame_rate) {
  int32_t best_width = 0;
  int32_t best_height = 0;
  int32_t best_rate = 0;
  {
    CriticalSectionScoped cs(provider_cs_);
    for (MapItem* item = frame_callbacks_.First(); item != nullptr;
         item = frame_callbacks_.Next(item)) {
      int32_t w = 0;
      int32_t h = 0;
      int32_t rate = 0;
      if (CallbackOf(item)->GetPreferedFrameSettings(&w, &h, &rate) != 0) continue;
      if (w > best_width) best_width = w;
      if (h > best_height) best_height = h;
      if (rate > best_rate) best_rate = rate;
    }
  }
  if (width != nullptr) *width = best_width;
  if (height != nullptr) *height = best_height;
  if (frame_rate != nullptr) *frame_rate = best_rate;
  return kViEOk;
}

int32_t ViEFrameProviderBase::GetLargestObserverValue(int32_t* value) {
  if (value == nullptr) return kViEError;
  *value = 0;
  CriticalSectionScoped cs(provider_cs_);
  for (MapItem* item = frame_callbacks_.First(); item != nullptr;
       item = frame_callbacks_.Next(item)) {
    int32_t reported = 0;
    CallbackOf(item)->GetObserverValue(&reported);
    if (reported > *value) *value = reported;
  }
  return kViEOk;
}

int32_t ViEFrameProviderBase::NumberOfRegisteredFrameCallbacks() {
  CriticalSectionScoped cs(provider_cs_);
  return frame_callbacks_.Size();
}

}  // namespace oxe_engine

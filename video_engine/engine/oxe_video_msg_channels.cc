// The message registrations of the decoder channel's events (decoded size
// change, IDR request) and of the engine-wide camera change, as the
// dispatch of OXE_V_Engine_SetMsgCallback calls them under the family's
// lock. The application's function and user value are kept where the
// event's trampoline reads them (the channel record, or the engine-wide
// slot), and the engine object that raises the event is given the
// trampoline; removal turns the engine side off first, so no event is in
// flight to a callback once its removal returned.
#include <atomic>
#include <mutex>
#include <new>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

OxeDecoderChannel* EventDecoder(OXE_V_HANDLE handle) { return static_cast<OxeDecoderChannel*>(handle); }

int DecoderEventSlot(int32_t type) { return type == OXE_V_MSG_DECODE_SIZE_CHANGED ? 0 : 1; }

// Runs on the channel's decoding thread; `user` is the channel record.
void DecoderEventTrampoline(void* user, int32_t event, void* record) {
  OxeDecoderChannel* channel = static_cast<OxeDecoderChannel*>(user);
  const int slot = DecoderEventSlot(event);
  OXE_V_MSG_CALLBACK fn = channel->event_fn[slot].load();
  if (fn == nullptr || PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  fn(channel->event_user[slot].load(), static_cast<uint32_t>(event), record);
}

// The receive channel's size-change notification on or off (null).
int32_t SetSizeChange(OxeDecoderChannel* channel, ViEChannelNotifyCallback callback) {
  return OxeBase()->RecvDecoderFrameChgCallback(0, callback != nullptr ? channel : nullptr,
                                                channel->channel_id, callback);
}

// Removes the channel's IDR-request adapter: the receive channel first
// (after that the adapter is not called), then the adapter.
int32_t RemoveIdrRequest(OxeDecoderChannel* channel) {
  if (channel->idr_request == nullptr) return OXE_V_OK;
  if (OxeCodec()->RegisterDecoderIDRRequest(channel->channel_id, nullptr) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Deregister Decoder IDR Request callback failed!");
    return OxeLastError();
  }
  delete channel->idr_request;
  channel->idr_request = nullptr;
  return OXE_V_OK;
}

int32_t AddIdrRequest(OXE_V_HANDLE handle, OxeDecoderChannel* channel) {
  const int32_t removed = RemoveIdrRequest(channel);
  if (removed != OXE_V_OK) return removed;
  channel->idr_request = new (std::nothrow) ViEDecoderIDRRequestImpl(handle, &DecoderEventTrampoline, channel);
  if (channel->idr_request == nullptr) return OXE_V_ERR_NO_MEMORY;
  if (OxeCodec()->RegisterDecoderIDRRequest(channel->channel_id, channel->idr_request) != 0) {
    // The adapter stays stored: a later registration or the channel's
    // deletion removes it.
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Register Decoder IDR Request callback failed!");
    return OxeLastError();
  }
  return OXE_V_OK;
}

// The engine-wide camera-change slot, changed only under the capture lock
// held exclusive. The adapter stays allocated while registered with the
// device monitor. The application's pair is copied whole under its leaf
// lock by a run: a registration stores the new pair while a run of the old
// one may still be in flight (its wait is made once the capture lock is
// released).
VideoCaptureDeviceChangeImpl* g_camera_change = nullptr;
std::mutex g_camera_change_lock;
uint64_t g_camera_change_user = 0;                // under g_camera_change_lock
OXE_V_MSG_CALLBACK g_camera_change_fn = nullptr;  // under g_camera_change_lock

// Runs on the engine's process thread.
void CameraChangeTrampoline(void*, int32_t event, void* record) {
  OXE_V_MSG_CALLBACK fn = nullptr;
  uint64_t user = 0;
  {
    std::lock_guard<std::mutex> hold(g_camera_change_lock);
    fn = g_camera_change_fn;
    user = g_camera_change_user;
  }
  if (fn == nullptr) return;
  rtc_thread::CallOutMark mark;
  fn(user, static_cast<uint32_t>(event), record);
}

}  // namespace

int32_t DecoderChannel_RegisterEventMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                                        OXE_V_MSG_CALLBACK fn) {
  const int32_t checked = FindDecbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  OxeDecoderChannel* channel = EventDecoder(handle);
  const int slot = DecoderEventSlot(static_cast<int32_t>(type));
  if (type == OXE_V_MSG_DECODE_SIZE_CHANGED) {
    // Off first: the channel's setter returns once no notification is in
    // flight, so the pair may then change.
    const int32_t cleared = SetSizeChange(channel, nullptr);
    if (cleared != 0) return cleared;
    channel->event_user[slot].store(user);
    channel->event_fn[slot].store(fn);
    return fn != nullptr ? SetSizeChange(channel, &DecoderEventTrampoline) : OXE_V_OK;
  }
  if (fn == nullptr) {
    const int32_t removed = RemoveIdrRequest(channel);
    if (removed != OXE_V_OK) return removed;
    channel->event_fn[slot].store(nullptr);
    channel->event_user[slot].store(0);
    return OXE_V_OK;
  }
  // The new pair is stored while no adapter is registered, so a request
  // never pairs one registration's user value with another's function.
  const int32_t removed = RemoveIdrRequest(channel);
  if (removed != OXE_V_OK) return removed;
  channel->event_user[slot].store(user);
  channel->event_fn[slot].store(fn);
  return AddIdrRequest(handle, channel);
}

void DecoderChannel_DeregisterEventMsgs(OXE_V_HANDLE handle) {
  OxeDecoderChannel* channel = EventDecoder(handle);
  if (channel->event_fn[0].load() != nullptr) (void)SetSizeChange(channel, nullptr);
  channel->event_fn[0].store(nullptr);
  (void)RemoveIdrRequest(channel);
  channel->event_fn[1].store(nullptr);
}

int32_t Engine_RegisterCameraChangeMsg(uint32_t, uint64_t user, OXE_V_HANDLE, OXE_V_MSG_CALLBACK fn) {
  VideoEngineImpl* engine = OxeEngineObject();
  DeviceMonitorImpl* monitor = engine != nullptr ? engine->device_monitor() : nullptr;
  if (monitor == nullptr) return OXE_V_ERR_NOT_INITED;
  if (g_camera_change != nullptr) {
    // The old adapter goes once no change is being delivered to it (the
    // monitor waits, or leaves the wait to the registration's scope).
    monitor->DeregisterDeviceChangeCallback();
    DeferredGateWaits::DeleteAfterWaits(g_camera_change);
    g_camera_change = nullptr;
  }
  {
    std::lock_guard<std::mutex> hold(g_camera_change_lock);
    g_camera_change_user = user;
    g_camera_change_fn = fn;
  }
  if (fn == nullptr) return OXE_V_OK;
  g_camera_change = new (std::nothrow) VideoCaptureDeviceChangeImpl(nullptr, &CameraChangeTrampoline);
  if (g_camera_change == nullptr) return OXE_V_ERR_NO_MEMORY;
  monitor->RegisterDeviceChangeCallback(g_camera_change);
  return OXE_V_OK;
}

}  // namespace oxe_engine

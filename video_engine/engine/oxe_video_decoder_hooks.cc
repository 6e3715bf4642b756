// The decoder channel's data hooks: the application taps the channel's
// received bit-stream (hook id 4) or its decoded pictures (5 to 8, 13, 14,
// 16). Each registration wraps the application's function in a DataHookImpl
// kept in the channel record and hands it to the receive channel; the
// channel's deletion removes what is left.
#include <new>

#include "support/thread/callback_slot.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

// The application's function and user value as one registration gave them.
// Never changed once made: a new registration makes a new target, so an
// engine thread never sees a user value paired with another function.
struct OxeHookTarget {
  uint64_t user;
  OXE_V_DATA_HOOK_CALLBACK fn;
};

namespace {

struct HookTexts {
  uint32_t pid;
  const char* register_failed;
  const char* deregister_failed;
};

constexpr HookTexts kHookTexts[] = {
    {4, "Register decoder input data hook callback failed!",
     "Deregister decoder input data hook callback failed!"},
    {5, "Register decoder output data hook callback failed!",
     "Deregister decoder output data hook callback failed!"},
    {6, "Register decoder output data hook callback failed!",
     "Deregister decoder output data hook callback failed!"},
    {7, "Register decoder output data hook callback failed!",
     "Deregister decoder output data hook callback failed!"},
    {8, "Register decoder output data hook callback failed!",
     "Deregister decoder output data hook callback failed!"},
    {13, "Register decoder output data i420 hook callback failed!",
     "Deregister decoder output data i420 hook callback failed!"},
    {14, "Register decoder output data rgba hook callback failed!",
     "Deregister decoder output data rgba hook callback failed!"},
    {16, "Register decoder output data bgra hook callback failed!",
     "Deregister decoder output data bgra hook callback failed!"},
};

const HookTexts* FindTexts(uint32_t pid) {
  for (const HookTexts& row : kHookTexts) {
    if (row.pid == pid) return &row;
  }
  return nullptr;
}

OxeDecoderChannel* HookedDecoder(OXE_V_HANDLE handle) {
  return static_cast<OxeDecoderChannel*>(handle);
}

// Runs on the channel's decoding thread for every picture the hook sees.
void DataHookTrampoline(void* user, int32_t hook_id, void* record) {
  const OxeHookTarget* target = static_cast<const OxeHookTarget*>(user);
  if (PassMark::Ended()) return;
  rtc_thread::CallOutMark mark;
  target->fn(target->user, static_cast<uint64_t>(hook_id), record);
}

int32_t Deregister(OxeDecoderChannel* channel, uint32_t pid, const HookTexts& texts) {
  OxeDataHookSlot& slot = channel->hooks[pid];
  if (slot.hook == nullptr) return OXE_V_OK;
  if (OxeCodec()->RegisterDecoderDataHook(channel->channel_id, pid, nullptr) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s", texts.deregister_failed);
    return OxeLastError();
  }
  // The channel calls the hook no more once its removal's wait was made
  // (by the caller's scope, when one is open).
  DeferredGateWaits::DeleteAfterWaits(slot.hook);
  DeferredGateWaits::DeleteAfterWaits(slot.target);
  slot = OxeDataHookSlot{};
  return OXE_V_OK;
}

}  // namespace

int32_t DecoderChannel_RegisterDataHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                                        OXE_V_DATA_HOOK_CALLBACK fn) {
  const int32_t checked = FindDecbDeletedInVideoEngine(handle);
  if (checked != 0) return checked;
  const HookTexts* texts = FindTexts(pid);
  if (texts == nullptr) return OXE_V_ERR_BAD_PARAM;
  OxeDecoderChannel* channel = HookedDecoder(handle);
  if (fn == nullptr) {
    (void)Deregister(channel, pid, *texts);
    return OXE_V_OK;
  }
  OxeHookTarget* target = new (std::nothrow) OxeHookTarget{user, fn};
  if (target == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "Malloc memory for decoder output data hook callback failed!");
    return OXE_V_ERR_NO_MEMORY;
  }
  OxeDataHookSlot& slot = channel->hooks[pid];
  if (slot.hook != nullptr) {
    // Replaced in place: the old target goes once no picture is in flight
    // to it (SetHook waits, or leaves the wait to the registration's scope).
    slot.hook->SetHook(target, &DataHookTrampoline);
    DeferredGateWaits::DeleteAfterWaits(slot.target);
    slot.target = target;
  } else {
    slot.hook = new (std::nothrow)
        DataHookImpl(handle, &DataHookTrampoline, static_cast<int32_t>(pid), target);
    if (slot.hook == nullptr) {
      delete target;
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
                 "Malloc memory for decoder output data hook callback failed!");
      return OXE_V_ERR_NO_MEMORY;
    }
    slot.target = target;
  }
  if (OxeCodec()->RegisterDecoderDataHook(channel->channel_id, pid, slot.hook) != 0) {
    // The hook stays stored: a later registration reuses it and the
    // channel's deletion removes it.
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s", texts->register_failed);
    return OxeLastError();
  }
  return OXE_V_OK;
}

void DecoderChannel_DeregisterAllHooks(OXE_V_HANDLE handle) {
  OxeDecoderChannel* channel = HookedDecoder(handle);
  for (const HookTexts& texts : kHookTexts) {
    (void)Deregister(channel, texts.pid, texts);
  }
}

}  // namespace oxe_engine

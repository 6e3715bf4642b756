// The registrations that connect one application callback to the engine
// object raising its event (the message types and data hooks the dispatch
// of OXE_V_Engine_SetMsgCallback and OXE_V_DFX_SetHookCallback serves for
// the capture, encoder, decoder and render channels and the engine-wide
// capture-failure and background-processing events). Each registration
// wraps the application's function and user value in an adapter kept in
// the channel record (or in the engine-wide slots) and hands it to the
// engine; a null callback removes it. Everything here runs under the
// locks the dispatch (or the channel's deletion) holds.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_HOOK_CALLBACK_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_HOOK_CALLBACK_H

#include <cstdint>

#include "video_engine/engine/oxe_video_engine.h"

namespace oxe_engine {

class DataHookImpl;
struct OxeMsgTarget;
struct OxeDataTarget;

// One notify adapter with the application's function it calls (the
// target is made with the adapter and freed with it).
struct OxeNotifySlot {
  void* adapter = nullptr;
  OxeMsgTarget* target = nullptr;
};
// One data hook with the application's function. A removed hook keeps its
// object (with no function) until the channel is deleted: an engine thread
// that read the hook just before its removal may still be entering it.
struct OxeHookSlot {
  DataHookImpl* hook = nullptr;
  OxeDataTarget* target = nullptr;
  int32_t attached = 0;
};

struct OxeCaptureCallbacks {
  OxeNotifySlot first_frame;
  OxeNotifySlot exposure;
  OxeHookSlot output_hook;  // hook id 1
  OxeHookSlot render_hook;  // hook ids 11, 12 and 15 share it
  OxeHookSlot input_hook;   // the capture input hook (kind 0)
};
struct OxeEncoderCallbacks {
  OxeNotifySlot up_resample;
  OxeHookSlot input_hook;   // hook id 2
  OxeHookSlot output_hook;  // hook id 3
};
struct OxeDecoderCallbacks {
  OxeNotifySlot size_change;
  OxeNotifySlot freeze;
  OxeNotifySlot pt_change;
  OxeNotifySlot hard_error;
  // Key frame (412) and super-resolution failure (415): the receive
  // channel calls the application directly through these targets.
  OxeMsgTarget* key_frame = nullptr;
  OxeMsgTarget* super_failed = nullptr;
};

// The message registrations for the dispatch (types 101, 103 to 105, 300,
// 305, 407, 410, 412, 415, 630, 631; the render's 500 to 502 are the
// render channel's own, oxe_video_render_callbacks.cc): the handle is
// checked first; null removes.
int32_t OxeRegisterChannelMsg(uint32_t type, uint64_t user, OXE_V_HANDLE handle,
                              OXE_V_MSG_CALLBACK fn);
// The data-hook registrations for the dispatch (hook ids 1 to 3, 11, 12
// and 15; 9 and 10 are the render channel's own): registering again
// replaces the function in place; null removes.
int32_t OxeRegisterChannelHook(OXE_V_HANDLE handle, uint64_t user, uint32_t pid,
                               OXE_V_DATA_HOOK_CALLBACK fn);

// The removal of every callback a channel holds, for its deletion: the
// first removes them from the engine objects (before the engine channel
// goes); the second frees what is left (after it went).
void OxeCaptureCallbacksRemove(OXE_V_HANDLE handle);
void OxeCaptureCallbacksFree(OXE_V_HANDLE handle);
void OxeEncoderCallbacksRemove(OXE_V_HANDLE handle);
void OxeEncoderCallbacksFree(OXE_V_HANDLE handle);
void OxeDecoderCallbacksRemove(OXE_V_HANDLE handle);
// The engine-wide registrations (capture failures, background processing)
// at the engine's teardown, before its interfaces are released.
void OxeEngineCallbacksRemove();

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_HOOK_CALLBACK_H

// What the capture channel functions' sources share: the frame of a
// function that takes a capture handle, and the trace tags. Internal to the
// capture family.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_CAPTURE_INTERNAL_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_CAPTURE_INTERNAL_H

#include <cstdint>

#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

// Errors of the caller or of the channel's state; failures of the capture
// interface.
constexpr const char* kCapTag = "Dfx_0_Bs_Cap";
constexpr const char* kCapFailTag = "Dfx_1_Bs_Cap";

inline OxeCaptureChannel* Cap(OXE_V_HANDLE handle) {
  return static_cast<OxeCaptureChannel*>(handle);
}

// The frame of a function on a capture handle: "Fxn IN", the engine lock
// shared and the capture lock with `hold`, the handle line and check, then
// `body` on the channel, and "Fxn Out".
template <typename Body>
int32_t WithCapture(const char* name, OXE_V_HANDLE handle, OxeHold hold, Body body) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  // What a capture function removes (an encoder from the capture's
  // fan-out, a hook) may be in a delivery on the capture thread, whose
  // receiver may call this family: its wait is made once the capture lock
  // is released.
  DeferredGateWaits waits;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kCapture, hold);
    result = scope.result();
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hCapHandle", handle);
      result = FindCapbDeletedInVideoEngine(handle);
    }
    if (result == 0) result = body(Cap(handle));
  }
  Trace::TraceFxnOut(name);
  return result;
}

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_CAPTURE_INTERNAL_H

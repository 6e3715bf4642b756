// What the render channel functions' sources share: the frame of a function
// that takes a render handle, and the trace tags. Internal to the render
// family.
#ifndef VIDEO_ENGINE_ENGINE_OXE_VIDEO_RENDER_INTERNAL_H
#define VIDEO_ENGINE_ENGINE_OXE_VIDEO_RENDER_INTERNAL_H

#include <cstdint>

#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/trace.h"

namespace oxe_engine {

// Failures of the caller's arguments or handles; failures the engine's lower
// layers report.
constexpr const char* kRenTag = "Dfx_0_Bs_Rnd";
constexpr const char* kRenFailTag = "Dfx_1_Bs_Rnd ";

inline OxeRenderChannel* Ren(OXE_V_HANDLE handle) { return static_cast<OxeRenderChannel*>(handle); }

// The frame of a function on a render handle: "Fxn IN", the engine lock
// shared and the render lock with `hold`, the handle line and check, then
// `body` on the channel, and "Fxn Out".
template <typename Body>
int32_t WithRender(const char* name, OXE_V_HANDLE handle, OxeHold hold, Body body) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  // What a render function removes (a stream, a hook, a report) may be in
  // a delivery on another thread, whose receiver may call this family: its
  // wait is made once the render lock is released.
  DeferredGateWaits waits;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kRender, hold);
    result = scope.result();
    if (result == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hRenHandle", handle);
      result = FindRenderbDeletedInVideoEngine(handle);
    }
    if (result == 0) result = body(Ren(handle));
  }
  Trace::TraceFxnOut(name);
  return result;
}

// Applies the stored display parameters to the stream just attached to a
// render with a module: mirroring, display mode and data type, rotation,
// and the picture-stream mark of a caller-fed capture. 0 or the engine's
// last error (or a conversion's code).
int32_t VideoRender_ApplyStoredParams(OXE_V_HANDLE handle, bool caller_fed);

// Hands the stored display parameters of a render without a render module
// to the decoder channel `stream_id`, which draws by itself: rotation,
// display mode, mirroring, through the codec interface. 0, or on the first
// refusal the engine's last error (`last_error`) or 0xF00001.
int32_t VideoRender_ApplyParamsThroughCodec(const OxeRenderChannel* channel, int32_t stream_id,
                                            bool last_error);

// Deletion's removal of the hooks and notifications registered on the
// render (the size-change notification is removed before, with the
// pre-records), and the release of what the record owns once no delivery
// can reach it (oxe_video_render_callbacks.cc).
void VideoRender_RemoveCallbacks(OxeRenderChannel* channel);
void VideoRender_FreeRecord(OxeRenderChannel* channel);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_ENGINE_OXE_VIDEO_RENDER_INTERNAL_H

// Render channel functions: a render module per window (the application's
// drawing target), the decoder or capture stream attached to it, start and
// stop, and the merged-window geometry.
#include <cstring>
#include <new>

#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_render_internal.h"
#include "video_engine/system/call_gate.h"
#include "video_engine/system/rw_lock_wrapper.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"

namespace oxe_engine {

namespace {

uint32_t RenderTypeOfMode(int32_t mode) {
  switch (mode) {
    case 15: return 16;
    case 20: return 40;
    case 21: return 41;
    case 30: return 34;
    case 31: return 35;
    case 32: return 32;
    case 33: return 33;
    default: return 0xF007;
  }
}

int32_t CreateInternal(OXE_V_HANDLE* out, void* window, int32_t mode, uint64_t stream_id) {
  if (out == nullptr || window == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, out == nullptr ? "%s phRenHandle is NULL!" : "%s pWnd is NULL",
               kRenTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  const int32_t slot = OxeFindFreeSlot(OxeTable::kRender);
  if (slot < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s No free render channel id to create a new render channel!", kRenTag);
    return OXE_V_ERR_NO_FREE_CHANNEL;
  }
  if (OxeRender()->IsWindowInUse(window)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Window: 0x%p is in use", kRenTag, window);
    return OXE_V_ERR_BAD_HANDLE;
  }
  OxeRenderChannel* channel = new (std::nothrow) OxeRenderChannel();
  if (channel == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstRenderHandle is NULL!", kRenTag);
    return OXE_V_ERR_NO_MEMORY;
  }
  channel->in_pre_record = new (std::nothrow) DataPreRecode();
  channel->out_pre_record = new (std::nothrow) DataPreRecode();
  if (channel->in_pre_record == nullptr || channel->out_pre_record == nullptr) {
    VideoRender_FreeRecord(channel);
    delete channel;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pstRenderHandle is NULL!", kRenTag);
    return OXE_V_ERR_NO_MEMORY;
  }
  channel->in_pre_record->SetParam(0, kDumpRenderInput);
  channel->out_pre_record->SetParam(0, kDumpRenderOutput);
  channel->window = window;
  channel->render_id = kOxeRenderIdBase + static_cast<uint32_t>(slot);
  channel->render_type = RenderTypeOfMode(mode);
  channel->create_stream_id = stream_id;
  if (channel->render_type != 32 && channel->render_type != 33) {
    if (OxeRender()->CreateRenderer(window, static_cast<int32_t>(channel->render_type), stream_id) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s create render failed!", kRenTag);
      VideoRender_FreeRecord(channel);
      delete channel;
      *out = nullptr;
      return OxeLastError();
    }
    channel->module_created = 1;
  }
  OxeStoreHandle(OxeTable::kRender, slot, channel);
  *out = channel;
  OXEV_TRACE(kTraceTypeApi, kTraceInfo, -1, "%-37s0x%p", "hRenHandle", static_cast<void*>(channel));
  return OXE_V_OK;
}

int32_t Create(const char* name, OXE_V_HANDLE* out, void* window, int32_t mode, uint64_t sid) {
  const int32_t entered = OxeFrameEnter(name);
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kRender, OxeHold::kExclusive);
    result = scope.result();
    if (result == 0) {
      OxeInstallChannelTeardown();
      result = CreateInternal(out, window, mode, sid);
    }
  }
  Trace::TraceFxnOut(name);
  return result;
}

// Holds one family lock shared for a scope (the engine lock is already
// held by the caller's frame scope).
class FamilyShared {
 public:
  explicit FamilyShared(OxeLock family) : lock_(OxeFrameLock(family)) {
    if (lock_ != nullptr) lock_->AcquireShared();
  }
  ~FamilyShared() {
    if (lock_ != nullptr) lock_->ReleaseShared();
  }
  FamilyShared(const FamilyShared&) = delete;
  FamilyShared& operator=(const FamilyShared&) = delete;

 private:
  RWLockWrapper* lock_;
};

// A set-top box's YUV camera: its render module comes with the capture
// stream, whatever the render's mode (a render of another mode has its
// module already).
bool IsSetTopBoxCamera(OXE_V_HANDLE capture) {
  static const char kSetTopBoxYuvCamera[] = "STB_V4L2_YUV";
  const OXE_V_CAMERA_INFO& camera = static_cast<const OxeCaptureChannel*>(capture)->camera;
  return strncmp(camera.szCameraName, kSetTopBoxYuvCamera, sizeof(camera.szCameraName)) == 0;
}

// Takes the render's window from its decoder stream (a capture stream's
// id answers 0): 0 or the engine's last error.
int32_t DetachNativeWindow(const OxeRenderChannel* channel) {
  if (channel->stream == nullptr) return 0;
  return OxeCodec()->SetNativeWindow(channel->stream_id, nullptr, 0) == 0 ? 0 : OxeLastError();
}

// The stream's kind (1 capture, 0 decoder) and engine id, or 0xF00002.
int32_t TestRenderStreamHandle(OXE_V_HANDLE stream, int32_t* kind, int32_t* stream_id) {
  {
    FamilyShared captures(OxeLock::kCapture);
    if (OxeFindHandle(OxeTable::kCapture, stream) >= 0) {
      *kind = 1;
      *stream_id = *static_cast<const int32_t*>(stream);
      return 0;
    }
  }
  FamilyShared decoders(OxeLock::kDecoder);
  if (OxeFindHandle(OxeTable::kDecoder, stream) >= 0) {
    *kind = 0;
    *stream_id = *static_cast<const int32_t*>(stream);
    return 0;
  }
  OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s TestRenderStreamHandle Failed!", kRenTag);
  return OXE_V_ERR_BAD_HANDLE;
}

// Attaches `stream` (render lock held exclusive). When the render module a
// capture needs cannot be made, the render channel goes with the failure:
// it is taken out of the render table here and handed back in `deleted`
// for the caller to finish once the render lock is let go, as a deletion
// is (the caller's handle is no longer valid).
int32_t AddStreamBody(OXE_V_HANDLE render, OxeRenderChannel* channel, OXE_V_HANDLE stream,
                      bool merge, OxeRenderChannel** deleted) {
  if (channel->stream != nullptr) {
    if (merge) return 0;
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hRenHandle(0x%p) has stream handle(0x%p), remove existed stream handle or add "
               "to other renderHandle!",
               kRenTag, render, channel->stream);
    return OXE_V_ERR_BAD_HANDLE;
  }
  int32_t kind = -1;
  int32_t stream_id = -1;
  if (TestRenderStreamHandle(stream, &kind, &stream_id) != 0 || (merge && kind != 0)) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hHandle(0x%p) is not capture handle or decoder handle, hRenHandle(0x%p) not "
               "support!",
               kRenTag, stream, render);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (kind == 1 && channel->module_created == 0 &&
      (channel->render_type == 32 || IsSetTopBoxCamera(stream))) {
    if (OxeRender()->CreateRenderer(channel->window, static_cast<int32_t>(channel->render_type),
                                    channel->create_stream_id) != 0) {
      const int32_t failed = OxeLastError();
      int32_t taking = 0;
      *deleted = VideoRender_Take_Internal(render, &taking);
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "create render failed!");
      return failed;
    }
    channel->module_created = 1;
  }
  if (merge) {
    // The merged picture of every merging decoder is drawn into the window.
    if (OxeRender()->AddRendererEx(stream_id, channel->window) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Add stream to render(0x%p) failed!", kRenTag, render);
      return OxeLastError();
    }
    if (channel->started != 0) OxeRender()->StartRender(static_cast<int32_t>(channel->render_id), channel->window);
  } else if (channel->module_created != 0) {
    if (OxeRender()->AddRenderer(stream_id, channel->window) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Add stream to render(0x%p) failed!", kRenTag, render);
      return OxeLastError();
    }
    // A render started before its stream came starts drawing it now.
    if (channel->started != 0) OxeRender()->StartRender(static_cast<int32_t>(channel->render_id), channel->window);
    channel->stream_id = stream_id;
    // A caller-fed capture (no camera) is a picture stream.
    const bool caller_fed =
        kind == 1 && static_cast<const OxeCaptureChannel*>(stream)->type == kOxeCaptureTypeExternal;
    const int32_t applied = VideoRender_ApplyStoredParams(render, caller_fed);
    if (applied != 0) {
      channel->stream_id = -1;
      return applied;
    }
  } else if (channel->params_state != 0) {
    // No render module: the decoder draws by itself, with the display
    // parameters given so far (kept by SetParams, also before a stream
    // came), each new stream too.
    const int32_t applied = VideoRender_ApplyParamsThroughCodec(channel, stream_id, true);
    if (applied != 0) return applied;
    channel->params_state = 2;
  }
  // A decoder that draws by itself draws into the window; with a render
  // module the channel keeps the window unused. Given only once nothing
  // can fail any more: a failed attach leaves the decoder the window it
  // had, never one its render does not hold it to (the window may go with
  // the render, and only an attached stream's decoder has it taken back).
  // A capture's id is past the channels the codec interface serves, which
  // answers 0 for it.
  OxeCodec()->SetNativeWindow(stream_id, channel->window, 0);
  channel->stream = stream;
  channel->stream_id = stream_id;
  // How the stream was attached decides how it is removed.
  channel->merge = merge ? 1 : 0;
  return 0;
}

// The end of an attach that deleted its render (see AddStreamBody).
void FinishRenderDeletedByAttach(OXE_V_HANDLE handle, OxeRenderChannel* deleted) {
  if (deleted != nullptr) VideoRender_Finish_Internal(handle, deleted);
}

}  // namespace

int32_t FindRenderbDeletedInVideoEngine(OXE_V_HANDLE handle) {
  if (!OxeChannelsReachable()) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s OXE Video Engine is not inited!", kRenTag);
    return OXE_V_ERR_NOT_INITED;
  }
  if (handle == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hRenHandle is NULL!", kRenTag);
    return OXE_V_ERR_BAD_HANDLE;
  }
  if (OxeFindHandle(OxeTable::kRender, handle) < 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s hRenHandle(0x%p) has been deleted by another thread, or hRenHandle is not "
               "invalid render handle.",
               kRenTag, handle);
    return OXE_V_ERR_BAD_HANDLE;
  }
  return 0;
}

int32_t VideoRender_Stop_Internal(OXE_V_HANDLE handle) {
  OxeRenderChannel* channel = Ren(handle);
  if (channel->started == 0) return 0;
  if (channel->module_created != 0 &&
      OxeRender()->StopRender(static_cast<int32_t>(channel->render_id), channel->window) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "Render channel(0x%p) stop stream channel(0x%p) failed!",
               handle, channel->stream);
    return OxeLastError();
  }
  // A dump in progress ends with the drawing.
  if (channel->in_pre_record != nullptr) channel->in_pre_record->Reset();
  if (channel->out_pre_record != nullptr) channel->out_pre_record->Reset();
  channel->started = 0;
  return 0;
}

int32_t VideoRender_RemoveStream_Internal(OXE_V_HANDLE handle) {
  OxeRenderChannel* channel = Ren(handle);
  if (channel->module_created != 0 && channel->stream != nullptr &&
      (channel->merge != 0
           ? OxeRender()->RemoveRendererEx(channel->stream_id, channel->window)
           : OxeRender()->RemoveRenderer(channel->stream_id, channel->window)) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Remove stream(0x%p) to render(0x%p) failed!", kRenTag,
               channel->stream, handle);
    return OxeLastError();
  }
  channel->stream = nullptr;
  channel->stream_id = -1;
  channel->merge = 0;
  return 0;
}

void OxeDetachRendersOf(OXE_V_HANDLE stream) {
  // The render records are the render family's: a decoder or capture
  // channel being deleted changes them under the render lock, as every
  // render function does.
  OxeWithFamilyLock(OxeLock::kRender, [](void* context) {
    OXE_V_HANDLE held = context;
    int32_t count = 0;
    OXE_V_HANDLE* slots = OxeHandleTable(OxeTable::kRender, &count);
    for (int32_t i = 0; i < count; ++i) {
      if (slots[i] == nullptr || Ren(slots[i])->stream != held) continue;
      VideoRender_Stop_Internal(slots[i]);
      VideoRender_RemoveStream_Internal(slots[i]);
    }
  }, stream);
}

OxeRenderChannel* VideoRender_Take_Internal(OXE_V_HANDLE handle, int32_t* result) {
  *result = FindRenderbDeletedInVideoEngine(handle);
  if (*result != 0) return nullptr;
  OxeStoreHandle(OxeTable::kRender, OxeFindHandle(OxeTable::kRender, handle), nullptr);
  OxeDeletionBegin();
  return Ren(handle);
}

namespace {

// Lets the render's stream go (the decoder gives the window back first:
// the window may go with the render). 0, or the removal's failure, traced,
// with the stream kept.
int32_t RenderLetStreamGo(OXE_V_HANDLE handle) {
  OxeRenderChannel* channel = Ren(handle);
  if (channel->stream == nullptr) return 0;
  DetachNativeWindow(channel);
  const int32_t removed = VideoRender_RemoveStream_Internal(handle);
  if (removed != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1,
               "%s Remove stream failed, render handle=0x%p,stream handle=0x%p!", kRenTag, handle,
               channel->stream);
  }
  return removed;
}

// Nothing of the render reaches the application once the cut's waits are
// made: it stops drawing (a stopped stream raises no size report and calls
// no hook), its recorders, size report, hooks and reports are removed
// (their waits left to the deletion's scope, what they used freed after).
void RenderCut(OXE_V_HANDLE handle, void* record) {
  OxeRenderChannel* channel = Ren(record);
  if (channel->started != 0 && VideoRender_Stop_Internal(handle) != 0) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s VideoRender_Stop_Internal failure 0x%p!", kRenTag,
               handle);
  }
  if (channel->module_created == 0) return;
  // The recorders stay allocated until the record goes: a delivery may
  // still be handing them a picture until the stream is removed.
  OxeRender()->SetRenderInPreRecord(static_cast<int32_t>(channel->render_id), channel->window,
                                    nullptr);
  OxeRender()->SetRenderOutPreRecord(channel->window, nullptr);
  if (channel->rdr_info_cb != nullptr &&
      OxeRender()->DeRegisterRenderRdrInfoCB(static_cast<int32_t>(channel->render_id),
                                             channel->window) == 0) {
    DeferredGateWaits::DeleteAfterWaits(channel->rdr_info_cb);
    channel->rdr_info_cb = nullptr;
  }
  VideoRender_RemoveCallbacks(channel);
}

// The stream is let go (a render taken out of its table with its stream
// still attached: the engine's teardown, which deleted the captures and
// decoders first) and the render module destroyed (its streams and their
// threads end), then the record.
int32_t RenderRelease(OXE_V_HANDLE handle, void* record) {
  OxeRenderChannel* channel = Ren(record);
  if (channel->stream != nullptr) {
    const int32_t removed = RenderLetStreamGo(handle);
    if (removed != 0) {
      // The render stays, in its table again, for a later deletion.
      OxeWithFamilyLock(OxeLock::kRender, [](void* context) {
        const int32_t slot = OxeFindFreeSlot(OxeTable::kRender);
        if (slot >= 0) OxeStoreHandle(OxeTable::kRender, slot, context);
      }, handle);
      OxeDeletionEnd();
      return removed;
    }
  }
  int32_t result = 0;
  if (channel->module_created != 0 && OxeRender()->DeleteRenderer(channel->window) != 0) {
    result = OxeLastError();
  }
  VideoRender_FreeRecord(channel);
  delete channel;
  OxeDeletionEnd();
  return result;
}

}  // namespace

int32_t VideoRender_Finish_Internal(OXE_V_HANDLE handle, OxeRenderChannel* channel) {
  return OxeFinishDeletion(handle, channel, &RenderCut, &RenderRelease);
}

int32_t VideoRender_Delete_Internal(OXE_V_HANDLE handle) {
  int32_t result = 0;
  OxeRenderChannel* channel = VideoRender_Take_Internal(handle, &result);
  return channel != nullptr ? VideoRender_Finish_Internal(handle, channel) : result;
}

}  // namespace oxe_engine

using namespace oxe_engine;

extern "C" {

int32_t OXE_V_Render_Create(OXE_V_HANDLE* phRenHandle, void* pWnd, OXE_V_RENDER_MODE eMode) {
  if (pWnd == nullptr) {
    OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s pWnd is NULL", kRenTag);
    return OXE_V_ERR_BAD_PARAM;
  }
  return Create("OXE_V_Render_Create", phRenHandle, pWnd, eMode, 0);
}

int32_t OXE_V_Render_CreateEx(OXE_V_HANDLE* phRenHandle, void* pWnd, OXE_V_RENDER_MODE eMode,
                              OXE_V_RENDERCREATE_EX_PARAMS* params) {
  return Create("OXE_V_Render_CreateEx", phRenHandle, pWnd, eMode,
                params != nullptr ? params->streamId : 0);
}

int32_t OXE_V_Render_Delete(OXE_V_HANDLE hRenHandle) {
  if (hRenHandle == nullptr) return OXE_V_ERR_BAD_HANDLE;
  // Taken out under the render lock, finished without it: finishing waits
  // for the render's threads, whose callbacks may call this family.
  OxeRenderChannel* taken = nullptr;
  const int32_t result = WithRender("OXE_V_Render_Delete", hRenHandle, OxeHold::kExclusive,
                                    [&](OxeRenderChannel*) {
    // The stream is let go here, under the render lock, while the render is
    // still in its table: a source deleted meanwhile lets go of the renders
    // it finds there, and one taken out with its stream would stay its
    // source's receiver, reached after the finishing freed it. A removal
    // that fails keeps the render, stream and all.
    const int32_t released = RenderLetStreamGo(hRenHandle);
    if (released != 0) return released;
    int32_t taking = 0;
    taken = VideoRender_Take_Internal(hRenHandle, &taking);
    return taking;
  });
  return taken != nullptr ? VideoRender_Finish_Internal(hRenHandle, taken) : result;
}

int32_t OXE_V_Render_AddStream(OXE_V_HANDLE hRenHandle, OXE_V_HANDLE hHandle) {
  OxeRenderChannel* deleted = nullptr;
  const int32_t result = WithRender("OXE_V_Render_AddStream", hRenHandle, OxeHold::kExclusive,
                                    [&](OxeRenderChannel* channel) {
    if (hHandle == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hHandle is NULL!", kRenTag);
      return OXE_V_ERR_BAD_HANDLE;
    }
    return AddStreamBody(hRenHandle, channel, hHandle, false, &deleted);
  });
  FinishRenderDeletedByAttach(hRenHandle, deleted);
  return result;
}

int32_t OXE_V_Render_AddStream_Ex(OXE_V_HANDLE hRenHandle, OXE_V_HANDLE hHandle,
                                  OXE_V_RENDER_ADDSTREAM_EX_PARAMS* params) {
  if (params == nullptr || params->bMerge == 0) return OXE_V_Render_AddStream(hRenHandle, hHandle);
  OxeRenderChannel* deleted = nullptr;
  const int32_t result = WithRender("OXE_V_Render_AddStream_Ex", hRenHandle, OxeHold::kExclusive,
                                    [&](OxeRenderChannel* channel) {
    if (hHandle == nullptr) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s hHandle is NULL!", kRenTag);
      return OXE_V_ERR_BAD_HANDLE;
    }
    if (channel->window_resolution_set == 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s bIsSetWindowResolution is not created!", kRenTag);
      return OXE_V_ERR_NO_WINDOW_RESOLUTION;
    }
    return AddStreamBody(hRenHandle, channel, hHandle, true, &deleted);
  });
  FinishRenderDeletedByAttach(hRenHandle, deleted);
  return result;
}

int32_t OXE_V_Render_RemoveStream(OXE_V_HANDLE hRenHandle) {
  if (hRenHandle == nullptr) return OXE_V_ERR_BAD_PARAM;
  return WithRender("OXE_V_Render_RemoveStream", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel* channel) {
    // With a render module the removal's result is the call's; without
    // one the decoder drew into the window, and taking it back is.
    const int32_t detached = DetachNativeWindow(channel);
    const int32_t removed = VideoRender_RemoveStream_Internal(hRenHandle);
    return channel->module_created != 0 ? removed : detached;
  });
}

int32_t OXE_V_Render_Start(OXE_V_HANDLE hRenHandle) {
  return WithRender("OXE_V_Render_Start", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel* channel) {
    if (channel->started != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceWarning, -1, "<- Render handle(0x%p) is started already!",
                 hRenHandle);
      return OXE_V_OK;
    }
    if (channel->module_created != 0 &&
        OxeRender()->StartRender(static_cast<int32_t>(channel->render_id), channel->window) != 0) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s Render channle(0x%p) start failed!", kRenTag,
                 hRenHandle);
      return OxeLastError();
    }
    channel->started = 1;
    return OXE_V_OK;
  });
}

int32_t OXE_V_Render_Stop(OXE_V_HANDLE hRenHandle) {
  if (hRenHandle == nullptr) return OXE_V_ERR_FAILED;
  return WithRender("OXE_V_Render_Stop", hRenHandle, OxeHold::kExclusive,
                    [&](OxeRenderChannel*) { return VideoRender_Stop_Internal(hRenHandle); });
}

int32_t OXE_V_Render_SetWindowResolution_Ex(OXE_V_HANDLE hRenHandle,
                                            OXE_V_RENDER_MERGE_PARAMS* pMergeParams) {
  const int32_t entered = OxeFrameEnter("OXE_V_Render_SetWindowResolution_Ex");
  if (entered != 0) return entered;
  int32_t result;
  {
    OxeApiScope scope(OxeLock::kRender, OxeHold::kExclusive);
    result = scope.result();
    if (result == 0 && (hRenHandle == nullptr || pMergeParams == nullptr)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "pMergeParams is empty!\n");
      result = OXE_V_ERR_BAD_PARAM;
    }
    if (result == 0 && (pMergeParams->renderWidth % 8 != 0 || pMergeParams->renderHeight % 4 != 0)) {
      OXEV_TRACE(kTraceTypeApi, kTraceError, -1, "%s render width or height is not align!\n", kRenTag);
      result = OXE_V_ERR_NOT_ALIGNED;
    }
    if (result == 0) result = FindRenderbDeletedInVideoEngine(hRenHandle);
    if (result == 0) {
      OxeRender()->SetWindowResolution(pMergeParams->renderWidth, pMergeParams->renderHeight,
                                       pMergeParams->decWidth, pMergeParams->decHeight);
      Ren(hRenHandle)->window_resolution_set = 1;
    }
  }
  Trace::TraceFxnOut("OXE_V_Render_SetWindowResolution_Ex");
  return result;
}

}  // extern "C"

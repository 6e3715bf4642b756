// The render interface's notifications, hooks, recorders, render modes and
// the desktop settings of a window's render: registered render modules,
// the render-lost, size, failure and downgrade notifications, the data
// hooks and pre-records of the window's renderer and module, the surface
// and super-resolution switches, regions, scale and layers. Each finds the
// window's renderer or module under the render manager's list lock, so
// neither goes away while the operation runs.
#include <cstdint>

#include "video_engine/system/trace.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

namespace {

// Widens a pointer to the type %llx expects, so the same trace format works for 32-bit and 64-bit
// pointers.
unsigned long long NotifyWindowHex(const void* window) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window));
}

// The trace id of a failure on the caller's id (0xFFFF for -1).
int32_t NotifyTraceId(int32_t instance, int32_t id) {
  // The instance fills the high half and the id the low half: instance 1 with id 5 gives 65541
  // (0x10005), and with id -1 gives 0x1FFFF. The mask stops a wide id from spilling into the
  // instance part.
  return (instance << 16) + (id == -1 ? 0xFFFF : (id & 0xFFFF));
}

// What one renderer operation needs.
struct NotifyArgs {
  // Goes in as the argument of the setters and comes back as the answer in GetRenderMode.
  int32_t a = 0;
  float f[3] = {};
  // Holds a hook or callback with its type erased. The lambda must cast it back to the very type
  // that was stored, because the compiler cannot check the pair.
  void* p = nullptr;
  uint32_t* out = nullptr;
};

}  // namespace

// The gate for methods that use render_manager() without testing it for null. They pass __func__,
// so the trace names the operation that came too early. Methods built on WithRenderer do not need
// it, as a null manager is handled there.
bool ViERenderImpl::RenderInitialized(const char* operation) {
  if (Initialized()) return true;
  OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()),
             " %s - ViE instance %d not initialized", operation, instance_id());
  SetLastError(kViENotInitialized);
  return false;
}

// Runs `op` on the renderer of `window` and turns the outcome into 0 or -1 with a last error. The
// window alone selects the renderer; `id` serves only the trace, and callers without one pass -1.
// `refused` is the error recorded when the renderer exists but `op` answers nonzero.
int32_t ViERenderImpl::WithRenderer(int32_t id, void* window, void* context, RendererOp op,
                                    int32_t refused) {
  ViERenderManager* manager = render_manager();
  // WithModule hands its operation a single pointer, so the caller's context, the operation and
  // the flag travel together in this local structure.
  struct Call {
    void* context;
    RendererOp op;
    bool found;
  } call{context, op, false};
  const int32_t result =
      manager == nullptr
          ? -1
          : manager->WithModule(window, [](VideoRender*, ViERenderer* renderer, void* p) {
              Call* c = static_cast<Call*>(p);
              if (renderer == nullptr) return -1;
              // Set before the operation runs, so that a failing operation is still known to have
              // had a renderer.
              c->found = true;
              return c->op(renderer, c->context);
            }, &call);
  // The flag is tested before the result because -1 can come from either side. An operation that
  // answers -1 gets `refused`, while a window without a renderer, or a null manager, leaves the
  // flag false and gets the invalid id error.
  if (!call.found) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, NotifyTraceId(instance_id(), id),
               "No renderer with render Id %d exist.", id);
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  if (result != 0) {
    SetLastError(refused);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::RegisterVideoRenderModule(VideoRender* module) {
  ViERenderManager* manager = render_manager();
  // A null manager and a manager that refuses the module end alike, in kViERenderRefused.
  if (manager == nullptr || manager->RegisterVideoRenderModule(module) != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()),
               "(&renderModule:0x%08llx)", NotifyWindowHex(module));
    SetLastError(kViERenderRefused);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::DeRegisterVideoRenderModule(VideoRender* module) {
  ViERenderManager* manager = render_manager();
  if (manager == nullptr || manager->DeRegisterVideoRenderModule(module) != 0) {
    SetLastError(kViERenderRefused);
    return -1;
  }
  return 0;
}

void ViERenderImpl::SetWindowResolution(void* window, int32_t value) {
  // With no return value, the last error is the only sign to the caller that the call came before
  // initialisation.
  if (!RenderInitialized(__func__)) return;
  render_manager()->SetWindowResolution(window, value);
}

// The overload with a window asks the render module to mirror. This one asks the renderer through
// EnableMirroring and reports a refusal with an error code of its own.
int32_t ViERenderImpl::MirrorRenderStream(int32_t render_id, bool enable, bool mirror_x,
                                          bool mirror_y) {
  // The renderer is found through the stream maps (no window given); the
  // flat functions hold the render lock, so it stays while it is used.
  ViERenderer* renderer =
      render_manager() == nullptr ? nullptr : render_manager()->RendererOfStream(render_id);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()),
               "No renderer with renderId %d exist.", render_id);
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  if (renderer->EnableMirroring(render_id, enable, mirror_x, mirror_y) != 0) {
    SetLastError(kViERenderMirrorFailed);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::GetRenderData(int32_t render_id, void* window) {
  // The manager's answer is returned as it is, and no last error is recorded here, not even for a
  // null manager.
  return render_manager() == nullptr ? -1 : render_manager()->GetRenderData(render_id, window);
}

// Works in two steps: the renderer of the old window must accept SetRenderSurface, and only then
// are the streams moved to the new window. A refusal in the first step leaves the streams where
// they were.
int32_t ViERenderImpl::SetRenderSurface(int32_t value, void* old_window, void* new_window) {
  (void)value;
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()), " window: 0x%08llx ",
             NotifyWindowHex(old_window));
  ViERenderManager* manager = render_manager();
  const int32_t result = manager == nullptr ? -1 : manager->WithModule(
      old_window, [](VideoRender*, ViERenderer* renderer, void*) {
        // The renderer's own failure is mapped to -3, because a plain -1 would be read below as a
        // window that was not found.
        return renderer == nullptr ? -2 : (renderer->SetRenderSurface() == 0 ? 0 : -3);
      }, nullptr);
  if (result == -1 || result == -2) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()), " No renderer exist.");
    SetLastError(kViERenderInvalidRenderId);
    return -1;
  }
  if (result == -3) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()), " SetRenderSurface fail.");
    SetLastError(kViERenderRefused);
    return -1;
  }
  // `manager` cannot be null here, since that case gave -1 above and has returned. A failure at
  // this point does not undo the surface step.
  if (!manager->UpdateRenderStream(old_window, new_window)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(instance_id()), " change window fail.");
    SetLastError(kViERenderRefused);
    return -1;
  }
  return 0;
}

int32_t ViERenderImpl::SetRenderOrvaleSuperResolution(int32_t render_id, void* window, int32_t on,
                                                      float first, float second) {
  // Only the first two of the three float slots are used. A refusal is recorded as
  // kViERenderUnknownError, where the other renderer operations here use kViERenderRefused.
  NotifyArgs args;
  args.a = on;
  args.f[0] = first;
  args.f[1] = second;
  return WithRenderer(render_id, window, &args, [](ViERenderer* renderer, void* p) {
    NotifyArgs* a = static_cast<NotifyArgs*>(p);
    return renderer->SetRenderOrvaleSuperResolution(a->a, a->f[0], a->f[1]);
  }, kViERenderUnknownError);
}

int32_t ViERenderImpl::SetRenderMode(void* window, int32_t mode) {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(instance_id()), " window: 0x%08llx ",
             NotifyWindowHex(window));
  NotifyArgs args;
  args.a = mode;
  // The caller names no render id, so -1 is passed and a failure is traced under 0xFFFF.
  return WithRenderer(-1, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->SetRenderMode(static_cast<NotifyArgs*>(p)->a);
  }, kViERenderRefused);
}

int32_t ViERenderImpl::GetRenderMode(void* window) {
  NotifyArgs args;
  // The operation itself answers 0, so `found` tells whether there was a renderer, and the mode
  // travels back in args.a. Without a renderer the caller gets -1 and the invalid id error.
  const int32_t found = WithRenderer(-1, window, &args, [](ViERenderer* renderer, void* p) {
    static_cast<NotifyArgs*>(p)->a = renderer->GetRenderMode();
    return 0;
  }, kViERenderRefused);
  return found == 0 ? args.a : -1;
}

int32_t ViERenderImpl::RegisterRenderLost(void* window, RenderLost* callback) {
  if (!RenderInitialized(__func__)) return -1;
  // Once past the gate, the manager's answer goes back unchanged; a refusal sets no last error
  // here.
  return render_manager()->RegisterRenderLost(window, callback);
}

int32_t ViERenderImpl::DeregisterRenderLost(void* window) {
  if (!RenderInitialized(__func__)) return -1;
  return render_manager()->DeregisterRenderLost(window);
}

// The render data hook, the input data hook and the input pre-record all take a DataHook but reach
// the renderer through three different calls, so setting one does not stand in for another.
int32_t ViERenderImpl::RegisterRenderDataHook(int32_t id, void* window, DataHook* hook) {
  NotifyArgs args;
  args.p = hook;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->SetRenderDataHook(static_cast<DataHook*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::DeregisterRenderDataHook(int32_t id, void* window) {
  // Takes no hook to compare, so there is no context to pass and the lambda ignores its second
  // argument.
  return WithRenderer(id, window, nullptr, [](ViERenderer* renderer, void*) {
    return renderer->ClearRenderDataHook();
  }, kViERenderRefused);
}

int32_t ViERenderImpl::RegisterRenderInputDataHook(int32_t id, void* window, DataHook* hook) {
  NotifyArgs args;
  args.p = hook;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->SetInputDataHook(static_cast<DataHook*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::SetRenderInPreRecord(int32_t id, void* window, DataHook* recorder) {
  NotifyArgs args;
  args.p = recorder;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->SetInputPreRecord(static_cast<DataHook*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::SetRenderOutPreRecord(void* window, DataHook* recorder) {
  if (!RenderInitialized(__func__)) return -1;
  // Goes to the manager and not to the window's renderer, unlike SetRenderInPreRecord, and so
  // takes no id and records no error for a refusal.
  return render_manager()->SetRenderOutPreRecord(window, recorder);
}

int32_t ViERenderImpl::RegisterRenderHook(DataHook* hook, void* window, int32_t value) {
  if (!RenderInitialized(__func__)) return -1;
  return render_manager()->RegisterRenderHook(hook, window, value);
}

// Needs the hook as well as the window, and the manager receives both.
int32_t ViERenderImpl::DeregisterRenderHook(DataHook* hook, void* window) {
  if (!RenderInitialized(__func__)) return -1;
  return render_manager()->DeregisterRenderHook(hook, window);
}

// The renderer writes through the caller's pointer. If the window has no renderer, the operation
// does not run and `time_stamp` is left untouched, so the result has to be checked before the
// value is used.
int32_t ViERenderImpl::GetCurFrameTS(int32_t id, void* window, uint32_t* time_stamp) {
  NotifyArgs args;
  args.out = time_stamp;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->GetCurFrameTS(static_cast<NotifyArgs*>(p)->out);
  }, kViERenderRefused);
}

// Regions, scale and layers: the module's answers; a refusal is 12201.
#define RENDER_NOTIFY_MANAGER_OP(call)                     \
  if (!RenderInitialized(__func__)) return -1;             \
  if (render_manager()->call != 0) {                       \
    SetLastError(kViERenderRefused);                       \
    return -1;                                             \
  }                                                        \
  return 0

int32_t ViERenderImpl::SetRegion(void* window, const RenderRegion& region) {
  // The macro is the whole body, its returns included, and leaves the final semicolon to this
  // line. Since __func__ expands inside this method, the trace of an early call names SetRegion.
  RENDER_NOTIFY_MANAGER_OP(SetRegion(window, region));
}

int32_t ViERenderImpl::SetRegionV2(void* window, uint32_t x, uint32_t y, float scale) {
  RENDER_NOTIFY_MANAGER_OP(SetRegionV2(window, x, y, scale));
}

int32_t ViERenderImpl::GetRegion(void* window, uint32_t* x, uint32_t* y, float* scale) {
  // The manager gets the caller's pointers directly; a call before initialisation returns before
  // anything is written through them.
  RENDER_NOTIFY_MANAGER_OP(GetRegion(window, x, y, scale));
}

int32_t ViERenderImpl::SetRenderScaleRate(void* window, float scale, float offset_x,
                                          float offset_y) {
  // The first argument is a fixed 0, which callers of this interface cannot choose.
  RENDER_NOTIFY_MANAGER_OP(SetRenderScaleRate(0, window, scale, offset_x, offset_y));
}

#undef RENDER_NOTIFY_MANAGER_OP

// Does not use the macro: the manager's answer is returned as it is, and a refusal records no last
// error, while the region and scale calls turn it into -1 with kViERenderRefused.
int32_t ViERenderImpl::SetLayer(void* window, int32_t layer) {
  if (!RenderInitialized(__func__)) return -1;
  return render_manager()->SetLayer(window, layer);
}

int32_t ViERenderImpl::RegisterRenderRdrInfoCB(int32_t id, void* window,
                                               RenderRdrInfoCallback* callback) {
  NotifyArgs args;
  args.p = callback;
  // The id does not choose the target: calls with different ids but the same window look up the
  // same renderer.
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->RegisterRenderRdrInfoCB(
        static_cast<RenderRdrInfoCallback*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::DeRegisterRenderRdrInfoCB(int32_t id, void* window) {
  return WithRenderer(id, window, nullptr, [](ViERenderer* renderer, void*) {
    return renderer->DeRegisterRenderRdrInfoCB();
  }, kViERenderRefused);
}

// The pointer is stored as void and must come back as RenderFailNotify, so a change of the
// parameter type has to be made in the cast too.
int32_t ViERenderImpl::RegisterRenderFailNotify(int32_t id, void* window,
                                                RenderFailNotify* callback) {
  NotifyArgs args;
  args.p = callback;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->RegisterRenderFailNotify(
        static_cast<RenderFailNotify*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::DeRegisterRenderFailNotify(int32_t id, void* window) {
  // The last error separates the two failures: the invalid id error for a window without a
  // renderer, kViERenderRefused for a renderer that answers nonzero.
  return WithRenderer(id, window, nullptr, [](ViERenderer* renderer, void*) {
    return renderer->DeRegisterRenderFailNotify();
  }, kViERenderRefused);
}

int32_t ViERenderImpl::RegisterRenderDowngradeNotify(int32_t id, void* window,
                                                     RenderDowngradeNotify* callback) {
  NotifyArgs args;
  args.p = callback;
  return WithRenderer(id, window, &args, [](ViERenderer* renderer, void* p) {
    return renderer->RegisterRenderDowngradeNotify(
        static_cast<RenderDowngradeNotify*>(static_cast<NotifyArgs*>(p)->p));
  }, kViERenderRefused);
}

int32_t ViERenderImpl::DeRegisterRenderDowngradeNotify(int32_t id, void* window) {
  // The null context is sound because this lambda never reads it; an argument added later would
  // need a NotifyArgs, as in the registering call.
  return WithRenderer(id, window, nullptr, [](ViERenderer* renderer, void*) {
    return renderer->DeRegisterRenderDowngradeNotify();
  }, kViERenderRefused);
}

}  // namespace oxe_engine

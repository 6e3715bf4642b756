/*
 * Keeps the engine's list of render modules, looked up by window, and for each module a map from
 * stream id to the renderer that serves it. A window normally goes through CreateRenderer,
 * CreateRenderStream, then AddRenderStream for its streams, and ends with RemoveRenderStream and
 * DeleteRenderer. The mirror, rotation, region, hook and layer calls find the window's module and
 * pass the request to it or to its renderer. The list and the maps are read and changed under
 * `list_cs_`. Stream removal and renderer deletion first pass through Barrier(), which waits out
 * the holders of a ViERenderManagerScoped.
 */
#include "video_engine/video_engine/vie_render_manager.h"

#include <algorithm>
#include <new>

#include "video_engine/system/call_gate.h"
#include "video_engine/system/critical_section_wrapper.h"
#include "video_engine/system/sleep_ms.h"
#include "video_engine/system/trace.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

namespace {
// Widens a pointer to the type that %llx expects, so the traces print right on 32-bit and 64-bit
// builds alike. The 08 in the formats is a minimum width: a longer address is printed in full.
unsigned long long RenderManagerHex(const void* p) {
  return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}
}  // namespace

ViERenderManager::ViERenderManager(int32_t engineId, platform::os::Clock* clock)
    : list_cs_(CriticalSectionWrapper::Create()), engine_id_(engineId), clock_(clock) {}

// Takes the modules out one at a time and takes the list lock anew for each, so that no module is
// destroyed while the lock is held. Modules added through RegisterVideoRenderModule and still
// listed are destroyed here with the rest.
ViERenderManager::~ViERenderManager() {
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, ViETraceId(engine_id_),
             "ViERenderManager Destructor, engineId: %d", engine_id_);
  for (;;) {
    VideoRender* module = nullptr;
    {
      CriticalSectionScoped hold(list_cs_);
      // Leaving the loop from inside this block also ends `hold`, so the lock is already released
      // when `list_cs_` is deleted below.
      if (module_list_.empty()) break;
      module = module_list_.front();
      auto entry = render_map_.find(module);
      if (entry != render_map_.end()) {
        // Frees only the map. Its values are plain pointers to the module's renderer, which this
        // delete does not touch.
        delete entry->second;
        render_map_.erase(entry);
      }
      module_list_.erase(module_list_.begin());
    }
    // Out of the list, destroyed without the list lock (as DeleteRenderer).
    DestroyVideoRender(module);
  }
  delete list_cs_;
}

// The caller must hold the list lock. Each module is asked for its current window instead of being
// looked up by a stored key, so a module moved by UpdateRenderStream is found under its new window
// with no change to the list or the maps.
VideoRender* ViERenderManager::FindModuleLocked(void* window) {
  for (VideoRender* module : module_list_) {
    if (module == nullptr) return nullptr;
    if (module->GetWindow() == window) return module;
  }
  return nullptr;
}

VideoRender* ViERenderManager::FindModule(void* window) {
  CriticalSectionScoped hold(list_cs_);
  return FindModuleLocked(window);
}

// The answer holds only for the moment of the call, since the lock is released before it is
// returned. CreateRenderer therefore repeats the check under its own hold of the lock.
bool ViERenderManager::WindowInUse(void* window) { return FindModule(window) != nullptr; }

int32_t ViERenderManager::ModuleCount() {
  CriticalSectionScoped hold(list_cs_);
  return static_cast<int32_t>(module_list_.size());
}

// Accepts null, so a lookup that may fail can be passed straight in, as RendererForWindow does. A
// null result means either no module or a module without a renderer yet.
ViERenderer* ViERenderManager::RendererOf(VideoRender* module) {
  return module == nullptr ? nullptr : module->GetVieRenderer();
}

// Call this before taking the list lock, never while holding it. A scoped user takes the list lock
// inside Renderer(), so a thread that held that lock and waited here could block the very user it
// waits for. The write lock ends with this function: it drains the users present now but does not
// keep new ones out afterwards.
void ViERenderManager::Barrier() {
  // Waits until no scoped user holds a renderer.
  ViEManagerWriteLock barrier(this);
}

int32_t ViERenderManager::CreateRenderer(void* window, int32_t renderType,
                                         uint64_t createStreamId) {
  // Held from the check to the insertion, so two threads asking for the same window cannot both
  // pass the check and make two modules for it.
  CriticalSectionScoped hold(list_cs_);
  const int32_t traceId = ViETraceId(engine_id_);
  if (FindModuleLocked(window) != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "Window: 0x%08llx is in use",
               RenderManagerHex(window));
    return kViERenderWindowInUse;
  }
  // The window check comes first, so a window already in use is reported as such even when the
  // list is full. With 31 modules listed another one is made and becomes the 32nd; with 32 the
  // call is refused. Modules from RegisterVideoRenderModule count too, as they share the list.
  if (module_list_.size() >= static_cast<size_t>(kRenderManagerMaxModules)) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
               "Maximum supported number of render channel(%u) already in use",
               static_cast<unsigned>(kRenderManagerMaxModules));
    return kViERenderTooManyModules;
  }
  VideoRender* module = CreateVideoRender(traceId, window, renderType, createStreamId, clock_);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "Could not create new render module");
    return kViERenderCreateFailed;
  }
  module_list_.push_back(module);
  ViERenderStreamMap* map = new (std::nothrow) ViERenderStreamMap();
  if (map == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "Malloc memory for vieRenderMap failed!");
    return kViERenderNoMemory;
  }
  render_map_[module] = map;
  return 0;
}

// Needs a module made or registered for the window beforehand. AddRenderStream returns null for a
// window until this has attached a renderer to its module.
ViERenderer* ViERenderManager::CreateRenderStream(void* window) {
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) return nullptr;
  ViERenderer* renderer = new (std::nothrow) ViERenderer(engine_id_, module, this);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "Could not create new render stream");
    return nullptr;
  }
  // A renderer set before is owned by the module too: it goes now rather
  // than being forgotten.
  ViERenderer* previous = module->GetVieRenderer();
  // The new renderer is attached before the previous one is deleted, so the module does not point
  // at freed memory in between.
  module->SetVieRenderer(renderer);
  delete previous;
  return renderer;
}

// Binds a stream id to the window's one renderer. It makes no renderer itself: CreateRenderStream
// has to come first, otherwise the null check below ends the call.
ViERenderer* ViERenderManager::AddRenderStream(int32_t streamId, void* window) {
  CriticalSectionScoped hold(list_cs_);
  const int32_t traceId = ViETraceId(engine_id_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "ptrRenderer is null!");
    return nullptr;
  }
  auto entry = render_map_.find(module);
  if (entry != render_map_.end()) {
    // The limit is tested against the module's own count of incoming streams, not the size of the
    // map. A count of 8 passes, a count of 9 is refused.
    if (module->GetNumIncomingRenderStreams() >= static_cast<uint32_t>(kRenderManagerMaxStreams)) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
                 "%s Maximum supported number of stream(%u) for render channel(0x%08llx) already "
                 "in use",
                 __func__, static_cast<unsigned>(kRenderManagerMaxStreams),
                 RenderManagerHex(module));
      return nullptr;
    }
  } else {
    // A module that came in through RegisterVideoRenderModule has no map yet, so it gets one with
    // its first stream.
    ViERenderStreamMap* map = new (std::nothrow) ViERenderStreamMap();
    if (map == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s malloc memory for renderMap failed!",
                 __func__);
      return nullptr;
    }
    entry = render_map_.emplace(module, map).first;
  }
  // All ids of a module share this one renderer. After adding streams 3 and 4 to a window, both
  // keys hold the same pointer. Adding an id that is already there overwrites its entry instead of
  // making a second one.
  ViERenderer* renderer = RendererOf(module);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s NULL == pVieRenderer ", __func__);
    return nullptr;
  }
  (*entry->second)[streamId] = renderer;
  // The renderer carries a single stream id, so each added stream replaces the one set before:
  // after 3 and then 4 it was last given 4.
  renderer->SetStreamId(streamId);
  if (renderer->Init() != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s pVieRenderer->Init error ", __func__);
    return nullptr;
  }
  return renderer;
}

// Does not block, and runs with the list lock held. The id comes from the renderer itself, not
// from the id the caller is removing.
void ViERenderManager::WaitForDelivery(VideoRender* module, ViERenderer* renderer) {
  const int32_t traceId = ViETraceId(engine_id_);
  const uint32_t stream = static_cast<uint32_t>(renderer->StreamId());
  OXEV_TRACE(kTraceTypeModule, kTraceInfo, traceId, "FrameToRenderThreadBusy flag:%d StreamId:0x%x!",
             module->IsStreamBusy(stream) ? 1 : 0, stream);
  // The stream takes no new frame now; a delivery in flight is waited for
  // by the stream's deletion (after the locks, in the caller's scope), and
  // the stream freed after it.
  module->StopStreamTakingFrames(stream);
}

// Returns -1 when the window has no module, or when the module has no stream map or no renderer to
// work on. An id that is simply not there counts as done: removing stream 5 twice gives 0 both
// times, the second time with an error trace, because erase() then finds nothing.
int32_t ViERenderManager::RemoveRenderStream(int32_t streamId, void* window) {
  // The stream's deletion waits for a delivery in flight once the list
  // lock is released (the delivery's receiver may take it).
  DeferredGateWaits waits;
  Barrier();
  // Declared after `waits`, so it is destroyed before it: the list lock is released first and the
  // deferred waits run after that. Swapping the two declarations would make the waits run under
  // the lock.
  CriticalSectionScoped hold(list_cs_);
  const int32_t traceId = ViETraceId(engine_id_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
               "%s No window for this stream found, StreamId: 0x%x window: 0x%08llx", __func__,
               static_cast<unsigned>(streamId), RenderManagerHex(window));
    return -1;
  }
  auto entry = render_map_.find(module);
  if (entry == render_map_.end()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s No renderer for this stream found, channelId",
               __func__);
    return 0;
  }
  if (entry->second == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId,
               "%s No renderer for this stream found, StreamId: 0x%x window: 0x%08llx", __func__,
               static_cast<unsigned>(streamId), RenderManagerHex(window));
    return -1;
  }
  if (entry->second->erase(streamId) == 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s No renderer for this stream found, channelId",
               __func__);
    return 0;
  }
  ViERenderer* renderer = RendererOf(module);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s NULL == ptrViERenderer ", __func__);
    return -1;
  }
  // The stream is stopped before the callback is released, so it takes no further frame while its
  // receiver is being detached. Without a callback there is no receiver to protect and the step is
  // skipped.
  if (renderer->RenderCallback() != nullptr) WaitForDelivery(module, renderer);
  renderer->ReleaseRenderCallback();
  return 0;
}

// With no window given, the stream maps are searched in turn and the search stops at the first one
// that held the id. Only the map entry goes; unlike the overload with a window, this one leaves
// the renderer and its callback alone.
void ViERenderManager::RemoveRenderStream(int32_t streamId) {
  Barrier();
  CriticalSectionScoped hold(list_cs_);
  for (auto& entry : render_map_) {
    if (entry.second != nullptr && entry.second->erase(streamId) != 0) return;
  }
  OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
             "%s No renderer for this stream found, channelId", __func__);
}

// Only the module learns of the new window. The stream maps are keyed by module pointer, so the
// streams stay bound across the move and nothing here needs a new key.
bool ViERenderManager::UpdateRenderStream(void* oldWindow, void* newWindow) {
  if (newWindow == nullptr) return false;
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(oldWindow);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_), "ptrRenderer is null!");
    return false;
  }
  return module->ChangeWindow(newWindow) == 0;
}

// Works in three steps: drain the scoped users, unlink the module and its stream map under the
// list lock, then destroy the module with the lock released. The window can be used for a new
// renderer as soon as the module is unlinked.
int32_t ViERenderManager::DeleteRenderer(void* window) {
  Barrier();
  VideoRender* module = nullptr;
  {
    CriticalSectionScoped hold(list_cs_);
    const int32_t traceId = ViETraceId(engine_id_);
    module = FindModuleLocked(window);
    if (module == nullptr) {
      OXEV_TRACE(kTraceTypeModule, kTraceError, traceId, "%s Window: 0x%08llx is not in use",
                 __func__, RenderManagerHex(window));
      return -1;
    }
    // The entry is keyed by the module's address, so it has to go before the module does. Left
    // behind, it could be taken for the map of a later module placed at the same address.
    auto entry = render_map_.find(module);
    if (entry != render_map_.end()) {
      delete entry->second;
      render_map_.erase(entry);
    }
    // Streams still attached only cause a warning; the deletion goes on regardless.
    if (module->GetNumIncomingRenderStreams() != 0) {
      OXEV_TRACE(kTraceTypeModule, kTraceWarning, traceId,
                 "ptrRenderer: 0x%08llx delete not complete", RenderManagerHex(module));
    }
    // The search cannot come back empty: FindModuleLocked took the module from this same list and
    // the lock has been held since. That matters because erasing end() is undefined.
    module_list_.erase(std::find(module_list_.begin(), module_list_.end(), module));
  }
  // Out of the list, nobody finds the module any more. Its renderer and
  // relays wait, as they go, for the reports in flight on the render main
  // queue (render lost, failure, downgrade), whose receivers (the
  // application's callbacks) may call the render functions, which take the
  // list lock: the module is destroyed with the list lock released.
  DestroyVideoRender(module);
  return 0;
}

// Hands out the manager's own map, not a copy, and the list lock is released on return. The
// pointer is valid only until DeleteRenderer or DeRegisterVideoRenderModule frees the map, so the
// caller must keep the module in place while using it.
int32_t ViERenderManager::GetVieRenderMap(void* window, ViERenderStreamMap** map) {
  Barrier();
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "Window: 0x%08llx is not in use", RenderManagerHex(window));
    return -1;
  }
  auto entry = render_map_.find(module);
  if (entry == render_map_.end()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "render: 0x%08llx has not vieRenderMap", RenderManagerHex(module));
    return -1;
  }
  // With a null `map` the call only tells whether the window has a stream map.
  if (map != nullptr) *map = entry->second;
  return 0;
}

// Adds a module made elsewhere, provided its window is not yet taken. It gets no renderer or
// stream map here; AddRenderStream makes the map when it is first needed.
int32_t ViERenderManager::RegisterVideoRenderModule(VideoRender* module) {
  if (module == nullptr) return -1;
  CriticalSectionScoped hold(list_cs_);
  VideoRender* known = FindModuleLocked(module->GetWindow());
  if (known != nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "A module is already registered for this window (window=0x%08llx, current "
               "module=0x%08llx, registrant module=0x%08llx",
               RenderManagerHex(module->GetWindow()), RenderManagerHex(known),
               RenderManagerHex(module));
    return -1;
  }
  module_list_.push_back(module);
  external_module_registered_ = 1;
  return 0;
}

// Undoes RegisterVideoRenderModule without destroying the module, which stays with the caller. The
// module is asked for its stream count before the list is searched, so the pointer must be to a
// live module even if it was never registered.
int32_t ViERenderManager::DeRegisterVideoRenderModule(VideoRender* module) {
  if (module == nullptr) return -1;
  CriticalSectionScoped hold(list_cs_);
  const uint32_t streams = module->GetNumIncomingRenderStreams();
  if (streams != 0) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "There are still %d streams in this module, cannot de-register",
               static_cast<int>(streams));
    return -1;
  }
  auto found = std::find(module_list_.begin(), module_list_.end(), module);
  if (found == module_list_.end()) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_), "Module not registered");
    return -1;
  }
  module_list_.erase(found);
  auto entry = render_map_.find(module);
  if (entry != render_map_.end()) {
    delete entry->second;
    render_map_.erase(entry);
  }
  return 0;
}

// The renderer is called with the list lock held, which keeps DeleteRenderer from unlinking the
// module halfway through. A -1 can mean no module, no renderer yet, or the renderer's own result.
int32_t ViERenderManager::MirrorRenderStream(int32_t renderId, void* window, bool enable,
                                             bool mirrorX, bool mirrorY) {
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "ptrRenderer is NULL  can not find render moudle!");
    return -1;
  }
  ViERenderer* renderer = RendererOf(module);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "pVieRenderer is NULL, can not get VieRender!");
    return -1;
  }
  return renderer->EnableMirroring(renderId, enable, mirrorX, mirrorY);
}

// Follows the same path as MirrorRenderStream: the window selects the module, and `renderId` and
// `angle` go to its renderer unchecked.
int32_t ViERenderManager::SetRoation(int32_t renderId, void* window, int32_t angle) {
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "ptrRenderer is NULL, can not find render moudle!");
    return -1;
  }
  ViERenderer* renderer = RendererOf(module);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "pVieRenderer is NULL, can not get VieRender!");
    return -1;
  }
  return renderer->SetRotation(renderId, angle);
}

ViEFileRenderTarget* ViERenderManager::RendererForWindow(void* window) {
  CriticalSectionScoped hold(list_cs_);
  return RendererOf(FindModuleLocked(window));
}

// `op` runs with the list lock held, so it must not call anything that goes through Barrier(),
// such as DeleteRenderer: that would take the locks in the wrong order and can deadlock with a
// scoped user. A result of -1 is ambiguous if `op` can return -1 itself.
int32_t ViERenderManager::WithModule(void* window, ModuleOp op, void* context) {
  // The module's registrations wait for a call of what they replaced once
  // the list lock is released (see the forwards below).
  DeferredGateWaits waits;
  // Comes after `waits` so that the lock is released before the deferred waits run.
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) return -1;
  return op(module, RendererOf(module), context);
}

// ---- forwards to a window's module ----

// The module's registrations (hooks, recorders, the render-lost callback)
// wait for a call in flight to what they replaced, whose receiver (the
// application's function) may call a render function that takes the list
// lock: the waits are left to a scope that ends once the list lock is
// released (or to the caller's own scope, which it then joins).
#define RENDER_MANAGER_MODULE_OP(call)                                                    \
  DeferredGateWaits waits;                                                                \
  CriticalSectionScoped hold(list_cs_);                                                   \
  VideoRender* module = FindModuleLocked(window);                                         \
  if (module == nullptr) {                                                                \
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),                     \
               "Has not create render with window(0x%08llx)", RenderManagerHex(window));  \
    return -1;                                                                            \
  }                                                                                       \
  return module->call

// Written out instead of using the macro because the callback has to be stored between the lookup
// and the module call. An unknown window thus leaves the stored callback as it was.
int32_t ViERenderManager::RegisterRenderLost(void* window, RenderLost* callback) {
  DeferredGateWaits waits;
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "Has not create render with window(0x%08llx)", RenderManagerHex(window));
    return -1;
  }
  // Stored before the forwarder is registered, so the first notification already finds it. There
  // is one forwarder for the whole manager: registering a callback for a second window also
  // redirects the notifications of the first.
  render_lost_.SetCallback(callback);
  return module->RegisterRenderLost(&render_lost_);
}

int32_t ViERenderManager::DeregisterRenderLost(void* window) {
  // Only this module is detached. The callback stays in the shared forwarder, so other windows
  // registered with it keep reporting.
  RENDER_MANAGER_MODULE_OP(DeregisterRenderLost());
}

int32_t ViERenderManager::RegisterRenderHook(DataHook* hook, void* window, int32_t value) {
  // The macro supplies the whole function body, including its declarations and the final return.
  // It expects a parameter named `window` and can be used only once in a function, as its last
  // statement.
  RENDER_MANAGER_MODULE_OP(RegisterRenderHook(hook, value));
}

int32_t ViERenderManager::DeregisterRenderHook(DataHook* hook, void* window) {
  (void)hook;
  // The module's call takes no hook, so the one passed in is not compared with the one registered:
  // whichever hook the module has is the one concerned.
  RENDER_MANAGER_MODULE_OP(DeregisterRenderHook());
}

int32_t ViERenderManager::SetRenderOutPreRecord(void* window, DataHook* recorder) {
  RENDER_MANAGER_MODULE_OP(SetRenderOutPreRecord(recorder));
}

int32_t ViERenderManager::SetRegion(void* window, const RenderRegion& region) {
  RENDER_MANAGER_MODULE_OP(SetRegion(region));
}

int32_t ViERenderManager::SetRegionV2(void* window, uint32_t x, uint32_t y, float scale) {
  RENDER_MANAGER_MODULE_OP(SetRegionV2(x, y, scale));
}

int32_t ViERenderManager::GetRegion(void* window, uint32_t* x, uint32_t* y, float* scale) {
  // When the window has no module the macro returns before this call, and `x`, `y` and `scale` are
  // left unwritten. Callers must check the result before reading them.
  RENDER_MANAGER_MODULE_OP(GetRegion(x, y, scale));
}

int32_t ViERenderManager::SetRenderScaleRate(int32_t value, void* window, float scale,
                                             float offsetX, float offsetY) {
  (void)value;
  (void)scale;
  (void)offsetX;
  (void)offsetY;
  RENDER_MANAGER_MODULE_OP(SetRenderScaleRate());
}

int32_t ViERenderManager::SetLayer(void* window, int32_t layer) {
  RENDER_MANAGER_MODULE_OP(SetLayer(layer));
}

#undef RENDER_MANAGER_MODULE_OP

// Returns nothing, so the macro with its return of -1 does not fit here. An unknown window shows
// only in the trace.
void ViERenderManager::SetWindowResolution(void* window, int32_t value) {
  (void)value;
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "Has not create render with window(0x%08llx)", RenderManagerHex(window));
    return;
  }
  module->SetWindowResolution();
}

int32_t ViERenderManager::GetRenderData(int32_t renderId, void* window) {
  CriticalSectionScoped hold(list_cs_);
  VideoRender* module = FindModuleLocked(window);
  if (module == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "ptrRenderer is NULL  can not find render moudle!");
    return -1;
  }
  ViERenderer* renderer = RendererOf(module);
  if (renderer == nullptr) {
    OXEV_TRACE(kTraceTypeModule, kTraceError, ViETraceId(engine_id_),
               "pVieRenderer is NULL, can not get VieRender!");
    return -1;
  }
  // Runs under the list lock, like the mirror and rotation calls, so the module stays listed until
  // the renderer has answered.
  return renderer->GetRenderData(renderId);
}

ViERenderer* ViERenderManager::RendererOfStream(int32_t streamId) {
  // The render map is keyed by module; the stream maps below it know which
  // renderer serves a stream id.
  CriticalSectionScoped hold(list_cs_);
  // Stream ids are looked up across all modules, and the first map holding the id decides. The
  // maps are visited in the order of the module addresses, not of creation.
  for (auto& entry : render_map_) {
    if (entry.second == nullptr) continue;
    auto found = entry.second->find(streamId);
    if (found != entry.second->end()) return found->second;
  }
  return nullptr;
}

ViERenderManagerScoped::ViERenderManagerScoped(const ViERenderManager& manager)
    : ViEManagerScopedBase(manager) {}

// The list lock covers only the lookup. What keeps the result usable afterwards is the shared
// access held by this scope: a DeleteRenderer on another thread stops in Barrier() until the scope
// ends. For the same reason a thread must not delete a renderer or remove a stream while it holds
// such a scope itself, as it would wait for its own access to end.
ViERenderer* ViERenderManagerScoped::Renderer(void* window) const {
  // The base class keeps the manager as const, while the lookup helpers are non-const, hence the
  // cast.
  ViERenderManager* manager =
      const_cast<ViERenderManager*>(static_cast<const ViERenderManager*>(vie_manager_));
  CriticalSectionScoped hold(manager->list_cs_);
  return manager->RendererOf(manager->FindModuleLocked(window));
}

}  // namespace oxe_engine

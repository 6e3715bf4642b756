// The engine's render manager: the render modules, one per window (at most
// 32), each with the renderer that feeds it and the map of the stream ids
// rendering into it (at most 9 per module; the renderer follows the stream
// added last). ViERenderManagerScoped gives shared access to the renderers;
// removal and deletion wait until no such access is held.
//
// Locks: the manager's instance lock (shared for scoped users, taken
// exclusively and released at once as a barrier by removal and deletion),
// then the list lock (recursive) for the module list and both map levels.
// Module calls run under the list lock; the module's own lock comes after.
// What waits for an application callback in flight (a module's
// registrations, a module's destruction) does so with the list lock
// released: a registration leaves the wait to a DeferredGateWaits scope
// that ends after the lock, and a deleted module is taken out of the list
// under the lock and destroyed after it.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDER_MANAGER_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDER_MANAGER_H

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/os/step_clock.h"
#include "video_engine/engine/oxe_video_errors.h"
#include "video_engine/system/vie_manager_base.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_file_impl.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class VideoRender;
class ViERenderer;

// Result codes of CreateRenderer.
constexpr int32_t kRenderManagerMaxModules = 32;
constexpr int32_t kRenderManagerMaxStreams = 9;
// (kViERenderTooManyModules, kViERenderWindowInUse, kViERenderNoMemory,
// kViERenderCreateFailed: oxe_video_errors.h.)

typedef std::map<int32_t, ViERenderer*> ViERenderStreamMap;

// Passes the modules' render-lost notification on to the one callback the
// manager was given (null: none). The callback is changed only by the
// manager's registrations, which the modules' relays serialise with the
// notifications they hand on.
class RenderLostImpl : public RenderLost {
 public:
  void RenderLostNotify(uint32_t streamId) override {
    RenderLost* callback = callback_.load();
    if (callback != nullptr) callback->RenderLostNotify(streamId);
  }
  void SetCallback(RenderLost* callback) { callback_.store(callback); }

 private:
  std::atomic<RenderLost*> callback_{nullptr};
};

class ViERenderManager : public ViEManagerBase, public ViEFileRenderers {
 public:
  // `clock` (null: monotonic) goes to every module made here.
  explicit ViERenderManager(int32_t engineId, platform::os::Clock* clock = nullptr);
  ~ViERenderManager() override;

  // 0; kViERenderWindowInUse, kViERenderTooManyModules,
  // kViERenderCreateFailed or kViERenderNoMemory.
  int32_t CreateRenderer(void* window, int32_t renderType, uint64_t createStreamId);
  // The window's renderer (made and attached to the module), or null.
  ViERenderer* CreateRenderStream(void* window);
  // The renderer now serving `streamId` too, or null.
  ViERenderer* AddRenderStream(int32_t streamId, void* window);
  int32_t RemoveRenderStream(int32_t streamId, void* window);
  // Called by a renderer whose provider went away.
  void RemoveRenderStream(int32_t streamId);
  bool UpdateRenderStream(void* oldWindow, void* newWindow);
  int32_t DeleteRenderer(void* window);
  int32_t GetVieRenderMap(void* window, ViERenderStreamMap** map);
  bool WindowInUse(void* window);
  int32_t RegisterVideoRenderModule(VideoRender* module);
  int32_t DeRegisterVideoRenderModule(VideoRender* module);
  int32_t MirrorRenderStream(int32_t renderId, void* window, bool enable, bool mirrorX,
                             bool mirrorY);
  int32_t SetRoation(int32_t renderId, void* window, int32_t angle);
  int32_t ModuleCount();
  // The module of a window, or null (list lock).
  VideoRender* FindModule(void* window);
  // Forwards to the window's module (-1 and "Has not create render with
  // window(0x%08llx)" when it has none); the module's result otherwise.
  // RegisterRenderLost stores the callback in the manager's forwarder and
  // registers the forwarder with the module.
  int32_t RegisterRenderLost(void* window, RenderLost* callback);
  int32_t DeregisterRenderLost(void* window);
  int32_t RegisterRenderHook(DataHook* hook, void* window, int32_t value);
  int32_t DeregisterRenderHook(DataHook* hook, void* window);
  int32_t SetRenderOutPreRecord(void* window, DataHook* recorder);
  int32_t SetRegion(void* window, const RenderRegion& region);
  int32_t SetRegionV2(void* window, uint32_t x, uint32_t y, float scale);
  int32_t GetRegion(void* window, uint32_t* x, uint32_t* y, float* scale);
  int32_t SetRenderScaleRate(int32_t value, void* window, float scale, float offsetX,
                             float offsetY);
  int32_t SetLayer(void* window, int32_t layer);
  void SetWindowResolution(void* window, int32_t value);
  // The renderer's GetRenderData; -1 without module or renderer.
  int32_t GetRenderData(int32_t renderId, void* window);
  // The renderer serving stream `streamId` in any module, or null (list
  // lock; the caller keeps the module alive as for RendererForWindow).
  ViERenderer* RendererOfStream(int32_t streamId);

  // ViEFileRenderers: the window's renderer, or null. The caller keeps the
  // window's module from being deleted while it uses the renderer (the
  // flat render functions hold the render lock).
  ViEFileRenderTarget* RendererForWindow(void* window) override;
  // Runs `op` on the window's module and its renderer (null before the
  // first stream) under the list lock, so neither goes away meanwhile; -1
  // without running it when the window has no module.
  typedef int32_t (*ModuleOp)(VideoRender* module, ViERenderer* renderer, void* context);
  int32_t WithModule(void* window, ModuleOp op, void* context);

 private:
  friend class ViERenderManagerScoped;
  VideoRender* FindModuleLocked(void* window);
  ViERenderer* RendererOf(VideoRender* module);
  void Barrier();
  void WaitForDelivery(VideoRender* module, ViERenderer* renderer);

  CriticalSectionWrapper* list_cs_;
  const int32_t engine_id_;
  platform::os::Clock* clock_;
  std::map<VideoRender*, ViERenderStreamMap*> render_map_;
  std::vector<VideoRender*> module_list_;
  int32_t external_module_registered_ = 0;
  RenderLostImpl render_lost_;
};

// Shared access to the manager's renderers for the scope's life.
class ViERenderManagerScoped : public ViEManagerScopedBase {
 public:
  explicit ViERenderManagerScoped(const ViERenderManager& manager);
  // The window's renderer, or null.
  ViERenderer* Renderer(void* window) const;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_RENDER_MANAGER_H

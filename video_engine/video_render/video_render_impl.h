// The render module's implementation (see video_render.h for the contract).
//
// Window changes: ChangeWindow builds the new platform renderer, gives it
// the module's render-lost, render-fail and downgrade receivers, gives every
// stream a channel of the new renderer (each stream swaps its channel under
// its own lock, so no delivery is still drawing through the old one), and
// only then, with the module lock released, destroys the old renderer with
// its channels (its destruction waits for a report in flight, which may be
// waiting for the module lock). The module's window becomes the new one.
//
// Downgrade: when the platform renderer's GPU path fails, its relay calls
// the module (as its RenderDowngradeNotify) on the render main queue. The
// module then rebuilds the current stream's channel on OpenGL ES, in its
// own region, restarted when the stream runs, and tells the registered
// downgrade notify with no module lock held. For the same reason the
// render-lost and render-fail receivers are stored under the module lock and
// the wait for a report in flight to the replaced one is made without it. The desktop Direct3D 11 type
// is acted on as well; a renderer that never draws on the GPU (render type
// 41) has nothing to leave and the message changes nothing.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H

#include <cstdint>
#include <map>
#include <memory>

#include "video_engine/system/call_gate.h"
#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class IncomingVideoStream;
class RenderEventRelay;
class VideoRenderIPhoneImpl;

class ModuleVideoRenderImpl : public VideoRender, public RenderDowngradeNotify {
 public:
  ModuleVideoRenderImpl(int32_t id, void* window, int32_t renderType, uint64_t streamId,
                        platform::os::Clock* clock);
  ~ModuleVideoRenderImpl() override;
  ModuleVideoRenderImpl(const ModuleVideoRenderImpl&) = delete;
  ModuleVideoRenderImpl& operator=(const ModuleVideoRenderImpl&) = delete;

  int32_t Init();

  void* GetWindow() override;
  int32_t ChangeWindow(void* window) override;
  VideoRenderCallback* AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder, float left,
                                               float top, float right, float bottom) override;
  int32_t DeleteIncomingRenderStream(uint32_t streamId) override;
  int32_t AddExternalRenderCallback(uint32_t streamId, VideoRenderCallback* callback) override;
  uint32_t GetIncomingFrameRate(uint32_t streamId) override;
  uint32_t GetIncomingRenderTime(uint32_t streamId) override;
  uint32_t GetNumIncomingRenderStreams() override;
  bool HasIncomingRenderStream(uint32_t streamId) override;
  int32_t GetLastRenderedFrame(uint32_t streamId, VideoFrame& frame) override;
  int32_t StartRender(uint32_t streamId) override;
  int32_t StopRender(uint32_t streamId) override;
  int32_t ResetRender() override;
  int32_t SetStartImage(uint32_t streamId, const VideoFrame& frame) override;
  int32_t SetTimeoutImage(uint32_t streamId, const VideoFrame& frame,
                          uint32_t timeoutMs) override;
  int32_t MirrorRenderStream(uint32_t streamId, int32_t mode, int32_t mirrorX,
                             int32_t mirrorY) override;
  int32_t GetRenderData(uint32_t streamId) override;
  int32_t SetRotation(uint32_t streamId, int32_t degrees) override;
  void SetVieRenderer(ViERenderer* renderer) override;
  ViERenderer* GetVieRenderer() override;
  int32_t GetCurFrameTS(uint32_t streamId, uint32_t* timeStamp) override;
  int32_t SetDisplayMode(uint32_t streamId, int32_t mode, int32_t parameter) override;
  int32_t SetKeepLastFrame(uint32_t streamId, int32_t flag) override;
  int32_t SetNeedRemainFrame(uint32_t ignored, int32_t flag) override;
  int32_t SetDevOrientation(uint32_t streamId, int32_t orientation) override;
  int32_t SetRenderScaleRate() override;
  int32_t RegisterRenderRdrCB(uint32_t streamId, RenderRdrInfoCallback* callback) override;
  int32_t DeRegisterRenderRdrCB(uint32_t streamId) override;
  void GetRenderChrStatics(uint32_t streamId, RenderStatistics* stats) override;
  bool IsStreamBusy(uint32_t streamId) override;
  void StopStreamTakingFrames(uint32_t streamId) override;
  int32_t SetRenderMode(int32_t mode) override;
  int32_t GetRenderMode() override;
  int32_t SetRenderSurface() override;
  int32_t SetRenderOrvaleSuperResolution(int32_t on, float first, float second) override;
  int32_t RenderFrameRate(uint32_t streamId) override;
  int32_t DisplayImage(uint32_t streamId, const RenderImage* image) override;
  int32_t DisplayImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                       uint32_t height) override;
  int32_t DisplayYuvImage(uint32_t streamId, const RenderImage* image) override;
  int32_t DisplayYuvImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                          uint32_t height) override;
  int32_t RegisterRenderLost(RenderLost* callback) override;
  int32_t DeregisterRenderLost() override;
  int32_t RegisterRenderHook(DataHook* hook, int32_t value) override;
  int32_t DeregisterRenderHook() override;
  int32_t SetRenderOutPreRecord(DataHook* recorder) override;
  int32_t SetIsDataChannel(int32_t flag) override;
  int32_t SetIsPictureStream(int32_t flag) override;
  int32_t SetRegion(const RenderRegion& region) override;
  int32_t SetRegionV2(uint32_t x, uint32_t y, float scale) override;
  int32_t GetRegion(uint32_t* x, uint32_t* y, float* scale) override;
  int32_t SetLayer(int32_t layer) override;
  int32_t RegisterRenderFailNotify(RenderFailNotify* notify) override;
  int32_t DeRegisterRenderFailNotify() override;
  int32_t RegisterRenderDowngradeNotify(RenderDowngradeNotify* notify) override;
  int32_t DeRegisterRenderDowngradeNotify() override;
  // Threads waiting for a downgrade notice in flight (tests sequence on
  // it), and the stream of `streamId` (or null), for tests.
  int DowngradeWaitersForTesting() { return downgrade_calls_.WaitingForTesting(); }
  IncomingVideoStream* StreamForTesting(uint32_t streamId);
  int32_t RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) override;
  int32_t DeRegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) override;
  void SetWindowResolution() override;

  // RenderDowngradeNotify: the platform renderer's report that its GPU path
  // failed (see above).
  void RenderDowngrade(int32_t message) override { NotifyRenderDowngradeMessage(message); }
  void NotifyRenderDowngradeMessage(int32_t message);

 private:
  struct StreamEntry {
    IncomingVideoStream* stream = nullptr;
    float region[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool running = false;
  };
  IncomingVideoStream* FindLocked(uint32_t streamId);
  // Gives the platform renderer the module's receivers.
  // Wires a renderer no channel reports through yet (none is waited for).
  void WireRendererLocked(VideoRenderIPhoneImpl* renderer);
  // Returns once no report the relay handed on before is in flight on
  // another thread; called with no module lock held.
  static void WaitForReportsInFlight(const std::shared_ptr<RenderEventRelay>& relay);
  void ApplyOutputHooksLocked(IncomingVideoStream* stream);
  // Moves every stream onto `next` and makes it the platform renderer;
  // gives the old one back for deletion with the module lock released.
  VideoRenderIPhoneImpl* SwitchRendererLocked(VideoRenderIPhoneImpl* next, void* window);

  ViERenderer* engine_renderer_ = nullptr;
  const int32_t id_;
  CriticalSectionWrapper* module_cs_;
  void* window_;
  const int32_t render_type_;
  VideoRenderIPhoneImpl* platform_renderer_;
  std::map<uint32_t, StreamEntry> streams_;
  uint64_t current_stream_id_;
  platform::os::Clock* clock_;
  RenderLost* render_lost_ = nullptr;
  RenderFailNotify* fail_notify_ = nullptr;
  RenderDowngradeNotify* downgrade_notify_ = nullptr;
  CallGate downgrade_calls_;
  DataHook* render_hook_ = nullptr;
  DataHook* out_pre_record_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H

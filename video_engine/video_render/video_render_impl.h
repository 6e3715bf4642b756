// The render module's implementation (see video_render.h for the contract).
//
// Window changes: ChangeWindow builds the new platform renderer, gives every
// stream a channel of the new renderer (each stream swaps its channel under
// its own lock, so no delivery is still drawing through the old one), and
// only then destroys the old renderer with its channels. The module's window
// becomes the new one.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H

#include <cstdint>
#include <map>

#include "video_engine/video_render/video_render.h"

namespace oxe_engine {

class CriticalSectionWrapper;
class IncomingVideoStream;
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

  // RenderDowngradeNotify: acted on only for the desktop Direct3D 11 type,
  // which this platform never has.
  void RenderDowngrade(int32_t message) override { NotifyRenderDowngradeMessage(message); }
  void NotifyRenderDowngradeMessage(int32_t message);

 private:
  struct StreamEntry {
    IncomingVideoStream* stream = nullptr;
    float region[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool running = false;
  };
  IncomingVideoStream* FindLocked(uint32_t streamId);

  ViERenderer* engine_renderer_ = nullptr;
  const int32_t id_;
  CriticalSectionWrapper* module_cs_;
  void* window_;
  const int32_t render_type_;
  VideoRenderIPhoneImpl* platform_renderer_;
  std::map<uint32_t, StreamEntry> streams_;
  uint64_t current_stream_id_;
  platform::os::Clock* clock_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IMPL_H

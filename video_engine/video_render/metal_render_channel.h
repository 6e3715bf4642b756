// The GPU render channel: what the platform renderer builds for a stream
// when the GPU device exists. The stream calls it on the frame-delivery
// thread for every picture and for every mirror, rotation and display-mode
// change. It owns one GPU renderer (metal_render.h) matched to the kind of
// picture that arrives (NV12 pixel buffers, or I420 for everything else),
// rebuilds it when the kind changes, hands it the view, display mode,
// mirror, rotation and keep-last-frame setting, and lets pictures through
// only while started and while the application is active. Drawing is
// synchronous on the calling thread.
//
// The I420 renderer is built when the view arrives, so its layer is being
// prepared on the main queue before the first picture comes; a picture
// that arrives before that is dropped ("no init.").
//
// Locks: the channel lock guards every setting and the renderer; a draw
// holds it, so a display setting from an API thread waits for the draw in
// progress and never changes the geometry under it, and the renderer is
// never rebuilt or destroyed while another thread uses it. The channel
// calls nothing outside itself with the lock held apart from its renderer
// and the application-state query.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_CHANNEL_H
#define VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_CHANNEL_H

#include <atomic>
#include <cstdint>
#include <memory>

#include "video_engine/video_render/video_render_defines.h"

namespace platform {
namespace graphics {
class RenderView;
}
}  // namespace platform

namespace oxe_engine {

class CriticalSectionWrapper;
class MetalRender;
class SysInfoGetWrapper;

class MetalRenderChannel : public VideoRenderChannel {
 public:
  explicit MetalRenderChannel(uint32_t streamId);
  ~MetalRenderChannel() override;
  MetalRenderChannel(const MetalRenderChannel&) = delete;
  MetalRenderChannel& operator=(const MetalRenderChannel&) = delete;

  // VideoRenderCallback.
  int32_t RenderFrame(uint32_t streamId, VideoFrame& frame) override;
  int32_t RenderFrameExt(uint32_t, int32_t, VideoFrame&) override { return kRenderOk; }
  int32_t RenderPixelBufferFrame(uint32_t streamId, PixelBufferFrame& frame) override;
  int32_t RenderTextureFrame(uint32_t, const ViETextureFrame&) override { return kRenderOk; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return kRenderOk; }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override {
    return kRenderOk;
  }
  int32_t SetStartImage(const VideoFrame&) override { return kRenderOk; }
  int32_t SetDisplayMode(int32_t mode, int32_t parameter) override;
  int32_t GetFrame(uint32_t) override { return kRenderOk; }
  void SetMirror(bool mirrorXAxis, bool mirrorYAxis) override;
  int32_t SetKeepLastFrame(int32_t flag) override;
  void SetRotation(int32_t degrees) override;

  // VideoRenderChannel. The view is a platform::graphics::RenderView.
  int32_t InitView(void* view) override;
  int32_t start() override;
  int32_t stop() override;
  int32_t set_image(uint32_t streamId, int32_t displayMode, float left, float top, float right,
                    float bottom) override;
  int32_t SetNeedRemainFrame(int32_t flag) override;
  // A lost view surface is reported once per loss (again after a picture
  // was shown); a draw the GPU refuses is reported once, as a failed GPU
  // path the platform renderer then leaves for OpenGL ES.
  void SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) override;

  // Test views (under the channel lock): the renderer's kind (its raw
  // type, 99 for none), the last draw's result, how many renderers were
  // built, and a visit of the renderer.
  int32_t CurrentFrameKind();
  int32_t LastDrawResult();
  uint64_t RenderersBuilt();
  void WithRenderer(void (*visit)(MetalRender* renderer, void* context), void* context);
  bool Running() const { return running_.load(); }

 private:
  bool DrawAvailable();
  // Reports what the last draw's result says about the drawing target.
  void NoteDrawResult(int32_t result);
  void SetupRender(int32_t frameKind, int32_t rotation);
  void ApplyDisplayMode(int32_t mode, const char* message);

  const uint32_t streamId_;
  CriticalSectionWrapper* lock_;
  platform::graphics::RenderView* view_ = nullptr;
  int32_t displayMode_ = kDisplayModeFill;
  uint8_t mirror_ = 0;
  int32_t combinedRotation_ = 0;
  int32_t frameRotation_ = 0;
  int32_t userRotation_ = 0;
  std::atomic<bool> running_{false};
  SysInfoGetWrapper* appState_ = nullptr;
  int32_t currentFrameKind_ = kRawTypeUnset;
  MetalRender* renderer_ = nullptr;
  uint8_t keepLastFrame_ = 1;
  int32_t lastDrawResult_ = 0;
  uint64_t renderersBuilt_ = 0;
  std::shared_ptr<RenderEventRelay> relay_;
  bool surfaceLost_ = false;
  bool gpuFailReported_ = false;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_CHANNEL_H

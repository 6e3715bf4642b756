// The OpenGL ES render channel: what the platform renderer builds when the
// render type asks for OpenGL ES or there is no GPU device. It draws I420
// pictures with real OpenGL ES (Mesa through EGL, llvmpipe in software on
// a machine without a GPU; platform/graphics/gl_context.h) into a
// framebuffer object that stands in for the view's layer, and presents each
// picture by reading it back into the view (platform::graphics::RenderView).
//
// Unlike the GPU channel it does not draw on the delivering thread:
// RenderFrame copies the picture into the channel's frame record and queues
// the drawing on the render main queue (render_main_queue.h), where the
// channel's GL context lives. The main-queue work creates the context and
// the shader program, keeps the framebuffer at the view's size, uploads the
// three planes into one of two texture sets (made only when the picture
// size changes, then used in turn), fits or crops the picture, draws and
// presents. Pixel-buffer and texture frames are not drawn here.
//
// The picture is copied rather than exchanged with the caller's frame: the
// caller (the incoming stream) keeps its frame as the last rendered picture
// and the decode channel re-delivers it after a stall, so it must still
// hold the picture it gave.
//
// Locks: the channel lock (in the shared token) guards the frame record,
// the display settings and the GL state. RenderFrame and the settings hold
// it briefly; each draw holds it while it reads the record and draws, so a
// delivery waits for a draw in progress. The destroyed flag and the token
// keep queued work from touching a destroyed channel; the GL objects are
// freed by a clean-up queued after every earlier draw.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_H
#define VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_H

#include <atomic>
#include <cstdint>

#include "video_engine/video_render/video_render_defines.h"

namespace platform {
struct SerialQueue;
}

namespace oxe_engine {

class RenderMainToken;
struct GlesChannelState;

// The viewport of the last draw, in render-buffer pixels (GL's origin at
// the bottom left; y counts from the bottom).
struct GlesViewport {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// What the main-queue work has done (test views).
struct GlesChannelCounters {
  uint64_t draws = 0;              // pictures drawn and presented
  uint64_t skippedBackground = 0;  // draws skipped while the app was not active
  uint64_t textureSetsMade = 0;    // times both texture sets were (re)made
  uint64_t shaderLoads = 0;        // programs linked
  bool contextFailed = false;
  GlesViewport viewport;
  float texCoords[8] = {};         // of the last draw: (u, v) per vertex
};

class render_channel : public VideoRenderChannel {
 public:
  explicit render_channel(uint32_t streamId);
  ~render_channel() override;
  render_channel(const render_channel&) = delete;
  render_channel& operator=(const render_channel&) = delete;

  // VideoRenderCallback.
  int32_t RenderFrame(uint32_t streamId, VideoFrame& frame) override;
  int32_t RenderFrameExt(uint32_t, int32_t, VideoFrame&) override { return kRenderOk; }
  int32_t RenderPixelBufferFrame(uint32_t, PixelBufferFrame&) override { return kRenderOk; }
  int32_t RenderTextureFrame(uint32_t, const ViETextureFrame&) override { return kRenderOk; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return kRenderOk; }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override {
    return kRenderOk;
  }
  int32_t SetStartImage(const VideoFrame&) override { return kRenderOk; }
  int32_t SetDisplayMode(int32_t mode, int32_t parameter) override;
  int32_t GetFrame(uint32_t) override { return kRenderOk; }
  int32_t SetKeepLastFrame(int32_t) override { return kRenderOk; }

  // VideoRenderChannel. The view is a platform::graphics::RenderView.
  int32_t InitView(void* view) override;
  int32_t start() override;
  int32_t stop() override;
  int32_t set_image(uint32_t streamId, int32_t displayMode, float left, float top, float right,
                    float bottom) override;
  int32_t SetNeedRemainFrame(int32_t flag) override;
  // A context that cannot be made or made current is reported as a render
  // failure; a view surface found lost at a present, once per loss.
  void SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) override;

  GlesChannelCounters Counters();

 private:
  static void SetupTask(RenderMainToken* token);
  static void DrawTask(RenderMainToken* token);
  static void CleanupTask(RenderMainToken* token);
  void StoreDisplayType(int32_t mode);

  const uint32_t streamId_;
  std::atomic<bool> running_{false};
  RenderMainToken* token_ = nullptr;
  GlesChannelState* state_ = nullptr;  // freed by the clean-up on the main queue
  platform::SerialQueue* mainQueue_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_RENDER_CHANNEL_H

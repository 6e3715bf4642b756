// The GPU renderers: draw one picture at a time into the drawable of the
// application's view (a platform::graphics::RenderView here) and present
// it. MetalRender holds what both kinds share: the view, the preparation of
// its layer on the main queue, the geometry of the picture inside the
// drawable for the display modes fit, fill and stretch, and the clean-up at
// destruction. MetalI420Render uploads I420 pictures into three plane
// textures of its own (made only when the picture size changes) and
// converts them in its fragment function; MetalNV12Render draws the two
// plane textures that come with a pixel-buffer frame.
//
// The GPU is the graphics stand-in's CPU-run device (platform/graphics
// gpu_compute.h): a draw runs the shader library's functions to completion
// on the calling thread, as a committed command buffer that was waited for.
// Without a device the pipeline cannot be made and every draw answers -2.
//
// Threads: draws run on the frame-delivery thread through the render
// channel, which serialises them and every setting with its own lock. The
// layer is prepared on the render main queue; the renderer lock (in the
// shared token) orders that preparation against destruction. The drawable
// size is read from the view at each draw (a layout change is seen at the
// next picture).
#ifndef VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_H
#define VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/graphics/gpu_compute.h"
#include "platform/graphics/render_view.h"
#include "platform/os/serial_queue.h"
#include "video_engine/video_processing/metal_quad_base.h"

namespace oxe_engine {

class PixelBufferFrame;
class RenderMainToken;
class TexturesArray;

// Draw results.
constexpr int32_t kMetalRenderOk = 0;
constexpr int32_t kMetalRenderNothingToDraw = -1;  // empty drawable, viewport or textures
constexpr int32_t kMetalRenderNoDrawable = -2;     // no drawable or pipeline
constexpr int32_t kMetalRenderGpuFailed = -3;      // the GPU refused the draw
constexpr int32_t kMetalRenderSurfaceLost = -4;    // the view's surface is gone

class MetalRender : public MetalQuadBase {
 public:
  MetalRender(uint32_t streamId, int32_t rotation);
  ~MetalRender() override;

  // Takes the view (not owned; it must outlive the renderer) and queues the
  // layer's preparation on the render main queue: 0, or -1 for null.
  int32_t init(platform::graphics::RenderView* view);

  // The three drawing forms; this class answers 0 and draws nothing.
  virtual int32_t render(const uint8_t* buffer, int32_t width, int32_t height,
                         int64_t renderTimeMs);
  virtual int32_t render(PixelBufferFrame& frame, int64_t renderTimeMs);
  virtual int32_t render(TexturesArray& textures, int64_t renderTimeMs);

  void SetNeedRemainFrame(uint8_t flag) { needRemainFrame_ = flag; }
  uint8_t NeedRemainFrame() const { return needRemainFrame_; }

  // Test views.
  bool LayerReady() const { return layerReady_.load(); }
  platform::graphics::GpuViewport Viewport() const;
  double VideoWidth() const { return videoWidth_; }
  double VideoHeight() const { return videoHeight_; }
  // How many times the geometry was recomputed.
  uint64_t GeometryUpdates() const { return geometryUpdates_; }

 protected:
  // Recomputes the geometry when something changed (calculateForCrop).
  void CalculateForCrop();
  // The video's aspect ratio as this kind sees it.
  virtual float VideoRatio() const;
  // Whether the crop's horizontal axis is v (rotated pictures, NV12 only).
  virtual bool CropHorizontalIsV() const { return false; }
  // Draws the planes (and the fragment buffer, when given) and presents.
  int32_t Draw(const platform::graphics::GpuTextureBinding* planes, int32_t count,
               const platform::graphics::GpuBufferBinding* fragmentBuffer);
  void MarkVideoSize(double width, double height);

  const uint32_t streamId_;
  platform::graphics::RenderView* view_ = nullptr;

 private:
  static void PrepareLayerTask(RenderMainToken* token);
  void PrepareLayer();
  void CalculateRatioMode(float outputRatio, float videoRatio);
  void CalculateCropMargin(float outputRatio, float videoRatio);
  int32_t EnsureDrawable();
  // kMetalRenderOk, or kMetalRenderSurfaceLost when the view has no
  // surface to present into.
  int32_t Present();
  void ClearView();

  RenderMainToken* token_ = nullptr;
  platform::SerialQueue* mainQueue_ = nullptr;
  std::atomic<bool> layerReady_{false};
  uint8_t needRemainFrame_ = 0;
  platform::graphics::GpuImage* drawable_ = nullptr;
  std::vector<uint8_t> presentBuffer_;
  uint64_t geometryUpdates_ = 0;
};

class MetalI420Render : public MetalRender {
 public:
  MetalI420Render(uint32_t streamId, int32_t rotation);
  ~MetalI420Render() override;

  // An I420 picture in memory (packed planes); 0, -1 without textures,
  // -2 when the draw fails.
  int32_t render(const uint8_t* buffer, int32_t width, int32_t height,
                 int64_t renderTimeMs) override;
  int32_t render(PixelBufferFrame& frame, int64_t renderTimeMs) override;
  int32_t render(TexturesArray& textures, int64_t renderTimeMs) override;

  // Test view: how many times the three textures were made.
  uint64_t TextureSetsMade() const { return textureSetsMade_; }
  int32_t TextureWidth(int32_t plane) const;
  int32_t TextureHeight(int32_t plane) const;

 private:
  void ReleaseTextures();
  bool MakeTextures(int32_t width, int32_t height);
  int32_t DrawTextures(platform::graphics::GpuTexture* const* planes);

  platform::graphics::GpuTexture* textures_[3] = {nullptr, nullptr, nullptr};
  int32_t inputKind_ = 0;  // 0 none, 1 buffers in memory, 2 pixel-buffer frames
  uint64_t textureSetsMade_ = 0;
};

class MetalNV12Render : public MetalRender {
 public:
  MetalNV12Render(uint32_t streamId, int32_t rotation);
  ~MetalNV12Render() override;

  int32_t render(PixelBufferFrame& frame, int64_t renderTimeMs) override;
  int32_t render(TexturesArray& textures, int64_t renderTimeMs) override;

 protected:
  float VideoRatio() const override;
  bool CropHorizontalIsV() const override;

 private:
  platform::graphics::GpuParamBuffer* colorMatrix_ = nullptr;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_METAL_RENDER_H

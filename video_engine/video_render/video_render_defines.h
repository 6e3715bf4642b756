// The render side's shared records and interfaces: VideoRenderCallback (what
// the engine's renderer delivers decoded pictures to, implemented by each
// incoming stream and by the render channels that draw), VideoRenderChannel
// (the channels' own operations), the per-stream render statistics, the
// size and downgrade notifications, and the codes the render paths share.
//
// Frames reach a VideoRenderCallback on the delivering thread (a decode
// channel's "DeliverToRender", the merge thread "DeliverMergeFrameToRender"
// or a capturer's thread); settings come from the engine's API threads.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_DEFINES_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_DEFINES_H

#include <cstdint>
#include <memory>

#include "video_engine/system/metal_device.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_engine/vie_frame_records.h"

namespace oxe_engine {

class PixelBufferFrame;

// Results of the render module, its streams and channels.
constexpr int32_t kRenderOk = 0;
constexpr int32_t kRenderError = -1;

// Render types asked of the platform renderer (kRenderTypeMetal and
// kRenderTypeOpenGLES come with the GPU device).
constexpr int32_t kRenderTypeDirect3D11 = 13;
constexpr int32_t kRenderTypeDefault = 61447;

// Display modes: fit (letterbox), fill (crop), automatic (fit for upright
// pictures, fill for wide ones); any other value stretches.
constexpr int32_t kDisplayModeFit = 1;
constexpr int32_t kDisplayModeFill = 2;
constexpr int32_t kDisplayModeAuto = 4;

// A frame rotation the provider did not set.
constexpr uint16_t kRotationUnset = 0xFFFF;

// The sub-stream index whose frames go straight to the channel.
constexpr int32_t kRenderSubStreamDirect = 985;
constexpr int32_t kRenderSubStreams = 49;

// A still picture shown by the image display operations.
struct RenderImage {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t textureFlag = 0;
  uint64_t texture[6] = {};
};

// Filled by the module's GetRenderChrStatics (fields in record order).
struct RenderStatistics {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t renderedFrames = 0;
  uint64_t gapCount200 = 0;   // gaps of 201 to 600 ms
  uint64_t gapCount600 = 0;   // 601 to 1000 ms
  uint64_t gapCount1000 = 0;  // over 1000 ms
  uint64_t gapTotal200 = 0;
  uint64_t gapTotal600 = 0;
  uint64_t gapTotal1000 = 0;
  int32_t autoDisplayState = 4;
};

// RenderRdrInfoCallback (size changes), RenderFailNotify and
// RenderDowngradeNotify come with the engine's callback interfaces.

// The drawing target was lost: the view's drawable surface went away under
// a channel, so pictures are no longer shown. `streamId` is the stream whose
// channel found it. Called on the thread that found the loss (a delivery
// thread or the render main queue) with no render lock held.
class RenderLost {
 public:
  virtual void RenderLostNotify(uint32_t streamId) = 0;
  virtual ~RenderLost() {}
};

// Reasons of a render failure (RenderFailNotify).
constexpr int32_t kRenderFailContext = 1;   // no drawing context could be made
constexpr int32_t kRenderFailGpu = 2;       // the GPU failed and nothing was left to fall back to

// Values of a render downgrade: the render type now drawing.
constexpr int32_t kRenderDowngradeToOpenGLES = 41;

// The coding module's surface-setting callback; the render module accepts
// it without keeping it.
class SurfaceSettingCallBack;

// Region values of the render module's region operations.
struct RenderRegion {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

class RenderEventRelay;

class VideoRenderCallback {
 public:
  virtual int32_t RenderFrame(uint32_t streamId, VideoFrame& frame) = 0;
  virtual int32_t RenderFrameExt(uint32_t streamId, int32_t index, VideoFrame& frame) = 0;
  virtual int32_t RenderPixelBufferFrame(uint32_t streamId, PixelBufferFrame& frame) = 0;
  virtual int32_t RenderTextureFrame(uint32_t streamId, const ViETextureFrame& frame) = 0;
  // A texture image goes to the six-value form, any other to the
  // three-value form; null is refused.
  virtual int32_t DisplayImage(uint32_t streamId, const RenderImage* image);
  virtual int32_t DisplayImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                               uint32_t height) = 0;
  virtual int32_t DisplayYuvImage(uint32_t streamId, const RenderImage* image);
  virtual int32_t DisplayYuvImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                                  uint32_t height) = 0;
  virtual int32_t SetStartImage(const VideoFrame& frame) = 0;
  virtual int32_t SetDisplayMode(int32_t mode, int32_t parameter) = 0;
  virtual int32_t GetFrame(uint32_t maxWaitMs) = 0;
  virtual void SetMirror(bool mirrorXAxis, bool mirrorYAxis) {
    (void)mirrorXAxis;
    (void)mirrorYAxis;
  }
  virtual int32_t SetKeepLastFrame(int32_t flag) = 0;
  virtual void SetRotation(int32_t degrees) { (void)degrees; }
  virtual int32_t RenderType() const { return kRenderTypeDefault; }
  virtual ~VideoRenderCallback() {}
};

// The base of the render channels (GPU and OpenGL ES).
class VideoRenderChannel : public VideoRenderCallback {
 public:
  // The drawing target; -1 for null.
  virtual int32_t InitView(void* view) = 0;
  virtual int32_t start() = 0;
  virtual int32_t stop() = 0;
  // Display mode and region (fractions of the view) at creation.
  virtual int32_t set_image(uint32_t streamId, int32_t displayMode, float left, float top,
                            float right, float bottom) = 0;
  virtual int32_t SetNeedRemainFrame(int32_t flag) = 0;
  // Where the channel reports a lost surface, a failure to draw at all and
  // a failed GPU path (the platform renderer's relay; null: nowhere). Set
  // once, right after the channel is made.
  virtual void SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) { (void)relay; }
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_DEFINES_H

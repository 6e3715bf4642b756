// The render module: the engine's handle on one drawing target (a "window",
// an opaque pointer to the application's view) into which the decoded video
// of its incoming streams is drawn. The engine's render manager makes one
// per window with CreateVideoRender and destroys it with DestroyVideoRender;
// the engine's renderer of the module delivers frames to the
// VideoRenderCallback that AddIncomingRenderStream hands out.
//
// The module keeps a map from stream id to IncomingVideoStream and owns one
// platform renderer (VideoRenderIPhoneImpl), which builds a drawing channel
// per stream. Most operations look a stream up and forward to it, or forward
// to the platform renderer.
//
// Locks: the module lock guards the stream map and the platform renderer and
// is held through the calls into a stream or the platform renderer; it is
// always taken before a stream's lock or the platform renderer's lock. The
// destructor needs every other use to have stopped.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_H

#include <cstdint>

#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_render/render_clock.h"
#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

class ViERenderer;

class VideoRender {
 public:
  virtual ~VideoRender() {}
  // Module interface.
  virtual int64_t TimeUntilNextProcess() { return 50; }
  virtual int32_t Process() { return 0; }
  virtual const char* Name() const { return "ModuleVideoRenderImpl"; }

  virtual void* GetWindow() = 0;
  virtual int32_t ChangeWindow(void* window) = 0;
  virtual VideoRenderCallback* AddIncomingRenderStream(uint32_t streamId, uint32_t zOrder,
                                                       float left, float top, float right,
                                                       float bottom) = 0;
  virtual int32_t DeleteIncomingRenderStream(uint32_t streamId) = 0;
  virtual int32_t AddExternalRenderCallback(uint32_t streamId, VideoRenderCallback* callback) = 0;
  virtual uint32_t GetIncomingFrameRate(uint32_t streamId) = 0;
  virtual uint32_t GetIncomingRenderTime(uint32_t streamId) = 0;
  virtual uint32_t GetNumIncomingRenderStreams() = 0;
  virtual bool HasIncomingRenderStream(uint32_t streamId) = 0;
  virtual int32_t GetLastRenderedFrame(uint32_t streamId, VideoFrame& frame) = 0;
  virtual int32_t StartRender(uint32_t streamId) = 0;
  virtual int32_t StopRender(uint32_t streamId) = 0;
  virtual int32_t ResetRender() = 0;
  virtual int32_t SetStartImage(uint32_t streamId, const VideoFrame& frame) = 0;
  virtual int32_t SetTimeoutImage(uint32_t streamId, const VideoFrame& frame,
                                  uint32_t timeoutMs) = 0;
  virtual int32_t MirrorRenderStream(uint32_t streamId, int32_t mode, int32_t mirrorX,
                                     int32_t mirrorY) = 0;
  virtual int32_t GetRenderData(uint32_t streamId) = 0;
  virtual int32_t SetRotation(uint32_t streamId, int32_t degrees) = 0;
  virtual void SetVieRenderer(ViERenderer* renderer) = 0;
  virtual ViERenderer* GetVieRenderer() = 0;
  virtual int32_t GetCurFrameTS(uint32_t streamId, uint32_t* timeStamp) = 0;
  virtual int32_t SetDisplayMode(uint32_t streamId, int32_t mode, int32_t parameter) = 0;
  virtual int32_t SetKeepLastFrame(uint32_t streamId, int32_t flag) = 0;
  virtual int32_t SetNeedRemainFrame(uint32_t ignored, int32_t flag) = 0;
  virtual int32_t SetDevOrientation(uint32_t streamId, int32_t orientation) = 0;
  virtual int32_t SetRenderScaleRate() = 0;
  virtual int32_t RegisterRenderRdrCB(uint32_t streamId, RenderRdrInfoCallback* callback) = 0;
  virtual int32_t DeRegisterRenderRdrCB(uint32_t streamId) = 0;
  virtual void GetRenderChrStatics(uint32_t streamId, RenderStatistics* stats) = 0;
  // Render mode and surface: 0 with a platform renderer (the mode is a
  // desktop notion, read back as -1), else -1.
  virtual int32_t SetRenderMode(int32_t mode) = 0;
  virtual int32_t GetRenderMode() = 0;
  virtual int32_t SetRenderSurface() = 0;
  virtual int32_t SetRenderOrvaleSuperResolution(int32_t on, float first, float second) = 0;
  virtual int32_t RenderFrameRate(uint32_t streamId) = 0;
  // Caller images on a stream (-1 for an unknown stream).
  virtual int32_t DisplayImage(uint32_t streamId, const RenderImage* image) = 0;
  virtual int32_t DisplayImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                               uint32_t height) = 0;
  virtual int32_t DisplayYuvImage(uint32_t streamId, const RenderImage* image) = 0;
  virtual int32_t DisplayYuvImage(uint32_t streamId, const uint8_t* data, uint32_t width,
                                  uint32_t height) = 0;
  // The render-lost callback (the platform renderer's result, -1 without
  // one); the module keeps it across window changes.
  virtual int32_t RegisterRenderLost(RenderLost* callback) = 0;
  virtual int32_t DeregisterRenderLost() = 0;
  // The render hook and the output pre-record see every picture a stream
  // of the module hands to its drawing channel (after mirroring and
  // rotation), on the delivering thread with no render lock held; null
  // removes. The hook call returns once no picture is in flight to the old
  // hook. 0 with a platform renderer, else -1.
  virtual int32_t RegisterRenderHook(DataHook* hook, int32_t value) = 0;
  virtual int32_t DeregisterRenderHook() = 0;
  virtual int32_t SetRenderOutPreRecord(DataHook* recorder) = 0;
  virtual int32_t SetIsDataChannel(int32_t flag) = 0;
  virtual int32_t SetIsPictureStream(int32_t flag) = 0;
  // Regions and layers of desktop windows: the platform renderer's fixed
  // answers (regions 0 and not applied, layers -1), -1 without one.
  virtual int32_t SetRegion(const RenderRegion& region) = 0;
  virtual int32_t SetRegionV2(uint32_t x, uint32_t y, float scale) = 0;
  virtual int32_t GetRegion(uint32_t* x, uint32_t* y, float* scale) = 0;
  virtual int32_t SetLayer(int32_t layer) = 0;
  // Render failure (the platform renderer's result, -1 without one) and
  // downgrade (0) notifications; null removes, and a removal returns once
  // no notification is in flight to the old receiver.
  virtual int32_t RegisterRenderFailNotify(RenderFailNotify* notify) = 0;
  virtual int32_t DeRegisterRenderFailNotify() = 0;
  virtual int32_t RegisterRenderDowngradeNotify(RenderDowngradeNotify* notify) = 0;
  virtual int32_t DeRegisterRenderDowngradeNotify() = 0;
  // Accepted (0 with a platform renderer, else -1) and not kept: nothing
  // here sets a capture surface.
  virtual int32_t RegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) = 0;
  virtual int32_t DeRegisterSurfaceSettingCallBack(SurfaceSettingCallBack* callback) = 0;
  virtual void SetWindowResolution() = 0;

  // Busy flag and refusal of the stream's frames, for the render manager's
  // removal (false / nothing for an unknown stream).
  virtual bool IsStreamBusy(uint32_t streamId) = 0;
  virtual void StopStreamTakingFrames(uint32_t streamId) = 0;
};

// A new module for the window, or null (allocation or platform renderer
// failure). `clock` (null: the monotonic clock) drives the streams'
// statistics and must outlive the module.
VideoRender* CreateVideoRender(int32_t id, void* window, int32_t renderType, uint64_t streamId,
                               RenderClock* clock = nullptr);
// Destroys a non-null module; null is ignored.
void DestroyVideoRender(VideoRender* module);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_H

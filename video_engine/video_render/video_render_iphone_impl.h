// The platform renderer a render module owns: it holds the drawing target
// (the "window") and the render type, decides per stream whether the GPU
// channel or the OpenGL ES channel draws it, builds that channel when the
// module adds a stream and forwards start, stop, display mode and
// keep-last-frame settings to the channels.
//
// One channel per stream: a second stream gets a channel of its own instead
// of destroying the channel the first stream still draws through, and
// deleting a stream destroys only its own channel. Start and stop switch
// every channel of the renderer.
//
// Channels are made through a table of creators (filled by field name). The
// defaults make the GPU channel when the GPU device exists and the OpenGL
// ES channel otherwise; a creator that cannot make its channel (no GPU, no
// EGL display) answers null and the stream is refused. Tests install their
// own creators.
//
// What the channels find out about their target goes through the
// renderer's event relay (render_event_relay.h): a lost view surface to the
// render-lost callback, a channel that cannot draw at all to the render-fail
// notification, and a GPU path that fails to the module's downgrade, after
// which UpdateRenderForDowngradeNotify makes the renderer build OpenGL ES
// channels only. These are this platform's stand-in failures (the view's
// surface and the GPU device have test controls), so the registrations are
// kept and the notifications raised rather than refused as unimplemented.
// The operations of other platforms answer fixed results.
//
// Locks: the renderer lock guards the channel map; the module calls in with
// its own lock held (module lock, then renderer lock). Frames do not pass
// through here: streams call their channels directly. The relay's receivers
// are called on the render main queue with no lock held.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H

#include <cstdint>
#include <map>
#include <memory>

#include "video_engine/video_render/video_render_defines.h"

namespace oxe_engine {

class CriticalSectionWrapper;

struct RenderChannelCreators {
  // Each gives a new channel for the stream, or null when it cannot.
  VideoRenderChannel* (*createGpuChannel)(uint32_t streamId) = nullptr;
  VideoRenderChannel* (*createGlesChannel)(uint32_t streamId) = nullptr;
  // Whether a GPU device is there to draw with.
  bool (*gpuAvailable)() = nullptr;
};

// Replaces the creators for every renderer made afterwards and for new
// channels of existing ones; null restores the defaults. Tests only.
void InstallRenderChannelCreators(const RenderChannelCreators* creators);
RenderChannelCreators DefaultRenderChannelCreators();

class VideoRenderIPhoneImpl {
 public:
  VideoRenderIPhoneImpl(int32_t id, int32_t renderType, void* window, int32_t fullScreen);
  ~VideoRenderIPhoneImpl();
  VideoRenderIPhoneImpl(const VideoRenderIPhoneImpl&) = delete;
  VideoRenderIPhoneImpl& operator=(const VideoRenderIPhoneImpl&) = delete;

  int32_t Init();
  // Stores the window for the channels made from now on; 0.
  int32_t ChangeWindow(void* window);
  void* Window() const { return window_; }
  // A new channel for the stream (replacing only that stream's own
  // channel), or null when none can be made.
  VideoRenderCallback* AddIncomingRenderStream(uint32_t streamId, float zOrder, float left,
                                               float top, float right, float bottom);
  // Destroys the stream's channel; 0 (also when it had none).
  int32_t DeleteIncomingRenderStream(uint32_t streamId);
  int32_t StartRender();
  int32_t StopRender();
  int32_t GetRenderType() const { return render_type_; }
  int32_t SetDisplayMode(int32_t mode, int32_t parameter);
  int32_t SetNeedRemainFrame(int32_t flag);
  size_t ChannelCount();

  // Fixed answers of this platform.
  int32_t SetRenderMode() { return kRenderOk; }
  int32_t GetRenderMode() { return kRenderError; }
  int32_t RenderFrameRate(uint32_t streamId);
  int32_t RegisterRenderHook();
  int32_t DeregisterRenderHook();
  int32_t SetRenderOutPreRecord() { return kRenderOk; }
  int32_t SetIsDataChannel(int32_t flag);
  // Regions belong to desktop windows: accepted and not applied here (the
  // stream's own region at creation is what places it in the view).
  int32_t SetRegion(const RenderRegion& region);
  int32_t SetRegionV2(uint32_t x, uint32_t y, float scale);
  int32_t GetRegion(uint32_t* x, uint32_t* y, float* scale);
  // Layers stack desktop windows: refused.
  int32_t SetLayer(int32_t layer);
  int32_t PerferedVideoType();
  int32_t FullScreen();

  // Receivers of the channels' reports (null clears; each returns once no
  // call of the receiver it replaced is in flight): 0.
  int32_t RegisterRenderLost(RenderLost* callback);
  int32_t DeregisterRenderLost();
  int32_t RegisterRenderFailNotify(RenderFailNotify* notify);
  int32_t DeRegisterRenderFailNotify();
  void RegisterDowngradeNotifyTarget(RenderDowngradeNotify* target);
  // Leaves the GPU path: channels built from now on draw with OpenGL ES.
  // 0 when the renderer could build GPU channels before, -1 when it never
  // could (nothing to downgrade from).
  int32_t UpdateRenderForDowngradeNotify();
  // Whether a downgrade can apply: the renderer may be drawing on the GPU.
  bool MayDrawOnGpu();
  const std::shared_ptr<RenderEventRelay>& Relay() const { return relay_; }

 private:
  VideoRenderChannel* SetupRenderChannel(uint32_t streamId);

  const int32_t id_;
  CriticalSectionWrapper* renderer_cs_;
  void* window_;
  const int32_t render_type_;
  int32_t display_mode_ = 0;
  bool gpu_left_ = false;
  std::map<uint32_t, VideoRenderChannel*> channels_;
  std::shared_ptr<RenderEventRelay> relay_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H

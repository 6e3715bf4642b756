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
// Locks: the renderer lock guards the channel map; the module calls in with
// its own lock held (module lock, then renderer lock). Frames do not pass
// through here: streams call their channels directly.
#ifndef VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H
#define VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H

#include <cstdint>
#include <map>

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

 private:
  VideoRenderChannel* SetupRenderChannel(uint32_t streamId);

  const int32_t id_;
  CriticalSectionWrapper* renderer_cs_;
  void* window_;
  const int32_t render_type_;
  int32_t display_mode_ = 0;
  std::map<uint32_t, VideoRenderChannel*> channels_;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_RENDER_VIDEO_RENDER_IPHONE_IMPL_H

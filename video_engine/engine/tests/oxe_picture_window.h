// An application window for tests of the render functions: the drawing
// channel the render module makes for it counts every picture it is given
// and keeps them (all of them, only the last, or none), so a test reads
// back what reached the window through the flat interface.
#ifndef VIDEO_ENGINE_ENGINE_TESTS_OXE_PICTURE_WINDOW_H
#define VIDEO_ENGINE_ENGINE_TESTS_OXE_PICTURE_WINDOW_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "video_engine/system/video_frame.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_engine_testing {

// The drawing channel the render module makes for a test's window: each
// picture drawn goes to the window's Draw (the window pointer given to
// OXE_V_Render_Create must be a Window); the rest of the channel's
// interface does nothing.
template <typename Window>
class WindowChannel : public oxe_engine::VideoRenderChannel {
 public:
  int32_t RenderFrame(uint32_t, oxe_engine::VideoFrame& frame) override {
    if (window_ != nullptr) window_->Draw(frame);
    return 0;
  }
  int32_t RenderFrameExt(uint32_t s, int32_t, oxe_engine::VideoFrame& frame) override {
    return RenderFrame(s, frame);
  }
  int32_t RenderPixelBufferFrame(uint32_t, oxe_engine::PixelBufferFrame&) override { return 0; }
  int32_t RenderTextureFrame(uint32_t, const oxe_engine::ViETextureFrame&) override { return 0; }
  int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
  int32_t SetStartImage(const oxe_engine::VideoFrame&) override { return 0; }
  int32_t SetDisplayMode(int32_t, int32_t) override { return 0; }
  int32_t GetFrame(uint32_t) override { return -1; }
  int32_t SetKeepLastFrame(int32_t) override { return 0; }
  int32_t InitView(void* view) override {
    window_ = static_cast<Window*>(view);
    return view == nullptr ? -1 : 0;
  }
  int32_t start() override { return 0; }
  int32_t stop() override { return 0; }
  int32_t set_image(uint32_t, int32_t, float, float, float, float) override { return 0; }
  int32_t SetNeedRemainFrame(int32_t) override { return 0; }

 private:
  Window* window_ = nullptr;
};

template <typename Window>
oxe_engine::VideoRenderChannel* MakeWindowChannel(uint32_t) {
  return new (std::nothrow) WindowChannel<Window>();
}

struct PictureWindow {
  enum class Keep { kAll, kLast, kNone };
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint32_t> widths;
  std::vector<uint32_t> heights;
  // kNone: pictures are only counted (nothing is allocated for them).
  Keep keep = Keep::kAll;
  std::atomic<uint32_t> drawn{0};
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return pictures.size();
  }
  void Draw(const oxe_engine::VideoFrame& frame) {
    drawn.fetch_add(1);
    if (keep == Keep::kNone) return;
    std::lock_guard<std::mutex> hold(mutex);
    if (keep == Keep::kLast) {
      pictures.clear();
      widths.clear();
      heights.clear();
    }
    pictures.emplace_back(frame.Buffer(), frame.Buffer() + frame.Length());
    widths.push_back(frame.width);
    heights.push_back(frame.height);
  }
};

inline oxe_engine::VideoRenderChannel* MakePictureChannel(uint32_t id) {
  return MakeWindowChannel<PictureWindow>(id);
}

// Makes every render module of the test draw into PictureWindows (the
// window pointer given to OXE_V_Render_Create must be one), and undoes it.
inline void UsePictureWindows(bool on) {
  if (!on) {
    oxe_engine::InstallRenderChannelCreators(nullptr);
    return;
  }
  oxe_engine::RenderChannelCreators creators;
  creators.createGlesChannel = &MakePictureChannel;
  creators.createGpuChannel = &MakePictureChannel;
  oxe_engine::InstallRenderChannelCreators(&creators);
}

}  // namespace oxe_engine_testing

#endif  // VIDEO_ENGINE_ENGINE_TESTS_OXE_PICTURE_WINDOW_H

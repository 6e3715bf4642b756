// The screen display: received screen pictures shown in an application
// image view. The view is only ever changed on the main queue; the frame
// rate limit runs on the caller's (the render task's) thread.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/raster_pool.h"
#include "platform/draw/raster_image.h"
#include "platform/os/main_queue.h"
#include "platform/os/step_clock.h"
#include "platform/os/system_log.h"
#include "platform/ui/image_view.h"

namespace drawsurface {
namespace {

// Pixels of the largest picture shown at the full 30 pictures a second.
constexpr float kFullRatePixels = 2073600.0f;
constexpr float kFullRate = 30.0f;

// Touched on the main queue only.
platform::ui::ImageView* g_view = nullptr;

// Pictures posted to the main queue and not yet shown.
std::atomic<int32_t> g_unshown{0};
// The render task's wait while the main queue is behind: it asks again on
// its next pass.
constexpr int32_t kBehindWaitMs = 1;

// The render task's state. One task calls, but the lock keeps a second
// caller (or a test) from tearing the pair.
std::mutex g_rate_lock;
int32_t g_frame_rate = 0;
bool g_rendered = false;
int64_t g_last_render_ms = 0;

int64_t NowMs() { return platform::os::ClockNowUs() / 1000; }

// The decoded pictures, kept for the process: a hand-out held by the main
// queue or the view when the process ends must still find its pool.
RasterPool& Pictures() {
  static RasterPool* const pool = new RasterPool();
  return *pool;
}

}  // namespace
}  // namespace drawsurface

namespace ds = drawsurface;

void attachWnd(void* wnd) {
  // The caller may drop its reference as soon as this returns: the posted
  // work holds one of its own.
  auto* view = static_cast<platform::ui::View*>(wnd);
  if (view != nullptr) view->Retain();
  platform::os::Main().Async([view] {
    auto* image_view = dynamic_cast<platform::ui::ImageView*>(view);
    if (image_view != nullptr && image_view != ds::g_view) {
      image_view->Retain();
      if (ds::g_view != nullptr) ds::g_view->Release();
      ds::g_view = image_view;
      platform::os::SystemLog("wnd: %p", static_cast<void*>(image_view));
    } else {
      platform::os::SystemLog("wnd is null or wnd class is error");
    }
    if (view != nullptr) view->Release();
  });
}

void detachWnd(void) {
  platform::os::Main().Async([] {
    platform::os::SystemLog("detach");
    if (ds::g_view != nullptr) {
      ds::g_view->SetImage(nullptr);
      ds::g_view->Release();
      ds::g_view = nullptr;
    }
    // The view ended: its pictures' memory goes back (a later picture
    // makes what it needs again).
    ds::Pictures().Release();
  });
}

void renderScreenShare(const void* data, int length) {
  {
    std::lock_guard<std::mutex> hold(ds::g_rate_lock);
    int64_t now = ds::NowMs();
    if (ds::g_frame_rate >= 1 && ds::g_rendered &&
        now - ds::g_last_render_ms < 1000 / ds::g_frame_rate) {
      return;
    }
    ds::g_rendered = true;
    ds::g_last_render_ms = now;
  }
  if (data == nullptr || length <= 0) {
    platform::os::SystemLog("data is empty");
    return;
  }
  // Decoded here, before returning: the caller's bytes are never read
  // after the call, and the main queue only swaps the picture in. Into a
  // pooled raster: a fresh one only while every pooled one is still held
  // (the main queue far behind). The pool is told the picture's size, so
  // that what it keeps follows the share's pictures.
  std::shared_ptr<platform::draw::Raster> picture = ds::Pictures().Take();
  if (picture == nullptr) picture = std::make_shared<platform::draw::Raster>();
  if (platform::draw::DecodePicture(static_cast<const uint8_t*>(data),
                                    static_cast<size_t>(length), picture.get()) != 0) {
    picture.reset();
  } else {
    ds::Pictures().Warm(picture->pixels.size());
  }
  std::shared_ptr<const platform::draw::Raster> shown = picture;
  ds::g_unshown.fetch_add(1);
  platform::os::Main().Async([shown] {
    if (ds::g_view != nullptr && shown != nullptr) ds::g_view->SetImage(shown);
    ds::g_unshown.fetch_sub(1);
  });
}

void handleRenderSizeChanged(int width, int height) {
  if (width == 0 || height == 0) return;
  float pixels = static_cast<float>(width) * static_cast<float>(height);
  int32_t rate = static_cast<int32_t>(ds::kFullRate);
  if (pixels > ds::kFullRatePixels) {
    rate = static_cast<int32_t>(std::ceil(ds::kFullRatePixels / pixels * ds::kFullRate));
  }
  {
    std::lock_guard<std::mutex> hold(ds::g_rate_lock);
    ds::g_frame_rate = rate;
  }
  platform::os::SystemLog("render framerate: %d", rate);
}

int32_t ScreenDisplayWaitMs() {
  // Two pictures wait on the main queue already: with the one in the view
  // and the one being decoded, a view that keeps up has no more in flight.
  if (ds::g_unshown.load() >= static_cast<int32_t>(ds::RasterPool::kKept) - 1) return ds::kBehindWaitMs;
  std::lock_guard<std::mutex> hold(ds::g_rate_lock);
  if (ds::g_frame_rate < 1 || !ds::g_rendered) return 0;
  const int64_t left = 1000 / ds::g_frame_rate - (ds::NowMs() - ds::g_last_render_ms);
  return left > 0 ? static_cast<int32_t>(left) : 0;
}

int32_t ScreenDisplayFrameRate() {
  std::lock_guard<std::mutex> hold(ds::g_rate_lock);
  return ds::g_frame_rate;
}

void ScreenDisplayReset() {
  {
    std::lock_guard<std::mutex> hold(ds::g_rate_lock);
    ds::g_frame_rate = 0;
    ds::g_rendered = false;
    ds::g_last_render_ms = 0;
  }
  platform::os::Main().Async([] {
    if (ds::g_view != nullptr) ds::g_view->Release();
    ds::g_view = nullptr;
  });
  platform::os::Main().Drain();
  ds::Pictures().Release();
}

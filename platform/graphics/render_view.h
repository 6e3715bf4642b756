// Stand-in for the application's view and the drawable layer under it: a
// memory surface that the render channels present finished pictures into
// and that tests, the demo and the example caller read back. It is not a
// window: nothing is shown anywhere.
//
// A view has a size in pixels (its frame; the layer's drawable has the same
// size, the screen scale being 1 here) that the application may change at
// any time, as a layout would. A channel draws at the size it read and
// presents whole pictures: RGBA or BGRA bytes, rows top first or (as GL
// reads them back) bottom first. The view keeps the last presented picture
// as RGBA, top row first, and hands each one to its present sink (a render
// target file, a test counter).
//
// Any thread. The view's lock guards the size and the last picture; the
// sink is called on the presenting thread with no view lock held, one
// present at a time (presents are serialised by a second lock so that a
// file sink sees pictures in order).
#ifndef PLATFORM_GRAPHICS_RENDER_VIEW_H
#define PLATFORM_GRAPHICS_RENDER_VIEW_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {
namespace graphics {

constexpr int32_t kRenderViewOk = 0;
constexpr int32_t kRenderViewBadArgument = -1;
// The view's drawable surface is gone (a test took it away): nothing is
// presented until it is given back.
constexpr int32_t kRenderViewSurfaceLost = -2;

// Largest view side accepted.
constexpr int32_t kRenderViewMaxSide = 8192;

enum class RenderPixelOrder : int32_t { kRgba = 0, kBgra = 1 };

// One presented picture as the view hands it on: RGBA, top row first,
// `stride` bytes per row.
struct PresentedPicture {
  const uint8_t* rgba = nullptr;
  uint32_t stride = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint64_t index = 0;  // 0 for the first picture presented to this view
};

class RenderPresentSink {
 public:
  virtual void OnPresented(const PresentedPicture& picture) = 0;

 protected:
  virtual ~RenderPresentSink() {}
};

class RenderView {
 public:
  // A view of width x height (each clamped to 1..kRenderViewMaxSide).
  RenderView(int32_t width, int32_t height);
  RenderView(const RenderView&) = delete;
  RenderView& operator=(const RenderView&) = delete;

  // A layout change (clamped as above).
  void SetSize(int32_t width, int32_t height);
  void Size(int32_t* width, int32_t* height) const;

  // Presents a picture of width x height. kRenderViewBadArgument for null
  // pixels, a size outside 1..kRenderViewMaxSide or a stride below a row.
  // The pixels are only read during the call.
  int32_t Present(const uint8_t* pixels, uint32_t stride, int32_t width, int32_t height,
                  RenderPixelOrder order, bool bottomRowFirst);

  // The sink for later presents (null: none); it must stay alive until it is
  // replaced. Waits for a present in progress to finish.
  void SetPresentSink(RenderPresentSink* sink);

  uint64_t PresentedCount() const { return presented_.load(); }

  // Test control: takes the drawable surface away (true) or gives it back,
  // as when the system tears down a view's layer; while it is away every
  // Present answers kRenderViewSurfaceLost and keeps nothing.
  void SetSurfaceLost(bool lost) { surface_lost_.store(lost); }
  bool SurfaceLost() const { return surface_lost_.load(); }
  // A copy of the last presented picture (RGBA, top row first, packed);
  // false when nothing was presented yet.
  bool CopyPresented(std::vector<uint8_t>* rgba, int32_t* width, int32_t* height) const;

 private:
  mutable std::mutex lock_;     // size and last picture
  std::mutex present_lock_;     // one present (and its sink call) at a time
  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> last_;   // RGBA, packed, top row first
  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  RenderPresentSink* sink_ = nullptr;
  std::atomic<uint64_t> presented_{0};
  std::atomic<bool> surface_lost_{false};
};

}  // namespace graphics
}  // namespace platform

#endif  // PLATFORM_GRAPHICS_RENDER_VIEW_H

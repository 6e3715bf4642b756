/*
 * Copies each accepted picture into one packed RGBA buffer and then lends that buffer to the sink.
 * Present takes present_lock_ first and lock_ inside it only for the copy, so a sink may call Size
 * or CopyPresented but must not call Present or SetPresentSink, which need the lock its own thread
 * holds. The view size is separate from the picture size and is not compared with it.
 */
#include "platform/graphics/render_view.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace graphics {

namespace {

int32_t ClampSide(int32_t side) { return std::min(std::max(side, 1), kRenderViewMaxSide); }

bool SideOk(int32_t side) { return side >= 1 && side <= kRenderViewMaxSide; }

// BGRA pixels have bytes 0 and 2 swapped; green and alpha keep their places.
void CopyRow(const uint8_t* src, uint8_t* dst, int32_t width, RenderPixelOrder order) {
  if (order == RenderPixelOrder::kRgba) {
    std::memcpy(dst, src, static_cast<size_t>(width) * 4);
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = src[3];
    src += 4;
    dst += 4;
  }
}

}  // namespace

RenderView::RenderView(int32_t width, int32_t height)
    : width_(ClampSide(width)), height_(ClampSide(height)) {}

void RenderView::SetSize(int32_t width, int32_t height) {
  std::lock_guard<std::mutex> hold(lock_);
  width_ = ClampSide(width);
  height_ = ClampSide(height);
}

void RenderView::Size(int32_t* width, int32_t* height) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (width != nullptr) *width = width_;
  if (height != nullptr) *height = height_;
}

int32_t RenderView::Present(const uint8_t* pixels, uint32_t stride, int32_t width,
                            int32_t height, RenderPixelOrder order, bool bottomRowFirst) {
  // The sides are tested before the stride, so a negative width never reaches the unsigned cast.
  if (pixels == nullptr || !SideOk(width) || !SideOk(height) ||
      stride < static_cast<uint32_t>(width) * 4) {
    return kRenderViewBadArgument;
  }
  if (surface_lost_.load()) return kRenderViewSurfaceLost;
  std::lock_guard<std::mutex> presenting(present_lock_);
  const size_t row = static_cast<size_t>(width) * 4;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Grows once per size: a steady stream of pictures allocates nothing.
    if (last_.size() != row * static_cast<size_t>(height)) {
      last_.resize(row * static_cast<size_t>(height));
    }
    for (int32_t y = 0; y < height; ++y) {
      // With the bottom row first, a height of 3 reads source rows 2, 1, 0 into rows 0, 1, 2.
      const int32_t from = bottomRowFirst ? height - 1 - y : y;
      CopyRow(pixels + static_cast<size_t>(from) * stride, last_.data() + row * y, width, order);
    }
    last_width_ = width;
    last_height_ = height;
  }
  PresentedPicture picture;
  picture.rgba = last_.data();
  picture.stride = static_cast<uint32_t>(row);
  picture.width = width;
  picture.height = height;
  picture.index = presented_.load();
  // The last picture changes only under the present lock, which is still
  // held: the sink reads it without the view lock.
  if (sink_ != nullptr) sink_->OnPresented(picture);
  // Counted after the sink returns, so the index it receives starts at 0 and PresentedCount covers
  // only pictures the sink has finished with.
  presented_.fetch_add(1);
  return kRenderViewOk;
}

void RenderView::SetPresentSink(RenderPresentSink* sink) {
  std::lock_guard<std::mutex> presenting(present_lock_);
  sink_ = sink;
}

bool RenderView::CopyPresented(std::vector<uint8_t>* rgba, int32_t* width,
                               int32_t* height) const {
  std::lock_guard<std::mutex> hold(lock_);
  // Present accepts no width below 1, so 0 can only mean that no picture has been kept.
  if (last_width_ == 0 || rgba == nullptr) return false;
  *rgba = last_;
  if (width != nullptr) *width = last_width_;
  if (height != nullptr) *height = last_height_;
  return true;
}

}  // namespace graphics
}  // namespace platform

#include "platform/ui/image_view.h"

#include <utility>

namespace platform {
namespace ui {

void ImageView::SetImage(std::shared_ptr<const draw::Raster> image) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    image_ = image;
    ++changes_;
  }
  OnImageSet(image.get());
}

std::shared_ptr<const draw::Raster> ImageView::image() const {
  std::lock_guard<std::mutex> hold(lock_);
  return image_;
}

uint64_t ImageView::image_changes() const {
  std::lock_guard<std::mutex> hold(lock_);
  return changes_;
}

}  // namespace ui
}  // namespace platform

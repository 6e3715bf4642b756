// Stand-in for the platform's views, as far as the screen display shows
// pictures in them: a reference-counted view object and the image view that
// holds one decoded picture. Nothing is put on a real screen: the image view
// keeps the picture it was given, and tests read it back.
//
// Like the platform's views, an image view's picture is changed on the main
// queue (platform/os/main_queue.h) only; the picture may be read from any
// thread (tests read it after draining the main queue).
#ifndef PLATFORM_UI_IMAGE_VIEW_H
#define PLATFORM_UI_IMAGE_VIEW_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/draw/raster_image.h"

namespace platform {
namespace ui {

// A view: starts with one reference, owned by its creator; the last
// Release deletes it.
class View {
 public:
  View() = default;
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  void Retain() { references_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t references() const { return references_.load(std::memory_order_relaxed); }

 protected:
  virtual ~View() = default;

 private:
  std::atomic<int32_t> references_{1};
};

class ImageView : public View {
 public:
  // Null clears the picture.
  void SetImage(std::shared_ptr<const draw::Raster> image);
  std::shared_ptr<const draw::Raster> image() const;
  // Pictures set so far (clearing included).
  uint64_t image_changes() const;

 protected:
  // Called by SetImage, after the picture is in place and outside the
  // view's lock, with the picture set (null when cleared).
  virtual void OnImageSet(const draw::Raster*) {}

 private:
  mutable std::mutex lock_;
  std::shared_ptr<const draw::Raster> image_;
  uint64_t changes_ = 0;
};

}  // namespace ui
}  // namespace platform

#endif  // PLATFORM_UI_IMAGE_VIEW_H

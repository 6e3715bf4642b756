#include "platform/ui/headless_view_api.h"

#include <time.h>

#include <mutex>
#include <new>

#include "platform/os/step_clock.h"
#include "platform/ui/image_view.h"

namespace platform {
namespace ui {
namespace {

int64_t MonotonicUs() { return os::ClockNowUs(); }

// An image view that hands each picture to the program's callback. The
// callback lock is held while the callback runs, so that replacing it
// waits for a running one.
class HeadlessView : public ImageView {
 public:
  void SetCallback(VVIEW_DRAW_FUNC draw, void* user) {
    std::lock_guard<std::mutex> hold(callback_lock_);
    draw_ = draw;
    user_ = user;
  }

 protected:
  void OnImageSet(const draw::Raster* image) override {
    std::lock_guard<std::mutex> hold(callback_lock_);
    if (draw_ == nullptr) return;
    const bool whole = image != nullptr && image->width > 0 && image->height > 0 &&
                       image->pixels.size() == static_cast<size_t>(image->width) * image->height * 4;
    draw_(user_, static_cast<View*>(this), whole ? image->pixels.data() : nullptr, whole ? image->width : 0,
          whole ? image->height : 0, MonotonicUs());
  }

 private:
  std::mutex callback_lock_;
  VVIEW_DRAW_FUNC draw_ = nullptr;
  void* user_ = nullptr;
};

// Handles are the views' View base, as the layer's attach takes them.
HeadlessView* FromHandle(void* view) {
  return dynamic_cast<HeadlessView*>(static_cast<View*>(view));
}

}  // namespace
}  // namespace ui
}  // namespace platform

using platform::ui::FromHandle;
using platform::ui::HeadlessView;

int32_t VVIEW_Create(void** view) {
  if (view == nullptr) return VVIEW_ERR_ARGUMENT;
  HeadlessView* made = new (std::nothrow) HeadlessView();
  if (made == nullptr) return VVIEW_ERR_MEMORY;
  *view = static_cast<platform::ui::View*>(made);
  return VVIEW_OK;
}

int32_t VVIEW_SetDrawCallback(void* view, VVIEW_DRAW_FUNC draw, void* user) {
  HeadlessView* v = view == nullptr ? nullptr : FromHandle(view);
  if (v == nullptr) return VVIEW_ERR_ARGUMENT;
  v->SetCallback(draw, user);
  return VVIEW_OK;
}

int32_t VVIEW_GetDrawCount(void* view, uint64_t* count) {
  HeadlessView* v = view == nullptr ? nullptr : FromHandle(view);
  if (v == nullptr || count == nullptr) return VVIEW_ERR_ARGUMENT;
  *count = v->image_changes();
  return VVIEW_OK;
}

int32_t VVIEW_Release(void* view) {
  HeadlessView* v = view == nullptr ? nullptr : FromHandle(view);
  if (v == nullptr) return VVIEW_ERR_ARGUMENT;
  v->Release();
  return VVIEW_OK;
}

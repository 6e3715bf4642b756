// The screen display: the frame-rate rule, the rate limit on the virtual
// clock, attaching views on the main queue, empty pictures.
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "platform/draw/raster_image.h"
#include "platform/os/main_queue.h"
#include "platform/os/step_clock.h"
#include "platform/os/system_log.h"
#include "platform/ui/image_view.h"

namespace screen_display_test {

class ScreenDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScreenDisplayReset();
    platform::os::SetSystemLogObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock_);
      lines_.push_back(line);
    });
    platform::os::SetVirtualClockUs(platform::os::ClockNowUs() + 1000000);
    view_ = new platform::ui::ImageView();
    // A small BMP picture to show.
    std::vector<uint8_t> bgr(4 * 2 * 3, 0x40);
    platform::draw::PixelRows rows;
    rows.data = bgr.data();
    rows.width = 4;
    rows.height = 2;
    rows.channels = 3;
    rows.stride = 12;
    ASSERT_EQ(platform::draw::EncodeBmp(rows, &picture_), 0);
  }
  void TearDown() override {
    ScreenDisplayReset();
    view_->Release();
    platform::os::ClearVirtualClock();
    platform::os::SetSystemLogObserver(nullptr);
  }
  void Advance(int64_t ms) {
    platform::os::SetVirtualClockUs(platform::os::ClockNowUs() + ms * 1000);
  }
  void Render() { renderScreenShare(picture_.data(), static_cast<int>(picture_.size())); }
  uint64_t Shown() {
    platform::os::Main().Drain();
    return view_->image_changes();
  }
  int CountLogged(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    int n = 0;
    for (const std::string& l : lines_) n += l == line;
    return n;
  }

  std::mutex lock_;
  std::vector<std::string> lines_;
  platform::ui::ImageView* view_ = nullptr;
  std::vector<uint8_t> picture_;
};

TEST_F(ScreenDisplayTest, FrameRateFollowsThePictureSize) {
  struct Case {
    int width, height, rate;
  } cases[] = {{3840, 2160, 8}, {1920, 1080, 30}, {1920, 1081, 30}, {640, 360, 30}};
  for (const Case& c : cases) {
    handleRenderSizeChanged(c.width, c.height);
    EXPECT_EQ(ScreenDisplayFrameRate(), c.rate) << c.width << "x" << c.height;
  }
  handleRenderSizeChanged(0, 1080);
  EXPECT_EQ(ScreenDisplayFrameRate(), 30) << "a zero size changes nothing";
  EXPECT_EQ(CountLogged("render framerate: 8"), 1);
}

TEST_F(ScreenDisplayTest, PicturesWithinTheFrameIntervalAreDropped) {
  attachWnd(view_);
  handleRenderSizeChanged(3840, 2160);  // 8 a second: 125 ms apart
  EXPECT_EQ(ScreenDisplayWaitMs(), 0) << "nothing shown yet";
  Render();
  EXPECT_EQ(Shown(), 1u);
  EXPECT_EQ(ScreenDisplayWaitMs(), 125);
  Advance(100);
  EXPECT_EQ(ScreenDisplayWaitMs(), 25) << "the render task would hold its picture";
  Render();
  EXPECT_EQ(Shown(), 1u) << "100 ms after the last: dropped";
  Advance(25);
  EXPECT_EQ(ScreenDisplayWaitMs(), 0);
  Render();
  EXPECT_EQ(Shown(), 2u) << "125 ms after the last shown";
  auto image = view_->image();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 2);
}

TEST_F(ScreenDisplayTest, EmptyPictureIsLoggedAndStillCountsForTheRate) {
  attachWnd(view_);
  handleRenderSizeChanged(3840, 2160);
  renderScreenShare(picture_.data(), 0);
  EXPECT_EQ(CountLogged("data is empty"), 1);
  Advance(100);
  Render();
  EXPECT_EQ(Shown(), 0u) << "the empty picture was the last render";
  Advance(25);
  Render();
  EXPECT_EQ(Shown(), 1u);
}

TEST_F(ScreenDisplayTest, AttachKeepsTheViewAgainstRepeatsAndOtherViews) {
  attachWnd(view_);
  attachWnd(view_);
  auto* plain = new platform::ui::View();
  attachWnd(plain);
  plain->Release();  // the posted work holds its own reference
  attachWnd(nullptr);
  platform::os::Main().Drain();
  EXPECT_EQ(CountLogged("wnd is null or wnd class is error"), 3);
  Render();
  EXPECT_EQ(Shown(), 1u) << "the first view is still attached";
  EXPECT_EQ(view_->references(), 2) << "retained once while attached";
  detachWnd();
  EXPECT_EQ(Shown(), 2u) << "detaching clears the picture";
  EXPECT_EQ(view_->image(), nullptr);
  EXPECT_EQ(view_->references(), 1);
  EXPECT_EQ(CountLogged("detach"), 1);
  Advance(1000);
  Render();
  EXPECT_EQ(Shown(), 2u) << "no view attached: decoded and dropped";
}

}  // namespace screen_display_test

// The screen display: the frame-rate rule, the rate limit on the virtual
// clock, attaching views on the main queue, empty pictures, and the pooled
// pictures behind the view (no picture-sized block per picture, a held
// picture never overwritten, their memory following the share and given
// back when the view ends).
#include <malloc.h>

#include <condition_variable>
#include <memory>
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
#include "support/testing/alloc_counter.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define SCREEN_DISPLAY_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SCREEN_DISPLAY_TEST_SANITIZER_HEAP 1
#endif
#ifdef SCREEN_DISPLAY_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace screen_display_test {

// Bytes the process's heap holds allocated now (what its resident size
// follows once freed blocks go back): the sanitizer's allocator counts them
// under a sanitizer (whose quarantine keeps freed blocks resident), the C
// library's otherwise.
size_t LiveHeapBytes() {
#ifdef SCREEN_DISPLAY_TEST_SANITIZER_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// A BMP of a picture given as BGR rows.
std::vector<uint8_t> BgrBmp(const std::vector<uint8_t>& bgr, int32_t width, int32_t height) {
  platform::draw::PixelRows rows;
  rows.data = bgr.data();
  rows.width = width;
  rows.height = height;
  rows.channels = 3;
  rows.stride = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> bmp;
  EXPECT_EQ(platform::draw::EncodeBmp(rows, &bmp), 0);
  return bmp;
}

// A BMP picture of one grey.
std::vector<uint8_t> GreyBmp(int32_t width, int32_t height) {
  return BgrBmp(std::vector<uint8_t>(static_cast<size_t>(width) * height * 3, 0x80), width, height);
}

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

  // A 320x180 BMP whose every pixel holds `shade` (blue), `n` (green) and
  // n >> 8 (red): each picture of a run tells itself apart.
  static std::vector<uint8_t> Numbered(uint32_t n) {
    std::vector<uint8_t> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < bgr.size(); i += 3) {
      bgr[i] = 0x5A;
      bgr[i + 1] = static_cast<uint8_t>(n);
      bgr[i + 2] = static_cast<uint8_t>(n >> 8);
    }
    return BgrBmp(bgr, kWidth, kHeight);
  }
  // Whether every pixel of `image` is picture `n` of Numbered.
  static bool ShowsNumber(const platform::draw::Raster& image, uint32_t n) {
    if (image.width != kWidth || image.height != kHeight ||
        image.pixels.size() != static_cast<size_t>(kWidth) * kHeight * 4) {
      return false;
    }
    for (size_t i = 0; i < image.pixels.size(); i += 4) {
      if (image.pixels[i] != 0x5A || image.pixels[i + 1] != static_cast<uint8_t>(n) ||
          image.pixels[i + 2] != static_cast<uint8_t>(n >> 8)) {
        return false;
      }
    }
    return true;
  }
  // Picture `bmp` rendered one frame interval after the last and shown.
  void ShowNext(const std::vector<uint8_t>& bmp) {
    Advance(34);
    renderScreenShare(bmp.data(), static_cast<int>(bmp.size()));
    Shown();
  }
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 180;
  static constexpr size_t kPictureBytes = static_cast<size_t>(kWidth) * kHeight * 4;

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

// A view whose main queue is behind: once two pictures wait there to be
// shown the render task is told to wait (its picture stays in its ring),
// and no more once they are shown.
TEST_F(ScreenDisplayTest, TheRenderTaskWaitsWhileTwoPicturesWaitToBeShown) {
  attachWnd(view_);
  handleRenderSizeChanged(kWidth, kHeight);  // 30 a second
  Shown();
  std::mutex m;
  std::condition_variable changed;
  bool go = false;
  platform::os::Main().Async([&] {
    std::unique_lock<std::mutex> hold(m);
    changed.wait(hold, [&] { return go; });
  });
  Render();
  Advance(34);
  EXPECT_EQ(ScreenDisplayWaitMs(), 0) << "one picture waits to be shown";
  Render();
  Advance(34);
  EXPECT_GT(ScreenDisplayWaitMs(), 0) << "two pictures wait to be shown";
  {
    std::lock_guard<std::mutex> hold(m);
    go = true;
  }
  changed.notify_all();
  EXPECT_EQ(Shown(), 2u);
  EXPECT_EQ(ScreenDisplayWaitMs(), 0);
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

// Pictures shown one after another, each decoded into a raster that a
// picture before it used: past the first few, showing one makes no block of
// a picture's size (a quarter of one counts), and the view shows each.
TEST_F(ScreenDisplayTest, ShowingPicturesMakesNoPictureSizedBlockAfterWarmUp) {
  attachWnd(view_);
  handleRenderSizeChanged(kWidth, kHeight);  // 30 a second
  std::vector<std::vector<uint8_t>> bmps;
  for (uint32_t n = 0; n < 16; ++n) bmps.push_back(Numbered(n));
  for (uint32_t n = 0; n < 4; ++n) ShowNext(bmps[n]);
  rtc_testing::AllocScope scope(kPictureBytes / 4);
  for (uint32_t n = 4; n < 16; ++n) {
    ShowNext(bmps[n]);
    auto image = view_->image();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(ShowsNumber(*image, n)) << "picture " << n << " is not what the view shows";
  }
  EXPECT_EQ(scope.Count(), 0u) << "picture-sized blocks made while showing 12 pictures";
  EXPECT_EQ(Shown(), 16u);
}

// Whoever still holds a shown picture (the application, a test) keeps it
// as it was: later pictures go into other rasters, also once more are held
// than the display keeps for itself.
TEST_F(ScreenDisplayTest, AHeldPictureIsNeverOverwritten) {
  attachWnd(view_);
  handleRenderSizeChanged(kWidth, kHeight);
  std::vector<std::shared_ptr<const platform::draw::Raster>> held;
  for (uint32_t n = 0; n < 20; ++n) {
    ShowNext(Numbered(n));
    held.push_back(view_->image());
    ASSERT_NE(held.back(), nullptr) << "picture " << n;
  }
  for (uint32_t n = 0; n < 20; ++n) {
    EXPECT_TRUE(ShowsNumber(*held[n], n)) << "held picture " << n << " was changed by a later one";
  }
  held.clear();
  // Let go of, the rasters serve the next pictures again.
  for (uint32_t n = 20; n < 24; ++n) {
    ShowNext(Numbered(n));
    EXPECT_TRUE(ShowsNumber(*view_->image(), n)) << "picture " << n;
  }
}

// A 1080p share with its main queue behind (eight pictures in flight at
// once), ended, then a 360p share: while the 1080p share goes on the
// display keeps the memory of the pictures a view that keeps up has in
// flight, not of the most there ever were, and once its view ended and
// the smaller share runs it holds what it held before the 1080p share,
// within 10 MB. (It used to give all eight rasters the largest picture's
// memory for the process: 66 MB at 1080p.)
TEST_F(ScreenDisplayTest, PictureMemoryFollowsTheShareAndComesBackWhenItsViewEnds) {
  constexpr size_t kLargeBytes = size_t{1920} * 1080 * 4;
  constexpr size_t kSlack = size_t{10} << 20;
  const std::vector<uint8_t> small = GreyBmp(640, 360), large = GreyBmp(1920, 1080);
  attachWnd(view_);
  handleRenderSizeChanged(640, 360);
  for (int i = 0; i < 5; ++i) ShowNext(small);
  const size_t before = LiveHeapBytes();

  handleRenderSizeChanged(1920, 1080);
  for (int i = 0; i < 8; ++i) {
    Advance(34);
    renderScreenShare(large.data(), static_cast<int>(large.size()));  // queued, not yet shown
  }
  for (int i = 0; i < 4; ++i) ShowNext(large);
  const size_t during = LiveHeapBytes();
  EXPECT_LT(during, before + 3 * kLargeBytes + kSlack)
      << "the display keeps three 1080p pictures for a view that keeps up (" << (during - before) / 1000 << " kB more)";
  EXPECT_GT(during, before + kLargeBytes) << "and does keep what it shows";

  detachWnd();
  platform::os::Main().Drain();
  attachWnd(view_);
  handleRenderSizeChanged(640, 360);
  for (int i = 0; i < 5; ++i) ShowNext(small);
  const size_t after = LiveHeapBytes();
  EXPECT_LT(after, before + kSlack) << "after the 1080p share ended and a 360p one followed ("
                                    << (after - before) / 1000 << " kB more than before it)";
}

}  // namespace screen_display_test

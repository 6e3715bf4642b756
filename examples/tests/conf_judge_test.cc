// The viewer's judge of drawn pictures: the frame from the stamp (past the
// 16-bit wrap too), the PSNR outside the cursor and the cursor's lag, an
// unreadable stamp; and the per-picture work (judging, the pushed picture
// of a snapshot, the snapshot's PNG through a kept buffer) makes no
// picture-sized block once the planes have their size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "examples/loopback_call/conf_judge.h"
#include "examples/loopback_call/conf_screen.h"
#include "support/testing/alloc_counter.h"

namespace loopback {
namespace conf_judge_test {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 360;
constexpr int32_t kFps = 10;

// An outlined box as the viewers' cursor shapes cover it.
void DrawBox(ScreenPicture* p, const ScreenRect& box) {
  for (int32_t y = box.y; y < box.y + box.h; ++y) {
    for (int32_t x = box.x; x < box.x + box.w; ++x) {
      const bool edge = x == box.x || y == box.y || x == box.x + box.w - 1 || y == box.y + box.h - 1;
      uint8_t* px = p->Pixel(x, y);
      px[0] = px[1] = px[2] = edge ? 0 : 255;
    }
  }
}

class ConfJudgeTest : public ::testing::Test {
 protected:
  ConfJudgeTest()
      : sequence_(kWidth, kHeight, kFps, 100.0),
        judge_(kFps, [this](uint32_t frame, ScreenPicture* out) {
          ++pushedDrawn_;
          sequence_.Draw(frame, out);
        }) {}

  ScreenSequence sequence_;
  DrawnJudge judge_;
  int pushedDrawn_ = 0;
};

TEST_F(ConfJudgeTest, TellsTheFrameItsPsnrAndTheCursorsLag) {
  struct Case {
    const char* name;
    uint32_t drawnFrame;  // the pushed picture the view drew
    int64_t pushedSoFar;
    int32_t cursorLag;  // the report the cursor drawn over it belongs to, or kCursorNotFound
    uint32_t frame;     // the frame the judge must tell
  } cases[] = {
      {"the picture as pushed", 7, 20, kCursorNotFound, 7},
      {"the cursor of the next report over it", 30, 40, 1, 30},
      {"the cursor of a report 3 pictures before", 30, 40, -3, 30},
      {"a stamp read past the 16-bit wrap", 65536 + 5, 65536 + 15, kCursorNotFound, 65536 + 5},
  };
  for (const Case& c : cases) {
    ScreenPicture drawn;
    sequence_.Draw(c.drawnFrame, &drawn);
    if (c.cursorLag != kCursorNotFound) {
      DrawBox(&drawn, CursorBox(CursorAt(c.drawnFrame + c.cursorLag, kWidth, kHeight, kFps)));
    }
    DrawnVerdict verdict;
    ASSERT_TRUE(judge_.Judge(drawn, c.pushedSoFar, &verdict)) << c.name;
    EXPECT_EQ(verdict.frame, c.frame) << c.name;
    EXPECT_EQ(verdict.cursorLag, c.cursorLag) << c.name;
    EXPECT_DOUBLE_EQ(verdict.psnr, 99.0) << c.name << ": outside the cursor the picture is the pushed one";
  }
  ScreenPicture grey;
  grey.Resize(kWidth, kHeight);
  for (size_t i = 0; i < grey.bgra.size(); ++i) grey.bgra[i] = 128;
  DrawnVerdict verdict;
  EXPECT_FALSE(judge_.Judge(grey, 20, &verdict)) << "a mid-grey corner holds no stamp";
}

TEST_F(ConfJudgeTest, APictureDrawnAgainIsComparedWithThePushedOneDrawnOnce) {
  ScreenPicture drawn;
  sequence_.Draw(12, &drawn);
  DrawnVerdict first, again;
  ASSERT_TRUE(judge_.Judge(drawn, 30, &first));
  ASSERT_TRUE(judge_.Judge(drawn, 30, &again));
  const ScreenPicture& pushed = judge_.PushedPicture(12);
  EXPECT_EQ(pushedDrawn_, 1) << "the display's repeats of frame 12 draw the pushed picture once";
  EXPECT_EQ(pushed.bgra, drawn.bgra);
  EXPECT_EQ(again.psnr, first.psnr);
  judge_.PushedPicture(13);
  EXPECT_EQ(pushedDrawn_, 2);
}

// Where the allocation counter also sees the C libraries' own mallocs
// (ThreadSanitizer and MemorySanitizer builds), the PNG library's working
// memory for each file counts too: there the PNG files are written outside
// the counted scope.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CONF_JUDGE_TEST_COUNTS_LIBRARY_MALLOCS 1
#endif
#endif
#ifdef CONF_JUDGE_TEST_COUNTS_LIBRARY_MALLOCS
constexpr bool kPngFilesCounted = false;
#else
constexpr bool kPngFilesCounted = true;
#endif

// What a viewer does for every picture drawn (judge it) and every few
// seconds (the snapshot pair's pushed picture and PNG files): after the
// first pictures, no block of a quarter of a luma plane or more.
TEST_F(ConfJudgeTest, PerPictureWorkMakesNoPictureSizedBlockAfterWarmUp) {
  char pattern[] = "/tmp/conf_judge_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::vector<ScreenPicture> drawn(12);
  for (uint32_t n = 0; n < drawn.size(); ++n) sequence_.Draw(100 + n, &drawn[n]);
  std::vector<uint8_t> rgb;
  std::string error;
  auto onePicture = [&](uint32_t n, bool files) {
    DrawnVerdict verdict;
    ASSERT_TRUE(judge_.Judge(drawn[n], 200, &verdict));
    ASSERT_EQ(verdict.frame, 100 + n);
    const ScreenPicture& pushed = judge_.PushedPicture(verdict.frame - 1);
    if (!files) return;
    ASSERT_TRUE(WriteScreenPng(dir + "/drawn.png", drawn[n], &rgb, &error)) << error;
    ASSERT_TRUE(WriteScreenPng(dir + "/pushed.png", pushed, &rgb, &error)) << error;
  };
  for (uint32_t n = 0; n < 3; ++n) onePicture(n, true);
  {
    rtc_testing::AllocScope scope(static_cast<size_t>(kWidth) * kHeight / 4);
    for (uint32_t n = 3; n < drawn.size(); ++n) onePicture(n, kPngFilesCounted);
    EXPECT_EQ(scope.Count(), 0u) << "picture-sized blocks made over " << drawn.size() - 3 << " pictures";
  }
  if (!kPngFilesCounted) {
    for (uint32_t n = 3; n < drawn.size(); ++n) onePicture(n, true);
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace conf_judge_test
}  // namespace loopback

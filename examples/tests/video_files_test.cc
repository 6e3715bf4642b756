// The pictures a side keeps: PNG snapshots read back with libpng in the
// right colours, one every two seconds of the call plus the last frame,
// the Y4M of every shown frame, and no file at all when nothing was shown.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "examples/loopback_call/video_files.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace video_files_test {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Reads an 8-bit RGB PNG with libpng's simplified interface.
bool ReadPng(const std::string& path, int32_t* w, int32_t* h, std::vector<uint8_t>* rgb) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *w = static_cast<int32_t>(image.width);
  *h = static_cast<int32_t>(image.height);
  return true;
}

TEST(VideoFilesTest, PngHoldsThePictureInRgb) {
  rtc_testing::TempDir dir("video_files");
  // Left half white, right half black, with neutral colour; the bottom-right
  // quarter pure red (BT.601: Y 81, U 90, V 240).
  I420Frame f;
  f.Resize(16, 8);
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 16; ++x) f.Y()[y * 16 + x] = x < 8 ? 235 : 16;
  }
  std::fill(f.U(), f.U() + 32, 128);
  std::fill(f.V(), f.V() + 32, 128);
  for (int32_t y = 4; y < 8; ++y) {
    for (int32_t x = 8; x < 16; ++x) f.Y()[y * 16 + x] = 81;
  }
  for (int32_t y = 2; y < 4; ++y) {
    for (int32_t x = 4; x < 8; ++x) {
      f.U()[y * 8 + x] = 90;
      f.V()[y * 8 + x] = 240;
    }
  }
  std::string error;
  ASSERT_TRUE(WritePng(dir.File("p.png"), f, &error)) << error;
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadPng(dir.File("p.png"), &w, &h, &rgb));
  ASSERT_EQ(w, 16);
  ASSERT_EQ(h, 8);
  auto px = [&](int32_t x, int32_t y, int32_t c) { return rgb[(y * 16 + x) * 3 + c]; };
  for (int32_t c = 0; c < 3; ++c) {
    EXPECT_EQ(px(0, 0, c), 255) << "white";
    EXPECT_EQ(px(15, 0, c), 0) << "black";
  }
  EXPECT_GE(px(15, 7, 0), 250) << "red";
  EXPECT_LE(px(15, 7, 1), 5);
  EXPECT_LE(px(15, 7, 2), 5);

  EXPECT_FALSE(WritePng(dir.File("no/such/dir.png"), f, &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
}

TEST(VideoFilesTest, SnapshotsEveryTwoSecondsAndTheLastFrame) {
  rtc_testing::TempDir dir("video_files");
  ShownVideoFiles files;
  const int64_t start = 5000000;  // the call's clock need not start at 0
  files.Init(dir.File("a_received"), 10, start);
  I420Frame f;
  f.Resize(32, 16);
  // 5.05 s of frames at 10 per second, with a gap over the 4 s mark.
  int64_t shown = 0;
  for (int64_t t = 0; t <= 5050000; t += 100000) {
    if (t > 3800000 && t < 4300000) continue;
    std::fill(f.data.begin(), f.data.end(), static_cast<uint8_t>(t / 100000));
    ASSERT_TRUE(files.OnShown(f, start + t));
    shown++;
  }
  std::string error;
  ASSERT_TRUE(files.Finish(&error)) << error;
  // The file keeps the call's pace: the 0.5 s without a picture holds the
  // one shown before it, so a player shows the freeze.
  EXPECT_EQ(shown, 47);
  EXPECT_EQ(files.framesWritten(), 51);
  {
    Y4mReader reader;
    ASSERT_EQ(reader.Open(dir.File("a_received.y4m")), Y4mStatus::kOk);
    EXPECT_EQ(reader.info().rateNum, 10);
    I420Frame read;
    for (int64_t i : {37, 38, 39, 42, 43, 50}) {
      ASSERT_TRUE(reader.Frame(i, &read)) << i;
      const int expectValue = (i >= 39 && i <= 42) ? 38 : static_cast<int>(i);
      EXPECT_EQ(read.data[0], expectValue) << "frame " << i << " of the file";
    }
  }
  const std::vector<std::string> expect = {dir.File("a_received.y4m"),
                                           dir.File("a_received_0002s.png"),
                                           dir.File("a_received_0004s.png"),
                                           dir.File("a_received_last.png")};
  EXPECT_EQ(files.files(), expect);
  for (const std::string& p : expect) EXPECT_TRUE(Exists(p)) << p;
  // The 4 s snapshot is the first frame after the gap (4.3 s: value 43).
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadPng(dir.File("a_received_0004s.png"), &w, &h, &rgb));
  I420Frame at43;
  at43.Resize(32, 16);
  std::fill(at43.data.begin(), at43.data.end(), 43);
  std::vector<uint8_t> want;
  I420ToRgb(at43, &want);
  EXPECT_EQ(rgb, want);

  ShownVideoFiles none;
  none.Init(dir.File("b_received"), 10, 0);
  ASSERT_TRUE(none.Finish(&error));
  EXPECT_TRUE(none.files().empty());
  EXPECT_FALSE(Exists(dir.File("b_received.y4m"))) << "nothing shown: no file";
  EXPECT_FALSE(Exists(dir.File("b_received_last.png")));
}

// A file made for a window of known size spans the call: black until the
// first picture, each picture held to the next, the last to the call's
// end, so its frames at the header's rate last as long as the call; a
// lower layer's picture is stored as the window shows it (scaled up
// bilinearly, as the PSNR measures it), not pixel-doubled.
TEST(VideoFilesTest, AWindowsFileSpansTheCallAtTheWindowsSize) {
  rtc_testing::TempDir dir("video_files");
  ShownFilesSetup setup;
  setup.y4mPath = dir.File("self.y4m");
  setup.fps = 30;
  setup.callStartUs = 7000000;
  setup.width = 32;
  setup.height = 16;
  ShownVideoFiles files;
  files.Init(setup);
  // 20 pictures a second from 0.5 s to 5 s of a 6 s call, at half size.
  I420Frame half;
  half.Resize(16, 8);
  for (size_t i = 0; i < half.data.size(); ++i) half.data[i] = static_cast<uint8_t>(20 + 7 * i);
  for (int64_t t = 500000; t <= 5000000; t += 50000) {
    ASSERT_TRUE(files.OnShown(half, setup.callStartUs + t));
  }
  std::string error;
  ASSERT_TRUE(files.Finish(&error, setup.callStartUs + 6000000)) << error;
  EXPECT_EQ(files.files(), std::vector<std::string>{setup.y4mPath}) << "no snapshot asked for";
  Y4mReader reader;
  ASSERT_EQ(reader.Open(setup.y4mPath), Y4mStatus::kOk);
  EXPECT_EQ(reader.info().width, 32);
  EXPECT_EQ(reader.info().height, 16);
  EXPECT_EQ(reader.info().frames, 180) << "6 s at 30 pictures a second";
  I420Frame got, want;
  ASSERT_TRUE(reader.Frame(0, &got));
  EXPECT_EQ(got.data[0], 16) << "black before the first picture";
  EXPECT_EQ(got.data.back(), 128);
  UpscaleI420Bilinear(half, 32, 16, &want);
  for (int64_t i : {15, 100, 179}) {
    ASSERT_TRUE(reader.Frame(i, &got));
    EXPECT_EQ(got.data, want.data) << "frame " << i << ": the picture as the window shows it";
  }
}

// A long call without video files (--no-video-files): pictures shown past
// the snapshot times write nothing, and the end is no failure.
TEST(VideoFilesTest, NoPrefixWritesNoFile) {
  ShownVideoFiles files;
  files.Init("", 10, 0);
  I420Frame f;
  f.Resize(32, 16);
  for (int64_t t = 0; t <= 5000000; t += 100000) ASSERT_TRUE(files.OnShown(f, t));
  std::string error;
  EXPECT_TRUE(files.Finish(&error)) << error;
  EXPECT_TRUE(files.files().empty());
  EXPECT_EQ(files.framesWritten(), 0);
  // Not in the working directory either, under the empty prefix's names.
  EXPECT_FALSE(Exists(".y4m"));
  EXPECT_FALSE(Exists("_0002s.png"));
  EXPECT_FALSE(Exists("_last.png"));
}

// A start of 0 is unknown: the file starts with its first picture, never
// with black from the clock's origin (hours of frames for a picture shown
// hours after the machine started).
TEST(VideoFilesTest, AnUnknownCallStartStartsTheFileWithItsFirstPicture) {
  rtc_testing::TempDir dir("video_files");
  ShownFilesSetup setup;
  setup.y4mPath = dir.File("self.y4m");
  setup.fps = 30;
  setup.width = 32;
  setup.height = 16;
  ShownVideoFiles files;
  files.Init(setup);
  I420Frame picture;
  picture.Resize(32, 16);
  std::fill(picture.data.begin(), picture.data.end(), 90);
  const int64_t threeHoursUs = int64_t{3} * 3600 * 1000000;
  ASSERT_TRUE(files.OnShown(picture, threeHoursUs));
  std::string error;
  ASSERT_TRUE(files.Finish(&error, threeHoursUs + 1000000)) << error;
  Y4mReader reader;
  ASSERT_EQ(reader.Open(setup.y4mPath), Y4mStatus::kOk);
  EXPECT_EQ(reader.info().frames, 30) << "one second from the first picture to the end";
}

}  // namespace
}  // namespace video_files_test
}  // namespace loopback

// What a side does with the pictures it shows: the sources draw the very
// picture the far camera captured (pattern or file, stamped), and the
// analyzer reads the stamp of each shown picture, measures it against that
// reference and writes the received files, also for a picture that comes
// back smaller (a lower layer) or damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "examples/loopback_call/shown_video.h"
#include "examples/loopback_call/video_pattern.h"
#include "examples/loopback_call/video_source.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace shown_video_test {
namespace {

constexpr int32_t kW = 320;
constexpr int32_t kH = 180;

PlanesView ViewOf(const I420Frame& f) {
  PlanesView v;
  v.y = f.Y();
  v.u = f.U();
  v.v = f.V();
  v.strideY = f.width;
  v.strideU = v.strideV = f.ChromaWidth();
  v.width = f.width;
  v.height = f.height;
  return v;
}

TEST(ShownVideoTest, SourcesStampTheirNumberOnPatternAndFile) {
  rtc_testing::TempDir dir("shown_video");
  // A file of three flat frames, looped by the source.
  const std::string path = dir.File("in.y4m");
  {
    Y4mWriter w;
    w.Init(path, 30);
    I420Frame f;
    f.Resize(kW, kH);
    for (int i = 0; i < 3; ++i) {
      std::fill(f.data.begin(), f.data.end(), static_cast<uint8_t>(60 + 40 * i));
      ASSERT_TRUE(w.Write(f));
    }
    ASSERT_TRUE(w.Close());
  }
  VideoSource file, pattern;
  std::string error;
  ASSERT_TRUE(file.Open('A', path, 640, 360, &error)) << error;
  EXPECT_EQ(file.width(), kW) << "a file is sent at its own size";
  ASSERT_TRUE(pattern.Open('B', "", kW, kH, &error));
  for (uint32_t n : {0u, 1u, 4u, 1000u}) {
    for (VideoSource* s : {&file, &pattern}) {
      I420Frame f;
      ASSERT_TRUE(s->Frame(n, &f));
      uint32_t read = 0;
      ASSERT_TRUE(ReadFrameNumber(f, &read)) << n;
      EXPECT_EQ(read, n);
    }
  }
  I420Frame f4;
  ASSERT_TRUE(file.Frame(4, &f4));
  EXPECT_EQ(f4.Y()[kW * kH - 1], 100) << "frame 4 is the file's frame 1 (looped)";
  VideoSource missing;
  EXPECT_FALSE(missing.Open('A', dir.File("none.y4m"), kW, kH, &error));
  EXPECT_NE(error.find("none.y4m"), std::string::npos) << error;
}

TEST(ShownVideoTest, ShownPicturesAreMeasuredAndWritten) {
  rtc_testing::TempDir dir("shown_video");
  auto far = std::make_unique<VideoSource>();
  std::string error;
  ASSERT_TRUE(far->Open('B', "", kW, kH, &error));
  ShownVideoAnalyzer analyzer;
  const int64_t start = 5000000;
  analyzer.Start(std::move(far), dir.File("a_received"), 30, start, 4, kW, kH);

  VideoSource sender;
  ASSERT_TRUE(sender.Open('B', "", kW, kH, &error));
  I420Frame exact, noisy, half, damaged;
  ASSERT_TRUE(sender.Frame(7, &exact));
  ASSERT_TRUE(sender.Frame(8, &noisy));
  for (size_t i = 0; i < noisy.data.size(); i += 2) noisy.data[i] ^= 4;  // some coding noise
  ASSERT_TRUE(sender.Frame(9, &half));
  I420Frame small;
  ScaleI420(half, kW / 2, kH / 2, &small);
  damaged = exact;
  std::fill(damaged.data.begin(), damaged.data.begin() + kW * 12, 128);  // the stamp is gone
  // Shown 1 s apart, the last after 2 s: a snapshot is due.
  const I420Frame* shown[] = {&exact, &noisy, &small, &damaged};
  for (int i = 0; i < 4; ++i) {
    analyzer.Submit(ViewOf(*shown[i]), start + 700000 * (i + 1));
    ASSERT_TRUE(analyzer.WaitIdle(30000));
  }
  std::vector<ShownFrameResult> r;
  analyzer.TakeResults(&r);
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].number, 7);
  EXPECT_GE(r[0].psnrDb, 99.0) << "the very picture captured";
  EXPECT_EQ(r[1].number, 8);
  EXPECT_NEAR(r[1].psnrDb, 10 * std::log10(255.0 * 255.0 / 8.0), 0.5) << "half the samples off by 4";
  EXPECT_EQ(r[2].number, 9) << "the stamp reads at half the size";
  EXPECT_EQ(r[2].width, kW / 2);
  EXPECT_GT(r[2].psnrDb, 30.0) << "measured against the input scaled to its size";
  EXPECT_EQ(r[3].number, -1);
  EXPECT_TRUE(std::isnan(r[3].psnrDb)) << "no number, no reference";
  EXPECT_EQ(r[3].shownUs, start + 2800000);
  ASSERT_TRUE(analyzer.Finish(&error)) << error;
  const std::vector<std::string>& files = analyzer.files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], dir.File("a_received.y4m"));
  EXPECT_EQ(files[1], dir.File("a_received_0002s.png"));
  EXPECT_EQ(files[2], dir.File("a_received_last.png"));
  Y4mReader reader;
  ASSERT_EQ(reader.Open(files[0]), Y4mStatus::kOk);
  // Four pictures 0.7 s apart at 30 frames a second: each is held in the
  // file until the next one's slot (0, 21, 42, 63).
  EXPECT_EQ(reader.info().frames, 64);
  EXPECT_EQ(analyzer.dropped(), 0u);
}

// Showing a picture (the render thread's part: the copy into a buffer kept
// for the call) allocates nothing.
TEST(ShownVideoTest, SubmittingAPictureAllocatesNothing) {
  rtc_testing::TempDir dir("shown_video");
  auto far = std::make_unique<VideoSource>();
  std::string error;
  ASSERT_TRUE(far->Open('A', "", kW, kH, &error));
  ShownVideoAnalyzer analyzer;
  analyzer.Start(std::move(far), dir.File("b_received"), 30, 0, 8, kW, kH);
  VideoSource sender;
  ASSERT_TRUE(sender.Open('A', "", kW, kH, &error));
  I420Frame pictures[4];
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(sender.Frame(i, &pictures[i]));
  size_t count = 0;
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 4; ++i) analyzer.Submit(ViewOf(pictures[i]), 1000 * i);
    count = scope.Count();
  }
  EXPECT_EQ(count, 0u);
  ASSERT_TRUE(analyzer.Finish(&error)) << error;
  std::vector<ShownFrameResult> r;
  analyzer.TakeResults(&r);
  EXPECT_EQ(r.size(), 4u);
}

TEST(ShownVideoTest, PicturesBeyondTheQueueAreCountedWithTheirNumber) {
  rtc_testing::TempDir dir("shown_video");
  auto far = std::make_unique<VideoSource>();
  std::string error;
  ASSERT_TRUE(far->Open('A', "", kW, kH, &error));
  ShownVideoAnalyzer analyzer;
  // One buffer, and many pictures at once: some find it taken.
  analyzer.Start(std::move(far), dir.File("b_received"), 30, 0, 1, kW, kH);
  VideoSource sender;
  ASSERT_TRUE(sender.Open('A', "", kW, kH, &error));
  I420Frame f;
  constexpr int kPictures = 40;
  for (int i = 0; i < kPictures; ++i) {
    ASSERT_TRUE(sender.Frame(static_cast<uint32_t>(i), &f));
    analyzer.Submit(ViewOf(f), 1000 * i);
  }
  ASSERT_TRUE(analyzer.Finish(&error)) << error;
  std::vector<ShownFrameResult> r;
  analyzer.TakeResults(&r);
  ASSERT_EQ(r.size(), static_cast<size_t>(kPictures)) << "every picture shown is counted";
  std::vector<bool> seen(kPictures, false);
  for (const ShownFrameResult& x : r) {
    ASSERT_GE(x.number, 0);
    ASSERT_LT(x.number, kPictures);
    seen[static_cast<size_t>(x.number)] = true;
  }
  for (int i = 0; i < kPictures; ++i) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(analyzer.dropped() + static_cast<uint64_t>(std::count_if(
                                     r.begin(), r.end(),
                                     [](const ShownFrameResult& x) { return !std::isnan(x.psnrDb); })),
            static_cast<uint64_t>(kPictures));
}

}  // namespace
}  // namespace shown_video_test
}  // namespace loopback

// One direction's video figures from the two sides' events and the wire:
// the capture-to-shown delay also when a picture's showing is reported
// before its capture, pictures after the call's end left out, and the
// per-second rows.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "examples/loopback_call/video_direction.h"

namespace loopback {
namespace video_direction_test {
namespace {

constexpr int64_t kStart = 1000000000;
constexpr int64_t kMs = 1000;

VideoFrameEvent Captured(int64_t n, int64_t t) {
  VideoFrameEvent e;
  e.kind = VideoFrameEvent::kCaptured;
  e.number = n;
  e.timeUs = t;
  e.width = 640;
  e.height = 360;
  return e;
}

VideoFrameEvent Shown(int64_t n, int64_t t, double psnr, int32_t height = 360) {
  VideoFrameEvent e = Captured(n, t);
  e.kind = VideoFrameEvent::kShown;
  e.psnrDb = psnr;
  e.height = height;
  e.width = height * 16 / 9;
  return e;
}

TEST(VideoDirectionTest, DelaysHoldWhicheverSideReportsFirst) {
  VideoDirection d;
  ASSERT_TRUE(d.Init(nullptr, 106, kStart));
  // Frames every 33 ms; each shown 100 ms after its capture. The receiver's
  // events of frames 0-2 come before the sender's, the rest after.
  for (int64_t n = 0; n < 3; ++n) d.OnReceiverEvent(Shown(n, kStart + n * 33 * kMs + 100 * kMs, 40));
  for (int64_t n = 0; n < 30; ++n) d.OnSenderEvent(Captured(n, kStart + n * 33 * kMs));
  for (int64_t n = 3; n < 30; ++n) d.OnReceiverEvent(Shown(n, kStart + n * 33 * kMs + 100 * kMs, 40));
  const int64_t end = kStart + 1100 * kMs;
  d.OnReceiverEvent(Shown(31, end + 10 * kMs, 40));  // after the end: not part of the call
  d.EndCall(end);
  const VideoDirectionReport r = d.Report(300 * kMs);
  EXPECT_EQ(r.quality.shown, 30);
  EXPECT_EQ(r.quality.delaySamples, 30) << "every picture found its capture";
  EXPECT_NEAR(r.quality.delayMeanMs, 100.0, 1e-9);
  EXPECT_NEAR(r.quality.delayP95Ms, 100.0, 1e-9);
  EXPECT_EQ(r.quality.freezes.count, 0);
  EXPECT_EQ(r.quality.firstFrameMs, 100);
}

TEST(VideoDirectionTest, PicturesWhoseCaptureNeverCameCountWithoutADelay) {
  VideoDirection d;
  ASSERT_TRUE(d.Init(nullptr, 106, kStart));
  d.OnSenderEvent(Captured(0, kStart));
  d.OnReceiverEvent(Shown(0, kStart + 90 * kMs, 41));
  d.OnReceiverEvent(Shown(5, kStart + 400 * kMs, 39));    // its capture is not known
  d.OnReceiverEvent(Shown(-1, kStart + 430 * kMs, NAN));  // no readable stamp
  d.EndCall(kStart + 500 * kMs);
  const VideoDirectionReport r = d.Report(0);
  EXPECT_EQ(r.quality.shown, 3);
  EXPECT_EQ(r.quality.matched, 2);
  EXPECT_EQ(r.quality.delaySamples, 1);
  EXPECT_EQ(r.quality.freezes.count, 1) << "310 ms between the first two pictures";
  EXPECT_EQ(r.quality.freezes.longestMs, 310);
}

// How far the receiver's pictures are known comes in order with them: a
// picture still waiting for its capture time holds the mark back, so the
// second does not count a freeze the waiting picture ended.
TEST(VideoDirectionTest, TheShownMarkWaitsBehindPicturesWaitingForTheirCapture) {
  VideoDirection d;
  ASSERT_TRUE(d.Init(nullptr, 106, kStart));
  d.OnSenderEvent(Captured(0, kStart));
  d.OnReceiverEvent(Shown(0, kStart + 100 * kMs, 40));
  d.OnReceiverEvent(Shown(5, kStart + 300 * kMs, 40));  // its capture comes later
  VideoFrameEvent mark;
  mark.kind = VideoFrameEvent::kShownUpTo;
  mark.timeUs = kStart + 990 * kMs;
  d.OnReceiverEvent(mark);
  EXPECT_EQ(d.TakeSecond(kStart + 1000 * kMs).frozenMs, 0)
      << "the picture of 300 ms is not known yet: the mark behind it is not either";
  d.OnSenderEvent(Captured(5, kStart + 200 * kMs));
  const VideoSecond next = d.TakeSecond(kStart + 2000 * kMs);
  EXPECT_EQ(next.frames, 1);
  EXPECT_EQ(next.frozenMs, 690) << "from the picture of 300 ms to the mark";
}

// The sizes shown read in the order they came: a direction that stepped
// down from 640x360 and stayed there does not read as one that went up.
TEST(VideoDirectionTest, SizesShownReadInTheOrderTheyCame) {
  VideoDirection d;
  ASSERT_TRUE(d.Init(nullptr, 106, kStart));
  for (int64_t n = 0; n < 40; ++n) {
    d.OnSenderEvent(Captured(n, kStart + n * 50 * kMs));
    d.OnReceiverEvent(Shown(n, kStart + n * 50 * kMs + 40 * kMs, 35.0, n < 25 ? 360 : 180));
  }
  d.EndCall(kStart + 2100 * kMs);
  const std::string sizes = FormatShownSizes(d.Report(0));
  EXPECT_EQ(sizes, "    pictures shown: 640x360, from 1.3 s 320x180\n");
}

TEST(VideoDirectionTest, SecondsCarryRatesFramesAndTheSizeShown) {
  VideoDirection d;
  ASSERT_TRUE(d.Init(nullptr, 106, kStart));
  const uint8_t rtp[100] = {0x80, 106};
  for (int i = 0; i < 10; ++i) {
    d.OnPacket(rtp, sizeof(rtp), false, kStart + i * kMs, i % 2 == 0, kStart + i * kMs + 20 * kMs);
  }
  for (int64_t n = 0; n < 15; ++n) {
    d.OnSenderEvent(Captured(n, kStart + n * 66 * kMs));
    d.OnReceiverEvent(Shown(n, kStart + n * 66 * kMs + 50 * kMs, 35.0, n < 10 ? 360 : 180));
  }
  const VideoSecond s = d.TakeSecond(kStart + 1000 * kMs);
  EXPECT_NEAR(s.sendKbps, 8.0, 1e-9) << "1,000 bytes in the second";
  EXPECT_NEAR(s.arrivedKbps, 4.0, 1e-9);
  EXPECT_EQ(s.frames, 15);
  EXPECT_NEAR(s.psnrDb, 35.0, 1e-9);
  EXPECT_EQ(s.height, 180) << "the last picture shown was the lower layer's";
  const VideoSecond next = d.TakeSecond(kStart + 2000 * kMs);
  EXPECT_EQ(next.frames, 0);
  EXPECT_EQ(next.sendKbps, 0.0);
  d.EndCall(kStart + 2000 * kMs);
  const VideoDirectionReport r = d.Report(0);
  EXPECT_EQ(r.smallestHeight, 180);
  EXPECT_EQ(r.largestHeight, 360);
  const std::string line = VideoResultLine("AB", r, VideoLayerFigures(), 2);
  EXPECT_NE(line.find("dir=AB "), std::string::npos) << line;
  EXPECT_NE(line.find(" shown=15 "), std::string::npos) << line;
  EXPECT_NE(line.find(" key_requests=2 "), std::string::npos) << line;
  EXPECT_NE(line.find(" min_height=180"), std::string::npos) << line;
}

}  // namespace
}  // namespace video_direction_test
}  // namespace loopback

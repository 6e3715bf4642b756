// Incoming stream: the gate, software rotation (and frames without a
// rotation of their own), automatic display mode, software mirroring with
// the flags the channel hears, freeze statistics and size reports on the
// virtual clock, the last rendered frame, and a delivery path that
// allocates nothing once warmed up.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "video_engine/video_engine/vie_engine_callbacks.h"
#include "video_engine/video_render/incoming_video_stream.h"
#include "video_engine/video_render/tests/render_test_support.h"

namespace incoming_video_stream_test {
namespace {

using namespace oxe_engine;
using namespace render_test_support;

// One stream and one recording channel share a clock that moves only when a test advances it, so
// gaps between pictures are exact. Every test starts with the stream stopped and the channel
// already attached.
class StreamFixture : public ::testing::Test {
 protected:
  StreamFixture() : stream_(7, 3, 0, &clock_), channel_(3) {
    stream_.SetRenderCallback(&channel_);
  }
  // The frame is built anew on each call, so nothing a delivery did to one frame carries over to
  // the next. The answer is RenderFrame's own, which lets a test check a refusal as well as a
  // success.
  int32_t Deliver(uint32_t width, uint32_t height, uint16_t rotation = 0, uint8_t seed = 0) {
    VideoFrame frame;
    FillPattern(&frame, width, height, seed);
    frame.orientation = rotation;
    return stream_.RenderFrame(3, frame);
  }
  // Declared ahead of stream_, which is given its address, so the clock is built before the stream
  // and destroyed after it.
  platform::os::ManualClock clock_{INT64_C(1000000000)};
  IncomingVideoStream stream_;
  RecordingChannel channel_;
};

TEST_F(StreamFixture, GateRefusesFramesUntilStartAndStopAnswersOnce) {
  TraceScope trace;
  EXPECT_EQ(Deliver(64, 48), -1) << "a frame before Start must be refused";
  RenderStatistics stats;
  stream_.GetStatistics(&stats);
  EXPECT_EQ(stats.renderedFrames, 0u) << "a refused frame must not count";
  EXPECT_EQ(channel_.PictureCount(), 0u);
  EXPECT_GE(trace.lines.Count("Not running"), 1);

  ASSERT_EQ(stream_.Start(), 0);
  EXPECT_EQ(Deliver(64, 48), 0);
  EXPECT_EQ(channel_.PictureCount(), 1u);
  EXPECT_EQ(stream_.Stop(), 0) << "first Stop";
  EXPECT_EQ(stream_.Stop(), -1) << "second Stop finds the stream stopped";
  EXPECT_EQ(Deliver(64, 48), -1) << "frames after Stop are refused";
}

TEST_F(StreamFixture, RotatedFrameArrivesTurnedWithSidesExchanged) {
  ASSERT_EQ(stream_.Start(), 0);
  VideoFrame original;
  FillPattern(&original, 8, 4, 5);
  // Taken from a second frame with the same size and seed as the one delivered, so the comparison
  // rests on bytes the stream has not touched.
  const std::vector<uint8_t> source(original.Buffer(), original.Buffer() + original.Length());
  ASSERT_EQ(Deliver(8, 4, 90, 5), 0);
  const std::vector<SeenPicture> seen = channel_.Pictures();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].width, 4u);
  EXPECT_EQ(seen[0].height, 8u);
  // Clockwise quarter turn of W x H: output (x, y) holds input (y, H - 1 - x).
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Output (0, 0) must hold input (0, 3), the bottom left corner, and output (3, 7) must hold
      // input (7, 0), the top right one. The row width passed is 4 for the output and 8 for the
      // input because the sides are exchanged.
      EXPECT_EQ(LumaAt(seen[0].bytes, 4, x, y), LumaAt(source, 8, y, 3 - x))
          << "luma at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(StreamFixture, UserRotationTurnsEachPictureOnce) {
  // Frames carrying rotation 0 and frames carrying no rotation at all
  // (0xFFFF) must come out turned by the user rotation alone, frame after
  // frame; the unset case used to add the rotation again on every frame.
  struct Case {
    const char* name;
    uint16_t frameRotation;
    int32_t userRotation;
    // A turn by 90 or 270 makes 48x64 out of 64x48, while 180 keeps 64x48.
    uint32_t outWidth;
    uint32_t outHeight;
  } cases[] = {
      {"rotation 0, user 90", 0, 90, 48, 64},
      {"unset, user 90", kRotationUnset, 90, 48, 64},
      {"unset, user 270", kRotationUnset, 270, 48, 64},
      {"rotation 0, user 270", 0, 270, 48, 64},
      {"unset, user 180", kRotationUnset, 180, 64, 48},
  };
  for (const Case& c : cases) {
    // Each case gets a channel and a stream of its own, so neither a rotation nor a picture count
    // is left over from the case before; only the clock is shared.
    RecordingChannel channel(1);
    IncomingVideoStream stream(1, 1, 0, &clock_);
    stream.SetRenderCallback(&channel);
    ASSERT_EQ(stream.Start(), 0);
    stream.SetStreamRotation(c.userRotation);
    for (int i = 0; i < 4; ++i) {
      VideoFrame frame;
      FillPattern(&frame, 64, 48, 0);
      frame.orientation = c.frameRotation;
      ASSERT_EQ(stream.RenderFrame(1, frame), 0);
    }
    const std::vector<SeenPicture> seen = channel.Pictures();
    ASSERT_EQ(seen.size(), 4u) << c.name;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].width, c.outWidth) << c.name << ", frame " << i;
      EXPECT_EQ(seen[i].height, c.outHeight) << c.name << ", frame " << i;
      // All four frames are filled with the same seed, so equal turns give equal bytes. The size
      // check cannot replace this one: with user 180, a rotation added twice makes 360 and still
      // comes out as 64x48.
      EXPECT_EQ(seen[i].bytes, seen[0].bytes) << c.name << ": frame " << i << " turned differently";
    }
  }
}

TEST_F(StreamFixture, AutomaticDisplayModeFollowsPictureShape) {
  ASSERT_EQ(stream_.Start(), 0);
  stream_.SetDisplayMode(kDisplayModeAuto, 1);
  // The automatic mode itself is passed on to the channel at once, before any picture has given it
  // a shape to choose by.
  ASSERT_EQ(channel_.Modes(), std::vector<int32_t>({kDisplayModeAuto}));
  Deliver(640, 480);
  Deliver(480, 640);
  Deliver(480, 640);
  EXPECT_EQ(channel_.Modes(),
            std::vector<int32_t>({kDisplayModeAuto, kDisplayModeFill, kDisplayModeFit}))
      << "wide picture -> fill, upright -> fit, the same shape again -> nothing";
  RenderStatistics stats;
  stream_.GetStatistics(&stats);
  EXPECT_EQ(stats.autoDisplayState, kDisplayModeFit);

  // With the device orientation flag the choice is reversed.
  stream_.SetDevOrientation(1);
  // The shape is the same as in the last delivery, which alone would send nothing, so the new
  // entry comes from the orientation flag.
  Deliver(480, 640);
  EXPECT_EQ(channel_.Modes().back(), kDisplayModeFill);
}

TEST_F(StreamFixture, MirrorModes) {
  struct Case {
    const char* name;
    int32_t mode;
    int32_t x;
    int32_t y;
    bool softwareMirrored;
    // The pair the channel must hear. In mode 0 it equals x and y; in mode 1 the same x = 0 and y
    // = 1 must arrive as true and false.
    std::pair<bool, bool> sent;
  } cases[] = {
      {"mode 0 leaves the picture to the channel", 0, 0, 1, false, {false, true}},
      {"mode 1 mirrors left-right in software", 1, 0, 1, true, {true, false}},
  };
  for (const Case& c : cases) {
    RecordingChannel channel(1);
    IncomingVideoStream stream(1, 1, 0, &clock_);
    stream.SetRenderCallback(&channel);
    ASSERT_EQ(stream.Start(), 0);
    stream.MirrorRenderStream(c.mode, c.x, c.y);
    VideoFrame frame;
    FillPattern(&frame, 16, 8, 1);
    // Copied before the delivery, so the check below holds even if RenderFrame changes the frame's
    // own bytes.
    const std::vector<uint8_t> source(frame.Buffer(), frame.Buffer() + frame.Length());
    ASSERT_EQ(stream.RenderFrame(1, frame), 0);
    // The second picture is there for the flags: two pictures must still leave a single entry in
    // Mirrors().
    VideoFrame again;
    FillPattern(&again, 16, 8, 1);
    ASSERT_EQ(stream.RenderFrame(1, again), 0);
    const std::vector<SeenPicture> seen = channel.Pictures();
    ASSERT_EQ(seen.size(), 2u);
    const uint8_t corner = LumaAt(seen[0].bytes, 16, 0, 2);
    // In a row of 16, a left-right mirror puts column 15 - x at column x, so column 0 must show
    // what column 15 of the same row held.
    EXPECT_EQ(corner, c.softwareMirrored ? LumaAt(source, 16, 15, 2) : LumaAt(source, 16, 0, 2))
        << c.name;
    const auto mirrors = channel.Mirrors();
    ASSERT_EQ(mirrors.size(), 1u) << c.name << ": the flags go to the channel once";
    EXPECT_EQ(mirrors[0], c.sent) << c.name;
  }
}

TEST_F(StreamFixture, FreezeGapsAndSizeReportsOnVirtualTime) {
  struct SizeLog : RenderRdrInfoCallback {
    // Logs each report in order, so both the number of reports and their sizes can be checked.
    void RenderRdrInfoChange(int32_t, uint32_t w, uint32_t h) override {
      sizes.emplace_back(w, h);
    }
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
  } sizes;
  ASSERT_EQ(stream_.Start(), 0);
  stream_.RegisterRenderRdrInfo(3, &sizes);
  Deliver(64, 48);
  // The picture after this gap has the same size and comes less than 2 s after the report, so it
  // adds a gap but no report.
  clock_.AdvanceMs(700);
  Deliver(64, 48);  // one gap of the second class
  clock_.AdvanceMs(100);
  Deliver(32, 48);  // new size: reported
  clock_.AdvanceMs(2100);
  Deliver(32, 48);  // same size after more than 2 s: reported again; a third-class gap
  RenderStatistics stats;
  stream_.GetStatistics(&stats);
  EXPECT_EQ(stats.renderedFrames, 4u);
  // A gap counts in one class only, the highest it reaches: 700 ms goes to the 600 class and 2100
  // ms to the 1000 class. The 100 ms gap is below all three.
  EXPECT_EQ(stats.gapCount200, 0u);
  EXPECT_EQ(stats.gapCount600, 1u);
  EXPECT_EQ(stats.gapTotal600, 700u);
  EXPECT_EQ(stats.gapCount1000, 1u);
  EXPECT_EQ(stats.gapTotal1000, 2100u);
  // Four pictures give three reports: the first size, the changed size, and the repeat after 2100
  // ms.
  ASSERT_EQ(sizes.sizes.size(), 3u);
  EXPECT_EQ(sizes.sizes[0], std::make_pair(64u, 48u));
  EXPECT_EQ(sizes.sizes[1], std::make_pair(32u, 48u));
  EXPECT_EQ(sizes.sizes[2], std::make_pair(32u, 48u));
  EXPECT_EQ(stats.width, 32u);
}

TEST_F(StreamFixture, LastRenderedFrameFallsBackToStartImage) {
  VideoFrame out;
  EXPECT_NE(stream_.GetLastRenderedFrame(out), 0) << "nothing rendered, no start image";
  VideoFrame start;
  FillPattern(&start, 16, 16, 9);
  ASSERT_EQ(stream_.SetStreamStartImage(start), 0);
  ASSERT_EQ(stream_.GetLastRenderedFrame(out), 0);
  EXPECT_EQ(out.width, 16u);
  // The first luma byte equals the seed given to FillPattern, so 9 marks the start image and 4 the
  // delivered picture further down.
  EXPECT_EQ(out.Buffer()[0], 9);
  ASSERT_EQ(stream_.Start(), 0);
  // Once a picture has been rendered it takes the place of the start image as the answer.
  Deliver(32, 16, 0, 4);
  ASSERT_EQ(stream_.GetLastRenderedFrame(out), 0);
  EXPECT_EQ(out.width, 32u);
  EXPECT_EQ(out.Buffer()[0], 4);
}

TEST_F(StreamFixture, DeliveryAllocatesNothingOnceWarm) {
  ASSERT_EQ(stream_.Start(), 0);
  RecordingChannel* none = nullptr;
  stream_.SetRenderCallback(none);  // the recording channel itself allocates
  // A render hook is shown each picture in the presentation's own copy.
  struct CountingHook : DataHook {
    void OutputHookData(DataHookFrame& frame) override {
      if (frame.data != nullptr && frame.length != 0) ++shown;
    }
    int shown = 0;
  } hook;
  struct Case {
    const char* name;
    int32_t mirrorMode;
    int32_t rotation;
    bool hooked;
  } cases[] = {{"plain", 0, 0, false},
               {"mirrored", 1, 0, false},
               {"rotated", 0, 90, false},
               {"shown to a render hook", 0, 0, true}};
  for (const Case& c : cases) {
    // One stream serves all cases, so each case sets mirroring, rotation and hook together; the
    // zeros undo what the case before switched on.
    stream_.MirrorRenderStream(c.mirrorMode, 0, c.mirrorMode);
    stream_.SetStreamRotation(c.rotation);
    stream_.SetOutputHooks(c.hooked ? &hook : nullptr, nullptr);
    VideoFrame frame;
    FillPattern(&frame, 320, 240, 0);
    // Three deliveries under this case's settings let the stream make whatever buffers it needs
    // before counting starts.
    for (int i = 0; i < 3; ++i) {
      // The same frame goes in again and again, so its shape is set anew each time. A frame turned
      // in place would otherwise enter the next delivery as 240x320.
      frame.orientation = 0;
      frame.width = 320;
      frame.height = 240;
      ASSERT_EQ(stream_.RenderFrame(3, frame), 0);
    }
    // Counting starts after the frame is filled and the warm-up is over, so only the five
    // deliveries below can add to it.
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 5; ++i) {
      frame.orientation = 0;
      frame.width = 320;
      frame.height = 240;
      // 320 * 240 * 3 / 2 = 115200 bytes: 76800 of luma and 38400 of chroma.
      frame.SetLength(320 * 240 * 3 / 2);
      ASSERT_EQ(stream_.RenderFrame(3, frame), 0);
    }
    EXPECT_EQ(scope.Count(), 0u) << c.name;
  }
  EXPECT_GT(hook.shown, 0) << "the hook was shown no picture";
  // The hook is a local of this test and is destroyed before the fixture's stream, so the stream
  // must let go of it here.
  stream_.SetOutputHooks(nullptr, nullptr);
}

}  // namespace
}  // namespace incoming_video_stream_test

// The engine's render side: the renderer (decimation with its drop report,
// the scratch copy, hooks), the render manager (module and stream limits,
// removal, a window change while streams draw) and frame merging (geometry,
// refused positions, blanking, the merge thread and its end).
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/alloc_counter.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_engine/vie_frame_merge_base.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_engine/vie_renderer.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"

namespace vie_render_test {
namespace {

using namespace oxe_engine;
using namespace render_test_support;

// The tests use only the addresses of these elements, as window handles; the ints themselves are
// never read or written. An index that no test registers, such as 39, can therefore stand for an
// unknown window.
int g_windows[40];

// A module with one started stream whose renderer is the one under test.
struct RendererRig {
  // The member channels is built before this body runs, so it is in place when Init brings up the
  // stream. Stream id 4 is set before Init, and Last() is read right after Init so that it picks
  // up the channel of this rig.
  explicit RendererRig(platform::os::Clock* clock) {
    module = CreateVideoRender(1, &g_windows[0], kRenderTypeOpenGLES, 0);
    renderer = new ViERenderer(0, module, nullptr, clock);
    module->SetVieRenderer(renderer);
    renderer->SetStreamId(4);
    EXPECT_EQ(renderer->Init(), 0);
    channel = channels.Last();
    EXPECT_EQ(renderer->StartRender(), 0);
  }
  // This body runs before the members are destroyed, so channels outlives the module and the
  // stream that draws into its channel. The renderer was handed over through SetVieRenderer and is
  // not deleted here.
  ~RendererRig() { DestroyVideoRender(module); }
  ChannelScope channels;
  VideoRender* module = nullptr;
  ViERenderer* renderer = nullptr;
  RecordingChannel* channel = nullptr;
};

// The caller owns scratch and passes the same frame each time, so a buffer it has grown can serve
// the next delivery. The motion result is discarded.
void Deliver(ViERenderer* renderer, VideoFrame& frame, VideoFrame& scratch) {
  int32_t motion = -1;
  renderer->DeliverFrame(1, frame, scratch, 1, 0, &motion);
}

TEST(Renderer, DropReportAtMostOncePer1001Ms) {
  TraceScope trace;
  platform::os::ManualClock clock(100000000);
  RendererRig rig(&clock);
  rig.renderer->SetRenderFrameRate(10);
  VideoFrame frame;
  FillPattern(&frame, 16, 16, 0);
  VideoFrame scratch;
  int delivered = 0;
  for (int i = 0; i < 90; ++i) {  // 3 s at 30 frames per second
    // The clock moves only here, so the decimator and the report interval both see exact 33 ms
    // steps, 2970 ms in all, however fast the test runs.
    clock.AdvanceMs(33);
    Deliver(rig.renderer, frame, scratch);
    delivered++;
  }
  const int reached = static_cast<int>(rig.channel->PictureCount());
  // Drops are worked out from outside, as frames sent in minus pictures that reached the channel,
  // so the renderer's own counter can be checked against them below.
  const int dropped = delivered - reached;
  ASSERT_GT(dropped, 30) << "a 10 fps target must drop most of 30 fps";
  const std::vector<std::string> lines = trace.lines.Matching("Render Drop, num:");
  // Arrivals come every 33 ms, so the first one at least 1001 ms after a report is 31 frames
  // later, at 1023 ms. Two such gaps take 2046 of the 2970 ms and a third does not fit, so three
  // lines also mean that the first report comes without waiting out a full interval.
  EXPECT_EQ(lines.size(), 3u) << "one line per 1001 ms of arrival time over 3 s";
  long long reported = 0;
  for (const std::string& line : lines) {
    // The number starts four characters after the start of "num:", and atoll stops at the first
    // character that is not a digit, so text behind it does no harm.
    reported += std::atoll(line.substr(line.find("num:") + 4).c_str());
  }
  EXPECT_EQ(reported + rig.renderer->DropCountForTesting(), dropped)
      << "every drop is in a line or still counted for the next";
}

// The application sets the render frame rate on its thread while frames
// arrive on the provider's: the decimator's target and arrival history are
// shared between them (ThreadSanitizer reported it before they were
// guarded). The target still thins the frames as it does on one thread.
TEST(Renderer, FrameRateSetWhileFramesArrive) {
  platform::os::ManualClock clock(100000000);  // advanced by the delivering thread only
  RendererRig rig(&clock);
  rig.renderer->SetRenderFrameRate(10);
  VideoFrame frame;
  FillPattern(&frame, 16, 16, 0);
  // Opened after the first delivery, so the setter loop below begins only once frames are really
  // arriving.
  engine_test_waits::Latch delivering;
  std::atomic<bool> done{false};
  std::thread provider([&] {
    // The scratch frame belongs to the provider thread alone. The picture is captured by
    // reference, and the main thread leaves it alone until the join.
    VideoFrame scratch;
    for (int i = 0; i < 300; ++i) {  // 10 s at 30 frames per second
      clock.AdvanceMs(33);
      Deliver(rig.renderer, frame, scratch);
      if (i == 0) delivering.Open();
    }
    done = true;
  });
  ASSERT_TRUE(delivering.Wait());
  // The same rate again, as a settings refresh does: it writes the target
  // without the trace line a change brings.
  while (!done.load()) rig.renderer->SetRenderFrameRate(10);
  provider.join();
  // Read after the join, so the count is final. 300 frames at 33 ms are 9.9 s, which at 10 fps
  // gives about 99 pictures; the bounds leave some 20 on either side.
  const size_t shown = rig.channel->PictureCount();
  EXPECT_GE(shown, 80u) << "a 10 fps target keeps about a third of 30 fps";
  EXPECT_LE(shown, 120u) << "a 10 fps target keeps about a third of 30 fps";
}

TEST(Renderer, FramesHooksAndScratch) {
  platform::os::ManualClock clock(100000000);
  RendererRig rig(&clock);
  VideoFrame frame;
  FillPattern(&frame, 16, 8, 3);
  VideoFrame scratch;

  frame.rawType = kRawTypeNotRendered;
  // No target rate is set in this test, and each delivery comes 100 ms after the last.
  clock.AdvanceMs(100);
  Deliver(rig.renderer, frame, scratch);
  EXPECT_EQ(rig.channel->PictureCount(), 0u) << "raw type 20 is never drawn";

  // A hook that shrinks the picture and claims more bytes than the buffer.
  struct Hook : DataHook {
    void OutputHookData(DataHookFrame& f) override {
      ++calls;
      f.width = 8;
      f.height = 4;
      // An I420 picture of 16x8 takes 192 bytes. The claimed length lies beyond the buffer and
      // must be refused, while the smaller width and height set in the same call are still taken
      // over.
      f.length = f.size + 100;
    }
    int calls = 0;
  } hook;
  rig.renderer->SetRenderDataHook(&hook);
  frame.rawType = kRawTypeI420;
  clock.AdvanceMs(100);
  Deliver(rig.renderer, frame, scratch);
  ASSERT_EQ(rig.channel->PictureCount(), 1u);
  const SeenPicture seen = rig.channel->Pictures()[0];
  EXPECT_EQ(seen.width, 8u);
  EXPECT_EQ(seen.height, 4u);
  // The length stays at the 192 bytes of the original picture, although an 8x4 picture would need
  // only 48.
  EXPECT_EQ(seen.bytes.size(), 16u * 8 * 3 / 2) << "a length beyond the buffer is not taken";
  EXPECT_EQ(seen.bytes[0], 3) << "the picture is the frame's, copied into the scratch frame";

  // Type 985 goes straight to the stream, past the hooks.
  const int hookCalls = hook.calls;
  rig.renderer->DeliverFrameExt(kRenderSubStreamDirect, frame, 0);
  EXPECT_EQ(hook.calls, hookCalls);
  EXPECT_EQ(rig.channel->ext_frames.load(), 1);
}

TEST(Renderer, SteadyDeliveryAllocatesNothing) {
  platform::os::ManualClock clock(100000000);
  RendererRig rig(&clock);
  // The stream delivers to an external callback that keeps nothing (the
  // recording channel would allocate for its own log).
  struct Quiet : VideoRenderChannel {
    int32_t RenderFrame(uint32_t, VideoFrame&) override { return 0; }
    int32_t RenderFrameExt(uint32_t, int32_t, VideoFrame&) override { return 0; }
    int32_t RenderPixelBufferFrame(uint32_t, PixelBufferFrame&) override { return 0; }
    int32_t RenderTextureFrame(uint32_t, const ViETextureFrame&) override { return 0; }
    int32_t DisplayImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int32_t DisplayYuvImage(uint32_t, const uint8_t*, uint32_t, uint32_t) override { return 0; }
    int32_t SetStartImage(const VideoFrame&) override { return 0; }
    int32_t SetDisplayMode(int32_t, int32_t) override { return 0; }
    int32_t GetFrame(uint32_t) override { return 0; }
    int32_t SetKeepLastFrame(int32_t) override { return 0; }
    int32_t InitView(void*) override { return 0; }
    int32_t start() override { return 0; }
    int32_t stop() override { return 0; }
    int32_t set_image(uint32_t, int32_t, float, float, float, float) override { return 0; }
    int32_t SetNeedRemainFrame(int32_t) override { return 0; }
  } quiet;
  // The id must be the one the rig gave its stream, 4, or the callback would not be attached to
  // the stream under test.
  ASSERT_EQ(rig.module->AddExternalRenderCallback(4, &quiet), 0);
  VideoFrame frame;
  FillPattern(&frame, 1280, 720, 0);
  VideoFrame scratch;
  // The first deliveries may allocate, for instance to size the scratch frame for 1280x720. They
  // run before the counter exists, so only the steady state is measured.
  for (int i = 0; i < 3; ++i) {
    clock.AdvanceMs(40);
    Deliver(rig.renderer, frame, scratch);
  }
  // Counting starts where this object is built, so it has to stay below the warm-up, and anything
  // that allocates must stay out of the loop that follows.
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(40);
    Deliver(rig.renderer, frame, scratch);
  }
  EXPECT_EQ(scope.Count(), 0u);
}

TEST(RenderManager, ModuleAndStreamLimits) {
  ChannelScope channels;
  ViERenderManager manager(0);
  // Each module takes a window of its own, because a window already in use is refused for that
  // reason and would not fill the table.
  for (int i = 0; i < kRenderManagerMaxModules; ++i) {
    ASSERT_EQ(manager.CreateRenderer(&g_windows[i], kRenderTypeOpenGLES, 0), 0) << i;
  }
  EXPECT_EQ(manager.CreateRenderer(&g_windows[32], kRenderTypeOpenGLES, 0),
            kViERenderTooManyModules);
  // The table is still full here, yet the answer is that the window is in use, so that check wins
  // over the module limit.
  EXPECT_EQ(manager.CreateRenderer(&g_windows[0], kRenderTypeOpenGLES, 0), kViERenderWindowInUse);

  // The stream limit is counted on AddRenderStream: nine calls, with ids 100 to 108, succeed after
  // this one.
  ASSERT_NE(manager.CreateRenderStream(&g_windows[0]), nullptr);
  for (int s = 0; s < kRenderManagerMaxStreams; ++s) {
    ASSERT_NE(manager.AddRenderStream(100 + s, &g_windows[0]), nullptr) << "stream " << s;
  }
  EXPECT_EQ(manager.AddRenderStream(200, &g_windows[0]), nullptr) << "a 10th stream";
  EXPECT_EQ(manager.RemoveRenderStream(555, &g_windows[0]), 0) << "unknown stream: 0";
  EXPECT_EQ(manager.RemoveRenderStream(108, &g_windows[0]), 0);
  EXPECT_EQ(manager.RemoveRenderStream(1, &g_windows[39]), -1) << "unknown window";
  // A null target is refused and the module stays registered under its old window, which is why
  // the delete that follows still finds it.
  EXPECT_FALSE(manager.UpdateRenderStream(&g_windows[0], nullptr));
  EXPECT_EQ(manager.DeleteRenderer(&g_windows[0]), 0) << "deleted although streams remain";
  // The first delete has removed the window's entry, so a repeated one reports -1 as for an
  // unknown window.
  EXPECT_EQ(manager.DeleteRenderer(&g_windows[0]), -1);
  EXPECT_EQ(manager.ModuleCount(), kRenderManagerMaxModules - 1);
}

TEST(RenderManager, WindowChangeWhileTwoStreamsDraw) {
  // Two streams on one window, frames arriving on a delivery thread while
  // the window changes: every frame lands in a live channel.
  ChannelScope channels;
  ViERenderManager manager(0);
  ASSERT_EQ(manager.CreateRenderer(&g_windows[1], kRenderTypeOpenGLES, 0), 0);
  ViERenderer* renderer = manager.CreateRenderStream(&g_windows[1]);
  ASSERT_NE(renderer, nullptr);
  ASSERT_NE(manager.AddRenderStream(1, &g_windows[1]), nullptr);
  ASSERT_EQ(renderer->StartRender(), 0);
  ASSERT_NE(manager.AddRenderStream(2, &g_windows[1]), nullptr);
  ASSERT_EQ(renderer->StartRender(), 0);
  // The delivery thread calls the stream the renderer feeds, as the
  // renderer does after its decimator (which runs on the process clock).
  VideoRenderCallback* stream = renderer->RenderCallback();
  ASSERT_NE(stream, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  engine_test_waits::Latch some;
  std::thread delivery([&] {
    VideoFrame frame;
    while (!stop.load()) {
      // RenderFrame takes the frame by non-const reference, so it is filled anew on each pass and
      // nothing a call leaves in it carries over.
      FillPattern(&frame, 64, 32, 1);
      stream->RenderFrame(2, frame);
      if (++frames == 20) some.Open();
    }
  });
  // Waiting for the 20th frame makes sure the change below meets a stream in full flow, not a
  // thread that has yet to start.
  ASSERT_TRUE(some.Wait());
  EXPECT_TRUE(manager.UpdateRenderStream(&g_windows[1], &g_windows[2]));
  // Asked for after the update, so this is the channel made for the new window; the view check
  // confirms it.
  RecordingChannel* newest = channels.Last();
  EXPECT_EQ(newest->view(), &g_windows[2]);
  // The deadline bounds the wait: if no picture arrives, the loop ends and the count check below
  // fails instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + engine_test_waits::kGenerousWait;
  while (newest->PictureCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  stop.store(true);
  // The thread must be gone before DeleteRenderer, since it calls straight into a stream of that
  // module.
  delivery.join();
  EXPECT_TRUE(manager.WindowInUse(&g_windows[2]));
  EXPECT_GT(newest->PictureCount(), 0u) << "frames reach the new window's channel";
  // After the change the module is found under the new window, so this is the address to delete it
  // by.
  EXPECT_EQ(manager.DeleteRenderer(&g_windows[2]), 0);
}

// The window size, splice frame, user count and merge thread are static state shared by all
// channels, so each test starts by setting the sizes again. A window of 1280x720 maps onto a
// splice frame of 1920x1080, a factor of 1.5 both ways.
class Merging : public ::testing::Test {
 protected:
  void SetUp() override {
    ViEFrameMergeBase::SetWindowResolution(1280, 720, 1920, 1080);
  }
  static void Splice(VideoFrame* copy) {
    EXPECT_EQ(ViEFrameMergeBase::CopySpliceFrame(copy), 0);
  }
  // Luma rows are packed with no padding, so a row is exactly width bytes long.
  static uint8_t Y(const VideoFrame& f, uint32_t x, uint32_t y) {
    return f.Buffer()[static_cast<size_t>(y) * f.width + x];
  }
  // The U plane follows the luma plane at half the width and height; x and y are given in luma
  // samples. In a 1920x1080 frame, (1200, 100) is at 2073600 + 50 * 960 + 600 = 2122200.
  static uint8_t U(const VideoFrame& f, uint32_t x, uint32_t y) {
    return f.Buffer()[static_cast<size_t>(f.width) * f.height +
                      static_cast<size_t>(y / 2) * (f.width / 2) + x / 2];
  }
};

TEST_F(Merging, GalleryGeometry) {
  ViEFrameMergeBase channel(1, 1);
  ASSERT_EQ(ViEFrameMergeBase::MergeSetUp(), 0);
  VideoFrame picture;
  FillPattern(&picture, 640, 480, 0);
  // A flat picture so every placed sample is easy to tell from the blank.
  memset(picture.Buffer(), 200, 640 * 480);
  // Scaled by 1.5 this is 960,0 with 960x540. A 4:3 picture 540 high is 720 wide, which leaves 240
  // columns, 120 on each side, so it starts at 960 + 120 = 1080 and its last column is 1799.
  MergePosition position{640, 0, 640, 360};
  channel.DeliverFrameEx(&picture, &position, 0);
  const MergeFittedPosition& fitted = channel.Fitted();
  EXPECT_EQ(fitted.x, 1080u);
  EXPECT_EQ(fitted.y, 0u);
  EXPECT_EQ(fitted.width, 720u);
  EXPECT_EQ(fitted.height, 540u);
  VideoFrame splice;
  Splice(&splice);
  ASSERT_EQ(splice.width, 1920u);
  EXPECT_EQ(Y(splice, 1079, 10), kMergeBlankLuma) << "left margin of the rectangle";
  EXPECT_EQ(Y(splice, 1080, 0), 200);
  EXPECT_EQ(Y(splice, 1799, 539), 200);
  EXPECT_EQ(Y(splice, 1800, 10), kMergeBlankLuma) << "right margin";
  EXPECT_EQ(Y(splice, 1200, 540), kMergeBlankLuma) << "below the rectangle";
  // The memset above covers only the luma plane, so the chroma expected here is what FillPattern
  // wrote.
  EXPECT_EQ(U(splice, 1200, 100), 100);
  EXPECT_EQ(U(splice, 1000, 100), kMergeBlankChroma);

  // Moving the rectangle blanks the old place before drawing at the new one.
  MergePosition moved{0, 360, 640, 360};
  channel.DeliverFrameEx(&picture, &moved, 0);
  VideoFrame after;
  Splice(&after);
  EXPECT_EQ(Y(after, 1200, 100), kMergeBlankLuma);
  EXPECT_EQ(U(after, 1200, 100), kMergeBlankChroma);
  EXPECT_EQ(Y(after, 200, 600), 200);
}

TEST_F(Merging, PositionsOutsideTheWindowAreRefused) {
  TraceScope trace;
  ViEFrameMergeBase channel(2, 1);
  ASSERT_EQ(ViEFrameMergeBase::MergeSetUp(), 0);
  VideoFrame picture;
  FillPattern(&picture, 64, 48, 0);
  memset(picture.Buffer(), 200, 64 * 48);
  VideoFrame before;
  // Copied before any refused delivery, as the reference for the byte comparison at the end.
  Splice(&before);
  // The first entry ends at 1000 + 640 = 1640, beyond 1280, and the second at 700 + 100 = 800,
  // beyond 720. In the last, 0x80000000 * 1920 is a multiple of 2^32, so a 32-bit product would be
  // 0 and pass for an empty rectangle inside the frame.
  const MergePosition bad[] = {
      {1000, 0, 640, 360},                    // right edge beyond the window
      {0, 700, 100, 100},                     // bottom edge beyond the window
      {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 100},     // values whose products overflow 32 bits
      {0, 0, 0x80000000u, 0x80000000u},
  };
  for (const MergePosition& p : bad) channel.DeliverFrameEx(&picture, &p, 0);
  // The text has to match the trace line letter for letter, including its spelling.
  EXPECT_EQ(trace.lines.Count("ePostion exceeds the range of m_spliceYuvFrame!"), 4);
  VideoFrame after;
  Splice(&after);
  ASSERT_EQ(after.Length(), before.Length());
  EXPECT_EQ(0, memcmp(after.Buffer(), before.Buffer(), before.Length()))
      << "a refused position leaves the splice frame as it was";

  // With sizes of zero there is nothing to scale by, so even a position that would otherwise fit
  // is turned away, with a trace line of its own.
  ViEFrameMergeBase::SetWindowResolution(0, 0, 0, 0);
  MergePosition fine{0, 0, 64, 48};
  channel.DeliverFrameEx(&picture, &fine, 0);
  EXPECT_EQ(trace.lines.Count("m_spliceWidth == 0 || m_spliceHeight == 0"), 1);
}

TEST_F(Merging, ThreadDeliversAndLastChannelCleansUp) {
  struct Receiver : ViEFrameCallback {
    void DeliverFrame(int32_t id, VideoFrame& frame, VideoFrame&, int32_t, int32_t,
                      int32_t*) override {
      // Runs on the merge thread, hence the atomics and the latch. Only full-size frames under the
      // registered id count, and waiting for the second shows that the thread keeps delivering.
      if (frame.width == 1920 && id == 77 && ++frames == 2) got.Open();
    }
    void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
    void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
    void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
    void DelayChanged(int32_t, int32_t) override {}
    int32_t GetObserverValue(int32_t*) override { return 0; }
    int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
    void ProviderDestroyed(int32_t id) override { gone = id; }
    std::atomic<int> frames{0};
    std::atomic<int> gone{-1};
    engine_test_waits::Latch got;
  } receiver;
  {
    // Users are counted by construction, and the thread object already exists before
    // StartMergeThread. Leaving this block destroys b, then a, and the last one out takes the
    // shared state down.
    ViEFrameMergeBase a(1, 1);
    ViEFrameMergeBase b(2, 1);
    EXPECT_EQ(ViEFrameMergeBase::MergeUsers(), 2u);
    EXPECT_TRUE(ViEFrameMergeBase::MergeThreadExists());
    ASSERT_EQ(ViEFrameMergeBase::MergeSetUp(), 0);
    ASSERT_EQ(ViEFrameMergeBase::RegisterFrameCallbackEx(77, &receiver), 0);
    ASSERT_EQ(ViEFrameMergeBase::StartMergeThread(), 0);
    ASSERT_TRUE(receiver.got.Wait()) << "the merge thread hands the splice frame over";
    // The receiver is told before this call returns, so its id can be checked at once.
    // Deregistering comes while the thread still runs.
    ASSERT_EQ(ViEFrameMergeBase::DeregisterFrameCallbackEx(&receiver), 0);
    EXPECT_EQ(receiver.gone.load(), 77) << "the renderer hears that its provider is gone";
    ASSERT_EQ(ViEFrameMergeBase::StopMergeThread(), 0);
  }
  EXPECT_EQ(ViEFrameMergeBase::MergeUsers(), 0u);
  EXPECT_FALSE(ViEFrameMergeBase::MergeThreadExists());
  // Both start at 1, so the zeros below prove that WindowSize wrote them.
  uint32_t w = 1;
  uint32_t h = 1;
  ViEFrameMergeBase::WindowSize(&w, &h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
  VideoFrame none;
  EXPECT_EQ(ViEFrameMergeBase::CopySpliceFrame(&none), -1) << "the splice frame went too";
}

}  // namespace
}  // namespace vie_render_test

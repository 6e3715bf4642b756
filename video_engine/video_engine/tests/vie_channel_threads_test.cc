// The decode channel's "DeliverToRender" thread on real threads (run under
// ThreadSanitizer by scripts/tsan.sh): it carries its name, delivers what
// the decoding thread hands over, stops with the channel, and hooks can be
// swapped while pictures flow without a call reaching a removed hook, and
// a renderer's callback holds up no call of the decoding side.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "video_engine/system/pixel_buffer_frame.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/video_engine/tests/vie_channel_test_support.h"
#include "video_engine/video_engine/vie_channel.h"

namespace vie_channel_threads_test {

using namespace oxe_engine;
using engine_test_waits::Latch;
using vie_channel_support::FillI420;
using vie_channel_support::RecordingRenderer;
using vie_channel_support::VirtualEvent;

// Opens its latch when the picture with the awaited time stamp arrives, and
// keeps the name of the thread that delivered.
class AwaitingRenderer : public RecordingRenderer {
 public:
  void OnPicture(VideoFrame& frame) override {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    threadName = name;
    if (frame.timeStamp == awaited.load()) arrived.Open();
  }
  std::string threadName;  // under the renderer's mutex
  std::atomic<uint32_t> awaited{0};
  Latch arrived;
};

TEST(ViEChannelThreads, DeliverToRenderIsNamedDeliversTheNewestAndStopsWithTheChannel) {
  AwaitingRenderer renderer;
  ViEChannel* channel = new ViEChannel(5, 1, 1, nullptr, kViEChannelDecoder, 0);
  ASSERT_EQ(0, channel->Init());
  ASSERT_EQ(0, channel->RegisterFrameCallback(1, &renderer));
  VideoFrame decoded;
  constexpr uint32_t kLast = 40;
  renderer.awaited.store(kLast);
  for (uint32_t i = 1; i <= kLast; ++i) {
    if (decoded.Buffer() == nullptr) FillI420(decoded, 64, 48, 100, 128, 128);
    decoded.SetLength(64 * 48 * 3 / 2);
    decoded.width = 64;
    decoded.height = 48;
    decoded.timeStamp = i;
    ASSERT_EQ(0, channel->FrameToRender(decoded));
  }
  ASSERT_TRUE(renderer.arrived.Wait());
  {
    std::lock_guard<std::mutex> hold(renderer.mutex);
    EXPECT_EQ(std::string(kDeliverToRenderThreadName), renderer.threadName);
    // Pictures arrive in order; some may have collapsed into newer ones.
    for (size_t i = 1; i < renderer.pictures.size(); ++i) {
      EXPECT_LE(renderer.pictures[i - 1].timeStamp, renderer.pictures[i].timeStamp);
    }
  }
  channel->DeregisterFrameCallback(&renderer);
  // Ends the thread waiting in its pass at once, not after its 1000 ms.
  delete channel;
}

// Counts calls that arrive after its deregistration returned.
class GuardedHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame&) override {
    calls.fetch_add(1);
    if (removed.load()) late.fetch_add(1);
  }
  std::atomic<int> calls{0};
  std::atomic<int> late{0};
  std::atomic<bool> removed{false};
};

TEST(ViEChannelThreads, HooksSwappedWhilePicturesFlowAreNeverCalledAfterRemoval) {
  RecordingRenderer renderer;
  ViEChannel channel(6, 1, 1, nullptr, kViEChannelDecoder, 0);
  ASSERT_EQ(0, channel.Init());
  channel.RegisterFrameCallback(1, &renderer);
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  GuardedHook hooks[2];
  std::thread swapper([&] {
    for (int round = 0; !done.load() || round < 4; ++round) {
      GuardedHook& hook = hooks[round % 2];
      hook.removed.store(false);
      channel.RegisterDecodedDataI420Hook(&hook);
      channel.RegisterDecodedDataBgraHook(&hook);
      channel.DeregisterDecodedDataBgraHook();
      channel.DeregisterDecodedDataI420Hook();
      hook.removed.store(true);
      rounds.fetch_add(1);
    }
  });
  VideoFrame decoded;
  // Pictures keep coming until the swapper has gone round a few times.
  for (uint32_t i = 1; i < 200 || rounds.load() < 20; ++i) {
    if (decoded.Buffer() == nullptr) FillI420(decoded, 32, 16, 100, 128, 128);
    decoded.SetLength(32 * 16 * 3 / 2);
    decoded.width = 32;
    decoded.height = 16;
    decoded.timeStamp = i;
    ASSERT_EQ(0, channel.FrameToRender(decoded));
  }
  done.store(true);
  swapper.join();
  EXPECT_EQ(0, hooks[0].late.load());
  EXPECT_EQ(0, hooks[1].late.load());
  channel.DeregisterFrameCallback(&renderer);
}

// Holds the delivering thread inside the renderer, as an application's size
// callback or render hook would, until released; then notes what the
// picture it was handed holds, and records it.
class HoldingRenderer : public RecordingRenderer {
 public:
  void DeliverFrame(int32_t id, VideoFrame& frame, VideoFrame& extra, int32_t sources,
                    int32_t reserved, int32_t* motion) override {
    if (hold.exchange(false)) {
      inside.Open();
      released = release.Wait();
      heldLength = frame.Length();
      heldLuma = frame.Length() != 0 ? frame.Buffer()[0] : 0;
    }
    RecordingRenderer::DeliverFrame(id, frame, extra, sources, reserved, motion);
  }
  std::atomic<bool> hold{false};
  Latch inside;
  Latch release;
  bool released = false;
  uint32_t heldLength = 0;
  uint8_t heldLuma = 0;
};

TEST(ViEChannelThreads, ARenderCallbackHoldsUpNoCallOfTheDecodingSide) {
  // The application's render callbacks run on "DeliverToRender" and may
  // take as long as they like, or wait for the application's own decoding
  // thread; that thread's calls must not wait for them. Each row: the
  // delivery that is held (a fresh picture, or the stall's re-delivery of
  // the last one) x what the decoding side calls meanwhile.
  enum class Held { kFreshPicture, kStallRedelivery };
  enum class Call { kHandOverNext, kCopyLast, kSwitchToPixelBuffers };
  struct Row {
    const char* name;
    Held held;
    Call call;
  };
  const Row rows[] = {
      {"fresh picture / next picture handed over", Held::kFreshPicture, Call::kHandOverNext},
      {"fresh picture / last picture copied", Held::kFreshPicture, Call::kCopyLast},
      {"fresh picture / switch to pixel buffers", Held::kFreshPicture,
       Call::kSwitchToPixelBuffers},
      {"stall re-delivery / next picture handed over", Held::kStallRedelivery,
       Call::kHandOverNext},
      {"stall re-delivery / last picture copied", Held::kStallRedelivery, Call::kCopyLast},
      {"stall re-delivery / switch to pixel buffers", Held::kStallRedelivery,
       Call::kSwitchToPixelBuffers},
  };
  constexpr uint32_t kBytes = 64 * 48 * 3 / 2;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vcm_fakes::AtomicClock clock(1000000);
    ViEChannelOptions options;
    options.clock = &clock;
    options.deliverEvent = new VirtualEvent(&clock);
    options.manualDelivery = true;
    HoldingRenderer renderer;
    ViEChannel channel(9, 1, 1, nullptr, kViEChannelDecoder, 0, options);
    ASSERT_EQ(0, channel.Init());
    ASSERT_EQ(0, channel.RegisterFrameCallback(1, &renderer));
    VideoFrame decoded;
    FillI420(decoded, 64, 48, 101, 128, 128);
    decoded.timeStamp = 1;
    ASSERT_EQ(0, channel.FrameToRender(decoded));
    if (row.held == Held::kStallRedelivery) channel.DeliverFrameToRender();
    renderer.hold.store(true);
    // With no picture waiting the virtual deliver event times out at once,
    // and the pass re-delivers the last picture.
    std::thread render([&] { channel.DeliverFrameToRender(); });
    ASSERT_TRUE(renderer.inside.Wait());

    Latch returned;
    int32_t answer = -2;
    VideoFrame copy;
    std::thread decoding([&] {
      switch (row.call) {
        case Call::kHandOverNext:
          FillI420(decoded, 64, 48, 102, 128, 128);
          decoded.timeStamp = 2;
          answer = channel.FrameToRender(decoded);
          break;
        case Call::kCopyLast:
          answer = channel.LastPicture(&copy);
          break;
        case Call::kSwitchToPixelBuffers: {
          PixelBufferFrame pixels;
          pixels.m_width = 64;
          pixels.m_height = 48;
          answer = channel.FrameToRender(pixels);
          break;
        }
      }
      returned.Open();
    });
    const bool inTime = returned.Wait(std::chrono::seconds(10));
    renderer.release.Open();
    render.join();
    decoding.join();
    EXPECT_TRUE(inTime) << "the decoding side's call did not return while a render callback ran";
    ASSERT_TRUE(renderer.released);
    EXPECT_EQ(0, answer);
    // Whatever the decoding side did, the picture in the renderer's hands
    // stayed whole.
    EXPECT_EQ(kBytes, renderer.heldLength);
    EXPECT_EQ(101, renderer.heldLuma);
    const size_t delivered = renderer.Count();
    VideoFrame last;
    switch (row.call) {
      case Call::kHandOverNext:
        channel.DeliverFrameToRender();
        ASSERT_EQ(delivered + 1, renderer.Count());
        EXPECT_EQ(2u, renderer.pictures.back().timeStamp);
        EXPECT_EQ(102, renderer.pictures.back().firstByte);
        break;
      case Call::kCopyLast:
        ASSERT_EQ(kBytes, copy.Length());
        EXPECT_EQ(101, copy.Buffer()[0]);
        break;
      case Call::kSwitchToPixelBuffers:
        // The software picture is gone: no copy, and the render thread's
        // next pass (woken for it) wipes it instead of delivering it.
        EXPECT_EQ(-1, channel.LastPicture(&last));
        channel.DeliverFrameToRender();
        EXPECT_EQ(delivered, renderer.Count());
        break;
    }
    channel.DeregisterFrameCallback(&renderer);
  }
}

}  // namespace vie_channel_threads_test

// The decode channel's "DeliverToRender" thread on real threads (run under
// ThreadSanitizer by scripts/tsan.sh): it carries its name, delivers what
// the decoding thread hands over, stops with the channel, and hooks can be
// swapped while pictures flow without a call reaching a removed hook.
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/system/thread_wrapper.h"
#include "video_engine/video_engine/tests/vie_channel_test_support.h"
#include "video_engine/video_engine/vie_channel.h"

namespace vie_channel_threads_test {

using namespace oxe_engine;
using engine_test_waits::Latch;
using vie_channel_support::FillI420;
using vie_channel_support::RecordingRenderer;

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

}  // namespace vie_channel_threads_test

// The render module's render-fail and render-lost receivers replaced while
// a report to them is in flight on the render main queue, and the receiver
// of that report takes the module's lock (as the module's own downgrade
// handling does, and as the application's notification does when it calls
// a render function): the replacement waits for the report without holding
// the module lock, so both return.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "support/testing/wait_until.h"
#include "video_engine/video_render/render_event_relay.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render.h"
#include "video_engine/video_render/video_render_impl.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace render_notify_removal_test {
namespace {

using namespace oxe_engine;
using render_test_support::RecordingChannel;

// The relay the module's renderer hands its channels (the last one made).
std::mutex g_relay_mutex;
std::shared_ptr<RenderEventRelay> g_relay;

class RelayKeepingChannel : public RecordingChannel {
 public:
  explicit RelayKeepingChannel(uint32_t id) : RecordingChannel(id) {}
  void SetEventRelay(const std::shared_ptr<RenderEventRelay>& relay) override {
    std::lock_guard<std::mutex> hold(g_relay_mutex);
    g_relay = relay;
  }
};

VideoRenderChannel* MakeRelayKeepingChannel(uint32_t streamId) {
  return new RelayKeepingChannel(streamId);
}
bool NoGpu() { return false; }

std::shared_ptr<RenderEventRelay> KeptRelay() {
  std::lock_guard<std::mutex> hold(g_relay_mutex);
  return g_relay;
}

// The receiver of the first report: it waits for `release`, then takes the
// module's lock through one of the module's functions.
struct HeldReceiver : RenderFailNotify, RenderLost {
  VideoRender* module = nullptr;
  std::atomic<int32_t> reports{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<bool> returned{false};
  void Take() {
    if (reports.fetch_add(1) != 0) return;
    entered.CountDown();
    release.Wait(rtc_testing::kPatienceMs);
    (void)module->GetRenderMode();
    returned.store(true);
  }
  void RenderFail(int32_t) override { Take(); }
  void RenderLostNotify(uint32_t) override { Take(); }
};

class RenderNotifyRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    RenderChannelCreators creators;
    creators.createGpuChannel = &MakeRelayKeepingChannel;
    creators.createGlesChannel = &MakeRelayKeepingChannel;
    creators.gpuAvailable = &NoGpu;
    InstallRenderChannelCreators(&creators);
    queue_ = AcquireRenderMainQueue();
    ASSERT_NE(queue_, nullptr);
  }
  void TearDown() override {
    DrainRenderMainQueue();
    ReleaseRenderMainQueue(queue_);
    InstallRenderChannelCreators(nullptr);
    std::lock_guard<std::mutex> hold(g_relay_mutex);
    g_relay.reset();
  }

  platform::SerialQueue* queue_ = nullptr;
};

TEST_F(RenderNotifyRemoval, AReceiverRemovedWhileItsReportTakesTheModuleLock) {
  struct Case {
    const char* name;
    int32_t (*attach)(VideoRender* module, HeldReceiver* receiver);
    int32_t (*remove)(VideoRender* module);
    bool (*report)(RenderEventRelay* relay);
  } cases[] = {
      {"render fail",
       [](VideoRender* m, HeldReceiver* r) { return m->RegisterRenderFailNotify(r); },
       [](VideoRender* m) { return m->DeRegisterRenderFailNotify(); },
       [](RenderEventRelay* relay) { return relay->ReportFail(2, kRenderFailContext); }},
      {"render lost",
       [](VideoRender* m, HeldReceiver* r) { return m->RegisterRenderLost(r); },
       [](VideoRender* m) { return m->DeregisterRenderLost(); },
       [](RenderEventRelay* relay) { return relay->ReportSurfaceLost(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int window = 0;
    VideoRender* module = CreateVideoRender(1, &window, kRenderTypeOpenGLES, 0);
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->AddIncomingRenderStream(2, 0, 0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    std::shared_ptr<RenderEventRelay> relay = KeptRelay();
    ASSERT_NE(relay, nullptr) << "the stream's channel was given no relay";
    HeldReceiver receiver;
    receiver.module = module;
    ASSERT_EQ(c.attach(module, &receiver), 0);
    ASSERT_TRUE(c.report(relay.get()));
    ASSERT_TRUE(receiver.entered.Wait(rtc_testing::kPatienceMs)) << "the report never came";

    std::atomic<int32_t> removed{-1};
    std::atomic<bool> removal_done{false};
    std::thread remover([&] {
      removed.store(c.remove(module));
      removal_done.store(true);
    });
    // The removal waits for the report held in its receiver.
    const bool waited = rtc_testing::WaitUntil([&] { return relay->WaitingForTesting() == 1; });
    receiver.release.CountDown();
    const bool ended =
        rtc_testing::WaitUntil([&] { return removal_done.load() && receiver.returned.load(); });
    if (!ended) {
      remover.detach();
      ADD_FAILURE() << c.name << ": deadlock: the removal and the report taking the module lock "
                                 "never returned";
      fflush(stdout);
      std::abort();
    }
    remover.join();
    EXPECT_TRUE(waited) << "the removal did not wait for the report in flight";
    EXPECT_EQ(removed.load(), 0);
    ASSERT_TRUE(c.report(relay.get()));
    DrainRenderMainQueue();
    EXPECT_EQ(receiver.reports.load(), 1) << "a removed receiver was told again";
    DestroyVideoRender(module);
    DrainRenderMainQueue();
  }
}

}  // namespace
}  // namespace render_notify_removal_test

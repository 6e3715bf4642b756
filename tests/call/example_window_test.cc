// The example caller's video windows against the real layer. A window is
// the application's memory, and the layer's render thread draws into it
// until the close of the stream (the far side's window) or of the capture
// (the self-view) has removed the render, on the layer's video thread. The
// example waits a bounded time for that close; when the close takes longer
// (a draw in progress, a starved thread) the windows must stay until
// MEDIA_Uninit has returned, or the render thread draws into freed memory
// and the close, then MEDIA_Uninit, wait for it forever.
//
// The session shows its own camera: its packets are carried back into it
// by a thread of the test, so its far window is drawn into like a call's.
// A present sink on one window's view holds the render thread inside one
// draw while the example stops its video, which makes the slow close
// certain instead of rare.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "examples/loopback_call/endpoint_video.h"
#include "media/api/rtc_media_api.h"
#include "platform/camera/virtual_camera_api.h"
#include "platform/graphics/render_view.h"
#include "platform/os/serial_queue.h"
#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"

namespace example_window_test {

// Carries the session's packets back into it, on a thread of its own: the
// layer's send function must not call into the layer.
class PacketLoop {
 public:
  explicit PacketLoop(uint32_t session) : session_(session) {
    Current() = this;
    thread_ = std::thread([this] { Run(); });
  }
  ~PacketLoop() { Stop(); }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(CurrentLock());
    Current() = nullptr;
  }

  static long Send(uint32_t, uint32_t kind, const uint8_t* data, uint32_t len) {
    std::lock_guard<std::mutex> hold(CurrentLock());
    if (Current() != nullptr && data != nullptr) Current()->Push(kind, data, len);
    return static_cast<long>(len);
  }

 private:
  struct Packet {
    uint32_t kind = 0;
    std::vector<uint8_t> bytes;
  };
  static PacketLoop*& Current() {
    static PacketLoop* current = nullptr;
    return current;
  }
  static std::mutex& CurrentLock() {
    static std::mutex lock;
    return lock;
  }
  void Push(uint32_t kind, const uint8_t* data, uint32_t len) {
    std::lock_guard<std::mutex> hold(lock_);
    if (stop_) return;
    packets_.push_back(Packet{kind, std::vector<uint8_t>(data, data + len)});
    wake_.notify_one();
  }
  void Run() {
    std::unique_lock<std::mutex> hold(lock_);
    while (true) {
      wake_.wait(hold, [this] { return stop_ || !packets_.empty(); });
      if (stop_) return;
      Packet packet = std::move(packets_.front());
      packets_.pop_front();
      hold.unlock();
      MEDIA_RecvPacket(session_, packet.kind, packet.bytes.data(),
                       static_cast<uint32_t>(packet.bytes.size()));
      hold.lock();
    }
  }

  const uint32_t session_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Packet> packets_;
  bool stop_ = false;
  std::thread thread_;
};

// Holds the render thread inside the first picture it presents into the
// view until Release.
class HeldDraw : public platform::graphics::RenderPresentSink {
 public:
  void OnPresented(const platform::graphics::PresentedPicture&) override {
    std::unique_lock<std::mutex> hold(lock_);
    if (held_) return;
    held_ = true;
    entered_.notify_all();
    released_.wait(hold, [this] { return release_; });
  }
  bool WaitEntered(uint32_t boundMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return entered_.wait_for(hold, std::chrono::milliseconds(boundMs), [this] { return held_; });
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    release_ = true;
    released_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable entered_;
  std::condition_variable released_;
  bool held_ = false;
  bool release_ = false;
};

constexpr uint32_t kSsrc = 0x5A5A0010u;

loopback::VideoEndpointConfig ShowOwnCamera(const std::string& dir) {
  loopback::VideoEndpointConfig c;
  c.on = true;
  c.side = 'A';
  c.farSide = 'A';
  c.width = c.farWidth = 320;
  c.height = c.farHeight = 180;
  c.receivedPrefix = dir + "a_received";
  c.selfViewY4m = dir + "a_self.y4m";
  c.srtp = false;
  // The call starts now, on the clock the layer stamps its pictures with.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  c.callStartUs = static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
  c.localSsrc = kSsrc;
  c.remoteSsrc = kSsrc;
  // Any bound runs out: the close cannot end while a draw is held.
  c.closeWaitMs = 50;
  return c;
}

// Which window's draw is held: the far side's (removed by the stream's
// close) or the self-view (removed by the capture's close).
struct HeldWindowCase {
  const char* name;
  bool selfView;
};

const HeldWindowCase kHeldWindowCases[] = {
    {"FarWindow", false},
    {"SelfView", true},
};

}  // namespace example_window_test

namespace ewt = example_window_test;

class ExampleWindowTest : public ::testing::TestWithParam<ewt::HeldWindowCase> {};

// The close waits for the draw in progress, so it does not finish within
// the example's bound; the windows must still be there when StopVideo
// returns, and go only after MEDIA_Uninit, which finishes the close.
TEST_P(ExampleWindowTest, WindowsOutliveAVideoCloseThatDidNotFinishInTime) {
  const ewt::HeldWindowCase& c = GetParam();
  rtc_testing::TempDir dir("example_window");
  ASSERT_FALSE(dir.path().empty());
  const int32_t queueThreadsBefore = platform::SerialQueueLiveThreads();
  MEDIA_INIT_PARAMS init;
  std::memset(&init, 0, sizeof(init));
  init.bVideoEnable = 1;
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  uint32_t session = 0;
  ASSERT_EQ(MEDIA_CreateSessionByType(&session, 1), 0u);
  std::string error;
  ASSERT_TRUE(loopback::PrepareVideo(ewt::ShowOwnCamera(dir.dir()), &error)) << error;
  void* const windows[] = {loopback::FarVideoWindow(), loopback::SelfViewWindow()};
  ASSERT_NE(windows[0], nullptr);
  ASSERT_NE(windows[1], nullptr);
  // The example's windows are the platform's views.
  auto* view = static_cast<platform::graphics::RenderView*>(windows[c.selfView ? 1 : 0]);
  ewt::HeldDraw held;
  view->SetPresentSink(&held);
  ewt::PacketLoop loop(session);
  ASSERT_TRUE(loopback::StartVideo(session, &ewt::PacketLoop::Send, &error)) << error;
  ASSERT_TRUE(held.WaitEntered(rtc_testing::kPatienceMs)) << "the layer never drew into the window";

  std::vector<std::string> files;
  loopback::StopVideo(session, &files, &error);
  EXPECT_FALSE(MEDIA_IsStreamClosed(session, MEDIA_TYPE_VIDEO) == 1 &&
               MEDIA_IsCaptureClosed(session) == 1)
      << "the close finished while a draw was held";
  for (void* window : windows) {
    EXPECT_EQ(VCAMERA_GetRenderCounts(window, nullptr, nullptr, nullptr), VCAMERA_OK)
        << "StopVideo freed a window while the layer's render thread was drawing into one";
  }

  // The rest of the example's stop, in its order; the layer finishes the
  // close once the draw ends.
  loop.Stop();
  MEDIA_DeleteSession(session);
  std::future<uint32_t> uninit = std::async(std::launch::async, [] { return MEDIA_Uninit(); });
  held.Release();
  ASSERT_EQ(uninit.wait_for(std::chrono::milliseconds(rtc_testing::kPatienceMs)),
            std::future_status::ready)
      << "MEDIA_Uninit did not return once the draw ended";
  EXPECT_EQ(uninit.get(), 0u);
  EXPECT_TRUE(rtc_testing::WaitUntil([&] {
    return platform::SerialQueueLiveThreads() <= queueThreadsBefore;
  })) << "the render thread outlived MEDIA_Uninit";
  view->SetPresentSink(nullptr);
  loopback::ReleaseVideoWindows();
  for (void* window : windows) {
    EXPECT_EQ(VCAMERA_GetRenderCounts(window, nullptr, nullptr, nullptr), VCAMERA_ERR_WINDOW)
        << "the windows are released once the layer is down";
  }
}

INSTANTIATE_TEST_SUITE_P(HeldDraw, ExampleWindowTest, ::testing::ValuesIn(ewt::kHeldWindowCases),
                         [](const ::testing::TestParamInfo<ewt::HeldWindowCase>& info) {
                           return std::string(info.param.name);
                         });

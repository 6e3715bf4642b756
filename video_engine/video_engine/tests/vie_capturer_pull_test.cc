// The capturer over an application frame source: the capture thread pulls
// each frame, refuses frames that do not fit the configuration taken at
// StartCapture, delivers the accepted ones in order, and stops promptly
// while the source has nothing. FrameToRender delivers on the caller's
// thread, also while the capture thread delivers.
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/vie_capturer.h"

namespace vie_capturer_pull_test {
namespace {

using namespace oxe_engine;

constexpr int32_t kPullCaptureId = 7;
constexpr int32_t kPullEngineId = 1;
constexpr int32_t kI420 = 0;
constexpr int32_t kYV12 = 1;

// One answer of the source: a frame of the given size and type whose every
// byte is `fill`, or no frame.
struct SourceAnswer {
  bool frame;
  int32_t width;
  int32_t height;
  int32_t rawType;
  uint8_t fill;
};

// Answers from a script, then `tail` forever (no frame by default).
class ScriptedSource : public CaptureFrameSource {
 public:
  int32_t GetFrame(CaptureDeviceSettings* settings, uint8_t* buffer, uint32_t capacity) override {
    SourceAnswer answer = tail;
    {
      std::lock_guard<std::mutex> hold(mutex);
      if (!script.empty()) {
        answer = script.front();
        script.pop_front();
      }
    }
    calls.fetch_add(1);
    if (calls.load() == 3) asked.CountDown();
    if (!answer.frame) return 1;
    // A frame larger than the buffer is cut to it but reported whole: the
    // capturer must refuse it, not read past the buffer.
    const uint32_t bytes = static_cast<uint32_t>(answer.width * answer.height * 3 / 2);
    if (buffer == nullptr) return 1;
    std::memset(buffer, answer.fill, bytes < capacity ? bytes : capacity);
    settings->width = answer.width;
    settings->height = answer.height;
    settings->rawVideoType = answer.rawType;
    return 0;
  }

  std::mutex mutex;
  std::deque<SourceAnswer> script;
  SourceAnswer tail{false, 0, 0, kI420, 0};
  std::atomic<int> calls{0};
  rtc_thread::Latch asked{1};
};

struct Delivered {
  uint32_t width;
  uint32_t height;
  uint8_t luma;
  std::thread::id thread;
};

class PullCallback : public ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    std::lock_guard<std::mutex> hold(mutex);
    frames.push_back({frame.width, frame.height, frame.Length() != 0 ? frame.Buffer()[0] : uint8_t{0},
                      std::this_thread::get_id()});
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  std::vector<Delivered> Frames() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames;
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }

  std::mutex mutex;
  std::vector<Delivered> frames;
};

class PullCapturerTest : public ::testing::Test {
 protected:
  // A started capturer over `source_`, configured for width x height of
  // `rawType`, delivering to `callback_`.
  ViECapturer* Start(int32_t width, int32_t height, int32_t rawType) {
    capturer_ = ViECapturer::CreateViECapture(kPullCaptureId, kPullEngineId, &source_, nullptr, 0,
                                              &clock_);
    if (capturer_ == nullptr) return nullptr;
    ViECaptureFormat format;
    format.width = width;
    format.height = height;
    format.maxFPS = 30;
    format.rawType = rawType;
    EXPECT_EQ(capturer_->SetCaptureParam(format), 0);
    EXPECT_EQ(capturer_->RegisterFrameCallback(0, &callback_), 0);
    EXPECT_EQ(capturer_->StartCapture(), 0);
    return capturer_;
  }
  void TearDown() override {
    if (capturer_ != nullptr) capturer_->DeregisterFrameCallback(&callback_);
    delete capturer_;
  }

  vci_testing::TraceLines trace_;
  platform::os::ManualClock clock_{1700000000000000};
  ScriptedSource source_;
  PullCallback callback_;
  ViECapturer* capturer_ = nullptr;
};

TEST_F(PullCapturerTest, CreatedExternalWithItsThreadRunning) {
  ViECapturer* capturer = Start(64, 48, kI420);
  ASSERT_NE(capturer, nullptr);
  EXPECT_TRUE(capturer->IsExternal());
  EXPECT_EQ(capturer->CaptureModule(), nullptr);
  EXPECT_TRUE(capturer->CaptureThreadRunning());
  EXPECT_EQ(capturer->Started(), 1);
  EXPECT_TRUE(trace_.Saw("captureId:7 engineId:1"));
}

// Each case is answered once, then a 16x16 marker frame: the marker is the
// first frame delivered after a refusal, so a refused frame never reached
// the callbacks.
TEST_F(PullCapturerTest, PulledFrameIsCheckedAgainstTheConfiguration) {
  struct Case {
    const char* name;
    SourceAnswer answer;
    bool accepted;
    const char* text;  // for a refusal
  };
  const Case cases[] = {
      {"same size", {true, 64, 48, kI420, 11}, true, nullptr},
      {"smaller", {true, 32, 16, kI420, 12}, true, nullptr},
      {"wider", {true, 80, 48, kI420, 13}, false, "Config _inputWidth(64) < callback width(80)!"},
      {"taller", {true, 64, 64, kI420, 14}, false, "Config _inputHeight(48) != callback height(64)!"},
      {"other raw type", {true, 64, 48, kYV12, 15}, false, "Config rawType(0) != callback rawType(1)!"},
      {"no frame", {false, 0, 0, kI420, 0}, false, "there is no frame from app !"},
  };
  const SourceAnswer marker{true, 16, 16, kI420, 200};
  // After the script a refusal whose text no case shares, so each case's
  // text comes from that case.
  source_.tail = {true, 16, 100, kI420, 0};
  {
    std::lock_guard<std::mutex> hold(source_.mutex);
    for (const Case& c : cases) {
      source_.script.push_back(c.answer);
      source_.script.push_back(marker);
    }
  }
  ASSERT_NE(Start(64, 48, kI420), nullptr);
  size_t expected = 0;
  for (const Case& c : cases) expected += c.accepted ? 2 : 1;
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback_.Count() >= expected; }));
  const std::vector<Delivered> frames = callback_.Frames();
  ASSERT_EQ(frames.size(), expected);
  size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.accepted) {
      EXPECT_EQ(frames[at].width, static_cast<uint32_t>(c.answer.width));
      EXPECT_EQ(frames[at].height, static_cast<uint32_t>(c.answer.height));
      EXPECT_EQ(frames[at].luma, c.answer.fill);
      ++at;
    } else {
      EXPECT_TRUE(trace_.Saw(c.text));
    }
    EXPECT_EQ(frames[at].luma, marker.fill);
    ++at;
  }
}

TEST_F(PullCapturerTest, PulledFramesReachTheCallbackInOrder) {
  constexpr int kFrames = 12;
  {
    std::lock_guard<std::mutex> hold(source_.mutex);
    for (int i = 0; i < kFrames; ++i) {
      source_.script.push_back({true, 32, 32, kI420, static_cast<uint8_t>(10 + i)});
    }
  }
  ASSERT_NE(Start(32, 32, kI420), nullptr);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback_.Count() >= kFrames; }));
  const std::vector<Delivered> frames = callback_.Frames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) EXPECT_EQ(frames[i].luma, 10 + i) << "frame " << i;
  EXPECT_EQ(capturer_->DeliveredFrames(), static_cast<uint64_t>(kFrames));
}

TEST_F(PullCapturerTest, StopWhileTheSourceHasNoFrameReturnsPromptly) {
  ASSERT_NE(Start(32, 32, kI420), nullptr);
  ASSERT_TRUE(source_.asked.Wait(rtc_testing::kPatienceMs)) << "the pull loop runs";
  rtc_thread::Latch stopped(1);
  std::thread stopper([&] {
    EXPECT_EQ(capturer_->StopCapture(), 0);
    delete capturer_;
    capturer_ = nullptr;
    stopped.CountDown();
  });
  EXPECT_TRUE(stopped.Wait(rtc_testing::kPatienceMs));
  stopper.join();
  EXPECT_EQ(callback_.Count(), 0u);
}

// The capture thread delivers pulled 16x16 frames without pause while this
// thread hands 32x32 frames to FrameToRender: every handed frame is
// delivered at once on this thread, the pulled ones keep arriving, and the
// counts add up (ThreadSanitizer checks the shared delivery state).
TEST_F(PullCapturerTest, FrameToRenderDeliversOnTheCallerWhileTheThreadDelivers) {
  source_.tail = {true, 16, 16, kI420, 1};
  ASSERT_NE(Start(32, 32, kI420), nullptr);
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback_.Count() >= 1; }));
  constexpr int kHanded = 200;
  VideoFrame frame;
  std::vector<uint8_t> picture(32 * 32 * 3 / 2, 77);
  for (int i = 0; i < kHanded; ++i) {
    ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
    frame.width = 32;
    frame.height = 32;
    ASSERT_EQ(capturer_->FrameToRender(frame), 0);
  }
  const size_t afterHanding = callback_.Count();
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return callback_.Count() >= afterHanding + 20; }));
  ASSERT_EQ(capturer_->StopCapture(), 0);
  delete capturer_;
  capturer_ = nullptr;
  int handed = 0;
  int pulled = 0;
  const std::thread::id me = std::this_thread::get_id();
  const std::vector<Delivered> frames = callback_.Frames();
  for (const Delivered& d : frames) {
    if (d.width == 32) {
      ++handed;
      EXPECT_EQ(d.thread, me);
      EXPECT_EQ(d.luma, 77);
    } else {
      ++pulled;
      EXPECT_NE(d.thread, me);
    }
  }
  EXPECT_EQ(handed, kHanded);
  EXPECT_GE(pulled, 21);
}

TEST_F(PullCapturerTest, FrameToRenderAllocatesNothingAfterWarmUp) {
  ASSERT_NE(Start(32, 32, kI420), nullptr);
  callback_.frames.reserve(64);  // the recording itself must not allocate
  VideoFrame frame;
  std::vector<uint8_t> picture(32 * 32 * 3 / 2, 9);
  ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
  frame.width = 32;
  frame.height = 32;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(capturer_->FrameToRender(frame), 0);
  size_t allocations = 0;
  {
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 20; ++i) capturer_->FrameToRender(frame);
    allocations = scope.Count();
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(callback_.Count(), 23u);
}

}  // namespace
}  // namespace vie_capturer_pull_test

// The capturer's capture-side processing and control: the processing
// module's use count through denoising and deflickering, cropping to the
// original ratio, the captured-data and render hooks, the first-frame
// notice, black-frame reports, the observer, the rotation code and the
// padded device image.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/os/serial_queue.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/tests/capture_fixture.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace vie_capturer_processing_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

// These tests build a capturer through the fixture's manager, either as an external device fed
// through a push interface or as a camera device, and drive it with synthetic I420 pictures.
// Results are read from recorders registered as frame callback or hook, from trace lines and from
// the capturer's getters. Frames are handed on by another thread, so a test waits for the
// delivered count to rise before it reads a recorder, and the recorders guard their lists with a
// mutex or use atomics. Objects local to a test are registered by pointer.
struct Delivered {
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> bytes;
};

// Keeps a full copy of the bytes of each frame, so a test can check a picture after the delivering
// call has returned and the capturer has gone on with its buffer.
class FrameRecorder : public ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame& frame, VideoFrame&, int32_t, int32_t, int32_t*) override {
    std::lock_guard<std::mutex> hold(mutex);
    frames.push_back({frame.width, frame.height,
                      std::vector<uint8_t>(frame.Buffer(), frame.Buffer() + frame.Length())});
  }
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  // Fails without writing the outputs. PreferringRecorder is the variant that fills them and
  // returns 0.
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }
  // Needs at least one delivered frame: back() on an empty vector is undefined. Callers push or
  // wait first.
  Delivered Last() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.back();
  }
  std::mutex mutex;
  std::vector<Delivered> frames;
};

// Serves as the captured-data hook and as the render hook. The tests read the sizes, lengths and
// type codes of the stored records, not the picture behind them.
class HookRecorder : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    std::lock_guard<std::mutex> hold(mutex);
    records.push_back(frame);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return records.size();
  }
  std::mutex mutex;
  std::vector<DataHookFrame> records;
};

class FirstFrameCounter : public CapFirFrame {
 public:
  void NotifyCapFirFrame() override { ++calls; }
  // Atomic because the notice comes from the capturer's side while the test thread reads the
  // count.
  std::atomic<int> calls{0};
};

class ProcessingCaptureTest : public capture_fixture::CaptureFixture<> {
 protected:
  // Fills push_, so it must run before Push. It uses EXPECT because gtest's ASSERT macros can't be
  // used in a function that returns a value; the caller therefore has to check the result for
  // null.
  ViECapturer* External() {
    const int32_t id = kViECaptureIdBase;
    EXPECT_EQ(manager_->CreateExternalCaptureDevice(&push_, &id, 0), 0);
    ViECapturer* capturer = manager_->ViECapturePtr(id);
    if (capturer != nullptr) capturer->RegisterFrameCallback(0, &frames_);
    return capturer;
  }
  // Pushes a grey I420 frame and waits until the capture thread has
  // handed it on (or dropped it).
  void Push(ViECapturer* capturer, uint32_t w, uint32_t h, bool black = false) {
    // I420 holds a full luma plane and two quarter-size chroma planes, hence w * h * 3 / 2: 64x48
    // gives 3072 + 1536 = 4608 bytes. The first row becomes a ramp that wraps after 255, so the
    // picture is not one flat value.
    std::vector<uint8_t> picture(w * h * 3 / 2, 0x60);
    for (uint32_t x = 0; x < w; ++x) picture[x] = static_cast<uint8_t>(x);
    if (black) {
      std::fill(picture.begin(), picture.begin() + w * h, 0);
      std::fill(picture.begin() + w * h, picture.end(), 128);
    }
    ViECaptureFormat format;
    format.width = static_cast<int32_t>(w);
    format.height = static_cast<int32_t>(h);
    format.rawType = 0;
    format.dataLength = static_cast<uint32_t>(picture.size());
    // Read before the frame goes in. Read afterwards, the count might already include this frame
    // and the wait below would look for an increase that never comes.
    const uint64_t before = capturer->DeliveredFrames();
    // A failed ASSERT returns from Push only; the calling test carries on with its next line.
    ASSERT_EQ(push_->ViECaptureIncomingFrame(picture.data(), format), 0);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer->DeliveredFrames() > before; }));
  }

  vci_testing::TraceLines trace_;
  ViEExternalCapture* push_ = nullptr;
  FrameRecorder frames_;
};

// Follows the use count through 1 (denoising), 2 (plus deflickering), 1 (denoising off) and 0. The
// two switches answer a repeated call differently: denoising returns -1 and traces it,
// deflickering returns 0 and leaves the count alone.
TEST_F(ProcessingCaptureTest, DenoisingAndDeflickeringHoldTheProcessingModule) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  EXPECT_FALSE(capturer->HasImageProcessingModule());
  EXPECT_EQ(capturer->EnableDenoising(1), 0);
  EXPECT_EQ(capturer->EnableDenoising(1), -1);
  EXPECT_TRUE(trace_.Saw("denoising already enabled"));
  EXPECT_EQ(capturer->ImageProcessingUses(), 1);
  EXPECT_EQ(capturer->EnableDeflickering(1), 0);
  EXPECT_EQ(capturer->EnableDeflickering(1), 0) << "already on: nothing else";
  EXPECT_EQ(capturer->ImageProcessingUses(), 2);
  EXPECT_EQ(capturer->EnableDenoising(0), 0);
  EXPECT_TRUE(capturer->HasImageProcessingModule()) << "deflickering still uses it";
  EXPECT_EQ(capturer->EnableDenoising(0), -1);
  EXPECT_TRUE(trace_.Saw("denoising not enabled"));
  ASSERT_EQ(capturer->StartCapture(), 0);
  Push(capturer, 64, 48);  // deflickered on the capture thread
  EXPECT_EQ(capturer->EnableDeflickering(0), 0);
  EXPECT_FALSE(capturer->HasImageProcessingModule()) << "the last use destroys it";
  EXPECT_EQ(capturer->EnableDeflickering(0), 0);
}

TEST_F(ProcessingCaptureTest, FramesAreCroppedToTheOriginalRatio) {
  struct Case {
    int32_t rw;
    int32_t rh;
    uint32_t w;
    uint32_t h;
    uint32_t outW;
    uint32_t outH;
  };
  // In the second case 16:9 at 960 rows would need more than 1280 columns, so the height is cut
  // instead of the width. In the third, 9:16 on 720 columns gives (720 / 9) * 16 = 1280, so
  // nothing is removed. A ratio of 0 by 0 leaves the frame whole.
  const Case cases[] = {
      {4, 3, 1280, 720, 960, 720},      // (720 / 3) * 4 = 960 < 1280
      {16, 9, 1280, 960, 1280, 720},    // (1280 / 16) * 9 = 720
      {16, 9, 720, 1280, 720, 1280},    // portrait, already the turned ratio
      {1920, 1080, 1280, 720, 1280, 720},  // a ratio larger than the frame
      {0, 0, 640, 480, 640, 480},
  };
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  ASSERT_EQ(capturer->StartCapture(), 0);
  for (const Case& c : cases) {
    ViECaptureFormat format;
    format.originalRatioWidth = c.rw;
    format.originalRatioHeight = c.rh;
    capturer->SetCaptureFormat(format);
    // The second push repeats size and ratio, so it must give the same output without setting the
    // target again; the trace count after the loops depends on this repeat.
    for (int repeat = 0; repeat < 2; ++repeat) {
      Push(capturer, c.w, c.h);
      const Delivered got = frames_.Last();
      EXPECT_EQ(got.width, c.outW) << c.rw << "x" << c.rh << " on " << c.w << "x" << c.h;
      EXPECT_EQ(got.height, c.outH) << c.rw << "x" << c.rh << " on " << c.w << "x" << c.h;
      // The delivered buffer is packed to the cropped size, with no leftover source bytes: 960x720
      // gives 1036800.
      EXPECT_EQ(got.bytes.size(), static_cast<size_t>(c.outW) * c.outH * 3 / 2);
    }
  }
  EXPECT_EQ(trace_.Count("[Resample] SetResolution original width:1280 height:720 resampleWidth:960"),
            1)
      << "the target is set only when the source size changes";
}

// The first-frame notice reaches the application, which may call the
// capturer from another thread meanwhile (here: changing a hook, which
// takes the capture lock). The notice was made under that lock: the other
// thread waited for it, and the notice for the other thread, for ever.
class FirstFrameCallingElsewhere : public CapFirFrame {
 public:
  explicit FirstFrameCallingElsewhere(ViECapturer* capturer) : capturer_(capturer) {}
  void NotifyCapFirFrame() override {
    // Lives on this stack frame and is captured by reference, so the thread has to be joined
    // before the method returns. Destroying a std::thread that is still joinable would also end
    // the process.
    std::atomic<bool> done{false};
    std::thread other([&] {
      capturer_->DeregisterCapDataRenderHook();
      done.store(true);
    });
    // Bounded: before the fix the other thread could only go on once this
    // returned.
    answered.store(rtc_testing::WaitUntil([&] { return done.load(); }, 5000));
    other.join();
    ++calls;
  }
  // Holds the outcome of the latest notice: true if the other thread's call came back within the
  // five seconds.
  std::atomic<bool> answered{false};
  std::atomic<int> calls{0};

 private:
  ViECapturer* capturer_;
};

TEST_F(ProcessingCaptureTest, FirstFrameNoticeIsMadeWithoutTheCaptureLock) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  FirstFrameCallingElsewhere first(capturer);
  ASSERT_EQ(capturer->RegisterCapFirFrame(&first), 0);
  ASSERT_EQ(capturer->StartCapture(), 0);
  // Drops the lines traced while creating and starting, so the format count below covers the six
  // pushes alone.
  trace_.Clear();
  for (int i = 0; i < 6; ++i) Push(capturer, 64, 48);
  EXPECT_EQ(first.calls.load(), 1) << "one notice for the size";
  EXPECT_TRUE(first.answered.load()) << "a call into the capturer waited for the notice";
  EXPECT_LE(trace_.Count("width:64, height:48, stride:"), 1)
      << "the pushed frames' format is traced once, not per frame";
  // The notice object is local to this test, so the capturer has to let go of its pointer before
  // the body ends.
  ASSERT_EQ(capturer->DeregisterCapFirFrame(), 0);
}

TEST_F(ProcessingCaptureTest, HooksAndTheFirstFrameNotice) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  HookRecorder data;
  HookRecorder render;
  FirstFrameCounter first;
  ASSERT_EQ(capturer->RegisterCapDataHook(&data), 0);
  ASSERT_EQ(capturer->RegisterCapFirFrame(&first), 0);
  ASSERT_EQ(capturer->StartCapture(), 0);
  struct Case {
    int32_t format;
    bool called;
    int32_t type;
    uint32_t length;
  };
  // Expected lengths for 64x48: 4608 bytes for I420 and 12288 for the two formats with four bytes
  // per pixel. Format 7 is accepted at registration, but the hook is not called and a trace line
  // names the value.
  const Case cases[] = {
      {kCaptureRenderI420, true, 0, 64 * 48 * 3 / 2},
      {kCaptureRenderARGB, true, 19, 64 * 48 * 4},
      {kCaptureRenderABGR, true, 15, 64 * 48 * 4},
      {7, false, 0, 0},
  };
  for (const Case& c : cases) {
    render.records.clear();
    // Registers over the previous hook without deregistering it; each pass replaces the format of
    // the one before.
    ASSERT_EQ(capturer->RegisterCapDataRenderHook(&render, c.format), 0);
    Push(capturer, 64, 48);
    ASSERT_EQ(render.Count(), c.called ? 1u : 0u) << "format " << c.format;
    if (!c.called) continue;
    EXPECT_EQ(render.records[0].type, c.type) << "format " << c.format;
    EXPECT_EQ(render.records[0].codecType, 24);
    EXPECT_EQ(render.records[0].length, c.length) << "format " << c.format;
    EXPECT_LE(render.records[0].length, render.records[0].size);
  }
  EXPECT_TRUE(trace_.Saw("_captureRenderFormat:7 is invalid"));
  // Four pushes give four records, the one with the invalid render format included: the data hook
  // does not depend on the render hook's format.
  ASSERT_EQ(data.Count(), 4u);
  EXPECT_EQ(data.records[0].type, 0);
  EXPECT_EQ(data.records[0].width, 64);
  EXPECT_EQ(data.records[0].height, 48);
  EXPECT_EQ(data.records[0].length, 64u * 48 * 3 / 2);
  EXPECT_EQ(first.calls.load(), 1) << "one notice for the size";
  Push(capturer, 32, 16);
  EXPECT_EQ(first.calls.load(), 2) << "a new size is announced";
  ASSERT_EQ(capturer->StopCapture(), 0);
  ASSERT_EQ(capturer->StartCapture(), 0);
  // Same size as before the stop, so only the restart can explain the third notice.
  Push(capturer, 32, 16);
  EXPECT_EQ(first.calls.load(), 3) << "and the first frame after a restart";
  ASSERT_EQ(capturer->DeregisterCapDataHook(), 0);
  ASSERT_EQ(capturer->DeregisterCapDataRenderHook(), 0);
  ASSERT_EQ(capturer->DeregisterCapFirFrame(), 0);
  Push(capturer, 16, 16);
  // Four pushes in the loop plus the two of 32x16 make six. The 16x16 push adds neither a record
  // nor a notice, although its size is new, because both were deregistered.
  EXPECT_EQ(data.Count(), 6u);
  EXPECT_EQ(first.calls.load(), 3);
}

// One look per ten frames and at most one per ten seconds (virtual clock):
// black frames from the capture module are reported from the first look
// 10 s after the first checked frame; the first picture that is not black
// gives one resume report, later ones none.
TEST_F(ProcessingCaptureTest, BlackFramesAreReportedThenResumedOnce) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  VideoFrame frame;
  // Hands one picture straight to the capturer's incoming-frame method and then moves the clock on
  // by a second, so frame i is checked at i seconds. Black means luma 0 with neutral chroma 128;
  // the other picture is 90 throughout. The ASSERTs leave only the lambda.
  auto hand = [&](bool black) {
    std::vector<uint8_t> picture(64 * 48 * 3 / 2, black ? 128 : 90);
    if (black) std::fill(picture.begin(), picture.begin() + 64 * 48, 0);
    ASSERT_EQ(frame.CopyBuffer(picture.data(), static_cast<uint32_t>(picture.size())), 0);
    frame.width = 64;
    frame.height = 48;
    const uint64_t before = capturer->DeliveredFrames();
    capturer->OnIncomingCapturedFrame(1, frame, kVideoCodecUnknown);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer->DeliveredFrames() > before; }));
    clock_.AdvanceMs(1000);
  };
  const std::string report = "DarkDetect is ops +++++++++++ isFullBlack finish";
  int firstReportAt = -1;
  for (int i = 0; i < 20; ++i) {
    hand(true);
    if (firstReportAt < 0 && trace_.Saw(report)) firstReportAt = i;
  }
  // Looks fall on frames 0, 10, 20 and so on. The look at frame 0 has no elapsed time yet, and
  // frame 10 is handed over at exactly 10 s.
  EXPECT_EQ(firstReportAt, 10) << "the eleventh frame: counter 0 and 10 s after the first";
  EXPECT_TRUE(trace_.Saw(report + ", isData is 0, width is 64, height is 48, count:11"));
  const int blackReports = trace_.Count(report);
  // These are frames 20 to 49, with looks at 20, 30 and 40. The first gives the resume report,
  // whose line contains the same text and so raises the same count; the other two must add
  // nothing.
  for (int i = 0; i < 30; ++i) hand(false);
  EXPECT_EQ(trace_.Count(report), blackReports + 1) << "one resume report";
}

// The processing of a frame (crop to the ratio, deflicker, denoise, both
// hooks with a conversion, the first-frame check) allocates nothing once
// the sizes are known: counted on the capture thread between two frames.
class CountingCallback : public FrameRecorder {
 public:
  // Does not record the frame as the base class does, since copying it into a vector would itself
  // allocate.
  void DeliverFrame(int32_t id, VideoFrame& frame, VideoFrame& extra, int32_t a, int32_t b,
                    int32_t* motion) override {
    ++seen;
    // Opened during the fourth delivery and read during the fourteenth, so the count spans the
    // processing of ten frames. The scope object's own storage is obtained before its constructor
    // runs and is not counted.
    if (seen == 4) scope.reset(new rtc_testing::AllocScope);
    if (seen == 14) {
      counted = static_cast<int64_t>(scope->Count());
      scope.reset();
    }
    (void)id;
    (void)frame;
    (void)extra;
    (void)a;
    (void)b;
    (void)motion;
  }
  int seen = 0;
  // Stays -1 until the scope is read, so a run that delivers too few frames fails the check for 0
  // instead of passing it.
  std::atomic<int64_t> counted{-1};
  std::unique_ptr<rtc_testing::AllocScope> scope;
};

TEST_F(ProcessingCaptureTest, ProcessingAllocatesNothingAfterWarmUp) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  // The fixture's recorder copies each frame, which would show up as allocations.
  capturer->DeregisterFrameCallback(&frames_);
  CountingCallback counting;
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &counting), 0);
  HookRecorder data;
  HookRecorder render;
  // Room for more than the sixteen frames pushed below, so the hooks' push_back never has to grow
  // the vector while the count is running.
  data.records.reserve(32);
  render.records.reserve(32);
  FirstFrameCounter first;
  ASSERT_EQ(capturer->RegisterCapDataHook(&data), 0);
  ASSERT_EQ(capturer->RegisterCapDataRenderHook(&render, kCaptureRenderARGB), 0);
  ASSERT_EQ(capturer->RegisterCapFirFrame(&first), 0);
  ASSERT_EQ(capturer->EnableDeflickering(1), 0);
  ASSERT_EQ(capturer->EnableDenoising(1), 0);
  ViECaptureFormat format;
  format.originalRatioWidth = 4;
  format.originalRatioHeight = 3;
  capturer->SetCaptureFormat(format);
  ASSERT_EQ(capturer->StartCapture(), 0);
  // Sixteen pushes reach past the fourteenth delivery, where the count is taken. At 4:3 a 320x180
  // frame is cut to (180 / 3) * 4 = 240 columns, so the crop is part of what is measured.
  for (int i = 0; i < 16; ++i) Push(capturer, 320, 180);
  EXPECT_EQ(counting.counted.load(), 0);
  capturer->DeregisterFrameCallback(&counting);
}

// A frame callback that prefers 320x240 at 15 frames per second.
class PreferringRecorder : public FrameRecorder {
 public:
  int32_t GetPreferedFrameSettings(int32_t* w, int32_t* h, int32_t* fps) override {
    *w = 320;
    *h = 240;
    *fps = 15;
    return 0;
  }
};

TEST_F(ProcessingCaptureTest, CaptureParamsReachTheModuleAsPresetOrDynamicChange) {
  const int32_t id = kViECaptureIdBase;
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  // The "no need" text contains the "need" text, so a search for the shorter one finds both.
  // Subtracting leaves the real dynamic changes: 3 - 2 = 1 after the change to 1280x720.
  auto dynamic = [&] {
    return trace_.Count("need to DynamicSetCaptureParams") -
           trace_.Count("no need to DynamicSetCaptureParams");
  };
  ViECaptureFormat format;
  format.width = 640;
  format.height = 480;
  format.maxFPS = 30;
  format.rawType = 0;
  ASSERT_EQ(capturer->SetCaptureParam(format), 0);
  EXPECT_EQ(trace_.Count("no need to DynamicSetCaptureParams"), 1) << "stopped: the preset";
  ASSERT_EQ(capturer->StartCapture(), 0);
  ASSERT_EQ(capturer->SetCaptureParam(format), 0);
  EXPECT_EQ(trace_.Count("no need to DynamicSetCaptureParams"), 2) << "same size: the preset";
  EXPECT_EQ(dynamic(), 0);
  format.width = 1280;
  format.height = 720;
  format.maxFPS = 0;
  capturer->SetCaptureParam(format);
  EXPECT_EQ(dynamic(), 1) << "started with a new size: a dynamic change";
  ViECaptureFormat got;
  capturer->GetCaptureFormat(&got);
  EXPECT_EQ(got.width, 1280);

  // Without a configuration status a change of callbacks never restarts.
  PreferringRecorder preferring;
  // Baseline for the stops; a restart shows as one further stop with the capturer started again
  // afterwards.
  const int stops = trace_.Count("stopCapture enter");
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &preferring), 0);
  EXPECT_EQ(trace_.Count("stopCapture enter"), stops);
  // Removed so that the same registration can be repeated with the configuration status set; only
  // the status then differs between the two attempts.
  capturer->DeregisterFrameCallback(&preferring);
  capturer->SetCapDevCfgStatus(1);
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &preferring), 0);
  EXPECT_EQ(trace_.Count("stopCapture enter"), stops + 1) << "320x240 at 15 is not delivered: restart";
  EXPECT_EQ(capturer->Started(), 1);
  capturer->DeregisterFrameCallback(&preferring);
  EXPECT_EQ(capturer->StopCapture(), 0);
}

// Does nothing when called: the test needs two distinct observers to register, not their reports.
class NullObserver : public CaptureObserver {
 public:
  void CapturedFrameRate(int32_t, uint8_t) override {}
  void NoPictureAlarm(int32_t, bool) override {}
};

TEST_F(ProcessingCaptureTest, ControlOfTheObserverRotationAndProcessParams) {
  ViECapturer* capturer = External();
  ASSERT_NE(capturer, nullptr);
  NullObserver first;
  NullObserver second;
  EXPECT_EQ(capturer->DeRegisterObserver(), -1);
  EXPECT_EQ(capturer->RegisterObserver(&first), 0);
  // A second observer is refused, not swapped in; the first has to be deregistered before another
  // can be taken.
  EXPECT_EQ(capturer->RegisterObserver(&second), -1);
  EXPECT_TRUE(trace_.Saw("Observer already registered"));
  EXPECT_EQ(capturer->IsObserverRegistered(), 1);
  EXPECT_EQ(capturer->DeRegisterObserver(), 0);
  EXPECT_EQ(capturer->IsObserverRegistered(), 0);
  for (int32_t rotation : {0, 45, 90, 180, 270}) {
    EXPECT_EQ(capturer->SetRotateCapturedFrames(rotation, 1), 0) << rotation;
  }
  CaptureProcessParams params;
  params.brightening = 1;
  EXPECT_EQ(capturer->SetProcessParams(params), 0);
  EXPECT_TRUE(trace_.Saw("set brightening param, bBrightening=1"));
  EXPECT_TRUE(capturer->HasImageProcessingModule()) << "made by the first SetProcessParams";
  // Setting parameters creates the module without taking a use, so a count of 0 does not mean that
  // there is no module.
  EXPECT_EQ(capturer->ImageProcessingUses(), 0);
  // The earlier line would otherwise still be found and hide whether the second call sent the
  // parameters again.
  trace_.Clear();
  EXPECT_EQ(capturer->SetProcessParams(params), 0);
  EXPECT_FALSE(trace_.Saw("set brightening param")) << "unchanged: not sent again";
}

// The 100x75 image comes out as 112x76. The 12 extra luma columns are split six to each side, the
// half-width chroma planes get three to each side, and the odd height gains one row.
TEST_F(ProcessingCaptureTest, DeviceImageIsPaddedToAWidthOfSixteen) {
  const int32_t id = kViECaptureIdBase;
  ASSERT_EQ(manager_->CreateCaptureDevice("camera.back.0", 1024, &id, 0, nullptr, nullptr, 0, 0), 0);
  ViECapturer* capturer = manager_->ViECapturePtr(id);
  ASSERT_NE(capturer, nullptr);
  ASSERT_EQ(capturer->RegisterFrameCallback(0, &frames_), 0);
  const uint32_t w = 100;
  const uint32_t h = 75;
  const uint32_t cw = 50;
  // Chroma height rounds up for an odd picture: 75 rows need 38, so the image takes 7500 + 2 *
  // 1900 = 11300 bytes.
  const uint32_t ch = 38;
  VideoFrame image;
  ASSERT_EQ(image.VerifyAndAllocate(w * h + 2 * cw * ch), 0);
  uint8_t* bytes = image.Buffer();
  // Luma 200 and chroma 90 differ from the margin values 0 and 128, so each probe below can tell
  // picture from padding.
  std::memset(bytes, 200, w * h);
  std::memset(bytes + w * h, 90, 2 * cw * ch);
  ASSERT_EQ(image.SetLength(w * h + 2 * cw * ch), 0);
  image.width = w;
  image.height = h;
  ASSERT_EQ(capturer->SetCaptureDeviceImage(image), 0);
  clock_.AdvanceMs(1001);
  // Process is called again on each try until a frame has reached the callback, so more than one
  // may arrive; the image stays the same, and the last one serves.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] {
    capturer->CaptureModule()->Process();
    return frames_.Count() >= 1;
  }));
  const Delivered got = frames_.Last();
  ASSERT_EQ(got.width, 112u);
  ASSERT_EQ(got.height, 76u);
  ASSERT_EQ(got.bytes.size(), 112u * 76 * 3 / 2);
  const uint8_t* y = got.bytes.data();
  EXPECT_EQ(y[5], 0) << "margin";
  EXPECT_EQ(y[6], 200) << "six columns of margin";
  // Column 105 is the last of the picture (6 + 100 - 1), and 106 is the first of the right margin.
  EXPECT_EQ(y[105], 200);
  EXPECT_EQ(y[106], 0);
  // Row index 75 follows the 75 picture rows. Column 50 lies within the picture's width, so the
  // black here comes from the added row and not from a side margin.
  EXPECT_EQ(y[75 * 112 + 50], 0) << "the padding row is black";
  // The U plane starts after 112 * 76 = 8512 luma bytes.
  const uint8_t* u = y + 112 * 76;
  EXPECT_EQ(u[2], 128) << "neutral chroma margin";
  EXPECT_EQ(u[3], 90) << "three chroma columns of margin";
  capturer->DeregisterFrameCallback(&frames_);
}

}  // namespace
}  // namespace vie_capturer_processing_test

// The capturer's control forwarded to the capture module (a recording
// module stands in), the observer's report switches, the statistics block
// and current format, and the hooks of pixel-buffer frames: an upright
// I420 picture whatever the frame's rotation, written back into the frame
// and made without allocating once the size is known.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/wait_until.h"
#include "video_engine/system/process_thread.h"
#include "video_engine/video_capture/video_capture_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_processing/tests/gpu_test_frames.h"

namespace vie_capturer_control_test {
namespace {

using namespace oxe_engine;
using gpu_test_frames::GpuOn;
using gpu_test_frames::LoadFrame;
using gpu_test_frames::MakeNv12;
using gpu_test_frames::Nv12;

// Neither 0 nor -1, so an answer passed on from the module can't be confused with one the capturer
// makes itself.
constexpr int32_t kModuleAnswer = 3;

// A capture module that records what the capturer forwards and answers
// kModuleAnswer; the test owns it.
class RecordingModule : public VideoCaptureImpl {
 public:
  explicit RecordingModule(platform::os::Clock* clock) : VideoCaptureImpl(0x10001, clock) {}
  // Deletes nothing: the fixture's unique_ptr destroys the module, and a Release that did so too
  // would free it twice.
  int32_t Release() override { return 0; }
  int32_t SetCaptureEncodeParams(const CaptureEncodeParams* p) override {
    // Records the width of the second resolution entry as a sample that the right block arrived; a
    // null block is noted as "encode 0".
    return Note("encode " + std::to_string(p != nullptr ? p->resolutions[1].width : 0));
  }
  int32_t SetCapturePreviewDisplayMode(int32_t mode) override {
    return Note("displayMode " + std::to_string(mode));
  }
  int32_t SetCapturePreview(void* view) override {
    return Note(std::string("preview ") + (view != nullptr ? "view" : "null"));
  }
  int32_t RotateCamera(int32_t fixed, int32_t preview) override {
    return Note("rotate " + std::to_string(fixed) + "," + std::to_string(preview));
  }
  // The void calls drop Note's answer, so the capturer has nothing to pass on and answers 0 when a
  // module is present.
  void SetDeinterleave(int32_t value) override { Note("deinterleave " + std::to_string(value)); }
  void SetCapInputDataHook(DataHook* hook) override {
    Note(std::string("inputHook ") + (hook != nullptr ? "set" : "null"));
  }
  void SetCapInputPreRecord(DataHook* hook) override {
    Note(std::string("preRecord ") + (hook != nullptr ? "set" : "null"));
  }
  int32_t SetCameraExposurePosition(float x, float y) override {
    // Noted in whole hundredths to avoid comparing floats as text. The cast cuts off fractions,
    // which costs nothing for the test's 0.25 and 0.5, as both are exact in binary.
    return Note("exposure " + std::to_string(static_cast<int>(x * 100)) + "," +
                std::to_string(static_cast<int>(y * 100)));
  }
  // Not noted, and deliberately neither 0 nor 1: the capturer is expected to turn 5 into 1.
  int32_t IsCameraExposurePositionSupported() override { return 5; }
  int32_t RegisterCapExposureDidChanged(CapExposureDidChanged* callback) override {
    // The real implementation runs as well, so the base class follows the registration; its answer
    // is replaced by kModuleAnswer.
    VideoCaptureImpl::RegisterCapExposureDidChanged(callback);
    return Note("exposureCallback set");
  }
  int32_t DeRegisterCapExposureDidChanged() override {
    VideoCaptureImpl::DeRegisterCapExposureDidChanged();
    return Note("exposureCallback null");
  }
  int32_t SetChrCapStatistics(const uint32_t* interval) override {
    VideoCaptureImpl::SetChrCapStatistics(interval);
    return Note("overTime " + std::to_string(interval != nullptr ? *interval : 0));
  }
  int32_t DeRegisterCaptureFailCallback() override { return Note("failOff"); }
  int32_t DeRegisterCaptureFailV2Callback() override { return Note("failV2Off"); }
  void SetStreamId(uint64_t id) override { Note("stream " + std::to_string(id)); }
  // Here the base class gives the answer and must run, because the observer test drives the real
  // reports through Process.
  int32_t EnableNoPictureReport(int32_t on) override {
    Note("noPicture " + std::to_string(on));
    return VideoCaptureImpl::EnableNoPictureReport(on);
  }
  int32_t EnableCaptureFrameRateReport(int32_t on) override {
    Note("frameRate " + std::to_string(on));
    return VideoCaptureImpl::EnableCaptureFrameRateReport(on);
  }
  // Null stands for a module that knows no format yet. Otherwise the pointer is to a member and
  // holds as long as the module does.
  const VideoCaptureCapability* CurrentDeviceCfgCap() override {
    return haveCapability ? &capability : nullptr;
  }
  std::string Last() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_.empty() ? std::string() : calls_.back();
  }
  // Returns a copy made under the lock, so a test can look through it while calls from other
  // threads are still being added.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(mutex_);
    return calls_;
  }

  bool haveCapability = false;
  VideoCaptureCapability capability;

 private:
  // Single point through which calls are recorded. The lock is needed because the process thread
  // runs beside the test thread.
  int32_t Note(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex_);
    calls_.push_back(call);
    return kModuleAnswer;
  }
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

class NullHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame&) override {}
};

class NullExposure : public CapExposureDidChanged {
 public:
  void NotifyExposureDidChanged(float, float) override {}
};

// Counts reports in atomics, so a report from another thread can be counted while the test reads.
class CountingObserver : public CaptureObserver {
 public:
  void CapturedFrameRate(int32_t, uint8_t) override { ++rates; }
  void NoPictureAlarm(int32_t, bool) override { ++alarms; }
  std::atomic<int> rates{0};
  std::atomic<int> alarms{0};
};

// A capturer on top of the recording module, with a clock that moves only when a test advances it.
// The external capturer needed for comparison is made by the test that uses it.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = ProcessThread::CreateProcessThread();
    process_->Start();
    module_ = std::make_unique<RecordingModule>(&clock_);
    // The capturer gets bare pointers to the module, the process thread and the clock, so all
    // three must exist before it and outlive it.
    capturer_ = ViECapturer::CreateViECapture(kViECaptureIdBase, 1, module_.get(), process_, 9,
                                              &clock_);
    ASSERT_NE(capturer_, nullptr);
  }
  void TearDown() override {
    // The capturer goes first, while the module and the running process thread it was given are
    // still there. The module follows later, when the fixture's members are destroyed.
    delete capturer_;
    process_->Stop();
    ProcessThread::DestroyProcessThread(process_);
  }

  vci_testing::TraceLines trace_;
  // Declared before the module, which keeps a pointer to it: members are destroyed in reverse
  // order, so the clock outlives the module.
  platform::os::ManualClock clock_{1700000000000000};
  ProcessThread* process_ = nullptr;
  std::unique_ptr<RecordingModule> module_;
  ViECapturer* capturer_ = nullptr;
};

// Runs one table of calls twice, on a capturer with a module and on an external one without. The
// rows run in order, so the exposure callback is registered by one row and taken out again by the
// next.
TEST_F(ControlTest, OperationsReachTheModuleOrFailWithoutOne) {
  NullHook hook;
  NullExposure exposure;
  CaptureEncodeParams encode;
  encode.resolutions[1].width = 640;
  const uint32_t overTime = 250;
  int view = 0;
  struct Case {
    const char* name;
    std::function<int32_t(ViECapturer*)> call;
    // An empty string marks a call that the module doesn't note.
    const char* recorded;   // what the module saw
    int32_t withModule;     // the capturer's answer
    int32_t withoutModule;  // an external capturer's answer
  };
  const Case cases[] = {
      {"encode params", [&](ViECapturer* c) { return c->SetCaptureEncodeParams(&encode); },
       "encode 640", kModuleAnswer, -1},
      {"preview mode", [](ViECapturer* c) { return c->SetCapturePreviewDisplayMode(2); },
       "displayMode 2", kModuleAnswer, -1},
      {"preview view", [&](ViECapturer* c) { return c->SetCapturePreview(&view); }, "preview view",
       kModuleAnswer, -1},
      {"rotate camera", [](ViECapturer* c) { return c->RotateCamera(1, 0); }, "rotate 1,0",
       kModuleAnswer, -1},
      {"deinterleave", [](ViECapturer* c) { return c->SetDeinterleave(4); }, "deinterleave 4", 0,
       -1},
      {"input hook", [&](ViECapturer* c) { return c->SetCapInputDataHook(&hook); }, "inputHook set",
       0, -1},
      {"input pre-record", [](ViECapturer* c) { return c->SetCapInputPreRecord(nullptr); },
       "preRecord null", 0, -1},
      {"exposure point", [](ViECapturer* c) { return c->SetExposurePosition(0.25f, 0.5f); },
       "exposure 25,50", kModuleAnswer, -1},
      {"exposure callback", [&](ViECapturer* c) { return c->RegisterCapExposureDidChanged(&exposure); },
       "exposureCallback set", kModuleAnswer, -1},
      {"exposure callback off", [](ViECapturer* c) { return c->DeregisterCapExposureDidChanged(); },
       "exposureCallback null", kModuleAnswer, -1},
      {"over-time interval", [&](ViECapturer* c) { return c->SetChrCapStatistics(&overTime); },
       "overTime 250", kModuleAnswer, -1},
      {"failure callback off", [](ViECapturer* c) { return c->DeregisterCapFail(); }, "failOff", 0, 0},
      {"second failure callback off", [](ViECapturer* c) { return c->DeregisterCapFailV2(); },
       "failV2Off", 0, 0},
      {"exposure supported", [](ViECapturer* c) { return c->IsExposurePositionSupported(); }, "", 1,
       0},
  };
  // Local to the test, so the external capturer is gone before TearDown stops the process thread.
  ViEInputManager manager(1, &clock_);
  manager.SetModuleProcessThread(process_);
  ViEExternalCapture* push = nullptr;
  const int32_t externalId = kViECaptureIdBase + 1;
  ASSERT_EQ(manager.CreateExternalCaptureDevice(&push, &externalId, 0), 0);
  ViECapturer* external = manager.ViECapturePtr(externalId);
  ASSERT_NE(external, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(capturer_), c.withModule) << c.name;
    // For the row with no record, Last() would still give the text of an earlier row, so the check
    // is skipped.
    if (c.recorded[0] != '\0') {
      EXPECT_EQ(module_->Last(), c.recorded) << c.name;
    }
    // Cleared so that the message looked for below must come from this call and not from an
    // earlier row.
    trace_.Clear();
    EXPECT_EQ(c.call(external), c.withoutModule) << c.name << " on an external capturer";
    // The rows that answer 0 without a module, the two failure callbacks and the exposure query,
    // make no claim about the trace.
    if (c.withoutModule == -1) {
      EXPECT_TRUE(trace_.Saw("_captureModule is NULL!")) << c.name;
    }
  }
  // Returns nothing and so doesn't fit the table; the record in the module is the proof that it
  // was forwarded.
  capturer_->SetStreamId(77);
  EXPECT_EQ(module_->Last(), "stream 77");
}

TEST_F(ControlTest, ObserverSwitchesTheModuleReportsOnAndOff) {
  CountingObserver observer;
  ASSERT_EQ(capturer_->RegisterObserver(&observer), 0);
  std::vector<std::string> calls = module_->Calls();
  // Creating the capturer may already have made calls on the module, so the checks look at the
  // last two entries, not at the whole list.
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "noPicture 1");
  EXPECT_EQ(calls.back(), "frameRate 1");
  // One report period later the module's rate reaches the observer.
  clock_.AdvanceMs(1002);
  // Called by hand, because the manual clock has just been moved and the test needs the report
  // before it reads the count.
  module_->Process();
  EXPECT_EQ(observer.rates.load(), 1);
  ASSERT_EQ(capturer_->DeRegisterObserver(), 0);
  calls = module_->Calls();
  EXPECT_EQ(calls[calls.size() - 2], "noPicture 0");
  EXPECT_EQ(calls.back(), "frameRate 0");
  EXPECT_EQ(capturer_->DeRegisterObserver(), -1);
  // A full report period goes by again, otherwise an unchanged count would prove nothing.
  clock_.AdvanceMs(1002);
  module_->Process();
  EXPECT_EQ(observer.rates.load(), 1) << "no report after the observer left";
}

TEST_F(ControlTest, StatisticsAndCurrentFormat) {
  ViECaptureStatistics statistics;
  // A null destination is refused before any statistics exist.
  EXPECT_EQ(capturer_->GetChrCapStatistics(nullptr), -1);
  // Ten frames a second for two seconds through the module.
  module_->RegisterCaptureDataCallback(capturer_);
  std::vector<uint8_t> picture(64 * 48 * 3 / 2, 0x50);
  VideoCaptureCapability info;
  info.width = 64;
  info.height = 48;
  info.rawType = kRawTypeI420;
  // 21 frames 100 ms apart span 20 gaps, or 2000 ms from first to last, which makes the 10 frames
  // a second expected below.
  for (int i = 0; i < 21; ++i) {
    const uint64_t before = capturer_->DeliveredFrames();
    ASSERT_EQ(module_->IncomingFrame(picture.data(), static_cast<uint32_t>(picture.size()), info, 0,
                                     0),
              0);
    // IncomingFrame may return before the capturer has finished the frame. Moving the clock before
    // then would change the time in mid-frame and spoil the zero processing time checked below.
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer_->DeliveredFrames() > before; }));
    clock_.AdvanceMs(100);
  }
  ASSERT_EQ(capturer_->GetChrCapStatistics(&statistics), 0);
  EXPECT_EQ(statistics.captureFrameRate, 10u);
  EXPECT_EQ(statistics.outputFrameRate, 10u);
  // One for each push of the loop, the first included, unlike the rate, which depends on the gaps.
  EXPECT_EQ(statistics.module.outCapFrames, 21u) << "completed by the module";
  EXPECT_EQ(statistics.avgProcessTimeMs, 0) << "the clock stands still while a frame is processed";

  ViECaptureFormat stored;
  // Differs from the 60 that the module reports below, so the test can tell which of the two rates
  // ends up in the answer.
  stored.maxFPS = 24;
  capturer_->SetCaptureFormat(stored);
  ViECaptureFormat format;
  trace_.Clear();
  // A stored format alone is not enough: without a capability from the module the call fails.
  EXPECT_EQ(capturer_->CurrentDeviceCfgCap(&format), -1) << "the module knows no format";
  EXPECT_TRUE(trace_.Saw("pstVideoCaptureCap is NULL"));
  module_->haveCapability = true;
  module_->capability.width = 1280;
  module_->capability.height = 720;
  module_->capability.rawType = 11;
  module_->capability.codecType = kVideoCodecUnknown;
  module_->capability.maxFPS = 60;
  ASSERT_EQ(capturer_->CurrentDeviceCfgCap(&format), 0);
  EXPECT_EQ(format.width, 1280);
  EXPECT_EQ(format.height, 720);
  EXPECT_EQ(format.rawType, 11);
  EXPECT_EQ(format.codecType, kVideoCodecUnknown);
  EXPECT_EQ(format.maxFPS, 24) << "the rate is the stored one";
}

// --- pixel-buffer hooks ----------------------------------------------------

struct HookCall {
  // The record's data pointer belongs to the capturer and may be reused for the next frame, so the
  // pixels are copied beside it.
  DataHookFrame record;
  std::vector<uint8_t> bytes;
};

// Stores the picture first and edits it afterwards, so the kept bytes show what the hook was given
// and not its own mark.
class KeepingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back({frame, std::vector<uint8_t>(frame.data, frame.data + frame.length)});
    // 0xEE is 238, far above the largest luma of the small test picture, which is 16 + 7 + 30 =
    // 53, so the mark can't be mistaken for a source pixel.
    if (mark && frame.length > 0) frame.data[0] = 0xEE;  // the hook edits the picture
  }
  std::mutex mutex;
  std::vector<HookCall> calls;
  bool mark = false;
};

// Reads the picture but stores no copy, because an allocation in the hook would be counted against
// the capturer.
class CountingHook : public DataHook {
 public:
  void OutputHookData(DataHookFrame& frame) override {
    if (frame.length > 0) sum += frame.data[0];
    ++calls;
  }
  std::atomic<int> calls{0};
  uint64_t sum = 0;
};

// End of the path for a pixel-buffer frame. It notes the rotation and first luma byte that arrive
// and can measure allocations over ten frames.
class PixelBufferCallback : public ViEFrameCallback {
 public:
  void DeliverFrame(int32_t, VideoFrame&, VideoFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverTextureFrame(int32_t, const ViETextureFrame&, int32_t, int32_t, int32_t*) override {}
  void DeliverPixelBufferFrame(int32_t, PixelBufferFrame& frame, int32_t, int32_t,
                               int32_t*) override {
    ++seen;
    // The count opens inside delivery number countFrom and is read inside the delivery ten later.
    // With countFrom at 4 it runs from frame 4 to frame 14 and so takes in the hook work of frames
    // 5 to 14, as the hooks run before delivery.
    if (countFrom > 0 && seen == countFrom) scope.reset(new rtc_testing::AllocScope);
    if (countFrom > 0 && seen == countFrom + 10) {
      counted.store(static_cast<int64_t>(scope->Count()));
      scope.reset();
    }
    rotation = frame.m_rotation;
    // Reset for each frame, so -1 means this frame came without a luma texture; a byte that was
    // read lies between 0 and 255.
    firstUploadedLuma = -1;
    if (frame.m_texture1 != nullptr) {
      uint8_t byte = 0;
      gfx_GetFirstByte(frame, &byte);
      firstUploadedLuma = byte;
    }
  }
  void DeliverCodedFrame(int32_t, const ViECodedFrame&, int32_t, int32_t) override {}
  void DelayChanged(int32_t, int32_t) override {}
  int32_t GetObserverValue(int32_t* value) override {
    *value = 0;
    return 0;
  }
  int32_t GetPreferedFrameSettings(int32_t*, int32_t*, int32_t*) override { return -1; }
  void ProviderDestroyed(int32_t) override {}

  static void gfx_GetFirstByte(PixelBufferFrame& frame, uint8_t* byte) {
    // Reads a region of one by one pixel at the origin, with a row length of one byte, so the
    // single byte passed in is large enough.
    platform::graphics::GpuTextureGetBytes(frame.m_texture1, byte, 1, 0, 0, 1, 1);
  }

  int seen = 0;
  int countFrom = 0;
  // Stays at -1 until the count has been read, which keeps "never measured" apart from a measured
  // 0.
  std::atomic<int64_t> counted{-1};
  std::unique_ptr<rtc_testing::AllocScope> scope;
  int32_t rotation = -1;
  int firstUploadedLuma = -1;
};

// An external capturer made by an input manager, with the probe callback as its frame receiver. No
// capture module takes part, and frames are handed in through Hand.
class PixelBufferHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    process_ = ProcessThread::CreateProcessThread();
    process_->Start();
    manager_ = std::make_unique<ViEInputManager>(1, &clock_);
    manager_->SetModuleProcessThread(process_);
    const int32_t id = kViECaptureIdBase;
    ASSERT_EQ(manager_->CreateExternalCaptureDevice(&push_, &id, 0), 0);
    capturer_ = manager_->ViECapturePtr(id);
    ASSERT_NE(capturer_, nullptr);
    ASSERT_EQ(capturer_->RegisterFrameCallback(0, &callback_), 0);
  }
  void TearDown() override {
    // The callback is a member of the fixture, so it is taken off before the manager destroys the
    // capturer. The process thread stops last, as the manager was given a pointer to it.
    capturer_->DeregisterFrameCallback(&callback_);
    manager_.reset();
    process_->Stop();
    ProcessThread::DestroyProcessThread(process_);
  }
  // Reads the delivered count before handing the frame over, then waits for it to grow. Once it
  // returns, the hooks and the callback have run and their fields can be read. A failed ASSERT
  // here leaves Hand alone, not the calling test.
  void Hand(PixelBufferFrame& frame) {
    const uint64_t before = capturer_->DeliveredFrames();
    capturer_->OnIncomingCapturedPixelBuffer(frame);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] { return capturer_->DeliveredFrames() > before; }));
  }

  // First member, so the GPU is on before anything else is built and goes away after everything
  // else.
  GpuOn gpu_;
  platform::os::ManualClock clock_{1700000000000000};
  ProcessThread* process_ = nullptr;
  std::unique_ptr<ViEInputManager> manager_;
  ViEExternalCapture* push_ = nullptr;
  ViECapturer* capturer_ = nullptr;
  PixelBufferCallback callback_;
};

// Source luma at (x, y) of the test picture: unique per pixel.
uint8_t SourceLuma(int32_t x, int32_t y) { return static_cast<uint8_t>(16 + x + 10 * y); }

TEST_F(PixelBufferHookTest, HooksSeeTheFrameUprightAndTheDataHookEditsIt) {
  constexpr int32_t kW = 8;
  constexpr int32_t kH = 4;
  // With 8 columns the term 10 * y keeps the rows apart: values run from 16 at (0, 0) to 53 at (7,
  // 3), so a pixel in the wrong place shows up. The chroma planes are flat, 90 and 160.
  const Nv12 picture = MakeNv12(kW, kH, SourceLuma, 90, 160);
  KeepingHook data;
  KeepingHook render;
  data.mark = true;
  ASSERT_EQ(capturer_->RegisterCapDataHook(&data), 0);
  ASSERT_EQ(capturer_->RegisterCapDataRenderHook(&render, kCaptureRenderARGB), 0);
  struct Case {
    int32_t rotation;
    int32_t outW;
    int32_t outH;
    // The source pixel shown at output (x, y).
    std::function<uint8_t(int32_t, int32_t)> expected;
  };
  // Quarter turns swap width and height. At 90 the output is 4 by 8 and its corner (0, 0) shows
  // source (0, 3), luma 16 + 30 = 46; at 270 the same corner shows source (7, 0), luma 23.
  const Case cases[] = {
      {0, kW, kH, [](int32_t x, int32_t y) { return SourceLuma(x, y); }},
      {90, kH, kW, [](int32_t x, int32_t y) { return SourceLuma(y, kH - 1 - x); }},
      {180, kW, kH, [](int32_t x, int32_t y) { return SourceLuma(kW - 1 - x, kH - 1 - y); }},
      {270, kH, kW, [](int32_t x, int32_t y) { return SourceLuma(kW - 1 - y, x); }},
  };
  for (const Case& c : cases) {
    data.calls.clear();
    render.calls.clear();
    PixelBufferFrame frame;
    // Loaded afresh for each rotation, because the run before has edited the picture and left its
    // frame upright.
    LoadFrame(frame, picture, c.rotation);
    // Differs for each case, for example 1324 at 90 degrees, so a time stamp left over from an
    // earlier frame would be noticed.
    frame.m_externalTimestamp = 1234 + c.rotation;
    Hand(frame);
    ASSERT_EQ(data.calls.size(), 1u) << "rotation " << c.rotation;
    const DataHookFrame& got = data.calls[0].record;
    EXPECT_EQ(got.type, 0);
    EXPECT_EQ(got.codecType, 24);
    EXPECT_EQ(got.width, c.outW) << "rotation " << c.rotation;
    EXPECT_EQ(got.height, c.outH) << "rotation " << c.rotation;
    // 32 luma bytes and 16 chroma bytes make 48 for both shapes, so width and height are needed to
    // tell them apart.
    EXPECT_EQ(got.length, static_cast<uint32_t>(c.outW * c.outH * 3 / 2));
    EXPECT_EQ(got.size, got.length);
    EXPECT_EQ(got.timeStamp, 1234 + c.rotation);
    const std::vector<uint8_t>& y = data.calls[0].bytes;
    for (int32_t r = 0; r < c.outH; ++r) {
      for (int32_t x = 0; x < c.outW; ++x) {
        // Indexing with outW as the row length also checks that the rows are packed with no
        // padding.
        ASSERT_EQ(y[r * c.outW + x], c.expected(x, r))
            << "rotation " << c.rotation << " at " << x << "," << r;
      }
    }
    // The luma plane takes 32 bytes, so U starts at byte 32; V follows after a quarter of that, at
    // 32 * 5 / 4 = 40.
    EXPECT_EQ(y[c.outW * c.outH], 90) << "U plane";
    EXPECT_EQ(y[c.outW * c.outH * 5 / 4], 160) << "V plane";
    EXPECT_EQ(callback_.rotation, 0) << "the frame goes on upright";
    // The data hook wrote this byte in memory. Finding it in the texture shows that the edited
    // picture was uploaded before delivery.
    EXPECT_EQ(callback_.firstUploadedLuma, 0xEE) << "with what the data hook left";
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].record.type, kCaptureRenderARGB);
    // Four bytes per pixel: 32 * 4 = 128.
    EXPECT_EQ(render.calls[0].record.length, static_cast<uint32_t>(c.outW * c.outH * 4));
  }
  // Without hooks the frame keeps its rotation.
  ASSERT_EQ(capturer_->DeregisterCapDataHook(), 0);
  ASSERT_EQ(capturer_->DeregisterCapDataRenderHook(), 0);
  PixelBufferFrame frame;
  LoadFrame(frame, picture, 90);
  Hand(frame);
  EXPECT_EQ(callback_.rotation, 90);
}

// The first frames may allocate buffers for the picture size; from the fourth delivery on, none is
// allowed.
TEST_F(PixelBufferHookTest, HooksAllocateNothingAfterWarmUp) {
  const Nv12 picture = MakeNv12(
      64, 48, [](int32_t x, int32_t y) { return static_cast<uint8_t>(x * 3 + y); }, 100, 150);
  CountingHook data;
  CountingHook render;
  ASSERT_EQ(capturer_->RegisterCapDataHook(&data), 0);
  ASSERT_EQ(capturer_->RegisterCapDataRenderHook(&render, kCaptureRenderABGR), 0);
  // Leaves three whole frames and the hook work of the fourth as warm-up. The count then ends at
  // delivery 14, which the 16 rounds below reach.
  callback_.countFrom = 4;
  PixelBufferFrame frame;
  LoadFrame(frame, picture, 90);
  for (int i = 0; i < 16; ++i) {
    // Set again in each round, because the hooks leave the frame upright with rotation 0 and later
    // rounds would skip the turn being measured.
    frame.m_rotation = 90;
    Hand(frame);
  }
  // A plain 0 proves two things: the count was read, since it starts at -1, and nothing was
  // allocated meanwhile.
  EXPECT_EQ(callback_.counted.load(), 0);
  // Both hooks ran for all 16 frames, so the zero above wasn't reached by skipping them.
  EXPECT_EQ(data.calls.load(), 16);
  EXPECT_EQ(render.calls.load(), 16);
}

}  // namespace
}  // namespace vie_capturer_control_test

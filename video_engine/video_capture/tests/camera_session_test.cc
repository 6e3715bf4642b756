// The camera session object over the camera stand-in: preset search,
// exposure point, start and stop requests, the frames it hands the owner
// (drops after a start or restart, formats, padded rows, sizes), session
// notifications and runtime errors, reset against frames and notices in
// flight, and beauty through the GL camera process.
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_frame_source.h"
#include "platform/graphics/gl_context.h"
#include "platform/os/serial_queue.h"
#include "platform/testing/gles_required.h"
#include "platform/ui/application_state.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "support/thread/rtc_latch.h"
#include "video_engine/video_capture/device_driver/video_capture_device_driver_objc_ios.h"
#include "video_engine/video_capture/video_capture_impl.h"
#include "video_engine/video_coding/tests/trace_lines.h"

namespace camera_session_test {
namespace {

using namespace oxe_engine;
namespace camera = platform::camera;

// One frame as the owner received it. bytes stays empty unless keepBytes is set, and counter is
// the number read back out of the picture itself, so a test can rebuild the exact source picture
// from it.
struct Handed {
  uint32_t length;
  int32_t rawType;
  uint32_t counter;
  std::vector<uint8_t> bytes;
};

// The owner: records what the session hands it and the notifications.
class RecordingOwner : public VideoCaptureImpl, public CapFailV2Notify, public CapExposureDidChanged {
 public:
  // The owner registers itself for both callbacks, so frames, failure notices and exposure notices
  // all end up in this one object under one mutex.
  RecordingOwner() : VideoCaptureImpl(0x10002) {
    RegisterCaptureFailV2Callback(this);
    RegisterCapExposureDidChanged(this);
  }
  int32_t IncomingFrame(const uint8_t* data, uint32_t length, const VideoCaptureCapability& info,
                        int32_t, int64_t) override {
    // The hook runs before the mutex is taken and before the frame is recorded. It may therefore
    // block or start threads while FrameCount still answers, and a frame whose hook is still
    // running is not yet counted.
    if (onFrame) onFrame();
    std::lock_guard<std::mutex> hold(mutex);
    Handed h;
    h.length = length;
    h.rawType = info.rawType;
    // Guards the read of the pattern: at a width of 640 at least 5120 bytes are needed. The
    // unknown-format case hands over length 0, so data is not touched and the counter is 0.
    h.counter = length >= info.width * 8 ? camera::ReadPatternCounter(data, static_cast<int32_t>(info.width),
                                                                       static_cast<int32_t>(info.width))
                                         : 0;
    // Off by default. The copy lets a test compare the picture after the hand-over has returned.
    if (keepBytes) h.bytes.assign(data, data + length);
    frames.push_back(std::move(h));
    return 0;
  }
  // Records the notice first and calls the hook second, with the lock released in between by the
  // inner scope. A hook that resets the session or waits on a latch would otherwise keep Notes()
  // and the frame path blocked.
  void Note(const char* what) {
    {
      std::lock_guard<std::mutex> hold(mutex);
      notes.push_back(what);
    }
    if (onNotice) onNotice();
  }
  void NotifyDeviceNoPermission(const char*, int32_t) override { Note("no permission"); }
  void NotifyDeviceBusy(const char*, int32_t) override { Note("busy"); }
  void NotifyAppInBackGround(const char*, int32_t) override { Note("background"); }
  void NotifyOpenCameraFailed(const char*, int32_t) override { Note("open failed"); }
  void NotifyDeviceNoStream(const char*, int32_t) override { Note("no stream"); }
  void NotifyMultipleForegroundApp(const char*, int32_t) override { Note("multiple apps"); }
  void NotifyCaptureDeviceDisconnected(const char*, int32_t) override { Note("disconnected"); }
  void NotifyCaptureFailedUnknowError(const char*, int32_t) override { Note("unknown"); }
  int32_t SetCaptureId(int32_t) override { return 0; }
  int32_t GetCaptureId() const override { return 0; }
  // Only the pair (1, 1) leaves a note. The exposure test sets the point (1.0, 0.0) and still
  // expects one, so this pair is not the point that was set.
  void NotifyExposureDidChanged(float x, float y) override {
    if (x == 1.0f && y == 1.0f) Note("exposure");
  }
  size_t FrameCount() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }
  // Returns a copy made under the lock, so the caller can compare it while the notifying thread
  // goes on adding notes.
  std::vector<std::string> Notes() {
    std::lock_guard<std::mutex> hold(mutex);
    return notes;
  }

  std::function<void()> onFrame;  // runs on the delivering thread
  std::function<void()> onNotice;  // runs on the notifying thread, no lock held
  std::mutex mutex;
  bool keepBytes = false;
  // Some tests clear or index this without the mutex. That holds only between steps: without
  // beauty a frame is recorded before StepFrames returns, but with beauty it arrives later on the
  // GL thread and the mutex is needed.
  std::vector<Handed> frames;
  std::vector<std::string> notes;
};

// Presets are used as indexes into the device's table. All entries are cleared first, so the
// camera accepts exactly the presets listed and none of the defaults.
camera::CameraDeviceDescription BackCamera(std::initializer_list<int32_t> presets) {
  camera::CameraDeviceDescription device;
  device.uniqueId = "camera.back.0";
  device.name = "Back Camera";
  device.position = camera::kCameraPositionBack;
  for (bool& p : device.presets) p = false;
  for (int32_t p : presets) device.presets[p] = true;
  return device;
}

VideoCaptureCapability Requested(uint32_t width, uint32_t height) {
  VideoCaptureCapability cap;
  cap.width = width;
  cap.height = height;
  cap.maxFPS = 30;
  return cap;
}

class CameraSessionTest : public ::testing::Test {
 protected:
  // The camera list and its settings are shared by the whole process, so they are reset both
  // before and after each test.
  void SetUp() override { camera::CameraResetDevices(); }
  void TearDown() override {
    if (session_ != nullptr) {
      // The order matters. The queue is retained while the session still exists, the session is
      // reset and then dropped, and the drain lets work already queued finish before owner_ is
      // destroyed. The last call gives back only the reference taken here.
      platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
      session_->reset();
      session_.reset();
      platform::SerialQueueDrain(queue);
      platform::SerialQueueRelease(queue);
    }
    camera::CameraResetDevices();
  }
  // Start, stop, restart and notices do their work on the session queue, so a test drains it
  // before it looks at the result. With no queue to retain there is nothing to wait for.
  static void Drain() {
    platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
    if (queue == nullptr) return;
    platform::SerialQueueDrain(queue);
    platform::SerialQueueRelease(queue);
  }
  // Creating the session and selecting the device are separate steps; until the second one is
  // done, stopCapture answers -1. An ASSERT that fails in this helper returns from the helper
  // only, not from the test that called it.
  void Open(const char* id = "camera.back.0") {
    session_ = VideoCaptureIOSDeviceDriverObjC::initWith(&owner_, id);
    ASSERT_NE(session_, nullptr);
    ASSERT_EQ(session_->setCaptureDeviceByDeviceId(id), 0);
  }
  // Takes the same path as a real start: search a preset for the size, set it, then start with it.
  // The start is only queued by the call, so the drain makes the camera run before the first
  // StepFrames.
  void Start(uint32_t width = 640, uint32_t height = 480) {
    const int32_t preset = session_->getBestMatchCapbility(Requested(width, height));
    ASSERT_NE(preset, kNoCameraPreset);
    ASSERT_EQ(session_->setCaptureSessionPreset(preset, 30), 0);
    ASSERT_EQ(session_->startCapturePreset(preset, 30), 0);
    Drain();
  }
  camera::CameraCaptureSession& Camera() { return *session_->CaptureSessionForTesting(); }
  // Steps frames past the drops that follow a start.
  void SkipStartDrops() { ASSERT_EQ(Camera().StepFrames(kCameraDropAfterStart), kCameraDropAfterStart); }

  vci_testing::TraceLines trace_;
  RecordingOwner owner_;
  // The session is given a plain pointer to owner_. Being declared after it, this member is
  // destroyed first, so the owner outlives the session even if TearDown did not get to drop it.
  std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> session_;
};

TEST_F(CameraSessionTest, BestMatchPresetByRequestedWidth) {
  using camera::kCameraPreset1280x720;
  using camera::kCameraPreset1920x1080;
  using camera::kCameraPreset352x288;
  using camera::kCameraPreset640x480;
  using camera::kCameraPresetLow;
  using camera::kCameraPresetMedium;
  // capWidth and capHeight are what the session reports as its current capability after the
  // search. When no preset is found it still reports 640x480, as the row with only Low shows.
  struct Case {
    const char* name;
    std::initializer_list<int32_t> accepted;
    uint32_t width;
    int32_t expected;
    uint32_t capWidth;
    uint32_t capHeight;
  };
  // The search may go either way from the requested width: 340 is raised to Medium at 480, 400 is
  // lowered to 352, and 1000 falls to 640 although 352 is accepted too. The request's height is 0
  // in each row, so the width alone decides.
  const Case cases[] = {
      {"1000 falls back to 640x480", {kCameraPreset640x480, kCameraPreset352x288}, 1000,
       kCameraPreset640x480, 640, 480},
      {"200 with only Low finds nothing", {kCameraPresetLow}, 200, kNoCameraPreset, 640, 480},
      {"2000 takes 1920x1080",
       {kCameraPresetLow, kCameraPreset352x288, kCameraPresetMedium, kCameraPreset640x480,
        kCameraPreset1280x720, kCameraPreset1920x1080},
       2000, kCameraPreset1920x1080, 1920, 1080},
      {"340 steps up to Medium", {kCameraPresetMedium}, 340, kCameraPresetMedium, 480, 360},
      {"400 steps down to 352x288", {kCameraPreset352x288}, 400, kCameraPreset352x288, 352, 288},
  };
  // Each case replaces the camera list before it makes its session, and resets and drains that
  // session before the next list is set, so no queued work of one case meets the camera of
  // another.
  for (const Case& c : cases) {
    camera::CameraSetDevices({BackCamera(c.accepted)});
    auto session = VideoCaptureIOSDeviceDriverObjC::initWith(&owner_, "camera.back.0");
    ASSERT_NE(session, nullptr) << c.name;
    ASSERT_EQ(session->setCaptureDeviceByDeviceId("camera.back.0"), 0) << c.name;
    EXPECT_EQ(session->getBestMatchCapbility(Requested(c.width, 0)), c.expected) << c.name;
    VideoCaptureCapability actual;
    session->getCaptureDeviceCurrentCapability(&actual);
    EXPECT_EQ(actual.width, c.capWidth) << c.name;
    EXPECT_EQ(actual.height, c.capHeight) << c.name;
    session->reset();
    Drain();
  }
  // Once; an error line is written to the error file too.
  EXPECT_EQ(trace_.Count("can not find best matcha capbility!"), 2);
}

TEST_F(CameraSessionTest, ExposurePointMustLieInTheUnitSquare) {
  Open();
  // One value just above the range and one just below it. Both are refused with a trace line, and
  // the device keeps its x of 0.5.
  session_->setCameraExposurePosition(1.01, 0.5);
  session_->setCameraExposurePosition(-0.1, 0.5);
  EXPECT_EQ(trace_.Count("camera exposure point invalid"), 2);
  EXPECT_EQ(camera::CameraGetDeviceConfig("camera.back.0").exposurePointX, 0.5);
  // A corner of the square: x at the upper bound and y at the lower one, which shows that both
  // bounds are accepted. The device is read after the drain because the change is made on the
  // session queue.
  session_->setCameraExposurePosition(1.0, 0.0);
  Drain();
  const camera::CameraDeviceConfig config = camera::CameraGetDeviceConfig("camera.back.0");
  EXPECT_EQ(config.exposurePointX, 1.0);
  EXPECT_EQ(config.exposurePointY, 0.0);
  // Exactly one note: the two refused points must not notify the owner.
  EXPECT_EQ(owner_.Notes(), std::vector<std::string>{"exposure"});
}

TEST_F(CameraSessionTest, StartAndStopRequestsAreIdempotent) {
  // A session with no device selected has nothing to stop, which is an error (-1). Once a device
  // is selected, a stop before any start is harmless: it answers 0 and only writes a trace line.
  auto unselected = VideoCaptureIOSDeviceDriverObjC::initWith(&owner_, "camera.back.0");
  ASSERT_NE(unselected, nullptr);
  EXPECT_EQ(unselected->stopCapture(), -1) << "no session before a device is selected";
  EXPECT_EQ(unselected->getCurrentDevicePosition(nullptr), -1);
  unselected->reset();

  Open();
  EXPECT_EQ(session_->stopCapture(), 0);
  EXPECT_TRUE(trace_.Saw("_captureSession is not yet start."));
  Start();
  // Answers 0 like a first start, so the return value cannot tell the two apart. The trace line
  // and the unchanged start count do.
  EXPECT_EQ(session_->startCapturePreset(0, 30), 0);
  Drain();
  EXPECT_TRUE(trace_.Saw("the capture has already started."));
  EXPECT_EQ(Camera().StartCount(), 1) << "the second start queued nothing";
  char position[32] = {};
  EXPECT_EQ(session_->getCurrentDevicePosition(position), 0);
  EXPECT_STREQ(position, "Back Camera");
  EXPECT_EQ(session_->stopCapture(), 0);
  Drain();
  EXPECT_FALSE(Camera().IsRunning());
}

TEST_F(CameraSessionTest, FramesReachTheOwnerAfterTheStartDrops) {
  Open();
  Start();
  // Six frames stepped less four dropped leaves two delivered. The drops are used up here, so the
  // cases below count from the first frame.
  ASSERT_EQ(Camera().StepFrames(6), 6);
  EXPECT_EQ(owner_.FrameCount(), 2u) << "the first 4 frames are dropped";
  EXPECT_EQ(trace_.Count("iOS drop first 4 picture"), 1);

  // A width and height of 0 leave the session's own 640x480 in place. length and rawType are
  // compared only when the frame is delivered.
  struct Case {
    const char* name;
    uint32_t format;
    int32_t width;
    int32_t height;
    bool delivered;
    uint32_t length;
    int32_t rawType;
  };
  // 640 * 480 * 3 / 2 is 460800 bytes for 420f, and 2vuy takes 614400. The turned 480x640 frame
  // passes the size check, while 1280x720 is dropped. An unknown format is still handed over, but
  // with length 0 and raw type 99.
  const Case cases[] = {
      {"420f", camera::kCameraFormat420f, 0, 0, true, 640 * 480 * 3 / 2, 11},
      {"480x640 turned", camera::kCameraFormat420f, 480, 640, true, 640 * 480 * 3 / 2, 11},
      {"2vuy", camera::kCameraFormat2vuy, 0, 0, true, 640 * 480 * 2, 3},
      {"420v is unknown", camera::kCameraFormat420v, 0, 0, true, 0, 99},
      {"1280x720 is the wrong size", camera::kCameraFormat420f, 1280, 720, false, 0, 0},
  };
  for (const Case& c : cases) {
    owner_.frames.clear();
    Camera().SetDeliveredFormatOverride(c.format);
    Camera().SetPatternSizeOverride(c.width, c.height);
    ASSERT_EQ(Camera().StepFrames(2), 2) << c.name;
    ASSERT_EQ(owner_.FrameCount(), c.delivered ? 2u : 0u) << c.name;
    // With nothing delivered, frames is empty and frames[0] below would be out of bounds.
    if (!c.delivered) continue;
    EXPECT_EQ(owner_.frames[0].length, c.length) << c.name;
    EXPECT_EQ(owner_.frames[0].rawType, c.rawType) << c.name;
  }
  // Two frames of the wrong size were stepped, yet the line is expected once: it is not repeated
  // for each frame.
  EXPECT_EQ(trace_.Count("[CAP]Capture output resolution is err. set:[640 * 480], act:[1280 * 720]"),
            1);
}

TEST_F(CameraSessionTest, PaddedRowsArePackedPlaneByPlane) {
  owner_.keepBytes = true;
  Open();
  Start(352, 288);
  SkipStartDrops();
  // The expected bytes are the same with and without padding, because the owner must get tightly
  // packed rows whatever the camera's row length is.
  for (uint32_t padding : {0u, 48u}) {
    owner_.frames.clear();
    Camera().SetRowPadding(padding);
    ASSERT_EQ(Camera().StepFrames(1), 1);
    ASSERT_EQ(owner_.FrameCount(), 1u);
    const Handed& got = owner_.frames[0];
    // What the camera saw, as packed NV12.
    std::vector<uint8_t> i420(352 * 288 * 3 / 2);
    // The source is rebuilt from the counter found in the delivered frame, so the test does not
    // depend on how many frames were dropped before.
    camera::GenerateCameraPattern(got.counter, 352, 288, i420.data());
    std::vector<uint8_t> nv12(i420.begin(), i420.begin() + 352 * 288);
    // The pattern has separate U and V planes and NV12 interleaves them. The luma takes 101376
    // bytes and each chroma plane 25344, so the first pair is i420[101376] followed by
    // i420[126720].
    for (size_t i = 0; i < 176 * 144; ++i) {
      nv12.push_back(i420[352 * 288 + i]);
      nv12.push_back(i420[352 * 288 + 176 * 144 + i]);
    }
    EXPECT_EQ(got.bytes, nv12) << "padding " << padding;
  }
}

// The capture module's process thread asks for the capability once a
// second while holding the module's callback lock, which every hand-over
// takes: a hand-over that still held the capability lock would deadlock
// with it.
TEST_F(CameraSessionTest, CapabilityIsAnsweredWhileAFrameIsHandedOver) {
  Open();
  Start();
  SkipStartDrops();
  rtc_thread::Latch answered(1);
  std::thread asker;
  bool answeredDuringHandOver = false;
  // The hook holds the hand-over open on the delivering thread while a second thread asks for the
  // capability, which is the meeting of the two locks described above.
  owner_.onFrame = [&] {
    // Only the first frame starts the thread. Assigning to a std::thread that is still joinable
    // would end the process.
    if (asker.joinable()) return;
    asker = std::thread([&] {
      VideoCaptureCapability capability;
      session_->getCaptureDeviceCurrentCapability(&capability);
      answered.CountDown();
    });
    // The wait is bounded. If the hand-over did hold the capability lock, this would give false
    // after the timeout, the hand-over would end and the asker could still be joined, so the test
    // fails instead of hanging.
    answeredDuringHandOver = answered.Wait(rtc_testing::kPatienceMs);
  };
  ASSERT_EQ(Camera().StepFrames(1), 1);
  // The hook refers to local variables of this test, while owner_ lives on into TearDown.
  owner_.onFrame = nullptr;
  ASSERT_TRUE(asker.joinable());
  asker.join();
  EXPECT_TRUE(answeredDuringHandOver);
  EXPECT_EQ(owner_.FrameCount(), 1u);
}

TEST_F(CameraSessionTest, RestartSkipsTenFramesOnTheTraditionalPath) {
  Open();
  Start();
  SkipStartDrops();
  // The drops of the first start are already used up, so each frame missing from here on is due to
  // the restart. With 4 start drops and 10 skipped frames, 14 are lost and the 15th is the first
  // to arrive.
  ASSERT_EQ(session_->restartCapture(), 0);
  Drain();
  // The restart stopped the session: its did-stop notification brings the
  // start drops back, then ten frames are skipped.
  ASSERT_EQ(Camera().StepFrames(kCameraDropAfterStart + 10), kCameraDropAfterStart + 10);
  EXPECT_EQ(owner_.FrameCount(), 0u);
  // Exactly one more frame must get through; without this step a session that stayed silent after
  // the restart would pass too.
  ASSERT_EQ(Camera().StepFrames(1), 1);
  EXPECT_EQ(owner_.FrameCount(), 1u);
  // Once; an error line is written to the error file too.
  EXPECT_EQ(trace_.Count("reset the restart flag"), 2);
}

TEST_F(CameraSessionTest, NotificationsBecomeOwnerFailuresAndRestarts) {
  // runtimeError selects which of the two injections is used, and so how code is read: the same
  // number means different things as an error and as an interruption reason.
  struct Case {
    const char* name;
    bool runtimeError;
    int32_t code;  // error code or interruption reason
    std::vector<std::string> notes;
    bool restarted;
  };
  // A notice and a restart are independent. Media services reset and another client give both, a
  // disconnected device gives only the notice, and audio in use gives neither.
  const Case cases[] = {
      {"media services reset", true, camera::kCameraErrorMediaServicesWereReset, {"unknown"}, true},
      {"device disconnected", true, camera::kCameraErrorDeviceWasDisconnected, {"disconnected"},
       false},
      {"background", false, 1, {"background"}, false},
      {"another client", false, 3, {"busy"}, true},
      {"multiple apps", false, 4, {"multiple apps"}, false},
      {"audio in use: nothing", false, 2, {}, false},
      {"system pressure", false, 5, {"unknown"}, false},
  };
  Open();
  Start();
  for (const Case& c : cases) {
    owner_.notes.clear();
    // The start count grows across the cases, so it is sampled before each injection and compared
    // afterwards.
    const int32_t starts = Camera().StartCount();
    if (c.runtimeError) {
      Camera().InjectRuntimeError(c.code);
    } else {
      Camera().InjectInterruption(static_cast<uint32_t>(c.code));
    }
    Drain();
    EXPECT_EQ(owner_.Notes(), c.notes) << c.name;
    EXPECT_EQ(Camera().StartCount() > starts, c.restarted) << c.name;
    // Brings the session back to a running state for the next case. Cases without a restart may
    // leave it stopped, and a later restart could then not be told from this recovery.
    Camera().InjectInterruptionEnded();
    if (!Camera().IsRunning()) Camera().StartRunning();
    Drain();
  }
}

// The owner is called with no lock of the session held. A failure
// notice's receiver that resets the session from inside the notice (a
// capture deleted from its failure callback reaches the reset so) returns;
// a reset on another thread waits for the notice in flight, and returns
// once it ended. Before, the notice held the owner lock across the call:
// the first reset waited for its own thread, the second for a receiver
// that called back into the session.
TEST_F(CameraSessionTest, AResetWaitsForANoticeInFlightAndNeverForItsOwnThread) {
  // Each call that could wait forever is wrapped in a Pending scope that names it, so a deadlock
  // is tied to one call.
  rtc_testing::CallWatchdog dog("a reset against a failure notice");
  struct Case {
    const char* name;
    bool fromInside;
  } cases[] = {{"reset from inside the notice", true}, {"reset on another thread", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    Start();
    std::atomic<bool> resetReturned{false};
    rtc_thread::Latch entered{1};
    rtc_thread::Latch release{1};
    // Runs on the notifying thread. One case resets right here; the other keeps the notice in
    // flight until the test releases it, with a bounded wait so that a failed check cannot leave
    // the queue stuck.
    owner_.onNotice = [&] {
      entered.CountDown();
      if (c.fromInside) {
        rtc_testing::CallWatchdog::Pending pending(dog, "the reset from inside the notice");
        session_->reset();
        resetReturned.store(true);
      } else {
        release.Wait(rtc_testing::kPatienceMs);
      }
    };
    Camera().InjectRuntimeError(camera::kCameraErrorDeviceWasDisconnected);
    // The resetter may start only once the notice is inside the owner. Otherwise the reset could
    // finish first, and there would be no notice to wait for.
    ASSERT_TRUE(entered.Wait(rtc_testing::kPatienceMs)) << "no notice reached the owner";
    std::thread resetter;
    bool waited = false;
    if (!c.fromInside) {
      resetter = std::thread([&] {
        rtc_testing::CallWatchdog::Pending pending(dog, "the reset on another thread");
        session_->reset();
        resetReturned.store(true);
      });
      // Stops at whichever comes first: the reset has returned, which is the failure checked next,
      // or one waiter is registered. Releasing the notice before that could let it end before the
      // reset had begun to wait.
      waited = rtc_testing::WaitUntil(
          [&] { return resetReturned.load() || session_->OwnerCallWaitersForTesting() == 1; });
      EXPECT_FALSE(resetReturned.load()) << "the reset returned while the notice ran";
      release.CountDown();
      resetter.join();
    }
    {
      rtc_testing::CallWatchdog::Pending pending(dog, "the session queue's notice");
      Drain();
    }
    // In the inside case, entered is counted down before the reset begins. Only the drain above,
    // which waits for the notice to end, makes this flag certain to be set.
    EXPECT_TRUE(resetReturned.load());
    if (!c.fromInside) {
      EXPECT_TRUE(waited) << "the reset never waited for the notice";
    }
    EXPECT_EQ(owner_.Notes(), std::vector<std::string>{"disconnected"});
    // The hook refers to the latches and flag of this iteration, so it is removed before they go
    // out of scope.
    owner_.onNotice = nullptr;
    owner_.notes.clear();
    // Same order as in TearDown: retain the queue, drop the session, then drain. The next case
    // opens a new session with the same owner.
    platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
    session_.reset();
    platform::SerialQueueDrain(queue);
    platform::SerialQueueRelease(queue);
  }
}

TEST_F(CameraSessionTest, BackgroundErrorRestartsAtTheNextForeground) {
  Open();
  Start();
  // The session is first seen stopped after a drain. That way the running state checked at the end
  // can only come from the return to the foreground.
  Camera().InjectRuntimeError(camera::kCameraErrorDeviceNotAvailableInBackground);
  Drain();
  EXPECT_FALSE(Camera().IsRunning());
  platform::ui::PostApplicationNotification(platform::ui::ApplicationNotification::kDidEnterBackground);
  platform::ui::PostApplicationNotification(
      platform::ui::ApplicationNotification::kWillEnterForeground);
  Drain();
  EXPECT_TRUE(Camera().IsRunning());
  EXPECT_TRUE(trace_.Saw("manually restarting session"));
  // The application's state is process-wide: leave it active for the tests
  // that follow.
  platform::ui::PostApplicationNotification(platform::ui::ApplicationNotification::kDidBecomeActive);
}

TEST_F(CameraSessionTest, ResetStopsFramesInFlightFromReachingTheOwner) {
  // This test uses its own owner on the heap instead of owner_, so that it can be freed while the
  // camera is still producing frames.
  auto owner = std::make_unique<RecordingOwner>();
  session_ = VideoCaptureIOSDeviceDriverObjC::initWith(owner.get(), "camera.front.1");
  ASSERT_NE(session_, nullptr);
  ASSERT_EQ(session_->setCaptureDeviceByDeviceId("camera.front.1"), 0);
  Start(192, 144);
  // The producer thread works through its own shared reference to the camera session, which stays
  // valid after reset.
  std::shared_ptr<camera::CameraCaptureSession> cam = session_->CaptureSessionForTesting();
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> steps{0};
  std::thread producer([&] {
    while (!stop.load()) {
      cam->StepFrames(1);
      steps.fetch_add(1);
    }
  });
  // Three frames at the owner show that delivery is really under way, past the start drops, when
  // the reset arrives.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return owner->FrameCount() >= 3; }));
  session_->reset();
  const size_t atReset = owner->FrameCount();
  owner.reset();  // a frame handed over after reset would touch freed memory
  const uint32_t stepped = steps.load();
  // The count is taken after the owner is gone, and 20 further steps must follow, so the camera is
  // known to have kept producing against the freed owner.
  EXPECT_TRUE(rtc_testing::WaitUntil([&] { return steps.load() >= stepped + 20; }));
  stop.store(true);
  producer.join();
  EXPECT_GE(atReset, 3u);
  platform::SerialQueue* queue = VideoCaptureIOSDeviceDriverObjC::RetainSessionQueue();
  // Clears session_ by hand, so TearDown skips its own reset and drain; the drain is therefore
  // done here.
  session_.reset();
  platform::SerialQueueDrain(queue);
  platform::SerialQueueRelease(queue);
}

// With beauty on, frames go through the GL camera process and come back on
// its thread as NV12 of the capture size, the same picture (not flipped or
// shifted: the read-back is bottom row first) with the skin smoothed.
TEST_F(CameraSessionTest, BeautyFramesComeBackFromTheGlThreadAsTheSamePicture) {
  RTC_GL_OR_SKIP();
  const int32_t w = 352;
  const int32_t h = 288;
  owner_.keepBytes = true;
  // The hook runs before the owner takes its mutex, and on two different threads in this test, so
  // the list of ids needs a lock of its own.
  std::mutex idsLock;
  std::vector<std::thread::id> ids;
  owner_.onFrame = [&] {
    std::lock_guard<std::mutex> hold(idsLock);
    ids.push_back(std::this_thread::get_id());
  };
  Open();
  Start(w, h);
  SkipStartDrops();
  ASSERT_EQ(Camera().StepFrames(1), 1);
  ASSERT_EQ(owner_.FrameCount(), 1u);
  // The frame stepped before beauty is turned on shows which thread delivers directly; the ids
  // seen later are compared with it.
  const std::thread::id cameraThread = ids[0];
  owner_.frames.clear();
  ASSERT_EQ(session_->SetPreProcess(1), 0);
  ASSERT_EQ(Camera().StepFrames(1), 1);  // starts the process, not delivered
  EXPECT_EQ(trace_.Count("[BEAUTY]enable process, but is not started! start preprocess"), 1);
  // Three frames never overflow the process's ring; with OpenGL ES 3 the
  // read-back answers one frame late.
  ASSERT_EQ(Camera().StepFrames(3), 3);
  // Three frames are stepped but two are enough, since the last one may still be waiting in the
  // late read-back.
  ASSERT_TRUE(rtc_testing::WaitUntil([&] { return owner_.FrameCount() >= 2; }));
  {
    std::lock_guard<std::mutex> hold(idsLock);
    EXPECT_NE(ids.back(), cameraThread) << "delivered by the GL thread, not the camera's";
  }
  std::vector<Handed> got;
  {
    // A third frame may still arrive from the GL thread, so the list is copied under the lock and
    // only the copy is examined.
    std::lock_guard<std::mutex> hold(owner_.mutex);
    got = owner_.frames;
  }
  uint32_t previous = 0;
  for (const Handed& frame : got) {
    ASSERT_EQ(frame.length, static_cast<uint32_t>(w * h * 3 / 2));
    ASSERT_EQ(frame.bytes.size(), frame.length);
    EXPECT_GT(frame.counter, previous) << "order kept";
    previous = frame.counter;
    std::vector<uint8_t> source(w * h * 3 / 2);
    camera::GenerateCameraPattern(frame.counter, w, h, source.data());
    double squared = 0;
    // Only luma is compared. The source is planar and the frame is NV12, but the first w * h bytes
    // have the same layout in both.
    for (int32_t i = 0; i < w * h; ++i) {
      const double d = static_cast<double>(frame.bytes[i]) - source[i];
      squared += d * d;
    }
    const double mse = squared / (w * h);
    // Signal to noise in decibels: 30 allows a mean squared error of about 65 (65025 / 1000),
    // enough room for smoothing. An exact match has an error of 0 and is given 99 to avoid
    // dividing by zero.
    EXPECT_GT(mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0, 30.0)
        << "luma of frame " << frame.counter << " is the camera's picture";
  }
  // The GL thread writes its line after the owner has the frame.
  EXPECT_TRUE(rtc_testing::WaitUntil(
      [&] { return trace_.Count("[GLProcess]ProcessCallbackData done") >= 2; }));
  // The hook still refers to ids and idsLock, so the camera process is stopped before they go out
  // of scope. The trace line is checked with no drain: it must be there when stopCapture returns.
  ASSERT_EQ(session_->stopCapture(), 0);
  EXPECT_EQ(trace_.Count("[BEAUTY]Stop Camera process[ios beauty] thread success"), 1);
}

}  // namespace
}  // namespace camera_session_test

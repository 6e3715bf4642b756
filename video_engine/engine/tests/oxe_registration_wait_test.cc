// The flat interface's registrations made while the callback they replace
// or remove is running on an engine thread that holds no frame lock (the
// camera's capture thread, the encoder's thread, the render main queue, a
// notifying thread), and that callback then calls a function of the same
// family, which takes the family's lock. A registration stores under that
// lock held exclusive, so it must wait for the callback in flight without
// holding it (nor the render manager's list lock or a module's lock).
//
// Each case holds the first call of its callback by a latch, makes the
// registration on another thread (sequenced on the engine's count of
// threads waiting for that call), then lets the callback call its family:
// both return, the registration not before the callback, and a replaced
// callback is not called again once a later event reached its successor.
// The same callbacks also remove themselves from inside their call. A
// render deleted while a report to the application is in flight waits for
// it without the render manager's list lock, which the report's receiver
// may take. Reports made under the channel manager's lock, and pictures
// encoded under the coding module's send lock, reach their callbacks with
// neither held. A deadlock leaves the engine's locks held: the program then
// ends with the failure printed rather than hang (the bound measures
// nothing).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_session.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/oxe_video_trace_callbacks.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_listed_cameras.h"
#include "video_engine/system/ops_report.h"
#include "video_engine/system/tests/engine_test_waits.h"
#include "video_engine/video_capture/video_capture_impl.h"
#include "video_engine/video_coding/codec_list.h"
#include "video_engine/video_coding/video_codec.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/device_monitor_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_input_manager.h"
#include "video_engine/video_engine/vie_render_manager.h"
#include "video_engine/video_render/incoming_video_stream.h"
#include "video_engine/video_render/render_event_relay.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_impl.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_registration_wait_test {
namespace {

using oxe_engine_testing::EngineFixture;
namespace camera = platform::camera;

constexpr int32_t kCamW = 640;
constexpr int32_t kCamH = 360;
constexpr uint32_t kPayloadType = 96;
constexpr const char* kCameraId = "camera.back.0";
constexpr int64_t kCameraIntervalUs = 33334;

class Road;
struct Case;

using oxe_engine_testing::ListedCameras;

ListedCameras* Cameras() {
  static ListedCameras* cameras = new ListedCameras();
  return cameras;
}

// The render's drawing channels record what they are given and keep the
// relay their renderer hands them (the last one made), through which the
// test raises the renderer's reports as a driver would.
std::mutex g_relay_mutex;
std::shared_ptr<oxe_engine::RenderEventRelay> g_relay;

class RelayKeepingChannel : public render_test_support::RecordingChannel {
 public:
  explicit RelayKeepingChannel(uint32_t id) : RecordingChannel(id) {}
  void SetEventRelay(const std::shared_ptr<oxe_engine::RenderEventRelay>& relay) override {
    std::lock_guard<std::mutex> hold(g_relay_mutex);
    g_relay = relay;
  }
};

oxe_engine::VideoRenderChannel* MakeRelayKeepingChannel(uint32_t streamId) {
  return new RelayKeepingChannel(streamId);
}

std::shared_ptr<oxe_engine::RenderEventRelay> KeptRelay() {
  std::lock_guard<std::mutex> hold(g_relay_mutex);
  return g_relay;
}

// The callback held on its first call: it waits for `release`, then does
// what the case asks from inside (a call of its family, or its own
// removal).
struct Held {
  const Case* c = nullptr;
  Road* road = nullptr;
  bool remove_itself = false;
  // Calls before the registration returned are not held (a report
  // registration reports the build to its callback before it returns).
  std::atomic<bool> armed{false};
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> inside{-1};
  std::atomic<bool> returned{false};
  void Take();
};

// The callback a replacement installs: it counts.
struct Successor {
  std::atomic<int32_t> calls{0};
};

// The report and key-log callbacks are called with user value 0 (their
// contract): they reach the case's receivers through these.
std::atomic<Held*> g_held{nullptr};
std::atomic<Successor*> g_successor{nullptr};

int32_t HeldMessage(uint64_t user, uint32_t, void*) {
  Held* held = user != 0 ? reinterpret_cast<Held*>(user) : g_held.load();
  if (held != nullptr) held->Take();
  return 0;
}
int32_t HeldHook(uint64_t user, uint64_t, void*) {
  reinterpret_cast<Held*>(user)->Take();
  return 0;
}
void HeldData(uint64_t user, const EncodedDataCallbackRecord*) {
  reinterpret_cast<Held*>(user)->Take();
}
int32_t SuccessorMessage(uint64_t user, uint32_t, void*) {
  Successor* successor = user != 0 ? reinterpret_cast<Successor*>(user) : g_successor.load();
  if (successor != nullptr) successor->calls.fetch_add(1);
  return 0;
}
int32_t SuccessorHook(uint64_t user, uint64_t, void*) {
  reinterpret_cast<Successor*>(user)->calls.fetch_add(1);
  return 0;
}
void SuccessorData(uint64_t user, const EncodedDataCallbackRecord*) {
  reinterpret_cast<Successor*>(user)->calls.fetch_add(1);
}

int32_t EngineCallback(uint64_t, uint32_t, void*) { return 0; }

// How a callback is registered.
enum class Receiver { kMessage, kHook, kData };
// What the registration on another thread does to the held callback.
enum class Action { kReplace, kRemove };
// The encoder's pictures: the camera's size, or larger (the encoder then
// asks for larger pictures).
enum class Pictures { kCameraSize, kLarger };
// Where the callback runs: on its engine thread, or inside a frame
// provider's fan-out (which calls each consumer with no provider lock held,
// so a callback there may call its family and remove itself as any other).
enum class Runs { kOnItsThread, kInFanOut };
// The channel it belongs to.
enum class Channel { kNone, kEncoder, kCapture, kRender };
// The family whose lock the registration takes (the dispatch's choice:
// the encoder's input hook is registered under the algorithm lock), and
// the call of that family the callback makes from inside.
// kRenderWindow: the engine's render interface for the render's window,
// which takes the render manager's list lock.
// kOtherEncoder, kOtherCapture: the deletion of another channel of the
// family (Road::other), which takes its manager's lock exclusive.
enum class Family {
  kEncoder,
  kCapture,
  kGeneral,
  kAlgorithm,
  kRender,
  kRenderWindow,
  kOtherEncoder,
  kOtherCapture
};

// The engine's channels of one case: a camera feeding an encoder and a
// render (drawn on the GPU path, which a GPU failure moves to OpenGL ES),
// on the test's clock (a camera interval per step, so that the encoder's
// frame-rate thinning keeps every frame).
class Road {
 public:
  void Build(bool largePictures) {
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&send_clock_);
    ASSERT_EQ(OXE_V_Encoder_Create(&enc), 0);
    OXE_V_ENC_PARAMS ep;
    memset(&ep, 0, sizeof(ep));
    const int32_t scale = largePictures ? 2 : 1;
    ep.eCodecType = OXE_V_ENCODER_H264_SW;
    ep.uiPayloadType = kPayloadType;
    ep.uiWidth = static_cast<uint32_t>(scale * kCamW);
    ep.uiHeight = static_cast<uint32_t>(scale * kCamH);
    ep.fFrameRate = 30.0f;
    ep.uiBitRate = 800;
    ep.uiMaxBitRate = 800;
    ep.uiResolutionLevel = 1;
    ep.stResolutionArch[0] = {ep.uiWidth, ep.uiHeight, 30, 30, {0, 0}};
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc, &ep), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc), 0);
    ASSERT_EQ(oxe_engine_testing::CreateTestCapture(kCameraId, kCamW, kCamH, 30, &cap), 0);
    ASSERT_EQ(OXE_V_Capture_Connect(cap, enc), 0);
    ASSERT_EQ(OXE_V_Render_Create(&render, &window_, 20), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(render, cap), 0);
    ASSERT_EQ(OXE_V_Render_Start(render), 0);
    module_ = dynamic_cast<oxe_engine::ModuleVideoRenderImpl*>(
        oxe_engine::OxeEngineObject()->render_manager()->FindModule(&window_));
    ASSERT_NE(module_, nullptr);
    stream_ = module_->StreamForTesting(
        static_cast<uint32_t>(static_cast<oxe_engine::OxeRenderChannel*>(render)->stream_id));
    ASSERT_NE(stream_, nullptr);
    relay = KeptRelay();
    ASSERT_NE(relay, nullptr);
  }
  void StartCamera() {
    ASSERT_EQ(OXE_V_Capture_Start(cap), 0);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      session_ = camera::CameraLatestSessionForTesting();
      return session_ != nullptr && session_->IsRunning();
    }));
  }
  // One camera frame handed to the capturer; its capture thread and the
  // encoder's thread take it on from there.
  void Step() {
    if (session_ == nullptr) return;
    send_clock_.AdvanceUs(kCameraIntervalUs);
    session_->StepFrames(1);
  }
  // Runs `notify` on a thread of its own, as the engine thread that raises
  // the event would.
  template <typename Fn>
  void Notify(Fn notify) {
    notifiers_.emplace_back(notify);
  }
  void JoinNotifiers() {
    for (std::thread& t : notifiers_) t.join();
    notifiers_.clear();
  }
  // Leaves the threads that cannot end (a deadlock): the program ends.
  void DetachNotifiers() {
    for (std::thread& t : notifiers_) t.detach();
    notifiers_.clear();
  }
  void DropCamera() { session_.reset(); }

  oxe_engine::ViEEncoder* Encoder() {
    oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
    return scoped.Encoder(static_cast<oxe_engine::OxeEncoderChannel*>(enc)->channel_id);
  }
  oxe_engine::ViECapturer* Capturer() {
    oxe_engine::ViEInputManagerScoped captures(*oxe_engine::OxeEngineObject()->input_manager());
    return captures.Capture(CaptureId());
  }
  oxe_engine::VideoCaptureImpl* CaptureModule() {
    oxe_engine::ViECapturer* capturer = Capturer();
    return capturer == nullptr
               ? nullptr
               : dynamic_cast<oxe_engine::VideoCaptureImpl*>(capturer->CaptureModule());
  }
  int32_t CaptureId() { return static_cast<oxe_engine::OxeCaptureChannel*>(cap)->capture_id; }
  oxe_engine::OxeEncoderCallbacks& EncoderHooks() {
    return static_cast<oxe_engine::OxeEncoderChannel*>(enc)->callbacks;
  }
  oxe_engine::OxeCaptureCallbacks& CaptureHooks() {
    return static_cast<oxe_engine::OxeCaptureChannel*>(cap)->callbacks;
  }
  oxe_engine::DataHookImpl* RenderHook(int slot) {
    return static_cast<oxe_engine::OxeRenderChannel*>(render)->hooks[slot];
  }
  oxe_engine::ModuleVideoRenderImpl* Module() { return module_; }
  oxe_engine::IncomingVideoStream* Stream() { return stream_; }
  void* Window() { return &window_; }

  OXE_V_HANDLE enc = nullptr;
  OXE_V_HANDLE cap = nullptr;
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE other = nullptr;
  std::shared_ptr<oxe_engine::RenderEventRelay> relay;

 private:
  int window_ = 0;
  oxe_engine::ModuleVideoRenderImpl* module_ = nullptr;
  oxe_engine::IncomingVideoStream* stream_ = nullptr;
  platform::os::ManualClock send_clock_{int64_t{1000000} * 1000};
  std::shared_ptr<camera::CameraCaptureSession> session_;
  std::vector<std::thread> notifiers_;
};

// Threads waiting for a hook object's call in flight (the in-place
// replacement of its function).
int HookSetters(oxe_engine::DataHookImpl* hook) {
  return hook == nullptr ? 0 : hook->SettersWaitingForTesting();
}

struct Case {
  const char* name;
  Receiver receiver;
  uint32_t id;  // message type or hook id
  Channel channel;
  Family family;
  Action action;
  Pictures pictures;
  Runs runs;
  // Makes the engine raise the event once more.
  void (*trigger)(Road& road);
  // Threads waiting for the held call (the registration, once it waits).
  int (*waiters)(Road& road);
  // What the registration answers when nothing is in flight either.
  int32_t answer;
};

OXE_V_HANDLE HandleOf(const Case& c, Road& road) {
  switch (c.channel) {
    case Channel::kEncoder:
      return road.enc;
    case Channel::kCapture:
      return road.cap;
    case Channel::kRender:
      return road.render;
    default:
      return nullptr;
  }
}

// The registration of `c` with `user` and its held callback (`held`), its
// successor, or none.
enum class Which { kHeld, kSuccessor, kNone };
int32_t Register(const Case& c, Road& road, uint64_t user, Which which) {
  OXE_V_HANDLE handle = HandleOf(c, road);
  switch (c.receiver) {
    case Receiver::kMessage:
      return OXE_V_Engine_SetMsgCallback(user, c.id, handle,
                                         which == Which::kHeld        ? &HeldMessage
                                         : which == Which::kSuccessor ? &SuccessorMessage
                                                                      : nullptr);
    case Receiver::kHook:
      return OXE_V_DFX_SetHookCallback(handle, user, c.id,
                                       which == Which::kHeld        ? &HeldHook
                                       : which == Which::kSuccessor ? &SuccessorHook
                                                                    : nullptr);
    case Receiver::kData:
      return OXE_V_Encoder_SetDataCallBack(handle, user,
                                           which == Which::kHeld        ? &HeldData
                                           : which == Which::kSuccessor ? &SuccessorData
                                                                        : nullptr);
  }
  return -1;
}

int32_t CallFamily(Family family, Road& road) {
  switch (family) {
    case Family::kEncoder: {
      OXE_V_ENC_STATISTICS stat;
      return OXE_V_Encoder_GetStatistics(road.enc, 0, &stat);
    }
    case Family::kCapture: {
      OXE_V_CAPTURE_PARAMS params;
      return OXE_V_Capture_GetParams(road.cap, &params);
    }
    case Family::kGeneral:
      return OXE_V_Engine_SetMsgCallback(1, 102, nullptr, &EngineCallback);
    case Family::kRender: {
      OXE_V_RENDER_PARAMS params;
      return OXE_V_Render_GetParams(road.render, &params);
    }
    case Family::kRenderWindow:
      // The render is deleted by then: its window has no module (-1).
      return oxe_engine::OxeRender()->GetRenderMode(road.Window()) == -1 ? 0 : -1;
    case Family::kOtherEncoder:
      return OXE_V_Encoder_Delete(road.other);
    case Family::kOtherCapture:
      return OXE_V_Capture_Delete(road.other);
    case Family::kAlgorithm: {
      // Its answer depends on the processing module's algorithms; what
      // matters is that it returns.
      OXE_V_ALGO_INFO info;
      memset(&info, 0, sizeof(info));
      info.uiAlgoMask = 2;
      (void)OXE_V_Engine_GetAlgoInfo(&info);
      return 0;
    }
  }
  return -1;
}

void Held::Take() {
  if (!armed.load() || calls.fetch_add(1) != 0) return;
  entered.CountDown();
  if (remove_itself) {
    inside.store(Register(*c, *road, reinterpret_cast<uint64_t>(this), Which::kNone));
  } else {
    release.Wait(rtc_testing::kPatienceMs);
    inside.store(CallFamily(c->family, *road));
  }
  returned.store(true);
}

// ---- the engine threads that raise each event ----

void StepCamera(Road& road) { road.Step(); }

void HardEncoderError(Road& road) {
  oxe_engine::ViEEncoder* encoder = road.Encoder();
  road.Notify([encoder] { encoder->HardEncoderErrorNotify(1); });
}

void MotionChange(Road& road) {
  oxe_engine::ViEEncoder* encoder = road.Encoder();
  road.Notify([encoder] { encoder->MotionChangedNotify(1, kCamW, kCamH); });
}

void CodecListUpdate(Road& road) {
  road.Notify(
      [] { oxe_engine::VCMCodecList::HardCodecUpdateNotifyEx(oxe_engine::kVideoCodecH265Scc, 0); });
}

// As the camera's driver tells its module, on a thread of its own.
void ExposureChange(Road& road) {
  oxe_engine::VideoCaptureImpl* module = road.CaptureModule();
  road.Notify([module] { module->NotifyExposureDidChanged(0.25f, 0.75f); });
}

// A camera's failure, as its driver tells its module on a thread of its
// own; one notice goes to both forms of the failure callback.
void CameraBusy(Road& road) {
  oxe_engine::VideoCaptureImpl* module = road.CaptureModule();
  road.Notify([module] { module->NotifyDeviceBusy("camera", 6); });
}

void CameraListChange(Road& road) {
  oxe_engine::DeviceMonitorImpl* monitor = oxe_engine::OxeEngineObject()->device_monitor();
  road.Notify([monitor] {
    static std::atomic<int32_t> changes{0};
    Cameras()->Set({"camera " + std::to_string(changes.fetch_add(1))});
    monitor->Process();
  });
}

void OperationsReport(Road& road) {
  road.Notify([] { oxe_engine::ReportOpsMsg("registration", "report %d", 1); });
}

void KeyLogLine(Road& road) {
  road.Notify([] { oxe_engine::OxeKeyLogCallback().OnKeyLog(true, "key line"); });
}

// The render's reports go through the render main queue.
void RenderFailure(Road& road) { road.relay->ReportFail(0, oxe_engine::kRenderFailContext); }
void GpuFailure(Road& road) {
  road.relay->ReportGpuFailed(0, oxe_engine::kRenderDowngradeToOpenGLES);
}

// ---- the counts of threads waiting for the held call ----

int DataWaiters(Road& r) { return r.Encoder()->DataCallbackWaitersForTesting(); }
int EventWaiters(Road& r) { return r.Encoder()->EventCallbackWaitersForTesting(); }
int UpResampleWaiters(Road& r) { return r.Encoder()->UpResampleWaitersForTesting(); }
int OutputHookWaiters(Road& r) { return r.Encoder()->OutputHookWaitersForTesting(); }
int OutputHookSetters(Road& r) { return HookSetters(r.EncoderHooks().output_hook.hook); }
int InputHookSetters(Road& r) { return HookSetters(r.EncoderHooks().input_hook.hook); }
int CodecListWaiters(Road&) { return oxe_engine::VCMCodecList::UpdateWaitersForTesting(); }
int CaptureHookWaiters(Road& r) { return r.Capturer()->HookWaitersForTesting(); }
int CaptureRenderHookSetters(Road& r) { return HookSetters(r.CaptureHooks().render_hook.hook); }
int FirstFrameWaiters(Road& r) { return r.Capturer()->FirstFrameWaitersForTesting(); }
int ExposureWaiters(Road& r) { return r.CaptureModule()->ExposureNoticeWaitersForTesting(); }
int CaptureFailWaiters(Road& r) { return r.CaptureModule()->FailNoticeWaitersForTesting(); }
int CameraChangeWaiters(Road&) {
  return oxe_engine::OxeEngineObject()->device_monitor()->CallbackWaitersForTesting();
}
int ReportWaiters(Road&) { return oxe_engine::OxeObjects().report->report().WaitersForTesting(); }
int KeyLogWaiters(Road&) { return oxe_engine::OxeKeyLogCallback().slot().WaitersForTesting(); }
// A render hook's removal waits for the stream's picture in flight first,
// then for the hook object's call.
int RenderOutputWaiters(Road& r) {
  return r.Stream()->OutputWaitersForTesting() + HookSetters(r.RenderHook(1));
}
int RenderInputHookSetters(Road& r) { return HookSetters(r.RenderHook(0)); }
int RelayWaiters(Road& r) { return r.relay->WaitingForTesting(); }
int DowngradeWaiters(Road& r) { return r.Module()->DowngradeWaitersForTesting(); }

// The codec list answers its registration as not supported (it keeps the
// listener all the same).
constexpr int32_t kCodecListAnswer = -1;

const Case kCases[] = {
    {"encoded data removed", Receiver::kData, 0, Channel::kEncoder, Family::kEncoder,
     Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera, &DataWaiters, 0},
    {"encoded data replaced", Receiver::kData, 0, Channel::kEncoder, Family::kEncoder,
     Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera, &DataWaiters, 0},
    {"hardware-encoder error replaced", Receiver::kMessage, OXE_V_MSG_HARD_ENCODER_ERROR,
     Channel::kEncoder, Family::kEncoder, Action::kReplace, Pictures::kCameraSize,
     Runs::kOnItsThread, &HardEncoderError, &EventWaiters, 0},
    {"motion change removed", Receiver::kMessage, OXE_V_MSG_ENCODER_MOTION, Channel::kEncoder,
     Family::kEncoder, Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &MotionChange,
     &EventWaiters, 0},
    {"codec-list update removed", Receiver::kMessage, 304, Channel::kNone, Family::kEncoder,
     Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &CodecListUpdate,
     &CodecListWaiters, kCodecListAnswer},
    {"larger pictures asked for, removed", Receiver::kMessage, OXE_V_MSG_UP_RESAMPLE,
     Channel::kEncoder, Family::kEncoder, Action::kRemove, Pictures::kLarger, Runs::kInFanOut,
     &StepCamera, &UpResampleWaiters, 0},
    {"encoder output hook removed", Receiver::kHook, 3, Channel::kEncoder, Family::kEncoder,
     Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera, &OutputHookWaiters,
     0},
    {"encoder output hook replaced", Receiver::kHook, 3, Channel::kEncoder, Family::kEncoder,
     Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera, &OutputHookSetters,
     0},
    {"encoder input hook replaced", Receiver::kHook, 2, Channel::kEncoder, Family::kAlgorithm,
     Action::kReplace, Pictures::kCameraSize, Runs::kInFanOut, &StepCamera, &InputHookSetters, 0},
    {"capture output hook removed", Receiver::kHook, 1, Channel::kCapture, Family::kCapture,
     Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera, &CaptureHookWaiters,
     0},
    {"capture render hook replaced", Receiver::kHook, 11, Channel::kCapture, Family::kCapture,
     Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread, &StepCamera,
     &CaptureRenderHookSetters, 0},
    {"camera first frame removed", Receiver::kMessage, OXE_V_MSG_CAMERA_FIRSTFRAME,
     Channel::kCapture, Family::kCapture, Action::kRemove, Pictures::kCameraSize,
     Runs::kOnItsThread, &StepCamera, &FirstFrameWaiters, 0},
    {"exposure change replaced", Receiver::kMessage, OXE_V_MSG_CAMERA_EXPOSURE, Channel::kCapture,
     Family::kCapture, Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread, &ExposureChange,
     &ExposureWaiters, 0},
    {"camera list change replaced", Receiver::kMessage, OXE_V_MSG_CAMERA_CHANGED, Channel::kNone,
     Family::kCapture, Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread,
     &CameraListChange, &CameraChangeWaiters, 0},
    {"operations report replaced", Receiver::kMessage, OXE_V_MSG_LOG_REPORT, Channel::kNone,
     Family::kGeneral, Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread,
     &OperationsReport, &ReportWaiters, 0},
    {"key log removed", Receiver::kMessage, OXE_V_MSG_KEY_LOG, Channel::kNone, Family::kGeneral,
     Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &KeyLogLine, &KeyLogWaiters, 0},
    {"render hook replaced", Receiver::kHook, 10, Channel::kRender, Family::kRender,
     Action::kReplace, Pictures::kCameraSize, Runs::kInFanOut, &StepCamera, &RenderOutputWaiters,
     0},
    {"render hook removed", Receiver::kHook, 10, Channel::kRender, Family::kRender, Action::kRemove,
     Pictures::kCameraSize, Runs::kInFanOut, &StepCamera, &RenderOutputWaiters, 0},
    {"render input hook replaced", Receiver::kHook, 9, Channel::kRender, Family::kRender,
     Action::kReplace, Pictures::kCameraSize, Runs::kInFanOut, &StepCamera, &RenderInputHookSetters,
     0},
    {"render size change removed", Receiver::kMessage, OXE_V_MSG_RENDER_SIZE_CHANGED,
     Channel::kRender, Family::kRender, Action::kRemove, Pictures::kCameraSize, Runs::kInFanOut,
     &StepCamera, &RenderOutputWaiters, 0},
    {"render failure replaced", Receiver::kMessage, OXE_V_MSG_RENDER_FAIL, Channel::kRender,
     Family::kRender, Action::kReplace, Pictures::kCameraSize, Runs::kOnItsThread, &RenderFailure,
     &RelayWaiters, 0},
    {"render downgrade removed", Receiver::kMessage, OXE_V_MSG_RENDER_DOWNGRADE, Channel::kRender,
     Family::kRender, Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &GpuFailure,
     &DowngradeWaiters, 0},
};

[[noreturn]] void FailDeadlocked(const std::string& what) {
  ADD_FAILURE() << what;
  fflush(stdout);
  std::abort();
}

class RegistrationWait : public EngineFixture {
 protected:
  void SetUp() override {
    camera::CameraResetDevices();
    oxe_engine::RenderChannelCreators creators;
    creators.createGpuChannel = &MakeRelayKeepingChannel;
    creators.createGlesChannel = &MakeRelayKeepingChannel;
    creators.gpuAvailable = [] { return true; };
    oxe_engine::InstallRenderChannelCreators(&creators);
    queue_ = oxe_engine::AcquireRenderMainQueue();
    EngineFixture::SetUp();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    oxe_engine::DrainRenderMainQueue();
    oxe_engine::ReleaseRenderMainQueue(queue_);
    oxe_engine::InstallRenderChannelCreators(nullptr);
    {
      std::lock_guard<std::mutex> hold(g_relay_mutex);
      g_relay.reset();
    }
    camera::CameraResetDevices();
  }

  // A running engine with the case's road, its held callback registered
  // (before the road is built when `registerFirst`: a callback that only
  // channels made after it reach) and the camera (or notifier) raising the
  // event until the callback is inside its first call. False (with a
  // failure) when it never came.
  bool Hold(const Case& c, Road& road, Held& held, bool registerFirst = false) {
    Start();
    oxe_engine::OxeEngineObject()->device_monitor()->SetDeviceInfo(Cameras());
    if (!registerFirst) {
      road.Build(c.pictures == Pictures::kLarger);
      if (HasFatalFailure()) return false;
    }
    held.c = &c;
    held.road = &road;
    g_held.store(&held);
    EXPECT_EQ(Register(c, road, reinterpret_cast<uint64_t>(&held), Which::kHeld), c.answer)
        << "the registration of the held callback";
    if (registerFirst) {
      road.Build(c.pictures == Pictures::kLarger);
      if (HasFatalFailure()) return false;
    }
    held.armed.store(true);
    road.StartCamera();
    if (HasFatalFailure()) return false;
    const bool entered = rtc_testing::WaitUntil([&] {
      c.trigger(road);
      return held.entered.IsReleased();
    });
    if (!entered) ADD_FAILURE() << "the engine never called the callback";
    return entered;
  }

  // Runs `act` on a thread of its own against the callback held in
  // `held`: waits until `act` waits for the held call (`waiters` reads 1)
  // or, a fault, returned without waiting; then lets the callback go on.
  // Ends the program with `deadlock` when the two never both return. True
  // when `act` waited for the held call.
  static bool RunAgainstHeld(Held& held, Road& road, const std::function<void()>& act,
                             const std::function<int()>& waiters, const std::string& deadlock) {
    std::atomic<bool> done{false};
    std::thread actor([&] {
      act();
      done.store(true);
    });
    const bool waited = rtc_testing::WaitUntil([&] { return done.load() || waiters() == 1; });
    const bool early = done.load();
    held.release.CountDown();
    if (!rtc_testing::WaitUntil([&] { return done.load() && held.returned.load(); })) {
      actor.detach();
      road.DetachNotifiers();
      FailDeadlocked(deadlock);
    }
    actor.join();
    return waited && !early;
  }

  void End(Road& road) {
    oxe_engine::OxeEngineObject()->device_monitor()->SetDeviceInfo(nullptr);
    road.JoinNotifiers();
    road.DropCamera();
    oxe_engine::DrainRenderMainQueue();
    EXPECT_EQ(OXE_V_Engine_Exit(), 0);
    g_held.store(nullptr);
    g_successor.store(nullptr);
  }

  platform::SerialQueue* queue_ = nullptr;
};

TEST_F(RegistrationWait, ACallbackInFlightCallsItsFamilyWhileAnotherThreadReplacesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Road road;
    Held held;
    Successor successor;
    g_successor.store(&successor);
    if (!Hold(c, road, held)) {
      held.release.CountDown();
      road.JoinNotifiers();
      return;
    }
    std::atomic<int32_t> answer{-12345};
    // The registration waits for the call held in the callback (or, a
    // fault, returns while the replaced callback still runs). A removal
    // names the held callback's user value (the codec list keeps one
    // listener per user value).
    const bool waited = RunAgainstHeld(
        held, road,
        [&] {
          answer.store(
              c.action == Action::kRemove
                  ? Register(c, road, reinterpret_cast<uint64_t>(&held), Which::kNone)
                  : Register(c, road, reinterpret_cast<uint64_t>(&successor), Which::kSuccessor));
        },
        [&] { return c.waiters(road); },
        std::string(c.name) +
            ": deadlock: the registration and the callback calling its family never returned");
    // Events raised before the registration returned may have reached the
    // held callback too (not held); none after.
    road.JoinNotifiers();
    const int32_t calls_before = held.calls.load();
    EXPECT_TRUE(waited) << "the registration returned while the callback it replaced was still "
                           "running";
    EXPECT_EQ(answer.load(), c.answer) << "the registration";
    EXPECT_EQ(held.inside.load(), 0) << "the call of the family from inside the callback";
    if (c.action == Action::kReplace) {
      EXPECT_TRUE(rtc_testing::WaitUntil([&] {
        c.trigger(road);
        return successor.calls.load() > 0;
      })) << "the successor was never called";
      EXPECT_EQ(held.calls.load(), calls_before)
          << "the replaced callback was called after its replacement returned";
    }
    End(road);
  }
}

TEST_F(RegistrationWait, ACallbackRemovesItselfFromInsideItsCall) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Road road;
    Held held;
    held.remove_itself = true;
    if (!Hold(c, road, held)) {
      road.JoinNotifiers();
      return;
    }
    if (!rtc_testing::WaitUntil([&] { return held.returned.load(); })) {
      road.DetachNotifiers();
      FailDeadlocked(std::string(c.name) + ": the callback's removal of itself never returned");
    }
    EXPECT_EQ(held.inside.load(), c.answer) << "the removal from inside the callback";
    End(road);
  }
}

// The camera failure callbacks reach the cameras made after their
// registration, so the road is built after it; a replacement reaches no
// camera made before it, so only their removal is held against. A notice
// is held in its callback while another thread removes the callback; then
// the callback calls its family. The removal returns only once the notice
// ended (the flat interface frees the callback's adapter when it returns),
// and both return.
TEST_F(RegistrationWait, ACameraFailureRemovedWhileItsNoticeIsInFlightWaitsForIt) {
  static const Case kFailures[] = {
      {"camera failure removed", Receiver::kMessage, OXE_V_MSG_CAPTURE_FAIL, Channel::kCapture,
       Family::kCapture, Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread, &CameraBusy,
       &CaptureFailWaiters, 0},
      {"camera failure with the camera's name removed", Receiver::kMessage,
       OXE_V_MSG_CAPTURE_FAIL_V2, Channel::kCapture, Family::kCapture, Action::kRemove,
       Pictures::kCameraSize, Runs::kOnItsThread, &CameraBusy, &CaptureFailWaiters, 0},
  };
  for (const Case& c : kFailures) {
    SCOPED_TRACE(c.name);
    Road road;
    Held held;
    if (!Hold(c, road, held, /*registerFirst=*/true)) {
      held.release.CountDown();
      road.JoinNotifiers();
      return;
    }
    std::atomic<int32_t> answer{-12345};
    const bool waited = RunAgainstHeld(
        held, road,
        [&] { answer.store(Register(c, road, reinterpret_cast<uint64_t>(&held), Which::kNone)); },
        [&] { return c.waiters(road); },
        std::string(c.name) +
            ": deadlock: the removal and the callback calling its family never returned");
    road.JoinNotifiers();
    EXPECT_TRUE(waited) << "the removal returned while its callback was still running";
    EXPECT_EQ(answer.load(), 0) << "the removal";
    EXPECT_EQ(held.inside.load(), 0) << "the call of the family from inside the callback";
    End(road);
  }
}

// What the render-lost notice reaches when the engine's render interface
// registered it (the render manager's own registration).
struct HeldLost : oxe_engine::RenderLost {
  Held* held = nullptr;
  void RenderLostNotify(uint32_t) override { held->Take(); }
};

// A render is deleted while a report of its renderer is held in its
// receiver on the render main queue; then the receiver calls the render
// interface for the render's window, which takes the render manager's list
// lock. The deletion waits for the report (removing the failure callback,
// destroying the renderer) with that lock released: both return.
TEST_F(RegistrationWait, ARenderDeletedWhileAReportIsInFlightWaitsWithoutTheListLock) {
  struct Deletion {
    const char* name;
    bool flat;  // the flat interface's failure callback, else the render lost
  } deletions[] = {
      {"render failure registered through the flat interface", true},
      {"render lost registered through the render interface", false},
  };
  // The held receiver's case: from inside, the render interface for the
  // window (the list lock).
  static const Case kReport = {"the report",
                               Receiver::kMessage,
                               OXE_V_MSG_RENDER_FAIL,
                               Channel::kRender,
                               Family::kRenderWindow,
                               Action::kRemove,
                               Pictures::kCameraSize,
                               Runs::kOnItsThread,
                               nullptr,
                               nullptr,
                               0};
  for (const Deletion& d : deletions) {
    SCOPED_TRACE(d.name);
    Start();
    Road road;
    road.Build(false);
    if (HasFatalFailure()) return;
    Held held;
    held.c = &kReport;
    held.road = &road;
    HeldLost lost;
    lost.held = &held;
    void* window = road.Window();
    if (d.flat) {
      ASSERT_EQ(Register(kReport, road, reinterpret_cast<uint64_t>(&held), Which::kHeld), 0);
    } else {
      ASSERT_EQ(oxe_engine::OxeRender()->RegisterRenderLost(window, &lost), 0);
    }
    held.armed.store(true);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      if (d.flat) {
        road.relay->ReportFail(0, oxe_engine::kRenderFailContext);
      } else {
        road.relay->ReportSurfaceLost(0);
      }
      return held.entered.IsReleased();
    })) << "no report reached the receiver";
    std::shared_ptr<oxe_engine::RenderEventRelay> relay = road.relay;
    std::atomic<int32_t> deleted{-1};
    // Once the deletion waits, the receiver goes on: it asks the render
    // interface for the window.
    const bool waited = RunAgainstHeld(
        held, road, [&] { deleted.store(OXE_V_Render_Delete(road.render)); },
        [&] { return relay->WaitingForTesting(); },
        std::string(d.name) +
            ": deadlock: the render's deletion and the report calling the render interface never "
            "returned");
    EXPECT_TRUE(waited) << "the deletion returned while the report was still running";
    EXPECT_EQ(deleted.load(), 0);
    EXPECT_EQ(held.inside.load(), 0) << "the render interface from inside the report";
    road.render = nullptr;
    road.relay.reset();
    End(road);
  }
}

// A channel is deleted while its callback is held in flight; then the
// callback deletes another channel of the same family, which takes the
// family's manager lock (the channel manager's, the input manager's)
// exclusive. The deletion removes its callbacks through that manager, and
// waits for the one in flight once it released the lock: both return.
TEST_F(RegistrationWait, AChannelDeletedWhileItsCallbackIsInFlightWaitsWithoutTheManagerLock) {
  struct Deletion {
    Case c;
    // The other channel of the family, made before the deletion.
    int32_t (*make)(OXE_V_HANDLE* other);
    int32_t (*remove)(OXE_V_HANDLE channel);
    // The deleted channel's id, and the threads waiting for its held
    // callback, looked up by id (the channel is gone once the deletion
    // returns).
    int32_t (*id)(Road& road);
    int (*waiters)(int32_t id);
  };
  static const Deletion kDeletions[] = {
      {{"encoder deleted while its encoded data is held", Receiver::kData, 0, Channel::kEncoder,
        Family::kOtherEncoder, Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread,
        &StepCamera, nullptr, 0},
       [](OXE_V_HANDLE* other) { return OXE_V_Encoder_Create(other); },
       [](OXE_V_HANDLE channel) { return OXE_V_Encoder_Delete(channel); },
       [](Road& road) { return static_cast<oxe_engine::OxeEncoderChannel*>(road.enc)->channel_id; },
       [](int32_t id) {
         oxe_engine::ViEChannelManagerScoped scoped(
             *oxe_engine::OxeEngineObject()->channel_manager());
         oxe_engine::ViEEncoder* encoder = scoped.Encoder(id);
         // The deletion stops the encoder first, which waits for the
         // picture's pass the held callback is in.
         return encoder == nullptr ? 0
                                   : encoder->DataCallbackWaitersForTesting() +
                                         encoder->PassWaitersForTesting();
       }},
      {{"capture deleted while its output hook is held", Receiver::kHook, 1, Channel::kCapture,
        Family::kOtherCapture, Action::kRemove, Pictures::kCameraSize, Runs::kOnItsThread,
        &StepCamera, nullptr, 0},
       [](OXE_V_HANDLE* other) { return OXE_V_Capture_Create(other, nullptr, 0); },
       [](OXE_V_HANDLE channel) { return OXE_V_Capture_Delete(channel); },
       [](Road& road) { return road.CaptureId(); },
       [](int32_t id) {
         oxe_engine::ViEInputManagerScoped captures(
             *oxe_engine::OxeEngineObject()->input_manager());
         oxe_engine::ViECapturer* capturer = captures.Capture(id);
         return capturer == nullptr ? 0 : capturer->HookWaitersForTesting();
       }},
  };
  for (const Deletion& d : kDeletions) {
    SCOPED_TRACE(d.c.name);
    Road road;
    Held held;
    if (!Hold(d.c, road, held)) {
      held.release.CountDown();
      road.JoinNotifiers();
      return;
    }
    ASSERT_EQ(d.make(&road.other), 0);
    const int32_t id = d.id(road);
    OXE_V_HANDLE deleted_channel = d.c.channel == Channel::kEncoder ? road.enc : road.cap;
    std::atomic<int32_t> deleted{-1};
    // Once the deletion waits, the callback goes on: it deletes the other
    // channel of its family.
    const bool waited = RunAgainstHeld(
        held, road, [&] { deleted.store(d.remove(deleted_channel)); },
        [&] { return d.waiters(id); },
        std::string(d.c.name) +
            ": deadlock: the deletion and the callback deleting another channel of its family "
            "never returned");
    EXPECT_TRUE(waited) << "the deletion returned while its callback was still running";
    EXPECT_EQ(deleted.load(), 0) << "the deletion";
    EXPECT_EQ(held.inside.load(), 0) << "the other channel's deletion from inside the callback";
    if (d.c.channel == Channel::kEncoder) {
      road.enc = nullptr;
    } else {
      road.cap = nullptr;
    }
    road.other = nullptr;
    End(road);
  }
}

// A report the engine makes while it holds the channel manager's lock (an
// encoder's codec re-initialised by new parameters, inside the channel
// change), held in the application's report callback, which then calls a
// function of another family (the decoder's statistics: its family's lock
// shared). A decoder's message registration takes that family's lock
// exclusive and then the channel manager's, and a decoder's deletion takes
// its family's lock and then the channel manager's exclusive: a report
// delivered under the lock it was made under keeps the deletion waiting for
// the callback, and the callback then waits for the family's lock the
// deletion holds (ThreadSanitizer sees the two locks in both orders even
// when the threads miss each other). The report reaches the callback with
// no engine lock held: the registration and the deletion complete while it
// is held, and then the callback and the change return.
struct HeldReport {
  const char* needle = nullptr;  // in the report's JSON: the report held
  OXE_V_HANDLE decoder = nullptr;
  std::atomic<bool> armed{false};
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> inside{-1};
  std::atomic<bool> returned{false};
};
std::atomic<HeldReport*> g_held_report{nullptr};

int32_t HeldReportMessage(uint64_t, uint32_t type, void* payload) {
  HeldReport* held = g_held_report.load();
  if (held == nullptr || !held->armed.load() || payload == nullptr) return 0;
  const char* const* words = static_cast<const char* const*>(payload);
  const char* text = words[1];
  if (type != OXE_V_MSG_LOG_REPORT_WITH_ARGS || text == nullptr ||
      strstr(text, held->needle) == nullptr || held->calls.fetch_add(1) != 0) {
    return 0;
  }
  held->entered.CountDown();
  // Longer than the other threads' bound, so that a call that waits for
  // this callback is seen waiting rather than let go by its end.
  held->release.Wait(3 * rtc_testing::kPatienceMs);
  OxeDecChrStatistics stat;
  held->inside.store(OXE_V_Decoder_GetStatistics(held->decoder, 0, &stat));
  held->returned.store(true);
  return 0;
}

int32_t IdrRequest(uint64_t, uint32_t, void*) { return 0; }

OXE_V_ENC_PARAMS EncoderParams(uint32_t width, uint32_t height) {
  OXE_V_ENC_PARAMS ep;
  memset(&ep, 0, sizeof(ep));
  ep.eCodecType = OXE_V_ENCODER_H264_SW;
  ep.uiPayloadType = kPayloadType;
  ep.uiWidth = width;
  ep.uiHeight = height;
  ep.fFrameRate = 30.0f;
  ep.uiBitRate = 800;
  ep.uiMaxBitRate = 800;
  ep.uiResolutionLevel = 1;
  ep.stResolutionArch[0] = {width, height, 30, 30, {0, 0}};
  return ep;
}

TEST_F(RegistrationWait, AReportMadeUnderTheChannelManagerLockReachesItsCallbackWithoutIt) {
  struct Row {
    const char* name;
    const char* needle;
    // Makes the report under the channel manager's lock, on the calling
    // thread; answers the call's result.
    int32_t (*report)(OXE_V_HANDLE encoder);
  };
  static const Row kRows[] = {
      {"an encoder's codec re-initialised by new parameters", "init success",
       [](OXE_V_HANDLE encoder) {
         OXE_V_ENC_PARAMS smaller = EncoderParams(kCamW / 2, kCamH / 2);
         return OXE_V_Encoder_SetParams(encoder, &smaller);
       }},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Start();
    OXE_V_HANDLE encoder = nullptr;
    ASSERT_EQ(OXE_V_Encoder_Create(&encoder), 0);
    OXE_V_ENC_PARAMS ep = EncoderParams(kCamW, kCamH);
    ASSERT_EQ(OXE_V_Encoder_SetParams(encoder, &ep), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(encoder), 0);
    HeldReport held;
    held.needle = row.needle;
    ASSERT_EQ(OXE_V_Decoder_Create(&held.decoder), 0);
    OXE_V_HANDLE deleted = nullptr;
    ASSERT_EQ(OXE_V_Decoder_Create(&deleted), 0);
    g_held_report.store(&held);
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, nullptr,
                                          &HeldReportMessage),
              0);
    // Reports made before (the first parameters') are not the one held.
    ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
    // The switch is the process's: another test may have left it off.
    const bool reports_were_enabled = oxe_engine::OpsReportEnabled();
    oxe_engine::SetOpsReportEnabled(true);
    held.armed.store(true);
    std::atomic<int32_t> reported{-12345};
    std::atomic<bool> report_returned{false};
    std::thread reporter([&] {
      reported.store(row.report(encoder));
      report_returned.store(true);
    });
    if (!held.entered.Wait(rtc_testing::kPatienceMs)) {
      ADD_FAILURE() << "the report never reached the callback";
      held.release.CountDown();
      reporter.join();
      oxe_engine::SetOpsReportEnabled(reports_were_enabled);
      g_held_report.store(nullptr);
      EXPECT_EQ(OXE_V_Engine_Exit(), 0);
      return;
    }
    // While the report is held: a decoder's message registration and
    // another decoder's deletion.
    std::atomic<int32_t> register_answer{-12345};
    std::atomic<int32_t> delete_answer{-12345};
    std::atomic<bool> others_returned{false};
    std::thread others([&] {
      register_answer.store(
          OXE_V_Engine_SetMsgCallback(1, OXE_V_MSG_IDR_REQUEST, held.decoder, &IdrRequest));
      delete_answer.store(OXE_V_Decoder_Delete(deleted));
      others_returned.store(true);
    });
    const bool free_while_held = rtc_testing::WaitUntil([&] { return others_returned.load(); });
    held.release.CountDown();
    if (!rtc_testing::WaitUntil([&] {
          return others_returned.load() && report_returned.load() && held.returned.load();
        })) {
      reporter.detach();
      others.detach();
      FailDeadlocked(std::string(row.name) +
                     ": deadlock: the report's callback, the change that made it and the "
                     "decoder's deletion never all returned");
    }
    reporter.join();
    others.join();
    EXPECT_TRUE(free_while_held)
        << "the report reached its callback with the channel manager's lock held";
    EXPECT_EQ(reported.load(), 0) << "the change that made the report";
    EXPECT_EQ(register_answer.load(), 0) << "the registration while the report was held";
    EXPECT_EQ(delete_answer.load(), 0) << "the deletion while the report was held";
    // The decoder was never started: its statistics answer so, under its
    // family's lock.
    EXPECT_EQ(held.inside.load(), OXE_V_ERR_NOT_STARTED)
        << "the other family's call from inside the callback";
    EXPECT_EQ(OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, nullptr, nullptr), 0);
    oxe_engine::SetOpsReportEnabled(reports_were_enabled);
    g_held_report.store(nullptr);
    EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

// The application's report callback calling the engine back from the
// trace's writer thread, alone and while another thread deletes a channel
// or shuts the engine down. The writer holds no engine lock there, so a
// getter, a stop and a deletion complete from inside it, and
// OXE_V_Engine_Exit answers OXE_V_ERR_IN_CALLBACK (the writer thread cannot
// stop itself). Another thread's deletion completes while the report is
// held. Another thread's OXE_V_Engine_Exit releases the channels and then
// waits for the held report: its flush gives up after its bound, and the
// report callback's removal waits for the call in flight; the callback's
// own call meets an engine already shut down for its callers (0xF00003)
// and returns, and then the shutdown ends with the writer thread. In every
// row the engine starts and shuts down again afterwards.
//
// The shutdown's bound on its flush of the queued reports.
constexpr uint32_t kExitFlushBoundMs = 2000;

enum class Inside { kGetter, kEncoderStop, kChannelDelete, kExit };
enum class Conflict { kNone, kChannelDelete, kExit };

struct CallingReport {
  const char* needle = nullptr;  // in the report's JSON: the report held
  Inside inside = Inside::kGetter;
  OXE_V_HANDLE encoder = nullptr;
  OXE_V_HANDLE decoder = nullptr;
  std::atomic<bool> armed{false};
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> answer{-12345};
  std::atomic<bool> returned{false};
};
std::atomic<CallingReport*> g_calling_report{nullptr};

int32_t CallingReportMessage(uint64_t, uint32_t type, void* payload) {
  CallingReport* held = g_calling_report.load();
  if (held == nullptr || !held->armed.load() || payload == nullptr) return 0;
  const char* const* words = static_cast<const char* const*>(payload);
  const char* text = words[1];
  if (type != OXE_V_MSG_LOG_REPORT_WITH_ARGS || text == nullptr ||
      strstr(text, held->needle) == nullptr || held->calls.fetch_add(1) != 0) {
    return 0;
  }
  held->entered.CountDown();
  held->release.Wait(rtc_testing::kPatienceMs);
  int32_t answer = -12345;
  switch (held->inside) {
    case Inside::kGetter: {
      OxeDecChrStatistics stat;
      answer = OXE_V_Decoder_GetStatistics(held->decoder, 0, &stat);
      break;
    }
    case Inside::kEncoderStop:
      answer = OXE_V_Encoder_Stop(held->encoder);
      break;
    case Inside::kChannelDelete:
      answer = OXE_V_Decoder_Delete(held->decoder);
      break;
    case Inside::kExit:
      answer = OXE_V_Engine_Exit();
      break;
  }
  held->answer.store(answer);
  held->returned.store(true);
  return 0;
}

TEST_F(RegistrationWait, TheReportCallbackCallsTheEngineBackWhileAnotherThreadDeletesOrExits) {
  struct Row {
    const char* name;
    Inside inside;
    Conflict conflict;
    // What the call from inside answers. With another thread's shutdown
    // waiting for the held report, the engine is past its channels' release
    // and answers that it is not started any more.
    int32_t inside_answer;
  };
  static const Row kRows[] = {
      {"getter", Inside::kGetter, Conflict::kNone, OXE_V_ERR_NOT_STARTED},
      {"getter, another thread deletes", Inside::kGetter, Conflict::kChannelDelete,
       OXE_V_ERR_NOT_STARTED},
      {"getter, another thread exits", Inside::kGetter, Conflict::kExit, OXE_V_ERR_NOT_INITED},
      {"encoder stop", Inside::kEncoderStop, Conflict::kNone, 0},
      {"encoder stop, another thread deletes", Inside::kEncoderStop, Conflict::kChannelDelete, 0},
      {"encoder stop, another thread exits", Inside::kEncoderStop, Conflict::kExit,
       OXE_V_ERR_NOT_INITED},
      {"channel delete", Inside::kChannelDelete, Conflict::kNone, 0},
      {"channel delete, another thread deletes", Inside::kChannelDelete, Conflict::kChannelDelete,
       0},
      {"channel delete, another thread exits", Inside::kChannelDelete, Conflict::kExit,
       OXE_V_ERR_NOT_INITED},
      {"exit", Inside::kExit, Conflict::kNone, OXE_V_ERR_IN_CALLBACK},
      {"exit, another thread deletes", Inside::kExit, Conflict::kChannelDelete,
       OXE_V_ERR_IN_CALLBACK},
      {"exit, another thread exits", Inside::kExit, Conflict::kExit, OXE_V_ERR_IN_CALLBACK},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Start();
    CallingReport held;
    held.needle = "init success";
    held.inside = row.inside;
    ASSERT_EQ(OXE_V_Encoder_Create(&held.encoder), 0);
    OXE_V_ENC_PARAMS ep = EncoderParams(kCamW, kCamH);
    ASSERT_EQ(OXE_V_Encoder_SetParams(held.encoder, &ep), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(held.encoder), 0);
    ASSERT_EQ(OXE_V_Decoder_Create(&held.decoder), 0);
    OXE_V_HANDLE deleted = nullptr;
    ASSERT_EQ(OXE_V_Decoder_Create(&deleted), 0);
    g_calling_report.store(&held);
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, nullptr,
                                          &CallingReportMessage),
              0);
    ASSERT_TRUE(engine_test_waits::DeliverQueuedReports());
    const bool reports_were_enabled = oxe_engine::OpsReportEnabled();
    oxe_engine::SetOpsReportEnabled(true);
    held.armed.store(true);
    OXE_V_ENC_PARAMS smaller = EncoderParams(kCamW / 2, kCamH / 2);
    ASSERT_EQ(OXE_V_Encoder_SetParams(held.encoder, &smaller), 0);
    if (!held.entered.Wait(rtc_testing::kPatienceMs)) {
      ADD_FAILURE() << "the report never reached the callback";
      held.release.CountDown();
      oxe_engine::SetOpsReportEnabled(reports_were_enabled);
      EXPECT_EQ(OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, nullptr, nullptr),
                0);
      g_calling_report.store(nullptr);
      EXPECT_EQ(OXE_V_Engine_Exit(), 0);
      return;
    }
    std::atomic<int32_t> other_answer{-12345};
    std::atomic<bool> other_returned{false};
    std::thread other;
    bool other_free_while_held = true;
    if (row.conflict != Conflict::kNone) {
      other = std::thread([&] {
        other_answer.store(row.conflict == Conflict::kExit ? OXE_V_Engine_Exit()
                                                           : OXE_V_Decoder_Delete(deleted));
        other_returned.store(true);
      });
      if (row.conflict == Conflict::kChannelDelete) {
        // The deletion must complete with the report held.
        other_free_while_held = rtc_testing::WaitUntil([&] { return other_returned.load(); });
      } else {
        // The shutdown waits for the held report: hold it past the
        // shutdown's bound on the reports' flush, so that its own call
        // meets the shutdown past that point.
        const bool exit_returned_while_held =
            rtc_testing::WaitUntil([&] { return other_returned.load(); }, 2 * kExitFlushBoundMs);
        EXPECT_FALSE(exit_returned_while_held)
            << "the shutdown ended with its report callback still running";
      }
    }
    held.release.CountDown();
    if (!rtc_testing::WaitUntil([&] {
          return held.returned.load() && (row.conflict == Conflict::kNone || other_returned.load());
        })) {
      if (other.joinable()) other.detach();
      FailDeadlocked(std::string(row.name) +
                     ": deadlock: the held report's callback or the other thread's call never "
                     "returned");
    }
    if (other.joinable()) other.join();
    EXPECT_TRUE(other_free_while_held) << "the deletion waited for the held report";
    EXPECT_EQ(held.answer.load(), row.inside_answer) << "the call from inside the callback";
    if (row.conflict != Conflict::kNone) {
      EXPECT_EQ(other_answer.load(), 0) << "the other thread's call";
    }
    if (row.conflict != Conflict::kExit) {
      EXPECT_EQ(OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_LOG_REPORT_WITH_ARGS, nullptr, nullptr),
                0);
      EXPECT_EQ(OXE_V_Engine_Exit(), 0);
    }
    oxe_engine::SetOpsReportEnabled(reports_were_enabled);
    g_calling_report.store(nullptr);
    // The engine starts and shuts down again.
    Start();
    EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

// A picture of an encoder that encodes on the caller's thread (a stored
// picture: the encoder hands the picture on before its encode call
// returns) comes out of the coding module's frame input, which holds the
// module's send lock around the encoder. New parameters take that lock
// under the encoder family's lock held exclusive (and the channel
// manager's shared): a picture delivered under the send lock keeps them
// waiting for the application's data callback or output hook, and the
// callback's call of its family (the encoder's statistics: the family's
// lock shared) then waits for the exclusive hold of the parameters. The
// picture reaches the callback with no engine lock held: new parameters of
// the same codec (a new rate, which replaces no encoder and so waits for
// no delivery) complete while it is held, and then the callback and the
// input that made the picture return.
struct HeldPicture {
  OXE_V_HANDLE encoder = nullptr;
  // The thread the held picture came out on.
  std::thread::id thread;
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> inside{-1};
  std::atomic<bool> returned{false};
  void Take() {
    if (calls.fetch_add(1) != 0) return;
    thread = std::this_thread::get_id();
    entered.CountDown();
    // Longer than the other threads' bound, so that a call that waits for
    // this callback is seen waiting rather than let go by its end.
    release.Wait(3 * rtc_testing::kPatienceMs);
    OXE_V_ENC_STATISTICS stat;
    inside.store(OXE_V_Encoder_GetStatistics(encoder, 0, &stat));
    returned.store(true);
  }
};

void HeldPictureData(uint64_t user, const EncodedDataCallbackRecord*) {
  reinterpret_cast<HeldPicture*>(user)->Take();
}
int32_t HeldPictureHook(uint64_t user, uint64_t, void*) {
  reinterpret_cast<HeldPicture*>(user)->Take();
  return 0;
}

constexpr uint32_t kStoredPicture = 4;  // the encoder parameters' data type

TEST_F(RegistrationWait, APictureEncodedUnderTheSendLockReachesItsCallbackWithoutIt) {
  struct Row {
    const char* name;
    int32_t codec_type;
    uint32_t data_type;
    int32_t (*attach)(OXE_V_HANDLE encoder, HeldPicture* held);
  };
  const auto data = [](OXE_V_HANDLE encoder, HeldPicture* held) {
    return OXE_V_Encoder_SetDataCallBack(encoder, reinterpret_cast<uint64_t>(held),
                                         &HeldPictureData);
  };
  const auto hook = [](OXE_V_HANDLE encoder, HeldPicture* held) {
    return OXE_V_DFX_SetHookCallback(encoder, reinterpret_cast<uint64_t>(held), 3,
                                     &HeldPictureHook);
  };
  const Row kRows[] = {
      {"a stored picture held in the data callback", OXE_V_ENCODER_H264_SW, kStoredPicture, data},
      {"a stored picture held in the encoder's output hook", OXE_V_ENCODER_H264_SW, kStoredPicture,
       hook},
  };
  std::vector<uint8_t> picture(kCamW * kCamH * 3 / 2);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(16 + i % 200);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Start();
    HeldPicture held;
    ASSERT_EQ(OXE_V_Encoder_Create(&held.encoder), 0);
    OXE_V_ENC_PARAMS ep = EncoderParams(kCamW, kCamH);
    ep.eCodecType = row.codec_type;
    ep.eCodecDataType = row.data_type;
    ASSERT_EQ(OXE_V_Encoder_SetParams(held.encoder, &ep), 0);
    ASSERT_EQ(row.attach(held.encoder, &held), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(held.encoder), 0);
    // The caller's pictures: offered until one is inside the callback (the
    // encoder keeps to its frame rate), on a thread of their own, which the
    // callback then holds.
    OXE_V_ENC_INPUT_FRAME in{100, kCamW, kCamH, picture.data(),
                             static_cast<uint32_t>(picture.size())};
    std::atomic<bool> input_returned{false};
    std::thread::id input_thread;
    std::thread input([&] {
      input_thread = std::this_thread::get_id();
      (void)rtc_testing::WaitUntil([&] {
        (void)OXE_V_Encoder_InputData(held.encoder, &in);
        return held.entered.IsReleased();
      });
      input_returned.store(true);
    });
    if (!held.entered.Wait(rtc_testing::kPatienceMs)) {
      ADD_FAILURE() << "no picture reached the callback";
      held.release.CountDown();
      input.join();
      EXPECT_EQ(OXE_V_Engine_Exit(), 0);
      return;
    }
    // While the picture is held: new parameters of the same codec.
    std::atomic<int32_t> set_answer{-12345};
    std::atomic<bool> set_returned{false};
    std::thread setter([&] {
      OXE_V_ENC_PARAMS faster = EncoderParams(kCamW, kCamH);
      faster.eCodecType = row.codec_type;
      faster.eCodecDataType = row.data_type;
      faster.uiBitRate = 600;
      faster.uiMaxBitRate = 600;
      set_answer.store(OXE_V_Encoder_SetParams(held.encoder, &faster));
      set_returned.store(true);
    });
    const bool free_while_held = rtc_testing::WaitUntil([&] { return set_returned.load(); });
    held.release.CountDown();
    if (!rtc_testing::WaitUntil([&] {
          return set_returned.load() && input_returned.load() && held.returned.load();
        })) {
      input.detach();
      setter.detach();
      FailDeadlocked(std::string(row.name) +
                     ": deadlock: the callback, the input that made the picture and the new "
                     "parameters never all returned");
    }
    input.join();
    setter.join();
    // The case's premise: the encoder hands its picture on inside the
    // input's encode call.
    EXPECT_EQ(held.thread, input_thread) << "the picture came out on another thread";
    EXPECT_TRUE(free_while_held)
        << "the picture reached its callback with the coding module's send lock held";
    EXPECT_EQ(set_answer.load(), 0) << "the new parameters while the picture was held";
    EXPECT_EQ(held.inside.load(), 0) << "the encoder's statistics from inside the callback";
    EXPECT_EQ(OXE_V_Encoder_Delete(held.encoder), 0);
    EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

}  // namespace
}  // namespace oxe_registration_wait_test

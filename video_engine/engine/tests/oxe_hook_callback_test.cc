// Every message type and data hook of the channels, registered through the
// flat interface as an application would (OXE_V_Engine_SetMsgCallback,
// OXE_V_DFX_SetHookCallback), and the events made to happen: a camera on
// the platform stand-in feeds an encoder whose frames go to a decoder
// drawn into a memory window; the camera's first frame, the capture,
// encoder, decoder and render taps, the first key frame and payload type,
// the window's size, a stalled stream and the camera's loss when the
// application goes to the background each reach the callback registered
// for them with its user value and the event's fields. The events this
// platform never raises (the background processing, the platform
// renderer's failure and downgrade, the render hook of desktop drawing
// types, super-resolution and hardware decoding failures) are registered
// and removed; the exposure
// change, which no flat function asks for, is raised through the engine's
// capture interface.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/camera/camera_device.h"
#include "platform/camera/camera_session.h"
#include "platform/os/step_clock.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/system/video_frame.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_callback_impl.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_render/video_render_defines.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_hook_callback_test {
namespace {

using oxe_engine_testing::EngineFixture;
namespace camera = platform::camera;

constexpr int32_t kCamW = 1280;
constexpr int32_t kCamH = 720;
constexpr int32_t kW = 640;
constexpr int32_t kH = 360;
constexpr uint32_t kPayloadType = 96;
constexpr const char* kCameraId = "camera.back.0";
// The camera driver drops the first frames after a start (exposure).
constexpr uint32_t kStartDrops = 4;

// User values: each registration's own, so a callback reached with
// another's user value is caught.
uint64_t MsgUser(uint32_t type) { return 70000 + type; }
uint64_t HookUser(uint32_t pid) { return 90000 + pid; }

// What one event brought.
struct Event {
  uint64_t user = 0;
  uint32_t type = 0;  // message type, or hook id
  bool hook = false;
  std::vector<uint8_t> payload;
  uintptr_t pointer = 0;  // the payload pointer itself
  oxe_engine::ViEHookRecord record;
};

std::mutex g_lock;
std::vector<Event> g_events;

size_t PayloadBytes(uint32_t type) {
  switch (type) {
    case OXE_V_MSG_CAPTURE_FAIL_V2: return sizeof(oxe_engine::ViECapFailV2Record);
    case OXE_V_MSG_CAMERA_EXPOSURE: return sizeof(oxe_engine::ViEExposurePoint);
    case OXE_V_MSG_DECODE_FREEZE: return sizeof(uint32_t);
    case OXE_V_MSG_DECODE_PT_CHANGED: return 1;
    case OXE_V_MSG_RECV_KEY_FRAME: return 3 * sizeof(uint32_t);
    case OXE_V_MSG_RENDER_SIZE_CHANGED: return sizeof(oxe_engine::ViERenderInfoRecord);
    default: return 0;
  }
}

int32_t OnMessage(uint64_t user, uint32_t type, void* payload) {
  Event event;
  event.user = user;
  event.type = type;
  event.pointer = reinterpret_cast<uintptr_t>(payload);
  const size_t bytes = PayloadBytes(type);
  if (payload != nullptr && bytes != 0) {
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    event.payload.assign(p, p + bytes);
  }
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.push_back(event);
  return 0;
}

int32_t OnHook(uint64_t user, uint64_t kind, void* data) {
  Event event;
  event.user = user;
  event.type = static_cast<uint32_t>(kind);
  event.hook = true;
  if (data != nullptr) std::memcpy(&event.record, data, sizeof(event.record));
  std::lock_guard<std::mutex> hold(g_lock);
  g_events.push_back(event);
  return 0;
}

// The first event of the kind that `match` accepts, waited for (bounded
// far above real delay).
template <typename Match>
bool WaitEventWhere(uint32_t type, bool hook, Event* out, Match match) {
  return rtc_testing::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const Event& event : g_events) {
      if (event.type == type && event.hook == hook && match(event)) {
        *out = event;
        return true;
      }
    }
    return false;
  });
}

bool WaitEvent(uint32_t type, bool hook, Event* out) {
  return WaitEventWhere(type, hook, out, [](const Event&) { return true; });
}

size_t CountEvents(uint32_t type, bool hook) {
  std::lock_guard<std::mutex> hold(g_lock);
  size_t n = 0;
  for (const Event& event : g_events) n += event.type == type && event.hook == hook;
  return n;
}

template <typename T>
T Read(const Event& event, size_t offset = 0) {
  T value{};
  if (event.payload.size() >= offset + sizeof(T)) {
    std::memcpy(&value, event.payload.data() + offset, sizeof(T));
  }
  return value;
}

// The window the render draws into: it only counts what it is given.
struct CountingWindow {
  std::atomic<uint32_t> drawn{0};
  void Draw(const oxe_engine::VideoFrame&) { drawn.fetch_add(1); }
};

// The camera's frame interval on the receive side's clock, and on the
// send side's (30 fps).
constexpr int64_t kFrameIntervalMs = 33;
constexpr int64_t kCameraIntervalUs = 33334;

// Encoded frames kept by the data callback and fed to the decoder by the
// test's thread, as the media layer's network threads do. The decoder's
// channel reads `receive_clock`, which moves one frame interval before
// each frame is fed, and the encoder reads `send_clock`, which moves one
// camera interval before each frame is captured: the times both sides
// measure between pictures are the test's, whatever the machine's load.
struct Loop : oxe_engine_testing::EncodedFrames {
  std::vector<uint32_t> fed_time_stamps;
  platform::os::ManualClock receive_clock{int64_t{1000000} * 1000};
  platform::os::ManualClock send_clock{int64_t{1000000} * 1000};

  void Feed(OXE_V_HANDLE decoder) {
    std::vector<std::vector<uint8_t>> bytes;
    for (OXE_V_DEC_INPUT_FRAME& record : Take(&bytes)) {
      fed_time_stamps.push_back(record.uiTimeStamp);
      receive_clock.AdvanceMs(kFrameIntervalMs);
      EXPECT_EQ(OXE_V_Decoder_InputData(decoder, &record), 0);
    }
  }
};

class HookCallbacks : public EngineFixture {
 protected:
  void SetUp() override {
    camera::CameraResetDevices();
    oxe_engine::RenderChannelCreators creators;
    creators.createGlesChannel = &oxe_engine_testing::MakeWindowChannel<CountingWindow>;
    creators.createGpuChannel = &oxe_engine_testing::MakeWindowChannel<CountingWindow>;
    oxe_engine::InstallRenderChannelCreators(&creators);
    EngineFixture::SetUp();
    std::lock_guard<std::mutex> hold(g_lock);
    g_events.clear();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    oxe_engine::InstallRenderChannelCreators(nullptr);
    camera::CameraResetDevices();
  }

  // The road camera -> encoder -> decoder -> window, not yet started.
  void BuildRoad() {
    // Before the decoder: its channel takes the clock when it is made. The
    // engine's exit deletes the channel, before the fixture ends.
    oxe_engine::OxeEngineObject()->channel_manager()->SetReceiveClock(&loop_.receive_clock);
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&loop_.send_clock);
    ASSERT_EQ(OXE_V_Decoder_Create(&dec_), 0);
    OXE_V_DEC_PARAMS dp;
    memset(&dp, 0, sizeof(dp));
    dp.eCodecType = OXE_V_DECODER_H264_SW;
    dp.uiPayloadType = kPayloadType;
    dp.uiMaxWidth = kW;
    dp.uiMaxHeight = kH;
    ASSERT_EQ(OXE_V_Decoder_SetParams(dec_, &dp), 0);
    ASSERT_EQ(OXE_V_Decoder_Start(dec_), 0);
    ASSERT_EQ(OXE_V_Render_Create(&render_, &window_, 21), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(render_, dec_), 0);
    ASSERT_EQ(OXE_V_Render_Start(render_), 0);

    ASSERT_EQ(OXE_V_Encoder_Create(&enc_), 0);
    OXE_V_ENC_PARAMS ep;
    memset(&ep, 0, sizeof(ep));
    ep.eCodecType = OXE_V_ENCODER_H264_SW;
    ep.uiPayloadType = kPayloadType;
    ep.uiWidth = kW;
    ep.uiHeight = kH;
    ep.fFrameRate = 30.0f;
    ep.uiBitRate = 800;
    ep.uiMaxBitRate = 800;
    ep.uiResolutionLevel = 1;
    ep.stResolutionArch[0] = {static_cast<uint32_t>(kW), static_cast<uint32_t>(kH), 30, 30, {0, 0}};
    ASSERT_EQ(OXE_V_Encoder_SetParams(enc_, &ep), 0);
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(enc_, reinterpret_cast<uint64_t>(static_cast<oxe_engine_testing::EncodedFrames*>(&loop_)),
                                              &oxe_engine_testing::EncodedFrames::Keep), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(enc_), 0);

    ASSERT_EQ(oxe_engine_testing::CreateTestCapture(kCameraId, kCamW, kCamH, 30, &cap_), 0);
    ASSERT_EQ(OXE_V_Capture_Connect(cap_, enc_), 0);
  }

  void StartCamera() {
    ASSERT_EQ(OXE_V_Capture_Start(cap_), 0);
    ASSERT_TRUE(rtc_testing::WaitUntil([&] {
      session_ = camera::CameraLatestSessionForTesting();
      return session_ != nullptr && session_->IsRunning();
    }));
    start_drops_ = kStartDrops;
  }

  // One camera frame through to the decoder, a camera interval after the
  // last on the encoder's clock, so its frame-rate thinning never drops it.
  void StepFrame() {
    loop_.send_clock.AdvanceUs(kCameraIntervalUs);
    const uint32_t before = loop_.encoded.load();
    ASSERT_EQ(session_->StepFrames(1), 1);
    if (start_drops_ > 0) {
      --start_drops_;
      return;
    }
    rtc_testing::WaitUntil([&] { return loop_.encoded.load() > before; }, 5000);
    loop_.Feed(dec_);
  }

  int32_t Msg(uint32_t type, OXE_V_HANDLE handle, bool on = true) {
    return OXE_V_Engine_SetMsgCallback(MsgUser(type), type, handle, on ? &OnMessage : nullptr);
  }
  int32_t Hook(uint32_t pid, OXE_V_HANDLE handle, bool on = true) {
    return OXE_V_DFX_SetHookCallback(handle, HookUser(pid), pid, on ? &OnHook : nullptr);
  }

 public:
  // The channels (named by the registration tables of the tests).
  OXE_V_HANDLE dec_ = nullptr;
  OXE_V_HANDLE enc_ = nullptr;
  OXE_V_HANDLE cap_ = nullptr;
  OXE_V_HANDLE render_ = nullptr;
  CountingWindow window_;
  Loop loop_;
  std::shared_ptr<camera::CameraCaptureSession> session_;
  uint32_t start_drops_ = 0;
};

struct Registration {
  uint32_t type;
  OXE_V_HANDLE HookCallbacks::*handle;  // null: the engine-wide form
};

TEST_F(HookCallbacks, EveryEventReachesItsCallbackThroughTheFlatInterface) {
  Start();
  // Engine-wide: the failure observers reach every camera allocated after.
  for (uint32_t type : {OXE_V_MSG_CAPTURE_FAIL, OXE_V_MSG_CAPTURE_FAIL_V2, OXE_V_MSG_BP_RESULT,
                        OXE_V_MSG_AI_ABILITY}) {
    ASSERT_EQ(Msg(type, nullptr), 0) << "type " << type;
  }
  BuildRoad();
  if (HasFatalFailure()) return;
  const Registration channel_types[] = {
      {OXE_V_MSG_CAMERA_FIRSTFRAME, &HookCallbacks::cap_},
      {OXE_V_MSG_CAMERA_EXPOSURE, &HookCallbacks::cap_},
      {OXE_V_MSG_UP_RESAMPLE, &HookCallbacks::enc_},
      {OXE_V_MSG_HARD_DECODE_ERROR, &HookCallbacks::dec_},
      {OXE_V_MSG_DECODE_FREEZE, &HookCallbacks::dec_},
      {OXE_V_MSG_DECODE_PT_CHANGED, &HookCallbacks::dec_},
      {OXE_V_MSG_RECV_KEY_FRAME, &HookCallbacks::dec_},
      {OXE_V_MSG_DECODE_SUPER_FAILED, &HookCallbacks::dec_},
      {OXE_V_MSG_RENDER_SIZE_CHANGED, &HookCallbacks::render_},
      {OXE_V_MSG_RENDER_FAIL, &HookCallbacks::render_},
      {OXE_V_MSG_RENDER_DOWNGRADE, &HookCallbacks::render_},
  };
  for (const Registration& r : channel_types) {
    ASSERT_EQ(Msg(r.type, this->*r.handle), 0) << "type " << r.type;
  }
  const Registration hooks[] = {
      {1, &HookCallbacks::cap_},     {11, &HookCallbacks::cap_}, {2, &HookCallbacks::enc_},
      {3, &HookCallbacks::enc_},     {9, &HookCallbacks::render_}, {10, &HookCallbacks::render_},
  };
  for (const Registration& r : hooks) {
    ASSERT_EQ(Hook(r.type, this->*r.handle), 0) << "hook " << r.type;
  }

  StartCamera();
  if (HasFatalFailure()) return;
  // Pictures flow until the window has drawn some (the camera drops its
  // first frames after a start).
  for (int i = 0; i < 300 && window_.drawn.load() < 3; ++i) {
    StepFrame();
    if (HasFatalFailure()) return;
  }
  ASSERT_GE(window_.drawn.load(), 3u) << "no picture reached the window";

  struct Expected {
    uint32_t type;
    bool hook;
    uint64_t user;
  };
  const Expected flowing[] = {
      {OXE_V_MSG_CAMERA_FIRSTFRAME, false, MsgUser(OXE_V_MSG_CAMERA_FIRSTFRAME)},
      {OXE_V_MSG_DECODE_PT_CHANGED, false, MsgUser(OXE_V_MSG_DECODE_PT_CHANGED)},
      {OXE_V_MSG_RECV_KEY_FRAME, false, MsgUser(OXE_V_MSG_RECV_KEY_FRAME)},
      {OXE_V_MSG_RENDER_SIZE_CHANGED, false, MsgUser(OXE_V_MSG_RENDER_SIZE_CHANGED)},
      {1, true, HookUser(1)},
      {11, true, HookUser(11)},
      {2, true, HookUser(2)},
      {3, true, HookUser(3)},
      {9, true, HookUser(9)},
  };
  for (const Expected& e : flowing) {
    Event event;
    ASSERT_TRUE(WaitEvent(e.type, e.hook, &event)) << (e.hook ? "hook " : "type ") << e.type;
    EXPECT_EQ(event.user, e.user) << (e.hook ? "hook " : "type ") << e.type;
  }

  Event event;
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_DECODE_PT_CHANGED, false, &event));
  EXPECT_EQ(Read<uint8_t>(event), kPayloadType) << "the payload type the decoder now gets";
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_RECV_KEY_FRAME, false, &event));
  ASSERT_FALSE(loop_.fed_time_stamps.empty());
  EXPECT_EQ(Read<uint32_t>(event, 0), loop_.fed_time_stamps.front()) << "the key frame's time stamp";
  EXPECT_EQ(Read<uint32_t>(event, 4), static_cast<uint32_t>(kW));
  EXPECT_EQ(Read<uint32_t>(event, 8), static_cast<uint32_t>(kH));
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_RENDER_SIZE_CHANGED, false, &event));
  EXPECT_EQ(Read<uint32_t>(event, 0), static_cast<uint32_t>(kW) | (static_cast<uint32_t>(kH) << 16));
  EXPECT_EQ(Read<uint64_t>(event, 8), reinterpret_cast<uint64_t>(render_)) << "the render's handle";

  // The taps: where each stands on the road decides the picture it sees.
  struct Tap {
    uint32_t pid;
    int32_t width;
    int32_t height;
  };
  const Tap taps[] = {{1, kCamW, kCamH}, {11, kCamW, kCamH}, {2, kW, kH}, {9, kW, kH}};
  for (const Tap& tap : taps) {
    ASSERT_TRUE(WaitEvent(tap.pid, true, &event));
    EXPECT_EQ(event.record.width, tap.width) << "hook " << tap.pid;
    EXPECT_EQ(event.record.height, tap.height) << "hook " << tap.pid;
    EXPECT_NE(event.record.data, nullptr) << "hook " << tap.pid;
    EXPECT_GE(event.record.length, static_cast<uint32_t>(tap.width * tap.height * 3 / 2))
        << "hook " << tap.pid;
  }
  ASSERT_TRUE(WaitEvent(3, true, &event));
  EXPECT_NE(event.record.data, nullptr);
  EXPECT_GT(event.record.length, 0u) << "an encoded frame";

  // The capture's render hook takes one form at a time: RGBA, then BGRA.
  for (uint32_t pid : {12u, 15u}) {
    ASSERT_EQ(Hook(pid, cap_), 0) << "hook " << pid;
    for (int i = 0; i < 100 && CountEvents(pid, true) == 0; ++i) {
      StepFrame();
      if (HasFatalFailure()) return;
    }
    ASSERT_TRUE(WaitEvent(pid, true, &event)) << "hook " << pid;
    EXPECT_EQ(event.user, HookUser(pid));
    EXPECT_EQ(event.record.width, kCamW);
    EXPECT_EQ(event.record.height, kCamH);
    EXPECT_EQ(event.record.length, static_cast<uint32_t>(kCamW * kCamH * 4)) << "hook " << pid;
  }

  // A stalled stream: no picture for well over the decoder's freeze gap
  // (200 ms) on the decoder's clock; the next picture tells the stall.
  ASSERT_EQ(CountEvents(OXE_V_MSG_DECODE_FREEZE, false), 0u) << "a freeze while pictures flowed";
  constexpr int64_t kStallMs = 600;
  loop_.receive_clock.AdvanceMs(kStallMs);
  const size_t fed = loop_.fed_time_stamps.size();
  for (int i = 0; i < 100 && loop_.fed_time_stamps.size() == fed; ++i) {
    StepFrame();
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_DECODE_FREEZE, false, &event)) << "the stall was not seen";
  EXPECT_EQ(event.user, MsgUser(OXE_V_MSG_DECODE_FREEZE));
  EXPECT_EQ(Read<uint32_t>(event), static_cast<uint32_t>(kStallMs + kFrameIntervalMs))
      << "the time without pictures (ms)";

  // The application goes to the background: the camera is lost.
  session_->InjectInterruption(camera::kCameraInterruptionNotAvailableInBackground);
  const uintptr_t background = static_cast<uintptr_t>(oxe_engine::kCapFailAppInBackground);
  ASSERT_TRUE(WaitEventWhere(OXE_V_MSG_CAPTURE_FAIL, false, &event,
                             [&](const Event& e) { return e.pointer == background; }))
      << "the reason travels in the pointer";
  EXPECT_EQ(event.user, MsgUser(OXE_V_MSG_CAPTURE_FAIL));
  ASSERT_TRUE(WaitEventWhere(OXE_V_MSG_CAPTURE_FAIL_V2, false, &event, [](const Event& e) {
    return Read<int32_t>(e) == oxe_engine::kCapFailAppInBackground;
  }));
  EXPECT_EQ(event.user, MsgUser(OXE_V_MSG_CAPTURE_FAIL_V2));
  EXPECT_STREQ(reinterpret_cast<const char*>(event.payload.data()) + 4, kCameraId);
  session_->InjectInterruptionEnded();

  // Removal: every type and hook takes null, twice (the second finds an
  // empty slot), and nothing comes to a removed callback afterwards.
  for (const Registration& r : channel_types) {
    EXPECT_EQ(Msg(r.type, this->*r.handle, false), 0) << "type " << r.type;
    EXPECT_EQ(Msg(r.type, this->*r.handle, false), 0) << "type " << r.type << " again";
  }
  for (const Registration& r : hooks) {
    EXPECT_EQ(Hook(r.type, this->*r.handle, false), 0) << "hook " << r.type;
  }
  EXPECT_EQ(Hook(15, cap_, false), 0);
  for (uint32_t type : {OXE_V_MSG_CAPTURE_FAIL, OXE_V_MSG_CAPTURE_FAIL_V2, OXE_V_MSG_BP_RESULT,
                        OXE_V_MSG_AI_ABILITY}) {
    EXPECT_EQ(Msg(type, nullptr, false), 0) << "type " << type;
  }
  const size_t before = [] {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_events.size();
  }();
  const uint32_t drawn = window_.drawn.load();
  for (int i = 0; i < 100 && window_.drawn.load() < drawn + 2; ++i) {
    StepFrame();
    if (HasFatalFailure()) return;
  }
  session_->InjectInterruption(camera::kCameraInterruptionNotAvailableInBackground);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    EXPECT_EQ(g_events.size(), before) << "an event reached a removed callback";
  }
  session_.reset();
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

// Registrations stay with their channel: deleting the channels (and the
// engine's exit) takes them back, and a deleted channel's handle is
// refused.
TEST_F(HookCallbacks, DeletedChannelsTakeTheirRegistrationsAlong) {
  Start();
  ASSERT_EQ(Msg(OXE_V_MSG_CAPTURE_FAIL_V2, nullptr), 0);
  BuildRoad();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Msg(OXE_V_MSG_CAMERA_FIRSTFRAME, cap_), 0);
  ASSERT_EQ(Msg(OXE_V_MSG_DECODE_FREEZE, dec_), 0);
  ASSERT_EQ(Msg(OXE_V_MSG_RECV_KEY_FRAME, dec_), 0);
  ASSERT_EQ(Msg(OXE_V_MSG_RENDER_SIZE_CHANGED, render_), 0);
  for (uint32_t pid : {1u, 12u}) ASSERT_EQ(Hook(pid, cap_), 0);
  for (uint32_t pid : {2u, 3u}) ASSERT_EQ(Hook(pid, enc_), 0);
  for (uint32_t pid : {9u, 10u}) ASSERT_EQ(Hook(pid, render_), 0);
  // Registering again replaces in place.
  ASSERT_EQ(Hook(2, enc_), 0);
  ASSERT_EQ(Msg(OXE_V_MSG_DECODE_FREEZE, dec_), 0);

  ASSERT_EQ(OXE_V_Render_Delete(render_), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_RENDER_SIZE_CHANGED, render_), OXE_V_ERR_BAD_HANDLE);
  ASSERT_EQ(OXE_V_Decoder_Delete(dec_), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_DECODE_FREEZE, dec_), OXE_V_ERR_BAD_HANDLE);
  EXPECT_EQ(Hook(5, dec_), OXE_V_ERR_BAD_HANDLE);
  ASSERT_EQ(OXE_V_Capture_Delete(cap_), 0);
  EXPECT_EQ(Hook(1, cap_), OXE_V_ERR_BAD_HANDLE);
  // The encoder's go with the engine.
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

// The encoder is asked for pictures larger than the camera delivers: it
// asks, once, for larger pictures.
TEST_F(HookCallbacks, EncoderAsksForLargerPictures) {
  Start();
  BuildRoad();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Msg(OXE_V_MSG_UP_RESAMPLE, enc_), 0);
  StartCamera();
  if (HasFatalFailure()) return;
  OXE_V_ENC_PARAMS ep;
  memset(&ep, 0, sizeof(ep));
  ep.eCodecType = OXE_V_ENCODER_H264_SW;
  ep.uiPayloadType = kPayloadType;
  ep.uiWidth = 2 * kCamW;
  ep.uiHeight = 2 * kCamH;
  ep.fFrameRate = 30.0f;
  ep.uiBitRate = 4000;
  ep.uiMaxBitRate = 4000;
  ep.uiResolutionLevel = 1;
  ep.stResolutionArch[0] = {static_cast<uint32_t>(2 * kCamW), static_cast<uint32_t>(2 * kCamH), 30, 30,
                            {0, 0}};
  ASSERT_EQ(OXE_V_Encoder_SetParams(enc_, &ep), 0);
  for (int i = 0; i < 100 && CountEvents(OXE_V_MSG_UP_RESAMPLE, false) == 0; ++i) {
    StepFrame();
    if (HasFatalFailure()) return;
  }
  Event event;
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_UP_RESAMPLE, false, &event)) << "no request for larger pictures";
  EXPECT_EQ(event.user, MsgUser(OXE_V_MSG_UP_RESAMPLE));
  EXPECT_EQ(event.pointer, 0u) << "no payload";
  for (int i = 0; i < 5; ++i) StepFrame();
  EXPECT_EQ(CountEvents(OXE_V_MSG_UP_RESAMPLE, false), 1u) << "asked once";
  session_.reset();
}

// No flat function moves the exposure point: the engine's capture
// interface does, as the camera's own controls would, and the change
// reaches the callback registered through the flat interface.
TEST_F(HookCallbacks, ExposureChangeReachesItsCallback) {
  Start();
  BuildRoad();
  if (HasFatalFailure()) return;
  ASSERT_EQ(Msg(OXE_V_MSG_CAMERA_EXPOSURE, cap_), 0);
  StartCamera();
  if (HasFatalFailure()) return;
  ASSERT_EQ(oxe_engine::OxeCapture()->SetExposurePosition(
                static_cast<oxe_engine::OxeCaptureChannel*>(cap_)->capture_id, 0.25f, 0.75f),
            0);
  Event event;
  ASSERT_TRUE(WaitEvent(OXE_V_MSG_CAMERA_EXPOSURE, false, &event));
  EXPECT_EQ(event.user, MsgUser(OXE_V_MSG_CAMERA_EXPOSURE));
  EXPECT_EQ(event.payload.size(), sizeof(oxe_engine::ViEExposurePoint));
  session_.reset();
}

// A render just made has a window but no stream yet: its failure,
// downgrade and size observers register (the screen share does so right
// after the creation) and wait for the stream.
TEST_F(HookCallbacks, RenderObserversBeforeTheFirstStream) {
  Start();
  ASSERT_EQ(OXE_V_Render_Create(&render_, &window_, 21), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_RENDER_FAIL, render_), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_RENDER_DOWNGRADE, render_), 0);
  EXPECT_EQ(Hook(10, render_), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_RENDER_SIZE_CHANGED, render_), 0)
      << "kept by the window's renderer until a stream comes";
  EXPECT_EQ(OXE_V_Render_Delete(render_), 0);
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

// The background-processing registrations before the engine runs are
// refused by the dispatch; after its exit too.
TEST_F(HookCallbacks, EngineWideRegistrationsNeedARunningEngine) {
  EXPECT_EQ(Msg(OXE_V_MSG_BP_RESULT, nullptr), OXE_V_ERR_NOT_INITED);
  Start();
  EXPECT_EQ(Msg(OXE_V_MSG_BP_RESULT, nullptr), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_BP_RESULT, nullptr), 0) << "replaced in place";
  EXPECT_EQ(Msg(OXE_V_MSG_AI_ABILITY, nullptr), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_CAPTURE_FAIL, nullptr), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_DECODE_SUPER_FAILED, nullptr), OXE_V_ERR_BAD_HANDLE)
      << "a decoder event names its decoder";
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
  EXPECT_EQ(Msg(OXE_V_MSG_AI_ABILITY, nullptr), OXE_V_ERR_NOT_INITED);
}

}  // namespace
}  // namespace oxe_hook_callback_test

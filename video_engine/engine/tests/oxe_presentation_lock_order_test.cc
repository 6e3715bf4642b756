// The engine's threads call the application (a render's hook, its size
// message) in the middle of a presentation, and the application calls the
// interface back from there: that call takes the engine lock and a family
// lock. An application thread meanwhile presents on the same render
// (OXE_V_Render_DisplayImage, which holds both frame locks shared while
// the picture goes through the render's stream). If the engine thread held
// a mutex of the render's around the application's call that the
// presentation also takes, the two threads would take the frame locks and
// that mutex in opposite orders: a deadlock once a writer (a creation,
// deletion or the engine's start or shutdown) waits for a frame lock,
// because a read-write lock that prefers writers then lets no reader in.
//
// Each row holds the first callback of its kind on the engine thread by a
// latch, starts the application's presentation, waits until it holds the
// render lock shared (or is done), starts a render's creation on a third
// thread, waits until that waits for the render lock exclusive (or is
// done), and then lets the callback make its call. The frame locks prefer
// writers for the test, so the fault is a hang, found by a generous bound
// (then the preference is turned off, which lets everything end); under
// ThreadSanitizer the order of the locks is reported as well. Every call
// must return, with 0. The rows whose callback deletes its own render
// check the same for the render lock taken exclusive from there.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_engine_internal.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/engine/tests/oxe_picture_window.h"
#include "video_engine/system/rw_lock_wrapper.h"

namespace oxe_presentation_lock_order_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::PictureWindow;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kPayloadType = 96;
// Far above any real delay: a wait that runs out is the hang.
constexpr uint32_t kBoundMs = 20000;
constexpr uint32_t kFeedEveryMs = 20;

enum class Source {
  kCapture,  // a caller-fed capture: the render's delivery on the capture thread
  kDecoder,  // a decoder: the delivery on its channel's "DeliverToRender"
};
enum class Callback {
  kRenderHook,   // hook 10
  kSizeMessage,  // message 500
};

// What the callback calls.
enum class Call {
  kGetter,          // OXE_V_Render_GetParams: both frame locks shared
  kDeleteItsRender  // OXE_V_Render_Delete: the render lock exclusive
};

struct Row {
  Source source;
  Callback callback;
  Call call;
  const char* name;
};

const Row kRows[] = {
    {Source::kCapture, Callback::kRenderHook, Call::kGetter, "CaptureRenderHook"},
    {Source::kCapture, Callback::kSizeMessage, Call::kGetter, "CaptureSizeMessage"},
    {Source::kDecoder, Callback::kRenderHook, Call::kGetter, "DecodedRenderHook"},
    {Source::kDecoder, Callback::kSizeMessage, Call::kGetter, "DecodedSizeMessage"},
    // The render deleted from inside its own callback waits for the
    // caller's presentation to leave the render lock: a mutex of the
    // render held around the callback would make that a deadlock with any
    // read-write lock (the watchdog ends the program then).
    {Source::kCapture, Callback::kRenderHook, Call::kDeleteItsRender, "CaptureRenderHookDeletes"},
    {Source::kDecoder, Callback::kSizeMessage, Call::kDeleteItsRender,
     "DecodedSizeMessageDeletes"},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

struct Case {
  Call call = Call::kGetter;
  OXE_V_HANDLE render = nullptr;
  std::atomic<bool> taken{false};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  rtc_testing::Latch returned{1};
  std::atomic<int32_t> answer{-12345};
};

// Holds the first call, then calls a render getter (the engine lock and the
// render lock, shared); every later call (the application's own
// presentation included) goes through at once.
int32_t Held(uint64_t user) {
  Case* c = reinterpret_cast<Case*>(user);
  if (c->taken.exchange(true)) return 0;
  c->entered.CountDown();
  c->release.Wait(kBoundMs);
  if (c->call == Call::kGetter) {
    OXE_V_RENDER_PARAMS p;
    c->answer.store(OXE_V_Render_GetParams(c->render, &p));
  } else {
    c->answer.store(OXE_V_Render_Delete(c->render));
  }
  c->returned.CountDown();
  return 0;
}
int32_t HeldHook(uint64_t user, uint64_t, void*) { return Held(user); }
int32_t HeldMessage(uint64_t user, uint32_t, void*) { return Held(user); }

const std::vector<uint8_t>& KeyFrame() {
  static const std::vector<uint8_t>* key =
      new std::vector<uint8_t>(oxe_engine_testing::EncodeTestKeyFrame(kW, kH, kPayloadType));
  return *key;
}

// One finished call on a thread of its own.
struct Caller {
  std::atomic<int32_t> answer{-12345};
  rtc_testing::Latch done{1};
  std::thread thread;
  template <typename F>
  void Start(F call) {
    thread = std::thread([this, call] {
      answer.store(call());
      done.CountDown();
    });
  }
  bool Done() { return done.Wait(0); }
  void Join() {
    if (thread.joinable()) thread.join();
  }
};

class PresentationLockOrder : public EngineFixture, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    oxe_engine_testing::UsePictureWindows(true);
    EngineFixture::SetUp();
    Start();
  }
  void TearDown() override {
    PreferWriters(false);
    EngineFixture::TearDown();
    oxe_engine_testing::UsePictureWindows(false);
  }
  static oxe_engine::RWLockWrapper& Lock(oxe_engine::OxeLock which) {
    return *oxe_engine::OxeFrameLock(which);
  }
  static void PreferWriters(bool on) {
    if (!oxe_engine::OxeLocksCreated()) return;
    Lock(oxe_engine::OxeLock::kEngine).PreferWritersForTesting(on);
    Lock(oxe_engine::OxeLock::kRender).PreferWritersForTesting(on);
  }
  // Hands the source one more picture.
  void Feed(const Row& row) {
    if (row.source == Source::kCapture) {
      OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(picture_, kW, kH);
      (void)OXE_V_Capture_InputData(source_, &frame);
      return;
    }
    const std::vector<uint8_t>& key = KeyFrame();
    OXE_V_DEC_INPUT_FRAME in;
    memset(&in, 0, sizeof(in));
    in.pcData = const_cast<uint8_t*>(key.data());
    in.uiLength = static_cast<uint32_t>(key.size());
    in.uiTimeStamp = time_stamp_;
    time_stamp_ += 3000;
    in.ucFrameFlag = kPayloadType;
    (void)OXE_V_Decoder_InputData(source_, &in);
  }

  PictureWindow window_;
  PictureWindow spare_window_;
  OXE_V_HANDLE source_ = nullptr;
  std::vector<uint8_t> picture_ = std::vector<uint8_t>(kW * kH * 3 / 2, 0x80);
  uint32_t time_stamp_ = 3000;
};

TEST_P(PresentationLockOrder, TheEngineThreadsCallbackCallsTheRenderWhileTheCallerPresents) {
  const Row& row = GetParam();
  // A deadlock the bounds below cannot undo ends the program, named.
  rtc_testing::CallWatchdog dog(std::string("presentation lock order: ") + row.name,
                                3 * kBoundMs);
  Case c;
  c.call = row.call;
  const uint64_t user = reinterpret_cast<uint64_t>(&c);
  if (row.source == Source::kDecoder) {
    ASSERT_FALSE(KeyFrame().empty());
  }
  ASSERT_EQ(OXE_V_Render_Create(&c.render, &window_, 20), 0);
  OXE_V_RENDER_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.eDisplayMode = 1;
  params.uiFrameRate = 30;
  ASSERT_EQ(OXE_V_Render_SetParams(c.render, &params), 0);
  if (row.callback == Callback::kRenderHook) {
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.render, user, 10, &HeldHook), 0);
  } else {
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_RENDER_SIZE_CHANGED, c.render,
                                          &HeldMessage),
              0);
  }
  if (row.source == Source::kCapture) {
    ASSERT_EQ(OXE_V_Capture_Create(&source_, nullptr, 0), 0);
  } else {
    ASSERT_EQ(OXE_V_Decoder_Create(&source_), 0);
    ASSERT_EQ(oxe_engine_testing::StartTestDecoder(source_, kPayloadType), 0);
  }
  ASSERT_EQ(OXE_V_Render_AddStream(c.render, source_), 0);
  ASSERT_EQ(OXE_V_Render_Start(c.render), 0);
  if (row.source == Source::kCapture) {
    ASSERT_EQ(OXE_V_Capture_Start(source_), 0);
  }

  // Nothing holds or waits for a frame lock now.
  PreferWriters(true);
  // Pictures until the engine thread is in the callback.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
  while (!c.entered.Wait(kFeedEveryMs) && std::chrono::steady_clock::now() < deadline) Feed(row);
  ASSERT_TRUE(c.entered.Wait(0)) << "the engine thread's callback never came";

  // The caller's presentation: a picture of another size (it raises the
  // size message too, on the caller's thread, which goes through).
  std::vector<uint8_t> image(kW / 2 * kH / 2 * 3 / 2, 0x40);
  Caller presenting;
  OXE_V_HANDLE render = c.render;
  presenting.Start([render, &image] {
    OXE_V_IMAGE_FRAME frame;
    memset(&frame, 0, sizeof(frame));
    frame.eFormat = OXE_V_IMAGE_I420;
    frame.uiWidth = kW / 2;
    frame.uiHeight = kH / 2;
    frame.pcData = image.data();
    frame.uiDataLen = static_cast<uint32_t>(image.size());
    return OXE_V_Render_DisplayImage(render, &frame);
  });
  oxe_engine::RWLockWrapper& renderLock = Lock(oxe_engine::OxeLock::kRender);
  EXPECT_TRUE(rtc_testing::WaitUntil(
      [&] { return renderLock.SharedHoldersForTesting() > 0 || presenting.Done(); }));

  // A writer for the render lock.
  Caller creating;
  OXE_V_HANDLE spare = nullptr;
  PictureWindow* spareWindow = &spare_window_;
  creating.Start([&spare, spareWindow] { return OXE_V_Render_Create(&spare, spareWindow, 20); });
  EXPECT_TRUE(rtc_testing::WaitUntil(
      [&] { return renderLock.WaitingWritersForTesting() > 0 || creating.Done(); }));

  c.release.CountDown();
  const bool callbackReturned = c.returned.Wait(kBoundMs);
  // Once one of them hung, so do the others (each waits for another).
  const bool presented = presenting.done.Wait(callbackReturned ? kBoundMs : 0);
  const bool created = creating.done.Wait(callbackReturned ? kBoundMs : 0);
  EXPECT_TRUE(callbackReturned && presented && created)
      << row.name << ": the callback's call " << (callbackReturned ? "returned" : "hung")
      << ", the caller's presentation " << (presented ? "returned" : "hung")
      << ", the render's creation " << (created ? "returned" : "hung")
      << " (a mutex of the render held around the application's call, taken after the frame "
         "locks by the presentation)";
  // Readers let in again: whatever hung ends now.
  PreferWriters(false);
  presenting.Join();
  creating.Join();
  ASSERT_TRUE(c.returned.Wait(kBoundMs));
  EXPECT_EQ(c.answer.load(), 0) << row.name << ": the callback's call";
  EXPECT_EQ(presenting.answer.load(), 0) << row.name << ": the caller's presentation";
  EXPECT_EQ(creating.answer.load(), 0) << row.name << ": the render's creation";
  if (spare != nullptr) {
    EXPECT_EQ(OXE_V_Render_Delete(spare), 0);
  }
  if (row.call != Call::kDeleteItsRender || c.answer.load() != 0) {
    EXPECT_EQ(OXE_V_Render_Delete(c.render), 0);
  }
  if (row.source == Source::kCapture) {
    EXPECT_EQ(OXE_V_Capture_Delete(source_), 0);
  } else {
    EXPECT_EQ(OXE_V_Decoder_Delete(source_), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PresentationLockOrder, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace oxe_presentation_lock_order_test

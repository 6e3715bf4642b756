// The flat interface called back from inside the engine's own callbacks, as
// applications do: on "camera unplugged" they delete the capture, from a
// frame hook they stop and restart their decoder, from a size callback they
// reconfigure or delete the render, and at any time another thread tears
// things down.
//
// One row per callback kind the engine raises to applications (the
// capture's failure notice, the render's size callback and render hook,
// the render hook of a decoder's pictures (on the decoder's render thread)
// and of the merged picture (on the merge thread), the decoder's frame hook
// and output-buffer callback, the encoder's data callback), crossed with
// what the application calls from inside it: a getter, a setter, stop,
// stop then start, deletion of the object that raised it (and, for a
// render, the removal of its stream, alone or followed by the render's
// deletion), stop or deletion of another object of its kind whose own
// callback is in flight on another thread (for a render, the deletion of
// that render's source too: each render's hook deleting the other's
// decoder or capture; not for the capture failure:
// the cameras' notices come one at a time on one queue; nor for the merged
// render: the process has one), and shutdown; each alone, with another
// thread removing or deleting the object, with another thread shutting the
// engine down, and, for a render, with another thread deleting its source
// (its decoder or capture), in either order or once that deletion let the
// render go, at the same moment. The rows of a render closing itself while
// its source goes are also run many times over in one test: the faults
// they met showed in about one round in a hundred.
//
// Each case holds the first call of its callback by a latch, starts the
// other thread's call (once it is on its way), then lets the callback make
// its calls. Every call returns 0 or the code its comment documents; no
// callback of a stopped, removed or deleted object is entered after the
// call that closed it returned (save the call the closing thread is in,
// and, for a close made inside another object's callback, one delivery
// already let through on the object's own thread);
// a channel stopped and started again delivers again; and the engine's
// shutdown returns. A call that does not return ends the program through
// the watchdog, which names it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_render/render_main_queue.h"
#include "video_engine/video_render/tests/render_test_support.h"
#include "video_engine/video_render/video_render_iphone_impl.h"

namespace oxe_callback_reentry_test {
namespace {

using oxe_engine_testing::EngineFixture;
using rtc_testing::CallWatchdog;
namespace camera = platform::camera;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kPayloadType = 96;
constexpr const char* kCameraId = "camera.back.0";
constexpr int64_t kFrameIntervalUs = 33334;
// The renders' pictures: kPictureHeight rows, of kWidths widths from
// kSmallestWidth to kLargestWidth. Every one is a picture the capture
// takes (at least 90 x 90 pixels' worth; a smaller one is refused). The
// count is prime: the render keeps to its frame rate by drawing one picture
// in every few, and a count that such a step divides would draw one width
// only, which raises no size callback.
constexpr uint32_t kPictureHeight = 48;
constexpr uint32_t kSmallestWidth = 176;
constexpr uint32_t kWidths = 31;
constexpr uint32_t kLargestWidth = kSmallestWidth + 8 * (kWidths - 1);
static_assert(kSmallestWidth * kPictureHeight >= 90 * 90, "the capture refuses smaller pictures");
// Longer than the watchdog's bound: a wait that runs out is a hang the
// watchdog reports first.
constexpr uint32_t kLongerThanTheWatchdogMs = 3 * CallWatchdog::kDefaultBoundMs;

// ---- the table ----

enum class Kind {
  kCaptureFailure,  // message 103, on the camera's session queue
  kRenderSize,      // message 500, on the capture thread inside its fan-out
  kRenderHook,      // hook 10, the same
  kDecodedRenderHook,  // hook 10 of a decoder's render, on its "DeliverToRender"
  kMergedRenderHook,   // hook 10 of the merged render, on "DeliverMergeFrameToRender"
  kDecoderHook,     // hook 5, on the thread inside OXE_V_Decoder_InputData
  kBufferCallback,  // the decoder's output buffer, the same thread
  kEncoderData,     // the encoder's data callback, on its encoding thread
};
enum class Action {
  kGetter,
  kSetter,
  kStop,
  kStopThenStart,
  kDelete,       // of the object whose callback this is
  kRemoveStream,  // a render's own stream removed (renders only)
  kRemoveThenDelete,  // a render's own stream removed, then the render deleted
  kStopOther,    // another object of the kind, its callback in flight elsewhere
  kDeleteOther,  // the same, deleted
  // The source (decoder or capture) of another render whose hook is in
  // flight elsewhere deleted (renders with a source of their own only).
  kDeleteOtherSource,
  kShutdown,     // OXE_V_Engine_Exit
};
enum class Elsewhere {
  kNothing,
  kClose,     // another thread removes (a render's stream) or deletes the object
  kShutdown,  // another thread calls OXE_V_Engine_Exit
  kSourceGone,  // another thread deletes a render's decoder or capture
  // The same, and the callbacks make their calls once that deletion let
  // side 0's render go (it then waits for the delivery they are in).
  kSourceGoneFirst,
};
bool SourceGoes(Elsewhere e) {
  return e == Elsewhere::kSourceGone || e == Elsewhere::kSourceGoneFirst;
}

struct Row {
  Kind kind;
  Action action;
  Elsewhere elsewhere;
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kCaptureFailure: return "CaptureFailure";
    case Kind::kRenderSize: return "RenderSize";
    case Kind::kRenderHook: return "RenderHook";
    case Kind::kDecodedRenderHook: return "DecodedRenderHook";
    case Kind::kMergedRenderHook: return "MergedRenderHook";
    case Kind::kDecoderHook: return "DecoderHook";
    case Kind::kBufferCallback: return "BufferCallback";
    case Kind::kEncoderData: return "EncoderData";
  }
  return "?";
}
const char* ActionName(Action a) {
  switch (a) {
    case Action::kGetter: return "Getter";
    case Action::kSetter: return "Setter";
    case Action::kStop: return "Stop";
    case Action::kStopThenStart: return "StopThenStart";
    case Action::kDelete: return "Delete";
    case Action::kRemoveStream: return "RemoveStream";
    case Action::kRemoveThenDelete: return "RemoveThenDelete";
    case Action::kStopOther: return "StopOther";
    case Action::kDeleteOther: return "DeleteOther";
    case Action::kDeleteOtherSource: return "DeleteOtherSource";
    case Action::kShutdown: return "Shutdown";
  }
  return "?";
}
const char* ElsewhereName(Elsewhere e) {
  switch (e) {
    case Elsewhere::kNothing: return "Alone";
    case Elsewhere::kClose: return "WhileClosedElsewhere";
    case Elsewhere::kShutdown: return "WhileShutDownElsewhere";
    case Elsewhere::kSourceGone: return "WhileItsSourceIsDeleted";
    case Elsewhere::kSourceGoneFirst: return "AfterItsSourceLetItGo";
  }
  return "?";
}
bool IsRender(Kind k) {
  return k == Kind::kRenderSize || k == Kind::kRenderHook || k == Kind::kDecodedRenderHook ||
         k == Kind::kMergedRenderHook;
}
bool IsDecoder(Kind k) { return k == Kind::kDecoderHook || k == Kind::kBufferCallback; }
// Whether the case's pictures come from a decoder it feeds.
bool FeedsDecoder(Kind k) {
  return IsDecoder(k) || k == Kind::kDecodedRenderHook || k == Kind::kMergedRenderHook;
}
bool TwoSides(Action a) {
  return a == Action::kStopOther || a == Action::kDeleteOther || a == Action::kDeleteOtherSource;
}
// Whether a stop closes the deliveries of the kind: a capture's failure
// notices are the camera's, and a stopped capture still has its camera
// (only its deletion ends them).
bool StopCloses(Kind k) { return k != Kind::kCaptureFailure; }

std::vector<Row> AllRows() {
  const Kind kinds[] = {Kind::kCaptureFailure,    Kind::kRenderSize,  Kind::kRenderHook,
                        Kind::kDecodedRenderHook, Kind::kMergedRenderHook, Kind::kDecoderHook,
                        Kind::kBufferCallback,    Kind::kEncoderData};
  const Action actions[] = {Action::kGetter,       Action::kSetter,       Action::kStop,
                            Action::kStopThenStart, Action::kDelete,       Action::kRemoveStream,
                            Action::kRemoveThenDelete, Action::kStopOther, Action::kDeleteOther,
                            Action::kDeleteOtherSource, Action::kShutdown};
  const Elsewhere elsewheres[] = {Elsewhere::kNothing, Elsewhere::kClose, Elsewhere::kShutdown,
                                  Elsewhere::kSourceGone, Elsewhere::kSourceGoneFirst};
  std::vector<Row> rows;
  for (Kind k : kinds) {
    for (Action a : actions) {
      // The cameras' failure notices are raised one after the other on
      // the cameras' one session queue: two cannot be in flight at once.
      if (k == Kind::kCaptureFailure && TwoSides(a)) continue;
      if ((a == Action::kRemoveStream || a == Action::kRemoveThenDelete ||
           a == Action::kDeleteOtherSource) &&
          !IsRender(k)) {
        continue;
      }
      // The process has one merged render.
      if (k == Kind::kMergedRenderHook && TwoSides(a)) continue;
      for (Elsewhere e : elsewheres) {
        // Only a render has a source of its own that another thread deletes.
        if (SourceGoes(e) && !IsRender(k)) continue;
        // Waiting for side 0's render to let its source go is side 0's: in
        // a row of two sides, side 1 may have deleted that render.
        if (e == Elsewhere::kSourceGoneFirst && TwoSides(a)) continue;
        rows.push_back({k, a, e});
      }
    }
  }
  return rows;
}

// The rows of a render closing itself (its stream removed, then the render
// deleted; or deleted alone) from inside its hook while another thread
// deletes the render's source: the merging decoder of the merged render,
// and the capture of a capture's render. Once the source let the render go
// first, the delivery the hook returns to and the render's teardown,
// finished on another thread, race for the render's last touches; with
// the order left open, the render's deletion may be under way when the
// source goes. One round meets either fault now and then: these rows are
// run many times over.
std::vector<Row> RepeatedRows() {
  std::vector<Row> rows;
  for (Kind k : {Kind::kMergedRenderHook, Kind::kRenderHook}) {
    for (Action a : {Action::kRemoveThenDelete, Action::kDelete}) {
      for (Elsewhere e : {Elsewhere::kSourceGoneFirst, Elsewhere::kSourceGone}) {
        rows.push_back({k, a, e});
      }
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  return std::string(KindName(info.param.kind)) + "_" + ActionName(info.param.action) + "_" +
         ElsewhereName(info.param.elsewhere);
}

// ---- the frames the decoders are fed ----

std::mutex g_key_mutex;
std::vector<uint8_t>* g_key = nullptr;

// One key frame of a kW x kH picture from the engine's own H.264 encoder
// (made once per program: the bytes do not depend on the engine instance).
const std::vector<uint8_t>& KeyFrame() {
  std::lock_guard<std::mutex> hold(g_key_mutex);
  if (g_key != nullptr) return *g_key;
  g_key = new std::vector<uint8_t>(oxe_engine_testing::EncodeTestKeyFrame(kW, kH, kPayloadType));
  return *g_key;
}

// ---- one object whose callback the case holds ----

struct Case;

// The application's receiver of one object's callback. Its first call once armed is
// held until `release`, then makes the case's calls.
struct Receiver {
  Case* c = nullptr;
  int side = 0;
  std::atomic<bool> armed{false};
  std::atomic<bool> held{false};
  std::atomic<int32_t> calls{0};
  // Set once a call that stops or removes the object returned; cleared by
  // a start that returned 0.
  std::atomic<bool> closed{false};
  std::atomic<int32_t> after_close{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> first{-12345};
  std::atomic<int32_t> second{-12345};
  std::atomic<int32_t> calls_when_returned{-1};
  std::atomic<bool> returned{false};
  std::vector<uint8_t> buffer;  // handed out by the buffer callback
  void Take();
};

// A thread that makes one side's event happen, as the engine's caller or
// the platform would: each Poke asks for one more (at most one waits).
class Pump {
 public:
  void Start(std::function<void()> trigger) {
    trigger_ = std::move(trigger);
    thread_ = std::thread([this] { Run(); });
  }
  void Poke() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      wanted_ = true;
    }
    changed_.notify_all();
  }
  // Triggers run so far (a poke's trigger counts once it returned).
  uint32_t Done() const { return done_.load(); }
  void Stop() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  ~Pump() { Stop(); }

 private:
  void Run() {
    std::unique_lock<std::mutex> hold(mutex_);
    while (true) {
      changed_.wait(hold, [this] { return stop_ || wanted_; });
      if (stop_) return;
      wanted_ = false;
      hold.unlock();
      trigger_();
      done_.fetch_add(1);
      hold.lock();
    }
  }

  std::function<void()> trigger_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool wanted_ = false;
  bool stop_ = false;
  std::atomic<uint32_t> done_{0};
  std::thread thread_;
};

// One object of the case's kind with what raises its callback.
struct Side {
  OXE_V_HANDLE handle = nullptr;   // the capture, render, decoder or encoder
  OXE_V_HANDLE capture = nullptr;  // a render's caller-fed capture, or its decoder
  OXE_V_HANDLE witness = nullptr;  // a second render of that capture
  int window = 0;
  int witness_window = 0;
  std::atomic<int32_t> witnessed{0};  // pictures the witness render drew
  std::atomic<bool> source_deleted{false};  // by the other side's callback
  uint32_t timeStamp = 3000;
  uint32_t frames = 0;
  Receiver rx;
  Pump pump;
};

struct Case {
  Row row;
  CallWatchdog* dog = nullptr;
  Side sides[2];
  std::shared_ptr<camera::CameraCaptureSession> session;
  platform::os::ManualClock send_clock{int64_t{1000000} * 1000};
  std::vector<uint8_t> picture;      // the render's pictures, of every size
  std::vector<uint8_t> raw;          // the encoders' picture
};

// As the transport's frame thread hands received frames over.
void FeedKeyFrame(Side& s, OXE_V_HANDLE decoder) {
  const std::vector<uint8_t>& key = KeyFrame();
  OXE_V_DEC_INPUT_FRAME in;
  memset(&in, 0, sizeof(in));
  in.pcData = const_cast<uint8_t*>(key.data());
  in.uiLength = static_cast<uint32_t>(key.size());
  in.uiTimeStamp = s.timeStamp;
  s.timeStamp += 3000;
  in.ucFrameFlag = kPayloadType;
  (void)OXE_V_Decoder_InputData(decoder, &in);
}

// ---- what the application calls ----

int32_t Get(Kind kind, OXE_V_HANDLE h) {
  switch (kind) {
    case Kind::kCaptureFailure: {
      OXE_V_CAPTURE_PARAMS p;
      return OXE_V_Capture_GetParams(h, &p);
    }
    case Kind::kRenderSize:
    case Kind::kRenderHook:
    case Kind::kDecodedRenderHook:
    case Kind::kMergedRenderHook: {
      OXE_V_RENDER_PARAMS p;
      return OXE_V_Render_GetParams(h, &p);
    }
    case Kind::kDecoderHook:
    case Kind::kBufferCallback: {
      OXE_V_DEC_PARAMS p;
      return OXE_V_Decoder_GetParams(h, &p);
    }
    case Kind::kEncoderData: {
      OXE_V_ENC_STATISTICS s;
      return OXE_V_Encoder_GetStatistics(h, 0, &s);
    }
  }
  return -1;
}

OXE_V_RENDER_PARAMS RenderParams() {
  OXE_V_RENDER_PARAMS p;
  memset(&p, 0, sizeof(p));
  p.eDisplayMode = 1;
  p.uiFrameRate = 30;
  return p;
}

OXE_V_DEC_PARAMS DecoderParams() { return oxe_engine_testing::TestDecoderParams(kPayloadType); }

int32_t Set(Kind kind, OXE_V_HANDLE h) {
  switch (kind) {
    case Kind::kCaptureFailure: {
      OXE_V_CAPTURE_PARAMS p;
      memset(&p, 0, sizeof(p));
      p.uiWidth = kW;
      p.uiHeight = kH;
      p.uiFrameRate = 30;
      return OXE_V_Capture_SetParams(h, &p);
    }
    case Kind::kRenderSize:
    case Kind::kRenderHook:
    case Kind::kDecodedRenderHook:
    case Kind::kMergedRenderHook: {
      OXE_V_RENDER_PARAMS p = RenderParams();
      return OXE_V_Render_SetParams(h, &p);
    }
    case Kind::kDecoderHook:
    case Kind::kBufferCallback: {
      OXE_V_DEC_PARAMS p = DecoderParams();
      return OXE_V_Decoder_SetParams(h, &p);
    }
    case Kind::kEncoderData: {
      // (Not the key-frame request: the encoder's runtime controls take no
      // lock by design, so one racing a deletion reads a record that may be
      // going; the table's setter is one of the family's locked ones.)
      OXE_V_ENC_CHR_PARAMS p{1000, 1000};
      return OXE_V_Encoder_SetChrParams(h, &p);
    }
  }
  return -1;
}

int32_t Stop(Kind kind, OXE_V_HANDLE h) {
  switch (kind) {
    case Kind::kCaptureFailure: return OXE_V_Capture_Stop(h);
    case Kind::kRenderSize:
    case Kind::kRenderHook:
    case Kind::kDecodedRenderHook:
    case Kind::kMergedRenderHook: return OXE_V_Render_Stop(h);
    case Kind::kDecoderHook:
    case Kind::kBufferCallback: return OXE_V_Decoder_Stop(h);
    case Kind::kEncoderData: return OXE_V_Encoder_Stop(h);
  }
  return -1;
}

int32_t StartAgain(Kind kind, OXE_V_HANDLE h) {
  switch (kind) {
    case Kind::kCaptureFailure: return OXE_V_Capture_Start(h);
    case Kind::kRenderSize:
    case Kind::kRenderHook:
    case Kind::kDecodedRenderHook:
    case Kind::kMergedRenderHook: return OXE_V_Render_Start(h);
    case Kind::kDecoderHook:
    case Kind::kBufferCallback: return OXE_V_Decoder_Start(h);
    case Kind::kEncoderData: return OXE_V_Encoder_Start(h);
  }
  return -1;
}

int32_t Delete(Kind kind, OXE_V_HANDLE h) {
  switch (kind) {
    case Kind::kCaptureFailure: return OXE_V_Capture_Delete(h);
    case Kind::kRenderSize:
    case Kind::kRenderHook:
    case Kind::kDecodedRenderHook:
    case Kind::kMergedRenderHook: return OXE_V_Render_Delete(h);
    case Kind::kDecoderHook:
    case Kind::kBufferCallback: return OXE_V_Decoder_Delete(h);
    case Kind::kEncoderData: return OXE_V_Encoder_Delete(h);
  }
  return -1;
}

// What another thread does to close the object: a render's stream is
// removed (the render stays), every other object is deleted.
int32_t CloseElsewhere(Kind kind, OXE_V_HANDLE h) {
  return IsRender(kind) ? OXE_V_Render_RemoveStream(h) : Delete(kind, h);
}

// A render's source deleted by another thread: its decoder, or its
// caller-fed capture.
int32_t DeleteSource(Kind kind, OXE_V_HANDLE source) {
  return FeedsDecoder(kind) ? OXE_V_Decoder_Delete(source) : OXE_V_Capture_Delete(source);
}

// Whether the render has let its stream go (read under the render
// family's lock, which the deletion of its source takes to let it go).
bool RenderLetItsStreamGo(OXE_V_HANDLE render) {
  struct Look {
    OXE_V_HANDLE render;
    bool gone;
  } look{render, false};
  oxe_engine::OxeWithFamilyLock(oxe_engine::OxeLock::kRender, [](void* context) {
    Look* l = static_cast<Look*>(context);
    l->gone = static_cast<oxe_engine::OxeRenderChannel*>(l->render)->stream == nullptr;
  }, &look);
  return look.gone;
}

// The documented answers of `action` made by side `side`'s callback. Calls
// on an object another thread deleted meanwhile answer "bad handle"; on an
// engine another thread is shutting down, "not initialised" (or "bad
// handle": the shutdown deletes every channel first).
bool Acceptable(const Row& row, int side, Action action, int32_t answer) {
  if (action == Action::kShutdown) return answer == OXE_V_ERR_IN_CALLBACK;
  // The decoder's parameters need the decoder family to themselves: from
  // inside a delivery on the thread that feeds the decoder (which holds
  // that family) the engine refuses them.
  const bool refused =
      action == Action::kSetter && IsDecoder(row.kind) && answer == OXE_V_ERR_IN_CALLBACK;
  if (answer == 0 || refused) return true;
  // Another thread closes side 0's object.
  const bool onSideZero = TwoSides(action) ? side == 1 : side == 0;
  const bool deletedElsewhere = row.elsewhere == Elsewhere::kClose && !IsRender(row.kind);
  if (deletedElsewhere && onSideZero && answer == OXE_V_ERR_BAD_HANDLE) return true;
  // Side 0's source, which side 1's callback deletes, may have gone with
  // the other thread's deletion first.
  if (action == Action::kDeleteOtherSource && SourceGoes(row.elsewhere) && side == 1 &&
      answer == OXE_V_ERR_BAD_HANDLE) {
    return true;
  }
  if (row.elsewhere == Elsewhere::kShutdown &&
      (answer == OXE_V_ERR_NOT_INITED || answer == OXE_V_ERR_BAD_HANDLE)) {
    return true;
  }
  // A channel stopped by another thread's closing answers "not started"
  // to its statistics.
  if (action == Action::kGetter && row.kind == Kind::kEncoderData &&
      row.elsewhere != Elsewhere::kNothing && answer == OXE_V_ERR_NOT_STARTED) {
    return true;
  }
  return false;
}

void Receiver::Take() {
  calls.fetch_add(1);
  if (closed.load()) after_close.fetch_add(1);
  // The first call once armed is held (the merged render's deliveries come
  // without any event made, possibly before the case is armed).
  if (!armed.load() || held.exchange(true)) return;
  entered.CountDown();
  release.Wait(kLongerThanTheWatchdogMs);
  const Row& row = c->row;
  Side& self = c->sides[side];
  Side& other = c->sides[1 - side];
  if (row.elsewhere == Elsewhere::kSourceGoneFirst) {
    CallWatchdog::Pending pending(*c->dog, "the source's deletion letting the render go");
    (void)rtc_testing::WaitUntil([&] { return RenderLetItsStreamGo(c->sides[0].handle); },
                                 kLongerThanTheWatchdogMs);
  }
  std::string what = std::string("the ") + KindName(row.kind) + " callback's " +
                     ActionName(row.action);
  CallWatchdog::Pending pending(*c->dog, what.c_str());
  switch (row.action) {
    case Action::kGetter:
      first.store(Get(row.kind, self.handle));
      break;
    case Action::kSetter:
      first.store(Set(row.kind, self.handle));
      break;
    case Action::kStop:
      first.store(Stop(row.kind, self.handle));
      if (first.load() == 0 && StopCloses(row.kind)) closed.store(true);
      break;
    case Action::kStopThenStart:
      first.store(Stop(row.kind, self.handle));
      if (first.load() == 0 && StopCloses(row.kind)) closed.store(true);
      second.store(StartAgain(row.kind, self.handle));
      if (second.load() == 0) closed.store(false);
      break;
    case Action::kDelete:
      first.store(Delete(row.kind, self.handle));
      if (first.load() == 0) closed.store(true);
      break;
    case Action::kRemoveStream:
      first.store(OXE_V_Render_RemoveStream(self.handle));
      if (first.load() == 0) closed.store(true);
      break;
    case Action::kRemoveThenDelete:
      first.store(OXE_V_Render_RemoveStream(self.handle));
      if (first.load() == 0) closed.store(true);
      second.store(OXE_V_Render_Delete(self.handle));
      if (second.load() == 0) closed.store(true);
      break;
    case Action::kStopOther:
      first.store(Stop(row.kind, other.handle));
      if (first.load() == 0 && StopCloses(row.kind)) other.rx.closed.store(true);
      break;
    case Action::kDeleteOther:
      first.store(Delete(row.kind, other.handle));
      if (first.load() == 0) other.rx.closed.store(true);
      break;
    case Action::kDeleteOtherSource:
      // The other render has nothing left to draw once this returned.
      first.store(DeleteSource(row.kind, other.capture));
      if (first.load() == 0) {
        other.source_deleted.store(true);
        other.rx.closed.store(true);
      }
      break;
    case Action::kShutdown:
      first.store(OXE_V_Engine_Exit());
      break;
  }
  calls_when_returned.store(calls.load());
  returned.store(true);
}

int32_t OnMessage(uint64_t user, uint32_t, void*) {
  reinterpret_cast<Receiver*>(user)->Take();
  return 0;
}
int32_t OnHook(uint64_t user, uint64_t, void*) {
  reinterpret_cast<Receiver*>(user)->Take();
  return 0;
}
void OnData(uint64_t user, const EncodedDataCallbackRecord*) {
  reinterpret_cast<Receiver*>(user)->Take();
}
void* OnBuffer(uint64_t user, void* request) {
  Receiver* rx = reinterpret_cast<Receiver*>(user);
  rx->Take();
  const uint32_t size = *static_cast<uint32_t*>(request);
  return size <= rx->buffer.size() ? rx->buffer.data() : nullptr;
}
// The buffer callback is asked only while a frame hook takes the pictures.
int32_t TakesPictures(uint64_t, uint64_t, void*) { return 0; }
int32_t CountsPictures(uint64_t user, uint64_t, void*) {
  reinterpret_cast<std::atomic<int32_t>*>(user)->fetch_add(1);
  return 0;
}

// ---- the cases ----

// The engine of a case, its render stand-ins and its render queue.
class ReentryFixture : public EngineFixture {
 protected:
  void SetUpEngine(bool feedsDecoder) {
    camera::CameraResetDevices();
    oxe_engine::RenderChannelCreators creators;
    creators.createGpuChannel = [](uint32_t id) -> oxe_engine::VideoRenderChannel* {
      return new render_test_support::RecordingChannel(id);
    };
    creators.createGlesChannel = creators.createGpuChannel;
    creators.gpuAvailable = [] { return true; };
    oxe_engine::InstallRenderChannelCreators(&creators);
    queue_ = oxe_engine::AcquireRenderMainQueue();
    EngineFixture::SetUp();
    if (feedsDecoder) {
      // Made with an engine of its own before the case's.
      Start();
      ASSERT_FALSE(KeyFrame().empty()) << "the encoder sent no key frame";
      ASSERT_EQ(OXE_V_Engine_Exit(), 0);
    }
    Start();
  }
  void TearDown() override {
    EngineFixture::TearDown();
    oxe_engine::DrainRenderMainQueue();
    oxe_engine::ReleaseRenderMainQueue(queue_);
    oxe_engine::InstallRenderChannelCreators(nullptr);
    camera::CameraResetDevices();
  }

  platform::SerialQueue* queue_ = nullptr;
};

class ReentryRows : public ReentryFixture {
 protected:
  // The case's objects, each with its callback registered and held on its
  // first call, and the pump that makes its event happen.
  void Build(Case& c, int sides) {
    const Kind kind = c.row.kind;
    if (kind == Kind::kEncoderData) {
      oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&c.send_clock);
      c.raw.assign(kW * kH * 3 / 2, 0);
      for (size_t i = 0; i < c.raw.size(); ++i) c.raw[i] = static_cast<uint8_t>(16 + i % 200);
    }
    if (IsRender(kind)) {
      c.picture.assign(kLargestWidth * kPictureHeight * 3 / 2, 100);
    }
    for (int i = 0; i < sides; ++i) {
      Side& s = c.sides[i];
      s.rx.c = &c;
      s.rx.side = i;
      const uint64_t user = reinterpret_cast<uint64_t>(&s.rx);
      switch (kind) {
        case Kind::kCaptureFailure:
          // The failure notices reach the cameras made after their
          // registration (it is engine-wide).
          ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_CAPTURE_FAIL, nullptr, &OnMessage),
                    0);
          ASSERT_EQ(oxe_engine_testing::CreateTestCapture(kCameraId, kW, kH, 30, &s.handle), 0);
          ASSERT_EQ(OXE_V_Capture_Start(s.handle), 0);
          ASSERT_TRUE(rtc_testing::WaitUntil([&] {
            c.session = camera::CameraLatestSessionForTesting();
            return c.session != nullptr && c.session->IsRunning();
          }));
          s.pump.Start([&c] {
            std::shared_ptr<camera::CameraCaptureSession> session = c.session;
            if (session != nullptr) {
              session->InjectRuntimeError(camera::kCameraErrorDeviceWasDisconnected);
            }
          });
          break;
        case Kind::kRenderSize:
        case Kind::kRenderHook: {
          ASSERT_EQ(OXE_V_Render_Create(&s.handle, &s.window, 20), 0);
          OXE_V_RENDER_PARAMS p = RenderParams();
          ASSERT_EQ(OXE_V_Render_SetParams(s.handle, &p), 0);
          if (kind == Kind::kRenderSize) {
            ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_RENDER_SIZE_CHANGED, s.handle,
                                                  &OnMessage),
                      0);
          } else {
            ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.handle, user, 10, &OnHook), 0);
          }
          ASSERT_EQ(OXE_V_Capture_Create(&s.capture, nullptr, 0), 0);
          ASSERT_EQ(OXE_V_Render_AddStream(s.handle, s.capture), 0);
          ASSERT_EQ(OXE_V_Render_Start(s.handle), 0);
          // A second render of the capture draws every picture the
          // capture delivers: the proof that pictures went on flowing.
          ASSERT_EQ(OXE_V_Render_Create(&s.witness, &s.witness_window, 20), 0);
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.witness, reinterpret_cast<uint64_t>(&s.witnessed),
                                              10, &CountsPictures),
                    0);
          ASSERT_EQ(OXE_V_Render_AddStream(s.witness, s.capture), 0);
          ASSERT_EQ(OXE_V_Render_Start(s.witness), 0);
          ASSERT_EQ(OXE_V_Capture_Start(s.capture), 0);
          // The pictures change size every time (through kWidths widths:
          // the render keeps to its frame rate, and a picture it drops must
          // not leave the next one it draws of the size drawn last), so
          // that each drawn one raises the size callback too.
          s.pump.Start([&c, &s] {
            const uint32_t width = kSmallestWidth + 8 * (s.frames++ % kWidths);
            OXE_V_EXTERNAL_FRAME frame =
                oxe_engine_testing::I420Frame(c.picture, width, kPictureHeight);
            frame.uiDataLen = width * kPictureHeight * 3 / 2;
            (void)OXE_V_Capture_InputData(s.capture, &frame);
          });
          break;
        }
        case Kind::kDecodedRenderHook: {
          // A render of a decoder's stream: its hook runs on the decoder
          // channel's render thread, while the thread that feeds the
          // decoder goes on handing it pictures.
          ASSERT_EQ(OXE_V_Render_Create(&s.handle, &s.window, 20), 0);
          OXE_V_RENDER_PARAMS p = RenderParams();
          ASSERT_EQ(OXE_V_Render_SetParams(s.handle, &p), 0);
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.handle, user, 10, &OnHook), 0);
          ASSERT_EQ(OXE_V_Decoder_Create(&s.capture), 0);
          ASSERT_EQ(oxe_engine_testing::StartTestDecoder(s.capture, kPayloadType), 0);
          ASSERT_EQ(OXE_V_Render_AddStream(s.handle, s.capture), 0);
          ASSERT_EQ(OXE_V_Render_Start(s.handle), 0);
          ASSERT_EQ(OXE_V_Render_Create(&s.witness, &s.witness_window, 20), 0);
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.witness, reinterpret_cast<uint64_t>(&s.witnessed),
                                              10, &CountsPictures),
                    0);
          ASSERT_EQ(OXE_V_Render_AddStream(s.witness, s.capture), 0);
          ASSERT_EQ(OXE_V_Render_Start(s.witness), 0);
          s.pump.Start([&s] { FeedKeyFrame(s, s.capture); });
          break;
        }
        case Kind::kMergedRenderHook: {
          // The merged render: the merge thread hands it the spliced
          // picture every 50 ms, with or without new pictures.
          ASSERT_EQ(OXE_V_Render_Create(&s.handle, &s.window, 20), 0);
          OXE_V_RENDER_PARAMS p = RenderParams();
          ASSERT_EQ(OXE_V_Render_SetParams(s.handle, &p), 0);
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.handle, user, 10, &OnHook), 0);
          OXE_V_DEC_CREATE_EX_PARAMS create;
          memset(&create, 0, sizeof(create));
          create.uiMergeEnable = 1;
          ASSERT_EQ(OXE_V_Decoder_Create_Ex(&s.capture, &create), 0);
          ASSERT_EQ(oxe_engine_testing::StartTestDecoder(s.capture, kPayloadType), 0);
          OXE_V_RENDER_MERGE_PARAMS geometry = {kW, kH, kW, kH};
          ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(s.handle, &geometry), 0);
          OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
          ASSERT_EQ(OXE_V_Render_AddStream_Ex(s.handle, s.capture, &merge), 0);
          ASSERT_EQ(OXE_V_Render_Start(s.handle), 0);
          s.pump.Start([&s] { FeedKeyFrame(s, s.capture); });
          break;
        }
        case Kind::kDecoderHook:
        case Kind::kBufferCallback: {
          ASSERT_EQ(OXE_V_Decoder_Create(&s.handle), 0);
          ASSERT_EQ(oxe_engine_testing::StartTestDecoder(s.handle, kPayloadType), 0);
          if (kind == Kind::kDecoderHook) {
            ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.handle, user, OXE_V_HOOK_DECODER_OUTPUT, &OnHook),
                      0);
          } else {
            s.rx.buffer.assign(kW * kH * 3 / 2, 0);
            ASSERT_EQ(OXE_V_DFX_SetHookCallback(s.handle, 0, OXE_V_HOOK_DECODER_OUTPUT,
                                                &TakesPictures),
                      0);
            ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(s.handle, user, &OnBuffer), 0);
          }
          s.pump.Start([&s] { FeedKeyFrame(s, s.handle); });
          break;
        }
        case Kind::kEncoderData: {
          ASSERT_EQ(OXE_V_Encoder_Create(&s.handle), 0);
          OXE_V_ENC_PARAMS p = oxe_engine_testing::TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH,
                                                                     600, 30, kPayloadType);
          ASSERT_EQ(OXE_V_Encoder_SetParams(s.handle, &p), 0);
          ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(s.handle, user, &OnData), 0);
          ASSERT_EQ(OXE_V_Encoder_Start(s.handle), 0);
          s.pump.Start([&c, &s] {
            c.send_clock.AdvanceUs(kFrameIntervalUs);
            OXE_V_ENC_INPUT_FRAME in{100, kW, kH, c.raw.data(),
                                     static_cast<uint32_t>(c.raw.size())};
            (void)OXE_V_Encoder_InputData(s.handle, &in);
          });
          break;
        }
      }
      s.rx.armed.store(true);
    }
  }

  // Pokes every side until `done`; false after the bound (the watchdog
  // fires first when something hangs).
  template <typename Done>
  static bool PokeUntil(Case& c, int sides, Done done) {
    return rtc_testing::WaitUntil(
        [&] {
          if (done()) return true;
          for (int i = 0; i < sides; ++i) c.sides[i].pump.Poke();
          return false;
        },
        kLongerThanTheWatchdogMs);
  }

  // After a closing call returned: the side's pump makes its event happen
  // again until the events are seen to have been made (for a render, until
  // its witness drew two more pictures), so a callback the closing missed
  // would have been entered.
  static void RunPastTheClose(Case& c, Side& s) {
    const uint32_t done = s.pump.Done();
    const int32_t drawn = s.witnessed.load();
    EXPECT_TRUE(PokeUntil(c, 0, [&] {
      s.pump.Poke();
      if (s.pump.Done() < done + 2) return false;
      return s.witness == nullptr || s.witnessed.load() >= drawn + 2;
    })) << "the events after the closing were never made";
  }

  // One row: the objects built, their callbacks held, the other thread's
  // call made, the callbacks' calls made, then what must hold after; the
  // engine (started by the caller) is shut down at the end.
  void RunRow(const Row row) {
    const int sides = TwoSides(row.action) ? 2 : 1;
    Case c;
    c.row = row;
    CallWatchdog dog(RowName(::testing::TestParamInfo<Row>(row, 0)));
    c.dog = &dog;
    Build(c, sides);
    if (HasFatalFailure()) {
      for (Side& s : c.sides) s.rx.release.CountDown();
      return;
    }

    // Every side's callback is held in its first call.
    {
      CallWatchdog::Pending pending(dog, "the first delivery of each callback");
      ASSERT_TRUE(PokeUntil(c, sides, [&] {
        for (int i = 0; i < sides; ++i) {
          if (!c.sides[i].rx.entered.IsReleased()) return false;
        }
        return true;
      })) << "the engine never called the callback";
    }

    // Another thread makes its call while the callbacks are held.
    std::atomic<int32_t> elsewhere{-12345};
    rtc_testing::Latch began{1};
    std::atomic<bool> elsewhere_done{false};
    std::thread other;
    const std::string elsewhere_what =
        std::string("the other thread's ") + ElsewhereName(row.elsewhere);
    if (row.elsewhere != Elsewhere::kNothing) {
      other = std::thread([&] {
        CallWatchdog::Pending pending(dog, elsewhere_what.c_str());
        began.CountDown();
        int32_t answer = -12345;
        switch (row.elsewhere) {
          case Elsewhere::kClose: answer = CloseElsewhere(row.kind, c.sides[0].handle); break;
          case Elsewhere::kShutdown: answer = OXE_V_Engine_Exit(); break;
          case Elsewhere::kSourceGone:
          case Elsewhere::kSourceGoneFirst:
            answer = DeleteSource(row.kind, c.sides[0].capture);
            break;
          case Elsewhere::kNothing: break;
        }
        elsewhere.store(answer);
        if (answer == 0) {
          if (row.elsewhere == Elsewhere::kShutdown) {
            for (Side& s : c.sides) s.rx.closed.store(true);
          } else {
            c.sides[0].rx.closed.store(true);
          }
        }
        elsewhere_done.store(true);
      });
      began.Wait(kLongerThanTheWatchdogMs);
    }
    for (int i = 0; i < sides; ++i) c.sides[i].rx.release.CountDown();
    EXPECT_TRUE(rtc_testing::WaitUntil(
        [&] {
          for (int i = 0; i < sides; ++i) {
            if (!c.sides[i].rx.returned.load()) return false;
          }
          return row.elsewhere == Elsewhere::kNothing || elsewhere_done.load();
        },
        kLongerThanTheWatchdogMs));
    if (other.joinable()) other.join();

    for (int i = 0; i < sides; ++i) {
      Receiver& rx = c.sides[i].rx;
      SCOPED_TRACE(testing::Message() << "side " << i);
      EXPECT_TRUE(Acceptable(row, i, row.action, rx.first.load()))
          << ActionName(row.action) << " from inside the callback answered 0x" << std::hex
          << rx.first.load();
      if (row.action == Action::kStopThenStart) {
        EXPECT_TRUE(Acceptable(row, i, row.action, rx.second.load()))
            << "the start after the stop answered 0x" << std::hex << rx.second.load();
      }
      if (row.action == Action::kRemoveThenDelete) {
        EXPECT_TRUE(Acceptable(row, i, row.action, rx.second.load()))
            << "the deletion after the removal answered 0x" << std::hex << rx.second.load();
      }
    }
    if (row.elsewhere != Elsewhere::kNothing) {
      // A deletion elsewhere may find the object deleted from inside
      // already; a render's source is deleted whatever its render does.
      const int32_t answer = elsewhere.load();
      const bool deletedInside = (!SourceGoes(row.elsewhere) &&
                                  (row.action == Action::kDelete ||
                                   row.action == Action::kRemoveThenDelete ||
                                   (row.action == Action::kDeleteOther && sides == 2))) ||
                                 (SourceGoes(row.elsewhere) &&
                                  row.action == Action::kDeleteOtherSource);
      EXPECT_TRUE(answer == 0 || (deletedInside && answer == OXE_V_ERR_BAD_HANDLE))
          << elsewhere_what << " answered 0x" << std::hex << answer;
    }

    // A channel stopped and started again from inside its callback delivers
    // again (a size callback only when the size changes: every picture here).
    const bool restarted = row.action == Action::kStopThenStart &&
                           row.elsewhere == Elsewhere::kNothing &&
                           c.sides[0].rx.second.load() == 0;
    if (restarted) {
      CallWatchdog::Pending pending(dog, "a delivery after the stop and the start");
      const int32_t before = c.sides[0].rx.calls_when_returned.load();
      EXPECT_TRUE(PokeUntil(c, 1, [&] { return c.sides[0].rx.calls.load() > before; }))
          << "nothing was delivered after the channel was started again";
    }
    // Nothing reaches a closed object's callback once its closing returned.
    for (int i = 0; i < sides; ++i) {
      Side& s = c.sides[i];
      if (!s.rx.closed.load()) continue;
      // A deleted capture has no camera left to raise its failure.
      if (row.kind == Kind::kCaptureFailure) continue;
      if (row.elsewhere == Elsewhere::kShutdown && elsewhere.load() == 0) continue;
      // A render whose source is gone has nothing left to draw.
      if (SourceGoes(row.elsewhere) && i == 0 && elsewhere.load() == 0) continue;
      if (s.source_deleted.load()) continue;
      CallWatchdog::Pending pending(dog, "the events after the closing");
      RunPastTheClose(c, s);
    }
    for (Side& s : c.sides) s.pump.Stop();
    {
      CallWatchdog::Pending pending(dog, "the engine's shutdown at the end of the case");
      while (oxe_engine::OxeEngineInitialized()) {
        if (OXE_V_Engine_Exit() != 0 && oxe_engine::OxeEngineInitialized()) break;
      }
    }
    for (int i = 0; i < sides; ++i) {
      // A stop or deletion made inside the other side's callback waits for
      // no other thread: a delivery of this side the engine had let through
      // before it (already running elsewhere) may still reach the callback,
      // one at most; nothing is let through after it.
      const int32_t alreadyRunning = TwoSides(row.action) ? 1 : 0;
      EXPECT_LE(c.sides[i].rx.after_close.load(), alreadyRunning)
          << "side " << i << ": the callback was entered after its object was closed";
    }
  }
};

class CallbackReentry : public ReentryRows, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override { SetUpEngine(FeedsDecoder(GetParam().kind)); }
};

TEST_P(CallbackReentry, Row) { RunRow(GetParam()); }

class CallbackReentryRepeated : public ReentryRows {
 protected:
  void SetUp() override { SetUpEngine(true); }
};

// Enough rounds of each row to meet, in practically every run, a race that
// one round in a hundred met.
constexpr int kRoundsOfRepeatedRows = 150;

TEST_F(CallbackReentryRepeated, ARenderClosingItselfWhileItsSourceIsDeleted) {
  for (const Row& row : RepeatedRows()) {
    for (int round = 0; round < kRoundsOfRepeatedRows; ++round) {
      SCOPED_TRACE(testing::Message() << RowName(::testing::TestParamInfo<Row>(row, 0))
                                      << ", round " << round);
      if (!oxe_engine::OxeEngineInitialized()) Start();
      RunRow(row);
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CallbackReentry, ::testing::ValuesIn(AllRows()), RowName);

// The merged render's hook runs on the merge thread, which the last merging
// decoder's deletion ends. A hook that removes its render's stream (which
// parks the merge thread) while another thread deletes that decoder must
// not hang: the deletion waits for the merge thread, so nothing the hook
// reaches may wait for the deletion. (A hook that deletes its render there
// leaves the render's records unfreed now and then, as it did before the
// merge thread delivered unlocked: not a row yet.)
class MergedRenderHookWhileItsDecoderGoes : public ReentryFixture {
 protected:
  void SetUp() override { SetUpEngine(false); }
};

struct MergedDeletionCase {
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE decoder = nullptr;
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  rtc_testing::Latch returned{1};
  std::atomic<int32_t> answer{-12345};
};

int32_t MergedDeletionHook(uint64_t user, uint64_t, void*) {
  MergedDeletionCase* c = reinterpret_cast<MergedDeletionCase*>(user);
  if (c->calls.fetch_add(1) != 0) return 0;
  c->entered.CountDown();
  c->release.Wait(kLongerThanTheWatchdogMs);
  c->answer.store(OXE_V_Render_RemoveStream(c->render));
  c->returned.CountDown();
  return 0;
}

TEST_F(MergedRenderHookWhileItsDecoderGoes, TheHookRemovesItsStream) {
  MergedDeletionCase c;
  CallWatchdog dog("merged hook removing its stream while its decoder goes");
  int window = 0;
  ASSERT_EQ(OXE_V_Render_Create(&c.render, &window, 20), 0);
  OXE_V_RENDER_PARAMS p = RenderParams();
  ASSERT_EQ(OXE_V_Render_SetParams(c.render, &p), 0);
  ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.render, reinterpret_cast<uint64_t>(&c), 10,
                                      &MergedDeletionHook),
            0);
  OXE_V_DEC_CREATE_EX_PARAMS create;
  memset(&create, 0, sizeof(create));
  create.uiMergeEnable = 1;
  ASSERT_EQ(OXE_V_Decoder_Create_Ex(&c.decoder, &create), 0);
  ASSERT_EQ(oxe_engine_testing::StartTestDecoder(c.decoder, kPayloadType), 0);
  OXE_V_RENDER_MERGE_PARAMS geometry = {kW, kH, kW, kH};
  ASSERT_EQ(OXE_V_Render_SetWindowResolution_Ex(c.render, &geometry), 0);
  OXE_V_RENDER_ADDSTREAM_EX_PARAMS merge = {1};
  ASSERT_EQ(OXE_V_Render_AddStream_Ex(c.render, c.decoder, &merge), 0);
  ASSERT_EQ(OXE_V_Render_Start(c.render), 0);
  {
    CallWatchdog::Pending pending(dog, "the first merged picture");
    ASSERT_TRUE(c.entered.Wait(kLongerThanTheWatchdogMs));
  }
  std::atomic<int32_t> deleted{-12345};
  rtc_testing::Latch began{1};
  std::thread other([&] {
    CallWatchdog::Pending pending(dog, "the other thread's OXE_V_Decoder_Delete");
    began.CountDown();
    deleted.store(OXE_V_Decoder_Delete(c.decoder));
  });
  began.Wait(kLongerThanTheWatchdogMs);
  c.release.CountDown();
  {
    CallWatchdog::Pending pending(dog, "the hook's OXE_V_Render_RemoveStream");
    ASSERT_TRUE(c.returned.Wait(kLongerThanTheWatchdogMs));
  }
  other.join();
  EXPECT_EQ(0, deleted.load());
  // The removal may find the stream gone with its decoder first: it
  // answers, 0 or the render family's code.
  EXPECT_NE(-12345, c.answer.load());
  {
    CallWatchdog::Pending pending(dog, "the render's deletion");
    EXPECT_EQ(OXE_V_Render_Delete(c.render), 0);
  }
  CallWatchdog::Pending pending(dog, "the engine's shutdown");
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

// A render hook of a decoder's pictures runs on that decoder's delivery
// thread, which the decoder's deletion joins. A hook held there until
// another thread's deletion of its decoder waits for the thread to end
// then calls about another render and its decoder: each call returns and
// so does the deletion, so the deletion holds nothing those calls take
// while it waits (it once held the channel manager, which a render's
// stream and a decoder's stop go through: all three threads hung).
class DecodedRenderHookWhileItsDecoderJoins : public ReentryFixture {
 protected:
  void SetUp() override { SetUpEngine(true); }
};

enum class OtherPair { kDeleteRender, kRemoveStream, kDeleteDecoder, kStopDecoder };

struct JoinCase {
  OtherPair call = OtherPair::kDeleteRender;
  OXE_V_HANDLE otherRender = nullptr;
  OXE_V_HANDLE otherDecoder = nullptr;
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  rtc_testing::Latch returned{1};
  std::atomic<int32_t> answer{-12345};
};

int32_t JoinHook(uint64_t user, uint64_t, void*) {
  JoinCase* c = reinterpret_cast<JoinCase*>(user);
  if (c->calls.fetch_add(1) != 0) return 0;
  c->entered.CountDown();
  c->release.Wait(kLongerThanTheWatchdogMs);
  switch (c->call) {
    case OtherPair::kDeleteRender: c->answer.store(OXE_V_Render_Delete(c->otherRender)); break;
    case OtherPair::kRemoveStream:
      c->answer.store(OXE_V_Render_RemoveStream(c->otherRender));
      break;
    case OtherPair::kDeleteDecoder: c->answer.store(OXE_V_Decoder_Delete(c->otherDecoder)); break;
    case OtherPair::kStopDecoder: c->answer.store(OXE_V_Decoder_Stop(c->otherDecoder)); break;
  }
  c->returned.CountDown();
  return 0;
}

TEST_F(DecodedRenderHookWhileItsDecoderJoins, TheHookCallsAboutAnotherRenderAndDecoder) {
  struct Step {
    const char* name;
    OtherPair call;
  };
  const Step steps[] = {{"deletes the other render", OtherPair::kDeleteRender},
                        {"removes the other render's stream", OtherPair::kRemoveStream},
                        {"deletes the other decoder", OtherPair::kDeleteDecoder},
                        {"stops the other decoder", OtherPair::kStopDecoder}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!oxe_engine::OxeEngineInitialized()) Start();
    JoinCase c;
    c.call = step.call;
    CallWatchdog dog(std::string("decoded render hook that ") + step.name +
                     " while its decoder's deletion joins its thread");
    Side self;  // its handle is the render, its capture field the decoder
    int otherWindow = 0;
    ASSERT_EQ(OXE_V_Render_Create(&self.handle, &self.window, 20), 0);
    OXE_V_RENDER_PARAMS p = RenderParams();
    ASSERT_EQ(OXE_V_Render_SetParams(self.handle, &p), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(self.handle, reinterpret_cast<uint64_t>(&c), 10,
                                        &JoinHook),
              0);
    ASSERT_EQ(OXE_V_Decoder_Create(&self.capture), 0);
    ASSERT_EQ(oxe_engine_testing::StartTestDecoder(self.capture, kPayloadType), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(self.handle, self.capture), 0);
    ASSERT_EQ(OXE_V_Render_Start(self.handle), 0);
    ASSERT_EQ(OXE_V_Render_Create(&c.otherRender, &otherWindow, 20), 0);
    ASSERT_EQ(OXE_V_Render_SetParams(c.otherRender, &p), 0);
    ASSERT_EQ(OXE_V_Decoder_Create(&c.otherDecoder), 0);
    ASSERT_EQ(oxe_engine_testing::StartTestDecoder(c.otherDecoder, kPayloadType), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(c.otherRender, c.otherDecoder), 0);
    ASSERT_EQ(OXE_V_Render_Start(c.otherRender), 0);
    self.pump.Start([&self] { FeedKeyFrame(self, self.capture); });
    {
      CallWatchdog::Pending pending(dog, "the first render hook call");
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] {
            self.pump.Poke();
            return c.entered.IsReleased();
          },
          kLongerThanTheWatchdogMs));
    }
    self.pump.Stop();
    std::atomic<int32_t> deleted{-12345};
    std::thread other([&] {
      CallWatchdog::Pending pending(dog, "the other thread's OXE_V_Decoder_Delete");
      deleted.store(OXE_V_Decoder_Delete(self.capture));
    });
    {
      CallWatchdog::Pending pending(dog, "the deletion reaching the join of the delivery thread");
      EXPECT_TRUE(rtc_testing::WaitUntil(
          [] { return oxe_engine::ViEChannel::DestructionsAwaitingDeliveryForTesting() > 0; },
          kLongerThanTheWatchdogMs));
    }
    c.release.CountDown();
    {
      CallWatchdog::Pending pending(dog, "the hook's call");
      EXPECT_TRUE(c.returned.Wait(kLongerThanTheWatchdogMs));
    }
    other.join();
    EXPECT_EQ(0, deleted.load());
    EXPECT_EQ(0, c.answer.load());
    CallWatchdog::Pending pending(dog, "the engine's shutdown");
    ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

// A render hook of a decoder's pictures runs on the decoder channel's render
// thread while the application's own thread goes on feeding the decoder.
// An application that, inside the hook, waits for its feeding thread to
// hand over the next frame (or whose feeding thread holds a lock the hook
// takes) must find that thread's OXE_V_Decoder_InputData returning: the
// hook holds nothing the decoding takes. Then the hook stops or deletes the
// decoder, which needs the decoder family the feeding thread holds while it
// decodes.
class DecodedRenderHook : public ReentryFixture {
 protected:
  void SetUp() override { SetUpEngine(true); }
};

enum class AfterHandOver { kNothing, kStopDecoder, kDeleteDecoder };

struct HandOverCase {
  AfterHandOver after = AfterHandOver::kNothing;
  OXE_V_HANDLE render = nullptr;
  Side feeder;  // its capture field is the decoder
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch returned{1};
  std::atomic<bool> handedOver{false};
  std::atomic<int32_t> answer{-12345};
};

int32_t HandOverHook(uint64_t user, uint64_t, void*) {
  HandOverCase* c = reinterpret_cast<HandOverCase*>(user);
  if (c->calls.fetch_add(1) != 0) return 0;
  c->entered.CountDown();
  const uint32_t fed = c->feeder.pump.Done();
  c->feeder.pump.Poke();
  // The application's own wait, bounded so that the fault fails the case
  // instead of hanging it.
  c->handedOver.store(rtc_testing::WaitUntil([&] { return c->feeder.pump.Done() > fed; },
                                             CallWatchdog::kDefaultBoundMs / 2));
  switch (c->after) {
    case AfterHandOver::kNothing: c->answer.store(0); break;
    case AfterHandOver::kStopDecoder: c->answer.store(OXE_V_Decoder_Stop(c->feeder.capture)); break;
    case AfterHandOver::kDeleteDecoder:
      c->answer.store(OXE_V_Decoder_Delete(c->feeder.capture));
      break;
  }
  c->returned.CountDown();
  return 0;
}

TEST_F(DecodedRenderHook, TheDecoderIsFedWhileItRunsThenStoppedOrDeletedFromInside) {
  struct Step {
    const char* name;
    AfterHandOver after;
  };
  const Step steps[] = {{"nothing more", AfterHandOver::kNothing},
                        {"stops the decoder", AfterHandOver::kStopDecoder},
                        {"deletes the decoder", AfterHandOver::kDeleteDecoder}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!oxe_engine::OxeEngineInitialized()) Start();
    HandOverCase c;
    c.after = step.after;
    CallWatchdog dog(std::string("decoded render hook that ") + step.name);
    int window = 0;
    ASSERT_EQ(OXE_V_Render_Create(&c.render, &window, 20), 0);
    OXE_V_RENDER_PARAMS p = RenderParams();
    ASSERT_EQ(OXE_V_Render_SetParams(c.render, &p), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.render, reinterpret_cast<uint64_t>(&c), 10,
                                        &HandOverHook),
              0);
    ASSERT_EQ(OXE_V_Decoder_Create(&c.feeder.capture), 0);
    ASSERT_EQ(oxe_engine_testing::StartTestDecoder(c.feeder.capture, kPayloadType), 0);
    ASSERT_EQ(OXE_V_Render_AddStream(c.render, c.feeder.capture), 0);
    ASSERT_EQ(OXE_V_Render_Start(c.render), 0);
    c.feeder.pump.Start([&c] { FeedKeyFrame(c.feeder, c.feeder.capture); });
    {
      CallWatchdog::Pending pending(dog, "the first render hook call");
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] {
            c.feeder.pump.Poke();
            return c.entered.IsReleased();
          },
          kLongerThanTheWatchdogMs));
    }
    {
      CallWatchdog::Pending pending(dog, "the hook's calls");
      ASSERT_TRUE(c.returned.Wait(kLongerThanTheWatchdogMs));
    }
    EXPECT_TRUE(c.handedOver.load())
        << "OXE_V_Decoder_InputData did not return while the render hook ran";
    EXPECT_EQ(0, c.answer.load());
    c.feeder.pump.Stop();
    CallWatchdog::Pending pending(dog, "the engine's shutdown");
    ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

// Calls from inside a decoder's delivery (its frame hook, its output-buffer
// callback and its decoded-size message, inside OXE_V_Decoder_InputData on
// the feeding thread), from inside an encoder's input hook (inside
// OXE_V_Encoder_InputData) and from inside a capture's I420 hook (on the
// capture thread) that take a family lock exclusively or reach a lock of the
// engine's managers or of the capturer, while another thread makes the call
// that takes the same locks the other way round, or the family's other
// exclusive calls (a writer waiting on the lock the delivery would hold).
// The engine holds none of its own locks around these callbacks, so no
// order of locks closes into a cycle: ThreadSanitizer reports none, and the
// calls all return.
enum class HeldSource {
  kDecoderHook,
  kDecoderBuffer,
  kDecoderSizeMessage,
  kEncoderInputHook,
  kCaptureI420Hook,
};
enum class HeldCall {
  kDeleteCapture,
  kSetMsgCallback,
  kEncoderSetParams,
  kCaptureProcessParams,
  kRenderAddStream,        // the source's stream added to a render
  kRenderAddRemoveStream,  // the source's stream added to another render and removed
  kRenderCreateDelete,     // a render of its own created and deleted
  kDecoderCreateDelete,    // a decoder of its own created and deleted
  kDeleteSpareDecoder,     // a decoder made before the case, deleted
  kCaptureConnectEncoder,  // a capture connected to the encoder and disconnected
};

bool IsDecoderSource(HeldSource source) {
  return source == HeldSource::kDecoderHook || source == HeldSource::kDecoderBuffer ||
         source == HeldSource::kDecoderSizeMessage;
}

// The encoder's input hook (the picture handed to OXE_V_Encoder_InputData,
// on the caller's thread).
constexpr uint32_t kEncoderInputHook = 2;

struct HeldRow {
  HeldSource source;
  HeldCall inside;  // the callback's call
  HeldCall other;   // the other thread's, the opposite order of locks
  const char* name;
};

struct HeldCase {
  HeldCall inside = HeldCall::kDeleteCapture;
  OXE_V_HANDLE source = nullptr;      // the decoder or the capture whose hook runs
  OXE_V_HANDLE doomed = nullptr;      // the capture the callback deletes
  OXE_V_HANDLE processed = nullptr;   // the capture whose process parameters are set
  OXE_V_HANDLE encoder = nullptr;
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE spare_render = nullptr;   // kRenderAddRemoveStream's
  OXE_V_HANDLE spare_decoder = nullptr;  // kDeleteSpareDecoder's
  std::vector<uint8_t> output;           // the output-buffer callback's answer
  std::atomic<int32_t> calls{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  rtc_testing::Latch returned{1};
  std::atomic<int32_t> answer{-12345};
};

int32_t IgnoredMessage(uint64_t, uint32_t, void*) { return 0; }

int32_t MakeHeldCall(HeldCase& c, HeldCall call) {
  switch (call) {
    case HeldCall::kDeleteCapture: return OXE_V_Capture_Delete(c.doomed);
    case HeldCall::kSetMsgCallback:
      return OXE_V_Engine_SetMsgCallback(0, OXE_V_MSG_CAPTURE_FAIL, nullptr, &IgnoredMessage);
    case HeldCall::kEncoderSetParams: {
      OXE_V_ENC_PARAMS p = oxe_engine_testing::TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH,
                                                                 600, 30, kPayloadType);
      return OXE_V_Encoder_SetParams(c.encoder, &p);
    }
    case HeldCall::kCaptureProcessParams: {
      OXE_V_CAPTURE_PROCESS_PARAMS p;
      memset(&p, 0, sizeof(p));
      p.bDenoise = 1;
      return OXE_V_Capture_SetProcessParams(c.processed, &p);
    }
    case HeldCall::kRenderAddStream: return OXE_V_Render_AddStream(c.render, c.source);
    case HeldCall::kRenderAddRemoveStream: {
      const int32_t added = OXE_V_Render_AddStream(c.spare_render, c.source);
      if (added != 0) return added;
      return OXE_V_Render_RemoveStream(c.spare_render);
    }
    case HeldCall::kRenderCreateDelete: {
      static int window = 0;
      OXE_V_HANDLE render = nullptr;
      const int32_t created = OXE_V_Render_Create(&render, &window, 20);
      if (created != 0) return created;
      return OXE_V_Render_Delete(render);
    }
    case HeldCall::kDecoderCreateDelete: {
      OXE_V_HANDLE decoder = nullptr;
      const int32_t created = OXE_V_Decoder_Create(&decoder);
      if (created != 0) return created;
      return OXE_V_Decoder_Delete(decoder);
    }
    case HeldCall::kDeleteSpareDecoder: return OXE_V_Decoder_Delete(c.spare_decoder);
    case HeldCall::kCaptureConnectEncoder: {
      const int32_t connected = OXE_V_Capture_Connect(c.processed, c.encoder);
      if (connected != 0) return connected;
      return OXE_V_Capture_Disconnect(c.processed, c.encoder);
    }
  }
  return -1;
}

// The answers a row's call may give: 0, a capture the other call deleted
// first, and inside a decoder's delivery a decoder's creation (its family
// is the caller's own: the header lists it among the calls refused there).
bool HeldAnswerAccepted(const HeldRow& row, HeldCall call, bool inside, int32_t answer) {
  if (answer == 0) return true;
  if (call == HeldCall::kDeleteCapture && answer == OXE_V_ERR_BAD_HANDLE) return true;
  return inside && IsDecoderSource(row.source) && call == HeldCall::kDecoderCreateDelete &&
         answer == OXE_V_ERR_IN_CALLBACK;
}

int32_t HeldHook(uint64_t user, uint64_t, void*) {
  HeldCase* c = reinterpret_cast<HeldCase*>(user);
  if (c->calls.fetch_add(1) != 0) return 0;
  c->entered.CountDown();
  c->release.Wait(kLongerThanTheWatchdogMs);
  c->answer.store(MakeHeldCall(*c, c->inside));
  c->returned.CountDown();
  return 0;
}

void* HeldBuffer(uint64_t user, void*) {
  HeldCase* c = reinterpret_cast<HeldCase*>(user);
  (void)HeldHook(user, 0, nullptr);
  return c->output.data();
}

int32_t HeldMessage(uint64_t user, uint32_t, void*) { return HeldHook(user, 0, nullptr); }

class CallsInsideHeldDeliveries : public ReentryFixture {
 protected:
  void SetUp() override { SetUpEngine(true); }
};

TEST_F(CallsInsideHeldDeliveries, NoLockOfTheEngineIsHeldAroundThem) {
  const HeldRow rows[] = {
      {HeldSource::kDecoderHook, HeldCall::kDeleteCapture, HeldCall::kEncoderSetParams,
       "decoder hook deletes a capture, elsewhere an encoder's parameters"},
      {HeldSource::kDecoderHook, HeldCall::kSetMsgCallback, HeldCall::kEncoderSetParams,
       "decoder hook registers a message callback, elsewhere an encoder's parameters"},
      {HeldSource::kDecoderHook, HeldCall::kEncoderSetParams, HeldCall::kSetMsgCallback,
       "decoder hook sets an encoder's parameters, elsewhere a message callback"},
      {HeldSource::kDecoderHook, HeldCall::kCaptureProcessParams, HeldCall::kDeleteCapture,
       "decoder hook sets a capture's process parameters, elsewhere a capture deleted"},
      {HeldSource::kDecoderHook, HeldCall::kDeleteCapture, HeldCall::kRenderAddStream,
       "decoder hook deletes a capture, elsewhere its decoder's stream added to a render"},
      {HeldSource::kCaptureI420Hook, HeldCall::kDeleteCapture, HeldCall::kCaptureProcessParams,
       "capture hook deletes another capture, elsewhere its process parameters"},
      {HeldSource::kCaptureI420Hook, HeldCall::kSetMsgCallback, HeldCall::kCaptureProcessParams,
       "capture hook registers a message callback, elsewhere its process parameters"},
      {HeldSource::kCaptureI420Hook, HeldCall::kEncoderSetParams, HeldCall::kCaptureProcessParams,
       "capture hook sets an encoder's parameters, elsewhere its process parameters"},
      {HeldSource::kCaptureI420Hook, HeldCall::kCaptureProcessParams, HeldCall::kSetMsgCallback,
       "capture hook sets its own process parameters, elsewhere a message callback"},
      // The render, decoder, message and capture families' exclusive calls
      // from inside each kind of delivery, against the family's other calls.
      {HeldSource::kDecoderHook, HeldCall::kRenderAddStream, HeldCall::kRenderCreateDelete,
       "decoder hook adds its stream to a render, elsewhere a render created and deleted"},
      {HeldSource::kDecoderHook, HeldCall::kRenderAddStream, HeldCall::kDecoderCreateDelete,
       "decoder hook adds its stream to a render, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderHook, HeldCall::kRenderAddRemoveStream, HeldCall::kDeleteSpareDecoder,
       "decoder hook adds and removes its stream, elsewhere a decoder deleted"},
      {HeldSource::kDecoderHook, HeldCall::kRenderCreateDelete, HeldCall::kRenderAddStream,
       "decoder hook creates and deletes a render, elsewhere its stream added to a render"},
      {HeldSource::kDecoderHook, HeldCall::kDecoderCreateDelete, HeldCall::kRenderAddStream,
       "decoder hook creates a decoder, elsewhere its stream added to a render"},
      {HeldSource::kDecoderHook, HeldCall::kDeleteSpareDecoder, HeldCall::kRenderAddRemoveStream,
       "decoder hook deletes another decoder, elsewhere its stream added and removed"},
      {HeldSource::kDecoderHook, HeldCall::kSetMsgCallback, HeldCall::kDecoderCreateDelete,
       "decoder hook registers a message callback, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderHook, HeldCall::kDeleteCapture, HeldCall::kDecoderCreateDelete,
       "decoder hook deletes a capture, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderBuffer, HeldCall::kRenderAddStream, HeldCall::kDecoderCreateDelete,
       "output buffer adds its stream to a render, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderBuffer, HeldCall::kRenderCreateDelete, HeldCall::kRenderAddRemoveStream,
       "output buffer creates and deletes a render, elsewhere its stream added and removed"},
      {HeldSource::kDecoderBuffer, HeldCall::kDeleteSpareDecoder, HeldCall::kRenderAddStream,
       "output buffer deletes another decoder, elsewhere its stream added to a render"},
      {HeldSource::kDecoderBuffer, HeldCall::kSetMsgCallback, HeldCall::kDecoderCreateDelete,
       "output buffer registers a message callback, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderBuffer, HeldCall::kDeleteCapture, HeldCall::kRenderCreateDelete,
       "output buffer deletes a capture, elsewhere a render created and deleted"},
      {HeldSource::kDecoderSizeMessage, HeldCall::kRenderAddStream, HeldCall::kDecoderCreateDelete,
       "size message adds its stream to a render, elsewhere a decoder created and deleted"},
      {HeldSource::kDecoderSizeMessage, HeldCall::kRenderAddRemoveStream, HeldCall::kRenderCreateDelete,
       "size message adds and removes its stream, elsewhere a render created and deleted"},
      {HeldSource::kDecoderSizeMessage, HeldCall::kDeleteSpareDecoder, HeldCall::kRenderAddStream,
       "size message deletes another decoder, elsewhere its stream added to a render"},
      {HeldSource::kDecoderSizeMessage, HeldCall::kSetMsgCallback, HeldCall::kRenderAddStream,
       "size message registers a message callback, elsewhere its stream added to a render"},
      {HeldSource::kDecoderSizeMessage, HeldCall::kDeleteCapture, HeldCall::kDecoderCreateDelete,
       "size message deletes a capture, elsewhere a decoder created and deleted"},
      {HeldSource::kEncoderInputHook, HeldCall::kDeleteCapture, HeldCall::kCaptureConnectEncoder,
       "encoder input hook deletes a capture, elsewhere a capture connected to it"},
      {HeldSource::kEncoderInputHook, HeldCall::kCaptureConnectEncoder, HeldCall::kEncoderSetParams,
       "encoder input hook connects a capture to it, elsewhere its parameters"},
      {HeldSource::kEncoderInputHook, HeldCall::kSetMsgCallback, HeldCall::kCaptureConnectEncoder,
       "encoder input hook registers a message callback, elsewhere a capture connected to it"},
      {HeldSource::kEncoderInputHook, HeldCall::kRenderCreateDelete, HeldCall::kEncoderSetParams,
       "encoder input hook creates and deletes a render, elsewhere its parameters"},
      {HeldSource::kEncoderInputHook, HeldCall::kDecoderCreateDelete, HeldCall::kCaptureConnectEncoder,
       "encoder input hook creates and deletes a decoder, elsewhere a capture connected to it"},
      {HeldSource::kEncoderInputHook, HeldCall::kDeleteSpareDecoder, HeldCall::kEncoderSetParams,
       "encoder input hook deletes a decoder, elsewhere its parameters"},
      {HeldSource::kCaptureI420Hook, HeldCall::kRenderAddStream, HeldCall::kDecoderCreateDelete,
       "capture hook adds its stream to a render, elsewhere a decoder created and deleted"},
      {HeldSource::kCaptureI420Hook, HeldCall::kRenderAddRemoveStream, HeldCall::kRenderCreateDelete,
       "capture hook adds and removes its stream, elsewhere a render created and deleted"},
      {HeldSource::kCaptureI420Hook, HeldCall::kRenderCreateDelete, HeldCall::kRenderAddStream,
       "capture hook creates and deletes a render, elsewhere its stream added to a render"},
      {HeldSource::kCaptureI420Hook, HeldCall::kDecoderCreateDelete, HeldCall::kRenderAddRemoveStream,
       "capture hook creates and deletes a decoder, elsewhere its stream added and removed"},
      {HeldSource::kCaptureI420Hook, HeldCall::kDeleteSpareDecoder, HeldCall::kRenderAddStream,
       "capture hook deletes a decoder, elsewhere its stream added to a render"},
      {HeldSource::kCaptureI420Hook, HeldCall::kDeleteCapture, HeldCall::kRenderAddStream,
       "capture hook deletes another capture, elsewhere its stream added to a render"},
  };
  for (const HeldRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!oxe_engine::OxeEngineInitialized()) Start();
    CallWatchdog dog(row.name);
    HeldCase c;
    c.inside = row.inside;
    const uint64_t user = reinterpret_cast<uint64_t>(&c);
    ASSERT_EQ(OXE_V_Encoder_Create(&c.encoder), 0);
    OXE_V_ENC_PARAMS ep = oxe_engine_testing::TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH,
                                                                600, 30, kPayloadType);
    ASSERT_EQ(OXE_V_Encoder_SetParams(c.encoder, &ep), 0);
    ASSERT_EQ(OXE_V_Capture_Create(&c.doomed, nullptr, 0), 0);
    int window = 0;
    ASSERT_EQ(OXE_V_Render_Create(&c.render, &window, 20), 0);
    OXE_V_RENDER_PARAMS rp = RenderParams();
    ASSERT_EQ(OXE_V_Render_SetParams(c.render, &rp), 0);
    int spare_window = 0;
    ASSERT_EQ(OXE_V_Render_Create(&c.spare_render, &spare_window, 20), 0);
    ASSERT_EQ(OXE_V_Render_SetParams(c.spare_render, &rp), 0);
    ASSERT_EQ(OXE_V_Decoder_Create(&c.spare_decoder), 0);
    Side feeder;
    std::vector<uint8_t> picture;
    if (IsDecoderSource(row.source)) {
      ASSERT_EQ(OXE_V_Decoder_Create(&c.source), 0);
      ASSERT_EQ(oxe_engine_testing::StartTestDecoder(c.source, kPayloadType), 0);
      if (row.source == HeldSource::kDecoderHook) {
        ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.source, user, OXE_V_HOOK_DECODER_OUTPUT, &HeldHook),
                  0);
      } else if (row.source == HeldSource::kDecoderBuffer) {
        c.output.assign(kW * kH * 3 / 2, 0);
        ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.source, 0, OXE_V_HOOK_DECODER_OUTPUT, &TakesPictures),
                  0);
        ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(c.source, user, &HeldBuffer), 0);
      } else {
        ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_DECODE_SIZE_CHANGED, c.source,
                                              &HeldMessage),
                  0);
      }
      ASSERT_EQ(OXE_V_Capture_Create(&c.processed, nullptr, 0), 0);
      feeder.pump.Start([&] { FeedKeyFrame(feeder, c.source); });
    } else if (row.source == HeldSource::kEncoderInputHook) {
      c.source = c.encoder;
      ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.encoder, user, kEncoderInputHook, &HeldHook), 0);
      ASSERT_EQ(OXE_V_Encoder_Start(c.encoder), 0);
      ASSERT_EQ(OXE_V_Capture_Create(&c.processed, nullptr, 0), 0);
      picture.assign(kW * kH * 3 / 2, 100);
      feeder.pump.Start([&] {
        OXE_V_ENC_INPUT_FRAME in{100, kW, kH, picture.data(), static_cast<uint32_t>(picture.size())};
        (void)OXE_V_Encoder_InputData(c.encoder, &in);
      });
    } else {
      ASSERT_EQ(OXE_V_Capture_Create(&c.source, nullptr, 0), 0);
      ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.source, user, OXE_V_HOOK_CAPTURE_OUTPUT, &HeldHook),
                0);
      ASSERT_EQ(OXE_V_Capture_Start(c.source), 0);
      c.processed = c.source;
      picture.assign(kSmallestWidth * kPictureHeight * 3 / 2, 100);
      feeder.pump.Start([&] {
        OXE_V_EXTERNAL_FRAME frame =
            oxe_engine_testing::I420Frame(picture, kSmallestWidth, kPictureHeight);
        (void)OXE_V_Capture_InputData(c.source, &frame);
      });
    }
    {
      CallWatchdog::Pending pending(dog, "the hook's first call");
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] {
            feeder.pump.Poke();
            return c.entered.IsReleased();
          },
          kLongerThanTheWatchdogMs));
    }
    // The other thread's call is on its way (or made) when the hook makes
    // its own; either order of the two must complete.
    std::atomic<int32_t> elsewhere{-12345};
    rtc_testing::Latch began{1};
    std::thread other([&] {
      CallWatchdog::Pending pending(dog, "the other thread's call");
      began.CountDown();
      elsewhere.store(MakeHeldCall(c, row.other));
    });
    began.Wait(kLongerThanTheWatchdogMs);
    c.release.CountDown();
    {
      CallWatchdog::Pending pending(dog, "the hook's call");
      ASSERT_TRUE(c.returned.Wait(kLongerThanTheWatchdogMs));
    }
    other.join();
    const int32_t inside = c.answer.load();
    EXPECT_TRUE(HeldAnswerAccepted(row, row.inside, true, inside))
        << "the hook's call answered 0x" << std::hex << inside;
    const int32_t outside = elsewhere.load();
    EXPECT_TRUE(HeldAnswerAccepted(row, row.other, false, outside))
        << "the other thread's call answered 0x" << std::hex << outside;
    feeder.pump.Stop();
    CallWatchdog::Pending pending(dog, "the engine's shutdown");
    ASSERT_EQ(OXE_V_Engine_Exit(), 0);
  }
}

// ---- the callbacks one decode raises after the one that ended them ----
//
// One OXE_V_Decoder_InputData raises, on the caller's thread and one after
// the other, the decoded-size and key-frame messages, the output-buffer
// callback and the frame hooks (the plain picture, then its I420, RGBA and
// BGRA copies). Each row ends something inside one of them (deletes or
// stops the decoder) and counts the deliveries of a later callback of the
// same decode that started once the ending call had returned: none may.
// (A registration of the decoder's callbacks is refused there: it needs
// the decoder family to itself.) A first decoder, fed with nothing ended,
// shows that the later callback does come after the ending one. The
// decoder's render draws the decoded picture on the decoder's render
// thread, once the decode handed it on: a decoder deleted inside one of
// the decode's callbacks hands nothing on, and its render draws nothing
// of it before or after the deletion completed; nor does the render raise
// its render hook after a deletion made inside its input hook of the
// same picture.

enum class DecodeCallback {
  kSizeMessage,
  kKeyFrameMessage,
  kBuffer,
  kHook,
  kI420,
  kRgba,
  kBgra,
  // The decoder's render (built only for its rows), on its render thread.
  kRenderHook,
  kRenderInput,
};
constexpr int kDecodeCallbacks = 9;
bool OnRenderThread(DecodeCallback c) {
  return c == DecodeCallback::kRenderHook || c == DecodeCallback::kRenderInput;
}
enum class DecodeEnding { kDelete, kStop };

const char* DecodeCallbackName(DecodeCallback c) {
  switch (c) {
    case DecodeCallback::kSizeMessage: return "the decoded-size message";
    case DecodeCallback::kKeyFrameMessage: return "the key-frame message";
    case DecodeCallback::kBuffer: return "the output-buffer callback";
    case DecodeCallback::kHook: return "the decoder output hook";
    case DecodeCallback::kI420: return "the I420 hook";
    case DecodeCallback::kRgba: return "the RGBA hook";
    case DecodeCallback::kBgra: return "the BGRA hook";
    case DecodeCallback::kRenderHook: return "the render hook of the decoder's render";
    case DecodeCallback::kRenderInput: return "the input hook of the decoder's render";
  }
  return "?";
}

struct LaterCallbackRow {
  DecodeCallback ender;
  DecodeEnding ending;
  DecodeCallback later;
};

// One callback's receiver in a table of one pass's callbacks: its
// deliveries and the place of its first one in the pass.
template <typename Pass, typename Callback>
struct ReceiverOf {
  Pass* pass = nullptr;
  Callback which{};
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> first_order{-1};
};

// What such a table records of a pass: whether the ending was made and had
// returned, its answer, and the later callback's deliveries after that.
template <typename Row>
struct PassBook {
  const Row* row = nullptr;  // null: nothing is ended
  std::atomic<int32_t> order{0};
  std::atomic<bool> ending_made{false};
  std::atomic<bool> ended{false};  // the ending call returned
  std::atomic<int32_t> answer{-12345};
  std::atomic<int32_t> later_after_end{0};

  // Counts a delivery of `rx`: true for the ender's first, whose ending the
  // caller makes then and hands to Ended.
  template <typename Rx>
  bool Take(Rx* rx) {
    rx->calls.fetch_add(1);
    int32_t unset = -1;
    rx->first_order.compare_exchange_strong(unset, order.fetch_add(1));
    if (row == nullptr) return false;
    if (rx->which == row->later && ended.load()) later_after_end.fetch_add(1);
    return rx->which == row->ender && !ending_made.exchange(true);
  }
  void Ended(int32_t result) {
    answer.store(result);
    ended.store(true);
  }
};

struct DecodePass;
using PassReceiver = ReceiverOf<DecodePass, DecodeCallback>;

struct DecodePass : PassBook<LaterCallbackRow> {
  OXE_V_HANDLE decoder = nullptr;
  OXE_V_HANDLE render = nullptr;
  int window = 0;
  PassReceiver rx[kDecodeCallbacks];
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kW * kH * 4, 0);
};

uint32_t HookIdOf(DecodeCallback c) {
  switch (c) {
    case DecodeCallback::kHook: return OXE_V_HOOK_DECODER_OUTPUT;
    case DecodeCallback::kI420: return OXE_V_HOOK_DECODER_OUTPUT_I420;
    case DecodeCallback::kRgba: return OXE_V_HOOK_DECODER_OUTPUT_RGBA;
    case DecodeCallback::kBgra: return OXE_V_HOOK_DECODER_OUTPUT_BGRA;
    default: return 0;
  }
}

void TakeInPass(PassReceiver* rx) {
  DecodePass& p = *rx->pass;
  if (!p.Take(rx)) return;
  p.Ended(p.row->ending == DecodeEnding::kDelete ? OXE_V_Decoder_Delete(p.decoder)
                                                 : OXE_V_Decoder_Stop(p.decoder));
}

int32_t PassMessage(uint64_t user, uint32_t, void*) {
  TakeInPass(reinterpret_cast<PassReceiver*>(user));
  return 0;
}
int32_t PassHook(uint64_t user, uint64_t, void*) {
  TakeInPass(reinterpret_cast<PassReceiver*>(user));
  return 0;
}
void* PassBuffer(uint64_t user, void* request) {
  PassReceiver* rx = reinterpret_cast<PassReceiver*>(user);
  TakeInPass(rx);
  const uint32_t size = *static_cast<uint32_t*>(request);
  return size <= rx->pass->buffer.size() ? rx->pass->buffer.data() : nullptr;
}

class LaterCallbacksOfOneDecode : public ReentryFixture,
                                  public ::testing::WithParamInterface<LaterCallbackRow> {
 protected:
  void SetUp() override { SetUpEngine(true); }

  // A started decoder with every callback of its decode registered (and
  // its render, for the rows about the render's hook).
  void Build(DecodePass& p, const LaterCallbackRow& row) {
    ASSERT_EQ(OXE_V_Decoder_Create(&p.decoder), 0);
    ASSERT_EQ(oxe_engine_testing::StartTestDecoder(p.decoder, kPayloadType), 0);
    for (int i = 0; i < kDecodeCallbacks; ++i) {
      PassReceiver& rx = p.rx[i];
      rx.pass = &p;
      rx.which = static_cast<DecodeCallback>(i);
      const uint64_t user = reinterpret_cast<uint64_t>(&rx);
      switch (rx.which) {
        case DecodeCallback::kRenderHook:
        case DecodeCallback::kRenderInput: {
          if (!OnRenderThread(row.later) && !OnRenderThread(row.ender)) break;
          if (p.render == nullptr) {
            ASSERT_EQ(OXE_V_Render_Create(&p.render, &p.window, 20), 0);
            OXE_V_RENDER_PARAMS params = RenderParams();
            ASSERT_EQ(OXE_V_Render_SetParams(p.render, &params), 0);
          }
          const uint32_t id = rx.which == DecodeCallback::kRenderHook ? 10 : 9;
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.render, user, id, &PassHook), 0);
          break;
        }
        case DecodeCallback::kSizeMessage:
          ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_DECODE_SIZE_CHANGED, p.decoder,
                                                &PassMessage),
                    0);
          break;
        case DecodeCallback::kKeyFrameMessage:
          ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user, OXE_V_MSG_RECV_KEY_FRAME, p.decoder,
                                                &PassMessage),
                    0);
          break;
        case DecodeCallback::kBuffer:
          ASSERT_EQ(OXE_V_Decoder_SetBufPtrCallback(p.decoder, user, &PassBuffer), 0);
          break;
        default:
          ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.decoder, user, HookIdOf(rx.which), &PassHook), 0);
          break;
      }
    }
    if (p.render != nullptr) {
      ASSERT_EQ(OXE_V_Render_AddStream(p.render, p.decoder), 0);
      ASSERT_EQ(OXE_V_Render_Start(p.render), 0);
    }
  }
};

TEST_P(LaterCallbacksOfOneDecode, NoneStartsOnceTheEndingReturned) {
  const LaterCallbackRow& row = GetParam();
  CallWatchdog dog("a decode's later callbacks after an ending inside an earlier one");
  Side feeder;
  DecodePass plain;
  Build(plain, row);
  if (HasFatalFailure()) return;
  const bool toRender = OnRenderThread(row.later);
  {
    CallWatchdog::Pending pending(dog, "a decode with nothing ended");
    FeedKeyFrame(feeder, plain.decoder);
    if (toRender) {
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] { return plain.rx[static_cast<int>(row.later)].calls.load() > 0; },
          kLongerThanTheWatchdogMs))
          << "the decoder's render drew nothing";
    }
  }
  const PassReceiver& ender = plain.rx[static_cast<int>(row.ender)];
  const PassReceiver& later = plain.rx[static_cast<int>(row.later)];
  // (The render draws its last picture again while no new one comes.)
  if (OnRenderThread(row.ender)) {
    ASSERT_GE(ender.calls.load(), 1) << DecodeCallbackName(row.ender) << " in one decode";
  } else {
    ASSERT_EQ(ender.calls.load(), 1) << DecodeCallbackName(row.ender) << " in one decode";
  }
  ASSERT_GE(later.calls.load(), 1) << DecodeCallbackName(row.later) << " in one decode";
  ASSERT_LT(ender.first_order.load(), later.first_order.load())
      << DecodeCallbackName(row.later) << " does not come after " << DecodeCallbackName(row.ender);
  ASSERT_EQ(OXE_V_Decoder_Delete(plain.decoder), 0);
  if (plain.render != nullptr) {
    ASSERT_EQ(OXE_V_Render_Delete(plain.render), 0);
  }

  DecodePass p;
  p.row = &row;
  Build(p, row);
  if (HasFatalFailure()) return;
  {
    CallWatchdog::Pending pending(dog, "the decode whose callback ends something");
    FeedKeyFrame(feeder, p.decoder);
    if (OnRenderThread(row.ender)) {
      ASSERT_TRUE(rtc_testing::WaitUntil([&] { return p.ended.load(); }, kLongerThanTheWatchdogMs))
          << "the decoder's render drew nothing";
    }
  }
  if (toRender && row.ending == DecodeEnding::kDelete) {
    // The deletion completes on the engine's own thread, which joins the
    // decoder's render thread: nothing of the decoder is drawn after that.
    CallWatchdog::Pending pending(dog, "the deletion's completion");
    oxe_engine::OxeWaitForDeletions();
  }
  ASSERT_TRUE(p.ended.load()) << DecodeCallbackName(row.ender) << " was not raised";
  EXPECT_EQ(p.answer.load(), 0) << "the ending call answered 0x" << std::hex << p.answer.load();
  EXPECT_EQ(p.later_after_end.load(), 0)
      << DecodeCallbackName(row.later) << " started after the call made inside "
      << DecodeCallbackName(row.ender) << " to end it had returned";
  if (row.ending != DecodeEnding::kDelete) {
    CallWatchdog::Pending pending(dog, "the decoder's deletion");
    EXPECT_EQ(OXE_V_Decoder_Delete(p.decoder), 0);
  }
  CallWatchdog::Pending pending(dog, "the engine's shutdown");
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

std::vector<LaterCallbackRow> LaterCallbackRows() {
  using C = DecodeCallback;
  using E = DecodeEnding;
  return {
      {C::kSizeMessage, E::kDelete, C::kHook},
      {C::kSizeMessage, E::kStop, C::kBuffer},
      {C::kKeyFrameMessage, E::kDelete, C::kBuffer},
      {C::kKeyFrameMessage, E::kStop, C::kHook},
      {C::kBuffer, E::kDelete, C::kHook},
      {C::kBuffer, E::kStop, C::kHook},
      {C::kBuffer, E::kDelete, C::kBgra},
      {C::kHook, E::kDelete, C::kI420},
      {C::kHook, E::kStop, C::kRgba},
      {C::kI420, E::kDelete, C::kRgba},
      {C::kRgba, E::kStop, C::kBgra},
      {C::kRgba, E::kDelete, C::kBgra},
      {C::kHook, E::kDelete, C::kRenderHook},
      {C::kBgra, E::kDelete, C::kRenderHook},
      {C::kRenderInput, E::kDelete, C::kRenderHook},
  };
}

std::string LaterCallbackRowName(const ::testing::TestParamInfo<LaterCallbackRow>& info) {
  const char* names[] = {"SizeMessage", "KeyFrameMessage", "Buffer", "Hook",
                         "I420",        "Rgba",            "Bgra",   "RenderHook", "RenderInput"};
  const char* endings[] = {"DeletesTheDecoder", "StopsTheDecoder"};
  return std::string(names[static_cast<int>(info.param.ender)]) + "_" +
         endings[static_cast<int>(info.param.ending)] + "_" +
         names[static_cast<int>(info.param.later)];
}

INSTANTIATE_TEST_SUITE_P(Table, LaterCallbacksOfOneDecode, ::testing::ValuesIn(LaterCallbackRows()),
                         LaterCallbackRowName);


// ---- the callbacks one captured picture raises after the one that ended them ----
//
// One picture of a caller-fed capture raises, on the capture's thread and
// one after the other, the capture's hooks (its output, then its render
// copy), then, in the delivery to what the capture feeds, the encoder's
// input hook and its render's input hook, render hook and size callback.
// Each row ends something inside one of them (deletes or stops the
// capture, or deletes the render or the encoder it feeds) and counts the
// deliveries of a later callback of that picture, or of a later one, that
// started once the ending call had returned: none may. A first capture,
// fed with nothing ended, shows that the later callback does come after
// the ending one.

enum class PictureCallback { kCaptureHook, kCaptureRenderHook, kEncoderInput, kRenderInput,
                             kRenderHook, kRenderSize };
constexpr int kPictureCallbacks = 6;
enum class PictureEnding { kDeleteCapture, kStopCapture, kDeleteRender, kDeleteEncoder };

const char* PictureCallbackName(PictureCallback c) {
  switch (c) {
    case PictureCallback::kCaptureHook: return "the capture's output hook";
    case PictureCallback::kCaptureRenderHook: return "the capture's render-copy hook";
    case PictureCallback::kEncoderInput: return "the encoder's input hook";
    case PictureCallback::kRenderInput: return "the render's input hook";
    case PictureCallback::kRenderHook: return "the render hook";
    case PictureCallback::kRenderSize: return "the render's size callback";
  }
  return "?";
}

struct PictureRow {
  PictureCallback ender;
  PictureEnding ending;
  PictureCallback later;
};

struct PicturePass;
using PictureReceiver = ReceiverOf<PicturePass, PictureCallback>;

struct PicturePass : PassBook<PictureRow> {
  OXE_V_HANDLE capture = nullptr;
  OXE_V_HANDLE render = nullptr;
  OXE_V_HANDLE encoder = nullptr;
  int window = 0;
  PictureReceiver rx[kPictureCallbacks];
  // Pictures whose output hook began, that of the ending, and the later
  // callback's deliveries after the ending within that same picture.
  std::atomic<int32_t> pictures{0};
  std::atomic<int32_t> ending_picture{-1};
  std::atomic<int32_t> later_in_same_picture{0};
  std::vector<uint8_t> picture = std::vector<uint8_t>(kLargestWidth * kPictureHeight * 3 / 2, 90);
  uint32_t frames = 0;
};

void TakeInPicture(PictureReceiver* rx) {
  PicturePass& p = *rx->pass;
  if (rx->which == PictureCallback::kCaptureHook) p.pictures.fetch_add(1);
  if (p.row != nullptr && rx->which == p.row->later && p.ended.load() &&
      p.pictures.load() == p.ending_picture.load()) {
    p.later_in_same_picture.fetch_add(1);
  }
  if (!p.Take(rx)) return;
  p.ending_picture.store(p.pictures.load());
  int32_t answer = 0;
  switch (p.row->ending) {
    case PictureEnding::kDeleteCapture: answer = OXE_V_Capture_Delete(p.capture); break;
    case PictureEnding::kStopCapture: answer = OXE_V_Capture_Stop(p.capture); break;
    case PictureEnding::kDeleteRender: answer = OXE_V_Render_Delete(p.render); break;
    case PictureEnding::kDeleteEncoder: answer = OXE_V_Encoder_Delete(p.encoder); break;
  }
  p.Ended(answer);
}

int32_t PictureMessage(uint64_t user, uint32_t, void*) {
  TakeInPicture(reinterpret_cast<PictureReceiver*>(user));
  return 0;
}
int32_t PictureHook(uint64_t user, uint64_t, void*) {
  TakeInPicture(reinterpret_cast<PictureReceiver*>(user));
  return 0;
}

class LaterCallbacksOfOneCapturedPicture : public ReentryFixture,
                                           public ::testing::WithParamInterface<PictureRow> {
 protected:
  void SetUp() override { SetUpEngine(false); }

  // A started caller-fed capture with its hooks, feeding a started render
  // and a started encoder, every callback registered.
  void Build(PicturePass& p) {
    for (int i = 0; i < kPictureCallbacks; ++i) {
      p.rx[i].pass = &p;
      p.rx[i].which = static_cast<PictureCallback>(i);
    }
    auto user = [&p](PictureCallback c) {
      return reinterpret_cast<uint64_t>(&p.rx[static_cast<int>(c)]);
    };
    ASSERT_EQ(OXE_V_Capture_Create(&p.capture, nullptr, 0), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.capture, user(PictureCallback::kCaptureHook),
                                        OXE_V_HOOK_CAPTURE_OUTPUT, &PictureHook),
              0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.capture, user(PictureCallback::kCaptureRenderHook), 11,
                                        &PictureHook),
              0);
    ASSERT_EQ(OXE_V_Render_Create(&p.render, &p.window, 20), 0);
    OXE_V_RENDER_PARAMS params = RenderParams();
    ASSERT_EQ(OXE_V_Render_SetParams(p.render, &params), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.render, user(PictureCallback::kRenderInput), 9,
                                        &PictureHook),
              0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.render, user(PictureCallback::kRenderHook), 10,
                                        &PictureHook),
              0);
    ASSERT_EQ(OXE_V_Engine_SetMsgCallback(user(PictureCallback::kRenderSize),
                                          OXE_V_MSG_RENDER_SIZE_CHANGED, p.render, &PictureMessage),
              0);
    ASSERT_EQ(OXE_V_Render_AddStream(p.render, p.capture), 0);
    ASSERT_EQ(OXE_V_Render_Start(p.render), 0);
    ASSERT_EQ(OXE_V_Encoder_Create(&p.encoder), 0);
    OXE_V_ENC_PARAMS enc = oxe_engine_testing::TestEncoderParams(
        OXE_V_ENCODER_H264_SW, kW, kH, 600, 30, kPayloadType);
    ASSERT_EQ(OXE_V_Encoder_SetParams(p.encoder, &enc), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.encoder, user(PictureCallback::kEncoderInput), 2,
                                        &PictureHook),
              0);
    ASSERT_EQ(OXE_V_Encoder_Start(p.encoder), 0);
    ASSERT_EQ(OXE_V_Capture_Connect(p.capture, p.encoder), 0);
    ASSERT_EQ(OXE_V_Capture_Start(p.capture), 0);
  }

  // One picture, of another width than the last (each drawn one raises
  // the size callback).
  static void Feed(PicturePass& p) {
    const uint32_t width = kSmallestWidth + 8 * (p.frames++ % kWidths);
    OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(p.picture, width, kPictureHeight);
    frame.uiDataLen = width * kPictureHeight * 3 / 2;
    (void)OXE_V_Capture_InputData(p.capture, &frame);
  }
};

TEST_P(LaterCallbacksOfOneCapturedPicture, NoneStartsOnceTheEndingReturned) {
  const PictureRow& row = GetParam();
  CallWatchdog dog("a captured picture's later callbacks after an ending inside an earlier one");
  PicturePass plain;
  Build(plain);
  if (HasFatalFailure()) return;
  const PictureReceiver& ender = plain.rx[static_cast<int>(row.ender)];
  const PictureReceiver& later = plain.rx[static_cast<int>(row.later)];
  {
    CallWatchdog::Pending pending(dog, "pictures with nothing ended");
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] {
          if (ender.calls.load() > 0 && later.calls.load() > 0) return true;
          Feed(plain);
          return false;
        },
        kLongerThanTheWatchdogMs))
        << PictureCallbackName(row.ender) << " or " << PictureCallbackName(row.later)
        << " was never raised";
  }
  EXPECT_LT(ender.first_order.load(), later.first_order.load())
      << PictureCallbackName(row.later) << " does not come after "
      << PictureCallbackName(row.ender);
  ASSERT_EQ(OXE_V_Capture_Delete(plain.capture), 0);
  ASSERT_EQ(OXE_V_Render_Delete(plain.render), 0);
  ASSERT_EQ(OXE_V_Encoder_Delete(plain.encoder), 0);

  PicturePass p;
  p.row = &row;
  Build(p);
  if (HasFatalFailure()) return;
  {
    CallWatchdog::Pending pending(dog, "the picture whose callback ends something");
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] {
          if (p.ended.load()) return true;
          Feed(p);
          return false;
        },
        kLongerThanTheWatchdogMs))
        << PictureCallbackName(row.ender) << " was never raised";
  }
  {
    // Every delivery of the capture has ended once its deletion, made
    // outside any callback (or completed after the one made inside), has.
    CallWatchdog::Pending pending(dog, "the capture's deletion");
    if (row.ending != PictureEnding::kDeleteCapture) {
      EXPECT_EQ(OXE_V_Capture_Delete(p.capture), 0);
    }
    oxe_engine::OxeWaitForDeletions();
  }
  EXPECT_EQ(p.answer.load(), 0) << "the ending call answered 0x" << std::hex << p.answer.load();
  EXPECT_EQ(p.later_after_end.load(), 0)
      << PictureCallbackName(row.later) << " started after the call made inside "
      << PictureCallbackName(row.ender) << " to end it had returned ("
      << p.later_in_same_picture.load() << " times in the same picture)";
  CallWatchdog::Pending pending(dog, "the engine's shutdown");
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

std::vector<PictureRow> PictureRows() {
  using C = PictureCallback;
  using E = PictureEnding;
  return {
      {C::kCaptureHook, E::kDeleteCapture, C::kCaptureRenderHook},
      {C::kCaptureHook, E::kStopCapture, C::kCaptureRenderHook},
      {C::kCaptureHook, E::kDeleteCapture, C::kRenderHook},
      {C::kCaptureHook, E::kStopCapture, C::kRenderHook},
      {C::kCaptureHook, E::kDeleteCapture, C::kEncoderInput},
      {C::kCaptureHook, E::kStopCapture, C::kEncoderInput},
      {C::kCaptureHook, E::kDeleteRender, C::kRenderInput},
      {C::kCaptureHook, E::kDeleteRender, C::kRenderSize},
      {C::kCaptureHook, E::kDeleteEncoder, C::kEncoderInput},
      {C::kCaptureRenderHook, E::kDeleteCapture, C::kRenderInput},
      {C::kCaptureRenderHook, E::kStopCapture, C::kRenderHook},
      {C::kCaptureRenderHook, E::kDeleteRender, C::kRenderHook},
      {C::kRenderInput, E::kDeleteCapture, C::kRenderHook},
      {C::kRenderInput, E::kStopCapture, C::kRenderSize},
      {C::kRenderInput, E::kDeleteRender, C::kRenderHook},
      {C::kRenderInput, E::kDeleteRender, C::kRenderSize},
      {C::kRenderSize, E::kDeleteRender, C::kRenderHook},
      {C::kRenderSize, E::kDeleteCapture, C::kRenderHook},
      {C::kRenderSize, E::kStopCapture, C::kRenderHook},
  };
}

std::string PictureRowName(const ::testing::TestParamInfo<PictureRow>& info) {
  const char* names[] = {"CaptureHook", "CaptureRenderHook", "EncoderInput",
                         "RenderInput", "RenderHook",        "RenderSize"};
  const char* endings[] = {"DeletesTheCapture", "StopsTheCapture", "DeletesTheRender",
                           "DeletesTheEncoder"};
  return std::string(names[static_cast<int>(info.param.ender)]) + "_" +
         endings[static_cast<int>(info.param.ending)] + "_" +
         names[static_cast<int>(info.param.later)];
}

INSTANTIATE_TEST_SUITE_P(Table, LaterCallbacksOfOneCapturedPicture,
                         ::testing::ValuesIn(PictureRows()), PictureRowName);


// ---- the callbacks one encoded picture raises after the one that ended them ----
//
// One encoded picture raises, on the encoder's thread, its output hook and
// then its data callback. Each row deletes or stops the encoder inside the
// output hook and counts the data callbacks, and the output hooks of the
// pictures the encoder still had queued, that started once that call had
// returned: none may.

enum class EncodeEnding { kDelete, kStop };

struct EncodePass {
  OXE_V_HANDLE encoder = nullptr;
  EncodeEnding ending = EncodeEnding::kDelete;
  bool arm = false;
  std::atomic<int32_t> hooks{0};
  std::atomic<int32_t> data{0};
  std::atomic<bool> ending_made{false};
  std::atomic<bool> ended{false};
  std::atomic<int32_t> answer{-12345};
  std::atomic<int32_t> data_after_end{0};
  std::atomic<int32_t> hooks_after_end{0};
  std::vector<uint8_t> raw = std::vector<uint8_t>(kW * kH * 3 / 2, 0);
  platform::os::ManualClock send_clock{int64_t{1000000} * 1000};
};

int32_t EncodeOutputHook(uint64_t user, uint64_t, void*) {
  EncodePass& p = *reinterpret_cast<EncodePass*>(user);
  p.hooks.fetch_add(1);
  if (p.ended.load()) p.hooks_after_end.fetch_add(1);
  if (!p.arm || p.ending_made.exchange(true)) return 0;
  p.answer.store(p.ending == EncodeEnding::kDelete ? OXE_V_Encoder_Delete(p.encoder)
                                                   : OXE_V_Encoder_Stop(p.encoder));
  p.ended.store(true);
  return 0;
}

void EncodeData(uint64_t user, const EncodedDataCallbackRecord*) {
  EncodePass& p = *reinterpret_cast<EncodePass*>(user);
  p.data.fetch_add(1);
  if (p.ended.load()) p.data_after_end.fetch_add(1);
}

class LaterCallbacksOfOneEncode : public ReentryFixture,
                                  public ::testing::WithParamInterface<EncodeEnding> {
 protected:
  void SetUp() override { SetUpEngine(false); }

  void Build(EncodePass& p) {
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&p.send_clock);
    for (size_t i = 0; i < p.raw.size(); ++i) p.raw[i] = static_cast<uint8_t>(16 + i % 200);
    const uint64_t user = reinterpret_cast<uint64_t>(&p);
    ASSERT_EQ(OXE_V_Encoder_Create(&p.encoder), 0);
    OXE_V_ENC_PARAMS params = oxe_engine_testing::TestEncoderParams(OXE_V_ENCODER_H264_SW, kW, kH,
                                                                    600, 30, kPayloadType);
    ASSERT_EQ(OXE_V_Encoder_SetParams(p.encoder, &params), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(p.encoder, user, 3, &EncodeOutputHook), 0);
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(p.encoder, user, &EncodeData), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(p.encoder), 0);
  }
  static void Feed(EncodePass& p) {
    p.send_clock.AdvanceUs(kFrameIntervalUs);
    OXE_V_ENC_INPUT_FRAME in{100, kW, kH, p.raw.data(), static_cast<uint32_t>(p.raw.size())};
    (void)OXE_V_Encoder_InputData(p.encoder, &in);
  }
};

TEST_P(LaterCallbacksOfOneEncode, NoDataCallbackStartsOnceTheEndingReturned) {
  CallWatchdog dog("an encoded picture's data callback after an ending inside its output hook");
  {
    // The output hook comes before the data callback of its picture.
    EncodePass plain;
    Build(plain);
    if (HasFatalFailure()) return;
    CallWatchdog::Pending pending(dog, "pictures with nothing ended");
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] {
          if (plain.data.load() > 0) return true;
          Feed(plain);
          return false;
        },
        kLongerThanTheWatchdogMs))
        << "the encoder delivered nothing";
    EXPECT_GE(plain.hooks.load(), plain.data.load()) << "a data callback came before its hook";
    ASSERT_EQ(OXE_V_Encoder_Delete(plain.encoder), 0);
  }
  EncodePass p;
  p.ending = GetParam();
  p.arm = true;
  Build(p);
  if (HasFatalFailure()) return;
  {
    CallWatchdog::Pending pending(dog, "the picture whose hook ends the encoder");
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] {
          if (p.ended.load()) return true;
          Feed(p);
          return false;
        },
        kLongerThanTheWatchdogMs))
        << "the output hook was never raised";
  }
  {
    CallWatchdog::Pending pending(dog, "the encoder's deletion");
    if (p.ending != EncodeEnding::kDelete) {
      EXPECT_EQ(OXE_V_Encoder_Delete(p.encoder), 0);
    }
    oxe_engine::OxeWaitForDeletions();
  }
  EXPECT_EQ(p.answer.load(), 0) << "the ending call answered 0x" << std::hex << p.answer.load();
  EXPECT_EQ(p.data_after_end.load(), 0)
      << "the data callback started after the call made inside the output hook had returned";
  EXPECT_EQ(p.hooks_after_end.load(), 0)
      << "the output hook started again after the call made inside it had returned";
  CallWatchdog::Pending pending(dog, "the engine's shutdown");
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, LaterCallbacksOfOneEncode,
                         ::testing::Values(EncodeEnding::kDelete, EncodeEnding::kStop),
                         [](const ::testing::TestParamInfo<EncodeEnding>& info) {
                           return std::string(info.param == EncodeEnding::kDelete
                                                  ? "OutputHookDeletesTheEncoder"
                                                  : "OutputHookStopsTheEncoder");
                         });

}  // namespace
}  // namespace oxe_callback_reentry_test


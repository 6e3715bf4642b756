// An encoder's callbacks ended from another thread while one of them runs.
//
// An encoder raises the application's callbacks on two threads: the thread
// that hands it a picture (a capture's thread, or the caller of
// OXE_V_Encoder_InputData) runs its input hook; its encoding thread (one
// per encoder, every one named "H264EncodingThread") runs, for each encoded
// picture, its output hook and then its data callback. Each row holds one
// of these callbacks on its thread by a latch, makes one ending call (a
// stop, a deletion, the held callback's removal or its replacement) from
// another thread outside any callback, or from inside the data callback of
// another encoder on that encoder's own thread, then lets the held
// callback return and makes the encoder work on.
//
// Outside any callback the ending call returns only once the held callback
// has returned, and no callback it ended starts once it returned: for a
// stop or a deletion every callback of the encoder, for a removal or a
// replacement the one it took away. Made inside another encoder's
// callback, it returns at once, and again nothing it ended starts once it
// returned, save the held one already running. A replaced callback's
// successor goes on receiving.
//
// Some rows have the held callback, once the ending call is under way,
// call the encoder's own family back (its statistics, as an application
// reads them from its data callback): the ending call must not wait for
// the callback while it holds a lock that call takes, or neither ends.
//
// A pass of the encoding thread is over once the encoder has counted the
// encoded picture after it (it encodes one picture after the other), and a
// pass of the capture's thread once the capture's output hook of the
// picture after it ran: the rows feed pictures until both are seen, so
// that every callback that could start late has had its chance.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/os/step_clock.h"
#include "support/testing/call_watchdog.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_coding/codecs/h264/h264_encoder.h"
#include "video_engine/video_coding/generic_encoder.h"
#include "video_engine/video_engine/data_hook_impl.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel_manager.h"
#include "video_engine/video_engine/vie_capturer.h"
#include "video_engine/video_engine/vie_encoder.h"
#include "video_engine/video_engine/vie_input_manager.h"

namespace {

using oxe_engine_testing::EngineFixture;
using rtc_testing::CallWatchdog;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint32_t kPayloadType = 96;
constexpr int64_t kFrameIntervalUs = 33334;
constexpr uint32_t kEncoderInputHook = 2;
constexpr uint32_t kEncoderOutputHook = 3;
// Longer than the watchdog's bound: a wait that runs out is a hang the
// watchdog reports first.
constexpr uint32_t kLongerThanTheWatchdogMs = 3 * CallWatchdog::kDefaultBoundMs;

// ---- the table ----

enum class Held {
  kOutputHook,    // on the encoding thread
  kData,          // on the encoding thread, after the output hook
  kInputHook,     // on the thread inside OXE_V_Encoder_InputData
  kCaptureInput,  // the input hook on the thread of the capture feeding it
};
enum class Ending { kStop, kDelete, kRemove, kReplace };
// Where the ending call is made: on another thread outside any callback,
// or inside the data callback of another encoder, on its encoding thread.
enum class From { kOtherThread, kOtherEncodersCallback };

struct Row {
  Held held;
  Ending ending;
  From from;
  // Once released, the held callback calls the encoder's family back.
  bool calls_back = false;
};

const char* HeldName(Held h) {
  switch (h) {
    case Held::kOutputHook: return "the output hook";
    case Held::kData: return "the data callback";
    case Held::kInputHook: return "the input hook inside InputData";
    case Held::kCaptureInput: return "the input hook on the capture's thread";
  }
  return "?";
}

const char* EndingName(Ending e) {
  switch (e) {
    case Ending::kStop: return "the stop";
    case Ending::kDelete: return "the deletion";
    case Ending::kRemove: return "the held callback's removal";
    case Ending::kReplace: return "the held callback's replacement";
  }
  return "?";
}

bool OnEncodingThread(Held h) { return h == Held::kOutputHook || h == Held::kData; }
bool EndsTheEncoder(Ending e) { return e == Ending::kStop || e == Ending::kDelete; }

// ---- the receivers ----

struct Case;

// One registration of the application's: its calls, those that started
// once the ending call had returned, and whether that call ended it.
struct Receiver {
  Case* c = nullptr;
  bool ended_by_the_call = false;
  std::atomic<int32_t> calls{0};
  std::atomic<int32_t> after_end{0};
};

struct Case {
  const Row* row = nullptr;
  OXE_V_HANDLE encoder = nullptr;
  OXE_V_HANDLE capture = nullptr;
  // The encoder whose data callback makes the ending call (that row only).
  OXE_V_HANDLE other = nullptr;
  Receiver output_hook;
  Receiver data;
  Receiver input_hook;
  Receiver successor;     // what replaces the held callback
  Receiver capture_hook;  // the witness of the capture's passes
  Receiver other_data;
  Receiver* held = nullptr;
  std::atomic<bool> armed{false};
  std::atomic<bool> held_once{false};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<bool> ending_made{false};
  std::atomic<bool> ended{false};  // the ending call returned
  std::atomic<int32_t> answer{-12345};
  // What the held callback's call back answered (rows that make one).
  std::atomic<int32_t> callback_answer{-12345};
  std::vector<uint8_t> raw = std::vector<uint8_t>(kW * kH * 3 / 2, 0);
  platform::os::ManualClock send_clock{int64_t{1000000} * 1000};
};

void Take(Receiver* rx) {
  Case& c = *rx->c;
  rx->calls.fetch_add(1);
  if (c.ended.load()) rx->after_end.fetch_add(1);
  if (rx != c.held || !c.armed.load() || c.held_once.exchange(true)) return;
  c.entered.CountDown();
  c.release.Wait(kLongerThanTheWatchdogMs);
  if (c.row->calls_back) {
    OXE_V_ENC_STATISTICS stats;
    std::memset(&stats, 0, sizeof(stats));
    c.callback_answer.store(OXE_V_Encoder_GetStatistics(c.encoder, 0, &stats));
  }
}

int32_t OnHookCall(uint64_t user, uint64_t, void*) {
  Take(reinterpret_cast<Receiver*>(user));
  return 0;
}

void OnDataCall(uint64_t user, const EncodedDataCallbackRecord*) {
  Take(reinterpret_cast<Receiver*>(user));
}

int32_t EndingCall(Case& c) {
  const uint64_t user = reinterpret_cast<uint64_t>(&c.successor);
  switch (c.row->ending) {
    case Ending::kStop: return OXE_V_Encoder_Stop(c.encoder);
    case Ending::kDelete: return OXE_V_Encoder_Delete(c.encoder);
    case Ending::kRemove:
    case Ending::kReplace: break;
  }
  const bool replace = c.row->ending == Ending::kReplace;
  switch (c.row->held) {
    case Held::kOutputHook:
      return OXE_V_DFX_SetHookCallback(c.encoder, user, kEncoderOutputHook,
                                       replace ? &OnHookCall : nullptr);
    case Held::kData:
      return OXE_V_Encoder_SetDataCallBack(c.encoder, user, replace ? &OnDataCall : nullptr);
    case Held::kInputHook:
    case Held::kCaptureInput:
      return OXE_V_DFX_SetHookCallback(c.encoder, user, kEncoderInputHook,
                                       replace ? &OnHookCall : nullptr);
  }
  return -1;
}

void MakeTheEnding(Case& c) {
  c.answer.store(EndingCall(c));
  c.ended.store(true);
}

// The other encoder's data callback makes the ending once the held
// callback is held.
void OnOtherData(uint64_t user, const EncodedDataCallbackRecord*) {
  Receiver* rx = reinterpret_cast<Receiver*>(user);
  Case& c = *rx->c;
  rx->calls.fetch_add(1);
  if (!c.held_once.load() || c.ending_made.exchange(true)) return;
  MakeTheEnding(c);
}

// ---- what the rows look at ----

oxe_engine::ViEEncoder* EngineEncoder(int32_t channel_id) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  return scoped.Encoder(channel_id);
}

// Pictures the encoder has encoded so far (-1 without its software H.264
// encoder).
int64_t EncodedPictures(int32_t channel_id) {
  oxe_engine::ViEEncoder* encoder = EngineEncoder(channel_id);
  if (encoder == nullptr) return -1;
  oxe_engine::VCMGenericEncoder* generic = encoder->Vcm()->CurrentEncoder();
  auto* h264 = generic != nullptr ? dynamic_cast<oxe_engine::H264Encoder*>(generic->Encoder())
                                  : nullptr;
  if (h264 == nullptr) return -1;
  oxe_engine::VideoEncoderStatistics stats{};
  h264->GetEncoderStatistics(&stats);
  return stats.frameCount;
}

int HookSetters(const oxe_engine::OxeHookSlot& slot) {
  return slot.hook != nullptr ? slot.hook->SettersWaitingForTesting() : 0;
}

// Threads of the engine waiting for a callback of the encoder in flight
// on another thread (its record stays while one is held: its release
// waits for them).
int Waiters(oxe_engine::OxeEncoderChannel* record, int32_t channel_id, OXE_V_HANDLE capture) {
  int waiting = HookSetters(record->callbacks.input_hook) +
                HookSetters(record->callbacks.output_hook) + record->input_gate.WaitingForTesting();
  if (oxe_engine::ViEEncoder* encoder = EngineEncoder(channel_id)) {
    waiting += encoder->PassWaitersForTesting() + encoder->DataCallbackWaitersForTesting() +
               encoder->OutputHookWaitersForTesting() + encoder->UpResampleWaitersForTesting();
  }
  if (capture != nullptr) {
    // A deletion first takes the encoder out of its capture's pictures.
    oxe_engine::ViEInputManagerScoped captures(*oxe_engine::OxeEngineObject()->input_manager());
    oxe_engine::ViECapturer* capturer =
        captures.Capture(static_cast<oxe_engine::OxeCaptureChannel*>(capture)->capture_id);
    if (capturer != nullptr) waiting += capturer->DeliveryWaitersForTesting();
  }
  return waiting;
}

class EncoderEndedFromAnotherThread : public EngineFixture,
                                      public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }

  static void Build(Case& c, const Row& row) {
    c.row = &row;
    for (Receiver* rx : {&c.output_hook, &c.data, &c.input_hook, &c.successor, &c.capture_hook,
                         &c.other_data}) {
      rx->c = &c;
    }
    switch (row.held) {
      case Held::kOutputHook: c.held = &c.output_hook; break;
      case Held::kData: c.held = &c.data; break;
      case Held::kInputHook:
      case Held::kCaptureInput: c.held = &c.input_hook; break;
    }
    for (Receiver* rx : {&c.output_hook, &c.data, &c.input_hook}) {
      rx->ended_by_the_call = EndsTheEncoder(row.ending) || rx == c.held;
    }
    for (size_t i = 0; i < c.raw.size(); ++i) c.raw[i] = static_cast<uint8_t>(16 + i % 200);
    oxe_engine::OxeEngineObject()->channel_manager()->SetSendClock(&c.send_clock);
    auto user = [](Receiver& rx) { return reinterpret_cast<uint64_t>(&rx); };
    const OXE_V_ENC_PARAMS params = oxe_engine_testing::TestEncoderParams(
        OXE_V_ENCODER_H264_SW, kW, kH, 600, 30, kPayloadType);
    ASSERT_EQ(OXE_V_Encoder_Create(&c.encoder), 0);
    OXE_V_ENC_PARAMS p = params;
    ASSERT_EQ(OXE_V_Encoder_SetParams(c.encoder, &p), 0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.encoder, user(c.input_hook), kEncoderInputHook,
                                        &OnHookCall),
              0);
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.encoder, user(c.output_hook), kEncoderOutputHook,
                                        &OnHookCall),
              0);
    ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(c.encoder, user(c.data), &OnDataCall), 0);
    ASSERT_EQ(OXE_V_Encoder_Start(c.encoder), 0);
    if (row.held == Held::kCaptureInput) {
      ASSERT_EQ(OXE_V_Capture_Create(&c.capture, nullptr, 0), 0);
      ASSERT_EQ(OXE_V_DFX_SetHookCallback(c.capture, user(c.capture_hook),
                                          OXE_V_HOOK_CAPTURE_OUTPUT, &OnHookCall),
                0);
      ASSERT_EQ(OXE_V_Capture_Connect(c.capture, c.encoder), 0);
      ASSERT_EQ(OXE_V_Capture_Start(c.capture), 0);
    }
    if (row.from == From::kOtherEncodersCallback) {
      ASSERT_EQ(OXE_V_Encoder_Create(&c.other), 0);
      p = params;
      ASSERT_EQ(OXE_V_Encoder_SetParams(c.other, &p), 0);
      ASSERT_EQ(OXE_V_Encoder_SetDataCallBack(c.other, user(c.other_data), &OnOtherData), 0);
      ASSERT_EQ(OXE_V_Encoder_Start(c.other), 0);
    }
  }

  // One picture for the encoder (through its capture on that row), and
  // one for the other encoder.
  static void Feed(Case& c) {
    c.send_clock.AdvanceUs(kFrameIntervalUs);
    if (c.capture != nullptr) {
      OXE_V_EXTERNAL_FRAME frame = oxe_engine_testing::I420Frame(c.raw, kW, kH);
      (void)OXE_V_Capture_InputData(c.capture, &frame);
    } else {
      FeedEncoder(c, c.encoder);
    }
    if (c.other != nullptr) FeedEncoder(c, c.other);
  }
  static void FeedEncoder(Case& c, OXE_V_HANDLE encoder) {
    OXE_V_ENC_INPUT_FRAME in{100, kW, kH, c.raw.data(), static_cast<uint32_t>(c.raw.size())};
    (void)OXE_V_Encoder_InputData(encoder, &in);
  }
};

TEST_P(EncoderEndedFromAnotherThread, NothingItEndedStartsOnceItReturned) {
  const Row& row = GetParam();
  SCOPED_TRACE(std::string(HeldName(row.held)) + " held, " + EndingName(row.ending));
  CallWatchdog dog("an encoder's callback held while another thread ends it");
  Case c;
  Build(c, row);
  if (HasFatalFailure()) return;
  const int32_t channel_id = static_cast<oxe_engine::OxeEncoderChannel*>(c.encoder)->channel_id;
  auto* record = static_cast<oxe_engine::OxeEncoderChannel*>(c.encoder);

  // The held callback is raised on its own thread: the encoder's, the
  // capture's, or a feeder's inside InputData.
  c.armed.store(true);
  std::thread feeder;
  {
    CallWatchdog::Pending pending(dog, "the held callback's first call");
    if (row.held == Held::kInputHook) {
      feeder = std::thread([&c] { FeedEncoder(c, c.encoder); });
      ASSERT_TRUE(c.entered.Wait(kLongerThanTheWatchdogMs)) << "InputData raised no input hook";
    } else {
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] {
            if (c.entered.IsReleased()) return true;
            Feed(c);
            return false;
          },
          kLongerThanTheWatchdogMs))
          << HeldName(row.held) << " was never raised";
    }
  }
  // One more picture waits for the encoding thread while it is held.
  if (OnEncodingThread(row.held)) Feed(c);

  std::thread ender;
  bool returned_while_held = false;
  if (row.from == From::kOtherThread) {
    ender = std::thread([&c, &dog] {
      CallWatchdog::Pending pending(dog, "the ending call");
      MakeTheEnding(c);
    });
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] { return c.ended.load() || Waiters(record, channel_id, c.capture) > 0; },
        kLongerThanTheWatchdogMs));
    returned_while_held = c.ended.load();
  } else {
    CallWatchdog::Pending pending(dog, "the ending call inside the other encoder's callback");
    ASSERT_TRUE(rtc_testing::WaitUntil(
        [&] {
          if (c.ended.load()) return true;
          Feed(c);
          return false;
        },
        kLongerThanTheWatchdogMs))
        << "the other encoder delivered nothing";
  }
  c.release.CountDown();
  if (ender.joinable()) ender.join();
  if (feeder.joinable()) feeder.join();
  EXPECT_EQ(c.answer.load(), 0) << EndingName(row.ending) << " answered 0x" << std::hex
                                << c.answer.load();
  EXPECT_FALSE(returned_while_held)
      << EndingName(row.ending) << " returned while " << HeldName(row.held) << " was running";
  if (row.calls_back) {
    // It ran while the ending call waited for it (the engine waits with
    // none of its locks held): a deletion has taken the handle out
    // already, a stop has marked the encoder stopped.
    EXPECT_EQ(c.callback_answer.load(),
              row.ending == Ending::kDelete ? OXE_V_ERR_BAD_HANDLE : OXE_V_ERR_NOT_STARTED)
        << "the held callback's call back into the encoder";
  }

  // Every pass that could raise a callback late is over.
  {
    CallWatchdog::Pending pending(dog, "the passes after the ending");
    if (row.ending == Ending::kDelete) {
      oxe_engine::OxeWaitForDeletions();
    } else {
      const int64_t encoded = EncodedPictures(channel_id);
      const int32_t captured = c.capture_hook.calls.load();
      ASSERT_GE(encoded, 0) << "not the software H.264 encoder";
      ASSERT_TRUE(rtc_testing::WaitUntil(
          [&] {
            if (EncodedPictures(channel_id) >= encoded + 2 &&
                c.capture_hook.calls.load() >= captured + (c.capture != nullptr ? 2 : 0) &&
                (row.ending != Ending::kReplace || c.successor.calls.load() > 0)) {
              return true;
            }
            Feed(c);
            return false;
          },
          kLongerThanTheWatchdogMs))
          << "the encoder encoded nothing more";
    }
  }
  const struct {
    const char* name;
    const Receiver& rx;
  } receivers[] = {
      {"the output hook", c.output_hook},
      {"the data callback", c.data},
      {"the input hook", c.input_hook},
  };
  for (const auto& r : receivers) {
    if (!r.rx.ended_by_the_call) continue;
    EXPECT_EQ(r.rx.after_end.load(), 0)
        << r.name << " started after " << EndingName(row.ending) << " had returned";
  }
  if (row.ending == Ending::kReplace) {
    EXPECT_GT(c.successor.calls.load(), 0) << "the replacing callback received nothing";
  }
  CallWatchdog::Pending pending(dog, "the engine's shutdown");
  if (c.capture != nullptr) {
    EXPECT_EQ(OXE_V_Capture_Delete(c.capture), 0);
  }
  EXPECT_EQ(OXE_V_Engine_Exit(), 0);
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (Held held : {Held::kOutputHook, Held::kData, Held::kInputHook, Held::kCaptureInput}) {
    for (Ending ending : {Ending::kStop, Ending::kDelete, Ending::kRemove, Ending::kReplace}) {
      rows.push_back({held, ending, From::kOtherThread});
    }
  }
  // The held callback, released while the stop or deletion waits for it,
  // calls the encoder back (on the encoding thread and on the capture's).
  for (Held held : {Held::kOutputHook, Held::kData, Held::kCaptureInput}) {
    for (Ending ending : {Ending::kStop, Ending::kDelete}) {
      rows.push_back({held, ending, From::kOtherThread, true});
    }
  }
  // The held callback's encoder ended inside another encoder's data
  // callback (each encoder has an encoding thread of its own).
  for (Held held : {Held::kOutputHook, Held::kData}) {
    for (Ending ending : {Ending::kStop, Ending::kDelete, Ending::kRemove}) {
      rows.push_back({held, ending, From::kOtherEncodersCallback});
    }
  }
  return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
  const char* held[] = {"OutputHook", "Data", "InputHook", "CaptureInput"};
  const char* endings[] = {"Stop", "Delete", "Remove", "Replace"};
  const char* from[] = {"FromAnotherThread", "InsideAnotherEncodersCallback"};
  return std::string(held[static_cast<int>(info.param.held)]) + "Held_" +
         endings[static_cast<int>(info.param.ending)] + "_" +
         from[static_cast<int>(info.param.from)] + (info.param.calls_back ? "_ThenCallsBack" : "");
}

INSTANTIATE_TEST_SUITE_P(Table, EncoderEndedFromAnotherThread, ::testing::ValuesIn(Rows()),
                         RowName);

}  // namespace

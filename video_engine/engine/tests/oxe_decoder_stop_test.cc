// Stopping a decoder channel while its pictures are delivered: the
// application's frame hook stops its own channel, alone or while another
// thread's Stop waits for that very picture, and the channel's frame-dump
// recorder is stopped while the receive thread writes a frame into it.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/temp_dir.h"
#include "support/testing/wait_until.h"
#include "video_engine/engine/oxe_video_channel_api.h"
#include "video_engine/engine/oxe_video_channels.h"
#include "video_engine/engine/oxe_video_engine_frame.h"
#include "video_engine/engine/tests/oxe_encoded_frames.h"
#include "video_engine/engine/tests/oxe_engine_fixture.h"
#include "video_engine/video_coding/video_coding_impl.h"
#include "video_engine/video_engine/data_pre_recode.h"
#include "video_engine/video_engine/tests/dump_pipe.h"
#include "video_engine/video_engine/video_engine_errors.h"
#include "video_engine/video_engine/video_engine_impl.h"
#include "video_engine/video_engine/vie_channel.h"
#include "video_engine/video_engine/vie_channel_manager.h"

namespace oxe_decoder_stop_test {
namespace {

using oxe_engine_testing::EngineFixture;
using oxe_engine_testing::StartTestDecoder;

constexpr uint32_t kW = 320;
constexpr uint32_t kH = 192;
constexpr uint8_t kPayloadType = 96;

oxe_engine::OxeDecoderChannel* Record(OXE_V_HANDLE dec) {
  return static_cast<oxe_engine::OxeDecoderChannel*>(dec);
}

// Threads of the engine that wait for the channel's decoded pictures in
// flight on other threads to end.
int DeliveryWaiters(OXE_V_HANDLE dec) {
  oxe_engine::ViEChannelManagerScoped scoped(*oxe_engine::OxeEngineObject()->channel_manager());
  oxe_engine::ViEChannel* channel = scoped.Channel(Record(dec)->channel_id);
  if (channel == nullptr) return -1;
  return static_cast<oxe_engine::VideoCodingModuleImpl*>(channel->CodingModule())
      ->DeliveryWaitersForTesting();
}

// Stops of both frame-dump recorders of the channel so far.
uint32_t RecorderStops(OXE_V_HANDLE dec) {
  const oxe_engine::OxeChannelRecorders& r = Record(dec)->recorders;
  return r.input->StopsForTesting() + r.output->StopsForTesting();
}

// A deadlock leaves the engine's locks held: nothing can be joined or torn
// down, so the program ends here (the failure is printed first) rather
// than hang.
[[noreturn]] void FailDeadlocked(const char* what) {
  ADD_FAILURE() << what;
  fflush(stdout);
  std::abort();
}

// The application's hook on the decoded pictures: on the first picture it
// stops the channel the picture comes from, once `release` let it go on
// (when it is to hold the picture).
struct HookStop {
  OXE_V_HANDLE dec = nullptr;
  bool hold = false;
  std::atomic<int32_t> pictures{0};
  rtc_testing::Latch entered{1};
  rtc_testing::Latch release{1};
  std::atomic<int32_t> result{-1};
  std::atomic<bool> returned{false};
};

int32_t StopFromTheHook(uint64_t user, uint64_t, void*) {
  HookStop* hook = reinterpret_cast<HookStop*>(user);
  if (hook->pictures.fetch_add(1) != 0) return 0;
  hook->entered.CountDown();
  if (hook->hold) hook->release.Wait(rtc_testing::kPatienceMs);
  hook->result.store(OXE_V_Decoder_Stop(hook->dec));
  hook->returned.store(true);
  return 0;
}

class DecoderStop : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    Start();
  }

  // One key frame of a 320x192 picture from the engine's own H.264
  // encoder channel.
  static std::vector<uint8_t> KeyFrame() {
    return oxe_engine_testing::EncodeTestKeyFrame(kW, kH, kPayloadType);
  }

  static OXE_V_HANDLE StartedDecoder() {
    OXE_V_HANDLE dec = nullptr;
    EXPECT_EQ(OXE_V_Decoder_Create(&dec), 0);
    EXPECT_EQ(StartTestDecoder(dec, kPayloadType), 0);
    return dec;
  }

  // Hands `bytes` to the channel as the transport's frame thread does.
  static int32_t Feed(OXE_V_HANDLE dec, const std::vector<uint8_t>& bytes, uint32_t timeStamp,
                      uint32_t frameType) {
    OXE_V_DEC_INPUT_FRAME in;
    memset(&in, 0, sizeof(in));
    in.pcData = const_cast<uint8_t*>(bytes.data());
    in.uiLength = static_cast<uint32_t>(bytes.size());
    in.uiTimeStamp = timeStamp;
    in.ucFrameFlag = kPayloadType;
    in.uiFrameType = frameType;
    return OXE_V_Decoder_InputData(dec, &in);
  }
};

// A decoded picture is held inside the application's hook; another thread
// stops the channel and waits for that picture's delivery to end; then the
// hook stops the same channel. Both Stops return 0, the hook's without
// waiting for the other one (it leaves the stop to it), and the channel is
// stopped once: its recorders stopped once, its input refused. A hook
// alone stopping its channel finishes the stop itself. The channel starts
// and decodes again afterwards.
TEST_F(DecoderStop, AHookStopsItsOwnChannel) {
  const std::vector<uint8_t> key = KeyFrame();
  ASSERT_FALSE(key.empty()) << "the encoder sent no key frame";
  struct Case {
    const char* name;
    bool another_stop_waits;
  } cases[] = {
      {"while another thread's Stop waits for the hook's picture", true},
      {"with no other Stop under way", false},
  };
  uint32_t timeStamp = 3000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OXE_V_HANDLE dec = StartedDecoder();
    HookStop hook;
    hook.dec = dec;
    hook.hold = c.another_stop_waits;
    ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, reinterpret_cast<uint64_t>(&hook),
                                        OXE_V_HOOK_DECODER_OUTPUT, &StopFromTheHook),
              0);
    const uint32_t stops_before = RecorderStops(dec);

    std::atomic<int32_t> fed{-1};
    std::atomic<bool> feeding_done{false};
    std::thread feeder([&, ts = timeStamp] {
      fed.store(Feed(dec, key, ts, 0));
      feeding_done.store(true);
    });
    timeStamp += 3000;
    if (!hook.entered.Wait(rtc_testing::kPatienceMs)) {
      feeder.join();
      FAIL() << "no decoded picture reached the hook";
    }
    std::atomic<int32_t> other{-1};
    std::atomic<bool> other_done{false};
    std::thread stopper;
    bool other_waited = false;
    if (c.another_stop_waits) {
      stopper = std::thread([&] {
        other.store(OXE_V_Decoder_Stop(dec));
        other_done.store(true);
      });
      // The other Stop is waiting for the picture held in the hook.
      other_waited = rtc_testing::WaitUntil([&] { return DeliveryWaiters(dec) == 1; });
      hook.release.CountDown();
    }
    const bool ended = rtc_testing::WaitUntil(
        [&] { return feeding_done.load() && (!c.another_stop_waits || other_done.load()); });
    if (!ended) {
      feeder.detach();
      if (stopper.joinable()) stopper.detach();
      FailDeadlocked(c.another_stop_waits
                         ? "deadlock: the hook's Stop and the Stop waiting for its picture "
                           "never returned"
                         : "deadlock: the hook's Stop of its own channel never returned");
    }
    feeder.join();
    if (stopper.joinable()) stopper.join();

    if (c.another_stop_waits) {
      EXPECT_TRUE(other_waited) << "the other Stop was never seen waiting for the picture";
      EXPECT_EQ(other.load(), 0) << "the other thread's Stop";
    }
    EXPECT_EQ(fed.load(), 0) << "the input that delivered the picture";
    EXPECT_TRUE(hook.returned.load());
    EXPECT_EQ(hook.result.load(), 0) << "the hook's Stop";
    EXPECT_EQ(hook.pictures.load(), 1) << "pictures reached the hook";
    EXPECT_EQ(Record(dec)->started.load(), 0);
    EXPECT_EQ(RecorderStops(dec) - stops_before, 2u) << "each of the two recorders stopped once";
    EXPECT_EQ(Feed(dec, key, timeStamp, 0), OXE_V_ERR_NOT_STARTED) << "input after the stop";
    timeStamp += 3000;

    ASSERT_EQ(OXE_V_DFX_SetHookCallback(dec, 0, OXE_V_HOOK_DECODER_OUTPUT, nullptr), 0);
    ASSERT_EQ(OXE_V_Decoder_Start(dec), 0);
    EXPECT_EQ(Feed(dec, key, timeStamp, 0), 0) << "started again, the channel decodes";
    timeStamp += 3000;
    EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
  }
}

// The channel's decoder-input recorder, armed with a dump directory and
// attached where the receive thread hands it every frame before decoding,
// is stopped by the channel's Stop while that thread writes a frame into
// the dump (held there by a pipe that fills): the Stop closes the file once
// the write ended, the whole frame is in it, and the recorder is idle.
TEST_F(DecoderStop, RecorderStoppedWhileTheReceiveThreadWritesAFrame) {
  rtc_testing::TempDir dumps("decoder_stop_dump");
  ASSERT_FALSE(dumps.path().empty());
  OXE_V_HANDLE dec = StartedDecoder();
  oxe_engine::DataPreRecode* recorder = Record(dec)->recorders.input;
  ASSERT_EQ(recorder->SetDumpDirectory(dumps.path().c_str()), oxe_engine::kViEOk);
  recorder->Reset();
  ASSERT_EQ(oxe_engine::OxeCodec()->SetDecInPreRecord(Record(dec)->channel_id, recorder), 0);
  dump_pipe_testing::DumpPipe pipe(dumps.File("DecIn_0.h264"));
  ASSERT_TRUE(pipe.Made());
  pipe.StartReading();

  std::vector<uint8_t> frame(dump_pipe_testing::kFrameLargerThanThePipe);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
  std::atomic<bool> feeding_done{false};
  std::thread feeder([&] {
    Feed(dec, frame, 3000, 1);
    feeding_done.store(true);
  });
  const bool writing = pipe.WaitForFirstBytes();
  std::atomic<int32_t> stopped{-1};
  std::atomic<bool> stop_done{false};
  std::thread stopper([&] {
    stopped.store(OXE_V_Decoder_Stop(dec));
    stop_done.store(true);
  });
  pipe.Drain();
  const bool ended =
      rtc_testing::WaitUntil([&] { return feeding_done.load() && stop_done.load(); });
  if (!ended) {
    feeder.detach();
    stopper.detach();
    FailDeadlocked("the Stop or the frame's write never returned");
  }
  feeder.join();
  stopper.join();
  EXPECT_TRUE(writing) << "the receive thread never wrote into the dump";
  EXPECT_EQ(stopped.load(), 0);
  EXPECT_TRUE(pipe.WaitForEnd()) << "the Stop did not close the dump";
  EXPECT_EQ(pipe.BytesRead(), frame.size()) << "the frame's write was cut by the Stop";
  EXPECT_TRUE(recorder->Done());
  EXPECT_FALSE(recorder->FileOpen());
  ASSERT_EQ(oxe_engine::OxeCodec()->SetDecInPreRecord(Record(dec)->channel_id, nullptr), 0);
  EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
}

// An application may feed one decoder channel from more than one thread
// (a receive thread and a thread that repeats the last key frame, say):
// the channel's input statistics and its count of empty inputs are kept
// by every input call, so they must stand calls that come at once. Each
// row starts two threads together on frames, empty inputs, or one of each;
// every input is answered 0. (A race
// on those counters shows under ThreadSanitizer.)
TEST_F(DecoderStop, OneChannelFedFromTwoThreadsAtOnce) {
  const std::vector<uint8_t> key = KeyFrame();
  ASSERT_FALSE(key.empty());
  const std::vector<uint8_t> none;
  struct Row {
    const char* name;
    bool firstEmpty;
    bool secondEmpty;
  };
  const Row rows[] = {{"frames on both", false, false},
                      {"empty inputs on both", true, true},
                      {"a frame on one, empty on the other", false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OXE_V_HANDLE dec = StartedDecoder();
    ASSERT_NE(dec, nullptr);
    rtc_testing::Latch ready{2};
    rtc_testing::Latch go{1};
    std::atomic<int32_t> refused{0};
    auto feed = [&](bool empty, uint32_t base) {
      ready.CountDown();
      go.Wait(rtc_testing::kPatienceMs);
      for (uint32_t i = 0; i < 40; ++i) {
        int32_t answer = 0;
        if (empty) {
          OXE_V_DEC_INPUT_FRAME in;
          memset(&in, 0, sizeof(in));
          in.ucFrameFlag = kPayloadType;
          answer = OXE_V_Decoder_InputData(dec, &in);
        } else {
          answer = Feed(dec, key, base + i * 3000, 0);
        }
        if (answer != 0) refused.fetch_add(1);
      }
    };
    std::thread first(feed, row.firstEmpty, 0u);
    std::thread second(feed, row.secondEmpty, 1u << 20);
    ASSERT_TRUE(ready.Wait(rtc_testing::kPatienceMs));
    go.CountDown();
    first.join();
    second.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(Feed(dec, key, 1u << 24, 0), 0);
    EXPECT_EQ(OXE_V_Decoder_Stop(dec), 0);
    EXPECT_EQ(OXE_V_Decoder_Delete(dec), 0);
  }
}

}  // namespace
}  // namespace oxe_decoder_stop_test

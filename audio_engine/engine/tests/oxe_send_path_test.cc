// The send path end to end through the engine's run loop: captured 10 ms
// frames enter with OXE_EngineRun_PutFrame, "VARN_Process" runs the send
// stream (standing in for the stream pair, which owns it in the engine) and
// "VARN_UDPSend" hands each packet to the send callback registered with
// OXE_SetSendTransport. Every packet is decoded with the library's own
// decoder.
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio_engine/codec/oxe_codec_mgr.h"
#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/oxe_stream_send.h"
#include "audio_engine/engine/oxe_transport.h"
#include "audio_engine/engine/oxe_voice_engine.h"
#include "audio_engine/testing/oxe_engine_fakes.h"
#include "audio_engine/testing/oxe_test_support.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_adhook.h"
#include "audio_engine/utility/oxe_os.h"

namespace oxe_send_path_test {
namespace {

using namespace oxe_engine;

struct Delivered {
  std::string thread;
  OXE_EncodedFrame frame;
  std::vector<uint8_t> payload;
  bool payloadInPacket;
};

struct Receiver {
  std::mutex lock;
  std::vector<Delivered> delivered;
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return delivered.size();
  }
};

int32_t OnSend(void* user, OXE_EncodedFrame* frame) {
  Receiver* receiver = static_cast<Receiver*>(user);
  Delivered d;
  d.thread = OXE_OS_Thread_GetName();
  d.frame = *frame;
  d.payloadInPacket = frame->pstPacket != nullptr;
  if (d.payloadInPacket) {
    d.payload.assign(frame->pstPacket->aucData, frame->pstPacket->aucData + frame->uiPayloadLen);
  }
  std::lock_guard<std::mutex> hold(receiver->lock);
  receiver->delivered.push_back(d);
  return 0;
}

OXE_StreamSend* AsStream(void* pair) { return static_cast<OXE_StreamSend*>(pair); }

class OxeSendPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir_.Point(dir_.path());
    clock_.Install();
    links_ = *OXE_EngineLinks_Default();
    // The mixer passes the chain's output on; the chain passes capture through.
    links_.pfnConferenceGetHandle = [](void** handle) -> int32_t {
      static int mixer;
      *handle = &mixer;
      return 0;
    };
    links_.pfnConfChannelMixOutput = [](OXE_AudioFrame*) -> int32_t { return 0; };
    links_.pfnConfUpGetFrame = [](uint32_t, OXE_AudioFrame*) -> int32_t { return 0; };
    links_.pfnAudioVQEUp = [](OXE_AudioFrame* in, OXE_AudioFrame* out) {
      memcpy(out->psData, in->psData, static_cast<size_t>(in->iLength));
      out->iLength = in->iLength;
      out->iSampleRate = in->iSampleRate;
      out->iBitsPerSample = 16;
      out->iChannels = 1;
      out->iTimeStamp = in->iTimeStamp;
      out->iFrameStamp = in->iFrameStamp;
    };
    // The pair here is a bare send stream: the monitor must not read a sender
    // identity from it as from a stream pair.
    links_.pfnVqmStoreUserInfo = [](uint32_t, void*) {};
    links_.pfnStreamCreate = [](void** pair, uint32_t channel) -> int32_t {
      OXE_StreamSend* stream = nullptr;
      int32_t result = OXE_StreamSend_Create(&stream, channel);
      *pair = stream;
      return result;
    };
    links_.pfnStreamFree = [](void* pair) { OXE_StreamSend_Free(AsStream(pair)); };
    links_.pfnStreamSendRecordCallBackProc = [](void* pair, OXE_AudioFrame* frame,
                                                OXE_AudioFrame* frames, int32_t* count,
                                                int32_t flag) -> int32_t {
      return OXE_StreamSend_RecordCallBack(AsStream(pair), frame, frames, count, flag);
    };
    links_.pfnStreamPutFrame = [](void* pair, OXE_AudioFrame* frame) -> int32_t {
      return OXE_StreamSend_PutFrame(AsStream(pair), frame);
    };
    links_.pfnStreamSetMuteMark = [](void* pair, uint8_t mark) {
      OXE_StreamSend_SetMuteMark(AsStream(pair), mark);
    };
    links_.pfnStreamGetRtpPacket = [](void* pair, OXE_PacketPool* pool) -> int32_t {
      return OXE_StreamSend_GetRtpPacket(AsStream(pair), pool);
    };
    links_.pfnStreamResetSend = [](void* pair) { OXE_StreamSend_Reset(AsStream(pair)); };
    links_.pfnStreamSetComplexityMode = [](void* pair, int32_t mode) -> int32_t {
      return OXE_StreamSend_SetComplexity(AsStream(pair), mode);
    };
    links_.pfnStreamSetShareMusic = [](void* pair, int32_t share, int32_t* rate) -> int32_t {
      return OXE_StreamSend_SetShareMusic(AsStream(pair), share, rate);
    };
    OXE_EngineLinks_Set(&links_);

    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;  // registers the built-in codecs
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    strncpy(params.acHookPath, dir_.path().c_str(), sizeof(params.acHookPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);
    int32_t codecs = 0;
    ASSERT_EQ(OXE_Codec_GetCount(&codecs), 0);
    ASSERT_EQ(codecs, 1);
    ASSERT_EQ(OXE_CreateChannel(&id_), 0);
    ASSERT_EQ(OXE_EngineRun_GetChannel(&channel_, id_), 0);
  }
  void TearDown() override {
    waiter_.Release();
    OXE_Terminate();
    OXE_Log_Enable(0);
    OXE_EngineLinks_Set(nullptr);
    oxe_test::FakeClock::Uninstall();
    tmpdir_.Restore();
  }

  // What starting to send does to the channel: the transport's first-send
  // flag, its start, and the send state.
  void StartSending() {
    OXE_Transport* transport = static_cast<OXE_Transport*>(channel_->pTransport);
    OXE_Transport_SetRTPSending(transport);
    ASSERT_EQ(OXE_Transport_StartSend(transport), 0);
    channel_->uiSendState.store(1);
    ASSERT_TRUE(waiter_.Step(false));  // the process thread takes capture from now on
  }

  // Captures `frames` 10 ms frames of `sine` at 16 kHz, four per round of
  // "VARN_Process", with the engine clock at 10 ms per frame.
  void Capture(int32_t frames, oxe_test::SineSource* sine) {
    for (int32_t i = 0; i < frames; ++i) {
      sine->Fill(pcm_, 160);
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = pcm_;
      frame.iLength = 320;
      frame.iSampleRate = 16000;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      clock_.SetMs(static_cast<uint32_t>(kStartMs + 10 * captured_));
      ++captured_;
      ASSERT_EQ(OXE_EngineRun_PutFrame(&frame), 0);
      if (captured_ % 4 == 0) {
        ASSERT_TRUE(waiter_.Step(false));
      }
    }
  }

  static constexpr int32_t kStartMs = 20000;
  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  oxe_test::FakeClock clock_;
  OXE_EngineLinks links_;
  oxe_test::StepWaiter waiter_;
  uint32_t id_ = 0;
  OXE_Channel* channel_ = nullptr;
  int32_t captured_ = 0;
  int16_t pcm_[160] = {};
};

TEST_F(OxeSendPathTest, PacketsReachTheCallbackOnTheSendThreadAndDecode) {
  Receiver receiver;
  ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(id_), OnSend, &receiver), 0);
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = 111;
  params.iSampleFreq = 16000;
  params.iChannels = 1;
  params.iRate = 9;
  params.iPacketSize = 640;  // 40 ms
  ASSERT_EQ(OXE_StreamSend_SetEncoder(AsStream(channel_->pStream), &params, nullptr), 0);
  OXE_StreamSend_SetUser(AsStream(channel_->pStream), 4242);
  StartSending();

  oxe_test::SineSource sine(600.0, 16000);
  Capture(40, &sine);
  ASSERT_TRUE(oxe_test::WaitUntil([&] { return receiver.Count() >= 10; }));

  std::lock_guard<std::mutex> hold(receiver.lock);
  ASSERT_EQ(receiver.delivered.size(), 10u);
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(16000, 1, &error);
  ASSERT_NE(decoder, nullptr);
  std::vector<int16_t> decoded;
  for (size_t k = 0; k < receiver.delivered.size(); ++k) {
    const Delivered& d = receiver.delivered[k];
    SCOPED_TRACE(testing::Message() << "packet " << k);
    EXPECT_EQ(d.thread, "VARN_UDPSend");
    EXPECT_TRUE(d.payloadInPacket);
    EXPECT_EQ(d.frame.ucMarker, 0);
    EXPECT_EQ(d.frame.uiPayloadType, 111u);
    EXPECT_EQ(d.frame.uiNewSeq, 1u);
    EXPECT_EQ(d.frame.uiMediaTimeStamp, k * 640u);
    EXPECT_EQ(d.frame.uiPayloadLen, d.payload.size());
    EXPECT_EQ(d.frame.llCaptureTime, kStartMs + 10 * (4 * static_cast<int64_t>(k) + 3))
        << "capture time of the packet's last frame";
    EXPECT_EQ(d.frame.ucMuteMark, 0);
    EXPECT_LT(d.frame.ucAudioLevel, 127) << "the chain's capture energy is the packet's level";
    EXPECT_EQ(d.frame.ullUserId, 4242u);
    EXPECT_EQ(d.frame.iSilence, 0);
    EXPECT_EQ(opus_packet_get_nb_frames(d.payload.data(), static_cast<opus_int32>(d.payload.size())),
              2);
    std::vector<int16_t> pcm(1920);
    int samples = opus_decode(decoder, d.payload.data(), static_cast<opus_int32>(d.payload.size()),
                              pcm.data(), static_cast<int>(pcm.size()), 0);
    ASSERT_EQ(samples, 640);
    if (k >= 3) {
      decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + samples);
    }
  }
  opus_decoder_destroy(decoder);
  EXPECT_NEAR(oxe_test::PeakFrequency(decoded, 16000), 600.0, 10.0);
  EXPECT_EQ(oxe_test::CountOf(oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt")),
                              "[channel 0]rtp packet send up 1."),
            1u);
}

TEST_F(OxeSendPathTest, WithoutCallbackPacketsAreReturnedToThePool) {
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = 112;
  params.iSampleFreq = 16000;
  params.iChannels = 1;
  params.iRate = 30000;
  params.iPacketSize = 320;
  ASSERT_EQ(OXE_StreamSend_SetEncoder(AsStream(channel_->pStream), &params, nullptr), 0);
  StartSending();
  oxe_test::SineSource sine(600.0, 16000);
  Capture(8, &sine);
  std::string log;
  ASSERT_TRUE(oxe_test::WaitUntil([&] {
    log = oxe_test::ReadFile(dir_.File("OXE_MediaEngine.txt"));
    return oxe_test::CountOf(log, "pSendEXProc is NULL") >= 4;
  }));
  EXPECT_EQ(oxe_test::CountOf(log, "no pSendEXProc, maybe downStream!"), 1u);
  EXPECT_TRUE(oxe_test::WaitUntil(
      [&] { return OXE_PacketPool_GetFreeCount(channel_->pstSendPool) == OXE_SEND_POOL_PACKETS; }));
}


// ---- a channel's deletion while the engine calls the application ----
//
// The engine calls the application from its threads while it holds the
// lock that guards the channel table against that thread (the send function
// on "VARN_UDPSend", a data hook on "VARN_Process"), and the application
// may call the engine from there: a received packet (the receive lock), a
// transport or statistics call (the interface's channel lock). Another
// thread deletes a channel at that moment, this one or another. Each row
// holds the call out until the deletion is under way, then makes the call
// from inside: every call must return (a hang ends the process naming the
// row), and the deletion completes once the call out has returned.

enum class HeldIn { kSendFunction, kCaptureHook };
enum class CallInside { kPacketCount, kSendTransport };
enum class Deleting { kThisChannel, kAnotherChannel };

struct DeleteRow {
  HeldIn held;
  CallInside inside;
  Deleting deleting;
};

std::string RowName(const DeleteRow& row) {
  std::string name = row.held == HeldIn::kSendFunction ? "SendFunction" : "CaptureHook";
  name += row.inside == CallInside::kPacketCount ? "_CountsAPacket" : "_SetsATransport";
  name += row.deleting == Deleting::kThisChannel ? "_WhileItsChannelIsDeleted"
                                                 : "_WhileAnotherChannelIsDeleted";
  return name;
}

// What the held call out and the deleting thread share.
struct HoldState {
  std::mutex lock;
  std::condition_variable changed;
  DeleteRow row{};
  int32_t heldChannel = -1;
  std::atomic<bool> armed{false};
  bool entered = false;     // the call out is held
  bool deleting = false;    // the other thread is about to delete
  bool deleted = false;     // its deletion returned
  bool returned = false;    // the call out returned
  int32_t insideAnswer = 0;

  void Reset(const DeleteRow& r, int32_t channel) {
    std::lock_guard<std::mutex> hold(lock);
    row = r;
    heldChannel = channel;
    entered = deleting = deleted = returned = false;
    insideAnswer = 0;
  }
};

// Static: the engine may still call the registered functions after a row
// (the channel that was not deleted keeps them); they do nothing unarmed.
HoldState g_hold;

int32_t NoSend(void*, OXE_EncodedFrame*) { return 0; }

// The held part: once per row, on the first call out after arming.
void HoldAndCallInside(HoldState* state) {
  if (!state->armed.exchange(false)) return;
  std::unique_lock<std::mutex> hold(state->lock);
  state->entered = true;
  state->changed.notify_all();
  state->changed.wait(hold, [&] { return state->deleting; });
  // The deletion has started on the other thread. Give it the time to reach
  // whatever it waits for (it cannot finish while this call out is held: it
  // waits for it); a deletion that held a lock across that wait makes the
  // call below hang, whichever comes first.
  state->changed.wait_for(hold, std::chrono::milliseconds(200), [&] { return state->deleted; });
  hold.unlock();
  int32_t answer = 0;
  if (state->row.inside == CallInside::kPacketCount) {
    answer = OXE_NetworkPacketRecv(state->heldChannel, 0);
  } else {
    answer = OXE_SetSendTransport(state->heldChannel, NoSend, nullptr);
  }
  hold.lock();
  state->insideAnswer = answer;
  state->returned = true;
  state->changed.notify_all();
}

int32_t HeldSend(void*, OXE_EncodedFrame*) {
  HoldAndCallInside(&g_hold);
  return 0;
}

int32_t HeldHook(OXE_ADHookData*) {
  HoldAndCallInside(&g_hold);
  return 0;
}

class OxeDeleteWhileCalledOutTest : public OxeSendPathTest,
                                    public ::testing::WithParamInterface<DeleteRow> {};

TEST_P(OxeDeleteWhileCalledOutTest, EveryCallReturnsAndTheDeletionCompletes) {
  const DeleteRow row = GetParam();
  // A second channel that sends too, so the engine's threads stay whichever
  // of the two goes.
  uint32_t second = 0;
  ASSERT_EQ(OXE_CreateChannel(&second), 0);
  OXE_Channel* secondChannel = nullptr;
  ASSERT_EQ(OXE_EngineRun_GetChannel(&secondChannel, second), 0);
  OXE_CodecInst params;
  memset(&params, 0, sizeof(params));
  strcpy(params.cCodecName, "opus");
  params.iPayloadType = 111;
  params.iSampleFreq = 16000;
  params.iChannels = 1;
  params.iRate = 30000;
  params.iPacketSize = 320;
  for (OXE_Channel* channel : {channel_, secondChannel}) {
    ASSERT_EQ(OXE_StreamSend_SetEncoder(AsStream(channel->pStream), &params, nullptr), 0);
  }

  HoldState& state = g_hold;
  state.Reset(row, static_cast<int32_t>(id_));
  if (row.held == HeldIn::kSendFunction) {
    ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(id_), HeldSend, nullptr), 0);
  } else {
    ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(id_), NoSend, nullptr), 0);
    ASSERT_EQ(OXE_AudioDataHook_Register(static_cast<int32_t>(id_), 6, HeldHook, nullptr, 0), 0);
  }
  ASSERT_EQ(OXE_SetSendTransport(static_cast<int32_t>(second), NoSend, nullptr), 0);
  OXE_Transport* secondTransport = static_cast<OXE_Transport*>(secondChannel->pTransport);
  OXE_Transport_SetRTPSending(secondTransport);
  ASSERT_EQ(OXE_Transport_StartSend(secondTransport), 0);
  secondChannel->uiSendState.store(1);
  StartSending();

  const uint32_t target = row.deleting == Deleting::kThisChannel ? id_ : second;
  // A hang is the fault: end the process naming the row rather than wait.
  std::atomic<bool> finished{false};
  const std::string name = RowName(row);
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> hold(state.lock);
    if (!state.changed.wait_for(hold, std::chrono::seconds(30), [&] { return finished.load(); })) {
      fprintf(stderr, "row %s: a call did not return (deadlock)\n", name.c_str());
      fflush(stderr);
      std::_Exit(3);
    }
  });
  std::thread deleter([&] {
    {
      std::unique_lock<std::mutex> hold(state.lock);
      state.changed.wait(hold, [&] { return state.entered; });
      state.deleting = true;
      state.changed.notify_all();
    }
    const int32_t answer = OXE_DeleteChannel(static_cast<int32_t>(target));
    std::lock_guard<std::mutex> hold(state.lock);
    EXPECT_EQ(answer, 0);
    state.deleted = true;
    state.changed.notify_all();
  });

  state.armed.store(true);
  oxe_test::SineSource sine(600.0, 16000);
  // Frames until the call out was held; the process thread is then either
  // held itself or has handed packets to the held send thread.
  for (int32_t frame = 0; frame < 400; frame += 4) {
    {
      std::lock_guard<std::mutex> hold(state.lock);
      if (state.entered) break;
    }
    Capture(4, &sine);
  }
  {
    std::unique_lock<std::mutex> hold(state.lock);
    EXPECT_TRUE(state.entered) << "the call out never came";
    if (!state.entered) {
      state.entered = true;  // lets the deleter go on
      state.returned = true;
      state.changed.notify_all();
    }
    state.changed.wait(hold, [&] { return state.returned && state.deleted; });
  }
  deleter.join();
  {
    std::lock_guard<std::mutex> hold(state.lock);
    finished.store(true);
    state.changed.notify_all();
  }
  watchdog.join();

  // The deleted channel is gone; the other still works.
  EXPECT_NE(OXE_CheckChID(target), 0);
  const uint32_t kept = target == id_ ? second : id_;
  EXPECT_EQ(OXE_CheckChID(kept), 0);
  if (row.held == HeldIn::kCaptureHook && target != id_) {
    OXE_AudioDataHook_UnRegister(static_cast<int32_t>(id_), 6);
  }
}

std::vector<DeleteRow> DeleteRows() {
  std::vector<DeleteRow> rows;
  for (HeldIn held : {HeldIn::kSendFunction, HeldIn::kCaptureHook}) {
    for (CallInside inside : {CallInside::kPacketCount, CallInside::kSendTransport}) {
      for (Deleting deleting : {Deleting::kThisChannel, Deleting::kAnotherChannel}) {
        rows.push_back({held, inside, deleting});
      }
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, OxeDeleteWhileCalledOutTest, ::testing::ValuesIn(DeleteRows()),
                         [](const ::testing::TestParamInfo<DeleteRow>& info) {
                           return RowName(info.param);
                         });

}  // namespace
}  // namespace oxe_send_path_test

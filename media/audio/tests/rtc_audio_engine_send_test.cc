// The send stream on the audio engine's own send path: the engine's channel,
// its send transport and its threads ("VARN_Process" encodes captured audio
// with Opus, "VARN_UDPSend" calls the transport the stream registered). The
// channel functions the engine does not offer yet (start sending, the send
// codec and its query, the codec list) are done here on the engine's own
// stream and transport, as the engine will do them. What reaches the
// application's send function is RTP of the stream's SSRC whose payload
// decodes back to the captured tone.
#include <cstring>
#include <mutex>
#include <string>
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
#include "audio_engine/utility/oxe_os.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_audio_upstream.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "netate/tests/netate_test_util.h"

namespace rtc_audio_engine_send_test {
namespace {

using namespace oxe_engine;

constexpr uint32_t kSsrc = 0x5E5D0001;
constexpr int32_t kRate = 16000;

struct Sent {
  std::string thread;
  int32_t isRtcp;
  std::vector<uint8_t> bytes;
};

// The application's send function, called on the engine's send thread.
struct ThreadSink {
  static int64_t Send(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length, uint32_t) {
    ThreadSink* self = static_cast<ThreadSink*>(owner);
    std::lock_guard<std::mutex> hold(self->lock);
    self->sent.push_back(Sent{OXE_OS_Thread_GetName(), isRtcp, std::vector<uint8_t>(data, data + length)});
    return 0;
  }
  size_t Rtp() {
    std::lock_guard<std::mutex> hold(lock);
    size_t n = 0;
    for (const Sent& s : sent) n += s.isRtcp == 0 ? 1 : 0;
    return n;
  }
  std::mutex lock;
  std::vector<Sent> sent;
};

OXE_StreamSend* AsStream(void* pair) { return static_cast<OXE_StreamSend*>(pair); }

OXE_Channel* Channel(int32_t id) {
  OXE_Channel* channel = nullptr;
  return OXE_EngineRun_GetChannel(&channel, static_cast<uint32_t>(id)) == 0 ? channel : nullptr;
}

// The channel functions not in the engine yet, done on its stream and
// transport.
OXE_CodecInst g_sendCodec;
int32_t StartSend(int32_t id) {
  OXE_Channel* channel = Channel(id);
  if (channel == nullptr) return OXE_ERR_INVALCHANNELID;
  OXE_Transport* transport = static_cast<OXE_Transport*>(channel->pTransport);
  OXE_Transport_SetRTPSending(transport);
  const int32_t ret = OXE_Transport_StartSend(transport);
  channel->uiSendState.store(1);
  return ret;
}
int32_t StopSend(int32_t id) {
  OXE_Channel* channel = Channel(id);
  if (channel == nullptr) return OXE_ERR_INVALCHANNELID;
  channel->uiSendState.store(0);
  return 0;
}
int32_t SetSendCodec(int32_t id, const OXE_CodecInst* codec, const OXE_EncoderMode* mode) {
  OXE_Channel* channel = Channel(id);
  if (channel == nullptr || codec == nullptr) return OXE_ERR_INVALCHANNELID;
  const int32_t ret = OXE_StreamSend_SetEncoder(AsStream(channel->pStream), codec, mode);
  if (ret == 0) g_sendCodec = *codec;
  return ret;
}
int32_t GetCurrentSendCodec(int32_t id, OXE_CodecInst* codec, OXE_EncoderMode*) {
  if (Channel(id) == nullptr || codec == nullptr) return OXE_ERR_INVALCHANNELID;
  *codec = g_sendCodec;
  return 0;
}
int32_t SetChannelParams(int32_t id, const RTCAudioChannelParams* params) {
  OXE_Channel* channel = Channel(id);
  if (channel == nullptr || params == nullptr) return OXE_ERR_INVALCHANNELID;
  OXE_StreamSend_SetUser(AsStream(channel->pStream), params->ullUserNo);
  return 0;
}
int32_t Done(int32_t) { return 0; }
int32_t DoneWith(int32_t, int32_t) { return 0; }

class AudioEngineSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tmpdir_.Point(dir_.path());
    clock_.Install();
    links_ = *OXE_EngineLinks_Default();
    links_.pfnConferenceGetHandle = [](void** handle) -> int32_t {
      static int mixer;
      *handle = &mixer;
      return 0;
    };
    links_.pfnConfChannelMixOutput = [](OXE_AudioFrame*) -> int32_t { return 0; };
    // No mixer runs here: the captured frame goes to the channel as it is.
    links_.pfnConfRegChannel = [](uint32_t) -> int32_t { return 0; };
    links_.pfnConfUnRegChannel = [](uint32_t) {};
    links_.pfnConfUpGetFrame = [](uint32_t, OXE_AudioFrame*) -> int32_t { return 0; };
    links_.pfnConfPutRecordAll = [](OXE_AudioFrame*) -> int32_t { return 0; };
    links_.pfnAudioVQEUp = [](OXE_AudioFrame* in, OXE_AudioFrame* out) {
      memcpy(out->psData, in->psData, static_cast<size_t>(in->iLength));
      out->iLength = in->iLength;
      out->iSampleRate = in->iSampleRate;
      out->iBitsPerSample = 16;
      out->iChannels = 1;
      out->iTimeStamp = in->iTimeStamp;
      out->iFrameStamp = in->iFrameStamp;
    };
    links_.pfnStreamCreate = [](void** pair, uint32_t channel) -> int32_t {
      OXE_StreamSend* stream = nullptr;
      const int32_t result = OXE_StreamSend_Create(&stream, channel);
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
    OXE_EngineLinks_Set(&links_);
    OXE_Log_Enable(1);
    OXE_InitParams params;
    memset(&params, 0, sizeof(params));
    params.iParaNum = 6;  // registers the built-in codecs
    strncpy(params.acLogPath, dir_.path().c_str(), sizeof(params.acLogPath) - 1);
    strncpy(params.acHookPath, dir_.path().c_str(), sizeof(params.acHookPath) - 1);
    params.pfnRegCodec = Get_OPUS_Addr;
    ASSERT_EQ(OXE_Init(&params), 0);

    ops_ = *RTCAudio_DefaultEngine();
    ops_.pfnStartSend = &StartSend;
    ops_.pfnStopSend = &StopSend;
    ops_.pfnStartListen = &Done;
    ops_.pfnStopListen = &Done;
    ops_.pfnStartPlayout = &Done;
    ops_.pfnStopPlayout = &Done;
    ops_.pfnSetSendCodec = &SetSendCodec;
    ops_.pfnGetCurrentSendCodec = &GetCurrentSendCodec;
    ops_.pfnGetNofCodecs = &OXE_Codec_GetCount;
    ops_.pfnGetCodecInfor = &OXE_Codec_GetCodecInfo;
    ops_.pfnSetChannelParams = &SetChannelParams;
    ops_.pfnSetRTPTimeStampFormat = &DoneWith;
    ops_.pfnSetChannelDataType = &DoneWith;
    ops_.pfnSetChannelDataTypeOnly = &DoneWith;
    RTCAudio_SetEngineForTesting(&ops_);
  }
  void TearDown() override {
    RTCAudio_SetEngineForTesting(nullptr);
    waiter_.Release();
    OXE_Terminate();
    OXE_Log_Enable(0);
    OXE_EngineLinks_Set(nullptr);
    oxe_test::FakeClock::Uninstall();
    tmpdir_.Restore();
  }

  // Captures `frames` 10 ms frames, four per round of "VARN_Process".
  void Capture(int32_t frames, oxe_test::SineSource* sine) {
    for (int32_t i = 0; i < frames; ++i) {
      sine->Fill(pcm_, kRate / 100);
      OXE_AudioFrame frame;
      memset(&frame, 0, sizeof(frame));
      frame.psData = pcm_;
      frame.iLength = kRate / 100 * 2;
      frame.iSampleRate = kRate;
      frame.iBitsPerSample = 16;
      frame.iChannels = 1;
      clock_.SetMs(static_cast<uint32_t>(20000 + 10 * captured_));
      ++captured_;
      ASSERT_EQ(OXE_EngineRun_PutFrame(&frame), 0);
      if (captured_ % 4 == 0) {
        ASSERT_TRUE(waiter_.Step(false));
      }
    }
  }

  oxe_test::TempDir dir_;
  oxe_test::TmpDirVariable tmpdir_;
  oxe_test::FakeClock clock_;
  OXE_EngineLinks links_;
  oxe_test::StepWaiter waiter_;
  RTCAudioEngineOps ops_;
  int32_t captured_ = 0;
  int16_t pcm_[kRate / 100] = {};
};

TEST_F(AudioEngineSendTest, EngineSendThreadFramesReachTheApplicationAsRtp) {
  rtc_audio_testing::EventRecorder events;
  CRTCAudioCoder coder(rtc_audio_testing::OpusParams(16, 20));
  ThreadSink sink;
  CRTCAudioUpStream* up = new CRTCAudioUpStream(&sink, kSsrc, &ThreadSink::Send, nullptr, 1, 0,
                                                &coder, netate_test::LogDir());
  ASSERT_EQ(up->UpdateStream(4242, kSsrc), RTC_AUDIO_OK);
  ASSERT_NE(up->GetNetATEUp(), nullptr) << "the send front opened";
  EXPECT_STREQ(g_sendCodec.cCodecName, "opus");
  EXPECT_EQ(g_sendCodec.iPacketSize, 320);
  ASSERT_TRUE(waiter_.Step(false));  // the process thread takes capture from now on

  oxe_test::SineSource sine(600.0, kRate);
  Capture(60, &sine);
  ASSERT_TRUE(oxe_test::WaitUntil([&] { return sink.Rtp() >= 25; }));

  std::vector<Sent> sent;
  {
    std::lock_guard<std::mutex> hold(sink.lock);
    sent = sink.sent;
  }
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  ASSERT_NE(decoder, nullptr);
  std::vector<int16_t> decoded;
  uint16_t lastSeq = 0;
  size_t rtp = 0;
  for (const Sent& s : sent) {
    EXPECT_EQ(s.thread, "VARN_UDPSend");
    if (s.isRtcp != 0) continue;
    const std::vector<uint8_t>& b = s.bytes;
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(b[1] & 0x7F, 111);
    EXPECT_EQ((uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11]), kSsrc);
    const uint16_t seq = rtc_audio_testing::SeqOf(b);
    if (rtp > 0) {
      EXPECT_EQ(static_cast<uint16_t>(seq - lastSeq), 1u);
    }
    lastSeq = seq;
    ASSERT_NE(b[0] & 0x10, 0) << "the header extension is on";
    const size_t extWords = (size_t(b[14]) << 8) | b[15];
    const size_t payload = 16 + 4 * extWords;
    ASSERT_LT(payload, b.size());
    std::vector<int16_t> pcm(960);
    const int samples = opus_decode(decoder, b.data() + payload, static_cast<opus_int32>(b.size() - payload),
                                    pcm.data(), static_cast<int>(pcm.size()), 0);
    ASSERT_EQ(samples, 320) << "packet " << rtp;
    if (rtp >= 3) decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + samples);
    ++rtp;
  }
  opus_decoder_destroy(decoder);
  EXPECT_NEAR(oxe_test::PeakFrequency(decoded, kRate), 600.0, 10.0);
  EXPECT_EQ(events.Of(MEDIA_EVENT_AUDIO_STREAM_NOTIFY).size(), 1u);

  waiter_.Release();
  up->CloseStream();
  up->Release();
}

}  // namespace
}  // namespace rtc_audio_engine_send_test

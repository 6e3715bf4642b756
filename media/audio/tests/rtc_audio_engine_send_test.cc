// The send stream on the audio engine through the default engine table: the
// engine's own channel entries, device layer, capture chain and mixer, run
// in step mode on the virtual audio platform by the engine's call rig. A tone
// on the virtual microphone is captured and encoded by the stream's channel
// ("VARN_Process"); "VARN_UDPSend" calls the transport the stream registered,
// and what reaches the application's send function is RTP of the stream's
// SSRC whose payload decodes back to the tone. The channel holds the codec
// and the user number the stream set.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio_engine/codec/tests/oxe_signal_test_util.h"
#include "audio_engine/engine/tests/oxe_call_rig.h"
#include "audio_engine/utility/oxe_os.h"
#include "media/audio/rtc_audio_engine.h"
#include "media/audio/rtc_audio_upstream.h"
#include "media/audio/tests/rtc_audio_test_util.h"
#include "netate/tests/netate_test_util.h"

namespace rtc_audio_engine_send_test {
namespace {

namespace pa = platform::audio;

constexpr uint32_t kSsrc = 0x5E5D0001;
constexpr uint64_t kUserNo = 4242;
constexpr int32_t kRate = 16000;
constexpr double kToneHz = 600.0;

struct AppPacket {
  std::string thread;
  int32_t isRtcp;
  std::vector<uint8_t> bytes;
};

// The application's send function, called on the engine's send thread.
struct ThreadSink {
  static int64_t Send(void* owner, int32_t isRtcp, uint8_t* data, uint32_t length, uint32_t) {
    ThreadSink* self = static_cast<ThreadSink*>(owner);
    std::lock_guard<std::mutex> hold(self->lock);
    self->sent.push_back(
        AppPacket{OXE_OS_Thread_GetName(), isRtcp, std::vector<uint8_t>(data, data + length)});
    return 0;
  }
  std::vector<AppPacket> Taken() {
    std::lock_guard<std::mutex> hold(lock);
    return sent;
  }
  std::mutex lock;
  std::vector<AppPacket> sent;
};

class AudioEngineSendTest : public oxe_test::CallRig {
 protected:
  void SetUp() override {
    CallRig::SetUp();
    RTCAudio_SetEngineForTesting(nullptr);
    netClock_.Set(nowMs_);
  }

  netate_test::VirtualClock netClock_;
};

TEST_F(AudioEngineSendTest, CapturedToneReachesTheApplicationAsRtpOfTheStream) {
  pa::Hardware().SetMicrophone(std::make_shared<pa::ToneSource>(kToneHz, 8000.0));
  pa::Hardware().SetSpeaker(std::make_shared<pa::MemorySink>());
  StartEngine("iPhone16,1", 256);  // a 16 kHz device

  rtc_audio_testing::EventRecorder events;
  CRTCAudioCoder coder(rtc_audio_testing::OpusParams(16, 20));
  ThreadSink sink;
  CRTCAudioUpStream* up = new CRTCAudioUpStream(&sink, kSsrc, &ThreadSink::Send, nullptr, 1, 0,
                                                &coder, netate_test::LogDir());
  ASSERT_EQ(up->UpdateStream(kUserNo, kSsrc), RTC_AUDIO_OK);
  ASSERT_NE(up->GetNetATEUp(), nullptr) << "the send front opened";
  const int32_t channel = up->Channel();
  ASSERT_GE(channel, 0) << "the stream got an engine channel";

  OXE_CodecInst codec;
  memset(&codec, 0, sizeof(codec));
  ASSERT_EQ(OXE_GetCurrentSendCodec(channel, &codec, nullptr), 0);
  EXPECT_STREQ(codec.cCodecName, "opus") << "the stream's send codec is on the channel";
  EXPECT_EQ(codec.iPayloadType, 111);
  EXPECT_EQ(codec.iSampleFreq, kRate);
  EXPECT_EQ(codec.iPacketSize, kRate / 50);
  uint64_t userNo = 0;
  ASSERT_EQ(OXE_GetChannelParams(channel, &userNo), 0);
  EXPECT_EQ(userNo, kUserNo) << "the stream's user number is on the channel";

  sender_ = static_cast<uint32_t>(channel);  // the rig waits for its send pool
  KickProcess();
  ASSERT_EQ(OXE_StartCapture(), 0) << "the microphone is allowed: the unit gets its input";
  while (samplesRun_ < kRate * 6 / 5) {  // 1.2 s
    ASSERT_TRUE(StepQuantum(-1)) << "at sample " << samplesRun_;
    netClock_.Set(nowMs_);
  }
  const std::vector<AppPacket> sent = sink.Taken();

  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
  ASSERT_NE(decoder, nullptr);
  std::vector<int16_t> decoded;
  uint16_t lastSeq = 0;
  size_t rtp = 0;
  for (const AppPacket& s : sent) {
    EXPECT_EQ(s.thread, "VARN_UDPSend");
    if (s.isRtcp != 0) continue;
    const std::vector<uint8_t>& b = s.bytes;
    ASSERT_GE(b.size(), 16u);
    EXPECT_EQ(b[1] & 0x7F, 111);
    EXPECT_EQ((uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11]), kSsrc);
    const uint16_t seq = rtc_audio_testing::SeqOf(b);
    if (rtp > 0) {
      EXPECT_EQ(static_cast<uint16_t>(seq - lastSeq), 1u) << "packet " << rtp;
    }
    lastSeq = seq;
    ASSERT_NE(b[0] & 0x10, 0) << "the header extension is on";
    const size_t extWords = (size_t(b[14]) << 8) | b[15];
    const size_t payload = 16 + 4 * extWords;
    ASSERT_LT(payload, b.size());
    std::vector<int16_t> pcm(960);
    const int samples =
        opus_decode(decoder, b.data() + payload, static_cast<opus_int32>(b.size() - payload),
                    pcm.data(), static_cast<int>(pcm.size()), 0);
    ASSERT_EQ(samples, kRate / 50) << "packet " << rtp;
    if (rtp >= 10) decoded.insert(decoded.end(), pcm.begin(), pcm.begin() + samples);
    ++rtp;
  }
  opus_decoder_destroy(decoder);
  EXPECT_GE(rtp, 50u) << "a packet per 20 ms of the 1.2 s captured";
  EXPECT_NEAR(oxe_test::PeakFrequency(decoded, kRate), kToneHz, 10.0);
  EXPECT_EQ(events.Of(MEDIA_EVENT_AUDIO_STREAM_NOTIFY).size(), 1u) << "one first-packet notice";

  up->CloseStream();
  up->Release();
}

}  // namespace
}  // namespace rtc_audio_engine_send_test

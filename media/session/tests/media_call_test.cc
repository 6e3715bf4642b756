// A call through the public API: two sessions in one process, their audio
// streams open both ways with SRTP, every packet either session's send
// function gets carried by the test into the other with MEDIA_RecvPacket.
// Speech on the virtual microphone leaves session A, reaches session B's
// receive stream and comes out of the engine's render pull on the virtual
// loudspeaker. Session B's send stream sends no audio (its RTP flag is off),
// so the loudspeaker carries the one path, A to B.
//
// The audio device runs in step mode: each step is one 10 ms quantum of
// capture and render; the test then waits until the engine's threads and
// both receive threads have nothing left, carries the packets, lets the
// receive threads take them in, and moves the clocks on. Nothing depends on
// the machine's speed. The microphone permission, which the application
// gives through the audio caps, is given with OXE_StartCapture.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio_engine/engine/oxe_engine_run.h"
#include "audio_engine/engine/tests/oxe_call_rig.h"
#include "media/api/rtc_media_api.h"
#include "media/audio/rtc_audio.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_manager.h"
#include "media/testing/media_test_support.h"
#include "netate/osbase/oxe_string.h"
#include "platform/os/step_clock.h"

namespace media_call_test {
namespace {

namespace pa = platform::audio;

constexpr char kSpeech[] =
    "Every voice in the meeting should arrive clearly at the other end, one sentence after "
    "another, without a gap.";
constexpr uint32_t kSsrcA = 0x0A0A0A01;
constexpr uint32_t kSsrcB = 0x0B0B0B02;
constexpr int32_t kDeviceRate = 16000;
constexpr int32_t kQuantum = 160;

// libsrtp is started once for the whole test program.
int32_t QuietSrtp() { return 0; }
const MediaStartupHooks kQuietHooks = {QuietSrtp, QuietSrtp, nullptr};

// Moved by the test's thread, read by the adaptation's threads.
platform::os::ManualClock g_netateClock;

// What one session's send function was handed, waiting to be carried.
struct Outbox {
  std::mutex lock;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packets;
  size_t rtpSent = 0;
};
Outbox g_outbox[2];

int SessionIndex(uint32_t sessionId);
// Written by the test's thread, read by the session's sending threads (the
// empty-packet sender keeps sending until the session goes).
std::atomic<uint32_t> g_ids[2] = {{0}, {0}};
int SessionIndex(uint32_t sessionId) { return sessionId == g_ids[0].load() ? 0 : 1; }

long SendToNetwork(uint32_t sessionId, uint32_t kind, const uint8_t* data, uint32_t length) {
  Outbox& box = g_outbox[SessionIndex(sessionId)];
  std::lock_guard<std::mutex> hold(box.lock);
  box.packets.emplace_back(kind, std::vector<uint8_t>(data, data + length));
  // The 12-byte RTP packets of the session's empty-packet sender carry no
  // audio.
  box.rtpSent += kind == MEDIA_PACKET_AUDIO_RTP && length > 12 ? 1 : 0;
  return static_cast<long>(length);
}

MEDIA_STREAM_PARAMS StreamParams(uint32_t localSsrc) {
  MEDIA_STREAM_PARAMS params;
  memset(&params, 0, sizeof(params));
  params.enMediaType = MEDIA_TYPE_AUDIO;
  params.bSrtpEnable = 1;
  params.uiBandwidth = 32000;
  params.pfnSendPacket = SendToNetwork;
  params.unCodec.stAudio.stCodec = {14, 111, 20, 16, 16};  // Opus, 16 kHz, 20 ms
  params.unCodec.stAudio.uiCodecValue = 1;
  params.unCodec.stAudio.uiLocalSsrc = localSsrc;
  for (MEDIA_SRTP_DIR_PARAMS* dir : {&params.stSrtpParams.stSend, &params.stSrtpParams.stRecv}) {
    dir->iCryptoSuiteType = MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    dir->ulSrtpKeyLen = 30;
    for (uint32_t i = 0; i < 30; ++i) {
      dir->acSrtpKey[i] = static_cast<uint8_t>(0x3C + 7 * i);
    }
  }
  return params;
}

class MediaCallTest : public oxe_test::CallRig {
 protected:
  void SetUp() override {
    oxe_test::CallRig::SetUp();
    for (Outbox& box : g_outbox) {
      std::lock_guard<std::mutex> hold(box.lock);
      box.packets.clear();
      box.rtpSent = 0;
    }
    g_netateClock.SetMs(nowMs_);
    NetATE_UseClock(&g_netateClock);
    MediaSetStartupHooksForTesting(&kQuietHooks);
  }
  void TearDown() override {
    for (const std::atomic<uint32_t>& id : g_ids) {
      if (id.load() != 0) {
        MEDIA_CloseStream(id.load(), MEDIA_TYPE_AUDIO);
      }
    }
    media_testing::DrainQueue(kRtcAudioMsgQueue);
    for (std::atomic<uint32_t>& id : g_ids) {
      if (id.load() != 0) {
        MEDIA_DeleteSession(id.load());
        id.store(0);
      }
    }
    MEDIA_Uninit();
    MediaSetStartupHooksForTesting(nullptr);
    NetATE_UseClock(nullptr);
    oxe_test::CallRig::TearDown();
  }

  // Opens a session's audio both ways: its send stream (sending RTP or not)
  // and a receive stream for the other side.
  void OpenAudio(uint32_t id, uint32_t localSsrc, uint32_t remoteSsrc, int32_t sendRtp) {
    const MEDIA_STREAM_PARAMS params = StreamParams(localSsrc);
    ASSERT_EQ(MEDIA_OpenStream(id, &params), 0u);
    RTCAudioUpStreamUpdate up;
    memset(&up, 0, sizeof(up));
    up.bSendRTPData = sendRtp;
    up.ullUserNo = localSsrc;
    up.uiStreamSsrc = localSsrc;
    MEDIA_STREAM_UPDATE sendUpdate = {MEDIA_STREAM_DIR_SEND, MEDIA_TYPE_AUDIO, &up};
    ASSERT_EQ(MEDIA_UpdateStream(id, &sendUpdate), 0u);
    RTCAudioDownStreamUpdate down;
    memset(&down, 0, sizeof(down));
    down.iStreamMode = RTC_AUDIO_STREAM_OPEN;
    down.uiStreamNum = 1;
    down.astStream[0] = RTCAudioDownStreamEntry{remoteSsrc, 10};
    MEDIA_STREAM_UPDATE recvUpdate = {MEDIA_STREAM_DIR_RECV, MEDIA_TYPE_AUDIO, &down};
    ASSERT_EQ(MEDIA_UpdateStream(id, &recvUpdate), 0u);
  }

  CRTCAudio* Audio(uint32_t id) {
    CMediaHold media(id);
    return media ? media->GetAudio() : nullptr;
  }

  // The engine channel that sends RTP (session A's), for the rig's settling.
  uint32_t SendingChannel() {
    for (uint32_t id = 0; id < 18; ++id) {
      OXE_Channel* channel = nullptr;
      if (OXE_EngineRun_GetChannel(&channel, id) == 0 && channel != nullptr &&
          channel->uiSendState.load() == 1) {
        return id;
      }
    }
    return 0xFFFFFFFFu;
  }

  // Carries what each session sent into the other.
  void Carry() {
    for (int from = 0; from < 2; ++from) {
      std::vector<std::pair<uint32_t, std::vector<uint8_t>>> batch;
      {
        std::lock_guard<std::mutex> hold(g_outbox[from].lock);
        batch.swap(g_outbox[from].packets);
      }
      for (const auto& packet : batch) {
        ASSERT_EQ(MEDIA_RecvPacket(g_ids[1 - from], packet.first, packet.second.data(),
                                   static_cast<uint32_t>(packet.second.size())),
                  0u);
      }
    }
  }

  // One quantum of device time: capture and render, the engine and both
  // receive threads settle, the packets travel, the clocks move on.
  bool Step() {
    if (!pa::Hardware().Step(1)) return false;
    samplesRun_ += kQuantum;
    nowMs_ = kStartMs + static_cast<uint32_t>(samplesRun_ * 1000 / kDeviceRate);
    clock_.SetMs(nowMs_);
    g_netateClock.SetMs(nowMs_);
    if (!Settle()) return false;
    CRTCAudio* audios[2] = {Audio(g_ids[0]), Audio(g_ids[1])};
    if (!media_testing::WaitFor([&] {
          return audios[0]->IsRecvProcessingSettled() && audios[1]->IsRecvProcessingSettled();
        })) {
      return false;
    }
    Carry();
    // The packets arrived before the next render pull: the receive threads
    // take them in as that pull's wake-up would. (Stepped, arrival would
    // otherwise always fall just after a pull, the worst phase every time,
    // and the jitter buffer would rightly grow its delay once mid-call.)
    CMedia::NetAteNotify(nullptr);
    return media_testing::WaitFor([&] {
      return audios[0]->IsRecvProcessingSettled() && audios[1]->IsRecvProcessingSettled();
    });
  }
};

TEST_F(MediaCallTest, SpeechFromOneSessionPlaysOutOfTheOther) {
  const std::string wav = oxe_test::MakeSpeech(dir_.path(), kSpeech, kDeviceRate, "speech");
  ASSERT_FALSE(wav.empty()) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  pa::WavData speech;
  ASSERT_TRUE(pa::ReadWav(wav, &speech));
  pa::Hardware().SetMicrophone(std::make_shared<pa::WavSource>(wav));
  auto speaker = std::make_shared<pa::MemorySink>();
  pa::Hardware().SetSpeaker(speaker);
  pa::DeviceInfo info = pa::DefaultDeviceInfo();
  info.machine = "iPhone16,1";  // a 16 kHz device
  pa::Session().SetDeviceInfo(info);
  pa::Hardware().SetQuantumFrames(kQuantum);

  MEDIA_INIT_PARAMS init;
  memset(&init, 0, sizeof(init));
  init.bAudioEnable = 1;
  ASSERT_EQ(MEDIA_Init(&init), 0u);
  ASSERT_TRUE(CRTCAudio::IsEngineLoaded()) << "the engine started through MEDIA_Init";
  for (std::atomic<uint32_t>& slot : g_ids) {
    uint32_t id = 0;
    ASSERT_EQ(MEDIA_CreateSessionByType(&id, 0), 0u);
    slot.store(id);
  }
  OpenAudio(g_ids[0], kSsrcA, kSsrcB, 1);
  OpenAudio(g_ids[1], kSsrcB, kSsrcA, 0);
  ASSERT_TRUE(media_testing::DrainQueue(kRtcAudioMsgQueue));
  ASSERT_TRUE(Audio(g_ids[0])->IsSendSrtpOn() && Audio(g_ids[1])->IsRecvSrtpOn());

  sender_ = SendingChannel();
  ASSERT_NE(sender_, 0xFFFFFFFFu) << "session A's send stream sends";
  KickProcess();
  // The microphone is allowed (the application's permission).
  ASSERT_EQ(OXE_StartCapture(), 0);
  ASSERT_EQ(pa::Hardware().rate(), kDeviceRate);

  const int64_t total = static_cast<int64_t>(speech.samples.size()) + kDeviceRate;
  while (samplesRun_ < total) {
    ASSERT_TRUE(Step()) << "at sample " << samplesRun_;
  }
  const std::vector<int16_t> played = speaker->Samples();
  pa::WriteWav(dir_.File("played.wav"), kDeviceRate, 1, played);
  {
    std::lock_guard<std::mutex> hold(g_outbox[0].lock);
    EXPECT_GT(g_outbox[0].rtpSent, 100u) << "session A sent its speech as RTP";
  }
  {
    std::lock_guard<std::mutex> hold(g_outbox[1].lock);
    EXPECT_EQ(g_outbox[1].rtpSent, 0u) << "session B sent no audio";
  }
  // Followed window by window: the jitter buffer may trim its delay by a few
  // milliseconds once it has seen the stream.
  const oxe_test::Alignment a = oxe_test::AlignFollowing(
      speech.samples, played, static_cast<size_t>(kDeviceRate), kDeviceRate / 2, kDeviceRate / 50);
  printf("[ measure  ] A to B through MEDIA_RecvPacket with SRTP: delay %.1f ms, NCC %.3f\n",
         a.lag * 1000.0 / kDeviceRate, a.ncc);
  EXPECT_GE(a.ncc, 0.8) << "what B plays is the speech A captured, delayed";
  EXPECT_LT(a.lag, static_cast<size_t>(kDeviceRate / 2)) << "under half a second";
}

}  // namespace
}  // namespace media_call_test

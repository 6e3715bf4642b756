// Sound through the whole engine: speech on the virtual microphone goes
// through the capture chain with the voice enhancement, Opus, the packet
// records of a second channel, its jitter buffer, the mixer and the render
// chain to the virtual loudspeaker; and the acoustic loop, where what the
// loudspeaker plays comes back into the microphone through a room and the
// echo canceller has to take it out of what the channel sends.
#include <stdio.h>
#include <stdlib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opus/opus.h>

#include "audio_engine/engine/oxe_audio.h"
#include "audio_engine/engine/oxe_audio_internal.h"
#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/tests/oxe_call_rig.h"

namespace {

using oxe_test::Align;
using oxe_test::Alignment;
namespace pa = platform::audio;

const char kSpeech[] =
    "The quick brown fox jumps over the lazy dog. A journey of a thousand miles begins with a "
    "single step, and every voice in the meeting should arrive clearly at the other end.";

class OxeDeviceToDeviceTest : public oxe_test::CallRig {
 protected:
  // Plays the speech file through a call at `machine`'s device rate with the
  // codec at `codecRate`; returns what the loudspeaker played.
  void RunCall(const std::string& machine, int32_t deviceRate, int32_t codecRate,
               std::vector<int16_t>* input, std::vector<int16_t>* output) {
    const std::string wav = oxe_test::MakeSpeech(dir_.path(), kSpeech, deviceRate, "speech");
    ASSERT_FALSE(wav.empty()) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
    pa::WavData speech;
    ASSERT_TRUE(pa::ReadWav(wav, &speech));
    ASSERT_EQ(speech.rate, deviceRate);
    *input = speech.samples;
    pa::Hardware().SetMicrophone(std::make_shared<pa::WavSource>(wav));
    auto speaker = std::make_shared<pa::MemorySink>();
    pa::Hardware().SetSpeaker(speaker);

    StartEngine(machine, 256);
    uint32_t sender = 0;
    uint32_t receiver = 0;
    OpenReceiver(codecRate, &receiver);
    OpenSender(codecRate, &sender);
    ASSERT_EQ(OXE_StartSend(static_cast<int32_t>(sender)), 0);
    KickProcess();
    ASSERT_EQ(OXE_StartCapture(), 0) << "the microphone is allowed: the unit gets its input";
    ASSERT_EQ(pa::Hardware().rate(), deviceRate);

    const int64_t total = static_cast<int64_t>(input->size()) + deviceRate;  // + 1 s of tail
    while (samplesRun_ < total) {
      ASSERT_TRUE(StepQuantum(static_cast<int32_t>(receiver))) << "at sample " << samplesRun_;
    }
    *output = speaker->Samples();
    pa::WriteWav(dir_.File("played_" + std::to_string(deviceRate) + ".wav"), deviceRate, 1, *output);
  }
};

struct CallCase {
  const char* name;
  const char* machine;  // decides the device rate
  int32_t deviceRate;
  int32_t codecRate;
};

class OxeCallCaseTest : public OxeDeviceToDeviceTest,
                        public ::testing::WithParamInterface<CallCase> {};

TEST_P(OxeCallCaseTest, SpeechArrivesAtTheLoudspeaker) {
  const CallCase& c = GetParam();
  std::vector<int16_t> input;
  std::vector<int16_t> output;
  RunCall(c.machine, c.deviceRate, c.codecRate, &input, &output);
  ASSERT_FALSE(HasFatalFailure());
  const Alignment a = Align(input, output, static_cast<size_t>(c.deviceRate));
  printf("[ measure  ] %s: mouth-to-ear delay %.1f ms, NCC %.3f\n", c.name,
         a.lag * 1000.0 / c.deviceRate, a.ncc);
  EXPECT_GE(a.ncc, 0.8) << c.name << ": the played speech is the captured speech, delayed";
  EXPECT_GT(a.lag, 0u) << c.name;
  EXPECT_LT(a.lag, static_cast<size_t>(c.deviceRate / 2)) << c.name << ": under half a second";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, OxeCallCaseTest,
    ::testing::Values(CallCase{"44.1 kHz device, 16 kHz Opus", "x86_64", 44100, 16000},
                      CallCase{"44.1 kHz device, 48 kHz Opus", "x86_64", 44100, 48000},
                      CallCase{"16 kHz device, 16 kHz Opus", "iPhone16,1", 16000, 16000}),
    [](const ::testing::TestParamInfo<CallCase>& info) {
      return std::string(info.param.machine[0] == 'x' ? "Device44k" : "Device16k") + "Opus" +
             std::to_string(info.param.codecRate / 1000) + "k";
    });

}  // namespace

// ---- the application's own 48 kHz device, in external mode ----------------------

class OxeExternalDeviceTest : public oxe_test::CallRig {
 protected:
  static void OnPlay(const OXE_PlayData* data) {
    auto* self = static_cast<OxeExternalDeviceTest*>(data->pUser);
    std::lock_guard<std::mutex> hold(self->playedLock_);
    if (data->iSampleRate != 48000 || data->iLength != 960 || data->iKind != 1) ++self->badFrames_;
    self->played_.insert(self->played_.end(), data->psData, data->psData + data->iLength / 2);
  }
  std::mutex playedLock_;
  std::vector<int16_t> played_;
  int32_t badFrames_ = 0;
};

// The render threads of external mode pull twice the jitter buffer's packet
// count per received packet, so how much they pull between two steps depends
// on thread timing: this test checks what is delivered, not its alignment.
TEST_F(OxeExternalDeviceTest, SpeechTravelsBetweenTheApplicationsOwn48kHzDevices) {
  const int32_t rate = 48000;
  const std::string wav = oxe_test::MakeSpeech(dir_.path(), kSpeech, rate, "speech48");
  ASSERT_FALSE(wav.empty()) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  pa::WavData speech;
  ASSERT_TRUE(pa::ReadWav(wav, &speech));
  StartEngine("x86_64", 256);
  for (uint32_t direction : {OXE_DEV_CAPTURE, OXE_DEV_RENDER}) {
    OXE_AudioDeviceParams params;
    memset(&params, 0, sizeof(params));
    params.uiDevDir = direction;
    params.bEnableExternal = 1;  // rate 0: 48 kHz
    ASSERT_EQ(OXE_SetAudioDeviceParams(&params), 0) << "direction " << direction;
  }
  EXPECT_EQ(OXE_Audio_Get()->uiRecAudioRate.load(), 48000u) << "the chain follows the device";
  EXPECT_EQ(OXE_Audio_Get()->uiPlayRate.load(), 48000u);
  ASSERT_EQ(OXE_RegPlayDataCallBack(1, &OxeExternalDeviceTest::OnPlay, this), 0);
  uint32_t receiver = 0;
  uint32_t sender = 0;
  OpenReceiver(48000, &receiver);
  OpenSender(48000, &sender);
  ASSERT_EQ(OXE_StartSend(static_cast<int32_t>(sender)), 0);
  KickProcess();
  const int32_t frame = rate / 100;
  const size_t total = speech.samples.size() + static_cast<size_t>(rate);
  std::vector<int16_t> silence(static_cast<size_t>(frame), 0);
  for (size_t at = 0; at < total; at += static_cast<size_t>(frame)) {
    const bool talking = at + static_cast<size_t>(frame) <= speech.samples.size();
    nowMs_ = kStartMs + static_cast<uint32_t>(at * 1000 / static_cast<size_t>(rate));
    clock_.SetMs(nowMs_);
    ASSERT_EQ(OXE_External_Recording_SendData(talking ? speech.samples.data() + at : silence.data(),
                                              rate, nowMs_, frame),
              0)
        << "at " << at;
    ASSERT_TRUE(Settle());
    Deliver(receiver);
  }
  ASSERT_TRUE(oxe_test::WaitUntil([&] {
    std::lock_guard<std::mutex> hold(playedLock_);
    return played_.size() >= speech.samples.size() / 2;
  }));
  std::lock_guard<std::mutex> hold(playedLock_);
  EXPECT_EQ(badFrames_, 0) << "the application gets 10 ms frames at its 48 kHz";
  const double in = oxe_test::EnergyDb(speech.samples, 0, speech.samples.size());
  const double out = oxe_test::EnergyDb(played_, 0, played_.size());
  printf("[ measure  ] external 48 kHz devices: %zu samples played, level %.1f dB against %.1f dB\n",
         played_.size(), out, in);
  EXPECT_GT(out, in - 20.0) << "the speech reached the application's loudspeaker";
}

// ---- the acoustic loop -----------------------------------------------------------

struct HookRecord {
  std::mutex lock;
  std::vector<int16_t> reference;  // hook point 3
  std::vector<int16_t> mic;        // hook point 4
};
HookRecord g_hookRecord;

class OxeAcousticLoopTest : public oxe_test::CallRig {
 protected:
  struct Result {
    std::vector<int16_t> sent;  // what channel A sent, decoded
    bool aligned = false;
    std::vector<int16_t> reference;
    std::vector<int16_t> mic;
    std::vector<int16_t> played;  // what the loudspeaker played
  };

  // How the application starts its call: the channels first, the
  // microphone allowed afterwards; or the microphone allowed before the
  // channels are made, as the media layer does when the user granted it
  // before the call.
  enum class StartOrder { kChannelsFirst, kMicrophoneFirst };

  // The room, the loudspeaker's record and the hooks, then the call: far-end
  // speech will arrive as Opus packets on channel B and be played; the room
  // brings it back into the microphone; channel A sends what the chain
  // leaves of it.
  void StartCall(StartOrder order) {
    {
      std::lock_guard<std::mutex> hold(g_hookRecord.lock);
      g_hookRecord.reference.clear();
      g_hookRecord.mic.clear();
    }
    links_ = *OXE_EngineLinks_Default();
    links_.pfnADHookTrace = [](uint32_t, int32_t point, const int16_t* data, int32_t samples,
                               int32_t, int32_t) {
      std::lock_guard<std::mutex> hold(g_hookRecord.lock);
      if (point == 3) g_hookRecord.reference.insert(g_hookRecord.reference.end(), data, data + samples);
      if (point == 4) g_hookRecord.mic.insert(g_hookRecord.mic.end(), data, data + samples);
    };
    OXE_EngineLinks_Set(&links_);
    pa::AcousticLoopConfig room;
    room.roomResponse = pa::MakeRoomResponse(kRate, 0.3, 0.3, 0.5, 42);
    room.delaySamples = kRate / 1000 * kRoomDelayMs;
    room.noiseRms = 3.0;
    pa::Hardware().SetAcousticLoop(room);
    speaker_ = std::make_shared<pa::MemorySink>();
    pa::Hardware().SetSpeaker(speaker_);

    StartEngine("iPhone16,1", 256);
    // Before a channel made the stream, the unit has no format and cannot
    // start (the media layer reports that and goes on), but the session has
    // been activated.
    if (order == StartOrder::kMicrophoneFirst) OXE_StartCapture();
    OpenReceiver(kRate, &receiverId_);
    OpenSender(kRate, &senderId_);
    ASSERT_EQ(OXE_StartSend(static_cast<int32_t>(senderId_)), 0);
    KickProcess();
    if (order == StartOrder::kChannelsFirst) {
      ASSERT_EQ(OXE_StartCapture(), 0);
    }
    pa::Main().Drain();  // whatever the session posted has been heard
    ASSERT_NE(OXE_Audio_Get(), nullptr);
  }

  // Far-end packets arrive in real time, 20 ms each, until `untilSample`
  // of the device; `event` runs once, between the quanta, at `eventAt`.
  void Pump(const pa::WavData& far, int64_t untilSample, int64_t eventAt = -1,
            const std::function<void()>& event = nullptr) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &error);
    ASSERT_NE(encoder, nullptr);
    opus_encoder_ctl(encoder, OPUS_SET_BITRATE(32000));
    const int32_t packet = kRate / 50;
    size_t farAt = 0;
    uint32_t farTs = 0;
    uint16_t farSeq = 1;
    int64_t nextPacketAt = 0;
    while (samplesRun_ < untilSample) {
      while (nextPacketAt <= samplesRun_) {
        int16_t pcm[kRate / 50] = {0};
        for (int32_t i = 0; i < packet && farAt < far.samples.size(); ++i) pcm[i] = far.samples[farAt++];
        std::unique_ptr<OXE_Packet> record(new OXE_Packet);
        memset(static_cast<void*>(record.get()), 0, sizeof(OXE_Packet));
        const int len = opus_encode(encoder, pcm, packet, record->aucData, 1500);
        ASSERT_GT(len, 0);
        record->pucPayload = record->aucData;
        record->uiPayloadLen = static_cast<uint32_t>(len);
        record->uiDataLen = static_cast<uint32_t>(len);
        record->ucVersion = 2;
        record->ucPayloadType = 111;
        record->usSeqNum = farSeq++;
        record->uiTimeStamp = farTs;
        farTs += static_cast<uint32_t>(packet);
        record->uiSsrc = 0x4321;
        record->uiArrivalTime = nowMs_;
        record->uiRecvTime = nowMs_;
        record->enPackType = OXE_PACK_RTP;
        ASSERT_EQ(OXE_PacketRecvEX(static_cast<int32_t>(receiverId_), record.get(),
                                   sizeof(OXE_Packet), OXE_PACK_RTP),
                  0);
        nextPacketAt += packet;
      }
      if (event && eventAt >= 0 && samplesRun_ >= eventAt) {
        event();
        eventAt = -1;
      }
      ASSERT_TRUE(StepQuantum(-1)) << "at sample " << samplesRun_;
      std::lock_guard<std::mutex> hold(sentLock_);
      outbox_.clear();  // channel A's packets go nowhere but the record
    }
    opus_encoder_destroy(encoder);
  }

  void Collect(Result* result) {
    OXE_Audio* audio = OXE_Audio_Get();
    result->aligned = audio->pstClkComp != nullptr && audio->pstClkComp->ucAligned.load() == 1;
    result->played = speaker_->Samples();
    int error = 0;
    OpusDecoder* decoder = opus_decoder_create(kRate, 1, &error);
    ASSERT_NE(decoder, nullptr);
    for (const Sent& s : AllSent()) {
      std::vector<int16_t> pcm(static_cast<size_t>(kRate / 10));
      const int n = opus_decode(decoder, s.payload.data(), static_cast<opus_int32>(s.payload.size()),
                                pcm.data(), static_cast<int>(pcm.size()), 0);
      ASSERT_GT(n, 0);
      result->sent.insert(result->sent.end(), pcm.begin(), pcm.begin() + n);
    }
    opus_decoder_destroy(decoder);
    std::lock_guard<std::mutex> hold(g_hookRecord.lock);
    result->reference = g_hookRecord.reference;
    result->mic = g_hookRecord.mic;
  }

  // The whole far file through a call started with the channels first;
  // without `cancel` the echo canceller is switched off once it started.
  void Run(bool cancel, const pa::WavData& far, Result* result) {
    StartCall(StartOrder::kChannelsFirst);
    ASSERT_FALSE(HasFatalFailure());
    if (!cancel) {
      OXE_Audio* audio = OXE_Audio_Get();
      oxe_engine::VqeLock hold(audio);
      ASSERT_EQ(QZ_VQE_SetAECStatus(audio->pstVqeHandle, 0), 0);
    }
    Pump(far, static_cast<int64_t>(far.samples.size()));
    ASSERT_FALSE(HasFatalFailure());
    Collect(result);
  }

  bool FarSpeech(pa::WavData* far) {
    const std::string text = std::string(kSpeech) + " " + kSpeech;
    const std::string wav = oxe_test::MakeSpeech(dir_.path(), text, kRate, "far");
    return !wav.empty() && pa::ReadWav(wav, far);
  }

  static constexpr int32_t kRate = 16000;
  static constexpr int32_t kRoomDelayMs = 50;
  OXE_EngineLinks links_;
  std::shared_ptr<pa::MemorySink> speaker_;
  uint32_t receiverId_ = 0;
  uint32_t senderId_ = 0;
};

TEST_F(OxeAcousticLoopTest, EchoCancellationTakesTheRoomOutOfWhatIsSent) {
  pa::WavData far;
  ASSERT_TRUE(FarSpeech(&far)) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  far.samples.resize(static_cast<size_t>(10 * kRate));  // a 10 s file
  Result on;
  Run(true, far, &on);
  ASSERT_FALSE(HasFatalFailure());
  Result off;
  TearDown();
  SetUp();
  Run(false, far, &off);
  ASSERT_FALSE(HasFatalFailure());
  const size_t half = static_cast<size_t>(5 * kRate);
  const size_t end = static_cast<size_t>(10 * kRate);
  const double echoOn = oxe_test::EnergyDb(on.sent, half, end);
  const double echoOff = oxe_test::EnergyDb(off.sent, half, end);
  // Where the microphone hears the loudspeaker, where the reference read
  // trails it, and the difference the canceller has to model.
  const size_t maxLag = kRate / 5;
  const oxe_test::Alignment acoustic = oxe_test::Align(on.played, on.mic, maxLag);
  const oxe_test::Alignment trailing = oxe_test::Align(on.played, on.reference, maxLag);
  const oxe_test::Alignment residual = oxe_test::Align(on.reference, on.mic, maxLag);
  printf("[ measure  ] echo sent, last 5 s: %.1f dB with cancellation, %.1f dB without: %.1f dB less\n",
         echoOn, echoOff, echoOff - echoOn);
  printf("[ measure  ] loudspeaker to microphone %.1f ms, reference trails the loudspeaker by %.1f ms, "
         "reference to microphone peaks at %.1f ms\n",
         acoustic.lag * 1000.0 / kRate, trailing.lag * 1000.0 / kRate, residual.lag * 1000.0 / kRate);
  EXPECT_GE(echoOff - echoOn, 25.0) << "cancellation removes at least 25 dB of echo";
  EXPECT_TRUE(on.aligned) << "the echo reference reached its alignment";
  EXPECT_NEAR(static_cast<double>(residual.lag),
              static_cast<double>(acoustic.lag) - static_cast<double>(trailing.lag), kRate / 1000.0)
      << "hook points 3 and 4 line up at the acoustic delay less the reference's lag";
  EXPECT_GT(residual.lag, 0u) << "the microphone hears the reference after it is read";
}

// Every call sends what its microphone hears with the room's echo taken
// out, from its start: whatever order the application starts it in, in a
// later call of the same process (whose audio session posts no route
// change any more), and through an interruption or a reset of the media
// services in the call.
TEST_F(OxeAcousticLoopTest, CancellationRunsFromTheStartOfEveryCall) {
  pa::WavData far;
  ASSERT_TRUE(FarSpeech(&far)) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  enum class Event { kNone, kInterruption, kMediaServicesReset };
  struct Case {
    const char* name;
    StartOrder order;
    bool laterCall;  // another call ran before it in the process
    Event event;     // one second into the call
  };
  const Case cases[] = {
      {"the microphone allowed before the channels", StartOrder::kMicrophoneFirst, false,
       Event::kNone},
      {"a later call of the process", StartOrder::kChannelsFirst, true, Event::kNone},
      {"a later call, the microphone first", StartOrder::kMicrophoneFirst, true, Event::kNone},
      {"an interruption in the call", StartOrder::kChannelsFirst, false, Event::kInterruption},
      {"the media services reset in the call", StartOrder::kChannelsFirst, false,
       Event::kMediaServicesReset},
  };
  const std::function<void()> events[] = {
      nullptr,
      [] {
        pa::Session().BeginInterruption();
        pa::Main().Drain();
        pa::Session().EndInterruption(true);
        pa::Main().Drain();
      },
      [] {
        pa::Session().ResetMediaServices();
        pa::Main().Drain();
      },
  };
  bool first = true;
  for (const Case& c : cases) {
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    if (c.laterCall) {
      StartCall(c.order);
      ASSERT_FALSE(HasFatalFailure()) << c.name;
      Pump(far, kRate / 2);
      NextCallInSameProcess();
    }
    StartCall(c.order);
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    Pump(far, 3 * kRate, kRate, events[static_cast<int>(c.event)]);
    ASSERT_FALSE(HasFatalFailure()) << c.name;
    Result r;
    Collect(&r);
    // The echo sent over the call's last second and a half, under what the
    // loudspeaker played then (the room alone takes 6 dB).
    const size_t from = static_cast<size_t>(3 * kRate / 2);
    const size_t to = static_cast<size_t>(3 * kRate);
    const double below = oxe_test::EnergyDb(r.played, from, to) - oxe_test::EnergyDb(r.sent, from, to);
    printf("[ measure  ] %s: echo sent %.1f dB under the loudspeaker\n", c.name, below);
    EXPECT_GE(below, 30.0) << c.name << ": the echo canceller runs";
  }
}

// ---- real-time mode ---------------------------------------------------------------

namespace {

// The same call with the device paced by the monotonic clock and the engine's
// threads waiting as they normally do: the test only carries packets across
// and waits (with a generous deadline) for the tone to come out.
TEST_F(OxeDeviceToDeviceTest, RealTimeModeRunsTheCallOnItsOwn) {
  OXE_EngineRun_SetProcessWait(nullptr, nullptr);
  oxe_test::FakeClock::Uninstall();
  pa::Hardware().SetMode(pa::ClockMode::kRealTime);
  pa::Hardware().SetMicrophone(std::make_shared<pa::ToneSource>(440.0, 8000.0));
  auto speaker = std::make_shared<pa::MemorySink>();
  pa::Hardware().SetSpeaker(speaker);
  StartEngine("iPhone16,1", 160);
  uint32_t receiver = 0;
  uint32_t sender = 0;
  OpenReceiver(16000, &receiver);
  OpenSender(16000, &sender);
  ASSERT_EQ(OXE_StartSend(static_cast<int32_t>(sender)), 0);
  ASSERT_EQ(OXE_StartCapture(), 0);
  const bool heard = oxe_test::WaitUntil([&] {
    nowMs_ = OXE_OS_GetTickMs();
    Deliver(receiver);
    const std::vector<int16_t> played = speaker->Samples();
    int32_t loud = 0;
    for (size_t i = played.size() > 1600 ? played.size() - 1600 : 0; i < played.size(); ++i) {
      loud += std::abs(played[i]) > 1000 ? 1 : 0;
    }
    return loud > 400;
  });
  EXPECT_TRUE(heard) << "the tone went round the call without stepping";
  EXPECT_GT(pa::Hardware().captureCallbacks(), 0u);
  EXPECT_GT(AllSent().size(), 0u);
}

}  // namespace

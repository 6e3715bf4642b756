// Sound through the whole engine: speech on the virtual microphone goes
// through the capture chain with the voice enhancement, Opus, the packet
// records of a second channel, its jitter buffer, the mixer and the render
// chain to the virtual loudspeaker; and the acoustic loop, where what the
// loudspeaker plays comes back into the microphone through a room and the
// echo canceller has to take it out of what the channel sends.
#include <stdio.h>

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

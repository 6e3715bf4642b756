// The output stage inside the core's frame: level control, conversion,
// dynamic range control, limiter or saturation, volume.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/drc/audio_vqe_voice_drc.h"
#include "voice_enhance/drc/audio_vqe_voice_limiter.h"
#include "voice_enhance/olc/audio_vqe_voice_agc.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace audio_vqe_voice_output_test {
namespace {

AudioVqeVoiceParam UpRecord() {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = 16000;
  return p;
}

// The shared test core, expected to initialise, run in 160-sample frames.
class Core : public vqe_test::AudioVqeVoiceTestCore {
 public:
  explicit Core(const AudioVqeVoiceParam& p) : AudioVqeVoiceTestCore(p) { EXPECT_EQ(init(), 0); }
  std::vector<int16_t> Process(const std::vector<int16_t>& input) {
    return AudioVqeVoiceTestCore::Process(input, 160);
  }
};

std::vector<int16_t> Tone(size_t samples, double amp, double freq = 500.0) {
  std::vector<int16_t> x(samples);
  for (size_t i = 0; i < samples; ++i) {
    x[i] = static_cast<int16_t>(std::lround(amp * std::sin(2.0 * M_PI * freq * i / 16000.0)));
  }
  return x;
}

int PeakOf(const std::vector<int16_t>& x, size_t from) {
  int p = 0;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, std::abs(static_cast<int>(x[i])));
  return p;
}

// Microphone gain 32x drives the float output far beyond 16 bits: without
// the dynamic range control and the limiter it saturates (never wraps); the
// limiter holds its ceiling instead.
TEST(OutputStage, SaturationAndLimiterCeiling) {
  AudioVqeVoiceParam p = UpRecord();
  p.gainSwitch = 1;
  p.gain = 3200;
  Core plain(p);
  const std::vector<int16_t> in = Tone(160 * 30, 8000.0);
  const std::vector<int16_t> out = plain.Process(in);
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
  for (size_t i = 640; i < out.size(); ++i) {
    if (std::abs(in[i - 320]) > 2000) {
      ASSERT_EQ(out[i] > 0, in[i - 320] > 0) << "wrapped at " << i;
    }
  }
  p.limiterSwitch = 1;
  Core limited(p);
  const std::vector<int16_t> lim = limited.Process(in);
  EXPECT_LE(PeakOf(lim, 160 * 10), std::lround(std::pow(10.0, -1.0 / 40.0) * 32768.0) + 1);
  EXPECT_GT(PeakOf(lim, 160 * 10), 30000);
}

// Switched on with curves and settings that change nothing, the stages keep
// the switched-off output bit for bit.
TEST(OutputStage, NeutralStagesKeepThePassThrough) {
  const std::vector<int16_t> in = Tone(160 * 20, 6000.0, 730.0);
  Core off(UpRecord());
  const std::vector<int16_t> ref = off.Process(in);
  AudioVqeVoiceParam p = UpRecord();
  p.drcSwitch = 1;
  const int16_t identity[6] = {0, -160, -320, -480, -960, -1440};
  std::memcpy(p.drcBlock + 8, identity, sizeof(identity));
  std::memcpy(p.drcBlock + 20, identity, sizeof(identity));
  Core drc(p);
  EXPECT_EQ(drc.Process(in), ref);
}

// Without a VAD every frame is non-speech: the level control never
// amplifies.
TEST(OutputStage, LevelControlWithoutSpeechNeverAmplifies) {
  AudioVqeVoiceParam p = UpRecord();
  p.olcSwitch = 1;
  Core c(p);
  // A 3 kHz tone leaves the VAD's low bins empty, so no frame counts as
  // speech (a loud 500 Hz tone would).
  const std::vector<int16_t> in = Tone(160 * 40, 2000.0, 3000.0);
  const std::vector<int16_t> out = c.Process(in);
  EXPECT_LE(PeakOf(out, 0), PeakOf(in, 0) + 1);
  EXPECT_GT(PeakOf(out, 160 * 20), 1500);
}

std::vector<OXE_VqeNotify>* g_reports = nullptr;
std::vector<AudioVqeVoiceAgcReport>* g_records = nullptr;
void Collect(const OXE_VqeNotify* n) {
  if (g_reports == nullptr || n->type != OXE_VQE_NOTIFY_AGC_REPORT) return;
  g_reports->push_back(*n);
  g_records->push_back(*static_cast<const AudioVqeVoiceAgcReport*>(n->value));
}

TEST(OutputStage, TriggerReportsEveryTwentyFrames) {
  std::vector<OXE_VqeNotify> reports;
  std::vector<AudioVqeVoiceAgcReport> records;
  g_reports = &reports;
  g_records = &records;
  AudioVqeVoiceSetNotifyCallback(Collect);
  AudioVqeVoiceParam p = UpRecord();
  p.olcTrigger = 1;
  Core c(p);
  c.Process(Tone(160 * 60, 3000.0));
  EXPECT_EQ(reports.size(), 3u);
  ASSERT_FALSE(records.empty());
  EXPECT_GT(records.back().gain, 0.1f);
  AudioVqeVoiceSetNotifyCallback(nullptr);
  g_reports = nullptr;
  g_records = nullptr;
}

// A damaged stage ends the frame with the stage's code minus its base.
TEST(OutputStage, StageCodesCarryTheirBases) {
  AudioVqeVoiceParam p = UpRecord();
  p.olcSwitch = 1;
  p.drcSwitch = 1;
  p.limiterSwitch = 1;
  {
    Core c(p);
    ASSERT_EQ(c.Apply(), 0);
    c.module<AudioVqeVoiceAgc>(kAudioVqeVoiceModOlc)->channel[0]->guard2 = 0;
    EXPECT_EQ(c.Apply(), -56 - kAudioVqeVoiceOlcBase);
  }
  {
    Core c(p);
    ASSERT_EQ(c.Apply(), 0);
    c.module<AudioVqeVoiceDrc>(kAudioVqeVoiceModDrc)->channel[0]->guard1 = 0;
    EXPECT_EQ(c.Apply(), -45 - kAudioVqeVoiceDrcBase);
  }
  {
    Core c(p);
    ASSERT_EQ(c.Apply(), 0);
    c.module<AudioVqeVoiceLimiter>(kAudioVqeVoiceModLimiter)->channel[0]->guard1 = 0;
    EXPECT_EQ(c.Apply(), -28 - kAudioVqeVoiceLimiterBase);
  }
  // The record's own blocks are checked when it is applied.
  p.limiterBlock[0] = 3;
  AudioVqeVoiceSize size{};
  ASSERT_EQ(AudioVqeVoiceGetSize(&size, &p), 0);
  std::vector<uint8_t> mem(size.stateBytes);
  alignas(8) AudioVqeVoiceFrameInfo info{};
  EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p),
            -21 - kAudioVqeVoiceLimiterBase);
}

// A core built with the compressor and limiter off has no objects for them;
// switching them on later leaves the frames running as before.
TEST(OutputStage, StagesSwitchedOnWithoutObjectsRunAsOff) {
  AudioVqeVoiceParam p = UpRecord();
  p.gainSwitch = 1;
  p.gain = 3200;
  Core off(p);
  Core later(p);
  AudioVqeVoiceParam on = p;
  on.drcSwitch = 1;
  on.limiterSwitch = 1;
  ASSERT_EQ(AudioVqeVoiceSetParam(reinterpret_cast<uint8_t*>(later.state()), &on), 0);
  EXPECT_EQ(later.state()->sw.drc, 1);
  const std::vector<int16_t> in = Tone(160 * 10, 8000.0);
  EXPECT_EQ(later.Process(in), off.Process(in));
}

TEST(OutputStage, NoAllocationPerFrame) {
  for (int8_t trigger : {0, 1}) {
    AudioVqeVoiceParam p = UpRecord();
    p.olcSwitch = 1;
    p.drcSwitch = 1;
    p.limiterSwitch = 1;
    p.olcTrigger = trigger;
    Core c(p);
    ASSERT_EQ(c.Apply(), 0);
    rtc_testing::AllocScope scope;
    for (int i = 0; i < 40; ++i) ASSERT_EQ(c.Apply(), 0);
    EXPECT_EQ(scope.Count(), 0u) << "trigger " << int{trigger};
  }
}

}  // namespace
}  // namespace audio_vqe_voice_output_test

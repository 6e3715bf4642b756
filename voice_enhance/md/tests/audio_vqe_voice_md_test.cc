// Music detector: driven directly on its memory (as the band split fills
// it) for the probabilities it gives, its invalid-frame and NaN handling and
// its tracker, and through the core for where it runs.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/md/audio_vqe_voice_mlp_md_api.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace audio_vqe_voice_md_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The detector on a state of its own, fed 480 samples per frame.
class Detector {
 public:
  // Both buffers are built from 64-bit words, which gives the state 8-byte alignment, and sizeof /
  // 8 + 1 rounds up so that they are never short. No core initialisation runs here: the state is
  // all zeros except for the one module entry that points to the detector.
  Detector() : stateMem_(sizeof(AudioVqeVoiceState) / 8 + 1, 0), scratch_(4096, 0) {
    EXPECT_EQ(AudioVqeVoiceMlpInit(&det_), 0);
    state()->module[kAudioVqeVoiceModMusic] = &det_;
  }
  AudioVqeVoiceState* state() { return reinterpret_cast<AudioVqeVoiceState*>(stateMem_.data()); }
  AudioVqeVoiceMusicDetector& det() { return det_; }
  // One frame; answers the frame's music probability.
  float Feed(const float* x) {
    // The window holds 720 samples: the last 240 of the previous window slide to the front and the
    // 480 new ones follow. The slide has to come first, because the copy overwrites positions 240
    // to 719.
    float* mem = state()->musicMemory;
    std::memmove(mem, mem + 480, 240 * sizeof(float));
    std::memcpy(mem + 240, x, 480 * sizeof(float));
    // Clearing the frame record first means that the probability answered below cannot be left
    // over from the previous frame.
    std::memset(&work_, 0, sizeof(work_));
    EXPECT_EQ(AudioVqeVoiceMlpApply(state(), &work_, scratch_.data()), 0);
    return work_.musicProb;
  }
  const AudioVqeVoiceFrame& work() const { return work_; }

 private:
  std::vector<uint64_t> stateMem_;
  // The state keeps a pointer to this member, so a Detector has to stay where it was built; a
  // copy's state would still point to the detector of the source.
  alignas(8) AudioVqeVoiceMusicDetector det_;
  alignas(8) AudioVqeVoiceFrame work_{};
  std::vector<uint64_t> scratch_;
};

using Signal = std::vector<float>;

// Four steady partials, far enough apart for the 94 Hz bins to resolve.
Signal Chord(size_t n) {
  Signal x(n);
  const double f[] = {1000.0, 1500.0, 2250.0, 3375.0};
  for (size_t t = 0; t < n; ++t) {
    double v = 0.0;
    // Four partials of 2500 add up to 10000 at most, which stays inside the 16-bit sample range.
    for (double hz : f) v += 2500.0 * std::sin(2.0 * kPi * hz * t / 48000.0);
    x[t] = static_cast<float>(v);
  }
  return x;
}

Signal Noise(size_t n, float amp) {
  // The fixed seed repeats the same noise on every run, so the probability bounds are tested on
  // one known signal.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-amp, amp);
  Signal x(n);
  for (float& v : x) v = u(rng);
  return x;
}

// Feeds `frames` frames of x; answers the last frame's probability.
float FeedFrames(Detector& d, const Signal& x, int frames) {
  float p = 0.0f;
  // The offset wraps at size - 480 so that a whole frame can be read from any start: with 48000
  // samples the last start is 47040, and frame 99 begins at 0 again. x must be longer than 480
  // samples, as a length of exactly 480 would make this a modulo by zero. Each call starts again
  // at the beginning of x.
  for (int f = 0; f < frames; ++f) p = d.Feed(x.data() + (f * 480) % (x.size() - 480));
  return p;
}

TEST(VqeMusicDetector, NetworkRowsSitOnTheirFeatures) {
  const float* w = kAudioVqeVoiceMdNetwork;
  // A hidden unit's row takes 26 values, its bias and then 25 input weights, so hidden(2, 20)
  // reads w[2 * 26 + 1 + 20] = w[73].
  auto hidden = [&](int unit, int input) { return w[unit * 26 + 1 + input]; };
  EXPECT_EQ(w[0], -0.094113f) << "first hidden neuron's bias";
  EXPECT_EQ(hidden(0, 2), -0.193930f);
  EXPECT_EQ(hidden(1, 24), 5.0f) << "pause unit on the low-energy count";
  EXPECT_EQ(hidden(2, 20), 6.0f) << "tonal unit on tonality";
  EXPECT_EQ(hidden(2, 22), 2.0f) << "tonal unit on stationarity";
  for (int u = 3; u <= 5; ++u) EXPECT_EQ(hidden(u, 22), 500.0f) << "activity unit " << u;
  // The output rows follow the 15 hidden rows, from index 390. Each has 16 values, a bias and 15
  // weights, so the second row starts at out[16] and its weight for hidden unit 3 is out[16 + 1 +
  // 3].
  const float* out = w + 15 * 26;
  EXPECT_EQ(out[0], -0.381439f);
  EXPECT_EQ(out[3], 2.938780f);
  EXPECT_EQ(out[16], -9.907120f);
  EXPECT_EQ(out[19], -2.049540f);
  EXPECT_EQ(out[16 + 4], 7.0f) << "activity output on hidden 3";
}

TEST(VqeMusicDetector, ChordReadsAsMusicNoiseAndSilenceDoNot) {
  const struct {
    const char* name;
    Signal x;
    float lo, hi;
  } cases[] = {
      {"chord", Chord(48000), 0.7f, 1.0f},
      {"white noise", Noise(48000, 3000.0f), 0.0f, 0.3f},
  };
  for (const auto& c : cases) {
    // A new detector for each case keeps the tracker and the confidence counters of one signal out
    // of the next. At 480 samples per frame, 600 frames are six seconds at 48 kHz.
    Detector d;
    const float p = FeedFrames(d, c.x, 600);
    EXPECT_GE(p, c.lo) << c.name;
    EXPECT_LE(p, c.hi) << c.name;
    EXPECT_EQ(d.det().featuresValid, 1) << c.name;
  }
  Detector silent;
  const Signal zero(48000, 0.0f);
  const float p = FeedFrames(silent, zero, 50);
  EXPECT_EQ(silent.det().featuresValid, 1) << "silence is a valid frame";
  // For silence only the range of the probability is required, not a side; what matters is that
  // the frame counts as valid while both counters stay at 0.
  EXPECT_TRUE(p >= 0.0f && p <= 1.0f) << p;
  EXPECT_EQ(silent.det().musicCount, 0) << "an inactive frame leaves the counters";
  EXPECT_EQ(silent.det().speechCount, 0);
}

TEST(VqeMusicDetector, QuietFramesLeaveTheConfidenceCounters) {
  Detector d;
  FeedFrames(d, Chord(48000), 400);
  ASSERT_GT(d.det().musicCount, 0) << "the chord built music confidence";
  // The energy ring remembers the chord for eight frames.
  FeedFrames(d, Signal(48000, 0.0f), 10);
  // The counters are read after ten silent frames, two more than the ring holds, so the chord can
  // no longer move them and any later change would come from silence.
  const int32_t music = d.det().musicCount;
  const int32_t speech = d.det().speechCount;
  FeedFrames(d, Signal(48000, 0.0f), 30);
  EXPECT_EQ(d.det().musicCount, music) << "silence has low activity";
  EXPECT_EQ(d.det().speechCount, speech);
}

TEST(VqeMusicDetector, TrackerRestartsDuringTheFirstFourFrames) {
  const Signal x = Chord(48000);
  // Both detectors get the same samples, so their arithmetic is identical and exact comparison is
  // allowed. Only the value written into b can make them differ.
  Detector a, b;
  for (int f = 0; f < 2; ++f) {
    a.Feed(x.data() + f * 480);
    b.Feed(x.data() + f * 480);
  }
  b.det().musicProb = 0.123f;  // forgotten: frame 3 starts from 0.5 again
  a.Feed(x.data() + 960);
  b.Feed(x.data() + 960);
  EXPECT_EQ(a.det().musicProb, b.det().musicProb) << "frame 3 restarts from 0.5";
  // Frame 4 is fed to both before b is changed again, so the second overwrite is the first one
  // that no restart wipes out.
  a.Feed(x.data() + 1440);
  b.Feed(x.data() + 1440);
  b.det().musicProb = 0.123f;  // after frame 4 the tracker keeps its value
  a.Feed(x.data() + 1920);
  b.Feed(x.data() + 1920);
  EXPECT_NE(a.det().musicProb, b.det().musicProb) << "frame 5 continues from the tracked value";
}

// The log callback has no context argument, so the capture target has to be a global. It points to
// a vector local to the test and is set back to null before that vector goes; while it is null,
// lines are dropped.
std::vector<std::string>* g_lines = nullptr;
void Capture(uint32_t, const char* line) {
  if (g_lines != nullptr) g_lines->push_back(line);
}

TEST(VqeMusicDetector, NaNInputIsLoggedAndGivesTheInvalidProbability) {
  std::vector<std::string> lines;
  g_lines = &lines;
  AudioVqeVoiceLogSetConfig(kAudioVqeVoiceLogWarning, Capture);
  Detector d;
  const Signal x = Chord(48000);
  FeedFrames(d, x, 20);
  const int32_t frames = d.det().frameCounter;
  Signal bad(x.begin(), x.begin() + 480);
  // One NaN sample is enough to spoil the transform. It lands at position 340 of the window, and
  // just 480 to 719 survive the next slide, so the first good frame already pushes it out; a NaN
  // among the last 240 samples would stay for one frame more.
  bad[100] = std::nanf("");
  EXPECT_EQ(d.Feed(bad.data()), kAudioVqeVoiceMdInvalidProb);
  EXPECT_EQ(d.det().featuresValid, 0);
  EXPECT_EQ(d.det().frameCounter, frames) << "an invalid frame is not counted";
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("fft for mlp music detection is nan."), std::string::npos) << lines[0];
  AudioVqeVoiceLogSetConfig(0, nullptr);
  g_lines = nullptr;

  // Once the NaN has left the memory, the detector works on, its phase
  // memory unharmed.
  d.Feed(x.data());
  const float p = d.Feed(x.data() + 480);
  EXPECT_EQ(d.det().featuresValid, 1);
  EXPECT_FALSE(std::isnan(p));
  for (int k = 1; k < 256; ++k) ASSERT_FALSE(std::isnan(d.det().phase[k])) << "bin " << k;
}

TEST(VqeMusicDetector, LoudBandEnergyIsInvalid) {
  Detector d;
  Signal x(480);
  // The frame holds exactly ten periods of 1000 Hz, so feeding it twice joins without a jump, and
  // the second call sees a window filled entirely with the tone.
  for (size_t t = 0; t < x.size(); ++t) {
    x[t] = static_cast<float>(3e6 * std::sin(2.0 * kPi * 1000.0 * t / 48000.0));
  }
  // Far beyond 16-bit samples: a band's energy reaches 1e9.
  d.Feed(x.data());
  EXPECT_EQ(d.Feed(x.data()), kAudioVqeVoiceMdInvalidProb);
}

TEST(VqeMusicDetector, ResultCodes) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  uint32_t size = 0;
  // The buffer is 8-byte aligned, so raw + 2 is misaligned for a 32-bit value and raw + 4 for the
  // 8-byte aligned structures. Each pointer argument has one code for null and another for
  // misalignment.
  alignas(8) uint8_t raw[64] = {};
  EXPECT_EQ(AudioVqeVoiceMlpGetSize(&p, nullptr), -8);
  EXPECT_EQ(AudioVqeVoiceMlpGetSize(&p, reinterpret_cast<uint32_t*>(raw + 2)), -9);
  EXPECT_EQ(AudioVqeVoiceMlpGetSize(nullptr, &size), -10);
  EXPECT_EQ(AudioVqeVoiceMlpGetSize(reinterpret_cast<AudioVqeVoiceParam*>(raw + 4), &size), -11);
  EXPECT_EQ(AudioVqeVoiceMlpGetSize(&p, &size), 0);
  EXPECT_EQ(size, 6576u);
  EXPECT_EQ(AudioVqeVoiceMlpInit(reinterpret_cast<AudioVqeVoiceMusicDetector*>(raw + 4)), -7);
  alignas(8) AudioVqeVoiceMusicDetector det;
  alignas(8) static AudioVqeVoiceFrame work;
  EXPECT_EQ(AudioVqeVoiceMlpApplyCheck(nullptr, &work), -20);
  EXPECT_EQ(AudioVqeVoiceMlpApplyCheck(
                reinterpret_cast<const AudioVqeVoiceMusicDetector*>(raw + 4), &work), -21);
  EXPECT_EQ(AudioVqeVoiceMlpApplyCheck(&det, nullptr), -22);
  EXPECT_EQ(AudioVqeVoiceMlpApplyCheck(
                &det, reinterpret_cast<const AudioVqeVoiceFrame*>(raw + 4)), -23);
}

// Through the core: the detector runs only at 48 kHz with its switch on.
TEST(VqeMusicDetector, RunsOnlyAtFortyEightKilohertzWithItsSwitch) {
  const struct {
    const char* name;
    uint32_t rate;
    uint8_t sw;
    bool runs;
  } cases[] = {{"48 kHz, on", 48000, 1, true},
               {"48 kHz, off", 48000, 0, false},
               {"16 kHz, on", 16000, 1, false}};
  for (const auto& k : cases) {
    AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
    p.upSampleRate = k.rate;
    p.mdSwitch = k.sw;
    vqe_test::AudioVqeVoiceTestCore c(p);
    ASSERT_EQ(c.init(), 0) << k.name;
    // The microphone buffer is filled once and the same frame is applied five times, with a tone
    // well above silence.
    for (uint32_t i = 0; i < c.frame(); ++i) {
      c.mic()[i] = static_cast<int16_t>(3000.0 * std::sin(0.05 * i));
    }
    for (int f = 0; f < 5; ++f) ASSERT_EQ(c.Apply(), 0) << k.name;
    auto* det = c.module<AudioVqeVoiceMusicDetector>(kAudioVqeVoiceModMusic);
    ASSERT_NE(det, nullptr) << k.name;
    // A count of 5 also shows that each frame was valid, since invalid ones are not counted. The
    // module exists in all three cases; when the detector does not run, its counter just stays at
    // 0.
    EXPECT_EQ(det->frameCounter, k.runs ? 5 : 0) << k.name;
  }
}

}  // namespace
}  // namespace audio_vqe_voice_md_test

// PMWF noise reduction and the VAD: set-up sizes and refusals, the VAD's
// level rule and hangover, harmonic analysis on a voiced spectrum, the noise
// estimate's warm-up, music protection levels, the two-microphone filter's
// numeric safety, and noise reduction through the whole core.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/pmwf/audio_vqe_voice_pmwf.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace audio_vqe_voice_pmwf_test {
namespace {

// Changes only the rate, the FFT size and the two switches of the default up record, so the other
// values a test runs with are those defaults. A 48 kHz rate gives the object three band states
// instead of one.
AudioVqeVoiceParam Record(uint32_t rate, uint16_t fft = 512) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = rate;
  p.upFftSize = fft;
  p.pmwfSwitch = 1;
  p.ainrSwitch = 0;
  return p;
}

// One PMWF object driven directly with hand-made spectra in a frame record.
class Stage {
 public:
  // Runs the set-up in the order the module demands: size, zeroed memory, Init, then SetParam,
  // which is refused with -62 on memory that Init has not seen. init() returns the first code that
  // is not 0, so a test checks it before touching the object.
  explicit Stage(const AudioVqeVoiceParam& p) : param_(p) {
    uint32_t bytes = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoicePmwfGetSize(&param_, &bytes, &scratch, 0), 0);
    mem_.assign(bytes / 8 + 1, 0);
    // The size query reports 0 scratch bytes, so the work memory is sized by a separate function.
    // Dividing by 8 and adding 1 rounds up to whole 64-bit words, which also keeps the buffer
    // 8-byte aligned.
    scratch_.assign(AudioVqeVoicePmwfScratchNeed(p.upFftSize) / 8 + 1, 0);
    init_ = AudioVqeVoicePmwfInit(mem_.data(), &param_, 0);
    if (init_ == 0) init_ = AudioVqeVoicePmwfSetParam(mem_.data(), &param_, param_.pmwfBlock, 0);
    const uint32_t n = p.upFftSize;
    for (int m = 0; m < 2; ++m) {
      for (int b = 0; b < 3; ++b) {
        // n + 2 floats hold n / 2 + 1 complex bins as real and imaginary pairs. With n = 512 that
        // is 514 floats for bins 0 to 256, the last bin at indices 512 and 513.
        spec_[m][b].assign(n + 2, 0.0f);
        alt_[m][b].assign(n + 2, 0.0f);
        // Slots run band by band within a microphone: band 0 of the second microphone is three
        // slots after band 0 of the first.
        work_.slot[kAudioVqeVoiceMicSlot + 3 * m + b] = spec_[m][b].data();
        work_.slot[kAudioVqeVoiceAltSlot + 3 * m + b] = alt_[m][b].data();
      }
    }
    for (int g = 0; g < kAudioVqeVoiceGainArrays; ++g) {
      gains_[g].assign(n + 2, 1.0f);
      work_.gain[g] = gains_[g].data();
    }
    work_.bandSplit = p.upSampleRate == 48000 ? 1 : 0;
  }
  int32_t init() const { return init_; }
  void* object() { return mem_.data(); }
  AudioVqeVoicePmwfBand* band(int b) { return static_cast<AudioVqeVoicePmwf*>(object())->band[b]; }
  float* mic(int m = 0, int b = 0) { return spec_[m][b].data(); }
  AudioVqeVoiceFrame& work() { return work_; }
  AudioVqeVoiceFrameInfo& info() { return info_; }
  // Spectrum set 0 makes the VAD read the microphone slots, the ones mic() fills, and not the
  // alternative slots.
  float Vad() { return AudioVqeVoiceVad(object(), &work_, 0, scratch_.data()); }
  // Runs on the same work record as Vad(), in place: the result replaces the spectrum that mic()
  // returns, so a test that compares input and output copies the input first.
  int32_t Apply(int16_t mics = 1, int32_t echo = 0) {
    const AudioVqeVoicePmwfFrame f{&work_, 0, mics, 0, echo};
    return AudioVqeVoicePmwfApply(object(), &f, &info_, scratch_.data(),
                                  static_cast<uint32_t>(scratch_.size() * 8));
  }

 private:
  AudioVqeVoiceParam param_;
  std::vector<uint64_t> mem_, scratch_;
  // work_ holds raw pointers into these vectors. They must not be resized after the constructor,
  // and a copied Stage would still point at the buffers of its source.
  std::vector<float> spec_[2][3], alt_[2][3], gains_[kAudioVqeVoiceGainArrays];
  alignas(8) AudioVqeVoiceFrame work_{};
  alignas(8) AudioVqeVoiceFrameInfo info_{};
  int32_t init_ = -1;
};

// A spectrum whose bins 3..24 hold `sum` in power: bins 10 and 11 carry
// a and sqrt(sum - a^2) (a = 30000 keeps 90 dB exact in floats).
void LowLevel(float* x, uint32_t n, double sum) {
  // Indices 20 and 22 are the real parts of bins 10 and 11. For sum = 1e9, a = 30000 gives 9e8 and
  // bin 11 gets 10000 for the remaining 1e8, a level of 90 dB. For sum = 1e5 bin 10 carries
  // practically all of it, 50 dB.
  std::fill(x, x + n + 2, 0.0f);
  const double a = std::min(30000.0, std::sqrt(sum));
  x[20] = static_cast<float>(a);
  // Squaring a rounded root can land slightly above sum; the lower limit of 0 keeps the square
  // root from returning NaN.
  x[22] = static_cast<float>(std::sqrt(std::max(sum - a * a, 0.0)));
}

TEST(PmwfSetUp, SizesAndRefusals) {
  struct Case {
    const char* name;
    uint32_t rate;
    uint16_t fft;
    uint32_t bytes;
  };
  // The object is 64 bytes plus one block per band state, and 48 kHz has three bands: 3 * 178960 +
  // 64 = 536944 bytes at FFT 512.
  const Case cases[] = {{"16 kHz, FFT 512", 16000, 512, 178960 + 64},
                        {"48 kHz, FFT 512", 48000, 512, 3 * 178960 + 64},
                        {"16 kHz, FFT 1024", 16000, 1024, 289632 + 64},
                        {"48 kHz, FFT 1024", 48000, 1024, 3 * 289632 + 64}};
  for (const Case& c : cases) {
    const AudioVqeVoiceParam p = Record(c.rate, c.fft);
    // scratch starts at 7 so that the 0 expected below proves the call wrote it.
    uint32_t bytes = 0, scratch = 7;
    ASSERT_EQ(AudioVqeVoicePmwfGetSize(&p, &bytes, &scratch, 0), 0) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
    EXPECT_EQ(scratch, 0u) << c.name;
    Stage s(p);
    EXPECT_EQ(s.init(), 0) << c.name;
    EXPECT_EQ(s.band(0)->magic, kAudioVqeVoicePmwfMagicParam) << c.name;
  }
  AudioVqeVoiceParam p = Record(16000);
  uint32_t bytes = 0;
  EXPECT_EQ(AudioVqeVoicePmwfGetSize(&p, nullptr, nullptr, 0), -8);
  EXPECT_EQ(AudioVqeVoicePmwfGetSize(nullptr, &bytes, nullptr, 0), -10);
  EXPECT_EQ(AudioVqeVoicePmwfGetSize(&p, &bytes, nullptr, 2), -15);
  // Zeroed memory carries no mark of an initialised object, which is what SetParam has to notice.
  // The size covers the 16 kHz object: 22386 words are 179088 bytes, and 179024 are needed.
  std::vector<uint64_t> mem(178960 / 8 + 16, 0);
  EXPECT_EQ(AudioVqeVoicePmwfSetParam(mem.data(), &p, p.pmwfBlock, 0), -62)
      << "parameters before initialisation";
  EXPECT_EQ(AudioVqeVoicePmwfInit(mem.data(), nullptr, 0), -12);
  EXPECT_EQ(AudioVqeVoicePmwfInit(nullptr, &p, 0), -1);
  EXPECT_EQ(AudioVqeVoicePmwfInit(mem.data(), &p, 2), -14);
  // Every refusal starts again from a fresh copy of p, so just one field is wrong and the code
  // belongs to it.
  AudioVqeVoiceParam bad = p;
  bad.upSampleRate = 32000;
  EXPECT_EQ(AudioVqeVoicePmwfInit(mem.data(), &bad, 0), -3);
  bad = p;
  bad.procMicNum = 3;
  EXPECT_EQ(AudioVqeVoicePmwfInit(mem.data(), &bad, 0), -4);
  bad = p;
  bad.upFftSize = 256;
  EXPECT_EQ(AudioVqeVoicePmwfInit(mem.data(), &bad, 0), -5);
}

TEST(PmwfSetUp, ParameterWordChecksKeepTheOldParameters) {
  struct Case {
    const char* name;
    int word;
    int16_t value;
    int32_t code;
  };
  // Each row puts a single value just outside its range, and each of the words 0 to 12 has its own
  // code, falling from -41 to -53. A word with two limits, such as 3 or 5, returns the same code
  // at both ends.
  const Case cases[] = {
      {"gain floor 0", 0, 0, -41},          {"SNR floor 0", 1, 0, -42},
      {"word 2 above 80", 2, 81, -43},      {"word 3 below 100", 3, 99, -44},
      {"word 3 above 1100", 3, 1101, -44},  {"selector 3", 4, 3, -45},
      {"psi0 0", 5, 0, -46},                {"psi0 61", 5, 61, -46},
      {"xi0 1", 6, 1, -47},                 {"xiH1 21", 7, 21, -48},
      {"smoothing 4999", 8, 4999, -49},     {"presence smoothing 10001", 9, 10001, -50},
      {"beta 4999", 10, 4999, -51},         {"echo beta 4999", 11, 4999, -52},
      {"mode 3", 12, 3, -53},
  };
  Stage s(Record(16000));
  ASSERT_EQ(s.init(), 0);
  // Taken after a successful set-up, so it is the value that must survive the refused blocks.
  const float gMin = s.band(0)->prm.gMin;
  for (const Case& c : cases) {
    AudioVqeVoiceParam p = Record(16000);
    p.pmwfBlock[c.word] = c.value;
    EXPECT_EQ(AudioVqeVoicePmwfSetParam(s.object(), &p, p.pmwfBlock, 0), c.code) << c.name;
    EXPECT_EQ(s.band(0)->prm.gMin, gMin) << c.name << ": a refused block changes nothing";
  }
  // Words 13 to 15 are stored as they come.
  AudioVqeVoiceParam p = Record(16000);
  // The level is stored unchanged, negative or not. The threshold is given in hundredths: 12345
  // becomes 123.45.
  p.pmwfBlock[13] = -7;
  p.pmwfBlock[14] = 12345;
  ASSERT_EQ(AudioVqeVoicePmwfSetParam(s.object(), &p, p.pmwfBlock, 0), 0);
  EXPECT_EQ(s.band(0)->prm.level, -7);
  EXPECT_FLOAT_EQ(s.band(0)->prm.highThreshold, 123.45f);
}

TEST(PmwfVad, LevelRuleAndHangover) {
  Stage s(Record(16000));
  ASSERT_EQ(s.init(), 0);
  struct Step {
    const char* name;
    double power;  // of bins 3..24
    int16_t hangover;
    int16_t flag;
  };
  // The first step meets the limit itself, because the rule is level >= 90. In the second the
  // level is above 70 dB as well, but the harmonic rule only raises a hangover below 30, so 49
  // stands whatever the harmonic analysis says.
  const Step steps[] = {
      {"exactly 90 dB sets the hangover", 1e9, 50, 1},
      {"89.9 dB counts it down", std::pow(10.0, 8.99), 49, 1},
      {"silence counts on", 0.0, 48, 1},
  };
  for (const Step& st : steps) {
    LowLevel(s.mic(), 512, st.power);
    const float level = s.Vad();
    EXPECT_EQ(s.band(0)->hangover, st.hangover) << st.name << " (level " << level << ")";
    EXPECT_EQ(s.work().vadFlag, st.flag) << st.name;
    EXPECT_EQ(s.work().pmwfOff, 1) << st.name;
  }
  // The spectrum is still silent from the last step. 47 calls take the count from 48 to 1 with the
  // flag on, and the next one reaches 0 and clears it: a loud frame carries the flag through 49
  // quiet ones.
  for (int i = 0; i < 47; ++i) s.Vad();
  EXPECT_EQ(s.band(0)->hangover, 1);
  EXPECT_EQ(s.work().vadFlag, 1);
  s.Vad();
  EXPECT_EQ(s.band(0)->hangover, 0);
  EXPECT_EQ(s.work().vadFlag, 0) << "the hangover has run out";
  // Silence: about -156.5 dB, not voiced, no harmonic bin.
  const float level = s.Vad();
  // With no power in the bins the level is 10 * log10(kAudioVqeVoiceEps), so this value pins that
  // constant at about 2.2e-16.
  EXPECT_NEAR(level, -156.5f, 0.1f);
  EXPECT_EQ(s.band(0)->voicing, -1);
  EXPECT_EQ(AudioVqeVoiceHarmonicCount(&s.band(0)->harm[0], 0, 256), 0);
}

// A pitched spectrum (harmonics of 200 Hz) is voiced, gets a mask on its
// harmonics and keeps the VAD on through the 30-frame harmonic hangover.
TEST(PmwfVad, HarmonicSpeechHoldsTheDecision) {
  Stage s(Record(16000));
  ASSERT_EQ(s.init(), 0);
  auto voiced = [&](float* x) {
    std::fill(x, x + 514, 0.0f);
    for (int k = 0; k < 256; ++k) x[2 * k] = 30.0f;  // floor
    // A bin is 16000 / 512 = 31.25 Hz wide, so 200 Hz is 6.4 bins and the harmonics fall on bins
    // 6, 13, 19, 26 and so on. The first three lie in bins 3..24 and sum to about 1.65e7, or 72
    // dB: over the 70 dB harmonic limit but under 90 dB, so loudness alone cannot set the flag.
    for (int h = 1; h * 6.4 < 250; ++h) {
      const int k = static_cast<int>(std::lround(h * 6.4));
      x[2 * k] = 3000.0f / std::sqrt(static_cast<float>(h));
    }
  };
  for (int i = 0; i < 10; ++i) {
    voiced(s.mic());
    s.Vad();
  }
  EXPECT_EQ(s.band(0)->harmonicDecision, 1);
  EXPECT_GT(AudioVqeVoiceHarmonicCount(&s.band(0)->harm[0], 3, 128), 0);
  EXPECT_EQ(s.work().vadFlag, 1);
  EXPECT_GE(s.band(0)->hangover, 30);
  // Below 70 dB the flag stays on for 30 frames counting the last voiced one.
  for (int i = 0; i < 29; ++i) {
    // 50 dB is below the harmonic limit, so the harmonic rule cannot renew the hangover even while
    // the history still holds voiced frames. The count falls from 30 to 1 over these 29 frames.
    LowLevel(s.mic(), 512, 1e5);
    s.Vad();
    ASSERT_EQ(s.work().vadFlag, 1) << "frame " << i << " after the voiced part";
  }
}

// Harmonics that start above bin 18 leave bins 2..18 without a kept run:
// the whole mask is cleared however clear the pitch is higher up. The same
// harmonics from the lowest bins keep a mask.
TEST(PmwfVad, HarmonicMaskNeedsTheLowHarmonics) {
  struct Case {
    const char* name;
    int firstHarmonicBin;
    bool maskExpected;
  };
  const Case cases[] = {{"harmonics from bin 6", 6, true}, {"harmonics from bin 20", 20, false}};
  for (const Case& c : cases) {
    std::vector<uint8_t> fftMem(AudioVqeVoiceHarmonicFftBytes(512) + 64);
    AudioVqeVoiceHarmonicAnalyser a;
    ASSERT_EQ(AudioVqeVoiceHarmonicInit(&a, 512, fftMem.data(), static_cast<uint32_t>(fftMem.size())), 0);
    // The analyser is driven directly with powers here, not with a complex spectrum; the harmonics
    // stand 50 dB above this background.
    std::vector<float> p(256, 1e4f);
    for (int h = 1; h * 6.4 < 250; ++h) {
      const int k = static_cast<int>(std::lround(h * 6.4));
      // The pitch spacing is the same in both cases. With a limit of 20 the harmonics on bins 6,
      // 13 and 19 are left out and the first one kept is bin 26.
      if (k >= c.firstHarmonicBin) p[k] = 1e9f;
    }
    std::vector<float> scratch(AudioVqeVoiceHarmonicScratchFloats(512) + 16);
    for (int f = 0; f < 5; ++f) AudioVqeVoiceHarmonicAnalysis(&a, p.data(), scratch.data(), 1.0f);
    EXPECT_EQ(AudioVqeVoiceHarmonicCount(&a, 0, 256) > 0, c.maskExpected)
        << c.name << " (pitch quefrency " << a.pitch << ")";
  }
}

// Before frame 32 the stationary branch pulls the noise estimate towards
// half the input power at the fixed rate 1 - 0.96774197.
TEST(PmwfNoise, WarmUpTracksHalfTheInputPower) {
  Stage s(Record(16000));
  ASSERT_EQ(s.init(), 0);
  const float a = 40000.0f;  // loud: the voice flag keeps the noise-only branch away
  for (int f = 1; f <= 31; ++f) {
    // The spectrum is written again for each frame because Apply works in place; otherwise the
    // next frame would measure its own output.
    for (int k = 0; k <= 256; ++k) s.mic()[2 * k] = a, s.mic()[2 * k + 1] = 0.0f;
    ASSERT_EQ(s.Apply(), 0);
    // The input power is 1.6e9, so the target c is 8e8, approached from a start of 1e-10. The
    // expected value is about 2.6e7 after frame 1 and 5.1e8 after frame 31.
    const double c = 0.5 * a * a;
    const double want = c + std::pow(0.96774197, f) * (1e-10 - c);
    ASSERT_NEAR(s.band(0)->lambda[100] / want, 1.0, 2e-3) << "frame " << f;
  }
}

// Music mode 1 with a music probability above both thresholds: level 2
// always applies the gain, level 3 only after 50 frames without voice, and
// a probability equal to the threshold counts as no music.
TEST(PmwfMusic, ProtectionLevels) {
  struct Case {
    const char* name;
    int16_t level;
    float prob;
    int firstApplied;  // frame (1-based) of the first changed spectrum, 0: every frame
  };
  const Case cases[] = {
      {"level 2, music", 2, 0.95f, 0},
      {"level 3, music", 3, 0.95f, 50},
      {"level 1, probability at the threshold", 1, 0.70f, 0},
      {"level 1, music", 1, 0.95f, -1},
  };
  for (const Case& c : cases) {
    AudioVqeVoiceParam p = Record(16000);
    p.pmwfBlock[13] = c.level;
    Stage s(p);
    ASSERT_EQ(s.init(), 0);
    // The music state is written straight into the work record, so the test depends on no
    // detector.
    s.work().musicMode = 1;
    s.work().musicProb = c.prob;
    // The same seed in each case gives all of them the same noise; only the level and the
    // probability differ.
    std::mt19937 rng(3);
    std::normal_distribution<float> g(0.0f, 300.0f);
    int first = -1;
    for (int f = 1; f <= 60; ++f) {
      std::vector<float> before(514);
      // Bins 3..24 sum to about 22 * 2 * 300^2 = 4e6, or 66 dB, under both VAD limits. Level 3
      // needs such frames without voice to count up to 50.
      for (int k = 0; k < 256; ++k) s.mic()[2 * k] = g(rng), s.mic()[2 * k + 1] = g(rng);
      s.mic()[512] = s.mic()[513] = 0.0f;
      std::copy(s.mic(), s.mic() + 514, before.begin());
      ASSERT_EQ(s.Apply(), 0) << c.name;
      const bool changed = !std::equal(before.begin(), before.end(), s.mic());
      if (changed && first < 0) first = f;
    }
    // 0 in the table means changed from the first frame on, hence 1 here. -1 equals the starting
    // value of first and means that none of the 60 frames was changed.
    if (c.firstApplied == 0) {
      EXPECT_EQ(first, 1) << c.name;
    } else {
      EXPECT_EQ(first, c.firstApplied) << c.name;
    }
  }
}

// Two microphones with identical spectra (a singular covariance): every
// output stays finite and no louder than microphone 1.
TEST(PmwfSpatial, IdenticalMicrophonesStayFinite) {
  AudioVqeVoiceParam p = Record(16000);
  p.micNum = 2;
  p.procMicNum = 2;
  p.pmwfBlock[12] = 2;
  Stage s(p);
  ASSERT_EQ(s.init(), 0);
  ASSERT_EQ(s.band(0)->mics, 2);
  std::mt19937 rng(5);
  std::normal_distribution<float> g(0.0f, 1000.0f);
  for (int f = 0; f < 40; ++f) {
    for (int k = 0; k < 256; ++k) {
      // Equal samples on both microphones make their covariance matrix singular in every bin, so a
      // plain inversion would divide by zero.
      s.mic(0)[2 * k] = s.mic(1)[2 * k] = g(rng);
      s.mic(0)[2 * k + 1] = s.mic(1)[2 * k + 1] = g(rng);
    }
    std::vector<float> in(s.mic(0), s.mic(0) + 514);
    ASSERT_EQ(s.Apply(2), 0);
    for (int k = 0; k < 256; ++k) {
      const float po = s.mic(0)[2 * k] * s.mic(0)[2 * k] + s.mic(0)[2 * k + 1] * s.mic(0)[2 * k + 1];
      const float pi = in[2 * k] * in[2 * k] + in[2 * k + 1] * in[2 * k + 1];
      ASSERT_TRUE(std::isfinite(po)) << "frame " << f << " bin " << k;
      // The relative margin covers float rounding on loud bins, the absolute one bins whose power
      // is close to zero.
      ASSERT_LE(po, pi * 1.0001f + 1e-3f) << "frame " << f << " bin " << k;
    }
  }
}

TEST(PmwfApply, RefusalCodesAndDamagedGuard) {
  Stage s(Record(16000));
  ASSERT_EQ(s.init(), 0);
  const AudioVqeVoicePmwfFrame ok{&s.work(), 0, 1, 0, 0};
  std::vector<uint64_t> scratch(AudioVqeVoicePmwfScratchNeed(512) / 8 + 1);
  const uint32_t bytes = static_cast<uint32_t>(scratch.size() * 8);
  EXPECT_EQ(AudioVqeVoicePmwfApply(nullptr, &ok, &s.info(), scratch.data(), bytes), -20);
  // f is reset from ok before each changed field, so a code can come only from the field changed
  // last.
  AudioVqeVoicePmwfFrame f = ok;
  f.spectrumSet = 2;
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &f, &s.info(), scratch.data(), bytes), -32);
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &ok, nullptr, scratch.data(), bytes), -70);
  f = ok;
  f.echoFlag = 2;
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &f, &s.info(), scratch.data(), bytes), -24);
  f = ok;
  f.procMics = 15;
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &f, &s.info(), scratch.data(), bytes), -34);
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &ok, &s.info(), nullptr, bytes), -35);
  float* saved = s.work().slot[kAudioVqeVoiceMicSlot];
  s.work().slot[kAudioVqeVoiceMicSlot] = nullptr;
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &ok, &s.info(), scratch.data(), bytes), -28);
  s.work().slot[kAudioVqeVoiceMicSlot] = saved;
  // The arguments are the valid ones again: the refusals above must have left the object usable.
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &ok, &s.info(), scratch.data(), bytes), 0);
  EXPECT_EQ(s.info().stageMarker, kAudioVqeVoicePmwfMarkEnd);
  *s.band(0)->guard8[2] = 0;
  // Same arguments as the accepted call, so the overwritten guard word alone causes the code. This
  // check stays last, as nothing restores the guard.
  EXPECT_EQ(AudioVqeVoicePmwfApply(s.object(), &ok, &s.info(), scratch.data(), bytes), -18);
}

// Through the whole core: stationary noise loses at least 12 dB once the
// estimate has settled, frames allocate nothing, and the gain does not pump.
TEST(PmwfCore, StationaryNoiseIsReducedWithoutPumping) {
  for (uint32_t rate : {16000u, 48000u}) {
    vqe_test::AudioVqeVoiceTestCore core(Record(rate));
    ASSERT_EQ(core.init(), 0);
    const uint32_t n = core.frame();
    std::mt19937 rng(9);
    std::normal_distribution<float> g(0.0f, 600.0f);
    double inPow = 0.0, outPow = 0.0;
    std::vector<double> frameDb;
    size_t allocations = 0;
    for (int f = 0; f < 500; ++f) {
      double fi = 0.0, fo = 0.0;
      for (uint32_t i = 0; i < n; ++i) {
        core.mic()[i] = static_cast<int16_t>(g(rng));
        fi += static_cast<double>(core.mic()[i]) * core.mic()[i];
      }
      // The count is read directly after Apply, before frameDb can grow, so only the core's
      // allocations are counted. The first frame is left out.
      rtc_testing::AllocScope scope;
      ASSERT_EQ(core.Apply(), 0) << rate << " Hz, frame " << f;
      if (f > 0) allocations += scope.Count();
      for (uint32_t i = 0; i < n; ++i) fo += static_cast<double>(core.out()[i]) * core.out()[i];
      // The first 300 frames are left for the noise estimate to settle; the last 200 are measured.
      if (f >= 300) {
        inPow += fi;
        outPow += fo;
        // Adding 1 to both energies keeps the logarithm defined for a silent frame.
        frameDb.push_back(10.0 * std::log10((fo + 1.0) / (fi + 1.0)));
      }
    }
    EXPECT_EQ(allocations, 0u) << rate;
    // 12 dB means that less than about a sixteenth of the input power may remain.
    const double atten = 10.0 * std::log10(inPow / std::max(outPow, 1.0));
    EXPECT_GT(atten, 12.0) << rate << " Hz: stationary noise reduction";
    double worst = 0.0;
    // Compares neighbouring frames, so a slow drift of the gain passes while a jump of 3 dB
    // between two frames does not.
    for (size_t i = 1; i < frameDb.size(); ++i) worst = std::max(worst, std::fabs(frameDb[i] - frameDb[i - 1]));
    EXPECT_LT(worst, 3.0) << rate << " Hz: frame-to-frame gain step";
  }
}

}  // namespace
}  // namespace audio_vqe_voice_pmwf_test

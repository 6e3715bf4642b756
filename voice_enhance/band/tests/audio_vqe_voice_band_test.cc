/*
 * Checks the windows, the three-band filter bank and the microphone gathering through their public
 * functions. The windows are compared with known values and with the overlap-add condition. The
 * filter bank is fed tones frame by frame, with its state carried over as in real use, and judged
 * by band energy, best lag and level. The last test builds a whole core state to run the
 * remapping.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/band/audio_vqe_voice_band.h"

namespace {

TEST(BandWindows, KnownValuesAndPerfectReconstruction) {
  const float* a512 = AudioVqeVoiceAnalysisWindow(512);
  const float* s512 = AudioVqeVoiceSynthesisWindow(512);
  ASSERT_NE(a512, nullptr);
  EXPECT_EQ(a512[0], 0.0f);
  EXPECT_NEAR(a512[240], 1.0f, 1e-7f);
  EXPECT_NEAR(s512[240], 2.0f / 3.0f, 1e-7f);

  const float* a = AudioVqeVoiceAnalysisWindow(1024);
  const float* s = AudioVqeVoiceSynthesisWindow(1024);
  ASSERT_NE(a, nullptr);
  // Reference values to six decimals, hence the tolerance of 5e-6. Only the first half of the
  // window is listed, since the symmetry check covers the mirrored points.
  const struct {
    int n;
    float a;
    float s;
  } rows[] = {{1, 0.000476f, 0.000318f},   {64, 0.059011f, 0.040727f},
              {128, 0.171564f, 0.119912f}, {256, 0.500701f, 0.334217f},
              {384, 0.829495f, 0.579760f}, {511, 0.999764f, 0.667341f}};
  EXPECT_EQ(a[0], 0.0f);
  for (const auto& r : rows) {
    EXPECT_NEAR(a[r.n], r.a, 5e-6f) << "analysis window at " << r.n;
    EXPECT_NEAR(s[r.n], r.s, 5e-6f) << "synthesis window at " << r.n;
    EXPECT_EQ(a[r.n], a[1023 - r.n]) << "symmetry at " << r.n;
  }
  EXPECT_EQ(AudioVqeVoiceAnalysisWindow(256), nullptr);

  // Overlap-add of analysis x synthesis over the blocks covering a sample is 1.
  const struct {
    const float* a;
    const float* s;
    int window;
    int hop;
  } pairs[] = {{a512, s512, 480, 160}, {a, s, 1024, 256}};
  for (const auto& p : pairs) {
    for (int n = 0; n < p.hop; ++n) {
      double sum = 0.0;
      // Visits the window positions that land on one output sample: three for 480 / 160, four for
      // 1,024 / 256.
      for (int k = n; k < p.window; k += p.hop) sum += static_cast<double>(p.a[k]) * p.s[k];
      ASSERT_NEAR(sum, 1.0, 1e-5) << "window " << p.window << " offset " << n;
    }
  }
}

// The offset is the index of the first sample in the whole signal, so successive frames continue
// the sine without a phase jump.
std::vector<float> Tone(double freq, int samples, int offset, float amp = 1000.0f) {
  std::vector<float> x(samples);
  for (int i = 0; i < samples; ++i) {
    x[i] = amp * static_cast<float>(std::sin(2.0 * M_PI * freq * (offset + i) / 48000.0));
  }
  return x;
}

TEST(ThreeBandFilterBank, TonesFallInTheirBands) {
  // Each band covers 8 kHz of the 24 kHz range. The tones keep at least 1.5 kHz away from the
  // edges at 8 and 16 kHz, where neighbouring bands overlap.
  const struct {
    double freq;
    int band;
  } cases[] = {{1000.0, 0}, {5000.0, 0}, {12000.0, 1}, {14500.0, 1}, {20000.0, 2}, {22000.0, 2}};
  for (const auto& c : cases) {
    AudioVqeVoiceThreeBandState st{};
    double energy[3] = {0.0, 0.0, 0.0};
    float b[3][160];
    for (int f = 0; f < 12; ++f) {
      const std::vector<float> x = Tone(c.freq, 480, 480 * f);
      float* const bands[3] = {b[0], b[1], b[2]};
      AudioVqeVoiceThreeBandAnalysis(&st, x.data(), bands, 480);
      if (f < 2) continue;  // let the filters fill
      for (int k = 0; k < 3; ++k) {
        for (float v : b[k]) energy[k] += static_cast<double>(v) * v;
      }
    }
    for (int k = 0; k < 3; ++k) {
      if (k == c.band) continue;
      // A margin of 40 dB means at least 10,000 times the energy of each other band. The small
      // constant keeps the quotient finite if a band is silent.
      EXPECT_GT(10.0 * std::log10(energy[c.band] / (energy[k] + 1e-9)), 40.0)
          << c.freq << " Hz must sit in band " << c.band << ", not band " << k;
    }
  }
}

// The bank is not a perfect-reconstruction design (its band edges dip and
// its phase is not linear), so a tone comes back as the best-matching
// delayed copy: about 46 samples late at its original level.
TEST(ThreeBandFilterBank, SplitAndMergeKeepMidBandTones) {
  for (double freq : {1000.0, 3000.0, 12000.0, 20000.0}) {
    // Split and merge use separate states here, although a single one has both sets of histories.
    AudioVqeVoiceThreeBandState ana{};
    AudioVqeVoiceThreeBandState syn{};
    std::vector<float> out;
    const int frames = 12;
    const std::vector<float> x = Tone(freq, 480 * frames, 0);
    float b[3][160];
    float y[480];
    for (int f = 0; f < frames; ++f) {
      float* const bands[3] = {b[0], b[1], b[2]};
      AudioVqeVoiceThreeBandAnalysis(&ana, x.data() + 480 * f, bands, 480);
      const float* const cb[3] = {b[0], b[1], b[2]};
      AudioVqeVoiceThreeBandSynthesis(&syn, cb, y, 480);
      out.insert(out.end(), y, y + 480);
    }
    // Skips the first two frames, where the filters still fill. It also keeps i - lag from going
    // negative, as the largest lag is 60.
    const int begin = 960;
    const int end = 480 * frames;
    double best = -1.0;
    int bestLag = 0;
    for (int lag = 30; lag <= 60; ++lag) {
      double xy = 0, xx = 0, yy = 0;
      for (int i = begin; i < end; ++i) {
        xy += static_cast<double>(out[i]) * x[i - lag];
        xx += static_cast<double>(x[i - lag]) * x[i - lag];
        yy += static_cast<double>(out[i]) * out[i];
      }
      // The normalised correlation ignores level, so a scaled copy would also score 1; the energy
      // comparison below checks the level separately. Higher tones repeat within the search range
      // (every 4 samples at 12 kHz), so several lags fit them equally well.
      const double corr = xy / std::sqrt(xx * yy);
      if (corr > best) {
        best = corr;
        bestLag = lag;
      }
    }
    double eIn = 0, eOut = 0;
    for (int i = begin; i < end; ++i) {
      eIn += static_cast<double>(x[i]) * x[i];
      eOut += static_cast<double>(out[i]) * out[i];
    }
    EXPECT_GT(best, 0.99) << freq << " Hz";
    // A 1 kHz period (48 samples) spans the whole search, so its lag is unique.
    if (freq == 1000.0) {
      EXPECT_NEAR(bestLag, 46, 3) << freq << " Hz";
    }
    EXPECT_NEAR(10.0 * std::log10(eOut / eIn), 0.0, 0.5) << freq << " Hz keeps its level";
  }
}

TEST(ThreeBandFilterBank, SparseFirKeepsHistoryAcrossCalls) {
  const float taps[4] = {1.0f, 0.5f, 0.25f, 0.125f};
  float history[16] = {};
  std::vector<float> in(40, 0.0f);
  in[0] = 1.0f;
  std::vector<float> first(20), second(20);
  AudioVqeVoiceSparseFir(in.data(), first.data(), taps, history, 1, 20);
  // The largest lag, 13, ends inside the first call. By then the history holds in[4] to in[19], so
  // the impulse is gone and the second output is all zero.
  AudioVqeVoiceSparseFir(in.data() + 20, second.data(), taps, history, 1, 20);
  // Impulse response of lags 1, 5, 9, 13 split over two calls.
  EXPECT_EQ(first[1], 1.0f);
  EXPECT_EQ(first[5], 0.5f);
  EXPECT_EQ(first[9], 0.25f);
  EXPECT_EQ(first[13], 0.125f);
  for (float v : second) EXPECT_EQ(v, 0.0f);
  std::vector<float> late(40, 0.0f);
  // An impulse at 18 with lags 0, 4, 8 and 12 answers at 18, 22, 26 and 30. The last three fall
  // into the second call at 2, 6 and 10, and are found only if the history was carried over.
  late[18] = 1.0f;
  float h2[16] = {};
  AudioVqeVoiceSparseFir(late.data(), first.data(), taps, h2, 0, 20);
  AudioVqeVoiceSparseFir(late.data() + 20, second.data(), taps, h2, 0, 20);
  EXPECT_EQ(second[2], 0.5f) << "the lag-4 tap reaches into the previous call";
  EXPECT_EQ(second[10], 0.125f);
}

TEST(ThreeBandFilterBank, ClearZeroesBothHistories) {
  AudioVqeVoiceThreeBandState st;
  // Fills every float with a nonzero pattern, so a history the clear misses would show up.
  std::memset(&st, 0x7F, sizeof(st));
  AudioVqeVoiceFilterBankClear(&st);
  for (const auto& f : st.analysis) {
    for (float v : f) EXPECT_EQ(v, 0.0f);
  }
  for (const auto& f : st.synthesis) {
    for (float v : f) EXPECT_EQ(v, 0.0f);
  }
}

// A microphone remap index at or above the microphone count leaves that
// processed microphone's input buffer as it was.
TEST(MicInput, RemapOutsideTheMicrophonesKeepsThePreviousFrame) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  // At 16 kHz the core runs a single band, and the frame is the 160 samples of the buffers below.
  p.upSampleRate = 16000;
  p.micNum = 2;
  p.procMicNum = 2;
  p.micRemap = 0x10;  // processed 0 <- input 0, processed 1 <- input 1
  AudioVqeVoiceSize size;
  ASSERT_EQ(AudioVqeVoiceGetSize(&size, &p), 0);
  std::vector<uint8_t> core(size.stateBytes);
  alignas(8) AudioVqeVoiceFrameInfo info;
  ASSERT_EQ(AudioVqeVoiceInit(core.data(), &info, size.stateBytes, &p), 0);
  AudioVqeVoiceState* st = AudioVqeVoiceStateOf(core.data());

  alignas(8) int16_t ref[160] = {};
  alignas(8) int16_t mic0[160];
  alignas(8) int16_t mic1[160];
  for (int i = 0; i < 160; ++i) {
    mic0[i] = 100;
    mic1[i] = 200;
  }
  OXE_VqeDataTransit t{};
  // The reference comes first and the microphones follow, the order in which the gathering code
  // indexes the channels.
  t.channel[0] = ref;
  t.channel[1] = mic0;
  t.channel[2] = mic1;
  AudioVqeVoiceMicInput(st, &t);
  EXPECT_EQ(st->chIn[0][5], 100);
  EXPECT_EQ(st->chIn[1][5], 200);

  // Changed in the state because the gathering code reads its remap there, not in p. The low
  // nibble is still 0, so processed microphone 0 must go on receiving new data.
  st->sw.micRemap = 0x70;  // processed 1 <- input 7, which does not exist
  for (int i = 0; i < 160; ++i) {
    mic0[i] = 300;
    mic1[i] = 400;
  }
  AudioVqeVoiceMicInput(st, &t);
  EXPECT_EQ(st->chIn[0][5], 300);
  EXPECT_EQ(st->chIn[1][5], 200) << "the previous content stays";
}

}  // namespace

/*
 * Drives the output level control frame by frame with synthetic tones and checks its return codes,
 * its gain laws and its reset. The fixture sizes, initialises and configures one object in its own
 * memory, then hands the control pointers to output buffers that it rewrites in place. Tests read
 * the result from two sides: the processed samples, and the gain and level fields inside the
 * channel state. That state carries over between frames, so most tests first run enough frames to
 * settle it before they change the input.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/olc/audio_vqe_voice_agc.h"

namespace {

// One level control object with `channels` channels at 16 kHz (frames of
// 160 samples) and the default settings: target -5 dB, maximum gain 15 dB,
// step 0.05 dB.
class Agc {
 public:
  explicit Agc(uint32_t channels = 1, uint8_t scenario = 0) : param_(AudioVqeVoiceDefaultUpParam()) {
    param_.upSampleRate = 16000;
    param_.outChNum = static_cast<uint8_t>(channels);
    uint32_t bytes = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoiceAgcGetSize(channels, true, &bytes, &scratch), 0);
    // 18008 bytes a channel on top of 88 shared bytes: 18096 for one channel, 36104 for two.
    // Growing the state changes these figures.
    EXPECT_EQ(bytes, 18008u * channels + 88u);
    // Storage in 64-bit words gives the object 8-byte alignment; the extra word covers a size that
    // is not a multiple of 8.
    mem_.assign(bytes / 8 + 1, 0);
    scratch_.assign(scratch / 8 + 1, 0);
    EXPECT_EQ(AudioVqeVoiceAgcInit(mem_.data(), bytes, 0, &param_, channels), 0);
    EXPECT_EQ(AudioVqeVoiceAgcSetParam(agc(), 0, &param_, param_.olcBlock), 0);
    agc()->scenarioType = scenario;
    for (uint32_t c = 0; c < channels; ++c) {
      out_[c].assign(160, 0.0f);
      // The slot keeps this raw pointer for the fixture's whole life, so the buffer must not move.
      // Run therefore needs exactly 160 samples: assigning a longer vector could reallocate and
      // leave the slot dangling.
      frame_.slot[kAudioVqeVoiceOutSlot + 3 * c] = out_[c].data();
    }
    frame_.pmwfOff = 1;
  }
  AudioVqeVoiceAgc* agc() { return reinterpret_cast<AudioVqeVoiceAgc*>(mem_.data()); }
  AudioVqeVoiceAgcChannel* ch(int c = 0) { return agc()->channel[c]; }
  AudioVqeVoiceFrame& frame() { return frame_; }
  AudioVqeVoiceFrameInfo& info() { return info_; }
  const AudioVqeVoiceParam& param() const { return param_; }
  void* scratch() { return scratch_.data(); }
  // Runs one frame of `x` on every channel; answers channel 0's output.
  std::vector<float> Run(const std::vector<float>& x, bool speech, const int16_t* raw = nullptr) {
    frame_.vadFlag = speech ? 1 : 0;
    // Vectors beyond the channel count stay empty and are skipped; the others are refilled because
    // the previous frame's output overwrote them.
    for (auto& o : out_) {
      if (!o.empty()) o = x;
    }
    EXPECT_EQ(AudioVqeVoiceAgcApply(agc(), &frame_, &info_, raw, scratch()), 0);
    return out_[0];
  }

 private:
  AudioVqeVoiceParam param_;
  std::vector<uint64_t> mem_;
  std::vector<uint64_t> scratch_;
  std::vector<float> out_[8];
  alignas(8) AudioVqeVoiceFrame frame_{};
  alignas(8) AudioVqeVoiceFrameInfo info_{};
};

// The frame index keeps the phase continuous. At 500 Hz a period is 32 samples, so a frame holds
// five whole periods and has the same peak every time. With the 0.3 offset the largest sample is
// about 0.996 of the amplitude, 0.04 dB low, which the tolerances below absorb.
std::vector<float> Tone(double dbfs, uint32_t frame) {
  std::vector<float> x(160);
  const double amp = 32768.0 * std::pow(10.0, dbfs / 20.0);
  for (uint32_t i = 0; i < 160; ++i) {
    x[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * 500.0 * (frame * 160 + i) / 16000.0 + 0.3));
  }
  return x;
}

// An all-zero frame has no logarithm, so it answers -100, the same floor the control stores for
// silence.
double PeakDb(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p > 0 ? 20.0 * std::log10(p / 32768.0) : -100.0;
}

double GainDb(const AudioVqeVoiceAgcChannel* ch) { return 20.0 * std::log10(ch->gain); }

TEST(Agc, SettingsChecks) {
  const struct {
    int byte;
    uint8_t value;
    int32_t code;
  } cases[] = {{0, 121, -24},          {0, static_cast<uint8_t>(-121), -24},
               {1, static_cast<uint8_t>(-19), -25}, {2, 241, -26},
               {3, 1, -27},            {4, 0, -28},
               {4, 11, -28},           {6, 1, -29},
               {8, 2, -30},            {9, 200, -31},
               {12, 1, -32},           {13, 1, -33},
               {14, 3, -34},           {15, 17, -35},
               {16, 49, -36},          {17, 200, -37},
               {20, 128, -39},         {21, 255, -40},
               {22, 2, -41},           {23, 2, -42},
               {5, 99, 0},             {10, 255, 0}};
  // A new object for each row and a single changed byte tie the returned code to that byte alone.
  // Negative values travel as unsigned bytes: -121 is stored as 135. The last two rows expect 0,
  // as bytes 5 and 10 are not range-checked at these values.
  for (const auto& k : cases) {
    Agc a;
    alignas(8) uint8_t block[56];
    std::memcpy(block, a.param().olcBlock, sizeof(block));
    block[k.byte] = k.value;
    EXPECT_EQ(AudioVqeVoiceAgcSetParam(a.agc(), 0, &a.param(), block), k.code) << "byte " << k.byte;
  }
  Agc a;
  EXPECT_EQ(a.ch()->gainTarget, 15.0f) << "a parameter set makes Gt min(Gmax, 20)";
  EXPECT_EQ(AudioVqeVoiceAgcSetParam(a.agc(), 2, &a.param(), a.param().olcBlock), -15);
  EXPECT_EQ(AudioVqeVoiceAgcSetParam(nullptr, 0, &a.param(), a.param().olcBlock), -16);
  EXPECT_EQ(AudioVqeVoiceAgcSetParam(a.agc(), 0, nullptr, a.param().olcBlock), -18);
  EXPECT_EQ(AudioVqeVoiceAgcSetParam(a.agc(), 0, &a.param(), nullptr), -20);
  uint32_t bytes = 0, scratch = 0;
  EXPECT_EQ(AudioVqeVoiceAgcGetSize(0, true, &bytes, &scratch), -1);
  EXPECT_EQ(AudioVqeVoiceAgcGetSize(9, true, &bytes, &scratch), -1);
}

TEST(Agc, ApplyCodes) {
  Agc a;
  AudioVqeVoiceFrameInfo& info = a.info();
  EXPECT_EQ(AudioVqeVoiceAgcApply(nullptr, &a.frame(), &info, nullptr, a.scratch()), -45);
  EXPECT_EQ(AudioVqeVoiceAgcApply(a.agc(), nullptr, &info, nullptr, a.scratch()), -47);
  EXPECT_EQ(AudioVqeVoiceAgcApply(a.agc(), &a.frame(), &info, nullptr, nullptr), -51);
  // The scratch starts on an 8-byte boundary, so 4 bytes further on it is misaligned, which has
  // its own code.
  EXPECT_EQ(AudioVqeVoiceAgcApply(a.agc(), &a.frame(), &info, nullptr,
                                  static_cast<uint8_t*>(a.scratch()) + 4),
            -52);
  a.agc()->channels = 9;
  EXPECT_EQ(AudioVqeVoiceAgcApply(a.agc(), &a.frame(), &info, nullptr, a.scratch()), -49);
  // Restores the count so that the next call gets past the channel check and reaches the guard
  // word.
  a.agc()->channels = 1;
  a.ch()->guard3 = 0;
  EXPECT_EQ(AudioVqeVoiceAgcApply(a.agc(), &a.frame(), &info, nullptr, a.scratch()), -56);
}

// Steady speech settles at the gain that puts its peak 1 dB under the
// target, bounded by the maximum gain.
TEST(Agc, SpeechGainsByLevel) {
  // The peak should end at -5 - 1 = -6 dBFS. From -12 that takes +6 dB and from -1 it takes -5 dB;
  // from -25 it would take 19 dB, so the 15 dB maximum applies and the output stays at -10.
  const struct {
    double level;
    double gain;
  } cases[] = {{-25.0, 15.0}, {-12.0, 6.0}, {-1.0, -5.0}};
  for (const auto& k : cases) {
    Agc a;
    std::vector<float> y;
    for (uint32_t f = 0; f < 400; ++f) y = a.Run(Tone(k.level, f), true);
    EXPECT_NEAR(GainDb(a.ch()), k.gain, 0.3) << k.level << " dBFS";
    EXPECT_NEAR(PeakDb(y), k.level + k.gain, 0.4) << k.level << " dBFS";
    EXPECT_NEAR(a.info().results[6], k.level, 0.1) << "Hmax reported in speech";
    EXPECT_EQ(a.info().results[7], 999.0f);
  }
}

// A loud burst pulls the gain down within a frame; back in quiet speech the
// gain climbs again only slowly.
TEST(Agc, BurstAttackAndSlowRelease) {
  Agc a;
  uint32_t f = 0;
  for (; f < 300; ++f) a.Run(Tone(-25.0, f), true);
  ASSERT_GT(GainDb(a.ch()), 14.0);
  a.Run(Tone(-1.0, f++), true);
  EXPECT_NEAR(GainDb(a.ch()), -5.0, 0.3) << "attack within one frame";
  // The output is measured on the second loud frame, when the gain is already down: -1 - 5 = -6
  // dBFS, below the -4.5 limit.
  const std::vector<float> y = a.Run(Tone(-1.0, f++), true);
  EXPECT_LT(PeakDb(y), -4.5);
  int frames = 0;
  // The gain has to climb 19 dB, from -5 to 14. The frame cap ends the loop if it never gets
  // there, and the last check then fails.
  while (GainDb(a.ch()) < 14.0 && frames < 2000) {
    a.Run(Tone(-25.0, f++), true);
    ++frames;
  }
  EXPECT_GT(frames, 20) << "release is slow";
  EXPECT_LT(frames, 2000);
}

// A click in a quiet frame raises the stored peak by at most 15 times the
// rise of the mean level.
TEST(Agc, ClickRaisesPeakByBoundedStep) {
  Agc a;
  for (uint32_t f = 0; f < 50; ++f) a.Run(Tone(-14.0, f), true);
  const float p0 = a.ch()->peakLevel;
  const float m0 = a.ch()->meanLevel;
  std::vector<float> x = Tone(-14.0, 50);
  x[80] = 30000.0f;
  a.Run(x, true);
  const float rise = a.ch()->meanLevel - m0;
  // Without a real rise of the mean, the next check would only show an unchanged peak.
  ASSERT_GT(rise, 0.0f);
  EXPECT_NEAR(a.ch()->peakLevel, p0 + 15.0f * rise, 1e-3);
  // The click itself is at about -0.8 dBFS, so the stored peak must stay below about -3.8 instead
  // of jumping to it.
  EXPECT_LT(a.ch()->peakLevel, 20.0 * std::log10(30000.0 / 32768.0) - 3.0);
}

// Silence: P = -100, the stored gain decays toward 1 after 10 non-speech
// frames, and from then on the applied gain never exceeds 1.
TEST(Agc, SilenceAndLongPauses) {
  Agc a;
  uint32_t f = 0;
  for (; f < 300; ++f) a.Run(Tone(-30.0, f), true);
  const float g = a.ch()->gain;
  ASSERT_GT(g, 3.0f);
  const std::vector<float> silence(160, 0.0f);
  // Twelve frames go past the 10-frame wait, so the decay has begun and the single step below can
  // be measured.
  for (int i = 0; i < 12; ++i) a.Run(silence, false);
  EXPECT_EQ(a.ch()->peakLevel, -100.0f);
  EXPECT_LT(a.ch()->gain, g);
  EXPECT_GE(a.ch()->gain, 1.0f);
  const float before = a.ch()->gain;
  a.Run(silence, false);
  EXPECT_NEAR(a.ch()->gain, std::max(0.995f * before, 1.0f), 1e-6) << "decays toward 1";
  // Non-speech that is not silent is never amplified.
  for (int i = 0; i < 30; ++i) {
    const std::vector<float> x = Tone(-50.0, f++);
    const std::vector<float> y = a.Run(x, false);
    for (size_t s = 0; s < x.size(); ++s) {
      // The stored gain started above 3, and a decay of 0.995 a frame would still leave it above 2
      // here. The limit of 1 must therefore act on the applied gain. The tolerances only cover
      // float rounding.
      ASSERT_LE(std::fabs(y[s]), std::fabs(x[s]) * 1.0001f + 1e-3f) << "frame " << i;
    }
  }
  // Outside speech this result reads 999 instead of a level.
  EXPECT_EQ(a.info().results[6], 999.0f);
}

// In scenario 3 the raw microphone's peak also bounds the gain.
TEST(Agc, ScenarioThreeBoundsByRawInput) {
  Agc a(1, 3);
  std::vector<int16_t> raw(160);
  // One sample of 29204 gives 20*log10(29204/32768) = -1 dBFS while the rest stay near -50, so the
  // peak and not the average has to set the bound.
  for (int i = 0; i < 160; ++i) raw[i] = static_cast<int16_t>(i == 7 ? 29204 : 100);  // -1 dBFS
  for (uint32_t f = 0; f < 100; ++f) a.Run(Tone(-40.0, f), true, raw.data());
  // The -40 dBFS tone alone would allow the full 15 dB; the raw peak brings the gain down to -5
  // dB.
  EXPECT_NEAR(GainDb(a.ch()), -5.0 - (-1.0) - 1.0, 0.05);
}

// Changing the trigger resets every channel.
TEST(Agc, TriggerChangeResetsEveryChannel) {
  Agc a(2);
  for (uint32_t f = 0; f < 100; ++f) a.Run(Tone(-25.0, f), true);
  for (int c = 0; c < 2; ++c) ASSERT_GT(a.ch(c)->gain, 3.0f);
  a.frame().olcTrigger = 1;
  a.Run(Tone(-25.0, 100), true);
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(a.ch(c)->gain, 2.0f) << c;
    EXPECT_EQ(a.ch(c)->nonSpeech, 70) << c;
    // The reset leaves 0 here, not the 15 that setting the parameters gives.
    EXPECT_EQ(a.ch(c)->gainTarget, 0.0f) << c;
  }
  EXPECT_EQ(a.agc()->lastTrigger, 1);
}

// Level-tracking variant: the gain stays put in silence (far below the
// long-term maximum) and stays within -15 dB .. Gmax + X - R.
TEST(AgcTrack, HoldsInSilenceAndStaysInBounds) {
  Agc a;
  a.frame().olcTrigger = 1;
  std::vector<float> spec(514, 0.0f);
  // The slot points at this buffer, so later writes to spec reach the control without setting the
  // slot again.
  a.frame().slot[kAudioVqeVoiceMicSlot] = spec.data();
  uint32_t f = 0;
  for (; f < 300; ++f) {
    for (int k = 0; k < 514; ++k) spec[k] = static_cast<float>(5000.0 * std::sin(0.37 * (k + f * 7)));
    a.Run(Tone(-3.0, f), true);
    const AudioVqeVoiceAgcTrack& t = a.ch()->track;
    ASSERT_GE(t.gainDb, -15.0f);
    // X and R each run from 0 to 10, so the upper bound moves between 5 and 25 dB and has to be
    // taken from the same frame's state.
    ASSERT_LE(t.gainDb, 15.0f + t.headroomX - t.reduction + 1e-4f);
  }
  std::fill(spec.begin(), spec.end(), 0.0f);
  const std::vector<float> silence(160, 0.0f);
  // The first silent frame may still move the gain, so the reference is taken after it; the 60
  // frames that follow must keep it bit for bit.
  a.Run(silence, false);
  const float held = a.ch()->track.gainDb;
  for (int i = 0; i < 60; ++i) a.Run(silence, false);
  EXPECT_EQ(a.ch()->track.lowFlag, 1);
  EXPECT_EQ(a.ch()->track.gainDb, held);
  AudioVqeVoiceAgcReport r;
  AudioVqeVoiceAgcFillReport(a.agc(), &r);
  // With the trigger at 1 the report carries the tracking variant's linear gain.
  EXPECT_EQ(r.gain, a.ch()->track.gainLin);
}

}  // namespace

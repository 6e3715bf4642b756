// The echo return loss of --echo: a voice that comes back reads as the
// room's loss, a cancelled one as the level over what is left, and the
// seconds it cannot judge (the talker silent, the far side speaking) are
// left out rather than read as echo.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "examples/loopback_call/echo_loss.h"
#include "examples/loopback_call/wav_file.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace echo_loss_test {
namespace {

constexpr int32_t kRate = 16000;

// Speech-like: band-limited noise in 400 ms bursts with 100 ms pauses, at
// about -20 dBFS, with `silentFrom`..`silentTo` seconds left silent.
std::vector<int16_t> Voice(double seconds, uint32_t seed, double silentFrom = -1.0,
                           double silentTo = -1.0) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, 1.0);
  std::vector<int16_t> x(static_cast<size_t>(seconds * kRate));
  double lp = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    lp = 0.6 * lp + 0.4 * n(rng);
    const bool on = static_cast<int64_t>(t * 1000.0) % 500 < 400 && !(t >= silentFrom && t < silentTo);
    x[i] = static_cast<int16_t>(on ? std::max(-32000.0, std::min(32000.0, lp * 4000.0)) : 0.0);
  }
  return x;
}

// What comes back: `voice` delayed and scaled by a gain that may change at
// `changeS`, plus the far room's noise.
std::vector<int16_t> Back(const std::vector<int16_t>& voice, int64_t delay, double gain,
                          double laterGain, double changeS, double noiseRms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, noiseRms);
  std::vector<int16_t> out(voice.size() + static_cast<size_t>(delay));
  for (size_t i = 0; i < out.size(); ++i) {
    double v = noiseRms > 0.0 ? n(rng) : 0.0;
    if (i >= static_cast<size_t>(delay)) {
      const size_t at = i - static_cast<size_t>(delay);
      v += voice[at] * (static_cast<double>(at) / kRate < changeS ? gain : laterGain);
    }
    out[i] = static_cast<int16_t>(std::lround(v));
  }
  return out;
}

void Mix(std::vector<int16_t>* into, const std::vector<int16_t>& add, int64_t delay) {
  for (size_t i = 0; i < add.size() && i + delay < into->size(); ++i) {
    (*into)[i + static_cast<size_t>(delay)] =
        static_cast<int16_t>(std::max(-32000, std::min(32000, (*into)[i + delay] + add[i])));
  }
}

TEST(EchoLossTest, ReadsTheLossOfWhatComesBack) {
  const std::vector<int16_t> talker = Voice(8.0, 1);
  const int64_t delay = kRate * 230 / 1000;
  struct Case {
    const char* name;
    double gain, laterGain;
    double noiseRms;
    bool located;
    int judged;           // seconds after 2 s
    double minDb, maxDb;  // each of them
  };
  const Case cases[] = {
      // A room 12 dB down and nothing cancelling it: seconds 3 to 8.
      {"uncancelled", 0.25, 0.25, 3.0, true, 6, 11.0, 13.0},
      // A canceller converging: 12 dB in the first two seconds, which place
      // the echo, then the voice is gone under the room's noise (about
      // -80 dBFS).
      {"cancelled after 2 s", 0.25, 0.0, 3.0, true, 6, 55.0, 65.0},
      // A loudspeaker that plays nothing at all: large but finite. Nothing
      // places the echo, so every delay up to a second is read, which the
      // last second's loudspeaker does not hold.
      {"digital silence", 0.0, 0.0, 0.0, false, 5, 80.0, 120.0},
  };
  for (const Case& c : cases) {
    const std::vector<int16_t> back = Back(talker, delay, c.gain, c.laterGain, 2.0, c.noiseRms, 5);
    const EchoLossReport r = MeasureEchoLoss(talker, back, {}, kRate, 1000.0, 2.0);
    ASSERT_TRUE(r.measured) << c.name;
    EXPECT_EQ(r.located, c.located) << c.name;
    if (c.located) {
      EXPECT_NEAR(r.echoDelayMs, 230.0, 1.0) << c.name;
    }
    EXPECT_EQ(r.judgedFromStart, c.judged) << c.name;
    EXPECT_GE(r.minLossDb, c.minDb) << c.name;
    for (const EchoSecond& s : r.seconds) {
      if (s.timeS <= 2.0) continue;
      EXPECT_GE(s.lossDb, c.minDb) << c.name << " at " << s.timeS;
      EXPECT_LE(s.lossDb, c.maxDb) << c.name << " at " << s.timeS;
    }
  }
}

TEST(EchoLossTest, LeavesOutSecondsItCannotJudge) {
  // The talker is silent from 3 to 5 s; the far side speaks from 5.5 to 6 s
  // (its voice reaches the loudspeaker at once here).
  const std::vector<int16_t> talker = Voice(10.0, 2, 3.0, 5.0);
  const int64_t delay = kRate / 4;
  std::vector<int16_t> back = Back(talker, delay, 0.01, 0.01, 0.0, 2.0, 6);  // 40 dB down
  std::vector<int16_t> far(talker.size(), 0);
  const std::vector<int16_t> farVoice = Voice(0.5, 3);
  Mix(&far, farVoice, kRate * 11 / 2);
  Mix(&back, farVoice, kRate * 11 / 2);
  const EchoLossReport r = MeasureEchoLoss(talker, back, far, kRate, 1000.0, 2.0);
  ASSERT_TRUE(r.measured);
  std::vector<double> judged;
  for (const EchoSecond& s : r.seconds) judged.push_back(s.timeS);
  // Seconds 4 and 5 are silent. The far voice, said from 5.5 to 6 s, may
  // reach the loudspeaker up to a second later: the sixth and seventh
  // seconds, whose loudspeaker is read a quarter second on (5.25 to 7.25 s),
  // are left out.
  EXPECT_EQ(judged, (std::vector<double>{1, 2, 3, 8, 9, 10})) << "judged seconds";
  EXPECT_TRUE(r.located) << "the echo is found with the far voice left out of the search";
  EXPECT_NEAR(r.echoDelayMs, 250.0, 1.0);
  for (const EchoSecond& s : r.seconds) {
    EXPECT_NEAR(s.lossDb, 40.0, 1.5) << "at " << s.timeS << ": the far voice is not taken for echo";
  }
  EXPECT_EQ(r.judgedFromStart, 4);
  char fields[64];
  std::snprintf(fields, sizeof(fields), " echo_loss_min_db=%.1f echo_loss_seconds=4", r.minLossDb);
  EXPECT_EQ(EchoLossFields(r), fields);
}

TEST(EchoLossTest, FarSideSpeakingThroughoutLeavesNothingToJudge) {
  const std::vector<int16_t> talker = Voice(6.0, 4);
  const std::vector<int16_t> far = Voice(6.0, 5);
  std::vector<int16_t> back = Back(talker, kRate / 5, 0.25, 0.25, 0.0, 3.0, 7);
  Mix(&back, far, kRate / 10);
  const EchoLossReport r = MeasureEchoLoss(talker, back, far, kRate, 1000.0, 2.0);
  ASSERT_TRUE(r.measured);
  EXPECT_TRUE(r.seconds.empty());
  EXPECT_EQ(EchoLossFields(r), " echo_loss_min_db=n/a echo_loss_seconds=0");
}

TEST(EchoLossTest, FilesArePutOnTheTalkersTimeLine) {
  rtc_testing::TempDir dir("echo_loss");
  const std::vector<int16_t> talker = Voice(6.0, 8);
  // The loudspeaker's recording started 100 ms after the microphone's: its
  // file holds the echo 100 ms earlier than it was heard.
  const int64_t delay = kRate * 300 / 1000;
  const std::vector<int16_t> heard = Back(talker, delay, 0.1, 0.1, 0.0, 1.0, 9);
  const std::vector<int16_t> recorded(heard.begin() + kRate / 10, heard.end());
  ASSERT_TRUE(WriteWavFile(dir.File("mic.wav"), kRate, 1, talker));
  ASSERT_TRUE(WriteWavFile(dir.File("speaker.wav"), kRate, 1, recorded));
  ASSERT_TRUE(WriteWavFile(dir.File("far.wav"), kRate, 1, std::vector<int16_t>(talker.size(), 0)));
  EchoFiles files;
  files.talkerMicWav = dir.File("mic.wav");
  files.talkerSpeakerWav = dir.File("speaker.wav");
  files.farMicWav = dir.File("far.wav");
  files.talkerMicStartNs = 5000000000;
  files.talkerSpeakerStartNs = 5100000000;
  files.farMicStartNs = 5000000000;
  const EchoLossReport r = MeasureEchoLossFiles(files, 1000.0, 2.0);
  ASSERT_TRUE(r.measured);
  EXPECT_TRUE(r.located);
  EXPECT_NEAR(r.echoDelayMs, 300.0, 1.0) << "the delay as heard, not as recorded";
  EXPECT_NEAR(r.minLossDb, 20.0, 1.0);
  files.farMicWav = dir.File("missing.wav");
  EXPECT_FALSE(MeasureEchoLossFiles(files, 1000.0, 2.0).measured) << "a file that cannot be read";
}

}  // namespace
}  // namespace echo_loss_test
}  // namespace loopback

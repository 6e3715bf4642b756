// The report's objective comparison: it finds the delay between what one
// side spoke and what the other played, and its figures fall for the
// faults they are there to show (noise, drop-outs, an unrelated signal).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "examples/loopback_call/audio_compare.h"
#include "examples/loopback_call/wav_file.h"
#include "support/testing/temp_dir.h"

namespace loopback {
namespace {

constexpr int32_t kRate = 16000;

// Speech-like test signal: bursts of band-limited noise, 300 ms on and
// 200 ms off, with a varying level.
std::vector<int16_t> Talk(double seconds, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> n(0.0, 1.0);
  std::vector<int16_t> x(static_cast<size_t>(seconds * kRate));
  double lp = 0.0;
  for (size_t i = 0; i < x.size(); ++i) {
    const size_t ms = i * 1000 / kRate;
    const bool on = ms % 500 < 300;
    lp = 0.7 * lp + 0.3 * n(rng);
    const double level = 3000.0 * (1.0 + 0.5 * std::sin(static_cast<double>(ms) / 700.0));
    x[i] = static_cast<int16_t>(on ? std::clamp(lp * level, -32000.0, 32000.0) : 0.0);
  }
  return x;
}

// The input delayed by `delay` samples and scaled, as a far end would play it.
std::vector<int16_t> Played(const std::vector<int16_t>& in, int64_t delay, double gain) {
  std::vector<int16_t> out(in.size() + static_cast<size_t>(delay), 0);
  for (size_t i = 0; i < in.size(); ++i) out[i + delay] = static_cast<int16_t>(in[i] * gain);
  return out;
}

TEST(AudioCompareTest, FindsTheDelayAndAPerfectMatch) {
  const std::vector<int16_t> in = Talk(4.0, 1);
  for (int64_t delay : {0, 1, 1117, 4003}) {
    const ComparisonReport r = CompareSignals(in, Played(in, delay, 0.5), kRate, 500.0);
    ASSERT_TRUE(r.comparable);
    EXPECT_NEAR(r.delayMs, delay * 1000.0 / kRate, 1e-9) << "delay " << delay;
    EXPECT_GT(r.ncc, 0.999) << "delay " << delay;
    EXPECT_GE(r.segSnrDb, 34.9) << "a scaled copy is clean after the gain match";
    EXPECT_EQ(r.gaps.longestGapMs, 0) << "delay " << delay;
  }
}

TEST(AudioCompareTest, FiguresFallForNoiseDropoutsAndStrangers) {
  const std::vector<int16_t> in = Talk(4.0, 2);
  const int64_t delay = 1600;  // 100 ms

  std::vector<int16_t> noisy = Played(in, delay, 1.0);
  std::mt19937 rng(3);
  std::normal_distribution<double> n(0.0, 1500.0);
  for (auto& s : noisy) s = static_cast<int16_t>(std::clamp(s + n(rng), -32000.0, 32000.0));
  const ComparisonReport rn = CompareSignals(in, noisy, kRate, 500.0);
  EXPECT_NEAR(rn.delayMs, 100.0, 0.1);
  EXPECT_LT(rn.segSnrDb, 10.0) << "noise about as loud as the speech must show";
  EXPECT_LT(rn.ncc, 0.95);

  // A 100 ms drop-out in the middle of a talk burst (burst 1.0 s .. 1.3 s).
  std::vector<int16_t> dropped = Played(in, delay, 1.0);
  for (int64_t i = kRate * 1.05; i < kRate * 1.15; ++i) dropped[i + delay] = 0;
  const ComparisonReport rd = CompareSignals(in, dropped, kRate, 500.0);
  EXPECT_EQ(rd.gaps.longestGapMs, 100);
  EXPECT_NEAR(rd.gaps.longestGapAtS, 1.05, 0.011) << "where the drop-out starts";
  EXPECT_EQ(rd.gaps.gapsOver60Ms, 1);
  EXPECT_EQ(rd.gaps.silentFrames, 10);

  const ComparisonReport rs = CompareSignals(in, Talk(4.0, 99), kRate, 500.0);
  EXPECT_LT(rs.ncc, 0.2) << "an unrelated talker must not correlate";
}

TEST(AudioCompareTest, SilenceAndEmptySignalsAreNotComparable) {
  const std::vector<int16_t> in = Talk(1.0, 4);
  const std::vector<int16_t> silence(16000, 0);
  EXPECT_FALSE(CompareSignals(in, silence, kRate, 500.0).comparable);
  EXPECT_FALSE(CompareSignals(silence, in, kRate, 500.0).comparable);
  EXPECT_FALSE(CompareSignals({}, in, kRate, 500.0).comparable);
  EXPECT_FALSE(CompareSignals(in, {}, kRate, 500.0).comparable);
}

TEST(AudioCompareTest, OutputShorterThanTheDelayIsNotJudgedPastItsEnd) {
  const std::vector<int16_t> in = Talk(2.0, 5);
  std::vector<int16_t> out = Played(in, 800, 1.0);
  out.resize(out.size() / 2);  // the call ended half-way
  const ComparisonReport r = CompareSignals(in, out, kRate, 500.0);
  ASSERT_TRUE(r.comparable);
  EXPECT_NEAR(r.delayMs, 50.0, 0.1);
  EXPECT_EQ(r.gaps.longestGapMs, 0) << "the missing end is not a drop-out";
}

TEST(AudioCompareTest, FollowsAPlayoutThatStretchesAndIgnoresTheStartUp) {
  const std::vector<int16_t> in = Talk(6.0, 7);
  // 80 ms of delay, then the receiver stretches by 20 ms at 3.35 s (in a
  // pause of the talker); nothing is heard for the first 0.4 s of the call,
  // so the first sound heard is the talk burst that starts at 0.5 s.
  std::vector<int16_t> out(in.size() + 3200, 0);
  const size_t stretchAt = static_cast<size_t>(3.35 * kRate);
  for (size_t i = 0; i < in.size(); ++i) {
    out[i + (i < stretchAt ? 1280 : 1600)] = in[i];
  }
  for (size_t i = 0; i < static_cast<size_t>(0.4 * kRate); ++i) out[i] = 0;
  const ComparisonReport single = CompareSignals(in, out, kRate, 500.0);
  ASSERT_TRUE(single.comparable);
  EXPECT_GT(single.ncc, 0.95) << "the windows follow the stretch";
  EXPECT_NEAR(single.minDelayMs, 80.0, 0.1);
  EXPECT_NEAR(single.maxDelayMs, 100.0, 0.1);
  EXPECT_NEAR(single.judgedFromS, 0.5, 0.01) << "from the first output heard, less the delay";
  EXPECT_EQ(single.gaps.longestGapMs, 0) << "the start-up is not a drop-out";
}

TEST(AudioCompareTest, DevicesStartedApartAreLinedUpBeforeTheDelayIsFound) {
  const std::vector<int16_t> in = Talk(3.0, 6);
  // The path delays by 80 ms; the output's device started 50 ms after the
  // input's, so in its own file the speech shows after only 30 ms.
  const std::vector<int16_t> played = Played(in, 1280, 1.0);
  const std::vector<int16_t> ownFile(played.begin() + 800, played.end());
  EXPECT_NEAR(CompareSignals(in, ownFile, kRate, 500.0).delayMs, 30.0, 0.1)
      << "the file alone mixes start offset and path delay";
  EXPECT_NEAR(CompareSignals(in, OnInputTimeLine(ownFile, 800), kRate, 500.0).delayMs, 80.0, 0.1);
  // An output that started before the input: its first samples are dropped.
  const std::vector<int16_t> early = OnInputTimeLine(Played(in, 1280, 1.0), -480);
  EXPECT_NEAR(CompareSignals(in, early, kRate, 500.0).delayMs, 50.0, 0.1);
  EXPECT_TRUE(OnInputTimeLine(in, -100000).empty());
}

// The delay followed second by second sees a jump of any size, which the
// half-second windows (following within 60 ms) would smooth over.
TEST(AudioCompareTest, PerSecondDelayShowsAJumpAndItsSize) {
  const std::vector<int16_t> in = Talk(10.0, 5);
  // Played 100 ms late for 5 s, then 180 ms late: 80 ms of audio repeated.
  std::vector<int16_t> out = Played(in, kRate / 10, 0.8);
  const std::vector<int16_t> later = Played(in, kRate * 18 / 100, 0.8);
  out.resize(later.size(), 0);
  std::copy(later.begin() + 5 * kRate, later.end(), out.begin() + 5 * kRate);
  const std::vector<SecondFigure> seconds = FollowSeconds(in, out, kRate, 140.0, 400.0);
  ASSERT_GE(seconds.size(), 9u);
  for (const SecondFigure& f : seconds) {
    if (!f.speaks) continue;
    const double want = f.timeS <= 5.0 ? 100.0 : 180.0;
    if (f.timeS == 6.0) continue;  // straddles the jump
    EXPECT_NEAR(f.delayMs, want, 0.5) << "second ending at " << f.timeS;
    EXPECT_GT(f.ncc, 0.99) << "second ending at " << f.timeS;
  }
  const Steadiness before = SummariseSeconds(
      std::vector<SecondFigure>(seconds.begin(), seconds.begin() + 5), 0.0);
  EXPECT_NEAR(before.largestMoveMs, 0.0, 0.5) << "steady before the jump";
  const Steadiness all = SummariseSeconds(seconds, 2.0);
  EXPECT_NEAR(all.minDelayMs, 100.0, 0.5);
  EXPECT_NEAR(all.maxDelayMs, 180.0, 0.5);
  EXPECT_GE(all.largestMoveMs, 79.5) << "the jump, whole";
  EXPECT_GT(all.seconds, 5);
}


// What the report sums up of a call whose delay jumps (a jitter buffer that
// deepened at once) agrees with the second-by-second alignment: the
// half-second windows go with the jump instead of staying near the overall
// delay, so nothing before the jump is judged misaligned: no correlation
// lost, no drop-out invented. A real drop-out is still found, once.
TEST(AudioCompareTest, SummaryOfADelayThatJumpsAgreesWithTheSeconds) {
  rtc_testing::TempDir dir("audio_compare");
  const std::vector<int16_t> in = Talk(24.0, 11);
  // 170 ms late until 9.9 s of the input (in a pause of the talker), then
  // 430 ms late: the playout went silent for 260 ms while the buffer grew.
  const int64_t before = kRate * 170 / 1000, after = kRate * 430 / 1000;
  const size_t jumpAt = static_cast<size_t>(9.9 * kRate);
  std::mt19937 rng(12);
  std::normal_distribution<double> hiss(0.0, 10.0);
  struct Case {
    const char* name;
    double dropFromS;  // a drop-out of 100 ms in the input's time (< 0: none)
  };
  for (const Case& c : {Case{"clean", -1.0}, Case{"one drop-out", 15.05}}) {
    std::vector<int16_t> out(in.size() + static_cast<size_t>(after), 0);
    for (size_t i = 0; i < in.size(); ++i) {
      const bool dropped = c.dropFromS >= 0.0 && i >= c.dropFromS * kRate &&
                           i < (c.dropFromS + 0.1) * kRate;
      out[i + (i < jumpAt ? before : after)] = static_cast<int16_t>(dropped ? 0 : in[i] * 0.7);
    }
    for (int16_t& v : out) v = static_cast<int16_t>(std::clamp(v + hiss(rng), -32000.0, 32000.0));
    // Through the files, as the report reads them (call_report.cc).
    const std::string outPath =
        dir.File(std::string("out_") + (c.dropFromS < 0 ? "clean" : "drop") + ".wav");
    ASSERT_TRUE(WriteWavFile(dir.File("in.wav"), kRate, 1, in));
    ASSERT_TRUE(WriteWavFile(outPath, kRate, 1, out));
    WavAudio spoken, played;
    ASSERT_EQ(ReadWavFile(dir.File("in.wav"), &spoken), WavStatus::kOk);
    ASSERT_EQ(ReadWavFile(outPath, &played), WavStatus::kOk);
    const ComparisonReport cmp =
        CompareSignals(spoken.samples, played.samples, kRate, 1500.0, 400.0);
    ASSERT_TRUE(cmp.comparable) << c.name;
    const std::vector<SecondFigure> seconds =
        FollowSeconds(spoken.samples, played.samples, kRate, cmp.overallDelayMs, 400.0);

    double sum = 0.0, nccSum = 0.0, lo = 1e9, hi = 0.0;
    int n = 0;
    for (const SecondFigure& f : seconds) {
      if (!f.speaks) continue;
      sum += f.delayMs;
      nccSum += f.ncc;
      lo = std::min(lo, f.delayMs);
      hi = std::max(hi, f.delayMs);
      n++;
    }
    ASSERT_GT(n, 15) << c.name;
    EXPECT_NEAR(lo, 170.0, 1.0) << c.name << ": the seconds see the delay before the jump";
    EXPECT_NEAR(hi, 430.0, 1.0) << c.name << ": and after it";
    EXPECT_NEAR(cmp.delayMs, sum / n, 5.0) << c.name << ": mean delay of the windows";
    EXPECT_NEAR(cmp.minDelayMs, lo, 5.0) << c.name;
    EXPECT_NEAR(cmp.maxDelayMs, hi, 5.0) << c.name;
    EXPECT_NEAR(cmp.ncc, nccSum / n, 0.02) << c.name << ": correlation of the windows";
    if (c.dropFromS < 0.0) {
      EXPECT_EQ(cmp.gaps.gapsOver60Ms, 0) << "no drop-out where the seconds align cleanly";
      EXPECT_LE(cmp.gaps.longestGapMs, 20);
    } else {
      EXPECT_EQ(cmp.gaps.gapsOver60Ms, 1) << "the one real drop-out";
      EXPECT_NEAR(cmp.gaps.longestGapMs, 100, 10);
    }
  }
}

}  // namespace
}  // namespace loopback

// The report's objective comparison: it finds the delay between what one
// side spoke and what the other played, and its figures fall for the
// faults they are there to show (noise, drop-outs, an unrelated signal).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "examples/loopback_call/audio_compare.h"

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

}  // namespace
}  // namespace loopback

/*
 * Checks the real FFT at 256, 512 and 1024 points, and the 512-point complex FFT, against known
 * answers and a double-precision DFT. The size tests build an FftFixture and assert its init code
 * before any transform runs. A spectrum of n real samples is n / 2 + 1 interleaved bins, so its
 * buffers hold n + 2 floats. The inverse does not divide by n, so a round trip returns the input
 * times n.
 */
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

namespace {

// One FFT object with its memory and scratch.
struct FftFixture {
  // The buffers are sized before the body hands memory to the init call. The return code is stored
  // so that the test itself can assert it.
  explicit FftFixture(uint32_t n)
      : memory(AudioVqeVoiceFftMemSize(n)), scratch(AudioVqeVoiceFftScratchSize(n)) {
    init = AudioVqeVoiceFftInit(n, &fft, memory.data(), static_cast<uint32_t>(memory.size()));
  }
  std::vector<uint8_t> memory;
  std::vector<uint8_t> scratch;
  AudioVqeVoiceFftObject fft{};
  int32_t init = -1;
};

std::vector<float> RandomSignal(uint32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (auto& v : x) v = dist(rng);
  return x;
}

// Reference DFT of real samples in double precision.
std::vector<double> NaiveRealDft(const std::vector<float>& x) {
  const size_t n = x.size();
  std::vector<double> out(n + 2);
  // Bins above n / 2 are left out: for real input they are conjugates of the lower ones.
  for (size_t k = 0; k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (size_t t = 0; t < n; ++t) {
      // Reducing k * t modulo n keeps the angle within one turn, which limits rounding error in
      // the reference.
      const double a = -2.0 * M_PI * static_cast<double>(k * t % n) / static_cast<double>(n);
      re += x[t] * std::cos(a);
      im += x[t] * std::sin(a);
    }
    out[2 * k] = re;
    out[2 * k + 1] = im;
  }
  return out;
}

class FftSizeTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FftSizeTest, ImpulseGivesFlatSpectrumAndBack) {
  const uint32_t n = GetParam();
  FftFixture f(n);
  ASSERT_EQ(f.init, 0);
  std::vector<float> x(n + 2, 0.0f);
  x[0] = 1.0f;
  // The filler -7 makes a bin the transform fails to write show up in the checks.
  std::vector<float> spec(n + 2, -7.0f);
  AudioVqeVoiceFft(spec.data(), x.data(), &f.fft, f.scratch.data());
  for (uint32_t k = 0; k <= n / 2; ++k) {
    EXPECT_NEAR(spec[2 * k], 1.0f, 1e-6f) << "bin " << k;
    EXPECT_NEAR(spec[2 * k + 1], 0.0f, 1e-6f) << "bin " << k;
  }
  // The first and last bins of a real signal have no imaginary part, and here it must be exactly
  // zero, not just within the tolerance.
  EXPECT_EQ(spec[1], 0.0f);
  EXPECT_EQ(spec[n + 1], 0.0f);

  std::vector<float> back(n + 2, -7.0f);
  AudioVqeVoiceIfft(back.data(), spec.data(), &f.fft, f.scratch.data());
  EXPECT_NEAR(back[0], static_cast<float>(n), 1e-3f);
  for (uint32_t t = 1; t < n; ++t) EXPECT_NEAR(back[t], 0.0f, 1e-4f) << "sample " << t;
}

TEST_P(FftSizeTest, MatchesReferenceDftAndRoundTrips) {
  const uint32_t n = GetParam();
  FftFixture f(n);
  ASSERT_EQ(f.init, 0);
  const std::vector<float> x = RandomSignal(n, n);
  std::vector<float> spec(n + 2);
  AudioVqeVoiceFft(spec.data(), x.data(), &f.fft, f.scratch.data());
  const std::vector<double> ref = NaiveRealDft(x);
  double maxErr = 0;
  for (uint32_t i = 0; i < n + 2; ++i) maxErr = std::max(maxErr, std::fabs(spec[i] - ref[i]));
  // The allowed error grows with the square root of n: 3.2e-3 at 256 points, 6.4e-3 at 1024.
  EXPECT_LT(maxErr, 2e-4 * std::sqrt(static_cast<double>(n))) << "forward transform error";

  std::vector<float> back(n);
  AudioVqeVoiceIfft(back.data(), spec.data(), &f.fft, f.scratch.data());
  for (uint32_t t = 0; t < n; ++t) {
    ASSERT_NEAR(back[t] / static_cast<float>(n), x[t], 1e-5f) << "sample " << t;
  }
}

TEST_P(FftSizeTest, InPlaceEqualsOutOfPlace) {
  const uint32_t n = GetParam();
  FftFixture f(n);
  ASSERT_EQ(f.init, 0);
  std::vector<float> x = RandomSignal(n, 7 * n);
  // In place, the buffer must also hold the spectrum, which is two floats longer than the signal.
  x.resize(n + 2, 0.0f);
  std::vector<float> separate(n + 2);
  AudioVqeVoiceFft(separate.data(), x.data(), &f.fft, f.scratch.data());
  std::vector<float> inPlace = x;
  AudioVqeVoiceFft(inPlace.data(), inPlace.data(), &f.fft, f.scratch.data());
  EXPECT_EQ(separate, inPlace);

  std::vector<float> inv(n + 2);
  // The separate inverse has to come first, because the next call overwrites its input spectrum.
  AudioVqeVoiceIfft(inv.data(), separate.data(), &f.fft, f.scratch.data());
  AudioVqeVoiceIfft(separate.data(), separate.data(), &f.fft, f.scratch.data());
  // Only the first n floats are samples; the last two slots of the in-place buffer may still hold
  // spectrum values.
  separate.resize(n);
  inv.resize(n);
  EXPECT_EQ(inv, separate);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftSizeTest, ::testing::Values(256u, 512u, 1024u));

// A length that is not supported or a null pointer gives -1. Memory sized for 512 points but used
// for 1024 gives -2.
TEST(FftInit, RefusesBadArguments) {
  AudioVqeVoiceFftObject fft{};
  std::vector<uint8_t> mem(AudioVqeVoiceFftMemSize(512));
  const uint32_t size = static_cast<uint32_t>(mem.size());
  EXPECT_EQ(AudioVqeVoiceFftInit(128, &fft, mem.data(), size), -1);
  EXPECT_EQ(AudioVqeVoiceFftInit(512, nullptr, mem.data(), size), -1);
  EXPECT_EQ(AudioVqeVoiceFftInit(512, &fft, nullptr, size), -1);
  EXPECT_EQ(AudioVqeVoiceFftInit(1024, &fft, mem.data(), size), -2);
  EXPECT_EQ(AudioVqeVoiceFftInit(512, &fft, mem.data(), size), 0);
  // The split table holds e^(-j 2 pi i / N) for i = 1..N/4.
  EXPECT_NEAR(fft.table[0], std::cos(-2.0 * M_PI / 512), 1e-7);
  // Entry i = 128 is a quarter turn, e^(-j pi / 2) = -j, so its imaginary part is -1.
  EXPECT_NEAR(fft.table[2 * 127 + 1], -1.0f, 1e-7);
}

TEST(Cfft512, MatchesReferenceDft) {
  std::vector<float> in(1024);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (auto& v : in) v = dist(rng);
  std::vector<float> out(1024);
  std::vector<uint8_t> scratch(AudioVqeVoiceCfft512ScratchSize());
  AudioVqeVoiceCfft512(out.data(), in.data(), nullptr, scratch.data());
  double maxErr = 0;
  for (int k = 0; k < 512; ++k) {
    double re = 0, im = 0;
    for (int t = 0; t < 512; ++t) {
      const double a = -2.0 * M_PI * ((k * t) % 512) / 512.0;
      // Input is complex here, so both parts of the sample enter each sum, unlike in NaiveRealDft.
      re += in[2 * t] * std::cos(a) - in[2 * t + 1] * std::sin(a);
      im += in[2 * t] * std::sin(a) + in[2 * t + 1] * std::cos(a);
    }
    maxErr = std::max({maxErr, std::fabs(out[2 * k] - re), std::fabs(out[2 * k + 1] - im)});
  }
  EXPECT_LT(maxErr, 1e-3);
  // In place gives the same result.
  std::vector<float> inPlace = in;
  // The input is copied first, so out still holds the separate result to compare with.
  AudioVqeVoiceCfft512(inPlace.data(), inPlace.data(), nullptr, scratch.data());
  EXPECT_EQ(inPlace, out);
}

}  // namespace

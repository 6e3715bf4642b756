// Test signals for the codec and send-stream tests: a sine generator that
// continues its phase across 10 ms frames, and a frequency estimate (the peak
// of a Goertzel scan) to check decoded audio without comparing bytes, since
// the library is a floating-point build whose output differs across machines.
#ifndef AUDIO_ENGINE_CODEC_TESTS_OXE_SIGNAL_TEST_UTIL_H
#define AUDIO_ENGINE_CODEC_TESTS_OXE_SIGNAL_TEST_UTIL_H

#include <stdint.h>

#include <cmath>
#include <vector>

namespace oxe_test {

class SineSource {
 public:
  SineSource(double frequency, int32_t rate, double amplitude = 8000.0)
      : frequency_(frequency), rate_(rate), amplitude_(amplitude) {}
  // Writes the next `count` samples.
  void Fill(int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      out[i] = static_cast<int16_t>(
          std::lround(amplitude_ * std::sin(2.0 * M_PI * frequency_ * static_cast<double>(n_) / rate_)));
      ++n_;
    }
  }

 private:
  double frequency_;
  int32_t rate_;
  double amplitude_;
  int64_t n_ = 0;
};

// Deterministic white noise (a linear congruential generator), for signals
// the encoder cannot describe cheaply.
class NoiseSource {
 public:
  explicit NoiseSource(int32_t amplitude = 6000, uint32_t seed = 12345)
      : amplitude_(amplitude), state_(seed) {}
  void Fill(int16_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      state_ = state_ * 1664525u + 1013904223u;
      int32_t centred = static_cast<int32_t>(state_ >> 16) - 32768;
      out[i] = static_cast<int16_t>(centred * amplitude_ / 32768);
    }
  }

 private:
  int32_t amplitude_;
  uint32_t state_;
};

// Power of `frequency` in `samples` (Goertzel).
inline double GoertzelPower(const std::vector<int16_t>& samples, double frequency, int32_t rate) {
  double coefficient = 2.0 * std::cos(2.0 * M_PI * frequency / rate);
  double s1 = 0.0;
  double s2 = 0.0;
  for (int16_t sample : samples) {
    double s0 = sample + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The frequency with the most power between `low` and `high`, in `step` Hz.
inline double PeakFrequency(const std::vector<int16_t>& samples, int32_t rate, double low = 100.0,
                            double high = 4000.0, double step = 5.0) {
  double best = low;
  double bestPower = -1.0;
  for (double f = low; f <= high; f += step) {
    double power = GoertzelPower(samples, f, rate);
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

inline double Rms(const std::vector<int16_t>& samples) {
  if (samples.empty()) {
    return 0.0;
  }
  double sum = 0.0;
  for (int16_t sample : samples) {
    sum += static_cast<double>(sample) * sample;
  }
  return std::sqrt(sum / samples.size());
}

}  // namespace oxe_test

#endif  // AUDIO_ENGINE_CODEC_TESTS_OXE_SIGNAL_TEST_UTIL_H

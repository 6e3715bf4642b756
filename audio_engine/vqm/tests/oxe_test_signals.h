// Generated test signals for the engine's detectors: speech-like voiced
// bursts with pauses, steady noise, plucked chords and sustained tones, all
// from fixed seeds so every run sees the same samples.
#ifndef AUDIO_ENGINE_VQM_TESTS_OXE_TEST_SIGNALS_H
#define AUDIO_ENGINE_VQM_TESTS_OXE_TEST_SIGNALS_H

#include <math.h>
#include <stdint.h>

#include <random>
#include <vector>

namespace oxe_vqm_test {

inline int16_t Clip(double v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : lround(v)));
}

// Amplitude of a sine at `dbfs` relative to full scale (peak).
inline double Amp(double dbfs) { return 32767.0 * pow(10.0, dbfs / 20.0); }

inline std::vector<int16_t> Sine(int rate, double seconds, double hz, double dbfs) {
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = Clip(Amp(dbfs) * sin(2 * M_PI * hz * i / rate));
  }
  return out;
}

inline std::vector<int16_t> Noise(int rate, double seconds, double dbfsRms, uint32_t seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> n(0.0, 32767.0 * pow(10.0, dbfsRms / 20.0));
  std::vector<int16_t> out(static_cast<size_t>(rate * seconds));
  for (auto& s : out) s = Clip(n(gen));
  return out;
}

// Voiced syllables (150 ms to 250 ms, f0 around 110 to 200 Hz with falling
// harmonics and a raised-cosine envelope) in phrases of about 1.2 s separated
// by 0.7 s pauses, over a low noise floor.
inline std::vector<int16_t> SpeechLike(int rate, double seconds, uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<int16_t> noise = Noise(rate, seconds, -65, seed + 1);
  std::vector<double> out(noise.begin(), noise.end());
  size_t pos = static_cast<size_t>(0.3 * rate);
  while (pos < out.size()) {
    const size_t phraseEnd = pos + static_cast<size_t>((0.9 + 0.6 * u(gen)) * rate);
    while (pos < phraseEnd && pos < out.size()) {
      const size_t len = static_cast<size_t>((0.15 + 0.1 * u(gen)) * rate);
      const double f0 = 110 + 90 * u(gen);
      const double level = Amp(-16 - 8 * u(gen));
      for (size_t i = 0; i < len && pos + i < out.size(); ++i) {
        const double env = 0.5 - 0.5 * cos(2 * M_PI * i / len);
        const double f = f0 * (1.0 - 0.2 * i / len);
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += sin(2 * M_PI * f * h * i / rate) / h;
        out[pos + i] += level * env * v * 0.4;
      }
      pos += len + static_cast<size_t>((0.03 + 0.05 * u(gen)) * rate);
    }
    pos += static_cast<size_t>((0.6 + 0.2 * u(gen)) * rate);
  }
  std::vector<int16_t> pcm(out.size());
  for (size_t i = 0; i < out.size(); ++i) pcm[i] = Clip(out[i]);
  return pcm;
}

// A changing three-note chord struck every 125 ms and decaying, with a short
// noise burst (a hi-hat) on every strike and no pauses: the shape of
// background music.
inline std::vector<int16_t> Chords(int rate, double seconds, uint32_t seed, double decay = 8.0,
                                   double strikeSec = 0.125) {
  static const double kRoots[] = {261.6, 220.0, 174.6, 196.0};
  std::vector<int16_t> noise = Noise(rate, seconds, -65, seed);
  std::vector<int16_t> out(noise.size());
  const size_t strike = static_cast<size_t>(strikeSec * rate);
  for (size_t i = 0; i < out.size(); ++i) {
    const size_t n = i / strike;
    const double t = static_cast<double>(i % strike) / rate;
    const double root = kRoots[(n / 8) % 4];
    const double env = exp(-t * decay);
    double v = 0;
    for (double ratio : {1.0, 1.26, 1.5}) {
      for (int h = 1; h <= 4; ++h) v += sin(2 * M_PI * root * ratio * h * i / rate) / (h * h);
    }
    const double hat = exp(-t * 60.0) * noise[i] * 300.0;
    out[i] = Clip(noise[i] + Amp(-14) * env * v / 3.0 + hat);
  }
  return out;
}

}  // namespace oxe_vqm_test

#endif  // AUDIO_ENGINE_VQM_TESTS_OXE_TEST_SIGNALS_H

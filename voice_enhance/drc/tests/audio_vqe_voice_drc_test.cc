/*
 * Checks the fixed-point helpers, the compressor and the limiter against expected values computed
 * in the tests. Two fixtures, one per processor, run the required sequence of size query, init and
 * settings on memory they own, then push frames through the apply call. Gain state carries from
 * frame to frame, so tests feed tones whose frame index keeps counting. Compressor levels and
 * gains are in 1/16 dB (-160 is -10 dB), its make-up is in quarter dB, and its linear gain is Q15
 * with 32768 as unity.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/drc/audio_vqe_voice_drc.h"
#include "voice_enhance/drc/audio_vqe_voice_fixed.h"
#include "voice_enhance/drc/audio_vqe_voice_limiter.h"

namespace audio_vqe_voice_drc_test {
namespace {

// ---- Fixed-point helpers -----------------------------------------------------

TEST(DrcFixed, DivisionMatchesExactQuotient) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    // The random right shift spreads operands over all magnitudes; without it small numerators and
    // divisors would hardly ever be drawn.
    const int32_t a = any(rng) >> (rng() % 31);
    int32_t b = any(rng) >> (rng() % 31);
    if (b == 0) b = 1;
    const int32_t q = static_cast<int32_t>(rng() % 31);
    const double exact = std::ldexp(static_cast<double>(a) / b, q);
    // The reference saturates like the result type: 2^30 / 1 at Q30 is 2^60 and must come back as
    // INT32_MAX.
    const double clamped = std::min(std::max(exact, double{INT32_MIN}), double{INT32_MAX});
    const int32_t got = AudioVqeVoiceDivQ(a, b, q);
    ASSERT_NEAR(got, clamped, std::fabs(clamped) * 1e-8 + 2.0) << a << " / " << b << " Q" << q;
  }
  EXPECT_EQ(AudioVqeVoiceDivQ(5, 0, 15), INT32_MAX);
  EXPECT_EQ(AudioVqeVoiceDivQ(-5, 0, 15), INT32_MIN);
  EXPECT_EQ(AudioVqeVoiceDivQ(0, 0, 15), 0);
  // The true quotient is 2^31, one more than int32_t holds, so it has to saturate.
  EXPECT_EQ(AudioVqeVoiceDivQ(INT32_MIN, -1, 0), INT32_MAX);
  EXPECT_NEAR(AudioVqeVoiceDivQ(INT32_MIN, 1, 0), INT32_MIN, 1);
  EXPECT_NEAR(AudioVqeVoiceDivQ(1 << 30, 32768, 0), 32768, 1);
  EXPECT_NEAR(AudioVqeVoiceDivQ(32760, 40000, 15), 26836, 1);
}

TEST(DrcFixed, LogPowerAndLevel) {
  for (uint32_t x : {2u, 3u, 100u, 32767u, 32768u, 1000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    EXPECT_NEAR(AudioVqeVoiceLog2Q15(x) / 32768.0, std::log2(static_cast<double>(x)), 2e-3) << x;
  }
  EXPECT_EQ(AudioVqeVoiceLog2Q15(1), 0);
  EXPECT_EQ(AudioVqeVoiceLog2Q15(0), 0);
  for (double x : {0.0, 0.05, 0.3, 1.0, 1.5, 2.71, 3.9, 4.8}) {
    const int32_t q = static_cast<int32_t>(x * 32768);
    // The reference starts from the truncated q rather than x, so rounding of the argument is not
    // charged to the function.
    const double want = std::pow(10.0, q / 32768.0) * 32768.0;
    EXPECT_NEAR(AudioVqeVoicePow10Q15(q), want, want * 0.006) << x;
  }
  // 10^5 x 32768 is about 3.28e9 and overflows int32_t, whereas 4.8 above still fits at about
  // 2.07e9.
  EXPECT_EQ(AudioVqeVoicePow10Q15(5 * 32768), INT32_MAX);
  // Levels in 1/16 dB relative to 32768.
  const struct {
    int32_t v;
    int32_t level;
  } levels[] = {{32768, 0}, {16384, -96}, {3277, -320}, {1, -1445}, {0, -1445}, {65536, 96}};
  // 16384 is half scale, -6.02 dB or -96 sixteenths; 1 is -90.3 dB or -1445, which also serves as
  // the floor for 0.
  for (const auto& k : levels) EXPECT_NEAR(AudioVqeVoiceLevelQ4(k.v), k.level, 1) << k.v;
  // 2^20 shifted by 12 is 2^32 and saturates. Negative counts shift right and keep the sign: -8 by
  // -2 is -2, and a count past the word width ends at -1.
  EXPECT_EQ(AudioVqeVoiceShiftSat(1 << 20, 12), INT32_MAX);
  EXPECT_EQ(AudioVqeVoiceShiftSat(-(1 << 20), 40), INT32_MIN);
  EXPECT_EQ(AudioVqeVoiceShiftSat(-8, -2), -2);
  EXPECT_EQ(AudioVqeVoiceShiftSat(-8, -40), -1);
  EXPECT_EQ(AudioVqeVoiceAbsSat(INT32_MIN), INT32_MAX);
  EXPECT_EQ(AudioVqeVoiceMulQ15(INT32_MAX, INT32_MAX), INT32_MAX);
  EXPECT_EQ(AudioVqeVoiceMulQ15(3, 16384), 2);  // 1.5 rounds up
}

// ---- Compressor ---------------------------------------------------------------

AudioVqeVoiceParam Record(uint32_t rate = 16000) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = rate;
  p.drcSwitch = 1;
  p.limiterSwitch = 1;
  return p;
}

// Taking the curves as array references makes the compiler reject any other number of points. One
// t sets both the falling and the rising speed, so tests can expect equal steps in both
// directions.
AudioVqeVoiceDrcBlock Block(int8_t makeUp, const int16_t (&x)[6], const int16_t (&y)[6],
                            int16_t x6 = -1440, int16_t y6 = -1440, uint8_t t = 20) {
  AudioVqeVoiceDrcBlock b{};
  b.makeUp = makeUp;
  b.release = 40;
  b.attack = 20;
  b.gainFall = t;
  b.gainRise = t;
  std::memcpy(b.x, x, sizeof(b.x));
  std::memcpy(b.y, y, sizeof(b.y));
  b.x6 = x6;
  b.y6 = y6;
  return b;
}

constexpr int16_t kIdentity[6] = {0, -160, -320, -480, -960, -1440};
// 2:1 above -10 dBFS, unchanged below.
constexpr int16_t kCompressedY[6] = {-80, -160, -320, -480, -960, -1440};

// Owns the memory of a one-channel compressor and leaves it ready for frames. The constructor uses
// EXPECT because gtest's ASSERT macros return from the function and cannot be used in a
// constructor.
class Compressor {
 public:
  explicit Compressor(const AudioVqeVoiceDrcBlock& b, uint32_t rate = 16000) {
    const AudioVqeVoiceParam p = Record(rate);
    uint32_t bytes = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoiceDrcGetSize(1, true, &bytes, &scratch), 0);
    EXPECT_EQ(bytes, 96u + 80u);
    EXPECT_EQ(scratch, 30000u);
    // 64-bit elements provide 8-byte alignment; the extra one covers a byte count that is not a
    // multiple of 8.
    mem_.assign(bytes / 8 + 1, 0);
    scratch_.assign(scratch / 8 + 1, 0);
    EXPECT_EQ(AudioVqeVoiceDrcInit(mem_.data(), bytes, 0, &p, 1), 0);
    alignas(8) AudioVqeVoiceDrcBlock copy = b;
    EXPECT_EQ(AudioVqeVoiceDrcSetParam(drc(), 0, &p, &copy), 0);
  }
  AudioVqeVoiceDrc* drc() { return reinterpret_cast<AudioVqeVoiceDrc*>(mem_.data()); }
  AudioVqeVoiceDrcChannel* ch() { return drc()->channel[0]; }
  uint32_t n() { return ch()->frameLen; }
  int32_t Run(std::vector<int32_t>* frame) {
    int32_t* frames[1] = {frame->data()};
    return AudioVqeVoiceDrcApply(drc(), frames, scratch_.data());
  }

 private:
  std::vector<uint64_t> mem_;
  std::vector<uint64_t> scratch_;
};

// Successive frame indices continue one sine without a phase jump. At 0.07 rad per sample a period
// is about 90 samples, so a 160-sample frame holds a full cycle and its peak stays close to amp.
std::vector<int32_t> Tone(uint32_t n, double amp, uint32_t frameIndex, double freq = 0.07) {
  std::vector<int32_t> x(n);
  for (uint32_t i = 0; i < n; ++i) {
    x[i] = static_cast<int32_t>(std::lround(amp * std::sin(freq * (frameIndex * n + i))));
  }
  return x;
}

int32_t PeakOf(const std::vector<int32_t>& x) {
  int32_t p = 0;
  for (int32_t v : x) p = std::max(p, AudioVqeVoiceAbsSat(v));
  return p;
}

TEST(Drc, SettingsChecks) {
  const AudioVqeVoiceParam p = Record();
  const struct {
    const char* name;
    void (*edit)(AudioVqeVoiceDrcBlock&);
    int32_t code;
  } cases[] = {
      {"make-up 120 accepted", [](AudioVqeVoiceDrcBlock& b) { b.makeUp = 120; }, 0},
      {"make-up -40 accepted", [](AudioVqeVoiceDrcBlock& b) { b.makeUp = -40; }, 0},
      {"make-up 121", [](AudioVqeVoiceDrcBlock& b) { b.makeUp = 121; }, -24},
      {"make-up -41", [](AudioVqeVoiceDrcBlock& b) { b.makeUp = -41; }, -24},
      {"release 9", [](AudioVqeVoiceDrcBlock& b) { b.release = 9; }, -25},
      {"attack 127", [](AudioVqeVoiceDrcBlock& b) { b.attack = 127; }, -26},
      {"falling gain 9", [](AudioVqeVoiceDrcBlock& b) { b.gainFall = 9; }, -27},
      {"rising gain 200", [](AudioVqeVoiceDrcBlock& b) { b.gainRise = 200; }, -28},
      {"input above 0", [](AudioVqeVoiceDrcBlock& b) { b.x[0] = 1; }, -30},
      {"inputs rising", [](AudioVqeVoiceDrcBlock& b) { b.x[3] = -100; }, -30},
      {"output below range", [](AudioVqeVoiceDrcBlock& b) { b.y[5] = -1441; }, -29},
      {"outputs rising", [](AudioVqeVoiceDrcBlock& b) { b.y[2] = -100; }, -29},
      {"seventh input", [](AudioVqeVoiceDrcBlock& b) { b.x6 = 5; }, -31},
      {"seventh output", [](AudioVqeVoiceDrcBlock& b) { b.y6 = -2000; }, -31},
  };
  for (const auto& k : cases) {
    // A fresh object per case keeps an accepted edit out of the next one. The edit touches one
    // field of a valid block, so the code must come from it: x[3] = -100 after x[2] = -320 breaks
    // the descending order and gives -30.
    Compressor c(Block(0, kIdentity, kIdentity));
    alignas(8) AudioVqeVoiceDrcBlock b = Block(0, kIdentity, kIdentity);
    k.edit(b);
    EXPECT_EQ(AudioVqeVoiceDrcSetParam(c.drc(), 0, &p, &b), k.code) << k.name;
  }
  Compressor c(Block(0, kIdentity, kIdentity));
  alignas(8) AudioVqeVoiceDrcBlock b = Block(0, kIdentity, kIdentity);
  EXPECT_EQ(AudioVqeVoiceDrcSetParam(c.drc(), 2, &p, &b), -14);
  EXPECT_EQ(AudioVqeVoiceDrcSetParam(nullptr, 0, &p, &b), -15);
  EXPECT_EQ(AudioVqeVoiceDrcSetParam(c.drc(), 0, nullptr, &b), -17);
  EXPECT_EQ(AudioVqeVoiceDrcSetParam(c.drc(), 0, &p, nullptr), -19);
  uint32_t bytes = 0, scratch = 0;
  // Nine channels are refused while the flag is true; with false the same count passes and the
  // size is 0.
  EXPECT_EQ(AudioVqeVoiceDrcGetSize(9, true, &bytes, &scratch), -6);
  EXPECT_EQ(AudioVqeVoiceDrcGetSize(9, false, &bytes, &scratch), 0);
  EXPECT_EQ(bytes, 0u);
}

TEST(Drc, ApplyCodes) {
  Compressor c(Block(0, kIdentity, kIdentity));
  std::vector<int32_t> x(c.n(), 0);
  int32_t* frames[1] = {x.data()};
  // 64 bytes are enough because the calls given this buffer must be refused before any processing
  // starts.
  alignas(8) uint8_t scratch[64];
  EXPECT_EQ(AudioVqeVoiceDrcApply(nullptr, frames, scratch), -35);
  EXPECT_EQ(AudioVqeVoiceDrcApply(c.drc(), nullptr, scratch), -37);
  EXPECT_EQ(AudioVqeVoiceDrcApply(c.drc(), frames, nullptr), -40);
  EXPECT_EQ(AudioVqeVoiceDrcApply(c.drc(), frames, scratch + 4), -41);
  c.ch()->guard1 = 0;
  EXPECT_EQ(c.Run(&x), -45);
}

// With every point on the identity the compressor only applies the make-up
// gain; the 2:1 curve takes half of every dB above -10 dBFS.
TEST(Drc, StaticCurvePoints) {
  // 20675 is -4 dBFS, 6 dB above the knee, so 2:1 keeps 3 dB of it and the gain is -3 dB; 29204 is
  // -1 dBFS, where 9 dB of excess gives -4.5 dB.
  const struct {
    const char* name;
    int8_t makeUp;
    const int16_t* y;
    double amp;
    double gainDb;
  } cases[] = {
      {"identity, -20 dBFS", 0, kIdentity, 3277.0, 0.0},
      {"identity, -1 dBFS", 0, kIdentity, 29204.0, 0.0},
      {"identity, make-up 6 dB", 24, kIdentity, 3277.0, 6.0},
      {"identity, make-up -3 dB", -12, kIdentity, 3277.0, -3.0},
      {"2:1, -4 dBFS", 0, kCompressedY, 20675.0, -3.0},
      {"2:1, -1 dBFS", 0, kCompressedY, 29204.0, -4.5},
      {"2:1, below the knee", 0, kCompressedY, 3277.0, 0.0},
  };
  for (const auto& k : cases) {
    int16_t y[6];
    std::copy(k.y, k.y + 6, y);
    Compressor c(Block(k.makeUp, kIdentity, y));
    std::vector<int32_t> in, out;
    // Sixty frames let the gain settle; afterwards in and out hold the last frame, the one that is
    // measured.
    for (uint32_t f = 0; f < 60; ++f) {
      in = Tone(c.n(), k.amp, f);
      out = in;
      ASSERT_EQ(c.Run(&out), 0);
    }
    const double measured = 20.0 * std::log10(static_cast<double>(PeakOf(out)) / PeakOf(in));
    EXPECT_NEAR(measured, k.gainDb, 0.25) << k.name;
    // At unity gain samples must pass unchanged, so a rounding difference of one unit already
    // fails.
    if (k.makeUp == 0 && k.y == kIdentity) {
      EXPECT_EQ(out, in) << k.name << ": not bit-exact";
    }
  }
}

// The gain follows a level step with 10 / t per frame: halfway in one frame
// for t = 20, a tenth for t = 100; the same on the way back.
TEST(Drc, GainAttackAndRelease) {
  for (uint8_t t : {20, 100}) {
    Compressor c(Block(0, kIdentity, kCompressedY, -1440, -1440, t));
    std::vector<int32_t> x;
    for (uint32_t f = 0; f < 10; ++f) {
      x = Tone(c.n(), 3277.0, f);
      ASSERT_EQ(c.Run(&x), 0);
    }
    EXPECT_EQ(c.ch()->gainDb, 0);
    x = Tone(c.n(), 29204.0, 10);
    ASSERT_EQ(c.Run(&x), 0);
    const int32_t firstStep = c.ch()->gainDb;
    for (uint32_t f = 11; f < 80; ++f) {
      x = Tone(c.n(), 29204.0, f);
      ASSERT_EQ(c.Run(&x), 0);
    }
    const int32_t settled = c.ch()->gainDb;
    // -72 is -4.5 dB in sixteenths; an envelope at -1.5 dBFS gives -4.25 dB, or -68, which the
    // tolerance of 6 covers.
    EXPECT_NEAR(settled, -72.0, 6.0) << "2:1 above -10 dBFS at about -1.5 dBFS";
    const double k = 10.0 / t;
    // The gain started at 0, so with -68 settled one frame reaches -34 for t = 20 and -6.8 for t =
    // 100.
    EXPECT_NEAR(firstStep, settled * k, 2.0) << "attack, t " << int{t};
    for (uint32_t f = 80; f < 90; ++f) {  // let the envelope fall
      x = Tone(c.n(), 3277.0, f);
      ASSERT_EQ(c.Run(&x), 0);
    }
    const int32_t before = c.ch()->gainDb;
    x = Tone(c.n(), 3277.0, 90);
    ASSERT_EQ(c.Run(&x), 0);
    // The target is 0 again, so the distance left is -before. Measuring from there allows for what
    // the gain has already recovered.
    EXPECT_NEAR(c.ch()->gainDb - before, -before * k, 2.0) << "release, t " << int{t};
  }
}

// A frame whose peak would pass full scale gets a gain that falls to the
// full-scale gain by its end, and the next frame starts from -L.
TEST(Drc, OvershootRampsToFullScale) {
  Compressor c(Block(0, kIdentity, kIdentity));
  const uint32_t n = c.n();
  std::vector<int32_t> x(n, 100000);
  ASSERT_EQ(c.Run(&x), 0);
  // 100000 is 9.69 dB above 32768, or 155 sixteenths, so the gain lands near -155.
  const int32_t level = AudioVqeVoiceLevelQ4(100000);
  EXPECT_NEAR(c.ch()->gainDb, -level, 2);
  // The step is truncated, so the end gain lies up to one step per sample
  // above the full-scale gain.
  EXPECT_NEAR(c.ch()->endGain, 32768.0 * 32768.0 / 100000.0, n);
  EXPECT_NEAR(x[n - 1], 32767, 300);
  // What is left beyond 16 bits (the start of the ramp) the dips bring back,
  // except at the first two samples, which no pass reaches.
  for (uint32_t i = 2; i + 2 < n; ++i) EXPECT_LE(x[i], 32767 + 300) << i;
  std::vector<int32_t> y(n, 100000);
  ASSERT_EQ(c.Run(&y), 0);
  EXPECT_LT(y[64], 100000 * 0.6) << "the next frame starts from the lowered gain";
  EXPECT_NEAR(y[n - 1], 32767, 300);
}

// Samples still beyond 16 bits get a triangular dip of 17, 9 or 5 samples;
// too close to an edge for every pass, they are left alone.
TEST(Drc, SoftClipDipWidths) {
  // A width is usable when the spike has that many samples on both sides within 0..159: index 7
  // lacks 8 on its left and falls to 4, 155 has exactly 4 on its right, 158 has one and gets no
  // dip.
  const struct {
    uint32_t index;
    int32_t halfWidth;  // 0: untreated
  } cases[] = {{100, 8}, {8, 8}, {7, 4}, {4, 4}, {3, 2}, {2, 2}, {1, 0}, {158, 0}, {155, 4}};
  for (const auto& k : cases) {
    Compressor c(Block(0, kIdentity, kIdentity));
    ASSERT_EQ(c.n(), 160u);
    std::vector<int32_t> x(160, 1000);
    // Samples outside the dip are compared with the input exactly, so this lone spike must also
    // leave the frame gain at unity.
    x[k.index] = 40000;
    const std::vector<int32_t> in = x;
    ASSERT_EQ(c.Run(&x), 0);
    if (k.halfWidth == 0) {
      EXPECT_EQ(x, in) << "index " << k.index;
      continue;
    }
    const int32_t h = k.halfWidth;
    // The spike is brought to about 32760 and the gain climbs back in equal steps. For h = 8, b is
    // about 26836 and step is 5932 / 9 = 659, so the outermost sample is scaled by about 32108.
    const int32_t b = AudioVqeVoiceDivQ(32760, 40000, 15);
    const int32_t step = (32768 - b) / (h + 1);
    for (int32_t i = 0; i < 160; ++i) {
      const int32_t d = std::abs(i - static_cast<int32_t>(k.index));
      // The comparison is exact, so the product must truncate too; a rounding multiply could
      // differ by one.
      const int32_t want = d > h ? in[i] : AudioVqeVoiceMulQ15Trunc(in[i], b + d * step);
      ASSERT_EQ(x[i], want) << "spike at " << k.index << ", sample " << i;
    }
  }
}

TEST(Drc, ExtremeSamplesStayDefined) {
  // Full-range and alternating extremes through every path; the sanitizer
  // build turns any overflow or bad shift into a failure.
  for (int8_t makeUp : {0, 120, -40}) {
    Compressor c(Block(makeUp, kIdentity, kCompressedY, -1440, -1440, 10));
    std::mt19937 rng(3);
    for (int f = 0; f < 20; ++f) {
      std::vector<int32_t> x(c.n());
      for (uint32_t i = 0; i < c.n(); ++i) {
        // Adding f rotates the pattern, so within four frames each position sees both extremes,
        // zero and a random value.
        switch ((f + i) % 4) {
          case 0: x[i] = INT32_MIN; break;
          case 1: x[i] = INT32_MAX; break;
          case 2: x[i] = 0; break;
          default: x[i] = static_cast<int32_t>(rng());
        }
      }
      ASSERT_EQ(c.Run(&x), 0);
    }
  }
}

// ---- Limiter ------------------------------------------------------------------

class Limiter {
 public:
  // The settings result is stored, not checked, because SettingsChecks also builds limiters with
  // values that must be refused.
  Limiter(int8_t ceiling, uint8_t follower, int8_t quiet, uint8_t quietSwitch) {
    const AudioVqeVoiceParam p = Record();
    uint32_t bytes = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoiceLimiterGetSize(1, true, &bytes, &scratch), 0);
    EXPECT_EQ(bytes, 72u + 80u);
    mem_.assign(bytes / 8 + 1, 0);
    scratch_.assign(scratch / 8 + 1, 0);
    EXPECT_EQ(AudioVqeVoiceLimiterInit(mem_.data(), bytes, 0, &p, 1), 0);
    // The settings travel as raw bytes in this order; the casts keep the bit pattern, so -1
    // becomes 0xFF.
    alignas(8) uint8_t block[8] = {static_cast<uint8_t>(ceiling), follower,
                                   static_cast<uint8_t>(quiet), quietSwitch};
    code_ = AudioVqeVoiceLimiterSetParam(lim(), 0, &p, block);
  }
  int32_t code() const { return code_; }
  AudioVqeVoiceLimiter* lim() { return reinterpret_cast<AudioVqeVoiceLimiter*>(mem_.data()); }
  AudioVqeVoiceLimiterChannel* ch() { return lim()->channel[0]; }
  std::vector<int16_t> Run(const std::vector<int32_t>& x) {
    std::vector<int32_t> in = x;
    std::vector<int16_t> out(x.size());
    int32_t* frames[1] = {in.data()};
    int16_t* outs[1] = {out.data()};
    EXPECT_EQ(AudioVqeVoiceLimiterApply(lim(), frames, outs, scratch_.data()), 0);
    return out;
  }

 private:
  std::vector<uint64_t> mem_;
  std::vector<uint64_t> scratch_;
  int32_t code_ = -1;
};

TEST(Limiter, SettingsChecks) {
  const struct {
    int8_t c;
    uint8_t follower;
    int8_t q;
    uint8_t quiet;
    int32_t code;
  } cases[] = {{0, 0, 0, 0, 0},     {-1, 1, -40, 1, 0}, {1, 0, 0, 0, -21},
               {-1, 2, 0, 0, -23},  {-1, 0, 1, 0, -22}, {-1, 0, -101, 0, -22},
               {-1, 0, -100, 0, 0}, {-1, 0, 0, 2, -24}};
  for (const auto& k : cases) {
    Limiter l(k.c, k.follower, k.q, k.quiet);
    EXPECT_EQ(l.code(), k.code) << int{k.c} << " " << int{k.follower} << " " << int{k.q} << " "
                                << int{k.quiet};
  }
  Limiter l(-1, 0, 0, 0);
  std::vector<int32_t> x(160);
  std::vector<int16_t> y(160);
  int32_t* frames[1] = {x.data()};
  int16_t* outs[1] = {y.data()};
  alignas(8) uint8_t scratch[8];
  EXPECT_EQ(AudioVqeVoiceLimiterApply(nullptr, frames, outs, scratch), -32);
  EXPECT_EQ(AudioVqeVoiceLimiterApply(l.lim(), nullptr, outs, scratch), -34);
  EXPECT_EQ(AudioVqeVoiceLimiterApply(l.lim(), frames, nullptr, scratch), -31);
  EXPECT_EQ(AudioVqeVoiceLimiterApply(l.lim(), frames, outs, nullptr), -36);
  l.ch()->guard0 = 1;
  EXPECT_EQ(AudioVqeVoiceLimiterApply(l.lim(), frames, outs, scratch), -28);
}

// The ceiling holds for loud frames, a frame below full scale is still
// scaled to A / 32767, the gain ramps linearly within the first frame, and
// the quiet attenuation lowers quiet frames by 5 dB.
TEST(Limiter, CeilingRampAndQuietFrames) {
  const double ceilingAmp = std::pow(10.0, -1.0 / 40.0) * 32768.0;  // c = -1: -0.5 dB
  {
    Limiter l(-1, 0, 0, 0);
    const std::vector<int32_t> loud = Tone(160, 60000.0, 0);
    const std::vector<int16_t> first = l.Run(loud);
    const float target = l.ch()->target;
    EXPECT_NEAR(target, ceilingAmp / PeakOf(loud), 1e-5);
    // The gain starts at 1 and sample i has taken i + 1 steps, so the last of the 160 samples is
    // already at the target.
    const float d = (target - 1.0f) / 160.0f;
    for (int i = 0; i < 160; ++i) {
      // Single precision and this order of operations matter, since the truncated results are
      // compared exactly.
      float v = static_cast<float>(loud[i]) * (1.0f + static_cast<float>(i + 1) * d);
      v = std::min(32767.0f, std::max(-32768.0f, v));
      ASSERT_EQ(first[i], static_cast<int16_t>(v)) << "ramp sample " << i;
    }
    // Frame 0 is left out of the ceiling check because its ramp starts at unity gain.
    for (uint32_t f = 1; f < 20; ++f) {
      const std::vector<int16_t> y = l.Run(Tone(160, 60000.0, f));
      for (int16_t v : y) ASSERT_LE(std::abs(v), ceilingAmp * 1.001) << "frame " << f;
    }
  }
  {
    Limiter l(-1, 0, 0, 0);
    l.Run(Tone(160, 10000.0, 0));
    // A peak of 10000 counts as 32767, so the target is 0.944 and not a boost of about 3.
    EXPECT_NEAR(l.ch()->target, ceilingAmp / 32767.0, 1e-5) << "below full scale";
  }
  const struct {
    uint8_t quietSwitch;
    double gain;
  } quiet[] = {{1, std::pow(10.0, -5.0 / 20.0)}, {0, ceilingAmp / 32767.0}};
  for (const auto& k : quiet) {
    // A peak of 300 is about 40.8 dB below 32768. With the switch on the target is 0.562; with it
    // off the frame gets the same 0.944 as the 10000 tone.
    Limiter l(-1, 0, -40, k.quietSwitch);
    l.Run(Tone(160, 300.0, 0));
    EXPECT_NEAR(l.ch()->target, k.gain, 1e-4) << "quiet switch " << int{k.quietSwitch};
  }
}

TEST(Limiter, FollowerAndSaturation) {
  Limiter l(0, 1, 0, 0);
  // The follower measures a smoothed peak: a lone spike counts 0.7 of itself.
  std::vector<int32_t> x(160, 0);
  x[50] = 100000;
  l.Run(x);
  // The formula starts the follower at 16384, decays it by 0.7 for each of 50 silent samples, then
  // adds the spike with weight 0.7. The start has faded to nothing, so the target is about 32768 /
  // 70000 = 0.468.
  EXPECT_NEAR(l.ch()->target, 32768.0 / (0.3 * 16384 * std::pow(0.7, 50) + 0.7 * 100000.0), 1e-4);
  // Samples the ramp cannot bring into range saturate, never wrap.
  Limiter s(0, 0, 0, 0);
  std::vector<int32_t> big(160);
  // The first samples meet a ramp still near unity gain and stay far outside 16 bits; odd indices
  // are positive.
  for (int i = 0; i < 160; ++i) big[i] = (i % 2) ? INT32_MAX : INT32_MIN;
  const std::vector<int16_t> y = s.Run(big);
  EXPECT_EQ(y[1], 32767);
  EXPECT_EQ(y[2], -32768);
}

}  // namespace
}  // namespace audio_vqe_voice_drc_test

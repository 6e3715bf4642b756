/*
 * Checks the scalar and four-lane maths helpers, the spectrum routines and the sample routines
 * against the C++ library or against values worked out by hand. The tests share no state, so they
 * can run in any order. Approximations are held to a tolerance, while clamps, cut-offs and plain
 * copies are compared exactly. Array lengths such as 5, 6 and 35 are chosen so that a call passes
 * through the grouped part of a routine and also its tail.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/kernels/audio_vqe_voice_spectrum.h"

namespace {

// The function pointer lets one table drive both shift directions, and name identifies the failing
// row in the output.
struct ShiftCase {
  const char* name;
  int32_t (*fn)(int32_t, int32_t);
  int32_t v;
  int32_t s;
  int32_t expected;
};

TEST(SaturatingShift, Table) {
  // A negative shift reverses the direction, and results that do not fit saturate. Right shifts
  // round down, so -5 by 1 is -3 and not -2. -0x40000000 doubled is exactly INT32_MIN, while one
  // less would be -2^31 - 2 and has to clamp. INT32_MIN as a shift count has no positive
  // counterpart in int32_t, so those rows fail if the direction is reversed by plain negation.
  const ShiftCase cases[] = {
      {"shr zero value", AudioVqeVoiceShr32, 0, 5, 0},
      {"shr zero shift", AudioVqeVoiceShr32, -77, 0, -77},
      {"shr arithmetic", AudioVqeVoiceShr32, -5, 1, -3},
      {"shr 30", AudioVqeVoiceShr32, INT32_MAX, 30, 1},
      {"shr past 30 negative", AudioVqeVoiceShr32, -5, 31, -1},
      {"shr past 30 positive", AudioVqeVoiceShr32, 5, 31, 0},
      {"shr negative shifts left", AudioVqeVoiceShr32, 3, -2, 12},
      {"shr negative saturates", AudioVqeVoiceShr32, 0x40000000, -1, INT32_MAX},
      {"shr below -30 positive", AudioVqeVoiceShr32, 1, -31, INT32_MAX},
      {"shr below -30 negative", AudioVqeVoiceShr32, -1, -31, INT32_MIN},
      {"shr most negative shift", AudioVqeVoiceShr32, 1, INT32_MIN, INT32_MAX},
      {"shl plain", AudioVqeVoiceShl32, -3, 4, -48},
      {"shl saturates high", AudioVqeVoiceShl32, 0x40000000, 1, INT32_MAX},
      {"shl reaches min exactly", AudioVqeVoiceShl32, -0x40000000, 1, INT32_MIN},
      {"shl saturates low", AudioVqeVoiceShl32, -0x40000001, 1, INT32_MIN},
      {"shl past 30", AudioVqeVoiceShl32, 1, 31, INT32_MAX},
      {"shl past 30 negative", AudioVqeVoiceShl32, -1, 40, INT32_MIN},
      {"shl negative shifts right", AudioVqeVoiceShl32, -64, -3, -8},
      {"shl below -30", AudioVqeVoiceShl32, -9, -31, -1},
      {"shl most negative shift", AudioVqeVoiceShl32, 9, INT32_MIN, 0},
  };
  for (const ShiftCase& c : cases) {
    EXPECT_EQ(c.fn(c.v, c.s), c.expected) << c.name;
  }
}

TEST(Approximations, StayCloseToTheLibrary) {
  for (float x : {1e-20f, 1e-6f, 0.01f, 0.5f, 1.0f, 1.7f, 10.0f, 12345.0f, 3e30f}) {
    // The tolerance is relative once |ln x| exceeds 1 and absolute below that. Without the max, x
    // = 1 would allow no error at all, since its logarithm is 0.
    EXPECT_NEAR(AudioVqeVoiceLn(x), std::log(x), 2e-4f * std::max(1.0f, std::fabs(std::log(x))))
        << x;
    EXPECT_NEAR(AudioVqeVoiceLog10(x), std::log10(x), 2e-4f * std::max(1.0f, std::fabs(std::log10(x))))
        << x;
    EXPECT_NEAR(AudioVqeVoiceSqrt(x), std::sqrt(x), 1e-4f * std::sqrt(x)) << x;
  }
  for (float x : {-80.0f, -17.5f, -1.0f, -0.3f, 0.0f, 0.4f, 1.0f, 5.5f, 17.9f, 80.0f}) {
    // The results run from about 1e-35 to 1e34, so only a relative tolerance means anything here.
    EXPECT_NEAR(AudioVqeVoiceExp(x), std::exp(x), 5e-6f * std::exp(x)) << x;
  }
  // These inputs stay inside the clamp at 18 that EdgeRules checks, so the library's exponential
  // is a valid reference for both versions.
  const AudioVqeVoiceVec4 e2 = AudioVqeVoiceExpVec4({{-17.0f, -0.5f, 3.0f, 17.0f}});
  const AudioVqeVoiceVec4 e1 = AudioVqeVoiceExpE1Vec4({{-17.0f, -0.5f, 3.0f, 17.0f}});
  for (int i = 0; i < 4; ++i) {
    const float ref = std::exp(std::vector<float>{-17.0f, -0.5f, 3.0f, 17.0f}[i]);
    EXPECT_NEAR(e2.v[i], ref, 2e-6f * ref);
    EXPECT_NEAR(e1.v[i], ref, 2e-6f * ref);
  }
  // The error bound is absolute because the sine passes through 0. Inputs such as -100 and 40 lie
  // many periods out and exercise the range reduction.
  for (float x : {-100.0f, -7.0f, -3.1f, -1.0f, -0.2f, 0.0f, 0.3f, 1.5f, 3.14f, 6.0f, 40.0f}) {
    EXPECT_NEAR(AudioVqeVoiceSin(x), std::sin(x), 2e-5f) << x;
  }
  EXPECT_NEAR(AudioVqeVoicePow(10.0f, 0.5f), std::sqrt(10.0f), 1e-3f);
  EXPECT_NEAR(AudioVqeVoicePow(2.0f, -3.0f), 0.125f, 1e-5f);
  const AudioVqeVoiceVec4 r = AudioVqeVoiceRecipVec4({{3.0f, -0.001f, 1e20f, 7.5f}});
  EXPECT_NEAR(r.v[0], 1.0f / 3.0f, 1e-7f);
  EXPECT_NEAR(r.v[1], -1000.0f, 1e-3f);
  EXPECT_NEAR(r.v[2], 1e-20f, 1e-27f);
  const AudioVqeVoiceVec4 d = AudioVqeVoiceDivVec4({{6.0f, 1.0f, 1.0f, 15.0f}}, {{3.0f, 4.0f, 8.0f, 7.5f}});
  EXPECT_NEAR(d.v[0], 2.0f, 1e-6f);
  EXPECT_NEAR(d.v[3], 2.0f, 1e-6f);
  EXPECT_EQ(AudioVqeVoiceAbs(-2.5f), 2.5f);
  EXPECT_EQ(AudioVqeVoiceSqrt(0.0f), 0.0f);
}

TEST(Approximations, EdgeRules) {
  // In a group of four, 0 and negative values give NaN; the tail uses the
  // library logarithm.
  const float in[5] = {0.0f, -1.0f, 1.0f, std::exp(2.0f), std::exp(1.0f)};
  float out[5];
  // Five values make one group of four and a tail of one, which is why out[4] can be compared
  // exactly with the library.
  AudioVqeVoiceLnArray(in, out, 5);
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
  EXPECT_NEAR(out[2], 0.0f, 1e-6f);
  EXPECT_NEAR(out[3], 2.0f, 1e-6f);
  EXPECT_EQ(out[4], std::log(in[4]));

  const AudioVqeVoiceVec4 big = AudioVqeVoiceExpVec4({{100.0f, 18.0f, -100.0f, -18.0f}});
  EXPECT_EQ(big.v[0], big.v[1]) << "E2 clamps its input to 18";
  EXPECT_EQ(big.v[2], big.v[3]) << "E2 clamps its input to -18";

  // The first four values go through the grouped path, and -30 sits alone in the tail.
  const float act[5] = {12.0f, -12.0f, 0.5f, 0.0f, -30.0f};
  float y[5];
  AudioVqeVoiceActivation(act, kAudioVqeVoiceActTanh, 5, y, 0.0f);
  // The true tanh(12) is about 1 - 7.5e-11, which rounds to 1 in float, so equality is a fair
  // demand.
  EXPECT_EQ(y[0], 1.0f);
  EXPECT_EQ(y[1], -1.0f);
  EXPECT_NEAR(y[2], std::tanh(0.5f), 1e-6f);
  AudioVqeVoiceActivation(act, kAudioVqeVoiceActSigmoid, 5, y, 0.0f);
  // The true value, about 9.4e-14, is representable in float, so an exact 0 comes from a cut-off
  // and not from rounding.
  EXPECT_EQ(y[4], 0.0f) << "sigmoid of -30 in the tail is 0";
  EXPECT_NEAR(y[2], 1.0f / (1.0f + std::exp(-0.5f)), 1e-6f);
  AudioVqeVoiceActivation(act, kAudioVqeVoiceActTanhSigmoid, 5, y, 0.0f);
  EXPECT_NEAR(y[2], std::tanh(0.5f), 1e-6f);
  AudioVqeVoiceActivation(act, kAudioVqeVoiceActRelu, 5, y, 0.0f);
  EXPECT_EQ(y[1], 0.0f);
  EXPECT_EQ(y[0], 12.0f);
  AudioVqeVoiceActivation(act, kAudioVqeVoiceActLeakyRelu, 5, y, 0.1f);
  EXPECT_FLOAT_EQ(y[1], -1.2f);
  AudioVqeVoiceActivation(act, 9, 5, y, 0.0f);
  EXPECT_EQ(y[4], -30.0f) << "unknown types copy";
}

TEST(SpectrumRoutines, BandLevelOfSilenceAndPowers) {
  const std::vector<float> zeros(64, 0.0f);
  const float level = AudioVqeVoiceBandLevelDb(zeros.data(), 3, 40, 512.0f);
  EXPECT_NEAR(level, 10.0f * std::log10(2.220446e-16f), 0.01f);
  EXPECT_NEAR(level, -156.5f, 0.1f);

  const float spec[10] = {3, 4, 1, -1, 0, 2, -2, 0, 1, 1};
  float p[5];
  AudioVqeVoicePower(spec, p, 5);
  EXPECT_EQ(p[0], 25.0f);
  EXPECT_EQ(p[1], 2.0f);
  float s[5] = {5, 5, 5, 5, 5};
  AudioVqeVoiceSmoothPower(spec, s, 5, 0.5f);
  // 0.5 * 5 + 0.5 * 25 = 15.
  EXPECT_EQ(s[0], 15.0f);
  float cross[10] = {};
  // A spectrum crossed with itself gives its power with no imaginary part, and a smoothing of 0
  // keeps nothing of the old value.
  AudioVqeVoiceSmoothCross(spec, spec, cross, 5, 0.0f);
  EXPECT_EQ(cross[0], 25.0f);
  EXPECT_EQ(cross[1], 0.0f);
  // The 0 in the last bin makes that denominator vanish, so the power 1 + 1 = 2 is divided by the
  // small floor instead.
  const float ones[5] = {1, 1, 1, 1, 0};
  float norm[5];
  AudioVqeVoiceNormPower(norm, spec, ones, ones, 5);
  EXPECT_NEAR(norm[0], 25.0f, 1e-5f);
  EXPECT_EQ(norm[4], 2.0f / 2.220446e-16f);
  // A level of a known mean power: p = 0.5 c gives 0 dB.
  const std::vector<float> half(8, 256.0f);
  EXPECT_NEAR(AudioVqeVoiceBandLevelDb(half.data(), 0, 7, 512.0f), 0.0f, 1e-5f);
}

TEST(SampleRoutines, FillCopyConvert) {
  std::vector<uint8_t> bytes(37, 0);
  // A length of 35 leaves odd bytes after any whole words, and bytes[35] shows that the fill stops
  // in time.
  AudioVqeVoiceFill8(bytes.data(), 35, 0xAB);
  EXPECT_EQ(bytes[34], 0xAB);
  EXPECT_EQ(bytes[35], 0);
  std::vector<uint8_t> copy(37, 0);
  AudioVqeVoiceCopyBytes(copy.data(), bytes.data(), 37);
  EXPECT_EQ(copy, bytes);
  // The length is the second argument here, unlike std::memset. Zero and negative lengths must
  // leave the buffer alone.
  AudioVqeVoiceMemset(copy.data(), 0, 1);
  AudioVqeVoiceMemset(copy.data(), -4, 1);
  EXPECT_EQ(copy[0], 0xAB);
  const int16_t pcm[6] = {-32768, -1, 0, 1, 32767, 5};
  float f[6];
  AudioVqeVoiceInt16ToFloat(pcm, 6, f);
  EXPECT_EQ(f[0], -32768.0f);
  EXPECT_EQ(f[4], 32767.0f);
  EXPECT_EQ(f[5], 5.0f);
}

}  // namespace

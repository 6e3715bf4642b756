/*
 * Tests a sample-rate converter that works on fixed-length frames and keeps filter history between
 * calls. Convert feeds it a sine frame by frame, and Measure fits a sine to the output to get
 * level, noise and frequency, which are checked for every pair of the listed rates. Other tests
 * cover the method chosen for a rate pair, the refusal codes, independence from the frame length,
 * saturation and the absence of allocation while converting.
 */
#include <math.h>
#include <stdint.h>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/utility/oxe_resampler.h"
#include "support/testing/alloc_counter.h"

namespace {

const int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

// Frame length in samples of `rate`: 10 ms, or 40 ms when either rate is
// 11025 or 22050 Hz (whose 10 ms is not a whole number of samples).
int32_t FrameOf(int32_t rate, int32_t otherRate) {
  // The remainder by 100 is 25 for 11025 and 50 for 22050, and 0 for the other rates. 10 ms at
  // 11025 Hz would be 110.25 samples, while 40 ms is exactly 441.
  const bool quarter = rate % 100 == 25 || rate % 100 == 50 || otherRate % 100 == 25 ||
                       otherRate % 100 == 50;
  return static_cast<int32_t>(static_cast<int64_t>(rate) * (quarter ? 40 : 10) / 1000);
}

// A frequency of 0 means that fewer than two rising zero crossings were found.
struct Measured {
  double amplitude;
  double snrDb;
  double frequency;
};

// Least-squares fit of a sine at `f` (amplitude and residual) and a
// zero-crossing estimate of the frequency actually present.
Measured Measure(const std::vector<int16_t>& x, size_t from, int32_t rate, double f) {
  // Sums for the normal equations of x[n] = a*sin + b*cos. Fitting both parts makes the result
  // independent of the phase delay that the converter adds.
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t n = from; n < x.size(); ++n) {
    const double w = 2 * M_PI * f * n / rate;
    const double s = sin(w), c = cos(w);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += x[n] * s;
    xc += x[n] * c;
  }
  // Solves the two equations by Cramer's rule. The samples must span enough of the sine for the
  // determinant to differ from zero.
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det;
  const double b = (xc * ss - xs * sc) / det;
  double signal = 0, noise = 0;
  for (size_t n = from; n < x.size(); ++n) {
    const double w = 2 * M_PI * f * n / rate;
    const double fit = a * sin(w) + b * cos(w);
    signal += fit * fit;
    noise += (x[n] - fit) * (x[n] - fit);
  }
  double first = -1, last = -1;
  int32_t crossings = 0;
  for (size_t n = from + 1; n < x.size(); ++n) {
    if (x[n - 1] < 0 && x[n] >= 0) {
      // Interpolates between the two samples around the crossing: -100 followed by 300 puts it
      // 0.25 samples after the first.
      const double t = (n - 1) + static_cast<double>(-x[n - 1]) / (x[n] - x[n - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  Measured m;
  m.amplitude = sqrt(a * a + b * b);
  // The small constant keeps the ratio finite when the fit leaves no residual.
  m.snrDb = 10 * log10(signal / (noise + 1e-9));
  // n crossings enclose n - 1 periods: 11 crossings over 160 samples at 16000 Hz give 10 * 16000 /
  // 160 = 1000 Hz.
  m.frequency = crossings > 1 ? (crossings - 1) * rate / (last - first) : 0;
  return m;
}

// Converts one second of a sine at `f` in frames and returns the output.
std::vector<int16_t> Convert(void* obj, int32_t in, int32_t inFrame, int32_t outFrame, double f,
                             double amplitude) {
  std::vector<int16_t> result;
  std::vector<int16_t> frameIn(inFrame), frameOut(outFrame);
  // Runs on across frames, so the sine has no phase jump at a frame edge that would count as
  // noise.
  int64_t t = 0;
  for (int32_t frame = 0; frame < in / inFrame; ++frame) {
    for (int32_t i = 0; i < inFrame; ++i, ++t) {
      frameIn[i] = static_cast<int16_t>(lround(amplitude * sin(2 * M_PI * f * t / in)));
    }
    EXPECT_EQ(pcm_resample_apply(frameIn.data(), frameOut.data(), obj), 0);
    result.insert(result.end(), frameOut.begin(), frameOut.end());
  }
  return result;
}

TEST(OxeResamplerTest, EveryRatePairKeepsFrequencyAndLevelOfASine) {
  for (int32_t in : kRates) {
    for (int32_t out : kRates) {
      const int32_t inFrame = FrameOf(in, out);
      // FrameOf picks lengths for which this division is exact, for example 441 * 16000 / 11025 =
      // 640. The product is widened before dividing.
      const int32_t outFrame = static_cast<int32_t>(static_cast<int64_t>(inFrame) * out / in);
      void* obj = nullptr;
      ASSERT_EQ(pcm_resample_create(in, out, inFrame, outFrame, &obj), 0) << in << "->" << out;
      struct Tone {
        double f;
        double levelDb;  // largest level error
        double snrDb;    // smallest signal to residual ratio
      };
      // A speech-band tone, and one at 30 % of the lower rate near the top
      // of the pass band where the half-band filters start to leak.
      const Tone tones[] = {{1000.0, 0.3, 45.0}, {0.3 * (in < out ? in : out), 1.2, 30.0}};
      for (const Tone& tone : tones) {
        // Clears the history left by the previous tone, since one object serves both.
        pcm_resample_reinit(obj);
        const std::vector<int16_t> y = Convert(obj, in, inFrame, outFrame, tone.f, 10000.0);
        ASSERT_EQ(y.size(), static_cast<size_t>(in / inFrame * outFrame));
        // Skips the first 20 ms of output, where the filters are still filling from silence. At
        // 16000 Hz that is 320 samples.
        const Measured m = Measure(y, static_cast<size_t>(out / 50), out, tone.f);
        const double levelDb = 20 * log10(m.amplitude / 10000.0);
        EXPECT_LT(fabs(levelDb), tone.levelDb) << in << "->" << out << " at " << tone.f << " Hz";
        EXPECT_GT(m.snrDb, tone.snrDb) << in << "->" << out << " at " << tone.f << " Hz";
        // The tolerance is relative: 0.5 Hz for the 1000 Hz tone.
        EXPECT_NEAR(m.frequency, tone.f, tone.f * 5e-4) << in << "->" << out;
      }
      pcm_resample_close(obj);
    }
  }
}

TEST(OxeResamplerTest, ConversionMethodsAndBatches) {
  struct Case {
    int32_t in, out, inFrame, outFrame, method, batch;
  };
  // Direction alone does not decide the method: 48000 to 44100 lowers the rate yet uses UP2_FRAC,
  // while 44100 to 16000 uses LOWPASS_FRAC. In each of these cases the batch equals the input
  // frame.
  const Case cases[] = {
      {16000, 48000, 160, 480, PCM_RESAMPLE_UP2_FRAC, 160},
      {16000, 32000, 160, 320, PCM_RESAMPLE_UP2, 160},
      {44100, 16000, 441, 160, PCM_RESAMPLE_LOWPASS_FRAC, 441},
      {48000, 44100, 480, 441, PCM_RESAMPLE_UP2_FRAC, 480},
      {11025, 16000, 441, 640, PCM_RESAMPLE_UP2_FRAC, 441},
      {48000, 8000, 480, 80, PCM_RESAMPLE_DOWN_FIR, 480},
      {32000, 24000, 320, 240, PCM_RESAMPLE_DOWN_FIR, 320},
      {16000, 16000, 160, 160, PCM_RESAMPLE_COPY, 160},
  };
  for (const Case& c : cases) {
    void* obj = nullptr;
    ASSERT_EQ(pcm_resample_create(c.in, c.out, c.inFrame, c.outFrame, &obj), 0) << c.in;
    EXPECT_EQ(pcm_resample_method(obj), c.method) << c.in << "->" << c.out;
    EXPECT_EQ(pcm_resample_batch(obj), c.batch) << c.in << "->" << c.out;
    pcm_resample_close(obj);
  }
}

TEST(OxeResamplerTest, RefusesBadRatesLengthsAndArguments) {
  // Non-null at first, so the check after the first refusal shows that the output is cleared.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(pcm_resample_create(7999, 16000, 80, 160, &obj), 1);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(pcm_resample_create(48001, 16000, 480, 160, &obj), 1);
  // A zero or negative rate gives code 2, while a positive rate outside the supported range gives
  // 1.
  EXPECT_EQ(pcm_resample_create(0, 16000, 160, 160, &obj), 2);
  EXPECT_EQ(pcm_resample_create(16000, -1, 160, 160, &obj), 2);
  EXPECT_EQ(pcm_resample_create(16000, 48000, 160, 160, nullptr), 1);
  EXPECT_EQ(pcm_resample_create(16000, 48000, 160, 481, &obj), 1) << "lengths off the ratio";
  EXPECT_EQ(pcm_resample_create(16000, 48000, 0, 0, &obj), 1);
  // 6000 samples at 48000 Hz last 125 ms.
  EXPECT_EQ(pcm_resample_create(48000, 48000, 6000, 6000, &obj), 1) << "beyond 120 ms";
  ASSERT_EQ(pcm_resample_create(16000, 48000, 160, 480, &obj), 0);
  int16_t in[160] = {};
  int16_t out[480];
  // Apply has its own code, 3, for a null in any of its three pointers.
  EXPECT_EQ(pcm_resample_apply(nullptr, out, obj), 3);
  EXPECT_EQ(pcm_resample_apply(in, nullptr, obj), 3);
  EXPECT_EQ(pcm_resample_apply(in, out, nullptr), 3);
  pcm_resample_close(obj);
  // Closing or resetting a null object must be harmless; nothing is returned to check.
  pcm_resample_close(nullptr);
  pcm_resample_reinit(nullptr);
}

TEST(OxeResamplerTest, FramedConversionEqualsOnePieceAndReinitStartsOver) {
  // 40 ms frames against 10 ms frames of the same signal: identical output.
  void* whole = nullptr;
  void* framed = nullptr;
  ASSERT_EQ(pcm_resample_create(44100, 16000, 1764, 640, &whole), 0);
  ASSERT_EQ(pcm_resample_create(44100, 16000, 441, 160, &framed), 0);
  std::vector<int16_t> x(1764 * 5);
  uint32_t seed = 7;
  for (int16_t& v : x) {
    // A linear congruential generator with a fixed seed, so each run sees the same noise. Unsigned
    // overflow wraps by definition.
    seed = seed * 1103515245u + 12345u;
    // Keeps 14 bits and centres them, giving -8192 to 8191, a quarter of the 16-bit range.
    v = static_cast<int16_t>((seed >> 16) & 0x3FFF) - 0x2000;
  }
  std::vector<int16_t> a(640 * 5), b(640 * 5);
  for (int32_t k = 0; k < 5; ++k) {
    ASSERT_EQ(pcm_resample_apply(&x[1764 * k], &a[640 * k], whole), 0);
  }
  // 20 frames of 441 cover the same 8820 samples as the 5 frames of 1764 above.
  for (int32_t k = 0; k < 20; ++k) {
    ASSERT_EQ(pcm_resample_apply(&x[441 * k], &b[160 * k], framed), 0);
  }
  EXPECT_EQ(a, b);
  // After reinit the object behaves as a new one.
  pcm_resample_reinit(framed);
  std::vector<int16_t> c(640);
  for (int32_t k = 0; k < 4; ++k) {
    ASSERT_EQ(pcm_resample_apply(&x[441 * k], &c[160 * k], framed), 0);
  }
  // The first 640 samples of `a` came from an object without history, so a match shows that reinit
  // left none behind.
  EXPECT_EQ(std::vector<int16_t>(a.begin(), a.begin() + 640), c);
  pcm_resample_close(whole);
  pcm_resample_close(framed);
}

TEST(OxeResamplerTest, FullScaleInputSaturatesWithoutWrapping) {
  for (int32_t out : {8000, 12000, 44100, 48000}) {
    void* obj = nullptr;
    const int32_t outFrame = static_cast<int32_t>(160LL * out / 16000);
    // Only rates with a whole output frame can be tested. All four listed rates pass, 44100 with
    // exactly 441 samples.
    if (160LL * out % 16000 != 0) {
      continue;
    }
    ASSERT_EQ(pcm_resample_create(16000, out, 160, outFrame, &obj), 0);
    std::vector<int16_t> in(160), y(outFrame);
    for (int32_t frame = 0; frame < 20; ++frame) {
      for (int32_t i = 0; i < 160; ++i) {
        // The square wave repeats every 8 samples and 160 is a multiple of 8, so it continues
        // evenly from frame to frame.
        in[i] = (i / 4) % 2 == 0 ? 32767 : -32768;  // 2 kHz square at full scale
      }
      ASSERT_EQ(pcm_resample_apply(in.data(), y.data(), obj), 0);
    }
    // A wrapped sum would flip sign inside a run; saturation keeps runs whole.
    int32_t flips = 0;
    // Looks at the last of the 20 frames only, because y is overwritten on each pass. By then the
    // history is full of full-scale samples.
    for (int32_t i = 1; i < outFrame; ++i) {
      flips += (y[i - 1] > 16000 && y[i] < -16000) || (y[i - 1] < -16000 && y[i] > 16000);
    }
    EXPECT_EQ(flips, 0) << out;
    pcm_resample_close(obj);
  }
}

TEST(OxeResamplerTest, ApplyAllocatesNothing) {
  void* obj = nullptr;
  ASSERT_EQ(pcm_resample_create(44100, 48000, 441, 480, &obj), 0);
  std::vector<int16_t> in(441, 1000), out(480);
  // Counting starts after the object and both buffers exist, so only what apply itself allocates
  // would show.
  rtc_testing::AllocScope scope;
  for (int32_t k = 0; k < 100; ++k) {
    pcm_resample_apply(in.data(), out.data(), obj);
  }
  EXPECT_EQ(scope.Count(), 0u);
  pcm_resample_close(obj);
}

}  // namespace

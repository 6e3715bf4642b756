// Howling network: the forward pass against a straightforward float version
// (float weights, unquantised inputs) layer by layer, within the error of the
// 8-bit quantisation; the gate; the periodic restart of the recurrent state;
// and the checks of a run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/hc/audio_vqe_voice_hc_net.h"
#include "voice_enhance/hc/audio_vqe_voice_hc_setup.h"
#include "voice_enhance/hc/tests/audio_vqe_voice_hc_test_support.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace audio_vqe_voice_hc_net_test {
namespace {

using hc_test::Block;
using hc_test::Object;
using L = AudioVoiceVqeHdBlockLayout;
using Vec = std::vector<double>;

double Sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }

// The network as its description reads, in double precision.
class Reference {
 public:
  // Holds the block by reference, so the block must outlive this object. Delay lines and hidden
  // states start at zero, which must match the state of a freshly loaded network or the first
  // frames would differ.
  explicit Reference(const Block& b) : b_(b) {
    for (auto& l : line0_) l.assign(kHdMaskBins, 0.0);
    for (auto& l : line1_) l.assign(kHdConv1Out, 0.0);
    for (auto& h : h_) h.assign(kHdGroup, 0.0);
  }
  struct Out {
    Vec conv1, conv2, mask;
  };
  // Advances the delay lines and the four hidden states, so it must be called once per frame, in
  // the same order as the network under test.
  Out Frame(const std::vector<float>& input) {
    Vec feat(kHdMaskBins);
    for (uint32_t k = 0; k < kHdMaskBins; ++k) {
      // The 1e-12 keeps the logarithm finite for an empty bin: zero input gives 0.5 * ln(1e-12),
      // about -13.8. The factor 0.5 turns the power into a log magnitude.
      const double a = double{input[2 * k]} * input[2 * k] +
                       double{input[2 * k + 1]} * input[2 * k + 1] + 1e-12;
      feat[k] = 0.5 * std::log(a);
    }
    Out o;
    // Frames go in oldest first. The write index points at the slot to be overwritten next, which
    // is the older one: on the third frame w0_ is 0, slot 0 holds frame 1 and slot 1 holds frame
    // 2.
    o.conv1 = Conv({&line0_[w0_], &line0_[1 - w0_], &feat}, 1, kHdMaskBins, L::kConv1Weights,
                   L::kConv1Bias);
    // Must follow the convolution, which still needs the two-frames-old vector in this slot.
    line0_[w0_] = feat;
    w0_ = 1 - w0_;
    // The first convolution gives (257 + 2 - 3) / 2 + 1 = 129 values per channel, 258 in all. The
    // second reads them as two channels of 129 and gives 2 x 65 = 130, one group of 65 for each
    // recurrent cell.
    o.conv2 = Conv({&line1_[w1_], &line1_[1 - w1_], &o.conv1}, 2, kHdConv1Out / 2,
                   L::kConv2Weights, L::kConv2Bias);
    line1_[w1_] = o.conv1;
    w1_ = 1 - w1_;
    const Vec r1 = Layer(o.conv2, 0);
    const Vec r2 = Layer(r1, 2);
    // Skip connection: 130 recurrent outputs followed by the 130 values of the second convolution
    // make the 260 inputs of the first dense layer. The order has to match the columns of its
    // weights.
    Vec d1in = r2;
    d1in.insert(d1in.end(), o.conv2.begin(), o.conv2.end());
    Vec d1 = Dense(d1in, L::kDense1Weights, L::kDense1Bias, 0, kHdDense1Out);
    for (double& v : d1) v = std::max(v, 0.0);
    // Second skip, appended after the rectifier: 258 dense outputs and the 258 values of the first
    // convolution make 516 inputs.
    d1.insert(d1.end(), o.conv1.begin(), o.conv1.end());
    o.mask = Dense(d1, L::kDense2Weights, L::kDense2Bias, 1, kHdDense2Out);
    for (double& v : o.mask) v = Sigmoid(v);
    return o;
  }
  const Vec& hidden(int cell) const { return h_[cell]; }

 private:
  // Three by three convolution with two output channels, stride 2 and padding 1 over frequency.
  // Time has no padding, since the three frames passed in fill the kernel exactly.
  Vec Conv(std::vector<const Vec*> frames, uint32_t inCh, uint32_t inLen, uint32_t wAt,
           uint32_t bAt) const {
    const uint32_t outLen = (inLen + 2 - 3) / 2 + 1;
    Vec out(2 * outLen);
    const float* w = b_.F(wAt);
    for (uint32_t o = 0; o < 2; ++o) {
      for (uint32_t p = 0; p < outLen; ++p) {
        double acc = b_.F(bAt)[o];
        for (uint32_t c = 0; c < inCh; ++c) {
          for (uint32_t t = 0; t < 3; ++t) {
            for (uint32_t j = 0; j < 3; ++j) {
              // Positions outside the input count as zero padding. With 257 inputs, p = 0 covers
              // bins -1, 0, 1 and p = 128 covers 255, 256, 257, so one tap is skipped at each end.
              const int32_t f = static_cast<int32_t>(2 * p + j) - 1;
              if (f < 0 || f >= static_cast<int32_t>(inLen)) continue;
              acc += w[((o * inCh + c) * 3 + t) * 3 + j] * (*frames[t])[c * inLen + f];
            }
          }
        }
        out[o * outLen + p] = std::max(acc, 0.0);
      }
    }
    return out;
  }
  // The 8-bit weights are scaled back to real values but x is left unquantised, so the difference
  // from the network is mainly its input quantisation.
  Vec MatVec(const int8_t* w, uint32_t rows, uint32_t cols, const Vec& x, double scale,
             const float* bias) const {
    Vec y(rows);
    for (uint32_t r = 0; r < rows; ++r) {
      double acc = 0.0;
      for (uint32_t c = 0; c < cols; ++c) acc += w[r * cols + c] * scale * x[c];
      y[r] = bias[r] + acc;
    }
    return y;
  }
  Vec Cell(int cell, const Vec& x) {
    // Weights are picked by group, not by layer: cells 0 and 2 share the first set, cells 1 and 3
    // the second. Only the hidden states are separate.
    const int set = cell & 1;
    const uint32_t wx = set == 0 ? L::kGru1InputWeights : L::kGru2InputWeights;
    const uint32_t wh = set == 0 ? L::kGru1RecurrentWeights : L::kGru2RecurrentWeights;
    const uint32_t bx = set == 0 ? L::kGru1InputBias : L::kGru2InputBias;
    const uint32_t bh = set == 0 ? L::kGru1RecurrentBias : L::kGru2RecurrentBias;
    const float* scales = b_.F(set == 0 ? L::kGru1Scales : L::kGru2Scales);
    const uint32_t n = kHdGroup;
    const Vec gx = MatVec(b_.Q(wx), 3 * n, n, x, scales[0], b_.F(bx));
    // Taken from the previous hidden state, so it has to be complete before the loop below
    // overwrites h in place.
    const Vec gh = MatVec(b_.Q(wh), 3 * n, n, h_[cell], scales[1], b_.F(bh));
    Vec& h = h_[cell];
    for (uint32_t i = 0; i < n; ++i) {
      const double r = Sigmoid(gx[i] + gh[i]);
      const double z = Sigmoid(gx[n + i] + gh[n + i]);
      // The reset gate multiplies the finished recurrent product, bias included, rather than the
      // hidden state before the product. The two forms give different results.
      const double c = std::tanh(gx[2 * n + i] + r * gh[2 * n + i]);
      // z weights the old state: 1 keeps it, 0 replaces it with the candidate. As a blend of the
      // old value and a tanh, h stays within -1 to 1.
      h[i] = (1.0 - z) * c + z * h[i];
    }
    return h;
  }
  Vec Layer(const Vec& x, int first) {
    const Vec a = Cell(first, Vec(x.begin(), x.begin() + kHdGroup));
    const Vec b = Cell(first + 1, Vec(x.begin() + kHdGroup, x.end()));
    Vec cat = a;
    cat.insert(cat.end(), b.begin(), b.end());
    Vec out(2 * kHdGroup);
    // Shuffles the groups by taking even positions first, then odd ones. out[0] is a[0], out[32]
    // is a[64], out[33] is b[1] and out[65] is a[1], so each cell of the next layer sees values
    // from both groups.
    for (uint32_t j = 0; j < kHdGroup; ++j) {
      out[j] = cat[2 * j];
      out[kHdGroup + j] = cat[2 * j + 1];
    }
    return out;
  }
  // Takes the column count from x, so x must have exactly the layer's input width. No activation
  // is applied here; Frame adds the rectifier or the sigmoid.
  Vec Dense(const Vec& x, uint32_t wAt, uint32_t bAt, int scale, uint32_t outputs) const {
    return MatVec(b_.Q(wAt), outputs, static_cast<uint32_t>(x.size()), x,
                  b_.F(L::kDenseScales)[scale], b_.F(bAt));
  }

  const Block& b_;
  Vec line0_[2], line1_[2];
  int w0_ = 0, w1_ = 0;
  Vec h_[4];
};

// Magnitudes run from e^-7 to 1, which makes the log features uniform between -7 and 0. The same
// seed repeats the same spectrum.
std::vector<float> RandomInput(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> mag(-7.0f, 0.0f);
  std::uniform_real_distribution<float> ph(0.0f, 6.2831853f);
  std::vector<float> x(2 * kHdMaskBins);
  for (uint32_t k = 0; k < kHdMaskBins; ++k) {
    const float m = std::exp(mag(rng));
    const float a = ph(rng);
    x[2 * k] = m * std::cos(a);
    x[2 * k + 1] = m * std::sin(a);
  }
  return x;
}

// The length comes from b, so a longer array may be passed: a cell's state has 69 floats, of which
// the 65 in use are compared.
double MaxDiff(const float* a, const Vec& b) {
  double d = 0.0;
  for (size_t i = 0; i < b.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

double MaxAbs(const Vec& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(VqeHowlingNetwork, ForwardMatchesAFloatReferenceLayerByLayer) {
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  const Block b = hc_test::RandomBlock(21);
  AudioVoiceVqeHdNet* net = o.state()->net[0];
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0);
  Reference ref(b);
  std::vector<float> scratch(kHdNetScratchFloats + 16), mask(kHdMaskBins);
  // Rounds up to a 16-byte boundary, which a vector of floats does not promise; the 16 spare
  // floats cover the shift.
  float* s = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch.data()) + 15) & ~uintptr_t{15});
  const AudioVoiceVqeHdNetSub* sub = net->sub;
  for (uint32_t f = 0; f < 8; ++f) {
    const std::vector<float> in = RandomInput(f + 1);
    AudioVoiceVqeHdNetForward(net, in.data(), mask.data(), s);
    const Reference::Out r = ref.Frame(in);
    // The convolutions are float throughout: only rounding and the
    // logarithm's approximation separate them.
    const float* c1 = sub->line1[(sub->lineWrite[1] + 1) % kHdNetDelay];
    const float* c2 = sub->line2[(sub->lineWrite[2] + 1) % kHdNetDelay];
    // The limit grows with the size of the outputs, which are unbounded above: a largest value of
    // 9 allows 0.01. The states and the mask are bounded, so fixed limits serve them.
    EXPECT_LT(MaxDiff(c1, r.conv1), 1e-3 * (1.0 + MaxAbs(r.conv1))) << "conv 1, frame " << f;
    EXPECT_LT(MaxDiff(c2, r.conv2), 1e-3 * (1.0 + MaxAbs(r.conv2))) << "conv 2, frame " << f;
    // The recurrent and dense layers quantise their inputs to 8 bits.
    for (int cell = 0; cell < 4; ++cell) {
      EXPECT_LT(MaxDiff(sub->gruState[cell], ref.hidden(cell)), 0.03)
          << "recurrent cell " << cell << ", frame " << f;
    }
    EXPECT_LT(MaxDiff(mask.data(), r.mask), 0.03) << "mask, frame " << f;
    // A nearly constant mask could agree by accident, so the reference itself must vary.
    double spread = 0.0;
    for (double v : r.mask) spread = std::max(spread, std::fabs(v - r.mask[0]));
    EXPECT_GT(spread, 0.05) << "the test network's mask varies over the bins";
  }
}

TEST(VqeHowlingNetwork, AllZeroInputsGiveTheBiases) {
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  // Zero convolutions and recurrent biases leave the recurrent layers at 0;
  // the first dense layer then sees an all-zero input (scale 0.1, products
  // 0) and gives its biases, held at 0 by the rectifier when negative.
  Block b = hc_test::RandomBlock(5);
  // Both clears run over a range of offsets and so depend on the order of the sections in the
  // block layout.
  std::memset(b.data() + L::kGru1InputBias, 0, L::kDenseScales - L::kGru1InputBias);
  std::memset(b.data() + L::kConv1Weights, 0, L::kEnd - L::kConv1Weights);
  // With these outputs held at 0 and the first convolution at 0, all 516 inputs of the last layer
  // vanish and the mask is the sigmoid of its bias alone.
  for (uint32_t k = 0; k < kHdDense1Out; ++k) b.F(L::kDense1Bias)[k] = -1.0f;
  AudioVoiceVqeHdNet* net = o.state()->net[0];
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0);
  std::vector<float> in(2 * kHdMaskBins, 0.0f), mask(kHdMaskBins);
  alignas(16) static float scratch[kHdNetScratchFloats];
  AudioVoiceVqeHdNetForward(net, in.data(), mask.data(), scratch);
  for (uint32_t k = 0; k < kHdMaskBins; ++k) {
    float expect = b.F(L::kDense2Bias)[k];
    AudioVqeVoiceActivation(&expect, kAudioVqeVoiceActSigmoid, 1, &expect, 0.0f);
    ASSERT_FLOAT_EQ(mask[k], expect) << "bin " << k;
  }
  for (int cell = 0; cell < 4; ++cell) EXPECT_EQ(net->sub->gruState[cell][0], 0.0f);
}

// The table pins two conditions: the counter must reach 20 (19 stays closed, 20 opens) and the
// current mask must be low enough. A mask of 0.3 adds 16, 0.5 adds 12, 0.7 adds 4; a counter of
// 200 does not open the gate at 0.95.
TEST(VqeHowlingNetwork, GateFollowsTheMaskAndTheLevel) {
  const struct {
    const char* name;
    float mask;
    float level;
    int32_t start;
    int32_t after;
    bool open;
  } cases[] = {
      {"deep mask", 0.3f, 50.0f, 0, 16, false},
      {"deep mask, second frame", 0.3f, 50.0f, 16, 32, true},
      {"middling mask", 0.5f, 50.0f, 10, 22, true},
      {"shallow mask", 0.7f, 50.0f, 15, 19, false},
      {"shallow mask at 16", 0.7f, 50.0f, 16, 20, true},
      {"capped", 0.3f, 50.0f, 199, 200, true},
      {"above the cap", 0.3f, 50.0f, 200, 200, true},
      {"mask of 0.85 leaves the counter", 0.85f, 50.0f, 50, 50, false},
      {"mask of 0.95 at 25 dB leaves it", 0.95f, 25.0f, 50, 50, false},
      {"mask of 0.95 above 25 dB lowers it", 0.95f, 26.0f, 50, 49, false},
      {"closed regardless of the counter", 0.95f, 26.0f, 200, 199, false},
  };
  for (const auto& c : cases) {
    AudioVoiceVqeHdNetSub sub{};
    sub.gateCounter = c.start;
    std::vector<float> mask(kHdMaskBins, 1.0f);
    for (uint32_t k = 15; k < kHdMaskBins; ++k) mask[k] = c.mask;
    EXPECT_EQ(AudioVoiceVqeHdNetGate(&sub, mask.data(), c.level), c.open) << c.name;
    EXPECT_EQ(sub.gateCounter, c.after) << c.name;
  }
  // Only bins 15 and up count, as means over runs of 6 bins.
  AudioVoiceVqeHdNetSub sub{};
  // Far above the opening count, so only the mask decides in the three calls below.
  sub.gateCounter = 100;
  std::vector<float> mask(kHdMaskBins, 1.0f);
  for (uint32_t k = 0; k < 15; ++k) mask[k] = 0.0f;
  EXPECT_FALSE(AudioVoiceVqeHdNetGate(&sub, mask.data(), 50.0f)) << "low bins do not count";
  mask[100] = 0.0f;
  EXPECT_FALSE(AudioVoiceVqeHdNetGate(&sub, mask.data(), 50.0f)) << "one bin: a mean of 5/6";
  // Counting in sixes from bin 15, bins 99 to 104 form one run, so bins 100 and 101 lower the same
  // mean.
  mask[101] = 0.0f;
  EXPECT_TRUE(AudioVoiceVqeHdNetGate(&sub, mask.data(), 50.0f)) << "two bins: a mean of 4/6";
}

TEST(VqeHowlingNetwork, RecurrentStateRestartsEvery3000Frames) {
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  const Block b = hc_test::RandomBlock(9);
  AudioVoiceVqeHdNet* net = o.state()->net[0];
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0);
  std::vector<float> spec(kHdSpec), mask(kHdMaskBins);
  const std::vector<float> in = RandomInput(4);
  // Run is fed a spectrum at 16-bit sample scale, whereas the tests that call the forward pass
  // directly use the unscaled one.
  for (uint32_t i = 0; i < 2 * kHdMaskBins; ++i) spec[i] = in[i] * 32768.0f;
  alignas(16) static float scratch[kHdNetScratchFloats];
  // Starting at 1 gives 2,999 runs; the single run after the loop is the 3,000th.
  for (uint32_t f = 1; f < kHdResetFrames; ++f) {
    ASSERT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), 0);
  }
  const AudioVoiceVqeHdNetSub* s = net->sub;
  EXPECT_NE(s->gruState[0][0], 0.0f) << "frame 2,999 keeps its state";
  ASSERT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), 0);
  for (int cell = 0; cell < 4; ++cell) {
    // Covers all 69 floats, including the four beyond the hidden size.
    for (uint32_t i = 0; i < kHdGruState; ++i) {
      ASSERT_EQ(s->gruState[cell][i], 0.0f) << "frame 3,000, cell " << cell;
    }
  }
  EXPECT_NE(s->line0[0][3], 0.0f) << "the delay lines are not cleared";
}

TEST(VqeHowlingNetwork, RunChecks) {
  Object o(16000);
  ASSERT_EQ(o.init(), 0);
  AudioVoiceVqeHdNet* net = o.state()->net[0];
  // Room for the 1024-point spectrum used further down, which takes 1024 + 2 floats.
  std::vector<float> spec(1026), mask(kHdMaskBins);
  alignas(16) static float scratch[kHdNetScratchFloats + 4];
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), -29)
      << "a network still at \"ICGB\" does not run";
  const Block b = hc_test::RandomBlock(2);
  ASSERT_EQ(AudioVoiceVqeHdNetLoad(net, b.data()), 0);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(nullptr, spec.data(), 512, mask.data(), scratch), -20);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, nullptr, 512, mask.data(), scratch), -22);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), nullptr), -24);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch + 1), -25);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 256, mask.data(), scratch), -26);
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 1024, mask.data(), scratch), 0);
  // Each field is damaged alone and put back before the next, so that the following call reaches
  // its own check.
  net->sub->channels = 7;
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), -30);
  net->sub->channels = 1;
  net->sub->channelInput[0] = nullptr;
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), -31);
  net->sub->channelInput[0] = net->sub->input;
  net->sub->guardEnd = 0;
  EXPECT_EQ(AudioVoiceVqeHdNetRun(net, spec.data(), 512, mask.data(), scratch), -28);
  // The end guard is still zero here, so this also shows that the rate is tested before the guard.
  EXPECT_EQ(AudioVoiceVqeHdNetCheck(net, 44100), -27);
}

}  // namespace
}  // namespace audio_vqe_voice_hc_net_test

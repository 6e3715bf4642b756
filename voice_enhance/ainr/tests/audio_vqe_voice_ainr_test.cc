// AI noise reduction: the network against a straightforward float version,
// the gains it applies and where, and a model written to a file, read back
// and loaded through the interface.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/temp_dir.h"
#include "voice_enhance/ainr/audio_vqe_voice_ainr.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

// These aliases tie the test's sizes to the header's constants. With 4 bytes per weight,
// kModelFloats is 531604 / 4 = 132901: one input scale, 300 x 257 input weights, 300 x 100
// recurrent weights, 257 x 100 mask weights and 100 frame weights.
constexpr uint32_t kBins = kAudioVqeVoiceAinrBins;
constexpr uint32_t kU = kAudioVqeVoiceAinrUnits;
constexpr uint32_t kModelFloats = kAudioVqeVoiceAinrModelBytes / 4;

// A model body: w0, Wx, Wh, Wm, Wf, with random values of the given spread.
std::vector<float> RandomModel(uint32_t seed, float spread) {
  // The fixed seed makes the model repeatable, so two instances built from the same seed and
  // spread hold identical weights.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-spread, spread);
  std::vector<float> m(kModelFloats);
  for (float& v : m) v = u(rng);
  // This overwrites the random value at index 0. Spectrum parts reach 3000 / 32768, about 0.09, so
  // a magnitude is at most about 0.13 and the scaled input at most about 5.2.
  m[0] = 40.0f;  // input scale: magnitudes of a few hundredths become order 1
  return m;
}

// The network as written in its description, in double precision.
struct Reference {
  // The model is held by reference, so the vector must outlive this object. Only h is owned, and
  // it carries the recurrent state from one call of Frame to the next.
  const std::vector<float>& model;
  std::vector<double> h = std::vector<double>(kU, 0.0);
  static double Sigmoid(double v) { return 1.0 / (1.0 + std::exp(-v)); }
  // The header gives tensor positions in bytes while the model is a vector of floats, hence the
  // division by 4. Byte 308404, for example, is float 77101.
  const float* At(uint32_t byteOffset) const { return model.data() + byteOffset / 4; }
  // Gains of one frame from the input spectrum (257 complex bins).
  std::vector<double> Frame(const std::vector<float>& spec) {
    std::vector<double> x(kBins);
    for (uint32_t k = 0; k < kBins; ++k) {
      // Dividing by 32768 brings spectra on the 16-bit sample scale down to unit scale before the
      // model's own input scale is applied.
      const double re = spec[2 * k] / 32768.0, im = spec[2 * k + 1] / 32768.0;
      x[k] = model[0] * std::sqrt(re * re + im * im);
    }
    const float* wx = At(kAudioVqeVoiceAinrInputWeightsAt);
    const float* wh = At(kAudioVqeVoiceAinrRecurrentWeightsAt);
    // Rows 0 to 99 serve the reset gate, 100 to 199 the update gate and 200 to 299 the candidate.
    // All products with h are finished here, before the loop below overwrites h, so every unit
    // sees the previous frame's state.
    std::vector<double> a(3 * kU, 0.0), b(3 * kU, 0.0);
    for (uint32_t r = 0; r < 3 * kU; ++r) {
      for (uint32_t c = 0; c < kBins; ++c) a[r] += wx[r * kBins + c] * x[c];
      for (uint32_t c = 0; c < kU; ++c) b[r] += wh[r * kU + c] * h[c];
    }
    for (uint32_t i = 0; i < kU; ++i) {
      const double rg = Sigmoid(a[i] + b[i]);
      const double z = Sigmoid(a[kU + i] + b[kU + i]);
      // The reset gate scales the finished recurrent product rather than the state going into it.
      // Moving rg inside the matrix product would give a different network.
      const double n = std::tanh(a[2 * kU + i] + rg * b[2 * kU + i]);
      // A gate z near 1 keeps the old state and one near 0 takes the candidate. With z = 0.75, n =
      // 1 and h = 0 the new state is 0.25.
      h[i] = (1.0 - z) * n + z * h[i];
    }
    const float* wm = At(kAudioVqeVoiceAinrMaskWeightsAt);
    const float* wf = At(kAudioVqeVoiceAinrFrameWeightsAt);
    double f = 0.0;
    // The frame factor and the mask are both read from the state just updated, not from the
    // previous frame's.
    for (uint32_t c = 0; c < kU; ++c) f += wf[c] * h[c];
    f = Sigmoid(f);
    std::vector<double> g(kBins);
    for (uint32_t k = 0; k < kBins; ++k) {
      double acc = 0.0;
      for (uint32_t c = 0; c < kU; ++c) acc += wm[k * kU + c] * h[c];
      g[k] = Sigmoid(acc) * f;
    }
    return g;
  }
};

// Spectra for one frame record: channel 0 and 1, three bands, primary and
// alternate sets.
struct Frame {
  // Indexed by channel, then band. The slots in work point into these vectors, so they must not be
  // resized after construction. A copied Frame has its own samples, but its slots still point at
  // the source's vectors, so copies serve only as snapshots to compare with.
  std::vector<float> spec[2][3];
  std::vector<float> alt[2][3];
  alignas(8) AudioVqeVoiceFrame work{};
  explicit Frame(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-3000.0f, 3000.0f);
    for (int c = 0; c < 2; ++c) {
      for (int b = 0; b < 3; ++b) {
        // A spectrum of FFT size n has n / 2 + 1 complex bins, which is n + 2 floats: 514 for 512
        // and 1026 for 1024.
        spec[c][b].resize(n + 2);
        alt[c][b].resize(n + 2);
        for (float& v : spec[c][b]) v = u(rng);
        for (float& v : alt[c][b]) v = u(rng);
        // Slots are laid out with three bands per channel, so channel 1, band 2 sits at offset 3 *
        // 1 + 2 = 5 from the base of its set.
        work.slot[kAudioVqeVoiceMicSlot + 3 * c + b] = spec[c][b].data();
        work.slot[kAudioVqeVoiceAltSlot + 3 * c + b] = alt[c][b].data();
      }
    }
  }
};

// Owns one stage object together with the model it is bound to and the scratch it works in. Setup
// binds the tensors in place, so model_ must stay alive and unresized as long as a_ is used.
// Copying this object would leave the copy's tensors pointing at the original's model.
class Ainr {
 public:
  explicit Ainr(const std::vector<float>& model) : model_(model) {
    EXPECT_EQ(AudioVqeVoiceAinrInit(&a_, &AudioVqeVoiceDefaultUpParam()), 0);
    // Setup must follow Init, because it refuses an object without the identity word.
    EXPECT_EQ(AudioVqeVoiceAinrModelSetup(&a_, model_.data()), 0);
  }
  // Passing 1 as set feeds the alternate spectrum to the network and 0 the primary one. The frame
  // is changed in place, so a test that needs the input must copy it first.
  int32_t Apply(Frame& f, int16_t set, uint32_t n = 512) {
    AudioVqeVoiceSwitchRecord sw{set, 0, 1, 1};
    return AudioVqeVoiceAinrApply(&a_, &sw, &f.work, n, scratch_.data());
  }
  AudioVqeVoiceAinr& get() { return a_; }

 private:
  std::vector<float> model_;
  alignas(8) AudioVqeVoiceAinr a_;
  std::vector<float> scratch_ = std::vector<float>(kAudioVqeVoiceAinrScratchFloats);
};

TEST(VqeAinr, NetworkMatchesAFloatReferenceOverFrames) {
  const std::vector<float> model = RandomModel(11, 0.08f);
  Ainr net(model);
  Reference ref{model};
  // Several frames are needed because the first starts from a cleared state, where the recurrent
  // weights contribute nothing. From the second frame on, an error in the state would feed into
  // the gains.
  for (uint32_t f = 0; f < 6; ++f) {
    Frame fr(512, 100 + f);
    // Apply scales the spectrum in place, so the input is saved here for the reference and for the
    // gain ratio below.
    const std::vector<float> in = fr.spec[0][0];
    const std::vector<double> g = ref.Frame(in);
    ASSERT_EQ(net.Apply(fr, 0), 0);
    double worst = 0.0;
    for (uint32_t k = 0; k < kBins; ++k) {
      // The gain is recovered as output over input, which is undefined for a zero input.
      if (in[2 * k] == 0.0f) continue;
      worst = std::max(worst, std::fabs(fr.spec[0][0][2 * k] / in[2 * k] - g[k]));
    }
    EXPECT_LT(worst, 2e-4) << "frame " << f << ": gains off the reference";
    // The state is compared as well as the gains, since a small drift here might not show in the
    // gains until later frames.
    for (uint32_t i = 0; i < kU; ++i) {
      ASSERT_NEAR(net.get().hidden[i], ref.h[i], 2e-4) << "frame " << f << " unit " << i;
    }
  }
}

// With all weights zero, every sigmoid sees 0 and gives 0.5, so each gain is mask 0.5 times frame
// factor 0.5, or 0.25, whatever the input.
TEST(VqeAinr, AllZeroModelGivesAQuarterOnChannelZeroBandZeroOnly) {
  const std::vector<float> zero(kModelFloats, 0.0f);
  Ainr net(zero);
  Frame fr(512, 3);
  const Frame before = fr;
  ASSERT_EQ(net.Apply(fr, 0), 0);
  for (int c = 0; c < 2; ++c) {
    for (int b = 0; b < 3; ++b) {
      // The other eleven of the twelve spectra must come back unchanged, which is what the factor
      // 1 checks.
      const float expect = (c == 0 && b == 0) ? 0.25f : 1.0f;
      for (size_t i = 0; i < fr.spec[c][b].size(); ++i) {
        ASSERT_FLOAT_EQ(fr.spec[c][b][i], expect * before.spec[c][b][i])
            << "primary channel " << c << " band " << b << " value " << i;
        ASSERT_FLOAT_EQ(fr.alt[c][b][i], expect * before.alt[c][b][i])
            << "alternate channel " << c << " band " << b << " value " << i;
      }
    }
  }
}

TEST(VqeAinr, SelectorPicksTheInputAndBothSetsTakeTheGains) {
  const std::vector<float> model = RandomModel(5, 0.08f);
  Ainr fromAlt(model), fromPrimary(model);
  Frame a(512, 9);
  Frame b(512, 9);
  // Both vectors hold 514 floats, so the values are copied into b's existing storage and the slot
  // in b.work still points at them.
  b.spec[0][0] = a.alt[0][0];  // the primary of b is a's alternate
  ASSERT_EQ(fromAlt.Apply(a, 1), 0);
  ASSERT_EQ(fromPrimary.Apply(b, 0), 0);
  // Equal inputs and equal models give equal gains, so a's scaled alternate must match b's scaled
  // primary although they were chosen by different selectors.
  for (uint32_t k = 0; k < kBins; ++k) {
    ASSERT_FLOAT_EQ(a.alt[0][0][2 * k], b.spec[0][0][2 * k]) << "bin " << k;
  }
  Frame c(512, 9);
  const Frame orig = c;
  ASSERT_EQ(fromPrimary.Apply(c, 0), 0);
  for (uint32_t k = 0; k < kBins; ++k) {
    // Dividing by the untouched copy recovers the gain each set received. Only the primary fed the
    // network here, yet the alternate must show the same gain.
    const float gp = c.spec[0][0][2 * k] / orig.spec[0][0][2 * k];
    const float ga = c.alt[0][0][2 * k] / orig.alt[0][0][2 * k];
    ASSERT_NEAR(gp, ga, 1e-5f) << "bin " << k << ": the two sets take the same gain";
  }
}

TEST(VqeAinr, FftOf1024ReadsEverySecondBin) {
  const std::vector<float> zero(kModelFloats, 0.0f);
  Ainr net(zero);
  Frame fr(1024, 4);
  const Frame before = fr;
  ASSERT_EQ(net.Apply(fr, 0, 1024), 0);
  // 1024 gives 513 complex bins, or 1026 floats. The zero model makes every gain 0.25, so the loop
  // shows that odd bins and the last bin are scaled too, not just those the network reads.
  for (size_t i = 0; i < 1026; ++i) {
    ASSERT_FLOAT_EQ(fr.spec[0][0][i], 0.25f * before.spec[0][0][i]) << i;
  }
}

TEST(VqeAinr, ModelSetupRefusesWhatItCannotRun) {
  std::vector<float> model = RandomModel(1, 0.1f);
  // The braces zero the object, so its identity word is 0 and the first setup on it is refused as
  // not initialised.
  alignas(8) AudioVqeVoiceAinr a{};
  EXPECT_EQ(AudioVqeVoiceAinrModelSetup(nullptr, model.data()), kAudioVqeVoiceAinrNoObject);
  EXPECT_EQ(AudioVqeVoiceAinrModelSetup(&a, model.data()), kAudioVqeVoiceAinrNotInitialised);
  ASSERT_EQ(AudioVqeVoiceAinrInit(&a, nullptr), 0);
  EXPECT_EQ(a.identity, kAudioVqeVoiceAinrIdentity);
  EXPECT_EQ(a.unset, -1);
  EXPECT_EQ(AudioVqeVoiceAinrModelSetup(&a, nullptr), kAudioVqeVoiceAinrNoBlock);
  // This puts the bad value at float 107101 + 77 = 107178, well inside the mask weights, so a
  // check of the first tensors alone would miss it.
  model[kAudioVqeVoiceAinrMaskWeightsAt / 4 + 77] = std::nanf("");
  EXPECT_EQ(AudioVqeVoiceAinrModelSetup(&a, model.data()), kAudioVqeVoiceAinrNotFinite);
  // The weights are checked before anything is bound, so a refused model leaves the tensor
  // pointers null.
  EXPECT_EQ(a.inputWeights.data, nullptr) << "nothing bound";
  model[kAudioVqeVoiceAinrMaskWeightsAt / 4 + 77] = INFINITY;
  EXPECT_EQ(AudioVqeVoiceAinrModelCheck(model.data(), kAudioVqeVoiceAinrModelBytes),
            kAudioVqeVoiceAinrNotFinite);
  // The bad value starts at byte 428712, past the 428404 bytes declared here, so the check must
  // not look at it.
  EXPECT_EQ(AudioVqeVoiceAinrModelCheck(model.data(), kAudioVqeVoiceAinrMaskWeightsAt), 0)
      << "a body that ends before the bad value reads as zeros there";
}

// ---- Through the interface, with the model from a file ----------------------

std::string WriteModelFile(const std::vector<float>& body, uint8_t version) {
  // A folder of this process's own: the test program also runs under other
  // kernel tables at the same time, and other builds share /tmp.
  static const rtc_testing::TempDir dir("vqe_ainr");
  // The folder is static and the name fixed, so each call overwrites the previous file. Callers
  // read it back before writing another.
  const std::string path = dir.File("model.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  // The version is the first byte of the four-byte word ahead of the body. The loader takes 2 and
  // refuses 1.
  const uint8_t word[4] = {version, 0, 0, 1};
  std::fwrite(word, 1, 4, f);
  std::fwrite(body.data(), sizeof(float), body.size(), f);
  std::fclose(f);
  return path;
}

// Reads a whole model file, never more than the loader can use plus one
// byte (so an oversized file is still recognised), as a file reader should.
std::vector<uint8_t> ReadModelFile(const std::string& path) {
  const size_t cap = OXE_Vqe_AIParamsMaxLength(1) + 1;
  std::vector<uint8_t> data(cap);
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr);
  // Shrinks the buffer to the bytes actually read, because the loader is told the length through
  // the vector's size.
  data.resize(std::fread(data.data(), 1, cap, f));
  std::fclose(f);
  return data;
}

// Owns one interface handle for its lifetime and destroys it at the end. A copy would destroy the
// same handle twice, so tests pass instances by pointer.
class Instance {
 public:
  Instance() {
    EXPECT_EQ(QZ_VQE_CreateHandle(&h_), 0);
    EXPECT_EQ(QZ_VQE_Init(h_, QZ_VQE_INIT_CONFIG(16000, 1, 1)), 0);
  }
  ~Instance() { QZ_VQE_Destroy(h_); }
  QZ_VQE_Handle* get() { return h_; }
  int32_t Load(const std::vector<uint8_t>& file) {
    // The struct takes a mutable pointer, hence the cast. The size covers the version word as well
    // as the body.
    QZ_VQE_AIParams p{1, const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size())};
    return QZ_VQE_LoadAIParams(h_, &p);
  }
  AudioVqeVoiceAinr* ainr() {
    return static_cast<AudioVqeVoiceAinr*>(
        AudioVqeVoiceStateOf(h_->upCore)->module[kAudioVqeVoiceModAinr]);
  }
  // Feeds 160-sample frames, 10 ms at 16 kHz, against a silent reference and collects the result,
  // which is written back into mic. Buffer sizes are in bytes: 160 samples of 2 bytes are 320.
  // Samples left over after the last full frame are dropped.
  std::vector<int16_t> Process(const std::vector<int16_t>& x) {
    std::vector<int16_t> out;
    int16_t mic[160], ref[160] = {};
    for (size_t f = 0; f + 160 <= x.size(); f += 160) {
      std::memcpy(mic, x.data() + f, sizeof(mic));
      QZ_VQE_ApplyBuffers b{mic, 320, nullptr, 0, ref, 320};
      EXPECT_EQ(QZ_VQE_Apply(h_, &b), 0);
      out.insert(out.end(), mic, mic + 160);
    }
    return out;
  }

 private:
  QZ_VQE_Handle* h_ = nullptr;
};

std::vector<int16_t> Noise(size_t n) {
  // The fixed seed gives the same signal on every call, so separate instances can be compared
  // sample by sample.
  std::mt19937 rng(2);
  std::uniform_int_distribution<int> u(-6000, 6000);
  std::vector<int16_t> x(n);
  for (int16_t& v : x) v = static_cast<int16_t>(u(rng));
  return x;
}

TEST(VqeAinrInterface, ZeroModelFromAFileQuartersTheOutput) {
  const std::vector<uint8_t> file = ReadModelFile(WriteModelFile(std::vector<float>(kModelFloats, 0.0f), 2));
  Instance with, without;
  ASSERT_EQ(with.Load(file), 0);
  EXPECT_EQ(with.get()->upParam->ainrLoaded, 1);
  ASSERT_EQ(OXE_Vqe_SetAINRStatus(with.get(), 1), 0) << "re-applies the switches";
  ASSERT_EQ(OXE_Vqe_SetAINRStatus(without.get(), 0), 0);
  const std::vector<int16_t> x = Noise(160 * 30);
  const std::vector<int16_t> a = with.Process(x);
  const std::vector<int16_t> b = without.Process(x);
  int worst = 0;
  // The first five frames are left out of the comparison.
  for (size_t i = 160 * 5; i < a.size(); ++i) {
    // An output of 4000 without the stage should become 1000 with it. The limit of 2 allows for
    // each path rounding to 16 bits on its own.
    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(a[i] - 0.25 * b[i]))));
  }
  EXPECT_LE(worst, 2) << "the AI noise reduction output is a quarter of the pass-through";
}

TEST(VqeAinrInterface, FileLoadRefusals) {
  Instance v;
  const std::vector<float> zero(kModelFloats, 0.0f);
  EXPECT_EQ(v.Load(ReadModelFile(WriteModelFile(zero, 1))), -83) << "version byte 1";
  std::vector<float> bad = RandomModel(3, 0.1f);
  // Float 500 lies in the input weights, which run from float 1 to float 77100.
  bad[500] = std::nanf("");
  EXPECT_EQ(v.Load(ReadModelFile(WriteModelFile(bad, 2))), kAudioVqeVoiceAinrNotFinite)
      << "a weight that is not a number";
  EXPECT_EQ(v.get()->upParam->ainrLoaded, 0);
  // One float more than the block holds. The file then exceeds the largest valid one by four
  // bytes, but the reader stops after the first of them, and that single byte is enough for the
  // loader to refuse it.
  std::vector<float> huge(kOxeVqeAinrBlockBytes / 4 + 1, 0.0f);
  const std::vector<uint8_t> big = ReadModelFile(WriteModelFile(huge, 2));
  EXPECT_EQ(big.size(), 4 + kOxeVqeAinrBlockBytes + 1) << "the read stops at its cap";
  EXPECT_EQ(OXE_Vqe_AIParamsMaxLength(3), 4 + 2 * kOxeVqeHowlingBlockBytes);
  EXPECT_EQ(OXE_Vqe_AIParamsMaxLength(2), 0u);
  EXPECT_EQ(v.Load(big), -85) << "a body larger than the model block";
}

TEST(VqeAinrInterface, ShorterBodyIsZeroFilledAndTheStateCarriesOver) {
  Instance v;
  ASSERT_EQ(v.Load(ReadModelFile(WriteModelFile(RandomModel(8, 0.08f), 2))), 0);
  ASSERT_EQ(OXE_Vqe_SetAINRStatus(v.get(), 1), 0);
  v.Process(Noise(160 * 5));
  std::vector<float> h(v.ainr()->hidden, v.ainr()->hidden + kU);
  ASSERT_NE(h[0], 0.0f) << "the recurrent state moved";
  // 1000 floats fill bytes 0 to 3999, so every model byte from 4000 on must read as zero, with
  // nothing left of the earlier random model.
  const std::vector<float> shortBody(1000, 0.5f);
  ASSERT_EQ(v.Load(ReadModelFile(WriteModelFile(shortBody, 2))), 0);
  const uint8_t* block = v.get()->upHolder->ainrBlock;
  float first;
  // The block is a byte pointer, so the float is copied out rather than read through a cast.
  std::memcpy(&first, block, sizeof(first));
  EXPECT_EQ(first, 0.5f) << "the new body replaced the model in place";
  for (uint32_t i = 4000; i < kAudioVqeVoiceAinrModelBytes; ++i) {
    ASSERT_EQ(block[i], 0) << "byte " << i << " past the body";
  }
  EXPECT_EQ(std::vector<float>(v.ainr()->hidden, v.ainr()->hidden + kU), h)
      << "replacing the body keeps the recurrent state";
  std::vector<float> bad = RandomModel(4, 0.1f);
  bad[9] = INFINITY;
  EXPECT_EQ(v.Load(ReadModelFile(WriteModelFile(bad, 2))), kAudioVqeVoiceAinrNotFinite);
  // The block pointer was taken before the refused load. Finding 0.5 there shows that the new body
  // was checked before it was copied over the old one.
  std::memcpy(&first, block, sizeof(first));
  EXPECT_EQ(first, 0.5f) << "a refused body leaves the installed model alone";
}

TEST(VqeAinrInterface, PmwfStandsAsideWhileTheModelRuns) {
  const std::vector<uint8_t> file = ReadModelFile(WriteModelFile(RandomModel(6, 0.08f), 2));
  Instance pmwfOn, pmwfOff, noModel;
  // Both instances get the same model and switch, so the PMWF switch set below is the only
  // difference between them.
  for (Instance* i : {&pmwfOn, &pmwfOff}) {
    ASSERT_EQ(i->Load(file), 0);
    ASSERT_EQ(OXE_Vqe_SetAINRStatus(i->get(), 1), 0);
  }
  ASSERT_EQ(QZ_VQE_SetNRStatus(pmwfOn.get(), 1), 0);
  ASSERT_EQ(QZ_VQE_SetNRStatus(noModel.get(), 1), 0);
  const std::vector<int16_t> x = Noise(160 * 40);
  EXPECT_EQ(pmwfOn.Process(x), pmwfOff.Process(x)) << "the PMWF did not run";
  // The temporary instance has neither a model nor a changed switch, which makes its output the
  // baseline for the PMWF running alone.
  const std::vector<int16_t> pass = Instance().Process(x);
  EXPECT_NE(noModel.Process(x), pass) << "without a model the PMWF runs";
}

}  // namespace

// Echo canceller: delay estimation, linear echo cancellation, per-bin choice
// between the two filters, parameter checks, integrity checks, numeric
// safety and the frame's allocation behaviour. Signals are generated with
// fixed seeds: far-end white noise or speech-like bursts, an echo made of a
// bulk delay and a short decaying room response, and near-end noise; the
// double-talk case takes two talkers spoken by espeak-ng (through sox).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "support/testing/test_audio.h"
#include "voice_enhance/aec/audio_vqe_voice_aec.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_filter.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_post.h"
#include "voice_enhance/aec/audio_vqe_voice_aec_state.h"
#include "voice_enhance/api/audio_vqe_voice_api.h"
#include "voice_enhance/band/audio_vqe_voice_band.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace {

AudioVqeVoiceParam Record(uint16_t fft, uint8_t mics = 1, uint8_t postFilter = 0) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = 16000;
  p.upFftSize = fft;
  p.micNum = mics;
  p.procMicNum = mics;
  p.refNum = 1;
  p.procRefNum = 1;
  p.aecChNum = mics;
  p.outChNum = mics;
  p.aecSwitch = 1;
  // By default the linear filters on their own; the residual echo
  // suppression has tests of its own below.
  p.aec.postFilterMode = postFilter;
  return p;
}

// One echo canceller driven directly, with the pipeline's analysis of the
// microphones reproduced here.
class Rig {
 public:
  explicit Rig(uint16_t fft, uint8_t mics = 1, uint8_t postFilter = 0)
      : param_(Record(fft, mics, postFilter)), mics_(mics) {
    uint32_t bytes = 0;
    uint32_t scratch = 0;
    EXPECT_EQ(AudioVqeVoiceAecGetSize(&param_, &bytes, &scratch, 0), 0);
    mem_.assign(bytes / 8 + 1, 0);
    scratch_.assign(scratch / 8 + 1, 0);
    init_ = AudioVqeVoiceAecInit(mem_.data(), &param_, 0);
    if (init_ == 0) init_ = AudioVqeVoiceAecSetParam(mem_.data(), &param_, &param_.aec, 0);
    n_ = fft;
    w_ = fft == 512 ? 480 : 1024;
    h_ = fft == 512 ? 160 : 256;
    fftMem_.assign(AudioVqeVoiceFftMemSize(n_) / 4 + 16, 0.0f);
    fftScratch_.assign(AudioVqeVoiceFftScratchSize(n_) / 4 + 16, 0.0f);
    AudioVqeVoiceFftInit(n_, &fft_, fftMem_.data(), static_cast<uint32_t>(fftMem_.size() * 4));
    for (int i = 0; i < mics_; ++i) {
      line_[i].assign(w_, 0.0f);
      micSpec_[i].assign(n_ + 2, 0.0f);
      mic_.band[i][0] = micSpec_[i].data();
      prio_[i].assign(n_ + 2, 0.0f);
      post_[i].assign(n_ + 2, 0.0f);
      out_.post[i] = post_[i].data();
      out_.prio[i] = prio_[i].data();
    }
    refTime_.assign(h_, 0.0f);
    refSpec_.assign(n_ + 2, 0.0f);
    timeOut_.assign(h_, 0.0f);
    ref_.time[0][0] = refTime_.data();
    ref_.spec[0] = refSpec_.data();
    out_.timeOut = timeOut_.data();
  }
  int32_t init() const { return init_; }
  uint32_t hop() const { return h_; }
  uint32_t bins() const { return n_ / 2; }
  AudioVqeVoiceAecState* state() { return reinterpret_cast<AudioVqeVoiceAecState*>(mem_.data()); }
  void* object() { return mem_.data(); }
  AudioVqeVoiceParam& param() { return param_; }
  AudioVqeVoiceFrameInfo& info() { return info_; }
  const float* mic(int i) const { return micSpec_[i].data(); }
  const float* post() const { return post_[0].data(); }
  const float* prio(int i = 0) const { return prio_[i].data(); }

  // One hop: far-end samples `far`, microphone samples `near[i]`.
  int32_t Frame(const float* far, const float* const* near) {
    const float* win = AudioVqeVoiceAnalysisWindow(n_);
    for (int i = 0; i < mics_; ++i) {
      std::vector<float>& l = line_[i];
      std::memmove(l.data(), l.data() + h_, (w_ - h_) * sizeof(float));
      std::memcpy(l.data() + (w_ - h_), near[i], h_ * sizeof(float));
      std::vector<float>& y = micSpec_[i];
      std::fill(y.begin(), y.end(), 0.0f);
      for (uint32_t k = 0; k < w_; ++k) y[k] = l[k] * win[k];
      AudioVqeVoiceFft(y.data(), y.data(), &fft_, fftScratch_.data());
    }
    std::memcpy(refTime_.data(), far, h_ * sizeof(float));
    const AudioVqeVoiceAecIo io{&mic_, &out_, &ref_};
    return AudioVqeVoiceAecApply(mem_.data(), nullptr, &io, &info_, scratch_.data());
  }
  int32_t Frame(const float* far, const float* near) { return Frame(far, &near); }

  AudioVqeVoiceAecMicTable mic_{};
  AudioVqeVoiceAecRefTable ref_{};
  AudioVqeVoiceAecOutTable out_{};

 private:
  AudioVqeVoiceParam param_;
  int mics_;
  std::vector<uint64_t> mem_;
  std::vector<uint64_t> scratch_;
  int32_t init_ = -1;
  uint32_t n_ = 0, w_ = 0, h_ = 0;
  std::vector<float> fftMem_, fftScratch_;
  AudioVqeVoiceFftObject fft_{};
  std::vector<float> line_[2], micSpec_[2], prio_[2], post_[2];
  std::vector<float> refTime_, refSpec_, timeOut_;
  alignas(8) AudioVqeVoiceFrameInfo info_{};
};

std::vector<float> WhiteNoise(size_t n, float sigma, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0.0f, sigma);
  std::vector<float> x(n);
  for (float& v : x) v = g(rng);
  return x;
}

// Noise shaped by a resonant filter and a 4 Hz syllable envelope with pauses.
std::vector<float> SpeechLike(size_t n, float sigma, uint32_t seed) {
  std::vector<float> e = WhiteNoise(n, sigma, seed);
  std::vector<float> x(n);
  float y1 = 0.0f, y2 = 0.0f;
  for (size_t t = 0; t < n; ++t) {
    const float y = e[t] + 1.3f * y1 - 0.6f * y2;
    y2 = y1;
    y1 = y;
    const double phase = std::fmod(static_cast<double>(t) / 16000.0, 1.0);
    const float env = phase < 0.8 ? static_cast<float>(std::fabs(std::sin(M_PI * 4.0 * phase)) + 0.1) : 0.05f;
    x[t] = 0.35f * y * env;
  }
  return x;
}

// Short decaying room response (160 taps, 10 ms) with a direct path.
std::vector<float> Room(uint32_t seed) {
  std::vector<float> h = WhiteNoise(160, 0.12f, seed);
  h[0] = 0.6f;
  for (size_t j = 1; j < h.size(); ++j) h[j] *= std::exp(-static_cast<float>(j) / 30.0f);
  return h;
}

// near[t] = sum_j h[j] far[t - delay(t) - j] + noise.
std::vector<float> Echo(const std::vector<float>& far, const std::vector<float>& h,
                        size_t delay, size_t delay2, size_t changeAt, float noise, uint32_t seed) {
  std::vector<float> n = WhiteNoise(far.size(), noise, seed);
  std::vector<float> y(far.size());
  for (size_t t = 0; t < far.size(); ++t) {
    const size_t d = t < changeAt ? delay : delay2;
    double acc = 0.0;
    for (size_t j = 0; j < h.size(); ++j) {
      if (t >= d + j) acc += h[j] * far[t - d - j];
    }
    y[t] = static_cast<float>(acc) + n[t];
  }
  return y;
}

float Power(const float* x, uint32_t bins) {
  float s = 0.0f;
  for (uint32_t k = 0; k < bins; ++k) s += x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1];
  return s;
}

bool Finite(const float* x, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!std::isfinite(x[i])) return false;
  }
  return true;
}

std::vector<int16_t> g_delays;
void RecordDelay(const OXE_VqeNotify* n) {
  if (n->type == 1) g_delays.push_back(*static_cast<const int16_t*>(n->value));
}

// ---- Delay estimation --------------------------------------------------------

TEST(AecDelay, FindsBulkDelayAndTracksAChange) {
  struct Case {
    const char* name;
    uint16_t fft;
    size_t delay1, delay2;
  };
  const Case cases[] = {
      {"FFT 512, 12.3 blocks then 30.5 blocks", 512, 1957, 4880},
      {"FFT 1024, 10.2 blocks then 24.5 blocks", 1024, 2610, 6272},
  };
  for (const Case& c : cases) {
    Rig rig(c.fft);
    ASSERT_EQ(rig.init(), 0) << c.name;
    const size_t h = rig.hop();
    const size_t total = 16000 * 8;
    const size_t changeAt = 16000 * 4;
    const std::vector<float> far = SpeechLike(total, 3000.0f, 11);
    const std::vector<float> near = Echo(far, Room(5), c.delay1, c.delay2, changeAt, 3.0f, 7);
    g_delays.clear();
    AudioVqeVoiceSetNotifyCallback(RecordDelay);
    int32_t atChange = -1;
    for (size_t t = 0; t + h <= total; t += h) {
      ASSERT_EQ(rig.Frame(far.data() + t, near.data() + t), 0) << c.name;
      if (t + h == changeAt) atChange = rig.state()->bulkDelay;
    }
    AudioVqeVoiceSetNotifyCallback(nullptr);
    // The estimator compares the microphone with the stored history (one
    // frame old), so a delay of d blocks shows as d - 1 .. d.
    const double d1 = static_cast<double>(c.delay1) / h;
    const double d2 = static_cast<double>(c.delay2) / h;
    EXPECT_NEAR(atChange, d1 - 0.5, 2.0) << c.name << ": first delay";
    EXPECT_NEAR(rig.state()->bulkDelay, d2 - 0.5, 2.0) << c.name << ": delay after the change";
    ASSERT_FALSE(g_delays.empty()) << c.name << ": a delay change is notified";
    EXPECT_EQ(g_delays.back(), rig.state()->bulkDelay) << c.name;
  }
}

// The bulk delay follows an accepted estimate more than 2 blocks above or
// more than 1 block below it.
TEST(AecDelay, ChangeTolerances) {
  struct Case {
    int16_t estimate;
    bool moves;
  };
  const Case cases[] = {{12, false}, {13, true}, {9, false}, {8, true}, {10, false}};
  for (const Case& c : cases) {
    Rig rig(512);
    ASSERT_EQ(rig.init(), 0);
    rig.state()->bulkDelay = 10;
    rig.state()->delay.estimate = c.estimate;
    const std::vector<float> zero(160, 0.0f);
    ASSERT_EQ(rig.Frame(zero.data(), zero.data()), 0);
    EXPECT_EQ(rig.state()->bulkDelay, c.moves ? c.estimate : 10) << "estimate " << c.estimate;
  }
}

// A nonzero initial delay gives way on the first frame to the accepted
// estimate (0 before any is confirmed), with the filters cleared.
TEST(AecDelay, InitialDelayYieldsToTheAcceptedEstimate) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  alignas(8) AudioVqeVoiceAecParam a = rig.param().aec;
  a.initDelayMs = 200;
  ASSERT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &rig.param(), &a, 0), 0);
  EXPECT_EQ(rig.state()->bulkDelay, 20);
  rig.state()->units[0][0].nlms.weights[0] = 1.0f;
  g_delays.clear();
  AudioVqeVoiceSetNotifyCallback(RecordDelay);
  const std::vector<float> zero(160, 0.0f);
  ASSERT_EQ(rig.Frame(zero.data(), zero.data()), 0);
  AudioVqeVoiceSetNotifyCallback(nullptr);
  EXPECT_EQ(rig.state()->bulkDelay, 0);
  ASSERT_EQ(g_delays.size(), 1u);
  EXPECT_EQ(g_delays[0], 0);
  EXPECT_EQ(rig.state()->units[0][0].nlms.weights[0], 0.0f) << "weights cleared on a delay change";
  EXPECT_EQ(rig.info().aecStatus[0], 200) << "the initial delay parameter is reported";
}

TEST(AecDelay, SilentReferenceNeverMovesTheDelay) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  const std::vector<float> far(160, 0.0f);
  const std::vector<float> near = SpeechLike(160 * 300, 3000.0f, 3);
  for (size_t f = 0; f < 300; ++f) ASSERT_EQ(rig.Frame(far.data(), near.data() + f * 160), 0);
  EXPECT_EQ(rig.state()->bulkDelay, 0);
  EXPECT_EQ(rig.state()->delay.proposals, 0);
}

// ---- Linear echo cancellation ------------------------------------------------

// ERLE over the echo-only frames of [from, to): microphone power over the
// power of the filter output, band 0..K-1.
struct Erle {
  double mic = 0.0, err = 0.0;
  double Db() const { return 10.0 * std::log10(mic / std::max(err, 1e-30)); }
};

TEST(AecFilters, ConvergeOnWhiteNoiseAndSurviveDoubleTalk) {
  struct Case {
    const char* name;
    uint16_t fft;
    bool doubleTalk;
  };
  const Case cases[] = {
      {"FFT 512", 512, false},
      {"FFT 512 with double talk", 512, true},
      {"FFT 1024", 1024, false},
  };
  for (const Case& c : cases) {
    Rig rig(c.fft);
    ASSERT_EQ(rig.init(), 0) << c.name;
    const size_t h = rig.hop();
    const size_t total = 16000 * 6;
    const std::vector<float> far = WhiteNoise(total, 2000.0f, 21);
    std::vector<float> near = Echo(far, Room(9), 800, 800, total, 2.0f, 23);
    double talkOnly = 0.0, withEcho = 0.0;  // powers over the measured bursts
    if (c.doubleTalk) {
      // Near-end talker about as loud as the echo: 400 ms bursts in seconds
      // 2..4.
      const std::vector<float> talk = SpeechLike(total, 2500.0f, 31);
      for (size_t t = 2 * 16000; t < 4 * 16000; ++t) {
        if ((t % 16000) < 6400) near[t] += talk[t];
        if (t >= 3 * 16000 && (t % 16000) < 6400) {
          talkOnly += double{talk[t]} * talk[t];
          withEcho += double{near[t]} * near[t];
        }
      }
    }
    Erle late;
    Erle talk;   // microphone over output while the near end talks
    Erle after;  // the half second after the last burst
    bool limited = true;
    for (size_t t = 0; t + h <= total; t += h) {
      ASSERT_EQ(rig.Frame(far.data() + t, near.data() + t), 0) << c.name;
      ASSERT_TRUE(Finite(rig.post(), 2 * rig.bins() + 2)) << c.name;
      for (uint32_t k = 0; k < rig.bins(); ++k) {
        const float* d = rig.mic(0);
        const float* e = rig.post();
        const float pd = d[2 * k] * d[2 * k] + d[2 * k + 1] * d[2 * k + 1];
        const float pe = e[2 * k] * e[2 * k] + e[2 * k + 1] * e[2 * k + 1];
        if (pe > pd * 1.0001f + 1e-6f) limited = false;
      }
      if (c.doubleTalk && t >= 3 * 16000 && t < 4 * 16000 && (t % 16000) + h <= 6400) {
        talk.mic += Power(rig.mic(0), rig.bins());
        talk.err += Power(rig.post(), rig.bins());
      }
      if (t >= 3 * 16000 + 6400 && t < 3 * 16000 + 14400) {
        after.mic += Power(rig.mic(0), rig.bins());
        after.err += Power(rig.post(), rig.bins());
      }
      if (t >= total - 16000) {
        late.mic += Power(rig.mic(0), rig.bins());
        late.err += Power(rig.post(), rig.bins());
      }
    }
    // The partitioned filters cover 30 (NLMS) and 12 (Kalman) blocks beyond
    // the bulk delay, far more than the 10 ms room response; the near-end
    // noise sits 60 dB below the echo. The Kalman filter's divergence reset
    // treats 20 dB of error growth as failure, so a converged filter must
    // do clearly better than that: 30 dB (measured: 50 to 60 dB).
    EXPECT_GT(late.Db(), 30.0) << c.name << ": ERLE in the last second";
    if (c.doubleTalk) {
      // A filter that holds its estimate through double talk removes the
      // echo and keeps the talker: microphone over output near the ratio of
      // (echo + talker) to talker alone. Keeping per bin the smaller of two
      // errors that both carry the talker takes a few dB off the talker, so
      // the upper side has more room.
      const double expected = 10.0 * std::log10(withEcho / talkOnly);
      EXPECT_GT(talk.Db(), expected - 1.5) << c.name << ": echo removed during double talk";
      EXPECT_LT(talk.Db(), expected + 4.0) << c.name << ": the near-end talker is kept";
      // Without the suppressor's double-talk control the filters absorb some
      // of the talker and need a moment to settle again, but they do not
      // diverge: the error stays well below the echo (measured: 17 dB).
      EXPECT_GT(after.Db(), 12.0) << c.name << ": echo removed right after double talk";
    }
    EXPECT_TRUE(limited) << c.name << ": an error bin exceeded the microphone bin";
  }
}

// ---- Per-bin choice and Kalman divergence reset ---------------------------------

class UnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(rig_.init(), 0);
    s_ = rig_.state();
    unit_ = &s_->units[0][0];
    unit_->mode = 0;
    n_ = s_->geo.n;
    k_ = s_->geo.k;
    std::mt19937 rng(77);
    std::normal_distribution<float> g(0.0f, 1.0f);
    // Reference spectrum in the newest history slot; all other slots zero.
    float* x = s_->specHist[0] + static_cast<size_t>(s_->ringIndex) * (n_ + 2);
    for (uint32_t i = 0; i < 2 * k_; ++i) x[i] = g(rng);
    x[2 * 5] = 1.0f;
    x[2 * 5 + 1] = 0.0f;
    d_.assign(n_ + 2, 0.0f);
    for (uint32_t i = 0; i < 2 * k_; ++i) d_[i] = g(rng);
    std::memset(unit_->nlms.weights, 0, unit_->nlms.partitions * (n_ + 2) * sizeof(float));
    std::memset(unit_->kalman.weights, 0, unit_->kalman.partitions * (n_ + 2) * sizeof(float));
    for (uint32_t i = 0; i < 2 * k_; ++i) {
      unit_->nlms.weights[i] = 0.5f * g(rng);
      unit_->kalman.weights[i] = 0.5f * g(rng);
    }
    // Bin 5: errors (2, 0) and (0, 2) of equal power with X = 1.
    d_[10] = 5.0f;
    d_[11] = 3.0f;
    unit_->nlms.weights[10] = 3.0f;
    unit_->nlms.weights[11] = 3.0f;
    unit_->kalman.weights[10] = 5.0f;
    unit_->kalman.weights[11] = 1.0f;
    // Expected errors with the weights before the update.
    ea_.assign(2 * k_, 0.0f);
    eb_.assign(2 * k_, 0.0f);
    for (uint32_t b = 0; b < k_; ++b) {
      const float xr = x[2 * b], xi = x[2 * b + 1];
      const float* wa = unit_->nlms.weights;
      const float* wb = unit_->kalman.weights;
      ea_[2 * b] = d_[2 * b] - (wa[2 * b] * xr - wa[2 * b + 1] * xi);
      ea_[2 * b + 1] = d_[2 * b + 1] - (wa[2 * b] * xi + wa[2 * b + 1] * xr);
      eb_[2 * b] = d_[2 * b] - (wb[2 * b] * xr - wb[2 * b + 1] * xi);
      eb_[2 * b + 1] = d_[2 * b + 1] - (wb[2 * b] * xi + wb[2 * b + 1] * xr);
    }
    scratch_.assign(AecFilterScratchFloats(n_) + 8, 0.0f);
    AecFilterScratchBind(&fs_, scratch_.data(), n_);
    prio_.assign(n_ + 2, 0.0f);
    post_.assign(n_ + 2, 0.0f);
    echo_.assign(n_ + 2, 0.0f);
  }
  void Run() { AecRunUnit(s_, unit_, d_.data(), d_.data(), prio_.data(), post_.data(), echo_.data(), false, &fs_); }

  Rig rig_{512};
  AudioVqeVoiceAecState* s_ = nullptr;
  AecUnit* unit_ = nullptr;
  uint32_t n_ = 0, k_ = 0;
  std::vector<float> d_, ea_, eb_, scratch_, prio_, post_, echo_;
  AecFilterScratch fs_{};
};

TEST_F(UnitTest, KeepsTheSmallerErrorPerBinAndKalmanOnTies) {
  Run();
  int tookNlms = 0, tookKalman = 0;
  for (uint32_t b = 0; b < k_; ++b) {
    const float pa = ea_[2 * b] * ea_[2 * b] + ea_[2 * b + 1] * ea_[2 * b + 1];
    const float pb = eb_[2 * b] * eb_[2 * b] + eb_[2 * b + 1] * eb_[2 * b + 1];
    const std::vector<float>& want = pb > pa ? ea_ : eb_;
    (pb > pa ? tookNlms : tookKalman)++;
    EXPECT_NEAR(prio_[2 * b], want[2 * b], 1e-4f) << "bin " << b;
    EXPECT_NEAR(prio_[2 * b + 1], want[2 * b + 1], 1e-4f) << "bin " << b;
    EXPECT_EQ(post_[2 * b], prio_[2 * b]) << "without the a-posteriori error, post = prio";
  }
  EXPECT_GT(tookNlms, 20);
  EXPECT_GT(tookKalman, 20);
  EXPECT_EQ(prio_[10], 0.0f) << "a tie takes the Kalman error";
  EXPECT_EQ(prio_[11], 2.0f) << "a tie takes the Kalman error";
  EXPECT_EQ(prio_[2 * k_], 0.0f);
  EXPECT_EQ(prio_[2 * k_ + 1], 0.0f);
}

TEST_F(UnitTest, NlmsOnlyFlagHandsOnTheNlmsErrorWhileKalmanAdapts) {
  s_->nlmsOnly = 1;
  const float before = unit_->kalman.weights[0];
  Run();
  for (uint32_t b = 0; b < k_; ++b) {
    EXPECT_NEAR(prio_[2 * b], ea_[2 * b], 1e-4f) << "bin " << b;
    EXPECT_NEAR(prio_[2 * b + 1], ea_[2 * b + 1], 1e-4f) << "bin " << b;
  }
  EXPECT_NE(unit_->kalman.weights[0], before) << "the Kalman filter still adapts";
}

TEST_F(UnitTest, KalmanWeightsResetWhenItsErrorExceedsTheInputBy20Db) {
  for (uint32_t i = 0; i < 2 * k_; ++i) unit_->kalman.weights[i] *= 100.0f;
  Run();
  for (int32_t p = 0; p < unit_->kalman.partitions; ++p) {
    for (uint32_t i = 0; i < n_ + 2; ++i) {
      ASSERT_EQ(unit_->kalman.weights[p * (n_ + 2) + i], 0.0f) << "partition " << p;
    }
  }
  EXPECT_NE(unit_->nlms.weights[0], 0.0f) << "the NLMS weights stay";
}

// Every microphone's a-priori error is kept at or below microphone 0's
// magnitude per bin, also when another microphone picks up more echo.
TEST(AecFilters, SecondMicrophoneErrorLimitedToMicrophoneZero) {
  Rig rig(512, 2);
  ASSERT_EQ(rig.init(), 0);
  const std::vector<float> far = WhiteNoise(160 * 150, 2000.0f, 71);
  const std::vector<float> near0 = Echo(far, Room(73), 320, 320, far.size(), 2.0f, 75);
  std::vector<float> near1 = Echo(far, Room(77), 480, 480, far.size(), 2.0f, 79);
  for (float& v : near1) v *= 4.0f;
  bool limited = true;
  double in1 = 0.0, out1 = 0.0;
  for (size_t t = 0; t + 160 <= far.size(); t += 160) {
    const float* near[2] = {near0.data() + t, near1.data() + t};
    ASSERT_EQ(rig.Frame(far.data() + t, near), 0);
    const float* d0 = rig.mic(0);
    const float* e = rig.prio(1);
    for (uint32_t k = 0; k < rig.bins(); ++k) {
      const float pd = d0[2 * k] * d0[2 * k] + d0[2 * k + 1] * d0[2 * k + 1];
      const float pe = e[2 * k] * e[2 * k] + e[2 * k + 1] * e[2 * k + 1];
      if (pe > pd * 1.0001f + 1e-6f) limited = false;
    }
    if (t >= far.size() - 16000) {
      in1 += Power(rig.mic(1), rig.bins());
      out1 += Power(rig.prio(1), rig.bins());
    }
  }
  EXPECT_TRUE(limited);
  EXPECT_GT(10.0 * std::log10(in1 / out1), 20.0) << "microphone 1 has its own echo removed";
}

std::vector<int16_t> g_headset;
void RecordHeadset(const OXE_VqeNotify* n) {
  if (n->type == 8) g_headset.push_back(*static_cast<const int16_t*>(n->value));
}

// Route 1 outside scenario 3 marks a suspected headset (notified once); the
// a-posteriori output is then the a-priori output, limited to the microphone
// (the auxiliary unit, which may still replace bins, is off here).
TEST(AecFilters, HeadsetRouteSkipsTheAPosterioriError) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  alignas(8) AudioVqeVoiceAecParam a = rig.param().aec;
  a.auxUnitSwitch = 0;
  ASSERT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &rig.param(), &a, 0), 0);
  g_headset.clear();
  AudioVqeVoiceSetNotifyCallback(RecordHeadset);
  const AudioVqeVoiceAecFrameInputs scenario3{3, 0, 1, 0.0f};
  AudioVqeVoiceAecSetFrameInputs(rig.object(), &scenario3);
  EXPECT_EQ(rig.state()->headsetState, 0) << "scenario 3 ignores the route";
  const AudioVqeVoiceAecFrameInputs route1{0, 0, 1, 0.0f};
  const std::vector<float> far = WhiteNoise(160 * 100, 2000.0f, 61);
  const std::vector<float> near = Echo(far, Room(63), 320, 320, far.size(), 2.0f, 65);
  for (size_t t = 0; t + 160 <= far.size(); t += 160) {
    AudioVqeVoiceAecSetFrameInputs(rig.object(), &route1);
    ASSERT_EQ(rig.Frame(far.data() + t, near.data() + t), 0);
    ASSERT_EQ(std::memcmp(rig.post(), rig.prio(), 2 * rig.bins() * sizeof(float)), 0) << "frame " << t / 160;
  }
  AudioVqeVoiceSetNotifyCallback(nullptr);
  EXPECT_EQ(rig.state()->headsetState, 1);
  EXPECT_EQ(rig.info().aecStatus[6], 1);
  EXPECT_EQ(g_headset, std::vector<int16_t>{1});
}

// ---- Set-up, parameters, integrity -------------------------------------------

TEST(AecSetUp, SizesAndArgumentCodes) {
  AudioVqeVoiceParam p = Record(512, 2);
  p.refNum = 3;
  uint32_t bytes = 0, scratch = 0;
  ASSERT_EQ(AudioVqeVoiceAecGetSize(&p, &bytes, &scratch, 0), 0);
  EXPECT_EQ(bytes, 2u * 378816 + 3u * 400272 + 298848 + 800);
  EXPECT_EQ(scratch, kAudioVqeVoiceAecScratchBytes);
  p.upFftSize = 1024;
  ASSERT_EQ(AudioVqeVoiceAecGetSize(&p, &bytes, &scratch, 0), 0);
  EXPECT_EQ(bytes, 2u * 755648 + 3u * 570816 + 387552 + 800);
  ASSERT_EQ(AudioVqeVoiceAecGetSize(&p, &bytes, &scratch, 1), 0);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(AudioVqeVoiceAecGetSize(&p, &bytes, &scratch, 2), -91);
  EXPECT_EQ(AudioVqeVoiceAecGetSize(nullptr, &bytes, &scratch, 0), -92);
  EXPECT_EQ(AudioVqeVoiceAecGetSize(&p, nullptr, &scratch, 0), -94);
  EXPECT_EQ(AudioVqeVoiceAecGetSize(&p, &bytes, nullptr, 0), -95);
  EXPECT_LE(AudioVqeVoiceAecScratchNeed(512), kAudioVqeVoiceAecScratchBytes);
  EXPECT_LE(AudioVqeVoiceAecScratchNeed(1024), kAudioVqeVoiceAecScratchBytes);

  // The largest layouts fit the reported size.
  for (uint16_t fft : {512, 1024}) {
    AudioVqeVoiceParam big = Record(fft, 14);
    big.refNum = 12;
    big.procRefNum = 12;
    ASSERT_EQ(AudioVqeVoiceAecGetSize(&big, &bytes, &scratch, 0), 0);
    std::vector<uint64_t> mem(bytes / 8, 0);
    ASSERT_EQ(AudioVqeVoiceAecInit(mem.data(), &big, 0), 0);
    EXPECT_EQ(reinterpret_cast<AudioVqeVoiceAecState*>(mem.data())->layoutErrors, 0) << fft;
  }

  std::vector<uint64_t> mem(bytes / 8 + 1, 0);
  AudioVqeVoiceParam q = Record(512);
  struct Case {
    const char* name;
    AudioVqeVoiceParam record;
    uint32_t side;
    int32_t code;
  };
  AudioVqeVoiceParam refs13 = q, mics0 = q, mics15 = q, outs = q;
  refs13.refNum = 13;
  mics0.micNum = 0;
  mics15.micNum = 15;
  outs.outChNum = 2;
  const Case cases[] = {
      {"render side", q, 1, 0},          {"side 2", q, 2, -96},
      {"13 references", refs13, 0, -7},  {"no microphone", mics0, 0, -8},
      {"15 microphones", mics15, 0, -8}, {"outputs above microphones", outs, 0, -9},
  };
  for (const Case& c : cases) EXPECT_EQ(AudioVqeVoiceAecInit(mem.data(), &c.record, c.side), c.code) << c.name;
  EXPECT_EQ(AudioVqeVoiceAecInit(mem.data(), nullptr, 0), -97);
  EXPECT_EQ(AudioVqeVoiceAecInit(nullptr, &q, 0), -2);
  EXPECT_EQ(AudioVqeVoiceAecInit(reinterpret_cast<uint8_t*>(mem.data()) + 4, &q, 0), -3);
}

TEST(AecSetUp, ParameterValidationKeepsTheOldSettings) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  struct Case {
    const char* name;
    void (*edit)(AudioVqeVoiceAecParam&);
    int32_t code;
  };
  const Case cases[] = {
      {"Kalman mu floor 0, unit 0", [](AudioVqeVoiceAecParam& a) { a.kalmanMuMinLow[0] = 0; }, -37},
      {"Kalman mu floor 101, unit 1", [](AudioVqeVoiceAecParam& a) { a.kalmanMuMinHigh[1] = 101; }, -40},
      {"P floor 10001", [](AudioVqeVoiceAecParam& a) { a.kalmanPMinHigh[0] = 10001; }, -43},
      {"crossover 8001 Hz", [](AudioVqeVoiceAecParam& a) { a.crossoverHz = 8001; }, -45},
      {"a-posteriori 2", [](AudioVqeVoiceAecParam& a) { a.aPosterioriSwitch[1] = 2; }, -47},
      {"mic scale 0", [](AudioVqeVoiceAecParam& a) { a.micScale[0] = 0; }, -48},
      {"31 NLMS partitions", [](AudioVqeVoiceAecParam& a) { a.nlmsPartitions[0] = 31; }, -50},
      {"31 Kalman partitions, unit 1", [](AudioVqeVoiceAecParam& a) { a.kalmanPartitions[1] = 31; }, -53},
      {"NLMS reference 1 of 1", [](AudioVqeVoiceAecParam& a) { a.nlmsRefIndex[0] = 1; }, -54},
      {"Kalman reference 1 of 1, unit 1", [](AudioVqeVoiceAecParam& a) { a.kalmanRefIndex[1] = 1; }, -57},
      {"band edges crossed", [](AudioVqeVoiceAecParam& a) { a.echoBandLowHz = 900; }, -58},
      {"hold level 34", [](AudioVqeVoiceAecParam& a) { a.holdLevelDb = 34; }, -85},
      {"tail 51", [](AudioVqeVoiceAecParam& a) { a.tailFrameCount = 51; }, -86},
      {"61 joint partitions", [](AudioVqeVoiceAecParam& a) { a.jointPartitions = 61; }, -64},
      {"residual high 30001", [](AudioVqeVoiceAecParam& a) { a.residualHigh = 30001; }, -67},
      {"aux switch 2", [](AudioVqeVoiceAecParam& a) { a.auxUnitSwitch = 2; }, -68},
  };
  AudioVqeVoiceParam& p = rig.param();
  const int32_t partitions = rig.state()->units[0][0].nlms.partitions;
  for (const Case& c : cases) {
    alignas(8) AudioVqeVoiceAecParam a = p.aec;
    a.nlmsPartitions[0] = 7;
    c.edit(a);
    EXPECT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &p, &a, 0), c.code) << c.name;
    EXPECT_EQ(rig.state()->units[0][0].nlms.partitions, partitions) << c.name << ": old settings stay";
  }
  // With the switch off nothing is validated or applied.
  alignas(8) AudioVqeVoiceAecParam bad = p.aec;
  bad.crossoverHz = 9000;
  AudioVqeVoiceParam off = p;
  off.aecSwitch = 0;
  EXPECT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &off, &bad, 0), 0);
  EXPECT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &p, &p.aec, 2), -74);
  EXPECT_EQ(AudioVqeVoiceAecSetParam(nullptr, &p, &p.aec, 0), -70);
  EXPECT_EQ(AudioVqeVoiceAecSetParam(rig.object(), nullptr, &p.aec, 0), -75);
  EXPECT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &p, nullptr, 0), -71);
  std::vector<uint64_t> blank(64, 0);
  EXPECT_EQ(AudioVqeVoiceAecSetParam(blank.data(), &p, &p.aec, 0), -81);
}

TEST(AecSetUp, UnitLayouts) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  AudioVqeVoiceParam& p = rig.param();
  alignas(8) AudioVqeVoiceAecParam a = p.aec;
  a.unitCount = 1;
  a.nlmsPartitions[0] = 20;
  a.nlmsPartitions[1] = 10;
  ASSERT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &p, &a, 0), 0);
  const AecUnit& one = rig.state()->units[0][0];
  EXPECT_EQ(rig.state()->unitsPerMic, 1);
  EXPECT_EQ(one.nlms.partitions, 30);
  EXPECT_EQ(one.nlms.offset[20], 0) << "the second group starts at offset 0";
  a.unitCount = 2;
  a.kalmanPartitions[1] = 4;
  a.micScale[1] = 500;
  ASSERT_EQ(AudioVqeVoiceAecSetParam(rig.object(), &p, &a, 0), 0);
  EXPECT_EQ(rig.state()->unitsPerMic, 2);
  EXPECT_EQ(rig.state()->units[0][1].nlms.partitions, 10);
  EXPECT_EQ(rig.state()->units[0][1].kalman.partitions, 4);
  EXPECT_FLOAT_EQ(rig.state()->units[0][1].scale, 5.0f);
  EXPECT_EQ(rig.state()->units[0][1].nlms.weights,
            rig.state()->units[0][0].nlms.weights + 20 * (512 + 2))
      << "units share the microphone's pool without overlap";
}

TEST(AecApply, RefusalsGuardsAndFrameCounter) {
  Rig rig(512);
  ASSERT_EQ(rig.init(), 0);
  std::vector<float> far(160, 100.0f), near(160, 50.0f);
  ASSERT_EQ(rig.Frame(far.data(), near.data()), 0);
  EXPECT_EQ(rig.info().stageMarker, kAudioVqeVoiceAecMarkDelay);
  std::vector<uint64_t> scratch(kAudioVqeVoiceAecScratchBytes / 8);
  AudioVqeVoiceAecIo io{&rig.mic_, &rig.out_, &rig.ref_};
  EXPECT_EQ(AudioVqeVoiceAecApply(nullptr, nullptr, &io, &rig.info(), scratch.data()), -10);
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, nullptr, &rig.info(), scratch.data()), -19);
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, nullptr, scratch.data()), -24);
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, &rig.info(), nullptr), -26);
  float* keep = rig.out_.timeOut;
  rig.out_.timeOut = nullptr;
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, &rig.info(), scratch.data()), -23);
  rig.out_.timeOut = keep;
  const float* spec = rig.mic_.band[0][0];
  rig.mic_.band[0][0] = nullptr;
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, &rig.info(), scratch.data()), -12);
  rig.mic_.band[0][0] = spec;
  float* refSpec = rig.ref_.spec[0];
  rig.ref_.spec[0] = nullptr;
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, &rig.info(), scratch.data()), -14);
  rig.ref_.spec[0] = refSpec;
  float* post = rig.out_.post[0];
  rig.out_.post[0] = nullptr;
  EXPECT_EQ(AudioVqeVoiceAecApply(rig.object(), nullptr, &io, &rig.info(), scratch.data()), -16);
  rig.out_.post[0] = post;

  rig.state()->frameCounter = 1u << 30;
  ASSERT_EQ(rig.Frame(far.data(), near.data()), 0);
  EXPECT_EQ(rig.state()->frameCounter, 825u) << "the counter restarts at 825";

  // A damaged array guard refuses every later frame.
  *rig.state()->arrayGuard[rig.state()->arrayGuards / 2] = 0;
  EXPECT_EQ(rig.Frame(far.data(), near.data()), -18);
  EXPECT_EQ(rig.Frame(far.data(), near.data()), -18);
  rig.state()->layoutErrors = 1;
  rig.state()->magic = 0;
  EXPECT_EQ(rig.Frame(far.data(), near.data()), -81);
}

// ---- Numeric safety and allocation --------------------------------------------

TEST(AecApply, SilenceAndFullScaleStayFiniteWithoutAllocation) {
  struct Case {
    const char* name;
    float far, near;
  };
  const Case cases[] = {{"silence", 0.0f, 0.0f}, {"full scale", 32767.0f, 32767.0f},
                        {"full-scale far end, silent microphone", 32767.0f, 0.0f}};
  for (uint16_t fft : {512, 1024}) {
    for (const Case& c : cases) {
      Rig rig(fft);
      ASSERT_EQ(rig.init(), 0);
      const uint32_t h = rig.hop();
      std::vector<float> far(h), near(h);
      std::mt19937 rng(5);
      size_t allocations = 0;
      for (int f = 0; f < 120; ++f) {
        for (uint32_t i = 0; i < h; ++i) {
          const float sign = (rng() & 1) ? 1.0f : -1.0f;
          far[i] = sign * c.far;
          near[i] = ((rng() & 1) ? 1.0f : -1.0f) * c.near;
        }
        rtc_testing::AllocScope scope;
        ASSERT_EQ(rig.Frame(far.data(), near.data()), 0);
        allocations += scope.Count();
        ASSERT_TRUE(Finite(rig.post(), 2 * rig.bins() + 2)) << c.name << " frame " << f;
        ASSERT_TRUE(Finite(rig.prio(), 2 * rig.bins() + 2)) << c.name << " frame " << f;
      }
      EXPECT_EQ(allocations, 0u) << c.name;
    }
  }
}

// ---- Through the core ------------------------------------------------------------

// With the switch off the echo canceller is never called: the output is the
// same as with no reference at all. With it on, the echo is removed (at
// 48 kHz the upper bands pass unfiltered, so only the frame runs are
// checked there).
TEST(AecCore, SwitchOffPassesThroughAndOnRemovesTheEcho) {
  for (uint32_t rate : {16000u, 48000u}) {
    const uint32_t frame = rate / 100;
    const size_t total = rate == 16000 ? 16000 * 4 : 48000 * 2;
    const std::vector<float> farF = WhiteNoise(total, 2000.0f, 41);
    const std::vector<float> nearF = Echo(farF, Room(43), 640, 640, total, 2.0f, 45);
    std::vector<int16_t> far(total), near(total);
    for (size_t t = 0; t < total; ++t) {
      far[t] = static_cast<int16_t>(std::clamp(farF[t], -32768.0f, 32767.0f));
      near[t] = static_cast<int16_t>(std::clamp(nearF[t], -32768.0f, 32767.0f));
    }
    auto run = [&](uint8_t aec, bool withRef, double* lateIn, double* lateOut) {
      AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
      p.upSampleRate = rate;
      p.aecSwitch = aec;
      AudioVqeVoiceSize size{};
      EXPECT_EQ(AudioVqeVoiceGetSize(&size, &p), 0);
      std::vector<uint64_t> mem(size.stateBytes / 8 + 1), scratch(size.scratchBytes / 8 + 1);
      alignas(8) AudioVqeVoiceFrameInfo info{};
      EXPECT_EQ(AudioVqeVoiceInit(mem.data(), &info, size.stateBytes, &p), 0);
      alignas(8) OXE_VqeDataTransit t{};
      alignas(16) int16_t ref[480], mic[480], out[480];
      t.refGain = 100;
      t.channel[0] = ref;
      t.channel[1] = mic;
      t.channel[OXE_VQE_OUTPUT_BASE] = out;
      std::vector<int16_t> all;
      size_t allocations = 0;
      for (size_t f = 0; f + frame <= total; f += frame) {
        for (uint32_t i = 0; i < frame; ++i) ref[i] = withRef ? far[f + i] : 0;
        std::memcpy(mic, near.data() + f, frame * sizeof(int16_t));
        rtc_testing::AllocScope scope;
        EXPECT_EQ(AudioVqeVoiceApply(mem.data(), &info, &t, scratch.data(),
                                     static_cast<uint32_t>(scratch.size() * 8)),
                  0);
        if (f > 0) allocations += scope.Count();
        all.insert(all.end(), out, out + frame);
        if (f >= total - rate) {
          for (uint32_t i = 0; i < frame; ++i) {
            *lateIn += static_cast<double>(mic[i]) * mic[i];
            *lateOut += static_cast<double>(out[i]) * out[i];
          }
        }
      }
      EXPECT_EQ(allocations, 0u) << rate;
      return all;
    };
    double in0 = 0, out0 = 0, in1 = 0, out1 = 0, in2 = 0, out2 = 0;
    const std::vector<int16_t> offWithRef = run(0, true, &in0, &out0);
    const std::vector<int16_t> offNoRef = run(0, false, &in1, &out1);
    EXPECT_EQ(offWithRef, offNoRef) << rate << ": switch off, the reference changes nothing";
    run(1, true, &in2, &out2);
    if (rate == 16000) {
      EXPECT_GT(10.0 * std::log10(in2 / std::max(out2, 1.0)), 30.0) << "switch on: echo removed";
    }
  }
}

// ---- Residual echo suppression ------------------------------------------------

// Speech-like echo: the suppressor takes the residual well below what the
// linear filters leave, never lets a bin exceed the microphone, reports its
// stage markers, and allocates nothing per frame.
TEST(AecPost, SuppressesTheResidualBelowTheLinearOutput) {
  Rig linear(512), full(512, 1, 1);
  ASSERT_EQ(linear.init(), 0);
  ASSERT_EQ(full.init(), 0);
  const size_t frames = 700;
  const std::vector<float> far = SpeechLike(160 * frames, 3000.0f, 71);
  const std::vector<float> near = Echo(far, Room(73), 320, 320, far.size(), 3.0f, 75);
  double pLinear = 0.0, pFull = 0.0;
  size_t allocations = 0;
  for (size_t f = 0; f < frames; ++f) {
    const size_t t = f * 160;
    ASSERT_EQ(linear.Frame(far.data() + t, near.data() + t), 0);
    rtc_testing::AllocScope scope;
    ASSERT_EQ(full.Frame(far.data() + t, near.data() + t), 0);
    if (f > 0) allocations += scope.Count();
    for (uint32_t k = 0; k < full.bins(); ++k) {
      const float* e = full.post() + 2 * k;
      const float pe = e[0] * e[0] + e[1] * e[1];
      const float pd = full.mic(0)[2 * k] * full.mic(0)[2 * k] + full.mic(0)[2 * k + 1] * full.mic(0)[2 * k + 1];
      ASSERT_LE(pe, pd * 1.0001f + 1e-6f) << "frame " << f << " bin " << k << ": louder than the microphone";
    }
    if (f >= 400) {
      pLinear += Power(linear.post(), linear.bins());
      pFull += Power(full.post(), full.bins());
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(10.0 * std::log10(pLinear / std::max(pFull, 1e-9)), 10.0)
      << "the suppressor removes at least 10 dB more than the linear filters";
  EXPECT_EQ(full.info().stageMarker, kAudioVqeVoiceAecMarkEnd);
  EXPECT_EQ(linear.info().stageMarker, kAudioVqeVoiceAecMarkDelay) << "mode 0: statistics only";
}

// With the far end at or below 20 dB the gain is exactly 1 in every bin,
// and (at 30 dB or less) the filters hand on the NLMS error alone.
TEST(AecPost, QuietFarEndLeavesTheGainAtOne) {
  Rig full(512, 1, 1);
  ASSERT_EQ(full.init(), 0);
  const std::vector<float> far = WhiteNoise(160 * 200, 0.3f, 81);
  const std::vector<float> near = SpeechLike(160 * 200, 3000.0f, 83);
  for (size_t t = 0; t + 160 <= far.size(); t += 160) {
    ASSERT_EQ(full.Frame(far.data() + t, near.data() + t), 0);
    ASSERT_LE(full.state()->post.farTracker, 20.0f) << "frame " << t / 160;
    for (uint32_t k = 0; k < full.bins(); ++k) ASSERT_EQ(full.state()->pa.gain[k], 1.0f) << "bin " << k;
    ASSERT_EQ(full.state()->nlmsOnly, 1) << "frame " << t / 160;
  }
  // A silent far end updates no ERLE statistic, coherence peak or run.
  const AecPostState& p = full.state()->post;
  EXPECT_EQ(p.echoCount, 0);
  EXPECT_EQ(p.dtCount, 0);
  EXPECT_EQ(p.cohPeakCount, 0);
  EXPECT_EQ(p.cohRunCount, 0);
}

// The level trackers adapt with 0.5 during the first 50 frames.
TEST(AecPost, LevelTrackersStartFast) {
  Rig full(512, 1, 1);
  ASSERT_EQ(full.init(), 0);
  const std::vector<float> far = WhiteNoise(160 * 2, 3000.0f, 91);
  const std::vector<float> near = WhiteNoise(160 * 2, 1000.0f, 93);
  ASSERT_EQ(full.Frame(far.data(), near.data()), 0);
  const AecPostState& p = full.state()->post;
  ASSERT_GT(p.lx, 1.0f);
  EXPECT_NEAR(p.trX.floor, 0.5f * p.lx, 1e-3f) << "floor halfway to the level on frame 1";
  EXPECT_NEAR(p.trX.peak, 0.7f * p.lx, 1e-3f);
}

// The detectors' start with a silent far end and a quiet microphone: the
// error's noise estimate averages its initial period with the period's
// length J (25 frames of 10 ms) as the weight, lambda = (1 - 1/J) 0.5 P +
// (1/J) lambda, frame after frame; the idle low-band error level starts at
// 0 dB like every tracker and rises towards the error's low-band level at
// the idle rate (0.99 on the old value), not at once.
TEST(AecPost, DetectorsStartAsDefined) {
  Rig full(512, 1, 1);
  ASSERT_EQ(full.init(), 0);
  const std::vector<float> silence(160 * 12, 0.0f);
  const std::vector<float> mic = WhiteNoise(160 * 12, 30.0f, 95);
  std::vector<float> lambda(full.bins(), 0.0f);
  for (size_t f = 0; f < 12; ++f) {
    ASSERT_EQ(full.Frame(silence.data() + f * 160, mic.data() + f * 160), 0);
    // No far end: no suppression, the output is the error the estimate saw.
    for (uint32_t k = 0; k < full.bins(); ++k) {
      const float* e = full.post() + 2 * k;
      const float pe = e[0] * e[0] + e[1] * e[1];
      lambda[k] = (1.0f - 1.0f / 25.0f) * 0.5f * pe + (1.0f / 25.0f) * lambda[k];
    }
  }
  const AecPostState& p = full.state()->post;
  ASSERT_GT(p.noiseInit, 0) << "still in the initial period";
  for (uint32_t k = 0; k < full.bins(); k += 17) {
    EXPECT_NEAR(full.state()->pa.nLambda[k], lambda[k], 1e-3f * lambda[k] + 1e-6f) << "bin " << k;
  }
  ASSERT_GT(p.lel, 10.0f);
  EXPECT_GT(p.idleLowErr, 0.0f);
  EXPECT_LT(p.idleLowErr, 0.2f * p.lel)
      << "the idle low-band error level took the first frame's level";
}

// The coherence gain's smoothed spectra follow the microphone and the
// output while the far end is silent, so that the far end's first frames
// meet a measured history rather than empty spectra (whose coherence with
// one frame is 1 in every bin).
TEST(AecPost, CoherenceStatisticsFollowASilentFarEnd) {
  Rig full(512, 1, 1);
  ASSERT_EQ(full.init(), 0);
  const std::vector<float> silence(160 * 30, 0.0f);
  const std::vector<float> near = SpeechLike(160 * 30, 3000.0f, 85);
  for (size_t t = 0; t + 160 <= near.size(); t += 160) {
    ASSERT_EQ(full.Frame(silence.data() + t, near.data() + t), 0);
  }
  const AecPostArrays& a = full.state()->pa;
  double sdd = 0.0, see = 0.0;
  for (uint32_t k = 0; k < full.bins(); ++k) {
    sdd += a.gSdd[k];
    see += a.gSee[k];
  }
  EXPECT_LE(full.state()->post.farTracker, 20.0f);
  EXPECT_GT(sdd, 0.0) << "the microphone's smoothed power stayed empty";
  EXPECT_GT(see, 0.0) << "the output's smoothed power stayed empty";
}

// Neither suppression step acts before the canceller has evidence of its
// echo path (or, as the far end starts, a microphone that held nothing but
// its steady noise): the final gain is exactly 1 in every bin until then,
// and the evidence stays once given. With the far end alone in a room the
// filter learns the path as soon as the far end plays and the echo then
// loses more than 30 dB; with a near talker and no echo path it comes once
// the filter has learnt the path in spite of the talker; a far end the
// filter cannot learn for the talker over it (20 dB louder) is taken as
// evidence after a second of far end, so that nothing keeps the suppressor
// off for good. A near talker in a room with steady noise, speaking as the
// far end starts, keeps the suppression waiting as in a silent room.
TEST(AecPost, SuppressionWaitsForEvidenceOfTheEchoPath) {
  struct Case {
    const char* name;
    bool room;        // the far end comes back through a room
    bool talker;      // a near talker
    float farSigma;   // the far end's level
    size_t earliest;  // evidence not before this frame
    size_t latest;    // ... and by this one
    size_t farFrom;   // the far end's first frame
    float noise;      // steady room noise at the microphone
  };
  const Case cases[] = {
      {"far end alone in a room", true, false, 3000.0f, 0, 5, 0, 0.0f},
      {"near talker, no echo path", false, true, 3000.0f, 40, 100, 0, 0.0f},
      {"far end 20 dB under the talker", false, true, 300.0f, 100, 101, 0, 0.0f},
      {"near talker, far end from 0.3 s, in a room with steady noise", true, true, 3000.0f, 40, 100,
       30, 300.0f},
  };
  for (const Case& c : cases) {
    Rig full(512, 1, 1);
    ASSERT_EQ(full.init(), 0);
    const size_t frames = 500;
    std::vector<float> far = SpeechLike(160 * frames, c.farSigma, 87);
    std::fill(far.begin(), far.begin() + static_cast<std::ptrdiff_t>(160 * c.farFrom), 0.0f);
    const std::vector<float> echo = Echo(far, Room(89), 320, 320, far.size(), 3.0f, 91);
    const std::vector<float> talker = SpeechLike(160 * frames, 3000.0f, 93);
    const std::vector<float> noise = WhiteNoise(160 * frames, c.noise, 95);
    size_t evidenceAt = frames;
    double pMic = 0.0, pOut = 0.0;
    for (size_t f = 0; f < frames; ++f) {
      const size_t t = f * 160;
      std::vector<float> mic(160);
      for (size_t i = 0; i < 160; ++i) {
        mic[i] = (c.room ? echo[t + i] : 0.0f) + (c.talker ? talker[t + i] : 0.0f) + noise[t + i];
      }
      ASSERT_EQ(full.Frame(far.data() + t, mic.data()), 0) << c.name << ", frame " << f;
      const bool known = full.state()->post.suppressorActs != 0;
      if (!known) {
        ASSERT_EQ(evidenceAt, frames) << c.name << ": the evidence was lost at frame " << f;
        for (uint32_t k = 0; k < full.bins(); ++k) {
          ASSERT_EQ(full.state()->pa.gain[k], 1.0f) << c.name << ", frame " << f << ", bin " << k;
        }
      } else if (evidenceAt == frames) {
        evidenceAt = f;
      }
      if (c.room && !c.talker && f >= 200) {
        pMic += Power(full.mic(0), full.bins());
        pOut += Power(full.post(), full.bins());
      }
    }
    EXPECT_GE(evidenceAt, c.earliest) << c.name;
    EXPECT_LE(evidenceAt, c.latest) << c.name;
    if (c.room && !c.talker) {
      EXPECT_GT(10.0 * std::log10(pMic / std::max(pOut, 1.0)), 30.0)
          << c.name << ": echo loss once known";
    }
  }
}

// ---- Double talk on speech ---------------------------------------------------------

// `text` spoken by espeak-ng in `voice`, converted by sox to 16 kHz with its
// peak at -3 dBFS. Empty when a tool failed.
std::vector<float> Speech16k(const rtc_testing::TempDir& dir, const std::string& voice,
                             const std::string& text, const std::string& name) {
  const std::string wav = dir.File(name + ".wav");
  const std::string raw = dir.File(name + ".raw");
  if (!rtc_testing::Speak(voice, text, wav) ||
      !rtc_testing::RunSox("-q '" + wav + "' -r 16000 -b 16 -c 1 -e signed -t raw '" + raw +
                           "' norm -3")) {
    return {};
  }
  const std::string bytes = rtc_testing::ReadFile(raw);
  std::vector<float> x(bytes.size() / 2);
  for (size_t i = 0; i < x.size(); ++i) {
    int16_t v = 0;
    std::memcpy(&v, bytes.data() + 2 * i, 2);
    x[i] = v;
  }
  return x;
}

// A far talker for 18 s, its echo 6 dB under it (20 ms and a 10 ms room);
// a near talker from 8 s to 14 s. Run through the echo canceller with its
// residual echo suppressor, the output spectrum is compared frame by frame
// with that of the near talker alone (no far end, so no suppression): in
// double talk the talker keeps at least 10.5 dB over what the echo and the
// suppression leave and take (11.2 dB measured: the per-bin coherence gain
// and the auxiliary unit's per-bin choice each take part of the talker, as
// those stages are defined). With the far end alone, before and after the
// talk, the echo still loses at least 30 dB.
TEST(AecPost, DoubleTalkKeepsTheNearTalker) {
  rtc_testing::TempDir dir("aec_double_talk");
  ASSERT_FALSE(dir.path().empty());
  const std::vector<float> farSpeech = Speech16k(
      dir, "en+m3",
      "The quarterly numbers look better than we feared. Sales in the north rose by six "
      "percent, and the new service reached three thousand customers in its first month. "
      "Shipping costs are still a concern, so I would like the team to review every contract.",
      "far");
  const std::vector<float> nearSpeech = Speech16k(
      dir, "en+f4",
      "Thanks, that sounds reasonable. I have a question about the shipping contracts, though. "
      "Several of them renew automatically in July.",
      "near");
  ASSERT_FALSE(farSpeech.empty() || nearSpeech.empty())
      << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  const uint32_t hop = 160;
  const size_t frames = 1800, talkFrom = 800, talkTo = 1400;
  std::vector<float> far(hop * frames), near(hop * frames, 0.0f);
  for (size_t t = 0; t < far.size(); ++t) far[t] = farSpeech[t % farSpeech.size()];
  for (size_t t = talkFrom * hop; t < talkTo * hop; ++t) {
    near[t] = nearSpeech[(t - talkFrom * hop) % nearSpeech.size()];
  }
  std::vector<float> echo = Echo(far, Room(77), 320, 320, far.size(), 0.0f, 79);
  double pf = 0.0, pe = 0.0;
  for (size_t t = 0; t < far.size(); ++t) {
    pf += static_cast<double>(far[t]) * far[t];
    pe += static_cast<double>(echo[t]) * echo[t];
  }
  const float g = static_cast<float>(std::sqrt(pf / pe * 0.25));  // 6 dB under the far end
  const std::vector<float> noise = WhiteNoise(far.size(), 30.0f, 81);
  std::vector<float> micDt(far.size()), micNear(far.size());
  for (size_t t = 0; t < far.size(); ++t) {
    micNear[t] = near[t] + noise[t];
    micDt[t] = micNear[t] + g * echo[t];
  }
  const std::vector<float> silence(far.size(), 0.0f);
  Rig dt(512, 1, 1), alone(512, 1, 1);
  ASSERT_EQ(dt.init(), 0);
  ASSERT_EQ(alone.init(), 0);
  double sig = 0.0, diff = 0.0, micBefore = 0.0, outBefore = 0.0, micAfter = 0.0, outAfter = 0.0;
  for (size_t f = 0; f < frames; ++f) {
    const size_t t = f * hop;
    ASSERT_EQ(dt.Frame(far.data() + t, micDt.data() + t), 0) << "frame " << f;
    ASSERT_EQ(alone.Frame(silence.data() + t, micNear.data() + t), 0) << "frame " << f;
    const uint32_t k = dt.bins();
    const float pNear = Power(alone.post(), k);
    if (f >= talkFrom + 200 && f < talkTo && pNear > 1e9f) {  // the talker speaking
      sig += pNear;
      for (uint32_t b = 0; b < k; ++b) {
        const float dr = dt.post()[2 * b] - alone.post()[2 * b];
        const float di = dt.post()[2 * b + 1] - alone.post()[2 * b + 1];
        diff += dr * dr + di * di;
      }
    }
    if (f >= 400 && f < talkFrom) {
      micBefore += Power(dt.mic(0), k);
      outBefore += Power(dt.post(), k);
    }
    if (f >= talkTo + 50) {
      micAfter += Power(dt.mic(0), k);
      outAfter += Power(dt.post(), k);
    }
  }
  const double snr = 10.0 * std::log10(sig / std::max(diff, 1.0));
  const double erleBefore = 10.0 * std::log10(micBefore / std::max(outBefore, 1.0));
  const double erleAfter = 10.0 * std::log10(micAfter / std::max(outAfter, 1.0));
  EXPECT_GT(snr, 10.5) << "the near talker against its own output without a far end";
  EXPECT_GT(erleBefore, 30.0) << "far end alone, before the talk";
  EXPECT_GT(erleAfter, 30.0) << "far end alone again, after the talk";
}

// A call's first two seconds with both people talking, through the echo
// canceller with its residual echo suppressor as the capture record sets it
// up: the near talker from the first frame, the far talker from the first
// frame or 0.3 s later (its voice reaches the loudspeaker after the network
// and the jitter buffer), with no echo path at all or with a room that sends
// the far talker back 12 dB down, in the default scenario and in the
// engine's (3). The output is compared frame by frame with the talker's own
// output without a far end. Before the canceller has evidence of its echo
// path, its filters' estimate is what they fitted of the talker and the
// coherence gain measures one frame or a few; applied, they left the talker
// 1.8 to 4.7 dB over the damage in the first second and cut it by 14 to
// 67 dB for a tenth of a second at the far talker's start. The talker now
// keeps more than 5 dB over the damage in the first second (6.3 to 9.9 dB
// measured; the rest is the linear filters' own fit while they learn), and
// no 100 ms of its speech in that second loses 12 dB (8.4 at most).
TEST(AecPost, CallStartDoubleTalkKeepsTheNearTalker) {
  rtc_testing::TempDir dir("aec_call_start");
  ASSERT_FALSE(dir.path().empty());
  const std::vector<float> farSpeech = Speech16k(
      dir, "en-gb+f3",
      "Hello from side B. Can you hear me clearly? The quick brown fox jumps over the lazy dog.",
      "far");
  const std::vector<float> nearSpeech = Speech16k(
      dir, "en-us+m3",
      "Good morning. This is side A of the call. I am reading numbers: one, two, three, four.",
      "near");
  ASSERT_FALSE(farSpeech.empty() || nearSpeech.empty())
      << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  struct Case {
    const char* name;
    size_t farFrom;  // frame of the far talker's first sample
    bool room;
    int32_t scenario;  // 3: the engine's
  };
  const Case cases[] = {
      {"no echo path, far talker from the start", 0, false, 0},
      {"no echo path, far talker 0.3 s later", 30, false, 0},
      {"room echo, far talker from the start", 0, true, 0},
      {"room echo, far talker 0.3 s later", 30, true, 0},
      {"scenario 3, no echo path, far talker 0.3 s later", 30, false, 3},
      {"scenario 3, room echo, far talker 0.3 s later", 30, true, 3},
  };
  const uint32_t hop = 160;
  const size_t frames = 200;
  for (const Case& c : cases) {
    std::vector<float> far(hop * frames, 0.0f), near(hop * frames);
    for (size_t t = c.farFrom * hop; t < far.size(); ++t) {
      far[t] = farSpeech[(t - c.farFrom * hop) % farSpeech.size()];
    }
    for (size_t t = 0; t < near.size(); ++t) near[t] = nearSpeech[t % nearSpeech.size()];
    const std::vector<float> echo = Echo(far, Room(77), 320, 320, far.size(), 0.0f, 79);
    const std::vector<float> noise = WhiteNoise(far.size(), 30.0f, 81);
    std::vector<float> micDt(far.size()), micNear(far.size());
    for (size_t t = 0; t < far.size(); ++t) {
      micNear[t] = near[t] + noise[t];
      micDt[t] = micNear[t] + (c.room ? 0.25f * echo[t] : 0.0f);
    }
    const std::vector<float> silence(far.size(), 0.0f);
    Rig dt(512, 1, 1), alone(512, 1, 1);
    ASSERT_EQ(dt.init(), 0);
    ASSERT_EQ(alone.init(), 0);
    const uint32_t k = dt.bins();
    double sig = 0.0, diff = 0.0, winNear = 0.0, winOut = 0.0;
    double worstDb = 0.0;
    size_t worstAt = 0;
    const AudioVqeVoiceAecFrameInputs inputs{c.scenario, 0, 0, 0.1f};
    for (size_t f = 0; f < frames; ++f) {
      const size_t t = f * hop;
      AudioVqeVoiceAecSetFrameInputs(dt.object(), &inputs);
      AudioVqeVoiceAecSetFrameInputs(alone.object(), &inputs);
      ASSERT_EQ(dt.Frame(far.data() + t, micDt.data() + t), 0) << c.name << ", frame " << f;
      ASSERT_EQ(alone.Frame(silence.data() + t, micNear.data() + t), 0)
          << c.name << ", frame " << f;
      const float pNear = Power(alone.post(), k);
      if (pNear > 1e9f) {  // the talker speaking
        // Its part of the double-talk output, bin by bin against the
        // output without a far end (echo counts as damage too).
        if (f < 100) {
          sig += pNear;
          for (uint32_t b = 0; b < k; ++b) {
            const float dr = dt.post()[2 * b] - alone.post()[2 * b];
            const float di = dt.post()[2 * b + 1] - alone.post()[2 * b + 1];
            diff += dr * dr + di * di;
          }
        }
        winNear += pNear;
        winOut += Power(dt.post(), k);
      }
      if (f % 10 == 9 && f < 100) {
        if (winNear > 0.0) {
          const double db = 10.0 * std::log10(std::max(winOut, 1.0) / winNear);
          if (db < worstDb) {
            worstDb = db;
            worstAt = f - 9;
          }
        }
        winNear = 0.0;
        winOut = 0.0;
      }
    }
    const double firstSecond = 10.0 * std::log10(sig / std::max(diff, 1.0));
    EXPECT_GT(firstSecond, 5.0) << c.name << ": in the first second the talker keeps "
                                << firstSecond << " dB over the damage and the echo left";
    EXPECT_GT(worstDb, -12.0) << c.name << ": the talker loses " << -worstDb
                              << " dB in the 100 ms from " << worstAt * 10 << " ms";
  }
}

// A far talker at a call's start, through a room (20 ms bulk delay) with
// steady noise 30, 20, 10 or 5 dB under the echo or none, from the call's
// first frame or 0.3 s later, and nobody talking near the microphone. Echo
// loss: the echo's own power over the canceller's output, per 50 ms window
// from the far talker's first sound. From 50 to 200 ms every window loses
// at least 30 dB: the far talker's first words do not come back while the
// canceller still looks for the echo path (the noisy rooms waited 120 to
// 300 ms for evidence of it, and lost 6 to 28 dB there). From 200 ms to
// the end the echo loses no less than in the same room with the
// suppression acting from the first frame, 6 dB margin. That part is
// judged over the whole span: where the suppression starts two frames
// later than the reference's (a call's first frame is too soon to tell a
// steady noise), the two suppressors' talk states part and single windows
// of far-end pauses, where the noise outweighs the echo, differ either way
// by up to 50 dB, as they do between the reference and itself started one
// frame later.
TEST(AecPost, CallStartEchoIsSuppressedInANoisyRoom) {
  rtc_testing::TempDir dir("aec_call_start_noise");
  ASSERT_FALSE(dir.path().empty());
  std::vector<float> farSpeech = Speech16k(
      dir, "en-gb+f3",
      "Hello from side B. Can you hear me clearly? The quick brown fox jumps over the lazy dog.",
      "far");
  ASSERT_FALSE(farSpeech.empty()) << "espeak-ng and sox make the test speech (scripts/deps.sh)";
  // The talker starts with its first sound, not with the tool's lead-in.
  float peak = 0.0f;
  for (float v : farSpeech) peak = std::max(peak, std::fabs(v));
  const auto first = std::find_if(farSpeech.begin(), farSpeech.end(),
                                  [peak](float v) { return std::fabs(v) >= 0.05f * peak; });
  farSpeech.erase(farSpeech.begin(), first);
  struct Case {
    float underDb;   // the noise under the echo; 0: none
    size_t farFrom;  // frame of the far talker's first sound
  };
  const Case cases[] = {{0, 0},   {0, 30}, {30, 0},  {30, 30}, {20, 0},
                        {20, 30}, {10, 0}, {10, 30}, {5, 0},   {5, 30}};
  const uint32_t hop = 160;
  const size_t frames = 200, window = 5;
  for (const Case& c : cases) {
    char name[80];
    std::snprintf(name, sizeof(name),
                  "noise %.0f dB under the echo (0: none), far talker from %.1f s", c.underDb,
                  0.01 * static_cast<double>(c.farFrom));
    std::vector<float> far(hop * frames, 0.0f);
    for (size_t t = c.farFrom * hop; t < far.size(); ++t) {
      far[t] = farSpeech[(t - c.farFrom * hop) % farSpeech.size()];
    }
    const std::vector<float> echo = Echo(far, Room(77), 320, 320, far.size(), 0.0f, 79);
    double echoPower = 0.0;
    for (size_t t = c.farFrom * hop; t < far.size(); ++t) echoPower += double{echo[t]} * echo[t];
    echoPower /= static_cast<double>(far.size() - c.farFrom * hop);
    const double sigma =
        c.underDb > 0.0f ? std::sqrt(echoPower * std::pow(10.0, -c.underDb / 10.0)) : 0.0;
    const std::vector<float> noise = WhiteNoise(far.size(), static_cast<float>(sigma), 81);
    std::vector<float> mic(far.size());
    for (size_t t = 0; t < far.size(); ++t) mic[t] = echo[t] + noise[t];
    const std::vector<float> silence(far.size(), 0.0f);
    Rig run(512, 1, 1), reference(512, 1, 1), echoAlone(512);
    ASSERT_EQ(run.init(), 0);
    ASSERT_EQ(reference.init(), 0);
    ASSERT_EQ(echoAlone.init(), 0);
    reference.state()->post.suppressorActs = 1;  // the suppression from the first frame
    const uint32_t k = run.bins();
    struct Span {
      double echo = 0.0, out = 0.0, outReference = 0.0;
      double LossDb(double o) const {
        return 10.0 * std::log10(std::max(echo, 1.0) / std::max(o, 1.0));
      }
    };
    std::vector<Span> windows((frames - c.farFrom) / window);
    for (size_t f = 0; f < frames; ++f) {
      const size_t t = f * hop;
      ASSERT_EQ(run.Frame(far.data() + t, mic.data() + t), 0) << name << ", frame " << f;
      ASSERT_EQ(reference.Frame(far.data() + t, mic.data() + t), 0) << name << ", frame " << f;
      ASSERT_EQ(echoAlone.Frame(silence.data() + t, echo.data() + t), 0) << name << ", frame " << f;
      if (f < c.farFrom || (f - c.farFrom) / window >= windows.size()) continue;
      Span& w = windows[(f - c.farFrom) / window];
      w.echo += Power(echoAlone.mic(0), k);
      w.out += Power(run.post(), k);
      w.outReference += Power(reference.post(), k);
    }
    Span rest;
    for (size_t j = 0; j < windows.size(); ++j) {
      const Span& w = windows[j];
      if (j >= 1 && j <= 3) {
        EXPECT_GE(w.LossDb(w.out), 30.0)
            << name << ": the echo loses " << w.LossDb(w.out) << " dB from " << j * 50 << " ms";
      } else if (j > 3) {
        rest.echo += w.echo;
        rest.out += w.out;
        rest.outReference += w.outReference;
      }
    }
    EXPECT_GE(rest.LossDb(rest.out), rest.LossDb(rest.outReference) - 6.0)
        << name << ": from 200 ms the echo loses " << rest.LossDb(rest.out)
        << " dB, with the suppression from the first frame " << rest.LossDb(rest.outReference);
  }
}

// At 48 kHz the upper bands, which the filters never see, follow band 0's
// suppression: white-noise echo loses more than 10 dB over the whole band
// (left unchanged above 8 kHz the loss could not exceed 2 dB).
TEST(AecPostCore, UpperBandsFollowTheSuppressionAt48kHz) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = 48000;
  p.aecSwitch = 1;
  p.ainrSwitch = 0;
  vqe_test::AudioVqeVoiceTestCore core(p);
  ASSERT_EQ(core.init(), 0);
  const uint32_t n = core.frame();
  const std::vector<float> far = WhiteNoise(n * 600 + 600, 2000.0f, 95);
  std::mt19937 rng(97);
  std::normal_distribution<float> g(0.0f, 3.0f);
  double pin = 0.0, pout = 0.0;
  size_t allocations = 0;
  for (uint32_t f = 0; f < 600; ++f) {
    for (uint32_t i = 0; i < n; ++i) {
      const size_t t = f * n + i + 600;
      core.ref()[i] = static_cast<int16_t>(far[t]);
      core.mic()[i] = static_cast<int16_t>(0.5f * far[t - 480] + 0.2f * far[t - 500] + g(rng));
    }
    rtc_testing::AllocScope scope;
    ASSERT_EQ(core.Apply(), 0) << "frame " << f;
    if (f > 0) allocations += scope.Count();
    if (f >= 400) {
      for (uint32_t i = 0; i < n; ++i) {
        pin += static_cast<double>(core.mic()[i]) * core.mic()[i];
        pout += static_cast<double>(core.out()[i]) * core.out()[i];
      }
    }
  }
  EXPECT_EQ(allocations, 0u);
  EXPECT_GT(10.0 * std::log10(pin / std::max(pout, 1.0)), 10.0);
}

}  // namespace

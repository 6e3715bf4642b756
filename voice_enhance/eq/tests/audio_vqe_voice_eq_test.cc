// Equaliser: the response its filters give to a spectrum, the refusal of a
// curve with a gain out of range, the 16 kHz curve of 30 gains, the result
// codes, and the equaliser inside the frame pipeline.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "voice_enhance/api/audio_vqe_voice_codes.h"
#include "voice_enhance/eq/audio_vqe_voice_eq.h"
#include "voice_enhance/testing/audio_vqe_voice_test_core.h"

namespace {

using vqe_test::AudioVqeVoiceTestCore;

// Starts from the default capture record with noise reduction off and a flat curve (each gain and
// the offset at 0 dB), so that a test sees only the gains it sets itself. The rate picks the 30-
// or 50-gain curve, and N defaults to 512.
AudioVqeVoiceParam EqRecord(uint32_t rate, uint32_t fftSize = 512) {
  AudioVqeVoiceParam p = AudioVqeVoiceDefaultUpParam();
  p.upSampleRate = rate;
  p.upFftSize = static_cast<uint16_t>(fftSize);
  p.ainrSwitch = 0;
  p.eqSwitch = 1;
  std::memset(p.eq.gains, 0, sizeof(p.eq.gains));
  p.eq.offset = 0;
  return p;
}

// An equaliser object built and configured for a record.
class Eq {
 public:
  // Follows the order the equaliser needs: size, then set-up in memory of that size, then the
  // curve. The record is copied into param_, so a test may change its own record afterwards
  // without touching this object. EXPECT is used because the ASSERT macros return from the
  // function, which a constructor does not allow.
  explicit Eq(const AudioVqeVoiceParam& p) : param_(p) {
    uint32_t size = 0, scratch = 0;
    EXPECT_EQ(AudioVqeVoiceEqSize(&param_, &size, &scratch, 0), 0);
    // Elements of 8 bytes give the 8-byte alignment that set-up insists on, and the extra element
    // covers a size that is not a multiple of 8. 21,168 bytes become 2,647 elements, while bytes_
    // still passes on the exact size.
    mem_.assign(size / 8 + 1, 0);
    bytes_ = size;
    EXPECT_EQ(AudioVqeVoiceEqInit(mem_.data(), bytes_, &param_, 0), 0);
    EXPECT_EQ(AudioVqeVoiceEqSetParam(get(), &param_, &param_.eq, 0), 0);
    scratch_.assign(kAudioVqeVoiceEqScratchBytes / 4, 0.0f);
  }
  AudioVqeVoiceEqualiser* get() { return reinterpret_cast<AudioVqeVoiceEqualiser*>(mem_.data()); }
  AudioVqeVoiceParam& param() { return param_; }
  float* scratch() { return scratch_.data(); }
  // Returns a copy of the band's fftSize coefficients, so a snapshot taken before a call can be
  // compared with the filter after it.
  std::vector<float> Fir(int b) const {
    auto* eq = reinterpret_cast<const AudioVqeVoiceEqualiser*>(mem_.data());
    return std::vector<float>(eq->fir[b], eq->fir[b] + eq->fftSize);
  }

 private:
  AudioVqeVoiceParam param_;
  std::vector<uint64_t> mem_;
  uint32_t bytes_ = 0;
  std::vector<float> scratch_;
};

// Gain the equaliser applies at each bin of band `band` (a spectrum of ones
// passed through it).
std::vector<float> BinGains(Eq& eq, int band, uint32_t n) {
  // A spectrum is n / 2 + 1 interleaved complex bins, hence n + 2 floats: 514 floats for the 257
  // bins of N = 512.
  std::vector<float> spectra[3];
  alignas(8) static AudioVqeVoiceFrame work;
  // The working record is static and outlives the call, whereas the spectra its slots point to do
  // not. Clearing it drops the pointers left by the previous call.
  std::memset(&work, 0, sizeof(work));
  for (int b = 0; b < 3; ++b) {
    spectra[b].assign(n + 2, 1.0f);
    work.slot[b] = spectra[b].data();
  }
  EXPECT_EQ(AudioVqeVoiceEqApply(eq.get(), &work, eq.scratch()), 0);
  std::vector<float> g(n / 2 + 1);
  // Each bin went in as 1 + 1i, so a real gain g comes back as g in both parts and the real part
  // at 2k is enough.
  for (uint32_t k = 0; k <= n / 2; ++k) g[k] = spectra[band][2 * k];
  return g;
}

// The small term keeps the logarithm finite: a gain of zero reads as -240 dB instead of minus
// infinity. The sign of the gain is dropped, so a polarity change would not show here.
float Db(float g) { return 20.0f * std::log10(std::fabs(g) + 1e-12f); }

TEST(VqeEqualiser, FlatCurveGivesUnitGainInEveryBand) {
  for (uint32_t n : {512u, 1024u}) {
    Eq eq(EqRecord(48000, n));
    for (int b = 0; b < 3; ++b) {
      const std::vector<float> g = BinGains(eq, b, n);
      for (uint32_t k = 0; k <= n / 2; ++k) {
        // ASSERT stops at the first bad bin, which spares the log up to 257 or 513 messages per
        // band. The tolerance of 0.002 is about 0.017 dB.
        ASSERT_NEAR(g[k], 1.0f, 2e-3f) << "N " << n << " band " << b << " bin " << k;
      }
    }
  }
}

// Cuts and lifts a few gains, then probes bins well inside and well outside them, since the
// response needs room to change at the edges of a cut. Each band covers 8 kHz, so a frequency must
// first be reduced to its offset in the band.
TEST(VqeEqualiser, CurveShapesTheResponse) {
  AudioVqeVoiceParam p = EqRecord(48000);
  // Gains 9 and 10 cover 1,200..2,000 Hz; gain 30 covers 8,000..8,800 Hz.
  p.eq.gains[9] = -20;
  p.eq.gains[10] = -20;
  p.eq.gains[30] = -20;
  p.eq.gains[45] = 6;  // 20,000..20,800 Hz
  Eq eq(p);
  const uint32_t n = 512;
  // For N = 512 this is 8,000 / 256 = 31.25 Hz per bin. The cast below truncates, so 1,600 Hz
  // lands on bin 51 (1,594 Hz), still near the middle of the cut.
  const float hzPerBin = 8000.0f / (n / 2);
  auto bin = [&](float hz) { return static_cast<uint32_t>(hz / hzPerBin); };
  const std::vector<float> g0 = BinGains(eq, 0, n);
  EXPECT_NEAR(Db(g0[bin(1600)]), -20.0f, 1.0f) << "inside the cut";
  EXPECT_NEAR(Db(g0[bin(600)]), 0.0f, 0.5f) << "below the cut";
  EXPECT_NEAR(Db(g0[bin(3000)]), 0.0f, 0.5f) << "above the cut";
  // The middle band is spectrally reversed: 8,000..8,800 Hz sits at its top.
  const std::vector<float> g1 = BinGains(eq, 1, n);
  // bin(400) is 12, so the mirrored bin is 256 - 12 = 244. In the reversed band that stands for
  // 16,000 - 244 * 31.25 = 8,375 Hz, inside the range of gain 30.
  EXPECT_NEAR(Db(g1[n / 2 - bin(400)]), -20.0f, 1.0f) << "band 1, 8.4 kHz at the mirrored bin";
  EXPECT_NEAR(Db(g1[bin(400)]), 0.0f, 0.5f) << "band 1, 15.6 kHz";
  const std::vector<float> g2 = BinGains(eq, 2, n);
  // This band is not mirrored: 4,400 Hz above its 16,000 Hz start is bin 140, or 20,375 Hz, inside
  // the range of gain 45.
  EXPECT_NEAR(Db(g2[bin(4400)]), 6.0f, 0.5f) << "band 2, 20.4 kHz";
  // An exact comparison is right here, because the input of 1.0 must come back without any
  // arithmetic done on it.
  EXPECT_EQ(g0[n / 2], 1.0f) << "the last bin passes unchanged";

  // The offset lifts every gain.
  p.eq.offset = 3;
  // A second object is built because the first one holds its own copy of the record and does not
  // see the new offset.
  Eq lifted(p);
  const std::vector<float> h0 = BinGains(lifted, 0, n);
  EXPECT_NEAR(Db(h0[bin(600)]), 3.0f, 0.5f) << "offset";
}

// A refusal is not all or nothing. Good gains are stored, the bad one keeps its old value and the
// filters are not rebuilt, so afterwards the stored gains and the running filters can disagree:
// gain 3 reads -9 while the filters still follow -6.
TEST(VqeEqualiser, OutOfRangeGainKeepsThePreviousCurve) {
  const struct {
    const char* name;
    int index;
    int8_t value;
  } cases[] = {{"21 dB", 5, 21}, {"-51 dB", 0, -51}, {"last of 50", 49, 21}};
  for (const auto& c : cases) {
    AudioVqeVoiceParam p = EqRecord(48000);
    // A curve that is not flat, and that differs from the -9 sent later, makes a wrongly rebuilt
    // filter show up in the comparison.
    p.eq.gains[3] = -6;
    Eq eq(p);
    const std::vector<float> before = eq.Fir(0);
    AudioVqeVoiceEqParam curve = p.eq;
    curve.gains[3] = -9;  // in range: stored even though the curve is refused
    curve.gains[c.index] = c.value;
    // Must be read before the call, as the check is that the refused gain leaves this value in
    // place. No case uses index 3, so the check of the stored -9 stays separate.
    const int8_t kept = eq.get()->gains[c.index];
    EXPECT_EQ(AudioVqeVoiceEqSetParam(eq.get(), &p, &curve, 0), kAudioVqeVoiceEqSetGainRange)
        << c.name;
    EXPECT_EQ(eq.get()->gains[c.index], kept) << c.name << ": the bad gain keeps its value";
    EXPECT_EQ(eq.get()->gains[3], -9) << c.name << ": gains in range are stored";
    EXPECT_EQ(eq.Fir(0), before) << c.name << ": the filters stay as they were";
  }
}

TEST(VqeEqualiser, SixteenKilohertzUsesThirtyGains) {
  AudioVqeVoiceParam p = EqRecord(16000);
  Eq eq(p);
  EXPECT_EQ(eq.get()->gainCount, 30u);
  const std::vector<float> flat = eq.Fir(0);
  AudioVqeVoiceEqParam curve = p.eq;
  // 21 is a value that is refused wherever a gain is checked, so a result of 0 shows that these
  // entries were skipped and not merely tolerated.
  for (int g = 30; g < kAudioVqeVoiceEqGains; ++g) curve.gains[g] = 21;
  EXPECT_EQ(AudioVqeVoiceEqSetParam(eq.get(), &p, &curve, 0), 0)
      << "gains past the 30th are neither checked nor used";
  EXPECT_EQ(eq.Fir(0), flat);
  // Index 29 is the last gain in use at this rate, so the same value is refused here. Together
  // with the loop above this pins the limit at exactly 30.
  curve.gains[29] = 21;
  EXPECT_EQ(AudioVqeVoiceEqSetParam(eq.get(), &p, &curve, 0), kAudioVqeVoiceEqSetGainRange);
}

// Each failing case spoils one argument of an otherwise valid call, so the code names the check
// that fired. Calls made with the switch off must succeed.
TEST(VqeEqualiser, ResultCodes) {
  AudioVqeVoiceParam p = EqRecord(48000);
  Eq eq(p);
  uint32_t size = 0, scratch = 0;
  alignas(8) uint8_t raw[16] = {};
  // The buffer is 8-byte aligned, so 4 bytes in is misaligned. It is also far smaller than a
  // record, so the alignment check has to come before any field is read.
  auto* shifted = reinterpret_cast<AudioVqeVoiceParam*>(raw + 4);
  AudioVqeVoiceParam off = p;
  off.eqSwitch = 0;
  AudioVqeVoiceParam rate = p;
  // The bad rate is on the render field while the case sets up side 0, so set-up has to check the
  // rates of both sides.
  rate.downSampleRate = 44100;
  AudioVqeVoiceParam fft = p;
  fft.upFftSize = 256;
  AudioVqeVoiceParam outputs = p;
  outputs.outChNum = 9;
  // 4,096 elements of 8 bytes are the 32,768 bytes passed to each set-up call, more than the
  // 21,168 this record needs, so a shortage of memory cannot hide the code under test.
  std::vector<uint64_t> obj(4096);
  alignas(8) AudioVqeVoiceFrame work{};
  const struct {
    const char* name;
    std::function<int32_t()> call;
    int32_t code;
  } cases[] = {
      {"size side 2", [&] { return AudioVqeVoiceEqSize(&p, &size, &scratch, 2); }, -1},
      {"size null record", [&] { return AudioVqeVoiceEqSize(nullptr, &size, &scratch, 0); }, -2},
      {"size misaligned record", [&] { return AudioVqeVoiceEqSize(shifted, &size, &scratch, 0); }, -3},
      {"size null size", [&] { return AudioVqeVoiceEqSize(&p, nullptr, &scratch, 0); }, -4},
      {"size null scratch", [&] { return AudioVqeVoiceEqSize(&p, &size, nullptr, 0); }, -5},
      {"init side 2", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, &p, 2); }, -6},
      {"init null record", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, nullptr, 0); }, -7},
      {"init null object", [&] { return AudioVqeVoiceEqInit(nullptr, 32768, &p, 0); }, -9},
      {"init misaligned object",
       [&] { return AudioVqeVoiceEqInit(reinterpret_cast<uint8_t*>(obj.data()) + 4, 32768, &p, 0); }, -10},
      {"init down rate 44.1 kHz", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, &rate, 0); }, -11},
      {"init FFT 256", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, &fft, 0); }, -12},
      {"init 9 outputs", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, &outputs, 0); }, -13},
      {"init switch off", [&] { return AudioVqeVoiceEqInit(obj.data(), 32768, &off, 0); }, 0},
      {"set side 2", [&] { return AudioVqeVoiceEqSetParam(eq.get(), &p, &p.eq, 2); }, -14},
      {"set null object", [&] { return AudioVqeVoiceEqSetParam(nullptr, &p, &p.eq, 0); }, -15},
      {"set null record", [&] { return AudioVqeVoiceEqSetParam(eq.get(), nullptr, &p.eq, 0); }, -17},
      {"set null curve", [&] { return AudioVqeVoiceEqSetParam(eq.get(), &p, nullptr, 0); }, -19},
      {"set switch off", [&] { return AudioVqeVoiceEqSetParam(eq.get(), &off, &p.eq, 0); }, 0},
      {"apply null object", [&] { return AudioVqeVoiceEqApply(nullptr, &work, eq.scratch()); }, -25},
      {"apply null record", [&] { return AudioVqeVoiceEqApply(eq.get(), nullptr, eq.scratch()); }, -27},
      {"apply null scratch", [&] { return AudioVqeVoiceEqApply(eq.get(), &work, nullptr); }, -29},
  };
  // The lambdas capture by reference and run only here, in table order, so the records and buffers
  // above must stay alive and unchanged until this loop is done.
  for (const auto& c : cases) EXPECT_EQ(c.call(), c.code) << c.name;
  EXPECT_EQ(AudioVqeVoiceEqSize(&off, &size, &scratch, 0), 0);
  EXPECT_EQ(size, 0u) << "no object while the switch is off";
  EXPECT_EQ(AudioVqeVoiceEqSize(&p, &size, &scratch, 0), 0);
  // 8,192 + 12,976 = 21,168 bytes.
  EXPECT_EQ(size, 512u * 16 + 12976) << "object size";
  EXPECT_EQ(scratch, 30000u) << "scratch size";
  AudioVqeVoiceParam down = AudioVqeVoiceDefaultDownParam();
  // Holds the premise of the next check: if the default record had the switch on, the reserved
  // size would prove nothing.
  ASSERT_EQ(down.downSwitch[3], 0);
  EXPECT_EQ(AudioVqeVoiceEqSize(&down, &size, &scratch, 1), 0);
  EXPECT_EQ(size, 512u * 16 + 12976)
      << "the render side reserves its equaliser even while it is off";
}

// A scenario set turns the render-side equaliser on after the core was
// sized with it off; re-initialising the core must still fit its memory.
TEST(VqeEqualiser, RenderSideSwitchedOnByAScenarioFitsTheCore) {
  AudioVqeVoiceParam d = AudioVqeVoiceDefaultDownParam();
  AudioVqeVoiceSize size{};
  ASSERT_EQ(AudioVqeVoiceDownGetSize(&size, &d), 0);
  std::vector<uint64_t> mem(size.stateBytes / 8 + 1);
  alignas(8) AudioVqeVoiceFrameInfo info{};
  ASSERT_EQ(AudioVqeVoiceDownInit(mem.data(), &info, size.stateBytes, &d), 0);
  // The switch changes only after the core was sized and initialised, so the curve can arrive only
  // if the object was reserved and set up while the switch was off.
  d.downSwitch[3] = 1;
  d.eq.gains[4] = -12;
  ASSERT_EQ(AudioVqeVoiceDownSetParam(mem.data(), &d), 0);
  auto* st = AudioVqeVoiceDownStateOf(mem.data());
  auto* eq = static_cast<AudioVqeVoiceEqualiser*>(st->module[kAudioVqeVoiceModEq]);
  ASSERT_NE(eq, nullptr);
  EXPECT_EQ(eq->gains[4], -12) << "the curve reached the render-side equaliser";
  // The old stateBytes is passed on purpose and not asked for again, since a caller keeps the
  // memory it first allocated.
  EXPECT_EQ(AudioVqeVoiceDownInit(mem.data(), &info, size.stateBytes, &d), 0)
      << "re-initialised with the switch on, the core still fits";
}

// A unit impulse through the whole frame pipeline: with a flat curve the
// output is the pass-through output (up to the window's ripple).
TEST(VqeEqualiser, FlatCurveThroughThePipelineIsPassThrough) {
  for (uint32_t rate : {16000u, 48000u}) {
    AudioVqeVoiceParam on = EqRecord(rate);
    AudioVqeVoiceParam off = on;
    off.eqSwitch = 0;
    // The two cores get the same input and differ only in the equaliser switch, so any difference
    // in output comes from the equaliser.
    AudioVqeVoiceTestCore a(on), b(off);
    ASSERT_EQ(a.init(), 0);
    ASSERT_EQ(b.init(), 0);
    std::vector<int16_t> impulse(a.frame() * 12, 0);
    // The impulse sits in the fourth of twelve frames, which leaves eight frames after it for the
    // pipeline's delay to bring it out.
    impulse[a.frame() * 3 + 17] = 20000;
    const std::vector<int16_t> ya = a.Process(impulse);
    const std::vector<int16_t> yb = b.Process(impulse);
    ASSERT_EQ(ya.size(), yb.size());
    int peak = 0;
    int worst = 0;
    for (size_t i = 0; i < ya.size(); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(yb[i])));
      worst = std::max(worst, std::abs(ya[i] - yb[i]));
    }
    // Guards against an empty pass: two silent outputs would also agree perfectly.
    EXPECT_GT(peak, 10000) << rate << ": the impulse came through";
    // 40 is 0.2 % of the impulse's 20,000.
    EXPECT_LE(worst, 40) << rate << ": equalised output differs from pass-through";
  }
}

TEST(VqeEqualiser, PipelineReportsADamagedGuardWithItsBase) {
  AudioVqeVoiceTestCore c(EqRecord(16000));
  ASSERT_EQ(c.init(), 0);
  // A good frame first shows that the later failure comes from the damaged guard and not from the
  // set-up.
  ASSERT_EQ(c.Apply(), 0);
  auto* eq = c.module<AudioVqeVoiceEqualiser>(kAudioVqeVoiceModEq);
  ASSERT_NE(eq, nullptr);
  *eq->firGuard = 0;
  // The core hands back the equaliser's guard code less the equaliser's base, so a caller must
  // apply the same offset before looking the code up.
  EXPECT_EQ(c.Apply(), kAudioVqeVoiceEqBandGuard - kAudioVqeVoiceEqBase);
}

// Without an object the stage must return before calling the equaliser, which answers a null
// object with -25 and would fail each frame.
TEST(VqeEqualiser, SwitchedOnLaterWithoutAnObjectLeavesFramesAlone) {
  AudioVqeVoiceParam p = EqRecord(16000);
  p.eqSwitch = 0;
  AudioVqeVoiceTestCore c(p);
  ASSERT_EQ(c.init(), 0);
  p.eqSwitch = 1;
  ASSERT_EQ(AudioVqeVoiceSetParam(c.core(), &p), 0) << "no object: its settings are skipped";
  // The switch is recorded as on although nothing can run, so sw.eq alone does not tell whether an
  // equaliser exists.
  EXPECT_EQ(c.state()->sw.eq, 1);
  EXPECT_EQ(c.Apply(), 0) << "and the frame goes on without it";
}

}  // namespace

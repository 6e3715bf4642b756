// Quality of the capture-side voice enhancement as a caller hears it: runs
// generated call scenarios through the public QZ_VQE_ interface and prints a
// table of figures. Not a timed test: scripts/vqe_quality.sh generates the
// speech and noise (espeak-ng, sox) and runs this program on them.
//
// Scenarios, each at every requested rate:
//   far-only   the far talker's speech played into a synthetic room
//              (exponentially decaying noise response, RT60 300 ms, 45 ms
//              delay, echo 6 dB under the far end) with microphone noise at
//              -60 dBFS; ERLE over the far-end-only part, full band and per
//              band, and the residual against the microphone noise floor;
//   white      the same with white noise as the far end;
//   dbltalk    far talker throughout (30 s), near talker from 10 s to 20 s;
//              the output is compared with the same pipeline's output for
//              the near talker alone (aligned): near-end SNR kept, and how
//              far the echo is down in the same periods (the near-only run
//              has no far end); a second run with the near talker inverted
//              splits the difference into damage to the talker (half the
//              difference of the two outputs, against the near-only
//              output) and residual echo (half their sum); then the ERLE
//              once the far end is alone again (20.5 s to 30 s); the
//              same with the near talker 10 dB quieter (the echo then as
//              loud as the talker at the microphone);
//   pathchg    the room changes half-way (new response, 55 ms delay): time
//              to 20 dB ERLE from the start and after the change, on speech
//              and on noise;
//   noise      pink noise alone, then the near talker in it at 10 dB SNR,
//              no far end: noise attenuation in noise-only frames, speech
//              level change, and the largest frame-to-frame gain step while
//              only the noise plays and in the speech pauses;
// and the CPU time per 10 ms frame of QZ_VQE_Apply over all of them.
//
// The stages table (config "stages") runs the double-talk scenario and the
// single-talk ERLE through the pipeline cut after each stage: the linear
// filters' a-priori error, their a-posteriori error (what the capture
// record hands on), the residual echo suppressor, the noise reduction with
// the echo residual guard, and the guard with comfort noise; so a loss of
// the near talker can be traced to the stage that makes it.
//
// Usage: vqe_quality DATA_DIR [config...]; DATA_DIR holds far_<rate>.raw,
// near_<rate>.raw and pink_<rate>.raw (mono signed 16-bit). Configs: aec
// (echo canceller only), full (echo canceller and noise reduction), nr
// (noise reduction only), stages (the table above); default: aec full
// stages.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/schedule/oxe_vqe_handle.h"
#include "voice_enhance/schedule/qz_vqe_api.h"

namespace {

using Signal = std::vector<double>;

// ---- Signals ---------------------------------------------------------------

bool ReadRaw(const std::string& path, Signal* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::vector<int16_t> buf(1 << 16);
  out->clear();
  size_t got = 0;
  while ((got = std::fread(buf.data(), 2, buf.size(), f)) > 0) {
    for (size_t i = 0; i < got; ++i) out->push_back(buf[i]);
  }
  std::fclose(f);
  return !out->empty();
}

double Power(const Signal& x, size_t a, size_t b) {
  double s = 0.0;
  b = std::min(b, x.size());
  for (size_t i = a; i < b; ++i) s += x[i] * x[i];
  return b > a ? s / static_cast<double>(b - a) : 0.0;
}

double Db(double p) { return 10.0 * std::log10(std::max(p, 1e-20)); }

Signal Fit(const Signal& x, size_t n) {
  Signal y(n, 0.0);
  for (size_t i = 0; i < n; ++i) y[i] = x[i % x.size()];
  return y;
}

void Scale(Signal* x, double g) {
  for (double& v : *x) v *= g;
}

Signal Add(const Signal& a, const Signal& b) {
  Signal y(a.size());
  for (size_t i = 0; i < a.size(); ++i) y[i] = a[i] + (i < b.size() ? b[i] : 0.0);
  return y;
}

// Iterative radix-2 FFT (n a power of two), sign -1 forward.
void Fft(std::vector<std::complex<double>>* a, int sign) {
  const size_t n = a->size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap((*a)[i], (*a)[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = sign * 2.0 * M_PI / static_cast<double>(len);
    const std::complex<double> wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0, 0.0);
      for (size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> u = (*a)[i + k], v = (*a)[i + k + len / 2] * w;
        (*a)[i + k] = u + v;
        (*a)[i + k + len / 2] = u - v;
        w *= wl;
      }
    }
  }
}

// Linear convolution by overlap-add.
Signal Convolve(const Signal& x, const Signal& h) {
  size_t n = 1;
  while (n < 2 * h.size()) n <<= 1;
  const size_t block = n - h.size() + 1;
  std::vector<std::complex<double>> hf(n);
  for (size_t i = 0; i < h.size(); ++i) hf[i] = h[i];
  Fft(&hf, -1);
  Signal y(x.size() + h.size(), 0.0);
  std::vector<std::complex<double>> buf(n);
  for (size_t at = 0; at < x.size(); at += block) {
    std::fill(buf.begin(), buf.end(), 0.0);
    for (size_t i = 0; i < block && at + i < x.size(); ++i) buf[i] = x[at + i];
    Fft(&buf, -1);
    for (size_t i = 0; i < n; ++i) buf[i] *= hf[i];
    Fft(&buf, 1);
    for (size_t i = 0; i < n && at + i < y.size(); ++i) y[at + i] += buf[i].real() / n;
  }
  y.resize(x.size());
  return y;
}

// Room response: a delayed direct path and an exponentially decaying noise
// tail reaching -60 dB after rt60 seconds.
Signal Room(uint32_t rate, double delayS, double rt60, uint32_t seed) {
  const size_t delay = static_cast<size_t>(delayS * rate);
  const size_t len = static_cast<size_t>(rt60 * rate);
  Signal h(delay + len, 0.0);
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, 1.0);
  const double tau = rt60 / 6.9078;  // amplitude decay to -60 dB at rt60
  h[delay] = 1.0;
  for (size_t i = 1; i < len; ++i) {
    h[delay + i] += 0.3 * g(rng) * std::exp(-static_cast<double>(i) / (tau * rate));
  }
  return h;
}

// Echo of `far` through `h`, scaled so it lies `underDb` below the far end.
Signal Echo(const Signal& far, const Signal& h, double underDb) {
  Signal e = Convolve(far, h);
  const double g = std::sqrt(Power(far, 0, far.size()) / std::max(Power(e, 0, e.size()), 1e-20) *
                             std::pow(10.0, -underDb / 10.0));
  Scale(&e, g);
  return e;
}

Signal WhiteNoise(size_t n, double rms, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> g(0.0, rms);
  Signal x(n);
  for (double& v : x) v = g(rng);
  return x;
}

// ---- The pipeline ----------------------------------------------------------

enum class Config { kAec, kFull, kNr, kStages };

const char* Name(Config c) {
  switch (c) {
    case Config::kAec: return "aec";
    case Config::kFull: return "full";
    case Config::kNr: return "nr";
    case Config::kStages: return "stages";
  }
  return "?";
}

// One pipeline as the caller sets it up, optionally cut short inside the
// echo canceller or with the guard's comfort noise on (-1 keeps the
// capture record's value).
struct Setup {
  bool aec = true;
  bool nr = false;
  int postFilter = -1;    // 0: linear filters only
  int aPosteriori = -1;   // 0: the filters hand on their a-priori error
  int comfortNoise = -1;  // 1: the guard fills with comfort noise
  int auxUnit = -1;       // 0: no auxiliary unit on microphone 0
};

Setup SetupOf(Config c) {
  Setup s;
  s.aec = c != Config::kNr;
  s.nr = c != Config::kAec;
  return s;
}

struct Cpu {
  double seconds = 0.0;
  uint64_t frames = 0;
};

// Runs mic/ref through a fresh instance set up in the documented order;
// answers the output (same length; frames that fail leave zeros and are
// counted in *failures).
Signal Run(const Setup& setup, uint32_t rate, const Signal& mic, const Signal& ref, Cpu* cpu,
           int* failures) {
  QZ_VQE_Handle* h = nullptr;
  Signal out(mic.size(), 0.0);
  if (QZ_VQE_CreateHandle(&h) != 0 || QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)) != 0) {
    std::fprintf(stderr, "voice enhancement set-up failed\n");
    ++*failures;
    return out;
  }
  QZ_VQE_SetScenarioType(h, 0);
  // The cuts change the capture record before the echo canceller's switch
  // applies it (the scenario above has written its own values already).
  AudioVqeVoiceParam* up = h->upParam;
  if (setup.postFilter >= 0) up->aec.postFilterMode = static_cast<uint8_t>(setup.postFilter);
  if (setup.aPosteriori >= 0) {
    up->aec.aPosterioriSwitch[0] = static_cast<uint8_t>(setup.aPosteriori);
    up->aec.aPosterioriSwitch[1] = static_cast<uint8_t>(setup.aPosteriori);
  }
  if (setup.auxUnit >= 0) up->aec.auxUnitSwitch = static_cast<uint8_t>(setup.auxUnit);
  if (setup.comfortNoise >= 0) up->guardBlock[0] = static_cast<uint8_t>(setup.comfortNoise);
  QZ_VQE_SetAECStatus(h, setup.aec ? 1 : 0);
  QZ_VQE_SetNRStatus(h, setup.nr ? 1 : 0);
  const size_t n = rate / 100;
  std::vector<int16_t> m(n), r(n);
  auto clip = [](double v) {
    return static_cast<int16_t>(std::lround(std::min(32767.0, std::max(-32768.0, v))));
  };
  for (size_t at = 0; at + n <= mic.size(); at += n) {
    for (size_t i = 0; i < n; ++i) {
      m[i] = clip(mic[at + i]);
      r[i] = clip(ref[at + i]);
    }
    QZ_VQE_ApplyBuffers b{m.data(), static_cast<uint32_t>(n * 2), nullptr, 0, r.data(),
                          static_cast<uint32_t>(n * 2)};
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t code = QZ_VQE_Apply(h, &b);
    const auto t1 = std::chrono::steady_clock::now();
    cpu->seconds += std::chrono::duration<double>(t1 - t0).count();
    ++cpu->frames;
    if (code != 0) {
      if (*failures == 0) std::fprintf(stderr, "QZ_VQE_Apply failed: %d\n", code);
      ++*failures;
      continue;
    }
    for (size_t i = 0; i < n; ++i) out[at + i] = m[i];
  }
  QZ_VQE_Destroy(h);
  return out;
}

// Samples by which the output trails the input, found once per rate from
// the pass-through pipeline.
size_t Latency(uint32_t rate, const Signal& speech) {
  QZ_VQE_Handle* h = nullptr;
  if (QZ_VQE_CreateHandle(&h) != 0 || QZ_VQE_Init(h, QZ_VQE_INIT_CONFIG(rate, 1, 1)) != 0) return 0;
  QZ_VQE_SetScenarioType(h, 0);
  QZ_VQE_SetAECStatus(h, 0);
  QZ_VQE_SetNRStatus(h, 0);
  const size_t n = rate / 100;
  const size_t len = std::min<size_t>(speech.size(), rate * 4);
  Signal out(len, 0.0);
  std::vector<int16_t> m(n), r(n, 0);
  for (size_t at = 0; at + n <= len; at += n) {
    for (size_t i = 0; i < n; ++i) m[i] = static_cast<int16_t>(speech[at + i]);
    QZ_VQE_ApplyBuffers b{m.data(), 0, nullptr, 0, r.data(), 0};
    if (QZ_VQE_Apply(h, &b) == 0) {
      for (size_t i = 0; i < n; ++i) out[at + i] = m[i];
    }
  }
  QZ_VQE_Destroy(h);
  size_t best = 0;
  double bestC = -1.0;
  for (size_t lag = 0; lag < rate / 10; ++lag) {
    double c = 0.0;
    for (size_t i = rate / 2; i + lag < len; ++i) c += speech[i] * out[i + lag];
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

// ---- Measures --------------------------------------------------------------

// Frames (10 ms) of [a, b) where `active` has more than `floorPow` power.
std::vector<size_t> ActiveFrames(const Signal& active, size_t a, size_t b, size_t n,
                                 double floorPow) {
  std::vector<size_t> frames;
  for (size_t f = a; f + n <= b; f += n) {
    if (Power(active, f, f + n) > floorPow) frames.push_back(f);
  }
  return frames;
}

// 10 log10 of the summed power of `num` over the summed power of `den` on
// `frames` (den taken `lag` samples later).
double RatioDb(const Signal& num, const Signal& den, const std::vector<size_t>& frames, size_t n,
               size_t lag) {
  double pn = 0.0, pd = 0.0;
  for (size_t f : frames) {
    pn += Power(num, f, f + n);
    pd += Power(den, f + lag, f + lag + n);
  }
  return Db(pn) - Db(pd);
}

// Power of x on `frames` in the band [lo, hi) Hz (Hann-windowed FFT per
// frame of 2^k >= 20 ms).
double BandPower(const Signal& x, const std::vector<size_t>& frames, size_t lag, uint32_t rate,
                 double lo, double hi) {
  size_t len = 1;
  while (len < rate / 50) len <<= 1;
  std::vector<std::complex<double>> buf(len);
  double sum = 0.0;
  for (size_t f : frames) {
    const size_t at = f + lag;
    if (at + len > x.size()) continue;
    for (size_t i = 0; i < len; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / len);
      buf[i] = x[at + i] * w;
    }
    Fft(&buf, -1);
    const size_t k0 = static_cast<size_t>(lo * len / rate);
    const size_t k1 = std::min(len / 2, static_cast<size_t>(hi * len / rate));
    for (size_t k = k0; k < k1; ++k) sum += std::norm(buf[k]);
  }
  return sum;
}

// Lag (within +-maxLag) that best aligns b to a.
long Align(const Signal& a, const Signal& b, long maxLag) {
  long best = 0;
  double bestC = -1e300;
  const long n = static_cast<long>(std::min(a.size(), b.size()));
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    double c = 0.0;
    for (long i = std::max(0L, -lag); i < n && i + lag < n; i += 4) c += a[i] * b[i + lag];
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

// Seconds from `from` until the ERLE (echo over output) over a 0.5 s window
// of active frames first reaches 20 dB; negative when it never does.
double TimeTo20Db(const Signal& mic, const Signal& out, const Signal& echo, size_t from,
                  size_t to, size_t n, size_t lag, uint32_t rate, double floorPow) {
  const size_t win = rate / 2;
  for (size_t t = from; t + win <= to; t += n) {
    const std::vector<size_t> frames = ActiveFrames(echo, t, t + win, n, floorPow);
    if (frames.size() < 10) continue;
    if (RatioDb(mic, out, frames, n, lag) >= 20.0) {
      return static_cast<double>(t - from) / rate;
    }
  }
  return -1.0;
}

struct Data {
  Signal far, near, pink;
};

void Report(const char* what, double v, const char* unit) {
  std::printf("  %-46s %8.1f %s\n", what, v, unit);
}

struct DoubleTalkFigures {
  double snr = 0.0;         // near-only output over the difference of the outputs
  double echoDown = 0.0;    // echo at the microphone over that difference
  double overDamage = 0.0;  // near-only output over the damage to the talker
  double overEcho = 0.0;    // near-only output over the residual echo
  double erleAfter = 0.0;   // ERLE once the far end is alone again
};

// The double-talk scenario through `setup`: the far talker for 30 s, echo
// 6 dB under it through room A; the near talker from 10 s to 20 s; figures
// over the near talker's active frames from 12 s on (the canceller has had
// 10 s of far end alone and 2 s of double talk). A second run with the
// near talker inverted separates what happened to the talker from the
// echo left: the near part of the output is half the difference of the two
// outputs, the echo part half their sum (the suppression gains see the
// same powers in both runs, so they cancel out of that split nearly).
DoubleTalkFigures DoubleTalk(const Setup& setup, uint32_t rate, const Data& d, size_t lag,
                             Cpu* cpu, int* failures, double nearDb = 0.0) {
  const double nearGain = std::pow(10.0, nearDb / 20.0);
  const size_t n = rate / 100;
  const size_t part = 10 * rate;  // 10 s
  const size_t total = 3 * part;
  const double noiseRms = 32768.0 * std::pow(10.0, -60.0 / 20.0);
  const double noisePow = noiseRms * noiseRms;
  const Signal far = Fit(d.far, total);
  const Signal micNoise = WhiteNoise(total, noiseRms, 7);
  Signal near(total, 0.0), nearInv(total, 0.0);
  for (size_t i = part; i < 2 * part; ++i) {
    near[i] = nearGain * d.near[(i - part) % d.near.size()];
    nearInv[i] = -near[i];
  }
  const Signal echo = Echo(far, Room(rate, 0.045, 0.3, 11), 6.0);
  const Signal micDt = Add(Add(echo, near), micNoise);
  const Signal micInv = Add(Add(echo, nearInv), micNoise);
  const Signal micNear = Add(near, micNoise);
  const Signal outDt = Run(setup, rate, micDt, far, cpu, failures);
  const Signal outInv = Run(setup, rate, micInv, far, cpu, failures);
  const Signal outNear = Run(setup, rate, micNear, Signal(total, 0.0), cpu, failures);
  const long shift = Align(outNear, outDt, static_cast<long>(n));
  // Near talker active (and so double talk, the far end playing on).
  const std::vector<size_t> frames =
      ActiveFrames(near, part + 2 * rate, 2 * part - rate / 10, n, noisePow * 100.0);
  double ps = 0.0, pe = 0.0, pEcho = 0.0, pDamage = 0.0, pResidual = 0.0;
  for (size_t f : frames) {
    for (size_t i = f + lag; i < f + lag + n && i < total; ++i) {
      const long j = static_cast<long>(i) + shift;
      if (j < 0 || j >= static_cast<long>(total)) continue;
      const double nearPart = 0.5 * (outDt[j] - outInv[j]);
      const double echoPart = 0.5 * (outDt[j] + outInv[j]);
      ps += outNear[i] * outNear[i];
      pe += (outDt[j] - outNear[i]) * (outDt[j] - outNear[i]);
      pDamage += (nearPart - outNear[i]) * (nearPart - outNear[i]);
      pResidual += echoPart * echoPart;
    }
    pEcho += Power(echo, f, f + n) * n;
  }
  DoubleTalkFigures r;
  r.snr = Db(ps) - Db(pe);
  r.echoDown = Db(pEcho) - Db(pe);
  r.overDamage = Db(ps) - Db(pDamage);
  r.overEcho = Db(ps) - Db(pResidual);
  // Echo loss after the talk: does the suppression come back?
  const std::vector<size_t> after =
      ActiveFrames(echo, 2 * part + rate / 2, total - rate / 10, n, noisePow * 10.0);
  r.erleAfter = RatioDb(micDt, outDt, after, n, lag);
  return r;
}

// ERLE of the speech far end alone (room A), as the first scenario.
double SpeechErle(const Setup& setup, uint32_t rate, const Data& d, size_t lag, Cpu* cpu,
                  int* failures) {
  const size_t n = rate / 100;
  const size_t total = 20 * rate;
  const double noiseRms = 32768.0 * std::pow(10.0, -60.0 / 20.0);
  const Signal far = Fit(d.far, total);
  const Signal echo = Echo(far, Room(rate, 0.045, 0.3, 11), 6.0);
  const Signal mic = Add(echo, WhiteNoise(total, noiseRms, 7));
  const Signal out = Run(setup, rate, mic, far, cpu, failures);
  const std::vector<size_t> frames =
      ActiveFrames(echo, 4 * rate, total - rate / 10, n, noiseRms * noiseRms * 10.0);
  return RatioDb(mic, out, frames, n, lag);
}

// The double-talk figures with the pipeline cut after each stage.
void RunStages(uint32_t rate, const Data& d, Cpu* cpu, int* failures) {
  const size_t lag = Latency(rate, d.near);
  struct Stage {
    const char* name;
    Setup setup;
  };
  Setup prio;
  prio.postFilter = 0;
  prio.aPosteriori = 0;
  prio.auxUnit = 0;
  Setup post = prio;
  post.aPosteriori = -1;
  Setup aux = post;
  aux.auxUnit = -1;
  Setup suppressor;
  Setup nr;
  nr.nr = true;
  Setup comfort = nr;
  comfort.comfortNoise = 1;
  const Stage stages[] = {
      {"linear filter, a-priori error", prio},
      {"+ a-posteriori error", post},
      {"+ auxiliary unit (linear output)", aux},
      {"+ residual echo suppressor", suppressor},
      {"+ noise reduction and guard", nr},
      {"+ comfort noise in the guard", comfort},
  };
  std::printf("\n[stages] %u Hz: double talk, near talker against its near-only output (dB)\n",
              rate);
  std::printf("  %-36s %7s %8s %8s %10s %10s\n", "output after", "SNR", "/damage", "/echo",
              "ERLE after", "ERLE alone");
  for (const Stage& st : stages) {
    const DoubleTalkFigures dt = DoubleTalk(st.setup, rate, d, lag, cpu, failures);
    const double erle = SpeechErle(st.setup, rate, d, lag, cpu, failures);
    std::printf("  %-36s %7.1f %8.1f %8.1f %10.1f %10.1f\n", st.name, dt.snr, dt.overDamage,
                dt.overEcho, dt.erleAfter, erle);
  }
}

void RunRate(Config c, uint32_t rate, const Data& d, Cpu* cpu, int* failures) {
  const size_t n = rate / 100;
  const size_t half = 10 * rate;  // 10 s
  const size_t total = 2 * half;
  const size_t lag = Latency(rate, d.near);
  const double noiseRms = 32768.0 * std::pow(10.0, -60.0 / 20.0);
  const double noisePow = noiseRms * noiseRms;
  const Signal farS = Fit(d.far, total);
  const Signal nearS = Fit(d.near, total);
  const Signal micNoise = WhiteNoise(total, noiseRms, 7);
  const Signal roomA = Room(rate, 0.045, 0.3, 11);
  const Signal roomB = Room(rate, 0.055, 0.3, 12);
  std::printf("\n[%s] %u Hz (output lag %zu samples)\n", Name(c), rate, lag);

  // Far end only: speech, then white noise.
  const double echoFloor = noisePow * 10.0;  // echo at least 10 dB over the noise
  for (int white = 0; white < 2; ++white) {
    const Signal far = white ? WhiteNoise(total, 3000.0, 5) : farS;
    const Signal echo = Echo(far, roomA, 6.0);
    const Signal mic = Add(echo, micNoise);
    const Signal out = Run(SetupOf(c), rate, mic, far, cpu, failures);
    const std::vector<size_t> frames = ActiveFrames(echo, 4 * rate, total - rate / 10, n, echoFloor);
    const char* tag = white ? "white-noise far end" : "speech far end";
    char line[96];
    std::snprintf(line, sizeof(line), "ERLE full band, %s", tag);
    Report(line, RatioDb(mic, out, frames, n, lag), "dB");
    std::snprintf(line, sizeof(line), "residual over mic noise floor, %s", tag);
    Report(line, Db(Power(out, 4 * rate + lag, total)) - Db(noisePow), "dB");
    const double edges[] = {0, 2000, 4000, 8000, 16000, 24000};
    for (int b = 0; b + 1 < 6 && edges[b] < rate / 2.0; ++b) {
      const double pm = BandPower(mic, frames, 0, rate, edges[b], edges[b + 1]);
      const double po = BandPower(out, frames, lag, rate, edges[b], edges[b + 1]);
      std::snprintf(line, sizeof(line), "ERLE %5.0f-%5.0f Hz, %s", edges[b], edges[b + 1], tag);
      Report(line, Db(pm) - Db(po), "dB");
    }
  }

  // Double talk: far throughout, near talker from 10 s to 20 s.
  {
    const DoubleTalkFigures dt = DoubleTalk(SetupOf(c), rate, d, lag, cpu, failures);
    // The difference holds both the residual echo and the damage to the near
    // talker; as an echo figure it is a lower bound.
    Report("double talk: near-end SNR vs near-only output", dt.snr, "dB");
    Report("double talk: echo down (echo / output difference)", dt.echoDown, "dB");
    Report("double talk: near talker over its damage", dt.overDamage, "dB");
    Report("double talk: near talker over residual echo", dt.overEcho, "dB");
    Report("ERLE once the far end is alone again", dt.erleAfter, "dB");
    // A quieter talker, the echo as loud as the talker at the microphone.
    const DoubleTalkFigures quiet = DoubleTalk(SetupOf(c), rate, d, lag, cpu, failures, -10.0);
    Report("double talk, talker 10 dB down: near-end SNR", quiet.snr, "dB");
    Report("double talk, talker 10 dB down: over its damage", quiet.overDamage, "dB");
    Report("double talk, talker 10 dB down: over residual echo", quiet.overEcho, "dB");
  }

  // Echo path change half-way, on speech and on noise.
  for (int white = 0; white < 2; ++white) {
    const Signal far = white ? WhiteNoise(total, 3000.0, 9) : farS;
    const Signal e1 = Echo(far, roomA, 6.0), e2 = Echo(far, roomB, 6.0);
    Signal echo(total);
    for (size_t i = 0; i < total; ++i) echo[i] = i < half ? e1[i] : e2[i];
    const Signal mic = Add(echo, micNoise);
    const Signal out = Run(SetupOf(c), rate, mic, far, cpu, failures);
    const double t0 = TimeTo20Db(mic, out, echo, 0, half, n, lag, rate, echoFloor);
    const double t1 = TimeTo20Db(mic, out, echo, half, total, n, lag, rate, echoFloor);
    const char* tag = white ? "noise" : "speech";
    char line[96];
    std::snprintf(line, sizeof(line), "time to 20 dB ERLE from start, %s (-1: never)", tag);
    Report(line, t0, "s");
    std::snprintf(line, sizeof(line), "time to 20 dB ERLE after the change, %s", tag);
    Report(line, t1, "s");
  }

  // Noise reduction: pink noise alone for 4 s, then the near talker in it
  // at 10 dB SNR.
  {
    const size_t start = 4 * rate;
    Signal speech(total, 0.0);
    for (size_t i = start; i < total; ++i) speech[i] = nearS[i - start];
    Signal pink = Fit(d.pink, total);
    const std::vector<size_t> speechFrames =
        ActiveFrames(speech, start, total - rate / 10, n, noisePow * 1000.0);
    double sp = 0.0;
    for (size_t f : speechFrames) sp += Power(speech, f, f + n);
    sp /= std::max<size_t>(speechFrames.size(), 1);
    Scale(&pink, std::sqrt(sp / std::max(Power(pink, 0, total), 1e-20) * 0.1));
    const Signal mic = Add(Add(speech, pink), micNoise);
    const Signal zeros(total, 0.0);
    const Signal out = Run(SetupOf(c), rate, mic, zeros, cpu, failures);
    // Noise only: after a second of settling, the noise alone and the speech
    // file's pauses.
    std::vector<size_t> noiseFrames;
    for (size_t f = rate; f + n <= total - rate / 10; f += n) {
      if (Power(speech, f, f + n) < noisePow) noiseFrames.push_back(f);
    }
    Report("noise attenuation in noise-only frames", RatioDb(mic, out, noiseFrames, n, lag), "dB");
    Report("speech level change (output vs clean speech)",
           -RatioDb(speech, out, speechFrames, n, lag), "dB");
    // Pumping: frame-to-frame steps of the gain while only the stationary
    // noise plays (1 s .. 4 s), and over every noise-only frame (speech
    // pauses included, where the gain follows the talker).
    double worstStationary = 0.0, worstPauses = 0.0;
    for (size_t i = 1; i < noiseFrames.size(); ++i) {
      const size_t f0 = noiseFrames[i - 1], f1 = noiseFrames[i];
      if (f1 != f0 + n) continue;
      const double g0 = Db(Power(out, f0 + lag, f0 + lag + n)) - Db(Power(mic, f0, f0 + n));
      const double g1 = Db(Power(out, f1 + lag, f1 + lag + n)) - Db(Power(mic, f1, f1 + n));
      const double step = std::fabs(g1 - g0);
      if (f1 + n <= start) worstStationary = std::max(worstStationary, step);
      worstPauses = std::max(worstPauses, step);
    }
    Report("largest gain step, stationary noise only", worstStationary, "dB");
    Report("largest gain step, noise in speech pauses", worstPauses, "dB");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DATA_DIR [aec|full|nr ...]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<Config> configs;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "aec") configs.push_back(Config::kAec);
    if (a == "full") configs.push_back(Config::kFull);
    if (a == "nr") configs.push_back(Config::kNr);
    if (a == "stages") configs.push_back(Config::kStages);
  }
  if (configs.empty()) configs = {Config::kAec, Config::kFull, Config::kStages};
  int failures = 0;
  for (Config c : configs) {
    for (uint32_t rate : {16000u, 48000u}) {
      Data d;
      const std::string r = std::to_string(rate);
      if (!ReadRaw(dir + "/far_" + r + ".raw", &d.far) ||
          !ReadRaw(dir + "/near_" + r + ".raw", &d.near) ||
          !ReadRaw(dir + "/pink_" + r + ".raw", &d.pink)) {
        std::fprintf(stderr, "missing data for %u Hz in %s\n", rate, dir.c_str());
        return 2;
      }
      Cpu cpu;
      if (c == Config::kStages) {
        RunStages(rate, d, &cpu, &failures);
        continue;
      }
      RunRate(c, rate, d, &cpu, &failures);
      Report("CPU per 10 ms frame (QZ_VQE_Apply, mean)",
             1e6 * cpu.seconds / std::max<uint64_t>(cpu.frames, 1), "us");
    }
  }
  if (failures != 0) std::printf("\n%d frames failed\n", failures);
  return failures == 0 ? 0 : 1;
}

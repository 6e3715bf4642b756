/*
 * Decides for each 8 or 10 ms audio frame whether it howls, that is, whether a narrow tone keeps
 * returning with a fixed delay. A frame is brought to 16 kHz, shifted into a 256-sample buffer,
 * transformed, and compared in spectrum and waveform with about 1.5 s of earlier frames held in
 * rings. The detector can also lower the gain of the output while howling lasts. The engine side
 * installs one detector, counts verdicts over a sliding window and notifies the host when enough
 * of them are positive. A separate switch disables this path and lets an external detector's
 * callback notify instead.
 */
#include "audio_engine/vqm/oxe_howling_detect.h"

#include <math.h>
#include <string.h>

#include <atomic>
#include <new>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr int32_t kInternalRate = 16000;
// Bins are 16000 / 256 = 62.5 Hz apart, so the range 1 to 126 covers 62.5 Hz to 7875 Hz and leaves
// out DC.
constexpr int32_t kFirstBin = 1;
constexpr int32_t kLastBin = 127;  // exclusive
constexpr float kFullScaleEnergy = 3.4359738e12f;
// Relative to kFullScaleEnergy: a frame with a thousandth of that energy sits exactly at -30 dB
// and still counts as quiet.
constexpr float kQuietDb = -30.0f;
constexpr float kSimilarFloor = 0.1f;
// Gain steps per sample. Falling from 1.0 to 0.1 takes 0.9 / 0.0140625 = 64 samples; climbing back
// takes 0.9 / 0.0000225 = 40000, which is 5 s at 8 kHz but 0.83 s at 48 kHz.
constexpr float kGainDown = 0.0140625f;
constexpr float kGainUp = 0.0000225f;
constexpr uint32_t kRearmMs = 5000;
constexpr int32_t kMaxInput = 480;  // 10 ms at 48 kHz

// Low-pass FIRs of the three resampling paths, Q16, designed once.
struct Filters {
  int32_t up8k[OXE_HOWLING_FIR_TAPS];    // 16 kHz stream, cut-off 3.8 kHz
  int32_t down32k[OXE_HOWLING_FIR_TAPS]; // 32 kHz, cut-off 7.6 kHz
  int32_t down48k[OXE_HOWLING_FIR_TAPS]; // 48 kHz, cut-off 7.6 kHz
  float window[OXE_HOWLING_FFT];         // Hamming, Q15 steps
  float cosTable[OXE_HOWLING_FFT / 2];
  float sinTable[OXE_HOWLING_FFT / 2];
  uint8_t bitrev[OXE_HOWLING_FFT];

  // Builds a windowed-sinc low-pass. Dividing by the sum of the taps fixes the gain at DC whatever
  // the cut-off, so the integer taps add up to about 1.03 * 65536 = 67502.
  static void Design(int32_t* taps, double cutoffHz, double rate) {
    double h[OXE_HOWLING_FIR_TAPS];
    double sum = 0.0;
    const double fc = cutoffHz / rate;
    const double mid = (OXE_HOWLING_FIR_TAPS - 1) / 2.0;
    for (int32_t n = 0; n < OXE_HOWLING_FIR_TAPS; ++n) {
      const double x = n - mid;
      // At the centre tap x is 0 and the quotient would be 0 / 0, so its limit of 1 is used.
      const double sinc = 2.0 * fc * (x == 0.0 ? 1.0 : sin(2.0 * M_PI * fc * x) / (2.0 * M_PI * fc * x));
      const double w = 0.42 - 0.5 * cos(2.0 * M_PI * n / (OXE_HOWLING_FIR_TAPS - 1)) +
                       0.08 * cos(4.0 * M_PI * n / (OXE_HOWLING_FIR_TAPS - 1));
      h[n] = sinc * w;
      sum += h[n];
    }
    // A passband gain of about 1.03, as the filters of this path always had.
    for (int32_t n = 0; n < OXE_HOWLING_FIR_TAPS; ++n) {
      taps[n] = static_cast<int32_t>(lround(h[n] / sum * 1.03 * 65536.0));
    }
  }

  Filters() {
    Design(up8k, 3800.0, 16000.0);
    Design(down32k, 7600.0, 32000.0);
    Design(down48k, 7600.0, 48000.0);
    for (int32_t n = 0; n < OXE_HOWLING_FFT; ++n) {
      // The half-sample offset makes the window symmetric: entry n equals entry 255 - n.
      const double w = 0.54 - 0.46 * cos(2.0 * M_PI * (n + 0.5) / OXE_HOWLING_FFT);
      window[n] = static_cast<float>(lround(w * 32767.0) / 32768.0);
      uint32_t r = 0;
      // Reverses the 8 bits of an index below 256: 1 becomes 128 and 3 becomes 192.
      for (int32_t b = 0; b < 8; ++b) r |= ((static_cast<uint32_t>(n) >> b) & 1u) << (7 - b);
      bitrev[n] = static_cast<uint8_t>(r);
    }
    for (int32_t k = 0; k < OXE_HOWLING_FFT / 2; ++k) {
      cosTable[k] = static_cast<float>(cos(2.0 * M_PI * k / OXE_HOWLING_FFT));
      // The minus sign makes the transform a forward one.
      sinTable[k] = static_cast<float>(-sin(2.0 * M_PI * k / OXE_HOWLING_FFT));
    }
  }
};

// The tables are built on first use, and the language guarantees that this happens once even with
// several threads. OXE_Howling_Create calls this early, so the cost does not fall on an audio
// frame.
const Filters& Tables() {
  static const Filters filters;
  return filters;
}

bool ValidRate(int32_t rate) {
  return rate == 8000 || rate == 16000 || rate == 32000 || rate == 48000;
}

// Number of ring slots in use: 150 for 10 ms frames, 187 for 8 ms. frameMs must not be zero, which
// OXE_Howling_Detect checks before getting here.
int32_t Slots(const OXE_Howling_Detector* d) { return 1500 / d->frameMs; }

// In-place radix-2 FFT of 256 points; input in bit-reversed order.
void Fft(float* re, float* im) {
  const Filters& t = Tables();
  for (int32_t size = 2; size <= OXE_HOWLING_FFT; size <<= 1) {
    const int32_t half = size >> 1;
    // Stride through the shared twiddle table: a stage of size 8 uses every 32nd entry.
    const int32_t step = OXE_HOWLING_FFT / size;
    for (int32_t start = 0; start < OXE_HOWLING_FFT; start += size) {
      for (int32_t k = 0; k < half; ++k) {
        const float wr = t.cosTable[k * step], wi = t.sinTable[k * step];
        const int32_t a = start + k, b = a + half;
        const float xr = re[b] * wr - im[b] * wi;
        const float xi = re[b] * wi + im[b] * wr;
        // Element b is written first because both results need the old value of element a.
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

// Brings one frame to 16 kHz into `out` (16 x frameMs samples).
void ToInternalRate(OXE_Howling_Detector* d, const int16_t* in, float* out) {
  const int32_t outCount = 16 * d->frameMs;
  if (d->sampleRate == kInternalRate) {
    for (int32_t i = 0; i < outCount; ++i) out[i] = in[i];
    return;
  }
  const Filters& t = Tables();
  const int32_t* taps;
  int32_t step, streamNew;
  // Holds the samples kept from the last call followed by the new ones, so the filter can reach
  // back across the frame edge.
  int16_t stream[OXE_HOWLING_FIR_TAPS + kMaxInput];
  memcpy(stream, d->history, sizeof(d->history));
  const int32_t inCount = d->sampleRate * d->frameMs / 1000;
  if (d->sampleRate == 8000) {
    taps = t.up8k;
    // At 8 kHz a zero follows each input sample, which already doubles the rate, so the filter
    // advances one position per output sample and smooths over the zeros.
    step = 1;
    streamNew = inCount * 2;
    for (int32_t i = 0; i < inCount; ++i) {
      stream[OXE_HOWLING_FIR_TAPS + 2 * i] = in[i];
      stream[OXE_HOWLING_FIR_TAPS + 2 * i + 1] = 0;
    }
  } else {
    taps = d->sampleRate == 32000 ? t.down32k : t.down48k;
    step = d->sampleRate / kInternalRate;
    streamNew = inCount;
    memcpy(&stream[OXE_HOWLING_FIR_TAPS], in, sizeof(int16_t) * inCount);
  }
  for (int32_t j = 0; j < outCount; ++j) {
    // Index of the latest sample used for output j. At 48 kHz the step is 3, so a 10 ms frame ends
    // at offset 159 * 3 + 2 = 479, its last new sample.
    const int32_t newest = OXE_HOWLING_FIR_TAPS + (j + 1) * step - 1;
    // Q16 taps times 16-bit samples can add up beyond 32 bits.
    int64_t acc = 0;
    for (int32_t k = 0; k < OXE_HOWLING_FIR_TAPS; ++k) acc += static_cast<int64_t>(taps[k]) * stream[newest - k];
    out[j] = static_cast<float>(acc) / 65536.0f;
  }
  // Saves the tail of the stream for the next call. The 16 kHz path returns earlier and does not
  // use the history.
  memcpy(d->history, &stream[streamNew], sizeof(d->history));
}

// Ratio of geometric to arithmetic mean: close to 1 for an even spectrum and close to 0 when one
// bin dominates. The added ones avoid log(0) and division by zero. An all-zero range of 126 bins
// yields 126, which reads as flat to callers testing for small values.
float Flatness(const float* m, int32_t lo, int32_t hi) {
  double logSum = 0.0, sum = 1.0;
  for (int32_t k = lo; k < hi; ++k) {
    logSum += log(m[k] + 1.0);
    sum += m[k];
  }
  const double n = hi - lo;
  return static_cast<float>(exp(logSum / n) / (sum / n));
}

// The analysis of one frame; true when it howls.
bool Analyse(OXE_Howling_Detector* d) {
  const Filters& t = Tables();
  const int32_t slots = Slots(d);
  const int32_t slot = d->slot;
  memcpy(d->frames[slot], d->analysis, sizeof(d->analysis));

  float re[OXE_HOWLING_FFT], im[OXE_HOWLING_FFT];
  for (int32_t n = 0; n < OXE_HOWLING_FFT; ++n) {
    const int32_t src = t.bitrev[n];
    // Applies the window and the bit-reversed order that Fft expects in one pass.
    re[n] = d->analysis[src] * t.window[src];
    im[n] = 0.0f;
  }
  Fft(re, im);

  float* mag = d->magnitude[slot];
  // Starts at 1 so that silence gives neither a logarithm of zero nor a zero divisor further down.
  double energy = 1.0;
  int32_t peak = kFirstBin;
  for (int32_t k = kFirstBin; k < kLastBin; ++k) {
    d->power[k] = re[k] * re[k] + im[k] * im[k];
    mag[k] = sqrtf(d->power[k]);
    energy += d->power[k];
    if (mag[k] > mag[peak]) peak = k;
  }
  d->energy[slot] = static_cast<float>(energy);
  const float level = static_cast<float>(10.0 * log10(energy / kFullScaleEnergy));
  d->levelDb[slot] = level;
  // Bin of the second harmonic, folded back where it passes 8 kHz: peak 40 gives 80, while peak
  // 100 gives 256 - 200 = 56.
  const int32_t harmonic = peak < 64 ? 2 * peak : OXE_HOWLING_FFT - 2 * peak;
  const float harmonicPower = re[harmonic] * re[harmonic] + im[harmonic] * im[harmonic];
  // A spectrum without any energy at the harmonic counts as fully dominated.
  d->peakToHarmonicDb = harmonicPower > 0.0f
                            ? static_cast<float>(10.0 * log10(d->power[peak] / harmonicPower))
                            : 100.0f;

  // Clears what this slot held one ring turn ago. This must come before the returns below, or
  // later frames would count the old similarities as recent.
  for (int32_t k = 0; k < slots; ++k) d->similarity[slot][k] = 0.0f;
  d->flatness = Flatness(mag, kFirstBin, kLastBin);
  d->lowFlatness = Flatness(mag, kFirstBin, 16);

  // Rejects a frame with notable energy in the low bins, 1 to 11 or 1 to 3 depending on the
  // strategy. A nonzero peak inside that range exceeds a tenth of itself and rejects too, so the
  // tests for peak <= 11 further down matter only when lowBins is 4.
  for (int32_t k = kFirstBin; k < d->lowBins; ++k) {
    if (mag[k] > mag[peak] * 0.1f) return false;
  }
  if (level <= kQuietDb) return false;

  for (int32_t lag = 0; lag < slots; ++lag) {
    const int32_t then = (slot - lag + slots) % slots;
    // Slots never filled since initialisation hold -10000 dB and are skipped here as well.
    if (d->levelDb[then] <= kQuietDb) continue;
    const float* old = d->magnitude[then];
    double dot = 0.0;
    for (int32_t k = kFirstBin; k < kLastBin; ++k) dot += mag[k] * old[k];
    // Cosine similarity of two magnitude spectra: near 1 for the same shape whatever the loudness,
    // near 0 for spectra without common bins.
    d->similarity[slot][lag] = static_cast<float>(dot / sqrt(energy * d->energy[then]));
  }

  // With 10 ms frames this looks at the last 32 frames and at lags from 24 upwards; with 8 ms
  // frames at 40 and 30. Shorter lags are left out because neighbouring frames resemble each other
  // anyway.
  const int32_t span = 320 / d->frameMs;
  const int32_t firstLag = 240 / d->frameMs;
  float best = 0.0f;
  int32_t bestLag = -1;
  for (int32_t lag = firstLag; lag < slots; ++lag) {
    int32_t count = 0;
    float sum = 0.0f;
    for (int32_t i = 0; i < span; ++i) {
      const float s = d->similarity[(slot - i + slots) % slots][lag];
      if (s > kSimilarFloor) {
        ++count;
        sum += s;
      }
    }
    d->lagCount[lag][0] = static_cast<float>(count);
    // Mean similarity, reduced when few frames contributed. 16 of 32 frames with a mean of 0.9
    // score 0.9 * 0.5^0.2 = 0.78, so half the frames cost only about 13 percent.
    const float score = count == 0 ? 0.0f
                                   : (sum / count) * powf(static_cast<float>(count) / span, 0.2f);
    if (score > best) {
      best = score;
      bestLag = lag;
    }
  }
  if (bestLag < 0) return false;

  const float simNow = d->similarity[slot][bestLag];
  const float j = powf(d->lagCount[bestLag][0] / span, 0.2f);
  float periodicity = 0.0f;
  const float* now = d->frames[slot];
  double nowEnergy = 1.0;
  for (int32_t n = 0; n < OXE_HOWLING_FFT; ++n) nowEnergy += now[n] * now[n];
  // Tries two frames either side of the best lag, since the true delay need not be a whole number
  // of frames. The largest waveform correlation wins, and negative ones leave the result at 0.
  for (int32_t lag = bestLag - 2; lag <= bestLag + 2; ++lag) {
    if (lag < 0 || lag >= slots) continue;
    const float* old = d->frames[(slot - lag + slots) % slots];
    double cross = 1.0, oldEnergy = 1.0;
    for (int32_t n = 0; n < OXE_HOWLING_FFT; ++n) {
      cross += now[n] * old[n];
      oldEnergy += old[n] * old[n];
    }
    const float c = static_cast<float>(cross / sqrt(nowEnergy * oldEnergy));
    if (c > periodicity) periodicity = c;
  }
  d->periodicity = periodicity;

  int32_t quiet = 0;
  // A 90th of the present energy is about 19.5 dB down. The share of such frames since the
  // matching one tells separate bursts from a steady sound: with a lag of 50, at least 30 quiet
  // frames are needed to reach 0.6.
  const float floorEnergy = d->energy[slot] / 90.0f;
  for (int32_t i = 0; i < bestLag; ++i) {
    if (d->energy[(slot - i + slots) % slots] < floorEnergy) ++quiet;
  }
  const float q = bestLag > 0 ? static_cast<float>(quiet) / bestLag : 0.0f;

  // A middling score needs support from the waveform and the quiet gap. From 0.78 upwards the
  // spectral shape alone decides, and a score of 0.55 or less is never howling.
  if (best > 0.55f && best < 0.78f) {
    if (peak <= 11) {
      return q >= 0.6f && periodicity > 0.6f && simNow * j > 0.55f && d->lowFlatness < 0.2f &&
             d->flatness < 0.11f;
    }
    return periodicity >= 0.6f && q >= 0.6f;
  }
  if (best >= 0.78f) {
    // Bin 12, at 750 Hz, is excluded outright. Any higher peak must exceed its harmonic by more
    // than 34 dB, a power ratio of about 2500.
    if (peak > 11) return peak != 12 && d->peakToHarmonicDb > 34.0f;
    return d->lowFlatness < 0.2f;
  }
  return false;
}

// Engine-side state.
std::atomic<int32_t> g_upCheck{0};
std::atomic<int32_t> g_downCheck{0};
std::atomic<uint32_t> g_upAiHcEnable{0};
// Owns the installed detector. Whoever exchanges the pointer out must free the old one.
std::atomic<OXE_Howling_Detector*> g_detector{nullptr};
int32_t g_window[OXE_HOWLING_WINDOW];
// Kept equal to the sum of g_window, so the window need not be added up for each frame.
int32_t g_windowSum = 0;
int32_t g_windowIndex = 0;
bool g_notified = false;
uint32_t g_notifiedMs = 0;
// Needed because a stored time of 0 could not be told from a real tick value.
bool g_aiNotifiedOnce = false;
uint32_t g_aiNotifiedMs = 0;

void NotifyHowling() {
  // Lives on the stack, so the receiver may read it only during the call.
  int32_t value = 1;
  OXE_EngineLinks_Get()->pfnNotify(OXE_HOWLING_NOTIFY_ID, &value);
}

}  // namespace

extern "C" {

OXE_Howling_Detector* OXE_Howling_Create(void) {
  Tables();
  return new (std::nothrow) OXE_Howling_Detector();
}

void OXE_Howling_Free(OXE_Howling_Detector* detector) { delete detector; }

// Returns 1 on success, not 0, and wipes all history. It must succeed before OXE_Howling_Detect
// accepts the detector.
int32_t OXE_Howling_Init(OXE_Howling_Detector* d, int32_t rate, int32_t frameMs) {
  if (d == nullptr) return OXE_HOWLING_ERR_NULL;
  if (!ValidRate(rate)) return OXE_HOWLING_ERR_RATE;
  if (frameMs != 8 && frameMs != 10) return OXE_HOWLING_ERR_FRAME_MS;
  memset(d, 0, sizeof(*d));
  for (int32_t s = 0; s < OXE_HOWLING_MAX_SLOTS; ++s) {
    // Marks the slots as empty: such a level is skipped in the similarity search, and an energy of
    // 1 counts as quiet.
    d->energy[s] = 1.0f;
    d->levelDb[s] = -10000.0f;
  }
  d->sampleRate = rate;
  d->frameMs = frameMs;
  d->lowBins = 12;
  d->gain = 1.0f;
  return 1;
}

int32_t OXE_Howling_Config(OXE_Howling_Detector* d, int32_t rate, int32_t frameMs,
                           int32_t strategy) {
  if (d == nullptr) return OXE_HOWLING_ERR_NULL;
  if (!ValidRate(rate)) return OXE_HOWLING_ERR_RATE;
  if (frameMs != 8 && frameMs != 10) return OXE_HOWLING_ERR_FRAME_MS;
  if (strategy != 0 && strategy != 1) return OXE_HOWLING_ERR_STRATEGY;
  if (frameMs != d->frameMs || rate != d->sampleRate) {
    // A new frame length changes the ring's size; start from a clear history.
    OXE_Howling_Init(d, rate, frameMs);
  }
  // Must follow the possible re-initialisation above, which sets lowBins back to 12.
  d->lowBins = strategy == 0 ? 12 : 4;
  return 1;
}

// Returns 1 for howling, 0 for none, or an error code. `out` may be null for detection alone. It
// may also be the same buffer as `frame`, since analysis is finished by then and each sample is
// read before it is written.
int32_t OXE_Howling_Detect(OXE_Howling_Detector* d, const int16_t* frame, int16_t* out) {
  if (d == nullptr || frame == nullptr) return OXE_HOWLING_ERR_NULL;
  if (!ValidRate(d->sampleRate) || (d->frameMs != 8 && d->frameMs != 10)) {
    return OXE_HOWLING_ERR_NULL;
  }
  const int32_t fresh = 16 * d->frameMs;
  // Keeps the newest old samples in front of the new ones: 96 beside 160 fresh ones for a 10 ms
  // frame, 128 beside 128 for 8 ms.
  memmove(d->analysis, d->analysis + fresh, sizeof(float) * (OXE_HOWLING_FFT - fresh));
  ToInternalRate(d, frame, d->analysis + OXE_HOWLING_FFT - fresh);
  d->prevSlot = d->slot;
  // Advances before the analysis, which writes to the current slot and treats lag 0 as this frame.
  d->slot = static_cast<int16_t>((d->prevSlot + 1) % Slots(d));
  const bool howling = Analyse(d);

  const int32_t samples = d->sampleRate * d->frameMs / 1000;
  if (out != nullptr && samples >= 1) {
    for (int32_t i = 0; i < samples; ++i) {
      // Changes the gain sample by sample to avoid a step at the frame edge. It stays between 0.1
      // and 1.0, so the product always fits 16 bits.
      d->gain += howling ? -kGainDown : kGainUp;
      if (d->gain < 0.1f) d->gain = 0.1f;
      if (d->gain > 1.0f) d->gain = 1.0f;
      out[i] = static_cast<int16_t>(d->gain * frame[i]);
    }
  }
  return howling ? 1 : 0;
}

// Returns 0 on success and 1 on failure, the opposite sense of the detector calls it checks
// against 1. The new detector is fully configured before it is installed, so a failure leaves the
// previous one in place.
int32_t HowlingInit(int32_t sampleRate) {
  OXE_Howling_Detector* d = OXE_Howling_Create();
  if (d == nullptr) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "HowlingInit howling_create failed.");
    return 1;
  }
  if (OXE_Howling_Init(d, sampleRate, 10) != 1) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "HowlingInit howling_init failed, sampling rate: %d",
            sampleRate);
    OXE_Howling_Free(d);
    return 1;
  }
  if (OXE_Howling_Config(d, sampleRate, 10, 0) != 1) {
    OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_ERR, "HowlingInit howling_config failed, sampling rate: %d",
            sampleRate);
    OXE_Howling_Free(d);
    return 1;
  }
  memset(g_window, 0, sizeof(g_window));
  g_windowSum = 0;
  g_windowIndex = 0;
  // The exchange hands back the former detector, or null the first time, which delete accepts.
  OXE_Howling_Free(g_detector.exchange(d));
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "HowlingInit success howling detect strategy:%d/%d",
          OXE_HOWLING_THRESHOLD, OXE_HOWLING_WINDOW);
  return 0;
}

int32_t HowlingUninit(void) {
  OXE_Howling_Free(g_detector.exchange(nullptr));
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "HowlingUninit uninit.");
  return 0;
}

void OXE_Howling_SetCheckStatus(int32_t direction, int32_t enable) {
  (direction != 0 ? g_upCheck : g_downCheck).store(enable);
}

void SetAiHowling(uint32_t enable) {
  // Any nonzero value silences HowlingUpDetect and enables NotifyHowlingUp, so just one of the two
  // reports at a time.
  g_upAiHcEnable.store(enable);
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "UpAiHcEnable %u", enable);
}

void HowlingUpDetect(const OXE_AudioFrame* frame) {
  OXE_Howling_Detector* d = g_detector.load();
  if (g_upAiHcEnable.load() != 0 || g_upCheck.load() == 0 || d == nullptr) return;
  // iLength is in bytes: at 48 kHz a frame needs at least 2 * 480 = 960 of them, the 10 ms that
  // the detector will read.
  if (frame == nullptr || frame->psData == nullptr || frame->iSampleRate != d->sampleRate ||
      frame->iLength < static_cast<int32_t>(sizeof(int16_t)) * d->sampleRate / 100) {
    return;
  }
  const uint32_t now = OXE_OS_GetTickMs();
  // An error code counts as no howling, so the window holds only zeros and ones.
  const int32_t howl = OXE_Howling_Detect(d, frame->psData, nullptr) == 1 ? 1 : 0;
  // g_windowIndex points at the oldest verdict, which leaves the sum as the new one enters. This
  // must happen before the slot is overwritten.
  g_windowSum += howl - g_window[g_windowIndex];
  g_window[g_windowIndex] = howl;
  g_windowIndex = (g_windowIndex + 1) % OXE_HOWLING_WINDOW;
  if (g_windowSum >= OXE_HOWLING_THRESHOLD) {
    // Reports once when the threshold is reached and stays silent while howling goes on.
    if (!g_notified) {
      g_notified = true;
      g_notifiedMs = now;
      NotifyHowling();
      OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "notify howling up flag 0 to 1");
      OXE_OpsReport_Howling(1, 0);
    }
  } else if (g_notified && now - g_notifiedMs > kRearmMs) {
    // Arms the next report only when the sum is below the threshold and more than 5 s have passed
    // since the last one.
    g_notified = false;
  }
}

void NotifyHowlingUp(void*) {
  if (g_upAiHcEnable.load() == 0) return;
  const uint32_t now = OXE_OS_GetTickMs();
  // Limits reports to one per 5 s. The unsigned difference survives a wrap of the tick counter:
  // 100 minus 4294967196 gives 200.
  if (g_aiNotifiedOnce && now - g_aiNotifiedMs <= kRearmMs) return;
  g_aiNotifiedOnce = true;
  g_aiNotifiedMs = now;
  NotifyHowling();
  OXE_LOG(OXE_LOG_AUDEV, OXE_LOG_INFO, "new hc notify howling up flag 1 to notify");
}

}  // extern "C"

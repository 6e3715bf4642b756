/*
 * Turns the sample memory of one frame into a music probability and keeps its running history in
 * the detector block. A valid frame passes through windowed FFT, phase prediction, band sums,
 * features, network, tracker and confidence averages in that order, since the later steps read
 * what the earlier ones left. Per-frame results sit on the stack in FrameBins and BandSums, and
 * the phases reach the detector only once the bands prove valid. An invalid frame returns a fixed
 * probability before the network runs. Init must come before the first Apply, because the
 * envelopes and averages start from its cleared values.
 */
#include "voice_enhance/md/audio_vqe_voice_mlp_md_api.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "voice_enhance/kernels/audio_vqe_voice_fft.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"
#include "voice_enhance/schedule/oxe_vqe_log.h"

// The network: 15 hidden neurons of 26 values, then 2 output neurons of 16
// (bias first). No trained network exists here; beyond the leading values
// that every copy of the detector shares, the weights are set by hand so
// that the outputs do what the tracker expects of them:
//   hidden 1   rises with the low-energy count (feature 24): pauses, as in
//              speech;
//   hidden 2   rises with tonality (feature 20) and stationarity (22): steady
//              tonal sound, as in music;
//   hidden 3-5 saturate once any band energy is present (stationarity above
//              a few thousandths): signal activity;
//   hidden 6-14 are unused.
// Output 0 (music) leans on hidden 2 and against hidden 1; output 1
// (activity) on hidden 3-5.
const float kAudioVqeVoiceMdNetwork[kAudioVqeVoiceMdWeights] = {
    // hidden 0
    -0.094113f, -0.302976f, -0.603555f, -0.193930f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0,
    // hidden 1: pauses
    -1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5.0f,
    // hidden 2: steady tonal sound
    -3.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6.0f, 0, 2.0f, 0, 0,
    // hidden 3..5: activity
    -2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500.0f, 0, 0,
    -2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500.0f, 0, 0,
    -2.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 500.0f, 0, 0,
    // hidden 6..14: unused
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // output 0: music
    -0.381439f, 0.121150f, -0.906927f, 2.938780f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // output 1: activity
    -9.907120f, 0.391338f, 0.160103f, -2.049540f, 7.0f, 7.0f, 7.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

namespace {

constexpr int kPoints = 512;
constexpr int kHalfWindow = 240;
constexpr int kFrame = 480;
constexpr int kCepstra = 8;
// Keeps the frame count from overflowing on long runs. Its readers compare it with small limits
// (50 at most), so a count stuck here changes no result.
constexpr int32_t kCounterCap = 1 << 30;
constexpr int32_t kConfidenceCap = 500;
constexpr float kTwoPi = 6.2831853f;
constexpr float kPhaseGain = 62341.816f;
constexpr float kInvalidEnergy = 1e9f;

// Half-open bin ranges: band 0 is bins 2 and 3, band 17 is bins 102 to 127. At 48 kHz a bin is
// 93.75 Hz wide, so the bands span 187.5 Hz to 12 kHz.
constexpr int kBandEdge[kAudioVqeVoiceMdBands + 1] = {2,  4,  6,  8,  10, 13, 15, 17,  21, 25,
                                                     30, 34, 42, 51, 60, 72, 85, 102, 128};

// Only the rising half of the window is stored; Spectrum mirrors it. The cosine rows are
// orthonormal: 0.25 is sqrt(1/16) and 0.35355339 is sqrt(2/16).
struct Tables {
  float window[kHalfWindow];
  float dct[kCepstra][16];
  Tables() {
    const double pi = 3.14159265358979323846;
    for (int k = 0; k < kHalfWindow; ++k) {
      window[k] = static_cast<float>(0.5 - 0.5 * std::cos(pi * (k + 1) / kHalfWindow));
    }
    for (int n = 0; n < 16; ++n) dct[0][n] = 0.25f;
    for (int r = 1; r < kCepstra; ++r) {
      for (int n = 0; n < 16; ++n) {
        dct[r][n] = static_cast<float>(0.35355339 * std::cos(pi * r * (2 * n + 1) / 32.0));
      }
    }
  }
};

// The local static is built once, on the first call, so the cosines are paid for by the first
// frame that gets here.
const Tables& T() {
  static const Tables t;
  return t;
}

float Clamp(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The network's activation: tanh held to +-1 beyond +-8, 0 for a NaN.
float Activate(float x) {
  if (std::isnan(x)) return 0.0f;
  if (x >= 8.0f) return 1.0f;
  if (x <= -8.0f) return -1.0f;
  return std::tanh(x);
}

// Brings a phase difference in turns into -0.5..0.5 by dropping whole turns: 0.7 gives 0.7 -
// floor(1.2) = -0.3. Callers can therefore subtract phases without unwrapping them first.
float Wrap(float e) { return e - std::floor(e + 0.5f); }

// Step 1: two overlapping frames of the memory as one complex FFT.
void Spectrum(const float* mem, float* z, void* scratch) {
  const float* w = T().window;
  for (int n = 0; n < kFrame; ++n) {
    // Sample 239 and its mirror 240 both get the peak weight 1. The imaginary part starts 240
    // samples later, so the last read is mem[719].
    const float v = n < kHalfWindow ? w[n] : w[kFrame - 1 - n];
    z[2 * n] = v * mem[n];
    z[2 * n + 1] = v * mem[kHalfWindow + n];
  }
  // Pads the last 32 complex points, which the loop above did not write; the transform runs in
  // place over all 512.
  std::memset(z + 2 * kFrame, 0, 2 * (kPoints - kFrame) * sizeof(float));
  AudioVqeVoiceCfft512(z, z, AudioVqeVoiceCfftPlanGet(kPoints), scratch);
  const float scale = 1.0f / kPoints;
  for (int i = 0; i < 2 * kPoints; ++i) z[i] *= scale;
}

struct FrameBins {
  float tonality[256];
  float noisiness[256];
  float phase[256];
  float phaseInc[256];
  float phaseMod[256];
};

// Step 3: phase-prediction tonality per bin; the new phase memories are
// kept aside until the frame proves valid.
void Tonality(const AudioVqeVoiceMusicDetector* d, const float* z, FrameBins* f) {
  // Bin 0 is left out because its mirror index, 512, lies past the end of z. Entry 0 of each
  // FrameBins array stays unset.
  for (int k = 1; k < 256; ++k) {
    const float b = z[2 * k], c = z[2 * k + 1];
    const float dd = z[2 * (kPoints - k)], e = z[2 * (kPoints - k) + 1];
    // Both frames are real, so bin k and its mirror separate them: (b + dd, c - e) is twice the
    // first frame's spectrum and (c + e, dd - b) twice the second's. The factor 2 does not affect
    // the angle. Phases are in turns.
    const float p1 = std::atan2(c - e, b + dd) / kTwoPi;
    const float p2 = std::atan2(dd - b, c + e) / kTwoPi;
    const float d1 = p1 - d->phase[k];
    // A steady tone advances by the same phase each hop, so the error against the last increment
    // is near 0; noise spreads it over the whole range.
    const float e1 = Wrap(d1 - d->phaseInc[k]);
    const float d2 = p2 - p1;
    const float e2 = Wrap(d2 - d1);
    const float e1s = e1 * e1, e2s = e2 * e2;
    f->noisiness[k] = std::fabs(e1) + std::fabs(e2);
    // Zero errors give 1 - 0.015 = 0.985. With every error at half a turn the fourth powers are
    // 0.0625 and the result falls to about -0.015. phaseMod still holds the previous frame's term
    // here.
    f->tonality[k] =
        1.0f / (1.0f + kPhaseGain * (2.0f * e1s * e1s + d->phaseMod[k] + e2s * e2s) / 4.0f) -
        0.015f;
    f->phase[k] = p2;
    f->phaseInc[k] = d2;
    f->phaseMod[k] = e2s * e2s;
  }
}

struct BandSums {
  float logE[kAudioVqeVoiceMdBands];
  float loudness = 0.0f;
  float relative = 0.0f;
  float stationarity = 0.0f;
  float maxTonality = 0.0f;
  float slope = 0.0f;
  float noisiness = 0.0f;
};

// Step 4: false for an invalid frame (a band energy of 1e9 or more, or NaN).
bool BandFeatures(AudioVqeVoiceMusicDetector* d, const float* z, const FrameBins& f,
                  BandSums* s) {
  float bandTonality[kAudioVqeVoiceMdBands] = {};
  float frameTonality = 0.0f;
  for (int i = 0; i < kAudioVqeVoiceMdBands; ++i) {
    float e = 0.0f, te = 0.0f, ne = 0.0f;
    for (int k = kBandEdge[i]; k < kBandEdge[i + 1]; ++k) {
      const int m = kPoints - k;
      // The two mirrored bins together carry twice the summed power of both frames, so no
      // separation is needed for energy.
      const float bin = z[2 * k] * z[2 * k] + z[2 * k + 1] * z[2 * k + 1] + z[2 * m] * z[2 * m] +
                        z[2 * m + 1] * z[2 * m + 1];
      e += bin;
      te += bin * f.tonality[k];
      ne += 2.0f * bin * (0.5f - f.noisiness[k]);
    }
    // Written as a negated comparison so that a NaN fails it too. ringIndex has not moved yet, so
    // the next frame reuses the same ring row.
    if (!(e < kInvalidEnergy)) return false;
    d->energyRing[d->ringIndex][i] = e;
    s->logE[i] = AudioVqeVoiceLn(e + 1e-10f);
    s->loudness += AudioVqeVoiceSqrt(e + 1e-10f);
    // The lower envelope drops at once but climbs only 0.01 per frame; the upper one jumps up and
    // sinks 0.1 per frame. Their gap is then held at 1 or more, which keeps the division below
    // well behaved.
    d->lowEnergy[i] = std::min(s->logE[i], d->lowEnergy[i] + 0.01f);
    d->highEnergy[i] = std::max(s->logE[i], d->highEnergy[i] - 0.1f);
    if (d->highEnergy[i] < d->lowEnergy[i] + 1.0f) {
      d->highEnergy[i] += 0.5f;
      d->lowEnergy[i] -= 0.5f;
    }
    s->relative += (s->logE[i] - d->lowEnergy[i]) / (1e-15f + d->highEnergy[i] - d->lowEnergy[i]);
    float l1 = 0.0f, l2 = 0.0f;
    for (int r = 0; r < kAudioVqeVoiceMdRing; ++r) {
      l1 += AudioVqeVoiceSqrt(d->energyRing[r][i]);
      l2 += d->energyRing[r][i];
    }
    // Eight equal energies give a ratio of 1, capped to 0.99, and 0.9606 after the fourth power.
    // One non-zero energy in eight gives 0.354, then about 0.016.
    float stat = std::min(0.99f, l1 / AudioVqeVoiceSqrt(1e-15f + 8.0f * l2));
    stat = stat * stat;
    stat = stat * stat;
    s->stationarity += stat;
    bandTonality[i] = std::max(te / (e + 1e-15f), stat * d->prevBandTonality[i]);
    d->prevBandTonality[i] = bandTonality[i];
    frameTonality += bandTonality[i];
    // Keeps a sliding sum over nine bands; at i = 9 it covers bands 1 to 9. The maximum favours
    // higher bands, with weight 0.70 at i = 8 and 0.97 at i = 17.
    if (i > 8) frameTonality -= bandTonality[i - 9];
    s->maxTonality = std::max(s->maxTonality, (1.0f + 0.03f * (i - 18)) * frameTonality);
    s->slope += bandTonality[i] * static_cast<float>(i - 8);
    s->noisiness += ne / (e + 1e-15f);
  }
  return true;
}

// Step 5: the features from this frame's bands and the cepstral memory.
void Features(AudioVqeVoiceMusicDetector* d, const BandSums& s) {
  const int32_t a = d->frameCounter;
  d->ringIndex = (d->ringIndex + 1) % kAudioVqeVoiceMdRing;
  d->frameCounter = std::min(d->frameCounter + 1, kCounterCap);
  float bfcc[kCepstra];
  for (int r = 0; r < kCepstra; ++r) {
    float acc = 0.0f;
    for (int n = 0; n < 16; ++n) acc += T().dct[r][n] * s.logE[n];
    bfcc[r] = acc;
  }
  float* m = d->cepstralMemory;
  float* x = d->features;
  // The weight 1 on the first frame makes a plain average of the first 20 valid frames, then an
  // exponential one with weight 0.05.
  const float alpha = 1.0f / static_cast<float>(std::min(a + 1, 20));
  for (int j = 0; j < 4; ++j) {
    // The memory holds four earlier frames of eight values, newest first. These weights add up to
    // about 1.4349, so a constant cepstrum cancels against its mean. The mean is read before it is
    // updated.
    x[j] = 0.49195f * (m[j] + m[16 + j]) + 0.69693f * m[8 + j] -
           0.12299f * (bfcc[j] + m[24 + j]) - 1.4349f * d->cepstralMean[j];
    d->cepstralMean[j] = alpha * bfcc[j] + (1.0f - alpha) * d->cepstralMean[j];
    x[4 + j] = 0.63246f * (bfcc[j] - m[24 + j]) + 0.31623f * (m[j] - m[16 + j]);
  }
  for (int j = 0; j < 3; ++j) {
    x[8 + j] = 0.53452f * (bfcc[j] + m[24 + j]) - 0.26726f * (m[j] + m[16 + j]) -
               0.53452f * m[8 + j];
  }
  // The shift must follow the feature loops, which still need the oldest row. The ranges overlap,
  // hence memmove.
  std::memmove(m + 8, m, 24 * sizeof(float));
  std::memcpy(m, bfcc, kCepstra * sizeof(float));
  // Until the sixth valid frame, features 11 to 19 keep the zeros from Init.
  if (d->frameCounter > 5) {
    for (int j = 0; j < 9; ++j) {
      d->variance[j] = alpha * x[j] * x[j] + (1.0f - alpha) * d->variance[j];
      x[11 + j] = AudioVqeVoiceSqrt(d->variance[j]);
    }
  }
  const float tonality = std::max(s.maxTonality / 9.0f, 0.8f * d->prevTonality);
  d->prevTonality = tonality;
  x[20] = tonality;
  const float n = s.noisiness / 18.0f;
  x[21] = n + (1.0f - n) * (a < 10 ? 0.5f : s.relative / 18.0f);
  x[22] = s.stationarity / 18.0f;
  x[23] = s.slope / 64.0f;
  const float loud = 20.0f * AudioVqeVoiceLog10(s.loudness);
  d->energyTracker = std::max(loud, d->energyTracker - 0.03f);
  const float beta = 1.0f / static_cast<float>(std::min(a + 1, 50));
  // A running share of frames more than 30 dB under the slowly falling peak: one such frame among
  // the first four gives 0.25.
  d->lowEnergyCount =
      (1.0f - beta) * d->lowEnergyCount + (loud < d->energyTracker - 30.0f ? beta : 0.0f);
  x[24] = d->lowEnergyCount;
}

// Step 6.
void Network(const float* x, float* out) {
  // One pointer walks the whole table, 15 * 26 + 2 * 16 = 422 values, so the loop order must match
  // the table's layout.
  const float* w = kAudioVqeVoiceMdNetwork;
  float h[kAudioVqeVoiceMdHidden];
  for (int u = 0; u < kAudioVqeVoiceMdHidden; ++u) {
    float acc = *w++;
    for (int i = 0; i < kAudioVqeVoiceMdFeatures; ++i) acc += *w++ * x[i];
    h[u] = Activate(acc);
  }
  for (int o = 0; o < kAudioVqeVoiceMdOutputs; ++o) {
    float acc = *w++;
    for (int u = 0; u < kAudioVqeVoiceMdHidden; ++u) acc += *w++ * h[u];
    out[o] = Activate(acc);
  }
}

// Step 8: the tracked probability and the state probabilities.
void Track(AudioVqeVoiceMusicDetector* d, float p, float s) {
  const float P = d->musicProb;
  const float pc = Clamp(p, 0.05f, 0.95f);
  const float Pc = Clamp(P, 0.05f, 0.95f);
  // The clamps keep the divisor above zero. The exponent runs from 0.01 when frame and tracker
  // agree to about 0.06 when they are opposed, so one frame moves the result gently: p = 0.99
  // against P = 0.5 gives about 0.56.
  const float beta = 0.01f + 0.05f * std::fabs(pc - Pc) / (pc * (1.0f - Pc) + Pc * (1.0f - pc));
  // The power needs a positive base; p lies inside 0..1 away from both ends
  // for any finite network output.
  const float F = AudioVqeVoicePow(std::max(1.0f - p, 1e-20f), beta);
  const float G = AudioVqeVoicePow(std::max(p, 1e-20f), beta);
  // The chance of switching class per frame, at most 0.00005 and vanishing when there is no
  // activity.
  const float tau = 0.00005f * s;
  const float num = G * ((1.0f - tau) * P + tau * (1.0f - P));
  d->musicProb = num / (F * ((1.0f - tau) * (1.0f - P) + tau * P) + num);

  float* sp = d->speechState;
  float* mu = d->musicState;
  if (!d->statesStarted) {
    sp[0] = 0.5f;
    mu[0] = 0.5f;
    d->statesStarted = 1;
  }
  // Saved first because the updates below overwrite these slots and each class feeds the other.
  const float sp0 = sp[0], sp1 = sp[1], mu0 = mu[0], mu1 = mu[1];
  sp[0] = F * (1.0f - tau) * (sp0 + sp1);
  mu[0] = G * (1.0f - tau) * (mu0 + mu1);
  // Probability moves one slot down per frame, and going upward reads each slot before it is
  // replaced. A switch enters at slot 199 and needs 199 more frames to reach slot 0.
  for (int k = 2; k < kAudioVqeVoiceMdStates; ++k) {
    sp[k - 1] = F * (1.0f - tau) * sp[k];
    mu[k - 1] = G * (1.0f - tau) * mu[k];
  }
  sp[kAudioVqeVoiceMdStates - 1] = F * tau * (mu0 + mu1);
  mu[kAudioVqeVoiceMdStates - 1] = G * tau * (sp0 + sp1);
  float sum = 1e-20f;
  for (int k = 0; k < kAudioVqeVoiceMdStates; ++k) sum += sp[k] + mu[k];
  // Rescaling to a total of 1 stops the factors below 1 from shrinking the states towards zero;
  // the tiny start value avoids dividing by zero.
  const float inv = 1.0f / sum;
  for (int k = 0; k < kAudioVqeVoiceMdStates; ++k) {
    sp[k] *= inv;
    mu[k] *= inv;
  }
}

// Step 9.
void Confidence(AudioVqeVoiceMusicDetector* d, float p, float s) {
  if (s > 0.75f) {
    if (d->musicProb > 0.9f) {
      const int32_t n = d->musicCount;
      d->musicCount = std::min(n + 1, kConfidenceCap);
      // A running mean whose step never gets smaller than 1/501. Downward pulls are limited to 0.2
      // before the division: from 0.9, a first frame with p = 0.5 gives 0.7.
      d->musicConfidence += std::max(p - d->musicConfidence, -0.2f) / static_cast<float>(n + 1);
    }
    if (d->musicProb < 0.1f) {
      const int32_t n = d->speechCount;
      d->speechCount = std::min(n + 1, kConfidenceCap);
      d->speechConfidence +=
          std::min(p - d->speechConfidence, 0.2f) / static_cast<float>(n + 1);
    }
  } else {
    if (d->musicCount == 0) d->musicConfidence = 0.9f;
    if (d->speechCount == 0) d->speechConfidence = 0.1f;
  }
}

}  // namespace

// The configuration is only checked, not read, and *size is written only after every check has
// passed.
int32_t AudioVqeVoiceMlpGetSize(const AudioVqeVoiceParam* config, uint32_t* size) {
  if (size == nullptr) return kAudioVqeVoiceMdNullSize;
  if (!VqeAligned(size, 4)) return kAudioVqeVoiceMdMisalignedSize;
  if (config == nullptr) return kAudioVqeVoiceMdNullConfig;
  if (!VqeAligned(config, 8)) return kAudioVqeVoiceMdMisalignedConfig;
  *size = kAudioVqeVoiceMusicDetectorBytes;
  return kAudioVqeVoiceMdOk;
}

int32_t AudioVqeVoiceMlpInit(AudioVqeVoiceMusicDetector* d) {
  if (d == nullptr || !VqeAligned(d, 8)) return kAudioVqeVoiceMdMisalignedDetector;
  // Clearing must come first, as it would wipe the guard and the starting probability.
  std::memset(d, 0, sizeof(*d));
  d->guard = kAudioVqeVoiceGuard8;
  d->musicProb = 0.5f;
  return kAudioVqeVoiceMdOk;
}

int32_t AudioVqeVoiceMlpApplyCheck(const AudioVqeVoiceMusicDetector* d,
                                   const AudioVqeVoiceFrame* work) {
  if (d == nullptr) return kAudioVqeVoiceMdCheckNullDetector;
  if (!VqeAligned(d, 8)) return kAudioVqeVoiceMdCheckMisalignedDetector;
  if (work == nullptr) return kAudioVqeVoiceMdCheckNullRecord;
  if (!VqeAligned(work, 8)) return kAudioVqeVoiceMdCheckMisalignedRecord;
  if (std::isnan(work->musicSpectrum[0])) {
    VQE_LOG(kAudioVqeVoiceLogWarning, "fft for mlp music detection is nan.");
  }
  return kAudioVqeVoiceMdOk;
}

uint32_t AudioVqeVoiceMlpScratchBytes() { return AudioVqeVoiceCfft512ScratchSize(); }

int32_t AudioVqeVoiceMlpApply(AudioVqeVoiceState* state, AudioVqeVoiceFrame* work,
                              void* scratch) {
  auto* d = static_cast<AudioVqeVoiceMusicDetector*>(state->module[kAudioVqeVoiceModMusic]);
  if (d == nullptr || scratch == nullptr) return kAudioVqeVoiceMdCheckNullDetector;
  float* z = work->musicSpectrum;
  Spectrum(state->musicMemory, z, scratch);
  // The check only reports; the frame's energies decide its validity.
  AudioVqeVoiceMlpApplyCheck(d, work);
  // Holds the tracker at its neutral start through the first four valid frames; invalid frames do
  // not advance the counter.
  if (d->frameCounter <= 3) d->musicProb = 0.5f;

  FrameBins bins;
  Tonality(d, z, &bins);
  BandSums sums;
  if (!BandFeatures(d, z, bins, &sums)) {
    d->featuresValid = 0;
    work->musicProb = kAudioVqeVoiceMdInvalidProb;
    return kAudioVqeVoiceMdOk;
  }
  d->featuresValid = 1;
  // Stored only now, since Tonality needed the previous frame's values. Entry 0 is skipped because
  // it was never computed.
  std::memcpy(d->phase + 1, bins.phase + 1, 255 * sizeof(float));
  std::memcpy(d->phaseInc + 1, bins.phaseInc + 1, 255 * sizeof(float));
  std::memcpy(d->phaseMod + 1, bins.phaseMod + 1, 255 * sizeof(float));
  Features(d, sums);

  float o[kAudioVqeVoiceMdOutputs];
  Network(d->features, o);
  const float a = (o[0] + 1.0f) / 2.0f;
  const float s = o[1] / 2.0f + 0.5f;
  float a10 = a * a;   // a^2
  a10 = a10 * a10;     // a^4
  a10 = a10 * a10 * a * a;  // a^10
  // With full activity p runs from 0.01 at a = 0 to 1.21 + 0.01 - 0.23 = 0.99 at a = 1. With none
  // it is 0.5, which favours neither class.
  const float p = s * (1.21f * a * a + 0.01f - 0.23f * Clamp(a10, 0.0f, 1.0f)) + (1.0f - s) / 2.0f;
  Track(d, p, s);
  Confidence(d, p, s);

  // Speech slots above 0 still count as music and music slots above 0 do not, so a change of class
  // shows only once its probability has travelled down to slot 0.
  float c = d->musicState[0];
  for (int k = 1; k < kAudioVqeVoiceMdStates; ++k) c += d->speechState[k];
  work->musicProb = c * d->musicConfidence + (1.0f - c) * d->speechConfidence;
  return kAudioVqeVoiceMdOk;
}

// Level-tracking frame procedure of the output level control. It replaces
// the peak AGC while the frame record's output level trigger is set and
// moves the gain only in speech that is neither far below the long-term
// maximum nor steady and quiet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>

#include "voice_enhance/olc/audio_vqe_voice_agc.h"

void AudioVqeVoiceAgcTrackReset(AudioVqeVoiceAgcTrack* t);
void AudioVqeVoiceAgcTrackFrame(AudioVqeVoiceAgcChannel* ch, float* x, const float* spectrum,
                                uint32_t spectrumFloats);

namespace {

constexpr int kBands = kAudioVqeVoiceAgcBands;
constexpr float kEps = 2.2e-16f;
// The cap bounds the frame counter and the class counters, which would otherwise grow for as long
// as the stream runs.
constexpr int32_t kCountCap = 10000;
constexpr float kTrackMinGain = -15.0f;
const float kQDefault[4] = {100.0f, 100.0f, 100.0f, 150.0f};
const float kQWide[4] = {150.0f, 125.0f, 150.0f, 187.0f};

int32_t Inc(int32_t v, int32_t by) { return std::min(v + by, kCountCap); }

// 256 complex values into 108 band magnitudes: single values up to 47,
// pairs up to 79, fours above.
void BandMagnitudes(const float* spectrum, uint32_t floats, float* a) {
  float mag[256];
  // With N = 1,024 the values are every second float of the first 1,024;
  // the 514 floats of N = 512 hold 256 ordinary bins, used as they are.
  const bool wide = floats >= 1026;
  for (int i = 0; i < 256; ++i) {
    const float re = wide ? spectrum[4 * i] : spectrum[2 * i];
    const float im = wide ? spectrum[4 * i + 2] : spectrum[2 * i + 1];
    mag[i] = std::sqrt(re * re + im * im);
  }
  int k = 0;
  // The three loops write 48 + 16 + 44 = 108 bands; the band count has to change with them.
  for (int i = 0; i < 48; ++i) a[k++] = mag[i];
  for (int i = 48; i < 80; i += 2) a[k++] = 0.5f * (mag[i] + mag[i + 1]);
  for (int i = 80; i < 256; i += 4) a[k++] = 0.25f * (mag[i] + mag[i + 1] + mag[i + 2] + mag[i + 3]);
}

// The tracker's spectral speech decision; answers the frame's speech flag.
int32_t SpectralSpeech(AudioVqeVoiceAgcChannel* ch, const float* spectrum, uint32_t floats) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  float a[kBands];
  if (spectrum != nullptr) {
    BandMagnitudes(spectrum, floats, a);
  } else {
    std::fill(a, a + kBands, 0.0f);
  }
  float r[kBands];
  r[0] = a[0];
  r[kBands - 1] = a[kBands - 1];
  // Each inner band is mixed with its neighbours with weights that sum to 1; the two outer bands
  // have only one neighbour and are copied.
  for (int k = 1; k < kBands - 1; ++k) r[k] = 0.3f * a[k - 1] + 0.4f * a[k] + 0.3f * a[k + 1];

  float sa = 0.0f, sp = 0.0f;
  for (int k = 0; k < kBands; ++k) {
    sa += a[k];
    sp += t.smoothed[k];
  }
  float g0 = 1.0f;
  if (sa > 0.0f) {
    const float ratio = sp / sa - 1.0f;
    // Measures how well the smoothed spectrum still matches the new one: equal sums give 1, a
    // smoothed sum twice the input gives 0.5, which the next line lifts to 0.7. A silent frame
    // keeps 1.
    g0 = 1.0f / (1.0f + ratio * ratio);
  }
  t.stationarity = 0.7f * t.stationarity + 0.3f * std::max(std::min(g0, 1.0f), 0.7f);
  const float f = 0.96f * t.stationarity;
  for (int k = 0; k < kBands; ++k) {
    const float b = t.limit[k];
    const float dev = t.prevInput[k] - b;
    // The smoothing is strongest where the previous input lay close to the band's limit and
    // weakens as it moves away, so alpha never exceeds 0.96 times the stationarity. Both values
    // come from the previous frame, which is why limit is updated only further down.
    const float alpha = f * b * b / (b * b + dev * dev + kEps);
    float s = alpha * t.smoothed[k] + (1.0f - alpha) * r[k];
    t.smoothed[k] = s > 0.0f ? s : 0.0005f;
    t.prevInput[k] = r[k];
  }

  // Minimum statistics over 12 sub-windows of 10 frames.
  for (int k = 0; k < kBands; ++k) {
    // The first frame of each sub-window starts a fresh minimum, so an old low value cannot
    // outlive its window.
    t.runMin[k] = t.subPos == 0 ? t.smoothed[k] : std::min(t.runMin[k], t.smoothed[k]);
  }
  // The tenth frame closes the sub-window and replaces the oldest of the twelve. The noise
  // estimate changes only here, so a rise of the background can take about 120 frames to show in
  // full.
  if (t.subPos == 9) {
    std::memcpy(t.subMin[t.subIndex], t.runMin, sizeof(t.runMin));
    t.subIndex = (t.subIndex + 1) % kAudioVqeVoiceAgcSubWindows;
    for (int k = 0; k < kBands; ++k) {
      float m = t.subMin[0][k];
      for (int w = 1; w < kAudioVqeVoiceAgcSubWindows; ++w) m = std::min(m, t.subMin[w][k]);
      t.noise[k] = std::max(m, 0.001f);
    }
  }
  t.subPos = (t.subPos + 1) % 10;

  float noiseMean = 0.0f;
  for (int k = 0; k < kBands; ++k) noiseMean += t.noise[k];
  noiseMean /= kBands;
  bool speechBand[kBands];
  int count = 0;
  for (int k = 0; k < kBands; ++k) {
    // Both tests are needed: a band with noise 1 under a mean noise of 10 must exceed 3 and not
    // just 2, so quiet bands next to loud noise do not count too easily.
    speechBand[k] = t.smoothed[k] > 0.2f * noiseMean + t.noise[k] && t.smoothed[k] > 2.0f * t.noise[k];
    if (k >= 8 && k <= 63 && speechBand[k]) ++count;
  }
  // Only the 56 bands from 8 to 63 vote, and 21 of them must agree.
  const bool speechFrame = count >= 21;
  if (speechFrame) {
    float sb = 0.0f, sn = 0.0f;
    for (int k = 0; k < kBands; ++k) {
      sb += t.limit[k];
      sn += t.noise[k];
    }
    t.rho = 0.7f * t.rho + 0.3f * (sb / (sn + kEps));
  }
  for (int k = 0; k < kBands; ++k) {
    t.limit[k] = std::max(speechBand[k] ? t.rho * t.noise[k] : r[k], 0.0005f);
  }

  // Level of the peak history against the gate.
  std::memmove(ch->history, ch->history + 1, (kAudioVqeVoiceAgcPeakHistory - 1) * sizeof(float));
  ch->history[kAudioVqeVoiceAgcPeakHistory - 1] = ch->peakLevel;
  float sorted[kAudioVqeVoiceAgcPeakHistory];
  std::memcpy(sorted, ch->history, sizeof(sorted));
  // Partial sorting in descending order puts the third largest entry at index 2, so one or two
  // outliers do not set the level.
  std::nth_element(sorted, sorted + 2, sorted + kAudioVqeVoiceAgcPeakHistory, std::greater<float>());
  const float a3 = sorted[2];
  const float p = ch->peakLevel;
  const float lift = ch->gainTarget + a3;
  const float prev = t.trackLevel == 0.0f ? p : t.trackLevel;
  // A rise is followed at once, a fall at 30 percent per frame.
  float lc = lift < prev ? 0.7f * prev + 0.3f * lift : lift;
  const float target = ch->set.target;
  if (target >= p + ch->gainTarget && target < lc) lc = target;
  t.trackLevel = lc;
  const int32_t flag = (speechFrame && lc >= ch->set.gate && p >= ch->set.gate) ? 1 : 0;
  t.speechLevelFlags[0] = t.speechLevelFlags[1];
  t.speechLevelFlags[1] = t.speechLevelFlags[2];
  t.speechLevelFlags[2] = flag;
  // Any of the last three decisions is enough, so speech lasts two frames beyond its last
  // detection.
  return (t.speechLevelFlags[0] | t.speechLevelFlags[1] | t.speechLevelFlags[2]) != 0 ? 1 : 0;
}

// Upper bound for a gain step. Since c is the gain plus lp, the result is the current gain plus 5
// percent of the distance to ref: at 14 dB from the target the gain may rise by 0.7 dB at most, so
// the fixed step decides; under 0.6 dB away the bound is tighter than a 0.03 dB step.
float StepBound(float c, float ref, float lp) { return c + 0.05f * std::fabs(ref - c) - lp; }

// Tracking steps 3 and 4: the frame's level, and the speech and noise levels
// with their histories. Returns the frame's peak.
float AgcFrameLevels(AudioVqeVoiceAgcChannel* ch, const float* x, int32_t speech) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const float target = ch->set.target;
  const uint32_t n = ch->frameLen;
  float peak = 0.0f;
  for (uint32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(x[i]));
  // The added 0.001 keeps the logarithm finite and sets a floor of -60 dB for silence.
  t.frameLevel = 20.0f * std::log10(peak / 32768.0f + 0.001f);
  const float lf = t.frameLevel;

  // 4. Speech and noise levels with 200-frame histories.
  constexpr int kHist = kAudioVqeVoiceAgcLevelHistory;
  // The first frame after a reset fills both histories with its own level, so the running means
  // start out equal to the mean of their histories.
  if (t.frames == 1) {
    t.speechLevel = lf;
    t.noiseLevel = lf;
    std::fill(std::begin(t.speechHist), std::end(t.speechHist), lf);
    std::fill(std::begin(t.noiseHist), std::end(t.noiseHist), lf);
    t.speechMean = lf;
    t.noiseMean = lf;
  } else if (speech != 0) {
    t.speechLevel = 0.9f * t.speechLevel + 0.1f * lf;
  } else {
    t.noiseLevel = 0.9f * t.noiseLevel + 0.1f * lf;
  }
  // The running mean swaps the oldest entry for the new one, so it must run before that entry is
  // overwritten below. Both histories advance each frame, though past the first frame only one of
  // the two levels moves.
  t.speechMean += (t.speechLevel - t.speechHist[t.histPos]) / kHist;
  t.noiseMean += (t.noiseLevel - t.noiseHist[t.histPos]) / kHist;
  t.speechHist[t.histPos] = t.speechLevel;
  t.noiseHist[t.histPos] = t.noiseLevel;
  t.histPos = (t.histPos + 1) % kHist;
  // The variance is computed once 200 frames are in. Until then it stays 0 from the reset, and
  // steady depends on the frame level alone.
  if (t.frames >= kHist) {
    float v = 0.0f;
    for (float s : t.speechHist) v += (s - t.speechMean) * (s - t.speechMean);
    t.variance = v / kHist;
  }
  t.steady = (t.variance <= 0.2f && lf < target - 20.0f) ? 1 : 0;
  return peak;
}

// Tracking steps 5 and 6: the headroom (returned), then the 30-frame peak
// and the long-term maximum.
float AgcPeakAndMaximum(AudioVqeVoiceAgcChannel* ch, float peak) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const float target = ch->set.target;
  // Taken before this frame raises the maximum, so the headroom describes the past; just after a
  // reset, with the maximum at -90, it is the target plus 90 dB.
  const float headroom = std::max(target - t.maxLevel, 0.0f);
  std::memmove(t.peaks, t.peaks + 1, (kAudioVqeVoiceAgcPeakFrames - 1) * sizeof(float));
  t.peaks[kAudioVqeVoiceAgcPeakFrames - 1] = peak;
  const float peakMax = *std::max_element(std::begin(t.peaks), std::end(t.peaks));
  t.peakLevel = 20.0f * std::log10(std::max(peakMax, 0.0f) / 32768.0f + 0.001f);
  const float lp = t.peakLevel;
  t.maxLevel = std::max(t.maxLevel, lp);
  // After 1000 counted speech frames the maximum drops by 0.5 dB, so one loud moment does not set
  // the scale for good; a louder peak lifts it again at once.
  if (t.speechCount >= 1000) {
    t.maxLevel -= 0.5f;
    t.speechCount = 0;
  }
  return headroom;
}

// Tracking step 7: far below the long-term maximum, the gain holds.
void AgcLowLevelHold(AudioVqeVoiceAgcTrack* track) {
  AudioVqeVoiceAgcTrack& t = *track;
  const float lf = t.frameLevel;
  // With a maximum of -10 dB, frames under -50 dB count as low. As the frame level does not go
  // below -60 dB, the hold can set in only while the maximum is above -20 dB.
  if (lf < std::max(t.maxLevel - 40.0f, -70.0f)) {
    t.lowFlag = 1;
    t.lowHold = std::min(t.lowHold + 1, 50);
  } else if (t.lowHold == 50) {
    // A low stretch of 50 frames or more holds the gain for one further frame; the count of 49
    // then falls through to the release on the next one.
    t.lowHold = 49;
    t.lowFlag = 1;
  } else {
    t.lowFlag = 0;
    t.lowHold = 0;
  }
}

// Tracking step 8, the class counters: where the output level lies against
// the target, and the hold near it.
void AgcCountClasses(AudioVqeVoiceAgcChannel* ch, float lo, int32_t speech) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const AudioVqeVoiceAgcSettings& set = ch->set;
  const float target = set.target;
  int32_t* c = t.counts;
  // The classes are tested from the outermost inwards, and the first match wins. An outer class
  // feeds its own counter by 2 and the inner one by 1, so at the default threshold of 100 a far
  // too loud signal starts steps down on its 51st frame. Crossing to the other side of the target
  // clears the opposite counters, so the gain does not keep moving the wrong way.
  if (lo > target + set.classes[0]) {
    c[0] = Inc(c[0], 2);
    c[1] = Inc(c[1], 1);
    c[2] = c[3] = c[5] = 0;
  } else if (lo > target + set.classes[1]) {
    c[0] = std::max(c[0] - 1, 0);
    c[1] = Inc(c[1], 2);
    c[2] = c[3] = c[5] = 0;
  } else if (lo < target - set.classes[2]) {
    c[0] = c[1] = c[5] = 0;
    c[2] = Inc(c[2], 2);
    c[3] = Inc(c[3], 1);
  } else if (lo < target - set.classes[3]) {
    c[0] = c[1] = c[5] = 0;
    c[2] = std::max(c[2] - 1, 0);
    c[3] = Inc(c[3], 2);
  } else if (lo < target - set.classes[4] && t.holdValue == 0) {
    c[0] = c[1] = 0;
    c[4] = Inc(c[4], 1);
  } else {
    c[0] = c[1] = c[2] = c[3] = 0;
    c[5] = Inc(c[5], 1);
  }
  // A long stay in range raises the thresholds, so a settled gain needs longer evidence before it
  // moves; the next gain step restores the defaults.
  if (c[5] > 1500) std::copy(kQWide, kQWide + 4, t.q);

  if (speech != 0 && lo > target - 3.0f) {
    t.nearTarget = Inc(t.nearTarget, 1);
    // More than 50 speech frames in a row near the target start a long hold, during which the
    // finest class is switched off and slightly low levels count as in range.
    if (t.nearTarget > 50) t.holdValue = 20000;
  } else {
    t.nearTarget = 0;
  }
  t.holdValue = std::max(t.holdValue - 1, 0);
}

// Tracking step 8, the gain's step down or up from the counters.
void AgcStepGain(AudioVqeVoiceAgcChannel* ch, float lo) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const float target = ch->set.target;
  const float lp = t.peakLevel;
  int32_t* c = t.counts;
  const float cl = lo;
  bool changed = true;
  if (c[0] > t.q[0]) {
    // The second term limits the step down to 5 percent of the distance between the level and
    // target - 50. Near the target that is about 2.5 dB, so 0.06 dB per frame is what normally
    // applies.
    t.gainDb = std::max(t.gainDb - 0.06f, cl - 0.05f * std::fabs(cl - (target - 50.0f)) - lp);
  } else if (c[1] > t.q[1]) {
    t.gainDb = std::max(t.gainDb - 0.02f, cl - 0.05f * std::fabs(cl - (target - 50.0f)) - lp);
  } else if (c[2] > t.q[2]) {
    t.gainDb = std::min(t.gainDb + 0.03f, StepBound(cl, target, lp));
  } else if (c[3] > t.q[3]) {
    t.gainDb = std::min(t.gainDb + 0.01f, StepBound(cl, target, lp));
  } else if (c[4] > 300) {
    t.gainDb = std::min(t.gainDb + 0.0001f, StepBound(cl, target, lp));
  } else {
    changed = false;
  }
  if (changed) std::copy(kQDefault, kQDefault + 4, t.q);
  if (t.fastMode != 0) {
    // The bound is taken anew from the gain just stepped, so the second step of fast mode, which
    // can double the rise to 0.06 dB per frame, still slows down near the target.
    const float c2 = t.gainDb + lp;
    if (c[2] > t.q[2]) {
      t.gainDb = std::min(t.gainDb + 0.03f, StepBound(c2, target, lp));
    } else if (c[3] > t.q[3]) {
      t.gainDb = std::min(t.gainDb + 0.01f, StepBound(c2, target, lp));
    }
  }
}

// Tracking step 8: adaptation.
void AgcAdapt(AudioVqeVoiceAgcChannel* ch, int32_t speech) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const float lp = t.peakLevel;
  if (t.lowFlag == 0 && t.steady == 0) {
    t.fastMode = 0;
    if (speech != 0) {
      // The count starts at 500 and falls by one per adapting speech frame, so fast mode covers
      // the first 499 such frames after a reset.
      t.fastMode = t.fastCount > 1 ? 1 : 0;
      t.fastCount = std::max(t.fastCount - 1, 0);
    }
    const float lo = t.gainDb + lp;
    t.outputLevel = lo;
    AgcCountClasses(ch, lo, speech);
    AgcStepGain(ch, lo);
  } else {
    // While the gain is held, the class counters keep their values and adaptation resumes from
    // them; only the reported output level follows the input.
    t.fastMode = 0;
    t.outputLevel = t.gainDb + lp;
  }
}

// Tracking step 9: the final gain within its bounds.
void AgcBoundGain(AudioVqeVoiceAgcChannel* ch, float headroom) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const float gmax = ch->set.maxGain;
  int32_t* c = t.counts;
  if (t.gainDb > 0.95f * gmax && t.lowFlag == 0 && t.steady == 0) {
    t.nearMax = Inc(t.nearMax, 1);
    // A gain stuck near its maximum for more than 100 frames while the signal is still far too low
    // earns 0.5 dB beyond the maximum, up to 10 dB in all.
    if (t.nearMax > 100 && c[2] > 0) {
      t.headroomX = std::min(t.headroomX + 0.5f, 10.0f);
      t.nearMax = 0;
    }
  } else {
    t.nearMax = 0;
  }
  if (c[1] > 0 || gmax > headroom) t.headroomX = std::max(t.headroomX - 0.01f, 0.0f);
  // Too loud output at a sizeable gain lowers the ceiling by 0.1 dB per frame; output that is too
  // low gives it back at the same rate.
  if (c[0] > 0 && t.gainDb > gmax / 3.0f) t.reduction = std::min(t.reduction + 0.1f, 10.0f);
  if (c[3] > 0) t.reduction = std::max(t.reduction - 0.1f, 0.0f);
  t.prevGainDb = t.gainDb;
  // A maximum gain of 0 or more, less a reduction of at most 10, keeps the ceiling at -10 dB or
  // higher, so it cannot cross the floor of -15.
  t.gainDb = std::max(std::min(gmax + t.headroomX - t.reduction, t.gainDb), kTrackMinGain);
  t.gainLin = std::pow(10.0f, t.gainDb / 20.0f);
}

}  // namespace

void AudioVqeVoiceAgcTrackReset(AudioVqeVoiceAgcTrack* t) {
  std::memset(t, 0, sizeof(*t));
  t->gainDb = 1.0f;
  t->prevGainDb = 1.0f;
  t->gainLin = 1.0f;
  t->prevGainLin = 1.0f;
  t->fastCount = 500;
  std::fill(std::begin(t->smoothed), std::end(t->smoothed), 0.01f);
  std::fill(std::begin(t->limit), std::end(t->limit), 0.01f);
  // The sub-window minima start at 1, so the noise estimate stays at or below 1 until all twelve
  // have been filled, 120 frames after a reset.
  for (auto& w : t->subMin) std::fill(std::begin(w), std::end(w), 1.0f);
  t->rho = 1.0f;
  // The peaks are linear magnitudes, so these entries lie below any real one and the first frame's
  // own peak wins the maximum.
  std::fill(std::begin(t->peaks), std::end(t->peaks), -90.0f);
  t->maxLevel = -90.0f;
  t->speechLevel = -90.0f;
  t->noiseLevel = -90.0f;
  std::fill(std::begin(t->speechHist), std::end(t->speechHist), -90.0f);
  std::fill(std::begin(t->noiseHist), std::end(t->noiseHist), -90.0f);
  t->speechMean = -90.0f;
  t->noiseMean = -90.0f;
  std::copy(kQDefault, kQDefault + 4, t->q);
}

void AudioVqeVoiceAgcTrackFrame(AudioVqeVoiceAgcChannel* ch, float* x, const float* spectrum,
                                uint32_t spectrumFloats) {
  AudioVqeVoiceAgcTrack& t = ch->track;
  const uint32_t n = ch->frameLen;

  // 1.
  t.frames = std::min(t.frames + 1, kCountCap);
  // All three flags still describe the previous frame here, so a frame enters the count one call
  // later.
  if (t.prevSpeech != 0 && t.lowFlag == 0 && t.steady == 0) ++t.speechCount;

  // 2.
  const int32_t speech = SpectralSpeech(ch, spectrum, spectrumFloats);

  // The levels are measured on x before the ramp below changes it. They describe the unlevelled
  // signal, and the output level is predicted as gain plus peak level.
  const float peak = AgcFrameLevels(ch, x, speech);        // 3, 4
  const float headroom = AgcPeakAndMaximum(ch, peak);      // 5, 6
  AgcLowLevelHold(&t);                                     // 7
  AgcAdapt(ch, speech);                                    // 8
  AgcBoundGain(ch, headroom);                              // 9

  // 10.
  const float step = (t.gainLin - t.prevGainLin) / static_cast<float>(n);
  // The ramp starts at the gain the last frame was heading for and stops one step short of the new
  // one, which the next frame's first sample takes up, so the gain has no jump between frames.
  for (uint32_t i = 0; i < n; ++i) x[i] *= t.prevGainLin + step * static_cast<float>(i);
  t.prevGainLin = t.gainLin;
  t.prevSpeech = speech;
}

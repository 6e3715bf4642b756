/*
 * Levels each output channel's time-domain frame in place, moving its peak toward a target.
 * GetSize gives the memory needed, Init lays a header and one state per channel into it, SetParam
 * copies one checked block into every channel, and Apply then runs once per frame. Apply shifts
 * the raw input into a two-frame history and passes the channel to the peak procedure here or to
 * the level tracker, as the trigger says. Each procedure keeps its gain in the channel state, so a
 * frame's ramp picks up where the last one ended.
 */
#include "voice_enhance/olc/audio_vqe_voice_agc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "support/securec/securec.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

// The level-tracking frame procedure (audio_vqe_voice_agc_track.cc).
void AudioVqeVoiceAgcTrackFrame(AudioVqeVoiceAgcChannel* ch, float* x, const float* spectrum,
                                uint32_t spectrumFloats);
void AudioVqeVoiceAgcTrackReset(AudioVqeVoiceAgcTrack* t);

namespace {

constexpr float kSilentDb = -100.0f;
// The cap keeps the count bounded in endless silence; this file compares it only with 6, 9 and 10,
// so its exact value matters little above 10.
constexpr int32_t kNonSpeechMax = 70;
constexpr int32_t kSpeechHold = 9;  // frames after speech that still count as speech

bool GuardsIntact(const AudioVqeVoiceAgcChannel* ch) {
  return ch->guard0 == kAudioVqeVoiceGuard && ch->guard1 == kAudioVqeVoiceGuard &&
         ch->guard2 == kAudioVqeVoiceGuard && ch->guard3 == kAudioVqeVoiceGuard &&
         ch->guard4 == kAudioVqeVoiceGuard;
}

// dB of a magnitude relative to full scale; kSilentDb for zero.
float DbFs(float magnitude) {
  // Zero needs its own value because its logarithm is minus infinity. A raw sample of magnitude 1
  // gives about -90.3 dB, so digital silence still ranks below it.
  return magnitude > 0.0f ? 20.0f * std::log10(magnitude / 32768.0f) : kSilentDb;
}

float DbToLin(float db) { return std::pow(10.0f, db / 20.0f); }

// Returns the code of the first byte out of range, so the order of the tests decides which error a
// block with several bad bytes reports. Most bytes are read as signed; bytes 2, 8, 22 and 23 are
// unsigned. Several bytes are checked here although SetParam does not store them.
int32_t CheckBlock(const uint8_t* b) {
  const auto s = [b](int i) { return static_cast<int8_t>(b[i]); };
  if (s(0) < -120 || s(0) > 120) return -24;
  if (s(1) > -20) return -25;
  if (b[2] > 240) return -26;
  if (s(3) < -120 || s(3) > 0) return -27;
  if (s(4) < 1 || s(4) > 10) return -28;
  if (s(6) < -80 || s(6) > 0) return -29;
  if (b[8] > 1) return -30;
  if (s(9) < 0) return -31;
  if (s(12) > 0) return -32;
  if (s(13) > 0) return -33;
  if (s(14) > 2) return -34;
  if (s(15) > 16) return -35;
  if (s(16) > 48) return -36;
  if (s(17) < 0) return -37;
  if (s(20) < 0) return -39;
  if (s(21) < 0) return -40;
  if (b[22] > 1) return -41;
  if (b[23] > 1) return -42;
  return 0;
}

}  // namespace

void AudioVqeVoiceAgcResetChannel(AudioVqeVoiceAgcChannel* ch) {
  std::fill(std::begin(ch->history), std::end(ch->history), kSilentDb);
  std::memset(ch->rawHistory, 0, sizeof(ch->rawHistory));
  // With both levels at 0 dB, a first frame within full scale can show no rise, so step 3 of the
  // peak procedure takes its peak level unlimited.
  ch->peakLevel = 0.0f;
  ch->meanLevel = 0.0f;
  ch->historyMax = kSilentDb;
  ch->rawPeak = 0.0f;
  ch->peakMag = 0.0f;
  ch->prevPeakMag = 0.0f;
  ch->gain = 2.0f;
  ch->gainTarget = 0.0f;
  ch->gainTargetMax = 0.0f;
  ch->gainAtSpeechEnd = 1.0f;
  // A reset channel counts as being in a long pause. Together with the cleared speechish flag this
  // makes the first ramp start at 1 although the stored gain is 2.
  ch->nonSpeech = kNonSpeechMax;
  ch->speechFrames = 0;
  ch->speech = 0;
  ch->speechish = 0;
  AudioVqeVoiceAgcTrackReset(&ch->track);
  ch->guard0 = kAudioVqeVoiceGuard;
  ch->guard1 = kAudioVqeVoiceGuard;
  ch->guard2 = kAudioVqeVoiceGuard;
  ch->guard3 = kAudioVqeVoiceGuard;
  ch->guard4 = kAudioVqeVoiceGuard;
}

void AudioVqeVoiceAgcPeakFrame(AudioVqeVoiceAgcChannel* ch, float* x, int32_t speech,
                               AudioVqeVoiceFrameInfo* info) {
  const uint32_t n = ch->frameLen;
  const AudioVqeVoiceAgcSettings& set = ch->set;
  const float t = set.target;

  // 1. Peak of the raw input over the last two frames.
  int32_t rawMax = 0;
  for (uint32_t i = 0; i < 2 * n; ++i) {
    // The sample is widened before abs, since the magnitude of -32768 does not fit an int16_t.
    rawMax = std::max(rawMax, std::abs(static_cast<int32_t>(ch->rawHistory[i])));
  }
  ch->rawPeak = DbFs(static_cast<float>(rawMax));

  // 2. Peak and mean magnitudes of each polarity.
  float pmax = 0.0f, nmin = 0.0f, psum = 0.0f, nsum = 0.0f;
  uint32_t pcount = 0, ncount = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const float v = x[i];
    if (v > 0.0f) {
      pmax = std::max(pmax, v);
      psum += v;
      ++pcount;
    } else if (v < 0.0f) {
      nmin = std::min(nmin, v);
      nsum -= v;
      ++ncount;
    }
  }
  const float mp = pcount > 0 ? psum / static_cast<float>(pcount) : 0.0f;
  const float mn = ncount > 0 ? nsum / static_cast<float>(ncount) : 0.0f;
  ch->prevPeakMag = ch->peakMag;
  ch->peakMag = std::max(pmax, -nmin);
  // The polarity with the larger mean decides, so an asymmetric waveform is not understated.
  const float mean = DbFs(std::max(mp, mn));
  float pc = DbFs(ch->peakMag);

  // 3. A jump of the peak far beyond the rise of the mean is a click, not a
  // louder talker: it may rise at most 15 times as much as the mean.
  const float rise = mean - ch->meanLevel;
  if (rise > 0.0f && pc - ch->peakLevel > 15.0f * rise) {
    // Example: from a peak level of -30 dB, with the mean up 1 dB, a measured peak of -10 dB is
    // held to -15 dB.
    pc = ch->peakLevel + 15.0f * rise;
  } else if (rise <= 0.0f && pc > ch->peakLevel + 1.0f) {
    // With the mean flat or falling, a peak more than 1 dB higher is followed only halfway: from
    // -30 dB, a measured -10 dB gives -20 dB.
    pc = ch->peakLevel + 0.5f * (pc - ch->peakLevel);
  }
  ch->peakLevel = pc;
  ch->meanLevel = mean;

  // 4, 5. Peak history: kept across short pauses, cleared after long ones.
  ch->speech = speech;
  // The counter still holds the previous frame's value here. Once six frames without speech have
  // passed, the older entries are wiped and the maximum rests on the current frame alone.
  if (ch->nonSpeech < 6) {
    std::memmove(ch->history, ch->history + 1, (kAudioVqeVoiceAgcPeakHistory - 1) * sizeof(float));
  } else {
    std::fill(ch->history, ch->history + kAudioVqeVoiceAgcPeakHistory - 1, kSilentDb);
  }
  ch->history[kAudioVqeVoiceAgcPeakHistory - 1] = ch->peakLevel;
  const float hmax = *std::max_element(std::begin(ch->history), std::end(ch->history));
  ch->historyMax = hmax;

  // 6. Counters.
  const float d = 20.0f * std::log10(ch->gain);
  if (speech != 0) {
    ch->nonSpeech = 0;
    // Speech frames are counted only when the peak maximum is above -80 dB, so a speech flag on
    // near silence does not open the fast rise below.
    if (hmax > -80.0f) ++ch->speechFrames;
  } else {
    ch->nonSpeech = std::min(ch->nonSpeech + 1, kNonSpeechMax);
    ch->speechFrames = 0;
  }
  // speechish still describes the previous frame, so this fires just once per pause, on its tenth
  // frame, and stores the gain that speech ended with.
  if (ch->nonSpeech > kSpeechHold && ch->speechish != 0) ch->gainAtSpeechEnd = d;

  // 7. New gain.
  float next;
  const bool nearSpeech = ch->nonSpeech <= kSpeechHold;
  if (nearSpeech) {
    float g;
    float e;
    if (!(t > hmax + d + 2.0f)) {
      // The levelled peak would be above the target or within 2 dB below it, so the gain goes at
      // once to the value that puts the peak 1 dB under the target. With target -3, maximum -10
      // and gain 6 dB, the new gain is 6 dB.
      g = t - hmax - 1.0f;
      e = 1.0f;
    } else if (hmax >= t && hmax > -0.3f) {
      // Reached only while the gain is already below -2 dB: the input peak itself is at the target
      // or above and close to full scale, so the gain drifts slowly.
      g = d - 2.0f * set.step;
      e = 0.02f;
    } else if (t > hmax + d + 6.0f && ch->speechFrames > 2 && hmax > -60.0f) {
      // The shortfall exceeds 6 dB here, so the logarithm's argument is above 1 and the lift
      // positive. A shortfall of 7 dB gives 20 * log10(1.5), about 3.5 dB; from about 8 dB on, the
      // cap of 6 applies.
      const float lift = std::min(20.0f * std::log10((t - 4.0f - hmax - d) / 2.0f), 6.0f);
      // The gain from before the last pause is the least that is aimed for, so resumed speech does
      // not climb from the bottom again.
      g = std::max(ch->gainAtSpeechEnd, d + lift);
      e = 0.3f;
    } else {
      g = d + 2.0f * set.step;
      e = 0.1f;
    }
    ch->gainTarget = std::min(g, set.maxGain);
    // The blend is linear, not in dB: with e = 0.3, a target gain of 2 and a current gain of 1
    // give 1.3.
    next = e * DbToLin(ch->gainTarget) + (1.0f - e) * ch->gain;
  } else if (t < d + hmax + 5.0f) {
    // In a pause the levelled peak must stay 5 dB under the target, so background sound is held
    // lower than speech.
    next = DbToLin(t - hmax - 5.0f);
  } else if (ch->speechish != 0) {
    // Taken at most on the first frame past the hold. The decay stops at 1 when the target is
    // above the maximum; otherwise the result is capped at 1.
    next = 0.995f * ch->gain;
    next = t > hmax ? std::max(next, 1.0f) : std::min(next, 1.0f);
  } else {
    next = std::min(ch->gain, 1.0f);
  }
  ch->gainTargetMax = std::max(ch->gainTargetMax, ch->gainTarget);
  if (info != nullptr) {
    // 999 marks the slot that does not apply, so a reader can tell a maximum taken near speech
    // from one taken in a pause. With several channels, the last one levelled leaves its figures.
    info->results[6] = nearSpeech ? hmax : 999.0f;
    info->results[7] = nearSpeech ? 999.0f : hmax;
    info->results[8] = ch->gainTarget;
    info->results[9] = ch->gainTargetMax;
  }

  // 8. In scenario 3 the raw input's peak also bounds the gain.
  if (ch->scenarioType == 3 && 20.0f * std::log10(next) + ch->rawPeak > t) {
    // Example: raw peak -10 dB, target -3 dB and a gain of 12 dB would reach 2 dB, so the gain
    // becomes -3 + 10 - 1 = 6 dB.
    next = DbToLin(t - ch->rawPeak - 1.0f);
  }

  // 9, 10. Ramp from the applied gain to the new one; no amplification
  // after a long pause, and none at the first frame of speech after one.
  const float start = (ch->gain > 1.0f && ch->speechish == 0) ? 1.0f : ch->gain;
  // The flag changes only after the start value has used the previous frame's state.
  ch->speechish = ch->nonSpeech < 10 ? 1 : 0;
  const float end = ch->nonSpeech > kSpeechHold ? std::min(next, 1.0f) : next;
  const float step = (end - start) / static_cast<float>(n);
  for (uint32_t i = 0; i < n; ++i) x[i] *= start + step * static_cast<float>(i);
  // The unclamped gain is stored although the ramp may have ended at 1. The next frame then finds
  // speechish cleared and also starts at 1, so the applied gain has no jump.
  ch->gain = next;
}

int32_t AudioVqeVoiceAgcGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                uint32_t* scratchBytes) {
  *objectBytes = 0;
  *scratchBytes = 0;
  if (!enabled) return 0;
  if (outputs < 1 || outputs > kAudioVqeVoiceAgcMaxChannels) return -1;
  *objectBytes = kAudioVqeVoiceAgcChannelBytes * outputs + kAudioVqeVoiceAgcHeaderBytes;
  *scratchBytes = kAudioVqeVoiceAgcScratchBytes;
  return 0;
}

int32_t AudioVqeVoiceAgcInit(void* object, uint32_t objectBytes, uint32_t direction,
                             const AudioVqeVoiceParam* config, uint32_t outputs) {
  // Rates other than 16 and 48 kHz have no frame constants (-12).
  AudioVqeVoiceOutputStageSetup setup{};
  const int32_t check = AudioVqeVoiceOutputStageInitOpen(
      object, objectBytes, direction, config, outputs,
      {kAudioVqeVoiceAgcMaxChannels, kAudioVqeVoiceAgcHeaderBytes, kAudioVqeVoiceAgcChannelBytes},
      &setup);
  if (check != 0) return check;
  const uint32_t rate = setup.sampleRate;
  const uint32_t fft = setup.fftSize;
  const AudioVqeVoiceFrameConstants& fc = setup.fc;
  uint8_t* base = static_cast<uint8_t*>(object);
  auto* agc = static_cast<AudioVqeVoiceAgc*>(object);
  agc->channels = static_cast<uint16_t>(outputs);
  agc->fftSize = static_cast<uint16_t>(fft);
  agc->direction = static_cast<uint16_t>(direction);
  for (uint32_t c = 0; c < outputs; ++c) {
    auto* ch = reinterpret_cast<AudioVqeVoiceAgcChannel*>(
        base + kAudioVqeVoiceAgcHeaderBytes + c * kAudioVqeVoiceAgcChannelBytes);
    ch->sampleRate = rate;
    ch->frameLen = fc.frameLen;
    // The reset leaves the rate, the frame length and the settings alone, so those survive later
    // resets by Apply.
    AudioVqeVoiceAgcResetChannel(ch);
    agc->channel[c] = ch;
  }
  return 0;
}

int32_t AudioVqeVoiceAgcSetParam(AudioVqeVoiceAgc* agc, uint32_t direction,
                                 const AudioVqeVoiceParam* config, const uint8_t* block) {
  if (direction > 1) return -15;
  if (agc == nullptr) return -16;
  if (!VqeAligned(agc, 8)) return -17;
  if (config == nullptr) return -18;
  if (!VqeAligned(config, 8)) return -19;
  if (block == nullptr) return -20;
  if (!VqeAligned(block, 8)) return -21;
  if (agc->channels < 1 || agc->channels > kAudioVqeVoiceAgcMaxChannels) return -43;
  for (uint32_t c = 0; c < agc->channels; ++c) {
    if (agc->channel[c] == nullptr) return -22;
    if (!VqeAligned(agc->channel[c], 8)) return -23;
  }
  const int32_t code = CheckBlock(block);
  if (code != 0) return code;
  AudioVqeVoiceAgcSettings set{};
  // Levels arrive in quarter dB and the step in hundredths: a byte of -12 means a target of -3 dB,
  // a step byte of 5 means 0.05 dB.
  set.target = static_cast<float>(static_cast<int8_t>(block[0])) / 4.0f;
  set.gate = static_cast<float>(static_cast<int8_t>(block[1]));
  set.maxGain = static_cast<float>(block[2]) / 4.0f;
  set.minGain = static_cast<float>(static_cast<int8_t>(block[3])) / 4.0f;
  set.step = static_cast<float>(static_cast<int8_t>(block[4])) / 100.0f;
  // Five floats fill bytes 24 to 43, the end of the 44-byte block; memcpy reads them without
  // relying on their alignment.
  std::memcpy(set.classes, block + 24, sizeof(set.classes));
  for (uint32_t c = 0; c < agc->channels; ++c) {
    agc->channel[c]->set = set;
    agc->channel[c]->gainTarget = std::min(set.maxGain, 20.0f);
  }
  return 0;
}

int32_t AudioVqeVoiceAgcApply(AudioVqeVoiceAgc* agc, AudioVqeVoiceFrame* frame,
                              AudioVqeVoiceFrameInfo* info, const int16_t* raw, void* scratch) {
  if (agc == nullptr) return -45;
  if (!VqeAligned(agc, 8)) return -46;
  if (frame == nullptr) return -47;
  if (!VqeAligned(frame, 8)) return -48;
  if (scratch == nullptr) return -51;
  if (!VqeAligned(scratch, 8)) return -52;
  if (agc->channels < 1 || agc->channels > kAudioVqeVoiceAgcMaxChannels) return -49;
  const int16_t trigger = frame->olcTrigger;
  const bool changed = trigger != agc->lastTrigger;
  const int32_t speech = (frame->vadFlag != 0 && frame->pmwfOff != 0) ? 1 : 0;
  for (uint32_t c = 0; c < agc->channels; ++c) {
    AudioVqeVoiceAgcChannel* ch = agc->channel[c];
    if (ch == nullptr) return -55;
    if (!VqeAligned(ch, 8)) return -54;
    float* x = frame->slot[kAudioVqeVoiceOutSlot + 3 * static_cast<int>(c)];
    if (x == nullptr) break;
    if (changed) AudioVqeVoiceAgcResetChannel(ch);
    ch->scenarioType = agc->scenarioType;
    if (!GuardsIntact(ch)) return -56;
    const uint32_t n = ch->frameLen;
    // The newer half moves to the front before the new frame takes its place, so the buffer covers
    // the previous and the current frame in time order.
    std::memmove(ch->rawHistory, ch->rawHistory + n, n * sizeof(int16_t));
    if (raw != nullptr) {
      std::memcpy(ch->rawHistory + n, raw, n * sizeof(int16_t));
    } else {
      std::memset(ch->rawHistory + n, 0, n * sizeof(int16_t));
    }
    if (trigger == 1) {
      // fftSize + 2 floats are the N / 2 + 1 complex bins of a real transform; this length tells
      // the tracker which layout it has.
      AudioVqeVoiceAgcTrackFrame(ch, x, frame->slot[kAudioVqeVoiceMicSlot + 3 * static_cast<int>(c)],
                                 agc->fftSize + 2u);
    } else {
      AudioVqeVoiceAgcPeakFrame(ch, x, speech, info);
    }
    if (!GuardsIntact(ch)) return -56;
  }
  // Stored only after the loop, so that each channel compares against the same old trigger; an
  // error return leaves it unchanged and the next call resets again.
  agc->lastTrigger = trigger;
  return 0;
}

void AudioVqeVoiceAgcFillReport(const AudioVqeVoiceAgc* agc, AudioVqeVoiceAgcReport* report) {
  std::memset(report, 0, sizeof(*report));
  if (agc == nullptr || agc->channels == 0) return;
  const AudioVqeVoiceAgcTrack& t = agc->channel[agc->channels - 1]->track;
  report->gain = t.gainLin;
  report->outputLevel = t.outputLevel;
  for (int i = 0; i < 4; ++i) report->classCounts[i] = static_cast<float>(t.counts[i]);
  report->inRange = t.counts[5];
}

/*
 * Scales 32-bit frames to 16-bit samples with one linear gain ramp per channel and frame. Calls go
 * in the order size, set-up, settings, then one apply per frame; set-up does not write the
 * ceiling, follower or quiet settings, so the settings call comes before the first frame. Each
 * channel carries its gain and envelope from frame to frame, so frames must arrive in order.
 */
#include "voice_enhance/drc/audio_vqe_voice_limiter.h"

#include <cmath>
#include <cstring>

#include "support/securec/securec.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

// The two words are the first and last fields of a channel, so a write running in from a
// neighbouring channel is likely to change one of them.
bool GuardsIntact(const AudioVqeVoiceLimiterChannel* ch) {
  return ch->guard0 == kAudioVqeVoiceGuard && ch->guard1 == kAudioVqeVoiceGuard;
}

float Magnitude(int32_t v) { return std::fabs(static_cast<float>(v)); }

void Limit(AudioVqeVoiceLimiterChannel* ch, const int32_t* x, int16_t* y) {
  const uint32_t n = ch->frameLen;
  float peak = 0.0f;
  if (ch->follower == 1) {
    float e = ch->envelope;
    for (uint32_t i = 0; i < n; ++i) {
      const float a = Magnitude(x[i]);
      // The weights swap with direction, so the envelope rises faster than it falls: from 16384 a
      // sample of 30000 gives 0.3 * 16384 + 0.7 * 30000 = 25915, while silence leaves 0.7 * 16384
      // = 11469.
      e = e < a ? ch->attack * e + ch->release * a : ch->release * e + ch->attack * a;
      if (e > peak) peak = e;
    }
    ch->envelope = e;
  } else {
    for (uint32_t i = 0; i < n; ++i) peak = std::fmax(peak, Magnitude(x[i]));
  }
  // The floor keeps the logarithm below finite. It also gives all louder-than-quiet frames below
  // full scale the same gain.
  if (peak < 32767.0f) peak = 32767.0f;

  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) sum += Magnitude(x[i]);
  ch->meanAbs = sum / static_cast<float>(n);

  const float quietLevel = std::pow(10.0f, static_cast<float>(ch->quietDb) / 20.0f) * 32768.0f;
  float f = 1.0f;
  // The mean of the input decides, before any gain; a threshold of -60 gives a level of about
  // 32.8.
  if (ch->meanAbs < quietLevel) {
    if (ch->quietSwitch == 1) f = std::pow(10.0f, -5.0f / 20.0f);
  } else {
    const float peakDb = 20.0f * std::log10(peak / 32768.0f);
    const float ceilingDb = static_cast<float>(ch->ceiling) / 2.0f;
    // With ceiling -2 (-1 dB) and peak 65536 (6.02 dB), f is 10^(-7.02 / 20), about 0.446, which
    // puts the peak near 29205.
    if (peakDb >= ceilingDb) f = std::pow(10.0f, (ceilingDb - peakDb) / 20.0f);
  }
  // This also bounds quiet frames, whose mean is low but whose peak may still exceed the ceiling.
  ch->target = ch->ceilingAmp < f * peak ? ch->ceilingAmp / (peak + 1e-6f) : f;

  const float start = ch->gain;
  const float d = (ch->target - start) / static_cast<float>(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Using i + 1 makes the last sample reach the target, so the next frame continues without a
    // step. A peak early in the frame still gets nearly the old gain, hence the clamp.
    float v = static_cast<float>(x[i]) * (start + static_cast<float>(i + 1) * d);
    // Saturate before the conversion: out-of-range float to int is undefined.
    v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
    y[i] = static_cast<int16_t>(v);
  }
  ch->gain = ch->target;
}

}  // namespace

int32_t AudioVqeVoiceLimiterGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                    uint32_t* scratchBytes) {
  *objectBytes = 0;
  *scratchBytes = 0;
  // A disabled stage succeeds with zero sizes, whatever the output count.
  if (!enabled) return 0;
  if (outputs < 1 || outputs > kAudioVqeVoiceLimiterMaxChannels) return -6;
  *objectBytes = kAudioVqeVoiceLimiterChannelBytes * outputs + kAudioVqeVoiceLimiterHeaderBytes;
  *scratchBytes = kAudioVqeVoiceLimiterScratchBytes;
  return 0;
}

int32_t AudioVqeVoiceLimiterInit(void* object, uint32_t objectBytes, uint32_t direction,
                                 const AudioVqeVoiceParam* config, uint32_t outputs) {
  AudioVqeVoiceOutputStageSetup setup{};
  const int32_t check = AudioVqeVoiceOutputStageInitOpen(
      object, objectBytes, direction, config, outputs,
      {kAudioVqeVoiceLimiterMaxChannels, kAudioVqeVoiceLimiterHeaderBytes,
       kAudioVqeVoiceLimiterChannelBytes},
      &setup);
  if (check != 0) return check;
  const uint32_t rate = setup.sampleRate;
  const AudioVqeVoiceFrameConstants& fc = setup.fc;
  uint8_t* base = static_cast<uint8_t*>(object);
  AudioVqeVoiceLimiter* lim = static_cast<AudioVqeVoiceLimiter*>(object);
  lim->channels = static_cast<uint16_t>(outputs);
  for (uint32_t c = 0; c < outputs; ++c) {
    // Channels follow the header at a 72-byte stride, a multiple of 8, which preserves the 8-byte
    // alignment checked later.
    auto* ch = reinterpret_cast<AudioVqeVoiceLimiterChannel*>(
        base + kAudioVqeVoiceLimiterHeaderBytes + c * kAudioVqeVoiceLimiterChannelBytes);
    ch->sampleRate = rate;
    ch->frameLen = fc.frameLen;
    ch->attack = 0.3f;
    ch->release = 0.7f;
    ch->envelope = 16384.0f;
    ch->gain = 1.0f;
    ch->target = 1.0f;
    ch->ceilingAmp = 32768.0f;
    ch->guard0 = kAudioVqeVoiceGuard;
    ch->guard1 = kAudioVqeVoiceGuard;
    lim->channel[c] = ch;
  }
  return 0;
}

int32_t AudioVqeVoiceLimiterSetParam(AudioVqeVoiceLimiter* lim, uint32_t direction,
                                     const AudioVqeVoiceParam* config, const void* block) {
  if (direction > 1) return -14;
  if (lim == nullptr) return -15;
  if (!VqeAligned(lim, 8)) return -16;
  if (config == nullptr) return -17;
  if (!VqeAligned(config, 8)) return -18;
  if (block == nullptr) return -19;
  if (!VqeAligned(block, 8)) return -20;
  if (lim->channels < 1 || lim->channels > kAudioVqeVoiceLimiterMaxChannels) return -25;
  // All checks come before the first write, so a rejected block leaves every channel's settings
  // unchanged.
  for (uint32_t c = 0; c < lim->channels; ++c) {
    if (lim->channel[c] == nullptr) return -26;
    if (!VqeAligned(lim->channel[c], 8)) return -27;
  }
  uint8_t b[4];
  std::memcpy(b, block, sizeof(b));
  const int8_t ceiling = static_cast<int8_t>(b[0]);
  if (ceiling > 0) return -21;
  if (b[1] > 1) return -23;
  // Read as signed, the accepted bytes are 0 and 156..255, that is -100..0 dB.
  if (b[2] >= 1 && b[2] <= 155) return -22;
  if (b[3] > 1) return -24;
  for (uint32_t c = 0; c < lim->channels; ++c) {
    AudioVqeVoiceLimiterChannel* ch = lim->channel[c];
    ch->ceiling = ceiling;
    ch->follower = b[1];
    ch->quietDb = static_cast<int8_t>(b[2]);
    ch->quietSwitch = b[3];
    // Half-dB steps turn the usual divisor 20 into 40: ceiling -12 is -6 dB, about 16423. Gain and
    // envelope are kept, so new settings ramp in.
    ch->ceilingAmp = std::pow(10.0f, static_cast<float>(ceiling) / 40.0f) * 32768.0f;
  }
  return 0;
}

int32_t AudioVqeVoiceLimiterApply(AudioVqeVoiceLimiter* lim, int32_t* const* frames,
                                  int16_t* const* outputs, void* scratch) {
  if (lim == nullptr) return -32;
  if (!VqeAligned(lim, 8)) return -33;
  if (frames == nullptr) return -34;
  if (outputs == nullptr) return -31;
  if (scratch == nullptr) return -36;
  if (!VqeAligned(scratch, 8)) return -37;
  if (lim->channels < 1 || lim->channels > kAudioVqeVoiceLimiterMaxChannels) return -38;
  // Pointer alignment is checked for all channels before any output is written; a channel state
  // error found in the next loop can leave earlier channels already processed.
  for (uint32_t c = 0; c < lim->channels; ++c) {
    if (frames[c] != nullptr && !VqeAligned(frames[c], 4)) return -35;
    if (outputs[c] != nullptr && !VqeAligned(outputs[c], 2)) return -30;
  }
  for (uint32_t c = 0; c < lim->channels; ++c) {
    AudioVqeVoiceLimiterChannel* ch = lim->channel[c];
    if (ch == nullptr) return -39;
    if (!VqeAligned(ch, 8)) return -40;
    if (!GuardsIntact(ch)) return -28;
    // A skipped channel keeps its gain and envelope for its next frame.
    if (frames[c] == nullptr || outputs[c] == nullptr) continue;
    Limit(ch, frames[c], outputs[c]);
    if (!GuardsIntact(ch)) return -28;
  }
  return 0;
}

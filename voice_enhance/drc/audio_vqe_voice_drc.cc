/*
 * Compresses the dynamic range of 32-bit sample frames, one record per output channel, in memory
 * supplied by the caller. AudioVqeVoiceDrcInit lays out a header and the channel records,
 * AudioVqeVoiceDrcSetParam checks a curve block and copies it into each record, and
 * AudioVqeVoiceDrcApply runs every channel that has a frame through Compress. A valid block must
 * be in place before frames are processed, since its times are used as divisors. Gains are Q15,
 * levels and gains in dB count 1/16 dB, and smoothing coefficients are Q20.
 */
#include "voice_enhance/drc/audio_vqe_voice_drc.h"

#include <cstring>

#include "support/securec/securec.h"
#include "voice_enhance/api/audio_vqe_voice_state.h"
#include "voice_enhance/drc/audio_vqe_voice_fixed.h"
#include "voice_enhance/kernels/audio_vqe_voice_math.h"

namespace {

constexpr int32_t kUnityQ15 = 32768;
// The crossfade in Compress divides by this with a shift of 6, so the two must change together.
// Frames must have at least this many samples.
constexpr int32_t kCrossfade = 64;

bool GuardsIntact(const AudioVqeVoiceDrcChannel* ch) {
  return ch->guard0 == kAudioVqeVoiceGuard && ch->guard1 == kAudioVqeVoiceGuard;
}

// Q20 coefficient 10 / t, rounded.
int32_t CoeffQ20(uint32_t t) { return static_cast<int32_t>(((10u << 20) + t / 2) / t); }

// a + k (b - a) with k in Q20, rounded.
int32_t Smooth(int32_t a, int32_t b, int32_t k) {
  // Widened first, as the difference of two 32-bit values can need 33 bits. Rounding also stops
  // the approach just short of the goal: for t = 126, k is 83220, and a difference of 6 no longer
  // moves a while 7 moves it by one.
  const int64_t d = static_cast<int64_t>(b) - a;
  return AudioVqeVoiceSat32(a + ((d * k + (int64_t{1} << 19)) >> 20));
}

// Q15 slope (dy / dx) of a segment; a segment of no width (reachable only
// past the curve's ends) continues with unit slope, i.e. an unchanged gain.
int32_t Slope(int32_t y0, int32_t y1, int32_t x0, int32_t x1) {
  if (x0 == x1) return kUnityQ15;
  return AudioVqeVoiceDivQ(y0 - y1, x0 - x1, 15);
}

// Output level of the static curve for the level l (1/16 dB).
int32_t StaticCurve(const AudioVqeVoiceDrcBlock& b, int32_t l) {
  // The points run from loud to quiet, and the first segment whose lower end is at or below l is
  // used. Levels above x[0] extend the first segment, levels below x6 the last. With points (0, 0)
  // and (-160, -80) the slope is 0.5, so l = -80 gives -80 + 40 = -40.
  int32_t xs[7];
  int32_t ys[7];
  for (int j = 0; j < 6; ++j) {
    xs[j] = b.x[j];
    ys[j] = b.y[j];
  }
  xs[6] = b.x6;
  ys[6] = b.y6;
  for (int j = 0; j < 5; ++j) {
    if (l >= xs[j + 1]) {
      const int32_t s = Slope(ys[j], ys[j + 1], xs[j], xs[j + 1]);
      return AudioVqeVoiceAddSat(ys[j + 1], AudioVqeVoiceMulQ15(s, l - xs[j + 1]));
    }
  }
  const int32_t s = Slope(ys[5], ys[6], xs[5], xs[6]);
  return AudioVqeVoiceAddSat(ys[6], AudioVqeVoiceMulQ15(s, l - xs[6]));
}

// 10^(|v| / div) in Q15 for v in the given units, inverted when v < 0.
int32_t GainQ15(int32_t v, int32_t div) {
  // The power is taken of the magnitude only, and a negative v is handled by the reciprocal. With
  // div 320, v = -96 (-6 dB) gives 10^0.3 = 1.995 and then about 16423, or 0.501.
  const int32_t mag = v < 0 ? -v : v;
  const int32_t g = AudioVqeVoicePow10Q15(static_cast<int32_t>((int64_t{mag} << 15) / div));
  return v < 0 ? AudioVqeVoiceDivQ(kUnityQ15, g, 15) : g;
}

// One dip pass of half-width h over the frame.
void SoftClip(int32_t* y, uint32_t n, int32_t h) {
  // The loop keeps the whole dip inside the frame, so samples within h of either end are never a
  // centre, only neighbours.
  for (int32_t i = h; i + h < static_cast<int32_t>(n); ++i) {
    const int32_t v = y[i];
    if (v <= 32767 && v >= -32768) continue;
    // The centre is pulled to about 32760, and the factor climbs back towards one with distance.
    // For v = 65520 and h = 8, b is 16384 and c is 1820, so the outermost neighbours are scaled by
    // 30944 / 32768.
    const int32_t b = AudioVqeVoiceDivQ(32760, AudioVqeVoiceAbsSat(v), 15);
    const int32_t c = (kUnityQ15 - b) / (h + 1);
    for (int32_t j = -h; j <= h; ++j) {
      const int32_t dist = j < 0 ? -j : j;
      y[i + j] = AudioVqeVoiceMulQ15Trunc(y[i + j], b + dist * c);
    }
  }
}

void Compress(AudioVqeVoiceDrcChannel* ch, int32_t* x, int32_t* copy) {
  const AudioVqeVoiceDrcBlock& b = ch->block;
  const uint32_t n = ch->frameLen;
  // The counter restarts at 10000, not at 0, so the special treatment of the first frame cannot
  // return after a wrap.
  ch->frameCounter = ch->frameCounter + 1 >= kAudioVqeVoiceDrcFrameCounterWrap
                         ? 10000u
                         : ch->frameCounter + 1;
  const bool first = ch->frameCounter == 1;

  // Pre-gain, so that the envelope sees what the make-up gain will produce.
  const int32_t makeUp = GainQ15(b.makeUp, 80);
  for (uint32_t i = 0; i < n; ++i) copy[i] = AudioVqeVoiceMulQ15(x[i], makeUp);

  // Peak envelope: fast attack, slow release.
  const int32_t kAttack = CoeffQ20(b.attack);
  const int32_t kRelease = CoeffQ20(b.release);
  int32_t e = ch->envelope;
  // Starting at 1 keeps the division by peak further down defined when the frame is silent.
  int32_t peak = 1;
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t a = AudioVqeVoiceAbsSat(copy[i]);
    e = Smooth(e, a, e < a ? kAttack : kRelease);
    if (e > peak) peak = e;
  }
  ch->envelope = e;

  const int32_t level = AudioVqeVoiceLevelQ4(peak);
  const int32_t target = AudioVqeVoiceSubSat(StaticCurve(b, level), level);
  // The first frame takes its target at once; later ones approach it with separate speeds for
  // rising and falling gain.
  if (first) {
    ch->gainDb = target;
  } else {
    ch->gainDb = Smooth(ch->gainDb, target,
                        ch->gainDb < target ? CoeffQ20(b.gainRise) : CoeffQ20(b.gainFall));
  }
  const int32_t gdb = ch->gainDb;
  // Limits the gain to 96 dB either way (1536 / 16).
  const int32_t limited = gdb > 1536 ? 1536 : (gdb < -1536 ? -1536 : gdb);
  const int32_t g = GainQ15(limited, 320);

  // A gain that would lift the envelope peak past full scale falls to the
  // full-scale gain within the frame; the next frame starts from there.
  const int32_t full = AudioVqeVoiceDivQ(1 << 30, peak, 0);
  int32_t step = 0;
  if (g > full) {
    ch->gainDb = -level;
    // Integer division can leave the last gain slightly above full. With g = 32768, full = 16384
    // and n = 160, step is 102 and the ramp ends at 16448.
    step = (g - full) / static_cast<int32_t>(n);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t gi = g - static_cast<int32_t>(i + 1) * step;
    copy[i] = AudioVqeVoiceMulQ15(x[i], gi);
  }
  if (!first) {
    for (int32_t i = 0; i < kCrossfade; ++i) {
      const int64_t old = AudioVqeVoiceMulQ15(x[i], ch->endGain);
      // The weights add up to 64: 63 old and 1 new at the first sample, 0 and 64 at the last.
      // Starting from the previous frame's end gain avoids a jump at the frame border.
      const int64_t mix = old * (kCrossfade - 1 - i) + int64_t{copy[i]} * (i + 1);
      copy[i] = AudioVqeVoiceSat32((mix + kCrossfade / 2) >> 6);
    }
  }
  if (b.makeUp != 0) {
    // The gain above was applied to the original x, so the make-up gain still has to be added
    // here. It is left out when it is zero dB.
    for (uint32_t i = 0; i < n; ++i) copy[i] = AudioVqeVoiceMulQ15(copy[i], makeUp);
  }
  // The passes go from wide to narrow; a narrower one also reaches peaks closer to the frame ends.
  SoftClip(copy, n, 8);
  SoftClip(copy, n, 4);
  SoftClip(copy, n, 2);
  // Gain of the last sample without make-up, which the next crossfade starts from.
  ch->endGain = g - static_cast<int32_t>(n) * step;
  std::memcpy(x, copy, n * sizeof(int32_t));
}

int32_t CheckBlock(const AudioVqeVoiceDrcBlock& b) {
  // Seen as a signed byte, the accepted range is -40 to 120: -40 is 216 and passes, -41 is 215 and
  // is refused.
  const uint8_t m = static_cast<uint8_t>(b.makeUp);
  if (m >= 121 && m <= 215) return -24;
  const uint8_t times[4] = {b.release, b.attack, b.gainFall, b.gainRise};
  for (int i = 0; i < 4; ++i) {
    // A time of 10 gives a coefficient of exactly one, so the lower bound keeps the smoothing from
    // overshooting. Codes run from -25 for release to -28 for gain rise.
    if (times[i] < 10 || times[i] > 126) return -25 - i;
  }
  for (int j = 0; j < 6; ++j) {
    if (b.x[j] < -1440 || b.x[j] > 0 || (j > 0 && b.x[j] > b.x[j - 1])) return -30;
  }
  for (int j = 0; j < 6; ++j) {
    if (b.y[j] < -1440 || b.y[j] > 0 || (j > 0 && b.y[j] > b.y[j - 1])) return -29;
  }
  if (b.x6 < -1440 || b.x6 > 0 || b.y6 < -1440 || b.y6 > 0) return -31;
  return 0;
}

}  // namespace

int32_t AudioVqeVoiceDrcGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                uint32_t* scratchBytes) {
  *objectBytes = 0;
  *scratchBytes = 0;
  // A disabled compressor needs no memory, and the output count is not checked then.
  if (!enabled) return 0;
  if (outputs < 1 || outputs > kAudioVqeVoiceDrcMaxChannels) return -6;
  *objectBytes = kAudioVqeVoiceDrcChannelBytes * outputs + kAudioVqeVoiceDrcHeaderBytes;
  *scratchBytes = kAudioVqeVoiceDrcScratchBytes;
  return 0;
}

int32_t AudioVqeVoiceDrcInit(void* object, uint32_t objectBytes, uint32_t direction,
                             const AudioVqeVoiceParam* config, uint32_t outputs) {
  AudioVqeVoiceOutputStageSetup setup{};
  const int32_t check = AudioVqeVoiceOutputStageInitOpen(
      object, objectBytes, direction, config, outputs,
      {kAudioVqeVoiceDrcMaxChannels, kAudioVqeVoiceDrcHeaderBytes, kAudioVqeVoiceDrcChannelBytes},
      &setup);
  if (check != 0) return check;
  const AudioVqeVoiceFrameConstants& fc = setup.fc;
  uint8_t* base = static_cast<uint8_t*>(object);
  AudioVqeVoiceDrc* drc = static_cast<AudioVqeVoiceDrc*>(object);
  drc->channels = static_cast<uint16_t>(outputs);
  for (uint32_t c = 0; c < outputs; ++c) {
    auto* ch = reinterpret_cast<AudioVqeVoiceDrcChannel*>(
        base + kAudioVqeVoiceDrcHeaderBytes + c * kAudioVqeVoiceDrcChannelBytes);
    ch->frameLen = fc.frameLen;
    ch->channels = static_cast<uint16_t>(outputs);
    ch->gainDb = 16;
    ch->endGain = kUnityQ15;
    ch->guard0 = kAudioVqeVoiceGuard;
    ch->guard1 = kAudioVqeVoiceGuard;
    // The header stores absolute addresses into the object, so it must not be moved or copied
    // elsewhere after this.
    drc->channel[c] = ch;
  }
  return 0;
}

int32_t AudioVqeVoiceDrcSetParam(AudioVqeVoiceDrc* drc, uint32_t direction,
                                 const AudioVqeVoiceParam* config, const void* block) {
  if (direction > 1) return -14;
  if (drc == nullptr) return -15;
  if (!VqeAligned(drc, 8)) return -16;
  if (config == nullptr) return -17;
  if (!VqeAligned(config, 8)) return -18;
  if (block == nullptr) return -19;
  if (!VqeAligned(block, 8)) return -20;
  if (drc->channels < 1 || drc->channels > kAudioVqeVoiceDrcMaxChannels) return -21;
  for (uint32_t c = 0; c < drc->channels; ++c) {
    if (drc->channel[c] == nullptr) return -22;
    if (!VqeAligned(drc->channel[c], 8)) return -23;
  }
  // The block is checked as a local copy before any channel is written, so a refused block leaves
  // the previous settings working. The envelope and the end gain are kept, which lets the next
  // frame crossfade from the old gain.
  AudioVqeVoiceDrcBlock b;
  std::memcpy(&b, block, sizeof(b));
  const int32_t code = CheckBlock(b);
  if (code != 0) return code;
  for (uint32_t c = 0; c < drc->channels; ++c) {
    drc->channel[c]->block = b;
    drc->channel[c]->gainDb = 16;
  }
  return 0;
}

int32_t AudioVqeVoiceDrcApply(AudioVqeVoiceDrc* drc, int32_t* const* frames, void* scratch) {
  if (drc == nullptr) return -35;
  if (!VqeAligned(drc, 8)) return -36;
  if (frames == nullptr) return -37;
  if (scratch == nullptr) return -40;
  if (!VqeAligned(scratch, 8)) return -41;
  if (drc->channels < 1 || drc->channels > kAudioVqeVoiceDrcMaxChannels) return -39;
  for (uint32_t c = 0; c < drc->channels; ++c) {
    if (frames[c] != nullptr && !VqeAligned(frames[c], 4)) return -38;
  }
  // One scratch frame serves all channels in turn; Compress copies its result back before the next
  // one starts.
  int32_t* copy = static_cast<int32_t*>(scratch);
  for (uint32_t c = 0; c < drc->channels; ++c) {
    AudioVqeVoiceDrcChannel* ch = drc->channel[c];
    if (ch == nullptr) return -42;
    if (!VqeAligned(ch, 8)) return -43;
    if (!GuardsIntact(ch)) return -45;
    // A channel without a frame is skipped and its state stays as it was. Channel errors are found
    // inside this loop, so earlier channels may already be processed when a code is returned.
    if (frames[c] == nullptr) continue;
    Compress(ch, frames[c], copy);
    if (!GuardsIntact(ch)) return -45;
  }
  return 0;
}

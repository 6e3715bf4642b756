// Dynamic range control (the compressor) of the output stage. It works on
// the 32-bit integer frames the output stage makes from the enhanced float
// frames, one per output channel, before the limiter or the plain 16-bit
// saturation: a peak envelope is mapped through a seven-point static curve,
// the resulting gain is smoothed in dB, applied with a 64-sample crossfade
// from the previous frame's gain, followed by a make-up gain and narrow gain
// dips around samples still beyond the 16-bit range.
//
// Everything is fixed point (Q15 gains, Q20 smoothing coefficients, levels
// in 1/16 dB) so that the result is the same on every processor. The object
// lives in the core's memory; nothing here allocates. One thread at a time
// per object.
#ifndef VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_DRC_H
#define VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_DRC_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_param.h"

constexpr int kAudioVqeVoiceDrcMaxChannels = 8;
constexpr uint32_t kAudioVqeVoiceDrcChannelBytes = 96;
constexpr uint32_t kAudioVqeVoiceDrcHeaderBytes = 80;
constexpr uint32_t kAudioVqeVoiceDrcScratchBytes = 30000;
constexpr uint32_t kAudioVqeVoiceDrcFrameCounterWrap = 1u << 28;

// The 56-byte settings block (levels in 1/16 dB relative to full scale).
struct AudioVqeVoiceDrcBlock {
  int8_t makeUp;          // 0.25 dB units, -40..120
  uint8_t release;        // envelope release time constant t1, 10..126
  uint8_t attack;         // envelope attack time constant t2
  uint8_t gainFall;       // t3, used while the gain decreases
  uint8_t gainRise;       // t4, used while the gain increases
  uint8_t reserved5[3];
  int16_t x[6];           // curve inputs, descending, -1440..0
  int16_t y[6];           // curve outputs, descending
  int16_t x6;             // seventh point
  int16_t y6;
  uint8_t reserved36[20];
};
static_assert(sizeof(AudioVqeVoiceDrcBlock) == 56, "compressor block is 56 bytes");

struct AudioVqeVoiceDrcChannel {
  uint32_t guard0;
  uint32_t frameCounter;
  AudioVqeVoiceDrcBlock block;
  uint32_t frameLen;
  int32_t envelope;       // same scale as the samples
  int32_t gainDb;         // smoothed gain, 1/16 dB
  int32_t endGain;        // linear gain at the end of the last frame, Q15
  uint16_t channels;
  uint16_t reserved;
  uint32_t guard1;
};
static_assert(sizeof(AudioVqeVoiceDrcChannel) <= kAudioVqeVoiceDrcChannelBytes, "fits");

struct AudioVqeVoiceDrc {
  uint16_t channels;
  uint16_t reserved[3];
  AudioVqeVoiceDrcChannel* channel[kAudioVqeVoiceDrcMaxChannels];
};
static_assert(sizeof(AudioVqeVoiceDrc) <= kAudioVqeVoiceDrcHeaderBytes, "fits");

// Object bytes for `outputs` channels and the scratch a frame needs; 0 bytes
// when `enabled` is false. -6 for outputs outside 1..8.
int32_t AudioVqeVoiceDrcGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                uint32_t* scratchBytes);
// Sets up the object in `object` (objectBytes long) for a direction (0 up,
// 1 down) of `config`: -7 direction, -8/-9 null or misaligned configuration,
// -10/-11 null, misaligned or too small object, -12 rate, -13 outputs.
int32_t AudioVqeVoiceDrcInit(void* object, uint32_t objectBytes, uint32_t direction,
                             const AudioVqeVoiceParam* config, uint32_t outputs);
// Checks `block` (56 bytes) and copies it into every channel; the smoothed
// gain restarts at 1 dB. -14 direction, -15/-16 object, -17/-18
// configuration, -19/-20 block, -21 channel count, -22/-23 channel state,
// then the block checks -24..-31.
int32_t AudioVqeVoiceDrcSetParam(AudioVqeVoiceDrc* drc, uint32_t direction,
                                 const AudioVqeVoiceParam* config, const void* block);
// Compresses the channels' frames in place. `frames` holds one pointer per
// channel of the object; a null entry (an output the frame does not carry)
// is skipped. `scratch` needs kAudioVqeVoiceDrcScratchBytes, 8-byte
// aligned. 0, or -35/-36 object, -37 frame array, -38 misaligned frame,
// -39 channel count, -40/-41 scratch, -42/-43 channel state, -45 guard.
int32_t AudioVqeVoiceDrcApply(AudioVqeVoiceDrc* drc, int32_t* const* frames, void* scratch);

#endif  // VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_DRC_H

// Limiter of the output stage: the last step before the caller's 16-bit
// output buffers. Per frame it measures the peak (directly or through a
// fast envelope follower), picks a target gain that brings the peak to the
// ceiling, optionally lowers quiet frames by 5 dB, ramps the gain linearly
// from the previous frame's value to the target over the frame and writes
// the saturated 16-bit result. Floating point; runs after the dynamic range
// control on the same 32-bit integer frames.
//
// The object lives in the core's memory; nothing here allocates. One thread
// at a time per object.
#ifndef VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_LIMITER_H
#define VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_LIMITER_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_param.h"

constexpr int kAudioVqeVoiceLimiterMaxChannels = 8;
constexpr uint32_t kAudioVqeVoiceLimiterChannelBytes = 72;
constexpr uint32_t kAudioVqeVoiceLimiterHeaderBytes = 80;
constexpr uint32_t kAudioVqeVoiceLimiterScratchBytes = 30000;

struct AudioVqeVoiceLimiterChannel {
  uint32_t guard0;
  uint32_t sampleRate;
  uint32_t frameLen;
  int32_t ceiling;        // c, 0.5 dB units, at most 0
  int32_t follower;       // 1: peak from the envelope follower
  float attack;           // 0.3
  float release;          // 0.7
  float envelope;
  float gain;             // gain reached at the end of the last frame
  float target;
  float ceilingAmp;       // A = 10^(c / 40) * 32768
  float meanAbs;          // of the last frame
  int32_t quietDb;        // q
  int32_t quietSwitch;
  uint32_t guard1;
};
static_assert(sizeof(AudioVqeVoiceLimiterChannel) <= kAudioVqeVoiceLimiterChannelBytes, "fits");

struct AudioVqeVoiceLimiter {
  uint16_t channels;
  uint16_t reserved[3];
  AudioVqeVoiceLimiterChannel* channel[kAudioVqeVoiceLimiterMaxChannels];
};
static_assert(sizeof(AudioVqeVoiceLimiter) <= kAudioVqeVoiceLimiterHeaderBytes, "fits");

// As the compressor's: 0 bytes when not enabled, -6 for outputs outside 1..8.
int32_t AudioVqeVoiceLimiterGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                    uint32_t* scratchBytes);
// -7 direction, -8/-9 configuration, -10/-11 object (or too small), -12
// rate, -13 outputs.
int32_t AudioVqeVoiceLimiterInit(void* object, uint32_t objectBytes, uint32_t direction,
                                 const AudioVqeVoiceParam* config, uint32_t outputs);
// Checks the 4-byte `block` and copies it into every channel: -14
// direction, -15/-16 object, -17/-18 configuration, -19/-20 block, -25
// channel count, -26/-27 channel state, then -21 ceiling above 0, -23
// follower switch, -22 quiet threshold 1..155 (read unsigned), -24 quiet
// switch.
int32_t AudioVqeVoiceLimiterSetParam(AudioVqeVoiceLimiter* limiter, uint32_t direction,
                                     const AudioVqeVoiceParam* config, const void* block);
// Limits each channel's frame into its 16-bit output. Null entries of
// `frames`/`outputs` (outputs the frame does not carry) are skipped. 0, or
// -32/-33 object, -34 frame array, -31 output array, -36/-37 scratch, -38
// channel count, -35 misaligned frame, -30 misaligned output, -39/-40
// channel state, -28 guard.
int32_t AudioVqeVoiceLimiterApply(AudioVqeVoiceLimiter* limiter, int32_t* const* frames,
                                  int16_t* const* outputs, void* scratch);

#endif  // VOICE_ENHANCE_DRC_AUDIO_VQE_VOICE_LIMITER_H

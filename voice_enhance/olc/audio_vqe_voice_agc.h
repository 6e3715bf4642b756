// Output level control (automatic gain control, AGC) of the output stage.
// It levels the enhanced time-domain frames, one per output channel, before
// the output stage turns them into integers for the dynamic range control
// and the limiter. Two variants share one state per channel:
//   - the peak AGC (this file's .cc): a 20-frame peak history and a speech
//     counter drive a gain toward the target peak, ramped over each frame;
//   - the level-tracking AGC (audio_vqe_voice_agc_track.cc), chosen while
//     the frame record's output level trigger is 1: a spectral speech
//     decision, a 30-frame peak level and level classes move the gain in
//     small dB steps.
// A change of the trigger resets every channel.
//
// The object lives in the core's memory (header, then one fixed-size state
// per channel); nothing here allocates. One thread at a time per object.
#ifndef VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_H
#define VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/olc/audio_vqe_voice_agc_track.h"

constexpr int kAudioVqeVoiceAgcMaxChannels = 8;
constexpr uint32_t kAudioVqeVoiceAgcChannelBytes = 18008;
constexpr uint32_t kAudioVqeVoiceAgcHeaderBytes = 88;
constexpr uint32_t kAudioVqeVoiceAgcScratchBytes = 30000;
constexpr int kAudioVqeVoiceAgcPeakHistory = 20;
constexpr uint32_t kAudioVqeVoiceAgcMaxFrame = 768;

// Settings taken from the 44-byte parameter block.
struct AudioVqeVoiceAgcSettings {
  float target;       // T, dB
  float maxGain;      // Gmax, dB
  float step;         // s, dB
  float gate;         // D, dB (level-tracking variant)
  float minGain;      // dB (the level-tracking variant uses -15 instead)
  float classes[5];   // D1..D5, dB
};

// State of one channel. Guard words sit at its start and at four further
// places; every frame checks them before and after its work.
struct AudioVqeVoiceAgcChannel {
  uint32_t guard0;
  AudioVqeVoiceAgcSettings set;
  uint32_t frameLen;
  uint32_t sampleRate;
  int32_t scenarioType;
  uint32_t guard1;
  // The first microphone's raw input of the last two frames.
  int16_t rawHistory[2 * kAudioVqeVoiceAgcMaxFrame];
  uint32_t guard2;
  // Peak AGC.
  float peakLevel;          // P, dB
  float meanLevel;          // Lm, dB
  float history[kAudioVqeVoiceAgcPeakHistory];
  float historyMax;         // Hmax
  float rawPeak;            // Praw, dB
  float peakMag;
  float prevPeakMag;
  float gain;               // g, linear
  float gainTarget;         // Gt, dB
  float gainTargetMax;      // running maximum of Gt
  float gainAtSpeechEnd;    // Gs, dB
  int32_t nonSpeech;        // c, 0..70
  int32_t speechFrames;     // k
  int32_t speech;           // this frame
  int32_t speechish;        // previous frame: c < 10
  uint32_t guard3;
  AudioVqeVoiceAgcTrack track;
  uint32_t guard4;
};
static_assert(sizeof(AudioVqeVoiceAgcChannel) <= kAudioVqeVoiceAgcChannelBytes, "fits");

struct AudioVqeVoiceAgc {
  uint16_t channels;
  uint16_t fftSize;
  uint16_t direction;
  int16_t lastTrigger;
  int32_t scenarioType;
  uint32_t reserved;
  AudioVqeVoiceAgcChannel* channel[kAudioVqeVoiceAgcMaxChannels];
};
static_assert(sizeof(AudioVqeVoiceAgc) <= kAudioVqeVoiceAgcHeaderBytes, "fits");

// Notification 7's record, sent every 20 frames while the trigger is set.
struct AudioVqeVoiceAgcReport {
  float gain;
  float outputLevel;
  float classCounts[4];
  int32_t inRange;
};

// Object and scratch bytes for `outputs` channels (0 when not enabled); -1
// for outputs outside 1..8.
int32_t AudioVqeVoiceAgcGetSize(uint32_t outputs, bool enabled, uint32_t* objectBytes,
                                uint32_t* scratchBytes);
// -7 direction, -8/-9 configuration, -10/-11 object (or too small), -12
// rate, -13 outputs; then every channel is reset.
int32_t AudioVqeVoiceAgcInit(void* object, uint32_t objectBytes, uint32_t direction,
                             const AudioVqeVoiceParam* config, uint32_t outputs);
// Checks the block (in byte order, -24..-42) after -15 direction, -16/-17
// object, -18/-19 configuration, -20/-21 block, -43 channel count, -22/-23
// channel state, and stores it in every channel; Gt becomes min(Gmax, 20).
int32_t AudioVqeVoiceAgcSetParam(AudioVqeVoiceAgc* agc, uint32_t direction,
                                 const AudioVqeVoiceParam* config, const uint8_t* block);
// Puts a channel in its initial state (settings kept).
void AudioVqeVoiceAgcResetChannel(AudioVqeVoiceAgcChannel* ch);
// Levels the output frames of `frame` (float, time domain) in place, channel
// by channel; a channel whose output slot is null is not carried by the
// frame and ends the loop. The level-tracking variant reads each channel's
// processed spectrum (its microphone slot, band 0). `raw` is the first microphone's raw input of this
// frame (frameLen samples). Writes the level figures into info->results[6..9].
// 0, or -45/-46 object, -47/-48 frame, -51/-52 scratch, -49 channel count,
// -55/-54 channel state, -56 damaged guard.
int32_t AudioVqeVoiceAgcApply(AudioVqeVoiceAgc* agc, AudioVqeVoiceFrame* frame,
                              AudioVqeVoiceFrameInfo* info, const int16_t* raw, void* scratch);
// The report of the last channel for notification 7.
void AudioVqeVoiceAgcFillReport(const AudioVqeVoiceAgc* agc, AudioVqeVoiceAgcReport* report);

// The peak AGC on one channel's frame (exposed for the tests).
void AudioVqeVoiceAgcPeakFrame(AudioVqeVoiceAgcChannel* ch, float* x, int32_t speech,
                               AudioVqeVoiceFrameInfo* info);

#endif  // VOICE_ENHANCE_OLC_AUDIO_VQE_VOICE_AGC_H

// The state of a voice-enhancement core, laid out in one caller-provided
// block (the core memory of the instance): AudioVqeVoiceState for the up
// (capture) core that runs the frame pipeline, AudioVqeVoiceDownState for the
// down (render) core, which is initialised and configured but runs no frames.
//
// Block layout of the up core, each part 8-byte aligned:
//   AudioVqeVoiceState (switches, frame constants, record copy, filter bank,
//     music detector memory, pointers into the parts below)
//   analysis lines   microphones x 3 bands x W floats, 8-byte guard
//   synthesis lines  min(microphones, 6) x 3 bands x W floats, 8-byte guard
//   FFT memory       of size N, 8-byte guard
//   module objects   echo canceller, howling, channel input buffers (with an
//                    8-byte guard), AI noise reduction, music detector, PMWF,
//                    echo residual guard, output level control, dynamic range
//                    control, equaliser, limiter
//   final guard word
// The capacities (channel counts, rate, FFT size) are those of the record the
// core was initialised with; a later record may change switches and module
// settings but never grow the layout.
#ifndef VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STATE_H
#define VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STATE_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"
#include "voice_enhance/kernels/audio_vqe_voice_fft.h"

constexpr uint32_t kAudioVqeVoiceGuard = 0x5A5A5A5Au;
constexpr uint64_t kAudioVqeVoiceGuard8 = 0x5A5A5A5A5A5A5A5Aull;
constexpr uint32_t kAudioVqeVoiceIdentity = 0x49825349u;

// Channel input buffers: microphones at 0..16, references from 17.
constexpr int kAudioVqeVoiceRefInputBase = 17;
constexpr int kAudioVqeVoiceInputSlots = kAudioVqeVoiceRefInputBase + kAudioVqeVoiceMaxRefs;
// Filter-bank channels: microphones 0..13, references 14..25.
constexpr int kAudioVqeVoiceFilterBankChannels = 26;
constexpr int kAudioVqeVoiceRefFilterBase = 14;
constexpr int kAudioVqeVoiceMusicMemory = 720;

// The modules that own objects in a core, in carving order.
enum AudioVqeVoiceModule : int32_t {
  kAudioVqeVoiceModAec = 0,
  kAudioVqeVoiceModHowling,
  kAudioVqeVoiceModBandBuffers,
  kAudioVqeVoiceModAinr,
  kAudioVqeVoiceModMusic,
  kAudioVqeVoiceModPmwf,
  kAudioVqeVoiceModGuard,
  kAudioVqeVoiceModOlc,
  kAudioVqeVoiceModDrc,
  kAudioVqeVoiceModEq,
  kAudioVqeVoiceModLimiter,
  kAudioVqeVoiceModCount,
};

// Three-band filter bank state of one channel: 12 sparse filters, each with
// 16 floats of analysis history and 16 of synthesis history.
struct AudioVqeVoiceThreeBandState {
  float analysis[12][16];
  float synthesis[12][16];
};

// Switches of the up core, copied from the parameter record.
struct AudioVqeVoiceSwitches {
  int32_t gainSwitch;
  float gain;             // record gain / 100
  int32_t aec;
  int32_t pmwf;
  int32_t ainr;
  int32_t guard;          // 0 unless echo cancellation and a noise reduction are on
  int32_t olc;
  int32_t drc;
  int32_t eq;
  int32_t limiter;
  int32_t aiHowling;
  int32_t howlingReady;
  int32_t micRemapSwitch;
  int32_t refRemapSwitch;
  uint32_t micRemap;
  uint32_t refRemap;
  int32_t aecChNum;
  int32_t procMicNum;
  int32_t procRefNum;
  int32_t olcTrigger;
  int32_t procMode;
  int32_t switch64;
};

// The weak-microphone check's memory: a warm-up counter, the last flagged
// microphone, and per processed microphone the high-pass filter's input and
// output histories and the smoothed level.
struct AudioVqeVoiceMicCheckState {
  uint16_t warmUp;
  uint16_t lastFlagged;
  float hpIn[kAudioVqeVoiceMaxMics][2];
  float hpOut[kAudioVqeVoiceMaxMics][2];
  float level[kAudioVqeVoiceMaxMics];
};

// Size of a core as reported by its size query.
struct AudioVqeVoiceSize {
  uint32_t stateBytes;
  uint32_t scratchBytes;
};

struct AudioVqeVoiceState {
  uint32_t guard0;
  uint32_t identity;              // kAudioVqeVoiceIdentity once initialised
  AudioVqeVoiceSwitches sw;
  // Frame constants and channel counts.
  uint32_t sampleRate;
  uint32_t fftSize;               // N
  uint32_t frameLen;              // F per channel
  uint32_t hop;                   // H
  uint32_t window;                // W
  uint32_t bands;                 // B
  uint32_t frameCounter;
  uint32_t scratchNeed;
  uint32_t stateBytes;            // bytes of the block in use
  int32_t micNum;                 // layout capacity
  int32_t refNum;                 // layout capacity
  int32_t outChNum;
  uint32_t guard1;
  AudioVqeVoiceMicCheckState micCheck;
  AudioVqeVoiceParam param;       // copy of the record last applied
  uint8_t flagByte;               // cleared by the mode selection
  uint8_t ainrReady;
  uint8_t mdSwitch;
  uint8_t reserved;
  int32_t aecMusicMode;           // music mode last handed to the echo canceller
  uint32_t guard2;
  AudioVqeVoiceFftObject fft;
  float* anaLine[kAudioVqeVoiceMaxMics][kAudioVqeVoiceMaxBands];
  float* synLine[kAudioVqeVoiceMaxOutputs][kAudioVqeVoiceMaxBands];
  int16_t* chIn[kAudioVqeVoiceInputSlots];
  void* module[kAudioVqeVoiceModCount];
  uint32_t moduleBytes[kAudioVqeVoiceModCount];
  uint64_t* guard8[4];            // ends of analysis, synthesis, FFT and input areas
  uint32_t* guardEnd;             // the final guard word of the block
  AudioVqeVoiceThreeBandState filterBank[kAudioVqeVoiceFilterBankChannels];
  float musicMemory[kAudioVqeVoiceMusicMemory];
  float unitBuf[512];             // N/2 values of 1.0
  uint32_t guard3;
};

// The down core's state. Its module objects follow in the order AI noise
// reduction, PMWF, output level control, dynamic range control, equaliser,
// limiter.
struct AudioVqeVoiceDownState {
  uint32_t guard0;
  uint32_t identity;
  int32_t downSwitch[4];          // record bytes 36..39
  int32_t downSetting;            // record byte 46
  int32_t downLimiter;            // record byte 40
  int32_t aiHowling;
  uint32_t sampleRate;
  uint32_t fftSize2;              // N + 2
  uint32_t fftSize;               // N
  uint32_t window;
  uint32_t frameLen;
  uint32_t scratchNeed;
  uint32_t stateBytes;
  uint32_t guard1;
  AudioVqeVoiceParam param;
  uint32_t guard2;
  AudioVqeVoiceFftObject fft;
  AudioVqeVoiceThreeBandState filterBank;
  float* anaLine[kAudioVqeVoiceMaxBands];
  void* module[kAudioVqeVoiceModCount];
  uint32_t moduleBytes[kAudioVqeVoiceModCount];
  uint64_t* guard8[2];            // ends of the analysis and FFT areas
  uint32_t* guardEnd;
  uint32_t guard3;
};

// Frame constants of an FFT size and rate; false for an unsupported pair.
struct AudioVqeVoiceFrameConstants {
  uint32_t frameLen;
  uint32_t hop;
  uint32_t window;
  uint32_t bands;
};
bool AudioVqeVoiceFrameConstantsFor(uint32_t fftSize, uint32_t sampleRate,
                                    AudioVqeVoiceFrameConstants* out);

// An output stage object: a header, then one block per output channel.
struct AudioVqeVoiceOutputStageLayout {
  uint32_t maxChannels;
  uint32_t headerBytes;
  uint32_t channelBytes;
};

// The direction's settings an output stage is built for.
struct AudioVqeVoiceOutputStageSetup {
  uint32_t sampleRate;
  uint32_t fftSize;
  AudioVqeVoiceFrameConstants fc;
};

// Opening of the output stages' Init (level control, dynamic range control,
// limiter). Checks in this order: -7 direction above 1, -8 no record, -9
// record not 8-byte aligned, -10 no object, -11 object not 8-byte aligned,
// -12 no frame constants for the direction's FFT size and rate, -13 outputs
// outside 1..maxChannels, -10 object smaller than the header and the
// channel blocks. On 0 the header and channel blocks are zeroed and *setup
// holds the direction's (0 up, 1 down) settings.
int32_t AudioVqeVoiceOutputStageInitOpen(void* object, uint32_t objectBytes, uint32_t direction,
                                         const AudioVqeVoiceParam* config, uint32_t outputs,
                                         const AudioVqeVoiceOutputStageLayout& layout,
                                         AudioVqeVoiceOutputStageSetup* setup);

#endif  // VOICE_ENHANCE_API_AUDIO_VQE_VOICE_STATE_H

// Echo residual guard: runs after the noise reduction and before the
// equaliser when echo cancellation and a noise reduction are on. Per output
// channel and band it reconciles the primary spectrum A (what the echo
// canceller left, in the working record's microphone slots) with the
// alternate spectrum B (the microphone's own spectrum, noise-reduced): A is
// never louder than B bin by bin, bins where A fell below B's background
// floor get random-phase comfort noise, and in frames without echo activity
// B can be handed through instead. B's band floor is tracked only outside
// echo activity and transients.
//
// The object lives in the core's memory: a header, then one band state per
// output and band. Nothing here allocates; one thread at a time per object.
#ifndef VOICE_ENHANCE_GUARD_AUDIO_VQE_VOICE_ECHO_GUARD_H
#define VOICE_ENHANCE_GUARD_AUDIO_VQE_VOICE_ECHO_GUARD_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"

constexpr int kAudioVqeVoiceGuardBands = 21;
constexpr int kAudioVqeVoiceGuardMaxOutputs = kAudioVqeVoiceMaxOutputs;
constexpr uint32_t kAudioVqeVoiceGuardBandBytes = 528;
constexpr uint32_t kAudioVqeVoiceGuardPerOutput = 1608;
constexpr uint32_t kAudioVqeVoiceGuardHeaderBytes = 200;
constexpr uint32_t kAudioVqeVoiceGuardScratchBytes = 30000;

struct AudioVqeVoiceGuardBandState {
  uint32_t identity;
  uint32_t guard0;
  uint32_t sampleRate;
  uint32_t fftSize;
  uint32_t bands;
  uint32_t guard1;
  uint32_t frameCounter;
  int32_t comfortNoise;     // 0/1
  int32_t noiseGain;        // a, 1..10
  int32_t bypass;           // 0..2
  uint32_t guard2;
  uint32_t seed;
  int32_t sinceProtected;
  uint32_t guard3;
  float floor[kAudioVqeVoiceGuardBands];    // F
  uint32_t guard4;
  float slow[kAudioVqeVoiceGuardBands];     // R
  uint32_t guard5;
  float peak[kAudioVqeVoiceGuardBands];     // P
  uint32_t guard6;
  int32_t rise[kAudioVqeVoiceGuardBands];   // U
  int32_t fall[kAudioVqeVoiceGuardBands];   // D
  uint32_t guard7;
};
static_assert(sizeof(AudioVqeVoiceGuardBandState) <= kAudioVqeVoiceGuardBandBytes, "fits");

struct AudioVqeVoiceEchoGuard {
  uint32_t sampleRate;
  uint32_t outputs;
  uint32_t fftSize;
  uint32_t bandsPerOutput;  // 3 at 48 kHz, 1 at 16 kHz
  AudioVqeVoiceGuardBandState* band[kAudioVqeVoiceGuardMaxOutputs * 3];
};
static_assert(sizeof(AudioVqeVoiceEchoGuard) <= kAudioVqeVoiceGuardHeaderBytes, "fits");

// Capture direction only (render answers 0 bytes): outputs x 1,608 + 200
// bytes, 30,000 scratch. -18 direction, -19/-20 configuration, -21 null
// result.
int32_t AudioVqeVoiceEchoGuardGetSize(uint32_t direction, const AudioVqeVoiceParam* config,
                                      uint32_t* objectBytes, uint32_t* scratchBytes);
// Sets up the band states (capture side): -35 direction, -37
// misaligned configuration, -33/-34 null, misaligned or too small object.
int32_t AudioVqeVoiceEchoGuardInit(void* object, uint32_t objectBytes, uint32_t direction,
                                   const AudioVqeVoiceParam* config);
// Applies the 3-byte block: -46 direction, -24/-25 object, -41/-42
// configuration, -26/-27 block, -43/-44/-45 outputs, rate or N above the
// object's, -28 identity, -29 guards, then -14 comfort-noise mode, -15
// noise gain, -16 bypass mode.
int32_t AudioVqeVoiceEchoGuardSetParam(AudioVqeVoiceEchoGuard* guard, uint32_t direction,
                                       const AudioVqeVoiceParam* config, const uint8_t* block);
// One frame on the working record `frame` (primary spectra in the microphone
// slots, alternate in the alternate slots) for `outputs` channels and
// `bands` bands each. `echoFlag` is the frame's echo flag. 0, or -30/-31
// object, -32 identity, -13 damaged guard.
int32_t AudioVqeVoiceEchoGuardApply(AudioVqeVoiceEchoGuard* guard, AudioVqeVoiceFrame* frame,
                                    uint32_t outputs, uint32_t bands, int32_t echoFlag,
                                    void* scratch);

#endif  // VOICE_ENHANCE_GUARD_AUDIO_VQE_VOICE_ECHO_GUARD_H

// The echo canceller of the up (capture) core: removes from every echo-
// cancelled microphone the far-end signal that the loudspeaker played and
// the microphones picked up again. It runs per 16 kHz band-0 frame in the
// short-time Fourier domain, after the pipeline's analysis and before the
// noise reduction stages:
//   - reference analysis, far-end history and bulk-delay estimation
//     (audio_vqe_voice_aec_delay.h);
//   - per microphone one or two echo-path units of partitioned NLMS and
//     Kalman filters, keeping the better output per bin
//     (audio_vqe_voice_aec_filter.h);
//   - the residual echo suppression with its detectors and talk states
//     (audio_vqe_voice_aec_post.h, audio_vqe_voice_aec_detect.h).
// Its state is one block provided by the core (never freed here); every
// per-frame temporary lives in the caller's scratch area.
#ifndef VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_H
#define VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_H

#include <cstdint>

#include "voice_enhance/api/audio_vqe_voice_frame.h"
#include "voice_enhance/api/audio_vqe_voice_param.h"

struct AudioVqeVoiceAecState;

// Per-frame interface tables. Band pointers are N + 2 float spectra except
// the references' time frames (H floats per band).
struct AudioVqeVoiceAecMicTable {
  const float* band[kAudioVqeVoiceMaxMics][kAudioVqeVoiceMaxBands];
  int32_t threeBand;  // 1: bands 1 and 2 are present too
};

struct AudioVqeVoiceAecRefTable {
  const float* time[kAudioVqeVoiceMaxRefs][kAudioVqeVoiceMaxBands];
  float* spec[kAudioVqeVoiceMaxRefs];  // receives each reference's own spectrum
};

struct AudioVqeVoiceAecOutTable {
  float* post[kAudioVqeVoiceMaxMics];   // a-posteriori error spectra
  float* prio[kAudioVqeVoiceMaxMics];   // a-priori error spectra
  float* upper[kAudioVqeVoiceMaxMics][2];  // bands 1 and 2 in the three-band layout
  float* timeOut;                       // H samples for microphone 0
  int16_t echoPresent;
  int16_t reserved16;
  int32_t reserved32;
};

struct AudioVqeVoiceAecIo {
  const AudioVqeVoiceAecMicTable* mic;
  AudioVqeVoiceAecOutTable* out;
  const AudioVqeVoiceAecRefTable* ref;
};

// Inputs the pipeline sets before each frame.
struct AudioVqeVoiceAecFrameInputs {
  int32_t scenarioType;
  int32_t musicMode;
  int32_t route;
  float zeroCrossingRate;
};

constexpr uint32_t kAudioVqeVoiceAecSideUp = 0;
constexpr uint32_t kAudioVqeVoiceAecSideDown = 1;
constexpr uint32_t kAudioVqeVoiceAecScratchBytes = 204800;
constexpr int32_t kAudioVqeVoiceAecMarkDelay = 101;

// State and scratch bytes for `param` on `side` (0 capture, 1 render: 0 and
// 0). Results: 0; -91 side above 1, -92 null record, -93 misaligned record,
// -94 / -95 null size pointers.
int32_t AudioVqeVoiceAecGetSize(const AudioVqeVoiceParam* param, uint32_t* stateBytes,
                                uint32_t* scratchBytes, uint32_t side);

// Lays the echo canceller out in `state` (at least the size reported; all
// of it is cleared here, so a flush may re-initialise in place) for the channel counts and FFT size of `param` and applies
// the built-in settings. Side 1 returns 0 at once. Results: 0; -96 side, -97
// / -98 record null / misaligned, -2 / -3 state null / misaligned, -7 more
// than 12 references, -8 no or more than 14 microphones, -9 more outputs
// than microphones.
int32_t AudioVqeVoiceAecInit(void* state, const AudioVqeVoiceParam* param, uint32_t side);

// Validates `aec` against the reference count and applies it with the
// channel counts of `param`; filter weights and trackers are kept, the
// Kalman uncertainties reset. With the echo cancellation switch of `param`
// off it returns 0 and changes nothing. A refused record leaves the old
// settings in force. Codes: -74 side, -70 / -72 state, -75 / -76 record, -71
// / -73 settings null / misaligned, -81 not initialised, -37 .. -68, -85,
// -86 a field out of range.
int32_t AudioVqeVoiceAecSetParam(void* state, const AudioVqeVoiceParam* param,
                                 const AudioVqeVoiceAecParam* aec, uint32_t side);

// Hands the pipeline's per-frame inputs to the echo canceller before
// AudioVqeVoiceAecApply: scenario type, music mode, route (route 1 outside
// scenario 3 raises the headset state to at least 1) and the zero-crossing
// rate of microphone 0. Ignored for a null or uninitialised state.
void AudioVqeVoiceAecSetFrameInputs(void* state, const AudioVqeVoiceAecFrameInputs* inputs);

// One frame (the processing thread of the core). `second` is unused. `io`
// names the spectra; `info` receives the echo canceller's status words;
// `scratch` holds at least kAudioVqeVoiceAecScratchBytes (8-byte aligned)
// and is overwritten.
// 0 or a negative code (-10/-11 state, -19 io, -20/-21/-22 tables, -23 time
// output, -24/-25 info, -26/-27 scratch, -81 magic, -18 guard, -28 layout,
// -12/-14/-16 entries missing).
int32_t AudioVqeVoiceAecApply(void* state, void* second, const AudioVqeVoiceAecIo* io,
                              AudioVqeVoiceFrameInfo* info, void* scratch);

// Scratch bytes one frame uses for FFT size 512 or 1,024 (at most
// kAudioVqeVoiceAecScratchBytes).
uint32_t AudioVqeVoiceAecScratchNeed(uint32_t fftSize);

#endif  // VOICE_ENHANCE_AEC_AUDIO_VQE_VOICE_AEC_H

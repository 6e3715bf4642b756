// Fixed-point speech-activity detector of the engine: a four-band energy and
// noise tracker (the SILK encoder's activity estimator) that rates each frame
// of 16-bit PCM with a speech activity, an SNR and per-band qualities.
//
// Voice detection and background-music detection (oxe_voice_detect) decide on
// its SNR value; the quality monitor's level records use it too. One state per
// signal; a state is used by one thread at a time. Nothing allocates.
#ifndef AUDIO_ENGINE_VQM_OXE_VAD_H
#define AUDIO_ENGINE_VQM_OXE_VAD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_VAD_BANDS 4
#define OXE_VAD_MAX_SAMPLES 480

typedef struct OXE_Vad_State {
  int32_t anaState[2];   // split stage 1 (full band)
  int32_t anaState1[2];  // stage 2
  int32_t anaState2[2];  // stage 3
  int16_t hpState;       // lowest band's high-pass memory
  int16_t reserved;
  int32_t lastSubfrEnergy[OXE_VAD_BANDS];
  int32_t nrgRatioSmthQ8[OXE_VAD_BANDS];
  int32_t noiseLevel[OXE_VAD_BANDS];
  int32_t invNoiseLevel[OXE_VAD_BANDS];
  int32_t noiseLevelBias[OXE_VAD_BANDS];
  int32_t counter;
} OXE_Vad_State;

typedef struct OXE_Vad_Output {
  int32_t activityQ8;   // 0..255
  int32_t snrQ7;        // SNR value in dB, Q7
  int32_t qualityQ15[OXE_VAD_BANDS];
  int32_t tiltQ15;
} OXE_Vad_Output;

// Zeroes and initialises the state; 0 (1 for a null state).
int32_t OXE_Vad_Init(OXE_Vad_State* state);

// One frame of `count` samples (a multiple of 8, at most 480) at any engine
// rate. 0; 1 for null arguments or a count that breaks the rule above (the
// output is then untouched).
int32_t OXE_Vad_GetSA(OXE_Vad_State* state, OXE_Vad_Output* out, const int16_t* samples,
                      int32_t count);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_VAD_H

// Howling (acoustic feedback) detection on the microphone signal.
//
// OXE_Howling_Detector rates each 8 or 10 ms frame: it brings the frame to
// 16 kHz, keeps 1.5 s of frames with their magnitude spectra, and calls a
// frame howling when one spectral peak dominates and the same spectrum keeps
// recurring at a fixed lag between 240 ms and 1.5 s (the loop delay of a
// loudspeaker feeding a microphone). Broadband or low-frequency-rich signals
// such as speech are rejected by the peak-dominance test.
//
// The engine side (HowlingUpDetect) counts howling frames in a window of the
// last 100 and, when 80 of them howl, raises event 30 once per episode; the
// flag re-arms when the count has dropped and 5 s have passed. When the voice
// enhancement's neural howling detection is on, the spectral path stands
// aside and NotifyHowlingUp forwards the enhancement's detections, at most one
// per 5 s.
//
// The detector is allocated once (HowlingInit); per frame nothing allocates.
// Detection runs on the capture thread; the switches may be set from any
// thread.
#ifndef AUDIO_ENGINE_VQM_OXE_HOWLING_DETECT_H
#define AUDIO_ENGINE_VQM_OXE_HOWLING_DETECT_H

#include <stdint.h>

#include "audio_engine/engine/oxe_audio_frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_HOWLING_MAX_SLOTS 187  // 1500 ms of 8 ms frames
#define OXE_HOWLING_FFT 256
#define OXE_HOWLING_FIR_TAPS 128
#define OXE_HOWLING_BINS 128       // bins 1..126 used
#define OXE_HOWLING_WINDOW 100
#define OXE_HOWLING_THRESHOLD 80
#define OXE_HOWLING_NOTIFY_ID 30

enum {
  OXE_HOWLING_ERR_RATE = -1,
  OXE_HOWLING_ERR_FRAME_MS = -2,
  OXE_HOWLING_ERR_NULL = -3,
  OXE_HOWLING_ERR_STRATEGY = -4
};

typedef struct OXE_Howling_Detector {
  int16_t history[OXE_HOWLING_FIR_TAPS];  // resampling filter input history
  float analysis[OXE_HOWLING_FFT];        // newest 16 kHz samples at the end
  float frames[OXE_HOWLING_MAX_SLOTS][OXE_HOWLING_FFT];
  float energy[OXE_HOWLING_MAX_SLOTS];
  float levelDb[OXE_HOWLING_MAX_SLOTS];
  float magnitude[OXE_HOWLING_MAX_SLOTS][OXE_HOWLING_BINS];
  float similarity[OXE_HOWLING_MAX_SLOTS][OXE_HOWLING_MAX_SLOTS];  // [slot][lag]
  float lagCount[OXE_HOWLING_MAX_SLOTS][2];
  float power[OXE_HOWLING_BINS];
  int32_t sampleRate;
  int32_t frameMs;
  int32_t lowBins;  // bins below this take part in the peak-dominance test
  int16_t prevSlot;
  int16_t slot;
  float periodicity;
  float peakToHarmonicDb;
  float flatness;
  float lowFlatness;
  float gain;  // output gain of the detection's ramp
} OXE_Howling_Detector;

// Allocates a detector (null when memory is short); free with
// OXE_Howling_Free.
OXE_Howling_Detector* OXE_Howling_Create(void);
void OXE_Howling_Free(OXE_Howling_Detector* detector);
// Clears the history for `rate` (8000, 16000, 32000 or 48000) and 8 or 10 ms
// frames: 1, or -1 bad rate, -2 bad frame length, -3 null.
int32_t OXE_Howling_Init(OXE_Howling_Detector* detector, int32_t rate, int32_t frameMs);
// Sets rate, frame length and strategy (0: low-bin count 12, 1: 4): 1, or
// -1, -2, -3 as above, -4 for an unknown strategy.
int32_t OXE_Howling_Config(OXE_Howling_Detector* detector, int32_t rate, int32_t frameMs,
                           int32_t strategy);
// Rates one frame of rate x frameMs / 1000 samples and writes it to `out`
// with the detector's gain ramp (down while howling, slowly back up after).
// `out` may be null. 1 howling, 0 not, -3 for a null detector or frame.
int32_t OXE_Howling_Detect(OXE_Howling_Detector* detector, const int16_t* frame, int16_t* out);

// Engine side.
// Creates and configures the detector for 10 ms frames and clears the window:
// 0, or 1 on failure (no detector then; detection stays inactive).
int32_t HowlingInit(int32_t sampleRate);
int32_t HowlingUninit(void);
// Direction non-zero is the uplink (the only direction analysed).
void OXE_Howling_SetCheckStatus(int32_t direction, int32_t enable);
void SetAiHowling(uint32_t enable);
// One 10 ms processed capture frame (mono 16-bit at the detector's rate).
void HowlingUpDetect(const OXE_AudioFrame* frame);
// Forwards a howling detection of the voice enhancement.
void NotifyHowlingUp(void* data);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_HOWLING_DETECT_H

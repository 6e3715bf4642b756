// Voice detection and background-music detection on top of the activity
// detector (oxe_vad). Both count "speech" frames (SNR value of at least
// 6.25 dB, entered after 160 ms and left after more than 160 ms below) in a
// sliding window of per-frame flags:
// - voice detection watches the processed microphone frames while the local
//   user is muted and tells the application once (event 34) when 80 of the
//   last 150 frames were speech, then stays quiet for 5 s;
// - music detection watches the shared background-music capture and reports
//   nearly continuous sound (event 51) when 400 of the last 600 frames were
//   speech-like, which speech with its pauses does not reach.
//
// The capture path's thread calls VoiceDetect / BGMVoiceDetect per 10 ms
// frame; the start and stop calls come from API threads. Each instance is
// guarded by its own lock; nothing allocates.
#ifndef AUDIO_ENGINE_VQM_OXE_VOICE_DETECT_H
#define AUDIO_ENGINE_VQM_OXE_VOICE_DETECT_H

#include <stdint.h>

#include "audio_engine/vqm/oxe_vad.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VOICEDETECT_RING_SIZE 1000
#define VOICEDETECT_NOTIFY_ID 34
#define BGMDETECT_NOTIFY_ID 51

typedef struct VoiceDetect_Info {
  uint8_t g_bStart;      // detection running
  uint8_t reinit;        // music instance: restart before the next frame
  OXE_Vad_State vad;
  OXE_Vad_Output vadOut;
  uint32_t warmupMs;
  uint8_t warmedUp;      // set after 1000 ms of input
  uint8_t inSpeech;
  uint32_t onsetMs;
  uint32_t offsetMs;
  uint32_t burstFrames;  // speech frames of the current burst
  int32_t windowCount;   // speech flags in the sliding window
  uint8_t ring[VOICEDETECT_RING_SIZE];
  int32_t writeIndex;
  int32_t readIndex;
  uint32_t notifyCount;  // voice instance only
  uint32_t msSinceNotify;
} VoiceDetect_Info;

// Clears `info`, initialises its detector and sets a window of the last
// `window` frames (1..999). 0, 1 for a null record or a bad window, 4 when the
// detector cannot be initialised.
int32_t VoiceDetect_InitRecord(VoiceDetect_Info* info, int32_t window);

// One frame of detection with onset and offset hangovers: 0; 1 null
// arguments; 2 rate not 8000, 16000 or 48000; 3 more than 480 samples (or a
// count the detector cannot split, not a multiple of 8).
int32_t VoiceDetect_Process(VoiceDetect_Info* info, const int16_t* samples, int32_t count,
                            int32_t rate);

// Voice detection on one processed capture frame (runs only while started).
void VoiceDetect(const int16_t* samples, uint32_t frameLen, uint32_t sampleRate);
// 0, or 4 when the detector cannot be initialised; nothing when running.
int32_t InitAndStartVoiceDetect(void);
void StopVoiceDetect(void);

// Music detection on one frame of the background-music capture, already at
// the processing rate (runs only while started).
void BGMVoiceDetect(const int16_t* samples, uint32_t frameLen, uint32_t sampleRate);
// (Re)starts music detection: 0, or 4.
int32_t InitAndStartBGMDetect(void);
// Asks the music detector to restart before its next frame (any thread).
void BGMDetect_RequestReinit(void);
void StopBGMDetect(void);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_VOICE_DETECT_H

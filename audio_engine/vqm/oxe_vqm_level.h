// Speech and noise levels of one measuring point of the audio path (the
// microphone, a channel's encoder input, a channel's decoder output, the mixed
// render signal). Each 10 ms frame is rated by the activity detector
// (oxe_vad); frames it calls speech (with 160 ms onset and offset hangovers)
// feed the speech averages, clearly quiet frames the noise averages. Every
// second the averages go into a ring of the last five 1-second values; every
// five seconds a report block is published for the quality monitor.
//
// Levels are dB relative to a full-scale 16-bit square wave and never below
// OXE_VQM_LEVEL_FLOOR, which also stands for "no value". One record per
// point, used by one thread at a time (the monitor copies the published
// values under its own lock). Nothing allocates.
#ifndef AUDIO_ENGINE_VQM_OXE_VQM_LEVEL_H
#define AUDIO_ENGINE_VQM_OXE_VQM_LEVEL_H

#include <stdint.h>

#include "audio_engine/vqm/oxe_vad.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_VQM_LEVEL_FLOOR (-90.31)
#define OXE_VQM_LEVEL_RING 5
// A frame below this level counts as a low-level (muted) frame.
#define OXE_VQM_LEVEL_LOW (-71.0)

// Results of the level functions.
#define OXE_VQM_LEVEL_OK 0
#define OXE_VQM_LEVEL_ERR_NULL 1
#define OXE_VQM_LEVEL_ERR_RATE 2
#define OXE_VQM_LEVEL_ERR_LENGTH 3
#define OXE_VQM_LEVEL_ERR_VAD 4

// What the record publishes every five seconds.
typedef struct OXE_VQMLevelReport {
  double dSpeechLevel;     // 5-second speech level
  double dNoiseLevel;      // 5-second noise level
  uint64_t ullLowFrames;   // frames below OXE_VQM_LEVEL_LOW, summed over all periods
  int32_t iAvgSnr;         // average SNR value (dB, Q7) of the last period
} OXE_VQMLevelReport;

typedef struct OXE_VQMPCMLevel {
  OXE_Vad_State vad;
  OXE_Vad_Output vadOut;
  OXE_VQMLevelReport report;
  double dFrameLevel;
  // Sums of frame levels and frame counts: running second, running five
  // seconds, whole life.
  double dSpeechSum1s, dSpeechSum5s, dSpeechSumLife;
  double dNoiseSum1s, dNoiseSum5s, dNoiseSumLife;
  uint32_t uiSpeechCnt1s, uiSpeechCnt5s, uiSpeechCntLife;
  uint32_t uiNoiseCnt1s, uiNoiseCnt5s, uiNoiseCntLife;
  double dSpeechAvg1s, dNoiseAvg1s, dSpeechAvg5s, dNoiseAvg5s;
  uint32_t uiOnsetMs, uiOffsetMs;
  uint8_t bInSpeech;
  uint8_t bWarmedUp;
  uint32_t uiWarmupMs;
  uint32_t uiFrameCount;
  int64_t llSnrSum;
  uint32_t uiSnrCount;
  uint32_t uiLowFrames;  // of the running five seconds
  uint32_t uiMs1s, uiMs5s;
  double adSpeechRing[OXE_VQM_LEVEL_RING];
  double adNoiseRing[OXE_VQM_LEVEL_RING];
  int32_t iRingIndex;  // next entry written, so also the oldest
  void* pResampler;    // converts this point's input to 16 kHz
  int32_t iResampleRate;
} OXE_VQMPCMLevel;

// Clears the record (levels at the floor) and initialises its detector. The
// record's resampler must have been closed by the caller. 0; 1 null; 4 the
// detector cannot be initialised.
int32_t OXE_VQMPCMLevel_Init(OXE_VQMPCMLevel* level);

// Measures one frame of `count` samples at `rate`: 0; 1 null; 2 rate not
// 8000, 16000 or 48000; 3 more than 480 samples, none, or a count the
// detector cannot split (not a multiple of 8). Nothing changes on an error.
int32_t OXE_VQMPCMLevel_Process(OXE_VQMPCMLevel* level, const int16_t* samples, int32_t count,
                                int32_t rate);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_VQM_OXE_VQM_LEVEL_H

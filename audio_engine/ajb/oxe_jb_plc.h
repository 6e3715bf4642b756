// The jitter buffer's own loss concealment, used when the buffer runs with
// PLC mode 1 (the receive stream normally lets the decoder conceal). It keeps
// 32.5 ms of played history followed by the samples still pending; good
// frames are appended (joined smoothly after a concealment, stretched a
// little while too few samples are pending), and a concealment request
// repeats the last pitch period with a falling gain. Each call hands out the
// oldest pending samples. Fixed buffers only; one state per jitter buffer,
// used under its lock.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_PLC_H
#define AUDIO_ENGINE_AJB_OXE_JB_PLC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_PLC_HISTORY 5400
#define OXE_JB_PLC_FADE 240
#define OXE_JB_PLC_GOOD 1
#define OXE_JB_PLC_CONCEAL 3
#define OXE_JB_PLC_GAIN_STEP 30

#define OXE_JB_PLC_ERR_NULL (-1)
#define OXE_JB_PLC_ERR_LENGTH (-2)  // good data not 10 or 20 ms, or no room
#define OXE_JB_PLC_ERR_TYPE (-3)
#define OXE_JB_PLC_ERR_GAP (-4)
#define OXE_JB_PLC_ERR_THRESHOLD (-5)
#define OXE_JB_PLC_ERR_RATE (-6)

typedef struct OXE_JB_Plc {
  int32_t iRate;
  int16_t asHist[OXE_JB_PLC_HISTORY];  // history, then the pending samples
  int32_t iHistLen;                    // 32.5 ms
  int32_t iPending;
  int32_t iThreshold;
  int32_t iRunFrames;  // cycles generated in the current run, 0 none
  int32_t iPeriod;
  int32_t iGain;  // Q15
  uint32_t uiRequests;
  uint32_t uiRandom;
  int16_t asFade[OXE_JB_PLC_FADE];
  int16_t asScratch[2 * 960 + 64];
} OXE_JB_Plc;

// Clears `plc` for `rate` with 35 ms of silence pending: 0, -1, -6.
int32_t OXE_JB_Plc_Init(OXE_JB_Plc* plc, int32_t rate);
// Type 1: appends `inLen` good samples of `in` (10 or 20 ms; `gap` 1 when
// they follow a timestamp gap) and hands out up to `inLen` samples. Type 3:
// conceals and hands out 5 ms (`in` unused). Writes at most `outRoom`
// samples to `out`, their count to *outLen. 0 or a code above.
int32_t OXE_JB_Plc_Process(OXE_JB_Plc* plc, const int16_t* in, int16_t* out, int32_t inLen,
                           int32_t* outLen, int32_t type, int32_t gap, int32_t outRoom);
// The buffer threshold in samples (at most 35 ms): 0, -1, -5.
int32_t OXE_JB_Plc_SetThreshold(OXE_JB_Plc* plc, int32_t samples);
int32_t OXE_JB_Plc_GetPending(const OXE_JB_Plc* plc);
int32_t OXE_JB_Plc_GetThreshold(const OXE_JB_Plc* plc);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_PLC_H

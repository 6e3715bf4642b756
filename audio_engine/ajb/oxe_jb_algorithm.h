// The jitter buffer's depth algorithm. For every stored packet it measures
// the packet's relative network delay (arrival spacing against timestamp
// spacing), smooths it, tracks the delay's range over 40-packet windows as
// the jitter, and with the delay estimator's peaks and current jitter keeps a
// target total delay (network delay plus buffering). From the target and the
// actual buffering it decides when the PCM processing should compress time.
//
// All delays are milliseconds; timestamps are converted with the rate of the
// shared timing record. One record per jitter buffer, guarded by its lock; no
// allocation after OXE_JB_Algm_Create.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_ALGORITHM_H
#define AUDIO_ENGINE_AJB_OXE_JB_ALGORITHM_H

#include <stdint.h>

#include "audio_engine/ajb/oxe_jb_configure.h"
#include "audio_engine/ajb/oxe_jb_estimate_jitter.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_ALGM_WINDOW 40
#define OXE_JB_ALGM_LARGE_JITTER 100
#define OXE_JB_ALGM_JITTER_RANGES 9

// Adjust decisions handed to the PCM processing.
enum { OXE_JB_ADJUST_NONE = 0, OXE_JB_ADJUST_COMPRESS = 2 };

typedef struct OXE_JB_Algm {
  double dSmoothDelay;  // 4294967295.0 until the first packet
  double dJitter;
  int32_t iTarget;
  int32_t iBlockDelay;
  int32_t iSavedTarget;
  uint32_t uiLastTs;
  uint32_t uiLastArrival;  // ms
  uint32_t uiFirstTs;
  int32_t iNetDelay;
  int32_t iWeightLow;   // per mille
  int32_t iWeightHigh;  // per mille
  int32_t iJitterWeight;  // per mille
  int32_t iStartUp;
  int32_t iMinBufDelayWin;
  int32_t iDecisionCnt;
  int32_t iSecondCnt;
  int32_t iWinCnt;
  int32_t iWinMax;
  int32_t iWinMin;
  int32_t iLastWinRange;
  int32_t iBlockFlag;
  int32_t iMinDelay;
  int32_t iParamMode;
  int32_t iLastBufDelay;
  uint16_t usSeq;        // of the packet being stored, set by the caller
  int32_t iPacketNum;    // stored packets, set by the caller
  int32_t iWindowsForLog;
  uint32_t auiJitterHist[OXE_JB_ALGM_JITTER_RANGES];
  int32_t aiLargeJitter[OXE_JB_ALGM_LARGE_JITTER];  // ascending
  int32_t iJitterMax;
  int32_t iJitter90;
  int32_t iJitter95;
  int32_t iJitter100;
  uint32_t uiWindowsDone;
  OXE_JB_Timing* pstTiming;
  OXE_JB_DelayEstimator stEstimator;
} OXE_JB_Algm;

// A zeroed record, or null. Freed with OXE_JB_Algm_Free (null accepted).
OXE_JB_Algm* OXE_JB_Algm_Create(void);
void OXE_JB_Algm_Free(OXE_JB_Algm* algm);
// Start values for a new stream, the minimum delay and peak-store limit
// included (OXE_JB_SetParams sets them again); `timing` is kept by pointer.
// 0, or -2.
int32_t OXE_JB_Algm_Init(OXE_JB_Algm* algm, OXE_JB_Timing* timing, uint32_t plcMode);
// Forgets every packet learnt from, as OXE_JB_Algm_Init does, but keeps what
// was set from outside the packets: the smoothing weights, the minimum delay,
// the parameter mode, the peak-store limit, the packet duration the PCM
// processing found and the time since the last packet. For a buffer that
// drops packets before playing them: the next update is the first packet.
void OXE_JB_Algm_Restart(OXE_JB_Algm* algm);
// Takes the target back to the current network delay and ends the block a
// delay spike began, keeping everything else learnt (the smoothed delay,
// the jitter, the decision's counters): for a spike that was no network's.
// The target rises again only with a new block.
void OXE_JB_Algm_ForgetSpike(OXE_JB_Algm* algm);
// Takes the target down to `level` (a network delay the stream has shown)
// when it is higher, ending the block a delay spike began and keeping
// everything else learnt; nothing before the first packet.
void OXE_JB_Algm_LowerTarget(OXE_JB_Algm* algm, int32_t level);
// The delay smoothing weights of `plcMode`.
void OXE_JB_Algm_SetPlcMode(OXE_JB_Algm* algm, uint32_t plcMode);
// Mode 1 takes the minimum delay and the peak-store limit from `record`;
// mode 0 sets the minimum delay to 0.
void OXE_JB_Algm_SetParams(OXE_JB_Algm* algm, uint32_t mode, const OXE_JB_SetParamsRecord* record);
void OXE_JB_Algm_GetParams(const OXE_JB_Algm* algm, uint32_t* mode,
                           OXE_JB_SetParamsRecord* record);
// Learns from one stored packet that arrived at `arrivalMs` with timestamp
// `ts`, while `pcmSamples` decoded samples wait for output. `decision` holds
// the current adjust decision and receives the new one; the packet's network
// delay, the target and the total delay (ms) are written to the outputs.
// Null outputs are accepted.
void OXE_JB_Algm_Update(OXE_JB_Algm* algm, uint32_t arrivalMs, uint32_t ts, int32_t pcmSamples,
                        uint32_t enJBMode, int32_t* decision, int32_t* netDelay, int32_t* target,
                        int32_t* totalDelay);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_ALGORITHM_H

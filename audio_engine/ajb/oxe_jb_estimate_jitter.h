// The jitter buffer's delay estimator: from every stored packet's relative
// network delay it learns how packets arrive (an inter-arrival histogram whose
// 95 % point is the base target, in packets), how far the delay ranges over
// the last 50 packets (the current jitter), and where delay peaks recur (two
// lists of peaks with their periods). The depth algorithm (oxe_jb_algorithm)
// feeds it and reads its verdict; the buffer's pulls advance its clocks.
//
// Everything lives in the record: no allocation after creation. Not
// thread-safe on its own; the owning jitter buffer's lock guards it.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_ESTIMATE_JITTER_H
#define AUDIO_ENGINE_AJB_OXE_JB_ESTIMATE_JITTER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_EST_HISTORY 50
#define OXE_JB_EST_HIST_BINS 65
#define OXE_JB_EST_PEAKS 8
#define OXE_JB_EST_SMALL_PEAK_LIMIT_MS 40000
#define OXE_JB_EST_PEAK_STORE_LIMIT_MS 10000
#define OXE_JB_EST_Q30 (1 << 30)

// Which peak list is active, as OXE_JB_DelayEstimate_GetPeak reports it.
enum { OXE_JB_PEAK_NONE = 0, OXE_JB_PEAK_LARGE = 1, OXE_JB_PEAK_SMALL = 2 };

typedef struct OXE_JB_Peak {
  int32_t iPeriod;  // ms since the previous peak, -1 for the first
  int32_t iHeight;  // rise, ms
  int32_t iDelay;   // network delay at the top, ms
} OXE_JB_Peak;

typedef struct OXE_JB_PeakList {
  OXE_JB_Peak astPeaks[OXE_JB_EST_PEAKS];  // oldest first
  int32_t iCount;
  int32_t iClock;   // ms since the last peak, -1 = none
  int32_t iActive;
} OXE_JB_PeakList;

typedef struct OXE_JB_DelayEstimator {
  int32_t iFirst;
  int32_t iRising;
  int32_t iLastDelay;
  int32_t iRise;
  int32_t iPacketDuration;  // ms
  int32_t aiHistRange[OXE_JB_EST_HISTORY];
  int32_t aiHistDelay[OXE_JB_EST_HISTORY];
  int32_t iHistCount;
  int32_t iHistNext;
  int32_t iCurJitter;
  int32_t iTimeSinceLastPacket;  // ms, -1 while not counting
  int32_t iLastArrivalInterval;  // ms
  uint16_t usLastSeq;
  uint32_t uiLastTs;
  int32_t iBaseTarget;  // packets
  int32_t aiInterArrival[OXE_JB_EST_HIST_BINS];  // Q30 probabilities
  int32_t iForgetFactor;  // Q15
  int32_t iPeakDelay;
  int32_t iPeakStoreLimit;  // ms
  OXE_JB_PeakList stLarge;
  OXE_JB_PeakList stSmall;
} OXE_JB_DelayEstimator;

// Empties the lists and history and sets the start values (current jitter 40,
// base target 2, packet duration 20 ms, peak-store limit 10000 ms).
void OXE_JB_DelayEstimate_Reset(OXE_JB_DelayEstimator* est);
// Learns from one stored packet: its network delay `delay` (ms), sequence
// number `seq`, timestamp `ts` and the stream's `rate`. The caller has set
// iLastArrivalInterval to the packet's arrival interval beforehand.
void OXE_JB_DelayEstimate_Update(OXE_JB_DelayEstimator* est, int32_t delay, uint16_t seq,
                                 uint32_t ts, uint32_t rate);
// Stores `peak` in `list` by the period rules (`limit` in ms): 0, or -1 when
// nothing could be stored.
int32_t OXE_JB_DelayEstimate_LayerPeakStore(OXE_JB_PeakList* list, int32_t limit,
                                            const OXE_JB_Peak* peak);
// Which list is active and the largest top-of-peak delay in it.
int32_t OXE_JB_DelayEstimate_GetPeak(const OXE_JB_DelayEstimator* est, int32_t* peakDelay);
// Advances the peak clocks and the time since the last packet by `ms` where
// they are counting; called once per 5 ms pull.
void OXE_JB_DelayEstimate_Tick(OXE_JB_DelayEstimator* est, int32_t ms);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_ESTIMATE_JITTER_H

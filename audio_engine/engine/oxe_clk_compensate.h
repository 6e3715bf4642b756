// The echo-reference buffer: the ring between the render chain, which writes
// every played 10 ms frame at the processing rate, and the capture chain,
// which reads the same number of samples per microphone frame as the echo
// canceller's far-end reference.
//
// The two chains run on different threads at their own pace. Once enough
// signal has accumulated (200 ms to begin, 300 ms to act), the first reads
// align the ring once so that what is read lags what is written by the
// device's output plus input latency; from then on reads and writes simply
// alternate. Before alignment every read returns silence. A write that does
// not fit empties the ring and alignment starts again; a read that finds too
// little returns silence (logged every 500th time).
//
// The ring also keeps statistics for OXE_Audio_GetClkBufStatistics. The
// render thread writes and "VARN_Process" reads; the ring's lock makes each
// copy and pointer update atomic, the monitor's lock guards the statistics
// against API readers. Instances are created, reset and freed under the
// processing chain's up and down locks.
#ifndef AUDIO_ENGINE_ENGINE_OXE_CLK_COMPENSATE_H
#define AUDIO_ENGINE_ENGINE_OXE_CLK_COMPENSATE_H

#include <stdint.h>

#include <atomic>

#include "audio_engine/utility/oxe_os.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_CLK_MODE_WRITE 0
#define OXE_CLK_MODE_READ 1
#define OXE_CLK_READ_BUFFER_BYTES 960
#define OXE_CLK_START_MS 200
#define OXE_CLK_ALIGN_MS 300
#define OXE_CLK_UNDERFLOW_LOG_EVERY 500
#define OXE_CLK_ERR (-1)

typedef struct OXE_ClkCompRing {
  int16_t* psStart;
  int16_t* psEnd;     // start + capacity
  uint32_t uiCapacity;  // samples
  uint32_t uiCount;     // samples stored
  int16_t* psRead;
  int16_t* psWrite;
  OXE_OS_CriticalSection* hLock;
} OXE_ClkCompRing;

typedef struct OXE_ClkCompMonitor {
  uint32_t uiWrites;   // render frames offered
  uint32_t uiReads;    // capture frames read after alignment
  uint32_t uiWindowTotal;
  uint32_t uiWindowFrames;
  uint32_t uiWindowAverage;
  int32_t iHighThreshold;  // ms
  int32_t iTarget;         // ms
  int32_t iLowThreshold;   // ms
  uint32_t uiWindowLength;
  uint32_t uiCurrentMs;
  uint32_t uiMaxMs;
  uint8_t ucResetMaxima;
  uint32_t uiPlayback;   // device latency at alignment, the target afterwards
  uint32_t uiRecording;  // device latency at alignment, 0 afterwards
  uint32_t uiMaxTarget;
  uint32_t uiUnderflows;
  uint32_t uiOverflows;
  uint32_t uiAdjustments;
  int32_t iLargestAdjust;
  int32_t iSmallestAdjust;
  int32_t iSumAdjust;
  uint32_t uiSecondAdjustments;
  uint32_t auiReserved[4];
  OXE_OS_CriticalSection* hLock;
} OXE_ClkCompMonitor;

typedef struct OXE_ClkComp {
  float fRatio;                // capture device rate / processing rate
  uint32_t uiSamples10ms;      // at the processing rate
  // Set by the capture side once it aligned; cleared by either side (the
  // render side when the ring overflows).
  std::atomic<uint8_t> ucAligned;
  uint32_t uiCaptureRate;
  uint32_t uiProcRate;
  int32_t iLatencyParam;       // 67 or 80, from the I/O unit module
  OXE_ClkCompMonitor* pstMonitor;  // may be null
  OXE_ClkCompRing* pstRing;
} OXE_ClkComp;

// Creates an instance with a ring of `frames` x (processing rate / 100)
// samples (the engine passes 100: one second). 0, or -1 (null out pointer,
// bad rate, allocation failure; *out null then). A failed monitor allocation
// leaves the instance without statistics.
int32_t OXE_CLK_Monitor_Init(OXE_ClkComp** out, uint32_t captureRate, uint32_t procRate,
                             uint32_t frames);
// Mode 0 writes `count` samples (render side); mode 1 reads `count` samples
// into `samples` (capture side; at most 480, the 960-byte buffer). Null
// instance or buffer: nothing.
void OXE_ClkComp_Apply(OXE_ClkComp* comp, int32_t mode, int16_t* samples, uint32_t count);
// Empties the ring, clears the statistics (not the thresholds) and the
// alignment, and the process-wide latency statistic.
void OXE_ClkComp_Reset(OXE_ClkComp* comp);
// Moves the read pointer by -delta samples (negative drops samples, positive
// reads samples again): 0, or -1 when the ring cannot give or take that many.
int32_t OXE_ClkComp_AdjustCircularBuf(OXE_ClkCompRing* ring, int32_t delta);
// The stored count, under the ring's lock.
int32_t OXE_ClkComp_GetBufSize(OXE_ClkCompRing* ring, uint32_t* count);
void OXE_ClkComp_Release(OXE_ClkComp* comp);

// The thresholds in effect (samples at the processing rate), for tests.
uint32_t OXE_ClkComp_GetStartThreshold(void);
uint32_t OXE_ClkComp_GetAlignThreshold(void);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_ENGINE_OXE_CLK_COMPENSATE_H

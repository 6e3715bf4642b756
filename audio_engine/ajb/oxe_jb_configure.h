// Records and arithmetic shared by every part of the jitter buffer: the
// initialisation record a receive stream keeps, the timing record that the
// packet store, the depth algorithm and the PCM processing all read and move,
// and the wrap-aware comparisons of RTP timestamps and sequence numbers.
//
// Times inside the buffer are sample counts at the stream's rate; the helpers
// here convert them to milliseconds. Timestamps wrap in 32 bits, and a stream
// whose 16 kHz timestamps were derived from a 48 kHz clock wraps at 2^32 / 3;
// both wraps are handled by OXE_JB_TimestampDif and OXE_JB_TimestampLater.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_CONFIGURE_H
#define AUDIO_ENGINE_AJB_OXE_JB_CONFIGURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Result codes of the jitter buffer.
#define OXE_JB_OK 0
#define OXE_JB_ERR_FAIL (-1)  // failure, or the packet was dropped
#define OXE_JB_ERR_NULL (-2)
#define OXE_JB_ERR_MODE (-3)
#define OXE_JB_ERR_DEPTH (-4)
#define OXE_JB_ERR_PLC_MODE (-7)
#define OXE_JB_ERR_REINIT (-8)  // SSRC change or re-initialisation needed
#define OXE_JB_ERR_NOT_INIT (-10)
#define OXE_JB_ERR_TOO_LATE (-12)

#define OXE_JB_MODE_STATIC 0
#define OXE_JB_MODE_ADAPTIVE 1
#define OXE_JB_MAX_INIT_DEPTH_MS 1000
#define OXE_JB_MAX_DELAY_MS 1500
#define OXE_JB_PT_COMFORT_NOISE 13
// Length of one output pull.
#define OXE_JB_PULL_MS 5

// The initialisation record kept by the receive stream.
typedef struct OXE_JB_Params {
  uint32_t enJBMode;   // 0 static, 1 adaptive
  int32_t initDepth;   // initial buffering, ms, at most 1000
  int32_t maxDelay;    // largest span of stored packets, ms, initDepth..1500
  uint32_t plcMode;    // 0 concealment by the decoder, 1 in the jitter buffer
} OXE_JB_Params;

// The record OXE_JB_SetParams takes beside its mode word.
typedef struct OXE_JB_SetParamsRecord {
  int32_t minDelay;         // ms; the depth algorithm's minimum delay (mode 1)
  int32_t reserved;
  int32_t peakStoreLimit;   // ms; the large-peak list's period limit (mode 1)
  uint32_t enableControlPlc;
  uint32_t plcContinueCount;
} OXE_JB_SetParamsRecord;

// Defaults of OXE_JB_Params.
void OXE_JB_Params_Default(OXE_JB_Params* params);

// Shared by the packet store, the depth algorithm and the PCM processing of
// one buffer; read and written only under the buffer's lock.
typedef struct OXE_JB_Timing {
  uint32_t uiPlayoutTs;       // timestamp of the next sample to be played
  int32_t iConcealAcc;        // samples concealed while stopped
  int32_t iPlayState;         // 0 stopped after running dry, 1 playing
  int32_t iSamplesPerPacket;  // 80, then the length of the last decoded packet
  int32_t iTsmRateLimit;      // compress limit in percent
  uint32_t uiSampleRate;
} OXE_JB_Timing;

// Sets the timing record up for `rate` (play state 1, limit 10 %, 80 samples
// per packet); the playout timestamp is left for the first stored packet.
void OXE_JB_Timing_Init(OXE_JB_Timing* timing, uint32_t rate);
// Samples to ms at `rate` (0 when the rate is below 1 kHz).
int32_t OXE_JB_SamplesToMs(int64_t samples, uint32_t rate);
// ms to samples at `rate`, saturating at the 32-bit range.
int32_t OXE_JB_MsToSamples(int32_t ms, uint32_t rate);

// a - b of two RTP timestamps as a signed 32-bit value; when `a` is just past
// the 2^32 / 3 wrap of a clock converted from 48 kHz to 16 kHz and `b` just
// before it, the distance is measured across that wrap.
int32_t OXE_JB_TimestampDif(uint32_t a, uint32_t b);
// 1 when timestamp `a` is later than `b`, across both wraps; else 0.
int32_t OXE_JB_TimestampLater(uint32_t a, uint32_t b);
// a - b of two sequence numbers with 16-bit wrap-around.
int32_t OXE_JB_SeqDif(uint16_t a, uint16_t b);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_CONFIGURE_H

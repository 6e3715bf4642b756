// The jitter buffer's PCM processing: turns due packets into a steady stream
// of 5 ms output blocks. Packets are decoded through the receive stream's
// decode entry into the decode area; from there 20 ms units (or the decoder's
// concealment of a missing packet) move into the TSM input, where the
// time-scale kernel (oxe_jb_tsm) shortens a unit whenever the depth algorithm
// asks for compression, within the timing record's rate limit; the result
// waits in the output area for the 5 ms pulls.
//
// The module plugs into the buffer through OXE_JB_PcmOps
// (OXE_JB_PcmPro_GetOps); every function then runs under the buffer's lock,
// on the render thread. All three PCM areas are inside the record: nothing is
// allocated after OXE_JB_PcmPro_Create.
#ifndef AUDIO_ENGINE_AJB_OXE_JB_PCM_H
#define AUDIO_ENGINE_AJB_OXE_JB_PCM_H

#include <stdint.h>

#include "audio_engine/ajb/oxe_jb.h"
#include "audio_engine/ajb/oxe_jb_plc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_PCM_AREA_SAMPLES 17280
// Room kept free before a write (the most one decode or concealment yields).
#define OXE_JB_PCM_WRITE_ROOM 5760
#define OXE_JB_PCM_NULL_WARN 50
// Audio levels at or below this mark active speech (not compressed).
#define OXE_JB_PCM_ACTIVE_LEVEL 94
// Notifications raised for decoded packets.
#define OXE_JB_NOTIFY_PACKET_DECODED 41
#define OXE_JB_NOTIFY_FIRST_DECODE 37

// What the PCM processing asks of the receive stream's decode entry
// (OXE_JB_DecodeFunc). A null payload with iLost 1 asks the decoder to
// conceal (Opus: the duration of its last packet).
typedef struct OXE_JB_DecodeRequest {
  int32_t iPayloadType;
  const uint8_t* pucPayload;
  int32_t iPayloadLen;
  int32_t iLost;
  int16_t* psOut;
  int32_t iOutCapacity;  // samples
  int32_t iFrameType;    // out: 1 for a normal frame
  int32_t iOutSamples;   // out
} OXE_JB_DecodeRequest;

// One PCM area: samples [iRead, iWrite) of asData are unread.
typedef struct OXE_JB_PcmArea {
  int16_t asData[OXE_JB_PCM_AREA_SAMPLES];
  int32_t iRead;
  int32_t iWrite;
} OXE_JB_PcmArea;

typedef struct OXE_JB_PcmProcess {
  OXE_JB_PcmArea stDec;
  OXE_JB_PcmArea stTsmIn;  // iRead trails iNext by the look-behind
  int32_t iTsmNext;        // next TSM input sample to hand on
  OXE_JB_PcmArea stOut;

  OXE_JB* pstJb;
  int32_t iChannel;  // for log lines and notifications
  uint32_t uiRate;
  uint32_t enJBMode;
  int32_t iDecodeUnit;  // samples; 0 conceal next, -1 flush the decode area
  int32_t iTsmUnit;     // samples; 0 hand everything on unchanged
  int32_t iLastPayloadType;
  int32_t iLastFrameType;
  int64_t llLastDecodedTs;  // -1 before the first decode
  int32_t iGapFlag;
  uint32_t enableControlPlc;
  uint32_t plcContinueCount;
  uint32_t uiNullCount;
  uint8_t ucAudioLevel;
  uint64_t ullLastUserId;
  int32_t iHaveUser;

  // Time-scale state.
  int32_t iPrimed;
  int32_t iTsmRateLimit;  // the limit last used
  uint32_t uiTsmProcessed;
  uint32_t uiTsmRemoved;
  uint32_t uiComprPercent;

  // Counters.
  uint32_t uiOutputSamples;
  uint32_t uiConcealedSamples;
  double dAveJBOutLossRate;
  uint32_t uiPlcCount;
  uint32_t uiPlcContinue;
  uint32_t uiTsmCount;
  uint32_t uiTsmDataSamples;
  uint32_t uiTsmStretchCount;
  // Packets' worth of concealment beyond the packets that went missing: the
  // playout stretched while a packet came late. And the samples concealed
  // since the last packet was taken.
  uint32_t uiStretchCount;
  uint32_t uiConcealedSinceTake;
  uint16_t usLastTakenSeq;  // valid once a packet was decoded (llLastDecodedTs >= 0)
  uint32_t uiTsmStretchSamples;
  // Of the samples removed, those cut from decoded silence (ShortenSilence)
  // since the last initialisation.
  uint32_t uiSilenceShortened;
  // And those taken from the talk by the time-scale kernel to give back the
  // start's delay (whole pitch periods), and the 20 ms units so shortened,
  // since the last initialisation.
  uint32_t uiStartTalkShortened;
  uint32_t uiStartTalkUnits;
  // The steps in which the delay goes (ShortenSilence, and the talk's
  // time-scaling in the start): the start's audio left to play after the
  // packets decoded since the last initialisation (samples; 0 once the
  // start is over), the samples decoded since the last silence shortened,
  // the samples given back in the pause playing now, and those given back
  // since the last packet was taken.
  int32_t iStartLeft;
  uint32_t uiDecodedSinceShortened;
  int32_t iGivenThisPause;
  int32_t iGivenSinceTake;
  // Whether the last decoded frame ended in sound (or it is not known).
  int32_t iEndedInSound;

  int16_t asTsmScratch[OXE_JB_PCM_WRITE_ROOM];
  // The jitter buffer's own concealment (PLC mode 1).
  OXE_JB_Plc stPlc;
} OXE_JB_PcmProcess;

// A new zeroed record (null when memory runs out). Render thread or set-up.
OXE_JB_PcmProcess* OXE_JB_PcmPro_Create(void);
// Logs the concealment and time-scale totals and frees the record. Null ok.
void OXE_JB_PcmPro_Destroy(OXE_JB_PcmProcess* pcm);
// The operation table that installs `pcm` into a buffer (OXE_JB_SetPcmProcess).
OXE_JB_PcmOps OXE_JB_PcmPro_GetOps(OXE_JB_PcmProcess* pcm);

// The channel number used in log lines and notifications.
void OXE_JB_PcmPro_SetChannel(OXE_JB_PcmProcess* pcm, int32_t channel);
// (Re)initialises for `jb`'s current rate: 0, or -1.
int32_t OXE_JB_PcmPro_Init(OXE_JB_PcmProcess* pcm, OXE_JB* jb, uint32_t enJBMode);
// Fills the output area until it holds 5 ms: 0, or -1 on a decode,
// concealment or kernel failure.
int32_t OXE_JB_PcmPro_FillOutput(OXE_JB_PcmProcess* pcm, OXE_JB* jb);
// Moves up to `samples` samples of the output area into `data`; *got (may be
// null) receives the count.
void OXE_JB_PcmPro_ReadOutput(OXE_JB_PcmProcess* pcm, int16_t* data, int32_t samples, int32_t* got);
// Decodes `packet` (or, null, lets the decoder conceal) into the decode area.
int32_t OXE_JB_PcmPro_DecodePacket(OXE_JB_PcmProcess* pcm, OXE_Packet* packet);
// Type 1 conceal one frame, 2 move the whole decode area, 3 move 20 ms from
// the decode area into the TSM input; `plcMode` 0 conceals with the decoder,
// 1 passes everything through the buffer's own concealment (oxe_jb_plc).
// 0, 1 on a decoder failure, -1 otherwise.
int32_t OXE_JB_PcmPro_PlcApply(OXE_JB_PcmProcess* pcm, int32_t type, uint32_t plcMode);
// Moves TSM input to the output area: mode 1 everything unchanged, mode 2 one
// 20 ms unit, compressed when `decision` is OXE_JB_ADJUST_COMPRESS and the
// rate limit allows. 0, or -1 on a kernel failure (the unit is copied).
int32_t OXE_JB_PcmPro_TsmWrite(OXE_JB_PcmProcess* pcm, int32_t decision, int32_t mode);
// Folds a period's output loss rate into the running average and sets the
// own concealment's buffer threshold from it.
void OXE_JB_PcmPro_ComputeAveJBLR(OXE_JB_PcmProcess* pcm, double jbOutLossRate);
// Samples held: decode area + TSM input (still to hand on) + output area.
int32_t OXE_JB_PcmPro_SamplesHeld(const OXE_JB_PcmProcess* pcm);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_PCM_H

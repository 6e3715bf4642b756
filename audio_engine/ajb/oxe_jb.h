// The adaptive jitter buffer of one receive stream. The packet-distribution
// thread stores received packet records (OXE_JB_AddPacket); the render thread
// checks the buffer before each 5 ms pull (OXE_JB_CheckBufStatus) and pulls
// 5 ms of PCM (OXE_JB_GetPcmData). Inside, the packet store
// (oxe_jb_packet_manage) orders packets and drops the unusable ones, the depth
// algorithm (oxe_jb_algorithm) tracks network delay and jitter to set the
// target delay and the compress decision, and the PCM processing turns due
// packets into output: it is reached through OXE_JB_PcmOps, which the PCM
// processing module installs; without it the buffer hands out silence.
//
// Every entry takes the buffer's recursive lock for its whole work, so the
// entries may be called from different threads. Storage is created once by
// OXE_JB_Create; storing and pulling allocate nothing (packet records come
// from the receive pool and return to it).
#ifndef AUDIO_ENGINE_AJB_OXE_JB_H
#define AUDIO_ENGINE_AJB_OXE_JB_H

#include <stdint.h>

#include "audio_engine/ajb/oxe_jb_algorithm.h"
#include "audio_engine/ajb/oxe_jb_configure.h"
#include "audio_engine/ajb/oxe_jb_packet_manage.h"
#include "audio_engine/utility/oxe_os.h"
#include "audio_engine/utility/oxe_packet_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_JB_ZERO_BLOCK 240
#define OXE_JB_REINIT_PULLS 200
#define OXE_JB_MAX_TOO_LATE_RUN 14
#define OXE_JB_MAX_STORED 19

typedef struct OXE_JB OXE_JB;

// The receive stream's decode entry; the request's layout belongs to the
// receive stream and the PCM processing.
typedef int32_t (*OXE_JB_DecodeFunc)(void* owner, void* request);

// Counters the PCM processing keeps for the loss statistics.
typedef struct OXE_JB_PcmCounts {
  uint32_t uiOutputSamples;     // of the current period (starts at 1)
  uint32_t uiConcealedSamples;  // of the current period
  uint32_t uiPlcCount;
  uint32_t uiTsmCount;
  uint32_t uiStretchCount;
} OXE_JB_PcmCounts;

// The PCM processing as the buffer sees it. Every function runs under the
// buffer's lock on the render thread (SamplesHeld also on the distribution
// thread); `pcm` is the module's own record.
typedef struct OXE_JB_PcmOps {
  // (Re)initialises for a new stream in `enJBMode`: 0, or -1.
  int32_t (*pfnInit)(void* pcm, OXE_JB* jb, uint32_t enJBMode);
  // Fills the output area until it holds one 5 ms pull (decode, conceal,
  // compress): 0, or -1 on a decode, concealment or kernel failure.
  int32_t (*pfnFillOutput)(void* pcm, OXE_JB* jb);
  // Samples ready in the output area.
  int32_t (*pfnOutputSamples)(void* pcm);
  // Moves `samples` from the output area to `data`.
  void (*pfnReadOutput)(void* pcm, int16_t* data, int32_t samples);
  // Decoded samples waiting anywhere in the processing.
  int32_t (*pfnSamplesHeld)(void* pcm);
  void (*pfnGetCounts)(void* pcm, OXE_JB_PcmCounts* counts);
  // Ends a statistics period: the period's output loss rate feeds the
  // processing's average and the period counters restart.
  void (*pfnEndPeriod)(void* pcm, double jbOutLossRate);
  void* pcm;
} OXE_JB_PcmOps;

// Statistics handed out by OXE_JB_GetStat.
typedef struct OXE_JB_Stat {
  int32_t iLastBufDelay;  // ms
  int32_t iMaxBufDelay;
  int32_t iMeanBufDelay;
  int64_t llSumBufDelay;
  uint32_t uiBufDelayCount;
  int32_t iCurPacketNum;
  int32_t iMaxPacketNum;
  uint32_t uiMaxTooLateRate;  // percent
  uint32_t uiTotalLossRate;   // percent
  // Share of the last period's output that was concealed (percent): what the
  // listener missed, whether the packet was lost, late or never waited for.
  uint32_t uiOutLossRate;
  uint32_t uiCumLossRatio;    // percent
  int32_t iCumLostNum;
  uint32_t uiJBDroppedNum;
  uint32_t uiPlcCount;
  uint32_t uiTsmCount;
  // Concealments that played before a packet which then came late: the
  // playout stretched by one packet instead of losing one.
  uint32_t uiStretchCount;
  uint32_t uiTooLateCount;   // packets dropped for arriving after their playout time
  int32_t iTargetBufDelay;   // ms of buffering the depth algorithm aims at (last packet)
  int32_t iSamplesPerPacket;
  uint32_t auiJitterHist[OXE_JB_ALGM_JITTER_RANGES];
  int32_t iJitter90;
  int32_t iJitter95;
  int32_t iJitter100;
} OXE_JB_Stat;

// A new buffer with its lock, timing record, packet store and depth
// algorithm: 0 and *out, or -1 (nothing kept) / -2 for a null out.
int32_t OXE_JB_Create(OXE_JB** out);
// Releases every stored packet to its pool and frees the buffer. Null ok.
void OXE_JB_Destroy(OXE_JB* jb);
// The owning receive stream and its decode entry.
int32_t OXE_JB_SetDecodeCallback(OXE_JB* jb, void* owner, OXE_JB_DecodeFunc decode);
void* OXE_JB_GetOwner(OXE_JB* jb);
OXE_JB_DecodeFunc OXE_JB_GetDecodeFunc(OXE_JB* jb);
// Installs the PCM processing (copied; null removes it).
int32_t OXE_JB_SetPcmProcess(OXE_JB* jb, const OXE_JB_PcmOps* ops);
// Channel number used in log lines and the codec kind used by the loss
// statistics (1 Opus).
void OXE_JB_SetChannel(OXE_JB* jb, int32_t channel, int32_t codecIsOpus);

// Validates `params` and (re)initialises the buffer for `rate`: 0, -2 null,
// -3 mode, -4 depth or span, -7 PLC mode, -1 PCM processing failure. The
// received-packet count survives when `keepCount` is 1.
int32_t OXE_JB_Init(OXE_JB* jb, const OXE_JB_Params* params, uint32_t rate, int32_t keepCount);
// Mode word 0 or 1 with the depth-algorithm values of `record`: 0 or -2.
int32_t OXE_JB_SetParams(OXE_JB* jb, uint32_t mode, const OXE_JB_SetParamsRecord* record);
int32_t OXE_JB_GetParams(OXE_JB* jb, OXE_JB_Params* params);

// Stores one received packet record; the buffer owns it afterwards whatever
// the result. 0 for every packet of the current SSRC (stored or dropped and
// counted), -8 for the first packet of a new SSRC (the caller re-initialises),
// -2 null, -10 not initialised. Writes the packet's network, target and total
// delay into it when stored. Distribution thread.
int32_t OXE_JB_AddPacket(OXE_JB* jb, OXE_Packet* packet);
// Run before each pull: 0, -10 not initialised, -8 re-initialisation needed
// (a run of packets too late for the playout, or packets piling up that no
// take asks for), -1 when the PCM processing failed (the next packet is then
// forced).
int32_t OXE_JB_CheckBufStatus(OXE_JB* jb);
// 5 ms of PCM into `data` (room for 5 ms at the rate, at most 240 samples),
// their count in *samples: 0, -2, -10. Silence while the output runs short.
int32_t OXE_JB_GetPcmData(OXE_JB* jb, int16_t* data, int32_t* samples);

// Takes the oldest due packet for the PCM processing (see OXE_JB_PM_GetPacket):
// 0 and *packet (the caller releases it after decoding), or 1 when none is
// due. A taken packet restarts the count of pulls without decoding. When the
// first packet is taken, a burst held beyond the initial depth (audio that
// came faster than it plays) is dropped first (the oldest), and the depth
// algorithm starts again from the oldest packet kept; audio that came at its
// pace and waited for a late first pull is kept. When the oldest lies beyond a gap, the part of the
// gap that would leave the buffer holding more than the depth algorithm aims at once the oldest
// plays is skipped (OXE_JB_PM_SkipGap): the audio held plays, none of it is dropped.
int32_t OXE_JB_TakePacket(OXE_JB* jb, OXE_Packet** packet);
// Samples the buffer holds beyond what it aims at, as the packet last taken
// for decoding shows it: how long it waited and the decoded audio ahead of
// it (its real buffering delay, JBAdjustStatistcs), less the depth
// algorithm's target buffering with a margin of 15 ms above it; 0 when it
// waited no longer. The PCM processing gives that much of the
// packet's silence back (render thread, under the lock). While the buffer
// is beyond its aim the render's pulls are timed (their uneven pace raises
// the aim), and it answers 0 until 200 ms of pulls have been timed since
// the start.
int32_t OXE_JB_SamplesBeyondAim(OXE_JB* jb);
// Records the buffering statistics of a packet taken for decoding and hands
// its timestamp and the buffered time to the delay monitor.
void JBAdjustStatistcs(OXE_JB* jb, const OXE_Packet* packet);

// Closes a statistics period for `channel`.
int32_t OXE_JB_ComputeStatInfo(OXE_JB* jb, uint32_t channel);
int32_t OXE_JB_GetStat(OXE_JB* jb, OXE_JB_Stat* stat);
int32_t OXE_JB_ResetStat(OXE_JB* jb);

int32_t OXE_JB_GetPacketNum(OXE_JB* jb);
uint32_t OXE_JB_GetSampleRate(OXE_JB* jb);
// The playout timestamp into *ts: 0, or -2 / -10.
int32_t OXE_JB_GetPlayoutTs(OXE_JB* jb, uint32_t* ts);
int32_t OXE_JB_SetPlcMode(OXE_JB* jb, uint32_t plcMode);
int32_t OXE_JB_GetPlcMode(OXE_JB* jb, uint32_t* plcMode);

// Read-only views for the PCM processing and tests; valid while the buffer
// lives. Use under the buffer's lock (OXE_JB_Lock / OXE_JB_Unlock).
OXE_JB_Timing* OXE_JB_GetTiming(OXE_JB* jb);
OXE_JB_PacketStore* OXE_JB_GetStore(OXE_JB* jb);
OXE_JB_Algm* OXE_JB_GetAlgm(OXE_JB* jb);
int32_t OXE_JB_GetAdjustDecision(OXE_JB* jb);
// The concealment control values last given to OXE_JB_SetParams.
void OXE_JB_GetPlcControl(OXE_JB* jb, uint32_t* enableControlPlc, uint32_t* plcContinueCount);
void OXE_JB_Lock(OXE_JB* jb);
void OXE_JB_Unlock(OXE_JB* jb);
// Runs `call(user)` for a call out of the engine (the decode callback's
// hooks, a notice), with the buffer's lock left when the calling thread is
// inside the PCM processing's fill (which holds it once, by the status
// check), and takes the lock again before it returns. The buffer may change
// meanwhile: a packet may come, and it may start again. 1 when it did not
// start again, 0 when it did (what the caller was doing for it is then no
// longer wanted). Outside a fill the call is made as it stands.
int32_t OXE_JB_CallWithLockLeft(OXE_JB* jb, void (*call)(void*), void* user);

#ifdef __cplusplus
}
#endif

#endif  // AUDIO_ENGINE_AJB_OXE_JB_H

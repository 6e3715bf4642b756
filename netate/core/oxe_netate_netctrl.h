// Bandwidth and redundancy control of one network-adaptation core instance
// (send side of an audio stream). From the receiver's short-term loss reports
// ("S" feedback, one per window of 50 sequence numbers), the send rate the
// sender measured over the same window and the block times some peers carry,
// it chooses the Opus encoder's bit rate and packet size and the RED depth
// the redundancy module uses (core/oxe_redundancy.h).
//
// The record lives inside the core instance (core/oxe_netate.h) and is
// zero-initialised with it; nothing here allocates. Calls are serialised by
// the send front's mutex (received RTCP path); only the needed redundancy is
// read from the packing path on the engine's send thread, hence atomic.
//
// Results are the core's codes (netate/netate_codes.h): OXE_NETATE_OK,
// ERR_FAIL, ERR_PARAM (also an empty average), ERR_NULL, ERR_CODEC
// (unsupported codec or no send information), ERR_SET_CODEC and
// ERR_GET_CODEC.
#ifndef NETATE_CORE_OXE_NETATE_NETCTRL_H
#define NETATE_CORE_OXE_NETATE_NETCTRL_H

#include <stdint.h>

#include <atomic>

#include "netate/core/oxe_netate_nmi.h"
#include "netate/core/oxe_netate_params.h"
#include "netate/netate_codes.h"

#define OXE_NETCTRL_LADDER_STEPS 10
#define OXE_NETCTRL_SEND_RING 10
#define OXE_NETCTRL_LOSS_RING 20
#define OXE_NETCTRL_LAST_REPORTS 5
#define OXE_NETCTRL_CATEGORIES 10
#define OXE_NETCTRL_MAX_LEVEL 6
#define OXE_NETCTRL_INITIAL_LEVEL 5

// The last five short-term reports for the statistics, oldest at ucIndex.
// Loss stays in per mille (the receive front divides it by 10), so it needs
// 16 bits; redundancy levels and burst counts are bytes.
typedef struct OXE_NETATE_LOSS_HISTORY {
  uint16_t ausLoss[OXE_NETCTRL_LAST_REPORTS];
  uint8_t aucRed[OXE_NETCTRL_LAST_REPORTS];
  uint8_t aaucBursts[OXE_NETCTRL_LAST_REPORTS][OXE_NETCTRL_CATEGORIES];  // lengths 1..10
  uint8_t ucIndex;                                                       // next entry written, 0..4
} OXE_NETATE_LOSS_HISTORY;

typedef struct OXE_NETATE_NETCTRL_STRU {
  // Codec access.
  OXE_NETATE_SET_CODEC_FN pfnSetCodec;
  OXE_NETATE_GET_CODEC_FN pfnGetCodec;
  void* pvCodecUser;
  // Stored parameters and the codec's sampling rate as last read.
  OXE_NETATE_PARAMS_STRU stParams;
  int32_t iSampleFreq;
  uint8_t ucEnabled;
  // Loss of the last five reports, their average and the smallest average.
  int32_t aiLast5[OXE_NETCTRL_LAST_REPORTS];
  uint32_t uiLast5Count;
  int32_t iLast5Avg;
  int32_t iMinLast5Avg;
  uint8_t ucHasLast5Avg;
  // Send rates measured per window, written by the packing path and read by
  // the received-RTCP path: each entry is one word, bit 48 valid, bits 47-32
  // the window's last sequence number, bits 31-0 bytes per second.
  std::atomic<uint64_t> aullSend[OXE_NETCTRL_SEND_RING];
  uint32_t uiSendIndex;  // packing path only
  // Latest short-term table and the burst totals since the start.
  OXE_NMI_PAIR astTable[OXE_NMI_PAIRS];
  uint32_t auiBurstTotal[OXE_NETCTRL_CATEGORIES];
  uint32_t uiBurstSum;
  uint32_t uiBurstSumLogged;
  int32_t iCurLoss;
  uint64_t ullLossSum;
  uint32_t uiReports;
  int32_t aiLossRing[OXE_NETCTRL_LOSS_RING];
  uint32_t uiLossRingIndex;
  // Control state.
  int32_t iLevel;
  int8_t cLastOut;
  int8_t cAccOut;
  uint8_t ucBlockSeen;
  uint8_t ucExpectedSet;
  uint16_t usExpectedEnd;
  uint16_t usPrevEnd;
  uint64_t ullRateAcc;
  int64_t llLossAcc;
  uint32_t uiAccCount;  // samples in the two accumulators
  uint32_t uiBwLogCount;
  uint32_t uiRedLogCount;
  // Redundancy state.
  std::atomic<uint32_t> uiNeededRed;
  int32_t iLongRed;
  int32_t iLongLevel;  // smoothed level x 100
  uint8_t ucBottom;
  uint8_t ucRedNeeded;
  int32_t iHopeRate;  // bytes per second
  // Delay.
  int32_t iCurDelay;
  int32_t iAvgDelay;
  uint32_t uiDelayReductions;
  // Block processing.
  uint32_t uiLastBlockTime;
  uint8_t ucBlockTimeSet;
  uint32_t uiBlockCount;
  int32_t iBlockPenalty;
  OXE_NETATE_LOSS_HISTORY stHistory;
  int32_t iVersion;
  int32_t iLowIndex;
  int32_t iHighIndex;
  // Loss-level policies of feedback versions 30 and 31.
  uint8_t ucNewAvg;                      // a five-report average not yet acted on
  uint8_t ucLastReduceOk;                // the previous rate reduction succeeded
  int32_t iPolicyLevel;                  // level of the previous average
  std::atomic<uint32_t> uiLastSentRate;  // bytes per second of the newest send window
} OXE_NETATE_NETCTRL_STRU;

// A codec change asked for by the loss-level policies and the delay step.
typedef struct OXE_NETATE_CODEC_REQ {
  int32_t iLevel;
  int32_t iLowerSteps;  // ladder steps down; OXE_NETCTRL_LOWEST: lowest rate, 60-ms packets
  int32_t iRaiseSteps;  // steps up (0 with ucRaise: straight to the affordable step)
  uint8_t ucRaise;
  uint8_t ucCheckSent;  // raise only when 0.8 x the hoped-for rate was really sent
} OXE_NETATE_CODEC_REQ;

#define OXE_NETCTRL_LOWEST 255

#ifdef __cplusplus
extern "C" {
#endif

// Sets the defaults into a zero-initialised record (control level 5).
void OXE_NetATE_NetCtrl_Init(OXE_NETATE_NETCTRL_STRU* ctrl);
// Releases nothing the record holds apart from logging its end.
void OXE_NetATE_NetCtrl_Delete(OXE_NETATE_NETCTRL_STRU* ctrl);
void OXE_NetATE_NetCtrl_RegCodec(OXE_NETATE_NETCTRL_STRU* ctrl, OXE_NETATE_SET_CODEC_FN set,
                                 OXE_NETATE_GET_CODEC_FN get, void* user);

// Mode other than 1 disables the control (OK). Mode 1 checks, corrects and
// stores the parameters and moves the codec into the allowed range: OK,
// ERR_PARAM, ERR_CODEC, ERR_SET_CODEC or ERR_GET_CODEC.
int32_t OXE_NetATE_NetCtrl_SetParams(OXE_NETATE_NETCTRL_STRU* ctrl,
                                     const OXE_NETATE_PARAMS_STRU* params);
// Every "S" report: the 20-pair table and the window's total loss (per mille).
void OXE_NetATE_NetCtrl_PutNetModelInfo(OXE_NETATE_NETCTRL_STRU* ctrl, const OXE_NMI_PAIR* table,
                                        int32_t totalLoss);
// The control step after a report: version, reported window end, the last
// sequence number sent. OK when disabled or nothing was due.
int32_t OXE_NetATE_NetCtrl_Step(OXE_NETATE_NETCTRL_STRU* ctrl, int32_t version, uint16_t windowEnd,
                                uint16_t lastSent);
// Rate decision for the reported window: *output in -3..+1.
int32_t OXE_NetAT_NetCtrl_BandWidthCtrl(OXE_NETATE_NETCTRL_STRU* ctrl, uint16_t windowEnd,
                                        uint16_t lastSent, int32_t* output);
// Codec and redundancy change for an output of -3..+1.
int32_t OXE_NetATE_NetATE_NetCtrl_SetCodecAndRed(OXE_NETATE_NETCTRL_STRU* ctrl, int32_t output);
// Long-term redundancy estimate from the latest table.
void OXE_NetATE_NetCtrl_LongTermRed(OXE_NETATE_NETCTRL_STRU* ctrl);
// Records the send rate of a closed send window.
void OXE_NetATE_NetCtrl_PutSendRate(OXE_NETATE_NETCTRL_STRU* ctrl, uint32_t rate,
                                    uint16_t windowEnd);
// The depth the redundancy module should use (any thread).
uint32_t OXE_NetATE_NetCtrl_GetNeededRed(const OXE_NETATE_NETCTRL_STRU* ctrl);
// The peer's feedback version; above 26 the largest depth becomes at most 3.
void OXE_NetATE_NetCtrl_SetVersion(OXE_NETATE_NETCTRL_STRU* ctrl, int32_t version);
// One-way delay in ms; values above 100000 are ignored. OK, ERR_PARAM for a
// negative delay, or the codec step's code.
int32_t OXE_NetATE_NetCtrl_SetNetDelay(OXE_NETATE_NETCTRL_STRU* ctrl, int32_t delayMs,
                                       int32_t version);
// A received block time (ms) at time `now`: the codec step's code.
int32_t OXE_NetATE_NetCtrl_BlockProc(OXE_NETATE_NETCTRL_STRU* ctrl, int32_t blockTime,
                                     uint32_t now);
// Reads the codec: OK or ERR_GET_CODEC (logged).
int32_t OXE_NetATE_NetCtrl_GetCodecInfo(OXE_NETATE_NETCTRL_STRU* ctrl, OXE_SendCodecInfo* codec);
// Appends the latest report to the statistics history.
void OXE_NetATE_NetCtrl_RecordHistory(OXE_NETATE_NETCTRL_STRU* ctrl);

// Applies (apply 1) or only evaluates a policy request against the budget of
// the maximum bit rate: OK, OXE_NETCTRL_AT_FLOOR, ERR_FAIL (not opus),
// ERR_CODEC, ERR_SET_CODEC or ERR_GET_CODEC.
int32_t OXE_NETATE_CODEC_Control(OXE_NETATE_NETCTRL_STRU* ctrl, const OXE_NETATE_CODEC_REQ* req,
                                 int32_t apply);
// Level 0..5 of a five-report average loss (per mille).
int32_t OXE_NetATE_NetCtrl_LossLevel(int32_t averageLoss);

// Ladder of the sampling rate (10 steps) or null for other rates.
const int32_t* OXE_NetATE_NetCtrl_Ladder(int32_t sampleFreq);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_CORE_OXE_NETATE_NETCTRL_H

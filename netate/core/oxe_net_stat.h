// Network statistics of one network-adaptation front (OXE_NETSTAT_STRU).
//
// On the receive side the record counts RTP packets as they come off the
// network, before redundancy recovery and reordering: loss from sequence
// numbers, interarrival jitter in ms, a histogram of sequence gaps, the longest
// run of lost packets and a burst tracker over the last 250 frames of 20 ms.
// A second histogram counts the gaps left after recovery. On the send side it
// counts packets and payload octets for the sender report. The RTP session
// (rtp/oxe_rtp_session.h) reads it for report blocks and sender info.
//
// The record has no lock of its own: its owner serialises updates and reads.
// Every operation is constant work on the fixed record and never allocates.
#ifndef NETATE_CORE_OXE_NET_STAT_H
#define NETATE_CORE_OXE_NET_STAT_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/netate_statistics.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_NETSTAT_BURST_SLOTS 16
#define OXE_NETSTAT_BURST_WINDOW 250

typedef struct OXE_NETSTAT_BURST_SLOT {
  uint32_t uiStart;
  uint32_t uiEnd;
  uint32_t uiLost;
} OXE_NETSTAT_BURST_SLOT;

typedef struct OXE_NETSTAT_BURST_STRU {
  OXE_NETSTAT_BURST_SLOT astSlot[OXE_NETSTAT_BURST_SLOTS];
  uint32_t uiRecvRun;     // frames received since the last lost one
  uint32_t uiSavedStart;  // what the slot gets back when its loss makes no burst
  uint32_t uiSavedCount;
  uint16_t usSlot;  // 0..15
  uint8_t ucBurstOpen;
  uint32_t uiPos;  // number of the last frame counted
} OXE_NETSTAT_BURST_STRU;

typedef struct OXE_NETSTAT_STRU {
  uint32_t uiRecvPackets;
  uint32_t uiRecvBytes;
  int32_t iCumLost;
  uint32_t uiFraction;  // x 256, last period
  uint32_t uiMeanLoss;  // x 256
  uint16_t usBaseSeq;
  uint16_t usLastSeq;
  uint32_t uiRecvPrior;
  uint32_t uiExpectedPrior;
  uint32_t uiWrapCount;
  uint16_t usHighestSeq;
  uint32_t uiRecvSsrc;
  uint32_t uiSentPackets;
  uint32_t uiSentOctets;
  uint32_t uiSendSsrc;
  uint32_t uiLastArrival;
  uint32_t uiLastTs;
  float fJitter;
  float fJitterMaxReported;
  float fJitterMaxCurrent;
  int32_t iRecvRate;
  uint32_t auiNetHistogram[NETATE_HISTOGRAM_SIZE];
  uint32_t uiMaxRunSinceRead;
  uint32_t uiMaxRunTotal;
  uint32_t uiRecoveredFirst;
  uint16_t usRecoveredLastSeq;
  uint32_t auiRecoveredHistogram[NETATE_HISTOGRAM_SIZE];
  OXE_NETSTAT_BURST_STRU stNetBurst;
  OXE_NETSTAT_BURST_STRU stBurst;
} OXE_NETSTAT_STRU;

typedef struct OXE_NETSTAT_RESULT_STRU {
  uint32_t uiRecvPackets;
  uint32_t uiRecvBytes;
  int32_t iCumLost;
  uint32_t uiFraction;
  uint32_t uiMeanLoss;
  uint32_t uiSentPackets;
  uint32_t uiSentOctets;
  float fJitter;
  float fJitterMax;
  uint32_t auiNetHistogram[NETATE_HISTOGRAM_SIZE];
  uint32_t auiRecoveredHistogram[NETATE_HISTOGRAM_SIZE];
} OXE_NETSTAT_RESULT_STRU;

// Sequence distance from `last` to `newSeq`, negative for a packet behind.
int32_t OXE_NetStat_SeqDiff(uint16_t newSeq, uint16_t last);
// newSeq - last as a signed 32-bit value.
int32_t OXE_NetStat_TsDiff(uint32_t newTs, uint32_t last);

// Receive side, for each RTP packet as it comes off the network (bytes of a
// packet at least 12 long; the arrival time is the packet's uiRecvTime). A
// non-zero `jitterRestart` restarts the jitter average at 0.
void OXE_NetStat_Update_Statistics(OXE_NETSTAT_STRU* stat, const OXE_Packet* packet,
                                   uint32_t jitterRestart);
// Each packet that the reorder buffer releases.
void OXE_NetStat_UpdateRecoveredGap(OXE_NETSTAT_STRU* stat, uint16_t seq);
// Send side, each RTP packet sent (its bytes and length).
void OXE_NetStat_UpdateSendStatistics(OXE_NETSTAT_STRU* stat, const OXE_Packet* packet);
// Reads the figures into `result` (may be null). A non-zero `advance` closes
// the report period: fraction lost, mean loss and the jitter maximum.
void OXE_NetStat_GetStatistics(OXE_NETSTAT_STRU* stat, OXE_NETSTAT_RESULT_STRU* result,
                               uint32_t advance);
// Burst figures of both trackers over the last 250 frames.
void OXE_Netstat_GetBurstResult(const OXE_NETSTAT_STRU* stat, NetATEStatistics* out);
void OXE_NetStat_RestartRecv(OXE_NETSTAT_STRU* stat);
void OXE_NetStat_RestartSend(OXE_NETSTAT_STRU* stat);
void OXE_NetStat_SetRecvRate(OXE_NETSTAT_STRU* stat, int32_t rate);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_CORE_OXE_NET_STAT_H

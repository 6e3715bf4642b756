// Network-model identification (NMI) of one core instance: the loss pattern
// of a received audio stream in windows of 50 sequence numbers, as counts of
// loss bursts and of received runs per length. Each closed window gives a
// short-term table ("S"), every 20 windows a long-term table of averages
// ("L"); the core sends them back to the sender as APP feedback
// (rtp/oxe_rtcp_app.h), where bandwidth and redundancy control read them.
// The record also measures the bytes sent per window on the send side and
// looks for growing transit delay on the receive side.
//
// Fixed pools and tables; nothing is allocated per packet. No lock: the
// owning core instance serialises its calls.
#ifndef NETATE_CORE_OXE_NETATE_NMI_H
#define NETATE_CORE_OXE_NETATE_NMI_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/netate_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_NMI_WINDOW 50
#define OXE_NMI_NODES 70
#define OXE_NMI_PAIRS 20
#define OXE_NMI_LONG_WINDOWS 20
#define OXE_NMI_LONG_HANDOUTS 3
#define OXE_NMI_DELTAS 10
#define OXE_NMI_LATE 7
#define OXE_NMI_MODE_LATE_DELAY 29

// Pairs 0..8: loss bursts of 1..9 packets; 9: 10 or more (share counts their
// packets); 10..18: runs of 1..9 received packets; 19: 10 or more.
typedef struct OXE_NMI_PAIR {
  uint32_t uiCount;
  uint32_t uiShare;  // per mille of the window
} OXE_NMI_PAIR;

typedef struct OXE_NMI_NODE {
  struct OXE_NMI_NODE* pstNext;
  uint16_t usSeq;
} OXE_NMI_NODE;

// The last sequence number of the window holding `seq`. Windows lie on one
// grid at both ends: the multiples of 50, the last one (65500..65535) short.
uint16_t OXE_NetATE_NMI_WindowEnd(uint16_t seq);

typedef struct OXE_NETATE_NMI_STRU {
  uint16_t usWindowStart;
  OXE_NMI_NODE astNode[OXE_NMI_NODES];
  OXE_NMI_NODE* pstList;  // newest first
  OXE_NMI_NODE* pstFree;
  uint32_t uiNodes;
  OXE_NMI_PAIR astShort[OXE_NMI_PAIRS];
  OXE_NMI_PAIR astLongSum[OXE_NMI_PAIRS];
  OXE_NMI_PAIR astLongReady[OXE_NMI_PAIRS];
  uint32_t uiLongWindows;
  uint8_t ucShortReady;
  uint8_t ucLongReady;
  uint32_t uiLongHandouts;
  uint32_t uiSsrc;
  uint8_t ucInit;
  int32_t iRecvRate;
  int32_t iMode;
  // Delay analyses: [0] the transit deltas, [1] the late intervals (mode 29).
  uint8_t aucDelayStarted[2];
  uint32_t auiLastTs[2];
  uint32_t auiLastArrival[2];
  int16_t asDelta[OXE_NMI_DELTAS];
  uint32_t uiDeltaCount;
  int16_t asLate[OXE_NMI_LATE];
  uint32_t uiLateCount;
  int32_t iMinExcess;
  uint32_t uiMinDelay;
  uint16_t usBlockTotal;
  uint8_t ucBlockReady;
  // Send-side measurement.
  uint8_t ucSendStarted;
  uint16_t usSendWindowStart;
  uint32_t uiSendBytes;
  uint32_t uiSendWindowTime;
} OXE_NETATE_NMI_STRU;

void OXE_NetATE_NMI_Init(OXE_NETATE_NMI_STRU* nmi);
void OXE_NetATE_NMI_SetRecvRate(OXE_NETATE_NMI_STRU* nmi, int32_t rate);
// The feedback version; 29 selects the late-interval delay analysis.
void OXE_NetATE_NMI_SetMode(OXE_NETATE_NMI_STRU* nmi, int32_t mode);

// Every received RTP packet (parsed header): OXE_NETATE_OK; ERR_PARAM when
// the receive clock rate is 0; ERR_LIST_FULL when the window list is full
// (the packet is not recorded); ERR_PARSE without a record or packet.
int32_t OXE_NetATE_NMI_Recv(OXE_NETATE_NMI_STRU* nmi, const OXE_Packet* packet, uint32_t arrival);

// The report to send: *kind 'L' or 'S' with `table` (20 pairs) and the last
// sequence number of the closed window, or -1 when none is ready.
void OXE_NetATE_NMI_GetReport(OXE_NETATE_NMI_STRU* nmi, OXE_NMI_PAIR* table, uint16_t* windowEnd,
                              int32_t* kind);

// Every outgoing packet of the send side, after redundancy encoding. Answers
// 1 when the packet closed a measurement window (*rate in bytes per second,
// *windowEnd its last sequence number), else 0. *length follows uiDataLen.
int32_t OXE_NetATE_NMI_Send(OXE_NETATE_NMI_STRU* nmi, OXE_Packet* packet, uint32_t* length,
                            uint32_t* rate, uint16_t* windowEnd);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_CORE_OXE_NETATE_NMI_H

// The RTP session of one network-adaptation front (OXE_RTP_SESSION_STRU): its
// identity (SSRCs, CNAME), the sources heard from, the RFC 3550 sequence and
// jitter bookkeeping of received RTP, the round-trip and loss figures taken
// from received RTCP, the decision when to send RTCP, and the statistics the
// fronts hand to their streams.
//
// Packet formats and the pack and parse procedures are in rtp/oxe_rtp_pack.h
// and rtp/oxe_rtcp.h; loss, jitter and burst figures of the report blocks come
// from the network-statistics record (core/oxe_net_stat.h) that the session
// shares with its front. The network-adaptation core plugs in through
// OXE_RTP_CORE_HOOKS (APP feedback in and out).
//
// Threads: the owning front serialises its packet paths; the recursive
// session mutex guards SDES item writes and the statistics read. Sources are
// allocated when first heard; nothing is allocated per packet afterwards.
// All times are the library's 32-bit millisecond clock, compared by
// difference.
#ifndef NETATE_RTP_OXE_RTP_SESSION_H
#define NETATE_RTP_OXE_RTP_SESSION_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/core/oxe_net_stat.h"
#include "netate/netate_codes.h"
#include "netate/netate_statistics.h"
#include "netate/osbase/oxe_string.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_RTP_HASH_SIZE 11
#define OXE_SDES_ITEM_COUNT 7
#define OXE_SDES_ITEM_SIZE 256
#define OXE_RTCP_MAX_BLOCKS 11
#define OXE_RTP_BAD_SEQ_NONE 65537u
// Sources kept at most: SSRCs and CSRCs come from the peer, and a stream has
// only a handful of real ones.
#define OXE_RTP_MAX_SOURCES 256

typedef struct OXE_RTCP_REPORT_BLOCK {
  uint32_t uiSsrc;
  uint8_t ucFraction;
  int32_t iCumLost;  // 24-bit signed on the wire
  uint32_t uiExtHighest;
  uint32_t uiJitter;
  uint32_t uiLsr;
  uint32_t uiDlsr;
} OXE_RTCP_REPORT_BLOCK;

typedef struct OXE_RTCP_SR_COPY {
  uint32_t uiSsrc;
  uint32_t uiNtpSec;
  uint32_t uiNtpFrac;
  uint32_t uiRtpTs;
  uint32_t uiPackets;
  uint32_t uiOctets;
  uint32_t uiBlockCount;
  OXE_RTCP_REPORT_BLOCK astBlock[31];
} OXE_RTCP_SR_COPY;

typedef struct OXE_RTP_SOURCE_STRU {
  struct OXE_RTP_SOURCE_STRU* pstNext;
  struct OXE_RTP_SOURCE_STRU* pstPrev;
  uint32_t uiSsrc;
  uint32_t uiReportSsrc;  // local source: the second SSRC given at creation
  // Sequence state (RFC 3550 A.1).
  uint16_t usBaseSeq;
  uint32_t uiBaseTs;
  uint32_t uiBadSeq;
  uint16_t usMaxSeq;
  uint32_t uiLastTs;
  uint32_t uiCycles;  // multiple of 65536
  // Flags.
  uint8_t ucSender;
  uint8_t ucSentBye;
  uint8_t ucFirstRtp;
  uint8_t ucFirstSend;
  uint8_t ucSentRtp;
  uint8_t ucReportSent;
  char aacSdes[OXE_SDES_ITEM_COUNT][OXE_SDES_ITEM_SIZE];
  char acPriv[OXE_SDES_ITEM_SIZE];
  // Last SR from this source.
  uint32_t uiSrNtpSec;
  uint32_t uiSrNtpFrac;
  uint32_t uiSrRtpTs;
  uint32_t uiSrPackets;
  uint32_t uiSrOctets;
  uint32_t uiSrRecvTime;
  uint8_t ucSrReceived;
  // Last report block about the local SSRC (local source: the last one sent).
  uint8_t ucRbFraction;
  uint8_t ucRbFractionMax;
  int32_t iRbCumLost;
  uint32_t uiRbExtHighest;
  uint32_t uiRbJitterMs;
  uint32_t uiRbLsr;
  uint32_t uiRbDlsr;
  uint32_t uiRbMaxResetTime;
  uint8_t ucRbMaxResetSet;
  // Round-trip time, ms.
  uint32_t uiRtt;
  uint32_t uiRttLast;
  uint32_t uiRttMin;
  uint8_t ucRttMinSet;
  uint32_t uiRttMax;
  double dRttAvg;
  uint32_t uiRttCount;
  // Jitter (ms) and the largest |D| of the current 5-second window.
  float fJitter;
  uint32_t uiJitterWinMax;
  uint32_t uiJitterWinStart;
  uint32_t uiMaxInterval;
  uint32_t uiMaxIntervalTotal;
  uint32_t uiRecvPackets;
  uint32_t uiRecvOctets;
  uint32_t uiRecvPrior;
  uint32_t uiExpectedPrior;
  uint32_t uiOctetsPrior;
  uint32_t uiRtpPktLos;  // x 256
  uint8_t ucRtpLos;
  uint8_t ucRtpLosMea;
  uint8_t ucRtpLosMax;
  uint32_t uiJitterTs;
  uint32_t uiJitterArrival;
  uint32_t uiFirstArrival;
  uint32_t uiLastHeard;
  // Local source: send side and report schedule.
  uint32_t uiLastRtpSend;
  uint32_t uiFirstSendTime;
  uint32_t uiSentPackets;
  uint32_t uiSentOctets;
  uint32_t uiInterval;
  uint32_t uiLastReportTime;
  uint32_t uiNextReportTime;
  uint32_t uiRtcpBandwidth;
  int32_t iAvgRtcpSize;
} OXE_RTP_SOURCE_STRU;

// The network-adaptation core's share of RTCP. Either hook may be null.
typedef struct OXE_RTP_CORE_HOOKS {
  // Offered every received APP packet (its bytes from the header on). Answers
  // 0 or an error code; sets *claimed when the packet was the core's.
  int32_t (*pfnPutRtcpForIdentify)(void* core, const uint8_t* app, uint32_t length,
                                   int32_t* claimed);
  // Writes a due feedback APP packet into `packet` (bytes and length): 1 and
  // the feedback version, or 0 when none is due.
  int32_t (*pfnGetFeedback)(void* core, OXE_Packet* packet, uint32_t* version);
} OXE_RTP_CORE_HOOKS;

typedef struct OXE_RTP_SESSION_STRU {
  OXE_RTP_SOURCE_STRU* apstBucket[OXE_RTP_HASH_SIZE];
  OXE_RTP_SOURCE_STRU* pstLocal;
  uint16_t usLastSeq;
  uint32_t uiLastTs;
  uint32_t uiRecvPackets;
  uint32_t uiRecvOctets;
  uint32_t uiMembersAtReport;
  uint32_t uiSourceCount;
  uint32_t uiSenderCount;
  uint32_t uiByeCount;
  uint8_t ucCsrcCount;
  uint32_t auiCsrc[OXE_PACKET_CSRC_NUM];
  uint32_t uiLastTimeoutCheck;
  uint8_t ucRtcpOn;
  uint8_t ucExtensionOn;
  NetATE_Mutex* hMutex;
  int32_t iRecvRate;
  int32_t iSendRate;
  uint32_t uiRtcpCalls;
  uint32_t uiLastSentTs;
  uint32_t uiRemoteSsrc;
  OXE_RTCP_SR_COPY stLastSr;
  void* hCore;
  OXE_RTP_CORE_HOOKS stHooks;
  OXE_NETSTAT_STRU* pstNetStat;
  uint32_t uiSrBlocksAboutLocal;
  // Send-side numbering: the increment of the previous frame and the send
  // stream's timestamp it was derived from.
  uint32_t uiLastIncrement;
  uint32_t uiLastMediaTs;
  uint8_t ucSentData;  // RTP sent since the last report
  uint8_t ucEverSent;  // at least one RTP packet packed
  uint32_t uiStatsOverCount;
} OXE_RTP_SESSION_STRU;

// Creates a session: OXE_RTP_OK; ERR_ARG null argument; ERR_MEMORY (nothing
// stays allocated).
int32_t GenerateCNAME(OXE_RTP_SESSION_STRU** session, uint32_t firstSsrc, uint32_t reportSsrc);
// Deletes every source, the local source, the mutex and the session. No BYE.
void OXE_RtpSession_Release(OXE_RTP_SESSION_STRU* session);
// Attaches the front's network statistics and the core (either may be null).
void OXE_RtpSession_Attach(OXE_RTP_SESSION_STRU* session, OXE_NETSTAT_STRU* netStat, void* core,
                           const OXE_RTP_CORE_HOOKS* hooks);

OXE_RTP_SOURCE_STRU* LookupSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc, uint32_t now);
// Looks up, or creates (null when memory is short or the table holds
// OXE_RTP_MAX_SOURCES sources).
OXE_RTP_SOURCE_STRU* CreateSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc, uint32_t now);
void DeleteSource(OXE_RTP_SESSION_STRU* session, uint32_t ssrc);

// Send front Start: restarts the local numbering after `packetSamples`.
void OXE_RtpSession_RestartLocal(OXE_RTP_SESSION_STRU* session, uint32_t packetSamples);
void OXE_RtpSession_SetRecvRate(OXE_RTP_SESSION_STRU* session, int32_t rate);
void OXE_RtpSession_SetSendRate(OXE_RTP_SESSION_STRU* session, int32_t rate);
void OXE_RtpSession_EnableRtpExtension(OXE_RTP_SESSION_STRU* session, uint8_t enable);

// Bookkeeping of one received RTP packet whose header was validated (called by
// ParseRtpUpdateSource). Answers OXE_RTP_OK whether or not the packet was
// counted.
int32_t OXE_RtpSession_OnRtp(OXE_RTP_SESSION_STRU* session, const OXE_Packet* packet, uint32_t now);
// Round-trip time of one report (ms) into `source` and the local source.
void OXE_RtpSession_NoteRtt(OXE_RTP_SESSION_STRU* session, OXE_RTP_SOURCE_STRU* source,
                            uint32_t rtt);

// RTCP decision: OXE_RTP_OK a compound report is in `packet`;
// OXE_RTP_FEEDBACK_READY a feedback APP is in `packet`; OXE_RTP_NOTHING
// nothing to send; OXE_RTP_ERR_ARG bad argument.
int32_t OXE_RtpRtcp_RTCPCtrl(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet);
// Report blocks for a regular report (at most `maxBlocks`): the count built.
uint32_t BuildReportBlocks(OXE_RTP_SESSION_STRU* session, OXE_RTCP_REPORT_BLOCK* blocks,
                           uint32_t maxBlocks, uint32_t now);
// Fills the session's share of `stats` under the session mutex.
void OXE_RtpRtcpGetStats(OXE_RTP_SESSION_STRU* session, NetATEStatistics* stats,
                         uint32_t jitterOff);

// The process-wide interval counter (tests set it to a known value).
void OXE_RtpRtcp_SetIntervalCounter(uint32_t value);
// Compact NTP (middle 32 bits) of the library clock value `now`.
uint32_t OXE_RtpRtcp_CompactNtp(uint32_t now);
void OXE_RtpRtcp_NtpTime(uint32_t now, uint32_t* seconds, uint32_t* fraction);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_RTP_OXE_RTP_SESSION_H

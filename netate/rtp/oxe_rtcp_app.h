// The network-adaptation feedback APP packet: from the receiver of an audio
// stream to its sender, the loss pattern of one window of 50 sequence numbers
// (name "S") or averages over 20 windows (name "L"). The subtype field carries
// the feedback version (26, or 27 to 31 when the peer announced one).
//
// Payload words, selected by bits 31-30: 00 loss bursts, 01 received runs,
// 10 trailer (packet duration in ms, last sequence number of the window),
// 11 unused. Version 26 has ten categories (k + 1 packets, the last 10 or
// more); from 27 on three (1, 2, 3 or more) with 13-bit counts. Version 26's
// run word is written as k << 27 over the 01 selector, so runs of category 8
// and 9 arrive as 0 and 1: peers rely on that, so it stays.
//
// The packer and parser are pure functions over caller buffers; the
// network-adaptation core owns the windows and decides when to send.
#ifndef NETATE_RTP_OXE_RTCP_APP_H
#define NETATE_RTP_OXE_RTCP_APP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_FEEDBACK_CATEGORIES 10
#define OXE_FEEDBACK_VERSION_BASE 26
#define OXE_FEEDBACK_VERSION_MAX 31
#define OXE_FEEDBACK_MAX_PAYLOAD 1000
#define OXE_FEEDBACK_MAX_PACKET 1200

typedef struct OXE_RTCP_FEEDBACK {
  uint8_t ucVersion;     // subtype, 26..31
  uint8_t ucName;        // 'S' or 'L'
  uint32_t uiMediaSsrc;  // the reported media sender
  // Per category: event count and share in per mille (version 27 and above
  // use categories 0..2 on the wire; the packer sums 2..9 into the third).
  uint16_t ausBurstCount[OXE_FEEDBACK_CATEGORIES];
  uint16_t ausBurstShare[OXE_FEEDBACK_CATEGORIES];
  uint16_t ausRunCount[OXE_FEEDBACK_CATEGORIES];
  uint16_t ausRunShare[OXE_FEEDBACK_CATEGORIES];
  uint8_t ucDuration;  // ms; written as 20
  uint16_t usLastSeq;
  uint8_t ucHasTrailer;  // parse result: a trailer word was seen
} OXE_RTCP_FEEDBACK;

// Writes the APP packet into `out`: its length, or 0 for a bad argument or
// when `max` is too small.
uint32_t OXE_RtcpApp_PackFeedback(const OXE_RTCP_FEEDBACK* feedback, uint8_t* out, uint32_t max);

// Reads an APP packet (from its header on, `length` bytes available): 1 when
// it is a feedback packet (subtype 26..31, name "S" or "L", a length field
// above 2 whose payload fits in what arrived and in 1200 bytes), with `out`
// filled; 0 otherwise (out untouched apart from being zeroed).
int32_t OXE_RtcpApp_ParseFeedback(const uint8_t* app, uint32_t length, OXE_RTCP_FEEDBACK* out);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_RTP_OXE_RTCP_APP_H

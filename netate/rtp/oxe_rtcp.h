// Audio RTCP of the network adaptation: the regular compound report (SR or
// RR, then SDES), the compound wrapper of the feedback APP packet, and the
// walk over a received compound packet (SR, RR, SDES, BYE, APP) that updates
// the RTP session (rtp/oxe_rtp_session.h).
//
// Formats are RFC 3550's. Every received length is checked against the bytes
// that actually arrived; a packet that claims more ends the walk with 1.
// Threads: the owning front's paths; SDES item writes take the session mutex.
#ifndef NETATE_RTP_OXE_RTCP_H
#define NETATE_RTP_OXE_RTCP_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/rtp/oxe_rtp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_RTCP_SR 200
#define OXE_RTCP_RR 201
#define OXE_RTCP_SDES 202
#define OXE_RTCP_BYE 203
#define OXE_RTCP_APP 204

// Walks the compound RTCP packet in `packet` (aucData, uiDataLen): OXE_RTP_OK
// done; OXE_RTP_ERR_RTCP (logged; packets already processed keep their
// effects); OXE_RTP_ERR_ARG null argument.
int32_t OXE_RtpRtcp_ParseRtcpPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet);

// Writes the regular compound packet into `packet` at time `now`: OXE_RTP_OK;
// OXE_RTP_NOTHING nothing to send; OXE_RTP_ERR_ARG null argument.
int32_t OXE_RtpRtcp_PackRtcpPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet, uint32_t now);

// Moves the APP packet that `packet` holds behind an empty RR and an SDES with
// the CNAME: OXE_RTP_OK; OXE_RTP_ERR_RTCP missing argument, unreadable CNAME
// or no room.
int32_t OXE_RtpRtcp_PackCompoundAppPacket(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet);

// Writes the local SDES packet (all seven items, or the CNAME alone) into
// `out`: its length, or 0 when it does not fit in `max` bytes.
uint32_t PackSDESPacket(const OXE_RTP_SESSION_STRU* session, uint8_t cnameOnly, uint8_t* out,
                        uint32_t max);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_RTP_OXE_RTCP_H

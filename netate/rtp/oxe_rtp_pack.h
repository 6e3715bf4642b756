// Audio RTP packets of the network adaptation: packing an encoded frame into
// an RTP packet with the library's header extension, and parsing a received
// packet into the RTP information of its OXE_Packet (rtp/oxe_rtp_info.h says
// where each value lives).
//
// Wire format: RFC 3550 fixed header; when X is set, an extension with the
// profile value 0x1000 whose element area is a sequence of one-byte type,
// one-byte length, value elements, zero bytes being padding:
//   16 audio level(s) 0..127 (0 under forced forwarding), 17 user id (8 bytes,
//   most significant first), 19 the packet's own sequence number, 20 level
//   source (1 or 2 only), 21 true level(s) under forced forwarding, 22 two
//   embedded-data bytes.
//
// Threads: packing runs on the send path ("VARN_UDPSend"), parsing on the
// receive front's processing path; both touch only the given session and
// packet. Neither allocates (a new source is created on its first packet).
#ifndef NETATE_RTP_OXE_RTP_PACK_H
#define NETATE_RTP_OXE_RTP_PACK_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/rtp/oxe_rtp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

// Largest element area the packer writes (a RED packet of depth n adds n
// bytes to elements 16 and 21).
#define OXE_RTP_EXT_AREA_MAX 64

// Makes an RTP packet of the frame in `packet` (payload pointer and length,
// marker, payload type, uiNewSeq, uiMediaTimeStamp and the extension values):
// header, extension and payload are written into aucData and uiDataLen, and
// the RTP information is filled. Results: OXE_RTP_OK; ERR_ARG null argument;
// ERR_PACKET the frame does not fit in the packet (nothing written).
int32_t PrepareInfoBeforePackRtp(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet);

// Validates and parses the received RTP bytes of `packet` and updates the
// session and the sending source. Results: OXE_RTP_OK (also for a packet the
// sequence logic does not count); ERR_ARG null argument; ERR_PACKET
// malformed packet.
int32_t ParseRtpUpdateSource(OXE_RTP_SESSION_STRU* session, OXE_Packet* packet);

// Parses the RTP header only (no session): OXE_RTP_OK, ERR_PACKET (ERR_ARG
// without a packet). Used by the parser above,
// the redundancy decoder and the fuzz target.
int32_t OXE_Rtp_ParseHeader(OXE_Packet* packet);

// Reads the extension elements of a parsed packet (usExtProfile, usExtLen,
// pucExtData inside aucData) into its RTP information. Profiles other than
// 0x1000 are skipped as a whole.
void OXE_Rtp_ExtensionHeaderParse(OXE_Packet* packet);

// Writes the element area for one packet into `area` (at least
// OXE_RTP_EXT_AREA_MAX bytes), padded to 4: answers its length. `levels`
// holds `levelCount` audio levels, oldest first (1 for a plain packet);
// `forced` selects forced forwarding.
uint32_t OXE_Rtp_WriteExtensionArea(const OXE_Packet* packet, uint16_t seq, const uint8_t* levels,
                                    uint32_t levelCount, uint8_t forced, uint8_t* area);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_RTP_OXE_RTP_PACK_H

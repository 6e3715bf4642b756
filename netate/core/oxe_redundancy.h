// Redundancy of one network-adaptation core instance: audio frames protected
// by copies of the previous frames inside each packet (RED, RFC 2198 block
// layout), and the reorder buffer that releases received frames in sequence
// order.
//
// Send side: a history of the last 10 packets and the encoder that turns an
// outgoing packet (packed by rtp/oxe_rtp_pack.h) into a RED packet carrying up
// to `depth` earlier frames. Receive side: the decoder that splits a RED
// packet back into its frames and a reorder buffer of 100 entries that holds
// each frame for a bounded time (the received depth times the packet
// duration, at most 200 ms) so that a later packet may still fill a gap.
//
// Both pools are allocated once by OXE_Red_Create; encoding, decoding and
// releasing never allocate. The module has no lock: its core instance
// serialises the send path and the receive path separately (the two halves
// share no state apart from the settings).
#ifndef NETATE_CORE_OXE_REDUNDANCY_H
#define NETATE_CORE_OXE_REDUNDANCY_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"
#include "netate/netate_codes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OXE_RED_HISTORY_SIZE 10
#define OXE_RED_REORDER_SIZE 100
#define OXE_RED_ENTRY_BYTES 1200
#define OXE_RED_RELEASED_KEPT 33
#define OXE_RED_DEFAULT_PT 127
#define OXE_RED_MAX_PACKET 1199
#define OXE_RED_MAX_OFFSET 16384
#define OXE_RED_MAX_HOLD_MS 200

typedef struct OXE_RED_STRU OXE_RED_STRU;

// Creates the module with both pools: OXE_RTP_OK, OXE_RTP_ERR_MEMORY when
// memory is short (*red null), OXE_RTP_ERR_ARG without `red`.
int32_t OXE_Red_Create(OXE_RED_STRU** red);
void OXE_Red_Destroy(OXE_RED_STRU* red);

// Send side, every outgoing RTP packet (bytes, uiDataLen and the RTP
// information filled by the packer). The packet may be replaced by its RED
// form; *length follows uiDataLen. OXE_NETATE_OK, or OXE_NETATE_ERR_PARSE
// for a null argument.
int32_t OXE_Red_Encode(OXE_RED_STRU* red, OXE_Packet* packet, uint32_t* length);

// Receive side, every received RTP packet whose header was parsed: RED
// packets are split into their frames, every frame enters the reorder buffer.
// OXE_NETATE_OK, or OXE_NETATE_ERR_PARSE when the RED header is inconsistent
// (nothing inserted).
int32_t OXE_Red_Decode(OXE_RED_STRU* red, const OXE_Packet* packet, uint32_t length,
                       uint32_t arrival);

// Releases the oldest frame when it is due: *ready 1 with its bytes, length,
// parsed header and actual arrival time (uiRecvTime) in `out`; else *ready 0.
void OXE_Red_Release(OXE_RED_STRU* red, OXE_Packet* out, uint32_t* length, uint32_t* ready);

// Empties the reorder buffer (receive front Start).
void OXE_Red_Reset(OXE_RED_STRU* red);

void OXE_Red_SetDepth(OXE_RED_STRU* red, uint32_t depth);
void OXE_Red_SetPayloadType(OXE_RED_STRU* red, uint8_t payloadType);
// 0: RED only while a depth is set; 1: every packet carries the RED type.
void OXE_Red_SetMode(OXE_RED_STRU* red, uint32_t mode);
void OXE_Red_SetPacketDuration(OXE_RED_STRU* red, uint32_t ms);
uint32_t OXE_Red_GetDepth(const OXE_RED_STRU* red);
uint32_t OXE_Red_GetMaxDepth(const OXE_RED_STRU* red);
uint32_t OXE_Red_GetRecvDepth(const OXE_RED_STRU* red);
uint32_t OXE_Red_GetOccupancy(const OXE_RED_STRU* red);
// The largest occupancy since the previous read (cleared by the read).
uint32_t OXE_Red_GetMaxOccupancy(OXE_RED_STRU* red);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // NETATE_CORE_OXE_REDUNDANCY_H

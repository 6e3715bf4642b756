// Where the RTP information of the network adaptation lives inside an
// OXE_Packet. The packet layout is the audio engine's packet pool's
// (audio_engine/utility/oxe_packet_pool.h); the fields the pool names are used
// directly, and the few values it has no named field for are reached through
// the accessors below so that their place is written down once:
//   - level source (extension element 20): ucMuteMark;
//   - forced forwarding (elements 16 and 21): ucLevelOff;
//   - sequence copy (element 19): usCarriedSeq;
//   - the two embedded-data bytes (element 22): the low 16 bits of iNetDelay,
//     first byte in bits 0-7 (the pool's send-queue use of that word);
//   - the embedded-data flag: the first byte of aucExtScratch;
//   - the send side's timestamp: uiMediaTimeStamp is the send stream's own
//     count; the packer derives each frame's increment from it.
#ifndef NETATE_RTP_OXE_RTP_INFO_H
#define NETATE_RTP_OXE_RTP_INFO_H

#include <stdint.h>

#include "audio_engine/utility/oxe_packet_pool.h"

#define OXE_RTP_HEADER_SIZE 12
#define OXE_RTP_MAX_PAYLOAD 1988
#define OXE_RTP_EXT_PROFILE 0x1000
#define OXE_RTP_VERSION 2

static inline uint8_t OXE_RtpInfo_EmbByte(const OXE_Packet* p, int index) {
  return (uint8_t)(((uint32_t)p->iNetDelay >> (8 * index)) & 0xFFu);
}
static inline void OXE_RtpInfo_SetEmbBytes(OXE_Packet* p, uint8_t first, uint8_t second) {
  p->iNetDelay =
      (int32_t)(((uint32_t)p->iNetDelay & 0xFFFF0000u) | ((uint32_t)second << 8) | first);
}
static inline uint8_t OXE_RtpInfo_EmbFlag(const OXE_Packet* p) { return p->aucExtScratch[0]; }
static inline void OXE_RtpInfo_SetEmbFlag(OXE_Packet* p, uint8_t flag) {
  p->aucExtScratch[0] = flag;
}

#endif  // NETATE_RTP_OXE_RTP_INFO_H

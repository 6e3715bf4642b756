// Byte-level views of a pool RTP packet that the coders of both FEC schemes
// (fec_sec3.h, fec_rers.h) share: where its payload starts, its marker bit,
// and clearing the buffer behind its bytes so that a packet shorter than its
// group's longest codes as if zero-padded.
//
// Flat inline functions, no state, any thread.
#ifndef TRANSPORT_RECOVERY_FEC_FEC_PACKET_BYTES_H
#define TRANSPORT_RECOVERY_FEC_FEC_PACKET_BYTES_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "transport/trox/rtp_packet.h"

namespace trox {

// Offset of a packet's payload in its buffer, or -1 when it does not point
// into the packet's bytes.
inline int32_t PayloadOffset(const RtpPacket& packet) {
  if (packet.payload == nullptr || packet.payload < packet.buffer ||
      packet.payload > packet.buffer + kRtpPacketCapacity) {
    return -1;
  }
  const uint32_t offset = static_cast<uint32_t>(packet.payload - packet.buffer);
  return offset <= packet.length ? static_cast<int32_t>(offset) : -1;
}

// Zeroes the buffer from the end of the packet's bytes to its capacity.
inline void ZeroTail(RtpPacket* packet) {
  const uint32_t length = std::min(packet->length, kRtpPacketCapacity);
  std::memset(packet->buffer + length, 0, kRtpPacketCapacity - length);
}

// The RTP marker bit, read from the header bytes.
inline uint8_t MarkerOf(const RtpPacket& packet) { return (packet.buffer[1] >> 7) & 1u; }

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_FEC_PACKET_BYTES_H

// One RTP or RTCP packet of the transport library: its wire bytes first,
// then what the packetiser, pacer, retransmission cache, FEC and jitter buffer
// read and write about it.
//
// Packets are never made per packet: each lives in a wrapper of its
// connection's BufferPool (buffer_pool.h) and is passed by wrapper between
// the parts of the library. A pointer to the packet is also a pointer to its
// wire bytes.
#ifndef TRANSPORT_TROX_RTP_PACKET_H
#define TRANSPORT_TROX_RTP_PACKET_H

#include <cstddef>
#include <cstdint>

namespace trox {

constexpr uint32_t kRtpPacketCapacity = 1500;
constexpr uint32_t kUnsetIndex = 0xFFFFFFFFu;
constexpr uint8_t kNoPayloadType = 255;

struct RtpPacket {
  // The packet as on the wire: header, extensions, payload, padding.
  uint8_t buffer[kRtpPacketCapacity] = {};
  // Bytes of `buffer` in use; a received packet's length without padding.
  uint32_t length = 0;
  // Steady-clock ms the packet was made (send side; set again on entering
  // the retransmission cache) or entered the jitter buffer (receive side).
  uint64_t storeTimeMs = 0;
  uint8_t* payload = nullptr;  // into `buffer`
  uint32_t payloadLength = 0;
  uint8_t* padding = nullptr;  // into `buffer`; null without padding
  uint32_t paddingLength = 0;  // the last padding octet's value
  uint32_t extLength = 0;      // header extension block, 4-byte head included
  uint32_t csrcLength = 0;     // 4 bytes per CSRC
  // Non-zero when the header carries the send-information element that the
  // pacer stamps at send time.
  uint32_t hasSendInfoExt = 0;
  uint32_t mark = 0;
  uint8_t payloadType = kNoPayloadType;
  uint8_t frameMark = 0;  // 0..3; 2 and 3 are key-frame classes
  uint16_t sequenceNumber = 0;
  uint32_t timestamp = 0;
  uint32_t refTimestamp = 0;
  // Position in `buffer` where the frame-reference element's data starts.
  uint32_t refExtOffset = 0;
  uint32_t ssrc = 0;
  // Received packet: the sender's send time in ms, or timestamp / 90.
  uint32_t sendTimeMs = 0;
  // Stream slot in the connection (0..62), 63 for multi-stream RTCP.
  uint32_t streamIndex = kUnsetIndex;
  uint32_t frameType = 0;
  uint32_t firstPkt = 0;
  uint32_t firstMb = 0;
  uint32_t isFec = 0;
  uint32_t isKeyFrame = 0;
  uint8_t isLtrfStream = 0;
  uint8_t isMarkLtrf = 0;
  uint8_t isUseLtrf = 0;
  uint32_t ltrfTimestamp = 0;
  uint64_t lastResendMs = 0;
  uint32_t idConnectionId = kUnsetIndex;
  uint32_t idStreamId = kUnsetIndex;
  uint64_t pacerInTimeMs = 0;  // marker packets only
  uint8_t isMain = 1;

  // Restores every field, wire bytes included, to the values of a newly
  // made packet.
  void Reset();
};

static_assert(offsetof(RtpPacket, buffer) == 0,
              "a packet pointer must also point at its wire bytes");

}  // namespace trox

#endif  // TRANSPORT_TROX_RTP_PACKET_H

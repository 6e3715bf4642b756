// One RTP packet's worth of an encoded frame, as the packetiser hands it to
// the send stream (trox::PacketDeliverCallback::DeliverRawPacket).
//
// The payload is described, not copied: a short list of segments that point
// into the caller's frame buffer and into header bytes the packetiser keeps
// on its stack. They are valid only during the delivery call; the stream's
// header writer (rtp_header_writer.h) makes the one copy into a pool packet.
// The remaining fields are what the RTP header and the packet record need.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_VIDEO_RAW_PACKET_H
#define TRANSPORT_RECOVERY_PACKETIZER_VIDEO_RAW_PACKET_H

#include <cstdint>

// A run of payload bytes.
struct VideoRawSegment {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

struct VideoRawPacket {
  // Enough for the largest packet made: a payload header plus one piece.
  static constexpr uint32_t kMaxSegments = 4;

  // Appends a segment; false when the list is full.
  bool AddSegment(const uint8_t* data, uint32_t length) {
    if (segmentCount >= kMaxSegments) {
      return false;
    }
    segments[segmentCount].data = data;
    segments[segmentCount].length = length;
    ++segmentCount;
    return true;
  }

  // Bytes of payload over all segments.
  uint32_t PayloadLength() const {
    uint32_t total = 0;
    for (uint32_t i = 0; i < segmentCount && i < kMaxSegments; ++i) {
      total += segments[i].length;
    }
    return total;
  }

  VideoRawSegment segments[kMaxSegments];
  uint32_t segmentCount = 0;
  uint32_t timestamp = 0;     // the frame's 90 kHz timestamp
  uint32_t refTimestamp = 0;  // the frame's refFrameTs
  int32_t marker = 0;         // last packet of the frame
  int32_t keyFrame = 0;       // the frame's frameType is 1
  uint16_t rotation = 0;      // degrees
  uint8_t frameMark = 0;      // layer id 0..3
  uint8_t frameAttr = 0;      // carried for the media layer
  int32_t firstPacket = 0;    // first packet of the frame
  int32_t nalKind = 0;        // trox::VideoStreamNalType of the unit carried
  uint8_t markLtrf = 0;       // the frame is marked as a long-term reference
  uint8_t useLtrf = 0;        // the frame is coded from a long-term reference
  uint8_t isLtrf = 0;         // the stream uses long-term references
};

#endif  // TRANSPORT_RECOVERY_PACKETIZER_VIDEO_RAW_PACKET_H

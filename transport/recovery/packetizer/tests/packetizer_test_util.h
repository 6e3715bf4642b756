// Test helpers for the packetiser: synthetic Annex B frames, a sink that
// keeps every raw packet the packetiser delivers, and a sink that writes
// each one into a pool packet through the RTP header writer, as the send
// stream does. Header-only.
#ifndef TRANSPORT_RECOVERY_PACKETIZER_TESTS_PACKETIZER_TEST_UTIL_H
#define TRANSPORT_RECOVERY_PACKETIZER_TESTS_PACKETIZER_TEST_UTIL_H

#include <cstdint>
#include <random>
#include <vector>

#include "transport/recovery/packetizer/video_raw_packet.h"
#include "transport/trox/buffer_pool.h"
#include "transport/trox/rtp_header_writer.h"
#include "transport/trox/trox_stream.h"

namespace packetizer_test {

using Bytes = std::vector<uint8_t>;

// A NAL unit: its header bytes, then `bodyLength` random bytes that are
// never zero, so no start code or emulation-prevention pattern appears.
inline Bytes MakeNal(std::initializer_list<uint8_t> header, uint32_t bodyLength,
                     uint32_t seed = 1) {
  Bytes nal(header);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(1, 255);
  for (uint32_t i = 0; i < bodyLength; ++i) nal.push_back(static_cast<uint8_t>(byte(rng)));
  return nal;
}

// Units joined with start codes, 4-byte before the first, alternating 3-
// and 4-byte after it.
inline Bytes AnnexB(const std::vector<Bytes>& nals) {
  Bytes frame;
  for (size_t i = 0; i < nals.size(); ++i) {
    if (i % 2 == 0) frame.push_back(0);
    frame.insert(frame.end(), {0, 0, 1});
    frame.insert(frame.end(), nals[i].begin(), nals[i].end());
  }
  return frame;
}

// An H.264 key frame: SPS, PPS and `slices` IDR slices of `sliceLength`
// bytes (headers included), preceded by an AUD and an SEI.
inline Bytes H264KeyFrame(uint32_t slices, uint32_t sliceLength) {
  std::vector<Bytes> nals = {MakeNal({0x09}, 1, 1), MakeNal({0x67, 0x42, 0xC0, 0x1F}, 8, 2),
                             MakeNal({0x68}, 4, 3), MakeNal({0x06}, 20, 4)};
  for (uint32_t i = 0; i < slices; ++i) nals.push_back(MakeNal({0x65}, sliceLength - 1, 10 + i));
  return AnnexB(nals);
}

// An H.265 key frame: VPS, SPS, PPS, a prefix SEI and `slices` IDR_W_RADL
// slices of `sliceLength` bytes.
inline Bytes H265KeyFrame(uint32_t slices, uint32_t sliceLength) {
  std::vector<Bytes> nals = {MakeNal({0x40, 0x01}, 20, 1), MakeNal({0x42, 0x01}, 30, 2),
                             MakeNal({0x44, 0x01}, 6, 3), MakeNal({0x4E, 0x01}, 12, 4)};
  for (uint32_t i = 0; i < slices; ++i) {
    nals.push_back(MakeNal({0x26, 0x01}, sliceLength - 2, 10 + i));
  }
  return AnnexB(nals);
}

// What one delivered raw packet said, with its payload joined.
struct RawRecord {
  Bytes payload;
  uint32_t segmentCount = 0;
  int32_t marker = 0;
  int32_t firstPacket = 0;
  int32_t keyFrame = 0;
  int32_t nalKind = 0;
  uint32_t timestamp = 0;
  uint32_t refTimestamp = 0;
  uint16_t rotation = 0;
  uint8_t frameMark = 0;
  uint8_t frameAttr = 0;
  uint8_t markLtrf = 0;
  uint8_t useLtrf = 0;
  uint8_t isLtrf = 0;
};

class CollectingSink : public trox::PacketDeliverCallback {
 public:
  int32_t DeliverRawPacket(VideoRawPacket& packet) override {
    RawRecord r;
    for (uint32_t i = 0; i < packet.segmentCount; ++i) {
      r.payload.insert(r.payload.end(), packet.segments[i].data,
                       packet.segments[i].data + packet.segments[i].length);
    }
    r.segmentCount = packet.segmentCount;
    r.marker = packet.marker;
    r.firstPacket = packet.firstPacket;
    r.keyFrame = packet.keyFrame;
    r.nalKind = packet.nalKind;
    r.timestamp = packet.timestamp;
    r.refTimestamp = packet.refTimestamp;
    r.rotation = packet.rotation;
    r.frameMark = packet.frameMark;
    r.frameAttr = packet.frameAttr;
    r.markLtrf = packet.markLtrf;
    r.useLtrf = packet.useLtrf;
    r.isLtrf = packet.isLtrf;
    packets.push_back(r);
    return 0;
  }
  int32_t DeliverFecPacket(trox::RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(trox::RtpBufferWrapper*) override { return 0; }

  std::vector<RawRecord> packets;
};

// Writes each raw packet into a pool packet with the header writer, as the
// send stream's DeliverRawPacket does, and keeps the wire bytes when asked.
class RtpWritingSink : public trox::PacketDeliverCallback {
 public:
  explicit RtpWritingSink(trox::RtpSender* sender, bool keepBytes = true)
      : sender_(sender), keepBytes_(keepBytes) {
    pool_.CreateStreamLock(0);
  }
  int32_t DeliverRawPacket(VideoRawPacket& packet) override {
    trox::RtpBufferWrapper* wrapper = pool_.AcquireBuffer(0);
    if (wrapper == nullptr || wrapper->buffer == nullptr) return -1;
    wrapper->AddRef();
    wrapper->buffer->Reset();
    const int32_t result = sender_->BuildRtpPacket(packet, *wrapper->buffer);
    if (result == 0) {
      ++count;
      bytes += wrapper->buffer->length;
      if (keepBytes_) {
        wire.emplace_back(wrapper->buffer->buffer,
                          wrapper->buffer->buffer + wrapper->buffer->length);
      }
    }
    wrapper->Release();
    return result;
  }
  int32_t DeliverFecPacket(trox::RtpBufferWrapper*) override { return 0; }
  int32_t DeliverArqPacket(trox::RtpBufferWrapper*) override { return 0; }

  std::vector<Bytes> wire;
  uint64_t count = 0;
  uint64_t bytes = 0;

 private:
  trox::RtpSender* sender_;
  bool keepBytes_;
  trox::RtpBufferPool pool_;
};

}  // namespace packetizer_test

#endif  // TRANSPORT_RECOVERY_PACKETIZER_TESTS_PACKETIZER_TEST_UTIL_H

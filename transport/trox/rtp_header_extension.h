// The video RTP header as this transport writes and reads it: the fixed
// 12-byte header and the RFC 8285 one-byte header-extension block ("BE DE")
// with its elements.
//
// Element layout (id in bits 7-4 of the first byte, L in bits 3-0, then
// L + 1 data bytes):
//   CVO               L 2,  4 bytes: data 0 bits 1-0 = rotation / 90
//   send information  L 10, 12 bytes: data 0 = frame class << 4 | 0x03,
//                     data 1-2 sequence, 3-6 send time ms, 7-10 byte count
//                     (the pacer stamps 1-10 when the packet leaves)
//   frame reference   L 6,  8 bytes: data 0-3 reference timestamp, data 4
//                     codec << 4 | LTR stream << 2 | marked << 1 | used
//   service stream id L 10, 12 bytes: data 0-7 the 64-bit id (added by the
//                     video network layer after the transport wrote the
//                     header; only read here)
// Every element size is a multiple of four, so the block never needs
// trailing padding when the writer fills it.
#ifndef TRANSPORT_TROX_RTP_HEADER_EXTENSION_H
#define TRANSPORT_TROX_RTP_HEADER_EXTENSION_H

#include <cstdint>

namespace trox {

constexpr uint32_t kRtpFixedHeaderLength = 12;
constexpr uint8_t kRtpVersionByte = 0x80;
constexpr uint8_t kRtpExtensionBit = 0x10;
constexpr uint8_t kRtpPaddingBit = 0x20;
constexpr uint16_t kOneByteExtensionProfile = 0xBEDE;
// Profile word and length word ahead of the elements.
constexpr uint32_t kExtensionHeadLength = 4;
// Largest extension block length word a received packet may state.
constexpr uint32_t kMaxExtensionWords = 1500;

constexpr uint32_t kCvoElementLength = 4;
constexpr uint8_t kCvoElementL = 2;
constexpr uint32_t kSendInfoElementLength = 12;
constexpr uint8_t kSendInfoElementL = 10;
constexpr uint32_t kFrameRefElementLength = 8;
constexpr uint8_t kFrameRefElementL = 6;
constexpr uint32_t kServiceStreamIdElementLength = 12;
constexpr uint8_t kServiceStreamIdElementL = 10;

// Send-information data byte 0: bit 0 says a sequence number follows; bit 1
// is always set by the writer.
constexpr uint8_t kSendInfoFlags = 0x03;
constexpr uint8_t kSendInfoHasSeq = 0x01;

// Frame-reference flag bits (data byte 4).
constexpr uint8_t kRefFlagLtrfStream = 0x04;
constexpr uint8_t kRefFlagMarkLtrf = 0x02;
constexpr uint8_t kRefFlagUseLtrf = 0x01;

// Default element ids.
constexpr uint8_t kDefaultBweId = 1;
constexpr uint8_t kDefaultRefId = 4;
constexpr uint8_t kDefaultServiceStreamId = 5;

// Which elements a written header carries.
struct RtpExtensionChoice {
  bool cvo = false;
  bool sendInfo = false;
  bool frameRef = false;

  // Block length including its 4-byte head; 0 when no element is chosen.
  uint32_t BlockLength() const {
    const uint32_t elements = (cvo ? kCvoElementLength : 0) +
                              (sendInfo ? kSendInfoElementLength : 0) +
                              (frameRef ? kFrameRefElementLength : 0);
    return elements == 0 ? 0 : kExtensionHeadLength + elements;
  }
};

}  // namespace trox

#endif  // TRANSPORT_TROX_RTP_HEADER_EXTENSION_H

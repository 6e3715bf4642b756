// The SEI NAL unit framing both FEC schemes wrap their parity in
// (sec3_packet.h, rers_packet.h): a NAL unit header (H.264 SEI with
// nal_ref_idc 0, or H.265 prefix SEI in layer 0), one payload type byte that
// names the scheme, and the SEI size field (one 0xFF per full 255 bytes, then
// the rest). What follows the size field is each scheme's own.
//
// Codec 2 is H.265; the builder treats every other codec as H.264, the
// checker accepts only 1 and 2. Flat inline functions, no state, any thread.
#ifndef TRANSPORT_RECOVERY_FEC_PARITY_SEI_H
#define TRANSPORT_RECOVERY_FEC_PARITY_SEI_H

#include <cstdint>

namespace trox {

// Bytes of the NAL unit header of the codec.
inline uint32_t NalHeaderBytes(uint32_t codec) { return codec == 2 ? 2 : 1; }

// Bytes of the SEI size field for a payload of `size` bytes.
inline uint32_t SeiSizeBytes(uint32_t size) { return size / 255 + 1; }

// Writes the NAL unit header, the payload type (`typeH264` or `typeH265` by
// codec) and the size field of an SEI payload of `seiSize` bytes. Returns
// the bytes written: NalHeaderBytes + 1 + SeiSizeBytes; dest must hold them.
inline uint32_t WriteParitySeiHead(uint32_t codec, uint8_t typeH264, uint8_t typeH265,
                                   uint32_t seiSize, uint8_t* dest) {
  uint32_t pos = 0;
  if (codec == 2) {
    dest[pos++] = 0x4E;  // prefix SEI (39), layer 0
    dest[pos++] = 0x00;
    dest[pos++] = typeH265;
  } else {
    dest[pos++] = 0x06;  // SEI, nal_ref_idc 0
    dest[pos++] = typeH264;
  }
  for (uint32_t i = 0; i < seiSize / 255; ++i) dest[pos++] = 0xFF;
  dest[pos++] = static_cast<uint8_t>(seiSize % 255);
  return pos;
}

// True when the first bytes of `nal` (length bytes) are the NAL unit header
// and payload type of codec 1 (H.264, `typeH264`) or 2 (H.265, `typeH265`).
inline bool IsParitySei(uint32_t codec, const uint8_t* nal, uint32_t length, uint8_t typeH264,
                        uint8_t typeH265) {
  if (nal == nullptr) return false;
  if (codec == 2) return length >= 3 && ((nal[0] >> 1) & 0x3F) == 39 && nal[2] == typeH265;
  if (codec == 1) return length >= 2 && (nal[0] & 0x1F) == 6 && nal[1] == typeH264;
  return false;
}

// Reads the SEI size field that starts at *pos of `nal` (length bytes) into
// *seiSize and moves *pos behind it. False when the field runs past the end.
inline bool ReadSeiSize(const uint8_t* nal, uint32_t length, uint32_t* pos, uint32_t* seiSize) {
  uint32_t at = *pos;
  uint32_t size = 0;
  while (at < length && nal[at] == 0xFF) {
    size += 255;
    ++at;
  }
  if (at >= length) return false;
  size += nal[at++];
  *pos = at;
  *seiSize = size;
  return true;
}

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_PARITY_SEI_H

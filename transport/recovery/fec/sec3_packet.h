// The wire form of a SEC3 parity packet's payload: one SEI NAL unit (H.264
// payload type 172, H.265 payload type 173) holding the payload parity of its
// position, then an 8-byte trailer (marker parity; d and e; parity index;
// group counter and last flag; length parity high and low column; source
// count; 0x80). The NAL unit travels with emulation prevention.
//
// The builder writes into a caller's buffer; the parser checks every field it
// reads against the limits of the code before handing it out. Flat
// functions, no state, any thread.
#ifndef TRANSPORT_RECOVERY_FEC_SEC3_PACKET_H
#define TRANSPORT_RECOVERY_FEC_SEC3_PACKET_H

#include <cstdint>

namespace trox {

constexpr uint8_t kSec3PayloadTypeH264 = 172;
constexpr uint8_t kSec3PayloadTypeH265 = 173;

// The fields of one parity NAL unit.
struct Sec3ParityFields {
  const uint8_t* payloadParity = nullptr;  // f bytes
  uint32_t f = 0;
  uint8_t markerParity = 0;
  uint8_t lenHighParity = 0;
  uint8_t lenLowParity = 0;
  uint32_t d = 0;        // parity packets sent, 1..12
  uint32_t e = 0;        // parity symbols of the code: d rounded up to even
  uint32_t k = 0;        // this packet's parity index, below d
  uint32_t counter = 0;  // 4-bit group counter
  uint32_t last = 0;     // 1 on the group's last parity packet
  uint32_t n = 0;        // source packets of the group, 1..40
};

// Writes the NAL unit (without emulation prevention) for codec 1 (H.264) or
// 2 (H.265) into dest. Returns its length, or 0 when it does not fit.
uint32_t BuildSec3Nal(uint32_t codec, const Sec3ParityFields& fields, uint8_t* dest,
                      uint32_t capacity);

// Parses a NAL unit (emulation prevention removed) of `length` bytes. False
// when it is not a well-formed SEC3 parity unit of the codec or a field is
// out of range.
bool ParseSec3Nal(uint32_t codec, const uint8_t* nal, uint32_t length, Sec3ParityFields* fields);

// Copies `length` bytes to dest inserting 0x03 after every two zero bytes
// that precede a byte 0..3. Returns the bytes written, or -1 when they do
// not fit into `capacity`.
int32_t WriteWithEmulationPrevention(uint8_t* dest, uint32_t capacity, const uint8_t* src,
                                     uint32_t length);

// Removes emulation prevention in place (every 0x03 after two zero bytes);
// returns the new length.
uint32_t EcEncH264TndEbspToRbsp(uint8_t* data, uint32_t length);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_SEC3_PACKET_H

// The wire form of a RERS parity packet's payload: one SEI NAL unit (H.264
// payload type 175, H.265 payload type 176, no emulation prevention) holding
// this packet's row of the codec output for the data symbols (L bytes), the
// 64-bit group information word (least significant byte first), the two low
// bytes of its length-symbol parity (bits 8-15 first), the source count and
// 0x80.
//
// Group information word: bits 0-11 group number, 12-15 re-initialisation
// mark, 16-23 parity count d, 24-31 parity index, 32-39 previous group's
// source count, 40-47 previous group's parity count, 48-55 the group's index
// in its frame, 56-63 zero.
//
// Flat functions, no state, any thread. The parser checks every field it
// reads before handing it out.
#ifndef TRANSPORT_RECOVERY_FEC_RERS_PACKET_H
#define TRANSPORT_RECOVERY_FEC_RERS_PACKET_H

#include <cstdint>

namespace trox {

constexpr uint8_t kRersPayloadTypeH264 = 175;
constexpr uint8_t kRersPayloadTypeH265 = 176;
// Source and parity slots of a RERS group.
constexpr uint32_t kRersSlots = 24;
// Group numbers run modulo this value.
constexpr uint32_t kRersGroupNumberModulo = 4095;
// Bytes of the trailer behind a source payload inside its data symbol.
constexpr uint32_t kRersTrailerBytes = 5;

struct RersGroupWord {
  uint32_t groupNumber = 0;  // 12 bits
  uint32_t reinit = 0;       // 4 bits
  uint32_t d = 0;
  uint32_t k = 0;
  uint32_t prevDataNum = 0;
  uint32_t prevFecNum = 0;
  uint32_t groupIndex = 0;

  uint64_t Pack() const;
  static RersGroupWord Unpack(uint64_t word);
};

struct RersParityFields {
  const uint8_t* parityData = nullptr;  // L bytes
  uint32_t L = 0;
  RersGroupWord word;
  uint16_t lengthParity = 0;  // low 16 bits of the length-symbol parity
  uint32_t n = 0;
};

// Stores the group information word at dest, least significant byte first.
void AddRersExt(uint8_t* dest, const RersGroupWord& word);

// Writes the NAL unit for codec 1 (H.264) or 2 (H.265). Returns its length,
// or 0 when it does not fit into capacity.
uint32_t BuildRersNal(uint32_t codec, const RersParityFields& fields, uint8_t* dest,
                      uint32_t capacity);

// True when the first bytes of `nal` (length bytes) mark a RERS parity unit
// of the codec (NAL type and payload type only).
bool IsRersNal(uint32_t codec, const uint8_t* nal, uint32_t length);

// Parses a whole unit. False when it is malformed or a field is out of range
// (L above 1500, d or n outside 1..24, index not below d, d above n).
bool ParseRersNal(uint32_t codec, const uint8_t* nal, uint32_t length, RersParityFields* fields);

}  // namespace trox

#endif  // TRANSPORT_RECOVERY_FEC_RERS_PACKET_H

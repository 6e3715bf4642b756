/*
 * Serialises one RERS parity row and its group information into an SEI NAL unit and reads such a
 * unit back. Building sizes the whole unit first, then writes head, parity bytes and trailer in
 * order; parsing walks the same layout and finds the trailer through the SEI size field. The group
 * word passes through Pack on the way out and Unpack on the way in, so both must keep the same bit
 * positions. Parsed parity is not copied: the result points into the caller's buffer.
 */
#include "transport/recovery/fec/rers_packet.h"

#include <cstring>

#include "transport/recovery/fec/parity_sei.h"

namespace trox {
namespace {

// Group word, length parity, source count; the final 0x80 is not SEI payload.
constexpr uint32_t kSeiOverhead = 11;
constexpr uint32_t kTrailerBytes = 12;
constexpr uint32_t kMaxParityData = 1500;

}  // namespace

// Masking cuts an oversized field to its width so that it cannot spill into its neighbour: a
// groupIndex of 256 is stored as 0.
uint64_t RersGroupWord::Pack() const {
  return static_cast<uint64_t>(groupNumber & 0xFFF) | (static_cast<uint64_t>(reinit & 0xF) << 12) |
         (static_cast<uint64_t>(d & 0xFF) << 16) | (static_cast<uint64_t>(k & 0xFF) << 24) |
         (static_cast<uint64_t>(prevDataNum & 0xFF) << 32) |
         (static_cast<uint64_t>(prevFecNum & 0xFF) << 40) |
         (static_cast<uint64_t>(groupIndex & 0xFF) << 48);
}

RersGroupWord RersGroupWord::Unpack(uint64_t word) {
  RersGroupWord w;
  w.groupNumber = static_cast<uint32_t>(word & 0xFFF);
  w.reinit = static_cast<uint32_t>((word >> 12) & 0xF);
  w.d = static_cast<uint32_t>((word >> 16) & 0xFF);
  w.k = static_cast<uint32_t>((word >> 24) & 0xFF);
  w.prevDataNum = static_cast<uint32_t>((word >> 32) & 0xFF);
  w.prevFecNum = static_cast<uint32_t>((word >> 40) & 0xFF);
  w.groupIndex = static_cast<uint32_t>((word >> 48) & 0xFF);
  return w;
}

void AddRersExt(uint8_t* dest, const RersGroupWord& word) {
  const uint64_t packed = word.Pack();
  for (int b = 0; b < 8; ++b) dest[b] = static_cast<uint8_t>(packed >> (8 * b));
}

uint32_t BuildRersNal(uint32_t codec, const RersParityFields& fields, uint8_t* dest,
                      uint32_t capacity) {
  const uint32_t seiSize = fields.L + kSeiOverhead;
  // With H.264 and L = 1500 the SEI size is 1511, which needs six size bytes (five 0xFF, then
  // 236), so the total is 1 + 1 + 6 + 1500 + 12 = 1520.
  const uint32_t total =
      NalHeaderBytes(codec) + 1 + SeiSizeBytes(seiSize) + fields.L + kTrailerBytes;
  if (dest == nullptr || total > capacity) return 0;
  uint32_t pos =
      WriteParitySeiHead(codec, kRersPayloadTypeH264, kRersPayloadTypeH265, seiSize, dest);
  // memmove allows parityData to lie inside dest already, but not under the head bytes, which are
  // written by now.
  if (fields.L != 0) std::memmove(dest + pos, fields.parityData, fields.L);
  pos += fields.L;
  AddRersExt(dest + pos, fields.word);
  pos += 8;
  dest[pos++] = static_cast<uint8_t>(fields.lengthParity >> 8);
  dest[pos++] = static_cast<uint8_t>(fields.lengthParity & 0xFF);
  dest[pos++] = static_cast<uint8_t>(fields.n);
  dest[pos++] = 0x80;
  return pos;
}

bool IsRersNal(uint32_t codec, const uint8_t* nal, uint32_t length) {
  return IsParitySei(codec, nal, length, kRersPayloadTypeH264, kRersPayloadTypeH265);
}

bool ParseRersNal(uint32_t codec, const uint8_t* nal, uint32_t length, RersParityFields* fields) {
  if (fields == nullptr || !IsRersNal(codec, nal, length)) return false;
  uint32_t pos = NalHeaderBytes(codec) + 1;
  uint32_t seiSize = 0;
  if (!ReadSeiSize(nal, length, &pos, &seiSize) || seiSize < kSeiOverhead) return false;
  const uint32_t L = seiSize - kSeiOverhead;
  // The exact match keeps the trailer reads below inside the unit and rejects surplus bytes.
  if (L > kMaxParityData || pos + L + kTrailerBytes != length) return false;
  const uint8_t* trailer = nal + pos + L;
  uint64_t word = 0;
  for (int b = 0; b < 8; ++b) word |= static_cast<uint64_t>(trailer[b]) << (8 * b);
  RersParityFields out;
  out.parityData = nal + pos;
  out.L = L;
  out.word = RersGroupWord::Unpack(word);
  out.lengthParity = static_cast<uint16_t>((trailer[8] << 8) | trailer[9]);
  out.n = trailer[10];
  // Twelve bits can hold 4095, but group numbers stop at 4094, so that one value is refused here.
  if (out.word.d < 1 || out.word.d > kRersSlots || out.word.k >= out.word.d || out.n < 1 ||
      out.n > kRersSlots || out.word.d > out.n ||
      out.word.groupNumber >= kRersGroupNumberModulo) {
    return false;
  }
  *fields = out;
  return true;
}

}  // namespace trox

// RBSP reading for the H.265 header decoder: the stream parser's
// most-significant-bit-first trox::BitReader (which reads zero bits past
// the end and never touches a byte beyond its buffer) with the H.265
// Exp-Golomb codes, the more_rbsp_data test and in-place removal of
// emulation-prevention bytes.
//
// The H.264 decoder's Exp-Golomb helpers stop at 15 leading zeros; H.265
// carries 32-bit ue(v) values (timing and HRD fields) and must tell a code
// cut off by the end of the data from a real value, so these are separate.
#ifndef TRANSPORT_RECOVERY_H265HDR_H265_BITS_H
#define TRANSPORT_RECOVERY_H265HDR_H265_BITS_H

#include <cstdint>

#include "transport/recovery/stream_parse/stream_parse.h"

namespace h265hdr {

// ue(v) of a code whose leading-zero prefix runs past the data (or is
// longer than 31 bits).
constexpr uint32_t kUeExhausted = 0xFFFFFFFFu;
// se(v) of such a code.
constexpr int32_t kSeExhausted = 0x7FFFFFFF;

class BitReader {
 public:
  // Covers bytes[0..count); the RBSP stop bit is located once here.
  void Init(const uint8_t* bytes, uint32_t count);

  uint32_t U(uint32_t bits);      // u(n), n <= 32
  uint64_t U64(uint32_t bits);    // u(n), n <= 64
  uint32_t Flag() { return reader_.ReadBit(); }
  uint32_t Ue();
  int32_t Se();
  void Skip(uint64_t bits);

  // True while bits other than the stop bit and the alignment zeros remain.
  bool MoreRbspData() const;
  // True once reads have gone past the end of the data.
  bool Exhausted() const { return reader_.consumed > totalBits_; }
  uint64_t BitsLeft() const {
    return reader_.consumed >= totalBits_ ? 0 : totalBits_ - reader_.consumed;
  }
  uint32_t Position() const { return reader_.consumed; }

 private:
  trox::BitReader reader_;
  uint32_t totalBits_ = 0;
  uint32_t stopBit_ = 0;  // index of the last 1 bit; 0 with no 1 bit at all
  bool hasStopBit_ = false;
};

// Removes emulation-prevention bytes from unit[2..size) in place (the two
// header bytes are kept) and returns the new size.
uint32_t RemoveEmulationPrevention(uint8_t* unit, uint32_t size);

// Ceil(Log2(value)) for value >= 1 (0 for 0 and 1).
uint32_t CeilLog2(uint64_t value);

}  // namespace h265hdr

#endif  // TRANSPORT_RECOVERY_H265HDR_H265_BITS_H

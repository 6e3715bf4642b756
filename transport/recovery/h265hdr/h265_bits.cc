/*
 * Reads H.265 bit fields and Exp-Golomb codes from a byte buffer, drops emulation-prevention bytes
 * and computes a ceiling logarithm. Init must run before the reads, since it sets the bit total
 * and stop-bit index that Exhausted and MoreRbspData compare with the position of the inner
 * reader. Running out of data raises no error: fixed-width reads yield zero bits, while Ue and Se
 * yield sentinels that callers test for.
 */
#include "transport/recovery/h265hdr/h265_bits.h"

namespace h265hdr {

void BitReader::Init(const uint8_t* bytes, uint32_t count) {
  // The byte count is capped so that bit positions fit in 32 bits.
  if (count > 0x1FFFFFFFu) {
    count = 0x1FFFFFFFu;
  }
  reader_.Init(bytes, count);
  totalBits_ = count * 8;
  hasStopBit_ = false;
  stopBit_ = 0;
  for (uint32_t i = count; i > 0; --i) {
    const uint8_t b = bytes[i - 1];
    if (b != 0) {
      uint32_t trailing = 0;
      while (((b >> trailing) & 1u) == 0) {
        ++trailing;
      }
      // A last nonzero byte of 0x80 at index 4 has 7 trailing zeros, so the stop bit is 4 * 8 + 0
      // = 32.
      stopBit_ = (i - 1) * 8 + (7 - trailing);
      hasStopBit_ = true;
      break;
    }
  }
}

uint32_t BitReader::U(uint32_t bits) {
  return reader_.ReadBits(bits > 32 ? 32 : bits);
}

uint64_t BitReader::U64(uint32_t bits) {
  if (bits <= 32) {
    return U(bits);
  }
  if (bits > 64) {
    bits = 64;
  }
  const uint64_t high = U(bits - 32);
  return (high << 32) | U(32);
}

uint32_t BitReader::Ue() {
  uint32_t zeros = 0;
  while (reader_.ReadBit() == 0) {
    if (Exhausted() || ++zeros > 31) {
      return kUeExhausted;
    }
  }
  if (zeros == 0) {
    return 0;
  }
  const uint32_t suffix = U(zeros);
  if (Exhausted()) {
    return kUeExhausted;
  }
  // Three zeros and a suffix of 2 give 8 - 1 + 2 = 9.
  return static_cast<uint32_t>((uint64_t{1} << zeros) - 1 + suffix);
}

int32_t BitReader::Se() {
  const uint32_t k = Ue();
  if (k == kUeExhausted) {
    return kSeExhausted;
  }
  if ((k & 1u) != 0) {
    return static_cast<int32_t>((static_cast<uint64_t>(k) + 1) / 2);
  }
  return -static_cast<int32_t>(k / 2);
}

void BitReader::Skip(uint64_t bits) {
  // Past the end nothing is left to skip; reading stops there.
  const uint64_t left = BitsLeft();
  if (bits > left) {
    // One bit more than is left makes Exhausted true after an overlong skip.
    bits = left + 1;
  }
  while (bits >= 32) {
    (void)U(32);
    bits -= 32;
  }
  (void)U(static_cast<uint32_t>(bits));
}

bool BitReader::MoreRbspData() const {
  return hasStopBit_ && reader_.consumed < stopBit_;
}

uint32_t RemoveEmulationPrevention(uint8_t* unit, uint32_t size) {
  if (size <= 2) {
    return size;
  }
  uint32_t out = 2;
  uint32_t zeros = 0;
  for (uint32_t in = 2; in < size; ++in) {
    const uint8_t b = unit[in];
    // 00 00 03 01 becomes 00 00 01.
    if (zeros >= 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    unit[out++] = b;
  }
  return out;
}

uint32_t CeilLog2(uint64_t value) {
  uint32_t bits = 0;
  while (bits < 64 && (uint64_t{1} << bits) < value) {
    ++bits;
  }
  return bits;
}

}  // namespace h265hdr

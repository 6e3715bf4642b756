/*
 * Builds and parses the SEI NAL unit of a SEC3 parity packet and adds or strips its emulation
 * prevention bytes. The builder's output is raw and goes through WriteWithEmulationPrevention
 * before travelling; a receiver strips it with EcEncH264TndEbspToRbsp before parsing, because the
 * parser compares the SEI size with the exact unit length. Parsed parity points into the buffer
 * that was parsed.
 */
#include "transport/recovery/fec/sec3_packet.h"

#include <cstring>

#include "transport/recovery/fec/parity_sei.h"
#include "transport/recovery/fec/sec3_rs_code.h"

namespace trox {
namespace {

constexpr uint32_t kSec3TrailerBytes = 8;
// The SEI payload is the parity and the trailer less its final 0x80 byte.
constexpr uint32_t kSec3SeiOverhead = 7;

}  // namespace

uint32_t BuildSec3Nal(uint32_t codec, const Sec3ParityFields& fields, uint8_t* dest,
                      uint32_t capacity) {
  const uint32_t header = NalHeaderBytes(codec);
  const uint32_t seiSize = fields.f + kSec3SeiOverhead;
  const uint32_t total = header + 1 + SeiSizeBytes(seiSize) + fields.f + kSec3TrailerBytes;
  if (dest == nullptr || total > capacity) return 0;
  uint32_t pos =
      WriteParitySeiHead(codec, kSec3PayloadTypeH264, kSec3PayloadTypeH265, seiSize, dest);
  if (fields.f != 0) std::memcpy(dest + pos, fields.payloadParity, fields.f);
  pos += fields.f;
  dest[pos++] = fields.markerParity;
  // For d = 3 the code has e = 4 symbols, stored as 0x43.
  dest[pos++] = static_cast<uint8_t>((fields.e << 4) | (fields.d & 0x0F));
  dest[pos++] = static_cast<uint8_t>(fields.k);
  // The cast drops all but the low four bits of the counter, so 17 travels as 1.
  dest[pos++] = static_cast<uint8_t>((fields.counter << 4) | (fields.last & 1u));
  dest[pos++] = fields.lenHighParity;
  dest[pos++] = fields.lenLowParity;
  dest[pos++] = static_cast<uint8_t>(fields.n);
  dest[pos++] = 0x80;
  return pos;
}

bool ParseSec3Nal(uint32_t codec, const uint8_t* nal, uint32_t length, Sec3ParityFields* fields) {
  if (nal == nullptr || fields == nullptr || (codec != 1 && codec != 2)) return false;
  const uint32_t header = NalHeaderBytes(codec);
  // The smallest unit has the header, the type byte, one size byte and the trailer, with no parity
  // at all.
  if (length < header + 2 + kSec3TrailerBytes) return false;
  if (!IsParitySei(codec, nal, length, kSec3PayloadTypeH264, kSec3PayloadTypeH265)) return false;
  uint32_t pos = header + 1;
  uint32_t seiSize = 0;
  if (!ReadSeiSize(nal, length, &pos, &seiSize) || seiSize < kSec3SeiOverhead) return false;
  const uint32_t f = seiSize - kSec3SeiOverhead;
  if (f > kSec3MaxSymbol || pos + f + kSec3TrailerBytes != length) return false;

  Sec3ParityFields out;
  out.payloadParity = nal + pos;
  out.f = f;
  const uint8_t* trailer = nal + pos + f;
  out.markerParity = trailer[0];
  out.d = trailer[1] & 0x0F;
  out.e = trailer[1] >> 4;
  out.k = trailer[2];
  out.counter = trailer[3] >> 4;
  out.last = trailer[3] & 1u;
  out.lenHighParity = trailer[4];
  out.lenLowParity = trailer[5];
  out.n = trailer[6];
  // e is redundant on the wire and must equal d rounded up to even: d = 5 is accepted only with e
  // = 6.
  if (out.d < 1 || out.d > kSec3MaxParity || out.e != out.d + (out.d & 1u) || out.k >= out.d ||
      out.n < 1 || out.n > kSec3MaxSources || out.d > out.n) {
    return false;
  }
  *fields = out;
  return true;
}

// On -1 the bytes that did fit have already been written to dest. The output can grow by half, as
// in a run of zeros, where every two bytes after the first pair gain a 0x03.
int32_t WriteWithEmulationPrevention(uint8_t* dest, uint32_t capacity, const uint8_t* src,
                                     uint32_t length) {
  uint32_t out = 0;
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = src[i];
    if (zeros >= 2 && b <= 3) {
      if (out >= capacity) return -1;
      dest[out++] = 0x03;
      zeros = 0;
    }
    if (out >= capacity) return -1;
    dest[out++] = b;
    // The count restarts at an inserted 0x03 and then includes the current byte, so 00 00 00 01
    // becomes 00 00 03 00 01.
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return static_cast<int32_t>(out);
}

// Working in place is possible because out never passes i, so no unread byte is overwritten.
uint32_t EcEncH264TndEbspToRbsp(uint8_t* data, uint32_t length) {
  uint32_t out = 0;
  uint32_t zeros = 0;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t b = data[i];
    if (zeros >= 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    data[out++] = b;
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

}  // namespace trox

/*
 * Reads one leading syntax element from a slice payload. ParseFirstMb copies a bounded prefix onto
 * the stack, InitBitstream squeezes the emulation bytes out of that copy, and a BitReader then
 * takes bits from it. The reader only points at the copy, so it must not outlive the call.
 */
#include "transport/recovery/stream_parse/stream_parse.h"

#include <algorithm>
#include <new>

#include "support/securec/securec.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

// Bytes of a slice payload enough for its first element.
constexpr uint32_t kH264CopyBytes = 32;
constexpr uint32_t kH265CopyBytes = 1500;
// Longest Exp-Golomb prefix read for first_mb_in_slice.
constexpr uint32_t kMaxLeadingZeros = 15;

}  // namespace

// Two refills prime the reader: the first word moves into the cache and the second waits in next.
// Five bytes leave 32 bits in the cache and 8 in next.
void BitReader::Init(const uint8_t* bytes, uint32_t count) {
  *this = BitReader();
  data = bytes;
  size = bytes != nullptr ? count : 0;
  Refill();
  cache = next;
  cacheBits = nextBits;
  next = 0;
  nextBits = 0;
  Refill();
}

void BitReader::Refill() {
  next = 0;
  nextBits = 0;
  if (size - position >= 4) {
    next = (static_cast<uint32_t>(data[position]) << 24) |
           (static_cast<uint32_t>(data[position + 1]) << 16) |
           (static_cast<uint32_t>(data[position + 2]) << 8) | data[position + 3];
    nextBits = 32;
    position += 4;
    return;
  }
  // At most three bytes remain here, so the shift runs 24, 16, 8 and keeps the tail left-aligned.
  while (position < size) {
    next |= static_cast<uint32_t>(data[position]) << (24 - nextBits);
    nextBits += 8;
    ++position;
  }
}

uint32_t BitReader::ReadBit() {
  if (cacheBits == 0) {
    if (nextBits == 0) {
      // Bits past the end count as consumed too.
      ++consumed;
      return 0;
    }
    cache = next;
    cacheBits = nextBits;
    Refill();
  }
  const uint32_t bit = cache >> 31;
  cache <<= 1;
  --cacheBits;
  ++consumed;
  return bit;
}

uint32_t BitReader::ReadBits(uint32_t count) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < count && i < 32; ++i) {
    value = (value << 1) | ReadBit();
  }
  return value;
}

std::unique_ptr<StreamParse> StreamParse::Create(TroxCodecType codecType) {
  switch (codecType) {
    case TROX_CODEC_H265:
      return std::unique_ptr<StreamParse>(new (std::nothrow) StreamParseH265());
    case TROX_CODEC_H264:
      return std::unique_ptr<StreamParse>(new (std::nothrow) StreamParseH264());
    default:
      return nullptr;
  }
}

// The zero run restarts after a dropped 03, so 00 00 03 03 becomes 00 00 03. Output never passes
// input, which makes working in place possible.
void StreamParse::InitBitstream(BitReader& reader, uint8_t* bytes, uint32_t count) {
  uint32_t out = 0;
  uint32_t zeros = 0;
  for (uint32_t in = 0; in < count; ++in) {
    const uint8_t b = bytes[in];
    if (zeros >= 2 && b == 0x03) {
      zeros = 0;
      continue;
    }
    zeros = b == 0 ? zeros + 1 : 0;
    bytes[out++] = b;
  }
  reader.Init(bytes, out);
}

int32_t StreamParseH264::ParseFirstMb(const uint8_t* data, int32_t length, uint32_t& value) {
  if (data == nullptr || length <= 4) {
    return -1;
  }
  uint8_t copy[kH264CopyBytes] = {};
  // The longest code accepted is 15 + 1 + 15 = 31 bits, so 32 bytes suffice even with emulation
  // bytes among them.
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(length), kH264CopyBytes);
  if (memcpy_s(copy, sizeof(copy), data, count) != EOK) {
    return -1;
  }
  BitReader reader;
  InitBitstream(reader, copy, count);
  uint32_t zeros = 0;
  // Ends even on exhausted input, because the zeros read there push the count past the limit.
  while (reader.ReadBit() == 0) {
    if (++zeros > kMaxLeadingZeros) {
      return -1;
    }
  }
  // For bits 010 there is one zero, so the value is 1 + 0 = 1.
  value = (1u << zeros) - 1 + reader.ReadBits(zeros);
  return 0;
}

int32_t StreamParseH265::ParseFirstMb(const uint8_t* data, int32_t length, uint32_t& value) {
  if (data == nullptr || length <= 0) {
    return -1;
  }
  uint8_t copy[kH265CopyBytes] = {};
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(length), kH265CopyBytes);
  if (memcpy_s(copy, sizeof(copy), data, count) != EOK) {
    TROX_LOG(kLogError, "memcpy is not ok");
    return -1;
  }
  BitReader reader;
  InitBitstream(reader, copy, count);
  // The flag is the top bit of the first byte: 0xAF gives 1, 0x2F gives 0.
  value = ReadFlag(reader);
  return 0;
}

uint32_t StreamParseH265::ReadFlag(BitReader& reader) { return reader.ReadBit(); }

}  // namespace trox

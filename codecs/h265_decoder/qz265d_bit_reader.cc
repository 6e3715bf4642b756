#include "codecs/h265_decoder/qz265d_bit_reader.h"

namespace {

// Reads far past the end only happen on broken streams; the position stops
// growing well before it could overflow.
constexpr int32_t kPositionCap = 0x7FFFFF00;

void Advance(QZ265D_BitReader* r, int32_t n) {
  if (r->position < kPositionCap) {
    r->position += n;
  }
}

// Appends one byte behind the valid bits: into the cache while it has room,
// the rest into the spare word.
void LoadByte(QZ265D_BitReader* r, uint32_t byte) {
  if (r->cacheBits <= 24) {
    r->cache |= byte << (24 - r->cacheBits);
    r->cacheBits += 8;
    return;
  }
  if (r->cacheBits < 32) {
    const int32_t room = 32 - r->cacheBits;  // 1 to 7
    r->cache |= byte >> (8 - room);
    r->cacheBits = 32;
    r->spare |= static_cast<uint32_t>(byte << (24 + room));
    r->spareBits += 8 - room;
    return;
  }
  r->spare |= byte << (24 - r->spareBits);
  r->spareBits += 8;
}

// Brings the cache up to 32 valid bits where the data allows; one call per
// read that needs more bits than the cache holds.
void RefillBitReader(QZ265D_BitReader* r) {
  if (r->cacheBits == 0) {
    r->cache = 0;
  }
  if (r->cacheBits < 0) {
    // Everything was consumed already: there is nothing left to load.
    return;
  }
  if (r->spareBits > 0) {
    const int32_t combined = r->cacheBits + r->spareBits;
    r->cache |= r->cacheBits < 32 ? r->spare >> r->cacheBits : 0;
    if (combined >= 32) {
      const int32_t used = 32 - r->cacheBits;
      r->spare = used >= 32 ? 0 : r->spare << used;
      r->spareBits = combined - 32;
      r->cacheBits = 32;
      return;
    }
    r->spare = 0;
    r->spareBits = 0;
    r->cacheBits = combined;
  }
  const int32_t left = r->size - r->nextByte;
  if (left >= 4) {
    const uint8_t* p = r->data + r->nextByte;
    const uint32_t word = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                          (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
    r->nextByte += 4;
    r->cache |= r->cacheBits == 0 ? word : word >> r->cacheBits;
    r->spare = r->cacheBits == 0 ? 0 : word << (32 - r->cacheBits);
    r->spareBits = r->cacheBits;
    r->cacheBits = 32;
    return;
  }
  for (int32_t i = 0; i < left; ++i) {
    LoadByte(r, r->data[r->nextByte + i]);
  }
  r->nextByte = r->size;
}

}  // namespace

QZ265D_BitReader* InitBitReader(QZ265D_BitReader* reader, const uint8_t* data, int32_t size) {
  reader->data = data;
  reader->size = (data == nullptr || size < 0) ? 0 : size;
  reader->nextByte = 0;
  reader->cache = 0;
  reader->spare = 0;
  reader->cacheBits = 0;
  reader->spareBits = 0;
  reader->position = 0;
  return reader;
}

uint32_t ReadBits(QZ265D_BitReader* r, int32_t n) {
  if (n <= 0) {
    return 0;
  }
  if (n > 32) {
    n = 32;
  }
  if (r->cacheBits < n) {
    RefillBitReader(r);
  }
  const uint32_t value = n == 32 ? r->cache : r->cache >> (32 - n);
  r->cache = n == 32 ? 0 : r->cache << n;
  r->cacheBits -= n;
  Advance(r, n);
  // A count that went negative stays bounded: it only tells that the data
  // ended, and further reads keep yielding zeros.
  if (r->cacheBits < -64) {
    r->cacheBits = -64;
  }
  return value;
}

void SkipBits(QZ265D_BitReader* r, int32_t n) { (void)ReadBits(r, n); }

uint32_t ReadBit(QZ265D_BitReader* r) { return ReadBits(r, 1); }

void AlignToByte(QZ265D_BitReader* r) {
  int32_t skip = (8 - (r->position & 7)) & 7;
  const int64_t left = static_cast<int64_t>(r->size) * 8 - r->position;
  if (left < skip) {
    skip = left > 0 ? static_cast<int32_t>(left) : 0;
  }
  SkipBits(r, skip);
}

int32_t MoreRbspData(QZ265D_BitReader* r) {
  const int32_t unloaded = r->size - r->nextByte;
  if (unloaded >= 2) {
    return 1;
  }
  const int32_t t = r->spareBits + 8 * unloaded + r->cacheBits;
  if (t > 8) {
    return 1;
  }
  if (t <= 0) {
    return 0;
  }
  if (r->cacheBits < t) {
    RefillBitReader(r);
  }
  const uint32_t bits = r->cache >> (32 - t);
  return bits == (1u << (t - 1)) ? 0 : 1;
}

namespace {

// Counts the zero bits of an Exp-Golomb prefix after a first zero bit.
// Answers the number of leading zeros, or -1 when the position test fired
// (the prefix began past the data) and -2 when the cache test fired (a
// prefix bit lay past the data).
int32_t ReadPrefix(QZ265D_BitReader* r) {
  int32_t zeros = 1;
  const int64_t limit = static_cast<int64_t>(r->size) * 8;
  while (true) {
    if (r->position > limit) {
      return -1;
    }
    const uint32_t bit = ReadBit(r);
    if (r->cacheBits < 0) {
      return -2;
    }
    if (bit != 0) {
      return zeros;
    }
    ++zeros;
  }
}

}  // namespace

uint32_t ReadUe(QZ265D_BitReader* r) {
  if (ReadBit(r) != 0) {
    return 0;
  }
  const int32_t zeros = ReadPrefix(r);
  if (zeros < 0 || zeros > 31) {
    return kQz265dUeExhausted;
  }
  const uint32_t suffix = ReadBits(r, zeros);
  return ((1u << zeros) - 1u) + suffix;
}

int32_t ReadSe(QZ265D_BitReader* r) {
  if (ReadBit(r) != 0) {
    return 0;
  }
  const int32_t zeros = ReadPrefix(r);
  if (zeros == -1) {
    return -1;
  }
  if (zeros < 0 || zeros > 31) {
    return kQz265dSeExhausted;
  }
  // k + 1 = 2^n + suffix; odd k gives (k + 1) / 2, even k gives -(k / 2).
  const uint64_t kPlus1 = (uint64_t{1} << zeros) + ReadBits(r, zeros);
  if ((kPlus1 & 1u) == 0) {
    return static_cast<int32_t>(kPlus1 / 2);
  }
  return -static_cast<int32_t>((kPlus1 - 1) / 2);
}

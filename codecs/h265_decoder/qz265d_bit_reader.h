// The bit reader of one NAL unit's raw byte sequence payload (RBSP): u(n),
// the Exp-Golomb codes ue(v) and se(v), byte alignment and the
// more_rbsp_data() test. Every parameter-set, SEI and slice-header parser
// reads through it.
//
// The reader never touches a byte outside [data, data + size): a read past
// the end yields zero bits, the cache bit count goes negative and the
// position keeps growing past 8 * size, and ReadUe / ReadSe answer
// out-of-range values that the callers' range checks turn into errors.
// Emulation-prevention bytes are removed before the reader starts
// (qz265d_start_code.h). A reader is used by one thread and never rewound.
#ifndef CODECS_H265_DECODER_QZ265D_BIT_READER_H
#define CODECS_H265_DECODER_QZ265D_BIT_READER_H

#include <cstdint>

struct QZ265D_BitReader {
  const uint8_t* data;  // first RBSP byte (after the NAL unit header)
  int32_t size;         // RBSP bytes
  int32_t nextByte;     // next byte not yet loaded into cache or spare
  uint32_t cache;       // unread bits, left-aligned
  uint32_t spare;       // loaded bits behind the cache, left-aligned
  int32_t cacheBits;    // valid bits in cache; negative after reading past the end
  int32_t spareBits;    // valid bits in spare
  int32_t position;     // bits consumed since the start of the RBSP
};

// ue(v) whose prefix ran past the data (or is longer than 31 zeros).
constexpr uint32_t kQz265dUeExhausted = 0xFFFFFFFFu;
// se(v) whose prefix ran past the data by the cache test (or is too long);
// a prefix stopped by the position test gives -1 instead.
constexpr int32_t kQz265dSeExhausted = 0x7FFFFFFF;

QZ265D_BitReader* InitBitReader(QZ265D_BitReader* reader, const uint8_t* data, int32_t size);
// n from 0 to 32; n = 0 answers 0 and consumes nothing.
uint32_t ReadBits(QZ265D_BitReader* reader, int32_t n);
void SkipBits(QZ265D_BitReader* reader, int32_t n);
uint32_t ReadBit(QZ265D_BitReader* reader);
void AlignToByte(QZ265D_BitReader* reader);
int32_t MoreRbspData(QZ265D_BitReader* reader);
uint32_t ReadUe(QZ265D_BitReader* reader);
int32_t ReadSe(QZ265D_BitReader* reader);

// Bits consumed, and whether reads have gone past the end of the data.
inline int32_t BitReaderPosition(const QZ265D_BitReader* reader) { return reader->position; }
inline bool BitReaderExhausted(const QZ265D_BitReader* reader) {
  return static_cast<int64_t>(reader->position) > static_cast<int64_t>(reader->size) * 8;
}

#endif  // CODECS_H265_DECODER_QZ265D_BIT_READER_H

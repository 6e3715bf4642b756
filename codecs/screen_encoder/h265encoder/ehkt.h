// NAL unit serialisation: syntax-element lists to bits (fixed length and
// Exp-Golomb), RBSP trailing bits or the slice header's alignment, start
// codes, the two-byte NAL unit header, emulation prevention, and the list of
// finished NAL units in the output record.
//
// Every write is bounded: a NAL unit that does not fit the free part of the
// output (or an RBSP that does not fit its scratch buffer) is logged, sets
// StreamData::overflow and is not written, and the caller fails the picture.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_EHKT_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_EHKT_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

struct EhktBitState {
  uint32_t bitsUsed;
  uint8_t pendingByte;
};

struct EhktByteCursor {
  uint8_t* buf;
  uint32_t pos;
  uint32_t capacity;
  uint8_t overflow;
};

// The three parameter sets (isSlice 0) or one slice NAL unit (isSlice 1,
// whose slice data is sliceData) into stream->outData.
void EHKTProcess(HeaderSyntaxBuffer* header, const OutputBitstream* sliceData, StreamData* stream,
                 QZE_LogCallback log);
void EHKTProcessParamSet(const SyntaxElement* list, int32_t nalType, StreamData* stream,
                         QZE_LogCallback log);
void EHKTWriteSyntaxList(const SyntaxElement* list, EhktBitState* bits, EhktByteCursor* cursor,
                         QZE_LogCallback log);
void EHKTWriteBits(uint32_t value, int32_t numBits, EhktBitState* bits, EhktByteCursor* cursor,
                   QZE_LogCallback log);
// Copies rbsp behind the NAL header (headerLen bytes already written at
// outStream + outStreamSize) with emulation prevention; returns the bytes
// inserted, or -1 when the result does not fit.
int32_t EHKTEmulationPrevent(const uint8_t* rbsp, uint32_t rbspLen, uint32_t headerLen,
                             StreamData* stream, QZE_LogCallback log);
// The emulation-prevention bytes a stretch of bytes will need (the count the
// slice's entry points add to each substream).
uint32_t CountEmulationPrevention(const uint8_t* bytes, uint32_t len);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_EHKT_H

// The slice bit writer the CAVLC writer appends to: a partial byte with its
// count of free bits (8 when empty), a write position and an end. Codes go
// in most significant bit first. A code is dropped whole when the write
// position is not at least 4 bytes before the end, so no write ever reaches
// the end (the slice loop keeps slices well inside the buffer; a dropped
// code leaves the slice corrupt, never the memory).
#ifndef CODECS_H264_ENCODER_ENTROPY_QZ264E_BITWRITER_H
#define CODECS_H264_ENCODER_ENTROPY_QZ264E_BITWRITER_H

#include <cstdint>

namespace qz264e {

struct QZ264E_BitWriter {
  uint8_t* pCur;
  uint8_t* pEnd;
  uint32_t uiCurByte;  // bits not yet written, right-aligned
  int32_t iFreeBits;   // 8 when empty
};

void QZ264E_BitWriterInit(QZ264E_BitWriter* bs, uint8_t* start, uint8_t* end);
// The low n bits of value, n from 1 to 32.
void QZ264E_BitWriterPut(QZ264E_BitWriter* bs, int32_t n, uint32_t value);
// Exp-Golomb: ue(v) for 0 <= v < 2^31 - 1, and se(v).
void QZ264E_BitWriterPutUe(QZ264E_BitWriter* bs, uint32_t v);
void QZ264E_BitWriterPutSe(QZ264E_BitWriter* bs, int32_t v);
// Zero bits up to the next byte boundary.
void QZ264E_BitWriterAlignZero(QZ264E_BitWriter* bs);
// Bits appended so far, counted from `start` (the partial byte included).
int64_t QZ264E_BitWriterPos(const QZ264E_BitWriter* bs, const uint8_t* start);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_ENTROPY_QZ264E_BITWRITER_H

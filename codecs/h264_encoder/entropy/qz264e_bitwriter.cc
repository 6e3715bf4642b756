#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"

namespace qz264e {

namespace {

// Room for the largest code (32 bits plus a partial byte makes 4 bytes).
constexpr int64_t kMinRoom = 4;

inline bool HasRoom(const QZ264E_BitWriter* bs) { return bs->pEnd - bs->pCur >= kMinRoom; }

}  // namespace

void QZ264E_BitWriterInit(QZ264E_BitWriter* bs, uint8_t* start, uint8_t* end) {
  bs->pCur = start;
  bs->pEnd = end;
  bs->uiCurByte = 0;
  bs->iFreeBits = 8;
}

void QZ264E_BitWriterPut(QZ264E_BitWriter* bs, int32_t n, uint32_t value) {
  if (n <= 0 || !HasRoom(bs)) return;
  while (n >= bs->iFreeBits) {
    n -= bs->iFreeBits;
    const uint32_t top = (n >= 32 ? 0u : value >> n) & ((1u << bs->iFreeBits) - 1);
    *bs->pCur++ = static_cast<uint8_t>((bs->uiCurByte << bs->iFreeBits) | top);
    bs->uiCurByte = 0;
    bs->iFreeBits = 8;
  }
  if (n > 0) {
    bs->uiCurByte = (bs->uiCurByte << n) | (value & ((1u << n) - 1));
    bs->iFreeBits -= n;
  }
}

void QZ264E_BitWriterPutUe(QZ264E_BitWriter* bs, uint32_t v) {
  const uint32_t code = v + 1;
  const int32_t bits = 32 - __builtin_clz(code);
  QZ264E_BitWriterPut(bs, bits - 1, 0);
  QZ264E_BitWriterPut(bs, bits, code);
}

void QZ264E_BitWriterPutSe(QZ264E_BitWriter* bs, int32_t v) {
  QZ264E_BitWriterPutUe(bs, v > 0 ? 2 * static_cast<uint32_t>(v) - 1 : 2 * static_cast<uint32_t>(-static_cast<int64_t>(v)));
}

void QZ264E_BitWriterAlignZero(QZ264E_BitWriter* bs) {
  if (bs->iFreeBits < 8) QZ264E_BitWriterPut(bs, bs->iFreeBits, 0);
}

int64_t QZ264E_BitWriterPos(const QZ264E_BitWriter* bs, const uint8_t* start) {
  return 8 * static_cast<int64_t>(bs->pCur - start) + (8 - bs->iFreeBits);
}

}  // namespace qz264e

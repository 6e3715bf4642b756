#include "codecs/h264_encoder/entropy/qz264e_bitwriter.h"

#include <cstring>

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
  // The pending bits and the code as one string of up to 39 bits; its
  // whole bytes go out with one 4-byte store, most significant first (the
  // room check leaves 4 bytes; bytes stored past the whole ones are
  // written again by the next code or the byte alignment).
  const int32_t total = (8 - bs->iFreeBits) + n;
  const uint64_t bits = (static_cast<uint64_t>(bs->uiCurByte) << n) |
                        (static_cast<uint64_t>(value) & ((uint64_t{1} << n) - 1));
  const int32_t rest = total & 7;
  const int32_t whole = total >> 3;
  if (whole > 0) {
    uint32_t top = static_cast<uint32_t>((bits >> rest) << (32 - 8 * whole));
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    top = __builtin_bswap32(top);
#endif
    std::memcpy(bs->pCur, &top, sizeof(top));
    bs->pCur += whole;
  }
  bs->uiCurByte = static_cast<uint32_t>(bits) & ((1u << rest) - 1);
  bs->iFreeBits = 8 - rest;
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

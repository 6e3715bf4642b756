#include "support/commonlib/crc32.h"

#include <zlib.h>

uint32_t Crc32(const uint8_t* data, size_t length) {
  if (data == nullptr) {
    return 0;
  }
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes lengths in its own unsigned int; long inputs go in pieces.
  while (length > 0) {
    const uInt piece = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
    crc = crc32(crc, data, piece);
    data += piece;
    length -= piece;
  }
  return static_cast<uint32_t>(crc);
}

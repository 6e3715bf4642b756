/*
 * Both routines make a single forward pass and keep no state between calls. A NAL unit starts
 * codeLength bytes after the position found by the first, and that is the `nal` the second
 * expects.
 */
#include "codecs/h265_decoder/qz265d_start_code.h"

const uint8_t* FindStartCode(const uint8_t* buffer, uint32_t length, int32_t* offset,
                             int32_t* codeLength) {
  *offset = -1;
  *codeLength = 0;
  if (buffer == nullptr || length < 3) {
    return nullptr;
  }
  // Both the 3-byte and the 4-byte form are tested while four bytes remain;
  // the last position can only hold the 3-byte form.
  const uint32_t last = length - 3;
  for (uint32_t p = 0; p <= last; ++p) {
    if (buffer[p] != 0 || buffer[p + 1] != 0) {
      continue;
    }
    if (buffer[p + 2] == 1) {
      *offset = static_cast<int32_t>(p);
      *codeLength = 3;
      return buffer + p;
    }
    // At p == last the fourth byte would lie past the end, so p < last must be tested first.
    if (p < last && buffer[p + 2] == 0 && buffer[p + 3] == 1) {
      *offset = static_cast<int32_t>(p);
      *codeLength = 4;
      return buffer + p;
    }
  }
  return nullptr;
}

uint32_t RemoveEmulationPrevention(const uint8_t* nal, uint32_t length, uint8_t* dest) {
  if (nal == nullptr || dest == nullptr || length < 3) {
    return 0;
  }
  uint32_t written = 0;
  uint32_t zeros = 0;
  for (uint32_t i = 2; i < length; ++i) {
    const uint8_t byte = nal[i];
    // Clearing the count lets 00 00 03 00 00 03 lose both 03 bytes, leaving four zeros.
    if (byte == 3 && zeros == 2) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    dest[written++] = byte;
  }
  return written;
}

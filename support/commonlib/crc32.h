// CRC-32 of a byte string (the reflected 0xEDB88320 polynomial of ISO-HDLC,
// Ethernet and zlib), computed by zlib. Any thread.
#ifndef SUPPORT_COMMONLIB_CRC32_H
#define SUPPORT_COMMONLIB_CRC32_H

#include <cstddef>
#include <cstdint>

// The CRC with its final inversion, as zlib and most formats give it
// ("123456789" gives 0xCBF43926). Null data gives 0.
uint32_t Crc32(const uint8_t* data, size_t length);

// The CRC register before the final inversion (~Crc32), for identifiers
// defined on it.
inline uint32_t Crc32Register(const uint8_t* data, size_t length) { return ~Crc32(data, length); }

#endif  // SUPPORT_COMMONLIB_CRC32_H

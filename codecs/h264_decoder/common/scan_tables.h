// Scan orders of the decoder. Coefficient blocks are stored column by
// column: the coefficient of horizontal frequency u and vertical frequency v
// sits at 4u + v in a 4x4 block and at 8u + v in an 8x8 block, and the scan
// tables give that position for every scan index.
#ifndef CODECS_H264_DECODER_COMMON_SCAN_TABLES_H
#define CODECS_H264_DECODER_COMMON_SCAN_TABLES_H

#include <cstdint>

namespace qz264d {

// Frame zig-zag scans in the column order above.
extern const uint8_t kZigzag4x4[16];
extern const uint8_t kZigzag8x8[64];
// Zig-zag scan index -> raster position (row * size + column).
extern const uint8_t kZigzag4x4Raster[16];
extern const uint8_t kZigzag8x8Raster[64];

// Default scaling matrices (values in zig-zag scan order).
extern const uint8_t kDefault4x4Intra[16];
extern const uint8_t kDefault4x4Inter[16];
extern const uint8_t kDefault8x8Intra[64];
extern const uint8_t kDefault8x8Inter[64];

// QPc as a function of qPI (0 to 51).
extern const uint8_t kChromaQp[52];

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_COMMON_SCAN_TABLES_H

// Uncompressed 24-bit BMP pictures held in memory: the file and information
// headers as the file has them, and the checked copy of the pixel rows.
//
// The camera capture sends a BMP picture the application names in place of
// camera frames, and the data conference shows BMP images; both read the
// bytes from files they do not control, so every size comes from the bytes
// and is checked against them before a row is copied. The form read is the
// one those pictures have: a 54-byte header (14-byte file header and
// 40-byte information header), 24 bits per pixel, rows of width x 3 bytes
// without padding, stored bottom row first: the picture codecs' BMP reader
// (platform/draw/raster_image.h) finds and copies the rows in that layout,
// these functions add the caller's limits and result codes. Plain
// functions, any thread; no allocation.
#ifndef SUPPORT_COMMONLIB_IMAGE_BMP_IMAGE_H
#define SUPPORT_COMMONLIB_IMAGE_BMP_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "platform/draw/raster_image.h"

constexpr uint32_t kBmpHeaderSize = 54;

// Results.
constexpr int32_t kBmpOk = 0;
constexpr int32_t kBmpErrArgument = -1;   // a null pointer
constexpr int32_t kBmpErrShort = -2;      // no room for the headers and a pixel
constexpr int32_t kBmpErrFormat = -3;     // not 24-bit, or a size outside the limits
constexpr int32_t kBmpErrTruncated = -4;  // fewer pixel bytes than the size needs
constexpr int32_t kBmpErrBuffer = -5;     // the caller's buffer cannot hold the picture

// The header fields as the file has them (read by the picture codecs'
// header readers).
struct BmpHeader {
  platform::draw::BmpFileHeader file;
  platform::draw::BmpInfoHeader info;
};

// The largest picture a caller takes.
struct BmpLimits {
  uint32_t maxWidth;
  uint32_t maxHeight;
};

struct BmpPicture {
  uint32_t width;
  uint32_t height;
  uint32_t bits;  // always 24
};

// Reads the headers of `image` (`size` bytes). kBmpOk, kBmpErrArgument, or
// kBmpErrShort when the bytes cannot hold the headers and one pixel.
int32_t BmpReadHeader(const uint8_t* image, size_t size, BmpHeader* header);

// Checks the picture in `image` against `limits` and, with `rgb` of at least
// width x height x 3 bytes (`rgbLength`), copies its pixels top row first.
// A null `rgb` asks for the size only. `picture` gets the size when the
// picture is accepted, also when a shorter buffer is refused (left alone,
// kBmpErrBuffer). kBmpOk or the first failure: kBmpErrArgument,
// kBmpErrShort, kBmpErrFormat, kBmpErrTruncated, kBmpErrBuffer.
int32_t BmpDecode24(const uint8_t* image, size_t size, const BmpLimits& limits, uint8_t* rgb,
                    uint32_t rgbLength, BmpPicture* picture);

#endif  // SUPPORT_COMMONLIB_IMAGE_BMP_IMAGE_H

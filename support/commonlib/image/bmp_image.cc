#include "support/commonlib/image/bmp_image.h"

#include <cstring>

namespace bmp_image {
namespace {

constexpr uint32_t kInfoHeaderAt = 14;
// The smallest picture: both headers and one 3-byte pixel.
constexpr size_t kMinImageSize = kBmpHeaderSize + 3;

uint32_t LittleU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t LittleU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace
}  // namespace bmp_image

int32_t BmpReadHeader(const uint8_t* image, size_t size, BmpHeader* header) {
  if (image == nullptr || header == nullptr) {
    return kBmpErrArgument;
  }
  if (size < bmp_image::kMinImageSize) {
    return kBmpErrShort;
  }
  const uint8_t* h = image + bmp_image::kInfoHeaderAt;
  header->type = bmp_image::LittleU16(image);
  header->fileSize = bmp_image::LittleU32(image + 2);
  header->reserved1 = bmp_image::LittleU16(image + 6);
  header->reserved2 = bmp_image::LittleU16(image + 8);
  header->infoSize = bmp_image::LittleU32(h);
  header->width = bmp_image::LittleU32(h + 4);
  header->height = bmp_image::LittleU32(h + 8);
  header->planes = bmp_image::LittleU16(h + 12);
  header->bitCount = bmp_image::LittleU16(h + 14);
  header->compression = bmp_image::LittleU32(h + 16);
  header->imageSize = bmp_image::LittleU32(h + 20);
  header->xPelsPerMeter = bmp_image::LittleU32(h + 24);
  header->yPelsPerMeter = bmp_image::LittleU32(h + 28);
  header->colorsUsed = bmp_image::LittleU32(h + 32);
  header->colorsImportant = bmp_image::LittleU32(h + 36);
  return kBmpOk;
}

int32_t BmpDecode24(const uint8_t* image, size_t size, const BmpLimits& limits, uint8_t* rgb,
                    uint32_t rgbLength, BmpPicture* picture) {
  if (picture == nullptr) {
    return kBmpErrArgument;
  }
  BmpHeader header;
  const int32_t read = BmpReadHeader(image, size, &header);
  if (read != kBmpOk) {
    return read;
  }
  // The limits keep width x height x 3 far inside 32 bits for any caller's
  // picture (a 16384 x 16384 limit still fits).
  if (header.width == 0 || header.width > limits.maxWidth || header.height == 0 ||
      header.height > limits.maxHeight || header.bitCount != 24) {
    return kBmpErrFormat;
  }
  const uint64_t row = static_cast<uint64_t>(header.width) * 3;
  const uint64_t pixels = row * header.height;
  if (size < kBmpHeaderSize + pixels) {
    return kBmpErrTruncated;
  }
  picture->width = header.width;
  picture->height = header.height;
  picture->bits = 24;
  if (rgb == nullptr) {
    return kBmpOk;  // the size alone was asked for
  }
  if (rgbLength < pixels) {
    // Nothing is copied: a caller told success would use a picture it does not have.
    return kBmpErrBuffer;
  }
  // Files store the bottom row first; pictures start with the top row.
  const uint8_t* src = image + kBmpHeaderSize;
  for (uint32_t i = 0; i < header.height; ++i) {
    memcpy(rgb + (header.height - 1 - i) * row, src + i * row, static_cast<size_t>(row));
  }
  return kBmpOk;
}

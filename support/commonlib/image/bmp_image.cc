#include "support/commonlib/image/bmp_image.h"

#include <cstring>

#include "platform/draw/raster_image.h"

namespace bmp_image {
namespace {

// The smallest picture: both headers and one 3-byte pixel.
constexpr size_t kMinImageSize = kBmpHeaderSize + 3;

}  // namespace
}  // namespace bmp_image

int32_t BmpReadHeader(const uint8_t* image, size_t size, BmpHeader* header) {
  if (image == nullptr || header == nullptr) {
    return kBmpErrArgument;
  }
  if (size < bmp_image::kMinImageSize) {
    return kBmpErrShort;
  }
  platform::draw::ReadBmpFileHeader(image, size, &header->file);
  platform::draw::ReadBmpInfoHeader(image + platform::draw::kBmpFileHeaderBytes,
                                    size - platform::draw::kBmpFileHeaderBytes, &header->info);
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
  if (header.info.width == 0 || header.info.width > limits.maxWidth || header.info.height == 0 ||
      header.info.height > limits.maxHeight || header.info.bit_count != 24) {
    return kBmpErrFormat;
  }
  const uint64_t row = static_cast<uint64_t>(header.info.width) * 3;
  const uint64_t pixels = row * header.info.height;
  if (size < kBmpHeaderSize + pixels) {
    return kBmpErrTruncated;
  }
  picture->width = header.info.width;
  picture->height = header.info.height;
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
  for (uint32_t i = 0; i < header.info.height; ++i) {
    memcpy(rgb + (header.info.height - 1 - i) * row, src + i * row, static_cast<size_t>(row));
  }
  return kBmpOk;
}

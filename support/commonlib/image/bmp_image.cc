#include "support/commonlib/image/bmp_image.h"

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
  // The caller's limits first: a picture outside them is refused as such
  // whether or not the bytes hold it.
  if (header.info.width == 0 || header.info.width > limits.maxWidth || header.info.height == 0 ||
      header.info.height > limits.maxHeight || header.info.bit_count != 24) {
    return kBmpErrFormat;
  }
  platform::draw::BmpView view;
  const int32_t parsed =
      platform::draw::ParseBmp(image, size, &view, platform::draw::BmpLayout::kPacked24);
  if (parsed == platform::draw::kRasterMalformed) {
    return kBmpErrTruncated;  // the sizes are in range: the pixel rows are cut short
  }
  if (parsed != platform::draw::kRasterOk) {
    return kBmpErrFormat;  // above the picture codecs' ceiling
  }
  picture->width = header.info.width;
  picture->height = header.info.height;
  picture->bits = 24;
  if (rgb == nullptr) {
    return kBmpOk;  // the size alone was asked for
  }
  if (rgbLength < view.stride * static_cast<uint64_t>(view.height)) {
    // Nothing is copied: a caller told success would use a picture it does not have.
    return kBmpErrBuffer;
  }
  platform::draw::CopyBmpRows(view, platform::draw::BmpRowFormat::kStored, false, false, rgb,
                              view.stride);
  return kBmpOk;
}

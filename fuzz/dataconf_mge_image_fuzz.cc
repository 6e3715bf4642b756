// Received pictures through the device-independent image: BMP (every bit
// count, plain and bit fields), PNG and JPEG opened from archive bytes.
// Nothing is read outside the bytes, announced sizes above the cap
// allocate nothing, and an image that opens survives the transformations
// and a BMP save.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dataconf/docformat/mge_image.h"
#include "dataconf/mcs/muf_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::vector<uint8_t> copy(data, data + size);
  CMufArchive archive(copy.data(), static_cast<uint32_t>(size), MUF_ARCHIVE_GROW_STEP);
  archive.m_nLength = static_cast<uint32_t>(size);
  archive.m_bAttached = true;
  CMgeImage image;
  if (image.Open(&archive) != kMgeOk || image.GetBits() == nullptr) return 0;
  uint8_t row[3 * 4096];
  if (image.GetWidth() <= 4096) image.GetLine24(0, 1, row);
  CMufArchive out(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  image.Save(&out, kMgeTypeBmp, nullptr);
  if (image.GetImageSize() <= 1 << 16) {
    image.Rotate();
    image.Mirror(0);
    image.Crop(0, 0, image.GetWidth() / 2 + 1, image.GetHeight() / 2 + 1);
    image.ZoomImage(7, 5);
  }
  return 0;
}

// Pictures a document names by path, opened through the device-independent
// image's file archive (CMgeImage::Open(const char*)): BMP, PNG and JPEG
// from a file the user or a peer supplied. The last byte picks what happens
// to a picture that opens: it is written back to a file as BMP, PNG or
// JPEG, or its rows are read at 24 bits; a BMP the image wrote itself must
// open again. Nothing may be read outside the file's bytes or the image's
// blocks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dataconf/docformat/mge_image.h"

namespace {

std::string TempPath(const char* what) {
  return "/tmp/rtc_mge_image_file_fuzz_" + std::to_string(static_cast<long>(getpid())) + what;
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const size_t written = size > 0 ? std::fwrite(data, 1, size, file) : 0;
  return std::fclose(file) == 0 && written == size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  static const std::string picture = TempPath(".pic");
  static const std::string saved = TempPath(".out");
  if (!WriteFile(picture, data, size)) return 0;
  CMgeImage image;
  const int32_t opened = image.Open(picture.c_str());
  std::remove(picture.c_str());
  if (opened != kMgeOk || image.GetBits() == nullptr) return 0;
  const uint8_t choice = size > 0 ? data[size - 1] % 4 : 0;
  if (choice == 3) {
    if (image.GetWidth() > 4096) return 0;
    std::vector<uint8_t> row(static_cast<size_t>(image.GetWidth()) * 3);
    for (int32_t y = 0; y < image.GetHeight() && y < 64; ++y) image.GetLine24(y, y & 1, row.data());
    return 0;
  }
  static const int32_t kTypes[3] = {kMgeTypeBmp, kMgeTypePng, kMgeTypeJpeg};
  const int32_t type = kTypes[choice];
  const int32_t written = image.Save(saved.c_str(), type, nullptr);
  if (written == kMgeOk) {
    CMgeImage again;
    const int32_t reopened = again.Open(saved.c_str());
    // The image's own BMP keeps its size and opens as it was written.
    if (type == kMgeTypeBmp && (reopened != kMgeOk || again.GetWidth() != image.GetWidth() ||
                                again.GetHeight() != image.GetHeight())) {
      __builtin_trap();
    }
  }
  std::remove(saved.c_str());
  return 0;
}

// BMP pictures that the picture capture reads from a path the application
// names: header fields, sizes and the pixel rows come from the file and must
// be checked against it before a row is copied.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/video/rtc_video_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtcBmpInfo info = {};
  if (RtcBmpParse(data, size, nullptr, 0, &info) != 0) {
    return 0;
  }
  // Copy into a buffer of exactly the announced size: any overread of the
  // image or overwrite of the buffer shows under the sanitizers.
  std::vector<uint8_t> picture(static_cast<size_t>(info.width) * info.height * 3);
  RtcBmpParse(data, size, picture.data(), static_cast<uint32_t>(picture.size()), &info);
  return 0;
}

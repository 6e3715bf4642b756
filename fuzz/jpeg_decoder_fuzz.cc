// JPEG pictures decoded from memory (start and time-out pictures, MJPEG
// camera frames): markers, sizes, sampling factors and entropy-coded data
// come from outside; the decoder's source never reads past the bytes it was
// given and every picture buffer is sized from the checked header.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "video_engine/common_video/jpeg/jpeg.h"
#include "video_engine/common_video/vplib/vplib.h"
#include "video_engine/system/codec_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of exactly the input, so a read past it shows under the
  // sanitizers.
  std::vector<uint8_t> bytes(data, data + size);
  oxe_engine::JpegDecoder decoder;
  oxe_engine::EncodedImage encoded(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                   static_cast<uint32_t>(bytes.size()));
  oxe_engine::ImageBuffer picture;
  if (decoder.Decode(encoded, picture) == oxe_engine::kJpegOk) {
    // Decoded pictures are whole I420 pictures of their reported size.
    volatile uint8_t last = picture.buffer[picture.length - 1];
    (void)last;
  }
  oxe_engine::CodecAlignedFree(picture.buffer);
  // The MJPEG conversion with a caller's size that need not match.
  std::vector<uint8_t> i420(64 * 48 * 3 / 2);
  oxe_engine::ConvertVideoTypeToI420(oxe_engine::kMJPEG, bytes.data(), 64, 48, i420.data(), 0, 0,
                                     static_cast<uint32_t>(bytes.size()));
  return 0;
}

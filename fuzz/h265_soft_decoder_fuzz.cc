// The H.265 decoder wrapper over received access units. Byte 0: bit 0 a
// data stream (screen-content tools), bit 1 a 128x128 decoder instead of
// 64x64, bits 2-3 the rotation (0, 90, 180, 270), bit 4 marks every image
// incomplete. The rest is a sequence of access units, each a 16-bit
// big-endian length and that many bytes, handed to Decode one at a time
// from an exact-size heap copy so that any read beyond the input is caught;
// every delivered picture is read to its last byte.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "video_engine/video_coding/codecs/h265/h265_soft_decoder.h"

namespace {

class ReadingSink : public oxe_engine::DecodedImageCallback {
 public:
  int32_t Decoded(oxe_engine::DecodedImage& image, int32_t) override {
    if (image.length > image.size) __builtin_trap();
    for (uint32_t i = 0; i < image.length; ++i) sum += image.buffer[i];
    return 0;
  }
  uint32_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t flags = data[0];
  oxe_engine::VideoCodec settings;
  oxe_engine::ClearVideoCodec(&settings);
  settings.codecType = oxe_engine::kVideoCodecH265SoftDecode;
  settings.bIsData = flags & 1;
  settings.width = (flags & 2) != 0 ? 128 : 64;
  settings.height = settings.width;
  settings.uiMaxRefNumData = 4;
  oxe_engine::H265SoftDecoder decoder(1);
  ReadingSink sink;
  if (decoder.InitDecode(&settings, 1) != oxe_engine::OXE_VIDEO_CODEC_OK) __builtin_trap();
  decoder.RegisterDecodeCompleteCallback(&sink);
  static const uint16_t kRotations[4] = {0, 90, 180, 270};
  size_t pos = 1;
  uint32_t timeStamp = 0;
  while (pos + 2 <= size) {
    const size_t length = (static_cast<size_t>(data[pos]) << 8) | data[pos + 1];
    pos += 2;
    if (length > size - pos) break;
    std::unique_ptr<uint8_t[]> unit(new uint8_t[length > 0 ? length : 1]);
    if (length > 0) std::memcpy(unit.get(), data + pos, length);
    pos += length;
    oxe_engine::EncodedImage image(length > 0 ? unit.get() : nullptr,
                                   static_cast<uint32_t>(length), static_cast<uint32_t>(length));
    image._frameType = oxe_engine::kCodecFrameDelta;
    image._timeStamp = timeStamp += 3000;
    image._completeFrame = (flags & 0x10) == 0;
    image._rotation = kRotations[(flags >> 2) & 3];
    oxe_engine::DecodedPictureSize pictureSize;
    decoder.Decode(image, &pictureSize, false, nullptr, 0, 0);
  }
  return 0;
}

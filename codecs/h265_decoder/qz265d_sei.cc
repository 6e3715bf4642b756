// SEI NAL units (H.265 7.3.5, 7.3.6): user data (payloadType 240), content
// light level (144) and mastering display colour volume (137) are kept; every
// other message is skipped.
#include "codecs/h265_decoder/qz265d_dec_obj.h"

namespace {

constexpr uint32_t kUserDataType = 240;
constexpr uint32_t kContentLightLevelType = 144;
constexpr uint32_t kMasteringDisplayType = 137;

// payloadType and payloadSize: sums of bytes that go on while a byte is
// 255. A run of 255 bytes cannot outgrow the 32-bit sum before the data
// ends, since reads past the end give 0.
uint32_t ReadSeiValue(QZ265D_BitReader* br) {
  uint64_t value = 0;
  uint32_t byte = ReadBits(br, 8);
  while (byte == 0xFF) {
    value += 0xFF;
    byte = ReadBits(br, 8);
  }
  value += byte;
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

void ReadMasteringDisplay(QZ265D_BitReader* br, QZ265D_SeiData* sei) {
  for (int32_t c = 0; c < 3; ++c) {
    sei->display_primaries_x[c] = ReadBits(br, 16);
    sei->display_primaries_y[c] = ReadBits(br, 16);
  }
  sei->white_point_x = ReadBits(br, 16);
  sei->white_point_y = ReadBits(br, 16);
  sei->max_display_mastering_luminance = ReadBits(br, 32);
  sei->min_display_mastering_luminance = ReadBits(br, 32);
}

}  // namespace

uint32_t DecodeSEI(QZ265D_DecObj* dec, QZ265D_BitReader* br) {
  QZ265D_SeiData* sei = dec->sei;
  while (MoreRbspData(br) != 0) {
    const uint32_t payloadType = ReadSeiValue(br);
    const uint32_t payloadSize = ReadSeiValue(br);
    if (payloadSize > static_cast<uint32_t>(kQz265dSeiUserDataSize)) {
      QZ265D_LOG(dec, kQz265dLogError, "IQZ265D_Decode : Lens of user data is bigger than MAX user data lens!\n");
      return QZ265D_ERR_SEI_LENGTH;
    }
    sei->payloadSize = payloadSize;
    const int64_t start = BitReaderPosition(br);
    switch (payloadType) {
      case kUserDataType:
        for (uint32_t i = 0; i < payloadSize; ++i) {
          sei->user_data[i] = static_cast<uint8_t>(ReadBits(br, 8));
        }
        break;
      case kContentLightLevelType:
        sei->max_content_light_level = ReadBits(br, 16);
        sei->max_pic_average_light_level = ReadBits(br, 16);
        break;
      case kMasteringDisplayType:
        ReadMasteringDisplay(br, sei);
        break;
      default:
        break;
    }
    // Every message ends payloadSize bytes after its start, whatever of it
    // was read, so the next message is read from its own place.
    const int64_t consumed = BitReaderPosition(br) - start;
    int64_t rest = static_cast<int64_t>(payloadSize) * 8 - consumed;
    while (rest > 0) {
      const int32_t step = rest > 32 ? 32 : static_cast<int32_t>(rest);
      SkipBits(br, step);
      rest -= step;
    }
  }
  return QZ265D_OK;
}

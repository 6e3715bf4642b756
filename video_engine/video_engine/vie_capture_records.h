// Records the engine's capture side exchanges: the capability record of the
// capturer and the capture modules (CaptureDeviceSettings), the capture
// format the interface stores and the description of a pushed frame
// (ViECaptureFormat), and the still picture of the file facet (ViEPicture).
// Plain records, copied whole.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURE_RECORDS_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURE_RECORDS_H

#include <cstdint>

#include "video_engine/video_coding/video_codec_types.h"

namespace oxe_engine {

// Engine raw types used by the capture side.
constexpr int32_t kViERawTypeRedeliver = 20;  // pushed: deliver the last frame again
constexpr int32_t kViERawTypePixelBuffer = 17;
constexpr int32_t kViERawTypeUnknown = 99;

struct CaptureDeviceSettings {
  int32_t word0 = 0;
  int32_t word1 = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t maxFrameRate = 0;
  int32_t word5 = 0;
  int32_t word6 = 0;
  char deviceName[512] = {};
  uint8_t gap[4] = {};
  char uniqueId[1024] = {};
  int64_t word64 = 0;
  int32_t rawVideoType = kViERawTypeUnknown;
  int32_t codecType = kVideoCodecUnknown;
  int32_t reservedAfterCodec = 0;
  int32_t capSource = 0;
  int32_t originalRatioWidth = 0;
  int32_t originalRatioHeight = 0;
  int64_t tail = 0;
};

struct ViECaptureFormat {
  int32_t reserved0 = 0;  // frame description: the frame's data flag
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved1 = 0;  // frame description: the row stride
  int32_t rotation = 0;   // degrees
  int32_t maxFPS = 0;
  uint32_t dataLength = 0;
  uint64_t pixelBuffer = 0;
  int32_t pixelBufferCount = 0;
  int32_t rawType = kViERawTypeUnknown;
  int32_t codecType = kVideoCodecUnknown;
  int32_t reservedAfterCodec = 0;
  int32_t eCapSource = 0;
  int32_t originalRatioWidth = 0;
  int32_t originalRatioHeight = 0;
  int64_t captureTimeMs = 0;  // frame description
  int32_t captureTimeKind = 0;
};

// Picture types of ViEPicture.
constexpr int32_t kViEPictureI420 = 0;
constexpr int32_t kViEPictureJpeg = 10;
constexpr int32_t kViEPictureNone = 99;

struct ViEPicture {
  uint8_t* data = nullptr;  // from malloc; ReleasePictureData frees it
  uint32_t size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t type = kViEPictureNone;
  int32_t flag = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURE_RECORDS_H

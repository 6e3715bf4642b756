// Records that providers hand to their frame callbacks besides the raw
// VideoFrame and the PixelBufferFrame: the description of a picture that
// stays in a native (texture or pixel-buffer) handle, and an already encoded
// frame. Providers fill them; callbacks read them during the delivery only.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_RECORDS_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_RECORDS_H

#include <cstdint>

namespace oxe_engine {

// A picture held in a native buffer handle (texture or pixel buffer). The
// record is copied as a whole; unnamed words stay 0 when a capturer builds
// it.
struct ViETextureFrame {
  uint64_t nativeHandle = 0;
  int32_t handleCount = 0;
  int32_t pixelBufferFlag = 0;  // 1 when the handle is a pixel buffer
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;  // degrees
  uint8_t reserved0[12] = {};
  int64_t arrivalTimeMs = 0;
  uint8_t reserved1[8] = {};
  int64_t captureTime = 0;
  int32_t captureTimeKind = 0;
};

// An encoded frame: the buffer is the producer's; callbacks read `length`
// bytes of it.
struct ViECodedFrame {
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  uint32_t timeStamp = 0;  // RTP, 90 kHz
  int64_t captureTimeMs = 0;
  int64_t renderTimeMs = 0;
  int32_t frameType = 0;
  int32_t codecType = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_FRAME_RECORDS_H

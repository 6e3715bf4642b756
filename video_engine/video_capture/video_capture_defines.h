// The records that travel between the engine's core and its capture,
// render and processing parts: what a camera delivers or is asked for
// (VideoCaptureCapability), the one deep copy of the engine's raw frame
// (CopyVideoFrame, over VideoFrame of video_engine/system) and the capture
// source's control interface (ControlVideoSourceCallback).
//
// Plain records; no lock. A capability is always copied whole.
#ifndef VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_DEFINES_H
#define VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_DEFINES_H

#include <cstdint>

#include "video_engine/system/video_frame.h"
#include "video_engine/video_coding/video_codec_types.h"

namespace oxe_engine {

// Entries of a capability's frame-rate lists.
constexpr int kCaptureFpsListSize = 128;
// The engine's raw type of an unknown pixel layout.
constexpr int32_t kRawVideoTypeUnknown = 99;

struct VideoCaptureCapability {
  uint32_t nativeWidth = 0;  // before any adaptation
  uint32_t nativeHeight = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t maxFPS = 0;
  uint32_t fpsNumerator = 0;
  uint32_t fpsDenominator = 0;
  uint32_t FPS[kCaptureFpsListSize] = {};
  int64_t fpsTimeInterval[kCaptureFpsListSize] = {};  // durations matching FPS
  uint32_t fpsIndex = 0;
  uint32_t FPSNum = 0;  // valid entries of the two lists
  int32_t rawType = kRawVideoTypeUnknown;
  int32_t codecType = kVideoCodecUnknown;  // unknown: raw pixels
  int32_t interlaced = 0;  // non-zero: field-aware readers for packed 4:2:2
  int32_t eCapSource = 0;
  uint32_t originalRatioWidth = 0;  // aspect ratio to keep, 0 none
  uint32_t originalRatioHeight = 0;
  int32_t isDataChannel = 0;
};

// The one deep copy of a frame: 0, or -1 when the source has no buffer or
// the destination cannot grow (the destination is then left as it was).
// A destination smaller than the source's length gets a buffer of exactly
// that length; a larger one is reused. Every field but the buffer, its size
// and the two values that stay with their frame is taken over; the crop
// pointer is copied as a pointer.
int32_t CopyVideoFrame(VideoFrame& destination, const VideoFrame& source);

// The capture source's control interface: the encoder side asks it for a
// capture size or a frame rate and tells it the sizes it scales between.
// Every operation answers 0 by default (the capture module keeps only the
// frame-rate requests).
class ControlVideoSourceCallback {
 public:
  virtual ~ControlVideoSourceCallback() = default;
  virtual int32_t ReservedSourceOperation1() { return 0; }
  virtual int32_t CVS_RequestResolution(uint16_t sourceId, uint32_t width, uint32_t height) {
    (void)sourceId;
    (void)width;
    (void)height;
    return 0;
  }
  virtual int32_t CVS_NotifySizes(uint32_t sourceWidth, uint32_t sourceHeight,
                                  uint32_t targetWidth, uint32_t targetHeight) {
    (void)sourceWidth;
    (void)sourceHeight;
    (void)targetWidth;
    (void)targetHeight;
    return 0;
  }
  virtual int32_t CVS_SetFrameRate(uint16_t sourceId, uint32_t frameRate) {
    (void)sourceId;
    (void)frameRate;
    return 0;
  }
  virtual int32_t ReservedSourceOperation5() { return 0; }
  virtual int32_t ReservedSourceOperation6() { return 0; }
  virtual int32_t ReservedSourceOperation7() { return 0; }
  virtual int32_t ReservedSourceOperation8() { return 0; }
  virtual int32_t ReservedSourceOperation9() { return 0; }
};

// The settings interface of a capture source that draws into a surface:
// the encoder side holds one (a source without a surface hands none). The
// capture module of this platform has no surface and refuses both
// operations (-1).
class SurfaceSettingCallBack {
 public:
  virtual ~SurfaceSettingCallBack() = default;
  virtual int32_t SurfaceSettingOperation1() = 0;
  virtual int32_t SurfaceSettingOperation2() = 0;
};

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_CAPTURE_VIDEO_CAPTURE_DEFINES_H

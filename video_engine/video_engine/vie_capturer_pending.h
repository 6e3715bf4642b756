// Capture-side processing of the capturer (resampling to the original
// ratio, black-frame detection, background replacement, deflickering,
// denoising, face beauty, brightening, the captured-data and render hooks
// and the first-frame notice) comes with the frame processing work. Until
// it lands, the capturer passes every frame through unchanged: these
// functions do nothing and answer kViECaptureProcessingUnavailable, and
// the capturer's configuration of them is not available either.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_PENDING_H
#define VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_PENDING_H

#include <cstdint>

namespace oxe_engine {

class PixelBufferFrame;
class VideoFrame;

constexpr int32_t kViECaptureProcessingUnavailable = -7002;

// The I420 processing of one frame before it is fanned out.
int32_t ViECaptureProcessI420(VideoFrame& frame);
// The same for a pixel-buffer frame.
int32_t ViECaptureProcessPixelBuffer(PixelBufferFrame& frame);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_VIE_CAPTURER_PENDING_H

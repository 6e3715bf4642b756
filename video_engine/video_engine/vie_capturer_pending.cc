/*
 * Answers each processing request with the unavailable code and leaves the frame untouched,
 * whichever frame type comes in.
 */
#include "video_engine/video_engine/vie_capturer_pending.h"

namespace oxe_engine {

int32_t ViECaptureProcessI420(VideoFrame& frame) {
  (void)frame;
  return kViECaptureProcessingUnavailable;
}

int32_t ViECaptureProcessPixelBuffer(PixelBufferFrame& frame) {
  (void)frame;
  return kViECaptureProcessingUnavailable;
}

}  // namespace oxe_engine

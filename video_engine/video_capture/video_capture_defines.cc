/*
 * Turns the frame's own result code into the 0 or -1 capture callers expect.
 */
#include "video_engine/video_capture/video_capture_defines.h"

#include "video_engine/system/frame_errors.h"

namespace oxe_engine {

int32_t CopyVideoFrame(VideoFrame& destination, const VideoFrame& source) {
  return destination.CopyFrame(source) == kFrameOk ? 0 : -1;
}

}  // namespace oxe_engine

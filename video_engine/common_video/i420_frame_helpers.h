// Whole-frame I420 helpers that the spatial resampler uses to scale by
// fixed factors (x2, x3/2) and to crop or pad a frame to a size. The
// up-scalers and the centre crop work in place in the frame's buffer,
// computed from the end backwards or compacted from the start, so they
// need no second picture.
//
// Stateless functions; any thread. I420 frames are packed: Y, then U and V
// of (width / 2) x (height / 2).
#ifndef VIDEO_ENGINE_COMMON_VIDEO_I420_FRAME_HELPERS_H
#define VIDEO_ENGINE_COMMON_VIDEO_I420_FRAME_HELPERS_H

#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

constexpr int32_t kI420HelperError = -1;

// Crops a packed I420 frame in place to its centre width x height (window
// start raised to even). Result width / 2 x height x 3, or kI420HelperError
// for a target larger than the source or a size not above 0.
int32_t CropI420FrameCentre(uint8_t* frame, int32_t src_width, int32_t src_height,
                            int32_t width, int32_t height);

// Writes `src` cropped or padded (Y 0, U and V 127) to width x height into
// `dst`, each dimension on its own, the extra or missing part split around
// the picture. Result width x (height / 2) x 3, or kI420HelperError.
int32_t FitI420FrameSize(const uint8_t* src, int32_t src_width, int32_t src_height, uint8_t* dst,
                         int32_t width, int32_t height);

// Doubles both dimensions of the frame's I420 picture in place, growing the
// buffer when needed. `frame_size` is the bytes the caller counts as the
// frame's buffer (never trusted beyond the buffer's real size). Result the
// new I420 size with the new dimensions in the outputs, or kI420HelperError
// for sizes below 2 or odd, or a buffer shorter than the picture.
int32_t UpscaleI420Double(uint32_t width, uint32_t height, VideoFrame& frame, uint32_t frame_size,
                          uint32_t* out_width, uint32_t* out_height);

// Scales both dimensions by 3 / 2 in place, the same way; sizes must be
// multiples of 4.
int32_t UpscaleI420ThreeHalves(uint32_t width, uint32_t height, VideoFrame& frame,
                               uint32_t frame_size, uint32_t* out_width, uint32_t* out_height);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_I420_FRAME_HELPERS_H

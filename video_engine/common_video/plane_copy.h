// Plane-level routines of the pixel library: growing a frame buffer while
// keeping its contents, copying the top-left part of a plane into a
// narrower buffer, and resampling an interleaved picture region into planar
// channels (bilinear with 8-bit weights), which the picture-file reader
// uses to fill a target size.
//
// Stateless; any thread. Failures are traced at the error level with the
// function's name.
#ifndef VIDEO_ENGINE_COMMON_VIDEO_PLANE_COPY_H
#define VIDEO_ENGINE_COMMON_VIDEO_PLANE_COPY_H

#include <cstdint>

#include "video_engine/system/video_frame.h"

namespace oxe_engine {

constexpr int32_t kPlaneCopyOk = 0;
constexpr int32_t kPlaneCopyError = -1;

// Makes the frame's buffer hold `needed` bytes when `current` (the bytes the
// caller counts as its contents) is smaller, keeping those bytes. The frame
// is left as it was when the allocation fails ("[ERR] malloc failed!",
// kPlaneCopyError).
int32_t VerifyAndAllocate(VideoFrame& frame, uint32_t current, uint32_t needed);

// Copies the top-left dst_w x dst_h of a plane whose rows are src_w bytes
// into a buffer whose rows are dst_w bytes. kPlaneCopyError for a null
// pointer, a size not above 0, src_w below dst_w or src_h other than dst_h;
// the copy's own error code when a bounded copy fails.
int32_t copySinglePlanarBufferWithAlignTopLeft(const uint8_t* src, int32_t src_w, int32_t src_h,
                                               uint8_t* dst, int32_t dst_w, int32_t dst_h);

struct PlanarSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The output window of ResizeToPlanarWithRoi: its first pixel's position in
// the scaled picture and its size.
struct PlanarRegion {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Resamples an interleaved picture of `channels` bytes per pixel into
// `channels` planes of region width x height (plane c at dst + c x width x
// height); `scale` is source pixels per output pixel. Source positions are
// clamped to the picture. kPlaneCopyError for null pointers or sizes not
// above 0, or ("tmpBuf is null") when the column table cannot be allocated.
int32_t ResizeToPlanarWithRoi(const uint8_t* src, PlanarSize src_size, uint8_t* dst,
                              PlanarRegion region, int32_t channels, float scale);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_COMMON_VIDEO_PLANE_COPY_H

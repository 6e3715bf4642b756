// The GPU resamplers (I420 and NV12 inputs) are not in this tree yet: the
// default resampler factory makes none, so the holder reports "not
// available". Replace this seam when the GPU resamplers land.
#ifndef VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_PENDING_H
#define VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_PENDING_H

#include <cstdint>

#include "video_engine/video_engine/metal_resample_holder.h"

namespace oxe_engine {

// Always null.
GpuResampler* CreatePendingGpuResampler(int32_t image_type, int32_t rotation, int32_t width,
                                        int32_t height);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_VIDEO_ENGINE_METAL_RESAMPLE_PENDING_H

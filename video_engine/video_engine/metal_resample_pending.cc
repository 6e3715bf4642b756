/*
 * Supplies a resampler factory that ignores its arguments and returns null.
 */
#include "video_engine/video_engine/metal_resample_pending.h"

namespace oxe_engine {

GpuResampler* CreatePendingGpuResampler(int32_t, int32_t, int32_t, int32_t) { return nullptr; }

}  // namespace oxe_engine

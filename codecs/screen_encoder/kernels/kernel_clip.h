// The 8-bit sample clip shared by the plain kernels (prediction plus
// residual, SAO offsets, interpolation and intra smoothing all end in it).
// Kept out of pixel_kernel.h so the encoder stages, which include that
// header, keep their own helpers' names free.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_KERNEL_CLIP_H
#define CODECS_SCREEN_ENCODER_KERNELS_KERNEL_CLIP_H

#include <cstdint>

namespace qze {

inline uint8_t Clip8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_KERNEL_CLIP_H

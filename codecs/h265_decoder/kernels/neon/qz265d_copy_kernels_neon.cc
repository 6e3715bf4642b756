// NEON block copies: 16 bytes per load and store (the 64-wide copy in two
// 32-byte halves), with the next two source rows prefetched. Each reads and
// writes exactly its block.
#include "codecs/h265_decoder/kernels/qz265d_copy_kernels.h"

#include <cstddef>

#include "support/simd/neon.h"

namespace {

// A prefetch is only a hint and does not fault, so on the last two rows the hinted addresses may
// lie below the block. The cast makes the doubled stride a pointer-width product that cannot
// overflow 32 bits.
inline void Prefetch(const uint8_t* src, int32_t stride) {
  __builtin_prefetch(src + stride);
  __builtin_prefetch(src + 2 * static_cast<ptrdiff_t>(stride));
}

}  // namespace

// One stride steps both pointers, so source and destination must share the same row pitch.
void Memcpy2d2d_16x16_av8(const uint8_t* src, uint8_t* dst, int32_t stride) {
  for (int32_t y = 0; y < 16; ++y) {
    Prefetch(src, stride);
    vst1q_u8(dst, vld1q_u8(src));
    src += stride;
    dst += stride;
  }
}

void Memcpy2d2d_32x32_av8(const uint8_t* src, uint8_t* dst, int32_t stride) {
  for (int32_t y = 0; y < 32; ++y) {
    Prefetch(src, stride);
    const uint8x16_t a = vld1q_u8(src);
    const uint8x16_t b = vld1q_u8(src + 16);
    vst1q_u8(dst, a);
    vst1q_u8(dst + 16, b);
    src += stride;
    dst += stride;
  }
}

void Memcpy2d2d_64x64_av8(const uint8_t* src, uint8_t* dst, int32_t stride) {
  for (int32_t y = 0; y < 64; ++y) {
    Prefetch(src, stride);
    // With half at 0 and then 32, the four loads start at columns 0, 16, 32 and 48.
    for (int32_t half = 0; half < 64; half += 32) {
      const uint8x16_t a = vld1q_u8(src + half);
      const uint8x16_t b = vld1q_u8(src + half + 16);
      vst1q_u8(dst + half, a);
      vst1q_u8(dst + half + 16, b);
    }
    src += stride;
    dst += stride;
  }
}

void CopyBlock2dNeon(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                     int32_t stride) {
  // Only squares of 16, 32 or 64 have a fixed-size kernel. A 32x16 or an 8x8 block falls through
  // to CopyRows2d.
  if (width == height) {
    switch (width) {
      case 64:
        Memcpy2d2d_64x64_av8(src, dst, stride);
        return;
      case 32:
        Memcpy2d2d_32x32_av8(src, dst, stride);
        return;
      case 16:
        Memcpy2d2d_16x16_av8(src, dst, stride);
        return;
      default:
        break;
    }
  }
  CopyRows2d(src, dst, width, height, stride);
}

// Chroma motion compensation: bilinear interpolation at eighth-sample
// offsets (mx, my in 0..7), one plane per call.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {
namespace {

// Interpolates a block W samples wide and h rows high; source and destination share one stride.
// The three paths give the results of the same formula, and the shorter ones avoid touching
// neighbours whose weight is zero.
template <int W>
void ChromaMc(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h, int32_t mx,
              int32_t my) {
  if (mx == 0 && my == 0) {
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(dst + y * stride, src + y * stride, W);
    }
    return;
  }
  // Both offsets being zero was handled above, so exactly one is non-zero here and mx + my is its
  // value.
  if (mx * my == 0) {
    // Two taps along the one non-zero direction; the other neighbour is
    // never read.
    const int32_t m = mx + my;
    const int32_t step = mx != 0 ? 1 : stride;
    // The weights add up to 64. For m = 2 they are 48 and 16, so samples 100 and 200 give (4800 +
    // 3200 + 32) >> 6 = 125.
    const int32_t a = 64 - 8 * m;
    const int32_t b = 8 * m;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src + y * stride;
      for (int32_t x = 0; x < W; ++x) {
        dst[y * stride + x] = static_cast<uint8_t>((a * s[x] + b * s[x + step] + 32) >> 6);
      }
    }
    return;
  }
  // Again the sum is 64: mx = 2, my = 4 gives 24, 8, 24 and 8. The result cannot exceed 255 and
  // needs no clipping.
  const int32_t w00 = (8 - mx) * (8 - my);
  const int32_t w10 = mx * (8 - my);
  const int32_t w01 = (8 - mx) * my;
  const int32_t w11 = mx * my;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * stride;
    // Reads W + 1 columns and h + 1 rows, so the source must extend one sample beyond the block
    // both ways.
    for (int32_t x = 0; x < W; ++x) {
      dst[y * stride + x] = static_cast<uint8_t>(
          (w00 * s[x] + w10 * s[x + 1] + w01 * s[x + stride] + w11 * s[x + stride + 1] + 32) >> 6);
    }
  }
}

}  // namespace

void qzdec_put_h264_chroma_mc8_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my) {
  ChromaMc<8>(dst, src, stride, h, mx, my);
}

void qzdec_put_h264_chroma_mc4_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my) {
  ChromaMc<4>(dst, src, stride, h, mx, my);
}

void qzdec_put_h264_chroma_mc2_c(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                 int32_t mx, int32_t my) {
  ChromaMc<2>(dst, src, stride, h, mx, my);
}

}  // namespace qz264d

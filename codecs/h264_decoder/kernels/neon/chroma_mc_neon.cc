// NEON chroma motion compensation of the decoder (widths 8, 4, 2; one plane
// per call). Like the plain kernels it picks the copy, the two-tap or the
// four-tap form from mx and my, and it reads exactly the samples the plain
// kernel reads (the block and its right and lower neighbours where their
// weight is used), so no margin beyond the block's own footprint is needed.
#include <cstdint>
#include <cstring>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"

namespace qz264d {

namespace {

// W bytes into the low lanes of a vector, and back.
template <int W>
inline uint8x8_t LoadW(const uint8_t* p) {
  if (W == 8) return vld1_u8(p);
  uint8_t b[8] = {};
  std::memcpy(b, p, W);
  return vld1_u8(b);
}

template <int W>
inline void StoreW(uint8_t* p, uint8x8_t v) {
  if (W == 8) {
    vst1_u8(p, v);
    return;
  }
  uint8_t b[8];
  vst1_u8(b, v);
  std::memcpy(p, b, W);
}

template <int W>
void ChromaMc(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h, int32_t mx, int32_t my) {
  if (mx == 0 && my == 0) {
    for (int32_t y = 0; y < h; ++y) StoreW<W>(dst + y * stride, LoadW<W>(src + y * stride));
    return;
  }
  if (mx * my == 0) {
    const int32_t m = mx + my;
    const int32_t step = mx != 0 ? 1 : stride;
    const uint8x8_t a = vdup_n_u8(static_cast<uint8_t>(64 - 8 * m));
    const uint8x8_t b = vdup_n_u8(static_cast<uint8_t>(8 * m));
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* s = src + y * stride;
      const uint16x8_t acc = vmlal_u8(vmull_u8(LoadW<W>(s), a), LoadW<W>(s + step), b);
      StoreW<W>(dst + y * stride, vrshrn_n_u16(acc, 6));
    }
    return;
  }
  const uint8x8_t w00 = vdup_n_u8(static_cast<uint8_t>((8 - mx) * (8 - my)));
  const uint8x8_t w10 = vdup_n_u8(static_cast<uint8_t>(mx * (8 - my)));
  const uint8x8_t w01 = vdup_n_u8(static_cast<uint8_t>((8 - mx) * my));
  const uint8x8_t w11 = vdup_n_u8(static_cast<uint8_t>(mx * my));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + y * stride;
    uint16x8_t acc = vmull_u8(LoadW<W>(s), w00);
    acc = vmlal_u8(acc, LoadW<W>(s + 1), w10);
    acc = vmlal_u8(acc, LoadW<W>(s + stride), w01);
    acc = vmlal_u8(acc, LoadW<W>(s + stride + 1), w11);
    StoreW<W>(dst + y * stride, vrshrn_n_u16(acc, 6));
  }
}

}  // namespace

void qzdec_put_h264_chroma_mc8_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my) {
  ChromaMc<8>(dst, src, stride, h, mx, my);
}

void qzdec_put_h264_chroma_mc4_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my) {
  ChromaMc<4>(dst, src, stride, h, mx, my);
}

void qzdec_put_h264_chroma_mc2_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my) {
  ChromaMc<2>(dst, src, stride, h, mx, my);
}

}  // namespace qz264d

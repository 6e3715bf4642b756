// NEON motion-compensation, averaging and memory kernels of the encoder.
// Each writes exactly the block (or byte count) the plain kernel of its slot
// writes and reads no sample the plain kernel does not read: a count or a
// width outside what the encoder passes is finished sample by sample rather
// than rounded up to a whole vector.
#include <cstring>

#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "codecs/h264_encoder/kernels/qz264e_mc.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qz264e {

namespace {

inline uint8x8_t Load2(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return vreinterpret_u8_u16(vdup_n_u16(w));
}

inline void Store2(uint8_t* p, uint8x8_t v) {
  const uint16_t w = vget_lane_u16(vreinterpret_u16_u8(v), 0);
  std::memcpy(p, &w, 2);
}

// (w a + (64 - w) b + 32) >> 6, capped at 255 and kept to 8 bits, in 32-bit
// lanes as the plain kernel computes it (any weight).
inline uint8x8_t Weighted8(uint8x8_t a, uint8x8_t b, int32_t w) {
  const uint16x8_t wa = vmovl_u8(a), wb = vmovl_u8(b);
  const int32x4_t round = vdupq_n_s32(32);
  int32x4_t lo = vmlaq_n_s32(vmlaq_n_s32(round, vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wa))), w),
                             vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(wb))), 64 - w);
  int32x4_t hi = vmlaq_n_s32(vmlaq_n_s32(round, vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wa))), w),
                             vreinterpretq_s32_u32(vmovl_u16(vget_high_u16(wb))), 64 - w);
  const int32x4_t cap = vdupq_n_s32(255);
  lo = vminq_s32(vshrq_n_s32(lo, 6), cap);
  hi = vminq_s32(vshrq_n_s32(hi, 6), cap);
  return vmovn_u16(vreinterpretq_u16_s16(vcombine_s16(vmovn_s32(lo), vmovn_s32(hi))));
}

template <int W, int H>
void Avg(uint8_t* dst, int32_t ds, const uint8_t* s1, int32_t ss1, const uint8_t* s2, int32_t ss2, int32_t weight) {
  for (int32_t y = 0; y < H; ++y, dst += ds, s1 += ss1, s2 += ss2) {
    if (W == 16) {
      const uint8x16_t a = vld1q_u8(s1), b = vld1q_u8(s2);
      if (weight == 32) {
        vst1q_u8(dst, vrhaddq_u8(a, b));
      } else {
        vst1q_u8(dst, vcombine_u8(Weighted8(vget_low_u8(a), vget_low_u8(b), weight),
                                  Weighted8(vget_high_u8(a), vget_high_u8(b), weight)));
      }
    } else if (W == 8) {
      const uint8x8_t a = vld1_u8(s1), b = vld1_u8(s2);
      vst1_u8(dst, weight == 32 ? vrhadd_u8(a, b) : Weighted8(a, b, weight));
    } else {
      const uint8x8_t a = rtc_neon::Load4Dup(s1), b = rtc_neon::Load4Dup(s2);
      rtc_neon::Store4(dst, weight == 32 ? vrhadd_u8(a, b) : Weighted8(a, b, weight));
    }
  }
}

}  // namespace

#define QZENC_AVG(W, H)                                                                                     \
  void qzenc_pixel_avg_##W##x##H##_neon_arch64(uint8_t* dst, int32_t ds, const uint8_t* s1, int32_t ss1,    \
                                               const uint8_t* s2, int32_t ss2, int32_t weight) {           \
    Avg<W, H>(dst, ds, s1, ss1, s2, ss2, weight);                                                          \
  }
QZENC_AVG(16, 16)
QZENC_AVG(16, 8)
QZENC_AVG(8, 16)
QZENC_AVG(8, 8)
QZENC_AVG(8, 4)
QZENC_AVG(4, 8)
QZENC_AVG(4, 4)
QZENC_AVG(4, 2)
#undef QZENC_AVG

void qzenc_mc_copy_w16_neon_arch64(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += ds, src += ss) vst1q_u8(dst, vld1q_u8(src));
}

void qzenc_mc_copy_w8_neon_arch64(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += ds, src += ss) vst1_u8(dst, vld1_u8(src));
}

void qzenc_mc_copy_w4_neon_arch64(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += ds, src += ss) rtc_neon::Store4(dst, rtc_neon::Load4Dup(src));
}

namespace {

// One output row of both planes from interleaved rows s (this row) and t
// (the next): 2W interleaved samples and their right neighbours 2 bytes on.
template <int W>
inline void ChromaRow(uint8_t* du, uint8_t* dv, const uint8_t* s, const uint8_t* t, uint8x8_t cA, uint8x8_t cB,
                      uint8x8_t cC, uint8x8_t cD) {
  if (W == 8) {
    const uint8x8x2_t s0 = vld2_u8(s), s1 = vld2_u8(s + 2), t0 = vld2_u8(t), t1 = vld2_u8(t + 2);
    for (int32_t p = 0; p < 2; ++p) {
      uint16x8_t acc = vmull_u8(s0.val[p], cA);
      acc = vmlal_u8(acc, s1.val[p], cB);
      acc = vmlal_u8(acc, t0.val[p], cC);
      acc = vmlal_u8(acc, t1.val[p], cD);
      vst1_u8(p == 0 ? du : dv, vrshrn_n_u16(acc, 6));
    }
  } else {
    // W = 4: eight interleaved bytes per row; W = 2: four.
    const uint8x8_t s0 = W == 4 ? vld1_u8(s) : rtc_neon::Load4Dup(s);
    const uint8x8_t s1 = W == 4 ? vld1_u8(s + 2) : rtc_neon::Load4Dup(s + 2);
    const uint8x8_t t0 = W == 4 ? vld1_u8(t) : rtc_neon::Load4Dup(t);
    const uint8x8_t t1 = W == 4 ? vld1_u8(t + 2) : rtc_neon::Load4Dup(t + 2);
    uint16x8_t acc = vmull_u8(s0, cA);
    acc = vmlal_u8(acc, s1, cB);
    acc = vmlal_u8(acc, t0, cC);
    acc = vmlal_u8(acc, t1, cD);
    // Lanes alternate Cb, Cr: split them.
    const uint8x8x2_t split = vuzp_u8(vrshrn_n_u16(acc, 6), vdup_n_u8(0));
    const uint8x8_t u = split.val[0], v = split.val[1];
    if (W == 4) {
      rtc_neon::Store4(du, u);
      rtc_neon::Store4(dv, v);
    } else {
      Store2(du, u);
      Store2(dv, v);
    }
  }
}

template <int W>
void ChromaBlock(uint8_t* du, uint8_t* dv, int32_t ds, const uint8_t* src, int32_t ss, int32_t dx, int32_t dy,
                 int32_t height) {
  const uint8x8_t cA = vdup_n_u8(static_cast<uint8_t>((8 - dx) * (8 - dy)));
  const uint8x8_t cB = vdup_n_u8(static_cast<uint8_t>(dx * (8 - dy)));
  const uint8x8_t cC = vdup_n_u8(static_cast<uint8_t>((8 - dx) * dy));
  const uint8x8_t cD = vdup_n_u8(static_cast<uint8_t>(dx * dy));
  for (int32_t y = 0; y < height; ++y, src += ss, du += ds, dv += ds) {
    ChromaRow<W>(du, dv, src, src + ss, cA, cB, cC, cD);
  }
}

}  // namespace

void qzenc_mc_chroma_neon_arch64(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
                                 int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height) {
  // Only the widths of chroma partitions have a vector form; any other
  // width takes the plain kernel, so exactly `width` samples are written.
  if (width != 8 && width != 4 && width != 2) {
    McChroma(dstu, dstv, dst_stride, src, src_stride, mvx, mvy, width, height);
    return;
  }
  src += (mvy >> 3) * src_stride + 2 * (mvx >> 3);
  const int32_t dx = mvx & 7, dy = mvy & 7;
  // The weights of the row below are zero when dy is 0, but the plain
  // kernel reads that row all the same, so reading it here reads nothing new.
  if (width == 8) {
    ChromaBlock<8>(dstu, dstv, dst_stride, src, src_stride, dx, dy, height);
  } else if (width == 4) {
    ChromaBlock<4>(dstu, dstv, dst_stride, src, src_stride, dx, dy, height);
  } else {
    ChromaBlock<2>(dstu, dstv, dst_stride, src, src_stride, dx, dy, height);
  }
}

void qzenc_frame_init_lowres_core_neon_arch64(const uint8_t* src, uint8_t* dst, int32_t src_stride,
                                              int32_t dst_stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += dst_stride) {
    const uint8_t* r0 = src + 2 * y * src_stride;
    const uint8_t* r1 = r0 + src_stride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const uint8x16x2_t a = vld2q_u8(r0 + 2 * x);  // even and odd samples of row 2y
      const uint8x16x2_t c = vld2q_u8(r1 + 2 * x);  // of row 2y + 1
      vst1q_u8(dst + x, vrhaddq_u8(vrhaddq_u8(a.val[0], c.val[0]), vrhaddq_u8(a.val[1], c.val[1])));
    }
    // The tail of a width that is not a multiple of 16, without reading
    // past the row.
    for (; x < width; ++x) {
      const int32_t a = (r0[2 * x] + r1[2 * x] + 1) >> 1;
      const int32_t b = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
      dst[x] = static_cast<uint8_t>((a + b + 1) >> 1);
    }
  }
}

void qzenc_store_interleave_chroma_neon_arch64(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu,
                                               const uint8_t* srcv, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += dst_stride, srcu += FDEC_STRIDE, srcv += FDEC_STRIDE) {
    const uint8x8x2_t z = vzip_u8(vld1_u8(srcu), vld1_u8(srcv));
    vst1q_u8(dst, vcombine_u8(z.val[0], z.val[1]));
  }
}

void qzenc_load_deinterleave_chroma_fdec_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                                     int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += FDEC_STRIDE, src += src_stride) {
    const uint8x8x2_t uv = vld2_u8(src);
    vst1_u8(dst, uv.val[0]);
    vst1_u8(dst + 16, uv.val[1]);
  }
}

void qzenc_memcpy_aligned_neon_arch64(void* dst, const void* src, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (n <= 0) return;
  size_t left = static_cast<size_t>(n);
  if (left & 16) {
    vst1q_u8(d, vld1q_u8(s));
    d += 16, s += 16, left -= 16;
  }
  if (left & 32) {
    vst1q_u8(d, vld1q_u8(s));
    vst1q_u8(d + 16, vld1q_u8(s + 16));
    d += 32, s += 32, left -= 32;
  }
  for (; left >= 64; d += 64, s += 64, left -= 64) {
    for (int32_t k = 0; k < 64; k += 16) vst1q_u8(d + k, vld1q_u8(s + k));
  }
  // A count that is not a multiple of 16 leaves its last bytes here rather
  // than copying a whole vector past the end.
  if (left > 0) std::memcpy(d, s, left);
}

void qzenc_memzero_aligned_neon_arch64(void* dst, int32_t n) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (n <= 0) return;
  size_t left = static_cast<size_t>(n);
  const uint8x16_t zero = vdupq_n_u8(0);
  for (; left >= 128; d += 128, left -= 128) {
    for (int32_t k = 0; k < 128; k += 16) vst1q_u8(d + k, zero);
  }
  // A count that is not a multiple of 128 is finished without writing past it.
  for (; left >= 16; d += 16, left -= 16) vst1q_u8(d, zero);
  if (left > 0) std::memset(d, 0, left);
}

void armneon_InitPixelMcFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  PixelMcFxn& m = t->mc;
  m.avg[PIXEL_16x16] = qzenc_pixel_avg_16x16_neon_arch64;
  m.avg[PIXEL_16x8] = qzenc_pixel_avg_16x8_neon_arch64;
  m.avg[PIXEL_8x16] = qzenc_pixel_avg_8x16_neon_arch64;
  m.avg[PIXEL_8x8] = qzenc_pixel_avg_8x8_neon_arch64;
  m.avg[PIXEL_8x4] = qzenc_pixel_avg_8x4_neon_arch64;
  m.avg[PIXEL_4x8] = qzenc_pixel_avg_4x8_neon_arch64;
  m.avg[PIXEL_4x4] = qzenc_pixel_avg_4x4_neon_arch64;
  m.avg[PIXEL_4x2] = qzenc_pixel_avg_4x2_neon_arch64;
  m.copy[0] = qzenc_mc_copy_w16_neon_arch64;
  m.copy[1] = qzenc_mc_copy_w8_neon_arch64;
  m.copy[2] = qzenc_mc_copy_w4_neon_arch64;
  m.copy[3] = qzenc_mc_copy_w16_neon_arch64;
  m.mc_chroma = qzenc_mc_chroma_neon_arch64;
  m.init_lowres = qzenc_frame_init_lowres_core_neon_arch64;
  m.store_interleave_chroma = qzenc_store_interleave_chroma_neon_arch64;
  m.load_deinterleave_chroma_fdec = qzenc_load_deinterleave_chroma_fdec_neon_arch64;
  m.memcpy_aligned = qzenc_memcpy_aligned_neon_arch64;
  m.memzero_aligned = qzenc_memzero_aligned_neon_arch64;
}

}  // namespace qz264e

/*
 * Builds and moves blocks of prediction samples: weighted averages, fractional-position
 * interpolation, half-size downscaling, and conversion between interleaved and separate chroma.
 * The luma interpolators share one 6-tap sum, applied along a row, down a column, or down and then
 * along for the centre position, with rounding left to the last step. Kernels work row by row
 * through caller-supplied strides and check no bounds, so the caller must provide the margins that
 * the filters read. The only working memory is a row of intermediate sums, passed in or on the
 * stack. InitPixelMcFxn puts the kernels into the function table.
 */
#include "codecs/h264_encoder/kernels/qz264e_mc.h"

#include <cstring>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

namespace {

inline uint8_t McClip255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// The weights add up to 32, so one pass is normalised by >> 5 and two passes by >> 10. For byte
// input the sum lies in -2550..10710, which fits an int16_t.
inline int32_t Tap6(int32_t s0, int32_t s1, int32_t s2, int32_t s3, int32_t s4, int32_t s5) {
  return s0 - 5 * s1 + 20 * s2 + 20 * s3 - 5 * s4 + s5;
}

// The 6-tap sum over six samples `step` apart, centred between s[0] and s[step].
inline int32_t TapAt(const uint8_t* s, int32_t step) {
  // Reads two samples before s and three after it along step, so the source needs that margin on
  // every filtered side.
  return Tap6(s[-2 * step], s[-step], s[0], s[step], s[2 * step], s[3 * step]);
}

// Blends two blocks in 64ths, src1 taking weight and src2 the rest. Weight 48 with samples 100 and
// 60 gives (4800 + 960 + 32) >> 6 = 90.
template <int W, int H>
void WAvg(uint8_t* dst, int32_t dst_stride, const uint8_t* src1, int32_t src1_stride,
          const uint8_t* src2, int32_t src2_stride, int32_t weight) {
  for (int32_t y = 0; y < H; ++y, dst += dst_stride, src1 += src1_stride, src2 += src2_stride) {
    // Equal weights reduce exactly to the rounded mean, since (32a + 32b + 32) >> 6 equals (a + b
    // + 1) >> 1; this branch is a shortcut, not a different result.
    if (weight == 32) {
      for (int32_t x = 0; x < W; ++x) dst[x] = static_cast<uint8_t>((src1[x] + src2[x] + 1) >> 1);
    } else {
      for (int32_t x = 0; x < W; ++x) {
        const int32_t v = (weight * src1[x] + (64 - weight) * src2[x] + 32) >> 6;
        dst[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
      }
    }
  }
}

// Rows go through memcpy, so source and destination rows must not overlap. A height of 0 or less
// copies nothing.
inline void CopyRows(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                     int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += dst_stride, src += src_stride) {
    std::memcpy(dst, src, static_cast<size_t>(width));
  }
}

}  // namespace

// Each use defines two functions for one block size: PixelWAvg with a caller-chosen weight, and
// QZ264E_PixelAvg with the weight fixed at 32. Only the first kind matches the table's avg
// signature.
#define QZ264E_DEFINE_AVG(w, h)                                                               \
  void PixelWAvg##w##x##h(uint8_t* dst, int32_t ds, const uint8_t* s1, int32_t ss1,           \
                          const uint8_t* s2, int32_t ss2, int32_t weight) {                   \
    WAvg<w, h>(dst, ds, s1, ss1, s2, ss2, weight);                                            \
  }                                                                                           \
  void QZ264E_PixelAvg##w##x##h(uint8_t* dst, int32_t ds, const uint8_t* s1, int32_t ss1,     \
                                const uint8_t* s2, int32_t ss2) {                             \
    WAvg<w, h>(dst, ds, s1, ss1, s2, ss2, 32);                                                \
  }
QZ264E_DEFINE_AVG(16, 16)
QZ264E_DEFINE_AVG(16, 8)
QZ264E_DEFINE_AVG(8, 16)
QZ264E_DEFINE_AVG(8, 8)
QZ264E_DEFINE_AVG(8, 4)
QZ264E_DEFINE_AVG(4, 8)
QZ264E_DEFINE_AVG(4, 4)
QZ264E_DEFINE_AVG(4, 2)
QZ264E_DEFINE_AVG(2, 4)
QZ264E_DEFINE_AVG(2, 2)
#undef QZ264E_DEFINE_AVG

void BlockCopyW16(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                  int32_t height) {
  CopyRows(dst, dst_stride, src, src_stride, 16, height);
}

void BlockCopyW8(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                 int32_t height) {
  CopyRows(dst, dst_stride, src, src_stride, 8, height);
}

void BlockCopyW4(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                 int32_t height) {
  CopyRows(dst, dst_stride, src, src_stride, 4, height);
}

void McChroma(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
              int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height) {
  // Vectors are in eighths of a chroma sample. The shift rounds down and the mask keeps the
  // remainder, so negatives work too: -3 becomes whole step -1 and fraction 5. The horizontal step
  // is doubled because each position is a Cb/Cr pair.
  src += (mvy >> 3) * src_stride + 2 * (mvx >> 3);
  const int32_t dx = mvx & 7;
  const int32_t dy = mvy & 7;
  // The four weights always add up to 64, hence + 32 and >> 6 below. Fractions dx 2 and dy 4 give
  // 24, 8, 24 and 8.
  const int32_t cA = (8 - dx) * (8 - dy);
  const int32_t cB = dx * (8 - dy);
  const int32_t cC = (8 - dx) * dy;
  const int32_t cD = dx * dy;
  for (int32_t y = 0; y < height; ++y, src += src_stride, dstu += dst_stride, dstv += dst_stride) {
    const uint8_t* s = src;
    // The next row, like the next pair to the right, is read even when its weight is 0, so the
    // source must extend one position past the block both ways.
    const uint8_t* t = src + src_stride;
    for (int32_t x = 0; x < width; ++x) {
      dstu[x] = static_cast<uint8_t>(
          (cA * s[2 * x] + cB * s[2 * x + 2] + cC * t[2 * x] + cD * t[2 * x + 2] + 32) >> 6);
      dstv[x] = static_cast<uint8_t>(
          (cA * s[2 * x + 1] + cB * s[2 * x + 3] + cC * t[2 * x + 1] + cD * t[2 * x + 3] + 32) >> 6);
    }
  }
}

// Produces three half-sample planes in one sweep: dsth between horizontal neighbours, dstv between
// vertical ones, dstc in the centre of four. All planes share one stride. The source must be
// readable two rows above and three below the area, with side margins as well.
void HPelFilter(uint8_t* dsth, uint8_t* dstv, uint8_t* dstc, const uint8_t* src, int32_t stride,
                int32_t width, int32_t height, int16_t* buf) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src + y * stride;
    uint8_t* v = dstv + y * stride;
    uint8_t* c = dstc + y * stride;
    uint8_t* h = dsth + y * stride;
    // The range is wider than the row because the centre filter needs column sums from x - 2 to x
    // + 3. dstv is therefore also written two samples before and three after each row, and buf
    // must hold width + 5 entries.
    for (int32_t x = -2; x < width + 3; ++x) {
      const int32_t sum = TapAt(row + x, stride);
      v[x] = McClip255((sum + 16) >> 5);
      // The sum is stored before rounding and clipping; feeding v[x] to the second pass instead
      // would change the centre samples.
      buf[x + 2] = static_cast<int16_t>(sum);
    }
    for (int32_t x = 0; x < width; ++x) {
      const int16_t* b = buf + x;
      // buf is offset by two, so b[2] is the column sum at x. On a flat area of 100 the column
      // sums are 3200, the second sum is 102400, and the result is 100 again.
      c[x] = McClip255((Tap6(b[0], b[1], b[2], b[3], b[4], b[5]) + 512) >> 10);
    }
    for (int32_t x = 0; x < width; ++x) h[x] = McClip255((TapAt(row + x, 1) + 16) >> 5);
  }
}

// Half-sample position between x and x + 1; each row reads from two samples left of the block to
// three right of it.
void McHorVer20_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    for (int32_t x = 0; x < width; ++x) dst[x] = McClip255((TapAt(src + x, 1) + 16) >> 5);
  }
}

// Half-sample position between a row and the one below, using two rows above the block and three
// below it.
void McHorVer02_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    for (int32_t x = 0; x < width; ++x) dst[x] = McClip255((TapAt(src + x, src_stride) + 16) >> 5);
  }
}

void McHorVer22_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height) {
  // One row needs width + 5 column sums, so width must not exceed 17; a 16-wide block uses 21
  // entries.
  int16_t v[22];
  for (int32_t y = 0; y < height; ++y, src += src_stride, dst += dst_stride) {
    for (int32_t x = -2; x < width + 3; ++x) {
      // Same arithmetic as the centre plane of HPelFilter, so both give identical samples for the
      // same position.
      v[x + 2] = static_cast<int16_t>(TapAt(src + x, src_stride));
    }
    for (int32_t x = 0; x < width; ++x) {
      const int16_t* b = v + x;
      dst[x] = McClip255((Tap6(b[0], b[1], b[2], b[3], b[4], b[5]) + 512) >> 10);
    }
  }
}

// Halves a plane in both directions. width and height count output samples, so twice as many are
// read each way.
void DownSampleLowres(const uint8_t* src, uint8_t* dst, int32_t src_stride, int32_t dst_stride,
                      int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += dst_stride) {
    const uint8_t* r0 = src + 2 * y * src_stride;
    const uint8_t* r1 = r0 + src_stride;
    for (int32_t x = 0; x < width; ++x) {
      // Rounding up happens twice, first down each column and then across. Samples 0 and 1 in one
      // column and 0, 0 in the other give 1, where a single rounded mean of four would give 0, so
      // the steps can't be merged without changing results.
      const int32_t a = (r0[2 * x] + r1[2 * x] + 1) >> 1;
      const int32_t b = (r0[2 * x + 1] + r1[2 * x + 1] + 1) >> 1;
      dst[x] = static_cast<uint8_t>((a + b + 1) >> 1);
    }
  }
}

// Joins two 8-wide blocks from buffers with the fixed FDEC_STRIDE into rows of 16 interleaved
// bytes.
void StoreInterleaveCbCr(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu,
                         const uint8_t* srcv, int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += dst_stride, srcu += FDEC_STRIDE, srcv += FDEC_STRIDE) {
    for (int32_t x = 0; x < 8; ++x) {
      dst[2 * x] = srcu[x];
      dst[2 * x + 1] = srcv[x];
    }
  }
}

void LoadDeinterleaveChromaFenc(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += FENC_STRIDE, src += src_stride) {
    for (int32_t x = 0; x < 8; ++x) {
      dst[x] = src[2 * x];
      // Cr goes right behind the 8 Cb samples, so each row fills the 16-byte stride completely.
      dst[x + 8] = src[2 * x + 1];
    }
  }
}

void LoadDeinterleaveChromaFdec(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                int32_t height) {
  for (int32_t y = 0; y < height; ++y, dst += FDEC_STRIDE, src += src_stride) {
    for (int32_t x = 0; x < 8; ++x) {
      dst[x] = src[2 * x];
      // Cr starts 16 bytes after Cb, half of the 32-byte stride; bytes 8 to 15 and 24 to 31 of
      // each row are left untouched.
      dst[x + 16] = src[2 * x + 1];
    }
  }
}

// width counts Cb/Cr pairs, so every destination row receives 2 * width bytes. Deinterleave is the
// inverse and counts the same way.
void Interleave(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu, int32_t srcu_stride,
                const uint8_t* srcv, int32_t srcv_stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height;
       ++y, dst += dst_stride, srcu += srcu_stride, srcv += srcv_stride) {
    for (int32_t x = 0; x < width; ++x) {
      dst[2 * x] = srcu[x];
      dst[2 * x + 1] = srcv[x];
    }
  }
}

void Deinterleave(uint8_t* dstu, int32_t dstu_stride, uint8_t* dstv, int32_t dstv_stride,
                  const uint8_t* src, int32_t src_stride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height;
       ++y, dstu += dstu_stride, dstv += dstv_stride, src += src_stride) {
    for (int32_t x = 0; x < width; ++x) {
      dstu[x] = src[2 * x];
      dstv[x] = src[2 * x + 1];
    }
  }
}

void MemcpyAligned(void* dst, const void* src, int32_t n) {
  // n is a byte count. The test keeps a negative n from turning into a huge size_t; 0 or less does
  // nothing. The two ranges must not overlap.
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

void MemzeroAligned(void* dst, int32_t n) {
  if (n > 0) std::memset(dst, 0, static_cast<size_t>(n));
}

// Fills the mc group and also the two plane-copy slots, which lie outside it and are therefore set
// through t rather than m.
void InitPixelMcFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  PixelMcFxn& m = t->mc;
  m.avg[PIXEL_16x16] = PixelWAvg16x16;
  m.avg[PIXEL_16x8] = PixelWAvg16x8;
  m.avg[PIXEL_8x16] = PixelWAvg8x16;
  m.avg[PIXEL_8x8] = PixelWAvg8x8;
  m.avg[PIXEL_8x4] = PixelWAvg8x4;
  m.avg[PIXEL_4x8] = PixelWAvg4x8;
  m.avg[PIXEL_4x4] = PixelWAvg4x4;
  m.avg[PIXEL_4x2] = PixelWAvg4x2;
  m.avg[PIXEL_2x4] = PixelWAvg2x4;
  m.avg[PIXEL_2x2] = PixelWAvg2x2;
  m.copy[0] = BlockCopyW16;
  m.copy[1] = BlockCopyW8;
  m.copy[2] = BlockCopyW4;
  // Index 3 repeats the 16-wide copy, so every entry of copy is callable.
  m.copy[3] = BlockCopyW16;
  m.mc_chroma = McChroma;
  m.hpel_filter = HPelFilter;
  m.mc_hv20 = McHorVer20_c;
  m.mc_hv02 = McHorVer02_c;
  m.mc_hv22 = McHorVer22_c;
  m.init_lowres = DownSampleLowres;
  m.store_interleave_chroma = StoreInterleaveCbCr;
  m.load_deinterleave_chroma_fenc = LoadDeinterleaveChromaFenc;
  m.load_deinterleave_chroma_fdec = LoadDeinterleaveChromaFdec;
  m.memcpy_aligned = MemcpyAligned;
  m.memzero_aligned = MemzeroAligned;
  t->plane_copy_interleave = Interleave;
  t->plane_copy_deinterleave = Deinterleave;
}

}  // namespace qz264e

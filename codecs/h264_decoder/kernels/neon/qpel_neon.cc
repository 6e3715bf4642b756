// NEON luma quarter-sample interpolation of the decoder, widths 16 and 8
// (the (0, 0) copies and widths 4 and 2 keep their plain kernels). Each
// entry point overwrites its W x W block and reads exactly what the plain
// kernel reads: rows and columns -2 to W + 2 around the block (the six taps
// of a row come from six overlapping 8-byte loads rather than one wider
// load, so nothing right of column W + 2 is touched).
#include <cstdint>

#include "codecs/h264_decoder/kernels/kernel_table.h"
#include "support/simd/neon.h"

namespace qz264d {

namespace {

// e - 5f + 20g + 20h - 5i + j over six byte vectors; the sum lies in
// -2550..10710 and fits 16-bit lanes.
inline int16x8_t Tap6(uint8x8_t e, uint8x8_t f, uint8x8_t g, uint8x8_t h, uint8x8_t i, uint8x8_t j) {
  // Each widening add is at most 510, so viewing the unsigned lanes as signed keeps their value.
  // The lanes must be signed because subtracting the side taps can take the sum below zero.
  const int16x8_t outer = vreinterpretq_s16_u16(vaddl_u8(e, j));
  const int16x8_t inner = vreinterpretq_s16_u16(vaddl_u8(g, h));
  const int16x8_t side = vreinterpretq_s16_u16(vaddl_u8(f, i));
  // The largest value on the way is 510 + 20 * 510 = 10710, reached before the subtraction, so no
  // step overflows a 16-bit lane.
  return vmlsq_n_s16(vmlaq_n_s16(outer, inner, 20), side, 5);
}

// Unrounded horizontal sums of eight outputs starting at s.
inline int16x8_t HSum8(const uint8_t* s) {
  // The last load covers s + 3 to s + 10. For the final group of eight in a row, that ends exactly
  // at column W + 2.
  return Tap6(vld1_u8(s - 2), vld1_u8(s - 1), vld1_u8(s), vld1_u8(s + 1), vld1_u8(s + 2), vld1_u8(s + 3));
}

// The same taps run down a column: rows -2 to +3 relative to s are read, and only the eight
// columns being produced.
inline int16x8_t VSum8(const uint8_t* s, int32_t stride) {
  return Tap6(vld1_u8(s - 2 * stride), vld1_u8(s - stride), vld1_u8(s), vld1_u8(s + stride),
              vld1_u8(s + 2 * stride), vld1_u8(s + 3 * stride));
}

// clip((v + 16) >> 5) to 0..255.
inline uint8x8_t Round5(int16x8_t v) { return vqrshrun_n_s16(v, 5); }

// The horizontal half-sample plane of a W x W block.
template <int W>
void PutH(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss) {
  // Width 16 takes two groups of eight per row, width 8 takes one. Output is stored while later
  // groups still have source to read, so dst must not overlap the source area.
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) vst1_u8(dst + y * ds + x, Round5(HSum8(src + y * ss + x)));
  }
}

// The vertical half-sample plane.
template <int W>
void PutV(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss) {
  // The taps step by the source stride ss, while rows are written ds apart. The two differ when
  // the output goes to a temporary block.
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) vst1_u8(dst + y * ds + x, Round5(VSum8(src + y * ss + x, ss)));
  }
}

// The centre plane: unrounded horizontal sums of rows -2..W+2, then the
// vertical taps over them in 32-bit lanes, (s + 512) >> 10 clipped.
template <int W>
void PutC(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss) {
  // Sized for W = 16, which needs 21 rows of 16 sums. Rows are packed W apart, so W = 8 uses only
  // the first 13 * 8 entries.
  int16_t sums[(16 + 5) * 16];
  // Row r of sums holds source row r - 2: two rows above the block and three below it, as the
  // vertical taps require.
  for (int32_t r = 0; r < W + 5; ++r) {
    for (int32_t x = 0; x < W; x += 8) vst1q_s16(sums + r * W + x, HSum8(src + (r - 2) * ss + x));
  }
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) {
      int16x8_t t[6];
      // Output row y takes sums rows y to y + 5, which are source rows y - 2 to y + 3.
      for (int32_t k = 0; k < 6; ++k) t[k] = vld1q_s16(sums + (y + k) * W + x);
      int32x4_t half[2];
      // The second pass multiplies sums as large as 10710 by up to 20, which overflows 16 bits.
      // Each group of eight is therefore widened and filtered as two halves of four lanes.
      for (int32_t h = 0; h < 2; ++h) {
        auto part = [&](int32_t k) { return vmovl_s16(h == 0 ? vget_low_s16(t[k]) : vget_high_s16(t[k])); };
        const int32x4_t outer = vaddq_s32(part(0), part(5));
        const int32x4_t inner = vaddq_s32(part(2), part(3));
        const int32x4_t side = vaddq_s32(part(1), part(4));
        half[h] = vmlsq_n_s32(vmlaq_n_s32(outer, inner, 20), side, 5);
      }
      // Rounding happens only here, so the first pass loses no precision. In a flat area of 100
      // the first pass gives 3200, the second 102400, and (102400 + 512) >> 10 is 100 again. The
      // narrowing saturates to signed 16 bits, and the next step clips to 0..255.
      const int16x8_t rounded = vcombine_s16(vqrshrn_n_s32(half[0], 10), vqrshrn_n_s32(half[1], 10));
      vst1_u8(dst + y * ds + x, vqmovun_s16(rounded));
    }
  }
}

// dst = avg(a, b) over a W x W block; a has stride 16.
template <int W>
void AvgInto(uint8_t* dst, int32_t ds, const uint8_t* a, const uint8_t* b, int32_t bs) {
  for (int32_t y = 0; y < W; ++y) {
    for (int32_t x = 0; x < W; x += 8) {
      // vrhadd_u8 rounds halves up, so 10 and 13 give 12. Both inputs are loaded before the store,
      // which lets b be the same block as dst when the strides match; TwoPlanes relies on this.
      vst1_u8(dst + y * ds + x, vrhadd_u8(vld1_u8(a + 16 * y + x), vld1_u8(b + y * bs + x)));
    }
  }
}

// Selects the half-sample plane that PutPlane builds: horizontal, vertical or centre.
enum Plane { kH, kV, kC };

// The plane is chosen once per block, outside the sample loops. A value other than kH or kV gets
// the centre plane.
template <int W>
void PutPlane(Plane p, uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss) {
  if (p == kH) {
    PutH<W>(dst, ds, src, ss);
  } else if (p == kV) {
    PutV<W>(dst, ds, src, ss);
  } else {
    PutC<W>(dst, ds, src, ss);
  }
}

// avg of one plane with the source shifted by (dx, dy).
template <int W>
void PlaneWithSource(uint8_t* dst, const uint8_t* src, int32_t stride, Plane p, int32_t dx, int32_t dy) {
  // The stride is 16 for both widths, because AvgInto steps through its first input by a fixed 16.
  // With W = 8 the right half of each row stays unused and unset.
  uint8_t tmp[16 * 16];
  PutPlane<W>(p, tmp, 16, src, stride);
  // The offset picks the integer sample nearest the quarter position. For mc10 it is the sample at
  // src, for mc30 the one to its right, and for mc03 the one below.
  AvgInto<W>(dst, stride, tmp, src + dy * stride + dx, stride);
}

// avg of two planes, each over the source shifted by its own offset.
template <int W>
void TwoPlanes(uint8_t* dst, const uint8_t* src, int32_t stride, Plane a, int32_t ax, int32_t ay, Plane b,
               int32_t bx, int32_t by) {
  uint8_t tmp[16 * 16];
  // The first plane goes to tmp and the second straight into dst, which saves a second temporary.
  // Until the averaging is done, dst holds only the second plane. Since src is read again after
  // that writing has begun, the two must not overlap.
  PutPlane<W>(a, tmp, 16, src + ay * stride + ax, stride);
  PutPlane<W>(b, dst, stride, src + by * stride + bx, stride);
  AvgInto<W>(dst, stride, tmp, dst, stride);
}

}  // namespace

// Positions (X, Y) in quarter samples; G is the integer sample at src, b the
// horizontal, h the vertical and j the centre half-sample plane.
#define QZDEC_QPEL_NEON(W)                                                                                \
  void qzdec_put_h264_qpel##W##_mc10_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PlaneWithSource<W>(d, s, st, kH, 0, 0);                                                              \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc20_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PutH<W>(d, st, s, st);                                                                                \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc30_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PlaneWithSource<W>(d, s, st, kH, 1, 0);                                                              \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc01_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PlaneWithSource<W>(d, s, st, kV, 0, 0);                                                              \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc02_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PutV<W>(d, st, s, st);                                                                                \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc03_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PlaneWithSource<W>(d, s, st, kV, 0, 1);                                                              \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc11_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 0, kV, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc31_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 0, kV, 1, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc13_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 1, kV, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc33_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 1, kV, 1, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc21_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 0, kC, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc23_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kH, 0, 1, kC, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc12_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kV, 0, 0, kC, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc32_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    TwoPlanes<W>(d, s, st, kV, 1, 0, kC, 0, 0);                                                          \
  }                                                                                                       \
  void qzdec_put_h264_qpel##W##_mc22_neon_arch64(uint8_t* d, const uint8_t* s, int32_t st) {              \
    PutC<W>(d, st, s, st);                                                                                \
  }
// Each expansion defines the fifteen fractional positions for one width. In a name such as mc31
// the first digit is X and the second Y: three quarters right and one quarter down, made from the
// horizontal plane of the current row and the vertical plane one column to the right.
QZDEC_QPEL_NEON(16)
QZDEC_QPEL_NEON(8)
#undef QZDEC_QPEL_NEON

void qzdec_put_h264_chroma_mc8_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my);
// The definitions live in chroma_mc_neon.cc in the same namespace. Changing a parameter type in
// only one place would declare a different overload, and the reference would fail at link time.
void qzdec_put_h264_chroma_mc4_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my);
void qzdec_put_h264_chroma_mc2_neon_arch64(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t h,
                                           int32_t mx, int32_t my);

// The column index is X + 4 * Y, so mc31 goes to 7 and mc12 to 9. Column 0, the plain copy, is not
// assigned and keeps what the table already holds. The macro uses the name kt directly, so it must
// expand where that pointer is in scope.
#define QZDEC_QPEL_ROW_NEON(row, W)                                \
  kt->qpel[row][1] = qzdec_put_h264_qpel##W##_mc10_neon_arch64;   \
  kt->qpel[row][2] = qzdec_put_h264_qpel##W##_mc20_neon_arch64;   \
  kt->qpel[row][3] = qzdec_put_h264_qpel##W##_mc30_neon_arch64;   \
  kt->qpel[row][4] = qzdec_put_h264_qpel##W##_mc01_neon_arch64;   \
  kt->qpel[row][5] = qzdec_put_h264_qpel##W##_mc11_neon_arch64;   \
  kt->qpel[row][6] = qzdec_put_h264_qpel##W##_mc21_neon_arch64;   \
  kt->qpel[row][7] = qzdec_put_h264_qpel##W##_mc31_neon_arch64;   \
  kt->qpel[row][8] = qzdec_put_h264_qpel##W##_mc02_neon_arch64;   \
  kt->qpel[row][9] = qzdec_put_h264_qpel##W##_mc12_neon_arch64;   \
  kt->qpel[row][10] = qzdec_put_h264_qpel##W##_mc22_neon_arch64;  \
  kt->qpel[row][11] = qzdec_put_h264_qpel##W##_mc32_neon_arch64;  \
  kt->qpel[row][12] = qzdec_put_h264_qpel##W##_mc03_neon_arch64;  \
  kt->qpel[row][13] = qzdec_put_h264_qpel##W##_mc13_neon_arch64;  \
  kt->qpel[row][14] = qzdec_put_h264_qpel##W##_mc23_neon_arch64;  \
  kt->qpel[row][15] = qzdec_put_h264_qpel##W##_mc33_neon_arch64;

// Overwrites only the slots it has a kernel for, so entries for the other widths and the copies
// must come from elsewhere. kt is dereferenced without a check and must point to a table.
int32_t init_mc_neon_arch64(QZ264D_KernelTable* kt) {
  // Row 0 of the table is width 16 and row 1 is width 8.
  QZDEC_QPEL_ROW_NEON(0, 16)
  QZDEC_QPEL_ROW_NEON(1, 8)
  kt->chroma_mc[0] = qzdec_put_h264_chroma_mc8_neon_arch64;
  // The chroma index follows falling width: 0 for 8, 1 for 4 and 2 for 2.
  kt->chroma_mc[1] = qzdec_put_h264_chroma_mc4_neon_arch64;
  kt->chroma_mc[2] = qzdec_put_h264_chroma_mc2_neon_arch64;
  // Returns the number of slots replaced: fifteen positions for each of two widths plus three
  // chroma kernels, 33 in all. It must be kept in step with the assignments above.
  return 2 * 15 + 3;
}

#undef QZDEC_QPEL_ROW_NEON

}  // namespace qz264d

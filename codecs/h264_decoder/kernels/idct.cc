// Inverse transforms that add the residual to the prediction, and the two
// DC transforms with their scaling. Arithmetic is done in 32 bits (64 for
// the DC scaling), so out-of-range coefficients of a corrupt stream give
// clipped samples, never undefined behaviour.
#include <cstdint>

#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {
namespace {

// The callers add the rounding constant 32 to r beforehand. A sample of 250 with r = 672 gives 250
// + 10 = 260, stored as 255.
inline uint8_t AddClip(uint8_t sample, int32_t r) {
  const int32_t v = sample + (r >> 6);
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Takes 64 bits because the scaled DC products are formed at that width; a plain cast would wrap
// large values and flip their sign.
inline int16_t Saturate16(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// One-dimensional 4-point inverse transform.
inline void Idct4(const int32_t* d, int32_t* out) {
  // The even inputs form e0 and e1, the odd ones e2 and e3, and the outputs pair up as sums and
  // differences. A lone d[0] of 64 gives 64 in all four outputs.
  const int32_t e0 = d[0] + d[2];
  const int32_t e1 = d[0] - d[2];
  const int32_t e2 = (d[1] >> 1) - d[3];
  const int32_t e3 = d[1] + (d[3] >> 1);
  out[0] = e0 + e3;
  out[1] = e1 + e2;
  out[2] = e1 - e2;
  out[3] = e0 - e3;
}

// One-dimensional 8-point inverse transform.
inline void Idct8(const int32_t* d, int32_t* out) {
  // Even inputs feed e0, e2, e4 and e6, odd inputs the rest. Outputs k and 7 - k are the sum and
  // difference of the same two terms, so a changed sign affects both ends of the row.
  const int32_t e0 = d[0] + d[4];
  const int32_t e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
  const int32_t e2 = d[0] - d[4];
  const int32_t e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const int32_t e4 = (d[2] >> 1) - d[6];
  const int32_t e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
  const int32_t e6 = d[2] + (d[6] >> 1);
  const int32_t e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int32_t f0 = e0 + e6;
  const int32_t f1 = e1 + (e7 >> 2);
  const int32_t f2 = e2 + e4;
  const int32_t f3 = e3 + (e5 >> 2);
  const int32_t f4 = e2 - e4;
  const int32_t f5 = (e3 >> 2) - e5;
  const int32_t f6 = e0 - e6;
  const int32_t f7 = e7 - (e1 >> 2);
  out[0] = f0 + f7;
  out[1] = f2 + f5;
  out[2] = f4 + f3;
  out[3] = f6 + f1;
  out[4] = f6 - f1;
  out[5] = f4 - f3;
  out[6] = f2 - f5;
  out[7] = f0 - f7;
}

}  // namespace

// Transforms the rows into a 32-bit buffer, then the columns, and adds the result to dst, which
// must already hold the prediction. Rounding happens once, after the second pass. With coef[0] =
// 64 alone, each sample gets (64 + 32) >> 6 = 1 added. The coefficients are read and not cleared.
void qzdec_idct_4x4_add_c(uint8_t* dst, int16_t* coef, int32_t stride) {
  int32_t rows[4][4];
  for (int32_t i = 0; i < 4; ++i) {  // row i: horizontal frequencies j at 4j + i
    const int32_t d[4] = {coef[i], coef[4 + i], coef[8 + i], coef[12 + i]};
    Idct4(d, rows[i]);
  }
  for (int32_t j = 0; j < 4; ++j) {
    const int32_t f[4] = {rows[0][j], rows[1][j], rows[2][j], rows[3][j]};
    int32_t h[4];
    Idct4(f, h);
    for (int32_t i = 0; i < 4; ++i) {
      dst[i * stride + j] = AddClip(dst[i * stride + j], h[i] + 32);
    }
  }
}

// Same two passes as the 4x4 case, and the same transposed layout: horizontal frequency j of row i
// is at 8 * j + i.
void qzdec_idct_8x8_add_c(uint8_t* dst, int16_t* coef, int32_t stride) {
  int32_t rows[8][8];
  for (int32_t i = 0; i < 8; ++i) {
    int32_t d[8];
    for (int32_t j = 0; j < 8; ++j) {
      d[j] = coef[8 * j + i];
    }
    Idct8(d, rows[i]);
  }
  for (int32_t j = 0; j < 8; ++j) {
    int32_t f[8];
    for (int32_t i = 0; i < 8; ++i) {
      f[i] = rows[i][j];
    }
    int32_t h[8];
    Idct8(f, h);
    for (int32_t i = 0; i < 8; ++i) {
      dst[i * stride + j] = AddClip(dst[i * stride + j], h[i] + 32);
    }
  }
}

// Works in place on the first coefficient of each of the sixteen blocks and leaves the other
// fifteen of each block alone. It has to run before the 4x4 transforms, which read the DC values
// it writes.
void qzdec_luma_dc_dequant_idct_c(int16_t* coef, int32_t qmul) {
  // c[i][j]: the DC of the 4x4 block at block row i, column j; its group in
  // decoding order is kRasterToBlock.
  static const uint8_t kRasterToBlock[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
  int32_t c[4][4];
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 4; ++j) {
      // The table turns a raster position into a block number: row 0, column 2 is block 4, whose
      // DC sits at coef[64].
      c[i][j] = coef[16 * kRasterToBlock[4 * i + j]];
    }
  }
  int32_t t[4][4];
  // All sixteen values were copied to c first, so writing the results back cannot disturb inputs
  // still to be read.
  for (int32_t i = 0; i < 4; ++i) {  // rows
    const int32_t a = c[i][0] + c[i][1];
    const int32_t b = c[i][0] - c[i][1];
    const int32_t d = c[i][2] + c[i][3];
    const int32_t e = c[i][2] - c[i][3];
    t[i][0] = a + d;
    t[i][1] = a - d;
    t[i][2] = b - e;
    t[i][3] = b + e;
  }
  for (int32_t j = 0; j < 4; ++j) {  // columns
    const int32_t a = t[0][j] + t[1][j];
    const int32_t b = t[0][j] - t[1][j];
    const int32_t d = t[2][j] + t[3][j];
    const int32_t e = t[2][j] - t[3][j];
    const int32_t f[4] = {a + d, a - d, b - e, b + e};
    for (int32_t i = 0; i < 4; ++i) {
      // f can reach 16 * 32768 in magnitude, so the product is widened before the multiplication.
      // A DC of 10 alone with qmul 256 gives (2560 + 128) >> 8 = 10 in each block.
      const int64_t v = (static_cast<int64_t>(f[i]) * qmul + 128) >> 8;
      coef[16 * kRasterToBlock[4 * i + j]] = Saturate16(v);
    }
  }
}

// The four DC values lie 16 apart, one per chroma block. All are read before the first is
// overwritten. Unlike the luma version the shift has no rounding term: c0 = 3 alone with qmul 128
// gives 3 in each block.
void qzdec_chroma_dc_dequant_idct_c(int16_t* coef, int32_t qmul) {
  const int32_t c0 = coef[0];
  const int32_t c1 = coef[16];
  const int32_t c2 = coef[32];
  const int32_t c3 = coef[48];
  const int32_t f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3,
                        c0 - c1 - c2 + c3};
  for (int32_t k = 0; k < 4; ++k) {
    coef[16 * k] = Saturate16((static_cast<int64_t>(f[k]) * qmul) >> 7);
  }
}

}  // namespace qz264d

/*
 * Turns the difference between source and predicted pixels into transform coefficients, and turns
 * coefficients back into pixels added onto the prediction. Each two-dimensional transform is two
 * passes of a one-dimensional butterfly in 32-bit arithmetic, and the larger block sizes call the
 * single-block kernels at fixed offsets. The DC helpers work on the DC values of several blocks at
 * once, and the scans put coefficients in zig-zag order. The two init functions at the end publish
 * the kernels through KernelFxnTable.
 */
#include "codecs/h264_encoder/kernels/qz264e_dct.h"

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

// Indices follow the column-by-column store, so level 1 reads element 4, the first horizontal
// frequency (u = 1, v = 0), and not element 1.
const uint8_t ZIGZAG_4x4[16] = {0, 4, 1, 2, 5, 8, 12, 9, 6, 3, 7, 10, 13, 14, 11, 15};

const uint8_t ZIGZAG_8x8[64] = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40,
    33, 26, 19, 12, 5,  6,  13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
    28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
    23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63};

namespace {

inline uint8_t Clip255(int32_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Offsets of 4x4 block k (8x8 order) inside a macroblock.
inline int32_t FencOffset4x4(int32_t k) {
  const int32_t x = ((k >> 2) & 1) * 2 + (k & 1);
  const int32_t y = ((k >> 3) & 1) * 2 + ((k >> 1) & 1);
  return 4 * x + 4 * FENC_STRIDE * y;
}
// Same block order as FencOffset4x4 but with the stride of the reconstruction buffer; the two must
// agree or residuals would pair different blocks.
inline int32_t FdecOffset4x4(int32_t k) {
  const int32_t x = ((k >> 2) & 1) * 2 + (k & 1);
  const int32_t y = ((k >> 3) & 1) * 2 + ((k >> 1) & 1);
  return 4 * x + 4 * FDEC_STRIDE * y;
}

// Forward 4-point butterfly with the 2 and 1 weights.
inline void Fdct4(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t out[4]) {
  const int32_t s03 = x0 + x3;
  const int32_t s12 = x1 + x2;
  const int32_t d03 = x0 - x3;
  const int32_t d12 = x1 - x2;
  out[0] = s03 + s12;
  out[1] = 2 * d03 + d12;
  out[2] = s03 - s12;
  out[3] = d03 - 2 * d12;
}

// The encoder's forward 8-point butterfly.
inline void Fdct8(const int32_t x[8], int32_t y[8]) {
  const int32_t s07 = x[0] + x[7];
  const int32_t s16 = x[1] + x[6];
  const int32_t s25 = x[2] + x[5];
  const int32_t s34 = x[3] + x[4];
  const int32_t d07 = x[0] - x[7];
  const int32_t d16 = x[1] - x[6];
  const int32_t d25 = x[2] - x[5];
  const int32_t d34 = x[3] - x[4];
  const int32_t a0 = s07 + s34;
  const int32_t a1 = s16 + s25;
  const int32_t a2 = s07 - s34;
  const int32_t a3 = s16 - s25;
  const int32_t a4 = d16 + d25 + (d07 + (d07 >> 1));
  const int32_t a5 = d07 - d34 - (d25 + (d25 >> 1));
  const int32_t a6 = d07 + d34 - (d16 + (d16 >> 1));
  const int32_t a7 = d16 - d25 + (d34 + (d34 >> 1));
  y[0] = a0 + a1;
  y[1] = a4 + (a7 >> 2);
  y[2] = a2 + (a3 >> 1);
  y[3] = a5 + (a6 >> 2);
  y[4] = a0 - a1;
  y[5] = a6 - (a5 >> 2);
  y[6] = (a2 >> 1) - a3;
  y[7] = (a4 >> 2) - a7;
}

// The standard's inverse 4-point transform.
inline void Idct4(int32_t d0, int32_t d1, int32_t d2, int32_t d3, int32_t out[4]) {
  const int32_t e0 = d0 + d2;
  const int32_t e1 = d0 - d2;
  const int32_t e2 = (d1 >> 1) - d3;
  const int32_t e3 = d1 + (d3 >> 1);
  out[0] = e0 + e3;
  out[1] = e1 + e2;
  out[2] = e1 - e2;
  out[3] = e0 - e3;
}

// The standard's inverse 8-point transform.
inline void Idct8(const int32_t d[8], int32_t x[8]) {
  const int32_t a0 = d[0] + d[4];
  const int32_t a4 = d[0] - d[4];
  const int32_t a2 = (d[2] >> 1) - d[6];
  const int32_t a6 = d[2] + (d[6] >> 1);
  const int32_t b0 = a0 + a6;
  const int32_t b2 = a4 + a2;
  const int32_t b4 = a4 - a2;
  const int32_t b6 = a0 - a6;
  const int32_t a1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
  const int32_t a3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const int32_t a5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
  const int32_t a7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const int32_t b1 = a1 + (a7 >> 2);
  const int32_t b7 = a7 - (a1 >> 2);
  const int32_t b3 = a3 + (a5 >> 2);
  const int32_t b5 = (a3 >> 2) - a5;
  x[0] = b0 + b7;
  x[1] = b2 + b5;
  x[2] = b4 + b3;
  x[3] = b6 + b1;
  x[4] = b6 - b1;
  x[5] = b4 - b3;
  x[6] = b2 - b5;
  x[7] = b0 - b7;
}

// Hadamard butterfly without weights: frequencies 0..3.
inline void Hadamard4(int32_t x0, int32_t x1, int32_t x2, int32_t x3, int32_t out[4]) {
  const int32_t s03 = x0 + x3;
  const int32_t s12 = x1 + x2;
  const int32_t d03 = x0 - x3;
  const int32_t d12 = x1 - x2;
  out[0] = s03 + s12;
  out[1] = d03 + d12;
  out[2] = s03 - s12;
  out[3] = d03 - d12;
}

}  // namespace

void QZ264E_SubDct4x4K4(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec) {
  int32_t rows[4][4];  // [y][u]
  for (int32_t y = 0; y < 4; ++y) {
    const uint8_t* e = fenc + y * FENC_STRIDE;
    const uint8_t* d = fdec + y * FDEC_STRIDE;
    Fdct4(e[0] - d[0], e[1] - d[1], e[2] - d[2], e[3] - d[3], rows[y]);
  }
  // The vertical pass writes out[v] to element 4u + v, which produces the column-by-column layout
  // that the scans and the inverse transform read.
  for (int32_t u = 0; u < 4; ++u) {
    int32_t out[4];
    Fdct4(rows[0][u], rows[1][u], rows[2][u], rows[3][u], out);
    for (int32_t v = 0; v < 4; ++v) dct[4 * u + v] = static_cast<int16_t>(out[v]);
  }
}

void QZ264E_SubDct8x8K4(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec) {
  QZ264E_SubDct4x4K4(dct[0], fenc, fdec);
  QZ264E_SubDct4x4K4(dct[1], fenc + 4, fdec + 4);
  QZ264E_SubDct4x4K4(dct[2], fenc + 4 * FENC_STRIDE, fdec + 4 * FDEC_STRIDE);
  QZ264E_SubDct4x4K4(dct[3], fenc + 4 * FENC_STRIDE + 4, fdec + 4 * FDEC_STRIDE + 4);
}

void QZ264E_SubDct16x16K4(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec) {
  // k runs in 8x8 order, so dct[4] is the top-left block of the top-right quadrant, not the start
  // of the second row of blocks.
  for (int32_t k = 0; k < 16; ++k) {
    QZ264E_SubDct4x4K4(dct[k], fenc + FencOffset4x4(k), fdec + FdecOffset4x4(k));
  }
}

void QZ264E_SubDct8x8K8(int16_t dct[64], const uint8_t* fenc, const uint8_t* fdec) {
  int32_t cols[8][8];  // [v][x]: first pass down each column
  for (int32_t x = 0; x < 8; ++x) {
    int32_t in[8];
    int32_t out[8];
    // Columns go first here, unlike in QZ264E_SubDct4x4K4. That kernel has no shifts, so its pass
    // order is free, while Fdct8 truncates and its order is part of the result.
    for (int32_t y = 0; y < 8; ++y) in[y] = fenc[y * FENC_STRIDE + x] - fdec[y * FDEC_STRIDE + x];
    Fdct8(in, out);
    for (int32_t v = 0; v < 8; ++v) cols[v][x] = out[v];
  }
  for (int32_t v = 0; v < 8; ++v) {
    int32_t out[8];
    Fdct8(cols[v], out);
    for (int32_t u = 0; u < 8; ++u) dct[8 * u + v] = static_cast<int16_t>(out[u]);
  }
}

void QZ264E_SubDct16x16K8(int16_t dct[4][64], const uint8_t* fenc, const uint8_t* fdec) {
  QZ264E_SubDct8x8K8(dct[0], fenc, fdec);
  QZ264E_SubDct8x8K8(dct[1], fenc + 8, fdec + 8);
  QZ264E_SubDct8x8K8(dct[2], fenc + 8 * FENC_STRIDE, fdec + 8 * FDEC_STRIDE);
  QZ264E_SubDct8x8K8(dct[3], fenc + 8 * FENC_STRIDE + 8, fdec + 8 * FDEC_STRIDE + 8);
}

void QZ264E_AddIDct4x4K4(uint8_t* fdec, int16_t dct[16]) {
  int32_t rows[4][4];  // [v][x]: horizontal pass of each row of frequencies
  for (int32_t v = 0; v < 4; ++v) {
    // Gathers the four horizontal frequencies of row v, which lie 4 elements apart. All 16
    // coefficients are consumed into rows before the second pass starts overwriting dct.
    Idct4(dct[v], dct[4 + v], dct[8 + v], dct[12 + v], rows[v]);
  }
  for (int32_t x = 0; x < 4; ++x) {
    int32_t out[4];
    Idct4(rows[0][x], rows[1][x], rows[2][x], rows[3][x], out);
    for (int32_t y = 0; y < 4; ++y) {
      // Adding 32 rounds the division by 64 to nearest. A lone DC of 640 reaches every output
      // unchanged and gives (640 + 32) >> 6 = 10 per pixel.
      const int32_t r = (out[y] + 32) >> 6;
      dct[4 * y + x] = static_cast<int16_t>(r);
      fdec[y * FDEC_STRIDE + x] = Clip255(fdec[y * FDEC_STRIDE + x] + r);
    }
  }
}

void QZ264E_AddIDct8x8K4(uint8_t* fdec, int16_t dct[4][16]) {
  QZ264E_AddIDct4x4K4(fdec, dct[0]);
  QZ264E_AddIDct4x4K4(fdec + 4, dct[1]);
  QZ264E_AddIDct4x4K4(fdec + 4 * FDEC_STRIDE, dct[2]);
  QZ264E_AddIDct4x4K4(fdec + 4 * FDEC_STRIDE + 4, dct[3]);
}

void QZ264E_AddIDct16x16K4(uint8_t* fdec, int16_t dct[16][16]) {
  for (int32_t k = 0; k < 16; ++k) QZ264E_AddIDct4x4K4(fdec + FdecOffset4x4(k), dct[k]);
}

void QZ264E_AddIDct8x8K8(uint8_t* fdec, int16_t dct[64]) {
  // The rounding term rides on the DC: it reaches every output with weight 1.
  dct[0] = static_cast<int16_t>(dct[0] + 32);
  // Row pass in place: the frequencies u of row v become samples x of row v,
  // kept at element 8x + v.
  for (int32_t v = 0; v < 8; ++v) {
    int32_t in[8];
    int32_t out[8];
    // The whole row is copied to in before any output is written. Reads and writes use the same
    // eight elements 8 * i + v, so the other rows are untouched.
    for (int32_t u = 0; u < 8; ++u) in[u] = dct[8 * u + v];
    Idct8(in, out);
    for (int32_t x = 0; x < 8; ++x) dct[8 * x + v] = static_cast<int16_t>(out[x]);
  }
  for (int32_t x = 0; x < 8; ++x) {
    int32_t in[8];
    int32_t out[8];
    for (int32_t v = 0; v < 8; ++v) in[v] = dct[8 * x + v];
    Idct8(in, out);
    for (int32_t y = 0; y < 8; ++y) {
      fdec[y * FDEC_STRIDE + x] = Clip255(fdec[y * FDEC_STRIDE + x] + (out[y] >> 6));
    }
  }
}

void QZ264E_AddIDct16x16K8(uint8_t* fdec, int16_t dct[4][64]) {
  QZ264E_AddIDct8x8K8(fdec, dct[0]);
  QZ264E_AddIDct8x8K8(fdec + 8, dct[1]);
  QZ264E_AddIDct8x8K8(fdec + 8 * FDEC_STRIDE, dct[2]);
  QZ264E_AddIDct8x8K8(fdec + 8 * FDEC_STRIDE + 8, dct[3]);
}

// All four inputs are read into the sums and differences before d is written. For 10, 2, 4, 0 the
// result is 16, 8, 12, 4; a second application gives 4 times the input.
void QZ264E_Dct2x2Dc(int16_t d[4]) {
  const int32_t s01 = d[0] + d[1];
  const int32_t d01 = d[0] - d[1];
  const int32_t s23 = d[2] + d[3];
  const int32_t d23 = d[2] - d[3];
  d[0] = static_cast<int16_t>(s01 + s23);
  d[1] = static_cast<int16_t>(s01 - s23);
  d[2] = static_cast<int16_t>(d01 + d23);
  d[3] = static_cast<int16_t>(d01 - d23);
}

void QZ264E_Dct4x4Dc(int16_t d[16]) {
  int32_t rows[4][4];
  for (int32_t r = 0; r < 4; ++r) Hadamard4(d[4 * r], d[4 * r + 1], d[4 * r + 2], d[4 * r + 3], rows[r]);
  for (int32_t k = 0; k < 4; ++k) {
    int32_t out[4];
    Hadamard4(rows[0][k], rows[1][k], rows[2][k], rows[3][k], out);
    // The halving makes the result fit 16 bits: DCs of QZ264E_SubDct4x4K4 reach 16 * 255 = 4080,
    // their sum 65280, and half of that is 32640. Ties round upwards, so 5 becomes 3 and -5
    // becomes -2.
    for (int32_t m = 0; m < 4; ++m) d[4 * k + m] = static_cast<int16_t>((out[m] + 1) >> 1);
  }
}

// The first pass runs over the vertical frequencies of each column, the second over the horizontal
// ones. Writing out[m] to 4k + m transposes the block, so the output is in raster order as
// QZ264E_add16x16_idct_dc expects.
void QZ264E_IDct4x4Dc(int16_t d[16]) {
  int32_t rows[4][4];
  for (int32_t r = 0; r < 4; ++r) Hadamard4(d[4 * r], d[4 * r + 1], d[4 * r + 2], d[4 * r + 3], rows[r]);
  for (int32_t k = 0; k < 4; ++k) {
    int32_t out[4];
    Hadamard4(rows[0][k], rows[1][k], rows[2][k], rows[3][k], out);
    for (int32_t m = 0; m < 4; ++m) d[4 * k + m] = static_cast<int16_t>(out[m]);
  }
}

namespace {

// Gives the same pixels as QZ264E_AddIDct4x4K4 on a block whose only non-zero coefficient is dc,
// since the DC has weight 1 in both passes.
inline void AddDc4x4(uint8_t* p, int32_t dc) {
  const int32_t add = (dc + 32) >> 6;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) p[y * FDEC_STRIDE + x] = Clip255(p[y * FDEC_STRIDE + x] + add);
  }
}

// Equals the DC that QZ264E_SubDct4x4K4 would produce, without computing the other 15
// coefficients. The magnitude is at most 16 * 255 = 4080.
inline int32_t Sum4x4Residual(const uint8_t* fenc, const uint8_t* fdec) {
  int32_t sum = 0;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) sum += fenc[y * FENC_STRIDE + x] - fdec[y * FDEC_STRIDE + x];
  }
  return sum;
}

}  // namespace

void QZ264E_add16x16_idct_dc(uint8_t* fdec, int16_t dc[16]) {
  for (int32_t y = 0; y < 4; ++y) {
    // dc[4 * y + x] is raster order, so dc[4] belongs to the first block of the second row;
    // QZ264E_AddIDct16x16K4 would place index 4 in the top-right quadrant.
    for (int32_t x = 0; x < 4; ++x) AddDc4x4(fdec + 4 * x + 4 * FDEC_STRIDE * y, dc[4 * y + x]);
  }
}

void QZ264E_add8x8_idct_dc(uint8_t* fdec, int16_t dc[4]) {
  AddDc4x4(fdec, dc[0]);
  AddDc4x4(fdec + 4, dc[1]);
  AddDc4x4(fdec + 4 * FDEC_STRIDE, dc[2]);
  AddDc4x4(fdec + 4 * FDEC_STRIDE + 4, dc[3]);
}

void QZ264E_sub8x8_dct_dc(int16_t dc[4], const uint8_t* fenc, const uint8_t* fdec) {
  dc[0] = static_cast<int16_t>(Sum4x4Residual(fenc, fdec));
  dc[1] = static_cast<int16_t>(Sum4x4Residual(fenc + 4, fdec + 4));
  dc[2] = static_cast<int16_t>(Sum4x4Residual(fenc + 4 * FENC_STRIDE, fdec + 4 * FDEC_STRIDE));
  dc[3] = static_cast<int16_t>(
      Sum4x4Residual(fenc + 4 * FENC_STRIDE + 4, fdec + 4 * FDEC_STRIDE + 4));
  // Four sums of at most 4080 add up to 16320 at most, so the in-place Hadamard stays within 16
  // bits.
  QZ264E_Dct2x2Dc(dc);
}

void QZ264E_ZigzagScan4x4Frame(int16_t level[16], const int16_t dct[16]) {
  // level and dct must not overlap: level[1] is written before dct[1] is read for level[2].
  for (int32_t k = 0; k < 16; ++k) level[k] = dct[ZIGZAG_4x4[k]];
}

void QZ264E_ZigzagScan4x4AcFrame(int16_t level[15], const int16_t dct[16]) {
  // Starts at scan position 1 to leave out the DC, so level[0] is dct[4] and exactly 15 entries
  // are written.
  for (int32_t k = 0; k < 15; ++k) level[k] = dct[ZIGZAG_4x4[k + 1]];
}

void QZ264E_ZigzagScan2x2DcFrame(int16_t level[4], const int16_t dc[4]) {
  level[0] = dc[0];
  // The middle two swap because QZ264E_Dct2x2Dc leaves top minus bottom in entry 1 and left minus
  // right in entry 2, while the scan takes the horizontal difference first.
  level[1] = dc[2];
  level[2] = dc[1];
  level[3] = dc[3];
}

void QZ264E_ZigzagScan8x8Frame(int16_t level[64], const int16_t dct[64]) {
  for (int32_t k = 0; k < 64; ++k) level[k] = dct[ZIGZAG_8x8[k]];
}

// Fills the table's DCT group with the plain kernels whatever the cpu flags are, as the parameter
// is ignored.
void InitDctFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  DctFxn& d = t->dct;
  d.sub4x4_dct = QZ264E_SubDct4x4K4;
  d.sub8x8_dct = QZ264E_SubDct8x8K4;
  d.sub16x16_dct = QZ264E_SubDct16x16K4;
  d.sub8x8_dct8 = QZ264E_SubDct8x8K8;
  d.sub16x16_dct8 = QZ264E_SubDct16x16K8;
  d.add4x4_idct = QZ264E_AddIDct4x4K4;
  d.add8x8_idct = QZ264E_AddIDct8x8K4;
  d.add16x16_idct = QZ264E_AddIDct16x16K4;
  d.add8x8_idct8 = QZ264E_AddIDct8x8K8;
  d.add16x16_idct8 = QZ264E_AddIDct16x16K8;
  d.dct2x2dc = QZ264E_Dct2x2Dc;
  d.dct4x4dc = QZ264E_Dct4x4Dc;
  d.idct4x4dc = QZ264E_IDct4x4Dc;
  d.add16x16_idct_dc = QZ264E_add16x16_idct_dc;
  d.add8x8_idct_dc = QZ264E_add8x8_idct_dc;
  d.sub8x8_dct_dc = QZ264E_sub8x8_dct_dc;
}

// Sets all four scans, including the two that armneon_InitZigzagFxn_arch64 leaves alone, so it has
// to run before that function.
void InitZigzagFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  ZigzagFxn& z = t->zigzag;
  z.zigzag_scan_4x4_frame = QZ264E_ZigzagScan4x4Frame;
  z.zigzag_scan_8x8_frame = QZ264E_ZigzagScan8x8Frame;
  z.zigzag_scan_4x4ac_frame = QZ264E_ZigzagScan4x4AcFrame;
  z.zigzag_scan_2x2dc_frame = QZ264E_ZigzagScan2x2DcFrame;
}

}  // namespace qz264e

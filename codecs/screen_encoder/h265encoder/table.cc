/*
 * Builds the lookup tables for block positions, coefficient and palette scans, quantization and
 * code lengths. InitTable fills the fixed ones once per process, in an order where later tables
 * read earlier ones: small scans before the larger ones made from them, and the z-scan maps before
 * the neighbour table. InitTableUseRes fills a caller's table that depends on the picture width,
 * and needs InitTable to have run because it reads the z-scan maps.
 */
#include "codecs/screen_encoder/h265encoder/table.h"

#include <mutex>

#include "codecs/screen_encoder/h265encoder/lambda.h"

namespace qze {

// Positions are 4x4-sample units of a 64x64 CTU, 16 per row. The extra entry 256 is set to 0 in
// both maps.
uint8_t g_zscanToRaster[257];
uint8_t g_rasterToZscan[257];
uint8_t g_rasterToPelX[256];
uint8_t g_rasterToPelY[256];
int32_t g_neighborPosInfo[256][8];
// Three scans of four entries each: diagonal, horizontal, vertical. On a 2x2 grid the first and
// the last are the same.
uint16_t g_lastScan2x2[12] = {0, 2, 1, 3, 0, 1, 2, 3, 0, 2, 1, 3};
uint16_t g_lastScan4x4[48];
uint16_t g_lastScan8x8[192];
uint16_t g_lastScan16x16[256];
uint16_t g_lastScan32x32[1024];
uint16_t g_lastScanCG8x8[64];
const uint16_t* g_lastScan[3][4];
const uint16_t* g_lastScanCG[3][4];
uint32_t g_fastGolombBitsTable[1024];
uint8_t g_msbP1Idx[256];
uint8_t g_splitCntZscan[256];
uint8_t g_qpPer[52];
uint8_t g_qpRem[52];
uint32_t g_quantCoeffForNormal[6][1024];
uint32_t g_invQuantCoeffForNormal[6][1024];
uint16_t g_palHorScanOrder8x8[64];
uint16_t g_palHorScanOrder16x16[256];
uint16_t g_palHorScanOrder32x32[1024];
uint16_t g_escapeNumBins[255];
int32_t g_errLimit[52];

const int8_t g_convertToBit[66] = {
    -1, -1, -1, -1, 0,  -1, -1, -1, 1,  -1, -1, -1, -1, -1, -1, -1, 2,  -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4,  -1};
const uint16_t g_depthToZsize[5] = {256, 64, 16, 4, 1};
// Each scale times its inverse below is close to 2^20, such as 26214 * 40 = 1048560, so a change
// to one table needs the matching change in the other.
const int16_t g_quantScales[6] = {26214, 23302, 20560, 18396, 16384, 14564};
const uint32_t g_invQuantScales[6] = {40, 45, 51, 57, 64, 72};

namespace {

// Visits the four quadrants in z-order, halving the step at each level, and returns the cursor
// past the last entry written. Called with levels 5 from level 1, the steps are 8, 4, 2 and 1,
// giving 256 entries; entry 3 is 17 (x 1, y 1) and entry 4 is 2.
uint8_t* InitZscanToRaster(int32_t levels, int32_t level, int32_t base, uint8_t* cursor) {
  if (level == levels) {
    *cursor = static_cast<uint8_t>(base);
    return cursor + 1;
  }
  const int32_t b = 16 >> level;
  cursor = InitZscanToRaster(levels, level + 1, base, cursor);
  cursor = InitZscanToRaster(levels, level + 1, base + b, cursor);
  cursor = InitZscanToRaster(levels, level + 1, base + 16 * b, cursor);
  return InitZscanToRaster(levels, level + 1, base + 16 * b + b, cursor);
}

// Valid for x and y from 0 to 15 only; callers bring outside positions back into that range first.
inline int32_t Z(int32_t x, int32_t y) { return g_rasterToZscan[y * 16 + x]; }

// The up-right diagonal scan of an n x n grid: each anti-diagonal from its
// lowest-left position upward to the right.
void DiagonalScan(uint16_t* out, int32_t n) {
  int32_t i = 0;
  for (int32_t d = 0; d < 2 * n - 1; ++d) {
    for (int32_t y = d < n ? d : n - 1; y >= 0; --y) {
      const int32_t x = d - y;
      // x grows as y falls, so the rest of this anti-diagonal lies outside too. For n = 4 the scan
      // starts 0, 4, 1, 8, 5, 2.
      if (x >= n) break;
      out[i++] = static_cast<uint16_t>(y * n + x);
    }
  }
}

// The scan of an n x n block in 4x4 sub-blocks: the sub-blocks in the given
// grid order, each sub-block's 16 positions in the given 4x4 order.
void SubBlockScan(uint16_t* out, int32_t n, const uint16_t* grid, const uint16_t* inner) {
  const int32_t cgPerRow = n / 4;
  int32_t i = 0;
  for (int32_t g = 0; g < cgPerRow * cgPerRow; ++g) {
    // For n = 8 with diagonal orders, g = 1 is sub-block 2 at (0, 1); k = 1 is position 4, its
    // second row, so out[17] is 5 * 8 + 0 = 40.
    const int32_t cgX = grid[g] % cgPerRow;
    const int32_t cgY = grid[g] / cgPerRow;
    for (int32_t k = 0; k < 16; ++k) {
      const int32_t x = cgX * 4 + inner[k] % 4;
      const int32_t y = cgY * 4 + inner[k] / 4;
      out[i++] = static_cast<uint16_t>(y * n + x);
    }
  }
}

void InitAllLastScan() {
  uint16_t diag4[16];
  DiagonalScan(diag4, 4);
  for (int32_t i = 0; i < 16; ++i) {
    g_lastScan4x4[i] = diag4[i];
    g_lastScan4x4[16 + i] = static_cast<uint16_t>(i);              // horizontal
    g_lastScan4x4[32 + i] = static_cast<uint16_t>((i % 4) * 4 + i / 4);  // vertical
  }
  // This grid and the 4x4 scans must exist before the 16x16 and 32x32 scans, which use them as
  // sub-block orders.
  DiagonalScan(g_lastScanCG8x8, 8);
  SubBlockScan(g_lastScan8x8, 8, g_lastScan2x2, g_lastScan4x4);
  SubBlockScan(g_lastScan8x8 + 64, 8, g_lastScan2x2 + 4, g_lastScan4x4 + 16);
  SubBlockScan(g_lastScan8x8 + 128, 8, g_lastScan2x2 + 8, g_lastScan4x4 + 32);
  SubBlockScan(g_lastScan16x16, 16, g_lastScan4x4, g_lastScan4x4);
  SubBlockScan(g_lastScan32x32, 32, g_lastScanCG8x8, g_lastScan4x4);
  for (int32_t s = 0; s < 3; ++s) {
    g_lastScan[s][0] = g_lastScan4x4 + 16 * s;
    g_lastScan[s][1] = g_lastScan8x8 + 64 * s;
    // The two larger sizes have only the diagonal scan, so each scan type points to the same
    // table.
    g_lastScan[s][2] = g_lastScan16x16;
    g_lastScan[s][3] = g_lastScan32x32;
    g_lastScanCG[s][0] = g_lastScan4x4 + 16 * s;
    g_lastScanCG[s][1] = g_lastScan2x2 + 4 * s;
    g_lastScanCG[s][2] = g_lastScan4x4;
    g_lastScanCG[s][3] = g_lastScanCG8x8;
  }
}

void InitNeighborTable() {
  // The CTU with a one-unit border, index (y + 1) * 18 + (x + 1).
  int32_t grid[18 * 18];
  for (int32_t y = -1; y <= 16; ++y) {
    for (int32_t x = -1; x <= 16; ++x) {
      // Inside the CTU the value is the z-order number. Left neighbours carry tag 1 and y + 1,
      // above neighbours tag 2 and x; the above-left corner takes the left form with 0. Units to
      // the right or below are -1, except the one above-right of the CTU, which is in the above
      // row.
      int32_t v;
      if (x >= 0 && x < 16 && y >= 0 && y < 16) {
        v = Z(x, y);
      } else if (x == -1 && y <= 15) {
        v = (1 << 16) | (y + 1);
      } else if (y == -1 && x <= 16) {
        v = (2 << 16) | x;
      } else {
        v = -1;
      }
      grid[(y + 1) * 18 + (x + 1)] = v;
    }
  }
  // Clockwise from above-left; this order is the meaning of the table's second index.
  static const int32_t kDir[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                     {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      for (int32_t k = 0; k < 8; ++k) {
        g_neighborPosInfo[Z(x, y)][k] = grid[(y + kDir[k][1] + 1) * 18 + (x + kDir[k][0] + 1)];
      }
    }
  }
}

void InitRqtTable() {
  for (int32_t r = 0; r < 6; ++r) {
    for (int32_t i = 0; i < 1024; ++i) {
      // Flat scaling: each of the 1024 coefficient positions gets the same factor, which depends
      // on the QP remainder alone.
      g_quantCoeffForNormal[r][i] = static_cast<uint32_t>(g_quantScales[r]);
      g_invQuantCoeffForNormal[r][i] = g_invQuantScales[r];
    }
  }
  for (int32_t q = 0; q < 52; ++q) {
    g_qpPer[q] = static_cast<uint8_t>(q / 6);
    g_qpRem[q] = static_cast<uint8_t>(q % 6);
  }
}

void TraverseScan(uint16_t* out, int32_t n) {
  int32_t i = 0;
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t k = 0; k < n; ++k) {
      // Odd rows run right to left, so successive positions always touch: for n = 8, 7 is followed
      // by 15.
      const int32_t x = (y & 1) ? n - 1 - k : k;
      out[i++] = static_cast<uint16_t>(y * n + x);
    }
  }
}

void InitPalTable() {
  TraverseScan(g_palHorScanOrder8x8, 8);
  TraverseScan(g_palHorScanOrder16x16, 16);
  TraverseScan(g_palHorScanOrder32x32, 32);
  for (uint32_t v = 0; v < 255; ++v) g_escapeNumBins[v] = static_cast<uint16_t>(GetEpExGolombNumBins(v, 3));
  g_errLimit[0] = 0;
  for (int32_t q = 1; q < 52; ++q) {
    // The quantization step of this QP, and the limit is two thirds of it, rounded: QP 28 has step
    // 16 and limit 11.
    const double step = 16384.0 * static_cast<double>(1 << (q / 6)) / g_quantScales[q % 6];
    g_errLimit[q] = static_cast<int32_t>(2.0 * step / 3.0 + 0.5);
  }
}

void BuildFixedTables() {
  InitAllLastScan();
  uint8_t* end = InitZscanToRaster(5, 1, 0, g_zscanToRaster);
  (void)end;
  g_zscanToRaster[256] = 0;
  // Inverts the map just built; InitNeighborTable below reads the result through Z.
  for (int32_t z = 0; z < 256; ++z) g_rasterToZscan[g_zscanToRaster[z]] = static_cast<uint8_t>(z);
  g_rasterToZscan[256] = 0;
  for (int32_t r = 0; r < 256; ++r) {
    g_rasterToPelX[r] = static_cast<uint8_t>(4 * (r % 16));
    g_rasterToPelY[r] = static_cast<uint8_t>(4 * (r / 16));
  }
  InitNeighborTable();
  g_fastGolombBitsTable[0] = 0;
  for (uint32_t i = 1; i < 1024; ++i) {
    uint32_t log2 = 0;
    while ((i >> (log2 + 1)) != 0) ++log2;
    // Length of the Exp-Golomb code whose value plus one is i: i = 5 takes 2 * 2 + 1 = 5 bits.
    g_fastGolombBitsTable[i] = 2 * log2 + 1;
  }
  InitLambdaTable();
  InitFastSkipThTable();
  InitRqtTable();
  for (int32_t z = 0; z < 256; ++z) {
    // Counts how many of the 64x64, 32x32 and 16x16 blocks start at this unit: 3 at 0, 2 at 64, 1
    // at 80 and 0 at 5.
    g_splitCntZscan[z] = z == 0 ? 3 : ((z % 64) == 0 ? 2 : ((z % 16) == 0 ? 1 : 0));
  }
  InitPalTable();
  g_msbP1Idx[0] = 0;
  for (int32_t v = 1; v < 256; ++v) {
    int32_t bits = 0;
    while ((v >> bits) != 0) ++bits;
    // One more than the position of the highest set bit: 5 gives 3 and 255 gives 8.
    g_msbP1Idx[v] = static_cast<uint8_t>(bits);
  }
}

// Picture-wide number of the unit (x, y) seen from a CTU (units; x and y may
// leave the CTU by one block in any direction).
int16_t NeighborNumber(int32_t x, int32_t y, int32_t off, bool belowRightFamily) {
  // Below-right positions in the next CTU row are reported as not available, even when x is inside
  // the CTU.
  if (belowRightFamily && y >= 16) return -1;
  int32_t v;
  if (x >= 0 && x < 16 && y >= 0 && y < 16) {
    v = Z(x, y);
  } else if (x < 0 && y >= 0 && y < 16) {
    // The CTU to the left is 256 numbers earlier and the one above is off earlier. Unit (-1, 0) is
    // unit (15, 0) there, number 85, so the result is 85 - 256 = -171.
    v = Z(x + 16, y) - 256;
  } else if (y < 0 && x >= 0 && x < 16) {
    v = Z(x, y + 16) - off;
  } else if (x < 0 && y < 0) {
    v = Z(x + 16, y + 16) - off - 256;
  } else if (x >= 16 && y >= 0 && y < 16) {
    v = Z(x - 16, y) + 256;
  } else if (x >= 16 && y < 0) {
    v = Z(x - 16, y + 16) + 256 - off;
  } else if (y >= 16 && x >= 0 && x < 16) {
    v = Z(x, y - 16) + off;
  } else if (y >= 16 && x < 0) {
    v = Z(x + 16, y - 16) + off - 256;
  } else {
    v = -1;
  }
  return static_cast<int16_t>(v);
}

struct SlotShape {
  int32_t w;
  int32_t h;
  int32_t zStep;
};
// Block shapes in 4-sample units. The step visits just the z-positions where such a block can
// start; the last three shapes step by 1 and fill each position.
constexpr SlotShape kSlots[7] = {{16, 16, 256}, {8, 8, 64}, {4, 4, 16}, {2, 2, 4},
                                 {2, 1, 1},     {1, 2, 1},  {1, 1, 1}};

}  // namespace

// Length of an order-k escape code, prefix and suffix together: v = 10 with k = 3 takes off 8,
// raises k to 4 and the count to 2, and gives 6 bins.
uint32_t GetEpExGolombNumBins(uint32_t v, uint32_t k) {
  uint32_t count = 1;
  while (v >= (1u << k)) {
    v -= 1u << k;
    ++count;
    ++k;
  }
  return count + k;
}

void InitTable() {
  static std::once_flag once;
  // Several encoders may start at once; later callers wait until the tables are complete.
  std::call_once(once, BuildFixedTables);
}

void InitTableUseRes(int16_t* table, int32_t widthInCtus) {
  // Numbers between CTU rows. The table holds 16-bit values, which cover widths up to 127 CTUs.
  const int32_t off = static_cast<int16_t>(256 * widthInCtus);
  // Slots at z-positions that a shape's step passes over keep this 0.
  for (int32_t i = 0; i < kNbTableSize; ++i) table[i] = 0;
  for (int32_t z = 0; z < 256; ++z) {
    const int32_t x = g_zscanToRaster[z] % 16;
    const int32_t y = g_zscanToRaster[z] / 16;
    table[kNbLeft + z] = NeighborNumber(x - 1, y, off, false);
    table[kNbAbove + z] = NeighborNumber(x, y - 1, off, false);
    table[kNbAboveLeft + z] = NeighborNumber(x - 1, y - 1, off, false);
  }
  for (int32_t s = 0; s < 7; ++s) {
    const SlotShape& shape = kSlots[s];
    for (int32_t z = 0; z < 256; z += shape.zStep) {
      const int32_t x = g_zscanToRaster[z] % 16;
      const int32_t y = g_zscanToRaster[z] / 16;
      const int32_t slot = 256 * s + z;
      // For the 8x8-unit shape at z = 64, which is (8, 0), this is unit (16, -1): number 170 in
      // the CTU above and to the right, so 170 + 256 - off.
      table[kNbAboveRight + slot] = NeighborNumber(x + shape.w, y - 1, off, false);
      table[kNbBelowLeft + slot] = NeighborNumber(x - 1, y + shape.h, off, false);
      table[kNbAboveEnd + slot] = NeighborNumber(x + shape.w - 1, y - 1, off, false);
      table[kNbLeftEnd + slot] = NeighborNumber(x - 1, y + shape.h - 1, off, false);
      table[kNbBelowRight + slot] = NeighborNumber(x + shape.w, y + shape.h, off, true);
    }
  }
}

}  // namespace qze

// Constant tables of the decoder: the up-right diagonal scans of 4x4 and 8x8
// blocks (H.265 6.5.3), the default scaling lists (Tables 7-5 and 7-6),
// levelScale (8.6.4.2) and the default 8x8 dequantisation factors that the
// constant-table self-check of Create sums. All are made at compile time.
#ifndef CODECS_H265_DECODER_QZ265D_CONSTANTS_H
#define CODECS_H265_DECODER_QZ265D_CONSTANTS_H

#include <cstdint>

template <int N>
struct QZ265D_DiagScan {
  uint8_t pos[N * N][2];  // position i of the scan as {x, y}
};

template <int N>
constexpr QZ265D_DiagScan<N> QZ265D_MakeDiagScan() {
  QZ265D_DiagScan<N> scan{};
  int i = 0;
  int x = 0;
  int y = 0;
  while (i < N * N) {
    while (y >= 0) {
      if (x < N && y < N) {
        scan.pos[i][0] = static_cast<uint8_t>(x);
        scan.pos[i][1] = static_cast<uint8_t>(y);
        ++i;
      }
      --y;
      ++x;
    }
    y = x;
    x = 0;
  }
  return scan;
}

inline constexpr QZ265D_DiagScan<4> kQz265dDiagScan4x4 = QZ265D_MakeDiagScan<4>();
inline constexpr QZ265D_DiagScan<8> kQz265dDiagScan8x8 = QZ265D_MakeDiagScan<8>();

// Default 8x8 (and larger) lists in scan order.
inline constexpr uint8_t kQz265dDefaultScalingIntra[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
inline constexpr uint8_t kQz265dDefaultScalingInter[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};
inline constexpr int32_t kQz265dLevelScale[6] = {40, 45, 51, 57, 64, 72};

// ScalingFactor * levelScale[k] of the default 8x8 lists in raster order:
// v[intra = 0, inter = 1][k][y * 8 + x]; 1536 bytes.
struct QZ265D_DefaultDequant8x8 {
  uint16_t v[2][6][64];
};

constexpr QZ265D_DefaultDequant8x8 QZ265D_MakeDefaultDequant8x8() {
  QZ265D_DefaultDequant8x8 t{};
  for (int m = 0; m < 2; ++m) {
    const uint8_t* list = m == 0 ? kQz265dDefaultScalingIntra : kQz265dDefaultScalingInter;
    for (int k = 0; k < 6; ++k) {
      for (int i = 0; i < 64; ++i) {
        const int x = kQz265dDiagScan8x8.pos[i][0];
        const int y = kQz265dDiagScan8x8.pos[i][1];
        t.v[m][k][y * 8 + x] = static_cast<uint16_t>(list[i] * kQz265dLevelScale[k]);
      }
    }
  }
  return t;
}

extern const QZ265D_DefaultDequant8x8 kQz265dDefaultDequant8x8;

// Sums the bytes of kQz265dDefaultDequant8x8 as they stand in memory and
// compares with the sum this build computed; false when they differ.
bool QZ265D_ConstantTablesIntact();

#endif  // CODECS_H265_DECODER_QZ265D_CONSTANTS_H

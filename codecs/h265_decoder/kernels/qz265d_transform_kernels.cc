// Plain residual kernels: these define the results the NEON versions must
// reproduce bit for bit. The inverse DCTs use the even/odd decomposition of
// the H.265 matrices; every product and sum is an exact integer, so any
// factorisation gives the same samples.
#include "codecs/h265_decoder/kernels/qz265d_transform_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

#include <cstddef>

namespace {

// cos(j * pi / 64) scaled as the H.265 matrices have it, j = 0..32.
constexpr int8_t kCosTable[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80, 78, 75, 73, 70, 67, 64,
                                  61, 57, 54, 50, 46, 43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

// Folds the angle (2n + 1) * k * pi / 64 into the quarter wave of kCosTable and applies the sign
// of its quadrant. k must stay below 32: as 2n + 1 is odd, no k above 0 then reaches j = 0 or 64,
// where the table does not hold a full-amplitude cosine. For k = 1, n = 31, j is 63 and the entry
// is -kCosTable[1] = -90.
constexpr int8_t MatrixEntry(int k, int n) {
  if (k == 0) {
    return 64;
  }
  const int j = ((2 * n + 1) * k) % 128;
  if (j <= 32) {
    return kCosTable[j];
  }
  if (j <= 64) {
    return static_cast<int8_t>(-kCosTable[64 - j]);
  }
  if (j <= 96) {
    return static_cast<int8_t>(-kCosTable[j - 64]);
  }
  return kCosTable[128 - j];
}

struct DctMatrix {
  int8_t m[32][32];
  // Being constexpr, the constructor lets kMatrix be computed at compile time, so the table is
  // ready before any start-up code runs.
  constexpr DctMatrix() : m() {
    for (int k = 0; k < 32; ++k) {
      for (int n = 0; n < 32; ++n) {
        m[k][n] = MatrixEntry(k, n);
      }
    }
  }
};

constexpr DctMatrix kMatrix;

// Takes 64 bits so that a value is clamped before it is narrowed: 40000 becomes 32767 and does not
// wrap to -25536.
inline int32_t Sat16(int64_t v) { return v < -32768 ? -32768 : (v > 32767 ? 32767 : static_cast<int32_t>(v)); }

// Folds the factor 2^per into the normalising shift instead of multiplying first, which rounds
// identically. For a 4x4 block (bdShift 5), level 3, factor 640 and per 2, the shift is 3 and the
// result (1920 + 4) >> 3 = 240.
void DequantScalingList(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs, int32_t log2Size) {
  const int32_t bdShift = log2Size + 3;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t p = static_cast<int64_t>(coeffs[i]) * factors[i];
    if (per < bdShift) {
      const int32_t shift = bdShift - per;
      coeffs[i] = static_cast<int16_t>(Sat16((p + (int64_t{1} << (shift - 1))) >> shift));
    } else {
      // From per = bdShift on nothing is shifted out, so no rounding term is needed. The product
      // may be negative, hence a multiplication and not a left shift.
      coeffs[i] = static_cast<int16_t>(Sat16(p * (int64_t{1} << (per - bdShift))));
    }
  }
}

// The shift is 4 less than bdShift in DequantScalingList because the flat factor 16 is left out of
// scale. Level 3 with scale 160 in a 4x4 block gives (480 + 1) >> 1 = 240. log2Size must be at
// least 2, or the rounding shift turns negative.
void DequantFlat(int32_t count, int32_t scale, int16_t* coeffs, int32_t log2Size) {
  const int32_t shift = log2Size - 1;
  const int64_t round = int64_t{1} << (shift - 1);
  for (int32_t i = 0; i < count; ++i) {
    coeffs[i] = static_cast<int16_t>(Sat16((static_cast<int64_t>(coeffs[i]) * scale + round) >> shift));
  }
}

// One-dimensional inverse DCT of N points: in[k * inStride] are the
// coefficients, out[0..N-1] the unscaled sums.
template <int N>
struct InverseDct {
  // Even coefficients form an N/2-point transform, solved by recursion; odd ones are summed
  // directly for the first half of the outputs. Even basis functions are symmetric and odd ones
  // antisymmetric, so each even/odd pair yields outputs n and N - 1 - n. in and out must not
  // overlap in the recursion's callers, which pass separate arrays.
  static void Run(const int32_t* in, int32_t inStride, int32_t* out) {
    int32_t evenIn[N / 2];
    for (int k = 0; k < N / 2; ++k) {
      evenIn[k] = in[2 * k * inStride];
    }
    int32_t even[N / 2];
    InverseDct<N / 2>::Run(evenIn, 1, even);
    constexpr int kStep = 32 / N;
    for (int n = 0; n < N / 2; ++n) {
      int32_t odd = 0;
      for (int k = 1; k < N; k += 2) {
        odd += kMatrix.m[k * kStep][n] * in[k * inStride];
      }
      out[n] = even[n] + odd;
      out[N - 1 - n] = even[n] - odd;
    }
  }
};

// Ends the recursion; without it N would halve down to 1.
template <>
struct InverseDct<2> {
  static void Run(const int32_t* in, int32_t inStride, int32_t* out) {
    out[0] = 64 * in[0] + 64 * in[inStride];
    out[1] = 64 * in[0] - 64 * in[inStride];
  }
};

// Two-stage inverse transform of an N x N block with the clips after each
// stage, and the reconstruction into dst.
template <int N>
void ItransRecon(int32_t stride, int16_t* coeffs, uint8_t* dst) {
  int32_t column[N];
  int32_t result[N];
  // First stage: columns. Columns that hold only zeros stay zero.
  for (int x = 0; x < N; ++x) {
    bool any = false;
    for (int k = 0; k < N; ++k) {
      column[k] = coeffs[k * N + x];
      any = any || column[k] != 0;
    }
    if (!any) {
      continue;
    }
    // The column was copied out first because the results overwrite it in the coefficient block,
    // which then feeds the row stage.
    InverseDct<N>::Run(column, 1, result);
    for (int y = 0; y < N; ++y) {
      coeffs[y * N + x] = static_cast<int16_t>(Sat16((static_cast<int64_t>(result[y]) + 64) >> 7));
    }
  }
  // Second stage: rows, added to the prediction.
  for (int y = 0; y < N; ++y) {
    int32_t row[N];
    for (int k = 0; k < N; ++k) {
      row[k] = coeffs[y * N + k];
    }
    InverseDct<N>::Run(row, 1, result);
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      // A lone DC coefficient of 64 becomes (4096 + 64) >> 7 = 32 down column 0, then (2048 +
      // 2048) >> 12 = 1 added to every sample.
      out[x] = Clip8(out[x] + Sat16((static_cast<int64_t>(result[x]) + 2048) >> 12));
    }
  }
}

// Overwrites the destination instead of adding to it, and keeps the low 8 bits without clamping:
// 256 would be stored as 0.
template <int N>
void PcmCopy(int32_t stride, const int16_t* src, uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    for (int x = 0; x < N; ++x) {
      dst[static_cast<ptrdiff_t>(y) * stride + x] = static_cast<uint8_t>(src[y * N + x] & 0xFF);
    }
  }
}

}  // namespace

const int8_t kQz265dDstMatrix[4][4] = {{29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

const int8_t (&kQz265dDctMatrix)[32][32] = kMatrix.m;

void DequantScalingList4x4(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingList(count, factors, per, coeffs, 2);
}
void DequantScalingList8x8(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingList(count, factors, per, coeffs, 3);
}
void DequantScalingList16x16(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingList(count, factors, per, coeffs, 4);
}
void DequantScalingList32x32(int32_t count, const uint16_t* factors, int32_t per, int16_t* coeffs) {
  DequantScalingList(count, factors, per, coeffs, 5);
}
void DequantFlat4x4(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlat(count, scale, coeffs, 2); }
void DequantFlat8x8(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlat(count, scale, coeffs, 3); }
void DequantFlat16x16(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlat(count, scale, coeffs, 4); }
void DequantFlat32x32(int32_t count, int32_t scale, int16_t* coeffs) { DequantFlat(count, scale, coeffs, 5); }

// Same two stages and shifts as ItransRecon, but by direct matrix products. The first stage goes
// to g, since each column is read again for every output row.
void ItransReconDst4x4(int32_t stride, int16_t* coeffs, uint8_t* dst) {
  int32_t g[4][4];
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      int32_t sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += kQz265dDstMatrix[k][y] * coeffs[k * 4 + x];
      }
      g[y][x] = Sat16((static_cast<int64_t>(sum) + 64) >> 7);
    }
  }
  for (int y = 0; y < 4; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < 4; ++x) {
      int32_t sum = 0;
      for (int k = 0; k < 4; ++k) {
        sum += kQz265dDstMatrix[k][x] * g[y][k];
      }
      out[x] = Clip8(out[x] + Sat16((static_cast<int64_t>(sum) + 2048) >> 12));
    }
  }
}

void ItransRecon4x4(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon<4>(stride, coeffs, dst); }
void ItransRecon8x8(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon<8>(stride, coeffs, dst); }
void ItransRecon16x16(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon<16>(stride, coeffs, dst); }
void ItransRecon32x32(int32_t stride, int16_t* coeffs, uint8_t* dst) { ItransRecon<32>(stride, coeffs, dst); }

void TransformSkipRecon(int32_t stride, int16_t* coeffs, uint8_t* dst, int32_t /*unused*/, int32_t n) {
  if (n <= 0) {
    return;
  }
  // log2(n) - 2 for the transform sizes 4..32.
  const int32_t t = n >= 32 ? 3 : (n >= 16 ? 2 : (n >= 8 ? 1 : 0));
  // Larger blocks shift less: 5 bits for 4x4 down to 2 for 32x32. A coefficient of 40 adds (40 +
  // 16) >> 5 = 1 in a 4x4 block and (40 + 8) >> 4 = 3 in an 8x8 one.
  const int32_t shift = 5 - t;
  const int32_t round = 1 << (shift - 1);
  for (int32_t y = 0; y < n; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < n; ++x) {
      out[x] = Clip8(out[x] + ((coeffs[y * n + x] + round) >> shift));
    }
  }
}

void PcmCopy4x4(int32_t stride, const int16_t* src, uint8_t* dst) { PcmCopy<4>(stride, src, dst); }
void PcmCopy8x8(int32_t stride, const int16_t* src, uint8_t* dst) { PcmCopy<8>(stride, src, dst); }
void PcmCopy16x16(int32_t stride, const int16_t* src, uint8_t* dst) { PcmCopy<16>(stride, src, dst); }
void PcmCopy32x32(int32_t stride, const int16_t* src, uint8_t* dst) { PcmCopy<32>(stride, src, dst); }

// The H.265 core transforms (4x4 DST, 4x4 to 32x32 DCT) forward and
// inverse, and the flat and per-coefficient quantisers with their inverses.
// The inverse transforms are the standard's two-stage process with 16-bit
// clipping after each stage; the forward ones apply the same matrices with
// the shifts log2(N) + bitDepth - 9 and log2(N) + 6.
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

const int16_t g_dctMatrix32[32][32] = {
    {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64,
     64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64},
    {90, 90, 88, 85, 82, 78, 73, 67, 61, 54, 46, 38, 31, 22, 13, 4,
     -4, -13, -22, -31, -38, -46, -54, -61, -67, -73, -78, -82, -85, -88, -90, -90},
    {90, 87, 80, 70, 57, 43, 25, 9, -9, -25, -43, -57, -70, -80, -87, -90,
     -90, -87, -80, -70, -57, -43, -25, -9, 9, 25, 43, 57, 70, 80, 87, 90},
    {90, 82, 67, 46, 22, -4, -31, -54, -73, -85, -90, -88, -78, -61, -38, -13,
     13, 38, 61, 78, 88, 90, 85, 73, 54, 31, 4, -22, -46, -67, -82, -90},
    {89, 75, 50, 18, -18, -50, -75, -89, -89, -75, -50, -18, 18, 50, 75, 89,
     89, 75, 50, 18, -18, -50, -75, -89, -89, -75, -50, -18, 18, 50, 75, 89},
    {88, 67, 31, -13, -54, -82, -90, -78, -46, -4, 38, 73, 90, 85, 61, 22,
     -22, -61, -85, -90, -73, -38, 4, 46, 78, 90, 82, 54, 13, -31, -67, -88},
    {87, 57, 9, -43, -80, -90, -70, -25, 25, 70, 90, 80, 43, -9, -57, -87,
     -87, -57, -9, 43, 80, 90, 70, 25, -25, -70, -90, -80, -43, 9, 57, 87},
    {85, 46, -13, -67, -90, -73, -22, 38, 82, 88, 54, -4, -61, -90, -78, -31,
     31, 78, 90, 61, 4, -54, -88, -82, -38, 22, 73, 90, 67, 13, -46, -85},
    {83, 36, -36, -83, -83, -36, 36, 83, 83, 36, -36, -83, -83, -36, 36, 83,
     83, 36, -36, -83, -83, -36, 36, 83, 83, 36, -36, -83, -83, -36, 36, 83},
    {82, 22, -54, -90, -61, 13, 78, 85, 31, -46, -90, -67, 4, 73, 88, 38,
     -38, -88, -73, -4, 67, 90, 46, -31, -85, -78, -13, 61, 90, 54, -22, -82},
    {80, 9, -70, -87, -25, 57, 90, 43, -43, -90, -57, 25, 87, 70, -9, -80,
     -80, -9, 70, 87, 25, -57, -90, -43, 43, 90, 57, -25, -87, -70, 9, 80},
    {78, -4, -82, -73, 13, 85, 67, -22, -88, -61, 31, 90, 54, -38, -90, -46,
     46, 90, 38, -54, -90, -31, 61, 88, 22, -67, -85, -13, 73, 82, 4, -78},
    {75, -18, -89, -50, 50, 89, 18, -75, -75, 18, 89, 50, -50, -89, -18, 75,
     75, -18, -89, -50, 50, 89, 18, -75, -75, 18, 89, 50, -50, -89, -18, 75},
    {73, -31, -90, -22, 78, 67, -38, -90, -13, 82, 61, -46, -88, -4, 85, 54,
     -54, -85, 4, 88, 46, -61, -82, 13, 90, 38, -67, -78, 22, 90, 31, -73},
    {70, -43, -87, 9, 90, 25, -80, -57, 57, 80, -25, -90, -9, 87, 43, -70,
     -70, 43, 87, -9, -90, -25, 80, 57, -57, -80, 25, 90, 9, -87, -43, 70},
    {67, -54, -78, 38, 85, -22, -90, 4, 90, 13, -88, -31, 82, 46, -73, -61,
     61, 73, -46, -82, 31, 88, -13, -90, -4, 90, 22, -85, -38, 78, 54, -67},
    {64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64,
     64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64, 64, -64, -64, 64},
    {61, -73, -46, 82, 31, -88, -13, 90, -4, -90, 22, 85, -38, -78, 54, 67,
     -67, -54, 78, 38, -85, -22, 90, 4, -90, 13, 88, -31, -82, 46, 73, -61},
    {57, -80, -25, 90, -9, -87, 43, 70, -70, -43, 87, 9, -90, 25, 80, -57,
     -57, 80, 25, -90, 9, 87, -43, -70, 70, 43, -87, -9, 90, -25, -80, 57},
    {54, -85, -4, 88, -46, -61, 82, 13, -90, 38, 67, -78, -22, 90, -31, -73,
     73, 31, -90, 22, 78, -67, -38, 90, -13, -82, 61, 46, -88, 4, 85, -54},
    {50, -89, 18, 75, -75, -18, 89, -50, -50, 89, -18, -75, 75, 18, -89, 50,
     50, -89, 18, 75, -75, -18, 89, -50, -50, 89, -18, -75, 75, 18, -89, 50},
    {46, -90, 38, 54, -90, 31, 61, -88, 22, 67, -85, 13, 73, -82, 4, 78,
     -78, -4, 82, -73, -13, 85, -67, -22, 88, -61, -31, 90, -54, -38, 90, -46},
    {43, -90, 57, 25, -87, 70, 9, -80, 80, -9, -70, 87, -25, -57, 90, -43,
     -43, 90, -57, -25, 87, -70, -9, 80, -80, 9, 70, -87, 25, 57, -90, 43},
    {38, -88, 73, -4, -67, 90, -46, -31, 85, -78, 13, 61, -90, 54, 22, -82,
     82, -22, -54, 90, -61, -13, 78, -85, 31, 46, -90, 67, 4, -73, 88, -38},
    {36, -83, 83, -36, -36, 83, -83, 36, 36, -83, 83, -36, -36, 83, -83, 36,
     36, -83, 83, -36, -36, 83, -83, 36, 36, -83, 83, -36, -36, 83, -83, 36},
    {31, -78, 90, -61, 4, 54, -88, 82, -38, -22, 73, -90, 67, -13, -46, 85,
     -85, 46, 13, -67, 90, -73, 22, 38, -82, 88, -54, -4, 61, -90, 78, -31},
    {25, -70, 90, -80, 43, 9, -57, 87, -87, 57, -9, -43, 80, -90, 70, -25,
     -25, 70, -90, 80, -43, -9, 57, -87, 87, -57, 9, 43, -80, 90, -70, 25},
    {22, -61, 85, -90, 73, -38, -4, 46, -78, 90, -82, 54, -13, -31, 67, -88,
     88, -67, 31, 13, -54, 82, -90, 78, -46, 4, 38, -73, 90, -85, 61, -22},
    {18, -50, 75, -89, 89, -75, 50, -18, -18, 50, -75, 89, -89, 75, -50, 18,
     18, -50, 75, -89, 89, -75, 50, -18, -18, 50, -75, 89, -89, 75, -50, 18},
    {13, -38, 61, -78, 88, -90, 85, -73, 54, -31, 4, 22, -46, 67, -82, 90,
     -90, 82, -67, 46, -22, -4, 31, -54, 73, -85, 90, -88, 78, -61, 38, -13},
    {9, -25, 43, -57, 70, -80, 87, -90, 90, -87, 80, -70, 57, -43, 25, -9,
     -9, 25, -43, 57, -70, 80, -87, 90, -90, 87, -80, 70, -57, 43, -25, 9},
    {4, -13, 22, -31, 38, -46, 54, -61, 67, -73, 78, -82, 85, -88, 90, -90,
     90, -90, 88, -85, 82, -78, 73, -67, 61, -54, 46, -38, 31, -22, 13, -4},
};

namespace {

constexpr int16_t kDst4[4][4] = {
    {29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

inline int32_t RoundShift(int64_t v, int32_t shift) {
  if (shift <= 0) return static_cast<int32_t>(v);
  return static_cast<int32_t>((v + (int64_t{1} << (shift - 1))) >> shift);
}

inline int16_t Clip16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// Matrix element [u][x] of the N-point transform (DST when dst is set).
template <int32_t N>
inline int32_t M(bool dst, int32_t u, int32_t x) {
  return dst ? kDst4[u][x] : g_dctMatrix32[u * (32 / N)][x];
}

// Both transforms accumulate in 32 bits: with 8-bit residuals and 16-bit
// coefficients no sum of N products of magnitude at most 90 can overflow.
// The loops run over whole rows so that the compiler vectorises them.
template <int32_t N>
void Forward(bool dst, const int16_t* src, int32_t srcStride, int16_t* out, int32_t outStride,
             int32_t bitDepth) {
  constexpr int32_t log2N = N == 4 ? 2 : (N == 8 ? 3 : (N == 16 ? 4 : 5));
  const int32_t shift1 = log2N + bitDepth - 9;
  const int32_t shift2 = log2N + 6;
  int16_t tmp[N * N];  // row u: coefficient u of every source row y
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t u = 0; u < N; ++u) {
      int32_t sum = 0;
      for (int32_t x = 0; x < N; ++x) sum += M<N>(dst, u, x) * src[y * srcStride + x];
      tmp[u * N + y] = static_cast<int16_t>(RoundShift(sum, shift1));
    }
  }
  for (int32_t v = 0; v < N; ++v) {
    int32_t acc[N] = {};
    for (int32_t y = 0; y < N; ++y) {
      const int32_t m = M<N>(dst, v, y);
      for (int32_t u = 0; u < N; ++u) acc[u] += m * tmp[u * N + y];
    }
    for (int32_t u = 0; u < N; ++u) out[v * outStride + u] = static_cast<int16_t>(RoundShift(acc[u], shift2));
  }
}

// Coefficients past the last non-zero row and column contribute nothing,
// and after quantisation most of a large block is zero: both stages stop
// there.
template <int32_t N>
void Inverse(bool dst, const int16_t* coef, int32_t coefStride, int16_t* out, int32_t outStride,
             int32_t bitDepth) {
  const int32_t shift2 = 20 - bitDepth;
  int32_t lastRow = -1;
  int32_t lastCol = -1;
  for (int32_t v = 0; v < N; ++v) {
    for (int32_t x = 0; x < N; ++x) {
      if (coef[v * coefStride + x] != 0) {
        lastRow = v;
        if (x > lastCol) lastCol = x;
      }
    }
  }
  int16_t tmp[N * N];  // row y: the column-transformed values, columns 0..lastCol
  for (int32_t y = 0; y < N; ++y) {
    int32_t acc[N] = {};
    for (int32_t v = 0; v <= lastRow; ++v) {
      const int32_t m = M<N>(dst, v, y);
      for (int32_t x = 0; x <= lastCol; ++x) acc[x] += m * coef[v * coefStride + x];
    }
    for (int32_t x = 0; x < N; ++x) tmp[y * N + x] = Clip16(RoundShift(acc[x], 7));
  }
  for (int32_t y = 0; y < N; ++y) {
    int32_t acc[N] = {};
    for (int32_t u = 0; u <= lastCol; ++u) {
      const int32_t t = tmp[y * N + u];
      for (int32_t x = 0; x < N; ++x) acc[x] += M<N>(dst, u, x) * t;
    }
    for (int32_t x = 0; x < N; ++x) out[y * outStride + x] = Clip16(RoundShift(acc[x], shift2));
  }
}

}  // namespace

void TrDst4x4(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
              int32_t bitDepth) {
  Forward<4>(true, src, srcStride, dst, dstStride, bitDepth);
}

template <int32_t N>
void TrDct(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
           int32_t bitDepth) {
  Forward<N>(false, src, srcStride, dst, dstStride, bitDepth);
}

void InvTrDst4x4(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                 int32_t bitDepth) {
  Inverse<4>(true, src, srcStride, dst, dstStride, bitDepth);
}

template <int32_t N>
void InvTrDct(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
              int32_t bitDepth) {
  Inverse<N>(false, src, srcStride, dst, dstStride, bitDepth);
}

template void TrDct<4>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void TrDct<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void TrDct<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void TrDct<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDct<4>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDct<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDct<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDct<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);

void Quantize(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale,
              int32_t offset, int32_t shift, uint32_t* nonZero, int32_t size) {
  uint32_t n = 0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const int32_t c = coef[y * coefStride + x];
      int64_t mag = (static_cast<int64_t>(c < 0 ? -c : c) * scale + offset) >> shift;
      // The magnitude saturates before the sign goes on, so a level is
      // symmetric: -32768 would have no positive counterpart.
      if (mag > 32767) mag = 32767;
      const int64_t v = c > 0 ? mag : -mag;
      level[y * size + x] = static_cast<int16_t>(v);
      n += v != 0 ? 1u : 0u;
    }
  }
  *nonZero += n;
}

void QuantizeScaling(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t* remainder,
                     const int16_t* scales, int32_t offset, int32_t shift, uint32_t* nonZero,
                     int32_t size) {
  uint32_t n = 0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const int32_t c = coef[y * coefStride + x];
      const int64_t t = static_cast<int64_t>(c < 0 ? -c : c) * scales[y * size + x];
      const int64_t mag = (t + offset) >> shift;
      remainder[y * size + x] = static_cast<int32_t>((t - (mag << shift)) >> (shift - 8));
      const int64_t sat = mag > 32767 ? 32767 : mag;
      const int64_t v = c > 0 ? sat : -sat;
      level[y * size + x] = static_cast<int16_t>(v);
      n += v != 0 ? 1u : 0u;
    }
  }
  *nonZero += n;
}

void InvQuantize(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale,
                 int32_t shift, int32_t size) {
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const int64_t p = static_cast<int64_t>(level[y * levelStride + x]) * scale;
      int32_t v;
      if (shift >= 1) {
        v = Clip16(static_cast<int32_t>((p + (int64_t{1} << (shift - 1))) >> shift));
      } else {
        const int32_t clipped = Clip16(static_cast<int32_t>(p < INT32_MIN ? INT32_MIN : (p > INT32_MAX ? INT32_MAX : p)));
        v = Clip16(clipped * (1 << -shift));
      }
      coef[y * size + x] = static_cast<int16_t>(v);
    }
  }
}

void InvQuantizeScaling(const int16_t* level, int32_t levelStride, int16_t* coef,
                        const int16_t* scales, int32_t shift, int32_t size) {
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      const int64_t p = static_cast<int64_t>(level[y * levelStride + x]) * scales[y * size + x];
      int32_t v;
      if (shift >= 1) {
        v = Clip16(static_cast<int32_t>((p + (int64_t{1} << (shift - 1))) >> shift));
      } else {
        v = Clip16(Clip16(static_cast<int32_t>(p)) * (1 << -shift));
      }
      coef[y * size + x] = static_cast<int16_t>(v);
    }
  }
}

}  // namespace qze

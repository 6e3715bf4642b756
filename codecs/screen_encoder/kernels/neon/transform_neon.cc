// NEON transforms and quantisers of the screen encoder.
//
// Transforms: every one-dimensional pass works in signed 32-bit lanes. With
// 16-bit inputs and matrix entries of at most 90 no sum of 32 products
// leaves 32 bits, so the sums are exact whatever the order of the
// additions; the forward passes narrow with rounding shifts that keep the
// low 16 bits, the inverse ones with saturating rounding shifts, as the
// plain kernels do. The DCTs are even/odd butterflies four rows at a time;
// the 4x4 DST is a direct matrix product. The inverse transforms skip the
// coefficient rows and columns past the last non-zero one: they add
// nothing.
#include "codecs/screen_encoder/kernels/neon/transform_neon.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/neon.h"

namespace qze {

namespace {

constexpr int32_t kVectorBitDepth = 8;

// The first column of the 32-point core transform matrix, 0 past its end:
// entry k of row m is this table at the phase k * (2n + 1) folded into 0..32
// with the sign of the cosine it approximates.
constexpr int16_t kDctFirstColumn[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80,
                                          78, 75, 73, 70, 67, 64, 61, 57, 54, 50, 46,
                                          43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};

constexpr int16_t DctEntry(int32_t row32, int32_t col) {
  int32_t phase = (row32 * (2 * col + 1)) % 128;
  if (phase > 64) phase = 128 - phase;
  return phase > 32 ? static_cast<int16_t>(-kDctFirstColumn[64 - phase]) : kDctFirstColumn[phase];
}

constexpr int16_t kDst4[4][4] = {
    {29, 55, 74, 84}, {74, 74, 0, -74}, {84, -29, -74, 55}, {55, -84, 74, -29}};

// The 4-point DST matrix by rows (basis function u, sample x) and the same
// transposed (sample x, basis function u).
template <int32_t N>
struct Matrices {
  alignas(16) int16_t rows[N][N];
  alignas(16) int16_t cols[N][N];
};

constexpr Matrices<4> BuildDst() {
  Matrices<4> m{};
  for (int32_t u = 0; u < 4; ++u) {
    for (int32_t x = 0; x < 4; ++x) {
      m.rows[u][x] = kDst4[u][x];
      m.cols[x][u] = kDst4[u][x];
    }
  }
  return m;
}

constexpr Matrices<4> kDst = BuildDst();

// DST forward: rows of the residual first (shift S1, low 16 bits kept), then the
// columns of the intermediate (shift S2). tmp[y][u] is coefficient u of
// source row y.
template <int32_t N, int32_t S1, int32_t S2>
void Forward(const Matrices<N>& m, const int16_t* src, int32_t srcStride, int16_t* dst,
             int32_t dstStride) {
  constexpr int32_t G = N / 4;
  alignas(16) int16_t tmp[N * N];
  for (int32_t y = 0; y < N; ++y) {
    int32x4_t acc[G];
    for (int32_t g = 0; g < G; ++g) acc[g] = vdupq_n_s32(0);
    const int16_t* row = src + y * srcStride;
    for (int32_t x = 0; x < N; ++x) {
      const int16_t s = row[x];
      for (int32_t g = 0; g < G; ++g) acc[g] = vmlal_n_s16(acc[g], vld1_s16(&m.cols[x][4 * g]), s);
    }
    for (int32_t g = 0; g < G; ++g) vst1_s16(tmp + y * N + 4 * g, vrshrn_n_s32(acc[g], S1));
  }
  for (int32_t v = 0; v < N; ++v) {
    int32x4_t acc[G];
    for (int32_t g = 0; g < G; ++g) acc[g] = vdupq_n_s32(0);
    for (int32_t y = 0; y < N; ++y) {
      const int16_t w = m.rows[v][y];
      for (int32_t g = 0; g < G; ++g) acc[g] = vmlal_n_s16(acc[g], vld1_s16(tmp + y * N + 4 * g), w);
    }
    for (int32_t g = 0; g < G; ++g) vst1_s16(dst + v * dstStride + 4 * g, vrshrn_n_s32(acc[g], S2));
  }
}

// DST inverse: the coefficient columns first (shift 7, saturated), then the rows
// of the intermediate (shift 12, saturated). tmp[y][x] is the column pass's
// sample y of coefficient column x.
template <int32_t N>
void Inverse(const Matrices<N>& m, const int16_t* coef, int32_t coefStride, int16_t* out,
             int32_t outStride) {
  constexpr int32_t G = N / 4;
  // The last coefficient row with a non-zero level, and the union of all
  // rows' non-zero lanes for the last column.
  int32_t lastRow = -1;
  int16x4_t any[G];
  for (int32_t g = 0; g < G; ++g) any[g] = vdup_n_s16(0);
  for (int32_t v = 0; v < N; ++v) {
    int16x4_t rowAny = vdup_n_s16(0);
    for (int32_t g = 0; g < G; ++g) {
      const int16x4_t c = vld1_s16(coef + v * coefStride + 4 * g);
      any[g] = vorr_s16(any[g], c);
      rowAny = vorr_s16(rowAny, c);
    }
    if (vget_lane_u64(vreinterpret_u64_s16(rowAny), 0) != 0) lastRow = v;
  }
  alignas(16) int16_t cols[N];
  for (int32_t g = 0; g < G; ++g) vst1_s16(cols + 4 * g, any[g]);
  int32_t lastCol = -1;
  for (int32_t x = 0; x < N; ++x) {
    if (cols[x] != 0) lastCol = x;
  }
  alignas(16) int16_t tmp[N * N];
  for (int32_t y = 0; y < N; ++y) {
    int32x4_t acc[G];
    for (int32_t g = 0; g < G; ++g) acc[g] = vdupq_n_s32(0);
    for (int32_t v = 0; v <= lastRow; ++v) {
      const int16_t w = m.rows[v][y];
      for (int32_t g = 0; g < G; ++g) {
        acc[g] = vmlal_n_s16(acc[g], vld1_s16(coef + v * coefStride + 4 * g), w);
      }
    }
    for (int32_t g = 0; g < G; ++g) vst1_s16(tmp + y * N + 4 * g, vqrshrn_n_s32(acc[g], 7));
  }
  for (int32_t y = 0; y < N; ++y) {
    int32x4_t acc[G];
    for (int32_t g = 0; g < G; ++g) acc[g] = vdupq_n_s32(0);
    for (int32_t u = 0; u <= lastCol; ++u) {
      const int16_t t = tmp[y * N + u];
      for (int32_t g = 0; g < G; ++g) acc[g] = vmlal_n_s16(acc[g], vld1_s16(&m.rows[u][4 * g]), t);
    }
    for (int32_t g = 0; g < G; ++g) vst1_s16(out + y * outStride + 4 * g, vqrshrn_n_s32(acc[g], 12));
  }
}

// ------------------------------------------------------ DCT butterflies
//
// The DCT passes run four rows at a time with one row per lane: the even
// and odd halves of an N-point transform split into an N/2-point transform
// of the sums and an N/2 x N/2 product with the differences (forward), or
// the mirror of that (inverse), down to the 4-point core. All in 32-bit
// lanes, so the sums are those of the matrix product exactly.

// The odd rows of the N-point matrix over the first half of the samples:
// odd[j][k] is entry k of basis function 2j + 1.
template <int32_t N>
struct OddRows {
  int32_t odd[N / 2][N / 2];
};

template <int32_t N>
constexpr OddRows<N> BuildOdd() {
  OddRows<N> o{};
  for (int32_t j = 0; j < N / 2; ++j) {
    for (int32_t k = 0; k < N / 2; ++k) o.odd[j][k] = DctEntry((2 * j + 1) * (32 / N), k);
  }
  return o;
}

template <int32_t N>
constexpr OddRows<N> kOdd = BuildOdd<N>();

template <int32_t N>
inline void Forward1D(const int32x4_t* in, int32x4_t* out) {
  if constexpr (N == 4) {
    const int32x4_t e0 = vaddq_s32(in[0], in[3]), e1 = vaddq_s32(in[1], in[2]);
    const int32x4_t o0 = vsubq_s32(in[0], in[3]), o1 = vsubq_s32(in[1], in[2]);
    out[0] = vmulq_n_s32(vaddq_s32(e0, e1), 64);
    out[2] = vmulq_n_s32(vsubq_s32(e0, e1), 64);
    out[1] = vmlaq_n_s32(vmulq_n_s32(o0, 83), o1, 36);
    out[3] = vmlsq_n_s32(vmulq_n_s32(o0, 36), o1, 83);
  } else {
    int32x4_t e[N / 2], o[N / 2], evenOut[N / 2];
    for (int32_t k = 0; k < N / 2; ++k) {
      e[k] = vaddq_s32(in[k], in[N - 1 - k]);
      o[k] = vsubq_s32(in[k], in[N - 1 - k]);
    }
    Forward1D<N / 2>(e, evenOut);
    for (int32_t j = 0; j < N / 2; ++j) {
      out[2 * j] = evenOut[j];
      int32x4_t acc = vmulq_n_s32(o[0], kOdd<N>.odd[j][0]);
      for (int32_t k = 1; k < N / 2; ++k) acc = vmlaq_n_s32(acc, o[k], kOdd<N>.odd[j][k]);
      out[2 * j + 1] = acc;
    }
  }
}

// `limit`: inputs from there on are zero, so the odd sums stop there.
template <int32_t N>
inline void Inverse1D(const int32x4_t* in, int32_t limit, int32x4_t* out) {
  if constexpr (N == 4) {
    const int32x4_t e0 = vmulq_n_s32(vaddq_s32(in[0], in[2]), 64);
    const int32x4_t e1 = vmulq_n_s32(vsubq_s32(in[0], in[2]), 64);
    const int32x4_t o0 = vmlaq_n_s32(vmulq_n_s32(in[1], 83), in[3], 36);
    const int32x4_t o1 = vmlsq_n_s32(vmulq_n_s32(in[1], 36), in[3], 83);
    out[0] = vaddq_s32(e0, o0);
    out[1] = vaddq_s32(e1, o1);
    out[2] = vsubq_s32(e1, o1);
    out[3] = vsubq_s32(e0, o0);
  } else {
    int32x4_t even[N / 2], e[N / 2], o[N / 2];
    for (int32_t j = 0; j < N / 2; ++j) {
      even[j] = in[2 * j];
      o[j] = vdupq_n_s32(0);
    }
    Inverse1D<N / 2>(even, (limit + 1) / 2, e);
    for (int32_t j = 0; 2 * j + 1 < limit; ++j) {
      for (int32_t k = 0; k < N / 2; ++k) o[k] = vmlaq_n_s32(o[k], in[2 * j + 1], kOdd<N>.odd[j][k]);
    }
    for (int32_t k = 0; k < N / 2; ++k) {
      out[k] = vaddq_s32(e[k], o[k]);
      out[N - 1 - k] = vsubq_s32(e[k], o[k]);
    }
  }
}

inline void Transpose4x4(int16x4_t (&r)[4]) {
  const int16x4x2_t ab = vtrn_s16(r[0], r[1]);
  const int16x4x2_t cd = vtrn_s16(r[2], r[3]);
  const int32x2x2_t even = vtrn_s32(vreinterpret_s32_s16(ab.val[0]), vreinterpret_s32_s16(cd.val[0]));
  const int32x2x2_t odd = vtrn_s32(vreinterpret_s32_s16(ab.val[1]), vreinterpret_s32_s16(cd.val[1]));
  r[0] = vreinterpret_s16_s32(even.val[0]);
  r[1] = vreinterpret_s16_s32(odd.val[0]);
  r[2] = vreinterpret_s16_s32(even.val[1]);
  r[3] = vreinterpret_s16_s32(odd.val[1]);
}

// Four rows of N samples from `in`, one row per lane.
template <int32_t N>
inline void LoadRowsAsLanes(const int16_t* in, int32_t inStride, int32x4_t* samples) {
  for (int32_t x = 0; x < N; x += 4) {
    int16x4_t r[4];
    for (int32_t i = 0; i < 4; ++i) r[i] = vld1_s16(in + i * inStride + x);
    Transpose4x4(r);
    for (int32_t i = 0; i < 4; ++i) samples[x + i] = vmovl_s16(r[i]);
  }
}

// One forward pass over N rows: coefficient k of rows r .. r + 3 goes,
// rounded by S and cut to 16 bits, to out[k * outStride + r .. r + 3].
template <int32_t N, int32_t S>
void ForwardPass(const int16_t* in, int32_t inStride, int16_t* out, int32_t outStride) {
  for (int32_t r = 0; r < N; r += 4) {
    int32x4_t samples[N], coefs[N];
    LoadRowsAsLanes<N>(in + r * inStride, inStride, samples);
    Forward1D<N>(samples, coefs);
    for (int32_t k = 0; k < N; ++k) vst1_s16(out + k * outStride + r, vrshrn_n_s32(coefs[k], S));
  }
}

// Rows of the residual, then columns: the first pass leaves tmp[u][y]
// (coefficient u of row y), so the second reads its rows.
template <int32_t N, int32_t S1, int32_t S2>
void ForwardDct(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride) {
  alignas(16) int16_t tmp[N * N];
  ForwardPass<N, S1>(src, srcStride, tmp, N);
  ForwardPass<N, S2>(tmp, N, dst, dstStride);
}

template <int32_t N>
void InverseDct(const int16_t* coef, int32_t coefStride, int16_t* out, int32_t outStride) {
  constexpr int32_t G = N / 4;
  int32_t lastRow = -1;
  int16x4_t any[G];
  for (int32_t g = 0; g < G; ++g) any[g] = vdup_n_s16(0);
  for (int32_t v = 0; v < N; ++v) {
    int16x4_t rowAny = vdup_n_s16(0);
    for (int32_t g = 0; g < G; ++g) {
      const int16x4_t c = vld1_s16(coef + v * coefStride + 4 * g);
      any[g] = vorr_s16(any[g], c);
      rowAny = vorr_s16(rowAny, c);
    }
    if (vget_lane_u64(vreinterpret_u64_s16(rowAny), 0) != 0) lastRow = v;
  }
  alignas(16) int16_t cols[N];
  for (int32_t g = 0; g < G; ++g) vst1_s16(cols + 4 * g, any[g]);
  int32_t lastCol = -1;
  for (int32_t x = 0; x < N; ++x) {
    if (cols[x] != 0) lastCol = x;
  }
  // Columns: four coefficient columns a lane group; tmp[y][x] is sample y
  // of column x.
  alignas(16) int16_t tmp[N * N];
  for (int32_t x = 0; x < N; x += 4) {
    int32x4_t in[N], res[N];
    for (int32_t v = 0; v < N; ++v) {
      in[v] = v <= lastRow ? vmovl_s16(vld1_s16(coef + v * coefStride + x)) : vdupq_n_s32(0);
    }
    Inverse1D<N>(in, lastRow + 1, res);
    for (int32_t y = 0; y < N; ++y) vst1_s16(tmp + y * N + x, vqrshrn_n_s32(res[y], 7));
  }
  // Rows: four rows a lane group, turned back to rows for the stores.
  for (int32_t y = 0; y < N; y += 4) {
    int32x4_t in[N], res[N];
    LoadRowsAsLanes<N>(tmp + y * N, N, in);
    Inverse1D<N>(in, lastCol + 1, res);
    for (int32_t x = 0; x < N; x += 4) {
      int16x4_t r[4];
      for (int32_t i = 0; i < 4; ++i) r[i] = vqrshrn_n_s32(res[x + i], 12);
      Transpose4x4(r);
      for (int32_t i = 0; i < 4; ++i) vst1_s16(out + (y + i) * outStride + x, r[i]);
    }
  }
}

// ------------------------------------------------------------ quantisation

// The vector quantisers hold |c| * scale + offset in a signed 32-bit lane:
// |c| <= 32768 and |scale| <= 32768 keep the product within 2^30, and an
// offset of at most 2^30 keeps the sum below 2^31.
constexpr int32_t kMaxOffset = 1 << 30;

inline bool FlatScaleFits(int32_t scale) { return scale >= -32768 && scale <= 32767; }

// Counts lanes that are not zero into `count` (one per lane).
inline uint32x4_t CountNonZero(uint32x4_t count, int32x4_t v) { return vsubq_u32(count, vtstq_s32(v, v)); }

inline uint32_t Total(uint32x4_t v) {
  const uint64x2_t p = vpaddlq_u32(v);
  return static_cast<uint32_t>(vgetq_lane_u64(p, 0) + vgetq_lane_u64(p, 1));
}

// Level of four coefficients: saturated magnitude, then the sign of the
// coefficient (a zero coefficient takes the negative branch, as in the plain
// kernel).
inline int32x4_t Signed(int32x4_t c, int32x4_t magnitude) {
  const int32x4_t sat = vminq_s32(magnitude, vdupq_n_s32(32767));
  return vbslq_s32(vcgtq_s32(c, vdupq_n_s32(0)), sat, vnegq_s32(sat));
}

struct FlatQuant {
  int32x4_t scale, offset, rightShift;
  int32x4_t Level(int32x4_t c) const {
    const int32x4_t t = vmulq_s32(vabsq_s32(c), scale);
    return Signed(c, vshlq_s32(vaddq_s32(t, offset), rightShift));
  }
};

// One coefficient the plain way, for the columns that do not fill a group.
inline int32_t ScalarLevel(int32_t c, int64_t t, int32_t offset, int32_t shift) {
  int64_t mag = (t + offset) >> shift;
  if (mag > 32767) mag = 32767;
  return static_cast<int32_t>(c > 0 ? mag : -mag);
}

}  // namespace

void TrDct4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return TrDct<4>(src, srcStride, dst, dstStride, bitDepth);
  ForwardDct<4, 1, 8>(src, srcStride, dst, dstStride);
}
void TrDct8x8Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return TrDct<8>(src, srcStride, dst, dstStride, bitDepth);
  ForwardDct<8, 2, 9>(src, srcStride, dst, dstStride);
}
void TrDct16x16Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                    int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return TrDct<16>(src, srcStride, dst, dstStride, bitDepth);
  ForwardDct<16, 3, 10>(src, srcStride, dst, dstStride);
}
void TrDct32x32Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                    int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return TrDct<32>(src, srcStride, dst, dstStride, bitDepth);
  ForwardDct<32, 4, 11>(src, srcStride, dst, dstStride);
}
void TrDst4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return TrDst4x4(src, srcStride, dst, dstStride, bitDepth);
  Forward<4, 1, 8>(kDst, src, srcStride, dst, dstStride);
}

void InvTrDct4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return InvTrDct<4>(src, srcStride, dst, dstStride, bitDepth);
  InverseDct<4>(src, srcStride, dst, dstStride);
}
void InvTrDct8x8Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return InvTrDct<8>(src, srcStride, dst, dstStride, bitDepth);
  InverseDct<8>(src, srcStride, dst, dstStride);
}
void InvTrDct16x16Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                       int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return InvTrDct<16>(src, srcStride, dst, dstStride, bitDepth);
  InverseDct<16>(src, srcStride, dst, dstStride);
}
void InvTrDct32x32Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                       int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return InvTrDct<32>(src, srcStride, dst, dstStride, bitDepth);
  InverseDct<32>(src, srcStride, dst, dstStride);
}
void InvTrDst4x4Neon(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                     int32_t bitDepth) {
  if (bitDepth != kVectorBitDepth) return InvTrDst4x4(src, srcStride, dst, dstStride, bitDepth);
  Inverse<4>(kDst, src, srcStride, dst, dstStride);
}

void QuantizeNeon(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale,
                  int32_t offset, int32_t shift, uint32_t* nonZero, int32_t size) {
  if (!FlatScaleFits(scale) || offset < 0 || offset > kMaxOffset || shift < 0 || shift > 31) {
    return Quantize(coef, coefStride, level, scale, offset, shift, nonZero, size);
  }
  const FlatQuant q{vdupq_n_s32(scale), vdupq_n_s32(offset), vdupq_n_s32(-shift)};
  uint32x4_t count = vdupq_n_u32(0);
  uint32_t tail = 0;
  for (int32_t y = 0; y < size; ++y) {
    const int16_t* c = coef + y * coefStride;
    int16_t* l = level + y * size;
    int32_t x = 0;
    for (; x + 8 <= size; x += 8) {
      const int16x8_t in = vld1q_s16(c + x);
      const int32x4_t lo = q.Level(vmovl_s16(vget_low_s16(in)));
      const int32x4_t hi = q.Level(vmovl_s16(vget_high_s16(in)));
      count = CountNonZero(CountNonZero(count, lo), hi);
      vst1q_s16(l + x, vcombine_s16(vmovn_s32(lo), vmovn_s32(hi)));
    }
    for (; x + 4 <= size; x += 4) {
      const int32x4_t v = q.Level(vmovl_s16(vld1_s16(c + x)));
      count = CountNonZero(count, v);
      vst1_s16(l + x, vmovn_s32(v));
    }
    for (; x < size; ++x) {
      const int32_t v = ScalarLevel(c[x], int64_t{c[x] < 0 ? -c[x] : c[x]} * scale, offset, shift);
      l[x] = static_cast<int16_t>(v);
      tail += v != 0 ? 1u : 0u;
    }
  }
  *nonZero += Total(count) + tail;
}

void QuantizeScalingNeon(const int16_t* coef, int32_t coefStride, int16_t* level,
                         int32_t* remainder, const int16_t* scales, int32_t offset, int32_t shift,
                         uint32_t* nonZero, int32_t size) {
  // The remainder (t - (level << shift)) lies in [-offset, 2^shift - offset):
  // a shift of at most 30 keeps it within a signed 32-bit lane.
  if (offset < 0 || offset > kMaxOffset || shift < 8 || shift > 30) {
    return QuantizeScaling(coef, coefStride, level, remainder, scales, offset, shift, nonZero, size);
  }
  const int32x4_t off = vdupq_n_s32(offset);
  const int32x4_t right = vdupq_n_s32(-shift);
  const int32x4_t left = vdupq_n_s32(shift);
  const int32x4_t remRight = vdupq_n_s32(8 - shift);
  uint32x4_t count = vdupq_n_u32(0);
  uint32_t tail = 0;
  for (int32_t y = 0; y < size; ++y) {
    const int16_t* c = coef + y * coefStride;
    const int16_t* sc = scales + y * size;
    int16_t* l = level + y * size;
    int32_t* r = remainder + y * size;
    int32_t x = 0;
    for (; x + 4 <= size; x += 4) {
      const int32x4_t c32 = vmovl_s16(vld1_s16(c + x));
      const int32x4_t t = vmulq_s32(vabsq_s32(c32), vmovl_s16(vld1_s16(sc + x)));
      const int32x4_t mag = vshlq_s32(vaddq_s32(t, off), right);
      // level << shift may leave 32 bits; the difference does not, so the
      // shift and subtraction wrap in unsigned lanes.
      const uint32x4_t back = vshlq_u32(vreinterpretq_u32_s32(mag), left);
      const int32x4_t diff = vreinterpretq_s32_u32(vsubq_u32(vreinterpretq_u32_s32(t), back));
      vst1q_s32(r + x, vshlq_s32(diff, remRight));
      const int32x4_t v = Signed(c32, mag);
      count = CountNonZero(count, v);
      vst1_s16(l + x, vmovn_s32(v));
    }
    for (; x < size; ++x) {
      const int64_t t = int64_t{c[x] < 0 ? -c[x] : c[x]} * sc[x];
      const int64_t mag = (t + offset) >> shift;
      r[x] = static_cast<int32_t>((t - mag * (int64_t{1} << shift)) >> (shift - 8));
      const int32_t v = ScalarLevel(c[x], t, offset, shift);
      l[x] = static_cast<int16_t>(v);
      tail += v != 0 ? 1u : 0u;
    }
  }
  *nonZero += Total(count) + tail;
}

namespace {

// Dequantisation of four levels by four scales: a rounding right shift of
// the exact 32-bit product for shift > 0, the saturated product scaled up
// otherwise; both saturate to 16 bits.
inline int16x4_t Dequant(int16x4_t level, int16x4_t scale, int32_t shift) {
  const int32x4_t p = vmull_s16(level, scale);
  if (shift > 0) return vqmovn_s32(vrshlq_s32(p, vdupq_n_s32(-shift)));
  // The widened saturated product times 2^-shift (at most 2^15 x 2^15) is
  // exact in 32 bits; narrowing saturates it.
  const int32x4_t sat = vmovl_s16(vqmovn_s32(p));
  return vqmovn_s32(vmulq_s32(sat, vdupq_n_s32(1 << -shift)));
}

inline int16_t ScalarDequant(int32_t level, int32_t scale, int32_t shift) {
  const int32_t p = level * scale;  // both within 16 bits: exact
  int32_t v;
  if (shift > 0) {
    v = static_cast<int32_t>((int64_t{p} + (int64_t{1} << (shift - 1))) >> shift);
  } else {
    v = (p < -32768 ? -32768 : (p > 32767 ? 32767 : p)) * (1 << -shift);
  }
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// A product within 2^30 plus a rounding term of at most 2^29 stays within
// a signed 32-bit lane; a left shift of at most 15 keeps the scaled
// saturated product exact before it saturates.
inline bool DequantShiftFits(int32_t shift) { return shift >= -15 && shift <= 30; }

}  // namespace

void InvQuantizeNeon(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale,
                     int32_t shift, int32_t size) {
  if (!FlatScaleFits(scale) || !DequantShiftFits(shift)) {
    return InvQuantize(level, levelStride, coef, scale, shift, size);
  }
  const int16x4_t s = vdup_n_s16(static_cast<int16_t>(scale));
  for (int32_t y = 0; y < size; ++y) {
    const int16_t* l = level + y * levelStride;
    int16_t* c = coef + y * size;
    int32_t x = 0;
    for (; x + 4 <= size; x += 4) vst1_s16(c + x, Dequant(vld1_s16(l + x), s, shift));
    for (; x < size; ++x) c[x] = ScalarDequant(l[x], scale, shift);
  }
}

void InvQuantizeScalingNeon(const int16_t* level, int32_t levelStride, int16_t* coef,
                            const int16_t* scales, int32_t shift, int32_t size) {
  if (!DequantShiftFits(shift)) {
    return InvQuantizeScaling(level, levelStride, coef, scales, shift, size);
  }
  for (int32_t y = 0; y < size; ++y) {
    const int16_t* l = level + y * levelStride;
    const int16_t* sc = scales + y * size;
    int16_t* c = coef + y * size;
    int32_t x = 0;
    for (; x + 4 <= size; x += 4) vst1_s16(c + x, Dequant(vld1_s16(l + x), vld1_s16(sc + x), shift));
    for (; x < size; ++x) c[x] = ScalarDequant(l[x], sc[x], shift);
  }
}

}  // namespace qze

// NEON intra prediction kernels of the screen encoder. Rows of 8, 16 and 32
// samples are built in unsigned 16-bit lanes with widening multiply-adds and
// narrowed with rounding shifts; every sum fits 16 bits (the largest, a
// planar sample, is 64 x 255 + 32). Nothing here allocates.
#include "codecs/screen_encoder/kernels/neon/intra_neon.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qze {

namespace {

// Predicts N x N blocks from the samples above and to the left, smooths those reference arrays in
// place, and estimates the gradient of a 4x4 block. One template per operation holds the logic,
// and the functions at the end only fix N, so a change in a template reaches every size built from
// it. Rows are handled as chunks of eight samples, with N = 4 as a single half-used chunk. Index
// -1 of either reference array is the corner sample. Smoothing overwrites the arrays, so it has to
// run before a prediction that is meant to read smoothed samples.
constexpr int32_t Log2(int32_t n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

// x + 1 for x = 0 .. 63: the column (or sample) weights.
alignas(16) constexpr uint8_t kPlusOne[64] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
    23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64};

// The first N samples of a reference array, eight at a time (N = 4 loads
// four bytes and leaves lanes 4..7 meaningless).
template <int32_t N>
inline uint8x8_t LoadChunk(const uint8_t* p, int32_t c) {
  // The chunk index is ignored for N = 4, because Chunks(4) is 1 and c can only be 0.
  if constexpr (N == 4) {
    return rtc_neon::Load4Dup(p);
  } else {
    return vld1_u8(p + 8 * c);
  }
}

template <int32_t N>
inline void StoreChunk(uint8_t* p, int32_t c, uint8x8_t v) {
  // Four bytes are written for N = 4, so the meaningless upper lanes never reach the samples to
  // the right of the block.
  if constexpr (N == 4) {
    rtc_neon::Store4(p, v);
  } else {
    vst1_u8(p + 8 * c, v);
  }
}

// Plain n / 8 would give 0 for n = 4 and the chunk loops would not run at all.
constexpr int32_t Chunks(int32_t n) { return n == 4 ? 1 : n / 8; }

// Fills an N x N block with one value.
template <int32_t N>
inline void Fill(uint8_t* dst, uint32_t stride, uint8_t value) {
  if constexpr (N >= 16) {
    const uint8x16_t v = vdupq_n_u8(value);
    // The stride is unsigned and so is y * stride, which means rows can only advance forward in
    // memory; the same holds for the prediction templates below.
    for (int32_t y = 0; y < N; ++y) {
      for (int32_t c = 0; c < N / 16; ++c) vst1q_u8(dst + y * stride + 16 * c, v);
    }
  } else {
    const uint8x8_t v = vdup_n_u8(value);
    for (int32_t y = 0; y < N; ++y) StoreChunk<N>(dst + y * stride, 0, v);
  }
}

// The three-tap sum of the DC edge filter, (a + 3 * dc + 2) >> 2, lane-wise.
inline uint8x8_t DcEdge(uint8x8_t a, uint16x8_t dc3) { return vrshrn_n_u16(vaddw_u8(dc3, a), 2); }

// Clip(base + ((a - corner) >> 1)), lane-wise, with a flooring halving
// subtraction of the signed difference.
inline uint8x8_t BoundaryTerm(uint8x8_t a, int16x8_t corner, int16x8_t base) {
  // The halving subtraction rounds down, as an arithmetic shift does: with a = 91, corner = 100
  // and base = 50 the difference -9 becomes -5 and the result is 45. The halved difference lies in
  // -128..127, so adding a base of 0..255 cannot overflow, and the narrowing does the clipping to
  // 0..255.
  const int16x8_t diff = vhsubq_s16(vreinterpretq_s16_u16(vmovl_u8(a)), corner);
  return vqmovun_s16(vaddq_s16(base, diff));
}

// Each sample blends left[y] towards top[N] across the row and top[x] towards left[N] down the
// column. The four weights add up to 2 * N, hence the shift by Log2(N) + 1. Both arrays must hold
// N + 1 samples, since element N is read.
template <int32_t N>
void Planar(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t kShift = Log2(N) + 1;
  constexpr int32_t kChunks = Chunks(N);
  uint8x8_t topV[kChunks];
  uint8x8_t leftWeight[kChunks];  // N - 1 - x
  uint16x8_t base[kChunks];       // (x + 1) * top[N]
  const uint8x8_t topN = vdup_n_u8(top[N]);
  for (int32_t c = 0; c < kChunks; ++c) {
    // With N = 4 lanes 4..7 hold 5..8, and N minus these wraps in the next weights; it does no
    // harm because StoreChunk drops those lanes.
    const uint8x8_t xp1 = vld1_u8(kPlusOne + 8 * c);
    topV[c] = LoadChunk<N>(top, c);
    leftWeight[c] = vsub_u8(vdup_n_u8(static_cast<uint8_t>(N)), xp1);
    base[c] = vmull_u8(xp1, topN);
  }
  const int32_t leftN = left[N];
  for (int32_t y = 0; y < N; ++y) {
    // This term is constant along a row, while base is constant down the columns; computing each
    // once leaves two multiply-adds per chunk in the inner loop.
    const uint16x8_t rowBase = vdupq_n_u16(static_cast<uint16_t>((y + 1) * leftN));
    const uint8x8_t leftY = vdup_n_u8(left[y]);
    const uint8x8_t topWeight = vdup_n_u8(static_cast<uint8_t>(N - 1 - y));
    for (int32_t c = 0; c < kChunks; ++c) {
      // For N = 4 at x = y = 0 with top[0] = 80, left[0] = 40, top[4] = 60 and left[4] = 20, the
      // sum is 60 + 20 + 3 * 40 + 3 * 80 = 440, and (440 + 4) >> 3 gives 55.
      uint16x8_t acc = vaddq_u16(base[c], rowBase);
      acc = vmlal_u8(acc, leftWeight[c], leftY);
      acc = vmlal_u8(acc, topWeight, topV[c]);
      // The rounding shift adds N, the planar rounding term.
      StoreChunk<N>(dst + y * stride, c, vrshrn_n_u16(acc, kShift));
    }
  }
}

template <int32_t N>
void Dc(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t kChunks = Chunks(N);
  uint32_t sum;
  if constexpr (N == 4) {
    const uint16x8_t s = vaddl_u8(rtc_neon::Load4Dup(top), rtc_neon::Load4Dup(left));
    // Only the low half is summed, because lanes 4..7 do not hold further samples and would spoil
    // the total.
    const uint32x2_t p = vpaddl_u16(vget_low_u16(s));
    sum = vget_lane_u32(p, 0) + vget_lane_u32(p, 1);
  } else {
    uint16x8_t acc = vdupq_n_u16(0);
    for (int32_t c = 0; c < kChunks; ++c) {
      // A lane gains at most 510 per chunk, so even the four chunks of N = 32 reach only 2040.
      acc = vaddq_u16(acc, vaddl_u8(vld1_u8(top + 8 * c), vld1_u8(left + 8 * c)));
    }
    const uint64x2_t p = vpaddlq_u32(vpaddlq_u16(acc));
    sum = static_cast<uint32_t>(vgetq_lane_u64(p, 0) + vgetq_lane_u64(p, 1));
  }
  // The sum covers 2 * N samples, so adding N rounds the mean to nearest.
  const uint8_t dc = static_cast<uint8_t>((sum + N) >> (Log2(N) + 1));
  Fill<N>(dst, stride, dc);
  // From here on only the block's edges are softened towards the references, so a 32x32 or chroma
  // block is already complete.
  if (N == 32 || chroma != 0) return;
  const uint16x8_t dc3 = vdupq_n_u16(static_cast<uint16_t>(3 * dc));
  // The left edge is not contiguous in dst, so it is computed as a vector into this array and then
  // scattered one sample per row.
  uint8_t column[N];
  for (int32_t c = 0; c < kChunks; ++c) {
    // With dc = 100 and a reference sample of 120 the edge becomes (120 + 300 + 2) >> 2 = 105.
    StoreChunk<N>(dst, c, DcEdge(LoadChunk<N>(top, c), dc3));
    StoreChunk<N>(column, c, DcEdge(LoadChunk<N>(left, c), dc3));
  }
  // Row 0 is skipped because dst[0] takes both neighbours into account and is set last, replacing
  // the value that the top row store left there.
  for (int32_t y = 1; y < N; ++y) dst[y * stride] = column[y];
  dst[0] = static_cast<uint8_t>((left[0] + 2 * dc + top[0] + 2) >> 2);
}

// Copies the top row into every row, then corrects column 0 by half the change of the left samples
// against the corner. The correction must follow the copy, which would otherwise overwrite it.
template <int32_t N>
void Ver(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t kChunks = Chunks(N);
  if constexpr (N >= 16) {
    uint8x16_t row[N / 16];
    for (int32_t c = 0; c < N / 16; ++c) row[c] = vld1q_u8(top + 16 * c);
    for (int32_t y = 0; y < N; ++y) {
      for (int32_t c = 0; c < N / 16; ++c) vst1q_u8(dst + y * stride + 16 * c, row[c]);
    }
  } else {
    const uint8x8_t row = LoadChunk<N>(top, 0);
    for (int32_t y = 0; y < N; ++y) StoreChunk<N>(dst + y * stride, 0, row);
  }
  if (N == 32 || chroma != 0) return;
  // The corner is read through left here and through top in Hor, so both pointers need a valid
  // element -1 when the edge filter runs.
  const int16x8_t corner = vdupq_n_s16(left[-1]);
  const int16x8_t base = vdupq_n_s16(top[0]);
  uint8_t column[N];
  for (int32_t c = 0; c < kChunks; ++c) {
    StoreChunk<N>(column, c, BoundaryTerm(LoadChunk<N>(left, c), corner, base));
  }
  for (int32_t y = 0; y < N; ++y) dst[y * stride] = column[y];
}

// Mirror image of Ver: each row repeats its left sample, then row 0 is corrected by half the
// change of the top samples against the corner. Row 0 is contiguous, so it is stored directly
// without a column buffer.
template <int32_t N>
void Hor(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t kChunks = Chunks(N);
  for (int32_t y = 0; y < N; ++y) {
    if constexpr (N >= 16) {
      const uint8x16_t v = vdupq_n_u8(left[y]);
      for (int32_t c = 0; c < N / 16; ++c) vst1q_u8(dst + y * stride + 16 * c, v);
    } else {
      StoreChunk<N>(dst + y * stride, 0, vdup_n_u8(left[y]));
    }
  }
  if (N == 32 || chroma != 0) return;
  const int16x8_t corner = vdupq_n_s16(top[-1]);
  const int16x8_t base = vdupq_n_s16(left[0]);
  for (int32_t c = 0; c < kChunks; ++c) {
    StoreChunk<N>(dst, c, BoundaryTerm(LoadChunk<N>(top, c), corner, base));
  }
}

// The [1 2 1] smoothing of one array of 2N samples held in `chunks` (16 at
// a time), the unfiltered corner in front; the last sample keeps its value.
template <int32_t K>
void Smooth121(const uint8x16_t (&in)[K], uint8_t corner, uint8x16_t (&out)[K]) {
  // Results go to a separate array because every vector needs the unsmoothed last lane of the one
  // before it. For neighbours 10, 20 and 40 the middle sample becomes (10 + 2 * 20 + 40 + 2) >> 2
  // = 23.
  for (int32_t c = 0; c < K; ++c) {
    const uint8x16_t prev = vextq_u8(c == 0 ? vdupq_n_u8(corner) : in[c - 1], in[c], 15);
    // The last vector has no successor and is paired with itself, so its lane 15 gets a wrong
    // neighbour; the line after the loop puts the original sample back.
    const uint8x16_t next = vextq_u8(in[c], c + 1 < K ? in[c + 1] : in[c], 1);
    const uint16x8_t lo = vaddq_u16(vaddl_u8(vget_low_u8(prev), vget_low_u8(next)),
                                    vshll_n_u8(vget_low_u8(in[c]), 1));
    const uint16x8_t hi = vaddq_u16(vaddl_u8(vget_high_u8(prev), vget_high_u8(next)),
                                    vshll_n_u8(vget_high_u8(in[c]), 1));
    out[c] = vcombine_u8(vrshrn_n_u16(lo, 2), vrshrn_n_u16(hi, 2));
  }
  out[K - 1] = vsetq_lane_u8(vgetq_lane_u8(in[K - 1], 15), out[K - 1], 15);
}

// ((63 - i) * corner + (i + 1) * end + 32) >> 6 for i = 0 .. 63; element 63
// comes out as `end` itself, so storing all 64 leaves the last sample as it
// was.
void BiLinear64(uint8_t* a, uint8_t corner, uint8_t end) {
  const uint8x8_t c = vdup_n_u8(corner);
  const uint8x8_t e = vdup_n_u8(end);
  const uint8x8_t sixtyFour = vdup_n_u8(64);
  for (int32_t k = 0; k < 8; ++k) {
    const uint8x8_t ip1 = vld1_u8(kPlusOne + 8 * k);
    const uint16x8_t acc = vmlal_u8(vmull_u8(vsub_u8(sixtyFour, ip1), c), ip1, e);
    vst1_u8(a + 8 * k, vrshrn_n_u16(acc, 6));
  }
}

template <int32_t N>
void FilterRef(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left, uint8_t* top) {
  const int32_t mode = static_cast<int32_t>(intraMode);
  // Distance to the nearer of modes 26 and 10. With N = 8 only distances above 7 are smoothed,
  // which among modes 0 to 34 leaves 0, 1, 2, 18 and 34; N = 16 skips 9 to 11 and 25 to 27, and N
  // = 32 skips just 10 and 26.
  const int32_t dist = std::min(std::abs(mode - 26), std::abs(mode - 10));
  constexpr int32_t kThreshold = N == 8 ? 7 : (N == 16 ? 1 : 0);
  if (dist <= kThreshold) return;
  constexpr int32_t kLast = 2 * N - 1;
  const uint8_t corner = top[-1];
  // Both arrays must be nearly straight lines: corner 100, middle 128 and end 160 give 100 + 160 -
  // 256 = 4, which is below 8. The interpolation then replaces the smoothing, and the corner keeps
  // its value.
  if (N == 32 && strongSmoothing != 0 && std::abs(top[-1] + top[kLast] - 2 * top[N - 1]) < 8 &&
      std::abs(left[-1] + left[kLast] - 2 * left[N - 1]) < 8) {
    BiLinear64(top, corner, top[kLast]);
    BiLinear64(left, corner, left[kLast]);
    return;
  }
  constexpr int32_t K = 2 * N / 16;
  uint8x16_t l[K], t[K], lo[K], to[K];
  for (int32_t c = 0; c < K; ++c) {
    l[c] = vld1q_u8(left + 16 * c);
    t[c] = vld1q_u8(top + 16 * c);
  }
  // Has to be computed before the stores below, since it needs the unsmoothed first sample of both
  // arrays.
  const uint8_t filteredCorner = static_cast<uint8_t>((left[0] + 2 * corner + top[0] + 2) >> 2);
  Smooth121(l, corner, lo);
  Smooth121(t, corner, to);
  for (int32_t c = 0; c < K; ++c) {
    vst1q_u8(left + 16 * c, lo[c]);
    vst1q_u8(top + 16 * c, to[c]);
  }
  // Both elements are written so that the two arrays agree on the corner, whichever pointer a
  // later prediction reads it through.
  left[-1] = filteredCorner;
  top[-1] = filteredCorner;
}

}  // namespace

void FilterRefPixel8x8Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                           uint8_t* top) {
  FilterRef<8>(strongSmoothing, intraMode, left, top);
}
void FilterRefPixel16x16Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                             uint8_t* top) {
  FilterRef<16>(strongSmoothing, intraMode, left, top);
}
void FilterRefPixel32x32Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                             uint8_t* top) {
  FilterRef<32>(strongSmoothing, intraMode, left, top);
}

// The prediction functions take top before left, whereas the smoothing functions above take left
// first. The pointer types would let a swapped call compile, so check the order at each call.
#define QZE_INTRA_NEON_SIZE(N)                                                                  \
  void PlanarPred##N##x##N##Neon(const uint8_t* top, const uint8_t* left, uint32_t stride,     \
                                 uint8_t* dst) {                                               \
    Planar<N>(top, left, stride, dst);                                                         \
  }                                                                                            \
  void DCPred##N##x##N##Neon(int32_t chroma, const uint8_t* top, const uint8_t* left,          \
                             uint32_t stride, uint8_t* dst) {                                  \
    Dc<N>(chroma, top, left, stride, dst);                                                     \
  }                                                                                            \
  void VerPred##N##x##N##Neon(int32_t chroma, const uint8_t* top, const uint8_t* left,         \
                              uint32_t stride, uint8_t* dst) {                                 \
    Ver<N>(chroma, top, left, stride, dst);                                                    \
  }                                                                                            \
  void HorPred##N##x##N##Neon(int32_t chroma, const uint8_t* top, const uint8_t* left,         \
                              uint32_t stride, uint8_t* dst) {                                 \
    Hor<N>(chroma, top, left, stride, dst);                                                    \
  }
QZE_INTRA_NEON_SIZE(4)
QZE_INTRA_NEON_SIZE(8)
QZE_INTRA_NEON_SIZE(16)
QZE_INTRA_NEON_SIZE(32)
#undef QZE_INTRA_NEON_SIZE

void CalcFastAng4x4Neon(const uint8_t* block, int32_t stride, int32_t* hor, int32_t* ver) {
  // Rows 0 and 1 in one vector, rows 2 and 3 in another; pairwise sums give
  // the two halves of each row, and adding the rows gives the quarters.
  uint32_t r[4];
  // Copying through memcpy reads exactly four bytes per row and needs no alignment of block.
  for (int32_t y = 0; y < 4; ++y) std::memcpy(&r[y], block + y * stride, 4);
  const uint8x8_t upper = vreinterpret_u8_u32(vset_lane_u32(r[1], vdup_n_u32(r[0]), 1));
  const uint8x8_t lower = vreinterpret_u8_u32(vset_lane_u32(r[3], vdup_n_u32(r[2]), 1));
  const uint16x4_t hu = vpaddl_u8(upper);  // row0 left, row0 right, row1 left, row1 right
  const uint16x4_t hl = vpaddl_u8(lower);
  const int32_t tl = vget_lane_u16(hu, 0) + vget_lane_u16(hu, 2);
  const int32_t tr = vget_lane_u16(hu, 1) + vget_lane_u16(hu, 3);
  const int32_t bl = vget_lane_u16(hl, 0) + vget_lane_u16(hl, 2);
  const int32_t br = vget_lane_u16(hl, 1) + vget_lane_u16(hl, 3);
  // Left half minus right half, eight samples each, so the division by 8 gives the difference of
  // their means: columns of 20 on the left and 11 on the right give 72 and then 9. For a sum of -9
  // the added 7 makes the result -1, where a bare shift would give -2.
  const int32_t dh = tl + bl - tr - br;
  const int32_t dv = tl + tr - bl - br;
  // Division by 8 truncating towards zero: a negative sum gets 7 added
  // before the arithmetic shift.
  *hor = (dh + ((dh >> 31) & 7)) >> 3;
  *ver = (dv + ((dv >> 31) & 7)) >> 3;
}

}  // namespace qze

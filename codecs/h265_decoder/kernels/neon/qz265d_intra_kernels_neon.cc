// NEON intra prediction kernels. Each computes the plain kernel's samples
// (rounding narrows in place of adding half and shifting), stores exactly
// N bytes per row of the block and reads only the reference samples the
// plain kernel reads. The angular kernels (mode 18 included) build their
// extended main reference in a buffer of their own; the horizontal modes
// predict into a scratch block that is then transposed into place.
#include <cstddef>
#include <cstring>

#include "codecs/h265_decoder/kernels/qz265d_intra_kernels.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace {

// Any size other than 4, 8 or 16 yields 5, so this is right only for the block sizes 4, 8, 16 and
// 32.
constexpr int32_t Log2(int32_t n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

// Copies one row of N bytes (N = 4, 8, 16, 32).
template <int N>
inline void CopyRow(const uint8_t* src, uint8_t* dst) {
  if (N == 4) {
    rtc_neon::Store4(dst, rtc_neon::Load4Dup(src));
  } else if (N == 8) {
    vst1_u8(dst, vld1_u8(src));
  } else {
    for (int x = 0; x < N; x += 16) {
      vst1q_u8(dst + x, vld1q_u8(src + x));
    }
  }
}

// Fills one row of N bytes with a value.
template <int N>
inline void FillRow(uint8_t value, uint8_t* dst) {
  if (N == 4) {
    rtc_neon::Store4(dst, vdup_n_u8(value));
  } else if (N == 8) {
    vst1_u8(dst, vdup_n_u8(value));
  } else {
    for (int x = 0; x < N; x += 16) {
      vst1q_u8(dst + x, vdupq_n_u8(value));
    }
  }
}

// Loads eight (N = 4: four, in the low half) reference samples widened to 16 bits.
template <int N>
inline uint16x8_t LoadWide(const uint8_t* p) {
  // For N = 4 only four reference bytes are wanted, so the 8-byte load is kept for larger blocks.
  // Callers store just the low four lanes in that case, so the upper lanes may hold anything.
  return vmovl_u8(N == 4 ? rtc_neon::Load4Dup(p) : vld1_u8(p));
}

// Counterpart of LoadWide: for N = 4 only the low four lanes reach memory, which keeps the pixels
// to the right of a 4-wide block unchanged.
template <int N>
inline void StoreNarrow(uint8_t* p, uint8x8_t v) {
  if (N == 4) {
    rtc_neon::Store4(p, v);
  } else {
    vst1_u8(p, v);
  }
}

// Sum of n bytes (a multiple of 4).
inline uint32_t SumBytes(const uint8_t* p, int32_t n) {
  // The 4-byte load repeats its bytes in both halves, so the upper half is zeroed before adding
  // across. Bytes 1, 2, 3, 4 then give 10 and not 20.
  if (n == 4) {
    return vaddlv_u8(vreinterpret_u8_u32(vset_lane_u32(0, vreinterpret_u32_u8(rtc_neon::Load4Dup(p)), 1)));
  }
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; i += 8) {
    sum += vaddlv_u8(vld1_u8(p + i));
  }
  return sum;
}

// Each sample is ((N-1-x) * left[y] + (x+1) * above[N] + (N-1-y) * above[x] + (y+1) * left[N] + N)
// >> (log2 N + 1). The four weights sum to 2N, so for N = 32 the total is at most 64 * 255 + 32 =
// 16352 and fits a 16-bit lane. For N = 4 at x = y = 0 with left[0] = 100, above[4] = 60, above[0]
// = 80 and left[4] = 40: (300 + 60 + 240 + 40 + 4) >> 3 = 80.
template <int N>
void Planar(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  constexpr int kShift = Log2(N) + 1;
  constexpr int kLanes = N == 4 ? 4 : 8;
  const uint16_t topRight = above[N];
  const uint16_t bottomLeft = left[N];
  static constexpr uint16_t kIota[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  const uint16x8_t iota = vld1q_u16(kIota);
  // The block is built in strips of kLanes columns, because the terms that depend only on x can
  // then be computed once and reused for the N rows of the strip.
  for (int x = 0; x < N; x += kLanes) {
    const uint16x8_t pos = vaddq_u16(iota, vdupq_n_u16(static_cast<uint16_t>(x)));
    // (x + 1) * topRight + N, and the weights N - 1 - x of the left column.
    const uint16x8_t base = vmlaq_n_u16(vdupq_n_u16(N + topRight), pos, topRight);
    // For N = 4 the upper four lanes have pos 4..7 and wrap below zero here. That does no harm,
    // since StoreNarrow drops those lanes.
    const uint16x8_t leftWeight = vsubq_u16(vdupq_n_u16(N - 1), pos);
    const uint16x8_t aboveSamples = LoadWide<N>(above + x);
    for (int y = 0; y < N; ++y) {
      uint16x8_t v = vmlaq_n_u16(base, leftWeight, left[y]);
      v = vmlaq_n_u16(v, aboveSamples, static_cast<uint16_t>(N - 1 - y));
      v = vaddq_u16(v, vdupq_n_u16(static_cast<uint16_t>((y + 1) * bottomLeft)));
      // The rounding term N is already in base, so this narrowing shift must truncate; a rounding
      // one would add the half twice.
      StoreNarrow<N>(dst + static_cast<ptrdiff_t>(y) * stride + x, vshrn_n_u16(v, kShift));
    }
  }
}

// Fills the block with the rounded mean of the 2N neighbours, then optionally blends the top row
// and left column towards them. For N = 4 with sums 404 and 440, (404 + 440 + 4) >> 3 = 106.
template <int N>
void Dc(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  const uint32_t sum = SumBytes(above, N) + SumBytes(left, N) + N;
  const uint8_t dc = static_cast<uint8_t>(sum >> (Log2(N) + 1));
  for (int y = 0; y < N; ++y) {
    FillRow<N>(dc, dst + static_cast<ptrdiff_t>(y) * stride);
  }
  // Blending applies only to component 0 and to blocks smaller than 32, and the caller can switch
  // it off through the flag.
  if (cIdx == 0 && N < 32 && dcFilterFlag != 0) {
    // First row: (above[x] + 3 dc + 2) >> 2, then the corner and the column.
    constexpr int kLanes = N == 4 ? 4 : 8;
    const uint16x8_t dc3 = vdupq_n_u16(static_cast<uint16_t>(3 * dc));
    for (int x = 0; x < N; x += kLanes) {
      const uint16x8_t v = vaddq_u16(LoadWide<N>(above + x), dc3);
      StoreNarrow<N>(dst + x, vrshrn_n_u16(v, 2));
    }
    // The row loop above has already written dst[0] from above[0] alone. This line must follow it
    // so that the corner takes both neighbours, and the column loop starts at 1 to keep the
    // result.
    dst[0] = static_cast<uint8_t>((left[0] + 2 * dc + above[0] + 2) >> 2);
    for (int y = 1; y < N; ++y) {
      dst[static_cast<ptrdiff_t>(y) * stride] = static_cast<uint8_t>((left[y] + 3 * dc + 2) >> 2);
    }
  }
}

// Clip(base + ((samples - corner) >> 1)) for eight (four) samples.
template <int N>
inline uint8x8_t EdgeFilter(const uint8_t* samples, uint8_t corner, uint8_t base) {
  // The unsigned subtraction may wrap, but reading the bits as signed restores the difference: 10
  // - 20 becomes 65526, then -10. The arithmetic shift gives -5, and with base 3 the sum -2
  // saturates to 0 in the final narrowing.
  const int16x8_t diff = vreinterpretq_s16_u16(vsubq_u16(LoadWide<N>(samples), vdupq_n_u16(corner)));
  return vqmovun_s16(vaddq_s16(vshrq_n_s16(diff, 1), vdupq_n_s16(base)));
}

// Repeats the row above down the block. The optional edge step then shifts column 0 by half the
// change of the left samples relative to the corner, so left[-1] must hold the corner sample.
template <int N>
void Ver(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
         uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    CopyRow<N>(above, dst + static_cast<ptrdiff_t>(y) * stride);
  }
  if (cIdx == 0 && N < 32 && edgeFilterFlag != 0) {
    constexpr int kLanes = N == 4 ? 4 : 8;
    for (int y = 0; y < N; y += kLanes) {
      // The filtered lanes belong to one column, so they go through this buffer and are written
      // one byte per row. For N = 4 only the first four entries are used.
      uint8_t column[8];
      vst1_u8(column, EdgeFilter<N>(left + y, left[-1], above[0]));
      for (int i = 0; i < kLanes; ++i) {
        dst[static_cast<ptrdiff_t>(y + i) * stride] = column[i];
      }
    }
  }
}

// Mirror image of Ver: each row repeats its left sample, and the optional step rewrites row 0 from
// the above samples. Here the corner is taken from above[-1], so both reference arrays must carry
// it.
template <int N>
void Hor(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
         uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    FillRow<N>(left[y], dst + static_cast<ptrdiff_t>(y) * stride);
  }
  if (cIdx == 0 && N < 32 && edgeFilterFlag != 0) {
    constexpr int kLanes = N == 4 ? 4 : 8;
    for (int x = 0; x < N; x += kLanes) {
      StoreNarrow<N>(dst + x, EdgeFilter<N>(above + x, above[-1], left[0]));
    }
  }
}

// Modes 2 and 34: row y is the reference from index y + 1.
template <int N>
void Diagonal(const uint8_t* reference, int32_t stride, uint8_t* dst) {
  // The last row ends at reference[2N - 1], so the array must hold 2N samples. The sample at (x,
  // y) is reference[x + y + 1], which is symmetric in x and y; the left reference therefore needs
  // no transpose.
  for (int y = 0; y < N; ++y) {
    CopyRow<N>(reference + y + 1, dst + static_cast<ptrdiff_t>(y) * stride);
  }
}

// Mode 18: row y starts at above[-1 - y], where the extension above[-2 - k]
// is left[k]. The extension goes to a buffer of this kernel's own.
template <int N>
void Mode18(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  // line[N + m] = above[m - 1] for m = 0..N-1; line[N - 1 - k] = left[k].
  uint8_t line[2 * N];
  // Starting at above[-1] puts the corner at line[N], between the reversed left samples and the
  // above samples. For N = 4, row 2 starts at line[2] and reads left[1], left[0], corner,
  // above[0].
  std::memcpy(line + N, above - 1, N);
  for (int k = 0; k < N; ++k) {
    line[N - 1 - k] = left[k];
  }
  for (int y = 0; y < N; ++y) {
    CopyRow<N>(line + N - y, dst + static_cast<ptrdiff_t>(y) * stride);
  }
}

// One predicted line of N samples from ref[0..N] (ref[N] only when fact != 0).
template <int N>
inline void AngularLine(const uint8_t* ref, int32_t fact, uint8_t* out) {
  // A whole-sample position is a plain copy. Taking the blend path instead would read ref[N],
  // which may lie past the samples this line needs.
  if (fact == 0) {
    CopyRow<N>(ref, out);
    return;
  }
  // Blends neighbours as ((32 - fact) * ref[x] + fact * ref[x + 1] + 16) >> 5. With fact 8 and
  // samples 100 and 132: (2400 + 1056 + 16) >> 5 = 108. The weights sum to 32, so the products fit
  // 16 bits.
  const uint8x8_t w0 = vdup_n_u8(static_cast<uint8_t>(32 - fact));
  const uint8x8_t w1 = vdup_n_u8(static_cast<uint8_t>(fact));
  if (N == 4) {
    const uint16x8_t v = vmlal_u8(vmull_u8(rtc_neon::Load4Dup(ref), w0), rtc_neon::Load4Dup(ref + 1), w1);
    rtc_neon::Store4(out, vrshrn_n_u16(v, 5));
    return;
  }
  for (int x = 0; x < N; x += 8) {
    const uint16x8_t v = vmlal_u8(vmull_u8(vld1_u8(ref + x), w0), vld1_u8(ref + x + 1), w1);
    vst1_u8(out + x, vrshrn_n_u16(v, 5));
  }
}

// Transposes an 8x8 block of bytes.
inline void Transpose8x8(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride) {
  uint8x8_t r[8];
  for (int i = 0; i < 8; ++i) {
    r[i] = vld1_u8(src + static_cast<ptrdiff_t>(i) * srcStride);
  }
  // Three rounds of pairwise transposes swap units of 8, 16 and 32 bits. After the first two, a
  // vector holds two source columns four apart, for rows 0-3 or rows 4-7; the 32-bit round joins
  // these halves.
  const uint8x8x2_t b0 = vtrn_u8(r[0], r[1]);
  const uint8x8x2_t b1 = vtrn_u8(r[2], r[3]);
  const uint8x8x2_t b2 = vtrn_u8(r[4], r[5]);
  const uint8x8x2_t b3 = vtrn_u8(r[6], r[7]);
  const uint16x4x2_t c0 = vtrn_u16(vreinterpret_u16_u8(b0.val[0]), vreinterpret_u16_u8(b1.val[0]));
  const uint16x4x2_t c1 = vtrn_u16(vreinterpret_u16_u8(b0.val[1]), vreinterpret_u16_u8(b1.val[1]));
  const uint16x4x2_t c2 = vtrn_u16(vreinterpret_u16_u8(b2.val[0]), vreinterpret_u16_u8(b3.val[0]));
  const uint16x4x2_t c3 = vtrn_u16(vreinterpret_u16_u8(b2.val[1]), vreinterpret_u16_u8(b3.val[1]));
  const uint32x2x2_t d0 = vtrn_u32(vreinterpret_u32_u16(c0.val[0]), vreinterpret_u32_u16(c2.val[0]));
  const uint32x2x2_t d1 = vtrn_u32(vreinterpret_u32_u16(c1.val[0]), vreinterpret_u32_u16(c3.val[0]));
  const uint32x2x2_t d2 = vtrn_u32(vreinterpret_u32_u16(c0.val[1]), vreinterpret_u32_u16(c2.val[1]));
  const uint32x2x2_t d3 = vtrn_u32(vreinterpret_u32_u16(c1.val[1]), vreinterpret_u32_u16(c3.val[1]));
  // The val[0] halves are source columns 0 to 3 and the val[1] halves columns 4 to 7, so this
  // order has to be kept.
  const uint8x8_t columns[8] = {vreinterpret_u8_u32(d0.val[0]), vreinterpret_u8_u32(d1.val[0]),
                                vreinterpret_u8_u32(d2.val[0]), vreinterpret_u8_u32(d3.val[0]),
                                vreinterpret_u8_u32(d0.val[1]), vreinterpret_u8_u32(d1.val[1]),
                                vreinterpret_u8_u32(d2.val[1]), vreinterpret_u8_u32(d3.val[1])};
  for (int i = 0; i < 8; ++i) {
    vst1_u8(dst + static_cast<ptrdiff_t>(i) * dstStride, columns[i]);
  }
}

// Source rows are packed N bytes apart, while the destination uses the picture stride. Source and
// destination must not overlap, since tiles are written while later ones are still unread.
template <int N>
void TransposeInto(const uint8_t* block, int32_t stride, uint8_t* dst) {
  if (N == 4) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        dst[static_cast<ptrdiff_t>(x) * stride + y] = block[y * 4 + x];
      }
    }
    return;
  }
  for (int by = 0; by < N; by += 8) {
    for (int bx = 0; bx < N; bx += 8) {
      // Tile coordinates swap along with the pixels: for N = 16 the tile at by = 8, bx = 0 lands
      // in row 0, column 8 of dst.
      Transpose8x8(block + by * N + bx, N, dst + static_cast<ptrdiff_t>(bx) * stride + by, stride);
    }
  }
}

// Angular modes with fractional positions: main is the reference along the
// prediction direction (above for 19..33, left for 3..17). ref[i] of the
// standard is main[i - 1]; `line` holds main from index -(N + 1).
template <int N>
void Angular(int32_t mode, const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  const bool vertical = mode >= 18;
  const uint8_t* main = vertical ? above : left;
  const uint8_t* side = vertical ? left : above;
  const int32_t angle = kQz265dIntraPredAngle[mode];
  constexpr int kOrigin = N + 1;
  uint8_t line[kOrigin + 2 * N + 1];
  const uint8_t* mainRef = main;
  // A negative angle makes later rows start before main[-1], so samples of the other side are
  // projected in front of a copy of main. Other angles read the caller's array directly.
  if (angle < 0) {
    // Only main[-1..N-1] and the projected extension are read. The
    // extension's lowest sample, ref[(N * angle) >> 5], feeds no prediction
    // (the lowest one read is ref[idx + 1]), so it is not projected.
    std::memcpy(line + kOrigin - 1, main - 1, N + 1);
    const int32_t invAngle = kQz265dInvAngle[mode];
    // The shift rounds down. For N = 8 and angle -13, -104 >> 5 = -4, so x runs from -3 to -1. For
    // angle -2 the result is -1 and the loop projects nothing.
    const int32_t last = (N * angle) >> 5;
    for (int32_t x = last + 1; x <= -1; ++x) {
      // The inverse angle finds where the prediction direction meets the side reference. With an
      // inverse angle of -630, x = -1 gives (630 + 128) >> 8 = 2 and takes side[1].
      line[kOrigin + x - 1] = side[-1 + ((x * invAngle + 128) >> 8)];
    }
    mainRef = line + kOrigin;
  }
  uint8_t block[N * N];
  uint8_t* out = vertical ? dst : block;
  const int32_t outStride = vertical ? stride : N;
  for (int y = 0; y < N; ++y) {
    // Row y lies y + 1 steps from the reference, in units of 1/32 sample. Shift and mask agree for
    // negative positions too: -104 splits into -4 whole samples and 24/32, as -4 * 32 + 24 = -104.
    const int32_t pos = (y + 1) * angle;
    AngularLine<N>(mainRef + (pos >> 5), pos & 31, out + static_cast<ptrdiff_t>(y) * outStride);
  }
  // Horizontal modes were predicted with left as the main reference, so rows and columns are still
  // exchanged in block.
  if (!vertical) {
    TransposeInto<N>(block, stride, dst);
  }
}

// Smooths both reference arrays in place before prediction. Each must hold 2N samples plus the
// corner at index -1. The mode's mask entry has one bit per block size: 2 for N = 8, 4 for 16, 8
// for 32. Modes outside 0..34 return before the table is indexed.
template <int N>
void RefFilter(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  constexpr uint8_t kBit = static_cast<uint8_t>(1u << (Log2(N) - 2));
  if (mode < 0 || mode > 34 || (kQz265dIntraFilterMask[mode] & kBit) == 0) {
    return;
  }
  const uint8_t corner = left[-1];
  if (N == 32 && strong != 0) {
    // Checks that the middle sample lies near the straight line between the ends. Corner 100,
    // above[31] = 110 and above[63] = 118 give 100 + 118 - 220 = -2, which passes; both sides must
    // pass, or the [1 2 1] filter runs instead.
    const int32_t da = corner + above[63] - 2 * above[31];
    const int32_t dl = corner + left[63] - 2 * left[31];
    if (da > -8 && da < 8 && dl > -8 && dl < 8) {
      // Bi-linear: ((63 - i) corner + (i + 1) last + 32) >> 6, i = 0..62.
      static constexpr uint16_t kIota[8] = {0, 1, 2, 3, 4, 5, 6, 7};
      const uint16x8_t iota = vld1q_u16(kIota);
      uint8_t* arrays[2] = {above, left};
      for (uint8_t* array : arrays) {
        const uint16_t last = array[63];
        uint8_t smoothed[64];
        for (int i = 0; i < 64; i += 8) {
          const uint16x8_t pos = vaddq_u16(iota, vdupq_n_u16(static_cast<uint16_t>(i)));
          uint16x8_t v = vmulq_n_u16(vsubq_u16(vdupq_n_u16(63), pos), corner);
          v = vmlaq_n_u16(v, vaddq_u16(pos, vdupq_n_u16(1)), last);
          vst1_u8(smoothed + i, vrshrn_n_u16(v, 6));
        }
        // Copies 63 samples so that the end point stays as it was. The corner is also left alone
        // on this path, which returns before the corner writes below.
        std::memcpy(array, smoothed, 63);
      }
      return;
    }
  }
  // [1 2 1] over corner, array[0..2N-1]; the last sample of each array stays.
  const uint8_t newCorner = static_cast<uint8_t>((left[0] + 2 * corner + above[0] + 2) >> 2);
  uint8_t* arrays[2] = {above, left};
  for (uint8_t* array : arrays) {
    // padded[0] = corner, padded[1 + i] = array[i]; padded[2N + 1] only
    // feeds an output that is not stored.
    uint8_t padded[2 * N + 16];
    padded[0] = corner;
    std::memcpy(padded + 1, array, 2 * N);
    padded[2 * N + 1] = 0;
    uint8_t smoothed[2 * N];
    for (int i = 0; i < 2 * N; i += 8) {
      // Reads come from the padded copy, so no output feeds a later input. Neighbours 10, 20, 40
      // give (10 + 40 + 40 + 2) >> 2 = 23.
      const uint16x8_t outer = vaddl_u8(vld1_u8(padded + i), vld1_u8(padded + i + 2));
      const uint16x8_t v = vaddq_u16(outer, vshll_n_u8(vld1_u8(padded + i + 1), 1));
      vst1_u8(smoothed + i, vrshrn_n_u16(v, 2));
    }
    std::memcpy(array, smoothed, 2 * N - 1);
  }
  // The corner is stored twice because the kernels take it from either array, as Ver and Hor do.
  above[-1] = newCorner;
  left[-1] = newCorner;
}

}  // namespace

void IntraPredPlanar4x4Neon(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<4>(a, l, s, d); }
void IntraPredPlanar8x8Neon(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<8>(a, l, s, d); }
void IntraPredPlanar16x16Neon(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<16>(a, l, s, d); }
void IntraPredPlanar32x32Neon(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<32>(a, l, s, d); }

void IntraPredDc4x4Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<4>(c, f, a, l, s, d);
}
void IntraPredDc8x8Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<8>(c, f, a, l, s, d);
}
void IntraPredDc16x16Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<16>(c, f, a, l, s, d);
}
// At this size the template's N < 32 test rules out the edge blend, so c and f have no effect; the
// 32x32 Ver and Hor entries behave the same.
void IntraPredDc32x32Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<32>(c, f, a, l, s, d);
}

void IntraPredVer4x4Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<4>(c, f, a, l, s, d);
}
void IntraPredVer8x8Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<8>(c, f, a, l, s, d);
}
void IntraPredVer16x16Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<16>(c, f, a, l, s, d);
}
void IntraPredVer32x32Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<32>(c, f, a, l, s, d);
}
void IntraPredHor4x4Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<4>(c, f, a, l, s, d);
}
void IntraPredHor8x8Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<8>(c, f, a, l, s, d);
}
void IntraPredHor16x16Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<16>(c, f, a, l, s, d);
}
void IntraPredHor32x32Neon(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<32>(c, f, a, l, s, d);
}

// Mode 2 runs along the left reference and ignores the above pointer; the mode 34 entries do the
// opposite with the same template.
void IntraPredMode2_4x4Neon(int32_t, uint8_t*, uint8_t* l, int32_t s, uint8_t* d) { Diagonal<4>(l, s, d); }
void IntraPredMode2_8x8Neon(int32_t, uint8_t*, uint8_t* l, int32_t s, uint8_t* d) { Diagonal<8>(l, s, d); }
void IntraPredMode2_16x16Neon(int32_t, uint8_t*, uint8_t* l, int32_t s, uint8_t* d) { Diagonal<16>(l, s, d); }
void IntraPredMode2_32x32Neon(int32_t, uint8_t*, uint8_t* l, int32_t s, uint8_t* d) { Diagonal<32>(l, s, d); }
void IntraPredMode34_4x4Neon(int32_t, uint8_t* a, uint8_t*, int32_t s, uint8_t* d) { Diagonal<4>(a, s, d); }
void IntraPredMode34_8x8Neon(int32_t, uint8_t* a, uint8_t*, int32_t s, uint8_t* d) { Diagonal<8>(a, s, d); }
void IntraPredMode34_16x16Neon(int32_t, uint8_t* a, uint8_t*, int32_t s, uint8_t* d) { Diagonal<16>(a, s, d); }
void IntraPredMode34_32x32Neon(int32_t, uint8_t* a, uint8_t*, int32_t s, uint8_t* d) { Diagonal<32>(a, s, d); }
void IntraPredMode18_4x4Neon(int32_t, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<4>(a, l, s, d); }
void IntraPredMode18_8x8Neon(int32_t, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<8>(a, l, s, d); }
void IntraPredMode18_16x16Neon(int32_t, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<16>(a, l, s, d); }
void IntraPredMode18_32x32Neon(int32_t, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<32>(a, l, s, d); }

// The first argument is ignored. The mode m indexes the angle table unchecked, so the caller must
// pass a valid angular mode.
void IntraPredAngular4x4Neon(int32_t, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<4>(m, a, l, s, d);
}
void IntraPredAngular8x8Neon(int32_t, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<8>(m, a, l, s, d);
}
void IntraPredAngular16x16Neon(int32_t, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<16>(m, a, l, s, d);
}
void IntraPredAngular32x32Neon(int32_t, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<32>(m, a, l, s, d);
}

// The reference pointers come in the order left, above, the reverse of the prediction entries.
void IntraRefFilter8x8Neon(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<8>(strong, mode, left, above);
}
void IntraRefFilter16x16Neon(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<16>(strong, mode, left, above);
}
// The only size for which strong matters; the smaller ones ignore it.
void IntraRefFilter32x32Neon(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<32>(strong, mode, left, above);
}

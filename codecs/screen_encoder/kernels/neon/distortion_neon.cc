// NEON distortion kernels. Absolute differences are summed in 16-bit lanes
// as long as no lane can pass 65535 (at most 64 rows of one 255 per 16
// columns of the block in each lane), then widened to 32 bits; squares go
// into 32-bit lanes at once. With these bounds the vector sums are exact and
// equal the plain kernels' 32-bit sums.
#include "codecs/screen_encoder/kernels/neon/distortion_neon.h"

#include <cstddef>
#include <cstring>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qze {

namespace distortion_neon {

// Rows summed in 16-bit lanes before they are widened: each lane of a
// 64-wide row takes four differences of at most 255, so 64 rows reach 65280.
constexpr int32_t kRowsPerWidening = 64;

// The lanes 0 .. n-1 of an 8-lane byte vector set, the others clear.
alignas(16) constexpr uint8_t kLaneMask[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0,    0,    0,    0,    0,    0,    0,    0};
// Slides an 8-byte window over the table so that n set bytes come first: n = 3 loads from index 5
// and gets three 0xFF bytes, then five zeros. n must lie in 0..8, or the load leaves the table.
inline uint8x8_t FirstLanes(int32_t n) { return vld1_u8(kLaneMask + 8 - n); }

// Four bytes of each of two rows.
inline uint8x8_t Load4x2(const uint8_t* a, const uint8_t* b) {
  // Going through memcpy avoids any alignment demand on the rows and reads exactly 4 bytes of
  // each. Row a lands in lanes 0..3 and row b in lanes 4..7; the source and reference calls must
  // use the same order so that matching samples meet.
  uint32_t lo;
  uint32_t hi;
  std::memcpy(&lo, a, sizeof(lo));
  std::memcpy(&hi, b, sizeof(hi));
  return vreinterpret_u8_u32(vset_lane_u32(hi, vdup_n_u32(lo), 1));
}

// acc + |a - b|, widened to 16 bits.
inline uint16x8_t AbsDiffAdd(uint16x8_t acc, uint8x8_t a, uint8x8_t b) {
  // The sum wraps silently past 65535, so the caller has to bound how many differences go into a
  // lane before it widens them.
  return vaddq_u16(acc, vabdl_u8(a, b));
}

// Pairs are added into 32-bit lanes before the sum across the vector, since the total of eight
// lanes can exceed 16 bits: eight lanes of 65280 make 522240.
inline uint32_t Widen(uint16x8_t a) { return vaddvq_u32(vpaddlq_u16(a)); }

// SAD of a W-wide block of any height.
template <int32_t W>
uint32_t SadOfWidth(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    int32_t height) {
  // The 32-bit total is fed once per group of rows. A height of zero or less skips the loop and
  // returns 0.
  uint32_t total = 0;
  int32_t y = 0;
  while (y < height) {
    // Ends the group after 64 rows or at the last row, whichever comes first. A height of 100
    // gives groups of 64 and 36, each with fresh 16-bit accumulators.
    const int32_t end = height - y > kRowsPerWidening ? y + kRowsPerWidening : height;
    uint16x8_t lo = vdupq_n_u16(0);
    uint16x8_t hi = vdupq_n_u16(0);
    // Width 4 packs two rows into one vector, so a lane gets one difference per two rows. It and
    // width 8 leave hi at zero, which adds nothing to the total.
    if (W == 4) {
      // The test on y + 1 makes sure that a second row exists before it is read.
      for (; y + 1 < end; y += 2) {
        lo = AbsDiffAdd(lo, Load4x2(src, src + srcStride), Load4x2(ref, ref + refStride));
        src += 2 * static_cast<ptrdiff_t>(srcStride);
        ref += 2 * static_cast<ptrdiff_t>(refStride);
      }
      // Only the final group can have an odd row count, because full groups hold 64 rows.
      if (y < end) {  // an odd last row: the high lanes compare zero with zero
        lo = AbsDiffAdd(lo, rtc_neon::Load4Low(src), rtc_neon::Load4Low(ref));
        src += srcStride;
        ref += refStride;
        ++y;
      }
    } else if (W == 8) {
      for (; y < end; ++y) {
        lo = AbsDiffAdd(lo, vld1_u8(src), vld1_u8(ref));
        src += srcStride;
        ref += refStride;
      }
    } else {
      for (; y < end; ++y) {
        // Each 16 columns add one difference to every lane of lo and hi, so a 64-wide row adds
        // four. This is the case that sets the 64-row limit; narrower blocks stay further below
        // it.
        for (int32_t x = 0; x < W; x += 16) {
          const uint8x16_t s = vld1q_u8(src + x);
          const uint8x16_t r = vld1q_u8(ref + x);
          lo = AbsDiffAdd(lo, vget_low_u8(s), vget_low_u8(r));
          hi = AbsDiffAdd(hi, vget_high_u8(s), vget_high_u8(r));
        }
        src += srcStride;
        ref += refStride;
      }
    }
    // Emptying the 16-bit lanes here, once per group, is what keeps blocks of more than 64 rows
    // exact.
    total += Widen(lo) + Widen(hi);
  }
  return total;
}

// Offsets are {x, y} pairs: above, below, left, right. The order fixes which entry of the sad
// array belongs to which position, so reordering a table changes the meaning of the results.
constexpr int8_t kDiamond[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
// Six points around the centre, starting two columns to the left. The reference must be readable
// two columns and two rows beyond the block on each side.
constexpr int8_t kHexagon[6][2] = {{-2, 0}, {-1, 2}, {1, 2}, {2, 0}, {1, -2}, {-1, -2}};
// The first four entries match kDiamond in order, followed by the corners; the centre itself is
// not among them.
constexpr int8_t kSquare[8][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                  {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

// K is deduced from the offset table, so the number of results written to sad follows the table's
// length.
template <int32_t W, int32_t K>
void SadAtPositions(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t height, const int8_t (&offsets)[K][2]) {
  for (int32_t k = 0; k < K; ++k) {
    // The y offset is multiplied by the stride in pointer width and may be negative: {-1, 2}
    // starts two rows down and one column to the left. Each position is then a full, independent
    // SAD with no early exit.
    const uint8_t* at = ref + static_cast<ptrdiff_t>(offsets[k][1]) * refStride + offsets[k][0];
    sad[k] = SadOfWidth<W>(src, srcStride, at, refStride, height);
  }
}

// Sum of squared differences of an N x N block.
template <int32_t N>
uint32_t ResiSquareSum(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                       int32_t refStride) {
  // Squares can go straight into 32-bit lanes without a row limit: a 64 x 64 block of the largest
  // difference sums to 4096 * 65025 = 266342400, well inside 32 bits.
  uint32x4_t acc = vdupq_n_u32(0);
  if (N == 4) {
    for (int32_t y = 0; y < 4; y += 2) {
      // The absolute difference stays within a byte and has the same square as the signed one, so
      // an unsigned 8-bit multiplication suffices. The largest square, 65025, fits an unsigned
      // 16-bit lane.
      const uint8x8_t d = vabd_u8(Load4x2(src, src + srcStride), Load4x2(ref, ref + refStride));
      acc = vpadalq_u16(acc, vmull_u8(d, d));
      src += 2 * static_cast<ptrdiff_t>(srcStride);
      ref += 2 * static_cast<ptrdiff_t>(refStride);
    }
  } else if (N == 8) {
    for (int32_t y = 0; y < 8; ++y) {
      const uint8x8_t d = vabd_u8(vld1_u8(src), vld1_u8(ref));
      acc = vpadalq_u16(acc, vmull_u8(d, d));
      src += srcStride;
      ref += refStride;
    }
  } else {
    // The low and high halves of each vector have separate accumulators, joined after the last
    // row.
    uint32x4_t acc2 = vdupq_n_u32(0);
    for (int32_t y = 0; y < N; ++y) {
      for (int32_t x = 0; x < N; x += 16) {
        const uint8x16_t d = vabdq_u8(vld1q_u8(src + x), vld1q_u8(ref + x));
        acc = vpadalq_u16(acc, vmull_u8(vget_low_u8(d), vget_low_u8(d)));
        // Multiplies the upper eight bytes directly, the counterpart of the low-half product above
        // it.
        acc2 = vpadalq_u16(acc2, vmull_high_u8(d, d));
      }
      src += srcStride;
      ref += refStride;
    }
    acc = vaddq_u32(acc, acc2);
  }
  return vaddvq_u32(acc);
}

// Sample sum and sum of squares of an N x N block, added to the outputs.
template <int32_t N>
void SquareSumAndSum(const uint8_t* src, int32_t stride, uint32_t* sum, uint32_t* sumSq) {
  // Both sums start from zero here and are added to what the outputs already hold, so the caller
  // must have set *sum and *sumSq beforehand.
  uint32x4_t s = vdupq_n_u32(0);
  uint32x4_t ss = vdupq_n_u32(0);
  if (N == 4 || N == 8) {
    // Size 4 takes two rows per step and size 8 one; the pointer advance at the end of the body
    // uses the same choice and has to stay in step with it.
    for (int32_t y = 0; y < N; y += (N == 4 ? 2 : 1)) {
      const uint8x8_t v = N == 4 ? Load4x2(src, src + stride) : vld1_u8(src);
      s = vpadalq_u16(s, vmovl_u8(v));
      ss = vpadalq_u16(ss, vmull_u8(v, v));
      src += (N == 4 ? 2 : 1) * static_cast<ptrdiff_t>(stride);
    }
  } else {
    for (int32_t y = 0; y < N; ++y) {
      for (int32_t x = 0; x < N; x += 16) {
        const uint8x16_t v = vld1q_u8(src + x);
        // Neighbouring bytes are first added in pairs, at most 510, and then folded into the
        // 32-bit lanes. Both steps widen, so nothing is lost.
        s = vpadalq_u16(s, vpaddlq_u8(v));
        ss = vpadalq_u16(ss, vmull_u8(vget_low_u8(v), vget_low_u8(v)));
        ss = vpadalq_u16(ss, vmull_high_u8(v, v));
      }
      src += stride;
    }
  }
  *sum += vaddvq_u32(s);
  *sumSq += vaddvq_u32(ss);
}

// Eight interpolated samples from two rows (a, b), each given at x and x+1.
inline uint8x8_t Bilinear(uint8x8_t a0, uint8x8_t a1, uint8x8_t b0, uint8x8_t b1, uint8x8_t wx0,
                          uint8x8_t wx1, uint16x8_t wy0, uint16x8_t wy1) {
  // The two weights of each direction add up to 4, so a row blend is at most 4 * 255 = 1020. With
  // a = 10, 20, b = 30, 40, wx = 3, 1 and wy = 2, 2, top is 50, bottom 130, and (100 + 260 + 8) >>
  // 4 = 23.
  const uint16x8_t top = vmlal_u8(vmull_u8(a0, wx0), a1, wx1);
  const uint16x8_t bottom = vmlal_u8(vmull_u8(b0, wx0), b1, wx1);
  // At most 16 x 255 + 8: exact in 16 bits, and (v + 8) >> 4 needs no clip.
  return vrshrn_n_u16(vmlaq_u16(vmulq_u16(top, wy0), bottom, wy1), 4);
}

}  // namespace distortion_neon

using distortion_neon::ResiSquareSum;
using distortion_neon::SadAtPositions;
using distortion_neon::SadOfWidth;
using distortion_neon::SquareSumAndSum;

// The vector path runs only when the caller's width equals the kernel's; other widths go to the
// plain function with all arguments unchanged. The height needs no such test because SadOfWidth
// accepts any.
#define QZE_DEFINE_SAD(W)                                                                      \
  uint32_t CalSad##W##xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref, \
                                    int32_t refStride, int32_t width, int32_t height) {        \
    if (width != W) return CalSad(src, srcStride, ref, refStride, width, height);              \
    return SadOfWidth<W>(src, srcStride, ref, refStride, height);                              \
  }
QZE_DEFINE_SAD(4)
QZE_DEFINE_SAD(8)
QZE_DEFINE_SAD(16)
QZE_DEFINE_SAD(32)
QZE_DEFINE_SAD(64)
#undef QZE_DEFINE_SAD

#define QZE_DEFINE_SAD_COST_POS(K, W, PATTERN)                                                  \
  void CalSadCost##K##Pos##W##xMNeonAArch64(const uint8_t* src, int32_t srcStride,              \
                                            const uint8_t* ref, int32_t refStride, uint32_t* sad, \
                                            int32_t width, int32_t height) {                    \
    if (width != W) {                                                                           \
      CalSadCost##K##Pos(src, srcStride, ref, refStride, sad, width, height);                   \
      return;                                                                                   \
    }                                                                                           \
    SadAtPositions<W>(src, srcStride, ref, refStride, sad, height, distortion_neon::PATTERN);   \
  }
QZE_DEFINE_SAD_COST_POS(4, 4, kDiamond)
QZE_DEFINE_SAD_COST_POS(4, 8, kDiamond)
QZE_DEFINE_SAD_COST_POS(4, 16, kDiamond)
QZE_DEFINE_SAD_COST_POS(4, 32, kDiamond)
QZE_DEFINE_SAD_COST_POS(4, 64, kDiamond)
QZE_DEFINE_SAD_COST_POS(6, 4, kHexagon)
QZE_DEFINE_SAD_COST_POS(6, 8, kHexagon)
QZE_DEFINE_SAD_COST_POS(6, 16, kHexagon)
QZE_DEFINE_SAD_COST_POS(6, 32, kHexagon)
QZE_DEFINE_SAD_COST_POS(6, 64, kHexagon)
QZE_DEFINE_SAD_COST_POS(8, 4, kSquare)
QZE_DEFINE_SAD_COST_POS(8, 8, kSquare)
QZE_DEFINE_SAD_COST_POS(8, 16, kSquare)
QZE_DEFINE_SAD_COST_POS(8, 32, kSquare)
QZE_DEFINE_SAD_COST_POS(8, 64, kSquare)
#undef QZE_DEFINE_SAD_COST_POS

#define QZE_DEFINE_SQUARE_SIZE(N)                                                               \
  uint32_t CalResiSquareSum##N##x##N##NeonAArch64(const uint8_t* src, int32_t srcStride,        \
                                                  const uint8_t* ref, int32_t refStride,        \
                                                  int32_t width, int32_t height) {              \
    if (width != N || height != N) {                                                            \
      return CalResiSquareSum(src, srcStride, ref, refStride, width, height);                   \
    }                                                                                           \
    return ResiSquareSum<N>(src, srcStride, ref, refStride);                                    \
  }                                                                                             \
  void CalSquareSumAndSum##N##x##N##NeonAArch64(const uint8_t* src, int32_t stride,             \
                                                uint32_t* sum, uint32_t* sumSq, int32_t width,  \
                                                int32_t height) {                               \
    if (width != N || height != N) {                                                            \
      CalSquareSumAndSum(src, stride, sum, sumSq, width, height);                               \
      return;                                                                                   \
    }                                                                                           \
    SquareSumAndSum<N>(src, stride, sum, sumSq);                                                \
  }
QZE_DEFINE_SQUARE_SIZE(4)
QZE_DEFINE_SQUARE_SIZE(8)
QZE_DEFINE_SQUARE_SIZE(16)
QZE_DEFINE_SQUARE_SIZE(32)
QZE_DEFINE_SQUARE_SIZE(64)
#undef QZE_DEFINE_SQUARE_SIZE

uint32_t BilinearSadNeon(const uint8_t* ref, int32_t refStride, const uint8_t* src,
                         int32_t srcStride, int32_t width, int32_t height, int32_t mvx,
                         int32_t mvy) {
  if (width <= 0 || height <= 0) return 0;
  // Vectors are in quarter samples. The mask and the arithmetic shift below agree for negative
  // values: mvx = -3 gives fraction 1 and whole part -1, that is -1 + 1/4 = -3/4.
  const int32_t fx = mvx & 3;
  const int32_t fy = mvy & 3;
  const uint8_t* origin = ref + (mvy >> 2) * refStride + (mvx >> 2);
  const uint8x8_t wx0 = vdup_n_u8(static_cast<uint8_t>(4 - fx));
  const uint8x8_t wx1 = vdup_n_u8(static_cast<uint8_t>(fx));
  const uint16x8_t wy0 = vdupq_n_u16(static_cast<uint16_t>(4 - fy));
  const uint16x8_t wy1 = vdupq_n_u16(static_cast<uint16_t>(fy));
  // Splits the row into whole strips of 8 and a remainder of 0 to 7 columns: width 12 gives full =
  // 8 and rest = 4.
  const int32_t full = width & ~7;
  const int32_t rest = width - full;
  uint32x4_t total = vdupq_n_u32(0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* r0 = origin + y * refStride;
    // The row below is read even when fy is 0, and so is the column to the right when fx is 0. The
    // reference must therefore offer height + 1 rows of width + 1 samples from origin on.
    const uint8_t* r1 = r0 + refStride;
    const uint8_t* s = src + y * srcStride;
    uint16x8_t acc = vdupq_n_u16(0);  // at most 8 strips of 255 per lane
    for (int32_t x = 0; x < full; x += 8) {
      const uint8x8_t p = distortion_neon::Bilinear(vld1_u8(r0 + x), vld1_u8(r0 + x + 1),
                                                    vld1_u8(r1 + x), vld1_u8(r1 + x + 1), wx0,
                                                    wx1, wy0, wy1);
      acc = distortion_neon::AbsDiffAdd(acc, p, vld1_u8(s + x));
    }
    if (rest > 0) {
      // The partial strip reads the rest columns plus the one to their right
      // from each reference row, as the plain kernel does, and no more.
      uint8_t a[16] = {};
      // Sixteen bytes leave room for the 8-byte load that starts at index 1, which ends at index
      // 8. The copied part is at most 8 bytes, and the zeros behind it keep the other lanes
      // defined.
      uint8_t b[16] = {};
      uint8_t c[8] = {};
      std::memcpy(a, r0 + full, static_cast<size_t>(rest) + 1);
      std::memcpy(b, r1 + full, static_cast<size_t>(rest) + 1);
      std::memcpy(c, s + full, static_cast<size_t>(rest));
      const uint8x8_t p = distortion_neon::Bilinear(vld1_u8(a), vld1_u8(a + 1), vld1_u8(b),
                                                    vld1_u8(b + 1), wx0, wx1, wy0, wy1);
      // The mask is needed because lane rest of the interpolation still draws on the extra column
      // copied from the reference, while c holds zero there. Without it that lane would add a
      // false difference.
      const uint8x8_t d = vand_u8(vabd_u8(p, vld1_u8(c)), distortion_neon::FirstLanes(rest));
      acc = vaddw_u8(acc, d);
    }
    // Widening after each row means that the load on a 16-bit lane depends on the width alone, not
    // on the height.
    total = vpadalq_u16(total, acc);
  }
  return vaddvq_u32(total);
}

}  // namespace qze

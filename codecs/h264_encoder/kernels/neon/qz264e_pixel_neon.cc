// NEON block metrics of the encoder: SAD (one, three or four candidates),
// SATD, SA8D, SSD and the variance word. Each answers exactly what the plain
// kernel of its slot answers; the sums stay in 16-bit lanes only where they
// cannot overflow and are widened to 32 bits otherwise.
#include <cstring>

#include "codecs/h264_encoder/kernels/neon/qz264e_neon.h"
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qz264e {

namespace {

// acc + |a - b| in 16-bit lanes (one widening absolute-difference-and-add
// on ARM).
inline uint16x8_t AbsDiffAdd(uint16x8_t acc, uint8x8_t a, uint8x8_t b) { return vaddq_u16(acc, vabdl_u8(a, b)); }

// Two rows of four samples packed into one vector (row 0 in the low half).
inline uint8x8_t LoadRows4(const uint8_t* p, int32_t stride) {
  uint32_t a, b;
  std::memcpy(&a, p, 4);
  std::memcpy(&b, p + stride, 4);
  return vreinterpret_u8_u32(vset_lane_u32(b, vdup_n_u32(a), 1));
}

// Adds |a - b| over a W x H block into `acc` (W = 16 uses two accumulators).
template <int W, int H>
inline void SadAccumulate(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, uint16x8_t& lo,
                          uint16x8_t& hi) {
  if (W == 16) {
    for (int32_t y = 0; y < H; ++y, a += sa, b += sb) {
      const uint8x16_t va = vld1q_u8(a);
      const uint8x16_t vb = vld1q_u8(b);
      lo = AbsDiffAdd(lo, vget_low_u8(va), vget_low_u8(vb));
      hi = AbsDiffAdd(hi, vget_high_u8(va), vget_high_u8(vb));
    }
  } else if (W == 8) {
    for (int32_t y = 0; y < H; ++y, a += sa, b += sb) lo = AbsDiffAdd(lo, vld1_u8(a), vld1_u8(b));
  } else {
    for (int32_t y = 0; y < H; y += 2, a += 2 * sa, b += 2 * sb) {
      lo = AbsDiffAdd(lo, LoadRows4(a, sa), LoadRows4(b, sb));
    }
  }
}

// A 16-bit lane takes one difference per row (at most 16 x 255), and the
// two accumulators of a 16-wide block at most twice that.
inline int32_t SadReduce(uint16x8_t lo, uint16x8_t hi) {
  return static_cast<int32_t>(vaddlvq_u16(lo) + vaddlvq_u16(hi));
}

template <int W, int H>
int32_t Sad(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  uint16x8_t lo = vdupq_n_u16(0), hi = vdupq_n_u16(0);
  SadAccumulate<W, H>(a, sa, b, sb, lo, hi);
  return SadReduce(lo, hi);
}

// The source block (stride 16) against N candidates sharing one stride; each
// source row is loaded once for all candidates.
template <int W, int H, int N>
void SadMulti(const uint8_t* fenc, const uint8_t* const* ref, int32_t stride, int32_t* scores) {
  uint16x8_t lo[N], hi[N];
  for (int32_t k = 0; k < N; ++k) lo[k] = hi[k] = vdupq_n_u16(0);
  for (int32_t y = 0; y < H; y += (W == 4 ? 2 : 1)) {
    const uint8_t* src = fenc + y * FENC_STRIDE;
    const int32_t off = y * stride;
    if (W == 16) {
      const uint8x16_t s = vld1q_u8(src);
      for (int32_t k = 0; k < N; ++k) {
        const uint8x16_t r = vld1q_u8(ref[k] + off);
        lo[k] = AbsDiffAdd(lo[k], vget_low_u8(s), vget_low_u8(r));
        hi[k] = AbsDiffAdd(hi[k], vget_high_u8(s), vget_high_u8(r));
      }
    } else if (W == 8) {
      const uint8x8_t s = vld1_u8(src);
      for (int32_t k = 0; k < N; ++k) lo[k] = AbsDiffAdd(lo[k], s, vld1_u8(ref[k] + off));
    } else {
      const uint8x8_t s = LoadRows4(src, FENC_STRIDE);
      for (int32_t k = 0; k < N; ++k) lo[k] = AbsDiffAdd(lo[k], s, LoadRows4(ref[k] + off, stride));
    }
  }
  for (int32_t k = 0; k < N; ++k) scores[k] = SadReduce(lo[k], hi[k]);
}

template <int W, int H>
void SadX3(const uint8_t* fenc, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int32_t stride,
           int32_t scores[3]) {
  const uint8_t* const ref[3] = {p0, p1, p2};
  SadMulti<W, H, 3>(fenc, ref, stride, scores);
}

template <int W, int H>
void SadX4(const uint8_t* fenc, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
           int32_t stride, int32_t scores[4]) {
  const uint8_t* const ref[4] = {p0, p1, p2, p3};
  SadMulti<W, H, 4>(fenc, ref, stride, scores);
}

// Differences of one row of eight samples (or two rows of four, packed).
inline int16x8_t Diff8(uint8x8_t a, uint8x8_t b) { return vreinterpretq_s16_u16(vsubl_u8(a, b)); }

// Hadamard butterflies across four vectors, lane by lane.
inline void Hadamard4(int16x8_t& a0, int16x8_t& a1, int16x8_t& a2, int16x8_t& a3) {
  const int16x8_t t0 = vaddq_s16(a0, a1), t1 = vsubq_s16(a0, a1);
  const int16x8_t t2 = vaddq_s16(a2, a3), t3 = vsubq_s16(a2, a3);
  a0 = vaddq_s16(t0, t2);
  a1 = vaddq_s16(t1, t3);
  a2 = vsubq_s16(t0, t2);
  a3 = vsubq_s16(t1, t3);
}

// Transposes the 4x4 blocks held in the low and the high halves of four
// vectors.
inline void Transpose4x4Pairs(int16x8_t& a0, int16x8_t& a1, int16x8_t& a2, int16x8_t& a3) {
  const int16x8_t b0 = vtrn1q_s16(a0, a1), b1 = vtrn2q_s16(a0, a1);
  const int16x8_t b2 = vtrn1q_s16(a2, a3), b3 = vtrn2q_s16(a2, a3);
  a0 = vreinterpretq_s16_s32(vtrn1q_s32(vreinterpretq_s32_s16(b0), vreinterpretq_s32_s16(b2)));
  a2 = vreinterpretq_s16_s32(vtrn2q_s32(vreinterpretq_s32_s16(b0), vreinterpretq_s32_s16(b2)));
  a1 = vreinterpretq_s16_s32(vtrn1q_s32(vreinterpretq_s32_s16(b1), vreinterpretq_s32_s16(b3)));
  a3 = vreinterpretq_s16_s32(vtrn2q_s32(vreinterpretq_s32_s16(b1), vreinterpretq_s32_s16(b3)));
}

// Half the summed absolute 4x4 Hadamard coefficients of the two 4x4 blocks
// whose rows d0..d3 hold (left block in the low lanes, right in the high).
// The last butterfly is folded: |u + v| + |u - v| = 2 max(|u|, |v|).
inline uint16x8_t SatdPair(int16x8_t d0, int16x8_t d1, int16x8_t d2, int16x8_t d3) {
  Hadamard4(d0, d1, d2, d3);
  Transpose4x4Pairs(d0, d1, d2, d3);
  const int16x8_t t0 = vaddq_s16(d0, d1), t1 = vsubq_s16(d0, d1);
  const int16x8_t t2 = vaddq_s16(d2, d3), t3 = vsubq_s16(d2, d3);
  const uint16x8_t m0 = vmaxq_u16(vreinterpretq_u16_s16(vabsq_s16(t0)), vreinterpretq_u16_s16(vabsq_s16(t2)));
  const uint16x8_t m1 = vmaxq_u16(vreinterpretq_u16_s16(vabsq_s16(t1)), vreinterpretq_u16_s16(vabsq_s16(t3)));
  return vaddq_u16(m0, m1);
}

template <int W, int H>
int32_t Satd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  uint32x4_t acc = vdupq_n_u32(0);
  if (W == 4) {
    // Two 4x4 blocks stacked: row y of the upper one beside row y of the
    // lower one (the lower is all zero for 4x4).
    for (int32_t y = 0; y < H; y += 8) {
      int16x8_t d[4];
      for (int32_t r = 0; r < 4; ++r) {
        const uint8_t* pa = a + (y + r) * sa;
        const uint8_t* pb = b + (y + r) * sb;
        if (H >= 8) {
          d[r] = Diff8(LoadRows4(pa, 4 * sa), LoadRows4(pb, 4 * sb));
        } else {
          d[r] = vcombine_s16(vget_low_s16(Diff8(LoadRows4(pa, 0), LoadRows4(pb, 0))), vdup_n_s16(0));
        }
      }
      acc = vpadalq_u16(acc, SatdPair(d[0], d[1], d[2], d[3]));
    }
  } else {
    for (int32_t y = 0; y < H; y += 4) {
      for (int32_t x = 0; x < W; x += 8) {
        int16x8_t d[4];
        for (int32_t r = 0; r < 4; ++r) d[r] = Diff8(vld1_u8(a + (y + r) * sa + x), vld1_u8(b + (y + r) * sb + x));
        acc = vpadalq_u16(acc, SatdPair(d[0], d[1], d[2], d[3]));
      }
    }
  }
  return static_cast<int32_t>(vaddvq_u32(acc));
}

// One butterfly stage of span `step` across eight vectors.
inline void Butterfly8(int16x8_t v[8], int32_t step) {
  for (int32_t i = 0; i < 8; i += 2 * step) {
    for (int32_t j = i; j < i + step; ++j) {
      const int16x8_t u = v[j], w = v[j + step];
      v[j] = vaddq_s16(u, w);
      v[j + step] = vsubq_s16(u, w);
    }
  }
}

// Half the summed absolute 8x8 Hadamard coefficients of one tile (exact:
// the full sum is always even). Coefficients reach 64 x 255 and fit 16 bits.
inline uint32x4_t Sa8dTileHalf(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb, uint32x4_t acc) {
  int16x8_t v[8];
  for (int32_t y = 0; y < 8; ++y) v[y] = Diff8(vld1_u8(a + y * sa), vld1_u8(b + y * sb));
  Butterfly8(v, 1);
  Butterfly8(v, 2);
  Butterfly8(v, 4);
  rtc_neon::Transpose8x8(v);
  Butterfly8(v, 1);
  Butterfly8(v, 2);
  for (int32_t j = 0; j < 4; ++j) {
    const uint16x8_t m = vmaxq_u16(vreinterpretq_u16_s16(vabsq_s16(v[j])), vreinterpretq_u16_s16(vabsq_s16(v[j + 4])));
    acc = vpadalq_u16(acc, m);
  }
  return acc;
}

template <int W, int H>
int32_t Sa8d(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  uint32x4_t acc = vdupq_n_u32(0);
  for (int32_t y = 0; y < H; y += 8) {
    for (int32_t x = 0; x < W; x += 8) acc = Sa8dTileHalf(a + y * sa + x, sa, b + y * sb + x, sb, acc);
  }
  return static_cast<int32_t>((vaddvq_u32(acc) + 1) >> 1);
}

template <int W, int H>
int32_t Ssd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  int32x4_t acc = vdupq_n_s32(0);
  for (int32_t y = 0; y < H; y += (W == 4 ? 2 : 1)) {
    const uint8_t* pa = a + y * sa;
    const uint8_t* pb = b + y * sb;
    for (int32_t x = 0; x < W; x += 8) {
      const int16x8_t d =
          W == 4 ? Diff8(LoadRows4(pa, sa), LoadRows4(pb, sb)) : Diff8(vld1_u8(pa + x), vld1_u8(pb + x));
      acc = vmlal_s16(acc, vget_low_s16(d), vget_low_s16(d));
      acc = vmlal_s16(acc, vget_high_s16(d), vget_high_s16(d));
    }
  }
  return vaddvq_s32(acc);
}

// Sum in the low 32 bits, sum of squares in the high 32 bits. A 16-bit lane
// of the sum takes at most 2 x 16 samples (8160).
template <int W>
uint64_t Var(const uint8_t* pix, int32_t stride) {
  uint16x8_t sum = vdupq_n_u16(0);
  uint32x4_t sqr = vdupq_n_u32(0);
  for (int32_t y = 0; y < W; ++y, pix += stride) {
    for (int32_t x = 0; x < W; x += 8) {
      const uint8x8_t p = vld1_u8(pix + x);
      sum = vaddw_u8(sum, p);
      sqr = vpadalq_u16(sqr, vmull_u8(p, p));
    }
  }
  const uint32_t s = vaddlvq_u16(sum);
  const uint32_t q = vaddvq_u32(sqr);
  return s | (static_cast<uint64_t>(q) << 32);
}

}  // namespace

// The named members of each family, one per block size.
#define QZENC_PIXEL_MEMBERS(W, H)                                                                        \
  int32_t qzenc_pixel_sad_##W##x##H##_neon_arch64(const uint8_t* a, int32_t sa, const uint8_t* b,        \
                                                  int32_t sb) {                                          \
    return Sad<W, H>(a, sa, b, sb);                                                                      \
  }                                                                                                      \
  void qzenc_pixel_sad_x3_##W##x##H##_neon_arch64(const uint8_t* f, const uint8_t* p0, const uint8_t* p1, \
                                                  const uint8_t* p2, int32_t s, int32_t sc[3]) {         \
    SadX3<W, H>(f, p0, p1, p2, s, sc);                                                                   \
  }                                                                                                      \
  void qzenc_pixel_sad_x4_##W##x##H##_neon_arch64(const uint8_t* f, const uint8_t* p0, const uint8_t* p1, \
                                                  const uint8_t* p2, const uint8_t* p3, int32_t s,       \
                                                  int32_t sc[4]) {                                       \
    SadX4<W, H>(f, p0, p1, p2, p3, s, sc);                                                               \
  }                                                                                                      \
  int32_t qzenc_pixel_satd_##W##x##H##_neon_arch64(const uint8_t* a, int32_t sa, const uint8_t* b,       \
                                                   int32_t sb) {                                         \
    return Satd<W, H>(a, sa, b, sb);                                                                     \
  }                                                                                                      \
  int32_t qzenc_pixel_ssd_##W##x##H##_neon_arch64(const uint8_t* a, int32_t sa, const uint8_t* b,        \
                                                  int32_t sb) {                                          \
    return Ssd<W, H>(a, sa, b, sb);                                                                      \
  }

QZENC_PIXEL_MEMBERS(16, 16)
QZENC_PIXEL_MEMBERS(16, 8)
QZENC_PIXEL_MEMBERS(8, 16)
QZENC_PIXEL_MEMBERS(8, 8)
QZENC_PIXEL_MEMBERS(8, 4)
QZENC_PIXEL_MEMBERS(4, 8)
QZENC_PIXEL_MEMBERS(4, 4)
#undef QZENC_PIXEL_MEMBERS

int32_t qzenc_pixel_sa8d_8x8_neon_arch64(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Sa8d<8, 8>(a, sa, b, sb);
}
int32_t qzenc_pixel_sa8d_16x16_neon_arch64(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Sa8d<16, 16>(a, sa, b, sb);
}
uint64_t qzenc_pixel_var_8x8_neon_arch64(const uint8_t* pix, int32_t stride) { return Var<8>(pix, stride); }
uint64_t qzenc_pixel_var_16x16_neon_arch64(const uint8_t* pix, int32_t stride) { return Var<16>(pix, stride); }

void armneon_InitPixelFxn_arch64(KernelFxnTable* t, uint32_t /*cpu*/) {
  PixelFxn& p = t->pixel;
#define QZENC_FILL7(slot, family)                                 \
  p.slot[PIXEL_16x16] = qzenc_pixel_##family##_16x16_neon_arch64; \
  p.slot[PIXEL_16x8] = qzenc_pixel_##family##_16x8_neon_arch64;   \
  p.slot[PIXEL_8x16] = qzenc_pixel_##family##_8x16_neon_arch64;   \
  p.slot[PIXEL_8x8] = qzenc_pixel_##family##_8x8_neon_arch64;     \
  p.slot[PIXEL_8x4] = qzenc_pixel_##family##_8x4_neon_arch64;     \
  p.slot[PIXEL_4x8] = qzenc_pixel_##family##_4x8_neon_arch64;     \
  p.slot[PIXEL_4x4] = qzenc_pixel_##family##_4x4_neon_arch64;
  QZENC_FILL7(sad, sad)
  QZENC_FILL7(sad_alt, sad)
  QZENC_FILL7(sad_x3, sad_x3)
  QZENC_FILL7(sad_x4, sad_x4)
  QZENC_FILL7(satd, satd)
  QZENC_FILL7(ssd, ssd)
#undef QZENC_FILL7
  p.sa8d[PIXEL_16x16] = qzenc_pixel_sa8d_16x16_neon_arch64;
  p.sa8d[PIXEL_8x8] = qzenc_pixel_sa8d_8x8_neon_arch64;
  p.var[0] = qzenc_pixel_var_16x16_neon_arch64;
  p.var[1] = qzenc_pixel_var_8x8_neon_arch64;
}

}  // namespace qz264e

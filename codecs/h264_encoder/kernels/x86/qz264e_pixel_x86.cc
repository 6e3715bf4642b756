// x86 block metrics of the H.264 encoder: SAD, SSD, SATD and SA8D with their
// multi-candidate forms, on SSE2.
//
// SAD sums with psadbw. SSD widens the differences to 16 bits and squares
// them with pmaddwd (a 16x16 block sums to at most 16.6 million). The
// Hadamard metrics keep the differences in 16-bit lanes: a 4x4 transform of
// differences within +-255 stays within +-4,080 and an 8x8 one within
// +-16,320, so nothing wraps. Every coefficient of a 4x4 Hadamard transform
// has the parity of the sum of its inputs, so a 4x4 SAT is always even and
// halving each unit (as the plain kernels do) equals halving the total.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {
// Named apart from the plain kernels' helpers, which may share a unity batch.
namespace pixel_sse2 {

inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load4(const uint8_t* p) {
  int32_t v;
  __builtin_memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
// Two rows of eight samples in one vector.
inline __m128i Load8x2(const uint8_t* p, int32_t stride) {
  return _mm_unpacklo_epi64(Load8(p), Load8(p + stride));
}
// Four rows of four samples in one vector.
inline __m128i Load4x4(const uint8_t* p, int32_t stride) {
  const __m128i a = _mm_unpacklo_epi32(Load4(p), Load4(p + stride));
  const __m128i b = _mm_unpacklo_epi32(Load4(p + 2 * stride), Load4(p + 3 * stride));
  return _mm_unpacklo_epi64(a, b);
}

inline int32_t SumSad(__m128i acc) {
  return _mm_cvtsi128_si32(_mm_add_epi32(acc, _mm_unpackhi_epi64(acc, acc)));
}

inline int32_t SumEpi32(__m128i acc) {
  acc = _mm_add_epi32(acc, _mm_unpackhi_epi64(acc, acc));
  acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x55));
  return _mm_cvtsi128_si32(acc);
}

template <int W, int H>
inline int32_t SadSse2(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i acc = _mm_setzero_si128();
  if (W == 16) {
    for (int32_t y = 0; y < H; ++y, a += sa, b += sb) acc = _mm_add_epi64(acc, _mm_sad_epu8(Load16(a), Load16(b)));
  } else if (W == 8) {
    for (int32_t y = 0; y < H; y += 2, a += 2 * sa, b += 2 * sb) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(Load8x2(a, sa), Load8x2(b, sb)));
    }
  } else {
    for (int32_t y = 0; y < H; y += 4, a += 4 * sa, b += 4 * sb) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(Load4x4(a, sa), Load4x4(b, sb)));
    }
  }
  return SumSad(acc);
}

// Squared differences of 16 bytes, as four 32-bit partial sums.
inline __m128i SqDiff16(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
  const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
  return _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
}

template <int W, int H>
inline int32_t SsdSse2(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i acc = _mm_setzero_si128();
  if (W == 16) {
    for (int32_t y = 0; y < H; ++y, a += sa, b += sb) acc = _mm_add_epi32(acc, SqDiff16(Load16(a), Load16(b)));
  } else if (W == 8) {
    for (int32_t y = 0; y < H; y += 2, a += 2 * sa, b += 2 * sb) {
      acc = _mm_add_epi32(acc, SqDiff16(Load8x2(a, sa), Load8x2(b, sb)));
    }
  } else {
    for (int32_t y = 0; y < H; y += 4, a += 4 * sa, b += 4 * sb) {
      acc = _mm_add_epi32(acc, SqDiff16(Load4x4(a, sa), Load4x4(b, sb)));
    }
  }
  return SumEpi32(acc);
}

inline __m128i Diff8(__m128i a, __m128i b) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_sub_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
}

inline void Hadamard4(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3) {
  const __m128i t0 = _mm_add_epi16(x0, x1);
  const __m128i t1 = _mm_sub_epi16(x0, x1);
  const __m128i t2 = _mm_add_epi16(x2, x3);
  const __m128i t3 = _mm_sub_epi16(x2, x3);
  x0 = _mm_add_epi16(t0, t2);
  x1 = _mm_add_epi16(t1, t3);
  x2 = _mm_sub_epi16(t0, t2);
  x3 = _mm_sub_epi16(t1, t3);
}

// Transposes the 4x4 block in each half of r0..r3 (rows in, columns out).
inline void Transpose4x4Pair(__m128i& r0, __m128i& r1, __m128i& r2, __m128i& r3) {
  const __m128i t0 = _mm_unpacklo_epi16(r0, r1);
  const __m128i t1 = _mm_unpacklo_epi16(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi16(r0, r1);
  const __m128i t3 = _mm_unpackhi_epi16(r2, r3);
  const __m128i a01 = _mm_unpacklo_epi32(t0, t1);
  const __m128i a23 = _mm_unpackhi_epi32(t0, t1);
  const __m128i b01 = _mm_unpacklo_epi32(t2, t3);
  const __m128i b23 = _mm_unpackhi_epi32(t2, t3);
  r0 = _mm_unpacklo_epi64(a01, b01);
  r1 = _mm_unpackhi_epi64(a01, b01);
  r2 = _mm_unpacklo_epi64(a23, b23);
  r3 = _mm_unpackhi_epi64(a23, b23);
}

inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

// Summed absolute 4x4 Hadamard coefficients of the two 4x4 blocks held in
// the halves of four difference rows, as four 32-bit partial sums.
inline __m128i Sat4x4Pair(__m128i d0, __m128i d1, __m128i d2, __m128i d3) {
  Hadamard4(d0, d1, d2, d3);
  Transpose4x4Pair(d0, d1, d2, d3);
  Hadamard4(d0, d1, d2, d3);
  const __m128i s = _mm_add_epi16(_mm_add_epi16(Abs16(d0), Abs16(d1)), _mm_add_epi16(Abs16(d2), Abs16(d3)));
  return _mm_madd_epi16(s, _mm_set1_epi16(1));
}

inline __m128i Sat8x4(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Sat4x4Pair(Diff8(Load8(a), Load8(b)), Diff8(Load8(a + sa), Load8(b + sb)),
                    Diff8(Load8(a + 2 * sa), Load8(b + 2 * sb)), Diff8(Load8(a + 3 * sa), Load8(b + 3 * sb)));
}

// Rows of two 4x4 blocks, one above the other, side by side in the halves.
inline __m128i Sat4x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i d[4];
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i x = _mm_unpacklo_epi32(Load4(a + i * sa), Load4(a + (i + 4) * sa));
    const __m128i y = _mm_unpacklo_epi32(Load4(b + i * sb), Load4(b + (i + 4) * sb));
    d[i] = Diff8(x, y);
  }
  return Sat4x4Pair(d[0], d[1], d[2], d[3]);
}

template <int W, int H>
inline int32_t SatdSse2(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i acc = _mm_setzero_si128();
  if (W == 4) {
    if (H == 8) {
      acc = Sat4x8(a, sa, b, sb);
    } else {
      acc = Sat4x4Pair(Diff8(Load4(a), Load4(b)), Diff8(Load4(a + sa), Load4(b + sb)),
                       Diff8(Load4(a + 2 * sa), Load4(b + 2 * sb)), Diff8(Load4(a + 3 * sa), Load4(b + 3 * sb)));
    }
  } else {
    for (int32_t y = 0; y < H; y += 4) {
      for (int32_t x = 0; x < W; x += 8) acc = _mm_add_epi32(acc, Sat8x4(a + y * sa + x, sa, b + y * sb + x, sb));
    }
  }
  return SumEpi32(acc) >> 1;
}

// Summed absolute 8x8 Hadamard coefficients of one tile, as 32-bit partials.
inline __m128i Sa8dTileSse2(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i d[8];
  for (int32_t i = 0; i < 8; ++i) d[i] = Diff8(Load8(a + i * sa), Load8(b + i * sb));
  // Vertical transform: lanes are columns.
  Hadamard4(d[0], d[1], d[2], d[3]);
  Hadamard4(d[4], d[5], d[6], d[7]);
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i u = d[i];
    d[i] = _mm_add_epi16(u, d[i + 4]);
    d[i + 4] = _mm_sub_epi16(u, d[i + 4]);
  }
  // Transpose the 8x8 tile, then the horizontal transform the same way.
  const __m128i t0 = _mm_unpacklo_epi16(d[0], d[1]), t1 = _mm_unpackhi_epi16(d[0], d[1]);
  const __m128i t2 = _mm_unpacklo_epi16(d[2], d[3]), t3 = _mm_unpackhi_epi16(d[2], d[3]);
  const __m128i t4 = _mm_unpacklo_epi16(d[4], d[5]), t5 = _mm_unpackhi_epi16(d[4], d[5]);
  const __m128i t6 = _mm_unpacklo_epi16(d[6], d[7]), t7 = _mm_unpackhi_epi16(d[6], d[7]);
  const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
  const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
  const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
  const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
  d[0] = _mm_unpacklo_epi64(u0, u4);
  d[1] = _mm_unpackhi_epi64(u0, u4);
  d[2] = _mm_unpacklo_epi64(u1, u5);
  d[3] = _mm_unpackhi_epi64(u1, u5);
  d[4] = _mm_unpacklo_epi64(u2, u6);
  d[5] = _mm_unpackhi_epi64(u2, u6);
  d[6] = _mm_unpacklo_epi64(u3, u7);
  d[7] = _mm_unpackhi_epi64(u3, u7);
  Hadamard4(d[0], d[1], d[2], d[3]);
  Hadamard4(d[4], d[5], d[6], d[7]);
  __m128i s = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  for (int32_t i = 0; i < 4; ++i) {
    const __m128i p = Abs16(_mm_add_epi16(d[i], d[i + 4]));
    const __m128i q = Abs16(_mm_sub_epi16(d[i], d[i + 4]));
    // Each absolute value is at most 16,320: widen before adding pairs.
    s = _mm_add_epi32(s, _mm_add_epi32(_mm_madd_epi16(p, one), _mm_madd_epi16(q, one)));
  }
  return s;
}

template <int W, int H>
inline int32_t Sa8dSse2(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < H; y += 8) {
    for (int32_t x = 0; x < W; x += 8) acc = _mm_add_epi32(acc, Sa8dTileSse2(a + y * sa + x, sa, b + y * sb + x, sb));
  }
  return (SumEpi32(acc) + 2) >> 2;
}

template <int W, int H>
int32_t Sad(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SadSse2<W, H>(a, sa, b, sb);
}
template <int W, int H>
int32_t Ssd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SsdSse2<W, H>(a, sa, b, sb);
}
template <int W, int H>
int32_t Satd(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return SatdSse2<W, H>(a, sa, b, sb);
}
template <int W, int H>
int32_t Sa8d(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Sa8dSse2<W, H>(a, sa, b, sb);
}

template <int W, int H, int32_t (*F)(const uint8_t*, int32_t, const uint8_t*, int32_t)>
void Multi3(const uint8_t* fenc, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int32_t stride,
            int32_t scores[3]) {
  scores[0] = F(fenc, FENC_STRIDE, p0, stride);
  scores[1] = F(fenc, FENC_STRIDE, p1, stride);
  scores[2] = F(fenc, FENC_STRIDE, p2, stride);
}

template <int W, int H, int32_t (*F)(const uint8_t*, int32_t, const uint8_t*, int32_t)>
void Multi4(const uint8_t* fenc, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, const uint8_t* p3,
            int32_t stride, int32_t scores[4]) {
  scores[0] = F(fenc, FENC_STRIDE, p0, stride);
  scores[1] = F(fenc, FENC_STRIDE, p1, stride);
  scores[2] = F(fenc, FENC_STRIDE, p2, stride);
  scores[3] = F(fenc, FENC_STRIDE, p3, stride);
}

template <int W, int H>
void FillSize(PixelFxn& p, int32_t slot) {
  p.sad[slot] = Sad<W, H>;
  p.sad_alt[slot] = Sad<W, H>;
  p.ssd[slot] = Ssd<W, H>;
  p.satd[slot] = Satd<W, H>;
  p.sad_x3[slot] = Multi3<W, H, Sad<W, H>>;
  p.sad_x4[slot] = Multi4<W, H, Sad<W, H>>;
  p.satd_x3[slot] = Multi3<W, H, Satd<W, H>>;
  p.satd_x4[slot] = Multi4<W, H, Satd<W, H>>;
}

}  // namespace pixel_sse2
}  // namespace

void PixelFillX86Sse2(PixelFxn* p) {
  using namespace pixel_sse2;
  FillSize<16, 16>(*p, PIXEL_16x16);
  FillSize<16, 8>(*p, PIXEL_16x8);
  FillSize<8, 16>(*p, PIXEL_8x16);
  FillSize<8, 8>(*p, PIXEL_8x8);
  FillSize<8, 4>(*p, PIXEL_8x4);
  FillSize<4, 8>(*p, PIXEL_4x8);
  FillSize<4, 4>(*p, PIXEL_4x4);
  p->sa8d[PIXEL_16x16] = Sa8d<16, 16>;
  p->sa8d[PIXEL_16x8] = Sa8d<16, 8>;
  p->sa8d[PIXEL_8x16] = Sa8d<8, 16>;
  p->sa8d[PIXEL_8x8] = Sa8d<8, 8>;
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

// SSE2 distortion kernels (see distortion_sse2.h). Sums stay exact: SAD
// accumulates in 64-bit lanes, the Hadamard transform of an 8x8 difference
// block stays within 16 bits (at most 64 x 255 in magnitude) and squared
// differences are summed in 32-bit lanes, as the plain kernels sum them.
#include "codecs/screen_encoder/kernels/x86/distortion_sse2.h"

#include <cstring>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Reads exactly four bytes at any alignment and leaves the other twelve zero, so they cancel in a
// SAD or a difference.
inline __m128i DistLoad4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof(v));
  return _mm_cvtsi32_si128(v);
}
inline __m128i DistLoad8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i DistLoad16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Adds the two 64-bit partial sums that _mm_sad_epu8 produces, taking the low 32 bits of each. A
// 64x64 block totals at most 4096 x 255 = 1044480, far below that limit.
inline uint32_t DistSum64x2(__m128i v) {
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
}
// Folds the upper two lanes onto the lower two, then lane 1 onto lane 0, which then holds the
// total of all four.
inline uint32_t DistSum32x4(__m128i v) {
  v = _mm_add_epi32(v, _mm_srli_si128(v, 8));
  v = _mm_add_epi32(v, _mm_srli_si128(v, 4));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(v));
}

// Two 8-sample rows in one register.
inline __m128i DistLoad8x2(const uint8_t* p, int32_t stride) {
  // The first row fills the low half and the second the high half, so one _mm_sad_epu8 yields a
  // separate sum for each row.
  return _mm_unpacklo_epi64(DistLoad8(p), DistLoad8(p + stride));
}

// W has to be 4, 8 or a multiple of 16, since the last branch reads 16 samples per step. The tests
// on W are plain ifs on a constant, so each branch must compile for every W even where it is not
// taken. A height of zero or less runs no loop and gives 0.
template <int32_t W>
uint32_t SadOfWidth(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    int32_t height) {
  __m128i acc = _mm_setzero_si128();
  int32_t y = 0;
  if (W == 8) {
    // Narrow blocks (most of the integer search's candidates): two rows per
    // sum of absolute differences.
    for (; y + 2 <= height; y += 2) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(DistLoad8x2(src, srcStride), DistLoad8x2(ref, refStride)));
      src += 2 * srcStride;
      ref += 2 * refStride;
    }
  }
  // y carries on from the paired loop: an 8x5 block has rows 0 to 3 done in two pairs and row 4
  // done here. For the other widths this loop starts at row 0 and does the whole block.
  for (; y < height; ++y) {
    if (W == 4) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(DistLoad4(src), DistLoad4(ref)));
    } else if (W == 8) {
      acc = _mm_add_epi64(acc, _mm_sad_epu8(DistLoad8(src), DistLoad8(ref)));
    } else {
      for (int32_t x = 0; x < W; x += 16) {
        acc = _mm_add_epi64(acc, _mm_sad_epu8(DistLoad16(src + x), DistLoad16(ref + x)));
      }
    }
    src += srcStride;
    ref += refStride;
  }
  return DistSum64x2(acc);
}

// Eight differences of one row as signed 16-bit lanes.
inline __m128i DiffRow8(const uint8_t* s, const uint8_t* r) {
  // Zero extension before subtracting keeps the full range of -255 to 255, which 8-bit lanes could
  // not hold.
  const __m128i zero = _mm_setzero_si128();
  return _mm_sub_epi16(_mm_unpacklo_epi8(DistLoad8(s), zero), _mm_unpacklo_epi8(DistLoad8(r), zero));
}

// The 8-point Hadamard butterflies between whole rows (spans 4, 2, 1), the
// network of the plain kernel.
inline void RowButterfliesSse2(__m128i* m) {
  // Each span doubles the largest possible magnitude: 255 grows to 510, 1020 and 2040 in one call,
  // and a second call after the transpose takes it to 16320, still below 32767. A third call on
  // the same data could overflow.
  for (int32_t span = 4; span >= 1; span >>= 1) {
    for (int32_t base = 0; base < 8; base += 2 * span) {
      for (int32_t k = base; k < base + span; ++k) {
        // Both inputs are copied first because the sum overwrites m[k] before the difference is
        // taken.
        const __m128i a = m[k];
        const __m128i b = m[k + span];
        m[k] = _mm_add_epi16(a, b);
        m[k + span] = _mm_sub_epi16(a, b);
      }
    }
  }
}

// Transposes in place by interleaving 16-, 32- and then 64-bit units. Following lane 0 of every
// row: a0 starts with rows 0 and 1, b0 with rows 0 to 3, b4 with rows 4 to 7, and joining the low
// halves of b0 and b4 makes the new m[0]. The pairing order matters; swapping two operands would
// misplace lanes.
inline void Transpose8x8S16(__m128i* m) {
  const __m128i a0 = _mm_unpacklo_epi16(m[0], m[1]);
  const __m128i a1 = _mm_unpackhi_epi16(m[0], m[1]);
  const __m128i a2 = _mm_unpacklo_epi16(m[2], m[3]);
  const __m128i a3 = _mm_unpackhi_epi16(m[2], m[3]);
  const __m128i a4 = _mm_unpacklo_epi16(m[4], m[5]);
  const __m128i a5 = _mm_unpackhi_epi16(m[4], m[5]);
  const __m128i a6 = _mm_unpacklo_epi16(m[6], m[7]);
  const __m128i a7 = _mm_unpackhi_epi16(m[6], m[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
  const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
  const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
  const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
  const __m128i b7 = _mm_unpackhi_epi32(a5, a7);
  m[0] = _mm_unpacklo_epi64(b0, b4);
  m[1] = _mm_unpackhi_epi64(b0, b4);
  m[2] = _mm_unpacklo_epi64(b1, b5);
  m[3] = _mm_unpackhi_epi64(b1, b5);
  m[4] = _mm_unpacklo_epi64(b2, b6);
  m[5] = _mm_unpackhi_epi64(b2, b6);
  m[6] = _mm_unpacklo_epi64(b3, b7);
  m[7] = _mm_unpackhi_epi64(b3, b7);
}

// Columns, transpose, columns: the whole 2-D transform, as the plain kernel
// computes it; the sum of magnitudes is rounded the same way.
uint32_t Satd8x8Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  __m128i m[8];
  for (int32_t y = 0; y < 8; ++y) m[y] = DiffRow8(src + y * srcStride, ref + y * refStride);
  RowButterfliesSse2(m);
  Transpose8x8S16(m);
  // The result stays transposed, as the sum of magnitudes does not depend on the order of the
  // coefficients.
  RowButterfliesSse2(m);
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < 8; ++y) {
    // SSE2 has no 16-bit absolute value, so the larger of v and -v stands in for it. That would
    // fail for -32768 alone, which the 16320 bound rules out.
    const __m128i magnitude = _mm_max_epi16(m[y], _mm_sub_epi16(zero, m[y]));
    // Multiplying by ones adds neighbouring magnitudes into 32-bit lanes, since the total of a
    // block can exceed 16 bits.
    acc = _mm_add_epi32(acc, _mm_madd_epi16(magnitude, ones));
  }
  // Divides by four, rounding to nearest. If all 64 differences are 1, a single coefficient of 64
  // remains and the result is (64 + 2) >> 2 = 16.
  return (DistSum32x4(acc) + 2) >> 2;
}

// Sums the squared differences of an N x N block, with N being 4, 8 or a multiple of 16. At N 64
// the total is at most 4096 x 65025 = 266342400, so neither the lanes nor the final fold overflow.
template <int32_t N>
uint32_t SquareSumOfSize(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                         int32_t refStride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < N; ++y) {
    if (N == 4) {
      // The upper four lanes are zero in both operands, so they square to zero and do not disturb
      // the sum.
      const __m128i d = _mm_sub_epi16(_mm_unpacklo_epi8(DistLoad4(src), zero),
                                      _mm_unpacklo_epi8(DistLoad4(ref), zero));
      acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
    } else if (N == 8) {
      const __m128i d = DiffRow8(src, ref);
      acc = _mm_add_epi32(acc, _mm_madd_epi16(d, d));
    } else {
      for (int32_t x = 0; x < N; x += 16) {
        const __m128i s = DistLoad16(src + x);
        const __m128i r = DistLoad16(ref + x);
        // One 16-sample load is widened in two halves, because sixteen 16-bit differences need two
        // registers.
        const __m128i lo = _mm_sub_epi16(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(r, zero));
        const __m128i hi = _mm_sub_epi16(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(r, zero));
        acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi)));
      }
    }
    src += srcStride;
    ref += refStride;
  }
  return DistSum32x4(acc);
}

}  // namespace

// Defines one SAD entry per fixed width, with the height left free. The template ignores the width
// argument, so a call whose width differs from W must be sent to the plain kernel, or the wrong
// number of columns would be summed.
#define QZE_SAD_SSE2(W)                                                                         \
  uint32_t CalSad##W##xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,         \
                             int32_t refStride, int32_t width, int32_t height) {                \
    if (width != (W)) return CalSad(src, srcStride, ref, refStride, width, height);             \
    return SadOfWidth<W>(src, srcStride, ref, refStride, height);                               \
  }
QZE_SAD_SSE2(4)
QZE_SAD_SSE2(8)
QZE_SAD_SSE2(16)
QZE_SAD_SSE2(32)
QZE_SAD_SSE2(64)
#undef QZE_SAD_SSE2

uint32_t CalSatdSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height) {
  // Sides of 0 to 4 go to the plain kernel, as an 8x8 transform would read past them. The unsigned
  // casts turn a negative side into a huge number, which passes this test; the loops below then do
  // no work and the result is 0.
  if (static_cast<uint32_t>(width) < 5 || static_cast<uint32_t>(height) < 5) {
    return CalSatd(src, srcStride, ref, refStride, width, height);
  }
  uint32_t sum = 0;
  for (int32_t y = 0; y < height; y += 8) {
    for (int32_t x = 0; x < width; x += 8) {
      // Each 8x8 tile is rounded before it is added, so rounding the total once instead could
      // change the result.
      sum += Satd8x8Sse2(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
    }
  }
  return sum;
}

// Both sides are checked because the template takes neither: N alone sets how many rows and
// columns it reads. An 8x16 block, for example, goes to the plain kernel even through the 8x8
// entry.
#define QZE_SQUARE_SUM_SSE2(N)                                                                  \
  uint32_t CalResiSquareSum##N##x##N##Sse2(const uint8_t* src, int32_t srcStride,               \
                                           const uint8_t* ref, int32_t refStride,              \
                                           int32_t width, int32_t height) {                     \
    if (width != (N) || height != (N)) {                                                        \
      return CalResiSquareSum(src, srcStride, ref, refStride, width, height);                   \
    }                                                                                           \
    return SquareSumOfSize<N>(src, srcStride, ref, refStride);                                  \
  }
QZE_SQUARE_SUM_SSE2(4)
QZE_SQUARE_SUM_SSE2(8)
QZE_SQUARE_SUM_SSE2(16)
QZE_SQUARE_SUM_SSE2(32)
QZE_SQUARE_SUM_SSE2(64)
#undef QZE_SQUARE_SUM_SSE2

#else  // !RTC_SIMD_X86: the x86 row holds the plain kernels.

#define QZE_SAD_PLAIN(W)                                                                        \
  uint32_t CalSad##W##xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,         \
                             int32_t refStride, int32_t width, int32_t height) {                \
    return CalSad(src, srcStride, ref, refStride, width, height);                               \
  }
QZE_SAD_PLAIN(4)
QZE_SAD_PLAIN(8)
QZE_SAD_PLAIN(16)
QZE_SAD_PLAIN(32)
QZE_SAD_PLAIN(64)
#undef QZE_SAD_PLAIN

uint32_t CalSatdSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height) {
  // Forwards blocks of every shape, with no size test, since there is no vector path to choose
  // here.
  return CalSatd(src, srcStride, ref, refStride, width, height);
}

// Defines the same five entry names as the SSE2 branch, so code that refers to them builds either
// way; N shapes just the name and the plain kernel works from width and height.
#define QZE_SQUARE_SUM_PLAIN(N)                                                                 \
  uint32_t CalResiSquareSum##N##x##N##Sse2(const uint8_t* src, int32_t srcStride,               \
                                           const uint8_t* ref, int32_t refStride,              \
                                           int32_t width, int32_t height) {                     \
    return CalResiSquareSum(src, srcStride, ref, refStride, width, height);                     \
  }
QZE_SQUARE_SUM_PLAIN(4)
QZE_SQUARE_SUM_PLAIN(8)
QZE_SQUARE_SUM_PLAIN(16)
QZE_SQUARE_SUM_PLAIN(32)
QZE_SQUARE_SUM_PLAIN(64)
#undef QZE_SQUARE_SUM_PLAIN

#endif  // RTC_SIMD_X86

}  // namespace qze

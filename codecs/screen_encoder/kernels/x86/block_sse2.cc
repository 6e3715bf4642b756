// SSE2 sample-wise block kernels (see block_sse2.h). Eight samples per
// step widened to 16 bits (four for 4-wide blocks); the reconstruction
// adds with 16-bit saturation, which keeps the side of [0, 255] a sum
// falls on, so the final pack clips exactly as the plain kernel does.
#include "codecs/screen_encoder/kernels/x86/block_sse2.h"

#include <cstring>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// The widths the vector loops can cover in whole steps: 4 as one four-sample step, the others as
// multiples of 8, and from 16 up as multiples of 16, which the copy relies on. Zero, negative and
// in-between widths such as 12 fail here and go to the plain kernel.
inline bool BlockWidth(int32_t w) { return w == 4 || w == 8 || w == 16 || w == 32 || w == 64; }

inline __m128i BlockLoad4(const uint8_t* p) {
  int32_t v;
  // Going through memcpy reads exactly four bytes at any alignment; the remaining twelve bytes of
  // the register come out zero.
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
// Takes a void pointer because it loads either eight samples or, for 4-wide blocks, four 16-bit
// residuals.
inline __m128i BlockLoad8(const void* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i BlockLoad16(const void* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Eight (four for w 4) samples widened to 16 bits.
inline __m128i Widen(const uint8_t* p, int32_t w) {
  // Interleaving with zero bytes extends without sign, so sample 200 becomes 200 and not -56. For
  // w 4 the upper four lanes are zero, so they add nothing to the sums of the variance.
  return _mm_unpacklo_epi8(w == 4 ? BlockLoad4(p) : BlockLoad8(p), _mm_setzero_si128());
}

}  // namespace

void CopyPixelSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                   int32_t height) {
  if (!BlockWidth(width)) {
    CopyPixel(src, srcStride, dst, dstStride, width, height);
    return;
  }
  for (int32_t y = 0; y < height; ++y, src += srcStride, dst += dstStride) {
    if (width == 4) {
      std::memcpy(dst, src, 4);
    } else if (width == 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), BlockLoad8(src));
    } else {
      // Just 16, 32 and 64 reach this branch, so steps of 16 end exactly at the block's edge.
      for (int32_t x = 0; x < width; x += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), BlockLoad16(src + x));
      }
    }
  }
}

// dstStride counts int16_t elements, not bytes. Each difference lies in [-255, 255], so the 16-bit
// subtraction cannot wrap.
void SubPixelSse2(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int16_t* dst,
                  int32_t dstStride, int32_t width, int32_t height) {
  if (!BlockWidth(width)) {
    SubPixel(a, aStride, b, bStride, dst, dstStride, width, height);
    return;
  }
  const int32_t step = width == 4 ? 4 : 8;
  for (int32_t y = 0; y < height; ++y, a += aStride, b += bStride, dst += dstStride) {
    for (int32_t x = 0; x < width; x += step) {
      const __m128i d = _mm_sub_epi16(Widen(a + x, width), Widen(b + x, width));
      // Four differences take eight bytes; a full 16-byte store would overwrite what follows the
      // block in its row.
      if (step == 4) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), d);
      } else {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), d);
      }
    }
  }
}

void AddPixelSse2(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride, uint8_t* dst,
                  int32_t dstStride, int32_t width, int32_t height) {
  if (!BlockWidth(width)) {
    AddPixel(pred, predStride, resi, resiStride, dst, dstStride, width, height);
    return;
  }
  const int32_t step = width == 4 ? 4 : 8;
  for (int32_t y = 0; y < height; ++y, pred += predStride, resi += resiStride, dst += dstStride) {
    for (int32_t x = 0; x < width; x += step) {
      // A 4-wide row has just four residuals, so eight bytes are read instead of sixteen.
      const __m128i r = step == 4 ? BlockLoad8(resi + x) : BlockLoad16(resi + x);
      // With prediction 200 and residual 32767 the sum saturates at 32767 and packs to 255; a
      // wrapping add would give -32569 and pack to 0. Prediction 10 with residual -20 gives -10,
      // which packs to 0.
      const __m128i v = _mm_packus_epi16(_mm_adds_epi16(Widen(pred + x, width), r), _mm_setzero_si128());
      if (step == 4) {
        const int32_t out = _mm_cvtsi128_si32(v);
        std::memcpy(dst + x, &out, 4);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), v);
      }
    }
  }
}

uint32_t CalVarianceSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                         uint32_t* sse, int32_t width, int32_t height) {
  // The height limit keeps the lane bounds given below true, and turning away empty blocks keeps
  // the division by width * height from meeting zero.
  if (width <= 0 || height <= 0 || !BlockWidth(width) || height > 64) {
    return CalVariance(src, srcStride, ref, refStride, sse, width, height);
  }
  // Per 32-bit lane at most 64 x 64 / 4 pairs of squares below 2^16 each,
  // and of differences of at most 255: no lane overflows.
  const int32_t step = width == 4 ? 4 : 8;
  __m128i squares = _mm_setzero_si128();
  __m128i sums = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(1);
  for (int32_t y = 0; y < height; ++y, src += srcStride, ref += refStride) {
    for (int32_t x = 0; x < width; x += step) {
      const __m128i d = _mm_sub_epi16(Widen(src + x, width), Widen(ref + x, width));
      // madd squares the eight differences and adds neighbours, giving four 32-bit sums. With ones
      // as the second factor it instead adds neighbouring signed differences, so opposite signs
      // cancel in sums.
      squares = _mm_add_epi32(squares, _mm_madd_epi16(d, d));
      sums = _mm_add_epi32(sums, _mm_madd_epi16(d, ones));
    }
  }
  // Two folds bring the four lanes into lane 0: first the upper half onto the lower, then lane 1
  // onto lane 0. For 64x64 the total is at most 4096 x 65025 = 266342400, still within 32 bits.
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 8));
  squares = _mm_add_epi32(squares, _mm_srli_si128(squares, 4));
  sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 8));
  sums = _mm_add_epi32(sums, _mm_srli_si128(sums, 4));
  const uint32_t energy = static_cast<uint32_t>(_mm_cvtsi128_si32(squares));
  const int32_t sum = _mm_cvtsi128_si32(sums);
  *sse = energy;
  // The sum can reach 4096 x 255 = 1044480 in magnitude, whose square needs more than 32 bits.
  const uint64_t square = static_cast<uint64_t>(static_cast<int64_t>(sum) * sum);
  const uint64_t mean2 = square / static_cast<uint64_t>(width * height);
  // The squared sum over the sample count is at most the energy, so this cannot go below zero. A
  // 4x4 block with eight differences of 1 and eight of 2 has energy 40 and sum 24: 576 / 16 = 36,
  // and the result is 4.
  return energy - static_cast<uint32_t>(mean2);
}

#else

// Without RTC_SIMD_X86 the same four signatures forward their arguments unchanged, so callers need
// no condition of their own.
void CopyPixelSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, int32_t width,
                   int32_t height) {
  CopyPixel(src, srcStride, dst, dstStride, width, height);
}
void SubPixelSse2(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int16_t* dst,
                  int32_t dstStride, int32_t width, int32_t height) {
  SubPixel(a, aStride, b, bStride, dst, dstStride, width, height);
}
void AddPixelSse2(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride, uint8_t* dst,
                  int32_t dstStride, int32_t width, int32_t height) {
  AddPixel(pred, predStride, resi, resiStride, dst, dstStride, width, height);
}
uint32_t CalVarianceSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                         uint32_t* sse, int32_t width, int32_t height) {
  return CalVariance(src, srcStride, ref, refStride, sse, width, height);
}

#endif

}  // namespace qze

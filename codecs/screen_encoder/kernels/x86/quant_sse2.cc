// SSE2 flat quantiser and dequantiser (see quant_sse2.h). Products of two
// 16-bit values come from the low and high halves of pmullw / pmulh[u]w;
// packssdw gives both the saturation of a level's magnitude at 32767 and
// the 16-bit clip of a dequantised coefficient.
#include "codecs/screen_encoder/kernels/x86/quant_sse2.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

constexpr int32_t kQuantMaxOffset = 1 << 30;

inline int16_t QuantOne(int32_t c, int32_t scale, int32_t offset, int32_t shift) {
  int64_t mag = (static_cast<int64_t>(c < 0 ? -c : c) * scale + offset) >> shift;
  if (mag > 32767) mag = 32767;
  return static_cast<int16_t>(c > 0 ? mag : -mag);
}

inline int16_t DequantOne(int32_t level, int32_t scale, int32_t shift) {
  const int64_t v = (static_cast<int64_t>(level) * scale + (int64_t{1} << (shift - 1))) >> shift;
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

}  // namespace

void QuantizeSse2(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale, int32_t offset,
                  int32_t shift, uint32_t* nonZero, int32_t size) {
  if (scale < 0 || scale > 32767 || offset < 0 || offset > kQuantMaxOffset || shift < 0 || shift > 31) {
    Quantize(coef, coefStride, level, scale, offset, shift, nonZero, size);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi16(static_cast<int16_t>(scale));
  const __m128i off = _mm_set1_epi32(offset);
  const __m128i count = _mm_cvtsi32_si128(shift);
  __m128i zeros = zero;  // -1 per zero level, in 16-bit lanes (at most 32 x 32 / 8 per lane)
  uint32_t n = 0;
  int32_t groups = 0;
  auto levels8 = [&](__m128i in) {
    const __m128i sign = _mm_srai_epi16(in, 15);
    // |c| as an unsigned 16-bit value (-32768 gives 32768), times a scale
    // below 2^15: below 2^30, and with the offset below 2^31.
    const __m128i mag16 = _mm_sub_epi16(_mm_xor_si128(in, sign), sign);
    const __m128i low = _mm_mullo_epi16(mag16, s);
    const __m128i high = _mm_mulhi_epu16(mag16, s);
    const __m128i lo = _mm_srl_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), off), count);
    const __m128i hi = _mm_srl_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), off), count);
    const __m128i sat = _mm_packs_epi32(lo, hi);
    // The sign of the coefficient goes on; zero takes the negative branch
    // as in the plain kernel (-0 is 0).
    const __m128i negative = _mm_xor_si128(_mm_cmpgt_epi16(in, zero), _mm_set1_epi16(-1));
    const __m128i v = _mm_sub_epi16(_mm_xor_si128(sat, negative), negative);
    zeros = _mm_add_epi16(zeros, _mm_cmpeq_epi16(v, zero));
    ++groups;
    return v;
  };
  if (size == 4) {
    // Two rows of four per step.
    for (int32_t y = 0; y < 4; y += 2) {
      const int16_t* c = coef + static_cast<int64_t>(y) * coefStride;
      const __m128i in = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + coefStride)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(level + y * 4), levels8(in));
    }
  }
  for (int32_t y = 0; y < size && size != 4; ++y) {
    const int16_t* c = coef + static_cast<int64_t>(y) * coefStride;
    int16_t* l = level + y * size;
    int32_t x = 0;
    for (; x + 8 <= size; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(l + x),
                       levels8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x))));
    }
    for (; x < size; ++x) {
      const int16_t v = QuantOne(c[x], scale, offset, shift);
      l[x] = v;
      n += v != 0 ? 1u : 0u;
    }
  }
  // Lanes hold minus the zero count of their position: sum them in 32 bits.
  __m128i total = _mm_madd_epi16(zeros, _mm_set1_epi16(1));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 8));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
  n += static_cast<uint32_t>(8 * groups + _mm_cvtsi128_si32(total));
  *nonZero += n;
}

void InvQuantizeSse2(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale, int32_t shift,
                     int32_t size) {
  if (scale < -32768 || scale > 32767 || shift < 1 || shift > 30) {
    InvQuantize(level, levelStride, coef, scale, shift, size);
    return;
  }
  const __m128i s = _mm_set1_epi16(static_cast<int16_t>(scale));
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i count = _mm_cvtsi32_si128(shift);
  auto coefs8 = [&](__m128i in) {
    // A product of two 16-bit values is at most 2^30 in magnitude; with a
    // rounding of at most 2^29 it stays within 32 bits.
    const __m128i low = _mm_mullo_epi16(in, s);
    const __m128i high = _mm_mulhi_epi16(in, s);
    const __m128i lo = _mm_sra_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), round), count);
    const __m128i hi = _mm_sra_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), round), count);
    return _mm_packs_epi32(lo, hi);
  };
  if (size == 4) {
    // Two rows of four per step.
    for (int32_t y = 0; y < 4; y += 2) {
      const int16_t* l = level + static_cast<int64_t>(y) * levelStride;
      const __m128i in = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l)),
                                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + levelStride)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(coef + y * 4), coefs8(in));
    }
    return;
  }
  for (int32_t y = 0; y < size; ++y) {
    const int16_t* l = level + static_cast<int64_t>(y) * levelStride;
    int16_t* c = coef + y * size;
    int32_t x = 0;
    for (; x + 8 <= size; x += 8) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + x), coefs8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l + x))));
    }
    for (; x < size; ++x) c[x] = DequantOne(l[x], scale, shift);
  }
}

#else

void QuantizeSse2(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale, int32_t offset,
                  int32_t shift, uint32_t* nonZero, int32_t size) {
  Quantize(coef, coefStride, level, scale, offset, shift, nonZero, size);
}
void InvQuantizeSse2(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale, int32_t shift,
                     int32_t size) {
  InvQuantize(level, levelStride, coef, scale, shift, size);
}

#endif

}  // namespace qze

// x86 forward 4x4 transforms of the H.264 encoder's residuals. The plain
// kernel's 32-bit sums never leave the 16-bit range (a residual of at most
// 255 grows at most 36-fold), so 16-bit lanes give the same coefficients.
// Two blocks side by side share one pass: eight residuals of a row fill a
// vector, the vertical butterflies run over rows, a 4x4 transpose inside
// each half turns columns into rows, and the horizontal butterflies give
// the coefficients in the column-by-column store the slots use.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {

// Residuals of eight (or the low four) samples of one row, as 16-bit.
inline __m128i DiffRow8(const uint8_t* e, const uint8_t* d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(e)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(d)), zero);
  return _mm_sub_epi16(a, b);
}

inline __m128i DiffRow4(const uint8_t* e, const uint8_t* d) {
  const __m128i zero = _mm_setzero_si128();
  int32_t ea, da;
  __builtin_memcpy(&ea, e, 4);
  __builtin_memcpy(&da, d, 4);
  return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(ea), zero),
                       _mm_unpacklo_epi8(_mm_cvtsi32_si128(da), zero));
}

// The forward butterfly (weights 2 and 1) over four vectors, in place.
inline void Fdct4Vec(__m128i& x0, __m128i& x1, __m128i& x2, __m128i& x3) {
  const __m128i s03 = _mm_add_epi16(x0, x3);
  const __m128i s12 = _mm_add_epi16(x1, x2);
  const __m128i d03 = _mm_sub_epi16(x0, x3);
  const __m128i d12 = _mm_sub_epi16(x1, x2);
  x0 = _mm_add_epi16(s03, s12);
  x1 = _mm_add_epi16(_mm_add_epi16(d03, d03), d12);
  x2 = _mm_sub_epi16(s03, s12);
  x3 = _mm_sub_epi16(d03, _mm_add_epi16(d12, d12));
}

// r0..r3 hold rows of two 4x4 residual blocks (left block in the low half).
// Stores each block's 16 coefficients (element 4u + v) at out0 and out1.
inline void Dct4x4Pair(__m128i r0, __m128i r1, __m128i r2, __m128i r3, int16_t* out0, int16_t* out1) {
  Fdct4Vec(r0, r1, r2, r3);  // vertical: r_v holds frequency v of every column
  const __m128i t0 = _mm_unpacklo_epi16(r0, r1);
  const __m128i t1 = _mm_unpacklo_epi16(r2, r3);
  const __m128i t2 = _mm_unpackhi_epi16(r0, r1);
  const __m128i t3 = _mm_unpackhi_epi16(r2, r3);
  const __m128i a01 = _mm_unpacklo_epi32(t0, t1);  // left block: columns 0 and 1
  const __m128i a23 = _mm_unpackhi_epi32(t0, t1);
  const __m128i b01 = _mm_unpacklo_epi32(t2, t3);  // right block
  const __m128i b23 = _mm_unpackhi_epi32(t2, t3);
  __m128i x0 = _mm_unpacklo_epi64(a01, b01);
  __m128i x1 = _mm_unpackhi_epi64(a01, b01);
  __m128i x2 = _mm_unpacklo_epi64(a23, b23);
  __m128i x3 = _mm_unpackhi_epi64(a23, b23);
  Fdct4Vec(x0, x1, x2, x3);  // horizontal: x_u holds frequency u, v = 0..3 per half
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out0), _mm_unpacklo_epi64(x0, x1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out0 + 8), _mm_unpacklo_epi64(x2, x3));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out1), _mm_unpackhi_epi64(x0, x1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out1 + 8), _mm_unpackhi_epi64(x2, x3));
}

inline void SubDct8x8Sse2(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec) {
  for (int32_t half = 0; half < 2; ++half) {
    const uint8_t* e = fenc + 4 * half * FENC_STRIDE;
    const uint8_t* d = fdec + 4 * half * FDEC_STRIDE;
    Dct4x4Pair(DiffRow8(e, d), DiffRow8(e + FENC_STRIDE, d + FDEC_STRIDE),
               DiffRow8(e + 2 * FENC_STRIDE, d + 2 * FDEC_STRIDE), DiffRow8(e + 3 * FENC_STRIDE, d + 3 * FDEC_STRIDE),
               dct[2 * half], dct[2 * half + 1]);
  }
}

}  // namespace

void SubDctX86Sse2_4x4(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec) {
  int16_t unused[16];
  Dct4x4Pair(DiffRow4(fenc, fdec), DiffRow4(fenc + FENC_STRIDE, fdec + FDEC_STRIDE),
             DiffRow4(fenc + 2 * FENC_STRIDE, fdec + 2 * FDEC_STRIDE),
             DiffRow4(fenc + 3 * FENC_STRIDE, fdec + 3 * FDEC_STRIDE), dct, unused);
}

void SubDctX86Sse2_8x8(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec) {
  SubDct8x8Sse2(dct, fenc, fdec);
}

void SubDctX86Sse2_16x16(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec) {
  SubDct8x8Sse2(dct, fenc, fdec);
  SubDct8x8Sse2(dct + 4, fenc + 8, fdec + 8);
  SubDct8x8Sse2(dct + 8, fenc + 8 * FENC_STRIDE, fdec + 8 * FDEC_STRIDE);
  SubDct8x8Sse2(dct + 12, fenc + 8 * FENC_STRIDE + 8, fdec + 8 * FDEC_STRIDE + 8);
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

// x86 quantisers of the H.264 encoder. level = sign * (((|c| + bias) * mf)
// >> 16) with the sum and product exact in 32 bits as the plain kernel has
// them: the 17-bit sum a = |c| + bias is split into its two 16-bit parts,
// (a * mf) >> 16 = hi(|c| * mf) + hi(bias * mf) + the carry of the two low
// halves, kept to 16 bits as the plain kernel keeps it. A coefficient of
// zero takes the negative branch as in the plain kernel, so even offsets
// outside the set-up's range give the same levels.
#include "codecs/h264_encoder/kernels/x86/qz264e_x86.h"

#include "codecs/h264_encoder/kernels/qz264e_quant.h"

#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <immintrin.h>

namespace qz264e {
namespace {

inline __m128i Quant8Sse2(__m128i c, __m128i mf, __m128i bias) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i mag = _mm_max_epi16(c, _mm_sub_epi16(zero, c));  // -32768 reads as 32768
  const __m128i loC = _mm_mullo_epi16(mag, mf);
  const __m128i loB = _mm_mullo_epi16(bias, mf);
  const __m128i lo = _mm_add_epi16(loC, loB);
  // Unsigned carry of loC + loB: the sum is below loC (compared with the
  // sign bits flipped).
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  const __m128i carry = _mm_cmplt_epi16(_mm_xor_si128(lo, flip), _mm_xor_si128(loC, flip));
  __m128i q = _mm_add_epi16(_mm_mulhi_epu16(mag, mf), _mm_mulhi_epu16(bias, mf));
  q = _mm_sub_epi16(q, carry);  // carry is all ones: subtracting it adds 1
  const __m128i positive = _mm_cmpgt_epi16(c, zero);
  const __m128i neg = _mm_sub_epi16(zero, q);
  return _mm_or_si128(_mm_and_si128(positive, q), _mm_andnot_si128(positive, neg));
}

// The OR of eight levels, sign-extended as the plain kernel's int32 OR is.
inline int32_t OrLanes(__m128i v) {
  v = _mm_or_si128(v, _mm_srli_si128(v, 8));
  v = _mm_or_si128(v, _mm_srli_si128(v, 4));
  v = _mm_or_si128(v, _mm_srli_si128(v, 2));
  return static_cast<int16_t>(_mm_cvtsi128_si32(v) & 0xFFFF);
}

inline __m128i QuantRowsSse2(int16_t* dct, const uint16_t* mf, const uint16_t* bias, int32_t n) {
  __m128i any = _mm_setzero_si128();
  for (int32_t i = 0; i < n; i += 8) {
    const __m128i q = Quant8Sse2(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dct + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(mf + i)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(bias + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dct + i), q);
    any = _mm_or_si128(any, q);
  }
  return any;
}

RTC_TARGET_AVX2 inline __m256i Quant16Avx2(__m256i c, __m256i mf, __m256i bias) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i mag = _mm256_max_epi16(c, _mm256_sub_epi16(zero, c));
  const __m256i loC = _mm256_mullo_epi16(mag, mf);
  const __m256i loB = _mm256_mullo_epi16(bias, mf);
  const __m256i lo = _mm256_add_epi16(loC, loB);
  const __m256i flip = _mm256_set1_epi16(static_cast<int16_t>(0x8000));
  const __m256i carry = _mm256_cmpgt_epi16(_mm256_xor_si256(loC, flip), _mm256_xor_si256(lo, flip));
  __m256i q = _mm256_add_epi16(_mm256_mulhi_epu16(mag, mf), _mm256_mulhi_epu16(bias, mf));
  q = _mm256_sub_epi16(q, carry);
  const __m256i positive = _mm256_cmpgt_epi16(c, zero);
  return _mm256_blendv_epi8(_mm256_sub_epi16(zero, q), q, positive);
}

RTC_TARGET_AVX2 inline int32_t OrLanesAvx2(__m256i v) {
  return OrLanes(_mm_or_si128(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1)));
}

// Bit i set where level i is non-zero (`nonzero`) and where |level i| > 1
// (`large`), for 8 * groups levels.
inline void LevelMasks(const int16_t* levels, int32_t groups, uint64_t* nonzero, uint64_t* large) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1);
  const __m128i minusOne = _mm_set1_epi16(-1);
  uint64_t nz = 0;
  uint64_t big = 0;
  for (int32_t g = 0; g < groups; g += 2) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * g));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + 8 * g + 8));
    const __m128i z = _mm_packs_epi16(_mm_cmpeq_epi16(a, zero), _mm_cmpeq_epi16(b, zero));
    const __m128i l = _mm_packs_epi16(_mm_or_si128(_mm_cmpgt_epi16(a, one), _mm_cmplt_epi16(a, minusOne)),
                                      _mm_or_si128(_mm_cmpgt_epi16(b, one), _mm_cmplt_epi16(b, minusOne)));
    nz |= static_cast<uint64_t>(~_mm_movemask_epi8(z) & 0xFFFF) << (8 * g);
    big |= static_cast<uint64_t>(_mm_movemask_epi8(l)) << (8 * g);
  }
  *nonzero = nz;
  *large = big;
}

// The plain scan's score from the masks of levels first..: 9 when a level
// in range is larger than 1; else, for each non-zero level from the top,
// the table's entry for the zeros below it down to the next one (or down
// to `first`).
inline int32_t DecimateFromMasks(uint64_t nz, uint64_t big, int32_t first, const uint8_t* table) {
  const uint64_t inRange = ~((uint64_t{1} << first) - 1);
  nz &= inRange;
  if ((big & inRange) != 0) return 9;
  int32_t score = 0;
  while (nz != 0) {
    const int32_t p = 63 - __builtin_clzll(nz);
    nz &= ~(uint64_t{1} << p);
    const int32_t next = nz != 0 ? 63 - __builtin_clzll(nz) : first - 1;
    score += table[p - 1 - next];
  }
  return score;
}

}  // namespace

int32_t DecimateX86Sse2_15(const int16_t* levels) {
  uint64_t nz = 0;
  uint64_t big = 0;
  LevelMasks(levels, 2, &nz, &big);
  return DecimateFromMasks(nz, big, 1, QZ264E_decimate_table4);
}

int32_t DecimateX86Sse2_16(const int16_t* levels) {
  uint64_t nz = 0;
  uint64_t big = 0;
  LevelMasks(levels, 2, &nz, &big);
  return DecimateFromMasks(nz, big, 0, QZ264E_decimate_table4);
}

int32_t DecimateX86Sse2_64(const int16_t* levels) {
  uint64_t nz = 0;
  uint64_t big = 0;
  LevelMasks(levels, 8, &nz, &big);
  return DecimateFromMasks(nz, big, 0, QZ264E_decimate_table8);
}

int32_t QuantX86Sse2_4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]) {
  return OrLanes(QuantRowsSse2(dct, mf, bias, 16));
}

int32_t QuantX86Sse2_8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]) {
  return OrLanes(QuantRowsSse2(dct, mf, bias, 64));
}

int32_t QuantX86Sse2_4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]) {
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    if (OrLanes(QuantRowsSse2(dct[k], mf, bias, 16)) != 0) mask |= 1 << k;
  }
  return mask;
}

RTC_TARGET_AVX2 int32_t QuantX86Avx2_8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]) {
  __m256i any = _mm256_setzero_si256();
  for (int32_t i = 0; i < 64; i += 16) {
    const __m256i q = Quant16Avx2(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dct + i)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mf + i)),
                                  _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dct + i), q);
    any = _mm256_or_si256(any, q);
  }
  return OrLanesAvx2(any);
}

RTC_TARGET_AVX2 int32_t QuantX86Avx2_4x4x4(int16_t dct[4][16], const uint16_t mf[16],
                                           const uint16_t bias[16]) {
  const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mf));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bias));
  int32_t mask = 0;
  for (int32_t k = 0; k < 4; ++k) {
    __m256i* p = reinterpret_cast<__m256i*>(dct[k]);
    const __m256i q = Quant16Avx2(_mm256_loadu_si256(p), m, b);
    _mm256_storeu_si256(p, q);
    if (!_mm256_testz_si256(q, q)) mask |= 1 << k;
  }
  return mask;
}

}  // namespace qz264e
#endif  // RTC_SIMD_X86

// SSE2 intra prediction (see intra_sse2.h). The weighted sums stay within
// 16 bits: an angular sample is at most 32 x 255 + 16, a planar one at most
// 2 x 32 x 255 + 32 for 32x32 blocks. Horizontal angular modes are
// predicted as rows of the transposed block and written transposed, eight
// by eight samples at a time.
#include "codecs/screen_encoder/kernels/x86/intra_sse2.h"

#include <cstring>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Sizes other than 4, 8 and 16 fall through to 5, which is right for 32, the remaining size
// instantiated below; a further size would need its own case here.
constexpr int32_t IntraLog2(int32_t n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

// Reads exactly count bytes (4 or 8) into the low end of the register, so a 4-wide block does not
// touch samples past its fourth. memcpy makes the 4-byte read independent of alignment.
inline __m128i IntraLoad(const uint8_t* p, int32_t count) {
  if (count == 4) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  }
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Writes only the low count bytes, so a 4x4 prediction leaves the samples to the right of its
// block in dst alone.
inline void IntraStore(uint8_t* p, __m128i v, int32_t count) {
  if (count == 4) {
    const int32_t w = _mm_cvtsi128_si32(v);
    std::memcpy(p, &w, 4);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  }
}

// Writes the 8x8 block of bytes at src (rows of stride s) transposed to dst.
inline void Transpose8x8(const uint8_t* src, int32_t s, uint8_t* dst, uint32_t d) {
  __m128i r[8];
  for (int32_t k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + k * s));
  // Three rounds of interleaving: a0 to a3 pair up neighbouring rows, b0 and b1 hold columns 0-3
  // and 4-7 of rows 0-3 (b2 and b3 the same of rows 4-7), and c0 to c3 hold two whole columns
  // apiece, c0 having columns 0 and 1.
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]);
  const __m128i a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]);
  const __m128i a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1);
  const __m128i b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3);
  const __m128i b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i c0 = _mm_unpacklo_epi32(b0, b2);
  const __m128i c1 = _mm_unpackhi_epi32(b0, b2);
  const __m128i c2 = _mm_unpacklo_epi32(b1, b3);
  const __m128i c3 = _mm_unpackhi_epi32(b1, b3);
  const __m128i out[4] = {c0, c1, c2, c3};
  for (int32_t k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (2 * k) * d), out[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + (2 * k + 1) * d), _mm_unpackhi_epi64(out[k], out[k]));
  }
}

}  // namespace

// A sample is ((x + 1) top[N] + (N - 1 - x) left[y] + (y + 1) left[N] + (N - 1 - y) top[x] + N) >>
// (log2 N + 1), worked out in vertical strips of kStep columns. top[0] and left[0] are the first
// samples beside the block, not the corner, and index N must be readable in both. With N = 4 and
// all neighbours 100, the top-left sample is (100 + 300 + 100 + 300 + 4) >> 3 = 100.
template <int32_t N>
void PlanarPredSse2(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t kShift = IntraLog2(N) + 1;
  constexpr int32_t kStep = N == 4 ? 4 : 8;
  const __m128i zero = _mm_setzero_si128();
  const __m128i shift = _mm_cvtsi32_si128(kShift);
  for (int32_t x = 0; x < N; x += kStep) {
    // Per column: (x + 1) top[N] + N, N - 1 - x, and top[x].
    __m128i right = _mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8);
    right = _mm_add_epi16(right, _mm_set1_epi16(static_cast<int16_t>(x)));
    const __m128i base = _mm_add_epi16(_mm_mullo_epi16(right, _mm_set1_epi16(top[N])), _mm_set1_epi16(N));
    // right is x + 1, so this is N - 1 - x. For N = 4, lanes 4 to 7 go negative, but the 4-byte
    // store drops them.
    const __m128i leftWeight = _mm_sub_epi16(_mm_set1_epi16(N), right);
    const __m128i above = _mm_unpacklo_epi8(IntraLoad(top + x, kStep), zero);
    for (int32_t y = 0; y < N; ++y) {
      __m128i v = _mm_add_epi16(base, _mm_mullo_epi16(leftWeight, _mm_set1_epi16(left[y])));
      v = _mm_add_epi16(v, _mm_mullo_epi16(above, _mm_set1_epi16(static_cast<int16_t>(N - 1 - y))));
      v = _mm_add_epi16(v, _mm_set1_epi16(static_cast<int16_t>((y + 1) * left[N])));
      v = _mm_srl_epi16(v, shift);
      IntraStore(dst + y * stride + x, _mm_packus_epi16(v, v), kStep);
    }
  }
}

template <int32_t N>
void AngularPredSse2(int32_t /*chroma*/, int32_t mode, uint8_t* top, uint8_t* left, uint32_t stride,
                     uint8_t* dst) {
  const int32_t angle = g_intraPredAngle[mode - 2];
  const bool vertical = mode >= 18;
  uint8_t* main = vertical ? top : left;
  const uint8_t* side = vertical ? left : top;
  const int32_t last = (N * angle) >> 5;
  // Rows of such an angle reach past the corner main[-1], so samples of side are projected into
  // main[-2] down to main[last - 1]. This writes to the caller's own array, which needs that room
  // in front. For N = 8 and angle -26, last = -208 >> 5 = -7, so main[-8] to main[-2] are
  // overwritten. With last = -1 the corner itself is enough.
  if (mode >= 11 && mode <= 25 && last < -1) {
    const int32_t invAngle = g_invAngle[mode - 11];
    for (int32_t k = last; k <= -1; ++k) main[k - 1] = side[((k * invAngle + 128) >> 8) - 1];
  }
  constexpr int32_t kStep = N == 4 ? 4 : 8;
  const __m128i zero = _mm_setzero_si128();
  const __m128i round = _mm_set1_epi16(16);
  // Horizontal modes: the rows of the transposed block, then transposed.
  alignas(16) uint8_t rows[N * N];
  uint8_t* out = vertical ? dst : rows;
  const int32_t outStride = vertical ? static_cast<int32_t>(stride) : N;
  for (int32_t j = 0; j < N; ++j) {
    // Position in 1/32 samples. The shift rounds down and the mask is non-negative, so negative
    // angles work too: angle -26 at j = 0 gives idx -1 and fact 6, hence (26 main[i - 1] + 6
    // main[i] + 16) >> 5.
    const int32_t pos = (j + 1) * angle;
    const int32_t idx = pos >> 5;
    const int32_t fact = pos & 31;
    const __m128i w0 = _mm_set1_epi16(static_cast<int16_t>(32 - fact));
    const __m128i w1 = _mm_set1_epi16(static_cast<int16_t>(fact));
    for (int32_t i = 0; i < N; i += kStep) {
      const __m128i a = _mm_unpacklo_epi8(IntraLoad(main + i + idx, kStep), zero);
      const __m128i b = _mm_unpacklo_epi8(IntraLoad(main + i + idx + 1, kStep), zero);
      const __m128i v =
          _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, w1)), round), 5);
      IntraStore(out + j * outStride + i, _mm_packus_epi16(v, v), kStep);
    }
  }
  if (vertical) return;
  // Transpose8x8 needs full 8x8 tiles, so a 4x4 block is transposed sample by sample.
  if (N == 4) {
    for (int32_t i = 0; i < 4; ++i) {
      for (int32_t j = 0; j < 4; ++j) dst[i * stride + j] = rows[j * 4 + i];
    }
    return;
  }
  // The tile at row j, column i of rows lands at row i, column j of dst.
  for (int32_t j = 0; j < N; j += 8) {
    for (int32_t i = 0; i < N; i += 8) Transpose8x8(rows + j * N + i, N, dst + i * stride + j, stride);
  }
}

#else

template <int32_t N>
void PlanarPredSse2(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  QzePlanarPred<N>(top, left, stride, dst);
}
// Passes chroma on, which the SSE2 version above ignores.
template <int32_t N>
void AngularPredSse2(int32_t chroma, int32_t mode, uint8_t* top, uint8_t* left, uint32_t stride, uint8_t* dst) {
  QzeAngularPred<N>(chroma, mode, top, left, stride, dst);
}

#endif

// The template bodies are visible only in this file, so these instantiations, matched by the
// extern declarations in the header, are what callers link against; a new size needs both.
template void PlanarPredSse2<4>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
template void PlanarPredSse2<8>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
template void PlanarPredSse2<16>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
template void PlanarPredSse2<32>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
template void AngularPredSse2<4>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
template void AngularPredSse2<8>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
template void AngularPredSse2<16>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
template void AngularPredSse2<32>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);

}  // namespace qze

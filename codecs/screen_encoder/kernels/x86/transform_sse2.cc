// SSE2 DCTs (see transform_sse2.h). Every stage is a product of a block
// with the N-point matrix; each output row is N/4 vectors of four 32-bit
// sums, built one pair of summation indices at a time by pmaddwd: one
// factor is a pair of 16-bit values broadcast to every lane, the other a
// vector of interleaved pairs (one per lane). The forward transform's first
// stage and the inverse one's second broadcast pairs of the block and take
// the interleaved matrix from a table made once; the other stages
// broadcast matrix pairs and interleave two rows of the block. Rounding
// and the narrowing to 16 bits follow the plain kernels: a forward stage
// keeps the low 16 bits, an inverse stage saturates.
#include "codecs/screen_encoder/kernels/x86/transform_sse2.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Matrix element [u][x] of the N-point DCT.
template <int32_t N>
inline int16_t TrM(int32_t u, int32_t x) {
  return g_dctMatrix32[u * (32 / N)][x];
}

inline int32_t TrPair(int16_t lo, int16_t hi) {
  return static_cast<int32_t>(static_cast<uint16_t>(lo)) | (static_cast<int32_t>(hi) * 65536);
}

// The interleaved matrices of one size, made once: forward[p][u] holds
// (M[u][2p], M[u][2p+1]) and inverse[p][x] holds (M[2p][x], M[2p+1][x]),
// four lanes to a vector; transposed[y][v] is M[v][y].
template <int32_t N>
struct TrTables {
  __m128i forward[N / 2][N / 4];
  __m128i inverse[N / 2][N / 4];
  int16_t transposed[N][N];
  TrTables() {
    for (int32_t p = 0; p < N / 2; ++p) {
      for (int32_t g = 0; g < N / 4; ++g) {
        int32_t f[4];
        int32_t v[4];
        for (int32_t l = 0; l < 4; ++l) {
          const int32_t lane = 4 * g + l;
          f[l] = TrPair(TrM<N>(lane, 2 * p), TrM<N>(lane, 2 * p + 1));
          v[l] = TrPair(TrM<N>(2 * p, lane), TrM<N>(2 * p + 1, lane));
        }
        forward[p][g] = _mm_setr_epi32(f[0], f[1], f[2], f[3]);
        inverse[p][g] = _mm_setr_epi32(v[0], v[1], v[2], v[3]);
      }
    }
    for (int32_t y = 0; y < N; ++y) {
      for (int32_t v = 0; v < N; ++v) transposed[y][v] = TrM<N>(v, y);
    }
  }
};

template <int32_t N>
const TrTables<N>& Tables() {
  static const TrTables<N> tables;
  return tables;
}

inline __m128i TrBroadcastPair(const int16_t* p) { return _mm_set1_epi32(TrPair(p[0], p[1])); }

// Rounds four sums by `shift` and narrows eight of them to 16 bits, by
// keeping the low 16 bits (wrap) or saturating.
template <bool kWrap>
inline __m128i TrNarrow(__m128i a, __m128i b, int32_t shift) {
  const __m128i round = _mm_set1_epi32(1 << (shift - 1));
  const __m128i s = _mm_cvtsi32_si128(shift);
  a = _mm_sra_epi32(_mm_add_epi32(a, round), s);
  b = _mm_sra_epi32(_mm_add_epi32(b, round), s);
  if (kWrap) {
    a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
    b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
  }
  return _mm_packs_epi32(a, b);
}

// out row r = sum over pairs p < pairs of broadcast(row r, pair p) times
// vectors[p][*]; rows of `rows` at `rowStride`, out at `outStride`.
template <int32_t N, bool kWrap>
void TrMultiply(const int16_t* rows, int32_t rowStride, const __m128i (*vectors)[N / 4], int32_t pairs,
                int16_t* out, int32_t outStride, int32_t shift) {
  for (int32_t r = 0; r < N; ++r) {
    __m128i acc[N / 4];
    for (int32_t g = 0; g < N / 4; ++g) acc[g] = _mm_setzero_si128();
    const int16_t* row = rows + r * rowStride;
    for (int32_t p = 0; p < pairs; ++p) {
      const __m128i b = TrBroadcastPair(row + 2 * p);
      for (int32_t g = 0; g < N / 4; ++g) acc[g] = _mm_add_epi32(acc[g], _mm_madd_epi16(b, vectors[p][g]));
    }
    for (int32_t g = 0; g < N / 4; g += 2) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * outStride + 4 * g),
                       TrNarrow<kWrap>(acc[g], acc[g + 1], shift));
    }
  }
}

// Pairs of rows (2p, 2p+1) of an N x N block interleaved, four lanes to a
// vector, for the first `pairs` pairs.
template <int32_t N>
void TrInterleaveRows(const int16_t* block, int32_t stride, int32_t pairs, __m128i (*out)[N / 4]) {
  for (int32_t p = 0; p < pairs; ++p) {
    const int16_t* a = block + 2 * p * stride;
    const int16_t* b = a + stride;
    for (int32_t g = 0; g < N / 4; g += 2) {
      const __m128i ra = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 4 * g));
      const __m128i rb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * g));
      out[p][g] = _mm_unpacklo_epi16(ra, rb);
      out[p][g + 1] = _mm_unpackhi_epi16(ra, rb);
    }
  }
}

}  // namespace

template <int32_t N>
void TrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth) {
  constexpr int32_t log2N = N == 8 ? 3 : (N == 16 ? 4 : 5);
  const int32_t shift1 = log2N + bitDepth - 9;
  if (shift1 <= 0) {
    TrDct<N>(src, srcStride, dst, dstStride, bitDepth);
    return;
  }
  const TrTables<N>& t = Tables<N>();
  // First stage: tmp[y][u] = sum over x of src[y][x] M[u][x].
  alignas(16) int16_t tmp[N * N];
  TrMultiply<N, true>(src, srcStride, t.forward, N / 2, tmp, N, shift1);
  // Second stage: dst[v][u] = sum over y of M[v][y] tmp[y][u].
  __m128i rows[N / 2][N / 4];
  TrInterleaveRows<N>(tmp, N, N / 2, rows);
  TrMultiply<N, true>(&g_dctMatrix32[0][0], 32 * (32 / N), rows, N / 2, dst, dstStride, log2N + 6);
}

template <int32_t N>
void InvTrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth) {
  const int32_t shift2 = 20 - bitDepth;
  // Rows and columns past the last non-zero coefficient add nothing.
  int32_t lastRow = -1;
  int32_t lastCol = -1;
  for (int32_t v = 0; v < N; ++v) {
    for (int32_t x = 0; x < N; ++x) {
      if (src[v * srcStride + x] != 0) {
        lastRow = v;
        if (x > lastCol) lastCol = x;
      }
    }
  }
  const TrTables<N>& t = Tables<N>();
  // First stage: tmp[y][x] = sum over v of M[v][y] src[v][x].
  __m128i rows[N / 2][N / 4];
  // An odd count of rows takes the next one along, which is zero (and
  // inside the block: an odd count ends before row N).
  const int32_t rowPairs = (lastRow + 2) / 2;
  TrInterleaveRows<N>(src, srcStride, rowPairs, rows);
  alignas(16) int16_t tmp[N * N];
  TrMultiply<N, false>(&t.transposed[0][0], N, rows, rowPairs, tmp, N, 7);
  // Second stage: dst[y][x] = sum over u of tmp[y][u] M[u][x]; columns of
  // tmp past lastCol are zero.
  TrMultiply<N, false>(tmp, N, t.inverse, (lastCol + 2) / 2, dst, dstStride, shift2);
}

#else  // !RTC_SIMD_X86: the x86 row holds the plain kernels.

template <int32_t N>
void TrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth) {
  TrDct<N>(src, srcStride, dst, dstStride, bitDepth);
}

template <int32_t N>
void InvTrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth) {
  InvTrDct<N>(src, srcStride, dst, dstStride, bitDepth);
}

#endif  // RTC_SIMD_X86

template void TrDctSse2<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void TrDctSse2<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void TrDctSse2<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDctSse2<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDctSse2<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
template void InvTrDctSse2<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);

}  // namespace qze

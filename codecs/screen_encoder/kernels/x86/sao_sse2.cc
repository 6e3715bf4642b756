// SSE2 sample adaptive offset (see sao_sse2.h). A sample's edge index is
// 2 + sign(c - a) + sign(c - b) over its two neighbours along the class;
// sixteen indices come from two pairs of saturating byte differences.
// The statistics add, per index, the masked source and reconstruction
// samples with psadbw (exact sums in 64-bit lanes), and the flat index
// takes what the others leave of the totals; the offsets are chosen by
// compare and mask and added in 16 bits, then packed with the clip.
#include "codecs/screen_encoder/kernels/x86/sao_sse2.h"

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

#if RTC_SIMD_X86

namespace {

// Neighbour offsets (dx, dy) of the two neighbours a and b of each class.
struct SaoEdgeClass {
  // Applied as p[ay * stride + ax] and p[by * stride + bx]. In the four classes below, b is a
  // mirrored through the sample.
  int32_t ax, ay, bx, by;
};
constexpr SaoEdgeClass kSaoClass0 = {-1, 0, 1, 0};
constexpr SaoEdgeClass kSaoClass90 = {0, -1, 0, 1};
// The diagonals: this one compares with up-left and down-right, kSaoClass45 with up-right and
// down-left. Both read a row above and below the block as well as a column on either side.
constexpr SaoEdgeClass kSaoClass135 = {-1, -1, 1, 1};
constexpr SaoEdgeClass kSaoClass45 = {1, -1, -1, 1};

// Edge index to the category the statistics file it under.
constexpr int32_t kSaoCategoryOfIndex[5] = {1, 2, 0, 3, 4};

inline __m128i SaoLoad16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// -1, 0 or 1 per byte: the sign of c - n for unsigned bytes.
inline __m128i SaoSignOf(__m128i c, __m128i n) {
  // SSE2 has a greater-than compare only for signed bytes, where 200 would count as -56, so the
  // order is tested by saturating subtraction: max(c - n, 0) is 0 exactly when c <= n. For c = 200
  // and n = 100 the masks are 0 and -1, and 0 - (-1) = 1.
  const __m128i zero = _mm_setzero_si128();
  const __m128i notAbove = _mm_cmpeq_epi8(_mm_subs_epu8(c, n), zero);  // c <= n
  const __m128i notBelow = _mm_cmpeq_epi8(_mm_subs_epu8(n, c), zero);  // c >= n
  // c > n: notAbove 0, notBelow -1 -> 1; c < n: -1, 0 -> -1; equal: 0.
  return _mm_sub_epi8(notAbove, notBelow);
}

// Edge indices 0..4 of the sixteen samples at p.
inline __m128i SaoEdgeIndex16(const uint8_t* p, int64_t stride, const SaoEdgeClass& e) {
  // The neighbour loads reach one sample beyond the sixteen in the direction of the class, so
  // those samples must be readable at the block's border too. A sample of 10 between two of 12
  // gives 2 - 1 - 1 = 0, and one above both neighbours gives 4. Index 2 covers equal neighbours
  // and also a steady slope, where the two signs cancel.
  const __m128i c = SaoLoad16(p);
  const __m128i a = SaoLoad16(p + e.ay * stride + e.ax);
  const __m128i b = SaoLoad16(p + e.by * stride + e.bx);
  return _mm_add_epi8(_mm_set1_epi8(2), _mm_add_epi8(SaoSignOf(c, a), SaoSignOf(c, b)));
}

inline int32_t SaoSign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Scalar twin of SaoEdgeIndex16 for the columns left over after the steps of sixteen. The two must
// agree, or a sample's index would depend on its column.
inline int32_t SaoEdgeIndexAt(const uint8_t* p, int64_t stride, const SaoEdgeClass& e) {
  const int32_t s = p[0];
  return 2 + SaoSign(s - p[e.ay * stride + e.ax]) + SaoSign(s - p[e.by * stride + e.bx]);
}

// psadbw leaves one partial sum in each 64-bit half; this adds the two.
inline int64_t SaoLanes(__m128i v) {
  return static_cast<int64_t>(_mm_cvtsi128_si64(v)) + static_cast<int64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
}

// Classifies samples by the reconstruction rec and adds, per category, the sum of src - rec and
// the number of samples. sums and counts are added to, not cleared, so the caller sets their
// starting values; both need five entries, and counts wraps at 65536. Whole steps of sixteen go
// through vector accumulators, the remaining columns through the tail arrays, and the two are
// joined after the loops.
void StatEdgeSse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride, int32_t* sums,
                  uint16_t* counts, int32_t width, int32_t height, const SaoEdgeClass& e) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  // Per edge index other than the flat one: source sum, reconstruction
  // sum, count; and the totals of every sample in whole steps.
  static constexpr int32_t kIndex[4] = {0, 1, 3, 4};
  __m128i srcSum[4] = {zero, zero, zero, zero};
  __m128i recSum[4] = {zero, zero, zero, zero};
  __m128i count[4] = {zero, zero, zero, zero};
  __m128i srcTotal = zero;
  __m128i recTotal = zero;
  int64_t steps = 0;
  // Indexed by edge index, not by category; slot 2 is the flat one.
  int64_t tailSum[5] = {0, 0, 0, 0, 0};
  int64_t tailCount[5] = {0, 0, 0, 0, 0};
  const int64_t rs = recStride;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* r = rec + y * rs;
    const uint8_t* s = src + static_cast<int64_t>(y) * srcStride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const __m128i idx = SaoEdgeIndex16(r + x, rs, e);
      const __m128i sv = SaoLoad16(s + x);
      const __m128i rv = SaoLoad16(r + x);
      for (int32_t k = 0; k < 4; ++k) {
        // m is 0xFF where a sample has this index. The masked bytes summed against zero give the
        // sample sums, and the masked ones give the count. A step adds at most 8 x 255 = 2040 to a
        // 64-bit lane.
        const __m128i m = _mm_cmpeq_epi8(idx, _mm_set1_epi8(static_cast<char>(kIndex[k])));
        srcSum[k] = _mm_add_epi64(srcSum[k], _mm_sad_epu8(_mm_and_si128(sv, m), zero));
        recSum[k] = _mm_add_epi64(recSum[k], _mm_sad_epu8(_mm_and_si128(rv, m), zero));
        count[k] = _mm_add_epi64(count[k], _mm_sad_epu8(_mm_and_si128(one, m), zero));
      }
      srcTotal = _mm_add_epi64(srcTotal, _mm_sad_epu8(sv, zero));
      recTotal = _mm_add_epi64(recTotal, _mm_sad_epu8(rv, zero));
      ++steps;
    }
    for (; x < width; ++x) {
      const int32_t i = SaoEdgeIndexAt(r + x, rs, e);
      tailSum[i] += s[x] - r[x];
      ++tailCount[i];
    }
  }
  // Starts from all that the vector steps saw; the loop takes away the four other indices, and
  // what remains belongs to index 2. One step with 5 non-flat samples leaves 16 - 5 = 11. Tail
  // samples are not in these totals, so their flat share is added separately at the end.
  int64_t flatSum = SaoLanes(srcTotal) - SaoLanes(recTotal);
  int64_t flatCount = 16 * steps;
  for (int32_t k = 0; k < 4; ++k) {
    const int64_t diff = SaoLanes(srcSum[k]) - SaoLanes(recSum[k]);
    const int64_t n = SaoLanes(count[k]);
    flatSum -= diff;
    flatCount -= n;
    // Index 0 goes to category 1 and index 1 to category 2, while 3 and 4 keep their number.
    // Category 0 is the flat one, updated after the loop.
    const int32_t cat = kSaoCategoryOfIndex[kIndex[k]];
    sums[cat] = static_cast<int32_t>(sums[cat] + diff + tailSum[kIndex[k]]);
    counts[cat] = static_cast<uint16_t>(counts[cat] + n + tailCount[kIndex[k]]);
  }
  sums[0] = static_cast<int32_t>(sums[0] + flatSum + tailSum[2]);
  counts[0] = static_cast<uint16_t>(counts[0] + flatCount + tailCount[2]);
}

// Adds to each sample of src the offset of its edge index and writes the clipped result to dst.
// offsets is indexed by edge index 0 to 4, not by the category of the statistics, and offsets[2]
// is applied like the others. Neighbours are read from src throughout the pass, so writing dst
// over src would change the indices of samples still to come.
void ApplyEdgeSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride, const int8_t* offsets,
                   int32_t width, int32_t height, const SaoEdgeClass& e) {
  const __m128i zero = _mm_setzero_si128();
  __m128i offset[5];
  for (int32_t k = 0; k < 5; ++k) offset[k] = _mm_set1_epi8(offsets[k]);
  const int64_t ss = srcStride;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * ss;
    uint8_t* d = dst + static_cast<int64_t>(y) * dstStride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const __m128i idx = SaoEdgeIndex16(s + x, ss, e);
      // The five masks exclude one another, so the OR keeps a single offset per byte.
      __m128i off = _mm_and_si128(_mm_cmpeq_epi8(idx, zero), offset[0]);
      for (int32_t k = 1; k < 5; ++k) {
        off = _mm_or_si128(off, _mm_and_si128(_mm_cmpeq_epi8(idx, _mm_set1_epi8(static_cast<char>(k))), offset[k]));
      }
      const __m128i sv = SaoLoad16(s + x);
      // Serves as the high byte when the offsets are widened, which keeps their sign: -3 is 0xFD
      // and becomes 0xFFFD. Added to a sample of 2 this gives -1, which the unsigned pack turns
      // into 0. The sums lie between -128 and 382, well inside 16 bits.
      const __m128i negative = _mm_cmpgt_epi8(zero, off);
      const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(off, negative));
      const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(off, negative));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < width; ++x) {
      const int32_t v = s[x] + offsets[SaoEdgeIndexAt(s + x, ss, e)];
      d[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
  }
}

}  // namespace

// Left and right neighbours: reads columns -1 and width of rec, but no row outside the block.
void StatSaoEdge0Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                      int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdgeSse2(src, srcStride, rec, recStride, sums, counts, width, height, kSaoClass0);
}
// Upper and lower neighbours: reads rows -1 and height of rec, but no column outside the block.
void StatSaoEdge90Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdgeSse2(src, srcStride, rec, recStride, sums, counts, width, height, kSaoClass90);
}
void StatSaoEdge135Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                        int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdgeSse2(src, srcStride, rec, recStride, sums, counts, width, height, kSaoClass135);
}
void StatSaoEdge45Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdgeSse2(src, srcStride, rec, recStride, sums, counts, width, height, kSaoClass45);
}

// Offsets derived from the statistics above belong to the kernel of the same direction and have to
// be put in edge-index order first: category 1 goes to offsets[0], 2 to offsets[1], 0 to
// offsets[2], and 3 and 4 stay in place.
void SAOEdgeOffset0Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                        const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdgeSse2(src, srcStride, dst, dstStride, offsets, width, height, kSaoClass0);
}
void SAOEdgeOffset90Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdgeSse2(src, srcStride, dst, dstStride, offsets, width, height, kSaoClass90);
}
void SAOEdgeOffset135Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdgeSse2(src, srcStride, dst, dstStride, offsets, width, height, kSaoClass135);
}
void SAOEdgeOffset45Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdgeSse2(src, srcStride, dst, dstStride, offsets, width, height, kSaoClass45);
}

#else

// In builds without RTC_SIMD_X86 the names forward their arguments unchanged to the plain kernels,
// so callers need no condition of their own.
void StatSaoEdge0Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                      int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatSaoEdge0(src, srcStride, rec, recStride, sums, counts, width, height);
}
void StatSaoEdge90Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatSaoEdge90(src, srcStride, rec, recStride, sums, counts, width, height);
}
void StatSaoEdge135Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                        int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatSaoEdge135(src, srcStride, rec, recStride, sums, counts, width, height);
}
void StatSaoEdge45Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatSaoEdge45(src, srcStride, rec, recStride, sums, counts, width, height);
}
// Clipping and the neighbours read are here those of the plain kernel, as src, dst and offsets
// pass straight through.
void SAOEdgeOffset0Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                        const int8_t* offsets, int32_t width, int32_t height) {
  SAOEdgeOffset0(src, srcStride, dst, dstStride, offsets, width, height);
}
void SAOEdgeOffset90Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  SAOEdgeOffset90(src, srcStride, dst, dstStride, offsets, width, height);
}
void SAOEdgeOffset135Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          const int8_t* offsets, int32_t width, int32_t height) {
  SAOEdgeOffset135(src, srcStride, dst, dstStride, offsets, width, height);
}
void SAOEdgeOffset45Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  SAOEdgeOffset45(src, srcStride, dst, dstStride, offsets, width, height);
}

#endif

}  // namespace qze

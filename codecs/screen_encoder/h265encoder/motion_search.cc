#include "codecs/screen_encoder/h265encoder/motion_search.h"

#include <algorithm>

#include "codecs/screen_encoder/h265encoder/inter_amvp.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/cpu_features.h"

#if RTC_SIMD_X86
#include <emmintrin.h>
#endif

namespace qze {

namespace {

constexpr int32_t kMaxDiamondRounds = 32;
constexpr int32_t kScrollVerReach = 192;
constexpr int32_t kScrollHorReach = 96;
constexpr uint32_t kListEmptyCost = 2147483647u;
// Rows of a block summed between two looks at a bounded candidate's cost.
constexpr int32_t kMeBoundStripRows = 8;

// Costs at or below which the scroll search stops, by partition and depth.
constexpr uint32_t kScrollExit[3][4] = {{0, 0, 350, 200}, {0, 0, 0, 80}, {0, 0, 0, 80}};

inline uint32_t RateBits(uint32_t lambda, uint32_t bits) {
  return static_cast<uint32_t>((static_cast<uint64_t>(lambda) * bits) >> 16);
}

inline int32_t RoundToInteger(int32_t mv) {
  return PackMv(((MvX(mv) + 2) >> 2) * 4, ((MvY(mv) + 2) >> 2) * 4);
}

// Sums of a line search's block along its line: for the vertical line the
// sum of each of the block's rows in the source and of every reference row
// the candidates reach, for the horizontal line the sums of columns. The
// sum of absolute differences of a candidate is at least the sum of the
// absolute differences of its row (column) sums, so a candidate whose
// bound plus rate already reaches its cost bound needs no SAD: the search
// would drop it after its first strips just the same.
constexpr int32_t kLineSpan = 2 * (kScrollVerReach + 8) + 1 + 64;

struct LineSums {
  bool vertical = true;
  int32_t reach = 0;
  bool built = false;  // summed at the first candidate that may use them
  bool on = false;
  int32_t lo = 0;  // offsets lo..hi (whole samples) have reference sums
  int32_t hi = -1;
  int32_t count = 0;  // rows (columns) of the block
  // A row or column of at most 64 samples sums to at most 16320.
  uint16_t org[64];
  // The reference sum at offset lo: into ref, or straight into the
  // reference's run-sum planes for a block one run wide (tall).
  const uint16_t* refAtLo = nullptr;
  uint16_t ref[kLineSpan];
};

inline int32_t FloorDiv4(int32_t v) { return v >= 0 ? v / 4 : -((-v + 3) / 4); }

// Sums of `rows` rows of width w (a multiple of 4 up to 64).
void SumRows(const uint8_t* p, int64_t stride, int32_t w, int32_t rows, uint16_t* out) {
#if RTC_SIMD_X86
  if (w % 8 == 0) {
    const __m128i zero = _mm_setzero_si128();
    for (int32_t k = 0; k < rows; ++k, p += stride) {
      __m128i acc = _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
      for (int32_t x = 8; x < w; x += 8) {
        acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x)), zero));
      }
      out[k] = static_cast<uint16_t>(_mm_cvtsi128_si32(acc));
    }
    return;
  }
#endif
  for (int32_t k = 0; k < rows; ++k, p += stride) {
    uint32_t a = 0;
    for (int32_t x = 0; x < w; ++x) a += p[x];
    out[k] = static_cast<uint16_t>(a);
  }
}

// Sums of `columns` columns over h rows.
void SumColumns(const uint8_t* p, int64_t stride, int32_t h, int32_t columns, uint16_t* out) {
  for (int32_t k = 0; k < columns; ++k) out[k] = 0;
  for (int32_t y = 0; y < h; ++y, p += stride) {
    for (int32_t k = 0; k < columns; ++k) out[k] = static_cast<uint16_t>(out[k] + p[k]);
  }
}

// out[i] = sum over the n arrays first + k * step of their element i.
void AddRuns(const uint16_t* first, int64_t step, int32_t n, int32_t count, uint16_t* out) {
  int32_t i = 0;
#if RTC_SIMD_X86
  for (; i + 8 <= count; i += 8) {
    __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + i));
    for (int32_t k = 1; k < n; ++k) {
      acc = _mm_add_epi16(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + k * step + i)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), acc);
  }
#endif
  for (; i < count; ++i) {
    uint32_t a = 0;
    for (int32_t k = 0; k < n; ++k) a += first[k * step + i];
    out[i] = static_cast<uint16_t>(a);
  }
}

// The reference's run-sum planes when they hold this search's picture and
// the block lies on their runs along the line.
const LineSumPlanes* UsablePlanes(const MeSearchInfo* info, bool vertical) {
  const LineSumPlanes* p = info->lineSums;
  if (p == nullptr || p->valid == 0 || p->width != info->picWidth || p->height != info->picHeight) {
    return nullptr;
  }
  const int32_t across = vertical ? info->width : info->height;
  const int32_t at = vertical ? info->puX : info->puY;
  return (across % 8 == 0 && at % 8 == 0) ? p : nullptr;
}

void BuildLineSums(const MeSearchInfo* info, LineSums* sums) {
  const bool vertical = sums->vertical;
  const int32_t reach = sums->reach;
  const int32_t w = info->width;
  const int32_t h = info->height;
  sums->on = false;
  if (w > 64 || h > 64) return;
  // Offsets whose block lies inside the padded reference.
  const int32_t minV = vertical ? info->limits.minY : info->limits.minX;
  const int32_t maxV = vertical ? info->limits.maxY : info->limits.maxX;
  const int32_t minOther = vertical ? info->limits.minX : info->limits.minY;
  const int32_t maxOther = vertical ? info->limits.maxX : info->limits.maxY;
  if (minOther > 0 || maxOther < 0) return;
  sums->lo = -reach > -FloorDiv4(-minV) ? -reach : -FloorDiv4(-minV);
  sums->hi = reach < FloorDiv4(maxV) ? reach : FloorDiv4(maxV);
  if (sums->lo > sums->hi) return;
  sums->count = vertical ? h : w;
  const int32_t span = sums->hi - sums->lo + sums->count;
  if (vertical) {
    SumRows(info->org, info->orgStride, w, h, sums->org);
  } else {
    SumColumns(info->org, info->orgStride, h, w, sums->org);
  }
  sums->refAtLo = sums->ref;
  if (const LineSumPlanes* planes = UsablePlanes(info, vertical)) {
    // Every offset from lo to hi keeps the block inside the limits, which
    // the planes cover.
    const uint16_t* first;
    int64_t step;
    int32_t runs;
    if (vertical) {
      step = planes->colStride;
      first = planes->colRuns + (info->puX / 8) * step + planes->margin + info->puY + sums->lo;
      runs = w / 8;
    } else {
      step = planes->rowStride;
      first = planes->rowRuns + (info->puY / 8) * step + planes->margin + info->puX + sums->lo;
      runs = h / 8;
    }
    if (runs == 1) {
      sums->refAtLo = first;
    } else {
      AddRuns(first, step, runs, span, sums->ref);
    }
  } else if (vertical) {
    SumRows(info->refOrigin + static_cast<int64_t>(sums->lo) * info->refStride, info->refStride, w, span,
            sums->ref);
  } else {
    SumColumns(info->refOrigin + sums->lo, info->refStride, h, span, sums->ref);
  }
  sums->on = true;
}

#if RTC_SIMD_X86
inline __m128i LineLoad8x2(const uint8_t* p, int64_t stride) {
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
}

inline uint32_t Sad8x8(const uint8_t* a, int64_t aStride, const uint8_t* b, int64_t bStride) {
  __m128i acc = _mm_sad_epu8(LineLoad8x2(a, aStride), LineLoad8x2(b, bStride));
  for (int32_t y = 2; y < 8; y += 2) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(LineLoad8x2(a + y * aStride, aStride), LineLoad8x2(b + y * bStride, bStride)));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}
#endif

// Sum of |a[i] - b[i]| over n values.
inline uint32_t SumsDistance(const uint16_t* a, const uint16_t* b, int32_t n) {
  int32_t i = 0;
  uint32_t low = 0;
#if RTC_SIMD_X86
  if (n >= 8) {
    __m128i acc = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
      const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i d = _mm_or_si128(_mm_subs_epu16(x, y), _mm_subs_epu16(y, x));
      // Each difference is below 2^15: pairs sum exactly in 32 bits.
      acc = _mm_add_epi32(acc, _mm_madd_epi16(d, _mm_set1_epi16(1)));
    }
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 8));
    acc = _mm_add_epi32(acc, _mm_srli_si128(acc, 4));
    low = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
  }
#endif
  for (; i < n; ++i) low += static_cast<uint32_t>(a[i] > b[i] ? a[i] - b[i] : b[i] - a[i]);
  return low;
}

// The first use of a line's sums: built once, out of the candidates' path.
__attribute__((noinline)) void BuildLineSumsOnce(const MeSearchInfo* info, LineSums* sums) {
  sums->built = true;
  BuildLineSums(info, sums);
}

#if RTC_SIMD_X86
// SAD of a 16-sample-wide strip of `rows` rows.
inline uint32_t Sad16Rows(const uint8_t* a, int64_t aStride, const uint8_t* b, int64_t bStride, int32_t rows) {
  __m128i acc = _mm_setzero_si128();
  for (int32_t y = 0; y < rows; ++y) {
    acc = _mm_add_epi64(acc, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + y * aStride)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + y * bStride))));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}
#endif

// The candidate's whole cost with the exits and the result of
// TryIntegerMvBelow (rate: its vector's rate); in place for the block
// widths most line candidates have.
inline uint32_t LineCandidateInFull(MeSearchInfo* info, int32_t mv, uint32_t rate, uint32_t bound) {
#if RTC_SIMD_X86
  const bool small = info->width == 8 && info->height == 8;
  if (small || (info->width == 16 && info->height >= 16)) {
    ++info->candidatesTried;
    const uint8_t* ref = info->refOrigin + static_cast<int64_t>(MvY(mv) >> 2) * info->refStride + (MvX(mv) >> 2);
    uint32_t dist;
    if (small) {
      // Most line candidates are 8x8 blocks: their whole SAD is four
      // instructions, without the kernel call and strips.
      dist = Sad8x8(info->org, info->orgStride, ref, info->refStride);
    } else if (bound >= kMeNoResult) {
      dist = Sad16Rows(info->org, info->orgStride, ref, info->refStride, info->height);
    } else {
      dist = 0;
      for (int32_t y = 0; y < info->height; y += kMeBoundStripRows) {
        dist += Sad16Rows(info->org + y * info->orgStride, info->orgStride, ref + static_cast<int64_t>(y) * info->refStride,
                          info->refStride, kMeBoundStripRows);
        if (dist + rate >= bound) return dist + rate;
      }
    }
    const uint32_t cost = dist + rate;
    if (cost < info->bestCost) {
      info->bestCost = cost;
      info->bestDist = dist;
      info->bestMv = mv;
    }
    return cost;
  }
#endif
  (void)rate;
  return TryIntegerMvBelow(info, mv, bound);
}

// A candidate at `offset` along the line whose cost matters only below
// `bound`: its cost, or a value at or above the bound that it cannot
// undercut.
inline uint32_t TryLineCandidate(MeSearchInfo* info, LineSums* sums, int32_t offset, int32_t mv,
                                 uint32_t bound) {
  if (info->everyLineCandidateInFull) return TryIntegerMvBelow(info, mv, bound);
  const uint32_t rate = RateBits(info->lambda, MvdBits(mv, info->mvp));
  // A bound from the sums first, where they come cheap: straight from the
  // reference's planes, or for blocks larger than 8x8 summed once per line.
  const bool small = info->width == 8 && info->height == 8;
  if (bound < kMeNoResult) {
    if (!sums->built && (!small || UsablePlanes(info, sums->vertical) != nullptr)) BuildLineSumsOnce(info, sums);
    if (sums->on && offset >= sums->lo && offset <= sums->hi) {
      const uint32_t low = SumsDistance(sums->org, sums->refAtLo + (offset - sums->lo), sums->count);
      if (low + rate >= bound) {
        ++info->candidatesTried;
        return low + rate;
      }
    }
  }
  return LineCandidateInFull(info, mv, rate, bound);
}

// One scroll candidate (integer offset along one axis); 1 when it ends the
// search.
inline int32_t ScrollCandidate(MeSearchInfo* info, LineSums* sums, int32_t dx, int32_t dy, uint32_t exitCost,
                        uint32_t costs[5], int32_t offsets[5], int32_t offset) {
  if (dy != 0 && (info->puY + dy < 0 || info->puY + dy >= info->picHeight)) return 0;
  if (dx != 0 && (info->puX + dx < 0 || info->puX + dx >= info->picWidth)) return 0;
  const int32_t mv = PackMv(4 * dx, 4 * dy);
  // The line may leave the padded reference for tall or wide blocks near
  // the picture's far edge: such candidates are not read.
  if (!MvInside(info->limits, mv)) return 0;
  // A candidate that cannot become the best, enter the five best lines or
  // end the search changes nothing: its cost is needed only below that.
  uint32_t bound = info->bestCost > exitCost ? info->bestCost : exitCost + 1;
  if (costs != nullptr && costs[4] > bound) bound = costs[4];
  const uint32_t cost = TryLineCandidate(info, sums, offset, mv, bound);
  if (costs != nullptr && cost < costs[4]) UpdateHVSearchCand(cost, offset, costs, offsets);
  return cost <= exitCost ? 1 : 0;
}

uint32_t ExitCost(const MeSearchInfo* info) {
  const int32_t part = info->partMode <= 2 ? info->partMode : 0;
  return kScrollExit[part][info->depth & 3];
}

// The line passes with the reference's planes: the candidates' offsets,
// whether they are read at all and their bounds plus rates are worked out
// a group at a time, without the branches of the search's bookkeeping;
// then the group is walked in the search's order. A candidate whose bound
// plus rate reaches the bound of its turn changes nothing (as in
// TryLineCandidate) and costs one comparison; the others are rated in
// full. The bound of a turn only falls as the pass goes on.
constexpr uint32_t kNotRead = 0xFFFFFFFFu;
constexpr int32_t kLineGroup = 16;

struct LineCandidate {
  int32_t offset;
  int32_t mv;
  uint32_t rate;
  uint32_t lowRate;  // bound plus rate; kNotRead for a candidate not read
};

#if RTC_SIMD_X86
// The sums distances of four candidates at once for a block of kCount
// rows (columns): the block's sums stay in registers, and the four
// horizontal additions share their shuffles.
template <int32_t kCount>
inline __m128i FourSumsDistances(const uint16_t* org, const uint16_t* const ref[4]) {
  constexpr int32_t kVectors = kCount / 8;
  __m128i o[kVectors];
  for (int32_t v = 0; v < kVectors; ++v) o[v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(org + 8 * v));
  const __m128i ones = _mm_set1_epi16(1);
  __m128i acc[4];
  for (int32_t c = 0; c < 4; ++c) {
    acc[c] = _mm_setzero_si128();
    for (int32_t v = 0; v < kVectors; ++v) {
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref[c] + 8 * v));
      const __m128i d = _mm_or_si128(_mm_subs_epu16(o[v], r), _mm_subs_epu16(r, o[v]));
      // Each difference is below 2^15: pairs sum exactly in 32 bits.
      acc[c] = _mm_add_epi32(acc[c], _mm_madd_epi16(d, ones));
    }
  }
  const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(acc[0], acc[1]), _mm_unpackhi_epi32(acc[0], acc[1]));
  const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(acc[2], acc[3]), _mm_unpackhi_epi32(acc[2], acc[3]));
  return _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
}
#endif

// Along the line only one component of the vector moves: the other one's
// checks and rate are the same for every candidate of the pass. kCount:
// the block's rows (columns) when its sums are summed four candidates at a
// time, 0 otherwise.
template <bool kVertical, int32_t kCount>
void PrepareLineCandidates(const MeSearchInfo* info, const LineSums& sums, const int32_t* offsets, int32_t n,
                           LineCandidate* out) {
  const MvLimits& l = info->limits;
  const bool otherInside = kVertical ? (l.minX <= 0 && l.maxX >= 0) : (l.minY <= 0 && l.maxY >= 0);
  const int32_t minV = kVertical ? l.minY : l.minX;
  const int32_t maxV = kVertical ? l.maxY : l.maxX;
  const int32_t pos = kVertical ? info->puY : info->puX;
  const int32_t extent = kVertical ? info->picHeight : info->picWidth;
  const int32_t mvpAlong = kVertical ? MvY(info->mvp) : MvX(info->mvp);
  const uint32_t otherBits = MvdComponentBits(-(kVertical ? MvX(info->mvp) : MvY(info->mvp))) + 1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t o = offsets[k];
    const int32_t v = 4 * o;
    LineCandidate& c = out[k];
    c.offset = o;
    c.mv = kVertical ? PackMv(0, v) : PackMv(v, 0);
    // As ScrollCandidate: a block moved off the picture, or whose
    // interpolation would leave the padded reference, is not read.
    const bool outside = o != 0 && (pos + o < 0 || pos + o >= extent);
    c.rate = RateBits(info->lambda, otherBits + MvdComponentBits(v - mvpAlong));
    c.lowRate = (outside || !otherInside || v < minV || v > maxV) ? kNotRead : 0;
  }
#if RTC_SIMD_X86
  if (kCount != 0) {
    // Offsets outside the sums read the sums at lo and keep a bound of 0.
    int32_t k = 0;
    for (; k + 4 <= n; k += 4) {
      const uint16_t* ref[4];
      for (int32_t c = 0; c < 4; ++c) {
        const int32_t o = out[k + c].offset;
        ref[c] = sums.refAtLo + (o >= sums.lo && o <= sums.hi ? o - sums.lo : 0);
      }
      alignas(16) uint32_t low[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(low), FourSumsDistances<kCount>(sums.org, ref));
      for (int32_t c = 0; c < 4; ++c) {
        LineCandidate& cand = out[k + c];
        if (cand.lowRate == kNotRead) continue;
        const bool inRange = cand.offset >= sums.lo && cand.offset <= sums.hi;
        cand.lowRate = (inRange ? low[c] : 0) + cand.rate;
      }
    }
    for (; k < n; ++k) {
      LineCandidate& cand = out[k];
      if (cand.lowRate == kNotRead) continue;
      const int32_t o = cand.offset;
      const uint32_t low = o >= sums.lo && o <= sums.hi ? SumsDistance(sums.org, sums.refAtLo + (o - sums.lo), kCount) : 0;
      cand.lowRate = low + cand.rate;
    }
    return;
  }
#endif
  for (int32_t k = 0; k < n; ++k) {
    LineCandidate& cand = out[k];
    if (cand.lowRate == kNotRead) continue;
    const int32_t o = cand.offset;
    const uint32_t low = o >= sums.lo && o <= sums.hi ? SumsDistance(sums.org, sums.refAtLo + (o - sums.lo), sums.count) : 0;
    cand.lowRate = low + cand.rate;
  }
}

template <bool kVertical>
void PrepareLineGroup(const MeSearchInfo* info, const LineSums& sums, const int32_t* offsets, int32_t n,
                      LineCandidate* out) {
  switch (sums.count) {
    case 8:
      PrepareLineCandidates<kVertical, 8>(info, sums, offsets, n, out);
      return;
    case 16:
      PrepareLineCandidates<kVertical, 16>(info, sums, offsets, n, out);
      return;
    case 32:
      PrepareLineCandidates<kVertical, 32>(info, sums, offsets, n, out);
      return;
    case 64:
      PrepareLineCandidates<kVertical, 64>(info, sums, offsets, n, out);
      return;
    default:
      PrepareLineCandidates<kVertical, 0>(info, sums, offsets, n, out);
  }
}

// Walks prepared candidates; 1 when one ends the search. costs null: the
// refinement, which keeps no five best.
int32_t WalkLineCandidates(MeSearchInfo* info, const LineCandidate* cands, int32_t n, uint32_t exitCost,
                           uint32_t costs[5], int32_t offsets[5]) {
  for (int32_t k = 0; k < n; ++k) {
    const LineCandidate& c = cands[k];
    if (c.lowRate == kNotRead) continue;
    uint32_t bound = info->bestCost > exitCost ? info->bestCost : exitCost + 1;
    if (costs != nullptr && costs[4] > bound) bound = costs[4];
    // The bound only counts below kMeNoResult, which no sum reaches.
    if (c.lowRate >= bound) {
      ++info->candidatesTried;
      continue;
    }
    const uint32_t cost = LineCandidateInFull(info, c.mv, c.rate, bound);
    if (costs != nullptr && cost < costs[4]) UpdateHVSearchCand(cost, c.offset, costs, offsets);
    if (cost <= exitCost) return 1;
  }
  return 0;
}

// The pass of LinePass below, for a block the planes serve; -1 when they
// do not.
int32_t LinePassFromPlanes(MeSearchInfo* info, bool vertical, int32_t step, int32_t reach, uint32_t exitCost) {
  if (info->everyLineCandidateInFull || UsablePlanes(info, vertical) == nullptr) return -1;
  LineSums sums;
  sums.vertical = vertical;
  sums.reach = reach + step;
  BuildLineSums(info, &sums);
  if (!sums.on) return -1;
  uint32_t costs[5];
  int32_t offsets[5];
  for (int32_t i = 0; i < 5; ++i) {
    costs[i] = kListEmptyCost;
    offsets[i] = 0;
  }
  int32_t group[kLineGroup];
  LineCandidate cands[kLineGroup];
  // Offsets 0, 0, step, -step, 2 step, -2 step ... reach, -reach.
  const int32_t total = 2 * (reach / step + 1);
  for (int32_t first = 0; first < total; first += kLineGroup) {
    const int32_t n = total - first < kLineGroup ? total - first : kLineGroup;
    for (int32_t k = 0; k < n; ++k) {
      const int32_t j = first + k;
      group[k] = (j & 1) != 0 ? -(j >> 1) * step : (j >> 1) * step;
    }
    if (vertical) {
      PrepareLineGroup<true>(info, sums, group, n, cands);
    } else {
      PrepareLineGroup<false>(info, sums, group, n, cands);
    }
    if (WalkLineCandidates(info, cands, n, exitCost, costs, offsets) != 0) return 1;
  }
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t sign = 1; sign >= -1; sign -= 2) {
      for (int32_t k = 1; k <= step; ++k) group[k - 1] = offsets[i] + sign * k;
      if (vertical) {
        PrepareLineGroup<true>(info, sums, group, step, cands);
      } else {
        PrepareLineGroup<false>(info, sums, group, step, cands);
      }
      if (WalkLineCandidates(info, cands, step, exitCost, nullptr, nullptr) != 0) return 1;
    }
  }
  return 0;
}

int32_t LinePass(MeSearchInfo* info, bool vertical) {
  const int32_t step = info->width == 16 ? 8 : 4;
  const int32_t reach = vertical ? kScrollVerReach : kScrollHorReach;
  const uint32_t exitCost = ExitCost(info);
  const int32_t fromPlanes = LinePassFromPlanes(info, vertical, step, reach, exitCost);
  if (fromPlanes >= 0) return fromPlanes;
  LineSums sums;
  sums.vertical = vertical;
  sums.reach = reach + step;  // the refinement goes up to a step past the last line
  uint32_t costs[5];
  int32_t offsets[5];
  for (int32_t i = 0; i < 5; ++i) {
    costs[i] = kListEmptyCost;
    offsets[i] = 0;
  }
  for (int32_t d = 0; d <= reach; d += step) {
    for (int32_t sign = 1; sign >= -1; sign -= 2) {
      const int32_t o = sign * d;
      if (ScrollCandidate(info, &sums, vertical ? 0 : o, vertical ? o : 0, exitCost, costs, offsets, o) != 0) {
        return 1;
      }
    }
  }
  for (int32_t i = 0; i < 5; ++i) {
    for (int32_t sign = 1; sign >= -1; sign -= 2) {
      for (int32_t k = 1; k <= step; ++k) {
        const int32_t o = offsets[i] + sign * k;
        if (ScrollCandidate(info, &sums, vertical ? 0 : o, vertical ? o : 0, exitCost, nullptr, nullptr, o) != 0) {
          return 1;
        }
      }
    }
  }
  return 0;
}

}  // namespace

uint32_t TryIntegerMv(MeSearchInfo* info, int32_t mv) { return TryIntegerMvBelow(info, mv, kMeNoResult); }

uint32_t TryIntegerMvBelow(MeSearchInfo* info, int32_t mv, uint32_t bound) {
  if (!MvInside(info->limits, mv)) return kMeNoResult;
  ++info->candidatesTried;
  const uint8_t* ref = info->refOrigin + static_cast<int64_t>(MvY(mv) >> 2) * info->refStride + (MvX(mv) >> 2);
  const CalSadFn sad = g_wrapCalSadKernel[QZE_GetKernelType()][info->sizeIdx];
  const uint32_t rate = RateBits(info->lambda, MvdBits(mv, info->mvp));
  uint32_t dist = 0;
  // A SAD only grows row by row: once a part of it plus the rate reaches
  // the bound, the whole cost would too, and the caller does nothing with
  // such a candidate. Most candidates of a long search stop after their
  // first strips (8 rows, or half of an 8-row block).
  const int32_t strip = info->height >= 2 * kMeBoundStripRows ? kMeBoundStripRows : info->height / 2;
  if (bound >= kMeNoResult || strip < 4) {
    dist = sad(info->org, info->orgStride, ref, info->refStride, info->width, info->height);
  } else {
    for (int32_t y = 0; y < info->height; y += strip) {
      dist += sad(info->org + y * info->orgStride, info->orgStride, ref + static_cast<int64_t>(y) * info->refStride,
                  info->refStride, info->width, strip);
      if (dist + rate >= bound) return dist + rate;
    }
  }
  const uint32_t cost = dist + rate;
  if (cost < info->bestCost) {
    info->bestCost = cost;
    info->bestDist = dist;
    info->bestMv = mv;
  }
  return cost;
}

void UpdateHVSearchCand(uint32_t cost, int32_t offset, uint32_t costs[5], int32_t offsets[5]) {
  int32_t pos = 0;
  while (pos < 5 && costs[pos] <= cost) ++pos;
  if (pos >= 5) return;
  for (int32_t i = 4; i > pos; --i) {
    costs[i] = costs[i - 1];
    offsets[i] = offsets[i - 1];
  }
  costs[pos] = cost;
  offsets[pos] = offset;
}

int32_t DoVerSearch(MeSearchInfo* info) { return LinePass(info, true); }
int32_t DoHorSearch(MeSearchInfo* info) { return LinePass(info, false); }

int32_t VerHorSearch(MeSearchInfo* info) {
  if (DoVerSearch(info) != 0) return 1;
  return DoHorSearch(info);
}

void ImeEstimation(MeSearchInfo* info, int32_t method, int32_t searchRange, const int32_t* starts,
                   int32_t startCount) {
  info->bestCost = kMeNoResult;
  info->bestDist = kMeNoResult;
  info->bestMv = 0;
  info->candidatesTried = 0;
  // From here on only the best candidate matters: a cost at or above the
  // best so far is not needed in full.
  TryIntegerMv(info, 0);
  for (int32_t i = 0; i < startCount; ++i) {
    TryIntegerMvBelow(info, ClampMv(info->limits, RoundToInteger(starts[i])), info->bestCost);
  }
  if (info->bestDist == 0) return;  // an exact match: nothing can be cheaper by much
  if (method == kMeScroll && VerHorSearch(info) != 0) return;
  // Window around the rounded predictor.
  const int32_t cx = MvX(RoundToInteger(info->mvp));
  const int32_t cy = MvY(RoundToInteger(info->mvp));
  const int32_t range = 4 * searchRange;
  auto inWindow = [&](int32_t mv) {
    const int32_t x = MvX(mv);
    const int32_t y = MvY(mv);
    return x >= cx - range && x <= cx + range && y >= cy - range && y <= cy + range;
  };
  if (method != kMeScroll) {
    // Expanding star around the best start: finds motions far from every
    // predictor (a window dragged across the screen).
    const int32_t centre = info->bestMv;
    for (int32_t step = 4; step <= range; step *= 2) {
      static const int32_t kDir[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
      for (const auto& d : kDir) {
        const int32_t mv = PackMv(MvX(centre) + d[0] * step, MvY(centre) + d[1] * step);
        if (inWindow(mv)) TryIntegerMvBelow(info, mv, info->bestCost);
      }
    }
  }
  // Small diamond until it settles.
  for (int32_t round = 0; round < kMaxDiamondRounds; ++round) {
    const int32_t centre = info->bestMv;
    static const int32_t kSmall[4][2] = {{4, 0}, {-4, 0}, {0, 4}, {0, -4}};
    for (const auto& d : kSmall) {
      const int32_t mv = PackMv(MvX(centre) + d[0], MvY(centre) + d[1]);
      if (inWindow(mv)) TryIntegerMvBelow(info, mv, info->bestCost);
    }
    if (info->bestMv == centre) break;
  }
}

bool BeginLineSumPlanes(int32_t width, int32_t height, LineSumPlanes* sums) {
  sums->valid = 0;
  const int32_t m = sums->margin;
  const int32_t rows = height + 2 * m;
  const int32_t columns = width + 2 * m;
  if (width <= 0 || height <= 0 || width % 8 != 0 || height % 8 != 0 || rows > sums->colStride ||
      columns > sums->rowStride || columns % 8 != 0) {
    return false;
  }
  sums->width = width;
  sums->height = height;
  return true;
}

void SumLineSumPlanesPart(const uint8_t* origin, int32_t stride, LineSumPlanes* sums, int32_t part, int32_t parts) {
  const int32_t m = sums->margin;
  const int32_t rows = sums->height + 2 * m;
  const int32_t columns = sums->width + 2 * m;
  const int64_t s = stride;
  // Row sums of each group of 8 columns, two groups per load: the part
  // takes its share of the pairs of groups (and the odd group last).
  const int32_t groups = sums->width / 8;
  const int32_t pairs = (groups + 1) / 2;
  const int32_t gEnd = std::min(groups, 2 * (pairs * (part + 1) / parts));
  for (int32_t g = 2 * (pairs * part / parts); g < gEnd;) {
    uint16_t* out = sums->colRuns + static_cast<int64_t>(g) * sums->colStride;
    const uint8_t* p = origin - m * s + 8 * g;
#if RTC_SIMD_X86
    const __m128i zero = _mm_setzero_si128();
    if (g + 1 < gEnd) {
      uint16_t* next = out + sums->colStride;
      for (int32_t y = 0; y < rows; ++y, p += s) {
        const __m128i both = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        out[y] = static_cast<uint16_t>(_mm_cvtsi128_si32(both));
        next[y] = static_cast<uint16_t>(_mm_cvtsi128_si32(_mm_srli_si128(both, 8)));
      }
      g += 2;
      continue;
    }
#endif
    for (int32_t y = 0; y < rows; ++y, p += s) {
      uint32_t a = 0;
      for (int32_t x = 0; x < 8; ++x) a += p[x];
      out[y] = static_cast<uint16_t>(a);
    }
    ++g;
  }
  // Column sums of each band of 8 rows, the part's share of the bands.
  const int32_t bands = sums->height / 8;
  for (int32_t b = bands * part / parts; b < bands * (part + 1) / parts; ++b) {
    uint16_t* out = sums->rowRuns + static_cast<int64_t>(b) * sums->rowStride;
    const uint8_t* p = origin + 8 * b * s - m;
    int32_t x = 0;
#if RTC_SIMD_X86
    const __m128i zero = _mm_setzero_si128();
    for (; x + 8 <= columns; x += 8) {
      __m128i acc = zero;
      for (int32_t r = 0; r < 8; ++r) {
        acc = _mm_add_epi16(acc, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + r * s + x)), zero));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), acc);
    }
#endif
    for (; x < columns; ++x) {
      uint32_t a = 0;
      for (int32_t r = 0; r < 8; ++r) a += p[r * s + x];
      out[x] = static_cast<uint16_t>(a);
    }
  }
}

void BuildLineSumPlanes(const uint8_t* origin, int32_t stride, int32_t width, int32_t height,
                        LineSumPlanes* sums) {
  if (!BeginLineSumPlanes(width, height, sums)) return;
  SumLineSumPlanesPart(origin, stride, sums, 0, 1);
  sums->valid = 1;
}

namespace {

// The half-sample stage's eight positions around a whole-sample centre
// take three interpolations between them: the two-dimensional half
// position of every diagonal, from the same filtered area one sample
// wider and taller than the block (its corners at the four offsets), and
// likewise the horizontal and the vertical half positions. Each predicted
// sample is the filter's output at that position whatever block it is
// computed in, so the predictions are those of the positions one by one.
// Empty (no planes) until BuildHalfPlanes fills it.
struct HalfPlanes {
  const uint8_t* diagonal = nullptr;    // rows h + 1, stride width + 8: (-2, -2) at 0
  const uint8_t* horizontal = nullptr;  // rows h, stride width + 8: (-2, 0) at 0
  const uint8_t* vertical = nullptr;    // rows h + 1, stride width: (0, -2) at 0
  int32_t wideStride = 0;
  int32_t stride = 0;
};

// The planes in scratch, or false when the block is too large for them or
// the wider filtered area would read past the reference's margin.
bool BuildHalfPlanes(uint32_t row, const MeSearchInfo* info, int32_t centre, uint8_t* scratch,
                     HalfPlanes* planes) {
  const int32_t w = info->width;
  const int32_t h = info->height;
  const int32_t mx = MvX(centre);
  const int32_t my = MvY(centre);
  // The filtered area of the diagonals reaches 8 + 4 samples right of the
  // block at centre - 1: inside the margin while the centre keeps four
  // samples more room than the vector limits give a block.
  if (w > 32 || h > 32 || w % 8 != 0 || (mx & 3) != 0 || (my & 3) != 0 || mx > info->limits.maxX - 16) {
    return false;
  }
  const int32_t wide = w + 8;
  const int64_t s = info->refStride;
  const uint8_t* at = info->refOrigin + static_cast<int64_t>(my >> 2) * s + (mx >> 2);
  uint8_t* diagonal = scratch;
  uint8_t* horizontal = diagonal + wide * (h + 1);
  uint8_t* vertical = horizontal + wide * h;
  g_wrapLumaInterpPosXYKernel[row][4 * 2 + 2][info->sizeIdx](at - s - 1, info->refStride, diagonal, wide, wide,
                                                               h + 1);
  g_wrapLumaInterpPosXYKernel[row][4 * 2 + 0][info->sizeIdx](at - 1, info->refStride, horizontal, wide, wide, h);
  g_wrapLumaInterpPosXYKernel[row][0 * 4 + 2][info->sizeIdx](at - s, info->refStride, vertical, w, w, h + 1);
  planes->diagonal = diagonal;
  planes->horizontal = horizontal;
  planes->vertical = vertical;
  planes->wideStride = wide;
  planes->stride = w;
  return true;
}

// The prediction of half offset (dx, dy) (each -2, 0 or 2, not both 0).
const uint8_t* HalfPrediction(const HalfPlanes& p, int32_t dx, int32_t dy, int32_t* stride) {
  const int32_t right = dx > 0 ? 1 : 0;
  const int32_t down = dy > 0 ? 1 : 0;
  if (dx != 0 && dy != 0) {
    *stride = p.wideStride;
    return p.diagonal + down * p.wideStride + right;
  }
  if (dy == 0) {
    *stride = p.wideStride;
    return p.horizontal + right;
  }
  *stride = p.stride;
  return p.vertical + down * p.stride;
}

}  // namespace

void FmeSearch(MeSearchInfo* info, uint8_t* scratch) {
  const uint32_t row = QZE_GetKernelType();
  const CalSadFn satd = g_wrapCalSatdKernel[row][info->sizeIdx];
  // The SATD of an 8-row strip is the sum of its 8x8 transforms, as in the
  // whole block; a candidate whose part already costs the best so far
  // cannot replace it and is not summed further.
  const bool strips = info->width >= 8 && info->height >= 2 * kMeBoundStripRows;
  auto measure = [&](const uint8_t* pred, int32_t stride, uint32_t bits, uint32_t bound) -> uint32_t {
    if (!strips) return satd(info->org, info->orgStride, pred, stride, info->width, info->height);
    uint32_t d = 0;
    for (int32_t y = 0; y < info->height && d + bits < bound; y += kMeBoundStripRows) {
      d += satd(info->org + y * info->orgStride, info->orgStride, pred + y * stride, stride, info->width,
                kMeBoundStripRows);
    }
    return d;
  };
  auto rate = [&](int32_t mv, uint32_t bits, uint32_t bound) -> uint32_t {
    PredInterLuma(row, info->refOrigin, info->refStride, scratch, info->width, info->sizeIdx,
                  info->width, info->height, mv);
    return measure(scratch, info->width, bits, bound);
  };
  int32_t best = info->bestMv;
  const uint32_t bestBits = RateBits(info->lambda, MvdBits(best, info->mvp));
  uint32_t bestDist;
  if ((MvX(best) & 3) == 0 && (MvY(best) & 3) == 0) {
    // A whole-sample start is the reference itself: no copy to rate it.
    bestDist = measure(info->refOrigin + static_cast<int64_t>(MvY(best) >> 2) * info->refStride + (MvX(best) >> 2),
                       info->refStride, bestBits, kMeNoResult);
  } else {
    bestDist = rate(best, bestBits, kMeNoResult);
  }
  uint32_t bestCost = bestDist + bestBits;
  for (int32_t step = 2; step >= 1; --step) {
    const int32_t centre = best;
    HalfPlanes half;
    const bool shared = step == 2 && BuildHalfPlanes(row, info, centre, scratch, &half);
    for (int32_t dy = -step; dy <= step; dy += step) {
      for (int32_t dx = -step; dx <= step; dx += step) {
        if (dx == 0 && dy == 0) continue;
        const int32_t mv = PackMv(MvX(centre) + dx, MvY(centre) + dy);
        if (!MvInside(info->limits, mv)) continue;
        const uint32_t bits = RateBits(info->lambda, MvdBits(mv, info->mvp));
        uint32_t d;
        if (shared) {
          int32_t stride = 0;
          const uint8_t* pred = HalfPrediction(half, dx, dy, &stride);
          d = measure(pred, stride, bits, bestCost);
        } else {
          d = rate(mv, bits, bestCost);
        }
        const uint32_t c = d + bits;
        if (c < bestCost) {
          bestCost = c;
          bestDist = d;
          best = mv;
        }
      }
    }
  }
  info->bestMv = best;
  info->bestCost = bestCost;
  info->bestDist = bestDist;
}

}  // namespace qze

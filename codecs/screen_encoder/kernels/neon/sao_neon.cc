// NEON sample adaptive offset kernels. Edge classes come from two lane
// comparisons per neighbour (sign(c - a) as lt - gt in byte lanes) and
// offsets from a 16-byte table lookup, added with unsigned saturation. The
// edge statistics total the block per edge index in 16-bit lanes (counts,
// and source and reconstruction sample totals whose difference is the sum
// of differences), widened into 32-bit totals often enough that no 16-bit
// lane can overflow. Band statistics visit, in each 16-sample step, the
// bands from the lowest to the highest present there, skipping the absent
// ones: screen content rarely spans more than a few.
#include "codecs/screen_encoder/kernels/neon/sao_neon.h"

#include <cstring>

#include "support/simd/neon.h"

namespace qze {

namespace {

constexpr int32_t kStep = 16;
// Edge index (2 + sign(c - a) + sign(c - b)) to edge category.
constexpr int32_t kEdgeCategory[5] = {1, 2, 0, 3, 4};
// A 16-bit lane gains at most 2 * 255 per step (pairwise accumulation), so
// 128 steps fit before the lanes must be widened.
constexpr int32_t kStepsPerFlush = 128;
constexpr uint8_t kLaneIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Loads and stores of the first n (< 16) samples only; the other lanes
// read as 0.
inline uint8x16_t LoadPartial(const uint8_t* p, int32_t n) {
  uint8_t buf[kStep] = {};
  std::memcpy(buf, p, static_cast<size_t>(n));
  return vld1q_u8(buf);
}
inline void StorePartial(uint8_t* p, uint8x16_t v, int32_t n) {
  uint8_t buf[kStep];
  vst1q_u8(buf, v);
  std::memcpy(p, buf, static_cast<size_t>(n));
}
inline uint8x16_t Load(const uint8_t* p, int32_t n) { return n == kStep ? vld1q_u8(p) : LoadPartial(p, n); }
inline void Store(uint8_t* p, uint8x16_t v, int32_t n) {
  if (n == kStep) {
    vst1q_u8(p, v);
  } else {
    StorePartial(p, v, n);
  }
}

// Neighbour offsets of the classes, in samples: a at (ax, ay), b at (bx, by).
struct EdgeDir {
  int32_t ax, ay, bx, by;
};
constexpr EdgeDir kDir0 = {-1, 0, 1, 0};
constexpr EdgeDir kDir90 = {0, -1, 0, 1};
constexpr EdgeDir kDir135 = {-1, -1, 1, 1};
constexpr EdgeDir kDir45 = {1, -1, -1, 1};

// 2 + sign(c - a) + sign(c - b) in byte lanes (0..4).
inline uint8x16_t EdgeIndex(uint8x16_t c, uint8x16_t a, uint8x16_t b) {
  // A set comparison lane reads -1, so lt - gt is the sign of c - x.
  const uint8x16_t signA = vsubq_u8(vcltq_u8(c, a), vcgtq_u8(c, a));
  const uint8x16_t signB = vsubq_u8(vcltq_u8(c, b), vcgtq_u8(c, b));
  return vaddq_u8(vaddq_u8(signA, signB), vdupq_n_u8(2));
}

// The width of the first step of a row: the surplus over whole steps, or a
// whole step when there is none.
inline int32_t FirstStep(int32_t width) {
  const int32_t r = width % kStep;
  return r == 0 ? kStep : r;
}

void ApplyEdge(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               const int8_t* offsets, int32_t width, int32_t height, const EdgeDir& d) {
  if (width <= 0 || height <= 0) return;
  int8_t table[kStep] = {};
  std::memcpy(table, offsets, 5);
  const int8x16_t lut = vld1q_s8(table);
  const int32_t offA = d.ay * srcStride + d.ax;
  const int32_t offB = d.by * srcStride + d.bx;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * srcStride;
    uint8_t* o = dst + y * dstStride;
    for (int32_t x = 0, n = FirstStep(width); x < width; x += n, n = kStep) {
      const uint8x16_t c = Load(s + x, n);
      const uint8x16_t idx = EdgeIndex(c, Load(s + x + offA, n), Load(s + x + offB, n));
      Store(o + x, vsqaddq_u8(c, vqtbl1q_s8(lut, idx)), n);
    }
  }
}

// Per edge index: 16-bit lane accumulators and their 32-bit totals.
struct EdgeTotals {
  uint16x8_t cnt[5], org[5], rec[5];
  uint32x4_t cntTotal[5], orgTotal[5], recTotal[5];

  void Clear() {
    for (int32_t k = 0; k < 5; ++k) {
      cnt[k] = org[k] = rec[k] = vdupq_n_u16(0);
      cntTotal[k] = orgTotal[k] = recTotal[k] = vdupq_n_u32(0);
    }
  }
  void Add(uint8x16_t idx, uint8x16_t o, uint8x16_t c) {
    for (int32_t k = 0; k < 5; ++k) {
      const uint8x16_t m = vceqq_u8(idx, vdupq_n_u8(static_cast<uint8_t>(k)));
      cnt[k] = vpadalq_u8(cnt[k], vshrq_n_u8(m, 7));
      org[k] = vpadalq_u8(org[k], vandq_u8(o, m));
      rec[k] = vpadalq_u8(rec[k], vandq_u8(c, m));
    }
  }
  void Flush() {
    for (int32_t k = 0; k < 5; ++k) {
      cntTotal[k] = vpadalq_u16(cntTotal[k], cnt[k]);
      orgTotal[k] = vpadalq_u16(orgTotal[k], org[k]);
      recTotal[k] = vpadalq_u16(recTotal[k], rec[k]);
      cnt[k] = org[k] = rec[k] = vdupq_n_u16(0);
    }
  }
};

void StatEdge(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
              int32_t* sums, uint16_t* counts, int32_t width, int32_t height, const EdgeDir& d) {
  if (width <= 0 || height <= 0) return;
  EdgeTotals t;
  t.Clear();
  const int32_t offA = d.ay * recStride + d.ax;
  const int32_t offB = d.by * recStride + d.bx;
  const int32_t first = FirstStep(width);
  // Lanes past the first step's width take index 5, which no class matches.
  const uint8x16_t firstValid = vcltq_u8(vld1q_u8(kLaneIndex), vdupq_n_u8(static_cast<uint8_t>(first)));
  const uint8x16_t none = vdupq_n_u8(5);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* o = src + y * srcStride;
    const uint8_t* r = rec + y * recStride;
    int32_t steps = 0;
    for (int32_t x = 0, n = first; x < width; x += n, n = kStep) {
      const uint8x16_t c = Load(r + x, n);
      uint8x16_t idx = EdgeIndex(c, Load(r + x + offA, n), Load(r + x + offB, n));
      if (n != kStep) idx = vbslq_u8(firstValid, idx, none);
      t.Add(idx, Load(o + x, n), c);
      if (++steps == kStepsPerFlush) {
        t.Flush();
        steps = 0;
      }
    }
    t.Flush();
  }
  for (int32_t k = 0; k < 5; ++k) {
    const int32_t cat = kEdgeCategory[k];
    counts[cat] = static_cast<uint16_t>(counts[cat] + vaddvq_u32(t.cntTotal[k]));
    const uint32_t diff = vaddvq_u32(t.orgTotal[k]) - vaddvq_u32(t.recTotal[k]);
    sums[cat] = static_cast<int32_t>(static_cast<uint32_t>(sums[cat]) + diff);
  }
}

inline void LoadDiff(const int16_t* p, int32_t n, int16x8_t* lo, int16x8_t* hi) {
  if (n == kStep) {
    *lo = vld1q_s16(p);
    *hi = vld1q_s16(p + 8);
    return;
  }
  int16_t buf[kStep] = {};
  std::memcpy(buf, p, static_cast<size_t>(n) * sizeof(int16_t));
  *lo = vld1q_s16(buf);
  *hi = vld1q_s16(buf + 8);
}

}  // namespace

void SAOBandOffsetNeon(uint8_t* rec, int32_t stride, const int8_t* offsets, int32_t width,
                       int32_t height) {
  if (width <= 0 || height <= 0) return;
  int8x16x2_t lut;
  lut.val[0] = vld1q_s8(offsets);
  lut.val[1] = vld1q_s8(offsets + 16);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = rec + y * stride;
    for (int32_t x = 0, n = FirstStep(width); x < width; x += n, n = kStep) {
      const uint8x16_t v = Load(row + x, n);
      Store(row + x, vsqaddq_u8(v, vqtbl2q_s8(lut, vshrq_n_u8(v, 3))), n);
    }
  }
}

void SAOEdgeOffset0Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                        const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kDir0);
}

void SAOEdgeOffset90Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kDir90);
}

void SAOEdgeOffset135Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kDir135);
}

void SAOEdgeOffset45Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kDir45);
}

void StatSaoBandNeon(const int16_t* diff, int32_t diffStride, const uint8_t* rec, int32_t recStride,
                     int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t first = FirstStep(width);
  const uint8x16_t firstValid = vcltq_u8(vld1q_u8(kLaneIndex), vdupq_n_u8(static_cast<uint8_t>(first)));
  const uint8x16_t all = vdupq_n_u8(0xFF);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* r = rec + y * recStride;
    const int16_t* dr = diff + y * diffStride;
    for (int32_t x = 0, n = first; x < width; x += n, n = kStep) {
      const uint8x16_t valid = n == kStep ? all : firstValid;
      // Lanes outside the step read band 255, which no band matches.
      const uint8x16_t band = vorrq_u8(vshrq_n_u8(Load(r + x, n), 3), vmvnq_u8(valid));
      int16x8_t dLo, dHi;
      LoadDiff(dr + x, n, &dLo, &dHi);
      const int32_t lo = vminvq_u8(band);
      const int32_t hi = vmaxvq_u8(vandq_u8(band, valid));
      for (int32_t b = lo; b <= hi; ++b) {
        const uint8x16_t m = vceqq_u8(band, vdupq_n_u8(static_cast<uint8_t>(b)));
        const uint32_t n1 = vaddvq_u8(vshrq_n_u8(m, 7));
        if (n1 == 0) continue;
        const int8x16_t ms = vreinterpretq_s8_u8(m);
        const int16x8_t mLo = vmovl_s8(vget_low_s8(ms));
        const int16x8_t mHi = vmovl_s8(vget_high_s8(ms));
        const int32_t s = vaddlvq_s16(vandq_s16(dLo, mLo)) + vaddlvq_s16(vandq_s16(dHi, mHi));
        sums[b + 1] = static_cast<int32_t>(static_cast<uint32_t>(sums[b + 1]) + static_cast<uint32_t>(s));
        counts[b + 1] = static_cast<uint16_t>(counts[b + 1] + n1);
      }
    }
  }
}

void StatSaoEdge0Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                      int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kDir0);
}

void StatSaoEdge90Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kDir90);
}

void StatSaoEdge135Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                        int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kDir135);
}

void StatSaoEdge45Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kDir45);
}

}  // namespace qze

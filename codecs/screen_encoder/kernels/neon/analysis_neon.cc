// NEON analysis kernels. Hadamard coefficients stay in 16-bit lanes (an 8x8
// transform of differences of at most 255 reaches 64 x 255 = 16320) and are
// widened when summed; counts are formed by adding lane masks.
#include "codecs/screen_encoder/kernels/neon/analysis_neon.h"

#include <cstddef>
#include <cstring>

#include "support/securec/securec.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qze {

namespace analysis_neon {

// Lanes j >= n of an 8-lane byte vector set, loaded from offset 8 - n.
alignas(16) constexpr uint8_t kUpperLanes[16] = {0,    0,    0,    0,    0,    0,    0,    0,
                                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Differences of four samples of a row, as 16-bit lanes.
inline int16x4_t Diff4(const uint8_t* s, const uint8_t* r) {
  return vreinterpret_s16_u16(vget_low_u16(vsubl_u8(rtc_neon::Load4Low(s), rtc_neon::Load4Low(r))));
}

// The 4-point Hadamard butterflies across four vectors.
inline void Hadamard4(int16x4_t& a, int16x4_t& b, int16x4_t& c, int16x4_t& d) {
  const int16x4_t s0 = vadd_s16(a, d);
  const int16x4_t s1 = vadd_s16(b, c);
  const int16x4_t d0 = vsub_s16(a, d);
  const int16x4_t d1 = vsub_s16(b, c);
  a = vadd_s16(s0, s1);
  b = vadd_s16(d0, d1);
  c = vsub_s16(s0, s1);
  d = vsub_s16(d0, d1);
}

uint32_t Satd4x4(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  int16x4_t r0 = Diff4(src, ref);
  int16x4_t r1 = Diff4(src + srcStride, ref + refStride);
  int16x4_t r2 = Diff4(src + 2 * static_cast<ptrdiff_t>(srcStride), ref + 2 * static_cast<ptrdiff_t>(refStride));
  int16x4_t r3 = Diff4(src + 3 * static_cast<ptrdiff_t>(srcStride), ref + 3 * static_cast<ptrdiff_t>(refStride));
  Hadamard4(r0, r1, r2, r3);
  // Transpose: the columns become vectors (their order does not matter to a
  // sum of absolute values).
  const int16x4x2_t t01 = vtrn_s16(r0, r1);
  const int16x4x2_t t23 = vtrn_s16(r2, r3);
  const int32x2x2_t c02 = vtrn_s32(vreinterpret_s32_s16(t01.val[0]), vreinterpret_s32_s16(t23.val[0]));
  const int32x2x2_t c13 = vtrn_s32(vreinterpret_s32_s16(t01.val[1]), vreinterpret_s32_s16(t23.val[1]));
  int16x4_t c0 = vreinterpret_s16_s32(c02.val[0]);
  int16x4_t c1 = vreinterpret_s16_s32(c13.val[0]);
  int16x4_t c2 = vreinterpret_s16_s32(c02.val[1]);
  int16x4_t c3 = vreinterpret_s16_s32(c13.val[1]);
  Hadamard4(c0, c1, c2, c3);
  // Each coefficient is at most 16 x 255, four of them fit 16 bits.
  const uint16x4_t sum = vadd_u16(vadd_u16(vreinterpret_u16_s16(vabs_s16(c0)), vreinterpret_u16_s16(vabs_s16(c1))),
                                  vadd_u16(vreinterpret_u16_s16(vabs_s16(c2)), vreinterpret_u16_s16(vabs_s16(c3))));
  const uint32_t total = vaddv_u32(vpaddl_u16(sum));
  return (total + 1) >> 1;
}

// The 8-point Hadamard butterflies (spans 4, 2, 1) across eight vectors.
inline void Hadamard8(int16x8_t v[8]) {
  for (int32_t span = 4; span >= 1; span >>= 1) {
    for (int32_t base = 0; base < 8; base += 2 * span) {
      for (int32_t k = base; k < base + span; ++k) {
        const int16x8_t a = v[k];
        const int16x8_t b = v[k + span];
        v[k] = vaddq_s16(a, b);
        v[k + span] = vsubq_s16(a, b);
      }
    }
  }
}

uint32_t Satd8x8(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  int16x8_t v[8];
  for (int32_t y = 0; y < 8; ++y) {
    v[y] = vreinterpretq_s16_u16(vsubl_u8(vld1_u8(src), vld1_u8(ref)));
    src += srcStride;
    ref += refStride;
  }
  Hadamard8(v);
  rtc_neon::Transpose8x8(v);
  Hadamard8(v);
  uint32x4_t acc = vdupq_n_u32(0);
  for (int32_t i = 0; i < 8; ++i) acc = vpadalq_u16(acc, vreinterpretq_u16_s16(vabsq_s16(v[i])));
  return (vaddvq_u32(acc) + 2) >> 2;
}

// Eight gradients of a CTU row (lanes c .. c+7), stored to the three planes.
inline void GradientsAt(const uint8_t* left, const uint8_t* right, const uint8_t* up,
                        const uint8_t* down, int16_t* gx, int16_t* gy, int16_t* gp) {
  const uint16x8_t h = vabdl_u8(vld1_u8(left), vld1_u8(right));
  const uint16x8_t v = vabdl_u8(vld1_u8(up), vld1_u8(down));
  vst1q_s16(gx, vreinterpretq_s16_u16(h));
  vst1q_s16(gy, vreinterpretq_s16_u16(v));
  vst1q_s16(gp, vreinterpretq_s16_u16(vaddq_u16(h, v)));
}

// Sums of eight rows of eight bytes, one lane per row.
inline uint16x8_t RowSums(const uint8x8_t d[8]) {
  const uint16x8_t p01 = vpaddlq_u8(vcombine_u8(d[0], d[1]));
  const uint16x8_t p23 = vpaddlq_u8(vcombine_u8(d[2], d[3]));
  const uint16x8_t p45 = vpaddlq_u8(vcombine_u8(d[4], d[5]));
  const uint16x8_t p67 = vpaddlq_u8(vcombine_u8(d[6], d[7]));
  return vpaddq_u16(vpaddq_u16(p01, p23), vpaddq_u16(p45, p67));
}

// Stable descending odd-even transposition sort of up to kSortMax keys, the
// values (if any) moving with their keys. The keys are sorted in a scratch
// copy padded with zero keys: a zero key after the real ones is never
// strictly greater than the key before it, so the padding never moves in.
constexpr int32_t kSortMax = 256;
constexpr int32_t kSortStep = 32;  // one pair of 16-lane vectors per step

void CompareExchange(uint8_t* k, uint8_t* v) {
  const uint8x16x2_t keys = vld2q_u8(k);
  const uint8x16_t swap = vcltq_u8(keys.val[0], keys.val[1]);
  uint8x16x2_t out;
  out.val[0] = vbslq_u8(swap, keys.val[1], keys.val[0]);
  out.val[1] = vbslq_u8(swap, keys.val[0], keys.val[1]);
  vst2q_u8(k, out);
  if (v != nullptr) {
    const uint8x16x2_t vals = vld2q_u8(v);
    uint8x16x2_t moved;
    moved.val[0] = vbslq_u8(swap, vals.val[1], vals.val[0]);
    moved.val[1] = vbslq_u8(swap, vals.val[0], vals.val[1]);
    vst2q_u8(v, moved);
  }
}

void OddEvenSort(uint8_t* keys, uint8_t* values, int32_t n) {
  alignas(16) uint8_t k[kSortMax + kSortStep + 1] = {};
  alignas(16) uint8_t v[kSortMax + kSortStep + 1] = {};
  std::memcpy(k, keys, static_cast<size_t>(n));
  if (values != nullptr) std::memcpy(v, values, static_cast<size_t>(n));
  uint8_t* vp = values != nullptr ? v : nullptr;
  // n phases sort any input; each pass is an even and an odd phase.
  for (int32_t pass = 0; pass < (n + 1) / 2; ++pass) {
    for (int32_t j = 0; j + 1 < n; j += kSortStep) CompareExchange(k + j, vp != nullptr ? vp + j : nullptr);
    for (int32_t j = 1; j + 1 < n; j += kSortStep) CompareExchange(k + j, vp != nullptr ? vp + j : nullptr);
  }
  std::memcpy(keys, k, static_cast<size_t>(n));
  if (values != nullptr) std::memcpy(values, v, static_cast<size_t>(n));
}

// The plain kernel's scalar sort, for lists the vector sort does not take.
void ScalarSort(uint8_t* keys, uint8_t* values, int32_t n) {
  for (int32_t pass = 0; pass < n - 1; ++pass) {
    for (int32_t j = n - 1; j > pass; --j) {
      if (keys[j - 1] < keys[j]) {
        const uint8_t t = keys[j - 1];
        keys[j - 1] = keys[j];
        keys[j] = t;
        if (values != nullptr) {
          const uint8_t u = values[j - 1];
          values[j - 1] = values[j];
          values[j] = u;
        }
      }
    }
  }
}

void Sort(uint8_t* keys, uint8_t* values, int32_t n) {
  if (n <= 3 || n > kSortMax) {
    ScalarSort(keys, values, n);
  } else {
    OddEvenSort(keys, values, n);
  }
}

inline uint8x8_t Lowres8(const uint8_t* r0, const uint8_t* r1) {
  const uint8x8x2_t a = vld2_u8(r0);  // even and odd columns
  const uint8x8x2_t b = vld2_u8(r1);
  return vrhadd_u8(vrhadd_u8(a.val[0], b.val[0]), vrhadd_u8(a.val[1], b.val[1]));
}

}  // namespace analysis_neon

uint32_t CalSatdNeon(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height) {
  uint32_t sum = 0;
  if (static_cast<uint32_t>(width) < 5 || static_cast<uint32_t>(height) < 5) {
    for (int32_t y = 0; y < height; y += 4) {
      for (int32_t x = 0; x < width; x += 4) {
        sum += analysis_neon::Satd4x4(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
      }
    }
  } else {
    for (int32_t y = 0; y < height; y += 8) {
      for (int32_t x = 0; x < width; x += 8) {
        sum += analysis_neon::Satd8x8(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
      }
    }
  }
  return sum;
}

void CalcCtuSobelGradientNeon(SobelGradientArgs* args) {
  const size_t bytes = 64 * 64 * sizeof(int16_t);
  memset_s(args->gradientX, bytes, 0, bytes);
  memset_s(args->gradientY, bytes, 0, bytes);
  memset_s(args->gradientP, bytes, 0, bytes);
  int32_t rows = args->picHeight - args->pelY - 1;
  int32_t cols = args->picWidth - args->pelX - 1;
  if (rows > 63) rows = 63;
  if (cols > 63) cols = 63;
  if (rows < 2 || cols < 2) return;
  const uint8_t* s = args->orgY;
  for (int32_t r = 1; r < rows; ++r) {
    const uint8_t* row = s + r * 64;
    int16_t* gx = args->gradientX + r * 64;
    int16_t* gy = args->gradientY + r * 64;
    int16_t* gp = args->gradientP + r * 64;
    int32_t c = 1;
    for (; c + 8 <= cols; c += 8) {
      analysis_neon::GradientsAt(row + c - 1, row + c + 1, row + c - 64, row + c + 64, gx + c, gy + c, gp + c);
    }
    const int32_t n = cols - c;
    if (n > 0) {
      // The last columns through scratch copies: the plain kernel reads
      // column cols at most and writes columns below it only.
      uint8_t h[8 + 2] = {};
      uint8_t u[8] = {};
      uint8_t d[8] = {};
      int16_t ox[8];
      int16_t oy[8];
      int16_t op[8];
      std::memcpy(h, row + c - 1, static_cast<size_t>(n) + 2);
      std::memcpy(u, row + c - 64, static_cast<size_t>(n));
      std::memcpy(d, row + c + 64, static_cast<size_t>(n));
      analysis_neon::GradientsAt(h, h + 2, u, d, ox, oy, op);
      std::memcpy(gx + c, ox, static_cast<size_t>(n) * sizeof(int16_t));
      std::memcpy(gy + c, oy, static_cast<size_t>(n) * sizeof(int16_t));
      std::memcpy(gp + c, op, static_cast<size_t>(n) * sizeof(int16_t));
    }
  }
}

uint32_t StatNonZeroNeon(const int16_t* block, int32_t size) {
  const int32_t count = size * size;
  uint32_t n = 0;
  int32_t i = 0;
  while (i + 16 <= count) {
    // A set lane mask is all ones: subtracting it counts one. Each lane
    // gains at most 2 per step, so a run of 16384 steps stays in 16 bits.
    uint16x8_t nz = vdupq_n_u16(0);
    for (int32_t step = 0; step < 16384 && i + 16 <= count; ++step, i += 16) {
      const int16x8_t a = vld1q_s16(block + i);
      const int16x8_t b = vld1q_s16(block + i + 8);
      nz = vsubq_u16(vsubq_u16(nz, vtstq_s16(a, a)), vtstq_s16(b, b));
    }
    n += vaddlvq_u16(nz);
  }
  for (; i < count; ++i) n += block[i] != 0 ? 1u : 0u;
  return n;
}

uint32_t GetCuMADI_neon(const uint8_t* block, int32_t stride) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < 16; ++y) sum += vaddlvq_u8(vld1q_u8(block + y * stride));
  const uint8x16_t mean = vdupq_n_u8(static_cast<uint8_t>((sum + 128) >> 8));
  uint16x8_t dev = vdupq_n_u16(0);  // at most 16 rows x 2 x 255 per lane
  for (int32_t y = 0; y < 16; ++y) dev = vpadalq_u8(dev, vabdq_u8(vld1q_u8(block + y * stride), mean));
  return (vaddlvq_u16(dev) + 128) >> 8;
}

uint32_t SkinDetection_neon(const uint8_t* first, int32_t stride, const uint8_t* second,
                            uint32_t* count) {
  uint8x8_t n = vdup_n_u8(0);
  for (int32_t y = 0; y < 8; ++y) {
    const uint8x8_t a = vld1_u8(first + y * stride);
    const uint8x8_t b = vld1_u8(second + y * stride);
    const uint8x8_t inA = vand_u8(vcge_u8(a, vdup_n_u8(100)), vcle_u8(a, vdup_n_u8(127)));
    const uint8x8_t inB = vand_u8(vcge_u8(b, vdup_n_u8(135)), vcle_u8(b, vdup_n_u8(160)));
    n = vsub_u8(n, vand_u8(inA, inB));  // a set lane is -1
  }
  const uint32_t total = vaddlv_u8(n);
  *count = total;
  return total >= 32 ? 1u : 0u;
}

void BubbleSortNeon(uint8_t* keys, int32_t n) { analysis_neon::Sort(keys, nullptr, n); }

void BubbleSort2AryNeon(uint8_t* keys, uint8_t* values, int32_t n) { analysis_neon::Sort(keys, values, n); }

void BubbleSortToNewHistColorAndHistCountQ4Neon(uint8_t* values, uint8_t* colours,
                                                uint8_t* counts, int32_t n) {
  BubbleSort2AryNeon(counts, colours, n);
  BubbleSortNeon(values, n);
}

void FrameInitLowresCoreNewNeon(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                                int32_t dstStride, const uint32_t* outSize) {
  const int32_t outWidth = static_cast<int32_t>(outSize[0]);
  const int32_t outHeight = static_cast<int32_t>(outSize[1]);
  for (int32_t y = 0; y < outHeight; ++y) {
    const uint8_t* r0 = src + 2 * y * srcStride;
    const uint8_t* r1 = r0 + srcStride;
    uint8_t* out = dst + y * dstStride;
    int32_t x = 0;
    for (; x + 8 <= outWidth; x += 8) vst1_u8(out + x, analysis_neon::Lowres8(r0 + 2 * x, r1 + 2 * x));
    const int32_t n = outWidth - x;
    if (n > 0) {
      // The last outputs through scratch copies, so that no byte past the
      // output width is written and no source byte past 2 x width is read.
      uint8_t a[16] = {};
      uint8_t b[16] = {};
      uint8_t o[8];
      std::memcpy(a, r0 + 2 * x, static_cast<size_t>(2 * n));
      std::memcpy(b, r1 + 2 * x, static_cast<size_t>(2 * n));
      vst1_u8(o, analysis_neon::Lowres8(a, b));
      std::memcpy(out + x, o, static_cast<size_t>(n));
    }
  }
}

uint32_t CalGradInHorDirForCu8x8Neon(const uint8_t* block, int32_t stride, int32_t firstCol,
                                     uint16_t* acc) {
  if (firstCol < 0) return CalGradInHorDirForCu8x8(block, stride, firstCol, acc);
  uint16x8_t entries = vld1q_u16(acc);
  if (firstCol < 8) {
    uint8x8_t d[8];
    if (firstCol == 0) {
      for (int32_t r = 0; r < 8; ++r) d[r] = vabd_u8(vld1_u8(block + r * stride), vld1_u8(block + r * stride - 1));
    } else {
      // The left neighbour of column j comes from the row itself (lane j - 1);
      // the column left of the block is never read.
      const uint8x8_t keep = vld1_u8(analysis_neon::kUpperLanes + 8 - firstCol);
      for (int32_t r = 0; r < 8; ++r) {
        const uint8x8_t cur = vld1_u8(block + r * stride);
        d[r] = vand_u8(vabd_u8(cur, vext_u8(cur, cur, 7)), keep);
      }
    }
    entries = vaddq_u16(entries, analysis_neon::RowSums(d));  // wraps as the plain 16-bit entries do
    vst1q_u16(acc, entries);
  }
  return vaddlvq_u16(entries);
}

uint32_t CalGradInHorDirForCu1x8Neon(const uint8_t* row, int32_t /*unused*/) {
  const uint8x8_t v = vld1_u8(row);
  return vaddlv_u8(vabd_u8(v, vdup_lane_u8(v, 0)));
}

uint32_t CalGradInVerDirForCu8x8Neon(const uint8_t* block, int32_t stride, int32_t edge,
                                     uint16_t* acc) {
  const int32_t rows = edge == 0 ? 8 : 7;
  uint8x8_t d[8];
  uint8x8_t above = vld1_u8(block - stride);
  for (int32_t i = 0; i < 8; ++i) {
    if (i < rows) {
      const uint8x8_t cur = vld1_u8(block + i * stride);
      d[i] = vabd_u8(cur, above);
      above = cur;
    } else {
      d[i] = vdup_n_u8(0);
    }
  }
  // Only the entries of the rows taken are read and written.
  uint16_t in[8] = {};
  std::memcpy(in, acc, static_cast<size_t>(rows) * sizeof(uint16_t));
  const uint16x8_t entries = vaddq_u16(vld1q_u16(in), analysis_neon::RowSums(d));
  uint16_t out[8];
  vst1q_u16(out, entries);
  std::memcpy(acc, out, static_cast<size_t>(rows) * sizeof(uint16_t));
  return vaddlvq_u16(entries);
}

}  // namespace qze

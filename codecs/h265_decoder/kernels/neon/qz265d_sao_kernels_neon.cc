// NEON sample adaptive offset: band and edge offset of one CTU block, 16
// samples per step with table look-ups for the offsets, then 8, then single
// samples for the rest of a row, so any width is handled. Each kernel reads
// and writes exactly what the plain kernel does: the edge kernel copies the
// unclassified picture-edge rows and columns with the block's own width and
// classifies only the samples whose neighbours the plain kernel reads.
#include <cstddef>
#include <cstring>

#include "codecs/h265_decoder/kernels/qz265d_loop_filter_kernels.h"
#include "support/simd/neon.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

namespace {

inline int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Neighbour offsets (column, row) of the four edge classes.
constexpr int8_t kNeighbour[4][2][2] = {
    {{-1, 0}, {1, 0}}, {{0, -1}, {0, 1}}, {{-1, -1}, {1, 1}}, {{1, -1}, {-1, 1}}};
// edgeIdx 2 + sign + sign to the offset index.
constexpr uint8_t kEdgeIdxMap[5] = {1, 2, 0, 3, 4};

// Sample plus signed offset, clipped to 0..255.
inline uint8x16_t AddOffsets(uint8x16_t v, int8x16_t offsets) {
  const int16x8_t lo = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(v))), vmovl_s8(vget_low_s8(offsets)));
  const int16x8_t hi = vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(vget_high_u8(v))), vmovl_s8(vget_high_s8(offsets)));
  return vcombine_u8(vqmovun_s16(lo), vqmovun_s16(hi));
}

inline uint8x8_t AddOffsets(uint8x8_t v, int8x8_t offsets) {
  return vqmovun_s16(vaddq_s16(vreinterpretq_s16_u16(vmovl_u8(v)), vmovl_s8(offsets)));
}

// Sign(v - n) in each lane: 1, 0 or -1.
inline int8x16_t SignOf(uint8x16_t v, uint8x16_t n) {
  return vsubq_s8(vreinterpretq_s8_u8(vcltq_u8(v, n)), vreinterpretq_s8_u8(vcgtq_u8(v, n)));
}

inline int8x8_t SignOf(uint8x8_t v, uint8x8_t n) {
  return vsub_s8(vreinterpret_s8_u8(vclt_u8(v, n)), vreinterpret_s8_u8(vcgt_u8(v, n)));
}

}  // namespace

void SaoBandOffsetNeon(uint8_t* plane, int32_t stride, const SaoParams* params, int32_t width, int32_t height,
                       int32_t cIdx) {
  int8_t offsetOfBand[32] = {};
  for (int k = 0; k < 4; ++k) {
    offsetOfBand[(params->SaoBandPosition[cIdx] + k) & 31] = params->SaoOffsetVal[cIdx][k + 1];
  }
  int8x16x2_t table;
  table.val[0] = vld1q_s8(offsetOfBand);
  table.val[1] = vld1q_s8(offsetOfBand + 16);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const uint8x16_t v = vld1q_u8(row + x);
      const int8x16_t offsets = vqtbl2q_s8(table, vshrq_n_u8(v, 3));
      vst1q_u8(row + x, AddOffsets(v, offsets));
    }
    if (x + 8 <= width) {
      const uint8x8_t v = vld1_u8(row + x);
      const int8x8_t offsets = vqtbl2_s8(table, vshr_n_u8(v, 3));
      vst1_u8(row + x, AddOffsets(v, offsets));
      x += 8;
    }
    for (; x < width; ++x) {
      row[x] = Clip8(row[x] + offsetOfBand[row[x] >> 3]);
    }
  }
}

void SaoEdgeOffsetNeon(uint8_t* dst, const uint8_t* src, int32_t stride, const SaoParams* params, int32_t edgeFlags,
                       int32_t width, int32_t height, int32_t cIdx) {
  if (width <= 0 || height <= 0) {
    return;
  }
  const int32_t eoClass = params->SaoEoClass[cIdx] & 3;
  const ptrdiff_t offA = kNeighbour[eoClass][0][1] * static_cast<ptrdiff_t>(stride) + kNeighbour[eoClass][0][0];
  const ptrdiff_t offB = kNeighbour[eoClass][1][1] * static_cast<ptrdiff_t>(stride) + kNeighbour[eoClass][1][0];
  const int8_t* offsetVal = params->SaoOffsetVal[cIdx];
  int8_t byEdgeIdx[16] = {};
  for (int i = 0; i < 5; ++i) {
    byEdgeIdx[i] = offsetVal[kEdgeIdxMap[i]];
  }
  const int8x16_t table = vld1q_s8(byEdgeIdx);
  const int8x16_t two = vdupq_n_s8(2);
  // Columns and rows whose class would reach outside the picture stay.
  const bool horizontalUse = eoClass != 1;
  const bool verticalUse = eoClass != 0;
  const int32_t x0 = horizontalUse && (edgeFlags & kQz265dSaoLeftEdge) != 0 ? 1 : 0;
  const int32_t x1 = horizontalUse && (edgeFlags & kQz265dSaoRightEdge) != 0 ? width - 1 : width;
  const int32_t y0 = verticalUse && (edgeFlags & kQz265dSaoTopEdge) != 0 ? 1 : 0;
  const int32_t y1 = verticalUse && (edgeFlags & kQz265dSaoBottomEdge) != 0 ? height - 1 : height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * stride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * stride;
    if (y < y0 || y >= y1 || x1 <= x0) {
      std::memcpy(d, s, static_cast<size_t>(width));
      continue;
    }
    if (x0 > 0) {
      d[0] = s[0];
    }
    int32_t x = x0;
    for (; x + 16 <= x1; x += 16) {
      const uint8x16_t v = vld1q_u8(s + x);
      const int8x16_t edgeIdx =
          vaddq_s8(two, vaddq_s8(SignOf(v, vld1q_u8(s + x + offA)), SignOf(v, vld1q_u8(s + x + offB))));
      vst1q_u8(d + x, AddOffsets(v, vqtbl1q_s8(table, vreinterpretq_u8_s8(edgeIdx))));
    }
    if (x + 8 <= x1) {
      const uint8x8_t v = vld1_u8(s + x);
      const int8x8_t edgeIdx =
          vadd_s8(vget_low_s8(two), vadd_s8(SignOf(v, vld1_u8(s + x + offA)), SignOf(v, vld1_u8(s + x + offB))));
      vst1_u8(d + x, AddOffsets(v, vqtbl1_s8(table, vreinterpret_u8_s8(edgeIdx))));
      x += 8;
    }
    for (; x < x1; ++x) {
      const int32_t v = s[x];
      const int32_t edgeIdx = 2 + Sign(v - s[x + offA]) + Sign(v - s[x + offB]);
      d[x] = Clip8(v + offsetVal[kEdgeIdxMap[edgeIdx]]);
    }
    for (; x < width; ++x) {
      d[x] = s[x];
    }
  }
}

// Measuring kernels (CTU gradients, 4x4 sums, mean absolute deviation, skin
// detection, half-resolution picture, CU gradients, rough intra angle,
// colour-histogram ordering) and the two halves of sample adaptive offset:
// the per-CTU statistics and the application of the chosen offsets.
#include <cstdlib>
#include <cstring>

#include "codecs/screen_encoder/kernels/kernel_clip.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/securec/securec.h"

namespace qze {

namespace {

inline int32_t Sign(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Edge index to edge category: index 2 (flat) has none.
constexpr int32_t kEdgeCategory[5] = {1, 2, 0, 3, 4};

// Neighbour offsets (dx, dy) of the two neighbours a and b of each class.
struct EdgeClass {
  // In each class b mirrors a through the centre sample, so the sample is compared along one
  // straight line.
  int32_t ax, ay, bx, by;
};
constexpr EdgeClass kClass0 = {-1, 0, 1, 0};
constexpr EdgeClass kClass90 = {0, -1, 0, 1};
constexpr EdgeClass kClass135 = {-1, -1, 1, 1};
constexpr EdgeClass kClass45 = {1, -1, -1, 1};

// The result runs from 0, below both neighbours, to 4, above both. With s = 10 and neighbours 12
// and 12 it is 2 - 1 - 1 = 0; with 12 and 10 it is 1. A steady slope such as 8, 10, 12 also gives
// 2, because the signs cancel, so index 2 covers slopes as well as flat areas.
inline int32_t EdgeIndex(const uint8_t* p, int32_t stride, const EdgeClass& c) {
  const int32_t s = p[0];
  return 2 + Sign(s - p[c.ay * stride + c.ax]) + Sign(s - p[c.by * stride + c.bx]);
}

// Results are added to sums and counts, which are not cleared here, so the caller decides where
// accumulation starts. Five entries are written, with samples of no category collected in entry 0.
// The neighbours of border samples lie outside the width x height block and must be readable.
void StatEdge(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
              int32_t* sums, uint16_t* counts, int32_t width, int32_t height, const EdgeClass& c) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cat = kEdgeCategory[EdgeIndex(rec + y * recStride + x, recStride, c)];
      sums[cat] += src[y * srcStride + x] - rec[y * recStride + x];
      // The counter is 16 bits wide; a full 64x64 block adds at most 4096 to one category.
      counts[cat] = static_cast<uint16_t>(counts[cat] + 1);
    }
  }
}

// The offsets are indexed by edge index 0 to 4, not by the category used in the statistics, so
// samples at index 2 stay unchanged only if offsets[2] is 0. src and dst must be separate:
// neighbours are compared before filtering, and in place the left or upper one would already be
// modified.
void ApplyEdge(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               const int8_t* offsets, int32_t width, int32_t height, const EdgeClass& c) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = src + y * srcStride + x;
      dst[y * dstStride + x] = Clip8(p[0] + offsets[EdgeIndex(p, srcStride, c)]);
    }
  }
}

}  // namespace

void CalcCtuSobelGradient(SobelGradientArgs* args) {
  const size_t bytes = 64 * 64 * sizeof(int16_t);
  // Cleared first because the loops fill only interior samples; the outer border and the part
  // beyond the picture keep zero, also on the early return.
  memset_s(args->gradientX, bytes, 0, bytes);
  memset_s(args->gradientY, bytes, 0, bytes);
  memset_s(args->gradientP, bytes, 0, bytes);
  // One less than the samples left in the picture, so that the neighbour at r + 1 or c + 1 still
  // exists. In a picture 100 wide with pelX = 64 this gives 35: the last centre is column 34 and
  // the last column read is 35.
  int32_t rows = args->picHeight - args->pelY - 1;
  int32_t cols = args->picWidth - args->pelX - 1;
  if (rows > 63) rows = 63;
  if (cols > 63) cols = 63;
  if (rows < 2 || cols < 2) return;
  const uint8_t* s = args->orgY;
  for (int32_t r = 1; r < rows; ++r) {
    for (int32_t c = 1; c < cols; ++c) {
      // A plain difference of the two neighbours, in which the centre sample plays no part. The
      // sum of both directions is at most 510 and fits 16 bits.
      const int32_t h = std::abs(s[r * 64 + c - 1] - s[r * 64 + c + 1]);
      const int32_t v = std::abs(s[(r - 1) * 64 + c] - s[(r + 1) * 64 + c]);
      args->gradientX[r * 64 + c] = static_cast<int16_t>(h);
      args->gradientY[r * 64 + c] = static_cast<int16_t>(v);
      args->gradientP[r * 64 + c] = static_cast<int16_t>(h + v);
    }
  }
}

void CalcSumAndSS4x4(const int16_t* block, int32_t* sum, uint32_t* sumSq) {
  int32_t s = 0;
  uint32_t ss = 0;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      // Rows are 64 entries apart, so the block must lie in a 64-wide buffer such as the gradient
      // planes. The sum of squares fits 32 bits while magnitudes stay at or below 16383; gradient
      // values up to 510 are far from that.
      const int32_t v = block[y * 64 + x];
      s += v;
      ss += static_cast<uint32_t>(v * v);
    }
  }
  *sum = s;
  *sumSq = ss;
}

void CalcSum4x4(const int16_t* block, int32_t* sum) {
  int32_t s = 0;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) s += block[y * 64 + x];
  }
  *sum = s;
}

uint32_t GetCuMADI(const uint8_t* block, int32_t stride) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) sum += block[y * stride + x];
  }
  // There are 256 samples, so adding 128 and shifting by 8 is a rounded division. With half the
  // samples at 0 and half at 255 the sum is 32640, the mean 128, and the mean deviation below also
  // rounds to 128.
  const int32_t mean = static_cast<int32_t>((sum + 128) >> 8);
  uint32_t dev = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) dev += static_cast<uint32_t>(std::abs(block[y * stride + x] - mean));
  }
  return (dev + 128) >> 8;
}

uint32_t SkinDetection(const uint8_t* first, int32_t stride, const uint8_t* second,
                       uint32_t* count) {
  uint32_t n = 0;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t a = first[y * stride + x];
      const int32_t b = second[y * stride + x];
      // Both ranges are inclusive and must hold at the same position in the two planes, which
      // share one stride.
      if (a >= 100 && a <= 127 && b >= 135 && b <= 160) ++n;
    }
  }
  *count = n;
  // Half of the 64 positions is enough; the exact number goes out through count in either case.
  return n >= 32 ? 1u : 0u;
}

void StatSaoBand(const int16_t* diff, int32_t diffStride, const uint8_t* rec, int32_t recStride,
                 int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Eight sample values form a band, and slot 0 is left unused, so the arrays need 33 entries.
      // Sample 130 is in band 16 and is counted in slot 17. Like the edge statistics, this adds to
      // what is there.
      const int32_t band = (rec[y * recStride + x] >> 3) + 1;
      sums[band] += diff[y * diffStride + x];
      counts[band] = static_cast<uint16_t>(counts[band] + 1);
    }
  }
}

// The neighbours lie to the left and right, so one column on each side of the block has to be
// readable in rec; src is read only inside the block.
void StatSaoEdge0(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                  int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kClass0);
}

void StatSaoEdge90(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                   int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kClass90);
}

// The diagonal classes need a row above and below and a column on each side, corners included.
void StatSaoEdge135(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                    int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kClass135);
}

void StatSaoEdge45(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                   int32_t* sums, uint16_t* counts, int32_t width, int32_t height) {
  StatEdge(src, srcStride, rec, recStride, sums, counts, width, height, kClass45);
}

void SAOBandOffset(uint8_t* rec, int32_t stride, const int8_t* offsets, int32_t width,
                   int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t& s = rec[y * stride + x];
      // The band is looked up without the shift by one used in the statistics, so offsets has 32
      // entries and slot b + 1 there matches offsets[b] here. Each sample depends only on itself,
      // which is why this can work in place while the edge filters cannot.
      s = Clip8(s + offsets[s >> 3]);
    }
  }
}

void SAOEdgeOffset0(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                    const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kClass0);
}

void SAOEdgeOffset90(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                     const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kClass90);
}

void SAOEdgeOffset135(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                      const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kClass135);
}

void SAOEdgeOffset45(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                     const int8_t* offsets, int32_t width, int32_t height) {
  ApplyEdge(src, srcStride, dst, dstStride, offsets, width, height, kClass45);
}

void BubbleSortToNewHistColorAndHistCountQ4(uint8_t* values, uint8_t* colours, uint8_t* counts,
                                            int32_t n) {
  // Passes from the end toward the front; a swap only when the earlier entry
  // is strictly smaller keeps equal counts in their order.
  for (int32_t pass = 0; pass < n - 1; ++pass) {
    for (int32_t j = n - 1; j > pass; --j) {
      // Each swap moves the colour with its count, so the pairs stay together. Counts 2, 5, 5 for
      // colours A, B, C end as 5, 5, 2 for B, C, A. With n of 0 or 1 nothing moves.
      if (counts[j - 1] < counts[j]) {
        const uint8_t c = counts[j - 1];
        counts[j - 1] = counts[j];
        counts[j] = c;
        const uint8_t k = colours[j - 1];
        colours[j - 1] = colours[j];
        colours[j] = k;
      }
    }
  }
  // values is sorted in descending order on its own; its order has no tie to the colours and
  // counts sorted above.
  for (int32_t pass = 0; pass < n - 1; ++pass) {
    for (int32_t j = n - 1; j > pass; --j) {
      if (values[j - 1] < values[j]) {
        const uint8_t v = values[j - 1];
        values[j - 1] = values[j];
        values[j] = v;
      }
    }
  }
}

void FrameInitLowresCoreNew(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                            int32_t dstStride, const uint32_t* outSize) {
  // The strides change places: here both follow the two pointers, while the callee takes each
  // stride right after its plane.
  DownSampling4to1(src, srcStride, dst, dstStride, static_cast<int32_t>(outSize[0]),
                   static_cast<int32_t>(outSize[1]));
}

uint32_t CalGradInHorDirForCu8x8(const uint8_t* block, int32_t stride, int32_t firstCol,
                                 uint16_t* acc) {
  // Column firstCol is compared with the one before it, so 0 reads the column left of the block
  // and 1 stays inside. From 8 on nothing is added and the call just totals acc.
  if (firstCol < 8) {
    for (int32_t r = 0; r < 8; ++r) {
      uint32_t g = 0;
      for (int32_t j = firstCol; j < 8; ++j) {
        g += static_cast<uint32_t>(std::abs(block[r * stride + j] - block[r * stride + j - 1]));
      }
      // acc carries over between calls, and the returned total includes what earlier calls left in
      // it. A call adds at most 8 * 255 = 2040 to a row, so 32 calls from zero still fit 16 bits.
      acc[r] = static_cast<uint16_t>(acc[r] + g);
    }
  }
  uint32_t total = 0;
  for (int32_t r = 0; r < 8; ++r) total += acc[r];
  return total;
}

uint32_t CalGradInHorDirForCu1x8(const uint8_t* row, int32_t /*unused*/) {
  uint32_t g = 0;
  // Every sample is compared with the first, not with its neighbour: a ramp from 10 to 17 gives 1
  // + 2 + ... + 7 = 28, where neighbour differences would give 7.
  for (int32_t k = 1; k < 8; ++k) g += static_cast<uint32_t>(std::abs(row[k] - row[0]));
  return g;
}

uint32_t CalGradInVerDirForCu8x8(const uint8_t* block, int32_t stride, int32_t edge,
                                 uint16_t* acc) {
  // A non-zero edge leaves out the last row, and acc[7] is then neither updated nor counted in the
  // total. Row 0 is compared with the row above the block in both cases, so that row must be
  // readable.
  const int32_t rows = edge == 0 ? 8 : 7;
  uint32_t total = 0;
  for (int32_t i = 0; i < rows; ++i) {
    uint32_t g = 0;
    for (int32_t k = 0; k < 8; ++k) {
      g += static_cast<uint32_t>(std::abs(block[i * stride + k] - block[(i - 1) * stride + k]));
    }
    acc[i] = static_cast<uint16_t>(acc[i] + g);
    total += acc[i];
  }
  return total;
}

void CalcFastAng4x4(const uint8_t* block, int32_t stride, int32_t* hor, int32_t* ver) {
  auto quad = [&](int32_t x0, int32_t y0) {
    return block[y0 * stride + x0] + block[y0 * stride + x0 + 1] + block[(y0 + 1) * stride + x0] +
           block[(y0 + 1) * stride + x0 + 1];
  };
  // Each half of the block holds two quadrants, eight samples, so dividing the difference of the
  // halves by 8 gives the difference of their means. Left at 100 and right at 60 give (800 - 480)
  // / 8 = 40 for hor and 0 for ver. The sign tells which side is brighter, and the division
  // truncates toward zero.
  const int32_t tl = quad(0, 0), tr = quad(2, 0), bl = quad(0, 2), br = quad(2, 2);
  *hor = (tl + bl - tr - br) / 8;
  *ver = (tl + tr - bl - br) / 8;
}

}  // namespace qze

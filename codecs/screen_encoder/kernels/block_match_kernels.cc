// Block-matching kernels: SAD, SAD at the positions of a search pattern,
// bilinear SAD at a quarter-sample vector, squared-error sums, residual
// variance and the Hadamard SATD. All sums are unsigned 32-bit, row by row.
#include <cstdlib>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

// Measures how far one block of samples lies from another, or a block from zero, always starting
// from a zero running total. The search-pattern entry points hand a fixed offset table to
// SadAtPositions, and BilinearSad builds a prediction in a local buffer and passes it to CalSad.
// CalSatd splits the block into 4x4 or 8x8 tiles, transforms the difference of each and adds up
// the coefficient magnitudes. Strides count elements, not bytes. The functions share only constant
// tables, so they may be called in any order.
uint32_t CalSad(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                int32_t width, int32_t height) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      sum += static_cast<uint32_t>(std::abs(src[x] - ref[x]));
    }
    src += srcStride;
    ref += refStride;
  }
  return sum;
}

namespace {

// One SAD per candidate offset (dx, dy) around the search centre.
template <int32_t K>
void SadAtPositions(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height, const int8_t (&offsets)[K][2]) {
  // Clearing comes first because the loops only add; an empty block therefore reports zero for
  // every candidate.
  for (int32_t k = 0; k < K; ++k) sad[k] = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t s = src[y * srcStride + x];
      for (int32_t k = 0; k < K; ++k) {
        // Entry 0 of an offset is the column shift and entry 1 the row shift. For the hexagon
        // offset (-1, 2), sample (0, 0) is compared with ref[2 * refStride - 1], so the reference
        // must be readable outside the block as far as the pattern reaches.
        const uint8_t r = ref[(y + offsets[k][1]) * refStride + x + offsets[k][0]];
        sad[k] += static_cast<uint32_t>(std::abs(s - r));
      }
    }
  }
}

// The order here is the order of the results: above, below, left, right. Code that turns the index
// of the best SAD back into a vector depends on it.
constexpr int8_t kDiamond[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
// The points run round the hexagon, so consecutive entries are neighbours. They reach two rows and
// two columns beyond the block.
constexpr int8_t kHexagon[6][2] = {{-2, 0}, {-1, 2}, {1, 2}, {2, 0}, {1, -2}, {-1, -2}};
// The first four entries equal kDiamond, so sad[0] to sad[3] mean the same in the 4- and
// 8-position results; the diagonals follow.
constexpr int8_t kSquare[8][2] = {{0, -1}, {0, 1},  {-1, 0}, {1, 0},
                                  {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};

}  // namespace

// sad must have room for four values; the 6- and 8-position variants need six and eight.
void CalSadCost4Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height) {
  SadAtPositions(src, srcStride, ref, refStride, sad, width, height, kDiamond);
}

void CalSadCost6Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height) {
  SadAtPositions(src, srcStride, ref, refStride, sad, width, height, kHexagon);
}

void CalSadCost8Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height) {
  SadAtPositions(src, srcStride, ref, refStride, sad, width, height, kSquare);
}

// The reference comes before the source here, the reverse of CalSad, so swapping the two kernels
// means swapping arguments too.
uint32_t BilinearSad(const uint8_t* ref, int32_t refStride, const uint8_t* src, int32_t srcStride,
                     int32_t width, int32_t height, int32_t mvx, int32_t mvy) {
  if (width <= 0 || height <= 0) return 0;
  // Masking gives a fraction of 0 to 3 even for negative vectors, and the arithmetic shift below
  // rounds down to match. For mvx = -3 the fraction is 1 and the whole step is -1, together -0.75
  // of a sample.
  const int32_t fx = mvx & 3;
  const int32_t fy = mvy & 3;
  const uint8_t* origin = ref + (mvy >> 2) * refStride + (mvx >> 2);
  // The fixed row length of 64 limits both width and height to 64.
  uint8_t pred[64 * 64];
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* r0 = origin + y * refStride;
    const uint8_t* r1 = r0 + refStride;
    for (int32_t x = 0; x < width; ++x) {
      // The right and lower neighbours are read even when their weight is zero, so one extra
      // column and one extra row of the reference must be readable.
      const int32_t top = (4 - fx) * r0[x] + fx * r0[x + 1];
      const int32_t bottom = (4 - fx) * r1[x] + fx * r1[x + 1];
      // The four weights add up to 16, so the result stays within 8 bits, and 8 rounds to nearest.
      // With fx = 1, fy = 2, a top-left sample of 100 and the other three 120, top is 420, bottom
      // is 480 and the result is 1808 >> 4 = 113.
      pred[y * 64 + x] = static_cast<uint8_t>((top * (4 - fy) + bottom * fy + 8) >> 4);
    }
  }
  return CalSad(src, srcStride, pred, 64, width, height);
}

uint32_t CalResiSquareSum(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                          int32_t refStride, int32_t width, int32_t height) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t d = src[x] - ref[x];
      // One squared difference is at most 65025, so even a 64x64 block stays far below the 32-bit
      // limit.
      sum += static_cast<uint32_t>(d * d);
    }
    src += srcStride;
    ref += refStride;
  }
  return sum;
}

// Returns the squared error left after removing the mean difference, not divided by the sample
// count. Differences 1, 2, 3, 4 give an energy of 30 and a sum of 10, so the result is 30 - 100 /
// 4 = 5, while sse receives the full 30.
uint32_t CalVariance(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     uint32_t* sse, int32_t width, int32_t height) {
  // An empty block would divide by zero below. This exit leaves sse unwritten.
  if (width <= 0 || height <= 0) return 0;
  uint32_t energy = 0;
  int32_t sum = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t d = src[x] - ref[x];
      sum += d;
      energy += static_cast<uint32_t>(d * d);
    }
    src += srcStride;
    ref += refStride;
  }
  *sse = energy;
  // The square is formed exactly (64-bit), so large blocks keep their value.
  const uint64_t square = static_cast<uint64_t>(static_cast<int64_t>(sum) * sum);
  // The squared sum divided by the count cannot exceed the sum of squares, so mean2 fits 32 bits
  // and the subtraction does not go below zero.
  const uint64_t mean2 = square / static_cast<uint64_t>(width * height);
  return energy - static_cast<uint32_t>(mean2);
}

uint32_t CalSquareSum(const int16_t* coef, int32_t stride, int32_t width, int32_t height) {
  uint32_t sum = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Widening before squaring matters: even -32768 squared is 2^30, which fits a signed 32-bit
      // value.
      const int32_t c = coef[x];
      sum += static_cast<uint32_t>(c * c);
    }
    coef += stride;
  }
  return sum;
}

// Results are added to what sum and sumSq already hold, so both must be initialised by the caller,
// and several blocks can be accumulated by repeated calls.
void CalSquareSumAndSum(const uint8_t* src, int32_t stride, uint32_t* sum, uint32_t* sumSq,
                        int32_t width, int32_t height) {
  uint32_t s = 0;
  uint32_t ss = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      s += src[x];
      ss += static_cast<uint32_t>(src[x] * src[x]);
    }
    src += stride;
  }
  *sum += s;
  *sumSq += ss;
}

// First stage of the 4x4 Hadamard transform: down each column of the
// difference block (rows of signs ++++, ++--, +--+, +-+-).
void CalSatdDC4x4First(int32_t* tmp, int32_t* out, const void* /*unused*/, const uint8_t* src,
                       int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) tmp[y * 4 + x] = src[y * srcStride + x] - ref[y * refStride + x];
  }
  for (int32_t x = 0; x < 4; ++x) {
    // Pairing the outer rows and the inner rows gives all four outputs from eight additions and
    // subtractions. A column whose differences are all 5 gives s0 = s1 = 10 and d0 = d1 = 0, hence
    // 20 in row 0 and zero elsewhere.
    const int32_t s0 = tmp[0 * 4 + x] + tmp[3 * 4 + x];
    const int32_t s1 = tmp[1 * 4 + x] + tmp[2 * 4 + x];
    const int32_t d0 = tmp[0 * 4 + x] - tmp[3 * 4 + x];
    const int32_t d1 = tmp[1 * 4 + x] - tmp[2 * 4 + x];
    out[0 * 4 + x] = s0 + s1;
    out[1 * 4 + x] = d0 + d1;
    out[2 * 4 + x] = s0 - s1;
    out[3 * 4 + x] = d0 - d1;
  }
}

namespace {

// Transforms eight values in place, step elements apart. The pairs lie 4, then 2, then 1 apart,
// and both inputs are read before either is overwritten.
void Butterfly8(int32_t* v, int32_t step) {
  for (int32_t span = 4; span >= 1; span >>= 1) {
    for (int32_t base = 0; base < 8; base += 2 * span) {
      for (int32_t k = base; k < base + span; ++k) {
        const int32_t a = v[k * step];
        const int32_t b = v[(k + span) * step];
        v[k * step] = a + b;
        v[(k + span) * step] = a - b;
      }
    }
  }
}

// Completes the column stage of CalSatdDC4x4First along the rows, adding magnitudes directly
// instead of storing coefficients. A constant difference of 1 leaves a single coefficient of 16,
// which gives (16 + 1) >> 1 = 8.
uint32_t Satd4x4(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  int32_t tmp[16];
  int32_t m[16];
  CalSatdDC4x4First(tmp, m, nullptr, src, srcStride, ref, refStride);
  uint32_t total = 0;
  for (int32_t y = 0; y < 4; ++y) {
    const int32_t* r = m + y * 4;
    const int32_t s0 = r[0] + r[3];
    const int32_t s1 = r[1] + r[2];
    const int32_t d0 = r[0] - r[3];
    const int32_t d1 = r[1] - r[2];
    total += static_cast<uint32_t>(std::abs(s0 + s1) + std::abs(s0 - s1) + std::abs(d0 + d1) +
                                   std::abs(d0 - d1));
  }
  return (total + 1) >> 1;
}

}  // namespace

// First stage of the 8x8 Hadamard transform: three butterfly stages along
// each row of the difference block.
void CalSatdDC8x8Hor(int32_t* tmp, int32_t* out, const uint8_t* src, int32_t srcStride,
                     const uint8_t* ref, int32_t refStride) {
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) tmp[y * 8 + x] = src[y * srcStride + x] - ref[y * refStride + x];
  }
  // Working on a copy leaves the plain difference block in tmp after the call.
  for (int32_t i = 0; i < 64; ++i) out[i] = tmp[i];
  for (int32_t y = 0; y < 8; ++y) Butterfly8(out + y * 8, 1);
}

namespace {

// Butterflies between whole rows (the same operation on eight columns at
// once, which the compiler turns into vector code).
void RowButterflies8(int32_t (*m)[8]) {
  for (int32_t span = 4; span >= 1; span >>= 1) {
    for (int32_t base = 0; base < 8; base += 2 * span) {
      for (int32_t k = base; k < base + span; ++k) {
        for (int32_t x = 0; x < 8; ++x) {
          const int32_t a = m[k][x];
          const int32_t b = m[k + span][x];
          m[k][x] = a + b;
          m[k + span][x] = a - b;
        }
      }
    }
  }
}

// The 2-D Hadamard transform is separable and exact in integers, so the
// columns may go first: columns, transpose, columns again.
uint32_t Satd8x8(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride) {
  int32_t m[8][8];
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) m[y][x] = src[y * srcStride + x] - ref[y * refStride + x];
  }
  RowButterflies8(m);
  int32_t t[8][8];
  // Transposing lets the same row routine handle the other direction. The result is not turned
  // back, because a sum of magnitudes does not depend on position.
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) t[x][y] = m[y][x];
  }
  RowButterflies8(t);
  uint32_t total = 0;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 8; ++x) total += static_cast<uint32_t>(std::abs(t[y][x]));
  }
  // An 8x8 transform grows values twice as much as a 4x4 one, hence the division by 4 instead of
  // 2. Both tile sizes then give costs on the same scale.
  return (total + 2) >> 2;
}

}  // namespace

uint32_t CalSatd(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                 int32_t width, int32_t height) {
  uint32_t sum = 0;
  // A block with either side of 4 uses 4x4 tiles, larger ones use 8x8. Whole tiles are read, so
  // the sides must be multiples of the tile size: a width of 12 with a height of 16 would read up
  // to column 15.
  if (static_cast<uint32_t>(width) < 5 || static_cast<uint32_t>(height) < 5) {
    for (int32_t y = 0; y < height; y += 4) {
      for (int32_t x = 0; x < width; x += 4) {
        sum += Satd4x4(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
      }
    }
  } else {
    for (int32_t y = 0; y < height; y += 8) {
      for (int32_t x = 0; x < width; x += 8) {
        sum += Satd8x8(src + y * srcStride + x, srcStride, ref + y * refStride + x, refStride);
      }
    }
  }
  return sum;
}

}  // namespace qze

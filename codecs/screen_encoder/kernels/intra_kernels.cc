// Intra sample prediction of H.265 for 8-bit samples and square blocks of
// 4 to 32: planar, DC, the angular modes, with the DC, vertical and
// horizontal edge filters of luma blocks below 32x32.
//
// Reference arrays: top[-1] and left[-1] both hold the corner; top[0..2N-1]
// the samples above and above-right, left[0..2N-1] those to the left and
// below-left. The general angular kernel writes its projected references in
// front of the corner of its main array, so callers leave N spare bytes
// there.
#include "codecs/screen_encoder/kernels/kernel_clip.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

// Displacement per row or column in 1/32 sample, indexed by mode - 2 for modes 2 to 34. Modes 10
// and 26 have angle 0 (pure horizontal and vertical) and mode 18 has -32, the exact diagonal.
const int32_t g_intraPredAngle[33] = {32,  26,  21,  17,  13,  9,  5,  2,  0,  -2, -5,
                                      -9,  -13, -17, -21, -26, -32, -26, -21, -17, -13, -9,
                                      -5,  -2,  0,   2,   5,   9,  13, 17, 21, 26, 32};
// Indexed by mode - 11 for the negative-angle modes 11 to 25. Each entry is 8192 / angle rounded,
// for example 8192 / -26 = -315, so it is the inverse slope with 8 fractional bits.
const int32_t g_invAngle[15] = {-4096, -1638, -910, -630, -482, -390, -315, -256,
                                -315,  -390,  -482, -630, -910, -1638, -4096};

namespace {

// Anything other than 4, 8 or 16 yields 5, so N must be one of the four block sizes.
constexpr int32_t Log2(int32_t n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

}  // namespace

template <int32_t N>
void QzePlanarPred(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst) {
  constexpr int32_t shift = Log2(N) + 1;
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      // The four weights add up to 2N, hence the shift of log2(N) + 1 and the rounding term N.
      // top[N] and left[N] are the first above-right and below-left samples and must be filled in.
      dst[y * stride + x] = static_cast<uint8_t>(
          ((N - 1 - x) * left[y] + (x + 1) * top[N] + (N - 1 - y) * top[x] + (y + 1) * left[N] + N) >>
          shift);
    }
  }
}

template <int32_t N>
void QzeDcPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
               uint8_t* dst) {
  // Starting at N rounds the mean of 2N samples: with N = 4, top all 100 and left all 50, (4 +
  // 600) >> 3 = 75.
  int32_t sum = N;
  for (int32_t i = 0; i < N; ++i) sum += top[i] + left[i];
  const int32_t dc = sum >> (Log2(N) + 1);
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) dst[y * stride + x] = static_cast<uint8_t>(dc);
  }
  if (N < 32 && chroma == 0) {
    // The corner blends both neighbours and is written apart from the edge loops, which therefore
    // start at 1. With dc 75, top 100 and left 50 the corner is 75, the top row 81 and the left
    // column 69.
    dst[0] = static_cast<uint8_t>((left[0] + 2 * dc + top[0] + 2) >> 2);
    for (int32_t x = 1; x < N; ++x) dst[x] = static_cast<uint8_t>((top[x] + 3 * dc + 2) >> 2);
    for (int32_t y = 1; y < N; ++y) {
      dst[y * stride] = static_cast<uint8_t>((left[y] + 3 * dc + 2) >> 2);
    }
  }
}

template <int32_t N>
void QzeVerPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                uint8_t* dst) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) dst[y * stride + x] = top[x];
  }
  if (N < 32 && chroma == 0) {
    // Adds half the change along the left edge to the first column. The sum can leave the 8-bit
    // range: top[0] 250, left[y] 40 and corner 20 give 260, clipped to 255.
    for (int32_t y = 0; y < N; ++y) dst[y * stride] = Clip8(top[0] + ((left[y] - left[-1]) >> 1));
  }
}

template <int32_t N>
void QzeHorPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                uint8_t* dst) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) dst[y * stride + x] = left[y];
  }
  if (N < 32 && chroma == 0) {
    for (int32_t x = 0; x < N; ++x) dst[x] = Clip8(left[0] + ((top[x] - top[-1]) >> 1));
  }
}

template <int32_t N>
void QzeAngle2Pred(int32_t /*chroma*/, const uint8_t* /*top*/, const uint8_t* left,
                   uint32_t stride, uint8_t* dst) {
  for (int32_t y = 0; y < N; ++y) {
    // At angle 32 each column moves one whole sample, so no interpolation is needed; the last
    // sample read is left[2N - 1].
    for (int32_t x = 0; x < N; ++x) dst[y * stride + x] = left[x + y + 1];
  }
}

template <int32_t N>
void QzeAngle34Pred(int32_t /*chroma*/, const uint8_t* top, const uint8_t* /*left*/,
                    uint32_t stride, uint8_t* dst) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) dst[y * stride + x] = top[x + y + 1];
  }
}

template <int32_t N>
void QzeAngle18Pred(int32_t /*chroma*/, const uint8_t* top, const uint8_t* left,
                    uint32_t stride, uint8_t* dst) {
  for (int32_t y = 0; y < N; ++y) {
    for (int32_t x = 0; x < N; ++x) {
      // The exact diagonal reads both reference arrays directly, so unlike the general kernel it
      // writes nothing in front of the corner.
      uint8_t v;
      if (x > y) {
        v = top[x - y - 1];
      } else if (x == y) {
        v = top[-1];
      } else {
        v = left[y - x - 1];
      }
      dst[y * stride + x] = v;
    }
  }
}

template <int32_t N>
void QzeAngularPred(int32_t /*chroma*/, int32_t mode, uint8_t* top, uint8_t* left,
                    uint32_t stride, uint8_t* dst) {
  const int32_t angle = g_intraPredAngle[mode - 2];
  const bool vertical = mode >= 18;
  uint8_t* main = vertical ? top : left;
  const uint8_t* side = vertical ? left : top;
  const int32_t last = (N * angle) >> 5;
  // When last is -1 the lowest index used is main[-1], the corner, so no projection is needed.
  if (mode >= 11 && mode <= 25 && last < -1) {
    const int32_t invAngle = g_invAngle[mode - 11];
    // Extends main backwards with samples projected from side. For N = 8 and angle -26, last is
    // -7; k = -1 copies side[0] to main[-2]. It must finish before the prediction loop reads those
    // entries.
    for (int32_t k = last; k <= -1; ++k) main[k - 1] = side[((k * invAngle + 128) >> 8) - 1];
  }
  for (int32_t j = 0; j < N; ++j) {
    const int32_t pos = (j + 1) * angle;
    // The arithmetic shift floors and the mask stays non-negative, so they agree for negative
    // angles: pos = -26 gives idx -1 and fact 6.
    const int32_t idx = pos >> 5;
    const int32_t fact = pos & 31;
    for (int32_t i = 0; i < N; ++i) {
      const int32_t value =
          ((32 - fact) * main[i + idx] + fact * main[i + idx + 1] + 16) >> 5;
      // Horizontal modes use the same arithmetic with left as main, and store the result
      // transposed.
      if (vertical) {
        dst[j * stride + i] = static_cast<uint8_t>(value);
      } else {
        dst[i * stride + j] = static_cast<uint8_t>(value);
      }
    }
  }
}

#define QZE_INTRA_SIZE(N)                                                                      \
  template void QzePlanarPred<N>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);          \
  template void QzeDcPred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);     \
  template void QzeVerPred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);    \
  template void QzeHorPred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t, uint8_t*);    \
  template void QzeAngle2Pred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t, uint8_t*); \
  template void QzeAngle18Pred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t,          \
                                  uint8_t*);                                                   \
  template void QzeAngle34Pred<N>(int32_t, const uint8_t*, const uint8_t*, uint32_t,          \
                                  uint8_t*);                                                   \
  template void QzeAngularPred<N>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
QZE_INTRA_SIZE(4)
QZE_INTRA_SIZE(8)
QZE_INTRA_SIZE(16)
QZE_INTRA_SIZE(32)
#undef QZE_INTRA_SIZE

}  // namespace qze

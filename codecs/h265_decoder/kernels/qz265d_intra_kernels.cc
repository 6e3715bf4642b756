// Plain intra prediction kernels: these define the samples the NEON
// versions must reproduce.
#include "codecs/h265_decoder/kernels/qz265d_intra_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

#include <cstddef>

namespace {


// Builds square intra-predicted blocks of 4 to 32 samples a side from two reference arrays, above
// and left, whose entry -1 holds the shared corner sample. Templates on the block size N do the
// work, and the plain functions at the end only bind N. The reference filter rewrites the arrays
// in place, so it has to run before the predictor that reads them. Predictors write N rows of N
// samples at dst, stepping by stride; the negative-angle ones also write into the reference array
// in front of the corner, so that array needs writable room there.
constexpr int32_t Log2(int32_t n) { return n == 4 ? 2 : (n == 8 ? 3 : (n == 16 ? 4 : 5)); }

// Builds a bit set of the block sizes whose references get smoothed: 2 for 8x8, 4 for 16x16, 8 for
// 32x32. The further a mode lies from pure horizontal (10) and pure vertical (26), the more sizes
// qualify. Mode 9 has d = 1 and gives 8, so only 32x32; mode 18 has d = 8 and gives 14, all three.
// Planar (0) falls out of the same formula with d = 10, while DC (1) needs the explicit exit. Bit
// 1, which would stand for 4x4, is never set.
constexpr uint8_t FilterMask(int mode) {
  if (mode == 1) {
    return 0;
  }
  const int a = mode > 26 ? mode - 26 : 26 - mode;
  const int b = mode > 10 ? mode - 10 : 10 - mode;
  const int d = a < b ? a : b;
  return static_cast<uint8_t>((d > 7 ? 2 : 0) | (d > 1 ? 4 : 0) | (d > 0 ? 8 : 0));
}

// Averages a horizontal and a vertical linear blend. The four weights add up to 2 * N, so adding N
// and shifting by log2(N) + 1 rounds to nearest and cannot leave 0..255, which is why there is no
// clip. Entry N of both arrays, one past the block edge, must be valid.
template <int N>
void Planar(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  constexpr int32_t kShift = Log2(N) + 1;
  const int32_t topRight = above[N];
  const int32_t bottomLeft = left[N];
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      const int32_t v = (N - 1 - x) * left[y] + (x + 1) * topRight + (N - 1 - y) * above[x] + (y + 1) * bottomLeft + N;
      out[x] = static_cast<uint8_t>(v >> kShift);
    }
  }
}

template <int N>
void Dc(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst) {
  // Starting at N, half of the 2 * N samples summed, makes the shift below round to nearest.
  int32_t sum = N;
  for (int i = 0; i < N; ++i) {
    sum += above[i] + left[i];
  }
  const int32_t dc = sum >> (Log2(N) + 1);
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = static_cast<uint8_t>(dc);
    }
  }
  // Softens the step between the flat block and its neighbours, for luma below 32x32 only. It runs
  // after the fill because it overwrites the first row and column. With dc = 100 and above[x] =
  // 120 the edge sample becomes (120 + 300 + 2) >> 2 = 105. The corner touches both neighbours, so
  // it is computed once from both and the loops start at 1.
  if (cIdx == 0 && N < 32 && dcFilterFlag != 0) {
    dst[0] = static_cast<uint8_t>((left[0] + 2 * dc + above[0] + 2) >> 2);
    for (int x = 1; x < N; ++x) {
      dst[x] = static_cast<uint8_t>((above[x] + 3 * dc + 2) >> 2);
    }
    for (int y = 1; y < N; ++y) {
      dst[static_cast<ptrdiff_t>(y) * stride] = static_cast<uint8_t>((left[y] + 3 * dc + 2) >> 2);
    }
  }
}

// Repeats the row above, as Angular would for mode 26, but with the optional edge filter that
// Angular lacks.
template <int N>
void Ver(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
         uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = above[x];
    }
  }
  if (cIdx == 0 && N < 32 && edgeFilterFlag != 0) {
    for (int y = 0; y < N; ++y) {
      // Adds half the change along the left neighbours, measured from the corner. With above[0] =
      // 100, left[y] = 80 and a corner of 90 the result is 95. The sum can leave 0..255, hence the
      // clip.
      dst[static_cast<ptrdiff_t>(y) * stride] = Clip8(above[0] + ((left[y] - left[-1]) >> 1));
    }
  }
}

// The transpose of Ver: it repeats the left column, and the optional filter adjusts the first row
// by half the change along above.
template <int N>
void Hor(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
         uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = left[y];
    }
  }
  if (cIdx == 0 && N < 32 && edgeFilterFlag != 0) {
    for (int x = 0; x < N; ++x) {
      dst[x] = Clip8(left[0] + ((above[x] - above[-1]) >> 1));
    }
  }
}

// Angle 32 moves exactly one sample per column, so no interpolation is needed and the result
// equals Angular for mode 2. Reads left[1] to left[2 * N - 1].
template <int N>
void Mode2(int32_t, uint8_t*, uint8_t* left, int32_t stride, uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = left[x + y + 1];
    }
  }
}

// The counterpart of Mode2 on the above array, equal to Angular for mode 34; left is not used.
template <int N>
void Mode34(int32_t, uint8_t* above, uint8_t*, int32_t stride, uint8_t* dst) {
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = above[x + y + 1];
    }
  }
}

// The down-right diagonal, which needs above, corner and left as one continuous line.
template <int N>
void Mode18(int32_t, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst) {
  for (int k = 0; k < N; ++k) {
    // Lays the left column out backwards in front of the corner at above[-1], so a single index x
    // - y - 1 covers the whole block. This modifies the caller's array down to above[-N - 1].
    above[-2 - k] = left[k];
  }
  for (int y = 0; y < N; ++y) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < N; ++x) {
      out[x] = above[x - y - 1];
    }
  }
}

// General angular prediction: main is the reference along the prediction
// direction (above for modes 18..34, left for 2..17), side the other one.
// ref[x] of the standard is main[x - 1].
template <int N>
void Angular(int32_t, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst) {
  const bool vertical = mode >= 18;
  uint8_t* main = vertical ? above : left;
  const uint8_t* side = vertical ? left : above;
  const int32_t angle = kQz265dIntraPredAngle[mode];
  // A negative angle points back past the corner, where main has no samples of its own, so side
  // samples are projected onto its extension using the inverse angle. For mode 18 and N = 4, last
  // is -4 and main[-2] to main[-5] receive side[0] to side[3], the same layout Mode18 builds.
  if (angle < 0) {
    const int32_t invAngle = kQz265dInvAngle[mode];
    const int32_t last = (N * angle) >> 5;
    for (int32_t x = last; x <= -1; ++x) {
      main[x - 1] = side[-1 + ((x * invAngle + 128) >> 8)];
    }
  }
  for (int y = 0; y < N; ++y) {
    const int32_t pos = (y + 1) * angle;
    // The position is in 1/32 samples. Shift and mask both round toward minus infinity, so fact
    // stays in 0..31 for negative angles too. Mode 30 (angle 13) at y = 2 gives pos 39, idx 1,
    // fact 7; mode 25 (angle -2) at y = 0 gives pos -2, idx -1, fact 30.
    const int32_t idx = pos >> 5;
    const int32_t fact = pos & 31;
    const uint8_t* ref = main + idx;
    for (int x = 0; x < N; ++x) {
      // The test for fact is more than a shortcut: at angle 32 the last sample is main[2 * N - 1],
      // and blending would also read the entry after it.
      const int32_t v = fact != 0 ? ((32 - fact) * ref[x] + fact * ref[x + 1] + 16) >> 5 : ref[x];
      // Vertical modes fill rows, horizontal modes fill columns.
      if (vertical) {
        dst[static_cast<ptrdiff_t>(y) * stride + x] = static_cast<uint8_t>(v);
      } else {
        dst[static_cast<ptrdiff_t>(x) * stride + y] = static_cast<uint8_t>(v);
      }
    }
  }
}

// Smooths both reference arrays in place, or leaves them alone when the mode is out of range or
// its mask lacks the bit for this size. Note that left comes before above here, the reverse of the
// predictors.
template <int N>
void RefFilter(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  constexpr uint8_t kBit = static_cast<uint8_t>(1u << (Log2(N) - 2));
  if (mode < 0 || mode > 34 || (kQz265dIntraFilterMask[mode] & kBit) == 0) {
    return;
  }
  const int32_t corner = left[-1];
  // Strong smoothing applies only to 32x32 and only if both edges are nearly straight, meaning the
  // middle sample is close to the mean of the corner and the far end. Each edge is then replaced
  // by a line between those two, which keep their values. With a corner of 100 and above[63] =
  // 164, above[31] becomes 132.
  if (N == 32 && strong != 0 && Abs(corner + above[63] - 2 * above[31]) < 8 &&
      Abs(corner + left[63] - 2 * left[31]) < 8) {
    const int32_t lastAbove = above[63];
    const int32_t lastLeft = left[63];
    for (int i = 0; i < 63; ++i) {
      above[i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * lastAbove + 32) >> 6);
      left[i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * lastLeft + 32) >> 6);
    }
    return;
  }
  // The 1-2-1 filter needs unfiltered neighbours on both sides, so results are collected here
  // before being copied back. The last entry, 2 * N - 1, has no outer neighbour and keeps its
  // value; its slot in these buffers is never filled.
  uint8_t filteredAbove[2 * N];
  uint8_t filteredLeft[2 * N];
  filteredAbove[0] = static_cast<uint8_t>((corner + 2 * above[0] + above[1] + 2) >> 2);
  filteredLeft[0] = static_cast<uint8_t>((corner + 2 * left[0] + left[1] + 2) >> 2);
  for (int i = 1; i < 2 * N - 1; ++i) {
    filteredAbove[i] = static_cast<uint8_t>((above[i - 1] + 2 * above[i] + above[i + 1] + 2) >> 2);
    filteredLeft[i] = static_cast<uint8_t>((left[i - 1] + 2 * left[i] + left[i + 1] + 2) >> 2);
  }
  // Must be computed before the copy below replaces left[0] and above[0].
  const uint8_t newCorner = static_cast<uint8_t>((left[0] + 2 * corner + above[0] + 2) >> 2);
  for (int i = 0; i < 2 * N - 1; ++i) {
    above[i] = filteredAbove[i];
    left[i] = filteredLeft[i];
  }
  // Both arrays carry their own copy of the corner, and predictors read it from either one, so the
  // two must stay equal.
  above[-1] = newCorner;
  left[-1] = newCorner;
}


}  // namespace

// Displacement per row (modes 18..34) or per column (modes 2..17), in 1/32 samples, indexed by
// mode.
const int8_t kQz265dIntraPredAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,  5,  2,  0,  -2,
                                          -5,  -9,  -13, -17, -21, -26, -32, -26, -21, -17, -13, -9,
                                          -5,  -2,  0,   2,   5,   9,   13,  17,  21,  26,  32};
// 8192 / angle, rounded, for the negative angles only; for example 8192 / -26 gives -315. The
// zeros belong to modes where Angular skips the projection.
const int16_t kQz265dInvAngle[35] = {0,    0,    0,    0,    0,     0,    0,    0,    0,    0,    0,    -4096,
                                     -1638, -910, -630, -482, -390, -315, -256, -315, -390, -482, -630, -910,
                                     -1638, -4096, 0,    0,    0,    0,     0,    0,    0,    0,    0};
const uint8_t kQz265dIntraFilterMask[35] = {
    FilterMask(0),  FilterMask(1),  FilterMask(2),  FilterMask(3),  FilterMask(4),  FilterMask(5),  FilterMask(6),
    FilterMask(7),  FilterMask(8),  FilterMask(9),  FilterMask(10), FilterMask(11), FilterMask(12), FilterMask(13),
    FilterMask(14), FilterMask(15), FilterMask(16), FilterMask(17), FilterMask(18), FilterMask(19), FilterMask(20),
    FilterMask(21), FilterMask(22), FilterMask(23), FilterMask(24), FilterMask(25), FilterMask(26), FilterMask(27),
    FilterMask(28), FilterMask(29), FilterMask(30), FilterMask(31), FilterMask(32), FilterMask(33), FilterMask(34)};

void IntraPredPlanar4x4(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<4>(a, l, s, d); }
void IntraPredPlanar8x8(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<8>(a, l, s, d); }
void IntraPredPlanar16x16(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<16>(a, l, s, d); }
void IntraPredPlanar32x32(const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) { Planar<32>(a, l, s, d); }

void IntraPredDc4x4(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<4>(c, f, a, l, s, d);
}
void IntraPredDc8x8(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<8>(c, f, a, l, s, d);
}
void IntraPredDc16x16(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<16>(c, f, a, l, s, d);
}
// The filter flag has no effect at this size, because Dc excludes N = 32; the same holds for the
// 32x32 vertical and horizontal versions.
void IntraPredDc32x32(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Dc<32>(c, f, a, l, s, d);
}

void IntraPredVer4x4(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<4>(c, f, a, l, s, d);
}
void IntraPredVer8x8(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<8>(c, f, a, l, s, d);
}
void IntraPredVer16x16(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<16>(c, f, a, l, s, d);
}
void IntraPredVer32x32(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Ver<32>(c, f, a, l, s, d);
}
void IntraPredHor4x4(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<4>(c, f, a, l, s, d);
}
void IntraPredHor8x8(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<8>(c, f, a, l, s, d);
}
void IntraPredHor16x16(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<16>(c, f, a, l, s, d);
}
void IntraPredHor32x32(int32_t c, int32_t f, const uint8_t* a, const uint8_t* l, int32_t s, uint8_t* d) {
  Hor<32>(c, f, a, l, s, d);
}

void IntraPredMode2_4x4(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode2<4>(c, a, l, s, d); }
void IntraPredMode2_8x8(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode2<8>(c, a, l, s, d); }
void IntraPredMode2_16x16(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode2<16>(c, a, l, s, d); }
void IntraPredMode2_32x32(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode2<32>(c, a, l, s, d); }
// Unlike the Mode2 and Mode34 versions, these write to the array passed as a.
void IntraPredMode18_4x4(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<4>(c, a, l, s, d); }
void IntraPredMode18_8x8(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<8>(c, a, l, s, d); }
void IntraPredMode18_16x16(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<16>(c, a, l, s, d); }
void IntraPredMode18_32x32(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode18<32>(c, a, l, s, d); }
void IntraPredMode34_4x4(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode34<4>(c, a, l, s, d); }
void IntraPredMode34_8x8(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode34<8>(c, a, l, s, d); }
void IntraPredMode34_16x16(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode34<16>(c, a, l, s, d); }
void IntraPredMode34_32x32(int32_t c, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) { Mode34<32>(c, a, l, s, d); }

void IntraPredAngular4x4(int32_t c, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<4>(c, m, a, l, s, d);
}
void IntraPredAngular8x8(int32_t c, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<8>(c, m, a, l, s, d);
}
void IntraPredAngular16x16(int32_t c, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<16>(c, m, a, l, s, d);
}
void IntraPredAngular32x32(int32_t c, int32_t m, uint8_t* a, uint8_t* l, int32_t s, uint8_t* d) {
  Angular<32>(c, m, a, l, s, d);
}

// The filter sizes start at 8x8, since no mode's mask selects 4x4.
void IntraRefFilter8x8(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<8>(strong, mode, left, above);
}
void IntraRefFilter16x16(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<16>(strong, mode, left, above);
}
void IntraRefFilter32x32(int32_t strong, int32_t mode, uint8_t* left, uint8_t* above) {
  RefFilter<32>(strong, mode, left, above);
}

// Fractional-sample interpolation of H.265 for 8-bit 4:2:0 video: luma at
// quarter-sample positions with the 8-tap filters, chroma at eighth-sample
// positions with the 4-tap filters. The 8-bit outputs are the single-list
// weighted prediction (shift 6, offset 32, clip); the S16 outputs are the
// 14-bit intermediate samples minus 8192. Blocks are at most 64x64.
#include "codecs/screen_encoder/kernels/kernel_clip.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

// Each row is indexed by the quarter-sample fraction and sums to 64, so a flat area of 100 filters
// to 6400 and (6400 + 32) >> 6 gives 100 back. Tap 3 sits on the current sample, and row 3 is row
// 1 reversed.
const int8_t g_lumaFilter[4][8] = {
    {0, 0, 0, 64, 0, 0, 0, 0},
    {-1, 4, -10, 58, 17, -5, 1, 0},
    {-1, 4, -11, 40, 40, -11, 4, -1},
    {0, 1, -5, 17, 58, -10, 4, -1},
};

// There is no row for fraction 0, so lookups use frac - 1: fraction 3 takes row 2, {-6, 46, 28,
// -4}. Each row sums to 64, and the rows for f and 8 - f mirror each other.
const int8_t g_chromaFilter[7][4] = {
    {-2, 58, 10, -2}, {-4, 54, 16, -2}, {-6, 46, 28, -4}, {-4, 36, 36, -4},
    {-4, 28, 46, -6}, {-2, 16, 54, -4}, {-2, 10, 58, -2},
};

namespace {

// Subtracting this centres the 14-bit range: sample 0 becomes -8192 and 255 becomes 255 * 64 -
// 8192 = 8128, which leaves int16_t room for filter overshoot.
constexpr int32_t kOffset14 = 8192;

// The luma filter of fraction f applied at p with the given step. The
// quarter filter has no last tap and the three-quarter filter no first tap,
// so both read only the seven samples their non-zero taps need.
template <int32_t F, typename T>
inline int32_t LumaTaps(const T* p, int32_t step) {
  int32_t sum = 0;
  const int32_t first = F == 3 ? 1 : 0;
  const int32_t last = F == 1 ? 6 : 7;
  // Reads run from -3 to 3 steps around p for the quarter filter, -3 to 4 for the half filter and
  // -2 to 4 for the three-quarter filter, so the source needs that margin around the block.
  for (int32_t k = first; k <= last; ++k) sum += g_lumaFilter[F][k] * p[(k - 3) * step];
  return sum;
}

// Returns the unrounded sum at 64 times sample scale; callers round or offset it. It reads one
// sample before p and two after it, along a row with step 1 or down a column with step srcStride.
inline int32_t ChromaTaps(const int8_t* taps, const uint8_t* p, int32_t step) {
  return taps[0] * p[-step] + taps[1] * p[0] + taps[2] * p[step] + taps[3] * p[2 * step];
}

// Second-pass variant for the intermediate buffer: the int16_t inputs are promoted before
// multiplying, so the sum has 32-bit room.
inline int32_t ChromaTaps16(const int8_t* taps, const int16_t* p, int32_t step) {
  return taps[0] * p[-step] + taps[1] * p[0] + taps[2] * p[step] + taps[3] * p[2 * step];
}

}  // namespace

// The fractions are template constants, so each instance only ever takes one of the four paths.
// Width and height must not exceed 64, the limit of the two-pass buffer.
template <int32_t FX, int32_t FY>
void LumaInterpPos(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                   int32_t width, int32_t height) {
  // The two-pass path depends on this: with height 0 its first loop would still filter seven
  // source rows, -3 to 3.
  if (width <= 0 || height <= 0) return;
  if (FX == 0 && FY == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) dst[y * dstStride + x] = src[y * srcStride + x];
    }
  } else if (FY == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // Across a step from 0 to 255 the half filter sums 32 * 255 = 8160, which rounds to 128.
        // The clip is needed because negative taps overshoot: 255 at p[0] and p[1] alone gives
        // 20400, or 319.
        dst[y * dstStride + x] = Clip8((LumaTaps<FX>(src + y * srcStride + x, 1) + 32) >> 6);
      }
    }
  } else if (FX == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        dst[y * dstStride + x] =
            Clip8((LumaTaps<FY>(src + y * srcStride + x, srcStride) + 32) >> 6);
      }
    }
  } else {
    // 71 rows are the 64 of the tallest block plus three above and four below for the vertical
    // taps. The row pitch stays 64 whatever the width.
    int16_t tmp[71 * 64];
    for (int32_t y = -3; y < height + 4; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The unshifted first pass fits int16_t: the half filter, the widest case, ranges from -24
        // * 255 = -6120 to 88 * 255 = 22440.
        tmp[(y + 3) * 64 + x] = static_cast<int16_t>(LumaTaps<FX>(src + y * srcStride + x, 1));
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int32_t w = LumaTaps<FY>(tmp + (y + 3) * 64 + x, 64);
        // Both passes scale by 64, so two shifts are due. Flat 100 gives 6400, then w = 409600; w
        // >> 6 is 6400 again and the rounded shift returns 100.
        dst[y * dstStride + x] = Clip8(((w >> 6) + 32) >> 6);
      }
    }
  }
}

template <int32_t FX, int32_t FY>
void LumaInterpPosS16(const uint8_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                      int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (FX == 0 && FY == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        dst[y * dstStride + x] = static_cast<int16_t>((src[y * srcStride + x] << 6) - kOffset14);
      }
    }
  } else if (FY == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        dst[y * dstStride + x] =
            static_cast<int16_t>(LumaTaps<FX>(src + y * srcStride + x, 1) - kOffset14);
      }
    }
  } else if (FX == 0) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        dst[y * dstStride + x] =
            static_cast<int16_t>(LumaTaps<FY>(src + y * srcStride + x, srcStride) - kOffset14);
      }
    }
  } else {
    int16_t tmp[71 * 64];
    for (int32_t y = -3; y < height + 4; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        // The offset is taken off once, here. The second filter multiplies it by 64 and the final
        // >> 6 divides it out again, so flat 100 is stored as -1792 and leaves the second pass as
        // -1792.
        tmp[(y + 3) * 64 + x] =
            static_cast<int16_t>(LumaTaps<FX>(src + y * srcStride + x, 1) - kOffset14);
      }
    }
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        dst[y * dstStride + x] =
            static_cast<int16_t>(LumaTaps<FY>(tmp + (y + 3) * 64 + x, 64) >> 6);
      }
    }
  }
}

// The template bodies live in this source file, so other units can link only the instances listed
// here. A new position needs its own line below.
#define QZE_LUMA_POS(FX, FY)                                                                   \
  template void LumaInterpPos<FX, FY>(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t,     \
                                      int32_t);                                                \
  template void LumaInterpPosS16<FX, FY>(const uint8_t*, int32_t, int16_t*, int32_t, int32_t, \
                                         int32_t);
QZE_LUMA_POS(0, 0)
QZE_LUMA_POS(0, 1)
QZE_LUMA_POS(0, 2)
QZE_LUMA_POS(0, 3)
QZE_LUMA_POS(1, 0)
QZE_LUMA_POS(1, 1)
QZE_LUMA_POS(1, 2)
QZE_LUMA_POS(1, 3)
QZE_LUMA_POS(2, 0)
QZE_LUMA_POS(2, 1)
QZE_LUMA_POS(2, 2)
QZE_LUMA_POS(2, 3)
QZE_LUMA_POS(3, 0)
QZE_LUMA_POS(3, 1)
QZE_LUMA_POS(3, 2)
QZE_LUMA_POS(3, 3)
#undef QZE_LUMA_POS

void ChromaInterpPos00(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) dst[y * dstStride + x] = src[y * srcStride + x];
  }
}

void ChromaInterpPosX0(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracX, int32_t width, int32_t height) {
  // fracX must be 1 to 7; 0 would index in front of the table, so whole-sample positions belong to
  // ChromaInterpPos00.
  const int8_t* taps = g_chromaFilter[fracX - 1];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] = Clip8((ChromaTaps(taps, src + y * srcStride + x, 1) + 32) >> 6);
    }
  }
}

void ChromaInterpPos0Y(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracY, int32_t width, int32_t height) {
  const int8_t* taps = g_chromaFilter[fracY - 1];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] =
          Clip8((ChromaTaps(taps, src + y * srcStride + x, srcStride) + 32) >> 6);
    }
  }
}

void ChromaInterpPosXY(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracX, int32_t fracY, int32_t width, int32_t height) {
  // With height 0 the first pass would otherwise still filter three rows.
  if (width <= 0 || height <= 0) return;
  const int8_t* tx = g_chromaFilter[fracX - 1];
  const int8_t* ty = g_chromaFilter[fracY - 1];
  // 67 rows are 64 plus one above and two below, the reach of the 4-tap filter.
  int16_t tmp[67 * 64];
  for (int32_t y = -1; y < height + 2; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // The largest chroma range, -10 * 255 to 74 * 255 (-2550 to 18870), fits int16_t without an
      // offset.
      tmp[(y + 1) * 64 + x] = static_cast<int16_t>(ChromaTaps(tx, src + y * srcStride + x, 1));
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int32_t w = ChromaTaps16(ty, tmp + (y + 1) * 64 + x, 64);
      dst[y * dstStride + x] = Clip8(((w >> 6) + 32) >> 6);
    }
  }
}

void ChromaInterpPos00S16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] = static_cast<int16_t>((src[y * srcStride + x] << 6) - kOffset14);
    }
  }
}

void ChromaInterpPosX0S16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracX, int32_t width, int32_t height) {
  const int8_t* taps = g_chromaFilter[fracX - 1];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] =
          static_cast<int16_t>(ChromaTaps(taps, src + y * srcStride + x, 1) - kOffset14);
    }
  }
}

void ChromaInterpPos0YS16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracY, int32_t width, int32_t height) {
  const int8_t* taps = g_chromaFilter[fracY - 1];
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] =
          static_cast<int16_t>(ChromaTaps(taps, src + y * srcStride + x, srcStride) - kOffset14);
    }
  }
}

void ChromaInterpPosXYS16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracX, int32_t fracY, int32_t width,
                          int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int8_t* tx = g_chromaFilter[fracX - 1];
  const int8_t* ty = g_chromaFilter[fracY - 1];
  int16_t tmp[67 * 64];
  for (int32_t y = -1; y < height + 2; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      tmp[(y + 1) * 64 + x] =
          static_cast<int16_t>(ChromaTaps(tx, src + y * srcStride + x, 1) - kOffset14);
    }
  }
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      dst[y * dstStride + x] = static_cast<int16_t>(ChromaTaps16(ty, tmp + (y + 1) * 64 + x, 64) >> 6);
    }
  }
}

}  // namespace qze

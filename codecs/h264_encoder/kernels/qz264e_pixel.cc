/*
 * Measures how far one block of 8-bit samples is from another, and gathers per-block and per-plane
 * statistics, for the encoder's cost decisions. Size-templated loops in the anonymous namespace do
 * the arithmetic; macros then wrap them in ordinary functions with the names the header declares.
 * The multi-candidate kernels are built from those single-block functions, so a candidate gets the
 * same score by either route. InitPixelFxn puts the kernels into a KernelFxnTable. No kernel keeps
 * state between calls; results go back as return values or into arrays the caller owns.
 */
#include "codecs/h264_encoder/kernels/qz264e_pixel.h"

#include <cstdlib>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

namespace {

// Adds absolute differences row by row, each pointer moving by its own stride. The largest size,
// 16x16, reaches at most 256 * 255 = 65,280, so the 32-bit sum has ample room.
template <int W, int H>
int32_t Sad(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  int32_t sum = 0;
  for (int32_t y = 0; y < H; ++y, pix1 += stride1, pix2 += stride2) {
    for (int32_t x = 0; x < W; ++x) {
      const int32_t d = pix1[x] - pix2[x];
      sum += d < 0 ? -d : d;
    }
  }
  return sum;
}

// Same walk as Sad with squared differences. A 16x16 block gives at most 256 * 65,025 =
// 16,646,400, which still fits int32_t; PixelSSD is the variant for larger areas.
template <int W, int H>
int32_t Ssd(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  int32_t sum = 0;
  for (int32_t y = 0; y < H; ++y, pix1 += stride1, pix2 += stride2) {
    for (int32_t x = 0; x < W; ++x) {
      const int32_t d = pix1[x] - pix2[x];
      sum += d * d;
    }
  }
  return sum;
}

// Absolute value of both 16-bit halves of a packed pair at once.
inline uint32_t Abs2(uint32_t a) {
  // s becomes 0xFFFF in each half whose sign bit is set, and adding then inverting negates that
  // half. The carry out of a negative low half also repays the borrow it took from the high half.
  // For the pair (high 5, low -3), a is 0x0004FFFD and s is 0x0000FFFF; the sum is 0x0005FFFC and
  // the xor gives 0x00050003, that is 5 and 3.
  const uint32_t s = ((a >> 15) & 0x10001u) * 0xFFFFu;
  return (a + s) ^ s;
}

// One 4-point Hadamard pass on two independent lanes per word. The arithmetic is unsigned so that
// borrows between the lanes wrap in a defined way; a word always equals low + high * 65536 modulo
// 2^32, which additions and subtractions preserve. The inputs are taken by value, so outputs may
// overwrite them.
inline void Hadamard4Packed(uint32_t& d0, uint32_t& d1, uint32_t& d2, uint32_t& d3, uint32_t s0,
                            uint32_t s1, uint32_t s2, uint32_t s3) {
  const uint32_t t0 = s0 + s1;
  const uint32_t t1 = s0 - s1;
  const uint32_t t2 = s2 + s3;
  const uint32_t t3 = s2 - s3;
  d0 = t0 + t2;
  d2 = t0 - t2;
  d1 = t1 + t3;
  d3 = t1 - t3;
}

// Half the summed 4x4 Hadamard SAT of the left and right 4x4 blocks of an
// 8x4 unit, transformed together: the left block in the low 16 bits of each
// word and the right block in the high 16 bits (a 4x4 SAT is at most 65,280,
// so neither half overflows).
int32_t Satd8x4Unit(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  uint32_t tmp[4][4];
  for (int32_t i = 0; i < 4; ++i, pix1 += stride1, pix2 += stride2) {
    uint32_t a[4];
    for (int32_t k = 0; k < 4; ++k) {
      // A negative left difference borrows one from the right lane. That is harmless while only
      // sums and differences follow, and Abs2 undoes it at the end, so the lanes must not be split
      // before then.
      a[k] = static_cast<uint32_t>(pix1[k] - pix2[k]) +
             (static_cast<uint32_t>(pix1[k + 4] - pix2[k + 4]) << 16);
    }
    Hadamard4Packed(tmp[i][0], tmp[i][1], tmp[i][2], tmp[i][3], a[0], a[1], a[2], a[3]);
  }
  uint32_t sum = 0;
  for (int32_t i = 0; i < 4; ++i) {
    uint32_t a0, a1, a2, a3;
    // Second pass, down the columns. A coefficient is at most 16 * 255 = 4,080 in magnitude, so it
    // fits a signed 16-bit lane and its sign bit is valid for Abs2.
    Hadamard4Packed(a0, a1, a2, a3, tmp[0][i], tmp[1][i], tmp[2][i], tmp[3][i]);
    sum += Abs2(a0) + Abs2(a1) + Abs2(a2) + Abs2(a3);
  }
  // The two lanes are added before halving. The 16 coefficients of a 4x4 block all have the parity
  // of the sum of its differences, so each lane's total is even, the shift drops nothing, and the
  // result equals two Satd4x4Unit calls.
  return static_cast<int32_t>(((sum & 0xFFFFu) + (sum >> 16)) >> 1);
}

// The same transform in plain integers for blocks four samples wide, where reading eight columns
// would leave the block. One sample differing by 1 yields sixteen coefficients of magnitude 1, so
// the result is 16 >> 1 = 8; a uniform difference of 1 gives a single coefficient of 16 and also
// 8.
int32_t Satd4x4Unit(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  int32_t tmp[4][4];
  for (int32_t i = 0; i < 4; ++i, pix1 += stride1, pix2 += stride2) {
    const int32_t a0 = pix1[0] - pix2[0];
    const int32_t a1 = pix1[1] - pix2[1];
    const int32_t a2 = pix1[2] - pix2[2];
    const int32_t a3 = pix1[3] - pix2[3];
    const int32_t t0 = a0 + a1;
    const int32_t t1 = a0 - a1;
    const int32_t t2 = a2 + a3;
    const int32_t t3 = a2 - a3;
    tmp[i][0] = t0 + t2;
    tmp[i][1] = t1 + t3;
    tmp[i][2] = t0 - t2;
    tmp[i][3] = t1 - t3;
  }
  int32_t sum = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t t0 = tmp[0][i] + tmp[1][i];
    const int32_t t1 = tmp[0][i] - tmp[1][i];
    const int32_t t2 = tmp[2][i] + tmp[3][i];
    const int32_t t3 = tmp[2][i] - tmp[3][i];
    const int32_t v[4] = {t0 + t2, t1 + t3, t0 - t2, t1 - t3};
    for (int32_t k = 0; k < 4; ++k) sum += v[k] < 0 ? -v[k] : v[k];
  }
  return sum >> 1;
}

// Tiles the block with 8x4 units, or 4x4 units when W is 4. W must therefore be 4 or a multiple of
// 8, and H a multiple of 4; otherwise the last unit would read past the block. A 16x16 block takes
// eight 8x4 units.
template <int W, int H>
int32_t Satd(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  int32_t sum = 0;
  for (int32_t y = 0; y < H; y += 4) {
    for (int32_t x = 0; x < W; x += (W >= 8 ? 8 : 4)) {
      const uint8_t* a = pix1 + y * stride1 + x;
      const uint8_t* b = pix2 + y * stride2 + x;
      sum += W >= 8 ? Satd8x4Unit(a, stride1, b, stride2) : Satd4x4Unit(a, stride1, b, stride2);
    }
  }
  return sum;
}

// Sum of the absolute 8x8 Hadamard coefficients of one tile's differences.
int32_t Sa8dTile(const uint8_t* pix1, int32_t stride1, const uint8_t* pix2, int32_t stride2) {
  int32_t m[8][8];
  for (int32_t y = 0; y < 8; ++y) {
    int32_t a[8];
    for (int32_t x = 0; x < 8; ++x) a[x] = pix1[y * stride1 + x] - pix2[y * stride2 + x];
    // In-place butterflies over distances 1, 2 and 4 make up the 8-point transform. Both inputs
    // are read into u and v first because the writes replace them.
    for (int32_t step = 1; step < 8; step <<= 1) {
      for (int32_t i = 0; i < 8; i += 2 * step) {
        for (int32_t j = i; j < i + step; ++j) {
          const int32_t u = a[j];
          const int32_t v = a[j + step];
          a[j] = u + v;
          a[j + step] = u - v;
        }
      }
    }
    for (int32_t x = 0; x < 8; ++x) m[y][x] = a[x];
  }
  // The columns of the row-transformed matrix go through the same butterflies. The sum is left
  // unscaled, at most 64 * 16,320 = 1,044,480 by coefficient range, and Satd8Blocks does the
  // scaling.
  int32_t sum = 0;
  for (int32_t x = 0; x < 8; ++x) {
    int32_t a[8];
    for (int32_t y = 0; y < 8; ++y) a[y] = m[y][x];
    for (int32_t step = 1; step < 8; step <<= 1) {
      for (int32_t i = 0; i < 8; i += 2 * step) {
        for (int32_t j = i; j < i + step; ++j) {
          const int32_t u = a[j];
          const int32_t v = a[j + step];
          a[j] = u + v;
          a[j + step] = u - v;
        }
      }
    }
    for (int32_t y = 0; y < 8; ++y) sum += a[y] < 0 ? -a[y] : a[y];
  }
  return sum;
}

// F is a compile-time argument, so the metric is called directly and not through a pointer loaded
// at run time. scores[i] belongs to candidate i; the candidates share one stride while fenc uses
// FENC_STRIDE.
template <PixelCmpFxnPtr F>
void Multi3(const uint8_t* fenc, const uint8_t* pix0, const uint8_t* pix1, const uint8_t* pix2,
            int32_t stride, int32_t scores[3]) {
  scores[0] = F(fenc, FENC_STRIDE, pix0, stride);
  scores[1] = F(fenc, FENC_STRIDE, pix1, stride);
  scores[2] = F(fenc, FENC_STRIDE, pix2, stride);
}

template <PixelCmpFxnPtr F>
void Multi4(const uint8_t* fenc, const uint8_t* pix0, const uint8_t* pix1, const uint8_t* pix2,
            const uint8_t* pix3, int32_t stride, int32_t scores[4]) {
  scores[0] = F(fenc, FENC_STRIDE, pix0, stride);
  scores[1] = F(fenc, FENC_STRIDE, pix1, stride);
  scores[2] = F(fenc, FENC_STRIDE, pix2, stride);
  scores[3] = F(fenc, FENC_STRIDE, pix3, stride);
}

// Packs the sample sum into the low 32 bits and the sum of squares into the high 32; the variance
// itself is left to the reader of the value. A flat 8x8 block of 10 gives 640 and 6,400, and 6,400
// - 640 * 640 / 64 = 0. For 16x16 the two parts peak at 65,280 and 16,646,400, so neither
// overflows its half.
template <int W, int H>
uint64_t Var(const uint8_t* pix, int32_t stride) {
  uint32_t sum = 0;
  uint32_t sqr = 0;
  for (int32_t y = 0; y < H; ++y, pix += stride) {
    for (int32_t x = 0; x < W; ++x) {
      sum += pix[x];
      sqr += static_cast<uint32_t>(pix[x]) * pix[x];
    }
  }
  return sum | (static_cast<uint64_t>(sqr) << 32);
}

}  // namespace

// Turns one template into seven named functions, one per block size. They have external linkage,
// so they can match the header and serve as template arguments to Multi3 and Multi4.
#define QZ264E_DEFINE_CMP(name, tmpl)                                                       \
  int32_t name##_16x16(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {        \
    return tmpl<16, 16>(a, sa, b, sb);                                                      \
  }                                                                                         \
  int32_t name##_16x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {         \
    return tmpl<16, 8>(a, sa, b, sb);                                                       \
  }                                                                                         \
  int32_t name##_8x16(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {         \
    return tmpl<8, 16>(a, sa, b, sb);                                                       \
  }                                                                                         \
  int32_t name##_8x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {          \
    return tmpl<8, 8>(a, sa, b, sb);                                                        \
  }                                                                                         \
  int32_t name##_8x4(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {          \
    return tmpl<8, 4>(a, sa, b, sb);                                                        \
  }                                                                                         \
  int32_t name##_4x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {          \
    return tmpl<4, 8>(a, sa, b, sb);                                                        \
  }                                                                                         \
  int32_t name##_4x4(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {          \
    return tmpl<4, 4>(a, sa, b, sb);                                                        \
  }

QZ264E_DEFINE_CMP(QZ264E_SAD, Sad)
QZ264E_DEFINE_CMP(QZ264E_SSD, Ssd)
QZ264E_DEFINE_CMP(QZ264E_SATD4, Satd)
#undef QZ264E_DEFINE_CMP

int32_t Satd8Blocks(const uint8_t* pix1, const uint8_t* pix2, int32_t width, int32_t height,
                    int32_t stride1, int32_t stride2) {
  // Tile sums are accumulated unscaled and rounded once for the whole block. One differing sample
  // of 1 gives 64 coefficients of magnitude 1, so the result is (64 + 2) >> 2 = 16. Sizes that are
  // not multiples of 8 would make the last tiles read outside the block.
  int32_t total = 0;
  for (int32_t y = 0; y < height; y += 8) {
    for (int32_t x = 0; x < width; x += 8) {
      total += Sa8dTile(pix1 + y * stride1 + x, stride1, pix2 + y * stride2 + x, stride2);
    }
  }
  return (total + 2) >> 2;
}

int32_t QZ264E_SATD8_16x16(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Satd8Blocks(a, b, 16, 16, sa, sb);
}
int32_t QZ264E_SATD8_16x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Satd8Blocks(a, b, 16, 8, sa, sb);
}
int32_t QZ264E_SATD8_8x16(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Satd8Blocks(a, b, 8, 16, sa, sb);
}
int32_t QZ264E_SATD8_8x8(const uint8_t* a, int32_t sa, const uint8_t* b, int32_t sb) {
  return Satd8Blocks(a, b, 8, 8, sa, sb);
}

// The output name and the single-block function are separate arguments because the SATD names
// differ: QZ264E_SATD_8x8_M3 is built on QZ264E_SATD4_8x8.
#define QZ264E_DEFINE_MULTI(name, single)                                                        \
  void name##_M3(const uint8_t* f, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,      \
                 int32_t s, int32_t sc[3]) {                                                     \
    Multi3<single>(f, p0, p1, p2, s, sc);                                                        \
  }                                                                                              \
  void name##_M4(const uint8_t* f, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,      \
                 const uint8_t* p3, int32_t s, int32_t sc[4]) {                                  \
    Multi4<single>(f, p0, p1, p2, p3, s, sc);                                                    \
  }

QZ264E_DEFINE_MULTI(QZ264E_SAD_16x16, QZ264E_SAD_16x16)
QZ264E_DEFINE_MULTI(QZ264E_SAD_16x8, QZ264E_SAD_16x8)
QZ264E_DEFINE_MULTI(QZ264E_SAD_8x16, QZ264E_SAD_8x16)
QZ264E_DEFINE_MULTI(QZ264E_SAD_8x8, QZ264E_SAD_8x8)
QZ264E_DEFINE_MULTI(QZ264E_SAD_8x4, QZ264E_SAD_8x4)
QZ264E_DEFINE_MULTI(QZ264E_SAD_4x8, QZ264E_SAD_4x8)
QZ264E_DEFINE_MULTI(QZ264E_SAD_4x4, QZ264E_SAD_4x4)
// The SATD members call the plain unit kernels directly, never the table.
QZ264E_DEFINE_MULTI(QZ264E_SATD_16x16, QZ264E_SATD4_16x16)
QZ264E_DEFINE_MULTI(QZ264E_SATD_16x8, QZ264E_SATD4_16x8)
QZ264E_DEFINE_MULTI(QZ264E_SATD_8x16, QZ264E_SATD4_8x16)
QZ264E_DEFINE_MULTI(QZ264E_SATD_8x8, QZ264E_SATD4_8x8)
QZ264E_DEFINE_MULTI(QZ264E_SATD_8x4, QZ264E_SATD4_8x4)
QZ264E_DEFINE_MULTI(QZ264E_SATD_4x8, QZ264E_SATD4_4x8)
QZ264E_DEFINE_MULTI(QZ264E_SATD_4x4, QZ264E_SATD4_4x4)
#undef QZ264E_DEFINE_MULTI

uint64_t PixelVar16x16(const uint8_t* pix, int32_t stride) { return Var<16, 16>(pix, stride); }
uint64_t PixelVar8x8(const uint8_t* pix, int32_t stride) { return Var<8, 8>(pix, stride); }

int32_t PixelLevelCheck16x16(const uint8_t* pix, int32_t stride) {
  int32_t count = 0;
  for (int32_t y = 0; y < 16; ++y, pix += stride) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint32_t v = pix[x];
      // Each unsigned comparison tests a range of four values at once: a smaller sample wraps to a
      // huge number and fails. 18 - 15 = 3 passes, 19 gives 4 and fails, 14 wraps and fails.
      count += (v - 15u <= 3u) || (v - 142u <= 3u);
    }
  }
  // Both limits are inclusive, and the upper one matters: a block made up entirely of these values
  // counts 256 and returns 0.
  return (count >= 120 && count <= 253) ? 1 : 0;
}

int32_t QZ264E_pixel_var2_8x8(const uint8_t* fenc, const uint8_t* fdec, int32_t ssd[2]) {
  int32_t sumU = 0;
  int32_t sumV = 0;
  int32_t sqrU = 0;
  int32_t sqrV = 0;
  for (int32_t y = 0; y < 8; ++y, fenc += FENC_STRIDE, fdec += FDEC_STRIDE) {
    for (int32_t x = 0; x < 8; ++x) {
      const int32_t du = fenc[x] - fdec[x];
      // The two buffers place V differently, 8 columns after U in fenc but 16 in fdec, so the
      // offsets must not be unified.
      const int32_t dv = fenc[x + 8] - fdec[x + 16];
      sumU += du;
      sumV += dv;
      sqrU += du * du;
      sqrV += dv * dv;
    }
  }
  ssd[0] = sqrU;
  ssd[1] = sqrV;
  // Squaring after the cast is right for negative sums too, since the product modulo 2^32 is the
  // true square; a sum is at most 16,320 in magnitude, so the square is below 2^32.
  const uint32_t su = static_cast<uint32_t>(sumU) * static_cast<uint32_t>(sumU);
  const uint32_t sv = static_cast<uint32_t>(sumV) * static_cast<uint32_t>(sumV);
  // Removing sum^2 / 64 takes out each plane's mean error. If every U difference is 3, sqrU is 576
  // and sumU is 192, so 36,864 >> 6 = 576 cancels it, while ssd[0] still reports 576.
  return sqrU + sqrV - static_cast<int32_t>(su >> 6) - static_cast<int32_t>(sv >> 6);
}

// One pass fills both profiles: rows needs h entries and cols needs w. cols is cleared first
// because it accumulates across rows, whereas each rows entry is assigned whole.
void PlaneProfiles(const uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t* rows, int32_t* cols) {
  for (int32_t x = 0; x < w; ++x) cols[x] = 0;
  for (int32_t y = 0; y < h; ++y) {
    // The offset is computed in 64 bits so that a row index times the stride cannot overflow
    // int32_t on a large plane.
    const uint8_t* p = plane + static_cast<int64_t>(y) * stride;
    int32_t sum = 0;
    for (int32_t x = 0; x < w; ++x) {
      sum += p[x];
      cols[x] += p[x];
    }
    rows[y] = sum;
  }
}

// Each entry's error is limited to cap, so a few badly matching rows or columns cannot dominate
// the score. Differences of 4 and 100 with a cap of 16 add up to 4 + 16 = 20. An n of 0 or less
// returns 0.
int64_t ProfileError(const int32_t* a, const int32_t* b, int32_t n, int32_t cap) {
  int64_t err = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t e = std::abs(a[i] - b[i]);
    err += e < cap ? e : cap;
  }
  return err;
}

// Rows are summed in 32 bits and the total in 64, since a whole picture can exceed 32 bits:
// 1920x1080 samples at the maximum difference reach 134,835,840,000.
int64_t PixelSSD(const uint8_t* pix1, const uint8_t* pix2, int32_t width, int32_t height,
                 int32_t stride1, int32_t stride2) {
  if (width <= 0 || height <= 0) return 0;
  int64_t sum = 0;
  for (int32_t y = 0; y < height; ++y, pix1 += stride1, pix2 += stride2) {
    int32_t row = 0;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t d = pix1[x] - pix2[x];
      row += d * d;  // at most 65,025 per sample; a row of 33,000 fits
    }
    sum += row;
  }
  return sum;
}

// Installs the plain kernels whatever the cpu argument is. Table entries not assigned here keep
// their previous contents.
void InitPixelFxn(KernelFxnTable* t, uint32_t /*cpu*/) {
  PixelFxn& p = t->pixel;
#define QZ264E_FILL7(slot, prefix, suffix)        \
  p.slot[PIXEL_16x16] = prefix##_16x16##suffix; \
  p.slot[PIXEL_16x8] = prefix##_16x8##suffix;   \
  p.slot[PIXEL_8x16] = prefix##_8x16##suffix;   \
  p.slot[PIXEL_8x8] = prefix##_8x8##suffix;     \
  p.slot[PIXEL_8x4] = prefix##_8x4##suffix;     \
  p.slot[PIXEL_4x8] = prefix##_4x8##suffix;     \
  p.slot[PIXEL_4x4] = prefix##_4x4##suffix;
  // The empty suffix selects the single-block functions, and _M3 or _M4 the multi-candidate ones.
  // sad and sad_alt get the same functions.
  QZ264E_FILL7(sad, QZ264E_SAD, )
  QZ264E_FILL7(sad_alt, QZ264E_SAD, )
  QZ264E_FILL7(satd, QZ264E_SATD4, )
  QZ264E_FILL7(ssd, QZ264E_SSD, )
  QZ264E_FILL7(sad_x3, QZ264E_SAD, _M3)
  QZ264E_FILL7(satd_x3, QZ264E_SATD, _M3)
  QZ264E_FILL7(sad_x4, QZ264E_SAD, _M4)
  QZ264E_FILL7(satd_x4, QZ264E_SATD, _M4)
#undef QZ264E_FILL7
  p.sa8d[PIXEL_16x16] = QZ264E_SATD8_16x16;
  p.sa8d[PIXEL_16x8] = QZ264E_SATD8_16x8;
  p.sa8d[PIXEL_8x16] = QZ264E_SATD8_8x16;
  p.sa8d[PIXEL_8x8] = QZ264E_SATD8_8x8;
  // The 8x8 kernels take the edge array as their second argument where the others take fdec. The
  // signatures are identical, so the compiler will not notice a kernel placed in the wrong slot.
  p.intra_sad_x3[INTRA_COST_16x16] = IPredict_V_H_DC_SAD_16x16_M3;
  p.intra_sad_x3[INTRA_COST_8x8] = IPredict_V_H_DC_SAD_8x8_M3;
  p.intra_sad_x3[INTRA_COST_CHROMA] = IPredict_V_H_DC_SAD_Chroma_M3;
  p.intra_sad_x3[INTRA_COST_4x4] = IPredict_V_H_DC_SAD_4x4_M3;
  p.intra_satd_x3[INTRA_COST_16x16] = IPredict_V_H_DC_SATD_16x16_M3;
  p.intra_satd_x3[INTRA_COST_8x8] = IPredict_V_H_DC_SATD_8x8_M3;
  p.intra_satd_x3[INTRA_COST_CHROMA] = IPredict_V_H_DC_SATD_Chroma_M3;
  p.intra_satd_x3[INTRA_COST_4x4] = IPredict_V_H_DC_SATD_4x4_M3;
  // Index 0 is the 16x16 kernel and index 1 the 8x8 one; a reader of the packed result must divide
  // by 256 or 64 samples accordingly.
  p.var[0] = PixelVar16x16;
  p.var[1] = PixelVar8x8;
  p.level_check = PixelLevelCheck16x16;
  t->var2_8x8 = QZ264E_pixel_var2_8x8;
  t->plane_profiles = PlaneProfiles;
  t->profile_error = ProfileError;
}

}  // namespace qz264e

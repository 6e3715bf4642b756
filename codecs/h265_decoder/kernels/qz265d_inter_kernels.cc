// Plain inter prediction kernels: these define the samples the NEON versions
// must reproduce. The one-dimensional luma kernels are instantiated per
// fraction with the taps as constants; the separable ones share a body that
// takes the two coefficient rows.
#include "codecs/h265_decoder/kernels/qz265d_inter_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

#include <cstddef>

namespace {

// Largest block side of the buffered luma kernels. It is also the fixed row spacing, in int16_t
// elements, of the first-list intermediate that LumaBi and ChromaBi read, so changing it changes
// the layout callers must supply.
constexpr int32_t kMaxBlock = 64;
// Bias taken off two-dimensional luma intermediates so that they fit 16 bits. With the half-sample
// taps both ways the value runs from -16830 to 33150, which int16_t cannot hold; less 8192 it runs
// from -25022 to 24958. Whoever consumes such a block has to add the bias back.
constexpr int32_t kTwoDimOffset = 8192;



// Luma taps by quarter-sample fraction, widened to 16 bits at compile time so that one table
// serves both the templates, as constants, and the separable kernels, as row pointers. The taps of
// a row sum to 64, so a filtered value is the sample scaled by 64; row 3 is row 1 mirrored.
struct CoeffRows {
  int16_t row[4][8];
  constexpr CoeffRows() : row() {
    constexpr int8_t taps[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                                   {-1, 4, -10, 58, 17, -5, 1, 0},
                                   {-1, 4, -11, 40, 40, -11, 4, -1},
                                   {0, 1, -5, 17, 58, -10, 4, -1}};
    for (int f = 0; f < 4; ++f) {
      for (int i = 0; i < 8; ++i) {
        row[f][i] = taps[f][i];
      }
    }
  }
};
constexpr CoeffRows kRows;

// Tap 3 sits on the current sample, so the filter reaches 3 samples to the left and 4 to the
// right. The source must be readable over that span even where an outer tap is zero, because the
// expression still names the sample.
template <int F>
inline int32_t LumaTapsH(const uint8_t* s) {
  constexpr const int16_t* t = kRows.row[F];
  return t[0] * s[-3] + t[1] * s[-2] + t[2] * s[-1] + t[3] * s[0] + t[4] * s[1] + t[5] * s[2] + t[6] * s[3] +
         t[7] * s[4];
}

// The same filter down a column, from 3 rows above to 4 rows below. The stride arrives as
// ptrdiff_t, so the negative row offsets are formed in that type.
template <int F>
inline int32_t LumaTapsV(const uint8_t* s, ptrdiff_t st) {
  constexpr const int16_t* t = kRows.row[F];
  return t[0] * s[-3 * st] + t[1] * s[-2 * st] + t[2] * s[-st] + t[3] * s[0] + t[4] * s[st] + t[5] * s[2 * st] +
         t[6] * s[3 * st] + t[7] * s[4 * st];
}

template <int F>
void LumaHorz(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Adding 32 rounds the shift by 6 to nearest. For F = 2 with four samples of 0 followed by
      // four of 255 the sum is 255 * 32 = 8160, and (8160 + 32) >> 6 = 128. The clip is needed
      // because negative taps overshoot: a sum can reach 22440, which would give 351.
      dst[Off(y, ds) + x] = Clip8((LumaTapsH<F>(src + Off(y, ss) + x) + 32) >> 6);
    }
  }
}

template <int F>
void LumaVert(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      dst[Off(y, ds) + x] = Clip8((LumaTapsV<F>(src + Off(y, ss) + x, ss) + 32) >> 6);
    }
  }
}

// Keeps the unrounded filter sum for a later bi or weighted step. One-dimensional sums stay within
// -6120..22440, so they fit int16_t without the 8192 bias, and consumers must be told the block is
// not 2D.
template <int F>
void LumaHorzW16(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      dst[Off(y, ds) + x] = static_cast<int16_t>(LumaTapsH<F>(src + Off(y, ss) + x));
    }
  }
}

// Vertical counterpart, with the same scale of 64 per sample step and no bias.
template <int F>
void LumaVertW16(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      dst[Off(y, ds) + x] = static_cast<int16_t>(LumaTapsV<F>(src + Off(y, ss) + x, ss));
    }
  }
}

// First pass of the separable filter: height + 7 rows from 3 above the
// block; buffer row r holds source row r - 3.
void LumaFirstPass(int16_t (*tmp)[kMaxBlock], const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                   const int16_t* c) {
  // An 8-row block needs 15 filtered rows, source rows -3 to 11, since the vertical filter looks 3
  // rows up and 4 down.
  for (int32_t r = 0; r < h + 7; ++r) {
    const uint8_t* s = src + Off(r - 3, ss);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = s + x;
      tmp[r][x] = static_cast<int16_t>(c[0] * p[-3] + c[1] * p[-2] + c[2] * p[-1] + c[3] * p[0] + c[4] * p[1] +
                                       c[5] * p[2] + c[6] * p[3] + c[7] * p[4]);
    }
  }
}

// Filters down the buffer. Row y + i holds source row y + i - 3, so tap 3 lands on output row y
// without any further offset. The result carries both gains, 64 * 64 per sample step, and needs 32
// bits.
inline int32_t LumaSecondPass(int16_t (*tmp)[kMaxBlock], int32_t y, int32_t x, const int16_t* c) {
  int32_t sum = 0;
  for (int i = 0; i < 8; ++i) {
    sum += c[i] * tmp[y + i][x];
  }
  return sum;
}


// Binds a fraction pair to its two tap rows, which gives the separable kernel the same signature
// as the one-dimensional ones so that it can sit in the same function table.
template <int XF, int YF>
void LumaHorzVertEntry(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  InterPredLumaHorzVert(dst, ds, src, ss, w, h, kRows.row[XF], kRows.row[YF]);
}

template <int XF, int YF>
void LumaHorzVertW16Entry(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  InterPredLumaHorzVertW16(dst, ds, src, ss, w, h, kRows.row[XF], kRows.row[YF]);
}

// The second list's intermediate of the fused bi kernels, by fraction
// pair: the standard's value (2D included, without the -8192).
template <int XF, int YF>
void LumaBi(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, const int16_t* first, int32_t w, int32_t h,
            int32_t is2DFirst) {
  // Larger blocks would overrun tmp and the 64-element rows of first, so they are dropped with dst
  // left untouched.
  if (w < 1 || h < 1 || w > kMaxBlock || h > kMaxBlock) {
    return;
  }
  // The 64 rounds the final shift by 7. The 8192 restores what a 2D first block had removed; p1 is
  // computed here unbiased, so the bias is added at most once. For flat 100 in both lists, a 2D
  // first holds 6400 - 8192 = -1792, and -1792 + 6400 + 8256 = 12864, which >> 7 gives 100.
  const int32_t offset = 64 + (is2DFirst != 0 ? kTwoDimOffset : 0);
  // XF and YF are template constants, so each instantiation follows a single path through these
  // branches.
  if (XF != 0 && YF != 0) {
    int16_t tmp[kMaxBlock + 7][kMaxBlock];
    LumaFirstPass(tmp, src, ss, w, h, kRows.row[XF]);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const int32_t p1 = LumaSecondPass(tmp, y, x, kRows.row[YF]) >> 6;
        dst[Off(y, ds) + x] = Clip8((first[y * kMaxBlock + x] + p1 + offset) >> 7);
      }
    }
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + Off(y, ss) + x;
      int32_t p1;
      if (XF != 0) {
        p1 = LumaTapsH<XF>(p);
      } else if (YF != 0) {
        p1 = LumaTapsV<YF>(p, ss);
      } else {
        // An unfiltered sample is scaled by 64 to match the gain of the filtered paths; otherwise
        // the two lists would not average evenly.
        p1 = p[0] << 6;
      }
      dst[Off(y, ds) + x] = Clip8((first[y * kMaxBlock + x] + p1 + offset) >> 7);
    }
  }
}

// Four taps with tap 1 on the current sample: one neighbour before it and two after.
inline int32_t ChromaH(const uint8_t* p, const int8_t* t) { return t[0] * p[-1] + t[1] * p[0] + t[2] * p[1] + t[3] * p[2]; }
inline int32_t ChromaV(const uint8_t* p, ptrdiff_t s, const int8_t* t) {
  return t[0] * p[-s] + t[1] * p[0] + t[2] * p[s] + t[3] * p[2 * s];
}

// The chroma intermediate (14-bit precision) of one sample by kind.
template <int Kind>
inline int32_t ChromaSample(const uint8_t* p, int32_t ss, int32_t xf, int32_t yf) {
  // The copy kind ignores both fractions, and the one-dimensional kinds ignore the fraction of the
  // other direction.
  if (Kind == kQz265dChromaCopy) {
    return p[0] << 6;
  }
  if (Kind == kQz265dChromaHorz) {
    return ChromaH(p, kQz265dChromaFilterTaps[xf]);
  }
  if (Kind == kQz265dChromaVert) {
    return ChromaV(p, ss, kQz265dChromaFilterTaps[yf]);
  }
  // Filters four rows, from one above to two below, horizontally and combines them vertically,
  // with no intermediate buffer and therefore no block size limit. The shift by 6 removes one of
  // the two gains of 64, so the result has the same scale as the other kinds.
  const int8_t* tv = kQz265dChromaFilterTaps[yf];
  const int8_t* th = kQz265dChromaFilterTaps[xf];
  return (tv[0] * ChromaH(p - ss, th) + tv[1] * ChromaH(p, th) + tv[2] * ChromaH(p + ss, th) +
          tv[3] * ChromaH(p + 2 * static_cast<ptrdiff_t>(ss), th)) >>
         6;
}

template <int Kind>
void ChromaUni(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h, int32_t xf,
               int32_t yf) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + Off(y, ss) + x;
      // A copy skips the scaling, as ((p << 6) + 32) >> 6 gives p back.
      dst[Off(y, ds) + x] = Kind == kQz265dChromaCopy ? p[0] : Clip8((ChromaSample<Kind>(p, ss, xf, yf) + 32) >> 6);
    }
  }
}

template <int Kind>
void ChromaW16(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h, int32_t xf,
               int32_t yf) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // No 8192 bias is needed, even in two dimensions: the chroma taps of a row have positive
      // parts of at most 74 and negative parts of at most 10 in magnitude, which bounds the value
      // to -5897..22216. Weighted prediction of these blocks must therefore be called with its 2D
      // flag at zero.
      dst[Off(y, ds) + x] = static_cast<int16_t>(ChromaSample<Kind>(src + Off(y, ss) + x, ss, xf, yf));
    }
  }
}

// Averages a stored first-list block with the second list, filtered on the fly. Unlike LumaBi it
// takes no 2D flag, because chroma intermediates carry no bias. Rows of first are 64 elements
// apart whatever w is, so w must not exceed 64.
template <int Kind>
void ChromaBi(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, const int16_t* first, int32_t w, int32_t h,
              int32_t xf, int32_t yf) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t p1 = ChromaSample<Kind>(src + Off(y, ss) + x, ss, xf, yf);
      dst[Off(y, ds) + x] = Clip8((first[y * kMaxBlock + x] + p1 + 64) >> 7);
    }
  }
}

}  // namespace

// Same values as the taps inside CoeffRows. The luma kernels here read that copy, so a change to
// one table must be made in the other as well.
const int8_t kQz265dLumaFilterTaps[4][8] = {
    {0, 0, 0, 64, 0, 0, 0, 0}, {-1, 4, -10, 58, 17, -5, 1, 0}, {-1, 4, -11, 40, 40, -11, 4, -1},
    {0, 1, -5, 17, 58, -10, 4, -1}};
// Eight fractions with tap sums of 64; rows 5 to 7 mirror rows 3 to 1. The fraction arguments
// index this table unchecked and must lie in 0..7.
const int8_t kQz265dChromaFilterTaps[8][4] = {{0, 64, 0, 0},    {-2, 58, 10, -2}, {-4, 54, 16, -2},
                                              {-6, 46, 28, -4}, {-4, 36, 36, -4}, {-4, 28, 46, -6},
                                              {-2, 16, 54, -4}, {-2, 10, 58, -2}};

void InterPredLumaCopy(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      dst[Off(y, ds) + x] = src[Off(y, ss) + x];
    }
  }
}

void InterPredLumaCopyW16(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // Brings full-sample positions to the scale of the filtered intermediates; the largest
      // value, 255 << 6 = 16320, fits int16_t.
      dst[Off(y, ds) + x] = static_cast<int16_t>(src[Off(y, ss) + x] << 6);
    }
  }
}

void InterPredLumaHorzVert(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                           const int16_t* coeffH, const int16_t* coeffV) {
  // tmp has room for 64 + 7 rows of 64 values, so other sizes return without writing.
  if (w < 1 || h < 1 || w > kMaxBlock || h > kMaxBlock) {
    return;
  }
  int16_t tmp[kMaxBlock + 7][kMaxBlock];
  LumaFirstPass(tmp, src, ss, w, h, coeffH);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // The first shift returns to 64 per sample step, the second rounds to samples. For flat 100
      // the sum is 409600, then 6400, then 100.
      dst[Off(y, ds) + x] = Clip8(((LumaSecondPass(tmp, y, x, coeffV) >> 6) + 32) >> 6);
    }
  }
}

void InterPredLumaHorzVertW16(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                              const int16_t* coeffH, const int16_t* coeffV) {
  if (w < 1 || h < 1 || w > kMaxBlock || h > kMaxBlock) {
    return;
  }
  int16_t tmp[kMaxBlock + 7][kMaxBlock];
  LumaFirstPass(tmp, src, ss, w, h, coeffH);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      // For flat 100 this stores 6400 - 8192 = -1792. The consumer has to pass a nonzero 2D flag
      // for this block, or its result comes out 128 sample steps too dark before weighting.
      dst[Off(y, ds) + x] = static_cast<int16_t>((LumaSecondPass(tmp, y, x, coeffV) >> 6) - kTwoDimOffset);
    }
  }
}

// The named chroma kernels fix the kind and share one signature, so they are interchangeable in a
// table; a fraction that the kind does not use is passed along and ignored.
void InterPredChromaCopy(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                         int32_t yf) {
  ChromaUni<kQz265dChromaCopy>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorz(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                         int32_t yf) {
  ChromaUni<kQz265dChromaHorz>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaVert(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                         int32_t yf) {
  ChromaUni<kQz265dChromaVert>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzVert(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                             int32_t yf) {
  ChromaUni<kQz265dChromaBoth>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaCopyW16(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                            int32_t yf) {
  ChromaW16<kQz265dChromaCopy>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzW16(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                            int32_t yf) {
  ChromaW16<kQz265dChromaHorz>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaVertW16(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                            int32_t yf) {
  ChromaW16<kQz265dChromaVert>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzVertW16(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                int32_t xf, int32_t yf) {
  ChromaW16<kQz265dChromaBoth>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaBiCopy(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                           int32_t h, int32_t xf, int32_t yf) {
  ChromaBi<kQz265dChromaCopy>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiHorz(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                           int32_t h, int32_t xf, int32_t yf) {
  ChromaBi<kQz265dChromaHorz>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiVert(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                           int32_t h, int32_t xf, int32_t yf) {
  ChromaBi<kQz265dChromaVert>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiHorzVert(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                               int32_t h, int32_t xf, int32_t yf) {
  ChromaBi<kQz265dChromaBoth>(d, ds, s, ss, f, w, h, xf, yf);
}

// Scales an intermediate block by weight / 2^denominator, rounds it to samples and then adds the
// offset, which is thus in sample units. The strides count elements of their own buffer's type.
void WeightedPredUni(int32_t denominator, int32_t weight, int32_t offset, uint8_t* dst, int32_t ds,
                     const int16_t* src16, int32_t ss, int32_t w, int32_t h, int32_t is2D) {
  // The extra 6 removes the gain of 64. With denominator 6 and weight 64, a flat 100 gives 64 *
  // 6400 = 409600, and (409600 + 2048) >> 12 = 100.
  const int32_t log2Wd = denominator + 6;
  const int32_t add = is2D != 0 ? kTwoDimOffset : 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t p = src16[Off(y, ss) + x] + add;
      // The rounding term needs log2Wd of at least 1, since 1 << (log2Wd - 1) would otherwise
      // shift by a negative count.
      const int32_t v =
          log2Wd >= 1 ? ((weight * p + (1 << (log2Wd - 1))) >> log2Wd) + offset : weight * p + offset;
      dst[Off(y, ds) + x] = Clip8(v);
    }
  }
}

void WeightedPredBi(int32_t denominator, int32_t weight0, int32_t weight1, int32_t offset0, int32_t offset1,
                    uint8_t* dst, int32_t ds, const int16_t* src0, const int16_t* src1, int32_t ss, int32_t w,
                    int32_t h, int32_t is2D0, int32_t is2D1) {
  const int32_t log2Wd = denominator + 6;
  // The lists are unbiased separately, because one block may come from a 2D luma kernel and the
  // other not.
  const int32_t add0 = is2D0 != 0 ? kTwoDimOffset : 0;
  const int32_t add1 = is2D1 != 0 ? kTwoDimOffset : 0;
  // Folds the rounding and the mean of both offsets into one term ahead of the shift. With
  // denominator 0, unit weights, flat 100 and offsets 10 and 20 it is 31 * 64 = 1984, and (12800 +
  // 1984) >> 7 = 115. It multiplies instead of shifting left because the offset sum may be
  // negative.
  const int32_t round = (offset0 + offset1 + 1) * (1 << log2Wd);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t p0 = src0[Off(y, ss) + x] + add0;
      const int32_t p1 = src1[Off(y, ss) + x] + add1;
      dst[Off(y, ds) + x] = Clip8((weight0 * p0 + weight1 * p1 + round) >> (log2Wd + 1));
    }
  }
}

// Fills the luma tables at index 4 * horizontal fraction + vertical fraction, so entry 6 filters
// with row 1 across and row 2 down. The assignments are grouped by filter type, not by index.
void QZ265D_FillInterKernelsPlain(QZ265D_InterKernels* k) {
  k->LumaInterPredFxn[0] = InterPredLumaCopy;
  k->LumaInterPredFxn[1] = LumaVert<1>;
  k->LumaInterPredFxn[2] = LumaVert<2>;
  k->LumaInterPredFxn[3] = LumaVert<3>;
  k->LumaInterPredFxn[4] = LumaHorz<1>;
  k->LumaInterPredFxn[8] = LumaHorz<2>;
  k->LumaInterPredFxn[12] = LumaHorz<3>;
  k->LumaInterPredFxn[5] = LumaHorzVertEntry<1, 1>;
  k->LumaInterPredFxn[6] = LumaHorzVertEntry<1, 2>;
  k->LumaInterPredFxn[7] = LumaHorzVertEntry<1, 3>;
  k->LumaInterPredFxn[9] = LumaHorzVertEntry<2, 1>;
  k->LumaInterPredFxn[10] = LumaHorzVertEntry<2, 2>;
  k->LumaInterPredFxn[11] = LumaHorzVertEntry<2, 3>;
  k->LumaInterPredFxn[13] = LumaHorzVertEntry<3, 1>;
  k->LumaInterPredFxn[14] = LumaHorzVertEntry<3, 2>;
  k->LumaInterPredFxn[15] = LumaHorzVertEntry<3, 3>;

  k->LumaInterPredW16Fxn[0] = InterPredLumaCopyW16;
  k->LumaInterPredW16Fxn[1] = LumaVertW16<1>;
  k->LumaInterPredW16Fxn[2] = LumaVertW16<2>;
  k->LumaInterPredW16Fxn[3] = LumaVertW16<3>;
  k->LumaInterPredW16Fxn[4] = LumaHorzW16<1>;
  k->LumaInterPredW16Fxn[8] = LumaHorzW16<2>;
  k->LumaInterPredW16Fxn[12] = LumaHorzW16<3>;
  // Entries with both fractions nonzero store values lowered by 8192; the other entries of this
  // table do not. The 2D flag given to the bi and weighted kernels has to follow this split.
  k->LumaInterPredW16Fxn[5] = LumaHorzVertW16Entry<1, 1>;
  k->LumaInterPredW16Fxn[6] = LumaHorzVertW16Entry<1, 2>;
  k->LumaInterPredW16Fxn[7] = LumaHorzVertW16Entry<1, 3>;
  k->LumaInterPredW16Fxn[9] = LumaHorzVertW16Entry<2, 1>;
  k->LumaInterPredW16Fxn[10] = LumaHorzVertW16Entry<2, 2>;
  k->LumaInterPredW16Fxn[11] = LumaHorzVertW16Entry<2, 3>;
  k->LumaInterPredW16Fxn[13] = LumaHorzVertW16Entry<3, 1>;
  k->LumaInterPredW16Fxn[14] = LumaHorzVertW16Entry<3, 2>;
  k->LumaInterPredW16Fxn[15] = LumaHorzVertW16Entry<3, 3>;

  // Indexed by the second list's fractions; how the first list was filtered matters only through
  // is2DFirst.
  k->LumaBiPredFxn[0] = LumaBi<0, 0>;
  k->LumaBiPredFxn[1] = LumaBi<0, 1>;
  k->LumaBiPredFxn[2] = LumaBi<0, 2>;
  k->LumaBiPredFxn[3] = LumaBi<0, 3>;
  k->LumaBiPredFxn[4] = LumaBi<1, 0>;
  k->LumaBiPredFxn[5] = LumaBi<1, 1>;
  k->LumaBiPredFxn[6] = LumaBi<1, 2>;
  k->LumaBiPredFxn[7] = LumaBi<1, 3>;
  k->LumaBiPredFxn[8] = LumaBi<2, 0>;
  k->LumaBiPredFxn[9] = LumaBi<2, 1>;
  k->LumaBiPredFxn[10] = LumaBi<2, 2>;
  k->LumaBiPredFxn[11] = LumaBi<2, 3>;
  k->LumaBiPredFxn[12] = LumaBi<3, 0>;
  k->LumaBiPredFxn[13] = LumaBi<3, 1>;
  k->LumaBiPredFxn[14] = LumaBi<3, 2>;
  k->LumaBiPredFxn[15] = LumaBi<3, 3>;

  // Chroma tables are indexed by filter kind alone, with the fractions passed at each call.
  k->ChromaInterPredFxn[kQz265dChromaCopy] = InterPredChromaCopy;
  k->ChromaInterPredFxn[kQz265dChromaHorz] = InterPredChromaHorz;
  k->ChromaInterPredFxn[kQz265dChromaVert] = InterPredChromaVert;
  k->ChromaInterPredFxn[kQz265dChromaBoth] = InterPredChromaHorzVert;
  k->ChromaInterPredW16Fxn[kQz265dChromaCopy] = InterPredChromaCopyW16;
  k->ChromaInterPredW16Fxn[kQz265dChromaHorz] = InterPredChromaHorzW16;
  k->ChromaInterPredW16Fxn[kQz265dChromaVert] = InterPredChromaVertW16;
  k->ChromaInterPredW16Fxn[kQz265dChromaBoth] = InterPredChromaHorzVertW16;
  k->ChromaBiPredFxn[kQz265dChromaCopy] = InterPredChromaBiCopy;
  k->ChromaBiPredFxn[kQz265dChromaHorz] = InterPredChromaBiHorz;
  k->ChromaBiPredFxn[kQz265dChromaVert] = InterPredChromaBiVert;
  k->ChromaBiPredFxn[kQz265dChromaBoth] = InterPredChromaBiHorzVert;
}

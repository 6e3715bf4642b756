// NEON luma and chroma interpolation. The single-direction filters stay in
// 16-bit lanes: every luma row has the sign pattern - + - + + - + - (the
// pass-through row has no negative tap) and every chroma row - + + -, so the
// products of the tap magnitudes are added or subtracted by position, and
// the true sums (luma -6120..22440, chroma -2550..18870) come out exact even
// where a lane wraps. Only the second pass of a two-dimensional filter
// widens to 32 bits. The intermediates live on the stack: nothing here
// allocates.
#include "codecs/screen_encoder/kernels/neon/interp_neon.h"

#include <cstddef>
#include <type_traits>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "support/simd/neon.h"

namespace qze {

namespace {

// Sizes the stack intermediates of the two-dimensional paths. Those paths index them by width and
// height without a check, so a caller must keep both at 64 or below.
constexpr int32_t kMaxBlock = 64;
constexpr int32_t kLumaExtraRows = 7;    // 3 above, 4 below
constexpr int32_t kChromaExtraRows = 3;  // 1 above, 2 below
// Bias taken off the 16-bit chroma outputs. A sample of 255 scaled by 64 is 16320 and is stored as
// 8128; a sample of 0 is stored as -8192, so the range is roughly centred on zero.
constexpr int16_t kOffset14 = 8192;

// ------------------------------------------------------------------- luma

// Tap magnitudes of one luma filter row, one vector per tap.
struct LumaTaps {
  // The taps are held twice. mag feeds the unsigned 8-bit widening multiplies, where the sign
  // comes from the choice of add or subtract; coef keeps the sign for the 32-bit second pass.
  uint8x8_t mag[8];
  int16_t coef[8];
};

// Dropping the sign in mag is valid only for rows that follow the fixed sign pattern. A row with a
// sign elsewhere would give wrong sums in LumaSum8 and LumaSum16 but still work in LumaVertFrom16,
// which uses coef.
inline LumaTaps LoadLumaTaps(const int8_t* filter) {
  LumaTaps t;
  for (int32_t k = 0; k < 8; ++k) {
    const int32_t c = filter[k];
    t.mag[k] = vdup_n_u8(static_cast<uint8_t>(c < 0 ? -c : c));
    t.coef[k] = static_cast<int16_t>(c);
  }
  return t;
}

// The 8-tap sum of 8 neighbouring outputs; p is the sample under tap 3 of
// the first output and step the distance between taps. An end tap whose
// coefficient is zero (tap 7 of the quarter filter, tap 0 of the
// three-quarter filter) is not loaded, so no sample beyond the plain
// kernel's reach is read.
template <bool kFirst, bool kLast>
inline int16x8_t LumaSum8(const uint8_t* p, ptrdiff_t step, const LumaTaps& t) {
  // The accumulator is unsigned and may pass below zero between steps. That is harmless, because
  // arithmetic modulo 65536 gives the same final bits in any order of adding and subtracting.
  uint16x8_t acc = vmull_u8(vld1_u8(p), t.mag[3]);
  // kFirst is a template constant, so the test costs nothing per strip. It guards the load as well
  // as the product: with a zero tap the product would vanish, but the memory would still be
  // touched.
  if (kFirst) acc = vmlsl_u8(acc, vld1_u8(p - 3 * step), t.mag[0]);
  acc = vmlal_u8(acc, vld1_u8(p - 2 * step), t.mag[1]);
  acc = vmlsl_u8(acc, vld1_u8(p - step), t.mag[2]);
  acc = vmlal_u8(acc, vld1_u8(p + step), t.mag[4]);
  acc = vmlsl_u8(acc, vld1_u8(p + 2 * step), t.mag[5]);
  acc = vmlal_u8(acc, vld1_u8(p + 3 * step), t.mag[6]);
  if (kLast) acc = vmlsl_u8(acc, vld1_u8(p + 4 * step), t.mag[7]);
  // Reading the lane as signed undoes the wrap: a true sum of -100 sits in the unsigned lane as
  // 65436 and comes back as -100.
  return vreinterpretq_s16_u16(acc);
}

// The same over 16 neighbouring outputs, one 16-byte load per tap.
struct Sum16 {
  // lo holds outputs 0 to 7 and hi outputs 8 to 15, in memory order.
  int16x8_t lo, hi;
};
// The tap order, signs and end-tap guards mirror LumaSum8; a change to one must be made in the
// other, or the strips of one row would be filtered differently. Each load takes 16 bytes, so call
// it only with at least 16 columns left.
template <bool kFirst, bool kLast>
inline Sum16 LumaSum16(const uint8_t* p, ptrdiff_t step, const LumaTaps& t) {
  uint8x16_t v = vld1q_u8(p);
  uint16x8_t lo = vmull_u8(vget_low_u8(v), t.mag[3]);
  uint16x8_t hi = vmull_u8(vget_high_u8(v), t.mag[3]);
  if (kFirst) {
    v = vld1q_u8(p - 3 * step);
    lo = vmlsl_u8(lo, vget_low_u8(v), t.mag[0]);
    hi = vmlsl_u8(hi, vget_high_u8(v), t.mag[0]);
  }
  v = vld1q_u8(p - 2 * step);
  lo = vmlal_u8(lo, vget_low_u8(v), t.mag[1]);
  hi = vmlal_u8(hi, vget_high_u8(v), t.mag[1]);
  v = vld1q_u8(p - step);
  lo = vmlsl_u8(lo, vget_low_u8(v), t.mag[2]);
  hi = vmlsl_u8(hi, vget_high_u8(v), t.mag[2]);
  v = vld1q_u8(p + step);
  lo = vmlal_u8(lo, vget_low_u8(v), t.mag[4]);
  hi = vmlal_u8(hi, vget_high_u8(v), t.mag[4]);
  v = vld1q_u8(p + 2 * step);
  lo = vmlsl_u8(lo, vget_low_u8(v), t.mag[5]);
  hi = vmlsl_u8(hi, vget_high_u8(v), t.mag[5]);
  v = vld1q_u8(p + 3 * step);
  lo = vmlal_u8(lo, vget_low_u8(v), t.mag[6]);
  hi = vmlal_u8(hi, vget_high_u8(v), t.mag[6]);
  if (kLast) {
    v = vld1q_u8(p + 4 * step);
    lo = vmlsl_u8(lo, vget_low_u8(v), t.mag[7]);
    hi = vmlsl_u8(hi, vget_high_u8(v), t.mag[7]);
  }
  return Sum16{vreinterpretq_s16_u16(lo), vreinterpretq_s16_u16(hi)};
}

// 8-bit output of one direction over whole 8-column strips.
template <bool kFirst, bool kLast>
void LumaFilter8(const uint8_t* src, ptrdiff_t step, uint8_t* dst, int32_t srcStride,
                 int32_t dstStride, const LumaTaps& t, int32_t height, int32_t width) {
  // step alone picks the direction: 1 filters along the row, srcStride down the column. The row
  // offset is computed in ptrdiff_t so that y times the stride cannot overflow 32 bits.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    // 16 columns at a time, then a last strip of 8. (Template arguments
    // stay out of the intrinsics' argument lists: they may be macros.)
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const Sum16 sum = LumaSum16<kFirst, kLast>(s + x, step, t);
      // The narrowing shift adds 32, shifts right by 6 and clamps to 0..255 in one step. A sum of
      // 22440 gives 351 and is stored as 255; a sum of -6120 is stored as 0.
      vst1q_u8(d + x, vcombine_u8(vqrshrun_n_s16(sum.lo, 6), vqrshrun_n_s16(sum.hi, 6)));
    }
    // width must be a multiple of 8, since this loop writes a full strip whenever a column is
    // left. A width of 24 takes one pass of 16 and one of 8; a width of 20 would write 24 columns.
    for (; x < width; x += 8) {
      const int16x8_t sum = LumaSum8<kFirst, kLast>(s + x, step, t);
      vst1_u8(d + x, vqrshrun_n_s16(sum, 6));
    }
  }
}

// First pass of the two-dimensional filter. It stores the raw sums with no shift or rounding, so
// the second pass works at full precision. dstStride counts 16-bit elements, and rows already
// includes the extra rows the vertical taps need.
template <bool kFirst, bool kLast>
void LumaHorz16(const uint8_t* src, int16_t* dst, int32_t srcStride, int32_t dstStride,
                const LumaTaps& t, int32_t rows, int32_t width) {
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) {
      const Sum16 sum = LumaSum16<kFirst, kLast>(s + x, 1, t);
      vst1q_s16(d + x, sum.lo);
      vst1q_s16(d + x + 8, sum.hi);
    }
    for (; x < width; x += 8) {
      const int16x8_t sum = LumaSum8<kFirst, kLast>(s + x, 1, t);
      vst1q_s16(d + x, sum);
    }
  }
}

// Second pass: 32-bit sums of the 16-bit intermediates with signed taps.
template <bool kFirst, bool kLast>
void LumaVertFrom16(const int16_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                    const LumaTaps& t, int32_t height, int32_t width) {
  // src points at the intermediate row under tap 3 of the first output, so the buffer must hold
  // rows above it as well as below it. The step counts 16-bit elements, not bytes.
  const ptrdiff_t step = srcStride;
  for (int32_t y = 0; y < height; ++y) {
    const int16_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < width; x += 8) {
      int32x4_t lo = vdupq_n_s32(0);
      int32x4_t hi = vdupq_n_s32(0);
      // Tap k reads row k - 3. Skipping a zero end tap narrows the range from rows -3..4 to as few
      // as -2..3. The sums need 32 bits: with positive taps totalling 88 and negative ones 24,
      // they can reach 22440 * 88 + 6120 * 24 = 2121600.
      for (int32_t k = kFirst ? 0 : 1; k <= (kLast ? 7 : 6); ++k) {
        const int16x8_t v = vld1q_s16(s + x + (k - 3) * step);
        lo = vmlal_n_s16(lo, vget_low_s16(v), t.coef[k]);
        hi = vmlal_n_s16(hi, vget_high_s16(v), t.coef[k]);
      }
      // Saturating the shifted sum to 16 bits changes nothing that the
      // final clip to 255 would not also give.
      const int16x8_t v = vcombine_s16(vqshrn_n_s32(lo, 6), vqshrn_n_s32(hi, 6));
      // The first shift truncates and only this one rounds. For flat samples of 100 the 32-bit sum
      // is 409600, the first shift gives 6400, and (6400 + 32) >> 6 gives 100. At the top end
      // 2121600 >> 6 is 33150, which saturates to 32767 and still ends as 255.
      vst1_u8(d + x, vqrshrun_n_s16(v, 6));
    }
  }
}

// Calls f.template operator()<kFirst, kLast>() for the end taps the filter
// row needs.
template <typename F>
void WithLumaEnds(const int8_t* filter, F&& f) {
  // Turns a run-time property of the row into compile-time flags. The flags travel as true_type or
  // false_type objects, so a generic lambda can recover them with decltype and use them as
  // template arguments, leaving no per-strip test in the kernels.
  const bool first = filter[0] != 0;
  const bool last = filter[7] != 0;
  if (first && last) {
    f(std::true_type{}, std::true_type{});
  } else if (first) {
    f(std::true_type{}, std::false_type{});
  } else if (last) {
    f(std::false_type{}, std::true_type{});
  } else {
    // Only the end taps are optional: taps 1 to 6 are loaded for every row, whatever their value.
    f(std::false_type{}, std::false_type{});
  }
}

template <int32_t FX, int32_t FY>
void LumaPosNeon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                 int32_t width, int32_t height) {
  // Returning here also keeps negative sizes away from the mask below and from the plain kernel.
  if (width <= 0 || height <= 0) return;
  // Rounds the width down to whole strips: 20 gives 16 columns for the vector code and 4 for the
  // plain kernel. A width below 8 gives 0, so the plain kernel does the entire block.
  const int32_t w8 = width & ~7;
  if (w8 > 0) {
    // FX and FY are template constants, so each instantiation keeps one of these four paths. The
    // strip routines are given w8, never width, because they need a multiple of 8.
    if (FX == 0 && FY == 0) {
      InterpLumaCopyNeonAArch64(src, dst, srcStride, dstStride, g_lumaFilter[0], height, w8);
    } else if (FX == 0) {
      InterpLumaVertNeonAArch64(src, dst, srcStride, dstStride, g_lumaFilter[FY], height, w8);
    } else if (FY == 0) {
      InterpLumaHorzNeonAArch64(src, dst, srcStride, dstStride, g_lumaFilter[FX], height, w8);
    } else {
      // Rows are packed at a stride of w8 rather than 64, so both passes must be given w8 as the
      // stride of this buffer.
      int16_t tmp[(kMaxBlock + kLumaExtraRows + 1) * kMaxBlock];
      // Filtering starts three rows above the block, which puts output row 0 at row 3 of tmp. For
      // a height of 8 the pass writes rows 0 to 14, and the last output row, at row 10, reaches
      // row 14 with tap 7.
      InterpLumaHorzW16OutNeonAArch64(src - 3 * static_cast<ptrdiff_t>(srcStride), tmp, srcStride,
                                      w8, g_lumaFilter[FX], height + kLumaExtraRows, w8);
      // Must run after the horizontal pass has filled tmp. The offset of three rows places tap 3
      // on the first output row.
      InterpLumaVertW16InputNeonAArch64(tmp + 3 * w8, dst, w8, dstStride, g_lumaFilter[FY],
                                        height, w8);
    }
  }
  // Columns beyond the last whole strip: the plain kernel reads and writes
  // exactly the same samples for them.
  if (w8 < width) LumaInterpPos<FX, FY>(src + w8, srcStride, dst + w8, dstStride, width - w8, height);
}

// ----------------------------------------------------------------- chroma

struct ChromaTaps {
  // Same double form as LumaTaps: magnitudes for the 8-bit multiplies, signed values for the
  // 32-bit vertical pass.
  uint8x8_t mag[4];
  int16_t coef[4];
};

// frac counts from 1, because the row read is frac - 1. A zero fraction has no row here; the
// kernels that skip a direction never load taps for it.
inline ChromaTaps LoadChromaTaps(int32_t frac) {
  const int8_t* c = g_chromaFilter[frac - 1];
  ChromaTaps t;
  for (int32_t k = 0; k < 4; ++k) {
    t.mag[k] = vdup_n_u8(static_cast<uint8_t>(c[k] < 0 ? -c[k] : c[k]));
    t.coef[k] = c[k];
  }
  return t;
}

// The inner taps' products and the outer taps' products of 8 outputs.
inline void ChromaParts(const uint8_t* p, ptrdiff_t step, const ChromaTaps& t, uint16x8_t* pos,
                        uint16x8_t* neg) {
  *pos = vmlal_u8(vmull_u8(vld1_u8(p), t.mag[1]), vld1_u8(p + step), t.mag[2]);
  *neg = vmlal_u8(vmull_u8(vld1_u8(p - step), t.mag[0]), vld1_u8(p + 2 * step), t.mag[3]);
}

// (sum + 32) >> 6 clipped: a negative sum saturates to 0 in the subtraction.
inline uint8x8_t Chroma8(const uint8_t* p, ptrdiff_t step, const ChromaTaps& t) {
  // The positive and negative products are kept apart so that the subtraction can clamp at 0. With
  // 100 and 300 the result is 0, and with 18870 and 0 the rounding shift gives 295, which narrows
  // to 255.
  uint16x8_t pos, neg;
  ChromaParts(p, step, t, &pos, &neg);
  return vqrshrn_n_u16(vqsubq_u16(pos, neg), 6);
}

// The signed sum, exact in 16 bits.
inline int16x8_t ChromaSum(const uint8_t* p, ptrdiff_t step, const ChromaTaps& t) {
  uint16x8_t pos, neg;
  ChromaParts(p, step, t, &pos, &neg);
  // Unlike Chroma8 this must not saturate, since later steps need negative sums. 100 minus 300
  // wraps to 65336, which reads back as -200.
  return vreinterpretq_s16_u16(vsubq_u16(pos, neg));
}

// Horizontal sums (minus `offset`) of `rows` rows into a buffer of stride w8.
void ChromaHorzTo16(const uint8_t* src, int32_t srcStride, int16_t* tmp, const ChromaTaps& t,
                    int16_t offset, int32_t rows, int32_t w8) {
  // src is the first row to filter, so the caller has already moved it up to the row the vertical
  // filter needs. With the full offset of 8192 the stored range is -10742..10678, which still fits
  // 16 bits.
  const int16x8_t off = vdupq_n_s16(offset);
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    for (int32_t x = 0; x < w8; x += 8) {
      vst1q_s16(tmp + y * w8 + x, vsubq_s16(ChromaSum(s + x, 1, t), off));
    }
  }
}

// The vertical 4-tap sum of 8 intermediates in 32 bits; p is the row of the
// output.
inline void ChromaVert32(const int16_t* p, ptrdiff_t step, const ChromaTaps& t, int32x4_t* lo,
                         int32x4_t* hi) {
  *lo = vdupq_n_s32(0);
  *hi = vdupq_n_s32(0);
  // Tap k reads row k - 1, so p needs one row above it and two below. Products are summed in 32
  // bits because the total can reach 18870 * 74 + 2550 * 10 = 1421880.
  for (int32_t k = 0; k < 4; ++k) {
    const int16x8_t v = vld1q_s16(p + (k - 1) * step);
    *lo = vmlal_n_s16(*lo, vget_low_s16(v), t.coef[k]);
    *hi = vmlal_n_s16(*hi, vget_high_s16(v), t.coef[k]);
  }
}

}  // namespace

// ------------------------------------------------------- luma filter routines

void InterpLumaCopyNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* /*filter*/, int32_t height,
                               int32_t width) {
  // The filter argument exists only to match the signature of the other luma routines; any pointer
  // may be passed.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    int32_t x = 0;
    for (; x + 16 <= width; x += 16) vst1q_u8(d + x, vld1q_u8(s + x));
    // Stops when fewer than 8 columns are left and does not copy them, whereas the filter loops
    // would round up. Callers pass a whole number of strips and handle the rest themselves.
    for (; x + 8 <= width; x += 8) vst1_u8(d + x, vld1_u8(s + x));
  }
}

// Passing srcStride as the step makes LumaFilter8 filter down the columns. src is the sample at
// the first output position, so up to three rows above and four below the block must be readable.
void InterpLumaVertNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* filter, int32_t height,
                               int32_t width) {
  const LumaTaps t = LoadLumaTaps(filter);
  WithLumaEnds(filter, [&](auto first, auto last) {
    LumaFilter8<decltype(first)::value, decltype(last)::value>(src, srcStride, dst, srcStride,
                                                               dstStride, t, height, width);
  });
}

// Same kernel as the vertical routine with a step of 1, so up to three columns left and four right
// of the block are read instead.
void InterpLumaHorzNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* filter, int32_t height,
                               int32_t width) {
  const LumaTaps t = LoadLumaTaps(filter);
  WithLumaEnds(filter, [&](auto first, auto last) {
    LumaFilter8<decltype(first)::value, decltype(last)::value>(src, 1, dst, srcStride, dstStride,
                                                               t, height, width);
  });
}

// The caller moves src up and counts the extra rows in rows; nothing is added here. The output is
// unshifted and carries no offset, which is the form InterpLumaVertW16InputNeonAArch64 expects.
void InterpLumaHorzW16OutNeonAArch64(const uint8_t* src, int16_t* dst, int32_t srcStride,
                                     int32_t dstStride, const int8_t* filter, int32_t rows,
                                     int32_t width) {
  const LumaTaps t = LoadLumaTaps(filter);
  WithLumaEnds(filter, [&](auto first, auto last) {
    LumaHorz16<decltype(first)::value, decltype(last)::value>(src, dst, srcStride, dstStride, t,
                                                              rows, width);
  });
}

// Both strides are in elements of their own type: 16-bit for src, bytes for dst. The two shifts by
// 6 here remove the gain of 64 from each of the two passes.
void InterpLumaVertW16InputNeonAArch64(const int16_t* src, uint8_t* dst, int32_t srcStride,
                                       int32_t dstStride, const int8_t* filter, int32_t height,
                                       int32_t width) {
  const LumaTaps t = LoadLumaTaps(filter);
  WithLumaEnds(filter, [&](auto first, auto last) {
    LumaVertFrom16<decltype(first)::value, decltype(last)::value>(src, dst, srcStride, dstStride,
                                                                  t, height, width);
  });
}

// Pastes the two fractions into the function name, so every position has an ordinary function
// whose address can be taken, while the body stays in one template.
#define QZE_LUMA_POS_NEON(FX, FY)                                                         \
  void LumaInterpPos##FX##FY##NeonAArch64(const uint8_t* src, int32_t srcStride,          \
                                          uint8_t* dst, int32_t dstStride, int32_t width, \
                                          int32_t height) {                               \
    LumaPosNeon<FX, FY>(src, srcStride, dst, dstStride, width, height);                   \
  }
// The first digit is the horizontal fraction and the second the vertical one: (0, 1) filters
// columns with row 1 of the table, (1, 0) filters rows with it.
QZE_LUMA_POS_NEON(0, 0)
QZE_LUMA_POS_NEON(0, 1)
QZE_LUMA_POS_NEON(0, 2)
QZE_LUMA_POS_NEON(0, 3)
QZE_LUMA_POS_NEON(1, 0)
QZE_LUMA_POS_NEON(1, 1)
QZE_LUMA_POS_NEON(1, 2)
QZE_LUMA_POS_NEON(1, 3)
QZE_LUMA_POS_NEON(2, 0)
QZE_LUMA_POS_NEON(2, 1)
QZE_LUMA_POS_NEON(2, 2)
QZE_LUMA_POS_NEON(2, 3)
QZE_LUMA_POS_NEON(3, 0)
QZE_LUMA_POS_NEON(3, 1)
QZE_LUMA_POS_NEON(3, 2)
QZE_LUMA_POS_NEON(3, 3)
#undef QZE_LUMA_POS_NEON

// ------------------------------------------------------------------ chroma

void ChromaInterpPos00NeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  // Chroma at a whole-sample position is a plain copy, so the luma copy serves here. For a width
  // below 8, w8 is 0 and this writes nothing.
  InterpLumaCopyNeonAArch64(src, dst, srcStride, dstStride, g_lumaFilter[0], height, w8);
  if (w8 < width) ChromaInterpPos00(src + w8, srcStride, dst + w8, dstStride, width - w8, height);
}

// One pass straight to 8 bits. For a width of 8 the loads cover columns -1 to 9, which is just the
// reach of the 4-tap filter over those outputs.
void ChromaInterpPosX0NeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracX, int32_t width,
                                  int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  const ChromaTaps t = LoadChromaTaps(fracX);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < w8; x += 8) vst1_u8(d + x, Chroma8(s + x, 1, t));
  }
  if (w8 < width) {
    ChromaInterpPosX0(src + w8, srcStride, dst + w8, dstStride, fracX, width - w8, height);
  }
}

// As the horizontal kernel, but with srcStride as the step, so the reads extend one row above the
// block and two below it.
void ChromaInterpPos0YNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracY, int32_t width,
                                  int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  const ChromaTaps t = LoadChromaTaps(fracY);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < w8; x += 8) vst1_u8(d + x, Chroma8(s + x, srcStride, t));
  }
  if (w8 < width) {
    ChromaInterpPos0Y(src + w8, srcStride, dst + w8, dstStride, fracY, width - w8, height);
  }
}

void ChromaInterpPosXYNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracX, int32_t fracY,
                                  int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  if (w8 > 0) {
    int16_t tmp[(kMaxBlock + kChromaExtraRows) * kMaxBlock];
    // Starts one row above, so output row y lies at row y + 1 of tmp. A height of 4 needs rows 0
    // to 6: the last output row is at row 4 and its tap 3 reads row 6. The offset is 0 because
    // this output goes back to 8 bits.
    ChromaHorzTo16(src - srcStride, srcStride, tmp, LoadChromaTaps(fracX), 0,
                   height + kChromaExtraRows, w8);
    const ChromaTaps t = LoadChromaTaps(fracY);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
      for (int32_t x = 0; x < w8; x += 8) {
        int32x4_t lo, hi;
        // The result is narrowed in two clamping steps: negatives become 0 on the way to unsigned
        // 16 bits, and values above 255 are cut on the way to 8. Flat samples of 100 sum to
        // 409600, and the rounding shift by 12 returns 100.
        ChromaVert32(tmp + (y + 1) * w8 + x, w8, t, &lo, &hi);
        // ((sum >> 6) + 32) >> 6 is (sum + 2048) >> 12.
        vst1_u8(d + x, vqmovn_u16(vcombine_u16(vqrshrun_n_s32(lo, 12), vqrshrun_n_s32(hi, 12))));
      }
    }
  }
  if (w8 < width) {
    ChromaInterpPosXY(src + w8, srcStride, dst + w8, dstStride, fracX, fracY, width - w8, height);
  }
}

// Scales by 64 although nothing is filtered, so that its output has the same gain and offset as
// the filtered 16-bit kernels. dstStride counts 16-bit elements.
void ChromaInterpPos00S16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  const int16x8_t off = vdupq_n_s16(kOffset14);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < w8; x += 8) {
      vst1q_s16(d + x, vsubq_s16(vreinterpretq_s16_u16(vshll_n_u8(vld1_u8(s + x), 6)), off));
    }
  }
  if (w8 < width) {
    ChromaInterpPos00S16(src + w8, srcStride, dst + w8, dstStride, width - w8, height);
  }
}

void ChromaInterpPosX0S16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracX, int32_t width,
                                     int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  const ChromaTaps t = LoadChromaTaps(fracX);
  const int16x8_t off = vdupq_n_s16(kOffset14);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    // The filter gain of 64 is left in place, with no rounding or clipping, so overshoot below
    // black or above white survives in the output.
    for (int32_t x = 0; x < w8; x += 8) vst1q_s16(d + x, vsubq_s16(ChromaSum(s + x, 1, t), off));
  }
  if (w8 < width) {
    ChromaInterpPosX0S16(src + w8, srcStride, dst + w8, dstStride, fracX, width - w8, height);
  }
}

// Vertical counterpart of the kernel above, with the same scale and offset; only the step and the
// rows read differ.
void ChromaInterpPos0YS16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracY, int32_t width,
                                     int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  const ChromaTaps t = LoadChromaTaps(fracY);
  const int16x8_t off = vdupq_n_s16(kOffset14);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < w8; x += 8) {
      vst1q_s16(d + x, vsubq_s16(ChromaSum(s + x, srcStride, t), off));
    }
  }
  if (w8 < width) {
    ChromaInterpPos0YS16(src + w8, srcStride, dst + w8, dstStride, fracY, width - w8, height);
  }
}

void ChromaInterpPosXYS16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracX, int32_t fracY,
                                     int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const int32_t w8 = width & ~7;
  if (w8 > 0) {
    int16_t tmp[(kMaxBlock + kChromaExtraRows) * kMaxBlock];
    // The -8192 offset carries through the vertical pass: its taps sum to 64.
    ChromaHorzTo16(src - srcStride, srcStride, tmp, LoadChromaTaps(fracX), kOffset14,
                   height + kChromaExtraRows, w8);
    const ChromaTaps t = LoadChromaTaps(fracY);
    for (int32_t y = 0; y < height; ++y) {
      int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
      for (int32_t x = 0; x < w8; x += 8) {
        int32x4_t lo, hi;
        ChromaVert32(tmp + (y + 1) * w8 + x, w8, t, &lo, &hi);
        // Only the second pass's gain is removed, and by truncation, without rounding. Flat
        // samples of 100 give -1792 in tmp, -114688 after the vertical sum and -1792 here, the
        // same as the unfiltered kernel. The extremes, -14089 and 14024, fit 16 bits, so the
        // narrowing needs no saturation.
        vst1q_s16(d + x, vcombine_s16(vshrn_n_s32(lo, 6), vshrn_n_s32(hi, 6)));
      }
    }
  }
  // The plain kernel starts again from src for the leftover columns and shares nothing with tmp,
  // so it also covers the case where w8 is 0 and no vector pass ran.
  if (w8 < width) {
    ChromaInterpPosXYS16(src + w8, srcStride, dst + w8, dstStride, fracX, fracY, width - w8,
                         height);
  }
}

}  // namespace qze

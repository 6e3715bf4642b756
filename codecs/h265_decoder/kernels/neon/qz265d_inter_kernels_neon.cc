// NEON inter prediction kernels: the luma 8-tap and chroma 4-tap
// interpolation in their 8-bit, 16-bit intermediate and fused bi-average
// forms, and the explicit weighted prediction of one or two intermediates.
//
// Every kernel gives the plain kernel's samples for any width and height
// from 1 to 64, reads only the samples the plain kernel reads and writes
// exactly the block. Columns go 8 at a time; a block at least 8 wide ends
// with a group that overlaps the previous one (it rewrites the same values,
// since the output never aliases the input), and a block narrower than 8
// moves its samples through a small stack buffer. So chroma blocks 2, 6 or
// 12 wide leave every sample right of them untouched.
//
// Accumulation: a one-dimensional tap sum of 8-bit samples always fits 16
// bits, so it is accumulated there (wrapping partial sums end exact); the
// second pass of a separable filter and every weighting is done in 32 bits.
#include <cstddef>
#include <cstring>

#include "codecs/h265_decoder/kernels/qz265d_inter_kernels.h"
#include "support/simd/neon.h"
#include "support/simd/neon_util.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

namespace {

// Besides the size limit, this is the row stride of every first-pass buffer and of the first-list
// intermediate read by the bi-average kernels. Changing it changes a layout that callers share.
constexpr int32_t kMaxBlock = 64;
// Subtracted from the luma two-pass intermediate so that it fits int16_t, and added back by
// whoever consumes it. With the H.265 half-sample taps (positives sum to 88, negatives to -24), a
// first pass of 8-bit samples lies in -6120 to 22440. The second pass shifted by 6 can then reach
// 33150, above 32767; less 8192 it is 24958.
constexpr int32_t kTwoDimOffset = 8192;
// First-pass rows of the separable luma filter: 3 above, 4 below the block.
constexpr int32_t kLumaTmpRows = kMaxBlock + 7;
// First-pass rows of the separable chroma filter: 1 above, 2 below.
constexpr int32_t kChromaTmpRows = kMaxBlock + 3;


// n (1..8) samples into the low lanes; the others are zero.
inline uint8x8_t LoadU8(const uint8_t* p, int32_t n) {
  // A full group loads straight from the picture. A shorter one copies exactly n bytes first, so
  // nothing past p + n - 1 is read even at the end of a plane.
  if (n == 8) {
    return vld1_u8(p);
  }
  uint8_t b[8] = {};
  std::memcpy(b, p, static_cast<size_t>(n));
  return vld1_u8(b);
}

// Lanes n to 7 are dropped here, so callers may leave meaningless values in them.
inline void StoreU8(uint8_t* p, uint8x8_t v, int32_t n) {
  if (n == 8) {
    vst1_u8(p, v);
    return;
  }
  uint8_t b[8];
  vst1_u8(b, v);
  std::memcpy(p, b, static_cast<size_t>(n));
}

// n counts samples, not bytes, hence the sizeof in the copy. Lanes past n read as zero.
inline int16x8_t LoadS16(const int16_t* p, int32_t n) {
  if (n == 8) {
    return vld1q_s16(p);
  }
  int16_t b[8] = {};
  std::memcpy(b, p, static_cast<size_t>(n) * sizeof(int16_t));
  return vld1q_s16(b);
}

// The 16-bit counterpart of StoreU8: exactly n samples are written and the remaining lanes are
// discarded.
inline void StoreS16(int16_t* p, int16x8_t v, int32_t n) {
  if (n == 8) {
    vst1q_s16(p, v);
    return;
  }
  int16_t b[8];
  vst1q_s16(b, v);
  std::memcpy(p, b, static_cast<size_t>(n) * sizeof(int16_t));
}


// Calls f(x, n) for groups of n columns covering 0..w-1 (see the top).
template <typename F>
inline void ForColumnGroups(int32_t w, F&& f) {
  // A width of 6 gives the single call f(0, 6), the only case in which n is below 8.
  if (w < 8) {
    f(0, w);
    return;
  }
  int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    f(x, 8);
  }
  // A width of 12 gives f(0, 8) and then f(4, 8), so columns 4 to 7 are computed twice. The
  // callback must therefore derive its output from the source alone and never accumulate into the
  // destination.
  if (x < w) {
    f(w - 8, 8);
  }
}

// Guards the fixed stack buffers and the 64-sample row stride: a wider or taller block would write
// past them. Callers return on false and leave the destination untouched.
inline bool BlockOk(int32_t w, int32_t h) { return w >= 1 && h >= 1 && w <= kMaxBlock && h <= kMaxBlock; }

// Tap sum of `taps` 8-bit samples, `step` apart, n lanes.
template <int Taps>
inline int16x8_t TapSum(const uint8_t* p, ptrdiff_t step, const int8_t* c, int32_t n) {
  // Step 1 filters along a row, and step equal to the stride filters down a column. Taps that sum
  // to 64 give a flat area of 100 the value 6400, the same scale as the copy path's shift left by
  // 6.
  int16x8_t acc = vmulq_n_s16(rtc_neon::Widen(LoadU8(p, n)), c[0]);
  for (int i = 1; i < Taps; ++i) {
    acc = vmlaq_n_s16(acc, rtc_neon::Widen(LoadU8(p + i * step, n)), c[i]);
  }
  return acc;
}

// Tap sum over 16-bit rows of a first-pass buffer (row stride 64), in 32
// bits: low and high halves.
template <int Taps>
inline void TapSum32(const int16_t* p, const int8_t* c, int32x4_t* lo, int32x4_t* hi) {
  // Always loads 8 lanes per row, even for a narrow block. That works because HorizontalFirstPass
  // stores 8 lanes for every group, so each lane read here has been written.
  int16x8_t v = vld1q_s16(p);
  int32x4_t l = vmull_n_s16(vget_low_s16(v), c[0]);
  int32x4_t h = vmull_n_s16(vget_high_s16(v), c[0]);
  for (int i = 1; i < Taps; ++i) {
    v = vld1q_s16(p + i * kMaxBlock);
    l = vmlal_n_s16(l, vget_low_s16(v), c[i]);
    h = vmlal_n_s16(h, vget_high_s16(v), c[i]);
  }
  *lo = l;
  *hi = h;
}

// Clip((first + p1 + add + 64) >> 7) for 8 lanes, p1 in 32 bits.
inline uint8x8_t BiAverage(int16x8_t first, int32x4_t p1Lo, int32x4_t p1Hi, int32_t add) {
  // Example: two flat predictions of 100 are 6400 each, and (12800 + 64) >> 7 is 100. If the first
  // came from the two-pass luma filter it holds 6400 - 8192 = -1792, and add = 8192 restores it.
  // The narrowing shift supplies the 64 and turns negative sums into 0; the last narrowing caps at
  // 255.
  const int32x4_t lo = vaddq_s32(vaddw_s16(p1Lo, vget_low_s16(first)), vdupq_n_s32(add));
  const int32x4_t hi = vaddq_s32(vaddw_s16(p1Hi, vget_high_s16(first)), vdupq_n_s32(add));
  return vqmovn_u16(vcombine_u16(vqrshrun_n_s32(lo, 7), vqrshrun_n_s32(hi, 7)));
}

// First pass of a separable filter: `rows` rows from `above` rows over the
// block, the horizontal taps over every column group, 8 lanes stored per
// group (lanes past a narrow block hold sums of zeros, never output).
template <int Taps>
void HorizontalFirstPass(int16_t* tmp, const uint8_t* src, int32_t ss, int32_t w, int32_t rows, int32_t above,
                         const int8_t* c) {
  // Samples needed left of the current one: 3 for 8 taps, 1 for 4 taps.
  constexpr int32_t kBefore = Taps / 2 - 1;
  for (int32_t r = 0; r < rows; ++r) {
    // The row number goes negative for the first `above` rows, so buffer row 0 holds the picture
    // row that the topmost vertical tap needs for output row 0.
    const uint8_t* s = src + Off(r - above, ss) - kBefore;
    int16_t* t = tmp + r * kMaxBlock;
    // Storing all 8 lanes stays inside the 64-sample buffer row: a narrow block writes columns 0
    // to 7, and the overlapping last group ends at w - 1.
    ForColumnGroups(w, [&](int32_t x, int32_t n) { vst1q_s16(t + x, TapSum<Taps>(s + x, 1, c, n)); });
  }
}

// ---------------------------------------------------------------------------
// Luma routines (arguments: src, dst, strides, a row of the taps, height,
// width).

void ihevc_inter_pred_luma_copy_av8(const uint8_t* src, uint8_t* dst, int32_t ss, int32_t ds, const int8_t*,
                                    int32_t h, int32_t w) {
  // The unnamed taps parameter only keeps the signature in line with the filter routines. The
  // chroma copy calls this too and passes null for it.
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    int32_t x = 0;
    for (; x + 16 <= w; x += 16) {
      vst1q_u8(d + x, vld1q_u8(s + x));
    }
    // The tail does not use overlapping groups: for a width of 12 it moves 8 samples and then 4,
    // the last ones through the stack buffer of LoadU8 and StoreU8.
    for (; x < w; x += 8) {
      const int32_t n = w - x < 8 ? w - x : 8;
      StoreU8(d + x, LoadU8(s + x, n), n);
    }
  }
}

void ihevc_inter_pred_luma_copy_w16out_av8(const uint8_t* src, int16_t* dst, int32_t ss, int32_t ds, const int8_t*,
                                           int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + Off(y, ss);
    int16_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      // The shift by 6 gives whole-sample positions the scale of a tap sum, so either kind can be
      // averaged or weighted with the other. The largest value, 255 * 64 = 16320, stays positive
      // when reinterpreted as signed.
      StoreS16(d + x, vreinterpretq_s16_u16(vshll_n_u8(LoadU8(s + x, n), 6)), n);
    });
  }
}

void ihevc_inter_pred_luma_horz_av8(const uint8_t* src, uint8_t* dst, int32_t ss, int32_t ds, const int8_t* c,
                                    int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    // The 8 taps cover columns x - 3 to x + 4, so the block needs 3 readable samples to its left
    // and 4 to its right.
    const uint8_t* s = src + Off(y, ss) - 3;
    uint8_t* d = dst + Off(y, ds);
    // The narrowing shift computes (sum + 32) >> 6 and saturates to 0 to 255, which is needed
    // because negative taps can overshoot at sharp edges.
    ForColumnGroups(w, [&](int32_t x, int32_t n) { StoreU8(d + x, vqrshrun_n_s16(TapSum<8>(s + x, 1, c, n), 6), n); });
  }
}

void ihevc_inter_pred_luma_horz_w16out_av8(const uint8_t* src, int16_t* dst, int32_t ss, int32_t ds, const int8_t* c,
                                           int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + Off(y, ss) - 3;
    int16_t* d = dst + Off(y, ds);
    // The tap sum is stored unrounded and unclipped. Rounding happens once, in the later average
    // or weighting, so no precision is lost between the two lists.
    ForColumnGroups(w, [&](int32_t x, int32_t n) { StoreS16(d + x, TapSum<8>(s + x, 1, c, n), n); });
  }
}

void ihevc_inter_pred_luma_vert_av8(const uint8_t* src, uint8_t* dst, int32_t ss, int32_t ds, const int8_t* c,
                                    int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    // Starts 3 rows up, so the taps span rows y - 3 to y + 4. Those rows must be readable even
    // when the block touches the picture edge.
    const uint8_t* s = src + Off(y - 3, ss);
    uint8_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      StoreU8(d + x, vqrshrun_n_s16(TapSum<8>(s + x, ss, c, n), 6), n);
    });
  }
}

void ihevc_inter_pred_luma_vert_w16out_av8(const uint8_t* src, int16_t* dst, int32_t ss, int32_t ds, const int8_t* c,
                                           int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + Off(y - 3, ss);
    int16_t* d = dst + Off(y, ds);
    // Passing the source stride as the tap step is what makes this vertical. The result keeps the
    // same 64-times scale as the horizontal form.
    ForColumnGroups(w, [&](int32_t x, int32_t n) { StoreS16(d + x, TapSum<8>(s + x, ss, c, n), n); });
  }
}

// Second passes over the first-pass buffer (its row 0 is 3 rows above the
// block): 8-bit output, and the 16-bit intermediate less 8192.
void ihevc_inter_pred_luma_vert_w16inp_av8(const int16_t* tmp, uint8_t* dst, int32_t, int32_t ds, const int8_t* c,
                                           int32_t h, int32_t w) {
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int32x4_t lo, hi;
      // No step back of 3 rows is needed: output row y uses buffer rows y to y + 7, because the
      // buffer already begins 3 rows above the block.
      TapSum32<8>(tmp + y * kMaxBlock + x, c, &lo, &hi);
      // The first shift removes the gain of one pass and the rounding shift that of the other. A
      // flat 100 is 6400 after the first pass, 409600 after the second, then 6400 and finally 100.
      lo = vrshrq_n_s32(vshrq_n_s32(lo, 6), 6);
      hi = vrshrq_n_s32(vshrq_n_s32(hi, 6), 6);
      StoreU8(d + x, vqmovun_s16(vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi))), n);
    });
  }
}

void ihevc_inter_pred_luma_vert_w16inp_w16out_av8(const int16_t* tmp, int16_t* dst, int32_t, int32_t ds,
                                                  const int8_t* c, int32_t h, int32_t w) {
  const int32x4_t offset = vdupq_n_s32(kTwoDimOffset);
  for (int32_t y = 0; y < h; ++y) {
    int16_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int32x4_t lo, hi;
      TapSum32<8>(tmp + y * kMaxBlock + x, c, &lo, &hi);
      // A flat 100 is stored as 6400 - 8192 = -1792. Whoever reads this intermediate has to be
      // told that it is the two-pass form, or the result comes out far too dark.
      lo = vsubq_s32(vshrq_n_s32(lo, 6), offset);
      hi = vsubq_s32(vshrq_n_s32(hi, 6), offset);
      // The low 16 bits, as the plain kernel's conversion keeps them.
      StoreS16(d + x, vcombine_s16(vmovn_s32(lo), vmovn_s32(hi)), n);
    });
  }
}

void InterPredLumaHorzVertNeon(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                               const int8_t* coeffH, const int8_t* coeffV) {
  // The check must come before the first pass, which writes h + 7 rows. At h = 64 that is 71 rows,
  // exactly the buffer's size.
  if (!BlockOk(w, h)) {
    return;
  }
  int16_t tmp[kLumaTmpRows * kMaxBlock];
  HorizontalFirstPass<8>(tmp, src, ss, w, h + 7, 3, coeffH);
  // The source stride argument is ignored by this routine, which always steps by kMaxBlock. Height
  // comes before width here, the reverse of this function's own order, and the compiler cannot
  // catch a swap.
  ihevc_inter_pred_luma_vert_w16inp_av8(tmp, dst, kMaxBlock, ds, coeffV, h, w);
}

// Same two passes as the 8-bit form, but the output carries the -8192 bias that the one-pass
// intermediates do not have.
void InterPredLumaHorzVertW16Neon(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h,
                                  const int8_t* coeffH, const int8_t* coeffV) {
  if (!BlockOk(w, h)) {
    return;
  }
  int16_t tmp[kLumaTmpRows * kMaxBlock];
  HorizontalFirstPass<8>(tmp, src, ss, w, h + 7, 3, coeffH);
  ihevc_inter_pred_luma_vert_w16inp_w16out_av8(tmp, dst, kMaxBlock, ds, coeffV, h, w);
}

// Table entries by fraction pair.
template <int XF, int YF>
void LumaEntry(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  // XF and YF are template constants, so each instantiation takes one fixed path. The calls
  // reorder the arguments from the table's (dst, src, w, h) to the routines' (src, dst, h, w).
  const int8_t* ch = kQz265dLumaFilterTaps[XF];
  const int8_t* cv = kQz265dLumaFilterTaps[YF];
  if (XF == 0 && YF == 0) {
    ihevc_inter_pred_luma_copy_av8(src, dst, ss, ds, ch, h, w);
  } else if (XF == 0) {
    ihevc_inter_pred_luma_vert_av8(src, dst, ss, ds, cv, h, w);
  } else if (YF == 0) {
    ihevc_inter_pred_luma_horz_av8(src, dst, ss, ds, ch, h, w);
  } else {
    InterPredLumaHorzVertNeon(dst, ds, src, ss, w, h, ch, cv);
  }
}

// Only the branch with both fractions nonzero yields a biased intermediate. The caller must
// remember which case it used and pass it on as is2DFirst or is2D, since the samples themselves do
// not show it.
template <int XF, int YF>
void LumaW16Entry(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h) {
  const int8_t* ch = kQz265dLumaFilterTaps[XF];
  const int8_t* cv = kQz265dLumaFilterTaps[YF];
  if (XF == 0 && YF == 0) {
    ihevc_inter_pred_luma_copy_w16out_av8(src, dst, ss, ds, ch, h, w);
  } else if (XF == 0) {
    ihevc_inter_pred_luma_vert_w16out_av8(src, dst, ss, ds, cv, h, w);
  } else if (YF == 0) {
    ihevc_inter_pred_luma_horz_w16out_av8(src, dst, ss, ds, ch, h, w);
  } else {
    InterPredLumaHorzVertW16Neon(dst, ds, src, ss, w, h, ch, cv);
  }
}

// The second list interpolated and averaged with the first list's
// intermediate (stride 64).
template <int XF, int YF>
void LumaBiEntry(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, const int16_t* first, int32_t w,
                 int32_t h, int32_t is2DFirst) {
  // Checked for every fraction pair, not just the two-pass one, because `first` is laid out in
  // rows of 64 samples.
  if (!BlockOk(w, h)) {
    return;
  }
  // Only the first list needs a correction. The second list's two-pass value stays in 32 bits
  // below and never has 8192 taken off.
  const int32_t add = is2DFirst != 0 ? kTwoDimOffset : 0;
  const int8_t* ch = kQz265dLumaFilterTaps[XF];
  const int8_t* cv = kQz265dLumaFilterTaps[YF];
  if (XF != 0 && YF != 0) {
    int16_t tmp[kLumaTmpRows * kMaxBlock];
    HorizontalFirstPass<8>(tmp, src, ss, w, h + 7, 3, ch);
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* d = dst + Off(y, ds);
      const int16_t* f = first + y * kMaxBlock;
      ForColumnGroups(w, [&](int32_t x, int32_t n) {
        int32x4_t lo, hi;
        TapSum32<8>(tmp + y * kMaxBlock + x, cv, &lo, &hi);
        // Shifting by 6 brings the second pass back to the 64-times scale of the first list, so
        // the two can be added directly.
        StoreU8(d + x, BiAverage(LoadS16(f + x, n), vshrq_n_s32(lo, 6), vshrq_n_s32(hi, 6), add), n);
      });
    }
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = src + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    const int16_t* f = first + y * kMaxBlock;
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int16x8_t p1;
      if (XF != 0) {
        // Here s is the block's own row, so each filter steps back itself: 3 columns for the
        // horizontal one, 3 rows for the vertical one.
        p1 = TapSum<8>(s + x - 3, 1, ch, n);
      } else if (YF != 0) {
        p1 = TapSum<8>(s + x - Off(3, ss), ss, cv, n);
      } else {
        p1 = vreinterpretq_s16_u16(vshll_n_u8(LoadU8(s + x, n), 6));
      }
      StoreU8(d + x, BiAverage(LoadS16(f + x, n), vmovl_s16(vget_low_s16(p1)), vmovl_s16(vget_high_s16(p1)), add),
              n);
    });
  }
}

// ---------------------------------------------------------------------------
// Chroma. The separable form computes the plain kernel's value: the
// vertical 4-tap sum over horizontal sums, shifted right by 6, which fits
// 16 bits for 8-bit samples.

// The chroma intermediate of one row group, by kind, in 32 bits.
template <int Kind>
inline void ChromaIntermediate(const int16_t* tmpRow, const uint8_t* s, int32_t ss, const int8_t* th,
                               const int8_t* tv, int32_t n, int32x4_t* lo, int32x4_t* hi) {
  if (Kind == kQz265dChromaBoth) {
    // No bias is needed for chroma. In the H.265 chroma filters the positive taps sum to at most
    // 74 and the negative ones to at least -10, so the first pass lies in -2550 to 18870. The
    // second, shifted by 6, then lies between -5897 and 22216, inside int16_t.
    TapSum32<4>(tmpRow, tv, lo, hi);
    *lo = vshrq_n_s32(*lo, 6);
    *hi = vshrq_n_s32(*hi, 6);
    return;
  }
  int16x8_t v;
  if (Kind == kQz265dChromaCopy) {
    v = vreinterpretq_s16_u16(vshll_n_u8(LoadU8(s, n), 6));
  } else if (Kind == kQz265dChromaHorz) {
    // The 4 taps cover columns x - 1 to x + 2; the vertical case below covers rows y - 1 to y + 2
    // in the same way.
    v = TapSum<4>(s - 1, 1, th, n);
  } else {
    v = TapSum<4>(s - ss, ss, tv, n);
  }
  *lo = vmovl_s16(vget_low_s16(v));
  *hi = vmovl_s16(vget_high_s16(v));
}

// Runs `row(y, tmpRow)` for each output row, after the first pass of the
// separable kind (tmpRow is null for the others).
template <int Kind, typename F>
inline void ChromaRows(const uint8_t* src, int32_t ss, int32_t w, int32_t h, const int8_t* th, F&& row) {
  if (Kind == kQz265dChromaBoth) {
    // Only the separable kind uses the stack buffer, so only it is checked. On refusal no row is
    // run and the destination keeps its contents.
    if (!BlockOk(w, h)) {
      return;
    }
    int16_t tmp[kChromaTmpRows * kMaxBlock];
    // Three extra rows serve the vertical taps: output row y reads buffer rows y to y + 3, so a
    // height of 64 fills all 67 rows.
    HorizontalFirstPass<4>(tmp, src, ss, w, h + 3, 1, th);
    for (int32_t y = 0; y < h; ++y) {
      // The row pointer refers to this function's stack, so the callback may use it only during
      // the call.
      row(y, tmp + y * kMaxBlock);
    }
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    row(y, static_cast<const int16_t*>(nullptr));
  }
}

template <int Kind>
void ChromaUniNeon(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h, int32_t xf,
                   int32_t yf) {
  // Copying whole samples is the same for luma and chroma, so the luma routine does the work and
  // both fractions are ignored.
  if (Kind == kQz265dChromaCopy) {
    ihevc_inter_pred_luma_copy_av8(src, dst, ss, ds, nullptr, h, w);
    return;
  }
  // The mask keeps the table row within 0 to 7 whatever the caller passes.
  const int8_t* th = kQz265dChromaFilterTaps[xf & 7];
  const int8_t* tv = kQz265dChromaFilterTaps[yf & 7];
  ChromaRows<Kind>(src, ss, w, h, th, [&](int32_t y, const int16_t* tmpRow) {
    const uint8_t* s = src + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int32x4_t lo, hi;
      // The column is added only to a real buffer row; for the one-pass kinds the pointer is null
      // and must stay so, as arithmetic on it would be undefined.
      ChromaIntermediate<Kind>(tmpRow + (tmpRow != nullptr ? x : 0), s + x, ss, th, tv, n, &lo, &hi);
      // Within 16 bits (see above); then (v + 32) >> 6 clipped.
      StoreU8(d + x, vqrshrun_n_s16(vcombine_s16(vmovn_s32(lo), vmovn_s32(hi)), 6), n);
    });
  });
}

template <int Kind>
void ChromaW16Neon(int16_t* dst, int32_t ds, const uint8_t* src, int32_t ss, int32_t w, int32_t h, int32_t xf,
                   int32_t yf) {
  const int8_t* th = kQz265dChromaFilterTaps[xf & 7];
  const int8_t* tv = kQz265dChromaFilterTaps[yf & 7];
  ChromaRows<Kind>(src, ss, w, h, th, [&](int32_t y, const int16_t* tmpRow) {
    const uint8_t* s = src + Off(y, ss);
    int16_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int32x4_t lo, hi;
      ChromaIntermediate<Kind>(tmpRow + (tmpRow != nullptr ? x : 0), s + x, ss, th, tv, n, &lo, &hi);
      // Plain narrowing loses nothing because every chroma kind fits 16 bits. Unlike luma, the
      // two-pass result has no 8192 taken off, so the weighted kernels need is2D = 0 for it.
      StoreS16(d + x, vcombine_s16(vmovn_s32(lo), vmovn_s32(hi)), n);
    });
  });
}

template <int Kind>
void ChromaBiNeon(uint8_t* dst, int32_t ds, const uint8_t* src, int32_t ss, const int16_t* first, int32_t w,
                  int32_t h, int32_t xf, int32_t yf) {
  const int8_t* th = kQz265dChromaFilterTaps[xf & 7];
  const int8_t* tv = kQz265dChromaFilterTaps[yf & 7];
  ChromaRows<Kind>(src, ss, w, h, th, [&](int32_t y, const int16_t* tmpRow) {
    const uint8_t* s = src + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    const int16_t* f = first + y * kMaxBlock;
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      int32x4_t lo, hi;
      ChromaIntermediate<Kind>(tmpRow + (tmpRow != nullptr ? x : 0), s + x, ss, th, tv, n, &lo, &hi);
      // The added offset is 0 for every kind, because chroma intermediates carry no bias in either
      // list.
      StoreU8(d + x, BiAverage(LoadS16(f + x, n), lo, hi, 0), n);
    });
  });
}

// Clip of 8 lanes held as two 32-bit halves.
inline uint8x8_t Clip8x8(int32x4_t lo, int32x4_t hi) {
  // Saturates in two steps: 40000 becomes 32767 and then 255, and -5 becomes 0. A truncating first
  // step would wrap large weighted sums to wrong samples.
  return vqmovun_s16(vcombine_s16(vqmovn_s32(lo), vqmovn_s32(hi)));
}

}  // namespace

// This and the functions below give each template instantiation a plain name with the signature
// its table expects. Here xf and yf are accepted only to match that signature.
void InterPredChromaCopyNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                             int32_t yf) {
  ChromaUniNeon<kQz265dChromaCopy>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                             int32_t yf) {
  ChromaUniNeon<kQz265dChromaHorz>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaVertNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h, int32_t xf,
                             int32_t yf) {
  ChromaUniNeon<kQz265dChromaVert>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzVertNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                 int32_t xf, int32_t yf) {
  ChromaUniNeon<kQz265dChromaBoth>(d, ds, s, ss, w, h, xf, yf);
}
// The W16 group writes 16-bit intermediates, so ds counts int16_t samples rather than bytes.
void InterPredChromaCopyW16Neon(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                int32_t xf, int32_t yf) {
  ChromaW16Neon<kQz265dChromaCopy>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzW16Neon(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                int32_t xf, int32_t yf) {
  ChromaW16Neon<kQz265dChromaHorz>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaVertW16Neon(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                int32_t xf, int32_t yf) {
  ChromaW16Neon<kQz265dChromaVert>(d, ds, s, ss, w, h, xf, yf);
}
void InterPredChromaHorzVertW16Neon(int16_t* d, int32_t ds, const uint8_t* s, int32_t ss, int32_t w, int32_t h,
                                    int32_t xf, int32_t yf) {
  ChromaW16Neon<kQz265dChromaBoth>(d, ds, s, ss, w, h, xf, yf);
}
// In the bi group, s is the second list's source and f the first list's intermediate, whose rows
// are 64 samples apart whatever w is.
void InterPredChromaBiCopyNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                               int32_t h, int32_t xf, int32_t yf) {
  ChromaBiNeon<kQz265dChromaCopy>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiHorzNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                               int32_t h, int32_t xf, int32_t yf) {
  ChromaBiNeon<kQz265dChromaHorz>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiVertNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f, int32_t w,
                               int32_t h, int32_t xf, int32_t yf) {
  ChromaBiNeon<kQz265dChromaVert>(d, ds, s, ss, f, w, h, xf, yf);
}
void InterPredChromaBiHorzVertNeon(uint8_t* d, int32_t ds, const uint8_t* s, int32_t ss, const int16_t* f,
                                   int32_t w, int32_t h, int32_t xf, int32_t yf) {
  ChromaBiNeon<kQz265dChromaBoth>(d, ds, s, ss, f, w, h, xf, yf);
}

void WeightedPredUniNeon(int32_t denominator, int32_t weight, int32_t offset, uint8_t* dst, int32_t ds,
                         const int16_t* src16, int32_t ss, int32_t w, int32_t h, int32_t is2D) {
  // The 6 accounts for the 64-times scale of the intermediates, so one shift removes both that and
  // the weight's denominator. With denominator 6, weight 32 and offset 10, a flat 100 gives (6400
  // * 32 + 2048) >> 12 = 50, plus 10 is 60.
  const int32_t log2Wd = denominator + 6;
  const int32x4_t add = vdupq_n_s32(is2D != 0 ? kTwoDimOffset : 0);
  // True for every denominator of 0 or more. The test keeps the rounding term from being built
  // with a negative shift count.
  const bool shifted = log2Wd >= 1;
  const int32x4_t round = vdupq_n_s32(shifted ? 1 << (log2Wd - 1) : 0);
  // The count is known only at run time, so a vector shift is used, which shifts right
  // arithmetically when its count is negative.
  const int32x4_t shift = vdupq_n_s32(-log2Wd);  // a right shift
  const int32x4_t off = vdupq_n_s32(offset);
  for (int32_t y = 0; y < h; ++y) {
    const int16_t* s = src16 + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      const int16x8_t p = LoadS16(s + x, n);
      // The bias is restored before the multiplication; afterwards it would have to be scaled by
      // the weight as well.
      int32x4_t lo = vmulq_n_s32(vaddw_s16(add, vget_low_s16(p)), weight);
      int32x4_t hi = vmulq_n_s32(vaddw_s16(add, vget_high_s16(p)), weight);
      if (shifted) {
        lo = vshlq_s32(vaddq_s32(lo, round), shift);
        hi = vshlq_s32(vaddq_s32(hi, round), shift);
      }
      // The offset is in output sample units, so it is added after the shift and before the clip.
      lo = vaddq_s32(lo, off);
      hi = vaddq_s32(hi, off);
      StoreU8(d + x, Clip8x8(lo, hi), n);
    });
  }
}

void WeightedPredBiNeon(int32_t denominator, int32_t weight0, int32_t weight1, int32_t offset0, int32_t offset1,
                        uint8_t* dst, int32_t ds, const int16_t* src0, const int16_t* src1, int32_t ss, int32_t w,
                        int32_t h, int32_t is2D0, int32_t is2D1) {
  const int32_t log2Wd = denominator + 6;
  // Each list has its own flag, because one may have been filtered in both directions while the
  // other was not.
  const int32x4_t add0 = vdupq_n_s32(is2D0 != 0 ? kTwoDimOffset : 0);
  const int32x4_t add1 = vdupq_n_s32(is2D1 != 0 ? kTwoDimOffset : 0);
  // Folds both offsets and the rounding into one term ahead of the shift. It multiplies instead of
  // shifting left because the offsets' sum can be negative.
  const int32x4_t round = vdupq_n_s32((offset0 + offset1 + 1) * (1 << log2Wd));
  // The extra 1 halves the sum of the two lists. With denominator 0, weights of 1 and no offsets,
  // two flat 100s give (12800 + 64) >> 7 = 100, the same as the plain average.
  const int32x4_t shift = vdupq_n_s32(-(log2Wd + 1));  // a right shift
  for (int32_t y = 0; y < h; ++y) {
    const int16_t* s0 = src0 + Off(y, ss);
    const int16_t* s1 = src1 + Off(y, ss);
    uint8_t* d = dst + Off(y, ds);
    ForColumnGroups(w, [&](int32_t x, int32_t n) {
      const int16x8_t p0 = LoadS16(s0 + x, n);
      const int16x8_t p1 = LoadS16(s1 + x, n);
      int32x4_t lo = vmulq_n_s32(vaddw_s16(add0, vget_low_s16(p0)), weight0);
      int32x4_t hi = vmulq_n_s32(vaddw_s16(add0, vget_high_s16(p0)), weight0);
      // The second list is accumulated onto the first in 32 bits, so nothing is rounded or clipped
      // until both are in.
      lo = vmlaq_n_s32(lo, vaddw_s16(add1, vget_low_s16(p1)), weight1);
      hi = vmlaq_n_s32(hi, vaddw_s16(add1, vget_high_s16(p1)), weight1);
      lo = vshlq_s32(vaddq_s32(lo, round), shift);
      hi = vshlq_s32(vaddq_s32(hi, round), shift);
      StoreU8(d + x, Clip8x8(lo, hi), n);
    });
  }
}

// Luma tables are indexed by 4 * XF + YF, so slot 6 is <1, 2>. Slots 1 to 3 are vertical only,
// slots 4, 8 and 12 horizontal only, and slot 0 is the copy. An entry in the wrong slot would
// still compile, since all have the same type.
void QZ265D_FillInterKernelsNeon(QZ265D_InterKernels* k) {
  k->LumaInterPredFxn[0] = LumaEntry<0, 0>;
  k->LumaInterPredFxn[1] = LumaEntry<0, 1>;
  k->LumaInterPredFxn[2] = LumaEntry<0, 2>;
  k->LumaInterPredFxn[3] = LumaEntry<0, 3>;
  k->LumaInterPredFxn[4] = LumaEntry<1, 0>;
  k->LumaInterPredFxn[5] = LumaEntry<1, 1>;
  k->LumaInterPredFxn[6] = LumaEntry<1, 2>;
  k->LumaInterPredFxn[7] = LumaEntry<1, 3>;
  k->LumaInterPredFxn[8] = LumaEntry<2, 0>;
  k->LumaInterPredFxn[9] = LumaEntry<2, 1>;
  k->LumaInterPredFxn[10] = LumaEntry<2, 2>;
  k->LumaInterPredFxn[11] = LumaEntry<2, 3>;
  k->LumaInterPredFxn[12] = LumaEntry<3, 0>;
  k->LumaInterPredFxn[13] = LumaEntry<3, 1>;
  k->LumaInterPredFxn[14] = LumaEntry<3, 2>;
  k->LumaInterPredFxn[15] = LumaEntry<3, 3>;

  // Same index rule. Slots 5 to 7, 9 to 11 and 13 to 15 are the ones whose output carries the
  // -8192 bias.
  k->LumaInterPredW16Fxn[0] = LumaW16Entry<0, 0>;
  k->LumaInterPredW16Fxn[1] = LumaW16Entry<0, 1>;
  k->LumaInterPredW16Fxn[2] = LumaW16Entry<0, 2>;
  k->LumaInterPredW16Fxn[3] = LumaW16Entry<0, 3>;
  k->LumaInterPredW16Fxn[4] = LumaW16Entry<1, 0>;
  k->LumaInterPredW16Fxn[5] = LumaW16Entry<1, 1>;
  k->LumaInterPredW16Fxn[6] = LumaW16Entry<1, 2>;
  k->LumaInterPredW16Fxn[7] = LumaW16Entry<1, 3>;
  k->LumaInterPredW16Fxn[8] = LumaW16Entry<2, 0>;
  k->LumaInterPredW16Fxn[9] = LumaW16Entry<2, 1>;
  k->LumaInterPredW16Fxn[10] = LumaW16Entry<2, 2>;
  k->LumaInterPredW16Fxn[11] = LumaW16Entry<2, 3>;
  k->LumaInterPredW16Fxn[12] = LumaW16Entry<3, 0>;
  k->LumaInterPredW16Fxn[13] = LumaW16Entry<3, 1>;
  k->LumaInterPredW16Fxn[14] = LumaW16Entry<3, 2>;
  k->LumaInterPredW16Fxn[15] = LumaW16Entry<3, 3>;

  // The index here is the second list's fraction pair. How the first list was filtered reaches the
  // kernel only through is2DFirst.
  k->LumaBiPredFxn[0] = LumaBiEntry<0, 0>;
  k->LumaBiPredFxn[1] = LumaBiEntry<0, 1>;
  k->LumaBiPredFxn[2] = LumaBiEntry<0, 2>;
  k->LumaBiPredFxn[3] = LumaBiEntry<0, 3>;
  k->LumaBiPredFxn[4] = LumaBiEntry<1, 0>;
  k->LumaBiPredFxn[5] = LumaBiEntry<1, 1>;
  k->LumaBiPredFxn[6] = LumaBiEntry<1, 2>;
  k->LumaBiPredFxn[7] = LumaBiEntry<1, 3>;
  k->LumaBiPredFxn[8] = LumaBiEntry<2, 0>;
  k->LumaBiPredFxn[9] = LumaBiEntry<2, 1>;
  k->LumaBiPredFxn[10] = LumaBiEntry<2, 2>;
  k->LumaBiPredFxn[11] = LumaBiEntry<2, 3>;
  k->LumaBiPredFxn[12] = LumaBiEntry<3, 0>;
  k->LumaBiPredFxn[13] = LumaBiEntry<3, 1>;
  k->LumaBiPredFxn[14] = LumaBiEntry<3, 2>;
  k->LumaBiPredFxn[15] = LumaBiEntry<3, 3>;

  // Chroma slots are chosen by filter kind alone; the exact fractions are passed at each call and
  // select the taps there.
  k->ChromaInterPredFxn[kQz265dChromaCopy] = InterPredChromaCopyNeon;
  k->ChromaInterPredFxn[kQz265dChromaHorz] = InterPredChromaHorzNeon;
  k->ChromaInterPredFxn[kQz265dChromaVert] = InterPredChromaVertNeon;
  k->ChromaInterPredFxn[kQz265dChromaBoth] = InterPredChromaHorzVertNeon;
  k->ChromaInterPredW16Fxn[kQz265dChromaCopy] = InterPredChromaCopyW16Neon;
  k->ChromaInterPredW16Fxn[kQz265dChromaHorz] = InterPredChromaHorzW16Neon;
  k->ChromaInterPredW16Fxn[kQz265dChromaVert] = InterPredChromaVertW16Neon;
  k->ChromaInterPredW16Fxn[kQz265dChromaBoth] = InterPredChromaHorzVertW16Neon;
  k->ChromaBiPredFxn[kQz265dChromaCopy] = InterPredChromaBiCopyNeon;
  k->ChromaBiPredFxn[kQz265dChromaHorz] = InterPredChromaBiHorzNeon;
  k->ChromaBiPredFxn[kQz265dChromaVert] = InterPredChromaBiVertNeon;
  k->ChromaBiPredFxn[kQz265dChromaBoth] = InterPredChromaBiHorzVertNeon;
}

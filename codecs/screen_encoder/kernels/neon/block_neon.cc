// NEON block kernels: one function per block width, the row loop unrolled
// across the width so that no kernel branches on the width inside it. The
// 2- and 4-wide kernels move their rows through a lane of a vector (loaded
// and stored with memcpy, which has no alignment requirement), so no byte
// past a row's end is touched.
#include "codecs/screen_encoder/kernels/neon/block_neon.h"

#include <cstddef>
#include <cstring>

#include "support/simd/neon.h"
#include "support/simd/neon_util.h"

namespace qze {

namespace {

// Fills the vector with four copies of the two bytes, so the unused lanes hold real samples.
// Callers may compute on all eight lanes and keep the first two.
inline uint8x8_t Load2(const uint8_t* p) {
  uint16_t w;
  std::memcpy(&w, p, 2);
  return vreinterpret_u8_u16(vdup_n_u16(w));
}
// Lane 0 of the 16-bit view holds the first two bytes, the same place Load2 reads them to, so a
// Load2 and Store2 pair keeps the byte order.
inline void Store2(uint8_t* p, uint8x8_t v) {
  const uint16_t w = vget_lane_u16(vreinterpret_u16_u8(v), 0);
  std::memcpy(p, &w, 2);
}
// Up to 8 samples of a row: W of them (2, 4 or 8).
template <int32_t W>
inline uint8x8_t LoadU8(const uint8_t* p) {
  // W is a template constant, so each instantiation settles these tests at compile time. Widths
  // above 8 would fall through to the 8-byte load, which is why the kernels pass Step<W>() or
  // handle wide rows before they get here.
  if (W == 2) return Load2(p);
  if (W == 4) return rtc_neon::Load4Dup(p);
  return vld1_u8(p);
}
// Writes exactly W bytes for W of 2, 4 or 8, taken from the low lanes. The upper lanes of a narrow
// vector are copies or leftovers and are dropped here.
template <int32_t W>
inline void StoreU8(uint8_t* p, uint8x8_t v) {
  if (W == 2) {
    Store2(p, v);
  } else if (W == 4) {
    rtc_neon::Store4(p, v);
  } else {
    vst1_u8(p, v);
  }
}
// Up to 8 16-bit values of a row, repeated to fill the vector.
template <int32_t W>
inline int16x8_t LoadS16(const int16_t* p) {
  // Two 16-bit values are 4 bytes, moved as one 32-bit word. The duplication to four lanes and
  // then to eight gives a full vector without reading past the second value.
  if (W == 2) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    const int16x4_t v = vreinterpret_s16_u32(vdup_n_u32(w));
    return vcombine_s16(v, v);
  }
  // Four 16-bit values fill a 64-bit register exactly, so the plain load reads no more than the
  // row holds. The second copy only fills the high half.
  if (W == 4) {
    const int16x4_t v = vld1_s16(p);
    return vcombine_s16(v, v);
  }
  return vld1q_s16(p);
}
// The counterpart of LoadS16: W of 2 or 4 writes the first 4 or 8 bytes of the vector, and
// anything wider writes all eight lanes. Wide rows therefore need a loop that advances by 8.
template <int32_t W>
inline void StoreS16(int16_t* p, int16x8_t v) {
  if (W == 2) {
    const uint32_t w = vgetq_lane_u32(vreinterpretq_u32_s16(v), 0);
    std::memcpy(p, &w, 4);
  } else if (W == 4) {
    vst1_s16(p, vget_low_s16(v));
  } else {
    vst1q_s16(p, v);
  }
}

// The lanes of one step along a row: 8 for the narrow kernels' one step
// (holding 2, 4 or 8 samples), otherwise 8 per step.
template <int32_t W>
constexpr int32_t Step() {
  // A narrow width is its own step, so a loop "x += Step<W>()" runs once for 2, 4 and 8, and for
  // 64 it runs eight times. Used as the template argument of LoadU8 and StoreU8, it also limits
  // each access to the samples of that step.
  return W < 8 ? W : 8;
}

// --------------------------------------------------------------- kernels

template <int32_t W>
void CopyPP(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
            int32_t height) {
  // A height of zero or less leaves the destination untouched, here and in the other kernels that
  // take a height.
  for (int32_t y = 0; y < height; ++y) {
    // The cast comes before the multiplication so that the row offset is formed in pointer width
    // and cannot overflow 32 bits. A negative stride works the same way.
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if (W >= 16) {
      // Widths 16, 32 and 64 are multiples of 16, so whole 16-byte vectors end exactly at the
      // row's end and no tail is needed.
      for (int32_t x = 0; x < W; x += 16) vst1q_u8(d + x, vld1q_u8(s + x));
    } else {
      StoreU8<W>(d, LoadU8<W>(s));
    }
  }
}

// Strides of the 16-bit blocks count elements, not bytes, because they are added to int16_t
// pointers.
template <int32_t W>
void CopySS(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
            int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const int16_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    int16_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < W; x += Step<W>()) StoreS16<W>(d + x, LoadS16<W>(s + x));
  }
}

// Averages round halves up, (a + b + 1) >> 1, computed without losing the ninth bit of the sum: 10
// and 13 give 12, and 255 and 255 give 255.
template <int32_t W>
void AvgPP(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, uint8_t* dst,
           int32_t dstStride, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* pa = a + static_cast<ptrdiff_t>(y) * aStride;
    const uint8_t* pb = b + static_cast<ptrdiff_t>(y) * bStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    if (W >= 16) {
      for (int32_t x = 0; x < W; x += 16) vst1q_u8(d + x, vrhaddq_u8(vld1q_u8(pa + x), vld1q_u8(pb + x)));
    } else {
      StoreU8<W>(d, vrhadd_u8(LoadU8<W>(pa), LoadU8<W>(pb)));
    }
  }
}

// The default bi-prediction of two 14-bit intermediates (each minus 8192):
// (a + b + 2 * 8192 + 64) >> 7, clipped. The shifted sum lies in
// -384..640 for any 16-bit inputs, so narrowing it to 16 bits is exact.
inline uint8x8_t BiAverage(int16x8_t a, int16x8_t b) {
  // 16448 is 2 * 8192 + 64, which takes both offsets out and adds half of the divisor 128 in one
  // step. Two inputs of -8192 give 64 >> 7 = 0, and two of 8128 give 32704 >> 7 = 255.
  const int32x4_t round = vdupq_n_s32(16448);
  // The sum needs 32-bit lanes: two 16-bit inputs can reach 65534 before the rounding term is
  // added, which would wrap in 16 bits.
  const int32x4_t lo = vaddq_s32(vaddl_s16(vget_low_s16(a), vget_low_s16(b)), round);
  const int32x4_t hi = vaddq_s32(vaddl_s16(vget_high_s16(a), vget_high_s16(b)), round);
  return vqmovun_s16(vcombine_s16(vmovn_s32(vshrq_n_s32(lo, 7)), vmovn_s32(vshrq_n_s32(hi, 7))));
}

// Inputs are 16-bit and the output 8-bit, so a step reads twice as many bytes from each source as
// it writes. For widths 2 and 4 the repeated lanes go through BiAverage too, and StoreU8 keeps the
// first copy.
template <int32_t W>
void AvgSS(const int16_t* a, int32_t aStride, const int16_t* b, int32_t bStride, uint8_t* dst,
           int32_t dstStride, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const int16_t* pa = a + static_cast<ptrdiff_t>(y) * aStride;
    const int16_t* pb = b + static_cast<ptrdiff_t>(y) * bStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < W; x += Step<W>()) {
      StoreU8<Step<W>()>(d + x, BiAverage(LoadS16<W>(pa + x), LoadS16<W>(pb + x)));
    }
  }
}

// clip(2 * src - pred): a saturating subtraction from the doubled source,
// then a saturating narrowing.
template <int32_t W>
void BiTarget(const uint8_t* src, int32_t srcStride, const uint8_t* pred, int32_t predStride,
              uint8_t* dst, int32_t dstStride, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    const uint8_t* p = pred + static_cast<ptrdiff_t>(y) * predStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < W; x += Step<W>()) {
      // Doubling goes to 16-bit lanes because 2 * 255 = 510 does not fit a byte.
      const uint16x8_t twice = vshll_n_u8(LoadU8<Step<W>()>(s + x), 1);
      // Both ends of the clip come from saturation. Source 10 and prediction 50 give 20 - 50, held
      // at 0 by the subtraction; source 200 and prediction 100 give 300, cut to 255 by the
      // narrowing. A wrapping subtraction would turn the first case into 255.
      StoreU8<Step<W>()>(d + x, vqmovn_u16(vqsubq_u16(twice, vmovl_u8(LoadU8<Step<W>()>(p + x)))));
    }
  }
}

// clip(pred + residual): the saturating 16-bit addition keeps a residual
// at either end of its range on the right side of the clip.
template <int32_t W>
void AddPx(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride,
           uint8_t* dst, int32_t dstStride, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = pred + static_cast<ptrdiff_t>(y) * predStride;
    const int16_t* r = resi + static_cast<ptrdiff_t>(y) * resiStride;
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * dstStride;
    for (int32_t x = 0; x < W; x += Step<W>()) {
      // Widened samples lie in 0..255, so viewing them as signed changes no value and lets them be
      // added to the signed residual.
      const int16x8_t pw = vreinterpretq_s16_u16(vmovl_u8(LoadU8<Step<W>()>(p + x)));
      // A residual of 32767 plus 255 stays at 32767 and clips to 255; a wrapping sum would go
      // negative and clip to 0. Both inputs of a step are loaded before its store, so dst may be
      // the prediction block itself when the strides match.
      StoreU8<Step<W>()>(d + x, vqmovun_s16(vqaddq_s16(LoadS16<W>(r + x), pw)));
    }
  }
}

template <int32_t W>
void SubPx(const uint8_t* src, int32_t srcStride, const uint8_t* pred, int32_t predStride,
           int16_t* resi, int32_t resiStride, int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcStride;
    const uint8_t* p = pred + static_cast<ptrdiff_t>(y) * predStride;
    int16_t* r = resi + static_cast<ptrdiff_t>(y) * resiStride;
    for (int32_t x = 0; x < W; x += Step<W>()) {
      // The unsigned widening subtraction wraps modulo 65536, which is the two's complement form
      // of the signed difference: 10 - 20 gives 0xFFF6, read as -10. Results span -255..255, so no
      // clip is needed.
      const uint16x8_t diff = vsubl_u8(LoadU8<Step<W>()>(s + x), LoadU8<Step<W>()>(p + x));
      StoreS16<Step<W>()>(r + x, vreinterpretq_s16_u16(diff));
    }
  }
}

// N gives both the columns and the rows, so unlike the other kernels this one has no height to
// honour and writes the full square.
template <int32_t N>
void Fill(int16_t* block, int32_t stride, int16_t value) {
  const int16x8_t v = vdupq_n_s16(value);
  for (int32_t y = 0; y < N; ++y) {
    int16_t* d = block + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < N; x += Step<N>()) StoreS16<Step<N>()>(d + x, v);
  }
}

}  // namespace

// The width and height parameters stay in the signature but are unnamed, so a caller passing a
// smaller height still gets N rows written.
#define QZE_DEFINE_FILL(N)                                                                    \
  void BlockFillSBlock##N##x##N##NeonAArch64(int16_t* block, int32_t stride, int16_t value,  \
                                             int32_t /*width*/, int32_t /*height*/) {         \
    Fill<N>(block, stride, value);                                                            \
  }
// Fills start at size 4; the width kernels defined below also cover 2.
QZE_DEFINE_FILL(4)
QZE_DEFINE_FILL(8)
QZE_DEFINE_FILL(16)
QZE_DEFINE_FILL(32)
QZE_DEFINE_FILL(64)
#undef QZE_DEFINE_FILL

#define QZE_DEFINE_WIDTH(W)                                                                       \
  void CopyppBlock##W##xMNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,          \
                                     int32_t dstStride, int32_t /*width*/, int32_t height) {       \
    CopyPP<W>(src, srcStride, dst, dstStride, height);                                            \
  }                                                                                               \
  void CopyssBlock##W##xMNeonAArch64(const int16_t* src, int32_t srcStride, int16_t* dst,          \
                                     int32_t dstStride, int32_t /*width*/, int32_t height) {       \
    CopySS<W>(src, srcStride, dst, dstStride, height);                                            \
  }                                                                                               \
  void PixelAvgppBlock##W##xMNeonAArch64(const uint8_t* a, int32_t aStride, const uint8_t* b,      \
                                         int32_t bStride, uint8_t* dst, int32_t dstStride,         \
                                         int32_t /*width*/, int32_t height) {                      \
    AvgPP<W>(a, aStride, b, bStride, dst, dstStride, height);                                     \
  }                                                                                               \
  void PixelAvgssBlock##W##xMNeonAArch64(const int16_t* a, int32_t aStride, const int16_t* b,      \
                                         int32_t bStride, uint8_t* dst, int32_t dstStride,         \
                                         int32_t /*width*/, int32_t height) {                      \
    AvgSS<W>(a, aStride, b, bStride, dst, dstStride, height);                                     \
  }                                                                                               \
  void CalcBiPredResdual##W##xNNeon(const uint8_t* src, int32_t srcStride, const uint8_t* pred,    \
                                    int32_t predStride, uint8_t* dst, int32_t dstStride,           \
                                    int32_t /*width*/, int32_t height) {                           \
    BiTarget<W>(src, srcStride, pred, predStride, dst, dstStride, height);                        \
  }
QZE_DEFINE_WIDTH(2)
QZE_DEFINE_WIDTH(4)
QZE_DEFINE_WIDTH(8)
QZE_DEFINE_WIDTH(16)
QZE_DEFINE_WIDTH(32)
QZE_DEFINE_WIDTH(64)
#undef QZE_DEFINE_WIDTH

#define QZE_DEFINE_SQUARE(N)                                                                   \
  void AddPixel##N##x##N##Neon(const uint8_t* pred, int32_t predStride, const int16_t* resi,    \
                               int32_t resiStride, uint8_t* dst, int32_t dstStride,             \
                               int32_t /*width*/, int32_t height) {                             \
    AddPx<N>(pred, predStride, resi, resiStride, dst, dstStride, height);                      \
  }                                                                                            \
  void SubPixel##N##x##N##Neon(const uint8_t* src, int32_t srcStride, const uint8_t* pred,      \
                               int32_t predStride, int16_t* resi, int32_t resiStride,           \
                               int32_t /*width*/, int32_t height) {                             \
    SubPx<N>(src, srcStride, pred, predStride, resi, resiStride, height);                      \
  }
QZE_DEFINE_SQUARE(4)
QZE_DEFINE_SQUARE(8)
QZE_DEFINE_SQUARE(16)
QZE_DEFINE_SQUARE(32)
QZE_DEFINE_SQUARE(64)
#undef QZE_DEFINE_SQUARE

}  // namespace qze

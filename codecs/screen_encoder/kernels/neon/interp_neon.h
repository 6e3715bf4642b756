// NEON fractional-sample interpolation of the screen encoder: the luma
// quarter-sample position kernels with the filter routines behind them, and
// the chroma eighth-sample kernels in 8-bit and 16-bit intermediate form.
// Each position kernel takes the arguments of its dispatch slot and gives
// exactly what the plain kernel of the slot gives; it reads exactly the
// samples the plain kernel reads (the filter taps whose coefficient is zero
// at either end of a luma filter are not loaded) and writes only the block.
// Widths that are not a multiple of 8 are finished by the plain kernel on
// the remaining columns; any height is taken. Blocks are at most 64x64.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_INTERP_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_INTERP_NEON_H

#include <cstdint>

namespace qze {

// Luma position kernels, named after the horizontal and vertical
// quarter-sample fractions (arguments as InterpFn).
#define QZE_DECLARE_LUMA_POS_NEON(XY)                                                    \
  void LumaInterpPos##XY##NeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst, \
                                      int32_t dstStride, int32_t width, int32_t height);
QZE_DECLARE_LUMA_POS_NEON(00)
QZE_DECLARE_LUMA_POS_NEON(01)
QZE_DECLARE_LUMA_POS_NEON(02)
QZE_DECLARE_LUMA_POS_NEON(03)
QZE_DECLARE_LUMA_POS_NEON(10)
QZE_DECLARE_LUMA_POS_NEON(11)
QZE_DECLARE_LUMA_POS_NEON(12)
QZE_DECLARE_LUMA_POS_NEON(13)
QZE_DECLARE_LUMA_POS_NEON(20)
QZE_DECLARE_LUMA_POS_NEON(21)
QZE_DECLARE_LUMA_POS_NEON(22)
QZE_DECLARE_LUMA_POS_NEON(23)
QZE_DECLARE_LUMA_POS_NEON(30)
QZE_DECLARE_LUMA_POS_NEON(31)
QZE_DECLARE_LUMA_POS_NEON(32)
QZE_DECLARE_LUMA_POS_NEON(33)
#undef QZE_DECLARE_LUMA_POS_NEON

// The luma filter routines, on whole strips of 8 columns (the width is a
// multiple of 8; the position kernels pass only such widths). `filter` is a
// row of g_lumaFilter; src is the block's top-left sample and the routines
// read the taps around it themselves (3 before, 4 after).
// Copy: width bytes of every row (the filter row is not read).
void InterpLumaCopyNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* filter, int32_t height,
                               int32_t width);
// One direction, 8-bit out: (sum + 32) >> 6 clipped to 0..255.
void InterpLumaVertNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* filter, int32_t height,
                               int32_t width);
void InterpLumaHorzNeonAArch64(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                               int32_t dstStride, const int8_t* filter, int32_t height,
                               int32_t width);
// First pass of two: the horizontal sums of `rows` rows as signed 16-bit
// values, without rounding or shift (dstStride counts elements).
void InterpLumaHorzW16OutNeonAArch64(const uint8_t* src, int16_t* dst, int32_t srcStride,
                                     int32_t dstStride, const int8_t* filter, int32_t rows,
                                     int32_t width);
// Second pass: src is the intermediate row of output row 0 (3 rows above it
// are read); out = (((sum >> 6) saturated to 16 bits) + 32) >> 6, clipped.
void InterpLumaVertW16InputNeonAArch64(const int16_t* src, uint8_t* dst, int32_t srcStride,
                                       int32_t dstStride, const int8_t* filter, int32_t height,
                                       int32_t width);

// Chroma kernels (arguments as the plain kernels of the same names; the
// fractions are 1..7).
void ChromaInterpPos00NeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t width, int32_t height);
void ChromaInterpPosX0NeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracX, int32_t width,
                                  int32_t height);
void ChromaInterpPos0YNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracY, int32_t width,
                                  int32_t height);
void ChromaInterpPosXYNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                  int32_t dstStride, int32_t fracX, int32_t fracY,
                                  int32_t width, int32_t height);
void ChromaInterpPos00S16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t width, int32_t height);
void ChromaInterpPosX0S16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracX, int32_t width,
                                     int32_t height);
void ChromaInterpPos0YS16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracY, int32_t width,
                                     int32_t height);
void ChromaInterpPosXYS16NeonAArch64(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                     int32_t dstStride, int32_t fracX, int32_t fracY,
                                     int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_INTERP_NEON_H

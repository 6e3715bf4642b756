// NEON block kernels of the screen encoder: 16-bit block fills, 8-bit and
// 16-bit block copies, averages of two 8-bit blocks and of two 16-bit
// intermediate predictions, reconstruction (prediction plus residual), the
// residual (source minus prediction) and the bi-prediction search target.
// Each kernel is written for one block width (the fills for one square
// size) and takes the arguments of its dispatch slot; the width argument is
// not read (the kernel's own width is used), the height is, for any count
// of rows. Each gives exactly what the plain kernel of its slot gives for
// its width, and reads and writes only the block.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_BLOCK_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_BLOCK_NEON_H

#include <cstdint>

namespace qze {

// Stores value in all N x N elements (width and height are not read).
#define QZE_DECLARE_FILL(N)                                                                  \
  void BlockFillSBlock##N##x##N##NeonAArch64(int16_t* block, int32_t stride, int16_t value, \
                                             int32_t width, int32_t height);
QZE_DECLARE_FILL(4)
QZE_DECLARE_FILL(8)
QZE_DECLARE_FILL(16)
QZE_DECLARE_FILL(32)
QZE_DECLARE_FILL(64)
#undef QZE_DECLARE_FILL

#define QZE_DECLARE_WIDTH(W)                                                                      \
  void CopyppBlock##W##xMNeonAArch64(const uint8_t* src, int32_t srcStride, uint8_t* dst,          \
                                     int32_t dstStride, int32_t width, int32_t height);            \
  void CopyssBlock##W##xMNeonAArch64(const int16_t* src, int32_t srcStride, int16_t* dst,          \
                                     int32_t dstStride, int32_t width, int32_t height);            \
  void PixelAvgppBlock##W##xMNeonAArch64(const uint8_t* a, int32_t aStride, const uint8_t* b,      \
                                         int32_t bStride, uint8_t* dst, int32_t dstStride,         \
                                         int32_t width, int32_t height);                           \
  void PixelAvgssBlock##W##xMNeonAArch64(const int16_t* a, int32_t aStride, const int16_t* b,      \
                                         int32_t bStride, uint8_t* dst, int32_t dstStride,         \
                                         int32_t width, int32_t height);                           \
  void CalcBiPredResdual##W##xNNeon(const uint8_t* src, int32_t srcStride, const uint8_t* pred,    \
                                    int32_t predStride, uint8_t* dst, int32_t dstStride,           \
                                    int32_t width, int32_t height);
QZE_DECLARE_WIDTH(2)
QZE_DECLARE_WIDTH(4)
QZE_DECLARE_WIDTH(8)
QZE_DECLARE_WIDTH(16)
QZE_DECLARE_WIDTH(32)
QZE_DECLARE_WIDTH(64)
#undef QZE_DECLARE_WIDTH

// Reconstruction (clip(pred + residual) to 0..255) and residual
// (src - pred) of N x N blocks, N columns and `height` rows.
#define QZE_DECLARE_SQUARE(N)                                                                  \
  void AddPixel##N##x##N##Neon(const uint8_t* pred, int32_t predStride, const int16_t* resi,    \
                               int32_t resiStride, uint8_t* dst, int32_t dstStride,             \
                               int32_t width, int32_t height);                                  \
  void SubPixel##N##x##N##Neon(const uint8_t* src, int32_t srcStride, const uint8_t* pred,      \
                               int32_t predStride, int16_t* resi, int32_t resiStride,           \
                               int32_t width, int32_t height);
QZE_DECLARE_SQUARE(4)
QZE_DECLARE_SQUARE(8)
QZE_DECLARE_SQUARE(16)
QZE_DECLARE_SQUARE(32)
QZE_DECLARE_SQUARE(64)
#undef QZE_DECLARE_SQUARE

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_BLOCK_NEON_H

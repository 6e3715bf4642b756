// NEON distortion kernels of the screen-content encoder: SAD per block
// width, SAD at the positions of a search pattern, squared-difference sums
// and the sample sum with its sum of squares per square size, and the SAD of
// a bilinearly interpolated quarter-sample reference block.
//
// Each kernel has the signature of its dispatch slot (pixel_kernel.h) and
// returns, bit for bit, what the plain kernel of that slot returns; each
// reads exactly the samples the plain kernel reads. The SAD kernels are
// written for one width and take any height; the square-size kernels for one
// size. A call whose width (or, for the square sizes, width and height) is
// not the kernel's own is handed to the plain kernel, so a caller that
// indexes a table with the wrong shape still gets the plain result.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_DISTORTION_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_DISTORTION_NEON_H

#include <cstdint>

namespace qze {

uint32_t CalSad4xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                              int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad8xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                              int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad16xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                               int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad32xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                               int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad64xMNeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                               int32_t refStride, int32_t width, int32_t height);

// One SAD per position of the diamond (4), hexagon (6) or square (8)
// pattern, in the pattern's order, into sad[0 .. K-1].
#define QZE_DECLARE_SAD_COST_POS(K, W)                                                          \
  void CalSadCost##K##Pos##W##xMNeonAArch64(const uint8_t* src, int32_t srcStride,              \
                                            const uint8_t* ref, int32_t refStride, uint32_t* sad, \
                                            int32_t width, int32_t height);
QZE_DECLARE_SAD_COST_POS(4, 4)
QZE_DECLARE_SAD_COST_POS(4, 8)
QZE_DECLARE_SAD_COST_POS(4, 16)
QZE_DECLARE_SAD_COST_POS(4, 32)
QZE_DECLARE_SAD_COST_POS(4, 64)
QZE_DECLARE_SAD_COST_POS(6, 4)
QZE_DECLARE_SAD_COST_POS(6, 8)
QZE_DECLARE_SAD_COST_POS(6, 16)
QZE_DECLARE_SAD_COST_POS(6, 32)
QZE_DECLARE_SAD_COST_POS(6, 64)
QZE_DECLARE_SAD_COST_POS(8, 4)
QZE_DECLARE_SAD_COST_POS(8, 8)
QZE_DECLARE_SAD_COST_POS(8, 16)
QZE_DECLARE_SAD_COST_POS(8, 32)
QZE_DECLARE_SAD_COST_POS(8, 64)
#undef QZE_DECLARE_SAD_COST_POS

uint32_t CalResiSquareSum4x4NeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                        int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum8x8NeonAArch64(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                        int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum16x16NeonAArch64(const uint8_t* src, int32_t srcStride,
                                          const uint8_t* ref, int32_t refStride, int32_t width,
                                          int32_t height);
uint32_t CalResiSquareSum32x32NeonAArch64(const uint8_t* src, int32_t srcStride,
                                          const uint8_t* ref, int32_t refStride, int32_t width,
                                          int32_t height);
uint32_t CalResiSquareSum64x64NeonAArch64(const uint8_t* src, int32_t srcStride,
                                          const uint8_t* ref, int32_t refStride, int32_t width,
                                          int32_t height);

// Add the block's sample sum to *sum and its sum of squares to *sumSq, as
// the plain kernel does (callers that want the bare sums clear both first).
void CalSquareSumAndSum4x4NeonAArch64(const uint8_t* src, int32_t stride, uint32_t* sum,
                                      uint32_t* sumSq, int32_t width, int32_t height);
void CalSquareSumAndSum8x8NeonAArch64(const uint8_t* src, int32_t stride, uint32_t* sum,
                                      uint32_t* sumSq, int32_t width, int32_t height);
void CalSquareSumAndSum16x16NeonAArch64(const uint8_t* src, int32_t stride, uint32_t* sum,
                                        uint32_t* sumSq, int32_t width, int32_t height);
void CalSquareSumAndSum32x32NeonAArch64(const uint8_t* src, int32_t stride, uint32_t* sum,
                                        uint32_t* sumSq, int32_t width, int32_t height);
void CalSquareSumAndSum64x64NeonAArch64(const uint8_t* src, int32_t stride, uint32_t* sum,
                                        uint32_t* sumSq, int32_t width, int32_t height);

// SAD of the source against the reference interpolated at the quarter-sample
// vector (mvx, mvy) from its integer origin. Any width from 0 to 64 and any
// height from 0 to 64: full strips of 8 columns go through vectors, the
// remaining columns through a partial strip that reads no further than the
// plain kernel (one column right of the block and one row below it).
uint32_t BilinearSadNeon(const uint8_t* ref, int32_t refStride, const uint8_t* src,
                         int32_t srcStride, int32_t width, int32_t height, int32_t mvx,
                         int32_t mvy);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_DISTORTION_NEON_H

// x86-64 distortion kernels of the screen-content encoder (SSE2, the
// x86-64 baseline, so every x86-64 processor runs them): SAD per block
// width, the Hadamard SATD, and squared-difference sums per square size.
//
// Each kernel has the signature of its dispatch slot (pixel_kernel.h) and
// returns, bit for bit, what the plain kernel of that slot returns, reading
// exactly the samples the plain kernel reads. The SAD kernels are written
// for one width and take any height; the squared-difference kernels for one
// square size; the SATD kernel for every shape of 8x8 blocks. A call whose
// shape is not the kernel's own is handed to the plain kernel, so a caller
// that indexes a table with the wrong shape still gets the plain result.
//
// Off x86 these names stand for the plain kernels, so the x86 row of the
// tables is the plain row there.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_SSE2_H

#include <cstdint>

namespace qze {

uint32_t CalSad4xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                       int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad8xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                       int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad16xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                        int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad32xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                        int32_t refStride, int32_t width, int32_t height);
uint32_t CalSad64xMSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                        int32_t refStride, int32_t width, int32_t height);

uint32_t CalSatdSse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height);

uint32_t CalResiSquareSum4x4Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                 int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum8x8Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                 int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum16x16Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                   int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum32x32Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                   int32_t refStride, int32_t width, int32_t height);
uint32_t CalResiSquareSum64x64Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                   int32_t refStride, int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_SSE2_H

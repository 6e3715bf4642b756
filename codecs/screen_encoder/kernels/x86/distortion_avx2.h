// AVX2 SATD of the screen-content encoder's x86-64 kernel row, and the
// entry the row's SATD slots hold: it runs the AVX2 kernel where the
// processor has AVX2 (and RTC_SIMD allows it), the SSE2 one elsewhere,
// chosen once at the first call.
//
// CalSatdAvx2 returns, bit for bit, what the plain SATD returns for the
// same block: two 8x8 Hadamard transforms side by side in the two halves
// of each 256-bit register, each rounded on its own as the plain kernel
// rounds every 8x8 block. Widths that are not a multiple of 16 go to the
// SSE2 kernel (and through it to the plain one for 4-sample shapes).
// It must only be called where the processor has AVX2.
//
// Off x86 both names stand for the plain kernel.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_AVX2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_AVX2_H

#include <cstdint>

namespace qze {

uint32_t CalSatdAvx2(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     int32_t width, int32_t height);

// The x86 row's SATD: AVX2 or SSE2 by the processor's features.
uint32_t CalSatdX86(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_DISTORTION_AVX2_H

// x86-64 luma interpolation of the screen-content encoder (SSE2, the x86-64
// baseline): the 8-bit predictions at the sixteen quarter-sample positions.
//
// Each kernel returns, bit for bit, what LumaInterpPos<FX, FY> returns and
// reads exactly the samples it reads. Widths that are not a multiple of 8
// are handed to the plain kernel.
//
// Off x86 these names stand for the plain kernels, so the x86 row of the
// tables is the plain row there.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_INTERP_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_INTERP_SSE2_H

#include <cstdint>

namespace qze {

template <int32_t FX, int32_t FY>
void LumaInterpPosSse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_INTERP_SSE2_H

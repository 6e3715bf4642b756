// x86-64 flat quantiser and dequantiser of the screen-content encoder
// (SSE2, the x86-64 baseline), for the residual of every rate decision.
//
// Each returns, bit for bit, what the plain kernel of its slot returns
// (levels, the count of non-zero levels, coefficients) for every input the
// plain kernel takes. Eight values per step in 32-bit products that cannot
// overflow: the quantiser for scales of 0 to 32767, offsets of 0 to 2^30
// and shifts of 0 to 31 (the encoder's are all within), the dequantiser for
// 16-bit scales and shifts of 1 to 30; other arguments go to the plain
// kernel.
//
// Off x86 these names stand for the plain kernels.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_QUANT_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_QUANT_SSE2_H

#include <cstdint>

namespace qze {

void QuantizeSse2(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale, int32_t offset,
                  int32_t shift, uint32_t* nonZero, int32_t size);
void InvQuantizeSse2(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale, int32_t shift,
                     int32_t size);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_QUANT_SSE2_H

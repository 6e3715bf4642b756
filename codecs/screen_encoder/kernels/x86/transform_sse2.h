// SSE2 forward and inverse DCTs of the screen-content encoder's x86-64
// kernel row (8x8, 16x16 and 32x32; the 4x4 transforms keep the plain
// kernels).
//
// Each returns, bit for bit, what the plain kernel of its slot returns,
// including the plain kernels' 16-bit wrap of the forward stages and the
// saturation of the inverse ones, for any 16-bit input, in place or
// between strided buffers. The products are summed with pmaddwd in 32-bit
// lanes, where no sum of N products of a 16-bit value and a matrix entry
// (at most 90 in magnitude) can overflow, as in the plain kernels.
//
// Off x86 these names stand for the plain kernels.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_TRANSFORM_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_TRANSFORM_SSE2_H

#include <cstdint>

namespace qze {

template <int32_t N>
void TrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth);
template <int32_t N>
void InvTrDctSse2(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride, int32_t bitDepth);

extern template void TrDctSse2<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
extern template void TrDctSse2<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
extern template void TrDctSse2<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
extern template void InvTrDctSse2<8>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
extern template void InvTrDctSse2<16>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);
extern template void InvTrDctSse2<32>(const int16_t*, int32_t, int16_t*, int32_t, int32_t);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_TRANSFORM_SSE2_H

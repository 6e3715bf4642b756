// x86-64 intra prediction of the screen-content encoder (SSE2, the x86-64
// baseline): planar and the general angular modes, which the intra mode
// decision runs for every candidate mode of every block.
//
// Each writes, bit for bit, what the plain kernel of its slot writes
// (QzePlanarPred<N>, QzeAngularPred<N>), including the samples the angular
// kernel projects from the other reference array in front of the main
// array's corner, and reads only what the plain kernel reads.
//
// Off x86 these names stand for the plain kernels.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_INTRA_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_INTRA_SSE2_H

#include <cstdint>

namespace qze {

template <int32_t N>
void PlanarPredSse2(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);
template <int32_t N>
void AngularPredSse2(int32_t chroma, int32_t mode, uint8_t* top, uint8_t* left, uint32_t stride, uint8_t* dst);

extern template void PlanarPredSse2<4>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
extern template void PlanarPredSse2<8>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
extern template void PlanarPredSse2<16>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
extern template void PlanarPredSse2<32>(const uint8_t*, const uint8_t*, uint32_t, uint8_t*);
extern template void AngularPredSse2<4>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
extern template void AngularPredSse2<8>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
extern template void AngularPredSse2<16>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);
extern template void AngularPredSse2<32>(int32_t, int32_t, uint8_t*, uint8_t*, uint32_t, uint8_t*);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_INTRA_SSE2_H

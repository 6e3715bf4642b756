// x86-64 significance search of the screen-content encoder's residual coder
// (SSE2, the x86-64 baseline): per coefficient group in scan order, up to
// the last level it is told of, the count of non-zero levels, their
// significance bits and their signs, which every rate estimate of a
// transform block starts from.
//
// It returns and records, bit for bit, what SearchNonZero returns and
// records, reading the levels a group at a time.
//
// Off x86 this name stands for the plain kernel.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_COEFF_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_COEFF_SSE2_H

#include <cstdint>

#include "codecs/screen_encoder/kernels/pixel_kernel.h"

namespace qze {

int32_t SearchNonZeroSse2(const uint16_t* scan, const int16_t* levels, ResidualCodingInfo* info, int32_t nonZero);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_COEFF_SSE2_H

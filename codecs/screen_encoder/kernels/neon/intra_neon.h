// NEON kernels of the screen encoder's intra prediction: reference
// smoothing, planar, DC, pure vertical and horizontal prediction and the
// 4x4 gradient estimate of the fast angle pre-selection. Each takes the
// arguments of its table slot and gives exactly the plain kernel's result;
// written with NEON intrinsics over support/simd/neon.h, they build and are
// checked on every processor (through SIMDe's emulation off ARM).
//
// The general angular and pure diagonal modes keep their plain kernels in
// the vector row too.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_INTRA_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_INTRA_NEON_H

#include <cstdint>

namespace qze {

// In place on both arrays and their shared corner (element -1); the first
// array is the left one, as the luma reference code passes them.
void FilterRefPixel8x8Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                           uint8_t* top);
void FilterRefPixel16x16Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                             uint8_t* top);
void FilterRefPixel32x32Neon(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                             uint8_t* top);

void PlanarPred4x4Neon(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);
void PlanarPred8x8Neon(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);
void PlanarPred16x16Neon(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);
void PlanarPred32x32Neon(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);

// chroma != 0 leaves out the edge filters (as does every 32x32 kernel).
void DCPred4x4Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                   uint8_t* dst);
void DCPred8x8Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                   uint8_t* dst);
void DCPred16x16Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                     uint8_t* dst);
void DCPred32x32Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                     uint8_t* dst);
void VerPred4x4Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
void VerPred8x8Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
void VerPred16x16Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                      uint8_t* dst);
void VerPred32x32Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                      uint8_t* dst);
void HorPred4x4Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
void HorPred8x8Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
void HorPred16x16Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                      uint8_t* dst);
void HorPred32x32Neon(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                      uint8_t* dst);

void CalcFastAng4x4Neon(const uint8_t* block, int32_t stride, int32_t* hor, int32_t* ver);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_INTRA_NEON_H

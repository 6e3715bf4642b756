// Intra prediction kernels of the H.265 decoder: planar, DC, the angular
// modes (with dedicated kernels for the plain-copy modes 2, 10, 18, 26 and
// 34) and the reference-sample smoothing, one entry per block size 4..32
// (smoothing 8..32). 8-bit samples.
//
// `above` and `left` point at index 0 of the two reference arrays of the
// caller: above[i] = p[i][-1], left[i] = p[-1][i] for i = 0..2N-1, index -1
// of both holds the corner p[-1][-1]. Each array is addressable from index
// -(N + 1) to 64: indices below -1 are scratch into which the angular
// kernels write the projected extension of their main reference, and index
// 2N may be read. The prediction is written to dst, N bytes per row.
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_INTRA_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_INTRA_KERNELS_H

#include <cstdint>

typedef void (*IntraPlanarFxn)(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
// dcFilterFlag: the edge filter of luma blocks below 32x32.
typedef void (*IntraDcFxn)(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left,
                           int32_t stride, uint8_t* dst);
// Modes 26 and 10; edgeFilterFlag: the first column (row) filter of luma
// blocks below 32x32.
typedef void (*IntraVerFxn)(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                            int32_t stride, uint8_t* dst);
typedef IntraVerFxn IntraHorFxn;
// Modes 2, 18 and 34 (mode 18 writes its extension into above's scratch).
typedef void (*IntraMode34Fxn)(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
typedef IntraMode34Fxn IntraMode2Fxn;
typedef IntraMode34Fxn IntraMode18Fxn;
// The other angular modes 3..9, 11..17, 19..25, 27..33.
typedef void (*IntraAngularFxn)(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride,
                                uint8_t* dst);
// Smoothing of both arrays in place (luma, N >= 8); does nothing for a mode
// the size does not smooth.
typedef void (*IntraRefFilterFxn)(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);

// intraPredAngle by mode (0 and 1 unused) and invAngle for modes 11..25.
extern const int8_t kQz265dIntraPredAngle[35];
extern const int16_t kQz265dInvAngle[35];
// Bit s (1: 8x8, 2: 16x16, 3: 32x32) set when the mode's references are
// smoothed at that size.
extern const uint8_t kQz265dIntraFilterMask[35];

// Plain kernels.
void IntraPredPlanar4x4(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar8x8(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar16x16(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar32x32(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredDc4x4(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                    uint8_t* dst);
void IntraPredDc8x8(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                    uint8_t* dst);
void IntraPredDc16x16(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                      uint8_t* dst);
void IntraPredDc32x32(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                      uint8_t* dst);
void IntraPredVer4x4(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                     uint8_t* dst);
void IntraPredVer8x8(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                     uint8_t* dst);
void IntraPredVer16x16(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                       int32_t stride, uint8_t* dst);
void IntraPredVer32x32(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                       int32_t stride, uint8_t* dst);
void IntraPredHor4x4(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                     uint8_t* dst);
void IntraPredHor8x8(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                     uint8_t* dst);
void IntraPredHor16x16(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                       int32_t stride, uint8_t* dst);
void IntraPredHor32x32(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                       int32_t stride, uint8_t* dst);
void IntraPredMode2_4x4(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_8x8(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_16x16(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_32x32(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_4x4(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_8x8(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_16x16(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_32x32(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_4x4(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_8x8(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_16x16(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_32x32(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular4x4(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular8x8(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular16x16(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular32x32(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraRefFilter8x8(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);
void IntraRefFilter16x16(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);
void IntraRefFilter32x32(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);

// NEON kernels: identical samples, exactly the block written. They read no
// reference sample the plain kernels do not read, and the angular ones (mode
// 18 included) build their extended reference in a buffer of their own, so
// the caller's scratch indices below -1 are left as they were.
void IntraPredPlanar4x4Neon(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar8x8Neon(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar16x16Neon(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredPlanar32x32Neon(const uint8_t* above, const uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredVer4x4Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                         int32_t stride, uint8_t* dst);
void IntraPredVer8x8Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                         int32_t stride, uint8_t* dst);
void IntraPredVer16x16Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                           int32_t stride, uint8_t* dst);
void IntraPredVer32x32Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                           int32_t stride, uint8_t* dst);
void IntraPredHor4x4Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                         int32_t stride, uint8_t* dst);
void IntraPredHor8x8Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                         int32_t stride, uint8_t* dst);
void IntraPredHor16x16Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                           int32_t stride, uint8_t* dst);
void IntraPredHor32x32Neon(int32_t cIdx, int32_t edgeFilterFlag, const uint8_t* above, const uint8_t* left,
                           int32_t stride, uint8_t* dst);
void IntraPredDc4x4Neon(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                        uint8_t* dst);
void IntraPredDc8x8Neon(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left, int32_t stride,
                        uint8_t* dst);
void IntraPredDc16x16Neon(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left,
                          int32_t stride, uint8_t* dst);
void IntraPredDc32x32Neon(int32_t cIdx, int32_t dcFilterFlag, const uint8_t* above, const uint8_t* left,
                          int32_t stride, uint8_t* dst);
void IntraPredMode2_4x4Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_8x8Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_16x16Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode2_32x32Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_4x4Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_8x8Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_16x16Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode18_32x32Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_4x4Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_8x8Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_16x16Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredMode34_32x32Neon(int32_t cIdx, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular4x4Neon(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular8x8Neon(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride, uint8_t* dst);
void IntraPredAngular16x16Neon(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride,
                               uint8_t* dst);
void IntraPredAngular32x32Neon(int32_t cIdx, int32_t mode, uint8_t* above, uint8_t* left, int32_t stride,
                               uint8_t* dst);
void IntraRefFilter8x8Neon(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);
void IntraRefFilter16x16Neon(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);
void IntraRefFilter32x32Neon(int32_t strongIntraSmoothing, int32_t mode, uint8_t* left, uint8_t* above);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_INTRA_KERNELS_H

// Inter prediction kernels of the H.265 decoder for 8-bit 4:2:0 pictures:
// the luma 8-tap fractional-sample interpolation (16 entries each for 8-bit
// output and for 16-bit intermediates, indexed by 4 * xFrac + yFrac), the
// luma interpolation fused with the default bi-prediction average, the
// chroma 4-tap interpolation (copy, horizontal, vertical, both) in the same
// three forms, and the explicit weighted prediction of one or two 16-bit
// intermediates.
//
// 16-bit intermediates carry the 14-bit precision of H.265: a copy is
// sample << 6, a one-dimensional filter its raw sum, a two-dimensional luma
// filter its value minus 8192 (so that it fits 16 bits) and a
// two-dimensional chroma filter its value as it is. Kernels that combine
// intermediates take an is2D flag per luma input and add the 8192 back.
//
// Source pointers address the reference sample at the block's top-left
// position displaced by the integer part of the motion vector; the caller
// guarantees readable samples 3 columns/rows before and 4 after the block
// (luma) or 1 before and 2 after (chroma). Strides count elements. Every
// kernel writes exactly the block.
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_INTER_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_INTER_KERNELS_H

#include <cstdint>

typedef void (*LumaInterPredKernel)(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                    int32_t width, int32_t height);
typedef void (*LumaInterPredW16Kernel)(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                       int32_t width, int32_t height);
// Interpolates the second list and averages it with the first list's
// intermediate (stride 64) into 8-bit samples.
typedef void (*LumaBiPredKernel)(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                              const int16_t* first16, int32_t width, int32_t height, int32_t is2DFirst);
// Chroma kernels take both eighth-sample fractions (1..7 where used).
typedef void (*ChromaInterPredKernel)(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                   int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
typedef void (*ChromaInterPredW16Kernel)(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                      int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
typedef void (*ChromaBiPredKernel)(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
typedef void (*WeightedPredFxn)(int32_t denominator, int32_t weight, int32_t offset, uint8_t* dst,
                                int32_t dstStride, const int16_t* src16, int32_t srcStride, int32_t width,
                                int32_t height, int32_t is2D);
typedef void (*WeightedBiPredFxn)(int32_t denominator, int32_t weight0, int32_t weight1, int32_t offset0,
                                  int32_t offset1, uint8_t* dst, int32_t dstStride, const int16_t* src0,
                                  const int16_t* src1, int32_t srcStride, int32_t width, int32_t height,
                                  int32_t is2D0, int32_t is2D1);

enum { kQz265dChromaCopy = 0, kQz265dChromaHorz = 1, kQz265dChromaVert = 2, kQz265dChromaBoth = 3 };

// fL of H.265 for quarter positions 1..3 (row 0: the copy).
extern const int8_t kQz265dLumaFilterTaps[4][8];
// fC of H.265 for eighth positions 1..7 (row 0: the copy).
extern const int8_t kQz265dChromaFilterTaps[8][4];

// Plain kernels, filled into the tables by QZ265D_FillInterKernelsPlain.
void InterPredLumaCopy(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                       int32_t height);
void InterPredLumaCopyW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                          int32_t height);
// The shared separable bodies (coefficient rows: horizontal, vertical).
void InterPredLumaHorzVert(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                           int32_t height, const int16_t* coeffH, const int16_t* coeffV);
void InterPredLumaHorzVertW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                              int32_t height, const int16_t* coeffH, const int16_t* coeffV);
void InterPredChromaCopy(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                         int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorz(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                         int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaVert(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                         int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzVert(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                             int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaCopyW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                            int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                            int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaVertW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                            int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzVertW16(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiCopy(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiHorz(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiVert(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiHorzVert(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                               const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void WeightedPredUni(int32_t denominator, int32_t weight, int32_t offset, uint8_t* dst, int32_t dstStride,
                     const int16_t* src16, int32_t srcStride, int32_t width, int32_t height, int32_t is2D);
void WeightedPredBi(int32_t denominator, int32_t weight0, int32_t weight1, int32_t offset0, int32_t offset1,
                    uint8_t* dst, int32_t dstStride, const int16_t* src0, const int16_t* src1, int32_t srcStride,
                    int32_t width, int32_t height, int32_t is2D0, int32_t is2D1);

// NEON kernels (support/simd/neon.h). They give the plain kernels' samples
// for every width and height from 1 to 64, read only what those read and
// write exactly the block: chroma blocks 2, 6 or 12 wide included.
void InterPredChromaCopyNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                             int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                             int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaVertNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, int32_t width,
                             int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzVertNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                 int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaCopyW16Neon(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzW16Neon(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaVertW16Neon(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaHorzVertW16Neon(int16_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                    int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiCopyNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                               const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiHorzNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                               const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiVertNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                               const int16_t* first16, int32_t width, int32_t height, int32_t xFrac, int32_t yFrac);
void InterPredChromaBiHorzVertNeon(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                                   const int16_t* first16, int32_t width, int32_t height, int32_t xFrac,
                                   int32_t yFrac);
void WeightedPredUniNeon(int32_t denominator, int32_t weight, int32_t offset, uint8_t* dst, int32_t dstStride,
                         const int16_t* src16, int32_t srcStride, int32_t width, int32_t height, int32_t is2D);
void WeightedPredBiNeon(int32_t denominator, int32_t weight0, int32_t weight1, int32_t offset0, int32_t offset1,
                        uint8_t* dst, int32_t dstStride, const int16_t* src0, const int16_t* src1, int32_t srcStride,
                        int32_t width, int32_t height, int32_t is2D0, int32_t is2D1);

struct QZ265D_InterKernels {
  LumaInterPredKernel LumaInterPredFxn[16];
  LumaInterPredW16Kernel LumaInterPredW16Fxn[16];
  LumaBiPredKernel LumaBiPredFxn[16];
  ChromaInterPredKernel ChromaInterPredFxn[4];
  ChromaInterPredW16Kernel ChromaInterPredW16Fxn[4];
  ChromaBiPredKernel ChromaBiPredFxn[4];
};

void QZ265D_FillInterKernelsPlain(QZ265D_InterKernels* k);
// NEON versions (support/simd/neon.h), over the plain fill.
void QZ265D_FillInterKernelsNeon(QZ265D_InterKernels* k);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_INTER_KERNELS_H

// The decoder object's own kernels: two block copies and the plane border
// extension. Every stride is in bytes and shared by source and destination.
// Kernels keep no state, allocate nothing and may run on several threads.
#ifndef CODECS_H265_DECODER_KERNELS_QZ265D_COPY_KERNELS_H
#define CODECS_H265_DECODER_KERNELS_QZ265D_COPY_KERNELS_H

#include <cstdint>

// A width x height block of bytes between two buffers of one stride.
typedef void (*Copy2dFxn)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                          int32_t stride);
// The same for any size, row by row.
typedef void (*Copy2dAnyFxn)(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows,
                             int32_t stride);
// Extends a plane into its margins: with horizontalSwitch other than 1 every
// row's left margin takes its first sample and its right margin its last;
// then the first row (a whole stride from the start of its left margin) is
// copied into every row of the top margin and the last row into every row of
// the bottom margin. `origin` is the plane's first sample.
typedef void (*PadPlaneFxn)(int32_t horizontalSwitch, uint8_t* origin, int32_t width,
                            int32_t height, int32_t stride, int32_t horizontalMargin,
                            int32_t verticalMargin);

// A size x size block between two buffers of one stride (the CTU copies into
// the filtered plane set), and the same for a Cb and a Cr block.
typedef void (*CopySquareFxn)(uint8_t* dst, int32_t stride, int32_t size, const uint8_t* src);
typedef void (*CopyChromaPairFxn)(uint8_t* dstCb, uint8_t* dstCr, int32_t stride, int32_t size,
                                  const uint8_t* srcCb, const uint8_t* srcCr);

// Plain versions: the row loop defines the results.
void CopyBlock2d(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride);
void CopyRows2d(const uint8_t* src, uint8_t* dst, int32_t width, int32_t rows, int32_t stride);
void PadPlane(int32_t horizontalSwitch, uint8_t* origin, int32_t width, int32_t height,
              int32_t stride, int32_t horizontalMargin, int32_t verticalMargin);

void CopySquare(uint8_t* dst, int32_t stride, int32_t size, const uint8_t* src);
void CopyChromaPair(uint8_t* dstCb, uint8_t* dstCr, int32_t stride, int32_t size, const uint8_t* srcCb,
                    const uint8_t* srcCr);

// NEON version of CopyBlock2d: the three square sizes the CTU layer copies
// (16x16, 32x32, 64x64) go to fixed-size vector copies that read and write
// exactly the block; other sizes take the row loop.
void CopyBlock2dNeon(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                     int32_t stride);
void Memcpy2d2d_16x16_av8(const uint8_t* src, uint8_t* dst, int32_t stride);
void Memcpy2d2d_32x32_av8(const uint8_t* src, uint8_t* dst, int32_t stride);
void Memcpy2d2d_64x64_av8(const uint8_t* src, uint8_t* dst, int32_t stride);

#endif  // CODECS_H265_DECODER_KERNELS_QZ265D_COPY_KERNELS_H

// x86-64 kernels of the H.264 encoder. Each takes the same arguments and
// gives exactly the same result as the plain kernel of its slot (the
// checker holds every entry to that, bit for bit, on random and edge
// inputs). They live in their own files with function target attributes, so
// the library runs on any x86-64 and only the table fill decides which set
// executes.
//
// The fill layers the sets: the SSE2 entries (the x86-64 baseline), then the
// SSSE3 ones, then the AVX2 ones, each only when SimdFeatures() reports the
// set (so "RTC_SIMD=plain|sse2|ssse3|avx2" caps the choice). On other
// processors the init functions leave the table as it is.
#ifndef CODECS_H264_ENCODER_KERNELS_X86_QZ264E_X86_H
#define CODECS_H264_ENCODER_KERNELS_X86_QZ264E_X86_H

#include <cstdint>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

// Override the slots that have a kernel of that set.
void InitX86Sse2(KernelFxnTable* t);
void InitX86Ssse3(KernelFxnTable* t);
void InitX86Avx2(KernelFxnTable* t);

// The sets of `features` (rtc_simd bits) in order, over a filled table.
void KernelFillX86(KernelFxnTable* t, uint32_t features);

#if defined(__x86_64__) || defined(__i386__)
int32_t QuantX86Sse2_4x4(int16_t dct[16], const uint16_t mf[16], const uint16_t bias[16]);
int32_t QuantX86Sse2_8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
int32_t QuantX86Sse2_4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);
int32_t QuantX86Avx2_8x8(int16_t dct[64], const uint16_t mf[64], const uint16_t bias[64]);
int32_t QuantX86Avx2_4x4x4(int16_t dct[4][16], const uint16_t mf[16], const uint16_t bias[16]);

int32_t DecimateX86Sse2_15(const int16_t* levels);
int32_t DecimateX86Sse2_16(const int16_t* levels);
int32_t DecimateX86Sse2_64(const int16_t* levels);

void PlaneProfilesX86Sse2(const uint8_t* plane, int32_t stride, int32_t w, int32_t h, int32_t* rows,
                          int32_t* cols);
int64_t ProfileErrorX86Sse2(const int32_t* a, const int32_t* b, int32_t n, int32_t cap);
int64_t ProfileErrorX86Avx2(const int32_t* a, const int32_t* b, int32_t n, int32_t cap);

void SubDctX86Sse2_4x4(int16_t dct[16], const uint8_t* fenc, const uint8_t* fdec);
void SubDctX86Sse2_8x8(int16_t dct[4][16], const uint8_t* fenc, const uint8_t* fdec);
void SubDctX86Sse2_16x16(int16_t dct[16][16], const uint8_t* fenc, const uint8_t* fdec);

// Fills the SAD, SSD, SATD and SA8D slots of every block size.
void PixelFillX86Sse2(PixelFxn* p);
// Fills the bi-prediction average slots of widths 16, 8 and 4.
void AvgFillX86Sse2(PixelMcFxn* m);

void McX86Sse2_Hv20(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
void McX86Sse2_Hv02(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
void McX86Sse2_Hv22(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
void McX86Avx2_Hv22(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                    int32_t width, int32_t height);
void DeblockX86Sse2_VLuma(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t tc0[4]);
void DeblockX86Sse2_VChroma(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta, const int8_t tc[4]);
void StoreInterleaveX86Sse2(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu, const uint8_t* srcv,
                            int32_t height);
void LoadDeinterleaveFencX86Sse2(uint8_t* dst, const uint8_t* src, int32_t src_stride, int32_t height);
void LoadDeinterleaveFdecX86Sse2(uint8_t* dst, const uint8_t* src, int32_t src_stride, int32_t height);
void McX86Sse2_Chroma(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
                      int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height);
#endif

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_X86_QZ264E_X86_H

// x86-64 sample adaptive offset kernels of the screen-content encoder (SSE2,
// the x86-64 baseline): the edge-class statistics of a CTU and the
// application of edge offsets, for the four edge classes.
//
// Each kernel does, bit for bit, what the plain kernel of its slot does
// (pixel_kernel.h), reading only samples the plain kernel reads: sixteen
// samples per step, the rest of each row one by one as the plain kernel
// takes them.
//
// Off x86 these names stand for the plain kernels, so the x86 row of the
// tables is the plain row there.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_X86_SAO_SSE2_H
#define CODECS_SCREEN_ENCODER_KERNELS_X86_SAO_SSE2_H

#include <cstdint>

namespace qze {

void StatSaoEdge0Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                      int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge90Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge135Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                        int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge45Sse2(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height);

void SAOEdgeOffset0Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                        const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset90Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset135Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset45Sse2(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_X86_SAO_SSE2_H

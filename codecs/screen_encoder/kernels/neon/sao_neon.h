// NEON versions of the screen encoder's sample adaptive offset kernels: the
// application of a band or edge offset to a block and the per-class
// statistics the SAO decision gathers. Each gives the plain kernel's result
// bit for bit, reads the samples the plain kernel reads and writes the
// samples it writes: rows are taken 16 samples per step, a width that is
// not a multiple of 16 starting with one short step whose loads and stores
// touch only the valid samples. The statistics kernels add to the values
// already in their arrays, like the plain ones.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_SAO_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_SAO_NEON_H

#include <cstdint>

namespace qze {

// rec changes in place: v becomes Clip(v + offsets[v >> 3]) (32 offsets).
void SAOBandOffsetNeon(uint8_t* rec, int32_t stride, const int8_t* offsets, int32_t width,
                       int32_t height);
// dst = Clip(c + offsets[2 + sign(c - a) + sign(c - b)]) (5 offsets), with c
// and its neighbours a, b along the class's direction read from src; src
// must be readable one sample beyond the area along that direction.
void SAOEdgeOffset0Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                        const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset90Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset135Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset45Neon(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                         const int8_t* offsets, int32_t width, int32_t height);
// sums[(r >> 3) + 1] += d and counts[(r >> 3) + 1] += 1 for every sample.
void StatSaoBandNeon(const int16_t* diff, int32_t diffStride, const uint8_t* rec, int32_t recStride,
                     int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
// sums[cat] += src - rec and counts[cat] += 1 for every sample, cat being
// the edge category (0..4) of the reconstruction sample.
void StatSaoEdge0Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                      int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge90Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge135Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                        int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge45Neon(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                       int32_t* sums, uint16_t* counts, int32_t width, int32_t height);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_SAO_NEON_H

// Deblocking filter kernels of the H.264 encoder: the plain kernels of the
// DeblockFxn group of KernelFxnTable.
//
// Each kernel applies exactly the standard's sample filters to one edge (16
// luma lines, or 8 chroma positions), so that the reconstruction the encoder
// predicts from matches a decoder's. pix addresses the first q0 sample; the h
// kernels filter a vertical edge (p samples to the left of pix), the v
// kernels a horizontal edge (p samples above pix). Chroma is interleaved (Cb
// at even, Cr at odd bytes): a chroma position is one Cb and one Cr byte, and
// p0 lies two bytes left of q0 across a vertical edge. tc0 holds one signed
// threshold per quarter of the edge; a negative entry (luma) or an entry of
// 0 or less (chroma, which receives tC0 + 1) leaves that quarter untouched.
// The deblocking pass picks edges, strengths and thresholds.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_DEBLOCK_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_DEBLOCK_H

#include <cstdint>

namespace qz264e {

void FilterNormalLumaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                       const int8_t tc0[4]);
void FilterNormalLumaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                       const int8_t tc0[4]);
void FilterNormalChromaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                         const int8_t tc[4]);
void FilterNormalChromaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta,
                         const int8_t tc[4]);
void FilterStrongLumaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);
void FilterStrongLumaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);
void FilterStrongChromaH(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);
void FilterStrongChromaV(uint8_t* pix, int32_t stride, int32_t alpha, int32_t beta);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_DEBLOCK_H

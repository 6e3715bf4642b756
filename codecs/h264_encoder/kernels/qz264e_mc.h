// Motion-compensation kernels of the H.264 encoder: the plain kernels of the
// PixelMcFxn group of KernelFxnTable (weighted averages, block copies, the
// luma half-sample filters, chroma interpolation on interleaved chroma, the
// 2:1 down-sampling of the pre-analyser's pictures, chroma interleave moves,
// aligned copy and clear).
//
// The interpolation is the standard's: the 6-tap luma filter (1, -5, 20, 20,
// -5, 1) and the bilinear eighth-sample chroma filter. Reference chroma is
// interleaved (U at even, V at odd bytes). The plain kernels touch exactly
// their region and allocate nothing; a height of 0 or less does nothing.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_MC_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_MC_H

#include <cstdint>

namespace qz264e {

// dst = (a + b + 1) >> 1 for weight 32, else min(255, (w a + (64 - w) b +
// 32) >> 6) with w in 0..64.
#define QZ264E_DECLARE_AVG(w, h)                                                             \
  void PixelWAvg##w##x##h(uint8_t* dst, int32_t dst_stride, const uint8_t* src1,            \
                          int32_t src1_stride, const uint8_t* src2, int32_t src2_stride,     \
                          int32_t weight);                                                   \
  void QZ264E_PixelAvg##w##x##h(uint8_t* dst, int32_t dst_stride, const uint8_t* src1,      \
                                int32_t src1_stride, const uint8_t* src2, int32_t src2_stride);
QZ264E_DECLARE_AVG(16, 16)
QZ264E_DECLARE_AVG(16, 8)
QZ264E_DECLARE_AVG(8, 16)
QZ264E_DECLARE_AVG(8, 8)
QZ264E_DECLARE_AVG(8, 4)
QZ264E_DECLARE_AVG(4, 8)
QZ264E_DECLARE_AVG(4, 4)
QZ264E_DECLARE_AVG(4, 2)
QZ264E_DECLARE_AVG(2, 4)
QZ264E_DECLARE_AVG(2, 2)
#undef QZ264E_DECLARE_AVG

void BlockCopyW16(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                  int32_t height);
void BlockCopyW8(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                 int32_t height);
void BlockCopyW4(uint8_t* dst, int32_t dst_stride, const uint8_t* src, int32_t src_stride,
                 int32_t height);

// Chroma prediction of width x height samples of U and V from interleaved
// chroma, the vector in eighth samples.
void McChroma(uint8_t* dstu, uint8_t* dstv, int32_t dst_stride, const uint8_t* src,
              int32_t src_stride, int32_t mvx, int32_t mvy, int32_t width, int32_t height);

// The three half-sample planes (horizontal, vertical, centre) of a region,
// all with the source's stride. dstv is written two columns left and three
// right of the region; buf holds width + 5 16-bit values; the source is read
// in columns -2..width+2 and rows -2..height+2.
void HPelFilter(uint8_t* dsth, uint8_t* dstv, uint8_t* dstc, const uint8_t* src, int32_t stride,
                int32_t width, int32_t height, int16_t* buf);
// One half-sample plane of a block from the full samples at the block's
// position: horizontal, vertical, centre (width at most 17 for the centre).
void McHorVer20_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);
void McHorVer02_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);
void McHorVer22_c(const uint8_t* src, int32_t src_stride, uint8_t* dst, int32_t dst_stride,
                  int32_t width, int32_t height);

// Half-size picture: each output sample averages a 2x2 block, vertical
// pairs first, every step rounding up.
void DownSampleLowres(const uint8_t* src, uint8_t* dst, int32_t src_stride, int32_t dst_stride,
                      int32_t width, int32_t height);

// fdec chroma (U columns 0-7, V 16-23, stride 32) to 8 interleaved rows.
void StoreInterleaveCbCr(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu,
                         const uint8_t* srcv, int32_t height);
// Interleaved rows to fenc chroma (U columns 0-7, V 8-15, stride 16) or fdec
// chroma (U 0-7, V 16-23, stride 32).
void LoadDeinterleaveChromaFenc(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                int32_t height);
void LoadDeinterleaveChromaFdec(uint8_t* dst, const uint8_t* src, int32_t src_stride,
                                int32_t height);
void Interleave(uint8_t* dst, int32_t dst_stride, const uint8_t* srcu, int32_t srcu_stride,
                const uint8_t* srcv, int32_t srcv_stride, int32_t width, int32_t height);
void Deinterleave(uint8_t* dstu, int32_t dstu_stride, uint8_t* dstv, int32_t dstv_stride,
                  const uint8_t* src, int32_t src_stride, int32_t width, int32_t height);

// Copy or clear n bytes; nothing when n is 0 or negative.
void MemcpyAligned(void* dst, const void* src, int32_t n);
void MemzeroAligned(void* dst, int32_t n);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_MC_H

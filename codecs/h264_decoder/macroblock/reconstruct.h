// Macroblock reconstruction: motion-compensated prediction from list 0,
// intra prediction, the inverse transforms of the residual and the I_PCM
// samples, all through the kernel table.
#ifndef CODECS_H264_DECODER_MACROBLOCK_RECONSTRUCT_H
#define CODECS_H264_DECODER_MACROBLOCK_RECONSTRUCT_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

void mc_skip(QZ264D_Decoder* dec);
void inter_mb_reconstruct(QZ264D_Decoder* dec);
// IQZ264D_ERR_BITSTREAM (16x16, 8x8 or chroma mode) or
// IQZ264D_WARN_INTRA4x4_MODE (4x4 mode) when a mode needs neighbours that
// are not available; the macroblock is then left partly predicted.
uint32_t intra_mb_reconstrut(QZ264D_Decoder* dec);
// Copies 384 PCM bytes from `src` into the macroblock's place.
void put_pcm_samples(QZ264D_Decoder* dec, const uint8_t* src);
// CAVLC I_PCM: alignment, then the samples from the bit reader;
// IQZ264D_ERR_BITSTREAM when the slice data is too short.
uint32_t decode_intra_pcm(QZ264D_Decoder* dec, BitReader* br);

// Luma and chroma pointers of the current macroblock in the current picture.
uint8_t* mb_luma(const QZ264D_Decoder* dec);
uint8_t* mb_cb(const QZ264D_Decoder* dec);
uint8_t* mb_cr(const QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_RECONSTRUCT_H

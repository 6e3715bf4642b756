// In-loop deblocking of a completed picture (frame pictures, list-0
// prediction only) and the extension of its borders that motion
// compensation reads. Runs once per picture, after its last macroblock and
// before it is stored; strengths come from the macroblock records, samples
// are filtered through the kernel table.
//
// Reference pictures are compared by identity (the picture buffer store),
// so two indices naming one picture count as the same reference.
#ifndef CODECS_H264_DECODER_DEBLOCK_DEBLOCK_H
#define CODECS_H264_DECODER_DEBLOCK_DEBLOCK_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

extern const uint8_t kAlphaTable[52];
extern const uint8_t kBetaTable[52];
extern const uint8_t kTc0Table[52][3];

// Deblocks the current picture and extends its borders; always 0.
uint32_t deblock_pictrure(QZ264D_Decoder* dec);
// Filters every edge of one macroblock (vertical edges, then horizontal).
// Macroblocks go in raster order: the left and top neighbours have been
// through deblock_mb first (it keeps their coefficient maps and motion
// summary in their records for this one).
void deblock_mb(QZ264D_Decoder* dec, int32_t mb_x, int32_t mb_y, uint8_t* luma, uint8_t* cb,
                uint8_t* cr);
// Replicates the edge samples of the current picture into its borders.
void extend_picture_borders(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_DEBLOCK_DEBLOCK_H

// Macroblock state: the per-macroblock records of the current picture and
// the current macroblock's context with its neighbour caches. The slice
// loop calls mb_update before and mb_save after each macroblock; the entropy
// decoders, the motion-vector prediction and the reconstruction read
// neighbours from the caches at fixed offsets.
#ifndef CODECS_H264_DECODER_MACROBLOCK_MB_STATE_H
#define CODECS_H264_DECODER_MACROBLOCK_MB_STATE_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Stand-ins for a neighbour that is not available; never written.
extern const MbRecord invalid_intra_neighbor;
extern const MbRecord invalid_inter_neighbor;

// Allocates the macroblock's coefficient buffer (once, at create).
uint32_t mb_init(QZ264D_Decoder* dec);
// Before the first macroblock of a picture.
void mb_reset(QZ264D_Decoder* dec);
// Partition descriptors for the current strides (every slice).
void block_init(QZ264D_Decoder* dec);
// Loads the neighbours of the macroblock at `addr` into the caches.
void mb_update(QZ264D_Decoder* dec, int32_t addr);
// Constrained intra prediction in P slices: inter neighbours become
// unavailable for prediction.
void constrained_intra_pred_mb_update(QZ264D_Decoder* dec);
// Completes the current record for later macroblocks and deblocking.
void mb_save(QZ264D_Decoder* dec);

// Availability masks of the 8x8 and 4x4 blocks from the macroblock's bits.
void derive_block_masks(MbContext* mb);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_MB_STATE_H

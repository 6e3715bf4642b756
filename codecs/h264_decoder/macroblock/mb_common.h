// Steps shared by the CAVLC and CABAC macroblock layers: QP updates, the
// copy of the coefficient counts into the record, the counters of the
// output picture, P_Skip, I_PCM and the reference check.
#ifndef CODECS_H264_DECODER_MACROBLOCK_MB_COMMON_H
#define CODECS_H264_DECODER_MACROBLOCK_MB_COMMON_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// QPY := (QPY + delta + 52) mod 52 and the chroma QPs of both planes;
// delta must lie in -26..25.
void apply_qp_delta(QZ264D_Decoder* dec, int32_t delta);
// Copies the current macroblock's counts from the cache into its record.
void save_counts(MbContext* mb);
// Adds the macroblock type to the counters of the output picture.
void count_mb_type(QZ264D_Decoder* dec, int32_t type, int32_t transform_8x8);
// Completes a P_Skip macroblock and predicts it.
void decode_skip_mb(QZ264D_Decoder* dec);
// Records an I_PCM macroblock after its samples are in the picture: QP 0
// for deblocking, counts of 16 for its neighbours, every coded flag set.
void finish_pcm_mb(QZ264D_Decoder* dec);
// Checks the four reference indices against list 0 and records the
// pictures they name; false for an index without a picture.
bool resolve_refs(QZ264D_Decoder* dec);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_MB_COMMON_H

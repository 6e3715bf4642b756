// CABAC arithmetic decoding engine: slice initialisation of the engine and
// the 460 context variables, and the regular, bypass and terminate bin
// operations. Input is taken two bytes at a time; bytes at or past the end
// of the slice data read as zero, and once the engine has run more than two
// bytes past the end its error flag is set and it takes no more input.
#ifndef CODECS_H264_DECODER_CABAC_CABAC_ENGINE_H
#define CODECS_H264_DECODER_CABAC_CABAC_ENGINE_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// Aligns the bit reader, starts the engine on the slice data and
// initialises every context for the slice type, cabac_init_idc and SliceQPY.
void start_decoding_cabac_slice(QZ264D_Decoder* dec);
// Starts the engine at `start` (after I_PCM samples).
void cabac_init_engine(CabacDecoder* c, const uint8_t* start, const uint8_t* end);
// Context initialisation alone (for tests).
void cabac_init_contexts(CabacDecoder* c, int32_t slice_type, int32_t cabac_init_idc,
                         int32_t slice_qp);
int32_t cabac_decode_decision(CabacDecoder* c, uint8_t* state);
int32_t cabac_decode_bypass(CabacDecoder* c);
int32_t cabac_decode_terminate(CabacDecoder* c);
// Byte offset (from the engine's start) of the first byte after the bits
// the arithmetic decoder has consumed, rounded up (I_PCM alignment).
int32_t cabac_consumed_bytes(const CabacDecoder* c);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_CABAC_CABAC_ENGINE_H

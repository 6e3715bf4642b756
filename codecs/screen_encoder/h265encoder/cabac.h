// The arithmetic coder of H.265 (CABAC) with its 194 context models: the
// context-coded, bypass and terminating bins, the carry handling and byte
// output, the flush that ends a slice or a wavefront substream, and the
// context initialisation for a slice type and QP.
//
// One engine serves two modes, chosen by the binding: with a byte output
// bound it writes bytes; without (bitstream null) it only adds the Q15 cost
// of every bin to fracBits, and the contexts advance exactly as in coding.
// The syntax coders never know which mode they run in.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_CABAC_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_CABAC_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

extern const uint8_t g_rangeLpsTable[64][4];

// Context-coded bin; *ctx is one of the bound context bytes and advances.
void EncodeBin(EntropyBinding* b, uint32_t bin, uint8_t* ctx);
void EncodeBinEP(EntropyBinding* b, uint32_t bin);
// The low numBins bits of value, most significant first (up to 32).
void EncodeBinsEP(EntropyBinding* b, uint32_t value, int32_t numBins);
// The value as a k-th order Exp-Golomb code in bypass bins.
void WriteEpExGolomb(EntropyBinding* b, uint32_t value, uint32_t k);
// end_of_slice_segment_flag / end_of_subset_one_bit equal to 0.
void EncodeBinTrm0(EntropyBinding* b);
// A terminating bin 1 and the flush: the byte output then ends aligned,
// with the stop bit.
void EncodeBinTrm1AndFlush(EntropyBinding* b);
// One byte position of output (shared by every bin operation).
void WriteOut(CabacEngine* engine, OutputBitstream* bitstream);
// Appends the low numBits bits of value, a stop bit 1 and zero bits to the
// next byte boundary.
void OutputBitstreamWrite(OutputBitstream* bitstream, uint32_t value, int32_t numBits);

void InitCtxModelState(int32_t qp, const uint8_t* initValues, uint8_t* ctx, int32_t count);
// Resets the engine (not fracBits) and initialises all 194 contexts for the
// slice type (0 B, 1 P, 2 I) and QP.
void InitContexModel(int32_t qp, int32_t sliceType, uint8_t* ctx, CabacEngine* engine);
void InitContexModelForSccPal(int32_t qp, int32_t sliceType, uint8_t* ctx);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_CABAC_H

// Rate estimation for the coding decisions: the real syntax coders run on a
// copy of the entropy state in estimation mode and the accumulated Q15 cost
// is read back, so every estimate follows the binarisations and adaptive
// contexts of the final stream. Also the state copies between candidates,
// the cost of one bin from a state, closed-form SAO costs and the split-flag
// cost.
//
// Protocol of the decisions: copy the depth's start state into the working
// state, run an estimator (it binds the working state with no byte output),
// read the bits, keep the working state in the candidate's slot.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_EBAC_RDO_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_EBAC_RDO_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Whole bits that coding bin in the context byte would complete, with the
// carried fraction; the state does not change.
uint32_t BitsCodeRd(uint8_t ctxByte, uint32_t bin, uint64_t fracBits);
// Copies low, range, fracBits and the 194 context bytes.
void CopyFromRd(EbacState* dst, const EbacState* src);
uint32_t GetNumberOfBitsRd(const CabacEngine* engine);
// low = 0; fracBits keeps only its fraction, which carries into the next
// estimate.
void ResetBits(CabacEngine* engine);
uint32_t GetMsbP1Idx(uint32_t x);
// Binds state for estimation (no byte output).
void BindEstimation(CtuEncodeContext* ctu, EbacState* state);
// distortion + (lambda x bits + 0x8000) >> 16, 64-bit.
inline uint64_t RdCost(uint64_t distortion, uint64_t lambda, uint64_t bits) {
  return distortion + ((lambda * bits + 32768) >> 16);
}

// Intra estimates on the working state (curEngine).
uint32_t EstimateEncodeIntraBitsQTRd(CtuEncodeContext* ctu, CuContext* cu, int32_t part,
                                     bool chroma);
uint32_t EstimateEncodeIntraPredAndCoeffBitsQTRd(CtuEncodeContext* ctu, CuContext* cu,
                                                 uint32_t neighbourSkips);
uint32_t EstimateEncodeIntraModeBitsRd(CtuEncodeContext* ctu, CuContext* cu, uint32_t mode,
                                       int32_t part);
// Inter estimates on the given state.
uint32_t EstimateEncodeInterCuBitsRd(CtuEncodeContext* ctu, EbacState* state, CuContext* cu);
uint32_t EstimateEncodeInterCuBitsZeroRd(CtuEncodeContext* ctu, EbacState* state, CuContext* cu,
                                         uint32_t* bitsAfterSkip);
// SAO: the syntax on the given state, and closed forms (no state change).
uint32_t CodeSaoOffsetRd(CtuEncodeContext* ctu, int32_t comp, EbacState* state);
uint32_t CodeSaoMergeRd(CtuEncodeContext* ctu, uint32_t flag, EbacState* state);
uint32_t EstimateEncodeSaoOffsetEoBitsRd(const int32_t* offsets, int32_t comp,
                                         const EbacState* state);
uint32_t EstimateEncodeSaoOffsetBoBitsRd(const int32_t* offsets, int32_t comp,
                                         const EbacState* state);
// Adds the lambda-weighted cost of split_cu_flag at depth to the CU's cost.
void AddSplitCost(CtuEncodeContext* ctu, EbacState* state, CuContext* cu, int32_t depth);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_EBAC_RDO_H

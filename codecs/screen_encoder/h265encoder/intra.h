// Intra decisions of a CU: the reference samples (substitution and
// smoothing of H.265 8.4.4.2), the most probable modes, a rough stage that
// rates candidate modes by SATD or SAD plus the square-root lambda times
// their bits, and a fine stage that codes the residual of the chosen mode
// and rates it by squared error plus lambda times the estimated bits. Chroma
// always takes the luma mode (the derived mode).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_INTRA_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_INTRA_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The working estimation state of the intra candidate of a depth.
constexpr int32_t kWorkEngine = 4;

// Reference arrays of a CU: element -1 is the corner.
inline uint8_t* RefTop(uint8_t* array) { return array + kRefPad + 1; }

void DoIntraPredict(CtuEncodeContext* ctu, int32_t depth, int32_t partMode, int32_t zpos);
void DoIntraLumaDCandMpmPredict(CtuEncodeContext* ctu, int32_t depth, int32_t partMode,
                                int32_t zpos);
void IntraLumaAngModeSatd(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void IntraMpmModeSatd(CtuEncodeContext* ctu, CuContext* cu, int32_t pu, const uint8_t* modes);
void GetIntraMpmCands(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void IntraLumaRdo(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
void IntraChromaRdo(CtuEncodeContext* ctu, CuContext* cu);
void DoIntraChromaPredict(CtuEncodeContext* ctu, CuContext* cu, int32_t depth);
int32_t JudgeDoIntraOrInter(CtuEncodeContext* ctu, int32_t depthFlag, bool intraOnly);
int32_t JudgeDoLastIntraOrInter(CtuEncodeContext* ctu, int32_t depthFlag, bool intraOnly);
int32_t LumaRdoJudgeSkipChroma(CtuEncodeContext* ctu, int32_t depth);
// One prediction through the intra kernels (luma or chroma of size n).
void PredIntraPixel(int32_t mode, int32_t n, uint8_t* dst, uint32_t stride, uint8_t* top,
                    uint8_t* left, bool chroma);
// The references of luma PU pu: filled, copied and smoothed.
void FillAndFilterIntraLumaRefPixel(CtuEncodeContext* ctu, CuContext* cu, int32_t pu);
// The references of both chroma planes of the whole CU.
void FillIntraChromaRefPixel(CtuEncodeContext* ctu, CuContext* cu);
// Whether mode uses the smoothed references at luma size n.
bool IntraFilterOn(int32_t mode, int32_t n);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_INTRA_H

// Palette mode: a CU of 8x8 to 32x32 samples coded as a short list of
// colours and, per sample, an index into it (or a quantised escape value),
// the indices sent as runs along a snake (traverse) scan. This unit holds the
// palette decision of a CU (colour clustering, index map, scan direction,
// runs, reconstruction and cost) and the palette_coding syntax. An 8x8 or
// 16x16 CU inside a palette CU just derived takes over that CU's map
// instead of clustering (scc_pal_reuse.h).
//
// The palette predictor - the colours of recent palette CUs - lives in the
// row context and changes only when a palette CU is written to the stream,
// so it always equals the decoder's; the syntax writer matches the CU's
// colours against it at that moment and reorders the palette to reuse them.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

constexpr int32_t kPaletteMaxSize = 63;            // palette_max_size
constexpr int32_t kPaletteMaxPredictorSize = 128;  // palette_max_size + delta_palette_max_predictor_size
constexpr int32_t kPaletteMaxClusters = 125;

// Evaluates palette mode for the 2Nx2N CU at (depth, zpos) and adopts it as
// the depth's best when it is cheaper. Answers 0 when a palette was costed,
// -1 when none could be built (too many colours, or a CU of another size).
int32_t DoPaletteMode(CtuEncodeContext* ctu, int32_t depth, int32_t zpos);

// The palette CU's syntax after pred_mode_flag, starting with
// palette_mode_flag. Outside estimation it also updates the row's palette
// predictor as a decoder does.
void CabacCuSccPLT(CtuEncodeContext* ctu, CuContext* cu);

// Binarisations of the palette syntax, shared with the tests.
void WriteTruncBinCode(CtuEncodeContext* ctu, uint32_t value, uint32_t n);
// palette_run_prefix and palette_run_suffix of run r with maximum maxRun;
// ctxInc gives the context increment of prefix bins 0 to 4.
void WriteTruncMsbP1RefinementBits(CtuEncodeContext* ctu, uint32_t r, int32_t ctxBase, uint32_t maxRun,
                                   const uint8_t ctxInc[5]);

// Escape quantisation of one sample at QP qp, and its reconstruction; the
// level is kept to 8 bits, as a decoder keeps it.
uint8_t QuantizeEscape(int32_t sample, int32_t qp);
uint8_t ReconstructEscape(int32_t level, int32_t qp);

// Run structure of a map in traverse scan order (n x n, map order): fills
// runCopy and runLength at each run start, answers the sum of run lengths.
int32_t BuildPaletteRuns(const int16_t* map, int32_t n, uint8_t* runCopy, uint16_t* runLength);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SCC_PAL_H

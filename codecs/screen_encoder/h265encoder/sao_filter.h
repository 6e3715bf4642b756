// The per-CTU SAO step of the row encoder, after the CTU has been coded and
// deblocked: decide the CTU's parameters (sao_decision.h), apply SAO to the
// CTUs around it whose neighbourhood is now final, and keep the parameters
// in the picture's saoCtuParam array for later merges.
//
// Filtering reads the deblocked picture (recBeforeSAO, a separate copy) and
// writes the final reconstruction, so neighbouring samples are always the
// unfiltered ones. A CTU is filtered once its right and lower neighbours are
// deblocked: the CTU above-left by each CTU, the CTU above by the last CTU
// of a row, the CTU to the left by each CTU of the last row, and the last
// CTU by itself.
//
// Threads: runs on the CTU's row thread; the CTUs it filters belong to this
// row or the row above, which the wavefront order has finished; it writes
// only their area of the final reconstruction.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_SAO_FILTER_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_SAO_FILTER_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The encoder codes SAO whenever its parameters ask for it.
constexpr bool kSaoAvailable = true;

// One component block handed to the SAO kernels.
struct SaoBlock {
  uint8_t leftEdge;   // 1 on the picture's left border
  uint8_t topEdge;    // 1 on the top border
  int32_t rightEdge;  // -1 when the CTU reaches the right border, else 0
  int32_t bottomEdge; // -1 when it reaches the bottom border
  uint8_t width;      // clipped at the picture border
  uint8_t height;
  int32_t fullSize;   // the component's CTU size (64 or 32)
  int32_t srcStride;
  int32_t dstStride;
  const uint8_t* src;
  uint8_t* dst;
};

// Decides, filters what is ready, stores the parameters. Answers QZE_OK.
int32_t SampleAdaptiveOffsetCtu(CtuEncodeContext* ctu);
// Filters the three components of the CTU at sample position (x, y).
void ApplySaoToCtu(CtuEncodeContext* ctu, const SaoCtuParam* params, int32_t x, int32_t y);
// Applies one type (-1 off, 0..3 edge classes, 4 band) to one block.
void ProcessSaoType(int32_t type, const SaoBlock& block, const int8_t* table);
// Copies the picture-border rows and columns that edge offsets leave alone.
void ProcessSaoInCTUEdge(const SaoBlock& block);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_SAO_FILTER_H

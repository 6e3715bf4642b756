// The static-neighbourhood flags of a CTU in a P picture: what the block
// classification decided for the CTU before rate control (active: changed
// enough to be searched fully; static: all sixteen 16x16 blocks unchanged)
// and whether its whole neighbourhood is static. The P-picture searches read
// them to leave out the screen-content trials (block copy, palette) where
// nothing new can be found.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_CTU_TYPE_FLAGS_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_CTU_TYPE_FLAGS_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// Sets ctuTypeIs1/2/3 and allStaticNeighbourhood of the CTU at ctu->ctuAddr
// (position fields already set); all four are 0 in intra pictures and when
// the picture analysis did not run.
void InitCtuTypeFlags(CtuEncodeContext* ctu);

// Whether the CTU's node searches skip the block-copy and palette trials:
// an active CTU (its changes are motion, searched by the inter modes) or a
// static one (nothing changed).
inline bool CtuSkipsSccTrials(const CtuEncodeContext* ctu) {
  return ctu->ctuTypeIs1 != 0 || ctu->ctuTypeIs3 != 0;
}

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_CTU_TYPE_FLAGS_H

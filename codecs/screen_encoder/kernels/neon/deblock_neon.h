// NEON versions of the screen encoder's deblocking edge filters (8-bit
// samples, boundary parameters already derived by the caller).
//
// Only the chroma horizontal-edge kernel sits in the vector row of its
// table. The luma kernels use beta[0] for both 4-line segments and ignore
// the keep-a-side flags, and the chroma vertical kernel ignores the per-side
// enables: they give the plain kernels' result only for edges on which both
// sides are filtered with one beta, so the vector row keeps the plain
// kernels in those slots. They are exported for callers that know that.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_NEON_DEBLOCK_NEON_H
#define CODECS_SCREEN_ENCODER_KERNELS_NEON_DEBLOCK_NEON_H

#include <cstdint>

namespace qze {

// pix points at q0 of line 0; beta[0] and tc[0..1] are read, the flags not.
// The vertical-edge kernel writes p3..q3 of the 8 lines, the horizontal one
// the rows p2..q2 (unchanged samples are stored back as they were).
void DeblockingFilterLumaVer8x8NeonAArch64(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                           const int32_t* tc, const int32_t* noFilterP,
                                           const int32_t* noFilterQ);
void DeblockingFilterLumaHor8x8NeonAArch64(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                           const int32_t* tc, const int32_t* noFilterP,
                                           const int32_t* noFilterQ);
// Filters p0 and q0 of the 4 lines whatever filterP and filterQ say.
void DeblockingFilterChromaVer4x4NeonAArch64(uint8_t* pix, int32_t stride, int32_t tc,
                                             uint8_t filterP, uint8_t filterQ);
// Writes the p0 row when filterP is non-zero and the q0 row when filterQ is;
// nothing when tc is not positive.
void DeblockingFilterChromaHor4x4NeonAArch64(uint8_t* pix, int32_t stride, int32_t tc,
                                             uint8_t filterP, uint8_t filterQ);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_NEON_DEBLOCK_NEON_H

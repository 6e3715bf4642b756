// The H.265 deblocking filter of the encoder's reconstruction, run CTU by
// CTU inside the row loop, right after the CTU's search and before its SAO
// and entropy coding.
//
// DeblockingFilterCtu derives the boundary strengths of the CTU's edges from
// its coded CUs (CU, transform and prediction block boundaries on the 8x8
// grid) and filters in three passes: the CTU's vertical edges, then the
// horizontal edges of the last eight columns of the CTU to the left (their
// samples are final only once this CTU's first vertical edge has been
// filtered), then the CTU's own horizontal edges except its last eight
// columns (all of them for the last CTU of a row). Every sample so gets the
// standard's result (all vertical edges before any horizontal edge that
// reads the same samples) while the picture is still being coded.
//
// What is filtered is the copy of the reconstruction made after the search
// (recBeforeSAO when the CTU has SAO, else the picture's final
// reconstruction); recBeforeLF, which intra prediction and intra block copy
// read, is never touched, so both always see pre-loop-filter samples.
//
// Palette CUs keep their samples: an edge between two palette CUs is not
// filtered, and an edge between a palette CU and another CU is filtered on
// the other side only.
//
// Threads: runs on the CTU's row thread. It writes the CTU, up to three
// sample columns of the CTU to the left (same row, finished) and up to three
// sample rows of the CTUs above (finished: the row above leads by two CTUs).
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_DEBLOCKING_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_DEBLOCKING_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// The encoder deblocks whenever its parameters ask for it.
constexpr bool kDeblockingAvailable = true;

// Filter parameters of one 8-sample luma edge (two 4-sample segments) and
// of the 4-sample chroma edge next to it.
struct EdgeFilterParams {
  uint32_t beta[2];
  int32_t tc[2];
  int32_t noFilterP[2];
  int32_t noFilterQ[2];
  int32_t chromaTc;
  uint8_t chromaFilterP;
  uint8_t chromaFilterQ;
};

// Deblocks the CTU (see above). Answers QZE_OK; does nothing when the slice
// disables deblocking.
int32_t DeblockingFilterCtu(CtuEncodeContext* ctu);

// Fills the CTU's boundary-strength maps (bsVer: edge left of each 4x4 unit,
// bsHor: edge on top of it; 256 entries each in raster order; 0, 1 or 2)
// from its coded CUs and the picture's per-unit maps.
void DeriveBoundaryStrengthCtu(CtuEncodeContext* ctu, uint8_t* bsVer, uint8_t* bsHor);

// The three filter passes.
void EdgeFilterLumaChromaVer(CtuEncodeContext* ctu, const uint8_t* bsVer, EdgeFilterParams* params);
void EdgeFilterLumaChromaHorFirstRow(CtuEncodeContext* ctu, const uint8_t* bsHorLeft,
                                     EdgeFilterParams* params);
void EdgeFilterLumaChromaHor(CtuEncodeContext* ctu, const uint8_t* bsHor, EdgeFilterParams* params);

// The standard's threshold tables at an index already clipped to the table
// (beta: 0..51, tc: 0..53), and the 4:2:0 chroma QP of a luma QP index.
uint32_t DeblockBeta(int32_t q);
int32_t DeblockTc(int32_t q);
int32_t DeblockChromaQp(int32_t qpi);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_DEBLOCKING_H

// Motion vector prediction of inter PUs of P pictures: the neighbours a
// decoder may look at (position availability in decoding order, inter
// neighbours only), the collocated (temporal) vector with its POC-distance
// scaling, and the two-entry AMVP list of list 0 for a reference index,
// built exactly as a decoder builds it so that the coded difference lands
// on the searched vector.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_INTER_AMVP_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_INTER_AMVP_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

// POC of list-0 reference refIdx (the current POC when it names the
// picture being coded); 0 for an index that names no picture.
int32_t RefPocOf(const CtuEncodeContext* ctu, int32_t refIdx);
// Whether list-0 reference refIdx is a long-term picture (the picture being
// coded counts as one).
bool RefIsLongTerm(const CtuEncodeContext* ctu, int32_t refIdx);

// The motion stored for the 4x4 unit at picture position (x, y) of a picture.
const MvField* MotionAtPos(const CtuEncodeContext* ctu, const RecFrameBuffer* pic, int32_t x,
                           int32_t y);
// The inter neighbour at (xNb, yNb) of the PU (x, y, w, h) of a 2Nx2N CU, or
// null when it is outside the picture or slice, not yet coded, or not inter.
const MvField* InterNeighbour(const CtuEncodeContext* ctu, const CuContext* cu, int32_t xNb,
                              int32_t yNb);

// POC-distance scaling of a vector (td: distance of the vector's own
// reference, tb: distance of the target), both clipped to [-128, 127].
int32_t ScaleMvByDistance(int32_t mv, int32_t td, int32_t tb);

// The collocated vector for list-0 reference refIdx of the PU (bottom-right
// position first, then the centre); false when temporal prediction is off,
// the positions give nothing usable, or the picture is intra.
bool GetTemporalMv(const CtuEncodeContext* ctu, int32_t xPb, int32_t yPb, int32_t w, int32_t h,
                   int32_t refIdx, int32_t* mv);

// The two AMVP candidates of list 0 for reference index refIdx of the
// CU's only PU.
void GetAmvpCands(const CtuEncodeContext* ctu, const CuContext* cu, int32_t refIdx,
                  int32_t cands[2]);

// Signed Exp-Golomb length of one vector-difference component, the value
// GetComponentBits(v, 0) of the depth decisions gives: the code number c
// (2v, or 1 - 2v for v < 1) takes 2 floor(log2 c) + 1 bits. Closed form
// and inline: the integer search asks it for every candidate.
inline uint32_t MvdComponentBits(int32_t v) {
  const uint32_t c = v < 1 ? static_cast<uint32_t>(1 - 2 * static_cast<int64_t>(v))
                           : static_cast<uint32_t>(2 * static_cast<int64_t>(v));
  return 1u + 2u * static_cast<uint32_t>(31 - __builtin_clz(c | 1u));
}

// Bits of the difference of two packed vectors (the length of each
// component) plus one.
inline uint32_t MvdBits(int32_t mv, int32_t mvp) {
  return MvdComponentBits(MvX(mv) - MvX(mvp)) + MvdComponentBits(MvY(mv) - MvY(mvp)) + 1;
}

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_INTER_AMVP_H

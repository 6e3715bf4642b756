// Uni-directional motion compensation of inter PUs: one reference picture
// and one vector per PU. Luma goes through the 8-tap interpolation kernels,
// 4:2:0 chroma through the 4-tap kernels with the same vector read in
// eighth samples. The vector helpers (packed x low 16 bits, y high 16 bits,
// quarter samples) and the limits that keep a predicted block inside the
// padded reference live here too, since every inter stage needs them.
#ifndef CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_COMPENSATION_H
#define CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_COMPENSATION_H

#include <cstdint>

#include "codecs/screen_encoder/h265encoder/enc_types.h"

namespace qze {

inline int32_t PackMv(int32_t x, int32_t y) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                              static_cast<uint16_t>(x));
}

// Samples a predicted block may lie outside the picture: the margin of the
// padded reference less the 8-tap filter's reach beyond a block and room.
constexpr int32_t kMvReach = kPicMargin - 8;

// Vector limits (quarter samples) of a w x h block at picture position
// (x, y): the block with its interpolation taps stays inside the margins
// of the padded reference.
struct MvLimits {
  int32_t minX, maxX, minY, maxY;
};
MvLimits GetMvLimits(const CtuEncodeContext* ctu, int32_t x, int32_t y, int32_t w, int32_t h);
inline bool MvInside(const MvLimits& l, int32_t mv) {
  const int32_t x = MvX(mv);
  const int32_t y = MvY(mv);
  return x >= l.minX && x <= l.maxX && y >= l.minY && y <= l.maxY;
}
// Clamps each component, the maximum first.
int32_t ClampMv(const MvLimits& l, int32_t mv);

// The planes of list-0 reference refIdx (the picture being coded when the
// index names it), or false when the index names no picture.
struct RefPlanes {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t strideY;
  int32_t strideC;
};
bool GetRefPlanes(const CtuEncodeContext* ctu, int32_t refIdx, RefPlanes* out);

// One luma block: ref points at the block's co-located sample, mv in
// quarter samples. Uses the given kernel row.
void PredInterLuma(uint32_t row, const uint8_t* ref, int32_t refStride, uint8_t* dst,
                   int32_t dstStride, int32_t sizeIdx, int32_t w, int32_t h, int32_t mv);
// Luma with the 4-tap chroma filter at twice the quarter-sample fraction.
void PredInterLumaWithChromaTaps(uint32_t row, const uint8_t* ref, int32_t refStride,
                                 uint8_t* dst, int32_t dstStride, int32_t sizeIdx, int32_t w,
                                 int32_t h, int32_t mv);
// One chroma block; mv read in eighth samples.
void PredInterChroma(uint32_t row, const uint8_t* ref, int32_t refStride, uint8_t* dst,
                     int32_t dstStride, int32_t sizeIdx, int32_t w, int32_t h, int32_t mv);

// The whole 2Nx2N CU predicted from motion (list 0): luma into dstY
// (stride = CU width), Cb then Cr into dstU / dstV (stride = chroma
// width). The vector must lie inside the CU's limits; false (nothing
// written) when the reference index names no picture.
bool CompensationY(const CtuEncodeContext* ctu, const CuContext* cu, const MvField& motion,
                   uint8_t* dstY);
bool CompensationC(const CtuEncodeContext* ctu, const CuContext* cu, const MvField& motion,
                   uint8_t* dstU, uint8_t* dstV);

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_H265ENCODER_MOTION_COMPENSATION_H

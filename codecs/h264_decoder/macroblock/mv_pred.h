// Motion-vector prediction of P macroblocks from the neighbour caches:
// the median rule with the 16x8 and 8x16 shortcuts, and the P_Skip vector.
// References in the cache: -2 not available, -1 intra.
#ifndef CODECS_H264_DECODER_MACROBLOCK_MV_PRED_H
#define CODECS_H264_DECODER_MACROBLOCK_MV_PRED_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_types.h"

namespace qz264d {

// Shapes of get_mvp.
constexpr int32_t kShape16x8 = 6;
constexpr int32_t kShape8x16 = 7;
constexpr int32_t kShapeGeneral = 8;

inline int32_t Median3(int32_t a, int32_t b, int32_t c) {
  const int32_t lo = a < b ? a : b;
  const int32_t hi = a < b ? b : a;
  return c < lo ? lo : (c > hi ? hi : c);
}

// Predicted vector of the partition whose top-left 4x4 block sits at cache
// index `idx` and which is `width4` blocks wide.
inline void get_mvp(const MbContext* mb, int32_t ref, int32_t width4, int32_t idx, int32_t shape,
                    int16_t* out) {
  const int32_t ia = idx - 1;
  const int32_t ib = idx - 16;
  int32_t ic = idx - 16 + width4;
  if (mb->ref_cache[ic] == kCacheRefUnavailable) {
    ic = idx - 17;
  }
  const int32_t ra = mb->ref_cache[ia];
  const int32_t rb = mb->ref_cache[ib];
  const int32_t rc = mb->ref_cache[ic];
  const int16_t* a = mb->mv_cache[ia];
  const int16_t* b = mb->mv_cache[ib];
  const int16_t* c = mb->mv_cache[ic];
  const int16_t* pick = nullptr;
  if (shape == kShape8x16) {
    if (idx == 24 ? ra == ref : rc == ref) {
      pick = idx == 24 ? a : c;
    }
  } else if (shape == kShape16x8) {
    if (idx == 24 ? rb == ref : ra == ref) {
      pick = idx == 24 ? b : a;
    }
  }
  if (pick == nullptr) {
    const int32_t matches = (ra == ref) + (rb == ref) + (rc == ref);
    if (matches == 1) {
      pick = ra == ref ? a : (rb == ref ? b : c);
    } else if (rb == kCacheRefUnavailable && rc == kCacheRefUnavailable &&
               ra != kCacheRefUnavailable) {
      pick = a;
    }
  }
  if (pick != nullptr) {
    out[0] = pick[0];
    out[1] = pick[1];
    return;
  }
  out[0] = static_cast<int16_t>(Median3(a[0], b[0], c[0]));
  out[1] = static_cast<int16_t>(Median3(a[1], b[1], c[1]));
}

inline void get_16x16_mvp(const MbContext* mb, int32_t ref, int16_t* out) {
  get_mvp(mb, ref, 4, 24, kShapeGeneral, out);
}

// The P_Skip vector: zero at a slice or picture edge, or next to a
// neighbour that predicts from reference 0 without motion.
inline void skip_mv(const MbContext* mb, int16_t* out) {
  const int32_t ra = mb->ref_cache[23];
  const int32_t rb = mb->ref_cache[8];
  const int16_t* a = mb->mv_cache[23];
  const int16_t* b = mb->mv_cache[8];
  if (ra == kCacheRefUnavailable || rb == kCacheRefUnavailable ||
      (ra == 0 && a[0] == 0 && a[1] == 0) || (rb == 0 && b[0] == 0 && b[1] == 0)) {
    out[0] = 0;
    out[1] = 0;
    return;
  }
  get_16x16_mvp(mb, 0, out);
}

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_MV_PRED_H

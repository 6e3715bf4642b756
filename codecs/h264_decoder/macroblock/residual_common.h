// Helpers shared by the CAVLC and CABAC residual readers.
#ifndef CODECS_H264_DECODER_MACROBLOCK_RESIDUAL_COMMON_H
#define CODECS_H264_DECODER_MACROBLOCK_RESIDUAL_COMMON_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_types.h"

namespace qz264d {

// Levels of a valid stream fit 16 bits; a corrupt one is saturated.
inline int16_t saturate_level(int64_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}

// (level x scale + 32) >> 6 in 64 bits, saturated to 16 bits.
inline int16_t dequant_level(int32_t level, uint32_t scale) {
  return saturate_level((static_cast<int64_t>(level) * scale + 32) >> 6);
}

// The current macroblock's luma and chroma count entries of the cache.
inline void clear_current_counts(MbContext* mb) {
  for (int32_t k = 0; k < 16; ++k) {
    mb->nnz_cache[kScan4x4Cache[k]] = 0;
  }
  static const uint8_t kChroma[8] = {20, 21, 36, 37, 68, 69, 84, 85};
  for (uint8_t idx : kChroma) {
    mb->nnz_cache[idx] = 0;
  }
}

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_MACROBLOCK_RESIDUAL_COMMON_H

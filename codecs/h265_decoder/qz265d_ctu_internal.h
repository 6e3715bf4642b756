// Shorthands of the CTU layer's source files: the active parameter sets of a
// decoding context and the addressing of the per-picture maps. Not for use
// outside the decoder.
#ifndef CODECS_H265_DECODER_QZ265D_CTU_INTERNAL_H
#define CODECS_H265_DECODER_QZ265D_CTU_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "codecs/h265_decoder/qz265d_dec_obj.h"
#include "codecs/h265_decoder/kernels/qz265d_kernel_util.h"

namespace qz265d {

inline const QZ265D_SPS* Sps(const QZ265D_DecCtx* ctx) { return ctx->dec->curSps; }
inline const QZ265D_PPS* Pps(const QZ265D_DecCtx* ctx) { return ctx->dec->curPps; }
inline const QZ265D_SliceHeader* Slice(const QZ265D_DecCtx* ctx) { return ctx->slice; }
inline const QZ265D_RefPicList* RefList(const QZ265D_DecCtx* ctx, int32_t list) { return &ctx->refLists[list]; }
inline const QZ265D_PicGeometry* Geo(const QZ265D_DecCtx* ctx) { return &ctx->dec->geometry; }
inline QZ265D_WorkBuffers* Work(const QZ265D_DecCtx* ctx) { return &ctx->dec->work; }
// The decoder's stages name the shared clip through this namespace.
using ::Clip3;

// Maps of minimum coding blocks (depth, skip, QP).
inline size_t MinCbIndex(const QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  const int32_t log2 = static_cast<int32_t>(Sps(ctx)->MinCbLog2SizeY);
  return static_cast<size_t>(y >> log2) * static_cast<size_t>(Geo(ctx)->PicWidthInMinCbsY) +
         static_cast<size_t>(x >> log2);
}
// Maps of 4x4 luma blocks (intra mode, coded block, motion index).
inline size_t Unit4Index(const QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return static_cast<size_t>(y >> 2) * static_cast<size_t>(Geo(ctx)->widthIn4x4) + static_cast<size_t>(x >> 2);
}
// Maps of 8x8 luma blocks (lossless, palette).
inline size_t Unit8Index(const QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return static_cast<size_t>(y >> 3) * static_cast<size_t>(Geo(ctx)->widthIn8x8) + static_cast<size_t>(x >> 3);
}
inline uint8_t IntraModeAt(const QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return Work(ctx)->intraModeMap[Unit4Index(ctx, x, y)];
}

// Sets a rectangle of a byte map (in its units) to a value.
inline void FillMap(uint8_t* map, int32_t stride, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
  for (int32_t j = 0; j < h; ++j) {
    uint8_t* row = map + static_cast<ptrdiff_t>(y + j) * stride + x;
    for (int32_t i = 0; i < w; ++i) {
      row[i] = value;
    }
  }
}

inline bool IsPictureInside(const QZ265D_DecCtx* ctx, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < Geo(ctx)->PicWidthInSamplesY && y < Geo(ctx)->PicHeightInSamplesY;
}

}  // namespace qz265d

#endif  // CODECS_H265_DECODER_QZ265D_CTU_INTERNAL_H

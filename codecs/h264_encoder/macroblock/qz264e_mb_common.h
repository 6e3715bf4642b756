// Small helpers of the macroblock coders: block positions inside the
// macroblock buffers, and the DC forms of the quantiser rows.
#ifndef CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_COMMON_H
#define CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_COMMON_H

#include <cstdint>

#include "codecs/h264_encoder/interface/qz264e_context.h"
#include "codecs/h264_encoder/kernels/qz264e_quant.h"

namespace qz264e {

// Column and row (in 4x4 blocks) of luma block b in the standard's order.
inline int32_t Block4x4X(int32_t b) { return ((b >> 2) & 1) * 2 + (b & 1); }
inline int32_t Block4x4Y(int32_t b) { return ((b >> 3) & 1) * 2 + ((b >> 1) & 1); }
// Offsets of luma block b in the reconstruction (stride 32) and the source
// (stride 16).
inline int32_t BlockOffset4x4(int32_t b) { return 4 * Block4x4Y(b) * FDEC_STRIDE + 4 * Block4x4X(b); }
inline int32_t BlockOffset8x8(int32_t b) { return 8 * (b >> 1) * FDEC_STRIDE + 8 * (b & 1); }
inline int32_t FencOffset4x4(int32_t b) { return 4 * Block4x4Y(b) * FENC_STRIDE + 4 * Block4x4X(b); }
inline int32_t FencOffset8x8(int32_t b) { return 8 * (b >> 1) * FENC_STRIDE + 8 * (b & 1); }

// The DC quantisers use entry 0 of the category's row: the multiplier
// halved, the rounding offset doubled (within 16 bits).
inline int32_t DcMf(const QZ264ENCODER* enc, int32_t cat, int32_t qp) { return enc->stQuant.pMf4[cat][qp][0] >> 1; }
inline int32_t DcBias(const QZ264ENCODER* enc, int32_t cat, int32_t qp) {
  return (enc->stQuant.pBias4[cat][qp][0] & 0x7FFF) << 1;
}

// Coded-block word bits of the chroma DC levels (CABAC's neighbour view).
inline int32_t ChromaDcBits(const QZ264ENCODER* enc) {
  int32_t bits = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (enc->aLevels[LEVEL_CB_DC + i] != 0) bits |= CBP_CB_DC;
    if (enc->aLevels[LEVEL_CR_DC + i] != 0) bits |= CBP_CR_DC;
  }
  return bits;
}

// The reconstruction buffer position of luma block b (4x4 or 8x8).
inline uint8_t* Rec4x4(QZ264ENCODER* enc, int32_t b) { return enc->stMbBuf.aFdec + FDEC_Y + BlockOffset4x4(b); }
inline uint8_t* Rec8x8(QZ264ENCODER* enc, int32_t b) { return enc->stMbBuf.aFdec + FDEC_Y + BlockOffset8x8(b); }

// Where the top row of a 4x4 block exists but its top-right samples do not,
// the standard predicts from copies of the top row's last sample.
inline void SubstituteTopRight4x4(QZ264ENCODER* enc, int32_t b) {
  const uint8_t mask = enc->stMb.aIntraMask4x4[b];
  if ((mask & MB_TOP) == 0 || (mask & MB_TOPRIGHT) != 0) return;
  uint8_t* top = Rec4x4(enc, b) - FDEC_STRIDE;
  for (int32_t i = 4; i < 8; ++i) top[i] = top[3];
}

// Predicts 4x4 block b with internal mode `mode` in place.
inline void PredictI4x4(QZ264ENCODER* enc, int32_t b, int32_t mode) {
  SubstituteTopRight4x4(enc, b);
  enc->stKernel.predict.predict_4x4[mode](Rec4x4(enc, b));
}

// Builds the filtered edge of 8x8 block b (the parts `filters` selects).
inline void Edge8x8(QZ264ENCODER* enc, int32_t b, int32_t filters) {
  enc->stKernel.predict.predict_8x8_filter(Rec8x8(enc, b), enc->stMbBuf.aEdge, enc->stMb.aIntraMask8x8[b], filters);
}

inline void PredictI8x8(QZ264ENCODER* enc, int32_t b, int32_t mode) {
  enc->stKernel.predict.predict_8x8[mode](Rec8x8(enc, b), enc->stMbBuf.aEdge);
}

// The four luma count rows of the cache (rows of 8, luma at columns 4-7).
inline uint8_t* NnzRow(QZ264ENCODER* enc, int32_t r) { return enc->stCache.aNonZeroCount + 20 + 8 * r; }

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_COMMON_H

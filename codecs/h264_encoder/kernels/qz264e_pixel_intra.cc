// The intra three-mode cost kernels: vertical, horizontal and DC predictions
// of one block, each scored against the source block.
#include "codecs/h264_encoder/kernels/qz264e_pixel.h"
#include "codecs/h264_encoder/kernels/qz264e_predict.h"

namespace qz264e {

// Each predictor overwrites the same 16x16 area of fdec, so a mode has to be scored before the
// next one is written. The neighbours lie outside that area and stay intact, so all three modes
// see the same edges. On return fdec holds the DC prediction, not the cheapest one.
void IPredict_V_H_DC_SATD_16x16_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredI16x16V(fdec);
  res[0] = QZ264E_SATD4_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI16x16H(fdec);
  res[1] = QZ264E_SATD4_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI16x16DC(fdec);
  res[2] = QZ264E_SATD4_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
}

// Same sequence with SAD, which sums absolute differences directly and skips the transform that
// SATD applies first.
void IPredict_V_H_DC_SAD_16x16_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredI16x16V(fdec);
  res[0] = QZ264E_SAD_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI16x16H(fdec);
  res[1] = QZ264E_SAD_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI16x16DC(fdec);
  res[2] = QZ264E_SAD_16x16(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
}

// The neighbours come from edge, which must already hold the filtered samples, so the prediction
// can go to a local buffer. The buffer keeps FDEC_STRIDE as its row pitch because the predictors
// step by it.
void IPredict_V_H_DC_SATD_8x8_M3(const uint8_t* fenc, uint8_t* edge, int32_t res[3]) {
  uint8_t pred[8 * FDEC_STRIDE];
  QZ264E_predict_8x8_v_c(pred, edge);
  res[0] = Satd8Blocks(fenc, pred, 8, 8, FENC_STRIDE, FDEC_STRIDE);
  QZ264E_predict_8x8_h_c(pred, edge);
  res[1] = Satd8Blocks(fenc, pred, 8, 8, FENC_STRIDE, FDEC_STRIDE);
  QZ264E_predict_8x8_dc_c(pred, edge);
  res[2] = Satd8Blocks(fenc, pred, 8, 8, FENC_STRIDE, FDEC_STRIDE);
}

void IPredict_V_H_DC_SAD_8x8_M3(const uint8_t* fenc, uint8_t* edge, int32_t res[3]) {
  uint8_t pred[8 * FDEC_STRIDE] = {};
  QZ264E_predict_8x8_v_c(pred, edge);
  res[0] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, pred, FDEC_STRIDE);
  QZ264E_predict_8x8_h_c(pred, edge);
  res[1] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, pred, FDEC_STRIDE);
  QZ264E_predict_8x8_dc_c(pred, edge);
  res[2] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, pred, FDEC_STRIDE);
}

// Both the row above and the left column must be valid in fdec, since PredI4x4DC averages all
// eight samples.
void IPredict_V_H_DC_SATD_4x4_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredI4x4V(fdec);
  res[0] = QZ264E_SATD4_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI4x4H(fdec);
  res[1] = QZ264E_SATD4_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI4x4DC(fdec);
  res[2] = QZ264E_SATD4_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
}

void IPredict_V_H_DC_SAD_4x4_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredI4x4V(fdec);
  res[0] = QZ264E_SAD_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI4x4H(fdec);
  res[1] = QZ264E_SAD_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredI4x4DC(fdec);
  res[2] = QZ264E_SAD_4x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
}

namespace {

// Scores the 8x8 chroma block as an upper and a lower 8x4 half; the second call starts four rows
// down in both buffers.
int32_t ChromaSatd(const uint8_t* fenc, const uint8_t* fdec) {
  return QZ264E_SATD4_8x4(fenc, FENC_STRIDE, fdec, FDEC_STRIDE) +
         QZ264E_SATD4_8x4(fenc + 4 * FENC_STRIDE, FENC_STRIDE, fdec + 4 * FDEC_STRIDE,
                          FDEC_STRIDE);
}

}  // namespace

// Unlike the luma kernels, the results are ordered DC, H, V, which is the standard's numbering of
// the chroma modes. fdec ends up holding the vertical prediction.
void IPredict_V_H_DC_SATD_Chroma_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredChromaDC(fdec);
  res[0] = ChromaSatd(fenc, fdec);
  PredChromaH(fdec);
  res[1] = ChromaSatd(fenc, fdec);
  PredChromaV(fdec);
  res[2] = ChromaSatd(fenc, fdec);
}

// Keeps the DC, H, V order of the SATD variant, so res can be indexed the same way for either
// metric.
void IPredict_V_H_DC_SAD_Chroma_M3(const uint8_t* fenc, uint8_t* fdec, int32_t res[3]) {
  PredChromaDC(fdec);
  res[0] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredChromaH(fdec);
  res[1] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
  PredChromaV(fdec);
  res[2] = QZ264E_SAD_8x8(fenc, FENC_STRIDE, fdec, FDEC_STRIDE);
}

}  // namespace qz264e

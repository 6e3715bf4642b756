// Intra predictors of the H.264 encoder: the plain kernels of the PredictFxn
// group of KernelFxnTable.
//
// Every mode computes exactly the standard's prediction, so that the
// encoder's reconstruction matches a decoder's. The prediction is written in
// place into fdec (stride 32); the neighbours are read from the same buffer:
// the left column at p[32y - 1], the top row at p[x - 32], the top-left
// sample at p[-33]. The 4x4 DDL and VL modes also read the top-right samples
// p[4..7 - 32], which the caller fills (with copies of p[3 - 32] where the
// standard substitutes them). The 8x8 luma modes read the filtered edge array
// that predict_8x8_filter builds (edge[14 - y] the left column, edge[15] the
// corner, edge[16 + x] the top and top-right rows). The DC mode is split into
// four kernels by neighbour availability; the caller picks one.
#ifndef CODECS_H264_ENCODER_KERNELS_QZ264E_PREDICT_H
#define CODECS_H264_ENCODER_KERNELS_QZ264E_PREDICT_H

#include <cstdint>

#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

void PredI16x16V(uint8_t* p);
void PredI16x16H(uint8_t* p);
void PredI16x16DC(uint8_t* p);
void PredI16x16P(uint8_t* p);
void PredI16x16DCLeft(uint8_t* p);
void PredI16x16DCTop(uint8_t* p);
void PredI16x16DC128(uint8_t* p);

void PredI4x4V(uint8_t* p);
void PredI4x4H(uint8_t* p);
void PredI4x4DC(uint8_t* p);
void PredI4x4DDL(uint8_t* p);
void PredI4x4DDR(uint8_t* p);
void PredI4x4VR(uint8_t* p);
void PredI4x4HD(uint8_t* p);
void PredI4x4VL(uint8_t* p);
void PredI4x4HU(uint8_t* p);
void PredI4x4DCLeft(uint8_t* p);
void PredI4x4DCTop(uint8_t* p);
void PredI4x4DC128(uint8_t* p);

// One 8x8 chroma component (Cb or Cr) at a time.
void PredChromaDC(uint8_t* p);
void PredChromaH(uint8_t* p);
void PredChromaV(uint8_t* p);
void PredChromaP(uint8_t* p);
void PredChromaDCLeft(uint8_t* p);
void PredChromaDCTop(uint8_t* p);
void PredChromaDC128(uint8_t* p);

void QZ264E_predict_8x8_v_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_h_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_dc_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_ddl_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_ddr_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_vr_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_hd_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_vl_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_hu_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_dc_left_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_dc_top_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);
void QZ264E_predict_8x8_dc_128_c(uint8_t* p, const uint8_t edge[PRED8x8_EDGE_SIZE]);

// Builds the filtered reference samples of the 8x8 modes. neighbours holds
// MB_TOPLEFT and MB_TOPRIGHT for the corners that exist; filters selects the
// parts to build (PRED_EDGE_LEFT, PRED_EDGE_TOP, PRED_EDGE_TOPRIGHT; the
// top-right row only together with the top row).
void QZ264E_predict_8x8_filter_c(uint8_t* p, uint8_t edge[PRED8x8_EDGE_SIZE],
                                 int32_t neighbours, int32_t filters);

}  // namespace qz264e

#endif  // CODECS_H264_ENCODER_KERNELS_QZ264E_PREDICT_H

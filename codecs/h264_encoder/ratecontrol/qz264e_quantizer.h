// The quantiser set-up: every table that depends only on the QP, built once
// per encoder object when it is created. The forward multipliers and their
// rounding offsets (the dead zones: a third of a step for intra blocks, a
// sixth for inter blocks), the standard's dequantisation scales for flat
// scaling matrices, and the motion-vector cost tables, one per distinct
// lambda, with a pointer per QP to the centre of its table.
//
// Quantiser categories: 0 intra luma, 1 inter luma, 2 intra Cb, 3 inter Cb,
// 4 intra Cr, 5 inter Cr (4x4 tables); 0 intra, 1 inter (8x8 tables).
#ifndef CODECS_H264_ENCODER_RATECONTROL_QZ264E_QUANTIZER_H
#define CODECS_H264_ENCODER_RATECONTROL_QZ264E_QUANTIZER_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

constexpr int32_t QP_MAX = 51;
constexpr int32_t QP_COUNT = 52;
constexpr int32_t QUANT4_CATEGORIES = 6;
constexpr int32_t QUANT8_CATEGORIES = 2;
constexpr int32_t MV_COST_TABLES = 29;
constexpr int32_t MV_COST_RANGE = 8192;  // entries -8192 .. 8192
constexpr int32_t MV_COST_TABLE_SIZE = 2 * MV_COST_RANGE + 1;

enum QuantCategory : int32_t {
  QUANT_INTRA_Y = 0,
  QUANT_INTER_Y = 1,
  QUANT_INTRA_CB = 2,
  QUANT_INTER_CB = 3,
  QUANT_INTRA_CR = 4,
  QUANT_INTER_CR = 5,
};

extern const uint16_t QUANT_4_SCALEING_TABLE[6][3];
extern const uint8_t DEQUANT_4_SCALEING_TABLE[6][3];
extern const uint16_t QUANT_8_SCALEING_TABLE[6][6];
extern const uint8_t DEQUANT_8_SCALEING_TABLE[6][6];
extern const uint8_t QUANT_4_SCAN_TABLE[16];
extern const int32_t iDeadzone[6];
// Lambda by QP, the rank of each QP's lambda among the distinct values, and
// the cost of a zero motion-vector difference.
extern const int32_t QP_LAMBDA_TABLE[QP_COUNT];
extern const uint8_t QP_LAMBDA_TABLE_INDEX[QP_COUNT];
extern const int16_t QP_LAMBDA_FLOAT_TABLE[QP_COUNT];
// QPc by qPI (the standard's chroma QP mapping).
extern const uint8_t CHROMA_QP_TABLE[QP_COUNT];

struct QZ264E_QuantTables {
  int32_t iScalingPreset;  // 0: flat
  uint16_t (*pMf4)[QP_COUNT][16];       // [category][qp][coefficient]
  uint16_t (*pBias4)[QP_COUNT][16];
  int32_t (*pDequant4)[6][16];          // [category][qp % 6][coefficient]
  uint16_t (*pMf8)[QP_COUNT][64];
  uint16_t (*pBias8)[QP_COUNT][64];
  int32_t (*pDequant8)[6][64];
  uint16_t* pMvCost;                    // MV_COST_TABLES tables
  uint16_t* apMvCost[QP_COUNT];         // centre (entry 0) of each QP's table
};

}  // namespace qz264e

// Builds the tables through the encoder object's memory manager. When an
// allocation fails the tables stay unset; the creator sees the manager's
// failure and releases the object.
void QZ264E_InitQuantizer(QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_RATECONTROL_QZ264E_QUANTIZER_H

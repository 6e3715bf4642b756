// The macroblock layer of the encoder: per-macroblock set-up from the
// neighbours (availability, QP bookkeeping, the coding cache, the source
// copy and the reconstructed border), the residual coding and
// reconstruction of intra and inter macroblocks, the write step, and the
// records a coded macroblock leaves for its neighbours and the loop filter.
//
// Buffers of one macroblock: the source copy (luma 16x16 at 0, stride 16; Cb
// at 256 and Cr at 264, 8 samples each per row of 16) and the
// reconstruction (stride 32: the row above at -32 and the column to the left
// at -1 of every block; luma at 64, Cb at 608, Cr at 624).
#ifndef CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_H
#define CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

struct QZ264E_MotionBlock;
struct QZ264E_DecFrame;

enum : int32_t {
  FENC_SIZE = 384,
  FENC_Y = 0,
  FENC_U = 256,
  FENC_V = 264,
  FDEC_SIZE = 864,
  FDEC_Y = 64,
  FDEC_U = 608,
  FDEC_V = 624,
};

// The reconstruction, non-zero rows and luma pattern of the intra 4x4 and
// 8x8 choices, kept by analysis for the macroblock coder.
struct QZ264E_IntraSave {
  alignas(16) uint8_t aRec4x4[16 * 32];
  alignas(16) uint8_t aRec8x8[16 * 32];
  uint32_t aNnz4x4[4];
  uint32_t aNnz8x8[4];
  int32_t iCbp4x4;
  int32_t iCbp8x8;
};

struct QZ264E_MbBuffers {
  alignas(16) uint8_t aFenc[FENC_SIZE];
  alignas(16) uint8_t aFdec[FDEC_SIZE];
  alignas(16) int16_t aDct4[16][16];
  alignas(16) int16_t aDct8[4][64];
  alignas(16) int16_t aDc[16];
  alignas(16) uint8_t aEdge[48];  // the filtered 8x8 edge
  QZ264E_IntraSave stIntraSave;
};

// Neighbour mask of each intra 8x8 mode for the edge filter.
extern const int32_t QZ264E_PredI8x8Neighbors[12];
// Chroma early-termination thresholds by luma QP.
extern const int32_t QZ264_Tab_CHROMA_LAMBDA[82];

}  // namespace qz264e

// Allocates the macroblock row records and points the macroblock state at
// the object's buffers.
void QZ264E_InitMB(QZ264ENCODER* enc);
// Sets up macroblock (x, y) of address idx with QP qp before analysis.
void QZ264E_MBUpdateInfo(QZ264ENCODER* enc, int32_t x, int32_t y, int32_t idx, int32_t qp, int32_t rcQp);
// Loads the reconstructed samples around the macroblock for intra prediction.
void QZ264E_MBUpdateInfo_UpLeftEdge(QZ264ENCODER* enc, int32_t x);
void QZ264E_WriteMb(QZ264ENCODER* enc);
void QZ264E_MBSaveInfo(QZ264ENCODER* enc);
void QZ264E_MBLineUpdate(QZ264ENCODER* enc);
// Makes the current macroblock the first of a new slice with QP qp.
void QZ264E_InvalidLeftMbInfo(QZ264ENCODER* enc, int32_t qp);

// Residual coding and reconstruction (after analysis).
void QZ264E_EncodeMB(QZ264ENCODER* enc);
void QZ264E_EncodeChroma(QZ264ENCODER* enc, int32_t inter);
void QZ264E_EncodePBLumaDct4x4(QZ264ENCODER* enc);
void QZ264E_EncodePBLumaDct8x8(QZ264ENCODER* enc);
void QZ264E_EncodeIntra(QZ264ENCODER* enc);
// One intra block whose prediction is in the reconstruction buffer.
void QZ264E_EncodeI4x4(QZ264ENCODER* enc, int32_t block, int32_t qp);
void QZ264E_EncodeI8x8(QZ264ENCODER* enc, int32_t block, int32_t qp);
// Inter prediction of the macroblock into the reconstruction buffer, from
// its 16x16 motion block (vector and reference planes), luma and chroma.
void QZ264E_MbMcP(QZ264ENCODER* enc);
// Luma prediction of one partition at its vector into dst (stride 32), from
// half-sample planes the search or the probe filled.
void QZ264E_McLuma(const qz264e::QZ264E_MotionBlock* b, uint8_t* dst);
// The same after filling the half samples the vector needs (unless the
// reference's planes are complete).
void QZ264E_McLuma_FQMC(QZ264ENCODER* enc, const qz264e::QZ264E_MotionBlock* b, uint8_t* dst);
// Points the planes of motion block b at reference frame f, at the current
// macroblock's position plus the partition's offsets.
void QZ264E_SetRefPlanes(QZ264ENCODER* enc, qz264e::QZ264E_MotionBlock* b, qz264e::QZ264E_DecFrame* f);
// The P-skip probe: 1 when the macroblock may be coded as P skip at its
// predicted skip vector, 0 otherwise. Leaves the skip prediction in the
// reconstruction buffer (luma always, chroma when the luma test passed).
int32_t QZ264E_ProbeSkipMbP(QZ264ENCODER* enc);
// Whether the skip vector can be used as it stands: inside the clipped
// limits, so that the prediction formed from it is the decoder's.
bool QZ264E_SkipMvUsable(const QZ264ENCODER* enc);

#endif  // CODECS_H264_ENCODER_MACROBLOCK_QZ264E_MB_H

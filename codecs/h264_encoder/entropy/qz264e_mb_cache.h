// What the entropy writers read about a macroblock: its type and partition
// codes, the macroblock state filled by analysis and macroblock coding, the
// per-macroblock information kept for later neighbours, and the neighbour-
// aware cache MbCodingCache holding the current macroblock's entries beside
// those of its left and top neighbours. Also the two save functions that
// copy the analysis's decisions into the cache once the type is known.
//
// Loading the neighbour entries into the cache, filling the information
// arrays and the analysis records belong to the macroblock loop; the grid
// layouts below are what the writers and the save functions expect.
#ifndef CODECS_H264_ENCODER_ENTROPY_QZ264E_MB_CACHE_H
#define CODECS_H264_ENCODER_ENTROPY_QZ264E_MB_CACHE_H

#include <cstdint>

struct QZ264ENCODER;

namespace qz264e {

// Macroblock type codes; -1 marks an unavailable neighbour.
enum MbType : int32_t {
  MB_TYPE_NONE = -1,
  I_4x4 = 0,
  I_8x8 = 1,  // the writers see it as I_4x4 with the 8x8 transform flag
  I_16x16 = 2,
  I_PCM = 3,
  P_L0 = 4,
  P_8x8 = 5,
  P_SKIP = 6,
  B_SKIP = 18,  // only ever met as a neighbour
};

// Partition codes of P_L0 and P_8x8.
enum MbPartition : int32_t {
  D_8x8 = 13,
  D_16x8 = 14,
  D_8x16 = 15,
  D_16x16 = 16,
};

// Availability bits of the macroblock's neighbours.
// Availability bits of the macroblock's neighbours (MB_TOPRIGHT and
// MB_TOPLEFT are in qz264e_kernel_table.h, with the same values here).
enum : int32_t {
  MB_LEFT = 1,
  MB_TOP = 2,
};

// Entry of a neighbour outside the picture or slice in the non-zero grid.
constexpr uint8_t NNZ_UNAVAILABLE = 0x80;

// Internal intra mode numbers to the standard's.
extern const int8_t I4x4_PRED_MODE_TABLE[12];
extern const int8_t I16x16_PRED_MODE_TABLE[7];
extern const int8_t CHROMA_PRED_MODE_TABLE[7];

// Block numbers of the non-zero-count grid: luma 4x4 blocks 0..15 (8x8
// order), chroma AC 16..19 (Cb) and 20..23 (Cr), then the DC blocks.
enum : int32_t {
  BLOCK_LUMA_DC = 24,
  BLOCK_CB_DC = 25,
  BLOCK_CR_DC = 26,
};
// Grid position of each block (rows of 8; left neighbour at -1, top at -8).
extern const uint8_t SCAN[28];
// Intra-mode grid position of each luma 4x4 block (rows of 6; left at -1,
// top at -6).
extern const uint8_t LUMA_SCAN[16];

// Motion-vector grid positions of the four 8x8 blocks (rows of 4; left
// neighbours at 4 and 8, top at 1 and 2).
enum : int32_t {
  MV_POS_0 = 5,
  MV_POS_1 = 6,
  MV_POS_2 = 9,
  MV_POS_3 = 10,
};

// The four neighbours of the P-slice entries (aNbType, aNbRef), and the
// reference index of a neighbour outside the picture or slice.
enum : int32_t {
  NB_TOPLEFT = 0,
  NB_TOP = 1,
  NB_TOPRIGHT = 2,
  NB_LEFT = 3,
  NB_COUNT = 4,
};
constexpr int8_t REF_UNAVAILABLE = -2;
// Motion-vector grid positions of the neighbours' vectors next to the
// macroblock: the top-left's bottom-right, the top's bottom-left, the
// top-right's bottom-left, the left's top-right.
enum : int32_t {
  MV_POS_TOPLEFT = 0,
  MV_POS_TOP = 1,
  MV_POS_TOPRIGHT = 3,
  MV_POS_LEFT = 4,
};

struct MbCodingCache {
  int32_t iTopType;
  int32_t iLeftType;
  // Types (MB_TYPE_NONE when unavailable) and list-0 reference indices
  // (REF_UNAVAILABLE, -1 intra) of the neighbours, by NB_*.
  int32_t aNbType[NB_COUNT];
  int8_t aNbRef[NB_COUNT];
  uint8_t aNonZeroCount[48];
  int8_t aIntraMode[30];
  int8_t iRef;  // the macroblock's list-0 reference index; -1 intra
  int16_t aMv[12][2];
  int16_t aMvd[12][2];
  uint8_t bTopSkip;
  uint8_t bLeftSkip;
};

// Coded-block word bits.
enum : int32_t {
  CBP_LUMA_MASK = 0x0F,
  CBP_CHROMA_SHIFT = 4,
  CBP_LUMA_DC = 0x100,
  CBP_CB_DC = 0x200,
  CBP_CR_DC = 0x400,
};

// The macroblock being coded.
struct QZ264E_MbState {
  int32_t iType;
  int32_t iPartition;
  int32_t bTransform8x8;         // transform_size_8x8_flag
  int32_t bAllowTransform8x8;    // an inter macroblock may use the 8x8 transform
  int32_t iTransform8x8CtxInc;   // ctxIdxInc of transform_size_8x8_flag
  int32_t iCbpLuma;              // one bit per 8x8 block
  int32_t iCbpChroma;            // 0, 1 or 2
  int32_t iCbp;                  // coded-block word (CBP_* bits)
  int32_t iQp;
  int32_t iLastQp;               // QP of the previous macroblock
  int32_t iLastType;             // previous macroblock of the slice, -1 none
  int32_t iLastCbp;              // its coded-block word
  int32_t iLastDQp;              // its QP delta
  int32_t iMbX;                  // macroblock column
  int32_t iNeighbour;            // MB_LEFT | MB_TOP | MB_TOPRIGHT | MB_TOPLEFT
  int32_t iChromaPredMode;       // internal number

  // Set up per macroblock by the macroblock loop.
  int32_t iMbY;
  int32_t iMbIdx;       // address in the picture
  int32_t iFirstMb;     // address of the slice's first macroblock
  int32_t iDQp;         // QP - previous QP
  int32_t iChromaQp;
  int32_t iTopQp;       // QP of the macroblock above (0 when there is none)
  int32_t iRcQp;        // the rate controller's QP before clipping
  int32_t bQpAbove51;   // the rate controller asked for more than 51
  // Neighbour availability of the 8x8 and 4x4 luma blocks for the intra
  // predictors (MB_LEFT, MB_TOP, MB_TOPRIGHT, MB_TOPLEFT bits).
  uint8_t aIntraMask8x8[4];
  uint8_t aIntraMask4x4[16];
  // The macroblock in the input picture (luma, Cb, Cr) and in the
  // reconstructed picture (luma, interleaved chroma).
  const uint8_t* pInput[3];
  uint8_t* pRecY;
  uint8_t* pRecUV;
};

// What later macroblocks read of a coded one.
struct QZ264E_MbInfo {
  int32_t iType;
  int32_t iCbp;             // coded-block word
  int32_t iChromaPredMode;  // standard number; 0 for inter, skipped and PCM
  int8_t aIntraMode[16];    // internal 4x4 modes in raster order; DC unless I_NxN
  uint8_t aNnzLuma[16];     // luma counts in raster order
  uint8_t aNnzChroma[8];    // Cb row 0, Cb row 1, Cr row 0, Cr row 1
  int16_t aMv[4][2];        // per 8x8 block, raster order; 0 for intra
  int16_t aMvd[4][2];
  int8_t iQp;
  uint8_t bTransform8x8;    // as neighbours see it
  uint8_t bSkip;
  int8_t iRef;              // -1 intra
};

// One partition's analysis result.
struct QZ264E_PartResult {
  int16_t aMv[2];
  int16_t aMvp[2];  // predictor
  int32_t iRef;
  // Reference indices of the partitions to the left and above (inside this
  // macroblock or in the neighbour); null when there is none.
  const int8_t* pRefLeft;
  const int8_t* pRefTop;
};

struct QZ264E_IntraResult {
  int32_t iType;            // I_4x4, I_8x8 or I_16x16
  int8_t aI4x4Mode[16];     // internal mode of each 4x4 block, 8x8 order
  int8_t aI8x8Mode[4];
  int32_t iI16x16Mode;
  int32_t iChromaMode;
};

struct QZ264E_InterResult {
  int32_t iType;  // P_L0, P_8x8 or P_SKIP
  int32_t iPartition;
  int32_t bTransform8x8;
  QZ264E_PartResult st16x16;
  QZ264E_PartResult st16x8[2];
  QZ264E_PartResult st8x16[2];
  QZ264E_PartResult st8x8[4];
  int16_t aMvSkip[2];
};

struct QZ264E_Analysis {
  QZ264E_IntraResult stIntra;
  QZ264E_InterResult stInter;
};

// Coefficient store: levels in scan order.
enum : int32_t {
  LEVEL_LUMA_4x4 = 0,    // + 16k, luma 4x4 block k (I16x16 AC: 15 levels)
  LEVEL_CHROMA_AC = 256,  // + 16j, j = 0..3 Cb, 4..7 Cr, 15 levels
  LEVEL_LUMA_DC = 384,
  LEVEL_LUMA_8x8 = 400,  // + 64b
  LEVEL_CB_DC = 656,
  LEVEL_CR_DC = 672,
  LEVEL_STORE_SIZE = 688,
};

// Predicted Intra 4x4 (or 8x8) mode of luma block k: DC when the left or top
// entry is unavailable, else the smaller of the two in the standard's
// numbering.
int32_t QZ264E_GetPredPredModeI4x4(const MbCodingCache* cache, int32_t block);

}  // namespace qz264e

// Copies an intra decision (I_4x4, I_8x8 or I_16x16) into the macroblock
// state and the cache's intra-mode grid.
void QZ264E_IMBSaveCache(QZ264ENCODER* enc, int32_t type);
// Copies the decision for a P-slice macroblock: inter when interChosen is 1
// (type, partition, transform flag, reference, vectors and differences),
// intra otherwise.
void QZ264E_PMBSaveCache(QZ264ENCODER* enc, int32_t interChosen);

#endif  // CODECS_H264_ENCODER_ENTROPY_QZ264E_MB_CACHE_H

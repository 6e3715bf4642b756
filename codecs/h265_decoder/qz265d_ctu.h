// The CTU layer of the H.265 decoder: what the coding-tree syntax records
// for one CTU (its CU, prediction-unit and transform-unit records and the
// coefficient levels of the whole CTU), the decoding context that parses and
// reconstructs CTUs, and the operations of the per-CTU pipeline:
//
//   parse stage:    SyncCtuContexts, SetCtuNeighbours, ParseCtu (SAO syntax,
//                   coding quadtree, end bins), SaveWppContexts;
//   reconstruction: ReconstructCtu (intra, PCM and inter CUs; palette CUs
//                   are written while parsed), StoreCtuColMotion,
//                   InLoopFilterCtu (deblocking, SAO, border extension).
//
// The single-thread slice loop runs both stages CTU by CTU on the caller's
// thread; with thread type 1 a CTU row is parsed first and reconstructed
// after it, one row behind the other (qz265d_parallel.cc). A decoding
// context is used by one thread at a time; the per-picture maps are shared,
// each CTU writing only its own area and reading areas that the schedule
// has already finished.
#ifndef CODECS_H265_DECODER_QZ265D_CTU_H
#define CODECS_H265_DECODER_QZ265D_CTU_H

#include <cstdint>

#include "codecs/h265_decoder/kernels/qz265d_palette_kernels.h"
#include "codecs/h265_decoder/qz265d_cabac.h"
#include "codecs/h265_decoder/qz265d_motion.h"

struct QZ265D_DecObj;
struct QZ265D_Picture;
struct QZ265D_SliceHeader;
struct QZ265D_RefPicList;
struct QZ265D_ModelSlice;

constexpr int32_t kQz265dMaxCuPerCtu = 64;
constexpr int32_t kQz265dMaxTuPerCtu = 256;
constexpr int32_t kQz265dCtuLumaCoeffs = 64 * 64;
constexpr int32_t kQz265dCtuChromaCoeffs = 32 * 32;
constexpr int32_t kQz265dPredScratchBlocks = 4;
constexpr int32_t kQz265dPredScratchStride = 64;
constexpr uint8_t kQz265dNotIntra = 255;

enum { kModeInter = 0, kModeIntra = 1, kModeSkip = 2, kModePalette = 3 };
enum {
  kPart2Nx2N = 0,
  kPart2NxN = 1,
  kPartNx2N = 2,
  kPartNxN = 3,
  kPart2NxnU = 4,
  kPart2NxnD = 5,
  kPartnLx2N = 6,
  kPartnRx2N = 7
};
enum { kPredL0 = 0, kPredL1 = 1, kPredBi = 2 };

struct PredictionUnitInfo {
  int32_t merge_flag;
  int32_t merge_idx;
  int32_t inter_pred_idc;
  int32_t ref_idx_l0;
  int32_t ref_idx_l1;
  int32_t mvp_l0_flag;
  int32_t mvp_l1_flag;
  int16_t MvdL0[2];
  int16_t MvdL1[2];
};

struct CodingUnitInfo {
  int32_t x0;
  int32_t y0;
  uint8_t log2CbSize;
  uint8_t cu_transquant_bypass_flag;
  uint8_t cu_skip_flag;
  uint8_t rqt_root_cbf;
  int32_t CuPredMode;
  int32_t PartMode;
  int32_t IntraPredModeY[4];
  int32_t IntraPredModeC;
  uint8_t pcm_flag;
  uint8_t QpPrimeY;
  uint8_t QpPrimeCb;
  uint8_t QpPrimeCr;
  int32_t numTu;
  PredictionUnitInfo pu[4];
  uint8_t IntraSplitFlag;
  uint8_t MaxTrafoDepth;
  int32_t palette_mode_flag;
  PaletteInfo* pstPaletteInfo;  // valid only while the CU is parsed
};

struct TransformUnitInfo {
  int32_t x0;
  int32_t y0;
  int32_t coeffEnd[3];  // 1 + largest raster index of a nonzero level, per component
  uint8_t log2TrafoSize;
  uint8_t cbf_cb;
  uint8_t cbf_cr;
  uint8_t cbf_luma;
  uint8_t transform_skip_flag[3];
};

struct CtuRecord {
  // Levels of the whole CTU by z-order sample offset: luma, then Cb, Cr.
  alignas(16) int16_t coeff[kQz265dCtuLumaCoeffs + 2 * kQz265dCtuChromaCoeffs];
  int32_t ctbAddrX;
  int32_t ctbAddrY;
  int32_t ctbAddrRs;
  int32_t ctbAddrTs;
  int32_t x;
  int32_t y;
  int32_t log2MinCbSize;
  int32_t log2MinTbSize;
  int32_t log2CtbSize;
  int32_t ctbSize;
  int32_t ctbWidthC;
  int32_t ctbHeightC;
  int32_t endOfSliceSegment;
  int32_t sliceSlot;  // the row task's saved slice state this CTU reconstructs with
  int32_t numCu;
  int32_t numTu;
  int32_t tileLeftX;
  int32_t tileRightX;
  int32_t bottomY;
  uint8_t availableA;   // left CTU in the same slice and tile
  uint8_t availableB;   // above
  uint8_t availableAL;  // above-left
  uint8_t availableAR;  // above-right
  uint8_t leftOtherTile;
  uint8_t aboveOtherTile;
  uint8_t leftOtherSlice;
  uint8_t aboveOtherSlice;
  CodingUnitInfo cu[kQz265dMaxCuPerCtu];
  TransformUnitInfo tu[kQz265dMaxTuPerCtu];
};

struct PalettePredictor {
  uint8_t PredictorPaletteSize;
  uint8_t entries[3][kQz265dPaletteMaxEntries];
};

// The palette predictor of the CU being parsed and its copy after the
// second CTB of a wavefront row.
struct QZ265D_PaletteState {
  PalettePredictor current;
  PalettePredictor wpp;
};

// What one thread needs to parse and reconstruct CTUs. Everything the
// parse stage keeps between CTUs (the CABAC decoder, the wavefront context
// store, the palette predictor and the palette record) is shared by all
// contexts of a decoder: only one CTU row parses at a time.
struct QZ265D_DecCtx {
  QZ265D_DecObj* dec;
  CabacDecoder* cabac;
  uint8_t* wppCtxStore;
  QZ265D_PaletteState* palettePredictor;  // null without screen content
  PaletteInfo* palette;                   // null without screen content
  CtuRecord* ctu;                         // the record being parsed or reconstructed
  int16_t* predScratch;  // kQz265dPredScratchBlocks blocks of 64 x 64, this context's own
  // The slice segment header and reference lists the CTU at hand is decoded
  // with: the decoder object's own while a CTU is parsed, a row task's
  // saved copy while it reconstructs a CTU of a picture of several slices
  // (the next row may be parsing the following slice header meanwhile).
  const QZ265D_SliceHeader* slice;
  const QZ265D_RefPicList* refLists;  // two lists
  int32_t errorFlag;
};

// ---------------------------------------------------------------- parse
void SyncCtuContexts(QZ265D_DecCtx* ctx, int32_t ctbAddrTs);
void SaveWppContexts(QZ265D_DecCtx* ctx, int32_t ctbAddrTs);
void StartCtuSubstream(QZ265D_DecCtx* ctx, int32_t ctbAddrTs);
void InitPalettePredictor(QZ265D_DecCtx* ctx);
// Fills the record's position, sizes and neighbour fields for the CTU at
// raster address rs (tile-scan address ts) and the per-CTU slice arrays.
void SetCtuGeometry(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t ctbAddrRs, int32_t ctbAddrTs);
void SetCtuNeighbours(QZ265D_DecCtx* ctx, CtuRecord* ctu);
uint32_t ParseCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu);
uint32_t ParseSaoSyntax(QZ265D_DecCtx* ctx, CtuRecord* ctu);
uint32_t DecodeCodingQuadtree(QZ265D_DecCtx* ctx, int32_t x0, int32_t y0, int32_t log2CbSize, int32_t cqtDepth,
                              int32_t* zOffset);
uint32_t DecodeResidualCoding(QZ265D_DecCtx* ctx, TransformUnitInfo* tu, int32_t log2TrafoSize,
                              int32_t cuTransquantBypass, int32_t cIdx, int16_t* coeffs, int32_t scanIdx);
uint32_t DecodePaletteCu(QZ265D_DecCtx* ctx, CodingUnitInfo* cu);
void DeriveQpY(QZ265D_DecCtx* ctx, int32_t xCb, int32_t yCb, int32_t log2CbSize, int32_t cuQpDeltaVal,
               int32_t deltaCoded);
void DeriveChromaQp(QZ265D_DecCtx* ctx, CodingUnitInfo* cu);

// ------------------------------------------------------- reconstruction
void ReconstructCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu);
void ReconstructIntraCu(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t cuIndex, int32_t lumaOffset,
                        int32_t tuIndexBase);
void ReconstructInterCu(QZ265D_DecCtx* ctx, CtuRecord* ctu, int32_t cuIndex, int32_t lumaOffset,
                        int32_t tuIndexBase);
void StoreCtuColMotion(QZ265D_DecCtx* ctx, CtuRecord* ctu);
void InLoopFilterCtu(QZ265D_DecCtx* ctx, CtuRecord* ctu);
void SaveIntraLineBuffer(QZ265D_DecCtx* ctx, const CtuRecord* ctu);

// The residual of one transform block added to its prediction in place.
struct ResidualBlockInfo {
  int32_t bypass;
  uint8_t transformSkip;
  int32_t predMode;
  int32_t component;  // 0 luma, 2 Cb, 3 Cr
  int32_t qP;
  int32_t log2Size;
  int32_t matrixId;  // intra Y, Cb, Cr 0..2; inter 3..5
  int32_t count;     // leading levels (raster order) to dequantise
};
void ReconstructResidualBlock(QZ265D_DecCtx* ctx, const ResidualBlockInfo* info, int32_t stride, int16_t* coeffs,
                              uint8_t* dst);

// ---------------------------------------------------------------- intra
struct IntraNeighbourAvail {
  int32_t belowLeft;
  int32_t left;
  int32_t aboveLeft;
  int32_t above;
  int32_t aboveRight;
};
void DeriveIntraNeighbourAvail(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t nLuma,
                               IntraNeighbourAvail* avail);
void IntraPredictBlock(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y, int32_t log2Size,
                       int32_t cIdx, int32_t predModeIntra, int32_t edgeFilterFlag, IntraNeighbourAvail* avail,
                       int32_t stride, uint8_t* dst);

// ---------------------------------------------------------------- inter
void PredictInterPu(QZ265D_DecCtx* ctx, CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                    int32_t nPbW, int32_t nPbH, int32_t partIdx);
void DeriveMergeMotion(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                       int32_t nPbW, int32_t nPbH, int32_t partIdx, int32_t mergeIdx, PuMotion* out);
void DeriveAmvpMotion(QZ265D_DecCtx* ctx, const CtuRecord* ctu, const CodingUnitInfo* cu, int32_t xPb, int32_t yPb,
                      int32_t nPbW, int32_t nPbH, int32_t partIdx, const PredictionUnitInfo* pu, PuMotion* motion,
                      int32_t listX);
// The slice record the model hooks receive (qz265d_model_hooks.h).
void FillModelSlice(QZ265D_DecCtx* ctx, QZ265D_ModelSlice* out);
// Whether a bi-predictive record's two halves are one prediction.
bool IsIdenticalBi(QZ265D_DecCtx* ctx, const PuMotion* m);
// MinTbAddrZs of a luma position.
int32_t ZscanAddress(QZ265D_DecCtx* ctx, int32_t x, int32_t y);
// The motion record of the prediction unit covering luma (x, y).
const PuMotion* MotionAt(QZ265D_DecCtx* ctx, int32_t x, int32_t y);

// ------------------------------------------------------------ filtering
void MarkCtuDeblockEdges(QZ265D_DecCtx* ctx, const CtuRecord* ctu, uint8_t* bsVer, uint8_t* bsHor);
void DeblockCtu(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t ctuX, int32_t ctuY, const uint8_t* bsVer,
                const uint8_t* bsHor);
void SaoCtu(QZ265D_DecCtx* ctx, const CtuRecord* ctu, int32_t x, int32_t y);

// ----------------------------------------------------- decoder glue
// The picture whose planes reconstruction writes (the current picture) and
// the one the in-loop filters work on (the spare with screen content).
QZ265D_Picture* ReconPicture(const QZ265D_DecObj* dec);
QZ265D_Picture* FilterPicture(const QZ265D_DecObj* dec);
// The serial path's CTU step (the slice loop's per-CTU call).
uint32_t DecodeCtuSerial(QZ265D_DecObj* dec, int32_t ctbAddrTs, int32_t ctbAddrRs, int32_t* endOfSliceSegment);

#endif  // CODECS_H265_DECODER_QZ265D_CTU_H

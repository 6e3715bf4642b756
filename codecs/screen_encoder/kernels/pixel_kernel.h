// The screen-content encoder's pixel, transform and statistics kernels and
// the dispatch tables through which every caller reaches them.
//
// Every table has three rows, indexed by the kernel type of the process
// (QZE_GetKernelType: 0 plain, 1 NEON, 2 x86-64), and a fixed number of
// entries indexed by a block shape, a square size, a position or a
// direction. Row 0 holds the plain kernels defined here; rows 1 and 2 hold
// the vector kernel of the slot where one exists and the plain kernel
// otherwise. Every entry of a slot gives bit-identical results for every
// input the encoder passes, so the stream does not depend on the kernel
// type. The vector kernels have landed for part of the families (declared
// in kernels/neon/ and kernels/x86/, one header per family); the slots
// without one hold the plain kernel.
//
// Samples are unsigned 8-bit; residuals, coefficients, levels and 16-bit
// intermediate predictions signed 16-bit. Blocks travel as (pointer, stride)
// pairs, sources before destinations, then width and height; strides count
// elements of the block's own type. Kernels own nothing, allocate nothing
// and keep no state: they may run on every row thread at once.
#ifndef CODECS_SCREEN_ENCODER_KERNELS_PIXEL_KERNEL_H
#define CODECS_SCREEN_ENCODER_KERNELS_PIXEL_KERNEL_H

#include <cstdint>

namespace qze {

// ---------------------------------------------------------------- indexes

// Block-shape index (GetBlockSize): 0 4x4, 1 8x8, 2 16x16, 3 32x32, 4 64x64,
// 5 4x8, 6 8x4, 7 8x16, 8 16x8, 9 16x32, 10 32x16, 11 32x64, 12 64x32,
// 13 2x2, 14 2x4 or 2x8, 15 4x2; 16 is no shape.
constexpr int32_t kBlockShapes = 16;
constexpr int32_t kSatdShapes = 13;
constexpr int32_t kSquareSizes = 5;  // 4x4 .. 64x64, index log2(N) - 2
constexpr int32_t kIntraSizes = 4;   // 4x4 .. 32x32
constexpr int32_t kRefFilterSizes = 3;  // 8x8, 16x16, 32x32
constexpr int32_t kKernelRows = 3;

// The 8-tap luma filters by quarter-sample fraction; tap k applies to the
// sample at offset k - 3.
extern const int8_t g_lumaFilter[4][8];
// The 4-tap chroma filters for eighth-sample fractions 1..7 (row frac - 1);
// tap k applies to offset k - 1.
extern const int8_t g_chromaFilter[7][4];

// ------------------------------------------------------------ shared records

// Per-transform-block state of the residual coder (entropy coding and its
// cost kernels).
struct ResidualCodingInfo {
  const uint16_t* scan;    // scan position -> raster position in the TU
  const uint16_t* cgScan;  // group scan position -> group raster index
  uint8_t* csbfCtx;        // coded_sub_block_flag contexts
  uint8_t* sigCtx;         // sig_coeff_flag contexts
  int32_t scanIdx;         // 0 diagonal, 1 horizontal, 2 vertical
  int32_t sigCtxOffset;
  uint8_t cgNonZero[64];
  uint16_t cgSignBits[64];  // bit k: sign of the k-th non-zero in forward scan
  uint16_t cgSigBits[64];   // significance, the latest scan position in bit 0
  int32_t log2Size;
  int32_t size;
  int32_t isLuma;
  int32_t lastCg;
  uint64_t codedCgMask;
  int32_t lastGreater1Ctx;
  int32_t scanPosInCg;
  int32_t numSig;
  uint32_t sigBitsLeft;
  int32_t cgBase;
  const uint16_t* scan4x4;
};

// What the Sobel gradient kernel reads and fills for one CTU.
struct SobelGradientArgs {
  const uint8_t* orgY;  // the CTU's 64x64 source, stride 64
  int32_t pelX;
  int32_t pelY;
  int32_t picWidth;
  int32_t picHeight;
  int16_t* gradientX;  // 64x64, stride 64: horizontal magnitude
  int16_t* gradientY;  // vertical magnitude
  int16_t* gradientP;  // their sum
};

// ------------------------------------------------------------- signatures

using CalSadFn = uint32_t (*)(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                              int32_t refStride, int32_t width, int32_t height);
using CalSadCostPosFn = void (*)(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                 int32_t refStride, uint32_t* sad, int32_t width, int32_t height);
using BilinearSadFn = uint32_t (*)(const uint8_t* ref, int32_t refStride, const uint8_t* src,
                                   int32_t srcStride, int32_t width, int32_t height, int32_t mvx,
                                   int32_t mvy);
using CalVarianceFn = uint32_t (*)(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                                   int32_t refStride, uint32_t* sse, int32_t width,
                                   int32_t height);
using CalSquareSumFn = uint32_t (*)(const int16_t* coef, int32_t stride, int32_t width,
                                    int32_t height);
using CalSquareSumAndSumFn = void (*)(const uint8_t* src, int32_t stride, uint32_t* sum,
                                      uint32_t* sumSq, int32_t width, int32_t height);
using FilterRefPixelFn = void (*)(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                                  uint8_t* top);
using DeblockLumaFn = void (*)(uint8_t* pix, int32_t stride, const uint32_t* beta,
                               const int32_t* tc, const int32_t* noFilterP,
                               const int32_t* noFilterQ);
using DeblockChromaFn = void (*)(uint8_t* pix, int32_t stride, int32_t tc, uint8_t filterP,
                                 uint8_t filterQ);
using InterpFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                          int32_t width, int32_t height);
using InterpFracFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                              int32_t dstStride, int32_t frac, int32_t width, int32_t height);
using InterpFracXYFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                int32_t dstStride, int32_t fracX, int32_t fracY, int32_t width,
                                int32_t height);
using InterpS16Fn = void (*)(const uint8_t* src, int32_t srcStride, int16_t* dst,
                             int32_t dstStride, int32_t width, int32_t height);
using InterpFracS16Fn = void (*)(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                 int32_t dstStride, int32_t frac, int32_t width, int32_t height);
using InterpFracXYS16Fn = void (*)(const uint8_t* src, int32_t srcStride, int16_t* dst,
                                   int32_t dstStride, int32_t fracX, int32_t fracY,
                                   int32_t width, int32_t height);
// Intra prediction. top[-1] and left[-1] are the corner; elements 0..2N-1
// the neighbours above/above-right and left/below-left.
using PlanarPredFn = void (*)(const uint8_t* top, const uint8_t* left, uint32_t stride,
                              uint8_t* dst);
using FlagPredFn = void (*)(int32_t chroma, const uint8_t* top, const uint8_t* left,
                            uint32_t stride, uint8_t* dst);
// Writes the projected references in front of the corner of the main array
// (up to N elements before element -1).
using AngularPredFn = void (*)(int32_t chroma, int32_t mode, uint8_t* top, uint8_t* left,
                               uint32_t stride, uint8_t* dst);
using InitBlockFn = void (*)(int16_t* block, int32_t stride, int16_t value, int32_t width,
                             int32_t height);
using CopyPixelFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride, int32_t width, int32_t height);
using CopyPixelS16Fn = void (*)(const int16_t* src, int32_t srcStride, int16_t* dst,
                                int32_t dstStride, int32_t width, int32_t height);
using CopyPlaneFn = void (*)(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                             int32_t srcStride, int32_t rowBytes, int32_t rows);
using PixelAverageFn = void (*)(const uint8_t* a, int32_t aStride, const uint8_t* b,
                                int32_t bStride, uint8_t* dst, int32_t dstStride, int32_t width,
                                int32_t height);
using PixelAverageS16Fn = void (*)(const int16_t* a, int32_t aStride, const int16_t* b,
                                   int32_t bStride, uint8_t* dst, int32_t dstStride,
                                   int32_t width, int32_t height);
using AddPixelFn = void (*)(const uint8_t* pred, int32_t predStride, const int16_t* resi,
                            int32_t resiStride, uint8_t* dst, int32_t dstStride, int32_t width,
                            int32_t height);
using SubPixelFn = void (*)(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride,
                            int16_t* dst, int32_t dstStride, int32_t width, int32_t height);
using BiPredResidualFn = void (*)(const uint8_t* src, int32_t srcStride, const uint8_t* pred,
                                  int32_t predStride, uint8_t* dst, int32_t dstStride,
                                  int32_t width, int32_t height);
using TransposeFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                             int32_t dstStride, int32_t size);
using StatNonZeroFn = uint32_t (*)(const int16_t* block, int32_t size);
using SobelFn = void (*)(SobelGradientArgs* args);
using SumAndSS4x4Fn = void (*)(const int16_t* block, int32_t* sum, uint32_t* sumSq);
using Sum4x4Fn = void (*)(const int16_t* block, int32_t* sum);
using SearchNonZeroFn = int32_t (*)(const uint16_t* scan, const int16_t* levels,
                                    ResidualCodingInfo* info, int32_t nonZero);
using CoeffNxNCostFn = uint32_t (*)(ResidualCodingInfo* info, const int16_t* group,
                                    uint16_t* absOut, const uint8_t* ctxMap, int32_t ctxOffset);
using C1C2FlagCostFn = uint32_t (*)(const uint16_t* absLevels, int32_t count, uint8_t* g1States,
                                    int32_t g2Index);
using CoeffRemainCostFn = uint32_t (*)(const uint16_t* absLevels, int32_t count,
                                       int32_t firstIdx);
using U16ToF64Fn = void (*)(const uint16_t* src, double* dst, int32_t count);
using F64ToU16Fn = void (*)(const double* src, uint16_t* dst, int32_t count);
using DownSampleFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                              int32_t dstStride, int32_t outWidth, int32_t outHeight);
using FillMarginFn = void (*)(uint8_t* first, int32_t stride, int32_t margin, int32_t width,
                              int32_t rows);
using BigCopyFn = void (*)(void* dst, uint32_t dstSize, const void* src, uint32_t count);
using BigSetFn = void (*)(void* dst, uint32_t dstSize, uint8_t value, uint32_t count);
using PartCopyFn = void (*)(void* dst, const void* src, uint32_t count);
using PartSetFn = void (*)(void* dst, uint8_t value, uint32_t count);
using ZsizeCopyFn = void (*)(void* dst, const void* src);
using ZsizeSetFn = void (*)(void* dst, uint8_t value);
using CuMadiFn = uint32_t (*)(const uint8_t* block, int32_t stride);
using SkinDetectFn = uint32_t (*)(const uint8_t* first, int32_t stride, const uint8_t* second,
                                  uint32_t* count);
using StatSaoBandFn = void (*)(const int16_t* diff, int32_t diffStride, const uint8_t* rec,
                               int32_t recStride, int32_t* sums, uint16_t* counts, int32_t width,
                               int32_t height);
using StatSaoEdgeFn = void (*)(const uint8_t* src, int32_t srcStride, const uint8_t* rec,
                               int32_t recStride, int32_t* sums, uint16_t* counts, int32_t width,
                               int32_t height);
using SaoBandOffsetFn = void (*)(uint8_t* rec, int32_t stride, const int8_t* offsets,
                                 int32_t width, int32_t height);
using SaoEdgeOffsetFn = void (*)(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                 int32_t dstStride, const int8_t* offsets, int32_t width,
                                 int32_t height);
using HistSortFn = void (*)(uint8_t* values, uint8_t* colours, uint8_t* counts, int32_t n);
using LowresFn = void (*)(const uint8_t* src, uint8_t* dst, int32_t srcStride, int32_t dstStride,
                          const uint32_t* outSize);
using GradCu8x8Fn = uint32_t (*)(const uint8_t* block, int32_t stride, int32_t arg,
                                 uint16_t* acc);
using GradCu1x8Fn = uint32_t (*)(const uint8_t* row, int32_t unused);
using FastAngFn = void (*)(const uint8_t* block, int32_t stride, int32_t* hor, int32_t* ver);
using TransformFn = void (*)(const int16_t* src, int32_t srcStride, int16_t* dst,
                             int32_t dstStride, int32_t bitDepth);
using QuantizeFn = void (*)(const int16_t* coef, int32_t coefStride, int16_t* level,
                            int32_t scale, int32_t offset, int32_t shift, uint32_t* nonZero,
                            int32_t size);
using QuantizeScalingFn = void (*)(const int16_t* coef, int32_t coefStride, int16_t* level,
                                   int32_t* remainder, const int16_t* scales, int32_t offset,
                                   int32_t shift, uint32_t* nonZero, int32_t size);
using InvQuantizeFn = void (*)(const int16_t* level, int32_t levelStride, int16_t* coef,
                               int32_t scale, int32_t shift, int32_t size);
using InvQuantizeScalingFn = void (*)(const int16_t* level, int32_t levelStride, int16_t* coef,
                                      const int16_t* scales, int32_t shift, int32_t size);

// ------------------------------------------------------------------ tables

extern const CalSadCostPosFn g_wrapCalSadCostPosKernel[kKernelRows][3][kBlockShapes];
extern const BilinearSadFn g_wrapBilinearSadKernel[kKernelRows][1];
extern const CalSadFn g_wrapCalSadKernel[kKernelRows][kBlockShapes];
extern const CalSadFn g_wrapCalResiSquareSumKernel[kKernelRows][kSquareSizes];
extern const CalVarianceFn g_wrapCalVarianceKernel[kKernelRows][kSquareSizes];
extern const CalSquareSumFn g_wrapCalSquareSumKernel[kKernelRows][kSquareSizes];
extern const CalSquareSumAndSumFn g_wrapCalSquareSumAndSumKernel[kKernelRows][kSquareSizes];
extern const CalSadFn g_wrapCalSatdKernel[kKernelRows][kSatdShapes];
extern const FilterRefPixelFn g_wrapIntraPredModeKernel[kKernelRows][kRefFilterSizes];
extern const DeblockLumaFn g_wrapDeblockingFilterLumaKernel[kKernelRows][2];
extern const DeblockChromaFn g_wrapDeblockingFilterChromaKernel[kKernelRows][2];
extern const InterpFn g_wrapChromaInterpPos00Kernel[kKernelRows][kBlockShapes];
extern const InterpFracFn g_wrapChromaInterpPosX0Kernel[kKernelRows][kBlockShapes];
extern const InterpFracFn g_wrapChromaInterpPos0YKernel[kKernelRows][kBlockShapes];
extern const InterpFracXYFn g_wrapChromaInterpPosXYKernel[kKernelRows][kBlockShapes];
extern const InterpS16Fn g_wrapChromaInterpPos00S16Kernel[kKernelRows][kBlockShapes];
extern const InterpFracS16Fn g_wrapChromaInterpPosX0S16Kernel[kKernelRows][kBlockShapes];
extern const InterpFracS16Fn g_wrapChromaInterpPos0YS16Kernel[kKernelRows][kBlockShapes];
extern const InterpFracXYS16Fn g_wrapChromaInterpPosXYS16Kernel[kKernelRows][kBlockShapes];
extern const PlanarPredFn g_wrapPlanarPredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapDCPredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapVerPredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapHorPredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapAngle34PredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapAngle2PredKernel[kKernelRows][kIntraSizes];
extern const FlagPredFn g_wrapAngle18PredKernel[kKernelRows][kIntraSizes];
extern const AngularPredFn g_wrapAnglePredKernel[kKernelRows][kIntraSizes];
// [kernel type][4 * fracX + fracY][block shape]
extern const InterpFn g_wrapLumaInterpPosXYKernel[kKernelRows][16][kBlockShapes];
extern const InitBlockFn g_wrapInitBlockKernel[kKernelRows][kSquareSizes];
extern const CopyPixelFn g_wrapCopyPixelKernel[kKernelRows][kBlockShapes];
extern const CopyPixelS16Fn g_wrapCopyPixelS16Kernel[kKernelRows][kBlockShapes];
extern const CopyPlaneFn g_wrapCopyPlaneKernel[kKernelRows][1];
extern const PixelAverageFn g_wrapCalPixelAverageKernel[kKernelRows][kBlockShapes];
extern const PixelAverageS16Fn g_wrapCalPixelAverageS16Kernel[kKernelRows][kBlockShapes];
extern const AddPixelFn g_wrapAddPixelKernel[kKernelRows][kSquareSizes];
extern const SubPixelFn g_wrapSubPixelKernel[kKernelRows][kSquareSizes];
extern const BiPredResidualFn g_wrapCalcBiPredResdualKernel[kKernelRows][kBlockShapes];
extern const TransposeFn g_wrapTransposeMatKernel[kKernelRows][kSquareSizes];
extern const StatNonZeroFn g_wrapStatNonZeroKernel[kKernelRows][kSquareSizes];
extern const SobelFn g_wrapCalcCtuSobelGradient[kKernelRows][1];
extern const SumAndSS4x4Fn g_wrapCalcSumAndSS4x4[kKernelRows][1];
extern const Sum4x4Fn g_wrapCalcSum4x4[kKernelRows][1];
extern const SearchNonZeroFn g_wrapSearchNonZeroOldKernel[kKernelRows][1];
extern const CoeffNxNCostFn g_wrapCostCoeffNxNKernel[kKernelRows][1];
extern const CoeffRemainCostFn g_wrapCostCoeffRemainKernel[kKernelRows][1];
extern const C1C2FlagCostFn g_wrapCostC1C2FlagKernel[kKernelRows][1];
extern const U16ToF64Fn g_wrapU16ToF64Kernel[kKernelRows][1];
extern const F64ToU16Fn g_wrapF64ToU16Kernel[kKernelRows][1];
extern const DownSampleFn g_wrapDownSampling4to1Kernel[kKernelRows][1];
extern const FillMarginFn g_wrapFillVerticalMarginKernel[kKernelRows][1];
extern const BigCopyFn g_wrapEbacCopyKernel[kKernelRows][1];
extern const CuMadiFn g_wrapPREProcGetCuMadi[kKernelRows][1];
extern const SkinDetectFn g_wrapPREProcSkinDetection[kKernelRows][1];
extern const StatSaoBandFn g_wrapStatSaoBandKernel[kKernelRows][1];
extern const StatSaoEdgeFn g_wrapStatSaoEdge0Kernel[kKernelRows][1];
extern const StatSaoEdgeFn g_wrapStatSaoEdge90Kernel[kKernelRows][1];
extern const StatSaoEdgeFn g_wrapStatSaoEdge135Kernel[kKernelRows][1];
extern const StatSaoEdgeFn g_wrapStatSaoEdge45Kernel[kKernelRows][1];
extern const SaoBandOffsetFn g_wrapSAOBandOffsetKernel[kKernelRows][1];
extern const SaoEdgeOffsetFn g_wrapSAOEdgeOffset0Kernel[kKernelRows][1];
extern const SaoEdgeOffsetFn g_wrapSAOEdgeOffset90Kernel[kKernelRows][1];
extern const SaoEdgeOffsetFn g_wrapSAOEdgeOffset135Kernel[kKernelRows][1];
extern const SaoEdgeOffsetFn g_wrapSAOEdgeOffset45Kernel[kKernelRows][1];
extern const HistSortFn g_wrapBubbleSortToNewHistColorAndHistCountQ4[kKernelRows][1];
extern const LowresFn g_wrapFrameInitLowresCoreNew[kKernelRows][1];
extern const GradCu8x8Fn g_wrapCalGradInHorDirForCu8x8[kKernelRows][1];
extern const GradCu1x8Fn g_wrapCalGradInHorDirForCu1x8[kKernelRows][1];
extern const GradCu8x8Fn g_wrapCalGradInVerDirForCu8x8[kKernelRows][1];
extern const FastAngFn g_wrapCalcFastAng4x4[kKernelRows][1];
extern const TransformFn g_wrapTrDst4x4Kernel[kKernelRows][1];
extern const TransformFn g_wrapTrDctKernel[kKernelRows][kIntraSizes];
extern const TransformFn g_wrapInvTrDst4x4Kernel[kKernelRows][1];
extern const TransformFn g_wrapInvTrDctKernel[kKernelRows][kIntraSizes];
extern const QuantizeFn g_wrapQuantizeKernel[kKernelRows][kIntraSizes];
extern const QuantizeScalingFn g_wrapQuantizeScalingKernel[kKernelRows][kIntraSizes];
extern const InvQuantizeFn g_wrapInvQuantizeKernel[kKernelRows][kIntraSizes];
extern const InvQuantizeScalingFn g_wrapInvQuantizeScalingKernel[kKernelRows][kIntraSizes];
// The byte copies and fills, the same in both rows: part tables indexed by
// a byte count class (64, 32, 16, 8, 4, any), z-size tables by the units of a
// CU at depth 0..3 (256, 64, 16, 4) and of one unit.
extern const PartCopyFn g_wrapPartCopyKernel[kKernelRows][6];
extern const PartSetFn g_wrapPartSetKernel[kKernelRows][6];
extern const ZsizeCopyFn g_wrapZsizeCopyKernel[kKernelRows][5];
extern const ZsizeSetFn g_wrapZsizeSetKernel[kKernelRows][5];
extern const BigCopyFn g_wrapBigDataCopyKernel[kKernelRows][1];
extern const BigSetFn g_wrapBigDataSetKernel[kKernelRows][1];

// ------------------------------------------------------------ plain kernels

// Block matching (SAD, SAD at search positions, bilinear SAD, square sums,
// variance, SATD).
uint32_t CalSad(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                int32_t width, int32_t height);
void CalSadCost4Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height);
void CalSadCost6Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height);
void CalSadCost8Pos(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                    uint32_t* sad, int32_t width, int32_t height);
uint32_t BilinearSad(const uint8_t* ref, int32_t refStride, const uint8_t* src, int32_t srcStride,
                     int32_t width, int32_t height, int32_t mvx, int32_t mvy);
uint32_t CalResiSquareSum(const uint8_t* src, int32_t srcStride, const uint8_t* ref,
                          int32_t refStride, int32_t width, int32_t height);
uint32_t CalVariance(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                     uint32_t* sse, int32_t width, int32_t height);
uint32_t CalSquareSum(const int16_t* coef, int32_t stride, int32_t width, int32_t height);
void CalSquareSumAndSum(const uint8_t* src, int32_t stride, uint32_t* sum, uint32_t* sumSq,
                        int32_t width, int32_t height);
uint32_t CalSatd(const uint8_t* src, int32_t srcStride, const uint8_t* ref, int32_t refStride,
                 int32_t width, int32_t height);
void CalSatdDC4x4First(int32_t* tmp, int32_t* out, const void* unused, const uint8_t* src,
                       int32_t srcStride, const uint8_t* ref, int32_t refStride);
void CalSatdDC8x8Hor(int32_t* tmp, int32_t* out, const uint8_t* src, int32_t srcStride,
                     const uint8_t* ref, int32_t refStride);

// Deblocking edges and reference smoothing.
void DeblockingFilterLumaVer8x8(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                const int32_t* tc, const int32_t* noFilterP,
                                const int32_t* noFilterQ);
void DeblockingFilterLumaHor8x8(uint8_t* pix, int32_t stride, const uint32_t* beta,
                                const int32_t* tc, const int32_t* noFilterP,
                                const int32_t* noFilterQ);
void DeblockingFilterChromaVer4x4(uint8_t* pix, int32_t stride, int32_t tc, uint8_t filterP,
                                  uint8_t filterQ);
void DeblockingFilterChromaHor4x4(uint8_t* pix, int32_t stride, int32_t tc, uint8_t filterP,
                                  uint8_t filterQ);
void QzeFilterRefPixel8x8(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                          uint8_t* top);
void QzeFilterRefPixel16x16(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                            uint8_t* top);
void QzeFilterRefPixel32x32(uint32_t strongSmoothing, uint32_t intraMode, uint8_t* left,
                            uint8_t* top);

// Interpolation (luma quarter-sample positions, chroma eighth-sample).
template <int32_t FX, int32_t FY>
void LumaInterpPos(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                   int32_t width, int32_t height);
template <int32_t FX, int32_t FY>
void LumaInterpPosS16(const uint8_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                      int32_t width, int32_t height);
void ChromaInterpPos00(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t width, int32_t height);
void ChromaInterpPosX0(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracX, int32_t width, int32_t height);
void ChromaInterpPos0Y(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracY, int32_t width, int32_t height);
void ChromaInterpPosXY(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                       int32_t fracX, int32_t fracY, int32_t width, int32_t height);
void ChromaInterpPos00S16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t width, int32_t height);
void ChromaInterpPosX0S16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracX, int32_t width, int32_t height);
void ChromaInterpPos0YS16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracY, int32_t width, int32_t height);
void ChromaInterpPosXYS16(const uint8_t* src, int32_t srcStride, int16_t* dst,
                          int32_t dstStride, int32_t fracX, int32_t fracY, int32_t width,
                          int32_t height);

// Intra prediction of an N x N block (N = 4 << sizeIdx).
template <int32_t N>
void QzePlanarPred(const uint8_t* top, const uint8_t* left, uint32_t stride, uint8_t* dst);
template <int32_t N>
void QzeDcPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
               uint8_t* dst);
template <int32_t N>
void QzeVerPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                uint8_t* dst);
template <int32_t N>
void QzeHorPred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                uint8_t* dst);
template <int32_t N>
void QzeAngle2Pred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                   uint8_t* dst);
template <int32_t N>
void QzeAngle18Pred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
template <int32_t N>
void QzeAngle34Pred(int32_t chroma, const uint8_t* top, const uint8_t* left, uint32_t stride,
                    uint8_t* dst);
template <int32_t N>
void QzeAngularPred(int32_t chroma, int32_t mode, uint8_t* top, uint8_t* left, uint32_t stride,
                    uint8_t* dst);
extern const int32_t g_intraPredAngle[33];  // modes 2..34
extern const int32_t g_invAngle[15];        // modes 11..25

// Copies, fills and sample-wise kernels.
void InitBlock(int16_t* block, int32_t stride, int16_t value, int32_t width, int32_t height);
void CopyPixel(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
               int32_t width, int32_t height);
void CopyPixelS16(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                  int32_t width, int32_t height);
void CopyPlanePixel(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    int32_t rowBytes, int32_t rows);
void CalPixelAverage(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride,
                     uint8_t* dst, int32_t dstStride, int32_t width, int32_t height);
void CalPixelAverageS16(const int16_t* a, int32_t aStride, const int16_t* b, int32_t bStride,
                        uint8_t* dst, int32_t dstStride, int32_t width, int32_t height);
void AddPixel(const uint8_t* pred, int32_t predStride, const int16_t* resi, int32_t resiStride,
              uint8_t* dst, int32_t dstStride, int32_t width, int32_t height);
void SubPixel(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int16_t* dst,
              int32_t dstStride, int32_t width, int32_t height);
void CalcBiPredResdual(const uint8_t* src, int32_t srcStride, const uint8_t* pred,
                       int32_t predStride, uint8_t* dst, int32_t dstStride, int32_t width,
                       int32_t height);
void TransposeMat(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                  int32_t size);
uint32_t StatNonZero(const int16_t* block, int32_t size);
void U16ToF64(const uint16_t* src, double* dst, int32_t count);
void F64ToU16(const double* src, uint16_t* dst, int32_t count);
void DownSampling4to1(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                      int32_t outWidth, int32_t outHeight);
void FillVerticalMargin(uint8_t* first, int32_t stride, int32_t margin, int32_t width,
                        int32_t rows);
void CopyBigData(void* dst, uint32_t dstSize, const void* src, uint32_t count);
void SetBigData(void* dst, uint32_t dstSize, uint8_t value, uint32_t count);
void CopyLittleData(void* dst, const void* src, uint32_t count);
void SetLittleData(void* dst, uint8_t value, uint32_t count);

// Analysis and SAO.
void CalcCtuSobelGradient(SobelGradientArgs* args);
void CalcSumAndSS4x4(const int16_t* block, int32_t* sum, uint32_t* sumSq);
void CalcSum4x4(const int16_t* block, int32_t* sum);
uint32_t GetCuMADI(const uint8_t* block, int32_t stride);
uint32_t SkinDetection(const uint8_t* first, int32_t stride, const uint8_t* second,
                       uint32_t* count);
void StatSaoBand(const int16_t* diff, int32_t diffStride, const uint8_t* rec, int32_t recStride,
                 int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge0(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                  int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge90(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                   int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge135(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                    int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void StatSaoEdge45(const uint8_t* src, int32_t srcStride, const uint8_t* rec, int32_t recStride,
                   int32_t* sums, uint16_t* counts, int32_t width, int32_t height);
void SAOBandOffset(uint8_t* rec, int32_t stride, const int8_t* offsets, int32_t width,
                   int32_t height);
void SAOEdgeOffset0(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                    const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset90(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                     const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset135(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                      const int8_t* offsets, int32_t width, int32_t height);
void SAOEdgeOffset45(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t dstStride,
                     const int8_t* offsets, int32_t width, int32_t height);
void BubbleSortToNewHistColorAndHistCountQ4(uint8_t* values, uint8_t* colours, uint8_t* counts,
                                            int32_t n);
void FrameInitLowresCoreNew(const uint8_t* src, uint8_t* dst, int32_t srcStride,
                            int32_t dstStride, const uint32_t* outSize);
uint32_t CalGradInHorDirForCu8x8(const uint8_t* block, int32_t stride, int32_t firstCol,
                                 uint16_t* acc);
uint32_t CalGradInHorDirForCu1x8(const uint8_t* row, int32_t unused);
uint32_t CalGradInVerDirForCu8x8(const uint8_t* block, int32_t stride, int32_t edge,
                                 uint16_t* acc);
void CalcFastAng4x4(const uint8_t* block, int32_t stride, int32_t* hor, int32_t* ver);

// Transforms and quantisation.
void TrDst4x4(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
              int32_t bitDepth);
template <int32_t N>
void TrDct(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
           int32_t bitDepth);
void InvTrDst4x4(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
                 int32_t bitDepth);
template <int32_t N>
void InvTrDct(const int16_t* src, int32_t srcStride, int16_t* dst, int32_t dstStride,
              int32_t bitDepth);
void Quantize(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t scale,
              int32_t offset, int32_t shift, uint32_t* nonZero, int32_t size);
void QuantizeScaling(const int16_t* coef, int32_t coefStride, int16_t* level, int32_t* remainder,
                     const int16_t* scales, int32_t offset, int32_t shift, uint32_t* nonZero,
                     int32_t size);
void InvQuantize(const int16_t* level, int32_t levelStride, int16_t* coef, int32_t scale,
                 int32_t shift, int32_t size);
void InvQuantizeScaling(const int16_t* level, int32_t levelStride, int16_t* coef,
                        const int16_t* scales, int32_t shift, int32_t size);
extern const int16_t g_dctMatrix32[32][32];

// Coefficient coding cost.
int32_t SearchNonZero(const uint16_t* scan, const int16_t* levels, ResidualCodingInfo* info,
                      int32_t nonZero);
uint32_t CoeffNxNCost(ResidualCodingInfo* info, const int16_t* group, uint16_t* absOut,
                      const uint8_t* ctxMap, int32_t ctxOffset);
uint32_t C1C2FlagCost(const uint16_t* absLevels, int32_t count, uint8_t* g1States,
                      int32_t g2Index);
uint32_t CoeffRemainCost(const uint16_t* absLevels, int32_t count, int32_t firstIdx);

// The CABAC cost and transition tables, indexed by the context byte
// (probability state x 2 + MPS). g_estimateEncodeBits is the Q15 cost of a
// bin by (context byte XOR bin); g_entropyBits the same cost in its low 24
// bits with the successor state x 2 in its top 8 (entry 1, the LPS of state
// 0, carries 0: its successor is the bin itself).
extern const uint32_t (&g_estimateEncodeBits)[128];
extern const uint32_t (&g_entropyBits)[128];
extern const uint8_t (&g_nextStateMps)[128];
extern const uint8_t (&g_nextStateLps)[128];
// [context byte][bin]: the context byte after coding bin in that state.
extern const uint8_t (&g_nextState)[128][2];
extern const uint16_t g_scan4x4[3][16];

}  // namespace qze

#endif  // CODECS_SCREEN_ENCODER_KERNELS_PIXEL_KERNEL_H

// The kernel dispatch tables. Row 0 holds the plain kernels; row 1 is the
// NEON row: the NEON kernel of a slot where the vector kernels have landed
// (matching row 0 bit for bit, slot by slot), the plain kernel elsewhere;
// row 2 the x86-64 row in the same way (SSE2 kernels, the SATD in AVX2
// where the processor has it, plain elsewhere and off x86).
// The tables are constant data: nothing writes them at run time.
#include <cstring>

#include "codecs/screen_encoder/kernels/neon/analysis_neon.h"
#include "codecs/screen_encoder/kernels/neon/block_neon.h"
#include "codecs/screen_encoder/kernels/neon/deblock_neon.h"
#include "codecs/screen_encoder/kernels/neon/distortion_neon.h"
#include "codecs/screen_encoder/kernels/neon/interp_neon.h"
#include "codecs/screen_encoder/kernels/neon/intra_neon.h"
#include "codecs/screen_encoder/kernels/neon/sao_neon.h"
#include "codecs/screen_encoder/kernels/neon/transform_neon.h"
#include "codecs/screen_encoder/kernels/pixel_kernel.h"
#include "codecs/screen_encoder/kernels/x86/block_sse2.h"
#include "codecs/screen_encoder/kernels/x86/coeff_sse2.h"
#include "codecs/screen_encoder/kernels/x86/distortion_avx2.h"
#include "codecs/screen_encoder/kernels/x86/distortion_sse2.h"
#include "codecs/screen_encoder/kernels/x86/interp_sse2.h"
#include "codecs/screen_encoder/kernels/x86/intra_sse2.h"
#include "codecs/screen_encoder/kernels/x86/quant_sse2.h"
#include "codecs/screen_encoder/kernels/x86/sao_sse2.h"
#include "codecs/screen_encoder/kernels/x86/transform_sse2.h"

namespace qze {

namespace {

// Fixed-size byte copies and fills of the part and z-size tables (the
// count argument of the part signature is only read by the "any length"
// entries).
template <uint32_t N>
void CopyN(void* dst, const void* src, uint32_t /*count*/) {
  // N counts bytes, not elements, and being a compile-time constant it lets the compiler expand
  // the copy inline. The memcpy contract applies: dst and src must not overlap.
  std::memcpy(dst, src, N);
}
// The unused count keeps the signature equal to that of SetLittleData, so both can sit in one part
// table; a caller passing a different count still gets N bytes written.
template <uint32_t N>
void SetN(void* dst, uint8_t value, uint32_t /*count*/) {
  std::memset(dst, value, N);
}
// Same copy as CopyN but without the count parameter, because the z-size tables use a two-argument
// function type and a pointer to CopyN would not convert to it.
template <uint32_t N>
void ZCopyN(void* dst, const void* src) {
  std::memcpy(dst, src, N);
}
// Counterpart of SetN for the z-size tables. The fill value is repeated in each of the N bytes, so
// it can only represent byte-wide fields.
template <uint32_t N>
void ZSetN(void* dst, uint8_t value) {
  std::memset(dst, value, N);
}

}  // namespace

// Indexed by row, then by candidate count (0 for 4 positions, 1 for 6, 2 for 8), then by block
// shape. The NEON row covers shapes 0 to 12 and falls back to the plain kernel for 13 to 15. A
// const at namespace scope has internal linkage unless an extern declaration was seen first, so
// other units can reach these tables only through such a declaration. Nothing here checks the
// processor: whoever picks the row must pick one it can run.
const CalSadCostPosFn g_wrapCalSadCostPosKernel[kKernelRows][3][kBlockShapes] = {
    {{CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos}, {CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos}, {CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos}},
    {{CalSadCost4Pos4xMNeonAArch64, CalSadCost4Pos8xMNeonAArch64, CalSadCost4Pos16xMNeonAArch64, CalSadCost4Pos32xMNeonAArch64, CalSadCost4Pos64xMNeonAArch64, CalSadCost4Pos4xMNeonAArch64, CalSadCost4Pos8xMNeonAArch64, CalSadCost4Pos8xMNeonAArch64, CalSadCost4Pos16xMNeonAArch64, CalSadCost4Pos16xMNeonAArch64, CalSadCost4Pos32xMNeonAArch64, CalSadCost4Pos32xMNeonAArch64, CalSadCost4Pos64xMNeonAArch64, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos},
     {CalSadCost6Pos4xMNeonAArch64, CalSadCost6Pos8xMNeonAArch64, CalSadCost6Pos16xMNeonAArch64, CalSadCost6Pos32xMNeonAArch64, CalSadCost6Pos64xMNeonAArch64, CalSadCost6Pos4xMNeonAArch64, CalSadCost6Pos8xMNeonAArch64, CalSadCost6Pos8xMNeonAArch64, CalSadCost6Pos16xMNeonAArch64, CalSadCost6Pos16xMNeonAArch64, CalSadCost6Pos32xMNeonAArch64, CalSadCost6Pos32xMNeonAArch64, CalSadCost6Pos64xMNeonAArch64, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos},
     {CalSadCost8Pos4xMNeonAArch64, CalSadCost8Pos8xMNeonAArch64, CalSadCost8Pos16xMNeonAArch64, CalSadCost8Pos32xMNeonAArch64, CalSadCost8Pos64xMNeonAArch64, CalSadCost8Pos4xMNeonAArch64, CalSadCost8Pos8xMNeonAArch64, CalSadCost8Pos8xMNeonAArch64, CalSadCost8Pos16xMNeonAArch64, CalSadCost8Pos16xMNeonAArch64, CalSadCost8Pos32xMNeonAArch64, CalSadCost8Pos32xMNeonAArch64, CalSadCost8Pos64xMNeonAArch64, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos}},
    {{CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos, CalSadCost4Pos}, {CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos, CalSadCost6Pos}, {CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos, CalSadCost8Pos}},
};

// There is one slot per row, but the second dimension is kept, so a caller indexes [row][0] here
// with the same row value it uses for the shaped tables.
const BilinearSadFn g_wrapBilinearSadKernel[kKernelRows][1] = {
    {BilinearSad},
    {BilinearSadNeon},
    {BilinearSad},
};

// The vector names show the shape order: widths 4, 8, 16, 32, 64, then 4, 8, 8, 16, 16, 32, 32,
// 64. Several columns share one function, so the height cannot come from the slot and has to
// arrive through the call. Shapes 13 to 15 use the plain kernel in all rows.
const CalSadFn g_wrapCalSadKernel[kKernelRows][kBlockShapes] = {
    {CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad, CalSad},
    {CalSad4xMNeonAArch64, CalSad8xMNeonAArch64, CalSad16xMNeonAArch64, CalSad32xMNeonAArch64, CalSad64xMNeonAArch64, CalSad4xMNeonAArch64, CalSad8xMNeonAArch64, CalSad8xMNeonAArch64, CalSad16xMNeonAArch64, CalSad16xMNeonAArch64, CalSad32xMNeonAArch64, CalSad32xMNeonAArch64, CalSad64xMNeonAArch64, CalSad, CalSad, CalSad},
    {CalSad4xMSse2, CalSad8xMSse2, CalSad16xMSse2, CalSad32xMSse2, CalSad64xMSse2, CalSad4xMSse2, CalSad8xMSse2, CalSad8xMSse2, CalSad16xMSse2, CalSad16xMSse2, CalSad32xMSse2, CalSad32xMSse2, CalSad64xMSse2, CalSad, CalSad, CalSad},
};

// Slots are the squares 4, 8, 16, 32 and 64. The element type is the same CalSadFn as in the SAD
// table, so the compiler would accept a SAD kernel here. The vector entries are named per size, so
// their order matters, whereas the plain row repeats one function.
const CalSadFn g_wrapCalResiSquareSumKernel[kKernelRows][kSquareSizes] = {
    {CalResiSquareSum, CalResiSquareSum, CalResiSquareSum, CalResiSquareSum, CalResiSquareSum},
    {CalResiSquareSum4x4NeonAArch64, CalResiSquareSum8x8NeonAArch64, CalResiSquareSum16x16NeonAArch64, CalResiSquareSum32x32NeonAArch64, CalResiSquareSum64x64NeonAArch64},
    {CalResiSquareSum4x4Sse2, CalResiSquareSum8x8Sse2, CalResiSquareSum16x16Sse2, CalResiSquareSum32x32Sse2, CalResiSquareSum64x64Sse2},
};

// Here the x86 row has the vector kernel and the NEON row is plain. CalVarianceSse2 serves all
// five sizes, so it must learn the size from its arguments.
const CalVarianceFn g_wrapCalVarianceKernel[kKernelRows][kSquareSizes] = {
    {CalVariance, CalVariance, CalVariance, CalVariance, CalVariance},
    {CalVariance, CalVariance, CalVariance, CalVariance, CalVariance},
    {CalVarianceSse2, CalVarianceSse2, CalVarianceSse2, CalVarianceSse2, CalVarianceSse2},
};

// The three rows are identical, so the row index has no effect on the result or the speed. They
// are still spelled out because a row without initialisers would hold null pointers.
const CalSquareSumFn g_wrapCalSquareSumKernel[kKernelRows][kSquareSizes] = {
    {CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum},
    {CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum},
    {CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum, CalSquareSum},
};

// Only the NEON row differs, with one function per square size. The slot and the size passed in
// the call must therefore describe the same block, or row 1 would work on a different area from
// row 0.
const CalSquareSumAndSumFn g_wrapCalSquareSumAndSumKernel[kKernelRows][kSquareSizes] = {
    {CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum},
    {CalSquareSumAndSum4x4NeonAArch64,
     CalSquareSumAndSum8x8NeonAArch64,
     CalSquareSumAndSum16x16NeonAArch64,
     CalSquareSumAndSum32x32NeonAArch64,
     CalSquareSumAndSum64x64NeonAArch64},
    {CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum, CalSquareSumAndSum},
};

// Thirteen shapes are listed, not the sixteen of the SAD table, so a shape index of 13 or more
// that is valid there has no entry here. The x86 row names one function throughout; any choice
// between instruction sets is made behind that name, not by the table.
const CalSadFn g_wrapCalSatdKernel[kKernelRows][kSatdShapes] = {
    {CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd, CalSatd},
    {CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon, CalSatdNeon},
    {CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86, CalSatdX86},
};

// Slot 0 is 8x8 here, while in the intra prediction tables slot 0 is 4x4. A 16x16 block is thus
// slot 1 in this table and slot 2 in those, and the two indices must not be mixed.
const FilterRefPixelFn g_wrapIntraPredModeKernel[kKernelRows][kRefFilterSizes] = {
    {QzeFilterRefPixel8x8, QzeFilterRefPixel16x16, QzeFilterRefPixel32x32},
    {FilterRefPixel8x8Neon, FilterRefPixel16x16Neon, FilterRefPixel32x32Neon},
    {QzeFilterRefPixel8x8, QzeFilterRefPixel16x16, QzeFilterRefPixel32x32},
};

// The slot selects the edge direction: 0 for the Ver kernel, 1 for the Hor kernel. Both have the
// same type, so a swapped pair would compile and filter across the wrong edges.
const DeblockLumaFn g_wrapDeblockingFilterLumaKernel[kKernelRows][2] = {
    {DeblockingFilterLumaVer8x8, DeblockingFilterLumaHor8x8},
    {DeblockingFilterLumaVer8x8, DeblockingFilterLumaHor8x8},
    {DeblockingFilterLumaVer8x8, DeblockingFilterLumaHor8x8},
};

// Uses the slot order of the luma table, Ver then Hor. Only the Hor slot of the NEON row has a
// vector kernel, so the two directions of row 1 run different kinds of code and still have to
// agree with row 0.
const DeblockChromaFn g_wrapDeblockingFilterChromaKernel[kKernelRows][2] = {
    {DeblockingFilterChromaVer4x4, DeblockingFilterChromaHor4x4},
    {DeblockingFilterChromaVer4x4, DeblockingFilterChromaHor4x4NeonAArch64},
    {DeblockingFilterChromaVer4x4, DeblockingFilterChromaHor4x4},
};

// The NEON row keeps the plain copy for shapes 0 and 5, which are the 4-wide columns of the SAD
// table, and for 13 to 15. This split of vector and plain columns is repeated in the chroma tables
// that follow.
const InterpFn g_wrapChromaInterpPos00Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00},
    {ChromaInterpPos00, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00NeonAArch64, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00},
    {ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00, ChromaInterpPos00},
};

// For positions with a horizontal fraction only. The fraction is a call argument from 1 to 7, and
// the plain kernel looks its taps up at fracX - 1, so a zero fraction has to go to the Pos00 table
// instead.
const InterpFracFn g_wrapChromaInterpPosX0Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0},
    {ChromaInterpPosX0, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0NeonAArch64, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0},
    {ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0, ChromaInterpPosX0},
};

// Shares the type InterpFracFn with the X0 table, so mixing up the two would compile and filter
// along the wrong axis. The source must be readable one row above the block and two rows below it.
const InterpFracFn g_wrapChromaInterpPos0YKernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y},
    {ChromaInterpPos0Y, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0Y, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0YNeonAArch64, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y},
    {ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y, ChromaInterpPos0Y},
};

// Both fractions must be non-zero, since the plain kernel subtracts 1 from each for its table
// lookups. The horizontal fraction comes first in the argument list; with two int32_t in a row, a
// swap goes unnoticed by the compiler.
const InterpFracXYFn g_wrapChromaInterpPosXYKernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY},
    {ChromaInterpPosXY, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXY, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXYNeonAArch64, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY},
    {ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY, ChromaInterpPosXY},
};

// Writes int16_t samples, so dstStride counts 16-bit elements. A whole sample of 100 becomes 100 *
// 64 - 8192 = -1792, and the vector entries must use the same offset, or blocks from different
// columns could not be combined.
const InterpS16Fn g_wrapChromaInterpPos00S16Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16},
    {ChromaInterpPos00S16, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16NeonAArch64, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16},
    {ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16, ChromaInterpPos00S16},
};

// Same column split as the 8-bit X0 table, but without rounding or clipping: the plain result is
// the raw tap sum minus 8192, which keeps the fractional precision for a later combination of two
// predictions.
const InterpFracS16Fn g_wrapChromaInterpPosX0S16Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16},
    {ChromaInterpPosX0S16, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16NeonAArch64, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16},
    {ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16, ChromaInterpPosX0S16},
};

// The vertical twin of the X0S16 table and of the same function type. Its result has the same
// scale and offset, so a later stage need not know which direction was filtered.
const InterpFracS16Fn g_wrapChromaInterpPos0YS16Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16},
    {ChromaInterpPos0YS16, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16NeonAArch64, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16},
    {ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16, ChromaInterpPos0YS16},
};

// The plain kernel subtracts 8192 in its horizontal pass only, as the vertical pass and its >> 6
// carry the offset through unchanged. A vector entry may order this differently but must end on
// the same values.
const InterpFracXYS16Fn g_wrapChromaInterpPosXYS16Kernel[kKernelRows][kBlockShapes] = {
    {ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16},
    {ChromaInterpPosXYS16, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16NeonAArch64, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16},
    {ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16, ChromaInterpPosXYS16},
};

// The slot is log2 of the block size minus 2, so 4, 8, 16 and 32 map to 0 to 3. Planar has no edge
// filter and so takes no chroma flag, which is why it has a function type of its own. Both vector
// rows are filled for all sizes.
const PlanarPredFn g_wrapPlanarPredKernel[kKernelRows][kIntraSizes] = {
    {QzePlanarPred<4>, QzePlanarPred<8>, QzePlanarPred<16>, QzePlanarPred<32>},
    {PlanarPred4x4Neon, PlanarPred8x8Neon, PlanarPred16x16Neon, PlanarPred32x32Neon},
    {PlanarPredSse2<4>, PlanarPredSse2<8>, PlanarPredSse2<16>, PlanarPredSse2<32>},
};

// The first argument is the chroma flag: zero turns on the edge smoothing for blocks below 32x32.
// Passing the wrong flag changes only the first row and column, which makes such a mistake easy to
// overlook. The x86 row uses the plain templates.
const FlagPredFn g_wrapDCPredKernel[kKernelRows][kIntraSizes] = {
    {QzeDcPred<4>, QzeDcPred<8>, QzeDcPred<16>, QzeDcPred<32>},
    {DCPred4x4Neon, DCPred8x8Neon, DCPred16x16Neon, DCPred32x32Neon},
    {QzeDcPred<4>, QzeDcPred<8>, QzeDcPred<16>, QzeDcPred<32>},
};

// Angle 0 from the top reference, mode 26 in the angle table. It is kept apart from the general
// angular table because that kernel ignores the chroma flag and applies no edge filter to the
// first column.
const FlagPredFn g_wrapVerPredKernel[kKernelRows][kIntraSizes] = {
    {QzeVerPred<4>, QzeVerPred<8>, QzeVerPred<16>, QzeVerPred<32>},
    {VerPred4x4Neon, VerPred8x8Neon, VerPred16x16Neon, VerPred32x32Neon},
    {QzeVerPred<4>, QzeVerPred<8>, QzeVerPred<16>, QzeVerPred<32>},
};

// Angle 0 from the left reference, mode 10. The same reasoning applies as for the vertical table,
// with the filter on the first row; sending mode 10 to the general kernel would lose that filter
// for small luma blocks.
const FlagPredFn g_wrapHorPredKernel[kKernelRows][kIntraSizes] = {
    {QzeHorPred<4>, QzeHorPred<8>, QzeHorPred<16>, QzeHorPred<32>},
    {HorPred4x4Neon, HorPred8x8Neon, HorPred16x16Neon, HorPred32x32Neon},
    {QzeHorPred<4>, QzeHorPred<8>, QzeHorPred<16>, QzeHorPred<32>},
};

// Mode 34 reads only the top and above-right samples, up to top[2N - 1]. The unused left pointer
// and chroma flag stay in the signature so that the entry fits FlagPredFn.
const FlagPredFn g_wrapAngle34PredKernel[kKernelRows][kIntraSizes] = {
    {QzeAngle34Pred<4>, QzeAngle34Pred<8>, QzeAngle34Pred<16>, QzeAngle34Pred<32>},
    {QzeAngle34Pred<4>, QzeAngle34Pred<8>, QzeAngle34Pred<16>, QzeAngle34Pred<32>},
    {QzeAngle34Pred<4>, QzeAngle34Pred<8>, QzeAngle34Pred<16>, QzeAngle34Pred<32>},
};

// Mode 2 is the mirror case, reading only left and below-left samples. The three rows hold the
// same templates, so changing the row does not change the code that runs.
const FlagPredFn g_wrapAngle2PredKernel[kKernelRows][kIntraSizes] = {
    {QzeAngle2Pred<4>, QzeAngle2Pred<8>, QzeAngle2Pred<16>, QzeAngle2Pred<32>},
    {QzeAngle2Pred<4>, QzeAngle2Pred<8>, QzeAngle2Pred<16>, QzeAngle2Pred<32>},
    {QzeAngle2Pred<4>, QzeAngle2Pred<8>, QzeAngle2Pred<16>, QzeAngle2Pred<32>},
};

// Mode 18 needs top, left and the corner, but no spare bytes in front of the corner. That makes
// this entry usable with read-only reference arrays, in contrast to the general angular table.
const FlagPredFn g_wrapAngle18PredKernel[kKernelRows][kIntraSizes] = {
    {QzeAngle18Pred<4>, QzeAngle18Pred<8>, QzeAngle18Pred<16>, QzeAngle18Pred<32>},
    {QzeAngle18Pred<4>, QzeAngle18Pred<8>, QzeAngle18Pred<16>, QzeAngle18Pred<32>},
    {QzeAngle18Pred<4>, QzeAngle18Pred<8>, QzeAngle18Pred<16>, QzeAngle18Pred<32>},
};

// Takes the mode as an extra argument and non-const references, because the plain kernel extends
// its main array in front of the corner. After a call with a steep negative angle those bytes have
// changed. The NEON row is plain here, the x86 row has one vector instance per size.
const AngularPredFn g_wrapAnglePredKernel[kKernelRows][kIntraSizes] = {
    {QzeAngularPred<4>, QzeAngularPred<8>, QzeAngularPred<16>, QzeAngularPred<32>},
    {QzeAngularPred<4>, QzeAngularPred<8>, QzeAngularPred<16>, QzeAngularPred<32>},
    {AngularPredSse2<4>, AngularPredSse2<8>, AngularPredSse2<16>, AngularPredSse2<32>},
};

// The second index is 4 * FX + FY, so a position with FX = 2 and FY = 3 is entry 11. Since the
// fractions are fixed by the chosen entry, the call passes none, and a wrong index silently yields
// a shifted prediction. The NEON row keeps the plain kernel for shapes 0, 5 and 13 to 15; the x86
// row uses its SSE2 template for all sixteen shapes, so that template has to cope with the narrow
// widths too.
const InterpFn g_wrapLumaInterpPosXYKernel[kKernelRows][16][kBlockShapes] = {
    {{LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>},
     {LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>},
     {LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>},
     {LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>},
     {LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>},
     {LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>},
     {LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>},
     {LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>},
     {LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>},
     {LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>},
     {LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>},
     {LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>},
     {LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>},
     {LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>},
     {LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>},
     {LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>}},
    {{LumaInterpPos<0, 0>, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos<0, 0>, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos00NeonAArch64, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>, LumaInterpPos<0, 0>},
     {LumaInterpPos<0, 1>, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos<0, 1>, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos01NeonAArch64, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>, LumaInterpPos<0, 1>},
     {LumaInterpPos<0, 2>, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos<0, 2>, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos02NeonAArch64, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>, LumaInterpPos<0, 2>},
     {LumaInterpPos<0, 3>, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos<0, 3>, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos03NeonAArch64, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>, LumaInterpPos<0, 3>},
     {LumaInterpPos<1, 0>, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos<1, 0>, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos10NeonAArch64, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>, LumaInterpPos<1, 0>},
     {LumaInterpPos<1, 1>, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos<1, 1>, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos11NeonAArch64, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>, LumaInterpPos<1, 1>},
     {LumaInterpPos<1, 2>, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos<1, 2>, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos12NeonAArch64, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>, LumaInterpPos<1, 2>},
     {LumaInterpPos<1, 3>, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos<1, 3>, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos13NeonAArch64, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>, LumaInterpPos<1, 3>},
     {LumaInterpPos<2, 0>, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos<2, 0>, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos20NeonAArch64, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>, LumaInterpPos<2, 0>},
     {LumaInterpPos<2, 1>, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos<2, 1>, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos21NeonAArch64, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>, LumaInterpPos<2, 1>},
     {LumaInterpPos<2, 2>, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos<2, 2>, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos22NeonAArch64, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>, LumaInterpPos<2, 2>},
     {LumaInterpPos<2, 3>, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos<2, 3>, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos23NeonAArch64, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>, LumaInterpPos<2, 3>},
     {LumaInterpPos<3, 0>, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos<3, 0>, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos30NeonAArch64, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>, LumaInterpPos<3, 0>},
     {LumaInterpPos<3, 1>, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos<3, 1>, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos31NeonAArch64, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>, LumaInterpPos<3, 1>},
     {LumaInterpPos<3, 2>, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos<3, 2>, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos32NeonAArch64, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>, LumaInterpPos<3, 2>},
     {LumaInterpPos<3, 3>, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos<3, 3>, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos33NeonAArch64, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>, LumaInterpPos<3, 3>}},
    {{LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>, LumaInterpPosSse2<0, 0>},
     {LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>, LumaInterpPosSse2<0, 1>},
     {LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>, LumaInterpPosSse2<0, 2>},
     {LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>, LumaInterpPosSse2<0, 3>},
     {LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>, LumaInterpPosSse2<1, 0>},
     {LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>, LumaInterpPosSse2<1, 1>},
     {LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>, LumaInterpPosSse2<1, 2>},
     {LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>, LumaInterpPosSse2<1, 3>},
     {LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>, LumaInterpPosSse2<2, 0>},
     {LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>, LumaInterpPosSse2<2, 1>},
     {LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>, LumaInterpPosSse2<2, 2>},
     {LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>, LumaInterpPosSse2<2, 3>},
     {LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>, LumaInterpPosSse2<3, 0>},
     {LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>, LumaInterpPosSse2<3, 1>},
     {LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>, LumaInterpPosSse2<3, 2>},
     {LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>, LumaInterpPosSse2<3, 3>}},
};

// The NEON entries carry a different name from the plain one but take the same arguments, as the
// shared function type enforces. Each is tied to one square size, so the slot has to match the
// size in the call.
const InitBlockFn g_wrapInitBlockKernel[kKernelRows][kSquareSizes] = {
    {InitBlock, InitBlock, InitBlock, InitBlock, InitBlock},
    {BlockFillSBlock4x4NeonAArch64, BlockFillSBlock8x8NeonAArch64, BlockFillSBlock16x16NeonAArch64, BlockFillSBlock32x32NeonAArch64, BlockFillSBlock64x64NeonAArch64},
    {InitBlock, InitBlock, InitBlock, InitBlock, InitBlock},
};

// The NEON row is vectorised in all sixteen columns, and its names show what the last three are:
// two columns of width 2 and one of width 4. Those are the shapes for which the SAD table falls
// back to plain code. The x86 row uses a single function for every width.
const CopyPixelFn g_wrapCopyPixelKernel[kKernelRows][kBlockShapes] = {
    {CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel, CopyPixel},
    {CopyppBlock4xMNeonAArch64, CopyppBlock8xMNeonAArch64, CopyppBlock16xMNeonAArch64, CopyppBlock32xMNeonAArch64, CopyppBlock64xMNeonAArch64, CopyppBlock4xMNeonAArch64, CopyppBlock8xMNeonAArch64, CopyppBlock8xMNeonAArch64, CopyppBlock16xMNeonAArch64, CopyppBlock16xMNeonAArch64, CopyppBlock32xMNeonAArch64, CopyppBlock32xMNeonAArch64, CopyppBlock64xMNeonAArch64, CopyppBlock2xMNeonAArch64, CopyppBlock2xMNeonAArch64, CopyppBlock4xMNeonAArch64},
    {CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2, CopyPixelSse2},
};

// Column layout as in the 8-bit copy table, for int16_t samples. The ss and pp in the NEON names
// are all that tells the two families apart in the text, but their differing function types stop
// one being placed in the other's table.
const CopyPixelS16Fn g_wrapCopyPixelS16Kernel[kKernelRows][kBlockShapes] = {
    {CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16},
    {CopyssBlock4xMNeonAArch64, CopyssBlock8xMNeonAArch64, CopyssBlock16xMNeonAArch64, CopyssBlock32xMNeonAArch64, CopyssBlock64xMNeonAArch64, CopyssBlock4xMNeonAArch64, CopyssBlock8xMNeonAArch64, CopyssBlock8xMNeonAArch64, CopyssBlock16xMNeonAArch64, CopyssBlock16xMNeonAArch64, CopyssBlock32xMNeonAArch64, CopyssBlock32xMNeonAArch64, CopyssBlock64xMNeonAArch64, CopyssBlock2xMNeonAArch64, CopyssBlock2xMNeonAArch64, CopyssBlock4xMNeonAArch64},
    {CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16, CopyPixelS16},
};

// A plane has no block shape, so there is one slot and the dimensions travel in the call. All rows
// share one function, which makes the row index irrelevant to the outcome.
const CopyPlaneFn g_wrapCopyPlaneKernel[kKernelRows][1] = {
    {CopyPlanePixel},
    {CopyPlanePixel},
    {CopyPlanePixel},
};

// In the NEON row columns 6 and 7 share the 8-wide kernel, as 8 and 9 share the 16-wide one. These
// pairs differ in height alone, so a kernel placed here must not assume a height from its column.
const PixelAverageFn g_wrapCalPixelAverageKernel[kKernelRows][kBlockShapes] = {
    {CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage},
    {PixelAvgppBlock4xMNeonAArch64, PixelAvgppBlock8xMNeonAArch64, PixelAvgppBlock16xMNeonAArch64, PixelAvgppBlock32xMNeonAArch64, PixelAvgppBlock64xMNeonAArch64, PixelAvgppBlock4xMNeonAArch64, PixelAvgppBlock8xMNeonAArch64, PixelAvgppBlock8xMNeonAArch64, PixelAvgppBlock16xMNeonAArch64, PixelAvgppBlock16xMNeonAArch64, PixelAvgppBlock32xMNeonAArch64, PixelAvgppBlock32xMNeonAArch64, PixelAvgppBlock64xMNeonAArch64, PixelAvgppBlock2xMNeonAArch64, PixelAvgppBlock2xMNeonAArch64, PixelAvgppBlock4xMNeonAArch64},
    {CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage, CalPixelAverage},
};

// Averages the int16_t intermediates instead of finished 8-bit samples. The inputs are expected to
// be at the scale the S16 interpolation tables produce, so a change to the 8192 offset there would
// have to be carried through to all three rows here.
const PixelAverageS16Fn g_wrapCalPixelAverageS16Kernel[kKernelRows][kBlockShapes] = {
    {CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16},
    {PixelAvgssBlock4xMNeonAArch64, PixelAvgssBlock8xMNeonAArch64, PixelAvgssBlock16xMNeonAArch64, PixelAvgssBlock32xMNeonAArch64, PixelAvgssBlock64xMNeonAArch64, PixelAvgssBlock4xMNeonAArch64, PixelAvgssBlock8xMNeonAArch64, PixelAvgssBlock8xMNeonAArch64, PixelAvgssBlock16xMNeonAArch64, PixelAvgssBlock16xMNeonAArch64, PixelAvgssBlock32xMNeonAArch64, PixelAvgssBlock32xMNeonAArch64, PixelAvgssBlock64xMNeonAArch64, PixelAvgssBlock2xMNeonAArch64, PixelAvgssBlock2xMNeonAArch64, PixelAvgssBlock4xMNeonAArch64},
    {CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16, CalPixelAverageS16},
};

// The NEON kernels are one per square size, while the plain and SSE2 rows repeat one function that
// takes its size from the call. A mismatch between slot and size would thus show up on row 1 only.
const AddPixelFn g_wrapAddPixelKernel[kKernelRows][kSquareSizes] = {
    {AddPixel, AddPixel, AddPixel, AddPixel, AddPixel},
    {AddPixel4x4Neon, AddPixel8x8Neon, AddPixel16x16Neon, AddPixel32x32Neon, AddPixel64x64Neon},
    {AddPixelSse2, AddPixelSse2, AddPixelSse2, AddPixelSse2, AddPixelSse2},
};

// The counterpart of the AddPixel table with the same slots. Testing one row against another is
// most useful here with slot and size varied together, since rows 0 and 2 do not depend on the
// slot.
const SubPixelFn g_wrapSubPixelKernel[kKernelRows][kSquareSizes] = {
    {SubPixel, SubPixel, SubPixel, SubPixel, SubPixel},
    {SubPixel4x4Neon, SubPixel8x8Neon, SubPixel16x16Neon, SubPixel32x32Neon, SubPixel64x64Neon},
    {SubPixelSse2, SubPixelSse2, SubPixelSse2, SubPixelSse2, SubPixelSse2},
};

// Column widths follow the pixel copy table, including the 2-wide kernels in 13 and 14 and the
// 4-wide one in 15. Only the NEON row is vectorised. The spelling Resdual is part of the
// identifiers and has to be kept when searching or adding entries.
const BiPredResidualFn g_wrapCalcBiPredResdualKernel[kKernelRows][kBlockShapes] = {
    {CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual},
    {CalcBiPredResdual4xNNeon, CalcBiPredResdual8xNNeon, CalcBiPredResdual16xNNeon, CalcBiPredResdual32xNNeon, CalcBiPredResdual64xNNeon, CalcBiPredResdual4xNNeon, CalcBiPredResdual8xNNeon, CalcBiPredResdual8xNNeon, CalcBiPredResdual16xNNeon, CalcBiPredResdual16xNNeon, CalcBiPredResdual32xNNeon, CalcBiPredResdual32xNNeon, CalcBiPredResdual64xNNeon, CalcBiPredResdual2xNNeon, CalcBiPredResdual2xNNeon, CalcBiPredResdual4xNNeon},
    {CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual, CalcBiPredResdual},
};

// The slots run over the square sizes, but as each holds the same function the slot has no
// influence: the size given in the call decides. A size-specific kernel added to one slot would
// change that.
const TransposeFn g_wrapTransposeMatKernel[kKernelRows][kSquareSizes] = {
    {TransposeMat, TransposeMat, TransposeMat, TransposeMat, TransposeMat},
    {TransposeMat, TransposeMat, TransposeMat, TransposeMat, TransposeMat},
    {TransposeMat, TransposeMat, TransposeMat, TransposeMat, TransposeMat},
};

// Although the NEON row is filled, it repeats a single function, unlike the per-size NEON entries
// of the pixel add table. Slot and row can therefore both be chosen without affecting which size
// is processed; that comes from the arguments.
const StatNonZeroFn g_wrapStatNonZeroKernel[kKernelRows][kSquareSizes] = {
    {StatNonZero, StatNonZero, StatNonZero, StatNonZero, StatNonZero},
    {StatNonZeroNeon, StatNonZeroNeon, StatNonZeroNeon, StatNonZeroNeon, StatNonZeroNeon},
    {StatNonZero, StatNonZero, StatNonZero, StatNonZero, StatNonZero},
};

// Has a single slot because the name fixes the work unit to a CTU. The NEON kernel must reproduce
// the integer results of the plain one exactly, or encoder decisions based on them would differ
// between processors.
const SobelFn g_wrapCalcCtuSobelGradient[kKernelRows][1] = {
    {CalcCtuSobelGradient},
    {CalcCtuSobelGradientNeon},
    {CalcCtuSobelGradient},
};

// The 4x4 unit is part of the name, so no size slot is needed. With the same function in the three
// rows, its output cannot depend on the row.
const SumAndSS4x4Fn g_wrapCalcSumAndSS4x4[kKernelRows][1] = {
    {CalcSumAndSS4x4},
    {CalcSumAndSS4x4},
    {CalcSumAndSS4x4},
};

// A companion to the table above with its own function type, so an entry returning both quantities
// cannot be put here by mistake. The rows are identical.
const Sum4x4Fn g_wrapCalcSum4x4[kKernelRows][1] = {
    {CalcSum4x4},
    {CalcSum4x4},
    {CalcSum4x4},
};

// One of the few tables where the x86 row is vectorised and the NEON row is not. When comparing
// rows for a mismatch, only row 2 can differ from row 0 here.
const SearchNonZeroFn g_wrapSearchNonZeroOldKernel[kKernelRows][1] = {
    {SearchNonZero},
    {SearchNonZero},
    {SearchNonZeroSse2},
};

// Rows are identical, so the costs that come out are the same on each processor. Any vector
// version added later has to return the same cost to the last unit, as a small difference can tip
// a choice between two codings.
const CoeffNxNCostFn g_wrapCostCoeffNxNKernel[kKernelRows][1] = {
    {CoeffNxNCost},
    {CoeffNxNCost},
    {CoeffNxNCost},
};

// Kept apart from the NxN cost above with a function type of its own, so each of the cost steps
// can be replaced singly. At present the row does not matter.
const CoeffRemainCostFn g_wrapCostCoeffRemainKernel[kKernelRows][1] = {
    {CoeffRemainCost},
    {CoeffRemainCost},
    {CoeffRemainCost},
};

// The third of the cost tables, again with one slot and one shared function. The three types
// differ by name, and the call has to go through the table that matches its arguments.
const C1C2FlagCostFn g_wrapCostC1C2FlagKernel[kKernelRows][1] = {
    {C1C2FlagCost},
    {C1C2FlagCost},
    {C1C2FlagCost},
};

// Conversion from 16-bit integers to double is exact, because a double holds 53 significant bits.
// A vector version could therefore match the plain one bit for bit without any rounding concerns.
const U16ToF64Fn g_wrapU16ToF64Kernel[kKernelRows][1] = {
    {U16ToF64},
    {U16ToF64},
    {U16ToF64},
};

// The opposite direction does lose information: the fraction has to go somewhere and values can
// lie outside 0 to 65535. A replacement kernel must treat both exactly as row 0 does, which is a
// stricter demand than for the table above.
const F64ToU16Fn g_wrapF64ToU16Kernel[kKernelRows][1] = {
    {F64ToU16},
    {F64ToU16},
    {F64ToU16},
};

// The ratio is fixed by the kernel and the dimensions come with the call, so one slot is enough.
// The rows are the same, hence the reduced picture is identical on all processors.
const DownSampleFn g_wrapDownSampling4to1Kernel[kKernelRows][1] = {
    {DownSampling4to1},
    {DownSampling4to1},
    {DownSampling4to1},
};

// Single slot, with the same function in each row. Code that relies on the filled margin, such as
// interpolation reading three rows above and four below a luma block, needs this done beforehand.
const FillMarginFn g_wrapFillVerticalMarginKernel[kKernelRows][1] = {
    {FillVerticalMargin},
    {FillVerticalMargin},
    {FillVerticalMargin},
};

// Holds the same function as g_wrapBigDataCopyKernel further down, but as a table of its own.
// Replacing the kernel in one of them leaves the other as it is, so a change meant for both has to
// be made twice.
const BigCopyFn g_wrapEbacCopyKernel[kKernelRows][1] = {
    {CopyBigData},
    {CopyBigData},
    {CopyBigData},
};

// Only the NEON row has a kernel of its own; the x86 row runs the plain one. The lower-case _neon
// suffix differs from the Neon used in most tables, which matters when searching for vector
// entries.
const CuMadiFn g_wrapPREProcGetCuMadi[kKernelRows][1] = {
    {GetCuMADI},
    {GetCuMADI_neon},
    {GetCuMADI},
};

// Follows the pattern of the table above, with a vector kernel in row 1 alone. If detection
// results feed a decision, row 1 must agree with row 0 on borderline samples as well, not just on
// average.
const SkinDetectFn g_wrapPREProcSkinDetection[kKernelRows][1] = {
    {SkinDetection},
    {SkinDetection_neon},
    {SkinDetection},
};

const StatSaoBandFn g_wrapStatSaoBandKernel[kKernelRows][1] = {
    {StatSaoBand},
    {StatSaoBandNeon},
    {StatSaoBand},
};

// First of four edge tables, one per direction in degrees; 0 compares a sample with its left and
// right neighbours. Since the four share StatSaoEdgeFn, a kernel for another direction would
// compile here and collect statistics for the wrong class.
const StatSaoEdgeFn g_wrapStatSaoEdge0Kernel[kKernelRows][1] = {
    {StatSaoEdge0},
    {StatSaoEdge0Neon},
    {StatSaoEdge0Sse2},
};

// The 90 degree class compares with the samples above and below, so rows outside the block are
// involved. Both vector rows have their own kernel and have to treat block borders as the plain
// one does.
const StatSaoEdgeFn g_wrapStatSaoEdge90Kernel[kKernelRows][1] = {
    {StatSaoEdge90},
    {StatSaoEdge90Neon},
    {StatSaoEdge90Sse2},
};

// The 135 degree class uses the upper-left and lower-right neighbours. The tables appear in the
// order 0, 90, 135, 45, which is the order of the H.265 edge classes 0 to 3, not ascending angle.
const StatSaoEdgeFn g_wrapStatSaoEdge135Kernel[kKernelRows][1] = {
    {StatSaoEdge135},
    {StatSaoEdge135Neon},
    {StatSaoEdge135Sse2},
};

// The 45 degree class uses the upper-right and lower-left neighbours. It comes last, matching edge
// class 3, so code that pairs tables with class numbers should not assume sorted angles.
const StatSaoEdgeFn g_wrapStatSaoEdge45Kernel[kKernelRows][1] = {
    {StatSaoEdge45},
    {StatSaoEdge45Neon},
    {StatSaoEdge45Sse2},
};

// Applies what the band statistics led to. Offsets change reconstructed samples, so all rows must
// clip in the same way: 250 plus an offset of 7 has to end at 255, not wrap to 1.
const SaoBandOffsetFn g_wrapSAOBandOffsetKernel[kKernelRows][1] = {
    {SAOBandOffset},
    {SAOBandOffsetNeon},
    {SAOBandOffset},
};

// From here the tables modify samples, where the Stat tables only measure. The direction must be
// the one the statistics were taken for, and the offsets chosen for one class make no sense for
// another.
const SaoEdgeOffsetFn g_wrapSAOEdgeOffset0Kernel[kKernelRows][1] = {
    {SAOEdgeOffset0},
    {SAOEdgeOffset0Neon},
    {SAOEdgeOffset0Sse2},
};

// Classification must use the samples as they were before SAO, as H.265 requires. For a vertical
// class this means a row already changed cannot serve as the upper neighbour of the next, and the
// vector kernels have to respect this too.
const SaoEdgeOffsetFn g_wrapSAOEdgeOffset90Kernel[kKernelRows][1] = {
    {SAOEdgeOffset90},
    {SAOEdgeOffset90Neon},
    {SAOEdgeOffset90Sse2},
};

// On this diagonal the upper-left neighbour of a sample has usually been visited before it in
// raster order, so its unmodified value has to be kept somewhere. A kernel swapped in here must
// keep it in the same way towards its caller.
const SaoEdgeOffsetFn g_wrapSAOEdgeOffset135Kernel[kKernelRows][1] = {
    {SAOEdgeOffset135},
    {SAOEdgeOffset135Neon},
    {SAOEdgeOffset135Sse2},
};

// Completes the set of four with the other diagonal. The type SaoEdgeOffsetFn is common to them
// and differs from StatSaoEdgeFn, so measuring and applying kernels cannot be exchanged, but
// directions can.
const SaoEdgeOffsetFn g_wrapSAOEdgeOffset45Kernel[kKernelRows][1] = {
    {SAOEdgeOffset45},
    {SAOEdgeOffset45Neon},
    {SAOEdgeOffset45Sse2},
};

// For a sort, matching row 0 exactly includes the order in which equal keys come out. The NEON
// entry therefore has to resolve ties just as the plain bubble sort does; the x86 row avoids the
// question by using the plain one.
const HistSortFn g_wrapBubbleSortToNewHistColorAndHistCountQ4[kKernelRows][1] = {
    {BubbleSortToNewHistColorAndHistCountQ4},
    {BubbleSortToNewHistColorAndHistCountQ4Neon},
    {BubbleSortToNewHistColorAndHistCountQ4},
};

// One slot, with a vector kernel in the NEON row only. Low-resolution samples tend to feed later
// analysis, so a rounding difference in row 1 would spread to everything computed from them.
const LowresFn g_wrapFrameInitLowresCoreNew[kKernelRows][1] = {
    {FrameInitLowresCoreNew},
    {FrameInitLowresCoreNewNeon},
    {FrameInitLowresCoreNew},
};

// Shares GradCu8x8Fn with the vertical-direction table further down. The compiler cannot tell the
// two directions apart, so the Hor and Ver in the names are the only guard against a swap.
const GradCu8x8Fn g_wrapCalGradInHorDirForCu8x8[kKernelRows][1] = {
    {CalGradInHorDirForCu8x8},
    {CalGradInHorDirForCu8x8Neon},
    {CalGradInHorDirForCu8x8},
};

// The 1x8 unit has a function type of its own, so it cannot be confused with the 8x8 tables on
// either side. The NEON row is the only one with a vector kernel.
const GradCu1x8Fn g_wrapCalGradInHorDirForCu1x8[kKernelRows][1] = {
    {CalGradInHorDirForCu1x8},
    {CalGradInHorDirForCu1x8Neon},
    {CalGradInHorDirForCu1x8},
};

// Same type and row pattern as the horizontal 8x8 table. Gradients of the two directions are
// comparable only if both come from kernels with the same scaling, so a change to one calls for
// the same change to the other.
const GradCu8x8Fn g_wrapCalGradInVerDirForCu8x8[kKernelRows][1] = {
    {CalGradInVerDirForCu8x8},
    {CalGradInVerDirForCu8x8Neon},
    {CalGradInVerDirForCu8x8},
};

// The block size is fixed at 4x4 by the kernel, hence the single slot. Row 2 runs the plain code,
// so a difference between processors could only come from the NEON kernel.
const FastAngFn g_wrapCalcFastAng4x4[kKernelRows][1] = {
    {CalcFastAng4x4},
    {CalcFastAng4x4Neon},
    {CalcFastAng4x4},
};

// H.265 uses this sine transform for 4x4 intra luma residuals in place of the DCT, so one size is
// enough. It has the same type as the DCT entries, and using the wrong table would compile and
// still give plausible coefficients.
const TransformFn g_wrapTrDst4x4Kernel[kKernelRows][1] = {
    {TrDst4x4},
    {TrDst4x4Neon},
    {TrDst4x4},
};

// Must undo the forward table above with the rounding H.265 prescribes. The inverse is normative:
// if it deviated by one, the encoder's reconstruction would drift away from the decoder's, while a
// different forward transform would only cost efficiency.
const TransformFn g_wrapInvTrDst4x4Kernel[kKernelRows][1] = {
    {InvTrDst4x4},
    {InvTrDst4x4Neon},
    {InvTrDst4x4},
};

// Shares BigCopyFn and CopyBigData with g_wrapEbacCopyKernel above. The length is a matter for the
// call, so there are no size slots as in the part and z-size tables.
const BigCopyFn g_wrapBigDataCopyKernel[kKernelRows][1] = {
    {CopyBigData},
    {CopyBigData},
    {CopyBigData},
};

// The fill counterpart of the table above, with a type of its own because a fill takes a value
// where a copy takes a source pointer. The rows hold the same function.
const BigSetFn g_wrapBigDataSetKernel[kKernelRows][1] = {
    {SetBigData},
    {SetBigData},
    {SetBigData},
};

// Slots are 4, 8, 16 and 32, as for intra prediction. The x86 row mixes sources: 4x4 stays with
// the plain TrDct<4> while the three larger sizes use SSE2, so a fault seen on 4x4 blocks there is
// not in the vector code.
const TransformFn g_wrapTrDctKernel[kKernelRows][kIntraSizes] = {
    {TrDct<4>, TrDct<8>, TrDct<16>, TrDct<32>},
    {TrDct4x4Neon, TrDct8x8Neon, TrDct16x16Neon, TrDct32x32Neon},
    {TrDct<4>, TrDctSse2<8>, TrDctSse2<16>, TrDctSse2<32>},
};

// Mirrors the forward table, with the plain kernel at 4x4 in the x86 row. Each row must give the
// same bits, since the decoder repeats this step and a mismatch would carry on through later
// predicted blocks.
const TransformFn g_wrapInvTrDctKernel[kKernelRows][kIntraSizes] = {
    {InvTrDct<4>, InvTrDct<8>, InvTrDct<16>, InvTrDct<32>},
    {InvTrDct4x4Neon, InvTrDct8x8Neon, InvTrDct16x16Neon, InvTrDct32x32Neon},
    {InvTrDct<4>, InvTrDctSse2<8>, InvTrDctSse2<16>, InvTrDctSse2<32>},
};

// Both vector rows are filled, each with one function for all four sizes, so the slot does not fix
// the block size. The type differs from that of the scaling-list variant below, and the caller has
// to choose between the two tables.
const QuantizeFn g_wrapQuantizeKernel[kKernelRows][kIntraSizes] = {
    {Quantize, Quantize, Quantize, Quantize},
    {QuantizeNeon, QuantizeNeon, QuantizeNeon, QuantizeNeon},
    {QuantizeSse2, QuantizeSse2, QuantizeSse2, QuantizeSse2},
};

// Variant with a scaling factor per coefficient position, so it needs more inputs than the flat
// table above. Only the NEON row is vectorised: on x86 turning scaling lists on also means leaving
// the SSE2 quantizer for the plain one.
const QuantizeScalingFn g_wrapQuantizeScalingKernel[kKernelRows][kIntraSizes] = {
    {QuantizeScaling, QuantizeScaling, QuantizeScaling, QuantizeScaling},
    {QuantizeScalingNeon, QuantizeScalingNeon, QuantizeScalingNeon, QuantizeScalingNeon},
    {QuantizeScaling, QuantizeScaling, QuantizeScaling, QuantizeScaling},
};

// Part of the reconstruction path, so its results must equal a decoder's. H.265 limits the scaled
// coefficients to the 16-bit range, and a vector kernel has to saturate at the same point as the
// plain one.
const InvQuantizeFn g_wrapInvQuantizeKernel[kKernelRows][kIntraSizes] = {
    {InvQuantize, InvQuantize, InvQuantize, InvQuantize},
    {InvQuantizeNeon, InvQuantizeNeon, InvQuantizeNeon, InvQuantizeNeon},
    {InvQuantizeSse2, InvQuantizeSse2, InvQuantizeSse2, InvQuantizeSse2},
};

// Pairs with the scaling forward table and has the same row pattern, NEON vectorised and x86
// plain. Levels quantized with scaling lists must come back through this table, not the flat one,
// or each position would be scaled wrongly.
const InvQuantizeScalingFn g_wrapInvQuantizeScalingKernel[kKernelRows][kIntraSizes] = {
    {InvQuantizeScaling, InvQuantizeScaling, InvQuantizeScaling, InvQuantizeScaling},
    {InvQuantizeScalingNeon, InvQuantizeScalingNeon, InvQuantizeScalingNeon, InvQuantizeScalingNeon},
    {InvQuantizeScaling, InvQuantizeScaling, InvQuantizeScaling, InvQuantizeScaling},
};

// Slots 0 to 4 copy 64, 32, 16, 8 and 4 bytes, halving each time, so slot = 6 - log2(size): 16
// bytes is slot 2. Slot 5 takes other lengths and is the one that reads count; the fixed slots
// ignore it and would copy their full size even if count were smaller.
const PartCopyFn g_wrapPartCopyKernel[kKernelRows][6] = {
    {CopyN<64>, CopyN<32>, CopyN<16>, CopyN<8>, CopyN<4>, CopyLittleData},
    {CopyN<64>, CopyN<32>, CopyN<16>, CopyN<8>, CopyN<4>, CopyLittleData},
    {CopyN<64>, CopyN<32>, CopyN<16>, CopyN<8>, CopyN<4>, CopyLittleData},
};

// Same slot order as the copy table, largest first, which is opposite to the block-size tables
// where slot 0 is the smallest. An index taken from one of those would fill 64 bytes where 4 were
// meant.
const PartSetFn g_wrapPartSetKernel[kKernelRows][6] = {
    {SetN<64>, SetN<32>, SetN<16>, SetN<8>, SetN<4>, SetLittleData},
    {SetN<64>, SetN<32>, SetN<16>, SetN<8>, SetN<4>, SetLittleData},
    {SetN<64>, SetN<32>, SetN<16>, SetN<8>, SetN<4>, SetLittleData},
};

// Each slot covers a quarter of the bytes of the one before it, 256 down to 1, as a quadtree split
// does. Entries that follow z-order lie next to each other, so one straight copy handles a whole
// square. There is no slot for other lengths, so the index must stay within 0 to 4.
const ZsizeCopyFn g_wrapZsizeCopyKernel[kKernelRows][5] = {
    {ZCopyN<256>, ZCopyN<64>, ZCopyN<16>, ZCopyN<4>, ZCopyN<1>},
    {ZCopyN<256>, ZCopyN<64>, ZCopyN<16>, ZCopyN<4>, ZCopyN<1>},
    {ZCopyN<256>, ZCopyN<64>, ZCopyN<16>, ZCopyN<4>, ZCopyN<1>},
};

// The fill version, with the same depth order: slot 0 sets 256 bytes, slot 2 sets 16. The
// destination has to have the whole run available from dst onwards, because the size is built into
// the entry and no argument can shorten it.
const ZsizeSetFn g_wrapZsizeSetKernel[kKernelRows][5] = {
    {ZSetN<256>, ZSetN<64>, ZSetN<16>, ZSetN<4>, ZSetN<1>},
    {ZSetN<256>, ZSetN<64>, ZSetN<16>, ZSetN<4>, ZSetN<1>},
    {ZSetN<256>, ZSetN<64>, ZSetN<16>, ZSetN<4>, ZSetN<1>},
};

}  // namespace qze

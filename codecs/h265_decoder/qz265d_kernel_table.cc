/*
 * Fills a table of function pointers through which the decoder reaches its pixel kernels; no
 * samples are touched here. QZ265D_FillKernelTable runs the plain fill first and then, if
 * RTC_NEON_NATIVE is true, lets the NEON fill overwrite part of the same table. That order has to
 * stay: the NEON fill skips slots such as PcmCopy, PaletteRecon and PadPlane, which would hold no
 * valid pointer without the plain fill. The other way round, the plain fill would undo the NEON
 * choices. The caller owns the table, and the pointer is used without a null check.
 */
#include "codecs/h265_decoder/qz265d_kernel_table.h"

#include "support/simd/neon.h"

// Gives a value to each slot of the struct, the nested inter table being filled by its own
// function. A slot added to the struct needs a line here even if it also has a NEON kernel,
// because machines without native NEON run nothing but this fill.
void QZ265D_FillKernelTablePlain(QZ265D_KernelTable* table) {
  table->SaoBand = SaoBandOffset;
  table->SaoEdge = SaoEdgeOffset;
  // The index is the log2 of the block size minus 2, so a 16x16 block (log2 is 4) uses entry 2.
  // DequantFlat, PcmCopy and the four-entry intra arrays follow the same order.
  table->DequantScalingList[0] = DequantScalingList4x4;
  table->DequantScalingList[1] = DequantScalingList8x8;
  table->DequantScalingList[2] = DequantScalingList16x16;
  table->DequantScalingList[3] = DequantScalingList32x32;
  table->DequantFlat[0] = DequantFlat4x4;
  table->DequantFlat[1] = DequantFlat8x8;
  table->DequantFlat[2] = DequantFlat16x16;
  table->DequantFlat[3] = DequantFlat32x32;
  // Inverse transforms are indexed by transform kind, not by size, since 4x4 blocks have two of
  // them, DST and DCT.
  table->ItransReconPortable[kQz265dItransDst4] = ItransReconDst4x4;
  table->ItransReconPortable[kQz265dItransDct4] = ItransRecon4x4;
  table->ItransReconPortable[kQz265dItransDct8] = ItransRecon8x8;
  table->ItransReconPortable[kQz265dItransDct16] = ItransRecon16x16;
  table->ItransReconPortable[kQz265dItransDct32] = ItransRecon32x32;
  // The portable entries must be set before this loop copies them. The NEON fill later replaces
  // ItransRecon alone, so ItransReconPortable keeps the plain kernels for callers that ask for
  // them.
  for (int32_t i = 0; i < kQz265dItransCount; ++i) {
    table->ItransRecon[i] = table->ItransReconPortable[i];
  }
  table->TransformSkipRecon = TransformSkipRecon;
  table->IntraPlanar[0] = IntraPredPlanar4x4;
  table->IntraPlanar[1] = IntraPredPlanar8x8;
  table->IntraPlanar[2] = IntraPredPlanar16x16;
  table->IntraPlanar[3] = IntraPredPlanar32x32;
  table->IntraAngular[0] = IntraPredAngular4x4;
  table->IntraAngular[1] = IntraPredAngular8x8;
  table->IntraAngular[2] = IntraPredAngular16x16;
  table->IntraAngular[3] = IntraPredAngular32x32;
  table->IntraDc[0] = IntraPredDc4x4;
  table->IntraDc[1] = IntraPredDc8x8;
  table->IntraDc[2] = IntraPredDc16x16;
  table->IntraDc[3] = IntraPredDc32x32;
  table->IntraVer[0] = IntraPredVer4x4;
  table->IntraVer[1] = IntraPredVer8x8;
  table->IntraVer[2] = IntraPredVer16x16;
  table->IntraVer[3] = IntraPredVer32x32;
  table->IntraHor[0] = IntraPredHor4x4;
  table->IntraHor[1] = IntraPredHor8x8;
  table->IntraHor[2] = IntraPredHor16x16;
  table->IntraHor[3] = IntraPredHor32x32;
  table->IntraMode34[0] = IntraPredMode34_4x4;
  table->IntraMode34[1] = IntraPredMode34_8x8;
  table->IntraMode34[2] = IntraPredMode34_16x16;
  table->IntraMode34[3] = IntraPredMode34_32x32;
  table->IntraMode2[0] = IntraPredMode2_4x4;
  table->IntraMode2[1] = IntraPredMode2_8x8;
  table->IntraMode2[2] = IntraPredMode2_16x16;
  table->IntraMode2[3] = IntraPredMode2_32x32;
  table->IntraMode18[0] = IntraPredMode18_4x4;
  table->IntraMode18[1] = IntraPredMode18_8x8;
  table->IntraMode18[2] = IntraPredMode18_16x16;
  table->IntraMode18[3] = IntraPredMode18_32x32;
  // This array has no 4x4 entry, so its index is log2 size minus 3: 32x32 gives 5 - 3 = 2. The
  // index used for the four-entry arrays would be 3 here, past the end.
  table->IntraRefFilter[0] = IntraRefFilter8x8;
  table->IntraRefFilter[1] = IntraRefFilter16x16;
  table->IntraRefFilter[2] = IntraRefFilter32x32;
  table->PcmCopy[0] = PcmCopy4x4;
  table->PcmCopy[1] = PcmCopy8x8;
  table->PcmCopy[2] = PcmCopy16x16;
  table->PcmCopy[3] = PcmCopy32x32;
  // Palette kernels also start at 8x8 and share the minus 3 index.
  table->PaletteRecon[0] = PaletteRecon8x8;
  table->PaletteRecon[1] = PaletteRecon16x16;
  table->PaletteRecon[2] = PaletteRecon32x32;
  table->CopySquare = CopySquare;
  table->CopyChromaPair = CopyChromaPair;
  QZ265D_FillInterKernelsPlain(&table->inter);
  // One function serves both luma and chroma. What differs between the planes, such as weights,
  // denominator and block size, reaches it as arguments.
  table->WeightedPredLuma = WeightedPredUni;
  table->WeightedBiPredLuma = WeightedPredBi;
  table->WeightedPredChroma = WeightedPredUni;
  table->WeightedBiPredChroma = WeightedPredBi;
  table->DeblockLumaVer = DeblockingFilterLumaVer;
  table->DeblockLumaHor = DeblockingFilterLumaHor;
  // The slots ending in Plain are not touched by the NEON fill, so the plain deblocking kernels
  // stay reachable after DeblockLumaVer and its siblings have been replaced.
  table->DeblockLumaVerPlain = DeblockingFilterLumaVer;
  table->DeblockLumaHorPlain = DeblockingFilterLumaHor;
  table->DeblockChromaVer = DeblockingFilterChromaVer;
  table->DeblockChromaHor = DeblockingFilterChromaHor;
  table->DeblockChromaVerPlain = DeblockingFilterChromaVer;
  table->DeblockChromaHorPlain = DeblockingFilterChromaHor;
  table->MvBoundaryStrength = MotionBoundaryStrength;
  // Copy2d may be replaced by a NEON kernel, while Copy2dAny keeps this one on all machines.
  table->Copy2d = CopyBlock2d;
  table->Copy2dAny = CopyRows2d;
  table->PadPlane = PadPlane;
}

// Replaces part of a table that the plain fill has already completed. A NEON kernel put here must
// take the same arguments and give the same samples as the plain one, because callers cannot tell
// which of the two they reach.
void QZ265D_FillKernelTableNeon(QZ265D_KernelTable* table) {
  table->Copy2d = CopyBlock2dNeon;
  // Inter prediction, weighting and deblocking.
  QZ265D_FillInterKernelsNeon(&table->inter);
  table->WeightedPredLuma = WeightedPredUniNeon;
  table->WeightedBiPredLuma = WeightedPredBiNeon;
  table->WeightedPredChroma = WeightedPredUniNeon;
  table->WeightedBiPredChroma = WeightedPredBiNeon;
  table->DeblockLumaVer = DeblockingFilterLumaVerNeon;
  table->DeblockLumaHor = DeblockingFilterLumaHorNeon;
  table->DeblockChromaVer = DeblockingFilterChromaVerNeon;
  table->DeblockChromaHor = DeblockingFilterChromaHorNeon;
  // Residual: dequantisation, inverse transforms (the portable set stays), transform skip.
  table->DequantScalingList[0] = DequantScalingList4x4Neon;
  table->DequantScalingList[1] = DequantScalingList8x8Neon;
  table->DequantScalingList[2] = DequantScalingList16x16Neon;
  table->DequantScalingList[3] = DequantScalingList32x32Neon;
  table->DequantFlat[0] = DequantFlat4x4Neon;
  table->DequantFlat[1] = DequantFlat8x8Neon;
  table->DequantFlat[2] = DequantFlat16x16Neon;
  table->DequantFlat[3] = DequantFlat32x32Neon;
  // Written to ItransRecon and not to ItransReconPortable, which is what keeps the two sets
  // different on NEON machines.
  table->ItransRecon[kQz265dItransDst4] = ItransReconDst4x4Neon;
  table->ItransRecon[kQz265dItransDct4] = ItransRecon4x4Neon;
  table->ItransRecon[kQz265dItransDct8] = ItransRecon8x8Neon;
  table->ItransRecon[kQz265dItransDct16] = ItransRecon16x16Neon;
  table->ItransRecon[kQz265dItransDct32] = ItransRecon32x32Neon;
  table->TransformSkipRecon = TransformSkipReconNeon;
  // Intra prediction and reference smoothing.
  table->IntraPlanar[0] = IntraPredPlanar4x4Neon;
  table->IntraPlanar[1] = IntraPredPlanar8x8Neon;
  table->IntraPlanar[2] = IntraPredPlanar16x16Neon;
  table->IntraPlanar[3] = IntraPredPlanar32x32Neon;
  table->IntraAngular[0] = IntraPredAngular4x4Neon;
  table->IntraAngular[1] = IntraPredAngular8x8Neon;
  table->IntraAngular[2] = IntraPredAngular16x16Neon;
  table->IntraAngular[3] = IntraPredAngular32x32Neon;
  table->IntraDc[0] = IntraPredDc4x4Neon;
  table->IntraDc[1] = IntraPredDc8x8Neon;
  table->IntraDc[2] = IntraPredDc16x16Neon;
  table->IntraDc[3] = IntraPredDc32x32Neon;
  table->IntraVer[0] = IntraPredVer4x4Neon;
  table->IntraVer[1] = IntraPredVer8x8Neon;
  table->IntraVer[2] = IntraPredVer16x16Neon;
  table->IntraVer[3] = IntraPredVer32x32Neon;
  table->IntraHor[0] = IntraPredHor4x4Neon;
  table->IntraHor[1] = IntraPredHor8x8Neon;
  table->IntraHor[2] = IntraPredHor16x16Neon;
  table->IntraHor[3] = IntraPredHor32x32Neon;
  table->IntraMode34[0] = IntraPredMode34_4x4Neon;
  table->IntraMode34[1] = IntraPredMode34_8x8Neon;
  table->IntraMode34[2] = IntraPredMode34_16x16Neon;
  table->IntraMode34[3] = IntraPredMode34_32x32Neon;
  table->IntraMode2[0] = IntraPredMode2_4x4Neon;
  table->IntraMode2[1] = IntraPredMode2_8x8Neon;
  table->IntraMode2[2] = IntraPredMode2_16x16Neon;
  table->IntraMode2[3] = IntraPredMode2_32x32Neon;
  table->IntraMode18[0] = IntraPredMode18_4x4Neon;
  table->IntraMode18[1] = IntraPredMode18_8x8Neon;
  table->IntraMode18[2] = IntraPredMode18_16x16Neon;
  table->IntraMode18[3] = IntraPredMode18_32x32Neon;
  // As in the plain fill, entry 0 is 8x8.
  table->IntraRefFilter[0] = IntraRefFilter8x8Neon;
  table->IntraRefFilter[1] = IntraRefFilter16x16Neon;
  table->IntraRefFilter[2] = IntraRefFilter32x32Neon;
  // Sample adaptive offset.
  table->SaoBand = SaoBandOffsetNeon;
  table->SaoEdge = SaoEdgeOffsetNeon;
}

void QZ265D_FillKernelTable(QZ265D_KernelTable* table) {
  QZ265D_FillKernelTablePlain(table);
  // This is an ordinary if and not a preprocessor test, so the NEON fill has to compile and link
  // even on targets where the condition is false.
  if (RTC_NEON_NATIVE) {
    QZ265D_FillKernelTableNeon(table);
  }
}

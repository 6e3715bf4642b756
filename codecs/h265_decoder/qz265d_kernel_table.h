// The decoder's table of kernel slots: all pixel work is called through it.
// Create fills every slot with its plain kernel and then, slot by slot,
// replaces the ones that have a NEON version when the processor executes
// NEON itself (the emulated NEON of other machines is exact but slower; the
// kernel checkers run it everywhere). The table never changes after Create;
// kernels keep no state and may run on several threads at once.
#ifndef CODECS_H265_DECODER_QZ265D_KERNEL_TABLE_H
#define CODECS_H265_DECODER_QZ265D_KERNEL_TABLE_H

#include "codecs/h265_decoder/kernels/qz265d_copy_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_inter_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_intra_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_loop_filter_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_palette_kernels.h"
#include "codecs/h265_decoder/kernels/qz265d_transform_kernels.h"

struct QZ265D_KernelTable {
  SaoBandFxn SaoBand;
  SaoEdgeFxn SaoEdge;
  DequantScalingListKernel DequantScalingList[4];  // by log2 size - 2
  DequantFlatKernel DequantFlat[4];
  ItransReconKernel ItransReconPortable[kQz265dItransCount];  // plain, always
  ItransReconKernel ItransRecon[kQz265dItransCount];          // the ones decoding calls
  TransformSkipReconFxn TransformSkipRecon;
  IntraPlanarFxn IntraPlanar[4];
  IntraAngularFxn IntraAngular[4];
  IntraDcFxn IntraDc[4];
  IntraVerFxn IntraVer[4];
  IntraHorFxn IntraHor[4];
  IntraMode34Fxn IntraMode34[4];
  IntraMode2Fxn IntraMode2[4];
  IntraMode18Fxn IntraMode18[4];
  IntraRefFilterFxn IntraRefFilter[3];  // 8x8, 16x16, 32x32
  PcmCopyFxn PcmCopy[4];
  PaletteReconFxn PaletteRecon[3];  // 8x8, 16x16, 32x32
  CopySquareFxn CopySquare;
  CopyChromaPairFxn CopyChromaPair;
  QZ265D_InterKernels inter;
  WeightedPredFxn WeightedPredLuma;
  WeightedBiPredFxn WeightedBiPredLuma;
  WeightedPredFxn WeightedPredChroma;
  WeightedBiPredFxn WeightedBiPredChroma;
  DeblockLumaFxn DeblockLumaVer;
  DeblockLumaFxn DeblockLumaHor;
  DeblockLumaFxn DeblockLumaVerPlain;
  DeblockLumaFxn DeblockLumaHorPlain;
  DeblockChromaFxn DeblockChromaVer;
  DeblockChromaFxn DeblockChromaHor;
  DeblockChromaFxn DeblockChromaVerPlain;
  DeblockChromaFxn DeblockChromaHorPlain;
  MvBoundaryStrengthFxn MvBoundaryStrength;
  Copy2dFxn Copy2d;
  Copy2dAnyFxn Copy2dAny;
  PadPlaneFxn PadPlane;
};

void QZ265D_FillKernelTablePlain(QZ265D_KernelTable* table);
// Overwrites the slots that have NEON versions (call after the plain fill).
void QZ265D_FillKernelTableNeon(QZ265D_KernelTable* table);
// Plain, then NEON where the processor runs it natively.
void QZ265D_FillKernelTable(QZ265D_KernelTable* table);

#endif  // CODECS_H265_DECODER_QZ265D_KERNEL_TABLE_H

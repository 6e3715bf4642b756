// The decoder's table of kernel slots: all pixel work is called through it.
// Create fills every slot with its plain kernel and then, slot by slot,
// replaces the ones that have a NEON version when the processor executes
// NEON itself (the emulated NEON of other machines is exact but slower).
// The table never changes after Create; kernels keep no state.
//
// The families of prediction, transforms and in-loop filtering join this
// table with the reconstruction; the slots present today are the ones the
// decoder object itself owns.
#ifndef CODECS_H265_DECODER_QZ265D_KERNEL_TABLE_H
#define CODECS_H265_DECODER_QZ265D_KERNEL_TABLE_H

#include "codecs/h265_decoder/kernels/qz265d_copy_kernels.h"

struct QZ265D_KernelTable {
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

#include "codecs/h265_decoder/qz265d_kernel_table.h"

#include "support/simd/neon.h"

void QZ265D_FillKernelTablePlain(QZ265D_KernelTable* table) {
  table->Copy2d = CopyBlock2d;
  table->Copy2dAny = CopyRows2d;
  table->PadPlane = PadPlane;
}

void QZ265D_FillKernelTableNeon(QZ265D_KernelTable* table) { table->Copy2d = CopyBlock2dNeon; }

void QZ265D_FillKernelTable(QZ265D_KernelTable* table) {
  QZ265D_FillKernelTablePlain(table);
  if (RTC_NEON_NATIVE) {
    QZ265D_FillKernelTableNeon(table);
  }
}

// The NEON versions of the luma and chroma interpolators, the normal loop
// filters and the 4x4 inverse transform are not written yet: these set-up
// functions replace no slot, so every decoder runs the plain kernels. When
// the NEON kernels arrive they fill the slots here and join the checker of
// each family.
#include "codecs/h264_decoder/kernels/kernel_table.h"

namespace qz264d {

int32_t init_mc_neon_arch64(QZ264D_KernelTable* kt) {
  (void)kt;
  return 0;
}

int32_t init_deblock_neon_arch64(QZ264D_KernelTable* kt) {
  (void)kt;
  return 0;
}

int32_t init_idct_neon_arch64(QZ264D_KernelTable* kt) {
  (void)kt;
  return 0;
}

}  // namespace qz264d

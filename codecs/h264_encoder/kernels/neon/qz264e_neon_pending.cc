// NEON filler whose kernels have not landed yet: the NEON deblocking
// filters arrive with the encoder's NEON kernel set. Until then this filler
// installs nothing and the plain kernels stay in their slots, so the
// table is complete and correct by itself.
#include "codecs/h264_encoder/kernels/qz264e_kernel_table.h"

namespace qz264e {

void armneon_InitDeblockFxn_arch64(KernelFxnTable* /*t*/, uint32_t /*cpu*/) {}

}  // namespace qz264e

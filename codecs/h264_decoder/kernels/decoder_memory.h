// The decoder's memory: every block comes from the caller's MallocFxn and
// goes back through FreeFxn. Blocks are 16-byte aligned (the byte before an
// aligned block holds its distance back to the raw block) and zero-filled.
// The manager records its blocks so that delete releases all of them; after
// one failed allocation it refuses every later one.
#ifndef CODECS_H264_DECODER_KERNELS_DECODER_MEMORY_H
#define CODECS_H264_DECODER_KERNELS_DECODER_MEMORY_H

#include <cstdint>

#include "codecs/h264_decoder/common/h264d_context.h"

namespace qz264d {

// A block outside any manager (the decoder object itself); null on failure.
void* QZ264D_align_malloc(QZ264D_MallocFxn malloc_fxn, void* user, uint32_t size,
                          uint32_t alignment);
void QZ264D_align_free(QZ264D_FreeFxn free_fxn, void* user, void* block);

void init_mm(QZ264D_MM* mm, void* user, QZ264D_MallocFxn malloc_fxn, QZ264D_FreeFxn free_fxn);
// Null when the manager is disabled, the caller's function fails or every
// entry of the block table is in use (the manager is then disabled).
void* mm_malloc(QZ264D_MM* mm, uint32_t size, uint32_t alignment);
void mm_free(QZ264D_MM* mm, void* block);
void mm_destroy(QZ264D_MM* mm);

}  // namespace qz264d

#endif  // CODECS_H264_DECODER_KERNELS_DECODER_MEMORY_H

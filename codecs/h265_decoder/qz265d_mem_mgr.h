// The decoder's memory manager: every block the decoder uses after the
// object itself is taken through the caller's MallocFxn at Create, recorded
// here, and given back through FreeFxn at Delete (or after a failed
// Create). Decoding allocates nothing.
//
// A failed request never raises anything by itself: it answers null and
// clears the ok flag, and every later request answers null too, so Create
// checks the flag once after its allocations.
#ifndef CODECS_H265_DECODER_QZ265D_MEM_MGR_H
#define CODECS_H265_DECODER_QZ265D_MEM_MGR_H

#include <cstdint>

#include "codecs/h265_decoder/iqz265d_api.h"

constexpr int32_t kQz265dMaxMemBlocks = 512;

struct QZ265D_MemMgr {
  uint32_t uiUserData;
  int32_t ok;  // 1 after initialisation, 0 for good after a failed request
  int32_t iMemBlockIdx;  // blocks taken so far
  void* blocks[kQz265dMaxMemBlocks];  // each exactly as MallocFxn returned it
  IQZ265D_MallocFxn MallocFxn;
  IQZ265D_FreeFxn FreeFxn;
};

void QZ265D_InitMM(QZ265D_MemMgr* mm, uint32_t userData, IQZ265D_MallocFxn mallocFxn,
                   IQZ265D_FreeFxn freeFxn);
// Answers a zero-filled block of `size` bytes aligned to `alignment` (a
// power of two), or null (see above). Sizes whose block would not fit in a
// signed 32-bit count are refused.
void* QZ265D_MallocMM(QZ265D_MemMgr* mm, uint64_t size, uint32_t alignment);
// Gives every recorded block back; iMemBlockIdx keeps its value.
void QZ265D_DestroyMM(QZ265D_MemMgr* mm);

// The decoder object's own allocation, outside the manager: size +
// alignment bytes, zero-filled; answers the first aligned address strictly
// after the block's start and keeps the distance (1 to alignment, at most
// 128) in the byte before it.
void* QZ265D_AlignedMalloc(IQZ265D_MallocFxn mallocFxn, uint32_t userData, uint64_t size,
                           uint32_t alignment);
void QZ265D_AlignedFree(IQZ265D_FreeFxn freeFxn, uint32_t userData, void* address);

#endif  // CODECS_H265_DECODER_QZ265D_MEM_MGR_H

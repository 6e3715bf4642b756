/*
 * Hands out zeroed, aligned memory from the caller's allocation callback in two ways. The manager
 * needs QZ265D_InitMM first; QZ265D_MallocMM then records each raw block in a fixed list, and
 * QZ265D_DestroyMM returns them together. The QZ265D_AlignedMalloc and QZ265D_AlignedFree pair
 * keeps no list and finds the raw block from a byte stored before the address.
 */
#include "codecs/h265_decoder/qz265d_mem_mgr.h"

#include <cstddef>

#include "support/securec/securec.h"

namespace {

constexpr uint64_t kLargestRequest = 0x7FFFFFFFu;

// Works for powers of two only: 0x1003 with alignment 16 becomes 0x1010, and an aligned address
// stays as it is.
uintptr_t AlignUp(uintptr_t address, uint32_t alignment) {
  const uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
  return (address + mask) & ~mask;
}

}  // namespace

void QZ265D_InitMM(QZ265D_MemMgr* mm, uint32_t userData, IQZ265D_MallocFxn mallocFxn,
                   IQZ265D_FreeFxn freeFxn) {
  mm->uiUserData = userData;
  mm->MallocFxn = mallocFxn;
  mm->FreeFxn = freeFxn;
  mm->ok = 1;
  mm->iMemBlockIdx = 0;
}

void* QZ265D_MallocMM(QZ265D_MemMgr* mm, uint64_t size, uint32_t alignment) {
  if (mm == nullptr || mm->ok == 0 || mm->MallocFxn == nullptr) {
    return nullptr;
  }
  if (alignment == 0) {
    alignment = 1;
  }
  const uint64_t total = size + alignment;
  if (total > kLargestRequest || mm->iMemBlockIdx >= kQz265dMaxMemBlocks) {
    mm->ok = 0;
    return nullptr;
  }
  void* block = mm->MallocFxn(mm->uiUserData, static_cast<uint32_t>(total));
  if (block == nullptr) {
    mm->ok = 0;
    return nullptr;
  }
  (void)memset_s(block, static_cast<size_t>(total), 0, static_cast<size_t>(total));
  // The raw pointer is recorded, not the aligned one, because FreeFxn must get back what MallocFxn
  // returned.
  mm->blocks[mm->iMemBlockIdx++] = block;
  return reinterpret_cast<void*>(AlignUp(reinterpret_cast<uintptr_t>(block), alignment));
}

void QZ265D_DestroyMM(QZ265D_MemMgr* mm) {
  if (mm == nullptr || mm->FreeFxn == nullptr) {
    return;
  }
  for (int32_t i = 0; i < kQz265dMaxMemBlocks; ++i) {
    if (mm->blocks[i] != nullptr) {
      mm->FreeFxn(mm->uiUserData, mm->blocks[i]);
      // Clearing the entry keeps a second call from freeing the block again.
      mm->blocks[i] = nullptr;
    }
  }
}

void* QZ265D_AlignedMalloc(IQZ265D_MallocFxn mallocFxn, uint32_t userData, uint64_t size,
                           uint32_t alignment) {
  // The distance to the block's start is kept in one byte.
  if (mallocFxn == nullptr || alignment == 0 || alignment > 128 ||
      (alignment & (alignment - 1)) != 0) {
    return nullptr;
  }
  const uint64_t total = size + alignment;
  if (total > kLargestRequest) {
    return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(mallocFxn(userData, static_cast<uint32_t>(total)));
  if (block == nullptr) {
    return nullptr;
  }
  (void)memset_s(block, static_cast<size_t>(total), 0, static_cast<size_t>(total));
  const uintptr_t start = reinterpret_cast<uintptr_t>(block);
  // Adding 1 leaves room for the distance byte even if the block is already aligned: start 0x1000
  // with alignment 16 gives 0x1010 and distance 16.
  const uintptr_t aligned = AlignUp(start + 1, alignment);
  uint8_t* result = block + (aligned - start);
  result[-1] = static_cast<uint8_t>(aligned - start);
  return result;
}

void QZ265D_AlignedFree(IQZ265D_FreeFxn freeFxn, uint32_t userData, void* address) {
  if (freeFxn == nullptr || address == nullptr) {
    return;
  }
  uint8_t* result = static_cast<uint8_t*>(address);
  freeFxn(userData, result - result[-1]);
}

/*
 * Hands out aligned, zeroed blocks on top of a caller-supplied allocator and finds the raw block
 * again when one is freed. Both the standalone pair and the manager build on the same helpers:
 * AllocRaw checks and clears, AlignRaw shifts the pointer, and RawOf undoes the shift. The manager
 * stores raw pointers in a fixed table, so it must be set up with init_mm before its first
 * allocation.
 */
#include "codecs/h264_decoder/kernels/decoder_memory.h"

#include <cstddef>
#include <cstdint>

#include "support/securec/securec.h"

namespace qz264d {
namespace {

// The first multiple of `alignment` strictly above the raw address; the
// distance goes into the byte before it.
void* AlignRaw(void* raw, uint32_t alignment) {
  // Adding the full alignment guarantees at least one byte in front for the distance. With
  // alignment 16, address 4104 becomes 4112 (distance 8) and 4096 becomes 4112 (distance 16).
  const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (address + alignment) & ~static_cast<uintptr_t>(alignment - 1);
  uint8_t* p = reinterpret_cast<uint8_t*>(aligned);
  p[-1] = static_cast<uint8_t>(aligned - address);
  return p;
}

// Valid only for pointers that AlignRaw returned, since it trusts the byte before the block.
void* RawOf(void* block) {
  uint8_t* p = static_cast<uint8_t*>(block);
  return p - p[-1];
}

void* AllocRaw(QZ264D_MallocFxn malloc_fxn, void* user, uint32_t size, uint32_t alignment) {
  // The limit of 128 lets the distance fit in one byte, and the mask in AlignRaw needs a power of
  // two. The comparison with UINT32_MAX must precede the addition, which could otherwise wrap.
  if (alignment == 0 || alignment > 128 || (alignment & (alignment - 1)) != 0 ||
      size > UINT32_MAX - alignment || size + alignment > SECUREC_STRING_MAX_LEN) {
    return nullptr;
  }
  void* raw = malloc_fxn(user, size + alignment);
  if (raw == nullptr) {
    return nullptr;
  }
  // Clears the block before AlignRaw writes the distance; the other order would erase it.
  memset_s(raw, size + alignment, 0, size + alignment);
  return raw;
}

}  // namespace

void* QZ264D_align_malloc(QZ264D_MallocFxn malloc_fxn, void* user, uint32_t size,
                          uint32_t alignment) {
  void* raw = AllocRaw(malloc_fxn, user, size, alignment);
  return raw == nullptr ? nullptr : AlignRaw(raw, alignment);
}

void QZ264D_align_free(QZ264D_FreeFxn free_fxn, void* user, void* block) {
  if (block != nullptr) {
    free_fxn(user, RawOf(block));
  }
}

void init_mm(QZ264D_MM* mm, void* user, QZ264D_MallocFxn malloc_fxn, QZ264D_FreeFxn free_fxn) {
  mm->user = user;
  mm->malloc_fxn = malloc_fxn;
  mm->free_fxn = free_fxn;
  mm->enabled = 1;
  mm->count = 0;
  for (int32_t i = 0; i < kMmBlockCount; ++i) {
    mm->blocks[i] = nullptr;
  }
}

void* mm_malloc(QZ264D_MM* mm, uint32_t size, uint32_t alignment) {
  if (mm->enabled == 0) {
    return nullptr;
  }
  // A null entry marks a free slot, which is why init_mm clears the table.
  int32_t slot = -1;
  for (int32_t i = 0; i < kMmBlockCount; ++i) {
    if (mm->blocks[i] == nullptr) {
      slot = i;
      break;
    }
  }
  // A full table would lose track of the block: refuse before allocating.
  void* raw = slot < 0 ? nullptr : AllocRaw(mm->malloc_fxn, mm->user, size, alignment);
  if (raw == nullptr) {
    mm->enabled = 0;
    return nullptr;
  }
  mm->blocks[slot] = raw;
  ++mm->count;
  return AlignRaw(raw, alignment);
}

void mm_free(QZ264D_MM* mm, void* block) {
  if (block == nullptr) {
    return;
  }
  void* raw = RawOf(block);
  // The distance byte lies inside the block, so the raw address is worked out before the release
  // and only compared afterwards.
  mm->free_fxn(mm->user, raw);
  for (int32_t i = 0; i < kMmBlockCount; ++i) {
    if (mm->blocks[i] == raw) {
      mm->blocks[i] = nullptr;
      break;
    }
  }
}

void mm_destroy(QZ264D_MM* mm) {
  for (int32_t i = 0; i < kMmBlockCount; ++i) {
    if (mm->blocks[i] != nullptr) {
      mm->free_fxn(mm->user, mm->blocks[i]);
    }
  }
}

}  // namespace qz264d

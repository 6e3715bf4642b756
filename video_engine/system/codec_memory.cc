#include "video_engine/system/codec_memory.h"

#include <cstddef>
#include <new>

namespace oxe_engine {

void* CodecMalloc(uint32_t size) {
  if (size == 0) {
    return nullptr;
  }
  return ::operator new(static_cast<size_t>(size), std::nothrow);
}

void CodecFree(void* block) {
  if (block != nullptr) {
    ::operator delete(block);
  }
}

void* CodecAlignedMalloc(uint32_t size) {
  if (size > kCodecAlignedMaxSize) {
    return nullptr;
  }
  auto* raw = static_cast<uint8_t*>(
      ::operator new(static_cast<size_t>(size) + 2 * kCodecAlignment, std::nothrow));
  if (raw == nullptr) {
    return nullptr;
  }
  // Always advance by 1..16 bytes so there is a byte before the block to
  // hold the advance, even when the system block is already aligned.
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(raw) % kCodecAlignment;
  const uint8_t advance = static_cast<uint8_t>(kCodecAlignment - misalign);
  uint8_t* aligned = raw + advance;
  aligned[-1] = advance;
  return aligned;
}

void CodecAlignedFree(void* block) {
  if (block == nullptr) {
    return;
  }
  auto* aligned = static_cast<uint8_t*>(block);
  const uint8_t advance = aligned[-1];
  ::operator delete(aligned - advance);
}

}  // namespace oxe_engine

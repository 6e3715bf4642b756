// The allocation functions the engine hands to the software codecs (their
// init records take an allocation and a release function) and with which raw
// picture buffers are made. Aligned blocks are 16-byte aligned and record
// their own offset, so CodecAlignedFree needs only the returned pointer.
//
// Both pairs go through the global operator new/delete (non-throwing), so
// the counting allocator of the tests sees every picture buffer.
// All functions are reentrant and may run on any thread.
#ifndef VIDEO_ENGINE_SYSTEM_CODEC_MEMORY_H
#define VIDEO_ENGINE_SYSTEM_CODEC_MEMORY_H

#include <cstdint>

namespace oxe_engine {

// Largest request CodecAlignedMalloc accepts: the block adds 32 bytes and
// must stay within a signed 32-bit size.
constexpr uint32_t kCodecAlignedMaxSize = 0x7FFFFFEFu;
// Alignment of CodecAlignedMalloc's blocks.
constexpr uint32_t kCodecAlignment = 16;

// Null for size 0, otherwise a block of `size` bytes (null when the system
// has none).
void* CodecMalloc(uint32_t size);
// Releases a block from CodecMalloc; null is ignored.
void CodecFree(void* block);

// A 16-byte aligned block of at least size + 16 usable bytes; null when size
// is above kCodecAlignedMaxSize or the allocation fails. Size 0 is valid.
void* CodecAlignedMalloc(uint32_t size);
// Releases a block from CodecAlignedMalloc; null is ignored.
void CodecAlignedFree(void* block);

}  // namespace oxe_engine

#endif  // VIDEO_ENGINE_SYSTEM_CODEC_MEMORY_H

// Codec memory: the aligned allocator's layout (advance byte, alignment,
// usable size), its limits, and the plain pair's null handling.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "video_engine/system/codec_memory.h"

namespace codec_memory_test {
namespace {

using oxe_engine::CodecAlignedFree;
using oxe_engine::CodecAlignedMalloc;
using oxe_engine::CodecFree;
using oxe_engine::CodecMalloc;

TEST(CodecMemory, PlainPairAnswersNullForZeroAndIgnoresNullFree) {
  EXPECT_EQ(CodecMalloc(0), nullptr) << "a zero-byte request must give no block";
  void* block = CodecMalloc(100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 100);
  CodecFree(block);
  CodecFree(nullptr);
}

TEST(CodecMemory, AlignedBlocksAreAlignedAndRecordTheirAdvance) {
  const uint32_t sizes[] = {0, 1, 15, 16, 17, 1280 * 720 * 3 / 2};
  for (uint32_t size : sizes) {
    auto* block = static_cast<uint8_t*>(CodecAlignedMalloc(size));
    ASSERT_NE(block, nullptr) << "size " << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % oxe_engine::kCodecAlignment, 0u)
        << "size " << size << " is not 16-byte aligned";
    const uint8_t advance = block[-1];
    EXPECT_GE(advance, 1) << "the advance byte must never be 0 (size " << size << ")";
    EXPECT_LE(advance, 16) << "size " << size;
    // The whole promised area (size + 16) must be writable; the sanitizers
    // catch a write past the block.
    std::memset(block, 0x5A, size + 16);
    CodecAlignedFree(block);
  }
  CodecAlignedFree(nullptr);
}

TEST(CodecMemory, AlignedRequestsAboveTheLimitFail) {
  const uint32_t refused[] = {0x7FFFFFF0u, 0x80000000u, 0xFFFFFFFFu};
  for (uint32_t size : refused) {
    EXPECT_EQ(CodecAlignedMalloc(size), nullptr) << "size 0x" << std::hex << size;
  }
}

}  // namespace
}  // namespace codec_memory_test

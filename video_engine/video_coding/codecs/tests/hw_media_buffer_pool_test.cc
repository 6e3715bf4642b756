// The codec stand-in's pooled sample and block buffers seen from the video
// engine's per-frame paths: once warm, a picture's buffers come from the
// pools and nothing is allocated.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/codec/hw_media_buffers.h"
#include "support/testing/alloc_counter.h"

namespace hw_media_buffer_pool_test {
namespace {

namespace hw = platform::codec;

TEST(HwMediaBuffers, RecycledBuffersAllocateNothingAfterWarmUp) {
  auto cycle = [] {
    hw::HwBlockBuffer* block = nullptr;
    hw::HwSampleBuffer* sample = nullptr;
    if (hw::HwBlockBufferCreateOwned(4096, &block) != hw::kHwStatusOk) return false;
    std::memset(hw::HwBlockBufferWritableData(block), 1, 4096);
    const bool ok = hw::HwSampleBufferCreateReady(block, nullptr, 1, 4096, &sample) ==
                    hw::kHwStatusOk;
    hw::HwBlockBufferRelease(block);
    hw::HwSampleBufferRelease(sample);
    return ok;
  };
  ASSERT_TRUE(cycle());
  rtc_testing::AllocScope scope;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(cycle());
  EXPECT_EQ(scope.Count(), 0u);
}

}  // namespace
}  // namespace hw_media_buffer_pool_test

// The inter search's depth decisions and fractional searches run on fixed
// buffers: once an encoder has coded its first pictures, further P pictures
// of moving content (adaptive depth ranges, each fractional search)
// allocate nothing, from the caller's allocator or the heap.
#include <cmath>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "support/testing/alloc_counter.h"

namespace qze {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

int g_allocCalls = 0;
void* CountingAlloc(uint32_t, uint64_t size) {
  ++g_allocCalls;
  return std::malloc(size);
}
void CountingFree(uint32_t, void* p) { std::free(p); }

// A smooth pattern panning by a fraction of a sample per picture.
Yuv420 Panned(int w, int h, int t) {
  Yuv420 p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double v = 128 + 60 * std::sin((x + 1.25 * t) / 11.0) * std::cos((y + 0.5 * t) / 13.0);
      p.y[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(v);
    }
  }
  return p;
}

TEST(InterSearchAllocation, PPicturesAfterWarmUpAllocateNothing) {
  const int w = 160;
  const int h = 128;
  std::vector<Yuv420> pictures;
  for (int t = 0; t < 9; ++t) pictures.push_back(Panned(w, h, t));
  for (uint32_t set : {2u, 4u}) {
    for (int32_t fme : {-1, 0, 1}) {
      EncoderDriver d;
      QZE_CreateParams p = EncoderDriver::Defaults(w, h);
      p.qualitySet = set;
      p.wppThreadNum = 2;
      p.memAlloc = CountingAlloc;
      p.memFree = CountingFree;
      ASSERT_EQ(d.Open(p), 0);
      Qz265EncoderObject* core = QZE_CoreForTesting(d.handle());
      ASSERT_NE(core, nullptr);
      core->tools.fmeMethod = fme;
      core->tools.chromaTapsForLuma = 1;
      // Warm-up: the intra picture and enough P pictures to fill the
      // reference pool.
      for (int i = 0; i < 6; ++i) ASSERT_EQ(d.Encode(pictures[i]), 0);
      static int token = 0;
      ASSERT_EQ(QZE_RegisterEncodeDoneCallback(d.handle(), &token,
                                               [](uint32_t, void*, QZE_OutputFrame*) -> int32_t { return 0; }),
                0);
      g_allocCalls = 0;
      size_t heap = 0;
      {
        rtc_testing::AllocScope scope;
        for (int i = 6; i < 9; ++i) {
          QZE_InputFrame in = qze_testing::InputOf(pictures[i]);
          in.pts = 1000 + i;
          ASSERT_EQ(QZE_Process(d.handle(), &in), 0);
        }
        heap = scope.Count();
      }
      EXPECT_EQ(heap, 0u) << "heap allocations, set " << set << ", fmeMethod " << fme;
      EXPECT_EQ(g_allocCalls, 0) << "allocator calls, set " << set << ", fmeMethod " << fme;
    }
  }
}

}  // namespace
}  // namespace qze

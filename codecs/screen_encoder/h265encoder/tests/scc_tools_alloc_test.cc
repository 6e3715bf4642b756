// Intra block copy and palette run on fixed buffers: once an encoder of a
// screen-content set has coded its first pictures (P and IDR), a further
// intra picture of text between P pictures (hash tables filled and
// searched, palettes derived and coded) allocates nothing, from the
// caller's allocator or the heap.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/system/qze_encoder.h"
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

// Repeated few-colour glyph rows: block copy and palette both find work.
Yuv420 MakeRepeatedGlyphs(int w, int h) {
  Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, 230, 128, 128);
  qze_testing::Lcg rng(3);
  uint8_t glyph[8][10];
  for (auto& g : glyph) {
    for (uint8_t& row : g) row = static_cast<uint8_t>(rng.Next() & 0x3E);
  }
  for (int y0 = 4; y0 + 10 <= h; y0 += 13) {
    for (int x0 = 3, k = 0; x0 + 6 <= w; x0 += 7, ++k) {
      const uint8_t* g = glyph[(k * 5 + y0) % 8];
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 6; ++x) {
          if ((g[y] >> x) & 1) p.y[(y0 + y) * w + x0 + x] = 30;
        }
      }
    }
  }
  qze_testing::FillRect(&p, 0, 0, w, 8, 80, 170, 90);
  return p;
}

TEST(SccToolsAllocation, IntraPicturesAfterWarmUpAllocateNothing) {
  const int w = 192;
  const int h = 128;
  const Yuv420 src = MakeRepeatedGlyphs(w, h);
  for (uint32_t set : {3u, 4u}) {
    for (uint32_t threads : {1u, 3u}) {
      EncoderDriver d;
      QZE_CreateParams p = EncoderDriver::Defaults(w, h);
      p.qualitySet = set;
      p.wppThreadNum = threads;
      p.memAlloc = CountingAlloc;
      p.memFree = CountingFree;
      ASSERT_EQ(d.Open(p), 0);
      ASSERT_EQ(d.Encode(src), 0);
      ASSERT_EQ(d.Encode(src), 0);
      ASSERT_EQ(d.Encode(src, true), 0);
      // The driver copies each picture out in its callback; only the
      // encoder's own work is counted.
      static int token = 0;
      ASSERT_EQ(QZE_RegisterEncodeDoneCallback(d.handle(), &token,
                                               [](uint32_t, void*, QZE_OutputFrame*) -> int32_t { return 0; }),
                0);
      QZE_InputFrame in = qze_testing::InputOf(src);
      in.isForceIdr = 1;
      g_allocCalls = 0;
      size_t heap = 0;
      {
        rtc_testing::AllocScope scope;
        for (int i = 0; i < 3; ++i) {
          in.isForceIdr = i == 1 ? 1 : 0;
          in.pts = 1000 + i;
          ASSERT_EQ(QZE_Process(d.handle(), &in), 0);
        }
        heap = scope.Count();
      }
      EXPECT_EQ(heap, 0u) << "heap allocations, set " << set << ", " << threads << " row threads";
      EXPECT_EQ(g_allocCalls, 0) << "allocator calls, set " << set << ", " << threads << " row threads";
    }
  }
}

}  // namespace
}  // namespace qze

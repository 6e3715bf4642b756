// Block copy and palette in P pictures run on the same fixed buffers as in
// intra pictures: once an encoder of a screen-content set has coded its
// first P pictures of text, further P pictures in which text appears (hash
// tables reset, filled and searched, block vectors and palettes derived and
// coded) allocate nothing, from the caller's allocator or the heap, and
// they really code such CUs.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "codecs/screen_encoder/h265encoder/encoder.h"
#include "codecs/screen_encoder/system/qze_encoder.h"
#include "codecs/screen_encoder/system/qze_encoder_testing.h"
#include "codecs/screen_encoder/testing/screen_content.h"
#include "support/testing/alloc_counter.h"

namespace qze {
namespace {

using qze_testing::EncoderDriver;
using qze_testing::Yuv420;

int g_interAllocCalls = 0;
void* CountingInterAlloc(uint32_t, uint64_t size) {
  ++g_interAllocCalls;
  return std::malloc(size);
}
void CountingInterFree(uint32_t, void* p) { std::free(p); }

// A page whose first `lines` rows of a few repeated glyphs are typed.
Yuv420 SccInterTypedRows(int w, int h, int lines) {
  Yuv420 p(w, h);
  qze_testing::FillRect(&p, 0, 0, w, h, 230, 128, 128);
  qze_testing::Lcg rng(3);
  uint8_t glyph[8][10];
  for (auto& g : glyph) {
    for (uint8_t& row : g) row = static_cast<uint8_t>(rng.Next() & 0x3E);
  }
  int line = 0;
  for (int y0 = 12; y0 + 10 <= h && line < lines; y0 += 13, ++line) {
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

TEST(SccInterAllocation, PPicturesWithBlockCopyAndPaletteAllocateNothingAfterWarmUp) {
  const int w = 192;
  const int h = 128;
  std::vector<Yuv420> pages;
  for (int lines = 1; lines <= 8; ++lines) pages.push_back(SccInterTypedRows(w, h, lines));
  for (uint32_t set : {3u, 4u}) {
    for (uint32_t threads : {1u, 3u}) {
      EncoderDriver d;
      QZE_CreateParams p = EncoderDriver::Defaults(w, h);
      p.qualitySet = set;
      p.wppThreadNum = threads;
      p.memAlloc = CountingInterAlloc;
      p.memFree = CountingInterFree;
      ASSERT_EQ(d.Open(p), 0);
      for (int i = 0; i < 4; ++i) ASSERT_EQ(d.Encode(pages[static_cast<size_t>(i)]), 0);
      static int token = 0;
      ASSERT_EQ(QZE_RegisterEncodeDoneCallback(d.handle(), &token,
                                               [](uint32_t, void*, QZE_OutputFrame*) -> int32_t { return 0; }),
                0);
      const Qz265EncoderObject* core = QZE_CoreForTesting(d.handle());
      ASSERT_NE(core, nullptr);
      const uint64_t before = core->ibcCusInInterPictures.load() + core->paletteCusInInterPictures.load();
      g_interAllocCalls = 0;
      size_t heap = 0;
      {
        rtc_testing::AllocScope scope;
        for (size_t i = 4; i < pages.size(); ++i) {
          QZE_InputFrame in = qze_testing::InputOf(pages[i]);
          in.pts = static_cast<int64_t>(1000 + i);
          ASSERT_EQ(QZE_Process(d.handle(), &in), 0);
        }
        heap = scope.Count();
      }
      EXPECT_EQ(heap, 0u) << "heap allocations, set " << set << ", " << threads << " row threads";
      EXPECT_EQ(g_interAllocCalls, 0) << "allocator calls, set " << set << ", " << threads << " row threads";
      EXPECT_GT(core->ibcCusInInterPictures.load() + core->paletteCusInInterPictures.load(), before)
          << "no block-copy or palette CU in the measured P pictures, set " << set;
    }
  }
}

}  // namespace
}  // namespace qze

// The generated camera pattern and its stamped frame number: the number
// reads back at every size the call sends (lower layers included) and
// through the kind of damage coding does; a damaged stamp answers "no
// number", never a wrong one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "examples/loopback_call/video_pattern.h"
#include "examples/loopback_call/video_quality.h"
#include "support/testing/alloc_counter.h"

namespace loopback {
namespace video_pattern_test {
namespace {

// Gaussian noise of `sigma` on every sample, and optionally a 3x3 box blur
// of the luma first (the loss of detail of a coarse quantiser).
void Damage(I420Frame* f, double sigma, bool blur, uint32_t seed) {
  if (blur) {
    const I420Frame in = *f;
    for (int32_t y = 1; y + 1 < f->height; ++y) {
      for (int32_t x = 1; x + 1 < f->width; ++x) {
        int32_t sum = 0;
        for (int32_t dy = -1; dy <= 1; ++dy) {
          for (int32_t dx = -1; dx <= 1; ++dx) sum += in.Y()[(y + dy) * in.width + x + dx];
        }
        f->Y()[y * f->width + x] = static_cast<uint8_t>((sum + 4) / 9);
      }
    }
  }
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, sigma);
  for (uint8_t& v : f->data) {
    v = static_cast<uint8_t>(std::lround(std::min(255.0, std::max(0.0, v + noise(rng)))));
  }
}

TEST(VideoPatternTest, StampReadsBackAtEverySizeAndThroughCodingDamage) {
  struct Size {
    int32_t w, h;
  };
  const Size sizes[] = {{640, 360}, {1280, 720}, {320, 180}, {1920, 1080}, {128, 72}};
  const uint32_t numbers[] = {0, 1, 2, 255, 256, 12345, 0xABCDEF, kStampNumberMask};
  for (const Size& s : sizes) {
    for (uint32_t n : numbers) {
      I420Frame f;
      DrawPatternFrame('A', n, s.w, s.h, &f);
      uint32_t got = 0;
      ASSERT_TRUE(ReadFrameNumber(f, &got)) << s.w << "x" << s.h << " #" << n;
      EXPECT_EQ(got, n);
    }
  }
  // Damage worse than a picture at 28 dB, then the lower layers' sizes.
  I420Frame clean;
  DrawPatternFrame('B', 4242, 640, 360, &clean);
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    I420Frame f = clean;
    Damage(&f, 12.0, true, seed);
    I420Frame scratch;
    EXPECT_LT(PsnrI420(clean, f, &scratch), 28.0) << "the damage is at least that of 28 dB";
    for (int32_t div : {1, 2, 4}) {
      I420Frame small;
      ScaleI420(f, 640 / div, 360 / div, &small);
      uint32_t got = 0;
      ASSERT_TRUE(ReadFrameNumber(small, &got)) << "seed " << seed << " size 1/" << div;
      EXPECT_EQ(got, 4242u);
    }
  }
}

TEST(VideoPatternTest, DamagedStampGivesNoNumberRatherThanAWrongOne) {
  I420Frame clean;
  DrawPatternFrame('A', 777, 640, 360, &clean);
  const double cell = StampCellSize(360);
  // Every single cell turned to its opposite: the check refuses each.
  for (int32_t i = 0; i < kStampColumns * kStampRows; ++i) {
    I420Frame f = clean;
    const int32_t cx = static_cast<int32_t>(cell / 2 + (i % kStampColumns + 0.5) * cell);
    const int32_t cy = static_cast<int32_t>(cell / 2 + (i / kStampColumns + 0.5) * cell);
    const uint8_t was = f.Y()[cy * f.width + cx];
    for (int32_t y = cy - 8; y <= cy + 8; ++y) {
      for (int32_t x = cx - 8; x <= cx + 8; ++x) f.Y()[y * f.width + x] = was > 128 ? 16 : 235;
    }
    uint32_t got = 0;
    EXPECT_FALSE(ReadFrameNumber(f, &got)) << "cell " << i << " flipped read as " << got;
  }
  // A grey cell (neither black nor white), a frame too small for a stamp,
  // a picture without a stamp.
  I420Frame grey = clean;
  for (int32_t y = 10; y < 30; ++y) {  // the whole first cell
    for (int32_t x = 10; x < 30; ++x) grey.Y()[y * grey.width + x] = 128;
  }
  uint32_t got = 0;
  EXPECT_FALSE(ReadFrameNumber(grey, &got));
  I420Frame tiny;
  ScaleI420(clean, 96, 54, &tiny);
  EXPECT_FALSE(ReadFrameNumber(tiny, &got));
  I420Frame flat;
  flat.Resize(640, 360);
  EXPECT_FALSE(ReadFrameNumber(flat, &got)) << "an all-black picture is no stamp";
  std::fill(flat.data.begin(), flat.data.end(), 255);
  EXPECT_FALSE(ReadFrameNumber(flat, &got)) << "an all-white picture is no stamp";
}

TEST(VideoPatternTest, PatternIsAFunctionOfSideNumberAndSizeAndMoves) {
  I420Frame a1, a1again, a2, b1;
  DrawPatternFrame('A', 100, 640, 360, &a1);
  DrawPatternFrame('A', 100, 640, 360, &a1again);
  DrawPatternFrame('A', 101, 640, 360, &a2);
  DrawPatternFrame('B', 100, 640, 360, &b1);
  EXPECT_EQ(a1.data, a1again.data) << "the analysis draws the far input again";
  I420Frame scratch;
  // Consecutive frames move, but not so much that the picture is noise.
  const double step = PsnrI420(a1, a2, &scratch);
  EXPECT_LT(step, 40.0);
  EXPECT_GT(step, 15.0);
  EXPECT_LT(PsnrI420(a1, b1, &scratch), 20.0) << "the two sides look different";
  // Twice the size shows the same scene.
  I420Frame big, bigDown;
  DrawPatternFrame('A', 100, 1280, 720, &big);
  ScaleI420(big, 640, 360, &bigDown);
  EXPECT_GT(PsnrI420(a1, bigDown, &scratch), 25.0);
}

// The camera enlarges the drawn picture to its own size: every sample of an
// enlargement is the source sample under it, whether rows are looked up or
// repeated from the row above.
TEST(VideoPatternTest, EnlargementTakesTheSampleUnderEachOutputSample) {
  struct Size {
    int32_t w, h, ow, oh;
  };
  for (const Size& c : {Size{320, 180, 1280, 720}, Size{320, 180, 1920, 1080},
                        Size{96, 54, 1280, 720}, Size{320, 180, 400, 240}}) {
    I420Frame in, out;
    DrawPatternFrame('A', 9, c.w, c.h, &in);
    ScaleI420(in, c.ow, c.oh, &out);
    ASSERT_EQ(out.width, c.ow);
    ASSERT_EQ(out.height, c.oh);
    const struct {
      const uint8_t* src;
      const uint8_t* dst;
      int32_t iw, ih, ow, oh;
    } planes[3] = {{in.Y(), out.Y(), in.width, in.height, out.width, out.height},
                   {in.U(), out.U(), in.ChromaWidth(), in.ChromaHeight(), out.ChromaWidth(),
                    out.ChromaHeight()},
                   {in.V(), out.V(), in.ChromaWidth(), in.ChromaHeight(), out.ChromaWidth(),
                    out.ChromaHeight()}};
    int wrong = 0;
    for (const auto& p : planes) {
      for (int32_t y = 0; y < p.oh; ++y) {
        const int64_t sy = int64_t{y} * p.ih / p.oh;
        for (int32_t x = 0; x < p.ow; ++x) {
          const int64_t sx = int64_t{x} * p.iw / p.ow;
          wrong += p.dst[static_cast<size_t>(y) * p.ow + x] != p.src[sy * p.iw + sx];
        }
      }
    }
    EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " to " << c.ow << "x" << c.oh;
  }
}

// The work done for every picture of a call (draw the input, read the
// shown picture's stamp, draw the far input again and measure against it,
// a lower layer through the scaled copy) allocates nothing once the
// pictures have their sizes.
TEST(VideoPatternTest, PerPictureWorkAllocatesNothingAfterWarmUp) {
  I420Frame input, reference, shown, scratch;
  DrawPatternFrame('A', 1, 640, 360, &input);
  DrawPatternFrame('A', 1, 640, 360, &reference);
  ScaleI420(input, 320, 180, &shown);
  PsnrI420(reference, shown, &scratch);
  rtc_testing::AllocScope scope;
  double sum = 0;
  for (uint32_t n = 2; n < 6; ++n) {
    DrawPatternFrame('A', n, 640, 360, &input);
    ScaleI420(input, 320, 180, &shown);
    uint32_t got = 0;
    ASSERT_TRUE(ReadFrameNumber(shown, &got));
    DrawPatternFrame('A', got, 640, 360, &reference);
    sum += PsnrI420(reference, shown, &scratch);
  }
  EXPECT_EQ(scope.Count(), 0u);
  // Scaled back up to the input's size, the half-size copy lacks only the
  // finest detail of the pattern.
  EXPECT_GT(sum, 4 * 33.0) << "a scaled copy of the input compares closely";
}

}  // namespace
}  // namespace video_pattern_test
}  // namespace loopback

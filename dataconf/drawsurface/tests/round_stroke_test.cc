// The round-pen stroker behind drawPolyLines: its vector coverage loops
// against the plain one, its look against cairo's stroker (the general
// path it stands in for), a translucent stroke crossing itself, the
// strokes it leaves to the general path, and its reuse of scratch memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/round_stroke.h"
#include "dataconf/drawsurface/round_stroke_kernels.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "platform/draw/bitmap_context.h"
#include "support/simd/cpu_features.h"
#include "support/testing/alloc_counter.h"

namespace round_stroke_test {

using drawsurface::RoundStrokeCoverFn;
using drawsurface::RoundStrokeRow;
using drawsurface::StrokeRoundPolyline;
using drawsurface::StrokeTarget;

// Device-space pixels of w x h, all transparent black.
struct Pixels {
  Pixels(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4, 0) {}
  StrokeTarget target() { return {bytes.data(), width, height}; }
  uint8_t alpha(int32_t x, int32_t y) const {
    return bytes[(static_cast<size_t>(y) * width + x) * 4 + 3];
  }
  int32_t width, height;
  std::vector<uint8_t> bytes;
};

// The same polyline stroked by cairo through the bitmap context (whose
// user space is the picture, y down from the top row).
void CairoStroke(Pixels* pixels, const std::vector<double>& xy, double pen, uint32_t rgba) {
  platform::draw::BitmapContext context(pixels->bytes.data(), pixels->width, pixels->height);
  context.SetAntialias(true);
  context.SetRoundJoinsAndCaps();
  context.SetStrokeColor(rgba);
  context.SetLineWidth(pen);
  for (size_t i = 0; i < xy.size(); i += 2) {
    const double x = xy[i], y = pixels->height - xy[i + 1];
    if (i == 0) {
      context.MoveTo(x, y);
    } else {
      context.LineTo(x, y);
    }
  }
  context.StrokePath();
}

// A freehand scribble of `points` points in a w x h box at (x, y), as the
// page benchmark draws them.
std::vector<double> Scribble(double x, double y, double w, double h, int points, uint32_t seed) {
  std::vector<double> xy;
  for (int i = 0; i < points; ++i) {
    xy.push_back(x + w * i / points);
    xy.push_back(y + h * static_cast<double>((i * 37 + seed) % 100) / 100);
  }
  return xy;
}

TEST(RoundStrokeKernelsTest, VectorEntriesMatchThePlainLoopByteForByte) {
  struct Entry {
    const char* name;
    RoundStrokeCoverFn cover;
    uint32_t needs = 0;  // processor features the entry runs on
  } entries[] = {
    {"neon", &drawsurface::round_stroke_cover_neon},
#if defined(__x86_64__) || defined(__i386__)
    {"sse2", &drawsurface::round_stroke_cover_sse2},
    {"avx2", &drawsurface::round_stroke_cover_avx2, rtc_simd::kSimdAvx2},
#endif
    {"chosen", drawsurface::round_stroke_kernels().cover},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> offset(-40.0f, 40.0f), extent(-300.0f, 300.0f),
      radius(0.5f, 30.0f);
  std::uniform_int_distribution<int> bytes(0, 255), count(0, 37);
  constexpr int32_t kGuard = 16;
  for (int round = 0; round < 2000; ++round) {
    RoundStrokeRow row;
    row.dx0 = offset(random);
    row.dy = offset(random);
    // Every eighth segment is a single point; some are level or upright.
    row.ex = round % 8 == 0 ? 0.0f : extent(random);
    row.ey = round % 8 == 0 || round % 8 == 1 ? 0.0f : extent(random);
    if (round % 8 == 2) row.ex = 0.0f;
    const float length2 = row.ex * row.ex + row.ey * row.ey;
    row.inverse_length2 = length2 > 0 ? 1.0f / length2 : 0.0f;
    row.outer = radius(random);
    const int32_t n = count(random);
    std::vector<uint8_t> start(static_cast<size_t>(n + 2 * kGuard));
    for (uint8_t& b : start) b = static_cast<uint8_t>(bytes(random));
    std::vector<uint8_t> expected = start;
    drawsurface::round_stroke_cover_plain(row, expected.data() + kGuard, n);
    for (const Entry& entry : entries) {
      if (!rtc_simd::SimdHas(rtc_simd::SimdDetected(), entry.needs)) continue;
      std::vector<uint8_t> got = start;
      entry.cover(row, got.data() + kGuard, n);
      ASSERT_EQ(got, expected) << entry.name << " in round " << round << ": run of " << n
                               << " from dx " << row.dx0 << " dy " << row.dy << ", segment "
                               << row.ex << " x " << row.ey << ", reach " << row.outer
                               << " (guard bytes included)";
    }
  }
}

// Our stroke and cairo's of the same polyline on 100 x 60 pixels: the same
// area inked (a pen one pixel wider, or a dot one pixel larger, is several
// percent more), no pixel further apart than `worst_allowed` levels, and
// almost every pixel within a tenth. (Where two edges of the stroke pass
// through one pixel, as in the notch of a sharp turn, area coverage adds
// their parts; ours takes the larger: such pixels are the furthest apart.)
void ExpectLooksLikeCairo(const std::vector<double>& xy, double pen, const std::string& name,
                          int worst_allowed) {
  Pixels ours(100, 60), cairo(100, 60);
  ASSERT_TRUE(StrokeRoundPolyline(ours.target(), xy.data(), xy.size() / 2, pen, 0x204080FF))
      << name;
  CairoStroke(&cairo, xy, pen, 0x204080FF);
  double ink_ours = 0, ink_cairo = 0;
  int worst = 0, apart = 0, inked = 0;
  for (int32_t y = 0; y < 60; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const int a = ours.alpha(x, y), b = cairo.alpha(x, y);
      ink_ours += a;
      ink_cairo += b;
      worst = std::max(worst, std::abs(a - b));
      if (std::abs(a - b) > 24) ++apart;
      if (b != 0) ++inked;
    }
  }
  if (ink_cairo == 0) {
    EXPECT_EQ(ink_ours, 0) << name << ": cairo inks nothing";
    return;
  }
  EXPECT_NEAR(ink_ours / ink_cairo, 1.0, 0.02) << name;
  EXPECT_LE(worst, worst_allowed) << name;
  EXPECT_LE(apart, inked / 50 + 2) << name << ": pixels off by more than 24 levels";
}

TEST(RoundStrokeTest, LooksLikeCairosRoundPenStroke) {
  struct Case {
    const char* name;
    std::vector<double> xy;
    double pen;
  } cases[] = {
      {"level line", {10, 30.5, 90, 30.5}, 4},
      {"upright line on pixel edges", {40, 5, 40, 55}, 6},
      {"diagonal, wide pen", {8, 8, 92, 52}, 17},
      {"freehand scribble", Scribble(10, 10, 60, 40, 50, 3), 4},
      {"hairpin folding on itself", {10, 20, 80, 24, 12, 28, 85, 33}, 5},
      {"dot of a repeated point", {50.3, 30.7, 50.3, 30.7}, 9},
      {"thin pen", {5, 5, 95, 40, 20, 55}, 2},
      {"leaving the picture on every side", {-30, 30, 50, -20, 130, 30, 50, 90, -30, 30}, 7},
      {"long segment cut to the picture", {-200000.0, 20.25, 300000.0, 45.75}, 3},
  };
  for (const Case& c : cases) ExpectLooksLikeCairo(c.xy, c.pen, c.name, 96);
}

TEST(RoundStrokeTest, RandomStrokesLookLikeCairosAndStayInThePicture) {
  // Points around and beyond the picture, pens from a hairline to wider
  // than the picture is high: the pixels are exactly the picture's size,
  // so a write outside it is caught by the address sanitizer.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> x(-60, 160), y(-60, 120), pen(1, 70);
  std::uniform_int_distribution<int> points(2, 12);
  for (int round = 0; round < 150; ++round) {
    std::vector<double> xy;
    for (int i = points(random); i > 0; --i) {
      xy.push_back(x(random));
      xy.push_back(y(random));
    }
    ExpectLooksLikeCairo(xy, std::floor(pen(random)), "random stroke " + std::to_string(round),
                         128);
  }
}

TEST(RoundStrokeTest, TranslucentStrokeCoversWhereItCrossesItselfOnce) {
  // A pen copied in a translucent colour replaces what lies below with
  // that colour, alpha included, however often the stroke passes.
  Pixels pixels(60, 60);
  for (size_t i = 0; i < pixels.bytes.size(); ++i) pixels.bytes[i] = 255;  // opaque white
  const std::vector<double> cross = {10, 10, 50, 50, 50, 10, 10, 50};
  ASSERT_TRUE(StrokeRoundPolyline(pixels.target(), cross.data(), 4, 6, 0xC0402080));
  auto pixel = [&pixels](int32_t x, int32_t y) {
    const uint8_t* p = &pixels.bytes[(static_cast<size_t>(y) * 60 + x) * 4];
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  const std::vector<int> copied = {(0x20 * 0x80 + 127) / 255, (0x40 * 0x80 + 127) / 255,
                                   (0xC0 * 0x80 + 127) / 255, 0x80};
  EXPECT_EQ(pixel(30, 30), copied) << "the crossing";
  EXPECT_EQ(pixel(20, 20), copied) << "one arm";
  EXPECT_EQ(pixel(5, 30), (std::vector<int>{255, 255, 255, 255})) << "untouched";
}

TEST(RoundStrokeTest, LeavesStrokesItDoesNotTakeUntouched) {
  const double nan = std::nan(""), inf = INFINITY;
  struct Case {
    const char* name;
    std::vector<double> xy;
    double pen;
  } cases[] = {
      {"one point", {10, 10}, 4},          {"not a number", {10, 10, nan, 20}, 4},
      {"infinite", {10, 10, 20, -inf}, 4}, {"beyond 2^23", {10, 10, 9.0e6, 20}, 4},
      {"no pen", {10, 10, 20, 20}, 0},     {"pen not a number", {10, 10, 20, 20}, nan},
  };
  for (const Case& c : cases) {
    Pixels pixels(40, 40);
    EXPECT_FALSE(
        StrokeRoundPolyline(pixels.target(), c.xy.data(), c.xy.size() / 2, c.pen, 0x000000FF))
        << c.name;
    EXPECT_EQ(pixels.bytes, std::vector<uint8_t>(pixels.bytes.size(), 0)) << c.name;
  }
  // Wholly off the picture: taken, nothing drawn.
  Pixels pixels(40, 40);
  const std::vector<double> away = {-50, -50, -10, -20};
  EXPECT_TRUE(StrokeRoundPolyline(pixels.target(), away.data(), 2, 4, 0x000000FF));
  EXPECT_EQ(pixels.bytes, std::vector<uint8_t>(pixels.bytes.size(), 0));
}

TEST(RoundStrokeTest, ALargeStrokeLeavesNothingBehindForTheNext) {
  const std::vector<double> large = Scribble(0, 0, 200, 150, 80, 1);
  const std::vector<double> small = Scribble(20, 20, 30, 20, 12, 2);
  Pixels alone(200, 150), after(200, 150), first(200, 150);
  ASSERT_TRUE(StrokeRoundPolyline(alone.target(), small.data(), small.size() / 2, 5, 0x000000FF));
  ASSERT_TRUE(StrokeRoundPolyline(first.target(), large.data(), large.size() / 2, 9, 0x000000FF));
  ASSERT_TRUE(StrokeRoundPolyline(after.target(), small.data(), small.size() / 2, 5, 0x000000FF));
  EXPECT_EQ(after.bytes, alone.bytes);
}

class DrawPolyLinesTest : public surface_testing::SurfaceTest {};

TEST_F(DrawPolyLinesTest, CopiedStrokeDrawsWithoutAllocatingOnceWarm) {
  constexpr float T = surface_testing::kTwipsPerPixel;
  const int id = NewPixels(120, 80);
  ASSERT_GT(id, 0);
  std::vector<float> points;
  for (int i = 0; i < 50; ++i) {
    points.push_back((10 + i * 2) * T);
    points.push_back((10 + (i * 37) % 60) * T);
  }
  drawPolyLines(id, points.data(), 50, 36, 0, 0x000000FF, kBlendCopy);  // warms the scratch
  rtc_testing::AllocScope scope;
  drawPolyLines(id, points.data(), 50, 36, 0, 0x000000FF, kBlendCopy);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(surface_testing::SurfacePixel(id, 10, 10).a, 255) << "the first point, in picture rows";
}

}  // namespace round_stroke_test

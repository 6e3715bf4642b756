// The drawing primitives and text on a surface: clearing, the frame rule,
// pen limits and zoom, blends, images at the four rotations, the text box.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"
#include "platform/draw/raster_image.h"

namespace render_draw_test {

using surface_testing::ColumnCoverage;
using surface_testing::InkRows;
using surface_testing::Pixel;
using surface_testing::SurfacePixel;
constexpr float T = surface_testing::kTwipsPerPixel;

class RenderDrawTest : public surface_testing::SurfaceTest {};

const Pixel kBlack{0, 0, 0, 255};
const Pixel kWhite{255, 255, 255, 255};

TEST_F(RenderDrawTest, ClearFillsAndFramesInOpaqueBlack) {
  int id = NewPixels(40, 30);
  clearSurface(id, 0xFFFFFFFF);
  EXPECT_EQ(SurfacePixel(id, 20, 15), kWhite);
  // The frame is stroked 2 px wide on (0, 0, w - 2, h - 2): one pixel shows
  // on the left and top, two just inside the right and bottom edges.
  for (auto [x, y] : {std::pair{0, 15}, {37, 15}, {38, 15}, {20, 0}, {20, 27}, {20, 28}}) {
    EXPECT_EQ(SurfacePixel(id, x, y), kBlack) << "frame at " << x << "," << y;
  }
  EXPECT_EQ(SurfacePixel(id, 39, 15), kWhite);
  EXPECT_EQ(SurfacePixel(id, 2, 15), kWhite);
}

TEST_F(RenderDrawTest, SurfaceSizedRectangleIsOutlinedInsideTheRightAndBottomEdges) {
  int id = NewPixels(40, 30);
  drawRect(id, 0, 0, 0x000000FF, 0, 0, 0, 0, 0, 40 * T, 30 * T);
  // A 1-pixel outline centred on x = 39: half of column 38, half of 39.
  EXPECT_NEAR(SurfacePixel(id, 39, 15).a, 128, 2);
  EXPECT_NEAR(SurfacePixel(id, 38, 15).a, 128, 2);
  EXPECT_NEAR(SurfacePixel(id, 20, 29).a, 128, 2);
  EXPECT_EQ(SurfacePixel(id, 20, 15).a, 0) << "not filled";
}

TEST_F(RenderDrawTest, PenWidthIsCutZoomedAndRounded) {
  struct Case {
    const char* name;
    float zoom;
    int pen_twips;
    double width;  // pixels across the line
    int y_pixels;  // where a line at y = 30 px lands
  } cases[] = {
      {"2 px at 100", 100.0f, 18, 2.0, 30},
      {"2 px at 150 becomes 3", 150.0f, 18, 3.0, 45},
      {"100.05 counts as 100", 100.05f, 18, 2.0, 30},
      {"400 twips cut to 384 (42 px)", 100.0f, 400, 42.0, 30},
  };
  for (const Case& c : cases) {
    int id = NewPixels(80, 80);
    setZoomPercent(id, c.zoom);
    drawLine(id, c.pen_twips, 0, 0x000000FF, 0, 2 * T, 30 * T, 30 * T, 30 * T);
    int x = static_cast<int>(10 * (c.zoom > 100.1f ? 1.5f : 1.0f));
    EXPECT_NEAR(ColumnCoverage(id, x, 0, 80), c.width, 0.05) << c.name;
    EXPECT_GT(SurfacePixel(id, x, c.y_pixels).a, 0) << c.name;
    releaseSurface(id);
  }
  EXPECT_TRUE(Logged("drawLine lineWidth:400"));
  int id = NewPixels(80, 80);
  drawPolyLines(id, std::vector<float>{0, 0, 90, 90}.data(), 2, 400, 0, 0x000000FF, 0);
  EXPECT_TRUE(Logged("drawPolyLines lineWidth:400"));
}

TEST_F(RenderDrawTest, PolylineOfOnePointIsADotAtLeastTwoPixelsWide) {
  int id = NewPixels(40, 40);
  float point[2] = {20 * T, 20 * T};
  drawPolyLines(id, point, 1, 9, 0, 0x000000FF, 0);  // 1 px computed: drawn 2 px
  EXPECT_GT(SurfacePixel(id, 20, 20).a, 0);
  double coverage = ColumnCoverage(id, 20, 0, 40) + ColumnCoverage(id, 19, 0, 40);
  EXPECT_NEAR(coverage, 2 * std::sqrt(3.0) * 0.9, 0.8) << "a round dot of diameter 2";
}

TEST_F(RenderDrawTest, BlendsArePixelExactOnOpaqueFills) {
  const uint32_t dst = 0x6080A0FF;  // r 0x60 g 0x80 b 0xA0
  const uint32_t src = 0xC0402080;  // r 0xC0 g 0x40 b 0x20, alpha 0x80
  const uint32_t opaque_src = 0xC04020FF;
  int id = NewPixels(40, 40);
  auto channel = [](uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };

  clearSurface(id, dst);
  drawRect(id, 0, 0, opaque_src, opaque_src, kBlendPlusDarker, 1, 5 * T, 5 * T, 30 * T, 30 * T);
  Pixel p = SurfacePixel(id, 20, 20);
  EXPECT_EQ(p.r, std::max(0, 0xC0 + 0x60 - 255));
  EXPECT_EQ(p.g, std::max(0, 0x40 + 0x80 - 255));
  EXPECT_EQ(p.b, std::max(0, 0x20 + 0xA0 - 255));
  EXPECT_EQ(p.a, 255);

  // A translucent source darkens by its premultiplied value.
  clearSurface(id, dst);
  drawRect(id, 0, 0, src, src, kBlendPlusDarker, 1, 5 * T, 5 * T, 30 * T, 30 * T);
  p = SurfacePixel(id, 20, 20);
  EXPECT_EQ(p.r, std::max(0, channel(src, 24) * 0x80 / 255 + 0x60 - 255));
  EXPECT_EQ(p.b, std::max(0, channel(src, 8) * 0x80 / 255 + 0xA0 - 255));

  clearSurface(id, dst);
  float line[4] = {5 * T, 20 * T, 35 * T, 20 * T};
  drawPolyLines(id, line, 2, 90, 0, opaque_src, kBlendDifference);
  p = SurfacePixel(id, 20, 20);
  EXPECT_EQ(p, (Pixel{0xA0 - 0x20, 0x80 - 0x40, 0xC0 - 0x60, 255}));

  // Any other code copies, alpha included.
  clearSurface(id, dst);
  drawRect(id, 0, 0, src, src, 7, 1, 5 * T, 5 * T, 30 * T, 30 * T);
  p = SurfacePixel(id, 20, 20);
  EXPECT_EQ(p.a, 0x80);
  EXPECT_NEAR(p.r, 0xC0 * 0x80 / 255, 1) << "premultiplied";
}

// A 20 x 10 picture: top half red on the left, blue on the right; bottom
// half green. Where each part lands tells the turn and the mirror.
std::vector<uint8_t> QuadrantPng() {
  std::vector<uint8_t> rgba(20 * 10 * 4);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      uint8_t* p = &rgba[(y * 20 + x) * 4];
      p[3] = 255;
      if (y >= 5) {
        p[1] = 255;
      } else if (x < 10) {
        p[2] = 255;
      } else {
        p[0] = 255;
      }
    }
  }
  platform::draw::PixelRows rows;
  rows.data = rgba.data();
  rows.width = 20;
  rows.height = 10;
  rows.channels = 4;
  rows.stride = 80;
  std::vector<uint8_t> png;
  EXPECT_EQ(platform::draw::EncodePng(rows, &png), 0);
  return png;
}

TEST_F(RenderDrawTest, ImagesLandUprightAndTurnedByRotation) {
  const Pixel red{0, 0, 255, 255}, blue{255, 0, 0, 255}, green{0, 255, 0, 255};
  struct Probe {
    int dx, dy;
    Pixel colour;
  };
  struct Case {
    int rotation;
    std::vector<Probe> probes;
  } cases[] = {
      {0, {{5, 2, red}, {15, 2, blue}, {10, 8, green}}},
      {1, {{7, 5, red}, {7, 15, blue}, {2, 10, green}}},         // clockwise
      {2, {{15, 8, red}, {5, 8, blue}, {10, 3, green}}},         // upside down, one row lower
      {3, {{2, 16, red}, {2, 6, blue}, {7, 11, green}}},         // counter-clockwise
  };
  std::vector<uint8_t> png = QuadrantPng();
  for (const Case& c : cases) {
    int id = NewPixels(60, 60);
    drawImage(id, png.data(), static_cast<int>(png.size()), 1, 0, c.rotation, 10 * T, 10 * T,
              20 * T, 10 * T);
    for (const Probe& p : c.probes) {
      EXPECT_EQ(SurfacePixel(id, 10 + p.dx, 10 + p.dy), p.colour)
          << "rotation " << c.rotation << " at +" << p.dx << ",+" << p.dy;
    }
    releaseSurface(id);
  }
}

TEST_F(RenderDrawTest, ImageKindsOutsideTheDecodersDrawAndLogNothing) {
  int id = NewPixels(30, 30);
  std::vector<uint8_t> png = QuadrantPng();
  size_t before = LogCount();
  drawImage(id, png.data(), static_cast<int>(png.size()), 5, 0, 0, 0, 0, 20 * T, 10 * T);
  EXPECT_EQ(LogCount(), before);
  EXPECT_EQ(InkRows(id, 0, 30, 0, 30), 0);
  drawImage(id, nullptr, 10, 0, 0, 0, 0, 0, 20 * T, 10 * T);
  EXPECT_TRUE(Logged("[TC_DS] Reander::drawImage failed ,1"));
  // Damaged bytes decode to nothing and draw nothing.
  std::vector<uint8_t> broken(png.begin(), png.begin() + 40);
  drawImage(id, broken.data(), static_cast<int>(broken.size()), 0, 0, 0, 0, 0, 90, 90);
  EXPECT_EQ(InkRows(id, 0, 30, 0, 30), 0);
}

class TextBoxTest : public surface_testing::SurfaceTest {
 protected:
  // Measures with the surface's own width as reference (box scale 1) and
  // places the text box at the top-left corner.
  void StartBox(int id, int pixel_width) {
    TextDisplayInfoRecord info{};
    info.font_size = 20;
    info.text = "x";
    info.valid = 1;
    info.reference_width = pixel_width;
    TextDisplaySize size{};
    ASSERT_EQ(GetTextDisplayInfo(nullptr, &info, &size), 0);
    drawRoundRect(id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 100);
  }
};

TEST_F(TextBoxTest, LinesStopAtTheBoxHeight) {
  struct Case {
    const char* name;
    float box_height;
    int lines;
  } cases[] = {
      {"one font size high: first line only", 20.0f, 1},
      {"15/14 font size: two lines", 20.0f * 15.0f / 14.0f, 2},
      {"room for all", 200.0f, 3},
      {"negative height: none", -1.0f, 0},
  };
  for (const Case& c : cases) {
    int id = NewPixels(200, 120);
    StartBox(id, 200);
    drawText(id, 0x000000FF, 20, 0, "HHH\r\nHHH\nHHH", 0, 0, 100, c.box_height);
    // Cap height of 20 px Helvetica is about 14 px: each line's ink lies
    // between its baseline and 15 px above; baselines at 23, 44.4, 65.9.
    const double baselines[3] = {23, 23 + 20 * 15.0 / 14, 23 + 40 * 15.0 / 14};
    for (int line = 0; line < 3; ++line) {
      int y1 = static_cast<int>(baselines[line]);
      int ink = InkRows(id, 0, 200, y1 - 12, y1 - 2);
      if (line < c.lines) {
        EXPECT_GT(ink, 5) << c.name << ": line " << line;
      } else {
        EXPECT_EQ(ink, 0) << c.name << ": line " << line;
      }
    }
    releaseSurface(id);
  }
}

// A text placed by itself lands in its own box, mapped like every point,
// not in the box of the last label (which every participant drew
// elsewhere); its font size is in pixels.
TEST_F(TextBoxTest, TextInARectLandsInItsBoxWhateverLabelWasDrawnLast) {
  int id = NewPixels(200, 120);
  StartBox(id, 200);  // the last label's box at the top-left corner
  setDispOrgPos(id, static_cast<int>(20 * T), 0);  // the view starts 20 px in
  // One line of 20 px: its baseline 20 px below the box's top at 60 px.
  drawTextInRect(id, 0x000000FF, 20, "HHH\nHHH", 120 * T, 60 * T, 60 * T, 20 * T);
  EXPECT_GT(InkRows(id, 100, 200, 66, 79), 5) << "the first line, 20 px left of its twips";
  EXPECT_EQ(InkRows(id, 0, 200, 0, 60), 0) << "nothing above the box (the label's place)";
  EXPECT_EQ(InkRows(id, 0, 100, 0, 120), 0) << "nothing left of the box";
  EXPECT_EQ(InkRows(id, 0, 200, 82, 120), 0) << "the second line lies past the box height";
  drawTextInRect(id, 0x000000FF, 0, "HHH", 20 * T, 0, 60 * T, 20 * T);
  EXPECT_EQ(InkRows(id, 0, 200, 0, 60), 0) << "font size 0 draws nothing";
  releaseSurface(id);
}

TEST_F(TextBoxTest, MeasuringRefusesAZeroValidWordAndKeepsTheState) {
  int id = NewPixels(200, 100);
  TextDisplayInfoRecord info{};
  info.font_size = 12;
  info.text = "label";
  info.valid = 1;
  info.reference_width = 100;  // box scale 2 on a 200-px surface
  TextDisplaySize size{};
  ASSERT_EQ(GetTextDisplayInfo(nullptr, &info, &size), 0);
  EXPECT_EQ(size.done, 1);
  info.valid = 0;
  info.reference_width = 200;
  TextDisplaySize untouched{};
  EXPECT_EQ(GetTextDisplayInfo(nullptr, &info, &untouched), -1);
  EXPECT_EQ(untouched.done, 0);
  EXPECT_EQ(GetTextDisplayInfo(nullptr, nullptr, &size), -1);
  // Still scale 2: a 40-unit filled box reaches 80 px.
  drawRoundRect(id, 0, 0, 0, 0x000000FF, 0x000000FF, 0, 1, 0, 0, 40, 20);
  EXPECT_EQ(SurfacePixel(id, 75, 20).a, 255);
  EXPECT_EQ(SurfacePixel(id, 85, 20).a, 0);
}

// Design widths of Helvetica (per 1000 units of font size) for the texts
// measured: the face the surfaces use must keep them.
TEST_F(TextBoxTest, MeasuredWidthsFollowHelveticaMetrics) {
  struct Case {
    const char* text;
    double units;
  } cases[] = {
      {"Hello World", 5167},  // H722 e556 l222 l222 o556 _278 W944 o556 r333 l222 d556
      {"The quick brown fox", 8948},
      {"iiii", 888},
      {"MMMM", 3332},
  };
  for (const Case& c : cases) {
    TextDisplayInfoRecord info{};
    info.font_size = 100;
    info.text = c.text;
    info.valid = 1;
    TextDisplaySize size{};
    ASSERT_EQ(GetTextDisplayInfo(nullptr, &info, &size), 0);
    EXPECT_NEAR(size.width, c.units / 10.0, c.units / 10.0 * 0.02) << c.text;
    EXPECT_GT(size.height, 100.0f) << "a line is taller than the font size";
  }
}

TEST_F(RenderDrawTest, ShapesDrawWhereMapped) {
  int id = NewPixels(100, 100);
  setDispOrgPos(id, static_cast<int>(10 * T), 0);  // the view starts 10 px in
  drawEllipse(id, 9, 0, 0x000000FF, 0xFF0000FF, 0, 1, 30 * T, 20 * T, 40 * T, 20 * T);
  EXPECT_EQ(SurfacePixel(id, 40, 30), (Pixel{0, 0, 255, 255})) << "filled centre";
  EXPECT_EQ(SurfacePixel(id, 63, 30).a, 0) << "right of the shifted ellipse";
  EXPECT_GT(SurfacePixel(id, 59, 30).a, 0) << "its right edge";
  float tri[6] = {10 * T, 60 * T, 50 * T, 60 * T, 30 * T, 90 * T};
  drawTriangle(id, tri, 9, 0, 0x000000FF, 0x00FF00FF, 0, 1);
  EXPECT_FLOAT_EQ(tri[0], 0.0f) << "points are mapped in place";
  EXPECT_FLOAT_EQ(tri[5], 90.0f);
  EXPECT_EQ(SurfacePixel(id, 20, 70), (Pixel{0, 255, 0, 255}));
  float pts[4] = {80 * T, 10 * T, 90 * T, 10 * T};
  EXPECT_EQ(drawPoints(id, pts, 2, 6 * T, 0x0000FFFF), 0);
  EXPECT_EQ(SurfacePixel(id, 73, 13), (Pixel{255, 0, 0, 255})) << "square's top-left is the point";
  // A pen path: the unit square's verbs, last verb first.
  const uint8_t verbs[4] = {1, 1, 1, 0};
  const float square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
  PenPrintPathRecord path{4, verbs, 4, square};
  drawPenPrintPath(id, &path, 9, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, 60 * T, 60 * T, 20 * T,
                   20 * T);
  EXPECT_EQ(SurfacePixel(id, 60, 60), kWhite);
  PenPrintPathRecord short_path{4, verbs, 3, square};
  drawPenPrintPath(id, &short_path, 9, 0, 0, 0, 0x000000FF, 0, 0, 0, 0, 0, 60 * T, 60 * T,
                   20 * T, 20 * T);
  EXPECT_EQ(SurfacePixel(id, 60, 60), kWhite) << "fewer points than verbs draws nothing";
}

}  // namespace render_draw_test

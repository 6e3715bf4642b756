// Shape hit tests and the drawing calls a shape makes.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_surface.h"

namespace ds_shape_geometry_test {

CDsDrawingShape* Shape(uint16_t type, DsRect bounds, std::vector<DsNormPoint> points, int32_t width,
                       uint8_t brush_style) {
  CDsDrawingShape* s = new CDsDrawingShape(nullptr, nullptr);
  s->shapeType = type;
  s->shapeBounds = bounds;
  s->SetPoints(points.data(), static_cast<uint16_t>(points.size()));
  s->m_pen.m_Width = width;
  s->m_brush.m_Style = brush_style;
  return s;
}

TEST(DsShapeHitTest, PointTestsAsOneTable) {
  struct Case {
    const char* name;
    uint16_t type;
    DsRect bounds;
    std::vector<DsNormPoint> points;
    int32_t width;
    uint8_t brush;
    DsPoint at;
    int32_t hit;
  };
  const DsRect box{100, 100, 300, 200};
  // The filled rectangle is widened by the pen width 10 and is half open: x = 90 hits, x = 310 and
  // y = 210 do not. The stroke runs (100,100), (200,200), (300,100), so (150,150) lies on its
  // first segment and (200,110) in the gap between the two. Hollow shapes hit only near their
  // outline.
  const Case cases[] = {
      {"line: inside the widened segment", DS_SHAPE_LINE, {0, 0, 100, 0}, {{0, 0}, {1, 0}}, 10, 0, {50, 5}, 1},
      {"line: beyond the pen", DS_SHAPE_LINE, {0, 0, 100, 0}, {{0, 0}, {1, 0}}, 10, 0, {50, 20}, 0},
      {"line: past the end corner polygon", DS_SHAPE_LINE, {0, 0, 100, 0}, {{0, 0}, {1, 0}}, 10, 0, {105, -8}, 0},
      {"filled rect: at L - w", DS_SHAPE_RECT, box, {}, 10, 1, {90, 150}, 1},
      {"filled rect: at R + w", DS_SHAPE_RECT, box, {}, 10, 1, {310, 150}, 0},
      {"filled rect: at B + w", DS_SHAPE_RECT, box, {}, 10, 1, {150, 210}, 0},
      {"hollow rect: middle", DS_SHAPE_RECT, box, {}, 10, 0, {200, 150}, 0},
      {"hollow rect: near an edge", DS_SHAPE_RECT, box, {}, 10, 0, {105, 150}, 1},
      {"filled ellipse: centre", DS_SHAPE_ELLIPSE2, box, {}, 10, 1, {200, 150}, 1},
      {"hollow ellipse: centre", DS_SHAPE_ELLIPSE2, box, {}, 10, 0, {200, 150}, 0},
      {"hollow ellipse: on the rim", DS_SHAPE_ELLIPSE, box, {}, 10, 0, {100, 150}, 1},
      {"stroke: on a segment", DS_SHAPE_FREEHAND, box, {{0, 0}, {0.5, 1}, {1, 0}}, 6, 0, {150, 150}, 1},
      {"stroke: between its segments", DS_SHAPE_FREEHAND, box, {{0, 0}, {0.5, 1}, {1, 0}}, 6, 0, {200, 110}, 0},
      {"polygon is never hit", DS_SHAPE_POLYGON, box, {}, 10, 1, {200, 150}, 0},
      {"reserved type: always", DS_SHAPE_RESERVED, box, {}, 10, 0, {200, 150}, 1},
      {"nothing", DS_SHAPE_NONE, box, {}, 10, 1, {200, 150}, 0},
  };
  for (const Case& c : cases) {
    CDsDrawingShape* s = Shape(c.type, c.bounds, c.points, c.width, c.brush);
    EXPECT_EQ(s->S_HitTestByPoint(c.at), c.hit) << c.name;
    delete s;
  }
}

TEST(DsShapeHitTest, RectangleAndLineTests) {
  const DsRect box{100, 100, 300, 200};
  // The two points map to (100,100) and (300,100), a horizontal stroke along the top of the box.
  CDsDrawingShape* stroke = Shape(DS_SHAPE_FREEHAND, box, {{0, 0}, {1, 0}}, 6, 0);
  // A selection rectangle across the stroke between its two points, away
  // from the rectangle's own diagonal, misses it.
  EXPECT_EQ(stroke->S_HitTestByRect({150, 90, 250, 95}), 0);
  // The diagonals of this rectangle cross the stroke at (200,100), although neither stored point
  // lies inside it.
  EXPECT_EQ(stroke->S_HitTestByRect({150, 50, 250, 150}), 1) << "the diagonal crosses the stroke";
  EXPECT_EQ(stroke->S_HitTestByRect({90, 90, 110, 110}), 1) << "a point inside";
  EXPECT_EQ(stroke->S_HitTestByLine({0, 0}, {0, 1}), 0);
  delete stroke;

  CDsDrawingShape* rect = Shape(DS_SHAPE_RECT, box, {}, 10, 0);
  // Covers the corner at (300,200) only, so a partial overlap is enough for a hit.
  EXPECT_EQ(rect->S_HitTestByRect({290, 190, 400, 400}), 1);
  EXPECT_EQ(rect->S_HitTestByRect({400, 400, 500, 500}), 0);
  EXPECT_EQ(rect->S_HitTestByLine({0, 150}, {200, 150}), 1) << "crosses the left edge";
  // A hollow rectangle is tested by its edges. This line stays 50 away from the nearest one, well
  // outside the pen width of 10.
  EXPECT_EQ(rect->S_HitTestByLine({150, 150}, {250, 150}), 0) << "inside, no edge";
  delete rect;

  // The arrow runs from (100,100) to (300,200) and the test line along the other diagonal, so they
  // cross at (200,150). The rectangle below encloses the arrow without crossing it, which must
  // also count as a hit.
  CDsDrawingShape* line = Shape(DS_SHAPE_ARROW, box, {{0, 0}, {1, 1}}, 10, 0);
  EXPECT_EQ(line->S_HitTestByLine({100, 200}, {300, 100}), 1);
  EXPECT_EQ(line->S_HitTestByRect({0, 0, 1000, 1000}), 1) << "inside the rectangle";
  delete line;

  // The brush is hollow, yet a line that ends at the centre hits: it has to pass the rim on its
  // way out to x = 500.
  CDsDrawingShape* ellipse = Shape(DS_SHAPE_ELLIPSE2, box, {}, 10, 0);
  EXPECT_EQ(ellipse->S_HitTestByLine({200, 150}, {500, 150}), 1) << "one end inside";
  EXPECT_EQ(ellipse->S_HitTestByLine({0, 0}, {500, 0}), 0);
  delete ellipse;
}

// The vectors do not run in parallel. Ticks and triangles add a colour alone, while lines,
// polylines and rectangles add a colour, a blend and a width. The same index can therefore belong
// to different calls in two of them.
struct Recorded {
  std::vector<uint32_t> colours;
  std::vector<int> blends;
  std::vector<int> widths;
  // Holds x, y, width and height of the latest rectangle only; each rect call replaces it.
  std::vector<float> rect;
};
// Global because the recording lambdas capture nothing and can reach only objects at namespace
// scope.
Recorded g_recorded;

const DsShapeDrawCalls kRecorder = {
    .line = [](int, int width, int, uint32_t colour, int blend, float, float, float, float) {
      g_recorded.colours.push_back(colour);
      g_recorded.blends.push_back(blend);
      g_recorded.widths.push_back(width);
    },
    .poly_lines = [](int, const float*, int, int width, int, uint32_t colour, int blend) {
      g_recorded.colours.push_back(colour);
      g_recorded.blends.push_back(blend);
      g_recorded.widths.push_back(width);
    },
    .rect = [](int, int width, int, uint32_t colour, uint32_t, int blend, int filled, float x, float y, float w,
               float h) {
      g_recorded.colours.push_back(colour);
      g_recorded.blends.push_back(blend);
      // Packs the fill flag into the width, so one number shows both: a filled rectangle of line
      // width 1 is stored as 1001, a hollow one as 1.
      g_recorded.widths.push_back(width + 1000 * filled);
      g_recorded.rect = {x, y, w, h};
    },
    .round_rect = [](int, int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) {},
    .ellipse = [](int, int, int, uint32_t, uint32_t, int, int, float, float, float, float) {},
    .triangle = [](int, float*, int, int, uint32_t colour, uint32_t, int, int) { g_recorded.colours.push_back(colour); },
    .pen_print_path = [](int, const void*, int, int, uint32_t, int, uint32_t, int, float, float, float, float, float,
                         float, float, float) {},
    .end_ticks = [](int, DsPointF, DsPointF, float, uint32_t colour) { g_recorded.colours.push_back(colour); },
};

class DsShapeDrawTest : public ::testing::Test {
 protected:
  DsShapeDrawTest() {
    g_recorded = Recorded();
    DsSetShapeDrawCalls(&kRecorder);
  }
  ~DsShapeDrawTest() override { DsSetShapeDrawCalls(nullptr); }
};

// The lowest byte of the colour is its alpha. At 0x80 the highlighter keeps it and blends; at 0x88
// it is drawn with alpha 0xFF and without blending.
TEST_F(DsShapeDrawTest, HighlighterAlphaRule) {
  struct Case {
    uint32_t colour;
    uint32_t drawn;
    int blend;
  };
  const Case cases[] = {{0xFFFF0088, 0xFFFF00FF, 0}, {0xFFFF0080, 0xFFFF0080, 1}};
  for (const Case& c : cases) {
    // The fixture clears the record once per test and not per row, so the loop clears it itself.
    // Without this the second row would find two colours and fail the size check.
    g_recorded = Recorded();
    CDsDrawingShape* s = Shape(DS_SHAPE_HIGHLIGHT, {0, 0, 100, 100}, {{0, 0}, {1, 1}}, 360, 0);
    s->m_dwAnnotKind = (2u << 16) | 12;
    s->m_pen.m_Color = c.colour;
    s->m_pen.m_Rop2 = DS_ROP2_MASK_PEN;
    s->Render(1, false);
    ASSERT_EQ(g_recorded.colours.size(), 1u);
    EXPECT_EQ(g_recorded.colours[0], c.drawn) << std::hex << c.colour;
    EXPECT_EQ(g_recorded.blends[0], c.blend) << std::hex << c.colour;
    delete s;
  }
}

TEST_F(DsShapeDrawTest, SelectedOutlinesAndThinBlocks) {
  CDsDrawingShape* line = Shape(DS_SHAPE_ARROW, {0, 0, 100, 100}, {{0, 0}, {1, 1}}, 60, 0);
  line->m_pen.m_Color = 0x112233FF;
  line->Render(1, true);
  // Ticks, selection line, line, selected head, head.
  ASSERT_EQ(g_recorded.colours.size(), 5u);
  EXPECT_EQ(g_recorded.colours[0], 0x1D8DFFFFu);
  // The ticks come first but record no width, so widths[0] belongs to the selection line, whose
  // colour is at index 1: 60 + 30 = 90.
  EXPECT_EQ(g_recorded.widths[0], 90) << "outline width m_Width + 30";
  EXPECT_EQ(g_recorded.colours[2], 0x112233FFu);
  delete line;

  g_recorded = Recorded();
  // The rectangle is 20 wide with a pen of 60, so the two side strokes would cover each other. It
  // is drawn as one filled block although its brush is hollow: x = 100 - 60 / 2 = 70, width 20 +
  // 60 = 80.
  CDsDrawingShape* thin = Shape(DS_SHAPE_RECT, {100, 100, 120, 300}, {}, 60, 0);
  thin->Render(1, false);
  ASSERT_EQ(g_recorded.rect.size(), 4u);
  EXPECT_EQ(g_recorded.rect[0], 70.0f);
  EXPECT_EQ(g_recorded.rect[2], 80.0f) << "20 wide + 60";
  EXPECT_EQ(g_recorded.widths[0], 1001) << "line width 1, filled";
  delete thin;
}

// In bounds of 2000 by 2000 the points lie at (200,200), (800,900) and (1800,1800). The last is
// outside the 1000 by 1000 page frame, so the one before it is returned.
TEST(DsShapeGeometryTest, EndPointOnThePage) {
  CDsPage page(nullptr);
  page.m_PageHeader.m_sizePageFrame = {1000, 1000};
  CDsDrawingShape s(nullptr, &page);
  s.annotationBounds = {0, 0, 2000, 2000};
  const DsNormPoint points[3] = {{0.1, 0.1}, {0.4, 0.45}, {0.9, 0.9}};
  s.SetPoints(points, 3);
  DsPointF end{};
  ASSERT_EQ(s.getEndPointInCanvas(&end), 1);
  EXPECT_EQ(end.x, 800.0f) << "the last point on the page";
  // Without points the top left corner of the annotation bounds stands in, and the call still
  // succeeds. Only a shape without a page gives 0.
  CDsDrawingShape empty(nullptr, &page);
  empty.annotationBounds = {5, 6, 7, 8};
  ASSERT_EQ(empty.getEndPointInCanvas(&end), 1);
  EXPECT_EQ(end.y, 6.0f);
  CDsDrawingShape pageless(nullptr, nullptr);
  EXPECT_EQ(pageless.getEndPointInCanvas(&end), 0);
}

TEST(DsShapeGeometryTest, DrawsOnARealSurface) {
  ASSERT_EQ(RenderInit(), 0);
  const int id = newSurface(nullptr, 200, 200);
  ASSERT_GT(id, 0);
  // Every byte of the surface becomes 0xFF, so any dark byte counted below was put there by a
  // shape.
  clearSurface(id, 0xFFFFFFFF);
  // Each type goes through both the selected drawing and the outline feedback. No drawing table is
  // installed here, so the calls reach the actual surface.
  for (uint16_t type : {DS_SHAPE_LINE, DS_SHAPE_DOUBLE_ARROW, DS_SHAPE_FREEHAND, DS_SHAPE_ROUND_RECT,
                        DS_SHAPE_ELLIPSE, DS_SHAPE_PEN_PRINT}) {
    CDsDrawingShape* s = Shape(type, {150, 150, 2500, 2500}, {{0.2, 0.2}, {0.8, 0.9}}, 45, 1);
    s->m_pen.m_Color = 0x000000FF;
    s->Render(id, true);
    s->DrawOutlineFeedback(id, 0);
    delete s;
  }
  int size = 0;
  uint8_t* pixels = lockSurfaceBuffer(id, &size, nullptr);
  ASSERT_NE(pixels, nullptr);
  int dark = 0;
  // Steps over whole four-byte pixels and looks at the first byte of each; the bound i + 3 keeps
  // an incomplete last pixel out.
  for (int i = 0; i + 3 < size; i += 4) dark += pixels[i] < 128 ? 1 : 0;
  // The pixel pointer is not used past this point, and the buffer is unlocked before its surface
  // is released.
  unlockSurfaceBuffer(id);
  EXPECT_GT(dark, 50) << "the shapes left pixels on the surface";
  releaseSurface(id);
  RenderDestroy();
}

}  // namespace ds_shape_geometry_test

// Point-in-shape tests, segment crossing, rectangle relations, mapping and
// the selection feedback drawn on a surface.
#include <climits>

#include <gtest/gtest.h>

#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/drawsurface/testing/surface_test_util.h"

namespace draw_geometry_test {

TEST(DrawGeometryTest, PointInPolygonCountsCrossingsAndEdges) {
  // The fifth point repeats the first. A count of 4 therefore drops only the edge from (0, 10)
  // back to (0, 0).
  const DsPoint closed[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
  struct Case {
    const char* name;
    DsPoint p;
    int count;
    int inside;
  } cases[] = {
      {"centre, closed", {5, 5}, 5, 1},
      {"centre, open (missing edge lies left)", {5, 5}, 4, 1},
      {"right of the square", {15, 5}, 5, 0},
      {"on the right edge", {10, 5}, 5, 1},
      {"on the top edge", {5, 0}, 5, 1},
      {"below", {5, 11}, 5, 0},
      {"one point", {0, 0}, 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PtInPolygon(c.p, closed, c.count), c.inside) << c.name;
  }
  const DsPoint triangle[4] = {{0, 0}, {20, 10}, {0, 20}, {0, 0}};
  // A line to the right from (5, 10) passes exactly through the vertex (20, 10), where two edges
  // meet. Counting both would make two crossings and put the point outside.
  EXPECT_EQ(PtInPolygon({5, 10}, triangle, 4), 1) << "a vertex's y counted once";
  EXPECT_EQ(PtInPolygon({25, 10}, triangle, 4), 0);
}

TEST(DrawGeometryTest, EllipseAndRoundRectangle) {
  // The arguments are the box's corner, width and height, so the radii here are 50 and 25. The
  // corner (0, 0) gives 1 + 1 = 2 in the ellipse equation and is outside; (100, 25) gives exactly
  // 1 and counts as inside.
  EXPECT_EQ(PtInEllipse({50, 25}, {0, 0}, 100, 50), 1) << "centre";
  EXPECT_EQ(PtInEllipse({0, 0}, {0, 0}, 100, 50), 0) << "bounding box corner";
  EXPECT_EQ(PtInEllipse({100, 25}, {0, 0}, 100, 50), 1) << "on the ellipse";
  EXPECT_EQ(PtInEllipse({0, 0}, {0, 0}, 0, 50), 0) << "zero width";
  EXPECT_EQ(PtInRoundRect({0, 0}, {0, 0}, 100, 60, 20, 20), 0) << "exact corner, rounded";
  EXPECT_EQ(PtInRoundRect({0, 0}, {0, 0}, 100, 60, 0, 0), 1) << "exact corner, square";
  EXPECT_EQ(PtInRoundRect({50, 30}, {0, 0}, 100, 60, 20, 20), 1) << "centre";
  // The corner size is a full width, not a radius: with radius 10 the arc's centre is (10, 10),
  // and (4, 4) lies about 8.5 from it. A radius of 20 would put the point 28.3 - 5.7 = 22.6 from
  // (20, 20), outside.
  EXPECT_EQ(PtInRoundRect({4, 4}, {0, 0}, 100, 60, 20, 20), 1) << "inside a corner arc";
  EXPECT_EQ(PtInRoundRect({101, 30}, {0, 0}, 100, 60, 20, 20), 0);
}

TEST(DrawGeometryTest, SegmentsMeetWhenTheyCrossOrOverlap) {
  struct Case {
    const char* name;
    DsPoint p1, p2, p3, p4;
    int meet;
  } cases[] = {
      {"crossing diagonals", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1},
      {"vertical and horizontal crossing", {5, 0}, {5, 10}, {0, 5}, {10, 5}, 1},
      {"horizontal and vertical apart", {0, 5}, {4, 5}, {5, 0}, {5, 10}, 0},
      {"zero-length segment", {0, 0}, {10, 10}, {3, 3}, {3, 3}, 0},
      {"vertical and sloped crossing", {5, 0}, {5, 10}, {0, 0}, {10, 8}, 1},
      {"vertical and sloped apart", {5, 0}, {5, 3}, {0, 10}, {10, 8}, 0},
      {"sloped, apart", {0, 0}, {4, 4}, {6, 0}, {10, 2}, 0},
      // Parallel segments: no division by zero, collinear overlap meets.
      {"collinear overlapping horizontals", {0, 0}, {10, 0}, {5, 0}, {15, 0}, 1},
      {"parallel horizontals", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 0},
      {"collinear verticals apart", {0, 0}, {0, 5}, {0, 6}, {0, 9}, 0},
      {"collinear verticals touching", {0, 0}, {0, 5}, {0, 5}, {0, 9}, 1},
      {"collinear diagonals overlapping", {0, 0}, {4, 4}, {2, 2}, {8, 8}, 1},
      {"parallel diagonals", {0, 0}, {4, 4}, {0, 1}, {4, 5}, 0},
      // Lines that meet beyond the 32-bit range: no overflow, no meeting.
      {"nearly parallel, far apart", {0, 0}, {100000, 1}, {0, 1000}, {100001, 1001}, 0},
      {"nearly parallel verticals", {0, 0}, {1, 100000}, {1000, 0}, {1001, 100001}, 0},
  };
  // The zero-length case expects 0 although (3, 3) lies on the other segment. In the first nearly
  // parallel case the lines would meet near x = 10^13, far past the 32-bit limit of about 2.1 *
  // 10^9, so that coordinate must not be forced into an int.
  for (const Case& c : cases) {
    EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.meet) << c.name;
    // The answer must not depend on which segment comes first, so cases with one vertical or
    // horizontal segment are tried in both positions.
    EXPECT_EQ(SegmentsIntersect(c.p3, c.p4, c.p1, c.p2), c.meet) << c.name << " (swapped)";
  }
}

TEST(DrawGeometryTest, RectanglesAndMapping) {
  DsRect a{0, 0, 10, 10}, b{10, 0, 20, 10}, inner{2, 2, 8, 8};
  // The two squares share only the line x = 10: overlapping needs common area, touching does not.
  EXPECT_EQ(RectsOverlap(&a, &b), 0) << "sharing an edge";
  EXPECT_EQ(RectsTouch(&a, &b), 1);
  DsRect far{30, 0, 40, 10};
  EXPECT_EQ(RectsTouch(&a, &far), 0);
  EXPECT_EQ(RectsOverlap(&a, &inner), 1);
  // The first argument is the one that must lie within the second.
  EXPECT_EQ(RectInRect(&inner, &a), 1);
  EXPECT_EQ(RectInRect(&a, &inner), 0);
  EXPECT_EQ(RectInRect(nullptr, &a), 0);
  // The union spans the gap between the two, from 0 to 40, although neither covers 10 to 30.
  DsRect u = UnionRect(a, far);
  EXPECT_EQ(u.right, 40);
  // The points come in any order; the smaller coordinates become left and top.
  DsRect spanned = RectFromPoints({5, 9}, {1, 2});
  EXPECT_EQ(spanned.left, 1);
  EXPECT_EQ(spanned.bottom, 9);

  DsRect target{100, 200, 300, 600};
  DsNormPoint half{0.5, 0.5};
  DsPoint out{};
  // The target is 200 wide and 400 high, so the half point maps to 100 + 100 and 200 + 200.
  MapPointsToRect(&target, &half, 1, &out);
  EXPECT_EQ(out.x, 200);
  EXPECT_EQ(out.y, 400);
  DsPointF outf{};
  MapPointsToRectF(&target, &half, 1, &outf);
  EXPECT_FLOAT_EQ(outf.y, 400.0f);
  DsPoint untouched{-1, -1};
  // A count of 0 must write nothing, which the -1 shows.
  MapPointsToRect(&target, &half, 0, &untouched);
  EXPECT_EQ(untouched.x, -1);
  // A received rectangle whose corners are a whole 32-bit range apart (a
  // fuzzed annotation: bottom 900, top INT32_MIN): the span is taken wide
  // and mapped points stay within 32 bits instead of overflowing.
  const DsRect huge{INT32_MIN, INT32_MIN, INT32_MAX, 900};
  const DsNormPoint corners[] = {{0.0, 0.0}, {1.0, 1.0}, {2.0, -3.0}, {0.5, 0.5}};
  DsPoint mapped[4] = {};
  MapPointsToRect(&huge, corners, 4, mapped);
  EXPECT_EQ(mapped[0].x, INT32_MIN);
  EXPECT_EQ(mapped[1].x, INT32_MAX);
  EXPECT_EQ(mapped[1].y, 900);
  EXPECT_EQ(mapped[2].x, INT32_MAX) << "beyond the rectangle: held at the range";
  EXPECT_EQ(mapped[2].y, INT32_MIN);
  // The exact middle is -0.5. The integer mapping gives -1 and the float mapping below keeps -0.5.
  EXPECT_EQ(mapped[3].x, -1);
  DsPointF mappedf[4] = {};
  MapPointsToRectF(&huge, corners, 4, mappedf);
  // The vertical span is 2147484548, which a float can hold only to a multiple of 256. Computing
  // in single precision would give 1024 instead of 900.
  EXPECT_FLOAT_EQ(mappedf[1].y, 900.0f);
  EXPECT_FLOAT_EQ(mappedf[3].x, -0.5f);
  EXPECT_EQ(GetDrawImageMode(7), 7);
  // 7 passes through unchanged, while 8 falls back to mode 0.
  EXPECT_EQ(GetDrawImageMode(8), 0);
}

class FeedbackTest : public surface_testing::SurfaceTest {};

// Handles are circles of 8 px radius in page units of 15 twips: at the
// surface's 9 twips per pixel they are 13.3 px across.
TEST_F(FeedbackTest, SelectionFrameAndHandlesAreDrawnAroundTheRectangle) {
  int id = NewPixels(200, 200);
  // In pixels the rectangle runs from 100 to 200 each way on a 200-pixel surface, so the handles
  // at 203.3 are partly cut off and the checks use the top-left one.
  DrawSelectFrame(id, {900, 900}, {900 + 9 * 100, 900 + 9 * 100}, 1);
  auto at = [&](int x, int y) { return surface_testing::SurfacePixel(id, x, y); };
  // Frame corners lie 2 page pixels (30 twips, 3.3 px) outside the
  // rectangle: handle centres at about (96.7, 96.7) and (203.3, ...).
  EXPECT_EQ(at(96, 96).r, 0xD8) << "handle fill";
  EXPECT_EQ(at(96, 96).b, 0xFC);
  EXPECT_GT(at(150, 96).a, 0) << "top edge between the handles";
  EXPECT_EQ(at(150, 150).a, 0) << "inside stays clear";
  // The four values are left, top, width and height: 30 by 30 pixels at (20, 150), whose centre
  // (35, 165) is probed below.
  float button[4] = {9 * 20, 9 * 150, 9 * 30, 9 * 30};
  DrawCrossButton(id, button);
  EXPECT_GT(at(35, 165).a, 0);
  DrawEndTicks(id, {9 * 10, 9 * 190}, {9 * 60, 9 * 190}, 9 * 10, 0xFF0000FF);
  // The probe sits 3 pixels above the end point (10, 190). Colours are passed with red in the
  // highest byte and alpha in the lowest, so 0xFF0000FF is opaque red.
  EXPECT_EQ(at(10, 187).r, 255) << "a tick across the left end";
}

}  // namespace draw_geometry_test

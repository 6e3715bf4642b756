/*
 * Answers hit tests and rectangle relations with 0 or 1, maps normalised points, and draws
 * selection feedback. The polygon and rounded-rectangle tests share one crossing count, the latter
 * after trying four corner ellipses. Segment crossing branches on vertical and horizontal cases
 * and hands parallel pairs to an overlap test. The drawing functions compose small handle, circle
 * and tick helpers and pass page units on as floats. No state is kept between calls.
 */
#include "dataconf/drawsurface/draw_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "dataconf/drawsurface/draw_surface.h"

namespace draw_geometry {
namespace {

// In page units; absorbs rounding in the computed x where a sloped edge passes the point's height.
constexpr double kEdgeTolerance = 0.00001;
// Limit for the normalised sum of squares, a little over 1 so that rounding does not push a point
// on the outline outside.
constexpr double kEllipseTolerance = 1.00001;
// The handle radius in page units.
constexpr int32_t kHandle = TwipsPerPixelX * SelectHandleRadius;

// The crossing rule over an open point list (see PtInPolygon).
int CrossingTest(DsPoint p, const DsPoint* pts, int count) {
  if (pts == nullptr || count < 2) return 0;
  int crossings = 0;
  // The last point is not joined to the first. A caller wanting a closed shape repeats the first
  // point at the end, as PtInRoundRect does.
  for (int k = 0; k + 1 < count; ++k) {
    const DsPoint& a = pts[k];
    const DsPoint& b = pts[k + 1];
    int32_t ylo = std::min(a.y, b.y), yhi = std::max(a.y, b.y);
    // The ray runs from p towards larger x, so an edge wholly to the left, or not reaching p's
    // height, cannot be crossed.
    if (p.y < ylo || p.y > yhi || p.x > std::max(a.x, b.x)) continue;
    // A horizontal edge either holds the point or lies wholly to its right, where it adds no
    // crossing. Leaving here also keeps the division below away from zero.
    if (a.y == b.y) {
      if (p.y == a.y && p.x >= std::min(a.x, b.x)) return 1;
      continue;
    }
    // Where the edge passes p's height. For (0,0) to (10,10) and p (2,5) this is 10 * 5 / 10 + 0 =
    // 5, to the right of 2, so it is a crossing.
    double x = static_cast<double>(b.x - a.x) * (p.y - a.y) / static_cast<double>(b.y - a.y) +
               a.x;
    if (x < p.x - kEdgeTolerance) continue;
    if (x > p.x - kEdgeTolerance && x < p.x + kEdgeTolerance) return 1;
    // The lower end is left out so that a vertex shared by two edges counts once. For p (0,5) and
    // the edges (10,0)-(10,5) and (10,5)-(10,10), only the first counts.
    if (p.y != ylo) ++crossings;
  }
  return crossings & 1;
}

// The bounds may come in either order, and both are included.
bool Within(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Parallel segments: they meet when on one line with overlapping extents.
int CollinearOverlap(DsPoint p1, DsPoint p2, DsPoint p3, DsPoint p4) {
  double dx = static_cast<double>(p2.x) - p1.x, dy = static_cast<double>(p2.y) - p1.y;
  // Zero when p3 lies on the line through p1 and p2. As the caller has already found the slopes
  // equal, that puts both segments on one line.
  double cross = dx * (static_cast<double>(p3.y) - p1.y) - dy * (static_cast<double>(p3.x) - p1.x);
  if (cross != 0) return 0;
  // Extents are compared along the longer axis, because a vertical line has no extent in x.
  // (0,0)-(4,0) and (4,0)-(9,0) give 4 <= 4, so touching ends meet.
  if (std::fabs(dx) >= std::fabs(dy)) {
    return std::max(std::min(p1.x, p2.x), std::min(p3.x, p4.x)) <=
                   std::min(std::max(p1.x, p2.x), std::max(p3.x, p4.x))
               ? 1
               : 0;
  }
  return std::max(std::min(p1.y, p2.y), std::min(p3.y, p4.y)) <=
                 std::min(std::max(p1.y, p2.y), std::max(p3.y, p4.y))
             ? 1
             : 0;
}

// Centred on (cx, cy): kHandle is 15 * 8 = 120, so the circle is 240 units across.
void Handle(int id, float cx, float cy) {
  drawEllipse(id, 3 * TwipsPerPixelX, 0, kFeedbackLineColour, kFeedbackHandleFill, 0, 1,
              cx - kHandle, cy - kHandle, 2 * kHandle, 2 * kHandle);
}

void ButtonCircle(int id, const float b[4]) {
  drawEllipse(id, TwipsPerPixelX, 0, kFeedbackLineColour, kFeedbackLineColour, 0, 1, b[0], b[1],
              b[2], b[3]);
}

// Draws a line of the given length centred on `at`, at right angles to the direction of `towards`.
// From (0,0) towards (100,0) with length 60, theta is 0 and the line runs from (0,-30) to (0,30).
void Tick(int id, DsPointF at, DsPointF towards, float length, uint32_t colour) {
  double theta = std::atan2(towards.y - at.y, towards.x - at.x);
  float hs = static_cast<float>(length / 2 * std::sin(theta));
  float hc = static_cast<float>(length / 2 * std::cos(theta));
  drawLine(id, 2 * TwipsPerPixelX, 0, colour, 0, at.x + hs, at.y - hc, at.x - hs, at.y + hc);
}

}  // namespace
}  // namespace draw_geometry

namespace dg = draw_geometry;

int PtInPolygon(DsPoint point, const DsPoint* points, int count) {
  return dg::CrossingTest(point, points, count);
}

int PtInEllipse(DsPoint point, DsPoint top_left, int width, int height) {
  // A zero axis would be a division by zero below, so a flat ellipse contains nothing.
  if (width == 0 || height == 0) return 0;
  double a = width / 2.0, b = height / 2.0;
  // Scales the ellipse to a unit circle round its centre. With top left (0,0), width 200 and
  // height 100, the point (200,50) gives 1 + 0 and is on the outline, while (0,0) gives 2 and is
  // outside.
  double nx = (point.x - (top_left.x + a)) / a;
  double ny = (point.y - (top_left.y + b)) / b;
  return nx * nx + ny * ny <= dg::kEllipseTolerance ? 1 : 0;
}

// c and d are the full width and height of the corner ellipses, not radii. In a 100 x 60 rectangle
// at (0,0) with c 20 and d 10, the point (1,1) gives 0.81 + 0.64 = 1.45 in its corner ellipse and
// also falls outside the outline, so the result is 0.
int PtInRoundRect(DsPoint point, DsPoint top_left, int width, int height, int c, int d) {
  const int32_t left = top_left.x, top = top_left.y;
  const int32_t right = left + width, bottom = top + height;
  // With either size 0 the corners are square, and the outline below becomes the full rectangle.
  if (c != 0 && d != 0) {
    const DsPoint corners[4] = {
        {left, top}, {right - c, top}, {right - c, bottom - d}, {left, bottom - d}};
    for (const DsPoint& corner : corners) {
      if (PtInEllipse(point, corner, c, d)) return 1;
    }
  }
  const int32_t hc = c / 2, hd = d / 2;
  // The rectangle with a block of hc x hd cut from each corner; the ellipses above cover the
  // rounded part of those blocks. The 13th point repeats the first to close the outline for
  // CrossingTest.
  const DsPoint outline[13] = {{left + hc, top},          {right - hc, top},
                               {right - hc, top + hd},    {right, top + hd},
                               {right, bottom - hd},      {right - hc, bottom - hd},
                               {right - hc, bottom},      {left + hc, bottom},
                               {left + hc, bottom - hd},  {left, bottom - hd},
                               {left, top + hd},          {left + hc, top + hd},
                               {left + hc, top}};
  return dg::CrossingTest(point, outline, 13);
}

int SegmentsIntersect(DsPoint p1, DsPoint p2, DsPoint p3, DsPoint p4) {
  // A segment of zero length meets nothing, even when its point lies on the other segment. This
  // also rules out a segment that is both vertical and horizontal.
  if ((p1.x == p2.x && p1.y == p2.y) || (p3.x == p4.x && p3.y == p4.y)) return 0;
  const bool v1 = p1.x == p2.x, v2 = p3.x == p4.x;
  const bool h1 = p1.y == p2.y, h2 = p3.y == p4.y;
  // Two horizontal segments come here too, with both slopes 0, and go on to the overlap test.
  if (!v1 && !v2) {
    float m1 = static_cast<float>(p2.y - p1.y) / static_cast<float>(p2.x - p1.x);
    float m2 = static_cast<float>(p4.y - p3.y) / static_cast<float>(p4.x - p3.x);
    if (m1 == m2) return dg::CollinearOverlap(p1, p2, p3, p4);
    // Truncated as an integer coordinate would be, but kept in a double:
    // nearly parallel segments meet far outside the 32-bit range.
    const double x = std::trunc(static_cast<double>((m2 * p3.x - p3.y - m1 * p1.x + p1.y) / (m2 - m1)));
    // The crossing is on both lines, so checking x alone is enough for segments that are not
    // vertical. (0,0)-(10,10) and (0,10)-(10,0) have slopes 1 and -1, giving x = -10 / -2 = 5,
    // which is within both.
    return dg::Within(x, p1.x, p2.x) && dg::Within(x, p3.x, p4.x) ? 1 : 0;
  }
  if ((h1 && v2) || (v1 && h2)) {
    // Whichever segment is horizontal becomes hp-hq and the other vp-vq, so one check serves both
    // orders.
    const DsPoint& hp = h1 ? p1 : p3;
    const DsPoint& hq = h1 ? p2 : p4;
    const DsPoint& vp = h1 ? p3 : p1;
    const DsPoint& vq = h1 ? p4 : p2;
    return dg::Within(vp.x, hp.x, hq.x) && dg::Within(hp.y, vp.y, vq.y) ? 1 : 0;
  }
  if (v1 && v2) return dg::CollinearOverlap(p1, p2, p3, p4);
  // One vertical, the other sloped: the same with x and y exchanged.
  float m1 = static_cast<float>(p2.x - p1.x) / static_cast<float>(p2.y - p1.y);
  // Neither divisor is zero: a horizontal segment paired with a vertical one has already returned.
  float m2 = static_cast<float>(p4.x - p3.x) / static_cast<float>(p4.y - p3.y);
  if (m1 == m2) return dg::CollinearOverlap(p1, p2, p3, p4);
  const double y = std::trunc(static_cast<double>((m2 * p3.y - p3.x - m1 * p1.y + p1.x) / (m2 - m1)));
  return dg::Within(y, p1.y, p2.y) && dg::Within(y, p3.y, p4.y) ? 1 : 0;
}

// A received rectangle's corners are the peer's numbers: their difference,
// and a point mapped into them, may not fit 32 bits. Both are taken in
// double and a mapped coordinate is held at the 32-bit range.
namespace {

// Each side is widened before subtracting, so the difference cannot overflow. It is negative when
// the corners are reversed, which mirrors the mapped points.
double Span(int32_t from, int32_t to) { return static_cast<double>(to) - static_cast<double>(from); }

// The offset is truncated before the origin is added, so it rounds towards the origin whatever the
// sign of the span. Origin 100, 0.5 and span 301 give 100 + 150 = 250.
int32_t MappedCoordinate(int32_t origin, double normalised, double span) {
  const double at = static_cast<double>(origin) + std::trunc(normalised * span);
  // Written as a negated comparison because each comparison with NaN is false. Converting NaN or
  // an out-of-range double to an integer is undefined, so both limits are tested before the cast.
  if (!(at > static_cast<double>(INT32_MIN))) return INT32_MIN;  // NaN too
  if (at >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(at);
}

}  // namespace

void MapPointsToRect(const DsRect* rect, const DsNormPoint* points, int count, DsPoint* out) {
  if (rect == nullptr || points == nullptr || out == nullptr || count <= 0) return;
  const double width = Span(rect->left, rect->right);
  const double height = Span(rect->top, rect->bottom);
  for (int i = 0; i < count; ++i) {
    out[i].x = MappedCoordinate(rect->left, points[i].x, width);
    out[i].y = MappedCoordinate(rect->top, points[i].y, height);
  }
}

void MapPointsToRectF(const DsRect* rect, const DsNormPoint* points, int count, DsPointF* out) {
  if (rect == nullptr || points == nullptr || out == nullptr || count <= 0) return;
  const double width = Span(rect->left, rect->right);
  const double height = Span(rect->top, rect->bottom);
  for (int i = 0; i < count; ++i) {
    // Unlike the integer version, this keeps the fraction and does not hold the result to the
    // 32-bit range.
    out[i].x = static_cast<float>(points[i].x * width + rect->left);
    out[i].y = static_cast<float>(points[i].y * height + rect->top);
  }
}

// Sorts the corners, so the points may be any two opposite ones.
DsRect RectFromPoints(DsPoint a, DsPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// An empty rectangle gets no special treatment: one of all zeros stretches the result to the
// origin.
DsRect UnionRect(const DsRect& a, const DsRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// Tests a within b; shared edges count as inside.
int RectInRect(const DsRect* a, const DsRect* b) {
  if (a == nullptr || b == nullptr) return 0;
  return a->left >= b->left && a->right <= b->right && a->top >= b->top &&
                 a->bottom <= b->bottom
             ? 1
             : 0;
}

// Strict comparisons, so rectangles that merely share an edge do not overlap: {0,0,10,10} and
// {10,0,20,10} give 0 here but 1 from RectsTouch.
int RectsOverlap(const DsRect* a, const DsRect* b) {
  if (a == nullptr || b == nullptr) return 0;
  return b->left < a->right && a->top < b->bottom && a->left < b->right && b->top < a->bottom
             ? 1
             : 0;
}

int RectsTouch(const DsRect* a, const DsRect* b) {
  if (a == nullptr || b == nullptr) return 0;
  // Twice the distance between the centres, compared with the sum of the widths, which avoids
  // halving. For {0,0,10,10} and {10,0,20,10}, dx is |10 - 30| = 20 against 10 + 10, so they
  // touch.
  int64_t dx = std::llabs(static_cast<int64_t>(a->left) + a->right - b->left - b->right);
  int64_t dy = std::llabs(static_cast<int64_t>(a->top) + a->bottom - b->top - b->bottom);
  return dx <= static_cast<int64_t>(a->right - a->left) + (b->right - b->left) &&
                 dy <= static_cast<int64_t>(a->bottom - a->top) + (b->bottom - b->top)
             ? 1
             : 0;
}

int GetDrawImageMode(int code) { return code >= 0 && code <= 7 ? code : 0; }

void DrawCornerHandles(int id, const DsRect& r) {
  dg::Handle(id, r.left, r.top);
  dg::Handle(id, r.right, r.top);
  dg::Handle(id, r.right, r.bottom);
  dg::Handle(id, r.left, r.bottom);
}

void DrawSelectFrame(int id, DsPoint top_left, DsPoint bottom_right, uint32_t flags) {
  // The frame stands two pixels, 30 units, outside the given corners.
  const float l = static_cast<float>(top_left.x - 2 * TwipsPerPixelX);
  const float r = static_cast<float>(bottom_right.x + 2 * TwipsPerPixelX);
  const float t = static_cast<float>(top_left.y - 2 * TwipsPerPixelY);
  const float b = static_cast<float>(bottom_right.y + 2 * TwipsPerPixelY);
  const bool handles = (flags & 1u) != 0;
  // Shortens the sides at both ends by a handle's radius so the lines stop at the circles. A left
  // corner at x 1000 puts the frame at 970, and with handles the top line starts at 1090.
  const float s = handles ? static_cast<float>(dg::kHandle) : 0.0f;
  const int pen = 2 * TwipsPerPixelX;
  drawLine(id, pen, 2, kFeedbackLineColour, 0, l + s, t, r - s, t);
  drawLine(id, pen, 2, kFeedbackLineColour, 0, r, t + s, r, b - s);
  drawLine(id, pen, 2, kFeedbackLineColour, 0, r - s, b, l + s, b);
  drawLine(id, pen, 2, kFeedbackLineColour, 0, l, b - s, l, t + s);
  if (handles) {
    DrawCornerHandles(id, {static_cast<int32_t>(l), static_cast<int32_t>(t),
                           static_cast<int32_t>(r), static_cast<int32_t>(b)});
  }
}

void DrawCrossButton(int id, const float b[4]) {
  if (b == nullptr) return;
  dg::ButtonCircle(id, b);
  // Inset of the strokes from the button's box, 120 * 2 / 3 = 80 units. In a box 240 wide they run
  // from 80 to 160.
  const float k = static_cast<float>(SelectHandleRadius * TwipsPerPixelX) * 2.0f / 3.0f;
  drawLine(id, 2 * TwipsPerPixelX, 0, kFeedbackSymbolColour, 0, b[0] + k, b[1] + k,
           b[0] + b[2] - k, b[1] + b[3] - k);
  drawLine(id, 2 * TwipsPerPixelX, 0, kFeedbackSymbolColour, 0, b[0] + b[2] - k, b[1] + k,
           b[0] + k, b[1] + b[3] - k);
}

void DrawTriangleButton(int id, const float b[4]) {
  if (b == nullptr) return;
  dg::ButtonCircle(id, b);
  const float cx = b[0] + b[2] / 2;
  const float u = static_cast<float>(TwipsPerPixelX);
  // Only the horizontal centre follows the button's size; the other offsets are fixed pixel counts
  // from its top, so b[3] affects the circle alone.
  float corners[6] = {cx, b[1] + 5 * u, cx, b[1] + 8 * u, cx + 2 * u, b[1] + 6 * u};
  drawTriangle(id, corners, 2 * TwipsPerPixelX, 0, kFeedbackSymbolColour, kFeedbackSymbolColour,
               0, 1);
}

void DrawEndTicks(int id, DsPointF p1, DsPointF p2, float tick_length, uint32_t colour) {
  dg::Tick(id, p1, p2, tick_length, colour);
  // Swapping the points turns the angle by half a turn, which leaves this tick parallel to the
  // first.
  dg::Tick(id, p2, p1, tick_length, colour);
}

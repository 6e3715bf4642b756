// Hit tests and drawing of a drawing shape: whether a tap, a selection
// rectangle or an erasing stroke hits it, how it is drawn plain or
// selected, its rubber-band outline, and where its owner's label goes.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr uint32_t kSelectionColour = 0x1D8DFFFF;
constexpr uint32_t kFeedbackColour = 0x000000FF;
constexpr int kFeedbackBlend = 2;
constexpr double kArrowLength = 150;
constexpr double kArrowHalfWidth = 75;
constexpr uint16_t kHighlighterSubtype = 2;
constexpr uint32_t kHighlighterAlphaBits = 0x88;

// Coordinates handed to the page-geometry predicates stay within +-2^28
// page units (a page of 186 km): their differences and products then fit
// the predicates' arithmetic whatever a received record holds.
constexpr int64_t kSafeCoord = int64_t{1} << 28;
int32_t Safe(int64_t v) { return static_cast<int32_t>(v > kSafeCoord ? kSafeCoord : (v < -kSafeCoord ? -kSafeCoord : v)); }
DsPoint SafePoint(DsPoint p) { return {Safe(p.x), Safe(p.y)}; }
DsRect SafeRect(const DsRect& r) { return {Safe(r.left), Safe(r.top), Safe(r.right), Safe(r.bottom)}; }
int32_t SafeWidth(int32_t w) { return Safe(w < 0 ? 0 : w); }

// `count` fractions mapped onto `rect`, clamped as above.
void MapSafe(const DsRect& rect, const DsNormPoint* points, int count, DsPoint* out) {
  const double w = static_cast<double>(rect.right) - rect.left;
  const double h = static_cast<double>(rect.bottom) - rect.top;
  for (int i = 0; i < count; ++i) {
    out[i].x = Safe(static_cast<int64_t>(rect.left + points[i].x * w));
    out[i].y = Safe(static_cast<int64_t>(rect.top + points[i].y * h));
  }
}

int DashOf(int32_t style) { return DsPenDashMode(style); }
int BlendOf(int32_t rop2) { return DsPenBlendMode(rop2); }

// Signs of the widened-segment corners by the signs of dx and dy.
struct SegmentSigns {
  int sx, sy, tx, ty;
};
SegmentSigns SignsFor(int64_t dx, int64_t dy) {
  const int cx = dx > 0 ? 0 : (dx == 0 ? 1 : 2);
  const int cy = dy > 0 ? 0 : (dy == 0 ? 1 : 2);
  static const SegmentSigns kTable[3][3] = {
      {{1, -1, 1, -1}, {1, -1, -1, -1}, {-1, -1, -1, -1}},
      {{1, -1, 1, -1}, {1, -1, -1, 1}, {-1, 1, -1, 1}},
      {{1, 1, 1, 1}, {1, 1, -1, 1}, {-1, 1, -1, 1}},
  };
  return kTable[cx][cy];
}

// 1 when `p` lies in segment a-b widened by w on both sides.
int HitWidenedSegment(DsPoint p, DsPoint a, DsPoint b, int32_t w) {
  p = SafePoint(p);
  const SegmentSigns s = SignsFor(static_cast<int64_t>(b.x) - a.x, static_cast<int64_t>(b.y) - a.y);
  const int64_t sw = SafeWidth(w);
  const DsPoint a1{Safe(a.x + s.sx * sw), Safe(a.y + s.sy * sw)};
  const DsPoint b1{Safe(b.x + s.tx * sw), Safe(b.y + s.ty * sw)};
  const DsPoint b2{Safe(b.x - s.tx * sw), Safe(b.y - s.ty * sw)};
  const DsPoint a2{Safe(a.x - s.sx * sw), Safe(a.y - s.sy * sw)};
  const DsPoint polygon[5] = {a1, b1, b2, a2, a1};
  return PtInPolygon(p, polygon, 5);
}

// The points of one shape at a time, mapped, kept per thread and grown
// only for a shape with more points than any before, so a warm hit test or
// outline allocates nothing.
struct PointScratch {
  DsPoint* data = nullptr;
  size_t capacity = 0;
  ~PointScratch() { delete[] data; }
};
thread_local PointScratch g_point_scratch;

// The shape's points mapped onto its bounds, in the thread's scratch (valid
// until the next call on this thread); null (logged) when out of memory.
DsPoint* MappedPoints(const CDsDrawingShape& shape, const char* fail_text) {
  if (shape.pointCount == 0 || shape.m_pPoint == nullptr) return nullptr;
  PointScratch& scratch = g_point_scratch;
  if (scratch.capacity < shape.pointCount) {
    DsPoint* grown = new (std::nothrow) DsPoint[shape.pointCount]();
    if (grown == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text;
      return nullptr;
    }
    delete[] scratch.data;
    scratch.data = grown;
    scratch.capacity = shape.pointCount;
  }
  MapSafe(shape.shapeBounds, shape.m_pPoint, shape.pointCount, scratch.data);
  return scratch.data;
}

DsPoint Corner(const CDsDrawingShape& shape) {
  DsPoint corner{0, 0};
  if (shape.pointCount > 0 && shape.m_pPoint != nullptr) MapSafe(shape.shapeBounds, shape.m_pPoint, 1, &corner);
  return corner;
}

int64_t Width(const DsRect& r) { return static_cast<int64_t>(r.right) - r.left; }
int64_t Height(const DsRect& r) { return static_cast<int64_t>(r.bottom) - r.top; }
int Clamp(int64_t v) { return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<int>(v)); }

bool SegmentMeetsRectEdges(DsPoint p, DsPoint q, const DsRect& unsafe) {
  p = SafePoint(p);
  q = SafePoint(q);
  const DsRect r = SafeRect(unsafe);
  const DsPoint tl{r.left, r.top};
  const DsPoint tr{r.right, r.top};
  const DsPoint br{r.right, r.bottom};
  const DsPoint bl{r.left, r.bottom};
  return SegmentsIntersect(p, q, tl, tr) != 0 || SegmentsIntersect(p, q, tr, br) != 0 ||
         SegmentsIntersect(p, q, br, bl) != 0 || SegmentsIntersect(p, q, bl, tl) != 0;
}

}  // namespace

void CDsDrawingShape::GetInflatedBounds(DsRect* out) const {
  if (out == nullptr) return;
  const int32_t half = m_pen.m_Width / 2;
  *out = {DsAdd(shapeBounds.left, -static_cast<int64_t>(half)), DsAdd(shapeBounds.top, -static_cast<int64_t>(half)),
          DsAdd(shapeBounds.right, half), DsAdd(shapeBounds.bottom, half)};
}

int32_t CDsDrawingShape::S_HitTestByPoint(const DsPoint& raw) const {
  const int64_t w = SafeWidth(m_pen.m_Width);
  const DsRect b = SafeRect(shapeBounds);
  const DsPoint point = SafePoint(raw);
  if (!(b.left - w <= point.x && point.x < b.right + w && b.top - w <= point.y && point.y < b.bottom + w)) return 0;
  const bool filled = m_brush.m_Style != 0;
  const DsPoint outer_tl{Safe(b.left - w), Safe(b.top - w)};
  const int outer_w = Safe(Width(b) + 2 * w + 1);
  const int outer_h = Safe(Height(b) + 2 * w + 1);
  const DsPoint inner_tl{Safe(b.left + w), Safe(b.top + w)};
  const int inner_w = Safe(Width(b) - 2 * w + 1);
  const int inner_h = Safe(Height(b) - 2 * w + 1);
  switch (shapeType) {
    case DS_SHAPE_LINE:
    case DS_SHAPE_ARROW: {
      if (pointCount < 2) return 0;
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return 0;
      const int hit = HitWidenedSegment(point, pt[0], pt[1], m_pen.m_Width);
      return hit;
    }
    case DS_SHAPE_DOUBLE_ARROW:
    case DS_SHAPE_FREEHAND:
    case DS_SHAPE_HIGHLIGHT: {
      // A double arrow is a line with two heads: tested as its segment.
      if (pointCount < 2) return 0;
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return 0;
      int hit = 0;
      for (uint16_t i = 0; i + 1 < pointCount && hit == 0; ++i) hit = HitWidenedSegment(point, pt[i], pt[i + 1], m_pen.m_Width);
      return hit;
    }
    case DS_SHAPE_RECT:
      if (filled) return 1;
      return point.x <= b.left + w || point.x >= b.right - w || point.y <= b.top + w || point.y >= b.bottom - w ? 1 : 0;
    case DS_SHAPE_ROUND_RECT: {
      const DsPoint c = Corner(*this);
      if (PtInRoundRect(point, outer_tl, outer_w, outer_h, c.x, c.y) == 0) return 0;
      if (filled) return 1;
      return PtInRoundRect(point, inner_tl, inner_w, inner_h, c.x, c.y) == 0 ? 1 : 0;
    }
    case DS_SHAPE_ELLIPSE:
    case DS_SHAPE_ELLIPSE2:
      if (PtInEllipse(point, outer_tl, outer_w, outer_h) == 0) return 0;
      if (filled) return 1;
      return PtInEllipse(point, inner_tl, inner_w, inner_h) == 0 ? 1 : 0;
    case DS_SHAPE_RESERVED:
      return 1;
    default:
      return 0;
  }
}

int32_t CDsDrawingShape::S_HitTestByRect(const DsRect& raw) const {
  const DsRect s = SafeRect(raw);
  const DsRect bounds = SafeRect(shapeBounds);
  switch (shapeType) {
    case DS_SHAPE_LINE:
    case DS_SHAPE_ARROW:
    case DS_SHAPE_DOUBLE_ARROW: {
      if (pointCount < 2) return 0;
      if (RectInRect(&bounds, &s) != 0) return 1;
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return 0;
      const int hit = SegmentMeetsRectEdges(pt[0], pt[1], s) ? 1 : 0;
      return hit;
    }
    case DS_SHAPE_FREEHAND:
    case DS_SHAPE_HIGHLIGHT: {
      if (pointCount == 0) return 0;
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return 0;
      const DsPoint tl{s.left, s.top};
      const int w = Safe(Width(s));
      const int h = Safe(Height(s));
      int hit = 0;
      for (uint16_t i = 0; i < pointCount && hit == 0; ++i) hit = PtInRoundRect(pt[i], tl, w, h, 0, 0);
      if (hit == 0 && pointCount >= 2) {
        const DsPoint br{s.right, s.bottom};
        for (uint16_t i = 0; i + 1 < pointCount && hit == 0; ++i) hit = SegmentsIntersect(pt[i], pt[i + 1], tl, br);
      }
      return hit;
    }
    case DS_SHAPE_RECT:
    case DS_SHAPE_ROUND_RECT: {
      DsRect inflated{};
      GetInflatedBounds(&inflated);
      inflated = SafeRect(inflated);
      return RectsTouch(&inflated, &s);
    }
    case DS_SHAPE_ELLIPSE:
    case DS_SHAPE_ELLIPSE2: {
      if (RectInRect(&bounds, &s) != 0) return 1;
      const int64_t w = SafeWidth(m_pen.m_Width);
      const DsPoint outer_tl{Safe(bounds.left - w), Safe(bounds.top - w)};
      const int ow = Safe(Width(bounds) + 2 * w + 1);
      const int oh = Safe(Height(bounds) + 2 * w + 1);
      const DsPoint corners[4] = {{s.left, s.top}, {s.right, s.top}, {s.right, s.bottom}, {s.left, s.bottom}};
      for (const DsPoint& c : corners) {
        if (PtInEllipse(c, outer_tl, ow, oh) != 0) return 1;
      }
      return 0;
    }
    case DS_SHAPE_PEN_PRINT:
      return RectsOverlap(&bounds, &s);
    default:
      return 0;
  }
}

int32_t CDsDrawingShape::S_HitTestByLine(const DsPoint& raw_p, const DsPoint& raw_q) const {
  const DsPoint p = SafePoint(raw_p);
  const DsPoint q = SafePoint(raw_q);
  const DsRect bounds = SafeRect(shapeBounds);
  const int64_t w = SafeWidth(m_pen.m_Width);
  const DsPoint outer_tl{Safe(bounds.left - w), Safe(bounds.top - w)};
  const int ow = Safe(Width(bounds) + 2 * w + 1);
  const int oh = Safe(Height(bounds) + 2 * w + 1);
  switch (shapeType) {
    case DS_SHAPE_LINE:
    case DS_SHAPE_ARROW:
    case DS_SHAPE_DOUBLE_ARROW: {
      if (pointCount < 2) return 0;
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return 0;
      const int hit = SegmentsIntersect(p, q, pt[0], pt[1]);
      return hit;
    }
    case DS_SHAPE_FREEHAND:
    case DS_SHAPE_HIGHLIGHT: {
      if (pointCount == 0) return 0;
      DsPoint* pt = MappedPoints(*this, pointCount > 2 ? "pt is null." : "ptTemp is null.");
      if (pt == nullptr) return 0;
      int hit = 0;
      if (pointCount > 2) {
        for (uint16_t i = 0; i + 1 < pointCount && hit == 0; ++i) {
          hit = SegmentsIntersect(p, q, pt[i], pt[i + 1]);
          if (hit != 0) {
            MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsDrawingShape::HitTestByLine, ptStart =[" << p.x << "," << p.y
                                << "],ptEnd =[" << q.x << "," << q.y << ",pt[" << i << "]=[" << pt[i].x << ","
                                << pt[i].y << "]";
          }
        }
      } else {
        const int bw = Safe(std::llabs(static_cast<long long>(q.x) - p.x));
        const int bh = Safe(std::llabs(static_cast<long long>(q.y) - p.y));
        hit = PtInRoundRect(pt[pointCount - 1], p, bw, bh, 0, 0);
      }
      return hit;
    }
    case DS_SHAPE_RECT:
      return SegmentMeetsRectEdges(p, q, bounds) ? 1 : 0;
    case DS_SHAPE_ROUND_RECT: {
      const DsPoint c = Corner(*this);
      return (PtInRoundRect(p, outer_tl, ow, oh, c.x, c.y) != 0) != (PtInRoundRect(q, outer_tl, ow, oh, c.x, c.y) != 0)
                 ? 1
                 : 0;
    }
    case DS_SHAPE_ELLIPSE:
    case DS_SHAPE_ELLIPSE2:
      return (PtInEllipse(p, outer_tl, ow, oh) != 0) != (PtInEllipse(q, outer_tl, ow, oh) != 0) ? 1 : 0;
    default:
      return 0;
  }
}

namespace {

// The arrowhead at `tip` pointing away from `tail`.
void ArrowHead(DsPointF tip, DsPointF tail, float out[6]) {
  const double theta = std::atan2(static_cast<double>(tail.y) - tip.y, static_cast<double>(tail.x) - tip.x);
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  out[0] = tip.x;
  out[1] = tip.y;
  out[2] = static_cast<float>(tip.x + kArrowLength * c - kArrowHalfWidth * s);
  out[3] = static_cast<float>(tip.y + kArrowLength * s + kArrowHalfWidth * c);
  out[4] = static_cast<float>(tip.x + kArrowLength * c + kArrowHalfWidth * s);
  out[5] = static_cast<float>(tip.y + kArrowLength * s - kArrowHalfWidth * c);
}

}  // namespace

void CDsDrawingShape::Render(int32_t surface_id, bool selected) {
  const DsShapeDrawCalls& draw = DsSurfaceDrawCalls();
  const DsRect b = shapeBounds;
  const int32_t w = m_pen.m_Width;
  const int dash = DashOf(m_pen.m_Style);
  const int blend = BlendOf(m_pen.m_Rop2);
  const int d = (static_cast<uint32_t>(m_pen.m_iWidthPixel) >> 24) != 0
                    ? Clamp(static_cast<int64_t>(m_pen.m_iWidthPixel) + 2)
                    : Clamp(static_cast<int64_t>(w) + 2 * TwipsPerPixelX);
  switch (shapeType) {
    case DS_SHAPE_LINE:
    case DS_SHAPE_ARROW:
    case DS_SHAPE_DOUBLE_ARROW: {
      if (pointCount < 2 || m_pPoint == nullptr) return;
      DsPoint ends[2] = {};
      MapSafe(b, m_pPoint, 2, ends);
      const DsPointF p0{static_cast<float>(ends[0].x), static_cast<float>(ends[0].y)};
      const DsPointF p1{static_cast<float>(ends[1].x), static_cast<float>(ends[1].y)};
      if (selected) {
        draw.end_ticks(surface_id, p0, p1, static_cast<float>(d), kSelectionColour);
        draw.line(surface_id, d, dash, kSelectionColour, blend, p0.x, p0.y, p1.x, p1.y);
      }
      draw.line(surface_id, w, dash, m_pen.m_Color, blend, p0.x, p0.y, p1.x, p1.y);
      if (shapeType == DS_SHAPE_LINE) return;
      float head[6];
      ArrowHead(p1, p0, head);
      if (selected) draw.triangle(surface_id, head, d, 0, kSelectionColour, m_pen.m_Color, blend, 1);
      ArrowHead(p1, p0, head);
      draw.triangle(surface_id, head, w, 0, m_pen.m_Color, m_pen.m_Color, blend, 1);
      if (shapeType == DS_SHAPE_ARROW) return;
      ArrowHead(p0, p1, head);
      if (selected) draw.triangle(surface_id, head, d, 0, kSelectionColour, m_pen.m_Color, blend, 1);
      ArrowHead(p0, p1, head);
      draw.triangle(surface_id, head, w, 0, m_pen.m_Color, m_pen.m_Color, blend, 1);
      return;
    }
    case DS_SHAPE_FREEHAND:
    case DS_SHAPE_HIGHLIGHT: {
      if (pointCount == 0 || m_pPoint == nullptr) return;
      DsPointF* win = new (std::nothrow) DsPointF[pointCount]();
      if (win == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsDrawingShape::S_DrawPolyLineWithBezier ptWin == NULL";
        return;
      }
      MapPointsToRectF(&b, m_pPoint, pointCount, win);
      MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsDrawingShape::S_DrawPolyLineWithBezier drawPoints bSelected= "
                           << (selected ? "true" : "false") << " outlineWidth= " << d;
      const float* flat = reinterpret_cast<const float*>(win);
      if (selected) draw.poly_lines(surface_id, flat, pointCount, d, dash, kSelectionColour, 0);
      uint32_t colour = m_pen.m_Color;
      int stroke_blend = selected ? 0 : blend;
      if ((m_dwAnnotKind >> 16) == kHighlighterSubtype && (colour & kHighlighterAlphaBits) == kHighlighterAlphaBits) {
        colour |= 0xFF;
        stroke_blend = 0;
      }
      draw.poly_lines(surface_id, flat, pointCount, w, dash, colour, stroke_blend);
      delete[] win;
      return;
    }
    case DS_SHAPE_RECT:
    case DS_SHAPE_ROUND_RECT:
    case DS_SHAPE_ELLIPSE:
    case DS_SHAPE_ELLIPSE2: {
      float x = static_cast<float>(b.left);
      float y = static_cast<float>(b.top);
      float fw = static_cast<float>(Width(b));
      float fh = static_cast<float>(Height(b));
      int line_width = w;
      int filled = m_brush.m_Style != 0 ? 1 : 0;
      uint32_t fill = m_brush.m_Color;
      const bool block = Width(b) < w || Height(b) < w;
      if (block) {
        // Thinner than its pen: drawn as a block the pen's width wider.
        x -= static_cast<float>(w / 2);
        y -= static_cast<float>(w / 2);
        fw += static_cast<float>(w);
        fh += static_cast<float>(w);
        line_width = 1;
        filled = 1;
        fill = m_pen.m_Color;
      }
      if (shapeType == DS_SHAPE_ROUND_RECT) {
        const DsPoint c = Corner(*this);
        int radius = c.x < c.y ? c.x : c.y;
        if (block) radius += w / 2;
        if (selected) draw.round_rect(surface_id, radius, d, dash, kSelectionColour, fill, blend, 0, x, y, fw, fh);
        draw.round_rect(surface_id, radius, line_width, dash, m_pen.m_Color, fill, blend, filled, x, y, fw, fh);
      } else if (shapeType == DS_SHAPE_RECT) {
        if (selected) draw.rect(surface_id, d, dash, kSelectionColour, fill, blend, 0, x, y, fw, fh);
        draw.rect(surface_id, line_width, dash, m_pen.m_Color, fill, blend, filled, x, y, fw, fh);
      } else {
        if (selected) draw.ellipse(surface_id, d, dash, kSelectionColour, fill, blend, 0, x, y, fw, fh);
        draw.ellipse(surface_id, line_width, dash, m_pen.m_Color, fill, blend, filled, x, y, fw, fh);
      }
      return;
    }
    case DS_SHAPE_PEN_PRINT: {
      const DsRect& a = annotationBounds;
      for (int32_t i = 0; i < m_paths.size(); ++i) {
        const DsPenPrintPath* path = m_paths.GetAt(i);
        if (path == nullptr) continue;
        PenPrintPathRecord record{};
        record.verb_count = path->VerbCount;
        record.verbs = path->VerbTypes;
        record.point_count = path->PointCount;
        record.points = reinterpret_cast<const float*>(path->Points);
        const float left = static_cast<float>(a.left);
        const float top = static_cast<float>(a.top);
        const float width = static_cast<float>(Width(a));
        const float height = static_cast<float>(Height(a));
        draw.pen_print_path(surface_id, &record, 2, dash, m_pen.m_Color, 0, m_pen.m_Color, 1, left, top, width, height,
                            left, top, width, height);
      }
      return;
    }
    default:
      return;
  }
}

void CDsDrawingShape::DrawOutlineFeedback(int32_t surface_id, int32_t) {
  if (surface_id <= 0) return;
  const DsShapeDrawCalls& draw = DsSurfaceDrawCalls();
  const DsRect& b = shapeBounds;
  const float x = static_cast<float>(b.left);
  const float y = static_cast<float>(b.top);
  const float fw = static_cast<float>(Width(b) + 1);
  const float fh = static_cast<float>(Height(b) + 1);
  switch (shapeType) {
    case DS_SHAPE_LINE:
    case DS_SHAPE_ARROW:
    case DS_SHAPE_DOUBLE_ARROW: {
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr || pointCount < 2) {
        return;
      }
      draw.line(surface_id, 0, 0, kFeedbackColour, kFeedbackBlend, static_cast<float>(pt[0].x),
                static_cast<float>(pt[0].y), static_cast<float>(pt[1].x), static_cast<float>(pt[1].y));
      return;
    }
    case DS_SHAPE_FREEHAND:
    case DS_SHAPE_HIGHLIGHT: {
      DsPoint* pt = MappedPoints(*this, "pt is null.");
      if (pt == nullptr) return;
      float* win = new (std::nothrow) float[static_cast<size_t>(pointCount) * 2]();
      if (win == nullptr) {
        MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "ptWin is null.";
        return;
      }
      for (uint16_t i = 0; i < pointCount; ++i) {
        win[2 * i] = static_cast<float>(pt[i].x);
        win[2 * i + 1] = static_cast<float>(pt[i].y);
      }
      draw.poly_lines(surface_id, win, pointCount, m_pen.m_Width, DashOf(m_pen.m_Style), m_pen.m_Color,
                      kFeedbackBlend);
      delete[] win;
      return;
    }
    case DS_SHAPE_RECT:
      draw.rect(surface_id, 0, 0, kFeedbackColour, 0, kFeedbackBlend, 0, x, y, fw, fh);
      return;
    case DS_SHAPE_ROUND_RECT: {
      const DsPoint c = Corner(*this);
      draw.round_rect(surface_id, c.x < c.y ? c.x : c.y, 0, 0, kFeedbackColour, 0, kFeedbackBlend, 0, x, y, fw, fh);
      return;
    }
    case DS_SHAPE_ELLIPSE:
    case DS_SHAPE_ELLIPSE2:
      draw.ellipse(surface_id, 0, 0, kFeedbackColour, 0, kFeedbackBlend, 0, x, y, fw, fh);
      return;
    default:
      return;
  }
}

int32_t CDsDrawingShape::getEndPointInCanvas(DsPointF* out) const {
  if (m_pPage == nullptr || out == nullptr) return 0;
  const DsSize frame = m_pPage->m_PageHeader.m_sizePageFrame;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsDrawingShape::getEndPointInCanvas m_PointCount: " << pointCount
                      << " m_pPage1.x: " << frame.cx << " m_pPage1.y: " << frame.cy;
  if (pointCount == 0 || m_pPoint == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "CDsDrawingShape::getEndPointInCanvas use bounds point";
    *out = {static_cast<float>(annotationBounds.left), static_cast<float>(annotationBounds.top)};
    return 1;
  }
  for (int32_t i = pointCount - 1; i >= 0; --i) {
    DsPointF p{};
    MapPointsToRectF(&annotationBounds, &m_pPoint[i], 1, &p);
    if (p.x >= 0 && p.x <= static_cast<float>(frame.cx) && p.y >= 0 && p.y <= static_cast<float>(frame.cy)) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsDrawingShape::getEndPointInCanvas endPoint.position_x: " << p.x
                          << "endPoint.position_y: " << p.y;
      *out = p;
      return 1;
    }
  }
  return 0;
}

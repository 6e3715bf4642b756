// Creation of a drawing shape from pointer input on the user's own device:
// the drawing subtype picks type, pen and brush; points arrive one by one
// and are held raw (m_pUnitPoints), as floats for drawing the newest
// segment at once (m_pfloatPoints) and as fractions of the bounds
// (m_pPoint); at the end the shape is kept or dropped.
#include <cstdint>
#include <cstring>
#include <new>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/ds_drawing_shape.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr uint16_t kStrokeStartCapacity = 40;
constexpr uint16_t kOtherStartCapacity = 4;
constexpr uint16_t kCapacityStep = 40;
// Compared with fractions of the bounds, not with lengths: on bounds 10000 wide it stands for
// 0.01.
constexpr double kLineSamePoint = 0.000001;

// What a drawing subtype makes.
struct SubtypeRecipe {
  uint16_t shape_type;
  bool pen_rop2;          // the caller's pen gives the ROP2 (else 13)
  bool first_point;       // the start corner is the first input point
  bool creator_brush;     // a filled kind: the caller's brush or a solid one
  bool format_colour;     // default colour is the model's
  uint32_t colour;        // default colour when not the model's
  int32_t width, rop2, pixel_width;
};

// Rows fill SubtypeRecipe by position, so reordering its fields changes each row. Subtype 4, for
// example, is a rectangle with the caller's ROP2, a brush, the model's colour and width 60. An
// unknown subtype gives DS_SHAPE_NONE, at which S_Create leaves pen, brush and points alone.
SubtypeRecipe RecipeFor(uint16_t subtype) {
  constexpr uint32_t kHighlight = 0xFFFF00FF;
  switch (subtype) {
    case 1: return {DS_SHAPE_FREEHAND, false, true, false, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 2: return {DS_SHAPE_FREEHAND, true, true, false, false, kHighlight, 360, DS_ROP2_MASK_PEN, 0x01000024};
    case 3:
    case 15: return {DS_SHAPE_RECT, true, false, false, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 4: return {DS_SHAPE_RECT, true, false, true, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 5: return {DS_SHAPE_ROUND_RECT, true, false, false, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 6: return {DS_SHAPE_ROUND_RECT, true, false, true, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 7: return {DS_SHAPE_ELLIPSE2, true, false, false, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 8: return {DS_SHAPE_ELLIPSE2, true, false, true, true, 0, 60, DS_ROP2_COPY_PEN, 0};
    case 9: return {DS_SHAPE_LINE, true, false, false, true, 0, 30, DS_ROP2_COPY_PEN, 0x01000000};
    case 10: return {DS_SHAPE_ARROW, true, false, false, true, 0, 30, DS_ROP2_COPY_PEN, 0x01000000};
    case 11: return {DS_SHAPE_DOUBLE_ARROW, true, false, false, true, 0, 30, DS_ROP2_COPY_PEN, 0x01000000};
    case 12:
    case 13: return {DS_SHAPE_HIGHLIGHT, false, true, false, false, kHighlight, 360, DS_ROP2_COPY_PEN, 0x01000024};
    default: return {DS_SHAPE_NONE, false, false, false, false, 0, 0, 0, 0};
  }
}

// (v - low) / (high - low), 1.0 on an axis of zero extent.
double Fraction(int32_t v, int32_t low, int32_t high) {
  // Subtracted as doubles, so very wide bounds do not overflow int32. 150 between 100 and 300
  // gives 0.25. Nothing is clamped: 350 gives 1.25.
  const double extent = static_cast<double>(high) - low;
  return extent == 0 ? 1.0 : (static_cast<double>(v) - low) / extent;
}

DsNormPoint FractionsOf(const DsPoint& p, const DsRect& r) {
  return {Fraction(p.x, r.left, r.right), Fraction(p.y, r.top, r.bottom)};
}

bool IsStroke(uint16_t type) { return type == DS_SHAPE_FREEHAND || type == DS_SHAPE_HIGHLIGHT; }
bool IsLineType(uint16_t type) {
  return type == DS_SHAPE_LINE || type == DS_SHAPE_ARROW || type == DS_SHAPE_DOUBLE_ARROW;
}

// A copy of `old` (its first `keep` entries) in a zeroed array of `length`.
template <typename T>
T* Regrown(const T* old, uint32_t keep, uint32_t length) {
  // old is not freed here, so a caller can still back out when this returns null. keep must not
  // exceed length, and T must be copyable byte by byte.
  T* grown = new (std::nothrow) T[length]();
  if (grown != nullptr && old != nullptr && keep != 0) memcpy(grown, old, sizeof(T) * keep);
  return grown;
}

}  // namespace

// Without a document the shape stays as it was. start serves both as the first bounds and as the
// source of the first points.
void CDsDrawingShape::S_Create(uint16_t subtype, const DsRect& start, const CDsDrawingPen* pen,
                               const CDsDrawingBrush* brush) {
  if (m_pDoc == nullptr) return;
  const SubtypeRecipe recipe = RecipeFor(subtype);
  shapeType = recipe.shape_type;
  if (recipe.shape_type != DS_SHAPE_NONE) {
    const uint32_t model_colour = DsFormatDefaultColor(m_pDoc->m_pFormat);
    if (pen != nullptr) {
      m_pen.m_Color = pen->m_Color;
      m_pen.m_Width = pen->m_Width;
      m_pen.m_Style = pen->m_Style;
      // Subtypes 1, 12 and 13 ignore the caller's ROP2 and use DS_ROP2_COPY_PEN; the others take
      // it over.
      m_pen.m_Rop2 = recipe.pen_rop2 ? pen->m_Rop2 : DS_ROP2_COPY_PEN;
      m_pen.m_iWidthPixel = pen->m_iWidthPixel;
      m_pen.m_iWidthLevel = pen->m_iWidthLevel;
    } else {
      m_pen.m_Color = recipe.format_colour ? model_colour : recipe.colour;
      m_pen.m_Width = recipe.width;
      m_pen.m_Style = 0;
      m_pen.m_Rop2 = recipe.rop2;
      m_pen.m_iWidthPixel = recipe.pixel_width;
      m_pen.m_iWidthLevel = 3;
    }
    m_brush.m_Style = 0;
    if (recipe.creator_brush) {
      if (brush != nullptr) {
        m_brush.Clone(brush);
      } else {
        m_brush.m_Style = 1;
        m_brush.m_Color = model_colour;
      }
    }
    if (recipe.shape_type == DS_SHAPE_ROUND_RECT) {
      CreateRoundRect(start);
    } else if (IsLineType(recipe.shape_type)) {
      CreateLine(start);
    } else if (recipe.first_point) {
      // Surface 0 stores the point without drawing. shapeBounds still has its earlier value, so
      // this fraction is provisional; CreateDone works it out again from the raw point.
      AddPoint(0, {start.left, start.top});
    }
  }
  shapeBounds = start;
}

bool CDsDrawingShape::S_AddPoint(const DsPoint& point) {
  if (point.x == 0 || point.y == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsDrawingShape::S_AddPoint, pt =[0,0]";
  }
  const DsNormPoint fraction = FractionsOf(point, shapeBounds);
  const DsPointF as_float{static_cast<float>(point.x), static_cast<float>(point.y)};
  if (m_pUnitPoints == nullptr) {
    // The first point: all three buffers start afresh together, so their
    // lengths always agree with the capacity.
    const uint16_t capacity = IsStroke(shapeType) ? kStrokeStartCapacity : kOtherStartCapacity;
    DsPoint* units = new (std::nothrow) DsPoint[capacity]();
    if (units == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pUnitPoints is null.";
      return false;
    }
    DsPointF* floats = new (std::nothrow) DsPointF[capacity]();
    if (floats == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pfloatPoints is null.";
      delete[] units;
      return false;
    }
    DsNormPoint* fractions = new (std::nothrow) DsNormPoint[capacity]();
    if (fractions == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
      delete[] units;
      delete[] floats;
      return false;
    }
    // Freed once all new arrays exist, so a failed allocation above leaves the shape unchanged.
    // m_pPoint can be set while m_pUnitPoints is null, as after CreateLine.
    delete[] m_pfloatPoints;
    delete[] m_pPoint;
    m_pUnitPoints = units;
    m_pfloatPoints = floats;
    m_pPoint = fractions;
    m_wPointCapacity = capacity;
    m_pUnitPoints[0] = point;
    m_pfloatPoints[0] = as_float;
    m_pPoint[0] = {0.0, 0.0};
    // There is no return here: the code below appends the same point again, so the first call
    // leaves pointCount at 2 with equal points at 0 and 1. AddPoint can then draw at once.
    pointCount = 1;
  }
  if (pointCount >= m_wPointCapacity) {
    // Widened first, as a 16-bit sum could wrap. Starting at 40, the capacity grows to 65520; the
    // next step, 65560, exceeds 65535 and is refused.
    const uint32_t grown = static_cast<uint32_t>(m_wPointCapacity) + kCapacityStep;
    if (grown > UINT16_MAX) return false;  // the record's point count is 16 bits
    DsPoint* units = Regrown(m_pUnitPoints, pointCount, grown);
    DsPointF* floats = Regrown(m_pfloatPoints, pointCount, grown);
    DsNormPoint* fractions = Regrown(m_pPoint, pointCount, grown);
    // All three or none: on failure the old arrays, and with them the points so far, remain in
    // use.
    if (units == nullptr || floats == nullptr || fractions == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]"
                           << (units == nullptr ? "m_pUnitPoints is null."
                                                : (floats == nullptr ? "m_pfloatPoints is null." : "m_pPoint is null."));
      delete[] units;
      delete[] floats;
      delete[] fractions;
      return false;
    }
    delete[] m_pUnitPoints;
    delete[] m_pfloatPoints;
    delete[] m_pPoint;
    m_pUnitPoints = units;
    m_pfloatPoints = floats;
    m_pPoint = fractions;
    m_wPointCapacity = static_cast<uint16_t>(grown);
  }
  m_pUnitPoints[pointCount] = point;
  m_pfloatPoints[pointCount] = as_float;
  m_pPoint[pointCount] = fraction;
  ++pointCount;
  return true;
}

// Stores the point, then draws just the newest part, so the drawing cost does not grow with the
// stroke. Highlights are stored here but not drawn.
void CDsDrawingShape::AddPoint(int32_t surface_id, const DsPoint& point) {
  if (!S_AddPoint(point)) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsDrawingShape::AddPoint failed, x=" << point.x << ", y=" << point.y;
    return;
  }
  if (surface_id == 0 || shapeType == DS_SHAPE_HIGHLIGHT || pointCount < 2) return;
  const DsShapeDrawCalls& draw = DsSurfaceDrawCalls();
  const int dash = DsPenDashMode(m_pen.m_Style);
  const int blend = DsPenBlendMode(m_pen.m_Rop2);
  if (pointCount > 2) {
    // Starts two points back so that the last two segments are drawn joined: with 5 points,
    // indexes 2, 3 and 4. The cast needs DsPointF to be two adjacent floats.
    draw.poly_lines(surface_id, reinterpret_cast<const float*>(&m_pfloatPoints[pointCount - 3]), 3, m_pen.m_Width,
                    dash, m_pen.m_Color, blend);
  } else {
    draw.line(surface_id, m_pen.m_Width, dash, m_pen.m_Color, blend, m_pfloatPoints[0].x, m_pfloatPoints[0].y,
              m_pfloatPoints[1].x, m_pfloatPoints[1].y);
  }
}

// keep of 0 holds the raw points in place and recomputes their fractions: 150 is 0.5 in bounds 100
// to 200 and 0.25 in 100 to 300. Other values leave the fractions, so the points stretch with the
// bounds. The corner of a round rectangle is recomputed either way.
void CDsDrawingShape::SetShapeBounds(const DsRect& bounds, int32_t keep) {
  shapeBounds = bounds;
  if (keep == 0 && m_pUnitPoints != nullptr && m_pPoint != nullptr) {
    const uint16_t count = pointCount < m_wPointCapacity ? pointCount : m_wPointCapacity;
    for (uint16_t i = 0; i < count; ++i) m_pPoint[i] = FractionsOf(m_pUnitPoints[i], shapeBounds);
  }
  if (shapeType == DS_SHAPE_ROUND_RECT) CreateRoundRect(bounds);
}

void CDsDrawingShape::SetLineEndPoint(const DsPoint& point) {
  // Moves the second end and leaves the first. The bounds must be set before, as the fraction is
  // taken against them: 200 in bounds 100 to 300 gives 0.5.
  if (!IsLineType(shapeType) || pointCount != 2 || m_pPoint == nullptr) return;
  m_pPoint[1] = FractionsOf(point, shapeBounds);
}

void CDsDrawingShape::CreateRoundRect(const DsRect& r) {
  // The one point maps back onto the bounds as the corner size: a quarter
  // of the width and of the height.
  const int64_t width = static_cast<int64_t>(r.right) - r.left;
  const int64_t height = static_cast<int64_t>(r.bottom) - r.top;
  // With left 40 and width 400: (100 - 40) / 400 = 0.15, and 40 + 0.15 * 400 gives back 100, a
  // quarter of the width. The fraction is negative when left is greater than that quarter.
  const double x = width == 0 ? 1.0 : (static_cast<double>(width / 4) - r.left) / static_cast<double>(width);
  const double y = height == 0 ? 1.0 : (static_cast<double>(height / 4) - r.top) / static_cast<double>(height);
  DropCreationBuffers();
  delete[] m_pPoint;
  pointCount = 1;
  m_pPoint = new (std::nothrow) DsNormPoint[1]();
  if (m_pPoint == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
    pointCount = 0;
    return;
  }
  m_pPoint[0] = {x, y};
}

void CDsDrawingShape::CreateLine(const DsRect& r) {
  // Both ends start equal, with the 1.0 that Fraction gives an axis of zero extent. CreateDone
  // drops the line unless SetLineEndPoint has moved the second end.
  const double x = r.right == r.left ? 1.0 : 0.0;
  const double y = r.bottom == r.top ? 1.0 : 0.0;
  // With m_pUnitPoints null, SetShapeBounds leaves the two fractions alone.
  DropCreationBuffers();
  delete[] m_pPoint;
  pointCount = 2;
  m_pPoint = new (std::nothrow) DsNormPoint[2]();
  if (m_pPoint == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
    pointCount = 0;
    return;
  }
  m_pPoint[0] = {x, y};
  m_pPoint[1] = {x, y};
}

// Grows the raw array by exactly one entry per call, so m_wPointCapacity is its length and the new
// point goes to that index rather than to pointCount.
void CDsDrawingShape::SelectAddPoint(int32_t surface_id, const DsPoint& point) {
  const uint32_t units = m_pUnitPoints != nullptr ? m_wPointCapacity : 0;
  if (units + 1 > UINT16_MAX) return;
  DsPoint* grown_units = Regrown(m_pUnitPoints, units, units + 1);
  if (grown_units == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pUnitPoints is null.";
    return;
  }
  grown_units[units] = point;
  delete[] m_pUnitPoints;
  m_pUnitPoints = grown_units;
  m_wPointCapacity = static_cast<uint16_t>(units + 1);
  // The first fraction is fixed at 1.0 on both axes, and nothing is drawn, as one point makes no
  // segment.
  if (m_pPoint == nullptr || pointCount == 0) {
    delete[] m_pPoint;
    m_pPoint = new (std::nothrow) DsNormPoint[1]();
    if (m_pPoint == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
      pointCount = 0;
      return;
    }
    m_pPoint[0] = {1.0, 1.0};
    pointCount = 1;
    return;
  }
  const uint32_t count = static_cast<uint32_t>(pointCount) + 1;
  DsNormPoint* fractions = Regrown(m_pPoint, pointCount, count);
  if (fractions == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pNewPointRatio is null.";
    return;
  }
  fractions[pointCount] = FractionsOf(point, shapeBounds);
  delete[] m_pPoint;
  m_pPoint = fractions;
  if (surface_id != 0) {
    DsPoint* mapped = new (std::nothrow) DsPoint[count]();
    DsPointF* win = new (std::nothrow) DsPointF[count]();
    if (mapped == nullptr || win == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << (mapped == nullptr ? "ptTmp is null." : "ptWin is null.");
      delete[] mapped;
      delete[] win;
      return;
    }
    MapPointsToRect(&shapeBounds, m_pPoint, static_cast<int>(count), mapped);
    for (uint32_t i = 0; i < count; ++i) win[i] = {static_cast<float>(mapped[i].x), static_cast<float>(mapped[i].y)};
    const DsShapeDrawCalls& draw = DsSurfaceDrawCalls();
    const int dash = DsPenDashMode(m_pen.m_Style);
    // pointCount is still the old count and so the index of the new point: with 4 before, indexes
    // 2, 3 and 4 are drawn. That is why it is incremented last.
    if (pointCount > 1) {
      draw.poly_lines(surface_id, reinterpret_cast<const float*>(&win[pointCount - 2]), 3, m_pen.m_Width, dash,
                      m_pen.m_Color, 0);
    } else {
      draw.line(surface_id, m_pen.m_Width, dash, m_pen.m_Color, DsPenBlendMode(m_pen.m_Rop2), win[0].x, win[0].y,
                win[1].x, win[1].y);
    }
    delete[] mapped;
    delete[] win;
  }
  ++pointCount;
}

// The fractions and pointCount stay. The null m_pUnitPoints makes a later S_AddPoint start fresh
// buffers.
void CDsDrawingShape::DropCreationBuffers() {
  delete[] m_pUnitPoints;
  m_pUnitPoints = nullptr;
  delete[] m_pfloatPoints;
  m_pfloatPoints = nullptr;
  m_wPointCapacity = 0;
}

// Answers true to keep the shape and false to drop it, judging by the stored bounds and points and
// not by the point passed in.
bool CDsDrawingShape::CreateDone(const DsPoint&) {
  const bool flat = shapeBounds.right == shapeBounds.left || shapeBounds.bottom == shapeBounds.top;
  if (IsLineType(shapeType)) {
    if (pointCount != 2 || m_pPoint == nullptr) return false;
    // Lines are judged by their ends, not by flat: a horizontal line has bounds of zero height,
    // yet ends of 0.0 and 1.0 in x differ and keep it.
    const double dx = m_pPoint[0].x - m_pPoint[1].x;
    const double dy = m_pPoint[0].y - m_pPoint[1].y;
    const bool same = (dx <= kLineSamePoint && dx >= -kLineSamePoint) && (dy <= kLineSamePoint && dy >= -kLineSamePoint);
    return !same;
  }
  if (flat) return false;
  if (!IsStroke(shapeType)) return true;
  if (pointCount == 0 || m_pUnitPoints == nullptr) return false;
  // The bounds may have changed since the points came in, so the fractions are computed anew
  // against the final ones. This reads pointCount raw entries, so the raw array must be at least
  // that long.
  delete[] m_pPoint;
  m_pPoint = new (std::nothrow) DsNormPoint[pointCount]();
  if (m_pPoint == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pPoint is null.";
    return false;
  }
  for (uint16_t i = 0; i < pointCount; ++i) m_pPoint[i] = FractionsOf(m_pUnitPoints[i], shapeBounds);
  return true;
}

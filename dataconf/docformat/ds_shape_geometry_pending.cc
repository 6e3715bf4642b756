// Hit tests and drawing of a drawing shape wait for the page-geometry
// predicates and the drawing surfaces: until they are part of the build,
// every test answers a miss and nothing is drawn. Replaced by
// ds_shape_geometry.cc.
#include "dataconf/docformat/ds_drawing_shape.h"

void CDsDrawingShape::GetInflatedBounds(DsRect* out) const {
  if (out == nullptr) return;
  const int32_t half = m_pen.m_Width / 2;
  *out = {DsAdd(shapeBounds.left, -half), DsAdd(shapeBounds.top, -half), DsAdd(shapeBounds.right, half),
          DsAdd(shapeBounds.bottom, half)};
}

int32_t CDsDrawingShape::S_HitTestByPoint(const DsPoint&) const { return 0; }
int32_t CDsDrawingShape::S_HitTestByRect(const DsRect&) const { return 0; }
int32_t CDsDrawingShape::S_HitTestByLine(const DsPoint&, const DsPoint&) const { return 0; }
void CDsDrawingShape::Render(int32_t, bool) {}

#include "dataconf/docformat/ds_annot_drawing.h"

#include <new>

#include "dataconf/docformat/ds_annot_kinds.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr uint16_t kDrawingFlags = 0x30;
constexpr uint16_t kRectLikeFlag = 0x04;
constexpr uint16_t kHiddenRectFlags = 0x48;

bool IsLineShape(uint16_t type) {
  return type == DS_SHAPE_LINE || type == DS_SHAPE_ARROW || type == DS_SHAPE_DOUBLE_ARROW;
}

}  // namespace

CDsAnnotDrawing::CDsAnnotDrawing(CDsDoc* doc, CDsPage* page) : CDsAnnotation(doc, page), CDsDrawingShape(doc, page) {
  m_dwAnnotType = DS_ANNOT_DRAWING;
  m_wFlag = kDrawingFlags;
}

void CDsAnnotDrawing::Read(CMufArchive* ar) {
  ReadCommon(ar);
  const uint32_t body_at = ar->GetPosition();
  m_dwAnnotId = GetDeID();
  m_dwAnnotKind = m_dwAnnotType;
  annotationBounds = m_rcBounds;
  CDsDrawingShape::Read(ar);
  SetShapeBounds(m_rcBounds, 1);
  DsSkipToRecordEnd(ar, body_at, m_DeHeader.m_dwBodySize);
}

void CDsAnnotDrawing::Write(CMufArchive* ar, int32_t) {
  const uint32_t start = ar->GetPosition();
  WriteCommon(ar);
  const uint32_t body_at = ar->GetPosition();
  CDsDrawingShape::Write(ar);
  const uint32_t end = ar->GetPosition();
  m_DeHeader.m_dwBodySize = end - body_at;
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  WriteCommon(ar);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
  m_sendLength = end;
}

CDsDe* CDsAnnotDrawing::Clone() {
  CDsAnnotDrawing* copy = new (std::nothrow) CDsAnnotDrawing(CDsAnnotation::m_pDoc, CDsAnnotation::m_pPage);
  if (copy == nullptr) return nullptr;
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Write(&scratch, 0);
  scratch.m_nPosition = 0;
  copy->Read(&scratch);
  return copy;
}

void CDsAnnotDrawing::Create(uint16_t subtype, const DsRect& start, const CDsDrawingPen* pen,
                             const CDsDrawingBrush* brush) {
  m_bInCreating = true;
  m_dwAnnotType = (static_cast<uint32_t>(subtype) << 16) | DS_ANNOT_DRAWING;
  switch (subtype) {
    case 1:
    case 2:
    case 12: break;
    case 13: m_wFlag = 0; break;
    case DS_DRAWING_SUBTYPE_HIDDEN_RECT: m_wFlag = kHiddenRectFlags; break;
    default: m_wFlag |= kRectLikeFlag; break;
  }
  flag = m_wFlag;
  m_ptStart = {start.left, start.top};
  m_rcBounds = start;
  S_Create(subtype, start, pen, brush);
  m_dwAnnotKind = m_dwAnnotType;
}

void CDsAnnotDrawing::GrowBoundsTo(const DsPoint& point) {
  DsRect& r = m_rcBounds;
  if (point.x < r.left) r.left = point.x;
  if (point.x > r.right) r.right = point.x;
  if (point.y < r.top) r.top = point.y;
  if (point.y > r.bottom) r.bottom = point.y;
  if (r.right == r.left) r.right = DsAdd(r.left, 1);
  if (r.bottom == r.top) r.bottom = DsAdd(r.top, 1);
}

void CDsAnnotDrawing::CreateAnnotMouseMove(const DsPoint& point, int32_t surface_id) {
  if ((m_wFlag & kRectLikeFlag) != 0) {
    m_rcBounds = RectFromPoints(m_ptStart, point);
    if (!IsLineShape(shapeType)) {
      if (m_rcBounds.right == m_rcBounds.left) m_rcBounds.right = DsAdd(m_rcBounds.left, 1);
      if (m_rcBounds.bottom == m_rcBounds.top) m_rcBounds.bottom = DsAdd(m_rcBounds.top, 1);
    }
    SetShapeBounds(m_rcBounds, 0);
    SetLineEndPoint(point);
    DrawResizeFeedback(surface_id, 1);
    return;
  }
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotDrawing::CreateAnnotMouseMove begin, bounds: " << m_rcBounds.left << " "
                       << m_rcBounds.top << " " << m_rcBounds.right << " " << m_rcBounds.bottom << " " << point.x
                       << " " << point.y;
  GrowBoundsTo(point);
  SetShapeBounds(m_rcBounds, 0);
  if (shapeType == DS_SHAPE_FREEHAND || shapeType == DS_SHAPE_HIGHLIGHT) AddPoint(surface_id, point);
  if (shapeType == DS_SHAPE_HIGHLIGHT) Render(surface_id, 0);
}

void CDsAnnotDrawing::SelectAddPoint(const DsPoint& point, int32_t surface_id) {
  GrowBoundsTo(point);
  SetShapeBounds(m_rcBounds, 0);
  CDsDrawingShape::SelectAddPoint(surface_id, point);
}

int32_t CDsAnnotDrawing::CreateDone(bool cancel, int32_t) {
  m_bInCreating = false;
  if (cancel) return 1;
  if (shapeType == DS_SHAPE_FREEHAND &&
      (shapeBounds.right == shapeBounds.left || shapeBounds.bottom == shapeBounds.top)) {
    GrowBoundsTo(m_ptStart);
    SetShapeBounds(m_rcBounds, 0);
  }
  return CDsDrawingShape::CreateDone(m_ptStart) ? 1 : 0;
}

void CDsAnnotDrawing::Render(int32_t surface_id, int32_t flags) {
  if ((m_wFlag & DS_ANNOT_FLAG_HIDDEN) != 0) return;
  if (m_bInvisible) {
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotDrawing::Render  this anno is invisible";
    return;
  }
  CDsDrawingShape::Render(surface_id, m_bSelected);
  DsRenderSelection(this, surface_id, flags);
}

int32_t CDsAnnotDrawing::HitTest(const DsPoint& point) {
  if (m_bInCreating || (m_wFlag & DS_ANNOT_FLAG_CANBESELECTED) == 0) return DS_HIT_NONE;
  const int32_t base = CDsAnnotation::HitTest(point);
  if (base >= DS_HIT_DELETE_BUTTON && base <= DS_HIT_BOTTOM_LEFT) return base;
  if (m_bSelected && base == DS_HIT_BODY) return DS_HIT_BODY;
  return S_HitTestByPoint(point);
}

int32_t CDsAnnotDrawing::HitTestByRect(const DsRect& rect) {
  if (m_bInCreating) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotDrawing::HitTestByRect, m_bInCreating = " << "true";
    return 0;
  }
  if ((m_wFlag & DS_ANNOT_FLAG_CANBESELECTED) == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]"
                         << "CDsAnnotDrawing::HitTestByRect,!(m_wFlag & DS_ANNOT_FLAG_CANBESELECTED, m_wFlag = "
                         << m_wFlag;
    return 0;
  }
  return S_HitTestByRect(rect);
}

int32_t CDsAnnotDrawing::HitTestByLine(const DsPoint& p1, const DsPoint& p2) {
  if (m_bInCreating || (m_wFlag & DS_ANNOT_FLAG_CANBESELECTED) == 0) return 0;
  return S_HitTestByLine(p1, p2);
}

void CDsAnnotDrawing::DrawMoveFeedback(int32_t surface_id, const DsPoint& offset) {
  const DsRect base = m_bResizing ? m_rcResized : m_rcBounds;
  const DsRect moved{DsAdd(base.left, offset.x), DsAdd(base.top, offset.y), DsAdd(base.right, offset.x),
                     DsAdd(base.bottom, offset.y)};
  SetShapeBounds(moved, 1);
  DrawOutlineFeedback(surface_id, 1);
  SetShapeBounds(m_rcBounds, 1);
}

void CDsAnnotDrawing::DrawResizeFeedback(int32_t surface_id, int32_t) { DrawOutlineFeedback(surface_id, 1); }

void CDsAnnotDrawing::Offset(const DsPoint& from, const DsPoint& to) {
  CDsAnnotation::Offset(from, to);
  SetShapeBounds(m_rcBounds, 1);
}

void CDsAnnotDrawing::MoveTo(const DsPoint& point) {
  CDsAnnotation::MoveTo(point);
  SetShapeBounds(m_rcBounds, 0);
}

void CDsAnnotDrawing::SetBoundsRect(const DsRect* rect) {
  CDsAnnotation::SetBoundsRect(rect);
  if (rect == nullptr) return;
  if (shapeType == DS_SHAPE_PEN_PRINT) {
    annotationBounds = *rect;
  } else {
    SetShapeBounds(*rect, 1);
  }
}

void CDsAnnotDrawing::GetSelectBoundRect(DsRect* out) { GetInflatedBounds(out); }

void CDsAnnotDrawing::GetDrawingBoundRect(DsRect* out) {
  if (out == nullptr) return;
  GetInflatedBounds(out);
  if (!m_bSelected) return;
  const int32_t dx = TwipsPerPixelX * SelectHandleRadius;
  const int32_t dy = TwipsPerPixelY * SelectHandleRadius;
  *out = {DsAdd(out->left, -dx), DsAdd(out->top, -dy), DsAdd(out->right, dx), DsAdd(out->bottom, dy)};
}

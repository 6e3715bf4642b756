// CDsAnnotDrawing (type 12): an annotation that draws one drawing shape
// (stroke, highlighter, line, arrow, rectangle, rounded rectangle, ellipse)
// and the rounded background of an owner-name label. Its body is the
// shape's record (shape, pen, brush). Made by the factory for a received
// record, or created by the editor from pointer input: Create, then
// CreateAnnotMouseMove for each point, then CreateDone. The drawing subtype
// is the high 16 bits of the type word. One thread at a time (the model's
// lock).
#ifndef DATACONF_DOCFORMAT_DS_ANNOT_DRAWING_H
#define DATACONF_DOCFORMAT_DS_ANNOT_DRAWING_H

#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_drawing_shape.h"

// Subtype 15 makes a hidden rectangle (never drawn).
constexpr uint16_t DS_DRAWING_SUBTYPE_HIDDEN_RECT = 15;

class CDsAnnotDrawing : public CDsAnnotation, public CDsDrawingShape {
 public:
  CDsAnnotDrawing(CDsDoc* doc, CDsPage* page);
  ~CDsAnnotDrawing() override = default;

  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  void Render(int32_t surface_id, int32_t flags) override;
  CDsDe* Clone() override;
  void DrawMoveFeedback(int32_t surface_id, const DsPoint& offset) override;
  void DrawResizeFeedback(int32_t surface_id, int32_t handle) override;
  int32_t HitTest(const DsPoint& point) override;
  int32_t HitTestByRect(const DsRect& rect) override;
  int32_t HitTestByLine(const DsPoint& p1, const DsPoint& p2) override;
  int32_t CreateDone(bool cancel, int32_t surface_id) override;
  void Offset(const DsPoint& from, const DsPoint& to) override;
  void MoveTo(const DsPoint& point) override;
  void GetSelectBoundRect(DsRect* out) override;
  void GetDrawingBoundRect(DsRect* out) override;
  void SetBoundsRect(const DsRect* rect) override;
  int32_t GetPointCount() override { return pointCount; }
  // Owner-name label (ds_annot_label.cc). `size` is the measured text
  // (width, height); `end` the stroke's last point on the page.
  void AddAnnoNameAll(int32_t surface_id, const char* name, CDsAnnotation* owner, const float* size,
                      const DsPointF& end) override;
  int32_t GetAnnoTextDisplayInfo(int32_t surface_id, const char* name, CDsAnnotation* owner, float* size,
                                 DsPointF* end) override;
  // Where the label's box goes for a text of w x h next to `end`; nothing
  // for a null box or without page.
  void AnnoNamePointCalc(uint32_t w, uint32_t h, DsRect* box, float end_x, float end_y);

  // Starts a drawing of `subtype` from the start rectangle (pen and brush
  // may be null: the subtype's defaults).
  void Create(uint16_t subtype, const DsRect& start, const CDsDrawingPen* pen, const CDsDrawingBrush* brush);
  // The pointer moved to `point` while the drawing is being made; the
  // newest part is drawn on `surface_id` (0: nothing drawn).
  void CreateAnnotMouseMove(const DsPoint& point, int32_t surface_id);
  // One more point of a free-hand selection outline.
  void SelectAddPoint(const DsPoint& point, int32_t surface_id);

  bool m_bInCreating = false;
  DsPoint m_ptStart{};

 private:
  // The shape part's own record writer and renderer stay reachable by
  // qualified name only.
  using CDsDrawingShape::Render;
  using CDsDrawingShape::Write;
  // m_rcBounds grown to include `point`, a zero width or height made 1.
  void GrowBoundsTo(const DsPoint& point);
};

#endif  // DATACONF_DOCFORMAT_DS_ANNOT_DRAWING_H

/*
 * Applies one drag to a group of annotations, either for real or as feedback drawn on a surface.
 * Moves hand the same drag to each non-null member, while resizes turn it into fractions of each
 * member's own size, so that one drag shifts the corner of a small and a large member equally far.
 * Fixed-size members are left out of resizing. Group frames are drawn from m_rcCombine, which
 * CalcCombineRect must have computed beforehand; moving or resizing the members here does not
 * refresh it.
 */
#include "dataconf/docformat/ds_annotations.h"

namespace {

// The member's bounds as a resize sees them; fx and fy become the drag as
// fractions of its width and height, left as they were for a zero extent.
DsRect ResizeFractions(CDsAnnotation* member, double dx, double dy, double* fx, double* fy) {
  DsRect r{};
  member->GetResizedBoundsRect(&r);
  // Widening to double before subtracting keeps extreme coordinates from overflowing int32_t. With
  // left 100, right 300 and dx 50 the width is 200 and fx becomes 0.25.
  const double width = static_cast<double>(r.right) - r.left;
  const double height = static_cast<double>(r.bottom) - r.top;
  if (width != 0) *fx = dx / width;
  if (height != 0) *fy = dy / height;
  return r;
}

}  // namespace

void CDsAnnotations::CalcCombineRect() {
  bool any = false;
  DsRect combined{};
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsAnnotation* member = Member(i);
    if (member == nullptr) continue;
    DsRect r{};
    member->GetSelectBoundRect(&r);
    // The first rectangle is taken as it is, because a union with the initial zero rectangle could
    // stretch the result to the origin.
    combined = any ? UnionRect(combined, r) : r;
    any = true;
  }
  m_rcCombine = any ? combined : DsRect();
}

int32_t CDsAnnotations::Contains(CDsAnnotation* annotation) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Member(i) == annotation) return 1;
  }
  return 0;
}

void CDsAnnotations::Replace(CDsAnnotation* old_annotation, CDsAnnotation* new_annotation) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    // There is no break, so an annotation held twice is replaced in both slots. The old object is
    // not deleted.
    if (Member(i) == old_annotation) SetAt(i, new_annotation);
  }
}

void CDsAnnotations::OffsetAll(const DsPoint& from, const DsPoint& to) {
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Member(i) != nullptr) Member(i)->Offset(from, to);
  }
}

void CDsAnnotations::ResizeAll(int32_t handle, const DsPoint& from, const DsPoint& to, CDsAnnotation* grabbed) {
  // grabbed is only tested for null; the corner comes from handle, and each member is measured on
  // its own.
  if (grabbed == nullptr || m_items.size() == 0) return;
  const double dx = static_cast<double>(to.x) - from.x;
  const double dy = static_cast<double>(to.y) - from.y;
  double fx = 0;
  double fy = 0;
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsAnnotation* member = Member(i);
    if (member == nullptr || (member->GetFlag() & DS_ANNOT_FLAG_FIXEDSIZE) != 0) continue;
    (void)ResizeFractions(member, dx, dy, &fx, &fy);
    member->Resize(handle, fx, fy);
  }
}

void CDsAnnotations::DrawResizeFeedbackAll(int32_t handle, double dx, double dy, int32_t surface_id) {
  double fx = 1;
  double fy = 1;
  for (int32_t i = 0; i < m_items.size(); ++i) {
    CDsAnnotation* member = Member(i);
    if (member == nullptr || (member->GetFlag() & DS_ANNOT_FLAG_FIXEDSIZE) != 0) continue;
    const DsRect r = ResizeFractions(member, dx, dy, &fx, &fy);
    DsRect copy = r;
    CDsAnnotation::ResizeRect(member, handle, &copy, fx, fy);
    // The member carries the dragged bounds only while it draws; r is put back right after, so the
    // preview does not become a resize.
    member->SetBoundsRect(&copy);
    member->DrawResizeFeedback(surface_id, handle);
    member->SetBoundsRect(&r);
  }
}

void CDsAnnotations::DrawGroupResizeFeedback(int32_t handle, const DsPoint& from, const DsPoint& to,
                                             CDsAnnotation* grabbed, int32_t surface_id) {
  if (grabbed == nullptr) return;
  const int32_t dx = DsSub(to.x, from.x);
  const int32_t dy = DsSub(to.y, from.y);
  if (dx == 0 && dy == 0) return;
  if (m_items.size() > 1) {
    const DsRect& c = m_rcCombine;
    int32_t x = 0;
    int32_t y = 0;
    bool draw = true;
    int32_t w = 0;
    int32_t h = 0;
    // Each case keeps the opposite corner fixed. For a frame from 100,100 to 300,200 dragged by
    // 20,10, top left gives x 120, y 110, w 180, h 90, and bottom right gives w 220, h 110.
    switch (handle) {
      case DS_HIT_TOP_LEFT:
        x = DsAdd(c.left, dx);
        y = DsAdd(c.top, dy);
        w = DsSub(c.right, x);
        h = DsSub(c.bottom, y);
        break;
      case DS_HIT_TOP_RIGHT:
        x = c.left;
        y = DsAdd(c.top, dy);
        w = DsSub(DsAdd(c.right, dx), c.left);
        h = DsSub(c.bottom, y);
        break;
      case DS_HIT_BOTTOM_RIGHT:
        x = c.left;
        y = c.top;
        w = DsSub(DsAdd(c.right, dx), c.left);
        h = DsSub(DsAdd(c.bottom, dy), c.top);
        break;
      case DS_HIT_BOTTOM_LEFT:
        x = DsAdd(c.left, dx);
        y = c.top;
        w = DsSub(c.right, x);
        h = DsSub(DsAdd(c.bottom, dy), c.top);
        break;
      // Other handles get no group frame, yet the members still draw their own feedback below.
      default: draw = false; break;
    }
    if (draw) DsDrawFeedbackRect(surface_id, x, y, w, h);
  }
  DrawResizeFeedbackAll(handle, dx, dy, surface_id);
}

void CDsAnnotations::DrawGroupMoveFeedback(const DsPoint& from, const DsPoint& to, int32_t surface_id) {
  const int32_t dx = DsSub(to.x, from.x);
  const int32_t dy = DsSub(to.y, from.y);
  if ((dx == 0 && dy == 0) || m_items.size() == 0) return;
  if (m_items.size() > 1) {
    const DsRect& c = m_rcCombine;
    // The extra 1 counts both edges: 100 to 300 is 201 wide.
    DsDrawFeedbackRect(surface_id, DsAdd(c.left, dx), DsAdd(c.top, dy), DsAdd(DsSub(c.right, c.left), 1),
                       DsAdd(DsSub(c.bottom, c.top), 1));
  }
  for (int32_t i = 0; i < m_items.size(); ++i) {
    if (Member(i) != nullptr) Member(i)->DrawMoveFeedback(surface_id, {dx, dy});
  }
}

// Geometry of the common annotation: bounds, size test, hit codes, move,
// resize, and the outlines and buttons drawn around a selected annotation.
#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_page.h"

namespace {

constexpr int32_t kHandleReachX = DS_TWIPS_PER_PIXEL_X * DS_SELECT_HANDLE_RADIUS;  // 120
constexpr int32_t kHandleReachY = DS_TWIPS_PER_PIXEL_Y * DS_SELECT_HANDLE_RADIUS;  // 120
constexpr int32_t kSelectMargin = kHandleReachX / 2;                               // 60
constexpr int32_t kDrawingMargin = 45;
constexpr int32_t kButtonSize = 20 * DS_TWIPS_PER_PIXEL_X;      // 300
constexpr int32_t kButtonGap = 2 * DS_TWIPS_PER_PIXEL_X;        // 30
constexpr int32_t kButtonStep = 25 * DS_TWIPS_PER_PIXEL_X;      // 375
constexpr int32_t kButtonPairWidth = 45 * DS_TWIPS_PER_PIXEL_X; // 675
constexpr int32_t kLargeEnoughX = 5 * DS_TWIPS_PER_PIXEL_X;     // 75
constexpr int32_t kLargeEnoughY = 5 * DS_TWIPS_PER_PIXEL_Y;

// Left and top belong to the rectangle, right and bottom do not. An empty rectangle therefore
// contains no point, which keeps button rectangles that were never drawn from being hit.
bool InHalfOpen(const DsRect& r, int32_t x, int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// Takes 64-bit values so that a corner near the end of the 32-bit range can be widened without
// overflow. A corner at x = 1000 reaches from 880 to 1119.
bool NearCorner(int64_t cx, int64_t cy, int64_t x, int64_t y) {
  return cx - kHandleReachX <= x && x < cx + kHandleReachX && cy - kHandleReachY <= y && y < cy + kHandleReachY;
}

DsRect Grown(const DsRect& r, int32_t dx, int32_t dy) {
  return {DsAdd(r.left, -dx), DsAdd(r.top, -dy), DsAdd(r.right, dx), DsAdd(r.bottom, dy)};
}

}  // namespace

bool CDsAnnotation::IsLargeEnough() {
  // Both sides must reach 75 units, so 1000 by 74 is too small. The subtraction is 64-bit because
  // the bounds may lie at opposite ends of the 32-bit range.
  return static_cast<int64_t>(m_rcBounds.right) - m_rcBounds.left >= kLargeEnoughX &&
         static_cast<int64_t>(m_rcBounds.bottom) - m_rcBounds.top >= kLargeEnoughY;
}

void CDsAnnotation::GetSelectBoundRect(DsRect* out) {
  if (out != nullptr) *out = Grown(m_rcBounds, kSelectMargin, kSelectMargin);
}

void CDsAnnotation::GetDrawingBoundRect(DsRect* out) {
  if (out == nullptr) return;
  *out = Grown(m_rcBounds, kDrawingMargin, kDrawingMargin);
  // A selected annotation needs room for its corner handles too: 45 + 120 = 165 units on each side
  // instead of 45.
  if (IsSelected()) *out = Grown(*out, kHandleReachX, kHandleReachY);
}

int32_t CDsAnnotation::HitTest(const DsPoint& point) {
  const DsRect& r = m_rcBounds;
  if (!m_bSelected) return InHalfOpen(r, point.x, point.y) ? DS_HIT_BODY : DS_HIT_NONE;
  // Corners come before the body because their squares reach 120 units into it; tested later,
  // their inner part would count as body. On a small annotation the squares overlap and the first
  // match wins: with bounds 0,0,100,100 the point (50,50) is the top left handle.
  if (NearCorner(r.left, r.top, point.x, point.y)) return DS_HIT_TOP_LEFT;
  if (NearCorner(r.right, r.top, point.x, point.y)) return DS_HIT_TOP_RIGHT;
  if (NearCorner(r.right, r.bottom, point.x, point.y)) return DS_HIT_BOTTOM_RIGHT;
  if (NearCorner(r.left, r.bottom, point.x, point.y)) return DS_HIT_BOTTOM_LEFT;
  if (InHalfOpen(r, point.x, point.y)) return DS_HIT_BODY;
  // These rectangles are filled in by DrawSelectionAdornment, so a button can be hit only after it
  // has been drawn, and at the place where it was last drawn.
  if (InHalfOpen(m_rcDeleteBtn, point.x, point.y)) return DS_HIT_DELETE_BUTTON;
  if (InHalfOpen(m_rcRotateBtn, point.x, point.y)) return DS_HIT_ROTATE_BUTTON;
  return DS_HIT_NONE;
}

void CDsAnnotation::Offset(const DsPoint& from, const DsPoint& to) {
  const int32_t dx = DsSub(to.x, from.x);
  const int32_t dy = DsSub(to.y, from.y);
  // During a resize each call starts from the held rectangle, so repeated offsets do not add up;
  // otherwise each one builds on the bounds left by the last.
  const DsRect base = m_bResizing ? m_rcResized : m_rcBounds;
  m_rcBounds = {DsAdd(base.left, dx), DsAdd(base.top, dy), DsAdd(base.right, dx), DsAdd(base.bottom, dy)};
}

// While a resize is held, right and bottom follow the resize rectangle's
// left and top, so the annotation keeps the place it had when the resize
// began until the resize ends.
void CDsAnnotation::MoveTo(const DsPoint& point) {
  // The size has to be taken before left and top are overwritten below.
  const int32_t width = DsSub(m_rcBounds.right, m_rcBounds.left);
  const int32_t height = DsSub(m_rcBounds.bottom, m_rcBounds.top);
  m_rcBounds.left = point.x;
  m_rcBounds.top = point.y;
  if (m_bResizing) {
    m_rcBounds.right = DsAdd(m_rcResized.left, width);
    m_rcBounds.bottom = DsAdd(m_rcResized.top, height);
  } else {
    m_rcBounds.right = DsAdd(point.x, width);
    m_rcBounds.bottom = DsAdd(point.y, height);
  }
}

void CDsAnnotation::ResizeRect(CDsAnnotation* annotation, int32_t handle, DsRect* rect, double fx, double fy) {
  if (rect == nullptr) return;
  DsRect& r = *rect;
  const double width = static_cast<double>(r.right) - r.left;
  const double height = static_cast<double>(r.bottom) - r.top;
  // Products beyond the 32-bit range (a hostile factor) are clamped to it.
  auto step = [](double v) -> int64_t {
    // Only NaN differs from itself. It counts as no movement, since converting it to an integer is
    // undefined in C++, as it is for a value beyond the integer's range.
    if (!(v == v)) return 0;
    if (v > 4294967295.0) return 4294967295LL;
    if (v < -4294967295.0) return -4294967295LL;
    return static_cast<int64_t>(v);
  };
  // The fractions refer to the size before the drag. For 0,0,200,100 with the top left handle, fx
  // = 0.25 and fy = -0.5 give steps of 50 and -50, and so 50,-50,200,100.
  const int64_t ddx = step(width * fx);
  const int64_t ddy = step(height * fy);
  switch (handle) {
    case DS_HIT_TOP_LEFT: r.left = DsAdd(r.left, ddx); r.top = DsAdd(r.top, ddy); break;
    case DS_HIT_TOP_RIGHT: r.right = DsAdd(r.right, ddx); r.top = DsAdd(r.top, ddy); break;
    case DS_HIT_BOTTOM_RIGHT: r.right = DsAdd(r.right, ddx); r.bottom = DsAdd(r.bottom, ddy); break;
    case DS_HIT_BOTTOM_LEFT: r.left = DsAdd(r.left, ddx); r.bottom = DsAdd(r.bottom, ddy); break;
    // Any other handle leaves the rectangle exactly as it came, without the ordering below.
    default: return;
  }
  // A corner dragged past the opposite side turns the rectangle over. With left 0, right 200 and
  // fx = 1.5 on a left handle, left becomes 300, and the swap gives 200 to 300.
  if (r.left > r.right) {
    const int32_t t = r.left;
    r.left = r.right;
    r.right = t;
  }
  if (r.top > r.bottom) {
    const int32_t t = r.top;
    r.top = r.bottom;
    r.bottom = t;
  }
  if (annotation == nullptr) return;
  const uint32_t type = annotation->GetAnnotType();
  const uint16_t subtype = static_cast<uint16_t>(type >> 16);
  const bool keeps_flat = (type & 0xFFFF) == DS_ANNOT_DRAWING &&
                          (subtype == DS_DRAWING_SUBTYPE_LINE || subtype == DS_DRAWING_SUBTYPE_ARROW ||
                           subtype == DS_DRAWING_SUBTYPE_DOUBLE_ARROW);
  // A level or upright line is meant to have no height or width, so it stays flat. Other
  // annotations get at least one unit each way, as an empty rectangle could not be hit in its
  // body.
  if (keeps_flat) return;
  if (r.top == r.bottom) r.bottom = DsAdd(r.top, 1);
  if (r.left == r.right) r.right = DsAdd(r.left, 1);
}

void CDsAnnotation::Resize(int32_t handle, double fx, double fy) {
  // The held rectangle stays the base during a resize, so fractions of successive calls are
  // measured from the same size and do not compound.
  DsRect r = m_bResizing ? m_rcResized : m_rcBounds;
  ResizeRect(this, handle, &r, fx, fy);
  SetBoundsRect(&r);
}

void CDsAnnotation::DrawMoveFeedback(int32_t surface_id, const DsPoint& offset) {
  const DsRect r = m_bResizing ? m_rcResized : m_rcBounds;
  // The extra 1 takes in the right and bottom edges: bounds 0,0,100,50 are outlined as 101 by 51.
  DsDrawFeedbackRect(surface_id, DsAdd(r.left, offset.x), DsAdd(r.top, offset.y), DsAdd(DsSub(r.right, r.left), 1),
                     DsAdd(DsSub(r.bottom, r.top), 1));
}

void CDsAnnotation::DrawResizeFeedback(int32_t surface_id, int32_t) {
  const DsRect r = m_bResizing ? m_rcResized : m_rcBounds;
  DsDrawFeedbackRect(surface_id, r.left, r.top, DsAdd(DsSub(r.right, r.left), 1), DsAdd(DsSub(r.bottom, r.top), 1));
}

void CDsAnnotation::DrawSelectionAdornment(CDsAnnotation* annotation, int32_t surface_id) {
  if (annotation == nullptr) return;
  DsRect q{};
  annotation->GetSelectBoundRect(&q);
  // The select rectangle already lies 60 units outside the bounds, so with the gap of 30 the
  // buttons start 90 units below them.
  const int32_t y = DsAdd(q.bottom, kButtonGap);
  const int64_t span = static_cast<int64_t>(q.right) - q.left;
  const bool custom = (annotation->m_dwAnnotType & 0xFFFF) == DS_ANNOT_CUSTOMER;
  if ((annotation->m_wFlag & DS_ANNOT_FLAG_FIXEDSIZE) == 0 && custom) {
    // Centres the pair, whose width of 675 is one step of 375 plus one button of 300. A span of
    // 1000 puts the rotate button 162 units from the left and the delete button at 537. With a
    // span under 675 the offset is negative and the pair sticks out on both sides.
    int32_t x = DsAdd(q.left, (span - kButtonPairWidth) / 2);
    annotation->m_rcRotateBtn = {x, y, DsAdd(x, kButtonSize), DsAdd(y, kButtonSize)};
    DsDrawTriangleButton(surface_id, x, y, kButtonSize, kButtonSize);
    x = DsAdd(x, kButtonStep);
    annotation->m_rcDeleteBtn = {x, y, DsAdd(x, kButtonSize), DsAdd(y, kButtonSize)};
    DsDrawCrossButton(surface_id, x, y, kButtonSize, kButtonSize);
    return;
  }
  const int32_t x = DsAdd(q.left, (span - kButtonSize) / 2);
  // Recorded along with the drawing so that HitTest looks for the button exactly where it is
  // shown.
  annotation->m_rcDeleteBtn = {x, y, DsAdd(x, kButtonSize), DsAdd(y, kButtonSize)};
  DsDrawCrossButton(surface_id, x, y, kButtonSize, kButtonSize);
}

// Geometry of the document model: point-in-shape tests, segment crossing,
// normalised point lists mapped onto rectangles, rectangle relations, and
// the selection feedback (corner handles, the selection frame, the small
// buttons of a selected annotation) drawn on a drawing surface.
//
// Coordinates are page units (twips, 1440 per inch) unless said otherwise.
// The tests are pure; the drawing goes through the surface functions of
// draw_surface.h on the caller's thread.
#ifndef DATACONF_DRAWSURFACE_DRAW_GEOMETRY_H
#define DATACONF_DRAWSURFACE_DRAW_GEOMETRY_H

#include <cstdint>

struct DsPoint {
  int32_t x;
  int32_t y;
};
struct DsPointF {
  float x;
  float y;
};
// A point with both coordinates in 0 to 1.
struct DsNormPoint {
  double x;
  double y;
};
struct DsRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

constexpr int32_t TwipsPerPixelX = 15;
constexpr int32_t TwipsPerPixelY = 15;
constexpr int32_t SelectHandleRadius = 8;  // pixels
// Feedback colours (0xRRGGBBAA).
constexpr uint32_t kFeedbackLineColour = 0x79AAEAFF;
constexpr uint32_t kFeedbackHandleFill = 0xD8EEFCFF;
constexpr uint32_t kFeedbackSymbolColour = 0xDFFFFFFF;

// 1 inside or on an edge of the open point list (not closed
// automatically), else 0; fewer than two points give 0.
int PtInPolygon(DsPoint point, const DsPoint* points, int count);
// 1 inside or on the ellipse inscribed in (left, top, width, height).
int PtInEllipse(DsPoint point, DsPoint top_left, int width, int height);
// 1 inside the rectangle with rounded corners of corner_w x corner_h.
int PtInRoundRect(DsPoint point, DsPoint top_left, int width, int height, int corner_w,
                  int corner_h);
// 1 when segment p1-p2 meets segment p3-p4. Parallel segments meet when
// they lie on one line and overlap (touching ends included).
int SegmentsIntersect(DsPoint p1, DsPoint p2, DsPoint p3, DsPoint p4);

// Nothing for null arrays or a count of 0 or less.
void MapPointsToRect(const DsRect* rect, const DsNormPoint* points, int count, DsPoint* out);
void MapPointsToRectF(const DsRect* rect, const DsNormPoint* points, int count, DsPointF* out);

DsRect RectFromPoints(DsPoint a, DsPoint b);
DsRect UnionRect(const DsRect& a, const DsRect& b);
// 0 when either pointer is null.
int RectInRect(const DsRect* a, const DsRect* b);
int RectsOverlap(const DsRect* a, const DsRect* b);
int RectsTouch(const DsRect* a, const DsRect* b);
// The drawImage mode of a code: the code for 0 to 7, else 0.
int GetDrawImageMode(int code);

// Selection feedback on surface `id`.
void DrawCornerHandles(int id, const DsRect& rect);
// Bit 0 of `flags`: handles on the frame's corners.
void DrawSelectFrame(int id, DsPoint top_left, DsPoint bottom_right, uint32_t flags);
// `button`: x, y, width, height.
void DrawCrossButton(int id, const float button[4]);
void DrawTriangleButton(int id, const float button[4]);
void DrawEndTicks(int id, DsPointF p1, DsPointF p2, float tick_length, uint32_t colour);

#endif  // DATACONF_DRAWSURFACE_DRAW_GEOMETRY_H

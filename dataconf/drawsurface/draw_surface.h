// The drawing surfaces: off-screen 32-bit pictures, each kept as a complete
// BMP file in memory, on which the document model draws pages, data
// elements and annotations, and from which the document share and the
// application take the picture to show or save. Also the drawing primitives
// and text on them, and the screen display that shows received screens in
// an application view (which does not use the surfaces).
//
// Units: sizes and drawing coordinates are twips (1/1440 inch), converted to
// pixels with one factor set by RenderInit from the screen density (1440 /
// dpi). Colours are words 0xRRGGBBAA. Pixels are B, G, R, A with alpha
// premultiplied, rows bottom-up as a BMP file holds them; seen as the BMP
// picture, the origin is the top-left corner, y downwards.
//
// Surface ids are 1 to 32; a function given an id outside that range, of a
// free entry, or before the first surface exists does nothing (the pixel
// access functions log their failure text). Each surface has one recursive
// lock that every pixel write holds; lockSurfaceBuffer hands the lock to the
// caller until unlockSurfaceBuffer. The table itself is guarded by one lock,
// so models on different threads may create and release surfaces.
// Log lines go to the system log (platform/os/system_log.h).
#ifndef DATACONF_DRAWSURFACE_DRAW_SURFACE_H
#define DATACONF_DRAWSURFACE_DRAW_SURFACE_H

#include <cstdint>

#include "platform/rtc_export.h"

// Surfaces a process can hold at once.
constexpr int32_t kDrawSurfaceCount = 32;
// Bytes before the pixels of a surface's BMP file, and the extra bytes of
// every BMP allocation (the file starts two bytes in).
constexpr int32_t kBmpHeaderBytes = 54;
constexpr int32_t kBmpAllocationLead = 2;
// Blend codes of the drawing functions.
constexpr int32_t kBlendCopy = 0;
constexpr int32_t kBlendPlusDarker = 1;
constexpr int32_t kBlendDifference = 2;
// Pen widths above this many twips are cut to it.
constexpr int32_t kMaxPenWidthTwips = 384;
// drawImage kinds: 0 to 3 encoded picture bytes (BMP, PNG or JPEG),
// 4 a platform::draw::Raster (straight alpha) used as it is.
constexpr int32_t kDrawImageRaster = 4;

extern "C" {

// --- Back end and surfaces ---------------------------------------------
// Counts starts; the first start measures the density. Always 0.
RTC_EXPORT int RenderInit(void);
// The stop that brings the count to 0 frees every surface and the table.
RTC_EXPORT void RenderDestroy(void);
// A surface of width x height twips (`context` unused): its id, or -1 for a
// zero (or negative) size, a full table, or sizes whose BMP would not fit
// in 2 GiB.
RTC_EXPORT int newSurface(void* context, int width, int height);
RTC_EXPORT void releaseSurface(int id);
// Size in twips, written only when both pointers are given.
RTC_EXPORT void GetSurfaceSize(int id, int* width, int* height);
// Fills with `colour` (copy blend) and draws a 2-pixel opaque black frame.
RTC_EXPORT void clearSurface(int id, uint32_t colour);
// Back buffer: a copy of the pixels, restored over them on request.
RTC_EXPORT void createDBuffer(int id);
RTC_EXPORT void restoreDBuffer(int id);
RTC_EXPORT void releaseDBuffer(int id);
RTC_EXPORT void setOutputFormat(int id, int format);
// Stores the percent; answers the previous one (100 for an invalid id).
// Drawing scales by percent / 100 unless it lies within (99.9, 100.1).
RTC_EXPORT float setZoomPercent(int id, float percent);
RTC_EXPORT void setDispOrgPos(int id, int x, int y);
// The surface's BMP file (no lock taken) and its size, or null.
RTC_EXPORT uint8_t* getImageAsBMP(int id, int* size);
// The BMP file with the surface's lock held by the caller until
// unlockSurfaceBuffer; null (logged) for an invalid id.
RTC_EXPORT uint8_t* lockSurfaceBuffer(int id, int* size, void* unused);
// A copy of the BMP file in the surface's second buffer, or null (logged).
RTC_EXPORT uint8_t* getSurfaceBufferBmpData(int id);
// Releases the lock taken by lockSurfaceBuffer: 0, or -1 (logged) for an
// id out of range.
RTC_EXPORT int unlockSurfaceBuffer(int id);
// A new BMP file of the area (twips, after zoom and display origin), or
// null when it lies wholly outside; `size` and `done` (1) written only on
// success. Free it with releaseCopiedImage.
RTC_EXPORT uint8_t* copyImageByArea(int id, int* size, int* done, float x, float y, float width,
                                    float height);
// Frees a file of copyImageByArea (null ignored); answers null.
RTC_EXPORT uint8_t* releaseCopiedImage(uint8_t* bmp);

// --- Primitives and text ---------------------------------------------------
// Coordinates in twips; pen widths, diameters and radii in twips (the text
// box's sizes in the unit of the last measured reference width). None of
// them reports an error: an invalid id draws nothing.
RTC_EXPORT void drawImage(int id, const void* data, int length, int kind, int unused,
                          int rotation, float x, float y, float width, float height);
RTC_EXPORT int drawPoints(int id, const float* points, int count, int diameter,
                          uint32_t colour);
RTC_EXPORT void drawRect(int id, int penWidth, int dashed, uint32_t stroke, uint32_t fill,
                         int blend, int filled, float x, float y, float width, float height);
RTC_EXPORT void drawRoundRect(int id, int radius, int penWidth, int dashed, uint32_t stroke,
                              uint32_t fill, int blend, int filled, float x, float y,
                              float width, float height);
RTC_EXPORT void drawLine(int id, int penWidth, int dashed, uint32_t colour, int blend, float x1,
                         float y1, float x2, float y2);
RTC_EXPORT void drawPolyLines(int id, const float* points, int count, int penWidth, int unused,
                              uint32_t colour, int blend);
// The six floats receive the mapped pixel coordinates.
RTC_EXPORT void drawTriangle(int id, float* points, int penWidth, int unused, uint32_t stroke,
                             uint32_t fill, int blend, int filled);
RTC_EXPORT void drawEllipse(int id, int penWidth, int dashed, uint32_t stroke, uint32_t fill,
                            int blend, int filled, float x, float y, float width,
                            float height);
RTC_EXPORT void drawText(int id, uint32_t colour, int fontSize, int unused, const char* text,
                         float unused1, float unused2, float boxWidth, float boxHeight);
// Text placed by itself (a whiteboard's text annotation), independent of
// the labels' text box: the lines from the top-left corner (x, y) of its
// box (twips, mapped like every point), the font size in pixels as
// drawText takes it without a label's reference width, lines as in
// drawText while within the box height.
RTC_EXPORT void drawTextInRect(int id, uint32_t colour, int fontSize, const char* text, float x,
                               float y, float width, float height);
RTC_EXPORT void drawPenPrintPath(int id, const void* path, int penWidth, int unused,
                                 uint32_t stroke, int blend, uint32_t fill, int unused1,
                                 float unused2, float unused3, float unused4, float unused5,
                                 float left, float top, float width, float height);
// Measures the record's text (see TextDisplayInfoRecord); 0, or -1 for a
// null record or a zero word at offset 80.
RTC_EXPORT int GetTextDisplayInfo(void* unused, const void* info, void* size);

// --- Screen display ------------------------------------------------------
// `wnd` is a platform::ui::View; the view changes run on the main queue.
RTC_EXPORT void attachWnd(void* wnd);
RTC_EXPORT void detachWnd(void);
// Shows one encoded picture (BMP, PNG or JPEG) in the attached view, at
// most at the render frame rate. The bytes are decoded before the call
// returns: the caller may reuse them at once.
RTC_EXPORT void renderScreenShare(const void* data, int length);
RTC_EXPORT void handleRenderSizeChanged(int width, int height);

}  // extern "C"

// The records GetTextDisplayInfo and drawPenPrintPath read, at the byte
// offsets the callers fill.
struct TextDisplayInfoRecord {
  uint32_t font_size;        // 0
  uint8_t pad0[68];
  const char* text;          // 72
  uint32_t valid;            // 80: must be non-zero
  uint8_t pad1[12];
  float text_scale;          // 96
  int32_t reference_width;   // 100
};
struct TextDisplaySize {
  float width;   // 0
  float height;  // 4
  int32_t pad;   // 8
  int32_t done;  // 12: 1 once measured
};
struct PenPrintPathRecord {
  int32_t verb_count;     // 0
  const uint8_t* verbs;   // 8
  int32_t point_count;    // 16
  const float* points;    // 24: x, y pairs
};

// What decides where a surface's drawing lands: its pixel size, zoom
// percent and display origin (twips), and the twips per pixel of the
// process. A caller that keeps a copy of drawn pixels compares two of these
// to know whether the copy still lines up with new drawing. False for an
// invalid id.
struct SurfaceView {
  int32_t pixel_width;
  int32_t pixel_height;
  float zoom_percent;
  float origin_x;
  float origin_y;
  float twips_per_pixel;
  bool operator==(const SurfaceView& other) const {
    return pixel_width == other.pixel_width && pixel_height == other.pixel_height &&
           zoom_percent == other.zoom_percent && origin_x == other.origin_x && origin_y == other.origin_y &&
           twips_per_pixel == other.twips_per_pixel;
  }
  bool operator!=(const SurfaceView& other) const { return !(*this == other); }
};
bool GetSurfaceView(int id, SurfaceView* view);

// Milliseconds until renderScreenShare accepts the next picture under the
// render frame rate, or a moment while two pictures wait on the main queue
// to be shown (0: at once). The render task asks before it takes a
// picture, so that a picture the limit would drop waits instead, and so
// that a view whose main queue is behind gets the newest picture when it
// catches up rather than a backlog of older ones: no more pictures are in
// flight, nor their memory kept, than for a view that keeps up.
int32_t ScreenDisplayWaitMs();

// Test seams.
// The render frame rate set by handleRenderSizeChanged (0: no limit).
int32_t ScreenDisplayFrameRate();
// Back to the start state: no view, no rate, nothing rendered yet.
void ScreenDisplayReset();

#endif  // DATACONF_DRAWSURFACE_DRAW_SURFACE_H

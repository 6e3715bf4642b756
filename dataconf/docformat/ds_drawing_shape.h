// Pens, brushes and drawing shapes of the document format.
//
// Every drawing annotation carries one CDsDrawingShape: its geometry (points
// as fractions of shapeBounds), one pen for the outline and one brush for
// the fill. The three records travel back to back inside the annotation
// record: shape (u32 length), pen (u16 length), brush (u16 length). Each
// record starts with its own length and readers step to its end, so fields
// of newer writers are passed over; writers always produce version 1.
//
// Pen-print shapes (type 12, version 2 and up) carry vector paths sent by
// another device instead of additional data; they are read (points turned
// into fractions of the bounds) but, like every shape, written back as
// version 1 without them.
//
// Hit tests and drawing of a shape live in ds_shape_geometry.cc; its drawing
// calls go through DsShapeDrawCalls (the drawing surfaces by default). One
// thread at a time (the document model's lock).
#ifndef DATACONF_DOCFORMAT_DS_DRAWING_SHAPE_H
#define DATACONF_DOCFORMAT_DS_DRAWING_SHAPE_H

#include <cstdint>

#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/muf_archive.h"

class CDsDoc;
class CDsPage;


// Page-unit arithmetic on received coordinates wraps like the 32-bit
// values it stands for, never overflowing.
inline int32_t DsAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}
inline int32_t DsSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) - b));
}

// Received point fractions are kept finite and within this magnitude (a
// shape's points lie near 0 to 1 of its bounds), so mapping them onto the
// bounds stays within range.
constexpr double DS_MAX_POINT_FRACTION = 1000.0;
double DsSaneFraction(double v);

// Shape type codes.
enum DsShapeType : uint16_t {
  DS_SHAPE_NONE = 1,
  DS_SHAPE_LINE = 2,
  DS_SHAPE_ARROW = 3,
  DS_SHAPE_DOUBLE_ARROW = 4,
  DS_SHAPE_FREEHAND = 5,
  DS_SHAPE_RECT = 6,
  DS_SHAPE_ROUND_RECT = 7,
  DS_SHAPE_ELLIPSE = 8,
  DS_SHAPE_ELLIPSE2 = 9,
  DS_SHAPE_POLYGON = 10,
  DS_SHAPE_HIGHLIGHT = 11,
  DS_SHAPE_PEN_PRINT = 12,
  DS_SHAPE_RESERVED = 128,
};

// Raster operations (ROP2 numbering) the pens use.
constexpr int32_t DS_ROP2_XOR_PEN = 7;
constexpr int32_t DS_ROP2_MASK_PEN = 9;
constexpr int32_t DS_ROP2_COPY_PEN = 13;

// Limits of one received pen-print path.
constexpr int32_t DS_PEN_PRINT_MAX_COUNT = 10000;
// The sender's path coordinates are a fifth of document units.
constexpr float DS_PEN_PRINT_SCALE = 5.0f;

// The surface calls a shape draws with; tests may record them instead.
struct DsShapeDrawCalls {
  void (*line)(int id, int pen_width, int dashed, uint32_t colour, int blend, float x1, float y1, float x2,
               float y2);
  void (*poly_lines)(int id, const float* points, int count, int pen_width, int unused, uint32_t colour,
                     int blend);
  void (*rect)(int id, int pen_width, int dashed, uint32_t stroke, uint32_t fill, int blend, int filled, float x,
               float y, float width, float height);
  void (*round_rect)(int id, int radius, int pen_width, int dashed, uint32_t stroke, uint32_t fill, int blend,
                     int filled, float x, float y, float width, float height);
  void (*ellipse)(int id, int pen_width, int dashed, uint32_t stroke, uint32_t fill, int blend, int filled,
                  float x, float y, float width, float height);
  void (*triangle)(int id, float* points, int pen_width, int unused, uint32_t stroke, uint32_t fill, int blend,
                   int filled);
  void (*pen_print_path)(int id, const void* path, int pen_width, int unused, uint32_t stroke, int blend,
                         uint32_t fill, int unused1, float unused2, float unused3, float unused4, float unused5,
                         float left, float top, float width, float height);
  void (*end_ticks)(int id, DsPointF p1, DsPointF p2, float tick_length, uint32_t colour);
};
// The drawing surfaces' own calls.
const DsShapeDrawCalls& DsSurfaceDrawCalls();
// Null puts the surfaces' calls back. Set while nothing draws.
void DsSetShapeDrawCalls(const DsShapeDrawCalls* calls);

class CDsDrawingPen {
 public:
  CDsDrawingPen() = default;
  virtual ~CDsDrawingPen();
  CDsDrawingPen(const CDsDrawingPen&) = delete;
  CDsDrawingPen& operator=(const CDsDrawingPen&) = delete;

  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);
  // The presets the document model gives its own pens.
  void SetDrawingPreset();
  void SetHighlighterPreset();
  void SetSelectionPreset();

  uint32_t m_wPenVersion = 4;
  uint32_t m_Color = 0;
  int32_t m_Width = 1;
  int32_t m_Style = 0;
  int32_t m_Rop2 = DS_ROP2_COPY_PEN;
  int32_t m_iWidthPixel = 0;
  int32_t m_iWidthLevel = 3;
  CMufArchive* m_pAdditionalData = nullptr;
};

class CDsDrawingBrush {
 public:
  CDsDrawingBrush() = default;
  virtual ~CDsDrawingBrush();
  CDsDrawingBrush(const CDsDrawingBrush&) = delete;
  CDsDrawingBrush& operator=(const CDsDrawingBrush&) = delete;

  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);
  // Copies style, colour, hatch, pattern and the style-4 word and flag
  // (not the version nor the additional data); null changes nothing.
  void Clone(const CDsDrawingBrush* other);

  uint32_t m_wBrushVersion = 1;
  uint8_t m_Style = 0;
  uint32_t m_Color = 0;
  uint8_t m_Hatch = 0;
  uint8_t m_Pattern[8] = {};
  uint32_t m_dwIndex = 0;
  bool m_bIndex = false;
  CMufArchive* m_pAdditionalData = nullptr;
};

// One vector path received from a pen-print device.
struct DsPenPrintPath {
  ~DsPenPrintPath() {
    delete[] VerbTypes;
    delete[] Points;
    delete[] ConicWeights;
  }
  int32_t VerbCount = 0;
  uint8_t* VerbTypes = nullptr;
  int32_t PointCount = 0;
  DsPointF* Points = nullptr;  // fractions of the shape's bounds
  int32_t ConicCount = 0;
  float* ConicWeights = nullptr;  // always null: weights are dropped
  float fLeft = 0;
  float fTop = 0;
  float fRight = 0;
  float fBottom = 0;
};

class CDsDrawingShape {
 public:
  CDsDrawingShape(CDsDoc* doc, CDsPage* page);
  virtual ~CDsDrawingShape();
  CDsDrawingShape(const CDsDrawingShape&) = delete;
  CDsDrawingShape& operator=(const CDsDrawingShape&) = delete;

  // Shape record, then the pen and brush records.
  virtual void Read(CMufArchive* ar);
  virtual void Write(CMufArchive* ar);
  virtual void SetShapeBounds(const DsRect& bounds) { shapeBounds = bounds; }
  virtual DsRect* GetShapeBounds() { return &shapeBounds; }
  // Draws the shape (selected: with its selection outline).
  virtual void Render(int32_t surface_id, bool selected);
  // The rubber-band outline while the shape is dragged out.
  void DrawOutlineFeedback(int32_t surface_id, int32_t dash);
  // The last point that lies on the page (1), or (left, top) of the
  // annotation without points (1); 0 without page or with every point off
  // the page.
  int32_t getEndPointInCanvas(DsPointF* out) const;

  // Hit tests in page units: 1 hit, 0 miss.
  void GetInflatedBounds(DsRect* out) const;
  int32_t S_HitTestByPoint(const DsPoint& point) const;
  int32_t S_HitTestByRect(const DsRect& rect) const;
  int32_t S_HitTestByLine(const DsPoint& start, const DsPoint& end) const;

  // Replaces the points (count 0 frees them); false when out of memory.
  bool SetPoints(const DsNormPoint* points, uint16_t count);
  int32_t PathCount() const { return m_paths.size(); }
  const DsPenPrintPath* PathAt(int32_t index) const { return m_paths.GetAt(index); }
  void ClearPaths();

  uint32_t drawingVersion = 1;
  uint32_t m_dwAnnotId = 0;
  uint16_t shapeType = DS_SHAPE_NONE;
  uint16_t flag = 0;
  uint16_t m_wPointCapacity = 0;
  uint16_t pointCount = 0;
  DsNormPoint* m_pPoint = nullptr;
  DsRect annotationBounds{};
  CDsDrawingPen m_pen;
  CDsDrawingBrush m_brush;
  DsRect shapeBounds{};
  DsPoint* m_pUnitPoints = nullptr;
  DsPointF* m_pfloatPoints = nullptr;
  CMufArchive* m_pAdditionalData = nullptr;
  CDsDoc* m_pDoc = nullptr;
  CDsPage* m_pPage = nullptr;
  uint32_t m_dwAnnotKind = 0;

 private:
  void SkipPenPoint(CMufArchive* ar);
  void ReadPenPrintPaths(CMufArchive* ar);
  void ReadPenPrintPathData(CMufArchive* ar);

  MC_Array<DsPenPrintPath*> m_paths;
};

#endif  // DATACONF_DOCFORMAT_DS_DRAWING_SHAPE_H

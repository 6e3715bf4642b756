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
// Hit tests and drawing of a shape live in ds_shape_geometry.cc. One thread
// at a time (the document model's lock).
#ifndef DATACONF_DOCFORMAT_DS_DRAWING_SHAPE_H
#define DATACONF_DOCFORMAT_DS_DRAWING_SHAPE_H

#include <cstdint>

#include "dataconf/mcs/mc_array.h"
#include "dataconf/mcs/muf_archive.h"

class CDsDoc;
class CDsPage;

struct DsRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};
struct DsPoint {
  int32_t x = 0;
  int32_t y = 0;
};
struct DsPointD {
  double x = 0;
  double y = 0;
};
struct DsPointF {
  float x = 0;
  float y = 0;
};

// Page-unit arithmetic on received coordinates wraps like the 32-bit
// values it stands for, never overflowing.
inline int32_t DsAdd(int32_t a, int64_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) + b));
}
inline int32_t DsSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(a) - b));
}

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

  // Hit tests in page units: 1 hit, 0 miss.
  void GetInflatedBounds(DsRect* out) const;
  int32_t S_HitTestByPoint(const DsPoint& point) const;
  int32_t S_HitTestByRect(const DsRect& rect) const;
  int32_t S_HitTestByLine(const DsPoint& start, const DsPoint& end) const;

  // Replaces the points (count 0 frees them); false when out of memory.
  bool SetPoints(const DsPointD* points, uint16_t count);
  int32_t PathCount() const { return m_paths.size(); }
  const DsPenPrintPath* PathAt(int32_t index) const { return m_paths.GetAt(index); }
  void ClearPaths();

  uint32_t drawingVersion = 1;
  uint32_t m_dwAnnotId = 0;
  uint16_t shapeType = DS_SHAPE_NONE;
  uint16_t flag = 0;
  uint16_t m_wPointCapacity = 0;
  uint16_t pointCount = 0;
  DsPointD* m_pPoint = nullptr;
  DsRect annotationBounds;
  CDsDrawingPen m_pen;
  CDsDrawingBrush m_brush;
  DsRect shapeBounds;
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

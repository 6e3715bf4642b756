// Annotations of the document format: the common part of every kind.
//
// An annotation is a data element of a page (kind 4) that a user draws over
// a document, a whiteboard page or a shared screen. CDsAnnotation holds what
// every kind shares (type and flag words, creator, user number, z-order,
// bounds, selection), reads and writes the common record after the element
// header, and answers the operations the document model calls on any
// annotation; the kinds (drawing, text, custom picture, laser pointer)
// derive from it and add their bodies.
//
// Common record: u16 length (items up to the user number), u32 type word,
// u16 flags, i32 z-order, u32 creator, 4 x i32 bounds, additional data,
// u64 user number; the kind's body follows. Older records (versions 3 to
// 98) carry a user id tail instead of the user number.
//
// The factory ReadAnnotation makes the kind named by a received record; the
// kinds themselves (ds_annot_kinds.h) are made through the maker set with
// DsSetAnnotationKindMaker (without one, a record of a known type is kept
// as a general element, bytes unchanged).
//
// Geometry (bounds, hit codes, move, resize, outlines and adornments) is in
// ds_annotation_geometry.cc; the selection collection CDsAnnotations in
// ds_annotations.h. One thread at a time (the document model's lock).
#ifndef DATACONF_DOCFORMAT_DS_ANNOTATION_H
#define DATACONF_DOCFORMAT_DS_ANNOTATION_H

#include <cstdint>

#include "dataconf/docformat/ds_de.h"
#include "dataconf/docformat/ds_drawing_shape.h"

// Annotation types (low 16 bits of the type word).
enum DsAnnotType : uint16_t {
  DS_ANNOT_LASERPOINTER = 11,
  DS_ANNOT_DRAWING = 12,
  DS_ANNOT_CUSTOMER = 13,
  DS_ANNOT_TEXT = 14,
};

// Flag word bits.
constexpr uint16_t DS_ANNOT_FLAG_EXCLUSIVE = 0x01;
constexpr uint16_t DS_ANNOT_FLAG_EXCLUSIVEPERUSER = 0x02;
constexpr uint16_t DS_ANNOT_FLAG_DRAWN = 0x04;
constexpr uint16_t DS_ANNOT_FLAG_FIXEDSIZE = 0x08;
constexpr uint16_t DS_ANNOT_FLAG_CANBESELECTED = 0x10;
constexpr uint16_t DS_ANNOT_FLAG_MOVABLE = 0x20;
constexpr uint16_t DS_ANNOT_FLAG_HIDDEN = 0x40;

// Hit codes.
enum DsHitCode : int32_t {
  DS_HIT_NONE = 0,
  DS_HIT_BODY = 1,
  DS_HIT_DELETE_BUTTON = 2,
  DS_HIT_ROTATE_BUTTON = 3,
  DS_HIT_TOP_LEFT = 4,
  DS_HIT_TOP_RIGHT = 5,
  DS_HIT_BOTTOM_RIGHT = 6,
  DS_HIT_BOTTOM_LEFT = 7,
};

// Page units per pixel and the selection handle radius in pixels.
constexpr int32_t DS_TWIPS_PER_PIXEL_X = TwipsPerPixelX;
constexpr int32_t DS_TWIPS_PER_PIXEL_Y = TwipsPerPixelY;
constexpr int32_t DS_SELECT_HANDLE_RADIUS = SelectHandleRadius;

// Drawing subtypes (high 16 bits of a drawing's type word) that keep a
// zero width or height when resized: line, arrow, double arrow.
constexpr uint16_t DS_DRAWING_SUBTYPE_LINE = 9;
constexpr uint16_t DS_DRAWING_SUBTYPE_ARROW = 10;
constexpr uint16_t DS_DRAWING_SUBTYPE_DOUBLE_ARROW = 11;

// The constants annotations answer for GetData and Reserved19.
constexpr uint32_t DS_ANNOT_DATA_ESTIMATE = 100;
constexpr int32_t DS_ANNOT_RESERVED19 = 0xFFFF;

class CDsAnnotation : public CDsDe {
 public:
  CDsAnnotation(CDsDoc* doc, CDsPage* page);
  ~CDsAnnotation() override;

  // Slots of every data element.
  uint8_t GetDeKind() override { return DS_DE_KIND_ANNOTATION; }
  uint32_t GetData(bool*) override { return DS_ANNOT_DATA_ESTIMATE; }
  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  void Render(int32_t, int32_t) override {}
  void WriteWithID(CMufArchive* ar, int32_t flag) override;
  void WriteForSend(CMufArchive* ar) override;
  CDsDe* Clone() override;
  bool IsLoaded() override { return m_bLoaded; }
  CDsDeHeader& DeHeader() override { return m_DeHeader; }
  CDsDoc* GetDoc() override { return m_pDoc; }
  CDsPage* GetPage() override { return m_pPage; }

  // Slots 19 to 53.
  virtual int32_t Reserved19() { return DS_ANNOT_RESERVED19; }
  virtual void CopyIdentity(CDsAnnotation* other);
  virtual void SetHasSend(uint32_t sent) { m_DeHeader.m_dwHasSend = static_cast<int32_t>(sent); }
  virtual void Rotate() {}
  virtual int32_t CanRotate() { return 0; }
  virtual bool IsLargeEnough();
  virtual void DrawMoveFeedback(int32_t surface_id, const DsPoint& offset);
  virtual void DrawResizeFeedback(int32_t surface_id, int32_t handle);
  virtual int32_t HitTest(const DsPoint& point);
  virtual int32_t HitTestByRect(const DsRect&) { return 0; }
  virtual int32_t HitTestByLine(const DsPoint&, const DsPoint&) { return 0; }
  virtual int32_t CreateDone(bool, int32_t) { return 1; }
  virtual uint32_t GetAnnotType() { return m_dwAnnotType; }
  virtual void Select() { m_bSelected = true; }
  virtual void Unselect() { m_bSelected = false; }
  virtual bool IsSelected() { return m_bSelected; }
  virtual int32_t GetZOrder() { return m_nZOrder; }
  virtual void SetZOrder(int32_t z) { m_nZOrder = z; }
  virtual uint16_t GetFlag() { return m_wFlag; }
  virtual void SetFlag(uint16_t flag) { m_wFlag = flag; }
  virtual void Offset(const DsPoint& from, const DsPoint& to);
  virtual void MoveTo(const DsPoint& point);
  virtual void Resize(int32_t handle, double fx, double fy);
  virtual void GetSelectBoundRect(DsRect* out);
  virtual void GetDrawingBoundRect(DsRect* out);
  virtual void GetBoundsRect(DsRect* out) {
    if (out != nullptr) *out = m_rcBounds;
  }
  virtual void GetResizedBoundsRect(DsRect* out) {
    if (out != nullptr) *out = m_bResizing ? m_rcResized : m_rcBounds;
  }
  virtual void SetBoundsRect(const DsRect* rect) {
    if (rect != nullptr) m_rcBounds = *rect;
  }
  virtual void SetPage(CDsPage* page);
  virtual uint32_t GetCreatorID() { return m_CreatorID; }
  virtual uint64_t GetUserNo() { return m_userNo; }
  virtual int32_t GetPointCount() { return 0; }
  // Owner-name labels (ds_annot_label.cc): only drawings carry them; the
  // base measures nothing (0) and adds nothing.
  virtual void AddAnnoNameAll(int32_t, const char*, CDsAnnotation*, const float*, const DsPointF&) {}
  virtual int32_t GetAnnoTextDisplayInfo(int32_t, const char*, CDsAnnotation*, float*, DsPointF*) { return 0; }

  // Applies a corner drag by the fractions fx, fy of the width and height
  // to `rect` (handles 4 to 7); `annotation` (may be null) decides whether
  // a zero extent is kept.
  static void ResizeRect(CDsAnnotation* annotation, int32_t handle, DsRect* rect, double fx, double fy);
  // Draws the buttons of a selected annotation and records where they are.
  static void DrawSelectionAdornment(CDsAnnotation* annotation, int32_t surface_id);

  CDsDeHeader m_DeHeader;
  uint32_t m_dwAnnotType = 0;
  uint16_t m_wFlag = 0;
  uint32_t m_CreatorID = 0;
  uint64_t m_userNo = 0;
  int32_t m_nZOrder = 0;
  DsRect m_rcBounds{};
  uint32_t m_sendLength = 0;
  bool m_bResizing = false;
  DsRect m_rcResized{};
  DsRect m_rcDeleteBtn{};
  DsRect m_rcRotateBtn{};
  CDsDoc* m_pDoc;
  CMufArchive* m_pAdditionalData = nullptr;
  bool m_bSelected = false;
  bool m_bLoaded = false;
  uint32_t m_associatedTextAnnoId = 0;
  uint32_t m_associatedRectAnnoId = 0;
  CDsPage* m_pPage;

 protected:
  // The common part alone (kinds call these around their bodies).
  void ReadCommon(CMufArchive* ar);
  void WriteCommon(CMufArchive* ar);
};

// Makes an annotation of the given type word (kind chosen by its low 16
// bits) for the factory; null when the kind is not available.
typedef CDsAnnotation* (*DsAnnotationKindMaker)(uint32_t type_word, CDsDoc* doc, CDsPage* page);
// Sets the maker (null: none). Set it while no document is being read.
void DsSetAnnotationKindMaker(DsAnnotationKindMaker maker);

// A new annotation of the kind named by the record at the archive position
// (not read yet), or null; the position is restored.
CDsAnnotation* ReadAnnotation(CMufArchive* ar, CDsDoc* doc, CDsPage* page);
uint32_t PeekAnnotType(CMufArchive* ar);
int32_t ReadAnnotationSendedFlag(CMufArchive* ar);

// Drawing calls of the annotation outlines and adornments on a drawing
// surface (ds_draw_calls.cc). Rectangles are (x, y, width, height).
void DsDrawFeedbackRect(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height);
void DsDrawCrossButton(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height);
void DsDrawTriangleButton(int32_t surface_id, int32_t x, int32_t y, int32_t width, int32_t height);

#endif  // DATACONF_DOCFORMAT_DS_ANNOTATION_H

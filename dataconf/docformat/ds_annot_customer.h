// Picture annotations.
//
// CDsAnnotCustomer (type 13; the custom type in the type word's high 16
// bits): an encoded picture (JPEG, PNG, BMP) carried in the record, zlib-
// compressed when that makes it smaller, or taken by index from the
// process-wide resource table (ds_resources.h). Body: i8 local flag; local:
// i16 resource index; else i8 format, i32 width, i32 height, i32 anchor x,
// i32 anchor y, u32 length L, then the picture (L bytes, or its compressed
// form of the element header's compressed size when header flag bit 2 is
// set).
//
// CDsAnnotLaserPointer (type 11): a picture that follows the presenter's
// pointer at a fixed size; every Render puts back the screen it covered at
// its last place and saves the screen under its new place.
//
// Received bodies are untrusted: sizes with a top bit set stop the reading,
// and the picture length is capped like a data element's body and checked
// against the bytes the record still holds. One thread at a time (the
// model's lock).
#ifndef DATACONF_DOCFORMAT_DS_ANNOT_CUSTOMER_H
#define DATACONF_DOCFORMAT_DS_ANNOT_CUSTOMER_H

#include <cstdint>
#include <memory>

#include "dataconf/docformat/ds_annotation.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/mcs/muf_archive.h"

// Picture formats kept with a custom picture (m_szFormat).
constexpr uint8_t DS_CUSTOM_PIC_JPEG = 1;
constexpr uint8_t DS_CUSTOM_PIC_PNG = 2;
constexpr uint8_t DS_CUSTOM_PIC_BMP = 8;

// The picture record with which the editor fills a new custom picture.
struct AnnotCustomerInfo {
  uint16_t local;  // non-zero: from the resource table
  uint16_t resIndex;
  int32_t picFormat;
  const uint8_t* data;
  uint32_t length;
  int32_t width;
  int32_t height;
  DsRect rect;
  DsPoint anchor;
};

class CDsAnnotCustomer : public CDsAnnotation {
 public:
  CDsAnnotCustomer(CDsDoc* doc, CDsPage* page, uint16_t custom_type);
  ~CDsAnnotCustomer() override = default;

  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  void Render(int32_t surface_id, int32_t flags) override;
  CDsDe* Clone() override;
  void Rotate() override;
  int32_t CanRotate() override { return (m_wFlag & DS_ANNOT_FLAG_FIXEDSIZE) == 0 ? 1 : 0; }
  void DrawResizeFeedback(int32_t surface_id, int32_t handle) override;
  int32_t HitTestByRect(const DsRect& rect) override;
  int32_t HitTestByLine(const DsPoint& p1, const DsPoint& p2) override;
  int32_t CreateDone(bool, int32_t) override { return 1; }
  void Resize(int32_t handle, double fx, double fy) override;

  // 1 when the picture opens (taken, re-encoded as its format code asks),
  // else 0 with nothing changed.
  int32_t Create(const DsRect& rect, int32_t pic_format, const uint8_t* data, uint32_t length, int32_t width,
                 int32_t height, const DsPoint& anchor);
  int32_t CreateFromResource(const DsRect& rect, int16_t index);
  // The resource's picture (null and 0 without resource); the resource
  // stays held in m_pResource while the data is used.
  void RenderGetLocalData(const uint8_t** data, int32_t* length);
  // Draws the picture bytes in the display rectangle (x, y, w, h).
  void RenderImage(int32_t surface_id, const uint8_t* data, int32_t length, const float rect[4]);

  int32_t m_picWidth = 0;
  int32_t m_picHeight = 0;
  DsPoint m_ptAnchor{};
  uint32_t m_pFixPicWidth = 0;
  uint32_t m_pFixPicHeight = 0;
  uint8_t m_szFormat = 0;
  bool m_bLocal = false;
  int16_t m_localIndex = -1;
  CMufArchive m_ImageData;
  // The resource last drawn, held while its bytes are in use.
  std::shared_ptr<const DsResource> m_pResource;

 protected:
  // Reads the body after the common record; false when the reading stopped
  // inside it.
  bool ReadBody(CMufArchive* ar);
  void CopyPictureFrom(CDsAnnotCustomer* copy);
};

class CDsAnnotLaserPointer : public CDsAnnotCustomer {
 public:
  CDsAnnotLaserPointer(CDsDoc* doc, CDsPage* page, uint32_t creator);
  ~CDsAnnotLaserPointer() override;

  void Render(int32_t surface_id, int32_t flags) override;
  CDsDe* Clone() override;
  void DrawMoveFeedback(int32_t, const DsPoint&) override {}
  void DrawResizeFeedback(int32_t, int32_t) override {}
  int32_t HitTest(const DsPoint&) override { return DS_HIT_NONE; }
  void Resize(int32_t, double, double) override {}

  // The display size gives the empty bounds their size on the first move.
  int32_t Create(const DsSize& size, int32_t pic_format, const uint8_t* data, uint32_t length, int32_t width,
                 int32_t height, const DsPoint& anchor);
  int32_t CreateFromResource(const DsSize& size, int16_t index);
  void LaserMoveTo(const DsPoint& point);
  void SaveScreen(int32_t surface_id);
  void RestoreSavedScreen(int32_t surface_id);
  // Frees the saved screen without drawing it (the whole surface is being
  // redrawn).
  void ReleaseSavedScreen();

  uint8_t* m_pSavedImage = nullptr;
  int32_t m_savedImageKind = 7;
  int32_t m_savedImageSize = 0;
  DsSize m_sizePointer{};
  struct {
    float position_x, position_y, width, height;
  } m_OldPos{};
  uint32_t m_docId = 0;
  uint32_t m_pageId = 0;

 private:
  float ZoomPercent() const;
};

#endif  // DATACONF_DOCFORMAT_DS_ANNOT_CUSTOMER_H

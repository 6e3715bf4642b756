// CDsAnnotationText (type 14): a string drawn in a font, size and colour in
// the annotation's bounds. Body: u16 font size, u32 colour, u16 length +
// font name (with its NUL), u16 length + text (with its NUL); a length of 0
// stands for no string. One thread at a time (the model's lock).
#ifndef DATACONF_DOCFORMAT_DS_ANNOT_TEXT_H
#define DATACONF_DOCFORMAT_DS_ANNOT_TEXT_H

#include <cstdint>

#include "dataconf/docformat/ds_annotation.h"

// The text record of the model's text operations.
struct AnnotTextInfo {
  DsRect* pRect;  // may be null
  const char* pText;
  const char* pFont;
  uint32_t color;
  uint16_t fontSize;
};

class CDsAnnotationText : public CDsAnnotation {
 public:
  CDsAnnotationText(CDsDoc* doc, CDsPage* page);
  ~CDsAnnotationText() override;

  void Read(CMufArchive* ar) override;
  void Write(CMufArchive* ar, int32_t flag) override;
  void Render(int32_t surface_id, int32_t flags) override;
  CDsDe* Clone() override;
  int32_t HitTest(const DsPoint& point) override;
  int32_t HitTestByRect(const DsRect& rect) override;
  int32_t HitTestByLine(const DsPoint& p1, const DsPoint& p2) override;

  // 1 when the info is complete (rectangle, text, font, non-zero size) and
  // taken, else 0.
  int32_t Create(const AnnotTextInfo* info);
  // 1 when taken; 0 (nothing changed) for null info, a size of 0 or a
  // string longer than 65535 bytes.
  int32_t Update(const AnnotTextInfo* info);
  // Pointers stay valid while the annotation lives and is not updated.
  void GetInfo(AnnotTextInfo* out);

  char* m_pString = nullptr;
  char* m_pFont = nullptr;
  uint32_t m_dwColor = 0;
  uint16_t m_wFontSize = 0;
};

// Received coordinates handed to the geometry predicates are clamped to
// +-2^28 page units first, so the predicates' differences stay in range.
DsPoint DsClampPoint(const DsPoint& p);
DsRect DsClampRect(const DsRect& r);
int32_t DsRectsTouchClamped(const DsRect& a, const DsRect& b);
// 1 when segment p1-p2 meets an edge of `r` (a segment wholly inside does
// not).
int32_t DsSegmentCrossesRectEdge(const DsRect& r, const DsPoint& p1, const DsPoint& p2);

#endif  // DATACONF_DOCFORMAT_DS_ANNOT_TEXT_H

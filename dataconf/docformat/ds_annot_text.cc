/*
 * Keeps a text annotation as two owned, NUL-terminated strings plus a size and colour, and moves
 * it between archive records, callers' info structs and the drawing surface. Create checks for a
 * complete info and hands it to Update, which swaps in private copies; GetInfo lends those same
 * buffers out again. Read and Write put the text body after the common record, and Clone is a
 * Write followed by a Read on a scratch archive. The hit tests limit coordinates before they reach
 * the geometry predicates, through helpers that are also visible outside this code.
 */
#include "dataconf/docformat/ds_annot_text.h"

#include <cstring>
#include <new>

#include "dataconf/docformat/ds_annot_kinds.h"
#include "dataconf/docformat/ds_archive_util.h"
#include "dataconf/docformat/ds_page.h"
#include "dataconf/drawsurface/draw_geometry.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// DS_ANNOT_FLAG_CANBESELECTED (0x10) plus DS_ANNOT_FLAG_MOVABLE (0x20).
constexpr uint16_t kTextFlags = 0x30;
constexpr size_t kTextMaxBytes = 65535;

// A NUL-terminated copy of `length` bytes (the stored NUL, if any, kept);
// null when out of memory.
char* CopyOf(const char* bytes, size_t length) {
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) return nullptr;
  if (length != 0) memcpy(copy, bytes, length);
  copy[length] = '\0';
  return copy;
}

// Reads one u16-length string; null (logged with `fail_text`) when out of
// memory. A cut record gives the bytes that are there.
char* ReadText16(CMufArchive* ar, const char* fail_text) {
  uint16_t length = 0;
  ar->ReadUInt16(&length);
  const uint32_t room = DsRemaining(ar);
  // The length comes from the record, so it is held to the bytes left in the archive: a length of
  // 10 with 4 bytes left takes 4 and allocates 5. A length of 0 gives an empty string, so null
  // from here means only that memory ran out.
  const uint32_t take = length < room ? length : room;
  char* text = new (std::nothrow) char[static_cast<size_t>(take) + 1];
  if (text == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << fail_text;
    // The bytes are passed over even without a buffer, so that the field behind this one is still
    // read from its right place.
    ar->Skip(take);
    return nullptr;
  }
  if (take != 0) ar->Read(text, take);
  // The terminator does not depend on the sender: a string that arrives with its own NUL ends up
  // with two, and one that was cut still ends.
  text[take] = '\0';
  return text;
}

void WriteText16(CMufArchive* ar, const char* text) {
  // A null string is a bare length of 0 with no bytes after it; ReadText16 turns that into an
  // empty string, not null.
  if (text == nullptr) {
    ar->WriteUInt16(0);
    return;
  }
  const uint16_t length = static_cast<uint16_t>(strlen(text) + 1);
  ar->WriteUInt16(length);
  ar->Write(text, length);
}

// Two coordinates within 2^28 of zero differ by at most 2^29 (536870912), which fits an int32_t. A
// coordinate of 2000000000 becomes 268435456. The limit is 64-bit, so the comparisons in
// ClampCoord are made in that width.
constexpr int64_t kTextSafeCoord = int64_t{1} << 28;
int32_t ClampCoord(int32_t v) {
  return static_cast<int32_t>(v > kTextSafeCoord ? kTextSafeCoord : (v < -kTextSafeCoord ? -kTextSafeCoord : v));
}

}  // namespace

DsPoint DsClampPoint(const DsPoint& p) { return {ClampCoord(p.x), ClampCoord(p.y)}; }
DsRect DsClampRect(const DsRect& r) {
  return {ClampCoord(r.left), ClampCoord(r.top), ClampCoord(r.right), ClampCoord(r.bottom)};
}
int32_t DsRectsTouchClamped(const DsRect& a, const DsRect& b) {
  const DsRect ca = DsClampRect(a);
  const DsRect cb = DsClampRect(b);
  return RectsTouch(&ca, &cb);
}

int32_t DsSegmentCrossesRectEdge(const DsRect& raw, const DsPoint& raw_p1, const DsPoint& raw_p2) {
  const DsRect r = DsClampRect(raw);
  const DsPoint p1 = DsClampPoint(raw_p1);
  const DsPoint p2 = DsClampPoint(raw_p2);
  const DsPoint tl{r.left, r.top};
  const DsPoint tr{r.right, r.top};
  const DsPoint br{r.right, r.bottom};
  const DsPoint bl{r.left, r.bottom};
  // Walks the four edges in turn and stops at the first that is met. For a rectangle 0,0,100,100
  // the segment (50,50)-(150,50) meets the right edge and gives 1, while (10,10)-(20,20) meets
  // none and gives 0.
  return SegmentsIntersect(p1, p2, tl, tr) != 0 || SegmentsIntersect(p1, p2, tr, br) != 0 ||
                 SegmentsIntersect(p1, p2, br, bl) != 0 || SegmentsIntersect(p1, p2, bl, tl) != 0
             ? 1
             : 0;
}

CDsAnnotationText::CDsAnnotationText(CDsDoc* doc, CDsPage* page) : CDsAnnotation(doc, page) {
  // Type and flags are set here for annotations made locally; Read replaces both with the words of
  // the record.
  m_dwAnnotType = DS_ANNOT_TEXT;
  m_wFlag = kTextFlags;
}

CDsAnnotationText::~CDsAnnotationText() {
  delete[] m_pString;
  delete[] m_pFont;
}

void CDsAnnotationText::Read(CMufArchive* ar) {
  ReadCommon(ar);
  // The body size in the element header counts from here, behind the common record, both in Read
  // and in Write.
  const uint32_t body_at = ar->GetPosition();
  uint16_t size = 0;
  uint32_t colour = 0;
  ar->ReadUInt16(&size);
  ar->ReadUInt32(&colour);
  m_wFontSize = size;
  m_dwColor = colour;
  delete[] m_pFont;
  m_pFont = ReadText16(ar, "m_pFont is null.");
  delete[] m_pString;
  m_pString = ReadText16(ar, "m_pString is null.");
  // Moves on by the stated body size rather than by what was parsed, so further fields at the end
  // of a body do not upset the next element.
  DsSkipToRecordEnd(ar, body_at, m_DeHeader.m_dwBodySize);
}

void CDsAnnotationText::Write(CMufArchive* ar, int32_t) {
  const uint32_t start = ar->GetPosition();
  WriteCommon(ar);
  const uint32_t body_at = ar->GetPosition();
  ar->WriteUInt16(m_wFontSize);
  ar->WriteUInt32(m_dwColor);
  WriteText16(ar, m_pFont);
  WriteText16(ar, m_pString);
  const uint32_t end = ar->GetPosition();
  // The body size is known only now, but it belongs to the header in front of the body. The common
  // record is therefore written a second time over the first, which works because it takes the
  // same number of bytes; the last Seek puts the position back behind the body for the next
  // element.
  m_DeHeader.m_dwBodySize = end - body_at;
  ar->Seek(static_cast<int32_t>(start), MUF_SEEK_BEGIN);
  WriteCommon(ar);
  ar->Seek(static_cast<int32_t>(end), MUF_SEEK_BEGIN);
}

CDsDe* CDsAnnotationText::Clone() {
  CDsAnnotationText* copy = new (std::nothrow) CDsAnnotationText(m_pDoc, m_pPage);
  if (copy == nullptr) return nullptr;
  CMufArchive scratch(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  Write(&scratch, 0);
  // Write leaves the position at the end of the record, so it has to go back to 0 before the copy
  // can read. State that is not in the record, such as the selection, starts at its default in the
  // copy.
  scratch.m_nPosition = 0;
  copy->Read(&scratch);
  return copy;
}

int32_t CDsAnnotationText::Create(const AnnotTextInfo* info) {
  // Stricter than Update, where a null rectangle, text or font means "keep the present one"; a new
  // annotation has nothing to keep.
  if (info == nullptr || info->pRect == nullptr || info->pText == nullptr || info->pFont == nullptr ||
      info->fontSize == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotationText::Create()... param error";
    return 0;
  }
  return Update(info);
}

int32_t CDsAnnotationText::Update(const AnnotTextInfo* info) {
  if (info == nullptr) return 0;
  const bool too_long = (info->pText != nullptr && strlen(info->pText) > kTextMaxBytes) ||
                        (info->pFont != nullptr && strlen(info->pFont) > kTextMaxBytes);
  if (too_long || info->fontSize == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsAnnotationText::Update()... string too long";
    return 0;
  }
  // Copies first, so a failure changes nothing.
  char* font = nullptr;
  char* text = nullptr;
  // The annotation's own pointer, as handed out by GetInfo, counts as unchanged. A caller can thus
  // get the info, alter the colour and pass it back without the strings being copied.
  if (info->pFont != nullptr && info->pFont != m_pFont) {
    font = CopyOf(info->pFont, strlen(info->pFont));
    if (font == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pFont is null.";
      return 0;
    }
  }
  if (info->pText != nullptr && info->pText != m_pString) {
    text = CopyOf(info->pText, strlen(info->pText));
    if (text == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pString is null.";
      // The font copy is not stored in the annotation yet, so it must be freed here or it would
      // leak.
      delete[] font;
      return 0;
    }
  }
  // Nothing from here on can fail, so the old strings may be freed as the new ones are taken over.
  m_wFontSize = info->fontSize;
  m_dwColor = info->color;
  if (info->pRect != nullptr) SetBoundsRect(info->pRect);
  if (font != nullptr) {
    delete[] m_pFont;
    m_pFont = font;
  }
  if (text != nullptr) {
    delete[] m_pString;
    m_pString = text;
  }
  return 1;
}

void CDsAnnotationText::GetInfo(AnnotTextInfo* out) {
  if (out == nullptr) return;
  // Points at the member itself, not at a copy: later moves show through it, and writing through
  // it changes the bounds.
  out->pRect = &m_rcBounds;
  out->pText = m_pString;
  out->pFont = m_pFont;
  out->color = m_dwColor;
  out->fontSize = m_wFontSize;
}

void CDsAnnotationText::Render(int32_t surface_id, int32_t flags) {
  if (m_wFontSize == 0 || m_pString == nullptr || m_pPage == nullptr) return;
  if (m_bInvisible) {
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsAnnotationText::Render  this anno is invisible";
    return;
  }
  const DsRect& r = m_rcBounds;
  const float x = static_cast<float>(r.left);
  const float y = static_cast<float>(r.top);
  // Widened before subtracting, because bounds from a record can be far apart: -2000000000 to
  // 2000000000 is 4000000000, too much for 32 bits.
  const float w = static_cast<float>(static_cast<int64_t>(r.right) - r.left);
  const float h = static_cast<float>(static_cast<int64_t>(r.bottom) - r.top);
  if (basedOnAnnoUserNo != 0) {
    // An owner-name label: its text goes into the box its rectangle just
    // drew.
    drawText(surface_id, m_dwColor, m_wFontSize, 0, m_pString, x, y, w, h);
  } else {
    // A text annotation: at its own place, whatever label was drawn last
    // in this process (the labels' box would put it elsewhere at each
    // participant).
    drawTextInRect(surface_id, m_dwColor, m_wFontSize, m_pString, x, y, w, h);
  }
  if (m_bSelected && m_pPage->IsMulSelected()) DsDrawMultiSelectFrame(surface_id, x, y, w, h);
  DsRenderSelection(this, surface_id, flags);
}

int32_t CDsAnnotationText::HitTest(const DsPoint& point) {
  // A record can bring a flag word without this bit; such an annotation answers no hit at all, not
  // even for its corners or buttons.
  if ((m_wFlag & DS_ANNOT_FLAG_CANBESELECTED) == 0) return DS_HIT_NONE;
  return CDsAnnotation::HitTest(point);
}

int32_t CDsAnnotationText::HitTestByRect(const DsRect& rect) { return DsRectsTouchClamped(m_rcBounds, rect); }

int32_t CDsAnnotationText::HitTestByLine(const DsPoint& p1, const DsPoint& p2) {
  return DsSegmentCrossesRectEdge(m_rcBounds, p1, p2);
}

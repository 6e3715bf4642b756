// The user's own laser pointer, text annotations, the default pens and
// brush new drawings take, and the summary of one annotation.
#include <algorithm>
#include <ctime>
#include <new>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_text.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// The range is inclusive, so 1000, 1001 and 1002 pass. It is tested only for pictures the caller
// supplies, not for those taken from a resource.
constexpr int32_t kPicFormatFirst = 1000;
constexpr int32_t kPicFormatLast = 1002;
constexpr int32_t kDrawingPenType = 1;
constexpr int32_t kHighlightPenType = 2;
constexpr int32_t kMaxWidthLevel = 4;
constexpr int32_t kMaxBrushStyle = 4;
constexpr uint32_t kLaserClockMask = 0x00FFFFFF;

const char* AnnotsBoolText(bool value) { return value ? "true" : "false"; }

// Going through uint32_t keeps the 32 bits as they are and then reads them as signed. For
// 0x00000003FFFFFFFF, Low32 gives -1 and High32 gives 3.
int32_t Low32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t High32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v >> 32)); }

}  // namespace

// --- Reports -------------------------------------------------------------------

// What a report needs, taken under m_csFormat; the report itself is made
// after the lock is released, since the receiver (the component above)
// takes locks of its own that its other callers hold while calling in.
CDsFormat::AnnotReport CDsFormat::TakeAnnotReport(uint32_t id) const {
  AnnotReport report;
  report.callback = m_pFormatCB;
  report.sharer = m_sharerUserNo;
  report.id = id;
  return report;
}

// --- Laser pointer --------------------------------------------------------------

CDsAnnotation* CDsFormat::OwnLaserPointer() {
  // The list can hold pointers of other users too, so the own one is recognised by its creator id.
  // Callers hold m_csFormat, both for the walk and for as long as they use the returned pointer,
  // since LaserPointerStop may release it.
  for (CDsAnnotation* laser : m_pLaserPointers) {
    if (laser != nullptr && laser->m_CreatorID == m_myUserId) return laser;
  }
  return nullptr;
}

// Checks the arguments before taking the lock, then builds the pointer, lists it and gives it an
// id under the lock, and reports it after the lock is released. A user has at most one laser
// pointer; a second call gets DS_ERR_LASER_EXISTS until LaserPointerStop has run.
uint32_t CDsFormat::LaserPointerCreate(DsSize size, bool bLocal, uint16_t localIndex, int32_t picFormat,
                                       const uint8_t* pData, int32_t dataLen, int32_t width, int32_t height,
                                       DsPoint anchor) {
  // With bLocal set, the format and the picture data are not looked at, so null data is fine
  // there.
  if (!bLocal && (picFormat < kPicFormatFirst || picFormat > kPicFormatLast || pData == nullptr || dataLen <= 0)) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::LaserPointerCreate()... NOT SUPPORT picFormat : " << picFormat
                         << ", pData = " << reinterpret_cast<uintptr_t>(pData) << ", dataLen = " << dataLen;
    return DS_ERR_BAD_ARGUMENT;
  }
  // An index with no resource, or with an empty one, is turned down here before anything is
  // allocated.
  if (bLocal) {
    std::shared_ptr<const DsResource> resource = DsGetResource(localIndex);
    if (resource == nullptr || resource->data.empty()) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::LaserPointerCreate()... bLocal = true NOT EXIST localIndex : "
                           << localIndex;
      return DS_ERR_BAD_ARGUMENT;
    }
  }
  AnnotReport report;
  {
    MC_Lock_Guard hold(m_csFormat);
    // This test and the push_back below share one hold of the lock, so two threads creating at
    // once cannot both add a pointer.
    if (OwnLaserPointer() != nullptr) return DS_ERR_LASER_EXISTS;
    CDsAnnotLaserPointer* laser = new (std::nothrow) CDsAnnotLaserPointer(m_pCurDoc, m_pCurPage, m_myUserId);
    if (laser == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pLaser is null.";
      return DS_ERR_NO_MEMORY;
    }
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::LaserPointerCreate()... bLocal  : " << AnnotsBoolText(bLocal);
    const int32_t taken =
        bLocal ? laser->CreateFromResource(size, static_cast<int16_t>(localIndex))
               : laser->Create(size, picFormat, pData, static_cast<uint32_t>(dataLen), width, height, anchor);
    // Zero means the picture was not taken. The object is not in the list yet, so releasing it is
    // all the cleanup needed.
    if (taken == 0) {
      laser->Release();
      return DS_ERR_INVALID;
    }
    // From here the list keeps the reference made by new; LaserPointerStop gives it up again.
    m_pLaserPointers.push_back(laser);
    // The kind in the top byte, the process clock below it; the clock is cut
    // to its 24 bits, so past 16.7 s of processor time it does not spill into
    // the kind.
    const uint32_t id = (static_cast<uint32_t>(laser->GetDeKind()) << 24) |
                        (static_cast<uint32_t>(std::clock()) & kLaserClockMask);
    laser->SetDeID(id);
    report = TakeAnnotReport(id);
  }
  // Laser pointers are reported with document and page 0, unlike texts, which carry their real
  // ids.
  if (report.callback != nullptr) report.callback->OnNewAnnot(report.sharer, 0, 0, &report.id, 1);
  return DS_OK;
}

uint32_t CDsFormat::LaserPointerMove(DsPoint point) {
  AnnotReport report;
  {
    MC_Lock_Guard hold(m_csFormat);
    // dynamic_cast of a null pointer yields null, so the one test below covers both a missing
    // pointer and an object of another class.
    CDsAnnotLaserPointer* laser = dynamic_cast<CDsAnnotLaserPointer*>(OwnLaserPointer());
    if (laser == nullptr) return DS_ERR_NO_DE;
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::LaserPointerMove()  pt.x = " << point.x << " pt.y =" << point.y;
    laser->LaserMoveTo(point);
    report = TakeAnnotReport(laser->GetDeID());
    // A delayed draw holds back only the painting; the new position is stored and reported all the
    // same.
    if (!m_bDelayDraw) UpdateSurface(m_pCurDoc, m_pCurPage, laser, false, true);
  }
  if (report.callback != nullptr) report.callback->OnAnnotsEdit(report.sharer, 0, 0, &report.id, 1, 1);
  return DS_OK;
}

uint32_t CDsFormat::LaserPointerStop() {
  AnnotReport report;
  // These are filled under the lock and used after it, so the receiver gets the document, page and
  // size as they stood when the pointer was removed, even if another thread changes them
  // meanwhile.
  bool notify_surface = false;
  uint32_t surface_doc = 0, surface_page = 0;
  int32_t surface_width = 0, surface_height = 0;
  {
    MC_Lock_Guard hold(m_csFormat);
    CDsAnnotation* laser = OwnLaserPointer();
    if (laser == nullptr) return DS_ERR_NO_DE;
    const bool draw = !m_bDelayDraw;
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::LaserPointerStop()... m_bDelayDraw  : " << AnnotsBoolText(!draw);
    // The restore runs while the pointer is still listed, and the redraw further down only once it
    // has left the list. Keep that order when changing this block.
    if (draw) RestoreUnderLaserPointers();
    // find cannot come back with end() here, which erase would not accept: the pointer came from
    // this same list under the same lock.
    m_pLaserPointers.erase(std::find(m_pLaserPointers.begin(), m_pLaserPointers.end(), laser));
    // The id has to be read before Release, which may destroy the object.
    report = TakeAnnotReport(laser->GetDeID());
    laser->Release();
    if (draw) RedrawLaserPointers();
    notify_surface = draw && m_surfaceId >= 1;
    surface_doc = m_pCurDoc != nullptr ? m_pCurDoc->GetDocID() : 0;
    surface_page = m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0;
    surface_width = m_surfaceWidth;
    surface_height = m_surfaceHeight;
  }
  // Without a receiver the removal still counts as done. With one, the deletion is reported first
  // and the changed surface after it.
  if (report.callback == nullptr) return DS_OK;
  report.callback->OnAnnotsDelete(report.sharer, 0, 0, &report.id, 1);
  if (notify_surface) {
    report.callback->OnSurfaceDataNotify(surface_doc, surface_page, nullptr, surface_width, surface_height, 0);
  }
  return DS_OK;
}

// --- Texts -------------------------------------------------------------------------------

uint32_t CDsFormat::AnnotTextCreate(uint32_t docId, uint32_t pageId, const AnnotTextInfo* info, uint32_t* annotId) {
  // A new text needs a rectangle, a string and a font size other than zero. AnnotTextUpdate checks
  // only info itself and leaves the fields to the text's own Update.
  if (info == nullptr || info->pRect == nullptr || info->pText == nullptr || info->fontSize == 0) {
    return DS_ERR_BAD_ARGUMENT;
  }
  AnnotReport report;
  {
    MC_Lock_Guard hold(m_csFormat);
    uint32_t code = DS_OK;
    // On failure the reason is left in code, which is then returned to the caller unchanged.
    CDsPage* page = GetPageById(docId, pageId, &code);
    if (page == nullptr) return code;
    CDsAnnotationText* text = new (std::nothrow) CDsAnnotationText(page->m_pDoc, page);
    if (text == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pAnnot is null.";
      return DS_ERR_NO_MEMORY;
    }
    // Until AddAnnot the page does not know the text, so a failed Create is undone by Release
    // alone.
    if (text->Create(info) == 0) {
      text->Release();
      return DS_ERR_INVALID;
    }
    page->AddAnnot(text, false);
    const uint32_t id = text->GetDeID();
    // annotId is optional. It is written before OnNewAnnot goes out, so the caller's variable
    // already holds the id when the receiver runs.
    if (annotId != nullptr) *annotId = id;
    if (!m_bDelayDraw) UpdateSurface(page->m_pDoc, page, text, false, true);
    report = TakeAnnotReport(id);
  }
  if (report.callback != nullptr) report.callback->OnNewAnnot(report.sharer, docId, pageId, &report.id, 1);
  return DS_OK;
}

uint32_t CDsFormat::AnnotTextUpdate(uint32_t docId, uint32_t pageId, uint32_t annotId, const AnnotTextInfo* info,
                                    bool bDelayDraw) {
  if (info == nullptr) return DS_ERR_BAD_ARGUMENT;
  AnnotReport report;
  {
    MC_Lock_Guard hold(m_csFormat);
    uint32_t code = DS_OK;
    CDsPage* page = GetPageById(docId, pageId, &code);
    if (page == nullptr) return code;
    // An id that belongs to an annotation of another kind fails the cast and is answered with
    // DS_ERR_NO_DE, just like an unknown id.
    CDsAnnotationText* text = dynamic_cast<CDsAnnotationText*>(GetAnnotById(page, annotId));
    if (text == nullptr) return DS_ERR_NO_DE;
    if (text->Update(info) == 0) return DS_ERR_INVALID;
    // Nothing is painted here, in contrast to AnnotTextCreate; the change only marks the page
    // picture as out of date.
    InvalidatePagePicture();
    // The flag is only ever switched on here: passing false leaves an earlier true in place. While
    // it is set, LaserPointerMove, LaserPointerStop and AnnotTextCreate skip their drawing.
    if (bDelayDraw) {
      MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::AnnotTextUpdate()... set m_bDelayDraw true...";
      m_bDelayDraw = true;
    }
    report = TakeAnnotReport(annotId);
  }
  if (report.callback != nullptr) report.callback->OnAnnotsEdit(report.sharer, docId, pageId, &report.id, 1, 0);
  return DS_OK;
}

uint32_t CDsFormat::AnnotTextGetInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, AnnotTextInfo* info) {
  if (info == nullptr) return DS_ERR_BAD_ARGUMENT;
  // No callback is made in the two query methods, so the lock can be held until they return.
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsAnnotationText* text = dynamic_cast<CDsAnnotationText*>(GetAnnotById(page, annotId));
  if (text == nullptr) return DS_ERR_NO_DE;
  text->GetInfo(info);
  return DS_OK;
}

uint32_t CDsFormat::GetAnnotInfo(uint32_t docId, uint32_t pageId, uint32_t annotId, DsAnnotInfo* info) {
  if (info == nullptr) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsAnnotation* annot = GetAnnotById(page, annotId);
  if (annot == nullptr) return DS_ERR_NO_DE;
  annot->GetBoundsRect(&info->bounds);
  // The two halves of one value are split: 0x00020005 gives type 5 and subType 2.
  info->type = static_cast<uint16_t>(annot->GetAnnotType() & 0xFFFF);
  info->subType = static_cast<uint16_t>(annot->GetAnnotType() >> 16);
  info->ownerUserNo = static_cast<uint32_t>(annot->GetUserNo());
  info->flag = annot->GetFlag();
  return DS_OK;
}

// --- Default pens and brush ---------------------------------------------------------------

uint32_t CDsFormat::SetPen(int32_t penType, uint64_t styleColor, uint64_t widthLevel, DsPenInfo* old) {
  // Each 64-bit argument carries two values, the first-named in the low half. A styleColor of
  // 0x00FF000000000001 means style 1 and colour 0x00FF0000.
  const int32_t style = Low32(styleColor);
  const uint32_t colour = static_cast<uint32_t>(High32(styleColor));
  const int32_t width = Low32(widthLevel);
  const int32_t level = High32(widthLevel);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPen...   penType = " << penType << "newPen.width = " << width
                      << ", newPen.width_level = " << level;
  MC_Lock_Guard hold(m_csFormat);
  CDsDrawingPen* pen = penType == kDrawingPenType    ? m_defaultPen
                       : penType == kHighlightPenType ? m_defaultHighlightPen
                                                      : nullptr;
  if (pen == nullptr) return DS_ERR_INVALID;
  // The old values must be copied out before the assignments below overwrite them.
  if (old != nullptr) *old = DsPenInfo{pen->m_Style, pen->m_Color, pen->m_Width};
  pen->m_Color = colour;
  // A width below 1 keeps the present width.
  if (width >= 1) pen->m_Width = width;
  pen->m_Style = style;
  if (penType == kDrawingPenType) {
    // Only levels 1 to 4 are stored. With any other value the pen keeps its level, and the lookup
    // below uses that one. The highlight pen takes no level at all.
    if (level >= 1 && level <= kMaxWidthLevel) pen->m_iWidthLevel = level;
    if (m_pCurDoc == nullptr || m_pCurPage == nullptr) return DS_ERR_INVALID;
    const int32_t by_level =
        GetPenWidth(m_pCurDoc->GetDocID(), m_pCurPage->m_PageHeader.m_dwPageID, pen->m_iWidthLevel);
    // A width found for the level wins over the one passed in: with width 7 and a lookup result of
    // 12 the pen ends at 12. A result of 0 leaves the width as set above.
    if (by_level != 0) pen->m_Width = by_level;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "=== CDsFormat::SetPen()...   Set Pen Info, Color:" << pen->m_Color
                      << ", Width:" << pen->m_Width << ", WidthLevel:" << pen->m_iWidthLevel
                      << ", Style:" << pen->m_Style;
  return DS_OK;
}

uint32_t CDsFormat::SetBrush(uint64_t styleColor, DsBrushInfo* old) {
  const int32_t style = Low32(styleColor);
  MC_Lock_Guard hold(m_csFormat);
  // The range is tested on the full 32-bit value because the style is stored in 8 bits; 256 would
  // otherwise be cut to 0 and pass as a valid style. A refused call leaves both the brush and *old
  // untouched.
  if (m_defaultBrush == nullptr || style < 0 || style > kMaxBrushStyle) return DS_ERR_INVALID;
  if (old != nullptr) *old = DsBrushInfo{m_defaultBrush->m_Style, m_defaultBrush->m_Color};
  m_defaultBrush->m_Color = static_cast<uint32_t>(High32(styleColor));
  m_defaultBrush->m_Style = static_cast<uint8_t>(style);
  return DS_OK;
}

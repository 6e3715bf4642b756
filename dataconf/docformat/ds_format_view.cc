// The current page of the model: choosing and reporting it, its zoom, its
// drawing (at once or at the next tick of the redraw timer), the laser
// pointers and the working set over it, surface access and pen widths.
#include <algorithm>
#include <new>
#include <vector>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"

namespace {

// Keeps m_pCurDoc and m_pCurPage as the one page that is drawn, and changes them together under
// m_csFormat. A switch drops the working set of the old page, sets the zoom for the new one, moves
// the user's own laser pointer over and asks for a redraw; that order matters, because each step
// reads the current page. UpdateSurface then draws in layers: page, selection line, working set
// and laser pointers on top. A full pass redraws all of them, a partial pass adds one element to
// what is already there. Surface users are told afterwards through NotifySurface.
constexpr uint16_t kZoomFitPage = 2;
constexpr uint16_t kZoomFitWidth = 3;
constexpr float kReferenceLong = 1920.0f;
constexpr float kReferenceShort = 1080.0f;
constexpr uint32_t kAnnotTypeMask = 0xFFFF;

const char* ViewBoolText(bool value) { return value ? "true" : "false"; }

// Calls `visit` for every element of the page's annotation tables in order.
template <typename Visit>
void ForEachAnnotElement(CDsPage* page, Visit visit) {
  // The tables are walked by index while they are live, so visit must not add or remove elements.
  // Callers that need to act on them collect the ids first and work on the list afterwards.
  for (int32_t t = 0; t < page->m_AnnotDets.TableCount(); ++t) {
    CDsDet* table = page->m_AnnotDets.Table(t);
    if (table == nullptr) continue;
    for (int32_t i = 0; i < table->Count(); ++i) {
      CDsDe* element = table->At(i);
      if (element != nullptr) visit(element);
    }
  }
}

bool IsLaserPointer(CDsDe* element) {
  // The kind has to be tested before the static_cast, which would otherwise treat a page body as
  // an annotation.
  if (element->GetDeKind() != DS_DE_KIND_ANNOTATION) return false;
  // Only the low 16 bits hold the type, so bits set above them don't hide a laser pointer.
  return (static_cast<CDsAnnotation*>(element)->GetAnnotType() & kAnnotTypeMask) == DS_ANNOT_LASERPOINTER;
}

}  // namespace

// Only sets flags and takes no lock, so it can be called with m_csFormat held or not, and many
// requests before a tick cost one drawing.
void CDsFormat::RedrawCurrentPage() {
  m_bRedrawPending = true;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::RedrawCurrentPage()... set m_bDelayDraw true...";
  m_bDelayDraw = true;
}

void CDsFormat::AnnoNameInvisibleCheck() {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pCurPage == nullptr) return;
  const uint32_t now = get_tick_count();
  ForEachAnnotElement(m_pCurPage, [&](CDsDe* element) {
    // 0 means that no display time is running for this element.
    if (element->m_dwNameShowTime == 0) return;
    // Unsigned subtraction stays right when the tick counter wraps: shown at 0xFFFFFFF0 and
    // checked at 0x10 gives 0x20, or 32 ticks. The + 1 hides the element only after more than
    // DS_LABEL_SHOW_MS has passed.
    if (now - element->m_dwNameShowTime < DS_LABEL_SHOW_MS + 1) return;
    // Resetting the time makes this happen once; the next check skips the element.
    element->m_dwNameShowTime = 0;
    element->m_bInvisible = true;
    InvalidatePagePicture();
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::Invisible anno name show time over";
    m_bDelayDraw = true;
  });
}

void CDsFormat::NotifySurface(uint32_t docId, uint32_t pageId) {
  if (m_pFormatCB != nullptr) {
    // Passes a null data pointer with the surface size, so the receiver learns that there is
    // something new but gets no pixels here.
    m_pFormatCB->OnSurfaceDataNotify(docId, pageId, nullptr, m_surfaceWidth, m_surfaceHeight, 0);
  }
}

// Draws the feedback of an edit in progress. With zero_offset only annotations still being created
// are drawn; move and resize feedback is left to the second call, so UpdateSurface can call it
// before and after drawing an element.
void CDsFormat::DrawWorkingSet(bool zero_offset) {
  CDsCollection* annots = m_workingSet.workingAnnots;
  if (annots == nullptr || annots->GetCount() == 0 || m_pCurPage == nullptr) return;
  // A working set belongs to the page it was begun on and must not appear over another one.
  if (m_workingSet.pDoc != m_pCurDoc || m_workingSet.pPage != m_pCurPage) return;
  // The target is the surface id kept in editParam, not m_surfaceId.
  const int32_t surface = static_cast<int32_t>(m_workingSet.editParam);
  if (m_workingSet.bOwnCopies) {
    // An annotation being created draws itself.
    for (int32_t i = 0; i < annots->GetCount(); ++i) {
      CDsAnnotation* annot = static_cast<CDsAnnotation*>(annots->GetAt(i));
      if (annot != nullptr) annot->Render(surface, 0);
    }
    return;
  }
  if (zero_offset) return;
  if (m_workingSet.editType == 1 || m_workingSet.editType == 8) {
    // Distance from where the drag began: start (100, 50) and current (130, 40) give (30, -10).
    // Every annotation of the set gets the same offset, so they move together.
    const DsPoint offset{m_workingSet.curPt.x - m_workingSet.startPt.x, m_workingSet.curPt.y - m_workingSet.startPt.y};
    for (int32_t i = 0; i < annots->GetCount(); ++i) {
      CDsAnnotation* annot = static_cast<CDsAnnotation*>(annots->GetAt(i));
      if (annot != nullptr) annot->DrawMoveFeedback(surface, offset);
    }
  } else if (m_workingSet.pWorkingAnnot != nullptr) {
    m_workingSet.pWorkingAnnot->DrawResizeFeedback(surface, static_cast<int32_t>(m_workingSet.editType));
  }
}

void CDsFormat::UpdateSurface(CDsDoc* doc, CDsPage* page, CDsDe* element, bool full, bool notify) {
  MC_Lock_Guard hold(m_csFormat);
  // Refused calls return before m_bRedrawPending is cleared, so the owed drawing isn't forgotten.
  if (m_pCurDoc == nullptr || m_surfaceId <= 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::UpdateSurface()... m_pCurDoc or m_surfaceId error, m_pCurDoc: "
                         << reinterpret_cast<uintptr_t>(m_pCurDoc) << " m_surfaceId: " << m_surfaceId;
    return;
  }
  if (doc != m_pCurDoc || page != m_pCurPage) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::UpdateSurface()... not current, m_pCurDoc: "
                         << reinterpret_cast<uintptr_t>(m_pCurDoc) << " pDoc: " << ViewBoolText(doc == m_pCurDoc)
                         << " m_pCurPage: " << ViewBoolText(page == m_pCurPage);
    return;
  }
  m_bRedrawPending = false;
  const uint32_t docId = m_pCurDoc->GetDocID();
  // A document can be current without a page. The surface is then cleared to the model's own
  // colour, so the last page doesn't stay visible.
  if (m_pCurPage == nullptr) {
    InvalidatePagePicture();
    clearSurface(m_surfaceId, m_bgColor);
    if (notify) NotifySurface(docId, 0);
    return;
  }
  const uint32_t pageId = m_pCurPage->m_PageHeader.m_dwPageID;
  if (full) {
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::UpdateSurface()... m_pSelectLine = "
                         << reinterpret_cast<uintptr_t>(m_pSelectLine);
    m_pagePicture.Draw(m_pCurPage, m_surfaceId);
    // Called when the page is on the surface but the selection line and feedback aren't, so those
    // passing marks are not there yet.
    if (m_workingSet.bDoubleBuffer) createDBuffer(m_surfaceId);
    if (m_pSelectLine != nullptr) m_pSelectLine->Render(m_surfaceId, 0);
    DrawWorkingSet(false);
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::UpdateSurface()...m_pLaserPointers.size() = "
                         << m_pLaserPointers.size();
    for (CDsAnnotation* laser : m_pLaserPointers) {
      if (laser == nullptr) continue;
      // Pointers that belong to another page stay in the list but aren't drawn here.
      if (laser->GetDoc() == m_pCurDoc && laser->GetPage() == m_pCurPage) laser->Render(m_surfaceId, 0);
    }
    if (notify) NotifySurface(docId, pageId);
    return;
  }
  // A partial pass has nothing to add without an element, and it returns without a notification.
  if (element == nullptr) return;
  DrawWorkingSet(true);
  if (m_workingSet.bDoubleBuffer) createDBuffer(m_surfaceId);
  // Laser pointers are drawn by the loop below, so drawing one here would paint it twice. They
  // also stay off the record surface, which takes lasting content only.
  if (!IsLaserPointer(element)) {
    element->Render(m_surfaceId, 0);
    // Taken inside m_csFormat, the same order as in OnSaveAsPic; the reverse order could deadlock.
    MC_Lock_Guard hold_record(m_csRecordSurface);
    if (m_recordSurfaceId > 0) element->Render(m_recordSurfaceId, 0);
  }
  DrawWorkingSet(false);
  for (CDsAnnotation* laser : m_pLaserPointers) {
    if (laser != nullptr && laser->GetPage() == m_pCurPage) laser->Render(m_surfaceId, 0);
  }
  if (notify) NotifySurface(docId, pageId);
}

// Works out the zoom for a surface of the given size. A page with its own zoom overrides the
// document's. On 800 x 600 with a frame of 1000 x 1500, the width gives 80 and the height 40: fit
// to width answers 80, fit to page takes the smaller, 40, so that nothing is cut off. Other types
// answer the stored percent.
float CDsFormat::GetPageZoomPercent(CDsDoc* doc, CDsPage* page, int32_t width, int32_t height) {
  if (doc == nullptr || page == nullptr) return 100.0f;
  uint16_t type = doc->m_zoomType;
  float percent = doc->m_zoomPercent;
  if (page->m_bZoomSet) {
    uint16_t page_percent = 0;
    page->GetPageZoomInfo(&type, &page_percent);
    percent = page_percent;
  }
  float result = percent;
  const DsSize frame = page->m_PageHeader.m_sizePageFrame;
  // A frame without a size would mean a division by zero, so the stored percent stands even for
  // the two fitting types.
  if (frame.cx != 0 && frame.cy != 0) {
    const float by_width = static_cast<float>(width) * 100.0f / static_cast<float>(frame.cx);
    const float by_height = static_cast<float>(height) * 100.0f / static_cast<float>(frame.cy);
    if (type == kZoomFitWidth) {
      result = by_width;
    } else if (type == kZoomFitPage) {
      result = std::min(by_height, by_width);
    }
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "CDsFormat::GetPageZoomPercent() zoomType = " << type
                           << ", m_surfaceWidth = " << m_surfaceWidth << ", m_surfaceHeight = " << m_surfaceHeight
                           << ", ret = " << result;
  MC_LOG_OPER(MC_LOG_INFO) << "[TC_DS]" << "pPage->m_PageHeader.m_sizePageFrame.cx:  " << frame.cx
                           << ", pPage->m_PageHeader.m_sizePageFrame.cy: " << frame.cy;
  return result;
}

// Has to run after m_pCurDoc, m_pCurPage and the surface size are set, since it reads all of them.
// Without a page the surface goes to 100 percent.
void CDsFormat::SetZoomForCurPage() {
  const float zoom = GetPageZoomPercent(m_pCurDoc, m_pCurPage, m_surfaceWidth, m_surfaceHeight);
  if (m_pCurPage != nullptr) m_pCurPage->m_zoomPercent = zoom;
  // The kept picture was drawn at the old zoom.
  InvalidatePagePicture();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetZoomForCurPage...setZoomPercent = " << zoom;
  (void)setZoomPercent(m_surfaceId, zoom);
}

// Leaves the page's m_zoomPercent and the kept picture alone, because those belong to the display
// surface, whose size may differ.
void CDsFormat::SetRecordSurfaceZoomForCurPage() {
  const float zoom = GetPageZoomPercent(m_pCurDoc, m_pCurPage, m_recordSurfaceWidth, m_recordSurfaceHeight);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetRecordSurfaceZoomForCurPage...setZoomPercent = " << zoom;
  MC_Lock_Guard hold(m_csRecordSurface);
  if (m_recordSurfaceId != 0) (void)setZoomPercent(m_recordSurfaceId, zoom);
}

void CDsFormat::MoveOwnLaserPointer() {
  if (m_pFormatCB == nullptr) return;
  for (CDsAnnotation* laser : m_pLaserPointers) {
    // Other users' pointers stay on the page where they were put.
    if (laser == nullptr || laser->m_CreatorID != m_myUserId) continue;
    // UpdateSurface draws a pointer only if its page is the current one, so without this move the
    // user's own pointer would vanish on each page change.
    laser->m_pDoc = m_pCurDoc;
    laser->SetPage(m_pCurPage);
    const uint32_t id = laser->GetDeID();
    m_pFormatCB->OnAnnotsEdit(m_sharerUserNo, 0, 0, &id, 1, 1);
    return;
  }
}

uint32_t CDsFormat::SetCurrentPage(uint32_t docId, uint32_t pageId) {
  // Locked by hand because the lock must be given back before the last callback. Each early return
  // therefore needs its own unlock.
  m_csFormat.lock();
  m_curDocId = docId;
  m_curPageId = pageId;
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetCurrentPage()... doc is not exist, docId = " << docId;
    m_csFormat.unlock();
    return DS_ERR_NO_DOC;
  }
  // May be null for an unknown page id. This is accepted: the document becomes current without a
  // page, whereas SetCurrentPageInMultiPage refuses it.
  CDsPage* page = doc->GetPageById(pageId);
  if (doc == m_pCurDoc && page == m_pCurPage) {
    if (m_pFormatCB != nullptr) m_pFormatCB->OnCurrentPageChange(docId, pageId);
    // The page is the same, so its picture is still on the surface. Drawing is needed only if one
    // is owed; otherwise a notification is enough to have it shown again.
    if (m_bRedrawPending) {
      RedrawCurrentPage();
    } else {
      NotifySurface(m_pCurDoc->GetDocID(), m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0);
    }
    m_csFormat.unlock();
    return DS_OK;
  }
  // Must come before the pointers change, since it compares the working set with the page being
  // left.
  if (m_workingSet.pDoc == m_pCurDoc && m_workingSet.pPage == m_pCurPage) DiscardWorkingSet();
  m_pCurDoc = doc;
  m_pCurPage = page;
  InvalidatePagePicture();
  SetZoomForCurPage();
  MoveOwnLaserPointer();
  m_csFormat.unlock();
  // Outside the lock, so the receiver can call the model from any thread without waiting on this
  // one.
  if (m_pFormatCB != nullptr) m_pFormatCB->OnCurrentPageChange(docId, pageId);
  RedrawCurrentPage();
  return DS_OK;
}

uint32_t CDsFormat::SetCurrentPageInMultiPage(uint32_t docId, uint32_t pageId) {
  m_csFormat.lock();
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetCurrentPageInMultiPage()... doc is not exist, docId = "
                         << docId;
    m_csFormat.unlock();
    return DS_ERR_NO_DOC;
  }
  CDsPage* page = doc->GetPageById(pageId);
  // Checked before anything changes, so a refused call leaves the current page and its working set
  // as they were.
  if (page == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetCurrentPageInMultiPage()... page is not exist, pageId = "
                         << pageId;
    m_csFormat.unlock();
    return DS_ERR_NO_PAGE;
  }
  if (doc == m_pCurDoc && page == m_pCurPage) {
    if (m_pFormatCB != nullptr) m_pFormatCB->OnCurrentPageChange(docId, pageId);
    if (m_bRedrawPending) {
      RedrawCurrentPage();
    } else {
      NotifySurface(m_pCurDoc->GetDocID(), m_pCurPage->m_PageHeader.m_dwPageID);
    }
    m_csFormat.unlock();
    return DS_OK;
  }
  (void)ManageAnnotsOnCurrentPage(docId, pageId, 0);
  // The ManageAnnotsOnCurrentPage call before this one, with mode 0, still sees the old page; the
  // one with mode 1 comes after the switch and sees the new one. Swapping either with the
  // assignments would report the wrong annotations.
  if (m_workingSet.pDoc == m_pCurDoc && m_workingSet.pPage == m_pCurPage) DiscardWorkingSet();
  m_pCurDoc = doc;
  m_pCurPage = page;
  InvalidatePagePicture();
  (void)ManageAnnotsOnCurrentPage(docId, pageId, 1);
  SetZoomForCurPage();
  MoveOwnLaserPointer();
  m_csFormat.unlock();
  if (m_pFormatCB != nullptr) m_pFormatCB->OnCurrentPageChange(docId, pageId);
  RedrawCurrentPage();
  return DS_OK;
}

// Walks m_pCurPage whatever the two ids say; they are only handed on to the callback. Mode 0
// reports the elements as deleted, mode 1 as new, and other modes report nothing. The model itself
// loses no element.
uint32_t CDsFormat::ManageAnnotsOnCurrentPage(uint32_t docId, uint32_t pageId, int32_t mode) {
  // Normal on the first page choice, when there is no old page; SetCurrentPageInMultiPage ignores
  // this answer.
  if (m_pCurPage == nullptr) return DS_ERR_NULL_OUTPUT;
  std::vector<uint32_t> ids;
  ForEachAnnotElement(m_pCurPage, [&](CDsDe* element) {
    // Elements with a running display time or already hidden are local name labels, so the other
    // side isn't told about them.
    if (element->m_dwNameShowTime != 0 || element->m_bInvisible) {
      MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::ManageAnnotsOnThePage()... local anno name obj, AnnotId = "
                           << element->GetDeID();
      return;
    }
    if (element->GetDeKind() == DS_DE_KIND_ANNOTATION) static_cast<CDsAnnotation*>(element)->SetHasSend(1);
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::ManageAnnotsOnThePage()..." << "AnnotId = " << element->GetDeID();
    ids.push_back(element->GetDeID());
  });
  if (m_pFormatCB == nullptr || ids.empty()) return DS_OK;
  const uint32_t count = static_cast<uint32_t>(ids.size());
  if (mode == 0) {
    m_pFormatCB->OnAnnotsDelete(m_sharerUserNo, docId, pageId, ids.data(), count);
  } else if (mode == 1) {
    m_pFormatCB->OnNewAnnot(m_sharerUserNo, docId, pageId, ids.data(), count);
  }
  return DS_OK;
}

void CDsFormat::GetCurrentPage(uint32_t* docId, uint32_t* pageId) {
  MC_Lock_Guard hold(m_csFormat);
  // 0 stands for no current document or page, and either output may be null if the caller doesn't
  // want it.
  if (docId != nullptr) *docId = m_pCurDoc != nullptr ? m_pCurDoc->GetDocID() : 0;
  if (pageId != nullptr) *pageId = m_pCurPage != nullptr ? m_pCurPage->m_PageHeader.m_dwPageID : 0;
}

void CDsFormat::PageKeyReady(uint32_t docId, uint32_t pageId) {
  if (m_pFormatCB == nullptr) return;
  uint8_t rotation = 0;
  std::vector<uint32_t> ids;
  {
    // The rotation and ids are copied under the lock and reported after it, so the receiver may
    // call back into the model.
    MC_Lock_Guard hold(m_csFormat);
    uint32_t code = DS_OK;
    CDsPage* page = GetPageById(docId, pageId, &code);
    if (page == nullptr) return;
    rotation = page->m_PageHeader.m_byPageRotate;
    ForEachAnnotElement(page, [&](CDsDe* element) { ids.push_back(element->GetDeID()); });
  }
  // Rotation is reported before the annotations, and only when there is one.
  if (rotation != 0) m_pFormatCB->OnPageRotate(docId, pageId, rotation);
  if (!ids.empty()) {
    m_pFormatCB->OnNewAnnot(m_sharerUserNo, docId, pageId, ids.data(), static_cast<uint32_t>(ids.size()));
  }
}

uint64_t CDsFormat::GetPageFrameSize() {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pCurPage == nullptr) return 0;
  const DsSize pixels = m_pCurPage->m_PageHeader.m_sizePageFramePixel;
  // 1920 x 1080 gives 0x0000043800000780, with 1080 in the high half. The step through uint32_t
  // keeps a negative width from filling the high half with sign bits.
  return static_cast<uint64_t>(static_cast<uint32_t>(pixels.cx)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(pixels.cy)) << 32);
}

uint8_t* CDsFormat::GetSurfaceBmpData(int32_t* width, int32_t* height) {
  MC_Lock_Guard hold(m_csFormat);
  // The size is filled in whether or not a buffer comes back, so only the returned pointer tells
  // success.
  if (width != nullptr) *width = m_surfaceWidth;
  if (height != nullptr) *height = m_surfaceHeight;
  return getSurfaceBufferBmpData(m_surfaceId);
}

uint8_t* CDsFormat::LockSurfaceBuffer(int32_t* width, int32_t* height, uint32_t flags) {
  if (width != nullptr) *width = m_surfaceWidth;
  if (height != nullptr) *height = m_surfaceHeight;
  // With bit 0 set nothing is locked and only the size is answered. UnlockSurfaceBuffer skips its
  // work for the same bit, so both calls of a pair must get the same flags.
  if ((flags & 1u) != 0) return nullptr;
  return lockSurfaceBuffer(m_surfaceId, nullptr, nullptr);
}

void CDsFormat::UnlockSurfaceBuffer(uint32_t flags) {
  if ((flags & 1u) == 0) (void)unlockSurfaceBuffer(m_surfaceId);
}

void CDsFormat::SetOutputFormat(int32_t format) {
  // Kept even without a surface, since SetNewSurface applies it to the next one. Values other than
  // 0 and 1 are remembered but not passed on.
  m_outputFormat = format;
  if (m_surfaceId != 0 && (format == 0 || format == 1)) setOutputFormat(m_surfaceId, format);
}

void CDsFormat::UpdateAnnoDynamicBackground(bool status) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::UpdateAnnoDynamicBackground()... status:" << ViewBoolText(status);
}

void CDsFormat::UpdateRecordStatus(bool status) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::UpdateRecordStatus()... status:" << ViewBoolText(status);
}

float CDsFormat::GetPenPixelByLevel(int32_t width, int32_t height, int32_t level) {
  if (width == 0 || height == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << " width: " << width << ", heigth: " << height << ", level: " << level;
    return 3.0f;
  }
  static constexpr float kBase[] = {2.0f, 4.0f, 6.0f, 8.0f};
  // Levels 1 to 4 give 2, 4, 6 and 8 pixels at the reference size; any other level gives 3.
  const float base = (level >= 1 && level <= 4) ? kBase[level - 1] : 3.0f;
  const float fw1 = static_cast<float>(width) / kReferenceLong;
  const float fh1 = static_cast<float>(height) / kReferenceShort;
  const float fw2 = static_cast<float>(width) / kReferenceShort;
  const float fh2 = static_cast<float>(height) / kReferenceLong;
  // Tries the size as landscape and as portrait and takes the better fit. 1280 x 720 gives
  // min(0.667, 0.667) and min(1.185, 0.375), so f is 0.667 and level 2 becomes 2.67 pixels. 720 x
  // 1280 gives the same, so turning the page doesn't change the pen.
  const float f = std::max(std::min(fw1, fh1), std::min(fw2, fh2));
  // Keeps a line visible on small pages: 320 x 180 at level 1 would be 0.33 pixels and becomes 1.
  const float result = std::max(f * base, 1.0f);
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "fw1:" << fw1 << ", fh1: " << fh1 << ",fw2 :" << fw2 << ", fh2: " << fh2
                      << ", f: " << f << ", BasePixelWidth: " << result << ", level: " << level;
  return result;
}

int32_t CDsFormat::GetPenWidth(uint32_t docId, uint32_t pageId, int32_t level) {
  // Refused only when both ids are 0; a single 0 goes on to the lookups.
  if (docId == 0 && pageId == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::GetPenWidth docID:" << docId << ", pageID: " << pageId;
    return 0;
  }
  // Start at 0 because the results of the two lookups are ignored; a value still 0 afterwards
  // marks a failure.
  int32_t width = 0;
  int32_t height = 0;
  int32_t ppi_x = 0;
  int32_t ppi_y = 0;
  (void)GetPagePixelSize(docId, pageId, &width, &height);
  (void)GetPagePPI(docId, pageId, &ppi_x, &ppi_y);
  if (ppi_x != 0 && ppi_y != 0 && width != 0 && height != 0) {
    // Pixels to twips by the horizontal density: 1920 x 1080 at level 2 is 4 pixels, and at 96 per
    // inch 4 * 1440 / 96 = 60. The fraction is cut off.
    return static_cast<int32_t>(GetPenPixelByLevel(width, height, level) * DS_TWIPS_PER_INCH /
                                static_cast<float>(ppi_x));
  }
  MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::GetPenWidth   iRemotPpiX: " << ppi_x << ", remoteWidth: " << width;
  return 0;
}

// The model's annotation editor: pointer gestures that create an
// annotation, drag a free-hand selection outline, or move and resize
// annotations already on a page. Each gesture is a start, a stream of
// updates and an end; the gesture's state lives in m_workingSet, quick
// feedback is drawn straight onto the display surface while it runs, and
// the page is redrawn in full at the next timer tick after it ends.
#include <new>

#include "dataconf/docformat/ds_annot_customer.h"
#include "dataconf/docformat/ds_annot_drawing.h"
#include "dataconf/docformat/ds_format.h"
#include "dataconf/docformat/ds_resources.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr int32_t kMaxDrawingSubtype = 15;
constexpr int32_t kHighlighterSubtype = 2;
constexpr int32_t kFreehandSubtype = 1;
constexpr uint16_t kMovableFlag = DS_ANNOT_FLAG_MOVABLE;
constexpr uint32_t kEditMoveOne = 1;
constexpr uint32_t kEditMoveSelection = 8;

const char* EditBoolText(bool value) { return value ? "true" : "false"; }

bool IsMoveEdit(uint32_t edit_type) { return edit_type == kEditMoveOne || edit_type == kEditMoveSelection; }

uint16_t AnnotKind(CDsAnnotation* annot) { return static_cast<uint16_t>(annot->GetAnnotType() & 0xFFFF); }

}  // namespace

// --- Helpers shared by the editing operations --------------------------------

CDsAnnotation* CDsFormat::GetAnnotById(CDsPage* page, uint32_t annotId) {
  if (page == nullptr) return nullptr;
  CDsDe* element = page->m_AnnotDets.GetDe(annotId);
  if (element == nullptr || element->GetDeKind() != DS_DE_KIND_ANNOTATION) return nullptr;
  return static_cast<CDsAnnotation*>(element);
}

void CDsFormat::RedrawLaserPointers() {
  for (CDsAnnotation* laser : m_pLaserPointers) {
    if (laser != nullptr && laser->GetPage() == m_pCurPage) laser->Render(m_surfaceId, 0);
  }
}

void CDsFormat::RestoreUnderLaserPointers() {
  for (auto it = m_pLaserPointers.rbegin(); it != m_pLaserPointers.rend(); ++it) {
    CDsAnnotLaserPointer* laser = dynamic_cast<CDsAnnotLaserPointer*>(*it);
    if (laser != nullptr && laser->GetPage() == m_pCurPage) laser->RestoreSavedScreen(m_surfaceId);
  }
}

void CDsFormat::SurfaceNotice(CDsDoc* doc, CDsPage* page) {
  NotifySurface(doc != nullptr ? doc->GetDocID() : 0, page != nullptr ? page->m_PageHeader.m_dwPageID : 0);
}

void CDsFormat::ForgetWorkingAnnot(CDsAnnotation* annot) {
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (annots == nullptr || annot == nullptr || m_workingSet.bOwnCopies) return;
  annots->Remove(annot);
  if (m_workingSet.pWorkingAnnot == annot) m_workingSet.pWorkingAnnot = nullptr;
}

// --- Creation -------------------------------------------------------------------

uint32_t CDsFormat::CreateAnnotStart(uint32_t docId, uint32_t pageId, int32_t type, int32_t subType, DsPoint point) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::CreateAnnotStart()... docId = " << docId << ", pageId = " << pageId
                      << ", type = " << type << ", subType = " << subType << ", x = " << point.x
                      << ", y = " << point.y;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) return DS_ERR_NO_PAGE;
  if (type == DS_ANNOT_DRAWING) {
    if (subType < 1 || subType > kMaxDrawingSubtype) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::CreateAnnotStart()... NOT SUPPORT drawing subType : "
                           << subType;
      return DS_ERR_BAD_ARGUMENT;
    }
  } else if (type == DS_ANNOT_CUSTOMER) {
    if (subType < 0 || subType > 0xFFFF || !DsIsCustomTypeRegistered(static_cast<uint16_t>(subType))) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::CreateAnnotStart()... NOT SUPPORT customer subType : "
                           << subType;
      return DS_ERR_CUSTOM_TYPE;
    }
  } else {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "CDsFormat::CreateAnnotStart()... NOT SUPPORT type : " << type;
    return DS_ERR_BAD_ARGUMENT;
  }
  if (m_workingSet.workingAnnots == nullptr) return DS_ERR_INVALID;
  DiscardWorkingSet();
  m_workingSet.pDoc = doc;
  m_workingSet.pPage = page;
  m_workingSet.bOwnCopies = true;
  m_workingSet.editParam = static_cast<uint32_t>(m_surfaceId);
  m_workingSet.startPt = point;
  m_workingSet.curPt = point;
  if (type == DS_ANNOT_DRAWING) {
    CDsAnnotDrawing* annot = new (std::nothrow) CDsAnnotDrawing(doc, page);
    if (annot == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "pAnnot is null.";
      return DS_ERR_NO_MEMORY;
    }
    const CDsDrawingPen* pen = subType == kHighlighterSubtype ? m_defaultHighlightPen : m_defaultPen;
    annot->Create(static_cast<uint16_t>(subType), RectFromPoints(point, point), pen, m_defaultBrush);
    m_workingSet.workingAnnots->Add(annot);
    const bool pen_print = subType == 12 || subType == 13;
    if (pen_print && (page->m_PageHeader.m_dwPageFlag & DS_PAGE_FLAG_PEN_PRINT) == 0) {
      page->m_PageHeader.m_dwPageFlag |= DS_PAGE_FLAG_PEN_PRINT;
      if (m_pFormatCB != nullptr) m_pFormatCB->OnPageHeaderUpdate(docId, pageId, 1);
    }
    return DS_OK;
  }
  CDsAnnotCustomer* annot = new (std::nothrow) CDsAnnotCustomer(doc, page, static_cast<uint16_t>(subType));
  if (annot == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCSS]" << "pAnnot is null.";
    return DS_ERR_NO_MEMORY;
  }
  m_workingSet.workingAnnots->Add(annot);
  return DS_OK;
}

uint32_t CDsFormat::CreateAnnotUpdateData(const void* record) {
  if (record == nullptr) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (!m_workingSet.bOwnCopies || annots == nullptr || annots->GetCount() == 0 || annots->Member(0) == nullptr) {
    return DS_ERR_INVALID;
  }
  CDsAnnotation* annot = annots->Member(0);
  const bool displayed = OnDisplayedPage();
  if (AnnotKind(annot) == DS_ANNOT_DRAWING) {
    const DsPoint point = *static_cast<const DsPoint*>(record);
    const bool draw = displayed && !m_bDelayDraw;
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::CreateAnnotUpdateData()... pt.x = " << point.x
                             << ", pt.y = " << point.y << ",m_bDelayDraw = " << EditBoolText(m_bDelayDraw);
    const int32_t surface = draw ? static_cast<int32_t>(m_workingSet.editParam) : 0;
    static_cast<CDsAnnotDrawing*>(annot)->CreateAnnotMouseMove(point, surface);
    if (draw) RedrawLaserPointers();
    if (displayed) {
      if (!m_bDelayDraw) SurfaceNotice(m_workingSet.pDoc, m_workingSet.pPage);
      return DS_OK;
    }
  } else if (AnnotKind(annot) == DS_ANNOT_CUSTOMER) {
    const AnnotCustomerInfo* info = static_cast<const AnnotCustomerInfo*>(record);
    CDsAnnotCustomer* custom = static_cast<CDsAnnotCustomer*>(annot);
    int32_t taken = 0;
    if (info->local != 0) {
      taken = custom->CreateFromResource(info->rect, static_cast<int16_t>(info->resIndex));
    } else {
      if (info->data == nullptr || info->length == 0) return DS_ERR_INVALID;
      taken = custom->Create(info->rect, info->picFormat, info->data, info->length, info->width, info->height,
                             info->anchor);
    }
    if (taken == 0) return DS_ERR_INVALID;
  }
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::CreateAnnotUpdateData()..." << " m_pCurDoc = "
                      << reinterpret_cast<uintptr_t>(m_pCurDoc)
                      << ", m_workingSet.pDoc = " << reinterpret_cast<uintptr_t>(m_workingSet.pDoc)
                      << " m_pCurPage = " << reinterpret_cast<uintptr_t>(m_pCurPage)
                      << ", m_workingSet.pPage = " << reinterpret_cast<uintptr_t>(m_workingSet.pPage);
  return DS_OK;
}

uint32_t CDsFormat::CreateAnnotDone(bool bCancel) {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::CreateAnnotDone()...bCancel = " << EditBoolText(bCancel);
  MC_Lock_Guard hold(m_csFormat);
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (!m_workingSet.bOwnCopies || annots == nullptr || annots->GetCount() == 0 || annots->Member(0) == nullptr) {
    return 0;
  }
  CDsAnnotation* annot = annots->Member(0);
  annots->ClearSlots();
  m_workingSet.bOwnCopies = false;
  CDsDoc* doc = m_workingSet.pDoc;
  CDsPage* page = m_workingSet.pPage;
  const uint32_t docId = doc->GetDocID();
  const uint32_t pageId = page->m_PageHeader.m_dwPageID;
  const int32_t surface = m_bDelayDraw ? 0 : static_cast<int32_t>(m_workingSet.editParam);
  const int32_t ok = annot->CreateDone(bCancel, surface);
  if (bCancel || ok == 0) {
    if (OnDisplayedPage() && m_pFormatCB != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CDsFormat::CreateAnnotDone()... set m_bDelayDraw true...";
      m_bDelayDraw = true;
    }
    annot->Release();
    return 0;
  }
  const uint16_t flags = annot->GetFlag();
  const uint16_t kind = AnnotKind(annot);
  const uint16_t subtype = static_cast<uint16_t>(annot->GetAnnotType() >> 16);
  CDsAnnotation* replaced = nullptr;
  if ((flags & DS_ANNOT_FLAG_EXCLUSIVE) != 0) {
    MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "CDsFormat::CreateAnnotDone()...DS_ANNOT_FLAG_EXCLUSIVE ";
    replaced = page->FindAnnot(kind, subtype);
  } else if ((flags & DS_ANNOT_FLAG_EXCLUSIVEPERUSER) != 0) {
    MC_LOG(MC_LOG_DEBUG) << "[TCSS]" << "CDsFormat::CreateAnnotDone()...DS_ANNOT_FLAG_EXCLUSIVEPERUSER ";
    replaced = page->FindAnnot(kind, subtype, m_myUserId);
  }
  if (replaced != nullptr) {
    const uint32_t old_id = replaced->GetDeID();
    if (m_pFormatCB != nullptr) m_pFormatCB->OnAnnotsDelete(m_sharerUserNo, docId, pageId, &old_id, 1);
    page->RemoveAnnot(replaced);
  }
  page->AddAnnot(annot, false);
  const uint32_t id = annot->GetDeID();
  if (m_pFormatCB != nullptr) m_pFormatCB->OnNewAnnot(m_sharerUserNo, docId, pageId, &id, 1);
  if (m_pCurPage == page) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]"
                             << "CDsFormat::CreateAnnotDone()... set m_bDelayDraw true... m_pCurPage == "
                                "m_workingSet.pPage";
    m_bDelayDraw = true;
  }
  return id;
}

// --- Free-hand selection outline ------------------------------------------------------

uint32_t CDsFormat::SelectStart(uint32_t docId, uint32_t pageId, DsPoint point) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) return DS_ERR_NO_PAGE;
  if (m_pSelectLine != nullptr) m_pSelectLine->Release();
  CDsAnnotDrawing* line = new (std::nothrow) CDsAnnotDrawing(doc, page);
  m_pSelectLine = line;
  if (line == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "m_pSelectLine is null.";
    return DS_ERR_NO_MEMORY;
  }
  line->Create(kFreehandSubtype, RectFromPoints(point, point), m_pSelectPen, m_defaultBrush);
  page->m_bSelecting = true;
  InvalidatePagePicture();
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SelectStart()... docId =" << docId << ",pageid = " << pageId
                      << ",startPt = [" << point.x << "," << point.y << "]";
  return DS_OK;
}

uint32_t CDsFormat::SelectUpdate(DsPoint point) {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pSelectLine == nullptr) return DS_OK;
  MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::SelectUpdate()... curPt = [" << point.x << "," << point.y << "]";
  // Only SelectStart makes the outline, always as a drawing.
  static_cast<CDsAnnotDrawing*>(m_pSelectLine)->SelectAddPoint(point, m_surfaceId);
  if (m_pFormatCB != nullptr && m_pCurDoc != nullptr && m_pCurPage != nullptr) SurfaceNotice(m_pCurDoc, m_pCurPage);
  return DS_OK;
}

uint32_t CDsFormat::SelectDone() {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pSelectLine != nullptr) m_pSelectLine->Release();
  m_pSelectLine = nullptr;
  if (m_pCurPage != nullptr) m_pCurPage->m_bSelecting = false;
  InvalidatePagePicture();
  UpdateSurface(m_pCurDoc, m_pCurPage, nullptr, true, true);
  return DS_OK;
}

// --- Moving and resizing -------------------------------------------------------------

uint32_t CDsFormat::EditAnnotStart(uint32_t docId, uint32_t pageId, const uint32_t* ids, int32_t count,
                                   uint32_t grabbedId, uint32_t editType, DsPoint point) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::EditAnnotStart()... docId = " << docId << ", pageId = " << pageId
                      << ", editType = " << editType << ", x = " << point.x << ", y = " << point.y;
  if (editType == 0 || ids == nullptr || count < 1) return DS_ERR_BAD_ARGUMENT;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) return DS_ERR_NO_PAGE;
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (annots == nullptr) return DS_ERR_INVALID;
  DiscardWorkingSet();
  m_workingSet.editType = editType;
  m_workingSet.pDoc = doc;
  m_workingSet.pPage = page;
  m_workingSet.startPt = point;
  m_workingSet.curPt = point;
  m_workingSet.editParam = static_cast<uint32_t>(m_surfaceId);
  m_workingSet.pWorkingAnnot = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    CDsAnnotation* annot = GetAnnotById(page, ids[i]);
    if (annot == nullptr) continue;
    if ((annot->GetFlag() & kMovableFlag) == 0 && editType == kEditMoveOne) continue;
    annots->Add(annot);
    if (ids[i] == grabbedId) m_workingSet.pWorkingAnnot = annot;
  }
  annots->CalcCombineRect();
  if (OnDisplayedPage()) {
    m_workingSet.bDoubleBuffer = true;
    if (!m_bDelayDraw) {
      RestoreUnderLaserPointers();
      createDBuffer(m_surfaceId);
      RedrawLaserPointers();
    }
  }
  return DS_OK;
}

uint32_t CDsFormat::EditAnnotUpdate(DsPoint point) {
  MC_Lock_Guard hold(m_csFormat);
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (m_workingSet.bOwnCopies || annots == nullptr || annots->GetCount() == 0) return DS_ERR_INVALID;
  const bool draw = OnDisplayedPage() && !m_bDelayDraw;
  if (draw) {
    restoreDBuffer(m_surfaceId);
    const int32_t surface = static_cast<int32_t>(m_workingSet.editParam);
    if (IsMoveEdit(m_workingSet.editType)) {
      annots->DrawGroupMoveFeedback(m_workingSet.startPt, point, surface);
    } else {
      annots->DrawGroupResizeFeedback(static_cast<int32_t>(m_workingSet.editType), m_workingSet.startPt, point,
                                      m_workingSet.pWorkingAnnot, surface);
    }
    RedrawLaserPointers();
  }
  m_workingSet.curPt = point;
  if (draw && m_pFormatCB != nullptr) SurfaceNotice(m_workingSet.pDoc, m_workingSet.pPage);
  return DS_OK;
}

uint32_t CDsFormat::EditAnnotDone(bool bCancel) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::EditAnnotDone()...";
  MC_Lock_Guard hold(m_csFormat);
  CDsAnnotations* annots = m_workingSet.workingAnnots;
  if (m_workingSet.bOwnCopies || annots == nullptr || annots->GetCount() == 0) return DS_ERR_INVALID;
  CDsPage* page = m_workingSet.pPage;
  const DsPoint from = m_workingSet.startPt;
  const DsPoint to = m_workingSet.curPt;
  if (!bCancel && (from.x != to.x || from.y != to.y)) {
    // The report's ids are taken before the edit is made, so running out of
    // memory leaves the gesture as it was rather than half reported.
    const uint32_t count = annots->GetCount();
    uint32_t* ids = nullptr;
    if (m_pFormatCB != nullptr) {
      ids = new (std::nothrow) uint32_t[count];
      if (ids == nullptr) return DS_ERR_INVALID;
      for (uint32_t i = 0; i < count; ++i) {
        CDsAnnotation* annot = annots->Member(static_cast<int32_t>(i));
        ids[i] = annot != nullptr ? annot->GetDeID() : 0;
      }
    }
    if (IsMoveEdit(m_workingSet.editType)) {
      annots->OffsetAll(from, to);
    } else {
      annots->ResizeAll(static_cast<int32_t>(m_workingSet.editType), from, to, m_workingSet.pWorkingAnnot);
    }
    if (ids != nullptr) {
      m_pFormatCB->OnAnnotsEdit(m_sharerUserNo, m_workingSet.pDoc->GetDocID(), page->m_PageHeader.m_dwPageID, ids,
                                count, 1);
      delete[] ids;
    }
    page->CompMulSelected();
    InvalidatePagePicture();
  }
  if (m_pCurPage == page) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::EditAnnotDone()... set m_bDelayDraw true...";
    m_bDelayDraw = true;
  }
  DiscardWorkingSet();
  releaseDBuffer(m_surfaceId);
  return DS_OK;
}

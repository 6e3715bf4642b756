// The documents and pages of the model: creation, lookup, deletion,
// properties and page geometry.
#include <cstring>
#include <new>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/drawsurface/draw_surface.h"
#include "dataconf/mcs/mc_log.h"

namespace {

constexpr int32_t kDocOrderKey = 2;

const char* DocBoolText(bool value) { return value ? "true" : "false"; }

uint16_t DocOrder(CDsDoc* doc) {
  uint32_t length = 0;
  const uint8_t* value = doc->GetDocProperty(kDocOrderKey, &length);
  if (value == nullptr || length != sizeof(uint16_t)) return 0;
  uint16_t order = 0;
  std::memcpy(&order, value, sizeof(order));
  return order;
}

// A zero PPI component is taken as the screen default.
void EnsurePpi(CDsPage* page) {
  DsSize& ppi = page->m_PageHeader.m_sizePPI;
  if (ppi.cx == 0 || ppi.cy == 0) {
    ppi.cx = static_cast<int32_t>(DS_DEFAULT_PPI);
    ppi.cy = static_cast<int32_t>(DS_DEFAULT_PPI);
  }
}

// A missing pixel size follows from the frame in twips and the PPI.
void DerivePixels(CDsPage* page) {
  CDsPageHeader& header = page->m_PageHeader;
  const int64_t cx = static_cast<int64_t>(header.m_sizePageFrame.cx) * header.m_sizePPI.cx / DS_TWIPS_PER_INCH;
  const int64_t cy = static_cast<int64_t>(header.m_sizePageFrame.cy) * header.m_sizePPI.cy / DS_TWIPS_PER_INCH;
  header.m_sizePageFramePixel.cx = static_cast<int32_t>(cx);
  header.m_sizePageFramePixel.cy = static_cast<int32_t>(cy);
}

}  // namespace

CDsDoc* CDsFormat::FindDoc(uint32_t docId) {
  if (m_pDocs == nullptr) return nullptr;
  for (int32_t i = 0; i < m_pDocs->size(); ++i) {
    CDsDoc* doc = m_pDocs->GetAt(i);
    if (doc != nullptr && doc->GetDocID() == docId) return doc;
  }
  return nullptr;
}

void CDsFormat::AddDoc(CDsDoc* doc) {
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::CDsFormat::AddDoc() ... doc is NULL";
    return;
  }
  MC_Lock_Guard hold(m_csFormat);
  if (m_pDocs == nullptr) return;
  const uint16_t order = DocOrder(doc);
  int32_t index = m_pDocs->size();
  for (int32_t i = 0; i < m_pDocs->size(); ++i) {
    CDsDoc* other = m_pDocs->GetAt(i);
    if (other != nullptr && DocOrder(other) > order) {
      index = i;
      break;
    }
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::AddDoc, AddDoc index = " << index << ", docId = " << doc->GetDocID()
                      << ", doc order = " << order;
  if (!m_pDocs->insert_at(index, doc)) MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::AddDoc insert failed";
}

uint32_t CDsFormat::NewDoc(uint32_t docOrder, bool bWB, bool bAS) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::NewDoc()... docOrder = " << docOrder << " bWB = " << DocBoolText(bWB)
                      << " bAS = " << DocBoolText(bAS);
  if (m_pDocs == nullptr) return 0;
  CDsDoc* doc = new (std::nothrow) CDsDoc(this);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "pDoc is null.";
    return 0;
  }
  doc->InitDocID();
  if (bWB) doc->m_DocHeader.m_dwDocFlags |= DS_DOC_FLAG_WHITEBOARD;
  if (bAS) doc->m_DocHeader.m_dwDocFlags |= DS_DOC_FLAG_SCREEN_ANNOTATION;
  const uint32_t id = doc->GetDocID();
  MC_Lock_Guard hold(m_csFormat);
  const int32_t before = m_pDocs->size();
  AddDoc(doc);
  if (m_pDocs->size() == before) {
    // Not taken (no memory for the slot): the model stays unchanged.
    delete doc;
    return 0;
  }
  return id;
}

void CDsFormat::DiscardWorkingSet() {
  CDsCollection* annots = m_workingSet.workingAnnots;
  const bool own_copies = m_workingSet.bOwnCopies;
  m_workingSet.bOwnCopies = false;
  m_workingSet.bDoubleBuffer = false;
  if (annots == nullptr) return;
  for (int32_t i = 0; i < annots->GetCount(); ++i) {
    CDsAnnotation* annot = static_cast<CDsAnnotation*>(annots->GetAt(i));
    if (annot == nullptr) continue;
    annot->m_bResizing = false;
    if (own_copies) annot->Release();
  }
  annots->ClearSlots();
}

// A selection outline being dragged on a document or page that goes away
// would keep pointing into it; it ends with them.
void CDsFormat::DropSelectLineOf(CDsDoc* doc, CDsPage* page) {
  if (m_pSelectLine == nullptr) return;
  if ((doc != nullptr && m_pSelectLine->GetDoc() == doc) || (page != nullptr && m_pSelectLine->GetPage() == page)) {
    m_pSelectLine->Release();
    m_pSelectLine = nullptr;
  }
}

uint32_t CDsFormat::DeleteDoc(uint32_t docId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteDoc()... docId = " << docId;
  CDsDoc* doc = nullptr;
  bool none_left = false;
  {
    MC_Lock_Guard hold(m_csFormat);
    doc = FindDoc(docId);
    if (doc == nullptr) return DS_ERR_NO_DOC;
    if (doc == m_pCurDoc) {
      m_pCurDoc = nullptr;
      m_pCurPage = nullptr;
      InvalidatePagePicture();
    }
    if (m_pFormatCB != nullptr) m_pFormatCB->OnDocDelete(docId);
    if (doc == m_workingSet.pDoc) DiscardWorkingSet();
    DropSelectLineOf(doc, nullptr);
    UnbindLaserPointers(doc, nullptr);
    for (int32_t i = 0; i < m_pDocs->size(); ++i) {
      if (m_pDocs->GetAt(i) == doc) {
        (void)m_pDocs->remove_at(i);
        break;
      }
    }
    none_left = m_pDocs->size() == 0;
  }
  if (none_left && m_surfaceId > 0) {
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteDoc()... invoke clearSurface, docId = " << docId;
    clearSurface(m_surfaceId, m_bgColor);
    if (m_pFormatCB != nullptr) m_pFormatCB->OnSurfaceDataNotify(0, 0, nullptr, m_surfaceWidth, m_surfaceHeight, 0);
  }
  delete doc;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeleteDoc()... end, docId =" << docId;
  return DS_OK;
}

uint32_t CDsFormat::NewPage(uint32_t docId, int32_t width, int32_t height) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return 0;
  CDsPage* page = new (std::nothrow) CDsPage(doc);
  if (page == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::NewPage  pPage == NULL ";
    return 0;
  }
  page->m_PageHeader.m_wPageNo = static_cast<uint16_t>(doc->GetPageCount());
  const uint32_t pageId = doc->GetNextPageID();
  page->m_PageHeader.m_dwPageID = pageId;
  page->m_PageHeader.m_sizePageFrame = DsSize{width, height};
  if (!doc->AddPage(page)) {
    // The document keeps only pages it took; a refused one would leak.
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::NewPage()... AddPage error";
    delete page;
  }
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::NewPage()... docid = " << docId << ", pageid = " << pageId
                      << ", width = " << width << ", height = " << height;
  return pageId;
}

uint32_t CDsFormat::DeletePage(uint32_t docId, uint32_t pageId) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeletePage()... docid = " << docId << ", pageid = " << pageId;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) return DS_ERR_NO_PAGE;
  if (page == m_workingSet.pPage) DiscardWorkingSet();
  DropSelectLineOf(nullptr, page);
  if (doc == m_pCurDoc && page == m_pCurPage) {
    m_pCurPage = nullptr;
    InvalidatePagePicture();
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::DeletePage()... set m_bDelayDraw true...";
    m_bDelayDraw = doc->GetPageCount() < 2;
  }
  UnbindLaserPointers(doc, page);
  doc->DeletePage(page);
  return DS_OK;
}

uint32_t CDsFormat::DuplicatePage(uint32_t docId, uint32_t pageId, uint32_t* newPageId) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsPage* copy = page->m_pDoc->DuplicatePage(page, false);
  if (copy == nullptr) return DS_ERR_INVALID;
  if (newPageId != nullptr) *newPageId = copy->m_PageHeader.m_dwPageID;
  return DS_OK;
}

CDsPage* CDsFormat::GetPageById(uint32_t docId, uint32_t pageId, uint32_t* code) {
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    if (code != nullptr) *code = DS_ERR_NO_DOC;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::GetPageById()... doc is not exist, docid = " << docId;
    return nullptr;
  }
  CDsPage* page = doc->GetPageById(pageId);
  if (page == nullptr) {
    if (code != nullptr) *code = DS_ERR_NO_PAGE;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::GetPageById()... page is not exist, docid = " << docId
                        << ", pageid = " << pageId;
    return nullptr;
  }
  if (code != nullptr) *code = DS_OK;
  return page;
}

CDsDe* CDsFormat::GetDeById(uint32_t docId, uint32_t pageId, uint32_t deId, uint32_t* code) {
  uint32_t local = DS_OK;
  if (code == nullptr) code = &local;
  *code = DS_OK;
  if (pageId != 0 && docId != 0) {
    CDsPage* page = GetPageById(docId, pageId, code);
    if (page == nullptr) return nullptr;
    CDsDe* found = page->m_AnnotDets.GetDe(deId);
    if (found == nullptr) found = page->m_Dets.GetDe(deId);
    if (found != nullptr) return found;
  } else if (pageId != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::GetDeById()... pageId = " << pageId << ", but docId = 0";
    *code = DS_ERR_INVALID;
    return nullptr;
  } else if (docId == 0) {
    for (CDsAnnotation* laser : m_pLaserPointers) {
      if (laser != nullptr && laser->GetDeID() == deId) return laser;
    }
  }
  *code = DS_ERR_NO_DE;
  return nullptr;
}

void CDsFormat::SetDocProperty(uint32_t docId, int32_t key, const uint8_t* data, uint32_t length) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetDocProperty()... doc is not exist, docid = " << docId;
    return;
  }
  doc->SetDocProperty(key, data, length);
}

const uint8_t* CDsFormat::GetDocProperty(uint32_t docId, int32_t key, uint32_t* type) {
  MC_Lock_Guard hold(m_csFormat);
  if (type != nullptr) *type = 0;
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::GetDocProperty()... doc is not exist, docid = " << docId;
    return nullptr;
  }
  return doc->GetDocProperty(key, type);
}

uint32_t CDsFormat::SetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, const uint8_t* data,
                                    uint32_t length) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  page->SetPageProperty(key, data, length);
  return DS_OK;
}

const uint8_t* CDsFormat::GetPageProperty(uint32_t docId, uint32_t pageId, int32_t key, uint32_t* type) {
  MC_Lock_Guard hold(m_csFormat);
  if (type != nullptr) *type = 0;
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return nullptr;
  return page->GetPageProperty(key, type);
}

uint32_t CDsFormat::SetPageSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPageSize()... docId = " << docId << ", pageId = " << pageId
                      << ", width = " << width << ", height = " << height;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  page->m_PageHeader.m_sizePageFrame = DsSize{width, height};
  return DS_OK;
}

uint32_t CDsFormat::SetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t width, int32_t height) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPagePixelSize()... docId = " << docId << ", pageId = " << pageId
                      << ", width = " << width << ", height = " << height;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page != nullptr) page->m_PageHeader.m_sizePageFramePixel = DsSize{width, height};
  return code;
}

uint32_t CDsFormat::GetPagePixelSize(uint32_t docId, uint32_t pageId, int32_t* width, int32_t* height) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsPageHeader& header = page->m_PageHeader;
  if (header.m_sizePPI.cx == 0 || header.m_sizePPI.cy == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << "CDsFormat::GetPagePixelSize m_sizePPI.cx == 0 || m_sizePPI.cy == 0";
    EnsurePpi(page);
  }
  if (header.m_sizePageFramePixel.cx == 0 || header.m_sizePageFramePixel.cy == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]"
                           << "CDsFormat::GetPagePixelSize m_sizePageFramePixel.cx == 0 || "
                              "m_sizePageFramePixel.cy == 0";
    DerivePixels(page);
  }
  if (width != nullptr) *width = header.m_sizePageFramePixel.cx;
  if (height != nullptr) *height = header.m_sizePageFramePixel.cy;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::GetPagePixelSize()... docId = " << docId << ", pageId = " << pageId
                      << ", width: " << header.m_sizePageFramePixel.cx
                      << ", height: " << header.m_sizePageFramePixel.cy;
  return DS_OK;
}

uint32_t CDsFormat::SetPagePPI(uint32_t docId, uint32_t pageId, int32_t ppiX, int32_t ppiY) {
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPagePPI()... docId = " << docId << ", pageId = " << pageId
                      << ", ppix: " << ppiX << ", ppiy: " << ppiY;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsPageHeader& header = page->m_PageHeader;
  header.m_sizePPI = DsSize{ppiX, ppiY};
  if (ppiX == 0 || ppiY == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]"
                           << "pPage->m_PageHeader.m_sizePPI.cx == 0 || pPage->m_PageHeader.m_sizePPI.cy == 0";
    EnsurePpi(page);
  }
  if (header.m_sizePageFramePixel.cx == 0 || header.m_sizePageFramePixel.cy == 0) DerivePixels(page);
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::SetPagePPI() , m_sizePageFramePixel.cx: "
                      << header.m_sizePageFramePixel.cx << ", m_sizePageFramePixel.cy: "
                      << header.m_sizePageFramePixel.cy << ", m_sizePPI.cx: " << header.m_sizePPI.cx;
  m_curPageInfo[0] = header.m_sizePageFramePixel.cx;
  m_curPageInfo[1] = header.m_sizePageFramePixel.cy;
  m_curPageInfo[2] = header.m_sizePPI.cx;
  m_curPageInfo[3] = header.m_sizePPI.cy;
  return DS_OK;
}

uint32_t CDsFormat::GetPagePPI(uint32_t docId, uint32_t pageId, int32_t* ppiX, int32_t* ppiY) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  CDsPageHeader& header = page->m_PageHeader;
  if (header.m_sizePPI.cx == 0 || header.m_sizePPI.cy == 0) {
    MC_LOG(MC_LOG_WARNING) << "[TCDS]" << " CDsFormat::GetPagePPI m_sizePPI.cx == 0 || m_sizePPI.cy == 0";
    EnsurePpi(page);
  }
  if (ppiX != nullptr) *ppiX = header.m_sizePPI.cx;
  if (ppiY != nullptr) *ppiY = header.m_sizePPI.cy;
  MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::GetPagePPI()... docId = " << docId << ", pageId = " << pageId
                      << ", ppix: " << header.m_sizePPI.cx << ", ppiy: " << header.m_sizePPI.cy;
  return DS_OK;
}

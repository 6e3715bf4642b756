// Questions about the documents and pages the model holds (existence,
// counts, indexes, page numbers, page and document information, owners)
// and the callers' own values kept under integer keys on documents, pages
// and data elements. The model never interprets or frees those values.
#include <map>

#include "dataconf/docformat/ds_format.h"
#include "dataconf/mcs/mc_log.h"

namespace {

// Answers lookups by taking m_csFormat, finding the document, page or element by id, and copying
// plain values out while the lock is held, so no pointer into the model reaches the caller.
// GetCurrentPageInfo is the exception: it copies members directly and looks nothing up. Failure
// has three forms that callers must tell apart: a DS_ code, the value 0 where an id is returned,
// and kQueryNotFound where a count, index or page number is returned, since 0 can be a real answer
// there. The keyed values live in the m_params map of their owner, where setting a key again
// replaces the old pointer.
constexpr uint32_t kQueryNotFound = 0xFFFFFFFF;
constexpr uint32_t kQueryPageFlagA = 0x01;
constexpr uint32_t kQueryPageFlagB = 0x08;
constexpr uint32_t kQueryDocFlagA = 0x01;

// 1 and the value when the key is present; 0 and null otherwise.
int32_t FindParam(const std::map<int32_t, void*>& params, int32_t key, void** value) {
  // Uses find and not operator[], because operator[] would insert a null entry for each key that
  // is merely asked about.
  auto found = params.find(key);
  if (found == params.end()) {
    // Clearing the output means a caller that ignores the return value still sees null and not
    // whatever its variable held before.
    if (value != nullptr) *value = nullptr;
    return 0;
  }
  if (value != nullptr) *value = found->second;
  return 1;
}

}  // namespace

// Returns a result code, so compare it with DS_OK; it is not a truth value.
uint32_t CDsFormat::IsDocExist(uint32_t docId) {
  MC_Lock_Guard hold(m_csFormat);
  return FindDoc(docId) != nullptr ? DS_OK : DS_ERR_NO_DOC;
}

uint32_t CDsFormat::IsPageExist(uint32_t docId, uint32_t pageId) {
  MC_Lock_Guard hold(m_csFormat);
  // The page pointer is dropped on purpose: GetPageById reports the reason for a failure through
  // code, and that reason is the whole answer.
  uint32_t code = DS_OK;
  (void)GetPageById(docId, pageId, &code);
  return code;
}

uint32_t CDsFormat::GetDocCount() {
  MC_Lock_Guard hold(m_csFormat);
  return m_pDocs != nullptr ? static_cast<uint32_t>(m_pDocs->size()) : 0;
}

// An index is only good until the document list changes, because the lock is released on return.
// With 3 documents the valid range is 0 to 2; -1, 3 and an empty slot give 0.
uint32_t CDsFormat::GetDocIdByIndex(int32_t index) {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pDocs == nullptr || index < 0 || index >= m_pDocs->size()) return 0;
  CDsDoc* doc = m_pDocs->GetAt(index);
  return doc != nullptr ? doc->GetDocID() : 0;
}

// The inverse of GetDocIdByIndex. Empty slots are skipped but still counted: with the second slot
// empty, a document in the third is reported as index 2.
uint32_t CDsFormat::GetDocIndex(uint32_t docId) {
  MC_Lock_Guard hold(m_csFormat);
  if (m_pDocs == nullptr) return kQueryNotFound;
  for (int32_t i = 0; i < m_pDocs->size(); ++i) {
    CDsDoc* doc = m_pDocs->GetAt(i);
    if (doc != nullptr && doc->GetDocID() == docId) return static_cast<uint32_t>(i);
  }
  return kQueryNotFound;
}

uint32_t CDsFormat::GetPageCount(uint32_t docId) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  // A document without pages and a missing document stay distinct: the first gives the document's
  // own count, the second gives kQueryNotFound.
  return doc != nullptr ? doc->GetPageCount() : kQueryNotFound;
}

uint32_t CDsFormat::GetPageNo(uint32_t docId, uint32_t pageId) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  return doc != nullptr ? doc->GetPageNoById(pageId) : kQueryNotFound;
}

uint32_t CDsFormat::GetPageIdByNo(uint32_t docId, int32_t pageNo) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  // Here the failure value is 0 and not kQueryNotFound, because the result is an id.
  return doc != nullptr ? doc->GetPageIdByNo(pageNo) : 0;
}

// Nothing is written to info unless the page is found, so on an error code the caller's structure
// keeps its old contents.
uint32_t CDsFormat::GetPageInfo(uint32_t docId, uint32_t pageId, WujDsPageInfo* info) {
  if (info == nullptr) return DS_ERR_NULL_OUTPUT;
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) return code;
  const CDsPageHeader& header = page->m_PageHeader;
  // Worked out afresh for the display surface's present size, so a page that isn't current also
  // gets the zoom it would have there.
  const float zoom = GetPageZoomPercent(page->m_pDoc, page, m_surfaceWidth, m_surfaceHeight);
  info->frame_width = header.m_sizePageFrame.cx;
  info->frame_height = header.m_sizePageFrame.cy;
  info->origin_x = header.m_dispOrg.x;
  info->origin_y = header.m_dispOrg.y;
  info->reserved = 0;
  // The whole-number copy drops the fraction: 66.67 becomes 66. zoom_percent below keeps the exact
  // value.
  info->zoom_percent_int = static_cast<int16_t>(zoom);
  info->flag_a = (header.m_dwPageFlag & kQueryPageFlagA) != 0 ? 1 : 0;
  info->flag_b = (header.m_dwPageFlag & kQueryPageFlagB) != 0 ? 1 : 0;
  info->zoom_percent = zoom;
  info->page_no = header.m_wPageNo;
  return DS_OK;
}

uint32_t CDsFormat::GetDocInfo(uint32_t docId, WujDsDocInfo* info) {
  if (info == nullptr) return DS_ERR_NULL_OUTPUT;
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  info->zoom_type = doc->m_zoomType;
  info->zoom_percent = doc->m_zoomPercent;
  info->flag_a = (doc->m_DocHeader.m_dwDocFlags & kQueryDocFlagA) != 0 ? 1 : 0;
  // The current page is the caller's to fill; the size only describes a
  // document that gives its new pages one.
  if (info->flag_a != 0) {
    info->page_width = doc->m_wbSize[0];
    info->page_height = doc->m_wbSize[1];
  }
  return DS_OK;
}

// The two ids are the ones last passed to SetCurrentPage, which stores them before it looks the
// document up. They can name a document the model doesn't hold; GetCurrentPage reports what is
// really current.
uint32_t CDsFormat::GetCurrentPageInfo(WujDsWbPageInfo* info) {
  if (info == nullptr) return DS_ERR_NULL_OUTPUT;
  info->frame_width = m_curPageInfo[0];
  info->frame_height = m_curPageInfo[1];
  info->ppi_x = m_curPageInfo[2];
  info->ppi_y = m_curPageInfo[3];
  info->doc_id = m_curDocId;
  info->page_id = m_curPageId;
  return DS_OK;
}

uint32_t CDsFormat::SetDocParam(uint32_t docId, int32_t key, void* value) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    // Nothing is stored: a caller that hands over a reference with the value
    // must keep it.
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetDocParam()... pDoc == NULL,docid = " << docId;
    return DS_ERR_NO_DOC;
  }
  // An earlier pointer under the same key is overwritten without notice, so a caller that owns it
  // must fetch it first.
  doc->m_params[key] = value;
  return DS_OK;
}

uint32_t CDsFormat::GetDocParam(uint32_t docId, int32_t key, void** value) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) {
    if (value != nullptr) *value = nullptr;
    MC_LOG(MC_LOG_INFO) << "[TCDS]" << "CDsFormat::GetDocParam()... pDoc == NULL";
    // A missing document is answered with DS_OK and a null value, the same as a missing key.
    // Callers must test the value and not the code, and can't tell a stored null from an absent
    // one.
    return DS_OK;
  }
  if (FindParam(doc->m_params, key, value) == 0) {
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::GetDocParam()... pDoc->GetParam failed";
  }
  return DS_OK;
}

uint32_t CDsFormat::SetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void* value) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCDS]" << "CDsFormat::SetPageParam()... GetPageById failed, error = " << code;
    // Guards against a null page that comes with DS_OK, which would otherwise tell the caller that
    // the value had been stored.
    return code != DS_OK ? code : DS_ERR_NO_PAGE;
  }
  page->m_params[key] = value;
  return DS_OK;
}

uint32_t CDsFormat::GetPageParam(uint32_t docId, uint32_t pageId, int32_t key, void** value) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsPage* page = GetPageById(docId, pageId, &code);
  if (page == nullptr) {
    if (value != nullptr) *value = nullptr;
    // Follows GetDocParam: an absent page is no error, only a null value.
    return DS_OK;
  }
  if (FindParam(page->m_params, key, value) == 0) {
    MC_LOG(MC_LOG_DEBUG) << "[TCDS]" << "CDsFormat::GetPageParam()... pPage->GetParam failed";
  }
  return DS_OK;
}

uint32_t CDsFormat::SetDeAttribute(uint32_t docId, uint32_t pageId, uint32_t deId, int32_t key, void* value) {
  MC_Lock_Guard hold(m_csFormat);
  uint32_t code = DS_OK;
  CDsDe* element = GetDeById(docId, pageId, deId, &code);
  // The code from GetDeById tells which level was missing, so it is passed on unchanged.
  if (element == nullptr) return code;
  element->m_params[key] = value;
  return DS_OK;
}

uint32_t CDsFormat::GetDocOwner(uint32_t docId, uint32_t* owner) {
  MC_Lock_Guard hold(m_csFormat);
  CDsDoc* doc = FindDoc(docId);
  if (doc == nullptr) return DS_ERR_NO_DOC;
  // With a null owner the call still succeeds and only tells whether the document exists.
  if (owner != nullptr) *owner = doc->m_DocHeader.m_dwOwnerUserID;
  return DS_OK;
}

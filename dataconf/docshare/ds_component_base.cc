// The current document and page: made current locally or for every
// participant (SetCurrentPage), recorded when the registry names another
// one (SetCurrentDocID, SetCurrentDocPage), and the page header sent again.
#include <cstring>

#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

const char* Bool(bool value) { return value ? "true" : "false"; }

// The one u32 a document or page id travels as.
void WriteId(CMufArchive* ar, uint32_t id) { ar->Write(&id, sizeof(id)); }

}  // namespace

// Tests two slots of the model's page for non-null and looks at nothing inside them. Without a
// model the answer is false, so callers that go on to show the page can use this as their gate.
bool CDsComponentBase::IsPageReady(uint32_t doc_id, uint32_t page_id) {
  if (m_pDocFormat == nullptr) return false;
  return m_pDocFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER_APPLIED) != nullptr &&
         m_pDocFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_CONTENT) != nullptr;
}

// Records first and shows afterwards: the ids and the self-set mark are stored before the page is
// looked at, so 1 means recorded, not displayed. The page comes from the session, which is why a
// session is required here but not in SetCurrentDocPage.
uint32_t CDsComponentBase::SetCurrentDocID(uint32_t doc_id, bool bShow, bool bSelfSet) {
  if (m_pSession == nullptr || m_pDocFormat == nullptr) return 0;
  DS_LOG(MC_LOG_INFO) << "==> CDsComponentBase::SetCurrentDocID()... nDocID = " << doc_id
                      << ", bSelfSet: " << Bool(bSelfSet) << ", bShow: " << Bool(bShow);
  if (doc_id == DS_NO_DOC_ID) return 0;
  // Latches: a differing document sets the flag, and naming the same one again leaves it as it
  // was. With document 5 current, a call for 7 sets it and a second call for 7 keeps it at 1.
  if (m_bCurrentDocChanged == 0 && doc_id != m_nCurrentDocID) m_bCurrentDocChanged = 1;
  m_nCurrentDocID = doc_id;
  m_bSelfSet = bSelfSet ? 1 : 0;
  uint32_t page_id = 0;
  // Page number 0 is the first page, so numbers count from zero while ids are separate values.
  if (!m_pSession->GetCurrentDocPage(doc_id, &page_id)) page_id = m_pDocFormat->GetPageIdByNo(doc_id, 0);
  m_nCurrentPageID = page_id;
  // A local choice stops here even with bShow set, so ShareDocument, which passes true for both,
  // records the document without switching the model's page.
  if (bSelfSet) {
    DS_LOG(MC_LOG_INFO) << "=== CDsComponentBase::SetCurrentDocID()...  m_nCurrentDocID: " << m_nCurrentDocID
                        << ", dwCurrPageID: " << page_id << ", m_bCurrentDocChanged: " << m_bCurrentDocChanged;
    return 1;
  }
  // A page that isn't ready, or a model that refuses it, leaves the recorded ids in place and the
  // result is still 1.
  if (bShow && IsPageReady(doc_id, page_id)) {
    const uint32_t err = m_pDocFormat->SetCurrentPage(doc_id, page_id);
    if (err != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDsComponentBase::SetCurrentDocID()... SetCurrentPage failed, error = " << err;
    }
  }
  DS_LOG(MC_LOG_INFO) << "<== CDsComponentBase::SetCurrentDocID()...  m_nCurrentDocID: " << m_nCurrentDocID
                      << ", dwCurrPageID: " << page_id << ", m_bCurrentDocChanged: " << m_bCurrentDocChanged;
  return 1;
}

void CDsComponentBase::SetCurrentDocPage(uint32_t doc_id, uint32_t page_id, bool bShow, bool bSelfSet) {
  DS_LOG(MC_LOG_INFO) << "==> CDsComponentBase::SetCurrentDocPage()... nDocID = " << doc_id
                      << ", nPageID = " << page_id << ", bSelfSet: " << Bool(bSelfSet);
  if (doc_id == DS_NO_DOC_ID) return;
  // Unlike SetCurrentDocID, a change of page alone counts: going from document 5, page 1 to
  // document 5, page 2 sets the flag.
  if (doc_id != m_nCurrentDocID || page_id != m_nCurrentPageID) m_bCurrentDocChanged = 1;
  m_nCurrentDocID = doc_id;
  m_nCurrentPageID = page_id;
  m_bSelfSet = bSelfSet ? 1 : 0;
  if (!bShow || bSelfSet) return;
  if (m_pDocFormat != nullptr && IsPageReady(doc_id, page_id) && m_pDocFormat->SetCurrentPage(doc_id, page_id) == 0) {
    DS_LOG(MC_LOG_INFO) << "CDsComponentBase::SetCurrentDocPage()... The message has to inform the UI!";
  }
  DS_LOG(MC_LOG_INFO) << "<== CDsComponentBase::SetCurrentDocPage()...  ";
}

// Serializes the header from the model, then sends it through the edit object kept in the page's
// header slot. Any step that fails ends the call with 0 before anything later runs.
uint32_t CDsComponentBase::UpdateDocPageHeader(uint32_t doc_id, uint32_t page_id) {
  if (m_pDocFormat == nullptr) return 0;
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  if (m_pDocFormat->SerializePageHeader(doc_id, page_id, &ar) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponentBase::UpdateDocPageHeader()... Failed ! nDocID = " << doc_id
                         << ", PageID = " << page_id;
    return 0;
  }
  CDs_Reg_Edit* edit =
      DsAsEdit(static_cast<MC_Reg_Object*>(m_pDocFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER)));
  if (edit == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponentBase::UpdateDocPageHeader()... pPageHeaderEdit == NULL";
    return 0;
  }
  // Without a session the edit goes out with sender number 0 instead of being dropped.
  const uint64_t sender = m_pSession != nullptr ? m_pSession->get_sess_sharer_user_No() : 0;
  if (!edit->SendEditData(sender, ar.m_pData, ar.GetLength(), 0, 0, 0xFFFFFFFFu)) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponentBase::UpdateDocPageHeader()... SendEditData() Failed ! nDocID = " << doc_id
                         << ", nPageID = " << page_id;
    return 0;
  }
  return 1;
}

// ---- SetCurrentPage ----

uint32_t CDsComponent::SetCurrentPage(uint32_t doc_id, uint32_t page_id, bool sync) {
  DS_LOG(MC_LOG_INFO) << "CDsComponent::SetCurrentPage()... nDoc = " << doc_id << ", nPage = " << page_id
                      << ", bSync = " << (sync ? 1 : 0);
  // Only a shared change needs the session joined; a local one may go ahead before that.
  if (sync && m_bJoined.load() == 0) return DS_TC_NOT_JOINED;
  // Page id 0 stands for the document's own current page, which ShowDocument or ShareDocument
  // looks up. The model's existence checks return 0 for "exists", hence the != 0 tests for
  // failure.
  if (doc_id != 0 && page_id == 0) {
    if (m_pDocFormat == nullptr || m_pDocFormat->IsDocExist(doc_id) != 0) return DS_TC_NO_DOC;
    if (m_pView != nullptr) m_pView->SetDocPage(doc_id, 0);
    return sync ? ShareDocument(doc_id) : ShowDocument(doc_id);
  }
  if (doc_id == 0) return DS_TC_FAILED;
  if (m_pDocFormat == nullptr || m_pDocFormat->IsPageExist(doc_id, page_id) != 0) return DS_TC_NO_PAGE;
  // The viewer gets the new page before the outcome is known, so it keeps that page even if
  // ShowPage then answers DS_TC_PAGE_NOT_READY.
  if (m_pView != nullptr) m_pView->SetDocPage(doc_id, page_id);
  return sync ? SharePage(doc_id, page_id) : ShowPage(doc_id, page_id);
}

uint32_t CDsComponent::ShowDocument(uint32_t doc_id) {
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_MISSING;
  uint32_t page_id = 0;
  if (!m_pSession->GetCurrentDocPage(doc_id, &page_id)) page_id = m_pDocFormat->GetPageIdByNo(doc_id, 0);
  // Id 0 skips the readiness test and goes to the model, whose result is returned as it is.
  if (page_id != 0 && !IsPageReady(doc_id, page_id)) return DS_TC_PAGE_NOT_READY;
  return m_pDocFormat->SetCurrentPage(doc_id, page_id);
}

uint32_t CDsComponent::ShareDocument(uint32_t doc_id) {
  if (m_pSession == nullptr) return DS_TC_MISSING;
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  WriteId(&ar, doc_id);
  // Recording comes before the registry write, so the self-set mark is already in place when the
  // session sends the id; if recording is refused, nothing is sent.
  if (SetCurrentDocID(doc_id, true, true) == 0) return DS_TC_NO_MEMORY;
  m_pSession->SetDocumentCurrentDoc(ar.m_pData, static_cast<uint16_t>(ar.GetLength()));
  return DS_TC_OK;
}

uint32_t CDsComponent::ShowPage(uint32_t doc_id, uint32_t page_id) {
  if (m_pSession == nullptr) return DS_TC_MISSING;
  if (m_pDocFormat != nullptr && IsPageReady(doc_id, page_id)) return m_pDocFormat->SetCurrentPage(doc_id, page_id);
  if (m_pDocFormat == nullptr) return DS_TC_PAGE_NOT_READY;
  uint32_t owner = 0;
  // Tells two failures apart by the owner lookup: if it succeeds with 0 the page's data is
  // reported missing, otherwise the page is reported not ready.
  return m_pDocFormat->GetDocOwner(doc_id, &owner) == 0 ? DS_TC_PAGE_DATA_MISSING : DS_TC_PAGE_NOT_READY;
}

uint32_t CDsComponent::SharePage(uint32_t doc_id, uint32_t page_id) {
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return DS_TC_MISSING;
  CDs_Reg_Parameter* param =
      DsAsParameter(static_cast<MC_Reg_Object*>(m_pDocFormat->DocSlot(doc_id, DS_DOC_SLOT_CURRENT_PAGE)));
  // The parameter linked in the model's document slot is preferred; the session is asked only when
  // that slot yields none.
  if (param == nullptr) param = m_pSession->GetCurrentDocPageParam(doc_id);
  if (param == nullptr) return DS_TC_OK;
  CMufArchive ar(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  WriteId(&ar, page_id);
  SetCurrentDocPage(doc_id, page_id, true, true);
  // The archive holds a single four-byte id, so narrowing its length to 16 bits loses nothing.
  param->SetParameter(ar.m_pData, static_cast<uint16_t>(ar.GetLength()));
  return DS_TC_OK;
}

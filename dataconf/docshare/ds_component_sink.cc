// The component's two inward faces: what the session reports from the
// registry (applied to the model, reported to the proxy's sink) and what
// the model reports of local changes (written to the registry, or
// reported to the sink).
#include <cstring>
#include <memory>
#include <new>

#include "dataconf/conflogic/conf_core.h"
#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/docshare/ds_component.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/docshare/ds_read_archive.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

// The event-track record of a peer's document that is removed.
constexpr uint32_t kTrackPeer = 1;
// Used both to look the parameter up and to refresh it in OnPageHeaderInfoUpdate; the two calls
// must use the same name or the check would test another object than the one refreshed.
constexpr const char* kZoomPageParamName = "ZoomPage";

}  // namespace

// ---- the session's reports ----

void CDsComponent::OnSessionJoin() {
  // The model is built only when there is none, so a second join keeps the existing one. It has to
  // exist before the next line hands it to the session.
  if (m_pDocFormat == nullptr) m_pDocFormat = MakeModel();
  if (m_pSession != nullptr) m_pSession->AttachModel(m_pDocFormat);
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsComponentReady(0);
  // Set after the sink's ready call. Operations that test this flag, such as CreateWhiteboard or
  // CloseDocument, answer DS_TC_NOT_JOINED until this line has run, also when called from within
  // that callback.
  m_bJoined.store(1);
  DS_LOG(MC_LOG_INFO)
      << "------------------------------CDsComponent::OnSessionJoin()-----------------------------------";
}

void CDsComponent::OnSessionLeave(uint32_t) {
  // Leaving only clears the flag. The model and the session pointer stay in place, so the
  // operations that test the flag stop while the documents remain until they are removed
  // separately.
  m_bJoined.store(0);
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnSessionLeave()";
}

void CDsComponent::OnRemoveAllDocs() {
  if (m_pDocFormat == nullptr) return;
  // Deleting the first document until none is left: a count taken before
  // would skip documents as the indices shift. A model that refuses a
  // deletion must not hold the loop.
  for (uint32_t count = m_pDocFormat->GetDocCount(); count != 0;) {
    // Index 0 is read afresh in each round because the deletion below moves the next document into
    // it.
    const uint32_t doc_id = m_pDocFormat->GetDocIdByIndex(0);
    // The registry objects the document holds (its key, header and values)
    // are released first, as for one document: deleting it alone would
    // leave them unreachable.
    if (m_pSession != nullptr) m_pSession->ReleaseDocObjects(doc_id);
    (void)m_pDocFormat->DeleteDoc(doc_id);
    const uint32_t left = m_pDocFormat->GetDocCount();
    // With three documents the count runs 3, 2, 1, 0 and the loop ends by itself. If the model
    // refuses the first deletion, left is still 3, 3 >= 3 holds, and the loop stops instead of
    // running forever.
    if (left >= count) break;
    count = left;
  }
  IComponentDSSink* sink = m_pSink.load();
  // A removal report with document id 0 stands for all documents at once; the single removals
  // above are not reported one by one.
  if (sink != nullptr) sink->onDsDocChange(0, 0, 0, 0, nullptr);
}

// A page id of 0 means the whole document is removed, any other value means just that page.
// Document id 0 names nothing here and is ignored.
void CDsComponent::OnRemoveDocPage(uint32_t doc_id, uint32_t page_id) {
  if (m_pDocFormat == nullptr || doc_id == 0) return;
  IComponentDSSink* sink = m_pSink.load();
  if (page_id != 0) {
    DS_LOG(MC_LOG_INFO) << "CDsComponent::OnRemoveDocPage().nDocID = " << doc_id << ",nPageID = " << page_id;
    if (m_pSession != nullptr) m_pSession->ReleasePageObjects(doc_id, page_id);
    WujDsPageInfo info;
    // The sink receives this record even when GetPageInfo fails, so it is zeroed first. It must
    // also be filled before DeletePage, because afterwards the model can no longer describe the
    // page.
    memset(&info, 0, sizeof(info));
    if (m_pDocFormat->GetPageInfo(doc_id, page_id, &info) != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDsComponent::OnRemoveDocPage()... GetPageInfo failed";
    }
    (void)m_pDocFormat->DeletePage(doc_id, page_id);
    if (sink != nullptr) sink->onDsMsg2804(doc_id, page_id, &info);
    return;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnRemoveDocPage().nDocID = " << doc_id;
  if (m_pSession != nullptr) m_pSession->ReleaseDocObjects(doc_id);
  // The owner has to be read before DeleteDoc, while the model still knows the document. A failed
  // lookup counts as owner 0.
  uint32_t owner = 0;
  if (m_pDocFormat->GetDocOwner(doc_id, &owner) != 0) owner = 0;
  (void)m_pDocFormat->DeleteDoc(doc_id);
  if (sink == nullptr) return;
  // The record lives on this stack frame, so the pointer given to the sink is good only during the
  // onDsDocChange call.
  uint32_t record[2] = {m_nConfID, kTrackPeer};
  // Only the removal of somebody else's document carries a record. OwnDocTrack covers the opposite
  // case: it gives a record only for the local user's documents and puts 0 in the second field.
  const uint32_t* track = owner != m_nMyUserID ? record : nullptr;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnRemoveDocPage()... EventTrack  m_nMyUserID:" << m_nMyUserID
                      << ", dwUserID:" << owner << ", m_nConfID:" << m_nConfID
                      << ", pData:" << reinterpret_cast<uintptr_t>(track);
  sink->onDsDocChange(0, doc_id, 0, 0, track);
}

// A missing key or a name with no parameter under it is a normal case and does nothing, so callers
// can ask for values that may not have been written yet.
void CDsComponent::RefreshParameter(MC_Reg_Key* key, const char* name) {
  if (key == nullptr) return;
  CDs_Reg_Parameter* param = DsAsParameter(key->get_object(name));
  if (param != nullptr) param->RefreshReciveData(false);
}

// The steps depend on their order: the model parses the header, the key goes into its slot, the
// applied mark is set, the sink learns of the document, and only then are stored values replayed.
// OnReceivePDU drops a view for a document without the mark, so a replay before it would be lost.
// False means that the header could not be applied in full.
bool CDsComponent::OnDocHeaderUpdate(uint32_t doc_id, uint32_t owner, CMufArchive* archive, MC_Reg_Object* object) {
  if (m_pDocFormat == nullptr || m_pSession == nullptr) return false;
  if (m_pDocFormat->OnRecvDocHeaderData(archive, doc_id) != 0) return false;
  MC_Reg_Key* key = m_pSession->GetDocKey(doc_id);
  if (key == nullptr) return false;
  // The slot's reference is taken only once the slot holds the key: a
  // refused store would leave a reference nobody releases.
  if (m_pDocFormat->SetDocParam(doc_id, DS_DOC_SLOT_KEY, key) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnDocHeaderUpdate... key not stored, Doc_ID = " << doc_id;
    return false;
  }
  key->add_reference();
  (void)m_pDocFormat->SetDocParam(doc_id, DS_DOC_SLOT_HEADER, object);
  (void)m_pDocFormat->SetDocParam(doc_id, DS_DOC_SLOT_HEADER_APPLIED, DsSlotMark());
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsDocChange(1, doc_id, owner, 0, nullptr);
  // Values that arrived before the header were dropped; they apply now.
  RefreshParameter(key, DS_VIEW_PARAM_NAME);
  RefreshParameter(key, "DocPageSize");
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnDocHeaderUpdate... Doc_ID = " << doc_id << ",uUserID = " << owner;
  return true;
}

// A single parameter under the documents key holds the page origin, and it names the page it
// belongs to. It is decoded here just to compare the ids, and refreshed only if it concerns the
// page that has just arrived. The caller must have checked m_pSession.
void CDsComponent::ApplyPageOrigin(uint32_t doc_id, uint32_t page_id) {
  MC_Reg_Key* root = m_pSession->DocumentsKey();
  if (root == nullptr) return;
  CDs_Reg_Parameter* param = DsAsParameter(root->get_object(DS_PAGE_ORG_PARAM_NAME));
  if (param == nullptr || param->m_pData == nullptr) return;
  DsReadArchive in(param->m_pData, param->m_dwDataSize);
  CPsPageOrgPDU pdu;
  // The ids are compared only after a successful Deserialize; the order of the conditions keeps
  // half-read fields from being used.
  if (pdu.Deserialize(&in.ar) && pdu.m_docId == doc_id && pdu.m_pageId == page_id) param->RefreshReciveData(false);
}

// Works like OnDocHeaderUpdate, one level down: parse, store the key, set the marks, tell the
// sink, then replay the values that depend on the page. It ends by showing the page if it is the
// one recorded as current.
bool CDsComponent::OnPageHeaderInfoUpdate(uint32_t doc_id, uint32_t page_id, CMufArchive* archive,
                                          MC_Reg_Object* object) {
  if (m_pDocFormat == nullptr) return false;
  const uint32_t err = m_pDocFormat->OnRecvPageHeaderData(archive, doc_id, page_id);
  // A repeated header is told apart from a parse failure. The existing page keeps its slots, and
  // no second key reference is taken for it.
  if (err == DS_TC_PAGE_EXISTS) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::OnPageHeaderInfoUpdate... page already exist";
    return false;
  }
  if (err != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnPageHeaderInfoUpdate... parse failed nDocID=" << doc_id
                         << ", nPageID=" << page_id;
    return false;
  }
  if (m_pSession == nullptr) return false;
  MC_Reg_Key* key = m_pSession->GetPageKey(doc_id, page_id);
  if (key == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnPageHeaderInfoUpdate... pPageKey == NULL";
    return false;
  }
  if (m_pDocFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_KEY, key) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnPageHeaderInfoUpdate... key not stored nDocID=" << doc_id
                         << ", nPageID=" << page_id;
    return false;
  }
  // The slot now holds the key, so it needs a reference of its own. Taking it before the store
  // succeeded would leave it without an owner on the failure path above.
  key->add_reference();
  (void)m_pDocFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_HEADER, object);
  (void)m_pDocFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_HEADER_APPLIED, DsSlotMark());
  (void)m_pDocFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_CONTENT, DsSlotMark());
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsReciveDocPage(doc_id, page_id);
  // Must follow the applied mark, because OnReceivePDU ignores an origin for a page that lacks it.
  ApplyPageOrigin(doc_id, page_id);
  RefreshParameter(key, "PageBackColor");
  if (DsAsParameter(key->get_object(kZoomPageParamName)) != nullptr) {
    RefreshParameter(key, kZoomPageParamName);
  } else {
    DS_LOG(MC_LOG_INFO) << "CDsComponent::OnPageHeaderInfoUpdate()... pParamZoomPage is null ";
  }
  // The page recorded as current may be this one, and now it can be shown. If m_bSelfSet is set
  // the model is switched directly; otherwise the sink is told and the switch is left to it.
  if (doc_id == m_nCurrentDocID && page_id == m_nCurrentPageID) {
    if (m_bSelfSet != 0) {
      (void)m_pDocFormat->SetCurrentPage(doc_id, page_id);
    } else if (sink != nullptr) {
      sink->onDsCurrentPageInd(doc_id, page_id);
    }
  }
  return true;
}

void CDsComponent::OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* archive,
                                    MC_Reg_Object* object) {
  if (m_pDocFormat == nullptr) return;
  // The registry object goes into the annotation's slot only after the model has accepted the
  // data, so a failed parse leaves the slot as it was.
  const uint32_t err = m_pDocFormat->OnRecvPageAnnotData(archive, doc_id, page_id, annot_id);
  if (err != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Edit::OnAnnotEdit()... OnRecvPageAnnotData result = " << err;
    return;
  }
  (void)m_pDocFormat->SetDeParam(doc_id, page_id, annot_id, DS_DE_SLOT_EDIT, object);
}

// Differs from OnAnnotDataReady in that the registry object is not stored in a slot; only the data
// reaches the model.
void CDsComponent::OnPageDeReady(uint32_t doc_id, uint32_t page_id, uint32_t de_id, CMufArchive* archive,
                                 MC_Reg_Object*) {
  if (m_pDocFormat == nullptr) return;
  const uint32_t err = m_pDocFormat->OnRecvPageDeData(archive, doc_id, page_id, de_id);
  if (err != 0) DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Edit::OnAnnotEdit()... OnRecvPageAnnotData result = " << err;
}

void CDsComponent::OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) {
  IComponentDSSink* sink = m_pSink.load();
  if (m_pSession == nullptr || m_pDocFormat == nullptr || sink == nullptr) return;
  // With bReg set, the page must belong to the document the registry names as current. For
  // example, a page update for document 5 is dropped while the registry's current document is 7,
  // so a late update cannot switch the view back.
  if (bReg) {
    uint32_t current = 0;
    if (!m_pSession->GetDocumentCurrentDoc(&current) || current != doc_id) {
      DS_LOG(MC_LOG_WARNING) << "CDsComponent::OnCurrentPageUpdate()... DocID != dCurrentDoc !";
      return;
    }
  }
  // The new position is recorded whatever the model knows about the page; only the indication to
  // the sink depends on the IsPageExist result. A page that arrives later is picked up at the end
  // of OnPageHeaderInfoUpdate.
  SetCurrentDocPage(doc_id, page_id, false, false);
  if (m_pDocFormat->IsPageExist(doc_id, page_id) == 0) sink->onDsCurrentPageInd(doc_id, page_id);
}

// A failed SetCurrentDocID is only logged, and the sink is still told. The page id 0 in that
// report means that no particular page is named.
void CDsComponent::OnCurrentDocUpdate(uint32_t doc_id) {
  if (SetCurrentDocID(doc_id, false, false) == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::OnCurrentDocUpdate()... SetCurrentDocID failed";
  }
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsCurrentPageInd(doc_id, 0);
}

// Acts on view and page origin PDUs only; any other type is logged and otherwise ignored. Both
// branches pass the same two gates: the header must have been applied, and the document must not
// be one that is always fully displayed.
void CDsComponent::OnReceivePDU(CPsPDU* pdu) {
  if (pdu == nullptr) return;
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnReceivePDU()... (0x92-PageOrg,0x90-FullScreen,0x91-View)PDU type = "
                      << static_cast<uint32_t>(pdu->type());
  if (m_pDocFormat == nullptr) return;
  if (pdu->type() == DS_PDU_VIEW) {
    const CPsViewPDU* view = static_cast<const CPsViewPDU*>(pdu);
    // A view that comes before the document's header has nothing to apply to. It can be dropped
    // here because OnDocHeaderUpdate refreshes the view parameter once the mark is set.
    if (m_pDocFormat->DocSlot(view->m_docId, DS_DOC_SLOT_HEADER_APPLIED) == nullptr) return;
    if (m_pDocFormat->IsAlwaysFullDisp(view->m_docId) != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDsSession::OnReceivePDU()... IsAlwaysFullDisp, m_DocID = " << view->m_docId;
      return;
    }
    const uint32_t err =
        m_pDocFormat->SetZoom(view->m_docId, static_cast<uint16_t>(view->m_zoomMode),
                              static_cast<uint16_t>(view->m_zoomValue), false, true);
    if (err != 0) DS_LOG(MC_LOG_WARNING) << "CDsSession::OnReceivePDU()... SetZoom failed, error = " << err;
  } else if (pdu->type() == DS_PDU_PAGE_ORG) {
    const CPsPageOrgPDU* org = static_cast<const CPsPageOrgPDU*>(pdu);
    // The same rule per page: an origin for a page whose header is not applied is dropped, and
    // ApplyPageOrigin refreshes it later.
    if (m_pDocFormat->PageSlot(org->m_docId, org->m_pageId, DS_PAGE_SLOT_HEADER_APPLIED) == nullptr) return;
    if (m_pDocFormat->IsAlwaysFullDisp(org->m_docId) != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDsSession::OnReceivePDU()... IsAlwaysFullDisp, m_DocID = " << org->m_docId;
      return;
    }
    const uint32_t err =
        m_pDocFormat->SetDispOrg(org->m_docId, org->m_pageId, AnnotPoint{org->m_x, org->m_y}, false, true);
    if (err != 0) DS_LOG(MC_LOG_WARNING) << "CDsSession::OnReceivePDU()... SetPageOrg failed, error = " << err;
  }
}

// The sink's record is copied into m_token, so the returned pointer refers to a member and its
// contents change with the next call. The token bytes themselves are not copied; data still points
// to the sink's memory. Null means no sink or no record.
const DsShareToken* CDsComponent::GetShareToken() {
  IComponentDSSink* sink = m_pSink.load();
  if (sink == nullptr) return nullptr;
  void* out = nullptr;
  (void)sink->onDsGetShareTokenInfo(&out, 0);
  const ShareTokenRecord* record = static_cast<const ShareTokenRecord*>(out);
  if (record == nullptr) return nullptr;
  m_token.param_id = record->obj_id;
  // The length is forced to 0 when there are no bytes, so a reader that trusts the length does not
  // touch a null pointer.
  m_token.length = record->data != nullptr ? record->data_len : 0;
  m_token.data = record->data;
  return &m_token;
}

void CDsComponent::OnShareTokenMsg(const uint8_t* data, uint32_t length) {
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsTokenMsg(data, length);
}

// ---- the model's reports ----

void CDsComponent::OnSurfaceDataNotify(uint32_t doc_id, uint32_t page_id, const uint8_t*, int32_t width,
                                       int32_t height, uint32_t) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCDS]" << "CDsComponent::OnSurfaceDataNotify()... width = " << width
                           << ", height = " << height;
  // The pixel data is not passed on. The sink learns just which page changed and has to fetch the
  // picture itself.
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsDocDataNotify(doc_id, page_id);
}

void CDsComponent::OnCurrentPageChange(uint32_t doc_id, uint32_t page_id) {
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsCurrentPage(doc_id, page_id);
}

// Publishes locally drawn annotations one by one. A failure concerns one id and the loop goes on
// with the next; a null id list means there is nothing to do.
void CDsComponent::OnNewAnnot(uint64_t, uint32_t doc_id, uint32_t page_id, const uint32_t* ids, uint32_t count) {
  if (m_pSession == nullptr || m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnNewAnnot()... Pointer == NULL !";
    return;
  }
  for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
    CDs_Reg_Edit* edit = m_pSession->GetAnnotationEdit(doc_id, page_id, ids[i]);
    // An annotation that already has an edit object is sent again through it, so no second object
    // is created for the same id.
    if (edit != nullptr) {
      m_pSession->SendAnnotation(edit, doc_id, page_id, ids[i], false);
      DS_LOG(MC_LOG_INFO) << "CDsComponent::OnNewAnnot()... Annotation <Edit> Already exists !";
      continue;
    }
    edit = m_pSession->CreateAnnotationEdit(doc_id, page_id, ids[i]);
    if (edit == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnNewAnnot()... CreateAnnotationEdit() Failed!";
      continue;
    }
    (void)m_pDocFormat->SetDeParam(doc_id, page_id, ids[i], DS_DE_SLOT_EDIT, static_cast<MC_Reg_Object*>(edit));
    m_pSession->SendAnnotation(edit, doc_id, page_id, ids[i], false);
    // Drops the reference that came with CreateAnnotationEdit. It has to be the last step, since
    // the slot store and the send above still use the object.
    edit->release_reference();
  }
}

// Sends changes of existing annotations. Unlike OnNewAnnot it does not create a missing edit
// object; such an id is logged and skipped while the others are still sent.
void CDsComponent::OnAnnotsEdit(uint64_t, uint32_t doc_id, uint32_t page_id, const uint32_t* ids, uint32_t count,
                                uint32_t mode) {
  if (m_pSession == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnAnnotsEdit()... Pointer == NULL !";
    return;
  }
  for (uint32_t i = 0; ids != nullptr && i < count; ++i) {
    CDs_Reg_Edit* edit = m_pSession->GetAnnotationEdit(doc_id, page_id, ids[i]);
    if (edit == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnAnnotsEdit()... Annotation <Edit> Does not exist to exist !";
      continue;
    }
    // Any mode other than 0 becomes true, so modes 1 and 2 are sent alike. Mode 0 sends with
    // false, the value that OnNewAnnot uses.
    m_pSession->SendAnnotation(edit, doc_id, page_id, ids[i], mode != 0);
  }
}

void CDsComponent::OnAnnotsDelete(uint64_t, uint32_t doc_id, uint32_t page_id, const uint32_t* ids,
                                  uint32_t count) {
  if (m_pSession == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnAnnotsDelete()... Pointer == NULL !";
    return;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnAnnotsDelete()... nDocID = " << doc_id << ", nPageID = " << page_id
                      << ", nCount = " << count;
  for (uint32_t i = 0; ids != nullptr && i < count; ++i) m_pSession->DeleteAnnotationEdit(doc_id, page_id, ids[i]);
}

void CDsComponent::OnViewChange(uint32_t doc_id, uint16_t zoom_type, float zoom_percent) {
  if (m_pSession == nullptr) return;
  CPsViewPDU pdu;
  pdu.m_reserved0 = 0;
  pdu.m_zoomMode = zoom_type;
  // The fraction is cut off, not rounded: 66.7 percent goes out as 66.
  pdu.m_zoomValue = static_cast<int32_t>(zoom_percent);
  pdu.m_docId = doc_id;
  (void)pdu.Send(m_pSession);
}

void CDsComponent::OnPageOrgChange(uint32_t doc_id, uint32_t page_id, DsPoint origin) {
  if (m_pSession == nullptr) return;
  CPsPageOrgPDU pdu;
  pdu.m_docId = doc_id;
  pdu.m_pageId = page_id;
  pdu.m_x = origin.x;
  pdu.m_y = origin.y;
  (void)pdu.Send(m_pSession);
}

void CDsComponent::OnPageRotate(uint32_t doc_id, uint32_t page_id, uint8_t rotation) {
  if (m_pSession == nullptr || m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnAnnotsEdit()... Pointer == NULL !";
    return;
  }
  MC_Reg_Key* key = m_pSession->GetPageKey(doc_id, page_id);
  if (key == nullptr) return;
  // The one-byte rotation is widened because the registry value is four bytes long; writing from
  // the argument itself would read past it.
  const int32_t value = rotation;
  CDs_Reg_Parameter* param = DsAsParameter(key->get_object("PageRotate"));
  // The parameter is looked for under the page key first and then in the model's slot. If neither
  // has it, the rotation is not written, as this method does not create one.
  if (param == nullptr) {
    param = DsAsParameter(static_cast<MC_Reg_Object*>(m_pDocFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_ROTATE)));
  }
  if (param != nullptr) param->SetParameter(reinterpret_cast<const uint8_t*>(&value), sizeof(value));
}

void CDsComponent::OnPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t colour) {
  if (m_pSession == nullptr || m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnPageBgColor()... Pointer == NULL !";
    return;
  }
  MC_Reg_Key* key = m_pSession->GetPageKey(doc_id, page_id);
  if (key == nullptr) return;
  // The wire carries 0xAARRGGBB; the model keeps 0xRRGGBBAA.
  const uint32_t value = (colour >> 8) | (colour << 24);
  // An example of the conversion above: 0x112233FF shifts to 0x00112233, gains 0xFF000000 and goes
  // out as 0xFF112233.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  CDs_Reg_Parameter* param = DsAsParameter(key->get_object("PageBackColor"));
  if (param != nullptr) {
    param->SetParameter(bytes, sizeof(value));
    return;
  }
  // Reached only when the page key has no such parameter. The one kept in the slot gets the value
  // as well, but that does not end the method: a parameter under the key is still created below.
  param = DsAsParameter(static_cast<MC_Reg_Object*>(m_pDocFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_BACK_COLOR)));
  if (param != nullptr) param->SetParameter(bytes, sizeof(value));
  CDs_Reg_Parameter* created = m_pSession->CreateParameterObj(key, "PageBackColor", 0, bytes, sizeof(value));
  if (created == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnBgColorChanged... Create PAGE_BACKCOLOR_NAME object failed!";
    return;
  }
  created->release_reference();
}

void CDsComponent::OnDocPageSize(uint32_t doc_id, int32_t width, int32_t height, uint32_t flags) {
  DS_LOG(MC_LOG_INFO) << "CDsComponent::OnDocPageSize()... nDocID = " << doc_id << ", nWidth = " << width
                      << ", nHeight = " << height << ", flags = " << flags;
  if (m_pSession == nullptr || m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnDocPageSize()... Pointer == NULL !";
    return;
  }
  MC_Reg_Key* key = m_pSession->GetDocKey(doc_id);
  if (key == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnDocPageSize()... pDocKey == NULL !";
    return;
  }
  // Only a size with both sides 0 is refused; a single zero side passes.
  if (width == 0 && height == 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::OnDocPageSize()... nWidth and nHeight == 0";
    return;
  }
  IComponentDSSink* sink = m_pSink.load();
  // Bit 0 of the flags picks the receiver. When it is clear and a sink exists, the size goes to
  // the sink and nothing is written to the registry; when it is set, or there is no sink, the
  // registry parameter is written.
  if (sink != nullptr && (flags & 1u) == 0) {
    WujDsDocInfo info;
    memset(&info, 0, sizeof(info));
    if (GetDocInfo(doc_id, &info) != 0) DS_LOG(MC_LOG_WARNING) << "CDsSession::OnDocPageSize()... GetDocInfo failed";
    // The new size replaces the one GetDocInfo has read, which may still be the old one. If
    // GetDocInfo failed, the sink at least gets the right size in an otherwise empty record.
    info.page_width = static_cast<uint32_t>(width);
    info.page_height = static_cast<uint32_t>(height);
    sink->onDsDocPageSize(doc_id, &info);
    return;
  }
  // The value is 12 bytes: document id at 0, width at 4, height at 8, each in the machine's own
  // byte order. Readers of the DocPageSize parameter rely on this layout.
  uint8_t value[12];
  memcpy(value, &doc_id, 4);
  memcpy(value + 4, &width, 4);
  memcpy(value + 8, &height, 4);
  CDs_Reg_Parameter* param = DsAsParameter(key->get_object("DocPageSize"));
  if (param == nullptr) {
    param = DsAsParameter(static_cast<MC_Reg_Object*>(m_pDocFormat->DocSlot(doc_id, DS_DOC_SLOT_PAGE_SIZE)));
  }
  if (param != nullptr) param->SetParameter(value, sizeof(value));
}

bool CDsComponent::IsAnnoUserValid(uint64_t user_no) {
  // Without user data nobody can be checked, so everyone counts as valid. Otherwise only the low
  // 32 bits of the number are looked up.
  if (m_pConfUserData == nullptr) return true;
  return m_pConfUserData->get_conf_user_node(static_cast<uint32_t>(user_no)) != 0;
}

// A nonzero resend writes the page header again first. If that fails it is only logged, and the
// sink is told of the change in either case.
void CDsComponent::OnPageHeaderUpdate(uint32_t doc_id, uint32_t page_id, uint32_t resend) {
  if (resend != 0 && UpdateDocPageHeader(doc_id, page_id) == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::OnPageHeaderUpdate()... failed";
  }
  IComponentDSSink* sink = m_pSink.load();
  if (sink != nullptr) sink->onDsMsg2814(doc_id, page_id);
}

void CDsComponent::OnAnnoGetUserName(void* user_id, void* name) {
  if (m_pConfUserData == nullptr || user_id == nullptr || name == nullptr) return;
  uint32_t id = 0;
  // Copies the four bytes of the id, since the untyped pointer need not be aligned for a 32-bit
  // read. The name buffer must be large enough for the longest name, because no size is passed on.
  memcpy(&id, user_id, sizeof(id));
  (void)m_pConfUserData->get_conf_user_name(id, static_cast<char*>(name));
}

void CDsComponent::OnAnnoAddAnnotNameDisPlay(AnnotNameInfo* info) {
  IComponentDSSink* sink = m_pSink.load();
  if (sink == nullptr || info == nullptr) return;
  // Written into the caller's own record before the sink sees it, so that the sink can tell which
  // component the request comes from.
  info->componentId = IID_COMPONENT_WB;
  sink->OnAnnoAddAnnotNameDisPlay(info);
}

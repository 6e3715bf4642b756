/*
 * Carries document content between the conference registry and the component or document model, in
 * both directions. An outgoing write goes to the session's update requests once the object has an
 * id and waits in the object's own queue until then; the flush methods feed the queue back through
 * the same send methods. An incoming edit is handed to the component directly from the received
 * bytes, while an incoming value is first copied into the object and then applied from that copy.
 * The object's name picks the handler, and the parent key's name, parsed once in the constructor,
 * supplies the document and page ids.
 */
#include "dataconf/docshare/ds_reg_objects.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <new>

#include "dataconf/docshare/ds_key_name.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/docshare/ds_read_archive.h"
#include "dataconf/docshare/ds_pdu.h"
#include "dataconf/docshare/ds_session.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

// The caller owns the copy and frees it with delete[]; null means no memory. A length of 0 would
// still give a non-null block, so callers deal with empty data before they come here.
uint8_t* CopyBytes(const uint8_t* data, uint32_t length) {
  uint8_t* copy = new (std::nothrow) uint8_t[length];
  if (copy != nullptr) memcpy(copy, data, length);
  return copy;
}


// Without a key both ids keep what the caller put in them, which is 0 from the member
// initialisers.
void ParseParentIds(MC_Reg_Key* key, uint32_t* doc_id, uint32_t* page_id) {
  if (key != nullptr) ParseKeyName(key->get_key_name(), doc_id, page_id);
}

}  // namespace

// dynamic_cast gives null for a null pointer as well as for another class, so the result of a
// lookup can be passed in unchecked.
CDs_Reg_Edit* DsAsEdit(MC_Reg_Object* object) { return dynamic_cast<CDs_Reg_Edit*>(object); }
CDs_Reg_Parameter* DsAsParameter(MC_Reg_Object* object) { return dynamic_cast<CDs_Reg_Parameter*>(object); }

// ---- CDs_Reg_Edit ----

CDs_Reg_Edit::CDs_Reg_Edit(CDsSession* session, MC_Reg_Key* key, const MC_Reg_Obj_Record* record)
    : MC_Reg_Edit(key, record), m_pSession(session) {
  ParseParentIds(key, &m_nDocID, &m_nPageID);
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Edit::CDs_Reg_Edit() this = " << reinterpret_cast<uintptr_t>(this)
                      << ", docId = " << m_nDocID << ", pageId = " << m_nPageID;
}

// Edits still queued are freed unsent. The array holds plain pointers, so each item and its data
// block must be deleted here before the array is cleared.
CDs_Reg_Edit::~CDs_Reg_Edit() {
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Edit::~CDs_Reg_Edit() this = " << reinterpret_cast<uintptr_t>(this);
  m_pSession = nullptr;
  for (int32_t i = 0; i < m_sendQueue.size(); ++i) {
    tag_edit_send_data* item = m_sendQueue.get_at(i);
    if (item == nullptr) continue;
    delete[] item->data;
    delete item;
  }
  m_sendQueue.clear();
}

// True means accepted, not delivered: the edit was either taken by the core request or copied into
// the queue. The queued copy lets the caller reuse its buffer as soon as the call returns.
bool CDs_Reg_Edit::SendEditData(uint64_t sender, const uint8_t* data, uint32_t length, uint64_t producer,
                                uint32_t begin, uint32_t end) {
  if (data == nullptr || length == 0) return false;
  const uint32_t obj_id = get_obj_id();
  // The id decides the path: 0 means the registration has not been announced yet, and an edit
  // update has nothing else to name its target by.
  if (obj_id != 0) {
    DS_LOG(MC_LOG_INFO) << "CDs_Reg_Edit::SendEditData() name = " << get_obj_name() << ", obj_id = " << obj_id
                        << ", length = " << length;
    if (m_pSession == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "m_pSession is null.";
      return false;
    }
    if (m_pSession->RequestEditUpdate(get_permission(), obj_id, begin, end, data, length, sender, producer) != 0) {
      DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Edit::SendEditData().... obj_id = " << obj_id;
      return false;
    }
    return true;
  }
  // With 1023 items queued one more is taken and makes 1024; the edit after that is refused and
  // the caller sees false.
  if (m_sendQueue.size() >= DS_SEND_QUEUE_CAP) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Edit::SendEditData()... send queue full, edit refused, name = "
                           << get_obj_name();
    return false;
  }
  // The producer is not kept in the item, which is why the flush passes 0 for it.
  tag_edit_send_data* item = new (std::nothrow) tag_edit_send_data{sender, begin, end, length, nullptr};
  if (item == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "pEdit is null.";
    return false;
  }
  item->data = CopyBytes(data, length);
  if (item->data == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "pData is null.";
    delete item;
    return false;
  }
  // Inserting at size() appends, so the queue keeps the order of writing. If the array refuses the
  // item, both blocks still belong to this method and are freed here.
  if (!m_sendQueue.insert_at(m_sendQueue.size(), item)) {
    delete[] item->data;
    delete item;
    return false;
  }
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Edit::SendEditData()... 0 == obj_id!,buffer edit data,object id = " << obj_id;
  return true;
}

// Call it only once the object has its id. With id 0, SendEditData would append to the very queue
// being walked, and the final clear would discard those new items.
void CDs_Reg_Edit::SendLegacyData() {
  const int32_t count = m_sendQueue.size();
  for (int32_t i = 0; i < count; ++i) {
    tag_edit_send_data* item = m_sendQueue.get_at(i);
    if (item == nullptr) continue;
    // A failed send is logged and the loop goes on; the item is freed below either way, so there
    // is no second attempt.
    if (!SendEditData(item->sender, item->data, item->length, 0, item->begin, item->end)) {
      DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Edit::SendLegacyData()... SendEditData return FALSE";
    }
    delete[] item->data;
    delete item;
    // The slot is nulled as soon as its item is freed, so nothing that looks at the queue during a
    // later send can reach a deleted item.
    m_sendQueue.set_at(i, nullptr);
  }
  m_sendQueue.clear();
}

// Unlike a parameter, an edit object stores nothing: the bytes are read during this call. A name
// that matches no branch is ignored without a log line.
void CDs_Reg_Edit::OnEdit(const uint8_t* data, uint32_t length, uint32_t begin, uint32_t end) {
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Edit::OnEdit name = " << get_obj_name() << ", length = " << length
                      << ", begin = " << begin << ", end = " << end;
  if (data == nullptr || length == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Edit::OnEdit Data in the Edit object is NULL OR edit_data_length = 0 !";
    return;
  }
  CDsSessionComponent* component = m_pSession != nullptr ? m_pSession->GetComponent() : nullptr;
  if (component == nullptr) return;
  DsReadArchive in(data, length);
  const char* name = get_obj_name();
  uint32_t id = 0;
  if (strcasecmp(name, "DocumentHeader") == 0) {
    // A true result is answered with one more reference on this object, so the component can hold
    // on to the pointer it was given. Whoever drops that pointer has to release the reference.
    if (component->OnDocHeaderUpdate(m_nDocID, get_obj_owner(), &in.ar, this)) add_reference();
  } else if (strcasecmp(name, "PageHeader") == 0) {
    if (component->OnPageHeaderInfoUpdate(m_nDocID, m_nPageID, &in.ar, this)) add_reference();
  } else if (DsNameHasPrefix(name, "Annot")) {
    // The id is part of the object's name, not of the data. A name whose id cannot be parsed is
    // skipped, so the component never gets the placeholder 0 for it.
    if (DsParseIdAfterPrefix(name, "Annot", '_', &id)) {
      component->OnAnnotDataReady(m_nDocID, m_nPageID, id, &in.ar, this);
    }
  } else if (DsNameHasPrefix(name, "PageDe")) {
    if (DsParseIdAfterPrefix(name, "PageDe", '\0', &id)) component->OnPageDeReady(m_nDocID, m_nPageID, id, &in.ar, this);
  }
}

// ---- CDs_Reg_Parameter ----

CDs_Reg_Parameter::CDs_Reg_Parameter(CDsSession* session, MC_Reg_Key* key, const MC_Reg_Obj_Record* record)
    : MC_Reg_Parameter(key, record), m_pSession(session) {
  ParseParentIds(key, &m_nDocID, &m_nPageID);
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::CDs_Reg_Parameter() this = " << reinterpret_cast<uintptr_t>(this)
                      << ", docId = " << m_nDocID << ", pageId = " << m_nPageID;
}

// Frees the stored value and the values that were never sent. A queued empty value has a null data
// pointer, which delete[] accepts.
CDs_Reg_Parameter::~CDs_Reg_Parameter() {
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::~CDs_Reg_Parameter() this = " << reinterpret_cast<uintptr_t>(this);
  delete[] m_pData;
  m_pData = nullptr;
  for (int32_t i = 0; i < m_sendQueue.size(); ++i) {
    tag_param_send_data* item = m_sendQueue.get_at(i);
    if (item == nullptr) continue;
    delete[] item->data;
    delete item;
  }
  m_sendQueue.clear();
  m_pSession = nullptr;
}

// The old value is freed before the new one is copied, so `data` must not point into m_pData;
// OnUpdate checks for that case. Null or empty input clears the value and counts as success. The
// size is set only after the copy exists, so m_dwDataSize is never non-zero while m_pData is null.
bool CDs_Reg_Parameter::StoreValue(const uint8_t* data, uint32_t length) {
  delete[] m_pData;
  m_pData = nullptr;
  m_dwDataSize = 0;
  if (data == nullptr || length == 0) return true;
  m_pData = CopyBytes(data, length);
  if (m_pData == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "m_pData is null.";
    return false;
  }
  m_dwDataSize = length;
  return true;
}

// With an id, the value is stored first and then sent from the stored copy. A failed request is
// only logged, and the local value stays changed. Null data with an id clears the value and sends
// an empty one, while without an id null is refused.
void CDs_Reg_Parameter::SetParameter(const uint8_t* data, uint16_t length) {
  if (get_obj_id() != 0) {
    if (!StoreValue(data, length)) return;
    MC_Reg_Key* key = get_key();
    // The request names its target by key and object name, so without a parent key nothing can be
    // sent, and the value just stored is cleared again.
    if (key == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::SetParameter()... parentKey NULL";
      (void)StoreValue(nullptr, 0);
      return;
    }
    DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::SetParameter() key = " << key->get_key_name()
                        << ", key id = " << key->get_key_id() << ", type = " << get_obj_type();
    if (m_pSession == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "m_pData is null.";
      return;
    }
    if (m_pSession->RequestParameterUpdate(get_permission(), key->get_key_name(), key->get_key_id(),
                                           static_cast<uint8_t>(get_obj_type()), get_obj_name(), m_dwDataSize,
                                           m_pData) != 0) {
      DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::SetParameter()... Key_name = " << get_obj_name();
    }
    return;
  }
  if (data == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "lpData is null.";
    return;
  }
  // Making room first keeps the queue at its cap: at 1024 items the first goes, 1023 remain, and
  // the new value brings it back to 1024.
  if (m_sendQueue.size() >= DS_SEND_QUEUE_CAP) {
    // Each value replaces the one before: the oldest is the one to lose.
    tag_param_send_data* oldest = m_sendQueue.get_at(0);
    (void)m_sendQueue.remove_at(0);
    if (oldest != nullptr) {
      delete[] oldest->data;
      delete oldest;
    }
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::SetParameter()... send queue full, oldest value dropped, name = "
                           << get_obj_name();
  }
  tag_param_send_data* item = new (std::nothrow) tag_param_send_data{length, nullptr};
  if (item == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "pParam is null.";
    return;
  }
  // An empty value given with a non-null pointer is queued with null data, and the flush then
  // sends it as an empty value.
  if (length != 0) {
    item->data = CopyBytes(data, length);
    if (item->data == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "pData is null.";
      delete item;
      return;
    }
  }
  if (!m_sendQueue.insert_at(m_sendQueue.size(), item)) {
    delete[] item->data;
    delete item;
    return;
  }
  DS_LOG(MC_LOG_INFO) << get_obj_name() << ", 0 == obj_id , buffer data";
}

// Needs the object's id to be set, as SetParameter would otherwise queue again into the array
// being walked. Each send replaces the stored value in turn.
void CDs_Reg_Parameter::SendLegacyParameter() {
  const int32_t count = m_sendQueue.size();
  for (int32_t i = 0; i < count; ++i) {
    tag_param_send_data* item = m_sendQueue.get_at(i);
    if (item == nullptr) continue;
    // The narrowing loses nothing, because each queued length came in through SetParameter as 16
    // bits.
    SetParameter(item->data, static_cast<uint16_t>(item->length));
    delete[] item->data;
    delete item;
    m_sendQueue.set_at(i, nullptr);
  }
  m_sendQueue.clear();
}

// An empty update is refused and the value held before it stays as it was.
void CDs_Reg_Parameter::OnUpdate(uint32_t length, const uint8_t* data, bool bReg) {
  if (length == 0 || data == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "param is null.";
    return;
  }
  // When the caller passes the object's own buffer, storing is skipped: StoreValue would free the
  // bytes before copying them. The value is then applied with the size already held.
  if (data != m_pData) {
    if (!StoreValue(data, length)) return;
  }
  RefreshReciveData(bReg);
}

// The Refresh methods use the key, the session and the component without testing them again, so
// this check has to come first. The document model is not covered; methods that need it test it
// themselves.
bool CDs_Reg_Parameter::RefreshReciveData_CheckStatus() {
  const char* name = get_obj_name();
  if (name == nullptr || name[0] == '\0' || get_key() == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshReciveData_CheckStatus... invalid status 1!";
    return false;
  }
  if (m_pSession == nullptr || m_pSession->GetComponent() == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshReciveData_CheckStatus... invalid status 2!";
    return false;
  }
  return true;
}

// Exact names are compared before the PageDe prefix. Names not listed here are ignored, so a peer
// may carry values this node does not know.
void CDs_Reg_Parameter::RefreshReciveData(bool bReg) {
  if (!RefreshReciveData_CheckStatus()) return;
  const char* name = get_obj_name();
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::RefreshReciveData() name = " << name
                      << ", key = " << get_key()->get_key_name() << ", bReg = " << (bReg ? "true" : "false");
  if (strcasecmp(name, "DocumentHeader") == 0) {
    RefreshDocHeader();
  } else if (strcasecmp(name, "PageHeader") == 0) {
    RefreshPageHeader();
  } else if (strcasecmp(name, "CurrentPage") == 0) {
    RefreshCurrentPage(bReg);
  } else if (strcasecmp(name, "CurrentDocument") == 0) {
    RefreshCurrentDoc();
  } else if (strcasecmp(name, "PageRotate") == 0) {
    RefreshPageRotate();
  } else if (strcasecmp(name, DS_PAGE_ORG_PARAM_NAME) == 0) {
    RefreshPdu(DS_PDU_PAGE_ORG);
  } else if (strcasecmp(name, DS_VIEW_PARAM_NAME) == 0) {
    RefreshPdu(DS_PDU_VIEW);
  } else if (strcasecmp(name, DS_FULLSCREEN_PARAM_NAME) == 0) {
    RefreshPdu(DS_PDU_FULLSCREEN);
  } else if (strcasecmp(name, "PageBackColor") == 0) {
    RefreshPageColor();
  } else if (strcasecmp(name, "DocPageSize") == 0) {
    RefreshDocPageSize();
  } else if (strcasecmp(name, "ZoomPage") == 0) {
    // Carried for peers that read it; nothing here uses it.
  } else if (DsNameHasPrefix(name, "PageDe")) {
    RefreshPageDe();
  } else if (strcasecmp(name, "CurrentConferencePPI") == 0) {
    RefreshSharePPI();
  }
}

// The document id comes from parsing the key name again rather than from m_nDocID, so the update
// is passed on only when the key really names a document and not one of its pages.
void CDs_Reg_Parameter::RefreshCurrentPage(bool bReg) {
  if (m_dwDataSize != 4) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshCurrentPage()... data_len != sizeof(DWORD) !";
    return;
  }
  const char* key_name = get_key()->get_key_name();
  if (strstr(key_name, "Document_") == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::handle_msg_reg_register_key_ind.  non-standard format keyname:" << key_name;
    return;
  }
  DsKeyNameParts parts;
  if (DsClassifyKeyName(key_name, &parts) != DS_KEY_DOCUMENT) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshCurrentPage().  document case parse failed, keyname: "
                         << key_name;
    return;
  }
  uint32_t page_id = 0;
  // memcpy is used because the byte buffer need not be aligned for a 32-bit read; the bytes are
  // taken in the machine's own order.
  memcpy(&page_id, m_pData, 4);
  m_pSession->GetComponent()->OnCurrentPageUpdate(parts.doc_id, page_id, bReg);
}

void CDs_Reg_Parameter::RefreshCurrentDoc() {
  if (m_dwDataSize != 4) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshCurrentDoc()... data_len != sizeof(DWORD) !";
    return;
  }
  uint32_t doc_id = 0;
  memcpy(&doc_id, m_pData, 4);
  m_pSession->GetComponent()->OnCurrentDocUpdate(doc_id);
}

void CDs_Reg_Parameter::RefreshPageRotate() {
  IDsSessionModel* model = m_pSession->GetModel();
  if (m_dwDataSize != 4 || model == nullptr) {
    DS_LOG(MC_LOG_ERROR)
        << "CDs_Reg_Parameter::RefreshPageRotate()... data_len != sizeof(DWORD) || pDocMgr->GetDsFormat() == NULL";
    return;
  }
  // The page's header must have been applied before a rotation is looked at; until then the value
  // is left alone.
  if (model->PageSlot(m_nDocID, m_nPageID, DS_PAGE_SLOT_HEADER_APPLIED) == nullptr) return;
  int32_t rotation = 0;
  memcpy(&rotation, m_pData, 4);
  // Rotating the page is not done: the value is validated and logged.
  DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::RefreshPageRotate() rotation = " << rotation;
}

// Any type other than page origin and view is read as full screen, so a new type needs its own
// branch.
void CDs_Reg_Parameter::RefreshPdu(uint8_t type) {
  std::unique_ptr<CPsPDU> pdu;
  if (type == DS_PDU_PAGE_ORG) {
    pdu.reset(new (std::nothrow) CPsPageOrgPDU());
  } else if (type == DS_PDU_VIEW) {
    pdu.reset(new (std::nothrow) CPsViewPDU());
  } else {
    pdu.reset(new (std::nothrow) CPsFullScreenPDU());
  }
  if (pdu == nullptr) return;
  DsReadArchive in(m_pData, m_dwDataSize);
  if (!pdu->Deserialize(&in.ar)) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshPdu() malformed value refused, name = " << get_obj_name()
                           << ", size = " << m_dwDataSize;
    return;
  }
  // The PDU is destroyed when this method returns, so the component may use it only during the
  // call.
  m_pSession->GetComponent()->OnReceivePDU(pdu.get());
}

void CDs_Reg_Parameter::RefreshPageColor() {
  IDsSessionModel* model = m_pSession->GetModel();
  if (model == nullptr) return;
  if (model->PageSlot(m_nDocID, m_nPageID, DS_PAGE_SLOT_HEADER_APPLIED) == nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDs_Reg_Parameter::RefreshPageColor() PARAM_IS_DOC_PAGE_HEADER_LOAD p is null";
    return;
  }
  // At least the four bytes read; up to 12 as peers send.
  if (m_dwDataSize < 4 || m_dwDataSize > 12) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshPageColor m_dwDataSize=" << m_dwDataSize;
    return;
  }
  uint32_t wire = 0;
  memcpy(&wire, m_pData, 4);
  // Rotates the value left by one byte, which moves the top byte to the bottom: 0x11223344 becomes
  // 0x22334411.
  const uint32_t colour = (wire << 8) | (wire >> 24);
  model->SetPageBgColor(m_nDocID, m_nPageID, colour, 0, 1);
}

void CDs_Reg_Parameter::RefreshDocPageSize() {
  IDsSessionModel* model = m_pSession->GetModel();
  if (model == nullptr) return;
  if (m_dwDataSize < 12) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshDocPageSize() short value, size = " << m_dwDataSize;
    return;
  }
  // The value names its document itself, in the first four bytes; m_nDocID is not used. Width and
  // height follow at offsets 4 and 8, hence the minimum of 12 bytes.
  uint32_t doc_id = 0;
  int32_t width = 0;
  int32_t height = 0;
  memcpy(&doc_id, m_pData, 4);
  memcpy(&width, m_pData + 4, 4);
  memcpy(&height, m_pData + 8, 4);
  if (model->DocSlot(doc_id, DS_DOC_SLOT_HEADER_APPLIED) == nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshDocPageSize() p is null";
    return;
  }
  if (width == 0 && height == 0) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshDocPageSzie() width == 0 && height == 0";
    return;
  }
  model->SetNewDocPageSize(doc_id, width, height, 0);
}

// The component gets this object along with the data, and a true result adds the reference that
// covers the pointer it keeps.
void CDs_Reg_Parameter::RefreshDocHeader() {
  DsReadArchive in(m_pData, m_dwDataSize);
  if (m_pSession->GetComponent()->OnDocHeaderUpdate(m_nDocID, get_obj_owner(), &in.ar, this)) add_reference();
}

void CDs_Reg_Parameter::RefreshPageHeader() {
  DsReadArchive in(m_pData, m_dwDataSize);
  if (m_pSession->GetComponent()->OnPageHeaderInfoUpdate(m_nDocID, m_nPageID, &in.ar, this)) add_reference();
}

void CDs_Reg_Parameter::RefreshPageDe() {
  uint32_t de_id = 0;
  // The element id is read from the object's name, the same way OnEdit reads it for elements
  // registered as edits.
  if (!DsParseIdAfterPrefix(get_obj_name(), "PageDe", '\0', &de_id)) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshPageDe() bad element name " << get_obj_name();
    return;
  }
  DsReadArchive in(m_pData, m_dwDataSize);
  m_pSession->GetComponent()->OnPageDeReady(m_nDocID, m_nPageID, de_id, &in.ar, this);
}

void CDs_Reg_Parameter::RefreshSharePPI() {
  IDsSessionModel* model = m_pSession->GetModel();
  if (model == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDs_Reg_Parameter::RefreshSharePPI()... pDocFormat is NULL";
    return;
  }
  // Twelve bytes are read: document id, then horizontal and vertical PPI. The page does not travel
  // in the value and comes from the parent key's name.
  if (m_dwDataSize < 12) {
    DS_LOG(MC_LOG_WARNING) << "CDs_Reg_Parameter::RefreshSharePPI() short value, size = " << m_dwDataSize;
    return;
  }
  uint32_t doc_id = 0;
  uint32_t ppi_x = 0;
  uint32_t ppi_y = 0;
  memcpy(&doc_id, m_pData, 4);
  memcpy(&ppi_x, m_pData + 4, 4);
  memcpy(&ppi_y, m_pData + 8, 4);
  (void)model->SetPagePPI(doc_id, m_nPageID, static_cast<int32_t>(ppi_x), static_cast<int32_t>(ppi_y));
}

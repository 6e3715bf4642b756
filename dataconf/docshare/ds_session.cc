// The session's life, the registry layout's primitives and the core
// requests.
#include "dataconf/docshare/ds_session.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

// The registry record a new object is registered with: a copy of the
// local object's record with the id this node proposes.
void FillRequestRecord(MC_Reg_Obj_Record* out, MC_Reg_Object* object, uint32_t obj_id) {
  // Type, owner and flags come from the local object, so the peers see what it was constructed
  // with. Only the request gets the proposed id; the local object is not given it here, so writes
  // to it are queued until its id is set.
  const MC_Reg_Obj_Record* local = object->get_obj();
  out->type = local->type;
  memcpy(out->name, local->name, sizeof(out->name));
  out->owner = local->owner;
  out->obj_id = obj_id;
  out->flags = local->flags;
  // The record starts without data. CreateParameterObj fills in the value afterwards, while
  // CreateEditObj sends the record as it is.
  out->data_length = 0;
  out->data = nullptr;
}

}  // namespace

// Remembers the thread that constructs the session as its home thread.
CDsSession::CDsSession(CDsSessionComponent* component, MC_Conference* conference)
    : MC_Session(conference), m_pDsCompoent(component), m_home(std::this_thread::get_id()) {}

// Releases the same two members as ExitSession. Both places null the pointers, so a session that
// has already left releases nothing twice.
CDsSession::~CDsSession() {
  if (m_pCurrentDocumentParam != nullptr) {
    m_pCurrentDocumentParam->release_reference();
    m_pCurrentDocumentParam = nullptr;
  }
  if (m_pDocumentsKey != nullptr) {
    // Dropping the key from the tree gives up the parent's reference; the session's own keeps the
    // key alive until the release that follows. The other order could leave delete_key working on
    // a freed key.
    DropKeyLocally(m_pDocumentsKey);
    m_pDocumentsKey->release_reference();
    m_pDocumentsKey = nullptr;
  }
  m_pDsCompoent = nullptr;
  m_pDsFormat = nullptr;
  DS_LOG(MC_LOG_INFO) << "CDsSession::~CDsSession() ";
}

// m_pDsFormat is a plain pointer to the adapter that m_link owns, so the two must change together.
// If the adapter cannot be allocated both end up null, and the session behaves as if no format
// were attached.
void CDsSession::AttachDsFormat(IDsFormat* format) {
  if (format == nullptr) {
    m_pDsFormat = nullptr;
    m_link.reset();
    return;
  }
  m_link.reset(new (std::nothrow) CDsFormatLink(format));
  m_pDsFormat = m_link.get();
}

// Returns 0 when no owner is recorded for the annotation.
uint64_t CDsSession::GetAnnotationOwner(uint32_t annot_id) const {
  auto it = m_annotOwners.find(annot_id);
  return it != m_annotOwners.end() ? it->second : 0;
}

// ---- life ----

void CDsSession::on_session_create_cfm(uint32_t result) {
  DS_LOG(MC_LOG_INFO) << "CDsSession::on_session_create_cfm()... result = " << result;
  // For the creator, a confirmed creation counts as joining, so the component gets the same call
  // as after a join.
  if (result == 0 && m_pDsCompoent != nullptr) m_pDsCompoent->OnSessionJoin();
}

void CDsSession::on_session_join_cfm(uint32_t result) {
  DS_LOG(MC_LOG_INFO) << "CDsSession::on_session_join_cfm()... result = " << result;
  // A failed join is only logged: the component is not told and the share token is not
  // synchronised.
  if (result != 0) return;
  if (m_pDsCompoent != nullptr) m_pDsCompoent->OnSessionJoin();
  SyncNewShareToken();
}

// Only logs. The component is told and the documents' objects are released in
// on_session_terminate_notify.
void CDsSession::on_session_terminate_ind(uint32_t reason) {
  DS_LOG(MC_LOG_INFO) << "CDsSession::on_session_terminate_ind()... reason = " << reason;
}

// The component hears of the leave first, while the documents still have their registry objects;
// these are released afterwards.
void CDsSession::on_session_terminate_notify() {
  DS_LOG(MC_LOG_INFO) << "CDsSession::on_session_terminate_notify().begin";
  if (m_pDsCompoent != nullptr) m_pDsCompoent->OnSessionLeave(DS_SESSION_LEAVE_REASON);
  if (m_pDsFormat != nullptr) {
    // The count is read once and the ids are fetched by index, so ReleaseDocObjects must not add
    // or remove documents in the model while this loop runs.
    const uint32_t count = m_pDsFormat->GetDocCount();
    for (uint32_t i = 0; i < count; ++i) ReleaseDocObjects(m_pDsFormat->GetDocIdByIndex(i));
  }
  DS_LOG(MC_LOG_INFO) << "CDsSession::on_session_terminate_notify().end";
}

// The leave request goes out before the keys are dropped. Its failure does not stop the local
// clean-up, so the session's references are given up in either case. The component and the format
// stay attached.
void CDsSession::ExitSession() {
  DS_LOG(MC_LOG_INFO) << "CDsSession::ExitSession()... begin";
  const int err = RequestLeave();
  if (err != 0) DS_LOG(MC_LOG_ERROR) << "CDsSession::ExitSession()... leave_request failed, error = " << err;
  if (m_pCurrentDocumentParam != nullptr) {
    m_pCurrentDocumentParam->release_reference();
    m_pCurrentDocumentParam = nullptr;
  }
  if (m_pDocumentsKey != nullptr) {
    DropKeyLocally(m_pDocumentsKey);
    m_pDocumentsKey->release_reference();
    m_pDocumentsKey = nullptr;
  }
  DS_LOG(MC_LOG_INFO) << "CDsSession::ExitSession()... end";
}

// The PDU stays the caller's; it is passed through for the length of the call.
void CDsSession::OnReceivePDU(CPsPDU* pdu) {
  if (m_pDsCompoent != nullptr && pdu != nullptr) m_pDsCompoent->OnReceivePDU(pdu);
}

// ---- keys ----

void CDsSession::DropKeyLocally(MC_Reg_Key* key) {
  // Out of the tree without telling the server: the parent's reference
  // goes, the caller's stays.
  if (key != nullptr) key->delete_key(0);
}

// Calling it again is harmless: an existing root key is kept and reported as success. Otherwise
// the reference from CreateRegKey becomes the session's own.
bool CDsSession::CreateRootKey() {
  if (m_pDocumentsKey != nullptr) return true;
  MC_Reg_Key* session_key = get_startup_key();
  if (session_key == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateRootKey()... NULL == parent_key";
    return false;
  }
  m_pDocumentsKey = CreateRegKey(session_key, "Documents");
  // Recorded annotation owners belong to the former root key, so they are forgotten whenever a new
  // one is set up.
  m_annotOwners.clear();
  return m_pDocumentsKey != nullptr;
}

// Only looks the key up and never creates it. The pointer returned is borrowed: callers that keep
// it must add a reference of their own.
MC_Reg_Key* CDsSession::GetRootKey() {
  if (m_pDocumentsKey != nullptr) return m_pDocumentsKey;
  MC_Reg_Key* session_key = get_startup_key();
  MC_Conference* conference = get_conference();
  if (session_key == nullptr || conference == nullptr) return nullptr;
  char name[DS_KEY_NAME_SIZE];
  if (!DsBuildChildKeyName(name, session_key->get_key_name(), "Documents")) return nullptr;
  m_pDocumentsKey = conference->get_key(name);
  // The cached pointer needs a reference of its own, because ExitSession and the destructor
  // release it no matter whether it was created or found.
  if (m_pDocumentsKey != nullptr) m_pDocumentsKey->add_reference();
  return m_pDocumentsKey;
}

// Joins the parent's full name and the child's name; a path that cannot be built gives null rather
// than a key under another name.
MC_Reg_Key* CDsSession::CreateRegKey(MC_Reg_Key* parent, const char* name) {
  if (parent == nullptr || name == nullptr) return nullptr;
  char path[DS_KEY_NAME_SIZE];
  if (!DsBuildChildKeyName(path, parent->get_key_name(), name)) return nullptr;
  return CreateRegKey(path);
}

// The caller gets a reference to release whether the key was found or created. No register request
// is sent from here, unlike in CreateDocKey and CreatePageKey.
MC_Reg_Key* CDsSession::CreateRegKey(const char* path) {
  MC_Conference* conference = get_conference();
  if (conference == nullptr || path == nullptr || path[0] == '\0') return nullptr;
  MC_Reg_Key* key = conference->get_key(path);
  // The conference is itself a key, and a lookup that answers with it has not found the path asked
  // for.
  if (key != nullptr && key != conference) {
    key->add_reference();
    return key;
  }
  DS_LOG(MC_LOG_INFO) << "CDsSession::CreateRegKey()... Create reg key: " << path;
  key = conference->create_key(path, 0);
  if (key == nullptr) DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateRegKey()... create_key error.";
  return key;
}

// The key name contains the sharer's user number as well as the document id, so the same id shared
// by two users gives two keys. A key that already exists is returned with a new reference and is
// neither registered nor put in the slot again.
MC_Reg_Key* CDsSession::CreateDocKey(uint32_t doc_id) {
  MC_Conference* conference = get_conference();
  if (m_pDocumentsKey == nullptr || conference == nullptr) return nullptr;
  char name[DS_KEY_NAME_SIZE];
  if (!DsBuildDocKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id)) return nullptr;
  DS_LOG(MC_LOG_INFO) << "CDsSession::CreateDocKey()... key_name: " << name;
  MC_Reg_Key* key = conference->get_key(name);
  if (key != nullptr && key != conference) {
    key->add_reference();
    return key;
  }
  key = conference->create_key(name, 0);
  if (key == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateDocKey()... NULL == pDocKey!!!";
    return nullptr;
  }
  // The owner must be set before the request below, which reads it back from the key and sends it.
  key->set_owner(conference->get_my_user_No());
  if (RequestRegisterKey(name, key->get_permission(), key->get_monitor_channel(), key->get_owner()) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateDocKey(pDocKey)... DocID = " << doc_id;
    // A refused registration still returns the local key, but leaves the model's slot empty. A
    // non-null result therefore does not prove that the registry accepted the key.
    return key;
  }
  if (m_pDsFormat == nullptr) return key;
  // The slot's reference only when the slot holds the key.
  if (m_pDsFormat->SetDocParam(doc_id, DS_DOC_SLOT_KEY, key) == 0) key->add_reference();
  return key;
}

// The document's key must exist first, because the page's name is built on it. The result carries
// a reference for the caller, and the model's slot takes a second one when it accepts the key.
MC_Reg_Key* CDsSession::CreatePageKey(uint32_t doc_id, uint32_t page_id) {
  MC_Conference* conference = get_conference();
  MC_Reg_Key* doc_key = GetDocKey(doc_id);
  if (m_pDocumentsKey == nullptr || !HasAttachment() || doc_key == nullptr || conference == nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsSession::CreatePageKey()... NULL Pointer !";
    return nullptr;
  }
  char name[DS_KEY_NAME_SIZE];
  if (!DsBuildPageKeyName(name, doc_key->get_key_name(), page_id)) return nullptr;
  if (m_pDsFormat != nullptr) {
    MC_Reg_Key* held = static_cast<MC_Reg_Key*>(m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_KEY));
    // A key already in the slot is shared instead of created twice; the slot keeps its reference
    // and the caller gets a new one.
    if (held != nullptr) {
      held->add_reference();
      return held;
    }
  }
  MC_Reg_Key* key = conference->create_key(name, 0);
  if (key == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreatePageKey()... pPageKey = NULL";
    return nullptr;
  }
  if (RequestRegisterKey(name, key->get_permission(), key->get_monitor_channel(), key->get_owner()) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreatePageKey()... DocID = " << doc_id;
    return key;
  }
  if (m_pDsFormat == nullptr) return key;
  // 0 means the slot took the pointer. Adding a reference after a refusal would leave one that
  // nobody releases.
  if (m_pDsFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_KEY, key) == 0) key->add_reference();
  return key;
}

// Returns a borrowed pointer, in contrast to CreateDocKey, so the caller must not release it. The
// model's slot is asked first; the lookup by name also finds keys that were never put in a slot.
MC_Reg_Key* CDsSession::GetDocKey(uint32_t doc_id) {
  if (m_pDocumentsKey == nullptr) return nullptr;
  if (m_pDsFormat != nullptr) {
    MC_Reg_Key* held = static_cast<MC_Reg_Key*>(m_pDsFormat->DocSlot(doc_id, DS_DOC_SLOT_KEY));
    if (held != nullptr) return held;
  }
  MC_Conference* conference = get_conference();
  char name[DS_KEY_NAME_SIZE];
  if (conference == nullptr ||
      !DsBuildDocKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id)) {
    return nullptr;
  }
  MC_Reg_Key* key = conference->get_key(name);
  return key != conference ? key : nullptr;
}

// Works like GetDocKey for a page. The name is built from the root key, the sharer, the document
// and the page, so the document's key need not be at hand.
MC_Reg_Key* CDsSession::GetPageKey(uint32_t doc_id, uint32_t page_id) {
  if (m_pDocumentsKey == nullptr) return nullptr;
  if (m_pDsFormat != nullptr) {
    MC_Reg_Key* held = static_cast<MC_Reg_Key*>(m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_KEY));
    if (held != nullptr) return held;
  }
  MC_Conference* conference = get_conference();
  char name[DS_KEY_NAME_SIZE];
  if (conference == nullptr || !DsBuildSharerPageKeyName(name, m_pDocumentsKey->get_key_name(),
                                                         get_sess_sharer_user_No(), doc_id, page_id)) {
    return nullptr;
  }
  DS_LOG(MC_LOG_INFO) << "CDsSession::GetPageKey()... ,page_key_name: " << name;
  MC_Reg_Key* key = conference->get_key(name);
  return key != conference ? key : nullptr;
}

// ---- objects ----

CDs_Reg_Parameter* CDsSession::CreateParameterObj(MC_Reg_Key* key, const char* name, uint8_t flags,
                                                  const uint8_t* value, uint32_t length) {
  MC_Conference* conference = get_conference();
  if (key == nullptr || name == nullptr || conference == nullptr) return nullptr;
  if (strlen(name) >= DS_OBJ_NAME_SIZE) return nullptr;  // refused rather than cut into another name
  // An existing parameter is returned with a new reference, and the flags and value passed in are
  // not applied to it. To change its value, call SetParameter on the result.
  CDs_Reg_Parameter* existing = DsAsParameter(key->get_object(name));
  if (existing != nullptr) {
    existing->add_reference();
    return existing;
  }
  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_PARAMETER;
  // The length check above guarantees that the name fits, so snprintf cuts nothing off.
  snprintf(record.name, sizeof(record.name), "%s", name);
  record.flags = flags;
  CDs_Reg_Parameter* param = new (std::nothrow) CDs_Reg_Parameter(this, key, &record);
  if (param == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "para is null.";
    return nullptr;
  }
  // Without memory for the value the object is returned unregistered, and no request is sent for
  // it.
  if (value != nullptr && length != 0 && !param->StoreValue(value, length)) {
    DS_LOG(MC_LOG_ERROR) << "para->m_pData is null.";
    return param;
  }
  MC_Reg_Obj_Record request;
  // The proposed id is the session's id base plus a running number, so each new object asks for a
  // different one.
  FillRequestRecord(&request, param, get_obj_id_base() + NextObjectId());
  request.data_length = param->m_dwDataSize;
  // The request carries a separate copy, so its data does not depend on m_pData, which the next
  // StoreValue would free.
  request.data = param->m_dwDataSize != 0 ? new (std::nothrow) uint8_t[param->m_dwDataSize] : nullptr;
  if (request.data != nullptr) memcpy(request.data, param->m_pData, param->m_dwDataSize);
  // If the copy fails the length is reset too, so the request never announces bytes it does not
  // have; the object is then registered without a value.
  if (request.data == nullptr) request.data_length = 0;
  const int err = RequestRegisterObject(key->get_key_name(), key->get_key_id(), &request);
  if (err != 0) DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateParameterObj()... imcc_registry_register_obj_request error : "
                                     << err;
  DS_LOG(MC_LOG_INFO) << "CDsSession::CreateParameterObj()... Create Document parameter regedit object = " << name;
  return param;
}

// Follows the same steps as CreateParameterObj, but registers no initial data: content follows as
// edits through SendEditData, which queues them until the id arrives.
CDs_Reg_Edit* CDsSession::CreateEditObj(MC_Reg_Key* key, const char* name, uint32_t owner) {
  MC_Conference* conference = get_conference();
  if (key == nullptr || name == nullptr || name[0] == '\0' || conference == nullptr) return nullptr;
  if (strlen(name) >= DS_OBJ_NAME_SIZE) return nullptr;
  CDs_Reg_Edit* existing = DsAsEdit(key->get_object(name));
  if (existing != nullptr) {
    existing->add_reference();
    return existing;
  }
  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_EDIT;
  snprintf(record.name, sizeof(record.name), "%s", name);
  // Set in the local record, from which FillRequestRecord copies it into the request.
  record.owner = owner;
  CDs_Reg_Edit* edit = new (std::nothrow) CDs_Reg_Edit(this, key, &record);
  if (edit == nullptr) return nullptr;
  MC_Reg_Obj_Record request;
  FillRequestRecord(&request, edit, get_obj_id_base() + NextObjectId());
  // An error is only logged and the object is still returned. As it has no id yet, what is written
  // to it waits in its queue.
  const int err = RequestRegisterObject(key->get_key_name(), key->get_key_id(), &request);
  if (err != 0) DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateEditObj()... imcc_registry_register_obj_request error : "
                                     << err;
  DS_LOG(MC_LOG_INFO) << "CDsSession::CreateEditObj()... Create Document edit regedit object = " << name;
  return edit;
}

CDs_Reg_Parameter* CDsSession::CreateGlobalConfDocParam(const char* name, const uint8_t* value, uint32_t length,
                                                        uint32_t* created) {
  if (created != nullptr) *created = 0;
  // The member is tested first, so this method does not search for the root key: one of
  // CreateRootKey or GetRootKey must have set it earlier.
  if (m_pDocumentsKey == nullptr || GetRootKey() == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::CreateGlobalConfDocParam()... NULL == m_pDocumentsKey!";
    return nullptr;
  }
  // This has to be decided before the call below, after which the parameter would exist in both
  // cases. It only says that none was there before, so callers must still test the returned
  // pointer.
  if (created != nullptr && DsAsParameter(m_pDocumentsKey->get_object(name)) == nullptr) *created = 1;
  return CreateParameterObj(m_pDocumentsKey, name, 4, value, length);
}

// Despite its name this creates a parameter, so received values reach it through OnUpdate and not
// OnEdit. It starts empty; the header is written later.
void CDsSession::CreateDocHeaderEdit(uint32_t doc_id, MC_Reg_Key* doc_key) {
  if (m_pDsFormat == nullptr) return;
  if (m_pDsFormat->DocSlot(doc_id, DS_DOC_SLOT_HEADER) != nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::CreateDocHeaderEdit()... object already exist";
    return;
  }
  CDs_Reg_Parameter* param = CreateParameterObj(doc_key, "DocumentHeader", 0, nullptr, 0);
  // The reference that came with the new object goes to the slot, so none is added here. The slot
  // gets the MC_Reg_Object base pointer, and code that reads it back must treat it as that type.
  if (param != nullptr) (void)m_pDsFormat->SetDocParam(doc_id, DS_DOC_SLOT_HEADER, static_cast<MC_Reg_Object*>(param));
}

void CDsSession::CreateCurrentPageParameter(uint32_t doc_id, MC_Reg_Key* doc_key, uint32_t page_id) {
  if (m_pDsFormat == nullptr) return;
  // A filled slot means the parameter is there already. Its value is left alone, so this method
  // cannot be used to change the page.
  if (m_pDsFormat->DocSlot(doc_id, DS_DOC_SLOT_CURRENT_PAGE) != nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::CreateCurrentPageParameter()... object already exist";
    return;
  }
  uint8_t value[4];
  // The value is the page id in four bytes of the machine's order, the exact size that
  // RefreshCurrentPage insists on.
  memcpy(value, &page_id, 4);
  CDs_Reg_Parameter* param = CreateParameterObj(doc_key, "CurrentPage", 0, value, 4);
  if (param != nullptr) {
    (void)m_pDsFormat->SetDocParam(doc_id, DS_DOC_SLOT_CURRENT_PAGE, static_cast<MC_Reg_Object*>(param));
  }
}

void CDsSession::CreateDocPageSizeParameter(uint32_t doc_id, MC_Reg_Key* doc_key, int32_t width, int32_t height) {
  if (m_pDsFormat == nullptr) return;
  if (m_pDsFormat->DocSlot(doc_id, DS_DOC_SLOT_PAGE_SIZE) != nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::CreateDocPageSizeParameter()... object already exist";
    return;
  }
  // The layout has to match RefreshDocPageSize. For document 3 at 800 by 600, bytes 0 to 3 hold 3,
  // bytes 4 to 7 hold 800 and bytes 8 to 11 hold 600.
  uint8_t value[12];
  memcpy(value, &doc_id, 4);
  memcpy(value + 4, &width, 4);
  memcpy(value + 8, &height, 4);
  CDs_Reg_Parameter* param = CreateParameterObj(doc_key, "DocPageSize", 0, value, 12);
  if (param != nullptr) {
    (void)m_pDsFormat->SetDocParam(doc_id, DS_DOC_SLOT_PAGE_SIZE, static_cast<MC_Reg_Object*>(param));
  }
}

// The page's counterpart of CreateDocHeaderEdit: an empty parameter whose reference passes to the
// page's slot.
void CDsSession::CreatePageHeaderEdit(uint32_t doc_id, uint32_t page_id, MC_Reg_Key* page_key) {
  if (m_pDsFormat == nullptr) return;
  if (m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_HEADER) != nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::CreatePageHeaderEdit()... object already exist";
    return;
  }
  CDs_Reg_Parameter* param = CreateParameterObj(page_key, "PageHeader", 0, nullptr, 0);
  if (param != nullptr) {
    (void)m_pDsFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_HEADER, static_cast<MC_Reg_Object*>(param));
  }
}

void CDsSession::CreatePageBackColorParameter(uint32_t doc_id, uint32_t page_id, MC_Reg_Key* page_key) {
  if (m_pDsFormat == nullptr) return;
  if (m_pDsFormat->PageSlot(doc_id, page_id, DS_PAGE_SLOT_BACK_COLOR) != nullptr) {
    DS_LOG(MC_LOG_INFO) << "CDsSession::CreatePageBackColorParameter()... object already exist";
    return;
  }
  // Registered without a value. RefreshPageColor ignores anything shorter than four bytes, so
  // peers keep their colour until a real one is set.
  CDs_Reg_Parameter* param = CreateParameterObj(page_key, "PageBackColor", 0, nullptr, 0);
  if (param != nullptr) {
    (void)m_pDsFormat->SetPageParam(doc_id, page_id, DS_PAGE_SLOT_BACK_COLOR, static_cast<MC_Reg_Object*>(param));
  }
}

namespace {

// The object returned is borrowed; no reference is added. Null covers a missing conference, key or
// object alike.
MC_Reg_Object* FindUnder(MC_Conference* conference, const char* key_name, const char* object_name) {
  if (conference == nullptr) return nullptr;
  MC_Reg_Key* key = conference->get_key(key_name);
  if (key == nullptr || key == conference) return nullptr;
  // By the key itself: a key still waiting for its id has id 0, which
  // names the root in an id lookup.
  return key->get_object(object_name);
}

}  // namespace

// Finds a header only when it was registered as an edit. One made by CreateDocHeaderEdit is a
// parameter, so DsAsEdit turns it into null here.
CDs_Reg_Edit* CDsSession::GetDocHeaderEdit(uint32_t doc_id) {
  char name[DS_KEY_NAME_SIZE];
  if (m_pDocumentsKey == nullptr ||
      !DsBuildDocKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id)) {
    return nullptr;
  }
  return DsAsEdit(FindUnder(get_conference(), name, "DocumentHeader"));
}

// Needs an attached format as well as the root key, although the search itself goes by name. As
// with the document header, a parameter gives null.
CDs_Reg_Edit* CDsSession::GetPageHeaderEdit(uint32_t doc_id, uint32_t page_id) {
  char name[DS_KEY_NAME_SIZE];
  if (m_pDocumentsKey == nullptr || m_pDsFormat == nullptr ||
      !DsBuildSharerPageKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id, page_id)) {
    return nullptr;
  }
  return DsAsEdit(FindUnder(get_conference(), name, "PageHeader"));
}

// Searches the tree by name and not the model's slot, so it also finds a parameter that was
// registered by a peer.
CDs_Reg_Parameter* CDsSession::GetCurrentDocPageParam(uint32_t doc_id) {
  char name[DS_KEY_NAME_SIZE];
  if (m_pDocumentsKey == nullptr ||
      !DsBuildDocKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id)) {
    return nullptr;
  }
  return DsAsParameter(FindUnder(get_conference(), name, "CurrentPage"));
}

CDs_Reg_Parameter* CDsSession::GetDocPPI(uint32_t doc_id) {
  char name[DS_KEY_NAME_SIZE];
  if (m_pDocumentsKey == nullptr ||
      !DsBuildDocKeyName(name, m_pDocumentsKey->get_key_name(), get_sess_sharer_user_No(), doc_id)) {
    return nullptr;
  }
  return DsAsParameter(FindUnder(get_conference(), name, "CurrentConferencePPI"));
}

// Looks up by key id, so the key must already have one: id 0 would search the root instead.
CDs_Reg_Parameter* CDsSession::GetParameterObj(uint16_t key_id, const char* name) {
  MC_Conference* conference = get_conference();
  return conference != nullptr ? DsAsParameter(conference->get_object_by_name(key_id, name)) : nullptr;
}

void CDsSession::DeleteRegObject(MC_Reg_Object* object) {
  if (object == nullptr) return;
  DS_LOG(MC_LOG_INFO) << "CDsSession::DeleteRegObject()... Reg Object is deleted, id = " << object->get_obj_id()
                      << ", name = " << object->get_obj_name();
  MC_Reg_Key* key = object->get_key();
  if (key == nullptr || !HasAttachment()) return;
  // The registry is asked first and the local object goes only when the request was accepted.
  // After a refusal it stays, so this node does not lose an object the others still have.
  if (RequestDeleteObject(key->get_key_name(), key->get_key_id(), object->get_obj_name(), object->get_obj_id()) ==
      0) {
    object->delete_obj(0);
  } else {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::DeleteRegObject()... Delete reg_obj obj_name = " << object->get_obj_name();
  }
}

void CDsSession::DeleteRegKey(MC_Reg_Key* key) {
  if (key == nullptr) return;
  DS_LOG(MC_LOG_INFO) << "CDsSession::DeleteRegKey()... Reg Key is deleted : name = " << key->get_key_name();
  // A key without a parent is not deleted: it is either the top of the tree or already taken out
  // of it.
  if (!HasAttachment() || key->get_parent() == nullptr) return;
  // Only the parent's reference goes with the local drop; a caller that holds its own must still
  // release it.
  if (RequestDeleteKey(key->get_key_name(), key->get_key_id()) == 0) DropKeyLocally(key);
}

// ---- the core requests ----

int CDsSession::RequestRegisterKey(const char* key_name, uint32_t permission, uint32_t monitor, uint32_t owner) {
  // Like the other request wrappers, returns the core's result, where 0 is success. Callers take
  // that as accepted for sending and not as the registry's answer, which comes later.
  return imcc_registry_register_key_request(get_user_handle(), key_name, permission, monitor, owner);
}

int CDsSession::RequestDeleteKey(const char* key_name, uint16_t key_id) {
  return imcc_registry_delete_key_request(get_user_handle(), key_name, key_id);
}

int CDsSession::RequestRegisterObject(const char* key_name, uint16_t key_id, MC_Reg_Obj_Record* record) {
  // The core takes an array of record pointers; this one has a single entry and exists only for
  // the call.
  MC_Reg_Obj_Record* records[1] = {record};
  return imcc_registry_register_obj_request(get_user_handle(), key_name, key_id, 1, records);
}

int CDsSession::RequestDeleteObject(const char* key_name, uint16_t key_id, const char* obj_name, uint32_t obj_id) {
  return imcc_registry_delete_obj_request(get_user_handle(), key_name, key_id, obj_name, obj_id);
}

int CDsSession::RequestEditUpdate(uint32_t permission, uint32_t edit_id, uint32_t begin, uint32_t end,
                                  const uint8_t* data, uint32_t length, uint64_t sender, uint64_t producer) {
  // The edit is addressed by its object id alone, without key or name, which is why SendEditData
  // holds edits back until that id is known.
  return imcc_edit_update_request(get_user_handle(), permission, 1, edit_id, begin, end, data, length, sender,
                                  producer);
}

int CDsSession::RequestParameterUpdate(uint32_t permission, const char* key_name, uint16_t key_id, uint8_t obj_type,
                                       const char* obj_name, uint32_t length, const uint8_t* data) {
  // Only the low byte of the key id is sent: 0x0123 goes out as 0x23. The full key name and the
  // object's name travel with it.
  return imcc_parameter_update_request_new(get_user_handle(), permission, 1, key_name,
                                           static_cast<uint16_t>(key_id & 0xFFu), 1, obj_type, obj_name, length,
                                           data);
}

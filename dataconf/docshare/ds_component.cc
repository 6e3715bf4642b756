// The component's life, its ICOM_Base operations and the IComponentDS
// operations that pass on to the document model.
#include "dataconf/docshare/ds_component.h"

#include <cstring>
#include <new>

#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/docshare/ds_log.h"
#include "dataconf/mcs/mc_conference.h"

// Null when memory runs out. A null init is allowed, as the constructor then keeps zeroed
// settings.
ICOM_Base* CreateDsComponent(const ComInitParam* init) {
  CDsComponent* component = new (std::nothrow) CDsComponent(init);
  return component != nullptr ? static_cast<IComponentDS*>(component) : nullptr;
}

CDsComponentBase::~CDsComponentBase() {
  m_pSession = nullptr;
  m_pDocFormat = nullptr;
}

CDsComponent::CDsComponent(const ComInitParam* init) {
  // Zeroing comes first so that the settings are defined even without an init; AttachSessionInfo
  // later copies their first eight bytes.
  memset(&m_initParam, 0, sizeof(m_initParam));
  if (init != nullptr) memcpy(&m_initParam, init, sizeof(m_initParam));
  DS_LOG(MC_LOG_INFO) << "CDsComponent::CDsComponent()...";
}

CDsComponent::~CDsComponent() {
  // The view was built with a pointer to this component, so it goes first, while everything it
  // could reach is still there.
  delete m_pView;
  m_pView = nullptr;
  // Must precede the clearing of m_pDocFormat and the destruction of the format, because
  // DropSession walks the model's documents.
  DropSession();
  m_pDocFormat = nullptr;
  if (m_pOwnLink != nullptr) {
    // The format is reachable only through the link here, so it is destroyed before the link is
    // deleted.
    DestroyDsFormat(m_pOwnLink->format());
    delete m_pOwnLink;
    m_pOwnLink = nullptr;
  }
  if (m_pRecordTask != nullptr) {
    // The thread has to end before its object is deleted. The argument is the largest possible
    // one, where RegRecordCallback passes DS_RECORD_STOP_MS.
    if (m_pRecordTask->Running()) (void)m_pRecordTask->StopTask(0xFFFFFFFFu);
    delete m_pRecordTask;
    m_pRecordTask = nullptr;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::~CDsComponent() ";
  m_pConfUserData = nullptr;
  m_pSink.store(nullptr);
}

// ---- seams ----

CDsSession* CDsComponent::MakeSession(MC_Conference* conference) {
  return new (std::nothrow) CDsSession(this, conference);
}

IDsComponentModel* CDsComponent::MakeModel() {
  // The user id is taken as it stands at this moment; AttachSessionInfo is what fills it from the
  // conference.
  IDsFormat* format = CreateDsFormat(this, m_nMyUserID, m_dwDefaultColor, 100, false, true, true);
  if (format == nullptr) return nullptr;
  m_pOwnLink = new (std::nothrow) CDsComponentLink(format);
  // Without a link the destructor could not find the format, so it is destroyed at once. The null
  // link is then returned, and the caller sees the same answer as for a failed format.
  if (m_pOwnLink == nullptr) DestroyDsFormat(format);
  return m_pOwnLink;
}

void CDsComponent::DropSession() {
  // Makes a second call harmless: after UnInitialize the destructor comes here again and finds
  // nothing to do.
  if (m_pSession == nullptr) return;
  // The model's slots hold references to the session's keys and objects;
  // they go with the session (the model itself may stay).
  if (m_pDocFormat != nullptr) {
    const uint32_t count = m_pDocFormat->GetDocCount();
    // Runs while the session still exists and before it exits, document by document; the model
    // keeps its documents and loses just the session's objects.
    for (uint32_t i = 0; i < count; ++i) m_pSession->ReleaseDocObjects(m_pDocFormat->GetDocIdByIndex(i));
  }
  m_pSession->ExitSession();
  // The session may outlive this call (a posted indication holds it); it
  // must not reach a component that is going.
  m_pSession->DetachComponent();
  // The model is unhooked as well, since a session kept alive by someone else could otherwise use
  // it after the destructor has destroyed it.
  m_pSession->AttachModel(nullptr);
  // Gives up this component's own reference, not the session itself, which is why both detachments
  // have to come first.
  m_pSession->release_reference();
  m_pSession = nullptr;
}

// ---- ICOM_Base ----

uint32_t CDsComponent::Initialize(const ComInitParam* init) {
  DS_LOG(MC_LOG_INFO) << "CDsComponent::Initialize";
  // A null init leaves the settings from the constructor, or from an earlier call, in place.
  if (init != nullptr) memcpy(&m_initParam, init, sizeof(m_initParam));
  // Repeated calls keep the existing view; only the settings are replaced.
  if (m_pView == nullptr) {
    m_pView = new (std::nothrow) CDsViewer(this);
    if (m_pView == nullptr) {
      DS_LOG(MC_LOG_ERROR) << "m_pView is null.";
      return DS_TC_NO_MEMORY;
    }
  }
  return DS_TC_OK;
}

uint32_t CDsComponent::UnInitialize() {
  DS_LOG(MC_LOG_INFO) << "CDsComponent::UnInitialize()... Begin";
  // Ends the session but keeps the view, the model and the record task, which last until the
  // destructor. As m_pSession is null afterwards, a new session can be attached.
  DropSession();
  // From here on the operations guarded by DS_JOINED_OR answer DS_TC_NOT_JOINED.
  m_bJoined.store(0);
  DS_LOG(MC_LOG_INFO) << "CDsComponent::UnInitialize()... End";
  return DS_TC_OK;
}

void CDsComponent::AttachSessionInfo(MC_Conference* conference, uint8_t session_id, uint8_t session_flags,
                                     uint32_t info_length, const uint8_t* info) {
  // One session at a time: a second attach changes nothing until UnInitialize has dropped the
  // first.
  if (m_pSession != nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::AttachSessionInfo()... m_pSession has been created!";
    return;
  }
  if (conference == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::AttachSessionInfo()... pConf is NULL!";
    return;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::AttachSessionInfo, Begin, pConf=" << reinterpret_cast<uintptr_t>(conference)
                      << ", sess_id=" << static_cast<uint32_t>(session_id)
                      << ", sess_flag=" << static_cast<uint32_t>(session_flags)
                      << ", sess_info_length=" << static_cast<uint32_t>(static_cast<uint8_t>(info_length));
  m_pSession = MakeSession(conference);
  if (m_pSession == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "m_pSession is null.";
    return;
  }
  // A model that already exists is handed over before the join is requested, so the session has it
  // by the time anything arrives.
  if (m_pDocFormat != nullptr) m_pSession->AttachModel(m_pDocFormat);
  // A refused join is logged and no more: the session object stays, and the identity below is
  // filled in either way.
  if (m_pSession->join_request(session_id, DS_SESSION_TYPE, session_flags, static_cast<uint8_t>(info_length), info,
                               0) != 0) {
    DS_LOG(MC_LOG_ERROR) << "CDsSession::AttachSessionInfo()... m_pSession->join_request() join failed!";
  }
  m_nConfID = conference->get_conf_id();
  m_nMyUserNo = conference->get_my_user_No();
  const MC_User_Info* me = conference->get_my_user_info(m_nMyUserNo);
  // The user id falls back to 0 when the conference has no record for this user number.
  m_nMyUserID = me != nullptr ? me->user_log_id : 0;
  // Starts zeroed, so the slots not written below reach OnLocalUserInfo as zero. Slots 0 and 1
  // carry user number and id, and the first eight bytes of the init settings go in from slot 4.
  ComLocalUserInfo local = {};
  local.values[0] = m_nMyUserNo;
  local.values[1] = m_nMyUserID;
  memcpy(&local.values[4], &m_initParam, 8);
  OnLocalUserInfo(&local);
  DS_LOG(MC_LOG_INFO) << "CDsComponent::AttachSessionInfo, end";
}

uint32_t CDsComponent::AttachNodeInfo(MC_Conference* conference, uint32_t node_id) {
  if (m_pSession != nullptr) {
    DS_LOG(MC_LOG_WARNING) << "CDsComponent::AttachNodeInfo()... m_pSession has been created!";
    // This early exit and the next two all answer DS_TC_OK, so the result does not tell a caller
    // whether a session was made.
    return DS_TC_OK;
  }
  if (conference == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::AttachNodeInfo()... pConf is NULL!";
    return DS_TC_OK;
  }
  DS_LOG(MC_LOG_INFO) << "CDsComponent::AttachNodeInfo, Begin, pConf=" << reinterpret_cast<uintptr_t>(conference)
                      << ", nodeID=" << node_id;
  m_pSession = MakeSession(conference);
  if (m_pSession == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "m_pSession is null.";
    return DS_TC_OK;
  }
  if (m_pDocFormat != nullptr) m_pSession->AttachModel(m_pDocFormat);
  const uint64_t own_user_No = conference->get_session_user_No();
  DS_LOG(MC_LOG_INFO) << "CDsComponent::AttachNodeInfo... ulOwnUserNo: " << own_user_No;
  // The local user is entered as both the session's user and its sharer, ahead of attach_session.
  m_pSession->update_session_user_No(own_user_No);
  m_pSession->update_session_sharer_user_No(own_user_No);
  m_pSession->update_obj_base_id(5);
  (void)m_pSession->attach_session(4, 4, 1, 0, nullptr, 0);
  m_nConfID = conference->get_conf_id();
  m_nMyUserNo = conference->get_my_user_No();
  m_pSession->register_key_request(4);
  // This path sends no join_request, so the joined handling is called directly once the session is
  // attached and the ids are known.
  OnSessionJoin();
  // The result is the model's. Without a model it is DS_TC_FAILED, although the session has been
  // attached by then.
  return SetMyUserNo(own_user_No);
}

void CDsComponent::AddRef() { m_refCount.fetch_add(1); }

void CDsComponent::Release() {
  // fetch_sub returns the count before the subtraction, so 1 marks the last reference, and just
  // one thread can see it. The caller must not touch the component afterwards.
  if (m_refCount.fetch_sub(1) == 1) delete this;
}

void CDsComponent::ClearNodeLaserPointer(uint32_t* node_id) {
  if (m_pDocFormat == nullptr || m_pConfUserData == nullptr) return;
  const uint32_t node = node_id != nullptr ? *node_id : 0;
  // The model knows pointers by user, not by node, so the node is translated first. A null pointer
  // or node 0 passes user id 0 on.
  const uint32_t user_id = node != 0 ? m_pConfUserData->get_user_id_by_node(node) : 0;
  m_pDocFormat->RemoveLaserPointerByUser(user_id);
}

void CDsComponent::SetOption(uint32_t option, const void* value, uint32_t length) {
  DS_LOG(MC_LOG_INFO) << "CDsComponent::SetOption , nOption = " << option
                      << ",pValue = " << (reinterpret_cast<uintptr_t>(value) & 0xFFFFu) << ",nLen = " << length;
  if (option == DS_OPTION_SWITCH) {
    int32_t on = 0;
    // Copied bytewise, so the value need not be aligned. A null or too short value leaves 0, which
    // means off for the view.
    if (value != nullptr && length >= sizeof(on)) memcpy(&on, value, sizeof(on));
    if (m_pDocFormat != nullptr) m_pDocFormat->SetOption(static_cast<int32_t>(option), value, length);
    // The model gets the caller's raw value, the view a plain 0 or 1: 5 becomes 1, and -3 becomes
    // 0.
    if (m_pView != nullptr) m_pView->SetSwitch(on > 0 ? 1 : 0);
  } else if (option == DS_OPTION_VIEW_HANDLE) {
    // Here the pointer is itself the handle; it is passed on without being read, and the length
    // plays no part.
    if (m_pView != nullptr) m_pView->Attach(value);
  }
}

// ---- IComponentDS: passed on to the model ----

// The joined check of the operations that change shared state, and the
// answer without a model.
#define DS_JOINED_OR() \
  if (m_bJoined.load() == 0) return DS_TC_NOT_JOINED
// Returns from the function that uses it. Where both checks appear the joined one stands first, so
// a caller outside the session gets DS_TC_NOT_JOINED whether or not a model exists. Both macros
// are bare if statements, so do not put an else after them.
#define DS_MODEL_OR(code) \
  if (m_pDocFormat == nullptr) return code
#define DS_REC_COMPONENT_LOG MC_LOG(MC_LOG_INFO) << "[TCSS]"

void CDsComponent::InitResources(const void* items, int32_t count) {
  if (m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::InitResources()... Failed.";
    return;
  }
  m_pDocFormat->InitResources(items, count);
}

uint32_t CDsComponent::RegCustomerAnnot(const void* types, int32_t count) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->RegCustomerAnnot(types, count);
}

uint32_t CDsComponent::SetDispSize(AnnotSize size, bool flag) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->SetDispSize(size, flag);
}

uint32_t CDsComponent::ReleaseWbRecordSurface() {
  DS_MODEL_OR(DS_TC_FAILED);
  (void)m_pDocFormat->ReleaseRecordSurface();
  // The model's own answer is dropped; with a model present the result is DS_TC_OK.
  return DS_TC_OK;
}

uint32_t CDsComponent::SetAnnoNameDisplayCtrl(int32_t display) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->SetAnnoNameDisplayCtrl(display != 0);
}

uint32_t CDsComponent::IsExistAnnoDets(bool* exists) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->IsExistAnnoDets(exists);
}

uint32_t CDsComponent::AddAnnotNameDisplay(const void* name_record) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->AddAnnotNameDisplay(name_record);
}

uint32_t CDsComponent::SetMyUserNo(uint64_t user_no) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->SetMyUserNo(user_no);
}

uint32_t CDsComponent::SetPageOrg(uint32_t doc_id, uint32_t page_id, AnnotPoint origin, bool sync, bool redraw) {
  // Moving the page just for this user needs no session; only a synchronised move does. The macro
  // expands to a nested if, so the check runs when sync is set.
  if (sync) DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->SetDispOrg(doc_id, page_id, origin, sync, redraw);
}

uint32_t CDsComponent::SetZoom(uint32_t doc_id, uint16_t zoom_type, uint16_t zoom_percent, bool sync, bool flag2) {
  // Same rule as in SetPageOrg: a local zoom works before joining, a shared one does not.
  if (sync) DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->SetZoom(doc_id, zoom_type, zoom_percent, sync, flag2);
}

uint32_t CDsComponent::CreateAnnotUpdateData(const void* update) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->CreateAnnotUpdateData(update);
}

uint32_t CDsComponent::CreateAnnotStart(uint32_t doc_id, uint32_t page_id, uint32_t type, uint32_t subtype,
                                        AnnotPoint point) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  // Type and subtype travel on as 16-bit numbers, so callers must stay below 65536.
  return m_pDocFormat->CreateAnnotStart(doc_id, page_id, static_cast<uint16_t>(type),
                                        static_cast<uint16_t>(subtype), point);
}

uint32_t CDsComponent::CreateAnnotDone(bool cancel, uint32_t* annot_id) {
  // Has no joined check, unlike CreateAnnotStart, so a drawing begun in the session can still be
  // finished or cancelled after leaving it.
  DS_MODEL_OR(DS_TC_FAILED);
  const uint32_t result = m_pDocFormat->CreateAnnotDone(cancel);
  // What the model returns here goes out as the annotation id and not as a status, so the function
  // itself answers DS_TC_OK. Without a model the id is left untouched.
  if (annot_id != nullptr) *annot_id = result;
  return DS_TC_OK;
}

uint32_t CDsComponent::SelectStart(uint32_t doc_id, uint32_t page_id, const AnnotPoint* point) {
  DS_MODEL_OR(DS_TC_FAILED);
  // A missing point counts as the origin, here and in SelectUpdate.
  return m_pDocFormat->SelectStart(doc_id, page_id, point != nullptr ? *point : AnnotPoint{0, 0});
}

uint32_t CDsComponent::SelectUpdate(const AnnotPoint* point) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->SelectUpdate(point != nullptr ? *point : AnnotPoint{0, 0});
}

uint32_t CDsComponent::SelectDone(const AnnotPoint*, uint32_t, uint32_t, void*, void*) {
  DS_MODEL_OR(DS_TC_FAILED);
  // None of the arguments is used: the model closes the selection with the points it received from
  // SelectStart and SelectUpdate.
  return m_pDocFormat->SelectDone();
}

uint32_t CDsComponent::LaserPointerMove(AnnotPoint point) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->LaserPointerMove(point);
}

uint32_t CDsComponent::LaserPointerStop() {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->LaserPointerStop();
}

uint32_t CDsComponent::AnnotTextCreate(uint32_t doc_id, uint32_t page_id, const void* text, uint32_t* annot_id) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->AnnotTextCreate(doc_id, page_id, text, annot_id);
}

uint32_t CDsComponent::AnnotTextUpdate(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, const void* text,
                                       bool flag) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->AnnotTextUpdate(doc_id, page_id, annot_id, text, flag);
}

uint32_t CDsComponent::AnnotTextGetInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* text_out) {
  // Reading needs no session, while creating or updating a text does.
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->AnnotTextGetInfo(doc_id, page_id, annot_id, text_out);
}

uint32_t CDsComponent::EditAnnotStart(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, int32_t count,
                                      uint32_t value, uint32_t edit_type, AnnotPoint point) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->EditAnnotStart(doc_id, page_id, annot_ids, count, value, edit_type, point);
}

uint32_t CDsComponent::EditAnnotUpdate(AnnotPoint point) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->EditAnnotUpdate(point);
}

uint32_t CDsComponent::EditAnnotDone(int32_t flag) {
  // Like CreateAnnotDone it works without being joined, although starting and updating an edit
  // require it.
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->EditAnnotDone(flag != 0);
}

uint32_t CDsComponent::SelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count,
                                    uint32_t mode, uint32_t value, bool flag) {
  // Selecting is open to a user who has not joined; DeleteAnnots, which takes the same list of
  // ids, is not.
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->SelectAnnots(doc_id, page_id, annot_ids, static_cast<int32_t>(count),
                                    static_cast<int32_t>(mode), value, flag);
}

uint32_t CDsComponent::UnSelectAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count,
                                      bool flag) {
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->UnSelectAnnots(doc_id, page_id, annot_ids, static_cast<int32_t>(count), flag);
}

uint32_t CDsComponent::DeleteAnnots(uint32_t doc_id, uint32_t page_id, const uint32_t* annot_ids, uint32_t count) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->DeleteAnnots(doc_id, page_id, annot_ids, static_cast<int32_t>(count));
}

uint32_t CDsComponent::DeleteAllAnnots(uint32_t doc_id, uint32_t page_id) {
  DS_JOINED_OR();
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->DeleteAllAnnots(doc_id, page_id);
}

uint32_t CDsComponent::SetPen(uint32_t pen_type, WujAnnotPen pen, WujAnnotPen* previous) {
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->SetPen(pen_type, pen, previous);
}

uint32_t CDsComponent::SetBrush(WujAnnotBrush brush, WujAnnotBrush* previous) {
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->SetBrush(brush, previous);
}

uint32_t CDsComponent::GetAnnotInfo(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, void* info_out) {
  DS_MODEL_OR(DS_TC_MISSING);
  return m_pDocFormat->GetAnnotInfo(doc_id, page_id, annot_id, info_out);
}

uint32_t CDsComponent::HitTest(uint32_t doc_id, uint32_t page_id, AnnotPoint point, uint32_t hit_mode,
                               uint32_t value, uint32_t* second_out, uint32_t* third_out) {
  // Without a model the answer is 0 and both output pointers are left as they were, so callers
  // should set them beforehand.
  DS_MODEL_OR(0);
  return m_pDocFormat->HitTest(doc_id, page_id, point, static_cast<int32_t>(hit_mode), value, second_out,
                               third_out);
}

void* CDsComponent::GetSurfaceBmp(int32_t* width, int32_t* height) {
  DS_MODEL_OR(nullptr);
  return m_pDocFormat->GetSurfaceBmpData(width, height);
}

void* CDsComponent::LockSurfaceBmp(int32_t* width, int32_t* height) {
  // Pair each successful lock with UnlockSurfaceBmp. A null result can also mean that there is no
  // model, and the unlock then does nothing.
  DS_MODEL_OR(nullptr);
  return m_pDocFormat->LockSurfaceBuffer(width, height);
}

void CDsComponent::UnlockSurfaceBmp() {
  if (m_pDocFormat != nullptr) m_pDocFormat->UnlockSurfaceBuffer();
}

void CDsComponent::SetOutputFormat(uint32_t format) {
  if (m_pDocFormat != nullptr) m_pDocFormat->SetOutputFormat(static_cast<int32_t>(format));
}

uint32_t CDsComponent::GetDocCount() {
  DS_MODEL_OR(0);
  return m_pDocFormat->GetDocCount();
}

uint32_t CDsComponent::GetDocIdByIndex(uint32_t index) {
  DS_MODEL_OR(0);
  return m_pDocFormat->GetDocIdByIndex(index);
}

int32_t CDsComponent::GetDocIndexById(uint32_t doc_id) {
  // -1 and not 0, because 0 is the index of the first document.
  DS_MODEL_OR(-1);
  return m_pDocFormat->GetDocIndex(doc_id);
}

int32_t CDsComponent::GetPageCount(uint32_t doc_id) {
  // -1 tells a missing model apart from a document that has no pages.
  DS_MODEL_OR(-1);
  return static_cast<int32_t>(m_pDocFormat->GetPageCount(doc_id));
}

int32_t CDsComponent::GetPageNoById(uint32_t doc_id, uint32_t page_id) {
  DS_MODEL_OR(-1);
  return m_pDocFormat->GetPageNo(doc_id, page_id);
}

uint32_t CDsComponent::GetPageIdByNo(uint32_t doc_id, uint32_t page_no) {
  DS_MODEL_OR(0);
  return m_pDocFormat->GetPageIdByNo(doc_id, page_no);
}

uint32_t CDsComponent::GetPageInfo(uint32_t doc_id, uint32_t page_id, WujDsPageInfo* info) {
  DS_MODEL_OR(DS_TC_FAILED);
  return m_pDocFormat->GetPageInfo(doc_id, page_id, info);
}

void CDsComponent::SetBgColor(uint32_t color) {
  if (m_pDocFormat != nullptr) m_pDocFormat->SetBgColor(color);
}

void CDsComponent::SetPageBgColor(uint32_t doc_id, uint32_t page_id, uint32_t color, bool flag) {
  if (m_pDocFormat != nullptr) m_pDocFormat->SetPageBgColor(doc_id, page_id, color, flag ? 1 : 0, 0);
}

void CDsComponent::SetDisplayOption(uint32_t mode) {
  if (m_pDocFormat != nullptr) m_pDocFormat->SetDisplayOption(static_cast<int32_t>(mode));
}

uint32_t CDsComponent::SetNewDocPageSize(uint32_t doc_id, int32_t width, int32_t height) {
  // The size is dropped silently when there is no model; the answer is DS_TC_OK in either case.
  if (m_pDocFormat != nullptr) m_pDocFormat->SetNewDocPageSize(doc_id, width, height, 1);
  return DS_TC_OK;
}

uint32_t CDsComponent::SaveAsPic(uint32_t doc_id, uint32_t page_id, const char* path, uint64_t, int32_t, uint32_t,
                                 uint16_t, uint16_t, uint32_t) {
  // Of the arguments just the document, the page and the path are used; the unnamed ones have no
  // effect on the picture.
  if (m_pDocFormat == nullptr) {
    DS_LOG(MC_LOG_ERROR) << "CDsComponent::SaveAsPic()... Failed.";
    return DS_TC_FAILED;
  }
  return m_pDocFormat->SaveAsPic(doc_id, page_id, path);
}

void CDsComponent::ClearViewerAnnots(int32_t flag) {
  if (m_pView != nullptr) m_pView->ClearAnnots(static_cast<uint32_t>(flag));
}

void CDsComponent::FlushCurrentPage() {
  if (m_pDocFormat != nullptr) m_pDocFormat->FlushCurrentPage();
}

// ---- the record thread ----

void CDsComponent::RegRecordCallback(ComRecordCallback callback) {
  {
    // The flag and the callback change together under the lock, so a reader holding it cannot see
    // one without the other. Telling the model and starting or stopping the task happen after it
    // is released.
    MC_Lock_Guard hold(m_lock);
    DS_REC_COMPONENT_LOG << " ==> CDsComponent::RegRecordCallback callback: " << (callback != nullptr ? "true" : "false")
                         << ", m_recordCallback: " << (m_recordCallback != nullptr ? "true" : "false");
    m_bRecord = callback != nullptr ? 1 : 0;
    m_recordCallback = callback;
  }
  // Registering any callback switches the model to recording and a null one switches it off,
  // before the thread is started or stopped.
  if (m_pDocFormat != nullptr) m_pDocFormat->UpdateRecordStatus(m_bRecord != 0);
  if (callback != nullptr) {
    // The task object is made at the first registration and kept when recording stops, so a later
    // registration starts the same one again.
    if (m_pRecordTask == nullptr) m_pRecordTask = new (std::nothrow) CDsRecordCallback(RecordClock());
    if (m_pRecordTask != nullptr && !m_pRecordTask->Running()) {
      m_pRecordTask->SetThreadName("DsRecordCallback");
      // Set before StartTask, while no thread is running, so the thread has its callback from its
      // first turn.
      m_pRecordTask->SetCallback(callback);
      (void)m_pRecordTask->StartTask();
    }
  } else if (m_pRecordTask != nullptr) {
    (void)m_pRecordTask->StopTask(DS_RECORD_STOP_MS);
    // Cleared after the stop request, so that a thread still finishing its turn has not lost its
    // callback beforehand.
    m_pRecordTask->SetCallback(nullptr);
  }
  DS_REC_COMPONENT_LOG << " <== CDsComponent::RegRecordCallback";
}

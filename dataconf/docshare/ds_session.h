// CDsSession: the document-share component's session on the data
// conference (an MC_Session). It lays out the document-share part of the
// shared registry, registers the keys and objects of the whiteboards this
// node shares, takes over the keys and objects every other participant
// announces, feeds received values into the document model and the
// component, and tells the component when the session is joined and ends.
//
// The layout (names in ds_key_name.h):
//   /SESS<n>/Documents                         documents key (local only)
//     "CurrentDocument", "PageOrg", "FullscreenStatus"        parameters
//     Document_<sharer>_<doc>                  one per shared document
//       "DocumentHeader", "CurrentPage", "DocPageSize", "View",
//       "CurrentConferencePPI"
//       Page<page>                             one per page
//         "PageHeader", "PageBackColor", "PageRotate", "PageDe<id>",
//         "Annot<id>_<author hex>"
// Values are little-endian; the model keeps the keys and objects of each
// document and page in numbered slots (ds_session_model.h).
//
// Threads: everything here runs on "MAIN". The core delivers the session's
// callbacks on "MAIN" (its callback queue is beaten there); a callback that
// arrives on any other thread is copied and posted to the session's engine
// ("NC", beaten by "MAIN"), so the registry tree, the session's members,
// the model and the component are only ever touched by one thread and no
// lock is needed (a lock here would sit between the model's lock and the
// component's, in both orders). The component calls the operations below
// on "MAIN".
//
// Life: the component creates one session with itself and the conference,
// joins it, attaches the model when joined (AttachModel) and drops it with
// ExitSession and release_reference, never by deleting it.
#ifndef DATACONF_DOCSHARE_DS_SESSION_H
#define DATACONF_DOCSHARE_DS_SESSION_H

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "dataconf/docshare/ds_key_name.h"
#include "dataconf/docshare/ds_pdu.h"
#include "dataconf/docshare/ds_reg_objects.h"
#include "dataconf/docshare/ds_session_model.h"
#include "dataconf/mcs/mc_session.h"

class CMufArchive;

// Results of the registry confirms that count as success.
constexpr uint32_t DS_REG_KEY_ALREADY_EXIST = 18;
constexpr uint32_t DS_REG_OBJECT_ALREADY_EXIST = 20;
// The reason the component hears when the session ends.
constexpr uint32_t DS_SESSION_LEAVE_REASON = 8;
// The posted message that carries a copied callback.
constexpr uint32_t DS_MSG_POSTED_INDICATION = 0x4453;

// The stored share token the component hands over after a join.
struct DsShareToken {
  uint32_t param_id = 0;
  uint32_t length = 0;
  const uint8_t* data = nullptr;
};

// The share token's header (big-endian on the wire).
struct DsShareTokenHeader {
  uint8_t ucMsgType = 0;
  uint8_t ucTokenType = 0;
  uint8_t ucUserType = 0;
  uint32_t ulUserId = 0;
  uint8_t ucResult = 0;
  uint32_t ulExtendDataLen = 0;
};
// Reads the header; fields beyond `length` read as 0.
DsShareTokenHeader DsReadShareTokenHeader(const uint8_t* data, uint32_t length);

// The server synchronisation record (the component zeroes it and fills
// the page size and its own fields).
struct DsServerSyncInfo {
  uint32_t docId = 0;
  uint32_t pageId = 0;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t orgX = 0;
  int32_t orgY = 0;
  int32_t rotation = 0;
};

// What the session calls on the document-share component. All on "MAIN";
// the session holds no lock during a call.
class CDsSessionComponent {
 public:
  virtual ~CDsSessionComponent() = default;
  virtual void OnSessionJoin() = 0;
  virtual void OnSessionLeave(uint32_t reason) = 0;
  // The PDU is the caller's; it is destroyed after the call.
  virtual void OnReceivePDU(CPsPDU* pdu) = 0;
  virtual void OnRemoveDocPage(uint32_t doc_id, uint32_t page_id) = 0;
  virtual void OnRemoveAllDocs() = 0;
  // The stored share token, or null.
  virtual const DsShareToken* GetShareToken() = 0;
  virtual void OnShareTokenMsg(const uint8_t* data, uint32_t length) = 0;
  // True when the component stored `object` as the header in the model
  // (the object then gets one more reference, the model's).
  virtual bool OnDocHeaderUpdate(uint32_t doc_id, uint32_t owner, CMufArchive* archive, MC_Reg_Object* object) = 0;
  virtual bool OnPageHeaderInfoUpdate(uint32_t doc_id, uint32_t page_id, CMufArchive* archive,
                                      MC_Reg_Object* object) = 0;
  virtual void OnAnnotDataReady(uint32_t doc_id, uint32_t page_id, uint32_t annot_id, CMufArchive* archive,
                                MC_Reg_Object* object) = 0;
  virtual void OnPageDeReady(uint32_t doc_id, uint32_t page_id, uint32_t de_id, CMufArchive* archive,
                             MC_Reg_Object* object) = 0;
  virtual void OnCurrentPageUpdate(uint32_t doc_id, uint32_t page_id, bool bReg) = 0;
  virtual void OnCurrentDocUpdate(uint32_t doc_id) = 0;
};

class CDsSession : public MC_Session {
 public:
  CDsSession(CDsSessionComponent* component, MC_Conference* conference);

  // ---- MC_Session ----
  void on_session_create_cfm(uint32_t result) override;
  void on_session_join_cfm(uint32_t result) override;
  void on_session_terminate_ind(uint32_t reason) override;
  void on_session_terminate_notify() override;
  // Dispatches a core message on "MAIN"; from another thread it is copied
  // and posted first.
  void handle_msg(uint32_t type, const void* record) override;
  void on_post_message(uint32_t msg_type, void* data) override;

  // ---- life ----
  void ExitSession();
  // The model the component made on joining (null detaches). The session
  // reaches it through a CDsFormatLink.
  void AttachDsFormat(IDsFormat* format);
  // The model as the session sees it (tests hand in a fake).
  void AttachModel(IDsSessionModel* model) { m_pDsFormat = model; }
  IDsSessionModel* GetModel() const { return m_pDsFormat; }
  CDsSessionComponent* GetComponent() const { return m_pDsCompoent; }
  void DetachComponent() { m_pDsCompoent = nullptr; }

  // ---- the layout ----
  bool CreateRootKey();
  MC_Reg_Key* GetRootKey();
  MC_Reg_Key* CreateRegKey(MC_Reg_Key* parent, const char* name);
  MC_Reg_Key* CreateRegKey(const char* path);
  MC_Reg_Key* CreateDocKey(uint32_t doc_id);
  MC_Reg_Key* CreatePageKey(uint32_t doc_id, uint32_t page_id);
  MC_Reg_Key* GetDocKey(uint32_t doc_id);
  MC_Reg_Key* GetPageKey(uint32_t doc_id, uint32_t page_id);
  CDs_Reg_Parameter* CreateParameterObj(MC_Reg_Key* key, const char* name, uint8_t flags, const uint8_t* value,
                                        uint32_t length);
  CDs_Reg_Edit* CreateEditObj(MC_Reg_Key* key, const char* name, uint32_t owner);
  CDs_Reg_Parameter* CreateGlobalConfDocParam(const char* name, const uint8_t* value, uint32_t length,
                                              uint32_t* created);
  void CreateDocHeaderEdit(uint32_t doc_id, MC_Reg_Key* doc_key);
  void CreatePageHeaderEdit(uint32_t doc_id, uint32_t page_id, MC_Reg_Key* page_key);
  void CreateCurrentPageParameter(uint32_t doc_id, MC_Reg_Key* doc_key, uint32_t page_id);
  void CreateDocPageSizeParameter(uint32_t doc_id, MC_Reg_Key* doc_key, int32_t width, int32_t height);
  void CreatePageBackColorParameter(uint32_t doc_id, uint32_t page_id, MC_Reg_Key* page_key);
  CDs_Reg_Edit* GetDocHeaderEdit(uint32_t doc_id);
  CDs_Reg_Edit* GetPageHeaderEdit(uint32_t doc_id, uint32_t page_id);
  CDs_Reg_Parameter* GetCurrentDocPageParam(uint32_t doc_id);
  CDs_Reg_Parameter* GetDocPPI(uint32_t doc_id);
  CDs_Reg_Parameter* GetParameterObj(uint16_t key_id, const char* name);
  void DeleteRegObject(MC_Reg_Object* object);
  void DeleteRegKey(MC_Reg_Key* key);

  // ---- whiteboards, documents, annotations ----
  bool CreateWhiteboardRootNetObject();
  uint32_t CreateWhiteboardPageNetObject(uint32_t doc_id, uint32_t page_id);
  uint32_t RemoveWhiteboardPageNetObject(uint32_t doc_id, uint32_t page_id);
  void DeleteDocRegObjects(uint32_t doc_id);
  void ReleaseDocObjects(uint32_t doc_id);
  void ReleasePageObjects(uint32_t doc_id, uint32_t page_id);
  void DeletePageRotateParameter(uint32_t doc_id, uint32_t page_id);
  void DeletePageBackColorParameter(uint32_t doc_id, uint32_t page_id);
  bool GetDocumentCurrentDoc(uint32_t* doc_id);
  void SetDocumentCurrentDoc(const uint8_t* value, uint16_t length);
  bool GetCurrentDocPage(uint32_t doc_id, uint32_t* page_id);
  CDs_Reg_Edit* CreateAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id);
  CDs_Reg_Edit* GetAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id);
  void DeleteAnnotationEdit(uint32_t doc_id, uint32_t page_id, uint32_t annot_id);
  void GetAnnotationUserNoById(uint32_t annot_id, uint64_t* user_No);
  void SendAnnotation(CDs_Reg_Edit* edit, uint32_t doc_id, uint32_t page_id, uint32_t annot_id, bool whole);

  // ---- indications' companions ----
  void SyncNewShareToken();
  uint32_t GetServerSyncInfo(DsServerSyncInfo* info);
  void OnReceivePDU(CPsPDU* pdu);

  // ---- the core requests, one seam each (tests watch what leaves) ----
  virtual int RequestRegisterKey(const char* key_name, uint32_t permission, uint32_t monitor, uint32_t owner);
  virtual int RequestDeleteKey(const char* key_name, uint16_t key_id);
  virtual int RequestRegisterObject(const char* key_name, uint16_t key_id, MC_Reg_Obj_Record* record);
  virtual int RequestDeleteObject(const char* key_name, uint16_t key_id, const char* obj_name, uint32_t obj_id);
  virtual int RequestEditUpdate(uint32_t permission, uint32_t edit_id, uint32_t begin, uint32_t end,
                                const uint8_t* data, uint32_t length, uint64_t sender, uint64_t producer);
  virtual int RequestParameterUpdate(uint32_t permission, const char* key_name, uint16_t key_id, uint8_t obj_type,
                                     const char* obj_name, uint32_t length, const uint8_t* data);
  virtual int RequestLeave() { return leave_request(); }
  // Whether the session's user is attached (requests need it).
  virtual bool HasAttachment() { return get_user_handle() != nullptr; }

  // ---- views ----
  bool HasSynced() const { return m_bHasSync != 0; }
  uint64_t GetAnnotationOwner(uint32_t annot_id) const;
  size_t AnnotationOwnerCount() const { return m_annotOwners.size(); }
  MC_Reg_Key* DocumentsKey() const { return m_pDocumentsKey; }
  CDs_Reg_Parameter* CurrentDocumentParam() const { return m_pCurrentDocumentParam; }
  // The 64-bit local user number (the base keeps it).
  uint64_t MyUserNo() const { return get_sess_user_No(); }
  // The next object id this node gives an object it creates.
  uint32_t NextObjectId() { return m_nextObjId++; }
  // The thread on which the session runs (the constructing one).
  bool OnHomeThread() const { return std::this_thread::get_id() == m_home; }
  // Callbacks posted from other threads and not yet handled (tests).
  uint32_t PostedPending() const { return m_posted.load(); }

 protected:
  ~CDsSession() override;

 private:
  void Dispatch(uint32_t type, const void* record);
  void PostIndication(uint32_t type, const void* record);
  void handle_msg_user_data_ind(const IMCC_Data_Indication* msg);
  void handle_msg_reg_register_key_cfm(const IMCC_Key_Confirm* msg);
  void handle_msg_reg_register_key_ind(const IMCC_Key_Indication* msg);
  void handle_msg_reg_delete_key_ind(const IMCC_Key_Record* msg);
  void handle_msg_reg_register_obj_cfm(const IMCC_Obj_Confirm* msg);
  void handle_msg_reg_register_obj_ind(const IMCC_Obj_Indication* msg);
  void handle_msg_reg_delete_obj_ind(const IMCC_Deleted_Object* msg);
  void handle_msg_parameter_update_ind_new(const IMCC_Parameter_Update* msg);
  void handle_msg_edit_update_ind(const IMCC_Edit_Update* msg);
  void NoteAnnotationOwner(const char* name);
  // A slot's object, its reference taken from the slot (released by the
  // caller), or null.
  void* TakeDocSlot(uint32_t doc_id, int32_t slot);
  void* TakePageSlot(uint32_t doc_id, uint32_t page_id, int32_t slot);
  void DeleteDocObject(uint32_t doc_id, int32_t slot, MC_Reg_Object* fallback);
  void DropKeyLocally(MC_Reg_Key* key);
  void ReleasePageSlots(uint32_t doc_id, uint32_t page_id);
  void ClearRegisteredMark(const char* key_name);

  uint32_t m_bHasSync = 0;
  CDsSessionComponent* m_pDsCompoent;
  IDsSessionModel* m_pDsFormat = nullptr;
  CDs_Reg_Parameter* m_pCurrentDocumentParam = nullptr;
  MC_Reg_Key* m_pDocumentsKey = nullptr;
  std::unique_ptr<CDsFormatLink> m_link;
  // Annotation id to the user number of its first announced author.
  std::map<uint32_t, uint64_t> m_annotOwners;
  uint32_t m_nextObjId = 0;
  std::thread::id m_home;
  std::atomic<uint32_t> m_posted{0};
};

#endif  // DATACONF_DOCSHARE_DS_SESSION_H

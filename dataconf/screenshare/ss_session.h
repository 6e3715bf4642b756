// CSsSession: the screen-share component's session on the data conference.
// It joins or attaches to the conference's screen-share session (type 5),
// carries the component's session data and server messages, and keeps the
// annotation part of the shared registry: one annotation key per sharing
// user ("/SESS5/ShAnnotation_<sharer>_<doc>/Page1") and under it one edit
// object per annotation ("Annot<id>_<author hex>") or laser pointer
// ("Laser<id>"). What concerns the component (session data, annotation
// documents, adds, updates, deletes) is forwarded to it.
//
// Threads: the registry and user-data indications arrive on the thread
// that delivers the session's callbacks, the component's operations and
// the roles' sends come from the component thread and the roles' tasks.
// The session's maps and sets sit behind one lock, released before any
// call into the component. The registry tree belongs to the callback
// thread of the conference (see mc_registry.h).
//
// Created with the conference and the component; dropped with
// release_reference, never deleted. The destructor does not leave the
// session.
#ifndef DATACONF_SCREENSHARE_SS_SESSION_H
#define DATACONF_SCREENSHARE_SS_SESSION_H

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "dataconf/mcs/mc_registry.h"
#include "dataconf/mcs/mc_session.h"
#include "dataconf/screenshare/ss_session_network.h"

// The screen-share component's entries the session calls (the component
// implements them next to its IComponentAS operations). They run on the
// session's callback thread; no session lock is held during a call.
class CSsSessionComponent {
 public:
  virtual ~CSsSessionComponent() = default;
  virtual uint32_t SH_UpdateDocId(uint64_t sharer, uint32_t doc_id) = 0;
  virtual uint32_t OnHandleSessionData(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length,
                                       uint32_t key, uint8_t packet_type) = 0;
  virtual uint32_t HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annot_id, const void* archive,
                                 uint32_t laser) = 0;
  virtual uint32_t HandleAnnoUpdate(uint64_t sharer, const char* edit_name, const uint8_t* data, uint32_t length,
                                    uint32_t flag1, uint32_t flag2) = 0;
  virtual uint32_t HandleAnnoDelete(uint64_t sharer, uint32_t annot_id, uint32_t laser) = 0;
};

// The local user's number in `conference` (0 without one): the number the
// conference joined with, or, for a conference whose session was opened
// with the user number (the session open records it, no join does), that
// number. A component keyed under 0 instead never finds its own sharer
// for the input a granted controller sends it.
uint64_t SsOwnUserNo(const MC_Conference* conference);

// The conference's session type and the session key number of screen
// sharing.
constexpr uint8_t SS_SESSION_TYPE = 5;
constexpr uint8_t SS_SESSION_KEY_NUMBER = 5;
constexpr uint32_t SS_ERR_NO_ROOT_KEY = 440000006;

class CSsSession : public MC_Session, public CSsNetwork {
 public:
  CSsSession(MC_Conference* conference, CSsSessionComponent* component);

  // ---- MC_Session ----
  void on_session_create_cfm(uint32_t result) override;
  void on_session_join_cfm(uint32_t result) override;
  void on_session_terminate_ind(uint32_t reason) override;
  void on_session_terminate_notify() override;
  void handle_msg(uint32_t type, const void* record) override;
  void on_session_reserved2() override;

  // ---- CSsNetwork ----
  int JoinSession(uint8_t sess_id, uint8_t sess_flag, uint8_t info_length, const uint8_t* info) override;
  int AttachSession(uint8_t sess_id) override;
  void RegisterSessionKey(uint8_t number) override;
  void ExitSession() override;
  uint32_t GetUserID(uint64_t user_no) override;
  uint64_t GetMyUserNo() override;
  uint32_t GetServerNodeID() override;
  void SetEnableRtpEncrypt(bool enable) override;
  uint32_t SendData(uint8_t packet_type, const uint8_t* data, uint32_t length) override;
  uint32_t SendMspMsg(uint8_t msg_type, const uint8_t* data, uint32_t length) override;
  uint32_t SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority, const uint8_t* data,
                           uint32_t length, uint32_t data_id, uint32_t key, uint8_t packet_type) override;
  uint32_t QueryUserID(uint64_t user_no) override;
  uint32_t GetConfID() override;
  uint32_t OnAnnoBegin(uint64_t sharer, uint32_t clear) override;
  uint32_t OnAnnoEnd(uint64_t sharer, uint32_t clear) override;
  uint32_t CreateRootKey(uint64_t sharer, uint32_t key_id, uint32_t doc_id) override;
  uint32_t DestoryRootKey(uint64_t sharer) override;
  MC_Reg_Edit* CreateAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) override;
  MC_Reg_Edit* GetAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) override;
  MC_Reg_Edit* GetDeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) override;
  uint32_t DeleteAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id) override;
  void SendEditData(uint64_t sharer, uint32_t page_id, uint32_t annot_id, const uint8_t* data, uint32_t length,
                    uint32_t begin, uint32_t end) override;
  int StartSessionTimer(uint32_t repeat) override;

  // ---- the component's direct calls ----
  uint32_t GetDocId(uint64_t sharer);
  void AddAnnoUser(uint64_t sharer);
  void RemoveAnnoUser(uint64_t sharer);
  void ReloadAnnoFromCache(uint64_t sharer);
  void CleanAnnoUsers();
  static uint32_t UpdateAnnotInfo(uint64_t sharer, uint32_t annot_id, const uint8_t* data, uint16_t length);

  // ---- views for the component and tests ----
  bool IsSessionCreated() const { return m_bSessionCreated != 0; }
  // The session id its sends carry.
  uint8_t GetSendSessionId() const { return m_sendSessId; }
  bool HasRootKey(uint64_t sharer);
  MC_Reg_Key* GetRootKey(uint64_t sharer);
  std::set<uint32_t> GetAnnoList(uint64_t sharer);
  bool IsAnnoUser(uint64_t sharer);
  size_t AnnoOwnerCount();

  // Registry names (exposed for their parsers' tests).
  static std::string AnnotEditName(uint32_t annot_id, uint64_t author);
  static std::string LaserEditName(uint32_t laser_id);
  // "Annot"/"Laser" prefix (any case): 1 annotation, 2 laser, 0 neither.
  static int EditNameKind(const char* name);
  // Annotation id and author from "Annot<id>_<hex>"; false when it does
  // not parse.
  static bool ParseAnnotName(const char* name, uint32_t* annot_id, uint64_t* author);
  // The number after the five-character prefix (0 when none).
  static uint32_t EditNameId(const char* name);
  // Sharer from "..._<sharer>_"; false when it does not parse.
  static bool ParseSharer(const char* key_name, uint64_t* sharer);
  // Sharer and document id from "..._<sharer>_<doc>".
  static bool ParseSharerDoc(const char* key_name, uint64_t* sharer, uint32_t* doc_id);
  // Sharer from a page key "..._<sharer>_<doc>/Page<n>" (0 otherwise).
  static uint64_t GetSharerUserNoByKey(const char* key_name);

 protected:
  ~CSsSession() override;

  // The core requests the session makes, one seam each so tests can watch
  // what leaves (the defaults call the core).
  virtual int CoreSendData(uint32_t dest_node_id, uint8_t sess_id, uint32_t priority, uint8_t reliable,
                           uint8_t key, uint8_t packet_type, const uint8_t* data, uint64_t length_and_id);
  virtual int CoreSendToMsp(uint8_t sess_id, uint8_t msg_type, uint32_t length, const uint8_t* data);
  virtual int CoreRegisterKey(const char* key_name, uint32_t permission, uint32_t monitor, uint32_t owner);
  virtual int CoreRegisterObject(const char* key_name, uint16_t key_id, MC_Reg_Obj_Record* record);
  virtual int CoreDeleteObject(const char* key_name, uint16_t key_id, const char* obj_name, uint32_t obj_id);
  virtual int CoreEditUpdate(uint32_t permission, uint32_t edit_id, uint32_t begin, uint32_t end,
                             const uint8_t* data, uint32_t length, uint64_t sharer);

 private:
  void HandleUserDataInd(const IMCC_Data_Indication* msg);
  void HandleRegKeyInd(const IMCC_Key_Indication* msg);
  void HandleRegKeyCfm(const IMCC_Key_Confirm* msg);
  void HandleDeleteKeyInd(const IMCC_Key_Record* msg);
  void HandleRegObjInd(const IMCC_Obj_Indication* msg);
  void HandleRegObjCfm(const IMCC_Obj_Confirm* msg);
  void HandleDeleteObjInd(const IMCC_Deleted_Object* msg);
  void HandleEditUpdateInd(const IMCC_Edit_Update* msg);
  void OnRegAnnot(uint64_t sharer, MC_Reg_Edit* edit);
  MC_Reg_Edit* CreateRegObject(MC_Reg_Key* parent, const char* type, const char* name);
  void DeleteRegObject(MC_Reg_Object* object);
  void ClearAnno(uint64_t sharer);
  MC_Reg_Edit* FindAnnotEdit(uint64_t sharer, uint32_t page_id, uint32_t annot_id, bool for_delete);
  void ListObject(uint64_t sharer, uint32_t obj_id);
  void CreateQueuedEdits(uint64_t sharer);

  CSsSessionComponent* m_pComponent;
  uint32_t m_bSessionCreated = 0;
  MC_Conference* m_pConf;
  uint8_t m_sendSessId = 0;

  // Guards the maps and sets below (touched from the callback thread and
  // the component thread).
  std::mutex m_annoLock;
  std::map<uint64_t, MC_Reg_Key*> m_RootKeyMap;
  std::map<uint64_t, std::set<uint32_t>> m_AnnoListMap;
  std::set<uint64_t> m_AnnoUserSet;
  std::set<uint64_t> m_AnnoUserHistory;
  // Annotation id to the user number of its author.
  std::map<uint32_t, uint64_t> m_annoOwners;
  // Local annotations drawn before the sharer's annotation key reached
  // this session, per sharer: (page id, annotation id). Their edit objects
  // are made when the key arrives; the registration's confirmation then
  // sends their data as for any other annotation.
  std::map<uint64_t, std::set<std::pair<uint32_t, uint32_t>>> m_queuedEdits;
  // Ids for the objects this node creates.
  uint32_t m_objIdCounter = 1;
};

#endif  // DATACONF_SCREENSHARE_SS_SESSION_H

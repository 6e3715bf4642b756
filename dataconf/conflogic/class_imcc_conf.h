// The conference logic's conference on the multipoint core: an MC_Conference
// that passes its indications to the logic's sink, owns the event tracker,
// sends small messages to other users, attaches the sharing components when
// the session data arrive, and mirrors the conference-level registry
// (parameter objects, the share token "NewShareToken" and the privilege
// parameter "UpdatePrivilegeToAll").
//
// The core registers no registry key and no user for the conference, so the
// registry dispatch only runs when something delivers those messages (the
// dispatch is nonetheless complete: every field is read within the record).
//
// Threads: everything on "MAIN" except on_conf_msg_aux_data_send_ind
// ("RQMX") and on_conf_msg_data_recv_decrypt_ind (the receiving thread),
// which only read the sink; the sink is bound right after Initialize, before
// any join, and stays while packets flow.
#ifndef DATACONF_CONFLOGIC_CLASS_IMCC_CONF_H
#define DATACONF_CONFLOGIC_CLASS_IMCC_CONF_H

#include <atomic>
#include <cstdint>
#include <vector>

#include "dataconf/conflogic/cl_event_track.h"
#include "dataconf/conflogic/conf_core.h"
#include "dataconf/conflogic/share_token_answer.h"
#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_registry.h"

class CClassImccConf;

constexpr const char* CONF_PARAM_SHARE_TOKEN = "NewShareToken";
constexpr const char* CONF_PARAM_PRIVILEGE = "UpdatePrivilegeToAll";
constexpr uint8_t CONF_USER_MSG_PACKET_BASE = 42;
constexpr uint32_t CONF_SEND_NOT_JOINED = 0xFFFFFFFFu;

// A parameter object of the conference's registry that reports new values
// to the logic's sink.
class CRegParameter : public MC_Reg_Parameter {
 public:
  CRegParameter(MC_Reg_Key* key, const MC_Reg_Obj_Record* record, CClassImccConf* owner);

  // A new value arrived.
  virtual void OnUpdate(uint32_t length, const uint8_t* data);
  // Publishes a new value through the conference's user.
  virtual void UpdateParameter(const uint8_t* data, uint32_t length);
  // The object got its id: reports its current value.
  void OnRegParameterInd();
  void forget_owner() { m_owner = nullptr; }

 protected:
  ~CRegParameter() override = default;

 private:
  CClassImccConf* m_owner;
};

class CClassImccConf : public MC_Conference, public IConfCore {
 public:
  explicit CClassImccConf(CClassConfMgr* logic);

  // ---- MC_Conference's indications ----
  void on_conf_ms_version_ind(uint32_t value) override;
  void on_imcc_message(uint32_t msg_type, const void* record) override;
  void on_conf_track_ind(uint32_t event_id, const char* text) override;
  void on_conf_track_type_ind(uint32_t category, const char* text) override;
  void on_restart_share(uint64_t tag) override;
  void on_conf_value_ind(uint32_t value) override;
  int on_conf_msg_aux_data_send_ind(void* record) override;
  int on_conf_msg_data_recv_decrypt_ind(void* record) override;

  // ---- IConfCore ----
  MC_Conference* as_conference() override { return this; }
  int join_request(const ConfJoinArgs& args) override;
  int init_conference(const ConfJoinArgs& args) override;
  int leave_request() override { return MC_Conference::leave_request(); }
  int destroy_conference() override;
  int server_time_request() override { return MC_Conference::server_time_request(); }
  int user_message_send_request(uint32_t dest_node_id, uint8_t msg_type, uint32_t length,
                                const uint8_t* data) override {
    return MC_Conference::user_message_send_request(dest_node_id, msg_type, length, data);
  }
  int update_session_data(uint32_t channel_id, uint32_t session_id, uint64_t user_no, const char* server_ip,
                          const char* udp_port) override {
    return MC_Conference::update_session_data(channel_id, session_id, user_no, server_ip, udp_port);
  }
  uint32_t get_my_user_No() override { return MC_Conference::get_my_user_No(); }
  int init_aux_session_link(uint32_t session_id, const char* server_ip, const char* udp_port) override;
  int uninit_aux_session_link(uint32_t session_id) override {
    return MC_Conference::uninit_aux_session_link(session_id);
  }
  int data_recv_package(const uint8_t* bytes, uint32_t length) override {
    return MC_Conference::data_recv_package(bytes, length);
  }
  int data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) override {
    return MC_Conference::data_add_t120_header(keep_alive, buffer, length, capacity);
  }
  void bind_conf_event(IConfLogicSink* sink) override;
  void report_join(uint32_t conf_id, const char* conf_title, uint32_t user_id, const char* login_id,
                   const char* server_addr, uint32_t user_m, uint32_t user_t) override;
  void report_leave() override;
  void report_errors() override;
  void InitControllerCostTime(uint32_t milliseconds) override;
  void TrackCallMsgException(uint32_t msg_type, uint32_t result) override;
  void SetDataNodeID(uint32_t node_id) override;
  void component_session_ind(uint8_t session_type, void* component_record) override;
  bool is_session_ready(uint8_t session_type) override;
  uint32_t send_message_to_user(uint32_t node_id, uint32_t kind) override;
  uint32_t send_message_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) override;
  void get_new_share_token_info(ShareTokenRecord** out, int need_wait) override;
  void update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) override;

  // ---- the conference-level registry ----
  // The parameter `name` under `key` (null: the conference's own key).
  CRegParameter* find_parameter(MC_Reg_Key* key, const char* name);
  // The existing parameter with one more reference, or a new one announced
  // to the server (null: no key or no memory).
  CRegParameter* create_parameter(MC_Reg_Key* key, const char* name, const uint8_t* data, uint32_t length,
                                  uint8_t flag);
  // Announces a session for components (the core announces none itself).
  bool add_component_session(uint8_t session_id, uint8_t session_type, uint8_t a, const uint8_t* buffer,
                             uint32_t length);
  // The share-token answer of `length` bytes (the "NewShareToken" value).
  void handle_token_answer(const uint8_t* data, uint32_t length);

  IConfLogicSink* sink() const { return m_pConfEvent.load(std::memory_order_acquire); }
  CClEventTrack* tracker() const { return m_pTrack; }
  uint32_t share_token_param_id() const { return m_token_param_id; }
  void keep_share_token_param_id(uint32_t obj_id) {
    if (m_token_param_id == 0) m_token_param_id = obj_id;
  }
  const ShareTokenRecord* share_token() const { return m_pTokenObjInd; }
  // The conference's own key for parameters; null without one.
  MC_Reg_Key* own_key() { return get_user_handle() != nullptr ? this : nullptr; }
  // Conferences of this kind alive in the process (tests check that none
  // outlives UnInitialize).
  static int live_count() { return s_live.load(); }

 protected:
  ~CClassImccConf() override;

 private:
  struct SessionRecord {
    uint8_t session_id;
    uint8_t session_type;
    uint8_t a;
    uint8_t b;
    uint8_t* buffer;
  };
  void handle_key_cfm(const IMCC_Key_Confirm* msg);
  void handle_key_ind(const IMCC_Key_Indication* msg);
  void handle_key_delete_ind(const IMCC_Key_Record* msg);
  void handle_obj_cfm(const IMCC_Obj_Confirm* msg);
  void handle_obj_ind(const IMCC_Obj_Indication* msg);
  void handle_obj_delete_ind(const IMCC_Deleted_Object* msg);
  void handle_parameter_update(const IMCC_Parameter_Update* msg);
  void store_token_value(uint32_t obj_id, const uint8_t* data, uint32_t length);
  int enter(const ConfJoinArgs& args, bool is_join);

  uint32_t m_token_param_id = 0;
  ShareTokenRecord* m_pTokenObjInd = nullptr;
  char m_token_id[SHARE_TOKEN_ID_BYTES] = {};
  std::atomic<IConfLogicSink*> m_pConfEvent{nullptr};
  CClassConfMgr* m_logic;
  CClEventTrack* m_pTrack = nullptr;
  std::vector<SessionRecord> m_sessions;
  static std::atomic<int> s_live;
};

#endif  // DATACONF_CONFLOGIC_CLASS_IMCC_CONF_H

// The base of every component session (document share, screen share): a
// session belongs to one conference, attaches a user of its own to the
// conference's domain, receives every callback of that user, keeps its
// session key "/SESS" + id in the conference's registry mirror and turns
// the registry confirms and indications of that key into a few virtual
// calls. Everything else reaches the derived session's handle_msg
// unchanged, with the mirror already given the ids the base understands.
//
// With session flags bit 1 the join is reported only once the key's
// "roster" object is known. The session lives on "MAIN" (where its user's
// callbacks are delivered) and holds no lock.
#ifndef DATACONF_MCS_MC_SESSION_H
#define DATACONF_MCS_MC_SESSION_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataconf/mcs/mc_conference.h"
#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_timer.h"

constexpr uint8_t MC_SESS_FLAG_WAIT_ROSTER = 0x02;
constexpr uint32_t MC_SESS_KEY_PERMISSION = 2;
constexpr uint8_t MC_SESS_ROSTER_TYPE = 2;
constexpr const char* MC_SESS_ROSTER_NAME = "roster";
constexpr int MC_SESS_NO_CONFERENCE = -1;

class MC_Session : public MC_Timer {
 public:
  explicit MC_Session(MC_Conference* conference);

  // ---- what a derived session implements ----
  virtual void on_session_create_cfm(uint32_t result);
  virtual void on_session_join_cfm(uint32_t result);
  virtual void on_session_terminate_ind(uint32_t reason);
  virtual void on_session_terminate_notify();
  // Every callback the base does not turn into one of the calls above.
  virtual void handle_msg(uint32_t type, const void* record);
  virtual void on_session_reserved1();
  virtual void on_session_reserved2();
  virtual void on_session_attached();

  // ---- the base's handling of its user's callbacks ----
  virtual void on_user_attach_cfm(const IMCC_Attach_Confirm* record);
  virtual void on_user_detach_ind(const IMCC_Detach_Indication* record);
  virtual void on_session_key_reg_ind(const IMCC_Key_Indication* record);
  virtual void on_session_key_reg_cfm(const IMCC_Key_Confirm* record);
  virtual void on_session_obj_reg_ind(const IMCC_Obj_Indication* record);
  virtual void on_session_obj_reg_cfm(const IMCC_Obj_Confirm* record);
  virtual int on_session_register_cfm(uint32_t result, uint8_t sess_id);
  virtual void on_session_unregister_ind();

  // 0 or the attach error.
  int join_request(uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
                   const uint8_t* sess_info, uint8_t use_queue);
  // As join_request with the session type as the user's primary channel;
  // MC_SESS_NO_CONFERENCE without a conference.
  int attach_session(uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
                     const uint8_t* sess_info, uint8_t use_queue);
  // Detaches the user and, once per attach, the session from its
  // conference; a second leave only cleans up again.
  int leave_request();
  // The local session key, made without telling the server.
  void register_key_request(uint8_t sess_id);
  void cleanup();
  void update_session_user_No(uint64_t user_No);
  void update_session_sharer_user_No(uint64_t user_No);
  void update_obj_base_id(uint32_t key_id);

  // The user's callback; `context` is the session.
  static void imcc_user_callback(void* context, uint32_t type, const void* record);

  MC_Conference* get_conference() const { return m_conference; }
  IMCC_User_Handle get_user_handle() const { return m_user_h; }
  MC_Reg_Key* get_startup_key() const { return m_startup; }
  uint8_t get_sess_id() const { return m_sess_id; }
  uint8_t get_sess_type() const { return m_sess_type; }
  uint8_t get_sess_flag() const { return m_sess_flag; }
  uint32_t get_obj_id_base() const { return m_obj_id_base; }
  uint32_t get_roster_obj_id() const { return m_roster_obj_id; }
  uint64_t get_sess_user_No() const { return m_sess_user_No; }
  uint64_t get_sess_sharer_user_No() const { return m_sess_sharer_user_No; }

 protected:
  ~MC_Session() override;
  std::map<uint32_t, void*>& component_map() { return m_component_map; }

 private:
  int attach(bool by_type, uint8_t sess_id, uint8_t sess_type, uint8_t sess_flag, uint8_t sess_info_len,
             const uint8_t* sess_info, uint8_t use_queue);
  bool is_own_key(const char* key_name) const;
  void log_obj_entry(const char* lead, uint32_t type, const char* name, uint32_t obj_id, uint32_t result);

  MC_Conference* m_conference;
  uint8_t m_sess_type = 0;
  uint8_t m_sess_id = 0;
  uint8_t m_sess_flag = 0;
  uint8_t m_sess_info_len = 0;
  uint8_t* m_sess_info = nullptr;
  uint8_t m_use_queue = 0;
  uint64_t m_sess_user_No = 0;
  uint64_t m_sess_sharer_user_No = 0;
  uint32_t m_obj_id_base = 0;
  std::map<uint32_t, void*> m_component_map;
  IMCC_User_Handle m_user_h = nullptr;
  MC_Reg_Key* m_startup = nullptr;
  uint32_t m_roster_obj_id = 0;
  // Attached to the conference and not yet detached: a leave detaches once,
  // so a component left again (the conference logic uninitialises its
  // components at the leave and again when it ends) does not ask a
  // conference that has left meanwhile to detach it a second time.
  bool m_attached = false;
};

// The pieces of `text` between occurrences of `separator`, empty pieces
// dropped; a null text gives an empty list, an empty separator the whole
// text as one piece.
std::vector<std::string> split_key_name(const char* text, const char* separator);

#endif  // DATACONF_MCS_MC_SESSION_H

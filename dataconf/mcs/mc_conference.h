// One data conference on this node: the root of its registry mirror, the
// owner of its domain in the provider, the record of the join (its user-data
// items and the local user's information) and the conference's own
// requests (join or initialise, leave, destroy, server time, user and MSP
// messages, session data, the aux-session link, received data, framing).
//
// Its virtual indications (track texts, the restart-share timer, and from
// the conference manager every outgoing packet and decrypt request) are
// what the conference logic overrides. The conference lives on "MAIN"
// (which also beats "NC", where its session timer fires) and takes no lock;
// on_conf_msg_aux_data_send_ind runs on "RQMX" and
// on_conf_msg_data_recv_decrypt_ind on the thread that hands received
// bytes in, so overrides of those two must be safe beside "MAIN".
//
// References: the conference manager's list and the domain each hold one;
// destroy_conference releases the creator's.
#ifndef DATACONF_MCS_MC_CONFERENCE_H
#define DATACONF_MCS_MC_CONFERENCE_H

#include <cstdint>
#include <ctime>

#include "dataconf/mcs/mc_imcc.h"
#include "dataconf/mcs/mc_registry.h"

class MC_Session;

constexpr uint32_t _STATE_IDLE = 0;
constexpr uint32_t MC_CONF_STATE_JOINED = 3;
constexpr uint32_t MC_CONF_STATE_ATTACHED = 4;
constexpr uint32_t MC_CONF_STATE_LEFT = 5;
// What a request that needs the joined state answers otherwise.
constexpr int MC_CONF_NOT_JOINED = -1;

constexpr uint32_t MC_MAX_CONF_USER_INFO_LENGTH = 512;
constexpr uint32_t MC_CONF_TEXT_SIZE = 256;
constexpr uint32_t MC_CONF_ADDR_SIZE = 128;
constexpr uint32_t MC_CONF_ITEM_COUNT = 32;
constexpr uint32_t MC_CONF_ITEM_NAME_SIZE = 16;
constexpr uint32_t MC_CONF_TRACK_TEXT_SIZE = 256;
constexpr uint32_t MC_CONF_TRACK_EVENT = 20002;
constexpr uint32_t MC_CONF_SESSION_TIMER_MS = 100;
constexpr uint8_t MC_CONF_USER_MSG_BASE = 32;
constexpr uint8_t MC_CONF_MSP_MSG_TYPE = 11;
constexpr uint8_t MC_CONF_SERVER_TIME_TYPE = 19;

// The local user's information of the last join or initialisation.
struct MC_User_Info {
  uint32_t reserved0;
  uint32_t user_No;
  uint16_t be_public;
  uint32_t reserved1;
  char user_name[64];
  uint32_t user_log_id;
  char user_log_uri[128];
  uint32_t capability;
  uint8_t* user_info;
  uint16_t user_info_len;
};

// One join user-data item.
struct MC_Conf_Item {
  char name[MC_CONF_ITEM_NAME_SIZE];
  uint16_t length;
  uint8_t* bytes;
};

// The arguments of a join or an initialisation, in the order the
// conference logic has them. Texts may be null. `svr_addr` is cut in place
// at its first delimiter (blank, ';', ',' or '|').
struct MC_Join_Args {
  uint32_t site_id = 0;
  const char* site_url = nullptr;
  uint32_t conf_id = 0;
  const char* conf_title = nullptr;
  const char* user_name = nullptr;
  uint32_t user_log_id = 0;
  const char* user_log_uri = nullptr;
  uint32_t capability = 0;
  uint8_t be_public = 0;
  const char* local_ip = nullptr;
  char* svr_addr = nullptr;
  const uint8_t* user_info = nullptr;
  uint16_t user_info_len = 0;
  const void* reserved = nullptr;
  const char* htfg = nullptr;
  const struct tm* local_time = nullptr;  // null: now
  const char* user_login_id = nullptr;
  uint8_t userM = 0;
  uint8_t userT = 0;
  const char* sbc_addr = nullptr;
};

class MC_Conference : public MC_Reg_Root {
 public:
  // Listed with the conference manager when both ids are non-zero.
  MC_Conference(uint32_t site_id, uint32_t conf_id);

  void on_schedule(uint32_t id, uint64_t tag, uint32_t cnt) override;

  // ---- indications the conference logic overrides ----
  virtual void on_conf_ms_version_ind(uint32_t value);
  virtual void on_imcc_message(uint32_t value, const void* record);
  virtual void on_conf_track_ind(uint32_t event_id, const char* text);
  virtual void on_conf_track_type_ind(uint32_t category, const char* text);
  virtual void on_restart_share(uint64_t tag);
  virtual void on_conf_value_ind(uint32_t value);
  virtual void on_conf_reserved_ind(uint32_t value);
  // "RQMX": an outgoing packet (IMCC_Send_Record).
  virtual int on_conf_msg_aux_data_send_ind(void* record);
  // The receiving thread: a decrypt request (IMCC_Decrypt_Record).
  virtual int on_conf_msg_data_recv_decrypt_ind(void* record);

  // 0, IMCC_ERROR_INVALID_PARAM (no server address, invalid site id) or
  // the domain-creation error. The state stays idle.
  int join_request(const MC_Join_Args& args);
  // As join_request for a conference entered through the aux-session
  // link; joined as soon as the site id is valid.
  int init_conference(const MC_Join_Args& args);
  int leave_request();
  int destroy_conference();
  int server_time_request();
  int user_message_send_request(uint32_t dest_node_id, uint8_t msg_type, uint32_t length, const uint8_t* data);
  int send_message_to_msp(uint8_t sess_id, uint8_t msg_type, uint32_t length, const uint8_t* data);
  int update_session_data(uint32_t channel_id, uint32_t sess_id, uint64_t user_No, const char* server_ip,
                          const char* udp_port);
  MC_User_Info* get_my_user_info(uint32_t user_No);
  uint32_t get_my_user_No() const { return m_ui.user_No; }
  // The id of the new 100 ms one-shot timer on "NC" (0 without one).
  uint32_t start_session_timer(uint32_t tag);
  int session_attach_request(MC_Session* session);
  int session_detach_request(MC_Session* session);
  void session_request_stub(const void*) {}
  void handle_net_call(const void*) {}
  int init_aux_session_link(uint32_t session_id, void* first, void* second);
  int uninit_aux_session_link(uint32_t session_id);
  int data_recv_package(const uint8_t* bytes, uint32_t length);
  int data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity);

  // ---- views ----
  uint32_t get_site_id() const { return m_site_id; }
  uint32_t get_conf_id() const { return m_conf_id; }
  uint32_t get_state() const { return m_state; }
  IMCC_Domain_Handle get_domain_handle() const { return m_domain_h; }
  IMCC_User_Handle get_user_handle() const { return m_user_h; }
  // A user of its own through which the conference's sends go.
  void set_user_handle(IMCC_User_Handle user) { m_user_h = user; }
  void set_msp_destination(uint32_t dest) { m_msp_dest = dest; }
  void set_server_time_destination(uint32_t dest) { m_server_time_dest = dest; }
  uint32_t get_msp_destination() const { return m_msp_dest; }
  uint32_t get_server_time_destination() const { return m_server_time_dest; }
  void set_my_user_No(uint32_t user_No) { m_ui.user_No = user_No; }
  const char* get_server_addr() const { return m_server_addr; }
  const char* get_sbc_addr() const { return m_sbc_addr; }
  const char* get_site_url() const { return m_site_url; }
  const char* get_conf_title() const { return m_conf_title; }
  uint8_t get_item_count() const { return m_item_count; }
  const MC_Conf_Item& get_item(uint32_t index) const { return m_items[index % MC_CONF_ITEM_COUNT]; }
  uint32_t get_session_timer_id() const { return m_session_timer_id; }
  uint32_t get_join_tick() const { return m_join_tick; }
  uint64_t get_session_user_No() const { return m_sess_user_No; }
  const MC_User_Info& user_info() const { return m_ui; }

 protected:
  ~MC_Conference() override;

 private:
  int enter(const MC_Join_Args& args, bool is_join);
  void log_join_record(const MC_Join_Args& args, bool is_join);
  void store_user_info(const MC_Join_Args& args);
  void add_join_items(const MC_Join_Args& args);
  void add_item(const char* name, const void* value, uint32_t length);
  void track(const char* step, uint32_t value, bool as_signed);
  void cleanup();
  void free_items();

  uint32_t m_site_id = 0;
  char m_site_url[MC_CONF_TEXT_SIZE] = {};
  char m_conf_title[MC_CONF_TEXT_SIZE] = {};
  uint32_t m_conf_id = 0;
  IMCC_Domain_Handle m_domain_h = nullptr;
  IMCC_User_Handle m_user_h = nullptr;
  uint32_t m_state = _STATE_IDLE;
  char m_server_addr[MC_CONF_ADDR_SIZE] = {};
  char m_sbc_addr[MC_CONF_ADDR_SIZE] = {};
  char m_local_ip[MC_CONF_ADDR_SIZE] = {};
  MC_Conf_Item m_items[MC_CONF_ITEM_COUNT] = {};
  uint8_t m_item_count = 0;
  MC_User_Info m_ui = {};
  uint32_t m_msp_dest = 0;
  uint32_t m_server_time_dest = 0;
  uint32_t m_session_timer_id = 0;
  uint32_t m_join_tick = 0;
  uint64_t m_sess_user_No = 0;
  char m_time_stamp[32] = {};
  uint8_t m_device_type = 0;
  uint8_t m_os_type = 0;
  uint8_t m_net_link_type = 0;
};

#endif  // DATACONF_MCS_MC_CONFERENCE_H

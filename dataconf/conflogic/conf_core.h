// What the conference logic and its user manager ask of the conference on
// the multipoint core: the conference's own requests (join, initialise,
// leave, destroy, server time, user messages, session data, the aux-session
// link and the packet hand-offs) and the logic's additions (sink binding,
// event-track reports, messages to users, component attachment).
//
// The conference on the core implements it over the core's conference
// object; the logic holds it through this interface so that it can be
// driven and checked without a core (tests install a recording one through
// set_conf_core_factory). Every call but the packet hand-offs runs on
// "MAIN"; the conference is reference counted and destroy_conference drops
// the logic's reference.
#ifndef DATACONF_CONFLOGIC_CONF_CORE_H
#define DATACONF_CONFLOGIC_CONF_CORE_H

#include <cstdint>
#include <ctime>

class MC_Conference;
class IConfLogicSink;
class CClassConfMgr;

// The newest share-token value: parameter object id, length and bytes.
struct ShareTokenRecord {
  uint32_t obj_id;
  uint32_t data_len;
  uint8_t* data;
};

// The join and session-initialisation arguments, in the order the core
// takes them.
struct ConfJoinArgs {
  uint32_t site_id;
  const char* site_url;
  uint32_t conf_id;
  const char* conf_title;
  const char* user_name;
  uint32_t user_log_id;
  const char* user_log_uri;
  uint32_t capability;
  uint8_t be_public;
  const char* local_ip;
  char* svr_addr;  // the core may cut it at its first delimiter
  const uint8_t* user_info;
  uint16_t user_info_len;
  const char* unread_text;  // not read by the core
  const char* htfg;         // the flag text, or null
  const struct tm* local_time;
  const char* login_id;
  uint8_t user_m;
  uint8_t user_t;
  const char* sbc_addr;  // the second server address, or null
};

class IConfCore {
 public:
  virtual ~IConfCore() = default;
  // The core's conference object components attach to (null when none).
  virtual MC_Conference* as_conference() = 0;

  virtual int join_request(const ConfJoinArgs& args) = 0;
  virtual int init_conference(const ConfJoinArgs& args) = 0;
  virtual int leave_request() = 0;
  // Ends the conference for the logic: drops the logic's reference.
  virtual int destroy_conference() = 0;
  virtual int server_time_request() = 0;
  virtual int user_message_send_request(uint32_t dest_node_id, uint8_t msg_type, uint32_t length,
                                        const uint8_t* data) = 0;
  virtual int update_session_data(uint32_t channel_id, uint32_t session_id, uint64_t user_no,
                                  const char* server_ip, const char* udp_port) = 0;
  virtual uint32_t get_my_user_No() = 0;
  virtual int init_aux_session_link(uint32_t session_id, const char* server_ip, const char* udp_port) = 0;
  virtual int uninit_aux_session_link(uint32_t session_id) = 0;
  virtual int data_recv_package(const uint8_t* bytes, uint32_t length) = 0;
  virtual int data_add_t120_header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) = 0;

  // Stores the sink; the first call also creates the event tracker.
  virtual void bind_conf_event(IConfLogicSink* sink) = 0;
  // After each join request: keep the login id, record "Join Conf Req",
  // tell the sink the login id.
  virtual void report_join(uint32_t conf_id, const char* conf_title, uint32_t user_id, const char* login_id,
                           const char* server_addr, uint32_t user_m, uint32_t user_t) = 0;
  virtual void report_leave() = 0;
  virtual void report_errors() = 0;
  virtual void InitControllerCostTime(uint32_t milliseconds) = 0;
  virtual void TrackCallMsgException(uint32_t msg_type, uint32_t result) = 0;
  // Attaches every loaded component under `node_id`.
  virtual void SetDataNodeID(uint32_t node_id) = 0;
  // Offers a component the waiting session of its type, when there is one.
  virtual void component_session_ind(uint8_t session_type, void* component_record) = 0;
  virtual bool is_session_ready(uint8_t session_type) = 0;
  virtual uint32_t send_message_to_user(uint32_t node_id, uint32_t kind) = 0;
  virtual uint32_t send_message_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data,
                                        uint32_t length) = 0;
  virtual void get_new_share_token_info(ShareTokenRecord** out, int need_wait) = 0;
  // Publishes a conference parameter under the conference's own registry
  // key (nothing without that key).
  virtual void update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) = 0;
};

// The conference the logic creates at Initialize: the core's conference for
// this logic, or null when it cannot be created.
IConfCore* CreateImccConf(CClassConfMgr* logic);
typedef IConfCore* (*ConfCoreFactory)(CClassConfMgr* logic);
// Replaces CreateImccConf's answer (tests); null restores it. Set while no
// logic initialises.
void set_conf_core_factory(ConfCoreFactory factory);

#endif  // DATACONF_CONFLOGIC_CONF_CORE_H

// The conference logic's two interfaces: IConfLogic, which a conference
// proxy drives (initialise, join or open a session, leave, pass packets
// through, load components, publish parameters), and IConfLogicSink, through
// which the logic and its companions report back to the proxy.
//
// Threads: every IConfLogic call runs on "MAIN" except DataRecvPackage and
// DataAddT120Header, which the media layer's packet threads call while the
// conference exists. Sink calls arrive on "MAIN", except
// on_conf_aux_data_send_ind ("RQMX") and on_conf_data_recv_decrypt_ind (the
// thread that handed the received packet in).
#ifndef DATACONF_CONFLOGIC_CONF_LOGIC_H
#define DATACONF_CONFLOGIC_CONF_LOGIC_H

#include <cstdint>

#include "dataconf/component_contract.h"
#include "dataconf/conflogic/wuj_conf_info.h"
#include "dataconf/mcs/mc_imcc.h"

class IConfVisitor;

// The initialisation record given to Initialize: OS type, device type,
// trace path (text at 11), conference mode byte at 536.
struct ConfLogicInitRecord {
  uint32_t os_type;      // 0
  uint32_t dev_type;     // 4
  uint8_t pad_8[3];      // 8
  char trace_path[256];  // 11
  uint8_t pad_267[269];  // 267
  uint8_t conf_mode;     // 536
  uint8_t pad_537[7];
};
static_assert(sizeof(ConfLogicInitRecord) == 544, "initialisation record layout");

class IConfLogicSink {
 public:
  virtual ~IConfLogicSink() = default;
  virtual void on_update_conf_parameter(const char* name, const uint8_t* data, uint16_t length) = 0;
  virtual void on_conf_ms_version_ind(uint32_t major, uint32_t sub, uint32_t build_time,
                                      uint32_t reserve) = 0;
  virtual void on_conf_token_msg(const uint8_t* data, uint32_t length) = 0;
  virtual void on_conf_restart_share(uint64_t tag) = 0;
  virtual void on_conf_track_ind(uint16_t event_id, const char* text) = 0;
  virtual void on_conf_track_type_ind(uint32_t category, const char* text) = 0;
  virtual void on_conf_share_tokenid(const char* token_id) = 0;
  virtual void on_conf_user_loginid(const char* login_id) = 0;
  // "RQMX": the core has a packet to send.
  virtual void on_conf_aux_data_send_ind(IMCC_Send_Record* record) = 0;
  // The receiving thread: the sink writes the decrypt result (and may lower
  // the length) into the record.
  virtual void on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record* record) = 0;
  virtual void on_conf_value_ind(uint32_t value) = 0;
};

class IConfLogic {
 public:
  virtual ~IConfLogic() = default;
  virtual uint32_t Initialize(uint32_t options, const ConfLogicInitRecord* record) = 0;
  virtual uint32_t UnInitialize() = 0;
  virtual uint32_t StartConference(const WujConfInfo* info, const char* text) = 0;
  virtual void RunNodeHeartbeat() = 0;
  virtual uint32_t leave_conference() = 0;
  virtual uint32_t InitSession(const WujConfInfo* info) = 0;
  virtual uint32_t UnInitSession() = 0;
  virtual uint32_t init_aux_session_link() = 0;
  virtual uint32_t uninit_aux_session_link() = 0;
  virtual uint32_t DataRecvPackage(const uint8_t* bytes, uint32_t length) = 0;
  virtual uint32_t DataAddT120Header(int keep_alive, uint8_t* buffer, uint32_t* length,
                                     uint32_t capacity) = 0;
  virtual void set_conf_param(const WujConfInfo* info) = 0;
  virtual uint32_t join_conference(const WujConfInfo* info) = 0;
  virtual uint32_t init_session(const WujConfInfo* info) = 0;
  virtual uint32_t load_conf_compoent(uint32_t flags) = 0;
  virtual uint32_t load_the_compoent(uint32_t com_id) = 0;
  virtual uint32_t unload_the_compoent(uint32_t com_id) = 0;
  virtual uint32_t GetComponent(uint32_t com_id, void** out) = 0;
  virtual IConfVisitor* GetConfUserData() = 0;
  virtual void reg_conference_event(IConfLogicSink* sink) = 0;
  virtual void get_server_time() = 0;
  virtual void update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) = 0;
  virtual void ComReadyNotify(ICOM_Base* component) = 0;
  virtual void onSetMsVersion(uint32_t major, uint32_t sub, uint32_t build_time, uint32_t reserve) = 0;
  virtual void SetMaxBitRate(uint32_t bit_rate) = 0;
  virtual void InitControllerCostTime(uint32_t milliseconds) = 0;
  virtual void TrackCallMsgException(uint32_t msg_type, uint32_t result) = 0;
};

// A new conference logic, or null (logged) when memory is short. The caller
// deletes it after UnInitialize.
IConfLogic* CreateConfLogic();

#endif  // DATACONF_CONFLOGIC_CONF_LOGIC_H

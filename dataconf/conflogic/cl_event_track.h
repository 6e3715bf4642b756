// The conference's event tracker: turns joins, leaves, share-token events,
// stored error messages and controller timings into event-track records
// (quoted, comma-separated fields wrapped as "[...]", event ids 23001 to
// 23017) and hands them to the proxy through the logic's sink. Personal
// values (the token id) reach records only masked. "MAIN" only.
#ifndef DATACONF_CONFLOGIC_CL_EVENT_TRACK_H
#define DATACONF_CONFLOGIC_CL_EVENT_TRACK_H

#include <cstdint>

class IConfLogicSink;

constexpr uint32_t CL_TRACK_FIRST_ID = 23001;
constexpr uint32_t CL_TRACK_TEXT_BYTES = 2048;
constexpr uint32_t CL_TRACK_ID_TEXT_BYTES = 128;

enum CL_Track_Index : uint32_t {
  CL_TRACK_JOIN_REQ = 0,
  CL_TRACK_JOIN_CFM = 1,
  CL_TRACK_LEAVE = 2,
  CL_TRACK_TOKEN = 3,
  CL_TRACK_TOKEN_CFM = 4,
  CL_TRACK_ERROR_MSG = 5,
  CL_TRACK_CTRL_CONNECT = 6,
  CL_TRACK_MSP_CONNECT = 7,
  CL_TRACK_TOKEN_IND = 8,
  CL_TRACK_TOKEN_RELEASE = 9,
  CL_TRACK_RTN_INFO = 12,
  CL_TRACK_THREAD_COST = 15,
  CL_TRACK_CALL_MSG_EXCEPT = 16,
  CL_TRACK_COUNT = 17,
};

// The name of event `id` (23001..23017), or null.
const char* cl_track_event_name(uint32_t id);
// The category handed to on_conf_track_type_ind (0 outside 23001..23010).
uint32_t cl_track_event_category(uint32_t id);

class CClEventTrack {
 public:
  explicit CClEventTrack(IConfLogicSink* sink);
  virtual ~CClEventTrack();
  CClEventTrack(const CClEventTrack&) = delete;
  CClEventTrack& operator=(const CClEventTrack&) = delete;

  void set_login_id(const char* text);
  void set_token_id(const char* text);
  void JoinReq(uint32_t conf_id, const char* conf_title, uint32_t user_id, const char* server_addr,
               uint32_t user_m, uint32_t user_t);
  void NotifyLeave();
  void TokenEvent(uint32_t result, uint32_t token_type, uint32_t node_id, uint32_t own_node_id,
                  uint32_t source_node_id, uint32_t msg_type);
  void ErrorMsg();
  void InitControllerCostTime(uint32_t milliseconds);
  void TrackCallMsgException(uint32_t msg_type, uint32_t result);
  // Wraps `text` as "[text]", logs it (except 23013) and delivers it.
  void NotifyToApp(uint32_t event_id, const char* text);

 private:
  struct JoinRecord {
    uint32_t event_index;
    uint32_t conf_id;
    uint32_t user_id;
    const char* server_addr;
    uint32_t user_m;
    uint32_t user_t;
    const char* build_time;
    const char* unfilled;
    const char* platform;
    uint32_t cpu_level;
    uint32_t physical_cpus;
    uint32_t logical_cpus;
    const char* cpu_brand;
    const char* machine;
  };
  struct TokenRecord {
    uint32_t event_index, result, token_type, node_id, source_node_id, own_node_id, msg_type, direction,
        elapsed_ms;
  };
  struct ErrorRecord {
    uint32_t event_index;
    uint32_t flag;
    char text[CL_TRACK_TEXT_BYTES];
  };
  void Clear();
  // Formats `format` into a zero-filled record text and delivers it.
  void Report(uint32_t event_id, const char* format, ...);

  IConfLogicSink* m_sink;
  JoinRecord m_join;
  TokenRecord m_token;
  ErrorRecord m_error;
  uint32_t m_join_tick;
  char m_login_id[CL_TRACK_ID_TEXT_BYTES];
  char m_token_id[CL_TRACK_ID_TEXT_BYTES];
  char m_build_time[128];
};

#endif  // DATACONF_CONFLOGIC_CL_EVENT_TRACK_H

// A recording conference for tests of the conference logic without a core:
// it keeps the join and session arguments it was given (texts and bytes
// copied), answers scripted results, and routes the logic's reports to a
// real event tracker and SetDataNodeID to the logic's component manager,
// as the conference on the core does. Install with FakeConfCoreFactory.
#ifndef DATACONF_TESTING_FAKE_CONF_CORE_H
#define DATACONF_TESTING_FAKE_CONF_CORE_H

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/cl_event_track.h"
#include "dataconf/conflogic/conf_core.h"

namespace dc_testing {

struct RecordedJoin {
  bool init_session = false;
  uint32_t site_id = 0;
  std::string site_url, conf_title, user_name, user_log_uri, svr_addr, login_id;
  bool has_sbc = false, has_htfg = false;
  std::string sbc_addr, htfg;
  uint32_t conf_id = 0, user_log_id = 0, capability = 0;
  uint8_t be_public = 0, user_m = 0, user_t = 0;
  bool has_local_ip = false;
  std::vector<uint8_t> user_info;
  struct tm local_time = {};
};

class FakeConfCore : public IConfCore {
 public:
  explicit FakeConfCore(CClassConfMgr* logic) : m_logic(logic) {}

  // Scripted answers.
  int join_result = 0;
  int leave_result = 0;
  int send_result = 10;
  uint32_t my_user_no = 0;
  // Observations.
  std::vector<RecordedJoin> joins;
  std::vector<std::string> calls;
  std::vector<uint32_t> node_ids;
  uint32_t last_message_node = 0, last_message_kind = 0, last_message_length = 0;
  bool destroyed = false;
  std::unique_ptr<CClEventTrack> track;
  IConfLogicSink* sink = nullptr;

  MC_Conference* as_conference() override { return nullptr; }
  int join_request(const ConfJoinArgs& args) override { return Record(args, false); }
  int init_conference(const ConfJoinArgs& args) override { return Record(args, true); }
  int leave_request() override {
    calls.push_back("leave_request");
    return leave_result;
  }
  int destroy_conference() override {
    calls.push_back("destroy_conference");
    destroyed = true;
    return 0;
  }
  int server_time_request() override { return -1; }
  int user_message_send_request(uint32_t node, uint8_t type, uint32_t length, const uint8_t*) override {
    calls.push_back("user_message_send_request");
    last_message_node = node;
    last_message_kind = type;
    last_message_length = length;
    return send_result;
  }
  int update_session_data(uint32_t channel, uint32_t session, uint64_t, const char*, const char*) override {
    calls.push_back("update_session_data:" + std::to_string(channel) + ":" + std::to_string(session));
    return 0;
  }
  uint32_t get_my_user_No() override { return my_user_no; }
  int init_aux_session_link(uint32_t session, const char* ip, const char* port) override {
    calls.push_back("init_aux_session_link:" + std::to_string(session) + ":" + ip + ":" + port);
    return 0;
  }
  int uninit_aux_session_link(uint32_t session) override {
    calls.push_back("uninit_aux_session_link:" + std::to_string(session));
    return 0;
  }
  int data_recv_package(const uint8_t*, uint32_t length) override { return static_cast<int>(length); }
  int data_add_t120_header(int, uint8_t*, uint32_t* length, uint32_t) override {
    return length != nullptr ? static_cast<int>(*length) : -1;
  }
  void bind_conf_event(IConfLogicSink* new_sink) override {
    sink = new_sink;
    if (!track) track.reset(new CClEventTrack(new_sink));
  }
  void report_join(uint32_t conf_id, const char* title, uint32_t user_id, const char* login_id,
                   const char* server_addr, uint32_t m, uint32_t t) override {
    calls.push_back(std::string("report_join:") + server_addr);
    if (track) {
      track->set_login_id(login_id);
      track->JoinReq(conf_id, title, user_id, server_addr, m, t);
    }
    if (sink != nullptr) sink->on_conf_user_loginid(login_id);
  }
  void report_leave() override {
    calls.push_back("report_leave");
    if (track) track->NotifyLeave();
  }
  void report_errors() override {
    calls.push_back("report_errors");
    if (track) track->ErrorMsg();
  }
  void InitControllerCostTime(uint32_t ms) override {
    if (track) track->InitControllerCostTime(ms);
  }
  void TrackCallMsgException(uint32_t type, uint32_t result) override {
    if (track) track->TrackCallMsgException(type, result);
  }
  void SetDataNodeID(uint32_t node_id) override {
    node_ids.push_back(node_id);
    if (m_logic != nullptr && m_logic->com_mgr() != nullptr) m_logic->com_mgr()->SetDataNodeID(nullptr, node_id);
  }
  void component_session_ind(uint8_t type, void*) override {
    calls.push_back("component_session_ind:" + std::to_string(type));
  }
  bool is_session_ready(uint8_t) override { return false; }
  uint32_t send_message_to_user(uint32_t node, uint32_t kind) override {
    last_message_node = node;
    last_message_kind = kind;
    return static_cast<uint32_t>(send_result);
  }
  uint32_t send_message_to_user(uint32_t node, uint32_t kind, const uint8_t*, uint32_t length) override {
    last_message_node = node;
    last_message_kind = kind;
    last_message_length = length;
    return static_cast<uint32_t>(send_result);
  }
  void get_new_share_token_info(ShareTokenRecord** out, int) override {
    if (out != nullptr) *out = nullptr;
  }
  void update_conf_parameter(const char* name, const uint8_t*, uint32_t) override {
    calls.push_back(std::string("update_conf_parameter:") + name);
  }

 private:
  int Record(const ConfJoinArgs& args, bool init_session) {
    RecordedJoin join;
    join.init_session = init_session;
    join.site_id = args.site_id;
    join.site_url = args.site_url;
    join.conf_id = args.conf_id;
    join.conf_title = args.conf_title;
    join.user_name = args.user_name;
    join.user_log_id = args.user_log_id;
    join.user_log_uri = args.user_log_uri;
    join.capability = args.capability;
    join.be_public = args.be_public;
    join.has_local_ip = args.local_ip != nullptr;
    join.svr_addr = args.svr_addr != nullptr ? args.svr_addr : "";
    join.user_info.assign(args.user_info, args.user_info + args.user_info_len);
    join.has_htfg = args.htfg != nullptr;
    if (join.has_htfg) join.htfg = args.htfg;
    if (args.local_time != nullptr) join.local_time = *args.local_time;
    join.login_id = args.login_id != nullptr ? args.login_id : "";
    join.user_m = args.user_m;
    join.user_t = args.user_t;
    join.has_sbc = args.sbc_addr != nullptr;
    if (join.has_sbc) join.sbc_addr = args.sbc_addr;
    joins.push_back(join);
    calls.push_back(init_session ? "init_conference" : "join_request");
    return join_result;
  }
  CClassConfMgr* m_logic;
};

// Installs a factory that makes FakeConfCore conferences and remembers the
// last one (owned by the test: destroy_conference does not delete it).
class FakeConfCoreFactory {
 public:
  FakeConfCoreFactory() {
    s_current = this;
    set_conf_core_factory(&FakeConfCoreFactory::Create);
  }
  ~FakeConfCoreFactory() {
    set_conf_core_factory(nullptr);
    s_current = nullptr;
  }
  FakeConfCoreFactory(const FakeConfCoreFactory&) = delete;
  FakeConfCoreFactory& operator=(const FakeConfCoreFactory&) = delete;
  bool refuse = false;
  FakeConfCore* last() { return made.empty() ? nullptr : made.back().get(); }
  std::vector<std::unique_ptr<FakeConfCore>> made;

 private:
  static IConfCore* Create(CClassConfMgr* logic) {
    if (s_current == nullptr || s_current->refuse) return nullptr;
    s_current->made.emplace_back(new FakeConfCore(logic));
    return s_current->made.back().get();
  }
  static inline FakeConfCoreFactory* s_current = nullptr;
};

// A sink that records what the logic reports.
class RecordingSink : public IConfLogicSink {
 public:
  struct Track {
    uint32_t id;
    std::string text;
  };
  std::vector<Track> tracks;
  std::vector<Track> typed;
  std::vector<std::string> login_ids;
  std::vector<std::string> token_ids;
  std::vector<std::string> parameters;
  int token_msgs = 0;

  void on_update_conf_parameter(const char* name, const uint8_t*, uint16_t) override { parameters.push_back(name); }
  void on_conf_ms_version_ind(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void on_conf_token_msg(const uint8_t*, uint32_t) override { ++token_msgs; }
  void on_conf_restart_share(uint64_t) override {}
  void on_conf_track_ind(uint16_t id, const char* text) override { tracks.push_back({id, text}); }
  void on_conf_track_type_ind(uint32_t category, const char* text) override { typed.push_back({category, text}); }
  void on_conf_share_tokenid(const char* text) override { token_ids.push_back(text); }
  void on_conf_user_loginid(const char* text) override { login_ids.push_back(text); }
  void on_conf_aux_data_send_ind(IMCC_Send_Record*) override {}
  void on_conf_data_recv_decrypt_ind(IMCC_Decrypt_Record* record) override {
    if (record != nullptr) record->decrypt_result = 0;
  }
  void on_conf_value_ind(uint32_t) override {}
};

}  // namespace dc_testing

#endif  // DATACONF_TESTING_FAKE_CONF_CORE_H

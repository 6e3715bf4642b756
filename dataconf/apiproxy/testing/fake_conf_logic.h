// A recording conference logic for tests of the conference proxy: installed
// as the proxy's logic factory, it records every call it receives (in one
// list shared by the logic, its user manager and visitor), answers scripted
// results and hands out the components and the user table the test set up.
// One FakeLogicScript at a time; the proxy owns and deletes each logic.
#ifndef DATACONF_APIPROXY_TESTING_FAKE_CONF_LOGIC_H
#define DATACONF_APIPROXY_TESTING_FAKE_CONF_LOGIC_H

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/mcs/mc_result.h"

namespace dc_testing {

class FakeLogicScript;

// The user manager as the proxy sees it: a node table and a send recorder.
class FakeConfUsers : public IConfVisitor, public IConfUserData {
 public:
  explicit FakeConfUsers(FakeLogicScript* script) : m_script(script) {}
  uint32_t get_my_user_id() override { return 0; }
  uint32_t get_conf_user_node(uint32_t user_id) override;
  uint32_t get_user_id_by_node(uint32_t node_id) override;
  char* get_conf_user_name(uint32_t, char* buffer64) override { return buffer64; }
  int get_server_time() override { return 0; }
  IConfUserData* get_user_data() override { return this; }
  uint32_t send_message_to_user(uint32_t, uint32_t) override { return 0; }
  uint32_t send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data, uint32_t length) override;
  uint32_t update_user_info(uint32_t, const uint8_t*, uint32_t) override { return 0; }
  void get_new_share_token_info(ShareTokenRecord** out, int need_wait) override;
  void set_host_node_id(uint32_t node_id) override;

 private:
  FakeLogicScript* m_script;
};

class FakeConfLogic : public IConfLogic {
 public:
  explicit FakeConfLogic(FakeLogicScript* script) : m_script(script), m_users(script) {}
  ~FakeConfLogic() override;

  uint32_t Initialize(uint32_t options, const ConfLogicInitRecord*) override { return Note("Initialize", options); }
  // With the script's own_components set, also uninitialises and releases
  // every component, as the conference logic's component manager does at
  // the logic's end (on "MAIN", in the proxy's teardown).
  uint32_t UnInitialize() override;
  uint32_t StartConference(const WujConfInfo*, const char* text) override;
  void RunNodeHeartbeat() override {}
  uint32_t leave_conference() override;
  uint32_t InitSession(const WujConfInfo* info) override;
  uint32_t UnInitSession() override { return Note("UnInitSession", 0); }
  uint32_t init_aux_session_link() override { return 0; }
  uint32_t uninit_aux_session_link() override { return 0; }
  // As the core does with a received PDU: offered to the sink for
  // decryption on the receiving thread when the script asks for it.
  uint32_t DataRecvPackage(const uint8_t* data, uint32_t length) override;
  uint32_t DataAddT120Header(int, uint8_t*, uint32_t* length, uint32_t) override {
    return Note("DataAddT120Header", length != nullptr ? *length : 0);
  }
  void set_conf_param(const WujConfInfo* info) override;
  uint32_t join_conference(const WujConfInfo*) override { return 0; }
  uint32_t init_session(const WujConfInfo*) override { return 0; }
  uint32_t load_conf_compoent(uint32_t flags) override;
  uint32_t load_the_compoent(uint32_t com_id) override;
  uint32_t unload_the_compoent(uint32_t com_id) override;
  uint32_t GetComponent(uint32_t com_id, void** out) override;
  IConfVisitor* GetConfUserData() override { return &m_users; }
  void reg_conference_event(IConfLogicSink* sink) override {
    m_sink = sink;
    Note("reg_conference_event", 0);
  }
  void get_server_time() override { Note("get_server_time", 0); }
  void update_conf_parameter(const char* name, const uint8_t*, uint32_t length) override;
  void ComReadyNotify(ICOM_Base* component) override { Note("ComReadyNotify", component != nullptr ? 1 : 0); }
  void onSetMsVersion(uint32_t, uint32_t, uint32_t, uint32_t) override {}
  void SetMaxBitRate(uint32_t bit_rate) override { Note("SetMaxBitRate", bit_rate); }
  void InitControllerCostTime(uint32_t ms) override { Note("InitControllerCostTime", ms); }
  void TrackCallMsgException(uint32_t msg_type, uint32_t result) override;

  IConfLogicSink* sink() const { return m_sink; }

 private:
  uint32_t Note(const char* op, uint64_t value);
  FakeLogicScript* m_script;
  FakeConfUsers m_users;
  IConfLogicSink* m_sink = nullptr;
};

// What the fake logics answer and what they saw. Calls may arrive from the
// proxy's serving thread while the test thread reads: every list is read
// through the accessors, under the script's lock.
class FakeLogicScript {
 public:
  FakeLogicScript() {
    s_current = this;
    set_conf_proxy_logic_factory(&FakeLogicScript::Create);
  }
  ~FakeLogicScript() {
    set_conf_proxy_logic_factory(nullptr);
    s_current = nullptr;
  }
  FakeLogicScript(const FakeLogicScript&) = delete;
  FakeLogicScript& operator=(const FakeLogicScript&) = delete;

  // Scripted answers (set before the proxy uses them).
  bool refuse_create = false;
  uint32_t start_result = 0;
  uint32_t leave_result = 0;
  uint32_t init_session_result = 0;
  uint32_t load_result = 0;
  uint32_t unload_result = 0;
  uint32_t send_result = 0;
  // DataRecvPackage offers a copy of the packet to the sink's decryption.
  bool decrypt_on_receive = false;
  // Components by id, answered by GetComponent once loaded (load_conf_compoent
  // or load_the_compoent with their bit); unload forgets every one.
  std::map<uint32_t, ICOM_Base*> components;
  // The logic owns the components (real ones, reference counted): its
  // UnInitialize uninitialises and releases them and empties the map.
  bool own_components = false;
  // user id -> node id.
  std::map<uint32_t, uint32_t> user_nodes;
  // The newest share token the visitor answers (null: none).
  ShareTokenRecord* share_token = nullptr;

  // Observations.
  struct Send {
    uint32_t node_id, kind, length;
  };
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_calls;
  }
  std::vector<Send> Sends() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_sends;
  }
  int Count(const std::string& op) const {
    int n = 0;
    for (const std::string& call : Calls()) n += call.compare(0, op.size() + 1, op + ":") == 0 ? 1 : 0;
    return n;
  }
  int created() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_created;
  }
  int destroyed() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_destroyed;
  }
  WujConfInfo last_param() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_last_param;
  }
  std::string last_start_text() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_last_start_text;
  }
  FakeConfLogic* last() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_last;
  }

 private:
  friend class FakeConfLogic;
  friend class FakeConfUsers;
  static IConfLogic* Create() {
    FakeLogicScript* script = s_current;
    if (script == nullptr || script->refuse_create) return nullptr;
    FakeConfLogic* logic = new FakeConfLogic(script);
    std::lock_guard<std::mutex> hold(script->m_mutex);
    script->m_created++;
    script->m_last = logic;
    return logic;
  }
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> hold(m_mutex);
    m_calls.push_back(call);
  }

  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
  std::vector<Send> m_sends;
  int m_created = 0;
  int m_destroyed = 0;
  uint32_t m_loaded = 0;
  WujConfInfo m_last_param = {};
  std::string m_last_start_text;
  FakeConfLogic* m_last = nullptr;
  static inline FakeLogicScript* s_current = nullptr;
};

inline FakeConfLogic::~FakeConfLogic() {
  std::lock_guard<std::mutex> hold(m_script->m_mutex);
  m_script->m_destroyed++;
  m_script->m_calls.push_back("destroyed:0");
  if (m_script->m_last == this) m_script->m_last = nullptr;
}

inline uint32_t FakeConfLogic::Note(const char* op, uint64_t value) {
  m_script->Record(std::string(op) + ":" + std::to_string(value));
  return 0;
}

inline uint32_t FakeConfLogic::StartConference(const WujConfInfo*, const char* text) {
  {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    m_script->m_last_start_text = text != nullptr ? text : "<null>";
  }
  Note("StartConference", 0);
  return m_script->start_result;
}

inline uint32_t FakeConfLogic::DataRecvPackage(const uint8_t* data, uint32_t length) {
  Note("DataRecvPackage", length);
  if (m_script->decrypt_on_receive && m_sink != nullptr && data != nullptr) {
    std::vector<uint8_t> copy(data, data + length);
    uint32_t left = length;
    IMCC_Decrypt_Record record;
    record.data = copy.data();
    record.length = &left;
    record.header_length = 20;
    record.decrypt_result = MC_DECRYPT_NOT_DONE;
    record.m_pkt_type = 6;
    m_sink->on_conf_data_recv_decrypt_ind(&record);
  }
  return 0;
}

inline uint32_t FakeConfLogic::leave_conference() {
  Note("leave_conference", 0);
  return m_script->leave_result;
}

inline uint32_t FakeConfLogic::InitSession(const WujConfInfo* info) {
  Note("InitSession", info != nullptr ? info->channel_id : 0);
  return m_script->init_session_result;
}

inline void FakeConfLogic::set_conf_param(const WujConfInfo* info) {
  if (info != nullptr) {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    m_script->m_last_param = *info;
  }
  Note("set_conf_param", 0);
}

inline uint32_t FakeConfLogic::UnInitialize() {
  if (m_script->own_components) {
    std::map<uint32_t, ICOM_Base*> owned;
    {
      std::lock_guard<std::mutex> hold(m_script->m_mutex);
      owned.swap(m_script->components);
      m_script->m_loaded = 0;
    }
    for (auto& entry : owned) {
      entry.second->UnInitialize();
      entry.second->Release();
    }
  }
  return Note("UnInitialize", 0);
}

inline uint32_t FakeConfLogic::load_conf_compoent(uint32_t flags) {
  Note("load_conf_compoent", flags);
  if (m_script->load_result == 0) {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    m_script->m_loaded |= flags;
  }
  return m_script->load_result;
}

inline uint32_t FakeConfLogic::load_the_compoent(uint32_t com_id) { return load_conf_compoent(com_id); }

inline uint32_t FakeConfLogic::unload_the_compoent(uint32_t com_id) {
  Note("unload_the_compoent", com_id);
  if (m_script->unload_result == 0) {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    m_script->m_loaded &= ~com_id;
  }
  return m_script->unload_result;
}

inline uint32_t FakeConfLogic::GetComponent(uint32_t com_id, void** out) {
  if (out == nullptr) return TC_ERROR_INVALID_PARAM;
  *out = nullptr;
  uint32_t loaded;
  {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    loaded = m_script->m_loaded;
  }
  auto it = m_script->components.find(com_id);
  if ((loaded & com_id) == 0 || it == m_script->components.end()) return TC_ERROR_NULL_POINTER;
  *out = it->second;
  return TC_OK;
}

inline void FakeConfLogic::update_conf_parameter(const char* name, const uint8_t*, uint32_t length) {
  m_script->Record(std::string("update_conf_parameter:") + (name != nullptr ? name : "") + "/" +
                   std::to_string(length));
}

inline void FakeConfLogic::TrackCallMsgException(uint32_t msg_type, uint32_t result) {
  m_script->Record("TrackCallMsgException:" + std::to_string(msg_type) + "/" + std::to_string(result));
}

inline uint32_t FakeConfUsers::get_conf_user_node(uint32_t user_id) {
  auto it = m_script->user_nodes.find(user_id);
  return it != m_script->user_nodes.end() ? it->second : 0;
}

inline uint32_t FakeConfUsers::get_user_id_by_node(uint32_t node_id) {
  for (const auto& entry : m_script->user_nodes) {
    if (entry.second == node_id) return entry.first;
  }
  return 0;
}

inline uint32_t FakeConfUsers::send_data_to_user(uint32_t node_id, uint32_t kind, const uint8_t*,
                                                 uint32_t length) {
  {
    std::lock_guard<std::mutex> hold(m_script->m_mutex);
    m_script->m_sends.push_back({node_id, kind, length});
  }
  return m_script->send_result;
}

inline void FakeConfUsers::get_new_share_token_info(ShareTokenRecord** out, int need_wait) {
  m_script->Record("get_new_share_token_info:" + std::to_string(need_wait));
  if (out != nullptr) *out = m_script->share_token;
}

inline void FakeConfUsers::set_host_node_id(uint32_t node_id) {
  m_script->Record("set_host_node_id:" + std::to_string(node_id));
}

}  // namespace dc_testing

#endif  // DATACONF_APIPROXY_TESTING_FAKE_CONF_LOGIC_H

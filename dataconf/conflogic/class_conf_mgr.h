// The conference logic (IConfLogic): drives one data conference for its
// proxy over the conference on the core (IConfCore), the component manager
// and the user manager, which it owns from Initialize to UnInitialize.
// Status bits and options below; result codes in conf_logic_codes.h.
//
// Threads: everything on "MAIN" except DataRecvPackage and
// DataAddT120Header, which only read the conference pointer; the caller
// must not call them while UnInitialize runs or after it.
#ifndef DATACONF_CONFLOGIC_CLASS_CONF_MGR_H
#define DATACONF_CONFLOGIC_CLASS_CONF_MGR_H

#include <atomic>
#include <cstdint>

#include "dataconf/conflogic/class_com_mgr.h"
#include "dataconf/conflogic/conf_core.h"
#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/conflogic/conf_user_mgr.h"

constexpr uint32_t CONF_STATUS_INIT = 0x01;
constexpr uint32_t CONF_STATUS_JOINED = 0x02;
constexpr uint32_t CONF_STATUS_LEFT = 0x04;
constexpr uint32_t CONF_STATUS_LOADED = 0x10;
constexpr uint32_t CONF_STATUS_LEAVE_CLEARS = 0x26;

constexpr uint32_t CONF_OPTION_STOP_TIMER = 0x2;
constexpr uint32_t CONF_OPTION_KEEP_DLL = 0x10000;
constexpr uint32_t CONF_OPTION_RUDP = 0x800000;

constexpr uint32_t CONF_LOGIN_ID_BYTES = 128;
constexpr uint32_t CONF_USER_DATA_VERSION = 660;
constexpr uint32_t CONF_CAPABILITY_BIT = 0x80000000u;

// Where the login id's five random values come from: the cryptographic
// generator unless a test installs its own (null restores). Answers 0 on
// success.
typedef int (*ConfRandomSource)(uint8_t* buffer, int length);
void set_conf_random_source(ConfRandomSource source);

// Formats the login id of a join into `out` (CONF_LOGIN_ID_BYTES): false
// when the random generator fails (the id is then empty).
bool make_login_id(const WujConfInfo& info, const struct tm& when, char* out);

// Runs one heartbeat of the node controller's engine, when it exists.
void conf_node_heartbeat();

class CClassConfMgr : public IConfLogic {
 public:
  CClassConfMgr();
  ~CClassConfMgr() override;
  CClassConfMgr(const CClassConfMgr&) = delete;
  CClassConfMgr& operator=(const CClassConfMgr&) = delete;

  uint32_t Initialize(uint32_t options, const ConfLogicInitRecord* record) override;
  uint32_t UnInitialize() override;
  uint32_t StartConference(const WujConfInfo* info, const char* text) override;
  void RunNodeHeartbeat() override;
  uint32_t leave_conference() override;
  uint32_t InitSession(const WujConfInfo* info) override;
  uint32_t UnInitSession() override;
  uint32_t init_aux_session_link() override;
  uint32_t uninit_aux_session_link() override;
  uint32_t DataRecvPackage(const uint8_t* bytes, uint32_t length) override;
  uint32_t DataAddT120Header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) override;
  void set_conf_param(const WujConfInfo* info) override;
  uint32_t join_conference(const WujConfInfo* info) override;
  uint32_t init_session(const WujConfInfo* info) override;
  uint32_t load_conf_compoent(uint32_t flags) override;
  uint32_t load_the_compoent(uint32_t com_id) override;
  uint32_t unload_the_compoent(uint32_t com_id) override;
  uint32_t GetComponent(uint32_t com_id, void** out) override;
  IConfVisitor* GetConfUserData() override;
  void reg_conference_event(IConfLogicSink* sink) override;
  void get_server_time() override;
  void update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) override;
  void ComReadyNotify(ICOM_Base* component) override;
  void onSetMsVersion(uint32_t major, uint32_t sub, uint32_t build_time, uint32_t reserve) override;
  void SetMaxBitRate(uint32_t bit_rate) override;
  void InitControllerCostTime(uint32_t milliseconds) override;
  void TrackCallMsgException(uint32_t msg_type, uint32_t result) override;

  uint32_t status() const { return m_conf_status; }
  uint32_t options() const { return m_conf_options; }
  CClassComMgr* com_mgr() { return m_classcom_mgr; }
  CConfUserMgr* user_mgr() { return m_pc_user; }
  IConfCore* conference() { return m_pConference.load(); }
  const ComInitParam& own_init_param() const { return m_own_init; }
  const WujConfInfo& conf_info() const { return m_conf_info; }

 private:
  enum class JoinKind { kJoin, kInitSession };
  uint32_t Join(const WujConfInfo* info, JoinKind kind);
  // The checks before a join or session; TC_OK to go on.
  uint32_t CheckJoinState(JoinKind kind);
  void BuildJoinArchive(const WujConfInfo& info, uint8_t** bytes, uint32_t* length);
  uint32_t filter_readly_session_coms(uint32_t* flags);
  uint32_t free_dll_flag() const { return (m_conf_options & CONF_OPTION_KEEP_DLL) != 0 ? 0 : 1; }
  void stop_heartbeat() {}

  uint32_t m_conf_options = 0;
  uint32_t m_conf_status = 0;
  CConfUserMgr* m_pc_user = nullptr;
  CClassComMgr* m_classcom_mgr = nullptr;
  std::atomic<IConfCore*> m_pConference{nullptr};
  ComInitParam m_own_init;
  WujConfInfo m_conf_info;
};

#endif  // DATACONF_CONFLOGIC_CLASS_CONF_MGR_H

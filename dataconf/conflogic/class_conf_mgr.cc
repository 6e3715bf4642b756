/*
 * Steers one conference through its life: initialise, join or open a session, load components,
 * leave and uninitialise. It delegates to three objects made in Initialize: the component manager,
 * the conference core and the user manager. The bits of m_conf_status decide which calls are
 * accepted, and UnInitialize destroys the three objects again. Settings arrive from several calls,
 * gather in m_own_init and m_conf_info, and are merged by set_conf_param into the record the
 * components get. Joining and opening a session share one routine, Join, which differs only in its
 * checks and in what it reports afterwards.
 */
#include "dataconf/conflogic/class_conf_mgr.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include <openssl/rand.h>

#include "dataconf/conflogic/conf_logic_codes.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/muf_archive.h"

namespace {

// RAND_priv_bytes returns 1 on success; this maps it to the 0 for success that RandomU32 expects
// from a source.
int CryptoRandom(uint8_t* buffer, int length) { return RAND_priv_bytes(buffer, length) == 1 ? 0 : -1; }

// Null means CryptoRandom. The pointer is atomic, so it can be replaced while another thread draws
// numbers.
std::atomic<ConfRandomSource> g_random_source{nullptr};

bool RandomU32(uint32_t* value) {
  // Loaded once, so the null test and the call use the same source even if it is replaced in
  // between.
  ConfRandomSource source = g_random_source.load();
  if (source == nullptr) source = CryptoRandom;
  return source(reinterpret_cast<uint8_t*>(value), 4) == 0;
}

// Copies a text field of `size` bytes into `out` of `out_size` bytes, read
// within the field and always terminated.
void CopyField(const char* field, size_t size, char* out, size_t out_size) {
  // strnlen stops at the field's end when the field has no terminator. out_size must be at least
  // 1, since out_size - 1 is computed below.
  size_t length = strnlen(field, size);
  // A longer text is cut to leave room for the terminator: 31 characters for a 32-byte buffer.
  if (length > out_size - 1) length = out_size - 1;
  memcpy(out, field, length);
  out[length] = '\0';
}

}  // namespace

// Passing null brings back the default source.
void set_conf_random_source(ConfRandomSource source) { g_random_source.store(source); }

// Builds "+", a random number, the time, then conf_id, userid, M and T with further random numbers
// between them. `out` must hold CONF_LOGIN_ID_BYTES. It is emptied first, so a failing random
// source leaves an empty string and false, not a partly random id.
bool make_login_id(const WujConfInfo& info, const struct tm& when, char* out) {
  uint32_t random[5] = {};
  out[0] = '\0';
  for (uint32_t& value : random) {
    if (!RandomU32(&value)) return false;
  }
  // tm_mon counts from 0 and tm_year from 1900, hence the additions; a tm_yday of 5 prints as 005.
  // The %u fields have no fixed width, so the id cannot be split back into its parts by position.
  snprintf(out, CONF_LOGIN_ID_BYTES, "+%u%04d%02d%02d%02d%02d%02d%03d%01d%01d%u%u%u%u%u%u%u%u", random[0],
           when.tm_year + 1900, when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, when.tm_yday,
           when.tm_wday, when.tm_isdst, random[1], info.conf_id, random[2], info.userid, random[3], info.M, info.T,
           random[4]);
  return true;
}

// Returns null when the allocation fails. The new object still needs Initialize before it can
// join.
IConfLogic* CreateConfLogic() {
  CClassConfMgr* logic = new (std::nothrow) CClassConfMgr();
  if (logic == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "pConfMgr new fail";
  return logic;
}

CClassConfMgr::CClassConfMgr() {
  memset(&m_own_init, 0, sizeof(m_own_init));
  memset(&m_conf_info, 0, sizeof(m_conf_info));
}

// Deletes none of the helper objects; UnInitialize does that and has to run before.
CClassConfMgr::~CClassConfMgr() { MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::~CClassConfMgr()"; }

// Creates only the helpers that do not exist yet. A helper that cannot be created is logged and
// the call still returns TC_OK; CheckJoinState then answers a join with TC_ERROR_NULL_POINTER.
uint32_t CClassConfMgr::Initialize(uint32_t options, const ConfLogicInitRecord* record) {
  if (record == nullptr) return TC_ERROR_INVALID_PARAM;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::Initialize()... os_type=" << record->os_type
                      << ", dev_type=" << record->dev_type
                      << ", conf_mode=" << static_cast<unsigned>(record->conf_mode);
  // Checked before anything is stored, so a repeated call leaves the first settings untouched.
  if ((m_conf_status & CONF_STATUS_INIT) != 0) return TC_CONF_ERROR_REPEAT_INIT;
  m_own_init.os_type = record->os_type;
  m_own_init.dev_type = record->dev_type;
  memset(m_own_init.trace_path, 0, sizeof(m_own_init.trace_path));
  CopyField(record->trace_path, sizeof(record->trace_path), m_own_init.trace_path, sizeof(m_own_init.trace_path));
  m_conf_options = options;
  if (m_classcom_mgr == nullptr) {
    m_classcom_mgr = new (std::nothrow) CClassComMgr();
    if (m_classcom_mgr == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_classcom_mgr is null.";
  }
  if (m_pConference.load() == nullptr) {
    // The core must exist before the user manager below, whose constructor takes the core's
    // pointer.
    m_pConference.store(CreateImccConf(this));
    if (m_pConference.load() == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_pConference is null.";
  }
  if (m_pc_user == nullptr) {
    m_pc_user = new (std::nothrow) CConfUserMgr(m_pConference.load());
    if (m_pc_user == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_pc_user is null.";
  }
  m_conf_status |= CONF_STATUS_INIT;
  return TC_OK;
}

// Tears down in a fixed order: heartbeat, components, component manager, core, user manager. It
// can be called again, since each pointer is null afterwards and is tested or deleted as null.
uint32_t CClassConfMgr::UnInitialize() {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::UnInitialize()... enter! ";
  if ((m_conf_options & CONF_OPTION_STOP_TIMER) != 0) stop_heartbeat();
  if (m_classcom_mgr != nullptr) {
    // The first pass only uninitialises; the second releases and deletes the records. Both must
    // come before the manager is deleted, because its destructor frees no records.
    if (m_classcom_mgr->UnLoadConfComponent(COM_UNLOAD_UNINIT_ONLY, free_dll_flag()) == 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::UnInitialize()... m_classcom_mgr->UnLoadConfComponent(TRUE) failed!";
    }
    if (m_classcom_mgr->UnLoadConfComponent(COM_UNLOAD_RELEASE, free_dll_flag()) != 0) {
      m_conf_status &= ~CONF_STATUS_LOADED;
    } else {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_classcom_mgr->UnLoadConfComponent()... failed!";
    }
    delete m_classcom_mgr;
    m_classcom_mgr = nullptr;
  }
  // The pointer is cleared before the core is destroyed, so a load made after this point gets
  // null.
  IConfCore* conference = m_pConference.exchange(nullptr);
  if (conference != nullptr) conference->destroy_conference();
  delete m_pc_user;
  m_pc_user = nullptr;
  // With this bit gone, Initialize is accepted again.
  m_conf_status &= ~CONF_STATUS_INIT;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::UnInitialize()... out! ";
  return TC_OK;
}

// With a non-null text the settings are only stored and no join is sent; the text itself is not
// read.
uint32_t CClassConfMgr::StartConference(const WujConfInfo* info, const char* text) {
  set_conf_param(info);
  if (text != nullptr) return TC_OK;
  return join_conference(info);
}

void CClassConfMgr::RunNodeHeartbeat() { conf_node_heartbeat(); }

// Keeps a copy of the conference information and rebuilds the components' init record from it. The
// copy is shallow: user_info still points to the caller's bytes.
void CClassConfMgr::set_conf_param(const WujConfInfo* info) {
  if (info == nullptr) return;
  memcpy(&m_conf_info, info, sizeof(m_conf_info));
  // The text fields come from the caller and are terminated before they are used as strings.
  wuj_conf_info_terminate(&m_conf_info);
  if (m_classcom_mgr == nullptr) return;
  // Zeroed so that a field not set below, such as ms_version, is 0 in this temporary record.
  ComInitParam param;
  memset(&param, 0, sizeof(param));
  param.os_type = m_own_init.os_type;
  // The device type comes from the conference information, while the join archive sends the one
  // given to Initialize.
  param.dev_type = m_conf_info.devType;
  param.user_type = m_conf_info.user_type;
  param.option_byte = m_conf_info.option_byte;
  memcpy(param.trace_path, m_own_init.trace_path, sizeof(param.trace_path));
  // Holds the last SetMaxBitRate value, so that call has to come before this one to count.
  param.data_bit_rate = m_own_init.data_bit_rate;
  param.user_id = m_conf_info.userid;
  param.cooperate_detect = m_conf_info.cooperate_detect;
  param.korvix_annotation_method = m_conf_info.korvix_annotation_method;
  param.korvix_render_method = m_conf_info.korvix_render_method;
  param.screen_share_method = m_conf_info.screen_share_method;
  param.custom_cpu_level = static_cast<uint32_t>(m_conf_info.customCpuLevel);
  param.custom_h264 = m_conf_info.customH264;
  param.h264_cpu_level = static_cast<uint32_t>(m_conf_info.h264CpuLevel);
  param.h264_flag = m_conf_info.h264Flag;
  param.mag_flag = m_conf_info.magFlag;
  param.win_client_type = static_cast<uint32_t>(m_conf_info.winClientType);
  param.session_id = m_conf_info.sessionId;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "[user_data_cap] CClassConfMgr::set_conf_param...dwDataBitRate = "
                      << param.data_bit_rate << ", cooperateDetect = " << param.cooperate_detect
                      << ", korvix_annotation_method = " << param.korvix_annotation_method
                      << ", korvix_render_method = " << param.korvix_render_method
                      << ", screen_share_method = " << param.screen_share_method
                      << ", customCpuLevel = " << param.custom_cpu_level << ", customH264 = " << param.custom_h264
                      << ", h264CpuLevel = " << param.h264_cpu_level << ", h264Flag = " << param.h264_flag
                      << ", magFlag = " << param.mag_flag << ", winClientType: " << param.win_client_type
                      << ", sessionId: " << param.session_id << ", devType: " << param.dev_type << ", dpiX: " << 0
                      << ", dpiY: " << 0;
  m_classcom_mgr->SetComInitParam(&param);
  // A loaded component has already had its Initialize, so the new record does not reach it from
  // here. Screen share alone is handed the new session id directly.
  ComRecord* screen = m_classcom_mgr->find(IID_COMPONENT_AS);
  if (screen != nullptr && screen->com_int != nullptr) screen->com_int->SetSessionId(m_conf_info.sessionId);
}

// The order of tests decides the code returned: after UnInitialize the helpers are null, so the
// answer is TC_ERROR_NULL_POINTER and not TC_CONF_ERROR_NO_INIT. For a join, only the null case is
// logged.
uint32_t CClassConfMgr::CheckJoinState(JoinKind kind) {
  bool join = kind == JoinKind::kJoin;
  if (m_pc_user == nullptr || m_pConference.load() == nullptr || m_classcom_mgr == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]"
                         << (join ? "CClassConfMgr::JoinConf()... NULL Point." : "CClassConfMgr::init_session... NULL Point.");
    return TC_ERROR_NULL_POINTER;
  }
  if ((m_conf_status & CONF_STATUS_JOINED) != 0) {
    if (!join) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::init_session... TC_CONF_ERROR_REPEAT_JOIN.";
    return TC_CONF_ERROR_REPEAT_JOIN;
  }
  if ((m_conf_status & CONF_STATUS_INIT) == 0) {
    if (!join) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::init_session... TC_CONF_ERROR_NO_INIT.";
    return TC_CONF_ERROR_NO_INIT;
  }
  return TC_OK;
}

// The order of the writes is the format the receiver reads: os type, device type, 0, version,
// length, then the user bytes. On success the caller owns *bytes and frees it with delete[].
void CClassConfMgr::BuildJoinArchive(const WujConfInfo& info, uint8_t** bytes, uint32_t* length) {
  CMufArchive archive(nullptr, 0, MUF_ARCHIVE_GROW_STEP);
  // The user information is read within its stated length only; a length
  // without bytes is sent as no information.
  uint32_t info_len = info.user_info != nullptr ? info.user_info_len : 0;
  archive.WriteInt32(static_cast<int32_t>(m_own_init.os_type));
  archive.WriteInt32(static_cast<int32_t>(m_own_init.dev_type));
  archive.WriteInt32(0);
  archive.WriteUInt32(CONF_USER_DATA_VERSION);
  archive.WriteUInt32(info_len);
  if (info_len != 0) archive.Write(info.user_info, info_len);
  *length = archive.GetLength();
  *bytes = new (std::nothrow) uint8_t[*length];
  // Without memory the result is null with length 0, so the pair stays consistent for the caller.
  if (*bytes == nullptr) {
    *length = 0;
    return;
  }
  // The archive frees or keeps its own buffer when it goes out of scope, so the bytes are copied
  // out for the caller.
  memcpy(*bytes, archive.m_pData, *length);
}

uint32_t CClassConfMgr::join_conference(const WujConfInfo* info) {
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Join][Step][1/9][begin to join conference][ConfStatus:" << m_conf_status
                      << "]";
  return Join(info, JoinKind::kJoin);
}

uint32_t CClassConfMgr::init_session(const WujConfInfo* info) {
  MC_LOG(MC_LOG_INFO) << "[O]" << "CClassConfMgr::init_session confStatus:" << m_conf_status;
  return Join(info, JoinKind::kInitSession);
}

// Runs in this order: state checks, a private copy of the information, validation, request,
// report. A join needs a server address, a site id and a conference id; opening a session does
// without these checks. The result of the core's call is returned as it is.
uint32_t CClassConfMgr::Join(const WujConfInfo* info, JoinKind kind) {
  bool join = kind == JoinKind::kJoin;
  uint32_t state = CheckJoinState(kind);
  if (state != TC_OK) return state;
  if (info == nullptr) return TC_ERROR_INVALID_PARAM;
  WujConfInfo copy;
  // The copy can be terminated without writing to the caller's record, and the pointers put into
  // args below refer to it.
  memcpy(&copy, info, sizeof(copy));
  wuj_conf_info_terminate(&copy);
  if (join && copy.ms_server_ip[0] == '\0') {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::join_conference(), (strlen(info.ms_server_ip) == 0)";
    return TC_CONF_ERROR_BAD_JOIN_INFO;
  }
  struct tm when;
  memset(&when, 0, sizeof(when));
  // A join_time of 0 means now. The time is broken down as UTC.
  time_t seconds = copy.join_time != 0 ? static_cast<time_t>(copy.join_time) : time(nullptr);
  // gmtime_r fails when the year does not fit; the zeroed time then prints in the login id as
  // 19000100000000.
  if (gmtime_r(&seconds, &when) == nullptr) memset(&when, 0, sizeof(when));
  // A userid of 0 is replaced by the current time in seconds. The substitute goes to the user
  // manager and the core; the login id is still built from copy.userid and shows 0.
  uint32_t user_id = copy.userid != 0 ? copy.userid : static_cast<uint32_t>(time(nullptr));
  m_pc_user->set_user_id(user_id);
  // Stays 0 when the site text is empty, which a join rejects below and a session start lets pass.
  uint32_t site_id = 0;
  if (copy.site_id[0] != '\0') pack_site_id(copy.site_id, &site_id);
  if (join && (site_id == 0 || copy.conf_id == 0)) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::join_conference nSiteID = " << site_id
                         << ", nConfID = " << copy.conf_id;
    return TC_CONF_ERROR_BAD_JOIN_INFO;
  }
  char unread_text[32];
  char server_ip[128];
  char flag_text[32];
  CopyField(copy.text_776, sizeof(copy.text_776), unread_text, sizeof(unread_text));
  CopyField(copy.ms_server_ip, sizeof(copy.ms_server_ip), server_ip, sizeof(server_ip));
  CopyField(copy.flag_text, sizeof(copy.flag_text), flag_text, sizeof(flag_text));
  // Passed on only when the text is present and the lowest bit of user_type is set: type 3
  // qualifies, type 2 gives null.
  const char* htfg = (flag_text[0] != '\0' && (copy.user_type & 1) != 0) ? flag_text : nullptr;
  uint8_t* archive = nullptr;
  uint32_t archive_length = 0;
  BuildJoinArchive(copy, &archive, &archive_length);
  const char* prefix = join ? "join_conference, " : "init_session, ";
  // Both branches only log; the option is not put into args.
  if ((m_conf_options & CONF_OPTION_RUDP) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << prefix << "open rudp connectsions! option=" << m_conf_options;
  } else {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << prefix << "don't open rudp connectsions!";
  }
  char login_id[CONF_LOGIN_ID_BYTES];
  // Not fatal: login_id is then empty and the request still goes out.
  if (!make_login_id(copy, when, login_id)) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "RAND_priv_bytes failed, no login id.";
  }
  // The server address goes to the core in a buffer of its own: the core
  // cuts it at its first delimiter.
  char server_addr[128];
  char second_addr[128];
  // With an internal address, that one becomes svr_addr and the public one goes along as sbc_addr.
  // Without it, the public address is svr_addr and sbc_addr is null.
  bool inner = copy.ms_server_interip[0] != '\0';
  CopyField(inner ? copy.ms_server_interip : copy.ms_server_ip, 128, server_addr, sizeof(server_addr));
  CopyField(copy.ms_server_ip, sizeof(copy.ms_server_ip), second_addr, sizeof(second_addr));
  ConfJoinArgs args;
  args.site_id = site_id;
  args.site_url = copy.site_url;
  args.conf_id = copy.conf_id;
  args.conf_title = copy.conf_title;
  args.user_name = copy.user_name;
  args.user_log_id = user_id;
  args.user_log_uri = copy.user_log_uri;
  // The conference capability bit is added whatever the caller asked for.
  args.capability = copy.user_capability | CONF_CAPABILITY_BIT;
  args.be_public = 1;
  args.local_ip = nullptr;
  args.svr_addr = server_addr;
  args.user_info = archive;
  args.user_info_len = static_cast<uint16_t>(archive_length);
  args.unread_text = unread_text;
  args.htfg = htfg;
  // Like the other pointers in args, this one refers to a local and is valid only until Join
  // returns.
  args.local_time = &when;
  args.login_id = login_id;
  args.user_m = static_cast<uint8_t>(copy.M);
  args.user_t = static_cast<uint8_t>(copy.T);
  args.sbc_addr = inner ? second_addr : nullptr;
  IConfCore* conference = m_pConference.load();
  int result = join ? conference->join_request(args) : conference->init_conference(args);
  // Freed right after the call, so the archive bytes are available to the core only during the
  // request.
  delete[] archive;
  if (join) {
    MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Join][Step][3/9][send request end][Res:" << result << "]";
    // Reported whatever the result was, and with the public server address even if the internal
    // one was used.
    conference->report_join(copy.conf_id, copy.conf_title, user_id, login_id, server_ip, copy.M, copy.T);
  } else {
    MC_LOG(MC_LOG_INFO) << "[O]" << "CClassConfMgr::init_session iRes:" << result;
    // Session data and node id are likewise handed over before the result is looked at.
    conference->update_session_data(copy.channel_id, copy.sessionId, copy.user_no, copy.server_ip, copy.udp_port);
    conference->SetDataNodeID(copy.channel_id);
  }
  // Set only for result 0, so a failed attempt can be repeated, while a second one after success
  // gets TC_CONF_ERROR_REPEAT_JOIN.
  if (result == 0) m_conf_status |= CONF_STATUS_JOINED;
  return static_cast<uint32_t>(result);
}

// Reports first, then stops the heartbeat, uninitialises the components, updates the status and
// sends the request. Only a missing core prevents the reports; they go out even when the call then
// ends with TC_CONF_ERROR_NO_INIT or TC_CONF_ERROR_NO_JOIN.
uint32_t CClassConfMgr::leave_conference() {
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][1/7][begin to leave conference][Status:" << m_conf_status
                      << "]";
  IConfCore* conference = m_pConference.load();
  if (conference == nullptr) return TC_ERROR_NULL_POINTER;
  conference->report_leave();
  conference->report_errors();
  if ((m_conf_status & CONF_STATUS_INIT) == 0) return TC_CONF_ERROR_NO_INIT;
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][3/7][kill_timer][NULL]";
  // Comes before the joined check, so the heartbeat stops even if no join succeeded.
  stop_heartbeat();
  if ((m_conf_status & CONF_STATUS_JOINED) == 0) return TC_CONF_ERROR_NO_JOIN;
  char address[32];
  snprintf(address, sizeof(address), "%p", static_cast<void*>(conference));
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][4/7][check conference handle][Conference:" << address << "]";
  if (m_classcom_mgr != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][5/7][unload component][options:" << m_conf_options << "]";
    // Uninitialises only. The records and their loaded flags remain until a release pass in
    // unload_the_compoent or UnInitialize.
    if (m_classcom_mgr->UnLoadConfComponent(COM_UNLOAD_UNINIT_ONLY, free_dll_flag()) == 0) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::leave_conference()... UnLoadConfComponent failed!";
    }
  }
  // The status changes before the request is sent, so it holds even when leave_request returns an
  // error.
  m_conf_status = (m_conf_status & ~CONF_STATUS_LEAVE_CLEARS) | CONF_STATUS_LEFT;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::leave_conference()... m_conf_status = " << m_conf_status;
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][6/7][send leave request to MS][Status:" << m_conf_status
                      << "]";
  int result = conference->leave_request();
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Leave][Step][7/7][leave conference end][Ret:" << result << "]";
  return static_cast<uint32_t>(result);
}

// set_conf_param has to come first: the auxiliary link below takes its session id, address and
// port from m_conf_info, not from `info`. When init_session fails, the link is not opened.
uint32_t CClassConfMgr::InitSession(const WujConfInfo* info) {
  set_conf_param(info);
  uint32_t result = init_session(info);
  if (result != TC_OK) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::InitSession init_session failed!";
    return result;
  }
  return init_aux_session_link();
}

uint32_t CClassConfMgr::UnInitSession() { return uninit_aux_session_link(); }

// Uses the values of the last set_conf_param call, so it depends on one having been made.
uint32_t CClassConfMgr::init_aux_session_link() {
  IConfCore* conference = m_pConference.load();
  if (conference == nullptr) return TC_ERROR_NULL_POINTER;
  return static_cast<uint32_t>(
      conference->init_aux_session_link(m_conf_info.sessionId, m_conf_info.server_ip, m_conf_info.udp_port));
}

// Closes the link of the session id stored now; storing another id in between changes which link
// is meant.
uint32_t CClassConfMgr::uninit_aux_session_link() {
  IConfCore* conference = m_pConference.load();
  if (conference == nullptr) return TC_ERROR_NULL_POINTER;
  return static_cast<uint32_t>(conference->uninit_aux_session_link(m_conf_info.sessionId));
}

uint32_t CClassConfMgr::DataRecvPackage(const uint8_t* bytes, uint32_t length) {
  // One load serves both the test and the call. UnInitialize may set the member to null, so it is
  // not read a second time.
  IConfCore* conference = m_pConference.load(std::memory_order_acquire);
  if (conference == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_pConference is NULL";
    return TC_CONF_NOT_JOINED;
  }
  return static_cast<uint32_t>(conference->data_recv_package(bytes, length));
}

// Leaves buffer, length and capacity to the core and returns its code; without a core, *length is
// not touched.
uint32_t CClassConfMgr::DataAddT120Header(int keep_alive, uint8_t* buffer, uint32_t* length, uint32_t capacity) {
  IConfCore* conference = m_pConference.load(std::memory_order_acquire);
  if (conference == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_pConference is NULL";
    return TC_CONF_NOT_JOINED;
  }
  return static_cast<uint32_t>(conference->data_add_t120_header(keep_alive, buffer, length, capacity));
}

// `flags` must not be null, since it is read for the log. *flags comes back unchanged, so the
// caller goes on with the full request.
uint32_t CClassConfMgr::filter_readly_session_coms(uint32_t* flags) {
  if (m_classcom_mgr == nullptr || m_pConference.load() == nullptr) return TC_ERROR_NULL_POINTER;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::filter_readly_session_coms()... coms = " << *flags;
  // Components whose session already waits would be loaded at once here;
  // the conference announces no component session, so none is dropped.
  return TC_ERROR_NOT_AVAILABLE;
}

// Loads the requested components that are not loaded yet. With whiteboard and screen share
// requested and whiteboard present, only screen share is created. TC_OK does not prove that each
// one was created; GetComponent tells.
uint32_t CClassConfMgr::load_conf_compoent(uint32_t flags) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::load_conf_compoent()... coms = " << flags;
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][1/7][begin to load component][Coms:" << flags
                      << ", ConfStatus:" << m_conf_status << "]";
  if (m_classcom_mgr == nullptr || m_pc_user == nullptr) return TC_ERROR_NULL_POINTER;
  uint32_t request = flags;
  bool dropped = m_classcom_mgr->drop_loaded(&request);
  if (dropped) {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::load_conf_compoent()... There is already loaded components !";
  }
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][2/7][check component had been loaded][IsLoad:"
                      << (dropped ? 1 : 0) << "]";
  if (request != 0) {
    // Must precede LoadConfComponent, which passes the user data to each component as it is
    // created.
    m_classcom_mgr->SetConfUserData(m_pc_user->get_user_data());
    uint32_t ready = filter_readly_session_coms(&request);
    MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][3/7][check session state][Ret:" << ready << "]";
    // A non-zero answer is only logged; loading continues below.
    if (ready != 0) {
      MC_LOG(MC_LOG_INFO) << "[O]" << "CClassConfMgr::load_conf_compoent()... Wait for session ready, Load component later.";
    }
    if (request != 0) {
      // Puts the stored server version into the init record before the new components are
      // initialised with it.
      m_classcom_mgr->SetMsVersion(&m_own_init);
      MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][4/7][load dll][m_conf_options:" << m_conf_options << "]";
      uint32_t loaded = m_classcom_mgr->LoadConfComponent(request, m_conf_options);
      if (loaded == 0) {
        MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::load_conf_compoent()... m_classcom_mgr->LoadConfComponent failed!";
      }
      MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][6/7][load dll result][bRet:" << loaded << "]";
      MC_LOG(MC_LOG_WARNING) << "[TCCL]"
                             << "CClassConfMgr::load_conf_compoent()... The compoent session not readly dwLoadComs = "
                             << request;
    }
  }
  // Set even when nothing new had to be loaded; GetComponent refuses to work without this bit.
  m_conf_status |= CONF_STATUS_LOADED;
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Load][Step][7/7][load dll end][m_conf_status:" << m_conf_status << "]";
  return TC_OK;
}

// Loads one component and announces its session to the core. Unlike load_conf_compoent it needs a
// joined conference, and it leaves the user data and CONF_STATUS_LOADED as they are.
uint32_t CClassConfMgr::load_the_compoent(uint32_t com_id) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::load_the_compoent()... comid = " << com_id;
  if ((m_conf_status & CONF_STATUS_INIT) == 0) return TC_CONF_ERROR_NO_INIT;
  if ((m_conf_status & CONF_STATUS_JOINED) == 0) return TC_CONF_ERROR_NO_JOIN;
  IConfCore* conference = m_pConference.load();
  if (m_classcom_mgr == nullptr || conference == nullptr) return TC_ERROR_NULL_POINTER;
  // An unknown id gets flag 0, which never counts as loaded; creation then fails and the call ends
  // with TC_ERROR_NOT_AVAILABLE. The annotation component ends the same way.
  uint32_t flag = com_id == IID_COMPONENT_AS ? COM_FLAG_AS
                  : com_id == IID_COMPONENT_WB ? COM_FLAG_WB
                  : com_id == IID_COMPONENT_KORVIX_WB ? COM_FLAG_KORVIX_WB
                                                      : 0;
  if (m_classcom_mgr->is_loaded(flag) != 0) return TC_CONF_ERROR_COM_LOADED;
  ComRecord* record = m_classcom_mgr->get_or_create(com_id);
  if (record == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::load_the_compoent()... error = " << com_id;
    return TC_ERROR_NOT_AVAILABLE;
  }
  // The type comes from the component table, 15 for whiteboard and 5 for screen share.
  conference->component_session_ind(record->session_type, record);
  return TC_OK;
}

uint32_t CClassConfMgr::unload_the_compoent(uint32_t com_id) {
  if (m_classcom_mgr == nullptr) return TC_ERROR_NULL_POINTER;
  uint32_t flag = com_id == IID_COMPONENT_AS ? COM_FLAG_AS
                  : com_id == IID_COMPONENT_WB ? COM_FLAG_WB
                  : com_id == IID_COMPONENT_KORVIX_WB ? COM_FLAG_KORVIX_WB
                                                      : 0;
  // An unknown id has flag 0 and so ends here as not loaded.
  if (m_classcom_mgr->is_loaded(flag) == 0) return TC_CONF_ERROR_COM_NOT_LOADED;
  // The uninitialise pass goes first because the release pass does not call UnInitialize itself.
  m_classcom_mgr->UnLoadConfComponent(COM_UNLOAD_UNINIT_ONLY, free_dll_flag());
  if (m_classcom_mgr->UnLoadConfComponent(COM_UNLOAD_RELEASE, free_dll_flag()) == 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::unload_the_compoent m_classcom_mgr->UnLoadConfComponent(FALSE) failed!";
  }
  return TC_OK;
}

// Gives out a bare pointer without adding a reference; it stops being valid once the component is
// released. A known component that is not loaded yields TC_ERROR_NULL_POINTER.
uint32_t CClassConfMgr::GetComponent(uint32_t com_id, void** out) {
  if ((m_conf_status & CONF_STATUS_LOADED) == 0) return TC_CONF_ERROR_NO_LOAD;
  if (m_classcom_mgr == nullptr) return TC_ERROR_NULL_POINTER;
  if (out == nullptr) return TC_ERROR_INVALID_PARAM;
  *out = nullptr;
  // Id 0 asks for the logic itself. The result is an IConfLogic pointer stored as void*, so the
  // caller must cast it back to exactly that type.
  if (com_id == 0) {
    *out = static_cast<IConfLogic*>(this);
    return TC_OK;
  }
  // An unknown id is no error: the result is TC_OK with *out null, so callers have to test the
  // pointer too.
  if (com_id != IID_COMPONENT_AS && com_id != IID_COMPONENT_WB && com_id != IID_COMPONENT_KORVIX_WB) return TC_OK;
  ComRecord* record = m_classcom_mgr->find(com_id);
  if (record == nullptr || record->com_int == nullptr) return TC_ERROR_NULL_POINTER;
  *out = record->com_int;
  return TC_OK;
}

// Null after UnInitialize; the object remains owned by this class.
IConfVisitor* CClassConfMgr::GetConfUserData() { return m_pc_user; }

// Works only after Initialize, which creates the core that keeps the sink. A missing sink and a
// missing core log the same message.
void CClassConfMgr::reg_conference_event(IConfLogicSink* sink) {
  IConfCore* conference = m_pConference.load();
  if (sink == nullptr || conference == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassConfMgr::reg_conference_event()... IConfLogicSink * pIEvent == NULL";
    return;
  }
  conference->bind_conf_event(sink);
}

// Only starts the request; the time is not returned here, and a failure shows in the log alone.
void CClassConfMgr::get_server_time() {
  IConfCore* conference = m_pConference.load();
  if (conference == nullptr) return;
  int result = conference->server_time_request();
  if (result != 0) MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::get_server_time()... nRet = " << result;
}

void CClassConfMgr::update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) {
  // Streaming a null char pointer is undefined, so the log gets an empty text; the core still
  // receives the original name.
  const char* shown = name != nullptr ? name : "";
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::update_conf_parameter()... msg_name = " << shown;
  if ((m_conf_status & CONF_STATUS_INIT) == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::update_conf_parameter()... CONF_STATUS_NO_INIT";
    return;
  }
  if ((m_conf_status & CONF_STATUS_JOINED) == 0) {
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::update_conf_parameter()... CONF_STATUS_NO_JOIN";
    return;
  }
  IConfCore* conference = m_pConference.load();
  if (conference == nullptr) return;
  conference->update_conf_parameter(name, data, length);
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::update_conf_parameter()... msg_name = " << shown;
}

void CClassConfMgr::ComReadyNotify(ICOM_Base* component) {
  if (m_pc_user != nullptr) m_pc_user->ComReadyNotify(component);
}

// Stored here as well as passed on, so a version that arrives while no component manager exists is
// not lost: load_conf_compoent copies it again.
void CClassConfMgr::onSetMsVersion(uint32_t major, uint32_t sub, uint32_t build_time, uint32_t reserve) {
  m_own_init.ms_version[0] = major;
  m_own_init.ms_version[1] = sub;
  m_own_init.ms_version[2] = build_time;
  m_own_init.ms_version[3] = reserve;
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassConfMgr::onSetMsVersion major_ver= " << major << ", sub_ver= " << sub
                      << ", buile_time= " << build_time << ", reserve= " << reserve;
  if (m_classcom_mgr != nullptr) m_classcom_mgr->SetMsVersion(&m_own_init);
}

// Takes effect with the next set_conf_param, which copies it into the components' init record;
// nothing is sent to loaded components.
void CClassConfMgr::SetMaxBitRate(uint32_t bit_rate) {
  m_own_init.data_bit_rate = bit_rate;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[user_data_cap] CClassConfMgr::SetMaxBitRate... ulMaxBitRate = " << bit_rate;
}

// Without a core the timing is dropped silently, as is the exception record in
// TrackCallMsgException.
void CClassConfMgr::InitControllerCostTime(uint32_t milliseconds) {
  IConfCore* conference = m_pConference.load();
  if (conference != nullptr) conference->InitControllerCostTime(milliseconds);
}

void CClassConfMgr::TrackCallMsgException(uint32_t msg_type, uint32_t result) {
  IConfCore* conference = m_pConference.load();
  if (conference != nullptr) conference->TrackCallMsgException(msg_type, result);
}

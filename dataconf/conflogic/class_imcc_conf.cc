/*
 * Turns the core's conference events into calls on the logic's sink, and sends the logic's joins,
 * messages and parameter changes down to the core. Registry messages enter at on_imcc_message and
 * are matched by name or id to keys and CRegParameter objects, whose values then leave through
 * OnUpdate. The sink pointer, the tracker, the session list and the stored share token are shared
 * state. bind_conf_event has to come first, since events without a sink are dropped.
 * destroy_conference cuts the links to sink, logic and parameters before the base conference is
 * torn down.
 */
#include "dataconf/conflogic/class_imcc_conf.h"

#include <cstring>
#include <new>
#include <string>

#include "dataconf/conflogic/class_conf_mgr.h"
#include "dataconf/conflogic/conf_logic.h"
#include "dataconf/mcs/mc_log.h"
#include "support/commonlib/loghelper/log_privacy.h"

namespace {

// Indexed by the token type of a share token answer, so the order matters: type 1 logs as
// "Screen". handle_token_answer checks for a type below 4 first and logs an empty name for the
// rest; a new entry here needs that bound changed too.
const char* const kTokenTypeNames[] = {"Aux", "Screen", "WB", "Doc"};

// Field by field, because the names differ in places: unread_text goes into reserved and login_id
// into user_login_id. A field added to ConfJoinArgs reaches the core only once it is added here.
MC_Join_Args ToCoreArgs(const ConfJoinArgs& args) {
  MC_Join_Args core;
  core.site_id = args.site_id;
  core.site_url = args.site_url;
  core.conf_id = args.conf_id;
  core.conf_title = args.conf_title;
  core.user_name = args.user_name;
  core.user_log_id = args.user_log_id;
  core.user_log_uri = args.user_log_uri;
  core.capability = args.capability;
  core.be_public = args.be_public;
  core.local_ip = args.local_ip;
  core.svr_addr = args.svr_addr;
  core.user_info = args.user_info;
  core.user_info_len = args.user_info_len;
  core.reserved = args.unread_text;
  core.htfg = args.htfg;
  core.local_time = args.local_time;
  core.user_login_id = args.login_id;
  core.userM = args.user_m;
  core.userT = args.user_t;
  core.sbc_addr = args.sbc_addr;
  return core;
}

// A registry name of at most `size` bytes as a terminated text.
std::string NameText(const char* name, size_t size) { return std::string(name, strnlen(name, size)); }

// Null for a null object and also for an object of another class, so callers can pass a lookup
// result straight in and test once.
CRegParameter* AsParameter(MC_Reg_Object* object) { return dynamic_cast<CRegParameter*>(object); }

}  // namespace

// ---------------------------------------------------------------------------
// CRegParameter

CRegParameter::CRegParameter(MC_Reg_Key* key, const MC_Reg_Obj_Record* record, CClassImccConf* owner)
    : MC_Reg_Parameter(key, record), m_owner(owner) {}

// Plays the value held in the object's own record through OnUpdate, so a first value takes the
// same path as a later change. handle_obj_cfm calls it for an accepted registration and
// handle_obj_ind for a new object that arrives with data.
void CRegParameter::OnRegParameterInd() {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CRegParameter::OnRegParameterInd()... obj_tag = "
                      << static_cast<unsigned>(get_obj()->flags);
  OnUpdate(get_obj()->data_length, get_obj()->data);
}

// Sorts a value by the parameter's name: a privilege value may stop here, a share token goes
// through the owner and then to the sink as a token message, and everything else goes to the sink
// under its name. Without an owner or a sink the value is dropped.
void CRegParameter::OnUpdate(uint32_t length, const uint8_t* data) {
  const char* name = get_obj_name();
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CRegParameter::OnUpdate()... obj_name = " << name;
  IConfLogicSink* sink = m_owner != nullptr ? m_owner->sink() : nullptr;
  if (sink == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CRegParameter::OnUpdate()... NULL Pointer!";
    return;
  }
  // All three conditions are needed to swallow the value. A privilege parameter with other
  // permission bits, or one without data, goes on to the sink like an ordinary parameter.
  if (strcmp(name, CONF_PARAM_PRIVILEGE) == 0 && (get_obj()->flags & MC_REG_PERMISSION_MASK) == 2 &&
      data != nullptr) {
    return;  // the privilege value is consumed here
  }
  if (strcmp(name, CONF_PARAM_SHARE_TOKEN) == 0 && data != nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[share_token]CRegParameter::OnUpdate()... obj_name = " << name
                        << ", data_len = " << length;
    // The owner gets the object id because handle_parameter_update recognises the share token by
    // id and not by name. The id must therefore be set on the object before its value is played.
    m_owner->keep_share_token_param_id(get_obj_id());
    // The owner decodes the answer and passes on the token id first; the sink gets the raw bytes
    // after that. A share token without data does not come this way and is reported below as a
    // plain parameter.
    m_owner->handle_token_answer(data, length);
    sink->on_conf_token_msg(data, length);
    return;
  }
  sink->on_update_conf_parameter(name, data, static_cast<uint16_t>(length));
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CRegParameter::OnUpdate()... obj_name = " << name << ", data_len = " << length;
}

// Only asks the core for the change: the object's own record is not touched here, and a new value
// reaches the sink when an update indication comes in through handle_parameter_update. A failed
// request is logged and not reported to the caller.
void CRegParameter::UpdateParameter(const uint8_t* data, uint32_t length) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "imcc_parameter_update_request, obj_name: " << get_obj_name()
                      << ", obj_id: " << get_obj_id();
  if (m_owner == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CRegParameter::UpdateParameter()... NULL Pointer!";
    return;
  }
  uint16_t key_id = get_key() != nullptr ? get_key()->get_key_id() : 0;
  int result = imcc_parameter_update_request(m_owner->get_user_handle(), key_id, 1, get_obj_id(),
                                             static_cast<uint16_t>(length), data);
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CRegParameter::UpdateParameter()... imcc_parameter_update_request error : "
                         << result;
  }
}

// ---------------------------------------------------------------------------
// Construction, the conference's own requests

IConfCore* CreateRealImccConf(CClassConfMgr* logic) {
  // Null when memory runs out, so the caller has to test the result.
  CClassImccConf* conference = new (std::nothrow) CClassImccConf(logic);
  return conference;
}

// Number of conferences alive: the constructor adds one and the destructor takes one away. Atomic,
// so the count holds even when they run on different threads.
std::atomic<int> CClassImccConf::s_live{0};

CClassImccConf::CClassImccConf(CClassConfMgr* logic) : MC_Conference(0, 0), m_logic(logic) { s_live.fetch_add(1); }

CClassImccConf::~CClassImccConf() {
  s_live.fetch_sub(1);
  // The record and its bytes are two allocations, both owned by the conference, so the bytes go
  // first while the record can still be read. get_new_share_token_info hands out this same record,
  // and such a pointer ends here.
  if (m_pTokenObjInd != nullptr) {
    delete[] m_pTokenObjInd->data;
    delete m_pTokenObjInd;
  }
  delete m_pTrack;
  // The session records hold plain pointers and do not free them on their own; the buffers are the
  // copies made in add_component_session.
  for (SessionRecord& record : m_sessions) delete[] record.buffer;
  m_pConfEvent.store(nullptr);
  m_logic = nullptr;
}

// The common path of join_request and init_conference, which differ only in the base call made.
// The calls name MC_Conference because the methods of the same name in this class take
// ConfJoinArgs and hide the base's.
int CClassImccConf::enter(const ConfJoinArgs& args, bool is_join) {
  MC_Join_Args core = ToCoreArgs(args);
  return is_join ? MC_Conference::join_request(core) : MC_Conference::init_conference(core);
}

int CClassImccConf::join_request(const ConfJoinArgs& args) { return enter(args, true); }

int CClassImccConf::init_conference(const ConfJoinArgs& args) { return enter(args, false); }

int CClassImccConf::destroy_conference() {
  // The domain and the conference manager may hold the conference a while
  // longer, and "RQMX" may still hand it packets: from here on it must not
  // reach the logic or the proxy's sink, which end with UnInitialize.
  m_pConfEvent.store(nullptr, std::memory_order_release);
  // From here on SetDataNodeID and component_session_ind find no logic and do nothing.
  m_logic = nullptr;
  // Slots count from 1 up to and including object_slots(). Slots that hold no parameter come back
  // as null from AsParameter and are skipped. Each parameter keeps a plain pointer to this
  // conference and may be referenced elsewhere for longer, so it has to let go of it.
  for (int32_t i = 1; i <= object_slots(); ++i) {
    CRegParameter* parameter = AsParameter(get_object_at(static_cast<uint16_t>(i)));
    if (parameter != nullptr) parameter->forget_owner();
  }
  // Comes last, so that nothing the teardown sets off can still reach the sink or the logic, and
  // the walk above sees the slots as they were.
  return MC_Conference::destroy_conference();
}

int CClassImccConf::init_aux_session_link(uint32_t session_id, const char* server_ip, const char* udp_port) {
  return MC_Conference::init_aux_session_link(session_id, const_cast<char*>(server_ip),
                                              const_cast<char*>(udp_port));
}

// ---------------------------------------------------------------------------
// Indications

void CClassImccConf::on_conf_ms_version_ind(uint32_t value) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf on_conf_ms_version_ind ms major version=" << value
                      << ",sub version=" << 0 << ",build time=" << 0 << ",reserve=" << 0;
  // The pointer is read once into a local and that copy is tested and used. Reading it again for
  // the call could give null if destroy_conference cleared it in between. The other indications
  // follow the same pattern.
  IConfLogicSink* event = sink();
  if (event == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCCL]" << "CClassImccConf::on_conf_ms_version_ind m_pConfEvent == NULL.";
    return;
  }
  // Only one number arrives from the core, so a value of 5 is reported as 5, 0, 0, 0.
  event->on_conf_ms_version_ind(value, 0, 0, 0);
}

void CClassImccConf::on_conf_track_ind(uint32_t event_id, const char* text) {
  IConfLogicSink* event = sink();
  // A null text is turned into an empty one, so the sink does not have to test for null.
  if (event != nullptr) event->on_conf_track_ind(static_cast<uint16_t>(event_id), text != nullptr ? text : "");
}

void CClassImccConf::on_conf_track_type_ind(uint32_t category, const char* text) {
  IConfLogicSink* event = sink();
  if (event != nullptr) event->on_conf_track_type_ind(category, text != nullptr ? text : "");
}

void CClassImccConf::on_restart_share(uint64_t tag) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf::on_restart_share";
  IConfLogicSink* event = sink();
  if (event != nullptr) event->on_conf_restart_share(tag);
}

void CClassImccConf::on_conf_value_ind(uint32_t value) {
  IConfLogicSink* event = sink();
  if (event != nullptr) event->on_conf_value_ind(value);
}

// The sink gets the core's own record and not a copy, so what it writes there is seen by the
// caller. The answer is 0 whether or not a sink took the record. The cast relies on the core
// passing an IMCC_Send_Record.
int CClassImccConf::on_conf_msg_aux_data_send_ind(void* record) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "on_conf_msg_aux_data_send_ind";
  IConfLogicSink* event = sink();
  if (event != nullptr && record != nullptr) event->on_conf_aux_data_send_ind(static_cast<IMCC_Send_Record*>(record));
  return 0;
}

// Works like the send indication, but the record must be an IMCC_Decrypt_Record. A missing sink or
// record also answers 0.
int CClassImccConf::on_conf_msg_data_recv_decrypt_ind(void* record) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "on_conf_msg_data_recv_decrypt_ind";
  IConfLogicSink* event = sink();
  if (event != nullptr && record != nullptr) {
    event->on_conf_data_recv_decrypt_ind(static_cast<IMCC_Decrypt_Record*>(record));
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The logic's links: sink, tracker, components, messages

void CClassImccConf::bind_conf_event(IConfLogicSink* event) {
  // The release order makes a fully built sink visible to a thread that reads the pointer with
  // acquire.
  m_pConfEvent.store(event, std::memory_order_release);
  // The tracker is made once, on the first bind. A later bind changes the sink and leaves the
  // tracker with the event it was built with.
  if (m_pTrack != nullptr) return;
  // Without memory the conference goes on without a tracker, which is why each use of m_pTrack
  // tests it.
  m_pTrack = new (std::nothrow) CClEventTrack(event);
  if (m_pTrack == nullptr) MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "m_pTrack is null.";
}

void CClassImccConf::report_join(uint32_t conf_id, const char* conf_title, uint32_t user_id, const char* login_id,
                                 const char* server_addr, uint32_t user_m, uint32_t user_t) {
  if (m_pTrack != nullptr) {
    // Set before JoinReq, so that the tracker already has the login id when the join is reported.
    // The sink gets the id below even when there is no tracker.
    m_pTrack->set_login_id(login_id);
    m_pTrack->JoinReq(conf_id, conf_title, user_id, server_addr, user_m, user_t);
  }
  IConfLogicSink* event = sink();
  if (event != nullptr) event->on_conf_user_loginid(login_id != nullptr ? login_id : "");
}

void CClassImccConf::report_leave() {
  if (m_pTrack != nullptr) m_pTrack->NotifyLeave();
}

void CClassImccConf::report_errors() {
  if (m_pTrack != nullptr) m_pTrack->ErrorMsg();
}

void CClassImccConf::InitControllerCostTime(uint32_t milliseconds) {
  if (m_pTrack != nullptr) m_pTrack->InitControllerCostTime(milliseconds);
}

void CClassImccConf::TrackCallMsgException(uint32_t msg_type, uint32_t result) {
  if (m_pTrack != nullptr) m_pTrack->TrackCallMsgException(msg_type, result);
}

void CClassImccConf::SetDataNodeID(uint32_t node_id) {
  // The component manager belongs to the logic and may be absent before Initialize or after the
  // links are cut; the node id is then dropped without a log line.
  if (m_logic != nullptr && m_logic->com_mgr() != nullptr) m_logic->com_mgr()->SetDataNodeID(this, node_id);
}

// Keeps its own copy of the buffer, so the caller's may go after the call. False means there was
// no memory and nothing was added. A session type that is already listed is not refused, but the
// lookups stop at the first match, so the earlier record wins.
bool CClassImccConf::add_component_session(uint8_t session_id, uint8_t session_type, uint8_t a,
                                           const uint8_t* buffer, uint32_t length) {
  SessionRecord record = {session_id, session_type, a, 0, nullptr};
  if (buffer != nullptr && length != 0) {
    record.buffer = new (std::nothrow) uint8_t[length];
    if (record.buffer == nullptr) return false;
    memcpy(record.buffer, buffer, length);
  }
  m_sessions.push_back(record);
  return true;
}

// Invites the component manager to the first recorded session of this type, then gives the
// component its session id if a component record was passed. When no session of the type is
// recorded, nothing happens.
void CClassImccConf::component_session_ind(uint8_t session_type, void* component_record) {
  CClassComMgr* com_mgr = m_logic != nullptr ? m_logic->com_mgr() : nullptr;
  if (com_mgr == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassImccConf::component_session_ind()... NULL Pointer!";
    return;
  }
  for (const SessionRecord& record : m_sessions) {
    if (record.session_type != session_type) continue;
    com_mgr->SessionInviteInd(this, record.session_id, session_type, record.a, record.b, record.buffer);
    if (component_record != nullptr) {
      com_mgr->set_session_id(static_cast<ComRecord*>(component_record), record.session_id);
    }
    return;
  }
}

// Ready means that add_component_session has recorded a session of this type; whether a component
// is loaded for it is not looked at.
bool CClassImccConf::is_session_ready(uint8_t session_type) {
  for (const SessionRecord& record : m_sessions) {
    if (record.session_type == session_type) return true;
  }
  return false;
}

// Sends the own user number as the whole message: four bytes in the machine's byte order, so
// 0x01020304 travels as 04 03 02 01 on a little-endian machine.
uint32_t CClassImccConf::send_message_to_user(uint32_t node_id, uint32_t kind) {
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "send_message_to_user()... dest_node_id = " << node_id;
  uint32_t own = MC_Conference::get_my_user_No();
  uint8_t bytes[4];
  memcpy(bytes, &own, sizeof(own));
  return send_message_to_user(node_id, kind, bytes, sizeof(bytes));
}

uint32_t CClassImccConf::send_message_to_user(uint32_t node_id, uint32_t kind, const uint8_t* data,
                                              uint32_t length) {
  // Checked here so that the caller gets a code of its own for a conference that is not joined,
  // and the core is not asked at all.
  if (get_state() != MC_CONF_STATE_JOINED) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "send_message_to_user()... failed. INVALIDE CONF STATE";
    return CONF_SEND_NOT_JOINED;
  }
  uint8_t packet_type = static_cast<uint8_t>(CONF_USER_MSG_PACKET_BASE + kind);
  // The core's result is passed through as unsigned, so a result of -1 would be returned as
  // 4294967295. Callers should compare with the codes and not test for a negative value.
  return static_cast<uint32_t>(imcc_send_data_request(get_user_handle(), node_id, 1, 1, 0, 1, 1, packet_type, 0, 0,
                                                      nullptr, data, length));
}

// Lends the conference's own record: the caller must not free it, and its bytes may be replaced by
// the next share token update. It is null until a token value has been stored. need_wait is only
// logged; the call returns at once.
void CClassImccConf::get_new_share_token_info(ShareTokenRecord** out, int need_wait) {
  MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]" << "[share_token]get_new_share_token_info need_wait="
                      << need_wait;
  if (out != nullptr) *out = m_pTokenObjInd;
}

// Changes a parameter that exists and registers one that does not, with the value as its first
// content. The caller cannot see which of the two happened.
void CClassImccConf::update_conf_parameter(const char* name, const uint8_t* data, uint32_t length) {
  if (name == nullptr) return;
  CRegParameter* parameter = find_parameter(nullptr, name);
  if (parameter != nullptr) {
    parameter->UpdateParameter(data, length);
    return;
  }
  parameter = create_parameter(nullptr, name, data, length, 0);
  // create_parameter returns a reference for its caller, and nothing here needs it any longer. The
  // key keeps its own.
  if (parameter != nullptr) parameter->release_reference();
}

// ---------------------------------------------------------------------------
// Parameters and the share token

CRegParameter* CClassImccConf::find_parameter(MC_Reg_Key* key, const char* name) {
  // A null key stands for the conference's own key. An object of that name which is not a
  // parameter gives null, the same as no object at all.
  if (key == nullptr) key = own_key();
  if (key == nullptr || name == nullptr) return nullptr;
  return AsParameter(key->get_object(name));
}

// Returns a parameter with one reference that the caller must release, or null without a key, a
// name or memory. The outcome of the registration comes later through handle_obj_cfm, which sets
// the object id or deletes the object.
CRegParameter* CClassImccConf::create_parameter(MC_Reg_Key* key, const char* name, const uint8_t* data,
                                                uint32_t length, uint8_t flag) {
  if (key == nullptr) key = own_key();
  if (key == nullptr || name == nullptr) return nullptr;
  CRegParameter* existing = find_parameter(key, name);
  // The existing parameter is returned as it is: data and flag are ignored, and a new value needs
  // UpdateParameter. The added reference makes both ways out alike; without it the caller's
  // release would take away the key's own.
  if (existing != nullptr) {
    existing->add_reference();
    return existing;
  }
  MC_Reg_Obj_Record record;
  record.type = MC_REG_TYPE_PARAMETER;
  // Holds the name to 31 characters and the terminator even if the record has more room, so a name
  // of 40 characters keeps its first 31.
  snprintf(record.name, sizeof(record.name) < 32 ? sizeof(record.name) : 32, "%s", name);
  record.flags = flag;
  if (data != nullptr && length != 0) {
    record.data = new (std::nothrow) uint8_t[length];
    if (record.data == nullptr) return nullptr;
    memcpy(record.data, data, length);
    record.data_length = length;
  }
  CRegParameter* parameter = new (std::nothrow) CRegParameter(key, &record, this);
  if (parameter == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "pParam is null.";
    return nullptr;
  }
  MC_Reg_Obj_Record* table[1] = {parameter->get_obj()};
  int result = imcc_registry_register_obj_request(get_user_handle(), key->get_key_name(), key->get_key_id(), 1, table);
  // A refused request is only logged, and the parameter is still returned. The caller cannot take
  // a result that is not null as proof of registration.
  if (result != 0) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassImccConf::create_parameter()... imcc_registry_register_obj_request error : "
                         << result;
  }
  return parameter;
}

// Only the first value is stored here; later ones are written by handle_parameter_update. data_len
// is set after the copy, so if memory runs out the record stays with null data and length 0 and
// does not promise bytes it lacks.
void CClassImccConf::store_token_value(uint32_t obj_id, const uint8_t* data, uint32_t length) {
  if (m_pTokenObjInd != nullptr) return;
  m_pTokenObjInd = new (std::nothrow) ShareTokenRecord{obj_id, 0, nullptr};
  if (m_pTokenObjInd == nullptr || data == nullptr || length == 0) return;
  m_pTokenObjInd->data = new (std::nothrow) uint8_t[length];
  if (m_pTokenObjInd->data == nullptr) return;
  memcpy(m_pTokenObjInd->data, data, length);
  m_pTokenObjInd->data_len = length;
}

// Decodes a share token value and reports it to the tracker, the sink and the log. By default the
// answer is taken as news about another node's share and reported as SHARE_TOKEN_MSG_IND with the
// token id it carries.
void CClassImccConf::handle_token_answer(const uint8_t* data, uint32_t length) {
  ShareTokenAnswer answer;
  read_share_token_answer(data, length, &answer);
  uint32_t own = MC_Conference::get_my_user_No();
  uint32_t reported = SHARE_TOKEN_MSG_IND;
  uint32_t source = get_msp_destination();
  const char* token_id = answer.token_id;
  // An answer about this node, or any release, is reported with the token id kept by the
  // conference and its own message type. With own number 7, an indication for node 7 is reported
  // as 1, while one for node 9 keeps SHARE_TOKEN_MSG_IND. A release from node 9 also comes in here
  // and keeps its release type.
  if (answer.node_id == own || answer.msg_type == SHARE_TOKEN_MSG_RELEASE) {
    token_id = m_token_id;
    reported = answer.msg_type == SHARE_TOKEN_MSG_IND ? 1 : answer.msg_type;
    source = get_server_time_destination();
  }
  // Set before TokenEvent below, so that the tracker has this token's id when the event is
  // reported.
  if (m_pTrack != nullptr) m_pTrack->set_token_id(token_id);
  IConfLogicSink* event = sink();
  if (event != nullptr) event->on_conf_share_tokenid(token_id);
  // The token id names a share: the log line shows it masked.
  std::string masked = LogPrivacyMaskString(token_id, kMaskRuleLongId);
  MC_LOG(MC_LOG_INFO) << "[O]" << "[Conf][Token][Step][receive token Ind][Result:"
                      << static_cast<unsigned>(answer.result) << ", TokenType:"
                      << (answer.token_type < 4 ? kTokenTypeNames[answer.token_type] : "")
                      << ", ucMsgType:" << reported << ", myNodeId: " << own << ", NodeId:" << answer.node_id
                      << ", sourceNodeId:" << source << ", dotTokenId:" << masked.c_str() << "]";
  if (m_pTrack != nullptr) {
    m_pTrack->TokenEvent(answer.result, answer.token_type, answer.node_id, own, source, reported);
  }
}

// ---------------------------------------------------------------------------
// The registry dispatch

void CClassImccConf::on_imcc_message(uint32_t msg_type, const void* record) {
  // The message type alone decides which struct the untyped record is read as, so each case must
  // match what the core sends for it. The handlers test for a null record themselves.
  switch (msg_type) {
    case IMCC_CB_REGISTER_KEY_CONFIRM:
      handle_key_cfm(static_cast<const IMCC_Key_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_INDICATION:
      handle_key_ind(static_cast<const IMCC_Key_Indication*>(record));
      break;
    case IMCC_CB_DELETE_KEY_INDICATION:
      handle_key_delete_ind(static_cast<const IMCC_Key_Record*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_CONFIRM:
      handle_obj_cfm(static_cast<const IMCC_Obj_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_INDICATION:
      handle_obj_ind(static_cast<const IMCC_Obj_Indication*>(record));
      break;
    case IMCC_CB_DELETE_OBJ_INDICATION:
      handle_obj_delete_ind(static_cast<const IMCC_Deleted_Object*>(record));
      break;
    case IMCC_CB_PARAMETER_UPDATE_INDICATION:
      handle_parameter_update(static_cast<const IMCC_Parameter_Update*>(record));
      break;
    default:
      MC_LOG(MC_LOG_INFO) << "[TCCL]" << "on_imcc_message()... nodefined msg_type = " << msg_type;
      break;
  }
}

void CClassImccConf::handle_key_cfm(const IMCC_Key_Confirm* msg) {
  if (msg == nullptr) return;
  std::string name = NameText(msg->key_name, sizeof(msg->key_name));
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf::handle_msg_reg_register_key_cfm, key name: " << name.c_str();
  MC_Reg_Key* key = get_key(name.c_str());
  // The conference is itself a key, and a lookup may return it. It is left out so that a failed
  // confirm cannot delete the conference through its own key.
  if (key == nullptr || key == this) return;
  // Results 0 and 18 both count as accepted. The id is filled in only while it is 0: a key that
  // got 5 keeps it if a later confirm says 6. With another result the local key is removed.
  if (msg->result == 0 || msg->result == 18) {
    if (key->get_key_id() == 0) key->set_key_id(msg->key_id);
  } else {
    key->delete_key(0);
  }
}

void CClassImccConf::handle_key_ind(const IMCC_Key_Indication* msg) {
  if (msg == nullptr) return;
  std::string name = NameText(msg->key_name, sizeof(msg->key_name));
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf::handle_msg_reg_register_key_ind, key_name: " << name.c_str();
  MC_Reg_Key* key = get_key(name.c_str());
  // A key that is already known only gets its missing id; its permission, monitor channel and
  // owner are not changed by the indication.
  if (key != nullptr && key != this) {
    if (key->get_key_id() == 0) key->set_key_id(msg->key_id);
    return;
  }
  if (key == this) return;
  MC_Reg_Key* made = create_key(name.c_str(), msg->key_id);
  if (made == nullptr) return;
  made->set_permission(msg->permission);
  made->set_monitor_channel(static_cast<uint8_t>(msg->monitor_channel));
  made->set_owner(msg->owner_node_id);
  made->release_reference();  // the parent keeps it
}

void CClassImccConf::handle_key_delete_ind(const IMCC_Key_Record* msg) {
  if (msg == nullptr) return;
  std::string name = NameText(msg->key_name, sizeof(msg->key_name));
  MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf::handle_msg_reg_delete_key_ind, key_name: " << name.c_str();
  // The name decides when there is one, and the id is used only for an empty name. An empty name
  // with id 0 finds nothing, so such a message deletes nothing.
  MC_Reg_Key* key = name.empty() ? (msg->key_id != 0 ? get_key_by_id(msg->key_id) : nullptr) : get_key(name.c_str());
  if (key != nullptr && key != this) key->delete_key(0);
}

void CClassImccConf::handle_obj_cfm(const IMCC_Obj_Confirm* msg) {
  // A missing table is accepted only with a count of 0, where the loop does not run.
  if (msg == nullptr || (msg->objects == nullptr && msg->number_of_objects != 0)) return;
  std::string key_name = NameText(msg->key_name, sizeof(msg->key_name));
  MC_Reg_Key* key = get_key(key_name.c_str(), msg->key_id);
  for (uint16_t i = 0; i < msg->number_of_objects; ++i) {
    const IMCC_Obj_Confirm_Entry& entry = msg->objects[i];
    std::string name = NameText(entry.obj_name, sizeof(entry.obj_name));
    MC_LOG(MC_LOG_INFO) << "[TCCL]" << "CClassImccConf::handle_msg_reg_register_obj_cfm... key: " << key_name.c_str()
                        << ", obj: " << name.c_str();
    MC_Reg_Object* object = key != nullptr ? key->get_object(name.c_str()) : nullptr;
    if (object == nullptr) continue;
    // Each entry is judged on its own, and 0 and 20 both count as accepted. For results 0, 20 and
    // 5 the first two objects stay and the third is deleted, without stopping the loop.
    if (entry.result != 0 && entry.result != 20) {
      object->delete_obj(0);
      continue;
    }
    // Must come before OnRegParameterInd: OnUpdate hands the object id of a share token to the
    // conference, and in the other order that id would still be 0.
    if (object->get_obj_id() == 0) object->set_obj_id(entry.obj_id);
    CRegParameter* parameter = AsParameter(object);
    if (parameter != nullptr && parameter->get_obj_type() == MC_REG_TYPE_PARAMETER) parameter->OnRegParameterInd();
  }
}

void CClassImccConf::handle_obj_ind(const IMCC_Obj_Indication* msg) {
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassImccConf::handle_msg_reg_register_obj_ind()... msg == null.";
    return;
  }
  if (msg->objects == nullptr) return;
  MC_Reg_Key* key = get_key(NameText(msg->key_name, sizeof(msg->key_name)).c_str(), msg->key_id);
  for (uint16_t i = 0; i < msg->number_of_objects; ++i) {
    const MC_Reg_Obj_Record* entry = msg->objects[i];
    if (entry == nullptr || key == nullptr) continue;
    std::string name = NameText(entry->name, sizeof(entry->name));
    MC_Reg_Object* known = key->get_object(name.c_str());
    // Covers objects registered from here as well as repeated indications. Only a missing id is
    // filled in; the value in the entry is not reported again.
    if (known != nullptr) {
      if (known->get_obj_id() == 0) known->set_obj_id(entry->obj_id);
      continue;
    }
    MC_LOG(MC_LOG_INFO) << "[T120][" << get_obj_key() << "]" << "handle_msg_reg_register_obj_ind obj_type="
                        << static_cast<unsigned>(entry->type) << ", obj_name=" << name.c_str();
    // Other object types are logged above and get no local object.
    if (entry->type != MC_REG_TYPE_PARAMETER) continue;
    CRegParameter* parameter = new (std::nothrow) CRegParameter(key, entry, this);
    if (parameter == nullptr) {
      MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "pParam is null.";
      return;
    }
    if (entry->data != nullptr && entry->data_length != 0) {
      // Stored before the value is played, so that a sink which asks for get_new_share_token_info
      // during the callback already finds the record. A parameter without data is still created,
      // but the sink hears of it only with its first update.
      if (name == CONF_PARAM_SHARE_TOKEN) store_token_value(entry->obj_id, entry->data, entry->data_length);
      parameter->OnRegParameterInd();
    } else {
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[share_token]CClassImccConf::handle_msg_reg_register_obj_ind pParam obj_name."
                          << name.c_str();
    }
    parameter->release_reference();  // the key keeps it
  }
}

void CClassImccConf::handle_obj_delete_ind(const IMCC_Deleted_Object* msg) {
  if (msg == nullptr) return;
  // Found by id alone, so this removes an object of any class; an unknown id is ignored.
  MC_Reg_Object* object = get_object_by_id(msg->obj_id);
  if (object != nullptr) object->delete_obj(0);
}

void CClassImccConf::handle_parameter_update(const IMCC_Parameter_Update* msg) {
  if (msg == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCCL]" << "CClassImccConf::handle_msg_parameter_update_ind, (NULL == msg)";
    return;
  }
  // An object id is the key id in the upper 16 bits and the object number in the lower: key 3 and
  // object 5 give 0x00030005, or 196613. The cast makes the shift unsigned.
  uint32_t obj_id = (static_cast<uint32_t>(msg->key_id) << 16) | msg->obj_num;
  CRegParameter* parameter = AsParameter(get_object_by_id(obj_id));
  if (parameter == nullptr) return;
  // Brings the two fields into step: a length of 0 gives null data, and null data gives length 0.
  // The code below can then take either as a sign of an empty value.
  const uint8_t* data = msg->data_length != 0 ? msg->data : nullptr;
  uint32_t length = data != nullptr ? msg->data_length : 0;
  // An id of 0 means that no share token has been seen yet, so it must not match.
  if (m_token_param_id != 0 && obj_id == m_token_param_id) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]"
                        << "[share_token]CClassImccConf::handle_msg_parameter_update_ind ShareToken update indication,param id="
                        << obj_id;
    if (m_pTokenObjInd != nullptr) {
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "[share_token]msg->data_len=" << length
                          << ",data_len=" << m_pTokenObjInd->data_len;
      // A value of the same length is copied over the old bytes; another length gets a new buffer.
      // Going from 40 to 64 bytes frees the 40 and allocates 64, while an empty value leaves null
      // and 0. If memory runs out the length is also 0, so it matches what is really there.
      if (m_pTokenObjInd->data_len != length || m_pTokenObjInd->data == nullptr) {
        delete[] m_pTokenObjInd->data;
        m_pTokenObjInd->data = length != 0 ? new (std::nothrow) uint8_t[length] : nullptr;
        m_pTokenObjInd->data_len = m_pTokenObjInd->data != nullptr ? length : 0;
        if (m_pTokenObjInd->data == nullptr && length != 0) {
          MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "[share_token] new m_pTokenObjInd->data fail.";
        }
      }
      // Done before OnUpdate, so a sink that reads the share token during its callback gets the
      // new value and not the previous one.
      if (m_pTokenObjInd->data != nullptr) memcpy(m_pTokenObjInd->data, data, m_pTokenObjInd->data_len);
    }
  }
  parameter->add_reference();  // OnUpdate may reach a sink that deletes it
  parameter->OnUpdate(length, data);
  parameter->release_reference();
}

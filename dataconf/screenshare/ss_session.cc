// The screen-share session: joining, leaving, sending and the user-data
// indication. The annotation registry is in ss_anno_registry.cc.
#include "dataconf/screenshare/ss_session.h"

#include <cstdint>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_result_codes.h"

#define SS_SESS_LOG(level) MC_LOG(level) << "[TCSS]"

CSsSession::CSsSession(MC_Conference* conference, CSsSessionComponent* component)
    : MC_Session(conference), m_pComponent(component), m_pConf(conference) {
  SS_SESS_LOG(MC_LOG_INFO) << "CSsSession::CSsSession() this = "
                           << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this));
}

CSsSession::~CSsSession() {
  SS_SESS_LOG(MC_LOG_INFO) << "CSsSession::~CSsSession() this = "
                           << static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this));
  m_pConf = nullptr;
  std::lock_guard<std::mutex> hold(m_annoLock);
  // The map holds one reference on each key.
  for (auto& entry : m_RootKeyMap) {
    if (entry.second != nullptr) entry.second->release_reference();
  }
  m_RootKeyMap.clear();
  m_AnnoListMap.clear();
  m_AnnoUserSet.clear();
  m_AnnoUserHistory.clear();
  m_annoOwners.clear();
}

void CSsSession::on_session_create_cfm(uint32_t result) {
  SS_SESS_LOG(MC_LOG_INFO) << "==> CSsSession::on_session_create_cfm()... result=" << result;
  if (result == 0) m_bSessionCreated = 1;
}

void CSsSession::on_session_join_cfm(uint32_t) {}
void CSsSession::on_session_terminate_ind(uint32_t) {}
void CSsSession::on_session_terminate_notify() {}
void CSsSession::on_session_reserved2() {}

void CSsSession::handle_msg(uint32_t type, const void* record) {
  switch (type) {
    case IMCC_CB_DATA_INDICATION:
      HandleUserDataInd(static_cast<const IMCC_Data_Indication*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_CONFIRM:
      HandleRegKeyCfm(static_cast<const IMCC_Key_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_KEY_INDICATION:
      HandleRegKeyInd(static_cast<const IMCC_Key_Indication*>(record));
      break;
    case IMCC_CB_DELETE_KEY_INDICATION:
      HandleDeleteKeyInd(static_cast<const IMCC_Key_Record*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_CONFIRM:
      HandleRegObjCfm(static_cast<const IMCC_Obj_Confirm*>(record));
      break;
    case IMCC_CB_REGISTER_OBJ_INDICATION:
      HandleRegObjInd(static_cast<const IMCC_Obj_Indication*>(record));
      break;
    case IMCC_CB_DELETE_OBJ_INDICATION:
      HandleDeleteObjInd(static_cast<const IMCC_Deleted_Object*>(record));
      break;
    case IMCC_CB_EDIT_UPDATE_INDICATION:
      HandleEditUpdateInd(static_cast<const IMCC_Edit_Update*>(record));
      break;
    default:
      break;
  }
}

void CSsSession::HandleUserDataInd(const IMCC_Data_Indication* msg) {
  if (msg == nullptr) {
    SS_SESS_LOG(MC_LOG_ERROR) << "[T120][" << get_obj_key() << "]" << "handle_msg_user_data_ind... msg is Null.";
    return;
  }
  if (m_pComponent == nullptr) return;
  m_pComponent->OnHandleSessionData(msg->user_No, msg->sender_node_id, msg->user_data, msg->user_data_length,
                                    msg->is_key_packet != 0 ? 1 : 0, msg->packet_type);
}

int CSsSession::JoinSession(uint8_t sess_id, uint8_t sess_flag, uint8_t info_length, const uint8_t* info) {
  SS_SESS_LOG(MC_LOG_INFO) << "==> CSsSession::JoinSession()...sess_id:" << static_cast<unsigned>(sess_id)
                           << ", sess_flag:" << static_cast<unsigned>(sess_flag)
                           << ", sess_info_length:" << static_cast<unsigned>(info_length)
                           << ", sess_info:" << (info != nullptr ? 1 : 0);
  const int ret = join_request(sess_id, SS_SESSION_TYPE, sess_flag, info_length, info, 0);
  if (ret != 0) SS_SESS_LOG(MC_LOG_ERROR) << "CSsSession::JoinSession()... join_request failed! nRet = " << ret;
  m_sendSessId = sess_id;
  SS_SESS_LOG(MC_LOG_INFO) << "<== CSsSession::JoinSession().. iRet:" << ret;
  return ret;
}

int CSsSession::AttachSession(uint8_t sess_id) {
  SS_SESS_LOG(MC_LOG_INFO) << "==> CSsSession::AttachSession...sess_id:" << static_cast<unsigned>(sess_id);
  const int ret = attach_session(sess_id, SS_SESSION_TYPE, 1, 0, nullptr, 0);
  if (ret != 0) SS_SESS_LOG(MC_LOG_ERROR) << "CSsSession::AttachSession... attach_session failed! nRet = " << ret;
  // An attached session always speaks as the screen-share session.
  m_sendSessId = SS_SESSION_TYPE;
  return ret;
}

void CSsSession::RegisterSessionKey(uint8_t number) { register_key_request(number); }

void CSsSession::ExitSession() {
  SS_SESS_LOG(MC_LOG_INFO) << "==> CSsSession::ExitSession()...";
  const int ret = leave_request();
  if (ret != 0) SS_SESS_LOG(MC_LOG_ERROR) << "=== CSsSession::ExitSession()... leave_request failed! nRet = " << ret;
  SS_SESS_LOG(MC_LOG_INFO) << "<== CSsSession::ExitSession()...";
}

uint32_t CSsSession::GetUserID(uint64_t user_no) {
  if (m_pConf == nullptr) {
    SS_SESS_LOG(MC_LOG_ERROR) << "m_pConf is null";
    return 0;
  }
  return QueryUserID(user_no);
}

uint32_t CSsSession::QueryUserID(uint64_t user_no) {
  if (m_pConf == nullptr || user_no > UINT32_MAX) return 0;
  const MC_User_Info* info = m_pConf->get_my_user_info(static_cast<uint32_t>(user_no));
  return info != nullptr ? info->user_log_id : 0;
}

uint64_t SsOwnUserNo(const MC_Conference* conference) {
  if (conference == nullptr) return 0;
  const uint64_t joined = conference->get_my_user_No();
  return joined != 0 ? joined : conference->get_session_user_No();
}

uint64_t CSsSession::GetMyUserNo() { return SsOwnUserNo(m_pConf); }

uint32_t CSsSession::GetServerNodeID() {
  return m_pConf != nullptr ? m_pConf->get_server_time_destination() : 0;
}

uint32_t CSsSession::GetConfID() { return m_pConf != nullptr ? m_pConf->get_conf_id() : 0; }

void CSsSession::SetEnableRtpEncrypt(bool enable) {
  // The conference has no RTP-encryption switch of its own: the screen's
  // media leaves through the media layer's auxiliary stream, which keeps
  // its own protection. The request is logged and has no further effect.
  SS_SESS_LOG(MC_LOG_INFO) << "=== CSsSession::SetEnableRtpEncrypt... bEnable:" << (enable ? "true" : "false");
}

uint32_t CSsSession::SendData(uint8_t, const uint8_t*, uint32_t) {
  // The conference's request for such packets does nothing: the encoded
  // screen travels on the auxiliary stream, not through this session.
  return SS_OK;
}

uint32_t CSsSession::SendMspMsg(uint8_t msg_type, const uint8_t* data, uint32_t length) {
  SS_SESS_LOG(MC_LOG_INFO) << "=== CSsSession::SendMspMsg... wLen:" << length
                           << ",ucMsgType:" << static_cast<unsigned>(msg_type)
                           << ",m_pconf:" << (m_pConf != nullptr ? 1 : 0);
  if (m_pConf != nullptr && m_sendSessId != 0) CoreSendToMsp(m_sendSessId, msg_type, length, data);
  return SS_OK;
}

uint32_t CSsSession::SendSessionData(uint32_t dest_node_id, uint32_t reliable, uint32_t priority,
                                     const uint8_t* data, uint32_t length, uint32_t data_id, uint32_t key,
                                     uint8_t packet_type) {
  const uint64_t length_and_id = (static_cast<uint64_t>(data_id) << 32) | length;
  const int error = CoreSendData(dest_node_id, m_sendSessId, priority, static_cast<uint8_t>(reliable & 0xFF),
                                 static_cast<uint8_t>(key & 0xFF), packet_type, data, length_and_id);
  SS_SESS_LOG(MC_LOG_DEBUG) << "=== CSsSession::SendSessionData, dwDestNodeId = " << dest_node_id
                            << ", m_sess_id = " << static_cast<unsigned>(m_sendSessId) << ", bKey = " << key
                            << ", dwLen = " << length << ", dwDataID = " << data_id << ",ePriority=" << priority
                            << ",bReliable=" << reliable << ",ucPacketType=" << static_cast<unsigned>(packet_type)
                            << ",error:" << error;
  return SS_OK;
}

int CSsSession::StartSessionTimer(uint32_t repeat) {
  if (m_pConf == nullptr) return 0;
  return static_cast<int>(m_pConf->start_session_timer(repeat));
}

int CSsSession::CoreSendData(uint32_t dest_node_id, uint8_t sess_id, uint32_t priority, uint8_t reliable,
                             uint8_t key, uint8_t packet_type, const uint8_t* data, uint64_t length_and_id) {
  return imcc_send_data_request_ex(get_user_handle(), dest_node_id, sess_id, priority, 0, reliable, key,
                                   packet_type, 0, 0, nullptr, data, length_and_id);
}

int CSsSession::CoreSendToMsp(uint8_t sess_id, uint8_t msg_type, uint32_t length, const uint8_t* data) {
  return m_pConf != nullptr ? m_pConf->send_message_to_msp(sess_id, msg_type, length, data) : 0;
}

// The proxy as the sink of the conference logic and of the document-share
// component: most reports become one sink message to the application; the
// token message is parsed and decided here; a restart of the share moves to
// "MAIN"; and the engines' pace follows sharing (fast while a share or a new
// document is under way, slow again when the token is released).
//
// These handlers run on the reporting thread ("RQMX", "MAIN" or a
// component's own thread) and push their sink messages there, except the
// document data notification 2808, which waits in the queue for "MAIN".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/conf_token_msg.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_server_engine.h"
#include "support/securec/securec.h"

namespace {

// Engine pace: the poll time-out when idle and the sleep after work, in ms.
constexpr uint32_t kPaceFastMode = 2;
constexpr uint32_t kPaceFastEmptyMs = 5;
constexpr uint32_t kPaceFastUsedMs = 3;
constexpr uint32_t kPaceSlowEmptyMs = 50;
constexpr uint32_t kPaceSlowUsedMs = 45;
// The two server engines of the data conference.
const char kEngineRqmx[] = "RQMX";
const char kEngineNc[] = "NC";

// The screen-share session event that an owner or release indication is.
constexpr uint32_t kAsEventSession = 2;
constexpr uint32_t kAsSessionOwner = 1;

// Token types that the screen-share side may take for itself.
constexpr uint8_t kTokenTypeShareMax = 1;

// The document change report's flags: a document removed or created.
constexpr uint32_t kDocRemoved = 0;
constexpr uint32_t kDocCreated = 1;
// Its event-track line.
constexpr uint16_t kDocTrackEvent = 21107;
constexpr size_t kDocTrackLineBytes = 1024;

// The document-share component's id as the ready message's second value.
constexpr int64_t kReadyComWb = SINK_COM_WB;

void SinkLogSecure(errno_t code) {
  if (code != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << code;
}

void SetPace(const char* name, uint32_t empty_ms, uint32_t used_ms) {
  MC_Server_Engine* engine = MC_Svr_Find_Engine(name);
  if (engine != nullptr) engine->set_timeout(empty_ms, used_ms);
}

const char* TrackDirection(uint32_t direction) {
  switch (direction) {
    case 0:
      return "Send";
    case 1:
      return "Recv";
    default:
      return "Unknown";
  }
}

}  // namespace

// ---- pacing, users and the token decision ----------------------------------------------

void CConfProxy::SetEnginePace(uint32_t mode) {
  const bool fast = mode == kPaceFastMode;
  const uint32_t empty_ms = fast ? kPaceFastEmptyMs : kPaceSlowEmptyMs;
  const uint32_t used_ms = fast ? kPaceFastUsedMs : kPaceSlowUsedMs;
  SetPace(kEngineRqmx, empty_ms, used_ms);
  SetPace(kEngineNc, empty_ms, used_ms);
  // A conference's own engine is named by its id.
  char own[16];
  if (snprintf_s(own, sizeof(own), sizeof(own) - 1, "%u", m_confInfo.conf_id) > 0) SetPace(own, empty_ms, used_ms);
}

uint32_t CConfProxy::GetUserNoByUserId(uint32_t user_id) {
  if (!m_bJoined) return TC_CONF_ERROR_NO_JOIN;
  IConfVisitor* visitor = m_pVisitor;
  IConfUserData* users = visitor != nullptr ? visitor->get_user_data() : nullptr;
  if (users == nullptr) return 0;
  // The directory keeps users by their id, the low word of their number:
  // a user it knows (one with a node) is numbered by that id.
  return users->get_conf_user_node(user_id) != 0 ? user_id : 0;
}

bool CConfProxy::CheckMsgCallBack(uint32_t msg_type, uint32_t user_type, uint32_t user_id) {
  (void)user_type;
  if (m_pAS == nullptr) {
    MC_LOG(MC_LOG_WARNING) << "[TCSS]" << "CConfProxy::CheckMsgCallBack  NULL == m_pAS";
    return true;
  }
  if (msg_type != CONF_TOKEN_MSG_OWNER_IND && msg_type != CONF_TOKEN_MSG_RELEASE_IND) return true;
  const uint32_t added = msg_type == CONF_TOKEN_MSG_OWNER_IND ? 1 : 0;
  onAsStateUpdate(kAsEventSession, kAsSessionOwner, added, &user_id, sizeof(user_id));
  return false;
}

void CConfProxy::on_conf_token_msg(const uint8_t* data, uint32_t length) {
  const ConfTokenMsg token = ReadConfTokenMsg(data, length);
  m_ucTokenType = token.token_type;
  const uint32_t user_no = token.user_type == 0 ? GetUserNoByUserId(token.user_id) : token.user_id;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "on_conf_token_msg , ucTokenType = " << static_cast<unsigned>(token.token_type)
                      << ", ucMsgType(2 owner_ind, 3 release_ind) = " << static_cast<unsigned>(token.msg_type)
                      << ", ucUserType = " << static_cast<unsigned>(token.user_type) << ", ulUserId = " << token.user_id
                      << ", ulTmpUserID = " << user_no << ", ucResult = " << static_cast<unsigned>(token.result)
                      << ", ulExtendDataLen = " << token.extend_data_len;
  IComponentAS* as = m_pAS;
  if (as != nullptr) as->SH_ClearShareReset();
  const bool indication = token.msg_type == CONF_TOKEN_MSG_OWNER_IND || token.msg_type == CONF_TOKEN_MSG_RELEASE_IND;
  if (user_no != 0 && indication) SetEnginePace(token.msg_type);

  if (token.token_type <= kTokenTypeShareMax && !CheckMsgCallBack(token.msg_type, token.user_type, token.user_id)) {
    // The screen-share side took it as its session event.
  } else if (user_no != 0 || token.msg_type != CONF_TOKEN_MSG_OWNER_IND) {
    ConfTokenRecord record;
    SinkLogSecure(memset_s(&record, sizeof(record), 0, sizeof(record)));
    record.msg_type = token.msg_type;
    record.token_type = token.token_type;
    record.user_type = token.user_type;
    record.user_no = user_no;
    record.result = token.result;
    PushMsg(SINK_COM_CONF, CONF_MSG_ON_TOKEN, 0, 0, &record, sizeof(record));
  } else {
    MC_LOG(MC_LOG_WARNING) << "[TCCL][share_token]on_conf_token_msg user id is 0.";
  }
  m_isNotSendUserId = false;
}

// ---- the other reports of the logic ----------------------------------------------------

void CConfProxy::on_update_conf_parameter(const char* name, const uint8_t* data, uint16_t length) {
  const char* text = name != nullptr ? name : "";
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::on_update_conf_parameter... msg_name = " << text
                      << ", msg_len = " << static_cast<unsigned>(length);
  ConfParamUpdateRecord record;
  SinkLogSecure(memset_s(&record, sizeof(record), 0, sizeof(record)));
  SinkLogSecure(strncpy_s(record.name, sizeof(record.name), text, sizeof(record.name) - 1));
  record.name[sizeof(record.name) - 1] = '\0';
  record.data = data;
  record.length = length;
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_UPDATE_PARAM, 0, 0, &record, sizeof(record));
}

void CConfProxy::on_conf_ms_version_ind(uint32_t major, uint32_t sub, uint32_t build_time, uint32_t reserve) {
  if (m_pLogic != nullptr) m_pLogic->onSetMsVersion(major, sub, build_time, reserve);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::on_conf_ms_version_ind...m_pLogic = " << tc_object_id(m_pLogic);
}

void CConfProxy::on_conf_restart_share(uint64_t value) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "==> CConfProxy::on_conf_restart_share";
  if (IsInCallerThread()) {
    IComponentAS* as = m_pAS;
    if (as != nullptr) as->SH_Reset(static_cast<uint32_t>(value));
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "<== CConfProxy::on_conf_restart_share";
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "== CConfProxy::on_conf_restart_share in thread,";
  CAsRestartShareOrView* msg = new (std::nothrow) CAsRestartShareOrView(CALL_AS_RESTART_SHARE);
  if (msg == nullptr) return;
  msg->m_value = value;
  CallAndWait(msg, CONF_PROXY_CALL_WAIT_MS);
  msg->Release();
}

// A view restart asks nothing of the proxy.
void CConfProxy::on_conf_restart_view(uint16_t) {}

void CConfProxy::on_conf_share_tokenid(const char* token_id) {
  const char* text = token_id != nullptr ? token_id : "";
  IComponentAS* as = m_pAS;
  if (as != nullptr) {
    // The component keeps its own copy.
    as->SH_SetShareTokenId(text);
    return;
  }
  m_strShareTokenId = text;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::on_conf_share_tokenid, m_pAS is null";
}

void CConfProxy::on_conf_user_loginid(const char* login_id) {
  const char* text = login_id != nullptr ? login_id : "";
  IComponentAS* as = m_pAS;
  if (as != nullptr) {
    as->SH_SetUserLoginId(text);
    return;
  }
  m_strLoginId = text;
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::on_conf_user_loginid, m_pAS is null";
}

// ---- the document-share component's reports --------------------------------------------

void CConfProxy::onDsComponentReady(uint32_t value) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDSComponentReady...";
  if (m_pWB != nullptr) m_pWB->SetAnnoNameDisplayCtrl(m_confInfo.display_anno_name != 0 ? 1 : 0);
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_COMPONENT_READY, value, kReadyComWb, nullptr, 0);
}

void CConfProxy::onDsMsg2814(uint32_t value1, uint32_t value2) {
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_NOTICE_2814, value1, value2, nullptr, 0);
}

void CConfProxy::onDsCurrentPageInd(uint32_t doc_id, uint32_t page_id) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDsCurrentPageInd()... nDocID = " << doc_id
                      << ", nPageID = " << page_id;
  WbCurrentPageRecord record;
  SinkLogSecure(memset_s(&record, sizeof(record), 0, sizeof(record)));
  record.doc_id = doc_id;
  record.page_id = page_id;
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_ON_CURRENT_PAGE_IND, 0, 0, &record, sizeof(record));
}

void CConfProxy::onDsCurrentPage(uint32_t doc_id, uint32_t page_id) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDsCurrentPage()... nDocID = " << doc_id << ", nPageID = " << page_id;
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_ON_CURRENT_PAGE, doc_id, page_id, nullptr, 0);
}

void CConfProxy::onDsMsg2804(uint32_t value1, uint32_t value2, const void* record32) {
  // The component's 32-byte record, when it gave one.
  const uint32_t length = record32 != nullptr ? 32 : 0;
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_NOTICE_2804, value1, value2, record32, length);
}

void CConfProxy::onDsReciveDocPage(uint32_t doc_id, uint32_t page_id) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDsReciveDocPage()... nDocID = " << doc_id
                      << ", nPageID = " << page_id;
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_RECV_DOC_PAGE, doc_id, page_id, nullptr, 0);
}

void CConfProxy::onDsDocChange(uint32_t flag, uint32_t doc_id, uint32_t value, uint32_t ignored,
                               const uint32_t* track) {
  (void)ignored;
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDocChange()... nDocID = " << doc_id << ",nFlag = " << flag
                      << ",pData = " << tc_object_id(track);
  if (track != nullptr) {
    char line[kDocTrackLineBytes];
    const int printed = snprintf_s(line, sizeof(line), sizeof(line) - 1, "\"-\",\"%u\",\"%s\",\"%u\",\"White Board\"",
                                   track[0], TrackDirection(track[1]), flag);
    if (printed < 0) {
      MC_LOG(MC_LOG_WARNING) << "[TCAP]" << "snprintf_s failed.";
    } else {
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDocChange()... on_track_log ID = " << kDocTrackEvent
                          << ", caLog = " << line;
      on_conf_track_ind(kDocTrackEvent, line);
    }
  }
  if (flag == kDocRemoved) {
    PushMsg(SINK_COM_WB, COMPT_MSG_WB_DOC_CHANGE_0, doc_id, value, nullptr, 0);
  } else if (flag == kDocCreated) {
    SetEnginePace(kPaceFastMode);
    PushMsg(SINK_COM_WB, COMPT_MSG_WB_DOC_CHANGE, doc_id, value, nullptr, 0);
  }
}

void* CConfProxy::onDsGetShareTokenInfo(void** out, int need_wait) {
  if (out != nullptr) *out = nullptr;
  IConfVisitor* visitor = m_pVisitor;
  if (visitor == nullptr || out == nullptr) return nullptr;
  ShareTokenRecord* record = nullptr;
  visitor->get_new_share_token_info(&record, need_wait);
  *out = record;
  return record;
}

void CConfProxy::onDsTokenMsg(const uint8_t* buffer, uint32_t length) { on_conf_token_msg(buffer, length); }

void CConfProxy::onDsDocDataNotify(uint32_t doc_id, uint32_t page_id) {
  if (m_sinkMsgMgr.HasMsg(COMPT_MSG_WB_DOC_DATA_NOTIFY)) return;
  MC_LOG_OPER(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDsDocDataNotify nDocID = " << doc_id
                           << ", nPageID=" << page_id;
  m_sinkMsgMgr.PushMsg(SINK_COM_WB, COMPT_MSG_WB_DOC_DATA_NOTIFY, doc_id, page_id, nullptr, 0);
}

void CConfProxy::onDsDocPageSize(uint32_t doc_id, const void* page_size) {
  const WbPageSizeRecord* record = static_cast<const WbPageSizeRecord*>(page_size);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onDsDocPageSize()... nDocID = " << doc_id
                      << ", width = " << (record != nullptr ? record->width : 0)
                      << ", height = " << (record != nullptr ? record->height : 0);
  PushMsg(SINK_COM_WB, COMPT_MSG_WB_DOC_PAGE_SIZE, doc_id, 0, record, record != nullptr ? sizeof(*record) : 0);
}

uint32_t CConfProxy::OnAnnoGetUserName(uint32_t user_id, char* name64) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::OnAnnoGetUserName...";
  IConfVisitor* visitor = m_pVisitor;
  IConfUserData* users = visitor != nullptr ? visitor->get_user_data() : nullptr;
  if (users == nullptr) return 0;
  // The directory answers the buffer it filled (or left alone for a user it
  // does not know): 1 when it answered one.
  return users->get_conf_user_name(user_id, name64) != nullptr ? 1 : 0;
}

void CConfProxy::OnAnnoAddAnnotNameDisPlay(void* name_record) {
  if (name_record == nullptr) return;
  const AnnotNameRecord* record = static_cast<const AnnotNameRecord*>(name_record);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::OnAnnoAddAnnotNameDisPlay()... doc_id = " << record->doc_id
                      << ", page_id = " << record->page_id
                      << ", user_No = " << static_cast<unsigned long long>(record->user_no)
                      << ", base_annot_id = " << record->annot_id;
  PushMsg(SINK_COM_WB, COMPT_MSG_ANNOT_NAME_DISPLAY, 0, 0, record, sizeof(*record));
}

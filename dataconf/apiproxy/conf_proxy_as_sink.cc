// The proxy as the sink of the screen-share component and of the annotation
// component: their reports become sink messages to the application, the
// screen-share session's join runs the component's ready sequence, and the
// three reports that drive the component back run on "MAIN".
//
// Everything the component passes on may come from the network (event
// values, user ids, data blocks of any length): the handlers read a data
// block only within the length given with it and hand the application only
// bytes that exist.
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "dataconf/apiproxy/call_ids.h"
#include "dataconf/apiproxy/conf_proxy.h"
#include "dataconf/apiproxy/sink_msg_ids.h"
#include "dataconf/conflogic/conf_core.h"
#include "dataconf/conflogic/conf_user_mgr.h"
#include "dataconf/mcs/mc_log.h"
#include "support/securec/securec.h"

namespace {

// The component's state events (its SHCBK_STATE_ ids).
constexpr uint32_t kStateSharingState = 1;
constexpr uint32_t kStateSession = 2;
constexpr uint32_t kState7 = 7;
constexpr uint32_t kState8 = 8;
constexpr uint32_t kStateStartShare = 11;
constexpr uint32_t kStateShareInitFail = 12;
constexpr uint32_t kStateSwitchCaptureType = 13;
constexpr uint32_t kStateAppNotForeground = 14;
constexpr uint32_t kStateCaptureFallback = 15;
// Sub types of the session event, and the owner event's parameter.
constexpr uint32_t kSessionOwner = 1;
// A session event with this sub type leaves onAsStateUpdate early: it carries the share type in
// its parameter and starts the ready sequence instead of becoming a state message.
constexpr uint32_t kSessionJoined = 3;
// CheckMsgCallBack reports an owner indication with parameter 1 and a release indication with 0.
// The log names every value other than 1 a delete.
constexpr uint32_t kOwnerAdded = 1;
// The sharing state's parameter and the data word that starts annotation.
constexpr uint32_t kSharingStartSend = 2;
constexpr uint32_t kSharingStartView = 1;
constexpr uint32_t kSharingStop = 0;
// The first data word must equal this value as a whole; it is not tested as a bit, so 513 does not
// count as annotation.
constexpr uint32_t kSharingAnnotationWord = 512;

// The share type whose ready sequence replays the share token.
constexpr uint32_t kAsTypeScreenShareEx = 2;
// Share properties the ready sequence sets.
constexpr uint32_t kReadyPropPlainAnnotation = 54;
constexpr uint32_t kReadyPropDisplayAnnotName = 55;

// User-defined events with a user id to translate.
constexpr uint32_t kUserDefineUser = 1;
// For this event the user id travels as the first word of the data block, while kUserDefineUser
// carries it in the parameter.
constexpr uint32_t kUserDefineDataUser = 2;

// Annotation message types of onAsAnnotMsgCallback.
constexpr uint32_t kAnnotMsgGetUserName = 3;
constexpr uint32_t kAnnotMsgDynamicBgCap = 4;
constexpr uint32_t kAnnotMsgNameDisplay = 5;

// The state events passed to the application under their own id.
bool PassedThrough(uint32_t event) {
  // The ids do not form one closed range: 2172 and 2173 return false, and onAsStateUpdate then
  // only logs them.
  switch (event) {
    case 2123:
    case 2131:
    case 2171:
    case 2174:
    case 2175:
    case 2176:
    case 2177:
    case 2178:
    case 2179:
    case 2180:
      return true;
    default:
      return false;
  }
}

// The first 32-bit word of a data block, when the block holds one.
bool DataFirstWord(const void* data, uint32_t length, uint32_t* word) {
  // A block of 3 bytes or less fails here and leaves the output word untouched, which is why the
  // callers set their word to 0 beforehand.
  if (data == nullptr || length < sizeof(uint32_t)) return false;
  // The block may start at any address, so the word is copied out rather than read through a cast
  // pointer. It is taken in the host's byte order.
  std::memcpy(word, data, sizeof(uint32_t));
  return true;
}

// Whether a sharing-state report says annotation starts.
bool StartsAnnotation(uint32_t param, const void* data, uint32_t length) {
  uint32_t word = 0;
  // The order of the tests matters: the word is compared only after DataFirstWord has filled it.
  // Parameter 2 with a 4-byte block holding 512 gives true; the same block with parameter 0, a
  // stop, gives false, and so does a 2-byte block.
  return param != 0 && DataFirstWord(data, length, &word) && word == kSharingAnnotationWord;
}

const char* AsSinkBool(bool value) { return value ? "true" : "false"; }

void AsSinkLogSecure(errno_t code) {
  // A failed secure call is only logged; the caller carries on with its next step.
  if (code != EOK) MC_LOG(MC_LOG_WARNING) << "secure function return=" << code;
}

}  // namespace

// ---- state events ------------------------------------------------------------------------

void CConfProxy::onAsStateUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                 uint32_t length) {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate... Sharing** EventT:" << event
                           << ", SubT:" << sub_type << ", Param:" << param << ", pData:" << tc_object_id(data)
                           << ", dwDataLen:" << length;
  printAsStateUpdateLog(event, sub_type, param, data, length);

  // This test comes before the others because a join must not go out as a plain state message.
  // Event 2 with sub type 3 and parameter 2 runs NotifyAsReady(2), and the application hears of it
  // through CONF_MSG_ON_COMPONENT_READY.
  if (event == kStateSession && sub_type == kSessionJoined) {
    IComponentAS* as = m_pAS;
    // The type is stored before NotifyAsReady runs, so whatever the ready sequence calls already
    // finds the new value in the component.
    if (as != nullptr) as->share_type_word.store(param);
    NotifyAsReady(param);
    return;
  }
  if (PassedThrough(event)) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate dwEventType: " << event;
    // Here the event number itself serves as the message id, whereas the cases below map small
    // event numbers to COMPT_MSG_AS_ ids.
    PushMsg(SINK_COM_AS, event, sub_type, param, data, length);
    return;
  }
  switch (event) {
    case kStateSharingState:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate. Update Sharing State. dwSubType: " << sub_type
                          << ", dwParam: " << param
                          << ", m_bAsAnnotation: " << AsSinkBool(StartsAnnotation(param, data, length));
      // The annotation test above feeds the log line only. The application gets the raw values and
      // the data block and has to find the annotation word itself.
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_SHARING_STATE, sub_type, param, data, length);
      break;
    case kState7:
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_STATE_2127, sub_type, param, data, length);
      break;
    case kState8:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate. Update Sharing State. nCallbackType: "
                          << COMPT_MSG_AS_STATE_2128 << ", dwSubType: " << sub_type << ", dwParam: " << param
                          << ", pData: " << tc_object_id(data) << ", dwDataLen: " << length;
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_STATE_2128, sub_type, param, data, length);
      break;
    case kStateStartShare:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate. SHCBK_STATE_START_SHARE. errcode: " << param;
      // The error code goes in the parameter's place, and the sub type and data are dropped. The
      // init failure below differs in that it keeps its sub type.
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_START_SHARE_RESULT, 0, param, nullptr, 0);
      break;
    case kStateShareInitFail:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsStateUpdate. SHCBK_STATE_SHARE_INIT_FAIL. errcode: "
                          << param;
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_SHARE_INIT_FAIL, sub_type, param, nullptr, 0);
      break;
    case kStateSwitchCaptureType:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "SHCBK_STATE_SHARE_SWITCH_CAPTURE_TYPE";
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_SWITCH_CAPTURE_TYPE, 0, 0, nullptr, 0);
      break;
    case kStateAppNotForeground:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "SHCBK_STATE_SHARINGAPP_NOT_FOREGROUND";
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_APP_NOT_FOREGROUND, 0, 0, nullptr, 0);
      break;
    case kStateCaptureFallback:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "SHCBK_STATE_CAPTURE_FALLBACK";
      PushMsg(SINK_COM_AS, COMPT_MSG_AS_CAPTURE_FALLBACK, 0, 0, nullptr, 0);
      break;
    default:
      // Other events (the session's owner events among them) are only logged.
      break;
  }
}

void CConfProxy::printAsStateUpdateLog(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                       uint32_t length) {
  // The texts start out as plain numbers and are replaced where a name is known, so an unknown sub
  // type or parameter still shows its number. Event 1 with parameter 2 prints "start send", while
  // parameter 9 prints "9".
  std::string event_text;
  std::string sub_text = std::to_string(sub_type);
  std::string param_text = std::to_string(param);
  std::string data_text = data != nullptr ? "" : "NULL";
  if (event == kStateSession) {
    event_text = "SHCBK_STATE_SESSION";
    if (sub_type == kSessionOwner) {
      sub_text = "SHSESSION_OWNER";
      if (param == kOwnerAdded) {
        param_text = "SHACTION_ADD";
      } else {
        param_text = "SHACTION_DELETE";
        // A delete prints NULL even when a block came along, as it does when CheckMsgCallBack
        // reports a release with the user id. The real pointer is in the line onAsStateUpdate
        // logged just before.
        data_text = "NULL";
      }
    } else if (sub_type == kSessionJoined) {
      sub_text = "join session success";
    }
  } else if (event == kStateSharingState) {
    event_text = "SHCBK_STATE_SHARINGSTATE";
    if (data != nullptr) data_text = StartsAnnotation(param, data, length) ? "start annotation" : "no annotation";
    if (param == kSharingStartSend) {
      param_text = "start send";
    } else if (param == kSharingStartView) {
      param_text = "start view";
    } else if (param == kSharingStop) {
      param_text = "stop share";
    }
  } else {
    // Events other than these two get no second line; onAsStateUpdate has already logged their
    // numbers.
    return;
  }
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsStateUpdate... Sharing** EventT:(string)" << event_text.c_str()
                      << ", SubT:" << sub_text.c_str() << ", Param:" << param_text.c_str()
                      << ", pData:" << data_text.c_str() << ",dwDataLen:" << length;
}

// ---- the ready sequence ------------------------------------------------------------------

void CConfProxy::NotifyAsReady(uint32_t type) {
  IComponentAS* as = m_pAS;
  // The logic hears of the ready component before any switch is set. A null component skips only
  // the settings block below; the ready message is pushed in either case.
  if (m_pLogic != nullptr) m_pLogic->ComReadyNotify(as);
  if (as != nullptr) {
    // The conference record's switches, now that the component can take them.
    if (m_confInfo.display_anno_name != 0) as->SH_SetAnnoNameDisplayCtrl(true);
    // SH_SetProp takes an address and a size, hence the local copy. This property is set for a
    // zero switch too, while SH_SetAnnoNameDisplayCtrl above is called only to turn the display
    // on.
    const uint32_t display_names = m_confInfo.display_anno_name;
    as->SH_SetProp(kReadyPropDisplayAnnotName, &display_names, sizeof(display_names));
    as->SH_SetAnnoDynamicBG(m_confInfo.anno_dynamic_bg != 0);
    // The property has the opposite sense of the record's field: value_1008 of 0 sets it to 1, and
    // any other value sets it to 0.
    const uint32_t plain_annotation = m_confInfo.value_1008 == 0 ? 1 : 0;
    as->SH_SetProp(kReadyPropPlainAnnotation, &plain_annotation, sizeof(plain_annotation));
  }
  const uint32_t ready_type = type;
  // The second value names the component that is ready, and the share type follows as a 4-byte
  // data block. onAnnotComponentReady uses the same message but puts its value first and sends no
  // data.
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_COMPONENT_READY, 0, SINK_COM_AS, &ready_type, sizeof(ready_type));
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::NotifyAsReady... Sharing** Load Component Scucess!";

  if (type == kAsTypeScreenShareEx) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::NotifyAsReady... Sharing** Load CONF_AS_TYPE_SCREENSHARE_EX";
    // A share that began before this component joined: its token is
    // replayed so that the component learns who holds it.
    void* out = nullptr;
    const ShareTokenRecord* token = static_cast<const ShareTokenRecord*>(onAsGetShareTokenInfo(&out));
    // The replay can come back into onAsStateUpdate through CheckMsgCallBack, while this method is
    // still running. It does so with the owner sub type 1, not the joined sub type 3, so the ready
    // sequence does not start again. Without a visitor or a record the token is null and the
    // replay is skipped.
    if (token != nullptr) on_conf_token_msg(token->data, token->data_len);
    GetAsDataCapinfo();
    // For this share type the capture information is applied whether or not it was pending. The
    // flag is cleared afterwards so that a later join of another type does not apply the same
    // information again.
    OnSetAsDataCapinfo(&m_asDataCapInfo);
    m_asDataCapInfoPending = false;
    return;
  }
  // Other share types get the capture information only when some is waiting, and clearing the flag
  // makes sure it is handed over once.
  if (m_asDataCapInfoPending) {
    OnSetAsDataCapinfo(&m_asDataCapInfo);
    m_asDataCapInfoPending = false;
  }
}

void* CConfProxy::onAsGetShareTokenInfo(void** out) {
  // The output is cleared before the visitor is checked, so a caller never reads a stale pointer
  // after an early return. A null out is accepted here and the record is still returned;
  // onDsGetShareTokenInfo answers null in that case.
  if (out != nullptr) *out = nullptr;
  IConfVisitor* visitor = m_pVisitor;
  if (visitor == nullptr) return nullptr;
  ShareTokenRecord* record = nullptr;
  visitor->get_new_share_token_info(&record, 1);
  if (out != nullptr) *out = record;
  return record;
}

// ---- data, user and notice reports -------------------------------------------------------

void CConfProxy::onAsScreenDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                      uint32_t length) {
  MC_LOG(MC_LOG_DEBUG) << "[TCAP]" << "CConfProxy::onAsScreenDataUpdate... Sharing** EventT:" << event
                       << ", SubT:" << sub_type << ", Param:" << param;
  // The message id is the base plus the event number, so event 3 goes out as the base plus 3. The
  // annotation data below and the remaining user-defined events are numbered in the same way from
  // their own bases.
  PushMsg(SINK_COM_AS, COMPT_MSG_AS_SCREEN_DATA_BASE + event, sub_type, param, data, length);
}

void CConfProxy::onAsAnnotationDataUpdate(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                          uint32_t length) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsAnnotationDataUpdate... Sharing** EventT:" << event
                      << ", SubT:" << sub_type << ", Param:" << param;
  PushMsg(SINK_COM_AS, COMPT_MSG_AS_ANNOT_DATA_BASE + event, sub_type, param, data, length);
}

void CConfProxy::onAsUserDefineMsg(uint32_t event, uint32_t sub_type, uint32_t param, const void* data,
                                   uint32_t length) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsUserDefineMsg... Sharing** EventT:" << event
                      << ", SubT:" << sub_type << ", Param:" << param;
  if (event == kUserDefineUser) {
    // User id 0 skips the lookup and stays 0. In a joined conference GetUserNoByUserId also
    // answers 0 for a user the directory does not know, so the application can receive 0 for a
    // non-zero id.
    const uint32_t user_no = param != 0 ? GetUserNoByUserId(param) : 0;
    PushMsg(SINK_COM_AS, COMPT_MSG_AS_USER_DEFINE_USER, sub_type, user_no, data, length);
    return;
  }
  if (event != kUserDefineDataUser) {
    PushMsg(SINK_COM_AS, COMPT_MSG_AS_USER_DEFINE_BASE + event, sub_type, param, data, length);
    return;
  }
  // Data shorter than a word hold no user id: the user number is 0.
  uint32_t user_id = 0;
  const bool has_user = DataFirstWord(data, length, &user_id);
  const uint32_t user_no = has_user && user_id != 0 ? GetUserNoByUserId(user_id) : 0;
  // The application reads `length` bytes: the user number comes first and
  // whatever the component sent after the user id follows, so no byte past
  // what exists is handed out.
  uint8_t word[sizeof(uint32_t)] = {};
  std::memcpy(word, &user_no, sizeof(user_no));
  // This branch covers blocks with nothing after the user id. A 4-byte block goes out as the
  // 4-byte user number, a 3-byte block as 3 zero bytes, and a null block with a stated length of
  // 10 as 4 zero bytes.
  if (data == nullptr || length <= sizeof(word)) {
    const uint32_t word_length = length < sizeof(word) ? length : static_cast<uint32_t>(sizeof(word));
    PushMsg(SINK_COM_AS, COMPT_MSG_AS_USER_DEFINE_DATA_USER, sub_type, param, word, word_length);
    return;
  }
  // The component's block is const and cannot be changed in place, so the message is built in a
  // copy. The nothrow form makes a failed allocation arrive as null at the test below instead of
  // as an exception.
  uint8_t* copy = new (std::nothrow) uint8_t[length];
  if (copy == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAP]" << "CConfProxy::onAsUserDefineMsg new failed, dataLen = " << length;
    // Without memory for the copy the report still goes out, cut down to the user number: the
    // length is 4 and the bytes after the user id are dropped.
    PushMsg(SINK_COM_AS, COMPT_MSG_AS_USER_DEFINE_DATA_USER, sub_type, param, word, sizeof(word));
    return;
  }
  // The whole block is copied first and its first word overwritten second; the other way round
  // would put the user id back. With a length of 12, bytes 0 to 3 hold the user number and bytes 4
  // to 11 are the component's own.
  AsSinkLogSecure(memcpy_s(copy, length, data, length));
  AsSinkLogSecure(memcpy_s(copy, length, word, sizeof(word)));
  PushMsg(SINK_COM_AS, COMPT_MSG_AS_USER_DEFINE_DATA_USER, sub_type, param, copy, length);
  // The copy lives only as long as the PushMsg call, so nothing may use its address afterwards.
  delete[] copy;
}

void CConfProxy::onAsMsg3001(uint32_t value, const char* text, uint32_t length) {
  // A null text is sent with length 0 whatever length came with it, so the application is not told
  // of bytes that do not exist.
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_TEXT, value, 0, text, text != nullptr ? length : 0);
}

void CConfProxy::onAsMsg3002(uint32_t value, const char* text, uint32_t length) {
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_TEXT2, value, 0, text, text != nullptr ? length : 0);
}

void CConfProxy::onAsMsg3003(uint32_t, uint32_t value1, uint32_t value2) {
  // The first argument is dropped, and the two values move up to become the message's first and
  // second value. The notices below follow the same pattern.
  PushMsg(SINK_COM_CONF, CONF_MSG_AS_NOTICE_3003, value1, value2, nullptr, 0);
}

void CConfProxy::onAsMsg3004(uint32_t, uint32_t value1, uint32_t value2) {
  PushMsg(SINK_COM_CONF, CONF_MSG_AS_NOTICE_3004, value1, value2, nullptr, 0);
}

void CConfProxy::onAsMsg3008(uint32_t, uint32_t value1, uint32_t value2) {
  PushMsg(SINK_COM_CONF, CONF_MSG_AS_NOTICE_3008, value1, value2, nullptr, 0);
}

void CConfProxy::onAsMsg3006(uint32_t, uint32_t value1, uint32_t value2) {
  PushMsg(SINK_COM_CONF, CONF_MSG_AS_NOTICE_3006, value1, value2, nullptr, 0);
}

void CConfProxy::onAsMsg3007(uint32_t, uint32_t value1, uint32_t value2) {
  PushMsg(SINK_COM_CONF, CONF_MSG_AS_NOTICE_3007, value1, value2, nullptr, 0);
}

// ---- reports that run on "MAIN" -------------------------------------------------------------

void CConfProxy::onAsAnnotationBGUpdate(void* record) {
  if (!IsInCallerThread()) {
    CAsCallMsg* msg = new (std::nothrow) CAsCallMsg(kAsCallAnnotationBg);
    if (msg == nullptr) return;
    // Storing the bare pointer is enough for a call that runs later, because nothing here reads
    // through it.
    msg->m_pointer[0] = record;
    // The report is posted without waiting, so this method returns before the component has been
    // updated. It neither touches nor releases the message afterwards, unlike the waiting call in
    // onAsUpdateScreenSize.
    PostCallMsg(msg);
    return;
  }
  // The component is looked up on the thread that makes the call, not when the message is posted,
  // so one that has gone in the meantime is met by the null check.
  IComponentAS* as = m_pAS;
  if (as == nullptr) return;
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsAnnotationBGUpdate... begin";
  // The slot carries the user number itself, not an address.
  as->SH_UpdateAnnotBG(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(record)));
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsAnnotationBGUpdate... end";
}

void CConfProxy::onAsUpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "==> CConfProxy::onAsUpdateScreenSize... eEventID:" << event_id
                      << ",dwParam1:" << first << ",iParam2:" << second;
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_INFO) << "[TCAP]" << "== CConfProxy::onAsUpdateScreenSize in thread,";
    CAsCallMsg* msg = new (std::nothrow) CAsCallMsg(kAsCallScreenSize);
    if (msg == nullptr) return;
    msg->m_value32[0] = event_id;
    msg->m_value32[1] = first;
    // The cast keeps the bit pattern: -1 is stored as 4294967295, and casting it back to a signed
    // 32-bit value gives -1 again.
    msg->m_value32[2] = static_cast<uint32_t>(second);
    // A size change is handed over with a wait, unlike the other two reports here, so the
    // reporting thread is held up in this call.
    CallAndWait(msg, CONF_PROXY_CALL_WAIT_MS);
    // This method still holds its message after the wait and gives it up here; msg must not be
    // used past this line.
    msg->Release();
    return;
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) as->SH_UpdateScreenSize(event_id, first, second);
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "<== CConfProxy::onAsUpdateScreenSize...";
}

void CConfProxy::onAsResetCapThread() {
  MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsResetCapThread...";
  if (!IsInCallerThread()) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsResetCapThread Not in thread,";
    CAsCallMsg* msg = new (std::nothrow) CAsCallMsg(kAsCallResetCapThread);
    if (msg == nullptr) return;
    // The message carries no values, and the caller goes on without knowing whether the reset has
    // run.
    PostCallMsg(msg);
    MC_LOG(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsResetCapThread send msg,";
    return;
  }
  IComponentAS* as = m_pAS;
  if (as != nullptr) as->SH_ResetCapThread();
}

// ---- annotation on the shared screen ------------------------------------------------------

uint32_t CConfProxy::onAsAnnotationGetUsername(uint32_t user_id, char* name64) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsAnnotationGetUsername... userId:" << user_id;
  // The user id is passed on untranslated. The answer is 1 when the directory returns a name
  // buffer, and 0 when there is no visitor, no directory or no buffer.
  return OnAnnoGetUserName(user_id, name64);
}

void CConfProxy::onAsAnnotDataUpdate(const void* data, uint32_t length, uint32_t update_type) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsAnnotDataUpdate...dwUpdateType = " << update_type
                      << ", dataLen = " << length << ", pData = " << tc_object_id(data)
                      << ", m_isNotSendUserId = " << AsSinkBool(m_isNotSendUserId.load())
                      << ", m_pAS = " << tc_object_id(static_cast<IComponentAS*>(m_pAS));
  // The update type appears only in the log and is not part of the message. onAnnotDataChange
  // pushes the same message id under SINK_COM_ANNOT, so the component id tells the two sources
  // apart.
  PushMsg(SINK_COM_AS, COMPT_MSG_ANNOT_DATA_CHANGE, 0, 0, data, length);
}

uint32_t CConfProxy::onAsAnnotMsgCallback(uint32_t msg_type, uint32_t, uint32_t value, void* record,
                                          uint32_t length) {
  // Only the name request can return something other than 0. The other cases return 0 whether the
  // message was pushed, refused or unknown, so the result does not show which.
  switch (msg_type) {
    case kAnnotMsgGetUserName:
      MC_LOG(MC_LOG_INFO) << "[TCSS]" << "== CSsCtrl::HandleSsSinkCallBack(), SS_CBK_ANNOTA_GET_USERNAME";
      return onAsAnnotationGetUsername(value, static_cast<char*>(record));
    case kAnnotMsgDynamicBgCap:
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsAnnotMsgCallback... COMPT_MSG_ANNO_DYNAMIC_BG_CAP: " << value;
      PushMsg(SINK_COM_CONF, COMPT_MSG_ANNO_DYNAMIC_BG_CAP, value, 0, nullptr, 0);
      return 0;
    case kAnnotMsgNameDisplay: {
      // Only a whole owner-name record is read.
      if (record == nullptr || length != sizeof(AnnotNameRecord)) return 0;
      AnnotNameRecord name;
      // The record arrives as an untyped pointer, so its fields are read from a local copy with
      // proper alignment.
      AsSinkLogSecure(memcpy_s(&name, sizeof(name), record, sizeof(name)));
      MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAsAnnotMsgCallback()... doc_id = " << name.doc_id
                          << ", page_id = " << name.page_id
                          << ", user_No = " << static_cast<unsigned long long>(name.user_no)
                          << ", base_annot_id = " << name.annot_id;
      // OnAnnoAddAnnotNameDisPlay sends the same message id and record for the document-share
      // component; here SINK_COM_AS marks it as coming from the shared screen.
      PushMsg(SINK_COM_AS, COMPT_MSG_ANNOT_NAME_DISPLAY, 0, 0, &name, sizeof(name));
      return 0;
    }
    default:
      return 0;
  }
}

void CConfProxy::onAsScreenLock() {
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]" << "CConfProxy::onAsScreenLock... Stop Share:";
  // The proxy calls nothing on the component here; the lock reaches the application as a message
  // without values or data.
  PushMsg(SINK_COM_AS, CONF_MSG_AS_SCREEN_LOCK, 0, 0, nullptr, 0);
}

// ---- the annotation component ---------------------------------------------------------------

void CConfProxy::onAnnotDataChange(uint32_t data_type, const void* data, uint32_t length) {
  IComponentAnnot* annot = m_pKorvixWB;
  // Data types the component calls frequent are logged at debug level.
  const bool frequent = annot != nullptr && annot->QueryDataType(data_type) == 1;
  MC_LOG(frequent ? MC_LOG_DEBUG : MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAnnotDataChange()... dataType = "
                                                << data_type << ", dataLen = " << length
                                                << ", pData = " << tc_object_id(data);
  // The data type is not passed on: both values are 0, and the application gets only the block and
  // its length.
  PushMsg(SINK_COM_ANNOT, COMPT_MSG_ANNOT_DATA_CHANGE, 0, 0, data, length);
}

void CConfProxy::onAnnotComponentReady(uint32_t value) {
  MC_LOG(MC_LOG_INFO) << "[TCAP]" << "CConfProxy::onAnnotComponentReady...";
  PushMsg(SINK_COM_CONF, CONF_MSG_ON_COMPONENT_READY, value, SINK_COM_ANNOT, nullptr, 0);
}

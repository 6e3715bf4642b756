// What reaches the component from elsewhere: the roles' reports (the role
// callback, turned into sink calls), the session data other participants
// send (routed to the role that serves the sender; remote-control input
// only from the stored controller), the registry's annotation changes and
// the secondary interfaces.
#include <strings.h>

#include <cstring>
#include <vector>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_signal.h"

// Routes what arrives from roles, from other participants and from the registry. Role reports are
// sorted by category and become sink calls, except window-list changes, which go to the sharer.
// Session data and annotation changes travel the other way: the role is found under m_roleLock,
// marked in use through a RoleCall and then run with the lock released. Key and mouse input passes
// a further gate, the controller number stored when control was granted, and is delivered to the
// controlled user's role. In hub annotation mode many annotation changes bypass the roles and go
// to the sink as byte records.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// The per-PDU debug line of session data is written for one PDU in this
// many: the routing runs for every cursor move and input event.
constexpr uint32_t SS_SESSION_DATA_LOG_EVERY = 500;
// The length of "Annot", the prefix HandleAnnoUpdate compares.
constexpr size_t SS_ANNOT_EDIT_PREFIX = 5;

// Pairs an event id with the code reported beside it in the second sink message.
struct EventTrackCode {
  uint64_t id;
  uint32_t code;
};
// No entry uses code 0, because SsEventTrackCode returns 0 for an id that is not listed and its
// caller then leaves out the second message.
constexpr EventTrackCode kEventTrackCodes[] = {
    {23101, 1},  // Capability Req
    {23102, 2},  // Capability Cfm
    {23105, 5},  // First Frame
    {23107, 2},  // State Ind
    {23108, 1},  // Start Req
    {23109, 2},  // Start Cfm
    {23110, 6},  // Start Share
    {23111, 6},  // Stop Share
    {23112, 6},  // Begin Anno
    {23113, 6},  // End Anno
    {23119, 6},  // Control
    {23120, 1},  // Negotiate Req
    {23121, 2},  // Negotiate Cfm
    {23133, 6},  // anno page operate
    {23137, 5},  // capture err code
};

// Caps instead of cutting off the high bits: a length of 4294967296 becomes 4294967295, where a
// plain cast would give 0.
uint32_t Len32(uint64_t length) { return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length); }

}  // namespace

// Searches the table in order; id 23105 gives 5, and an id between the listed ones, such as 23103,
// gives 0.
uint32_t SsEventTrackCode(uint64_t event_track_id) {
  for (const EventTrackCode& entry : kEventTrackCodes) {
    if (entry.id == event_track_id) return entry.code;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The role callback.

uint32_t CSsCtrl::HandleSsSinkCallBack(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                                       uint64_t length) {
  // Loaded once, so a whole report goes to the same sink even if another is set meanwhile. With
  // none set the report is dropped before its category is looked at, window-list changes included,
  // and the role gets SS_OK.
  IComponentASSink* sink = m_pSink.load();
  if (sink == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "==> CSsCtrl::OnSsSinkCallBack... failed dwEventType:" << event
                              << ",dwSubType:" << sub;
    return SS_OK;
  }
  // The sink takes 32-bit values, so event, sub-type and value keep their low halves while the
  // length is capped. The helpers called below receive the full 64-bit arguments.
  const uint32_t ev = static_cast<uint32_t>(event);
  const uint32_t st = static_cast<uint32_t>(sub);
  const uint32_t val = static_cast<uint32_t>(value);
  const uint32_t len = Len32(length);
  switch (category) {
    case SHCBK_SCREEN_DATA:
      HandleSsScreenData(event, sub, value, data, length);
      return SS_OK;
    case SHCBK_STATE:
    // These numbered categories are passed on exactly like a state report.
    case 98:
    case 99:
    case 100:
    case 101:
    case 102:
    case 103:
    case 106:
      sink->onAsStateUpdate(ev, st, val, data, len);
      return SS_OK;
    // The one category whose sink result travels back to the role; the others answer SS_OK
    // whatever the sink does.
    case SHCBK_ANNOTA:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_ANNOTA";
      return sink->onAsAnnotMsgCallback(ev, st, val, data, len);
    case SHCBK_USER_DEFINE:
      sink->onAsUserDefineMsg(ev, st, val, data, len);
      return SS_OK;
    case SHCBK_ANNOT_BG:
      if (data != nullptr) sink->onAsAnnotationBGUpdate(data);
      return SS_OK;
    case SHCBK_EVENT_TRACK: {
      const char* text = static_cast<const char*>(data);
      sink->onAsMsg3001(ev, text, len);
      // Looked up with the full 64-bit event, so an id with high bits set does not match a table
      // entry by its low half. The first message goes out in either case.
      const uint32_t code = SsEventTrackCode(event);
      if (code != 0) sink->onAsMsg3002(code, text, len);
      return SS_OK;
    }
    case SHCBK_RESET_CAP_THREAD:
      sink->onAsResetCapThread();
      return SS_OK;
    case SHCBK_HUB_ANNOT_DATA:
      HandleHubAnnotData(sub, data, length);
      return SS_OK;
    case SHCBK_REPORT_CAPTURE_STATE:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_CAPTURE_STATE";
      sink->onAsMsg3003(0, st, val);
      return SS_OK;
    case SHCBK_REPORT_CAP_OS_MODULE_RES:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_CAP_OS_MODULE_RES param:" << value;
      sink->onAsMsg3004(0, st, val);
      return SS_OK;
    case SHCBK_REPORT_WGC_ERROR_MESSAGE:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_WGC_ERROR_MESSAGE";
      sink->onAsStateUpdate(ev, st, val, data, len);
      return SS_OK;
    // Only logged; nothing is started here and the sink is not told.
    case SHCBK_START_DISPLAY_CHANGE_TIMER:
      SS_CTRL_LOG(MC_LOG_INFO) << "SHCBK_START_DISPLAY_CHANGE_TIMER";
      return SS_OK;
    case SHCBK_REPORT_USER_SELECT_DISPLAY:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_USER_SELECT_DISPLAY param:"
                               << value;
      sink->onAsMsg3006(0, st, val);
      return SS_OK;
    case SHCBK_REPORT_USER_SELECTED:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_USER_SELECTED param:" << value;
      sink->onAsMsg3007(0, st, val);
      return SS_OK;
    case SHCBK_REPORT_PRIVACY_PROTECT_STATE:
      SS_CTRL_LOG(MC_LOG_INFO) << "== CSsCtrl::HandleSsSinkCallBack(), SHCBK_REPORT_PRIVACY_PROTECT_STATE param:"
                               << value;
      sink->onAsMsg3008(0, st, val);
      return SS_OK;
    // An unknown category is accepted silently, so a role may report kinds this switch does not
    // handle.
    default:
      return SS_OK;
  }
}

// Splits screen data in two: a window-list change is for the sharer, and everything else goes to
// the sink unchanged apart from the narrowing to 32 bits.
void CSsCtrl::HandleSsScreenData(uint64_t event, uint64_t sub, uint64_t value, void* data, uint64_t length) {
  if (event == SS_SCREEN_DATA_WINDOW_LIST) {
    // Sixteen bytes are the least that holds the record: the add flag in bytes 0 to 3 and the
    // window in bytes 8 to 15. A shorter record is dropped before either copy reads from it.
    if (m_pSharer == nullptr || data == nullptr || length < 16) return;
    uint32_t add = 0;
    uint64_t window = 0;
    std::memcpy(&add, data, sizeof(add));
    std::memcpy(&window, static_cast<const uint8_t*>(data) + 8, sizeof(window));
    const uint32_t result = m_ops->WindowListChanged(m_pSharer, window, add != 0);
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::HandleSsScreenData... ret:" << result << ", isAdd:" << add
                             << ", hwnd:" << window;
    return;
  }
  if (IComponentASSink* sink = m_pSink.load()) {
    sink->onAsScreenDataUpdate(static_cast<uint32_t>(event), static_cast<uint32_t>(sub), static_cast<uint32_t>(value),
                               data, Len32(length));
  }
}

// Outside hub annotation mode these reports are dropped. Within it a share start becomes a
// notification, annotation data goes to the sink marked as hub data, and other sub-types are only
// logged.
void CSsCtrl::HandleHubAnnotData(uint64_t sub, void* data, uint64_t length) {
  if (!IsHubAnnotation()) return;
  if (sub == SS_HUB_SHARE_START) {
    SH_ShareStartNotify();
  } else if (sub == SS_HUB_ANNOT_DATA) {
    OnAnnotDataUpdate(data, Len32(length), SS_ANNOT_DATA_HUB);
  } else {
    SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::HandleHubAnnotData...dwSubType = " << sub;
  }
}

// The common way out for annotation bytes, used by the hub reports and by the registry's updates
// and deletions. Without a sink the data is logged as lost and the callers are not told.
void CSsCtrl::OnAnnotDataUpdate(const void* data, uint32_t length, uint32_t type) {
  IComponentASSink* sink = m_pSink.load();
  if (sink == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "CSsCtrl::OnAnnotDataUpdate()... m_pSink is NULL.";
    return;
  }
  sink->onAsAnnotDataUpdate(data, length, type);
}

// ---------------------------------------------------------------------------
// Session data ("RQMX").

uint32_t CSsCtrl::OnHandleSessionData(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length,
                                      uint32_t key, uint8_t packet_type) {
  if (data == nullptr) return SS_ERR_NULL_ARG;
  // Input, core commands and key-frame requests are the routing's: its
  // answer (a refusal included) is the answer. The controller itself
  // usually has no role on the controlled side, so the sender's own entry
  // does not decide for them.
  // Input packets start with the remote-control prefix: their bytes hold
  // no cursor signal at the plain header's place.
  const bool input_form = packet_type == SS_SIGNAL_KEY_EVENT || packet_type == SS_SIGNAL_MOUSE_EVENT;
  // Type 0 keeps an input packet out of both cursor branches, so the result of the routing is
  // returned for it.
  const uint8_t type = input_form ? 0 : CSsSessionData::ReadType(data, length, false);
  // Runs for each packet, cursor signals too, for which the routing finds a role and then does
  // nothing. The branches below look the role up again, because the routing's hold on it ended
  // when it returned.
  const uint32_t routed = OnHandleSessionData6X(sender, source_id, data, length, key, packet_type, type);
  if (type == SS_SIGNAL_CURSOR_BITMAP) {
    CSsSharerCursorBitmapPDUSignal signal;
    // Parsed before the role is taken, so the role is held only for the delivery. A signal that
    // does not parse is dropped, and the answer then depends only on whether the sender has a
    // role.
    const bool parsed = CSsSessionData::DeserializeData(&signal, data, length) == SS_OK;
    RoleCall call(&m_roleCalls);
    CSsRole* role = TakeRole(sender, &call);
    if (role == nullptr) return SS_ERR_NULL_ARG;
    if (parsed) m_ops->OnReceiveCursorBitmapPDU(role, &signal);
    return SS_OK;
  }
  if (type == SS_SIGNAL_CURSOR_MOVE) {
    CSsSharerCursorMovePDUSignal signal;
    const bool parsed = CSsSessionData::DeserializeData(&signal, data, length) == SS_OK;
    RoleCall call(&m_roleCalls);
    CSsRole* role = TakeRole(sender, &call);
    if (role == nullptr) return SS_ERR_NULL_ARG;
    if (parsed) m_ops->OnReceiveMouseMovePDU(role, &signal);
    return SS_OK;
  }
  return routed;
}

uint32_t CSsCtrl::OnHandleSessionData6X(uint64_t sender, uint32_t source_id, const uint8_t* data, uint32_t length,
                                        uint32_t key, uint8_t packet_type, uint8_t plain_type) {
  if (data == nullptr) return SS_ERR_NULL_ARG;
  // Key and mouse input carry the remote-control prefix before the header.
  const bool input_form = packet_type == SS_SIGNAL_KEY_EVENT || packet_type == SS_SIGNAL_MOUSE_EVENT;
  // For input the type is read behind the prefix; otherwise the caller's reading is reused. The
  // controller check below goes by this type and not by packet_type, so an input type found at the
  // plain place is held to the same rule.
  const uint8_t type = input_form ? CSsSessionData::ReadType(data, length, true) : plain_type;
  // The role is taken under the lock and runs without it: a role may call
  // back into the component, whose operations take the lock again.
  RoleCall call(&m_roleCalls);
  CSsRole* role = nullptr;
  CSsRole* own = nullptr;  // the own sharer, told of a refused input
  // Doubles as the verdict: 0 means the packet may pass, and a refused one carries its running
  // number, starting at 1.
  uint32_t refused = 0;
  {
    std::lock_guard<std::mutex> lock(m_roleLock);
    uint64_t user = sender;
    if (type == SS_SIGNAL_KEY_EVENT || type == SS_SIGNAL_MOUSE_EVENT) {
      // Control is decided by who the session says sent the input, never by
      // the user number the input carries; no stored controller refuses all.
      if (m_controllerUserNo == 0 || sender != m_controllerUserNo) {
        refused = m_refusedControlInputs.fetch_add(1) + 1;
        // The application learns of it through the own sharer's records: the
        // input was aimed at the screen this participant shares.
        const auto found = m_roles.find(m_myUserNo.load());
        // A sender of 0 is refused but not tracked. The grant call passes 0 to TrackControlInput
        // when it reports totals, so a nonzero number here marks a single refusal.
        if (found != m_roles.end() && sender != 0) {
          own = found->second;
          call.Begin();
        }
      } else {
        // Input belongs to the user being controlled, not to its sender. With controller 7 over
        // user 3, a key press from 7 is looked up under 3.
        user = m_controlledUserNo;
      }
    }
    // A refused packet skips this lookup and leaves role null, which is why the refusal must
    // return before the switch.
    if (refused == 0) {
      const auto it = m_roles.find(user);
      if (it == m_roles.end()) return SS_ERR_NULL_ARG;
      role = it->second;
      // Begun while the lock is still held, so that there is no gap between finding the role and
      // marking it in use.
      call.Begin();
    }
  }
  if (refused != 0) {
    // A peer that floods input is refused every time, logged now and then.
    if ((refused - 1) % SS_SESSION_DATA_LOG_EVERY == 0) {
      // Reached for refusals 1, 501, 1001 and so on.
      SS_CTRL_LOG(MC_LOG_ERROR) << "Wrong nUserNo for remote control! nUserNo: " << sender
                                << ", refused so far: " << refused;
    }
    if (own != nullptr) m_ops->TrackControlInput(own, refused, sender);
    return SS_ERR_NULL_ARG;
  }
  // Counts only packets that passed the check and found a role, across all senders; the first, the
  // 501st and the 1001st are logged.
  if (m_sessionDataCount.fetch_add(1) % SS_SESSION_DATA_LOG_EVERY == 0) {
    SS_CTRL_LOG(MC_LOG_DEBUG) << "CSsCtrl::OnHandleSessionData6X, bType = " << static_cast<uint32_t>(type)
                              << ", dwLenf = " << length << ", bKey = " << key << ", dwSrcId = " << source_id;
  }
  switch (type) {
    case SS_SIGNAL_KEY_EVENT:
      return m_ops->OnReceiveKeyInputPDU(role, data, length);
    case SS_SIGNAL_MOUSE_EVENT:
      return m_ops->OnReceiveMouseInputPDU(role, data, length);
    case SS_SIGNAL_CORE_CMD:
      OnHandleCoreCmd(role, data, length);
      return SS_OK;
    case SS_SIGNAL_KEY_FRAME:
      return m_ops->OnReceiveKeyFramePDU(role, data, length, SS_KEY_FRAME_REQUEST_BOUND);
    // Cursor signals end here and are delivered by OnHandleSessionData.
    default:
      return SS_OK;
  }
}

// Accepts a single major type and passes the sub-type with its two parameters to the role. The
// caller must already hold the role through a RoleCall, as nothing is taken here.
uint32_t CSsCtrl::OnHandleCoreCmd(CSsRole* role, const uint8_t* data, uint32_t length) {
  if (data == nullptr) return SS_ERR_NULL_ARG;
  CSsCoreCmdPDUSignal signal;
  CSsSessionData::DeserializeData(&signal, data, length);
  if (signal.m_CmdMajorType != SS_CORE_CMD_MAJOR) return SS_ERR_NULL_ARG;
  return m_ops->OnCoreCmd(role, signal.m_CmdSubType, signal.m_CmdParam1, signal.m_CmdParam2);
}

// ---------------------------------------------------------------------------
// Registry annotations ("RQMX").

CSsRole* CSsCtrl::TakeRole(uint64_t user_no, RoleCall* call) {
  // Finds a role and marks it in use in one locked step; the mark lasts as long as the caller's
  // RoleCall. Do not call it with m_roleLock held, since a std::mutex cannot be locked twice by
  // one thread. On null the call was not begun.
  std::lock_guard<std::mutex> lock(m_roleLock);
  const auto it = m_roles.find(user_no);
  if (it == m_roles.end()) return nullptr;
  call->Begin();
  return it->second;
}

// Supplies a document id that may have been unknown when annotation began. A sharer without a role
// is ignored.
uint32_t CSsCtrl::SH_UpdateDocId(uint64_t sharer, uint32_t doc_id) {
  RoleCall call(&m_roleCalls);
  if (CSsRole* role = TakeRole(sharer, &call)) role->UpdateDocId(doc_id);
  return SS_OK;
}

// Additions go to the sharer's role in hub mode too, unlike updates and deletions. Without a role
// there is nothing to draw on and the answer is SS_OK.
uint32_t CSsCtrl::HandleAnnoAdd(uint64_t sharer, MC_Reg_Edit* edit, uint32_t annot_id, const void* archive,
                                uint32_t laser) {
  SS_CTRL_LOG(MC_LOG_DEBUG) << "==> CSsCtrl::HandleAnnoAdd... dwAnnoID:" << annot_id
                            << ", pObj:" << SsCtrlPtr(edit) << ", bLaser:" << (laser ? "true" : "false");
  uint32_t result = SS_OK;
  {
    // The inner block ends the hold on the role as soon as its work is done, before the closing
    // log line.
    RoleCall call(&m_roleCalls);
    if (CSsRole* role = TakeRole(sharer, &call)) result = m_ops->HandleAnnoAdd(role, edit, annot_id, archive, laser);
  }
  SS_CTRL_LOG(MC_LOG_DEBUG) << "<== CSsCtrl::HandleAnnoAdd... iRet:" << result;
  return result;
}

// Sends an edited annotation either to the sink, in hub mode, or to the sharer's role. The first
// flag matters only on the hub path and the second only to the role.
uint32_t CSsCtrl::HandleAnnoUpdate(uint64_t sharer, const char* edit_name, const uint8_t* data, uint32_t length,
                                   uint32_t flag1, uint32_t flag2) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::HandleEditUpdate... pEditName:" << (edit_name != nullptr ? edit_name : "")
                           << ", pData:" << SsCtrlPtr(data) << ", dwLen:" << length
                           << ", userNo" << sharer;
  // Compares five characters without regard to case: "annot12" fits, while "Anno" does not, as it
  // ends one character early.
  const bool annot_name = edit_name != nullptr && strncasecmp(edit_name, "Annot", SS_ANNOT_EDIT_PREFIX) == 0;
  if (annot_name && IsHubAnnotation()) {
    const uint32_t type = flag1 == 1 ? SS_ANNOT_DATA_REPLAY : SS_ANNOT_DATA_EDIT;
    const uint32_t body = data != nullptr ? length : 0;
    // The record is the four-byte type followed by the data, so 10 bytes of data make 14. Null
    // data counts as length 0 and leaves the type alone. The buffer lives only until this branch
    // returns.
    std::vector<uint8_t> archive(sizeof(type) + body);
    std::memcpy(archive.data(), &type, sizeof(type));
    if (body != 0) std::memcpy(archive.data() + sizeof(type), data, body);
    OnAnnotDataUpdate(archive.data(), static_cast<uint32_t>(archive.size()), type);
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::HandleEditUpdate...OnAnnotDataUpdate, iRet:" << SS_OK;
    return SS_OK;
  }
  uint32_t result = SS_OK;
  {
    RoleCall call(&m_roleCalls);
    if (CSsRole* role = TakeRole(sharer, &call)) {
      result = m_ops->HandleAnnoUpdate(role, edit_name, data, length, flag2);
    }
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::HandleEditUpdate... iRet:" << result;
  return result;
}

// A deletion reaches the sink only in hub mode and only for lasting annotations; a laser deletion
// goes to the sharer's role in either mode.
uint32_t CSsCtrl::HandleAnnoDelete(uint64_t sharer, uint32_t annot_id, uint32_t laser) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::HandleEditDelete... dwAnnoID:" << annot_id << ", bLaser:" << laser
                           << ", userNo:" << sharer;
  if (laser == 0 && IsHubAnnotation()) {
    // Sixteen bytes with the type first and the annotation id in bytes 12 to 15; the two words
    // between are zero.
    const uint32_t record[4] = {SS_ANNOT_DATA_DELETE, 0, 0, annot_id};
    OnAnnotDataUpdate(record, sizeof(record), SS_ANNOT_DATA_DELETE);
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::HandleEditDelete...OnAnnotDataUpdate, iRet:" << SS_OK;
    return SS_OK;
  }
  uint32_t result = SS_OK;
  {
    RoleCall call(&m_roleCalls);
    if (CSsRole* role = TakeRole(sharer, &call)) result = m_ops->HandleAnnoDelete(role, annot_id, laser);
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::HandleEditDelete... iRet:" << result;
  return result;
}

// ---------------------------------------------------------------------------
// Secondary interfaces.

uint32_t CSsCtrl::HandleDctSkip(uint32_t skip) {
  // Kept in the shared settings only, so it can be set with no sharer present.
  SS_CTRL_LOG(MC_LOG_INFO) << "=== CSsCtrl::HandleDctSkip, Skip:" << skip;
  CSsSetting::GetInstance()->SetDctSkip(skip);
  return SS_OK;
}

// The sharer is given the stored support value, not the flag passed in, which only affects the
// report below.
uint32_t CSsCtrl::HandleDynamicBg(uint32_t flag) {
  const uint32_t supported = m_bSupportAnnoDynBG.load();
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::HandleDynamicBg, bDynamicbg: " << flag
                           << " m_bSupportAnnoDynBG: " << supported;
  uint32_t result = SS_ERR_MISSING;
  if (m_pSharer != nullptr) {
    m_ops->SetUSGDynamicBg(m_pSharer, supported);
    m_ops->SetHaveOldTypeUser(m_pSharer, 0);
    result = SS_OK;
  }
  // Sent with or without a sharer, so the application is told even when the result is
  // SS_ERR_MISSING. The value is 1 if either input is nonzero: flag 0 with support 1 still reports
  // 1.
  RoleCallback(SHCBK_ANNOTA, SS_ANNOT_MSG_DYNAMIC_BG, 0, (flag != 0 || supported != 0) ? 1 : 0, nullptr, 0);
  return result;
}

// Lets the sharer switch its encoder to suit the reported decoder support. The value is not
// stored, so a call without a sharer has no later effect.
uint32_t CSsCtrl::HandleDecoderAppleH265HardEncoder(uint32_t supported) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::HandleDecoderAppleH265HardEncoder, bSupportDecoder:" << supported;
  if (m_pSharer != nullptr) m_ops->DynamicSwitchEncoder(m_pSharer, supported);
  return SS_OK;
}

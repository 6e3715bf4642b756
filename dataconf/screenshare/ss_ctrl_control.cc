// Share and view control: starting and stopping the local share and the
// viewing of remote shares, annotation begin and end, the remote-control
// grant, drawing windows, and the settings handed through to the sharer.
#include <cstring>
#include <string>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_ctrl.h"
#include "dataconf/screenshare/ss_role.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_state.h"

// Carries out the component's control calls on its roles: one sharer for the local screen, one
// built-in viewer and further viewers made on demand. Most calls check their arguments, pick a
// role and hand the work to m_ops. The pick is either m_pSharer directly or a lookup by user
// number in m_roles, which is filled when a share or a viewing starts and emptied when it stops. A
// role missing from the map usually counts as nothing to do and gives SS_OK. The controller and
// controlled numbers stored here decide whose input the session-data routing accepts, and
// CSsSetting keeps values that do not depend on a role.
#define SS_CTRL_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

// Byte offsets of the user number in the owner's records.
constexpr size_t SS_RECV_RECORD_USER_OFFSET = 8;
// An annotation record has to be readable through byte 23, since the eight-byte number starts at
// byte 16.
constexpr size_t SS_ANNO_RECORD_USER_OFFSET = 16;
// The screen-data record is both read and handed on: bytes 32 to 39 name the user before the role
// gets the same buffer.
constexpr size_t SS_SCREEN_DATA_USER_OFFSET = 32;

// Layout of the message that SH_InputWindowMsg copies in one piece, so field order and widths are
// part of the interface. With uint64_t aligned to eight bytes, msg sits at 8, param1 at 16 and
// param4 at 40, and padding brings the size to 48, all of which the caller's buffer must cover.
struct SsWindowMsgRecord {
  uint64_t userNo;
  uint32_t msg;
  uint64_t param1;
  uint64_t param2;
  uint64_t param3;
  uint32_t param4;
};

// Layout written to the caller's buffer by SH_GetEncodeInfo. Five 32-bit fields leave no padding,
// so adding or widening one changes how many bytes are written there.
struct SsEncodeInfoRecord {
  uint32_t frameRate;
  uint32_t maxBitRate;
  uint32_t width;
  uint32_t height;
  uint32_t frameRateLimit;
};
static_assert(sizeof(SsEncodeInfoRecord) == 20, "encode information record is 20 bytes");

// Reported when the encode parameters hold no encoder information or an encoder type of 0; the
// next constant is reported for a nonzero type.
constexpr uint32_t SS_ENCODE_INFO_RATE_NO_CODEC = 10;
constexpr uint32_t SS_ENCODE_INFO_RATE_CODEC = 30;
constexpr uint32_t SS_ENCODE_INFO_WIDTH = 1920;
constexpr uint32_t SS_ENCODE_INFO_HEIGHT = 1080;
constexpr uint32_t SS_RESET_CODEC_TYPE_DEFAULT = 4;

// Copies eight bytes instead of casting the pointer, so the record may lie at an unaligned
// address. The caller checks for null and vouches for offset + 8 readable bytes; with offset 8
// those are bytes 8 to 15, taken in the machine's own byte order.
uint64_t ReadUserNo(const void* record, size_t offset) {
  uint64_t user_no = 0;
  std::memcpy(&user_no, static_cast<const uint8_t*>(record) + offset, sizeof(user_no));
  return user_no;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sharing.

uint32_t CSsCtrl::SH_Prepare_Share(void* share_info) {
  // Preparing comes before SH_Start_Share and needs a share type chosen beforehand. The word is
  // read once, so the logged value is the one that is tested. The sharer is not entered in the
  // role map here; that waits for a successful start.
  const uint32_t type_word = share_type_word.load();
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHST][USER] ==> CSsCtrl::SH_Prepare_Share type:" << type_word;
  if (type_word == SS_SHARE_TYPE_WORD_IDLE) return SS_ERR_INVALIDSTATE;
  // The key is registered even if there turns out to be no sharer, in which case the call still
  // ends with SS_ERR_INVALIDSTATE.
  if (m_pNetwork != nullptr) m_pNetwork->RegisterSessionKey(SS_SESSION_KEY_NUMBER);
  uint32_t result = SS_ERR_INVALIDSTATE;
  if (m_pSharer != nullptr) {
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Start][Step][" << 1 << "/" << 1 << "][user call start share API]"
                             << "[ pSharer:" << SsCtrlPtr(m_pSharer) << ", pViewer:" << SsCtrlPtr(m_pViewer) << "]";
    m_ops->SetHaveOldTypeUser(m_pSharer, 0);
    result = m_ops->PrepareAuxShare(m_pSharer, share_info);
  } else {
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Start][Step][" << 1 << "/" << 1
                             << "][user call start share API][ pSharer is null]";
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHST][USER] <== CSsCtrl::SH_Prepare_Share ret:" << result;
  return result;
}

// Starts the sharer and, only on success, enters it in the map under the own user number. From
// then on lookups by that number reach it, among them SH_Reset, SH_Attach and the routing of
// remote input; after a failed start the map stays as it was.
uint32_t CSsCtrl::SH_Start_Share() {
  if (m_pSharer == nullptr) return SS_ERR_INVALIDSTATE;
  const uint32_t result = m_ops->StartAuxShare(m_pSharer);
  if (result == SS_OK) {
    const uint64_t own = GetMyUserNo();
    MapInsert(own, m_pSharer);
    SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> add userNo: " << own;
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHST][USER] <== CSsCtrl::SH_Start_Share ret:" << result;
  return result;
}

// Ends the local share but keeps the sharer object, so a later start can use it again. It reports
// SS_OK even when nothing was shared, which lets callers stop without asking for the state first.
uint32_t CSsCtrl::SH_Stop() {
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> CSsCtrl::SH_Stop...";
  if (m_pSharer != nullptr) {
    const uint64_t own = GetMyUserNo();
    // The entry goes before the role is stopped, so no new lookup by the own number finds a sharer
    // that is shutting down. After a start that failed there is no entry, yet the stop and the
    // cleanup below still run.
    if (FindRole(own) != nullptr) {
      MapErase(own);
      SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> erase userNo: " << own;
    }
    m_ops->StopRole(m_pSharer, true, true);
    if (m_pState != nullptr) m_pState->CleanUserState(own);
    // The reset request and the codec choice live in the shared settings and would otherwise carry
    // over into the next share.
    SH_ClearShareReset();
  }
  m_annoIdMap.clear();
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] <== CSsCtrl::SH_Stop... ret:" << SS_OK;
  return SS_OK;
}

// Puts the two reset settings back to their resting values: no reset pending and the default codec
// type.
void CSsCtrl::SH_ClearShareReset() {
  CSsSetting* setting = CSsSetting::GetInstance();
  setting->SetResetShare(0);
  setting->SetResetCodecType(SS_RESET_CODEC_TYPE_DEFAULT);
}

// Resets a share in progress. The lookup by the own number works as the test for a started share,
// because SH_Start_Share adds that entry and SH_Stop removes it. Without one, or in a major state
// other than running, nothing is reset and the answer is SS_OK.
uint32_t CSsCtrl::SH_Reset(uint32_t value) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_Reset...";
  CSsRole* role = m_pSharer != nullptr ? FindRole(GetMyUserNo()) : nullptr;
  uint32_t result = SS_OK;
  if (role != nullptr) {
    uint32_t type = 0, major = 0, sub = 0;
    role->GetShareState(type, major, sub);
    if (major == SS_MAJOR_STATE_RUNNING) {
      result = m_ops->ResetShare(m_pSharer, value);
    } else {
      SS_CTRL_LOG(MC_LOG_WARNING) << "eMajor is: " << major;
    }
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_Reset... ret:" << result;
  return result;
}

// ---------------------------------------------------------------------------
// Viewing.

CSsRole* CSsCtrl::MakeExtraViewer() {
  // Builds a viewer for a further remote share when the built-in one is taken. It gets the same
  // callback, network, state and own user number as this component holds. The caller owns the
  // result until it is put in the map, and has to pass it to DestroyExtraViewer if the start
  // fails.
  CSsRole* viewer = m_ops->NewViewer();
  if (viewer == nullptr) return nullptr;
  viewer->SetDeviceDescriptor(m_deviceWord);
  m_ops->SetAnnotMethod(viewer, m_annotMethod.load());
  m_ops->InitRole(viewer, false, &CSsCtrl::RoleCallback, m_nodeId, m_pNetwork, m_pState, m_ownUserId);
  m_ops->SetMyUserNo(viewer, GetMyUserNo());
  return viewer;
}

// For viewers from MakeExtraViewer only. The built-in viewer must not come here, because m_pViewer
// would go on pointing at it. Take the map entry out first, or the map would hold a deleted role.
void CSsCtrl::DestroyExtraViewer(CSsRole* role) { m_ops->DeleteRole(role); }

// Starts viewing the share of the user named in the record. The first remote user gets the
// built-in viewer and later ones get viewers of their own. With users 5 and 8 started in turn, 5
// holds m_pViewer and 8 an extra one; after 5 is stopped, the next new user gets m_pViewer again.
uint32_t CSsCtrl::SH_Recv_Start(const void* recv_record) {
  if (recv_record == nullptr) return SS_ERR_NULL_ARG;
  const uint64_t share_no = ReadUserNo(recv_record, SS_RECV_RECORD_USER_OFFSET);
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> CSsCtrl::SH_Recv_Start... shareNo=" << share_no;
  if (m_pViewer == nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> CSsCtrl::SH_Recv_Start... m_pViewer is null";
    return SS_ERR_INVALIDSTATE;
  }
  // A user that already has a viewer keeps it: a second viewer under the
  // same number could never be reached through the map nor stopped.
  CSsRole* existing = FindRole(share_no);
  // Restarting the existing viewer leaves the state's user list and the in-use mark alone, since
  // both were set when that viewer first started. A failure here also leaves the viewer in the
  // map.
  if (existing != nullptr && existing != m_pSharer) {
    const uint32_t result = m_ops->RecvStart(existing, recv_record);
    SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHST][USER] <== CSsCtrl::SH_Recv_Start ret:" << result
                             << ", reused viewer: " << SsCtrlPtr(existing);
    return result;
  }
  // The user is added before the start, so each failing path below has to take it out again before
  // it returns.
  if (m_pState != nullptr) m_pState->AddUser(share_no);
  if (m_viewerInUse.load() == 0) {
    const uint32_t result = m_ops->RecvStart(m_pViewer, recv_record);
    if (result != SS_OK) {
      if (m_pState != nullptr) m_pState->RemoveUser(share_no);
      return result;
    }
    // Marked only after the start succeeded, so a failed attempt leaves the built-in viewer free
    // for the next user.
    m_viewerInUse.store(1);
    m_pViewer->SetAnnotWindowAttribute(1);
    // The key is the number the viewer itself reports, read after RecvStart. SH_Stop_Recv searches
    // by the number its caller gives, so the two must agree for the viewer to be found again.
    MapInsert(m_pViewer->GetUserNo(), m_pViewer);
    SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> add userNo: " << m_pViewer->GetUserNo();
  } else {
    CSsRole* viewer = MakeExtraViewer();
    if (viewer == nullptr) {
      if (m_pState != nullptr) m_pState->RemoveUser(share_no);
      return SS_ERR_NULL_ARG;
    }
    const uint32_t result = m_ops->RecvStart(viewer, recv_record);
    if (result != SS_OK) {
      // This viewer never reached the map, so this is the last place that can release it.
      DestroyExtraViewer(viewer);
      if (m_pState != nullptr) m_pState->RemoveUser(share_no);
      return result;
    }
    MapInsert(viewer->GetUserNo(), viewer);
    SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> add userNo: " << viewer->GetUserNo()
                             << ", pViewer: " << SsCtrlPtr(viewer);
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHST][USER] <== CSsCtrl::SH_Recv_Start ret:" << SS_OK;
  return SS_OK;
}

// Ends the viewing of one user. An unknown number is not an error: the settings for it and the
// annotation ids are still cleared and the answer is SS_OK, so a repeated stop does no harm to the
// result.
uint32_t CSsCtrl::SH_Stop_Recv(uint64_t user_no, bool stop_value) {
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> CSsCtrl::SH_Stop_Recv... userNo: " << user_no;
  CSsRole* role = FindRole(user_no);
  // The own number names the sharer, which the component keeps until it
  // is destroyed; stopping the share is SH_Stop's.
  if (role != nullptr && role == m_pSharer) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "E== CSsCtrl::SH_Stop_Recv... own user number refused: " << user_no;
    return SS_ERR_NULL_ARG;
  }
  if (role != nullptr) {
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][Stop][Step][" << 1 << "/" << 1 << "][user call stop share API]"
                             << "[pRole:" << SsCtrlPtr(role) << "]";
    m_ops->StopRole(role, true, stop_value);
  }
  // The order is stop, erase, then release. Deleting an extra viewer while its entry remained
  // would let a lookup return a dangling pointer.
  MapErase(user_no);
  if (role != nullptr) {
    // The built-in viewer is only marked free, as it outlives single viewings; an extra one was
    // made for this user and goes with it.
    if (role == m_pViewer) {
      m_viewerInUse.store(0);
    } else {
      DestroyExtraViewer(role);
    }
    if (m_pState != nullptr) m_pState->RemoveUser(user_no);
  }
  CSsSetting::GetInstance()->RemoveUser(user_no, stop_value);
  // The whole map is emptied, not just the ids that belong to this user.
  m_annoIdMap.clear();
  SS_CTRL_LOG(MC_LOG_INFO) << "[SHAR][SHSP][USER] ==> erase userNo: " << user_no;
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Annotation begin and end.

uint32_t CSsCtrl::SH_BeginAnno(const void* anno_record) {
  // Checked first because the code below uses m_pNetwork without further tests, also for the own
  // share.
  if (m_pNetwork == nullptr) return SS_ERR_NO_ANNOT_SESSION;
  if (anno_record == nullptr) return SS_ERR_NULL_ARG;
  const uint64_t own = GetMyUserNo();
  const uint64_t share_no = ReadUserNo(anno_record, SS_ANNO_RECORD_USER_OFFSET);
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_BeginAnno... GetMyUserNo: " << own << ", shareNo:" << share_no;
  uint32_t result = SS_OK;
  // The own share is annotated through the sharer directly, with no record and with a root key
  // created under the own number. The other branch serves a viewer and passes the caller's record
  // on.
  if (m_pSharer != nullptr && share_no == own) {
    result = m_ops->BeginAnno(m_pSharer, nullptr);
    m_ops->CreatAnnoRootKey(m_pSharer, own);
  } else {
    for (const auto& entry : m_roles) {
      SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_BeginAnno... itor.first: " << entry.first
                               << ", m_pSharer->GetMyUserNo():" << own;
      // Leaves the viewer of the named user as the one to begin on. If no entry fits, result keeps
      // SS_OK and the user is still registered for annotation below.
      if (entry.first != share_no || entry.first == own) continue;
      result = m_ops->BeginAnno(entry.second, anno_record);
      m_pNetwork->RegisterSessionKey(SS_SESSION_KEY_NUMBER);
      // A document id of 0 is treated as not known yet and is not forwarded; SH_UpdateDocId can
      // supply it to the role later.
      const uint32_t doc_id = m_pNetwork->GetDocId(share_no);
      if (doc_id != 0) entry.second->UpdateDocId(doc_id);
      m_ops->HandleViewSizeChanged(entry.second, false, true);
    }
  }
  // The replay from the cache comes last, after the role has begun annotating and has been given
  // its document id and view size. A failed begin registers no user and replays nothing.
  if (result == SS_OK) {
    m_pNetwork->AddAnnoUser(share_no);
    m_pNetwork->ReloadAnnoFromCache(share_no);
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_BeginAnno... ret:" << result;
  return result;
}

// Ends annotation for one user, as the counterpart of SH_BeginAnno. With clear set, the root key
// is destroyed before the role is looked up, so this happens for a user without a role as well.
uint32_t CSsCtrl::SH_EndAnno(uint64_t user_no, bool clear) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_EndAnno... userNo: " << user_no;
  if (m_pNetwork != nullptr && clear) m_pNetwork->DestoryRootKey(user_no);
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_OK;
  if (user_no == GetMyUserNo()) {
    MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "[Sharer][AnnoStop][Step][" << 1 << "/" << 1
                             << "][user call stop annotation API][pSharer:" << SsCtrlPtr(m_pSharer)
                             << ", pViewer:" << SsCtrlPtr(m_pViewer) << "]";
  }
  SsShareState record = {};
  role->GetShareState(record);
  SS_CTRL_LOG(MC_LOG_INFO) << "CSsCtrl::SH_EndAnno... eSubState:" << record.dwSubState;
  // With no sub-state there is no annotation to end, so a second call stops here and leaves the
  // network's annotation users untouched.
  if (record.dwSubState == SS_SUB_STATE_NONE) return SS_OK;
  const uint32_t result = m_ops->EndAnnoNew(role);
  if (m_pNetwork != nullptr) m_pNetwork->RemoveAnnoUser(user_no);
  SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_EndAnno... ret:" << result;
  return result;
}

uint32_t CSsCtrl::SH_CleanAnnoResource() {
  if (m_pNetwork != nullptr) m_pNetwork->CleanAnnoUsers();
  return SS_OK;
}

// Asks the user's role to refresh its annotation background; an unknown user is ignored.
uint32_t CSsCtrl::SH_UpdateAnnotBG(uint64_t user_no) {
  if (CSsRole* role = FindRole(user_no)) role->UpdateAnnotBG();
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Remote control.

uint32_t CSsCtrl::SH_SetUserRmoteControlPrivilege(uint64_t controller, uint64_t controlled, uint64_t action) {
  // The full 64-bit value is compared before it is narrowed to 32 bits further down, so a number
  // that merely shares its low half with a valid action is turned away.
  if (action != SS_RC_ACTION_RELEASE && action != SS_RC_ACTION_GRANT && action != SS_RC_ACTION_GRANT_OTHER) {
    return SS_ERR_NULL_ARG;
  }
  // Both parties' roles are told, as far as they are in the map; a missing one is no failure. The
  // first refusal ends the call before the stored pair is touched, so the routing keeps its
  // earlier controller.
  for (const auto& entry : m_roles) {
    if (entry.first != controller && entry.first != controlled) continue;
    const uint32_t result =
        entry.second->SetControlPrivilege(controller, controlled, static_cast<uint32_t>(action), 0, 0);
    if (result != SS_OK) {
      SS_CTRL_LOG(MC_LOG_ERROR) << "SetRemoteControl failed! ret:" << result;
      return result;
    }
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_SetUserRmoteControlPrivilege. controllerUserNo:" << controller
                           << ", controlledUserNo:" << controlled << ", Action:" << action << ", ret:" << SS_OK;
  {
    std::lock_guard<std::mutex> lock(m_roleLock);
    // Both numbers change under one lock, because OnHandleSessionData6X reads them together. After
    // granting controller 7 over user 3, input from 7 goes to the role of 3 and input from 9 is
    // refused. Release stores zeros, which refuses everyone.
    if (action == SS_RC_ACTION_RELEASE) {
      m_controlledUserNo = 0;
      m_controllerUserNo = 0;
    } else {
      m_controlledUserNo = controlled;
      m_controllerUserNo = controller;
    }
  }
  // The own sharer closes the period with its totals, so the application
  // can tell what was refused and taken before and after the change.
  if (CSsRole* own = FindRole(GetMyUserNo())) m_ops->TrackControlInput(own, m_refusedControlInputs.load(), 0);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Windows and screen data.

uint32_t CSsCtrl::SH_Attach(uint64_t user_no, int32_t window_type, void* window, int32_t render_mode) {
  // Gives the user's role a window to draw in. The type range and the window are checked even if
  // the user has no role, so bad arguments are reported either way, while a missing role gives
  // SS_OK.
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_Attach... nUserNo:" << user_no << ", iType:" << window_type
                           << ",wndHandle:" << SsCtrlPtr(window) << ", renderMode:" << render_mode;
  if (window_type < SS_WND_TYPE_FIRST || window_type > SS_WND_TYPE_LAST || window == nullptr) return SS_ERR_NULL_ARG;
  CSsRole* role = FindRole(user_no);
  if (role == nullptr) return SS_OK;
  const uint32_t result = m_ops->AttachWnd(role, window, render_mode, window_type);
  if (result != SS_OK) return result;
  // Flushing right after the attach gives the new window content without waiting for the next
  // update. Its result is not passed on, since the attach itself has succeeded.
  m_ops->FlushScreenData(role);
  return SS_OK;
}

// The permitted types end at a different bound than in SH_Attach. The type is only checked here;
// the role is told to detach with the reset flag alone.
uint32_t CSsCtrl::SH_Detach(uint64_t user_no, int32_t window_type, bool reset) {
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_Detach... isReset: " << (reset ? "true" : "false");
  if (window_type < SS_WND_TYPE_FIRST || window_type > SS_WND_TYPE_DETACH_LAST) return SS_ERR_NULL_ARG;
  CSsRole* role = FindRole(user_no);
  return role != nullptr ? m_ops->DetachWnd(role, reset) : SS_OK;
}

// Hands a window message to the role of the user it names. The copy into a local record permits
// any alignment of the caller's buffer, and a user without a role gives SS_OK.
uint32_t CSsCtrl::SH_InputWindowMsg(const void* window_msg) {
  if (window_msg == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsBaseCtrl::SH_InputWindowMsg. iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  SsWindowMsgRecord msg = {};
  std::memcpy(&msg, window_msg, sizeof(msg));
  CSsRole* role = FindRole(msg.userNo);
  const uint32_t result =
      role != nullptr ? m_ops->HandleWndMsg(role, msg.msg, msg.param1, msg.param2, msg.param3, msg.param4) : SS_OK;
  SS_CTRL_LOG(MC_LOG_DEBUG) << "<== CSsCtrl::SH_InputWindowMsg... ret:" << result;
  return result;
}

uint32_t CSsCtrl::SH_FlushScreenData(uint64_t user_no) {
  CSsRole* role = FindRole(user_no);
  return role != nullptr ? m_ops->FlushScreenData(role) : SS_OK;
}

// Lets the role fill the caller's record. The buffer comes in with the user number already set,
// and SS_ERR_MISSING remains the answer if no role has that number.
uint32_t CSsCtrl::SH_GetScreenData(void* screen_data) {
  if (screen_data == nullptr) return SS_ERR_MISSING;
  const uint64_t user_no = ReadUserNo(screen_data, SS_SCREEN_DATA_USER_OFFSET);
  uint32_t result = SS_ERR_MISSING;
  for (const auto& entry : m_roles) {
    if (entry.first == user_no) result = m_ops->GetScreenData(entry.second, screen_data);
  }
  MC_LOG_OPER(MC_LOG_DEBUG) << "[TCSS]" << "<== CSsCtrl::SH_GetScreenData... ret:" << result;
  return result;
}

// The file name is checked before the user, so null gives SS_ERR_INVALIDSTATE even for a user
// without a role.
uint32_t CSsCtrl::SH_SaveAsPicture(uint64_t user_no, const char* file_name) {
  if (file_name == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "E== CSsBaseCtrl::SH_SaveAsPicture. filename is NULL, iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  CSsRole* role = FindRole(user_no);
  return role != nullptr ? m_ops->OnSaveAsPic(role, file_name) : SS_OK;
}

// Works on the built-in viewer alone; viewers made for further users are not reached.
uint32_t CSsCtrl::SH_ViewUpdatePageDe() {
  if (m_pViewer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "CSsCtrl::SH_ViewUpdatePageDe()... pViewer is null";
    return SS_ERR_NULL_ARG;
  }
  return m_ops->UpdatePageDe(m_pViewer);
}

uint32_t CSsCtrl::SH_ForwardToUserRole(uint64_t user_no, uint32_t value) {
  CSsRole* role = FindRole(user_no);
  return role != nullptr ? role->ForwardToUserRole(value) : SS_OK;
}

// ---------------------------------------------------------------------------
// Sharer-only operations.

uint32_t CSsCtrl::SH_ResetCapThread() {
  // The calls in this section go to m_pSharer and not through the map, so they work before a share
  // has started too.
  if (m_pSharer == nullptr) return SS_ERR_INVALIDSTATE;
  const uint32_t result = m_pSharer->ResetCapThread();
  MC_LOG_OPER(MC_LOG_DEBUG) << "[O]" << "<== CSsCtrl::SH_ResetCapThread... ret:" << result;
  return result;
}

uint32_t CSsCtrl::SH_SetSharingType(int32_t type) {
  if (m_pSharer == nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_SetSharingType... ret:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  return m_pSharer->SetShareType(static_cast<uint32_t>(type));
}

uint32_t CSsCtrl::SH_SetAnnoWndState(bool show) {
  if (m_pSharer == nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_SetAnnoWndState... ret:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  return m_ops->SetAnnoWndState(m_pSharer, show);
}

void CSsCtrl::SH_ViewCaptureUpdateData(int32_t width, int32_t height, int32_t bit_count, const void* data,
                                       uint32_t length, int32_t line_offset) {
  if (m_pSharer == nullptr) {
    MC_LOG(MC_LOG_INFO) << "[TCAS]" << "CSsCtrl::SH_ViewCaptureUpdateData pSharer is NULL";
    return;
  }
  m_ops->ViewCaptureUpdateData(m_pSharer, width, height, bit_count, data, length, line_offset);
}

// Without a sharer a change of resolution has nobody to concern and counts as SS_OK, unlike the
// sharing-type call, which reports an invalid state. The rotation and CPU-result calls below
// follow the same rule.
uint32_t CSsCtrl::SH_Resolution_changed(int32_t width, int32_t height, int32_t bit_count) {
  return m_pSharer != nullptr ? m_ops->ResolutionChanged(m_pSharer, width, height, bit_count) : SS_OK;
}

uint32_t CSsCtrl::SH_CapRotationChanged() {
  return m_pSharer != nullptr ? m_ops->CapRotationChanged(m_pSharer) : SS_OK;
}

uint32_t CSsCtrl::SH_SetCpuDetectResult(int32_t result) {
  return m_pSharer != nullptr ? m_pSharer->SetCpuDetectResult(static_cast<uint32_t>(result)) : SS_OK;
}

uint32_t CSsCtrl::SH_ForwardToSharer(uint32_t value1, uint32_t value2) {
  (void)value1;
  (void)value2;
  return m_pSharer != nullptr ? SS_OK : SS_ERR_INVALIDSTATE;
}

uint32_t CSsCtrl::SH_SetSharingApp(void* window, uint64_t action) {
  (void)window;
  (void)action;
  return m_pSharer != nullptr ? SS_ERR_NOT_IMPLEMENTED : SS_ERR_INVALIDSTATE;
}

uint32_t CSsCtrl::SH_SetTransparentWindow(void* window, uint32_t flag) {
  (void)window;
  (void)flag;
  return m_pSharer != nullptr ? SS_ERR_NOT_IMPLEMENTED : SS_ERR_INVALIDSTATE;
}

uint32_t CSsCtrl::SH_GetDisplayCount(uint32_t* count) {
  if (m_pSharer == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsBaseCtrl::SH_GetDisplayCount. iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  // The monitor list is refreshed before counting, so a display plugged in or removed since the
  // last call is taken into account.
  CapMgr_UpdateMonitor();
  return m_pSharer->GetDisplayCount(count);
}

// Makes no refresh of its own, so call SH_GetDisplayCount first and use indexes below the count it
// gave.
uint32_t CSsCtrl::SH_GetDisplayInfo(uint64_t index, void* display_info) {
  if (m_pSharer == nullptr) {
    SS_CTRL_LOG(MC_LOG_ERROR) << "=== CSsBaseCtrl::SH_GetDisplayInfo. iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  return m_pSharer->GetDisplayInfo(static_cast<uint32_t>(index), display_info);
}

uint32_t CSsCtrl::SH_SetSharingDisplayIndex(uint64_t index) {
  if (m_pSharer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "Sharing**** === CAsBaseCtrl::SH_SetSharingDisplayIndex. ret:"
                         << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_SetSharingDisplayIndex... index: " << index;
  return m_pSharer->SetSharingDisplayIndex(static_cast<uint32_t>(index));
}

uint32_t CSsCtrl::SH_SetSharingCamera(const void* camera_id) {
  (void)camera_id;
  if (m_pSharer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "Sharing**** === CAsBaseCtrl::SH_SetSharingCamera. ret:"
                         << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  return SS_OK;
}

uint32_t CSsCtrl::SH_GetSharingCamera(void* camera_id) {
  (void)camera_id;
  if (m_pSharer == nullptr) {
    MC_LOG(MC_LOG_ERROR) << "[TCAS]" << "Sharing**** === CAsBaseCtrl::SH_GetSharingCamera. ret:"
                         << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  return SS_OK;
}

// A null buffer is reported ahead of a missing sharer, so the two causes can be told apart by the
// error.
uint32_t CSsCtrl::SH_GetShareData(void* share_data) {
  if (share_data == nullptr) return SS_ERR_NULL_ARG;
  return m_pSharer != nullptr ? m_ops->GetShareData(m_pSharer, share_data) : SS_ERR_INVALIDSTATE;
}

uint32_t CSsCtrl::SH_UpdateShare() {
  return m_pSharer != nullptr ? m_ops->UpdateShare(m_pSharer) : SS_ERR_INVALIDSTATE;
}

void CSsCtrl::SH_SetShareTokenId(const char* token_id) {
  if (m_pSharer != nullptr && token_id != nullptr) m_pSharer->SetShareTokenId(std::string(token_id).c_str());
}

// Fills the caller's 20-byte record from the sharer's encode parameters, fixed dimensions and one
// setting. With a null buffer or no sharer it returns without writing, so the caller should preset
// the record if it needs to notice that.
void CSsCtrl::SH_GetEncodeInfo(uint32_t ignored, void* encode_info) {
  (void)ignored;
  if (encode_info == nullptr || m_pSharer == nullptr) return;
  SS_CTRL_LOG(MC_LOG_INFO) << "==> CSsCtrl::SH_GetEncodeInfo...";
  // Zeroed so that a failed query, which is only logged, leaves a null encoder pointer and a bit
  // rate of 0 for the lines below.
  SsEncodeParam params = {};
  const uint32_t result = m_ops->GetEncodeParams(m_pSharer, &params);
  if (result != SS_OK) SS_CTRL_LOG(MC_LOG_ERROR) << "E== CSsCtrl::SH_GetEncodeInfo... GetShareEncodeParams failed! iRet:" << result;
  SsEncodeInfoRecord info = {};
  // The pointer is tested before the type behind it. No encoder information or type 0 gives 10,
  // and a type of 1, for instance, gives 30.
  info.frameRate = params.pEncoderInfo != nullptr && params.pEncoderInfo->eType != 0 ? SS_ENCODE_INFO_RATE_CODEC
                                                                                     : SS_ENCODE_INFO_RATE_NO_CODEC;
  info.maxBitRate = params.dwMaxBitRate;
  info.width = SS_ENCODE_INFO_WIDTH;
  info.height = SS_ENCODE_INFO_HEIGHT;
  info.frameRateLimit = CSsSetting::GetInstance()->GetFrameRateForBitRate();
  std::memcpy(encode_info, &info, sizeof(info));
}

// ---------------------------------------------------------------------------
// Every role.

uint32_t CSsCtrl::SH_UpdateScreenSize(uint32_t event_id, uint32_t first, int32_t second) {
  // Passes one display event to each role in the map. Every result is logged, and the returned one
  // is that of the last role visited, or SS_OK for an empty map.
  uint32_t result = SS_OK;
  for (const auto& entry : m_roles) {
    result = m_ops->HandleDisplayEvent(entry.second, event_id, first, second);
    SS_CTRL_LOG(MC_LOG_INFO) << "<== CSsCtrl::SH_UpdateScreenSize... iRet:" << result
                             << ",m_pSink:" << SsCtrlPtr(m_pSink.load()) << ", userNo:" << entry.first;
  }
  return result;
}

// The sharer and the built-in viewer exist without a map entry while idle, so they are told
// directly. The loop then covers the extra viewers and skips those two, so no role is told twice.
void CSsCtrl::SH_SetUserLoginId(const char* login_id) {
  if (login_id == nullptr) return;
  const std::string copy(login_id);
  if (m_pSharer != nullptr) m_pSharer->OnUserLoginId(copy.c_str());
  if (m_pViewer != nullptr) m_pViewer->OnUserLoginId(copy.c_str());
  for (const auto& entry : m_roles) {
    if (entry.second != m_pSharer && entry.second != m_pViewer) entry.second->OnUserLoginId(copy.c_str());
  }
}

uint32_t CSsCtrl::SH_IsAnyRoleActive() {
  for (const auto& entry : m_roles) {
    if (entry.second->IsMajorStateSet()) return 1;
  }
  return 0;
}

// Compares the number each role reports, not the map key, and returns 1 only if that role also has
// its major state set.
uint32_t CSsCtrl::SH_IsUserActive(uint64_t user_no) {
  for (const auto& entry : m_roles) {
    if (entry.second->GetUserNo() == user_no && entry.second->IsMajorStateSet()) return 1;
  }
  return 0;
}

// Goes the opposite way to SH_UpdateScreenSize: the event is reported out to the sink and no role
// is told. The sink pointer is loaded once, so the null test and the call use the same one.
uint32_t CSsCtrl::HandleDisplayChange(uint32_t event_id, uint32_t first, int32_t second) {
  IComponentASSink* sink = m_pSink.load();
  if (sink == nullptr) {
    SS_CTRL_LOG(MC_LOG_INFO) << "==E CSsCtrl::HandleDisplayChange... m_pSink is NULL";
    return SS_ERR_NULL_ARG;
  }
  sink->onAsUpdateScreenSize(event_id, first, second);
  return SS_OK;
}

// ---------------------------------------------------------------------------
// Settings handed through.

void CSsCtrl::SH_SetCaptureTrace(uint32_t value) { CSsSetting::GetInstance()->SetCaptureTrace(value); }
void CSsCtrl::SH_SetLimitThreadNum(uint32_t value) { CSsSetting::GetInstance()->SetLimitThreadNum(value); }
void CSsCtrl::SH_SetProductType(uint32_t value) { CSsSetting::GetInstance()->SetProductType(value); }

// The setting takes any value, 0 included, while a running sharer is only told of nonzero rates
// and keeps its present one on 0.
void CSsCtrl::SH_SetFrameRate(uint32_t frame_rate) {
  CSsSetting::GetInstance()->SetConfFrameRate(frame_rate);
  if (m_pSharer != nullptr && frame_rate != 0) m_ops->SetFrameRate(m_pSharer, frame_rate);
}

// Stored as the view-data update method in the settings and also given to the sharer at once if
// there is one.
void CSsCtrl::SH_SetEncoderMethod(uint32_t method) {
  CSsSetting::GetInstance()->SetViewDataUpdateMethod(method);
  if (m_pSharer != nullptr) m_ops->SetViewDataUpdateMethod(m_pSharer, method);
}

void CSsCtrl::SH_SetSurfaceViewHandle(uint64_t handle) {
  CSsSetting::GetInstance()->SetKorvixSurfaceViewHandle(static_cast<uint32_t>(handle));
}

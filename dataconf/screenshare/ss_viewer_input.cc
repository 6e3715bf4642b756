// The viewer's side of remote control: the grant and release of control,
// the local window's pointer messages turned into remote-control signals
// by the controller, the modifier keys released at the sharer when the
// view loses focus, the cursor scale that follows the drawn size, and the
// sharer's cursor positions and shapes handed to the cursor player.
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_controller.h"
#include "dataconf/screenshare/ss_cursor.h"
#include "dataconf/screenshare/ss_render.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_state.h"
#include "dataconf/screenshare/ss_viewer.h"

// Carries the viewer's input to the sharer and the sharer's cursor to the local player. Window
// messages pass a state check in HandleWndMsg, are translated by the controller in SendPDUWndMsg
// and leave through SendPDURemoteControl. The render loop calls CursorAdaptViewSize and
// SendReleaseKeyForWindowLossFocus on each pass, so the controller's scale follows the drawn size
// and held keys are let go once per loss of focus. Most of this needs m_pController, and the last
// two also need the local user to hold control.
#define SS_VIN_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_VIN_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

namespace {

// The control-privilege report of ClearPrivilege.
constexpr uint64_t kMsgClearPrivilege = 2123;
// Keys that may stay held at the sharer when the view loses focus:
// Control, Alt and Shift (plain and extended), the two Windows keys and
// Escape, as (virtual-key code, extended flag).
struct ReleaseKey {
  uint8_t code;
  uint32_t extended;
};
constexpr ReleaseKey kReleaseKeys[] = {{17, 0}, {17, 1}, {18, 0}, {18, 1}, {16, 0},
                                       {16, 1}, {91, 0}, {92, 1}, {27, 0}};
constexpr uint8_t kKeyControl = 17;
// These two are positions in kReleaseKeys and select the special handling of the Windows keys, so
// they must move along when entries are added or reordered.
constexpr size_t kLeftWindowsEntry = 6;
constexpr size_t kRightWindowsEntry = 7;
// One line per this many received cursor moves.
constexpr uint32_t kMouseMoveLogEvery = 500;

}  // namespace

double SsCursorScale(uint32_t view_width, uint32_t view_height, int32_t remote_width, int32_t remote_height) {
  const double sx = remote_width > 0 ? static_cast<double>(view_width) / remote_width : 0.0;
  const double sy = remote_height > 0 ? static_cast<double>(view_height) / remote_height : 0.0;
  // The smaller ratio is the one at which the whole remote screen fits: a 960x1080 view of a
  // 1920x1080 screen gives 0.5 and 1.0, so 0.5. With no usable size on either axis the scale falls
  // back to 1.0.
  if (sx > 0 || sy > 0) return sx < sy ? sx : sy;
  return 1.0;
}

uint32_t CSsRoleViewer::OnSetControler(uint64_t userNo, uint64_t value, uint32_t action, uint32_t, uint32_t) {
  if (m_pController == nullptr) {
    SS_VIN_LOG(MC_LOG_ERROR) << "CSsRoleViewer::OnSetControler. m_pController is nullptr";
    return SS_OK;
  }
  // Actions other than release and grant change nothing and are just logged. The grant hands the
  // controller `value`; userNo serves the log line only.
  if (action == SS_CONTROL_RELEASE) {
    m_pController->Release();
    m_bRemoteControl.store(0);
  } else if (action == SS_CONTROL_GRANT) {
    m_pController->Grant(value);
    m_bRemoteControl.store(1);
  }
  SS_VIN_LOG(MC_LOG_INFO) << "CSsRoleViewer::OnSetControler. controllerUserNo=" << userNo << ", action=" << action;
  return SS_OK;
}

uint32_t CSsRoleViewer::ClearPrivilege() {
  SS_VIN_LOG(MC_LOG_INFO) << "==> Clear Privilege start, m_MyUserNo= " << m_dwUserId;
  // The application is told only if the local user really held control, and the check comes before
  // the control pair is zeroed. The remote-control flag below is cleared in either case.
  if (HasControlPrivilege(m_dwUserId)) {
    Notify(SS_CB_STATE, kMsgClearPrivilege, 1, 0, nullptr, 0);
    m_controlPair[0].store(0);
    m_controlPair[1].store(0);
  }
  m_bRemoteControl.store(0);
  SS_VIN_LOG(MC_LOG_INFO) << "<== Clear Privilege done";
  return SS_OK;
}

uint32_t CSsRoleViewer::HandleWndMsg(uint32_t msgType, uint64_t wParam, uint64_t lParam, uint64_t extra1,
                                     uint32_t extra2) {
  SS_VIN_LOG(MC_LOG_DEBUG) << "==> CSsRoleViewer::HandleWndMsg()...";
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  const uint64_t sharer = GetUserNo();
  // Input is forwarded only while the sharer's major state is set and its sub state is not, so
  // pointer and key messages stop during annotation.
  if (!m_pState->IsMajorStateSet(sharer) || m_pState->IsSubStateSet(sharer)) {
    return SS_ERR_INVALIDSTATE;
  }
  return SendPDUWndMsg(msgType, wParam, lParam, extra1, extra2);
}

uint32_t CSsRoleViewer::SendPDUWndMsg(uint32_t msgType, uint64_t wParam, uint64_t lParam, uint64_t extra1,
                                      uint32_t extra2) {
  SS_VIN_LOG(MC_LOG_DEBUG) << "==> CSsRoleViewer::SendPDUWndMsg dwMsgType=" << msgType << " wParam=" << wParam
                           << " lParam=" << lParam;
  if (m_pController == nullptr) {
    SS_VIN_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::SendPDUWndMsg m_pController is null iRet=" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  SsKeyReleaseList keys;
  std::memset(&keys, 0, sizeof(keys));
  CSsSessionSignal* signal = nullptr;
  const uint32_t handled =
      m_pController->HandleRcUserInputMsg(msgType, wParam, lParam, extra1, extra2, &signal, &keys);
  // This code is passed through without an error line, unlike other failures, which are logged and
  // all reach the caller as SS_ERR_INVALIDSTATE.
  if (handled == SS_ERR_NO_MOVE) return SS_ERR_NO_MOVE;
  if (handled != SS_OK) {
    SS_VIN_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::SendPDUWndMsg HandleRcUserInputMsg failed! iRet="
                             << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  // One translation can yield both a list of keys to release and a main signal. The releases go
  // out first, and both use the redundancy of the class the controller chose.
  const uint32_t redundancy = m_pController->GetRedundancy(keys.redundancyClass);
  if (keys.hasKeys != 0) {
    CSsCoreKeyEventPDUSignal* key_signal = new (std::nothrow) CSsCoreKeyEventPDUSignal();
    if (key_signal == nullptr) return SS_ERR_ALLOC;
    // The count is capped at the size of the array, so a larger keyCount cannot make the loop read
    // past its end.
    const uint8_t count = keys.keyCount < sizeof(keys.keys) ? keys.keyCount : sizeof(keys.keys);
    const uint32_t flag = keys.extended != 0 ? SS_KEY_FLAG_UP_EXTENDED : SS_KEY_FLAG_UP;
    for (uint8_t i = 0; i < count; ++i) {
      SS_VIN_OPER(MC_LOG_INFO) << "CSsRoleViewer::SendPDUWndMsg: key:" << static_cast<uint32_t>(keys.keys[i])
                               << ", dwFalg:" << flag;
      // The one signal object is refilled for each key and sent before the next refill, then
      // deleted after the loop.
      m_pController->CreateKeyEventPDU(key_signal, flag, keys.keys[i]);
      SendPDURemoteControl(key_signal, redundancy);
    }
    delete key_signal;
  }
  uint32_t result = SS_OK;
  // The return value reflects this main signal alone: results of the key releases above are not
  // kept, and a missing signal is logged but still returns SS_OK.
  if (signal != nullptr) {
    result = SendPDURemoteControl(signal, redundancy);
  } else {
    SS_VIN_LOG(MC_LOG_ERROR) << "E== CSsRoleViewer::SendPDUWndMsg pSessSig NULL";
  }
  SS_VIN_LOG(MC_LOG_DEBUG) << "<== CSsRoleViewer::SendPDUWndMsg iRet=" << result;
  return result;
}

// Returns whether the view window has focus, or 0 without a controller. m_bReleaseKeySent works as
// a latch: the releases go out on the first pass that finds the focus gone, and later passes skip
// them until focus has returned.
uint32_t CSsRoleViewer::SendReleaseKeyForWindowLossFocus() {
  if (m_pController == nullptr) return 0;
  // Only the user holding control has keys held at the sharer.
  if (!HasControlPrivilege(m_dwUserId)) return m_pController->IsViewWindowFocused();
  if (m_pController->IsViewWindowFocused() == 0 && m_bReleaseKeySent == 0) {
    SS_VIN_LOG(MC_LOG_INFO) << "CSsRoleViewer::SendReleaseKeyForWindowLossFocus() has been called!";
    CSsCoreKeyEventPDUSignal* key_signal = new (std::nothrow) CSsCoreKeyEventPDUSignal();
    for (size_t i = 0; i < sizeof(kReleaseKeys) / sizeof(kReleaseKeys[0]); ++i) {
      const ReleaseKey& key = kReleaseKeys[i];
      // The null test stands first so that the controller is not called without a signal. For
      // ordinary keys nothing else fills key_signal before the send at the end of the loop body,
      // so that send relies on what this call left in it.
      if (key_signal == nullptr || m_pController->IsKeyStillPressed(key.code, key.extended, key_signal) == 0) {
        continue;
      }
      const uint32_t redundancy = m_pController->GetRedundancy(SS_REDUNDANCY_KEY);
      if (i == kLeftWindowsEntry || i == kRightWindowsEntry) {
        // A Windows key goes up inside a Control press, so the sharer's
        // start menu does not open.
        m_pController->CreateKeyEventPDU(key_signal, SS_KEY_FLAG_DOWN, kKeyControl);
        SendPDURemoteControl(key_signal, redundancy);
        m_pController->CreateKeyEventPDU(
            key_signal, i == kLeftWindowsEntry ? SS_KEY_FLAG_UP : SS_KEY_FLAG_UP_EXTENDED, key.code);
        SendPDURemoteControl(key_signal, redundancy);
        // Only prepared here; the shared send below transmits it. The sharer thus gets Control
        // down, Windows key up, Control up, in that order.
        m_pController->CreateKeyEventPDU(key_signal, SS_KEY_FLAG_UP, kKeyControl);
      }
      SendPDURemoteControl(key_signal, redundancy);
      SS_VIN_OPER(MC_LOG_INFO) << "CSsRoleViewer::SendPDUWndMsg: send keyup event key:"
                               << static_cast<uint32_t>(key.code);
    }
    m_bReleaseKeySent = 1;
    delete key_signal;
  }
  const uint32_t focused = m_pController->IsViewWindowFocused();
  // Focus is back, so the latch is opened and the next loss sends the releases again.
  if (focused != 0 && m_bReleaseKeySent == 1) m_bReleaseKeySent = 0;
  return focused;
}

uint32_t CSsRoleViewer::CursorAdaptViewSize() {
  SS_VIN_LOG(MC_LOG_DEBUG)
      << "==> CSsRoleViewer::CursorAdaptViewSize()... remote control adapt to screen resolution";
  if (!HasControlPrivilege(m_dwUserId) || m_pController == nullptr || m_pRender == nullptr) {
    return SS_ERR_INVALIDSTATE;
  }
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint64_t sharer = GetUserNo();
  SsRemoteSize remote = {0, 0};
  setting->GetRemoteSize(sharer, &remote);
  const uint32_t view_width = m_pRender->m_dwViewStreamWidth.load();
  const uint32_t view_height = m_pRender->m_dwViewStreamHeight.load();
  double scale = SsCursorScale(view_width, view_height, remote.cx, remote.cy);
  SS_VIN_LOG(MC_LOG_DEBUG) << "=== CSsRoleViewer::CursorAdaptViewSize() currentViewStreamSz.cx:" << view_width
                           << ", currentViewStreamSz.cy:" << view_height << ", currentRemoteSz.cx:" << remote.cx
                           << ", currentRemoteSz.cy:" << remote.cy;
  // The render's own scale is left out only when the paint type is 1 and the aspect type is 0; any
  // other combination multiplies it in.
  if (setting->GetPaintProp(sharer).dwType != 1 || setting->GetViewAspectRatioType(sharer) != 0) {
    scale *= m_pRender->GetScale();
  }
  m_pController->SetViewScale(scale);
  return SS_OK;
}

// ---- the sharer's cursor -------------------------------------------------

uint32_t CSsRoleViewer::OnReceiveMouseMovePDU(const CSsSharerCursorMovePDUSignal* signal) {
  if (signal != nullptr && m_pCursorPlayer != nullptr) m_pCursorPlayer->InputMoveSignal(*signal);
  // fetch_add returns the count before this move, so the first move is logged as 0, then those at
  // 500, 1000 and so on. Moves are counted even when no cursor player exists.
  const uint32_t count = m_dwMouseMoveNum.fetch_add(1);
  if (count % kMouseMoveLogEvery == 0) {
    SS_VIN_LOG(MC_LOG_INFO) << "CSsRoleViewer::OnReceiveMouseMovePDU  m_dwMouseMoveNum: " << count;
  }
  return SS_OK;
}

uint32_t CSsRoleViewer::OnReceiveCursorBitmapPDU(const CSsSharerCursorBitmapPDUSignal* signal) {
  if (signal != nullptr && m_pCursorPlayer != nullptr) m_pCursorPlayer->InputBitmapSignal(*signal);
  return SS_OK;
}

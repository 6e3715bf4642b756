// The sharer's reactions to what is not a picture: display changes, the
// shared display, remote-control input, key-frame requests, the CPU verdict
// and the viewers' hardware-decoding answer.
#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_sharer_journal.h"
#include "dataconf/screenshare/ss_signal.h"

#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr uint32_t kResetReasonDisplay = 6;
constexpr uint32_t kTrackKindMouse = 1;
constexpr uint32_t kTrackKindKey = 2;

bool SharesMonitor(uint32_t shareType) { return shareType == 0 || shareType == 1 || shareType == 4; }

}  // namespace

uint32_t CSsRoleSharer::HandleDisplayEvent(uint32_t eventId, uint32_t, uint32_t) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::HandleDisplayEvent()...[Share] eEventID:" << eventId;
  uint32_t ret = SS_OK;
  if (eventId == 1 || eventId == 3) {
    CapMgr_OnMonitorInfoChange();
    ret = OnDisplayChange();
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::HandleDisplayEvent()...[Share] m_bResolutionSwitching: "
                             << SsSharerBool(m_bResolutionSwitching != 0);
  return ret;
}

uint32_t CSsRoleSharer::OnDisplayChange() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnDisplayChange()...[Share] ";
  if (GetMajorState() == SS_MAJOR_STATE_IDLE) {
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...State Null.";
    return SS_OK;
  }
  const uint32_t count = CapMgr_GetMonitorCount();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnDisplayChange()...[Share] count:" << count
                             << ", m_dwMonitorCount:" << m_dwMonitorCount << ", m_dwMonitorIndex:" << m_dwMonitorIndex;
  if (SharesMonitor(GetShareType()) && count != m_dwMonitorCount) {
    SetSharingDisplayIndex(m_dwMonitorIndex, 1);
    return SS_OK;
  }
  uint32_t index = 0;
  uint32_t ret = SS_OK;
  if (m_pCap != nullptr && m_pCap->IsPPTFullScreenPlaying(&index)) {
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...  IsPPTFullScreenPlaying is true. index = "
                               << index;
    SetSharingDisplayIndex(index, 1);
  } else {
    ret = Reset(kResetReasonDisplay);
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::OnDisplayChange()...[Share] ";
  return ret;
}

uint32_t CSsRoleSharer::SetSharingDisplayIndex(uint32_t index) {
  SetSharingDisplayIndex(index, 0);
  return SS_OK;
}

uint32_t CSsRoleSharer::SetSharingDisplayIndex(uint32_t index, uint32_t force) {
  const uint32_t previous = m_dwMonitorIndex;
  m_dwMonitorIndex = index;
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetSharingDisplayIndex dwDisplayIndex:" << index
                             << ", m_dwMonitorIndex:" << m_dwMonitorIndex << ", m_dwMonitorName: "
                             << ", m_dwMonitorCount: " << m_dwMonitorCount << ", m_motionType: " << m_motionType.load()
                             << ", dwTemp: " << previous << ",lastMonitorName:" << ",IsPPTFullScreen:"
                             << SsSharerBool(force != 0);
  if (GetMajorState() == SS_MAJOR_STATE_IDLE) return SS_OK;
  if (index == previous && force == 0) return SS_OK;
  // Another display is ordinary content until something says otherwise:
  // black filtering stays on.
  m_motionType.store(MOTION_TYPE_NORMAL);
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::SetSharingDisplayIndex reset m_motionType:" << MOTION_TYPE_NORMAL;
  Reset(kResetReasonDisplay);
  return SS_OK;
}

uint32_t CSsRoleSharer::SetShareType(uint32_t type) {
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  m_pState->SetShareType(GetUserNo(), type);
  return SS_OK;
}

uint32_t CSsRoleSharer::HandleShareContent(uint32_t motionType) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::HandleShareContent()...[Share] uiMotionType:" << motionType;
  return SS_ERR_INVALIDSTATE;
}

void CSsRoleSharer::ClearPrivilege(uint64_t controllerId) {
  if (controllerId == 0) return;
  SsStopJournal(SS_STOP_CLEAR_PRIVILEGE, "[ControllerID:" + std::to_string(controllerId) + "]");
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::ClearPrivilege() ClearPrivilege successued!!! iRet=" << 0;
}

void CSsRoleSharer::TrackControl(uint32_t kind) {
  const uint32_t now = get_tick_count();
  if (now - ctrlTrackTick <= SS_CTRL_TRACK_INTERVAL_MS) return;
  ctrlTrackTick = now;
  if (m_pTrack != nullptr) m_pTrack->TrackControlData(kind, GetControlPduSent(), keyRecvCount, mouseRecvCount);
}

uint32_t CSsRoleSharer::OnReceiveKeyInputPDU(const uint8_t* data, uint32_t length) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "==> CSsRoleSharer::OnReceiveKeyInputPDU()...";
  ++keyRecvCount;
  AddKeyInputReceived();
  TrackControl(kTrackKindKey);
  // Without a simulator nothing could be injected: the PDU is only counted.
  if (m_pSimulate == nullptr) return SS_ERR_NULL_ARG;
  CSsCoreKeyEventPDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyInputPDU() : simulate keyboard action failed!"
                                << ", ret:" << ret;
    return ret;
  }
  if (m_pCtrlKeyPlayer == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyInputPDU(): m_pCtrlKeyPlayer NULL";
    return SS_OK;
  }
  const uint32_t count = signal.GetCount() < SS_INPUT_EVENTS_APPLIED ? signal.GetCount() : SS_INPUT_EVENTS_APPLIED;
  for (uint32_t i = 0; i < count; ++i) {
    const SsKeyEventEntry& e = signal.GetEntry(i);
    const ControlKeyRecord record = {e.dwFlag, e.ucKeyCode, e.ucSeq, e.wReserved};
    m_pCtrlKeyPlayer->Input(SS_CTRL_RECORD_KEY, &record, sizeof(record));
  }
  return SS_OK;
}

uint32_t CSsRoleSharer::OnReceiveMouseInputPDU(const uint8_t* data, uint32_t length) {
  SS_SHARER_LOG(MC_LOG_DEBUG) << "==> CSsRoleSharer::OnReceiveMouseInputPDU()";
  ++mouseRecvCount;
  AddMouseInputReceived();
  TrackControl(kTrackKindMouse);
  if (m_pSimulate == nullptr) return SS_ERR_NULL_ARG;
  CSsCoreMouseEventPDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveMouseInputPDU(): CSsCoreMouseEventPDUSignal  "
                                   "Deserialize failed!"
                                << ", ret:" << ret;
    return ret;
  }
  double fx = 1.0;
  double fy = 1.0;
  if (m_pCap != nullptr) m_pCap->GetScaleFactor(&fx, &fy);
  if (fx != m_factorX || fy != m_factorY) {
    SS_SHARER_LOG(MC_LOG_INFO) << "m_factorX: " << m_factorX << ", m_factorY: " << m_factorY << ", factorX: " << fx
                               << ", factorY: " << fy;
    m_factorX = fx;
    m_factorY = fy;
  }
  if (m_pCtrlCursorPlayer == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveMouseInputPDU(): m_pCtrlCursorPlayer NULL";
  } else {
    const uint32_t count = signal.GetCount() < SS_INPUT_EVENTS_APPLIED ? signal.GetCount() : SS_INPUT_EVENTS_APPLIED;
    for (uint32_t i = 0; i < count; ++i) {
      const SsMouseEventEntry& e = signal.GetEntry(i);
      ControlMouseRecord record;
      record.x = static_cast<int32_t>(fx * static_cast<double>(e.dwPos & 0xFFFFu));
      record.y = static_cast<int32_t>(fy * static_cast<double>(e.dwPos >> 16));
      record.flag = e.dwEvent;
      record.data = e.dwExtra;
      record.seq = e.ucSeq;
      record.zero = 0;
      record.timestamp = e.wReserved;
      m_pCtrlCursorPlayer->Input(SS_CTRL_RECORD_MOUSE, &record, sizeof(record));
    }
  }
  SS_SHARER_LOG(MC_LOG_DEBUG) << "<== CSsRoleSharer::OnReceiveMouseInputPDU() iRet=" << 0;
  return SS_OK;
}

void CSsRoleSharer::OnControlCursorPlay(const ControlMouseRecord& record) {
  if (m_pSimulate == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlCursorPlay(): m_pSimulate is nullptr";
    return;
  }
  // Wrapping sums: the positions come from a peer.
  const int32_t x = static_cast<int32_t>(static_cast<uint32_t>(record.x) + static_cast<uint32_t>(m_displayOrgX));
  const int32_t y = static_cast<int32_t>(static_cast<uint32_t>(record.y) + static_cast<uint32_t>(m_displayOrgY));
  const int32_t ret = m_pSimulate->MouseAction(record.flag, x, y, record.data, 1);
  if (ret != 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlCursorPlay(): simulate mouse action failed!"
                                << ", ret:" << ret;
  }
  if (record.flag != 1) {
    MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]E== CSsRoleSharer::OnControlCursorPlay(), frame.flag:" << record.flag
                             << ", ixpos:" << x << ", iypos:" << y;
  }
}

void CSsRoleSharer::OnControlKeyPlay(const ControlKeyRecord& record) {
  if (m_pSimulate == nullptr) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlKeyPlay(): m_pSimulate is nullptr";
    return;
  }
  const int32_t ret = m_pSimulate->KeyAction(record.flag, record.keyCode);
  if (ret != 0) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnControlKeyPlay() : simulate keyboard action failed!"
                                << ", ret:" << ret;
  }
  MC_LOG_OPER(MC_LOG_INFO) << "[TCSS]E== CSsRoleSharer::OnControlKeyPlay(), frame.flag:" << record.flag
                           << ", frame.vkey:" << static_cast<uint32_t>(record.keyCode);
}

uint32_t CSsRoleSharer::OnReceiveKeyFramePDU(const uint8_t* data, uint32_t length, uint32_t delayMs) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::OnReceiveKeyFramePDU()...[Share] keyFrameReqDelay:" << delayMs;
  CSsCoreKeyFramePDUSignal signal;
  const uint32_t ret = CSsSessionData::DeserializeData(&signal, data, length);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::OnReceiveKeyFramePDU CSsCoreKeyFramePDUSignal Deserialize failed!"
                                << ", ret:" << ret;
    return ret;
  }
  SetKeyFrameReq(delayMs);
  ++keyFramePduCount;
  return SS_OK;
}

uint32_t CSsRoleSharer::SetCpuDetectResult(uint32_t verdict) {
  if (m_pState == nullptr || GetMajorState() == SS_MAJOR_STATE_IDLE) return 0;
  const uint32_t oldRate = m_uiOldFrameRate.load();
  const uint32_t maxRate = m_uiMaxFrameRate.load();
  const uint32_t rate = SsCpuVerdictRate(verdict, oldRate, maxRate);
  m_uiNewFrameRate.store(rate);
  SS_SHARER_LOG(MC_LOG_INFO) << "[CPU] CSsRoleSharer::SetCpuDetectResult. cpuDetectResult: " << verdict
                             << " framerate: " << oldRate << "->" << rate << "[" << maxRate << "]";
  return rate != oldRate ? rate : 0;
}

void CSsRoleSharer::DynamicSwitchEncoder(uint32_t allow) {
  if (m_pState == nullptr) return;
  if (hardEncoderApplied == 1 && allow == m_canSwtichToHardEncoder) return;
  m_canSwtichToHardEncoder = allow;
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::DynamicSwitchEncoder m_canSwtichToHardEncoder =  " << allow;
  if (GetMajorState() != SS_MAJOR_STATE_IDLE && m_pEncoder != nullptr) {
    const uint32_t ret = m_pEncoder->EnableHardEncoder(allow);
    if (ret != 0) {
      SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::DynamicSwitchEncoder EnableHardEncoder error. ret =  " << ret;
      hardEncoderApplied = 0;
    } else {
      hardEncoderApplied = 1;
    }
  }
}

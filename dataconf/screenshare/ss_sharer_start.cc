// The sharer's share start, stop and restart sequences, the codec fall-back
// and the announcements of the encoder channel.
#include <cstdio>
#include <cstring>

#include "dataconf/capture/capture_manager.h"
#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_system.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_sharer.h"
#include "dataconf/screenshare/ss_sharer_journal.h"
#include "dataconf/screenshare/ss_util.h"

#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr int32_t kCpuLevelLow = 10;
constexpr uint32_t kStrategySmoothness = 1;
constexpr uint32_t kResetReasonH265 = 9;
constexpr uint32_t kResetReasonStrategy = 4;
constexpr uint32_t kTrackResetH264 = 11;
constexpr uint32_t kTrackResetH265 = 9;
constexpr uint32_t kMmbpsFrameRate = 30;

std::string StateDetail(const SsShareState& r) {
  return "[MajorState:" + std::to_string(r.dwMajorState) + ", SubState:" + std::to_string(r.dwSubState) +
         ", ShareType:" + std::to_string(r.dwShareType) + "]";
}

std::string PointerDetail(uint32_t ret, const char* name, const void* pointer) {
  char text[32];
  snprintf(text, sizeof(text), "%p", pointer);
  return "[Ret:" + std::to_string(ret) + ", " + name + ":" + text + "]";
}

// The CPU-level step and the reset-share flag of every fall-back.
void PrepareFallBack() {
  CSsSetting* setting = CSsSetting::GetInstance();
  if (GetCpuLevel() == kCpuLevelLow && setting->GetConfRunningMode() != 1) {
    MC_LOG(MC_LOG_INFO) << "[TCSS]cpu level low. set share strategy to smoothness";
    setting->SetPropShareStrategy(kStrategySmoothness);
  }
  setting->SetResetShare(1);
}

bool FallBackApplies(uint32_t code) {
  return CSsSetting::GetInstance()->GetEnableEncoderChangedSwitch() != 0 &&
         (code == SS_ERR_ENC_START_FAILED || code == SS_ENC_ERR_START);
}

}  // namespace

bool CSsRoleSharer::CodecFallBack(uint32_t code, uint32_t flag, uint32_t* result) {
  if (!FallBackApplies(code)) return false;
  PrepareFallBack();
  CSsSetting* setting = CSsSetting::GetInstance();
  const uint32_t type = setting->GetEncodeCodecType();
  if (type == SS_CODEC_H264_HARD || type == SS_CODEC_H264_SOFT) {
    setting->SetResetCodecType(SS_CODEC_H264_SOFT);
    *result = ResetH264Share(flag);
  } else {
    setting->SetResetCodecType(SS_CODEC_H265_SCC);
    *result = ResetH265Share(flag);
  }
  return true;
}

uint32_t CSsRoleSharer::RefreshEncodeInfo() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::RefreshInfo()";
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  uint32_t width = 0;
  uint32_t height = 0;
  if (GetShareType() != 3) GetMonitorWidthAndHight(&width, &height);
  if ((width & 1u) != 0 || (height & 1u) != 0) {
    MC_LOG(MC_LOG_INFO) << "[TCAS]CSsRoleSharer::RefreshInfo, W:" << width << ", H:" << height << ", Need change!";
  }
  SsShareState record = ReadRecord();
  width &= ~1u;
  height &= ~1u;
  record.wWidth = static_cast<uint16_t>(width);
  record.wHeight = static_cast<uint16_t>(height);
  SsEncodeParam params;
  memset(&params, 0, sizeof(params));
  GetEncodeParams(&params);
  if (params.pEncoderInfo != nullptr) {
    record.stEncInfo = *params.pEncoderInfo;
    const uint32_t mfs = CSsUtil::CalcMaxFrameSize(record.stEncInfo.eType, static_cast<uint16_t>(width),
                                                   static_cast<uint16_t>(height));
    const uint64_t limit = static_cast<uint64_t>(mfs) * kMmbpsFrameRate;
    SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::RefreshInfo() eType:" << record.stEncInfo.eType
                               << ", dwMMBPS:" << limit << ", stShareStateTmp.dwMMBPS:" << record.stEncInfo.dwMMBPS;
    record.stEncInfo.dwMFS = mfs;
    if (limit < record.stEncInfo.dwMMBPS) record.stEncInfo.dwMMBPS = static_cast<uint32_t>(limit);
  } else {
    SS_SHARER_LOG(MC_LOG_WARNING) << "CSsRoleSharer::RefreshEncodeInfo stEncodeParam.pEncoderInfo is nullptr.";
  }
  record.wExtra = static_cast<uint16_t>(params.dwMaxBitRate);
  m_pState->SetState(GetUserNo(), &record);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::RefreshInfo() ";
  return SS_OK;
}

void CSsRoleSharer::GetMonitorWidthAndHight(uint32_t* width, uint32_t* height) {
  uint32_t flag = 0;
  CSsCapture::GetMonitorCapResolution(m_dwMonitorIndex, width, height, &flag);
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::GetMonitorWidthAndHight dwWidth:" << *width
                             << ",dwHeight:" << *height << " monitorIndex: " << m_dwMonitorIndex;
}

uint32_t CSsRoleSharer::ReSetEncodeType() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::ReSetEncodeType, Begin";
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  SsShareState record = ReadRecord();
  record.stEncInfo.eType = SS_CODEC_TYPE_NONE;
  m_pState->SetState(GetUserNo(), &record);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::ReSetEncodeType, End";
  return SS_OK;
}

bool CSsRoleSharer::IsMonitorExisted() {
  MonitorInfoRecord info;
  memset(&info, 0, sizeof(info));
  CapMgr_GetMonitorInfo(m_dwMonitorIndex, &info);
  const bool exists = info.rect.right != info.rect.left && info.rect.bottom != info.rect.top;
  SS_SHARER_LOG(MC_LOG_INFO) << "IsMonitorExisted() m_dwMonitorIndex: " << m_dwMonitorIndex
                             << ", isMonitorExisted: " << SsSharerBool(exists);
  return exists;
}

uint32_t CSsRoleSharer::SendStartSingnal(uint32_t needCallback) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SendStartSingnal()[Share] bNeedCallback:" << needCallback;
  if (needCallback != 0) Sink(SS_CB_UPDATE_SHARE_DATA, SS_MSG_UPDATE_SHARE_DATA, 0, 0, nullptr, 0);
  return SS_OK;
}

uint32_t CSsRoleSharer::SendStopSingnal() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SendStopSingnal [Share] ";
  if (m_pState != nullptr) {
    SsShareState record = ReadRecord();
    record.dwMajorState = SS_MAJOR_STATE_IDLE;
    SendStateIndSingnal(record);
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::SendStopSingnal [Share] ret:" << 0;
  }
  return SS_OK;
}

void CSsRoleSharer::NotifyStartAuxInfo() {
  AuxStreamInfo info;
  memset(&info, 0, sizeof(info));
  if (m_pState != nullptr) {
    const SsShareState record = ReadRecord();
    info.codecType = record.stEncInfo.eType;
    info.payloadType = record.stEncInfo.ucPT;
  }
  info.encChannel = CSsSetting::GetInstance()->GetEncChannel();
  info.userNo = GetUserNo();
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::NotifyStartAuxInfo COMPT_MSG_AS_ON_START_AUX, userNo: " << info.userNo;
  Sink(SS_CB_START_AUX, SS_MSG_START_AUX, 0, 0, &info, sizeof(info));
}

void CSsRoleSharer::NotifyStopAuxInfo() {
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::NotifyStopAuxInfo COMPT_MSG_AS_ON_STOP_AUX";
  Sink(SS_CB_STOP_AUX, SS_MSG_STOP_AUX, 0, 0, nullptr, 0);
}

uint32_t CSsRoleSharer::PrepareAuxShare(AuxStreamInfo* out) {
  if (m_pState == nullptr) return SS_ERR_NULL_ARG;
  const SsShareState before = ReadRecord();
  SsStartJournal(SS_START_BEGIN, "[MajorState:" + std::to_string(before.dwMajorState) +
                                     ", SubState:" + std::to_string(before.dwSubState) + "]");
  const uint32_t refreshed = RefreshEncodeInfo();
  if (refreshed != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::PrepareAuxShare RefreshInfo failed iRet:" << refreshed;
  }
  TrackStartReq(refreshed);
  uint8_t zeros[8] = {};
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARINGSTATE, GetShareType(), 5, zeros, sizeof(zeros));
  if (GetMajorState() != SS_MAJOR_STATE_IDLE) return refreshed;
  auto fill = [&]() {
    if (out == nullptr || m_pState == nullptr) return;
    const SsShareState record = ReadRecord();
    out->codecType = record.stEncInfo.eType;
    out->payloadType = record.stEncInfo.ucPT;
    out->encChannel = CSsSetting::GetInstance()->GetEncChannel();
  };
  const uint32_t prepared = PrepareAux();
  if (prepared == SS_OK) {
    fill();
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::PrepareAuxShare[Share], Call StartShareNew failed! ret:"
                              << prepared;
  uint32_t last = prepared;
  if (CodecFallBack(prepared, 1, &last) && last == SS_OK) {
    fill();
    CallBackCurrentState();
    return SS_OK;
  }
  StopShare();
  return last;
}

uint32_t CSsRoleSharer::PrepareAux() {
  keyFrameStatsReported = 0;
  blackStartTick = 0;
  m_continueBlackDetectCount = 0;
  const uint32_t ret = PrepareShare(1);
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::PrepareAux[Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StartShare(uint32_t flag) {
  keyFrameStatsReported = 0;
  blackStartTick = 0;
  m_continueBlackDetectCount = 0;
  uint32_t ret = PrepareShare(1);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StartShare(),[Share] PrepareShare failed! ret:" << ret;
  } else if (flag == 0) {
    ret = StartTask();
    if (ret != SS_OK) {
      MC_LOG(MC_LOG_ERROR) << "[O]<== CSsRoleSharer::StartShare(),[Share] Call StartTask failed! ret:" << ret;
      Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARE_INIT_FAIL, 4, ret, nullptr, 0);
    }
  }
  TrackStart(ret);
  ResetStopEvent();
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::StartShare()[Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StartAux() {
  const uint32_t ret = StartTask();
  if (ret != SS_OK) {
    MC_LOG(MC_LOG_ERROR) << "[O]<== CSsRoleSharer::StartShareNew[Share] Call StartTask failed! ret:" << ret;
    Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARE_INIT_FAIL, 4, ret, nullptr, 0);
    TrackStart(ret);
    Sink(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE, 0, ret, nullptr, 0);
  } else {
    TrackStart(0);
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::StartShareNew[Share] ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StartAuxShare() {
  if (m_pState != nullptr && IsMajorStateSet()) {
    SS_SHARER_LOG(MC_LOG_WARNING) << "=== CSsRoleSharer::StartAuxShare[Share], IsSharing true";
    return SS_OK;
  }
  const uint32_t ret = StartAux();
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "=== CSsRoleSharer::StartAuxShare[Share], Call StartShareNew failed! ret:" << ret;
    StopShare();
    return ret;
  }
  SetMajorState(SS_MAJOR_STATE_RUNNING);
  CallBackCurrentState();
  return SS_OK;
}

uint32_t CSsRoleSharer::Stop(int sendSignal) {
  if (m_pState == nullptr) return SS_ERR_UNKNOWN_USER;
  const SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::Stop [MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType
                             << ", TaskState:" << m_dwTaskState.load()
                             << ", RenderState:" << m_dwTaskStateRender.load() << ", SendSignal:" << sendSignal << "]";
  EndAnno(0);
  const uint32_t ret = StopShare(record.dwMajorState, 1);
  // The inner stop has already cleared the major state, so testing it here
  // would never send the stop: viewers learn the share ended from this
  // signal, as after the user-level stop.
  if (sendSignal != 0 && record.dwMajorState != SS_MAJOR_STATE_IDLE) SendStopSingnal();
  CallBackCurrentState();
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::Stop() [Share] Ret:" << ret;
  return ret;
}

uint32_t CSsRoleSharer::StopShare() {
  const SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopShare()... MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType;
  if (record.dwSubState == SS_SUB_STATE_ANNO) {
    SsAnnoStopJournal(SS_ANNO_STOP_RESET_CALL, SS_DETAIL_NULL);
    SsStopJournal(SS_STOP_ANNOTATION, SsRet(EndAnno(1)));
  } else {
    SsStopJournal(SS_STOP_SKIP_ANNOTATION, SS_DETAIL_NULL);
  }
  const uint32_t ret = StopShare(record.dwMajorState, 0);
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::StopShare(), StopShare ret:" << ret;
  SendStopSingnal();
  CallBackCurrentState();
  Sink(SS_CB_USER_STOP, 0, 0, 0, nullptr, 0);
  Sink(SS_CB_USER_DEFINED, 0, 0, 0, nullptr, 0);
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::StopShare(), ret:" << 0;
  return SS_OK;
}

uint32_t CSsRoleSharer::StopShare(uint32_t majorState, uint32_t flag) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::StopShare [Share] ";
  NotifyStopAuxInfo();
  SetStopEvent();
  ResetStopEvent();
  StopTask(majorState, flag);
  const void* encoder = m_pEncoder;
  UninitEncoder();
  SsStopJournal(SS_STOP_UNINIT_ENCODER, PointerDetail(0, "m_pEncoder", encoder));
  const void* capture = m_pCap;
  const uint32_t ret = UninitCap();
  SsStopJournal(SS_STOP_UNINIT_CAP, PointerDetail(ret, "m_pCap", capture), ret == SS_OK ? MC_LOG_INFO : MC_LOG_ERROR);
  UninitFrameData();
  SsStopJournal(SS_STOP_UNINIT_BUFFER, SsRet(ret));
  m_motionType.store(MOTION_TYPE_NORMAL);
  if (m_pTrack != nullptr && keyFrameStatsReported == 0) {
    keyFrameStatsReported = 1;
    m_pTrack->TrackForceKeyFrameStatistic(keyFramePduCount, forcedKeyFrameShortCount.load(),
                                          forcedKeyFrameLongCount.load(), m_acturalCallKeyFrameCount.load());
  }
  return ret;
}

uint32_t CSsRoleSharer::ResetBody(const char* name, uint32_t trackReason, uint32_t startFlag, bool notifyAux,
                                  uint32_t* startResult) {
  *startResult = SS_OK;
  SsShareState record = ReadRecord();
  TrackReset(0, trackReason);
  SsStopJournal(SS_STOP_RESET_CALL, SS_DETAIL_NULL);
  SsStopJournal(SS_STOP_BEGIN, StateDetail(record));
  SsStopJournal(SS_STOP_SKIP_CLEAR_PRIVILEGE, SS_DETAIL_NULL);
  const uint32_t sub = record.dwSubState;
  if (sub == SS_SUB_STATE_ANNO) {
    SsAnnoStopJournal(SS_ANNO_STOP_RESET_CALL, SS_DETAIL_NULL);
    SsStopJournal(SS_STOP_ANNOTATION, SsRet(EndAnno(1)));
  } else {
    SsStopJournal(SS_STOP_SKIP_ANNOTATION, SS_DETAIL_NULL);
  }
  uint32_t ret = StopShare(record.dwMajorState, 0);
  if (ret != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::" << name << "(),[Share] Call StopShare failed! ret:" << ret;
    return ret;
  }
  SsStopJournal(SS_STOP_CALLBACK, SS_DETAIL_NULL);
  SsStopJournal(SS_STOP_END, SS_DETAIL_NULL);
  SsStopJournal(SS_STOP_SKIP_ALL, "[iRet:0]");
  SsStartJournal(SS_START_RESET_CALL, SS_DETAIL_NULL);
  if (!IsMonitorExisted()) {
    SendStopSingnal();
    record = ReadRecord();
    SsStopJournal(SS_STOP_SKIP_CALLBACK, "[Ret:0, MS:" + std::to_string(record.dwMajorState) +
                                             ", SS:" + std::to_string(record.dwSubState) +
                                             ", ShareType:" + std::to_string(record.dwShareType) + "]");
    CallBackCurrentState();
    Sink(SS_CB_USER_STOP, 0, 0, 0, nullptr, 0);
    Sink(SS_CB_USER_DEFINED, 6, 0, 0, nullptr, 0);
    SsStopJournal(SS_STOP_SKIP_ALL, SsRet(SS_ERR_INVALIDSTATE));
    return SS_ERR_INVALIDSTATE;
  }
  SsStartJournal(SS_START_FLUSH_INFO, SsRet(RefreshEncodeInfo()));
  SendStartSingnal(1);
  SsStartJournal(SS_START_SKIP_CFM, SsRet(0));
  ret = StartShare(startFlag);
  *startResult = ret;
  if (ret != SS_OK) return ret;
  if (notifyAux) NotifyStartAuxInfo();
  if (sub == SS_SUB_STATE_ANNO) {
    SsStartJournal(SS_START_CALLBACK, StateDetail(ReadRecord()));
    CallBackCurrentState();
  } else {
    SsStartJournal(SS_START_SKIP_CALLBACK, SS_DETAIL_NULL);
  }
  SsStartJournal(SS_START_END, SsRet(0));
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::" << name << "()...  ret:" << 0;
  return SS_OK;
}

uint32_t CSsRoleSharer::Reset(uint32_t reason) {
  const SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::Reset()... MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType
                             << ", m_bInitSharing:" << SsSharerBool(m_bInitSharing != 0);
  if (record.dwMajorState == SS_MAJOR_STATE_IDLE && m_bInitSharing == 0) {
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::Reset()...[Share] Invalid State.iRet:" << SS_ERR_INVALIDSTATE;
    return SS_ERR_INVALIDSTATE;
  }
  uint32_t started = SS_OK;
  const uint32_t ret = ResetBody("Reset", reason, 0, true, &started);
  if (ret == SS_OK || started == SS_OK) return ret;
  SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::Reset(), Call StartShare failed! ret:" << ret;
  uint32_t fallBack = ret;
  if (CodecFallBack(ret, 0, &fallBack)) {
    if (fallBack == SS_OK) NotifyStartAuxInfo();
    return fallBack;
  }
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE, 0, ret, nullptr, 0);
  return ret;
}

uint32_t CSsRoleSharer::ResetH264Share(uint32_t flag) {
  const SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::ResetH264Share()... MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType;
  uint32_t started = SS_OK;
  const uint32_t ret = ResetBody("ResetH264Share", kTrackResetH264, flag, false, &started);
  if (ret == SS_OK || started == SS_OK) return ret;
  SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::ResetH264Share(), Call StartShare failed! ret:" << ret;
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE, 0, ret, nullptr, 0);
  return ret;
}

uint32_t CSsRoleSharer::ResetH265Share(uint32_t flag) {
  const SsShareState record = ReadRecord();
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::ResetH265Share()... MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType;
  uint32_t started = SS_OK;
  const uint32_t ret = ResetBody("ResetH265Share", kTrackResetH265, flag, false, &started);
  if (ret == SS_OK || started == SS_OK) return ret;
  SS_SHARER_LOG(MC_LOG_ERROR) << "<== CSsRoleSharer::ResetH265Share(), Call StartShare failed! ret:" << ret;
  if (FallBackApplies(ret)) {
    PrepareFallBack();
    CSsSetting::GetInstance()->SetResetCodecType(SS_CODEC_H264_SOFT);
    return ResetH264Share(flag);
  }
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE, 0, ret, nullptr, 0);
  return ret;
}

uint32_t CSsRoleSharer::ResetToH265() {
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::ResetToH265";
  return Reset(kResetReasonH265);
}

void CSsRoleSharer::RefreshShareStrategy() {
  if (GetMajorState() != SS_MAJOR_STATE_IDLE) {
    Reset(kResetReasonStrategy);
    Sink(SS_CB_SHARE_STRATEGY, 2, 0, 0, nullptr, 0);
    return;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::RefreshShareStrategy()...  State Null.";
}

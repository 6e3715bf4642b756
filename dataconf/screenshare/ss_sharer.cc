// The sharer object: construction, Init, share data, the share update and
// the small rules the other sharer files use.
#include "dataconf/screenshare/ss_sharer.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/screenshare/ss_annotation.h"
#include "dataconf/screenshare/ss_qel_adapter.h"
#include "dataconf/screenshare/ss_setting.h"
#include "dataconf/screenshare/ss_util.h"

// Builds and tears down the sharer, turns its stored state record into the share data the
// application reads, and brings a share up or reports the one already running. GetShareData
// refreshes the encode info, works on a copy of the record, lets ChooseEncoderTypeH265 settle
// codec and SVC level, then derives the frame rate with the pure rules near the top. UpdateShare
// starts an idle share, tries the codec fall-back on failure, and reports through the sink with
// CallBackCurrentState. Init has to run before the tasks or the cursor sender are needed, and the
// destructor ends the worker loops before it frees what they use.
#define SS_SHARER_LOG(level) MC_LOG(level) << "[TCSS]"

namespace {

constexpr uint32_t kMaxShareFrameRate = 30;
constexpr uint32_t kIdleShareFrameRate = 8;

// Maps a share codec type to the id that keys the settings' codec-to-SVC map. An unknown type is
// logged and treated like SS_CODEC_H265_SCC, so a lookup still has a usable key.
uint32_t EngineCodecId(uint32_t type) {
  switch (type) {
    case SS_CODEC_H264_HARD: return 1001;
    case SS_CODEC_H264_SOFT: return 1000;
    case SS_CODEC_H265: return 1031;
    case SS_CODEC_H265_SCC: return 1030;
    default:
      SS_SHARER_LOG(MC_LOG_ERROR) << "CSsRoleSharer::GetShareData the codec type(" << type << ") is invalid.";
      return 1030;
  }
}

}  // namespace

// ---- pure rules -----------------------------------------------------------

uint32_t SsShareDataFrameRate(uint32_t mfs, uint32_t mbps) {
  // With no frame size there is nothing to divide by, so the idle rate of 8 is reported.
  if (mfs == 0) return kIdleShareFrameRate;
  // Raising mbps to at least mfs keeps the quotient from being 0. For example mfs 3600 with mbps
  // 54000 gives 15, while mbps 1000 is lifted to 3600 and gives 1.
  if (mbps < mfs) mbps = mfs;
  uint32_t rate = mbps / mfs;
  if (rate > kMaxShareFrameRate) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "max framerate error. framerate: " << rate;
    rate = kMaxShareFrameRate;
  }
  return rate;
}

uint32_t SsClampMaxFrameRate(uint32_t rate) {
  if (rate < 1) return 1;
  return rate > kMaxShareFrameRate ? kMaxShareFrameRate : rate;
}

// Whole milliseconds, rounded down: rate 30 gives 33 ms and rate 8 gives 125 ms. Rate 0 takes the
// idle interval instead of dividing by zero.
uint32_t SsEncodeInterval(uint32_t rate) { return rate == 0 ? SS_ENCODE_IDLE_INTERVAL_MS : 1000 / rate; }

// With an interval of 33 ms, a pass that took 10 ms sleeps 23, and one that took 30 ms or more
// sleeps the minimum of 3. Testing the interval first keeps the unsigned subtraction from wrapping
// when the interval is 3 or less.
uint32_t SsEncodeSleep(uint32_t elapsed, uint32_t interval) {
  // Never below the minimum: an encoder slower than the interval must not
  // starve the other threads.
  if (interval > SS_ENCODE_MIN_SLEEP_MS && elapsed < interval - SS_ENCODE_MIN_SLEEP_MS) return interval - elapsed;
  return SS_ENCODE_MIN_SLEEP_MS;
}

uint32_t SsCpuVerdictRate(uint32_t verdict, uint32_t oldRate, uint32_t maxRate) {
  switch (verdict) {
    case 0: return oldRate;
    case 1: {
      // Rounding up lets even the lowest rates climb: 1 becomes 2 and 8 becomes 11. The result is
      // capped at maxRate, so 25 would become 33 but stays at 30 when that is the maximum.
      const uint32_t raised = static_cast<uint32_t>(std::ceil(static_cast<double>(oldRate) * 1.3));
      return raised < maxRate ? raised : maxRate;
    }
    // Halves rounding down, 15 to 7 and 4 to 2; rates of 3 or less go straight to 1, so this
    // verdict does not stop the pictures altogether.
    case 2: return oldRate > 3 ? static_cast<uint8_t>(oldRate / 2) : 1;
    default:
      SS_SHARER_LOG(MC_LOG_WARNING) << "CSsRoleSharer::SetCpuDetectResult... cpuAutoCtrlResult: " << verdict;
      return oldRate;
  }
}

// ---- object ---------------------------------------------------------------

CSsRoleSharer::CSsRoleSharer() {
  captureUpdateEvent.reset();
  // The cast view starts switched on only when the setting is exactly 1.
  SetCSRendering(CSsSetting::GetInstance()->GetDataRenderingValue() == 1);
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::CSsRoleSharer";
}

CSsRoleSharer::~CSsRoleSharer() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::~CSsRoleSharer";
  // The loops use the capture and the encoder: they end first.
  m_dwTaskState.store(SS_TASK_STATE_NULL);
  // Wakes a loop that is waiting for a picture, so that it sees the cleared task state without
  // sitting out its wait.
  captureUpdateEvent.set();
  m_dwTaskStateRender.store(0);
  SetCastRenderTaskState(0);
  // The stop states are all written before the first join, so the loops wind down side by side.
  // The infinite wait matters: everything deleted below may still be in use until StopTask
  // returns.
  for (CSsTask* task : {m_pTaskEncode, m_pTaskMediaDot, m_pTaskDecode, m_pTaskRender, m_pTaskCastScreen}) {
    if (task != nullptr) task->StopTask(MC_INFINITE);
  }
  delete m_pTaskCastScreen;
  m_pTaskCastScreen = nullptr;
  // The simulator, players and an attached cursor sender belong to whoever
  // attached them.
  m_pSimulate = nullptr;
  // The shared pointer is cleared before the owned sender is deleted, so it does not point at
  // freed memory. An attached sender is just forgotten here.
  m_pCursor.store(nullptr);
  delete m_pOwnCursor;
  m_pOwnCursor = nullptr;
  delete m_pRender;
  m_pRender = nullptr;
  delete m_pCastScreenRender;
  m_pCastScreenRender = nullptr;
  delete m_pCastCursorPlayer;
  m_pCastCursorPlayer = nullptr;
  delete castFrameData;
  castFrameData = nullptr;
  m_pCtrlCursorPlayer = nullptr;
  m_pCtrlKeyPlayer = nullptr;
  // The capture is stopped and its buffers released before the object itself goes.
  if (m_pCap != nullptr) {
    m_pCap->StopCap();
    m_pCap->UninitBuffer();
  }
  delete m_pCap;
  m_pCap = nullptr;
  // TakeEncoder clears the member under encoderLock and hands back the old pointer, so the delete
  // runs outside the lock. A null answer is harmless to delete.
  delete TakeEncoder();
}

// Answers null when memory runs out, as NewEncoder does. Both are virtual, so a subclass can
// supply its own object.
CSsCapture* CSsRoleSharer::NewCapture() { return new (std::nothrow) CSsCapExternal(0); }

CSsEncoder* CSsRoleSharer::NewEncoder() { return new (std::nothrow) CSsEncoderQel(); }

// Can be called again: tasks and a cursor sender that already exist are kept. The base runs first
// because the cursor sender is built on m_pDispatcher, and one built on a null dispatcher sends
// nothing. Allocation failures are only logged, and the answer is SS_OK regardless.
uint32_t CSsRoleSharer::Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                             uint64_t userId) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::Init()  this:" << SsLogPtr(this);
  // The base's failures leave members null; the operations that need them
  // answer 1202 or 1206 and the component keeps running.
  CSsRole::Init(callback, nodeId, network, state, 1, userId);
  if (m_pTaskEncode == nullptr) m_pTaskEncode = new (std::nothrow) CSsTask(SS_TASK_ENCODE, this);
  if (m_pTaskEncode == nullptr) SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::Initr, m_pTaskEncode new failed";
  if (m_pTaskRender == nullptr) m_pTaskRender = new (std::nothrow) CSsTask(SS_TASK_RENDER, this);
  if (m_pTaskRender == nullptr) SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::Initr, m_pTaskRender new failed";
  // Pointer positions the application reports go to the viewers through
  // the role's dispatcher.
  if (m_pCursor.load() == nullptr) {
    // Reached only when no sender is attached. A sender made by an earlier Init is reused rather
    // than leaked.
    if (m_pOwnCursor == nullptr) m_pOwnCursor = new (std::nothrow) CSsSharerCursor(m_pDispatcher);
    m_pCursor.store(m_pOwnCursor);
  }
  if (m_pCursor.load() == nullptr) SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::Initr, m_pCursor new failed";
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::Init()   ret:" << 0
                             << ", m_pDispatcher:" << SsLogPtr(m_pDispatcher);
  return SS_OK;
}

// Stops the share before resetting the encode type. The result is that of the stop alone.
uint32_t CSsRoleSharer::RoleChange() {
  const uint32_t ret = Stop(0);
  ReSetEncodeType();
  SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::RoleChange()...  ret:" << ret;
  return ret;
}

void CSsRoleSharer::SetSinkContext(uint32_t context1, uint32_t context2) {
  sinkContext1 = context1;
  sinkContext2 = context2;
}

// Stores the pointers without taking ownership, so the objects must outlive their use by the
// sharer.
void CSsRoleSharer::AttachRemoteControl(CSsInputSimulator* simulator, CSsControlPlayer* cursorPlayer,
                                        CSsControlPlayer* keyPlayer) {
  m_pSimulate = simulator;
  m_pCtrlCursorPlayer = cursorPlayer;
  m_pCtrlKeyPlayer = keyPlayer;
}

// Without a state store the caller gets the fresh default record. GetState's result is not looked
// at, so a failed read is not reported.
SsShareState CSsRoleSharer::ReadRecord() {
  SsShareState record = CSsState::FreshRecord();
  if (m_pState != nullptr) m_pState->GetState(GetUserNo(), record);
  return record;
}

// ---- share data -----------------------------------------------------------

void CSsRoleSharer::ChooseEncoderTypeH265(SsShareState* record) {
  uint32_t type = record->stEncInfo.eType;
  // An H.264 record passes through untouched, SVC level included.
  if (type != SS_CODEC_H265 && type != SS_CODEC_H265_SCC) return;
  CSsSetting* setting = CSsSetting::GetInstance();
  if (CSsQELAdapter::PeekInstance() != nullptr && GetDeviceType() == SS_DEVICE_TYPE_MEETING_ROOM &&
      CSsUtil::GetH265HardEncoderSupport(0) == 1) {
    type = SS_CODEC_H265;
    SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::GetShareData eType:" << type;
  }
  // Runs after the meeting-room choice and so overrides it. An SS_CODEC_H265_SCC record on device
  // type 14 with hardware H.265 first becomes SS_CODEC_H265; if the setting then asks for H.264
  // and no hardware encoder is known, it ends as SS_CODEC_H264_SOFT, looked up under 1000.
  if (setting->GetEncoderShouldUseH264() != 0) {
    type = CSsUtil::GetH264HardEncoderSupport(0) != 0 ? SS_CODEC_H264_HARD : SS_CODEC_H264_SOFT;
    SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::GetShareData eType:" << type;
  }
  record->stEncInfo.eType = type;
  const int32_t codecId = static_cast<int32_t>(EngineCodecId(type));
  const std::map<int32_t, int32_t> levels = setting->GetMapSvcLevel();
  const auto found = levels.find(codecId);
  // A codec missing from the map keeps the level already in the record. A level that is found also
  // goes to the shared settings object, a side effect that outlasts this copy of the record.
  if (found != levels.end()) {
    record->stEncInfo.ucSVCLevel = static_cast<uint8_t>(found->second);
    setting->SetSvcLevel(static_cast<uint32_t>(found->second));
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "CSsRoleSharer::GetShareData eType:" << type
                             << ", ucSVCLevel:" << static_cast<uint32_t>(record->stEncInfo.ucSVCLevel);
}

uint32_t CSsRoleSharer::GetShareData(ShareDataInfo* out, uint32_t flag) {
  if (out == nullptr || m_pState == nullptr) return SS_ERR_NULL_ARG;
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::GetShareData()[Share]";
  // A failed refresh is logged but not fatal; the answer is then built from whatever the store
  // holds.
  const uint32_t refreshed = RefreshEncodeInfo();
  if (refreshed != SS_OK) {
    SS_SHARER_LOG(MC_LOG_ERROR) << "E== CSsRoleSharer::GetShareData RefreshInfo failed iRet:" << refreshed;
  }
  // A copy: nothing here changes the state store.
  SsShareState record = ReadRecord();
  // The answer says running whatever the stored state is, and the tracked record carries the same
  // value.
  record.dwMajorState = SS_MAJOR_STATE_RUNNING;
  record.dwSubState = SS_SUB_STATE_NONE;
  // The screen's density goes out with the share: a viewer annotates in
  // page units of it, so that its strokes land where it drew them here.
  uint32_t ppiX = 0;
  uint32_t ppiY = 0;
  record.dwPPI = CSsAnnotation::GetLocalPPI(&ppiX, &ppiY);
  ChooseEncoderTypeH265(&record);
  // Clears the padding between the fields too, so no stray stack bytes reach the caller.
  memset(out, 0, sizeof(*out));
  out->codecType = record.stEncInfo.eType;
  out->svcLevel = record.stEncInfo.ucSVCLevel;
  out->width = record.wWidth;
  out->height = record.wHeight;
  out->maxBitRate = record.wExtra;
  out->ppiX = ppiX;
  out->ppiY = ppiY;
  out->majorState = SS_MAJOR_STATE_RUNNING;
  out->subState = SS_SUB_STATE_NONE;
  out->shareType = record.dwShareType;
  out->frameRate = SsShareDataFrameRate(record.stEncInfo.dwMFS, record.stEncInfo.dwMMBPS);
  SS_SHARER_LOG(MC_LOG_INFO) << "[O][Sharer][Viewer][Signal][Step][SEND signal: share state][  UserType:" << 1
                             << ", UserID:" << GetUserNo() << ", MajorState:" << record.dwMajorState
                             << ", SubState:" << record.dwSubState << ", ShareType:" << record.dwShareType
                             << ", MaxBR:" << record.wExtra << ", PpiX:" << ppiX << ", PpiY:" << ppiY
                             << ", W:" << record.wWidth << ", H:" << record.wHeight
                             << ", Encode:" << record.stEncInfo.eType << ", MFS:" << record.stEncInfo.dwMFS
                             << ", MMBPS:" << record.stEncInfo.dwMMBPS << "]";
  // A nonzero flag marks the share as being initialised; zero leaves an earlier mark in place.
  if (flag != 0) m_bInitSharing = 1;
  // The mask keeps the upper 16 bits of the node id: 0x00120034 is recorded with 0x00120000.
  if (m_pTrack != nullptr) m_pTrack->RecordShareStateInd(1, record, GetNodeId(), GetNodeId() & SS_NODE_HIGH_MASK);
  return SS_OK;
}

// Hands the record to m_pTrack and does nothing else. The answer is SS_OK even when there is no
// state store or tracker and nothing was recorded.
uint32_t CSsRoleSharer::SendStateIndSingnal(const SsShareState& record) {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::SendStateIndSingnal [Share] ";
  if (m_pState != nullptr && m_pTrack != nullptr) {
    m_pTrack->RecordShareStateInd(1, record, GetNodeId(), GetNodeId() & SS_NODE_HIGH_MASK);
    SS_SHARER_LOG(MC_LOG_INFO) << "<== CSsRoleSharer::SendStateIndSingnal [Share]  ret:" << 0;
  }
  return SS_OK;
}

uint32_t CSsRoleSharer::UpdateShare() {
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::UpdateShare [Share]";
  if (m_pState == nullptr) return SS_OK;
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  SS_SHARER_LOG(MC_LOG_INFO) << "==> CSsRoleSharer::UpdateShare [Share] GetMajorState:" << major;
  uint8_t zeros[8] = {};
  // Goes out before the state is acted on, with value 5 where CallBackCurrentState sends 2 or 0 on
  // the same message.
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARINGSTATE, type, 5, zeros, sizeof(zeros));
  if (major != SS_MAJOR_STATE_IDLE) {
    CallBackCurrentState();
    return SS_OK;
  }
  uint32_t ret = StartShare(0);
  if (ret == SS_OK) {
    CallBackCurrentState();
    return SS_OK;
  }
  SS_SHARER_LOG(MC_LOG_INFO) << "=== CSsRoleSharer::UpdateShare [Share], Call StartShare failed! ret:" << ret;
  uint32_t fallBack = 0;
  // True means the fall-back applied to this code and its own result replaces ret. If it fails as
  // well, the share is stopped and that code returned, without the SHCBK_STATE_START_SHARE
  // message.
  if (CodecFallBack(ret, 0, &fallBack)) {
    if (fallBack == SS_OK) {
      CallBackCurrentState();
      return SS_OK;
    }
    StopShare();
    return fallBack;
  }
  // The application receives the start failure code before StopShare runs.
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_START_SHARE, 0, ret, nullptr, 0);
  StopShare();
  return ret;
}

void CSsRoleSharer::CallBackCurrentState() {
  uint32_t type = 0, major = 0, sub = 0;
  // Read afresh, because the start or fall-back that came before may have changed the state.
  GetShareState(type, major, sub);
  // The first word is 0x200 while annotating, otherwise 0. Any major state except running is
  // reported as 0.
  uint32_t record[2] = {sub == SS_SUB_STATE_ANNO ? 0x200u : 0u, 0};
  Sink(SS_CB_SHARE_STATE, SHCBK_STATE_SHARINGSTATE, type, major == SS_MAJOR_STATE_RUNNING ? 2 : 0, record,
       sizeof(record));
  m_lastCallbackSharing = major == SS_MAJOR_STATE_RUNNING ? 1 : 0;
}

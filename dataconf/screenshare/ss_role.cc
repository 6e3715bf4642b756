#include "dataconf/screenshare/ss_role.h"

#include <cstring>
#include <new>

#include "dataconf/mcs/mc_log.h"
#include "dataconf/mcs/mc_misc.h"
#include "dataconf/mcs/mc_result.h"
#include "dataconf/screenshare/ss_dispatcher.h"
#include "dataconf/screenshare/ss_signal.h"
#include "platform/config_store/wuj_global_cfg.h"

#define SS_ROLE_LOG(level) MC_LOG(level) << "[TCSS]"
#define SS_ROLE_LOG_OPER(level) MC_LOG_OPER(level) << "[TCSS]"

namespace {

constexpr uint32_t kNodeHighMask = 0xFFFF0000u;
// Configuration items the DECODE loop reports at its start.
constexpr uint32_t kCfgCaptureFrameCheckInterval = 119;
constexpr uint32_t kCfgCaptureExceptResetCount = 120;

}  // namespace

CSsRole::CSsRole() {
  m_controlPair[0].store(0);
  m_controlPair[1].store(0);
  m_frameUpdateEvent.reset();
  m_annoUpdateEvent.reset();
  m_pAnno = new (std::nothrow) CSsAnnotation(this);
  if (m_pAnno == nullptr) SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::CSsRole, m_pAnno new failed";
}

CSsRole::~CSsRole() {
  SS_ROLE_LOG(MC_LOG_INFO) << "CSsRole::~CSsRole() in Destructor";
  // The tasks go first: a loop that outlived its stop still uses the rings
  // and the track, and a task's destructor waits for its loop to end.
  m_dwTaskState.store(SS_TASK_STATE_NULL);
  for (CSsTask** task : {&m_pTaskEncode, &m_pTaskDecode, &m_pTaskRender, &m_pTaskMediaDot}) {
    if (*task != nullptr && (*task)->IsRunning()) {
      SS_ROLE_LOG(MC_LOG_WARNING) << "CSsRole::~CSsRole() waits for the task of Type:" << (*task)->GetType();
    }
    delete *task;
    *task = nullptr;
  }
  delete m_pDispatcher;
  m_pDispatcher = nullptr;
  delete m_pAnno;
  m_pAnno = nullptr;
  delete m_pPduBuffer.exchange(nullptr);
  delete m_pFrameData;
  m_pFrameData = nullptr;
  delete m_pMediaDotData;
  m_pMediaDotData = nullptr;
  delete m_pTrack;
  m_pTrack = nullptr;
}

uint32_t CSsRole::HandleTask(uint32_t type) {
  if (type != SS_TASK_DECODE) return 0;
  DecodeTask();
  return 1;
}

uint32_t CSsRole::Init(SsComponentCallback callback, uint32_t nodeId, CSsNetwork* network, CSsState* state,
                       uint32_t isSharer, uint64_t userId) {
  if (network == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::Init() pNetwork is NULL. ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  m_pCallback = callback;
  m_dwNodeId = nodeId;
  if (m_pDispatcher == nullptr) m_pDispatcher = new (std::nothrow) CSsDispatcher(network);
  if (m_pDispatcher == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::Init() m_pDispatcher is NULL. ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  m_pState = state;
  if (m_pState == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::Init() m_pState is NULL. ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  if (m_pTaskDecode == nullptr) m_pTaskDecode = new (std::nothrow) CSsTask(SS_TASK_DECODE, this);
  if (m_pTaskDecode == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::Init() m_pTaskDecode is NULL. ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  if (m_pTrack == nullptr) m_pTrack = new (std::nothrow) CSsEventTrack(network->GetConfID(), &m_pCallback);
  if (m_pTrack == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::Init() m_pTrack is NULL. ret:" << SS_ERR_NULL_ARG;
    return SS_ERR_NULL_ARG;
  }
  if (!m_loginId.empty()) m_pTrack->SetLoginId(m_loginId.c_str());
  if (m_pMediaDotData == nullptr) m_pMediaDotData = new (std::nothrow) MediaDotData(m_pTrack);
  if (m_pMediaDotData == nullptr) SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::Init(), m_pMediaDotData new failed";
  SS_ROLE_LOG(MC_LOG_INFO) << "CSsRole::Init() NodeID: " << nodeId << ", UserID:" << userId
                           << ", isSharer:" << isSharer;
  if (m_pAnno == nullptr) return SS_OK;
  const uint32_t ret = m_pAnno->Init(static_cast<uint32_t>(userId));
  if (ret != SS_OK) SS_ROLE_LOG(MC_LOG_ERROR) << "CSsRole::Init(), m_pAnno Init failed. ret:" << ret;
  return ret;
}

uint32_t CSsRole::Notify(uint32_t category, uint64_t event, uint64_t sub, uint64_t value, void* data,
                         uint64_t length) {
  return m_pCallback != nullptr ? m_pCallback(category, event, sub, value, data, length) : 0;
}

// ---- received PDUs ------------------------------------------------------

uint32_t CSsRole::HandleMspData(uint32_t type, const uint8_t* data, uint32_t size) {
  if (type < SS_PDU_TYPE_FIRST || type > SS_PDU_TYPE_LAST) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "=== CSsRole::HandleMspData() Recive invalid data! Type:" << type;
    return 0;
  }
  const SsPduInput pdu = {0, 0, type, data, size, 0};  // the ring refuses null data with a size
  int discarded = 0;
  return InsertPdu(pdu, SS_PDU_RING_SLOTS, discarded) == SS_OK ? 1 : 0;
}

uint32_t CSsRole::InsertPdu(const SsPduInput& pdu, uint32_t count, int& discarded) {
  CSsPduBuffer* ring = m_pPduBuffer.load();
  if (ring == nullptr) {
    std::lock_guard<std::mutex> hold(m_pduRingMutex);
    ring = m_pPduBuffer.load();
    if (ring == nullptr) {
      ring = new (std::nothrow) CSsPduBuffer();
      if (ring == nullptr) {
        SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::InsertPdu, m_pPduBuffer new failed";
        return SS_ERR_ALLOC;
      }
      ring->InitBuffer(count);
      m_pPduBuffer.store(ring);
    }
  }
  ++m_dwRecvPduCount;
  return ring->InsertPDU(pdu, &discarded);
}

SsPduSlot* CSsRole::GetPdu() {
  CSsPduBuffer* ring = m_pPduBuffer.load();
  return ring != nullptr ? ring->GetPdu() : nullptr;
}

void CSsRole::ReleasePdu(SsPduSlot* pdu) {
  CSsPduBuffer* ring = m_pPduBuffer.load();
  if (pdu == nullptr || ring == nullptr) return;
  ++m_dwDecodePduCount;
  ring->ReleasePdu(pdu);
}

void CSsRole::ResetPduCount() {
  m_dwRecvPduCount.store(0);
  m_dwDecodePduCount.store(0);
}

void CSsRole::PrintDecodeLog() {
  SS_ROLE_LOG_OPER(MC_LOG_INFO) << "[DecodeInfo][Total Recv:" << m_dwRecvPduCount.load()
                                << ", Decode:" << m_dwDecodePduCount.load() << "]";
}

// ---- frame ring ---------------------------------------------------------

uint32_t CSsRole::InitFrameData(const SsFrameSlot& frameInfo, uint32_t pduCount, uint32_t isSharer) {
  if (m_pFrameData == nullptr) m_pFrameData = new (std::nothrow) CSsFrameData();
  if (m_pFrameData == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::InitFrameData, m_pFrameData new failed";
    return SS_ERR_ALLOC;
  }
  SS_ROLE_LOG(MC_LOG_INFO) << "==> CSsRole::InitFrameData() pduCount:" << pduCount << ", isSharer:" << isSharer;
  const uint32_t ret = m_pFrameData->InitBuffer(this, &CSsRole::RenderUpdateCallback, frameInfo, isSharer != 0);
  if (ret == SS_OK) return SS_OK;
  if (ret == SS_ERR_ALLOC) {
    Notify(SS_CB_FRAME_ALLOC, 5, 0, 0, nullptr, 0);
    TrackStop(SS_ERR_ALLOC, 1, 4, 0);
  }
  SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::InitFrameData(), Call InitBuffer(FrameData) failed! ret:" << ret;
  Notify(SS_CB_STATE, SS_CB_STATE_FRAME_DATA, 3, ret, nullptr, 0);
  return ret;
}

void CSsRole::UninitFrameData() {
  delete m_pPduBuffer.exchange(nullptr);
  if (m_pFrameData != nullptr) m_pFrameData->UninitBuffer();
}

int CSsRole::RenderUpdateCallback(void* context, int /*param*/) {
  if (context == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "<== CSsRole::RenderUpdateCallback(), pInfo is NULL! ret:" << SS_ERR_NULL_ARG;
    return static_cast<int>(SS_ERR_NULL_ARG);
  }
  static_cast<CSsRole*>(context)->SetFrameUpdateEvent();
  return 0;
}

void CSsRole::OnAnnoSurfaceUpdate() {
  m_bAnnoChanged.store(1);
  SetAnnoUpdateEvent();
}

// ---- share state --------------------------------------------------------

void CSsRole::SetPPI(uint32_t ppi) {
  if (m_pState != nullptr) m_pState->SetPPI(GetUserNo(), ppi);
}

uint32_t CSsRole::SetSize(uint64_t size) {
  return m_pState != nullptr ? m_pState->SetSize(GetUserNo(), size) : SS_ERR_NULL_ARG;
}

uint32_t CSsRole::SetMajorState(uint32_t state) {
  return m_pState != nullptr ? m_pState->SetMajorState(GetUserNo(), state) : SS_ERR_NULL_ARG;
}

uint32_t CSsRole::SetSubState(uint32_t state) {
  return m_pState != nullptr ? m_pState->SetSubState(GetUserNo(), state) : SS_ERR_NULL_ARG;
}

void CSsRole::GetShareState(uint32_t& type, uint32_t& major, uint32_t& sub) {
  if (m_pState != nullptr) m_pState->GetShareState(GetUserNo(), type, major, sub);
}

void CSsRole::GetShareState(SsShareState& record) {
  memset(&record, 0, sizeof(record));
  if (m_pState != nullptr) m_pState->GetState(GetUserNo(), record);
}

uint32_t CSsRole::GetMajorState() {
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  return major;
}

uint32_t CSsRole::GetSubState() {
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  return sub;
}

uint32_t CSsRole::GetShareType() {
  uint32_t type = 0, major = 0, sub = 0;
  GetShareState(type, major, sub);
  return type;
}

void CSsRole::SetUserNo(uint64_t userNo) {
  m_qwUserNo.store(userNo);
  if (m_pAnno != nullptr) m_pAnno->SetUserNo(userNo);
}

bool CSsRole::IsMajorStateSet() { return m_pState != nullptr && m_pState->IsMajorStateSet(GetUserNo()); }

// ---- tasks --------------------------------------------------------------

bool CSsRole::KeepRunning(const CSsTask* task) const {
  if (m_dwTaskState.load() == SS_TASK_STATE_NULL) return false;
  // A loop called on another thread than its task's (a direct call) has
  // only the task state to go by.
  return task == nullptr || !pthread_equal(task->GetThreadId(), pthread_self()) || !task->IsStopRequested();
}

uint32_t CSsRole::StartTaskOf(CSsTask*& slot, uint32_t type, const char* name) {
  if (slot == nullptr) slot = new (std::nothrow) CSsTask(type, this);
  if (slot == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "CSsRole::StartTaskOf() task new failed, Type:" << type;
    return 0xFFFFFFFFu;
  }
  slot->SetThreadName(name);
  return slot->StartTask();
}

uint32_t CSsRole::StartDecodeHandler() { return StartTaskOf(m_pTaskDecode, SS_TASK_DECODE, "DECODE"); }

uint32_t CSsRole::StopDecodeHandler() {
  if (m_pTaskDecode == nullptr) {
    SS_ROLE_LOG(MC_LOG_WARNING) << "=== CSsRole::StopDecodeHandler() m_pTaskDecode is NULL.";
    return SS_OK;
  }
  m_pTaskDecode->StopTask(GetDeviceType() == SS_DEVICE_TYPE_BOUNDED_DECODE_STOP ? SS_DECODE_STOP_TIMEOUT_MS
                                                                                 : MC_INFINITE);
  return SS_OK;
}

uint32_t CSsRole::StartMediaDotHandler() { return StartTaskOf(m_pTaskMediaDot, SS_TASK_MEDIA_DOT, "MediaDot"); }

uint32_t CSsRole::StopMediaDotHandler() {
  if (m_pTaskMediaDot == nullptr) {
    SS_ROLE_LOG(MC_LOG_WARNING) << "=== CSsRole::StopMediaDotHandler() m_pTaskMediaDot is NULL.";
    return SS_OK;
  }
  m_pTaskMediaDot->StopTask(SS_MEDIA_DOT_STOP_TIMEOUT_MS);
  return SS_OK;
}

void CSsRole::DecodeTask() {
  uint32_t mark = get_tick_count();
  SS_ROLE_LOG(MC_LOG_INFO) << "==> CSsRole::DecodeTask. captureFrameCheckInterval = "
                           << WujGetGlobalInt32CfgWithDefVal(kCfgCaptureFrameCheckInterval, 5000)
                           << " , captureExceptResetCount = "
                           << WujGetGlobalInt32CfgWithDefVal(kCfgCaptureExceptResetCount, 2);
  const CSsTask* task = m_pTaskDecode;
  for (uint32_t count = 0; KeepRunning(task); ++count) {
    const uint32_t begin = get_tick_count();
    if (count % SS_DECODE_LOG_EVERY == 0) {
      MC_LOG_OPER(MC_LOG_INFO) << "[O]" << "=== CSsRole::DecodeTask() call DecodeFrame count:" << count;
    }
    DecodeFrame();
    const uint32_t now = get_tick_count();
    const uint32_t elapsed = now - begin;
    if (now - mark >= SS_STATS_REPORT_MS) {
      PrintInfo();
      PrintDecodeLog();
      mark = now;
    }
    // The stop flag is checked again before the wait, so a stop never
    // waits for a sleep it could have skipped.
    if (!KeepRunning(task)) break;
    mc_sleep_ms(elapsed < SS_DECODE_MIN_SLEEP_MS ? SS_DECODE_PERIOD_MS - elapsed : SS_DECODE_MIN_SLEEP_MS);
  }
  SS_ROLE_LOG(MC_LOG_INFO) << "<== CSsRole::DecodeTask.";
}

// ---- remote control -----------------------------------------------------

uint32_t CSsRole::SetControlPrivilege(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b) {
  uint32_t ret = SS_OK;
  if (action == SS_CONTROL_RELEASE || action == SS_CONTROL_GRANT) ret = SetControler(userNo, value, action, a, b);
  m_dwControlPduSent.store(0);
  m_dwKeyInputRecv.store(0);
  m_dwMouseInputRecv.store(0);
  m_dwLastControlReport.store(0);
  if (m_pTrack != nullptr) m_pTrack->Control(0, action, userNo, value, ret, 0, nullptr);
  return ret;
}

uint32_t CSsRole::SetControler(uint64_t userNo, uint64_t value, uint32_t action, uint32_t a, uint32_t b) {
  if (action == SS_CONTROL_GRANT) {
    m_controlPair[0].store(userNo);
    m_controlPair[1].store(value);
  } else if (action == SS_CONTROL_RELEASE) {
    if (m_controlPair[0].load() != userNo) {
      SS_ROLE_LOG(MC_LOG_ERROR) << "CSsRole::SetControler() release by a user without control:" << userNo;
      return SS_ERR_UNKNOWN_USER;
    }
    m_controlPair[0].store(0);
    m_controlPair[1].store(0);
  }
  OnSetControler(userNo, value, action, a, b);
  uint64_t pair[2] = {m_controlPair[0].load(), m_controlPair[1].load()};
  Notify(SS_CB_STATE, SS_CB_STATE_CONTROLLER, 1, action, pair, 8);
  return SS_OK;
}

bool CSsRole::HasControlPrivilege(uint64_t userNo) const {
  const uint64_t holder = m_controlPair[0].load();
  return holder != 0 && holder == userNo;
}

uint32_t CSsRole::SendPDURemoteControl(CSsSessionData* signal, uint32_t redundancy) {
  if (m_pDispatcher == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::SendPDURemoteControl. m_Dispatcher is Null.";
    return SS_ERR_NULL_ARG;
  }
  if (signal == nullptr) {
    SS_ROLE_LOG(MC_LOG_ERROR) << "E== CSsRole::SendPDURemoteControl. pSessSig is Null.";
    return SS_ERR_NULL_ARG;
  }
  const uint32_t sent = ++m_dwControlPduSent;
  const uint32_t now = get_tick_count();
  // A report tick of 0 (none since the last control change) lets the first
  // PDU report at once, however young the process.
  const uint32_t last = m_dwLastControlReport.load();
  if (last == 0 || now - last > SS_STATS_REPORT_MS) {
    m_dwLastControlReport.store(now);
    if (m_pTrack != nullptr) {
      m_pTrack->TrackControlData(0, sent, m_dwKeyInputRecv.load(), m_dwMouseInputRecv.load());
    }
  }
  uint32_t ret = signal->Dispatche(m_pDispatcher);
  for (uint32_t i = 0; i < redundancy; ++i) {
    const uint32_t again = signal->Dispatche(m_pDispatcher);
    if (ret != SS_OK) ret = again;
  }
  return ret;
}

// ---- event track --------------------------------------------------------

void CSsRole::TrackStartReq(uint32_t result) {
  if (m_pTrack != nullptr) m_pTrack->StartReq(result, 0, nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask);
}

void CSsRole::TrackStart(uint32_t result) {
  if (m_pTrack == nullptr || m_pState == nullptr) return;
  m_pTrack->Start(result, 0, GetShareType(), nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask);
}

void CSsRole::TrackStop(uint32_t result, uint32_t x1, uint32_t x2, uint32_t x3) {
  if (m_pTrack != nullptr) m_pTrack->Stop(result, 0, x1, x2, x3, nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask);
}

void CSsRole::TrackReset(uint32_t result, uint32_t value) {
  if (m_pTrack != nullptr) m_pTrack->Reset(result, 0, nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask, value);
}

void CSsRole::TrackBeginAnno(uint32_t result, uint32_t background) {
  if (m_pTrack != nullptr) {
    m_pTrack->BeginAnno(result, background, 0, nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask);
  }
}

void CSsRole::TrackEndAnno(uint32_t result) {
  if (m_pTrack != nullptr) m_pTrack->EndAnno(result, 0, nullptr, m_dwNodeId, m_dwNodeId & kNodeHighMask);
}

// The viewer's records print the masked node id first.
void CSsRole::TrackViewStart(uint32_t result) {
  if (m_pTrack != nullptr) {
    m_pTrack->ViewStart(result, 0, GetShareType(), nullptr, m_dwNodeId & kNodeHighMask, m_dwNodeId, GetUserNo());
  }
  Notify(SS_CB_STATE, SS_CB_STATE_VIEW, 1, 0, nullptr, 0);
}

void CSsRole::TrackViewStop(uint32_t result, uint32_t x1, uint32_t x2, uint32_t x3) {
  if (m_pTrack != nullptr) {
    m_pTrack->ViewStop(result, 0, x1, x2, x3, nullptr, m_dwNodeId & kNodeHighMask, m_dwNodeId);
  }
  Notify(SS_CB_STATE, SS_CB_STATE_VIEW, 0, 0, nullptr, 0);
}

void CSsRole::TrackViewBeginAnno(uint32_t result) {
  if (m_pTrack != nullptr) m_pTrack->ViewBeginAnno(result, 0, nullptr, m_dwNodeId & kNodeHighMask, m_dwNodeId);
}

void CSsRole::TrackViewEndAnno(uint32_t result) {
  if (m_pTrack != nullptr) m_pTrack->ViewEndAnno(result, 0, nullptr, m_dwNodeId & kNodeHighMask, m_dwNodeId);
}

void CSsRole::TrackCapInterrupted(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  if (m_pTrack != nullptr) m_pTrack->RecordCapInterrupted(a, b, c, d, e);
}

void CSsRole::TrackBdisplayAnnoName(uint32_t value) {
  if (m_pTrack != nullptr) m_pTrack->TrackBdisplayAnnoName(value);
}

// ---- identity -----------------------------------------------------------

void CSsRole::OnUserLoginId(const char* loginId) {
  m_loginId = loginId != nullptr ? loginId : "";
  if (m_pTrack == nullptr) {
    SS_ROLE_LOG(MC_LOG_WARNING) << "==> CSsRole::OnUserLoginId. m_pTrack is NULL";
    return;
  }
  m_pTrack->SetLoginId(m_loginId.c_str());
}

void CSsRole::StoreShareTokenId(const char* token) {
  m_shareTokenId = token != nullptr ? token : "";
  if (m_pTrack == nullptr) {
    SS_ROLE_LOG(MC_LOG_WARNING) << "==> CSsRole::SetShareTokenId. m_pTrack is NULL";
    return;
  }
  m_pTrack->SetShareTokenId(m_shareTokenId.c_str());
}

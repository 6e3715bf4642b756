// The auxiliary-manager and data-conference fronts: argument checks, the
// data-conference initialised flag and the session use counts; the work is
// the auxiliary manager's and the data-conference sessions'.
#include <atomic>

#include "media/api/rtc_media_api.h"
#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "media/dataconf/rtc_aux_monitor.h"
#include "media/dataconf/rtc_dataconf_downstream.h"
#include "media/dataconf/rtc_dataconf_upstream.h"
#include "media/dataconf/rtc_media_aux.h"
#include "media/dataconf/rtc_media_dataconf.h"
#include "media/session/media_msg.h"
#include "media/session/rtc_media_aux_join.h"

// Must be expanded directly in the front, since __func__ names the function it stands in; a shared
// helper has to be given the name instead, as WithDataConf is.
#define FRONT_LOG(level, ...) MEDIA_LOG_FUNC(__func__, (level), __VA_ARGS__)

namespace {

constexpr int32_t kFrontOk = 0;
// Answered when a session could not be created. It is positive, unlike kFrontInvalid, so a caller
// testing for values below 0 would miss it.
constexpr int32_t kFrontFailed = 1;
constexpr int32_t kFrontInvalid = -1;
constexpr uint32_t kAuxUnInitSessionValue = 1;
// Key-frame request value the auxiliary media session expects from the
// application's front.
constexpr uint32_t kAuxKeyFrameValue = 64;

// Set by MEDIA_DataConf_Init and cleared by MEDIA_DataConf_UnInit. Creating and deleting a session
// test it; the other session fronts rely on the lookup by id alone.
std::atomic<bool> g_dataConfInitialized{false};

// A data-conference session found for one front; its use count drops with
// the scope.
class DataConfHold {
 public:
  // The lookup hands over a counted reference or null, so each hold that found a session owes
  // exactly one DecRef, paid by the destructor on every way out of the scope.
  explicit DataConfHold(uint32_t id) : m_conf(CMediaDataConf::GetMediaObject(id)) {}
  ~DataConfHold() {
    if (m_conf != nullptr) {
      m_conf->DecRef();
    }
  }
  // A copy would drop the same reference a second time and could end the session under another
  // user.
  DataConfHold(const DataConfHold&) = delete;
  DataConfHold& operator=(const DataConfHold&) = delete;
  // Yields null when no session was found, so test the hold before calling through it.
  CMediaDataConf* operator->() const { return m_conf; }
  explicit operator bool() const { return m_conf != nullptr; }

 private:
  CMediaDataConf* m_conf;
};

// Runs `op` on the session of `id`: -1 when there is none; 1 when the
// session's queue refused the work it posted (full, or no memory: the work
// will not be done); else 0 whatever the operation answered.
template <typename Op>
int32_t WithDataConf(const char* func, uint32_t id, Op op) {
  // Held until after the operation has returned, so a delete from another thread in the meantime
  // cannot take the session away under it.
  DataConfHold conf(id);
  if (!conf) {
    MEDIA_LOG_FUNC(func, kLogError, "dataconf media is invalid");
    return kFrontInvalid;
  }
  // Has to exist before op runs, since it is there to notice a refusal during the operation. An
  // operation moved above this line would have its refusal go unreported.
  const CMediaRefusalWatch watch;
  op(conf);
  // The operation's own result is dropped inside the lambda. A 0 therefore means the session was
  // found and no posted work was refused, not that the work has been done or has succeeded.
  return watch.Refused() ? MEDIA_FAILURE : kFrontOk;
}

}  // namespace

// ---- auxiliary manager ----

extern "C" int32_t MEDIA_AuxConf_Init(const void* pstAuxConfig) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.AuxInit();
  SessionLastRelease<CMediaAux>::ReleaseOrphans();
  const int32_t ret = CMediaAux::OpenMediaLog(pstAuxConfig);
  // A log that cannot be opened does not stop the start: the failure is written out and the front
  // still answers 0.
  if (ret != 0) {
    FRONT_LOG(kLogError, "open log failed. ret: %d", ret);
  }
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

// Takes the messaging side down first and releases the orphaned sessions afterwards, the same
// order of the two steps as in MEDIA_AuxConf_Init.
extern "C" int32_t MEDIA_AuxConf_UnInit(void) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.AuxUnInit();
  SessionLastRelease<CMediaAux>::ReleaseOrphans();
  return kFrontOk;
}

extern "C" int32_t MEDIA_AUX_UpdateUpStream(const void* pstReq) {
  FRONT_LOG(kLogInfo, "Enter");
  // A null request is turned away here with -1 and never reaches the manager.
  if (pstReq == nullptr) {
    FRONT_LOG(kLogError, "paramater is invalid");
    return kFrontInvalid;
  }
  CRTCAuxManager::GetInstance()->UpdateUpStream(pstReq);
  FRONT_LOG(kLogInfo, "Leave");
  // The manager's outcome is not passed on: past the null check the application gets 0 in every
  // case.
  return kFrontOk;
}

// Answers nothing, so the application cannot learn the outcome from this call.
extern "C" void MEDIA_AUX_UpdateDownStream(const void* pstReq) {
  FRONT_LOG(kLogInfo, "Enter");
  CRTCAuxManager::GetInstance()->UpdateDownStream(pstReq);
  FRONT_LOG(kLogInfo, "Leave");
}

// Counterpart of both the session set-up and the negotiation: the heart-beat stopped here is the
// one AuxNegotiateJoin started. The session is ended first, so the heart-beat is still running
// while the manager does that work.
extern "C" int32_t MEDIA_AUX_UnInitSession(void) {
  CRTCAuxManager::GetInstance()->UnInitSession(kAuxUnInitSessionValue);
  CRTCAuxMonitor::GetInstance()->AuxStopHeartBeatTimer();
  return kFrontOk;
}

// Leaves the conference but does not touch the heart-beat timer, which goes on until
// MEDIA_AUX_UnInitSession stops it.
extern "C" int32_t MEDIA_AUX_LeaveConf(void) {
  CRTCAuxManager::GetInstance()->LeaveConf();
  return kFrontOk;
}

extern "C" void MEDIA_AUX_AuxSetInitParam(const void* pstParam) {
  CRTCAuxManager::GetInstance()->AuxSetInitParam(pstParam);
}

// The join happens at negotiation (MEDIA_AUX_GetNegotiateData).
extern "C" void MEDIA_AUX_JoinDataConf(const void*) {}

// Joins first if the manager has no conference handle yet. With a handle present, the join and the
// heart-beat start are both skipped, and the call just reports progress 1 and fills the record.
// Both instances are dereferenced at once, so they have to exist by now.
extern "C" void MEDIA_AUX_GetNegotiateData(void* pstNegoData) {
  AuxNegotiateJoin(*CRTCAuxManager::GetInstance(), *CRTCAuxMonitor::GetInstance(), pstNegoData);
}

// Reports progress 2 and then sets the session up. It does not join by itself, so a conference
// that needs joining has to go through MEDIA_AUX_GetNegotiateData first.
extern "C" void MEDIA_AUX_InitSession(const void* pstInitParam) {
  AuxInitSessionJoin(*CRTCAuxManager::GetInstance(), pstInitParam);
}

extern "C" void MEDIA_AUX_GetStartShareParams(void* pstParams) {
  CRTCAuxManager::GetInstance()->GetStartShareParams(pstParams);
}

// Returns the manager's own answer, as do the other int32_t forwarders from here to the session
// section. Their values are the manager's and need not follow the 0, 1 and -1 of this file's
// constants.
extern "C" int32_t MEDIA_AUX_SetCpuDetectResult(const void* pstResult) {
  return CRTCAuxManager::GetInstance()->SetCpuDetectResult(pstResult);
}

extern "C" void MEDIA_AUX_SetAnnoNameDisplay(const void* pstRecord) {
  CRTCAuxManager::GetInstance()->SetAnnoNameDisplay(pstRecord);
}

extern "C" int32_t MEDIA_AUX_SetRecordCallback(void* pfnCallback) {
  return CRTCAuxManager::GetInstance()->SetRecordCallback(pfnCallback);
}

extern "C" int32_t MEDIA_AUX_SetCastShareParam(const void* pstParam) {
  return CRTCAuxManager::GetInstance()->SetCastShareParam(pstParam);
}

// View and sizes go on unchanged; no range is enforced at this level, so limits on width and
// height are for the manager to apply.
extern "C" int32_t MEDIA_AUX_SetASRenderViewSize(void* pView, int32_t iWidth, int32_t iHeight) {
  return CRTCAuxManager::GetInstance()->SetASRenderViewSize(pView, iWidth, iHeight);
}

extern "C" int32_t MEDIA_AUX_GetPaintProp(void* pView, int32_t* piProp1, int32_t* piProp2,
                                          int32_t* piProp3) {
  return CRTCAuxManager::GetInstance()->GetPaintProp(pView, piProp1, piProp2, piProp3);
}

extern "C" int32_t MEDIA_AUX_SetPaintProp(void* pView, int32_t iProp1, int32_t iProp2,
                                          int32_t iProp3) {
  return CRTCAuxManager::GetInstance()->SetPaintProp(pView, iProp1, iProp2, iProp3);
}

extern "C" void MEDIA_AUX_SetForegroundAnnoWindow(void) {
  CRTCAuxManager::GetInstance()->SetForegroundAnnoWindow();
}

// The four outputs are written, if at all, by the manager. This front sets no defaults, so a
// caller should give them values beforehand or check the answer before reading them.
extern "C" int32_t MEDIA_AUX_GetShareRenderScaleOffset(void* pView, float* pfScaleX,
                                                       float* pfScaleY, float* pfOffsetX,
                                                       float* pfOffsetY) {
  return CRTCAuxManager::GetInstance()->GetShareRenderScaleOffset(pView, pfScaleX, pfScaleY,
                                                                  pfOffsetX, pfOffsetY);
}

extern "C" int32_t MEDIA_AUX_GetRemotePPIVal(void* pView, float* pfPpiX, float* pfPpiY) {
  return CRTCAuxManager::GetInstance()->GetRemotePPIVal(pView, pfPpiX, pfPpiY);
}

extern "C" int32_t MEDIA_AUX_SetSharePreview(void* pSurface) {
  return CRTCAuxManager::GetInstance()->SetSharePreview(pSurface);
}

extern "C" void MEDIA_AUX_ChangeResolution(const void* pstRecord, uint32_t uiValue) {
  CRTCAuxManager::GetInstance()->ChangeResolution(pstRecord, uiValue);
}

extern "C" int32_t MEDIA_AUX_UpdateViewDataInfo(const void* pstViewData) {
  return CRTCAuxManager::GetInstance()->UpdateViewDataInfo(pstViewData);
}

extern "C" int32_t MEDIA_AUX_GetScreenData(void* pstScreenData) {
  return CRTCAuxManager::GetInstance()->GetScreenData(pstScreenData);
}

extern "C" void MEDIA_AUX_GetQosData(void* pstQos, uint32_t* puiValue) {
  CRTCAuxManager::GetInstance()->GetQosData(pstQos, puiValue);
}

extern "C" int32_t MEDIA_AUX_SetAnnoPen(int32_t iValue1, int32_t iValue2, int32_t iValue3,
                                        int32_t iValue4) {
  return CRTCAuxManager::GetInstance()->SetAnnoPen(iValue1, iValue2, iValue3, iValue4);
}

extern "C" int32_t MEDIA_AUX_SetAnnoBrush(int32_t iValue1, int32_t iValue2) {
  return CRTCAuxManager::GetInstance()->SetAnnoBrush(iValue1, iValue2);
}

// Start, update and done are separate calls with no state kept here; the pAnno passed along is
// what ties them together for the manager.
extern "C" int32_t MEDIA_AUX_DrawAnnotationStart(void* pAnno, int32_t iX, int32_t iY) {
  return CRTCAuxManager::GetInstance()->DrawAnnotationStart(pAnno, iX, iY);
}

extern "C" int32_t MEDIA_AUX_DrawAnnotationUpdate(void* pAnno, int32_t iX, int32_t iY) {
  return CRTCAuxManager::GetInstance()->DrawAnnotationUpdate(pAnno, iX, iY);
}

extern "C" int32_t MEDIA_AUX_DrawAnnotationDone(void* pAnno, uint32_t uiValue) {
  return CRTCAuxManager::GetInstance()->DrawAnnotationDone(pAnno, uiValue);
}

extern "C" int32_t MEDIA_AUX_EndAnnoShare(void* pAnno) {
  return CRTCAuxManager::GetInstance()->EndAnnoShare(pAnno);
}

extern "C" int32_t MEDIA_Aux_NativeSDKFunc(void* pstCall) {
  return CRTCAuxManager::GetInstance()->NativeSDKFunc(pstCall);
}

// Takes no argument from the application: the request value is fixed here, so changing the
// constant changes what every key-frame request through this front carries.
extern "C" void MEDIA_AUX_SendKeyFrame(void) {
  CRTCAuxManager::GetInstance()->SendKeyFrame(kAuxKeyFrameValue);
}

extern "C" void MEDIA_AUX_UpdateNetLossType(uint32_t uiLossType) {
  CRTCAuxManager::GetInstance()->UpdateNetLossType(uiLossType);
}

extern "C" int32_t MEDIA_AUX_PrepareDataShare(const void* pstDisplay) {
  return CRTCAuxManager::GetInstance()->PrepareDataShare(pstDisplay);
}

extern "C" int32_t MEDIA_AUX_ReleasePreparedDataShare(void) {
  return CRTCAuxManager::GetInstance()->ReleasePreparedDataShare();
}

extern "C" int32_t MEDIA_AUX_UpdateDisplayInfo(const void* pstDisplay) {
  return CRTCAuxManager::GetInstance()->UpdateDisplayInfo(pstDisplay);
}

// The window list and its count travel as a pair and are not compared here, so the caller must
// keep uiCount in step with what pWindows points to.
extern "C" int32_t MEDIA_AUX_SetSkipPrivacyWindowInfo(void* pWindows, uint32_t uiCount) {
  return CRTCAuxManager::GetInstance()->SetSkipPrivacyWindowInfo(pWindows, uiCount);
}

extern "C" int32_t MEDIA_AUX_SetAudioMixInfo(const void* pstMixInfo) {
  return CRTCAuxManager::GetInstance()->SetAudioMixInfo(pstMixInfo);
}

extern "C" void MEDIA_AUX_UpdateConfRunningMode(int32_t iMode) {
  CRTCAuxManager::GetInstance()->UpdateConfRunningMode(iMode);
}

extern "C" int32_t MEDIA_AUX_UpdateShareRenderFrameMode(int32_t iMode) {
  return CRTCAuxManager::GetInstance()->UpdateShareRenderFrameMode(iMode);
}

// ---- data-conference sessions ----

extern "C" int32_t MEDIA_DataConf_Init(const void* pstConfig) {
  FRONT_LOG(kLogInfo, "Enter");
  // The exchange sets the flag and reads its old value in one step, so of two threads calling
  // together just one goes on to the set-up. A repeated call answers 0 and its pstConfig is not
  // used.
  if (g_dataConfInitialized.exchange(true)) {
    FRONT_LOG(kLogInfo, "Leave.Already initialized");
    return kFrontOk;
  }
  CMediaMsg::SetDataConfProcIfUnset(CMediaDataConf::ProcessQARNMsg);
  g_MediaMsg.DataConfInit();
  SessionLastRelease<CMediaDataConf>::ReleaseOrphans();
  // The outcome of opening the log is not looked at, so initialisation answers 0 with or without a
  // log.
  CMediaDataConf::OpenMediaLog(pstConfig);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_UnInit(void) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.DataConfUnInit();
  // Cleared only after the messaging side is down, and it lets a later MEDIA_DataConf_Init run the
  // whole set-up again. From here on creating or deleting a session answers MEDIA_ERR_NOT_INIT.
  g_dataConfInitialized = false;
  SessionLastRelease<CMediaDataConf>::ReleaseOrphans();
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_CreateSession(uint32_t* puiSessionId) {
  FRONT_LOG(kLogInfo, "Enter");
  if (!g_dataConfInitialized) {
    FRONT_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  // A local takes the new id, so the caller's variable stays untouched when creation fails.
  uint32_t id = 0;
  if (CMediaDataConf::CreateMediaObject(&id) != 0) {
    FRONT_LOG(kLogError, "CreateSession fail");
    return kFrontFailed;
  }
  // The output may be null. The session is created all the same, and its id then shows up just in
  // the log line below.
  if (puiSessionId != nullptr) {
    *puiSessionId = id;
  }
  FRONT_LOG(kLogInfo, "success. sessionId %u", id);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

// Answers 0 for an id that has no session too, so deleting twice is not reported as an error. The
// one failure is a layer that is not initialised.
extern "C" int32_t MEDIA_DataConf_DeleteSession(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  if (!g_dataConfInitialized) {
    FRONT_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  // The session itself goes with its last reference, which a delivery in
  // flight (a send function that called this) may hold; its streams' calls
  // out end here, as a close's do, so none starts after this returns.
  if (CMediaDataConf* session = CMediaDataConf::GetMediaObject(uiSessionId)) {
    // Either stream may be missing, so each is tested on its own. Clearing comes before
    // DeleteMediaObject, while the reference taken by the lookup still keeps the session and its
    // streams reachable.
    if (session->UpStream() != nullptr) session->UpStream()->ClearUpStreamCallback();
    if (session->DownStream() != nullptr) session->DownStream()->ClearDownStreamCallback();
    // Gives back the lookup's reference before the delete, so this front is not the one keeping
    // the session alive afterwards.
    session->DecRef();
  }
  CMediaDataConf::DeleteMediaObject(uiSessionId);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_OpenUpStream(uint32_t uiSessionId, const void* pstParams) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  // Capturing by reference holds because WithDataConf runs the lambda before it returns, while the
  // front's parameters still exist. Do not store such a lambda for later use. The answer 1 means
  // the open was not taken up and may be tried again.
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) { c->OpenUpStream(pstParams); });
}

extern "C" int32_t MEDIA_DataConf_CloseUpStream(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  // A missing session gives -1, but closing a stream that was not open is left to the session; its
  // view of that does not show in the answer.
  return WithDataConf(__func__, uiSessionId, [](DataConfHold& c) { c->CloseUpStream(); });
}

extern "C" int32_t MEDIA_DataConf_OpenDownStream(uint32_t uiSessionId, const void* pstParams) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->OpenDownStream(pstParams); });
}

extern "C" int32_t MEDIA_DataConf_CloseDownStream(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId, [](DataConfHold& c) { c->CloseDownStream(); });
}

extern "C" int32_t MEDIA_DataConf_RecvPacket(uint32_t uiSessionId, uint32_t uiKind,
                                             const uint8_t* pucData, uint32_t uiLen,
                                             uint32_t uiValue) {
  // A received packet's work is the network's, shed when its queue is
  // busy: the answer says only whether the session exists.
  DataConfHold conf(uiSessionId);
  if (!conf) {
    MEDIA_LOG_FUNC(__func__, kLogError, "dataconf media is invalid");
    return kFrontInvalid;
  }
  conf->RecvPacket(uiKind, pucData, uiLen, uiValue);
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_UpStreamChrStatistics(uint32_t uiSessionId, void* pstStat) {
  // Tested before the lookup, so -1 stands for either a null record or an unknown session; the
  // error line in the log tells the two apart.
  if (pstStat == nullptr) {
    FRONT_LOG(kLogError, "param is null");
    return kFrontInvalid;
  }
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  // The record is the caller's memory. A 0 does not by itself prove that it was filled, since the
  // session's own answer is dropped.
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->UpStreamChrStatistics(pstStat); });
}

extern "C" int32_t MEDIA_DataConf_DownStreamChrStatistics(uint32_t uiSessionId, void* pstStat) {
  // Same order as the upstream front: a null record is refused before the session is looked up,
  // and no Enter line is written for it.
  if (pstStat == nullptr) {
    FRONT_LOG(kLogError, "param is null");
    return kFrontInvalid;
  }
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->DownStreamChrStatistics(pstStat); });
}

extern "C" int32_t MEDIA_DataConf_UpdateMaxRecvBandwidth(uint32_t uiSessionId,
                                                         uint32_t uiBandWidth,
                                                         uint32_t uiMaxBitRate) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, uiBandWidth:%d, uiMaxBitRate:%d", uiSessionId,
            static_cast<int32_t>(uiBandWidth), static_cast<int32_t>(uiMaxBitRate));
  // The session takes both limits through one pointer, bandwidth first: a call with 4000 and 3000
  // passes {4000, 3000}. Swapping the entries would still compile. The array ends with this call,
  // so the pointer must not be kept beyond it.
  const uint32_t pair[2] = {uiBandWidth, uiMaxBitRate};
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->UpdateMaxRecvBandwidth(pair); });
}

extern "C" int32_t MEDIA_DataConf_UpStream_SetAssignedTMMBR(uint32_t uiSessionId,
                                                            uint32_t uiTmmbr) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, tmmbr: %u", uiSessionId, uiTmmbr);
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_DownStream_SetAssignedTMMBR(uint32_t uiSessionId,
                                                              uint32_t uiTmmbr) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, tmmbr: %u", uiSessionId, uiTmmbr);
  // The value is handed on as given, with no range check at this level; the log line above shows
  // exactly what the session received.
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetDownStreamAssignedTMMBR(uiTmmbr); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SendIdrRequest(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  // A 0 means the request was accepted for the session, not that it has been sent or that a new
  // frame has arrived.
  return WithDataConf(__func__, uiSessionId,
                      [](DataConfHold& c) { c->DownStreamSendIdrRequest(); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SetExpectFrameRate(uint32_t uiSessionId,
                                                                uint32_t uiFrameRate) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, expectFrameRate: %u", uiSessionId, uiFrameRate);
  // The rate is passed to the session as a request for the sending side and is not limited here,
  // so 0 goes through like other values.
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) {
    c->DownStreamSendExpectFrameRateRequest(uiFrameRate);
  });
}

extern "C" int32_t MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(uint32_t uiSessionId,
                                                                     uint32_t* puiTime) {
  // Logged at debug level, unlike the neighbouring fronts, which write their Enter line at info
  // level.
  FRONT_LOG(kLogDebug, "Enter, sessionId: %u", uiSessionId);
  // puiTime is passed on without a null test or a default. Since 0 does not show that a time was
  // written, set the variable before the call.
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->DownStreamGetDecodeFrameTimeTaken(puiTime); });
}

extern "C" int32_t MEDIA_DataConf_UpStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                               int32_t iType, void* pData) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, type: %d", uiSessionId, iType);
  // iType and pData go on together and unread. What pData must point to depends on the type, so a
  // mismatch between them is not caught here.
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetUpStreamHighExtAttribute(iType, pData); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                                 int32_t iType, void* pData) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, type: %d", uiSessionId, iType);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetDownStreamHighExtAttribute(iType, pData); });
}

// The direction chooses the stream inside the session and is not checked here. A wrong value can
// therefore still answer 0, as the session's result is not returned.
extern "C" int32_t MEDIA_DataConf_SetMsgCallback(uint32_t uiSessionId, uint32_t uiDirection,
                                                 void* pUser, uint32_t uiValue) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) {
    c->SetMsgCallback(uiDirection, pUser, uiValue);
  });
}

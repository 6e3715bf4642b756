// The auxiliary-manager and data-conference fronts: argument checks, the
// data-conference initialised flag and the session use counts; the work is
// the auxiliary manager's and the data-conference sessions'.
#include <atomic>

#include "media/api/rtc_media_api.h"
#include "media/common/media_log.h"
#include "media/session/media_msg.h"
#include "media/session/media_pending.h"

#define FRONT_LOG(level, ...) MEDIA_LOG_FUNC(__func__, (level), __VA_ARGS__)

namespace {

constexpr int32_t kFrontOk = 0;
constexpr int32_t kFrontFailed = 1;
constexpr int32_t kFrontInvalid = -1;
constexpr uint32_t kAuxUnInitSessionValue = 1;

std::atomic<bool> g_dataConfInitialized{false};

// A data-conference session found for one front; its use count drops with
// the scope.
class DataConfHold {
 public:
  explicit DataConfHold(uint32_t id) : m_conf(CMediaDataConf::GetMediaObject(id)) {}
  ~DataConfHold() {
    if (m_conf != nullptr) {
      m_conf->DecRef();
    }
  }
  DataConfHold(const DataConfHold&) = delete;
  DataConfHold& operator=(const DataConfHold&) = delete;
  CMediaDataConf* operator->() const { return m_conf; }
  explicit operator bool() const { return m_conf != nullptr; }

 private:
  CMediaDataConf* m_conf;
};

// Runs `op` on the session of `id`: -1 when there is none, else 0 whatever
// the operation answered.
template <typename Op>
int32_t WithDataConf(const char* func, uint32_t id, Op op) {
  DataConfHold conf(id);
  if (!conf) {
    MEDIA_LOG_FUNC(func, kLogError, "dataconf media is invalid");
    return kFrontInvalid;
  }
  op(conf);
  return kFrontOk;
}

}  // namespace

// ---- auxiliary manager ----

extern "C" int32_t MEDIA_AuxConf_Init(const void* pstAuxConfig) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.AuxInit();
  const int32_t ret = CMediaAux::OpenMediaLog(pstAuxConfig);
  if (ret != 0) {
    FRONT_LOG(kLogError, "open log failed. ret: %d", ret);
  }
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_AuxConf_UnInit(void) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.AuxUnInit();
  return kFrontOk;
}

extern "C" int32_t MEDIA_AUX_UpdateUpStream(const void* pstReq) {
  FRONT_LOG(kLogInfo, "Enter");
  if (pstReq == nullptr) {
    FRONT_LOG(kLogError, "paramater is invalid");
    return kFrontInvalid;
  }
  CRTCAuxManager::GetInstance()->UpdateUpStream(pstReq);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" void MEDIA_AUX_UpdateDownStream(const void* pstReq) {
  FRONT_LOG(kLogInfo, "Enter");
  CRTCAuxManager::GetInstance()->UpdateDownStream(pstReq);
  FRONT_LOG(kLogInfo, "Leave");
}

extern "C" int32_t MEDIA_AUX_UnInitSession(void) {
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  manager->UnInitSession(kAuxUnInitSessionValue);
  manager->AuxStopHeartBeatTimer();
  return kFrontOk;
}

extern "C" int32_t MEDIA_AUX_LeaveConf(void) {
  CRTCAuxManager::GetInstance()->LeaveConf();
  return kFrontOk;
}

// ---- data-conference sessions ----

extern "C" int32_t MEDIA_DataConf_Init(const void* pstConfig) {
  FRONT_LOG(kLogInfo, "Enter");
  if (g_dataConfInitialized.exchange(true)) {
    FRONT_LOG(kLogInfo, "Leave.Already initialized");
    return kFrontOk;
  }
  g_MediaMsg.DataConfInit();
  CMediaDataConf::OpenMediaLog(pstConfig);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_UnInit(void) {
  FRONT_LOG(kLogInfo, "Enter");
  g_MediaMsg.DataConfUnInit();
  g_dataConfInitialized = false;
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_CreateSession(uint32_t* puiSessionId) {
  FRONT_LOG(kLogInfo, "Enter");
  if (!g_dataConfInitialized) {
    FRONT_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  uint32_t id = 0;
  if (CMediaDataConf::CreateMediaObject(&id) != 0) {
    FRONT_LOG(kLogError, "CreateSession fail");
    return kFrontFailed;
  }
  if (puiSessionId != nullptr) {
    *puiSessionId = id;
  }
  FRONT_LOG(kLogInfo, "success. sessionId %u", id);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_DeleteSession(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  if (!g_dataConfInitialized) {
    FRONT_LOG(kLogError, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
  }
  CMediaDataConf::DeleteMediaObject(uiSessionId);
  FRONT_LOG(kLogInfo, "Leave");
  return kFrontOk;
}

extern "C" int32_t MEDIA_DataConf_OpenUpStream(uint32_t uiSessionId, const void* pstParams) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) { c->OpenUpStream(pstParams); });
}

extern "C" int32_t MEDIA_DataConf_CloseUpStream(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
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
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) {
    c->RecvPacket(uiKind, pucData, uiLen, uiValue);
  });
}

extern "C" int32_t MEDIA_DataConf_UpStreamChrStatistics(uint32_t uiSessionId, void* pstStat) {
  if (pstStat == nullptr) {
    FRONT_LOG(kLogError, "param is null");
    return kFrontInvalid;
  }
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->UpStreamChrStatistics(pstStat); });
}

extern "C" int32_t MEDIA_DataConf_DownStreamChrStatistics(uint32_t uiSessionId, void* pstStat) {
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
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetDownStreamAssignedTMMBR(uiTmmbr); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SendIdrRequest(uint32_t uiSessionId) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId,
                      [](DataConfHold& c) { c->DownStreamSendIdrRequest(); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SetExpectFrameRate(uint32_t uiSessionId,
                                                                uint32_t uiFrameRate) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, expectFrameRate: %u", uiSessionId, uiFrameRate);
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) {
    c->DownStreamSendExpectFrameRateRequest(uiFrameRate);
  });
}

extern "C" int32_t MEDIA_DataConf_DownStream_GetDecodeFrameTimeTaken(uint32_t uiSessionId,
                                                                     uint32_t* puiTime) {
  FRONT_LOG(kLogDebug, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->DownStreamGetDecodeFrameTimeTaken(puiTime); });
}

extern "C" int32_t MEDIA_DataConf_UpStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                               int32_t iType, void* pData) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, type: %d", uiSessionId, iType);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetUpStreamHighExtAttribute(iType, pData); });
}

extern "C" int32_t MEDIA_DataConf_DownStream_SetHighExtAttribute(uint32_t uiSessionId,
                                                                 int32_t iType, void* pData) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u, type: %d", uiSessionId, iType);
  return WithDataConf(__func__, uiSessionId,
                      [&](DataConfHold& c) { c->SetDownStreamHighExtAttribute(iType, pData); });
}

extern "C" int32_t MEDIA_DataConf_SetMsgCallback(uint32_t uiSessionId, uint32_t uiDirection,
                                                 void* pUser, uint32_t uiValue) {
  FRONT_LOG(kLogInfo, "Enter, sessionId: %u", uiSessionId);
  return WithDataConf(__func__, uiSessionId, [&](DataConfHold& c) {
    c->SetMsgCallback(uiDirection, pUser, uiValue);
  });
}

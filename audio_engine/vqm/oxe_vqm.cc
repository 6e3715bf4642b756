#include "audio_engine/vqm/oxe_vqm.h"

#include <string.h>

#include <atomic>
#include <new>

#include "audio_engine/engine/oxe_engine_links.h"
#include "audio_engine/engine/oxe_notify.h"
#include "audio_engine/utility/oxe_json.h"
#include "audio_engine/utility/oxe_log.h"
#include "audio_engine/utility/oxe_os.h"

namespace {

constexpr uint32_t kVqmTickMs = 1000;
constexpr uint32_t kVqmCycleTicks = 5;
constexpr uint32_t kVqmSettleMs = 5000;
constexpr uint32_t kVqmExpectNum = 75;  // three quarters of the 10 ms frames
constexpr uint32_t kVqmExpectDen = 1000;
constexpr uint32_t kVqmFreezeMinMs = 220;
constexpr uint32_t kVqmFreezeBaseMs = 20;
constexpr uint32_t kVqmLongGapMs = 1000;
constexpr uint32_t kVqmDecodeErrLimit = 10;
constexpr uint8_t kVqmFreezeOff = 6;
constexpr uint8_t kVqmTagNoFreeze = 127;
constexpr int32_t kVqmFreezeQuery = 5;

#define VQM_LOG(level, ...) OXE_LOG(OXE_LOG_VQM, (level), __VA_ARGS__)

struct VqmMetrics {
  uint32_t bInterrupted;
  uint32_t bRouteChanged;
  uint32_t bSending;
  uint32_t bListening;
  uint32_t bPlaying;
  uint32_t uiCaptureFrameNum;
  uint32_t uiPlayFrameNum;
  uint32_t uiRecvNetPktNum;
  uint32_t uiNetAteOutPktNum;
  uint32_t uiSsrcChangeNum;
  uint32_t uiPtNotSupportNum;
  uint32_t uiDecodeErrNum;
  uint32_t uiJbOutLossNum;
  uint32_t uiCaptureNoRunNum;
  uint32_t uiPlayExceptionNum;
};

struct VqmFreeze {
  uint8_t ucState;
  uint8_t ucPlayStarted;
  uint8_t ucListenStarted;
  uint8_t ucMuteFlag;
  uint8_t ucResetFlag;
  uint32_t uiLastFrameTime;
  OXE_VQM_FreezeTimes times;
  uint16_t usLastSeq;
  uint64_t ullLastUserId;
};

struct VqmHandle {
  VqmMetrics* metrics[OXE_VQM_CHANNELS];
  OXE_OS_ThreadHandle thread;
  bool hasThread;
  OXE_OS_CriticalSection* diagLock;
  OXE_OS_CriticalSection* reportLock;
  OXE_OS_Event* wake;
  std::atomic<uint8_t> run;
  uint32_t tickCount;
  uint32_t captureStartTime;
  uint32_t playoutStartTime;
  uint32_t lastDiagTime;
  uint32_t interruptEndTime;
  uint32_t routeChangeTime;
  bool exceptionPending;
  int32_t exceptionCode;
  uint32_t expectFrameNum;
  bool lastReported;
  bool reported;
  uint32_t channelNum;
  int16_t latestDelay;
  uint32_t delayChangeNum;
  int16_t latestMode;
  uint32_t modeChangeNum;
};

std::atomic<VqmHandle*> g_vqm{nullptr};
std::atomic<int32_t> g_vqmManual{0};
VqmFreeze g_vqmFreeze[OXE_VQM_CHANNELS];

class VqmHold {
 public:
  explicit VqmHold(OXE_OS_CriticalSection* lock) : lock_(lock) { OXE_OS_CriticalSection_Enter(lock_); }
  ~VqmHold() { OXE_OS_CriticalSection_Leave(lock_); }
  VqmHold(const VqmHold&) = delete;
  VqmHold& operator=(const VqmHold&) = delete;

 private:
  OXE_OS_CriticalSection* lock_;
};

uint32_t VqmNow() { return OXE_OS_GetTickMs(); }
// `now` is earlier than `mark` + `span` (unsigned clock arithmetic).
bool VqmWithin(uint32_t now, uint32_t mark, uint32_t span) { return now - mark < span; }

void VqmNotifyDiagnosis(int32_t channel, int32_t valid, int32_t code) {
  OXE_VQM_Diagnosis record = {channel, valid, code};
  OXE_EngineLinks_Get()->pfnNotify(OXE_VQM_NOTIFY_DIAGNOSIS, &record);
}

void VqmReport(VqmHandle* h, int32_t channel, int32_t code, const char* why) {
  VQM_LOG(OXE_LOG_INFO, ".OXE_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),%s", channel, why);
  VqmNotifyDiagnosis(channel, 1, code);
  h->reported = true;
}

// The receive rules for one channel: the first that matches gives the code.
void VqmReceiveCheck(VqmHandle* h, int32_t channel, const VqmMetrics* m) {
  const uint32_t n = m->uiNetAteOutPktNum;
  if (m->uiRecvNetPktNum == 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_NO_PACKETS, "neverRecv NetPacket!");
  } else if (n == 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_NO_PACKETS, "No NetAteOut RtpPacket!");
  } else if (n * 25 / 100 < m->uiSsrcChangeNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_SSRC, "too many SSRC!");
  } else if (n * 50 / 100 < m->uiPtNotSupportNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_PT, "Codec Pt NotSupport!");
  } else if (m->uiDecodeErrNum > kVqmDecodeErrLimit || n * 25 / 100 < m->uiDecodeErrNum) {
    VqmReport(h, channel, OXE_VQM_DIAG_DECODE, "Decode Error!");
  } else if (m->uiJbOutLossNum > 0) {
    VqmReport(h, channel, OXE_VQM_DIAG_JB_LOSS, "JBOutLossRate Over 50 percent ");
  }
}

bool VqmAny(const VqmHandle* h, uint32_t VqmMetrics::*flag) {
  for (const VqmMetrics* m : h->metrics) {
    if (m != nullptr && m->*flag != 0) return true;
  }
  return false;
}

// Steps of the cycle up to the checks; false when the cycle skips them.
bool VqmChecksAllowed(VqmHandle* h, VqmMetrics* dev, uint32_t now) {
  if (dev->bInterrupted != 0 || VqmWithin(now, h->interruptEndTime, kVqmSettleMs)) return false;
  if (dev->bRouteChanged != 0) {
    if (dev->bRouteChanged != 1 || VqmWithin(now, h->routeChangeTime, kVqmSettleMs)) return false;
    dev->bRouteChanged = 0;
    h->exceptionPending = false;  // the route change explains it
  } else if (h->exceptionPending) {
    VQM_LOG(OXE_LOG_INFO, ".OXE_VQM_DIAGNOSES_REPORT_NOTIFY(iChannel=%d),Play_Exception caused NoVoice!", 0);
    VqmNotifyDiagnosis(0, 1, h->exceptionCode);
    h->exceptionPending = false;
    h->reported = true;
  }
  return true;
}

void VqmRunChecks(VqmHandle* h, VqmMetrics* dev, uint32_t now) {
  const bool playSettled = !VqmWithin(now, h->playoutStartTime, kVqmSettleMs);
  if (playSettled && VqmAny(h, &VqmMetrics::bPlaying) && dev->uiPlayFrameNum < h->expectFrameNum) {
    ++dev->uiPlayExceptionNum;
    h->exceptionPending = true;
    h->exceptionCode = OXE_VQM_DIAG_PLAY_EXCEPTION;
    h->reported = true;
    return;
  }
  if (!VqmWithin(now, h->captureStartTime, kVqmSettleMs) && VqmAny(h, &VqmMetrics::bSending) &&
      dev->uiCaptureFrameNum < h->expectFrameNum) {
    ++dev->uiCaptureNoRunNum;
    VqmReport(h, 0, OXE_VQM_DIAG_CAPTURE_NOT_RUNNING, "Capture NoRunning caused NoVoice!");
    return;
  }
  if (!playSettled) return;
  for (int32_t c = 0; c < OXE_VQM_CHANNELS; ++c) {
    const VqmMetrics* m = h->metrics[c];
    if (m != nullptr && m->bListening != 0 && m->bPlaying != 0) VqmReceiveCheck(h, c, m);
  }
}

void VqmClearCounters(VqmHandle* h) {
  VqmMetrics* dev = h->metrics[0];
  dev->uiCaptureFrameNum = 0;
  dev->uiPlayFrameNum = 0;
  for (VqmMetrics* m : h->metrics) {
    if (m == nullptr) continue;
    if (m->uiSsrcChangeNum != 0 || m->uiPtNotSupportNum != 0 || m->uiDecodeErrNum != 0 ||
        m->uiJbOutLossNum != 0) {
      VQM_LOG(OXE_LOG_INFO,
              "OXE_VQM_DiagnosesClearException,SSRCCnt = %d,PtCnt = %d,DecodeCnt = %d,JBDiscardCnt = %d,",
              m->uiSsrcChangeNum, m->uiPtNotSupportNum, m->uiDecodeErrNum, m->uiJbOutLossNum);
    }
    m->uiRecvNetPktNum = 0;
    m->uiNetAteOutPktNum = 0;
    m->uiSsrcChangeNum = 0;
    m->uiPtNotSupportNum = 0;
    m->uiDecodeErrNum = 0;
    m->uiJbOutLossNum = 0;
  }
}

void VqmDiagnose(VqmHandle* h) {
  {
    VqmHold hold(h->diagLock);
    h->reported = false;
    const uint32_t now = VqmNow();
    h->expectFrameNum = (now - h->lastDiagTime) * kVqmExpectNum / kVqmExpectDen;
    h->lastDiagTime = now;
    VqmMetrics* dev = h->metrics[0];
    if (VqmChecksAllowed(h, dev, now)) VqmRunChecks(h, dev, now);
    VqmClearCounters(h);
  }
  if (!h->reported && h->lastReported) VqmNotifyDiagnosis(0, 0, 0);
  h->lastReported = h->reported;
}

// Sends report `id` {first: a, second: b}.
void VqmSendReport(int32_t id, const char* first, int32_t a, const char* second, int32_t b) {
  OXEJson* object = OXEJsonCreateObject();
  OXEJsonAddItemToObject(object, first, OXEJsonCreateNumber(a));
  OXEJsonAddItemToObject(object, second, OXEJsonCreateNumber(b));
  OXE_OpsReportCallBack(id, object);
  OXEJsonDelete(object);
}

void VqmAecReports(VqmHandle* h) {
  int16_t delay;
  int16_t mode;
  uint32_t delayChanges;
  uint32_t modeChanges;
  {
    VqmHold hold(h->reportLock);
    delay = h->latestDelay;
    mode = h->latestMode;
    delayChanges = h->delayChangeNum;
    modeChanges = h->modeChangeNum;
    h->delayChangeNum = 0;
    h->modeChangeNum = 0;
  }
  if (delayChanges != 0) {
    VQM_LOG(OXE_LOG_INFO, "Report AEC Delay Changed: Delay=[%u], ChangeNum:[%u]",
            static_cast<uint32_t>(delay), delayChanges);
    VqmSendReport(OXE_OPS_AEC_DELAY, "latestDelay", delay, "delayChangeNum",
                  static_cast<int32_t>(delayChanges));
  }
  if (modeChanges != 0) {
    VQM_LOG(OXE_LOG_INFO, "Report AEC HeadSet Mode Changed: Mode=[%d], ChangeNum:[%u]", mode,
            modeChanges);
    VqmSendReport(OXE_OPS_AEC_HEADSET, "latestMode", mode, "modeChangeNum",
                  static_cast<int32_t>(modeChanges));
  }
}

void VqmTickOn(VqmHandle* h) {
  ++h->tickCount;
  if (h->tickCount % kVqmCycleTicks == 0) {
    VqmDiagnose(h);
    VqmAecReports(h);
  }
}

void* VqmThreadFunc(void* arg) {
  VqmHandle* h = static_cast<VqmHandle*>(arg);
  VQM_LOG(OXE_LOG_INFO, "Enter VQM Process Thread");
  if (OXE_OS_Thread_SetName(OXE_OS_Thread_Self(), "OXE_VQM") == 0) {
    VQM_LOG(OXE_LOG_INFO, "Set OXE_VQM_Process_ThreadFunc thread name succeed");
  } else {
    VQM_LOG(OXE_LOG_ERR, "Set OXE_VQM_Process_ThreadFunc thread name failed");
  }
  {
    VqmHold hold(h->diagLock);
    h->lastDiagTime = VqmNow();
  }
  while (h->run.load() != 0) {
    uint32_t state = 0;
    OXE_OS_Event_TimedWait(h->wake, &state, 0, kVqmTickMs);
    if (h->run.load() == 0) break;
    if (g_vqmManual.load() == 0) VqmTickOn(h);
  }
  VQM_LOG(OXE_LOG_INFO, "Leave VQM Process Thread");
  return nullptr;
}

void VqmStart(VqmHandle* h) {
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Start begin g_pstOXEVqmHandle->hVqmThread");
  h->run.store(1);
  if (!h->hasThread) {
    h->hasThread = OXE_OS_Thread_Create(VqmThreadFunc, h, 0, &h->thread) == 1;
  }
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Start end g_pstOXEVqmHandle->hVqmThread");
}

void VqmStop(VqmHandle* h) {
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Stop begin g_pstOXEVqmHandle->hVqmThread");
  h->run.store(0);
  if (h->hasThread) {
    OXE_OS_Event_Set(h->wake, 1);
    OXE_OS_Thread_Join(h->thread);
    h->hasThread = false;
  }
  VQM_LOG(OXE_LOG_INFO, ". OXE_VQM_Stop end g_pstOXEVqmHandle->hVqmThread");
}

void VqmFreeHandle(VqmHandle* h) {
  for (VqmMetrics*& m : h->metrics) {
    delete m;
    m = nullptr;
  }
  OXE_OS_CriticalSection_Destroy(h->diagLock);
  OXE_OS_CriticalSection_Destroy(h->reportLock);
  OXE_OS_Event_Destroy(h->wake);
  delete h;
}

void VqmFreezeNotify(uint8_t jump, const VqmFreeze& f, const OXE_VQM_FrameInfo* info,
                     uint32_t gap) {
  OXE_VQM_FreezeNotify record = {jump, f.usLastSeq, info->usSeq, f.uiLastFrameTime, gap,
                                 info->ullUserId};
  VQM_LOG(OXE_LOG_INFO, "freeze notify userID %llu curSn %u lastSn %u freezeTime %u",
          static_cast<unsigned long long>(info->ullUserId), info->usSeq, f.usLastSeq, gap);
  OXE_EngineLinks_Get()->pfnNotify(OXE_VQM_NOTIFY_FREEZE, &record);
}

}  // namespace

int32_t OXE_VQM_CreateModule(void) {
  if (g_vqm.load() != nullptr) return 0;
  VqmHandle* h = new (std::nothrow) VqmHandle();
  if (h == nullptr) return OXE_VQM_ERR_NOMEM;
  h->diagLock = OXE_OS_CriticalSection_Create();
  h->reportLock = OXE_OS_CriticalSection_Create();
  if (h->diagLock == nullptr || h->reportLock == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_MUTEX;
  }
  h->wake = OXE_OS_Event_Create(0);
  if (h->wake == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_EVENT;
  }
  h->metrics[0] = new (std::nothrow) VqmMetrics();
  if (h->metrics[0] == nullptr) {
    VqmFreeHandle(h);
    return OXE_VQM_ERR_NOMEM;
  }
  memset(g_vqmFreeze, 0, sizeof(g_vqmFreeze));
  g_vqm.store(h);
  return 0;
}

void OXE_VQM_DeleteModule(void) {
  VqmHandle* h = g_vqm.exchange(nullptr);
  if (h == nullptr) return;
  VqmStop(h);
  VqmFreeHandle(h);
}

void OXE_VQM_ChannelStatusChange(uint32_t channel, int32_t status) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || channel >= OXE_VQM_CHANNELS) return;
  bool stop = false;
  {
    VqmHold hold(h->diagLock);
    VqmMetrics* m = h->metrics[channel];
    const uint32_t now = VqmNow();
    switch (status) {
      case OXE_VQM_CH_CREATED:
        if (channel != 0 && m == nullptr) {
          h->metrics[channel] = new (std::nothrow) VqmMetrics();
          if (h->metrics[channel] == nullptr) {
            VQM_LOG(OXE_LOG_ERR, "VQM: malloc DiagMetrics err %d", static_cast<int32_t>(channel));
          }
        }
        h->exceptionPending = false;
        g_vqmFreeze[channel] = VqmFreeze();
        if (h->channelNum++ == 0) VqmStart(h);
        return;
      case OXE_VQM_CH_DELETED:
        if (channel != 0) {
          delete m;
          h->metrics[channel] = nullptr;
        } else if (m != nullptr) {
          m->bInterrupted = m->bRouteChanged = m->bSending = m->bListening = m->bPlaying = 0;
        }
        h->exceptionPending = false;
        g_vqmFreeze[channel] = VqmFreeze();
        if (h->channelNum > 0 && --h->channelNum == 0) stop = true;
        break;
      default:
        if (m == nullptr) return;
        if (status == OXE_VQM_CH_SEND_START) {
          m->bSending = 1;
          h->captureStartTime = now;
        } else if (status == OXE_VQM_CH_SEND_STOP) {
          m->bSending = 0;
        } else if (status == OXE_VQM_CH_LISTEN_START) {
          m->bListening = 1;
        } else if (status == OXE_VQM_CH_LISTEN_STOP) {
          m->bListening = 0;
        } else if (status == OXE_VQM_CH_PLAY_START) {
          m->bPlaying = 1;
          h->playoutStartTime = now;
          h->exceptionPending = false;
        } else if (status == OXE_VQM_CH_PLAY_STOP) {
          m->bPlaying = 0;
          h->exceptionPending = false;
        }
        return;
    }
  }
  if (stop) VqmStop(h);
}

void OXE_VQM_DiagnosesCount(uint32_t channel, int32_t type, int32_t value) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr || channel >= OXE_VQM_CHANNELS || type < 0 || type > OXE_VQM_EV_ROUTE_CHANGE) {
    return;
  }
  VqmHold hold(h->diagLock);
  VqmMetrics* m = h->metrics[channel];
  VqmMetrics* dev = h->metrics[0];
  if (m == nullptr) return;
  switch (type) {
    case OXE_VQM_EV_CAPTURE_FRAME:
      dev->uiCaptureFrameNum += static_cast<uint32_t>(value) / 10;
      break;
    case OXE_VQM_EV_PLAY_FRAME:
      dev->uiPlayFrameNum += static_cast<uint32_t>(value) / 10;
      break;
    case OXE_VQM_EV_NET_PACKET:
      ++m->uiRecvNetPktNum;
      break;
    case OXE_VQM_EV_NETATE_OUT:
      ++m->uiNetAteOutPktNum;
      break;
    case OXE_VQM_EV_JB_LOSS:
      ++m->uiJbOutLossNum;
      break;
    case OXE_VQM_EV_SSRC_CHANGE:
      ++m->uiSsrcChangeNum;
      break;
    case OXE_VQM_EV_PT_UNSUPPORTED:
      ++m->uiPtNotSupportNum;
      break;
    case OXE_VQM_EV_DECODE_ERROR:
      ++m->uiDecodeErrNum;
      break;
    case OXE_VQM_EV_INTERRUPT_BEGIN:
      dev->bInterrupted = 1;
      break;
    case OXE_VQM_EV_INTERRUPT_END:
      dev->bInterrupted = 0;
      h->interruptEndTime = VqmNow();
      break;
    default:
      dev->bRouteChanged = 1;
      h->routeChangeTime = VqmNow();
      break;
  }
}

void OXE_VQM_SetAecDelay(int16_t delay) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return;
  VqmHold hold(h->reportLock);
  h->latestDelay = delay;
  ++h->delayChangeNum;
}

void OXE_VQM_SetHeadSetMode(int16_t mode) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return;
  VqmHold hold(h->reportLock);
  h->latestMode = mode;
  ++h->modeChangeNum;
}

int32_t OXE_VQM_FreezeStatusSet(int32_t kind, uint32_t channel) {
  if (channel >= OXE_VQM_CHANNELS) return kVqmFreezeOff;
  VqmFreeze& f = g_vqmFreeze[channel];
  switch (kind) {
    case 1:
      f.ucState = kVqmFreezeOff;
      f.ucPlayStarted = 0;
      break;
    case 2:
      f.ucState = kVqmFreezeOff;
      f.ucListenStarted = 0;
      break;
    case 3:
      f.ucPlayStarted = 1;
      break;
    case 4:
      f.ucListenStarted = 1;
      break;
    case kVqmFreezeQuery:
    default:
      return f.ucState;
  }
  if (f.ucPlayStarted != 0 && f.ucListenStarted != 0) f.ucState = 0;
  return f.ucState;
}

int32_t OXE_FreezeTimeStatistics(const OXE_VQM_FrameInfo* info, uint32_t channel) {
  if (info == nullptr || channel >= OXE_VQM_CHANNELS) return -1;
  VqmFreeze& f = g_vqmFreeze[channel];
  const uint32_t now = VqmNow();
  uint32_t gap = 0;
  if (f.uiLastFrameTime != 0 && static_cast<int32_t>(now - f.uiLastFrameTime) >= 0) {
    gap = now - f.uiLastFrameTime;
  }
  if (f.ucResetFlag != 0) {
    gap = 0;
    f.ucResetFlag = 0;
  }
  const bool consecutive = info->usSeq == static_cast<uint16_t>(f.usLastSeq + 1);
  if (gap >= kVqmLongGapMs) {
    VQM_LOG(OXE_LOG_INFO_KEY, "channel is %d, nowUserId is %llu, lastUserId is %llu",
            static_cast<int32_t>(channel), static_cast<unsigned long long>(info->ullUserId),
            static_cast<unsigned long long>(f.ullLastUserId));
  }
  uint32_t freezeGap = gap;
  if (info->ucHasUser != 0) {
    if (info->ullUserId == 0 || f.ullLastUserId == 0 || info->ullUserId != f.ullLastUserId) {
      VQM_LOG(OXE_LOG_INFO, "UserId from last %llu to new %llu",
              static_cast<unsigned long long>(f.ullLastUserId),
              static_cast<unsigned long long>(info->ullUserId));
      gap = 0;
    }
    if (info->ucKind == 0) {
      f.ucMuteFlag = 0;
    } else if (info->ucKind == 2) {
      f.ucMuteFlag = 1;
      gap = 0;
    } else if (info->ucKind == 1) {
      gap = 0;
      f.ucResetFlag = 1;
    }
    freezeGap = info->ucTag == kVqmTagNoFreeze ? 0 : gap;
  }
  if (consecutive) {
    if (freezeGap >= kVqmFreezeMinMs) {
      f.times.uiSeqFreezeTime += freezeGap - kVqmFreezeBaseMs;
      VqmFreezeNotify(0, f, info, freezeGap);
    }
  } else {
    f.times.uiLossGapTime += freezeGap;
    if (freezeGap >= kVqmFreezeMinMs) {
      f.times.uiLossFreezeTime += freezeGap - kVqmFreezeBaseMs;
      VqmFreezeNotify(1, f, info, freezeGap);
    }
  }
  f.times.uiTotalGapTime += gap;
  f.uiLastFrameTime = now;
  f.usLastSeq = info->usSeq;
  f.ullLastUserId = info->ullUserId;
  return 0;
}

int32_t OXE_VQM_GetFreezeTimes(uint32_t channel, OXE_VQM_FreezeTimes* out) {
  if (channel >= OXE_VQM_CHANNELS || out == nullptr) return -1;
  *out = g_vqmFreeze[channel].times;
  return 0;
}

int32_t OXE_VQM_ThreadRunning(void) {
  VqmHandle* h = g_vqm.load();
  if (h == nullptr) return 0;
  VqmHold hold(h->diagLock);
  return h->hasThread ? 1 : 0;
}

void OXE_VQM_SetManualTicks(int32_t manual) { g_vqmManual.store(manual != 0 ? 1 : 0); }

void OXE_VQM_Tick(void) {
  VqmHandle* h = g_vqm.load();
  if (h != nullptr) VqmTickOn(h);
}

#undef VQM_LOG

/*
 * Holds the process-wide dot configuration behind a lock and runs the periodic inspect timer of a
 * statistics object. The constructor copies the configuration into the object; from then on only
 * SetMediaDotParam changes that copy. Start hands the object to the timer as its user pointer, and
 * each tick goes through TimerCallback to the function chosen at construction. The object must
 * therefore outlive its timer, which is why the destructor calls Stop.
 */
#include "media/session/rtc_statistics.h"

#include <mutex>

#include "media/common/media_log.h"

namespace {

// Guards g_dotCfg, so that a load never mixes values from two stores.
std::mutex g_dotLock;
MEDIA_DOT_CFG g_dotCfg = {kDefaultMediaDotFrequency, kDefaultQosDotFrequency,
                          kDefaultDotCapability};

}  // namespace

void MediaDotCfgLoad(MEDIA_DOT_CFG* out) {
  if (out == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> hold(g_dotLock);
  *out = g_dotCfg;
}

void MediaDotCfgStore(const MEDIA_DOT_CFG* config) {
  if (config == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> hold(g_dotLock);
  g_dotCfg = *config;
}

void MediaDotCfgResetForTesting() {
  const MEDIA_DOT_CFG defaults = {kDefaultMediaDotFrequency, kDefaultQosDotFrequency,
                                  kDefaultDotCapability};
  // The lock is taken inside MediaDotCfgStore; taking it here too would deadlock, as std::mutex is
  // not recursive.
  MediaDotCfgStore(&defaults);
}

CRTCStatistcs::CRTCStatistcs(void* owner, uint32_t flag, RtcStatisticsTimerFunc first,
                             RtcStatisticsTimerFunc second)
    : m_pOwner(owner), m_pfnTimerCallback(flag == 0 ? first : second) {
  MEDIA_DOT_CFG config;
  MediaDotCfgLoad(&config);
  m_uiMediaDotFrequency = config.uiMediaDotFrequency;
  m_uiQosDotFrequency = config.uiQosDotFrequency;
  m_uiCapability = config.uiCapability;
}

CRTCStatistcs::~CRTCStatistcs() {
  MEDIA_LOG(kLogInfo, "~CRTCStatistcs");
  // An owner that forgot to stop would leave the timer firing into freed
  // memory: stop it here rather than trust every path.
  Stop();
}

void CRTCStatistcs::TimerCallback(void* user) {
  CRTCStatistcs* self = static_cast<CRTCStatistcs*>(user);
  if (self != nullptr && self->m_pfnTimerCallback != nullptr) {
    self->m_pfnTimerCallback(self);
  }
}

void CRTCStatistcs::Start() {
  MEDIA_LOG(kLogInfo, "statistics start entered!");
  if (m_pTimer != nullptr) {
    return;
  }
  m_pTimer = QARN_CreateRelTimer(TimerCallback, QARN_RELTIMER_PERIODIC, "Start");
  if (m_pTimer == nullptr) {
    MEDIA_LOG(kLogError, "QARN_CreateRelTimer failed!");
    return;
  }
  MEDIA_LOG(kLogInfo, "create inspect timer successfully! timer:%u, callback:%u",
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pTimer) & 0xFFFF),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pfnTimerCallback) & 0xFFFF));
  // A timer that could not be armed stays in m_pTimer, and a further Start returns at once until
  // Stop has freed it.
  if (QARN_StartRelTimer(m_pTimer, kInspectPeriodMs, this) != 0) {
    MEDIA_LOG(kLogError, "QARN_StartRelTimer failed!");
  }
}

void CRTCStatistcs::Stop() {
  if (m_pTimer == nullptr) {
    return;
  }
  MEDIA_LOG(kLogInfo, "shutting down inspect timer!");
  // A timer that was created but never armed cannot be stopped; freeing it
  // is what matters then.
  const int32_t stopRet = QARN_IsRelTimerRunning(m_pTimer) != 0 ? QARN_StopRelTimer(m_pTimer) : 0;
  // After a failed stop the timer may still be running, so it is not freed; the pointer is kept
  // and a later Stop can try again.
  if (stopRet != 0) {
    MEDIA_LOG(kLogError, "timer stop failed ret:%d", stopRet);
    return;
  }
  const int32_t freeRet = QARN_FreeRelTimer(m_pTimer);
  if (freeRet != 0) {
    MEDIA_LOG(kLogError, "timer stop failed iRet:%d", freeRet);
    return;
  }
  // Cleared only once the timer is freed, which is what allows Start to create a new one.
  m_pTimer = nullptr;
  MEDIA_LOG(kLogInfo, "inspect timer has been shut down successfully!");
}

void CRTCStatistcs::SetMediaDotParam(const MEDIA_DOT_CFG* config) {
  if (config == nullptr) {
    MEDIA_LOG(kLogError, "param is null!");
    return;
  }
  // Changes this object's copy only, without a lock; the process-wide configuration stays as it
  // is.
  m_uiMediaDotFrequency = config->uiMediaDotFrequency;
  m_uiQosDotFrequency = config->uiQosDotFrequency;
  m_uiCapability = config->uiCapability;
}

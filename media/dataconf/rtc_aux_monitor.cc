#include "media/dataconf/rtc_aux_monitor.h"

#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "media/common/media_log.h"
#include "media/dataconf/rtc_aux_calls.h"
#include "media/dataconf/rtc_aux_manager.h"
#include "platform/config_store/wuj_global_cfg.h"
#include "support/securec/securec.h"

namespace {

// Configuration item of the heartbeat interval (ms).
constexpr uint32_t kItemHeartBeatInterval = 125;
constexpr const char* kHeartBeatTimerName = "AuxStartHeartBeatTimer";
// The restart negotiates room for four decoding entries.
constexpr uint32_t kRejoinDecCodecs = 4;

uint32_t HeartBeatItem() {
  const int32_t value = WujGetGlobalInt32CfgWithDefVal(kItemHeartBeatInterval, 0);
  return value > 0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

CRTCAuxMonitor* CRTCAuxMonitor::GetInstance() {
  // Never destroyed: the timer and watchdog threads may still call in while
  // the process exits.
  static CRTCAuxMonitor* instance = new CRTCAuxMonitor();
  return instance;
}

CRTCAuxMonitor::~CRTCAuxMonitor() {
  MEDIA_LOG(kLogInfo, "Enter");
  QARN_RelTimer* timer = m_heartBeatTimer.exchange(nullptr);
  if (timer != nullptr) {
    (void)Wheel().Free(timer);
  }
  MEDIA_LOG(kLogInfo, "Leave");
}

RelTimerWheel& CRTCAuxMonitor::Wheel() {
  RelTimerWheel* wheel = m_wheel.load();
  return wheel != nullptr ? *wheel : RelTimerWheel::Process();
}

TimeTaken& CRTCAuxMonitor::Watchdog() {
  TimeTaken* watchdog = m_watchdog.load();
  return watchdog != nullptr ? *watchdog : TimeTaken::Instance();
}

int32_t CRTCAuxMonitor::AuxStartHeartBeatTimer() {
  RelTimerWheel& wheel = Wheel();
  QARN_RelTimer* old = m_heartBeatTimer.exchange(nullptr);
  if (old != nullptr) {
    (void)wheel.Free(old);
  }
  QARN_RelTimer* timer = wheel.Create(AuxSendHeartBeatLoop, QARN_RELTIMER_PERIODIC, kHeartBeatTimerName);
  if (timer == nullptr) {
    MEDIA_LOG(kLogError, "timer create error!");
    return -1;
  }
  const uint32_t item = HeartBeatItem();
  const uint32_t interval = item > kAuxHeartBeatMinMs ? item : kAuxHeartBeatMinMs;
  MEDIA_LOG(kLogInfo, "timer interval: %u", interval);
  // Published before it is armed, so a first tick that stops it finds it.
  m_heartBeatTimer.store(timer);
  return wheel.Start(timer, interval, nullptr);
}

int32_t CRTCAuxMonitor::AuxStopHeartBeatTimer() {
  MEDIA_LOG(kLogInfo, "stop heart beat");
  QARN_RelTimer* timer = m_heartBeatTimer.exchange(nullptr);
  if (timer == nullptr) {
    return 0;
  }
  RelTimerWheel& wheel = Wheel();
  (void)wheel.Stop(timer);
  return wheel.Free(timer);
}

bool CRTCAuxMonitor::TimerRunning() { return m_heartBeatTimer.load() != nullptr; }

void CRTCAuxMonitor::AuxSendHeartBeatLoop(void*) {
  CRTCAuxMonitor* monitor = GetInstance();
  const uint64_t handle = CRTCAuxManager::GetInstance()->ConfHandle();
  if (handle == 0) {
    // A restart leaves the conference before it rejoins: the timer must
    // survive that gap, or the rejoined conference would run unwatched.
    if (monitor->m_restartRunning.load()) {
      MEDIA_LOG_FUNC("AuxSendHeartBeatLoop", kLogInfo, "rejoin running. skip heartbeat.");
      return;
    }
    MEDIA_LOG_FUNC("AuxSendHeartBeatLoop", kLogError, "not in dataconf. stop send.");
    (void)monitor->AuxStopHeartBeatTimer();
    return;
  }
  const uint32_t item = HeartBeatItem();
  const uint32_t watch = item > kAuxWatchMinMs ? item : kAuxWatchMinMs;
  MEDIA_LOG_FUNC("AuxSendHeartBeatLoop", kLogInfo, "send heartbeat to aux main thread. interval: %u", watch);
  monitor->Watchdog().AddBlockTask(kAuxWatchdogManager, kAuxMainThreadKey, watch);
  (void)SendHeartBeat(handle);
}

void CRTCAuxMonitor::AuxSendHeartBeat() {
  MEDIA_LOG(kLogInfo, "send heart beat.");
  Watchdog().DelBlockTask(kAuxWatchdogManager, kAuxMainThreadKey);
}

void CRTCAuxMonitor::AuxMainThreadTimeoutNotify(TimeTakenReport* report) {
  if (report == nullptr) {
    MEDIA_LOG(kLogError, "params is null");
    return;
  }
  // The copy goes to the application with the event (C allocator).
  TimeTakenReport* copy = static_cast<TimeTakenReport*>(std::calloc(1, sizeof(TimeTakenReport)));
  if (copy == nullptr) {
    MEDIA_LOG(kLogError, "new failed");
    return;
  }
  std::memcpy(copy, report, offsetof(TimeTakenReport, subEvent));
  const errno_t nameRet = strncpy_s(copy->funcName, sizeof(copy->funcName), report->funcName,
                                    strnlen(report->funcName, sizeof(report->funcName) - 1));
  const errno_t textRet = strncpy_s(copy->subEvent, sizeof(copy->subEvent), report->subEvent,
                                    strnlen(report->subEvent, sizeof(report->subEvent) - 1));
  if (nameRet + textRet != 0) {
    MEDIA_LOG(kLogError, "strcpy_s error: %d", nameRet + textRet);
  }
  MEDIA_LOG(kLogInfo, "blockedCount: %u, blockedNotify: %d, funcname: %s", static_cast<uint32_t>(copy->blockedCount),
            copy->blockedNotify, copy->funcName);
  const int32_t blockedNotify = copy->blockedNotify;
  CRTCAuxManager::GetInstance()->NotifyAuxEvent(kAuxSubCodeMainThreadBlocked, 0, 0, copy,
                                                static_cast<int32_t>(sizeof(TimeTakenReport)));
  if (blockedNotify != 0) {
    (void)GetInstance()->StartReInitAuxThread();
  }
}

bool CRTCAuxMonitor::StartReInitAuxThread() {
  // One restart at a time: a second one would leave and rejoin under the
  // first, with two threads driving the same conference.
  if (m_restartRunning.exchange(true)) {
    MEDIA_LOG(kLogWarning, "restart is running. skip.");
    return false;
  }
  // The previous restart has ended its work (the flag was clear): its
  // thread is gone or about to be.
  JoinRestartThread();
  std::lock_guard<std::mutex> guard(m_restartThreadLock);
  try {
    m_restartThread = std::thread([this] {
      MEDIA_LOG_FUNC("StartReInitAuxThread", kLogInfo, "ReInit Aux. start.");
      void (*proc)() = m_restartProc.load();
      if (proc != nullptr) {
        proc();
      } else {
        RestartAuxProc();
      }
      MEDIA_LOG_FUNC("StartReInitAuxThread", kLogInfo, "ReInit Aux. end.");
      m_restartRunning.store(false);
    });
  } catch (const std::system_error&) {
    MEDIA_LOG(kLogError, "restart thread create failed");
    m_restartRunning.store(false);
    return false;
  }
  return true;
}

void CRTCAuxMonitor::JoinRestartThread() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(m_restartThreadLock);
    thread = std::move(m_restartThread);
  }
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    // The restart's own thread: it ends when this call returns to it.
    thread.detach();
    return;
  }
  if (m_restartRunning.load()) {
    MEDIA_LOG(kLogInfo, "restart is running. wait for its end.");
  }
  thread.join();
}

void CRTCAuxMonitor::RestartAuxProc() {
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  const bool inConf = manager->ConfHandle() != 0;
  const bool inSharing = manager->IsAuxUpStreamOpen();
  const bool hasRecvShare = manager->HasAuxRecvShare();
  MEDIA_LOG(kLogInfo, "isInDataConf: %d, isInSharing: %d, hasRecvShare: %d", inConf ? 1 : 0, inSharing ? 1 : 0,
            hasRecvShare ? 1 : 0);
  if (!inConf) {
    MEDIA_LOG(kLogError, "not in dataconf. return.");
    return;
  }
  if (inSharing) {
    MEDIA_LOG(kLogInfo, "stop share.");
    manager->NotifyAuxEvent(kAuxSubCodeStopShare, 0, 0, nullptr, 0);
    MEDIA_LOG(kLogInfo, "rejoin room.");
    AuxRejoinConf();
    MEDIA_LOG(kLogInfo, "restart share.");
    manager->NotifyAuxEvent(kAuxSubCodeRestartShare, 0, 0, nullptr, 0);
  } else {
    MEDIA_LOG(kLogInfo, "rejoin room.");
    AuxRejoinConf();
  }
  if (hasRecvShare) {
    MEDIA_LOG(kLogInfo, "restart recv share.");
    manager->AuxReOpenDownStream();
  }
}

void CRTCAuxMonitor::AuxRejoinConf() {
  CRTCAuxManager* manager = CRTCAuxManager::GetInstance();
  manager->UnInitSession(0);
  MEDIA_LOG(kLogInfo, "ReInit Aux start.");
  (void)manager->AuxReInit();
  const int32_t joined = manager->AuxJoinConf();
  MEDIA_LOG(kLogInfo, "ReJoin Conf. res: %d", joined);
  AuxNegotiateData negotiate{};
  negotiate.decCodecNum = kRejoinDecCodecs;
  manager->AuxGetNegotiateData(&negotiate);
  manager->AuxInitSession();
}

void CRTCAuxMonitor::UseForTesting(RelTimerWheel* wheel, TimeTaken* watchdog) {
  m_wheel.store(wheel);
  m_watchdog.store(watchdog);
}

void CRTCAuxMonitor::SetRestartProcForTesting(void (*proc)()) { m_restartProc.store(proc); }

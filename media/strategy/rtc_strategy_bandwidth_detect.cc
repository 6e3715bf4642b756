/*
 * Decides from each incoming TMMBR whether probing is worthwhile, and raises the estimate on a
 * periodic timer while it is. UpdateDetectInfo starts or stops the detection; Tick raises the
 * estimate only in the running state, and results leave through Report to the one callback. The
 * channel bandwidth has to be set first: while it is 0, no TMMBR can start the detection and a
 * tick ends it. A flow-control value of 0 in a report means that no probing is going on.
 */
#include "media/strategy/rtc_strategy_bandwidth_detect.h"

#include "media/common/media_log.h"
#include "support/msg/qarn_os.h"
#include "media/common/media_utils.h"

namespace {

// Has static lifetime because the detection keeps only a pointer to its hooks.
const BandwidthDetectHooks kProcessHooks = {
    .createTimer = QARN_CreateRelTimer,
    .startTimer = QARN_StartRelTimer,
    .stopTimer = QARN_StopRelTimer,
    .freeTimer = QARN_FreeRelTimer,
    .clock = nullptr,
};

uint64_t HooksNowMs(const BandwidthDetectHooks* hooks) {
  platform::os::Clock* clock = hooks->clock != nullptr ? hooks->clock : platform::os::Clock::Wall();
  return static_cast<uint64_t>(clock->NowMs());
}

// Each probing step raises the estimate by a fifth.
uint32_t RaiseEstimate(uint32_t tmmbr) { return static_cast<uint32_t>(tmmbr * 1.2); }

}  // namespace

CRTCStrategyBandWidthDetect::CRTCStrategyBandWidthDetect(const BandwidthDetectHooks* hooks)
    : m_hooks(hooks != nullptr ? hooks : &kProcessHooks) {}

CRTCStrategyBandWidthDetect::~CRTCStrategyBandWidthDetect() {
  ReleaseTimer();
  MEDIA_LOG(kLogInfo,
            "[Bandwidth-Detect]~CRTCStrategyBandWidthDetect stop && free detect timer");
}

void CRTCStrategyBandWidthDetect::ReleaseTimer() {
  // The exchange hands the timer to one caller only. A second release, such as the destructor's
  // after StopDetect, gets null and does nothing, so no timer is freed twice.
  QARN_RelTimer* timer = m_pTimer.exchange(nullptr);
  if (timer != nullptr) {
    m_hooks->stopTimer(timer);
    m_hooks->freeTimer(timer);
  }
}

void CRTCStrategyBandWidthDetect::StrategySetBandwidthDetectCb(void* user,
                                                               StrategyBandwidthDetectCb callback) {
  if (callback == nullptr) {
    MEDIA_LOG(kLogError, "pfnCallBack is null");
    return;
  }
  MEDIA_LOG(kLogInfo, "pfnCallBack(%u)", Low16(reinterpret_cast<const void*>(callback)));
  // The user value is stored before the callback because Report reads them in the opposite order:
  // whoever sees the first registered callback also sees its user value.
  m_user = user;
  m_callback = callback;
}

void CRTCStrategyBandWidthDetect::Report(uint32_t bandwidth, uint32_t flowCtrl) {
  // Loaded once, so the null test and the call use the same pointer.
  StrategyBandwidthDetectCb callback = m_callback.load();
  if (callback != nullptr) {
    callback(m_user.load(), bandwidth, flowCtrl);
  }
}

int32_t CRTCStrategyBandWidthDetect::StartDetect() {
  // Paused counts as started too: the call answers success but does not resume. Only ResumeDetect
  // leaves the paused state.
  if (m_enStatus != kDetectStopped) {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Detect has been already started. Current status(%d)",
              static_cast<int32_t>(m_enStatus.load()));
    return kDetectOk;
  }
  QARN_RelTimer* timer = m_pTimer.load();
  if (timer != nullptr) {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Stop detect timer!");
    m_hooks->stopTimer(timer);
  } else {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Create detect timer!");
    timer = m_hooks->createTimer(DetectBandwidthBySendBitrateProcess, QARN_RELTIMER_PERIODIC,
                                 "StartDetect");
    if (timer == nullptr) {
      MEDIA_LOG(kLogError, "[Bandwidth-Detect]Fail to create detect timer!");
      return kDetectErr;
    }
    m_pTimer = timer;
  }
  if (m_hooks->startTimer(timer, kDetectPeriodMs, this) != 0) {
    MEDIA_LOG(kLogError, "[Bandwidth-Detect]start detect timer error!");
    // Dropping a timer that would not start lets the next StartDetect create a fresh one; the
    // status is still stopped.
    ReleaseTimer();
    return kDetectErr;
  }
  // Without a TMMBR so far, the estimate begins at the channel bandwidth. If neither value
  // changes, the first tick finds nothing left to probe and stops the detection.
  if (m_uiCurTmmbr == 0) {
    m_uiCurTmmbr = m_uiChannelBandwidth.load();
    m_uiFlowCtrlBandwidth = m_uiChannelBandwidth.load();
  }
  m_enStatus = kDetectRunning;
  MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Start detect timer! Current status(%d)",
            static_cast<int32_t>(kDetectRunning));
  return kDetectOk;
}

int32_t CRTCStrategyBandWidthDetect::PauseDetect() {
  const uint32_t status = m_enStatus;
  if (status == kDetectStopped) {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Pause detect failed. Current status(%d)",
              static_cast<int32_t>(status));
    return kDetectErr;
  }
  MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Pause detect success. Last status(%d)",
            static_cast<int32_t>(status));
  // The timer keeps its period while paused and Tick returns at once, so resuming needs no timer
  // work.
  m_enStatus = kDetectPaused;
  return kDetectOk;
}

int32_t CRTCStrategyBandWidthDetect::ResumeDetect() {
  const uint32_t status = m_enStatus;
  if (status == kDetectStopped) {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Resume detect failed. Current status(%d)",
              static_cast<int32_t>(status));
    return kDetectErr;
  }
  MEDIA_LOG(kLogInfo,
            "[Bandwidth-Detect]Resume detect success. Last status(%d) m_uiCurTmmbr(%d) "
            "m_uiFlowCtrlBandwidth(%d)",
            static_cast<int32_t>(status), static_cast<int32_t>(m_uiCurTmmbr.load()),
            static_cast<int32_t>(m_uiFlowCtrlBandwidth.load()));
  m_enStatus = kDetectRunning;
  // Updates received while paused were reported with flow control 0; this report hands over the
  // stored value again. Resuming a detection that is already running merely repeats the report.
  Report(m_uiCurTmmbr, m_uiFlowCtrlBandwidth);
  return kDetectOk;
}

void CRTCStrategyBandWidthDetect::StopDetect() {
  // The estimate and the flow-control value survive a stop, and a later start goes on from them
  // unless the estimate is 0.
  ReleaseTimer();
  Report(m_uiCurTmmbr, 0);
  MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Stop detect, m_uiCurTmmbr(%d) m_uiFlowCtrlBandwidth(%d)",
            static_cast<int32_t>(m_uiCurTmmbr.load()),
            static_cast<int32_t>(m_uiFlowCtrlBandwidth.load()));
  m_enStatus = kDetectStopped;
}

void CRTCStrategyBandWidthDetect::UpdateDetectInfo(uint32_t tmmbr) {
  const uint32_t current = m_uiCurTmmbr;
  // Tick reads the direction of the last change from this pair. 800 followed by 500 leaves last
  // 800 and current 500, a fall; 500 followed by 800 is a rise. A repeated value makes both equal
  // and keeps the old update time.
  if (tmmbr != current) {
    m_tmmbrUpdateTime = HooksNowMs(m_hooks);
    m_uiLastTmmbr = current;
  } else {
    m_uiLastTmmbr = tmmbr;
  }
  m_uiCurTmmbr = tmmbr;
  // A lower TMMBR does not pull the flow-control value down.
  if (tmmbr > m_uiFlowCtrlBandwidth) {
    m_uiFlowCtrlBandwidth = tmmbr;
  }
  const uint32_t status = m_enStatus;
  MEDIA_LOG(kLogInfo,
            "[Bandwidth-Detect]Update detect info:m_uiLastTmmbr(%d) m_uiCurTmmbr(%d) "
            "m_uiFlowCtrlBandwidth(%d) m_enStatus(%d)",
            static_cast<int32_t>(m_uiLastTmmbr.load()), static_cast<int32_t>(tmmbr),
            static_cast<int32_t>(m_uiFlowCtrlBandwidth.load()), static_cast<int32_t>(status));
  // While running, the new value is not reported here: it goes out with the StopDetect below or as
  // the base of the next raise.
  if (status != kDetectRunning) {
    Report(tmmbr, 0);
  }
  const uint32_t sendBitrate = m_uiCurSendBitrate;
  // Widened to 64 bits so that tripling a large bit rate cannot wrap.
  const uint64_t threeTimesSend = static_cast<uint64_t>(sendBitrate) * 3;
  // With a channel of 2000 and a TMMBR of 800, sending 200 qualifies (800 < 1000 and 800 > 600),
  // while sending 300 does not (800 < 900). A send rate of 0 never qualifies.
  if (tmmbr < m_uiChannelBandwidth / 2 && sendBitrate != 0 && tmmbr > threeTimesSend) {
    if (status == kDetectStopped) {
      MEDIA_LOG(kLogInfo, "start detect. m_uiCurTmmbr: %u, m_uiCurSendBitrate: %u, "
                "m_uiChannelBandwidth: %u", tmmbr, sendBitrate, m_uiChannelBandwidth.load());
      StartDetect();
    }
    return;
  }
  if (status != kDetectStopped) {
    StopDetect();
  }
}

void CRTCStrategyBandWidthDetect::UpdateStreamSendBitrate(uint32_t bitrate) {
  MEDIA_LOG(kLogInfo, "update stream bitrate: %u", bitrate);
  // Only stored; the next TMMBR or tick acts on it.
  m_uiCurSendBitrate = bitrate;
}

void CRTCStrategyBandWidthDetect::DetectBandwidthBySendBitrateProcess(void* user) {
  if (user == nullptr) {
    MEDIA_LOG(kLogError, "[Bandwidth-Detect]Detect bandwidth failed, pDetect is null!");
    return;
  }
  static_cast<CRTCStrategyBandWidthDetect*>(user)->Tick();
}

void CRTCStrategyBandWidthDetect::Tick() {
  if (m_enStatus != kDetectRunning) {
    return;
  }
  const uint32_t current = m_uiCurTmmbr;
  // Tested before raising, so the last step may pass the limit: with a channel of 2000, 1900
  // becomes 2280 and the following tick stops.
  if (current >= m_uiChannelBandwidth) {
    MEDIA_LOG(kLogInfo,
              "[Bandwidth-Detect]Will stop detect, current flowctrl-bandwith(%d) is not less than "
              "twice channel-bandwidth(%d)",
              static_cast<int32_t>(m_uiFlowCtrlBandwidth.load()),
              static_cast<int32_t>(m_uiChannelBandwidth.load()));
    StopDetect();
    return;
  }
  const uint64_t now = HooksNowMs(m_hooks);
  const uint64_t updateTime = m_tmmbrUpdateTime;
  const uint32_t sendBitrate = m_uiCurSendBitrate;
  const uint32_t last = m_uiLastTmmbr;
  MEDIA_LOG(kLogInfo,
            "[Bandwidth-Detect]. m_uiCurSendBitrate: %u, m_uiCurTmmbr: %u, m_uiLastTmmbr: %u, "
            "m_uiCurTmmbr: %u, m_tmmbrUpdateTime: %llu, curTime: %llu",
            sendBitrate, current, last, current, static_cast<unsigned long long>(updateTime),
            static_cast<unsigned long long>(now));
  // Skips this tick but keeps the timer, so probing goes on once the send rate drops again.
  if (sendBitrate == 0 || static_cast<uint64_t>(sendBitrate) * 3 >= current) {
    return;
  }
  // After a fall the remote side meant it: wait before probing past it.
  if (last >= current && !(updateTime != 0 && now > updateTime + kDetectHoldAfterFallMs)) {
    return;
  }
  // The fraction is cut off: 500 gives 600, then 720, while 333 gives 399.
  const uint32_t raised = RaiseEstimate(current);
  // The last TMMBR stays as it is. If the remote side then repeats its old, lower value,
  // UpdateDetectInfo sees a fall from the raised estimate and the wait begins anew.
  m_uiCurTmmbr = raised;
  if (m_callback.load() != nullptr) {
    MEDIA_LOG(kLogInfo, "[Bandwidth-Detect]Rise detect bandwidth with tmmbr(%d) last tmmbr(%d)",
              static_cast<int32_t>(raised), static_cast<int32_t>(last));
    Report(raised, m_uiFlowCtrlBandwidth);
  }
}

// Upward bandwidth probing of the local video's send side.
//
// When the remote receiver's TMMBR for the local video lies far below the
// negotiated channel bandwidth while the video sends much less than even
// that TMMBR allows, the TMMBR says nothing about the real path. The
// detection then raises its own estimate by 20 percent every 10 s and hands
// it to the send strategy as if a remote TMMBR had arrived, until the
// estimate reaches the channel bandwidth or the conditions stop holding.
// All values are in kbit/s.
//
// Threads: the tick runs on the timer thread; TMMBR updates, send bit rates,
// pause and resume come from the session's threads. The fields are single
// words read and written without a lock (atomics), as the owner expects.
#ifndef MEDIA_STRATEGY_RTC_STRATEGY_BANDWIDTH_DETECT_H
#define MEDIA_STRATEGY_RTC_STRATEGY_BANDWIDTH_DETECT_H

#include <atomic>
#include <cstdint>

#include "support/msg/rel_timer.h"

// Detection states.
constexpr uint32_t kDetectStopped = 0;
constexpr uint32_t kDetectPaused = 1;
constexpr uint32_t kDetectRunning = 2;

constexpr int32_t kDetectOk = 0;
constexpr int32_t kDetectErr = -1;

constexpr uint32_t kDetectPeriodMs = 10000;
// A fall of the TMMBR blocks probing for this long.
constexpr uint64_t kDetectHoldAfterFallMs = 30000;

// (user value, detected bandwidth, flow-control bandwidth; 0 when the
// detection is not probing).
typedef void (*StrategyBandwidthDetectCb)(void* user, uint32_t bandwidth, uint32_t flowCtrl);

// What the detection needs of the timer facility and the wall clock; tests
// replace them to run on virtual time.
struct BandwidthDetectHooks {
  QARN_RelTimer* (*createTimer)(QARN_RelTimerCallback callback, int32_t kind, const char* name);
  int32_t (*startTimer)(QARN_RelTimer* timer, uint32_t delayMs, void* user);
  int32_t (*stopTimer)(QARN_RelTimer* timer);
  int32_t (*freeTimer)(QARN_RelTimer* timer);
  // The date's clock; null: the machine's date (platform::os::Clock::Wall()).
  platform::os::Clock* clock;
};

class CRTCStrategyBandWidthDetect {
 public:
  // `hooks` null: the process timer facility and wall clock. The hooks must
  // outlive the detection.
  explicit CRTCStrategyBandWidthDetect(const BandwidthDetectHooks* hooks = nullptr);
  // Stops and frees the timer in any state.
  ~CRTCStrategyBandWidthDetect();
  CRTCStrategyBandWidthDetect(const CRTCStrategyBandWidthDetect&) = delete;
  CRTCStrategyBandWidthDetect& operator=(const CRTCStrategyBandWidthDetect&) = delete;

  // A null callback changes nothing.
  void StrategySetBandwidthDetectCb(void* user, StrategyBandwidthDetectCb callback);
  void SetChannelBandwidth(uint32_t bandwidth) { m_uiChannelBandwidth = bandwidth; }

  int32_t StartDetect();
  int32_t PauseDetect();
  int32_t ResumeDetect();
  void StopDetect();
  // Every TMMBR received for the local video.
  void UpdateDetectInfo(uint32_t tmmbr);
  void UpdateStreamSendBitrate(uint32_t bitrate);

  // The tick of the 10 s timer; `user` is the detection.
  static void DetectBandwidthBySendBitrateProcess(void* user);

  uint32_t Status() const { return m_enStatus; }
  uint32_t CurTmmbr() const { return m_uiCurTmmbr; }
  uint32_t LastTmmbr() const { return m_uiLastTmmbr; }
  uint32_t FlowCtrlBandwidth() const { return m_uiFlowCtrlBandwidth; }
  bool HasTimer() const { return m_pTimer.load() != nullptr; }

 private:
  void Tick();
  void ReleaseTimer();
  void Report(uint32_t bandwidth, uint32_t flowCtrl);

  const BandwidthDetectHooks* m_hooks;
  std::atomic<QARN_RelTimer*> m_pTimer{nullptr};
  std::atomic<uint32_t> m_uiCurTmmbr{0};
  std::atomic<uint32_t> m_uiLastTmmbr{0};
  std::atomic<uint32_t> m_uiFlowCtrlBandwidth{0};
  std::atomic<uint32_t> m_uiChannelBandwidth{0};
  std::atomic<uint32_t> m_enStatus{kDetectStopped};
  std::atomic<void*> m_user{nullptr};
  std::atomic<StrategyBandwidthDetectCb> m_callback{nullptr};
  std::atomic<uint32_t> m_uiCurSendBitrate{0};
  std::atomic<uint64_t> m_tmmbrUpdateTime{0};
};

#endif  // MEDIA_STRATEGY_RTC_STRATEGY_BANDWIDTH_DETECT_H

// CRTCStatistcs: the common base of the audio, video and auxiliary
// statistics objects, and the process-wide dot configuration.
//
// A statistics object belongs to one media object (its owner). The base keeps
// the three dot parameters (media dot frequency, QoS dot frequency,
// capability word) and a periodic one-second inspect timer whose callback
// only makes the owner post its inspect message, so that the inspection runs
// on the owner's queue thread. Start and Stop are called on that queue
// thread; the timer callback runs on the relative timers' thread.
//
// The dot configuration set with MEDIA_SetMediaDotCfg is kept here; a
// statistics object reads it when it is constructed, later changes reach it
// through its owner's queue.
#ifndef MEDIA_SESSION_RTC_STATISTICS_H
#define MEDIA_SESSION_RTC_STATISTICS_H

#include <atomic>
#include <cstdint>

#include "media/api/rtc_media_api.h"
#include "support/msg/rel_timer.h"

constexpr uint32_t kDefaultMediaDotFrequency = 5;
constexpr uint32_t kDefaultQosDotFrequency = 5;
constexpr uint32_t kDefaultDotCapability = 2;
constexpr uint32_t kMaxDotFrequency = 3600;
constexpr uint32_t kInspectPeriodMs = 1000;

class CRTCStatistcs;
// The inspect timer's callback: gets the statistics object.
typedef void (*RtcStatisticsTimerFunc)(CRTCStatistcs* statistics);

class CRTCStatistcs {
 public:
  // The callback is `first` when `flag` is 0, else `second`.
  CRTCStatistcs(void* owner, uint32_t flag, RtcStatisticsTimerFunc first,
                RtcStatisticsTimerFunc second);
  // The timer must have been stopped.
  ~CRTCStatistcs();
  CRTCStatistcs(const CRTCStatistcs&) = delete;
  CRTCStatistcs& operator=(const CRTCStatistcs&) = delete;

  // Creates and starts the one-second inspect timer; a second start does
  // nothing.
  void Start();
  // Stops and frees the timer; nothing without one.
  void Stop();
  uint32_t IsInspecting() const { return m_uiInspecting.load(); }
  void SetInspecting(uint32_t inspecting) { m_uiInspecting.store(inspecting); }
  // Takes over the record's three values; a null record only logs.
  void SetMediaDotParam(const MEDIA_DOT_CFG* config);

  void* GetOwner() const { return m_pOwner; }
  uint32_t GetMediaDotFrequency() const { return m_uiMediaDotFrequency; }
  uint32_t GetQosDotFrequency() const { return m_uiQosDotFrequency; }
  uint32_t GetCapability() const { return m_uiCapability; }
  bool HasTimer() const { return m_pTimer != nullptr; }

 private:
  static void TimerCallback(void* user);

  void* m_pOwner;
  uint32_t m_uiQosDotFrequency = kDefaultQosDotFrequency;
  QARN_RelTimer* m_pTimer = nullptr;
  RtcStatisticsTimerFunc m_pfnTimerCallback;
  std::atomic<uint32_t> m_uiInspecting{0};
  uint32_t m_uiCapability = kDefaultDotCapability;
  uint32_t m_uiMediaDotFrequency = kDefaultMediaDotFrequency;
};

// The process-wide dot configuration (defaults 5, 5, 2). Any thread.
void MediaDotCfgLoad(MEDIA_DOT_CFG* out);
void MediaDotCfgStore(const MEDIA_DOT_CFG* config);
// Test control: the defaults again.
void MediaDotCfgResetForTesting();

#endif  // MEDIA_SESSION_RTC_STATISTICS_H

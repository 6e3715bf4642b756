// The audio statistics of one media session: once a second, on "rtc_m_a",
// one inspection run gathers the figures of the session's send stream and
// of up to 17 receive streams into a 4,808-byte record, computes per-period
// rates and means from cumulative counters (the previous values kept per
// engine channel), and hands the record to the application as event 5 (every
// media dot period), event 6 (every QoS dot period, also logged) and event 10
// (every second tick).
//
// The run calls the installed gatherer to fill the record with the streams'
// and the engine's cumulative figures. The default gatherer asks the session's
// stream manager for its active streams and their network adaptations' figures
// and the engine for each receive channel's MOS estimate; tests and the
// benchmark may install their own.
#ifndef MEDIA_AUDIO_RTC_AUDIO_STATS_H
#define MEDIA_AUDIO_RTC_AUDIO_STATS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>

#include "media/api/rtc_media_api.h"
#include "media/session/rtc_statistics.h"

class CRTCAudio;
class IRTCAudioStreamMgr;

constexpr uint32_t kAudioStatsMaxDownStreams = MEDIA_AUDIO_STATS_MAX_RECV_STREAMS;

// The record of events 5, 6 and 10 (AUDIO_DOTDATA_STATISTICS, 4,808 bytes)
// and its receive-stream entries (AUDIO_DOWN_STREAM_STATISTICS) are declared
// in the public header, media/api/rtc_media_api.h: the application reads
// their fields by name.

// Fills `record` (zero-filled) with the session's cumulative figures.
typedef void (*RtcAudioStatsGatherFunc)(CRTCAudio* owner, AUDIO_DOTDATA_STATISTICS* record);
// Installs a gatherer (null: the default, which gathers from the streams).
void RtcAudioSetStatsGatherer(RtcAudioStatsGatherFunc gatherer);
// What the default gatherer does with the session's stream manager: the
// send stream and up to 17 receive streams that carried media since the
// previous run, their network adaptations' figures and each receive
// channel's MOS estimate from the engine. "rtc_m_a" only.
void RtcAudioGatherStreamStatistics(IRTCAudioStreamMgr* mgr, AUDIO_DOTDATA_STATISTICS* record);

class CRTCAudioStatistcs : public CRTCStatistcs {
 public:
  explicit CRTCAudioStatistcs(CRTCAudio* owner);
  ~CRTCAudioStatistcs();

  // One inspection run; "rtc_m_a" only. Allocates only on the first sight
  // of an engine channel.
  // The engine's capture and playout figures into the record's first 88 bytes.
  static void GetCaptureAndPlayStat(AUDIO_DOTDATA_STATISTICS* record);
  // The send channel's current codec rate as CodecSampleRate (QoS reports).
  static void GetUpEncodeSampleStatistics(AUDIO_DOTDATA_STATISTICS* record);
  void AudioInspectProcess();
  // The received audio bit rate (kbit/s) of the last logged QoS report. Any
  // thread.
  uint32_t GetTotalBitrate() const { return m_uiTotalBitrate.load(); }

  struct UpSaved {
    uint32_t pktSent, bytesSent, captureCount, vqeDelaySum, preSendDelaySum, encSendCount,
        encSendDelaySum;
    uint32_t maxVqeDelay, maxCaptureInterval, maxPreSendDelay, maxEncSendDelay;
  };
  struct DownSaved {
    uint32_t cumulativeLost, bytesReceived, bufferSampleCount, bufferLengthSum, recvPktCount;
    uint32_t maxBufferLength, maxNetAteDelay, maxJbPktDelay, maxRecvInterval;
  };
  typedef std::map<int32_t, UpSaved> UpMap;
  typedef std::map<int32_t, DownSaved> DownMap;

  // Report steps (exposed for tests).
  static void TrackPeriodMaxima(const AUDIO_DOTDATA_STATISTICS& record, DownMap* down, UpMap* up);
  static void UpdatePeriodRates(AUDIO_DOTDATA_STATISTICS* record, DownMap* down, UpMap* up,
                                uint32_t periodTicks);
  static void SumBitRates(AUDIO_DOTDATA_STATISTICS* record);
  void PrintAudioDotData(const AUDIO_DOTDATA_STATISTICS& record);

 private:
  void EnsureMapEntries(const AUDIO_DOTDATA_STATISTICS& record);
  void RaiseReport(uint32_t eventId, AUDIO_DOTDATA_STATISTICS* record);

  uint32_t m_uiQosTick = 1;
  uint32_t m_uiUiTick = 1;
  uint32_t m_uiCapPlayTick = 1;
  UpMap m_qosUp;
  UpMap m_uiUp;
  DownMap m_qosDown;
  DownMap m_uiDown;
  std::atomic<uint32_t> m_uiTotalBitrate{0};
  // Two records per run, kept with the object so a run does not put 9.6 kB
  // on the queue thread's stack.
  AUDIO_DOTDATA_STATISTICS m_qosRecord;
  AUDIO_DOTDATA_STATISTICS m_uiRecord;
};

// The inspect timer's callback: posts the owner's inspect message.
void AudioInspectTimerFunc(CRTCStatistcs* statistics);

// Test control: the process-wide dot-log call counter back to 0.
void RtcAudioStatsResetForTesting();

#endif  // MEDIA_AUDIO_RTC_AUDIO_STATS_H

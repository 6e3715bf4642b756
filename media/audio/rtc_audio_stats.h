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

#include "media/session/rtc_statistics.h"

class CRTCAudio;
class IRTCAudioStreamMgr;

constexpr uint32_t kAudioStatsMaxDownStreams = 17;

// One receive stream's figures (256 bytes).
struct AUDIO_DOWN_STREAM_STATISTICS {
  uint32_t Ssrc;
  uint8_t aucPad0[4];
  uint64_t streamUuid;
  uint32_t DstRcvVEL;
  int32_t DstRcvNEL;
  int32_t RcvSpeech[5];
  int32_t RcvNoise[5];
  uint32_t DstAudioBitRate;
  uint32_t RTT;
  uint32_t Jitter;
  uint32_t DstBytesReceived;
  uint32_t SampleRate;
  uint32_t Channels;
  uint32_t CodecType;
  uint32_t PktRecd;
  uint32_t CumulativeLost;
  uint32_t PktLoss;
  uint32_t MaxContLostPkts;
  float Mos;
  uint32_t SrtpUnpackErrCnt;
  uint32_t RenderErrCnt;
  uint32_t BufferLength;
  uint32_t BufferMaxLength;
  uint32_t BufferLengthSum;
  uint32_t BufferSampleCount;
  uint32_t BufferMeanLength;
  uint32_t NetAteMaxDelay;
  uint32_t NetAteCurDelay;
  uint32_t JbPktMaxNumDelay;
  uint32_t JbPktCurNumDelay;
  uint32_t PktRecvMaxInterval;
  uint32_t PktRecvMeanInterval;
  uint32_t RecPktCnt;
  int32_t ChannelId;
  uint32_t Activity;
  uint32_t DstIncBytes;
  uint32_t RecvRednRate;
  uint32_t EngineFigures[7];
  uint16_t EngineFigure16;
  uint16_t ParseErrors;
  uint32_t BurstLostPkts;
  uint32_t Bursts;
  uint32_t BurstDensity;
  uint8_t EngineByte;
  uint8_t NetLoss;
  uint8_t DstAudioRealLostRate;
  uint8_t MeanRtpLoss;
  uint32_t FreezeTime;
  uint32_t FreezeLossTime;
  uint32_t FreezeLongLossTime;
  uint32_t PlayTotalTime;
  float DownAfterDecod;
  uint8_t aucPad1[4];
};
static_assert(sizeof(AUDIO_DOWN_STREAM_STATISTICS) == 256, "a receive-stream entry is 256 bytes");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DstAudioBitRate) == 64, "DstAudioBitRate at 64");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, ChannelId) == 168, "ChannelId at 168");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, ParseErrors) == 214, "parse errors at 214");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DstAudioRealLostRate) == 230, "loss at 230");
static_assert(offsetof(AUDIO_DOWN_STREAM_STATISTICS, DownAfterDecod) == 248, "DownAfterDecod at 248");

// The record of events 5, 6 and 10 (4,808 bytes, little-endian).
struct AUDIO_DOTDATA_STATISTICS {
  uint8_t AUDIO_CAP_PLAY_STATISTICS[88];
  uint32_t SrcCapVEL;
  int32_t SrcCapNEL;
  float SrcMicVolumeScale;
  uint8_t MicVolume;
  uint8_t aucPad0[3];
  uint32_t MicRecoderErrNum;
  int32_t MicSpeech[5];
  int32_t MicNoise[5];
  uint32_t DstDownVEL;
  int32_t DstDownNEL;
  uint8_t SpeakerVolume;
  uint8_t aucPad1[3];
  float SpeakerVolumeScale;
  uint32_t SpeakerPlayErrNum;
  int32_t DownSpeech[5];
  int32_t DownNoise[5];
  uint32_t UpBitRateTotal;
  uint32_t ECount;
  uint32_t Ssrc;
  uint8_t aucPad2[4];
  uint64_t streamUuid;
  float SrcChanInputVolumeSacle;
  uint32_t SrcSndVEL;
  int32_t SrcSndNEL;
  int32_t SendSpeech[5];
  int32_t SendNoise[5];
  uint32_t SrcAudioBitRate;
  uint32_t RTT;
  uint32_t Jitter;
  uint32_t SrcAudioBytesCount;
  uint8_t SrcLossFormRtcp;
  uint8_t aucPad3[3];
  uint32_t SampleRate;
  uint32_t CodecSampleRate;
  uint32_t Channels;
  uint32_t CodecType;
  uint32_t PktSnd;
  uint32_t PktRate;
  uint16_t RednRate;
  uint8_t aucPad4[2];
  int32_t ChannelId;
  uint32_t Activity;
  uint32_t SrcIncBytes;
  uint8_t aucZero[8];
  uint8_t aucPad5[8];
  uint32_t UpCaptureCnt;
  uint32_t UpVqeMaxDelay;
  uint32_t UpVqeMeanDelay;
  uint32_t UpVqeDelaySum;
  uint32_t UpCaptureMaxInterval;
  uint32_t UpCaptureMeanInterval;
  uint32_t PreSendMaxDelay;
  uint32_t PreSendDelaySum;
  uint32_t PreSendMeanDelay;
  uint32_t UpEncSendPktCnt;
  uint32_t UpEncSendMaxDelay;
  uint32_t UpEncSendDelaySum;
  uint32_t UpEncSendMeanDelay;
  float UpMosBeforeVqe;
  float UpMosAfterVqe;
  uint32_t UpCaptureMaxJitter;
  uint32_t UpCaptureMeanJitter;
  uint8_t aucPad6[4];
  uint32_t Capability;
  uint8_t aucPad7[4];
  uint32_t DownBitRateTotal;
  uint32_t DownCount;
  AUDIO_DOWN_STREAM_STATISTICS Down[kAudioStatsMaxDownStreams];
  uint32_t Capability2;
  uint8_t aucPad8[4];
};
static_assert(sizeof(AUDIO_DOTDATA_STATISTICS) == 4808, "the statistics record is 4,808 bytes");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SrcCapVEL) == 88, "SrcCapVEL at 88");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SpeakerVolume) == 156, "SpeakerVolume at 156");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpBitRateTotal) == 208, "up total at 208");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, streamUuid) == 224, "streamUuid at 224");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SrcAudioBitRate) == 284, "SrcAudioBitRate at 284");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, SampleRate) == 304, "SampleRate at 304");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, ChannelId) == 332, "ChannelId at 332");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpCaptureCnt) == 360, "UpCaptureCnt at 360");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, UpCaptureMeanJitter) == 424, "jitter at 424");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Capability) == 432, "capability at 432");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, DownBitRateTotal) == 440, "down total at 440");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Down) == 448, "entries at 448");
static_assert(offsetof(AUDIO_DOTDATA_STATISTICS, Capability2) == 4800, "capability again at 4800");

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

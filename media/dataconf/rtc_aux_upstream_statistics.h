// What the data side's up streams report about what they send:
// - UpStreamChrStatistics, the application's record of one up stream, filled
//   from the encoder's statistics and the network-layer stream's statistics
//   (FillUpStreamChrStatistics; ReadUpStreamChrStatistics reads both sources
//   the way the streams must: each under its own lock, never both held);
// - CRTCAuxUpStreamQos, the aux up stream's one-second QoS loop: it keeps
//   sums and maxima of the latest records, answers the aux session's QoS
//   query (GetEncoderQosInfo) and every g_qosEncDotInterval seconds reports
//   one tracking line to the application (aux event sub-code 5, 24001).
//
// The aux up stream owns one CRTCAuxUpStreamQos and is its statistics
// source; the loop runs on the process timer thread ("Timer_DoThreadFunc"),
// or is driven directly (OnQosTick) by tests. The QoS state is written by
// the tick and by Clear and read by GetEncoderQosInfo on the session's
// thread; the summary fields are atomics so those reads never tear.
#ifndef MEDIA_DATACONF_RTC_AUX_UPSTREAM_STATISTICS_H
#define MEDIA_DATACONF_RTC_AUX_UPSTREAM_STATISTICS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/common/media_lock.h"
#include "media/dataconf/rtc_data_aux_encoder.h"
#include "media/dataconf/rtc_data_aux_trox_upstream.h"
#include "support/msg/rel_timer.h"
#include "transport/lumora/lmr_interfaces.h"

// The application's statistics record of one up stream (392 bytes; the byte
// positions are the application's). Fields this side never writes keep what
// the caller put there. Names after the source: enc = the encoder's
// statistics record, net = the network stream's, with the source's byte
// offset.
struct UpStreamChrStatistics {
  uint32_t ssrc;                 // 0
  uint32_t reserved4;
  uint32_t pictureSize[2];       // 8: width, height
  uint32_t uiActualImageWidth;   // 16
  uint32_t uiActualImageHeight;  // 20
  uint32_t uiEncFrameRate;       // 24
  uint32_t net160;               // 28
  uint32_t redRate[3];           // 32: net 48, 52, 56
  uint8_t enc40[16];             // 44
  uint8_t enc56[8];              // 60
  uint32_t enc64;                // 68
  uint32_t net164;               // 72
  uint32_t net64Low;             // 76
  uint8_t reserved80[8];
  uint8_t enc68[8];              // 88
  uint8_t reserved96[16];
  uint64_t enc80;                // 112
  uint64_t net72;                // 120
  uint64_t enc88;                // 128
  uint64_t net40;                // 136
  uint64_t totalSentPackets;     // 144
  uint8_t reserved152[24];
  uint8_t enc96[16];             // 176
  uint8_t reserved192[8];
  uint8_t enc112[16];            // 200
  uint32_t reserved216;
  uint32_t net80[2];             // 220
  uint16_t net168Low;            // 228
  uint16_t reserved230;
  uint64_t net92;                // 232
  uint64_t net88;                // 240
  uint32_t enc128[2];            // 248
  uint8_t reserved256[8];
  uint16_t usPktLoss;            // 264
  uint16_t reserved266;
  uint32_t net4[2];              // 268
  uint32_t uiJitter;             // 276
  uint32_t uiRtt;                // 280
  uint32_t reserved284;
  uint32_t enc28;                // 288
  uint32_t enc36;                // 292
  uint32_t packetRate;           // 296
  uint32_t uiSendBitRate;        // 300
  uint16_t redRateLow[3];        // 304
  uint16_t reserved310;
  uint32_t codecType;            // 312: enc 152
  uint32_t encoderMode;          // 316: enc 156
  uint32_t enc136;               // 320
  uint32_t net100;               // 324
  uint32_t net96;                // 328
  uint8_t net104[16];            // 332
  uint8_t net120[16];            // 348
  uint8_t net136[16];            // 364
  uint8_t net152[8];             // 380
  uint32_t reserved388;
};
static_assert(sizeof(UpStreamChrStatistics) == 392, "UpStreamChrStatistics is 392 bytes");
static_assert(offsetof(UpStreamChrStatistics, pictureSize) == 8, "picture size at 8");
static_assert(offsetof(UpStreamChrStatistics, uiEncFrameRate) == 24, "frame rate at 24");
static_assert(offsetof(UpStreamChrStatistics, net160) == 28, "byte 28");
static_assert(offsetof(UpStreamChrStatistics, enc40) == 44, "byte 44");
static_assert(offsetof(UpStreamChrStatistics, net64Low) == 76, "byte 76");
static_assert(offsetof(UpStreamChrStatistics, enc68) == 88, "byte 88");
static_assert(offsetof(UpStreamChrStatistics, enc80) == 112, "byte 112");
static_assert(offsetof(UpStreamChrStatistics, totalSentPackets) == 144, "byte 144");
static_assert(offsetof(UpStreamChrStatistics, enc96) == 176, "byte 176");
static_assert(offsetof(UpStreamChrStatistics, enc112) == 200, "byte 200");
static_assert(offsetof(UpStreamChrStatistics, net80) == 220, "byte 220");
static_assert(offsetof(UpStreamChrStatistics, net168Low) == 228, "byte 228");
static_assert(offsetof(UpStreamChrStatistics, net92) == 232, "byte 232");
static_assert(offsetof(UpStreamChrStatistics, enc128) == 248, "byte 248");
static_assert(offsetof(UpStreamChrStatistics, usPktLoss) == 264, "usPktLoss at 264");
static_assert(offsetof(UpStreamChrStatistics, net4) == 268, "byte 268");
static_assert(offsetof(UpStreamChrStatistics, uiJitter) == 276, "uiJitter at 276");
static_assert(offsetof(UpStreamChrStatistics, uiRtt) == 280, "uiRtt at 280");
static_assert(offsetof(UpStreamChrStatistics, enc28) == 288, "byte 288");
static_assert(offsetof(UpStreamChrStatistics, uiSendBitRate) == 300, "uiSendBitRate at 300");
static_assert(offsetof(UpStreamChrStatistics, redRateLow) == 304, "byte 304");
static_assert(offsetof(UpStreamChrStatistics, codecType) == 312, "byte 312");
static_assert(offsetof(UpStreamChrStatistics, enc136) == 320, "byte 320");
static_assert(offsetof(UpStreamChrStatistics, net100) == 324, "byte 324");
static_assert(offsetof(UpStreamChrStatistics, net104) == 332, "byte 332");
static_assert(offsetof(UpStreamChrStatistics, net152) == 380, "byte 380");

// One entry of the aux session's QoS answer.
struct AuxCodecQosInfo {
  uint64_t userNo;
  uint32_t isDecoder;
  uint32_t width;
  uint32_t height;
  uint32_t frameRate;
  uint64_t bitrate;
  uint32_t codecType;  // 3 H.264, 4 H.265, 5 the third coding
  uint32_t valid;      // 1 for a filled entry
  float pktLoss;
  uint32_t rtt;
  uint32_t jitter;
};
static_assert(sizeof(AuxCodecQosInfo) == 56, "AuxCodecQosInfo is 56 bytes");

// Seconds of the aux up stream's QoS loop per tracking line; 0 never reports.
extern std::atomic<uint32_t> g_qosEncDotInterval;
constexpr uint32_t kQosEncDotIntervalDefault = 5;
// Aux event of a tracking line: sub-code and event number.
constexpr int32_t kAuxTrackSubCode = 5;
constexpr int32_t kAuxEventEncDotData = 24001;
// Columns of one tracking line.
constexpr uint32_t kAuxEncDotColumns = 78;
constexpr uint32_t kAuxQosTimerMs = 1000;

// Copies the two sources into `record` by the application's positions.
void FillUpStreamChrStatistics(const OXE_V_ENC_STATISTICS& encoder, const Lumora::LmrUpStreamStatistics& network,
                               UpStreamChrStatistics* record);
// The record's main figures as two lines of "qel_io".
void LogUpStreamChrStatistics(const UpStreamChrStatistics& record);
// Reads the encoder statistics under `encoderLock` and the glue's under
// `upStreamLock` (the pointers are read under their locks), then fills and
// logs the record. False, with the record untouched, when either is missing.
bool ReadUpStreamChrStatistics(CRTCMutex* encoderLock, CRTCDataConfEncoder* const* encoder,
                               CRTCMutex* upStreamLock, CRTCDataConfTroxUpStream* const* glue,
                               UpStreamChrStatistics* record);

// Where the QoS loop reads one second's record (the aux up stream).
class IAuxUpStreamStatisticsSource {
 public:
  virtual ~IAuxUpStreamStatisticsSource() = default;
  // Fills `record` (zeroed by the caller); leaves it when a source is missing.
  virtual void GetStreamChrStatistics(UpStreamChrStatistics* record) = 0;
  // The network stream id the tracking line names.
  virtual uint32_t GetQosStreamId() = 0;
};

class CRTCAuxUpStreamQos {
 public:
  // `source` (not owned) outlives this object.
  explicit CRTCAuxUpStreamQos(IAuxUpStreamStatisticsSource* source);
  // Stops the timer.
  ~CRTCAuxUpStreamQos();
  CRTCAuxUpStreamQos(const CRTCAuxUpStreamQos&) = delete;
  CRTCAuxUpStreamQos& operator=(const CRTCAuxUpStreamQos&) = delete;

  // Process-wide seconds per tracking line.
  static void SetDotFeq(uint32_t seconds);

  // Arms the one-second periodic timer (re-arms a running one). 0 or -1.
  int32_t StartQosTimer();
  void StopQosTimer();
  // The timer's callback; `pData` is this object.
  static void GetEncoderQosInfoLoop(void* pData);
  // One QoS second: read, sum, keep maxima, and report a line when due.
  void OnQosTick();

  // The latest figures as one QoS entry; `statisticEncodeType` is the aux
  // manager's (0..3). A null `info` does nothing.
  void GetEncoderQosInfo(AuxCodecQosInfo* info, uint32_t statisticEncodeType) const;
  // Forgets everything but the last total of sent packets (stream close).
  void Clear();

  // Test control: the timer facility to use (null: the process's).
  void SetTimerWheelForTesting(RelTimerWheel* wheel) { m_wheel = wheel; }
  uint32_t Tick() const { return m_tick; }
  float SumPktLoss() const { return m_sumPktLoss; }
  uint32_t SumJitter() const { return m_sumJitter; }
  uint32_t SumRtt() const { return m_sumRtt; }
  // The tracking line's text as it would be reported now, without brackets.
  std::string BuildTrackLine() const;

 private:
  void CopyRecord(const UpStreamChrStatistics& record);
  void ReportTrackLine();

  IAuxUpStreamStatisticsSource* const m_source;
  RelTimerWheel* m_wheel = nullptr;
  CRTCMutex m_timerLock;
  QARN_RelTimer* m_qosTimer = nullptr;
  // Ticks run on the timer thread only; this keeps a test-driven tick and a
  // timer tick from interleaving.
  CRTCMutex m_tickLock;

  // The tracking record: the latest record's words, by position.
  UpStreamChrStatistics m_track{};
  // The summary the session reads (GetEncoderQosInfo).
  std::atomic<uint32_t> m_width{0};
  std::atomic<uint32_t> m_height{0};
  std::atomic<uint32_t> m_frameRate{0};
  std::atomic<uint32_t> m_bitRate{0};
  std::atomic<float> m_maxPktLoss{0};
  std::atomic<uint32_t> m_maxJitter{0};
  std::atomic<uint32_t> m_maxRtt{0};
  // Summary fields only the tick writes and the line reads.
  float m_redRate[3] = {};
  uint32_t m_codec = 0;
  float m_avgPktLoss = 0;
  uint32_t m_avgJitter = 0;
  uint32_t m_avgRtt = 0;
  uint64_t m_avgPackets = 0;
  uint32_t m_encMode = 0;
  // Running state since the last line.
  uint32_t m_tick = 0;
  float m_sumPktLoss = 0;
  uint32_t m_sumJitter = 0;
  uint32_t m_sumRtt = 0;
  float m_runMaxPktLoss = 0;
  uint32_t m_runMaxJitter = 0;
  uint32_t m_runMaxRtt = 0;
  uint64_t m_lastTotalPacketNum = 0;
};

#endif  // MEDIA_DATACONF_RTC_AUX_UPSTREAM_STATISTICS_H

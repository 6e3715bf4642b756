// What the data side's receive streams report about what they receive:
// - DownStreamChrStatistics, the application's 528-byte record, filled by
//   byte position from the decoder channel's statistics and the network
//   down stream's statistics (FillDownStreamChrStatistics);
// - the aux down stream's QoS loop (CRTCAuxDownStream, its QoS members):
//   one record a second, sums and maxima for the application's QoS query,
//   and every g_qosDecDotInterval seconds one tracking line to the
//   application as aux event 24002.
#ifndef MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_STATISTICS_H
#define MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_STATISTICS_H

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "transport/lumora/lmr_interfaces.h"
#include "video_engine/engine/oxe_video_records.h"

// The application's record: byte positions are its interface, so the record
// is kept as bytes with named positions.
constexpr size_t kDownStreamChrStatisticsSize = 528;
struct DownStreamChrStatistics {
  uint8_t bytes[kDownStreamChrStatisticsSize];

  template <typename T>
  T At(size_t at) const {
    T value{};
    std::memcpy(&value, bytes + at, sizeof(T));
    return value;
  }
  template <typename T>
  void Put(size_t at, T value) {
    std::memcpy(bytes + at, &value, sizeof(T));
  }
};

// Named positions of the record.
enum DownStreamChrField : size_t {
  kDscSsrc = 0,
  kDscJitter = 8,
  kDscRtt = 12,
  kDscActualWidth = 24,
  kDscActualHeight = 28,
  kDscLittleFreezeCnt = 176,
  kDscMiddleFreezeCnt = 184,
  kDscLongFreezeCnt = 192,
  kDscLittleFreezeTime = 200,
  kDscMiddleFreezeTime = 208,
  kDscLongFreezeTime = 216,
  kDscDecFrameRate = 272,   // u16
  kDscLostRateLow = 274,    // u16
  kDscBitRate = 276,
  kDscPktLoss = 312,        // u16
  kDscCodec = 320,
  kDscRefErrorInvalidPoc = 496,
  kDscRefErrorAnalyFail = 512,
  kDscJbFullCount = 516,
};

// Seconds of the aux down streams' QoS loop per tracking line; 0 never
// reports.
extern std::atomic<uint32_t> g_qosDecDotInterval;
constexpr uint32_t kQosDecDotIntervalDefault = 5;
constexpr int32_t kAuxEventDecDotData = 24002;
constexpr uint32_t kAuxDecDotColumns = 85;

// Copies the two sources into `record` by the application's positions; the
// other bytes keep what the caller put there (ssrc is never written).
void FillDownStreamChrStatistics(const OxeDecChrStatistics& decoder, const Lumora::LmrDownStreamStatistics& network,
                                 DownStreamChrStatistics* record);
// The record's main figures as three lines of "qel_io".
void LogDownStreamChrStatistics(const DownStreamChrStatistics& record);
// The QoS codec type (3 H.264, 4 H.265, 5 the third coding) of a share of
// `shareType` whose sender reported `troxCodec` (0 before any report).
uint32_t AuxDecoderQosCodecType(uint32_t shareType, uint32_t troxCodec);

// The aux down stream's QoS state between ticks.
struct AuxDownStreamQosState {
  DownStreamChrStatistics track{};  // the latest record
  std::atomic<uint32_t> maxJitter{0};
  std::atomic<uint32_t> maxRtt{0};
  std::atomic<float> maxPktLoss{0};
  std::atomic<uint32_t> width{0};
  std::atomic<uint32_t> height{0};
  std::atomic<float> decFrameRate{0};
  std::atomic<uint32_t> bitRate{0};
  uint32_t codec = 0;
  float avgPktLoss = 0;
  uint32_t avgJitter = 0;
  uint32_t avgRtt = 0;
  uint64_t avgPackets = 0;
  uint32_t tick = 0;
  float sumPktLoss = 0;
  uint32_t sumJitter = 0;
  uint32_t sumRtt = 0;
  bool maximaRestart = true;
  uint64_t lastTotalPacketNum = 0;

  // One second's record into the state: true when a tracking line is due.
  bool Add(const DownStreamChrStatistics& record, uint32_t interval);
  // Zeroes everything but lastTotalPacketNum.
  void Clear();
  // The tracking line's text without brackets.
  std::string BuildTrackLine(uint64_t userStreamId) const;
};

#endif  // MEDIA_DATACONF_RTC_AUX_DOWNSTREAM_STATISTICS_H

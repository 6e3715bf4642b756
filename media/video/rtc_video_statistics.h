// CRTCVideoStatistcs: the once-a-second statistics of a video object or of an
// aux (screen-share) object, and the 17,760-byte report record they hand to
// the application.
//
// The base (CRTCStatistcs) owns the one-second inspect timer; its callback
// only posts the owner's inspect message, so every inspection runs on the
// owner's queue thread "rtc_m_v". An inspection takes a snapshot of the
// owner's streams (capture, local and remote renders, up streams, receive
// tracks) through an RtcVideoStatsSource, folds it into two period
// accumulators (the QoS dot period and the short UI period), and at the end
// of each period sends a report through the owner's event callback:
//
//   report            video event  aux event  period
//   periodic snapshot 1032         1505       media dot frequency
//   dot data          1003         1500       QoS dot frequency
//   UI statistics     1009         1504       UI period (2)
//
// The record is little-endian with fixed positions (RtcStatsRecord below).
// Counters, accumulators and previous values survive Stop and Start.
//
// Threads: VideoInspectProcess / DataInspectProcess on "rtc_m_v" only; the
// setters from that thread or the strategy (plain words, read once per
// inspection).
#ifndef MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H
#define MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H

#include <atomic>
#include <cstdint>
#include <cstring>

#include "media/api/rtc_media_api.h"
#include "media/session/rtc_statistcs.h"

// ---- record geometry ----
constexpr uint32_t kRtcStatsRecordSize = 17760;
constexpr uint32_t kRtcStatsMaxEncEntries = 5;
constexpr uint32_t kRtcStatsMaxDecEntries = 26;
constexpr uint32_t kRtcStatsEncEntrySize = 384;
constexpr uint32_t kRtcStatsDecEntrySize = 520;
constexpr uint32_t kRtcStatsRenderEntrySize = 80;
constexpr uint32_t kRtcStatsRecvConnSize = 64;
constexpr uint32_t kRtcStatsSendConnSize = 40;
constexpr uint32_t kRtcStatsUiPeriod = 2;

// Header positions.
namespace rtc_stats_pos {
constexpr uint32_t kRecvConn = 0;
constexpr uint32_t kSendConn = 64;
constexpr uint32_t kCapSetWidth = 108;
constexpr uint32_t kCapSetHeight = 112;
constexpr uint32_t kCapSetFps = 116;
constexpr uint32_t kCapOutWidth = 120;
constexpr uint32_t kCapOutHeight = 124;
constexpr uint32_t kCapOutFps = 128;  // u64
constexpr uint32_t kCapOvertime = 136;  // u64
constexpr uint32_t kCapDerivedRate = 144;  // f32
constexpr uint32_t kCapExtra1 = 148;
constexpr uint32_t kCapExtra2 = 152;
constexpr uint32_t kLocalRenderFps = 156;
constexpr uint32_t kLocalRenderTime = 160;  // f32
constexpr uint32_t kCapFpsBeforePre = 164;
constexpr uint32_t kCapFpsAfterPre = 168;
constexpr uint32_t kSendRate = 176;
constexpr uint32_t kSendRate2 = 180;
constexpr uint32_t kUpStreamBandwidth = 184;
constexpr uint32_t kEncBitrateSum = 188;
constexpr uint32_t kEncCount = 192;
constexpr uint32_t kEncEntries = 200;
constexpr uint32_t kCap1 = 2120;
constexpr uint32_t kDataTmmbr = 2128;
constexpr uint32_t kDownTmmbr = 2132;
constexpr uint32_t kDownTmmbr2 = 2136;
constexpr uint32_t kDecBitrateSum = 2140;
constexpr uint32_t kDecCount = 2144;
constexpr uint32_t kDecEntries = 2152;
constexpr uint32_t kCap2 = 15672;
constexpr uint32_t kRenderEntries = 15680;

// Encoder entry positions.
constexpr uint32_t kEncSsrc = 0;
constexpr uint32_t kEncRoc = 4;
constexpr uint32_t kEncWidth = 8;
constexpr uint32_t kEncHeight = 12;
constexpr uint32_t kEncActWidth = 16;
constexpr uint32_t kEncActHeight = 20;
constexpr uint32_t kEncActFps = 24;
constexpr uint32_t kEncBytesSent = 136;  // u64
constexpr uint32_t kEncMeanLoss = 256;   // u16
constexpr uint32_t kEncMeanRtt = 260;
constexpr uint32_t kEncLoss = 264;  // u16
constexpr uint32_t kEncJitter = 276;
constexpr uint32_t kEncRtt = 280;
constexpr uint32_t kEncFps = 288;
constexpr uint32_t kEncBitrate = 292;
constexpr uint32_t kEncProtocol = 312;
constexpr uint32_t kEncFpsBeforeEncode = 316;
constexpr uint32_t kEncFpsBeforeSend = 320;
constexpr uint32_t kEncFpsAfterSend = 324;

// Decoder entry positions.
constexpr uint32_t kDecSsrc = 0;
constexpr uint32_t kDecRoc = 4;
constexpr uint32_t kDecJitter = 8;
constexpr uint32_t kDecRtt = 12;
constexpr uint32_t kDecWidth = 16;
constexpr uint32_t kDecHeight = 20;
constexpr uint32_t kDecActWidth = 24;
constexpr uint32_t kDecActHeight = 28;
constexpr uint32_t kDecRcvBytes = 96;     // u64
constexpr uint32_t kDecFreezeFirst = 176;  // 6 x u64
constexpr uint32_t kDecFreezeMiddleCnt = 184;
constexpr uint32_t kDecFreezeValues = 6;
constexpr uint32_t kDecFrameRate = 272;  // u16
constexpr uint32_t kDecBitrate = 276;
constexpr uint32_t kDecStartTime = 296;  // u64
constexpr uint32_t kDecBuffered = 304;   // u64
constexpr uint32_t kDecLoss = 312;       // u16
constexpr uint32_t kDecMeanLoss = 314;   // u16
constexpr uint32_t kDecMeanRtt = 316;
constexpr uint32_t kDecProtocol = 320;
constexpr uint32_t kDecFreezeCnt = 324;  // u16
constexpr uint32_t kDecRunTime = 328;
constexpr uint32_t kDecDistTmmbr = 332;
constexpr uint32_t kDecFpsBeforePost = 360;
constexpr uint32_t kDecFpsAfterPost = 364;
constexpr uint32_t kDecVqaScore = 488;     // f32
constexpr uint32_t kDecVqaScoreSum = 492;  // f32

// Remote render entry positions.
constexpr uint32_t kRenderFps = 0;
constexpr uint32_t kRenderTime = 4;  // f32
}  // namespace rtc_stats_pos

// Event ids of the three reports.
constexpr uint32_t kRtcEventVideoPeriodic = 1032;
constexpr uint32_t kRtcEventVideoDotData = 1003;
constexpr uint32_t kRtcEventVideoUiStats = 1009;
constexpr uint32_t kRtcEventDataPeriodic = 1505;
constexpr uint32_t kRtcEventDataDotData = 1500;
constexpr uint32_t kRtcEventDataUiStats = 1504;

// Inspections of a period whose decoded frame rate is this or less count as
// frozen.
constexpr uint32_t kRtcStatsLowFrameRate = 4;

// Answers of the source's per-slot reads.
enum RtcStatsSlot : int32_t {
  kRtcStatsSlotFilled = 0,
  kRtcStatsSlotEmpty = 1,   // nothing in the slot: skipped quietly
  kRtcStatsSlotFailed = -1  // a stream without statistics: logged, skipped
};

// One report record: bytes at fixed little-endian positions.
class RtcStatsRecord {
 public:
  RtcStatsRecord() { Clear(); }
  void Clear() { memset(m_bytes, 0, sizeof(m_bytes)); }
  uint8_t* Data() { return m_bytes; }
  const uint8_t* Data() const { return m_bytes; }

  uint16_t U16(uint32_t at) const { return Read<uint16_t>(at); }
  uint32_t U32(uint32_t at) const { return Read<uint32_t>(at); }
  uint64_t U64(uint32_t at) const { return Read<uint64_t>(at); }
  float F32(uint32_t at) const { return Read<float>(at); }
  void SetU16(uint32_t at, uint16_t v) { Write(at, v); }
  void SetU32(uint32_t at, uint32_t v) { Write(at, v); }
  void SetU64(uint32_t at, uint64_t v) { Write(at, v); }
  void SetF32(uint32_t at, float v) { Write(at, v); }

  static uint32_t EncAt(uint32_t index) {
    return rtc_stats_pos::kEncEntries + index * kRtcStatsEncEntrySize;
  }
  static uint32_t DecAt(uint32_t index) {
    return rtc_stats_pos::kDecEntries + index * kRtcStatsDecEntrySize;
  }
  static uint32_t RenderAt(uint32_t index) {
    return rtc_stats_pos::kRenderEntries + index * kRtcStatsRenderEntrySize;
  }
  uint32_t EncCount() const { return U32(rtc_stats_pos::kEncCount); }
  uint32_t DecCount() const { return U32(rtc_stats_pos::kDecCount); }

 private:
  template <typename T>
  T Read(uint32_t at) const {
    T v{};
    if (at <= sizeof(m_bytes) - sizeof(T)) {
      memcpy(&v, m_bytes + at, sizeof(T));
    }
    return v;
  }
  template <typename T>
  void Write(uint32_t at, T v) {
    if (at <= sizeof(m_bytes) - sizeof(T)) {
      memcpy(m_bytes + at, &v, sizeof(T));
    }
  }
  uint8_t m_bytes[kRtcStatsRecordSize];
};

// The capture figures of a started camera capture.
struct RtcCaptureFigures {
  uint32_t uiSetWidth;
  uint32_t uiSetHeight;
  uint32_t uiSetFrameRate;
  uint32_t uiOutWidth;
  uint32_t uiOutHeight;
  uint64_t ulOutFrameCount;  // the capture's output counter
  uint64_t ulOvertimeCount;
  uint32_t uiExtra1;
  uint32_t uiExtra2;
  uint32_t uiFrameRateBeforePre;
  uint32_t uiFrameRateAfterPre;
};

// What an inspection reads of its owner. The video and aux objects have
// their own; tests install fakes. Every call runs on the inspecting thread.
class RtcVideoStatsSource {
 public:
  virtual ~RtcVideoStatsSource() = default;
  virtual bool HasEventCallback() = 0;
  // Hands a finished report to the owner's event callback.
  virtual void SendReport(uint32_t eventId, uint8_t* record, uint32_t length) = 0;
  // Milliseconds of the clock that decoder start times are given in.
  virtual uint64_t NowMs() = 0;
  // False when there is no started camera capture; else the engine's
  // result in `ret` (0: `out` filled).
  virtual bool GetCaptureFigures(RtcCaptureFigures* out, int32_t* ret) = 0;
  // 0 with the local render's figures, else non-zero.
  virtual int32_t GetLocalRenderFigures(uint32_t* frameRate, float* renderTime) = 0;
  // Slots of up streams and receive tracks.
  virtual uint32_t UpSlots() = 0;
  virtual uint32_t DownSlots() = 0;
  // Fills a zeroed 384-byte encoder entry from the up stream in `slot`.
  virtual int32_t GetEncoderEntry(uint32_t slot, uint8_t* entry) = 0;
  // True when the track in `slot` has a started decoder.
  virtual bool IsDecoderStarted(uint32_t slot, uint32_t* ssrc, uint64_t* startTimeMs) = 0;
  // Fills a zeroed 520-byte decoder entry; kRtcStatsSlotFailed when the
  // track gives none.
  virtual int32_t GetDecoderEntry(uint32_t slot, uint8_t* entry) = 0;
  // Fills the 80-byte remote render entry of `slot`; 0 or non-zero.
  virtual int32_t GetRemoteRenderEntry(uint32_t slot, uint8_t* entry) = 0;
  // 0 with the connection's record, else non-zero (the block stays zero).
  virtual int32_t GetRecvConnectionStat(uint8_t* out64) = 0;
  virtual int32_t GetSendConnectionStat(uint8_t* out40) = 0;
  // The total send bit rate of a dot report (video object).
  virtual void UpdateSendBitrate(uint32_t bitrate) = 0;
};

class CRTCVideoStatistcs;
void VideoInspectTimerFunc(CRTCStatistcs* statistics);
void DataInspectTimerFunc(CRTCStatistcs* statistics);

class CRTCVideoStatistcs : public CRTCStatistcs {
 public:
  // `ownerKind` 0: the owner is a CRTCVideo; 1: a CRTCAux. The source for
  // the owner is made here; a null owner gives none (nothing is inspected).
  CRTCVideoStatistcs(void* owner, uint32_t ownerKind);
  // Tests: an explicit source (not owned).
  CRTCVideoStatistcs(void* owner, uint32_t ownerKind, RtcVideoStatsSource* source);
  ~CRTCVideoStatistcs();

  // ---- the inspect step ("rtc_m_v") ----
  void VideoInspectProcess();
  void DataInspectProcess();
  // The step of the owner's kind.
  void Inspect() { m_uiOwnerKind == 0 ? VideoInspectProcess() : DataInspectProcess(); }

  // ---- setters (plain stores) ----
  void SetVideoTmmbr(uint32_t value) { m_uiVideoTmmbr.store(value); }
  void SetStreamBandwidth(uint32_t value) { m_uiStreamBandwidth.store(value); }
  void SetUpStreamBandwidth(uint32_t value) { m_uiUpStreamBandwidth.store(value); }
  void SetDataTmmbr(uint32_t value) { m_uiDataTmmbr.store(value); }
  void SetDownStreamTmmbr(uint32_t value) { m_uiDownStreamTmmbr.store(value); }
  void SetBackgroundProcess(uint32_t on) { m_uiBackgroundFlag.store(on); }
  void SetVideoVqa(uint32_t value) { m_uiVideoVqa.store(value); }
  // Copies `count` {SSRC, kbit/s} pairs; more than 26 is refused.
  void SetVideoDistributeTmmbr(const uint32_t* table, uint32_t count);

  uint32_t GetVideoTmmbr() const { return m_uiVideoTmmbr.load(); }
  uint32_t GetStreamBandwidth() const { return m_uiStreamBandwidth.load(); }
  uint32_t GetUpStreamBandwidth() const { return m_uiUpStreamBandwidth.load(); }
  uint32_t GetDataTmmbr() const { return m_uiDataTmmbr.load(); }
  uint32_t GetVideoVqa() const { return m_uiVideoVqa.load(); }
  uint32_t GetDownStreamTmmbr() const { return m_uiDownStreamTmmbr.load(); }
  // The {SSRC, kbit/s} pairs last set ("rtc_m_v"); their count.
  uint32_t GetVideoDistributeTmmbr(const uint32_t** pairs) const {
    *pairs = m_auiDistributeTmmbr;
    return m_uiDistributeCount;
  }
  MEDIA_DOT_CFG GetMediaDotParam() const {
    return MEDIA_DOT_CFG{GetMediaDotFrequency(), GetQosDotFrequency(), GetCapability()};
  }
  // Test control: the UI period (2 at construction).
  void SetUiPeriodForTesting(uint32_t period) { m_uiUiPeriod = period; }
  // The process-wide dot report counter that spaces the summary logs.
  static void ResetReportCounterForTesting();

 private:
  struct StartTime {
    uint32_t uiSsrc;
    uint64_t ulStartMs;
  };
  struct StartTimeList {
    uint32_t uiCount;
    StartTime astEntry[kRtcStatsMaxDecEntries];
  };
  // Cumulative counters at the previous report, per SSRC.
  struct EncPrev {
    uint32_t uiSsrc;
    uint64_t ulBytesSent;
  };
  struct DecPrev {
    uint32_t uiSsrc;
    uint64_t ulRcvBytes;
    uint64_t aulFreeze[rtc_stats_pos::kDecFreezeValues];
  };
  struct PrevValues {
    uint32_t uiEncCount;
    EncPrev astEnc[kRtcStatsMaxEncEntries];
    uint32_t uiDecCount;
    DecPrev astDec[kRtcStatsMaxDecEntries];
  };
  struct Period {
    uint32_t* puiCounter;
    uint32_t uiLength;
    StartTimeList* pstStarts;
    RtcStatsRecord* pstAcc;
    PrevValues* pstPrev;
    uint32_t uiEvent;
    bool bDot;
  };

  bool TakeSnapshot(RtcStatsRecord* snap, bool video);
  void GetCaptureAndLocalRender(RtcStatsRecord* snap);
  void ProcessEncoderDotdataStatisticsInfo(RtcStatsRecord* snap);
  void ProcessDecoderDotdataStatisticsInfo(RtcStatsRecord* snap, bool video);
  void RecordDecoderStartTime(StartTimeList* list, uint32_t ssrc, uint64_t startMs);
  void CalculateMaxAndMeanStatics(const RtcStatsRecord& snap, RtcStatsRecord* acc,
                                  bool countLowFrameRate);
  void CalculateMaxAndMeanEncStatics(const RtcStatsRecord& snap, RtcStatsRecord* acc);
  void CalculateMaxAndMeanDecStatics(const RtcStatsRecord& snap, RtcStatsRecord* acc,
                                     bool countLowFrameRate);
  void RunPeriodicReport(RtcStatsRecord* snap, uint32_t event);
  void RunPeriod(RtcStatsRecord* record, const Period& period, bool video);
  void BuildReport(RtcStatsRecord* record, const Period& period, bool video);
  void ReCalculateEncStatics(const RtcStatsRecord& record, RtcStatsRecord* acc, PrevValues* prev);
  void ReCalculateDecStatics(const RtcStatsRecord& record, RtcStatsRecord* acc, PrevValues* prev);
  void ProcessDotdataStatistic(RtcStatsRecord* record, const Period& period);
  void ProcessEncDotdataStatistic(RtcStatsRecord* record, const RtcStatsRecord& acc,
                                  uint32_t length);
  void ProcessDecDotdataStatistic(RtcStatsRecord* record, const Period& period);
  void DecConvertToIncrementalAmount(RtcStatsRecord* record, uint32_t at, const RtcStatsRecord& acc,
                                     uint32_t accAt);
  void ProcessSessionStatistic(RtcStatsRecord* record, bool video);
  void KeepLargestPictureScore(RtcStatsRecord* record);
  void LogVideoSummary(const RtcStatsRecord& record);
  void LogDataEntries(const RtcStatsRecord& record);
  void VideoInspectDotStatsCallback(RtcStatsRecord* snap);
  void VideoInspectUIStatsCallback(RtcStatsRecord* snap);

  RtcVideoStatsSource* m_pSource = nullptr;
  RtcVideoStatsSource* m_pOwnedSource = nullptr;
  uint32_t m_uiOwnerKind;
  uint32_t m_uiUiPeriod = kRtcStatsUiPeriod;
  std::atomic<uint32_t> m_uiVideoTmmbr{0};
  std::atomic<uint32_t> m_uiStreamBandwidth{0};
  std::atomic<uint32_t> m_uiUpStreamBandwidth{0};
  std::atomic<uint32_t> m_uiDataTmmbr{0};
  std::atomic<uint32_t> m_uiDownStreamTmmbr{0};
  uint32_t m_uiDotCounter = 1;
  uint32_t m_uiUiCounter = 1;
  uint64_t m_ulLastCaptureOutput = 0;
  uint32_t m_uiPeriodicCounter = 1;
  StartTimeList m_stDotStarts = {};
  StartTimeList m_stUiStarts = {};
  RtcStatsRecord m_stDotAcc;
  RtcStatsRecord m_stUiAcc;
  PrevValues m_stDotPrev = {};
  PrevValues m_stUiPrev = {};
  uint32_t m_auiDistributeTmmbr[kRtcStatsMaxDecEntries * 2] = {};
  uint32_t m_uiDistributeCount = 0;
  std::atomic<uint32_t> m_uiBackgroundFlag{0};
  std::atomic<uint32_t> m_uiVideoVqa{0};
  // Work records of one inspection (kept here: 35 KB is too much stack for
  // the queue thread).
  RtcStatsRecord m_stSnap;
  RtcStatsRecord m_stUiCopy;
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H

// CRTCVideoStatistcs: the once-a-second statistics of a video object or of an
// aux (screen-share) object, and the 17,760-byte report record they hand to
// the application.
//
// The base (CRTCStatistcs) owns the one-second inspect timer; its callback
// only posts the owner's inspect message, so every inspection runs on the
// owner's queue thread "rtc_m_v". An inspection takes a snapshot of the
// owner's streams (capture, local and remote renders, up streams, receive
// tracks, connections) through an RtcVideoStatsSource (the owners' sources
// and the mapping of the engine's and the network layer's records are in
// rtc_video_statistics_source.h), folds it into two period
// accumulators (the QoS dot period and the short UI period), and at the end
// of each period sends a report through the owner's event callback:
//
//   report            video event  aux event  period
//   periodic snapshot 1032         1505       media dot frequency
//   dot data          1003         1500       QoS dot frequency
//   UI statistics     1009         1504       UI period (2)
//
// The record is little-endian with fixed positions (RtcStatsRecord below,
// its layout checked at compile time).
// Counters, accumulators and previous values survive Stop and Start.
//
// Threads: VideoInspectProcess / DataInspectProcess on "rtc_m_v" only; the
// setters from that thread or the strategy (plain words, read once per
// inspection).
#ifndef MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H
#define MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "media/api/rtc_media_api.h"
#include "media/session/rtc_statistics.h"

// ---- the report record ----
constexpr uint32_t kRtcStatsRecordSize = 17760;
constexpr uint32_t kRtcStatsMaxEncEntries = 5;
constexpr uint32_t kRtcStatsMaxDecEntries = 26;
constexpr uint32_t kRtcStatsEncEntrySize = 384;
constexpr uint32_t kRtcStatsDecEntrySize = 520;
constexpr uint32_t kRtcStatsRenderEntrySize = 80;
constexpr uint32_t kRtcStatsRecvConnSize = 64;
constexpr uint32_t kRtcStatsSendConnSize = 40;
constexpr uint32_t kRtcStatsFreezeValues = 6;
constexpr uint32_t kRtcStatsUiPeriod = 2;

// The records below are the bytes the application receives: little-endian,
// every field at its fixed position (checked by the static_asserts after
// each record), the positions between the named fields kept as reserved
// bytes that the media layer leaves zero.

// One up stream's figures (384 bytes). The named positions up to 324 are
// the application's; the ones marked "extra" are further copies of the
// encoder's and the network stream's figures in otherwise reserved room.
struct RtcStatsEncEntry {
  uint32_t uiSsrc;               // 0
  uint32_t uiRoc;                // 4: the up stream's last send ROC
  uint32_t uiWidth;              // 8: the encoder's configured size
  uint32_t uiHeight;             // 12
  uint32_t uiActWidth;           // 16: the size of the pictures encoded
  uint32_t uiActHeight;          // 20
  uint32_t uiActFps;             // 24: frames the network layer sent a second
  uint32_t uiArsWidth;           // 28 extra: the adaptive send size and rate
  uint32_t uiArsHeight;          // 32 extra
  uint32_t uiArsFps;             // 36 extra
  uint32_t uiEncoderBitrate;     // 40 extra: the encoder's output, kbit/s
  uint32_t uiEncodedFrames;      // 44 extra: since the encoder started
  uint32_t uiKeyFrames;          // 48 extra: since the encoder started
  uint32_t uiEncodeTimeAvgMs;    // 52 extra
  uint32_t uiEncodeTimeMaxMs;    // 56 extra
  uint32_t uiPacketRate;         // 60 extra: packets a second
  uint32_t uiCumulativeLost;     // 64 extra: as the receiver reports it
  uint32_t uiRedRate;            // 68 extra: forward error correction share
  uint32_t uiRetransmitted;      // 72 extra: packets sent again on request
  uint32_t uiFecPackets;         // 76 extra: parity packets sent
  uint32_t uiKeyRequests;        // 80 extra: key-frame requests received
  uint8_t aucReserved84[52];     // 84
  uint64_t ulBytesSent;          // 136
  uint64_t ulPacketsSent;        // 144 extra
  uint64_t ulEncodedBytes;       // 152 extra: the encoder's output since it started
  uint8_t aucReserved160[96];    // 160
  uint16_t usMeanLoss;           // 256: reports: the period's mean; accumulators: the sum
  uint8_t aucReserved258[2];     // 258
  uint32_t uiMeanRtt;            // 260: as the mean loss
  uint16_t usLoss;               // 264: reports and accumulators: the period's maximum
  uint8_t aucReserved266[10];    // 266
  uint32_t uiJitter;             // 276: the period's maximum
  uint32_t uiRtt;                // 280: the period's maximum
  uint8_t aucReserved284[4];     // 284
  uint32_t uiFps;                // 288: encode frame rate
  uint32_t uiBitrate;            // 292: send bit rate
  uint8_t aucReserved296[16];    // 296
  uint32_t uiProtocol;           // 312
  uint32_t uiFpsBeforeEncode;    // 316
  uint32_t uiFpsBeforeSend;      // 320
  uint32_t uiFpsAfterSend;       // 324
  uint8_t aucReserved328[56];    // 328
};
static_assert(sizeof(RtcStatsEncEntry) == kRtcStatsEncEntrySize, "encoder entry of 384 bytes");
static_assert(offsetof(RtcStatsEncEntry, uiActFps) == 24, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiKeyRequests) == 80, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, ulBytesSent) == 136, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, ulEncodedBytes) == 152, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, usMeanLoss) == 256, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiMeanRtt) == 260, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, usLoss) == 264, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiJitter) == 276, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiRtt) == 280, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiFps) == 288, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiBitrate) == 292, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiProtocol) == 312, "encoder entry layout");
static_assert(offsetof(RtcStatsEncEntry, uiFpsAfterSend) == 324, "encoder entry layout");

// One receive track's figures (520 bytes); "extra" as in the encoder entry.
struct RtcStatsDecEntry {
  uint32_t uiSsrc;                              // 0
  uint32_t uiRoc;                               // 4
  uint32_t uiJitter;                            // 8: the period's maximum
  uint32_t uiRtt;                               // 12: the period's maximum
  uint32_t uiWidth;                             // 16: the size the track was opened with
  uint32_t uiHeight;                            // 20
  uint32_t uiActWidth;                          // 24: the size of the pictures decoded
  uint32_t uiActHeight;                         // 28
  uint32_t uiDecodeDelayMs;                     // 32 extra
  uint32_t uiRenderQueueDelayMs;                // 36 extra
  uint32_t uiDecodedFrames;                     // 40 extra: since the decoder started
  uint32_t uiDecodeErrors;                      // 44 extra
  uint32_t uiKeyFrames;                         // 48 extra: decoded key frames
  uint32_t uiDeltaFrames;                       // 52 extra
  uint32_t uiNetworkFreezeMs;                   // 56 extra: freezes the network caused
  uint32_t uiRecvFrameRate;                     // 60 extra: frames completed a second
  uint32_t uiRedRate;                           // 64 extra: parity share received
  uint32_t uiRecoverRate;                       // 68 extra: losses parity repaired
  uint32_t uiNackRequests;                      // 72 extra: retransmission requests sent
  uint32_t uiKeyRequestsSent;                   // 76 extra
  uint32_t uiJbJitter;                          // 80 extra: the jitter buffer's jitter, ms
  uint8_t aucReserved84[12];                    // 84
  uint64_t ulRcvBytes;                          // 96
  uint64_t ulPacketsReceived;                   // 104 extra
  uint8_t aucReserved112[64];                   // 112
  uint64_t aulFreeze[kRtcStatsFreezeValues];    // 176: the second is the middle freeze count
  uint8_t aucReserved224[48];                   // 224
  uint16_t usFrameRate;                         // 272
  uint8_t aucReserved274[2];                    // 274
  uint32_t uiBitrate;                           // 276
  uint8_t aucReserved280[16];                   // 280
  uint64_t ulStartTime;                         // 296: decoder start, ms
  uint64_t ulBuffered;                          // 304
  uint16_t usLoss;                              // 312: the period's maximum
  uint16_t usMeanLoss;                          // 314: reports: mean; accumulators: sum
  uint32_t uiMeanRtt;                           // 316: as the mean loss
  uint32_t uiProtocol;                          // 320
  uint16_t usFreezeCnt;                         // 324: low-frame-rate inspections
  uint8_t aucReserved326[2];                    // 326
  uint32_t uiRunTime;                           // 328: ms within the period
  uint32_t uiDistTmmbr;                         // 332: the strategy's TMMBR for the track
  uint8_t aucReserved336[24];                   // 336
  uint32_t uiFpsBeforePost;                     // 360
  uint32_t uiFpsAfterPost;                      // 364
  uint8_t aucReserved368[120];                  // 368
  float fVqaScore;                              // 488
  float fVqaScoreSum;                           // 492: reports: the period's mean
  uint8_t aucReserved496[24];                   // 496
};
static_assert(sizeof(RtcStatsDecEntry) == kRtcStatsDecEntrySize, "decoder entry of 520 bytes");
static_assert(offsetof(RtcStatsDecEntry, uiActHeight) == 28, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiJbJitter) == 80, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, ulRcvBytes) == 96, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, ulPacketsReceived) == 104, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, aulFreeze) == 176, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, usFrameRate) == 272, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiBitrate) == 276, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, ulStartTime) == 296, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, ulBuffered) == 304, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, usLoss) == 312, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, usMeanLoss) == 314, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiMeanRtt) == 316, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiProtocol) == 320, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, usFreezeCnt) == 324, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiRunTime) == 328, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiDistTmmbr) == 332, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiFpsBeforePost) == 360, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, uiFpsAfterPost) == 364, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, fVqaScore) == 488, "decoder entry layout");
static_assert(offsetof(RtcStatsDecEntry, fVqaScoreSum) == 492, "decoder entry layout");

// One render's figures (80 bytes), by receive-track slot: the engine's
// incoming frame rate and render time, then its render module's block.
struct RtcStatsRenderEntry {
  uint32_t uiFps;             // 0
  float fRenderTime;          // 4
  uint32_t uiWidth;           // 8: the last picture drawn
  uint32_t uiHeight;          // 12
  uint64_t ulRenderedFrames;  // 16
  uint64_t ulGapCount200;     // 24: gaps between pictures of 201-600 ms
  uint64_t ulGapCount600;     // 32: of 601-1000 ms
  uint64_t ulGapCount1000;    // 40: over 1000 ms
  uint64_t ulGapTotal200;     // 48: their total ms
  uint64_t ulGapTotal600;     // 56
  uint64_t ulGapTotal1000;    // 64
  int32_t iAutoDisplayState;  // 72
  uint8_t aucReserved76[4];   // 76
};
static_assert(sizeof(RtcStatsRenderEntry) == kRtcStatsRenderEntrySize, "render entry of 80 bytes");
static_assert(offsetof(RtcStatsRenderEntry, ulRenderedFrames) == 16, "render entry layout");
static_assert(offsetof(RtcStatsRenderEntry, iAutoDisplayState) == 72, "render entry layout");

// The session's receive connection (64 bytes at 0 of the report).
struct RtcStatsRecvConn {
  uint64_t ulReceivedRtpBytes;   // 0
  uint32_t uiReceivedRtpPackets; // 8
  uint32_t uiRecvBitrate;        // 12: kbit/s
  uint32_t uiNetState;           // 16
  uint32_t uiLostRate;           // 20: %
  uint32_t uiLongTermLostRate;   // 24: %
  uint32_t uiAveDelay;           // 28: ms
  uint32_t uiNetJitter;          // 32: ms
  uint32_t uiStreamCount;        // 36
  uint32_t uiPoolMax;            // 40
  uint32_t uiPoolFree;           // 44
  uint32_t uiEstimatedBandwidth; // 48: kbit/s
  uint8_t aucReserved52[12];     // 52
};
static_assert(sizeof(RtcStatsRecvConn) == kRtcStatsRecvConnSize, "receive connection of 64 bytes");
static_assert(offsetof(RtcStatsRecvConn, uiEstimatedBandwidth) == 48, "receive connection layout");

// The session's send connection (40 bytes at 64 of the report).
struct RtcStatsSendConn {
  uint64_t ulTotalSentBytes;     // 0
  uint32_t uiSentPackets;        // 8
  uint32_t uiSendBitrate;        // 12: kbit/s
  uint32_t uiCachedBytes;        // 16
  uint32_t uiStreamCount;        // 20
  uint32_t uiPoolMax;            // 24
  uint32_t uiPoolFree;           // 28
  uint32_t uiTargetBandwidth;    // 32: kbit/s
  uint8_t aucReserved36[4];      // 36
};
static_assert(sizeof(RtcStatsSendConn) == kRtcStatsSendConnSize, "send connection of 40 bytes");
static_assert(offsetof(RtcStatsSendConn, uiTargetBandwidth) == 32, "send connection layout");

// The report (17,760 bytes).
struct RtcStatsRecord {
  RtcStatsRecvConn stRecvConn;                 // 0: receive connection's statistics
  RtcStatsSendConn stSendConn;                 // 64: send connection's statistics
  uint32_t uiCapRawType;                       // 104: the camera's pixel format
  uint32_t uiCapSetWidth;                      // 108
  uint32_t uiCapSetHeight;                     // 112
  uint32_t uiCapSetFps;                        // 116
  uint32_t uiCapOutWidth;                      // 120
  uint32_t uiCapOutHeight;                     // 124
  uint64_t ulCapOutFrames;                     // 128: the capture's output counter
  uint64_t ulCapOvertime;                      // 136: long gaps between pictures
  float fCapDerivedRate;                       // 144: 1 / the counter's growth
  uint32_t uiCapExtra1;                        // 148: mean processing time, ms
  uint32_t uiCapExtra2;                        // 152: longest processing time, ms
  uint32_t uiLocalRenderFps;                   // 156
  float fLocalRenderTime;                      // 160
  uint32_t uiCapFpsBeforePre;                  // 164
  uint32_t uiCapFpsAfterPre;                   // 168
  uint8_t aucReserved172[4];                   // 172
  uint32_t uiSendRate;                         // 176
  uint32_t uiSendRate2;                        // 180: the send rate again
  uint32_t uiUpStreamBandwidth;                // 184
  uint32_t uiEncBitrateSum;                    // 188
  uint32_t uiEncCount;                         // 192
  uint8_t aucReserved196[4];                   // 196
  RtcStatsEncEntry astEnc[kRtcStatsMaxEncEntries];     // 200
  uint32_t uiCap1;                             // 2120: the cap value
  uint8_t aucReserved2124[4];                  // 2124
  uint32_t uiDataTmmbr;                        // 2128
  uint32_t uiDownTmmbr;                        // 2132
  uint32_t uiDownTmmbr2;                       // 2136: the down-stream TMMBR again
  uint32_t uiDecBitrateSum;                    // 2140
  uint32_t uiDecCount;                         // 2144
  uint8_t aucReserved2148[4];                  // 2148
  RtcStatsDecEntry astDec[kRtcStatsMaxDecEntries];     // 2152
  uint32_t uiCap2;                             // 15672: the cap value again
  uint8_t aucReserved15676[4];                 // 15676
  RtcStatsRenderEntry astRender[kRtcStatsMaxDecEntries];  // 15680

  void Clear() { memset(this, 0, sizeof(*this)); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};
static_assert(sizeof(RtcStatsRecord) == kRtcStatsRecordSize, "the report is 17,760 bytes");
static_assert(offsetof(RtcStatsRecord, stSendConn) == 64, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapRawType) == 104, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapSetWidth) == 108, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapOutHeight) == 124, "report layout");
static_assert(offsetof(RtcStatsRecord, ulCapOutFrames) == 128, "report layout");
static_assert(offsetof(RtcStatsRecord, ulCapOvertime) == 136, "report layout");
static_assert(offsetof(RtcStatsRecord, fCapDerivedRate) == 144, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapExtra1) == 148, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapExtra2) == 152, "report layout");
static_assert(offsetof(RtcStatsRecord, uiLocalRenderFps) == 156, "report layout");
static_assert(offsetof(RtcStatsRecord, fLocalRenderTime) == 160, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapFpsBeforePre) == 164, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCapFpsAfterPre) == 168, "report layout");
static_assert(offsetof(RtcStatsRecord, uiSendRate) == 176, "report layout");
static_assert(offsetof(RtcStatsRecord, uiSendRate2) == 180, "report layout");
static_assert(offsetof(RtcStatsRecord, uiUpStreamBandwidth) == 184, "report layout");
static_assert(offsetof(RtcStatsRecord, uiEncBitrateSum) == 188, "report layout");
static_assert(offsetof(RtcStatsRecord, uiEncCount) == 192, "report layout");
static_assert(offsetof(RtcStatsRecord, astEnc) == 200, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCap1) == 2120, "report layout");
static_assert(offsetof(RtcStatsRecord, uiDataTmmbr) == 2128, "report layout");
static_assert(offsetof(RtcStatsRecord, uiDownTmmbr) == 2132, "report layout");
static_assert(offsetof(RtcStatsRecord, uiDownTmmbr2) == 2136, "report layout");
static_assert(offsetof(RtcStatsRecord, uiDecBitrateSum) == 2140, "report layout");
static_assert(offsetof(RtcStatsRecord, uiDecCount) == 2144, "report layout");
static_assert(offsetof(RtcStatsRecord, astDec) == 2152, "report layout");
static_assert(offsetof(RtcStatsRecord, uiCap2) == 15672, "report layout");
static_assert(offsetof(RtcStatsRecord, astRender) == 15680, "report layout");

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

// The capture figures of a started camera capture.
struct RtcCaptureFigures {
  uint32_t uiRawType;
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
  // Fills a zeroed encoder entry from the up stream in `slot`.
  virtual int32_t GetEncoderEntry(uint32_t slot, RtcStatsEncEntry* entry) = 0;
  // True when the track in `slot` has a started decoder.
  virtual bool IsDecoderStarted(uint32_t slot, uint32_t* ssrc, uint64_t* startTimeMs) = 0;
  // Fills a zeroed decoder entry; kRtcStatsSlotFailed when the track gives
  // none.
  virtual int32_t GetDecoderEntry(uint32_t slot, RtcStatsDecEntry* entry) = 0;
  // Fills the remote render entry of `slot`; 0 or non-zero.
  virtual int32_t GetRemoteRenderEntry(uint32_t slot, RtcStatsRenderEntry* entry) = 0;
  // 0 with the connection's record, else non-zero (the block stays zero).
  virtual int32_t GetRecvConnectionStat(RtcStatsRecvConn* out) = 0;
  virtual int32_t GetSendConnectionStat(RtcStatsSendConn* out) = 0;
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
    uint64_t aulFreeze[kRtcStatsFreezeValues];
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
  static void DecConvertToIncrementalAmount(uint64_t* now, uint64_t before);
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
  RtcStatsRecord m_stDotAcc{};
  RtcStatsRecord m_stUiAcc{};
  PrevValues m_stDotPrev = {};
  PrevValues m_stUiPrev = {};
  uint32_t m_auiDistributeTmmbr[kRtcStatsMaxDecEntries * 2] = {};
  uint32_t m_uiDistributeCount = 0;
  std::atomic<uint32_t> m_uiBackgroundFlag{0};
  std::atomic<uint32_t> m_uiVideoVqa{0};
  // Work records of one inspection (kept here: 35 KB is too much stack for
  // the queue thread).
  RtcStatsRecord m_stSnap{};
  RtcStatsRecord m_stUiCopy{};
};

#endif  // MEDIA_VIDEO_RTC_VIDEO_STATISTICS_H

// The send strategy: which SVC layers the local camera video sends, and at
// which bit rates.
//
// Remote watchers ask for the local video in watch requests. The strategy
// maps each requested layer onto the data-rate table of its parameters,
// merges and limits the layers (one per resolution class, capped by the
// negotiated encode bandwidth and the send-width limit) and assigns each layer
// a bit rate out of the bandwidth the receivers allow (the last remote TMMBR,
// corrected for loss at high round-trip times, redundancy and headers). Its
// decisions go to the session through the strategy callback: the layer set
// for the encoders (type 0), the per-layer bit rates (type 1) and the watch
// response (type 3).
//
// Threads: the session's API thread (watch requests, remote TMMBR), the media
// threads (SR/RR figures) and the timer thread (detected bandwidth) all enter.
// Every public entry holds the strategy's own recursive lock; the decisions
// reach the callback after it is released (strategy_outbox.h), so the
// callback may take any lock and call back into the strategy.
#ifndef MEDIA_STRATEGY_SVC_STRATEGY_UP_H
#define MEDIA_STRATEGY_SVC_STRATEGY_UP_H

#include <cstdint>

#include "media/strategy/strategy_outbox.h"
#include "media/strategy/cpu_adapter_strategy.h"
#include "media/strategy/strategy_params.h"
#include "media/strategy/strategy_types.h"
#include "media/strategy/svc_strategy_down.h"

// Which encoders the device has, as the video codec configuration answers.
// The session hands in the process-wide codec configuration; tests a fake.
class ISvcCodecCaps {
 public:
  virtual ~ISvcCodecCaps() = default;
  // 1 when an H.265 encoder (hardware or software) exists, else 0.
  virtual int32_t IsSupportH265Encoder() = 0;
  // `codec` 0 H.264, 1 H.265: 1 when such an encoder exists, with `hardware`
  // set to 1 for a hardware one; 0 when none exists.
  virtual int32_t IsSupportHardDEncoder(uint32_t codec, uint32_t* hardware) = 0;
};

// Receive-watch protocol types.
constexpr uint32_t kSvcWatchH264Only = 0;
constexpr uint32_t kSvcWatchH265Only = 1;
constexpr uint32_t kSvcWatchHybrid = 2;

constexpr uint32_t kSvcInitialRemoteTmmbr = 8192;

// Callback type that carries the new frame rate of the shared data.
constexpr uint32_t kStrategyCbShareFrameRate = 7;
constexpr uint32_t kSvcMaxCpuLevels = 5;

// The camera video's CPU levels, from the smallest resolution (level 1) to
// the largest (level `count`); level 0 (no table yet) means no limit.
struct SvcCpuLevelTable {
  uint16_t count;
  uint16_t minLevel;
  uint16_t currentLevel;
  struct Level {
    uint16_t width;
    uint16_t height;
    uint16_t frameRate;
  } levels[kSvcMaxCpuLevels];
};

// Receives the track record of each applied CPU result (result, level,
// level height); the session forwards it as the common track of kind 3.
typedef void (*SvcCpuTrackReporter)(uint32_t result, uint32_t level, uint32_t height);
void SvcStrategySetCpuTrackReporter(SvcCpuTrackReporter reporter);
// SR/RR figures kept while no layer is sent; the oldest are dropped beyond it.
constexpr uint32_t kSvcMaxSrRrFigures = kSvcMaxResolutionRows;

class CRTCSvcStrategyUp {
 public:
  // `caps` may be null (no H.265 encoder, software H.264); it must outlive
  // the strategy. Reads configuration item 136 (deduction disabled).
  explicit CRTCSvcStrategyUp(ISvcCodecCaps* caps);
  ~CRTCSvcStrategyUp();
  CRTCSvcStrategyUp(const CRTCSvcStrategyUp&) = delete;
  CRTCSvcStrategyUp& operator=(const CRTCSvcStrategyUp&) = delete;

  // Stores the callback and its user value (null callback: none).
  void SvcStrategyRegisterCallback(void* user, StrategyCallbackFunc callback);
  // The owned parameters (null when their allocation failed). Callers hold
  // no reference across other entries.
  CRTCSvcStrategyParams* Params() { return m_svcStrategyParams; }
  // Send-width limits: the camera's width and the CPU level's width (0 none).
  void SvcStrategySetSendWidthLimits(uint16_t cameraWidth, uint16_t cpuLevelWidth);

  // ---- layer selection ----

  // A remote watch request. 0 accepted; 1 for null, a refused prescreen, a
  // repeat of the saved request (answered from the current layers) or a
  // failed layer choice.
  uint32_t SvcStrategySetAllSvcUpStream(const SvcWatchRequest* request);
  // Chooses layers for `request`; `newRequest` saves it first. 0 or 1.
  uint32_t SvcStrategyUpdataSvcUpStream(const SvcWatchRequest* request, bool newRequest);
  // Reruns the choice on the saved request when there is one. 0 or 1.
  uint32_t SvcStrategyUpdateUpStreamByCapability();
  // 1 when `cameraWidth` differs from the last one (which it stores), else 0.
  uint32_t SvcStrategyJudgeSvcUpStream(uint32_t cameraWidth);
  // Sends the watch response for the saved request answered from `chosen`.
  void SvcStrategyRspUpStream(const char* seqNo, const SvcResolutionTable* chosen);
  // The data-rate table the choice would use for `protocol` (0 or 1). 0, or
  // 1 for another protocol or a null output.
  uint32_t SvcStrategyGetDatarateTable(uint32_t protocol, uint32_t* rowCount, uint32_t* tableType,
                                       const SvcDatarateRow** rows);
  // Fills the exported table for `protocol` (0 or 1). 0; 1 for another
  // protocol, a null output or an empty table.
  uint32_t SvcStrategyGetExportedDatarateTable(uint32_t protocol, MediaDatarateTable* out);
  // The table of the current resolution-table type and the codec
  // capabilities; null and count 0 without parameters.
  const SvcDatarateRow* SvcStrategyGetVideoResolutionConfigTable(uint32_t* rowCount,
                                                                 uint32_t* tableType);

  // ---- bit-rate assignment ----

  // A remote (`remote` true) or detected TMMBR, or a periodic re-evaluation.
  void SvcStrategyRecvRemoteTmmbrProcess(uint32_t bandwidth, uint32_t flowCtrlBandwidth,
                                         bool remote);
  void SvcStrategyUpdateSendBandwidth(uint32_t deducted, uint32_t flowCtrlBandwidth,
                                      uint32_t undeducted);
  // Back to the initial remote TMMBR (video closed).
  void SvcStrategyResetParams();
  // One SR/RR figure set; re-plans once a figure per sent layer is collected.
  void StrategyUpdateSrRrStatistics(uint32_t lossRate, uint32_t rtt, uint32_t redRate,
                                    uint32_t packetHeadRate);
  // Assigns bit rates to a freshly chosen table (in place).
  void SvcStrategySetResolutionBandwidth(SvcResolutionTable* chosen);
  // Shares `bandwidth` among the layers of `chosen` (in place) and sends
  // callback type 1 with value1 = `changeFlag`.
  void SvcStrategyUpdateResolutionBandwidth(uint32_t bandwidth, uint32_t flowCtrlBandwidth,
                                            uint32_t changeFlag, SvcResolutionTable* chosen,
                                            uint32_t undeducted);
  // 0 with the sum of the sent layers' minimum bit rates, 1 with no layers.
  uint32_t GetSumOfMinDataRateOfAllUpStreams(uint32_t* sum);

  // ---- CPU adaptation (svc_strategy_up_cpu.cc) ----

  uint32_t SvcStrategyCPUStart();
  uint32_t SvcStrategyCPUStop();
  void SvcStrategySetCpuAapterVideoParams(uint32_t enable);
  // `record` is the data-share state (currentCPULevel as the frame rate).
  void SvcStrategySetCpuAapterShareParams(uint32_t enable, const DataStrategyRecord* record);
  // Applies a video CPU result (kCpuResult*); `level` gets the level moved
  // to, 0 when nothing changed.
  void SvcStrategyUpdataMaxUpVideo(uint32_t result, uint16_t* level);
  // Rises or halves the shared data's frame rate (local sharing only) and
  // reports it as callback type 7. 0, or 1 when no local share runs.
  uint32_t SvcStrategyUpdataMaxUpShare(bool rise, uint16_t* frameRate);
  static uint32_t SvcStrategyUpdataMaxUpStreamByCpuAdapterCb(void* user, uint32_t mediaType,
                                                             uint32_t operation, uint16_t* level);
  void SvcStrategySetDataStrategy(const DataStrategyRecord* record);
  CpuAdapterStrategy* CpuAdapter() { return m_cpuAdapterStrategy; }
  SvcCpuLevelTable CpuLevelTable();
  // Test control: the current CPU level.
  void SetCpuCurrentLevelForTesting(uint16_t level);

  // ---- observers (tests and the session's statistics) ----
  SvcResolutionTable RawChosenTable();
  uint32_t RemoteTmmbr();
  uint32_t DeductedBandwidth();
  uint32_t RecvWatchProtocolType();
  uint32_t ResolutionTableType();
  uint16_t MaxSendWidth();
  // Test control: the process-wide loss, RTT, redundancy and header figures
  // and the smoothed RTT back to 0.
  static void ResetProcessWideStatisticsForTesting();
  // Test control: sets the averaged figures as an SR/RR re-evaluation would
  // (the smoothed RTT is kept).
  static void SetProcessWideStatisticsForTesting(uint32_t lossRate, uint32_t rtt, uint32_t redRate,
                                                 uint32_t packetHeadRate);
  static uint32_t DeductBandwidthForTesting(uint32_t bandwidth) { return Deduct(bandwidth); }

 private:
  struct BwSetEntry {
    uint32_t ssrc;
    uint16_t height;
    uint16_t width;
    uint16_t minRate;
    uint16_t maxRate;
    uint16_t assigned;
  };
  struct SrRrFigure {
    uint32_t lossRate;
    uint32_t rtt;
    uint32_t redRate;
    uint32_t packetHeadRate;
  };
  struct CorrespondingTable {
    uint32_t layerCount;
    uint32_t stepCount[kSvcMaxResolutionRows];
    uint16_t stepHeight[kSvcMaxResolutionRows][kSvcMaxDatarateSteps];
    uint16_t stepWidth[kSvcMaxResolutionRows][kSvcMaxDatarateSteps];
  };
  struct DatarateTable {
    const SvcDatarateRow* rows;
    uint32_t count;
    uint32_t pFrameType;
    uint32_t encodeBandwidth;
  };

  bool ReadTable(DatarateTable* table);
  uint32_t SvcStrategyPrescreenAllSvcUpStream(SvcWatchRequest* request);
  bool SvcStrategyIsSetRepeatUpStream(SvcWatchRequest* request);
  uint32_t SvcStrategyOnChosingResolutionReq(const SvcResolutionTable* request,
                                             SvcResolutionTable* chosen,
                                             MediaSvcResolutionTable* media);
  uint16_t SvcStrategyGetLimitMaxSendResolution();
  void SvcStrategyGetResolutionTableByBandwidth(const DatarateTable& dr,
                                                const SvcResolutionTable& request,
                                                SvcResolutionTable* out);
  void SvcStrategyGetCombinedResolutionTable(const DatarateTable& dr,
                                             const SvcResolutionTable& request,
                                             const SvcResolutionTable& byBandwidth,
                                             SvcResolutionTable* out);
  void SvcStrategyGetDestResolutionTable(const DatarateTable& dr, const SvcResolutionTable& in,
                                         SvcResolutionTable* out);
  void SvcStrategyAdjustChoicedResolutionByBandwidth(const DatarateTable& dr,
                                                     SvcResolutionTable* table);
  void SvcStrategyGetMediaSvcResolutionTable(const DatarateTable& dr,
                                             const SvcResolutionTable& chosen,
                                             MediaSvcResolutionTable* media);
  bool CorrespondingTableChanged(const MediaSvcResolutionTable& media);
  void SaveCorrespondingTable(const MediaSvcResolutionTable& media);

  // Bit-rate helpers.
  static uint32_t Deduct(uint32_t bandwidth);
  void LookupMinMax(const DatarateTable& dr, uint16_t width, uint16_t height, uint16_t* minRate,
                    uint16_t* maxRate) const;
  void AssignSmallestFirst(BwSetEntry* set, uint32_t count, uint32_t bandwidth) const;
  void RaiseLargestToMiddle(BwSetEntry* set, uint32_t count) const;
  void ShareSurplus(BwSetEntry* set, uint32_t count, uint32_t bandwidth) const;
  // 2a and 2b on an H.264 set; answers how many layers got a share.
  uint32_t AssignH264(BwSetEntry* set, uint32_t count, uint32_t bandwidth) const;
  bool HybridAssign(SvcResolutionTable* chosen, BwSetEntry* set, uint32_t count,
                    uint32_t bandwidth);
  uint32_t SvcStrategyUpdataRecvWatchProtocolH264AndH265UpStream(SvcWatchRequest* request);
  bool SvcStrategyJudgeRecvWatchProtocolH265Alone(const SvcResolutionTable& request,
                                                  SvcResolutionTable* chosen,
                                                  MediaSvcResolutionTable* media);

  void SvcStrategyGetVideoCpuAdapterTable();

  StrategyOutbox m_outbox;
  ISvcCodecCaps* m_caps;
  uint32_t m_adjustResolution = 0;
  uint32_t m_prevRemoteTmmbr = kSvcInitialRemoteTmmbr;
  uint32_t m_svcRemoteTmmbr = kSvcInitialRemoteTmmbr;
  uint32_t m_flowCtrlBandwidth = 0;
  uint32_t m_deductedBandwidth = 0;
  CorrespondingTable m_corresponding{};
  SvcResolutionTable m_rawChosen{};
  uint16_t m_cameraWidthLimit = 0;
  uint16_t m_cpuLevelWidth = 0;
  uint32_t m_recvWatchProtocolType = kSvcWatchH264Only;
  uint32_t m_resolutionTableType = 0;
  bool m_hasSavedRequest = false;
  SvcWatchRequest m_savedRequest{};
  // The H.265 1080p layer kept for the hybrid type, with its encoder layer.
  bool m_hasHybridChoice = false;
  SvcResolutionRow m_hybridRow{};
  MediaSvcLayer m_hybridMediaLayer{};
  CRTCSvcStrategyParams* m_svcStrategyParams = nullptr;
  uint32_t m_lastCameraWidth = 0;
  uint16_t m_maxSendWidth = 0;
  uint32_t m_isDisableDeducedBeforeOccupyAndProtectAudio = 0;
  SrRrFigure m_srRr[kSvcMaxSrRrFigures]{};
  uint32_t m_srRrCount = 0;
  CpuAdapterStrategy* m_cpuAdapterStrategy = nullptr;
  SvcCpuLevelTable m_cpuLevels{};
  DataStrategyRecord m_dataStrategy{};
};

#endif  // MEDIA_STRATEGY_SVC_STRATEGY_UP_H

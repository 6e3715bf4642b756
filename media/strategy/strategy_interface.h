// The session's one door to its send and receive strategies.
//
// Every media session owns one `Strategy`. It holds the SVC send strategy
// (which layers the local camera encodes and at which bit rates, CPU
// adaptation), the SVC receive strategy (how the receive bandwidth is split
// among the watched remote streams and a received data share) and the
// bandwidth detection (upward probing while the remote TMMBR says little).
// It never touches streams: each decision goes back to the session through
// the one registered callback with a numeric type (kStrategyCb*), and the
// session applies it.
//
// Results: 0 success, 1 failure, unless an entry says otherwise. A part whose
// allocation failed stays null; entries that need it answer as documented.
//
// Threads: entries run on the caller's threads (API calls, media queues, the
// timer thread for the detection). The send and receive strategies hold
// their own locks and deliver their decisions after releasing them; this
// door holds no lock of its own across a call, so no decision reaches the
// session under one.
#ifndef MEDIA_STRATEGY_STRATEGY_INTERFACE_H
#define MEDIA_STRATEGY_STRATEGY_INTERFACE_H

#include <cstdint>

#include "media/common/media_lock.h"
#include "media/strategy/rtc_strategy_bandwidth_detect.h"
#include "media/strategy/strategy_params.h"
#include "media/strategy/strategy_types.h"
#include "media/strategy/svc_strategy_down.h"
#include "media/strategy/svc_strategy_up.h"

constexpr uint32_t kStrategyOk = 0;
constexpr uint32_t kStrategyErr = 1;
constexpr uint32_t kStrategyTypeSvc = 0;

// Argument of StrategyDataAction.
struct DataShareStateInfo {
  uint32_t state;  // kDataStateNone, kDataStateLocal, kDataStateRemote
  uint32_t minDataBitRate;
  uint32_t maxDataBitRate;
  uint16_t currentCPULevel;  // the share's current frame rate
  uint16_t maxFrameRate;
};

// Argument of StrategySetAllDownStream.
struct StrategyDownStream {
  uint32_t adjustResolution;  // bDisDownStreamAdjustRes
  SvcVideoWndEntry* windows;
  uint32_t windowCount;
};

class Strategy {
 public:
  // `caps` (may be null) goes to the send strategy; `detectHooks` (null: the
  // process timer facility) to the detection. Both must outlive the strategy.
  explicit Strategy(ISvcCodecCaps* caps = nullptr,
                    const BandwidthDetectHooks* detectHooks = nullptr);
  ~Strategy();
  Strategy(const Strategy&) = delete;
  Strategy& operator=(const Strategy&) = delete;

  // Null when the allocation fails.
  static Strategy* Create();
  static void Destroy(Strategy* strategy);

  uint32_t Strategy_RegisterCallBack(void* user, StrategyCallbackFunc callback);
  uint32_t StrategySetParams(const StrategyParamsRecord* params);
  uint32_t StrategyGetParams(uint32_t protocol, MediaDatarateTable* out);
  uint32_t StrategySetDatarateTable(const SvcDatarateTableDesc* table);
  // kStrategyTypeSvc, or 1 without a send strategy or its parameters.
  uint32_t StrategyGetStragyType();
  void StrategySetCameraWidth(uint32_t width);
  // 1 when `width` differs from the last camera width seen, else 0.
  uint32_t StrategyJudgeUpdateSvcUpStream(uint32_t width);
  uint32_t StrategyUpdateSvcUpStream();
  uint32_t StrategySetAllUpStream(const SvcWatchRequest* request);
  uint32_t StrategySetAllDownStream(StrategyDownStream* down);
  void StrategyUpdateDetectTmmbr(uint32_t tmmbr);
  uint32_t StrategyRedistributeDataTmmbr(uint32_t tmmbr);
  uint32_t StrategyUpdateDownStreamTmmbr(uint32_t ssrc, uint32_t protocol);
  uint32_t StrategyDataAction(const DataShareStateInfo* info);
  void StrategyResetParams();
  static void StrategySetWatchParams(const StrategyWatchParams* params);
  void StrategyCpuAutoControl(uint32_t result);
  void UpdateSendBitrate(uint32_t bitrate);
  void StrategyUpdateSrRrStatistics(uint32_t lossRate, uint32_t rtt, uint32_t redRate,
                                    uint32_t packetHeadRate);
  // The detection's callback; `user` is the Strategy.
  static void RtcStrategyDetectBandwidth(void* user, uint32_t bandwidth, uint32_t flowCtrl);

  CRTCStrategyBandWidthDetect* Detect() { return m_pStrategyBandwidthDetect; }
  SvcStrategyDown* Down() { return m_pSvcStrategyDown; }
  CRTCSvcStrategyUp* Up() { return m_pSvcStrategyUp; }
  uint32_t DataState() const { return m_dataState; }

 private:
  bool IsSvc();

  CRTCStrategyBandWidthDetect* m_pStrategyBandwidthDetect = nullptr;
  SvcStrategyDown* m_pSvcStrategyDown = nullptr;
  CRTCSvcStrategyUp* m_pSvcStrategyUp = nullptr;
  uint32_t m_dataState = kDataStateNone;
};

#endif  // MEDIA_STRATEGY_STRATEGY_INTERFACE_H

// The receive strategy: how the bandwidth the local client may receive is
// divided among the remote video streams it watches.
//
// The local client watches up to 26 remote streams in windows (one big
// picture, several small ones). `SvcStrategyDown` takes the receive bandwidth
// (the TMMBR detected for the local receive side, else the BWE bandwidth),
// gives a share to a remote data share while one is received, and divides the
// video share among the watched windows. The results go to the session
// through the strategy callback: TMMBR per watched SSRC (type 5), the watch
// list (type 6) and the TMMBR of the data down stream (type 8). All rates are
// in kbit/s.
//
// Threads: the session's API thread and the media threads enter it; every
// public entry holds the strategy's own recursive lock, and the decisions
// reach the callback after it is released (strategy_outbox.h).
#ifndef MEDIA_STRATEGY_SVC_STRATEGY_DOWN_H
#define MEDIA_STRATEGY_SVC_STRATEGY_DOWN_H

#include <cstdint>

#include "media/strategy/strategy_outbox.h"
#include "media/strategy/strategy_types.h"

constexpr uint32_t kSvcMaxWatchWindows = 26;

// Callback types sent by the receive strategy.
constexpr uint32_t kStrategyCbDownTmmbr = 5;
constexpr uint32_t kStrategyCbWatchWindows = 6;
constexpr uint32_t kStrategyCbDataTmmbr = 8;

// Data-share states.
constexpr uint32_t kDataStateNone = 0;
constexpr uint32_t kDataStateLocal = 1;   // the local client shares (data sent)
constexpr uint32_t kDataStateRemote = 2;  // a remote share is received

struct SvcVideoWndEntry {
  uint64_t renderId;
  uint32_t ssrc;  // 0 marks an empty entry
  uint32_t width;
  uint32_t height;
  uint32_t sharpness;
  uint32_t maxDataRate[3];  // per protocol: H.264, H.265, third slot; 0 unknown
  uint32_t minDataRate[3];
  uint8_t protocol;               // 0, 1 or 2
  uint32_t distributedBandwidth;  // written back by the distribution
};

// What the data-share state hands to the strategies; all zero unless set.
struct DataStrategyRecord {
  uint32_t state;
  uint32_t videoFirst;
  uint32_t maxDataBitrate;
  uint32_t minDataBitrate;
  uint8_t currentFrameRate;
  uint8_t maxFrameRate;
};

// Down-stream TMMBR table (callback type 5).
struct SvcDownTmmbrEntry {
  uint32_t ssrc;
  uint32_t tmmbr;
  uint32_t reserved[2];
};
struct SvcDownTmmbrTable {
  uint32_t count;
  SvcDownTmmbrEntry entries[kSvcMaxWatchWindows];
};

// Window list (callback type 6; the count is value1).
struct SvcWatchWindow {
  uint32_t ssrc;
  uint64_t renderId;
  uint32_t width;
  uint32_t height;
  uint32_t sharpness;
};

// The process-wide watch parameters of the big-window floor.
struct StrategyWatchParams {
  int32_t isTarvik;
  int32_t screenMode;
  int32_t bandWidth720p;
  int32_t bandWidth1080p;
  uint32_t recvMaxBandwidth;
};
// Stores the record for every session's receive strategy (null: ignored).
// Any thread.
void SvcStrategyDownSetWatchParams(const StrategyWatchParams* params);

class SvcStrategyDown {
 public:
  SvcStrategyDown() = default;
  SvcStrategyDown(const SvcStrategyDown&) = delete;
  SvcStrategyDown& operator=(const SvcStrategyDown&) = delete;

  void SvcStrategyRegisterCallback(void* user, StrategyCallbackFunc callback);

  // A new watch list of `count` entries (the caller's entries receive their
  // distributed bandwidth). 1 for null entries or 27 windows or more, else 0.
  uint32_t SvcStrategySetAllSvcDownStream(SvcVideoWndEntry* entries, uint32_t count,
                                          uint32_t adjustFlag);
  // Keeps the entries with an SSRC; redistributes unless the list is
  // equivalent to the saved one, whose shares it then hands back.
  void SvcStrategyUpdataSvcVideoWnd(SvcVideoWndEntry* entries, uint32_t count);
  // A new receive TMMBR (0: fall back to the video bandwidth). 0 or 1.
  uint32_t DataStrategyRedistributeVideoDataTmmbr(uint32_t detectedTmmbr, SvcVideoWndEntry* entries,
                                                  uint32_t count);
  uint32_t DataStrategyProcessLocalVideoDataTmmbr(uint32_t bandwidth, SvcVideoWndEntry* entries,
                                                  uint32_t count);
  // Divides `videoBandwidth` over the saved watch list; `entries` may be null.
  void SvcStrategyDistributeVideoTmmbr(uint32_t videoBandwidth, SvcVideoWndEntry* entries,
                                       uint32_t count);
  // 0 when the saved window of `ssrc` changed protocol, else -1.
  int32_t UpdateSavedReqWatchInfo(uint32_t ssrc, uint32_t protocol);
  // Both steps at once: when the window's protocol changed, the detected
  // TMMBR is redistributed (its result: 0 or 1); else 0.
  uint32_t RedistributeAfterProtocolChange(uint32_t ssrc, uint32_t protocol);
  // Replaces the video bandwidth when `bweBandwidth` is non-zero and new.
  void SvcStrategySetVideoBandwidth(uint32_t bweBandwidth);
  void SvcStrategySetDataStrategy(const DataStrategyRecord* record);

  uint32_t DetectedTmmbr();
  uint32_t VideoBandwidth();

  // Rates a window of this size needs when its receiver gave none.
  static void SvcStrategyReCalcuResMaxMinDatarate(uint32_t width, uint32_t height,
                                                  uint32_t* minRate, uint32_t* maxRate);

 private:
  struct BwSetEntry {
    uint32_t ssrc;
    uint16_t height;
    uint16_t width;
    uint16_t minRate;
    uint16_t maxRate;
    uint16_t assigned;
  };

  void SvcStrategyDistributeTmmbrForDisAdjRes(uint32_t bandwidth, BwSetEntry* set, uint32_t n,
                                              uint32_t smallestMin);
  void SvcStrategyDistributeTmmbrForEnAdjRes(uint32_t bandwidth, BwSetEntry* set, uint32_t n);
  uint32_t WindowMaxRate(const SvcVideoWndEntry& w) const;

  StrategyOutbox m_outbox;
  uint32_t m_adjustFlag = 0;
  uint32_t m_windowCount = 0;
  SvcVideoWndEntry m_windows[kSvcMaxWatchWindows]{};
  uint32_t m_detectedTmmbr = 0;
  uint32_t m_videoBandwidth = 4096;
  DataStrategyRecord m_data{};
};

#endif  // MEDIA_STRATEGY_SVC_STRATEGY_DOWN_H

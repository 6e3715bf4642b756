// The session's side of the strategy: the callback through which the
// strategy's decisions reach the session's objects and the application, and
// the byte layouts of the application records the session translates into
// strategy records (watch requests, down-stream requests, resolution tables,
// watch parameters). The layouts are little-endian and part of the interface
// with the application; counts in them are bounded before any row is read.
#ifndef MEDIA_SESSION_RTC_MEDIA_STRATEGY_H
#define MEDIA_SESSION_RTC_MEDIA_STRATEGY_H

#include <cstdint>

#include "media/strategy/strategy_types.h"

// Watch request table (send side of a video update, and the auxiliary one).
constexpr uint32_t kWatchReqTableSize = 920;
constexpr uint32_t kWatchReqSeqSize = 136;
constexpr uint32_t kWatchReqCountAt = 136;
constexpr uint32_t kWatchReqRowsAt = 144;
constexpr uint32_t kWatchReqRowSize = 48;
constexpr uint32_t kWatchReqMaxRows = 16;
constexpr uint32_t kWatchReqFrameRateFlagAt = 912;
constexpr uint32_t kWatchReqAdjustResAt = 916;

// Down-stream request table (receive side of a video update).
constexpr uint32_t kDownReqTableSize = 3964;
constexpr uint32_t kDownReqWindowsAt = 8;
constexpr uint32_t kDownReqWindowSize = 152;
constexpr uint32_t kDownReqMaxWindows = 26;
constexpr uint32_t kDownReqAdjustAt = 3960;
constexpr uint32_t kDownReqDistributedAt = 80;  // within a window entry

// Data down-stream request (receive side of an auxiliary update).
constexpr uint32_t kDataDownReqBandwidthAt = 32;
constexpr uint32_t kDataDownReqProtocolAt = 80;
constexpr uint32_t kDataDownReqProtocols = 3;

// Resolution table of MEDIA_SetVideoCaps.
constexpr uint32_t kResTblRowsAt = 8;
constexpr uint32_t kResTblRowSize = 20;
constexpr uint32_t kResTblMaxRows = 16;

// Watch parameters record (24 bytes).
struct MediaWatchParams {
  int32_t isTarvik;
  int16_t screenMode;
  uint16_t pad;
  int32_t bandWidth720p;
  int32_t bandWidth1080p;
  uint32_t recvMaxBandwidth;
  uint32_t enableNoMark;
};
static_assert(sizeof(MediaWatchParams) == 24, "the watch parameters are 24 bytes");

// The strategy report of event 1001 (the answer to the remote watch requests).
constexpr uint32_t kStrategyReportSize = 920;

// Lowest bit rate a data share is given, kbit/s.
constexpr uint32_t kDataMinBitrate = 64;
// Frame rate of a share whose request does not ask for the capture's rate.
constexpr uint32_t kDataDefaultFrameRate = 3;

// The strategy callback; `user` is the session (CMedia).
void MediaStrategyCbProcess(void* user, uint32_t type, StrategyCallbackPayload* payload);
// Process-wide: hands the record to the strategies and switches no-mark
// decoding on exactly when isTarvik is 0 and the switch is non-zero.
void SetWatchParams(const MediaWatchParams* params);

#endif  // MEDIA_SESSION_RTC_MEDIA_STRATEGY_H

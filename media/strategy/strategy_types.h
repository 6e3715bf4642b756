// Records shared by the send strategy, its parameters and the session.
//
// The send strategy works on two row formats: the data-rate row (one
// resolution of a data-rate table, with the channel bandwidth from which it
// may be sent and its bit-rate ranges per P-frame type) and the SVC
// resolution row (one layer a watcher requests or the strategy chose). Its
// decisions reach the session through one callback with a numeric type; the
// payload records of those callbacks are defined here too. All bandwidths are
// in kbit/s.
#ifndef MEDIA_STRATEGY_STRATEGY_TYPES_H
#define MEDIA_STRATEGY_STRATEGY_TYPES_H

#include <cstdint>

// Resolution classes of both row formats; 5 in a requested class means any.
constexpr uint32_t kSvcResolution90p = 0;
constexpr uint32_t kSvcResolution180p = 1;
constexpr uint32_t kSvcResolution360p = 2;   // 270p and 360p
constexpr uint32_t kSvcResolution720p = 3;   // 540p and 720p
constexpr uint32_t kSvcResolution1080p = 4;  // 900p and 1080p
constexpr uint32_t kSvcResolutionAny = 5;

// P-frame types: which bit-rate range of a data-rate row applies.
constexpr uint32_t kPFrameSingle = 0;
constexpr uint32_t kPFrameBigLittle = 1;
constexpr uint32_t kPFrameReference = 2;

// Video protocols of a layer.
constexpr uint32_t kSvcProtocolH264 = 0;
constexpr uint32_t kSvcProtocolH265 = 1;

constexpr uint32_t kSvcMaxResolutionRows = 16;
constexpr uint32_t kSvcMaxDatarateSteps = 16;
constexpr uint32_t kSvcSeqNoSize = 129;

struct SvcDatarateRow {
  uint32_t resolutionClass;
  uint16_t bandwidthThreshold;  // channel bandwidth from which the row may be chosen
  uint16_t height;
  uint16_t width;
  uint16_t minFrameRate;
  uint16_t frameRate;
  uint16_t singlePMin;
  uint16_t singlePMax;
  uint16_t bigLittlePMin;
  uint16_t bigLittlePMax;
  uint16_t refPMin;
  uint16_t refPMax;
  uint16_t reserved;
};

// Descriptor of a data-rate table handed in by the session.
struct SvcDatarateTableDesc {
  uint32_t tableType;  // 0 to 9
  uint32_t rowCount;
  const SvcDatarateRow* rows;
};

struct SvcResolutionRow {
  uint32_t resolutionClass;
  uint32_t protocol;
  uint32_t ssrc;
  uint16_t height;
  uint16_t width;
  uint16_t bandwidth;
  uint16_t frameRate;
  uint16_t status;  // from the watcher; in a response 0 sent, 1 not sent
  uint16_t reserved;
  uint32_t requestedClass;  // kSvcResolutionAny accepts any class
  uint32_t reserved2;
  uint64_t streamId;
  uint32_t ltrfEnabled;
  uint32_t forceUpdate;
};

struct SvcResolutionTable {
  uint32_t rowCount;
  SvcResolutionRow rows[kSvcMaxResolutionRows];
};

// A remote watch request for the local video ("svcwatch-req").
struct SvcWatchRequest {
  char seqNo[kSvcSeqNoSize];
  SvcResolutionTable table;
  uint32_t bEncAdjustRes;
};

// The answer to a watch request (callback type 3): one row per requested layer.
struct SvcWatchResponse {
  char seqNo[kSvcSeqNoSize];
  SvcResolutionTable table;
};

// One resolution an encoder may move through under a layer.
struct MediaSvcDatarateStep {
  uint16_t height;
  uint16_t width;
  uint16_t minFrameRate;
  uint16_t frameRate;
  uint16_t maxBitrate;
  uint16_t minBitrate;
};

struct MediaSvcLayer {
  uint32_t resolutionClass;
  uint32_t protocol;
  uint32_t ssrc;
  uint16_t height;
  uint16_t width;
  uint16_t bandwidth;
  uint16_t frameRate;
  uint32_t stepCount;
  MediaSvcDatarateStep steps[kSvcMaxDatarateSteps];
  uint64_t streamId;
  uint32_t ltrfEnabled;
  uint32_t forceUpdate;
};

// The layer set for the encoders (callback type 0).
struct MediaSvcResolutionTable {
  uint32_t ssrcStart;
  uint32_t ssrcEnd;
  uint32_t layerCount;
  uint32_t reserved;
  MediaSvcLayer layers[kSvcMaxResolutionRows];
  uint32_t adjustResolution;
};

// Per-layer send bit rates (callback type 1).
struct SvcUpTmmbrEntry {
  uint32_t ssrc;
  uint32_t undeductedShare;  // the layer's share of the bandwidth before deduction
  uint32_t flowCtrlRate;     // 0 when no flow-control bandwidth is known
  uint32_t bitrate;
};
struct SvcUpTmmbrTable {
  uint32_t layerCount;
  SvcUpTmmbrEntry layers[kSvcMaxResolutionRows];
};

// The data-rate table the session hands to the application: the rows of the
// table the send strategy would use for a protocol, with the bit rates of the
// current P-frame type (0 for an unknown type).
struct MediaDatarateRow {
  uint16_t width;
  uint16_t height;
  uint8_t frameRate;
  uint16_t maxBitrate;
  uint8_t minFrameRate;
  uint16_t minBitrate;
  uint32_t resolutionClass;
  uint16_t bandwidthThreshold;
};
struct MediaDatarateTable {
  uint32_t tableType;
  uint16_t rowCount;
  MediaDatarateRow rows[kSvcMaxResolutionRows];
};

// Strategy callback types sent by the send strategy.
constexpr uint32_t kStrategyCbUpLayers = 0;
constexpr uint32_t kStrategyCbUpBitrates = 1;
constexpr uint32_t kStrategyCbWatchResponse = 3;

struct StrategyCallbackPayload {
  uint32_t value0;
  uint32_t value1;
  void* data;  // valid during the call only
};
// Runs synchronously on the thread that made the decision.
using StrategyCallbackFunc = void (*)(void* user, uint32_t type, StrategyCallbackPayload* payload);

#endif  // MEDIA_STRATEGY_STRATEGY_TYPES_H

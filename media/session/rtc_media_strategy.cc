// Strategy callbacks and bandwidth operations of the session.
#include "media/session/rtc_media_strategy.h"

#include <cstring>
#include <new>

#include "media/common/media_log.h"
#include "media/session/rtc_media.h"
#include "media/session/rtc_media_callback.h"
#include "media/strategy/strategy_interface.h"
#include "transport/trox/trox_connection.h"
#include "media/common/media_utils.h"

namespace {

// Moves bandwidth and stream-layout decisions between the application, the strategy object behind
// m_pStrategy, and the video and data-share streams behind m_pVideo and m_pAux. Requests mostly
// arrive as raw byte tables, are read at fixed offsets into zeroed local structs, and are then
// handed to m_pStrategy. Decisions come back through MediaStrategyCbProcess, which turns its user
// pointer into a CMedia and routes each callback type to a Handle method that updates a stream or
// raises an event. The stream and strategy pointers may be null, so they are tested before use.
// Row counts taken from a table are limited before they drive a loop.
constexpr uint32_t kStrategyCbClearWord = 2;
// SetVideoTmmbr compares its direction argument with these two values.
constexpr uint32_t kTmmbrDirectionVideo = 0;
constexpr uint32_t kTmmbrDirectionData = 1;
constexpr uint32_t kDataRequestRemoteShare = 1;

// The Read and Write helpers go through memcpy because fields sit at arbitrary byte offsets, where
// a cast pointer could be misaligned. Values keep the host's byte order.
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
uint16_t ReadU16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
uint64_t ReadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }

// Copies the NUL-terminated text at `src` (at most `srcSize` bytes read)
// into `dst`, always terminated.
void CopyText(char* dst, size_t dstSize, const uint8_t* src, size_t srcSize) {
  size_t n = 0;
  // The test n + 1 < dstSize keeps one byte free for the terminator, so with an 8-byte dst at most
  // 7 characters are copied. dstSize must be at least 1.
  while (n < srcSize && n + 1 < dstSize && src[n] != 0) {
    ++n;
  }
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

// Counts written by the application are bounded by what its table can hold.
uint32_t Bounded(uint32_t count, uint32_t max, const char* what) {
  if (count > max) {
    // An excessive count is cut rather than refused: a count of 40 against a maximum of 32 is
    // logged and becomes 32, so the first 32 rows are used and the rest are ignored.
    MEDIA_LOG(kLogError, "%s count %u above %u, only %u read", what, count, max, max);
    return max;
  }
  return count;
}

void LogUpLayers(const MediaSvcResolutionTable* table) {
  const uint32_t layers = Bounded(table->layerCount, kSvcMaxResolutionRows, "layer");
  for (uint32_t i = 0; i < layers; ++i) {
    const MediaSvcLayer& layer = table->layers[i];
    char text[1024];
    int used = snprintf(text, sizeof(text), "%s",
                        "datarataTbl:w:1, h:2, minf:3, maxf:4, minDatarate:5, maxDatarate:6");
    const uint32_t steps = Bounded(layer.stepCount, kSvcMaxDatarateSteps, "step");
    // snprintf returns the length it wanted to write, so used can pass 1024 once the text is
    // truncated. Testing it before each step ends the loop before sizeof(text) - used could wrap
    // to a huge size.
    for (uint32_t s = 0; s < steps && used > 0 && used < static_cast<int>(sizeof(text)); ++s) {
      const MediaSvcDatarateStep& st = layer.steps[s];
      used += snprintf(text + used, sizeof(text) - used, "[%u*%u, %u, %u, %u, %u]", st.width,
                       st.height, st.minFrameRate, st.frameRate, st.minBitrate, st.maxBitrate);
    }
    MEDIA_LOG(kLogInfo, "ssrc:%u, w:%u, h:%u, bandwidth:%u protocol:%u streamId:%llu, %s",
              layer.ssrc, layer.width, layer.height, layer.bandwidth, layer.protocol,
              static_cast<unsigned long long>(layer.streamId), text);
  }
}

}  // namespace

// Entry point for strategy callbacks. The user pointer must be the CMedia itself, since it is cast
// back without a check. Which of value0, value1 and data carries meaning depends on the type, and
// the handlers' return codes are dropped here.
void MediaStrategyCbProcess(void* user, uint32_t type, StrategyCallbackPayload* payload) {
  if (user == nullptr) {
    MEDIA_LOG(kLogError, "pObj is null");
    return;
  }
  MEDIA_LOG(kLogInfo, "MediaStrategyCbProcess pOjb:%u, ulCbType:%u", Low16(user), type);
  if (payload == nullptr) {
    return;
  }
  auto* media = static_cast<CMedia*>(user);
  switch (type) {
    case kStrategyCbUpLayers:
      media->HandleStrategyUpdateUpVideoStream(payload->value0, payload->data);
      break;
    case kStrategyCbUpBitrates:
      media->HandleStrategyUpdateUpStreamTmmbr(payload->data);
      break;
    case kStrategyCbClearWord:
      // This callback answers through the payload: the 32-bit word that data points to is set to
      // zero for the caller to read.
      if (payload->data != nullptr) {
        WriteU32(static_cast<uint8_t*>(payload->data), 0);
      }
      break;
    case kStrategyCbWatchResponse:
      media->HandleStrategyReportUpVideoStream(payload->data);
      break;
    case kStrategyCbDownTmmbr:
      media->HandleStrategyUpdateDownStreamTmmbr(payload->value1, payload->data, false);
      break;
    case kStrategyCbShareFrameRate: {
      // The event receives the address of this local copy, which is valid only until the callback
      // returns.
      uint32_t frameRate = payload->value0;
      MediaVideoEventCallback(MEDIA_EVENT_VIDEO_STRATEGY_KIND7, media->GetSessionId(), &frameRate,
                              sizeof(frameRate));
      break;
    }
    case kStrategyCbDataTmmbr:
      // A data-share limit is one number with no table, so data is null here. That works because
      // the aux branch of the handler returns before its null test on data.
      media->HandleStrategyUpdateDownStreamTmmbr(payload->value1, nullptr, true);
      break;
    default:
      break;
  }
}

int32_t CMedia::HandleStrategyUpdateUpVideoStream(uint32_t bandwidth, void* data) {
  if (data == nullptr) {
    MEDIA_LOG(kLogError, "pData is null!");
    return MEDIA_ERR_FAILED;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null!");
    return MEDIA_ERR_FAILED;
  }
  // The statistic is recorded before the table is applied, so it keeps the new bandwidth even if
  // UpdateUpStream then fails.
  m_pVideo->SetUpStreamBandwidthStatistic(bandwidth);
  const auto* table = static_cast<const MediaSvcResolutionTable*>(data);
  LogUpLayers(table);
  const int32_t ret = m_pVideo->UpdateUpStream(table);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "UpdateSvcUpStream failed! iRet:%d", ret);
  }
  return ret;
}

int32_t CMedia::HandleStrategyUpdateUpStreamTmmbr(void* data) {
  if (data == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return MEDIA_ERR_FAILED;
  }
  const auto* in = static_cast<const SvcUpTmmbrTable*>(data);
  // The video side orders each row SSRC, share, assigned rate, flow-control rate.
  SvcUpTmmbrTable out{};
  out.layerCount = Bounded(in->layerCount, kSvcMaxResolutionRows, "layer");
  for (uint32_t i = 0; i < out.layerCount; ++i) {
    out.layers[i].ssrc = in->layers[i].ssrc;
    out.layers[i].undeductedShare = in->layers[i].undeductedShare;
    // The two rates change places on the way: an input row with bitrate 800 and flowCtrlRate 600
    // leaves with flowCtrlRate 800 and bitrate 600. Copying the table as a block would lose this.
    out.layers[i].flowCtrlRate = in->layers[i].bitrate;
    out.layers[i].bitrate = in->layers[i].flowCtrlRate;
  }
  return m_pVideo->UpdateUpStreamTmmbr(&out);
}

// Flattens the strategy's answer to a watch request into the byte layout that MediaSetAllUpStream
// reads, then raises it as an event. Offsets changed in one of the two methods must change in the
// other.
int32_t CMedia::HandleStrategyReportUpVideoStream(void* data) {
  if (data == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  const auto* response = static_cast<const SvcWatchResponse*>(data);
  // Zero filling matters: it terminates the sequence text and leaves unused rows and unwritten row
  // bytes at 0. The buffer must have room for kWatchReqMaxRows full rows after kWatchReqRowsAt.
  uint8_t report[kStrategyReportSize] = {};
  const size_t seqLen = strnlen(response->seqNo, sizeof(response->seqNo) - 1);
  // At most kWatchReqSeqSize - 1 characters are copied, so a longer sequence text is shortened and
  // the last byte of its slot stays zero.
  std::memcpy(report, response->seqNo, seqLen < kWatchReqSeqSize ? seqLen : kWatchReqSeqSize - 1);
  const uint32_t rows = Bounded(response->table.rowCount, kWatchReqMaxRows, "response row");
  WriteU32(report + kWatchReqCountAt, rows);
  for (uint32_t i = 0; i < rows; ++i) {
    const SvcResolutionRow& r = response->table.rows[i];
    uint8_t* row = report + kWatchReqRowsAt + kWatchReqRowSize * i;
    WriteU32(row, r.ssrc);
    // Height comes before width in this layout, and both use 16-bit slots.
    WriteU16(row + 4, r.height);
    WriteU16(row + 6, r.width);
    WriteU16(row + 8, r.bandwidth);
    WriteU16(row + 10, r.status);
    WriteU32(row + 12, r.protocol);
  }
  // The event is raised even without a video stream, with null in place of the deliveries. The
  // full buffer size is passed whatever the row count, so the receiver has to go by the count
  // word.
  MediaVideoEventOf(m_pVideo != nullptr ? &m_pVideo->StreamDeliveries() : nullptr,
                    MEDIA_EVENT_VIDEO_UP_LAYERS, GetSessionId(), report, sizeof(report));
  return 0;
}

// Serves two streams with different inputs. With aux set, only tmmbr is used and data may be null;
// otherwise the limits come per window from the table in data, and tmmbr is not used.
int32_t CMedia::HandleStrategyUpdateDownStreamTmmbr(uint32_t tmmbr, void* data, bool aux) {
  if (aux) {
    if (m_pAux == nullptr) {
      return MEDIA_ERR_FAILED;
    }
    m_pAux->SetDownStreamTmmbrStatistic(tmmbr);
    m_pAux->UpdateDownStreamTmmbr(tmmbr);
    return 0;
  }
  if (data == nullptr) {
    return MEDIA_ERR_FAILED;
  }
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return MEDIA_ERR_FAILED;
  }
  const auto* in = static_cast<const SvcDownTmmbrTable*>(data);
  // The table is rebuilt locally with the limited count, so the video side never sees a count
  // above kSvcMaxWatchWindows.
  SvcDownTmmbrTable out{};
  out.count = Bounded(in->count, kSvcMaxWatchWindows, "window");
  for (uint32_t i = 0; i < out.count; ++i) {
    out.entries[i].ssrc = in->entries[i].ssrc;
    out.entries[i].tmmbr = in->entries[i].tmmbr;
  }
  return m_pVideo->UpdateDownStreamTmmbr(&out);
}

int32_t CMedia::MediaSetStrategyParams(const MEDIA_STREAM_PARAMS* params) {
  if (params == nullptr) {
    MEDIA_LOG(kLogError, "pstChanParam is null");
    return MEDIA_ERR_FAILED;
  }
  // Fields not assigned below stay zero. pFrameType does not come from the caller; it is set to
  // kPFrameBigLittle for each call.
  StrategyParamsRecord record{};
  record.encodeBandwidth = params->uiBandwidth;
  record.bweBandwidth = params->uiBweBandwidth;
  record.pFrameType = kPFrameBigLittle;
  record.ssrcStart = params->uiSendSsrcStart;
  record.ssrcEnd = params->uiSendSsrcEnd;
  record.startDetect = params->uiStrategyFlag;
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null");
    return MEDIA_ERR_FAILED;
  }
  return static_cast<int32_t>(m_pStrategy->StrategySetParams(&record));
}

// Parses the application's watch request and passes it to the strategy. The table must be readable
// up to the last row its count announces, within kWatchReqMaxRows, because no length is passed in.
int32_t CMedia::MediaSetAllUpStream(const void* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "pstReqTable is null!");
    return MEDIA_ERR_FAILED;
  }
  const auto* t = static_cast<const uint8_t*>(table);
  SvcWatchRequest request{};
  CopyText(request.seqNo, sizeof(request.seqNo), t, kWatchReqSeqSize);
  const uint32_t rows = Bounded(ReadU32(t + kWatchReqCountAt), kWatchReqMaxRows, "watch request");
  request.table.rowCount = rows;
  request.bEncAdjustRes = ReadU32(t + kWatchReqAdjustResAt);
  for (uint32_t i = 0; i < rows; ++i) {
    // Row i starts kWatchReqRowSize * i bytes after kWatchReqRowsAt, so row 2 lies two full rows
    // in. Fields are read up to byte 43 of a row, so the row size can't drop below 44.
    const uint8_t* row = t + kWatchReqRowsAt + kWatchReqRowSize * i;
    SvcResolutionRow& r = request.table.rows[i];
    r.ssrc = ReadU32(row);
    r.height = ReadU16(row + 4);
    r.width = ReadU16(row + 6);
    r.bandwidth = ReadU16(row + 8);
    r.protocol = ReadU32(row + 12);
    r.requestedClass = ReadU32(row + 16);
    r.streamId = ReadU64(row + 24);
    r.ltrfEnabled = ReadU32(row + 36);
    r.forceUpdate = ReadU32(row + 40);
    // The 16-bit word at offset 10 is only logged. It is the slot that carries the status in the
    // report going the other way.
    MEDIA_LOG(kLogInfo, "%u %u*%u %ukbps %u %u %llu LTRF:%d protocolType:%u, bForceUpdateStream:%d",
              r.ssrc, r.width, r.height, r.bandwidth, ReadU16(row + 10), r.requestedClass,
              static_cast<unsigned long long>(r.streamId), static_cast<int32_t>(r.ltrfEnabled),
              r.protocol, static_cast<int32_t>(r.forceUpdate));
  }
  // Tested after parsing, so the requested rows reach the log even when there is no strategy to
  // receive them.
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return MEDIA_ERR_FAILED;
  }
  const uint32_t ret = m_pStrategy->StrategySetAllUpStream(&request);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaSessionSetAllUpStream failed!");
  }
  return static_cast<int32_t>(ret);
}

// The table is both input and output: window requests are read from it, and the bandwidth the
// strategy grants to each window is written back into the same entries.
int32_t CMedia::MediaSetAllDownStream(void* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "pstReqTable is null!");
    return MEDIA_ERR_FAILED;
  }
  auto* t = static_cast<uint8_t*>(table);
  const uint32_t count = Bounded(ReadU32(t), kDownReqMaxWindows, "window request");
  // Zeroed so that distributedBandwidth reads as 0 for a window the strategy leaves alone.
  SvcVideoWndEntry windows[kDownReqMaxWindows] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = t + kDownReqWindowsAt + kDownReqWindowSize * i;
    SvcVideoWndEntry& w = windows[i];
    w.renderId = ReadU64(e);
    w.ssrc = ReadU32(e + 8);
    w.width = ReadU32(e + 12);
    w.height = ReadU32(e + 16);
    w.sharpness = ReadU32(e + 20);
    // Three maximum rates are followed by three minimum rates, four bytes each. For p = 1 the
    // maximum is at offset 28 and the minimum at 40; the log below shows index 0 as H264 and index
    // 1 as H265.
    for (uint32_t p = 0; p < 3; ++p) {
      w.maxDataRate[p] = ReadU32(e + 24 + 4 * p);
      w.minDataRate[p] = ReadU32(e + 36 + 4 * p);
    }
    // Only the low 8 bits are kept, so protocol values need to stay within 0 to 255.
    w.protocol = static_cast<uint8_t>(ReadU32(e + 72));
    MEDIA_LOG(kLogInfo,
              "%u %u*%u H264[%u-%ukbps] H265[%u-%ukbps] %u %u, combine[%u, %u, %u, %u], view[%u]",
              w.ssrc, w.height, w.width, w.minDataRate[0], w.maxDataRate[0], w.minDataRate[1],
              w.maxDataRate[1], ReadU32(e + 48), w.sharpness, ReadU32(e + 96), ReadU32(e + 100),
              ReadU32(e + 108), ReadU32(e + 132), static_cast<uint32_t>(w.renderId));
  }
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return MEDIA_ERR_FAILED;
  }
  // The descriptor refers to the local windows array instead of a copy, which is how the
  // strategy's results become visible to the write-back loop.
  StrategyDownStream down{ReadU32(t + kDownReqAdjustAt), windows, count};
  const uint32_t ret = m_pStrategy->StrategySetAllDownStream(&down);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaSessionSetAllUpStream failed!");
  }
  // Runs even when the strategy returned an error, so the caller should check the return code
  // before relying on the bandwidths. Windows beyond the limited count are not touched.
  for (uint32_t i = 0; i < count; ++i) {
    WriteU32(t + kDownReqWindowsAt + kDownReqWindowSize * i + kDownReqDistributedAt,
             windows[i].distributedBandwidth);
  }
  return static_cast<int32_t>(ret);
}

// Tells the strategy whether this side is sharing data, using the same count and flag offsets as a
// watch request. Without an aux stream, the capture rate and the maximum bit rate are both 0.
int32_t CMedia::MediaSetDataUpStream(const void* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "pstReqTable is null");
    return MEDIA_ERR_FAILED;
  }
  const auto* t = static_cast<const uint8_t*>(table);
  const uint32_t captureRate = m_pAux != nullptr ? m_pAux->GetCaptureFrameRate() : 0;
  DataShareStateInfo info{};
  // Just the presence of rows matters here: a count of 1 or 5 gives kDataStateLocal, and 0 gives
  // kDataStateNone.
  info.state = ReadU32(t + kWatchReqCountAt) != 0 ? kDataStateLocal : kDataStateNone;
  info.minDataBitRate = kDataMinBitrate;
  info.maxDataBitRate = m_pAux != nullptr ? m_pAux->GetSendBandwidth() : 0;
  // Despite its name, this field carries a frame rate. With a capture rate of 30 and the flag at
  // 1, it and maxFrameRate are both 30; with any other flag it is kDataDefaultFrameRate while
  // maxFrameRate stays 30.
  info.currentCPULevel = static_cast<uint16_t>(
      ReadU32(t + kWatchReqFrameRateFlagAt) == 1 ? captureRate : kDataDefaultFrameRate);
  info.maxFrameRate = static_cast<uint16_t>(captureRate);
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return MEDIA_ERR_FAILED;
  }
  const uint32_t ret = m_pStrategy->StrategyDataAction(&info);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaSessionSetAllUpStream failed!");
  }
  return static_cast<int32_t>(ret);
}

int32_t CMedia::MediaSetDataDownStream(const void* request) {
  if (request == nullptr) {
    MEDIA_LOG(kLogError, "pstReqTable is null");
    return MEDIA_ERR_FAILED;
  }
  const auto* r = static_cast<const uint8_t*>(request);
  DataShareStateInfo info{};
  info.minDataBitRate = kDataMinBitrate;
  // A zero first word means no remote share is wanted. State and maximum rate then stay at their
  // zero defaults, and the strategy is still told.
  if (ReadU32(r) != 0) {
    info.state = kDataStateRemote;
    const uint32_t protocol = ReadU32(r + kDataDownReqProtocolAt);
    uint32_t bandwidth = 0;
    // The request holds one 32-bit bandwidth per protocol, so protocol 1 is read 4 bytes after
    // kDataDownReqBandwidthAt. The range test keeps an unknown protocol from reading past that
    // array.
    if (protocol < kDataDownReqProtocols) {
      bandwidth = ReadU32(r + kDataDownReqBandwidthAt + 4 * protocol);
    } else {
      MEDIA_LOG(kLogWarning, "protocolType is out of range: %d", static_cast<int32_t>(protocol));
    }
    // Both a stored 0 and an out-of-range protocol fall back to the aux stream's receive
    // bandwidth. Without an aux stream the limit remains 0.
    if (bandwidth == 0 && m_pAux != nullptr) {
      bandwidth = m_pAux->GetRecvBandwidth();
    }
    info.maxDataBitRate = bandwidth;
  }
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return MEDIA_ERR_FAILED;
  }
  const uint32_t ret = m_pStrategy->StrategyDataAction(&info);
  if (ret != 0) {
    MEDIA_LOG(kLogError, "MediaSessionSetAllUpStream failed!");
  }
  return static_cast<int32_t>(ret);
}

// caps must hold four 32-bit words: mask, width, height and frame rate. A flag other than 0 only
// logs them.
int32_t CMedia::SetStrategyCaps(int32_t flag, void* caps) {
  if (m_pStrategy == nullptr || caps == nullptr) {
    MEDIA_LOG(kLogError, "[CameraCapabilty]m_pStrategy or prams is null");
    return MEDIA_ERR_FAILED;
  }
  uint32_t words[4];
  std::memcpy(words, caps, sizeof(words));
  MEDIA_LOG(kLogInfo, "[CameraCapability] w %d h %d fps %d mask:%d ", static_cast<int32_t>(words[1]),
            static_cast<int32_t>(words[2]), static_cast<int32_t>(words[3]),
            static_cast<int32_t>(words[0]));
  if (flag == 0) {
    // Skips the mask, so the handler sees width, height and frame rate as its entries 0 to 2. Its
    // result is not passed on: a zero width is rejected there, yet this method still returns 0.
    HandleVideoUpdateCameraCapability(&words[1]);
  }
  return 0;
}

int32_t CMedia::HandleVideoUpdateCameraCapability(const uint32_t* info) {
  if (m_pStrategy == nullptr || info == nullptr) {
    MEDIA_LOG(kLogError, "[CameraCapability]m_pStrategy or pstInfo  is null");
    return MEDIA_ERR_FAILED;
  }
  // All three values must be non-zero, although only the width goes to the strategy; height and
  // frame rate are just checked and logged.
  if (info[0] == 0 || info[1] == 0 || info[2] == 0) {
    MEDIA_LOG(kLogError, "[CameraCapability]pstInfo illegal");
    return MEDIA_ERR_FAILED;
  }
  MEDIA_LOG(kLogInfo, "[CameraCapability] w %d h %d fps %d", static_cast<int32_t>(info[0]),
            static_cast<int32_t>(info[1]), static_cast<int32_t>(info[2]));
  // The width is stored before the strategy is asked whether the upstream layers need updating, so
  // an update triggered below runs with the new width already set.
  m_pStrategy->StrategySetCameraWidth(info[0]);
  if (m_pStrategy->StrategyJudgeUpdateSvcUpStream(info[0]) != 0) {
    m_pStrategy->StrategyUpdateSvcUpStream();
    MEDIA_LOG(kLogInfo, "[CameraCapabilty]Update By CameraCapbility end");
  } else {
    MEDIA_LOG(kLogInfo, "[CameraCapability]No need UpdateSvcUpStream end");
  }
  return 0;
}

// Forces the upstream update without new camera values and without asking
// StrategyJudgeUpdateSvcUpStream first.
void CMedia::VideoUpdateCameraCapability() {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "[CameraCapability]m_pStrategy is null");
    return;
  }
  m_pStrategy->StrategyUpdateSvcUpStream();
  MEDIA_LOG(kLogInfo, "[CameraCapabilty]Update By CameraCapbility end");
}

int32_t CMedia::SetVideoTmmbr(int32_t direction, uint32_t bandwidth) {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null");
    return MEDIA_ERR_FAILED;
  }
  // The video stream is required for the data direction too, because it also records the
  // data-share limit.
  if (m_pVideo == nullptr) {
    MEDIA_LOG(kLogError, "m_pVideo is null.");
    return MEDIA_ERR_FAILED;
  }
  // The limit for data goes to the statistics of both streams and is then redistributed; the limit
  // for video feeds the strategy's detection and the video statistics. Any other direction changes
  // nothing and still returns 0.
  if (direction == static_cast<int32_t>(kTmmbrDirectionData)) {
    m_pVideo->SetDataTmmbrStatistic(bandwidth);
    if (m_pAux != nullptr) {
      m_pAux->SetDataTmmbrStatistic(bandwidth);
    }
    m_pStrategy->StrategyRedistributeDataTmmbr(bandwidth);
  } else if (direction == static_cast<int32_t>(kTmmbrDirectionVideo)) {
    m_pStrategy->StrategyUpdateDetectTmmbr(bandwidth);
    m_pVideo->SetVideoTmmbrStatistic(bandwidth);
  }
  return 0;
}

// The return value 0 only says that the strategy was asked; StrategyUpdateDownStreamTmmbr's
// outcome is not reported here.
int32_t CMedia::UpdateDownStreamTmmbrDistribute(uint32_t ssrc, uint32_t protocol) {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null");
    return MEDIA_ERR_FAILED;
  }
  m_pStrategy->StrategyUpdateDownStreamTmmbr(ssrc, protocol);
  return 0;
}

int32_t CMedia::SetVideoResTblInfo(const void* table) {
  if (table == nullptr) {
    MEDIA_LOG(kLogError, "pstStrategyParams is null");
    return MEDIA_ERR_FAILED;
  }
  const auto* t = static_cast<const uint8_t*>(table);
  const uint16_t rowCount = ReadU16(t + 4);
  // Unlike the watch tables, an oversized table is refused outright instead of being cut, so a
  // resolution table is never applied in part.
  if (rowCount == 0 || rowCount > kResTblMaxRows) {
    MEDIA_LOG(kLogError, "usTblNum is zero");
    return MEDIA_ERR_FAILED;
  }
  // The nothrow form makes a failed allocation return null, which the next test relies on.
  auto* rows = new (std::nothrow) SvcDatarateRow[rowCount];
  if (rows == nullptr) {
    MEDIA_LOG(kLogError, "pstCfgTbl malloc failed!");
    return MEDIA_ERR_FAILED;
  }
  for (uint32_t i = 0; i < rowCount; ++i) {
    const uint8_t* in = t + kResTblRowsAt + kResTblRowSize * i;
    const uint16_t maxRate = ReadU16(in + 6);
    const uint16_t minRate = ReadU16(in + 10);
    SvcDatarateRow& r = rows[i];
    // new[] may leave the rows uninitialized, so each one is cleared first and fields not set
    // below are zero.
    r = SvcDatarateRow{};
    r.resolutionClass = ReadU32(in + 12);
    r.bandwidthThreshold = ReadU16(in + 16);
    r.height = ReadU16(in + 2);
    r.width = ReadU16(in);
    r.minFrameRate = in[8];
    r.frameRate = in[4];
    // The input has one rate range per row, while the strategy keeps one for each P-frame
    // arrangement, so all three get the same range. A row with 500 to 1200 gives 500 as each
    // minimum and 1200 as each maximum.
    r.singlePMin = r.bigLittlePMin = r.refPMin = minRate;
    r.singlePMax = r.bigLittlePMax = r.refPMax = maxRate;
  }
  // From here on errors are collected in ret instead of returning at once, so that every path
  // reaches delete[].
  int32_t ret = 0;
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    ret = MEDIA_ERR_FAILED;
  } else {
    // The descriptor only borrows rows, which are freed right after the call, so the pointer must
    // not be used once StrategySetDatarateTable has returned.
    const SvcDatarateTableDesc desc{ReadU32(t), rowCount, rows};
    if (m_pStrategy->StrategySetDatarateTable(&desc) != 0) {
      MEDIA_LOG(kLogError, "Strategy set datarate table fail");
      ret = MEDIA_ERR_FAILED;
    }
  }
  delete[] rows;
  return ret;
}

int32_t CMedia::GetVideoResolutionTable(uint32_t protocol, MediaDatarateTable* out) {
  if (out == nullptr) {
    MEDIA_LOG(kLogError, "pstStrategyParams is null");
    return MEDIA_ERR_FAILED;
  }
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return MEDIA_ERR_FAILED;
  }
  // Filled locally and copied out only on success, so a failed query leaves the caller's table
  // unchanged.
  MediaDatarateTable table{};
  if (m_pStrategy->StrategyGetParams(protocol, &table) != 0) {
    MEDIA_LOG(kLogError, "Strategy Get Params fail");
    return MEDIA_ERR_FAILED;
  }
  *out = table;
  return 0;
}

// Applies the watch settings that belong to no particular session; it works without a CMedia, and
// a null argument changes nothing.
void SetWatchParams(const MediaWatchParams* params) {
  if (params == nullptr) {
    return;
  }
  const StrategyWatchParams watch{params->isTarvik, params->screenMode, params->bandWidth720p,
                                  params->bandWidth1080p, params->recvMaxBandwidth};
  Strategy::StrategySetWatchParams(&watch);
  MEDIA_LOG(kLogError, "isTarvik: %d, enableNoMark: %d", params->isTarvik,
            static_cast<int32_t>(params->enableNoMark));
  // Decoding without marks needs both conditions: isTarvik at 0 and enableNoMark non-zero. With
  // isTarvik 1 and enableNoMark 1 it is switched off, and each call sets it anew.
  TroxEnableNoMarkDecode(params->isTarvik == 0 && params->enableNoMark != 0);
}

void CMedia::SetWatchParam(const MediaWatchParams* params) {
  // Runs before the video check, so the shared settings take effect even when this session has no
  // video stream. It handles null itself, which is why params is tested only afterwards.
  SetWatchParams(params);
  if (params != nullptr && m_pVideo != nullptr) {
    m_pVideo->SetScreenModeAndRecvBandwidth(params);
  }
}

void CMedia::SetCpuAutoControlStrategy(uint32_t value) {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return;
  }
  m_pStrategy->StrategyCpuAutoControl(value);
}

void CMedia::UpdateSendBitrate(uint32_t bitrate) {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return;
  }
  m_pStrategy->UpdateSendBitrate(bitrate);
}

// Passes the loss, round-trip and redundancy figures to the strategy as unsigned values. The casts
// do not clamp, so a -1 would arrive as 4294967295.
void CMedia::UpdateSrRrStatistics(int32_t lossRate, int32_t rtt, int32_t redRate,
                                  int32_t headRate) {
  if (m_pStrategy == nullptr) {
    MEDIA_LOG(kLogError, "m_pStrategy is null.");
    return;
  }
  m_pStrategy->StrategyUpdateSrRrStatistics(static_cast<uint32_t>(lossRate),
                                            static_cast<uint32_t>(rtt),
                                            static_cast<uint32_t>(redRate),
                                            static_cast<uint32_t>(headRate));
}

#include "transport/recovery/bwe/bandwidth_estimator.h"

#include <algorithm>

#include "transport/trox/rtp_header_parser.h"
#include "transport/trox/trox_log.h"

namespace trox {
namespace {

// Severe verdicts closer together than this are taken as the same event.
constexpr uint64_t kSevereSpacingMs = 1999;
constexpr NetState kSevereState = 6;
constexpr uint32_t kReportEveryUnchanged = 10;

uint16_t SaturatingSum16(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>(std::min<uint32_t>(a + b, 0xFFFF));
}

int32_t ToInt32(uint32_t v) { return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX)); }

}  // namespace

BandwidthEstimator::BandwidthEstimator(uint32_t connectionId, uint32_t /*unused*/,
                                       const platform::os::Clock* clock)
    : mainEstimator_(connectionId, [connectionId] {
        TroxPacketId id;
        id.connectionId = connectionId;
        return id;
      }()),
      subEstimator_(connectionId, mainEstimator_.packetId()),
      sender_(connectionId, 0),
      packetId_(mainEstimator_.packetId()) {
  lastSevereMs_ = (clock != nullptr ? clock : platform::os::Clock::Process())->NowMs();
  TROX_LOG_ID(3, packetId_, "enter connection %u", connectionId);
}

BandwidthEstimator::~BandwidthEstimator() { TROX_LOG_ID(3, packetId_, "enter"); }

int32_t BandwidthEstimator::RegisterBweChangedCallback(BweChangedCallback* callback) {
  callback_ = callback;
  return 0;
}

int32_t BandwidthEstimator::SetParams(const TroxBweParams& params) {
  TROX_LOG_ID(3, packetId_, "curBw %u, minBw %u, maxBw %u, type %d, extId %u, bDelaySensitiveNetwork %d",
              params.curBw, params.minBw, params.maxBw, params.type, params.extId,
              params.bDelaySensitiveNetwork);
  sender_.SetDelaySensitive(params.bDelaySensitiveNetwork);
  mainEstimator_.SetDelaySensitive(params.bDelaySensitiveNetwork);
  sender_.SetSendBitrate(ToInt32(params.curBw), ToInt32(params.minBw), ToInt32(params.maxBw));
  minBw_ = params.minBw;
  maxBw_ = params.maxBw;
  currentEstimate_ = params.curBw;
  lastReported_ = 0;
  type_ = params.type;
  extId_ = params.extId;
  return 0;
}

int32_t BandwidthEstimator::IncomingPacket(const TroxPacketInfo& packet, uint8_t extId,
                                           uint64_t nowMs, bool subStream) {
  RtpHeaderParseInfo info;
  info.bweId = extId != 0 ? extId : extId_;
  RTPHeader header;
  const uint32_t length = std::min(packet.length2, packet.length);
  if (packet.data == nullptr ||
      RtpReceiver::ParseRtpHeader(static_cast<const uint8_t*>(packet.data), length, header, info) !=
          0) {
    TROX_LOG_ID(1, packetId_, "ParseRtpHeader failed.");
    return -1;
  }
  const bool wasSeen = subSeen_;
  if (subStream) {
    subSeen_ = true;
    subEstimator_.IncomingPacket(nowMs, header);
  } else {
    mainEstimator_.IncomingPacket(nowMs, header);
  }
  if (subSeen_ != wasSeen) sender_.SetSubStream(subSeen_);
  return 0;
}

int32_t BandwidthEstimator::RecvRtpSnWithInvalidSsrc(const uint8_t* data, uint32_t length) {
  RtpHeaderParseInfo info;
  info.bweId = extId_;
  RTPHeader header;
  if (data == nullptr || RtpReceiver::ParseRtpHeader(data, length, header, info) != 0) {
    TROX_LOG_ID(1, packetId_, "ParseRtpHeader failed.");
    return -1;
  }
  TROX_LOG_ID(4, packetId_, "insert sn by invalid ssrc. sn: %u", header.sendInfoSeq);
  mainEstimator_.AddInvalidSsrcSeq(header.sendInfoSeq, header.sendTimeMs);
  return 0;
}

void BandwidthEstimator::Merge(RecvNetState& r, const RecvNetState& s, bool keepVerdict) {
  if (!keepVerdict) {
    r.netState = std::max(r.netState, s.netState);
    r.delayRising = (r.delayRising != 0 || s.delayRising != 0) ? 1 : 0;
  }
  r.stateType = std::max(r.stateType, s.stateType);
  r.lostRate = static_cast<uint16_t>((r.lostRate + s.lostRate) / 2);
  r.longTermLostRate = static_cast<uint16_t>((r.longTermLostRate + s.longTermLostRate) / 2);
  r.curRecvBR = static_cast<uint32_t>((static_cast<uint64_t>(r.curRecvBR) + s.curRecvBR) / 2);
  r.aveDelay = static_cast<int16_t>((r.aveDelay + s.aveDelay) / 2);
  r.netJitter = static_cast<int16_t>((r.netJitter + s.netJitter) / 2);
  r.recvBR = SaturatingSum16(r.recvBR, s.recvBR);
  r.sendBR = SaturatingSum16(r.sendBR, s.sendBR);
  r.maxRecvData = SaturatingSum16(r.maxRecvData, s.maxRecvData);
  r.maxRecvBR = SaturatingSum16(r.maxRecvBR, s.maxRecvBR);
}

void BandwidthEstimator::Process(uint64_t nowMs) {
  const bool mainEnded = mainEstimator_.IsPeriodEnded(nowMs);
  const bool subEnded = subSeen_ && subEstimator_.IsPeriodEnded(nowMs);
  if (!mainEnded && !subEnded) return;

  RecvNetState state;
  if (mainEnded) mainEstimator_.GetCurrentNetState(state, nowMs);
  if (subEnded) {
    RecvNetState sub;
    subEstimator_.GetCurrentNetState(sub, nowMs);
    lastSubState_ = sub;
    if (mainEnded) {
      Merge(state, sub, false);
    } else {
      state = sub;
    }
  } else if (subSeen_) {
    Merge(state, lastSubState_, true);
  }
  if (state.netState >= kSevereState) {
    if (nowMs > lastSevereMs_ && nowMs - lastSevereMs_ > kSevereSpacingMs) {
      lastSevereMs_ = nowMs;
    } else {
      state.netState = 0;
      state.stateType = kNetStateTypeNone;
    }
  }

  if (type_ == kTypeLearnedModel || type_ == kTypeLearnedModelOnly) {
    NetRecvStateForRl rl;
    rl.sendBR = state.sendBR;
    rl.recvBR = state.recvBR;
    rl.lostRate = state.lostRate;
    rl.jitter4RL = static_cast<uint16_t>(state.jitter4RL);
    rl.rtt4RL = static_cast<uint16_t>(state.rtt4RL);
    if (callback_ != nullptr) callback_->OnRlBweParamPrepared(&state, rl);
    return;
  }
  if (type_ == kTypeSender) {
    sender_.EstimateBandWidth(state);
    currentEstimate_ = static_cast<uint32_t>(std::max(sender_.GetCurBitrate(), 0));
  }
  netState_ = static_cast<uint32_t>(state.netState);
  lostRate_ = state.lostRate;
  longTermLostRate_ = state.longTermLostRate;
  aveDelay_ = static_cast<uint32_t>(static_cast<int32_t>(state.aveDelay));
  netJitter_ = static_cast<uint32_t>(static_cast<int32_t>(state.netJitter));
  recvBR_ = state.recvBR;

  if (currentEstimate_ == lastReported_ && unchangedCount_ < kReportEveryUnchanged) {
    ++unchangedCount_;
    return;
  }
  if (callback_ != nullptr) {
    BweChangeInfo info;
    info.netState = static_cast<uint16_t>(state.netState);
    info.lostRate = state.lostRate;
    info.recvBR = state.recvBR;
    info.sendBR = state.sendBR;
    info.netJitter = static_cast<uint16_t>(state.netJitter);
    info.aveDelay = static_cast<uint16_t>(state.aveDelay);
    info.maxBw = maxBw_;
    callback_->OnBweChanged(info, currentEstimate_);
  }
  if (!subSeen_) mainEstimator_.SetEstimateRate(currentEstimate_);
  TROX_LOG_ID(3, packetId_, "BWE TMMBR CHANGE: %u to %u", lastReported_, currentEstimate_);
  lastReported_ = currentEstimate_;
  unchangedCount_ = 0;
}

void BandwidthEstimator::GetStatistics(TroxConnectionBweStatistics& statistics) const {
  statistics.recvBR = recvBR_;
  statistics.currentEstimate = currentEstimate_;
  statistics.netState = netState_;
  statistics.lostRate = lostRate_;
  statistics.longTermLostRate = longTermLostRate_;
  statistics.aveDelay = aveDelay_;
  statistics.netJitter = netJitter_;
}

}  // namespace trox

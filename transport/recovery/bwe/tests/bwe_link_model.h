// Test helper: a sender whose rate follows the bandwidth estimate, a
// bottleneck link (capacity, propagation delay, drop-tail queue limit,
// random loss with a fixed seed) and a receiving BandwidthEstimator, all on
// virtual time in 1 ms steps. Packets carry the send-information element,
// so they go through the same header parse as on a real connection. Nothing
// allocates per packet: packets in flight live in a fixed ring.
#ifndef TRANSPORT_RECOVERY_BWE_TESTS_BWE_LINK_MODEL_H
#define TRANSPORT_RECOVERY_BWE_TESTS_BWE_LINK_MODEL_H

#include <cstdint>
#include <cstring>

#include "transport/recovery/bwe/bandwidth_estimator.h"
#include "transport/trox/trox_connection.h"

namespace trox {
namespace bwe_test {

constexpr uint8_t kExtId = 3;
constexpr uint32_t kPacketBytes = 1200;

// Writes a packet of `bytes` with the send-information element (id kExtId).
inline void WriteRtpWithSendInfo(uint8_t* p, uint32_t bytes, uint16_t rtpSeq, uint16_t netSeq,
                                 uint32_t sendTimeMs, uint32_t sentBytes = 0) {
  std::memset(p, 0, bytes);
  p[0] = 0x90;  // version 2, extension
  p[1] = 96;
  p[2] = static_cast<uint8_t>(rtpSeq >> 8);
  p[3] = static_cast<uint8_t>(rtpSeq);
  const uint32_t ts = sendTimeMs * 90;
  p[4] = static_cast<uint8_t>(ts >> 24);
  p[5] = static_cast<uint8_t>(ts >> 16);
  p[6] = static_cast<uint8_t>(ts >> 8);
  p[7] = static_cast<uint8_t>(ts);
  p[11] = 1;  // SSRC
  p[12] = 0xBE;
  p[13] = 0xDE;
  p[15] = 3;  // 12 bytes of elements
  p[16] = static_cast<uint8_t>(kExtId << 4 | 10);
  p[17] = 0x03;
  p[18] = static_cast<uint8_t>(netSeq >> 8);
  p[19] = static_cast<uint8_t>(netSeq);
  p[20] = static_cast<uint8_t>(sendTimeMs >> 24);
  p[21] = static_cast<uint8_t>(sendTimeMs >> 16);
  p[22] = static_cast<uint8_t>(sendTimeMs >> 8);
  p[23] = static_cast<uint8_t>(sendTimeMs);
  // The sender's running count of bytes sent, this packet included.
  p[24] = static_cast<uint8_t>(sentBytes >> 24);
  p[25] = static_cast<uint8_t>(sentBytes >> 16);
  p[26] = static_cast<uint8_t>(sentBytes >> 8);
  p[27] = static_cast<uint8_t>(sentBytes);
}

struct LinkConfig {
  uint32_t capacityKbps = 2000;
  uint32_t propagationMs = 40;
  uint32_t queueLimitMs = 2000;  // drop-tail limit, as queuing time at capacity
  uint32_t lossPerMille = 0;
  uint32_t seed = 12345;
};

class Callback : public BweChangedCallback {
 public:
  void OnBweChanged(const BweChangeInfo& info, uint32_t bandwidth) override {
    last = info;
    estimate = bandwidth;
    ++reports;
  }
  void OnRlBweParamPrepared(const RecvNetState* state, const NetRecvStateForRl& rl) override {
    rlState = rl;
    if (state != nullptr) rlNet = *state;
    ++rlCalls;
  }
  BweChangeInfo last;
  uint32_t estimate = 0;
  uint32_t reports = 0;
  NetRecvStateForRl rlState;
  RecvNetState rlNet;
  uint32_t rlCalls = 0;
};

class LinkSimulation {
 public:
  LinkSimulation(const LinkConfig& config, const TroxBweParams& params, uint64_t startMs = 10000)
      : config_(config), nowMs_(startMs), clock_(startMs * 1000), estimator_(1, 0, &clock_) {
    estimator_.RegisterBweChangedCallback(&callback_);
    estimator_.SetParams(params);
    rateKbps_ = params.curBw;
    rng_ = config.seed;
  }

  void SetCapacity(uint32_t kbps) { config_.capacityKbps = kbps; }
  void SetLoss(uint32_t perMille) { config_.lossPerMille = perMille; }
  // Starts the sender's sequence and send-time counters close to their wrap.
  void SetCounters(uint16_t netSeq, uint32_t sendTimeBase) {
    netSeq_ = netSeq;
    sendBase_ = sendTimeBase;
  }

  // Runs `ms` milliseconds; the estimator's processing turn every 3 ms.
  void Run(uint64_t ms) {
    for (uint64_t i = 0; i < ms; ++i) Step();
  }

  uint32_t rate() const { return rateKbps_; }
  uint64_t now() const { return nowMs_; }
  uint32_t drops() const { return drops_; }
  BandwidthEstimator& estimator() { return estimator_; }
  Callback& callback() { return callback_; }

 private:
  struct InFlight {
    uint64_t arrivalMs;
    uint16_t netSeq;
    uint32_t sendTimeMs;
    uint32_t sentBytes;
  };
  static constexpr uint32_t kRing = 1 << 14;

  uint32_t Random() {
    rng_ = rng_ * 1103515245u + 12345u;
    return (rng_ >> 8) % 1000;
  }

  void Send() {
    const uint16_t seq = netSeq_++;
    const uint32_t sendTime = static_cast<uint32_t>(nowMs_) + sendBase_;
    sentBytes_ += kPacketBytes;
    if (Random() < config_.lossPerMille) return;
    const double serviceMs = kPacketBytes * 8.0 / config_.capacityKbps;
    const double start = busyUntilMs_ > static_cast<double>(nowMs_) ? busyUntilMs_
                                                                       : static_cast<double>(nowMs_);
    if (start - static_cast<double>(nowMs_) > config_.queueLimitMs || count_ == kRing) {
      ++drops_;
      return;
    }
    busyUntilMs_ = start + serviceMs;
    InFlight& f = ring_[(head_ + count_) % kRing];
    f.arrivalMs = static_cast<uint64_t>(busyUntilMs_) + config_.propagationMs;
    f.netSeq = seq;
    f.sendTimeMs = sendTime;
    f.sentBytes = sentBytes_;
    ++count_;
  }

  void Step() {
    while (count_ > 0 && ring_[head_].arrivalMs <= nowMs_) {
      const InFlight& f = ring_[head_];
      WriteRtpWithSendInfo(packet_, kPacketBytes, f.netSeq, f.netSeq, f.sendTimeMs, f.sentBytes);
      TroxPacketInfo info;
      info.data = packet_;
      info.length = kPacketBytes;
      info.length2 = kPacketBytes;
      estimator_.IncomingPacket(info, 0, nowMs_, false);
      head_ = (head_ + 1) % kRing;
      --count_;
    }
    budgetBits_ += rateKbps_;  // kbit/s is bits per ms
    while (budgetBits_ >= kPacketBytes * 8) {
      budgetBits_ -= kPacketBytes * 8;
      Send();
    }
    if (nowMs_ % 3 == 0) {
      clock_.SetMs(nowMs_);
      estimator_.Process(nowMs_);
      if (callback_.estimate != 0) rateKbps_ = callback_.estimate;
    }
    ++nowMs_;
  }

  LinkConfig config_;
  uint64_t nowMs_;
  platform::os::ManualClock clock_;
  Callback callback_;
  BandwidthEstimator estimator_;
  uint32_t rateKbps_ = 0;
  uint64_t budgetBits_ = 0;
  double busyUntilMs_ = 0;
  uint16_t netSeq_ = 0;
  uint32_t sendBase_ = 0;
  uint32_t sentBytes_ = 0;
  uint32_t rng_ = 0;
  uint32_t drops_ = 0;
  InFlight ring_[kRing] = {};
  uint32_t head_ = 0;
  uint32_t count_ = 0;
  uint8_t packet_[kPacketBytes] = {};
};

}  // namespace bwe_test
}  // namespace trox

#endif  // TRANSPORT_RECOVERY_BWE_TESTS_BWE_LINK_MODEL_H

// Test helper: a sender of equal packets at a fixed spacing, a path with a
// base delay, an optional alternating extra delay (jitter) and periodic
// loss, and a receiving NetStatistics, all on virtual time in 1 ms steps
// with the period check every 3 ms as the process turn does it. Packets in
// flight sit in a fixed ring, so the model allocates nothing per packet.
#ifndef TRANSPORT_RECOVERY_STATS_TESTS_NET_STREAM_MODEL_H
#define TRANSPORT_RECOVERY_STATS_TESTS_NET_STREAM_MODEL_H

#include <cstdint>

#include "transport/recovery/stats/net_statistics.h"
#include "transport/trox/rtp_header_parser.h"
#include "platform/os/step_clock.h"

namespace trox {
namespace stats_test {

struct PathConfig {
  uint32_t spacingMs = 10;    // one packet per spacing
  uint32_t bytes = 1000;
  uint32_t baseDelayMs = 40;
  uint32_t jitterMs = 0;      // added to every other packet
  uint32_t lossEvery = 0;     // drop every Nth packet (0: none)
  bool sendInfo = true;       // carry the send-information element
  uint16_t firstSeq = 0;
  uint32_t firstSendMs = 0;   // sender's send-time counter at start
};

// Header of one packet as the parser would fill it.
inline RTPHeader MakeHeader(uint16_t seq, uint32_t sendMs, uint32_t bytes, bool sendInfo,
                            uint32_t byteCount) {
  RTPHeader h;
  h.length = bytes;
  h.sequenceNumber = seq;
  h.sendInfoSeq = seq;
  h.sendTimeMs = sendMs;
  h.timestamp = sendMs * 90;
  h.hasSendInfo = sendInfo ? 1 : 0;
  h.byteCount = byteCount;
  h.ssrc = 0x1234;
  return h;
}

class StreamModel {
 public:
  StreamModel(NetStatistics& stats, platform::os::ManualClock& clock, const PathConfig& config)
      : stats_(stats), clock_(clock), config_(config), seq_(config.firstSeq),
        sendMs_(config.firstSendMs) {}

  void set_config(const PathConfig& config) { config_ = config; }
  const PathConfig& config() const { return config_; }

  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) Step();
  }

  uint32_t sent() const { return sent_; }
  uint32_t dropped() const { return dropped_; }
  uint16_t nextSeq() const { return seq_; }
  uint32_t sendMs() const { return sendMs_; }

 private:
  struct InFlight {
    uint64_t arrivalMs;
    RTPHeader header;
  };
  static constexpr uint32_t kRing = 4096;

  void Step() {
    const uint64_t now = clock_.NowMs();
    while (count_ > 0 && ring_[head_].arrivalMs <= now) {
      stats_.IncomingPacket(now, ring_[head_].header);
      head_ = (head_ + 1) % kRing;
      --count_;
    }
    if (elapsed_ % config_.spacingMs == 0) Send(now);
    if (now % 3 == 0) stats_.CheckPeriod();
    clock_.AdvanceMs(1);
    ++elapsed_;
    sendMs_ += 1;
  }

  void Send(uint64_t now) {
    const uint32_t n = sent_++;
    const uint16_t seq = seq_++;
    byteCount_ += config_.bytes;
    if (config_.lossEvery != 0 && n % config_.lossEvery == config_.lossEvery - 1) {
      ++dropped_;
      return;
    }
    if (count_ == kRing) return;
    const uint32_t extra = (n % 2 == 1) ? config_.jitterMs : 0;
    InFlight& f = ring_[(head_ + count_) % kRing];
    f.arrivalMs = now + config_.baseDelayMs + extra;
    // Keep arrival order: a packet never overtakes the one before it.
    if (count_ > 0) {
      const InFlight& prev = ring_[(head_ + count_ - 1) % kRing];
      if (f.arrivalMs < prev.arrivalMs) f.arrivalMs = prev.arrivalMs;
    }
    f.header = MakeHeader(seq, sendMs_, config_.bytes, config_.sendInfo, byteCount_);
    ++count_;
  }

  NetStatistics& stats_;
  platform::os::ManualClock& clock_;
  PathConfig config_;
  uint16_t seq_;
  uint32_t sendMs_;
  uint32_t byteCount_ = 0;
  uint32_t sent_ = 0;
  uint32_t dropped_ = 0;
  uint64_t elapsed_ = 0;
  InFlight ring_[kRing] = {};
  uint32_t head_ = 0;
  uint32_t count_ = 0;
};

}  // namespace stats_test
}  // namespace trox

#endif  // TRANSPORT_RECOVERY_STATS_TESTS_NET_STREAM_MODEL_H

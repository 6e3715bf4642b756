#include "examples/loopback_call/net_model.h"

#include <algorithm>
#include <cmath>

namespace loopback {

namespace {
bool IsPercent(double v) { return v >= 0.0 && v <= 100.0; }
}  // namespace

bool ValidateNetModelConfig(const NetModelConfig& c, const char** reason) {
  const char* why = nullptr;
  if (!(c.delayMs >= 0.0)) {
    why = "the delay must be 0 ms or more";
  } else if (!(c.jitterMs >= 0.0)) {
    why = "the jitter must be 0 ms or more";
  } else if (!(c.groupMs >= 0.0 && c.groupMs <= 10000.0)) {
    why = "the grouping period must lie between 0 and 10000 ms";
  } else if (!(c.reorderExtraMs >= 0.0)) {
    why = "the reordering delay must be 0 ms or more";
  } else if (!IsPercent(c.lossPercent) || !IsPercent(c.reorderPercent) ||
             !IsPercent(c.burstStartPercent)) {
    why = "percentages must lie between 0 and 100";
  } else if (!(c.burstMeanPackets >= 1.0)) {
    why = "the mean burst length must be at least 1 packet";
  } else if (!(c.bandwidthKbps >= 0.0) || !(c.queueLimitMs >= 0.0)) {
    why = "the bandwidth cap and queue limit must be 0 or more";
  }
  if (reason != nullptr) *reason = why;
  return why == nullptr;
}

NetModel::NetModel(const NetModelConfig& config) : config_(config) {
  // Stream 0 draws the seed's own sequence (a one-stream caller sees what
  // the model always gave); the others draw sequences of their own.
  for (uint32_t i = 0; i < kNetStreams; ++i) {
    streams_[i].rng.seed(i == 0 ? config.seed : config.seed ^ (0x5851F42Du * i));
  }
}

bool NetModel::Chance(Stream* s, double percent) {
  // One draw per question, asked or not, would couple the streams of
  // decisions; drawing only when the knob is on keeps a loss-free run's
  // jitter identical whatever the loss settings are.
  return percent > 0.0 && Unit(s) * 100.0 < percent;
}

NetVerdict NetModel::Offer(size_t bytes, int64_t sendUs, int64_t* deliverUs, uint32_t stream) {
  counters_.offered++;
  counters_.bytesOffered += bytes;
  Stream* s = &streams_[std::min(stream, kNetStreams - 1)];

  // Loss bursts: enter with the start chance, leave with 1 / mean length.
  if (s->inBurst) {
    if (Unit(s) < 1.0 / config_.burstMeanPackets) s->inBurst = false;
  } else if (Chance(s, config_.burstStartPercent)) {
    s->inBurst = true;
  }
  if (s->inBurst) {
    counters_.burstLoss++;
    return NetVerdict::kBurstLoss;
  }
  if (Chance(s, config_.lossPercent)) {
    counters_.randomLoss++;
    return NetVerdict::kRandomLoss;
  }

  int64_t departUs = sendUs;
  if (config_.bandwidthKbps > 0.0) {
    const int64_t startUs = std::max(sendUs, linkFreeUs_);
    if (static_cast<double>(startUs - sendUs) > config_.queueLimitMs * 1000.0) {
      counters_.queueDrop++;
      return NetVerdict::kQueueDrop;
    }
    // kbit/s is bits per millisecond: bytes * 8 / kbps ms on the wire.
    const double wireUs = static_cast<double>(bytes) * 8.0 * 1000.0 / config_.bandwidthKbps;
    linkFreeUs_ = startUs + static_cast<int64_t>(std::llround(wireUs));
    departUs = linkFreeUs_;
  }

  double delayMs = config_.delayMs;
  if (config_.jitterMs > 0.0) delayMs += Unit(s) * config_.jitterMs;
  int64_t arriveUs = departUs + static_cast<int64_t>(std::llround(delayMs * 1000.0));

  if (Chance(s, config_.reorderPercent)) {
    arriveUs += static_cast<int64_t>(std::llround(config_.reorderExtraMs * 1000.0));
    counters_.reordered++;
  } else {
    arriveUs = std::max(arriveUs, s->lastInOrderUs);
    s->lastInOrderUs = arriveUs;
  }

  // Held until the next hand-over. Rounding up keeps the order the rules
  // above gave: packets that arrived in order are handed over in order.
  const int64_t groupUs = static_cast<int64_t>(std::llround(config_.groupMs * 1000.0));
  if (groupUs > 0) {
    const int64_t into = arriveUs % groupUs;
    if (into != 0) arriveUs += (into > 0 ? groupUs : 0) - into;
  }

  counters_.delivered++;
  counters_.bytesDelivered += bytes;
  *deliverUs = arriveUs;
  return NetVerdict::kDeliver;
}

void NetModel::SetConfig(const NetModelConfig& config) {
  const uint32_t seed = config_.seed;
  config_ = config;
  config_.seed = seed;
}

void DelayLine::Push(int64_t deliverUs, uint32_t kind, const uint8_t* data, size_t len,
                     const std::vector<uint8_t>& shadow) {
  Packet p;
  p.deliverUs = deliverUs;
  p.order = pushed_++;
  p.kind = kind;
  p.bytes.assign(data, data + len);
  p.shadow = shadow;
  queue_.push(std::move(p));
}

bool DelayLine::PopDue(int64_t nowUs, Packet* out) {
  if (queue_.empty() || queue_.top().deliverUs > nowUs) return false;
  // priority_queue::top is const; the packet is copied out once, then popped.
  *out = queue_.top();
  queue_.pop();
  return true;
}

int64_t DelayLine::NextDueUs() const { return queue_.empty() ? -1 : queue_.top().deliverUs; }

}  // namespace loopback

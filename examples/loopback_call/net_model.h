// The example's simulated network: what happens to each packet between the
// two endpoints of an in-process call. Seeded, so one seed and one traffic
// pattern give the same losses and delays on every run.
//
// A packet offered at a send time either is dropped (random loss, a loss
// burst, or a full queue behind the bandwidth cap) or gets a delivery time:
//   send time + queueing behind the cap + base delay + jitter,
// and, when the hand-over groups packets, that time moved on to the next
// hand-over. Jitter alone keeps the order of packets (a later packet never
// overtakes an earlier one, as on a single path); the reordering share lets a
// packet skip that rule and arrive after the packets sent behind it.
//
// Packets belong to streams (the caller's number: audio RTP, video RTCP,
// ...). The random choices and the order are kept per stream, each stream
// drawing from its own sequence of the seed, so the fate of a stream's n-th
// packet does not depend on how other streams' packets fell between its
// own (a timer's packet a tick early or late changes nothing else). The cap's
// queue is one for all: the link is shared.
//
// NetModel decides; DelayLine holds the packets until their delivery time.
// Neither is thread-safe: the call loop that owns them is single-threaded.
#ifndef EXAMPLES_LOOPBACK_CALL_NET_MODEL_H
#define EXAMPLES_LOOPBACK_CALL_NET_MODEL_H

#include <cstddef>
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

namespace loopback {

struct NetModelConfig {
  uint32_t seed = 1;
  double delayMs = 20.0;        // one-way base delay
  double jitterMs = 0.0;        // extra delay, uniform in [0, jitterMs]
  double reorderPercent = 0.0;  // packets allowed to overtake / be overtaken
  double reorderExtraMs = 40.0; // how late a reordered packet comes
  double lossPercent = 0.0;     // independent random loss
  // Loss bursts (two-state model): the chance per packet to enter a burst,
  // and the mean burst length in packets. Every packet in a burst is lost.
  double burstStartPercent = 0.0;
  double burstMeanPackets = 3.0;
  double bandwidthKbps = 0.0;   // 0: no cap
  double queueLimitMs = 300.0;  // a packet that would wait longer is dropped
  // Grouped hand-over: what arrived is held and handed over together every
  // groupMs (0: each packet as it arrives). A phone on Wi-Fi in power save
  // gets its packets about every 100 ms in one go (the access point holds
  // them until the phone wakes); a receive path that reads its socket every
  // 40 ms hands them over in pairs. The hand-overs fall on multiples of
  // groupMs of the call's clock, for every stream alike (one radio, one
  // socket loop).
  double groupMs = 0.0;
};

enum class NetVerdict { kDeliver, kRandomLoss, kBurstLoss, kQueueDrop };

// Streams a model tells apart (stream numbers above are taken as the last).
constexpr uint32_t kNetStreams = 8;

struct NetCounters {
  uint64_t offered = 0;
  uint64_t delivered = 0;
  uint64_t randomLoss = 0;
  uint64_t burstLoss = 0;
  uint64_t queueDrop = 0;
  uint64_t reordered = 0;
  uint64_t bytesOffered = 0;
  uint64_t bytesDelivered = 0;
  uint64_t Lost() const { return randomLoss + burstLoss + queueDrop; }
};

// Checks a configuration: false (and a reason) for a negative delay or
// jitter, a grouping period outside 0..10000 ms, a percentage outside
// 0..100, a burst mean below 1 packet, or a negative cap or queue limit.
bool ValidateNetModelConfig(const NetModelConfig& config, const char** reason);

class NetModel {
 public:
  explicit NetModel(const NetModelConfig& config);

  // Decides the fate of a packet of `bytes` of stream `stream` (0 to
  // kNetStreams - 1) sent at `sendUs` (microseconds, non-decreasing between
  // calls). On kDeliver, *deliverUs is its arrival.
  NetVerdict Offer(size_t bytes, int64_t sendUs, int64_t* deliverUs, uint32_t stream = 0);
  // The network changes (a phase of a profile): later packets meet the new
  // quantities; the random sequence, a burst in progress and the queue
  // behind the cap carry on.
  void SetConfig(const NetModelConfig& config);
  const NetModelConfig& config() const { return config_; }

  const NetCounters& counters() const { return counters_; }

 private:
  struct Stream {
    std::mt19937_64 rng;
    bool inBurst = false;
    int64_t lastInOrderUs = 0;  // arrival of the stream's latest in-order packet
  };
  bool Chance(Stream* s, double percent);
  double Unit(Stream* s) { return unit_(s->rng); }

  NetModelConfig config_;
  Stream streams_[kNetStreams];
  std::uniform_real_distribution<double> unit_{0.0, 1.0};
  NetCounters counters_;
  int64_t linkFreeUs_ = 0;     // when the capped link finishes its queue
};

// Packets on their way, released in delivery-time order (ties in the order
// they were pushed).
class DelayLine {
 public:
  struct Packet {
    int64_t deliverUs = 0;
    uint64_t order = 0;
    uint32_t kind = 0;  // the caller's tag (packet type)
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> shadow;  // the caller's second view of it (may be empty)
  };

  void Push(int64_t deliverUs, uint32_t kind, const uint8_t* data, size_t len,
            const std::vector<uint8_t>& shadow = {});
  // Moves the next packet due at or before `nowUs` into *out; false if none.
  bool PopDue(int64_t nowUs, Packet* out);
  // Delivery time of the next packet, or -1 when the line is empty.
  int64_t NextDueUs() const;
  size_t size() const { return queue_.size(); }

 private:
  struct Later {
    bool operator()(const Packet& a, const Packet& b) const {
      return a.deliverUs != b.deliverUs ? a.deliverUs > b.deliverUs : a.order > b.order;
    }
  };
  std::priority_queue<Packet, std::vector<Packet>, Later> queue_;
  uint64_t pushed_ = 0;
};

}  // namespace loopback

#endif  // EXAMPLES_LOOPBACK_CALL_NET_MODEL_H

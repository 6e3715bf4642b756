// The simulated network: losses and delays follow the configuration, the
// same seed gives the same run, order is kept unless reordering is asked
// for, and the bandwidth cap queues and then drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "examples/loopback_call/net_model.h"

namespace loopback {
namespace {

constexpr int64_t kPacketUs = 20000;  // one audio packet every 20 ms

// One simulated run, kept packet by packet so that two runs can be compared index by index; entry
// i of both vectors belongs to the packet sent at i times 20 ms.
struct NetRun {
  std::vector<NetVerdict> verdicts;
  std::vector<int64_t> arrivals;  // -1 for a lost packet
  NetCounters counters;
};

// Builds a fresh model for every call, so no random state or queue carries over and two calls with
// one config can be compared. Packet i is offered at i * 20000 us, and anything but kDeliver, a
// queue drop included, is stored as -1. The stream argument is left at its default.
NetRun Send(const NetModelConfig& config, int packets, size_t bytes = 100) {
  NetModel model(config);
  NetRun r;
  for (int i = 0; i < packets; ++i) {
    int64_t at = -1;
    const NetVerdict v = model.Offer(bytes, i * kPacketUs, &at);
    r.verdicts.push_back(v);
    r.arrivals.push_back(v == NetVerdict::kDeliver ? at : -1);
  }
  r.counters = model.counters();
  return r;
}

TEST(NetModelTest, LossRatesFollowTheConfiguration) {
  struct Case {
    const char* name;
    double loss, burstStart, burstMean;
    double expectLossPct, tolerancePct;
    double minMeanBurst;  // mean length of loss runs
  };
  // The burst row follows from its settings: at 2.5 % a burst starts after about 40 packets and
  // then takes 4, so 4 / 44 = 9.1 % are lost. Its shortest accepted mean run is 3, below the
  // configured 4, to leave room for chance.
  const Case cases[] = {
      {"no loss", 0, 0, 3, 0.0, 0.0, 0.0},
      {"10 % random", 10, 0, 3, 10.0, 1.0, 1.0},
      // Bursts of mean 4 entered 2.5 % of the time: about 9 % lost, in runs.
      {"bursts of 4", 0, 2.5, 4, 9.1, 2.0, 3.0},
  };
  for (const Case& c : cases) {
    NetModelConfig cfg;
    cfg.seed = 7;
    cfg.lossPercent = c.loss;
    cfg.burstStartPercent = c.burstStart;
    cfg.burstMeanPackets = c.burstMean;
    const NetRun r = Send(cfg, 20000);
    const double lostPct = 100.0 * static_cast<double>(r.counters.Lost()) / 20000.0;
    EXPECT_NEAR(lostPct, c.expectLossPct, c.tolerancePct) << c.name;
    int runs = 0, lost = 0, current = 0;
    for (int64_t a : r.arrivals) {
      if (a < 0) {
        lost++;
        // Only the first loss after a delivered packet opens a run. Lost, lost, delivered, lost
        // gives lost = 3 and runs = 2, a mean of 1.5.
        if (current++ == 0) runs++;
      } else {
        current = 0;
      }
    }
    // The lossless case has no runs; 0 / 0 would be NaN, which fails every comparison.
    if (runs > 0) {
      EXPECT_GE(static_cast<double>(lost) / runs, c.minMeanBurst)
          << c.name << ": losses are not grouped as configured";
    }
    EXPECT_EQ(r.counters.offered, r.counters.delivered + r.counters.Lost()) << c.name;
  }
}

// The jitter matters here as much as the loss: arrivals hold times, so two runs differ even where
// the same packets are lost.
TEST(NetModelTest, SameSeedSameRunOtherSeedOtherRun) {
  NetModelConfig cfg;
  cfg.lossPercent = 10;
  cfg.jitterMs = 60;
  cfg.seed = 42;
  const NetRun a = Send(cfg, 500);
  const NetRun b = Send(cfg, 500);
  EXPECT_EQ(a.arrivals, b.arrivals) << "one seed must give one run";
  cfg.seed = 43;
  const NetRun c = Send(cfg, 500);
  EXPECT_NE(a.arrivals, c.arrivals) << "another seed should give another run";
}

// A stream's packets meet the same fates however another stream's packets
// fall between them (a timer's RTCP a tick early or late).
TEST(NetModelTest, AStreamsFateDoesNotHangOnOtherStreams) {
  NetModelConfig c;
  c.seed = 11;
  c.lossPercent = 10;
  c.burstStartPercent = 2;
  c.jitterMs = 40;
  const NetRun alone = Send(c, 500);
  // The other stream adds a packet before every third or seventh one of ours. If both drew from
  // one random sequence, each extra packet would shift all later draws and the runs would part
  // early.
  for (int every : {3, 7}) {
    NetModel model(c);
    NetRun mixed;
    for (int i = 0; i < 500; ++i) {
      if (i % every == 0) {
        int64_t ignored = 0;
        model.Offer(80, i * kPacketUs, &ignored, 1);  // the other stream
      }
      int64_t at = -1;
      // Stream 0 is named here while the lone run used the default, so the comparison also needs
      // the default to behave as stream 0.
      const NetVerdict v = model.Offer(100, i * kPacketUs, &at, 0);
      mixed.verdicts.push_back(v);
      mixed.arrivals.push_back(v == NetVerdict::kDeliver ? at : -1);
    }
    EXPECT_EQ(mixed.verdicts, alone.verdicts) << "another stream every " << every;
    EXPECT_EQ(mixed.arrivals, alone.arrivals) << "another stream every " << every;
  }
}

// No loss is configured, since a lost packet's -1 would fail the first assertion. Keeping order
// can lengthen a wait: if packet 0 arrives at 90 ms, packet 1, sent at 20 ms, may not arrive
// before 90 ms either, which makes 40 ms over the base delay even if its own jitter was nil.
TEST(NetModelTest, JitterDelaysWithinBoundsAndKeepsOrder) {
  NetModelConfig cfg;
  cfg.delayMs = 30;
  cfg.jitterMs = 60;
  const NetRun r = Send(cfg, 2000);
  int64_t last = 0;
  double maxExtra = 0;
  for (size_t i = 0; i < r.arrivals.size(); ++i) {
    const int64_t delay = r.arrivals[i] - static_cast<int64_t>(i) * kPacketUs;
    ASSERT_GE(delay, 30000) << "packet " << i << " arrived before the base delay";
    ASSERT_GE(r.arrivals[i], last) << "packet " << i << " overtook an earlier one";
    last = r.arrivals[i];
    maxExtra = std::max(maxExtra, static_cast<double>(delay - 30000));
  }
  // Order keeping can add to a packet's wait, never beyond the jitter range.
  EXPECT_LE(maxExtra, 60000.0);
  EXPECT_GT(maxExtra, 50000.0) << "jitter of 60 ms never showed";
}

TEST(NetModelTest, ReorderingLetsPacketsArriveLate) {
  NetModelConfig cfg;
  cfg.reorderPercent = 5;
  cfg.reorderExtraMs = 50;
  const NetRun r = Send(cfg, 2000);
  // A packet is overtaken when some packet sent after it arrives before it.
  int overtaken = 0;
  int64_t earliestLater = INT64_MAX;
  // Walks from the last packet to the first, so earliestLater holds the earliest arrival among
  // packets sent after i. It starts at INT64_MAX because nothing follows the last packet.
  for (size_t i = r.arrivals.size(); i-- > 0;) {
    if (earliestLater < r.arrivals[i]) overtaken++;
    earliestLater = std::min(earliestLater, r.arrivals[i]);
  }
  // The equality needs one of the next two packets to be on time: sent 20 or 40 ms later, it lands
  // ahead of the one held 50 ms.
  EXPECT_EQ(r.counters.reordered, static_cast<uint64_t>(overtaken))
      << "each reordered packet (50 ms late, 20 ms spacing) is overtaken, and only those";
  // 5 % of 2000 packets is 100; the margin of 40 is about four standard deviations.
  EXPECT_NEAR(overtaken, 100, 40);
}

// All three packets are offered at time 0, so nothing drains between them. The 300 ms limit lies
// between the second packet's wait of 250 ms and the third's of 500 ms, and the zero delay leaves
// only the wire time in the arrivals.
TEST(NetModelTest, BandwidthCapQueuesThenDrops) {
  NetModelConfig cfg;
  cfg.delayMs = 0;
  cfg.bandwidthKbps = 32;  // 1000-byte packet = 250 ms on the wire
  cfg.queueLimitMs = 300;
  NetModel model(cfg);
  int64_t at = 0;
  ASSERT_EQ(model.Offer(1000, 0, &at), NetVerdict::kDeliver);
  EXPECT_EQ(at, 250000) << "serialisation time at 32 kbit/s";
  ASSERT_EQ(model.Offer(1000, 0, &at), NetVerdict::kDeliver);
  EXPECT_EQ(at, 500000) << "a second packet waits behind the first";
  ASSERT_EQ(model.Offer(1000, 0, &at), NetVerdict::kQueueDrop)
      << "a packet that would wait 500 ms behind a 300 ms limit is dropped";
  EXPECT_EQ(model.counters().queueDrop, 1u);
}

// Grouped hand-over: every packet is held until the next multiple of the
// period, none longer than one period, and the order and the fates the
// rest of the model gave stay as they were.
TEST(NetModelTest, GroupedHandOverHoldsPacketsUntilTheNextHandOver) {
  struct Case {
    double groupMs;
    size_t perGroup;  // 20 ms packets handed over together
  };
  const Case cases[] = {{40, 2}, {100, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groupMs);
    NetModelConfig plain;
    plain.delayMs = 30;
    plain.jitterMs = 15;
    plain.lossPercent = 5;
    // Copied from plain, seed included, so the two runs differ in grouping alone and their
    // arrivals can be set side by side.
    NetModelConfig grouped = plain;
    grouped.groupMs = c.groupMs;
    const NetRun asItCame = Send(plain, 1000);
    const NetRun held = Send(grouped, 1000);
    ASSERT_EQ(held.verdicts, asItCame.verdicts) << "grouping changes no packet's fate";
    const int64_t groupUs = static_cast<int64_t>(c.groupMs * 1000);
    int64_t last = 0;
    size_t together = 0;
    size_t mostTogether = 0;
    for (size_t i = 0; i < held.arrivals.size(); ++i) {
      // A lost packet's -1 is no time and would fail the multiple check; the verdicts already
      // matched, so it is lost in both runs.
      if (held.arrivals[i] < 0) continue;
      ASSERT_EQ(held.arrivals[i] % groupUs, 0) << "packet " << i << " handed over between groups";
      ASSERT_GE(held.arrivals[i], asItCame.arrivals[i]) << "packet " << i << " came early";
      // Strictly less: with 40 ms groups an arrival at 50 ms is held 30 ms until 80 ms, while one
      // at exactly 80 ms is not held at all.
      ASSERT_LT(held.arrivals[i] - asItCame.arrivals[i], groupUs)
          << "packet " << i << " held past the first hand-over after it arrived";
      ASSERT_GE(held.arrivals[i], last) << "packet " << i << " overtook an earlier one";
      // Counts neighbours with the same hand-over time: 40, 80, 80 ms gives 1, 1, 2. Starting last
      // at 0 is harmless, as the 30 ms base delay keeps every arrival above 0.
      together = held.arrivals[i] == last ? together + 1 : 1;
      mostTogether = std::max(mostTogether, together);
      last = held.arrivals[i];
    }
    EXPECT_GE(mostTogether, c.perGroup) << "packets never handed over together";
  }
}

TEST(NetModelTest, ConfigurationChecks) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. Each one alters a
    // fresh default config, so a refusal comes from that one change.
    void (*change)(NetModelConfig*);
    bool valid;
  };
  // NaN has its own row because it compares false with everything, so a check written only as
  // "below 0" would let it through.
  const Case cases[] = {
      {"defaults", [](NetModelConfig*) {}, true},
      {"negative delay", [](NetModelConfig* c) { c->delayMs = -1; }, false},
      {"loss above 100", [](NetModelConfig* c) { c->lossPercent = 101; }, false},
      {"NaN jitter", [](NetModelConfig* c) { c->jitterMs = std::nan(""); }, false},
      {"burst shorter than a packet", [](NetModelConfig* c) { c->burstMeanPackets = 0.5; },
       false},
      {"negative grouping", [](NetModelConfig* c) { c->groupMs = -40; }, false},
      {"grouping past 10 s", [](NetModelConfig* c) { c->groupMs = 1e12; }, false},
      {"grouping every 100 ms", [](NetModelConfig* c) { c->groupMs = 100; }, true},
  };
  for (const Case& c : cases) {
    NetModelConfig cfg;
    c.change(&cfg);
    const char* reason = nullptr;
    EXPECT_EQ(ValidateNetModelConfig(cfg, &reason), c.valid) << c.name;
    EXPECT_EQ(reason == nullptr, c.valid) << c.name << ": a refusal must say why";
  }
}

TEST(DelayLineTest, ReleasesByDeliveryTimeThenPushOrder) {
  DelayLine line;
  const uint8_t a[] = {1}, b[] = {2}, c[] = {3};
  // The latest packet is pushed first, so plain push order would give the wrong answer. The
  // expected order is b, c, then a.
  line.Push(300, 0, a, 1);
  line.Push(100, 1, b, 1);
  line.Push(100, 2, c, 1);
  EXPECT_EQ(line.NextDueUs(), 100);
  DelayLine::Packet p;
  EXPECT_FALSE(line.PopDue(99, &p)) << "nothing is due before 100 us";
  ASSERT_TRUE(line.PopDue(100, &p));
  EXPECT_EQ(p.bytes[0], 2) << "equal times leave in push order";
  // Each call hands out one packet, so a caller has to ask again at the same time to get
  // everything due.
  ASSERT_TRUE(line.PopDue(100, &p));
  EXPECT_EQ(p.kind, 2u);
  EXPECT_FALSE(line.PopDue(299, &p));
  // Asking late still releases the packet that was due at 300, and the emptied line then answers
  // -1 as its next due time.
  ASSERT_TRUE(line.PopDue(1000, &p));
  EXPECT_EQ(p.bytes[0], 1);
  EXPECT_EQ(line.NextDueUs(), -1);
}

}  // namespace
}  // namespace loopback

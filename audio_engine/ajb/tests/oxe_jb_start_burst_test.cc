// A burst of packets at the start of a receive stream (its receive path held
// up while the call started) must not stay in the call's delay, however it
// is handed over, and the start that cuts it must end: a stream handed over
// in groups (a phone on Wi-Fi in power save, a receive path that reads its
// socket every 40 ms) is the depth algorithm's to follow, and so are the
// sender's pauses, the network's jitter, reordering and stalls. The jitter
// buffer with its real PCM processing and time-scale compression, fed on the
// virtual clock, against a clean start of the same stream, against the same
// stream at its pace, and against figures measured when the start judged a
// backlog slice by slice.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/tests/oxe_jb_start_rig.h"
#include "support/testing/alloc_counter.h"

namespace oxe_jb_start_burst_test {
namespace {

using oxe_jb_start_rig::Arrival;
using oxe_jb_start_rig::Figures;
using oxe_jb_start_rig::kJudgedMs;
using oxe_jb_start_rig::PlayOnce;
using oxe_jb_start_rig::Receiver;

constexpr int32_t kPacketMs = 20;
constexpr int32_t kBurst = 30;
constexpr int32_t kStartMs = 100;  // when the first packet arrives

// How the burst of the first kBurst packets is handed over at kStartMs: the
// first `beforePull` of them before the render thread's pull of that moment,
// the rest after it, `perMs` packets a millisecond (0: all at once); the
// thread handing them over may stall for `stallMs` before the one
// `stallAt` after the pull (a busy core).
struct Burst {
  int32_t beforePull;
  int32_t perMs;
  int32_t stallAt;
  int32_t stallMs;
};
constexpr Burst kCleanStart = {0, 0, 0, 0};  // no burst: the first packet comes alone

// How the network delivers the packets after the start: a hiccup of
// `hiccupMs` from `hiccupAtMs` after the start (and again every
// `hiccupEveryMs`, 0: once) holds the packets due in it until its end, and
// with `groupMs` the receive path hands over what arrived together every
// `groupMs` (0: each packet as it arrives).
struct Delivery {
  int32_t groupMs;
  int32_t hiccupAtMs;
  int32_t hiccupMs;
  int32_t hiccupEveryMs;
};

// A sender whose packets would arrive every 20 ms after the burst (a clean
// start: its first packet comes alone), for `streamMs` after it, delivered
// as `delivery` says.
std::vector<Arrival> Schedule(const Burst& handover, const Delivery& delivery,
                              int32_t streamMs = kJudgedMs + 1000) {
  std::vector<Arrival> arrivals;
  const int32_t burst = (handover.beforePull + handover.perMs) == 0 ? 1 : kBurst;
  const int32_t packets = burst + streamMs / kPacketMs;
  for (int32_t n = 0; n < packets; ++n) {
    if (n < burst) {
      const int32_t afterPull = n - handover.beforePull;
      int32_t ms = afterPull < 0 || handover.perMs == 0 ? kStartMs
                                                        : kStartMs + afterPull / handover.perMs;
      if (handover.stallMs > 0 && afterPull >= handover.stallAt) {
        ms += handover.stallMs;
      }
      arrivals.push_back({ms, burst > 1 && afterPull >= 0});
      continue;
    }
    int32_t ms = (n - burst + 1) * kPacketMs;  // from the start
    if (delivery.hiccupMs > 0) {
      const int32_t period = delivery.hiccupEveryMs > 0 ? delivery.hiccupEveryMs : 1 << 30;
      const int32_t from = ms < delivery.hiccupAtMs
                               ? -1
                               : delivery.hiccupAtMs + (ms - delivery.hiccupAtMs) / period * period;
      if (from >= 0 && ms < from + delivery.hiccupMs) {
        ms = from + delivery.hiccupMs;
      }
    }
    if (delivery.groupMs > 0) {
      ms = (ms + delivery.groupMs - 1) / delivery.groupMs * delivery.groupMs;
    }
    arrivals.push_back({kStartMs + ms, false});
  }
  return arrivals;
}

// A backlog of `backlog` packets waiting at kStartMs, when the receive path
// starts handing over (it was held up while the call started), and the
// stream queued behind it (packet n reaches the queue at kStartMs + (n -
// backlog + 1) * 20 ms): the receive thread runs `runMs` ms in every
// `everyMs` (a busy phone gives it its core a little at a time; or it reads
// a few packets per wake-up) and hands over `perMs` packets in each
// millisecond it runs, as far as they have come; it may stall for `stallMs`
// from `stallAtMs` after kStartMs. With a backlog of 1 it is a clean start
// of the same delivery.
struct Slices {
  int32_t perMs;
  int32_t runMs;
  int32_t everyMs;
  int32_t stallAtMs;
  int32_t stallMs;
};
std::vector<Arrival> BacklogSchedule(const Slices& slices, int32_t backlog, int32_t streamMs) {
  std::vector<Arrival> arrivals;
  const int32_t packets = backlog + streamMs / kPacketMs;
  int32_t n = 0;
  for (int32_t ms = kStartMs; n < packets; ++ms) {
    const int32_t into = ms - kStartMs;
    if (into % slices.everyMs >= slices.runMs ||
        (into >= slices.stallAtMs && into < slices.stallAtMs + slices.stallMs)) {
      continue;
    }
    for (int32_t k = 0; k < slices.perMs && n < packets; ++k) {
      if (kStartMs + (n - backlog + 1) * kPacketMs > ms) {
        break;
      }
      arrivals.push_back({ms, false});
      ++n;
    }
  }
  return arrivals;
}

// A stream that starts cleanly (its first packet comes alone at kStartMs)
// with the sender's and the network's own timing: the sender pauses
// (discontinuous transmission) for `pauseMs` after its first `pauseAfter`
// packets, its timestamps running on over the pause; during the first
// kReorderForMs one packet in `reorderEvery` comes 5 ms after the one that
// follows it; the network holds the packets due in the `stallMs` from
// `stallAtMs` after kStartMs until that stall ends; and it delays every
// packet by 0 to `jitterMs` ms (a draw from a fixed seed: the same on every
// run), keeping their order.
constexpr int32_t kReorderForMs = 500;
struct Timing {
  int32_t pauseAfter;
  int32_t pauseMs;
  int32_t reorderEvery;
  int32_t stallAtMs;
  int32_t stallMs;
  int32_t jitterMs;
};
std::vector<Arrival> TimingSchedule(const Timing& timing, int32_t streamMs) {
  std::vector<Arrival> arrivals;
  std::mt19937 draw(20261218u);
  int32_t inOrderMs = 0;
  for (int32_t n = 0; n < streamMs / kPacketMs; ++n) {
    const int32_t mediaMs = n * kPacketMs + (n >= timing.pauseAfter ? timing.pauseMs : 0);
    int32_t ms = mediaMs;
    if (ms >= timing.stallAtMs && ms < timing.stallAtMs + timing.stallMs) {
      ms = timing.stallAtMs + timing.stallMs;
    }
    if (timing.jitterMs > 0) {
      ms += static_cast<int32_t>(draw() % static_cast<uint32_t>(timing.jitterMs + 1));
    }
    ms = std::max(ms, inOrderMs);
    inOrderMs = ms;
    if (timing.reorderEvery > 0 && n % timing.reorderEvery == 1 && mediaMs < kReorderForMs) {
      ms += kPacketMs + 5;
    }
    arrivals.push_back({kStartMs + ms, false, n, mediaMs});
  }
  std::stable_sort(arrivals.begin(), arrivals.end(),
                   [](const Arrival& a, const Arrival& b) { return a.ms < b.ms; });
  return arrivals;
}

// The buffer plays the start from the initial depth and its depth algorithm
// learns nothing from the packets it dropped: two seconds into playout the
// delay is a clean start's, however the burst was handed over around the
// render thread's pulls and whatever the network did afterwards.
TEST(OxeJbStartBurstTest, ABurstBeforePlayoutLeavesNoLastingDelay) {
  struct Case {
    const char* name;
    Burst handover;
    int32_t hiccupAtMs;  // a later network hiccup (0 ms long: none)
    int32_t hiccupMs;
  };
  const Case cases[] = {
      {"the whole burst before the render pull", {kBurst, 0, 0, 0}, 0, 0},
      {"the pull ends the initial buffering after two of the burst", {2, 0, 0, 0}, 0, 0},
      {"the burst handed over at two packets a millisecond, across the first take",
       {9, 2, 0, 0}, 0, 0},
      {"a 120 ms network hiccup half a second into the call", {kBurst, 0, 0, 0}, 500, 120},
      {"the hand-over stalls for 15 ms after the first take", {9, 2, 12, 15}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Delivery delivery = {0, c.hiccupAtMs, c.hiccupMs, 0};
    const int32_t clean = PlayOnce(Schedule(kCleanStart, delivery)).delayAtJudgedMs;
    ASSERT_GE(clean, 0) << "the clean start never played";
    const int32_t burst = PlayOnce(Schedule(c.handover, delivery)).delayAtJudgedMs;
    ASSERT_GE(burst, 0) << "the start with a burst never played";
    EXPECT_LE(std::abs(burst - clean), 20)
        << "two seconds into playout the buffer holds " << burst << " ms after a start burst, "
        << clean << " ms after a clean start";
  }
}

// The start is over within the first second of playout, however the
// stream is delivered: a stream handed over in groups (20 ms packets in
// pairs every 40 ms, five every 100 ms) is not trimmed back to the initial
// depth group after group, and the depth algorithm, left to follow it,
// grows the buffer until a group's wait is covered: the listener misses at
// most a few packets more than with the same stream at its pace and the
// same network hiccups. A burst at the start still leaves no lasting delay,
// grouped delivery after it included.
TEST(OxeJbStartBurstTest, TheStartEndsAndGroupedDeliveryIsFollowed) {
  constexpr int32_t kStreamMs = 10000;
  constexpr int32_t kHiccupEverySecond = 1000;  // 200 ms, half a second into each second
  // Concealments a grouped stream may cost beyond the same stream at its
  // pace: the buffer grows by a packet at a time until a group is covered.
  constexpr uint32_t kFewMore = 5;
  struct Case {
    const char* name;
    Burst handover;
    int32_t groupMs;
    int32_t hiccupMs;
  };
  const Case cases[] = {
      {"one every 20 ms", kCleanStart, 0, 0},
      {"pairs every 40 ms", kCleanStart, 40, 0},
      {"5 every 100 ms", kCleanStart, 100, 0},
      {"one every 20 ms, a 200 ms hiccup each second", kCleanStart, 0, 200},
      {"pairs every 40 ms, the same hiccups", kCleanStart, 40, 200},
      {"5 every 100 ms, the same hiccups", kCleanStart, 100, 200},
      {"a burst before the render pull, then pairs every 40 ms", {kBurst, 0, 0, 0}, 40, 0},
      {"a burst across the first take, then 5 every 100 ms", {9, 2, 0, 0}, 100, 0},
      {"a burst across the first take, then one every 20 ms with hiccups", {9, 2, 0, 0}, 0, 200},
      {"a burst with a stalled hand-over, then 5 every 100 ms", {9, 2, 12, 15}, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Delivery delivery = {c.groupMs, 500, c.hiccupMs, kHiccupEverySecond};
    const Delivery atPace = {0, 500, c.hiccupMs, kHiccupEverySecond};
    const Figures f = PlayOnce(Schedule(c.handover, delivery, kStreamMs));
    const Figures paced = PlayOnce(Schedule(kCleanStart, atPace, kStreamMs));
    const Figures clean = PlayOnce(Schedule(kCleanStart, delivery, kStreamMs));
    printf("[ figures  ] %s: dropped %u (from 1 s into playout, not too late: %u), concealed %u "
           "(at its pace %u), target at the end %d ms, delay 2 s into playout %.1f ms (clean "
           "start %.1f ms)\n",
           c.name, f.dropped, f.droppedAfterFirstSecond, f.concealed, paced.concealed,
           f.targetAtEnd, f.meanDelayToJudgedMs, clean.meanDelayToJudgedMs);
    EXPECT_EQ(f.droppedAfterFirstSecond, 0u)
        << "the start still trims the buffer after a second of playout";
    EXPECT_LE(f.concealed, paced.concealed + kFewMore)
        << f.concealed << " concealments, " << paced.concealed
        << " for the same stream at its pace with the same hiccups";
    ASSERT_GE(f.meanDelayToJudgedMs, 0.0) << "the stream never played two seconds";
    EXPECT_LE(std::fabs(f.meanDelayToJudgedMs - clean.meanDelayToJudgedMs), 20.0)
        << "two seconds into playout the buffer holds " << f.meanDelayToJudgedMs << " ms, "
        << clean.meanDelayToJudgedMs << " ms after a clean start of the same stream";
  }
}

// A backlog handed over in slices with pauses between them (the receive
// thread gets its core a millisecond or a few at a time on a busy phone
// while the call starts, or reads a few packets per wake-up), however the
// slices go, is judged as a whole and cut: two seconds into playout the
// buffer holds at most a little more than after a clean start of the same
// delivery, and five seconds in next to nothing more, with nothing
// concealed for it. The same backlog handed over at once with one stall is
// cut as before. The backlog is 57 packets (1.14 s) waiting when the receive
// path starts handing over, the stream queued behind it.
TEST(OxeJbStartBurstTest, ABacklogHandedOverInSlicesIsCutAsAWhole) {
  constexpr int32_t kBacklog = 57;
  constexpr int32_t kStreamMs = 6000;
  constexpr double kAboveCleanAtTwoSecondsMs = 60.0;
  constexpr double kAboveCleanAtFiveSecondsMs = 20.0;
  struct Case {
    const char* name;
    Slices slices;
  };
  const Case cases[] = {
      {"2 packets every 10 ms", {2, 1, 10, 0, 0}},
      {"3 packets every 10 ms", {3, 1, 10, 0, 0}},
      {"4 packets every 10 ms", {4, 1, 10, 0, 0}},
      {"5 packets every 10 ms", {5, 1, 10, 0, 0}},
      {"2 packets every 20 ms (the thread runs 1 ms in every 20)", {2, 1, 20, 0, 0}},
      {"3 packets every 20 ms", {3, 1, 20, 0, 0}},
      {"4 packets every 20 ms", {4, 1, 20, 0, 0}},
      {"5 packets every 20 ms", {5, 1, 20, 0, 0}},
      {"the thread runs 1 ms in every 12 ms", {2, 1, 12, 0, 0}},
      {"the thread runs 2 ms in every 12 ms", {2, 2, 12, 0, 0}},
      {"the thread runs 4 ms in every 12 ms", {2, 4, 12, 0, 0}},
      {"the thread runs 2 ms in every 20 ms", {2, 2, 20, 0, 0}},
      {"the thread runs 4 ms in every 20 ms", {2, 4, 20, 0, 0}},
      {"the thread runs 1 ms in every 30 ms", {2, 1, 30, 0, 0}},
      {"the thread runs 2 ms in every 30 ms", {2, 2, 30, 0, 0}},
      {"the thread runs 4 ms in every 30 ms", {2, 4, 30, 0, 0}},
      {"one packet every 8 ms", {1, 1, 8, 0, 0}},
      {"one packet every 11 ms", {1, 1, 11, 0, 0}},
      {"one packet every 14 ms", {1, 1, 14, 0, 0}},
      {"2 packets a millisecond, one stall of 15 ms", {2, 1, 1, 6, 15}},
      {"2 packets a millisecond, one stall of 200 ms", {2, 1, 1, 6, 200}},
      {"2 packets a millisecond, one stall of 400 ms", {2, 1, 1, 6, 400}},
      {"5 packets every 10 ms, one stall of 200 ms", {5, 1, 10, 30, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = PlayOnce(BacklogSchedule(c.slices, kBacklog, kStreamMs));
    const Figures clean = PlayOnce(BacklogSchedule(c.slices, 1, kStreamMs));
    printf("[ figures  ] %s: delay 2 s / 5 s into playout %.1f / %.1f ms (clean start %.1f / "
           "%.1f ms), dropped %u, concealed %u (clean start %u)\n",
           c.name, f.meanDelayToJudgedMs, f.meanDelayToLaterMs, clean.meanDelayToJudgedMs,
           clean.meanDelayToLaterMs, f.dropped, f.concealed, clean.concealed);
    ASSERT_GE(clean.meanDelayToLaterMs, 0.0) << "the clean start never played five seconds";
    ASSERT_GE(f.meanDelayToLaterMs, 0.0) << "the stream never played five seconds";
    EXPECT_LE(f.meanDelayToJudgedMs, clean.meanDelayToJudgedMs + kAboveCleanAtTwoSecondsMs)
        << "two seconds into playout the buffer holds " << f.meanDelayToJudgedMs << " ms, "
        << clean.meanDelayToJudgedMs << " ms after a clean start: the backlog stayed";
    EXPECT_LE(f.meanDelayToLaterMs, clean.meanDelayToLaterMs + kAboveCleanAtFiveSecondsMs)
        << "five seconds into playout the buffer holds " << f.meanDelayToLaterMs << " ms, "
        << clean.meanDelayToLaterMs << " ms after a clean start: the backlog stayed";
    // A stall of the hand-over just after the first take empties the store
    // while a clean start of the same delivery is still buffering its first
    // packet: one concealment more.
    EXPECT_LE(f.concealed, clean.concealed + (c.slices.stallMs > 0 ? 1u : 0u))
        << "cutting the backlog cost " << f.concealed << " concealments, " << clean.concealed
        << " after a clean start";
  }
}

// The start cuts only a backlog: a pause of the sender right at the start,
// packets reordered while it lasts, a network that stalls before the store
// has filled (the late packets carry no surplus: what the store holds after
// them is the depth algorithm's to follow, as in mid-call) and jitter for
// the whole call play no worse than when the start judged a backlog slice
// by slice. The bounds are the figures this buffer gave then: nothing more
// dropped or concealed, no more delay two and five seconds into playout.
TEST(OxeJbStartBurstTest, TheStreamsOwnTimingPlaysNoWorse) {
  constexpr int32_t kStreamMs = 6000;
  struct Bounds {
    uint32_t dropped;
    uint32_t concealed;
    double delayAtTwoSecondsMs;
    double delayAtFiveSecondsMs;
  };
  struct Case {
    const char* name;
    Timing timing;
    Bounds before;
  };
  const Case cases[] = {
      {"the sender pauses 200 ms after its first packet", {1, 200, 0, 0, 0, 0}, {0, 10, 20.0, 20.0}},
      {"the sender pauses 300 ms after its first packet", {1, 300, 0, 0, 0, 0}, {0, 15, 20.0, 20.0}},
      {"the sender pauses 400 ms after its first packet", {1, 400, 0, 0, 0, 0}, {0, 20, 20.0, 20.0}},
      {"the sender pauses 300 ms after its third packet", {3, 300, 0, 0, 0, 0}, {0, 15, 20.0, 20.0}},
      {"one packet in 2 reordered", {0, 0, 2, 0, 0, 0}, {0, 0, 40.0, 20.0}},
      {"one packet in 3 reordered", {0, 0, 3, 0, 0, 0}, {1, 1, 40.0, 20.0}},
      {"one packet in 4 reordered", {0, 0, 4, 0, 0, 0}, {1, 1, 40.0, 20.0}},
      {"one packet in 5 reordered", {0, 0, 5, 0, 0, 0}, {1, 1, 40.0, 20.0}},
      {"the network stalls 100 ms, 60 ms in", {0, 0, 0, 60, 100, 0}, {0, 4, 60.0, 20.0}},
      {"the network stalls 200 ms, 60 ms in", {0, 0, 0, 60, 200, 0}, {0, 9, 129.125, 20.0}},
      {"the network stalls 400 ms, 60 ms in", {0, 0, 0, 60, 400, 0}, {0, 19, 339.5, 20.0}},
      {"0-50 ms of jitter", {0, 0, 0, 0, 0, 50}, {1, 1, 43.125, 42.625}},
      {"0-100 ms of jitter", {0, 0, 0, 0, 0, 100}, {1, 2, 54.2, 50.375}},
      {"0-150 ms of jitter", {0, 0, 0, 0, 0, 150}, {0, 5, 105.325, 74.95}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Figures f = PlayOnce(TimingSchedule(c.timing, kStreamMs));
    printf("[ figures  ] %s: dropped %u, concealed %u, delay 2 s / 5 s into playout %.3f / "
           "%.3f ms\n",
           c.name, f.dropped, f.concealed, f.meanDelayToJudgedMs, f.meanDelayToLaterMs);
    ASSERT_GE(f.meanDelayToLaterMs, 0.0) << "the stream never played five seconds";
    EXPECT_LE(f.dropped, c.before.dropped) << "the start dropped packets of the stream's own";
    EXPECT_LE(f.concealed, c.before.concealed);
    // The means are of whole milliseconds over 40 pulls: a thousandth is
    // below their step and covers the decimal bounds' rounding.
    EXPECT_LE(f.meanDelayToJudgedMs, c.before.delayAtTwoSecondsMs + 0.001);
    EXPECT_LE(f.meanDelayToLaterMs, c.before.delayAtFiveSecondsMs + 0.001);
  }
}

// The start's trims, the depth algorithm's restarts and grouped delivery
// after them are storing and pulling like any other: nothing is allocated
// once the buffer is made, for a burst across the first take as for a
// backlog handed over in slices.
TEST(OxeJbStartBurstTest, TheStartAndGroupedDeliveryAllocateNothing) {
  const std::vector<Arrival> schedules[] = {
      Schedule({9, 2, 12, 15}, {100, 500, 200, 1000}, 4000),
      BacklogSchedule({2, 2, 30, 0, 0}, 57, 4000),
  };
  for (const std::vector<Arrival>& arrivals : schedules) {
    Receiver receiver;
    rtc_testing::AllocScope scope;
    const Figures f = receiver.Play(arrivals);
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_GT(f.dropped, 0u) << "the start trimmed nothing: its path was not taken";
  }
}

}  // namespace
}  // namespace oxe_jb_start_burst_test

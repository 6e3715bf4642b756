// The start of a receive stream whose receive path was held up while the
// call started (a backlog waits, and is handed over at the receive thread's
// pace, the stream queued behind it), under what else a call's first
// seconds bring: the sender's pauses (discontinuous transmission), the
// network's stalls, grouped delivery, jitter and a sender clock that runs
// fast or slow, with packets of 20 to 60 ms at 16 and 48 kHz. Each backlog
// is played against its clean twin: the same stream under the same network
// events with nothing waiting when the receive path starts. What the start
// cuts must be only the audio that waited beyond the depth, and the call
// must go on as its twin's. The jitter buffer with its real PCM processing
// and time-scale compression, on the virtual clock.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/tests/oxe_jb_call_schedule.h"
#include "audio_engine/ajb/tests/oxe_jb_start_rig.h"
#include "support/testing/alloc_counter.h"

namespace oxe_jb_start_neighbours_test {
namespace {

using oxe_jb_call_schedule::Call;
using oxe_jb_call_schedule::Describe;
using oxe_jb_call_schedule::kNone;
using oxe_jb_call_schedule::kStartMs;
using oxe_jb_call_schedule::MakeSchedule;
using oxe_jb_call_schedule::Schedule;
using oxe_jb_start_rig::Arrival;
using oxe_jb_start_rig::Figures;
using oxe_jb_start_rig::Format;
using oxe_jb_start_rig::PlayOnce;
using oxe_jb_start_rig::Receiver;

// The call and its clean twin, judged: the backlog cost no more than its
// surplus (beyond what the twin dropped, and two packets of slack at the
// edges), the buffer asked for no re-initialisation the twin did not, at
// most one packet went after the backlog had come, and five seconds in as
// at the end the buffer holds no more than 60 ms above the twin. Less is no
// fault: the backlog's audio may cover a stall the twin's store ran dry in,
// and nothing of the stream was cut for it (the drops say so).
//
// The start is over half a second after the backlog's last packet came: a
// pause, stall or grouping that begins later meets the depth algorithm
// alone, as in mid-call, and five seconds in the delay is its figure. It
// follows the twin's only as closely as the algorithm's history allows:
// the backlog's cuts restarted it (it learns nothing from packets that were
// dropped), and the packet or so beyond the depth a sliced hand-over leaves
// decides whether it was counting towards a compression when a stall came,
// which sets the rate it then compresses the stall's delay at. Such a row
// is judged by its drops and by the delay at the end.
constexpr uint32_t kEdgePackets = 2;
constexpr double kAboveTwinMs = 60.0;
constexpr int32_t kStartOverMs = 500;

struct Verdict {
  bool held;
  int32_t surplus;
  Figures call;
  Figures twin;
};

bool EventAfterTheStart(const Call& call, const Schedule& schedule) {
  int32_t eventMs = kNone;
  for (const int32_t atMs : {call.pauseAtMs, call.stallAtMs, call.groupFromMs}) {
    if (atMs != kNone && (eventMs == kNone || atMs < eventMs)) eventMs = atMs;
  }
  return eventMs != kNone && kStartMs + eventMs > schedule.backlogDoneMs + kStartOverMs;
}

Verdict JudgeAgainstTwin(const Call& call) {
  const Schedule schedule = MakeSchedule(call);
  const Schedule twinSchedule = MakeSchedule(call.Clean());
  const Figures f =
      PlayOnce(schedule.arrivals, call.format, schedule.backlogDoneMs, schedule.firstPullMs);
  const Figures twin = PlayOnce(twinSchedule.arrivals, call.format, schedule.backlogDoneMs);
  const uint32_t surplus = static_cast<uint32_t>(schedule.surplusPackets);
  bool held = true;
  auto check = [&held](bool ok) {
    held = held && ok;
    return ok;
  };
  EXPECT_TRUE(check(f.dropped <= surplus + twin.dropped + kEdgePackets))
      << f.dropped << " packets dropped, " << surplus
      << " waited beyond the depth, the twin dropped " << twin.dropped;
  EXPECT_TRUE(check(f.reinits <= twin.reinits))
      << f.reinits << " re-initialisations, the twin " << twin.reinits;
  EXPECT_TRUE(check(f.droppedFromMark <= twin.droppedFromMark + 1))
      << f.droppedFromMark << " packets dropped after the backlog's last came (the twin "
      << twin.droppedFromMark << ")";
  EXPECT_GE(f.meanDelayToLaterMs, 0.0) << "the call never played five seconds";
  if (!EventAfterTheStart(call, schedule)) {
    EXPECT_TRUE(check(f.meanDelayToLaterMs <= twin.meanDelayToLaterMs + kAboveTwinMs))
        << "five seconds into playout the buffer holds " << f.meanDelayToLaterMs << " ms, the twin "
        << twin.meanDelayToLaterMs << " ms";
  }
  EXPECT_TRUE(check(f.meanDelayAtEndMs <= twin.meanDelayAtEndMs + kAboveTwinMs))
      << "at the end the buffer holds " << f.meanDelayAtEndMs << " ms, the twin "
      << twin.meanDelayAtEndMs << " ms";
  return {held, schedule.surplusPackets, f, twin};
}

// Judges every call of a table against its twin and prints the table's
// rows, marking those that fail.
void JudgeEachAgainstItsTwin(const std::vector<Call>& calls) {
  for (const Call& call : calls) {
    SCOPED_TRACE(Describe(call));
    const Verdict v = JudgeAgainstTwin(call);
    printf(
        "[ figures  ] %s%s: dropped %u (surplus %d, twin %u), after the backlog %u (twin %u), "
        "re-initialised %u (twin %u), delay 5 s in %.1f ms (twin %.1f), at the end %.1f ms "
        "(twin %.1f), concealed %u (twin %u), compressed after 3 s %u (twin %u)\n",
        v.held ? "" : "FAILS ", Describe(call).c_str(), v.call.dropped, v.surplus,
        v.twin.dropped, v.call.droppedFromMark, v.twin.droppedFromMark, v.call.reinits,
        v.twin.reinits, v.call.meanDelayToLaterMs, v.twin.meanDelayToLaterMs,
        v.call.meanDelayAtEndMs, v.twin.meanDelayAtEndMs, v.call.concealed, v.twin.concealed,
        v.call.compressedAfterSettled, v.twin.compressedAfterSettled);
  }
}

// A backlog of 1.14 s (57 packets of 20 ms), 9 handed over at once, the
// rest one every 8 or 14 ms: what a receive thread that gets its core a
// little at a time while the call starts does.
constexpr int32_t kBacklogMs = 1140;
constexpr int32_t kPaces[] = {8, 14};

Call Sliced(int32_t everyMs, Format format = Format()) {
  Call call;
  call.format = format;
  call.backlogMs = kBacklogMs;
  call.everyMs = everyMs;
  // The depth algorithm decides to compress after 50 packets or more above
  // its target: a stream of longer packets needs as many packets, not as
  // many seconds, to settle after a stall.
  call.streamMs = 10000 * std::max(1, format.packetMs / 20);
  return call;
}

// The neighbours of one kind of event (a pause, a stall, grouping: when it
// begins and how long it lasts or how long a group waits): each length at
// each moment with both hand-over paces and 20 ms packets at 16 kHz, and a
// few of each with the other codecs.
struct Event {
  int32_t Call::*at;
  int32_t Call::*length;
};
struct Moments {
  std::vector<int32_t> lengths;
  std::vector<int32_t> at;
};
const Format kOthers[] = {{16000, 40}, {16000, 60}, {48000, 20}, {48000, 60}};

std::vector<Call> Neighbours(Event event, const Moments& base, const Moments& others) {
  std::vector<Call> calls;
  for (const int32_t pace : kPaces) {
    auto add = [&](Format format, const Moments& moments) {
      for (const int32_t lengthMs : moments.lengths) {
        for (const int32_t atMs : moments.at) {
          Call call = Sliced(pace, format);
          call.*event.at = atMs;
          call.*event.length = lengthMs;
          calls.push_back(call);
        }
      }
    };
    add(Format(), base);
    for (const Format& format : kOthers) add(format, others);
  }
  return calls;
}

// A pause of the sender while the backlog still waits or still comes is
// where the backlog goes: the next talk spurt plays at the depth, nothing of
// it is thrown away, and the buffer never asks to start again; a pause in
// mid-call, after the start, plays as the twin's.
TEST(OxeJbStartNeighboursTest, APauseWhileABacklogWaitsShedsIt) {
  JudgeEachAgainstItsTwin(
      Neighbours({&Call::pauseAtMs, &Call::pauseMs},
                 {{500, 1000, 2000, 3000}, {1000, 1160, 1300, 1500, 4000, 6000}},
                 {{1000, 3000}, {1160, 1300, 6000}}));
}

// A network stall (the store runs dry, then what the network held comes
// late) is never cut as backlog, inside the start or after it: the call
// plays as its twin, whose stall is the depth algorithm's to follow.
TEST(OxeJbStartNeighboursTest, ANetworkStallIsNeverCutAsBacklog) {
  JudgeEachAgainstItsTwin(Neighbours({&Call::stallAtMs, &Call::stallMs},
                                     {{200, 400}, {1000, 1300, 1700, 2100, 2500}},
                                     {{200, 400}, {1300, 2100}}));
}

// Grouped delivery that begins while the backlog comes or after it (a phone
// whose Wi-Fi goes into power save) is followed as in mid-call.
TEST(OxeJbStartNeighboursTest, GroupedDeliveryAfterABacklogIsFollowed) {
  JudgeEachAgainstItsTwin(Neighbours({&Call::groupFromMs, &Call::groupMs},
                                     {{100, 200}, {1000, 2000, 3000}}, {{100, 200}, {1000, 3000}}));
}

// An audio device whose first pull comes late (150 or 300 ms after the first
// packet, the packets coming at their own pace meanwhile, or handed over in
// groups every 100 ms from the call's start): what waited in the store for
// the pull is talk that came in time, and none of it is thrown away; the
// delay it left goes in the speaker's first pause (2.4 s in, 0.6 s long:
// its silence is shortened), so that five seconds into playout, in the
// second talk spurt, the call holds what its twin, pulled on time, holds.
// A network stall before the pull is the stream's own timing, not a wait
// for the pull.
TEST(OxeJbStartNeighboursTest, ALateFirstPullLosesNoTalkAndGivesItsDelayBack) {
  std::vector<Call> calls;
  for (const Format format :
       {Format{16000, 20}, Format{16000, 60}, Format{48000, 20}, Format{48000, 60}}) {
    for (const int32_t groupMs : {0, 100}) {
      for (const int32_t lateMs : {150, 300}) {
        Call call;
        call.format = format;
        call.firstPullMs = lateMs;
        call.speech = true;
        call.streamMs = 20000;
        if (groupMs > 0) {
          call.groupFromMs = 0;
          call.groupMs = groupMs;
        }
        calls.push_back(call);
      }
    }
    // The network held the packets after the first 100 ms until just
    // before the pull, or until after it: what it held is the stream's own
    // and stays, as the twin's store keeps it.
    for (const int32_t stallMs : {150, 250}) {
      Call call;
      call.format = format;
      call.firstPullMs = 300;
      call.speech = true;
      call.streamMs = 20000;
      call.stallAtMs = 100;
      call.stallMs = stallMs;
      calls.push_back(call);
    }
  }
  JudgeEachAgainstItsTwin(calls);
}

// A sender whose clock runs fast or slow for a minute, with a backlog at the
// start: the backlog costs its surplus, and the stream's own drift is the
// depth algorithm's, as the twin's.
TEST(OxeJbStartNeighboursTest, ASenderClockOffAfterABacklogIsNotCut) {
  std::vector<Call> calls;
  for (const int32_t pace : kPaces) {
    for (const double percent : {0.5, 1.0, 2.0, -0.5, -1.0, -2.0}) {
      Call call = Sliced(pace);
      call.fastPercent = percent;
      call.streamMs = 60000;
      calls.push_back(call);
    }
  }
  JudgeEachAgainstItsTwin(calls);
}

// With nothing waiting, the start cuts nothing of a stream's own timing:
// every packet dropped came too late, which the buffer drops without a
// start rule too (a start that cuts nothing plays exactly as one without
// the rule), and the delay does not drift. Packets of 60 ms under jitter, a
// sender clock fast or slow for a minute, reordering at the start, a new
// SSRC in mid-call (the start begins again for the new stream, and cuts
// nothing of it either).
TEST(OxeJbStartNeighboursTest, TheStartCutsNothingOfAStreamsOwnTiming) {
  std::vector<Call> calls;
  for (const Format format :
       {Format{16000, 60}, Format{48000, 60}, Format{16000, 40}, Format{16000, 20}}) {
    for (const int32_t jitterMs : {40, 80, 120, 150}) {
      // Long packets under jitter are where a slack that does not scale
      // with the packet shows: the draws where the first packet is the
      // latest are among these.
      const uint32_t draws = format.packetMs >= 60 && jitterMs >= 80 && jitterMs <= 120 ? 20 : 6;
      for (uint32_t seed = 1; seed <= draws; ++seed) {
        Call call;
        call.format = format;
        call.streamMs = 6000;
        call.jitterMs = jitterMs;
        call.seed = seed;
        calls.push_back(call);
      }
    }
  }
  for (const double percent : {0.5, 1.0, 2.0, -0.5, -1.0, -2.0}) {
    Call call;
    call.fastPercent = percent;
    call.streamMs = 60000;
    calls.push_back(call);
  }
  for (const int32_t every : {2, 3, 4, 5}) {
    Call call;
    call.reorderEvery = every;
    calls.push_back(call);
  }
  for (const int32_t atMs : {3000, 6000}) {
    Call call;
    call.newSsrcAtMs = atMs;
    calls.push_back(call);
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(Describe(call));
    const Schedule schedule = MakeSchedule(call);
    const Figures f = PlayOnce(schedule.arrivals, call.format);
    printf(
        "[ figures  ] %s: dropped %u (too late %u), re-initialised %u, concealed %u, delay 5 s "
        "in %.1f ms, at the end %.1f ms\n",
        Describe(call).c_str(), f.dropped, f.tooLate, f.reinits, f.concealed, f.meanDelayToLaterMs,
        f.meanDelayAtEndMs);
    EXPECT_EQ(f.dropped - f.tooLate - f.thrown, 0u) << "the start cut the stream's own packets";
    EXPECT_EQ(f.reinits, call.newSsrcAtMs != kNone ? 1u : 0u);
    EXPECT_LE(f.meanDelayAtEndMs, f.meanDelayToLaterMs + kAboveTwinMs)
        << "the delay drifted from " << f.meanDelayToLaterMs << " ms five seconds in to "
        << f.meanDelayAtEndMs << " ms at the end";
  }
}

// Shedding a backlog at a pause, following it through a stall, cutting it
// by what came faster than it plays and giving back in the talk's pauses
// what waited for a late first pull are storing and pulling like any
// other: nothing is allocated once the buffer is made.
TEST(OxeJbStartNeighboursTest, ShedsAndCutsAllocateNothing) {
  Call pause = Sliced(14);
  pause.pauseAtMs = 1160;
  pause.pauseMs = 1000;
  Call stall = Sliced(14);
  stall.stallAtMs = 1700;
  stall.stallMs = 200;
  Call latePull;
  latePull.firstPullMs = 300;
  latePull.speech = true;
  for (Call call : {pause, stall, latePull}) {
    call.streamMs = 4000;
    SCOPED_TRACE(Describe(call));
    const Schedule schedule = MakeSchedule(call);
    Receiver receiver(call.format);
    rtc_testing::AllocScope scope;
    const Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
    EXPECT_EQ(scope.Count(), 0u);
    if (call.firstPullMs > 0) {
      EXPECT_GT(f.compressed, 0u) << "no pause was shortened: the path was not taken";
    } else {
      EXPECT_GT(f.dropped, 0u) << "the start cut nothing: its path was not taken";
    }
  }
}

}  // namespace
}  // namespace oxe_jb_start_neighbours_test

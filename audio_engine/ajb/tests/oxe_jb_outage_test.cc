// The jitter buffer beyond the start: a network outage anywhere in the call
// whose packets all come when it ends (at once, or at a busy receive
// thread's pace), with the sender's pause after it; and the start's backlog
// meeting a loss, a sender's jump or a new packet length. Each call is
// played against its twin, the same stream under the same network without
// the event, and held against it packet by packet: the call plays every
// packet of talk that reached its buffer no later than the twin's did and
// that the twin played, and it asks for no re-initialisation the twin does
// not. What waits beyond the buffer's target after the event goes at the
// sender's next pause: after it the call holds no more than its twin and a
// margin. The jitter buffer with its real PCM processing and time-scale
// compression, on the virtual clock.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/tests/oxe_jb_call_schedule.h"
#include "audio_engine/ajb/tests/oxe_jb_start_rig.h"
#include "support/testing/alloc_counter.h"

namespace oxe_jb_outage_test {
namespace {

using oxe_jb_call_schedule::Call;
using oxe_jb_call_schedule::Describe;
using oxe_jb_call_schedule::kNone;
using oxe_jb_call_schedule::MakeSchedule;
using oxe_jb_call_schedule::Schedule;
using oxe_jb_start_rig::Arrival;
using oxe_jb_start_rig::Figures;
using oxe_jb_start_rig::Format;
using oxe_jb_start_rig::kNoId;
using oxe_jb_start_rig::Receiver;

// A call and its twin: the same stream and network without the event.
struct Row {
  Call call;
  Call twin;
  // The sender pauses after the event: what waited beyond the target is
  // gone by the end.
  bool shedAtPause;
};

// How far above the twin the call may hold at the end: compression and the
// depth algorithm's history after the event leave the call a little
// deeper than the twin for a while; where the pause ended the gap, it holds
// the depth algorithm's margin above its target in whole packets.
constexpr double kAboveTwinMs = 60.0;
double AboveTwinMs(const Format& format) {
  return format.packetMs * 2 > kAboveTwinMs ? format.packetMs * 2 : kAboveTwinMs;
}
// Concealments a start's backlog may cost beyond the twin's: where its cut
// leaves the playout against the packets' pace.
constexpr uint32_t kEdgeConcealments = 2;

struct Verdict {
  bool held;
  Figures call;
  Figures twin;
  int32_t talkLost;  // packets of talk in time in the call, played by the twin, not by the call
};

Verdict Judge(const Row& row) {
  const oxe_jb_call_schedule::AgainstTwin played =
      oxe_jb_call_schedule::PlayAgainstTwin(row.call, row.twin);
  const Figures& f = played.call;
  const Figures& t = played.twin;
  const int32_t lost = played.talkLost;
  bool held = true;
  auto check = [&held](bool ok) {
    held = held && ok;
    return ok;
  };
  EXPECT_TRUE(check(lost == 0)) << lost
                                << " packets of talk that came in time and that the twin played "
                                   "were not played";
  EXPECT_TRUE(check(f.reinits <= t.reinits))
      << f.reinits << " re-initialisations, the twin " << t.reinits;
  if (row.call.backlogMs > 0) {
    // The backlog's newest packets that never came are concealed.
    const uint32_t lost = static_cast<uint32_t>(row.call.backlogLostTail);
    EXPECT_TRUE(check(f.concealed <= t.concealed + lost + kEdgeConcealments))
        << f.concealed << " concealments, the twin " << t.concealed;
  }
  if (row.shedAtPause) {
    EXPECT_TRUE(check(f.meanDelayAtEndMs <= t.meanDelayAtEndMs + AboveTwinMs(row.call.format)))
        << "at the end the buffer holds " << f.meanDelayAtEndMs << " ms, the twin "
        << t.meanDelayAtEndMs << " ms";
  }
  return {held, f, t, lost};
}

void JudgeEach(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(Describe(row.call));
    const Verdict v = Judge(row);
    printf(
        "[ figures  ] %s%s: talk lost %d, dropped %u (twin %u), re-initialised %u (twin %u), "
        "thrown away %u, concealed %u (twin %u), delay at the end %.1f ms (twin %.1f), "
        "target %d ms (twin %d)\n",
        v.held ? "" : "FAILS ", Describe(row.call).c_str(), v.talkLost, v.call.dropped,
        v.twin.dropped, v.call.reinits, v.twin.reinits, v.call.thrown, v.call.concealed,
        v.twin.concealed, v.call.meanDelayAtEndMs, v.twin.meanDelayAtEndMs, v.call.targetAtEnd,
        v.twin.targetAtEnd);
  }
}

const Format kOthers[] = {{16000, 40}, {16000, 60}, {48000, 20}, {48000, 60}};

// An outage of `outageMs` at `atMs`, what it held handed over at once or one
// packet every 14 ms when it ends, and the sender's pause of `pauseMs` (0:
// none) a second after it; or, `late`, once the depth algorithm has
// forgotten the outage: its jitter is the largest delay range of its last
// 50 packets, each range over the 50 before, and its target follows it back
// down a hundred packets after the hand-over has caught up. Then the pause
// is where what waits beyond the target goes, and after it the call holds
// as its twin.
Row Outage(Format format, int32_t atMs, int32_t outageMs, int32_t everyMs, int32_t pauseMs,
           bool speech, bool late = false) {
  Row row;
  row.call.format = format;
  row.call.speech = speech;
  row.call.everyMs = everyMs;
  const int32_t endMs = atMs + outageMs;
  // A hand-over of one packet every `everyMs` gains on the stream by the
  // rest of each packet's length.
  const int32_t caughtUpMs = everyMs > 0 ? outageMs * everyMs / (format.packetMs - everyMs) : 0;
  const int32_t afterMs = late ? caughtUpMs + 110 * format.packetMs : 1000;
  if (pauseMs > 0) {
    row.call.pauseAtMs = endMs + afterMs;
    row.call.pauseMs = pauseMs;
  }
  row.call.streamMs = endMs + afterMs + pauseMs + 4000;
  row.twin = row.call;
  row.call.stallAtMs = atMs;
  row.call.stallMs = outageMs;
  row.shedAtPause = pauseMs > 0 && late;
  return row;
}

// A network outage of 1-3 s in the call, its packets handed over when it
// ends, with a pause of the sender a second later: the outage's packets may
// wait or go, but the talk after them plays whole, and the pause is where
// what waits beyond the target goes.
TEST(OxeJbOutageTest, TheTalkAfterAnOutagePlaysWholeAndTheDelayGoesAtAPause) {
  std::vector<Row> rows;
  for (const bool speech : {false, true}) {
    for (const int32_t everyMs : {0, 14}) {
      for (const int32_t pauseMs : {0, 1000, 2000}) {
        for (const int32_t outageMs : {1000, 2000, 3000}) {
          for (const int32_t atMs : {1500, 3000, 5000}) {
            rows.push_back(Outage(Format(), atMs, outageMs, everyMs, pauseMs, speech));
          }
        }
        for (const Format& format : kOthers) {
          for (const int32_t outageMs : {2000, 3000}) {
            if (pauseMs > 0)
              rows.push_back(Outage(format, 5000, outageMs, everyMs, pauseMs, speech));
          }
        }
        for (const Format& format : {Format(), Format{16000, 60}, Format{48000, 20}}) {
          for (const int32_t outageMs : {1000, 3000}) {
            if (pauseMs > 0) {
              rows.push_back(Outage(format, 3000, outageMs, everyMs, pauseMs, speech, true));
            }
          }
        }
      }
    }
  }
  JudgeEach(rows);
}

// The start's backlog (57 packets of 20 ms, 9 handed over at once, the rest
// one every 8 or 14 ms, the stream queued behind) against the same stream
// without it.
Call Sliced(int32_t everyMs, Format format = Format()) {
  Call call;
  call.format = format;
  call.backlogMs = 1140;
  call.everyMs = everyMs;
  // The depth algorithm needs as many packets, not as many seconds, to
  // settle with longer packets.
  call.streamMs = 10000 * (format.packetMs > 20 ? format.packetMs / 20 : 1);
  return call;
}

Row AgainstClean(const Call& call, bool shedAtPause = false) {
  return {call, call.Clean(), shedAtPause};
}

// What the sender and the network do while a start's backlog still waits:
// a loss of 1-3 s (sequence numbers missing), the backlog's newest packets
// lost, a backward jump of the timestamps, a new packet length. The backlog
// may go; the stream's talk after it plays as the twin's.
TEST(OxeJbOutageTest, AStartBacklogMeetingALossOrAJumpLosesNoTalkAfterIt) {
  std::vector<Row> rows;
  for (const int32_t everyMs : {8, 14}) {
    for (const int32_t lossAtMs : {1160, 1300}) {
      for (const int32_t lossMs : {1000, 2000, 3000}) {
        for (const bool speech : {false, true}) {
          Call call = Sliced(everyMs);
          call.lossAtMs = lossAtMs;
          call.lossMs = lossMs;
          call.speech = speech;
          rows.push_back(AgainstClean(call));
        }
        for (const Format& format : kOthers) {
          Call call = Sliced(everyMs, format);
          call.lossAtMs = lossAtMs;
          call.lossMs = lossMs;
          rows.push_back(AgainstClean(call));
        }
      }
    }
    for (const int32_t tail : {5, 10}) {
      Call call = Sliced(everyMs);
      call.backlogLostTail = tail;
      rows.push_back(AgainstClean(call));
    }
    for (const int32_t jumpAtMs : {-500, -200}) {
      Call call = Sliced(everyMs);
      call.tsJumpAtMs = jumpAtMs;
      call.tsJumpMs = -2000;
      call.seqJump = 20000;
      rows.push_back(AgainstClean(call));
    }
    for (const int32_t changeAtMs : {0, 300}) {
      Call call = Sliced(everyMs);
      call.lengthChangeAtMs = changeAtMs;
      call.newPacketMs = 60;
      call.streamMs = 20000;
      rows.push_back(AgainstClean(call));
    }
  }
  for (const int32_t tail : {5, 10}) {
    Call call = Sliced(0);
    call.backlogLostTail = tail;
    rows.push_back(AgainstClean(call));
  }
  JudgeEach(rows);
}

// A sender that restarts under its SSRC at 5 s (sequence numbers and
// timestamps jump), the new stream's first 0.5 or 0.9 s held by the network
// and handed over at once: the new stream's talk plays as the twin's, which
// gets it at its pace.
TEST(OxeJbOutageTest, ARestartedSendersBacklogLosesNoTalk) {
  std::vector<Row> rows;
  for (const Format& format : {Format(), Format{48000, 20}, Format{16000, 60}}) {
    for (const bool speech : {false, true}) {
      for (const int32_t heldMs : {500, 900}) {
        Row row;
        row.call.format = format;
        row.call.speech = speech;
        row.call.newSsrcAtMs = 5000;
        row.call.restartSameSsrc = true;
        row.call.streamMs = 10000;
        row.twin = row.call;
        row.call.stallAtMs = 5000;
        row.call.stallMs = heldMs;
        row.shedAtPause = false;
        rows.push_back(row);
      }
    }
  }
  JudgeEach(rows);
}

// Skipping a gap, going on from the store after the timestamps ran back
// and cutting a backlog by its packets' own lengths are storing and
// pulling like any other: nothing is allocated once the buffer is made.
TEST(OxeJbOutageTest, GapsJumpsAndLengthsAllocateNothing) {
  Row outage = Outage(Format(), 1500, 2000, 0, 1000, false, true);
  Call restart;
  restart.newSsrcAtMs = 3000;
  restart.restartSameSsrc = true;
  restart.stallAtMs = 3000;
  restart.stallMs = 900;
  restart.streamMs = 5000;
  Call back = Sliced(8);
  back.tsJumpAtMs = -500;
  back.tsJumpMs = -2000;
  back.seqJump = 20000;
  back.streamMs = 4000;
  Call longer = Sliced(14);
  longer.lengthChangeAtMs = 300;
  longer.newPacketMs = 60;
  longer.streamMs = 4000;
  for (const Call& call : {outage.call, restart, back, longer}) {
    SCOPED_TRACE(Describe(call));
    const Schedule schedule = MakeSchedule(call);
    Receiver receiver(call.format);
    rtc_testing::AllocScope scope;
    const Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_EQ(f.reinits, 0u);
  }
}

}  // namespace
}  // namespace oxe_jb_outage_test

// The delay a call's start keeps beyond the buffer's target (the audio
// device's first pulls late while the video starts, the receive thread
// stalled in the first second) is talk that came in time: none of it is
// thrown away, and the buffer gives it back in the talk's pauses within a
// few seconds. A voice made by espeak-ng, with the ordinary pauses of its
// sentences, played against its twin (the same stream with the first pull
// on time and no stall) on the virtual-clock rig with the buffer's real PCM
// processing: three seconds into playout the call is within 10 ms of its
// twin and stays there, plays every packet of talk the twin plays, and
// never starts the buffer again; and from two seconds into playout on its
// delay moves no more than 10 ms from one second to the next, as a
// listener following the talk second by second would hear it. The same
// for a talker who does not pause until 2.4 s in, whose start leaves no
// pause to give the delay back in.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio_engine/ajb/tests/oxe_jb_call_schedule.h"
#include "audio_engine/ajb/tests/oxe_jb_start_rig.h"
#include "support/testing/alloc_counter.h"
#include "support/testing/temp_dir.h"
#include "support/testing/test_audio.h"

namespace oxe_jb_given_back_test {
namespace {

using oxe_jb_call_schedule::AgainstTwin;
using oxe_jb_call_schedule::Call;
using oxe_jb_call_schedule::Describe;
using oxe_jb_call_schedule::MakeSchedule;
using oxe_jb_call_schedule::PlayAgainstTwin;
using oxe_jb_call_schedule::Schedule;
using oxe_jb_start_rig::Figures;
using oxe_jb_start_rig::Format;
using oxe_jb_start_rig::Receiver;

constexpr char kText[] =
    "The quick brown fox jumps over the lazy dog. A journey of a thousand miles begins with a "
    "single step, and every voice in the meeting should arrive clearly at the other end. "
    "Please hold the line, we are joining the others now.";

// The voice at `rate`, made once per program: espeak-ng speaks, sox
// resamples without dither. Empty when a tool is missing.
const std::vector<int16_t>& Voice(uint32_t rate) {
  static std::vector<int16_t> voices[2];
  std::vector<int16_t>& voice = voices[rate == 48000 ? 1 : 0];
  if (voice.empty()) {
    rtc_testing::TempDir dir("oxe_jb_voice");
    const std::string wav = dir.File("voice.wav");
    const std::string raw = dir.File("voice.raw");
    if (rtc_testing::Speak("", kText, wav) &&
        rtc_testing::RunSox("'" + wav + "' -t raw -e signed -b 16 -c 1 -r " + std::to_string(rate) +
                            " '" + raw + "'")) {
      FILE* file = fopen(raw.c_str(), "rb");
      int16_t block[4096];
      size_t got = 0;
      while (file != nullptr && (got = fread(block, sizeof(int16_t), 4096, file)) > 0) {
        voice.insert(voice.end(), block, block + got);
      }
      if (file != nullptr) fclose(file);
    }
  }
  return voice;
}

// How close to its twin the call must be from kGivenBackMs into playout on,
// and how far the delay may move from one second to the next once the
// start is over (kSteadyFromMs into playout), where the twin moves less.
constexpr double kWithinMs = 10.0;
constexpr double kLargestMoveMs = 10.0;

// With `voice`, the espeak-ng voice; otherwise a talker who does not pause
// for the first 2.4 s (a tone, then 0.6 s of quiet, over and over): what
// the start keeps must go while the talk goes on.
Call Talking(Format format, int32_t lateMs, int32_t stallAtMs, int32_t stallMs, bool voice = true) {
  Call call;
  call.format = format;
  if (voice) {
    call.voice = &Voice(format.rate);
  } else {
    call.speech = true;
  }
  call.streamMs = 8000;
  call.firstPullMs = lateMs;
  if (stallMs > 0) {
    call.stallAtMs = stallAtMs;
    call.stallMs = stallMs;
  }
  return call;
}

// How many fewer pulls of sound than its twin the call may play. Nothing of
// the talk is lost: every packet of it plays (AgainstTwin::talkLost); but a
// pull at each edge of a silence cut may now hold too little of the sound
// beside it to count, and where the start's delay was given back in the
// talk, the time-scale kernel took whole pitch periods from it (the same
// words, said that much faster): the talk is shorter by what the kernel
// took, and a pull at each unit it shortened may fall either side.
uint32_t SoundPullsShortAllowed(const Figures& f) {
  const uint32_t silenceCuts = f.compressed - f.talkUnitsShortened;
  const uint32_t talkPulls =
      static_cast<uint32_t>(std::ceil(f.talkShortenedMs / oxe_jb_start_rig::kPullMs));
  return 2 * silenceCuts + 2 + f.talkUnitsShortened + talkPulls;
}

// A late first pull and a receive-thread stall in the first second, alone
// and together, at 16 and 48 kHz and with 20 and 60 ms packets; with the
// voice's pauses and with a talker who pauses only after 2.4 s.
TEST(OxeJbGivenBackTest, DelayKeptAtTheStartGoesInTheTalksPauses) {
  ASSERT_FALSE(Voice(16000).empty()) << "espeak-ng and sox make the voice (scripts/deps.sh)";
  ASSERT_FALSE(Voice(48000).empty());
  std::vector<Call> calls;
  for (const Format& format : {Format{16000, 20}, Format{48000, 20}, Format{16000, 60}}) {
    for (const int32_t lateMs : {0, 30, 60, 90, 120}) {
      for (const int32_t stallMs : {0, 20, 40, 60, 80}) {
        if (lateMs == 0 && stallMs == 0) continue;
        calls.push_back(Talking(format, lateMs, 500, stallMs));
      }
    }
    for (const int32_t stallAtMs : {150, 850}) {
      calls.push_back(Talking(format, 60, stallAtMs, 80));
    }
    for (const int32_t lateMs : {0, 30, 60, 120}) {
      for (const int32_t stallMs : {0, 40, 80}) {
        if (lateMs == 0 && stallMs == 0) continue;
        calls.push_back(Talking(format, lateMs, 500, stallMs, false));
      }
    }
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(Describe(call));
    Call twin = call;
    twin.firstPullMs = 0;
    twin.stallAtMs = oxe_jb_call_schedule::kNone;
    twin.stallMs = 0;
    const AgainstTwin played = PlayAgainstTwin(call, twin);
    const Figures& f = played.call;
    const Figures& t = played.twin;
    const bool held = played.talkLost == 0 && f.reinits == 0 &&
                      f.soundPulls + SoundPullsShortAllowed(f) >= t.soundPulls &&
                      std::fabs(f.meanDelayToGivenBackMs - t.meanDelayToGivenBackMs) <= kWithinMs &&
                      f.meanDelayToLaterMs <= t.meanDelayToLaterMs + kWithinMs &&
                      f.meanDelayAtEndMs <= t.meanDelayAtEndMs + kWithinMs &&
                      f.largestMoveMs <= std::max(kLargestMoveMs, t.largestMoveMs);
    printf(
        "[ figures  ] %s%s: talk lost %d, re-initialised %u, delay 3 s into playout %.1f ms "
        "(twin %.1f), 5 s in %.1f (twin %.1f), at the end %.1f (twin %.1f), concealed %u "
        "(twin %u), shortened or compressed %u (twin %u), of which talk %u (%.1f ms), pulls of "
        "sound %u (twin %u), largest move from 2 s %.1f ms (twin %.1f)\n",
        held ? "" : "FAILS ", Describe(call).c_str(), played.talkLost, f.reinits,
        f.meanDelayToGivenBackMs, t.meanDelayToGivenBackMs, f.meanDelayToLaterMs,
        t.meanDelayToLaterMs, f.meanDelayAtEndMs, t.meanDelayAtEndMs, f.concealed, t.concealed,
        f.compressed, t.compressed, f.talkUnitsShortened, f.talkShortenedMs, f.soundPulls,
        t.soundPulls, f.largestMoveMs, t.largestMoveMs);
    EXPECT_EQ(played.talkLost, 0) << "packets of talk the twin played were not played";
    EXPECT_GE(f.soundPulls + SoundPullsShortAllowed(f), t.soundPulls)
        << f.soundPulls << " pulls of sound, the twin " << t.soundPulls << ", " << f.talkShortenedMs
        << " ms taken from the talk by the kernel";
    EXPECT_EQ(f.reinits, 0u);
    ASSERT_GE(t.meanDelayToGivenBackMs, 0.0) << "the twin never played three seconds";
    EXPECT_NEAR(f.meanDelayToGivenBackMs, t.meanDelayToGivenBackMs, kWithinMs)
        << "three seconds into playout";
    EXPECT_LE(f.meanDelayToLaterMs, t.meanDelayToLaterMs + kWithinMs) << "five seconds in";
    EXPECT_LE(f.meanDelayAtEndMs, t.meanDelayAtEndMs + kWithinMs) << "at the end";
    EXPECT_LE(f.largestMoveMs, std::max(kLargestMoveMs, t.largestMoveMs))
        << "from two seconds into playout on, a second's delay moved that far from the one "
           "before (the twin's largest move: "
        << t.largestMoveMs << " ms)";
  }
}

// How far above its twin's the depth algorithm's target may be once the
// start is over: the twin's own target moves by about that much with the
// network's few milliseconds of jitter.
constexpr int32_t kTargetWithinMs = 5;

// A few packets that waited in the receive path while the call started come
// together before playout, too few to be cut, with the first pull on time
// or late, on a network with a few milliseconds of jitter. The depth
// algorithm measures the stream's delay against the first packet it learns
// from; learnt from the oldest of those, the one held longest, the stream
// reads as early by what it was held and the target stays that far above
// the network's delay for tens of seconds, and the buffer with it. Against
// its twin (nothing waiting, the first pull on time, the same network), the
// target 3 and 10 s into playout and the delay at the end are no higher than
// the twin's beyond the jitter's own moves; nothing of the talk is lost.
TEST(OxeJbGivenBackTest, PacketsThatCameTogetherAtTheStartTeachNoTarget) {
  ASSERT_FALSE(Voice(16000).empty()) << "espeak-ng and sox make the voice (scripts/deps.sh)";
  ASSERT_FALSE(Voice(48000).empty());
  std::vector<Call> calls;
  struct Held {
    int32_t backlogPackets;
    int32_t catchUpMs;
  };
  for (const Format& format : {Format{16000, 20}, Format{48000, 20}, Format{16000, 60}}) {
    for (const Held held : {Held{3, 0}, Held{4, 0}, Held{0, 10}, Held{2, 10}, Held{3, 10}}) {
      if (format.packetMs == 60 && held.backlogPackets == 4) continue;  // cut as a backlog
      for (const int32_t lateMs : {0, 30, 60, 90, 120}) {
        Call call = Talking(format, lateMs, 0, 0);
        call.streamMs = 13000;
        call.jitterMs = 4;
        call.backlogMs = held.backlogPackets * format.packetMs;
        call.catchUpMs = held.catchUpMs;
        calls.push_back(call);
      }
    }
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(Describe(call));
    const AgainstTwin played = PlayAgainstTwin(call, call.Clean());
    const Figures& f = played.call;
    const Figures& t = played.twin;
    const bool held = played.talkLost == 0 && f.reinits == 0 && t.targetAtLateMs >= 0 &&
                      f.targetAtGivenBackMs <= t.targetAtGivenBackMs + kTargetWithinMs &&
                      f.targetAtLateMs <= t.targetAtLateMs + kTargetWithinMs &&
                      f.meanDelayAtEndMs <= t.meanDelayAtEndMs + kTargetWithinMs;
    printf(
        "[ figures  ] %s%s: talk lost %d, re-initialised %u, target 3 s into playout %d ms "
        "(twin %d), 10 s in %d (twin %d), delay at the end %.1f ms (twin %.1f)\n",
        held ? "" : "FAILS ", Describe(call).c_str(), played.talkLost, f.reinits,
        f.targetAtGivenBackMs, t.targetAtGivenBackMs, f.targetAtLateMs, t.targetAtLateMs,
        f.meanDelayAtEndMs, t.meanDelayAtEndMs);
    EXPECT_EQ(played.talkLost, 0) << "packets of talk the twin played were not played";
    EXPECT_EQ(f.reinits, 0u);
    ASSERT_GE(t.targetAtLateMs, 0) << "the twin never played ten seconds";
    EXPECT_LE(f.targetAtGivenBackMs, t.targetAtGivenBackMs + kTargetWithinMs)
        << "the target three seconds into playout";
    EXPECT_LE(f.targetAtLateMs, t.targetAtLateMs + kTargetWithinMs)
        << "the target ten seconds into playout";
    EXPECT_LE(f.meanDelayAtEndMs, t.meanDelayAtEndMs + kTargetWithinMs) << "at the end";
  }
}

// How far the delay at the end may be from its twin's when a packet in the
// middle of the call came a little behind its pace: its clocks' steps (the
// buffer's delay is read in whole milliseconds, the give-back in 5 ms
// blocks), no more.
constexpr double kBehindPaceWithinMs = 2.0;

// In the middle of the call one packet comes a few milliseconds behind its
// pace (the ordinary jitter of a sender's and a render's device periods on
// a busy machine, no network spike): the unit being formed when the take
// found it missing still holds audio, which plays while the packet comes.
// Against its twin (the same start, late first pull included, the packet
// on time), the call conceals no more than the twin, its delay at the end
// is the twin's, its delay moves from one second to the next no more than
// the twin's, and no talk is lost. The late first pulls and the start's
// give-back are there too; the packet comes up to 14 ms behind, less than
// the 15 ms these calls hold beyond the packet playing (later, the audio
// held runs out before it comes, and its concealment is a real one).
TEST(OxeJbGivenBackTest, APacketBehindItsPaceInMidCallPlaysInItsTurn) {
  ASSERT_FALSE(Voice(16000).empty()) << "espeak-ng and sox make the voice (scripts/deps.sh)";
  ASSERT_FALSE(Voice(48000).empty());
  std::vector<Call> calls;
  // A packet of every format's is due at 4020 ms: the stall holds it from
  // just before it comes until `behindMs` after.
  constexpr int32_t kDueMs = 4020;
  for (const Format& format : {Format{16000, 20}, Format{48000, 20}, Format{16000, 60}}) {
    for (const int32_t lateMs : {0, 30, 60, 90, 120}) {
      for (const int32_t behindMs : {3, 6, 10, 14}) {
        calls.push_back(Talking(format, lateMs, kDueMs - 1, behindMs + 1));
      }
    }
  }
  for (const Call& call : calls) {
    SCOPED_TRACE(Describe(call));
    Call twin = call;
    twin.stallAtMs = oxe_jb_call_schedule::kNone;
    twin.stallMs = 0;
    const AgainstTwin played = PlayAgainstTwin(call, twin);
    const Figures& f = played.call;
    const Figures& t = played.twin;
    const bool held = played.talkLost == 0 && f.reinits == 0 && f.concealed <= t.concealed &&
                      std::fabs(f.meanDelayAtEndMs - t.meanDelayAtEndMs) <= kBehindPaceWithinMs &&
                      f.largestMoveMs <= t.largestMoveMs + kBehindPaceWithinMs;
    printf(
        "[ figures  ] %s%s: talk lost %d, re-initialised %u, concealed %u (twin %u), delay at "
        "the end %.1f ms (twin %.1f), largest move from 2 s %.1f ms (twin %.1f)\n",
        held ? "" : "FAILS ", Describe(call).c_str(), played.talkLost, f.reinits, f.concealed,
        t.concealed, f.meanDelayAtEndMs, t.meanDelayAtEndMs, f.largestMoveMs, t.largestMoveMs);
    EXPECT_EQ(played.talkLost, 0) << "packets of talk the twin played were not played";
    EXPECT_EQ(f.reinits, 0u);
    EXPECT_LE(f.concealed, t.concealed) << "the late packet was concealed";
    EXPECT_NEAR(f.meanDelayAtEndMs, t.meanDelayAtEndMs, kBehindPaceWithinMs) << "at the end";
    EXPECT_LE(f.largestMoveMs, t.largestMoveMs + kBehindPaceWithinMs)
        << "a second's delay moved that far from the one before";
  }
}

// The take that looks again for a packet that was missing when the unit
// before was formed allocates nothing either.
TEST(OxeJbGivenBackTest, APacketBehindItsPaceAllocatesNothing) {
  ASSERT_FALSE(Voice(16000).empty());
  const Call call = Talking(Format(), 0, 4019, 11);
  const Schedule schedule = MakeSchedule(call);
  Receiver receiver(call.format);
  receiver.SetVoice(call.voice);
  rtc_testing::AllocScope scope;
  const Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(f.concealed, 0u);
}

// Giving the delay back shortens decoded silence in the PCM processing, and
// the depth algorithm starts again from the newest of the packets that came
// together and has its target lowered to the stream's level: nothing is
// allocated for any of it once the buffer is made.
TEST(OxeJbGivenBackTest, ShorteningSilenceAllocatesNothing) {
  ASSERT_FALSE(Voice(16000).empty());
  const Call stalled = Talking(Format(), 120, 500, 80);
  Call held = Talking(Format(), 120, 0, 0);
  held.jitterMs = 4;
  held.backlogMs = 3 * held.format.packetMs;
  held.catchUpMs = 10;
  for (const Call& call : {stalled, held}) {
    SCOPED_TRACE(Describe(call));
    const Schedule schedule = MakeSchedule(call);
    Receiver receiver(call.format);
    receiver.SetVoice(call.voice);
    rtc_testing::AllocScope scope;
    const Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
    EXPECT_EQ(scope.Count(), 0u);
    EXPECT_GT(f.compressed, 0u) << "nothing was shortened: the path was not taken";
  }
}

}  // namespace
}  // namespace oxe_jb_given_back_test

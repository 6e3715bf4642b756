// The delay a call's start keeps beyond the buffer's target (the audio
// device's first pulls late while the video starts, the receive thread
// stalled in the first second) is talk that came in time: none of it is
// thrown away, and the buffer gives it back in the talk's pauses within a
// few seconds. A voice made by espeak-ng, with the ordinary pauses of its
// sentences, played against its twin (the same stream with the first pull
// on time and no stall) on the virtual-clock rig with the buffer's real PCM
// processing: three seconds into playout the call is within 10 ms of its
// twin and stays there, plays every packet of talk the twin plays, and
// never starts the buffer again.
#include <stdint.h>
#include <stdio.h>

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

// How close to its twin the call must be from kGivenBackMs into playout on.
constexpr double kWithinMs = 10.0;

Call Talking(Format format, int32_t lateMs, int32_t stallAtMs, int32_t stallMs) {
  Call call;
  call.format = format;
  call.voice = &Voice(format.rate);
  call.streamMs = 8000;
  call.firstPullMs = lateMs;
  if (stallMs > 0) {
    call.stallAtMs = stallAtMs;
    call.stallMs = stallMs;
  }
  return call;
}

// A late first pull and a receive-thread stall in the first second, alone
// and together, at 16 and 48 kHz and with 20 and 60 ms packets.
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
                      f.soundPulls + 2 * f.compressed + 2 >= t.soundPulls &&
                      std::fabs(f.meanDelayToGivenBackMs - t.meanDelayToGivenBackMs) <= kWithinMs &&
                      f.meanDelayToLaterMs <= t.meanDelayToLaterMs + kWithinMs &&
                      f.meanDelayAtEndMs <= t.meanDelayAtEndMs + kWithinMs;
    printf(
        "[ figures  ] %s%s: talk lost %d, re-initialised %u, delay 3 s into playout %.1f ms "
        "(twin %.1f), 5 s in %.1f (twin %.1f), at the end %.1f (twin %.1f), concealed %u "
        "(twin %u), shortened or compressed %u (twin %u), pulls of sound %u (twin %u)\n",
        held ? "" : "FAILS ", Describe(call).c_str(), played.talkLost, f.reinits,
        f.meanDelayToGivenBackMs, t.meanDelayToGivenBackMs, f.meanDelayToLaterMs,
        t.meanDelayToLaterMs, f.meanDelayAtEndMs, t.meanDelayAtEndMs, f.concealed, t.concealed,
        f.compressed, t.compressed, f.soundPulls, t.soundPulls);
    EXPECT_EQ(played.talkLost, 0) << "packets of talk the twin played were not played";
    // Shortening silence cuts no sound: the call plays as many pulls of
    // sound as its twin, but for the pull at each edge of a cut, which may
    // now hold too little of the sound beside it to count.
    EXPECT_GE(f.soundPulls + 2 * f.compressed + 2, t.soundPulls)
        << f.soundPulls << " pulls of sound, the twin " << t.soundPulls;
    EXPECT_EQ(f.reinits, 0u);
    ASSERT_GE(t.meanDelayToGivenBackMs, 0.0) << "the twin never played three seconds";
    EXPECT_NEAR(f.meanDelayToGivenBackMs, t.meanDelayToGivenBackMs, kWithinMs)
        << "three seconds into playout";
    EXPECT_LE(f.meanDelayToLaterMs, t.meanDelayToLaterMs + kWithinMs) << "five seconds in";
    EXPECT_LE(f.meanDelayAtEndMs, t.meanDelayAtEndMs + kWithinMs) << "at the end";
  }
}

// Giving the delay back shortens decoded silence in the PCM processing:
// nothing is allocated for it once the buffer is made.
TEST(OxeJbGivenBackTest, ShorteningSilenceAllocatesNothing) {
  ASSERT_FALSE(Voice(16000).empty());
  const Call call = Talking(Format(), 120, 500, 80);
  const Schedule schedule = MakeSchedule(call);
  Receiver receiver(call.format);
  receiver.SetVoice(call.voice);
  rtc_testing::AllocScope scope;
  const Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_GT(f.compressed, 0u) << "nothing was shortened: the path was not taken";
}

}  // namespace
}  // namespace oxe_jb_given_back_test

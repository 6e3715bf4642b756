// The calls the jitter buffer's rig plays (oxe_jb_start_rig.h): a sender's
// stream, what waits when the receive path starts and how the receive
// thread hands it over, the sender's own events (pauses, a restart, a
// timestamp jump, a new packet length) and the network's (stalls and
// outages, losses, jitter, grouping, reordering), made into the arrivals
// of one call. Every packet carries the id of its audio (the sender's tick
// it was sent at, the backlog's before the stream's first at or below 0),
// the same in a call and its twin, so that what a call played can be held
// against what its twin played packet by packet.
#ifndef AUDIO_ENGINE_AJB_TESTS_OXE_JB_CALL_SCHEDULE_H
#define AUDIO_ENGINE_AJB_TESTS_OXE_JB_CALL_SCHEDULE_H

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio_engine/ajb/tests/oxe_jb_start_rig.h"

namespace oxe_jb_call_schedule {

using oxe_jb_start_rig::Arrival;
using oxe_jb_start_rig::Format;
using oxe_jb_start_rig::kSsrc;

constexpr int32_t kStartMs = 100;     // the receive path starts handing over
constexpr int32_t kInitDepthMs = 40;  // the buffer's default initial depth
constexpr int32_t kNone = -1;

// A call: its codec, what waits when the receive path starts and how the
// receive thread hands it over, the sender's timing and the network's.
// Times are ms after kStartMs, on the clock the packets reach the receive
// path by; the sender's events are at its own sending times, the same for
// a call and its twin (the backlog's packets were sent before 0).
struct Call {
  Format format;
  int32_t streamMs = 10000;  // how long the sender sends after kStartMs
  // The audio waiting when the receive path starts (0: its first packet
  // comes alone); the receive thread hands `atOnce` packets over at once,
  // then one every `everyMs` (a busy core; 0: as they come) while packets
  // wait. The newest `backlogLostTail` of the backlog never came.
  int32_t backlogMs = 0;
  int32_t atOnce = 9;
  int32_t everyMs = 0;
  int32_t backlogLostTail = 0;
  // The receive thread hands the first packets over late (it lost its core
  // while the call started): what waited and the stream's first by
  // `catchUpMs`, each next one of the stream 1 ms less, until it has caught
  // up.
  int32_t catchUpMs = 0;
  // The sender pauses for `pauseMs` from `pauseAtMs` (its timestamps run
  // on), and its clock runs `fastPercent` fast (negative: slow).
  int32_t pauseAtMs = kNone;
  int32_t pauseMs = 0;
  double fastPercent = 0.0;
  // It changes its SSRC (and its sequence and timestamps) at `newSsrcAtMs`;
  // with `restartSameSsrc` it restarts under the same SSRC.
  int32_t newSsrcAtMs = kNone;
  bool restartSameSsrc = false;
  // From `tsJumpAtMs` on its timestamps are `tsJumpMs` of audio off (a
  // negative jump runs them back) and its sequence numbers `seqJump` on.
  int32_t tsJumpAtMs = kNone;
  int32_t tsJumpMs = 0;
  int32_t seqJump = 0;
  // From `lengthChangeAtMs` on it sends packets of `newPacketMs`.
  int32_t lengthChangeAtMs = kNone;
  int32_t newPacketMs = 0;
  // The network holds what it carries from `stallAtMs` for `stallMs` (an
  // outage when long; what it held comes when it ends, handed over at the
  // receive thread's pace), loses what the sender sends in the `lossMs`
  // from `lossAtMs`, delays every packet by 0 to `jitterMs` (a draw from a
  // fixed seed), from `groupFromMs` on hands what arrived over together
  // every `groupMs`, and during the first 500 ms delays one packet in
  // `reorderEvery` past the next one.
  int32_t stallAtMs = kNone;
  int32_t stallMs = 0;
  int32_t lossAtMs = kNone;
  int32_t lossMs = 0;
  int32_t jitterMs = 0;
  int32_t groupFromMs = kNone;
  int32_t groupMs = 0;
  int32_t reorderEvery = 0;
  uint32_t seed = 20261219u;  // of the jitter's draws
  // The audio device's first pull comes this long after kStartMs (0: with
  // the first packet), the packets coming at their own pace meanwhile.
  int32_t firstPullMs = 0;
  // The sender talks 2.4 s and is quiet 0.6 s, over and over, its packets
  // going on (no discontinuous transmission): compression is held back
  // while it talks, as in a conversation, and its pauses hold silence.
  // Otherwise it is quiet throughout, and its audio a steady tone.
  bool speech = false;
  // Or it speaks `voice` (samples at the format's rate, looped): its
  // packets carry the voice from the first one's timestamp on, and those of
  // its pauses (-60 dBov and less) are its silence, the others its talk.
  const std::vector<int16_t>* voice = nullptr;

  // The same stream under the same network events, with nothing waiting
  // when the receive path starts and the first pull on time.
  Call Clean() const {
    Call twin = *this;
    twin.backlogMs = 0;
    twin.backlogLostTail = 0;
    twin.catchUpMs = 0;
    twin.firstPullMs = 0;
    return twin;
  }
  int32_t BacklogPackets() const {
    return backlogMs > 0 ? std::max(1, backlogMs / format.packetMs) : 1;
  }
  // The packets the start keeps of a backlog: the initial depth's worth,
  // at least the newest.
  int32_t KeptPackets() const { return std::max(1, kInitDepthMs / format.packetMs); }
  int32_t SurplusPackets() const { return backlogMs > 0 ? BacklogPackets() - KeptPackets() : 0; }
};

struct Schedule {
  std::vector<Arrival> arrivals;
  // When the last packet that waited in the receive path reached the
  // buffer: the backlog's, or one of the stream's queued behind it; with a
  // late first pull, that pull.
  int32_t backlogDoneMs;
  int32_t firstPullMs;  // on the rig's clock
  // The packets waiting beyond the depth when playout begins: the
  // backlog's, or what came before a late first pull.
  int32_t surplusPackets;
};

// Whether `voice` is silent over `lengthMs` from `mediaMs` (looped): below
// -60 dBov.
inline bool VoiceSilent(const std::vector<int16_t>& voice, int32_t rate, int32_t mediaMs,
                        int32_t lengthMs) {
  const int64_t perMs = rate / 1000;
  const int64_t size = static_cast<int64_t>(voice.size());
  const int64_t from = ((mediaMs * perMs) % size + size) % size;
  double energy = 0.0;
  for (int64_t i = 0; i < lengthMs * perMs; ++i) {
    const double x = voice[static_cast<size_t>((from + i) % size)];
    energy += x * x;
  }
  return energy < 32.77 * 32.77 * static_cast<double>(lengthMs * perMs);
}

inline bool Within(int32_t ms, int32_t atMs, int32_t lengthMs) {
  return atMs != kNone && ms >= atMs && ms < atMs + lengthMs;
}

inline Schedule MakeSchedule(const Call& call) {
  const int32_t packetMs = call.format.packetMs;
  const int32_t backlog = call.BacklogPackets();
  struct Sent {
    int32_t seq;
    int32_t mediaMs;
    uint32_t ssrc;
    int32_t atMs;  // reaches the receive path
    int32_t id;
    int32_t lengthMs;
    int32_t sentMs;
  };
  constexpr int32_t kTalkMs = 2400;
  constexpr int32_t kTalkAndQuietMs = 3000;
  auto quiet = [&call](int32_t sentMs) {
    return call.speech &&
           ((sentMs % kTalkAndQuietMs) + kTalkAndQuietMs) % kTalkAndQuietMs >= kTalkMs;
  };
  // The sender's own jumps, at its sending time.
  auto sender = [&call](Sent packet, int32_t sentMs) {
    if (call.tsJumpAtMs != kNone && sentMs >= call.tsJumpAtMs) {
      packet.seq += call.seqJump;
      packet.mediaMs += call.tsJumpMs;
    }
    if (call.newSsrcAtMs != kNone && sentMs >= call.newSsrcAtMs) {
      packet.ssrc = call.restartSameSsrc ? kSsrc : kSsrc + 1;
      packet.seq += 20000;
      packet.mediaMs += 3600 * 1000;
    }
    return packet;
  };
  std::vector<Sent> sent;
  // The backlog waits at kStartMs; its newest packet was sent just then.
  for (int32_t n = 0; backlog > 1 && n < backlog; ++n) {
    const int32_t sentMs = (n - (backlog - 1)) * packetMs;
    if (n >= backlog - call.backlogLostTail) {
      continue;
    }
    sent.push_back(
        sender({n, n * packetMs, kSsrc, kStartMs + call.catchUpMs, n - (backlog - 1), packetMs,
                sentMs},
               sentMs));
  }
  std::mt19937 draw(call.seed);
  int32_t seq = backlog > 1 ? backlog : 0;
  int32_t inOrderMs = kStartMs;
  const double speed = 1.0 + call.fastPercent / 100.0;
  // The sending time and the media time of tick j, with the packet length
  // changing at lengthChangeAtMs.
  int32_t changedAtTick = -1;
  double changedAtMs = 0.0;
  int32_t changedAtMediaMs = 0;
  for (int32_t j = 0;; ++j) {
    int32_t lengthMs = packetMs;
    double exactMs = j * (packetMs / speed);
    int32_t mediaMs = (backlog - 1 + j) * packetMs;
    if (changedAtTick >= 0) {
      lengthMs = call.newPacketMs;
      exactMs = changedAtMs + (j - changedAtTick) * (lengthMs / speed);
      mediaMs = changedAtMediaMs + (j - changedAtTick) * lengthMs;
    } else if (call.lengthChangeAtMs != kNone && std::lround(exactMs) >= call.lengthChangeAtMs) {
      changedAtTick = j;
      changedAtMs = exactMs;
      changedAtMediaMs = mediaMs;
      lengthMs = call.newPacketMs;
    }
    const int32_t sentMs = static_cast<int32_t>(std::lround(exactMs));
    if (sentMs > call.streamMs) {
      break;
    }
    const int32_t jitter =
        call.jitterMs > 0 ? static_cast<int32_t>(draw() % static_cast<uint32_t>(call.jitterMs + 1))
                          : 0;
    // The backlog's newest packet was sent at kStartMs; a clean start's
    // first meets the network's jitter as every later one.
    if (j == 0 && backlog > 1) {
      continue;
    }
    if (Within(sentMs, call.pauseAtMs, call.pauseMs)) {
      continue;
    }
    Sent packet = sender({seq++, mediaMs, kSsrc, 0, j, lengthMs, sentMs}, sentMs);
    if (Within(sentMs, call.lossAtMs, call.lossMs)) {
      continue;
    }
    int32_t ms = sentMs + jitter + std::max(0, call.catchUpMs - j);
    if (Within(ms, call.stallAtMs, call.stallMs)) {
      ms = call.stallAtMs + call.stallMs;
    }
    ms = std::max(ms, inOrderMs - kStartMs);
    inOrderMs = kStartMs + ms;
    if (call.reorderEvery > 0 && j % call.reorderEvery == 1 && sentMs < 500) {
      ms += packetMs + 5;
    }
    if (call.groupFromMs != kNone && ms >= call.groupFromMs) {
      ms = call.groupFromMs +
           (ms - call.groupFromMs + call.groupMs - 1) / call.groupMs * call.groupMs;
    }
    packet.atMs = kStartMs + ms;
    sent.push_back(packet);
  }
  std::stable_sort(sent.begin(), sent.end(),
                   [](const Sent& a, const Sent& b) { return a.atMs < b.atMs; });
  Schedule schedule;
  schedule.backlogDoneMs = kStartMs;
  schedule.firstPullMs = kStartMs + call.firstPullMs;
  int32_t handedMs = kStartMs;
  bool draining = call.backlogMs > 0;
  const int32_t backlogSent = backlog > 1 ? backlog - call.backlogLostTail : 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    const Sent& packet = sent[i];
    int32_t ms = packet.atMs;
    if (static_cast<int32_t>(i) >= call.atOnce && call.everyMs > 0) {
      ms = std::max(ms, handedMs + call.everyMs);
    }
    handedMs = ms;
    // The backlog is over once the receive thread hands a packet over as it
    // comes: the stream queued behind the backlog waited with it.
    if (draining && static_cast<int32_t>(i) >= backlogSent && ms == packet.atMs) {
      draining = false;
    }
    if (draining) {
      schedule.backlogDoneMs = ms;
    }
    Arrival arrival = {ms, false, packet.seq, packet.mediaMs, packet.ssrc};
    arrival.level = static_cast<uint8_t>(call.speech && !quiet(packet.sentMs) ? 30 : 127);
    arrival.id = packet.id;
    arrival.lengthMs = packet.lengthMs;
    arrival.silent = quiet(packet.sentMs);
    if (call.voice != nullptr) {
      arrival.silent = VoiceSilent(*call.voice, static_cast<int32_t>(call.format.rate),
                                   packet.mediaMs, packet.lengthMs);
      arrival.level = arrival.silent ? 127 : 30;
    }
    schedule.arrivals.push_back(arrival);
  }
  int32_t beforePull = 0;
  for (const Arrival& arrival : schedule.arrivals) {
    beforePull += arrival.ms <= schedule.firstPullMs ? 1 : 0;
  }
  schedule.surplusPackets =
      std::max(call.SurplusPackets(), call.firstPullMs > 0 ? beforePull - call.KeptPackets() : 0);
  if (call.firstPullMs > 0) {
    schedule.backlogDoneMs = std::max(schedule.backlogDoneMs, schedule.firstPullMs);
  }
  return schedule;
}

inline std::string Describe(const Call& call) {
  using std::to_string;
  std::string text = to_string(call.format.packetMs) + " ms packets at " +
                     to_string(call.format.rate / 1000) + " kHz";
  if (call.backlogMs > 0) {
    text += ", a " + to_string(call.backlogMs) + " ms backlog, " + to_string(call.atOnce) +
            " at once then one every " + to_string(call.everyMs) + " ms";
    if (call.backlogLostTail > 0) {
      text += ", its newest " + to_string(call.backlogLostTail) + " lost";
    }
  } else if (call.everyMs > 0) {
    text += ", handed over one every " + to_string(call.everyMs) + " ms at most";
  }
  if (call.catchUpMs > 0) {
    text += ", the first packets handed over up to " + to_string(call.catchUpMs) +
            " ms late, catching up";
  }
  if (call.pauseAtMs != kNone) {
    text +=
        ", the sender pauses " + to_string(call.pauseMs) + " ms at " + to_string(call.pauseAtMs);
  }
  if (call.fastPercent != 0.0) {
    char percent[32];
    snprintf(percent, sizeof(percent), "%+.1f", call.fastPercent);
    text += std::string(", the sender's clock ") + percent + " %";
  }
  if (call.newSsrcAtMs != kNone) {
    text += std::string(call.restartSameSsrc ? ", the sender restarts on its SSRC at "
                                             : ", a new SSRC at ") +
            to_string(call.newSsrcAtMs);
  }
  if (call.tsJumpAtMs != kNone) {
    text += ", timestamps " + to_string(call.tsJumpMs) + " ms and sequence +" +
            to_string(call.seqJump) + " at " + to_string(call.tsJumpAtMs);
  }
  if (call.lengthChangeAtMs != kNone) {
    text +=
        ", " + to_string(call.newPacketMs) + " ms packets from " + to_string(call.lengthChangeAtMs);
  }
  if (call.stallAtMs != kNone) {
    text +=
        ", the network stalls " + to_string(call.stallMs) + " ms at " + to_string(call.stallAtMs);
  }
  if (call.lossAtMs != kNone) {
    text += ", " + to_string(call.lossMs) + " ms lost at " + to_string(call.lossAtMs);
  }
  if (call.jitterMs > 0) {
    text += ", 0-" + to_string(call.jitterMs) + " ms of jitter (draw " + to_string(call.seed) + ")";
  }
  if (call.groupFromMs != kNone) {
    text += ", groups every " + to_string(call.groupMs) + " ms from " + to_string(call.groupFromMs);
  }
  if (call.reorderEvery > 0)
    text += ", one packet in " + to_string(call.reorderEvery) + " reordered";
  if (call.firstPullMs > 0) text += ", the first pull " + to_string(call.firstPullMs) + " ms late";
  if (call.speech) text += ", speech";
  if (call.voice != nullptr) text += ", a voice";
  return text;
}

// A call played against its twin, packet by packet: the talk that reached
// the call's buffer no later than the twin's and that the twin played, but
// the call did not.
struct AgainstTwin {
  oxe_jb_start_rig::Figures call;
  oxe_jb_start_rig::Figures twin;
  int32_t talkLost = 0;
};

// Plays a schedule on a receiver of its own (the receivers' clocks are the
// process's, one at a time) and notes which of its packets played.
inline oxe_jb_start_rig::Figures PlayNoting(const Call& call, const Schedule& schedule,
                                            std::unordered_map<int32_t, bool>* played) {
  oxe_jb_start_rig::Receiver receiver(call.format);
  receiver.SetVoice(call.voice);
  const oxe_jb_start_rig::Figures f = receiver.Play(schedule.arrivals, -1, schedule.firstPullMs);
  for (const Arrival& arrival : schedule.arrivals) {
    (*played)[arrival.id] = receiver.Played(arrival.id);
  }
  return f;
}

inline AgainstTwin PlayAgainstTwin(const Call& call, const Call& twin) {
  const Schedule schedule = MakeSchedule(call);
  const Schedule twinSchedule = MakeSchedule(twin);
  std::unordered_map<int32_t, bool> played;
  std::unordered_map<int32_t, bool> twinPlayed;
  AgainstTwin result;
  result.call = PlayNoting(call, schedule, &played);
  result.twin = PlayNoting(twin, twinSchedule, &twinPlayed);
  std::unordered_map<int32_t, int32_t> twinArrivalMs;
  for (const Arrival& arrival : twinSchedule.arrivals) {
    twinArrivalMs[arrival.id] = arrival.ms;
  }
  for (const Arrival& arrival : schedule.arrivals) {
    const auto inTwin = twinArrivalMs.find(arrival.id);
    if (arrival.id == oxe_jb_start_rig::kNoId || arrival.silent || inTwin == twinArrivalMs.end() ||
        arrival.ms > inTwin->second) {
      continue;
    }
    result.talkLost += twinPlayed[arrival.id] && !played[arrival.id] ? 1 : 0;
  }
  return result;
}

}  // namespace oxe_jb_call_schedule

#endif  // AUDIO_ENGINE_AJB_TESTS_OXE_JB_CALL_SCHEDULE_H
